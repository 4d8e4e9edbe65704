#include "db/sql_split.hpp"

#include <algorithm>
#include <limits>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

bool IsStatementBlank(char c) noexcept {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

} // namespace

std::string TrimStatement(std::string_view aText) {
    size_t end = aText.size();
    while (end > 0 && IsStatementBlank(aText[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && IsStatementBlank(aText[start]))
        ++start;
    return std::string(aText.substr(start, end - start));
}

// The splitter works on a text that shrinks as statements and comments are
// cut off; the reported position adds up the (1-based) cut positions of the
// text as it stood. The shrinking text is held as the part in front that cuts
// changed (only ever the current statement with its comments removed)
// followed by the untouched rest of the script. After a statement cut the scan
// starts at the new front; after a comment cut it goes on where the comment
// was, so scripts of many statements and statements of many comments split in
// linear time.
namespace {

class TcSplitText {
public:
    explicit TcSplitText(std::string_view aSQL) : fSQL(aSQL) {}

    size_t Size() const noexcept { return fKept.size() + fSQL.size() - fSegment; }
    char At(size_t aPos) const noexcept {
        return aPos < fKept.size() ? fKept[aPos] : fSQL[fSegment + aPos - fKept.size()];
    }
    //! The character at aPos, or NUL beyond the end.
    char AtOrNul(size_t aPos) const noexcept { return aPos < Size() ? At(aPos) : '\0'; }
    bool MatchesAt(size_t aPos, std::string_view aWhat, bool aIgnoreCase) const noexcept {
        if (aPos + aWhat.size() > Size()) return false;
        for (size_t k = 0; k < aWhat.size(); ++k) {
            const char c = At(aPos + k);
            if (aIgnoreCase ? UpCase(c) != UpCase(aWhat[k]) : c != aWhat[k]) return false;
        }
        return true;
    }
    std::string Prefix(size_t aLength) const {
        if (aLength <= fKept.size()) return fKept.substr(0, aLength);
        std::string text = fKept;
        text.append(fSQL.substr(fSegment, aLength - fKept.size()));
        return text;
    }
    //! Replaces [aFrom, aTo) of the current text by aWith.
    void Replace(size_t aFrom, size_t aTo, std::string_view aWith) {
        if (aTo <= fKept.size()) {
            fKept.replace(aFrom, aTo - aFrom, aWith);
            return;
        }
        const size_t restFrom = fSegment + (aTo - fKept.size());
        if (aFrom <= fKept.size())
            fKept.resize(aFrom);
        else
            fKept.append(fSQL.substr(fSegment, aFrom - fKept.size()));
        fKept.append(aWith);
        fSegment = restFrom;
    }

private:
    std::string_view fSQL;
    std::string fKept;
    size_t fSegment = 0;
};

bool IsIdentifierChar(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

} // namespace

char AlternativeQuoteCloser(char aOpen) noexcept {
    switch (aOpen) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    case '<':
        return '>';
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\'':
    case '\0':
        return '\0';
    default:
        return aOpen;
    }
}

bool OpensAlternativeQuote(char aBefore, char aQ, char aQuote, char aOpen) noexcept {
    return (aQ == 'q' || aQ == 'Q') && aQuote == '\'' && !IsIdentifierChar(aBefore) &&
           AlternativeQuoteCloser(aOpen) != '\0';
}

void SplitSQLStatements(std::string_view aSQL, std::string& aSeparator, const TSplitSQLCallback& aCallback) {
    TcSplitText text(aSQL);
    size_t pos = 1;
    bool inQuote = false;
    char quoteChar = 0;
    char alternativeCloser = 0; // set inside q'<x>...<y>' text
    bool inComment = false;
    bool blockComment = false;
    size_t commentStart = 0;
    size_t separatorLength = aSeparator.size();
    // The sum of cut positions grows with the square of the comments in one
    // statement; it is added up in 64 bits and handed over capped.
    int64_t consumed = 0;
    const auto position = [&consumed] {
        return static_cast<int32_t>(std::min<int64_t>(consumed, std::numeric_limits<int32_t>::max()));
    };

    while (pos <= text.Size()) {
        const char c = text.At(pos - 1);
        if (inComment) {
            int endLength = -1;
            if (blockComment) {
                if (text.MatchesAt(pos - 1, "*/", false)) endLength = 2;
            } else if (c == '\r' || c == '\n') {
                endLength = 0;
            } else if (c == '\0') {
                endLength = 1;
            }
            if (endLength >= 0) {
                // A comment between two words leaves one blank, so that the
                // words stay apart.
                const size_t from = commentStart - 1;
                const size_t to = pos - 1 + static_cast<size_t>(endLength);
                const bool separates = from > 0 && !IsStatementBlank(text.At(from - 1)) && to < text.Size() &&
                                       !IsStatementBlank(text.At(to));
                text.Replace(from, to, separates ? " " : "");
                consumed += static_cast<int64_t>(pos);
                pos = from + (separates ? 1 : 0);
                inComment = false;
            }
        } else if (inQuote) {
            if (alternativeCloser != 0) {
                if (c == alternativeCloser && text.AtOrNul(pos) == '\'') {
                    inQuote = false;
                    ++pos;
                }
            } else if (c == quoteChar) {
                inQuote = false;
            }
        } else if (c == '\'' || c == '"') {
            quoteChar = c;
            alternativeCloser = 0;
            inQuote = true;
        } else if (separatorLength > 0 && UpCase(c) == UpCase(aSeparator[0]) &&
                   text.MatchesAt(pos - 1, aSeparator, true)) {
            const std::string statement = text.Prefix(pos - 1);
            text.Replace(0, pos - 1 + separatorLength, "");
            aCallback(TrimStatement(statement), position());
            separatorLength = aSeparator.size();
            consumed += static_cast<int64_t>(pos);
            pos = 0;
        } else if ((c == 'q' || c == 'Q') &&
                   OpensAlternativeQuote(pos >= 2 ? text.At(pos - 2) : ' ', c, text.AtOrNul(pos),
                                         text.AtOrNul(pos + 1))) {
            alternativeCloser = AlternativeQuoteCloser(text.At(pos + 1));
            inQuote = true;
            pos += 2;
        } else if ((c == '/' || c == '-') &&
                   (text.MatchesAt(pos - 1, "/*", false) || text.MatchesAt(pos - 1, "//", false) ||
                    text.MatchesAt(pos - 1, "--", false))) {
            inComment = true;
            blockComment = text.At(pos) == '*';
            commentStart = pos;
            ++pos; // the marker's second character starts nothing
        }
        ++pos;
    }
    std::string rest = text.Prefix(text.Size());
    if (inComment) rest.resize(commentStart - 1);
    if (inQuote) {
        throw ESQLUnterminatedQuote(
            Format("Unterminated quote in the statement at position %d.", {position()}), TrimStatement(rest));
    }
    aCallback(TrimStatement(rest), position());
}

void TExtractStatementFromSQL::Callback(const std::string& aStatement, int32_t) {
    LastStatement = aStatement;
}

std::string ExtractLastStatementFromSQL(std::string_view aSQL, const std::string& aSeparator) {
    TExtractStatementFromSQL extract;
    std::string separator = aSeparator;
    SplitSQLStatements(aSQL, separator, [&](const std::string& aStatement, int32_t aPosition) {
        extract.Callback(aStatement, aPosition);
    });
    return extract.LastStatement;
}

} // namespace vor
