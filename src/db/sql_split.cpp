#include "db/sql_split.hpp"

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
// cut off, and after every cut it scans that text again from its front; the
// reported position adds up the (1-based) cut positions of the text as it
// stood. The shrinking text is held as the part in front that cuts changed
// (only ever the current statement with its comments removed) followed by the
// untouched rest of the script, so a statement cut costs nothing extra and a
// comment cut rescans only the current statement: scripts of many statements
// split in linear time.
namespace {

class TcSplitText {
public:
    explicit TcSplitText(std::string_view aSQL) : fSQL(aSQL) {}

    size_t Size() const noexcept { return fKept.size() + fSQL.size() - fSegment; }
    char At(size_t aPos) const noexcept {
        return aPos < fKept.size() ? fKept[aPos] : fSQL[fSegment + aPos - fKept.size()];
    }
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
    //! Removes [aFrom, aTo) of the current text.
    void Erase(size_t aFrom, size_t aTo) {
        if (aTo <= fKept.size()) {
            fKept.erase(aFrom, aTo - aFrom);
            return;
        }
        const size_t restFrom = fSegment + (aTo - fKept.size());
        if (aFrom <= fKept.size())
            fKept.resize(aFrom);
        else
            fKept.append(fSQL.substr(fSegment, aFrom - fKept.size()));
        fSegment = restFrom;
    }

private:
    std::string_view fSQL;
    std::string fKept;
    size_t fSegment = 0;
};

} // namespace

void SplitSQLStatements(std::string_view aSQL, std::string& aSeparator, const TSplitSQLCallback& aCallback) {
    TcSplitText text(aSQL);
    size_t pos = 1;
    bool inQuote = false;
    char quoteChar = 0;
    bool inComment = false;
    bool blockComment = false;
    size_t commentStart = 0;
    size_t separatorLength = aSeparator.size();
    int32_t consumed = 0;

    while (pos <= text.Size()) {
        const char c = text.At(pos - 1);
        if (!inComment && (c == '\'' || c == '"')) {
            if (inQuote && c == quoteChar)
                inQuote = false;
            else if (!inQuote) {
                quoteChar = c;
                inQuote = true;
            }
        } else if (!inComment && !inQuote && separatorLength > 0 &&
                   text.MatchesAt(pos - 1, aSeparator, true)) {
            const std::string statement = text.Prefix(pos - 1);
            text.Erase(0, pos - 1 + separatorLength);
            aCallback(TrimStatement(statement), consumed);
            separatorLength = aSeparator.size();
            consumed += static_cast<int32_t>(pos);
            pos = 0;
        } else if (!inComment && !inQuote &&
                   (text.MatchesAt(pos - 1, "/*", false) || text.MatchesAt(pos - 1, "//", false) ||
                    text.MatchesAt(pos - 1, "--", false))) {
            inComment = true;
            blockComment = text.At(pos) == '*';
            commentStart = pos;
        } else if (inComment) {
            int endLength = -1;
            if (blockComment) {
                if (text.MatchesAt(pos - 1, "*/", false)) endLength = 2;
            } else if (c == '\r' || c == '\n') {
                endLength = 0;
            } else if (c == '\0') {
                endLength = 1;
            }
            if (endLength >= 0) {
                text.Erase(commentStart - 1, pos - 1 + static_cast<size_t>(endLength));
                consumed += static_cast<int32_t>(pos);
                pos = 0;
                inComment = false;
            }
        }
        ++pos;
    }
    std::string rest = text.Prefix(text.Size());
    if (inComment) rest.resize(commentStart - 1);
    aCallback(TrimStatement(rest), consumed);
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
