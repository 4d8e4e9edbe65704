/*
 * Cuts a SQL text into tokens and offers a cursor for reading them. Tokenize must run first: it
 * splits the text by the first character of each token, then marks the reserved words, and puts
 * fTokenCounter at the start. The test methods look at positions relative to that counter without
 * moving it, while GetToken and FetchToken take one token and move on. Tokens keep their text as
 * written, quotes included.
 */
#include "platform/cachedb/sql_tokenizer.hpp"

#include <array>
#include <utility>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

struct TReservedWord {
    std::string_view Word;
    TTokenKind Kind;
};

// Words stand here in upper case because Tokenize compares them with upper-cased token text. The
// longest, DISTINCT, has 8 letters, which is the length limit in Tokenize; a longer word needs
// that limit raised too. "=" is listed because the scan itself delivers it as garbage.
constexpr std::array<TReservedWord, 23> kReservedWords{{
    {"SELECT", tkSelect}, {"DISTINCT", tkDistinct},
    {"FROM", tkFrom},     {"WHERE", tkWhere},
    {"ORDER", tkOrder},   {"HAVING", tkHaving},
    {"GROUP", tkGroup},   {"JOIN", tkJoin},
    {"INNER", tkInner},   {"OUTER", tkOuter},
    {"LEFT", tkLeft},     {"RIGHT", tkRight},
    {"FULL", tkFull},     {"ON", tkON},
    {"=", tkEqual},       {"UNION", tkUnion},
    {"CHECK", tkCheck},   {"VALUE", tkValue},
    {"IS", tkIS},         {"IN", tkIN},
    {"OR", tkOR},         {"NULL", tkNULL},
    {"WITH", tkCTEWith},
}};

// '$' and '_' count as letters, so ORV$USER is one identifier. Digits belong only to the set for
// the characters after the first.
TCharSet MakeSet(bool aDigits) {
    TCharSet s;
    s.set('$');
    s.set('_');
    for (int c = 'A'; c <= 'Z'; ++c)
        s.set(static_cast<size_t>(c));
    for (int c = 'a'; c <= 'z'; ++c)
        s.set(static_cast<size_t>(c));
    if (aDigits)
        for (int c = '0'; c <= '9'; ++c)
            s.set(static_cast<size_t>(c));
    return s;
}

bool In(const TCharSet& aSet, char c) noexcept {
    // Where char is signed, a character above 127 is negative and would turn into a huge index
    // without this cast.
    return aSet.test(static_cast<unsigned char>(c));
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Garbage ends where another kind of token can begin. In "<=5" the token "<=" stops before the
// digit, and being longer than "=" it stays garbage and does not become tkEqual.
bool EndsGarbage(char c, const TCharSet& aIdentChars) noexcept {
    switch (c) {
    case ' ':
    case '"':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ',':
    case '.':
    case ';':
        return true;
    default:
        return In(aIdentChars, c);
    }
}

} // namespace

const TCharSet& TcSQLTokenizer::IdentifierStartChars() {
    static const TCharSet s = MakeSet(false);
    return s;
}

const TCharSet& TcSQLTokenizer::IdentifierChars() {
    static const TCharSet s = MakeSet(true);
    return s;
}

void TcSQLTokenizer::Tokenize(const TCharSet& aStartChars, const TCharSet& aIdentChars) {
    std::string text = fSQL;
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = ' '; // line breaks and tabs are blanks
    // Blanks at both ends go, so the list neither starts nor ends with a space token. rest is a
    // view into text, which must stay unchanged during the scan.
    std::string_view rest = TrimView(text);
    fTokens.clear();
    while (!rest.empty()) {
        const char first = rest[0];
        // The one-character tokens keep this length; starting at 1 also makes sure that each round
        // consumes something.
        size_t len = 1;
        TTokenKind kind;
        switch (first) {
        case ' ':
            kind = tkSpace;
            break;
        case '(':
            kind = tkBracketOpen;
            break;
        case ')':
            kind = tkBracketClose;
            break;
        case '*':
            kind = tkStar;
            break;
        case ',':
            kind = tkSeparator;
            break;
        case '.':
            kind = tkDot;
            break;
        case ';':
            kind = tkStatementSeparator;
            break;
        case '"':
        case '\'': {
            kind = first == '"' ? tkIdentifier : tkLiteral;
            // Up to and including the closing quote; a doubled quote stands
            // for the quote character and scanning goes on after it.
            len = rest.size();
            // In 'it''s' the quote at index 3 is followed by another, so both are passed over; the
            // one at index 6 closes the token with length 7. Without a closing quote the token
            // runs to the end of the text.
            for (size_t i = 1; i < rest.size(); ++i) {
                if (rest[i] != first) continue;
                if (i + 1 < rest.size() && rest[i + 1] == first) {
                    ++i;
                    continue;
                }
                len = i + 1;
                break;
            }
            break;
        }
        default:
            // The first character decides: A1 is one identifier, but 1A becomes the literal 1 and
            // the identifier A. A number takes its dots along, so 12.50 is one literal, while a
            // leading minus sign is a garbage token of its own.
            if (In(aStartChars, first)) {
                kind = tkIdentifier;
                while (len < rest.size() && In(aIdentChars, rest[len]))
                    ++len;
            } else if (IsDigit(first)) {
                kind = tkLiteral;
                while (len < rest.size() && (IsDigit(rest[len]) || rest[len] == '.'))
                    ++len;
            } else {
                kind = tkGarbage;
                while (len < rest.size() && !EndsGarbage(rest[len], aIdentChars))
                    ++len;
            }
        }
        fTokens.push_back({kind, std::string(rest.substr(0, len))});
        rest.remove_prefix(len);
        // Drops the remaining blanks of a run, so a gap of any width is one space token.
        // TestTokenPatterns relies on this when it skips a single one.
        if (kind == tkSpace) rest = TrimView(rest);
    }
    // This pass looks at tokens of every kind. A quoted "FROM" still carries its quotes and so
    // does not match the reserved word.
    for (TToken& t : fTokens) {
        if (t.Text.size() > 8) continue;
        const std::string upper = UpperCase(t.Text);
        for (const TReservedWord& w : kReservedWords)
            if (upper == w.Word) {
                t.Kind = w.Kind;
                break;
            }
    }
    fTokenCounter = 0;
}

bool TcSQLTokenizer::TestTokenAtRelativePos(int aOffset, TTokenKind aKind,
                                            std::optional<std::string_view> aValue) const {
    // The offset may be negative to look back. A position outside the list is simply no match, so
    // callers need not test for the end first.
    const int i = fTokenCounter + aOffset;
    if (i < 0 || i >= static_cast<int>(fTokens.size())) return false;
    const TToken& t = fTokens[static_cast<size_t>(i)];
    if (t.Kind != aKind) return false;
    return !aValue || SameText(t.Text, *aValue);
}

bool TcSQLTokenizer::GetToken(TTokenKind& aKind, std::string& aText) {
    // At the end of the list the outputs and the counter stay as they are.
    if (EndOfTokenList()) return false;
    const TToken& t = fTokens[static_cast<size_t>(fTokenCounter++)];
    aKind = t.Kind;
    aText = t.Text;
    return true;
}

bool TcSQLTokenizer::FetchToken(std::string& aText) {
    if (EndOfTokenList()) return false;
    aText = fTokens[static_cast<size_t>(fTokenCounter++)].Text;
    return true;
}

void TcSQLTokenizer::DoFetch(TTokenKind aKind, std::optional<std::string_view> aValue,
                             std::string_view aErrorText, std::string& aText) {
    // The test also fails at the end of the list, which keeps the index below in range. It comes
    // before the counter moves, so a refused token is still the current one. Callers that give no
    // error text get the general message.
    if (!TestTokenAtRelativePos(0, aKind, aValue))
        RaiseDeveloperError(aErrorText.empty() ? std::string_view("Unexpected internal error.") : aErrorText);
    aText = fTokens[static_cast<size_t>(fTokenCounter++)].Text;
}

void TcSQLTokenizer::FetchToken(TTokenKind aKind, std::string& aText) {
    DoFetch(aKind, std::nullopt, {}, aText);
}

void TcSQLTokenizer::FetchToken(TTokenKind aKind, std::string_view aErrorText, std::string& aText) {
    DoFetch(aKind, std::nullopt, aErrorText, aText);
}

void TcSQLTokenizer::FetchToken(TTokenKind aKind, std::string_view aValue, std::string& aText,
                                std::string_view aErrorText) {
    DoFetch(aKind, aValue, aErrorText, aText);
}

// The kinds must follow each other without gaps, spaces included. A pattern that runs past the end
// fails, and an empty one matches.
bool TcSQLTokenizer::TestTokenPatternAtRelativePos(int aOffset, const TTokenPattern& aKinds) const {
    for (size_t i = 0; i < aKinds.size(); ++i)
        if (!TestTokenAtRelativePos(aOffset + static_cast<int>(i), aKinds[i])) return false;
    return true;
}

// True when a start pattern at the current token is followed by one of the end patterns. For an
// identifier, a space and a dot, with start {tkIdentifier} and end {tkDot}, next is 1, the space
// moves it to 2, and the dot matches there. If no end fits, the next start pattern is tried.
bool TcSQLTokenizer::TestTokenPatterns(const TcTestTokenPatternDef& aDef, bool aSpaceAllowedBetween) const {
    for (const TTokenPattern& start : aDef.StartPatterns) {
        if (!TestTokenPatternAtRelativePos(0, start)) continue;
        int next = static_cast<int>(start.size());
        // A space found here is always skipped, so with aSpaceAllowedBetween an end pattern should
        // not begin with tkSpace itself.
        if (aSpaceAllowedBetween && TestTokenAtRelativePos(next, tkSpace)) ++next;
        for (const TTokenPattern& end : aDef.EndPatterns)
            if (TestTokenPatternAtRelativePos(next, end)) return true;
    }
    return false;
}

} // namespace vor
