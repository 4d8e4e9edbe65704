// Lexer and preprocessor. Directives are handled here so that the parser
// only sees the tokens of active text; an include pushes a new source that
// keeps its own unit and rows.
#include "pascal/lexer.hpp"

#include <cstring>
#include <exception>
#include <unordered_map>

#include "pascal/module.hpp"

namespace vor::pascal {

namespace {

// ORDER KW
const char* const kKeywords[] = {
    "AND",         "ARRAY",     "AS",     "BEGIN",     "CASE",    "CONST",
    "CONSTRUCTOR", "DIV",       "DO",     "DOWNTO",    "ELSE",    "END",
    "EXCEPT",      "FINALLY",   "FOR",    "FUNCTION",  "IF",      "IMPLEMENTATION",
    "IN",          "INTERFACE", "IS",     "MOD",       "NIL",     "NOT",
    "OF",          "OR",        "OUT",    "PROCEDURE", "PROGRAM", "PROPERTY",
    "RAISE",       "RECORD",    "REPEAT", "SET",       "SHL",     "SHR",
    "THEN",        "TO",        "TRY",    "TYPE",      "UNIT",    "UNTIL",
    "USES",        "VAR",       "WHILE",  "WITH",      "XOR",     "INITIALIZATION",
    "FINALIZATION"};

// Indexed by the value of a token kind below Tok::And, so the entries must follow the enumerators
// one for one. A kind inserted in the enum without a text here shifts the names after it.
const char* const kSymbols[] = {"end of file", "identifier", "integer", "number", "string", "+",  "-",
                                "*",           "/",          "=",       "<>",     "<",      "<=", ">",
                                ">=",          ":=",         ":",       ";",      ",",      ".",  "..",
                                "(",           ")",          "[",       "]",      "^",      "@"};

// Built on first use from kKeywords, giving the entry at index i the token Tok::And + i; the
// keyword enumerators must therefore be contiguous and in the same order as the table. Keys are
// upper case, so a caller has to pass its word through UpperName first.
const std::unordered_map<std::string, Tok>& KeywordMap() {
    static const std::unordered_map<std::string, Tok> map = [] {
        std::unordered_map<std::string, Tok> m;
        int first = static_cast<int>(Tok::And);
        for (size_t i = 0; i < sizeof(kKeywords) / sizeof(kKeywords[0]); ++i)
            m[kKeywords[i]] = static_cast<Tok>(first + static_cast<int>(i));
        return m;
    }();
    return map;
}

bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

} // namespace

// Splits the enum at Tok::And: smaller values index kSymbols, the others kKeywords after
// subtracting the offset. SymDiff has no entry in either table and is answered before the
// indexing.
const char* TokName(Tok t) {
    int i = static_cast<int>(t);
    int first = static_cast<int>(Tok::And);
    if (t == Tok::SymDiff) return "><";
    if (i < first) return kSymbols[i];
    return kKeywords[i - first];
}

// Folds ASCII letters only, without the locale; bytes of UTF-8 sequences pass through unchanged.
// Keywords, directive names and defines are all compared in this form.
std::string UpperName(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

// The defines are copied in upper case, so $DEFINE and $UNDEF in the text change this lexer's own
// set and not the caller's. A null set means none. The main source is the bottom of the stack,
// starting at row 1.
Lexer::Lexer(std::string text, uint16_t unit, const std::set<std::string>* defines, IncludeFn include,
             UnitFn unitFn, ErrorFn error)
    : include_(std::move(include)), unitFn_(std::move(unitFn)), error_(std::move(error)) {
    stack_.push_back(Source{std::move(text), 0, unit, 1, 0});
    if (defines)
        for (auto& d : *defines)
            defines_.insert(UpperName(d));
}

// The column counts bytes from 1: offset 14 on a line that starts at offset 10 gives 5. It is
// capped at 65535 because the field has 16 bits, so very long lines do not wrap round to small
// columns.
SrcPos Lexer::Here() {
    Source& s = Cur();
    return SrcPos{s.unit, s.row, static_cast<uint16_t>(std::min<size_t>(s.pos - s.lineStart + 1, 65535))};
}

// Looking at the innermost condition is enough: its parent flag holds what Active() returned when
// it was opened, which already covers the conditions further out. Those cannot change before the
// inner one is closed.
bool Lexer::Active() const {
    return conds_.empty() || (conds_.back().active && conds_.back().parent);
}

// Conditionals are handled before the test for inactive text, since nested $IFDEF and $ENDIF pairs
// must be matched inside a skipped branch too. Otherwise an inner $ENDIF would close the outer
// condition.
void Lexer::Directive(const std::string& body, SrcPos at) {
    // body is the text after "{$", up to the closing brace
    size_t i = 0;
    while (i < body.size() && IsIdentChar(body[i]))
        ++i;
    std::string name = UpperName(body.substr(0, i));
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t'))
        ++i;
    std::string arg = body.substr(i);
    while (!arg.empty() &&
           (arg.back() == ' ' || arg.back() == '\t' || arg.back() == '\r' || arg.back() == '\n'))
        arg.pop_back();
    std::string word = arg.substr(0, arg.find_first_of(" \t"));
    // Taken before a condition is pushed, as it becomes the parent flag of the new one.
    bool active = Active();
    if (name == "IFDEF" || name == "IFNDEF") {
        bool def = defines_.count(UpperName(word)) > 0;
        conds_.push_back(Cond{active, name == "IFDEF" ? def : !def, false});
    } else if (name == "ELSE") {
        // A second $ELSE for the same condition is reported and leaves its state as it was.
        if (conds_.empty() || conds_.back().elseSeen)
            error_(at, "Unexpected $ELSE");
        else {
            // Flipped even when the enclosing text is inactive; the parent flag still keeps both
            // branches skipped.
            conds_.back().active = !conds_.back().active;
            conds_.back().elseSeen = true;
        }
    } else if (name == "ENDIF") {
        if (conds_.empty())
            error_(at, "Unexpected $ENDIF");
        else
            conds_.pop_back();
    } else if (!active) {
        return;
    } else if (name == "DEFINE") {
        defines_.insert(UpperName(word));
    } else if (name == "UNDEF") {
        defines_.erase(UpperName(word));
    } else if (name == "I" || name == "INCLUDE") {
        std::string unitName = word, text;
        // The main source is on the stack as well, so 32 levels of includes are allowed. This also
        // ends a file that includes itself.
        if (stack_.size() > 32) {
            error_(at, "Includes nested too deeply");
            return;
        }
        bool found = false;
        try {
            // Without an include callback the file counts as not found.
            found = include_ && include_(word, unitName, text);
        } catch (const std::exception& e) { // the host refused the file: a message at the directive
            error_(at, e.what());
            return;
        }
        if (!found) {
            error_(at, "File not found: '" + word + "'");
            return;
        }
        uint16_t unit = unitFn_ ? unitFn_(unitName) : 0;
        // The included text is read next, and the includer resumes behind the directive when it
        // ends. The push may move the stack's elements, so a Source reference obtained earlier
        // must not be used afterwards.
        stack_.push_back(Source{std::move(text), 0, unit, 1, 0});
    }
    // other switches are accepted and ignored
}

// Skips blanks, comments and directives (and inactive text). Returns false at
// the end of all sources.
bool Lexer::SkipBlanksAndComments() {
    for (;;) {
        // Fetched anew on each pass, because a directive may have pushed a source and the end of
        // an include pops one.
        Source& s = Cur();
        const std::string& t = s.text;
        if (s.pos >= t.size()) {
            lines_ += s.row;
            // The main source is never popped, so Here() still has a position to give at the end.
            // Conditions are not tied to a source: one opened in an include stays open in the
            // includer.
            if (stack_.size() == 1) return false;
            stack_.pop_back();
            continue;
        }
        char c = t[s.pos];
        if (c == '\n') {
            ++s.pos;
            ++s.row;
            s.lineStart = s.pos;
            continue;
        }
        // The cast matters where char is signed: bytes from 0x80 up would be negative, compare
        // below ' ' and vanish as blanks.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || static_cast<unsigned char>(c) < ' ') {
            ++s.pos;
            continue;
        }
        if (c == '/' && s.pos + 1 < t.size() && t[s.pos + 1] == '/') {
            // Stops in front of the line break, so that the branch above counts the row.
            while (s.pos < t.size() && t[s.pos] != '\n')
                ++s.pos;
            continue;
        }
        bool brace = c == '{';
        bool paren = c == '(' && s.pos + 1 < t.size() && t[s.pos + 1] == '*';
        if (brace || paren) {
            SrcPos at = Here();
            size_t start = s.pos + (brace ? 1 : 2);
            // Comments do not nest, and each kind ends only at its own closer: "{ a { b }" ends at
            // the first brace, and a "*)" inside braces is plain text.
            size_t end = brace ? t.find('}', start) : t.find("*)", start);
            size_t stop = end == std::string::npos ? t.size() : end;
            // Rows are counted up to the closer, as a comment may span lines. The position for
            // messages was taken before this and stays at the opening.
            for (size_t k = s.pos; k < stop; ++k)
                if (t[k] == '\n') {
                    ++s.row;
                    s.lineStart = k + 1;
                }
            if (end == std::string::npos) {
                s.pos = t.size();
                error_(at, "Unterminated comment");
                continue;
            }
            // Must precede Directive: an include pushes a source there, and this one has to be
            // already past the comment when it resumes.
            s.pos = end + (brace ? 1 : 2);
            if (start < t.size() && t[start] == '$') Directive(t.substr(start + 1, end - start - 1), at);
            continue;
        }
        if (!Active()) { // skip inactive text up to the next comment or line end
            // A quoted string is skipped as a whole, so that a brace or "//" inside it does not
            // open a comment. It ends at the line break at the latest, which limits a lone
            // apostrophe in skipped prose to its own line.
            if (c == '\'') {
                ++s.pos;
                while (s.pos < t.size() && t[s.pos] != '\'' && t[s.pos] != '\n')
                    ++s.pos;
                if (s.pos < t.size() && t[s.pos] == '\'') ++s.pos;
            } else {
                ++s.pos;
            }
            continue;
        }
        return true;
    }
}

// Scan returns Eof both at the real end and after an invalid character; skipped_ tells them apart,
// so the parser sees Eof only when the text is used up.
Token Lexer::Next() {
    for (;;) {
        Token tk = Scan();
        if (tk.tok != Tok::Eof || !skipped_) return tk;
        skipped_ = false; // an invalid character: scan on
    }
}

Token Lexer::Scan() {
    Token tk;
    if (!SkipBlanksAndComments()) {
        tk.pos = Here();
        if (!conds_.empty()) {
            error_(tk.pos, "Missing $ENDIF");
            // Cleared so that a further call at the end does not report the same condition again.
            conds_.clear();
        }
        return tk;
    }
    Source& s = Cur();
    const std::string& t = s.text;
    tk.pos = Here();
    char c = t[s.pos];
    if (IsIdentStart(c)) {
        size_t b = s.pos;
        while (s.pos < t.size() && IsIdentChar(t[s.pos]))
            ++s.pos;
        // Keeps the spelling of the source, for keywords too; only the lookup ignores case.
        tk.text = t.substr(b, s.pos - b);
        auto& km = KeywordMap();
        auto it = km.find(UpperName(tk.text));
        tk.tok = it == km.end() ? Tok::Ident : it->second;
        return tk;
    }
    if ((c >= '0' && c <= '9') || c == '$') {
        size_t b = s.pos;
        if (c == '$') {
            ++s.pos;
            uint64_t v = 0;
            size_t digits = 0;
            while (s.pos < t.size() && isxdigit(static_cast<unsigned char>(t[s.pos]))) {
                char h = t[s.pos++];
                // h | 32 turns a letter into lower case: 'B' becomes 'b', giving 11. The isxdigit
                // test in the loop rules out other characters.
                v = v * 16 + static_cast<uint64_t>(h <= '9' ? h - '0' : (h | 32) - 'a' + 10);
                ++digits;
            }
            // Sixteen digits fill the 64 bits, so $FFFFFFFFFFFFFFFF is accepted and becomes -1 as
            // a signed value.
            if (digits == 0 || digits > 16) error_(tk.pos, "Invalid number");
            tk.tok = Tok::Int;
            tk.ival = static_cast<int64_t>(v);
            return tk;
        }
        while (s.pos < t.size() && isdigit(static_cast<unsigned char>(t[s.pos])))
            ++s.pos;
        bool isFloat = false;
        // The point belongs to the number only if a digit follows. So "1..5" yields 1, ".." and 5,
        // and "1.5" a single float.
        if (s.pos + 1 < t.size() && t[s.pos] == '.' && isdigit(static_cast<unsigned char>(t[s.pos + 1]))) {
            isFloat = true;
            ++s.pos;
            while (s.pos < t.size() && isdigit(static_cast<unsigned char>(t[s.pos])))
                ++s.pos;
        }
        if (s.pos < t.size() && (t[s.pos] == 'e' || t[s.pos] == 'E')) {
            size_t e = s.pos + 1;
            if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
            // An exponent without digits is not consumed: "2e" gives the integer 2, then the
            // identifier "e".
            if (e < t.size() && isdigit(static_cast<unsigned char>(t[e]))) {
                isFloat = true;
                s.pos = e;
                while (s.pos < t.size() && isdigit(static_cast<unsigned char>(t[s.pos])))
                    ++s.pos;
            }
        }
        std::string num = t.substr(b, s.pos - b);
        if (isFloat) {
            tk.tok = Tok::Float;
            tk.fval = strtod(num.c_str(), nullptr);
        } else {
            tk.tok = Tok::Int;
            // strtoull sets errno on overflow but does not reset it, so an old ERANGE would be
            // mistaken for one here.
            errno = 0;
            unsigned long long v = strtoull(num.c_str(), nullptr, 10);
            // A decimal literal too large for int64 becomes a float instead of an error:
            // 9223372036854775807 is still an integer, 9223372036854775808 is not.
            if (errno == ERANGE || v > static_cast<unsigned long long>(INT64_MAX)) {
                tk.tok = Tok::Float;
                tk.fval = strtod(num.c_str(), nullptr);
            } else {
                tk.ival = static_cast<int64_t>(v);
            }
        }
        return tk;
    }
    if (c == '\'' || c == '#') {
        tk.tok = Tok::Str;
        // Quoted parts and # codes that touch form one token: 'a'#13#10'b' is a string of four
        // bytes. Anything else, a blank included, ends it.
        for (;;) {
            if (s.pos < t.size() && t[s.pos] == '\'') {
                ++s.pos;
                for (;;) {
                    // A string cannot span lines. The line break is left unread for the row count,
                    // and the token keeps the text collected so far.
                    if (s.pos >= t.size() || t[s.pos] == '\n') {
                        error_(tk.pos, "Unterminated string");
                        return tk;
                    }
                    if (t[s.pos] == '\'') {
                        // A doubled quote stands for one: 'it''s' gives it's.
                        if (s.pos + 1 < t.size() && t[s.pos + 1] == '\'') {
                            tk.text += '\'';
                            s.pos += 2;
                            continue;
                        }
                        ++s.pos;
                        break;
                    }
                    tk.text += t[s.pos++];
                }
            } else if (s.pos < t.size() && t[s.pos] == '#') {
                ++s.pos;
                uint32_t v = 0;
                size_t digits = 0;
                if (s.pos < t.size() && t[s.pos] == '$') {
                    ++s.pos;
                    // Eight hex digits are the most that fit the 32 bits of v; the decimal form
                    // below has the same limit.
                    while (s.pos < t.size() && isxdigit(static_cast<unsigned char>(t[s.pos])) && digits < 8) {
                        char h = t[s.pos++];
                        v = v * 16 + static_cast<uint32_t>(h <= '9' ? h - '0' : (h | 32) - 'a' + 10);
                        ++digits;
                    }
                } else {
                    while (s.pos < t.size() && isdigit(static_cast<unsigned char>(t[s.pos])) && digits < 8) {
                        v = v * 10 + static_cast<uint32_t>(t[s.pos++] - '0');
                        ++digits;
                    }
                }
                if (digits == 0) error_(tk.pos, "Invalid character code");
                // character codes are Unicode code points, stored as UTF-8
                if (v < 0x80) {
                    tk.text += static_cast<char>(v);
                } else if (v < 0x800) {
                    // Two bytes: #233 (0xE9) becomes C3 A9.
                    tk.text += static_cast<char>(0xC0 | (v >> 6));
                    tk.text += static_cast<char>(0x80 | (v & 0x3F));
                } else if (v < 0x10000) {
                    // Three bytes: #$20AC becomes E2 82 AC.
                    tk.text += static_cast<char>(0xE0 | (v >> 12));
                    tk.text += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
                    tk.text += static_cast<char>(0x80 | (v & 0x3F));
                } else {
                    // Values beyond the last Unicode code point are lowered to it, which keeps the
                    // lead byte valid.
                    v = std::min<uint32_t>(v, 0x10FFFF);
                    tk.text += static_cast<char>(0xF0 | (v >> 18));
                    tk.text += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
                    tk.text += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
                    tk.text += static_cast<char>(0x80 | (v & 0x3F));
                }
            } else {
                break;
            }
        }
        return tk;
    }
    // Consumes the first character; n is the one after it, or '\0' at the end of the text.
    // Operators of two characters must advance once more, and are tried before the shorter ones.
    ++s.pos;
    char n = s.pos < t.size() ? t[s.pos] : '\0';
    switch (c) {
    case '+':
        tk.tok = Tok::Plus;
        break;
    case '-':
        tk.tok = Tok::Minus;
        break;
    case '*':
        tk.tok = Tok::Star;
        break;
    case '/':
        tk.tok = Tok::Slash;
        break;
    case '=':
        tk.tok = Tok::Eq;
        break;
    case '<':
        if (n == '>') {
            tk.tok = Tok::Ne;
            ++s.pos;
        } else if (n == '=') {
            tk.tok = Tok::Le;
            ++s.pos;
        } else
            tk.tok = Tok::Lt;
        break;
    case '>':
        if (n == '=') {
            tk.tok = Tok::Ge;
            ++s.pos;
        } else if (n == '<') {
            tk.tok = Tok::SymDiff;
            ++s.pos;
        } else
            tk.tok = Tok::Gt;
        break;
    case ':':
        if (n == '=') {
            tk.tok = Tok::Assign;
            ++s.pos;
        } else
            tk.tok = Tok::Colon;
        break;
    case ';':
        tk.tok = Tok::Semi;
        break;
    case ',':
        tk.tok = Tok::Comma;
        break;
    case '.':
        if (n == '.') {
            tk.tok = Tok::DotDot;
            ++s.pos;
        } else
            tk.tok = Tok::Dot;
        break;
    case '(':
        tk.tok = Tok::LParen;
        break;
    case ')':
        tk.tok = Tok::RParen;
        break;
    case '[':
        tk.tok = Tok::LBrack;
        break;
    case ']':
        tk.tok = Tok::RBrack;
        break;
    case '^':
        tk.tok = Tok::Caret;
        break;
    case '@':
        tk.tok = Tok::At;
        break;
    default:
        error_(tk.pos,
               std::string("Invalid character '") + (c >= ' ' && c < 127 ? std::string(1, c) : "?") + "'");
        // The character is already consumed, so the rescan in Next moves forward and cannot loop
        // on it. A UTF-8 character outside strings and comments arrives here byte by byte, each
        // shown as '?'.
        skipped_ = true;
        tk.tok = Tok::Eof;
        return tk;
    }
    return tk;
}

} // namespace vor::pascal
