/*
 * Turns named parameters into the positional "?" the server expects and records their names in
 * order. The leading words of a statement first decide whether it is rewritten at all. If it is, a
 * single left-to-right scan copies quoted text and comments whole, so that a colon inside them is
 * not taken for a parameter. Names then holds one entry per "?" that was written as a placeholder.
 */
#include "firebird/fb_sql_params.hpp"

#include <cctype>

#include "core/strings.hpp"

namespace vor {

namespace {

// The cast is needed because isalpha is undefined for negative char values, which non-ASCII bytes
// can give. Digits and "$" are accepted only after the first character.
bool IsNameStart(char c) noexcept {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) noexcept {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The first words of the statement, upper-cased, skipping comments.
std::string LeadingWords(const std::string& aSQL, int aCount) {
    std::string words;
    size_t i = 0;
    while (i < aSQL.size() && aCount > 0) {
        const char c = aSQL[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (aSQL.compare(i, 2, "--") == 0) {
            i = aSQL.find('\n', i);
            // An unclosed comment reaches the end of the text, so the words found so far are the
            // result.
            if (i == std::string::npos) break;
        } else if (aSQL.compare(i, 2, "/*") == 0) {
            i = aSQL.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (IsNameChar(c)) {
            const size_t start = i;
            while (i < aSQL.size() && IsNameChar(aSQL[i]))
                ++i;
            if (!words.empty()) words += ' ';
            words += UpperCase(std::string_view(aSQL).substr(start, i - start));
            --aCount;
        } else {
            // Any other character ends the search, so fewer than aCount words may come back.
            break;
        }
    }
    return words;
}

bool SentAsWritten(const std::string& aSQL) {
    const std::string words = LeadingWords(aSQL, 2);
    return StartsStr("CREATE", words) || StartsStr("ALTER", words) || StartsStr("RECREATE", words) ||
           words == "EXECUTE BLOCK";
}

} // namespace

// A repeated name is recorded each time: "A = :ID or B = :ID" becomes "A = ? or B = ?" with Names
// {"ID", "ID"}, so the index in Names is the input position.
TcFbParsedSQL ParseNamedParams(const std::string& aSQL) {
    TcFbParsedSQL result;
    if (SentAsWritten(aSQL)) {
        result.SQL = aSQL;
        result.Parsed = false;
        return result;
    }
    std::string& out = result.SQL;
    out.reserve(aSQL.size());
    const size_t n = aSQL.size();
    size_t i = 0;
    while (i < n) {
        const char c = aSQL[i];
        if (c == '\'' || c == '"') {
            // A quoted literal or identifier; a doubled quote stays inside.
            const size_t start = i++;
            while (i < n) {
                if (aSQL[i] == c) {
                    // Skips both quotes of a doubled pair, so in 'a'':b' the literal goes on and
                    // :b stays text.
                    if (i + 1 < n && aSQL[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.append(aSQL, start, i - start);
        } else if (c == '-' && i + 1 < n && aSQL[i + 1] == '-') {
            const size_t end = aSQL.find('\n', i);
            // The line break is left for the next pass, which copies it as an ordinary character.
            const size_t stop = end == std::string::npos ? n : end;
            out.append(aSQL, i, stop - i);
            i = stop;
        } else if (c == '/' && i + 1 < n && aSQL[i + 1] == '*') {
            const size_t end = aSQL.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? n : end + 2;
            out.append(aSQL, i, stop - i);
            i = stop;
        } else if (c == ':' && i + 1 < n && IsNameStart(aSQL[i + 1])) {
            size_t end = i + 1;
            while (end < n && IsNameChar(aSQL[end]))
                ++end;
            result.Names.push_back(aSQL.substr(i + 1, end - i - 1));
            out += '?';
            i = end;
        } else if (c == ':' && i + 1 < n && aSQL[i + 1] == '"') {
            // :"Mixed Name"
            size_t end = aSQL.find('"', i + 2);
            // Without a closing quote the rest is copied unchanged and the scan ends.
            if (end == std::string::npos) {
                out.append(aSQL, i, n - i);
                break;
            }
            result.Names.push_back(aSQL.substr(i + 2, end - i - 2));
            out += '?';
            i = end + 1;
        } else if (c == '?') {
            // The empty name keeps later names aligned with their "?".
            result.Names.emplace_back();
            out += '?';
            ++i;
        } else {
            // A colon not followed by a name or a double quote, as in ":1", also ends up here
            // unchanged.
            out += c;
            ++i;
        }
    }
    return result;
}

} // namespace vor
