// Lexer and preprocessor of the script language: tokens with their unit,
// row and column; comments; conditional directives against a defines list;
// {$I name} includes through a callback.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vor::pascal {

enum class Tok : uint8_t {
    Eof,
    Ident,
    Int,
    Float,
    Str,
    // symbols
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Assign,
    Colon,
    Semi,
    Comma,
    Dot,
    DotDot,
    LParen,
    RParen,
    LBrack,
    RBrack,
    Caret,
    At,
    // keywords (ORDER KW: keep in step with the table in lexer.cpp)
    And,
    Array,
    As,
    Begin,
    Case,
    Const,
    Constructor,
    Div,
    Do,
    Downto,
    Else,
    End,
    Except,
    Finally,
    For,
    Function,
    If,
    Implementation,
    In,
    Interface,
    Is,
    Mod,
    Nil,
    Not,
    Of,
    Or,
    Out,
    Procedure,
    Program,
    Property,
    Raise,
    Record,
    Repeat,
    Set,
    Shl,
    Shr,
    Then,
    To,
    Try,
    Type,
    Unit,
    Until,
    Uses,
    Var,
    While,
    With,
    Xor,
    Initialization,
    Finalization,
    // symbols added later: after the keywords, so that the numbers of those
    // kept in compiled code (a variant operation's operator) stay
    SymDiff, // ><
};

const char* TokName(Tok t);

struct SrcPos {
    uint16_t unit = 0;
    uint32_t row = 1;
    uint16_t col = 1;
};

struct Token {
    Tok tok = Tok::Eof;
    SrcPos pos;
    std::string text; // identifier (as written) or string value
    int64_t ival = 0;
    double fval = 0;
};

// Supplies an included file: gets the name, may change the unit name,
// fills the text; returns false when there is no such file.
using IncludeFn = std::function<bool(const std::string& name, std::string& unitName, std::string& text)>;

class Lexer {
public:
    // Called for lexer errors: position and text.
    using ErrorFn = std::function<void(SrcPos, const std::string&)>;
    // Registers a unit name and returns its index (for positions of included text).
    using UnitFn = std::function<uint16_t(const std::string&)>;

    Lexer(std::string text, uint16_t unit, const std::set<std::string>* defines, IncludeFn include,
          UnitFn unitFn, ErrorFn error);

    Token Next();
    // Lines seen so far (for the compile-speed figure).
    uint64_t Lines() const { return lines_; }

private:
    struct Source {
        std::string text;
        size_t pos = 0;
        uint16_t unit = 0;
        uint32_t row = 1;
        size_t lineStart = 0;
    };
    Token Scan();
    bool SkipBlanksAndComments();
    void Directive(const std::string& body, SrcPos at);
    bool Active() const;
    Source& Cur() { return stack_.back(); }
    SrcPos Here();

    std::vector<Source> stack_;
    struct Cond {
        bool parent, active, elseSeen;
    };
    std::vector<Cond> conds_;
    std::set<std::string> defines_;
    IncludeFn include_;
    UnitFn unitFn_;
    ErrorFn error_;
    uint64_t lines_ = 0;
    bool skipped_ = false;
};

} // namespace vor::pascal
