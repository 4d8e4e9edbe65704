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

// The text is worked on as a copy that shrinks as statements and comments are
// cut off; `pos` is 1-based and restarts at the front after every cut, so
// the reported position adds up the cut positions of the text as it stood.
void SplitSQLStatements(std::string_view aSQL, std::string& aSeparator, const TSplitSQLCallback& aCallback) {
    std::string text(aSQL);
    size_t pos = 1;
    bool inQuote = false;
    char quoteChar = 0;
    bool inComment = false;
    bool blockComment = false;
    size_t commentStart = 0;
    size_t separatorLength = aSeparator.size();
    int32_t consumed = 0;

    auto at = [&](size_t aPos, std::string_view aWhat) {
        return aPos - 1 + aWhat.size() <= text.size() && text.compare(aPos - 1, aWhat.size(), aWhat) == 0;
    };

    while (pos <= text.size()) {
        const char c = text[pos - 1];
        if (!inComment && (c == '\'' || c == '"')) {
            if (inQuote && c == quoteChar)
                inQuote = false;
            else if (!inQuote) {
                quoteChar = c;
                inQuote = true;
            }
        } else if (!inComment && !inQuote && separatorLength > 0 &&
                   pos - 1 + separatorLength <= text.size() &&
                   SameText(std::string_view(text).substr(pos - 1, separatorLength), aSeparator)) {
            std::string statement = text.substr(0, pos - 1);
            text.erase(0, pos - 1 + separatorLength);
            aCallback(TrimStatement(statement), consumed);
            separatorLength = aSeparator.size();
            consumed += static_cast<int32_t>(pos);
            pos = 0;
        } else if (!inComment && !inQuote && (at(pos, "/*") || at(pos, "//") || at(pos, "--"))) {
            inComment = true;
            blockComment = text[pos] == '*';
            commentStart = pos;
        } else if (inComment) {
            int endLength = -1;
            if (blockComment) {
                if (at(pos, "*/")) endLength = 2;
            } else if (c == '\r' || c == '\n') {
                endLength = 0;
            } else if (c == '\0') {
                endLength = 1;
            }
            if (endLength >= 0) {
                text.erase(commentStart - 1, pos + endLength - commentStart);
                consumed += static_cast<int32_t>(pos);
                pos = 0;
                inComment = false;
            }
        }
        ++pos;
    }
    if (inComment) text.resize(commentStart - 1);
    aCallback(TrimStatement(text), consumed);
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
