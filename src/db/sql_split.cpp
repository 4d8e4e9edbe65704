#include "db/sql_split.hpp"

#include "core/strings.hpp"

namespace vor {

namespace {

bool IsStatementBlank(char c) noexcept {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool MatchesSeparator(std::string_view aText, size_t aPos, const std::string& aSeparator) {
    if (aSeparator.empty() || aPos + aSeparator.size() > aText.size()) {
        return false;
    }
    for (size_t k = 0; k < aSeparator.size(); ++k) {
        if (UpCase(aText[aPos + k]) != UpCase(aSeparator[k])) {
            return false;
        }
    }
    return true;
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

// The cut positions are those of a splitter that deletes every statement and
// comment from its working text and starts scanning again at its beginning:
// `kept` is the text of the current statement that survived comment removal,
// so the position in that shortened text is kept.size() + (i - segment) + 1.
void SplitSQLStatements(std::string_view aSQL, std::string& aSeparator, const TSplitSQLCallback& aCallback) {
    enum class Comment { None, Block, Line };
    std::string kept;
    size_t segment = 0; // start of the not yet copied part of the current statement
    size_t commentStart = 0;
    Comment comment = Comment::None;
    bool inQuote = false;
    char quoteChar = 0;
    int32_t consumed = 0;
    size_t i = 0;
    auto virtualPos = [&](size_t at) { return static_cast<int32_t>(kept.size() + (at - segment) + 1); };
    while (i < aSQL.size()) {
        const char c = aSQL[i];
        if (comment == Comment::None && (c == '\'' || c == '"')) {
            if (inQuote && c == quoteChar) {
                inQuote = false;
            } else if (!inQuote) {
                quoteChar = c;
                inQuote = true;
            }
            ++i;
            continue;
        }
        if (comment == Comment::None && !inQuote && MatchesSeparator(aSQL, i, aSeparator)) {
            kept.append(aSQL.substr(segment, i - segment));
            const int32_t pos = static_cast<int32_t>(kept.size()) + 1;
            const size_t separatorLength = aSeparator.size();
            aCallback(TrimStatement(kept), consumed);
            consumed += pos;
            kept.clear();
            i += separatorLength;
            segment = i;
            continue;
        }
        if (comment == Comment::None && !inQuote && i + 1 < aSQL.size()) {
            const char n = aSQL[i + 1];
            if ((c == '/' && n == '*') || (c == '/' && n == '/') || (c == '-' && n == '-')) {
                comment = c == '/' && n == '*' ? Comment::Block : Comment::Line;
                commentStart = i;
                ++i;
                continue;
            }
        }
        if (comment != Comment::None) {
            size_t endLength = 0;
            bool ended = false;
            if (comment == Comment::Block) {
                if (c == '*' && i + 1 < aSQL.size() && aSQL[i + 1] == '/') {
                    ended = true;
                    endLength = 2;
                }
            } else if (c == '\r' || c == '\n') {
                ended = true;
            } else if (c == '\0') {
                ended = true;
                endLength = 1;
            }
            if (ended) {
                consumed += virtualPos(i);
                kept.append(aSQL.substr(segment, commentStart - segment));
                i += endLength;
                segment = i;
                comment = Comment::None;
                continue;
            }
        }
        ++i;
    }
    if (comment != Comment::None) {
        kept.append(aSQL.substr(segment, commentStart - segment));
    } else {
        kept.append(aSQL.substr(segment));
    }
    aCallback(TrimStatement(kept), consumed);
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
