/*
 * Checks how the SQL tokenizer splits statements and how its cursor moves over the result. Both
 * tests call Tokenize with the standard identifier characters first; the token list and the cursor
 * are then read from the same object.
 */
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "platform/cachedb/sql_tokenizer.hpp"

namespace vor {
namespace {

// Writes each token as its kind number, a colon and its text, so "x = 1" gives 7:x|8: |4:=|8:
// |33:1|. Renumbering the token kinds changes the expected texts.
std::string Describe(const std::string& aSQL) {
    TcSQLTokenizer t(aSQL);
    t.Tokenize(TcSQLTokenizer::IdentifierStartChars(), TcSQLTokenizer::IdentifierChars());
    std::string out;
    for (const auto& tok : t.Tokens())
        out += std::to_string(tok.Kind) + ":" + tok.Text + "|";
    return out;
}

// Kind 33 covers numbers as well as quoted literals, and an unclosed quote runs to the end without
// an error.
TEST(SqlTokenizer, CutsStatementsIntoKindsAndTexts) {
    const struct {
        const char* SQL;
        const char* Tokens;
    } cases[] = {
        // "=:" is garbage, not an equals sign.
        {"SELECT a,b FROM t WHERE a=:p",
         "10:SELECT|8: |7:a|2:,|7:b|8: |12:FROM|8: |7:t|8: |13:WHERE|8: |7:a|9:=:|7:p|"},
        {"x = 1", "7:x|8: |4:=|8: |33:1|"},
        // Doubled quotes stay inside; a doubled quote right before the closing one ends there.
        {"'it''s' 'ab'''", "33:'it''s'|8: |33:'ab'''|"},
        // Quoted reserved words keep their identifier or literal kind.
        {"\"SELECT\" 'OR' or", "7:\"SELECT\"|8: |33:'OR'|8: |29:or|"},
        // Line breaks give one space; leading and trailing blanks none.
        {"  a\r\n\r\n  b  ", "7:a|8: |7:b|"},
        {"\ta\t\tb\t", "7:a|8: |7:b|"},
        {"T.* ,3.14;(x)", "7:T|1:.|34:*|8: |2:,|33:3.14|3:;|5:(|7:x|6:)|"},
        {"'open", "33:'open|"},
        {"a<>b", "7:a|9:<>|7:b|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.SQL), c.Tokens) << c.SQL;
}

TEST(SqlTokenizer, CursorTestsFetchesAndPatterns) {
    TcSQLTokenizer t("SELECT x FROM y");
    t.Tokenize(TcSQLTokenizer::IdentifierStartChars(), TcSQLTokenizer::IdentifierChars());
    // The comparison ignores case, and testing does not move the cursor.
    EXPECT_TRUE(t.TestToken(tkSelect, "select"));
    EXPECT_TRUE(t.TestTokenPattern({tkSelect, tkSpace, tkIdentifier}));
    TcTestTokenPatternDef def;
    def.AddStartPattern({tkSelect});
    def.AddEndPattern({tkIdentifier});
    EXPECT_TRUE(t.TestTokenPatterns(def, true));
    EXPECT_FALSE(t.TestTokenPatterns(def, false));
    std::string text;
    // A failed fetch leaves the cursor in place: SELECT can still be fetched below.
    EXPECT_THROW(t.FetchToken(tkFrom, "no from", text), EDeveloper);
    try {
        t.FetchToken(tkFrom, text);
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Unexpected internal error.");
    }
    t.FetchToken(tkSelect, text);
    EXPECT_EQ(text, "SELECT");
    while (t.FetchToken(text)) {
    }
    EXPECT_TRUE(t.EndOfTokenList());
    TTokenKind kind = tkUnknown;
    // Past the end GetToken returns false and does not throw.
    EXPECT_FALSE(t.GetToken(kind, text));
}

} // namespace
} // namespace vor
