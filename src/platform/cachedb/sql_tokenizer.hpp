// SQL tokenizer: cuts one SQL statement into (kind, text) tokens and offers a
// cursor over them with tests of single kinds and of sequences of kinds
// ("patterns"). It knows only the reserved words the query analyzer and the
// domain check-constraint reader need; everything else is an identifier, a
// literal or "garbage" (operators and the like).
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor {

enum TTokenKind : uint8_t {
    tkUnknown = 0,
    tkDot = 1,
    tkSeparator = 2,
    tkStatementSeparator = 3,
    tkEqual = 4,
    tkBracketOpen = 5,
    tkBracketClose = 6,
    tkIdentifier = 7,
    tkSpace = 8,
    tkGarbage = 9,
    tkSelect = 10,
    tkDistinct,
    tkFrom,
    tkWhere,
    tkOrder,
    tkHaving,
    tkGroup,
    tkJoin,
    tkLeft,
    tkRight,
    tkFull,
    tkInner,
    tkOuter,
    tkON,
    tkUnion,
    tkCheck,
    tkValue,
    tkIS,
    tkIN,
    tkOR,
    tkNULL,
    tkCTEWith = 31,
    tkCTEAs = 32,
    tkLiteral = 33,
    tkStar = 34,
};

//! A set of the characters 0 to 255.
using TCharSet = std::bitset<256>;

//! A sequence of token kinds.
using TTokenPattern = std::vector<TTokenKind>;

//! Start patterns and end patterns tried by `TestTokenPatterns`.
class TcTestTokenPatternDef {
public:
    void AddStartPattern(std::initializer_list<TTokenKind> aKinds) { StartPatterns.emplace_back(aKinds); }
    void AddEndPattern(std::initializer_list<TTokenKind> aKinds) { EndPatterns.emplace_back(aKinds); }
    std::vector<TTokenPattern> StartPatterns;
    std::vector<TTokenPattern> EndPatterns;
};

class TcSQLTokenizer {
public:
    struct TToken {
        TTokenKind Kind;
        std::string Text;
    };

    explicit TcSQLTokenizer(std::string aSQL) : fSQL(std::move(aSQL)) {}
    virtual ~TcSQLTokenizer() = default;

    //! The characters that start an identifier and those that continue one,
    //! as the analyzer and the constraint reader pass them.
    static const TCharSet& IdentifierStartChars();
    static const TCharSet& IdentifierChars();

    //! Fills the token list and sets the cursor to the first token.
    void Tokenize(const TCharSet& aStartChars, const TCharSet& aIdentChars);

    const std::string& SQL() const noexcept { return fSQL; }
    const std::vector<TToken>& Tokens() const noexcept { return fTokens; }
    int TokenCounter() const noexcept { return fTokenCounter; }

    bool EndOfTokenList() const noexcept { return fTokenCounter >= static_cast<int>(fTokens.size()); }
    bool TestTokenAtRelativePos(int aOffset, TTokenKind aKind,
                                std::optional<std::string_view> aValue = std::nullopt) const;
    bool TestToken(TTokenKind aKind) const { return TestTokenAtRelativePos(0, aKind); }
    bool TestToken(TTokenKind aKind, std::string_view aValue) const {
        return TestTokenAtRelativePos(0, aKind, aValue);
    }
    //! At the end nothing happens and false is returned.
    bool GetToken(TTokenKind& aKind, std::string& aText);
    bool FetchToken(std::string& aText);
    //! Developer error with aErrorText ("Unexpected internal error." when
    //! empty) when the current token is not of the kind (and value).
    void FetchToken(TTokenKind aKind, std::string& aText);
    void FetchToken(TTokenKind aKind, std::string_view aErrorText, std::string& aText);
    void FetchToken(TTokenKind aKind, std::string_view aValue, std::string& aText,
                    std::string_view aErrorText);

    bool TestTokenPattern(const TTokenPattern& aKinds) const {
        return TestTokenPatternAtRelativePos(0, aKinds);
    }
    bool TestTokenPatternAtRelativePos(int aOffset, const TTokenPattern& aKinds) const;
    bool TestTokenPatterns(const TcTestTokenPatternDef& aDef, bool aSpaceAllowedBetween) const;

protected:
    std::string fSQL;
    std::vector<TToken> fTokens;
    int fTokenCounter = 0;

private:
    void DoFetch(TTokenKind aKind, std::optional<std::string_view> aValue, std::string_view aErrorText,
                 std::string& aText);
};

} // namespace vor
