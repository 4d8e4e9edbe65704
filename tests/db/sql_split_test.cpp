/*
 * Feeds scripts to SplitSQLStatements and compares the statements and positions its callback
 * receives, in order. Most tests go through Split, which gathers the calls into a list, and run
 * tables of named cases. Tests that change the separator during a run, expect an exception or
 * measure time pass their own callback. Positions follow one running sum: a statement starts at
 * the previous position plus the length of the kept, untrimmed text plus one for the separator,
 * and a removed comment moves the position to its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "core/exceptions.hpp"
#include "db/sql_split.hpp"

namespace vor {
namespace {

using TCalls = std::vector<std::pair<std::string, int32_t>>;

// The separator is copied into a local string because the splitter takes the caller's variable and
// looks at it again while it runs.
TCalls Split(const std::string& aSQL, std::string aSeparator = ";") {
    TCalls calls;
    SplitSQLStatements(aSQL, aSeparator, [&](const std::string& aStatement, int32_t aPosition) {
        calls.emplace_back(aStatement, aPosition);
    });
    return calls;
}

struct SplitCase {
    // Printed when a case fails, since all cases of a table share one expectation line.
    const char* Name;
    std::string SQL;
    TCalls Expected;
};

TEST(SplitSQLStatements, CutsAsDocumented) {
    // Positions count from 0 and point just behind the separator, before trimming: "SELECT 2" gets
    // 9, the blank, not 10. In the block comment case the position is 13, the comment's final
    // slash; nine kept characters and the separator then make 23. Text after the last separator is
    // always reported, even when empty, so "SELECT 1;" gives two calls.
    const SplitCase cases[] = {
        {"two statements", "SELECT 1; SELECT 2", {{"SELECT 1", 0}, {"SELECT 2", 9}}},
        {"separator in a literal", "SELECT 'a;b' FROM T; X", {{"SELECT 'a;b' FROM T", 0}, {"X", 20}}},
        {"separator in a quoted name", "SELECT \"a;b\" FROM T", {{"SELECT \"a;b\" FROM T", 0}}},
        {"other quote inside quotes", "SELECT 'it\"s;' ; Y", {{"SELECT 'it\"s;'", 0}, {"Y", 16}}},
        {"doubled quote stays inside", "SELECT 'a'';b'; Z", {{"SELECT 'a'';b'", 0}, {"Z", 15}}},
        // A comment is cut where it ends (that position counts); the line break stays.
        {"line comment ended by CR LF", "-- c;\r\nSELECT 1;", {{"SELECT 1", 6}, {"", 17}}},
        {"block comment", "SELECT /* ; */ 1; SELECT 2", {{"SELECT  1", 13}, {"SELECT 2", 23}}},
        {"double slash comment", "A // x;\nB", {{"A \nB", 8}}},
        {"unclosed block comment", "SELECT 1 /* not closed", {{"SELECT 1", 0}}},
        {"quote in a comment is ignored", "/* it's */ SELECT 1; 2", {{"SELECT 1", 9}, {"2", 19}}},
        {"comment marker in a literal", "SELECT '--;' ; 3", {{"SELECT '--;'", 0}, {"3", 14}}},
        {"ends in the separator", "SELECT 1;", {{"SELECT 1", 0}, {"", 9}}},
        {"empty text", "", {{"", 0}}},
        {"no word boundary", "SELECTX;Y", {{"SELECTX", 0}, {"Y", 8}}},
        {"trims tabs and line breaks", "\t\r\n SELECT 1 \r\n;", {{"SELECT 1", 0}, {"", 16}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.SQL), c.Expected) << c.Name;
}

TEST(SplitSQLStatements, SeparatorMatchesWithoutRegardToCase) {
    // The separator adds one to the position whatever its length: "A " has two characters, so B is
    // reported at 3.
    EXPECT_EQ(Split("A go B", "GO"), (TCalls{{"A", 0}, {"B", 3}}));
}

TEST(SplitSQLStatements, CallbackMayChangeTheSeparator) {
    std::string separator = ";";
    TCalls calls;
    SplitSQLStatements("SET TERM ^ ; CREATE P AS BEGIN X; END^ SELECT 1^", separator,
                       [&](const std::string& aStatement, int32_t aPosition) {
                           calls.emplace_back(aStatement, aPosition);
                           // The splitter hands SET TERM over like any other statement; it is the
                           // callback that changes the separator. The new one applies to the very
                           // next statement, so the semicolon after X no longer cuts. The second
                           // position is 11 + 1 = 12, the third 12 + 25 + 1 = 38.
                           if (aStatement == "SET TERM ^") separator = "^";
                       });
    EXPECT_EQ(calls,
              (TCalls{{"SET TERM ^", 0}, {"CREATE P AS BEGIN X; END", 12}, {"SELECT 1", 38}, {"", 48}}));
}

TEST(SplitSQLStatements, RemovedCommentKeepsTheWordsApart) {
    const SplitCase cases[] = {
        {"between two words",
         "create view v as select id as x/*alias*/from t",
         {{"create view v as select id as x from t", 39}}},
        {"beside a blank", "SELECT /*c*/ 1", {{"SELECT  1", 11}}},
        {"a marker split by a comment", "-/*c*/-x\nSELECT 1", {{"- -x\nSELECT 1", 5}}},
        {"its own marker does not close it", "SELECT /*/ 1; */ 2; 3", {{"SELECT  2", 15}, {"3", 25}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.SQL), c.Expected) << c.Name;
    // The blank likewise stops G and O from forming the separator, so the whole text stays one
    // statement.
    EXPECT_EQ(Split("SELECT 1 G/*c*/O SELECT 2", "GO"), (TCalls{{"SELECT 1 G O SELECT 2", 14}}));
}

TEST(SplitSQLStatements, AlternativeQuotingIsQuotedText) {
    // Such a literal ends where its closing character is directly followed by a quote; single
    // quotes and semicolons before that are content. Brackets close with their counterpart, other
    // characters with themselves. When q is the end of a longer name or a blank follows the quote,
    // ordinary quoting applies and the next single quote closes.
    const SplitCase cases[] = {
        {"braces", "SELECT q'{it's; }' FROM T; X", {{"SELECT q'{it's; }' FROM T", 0}, {"X", 26}}},
        {"parentheses, upper case", "SELECT Q'(a;')b)' ; Y", {{"SELECT Q'(a;')b)'", 0}, {"Y", 19}}},
        {"brackets", "SELECT q'[;'']' ; Y", {{"SELECT q'[;'']'", 0}, {"Y", 17}}},
        {"angle brackets", "SELECT q'<-- ;>' ; Y", {{"SELECT q'<-- ;>'", 0}, {"Y", 18}}},
        {"a repeated character", "SELECT q'!a;'b!' ; Y", {{"SELECT q'!a;'b!'", 0}, {"Y", 18}}},
        {"empty", "SELECT q'{}'; Y", {{"SELECT q'{}'", 0}, {"Y", 13}}},
        {"q ending a name is no quote", "SELECT bq'(;' ; Z", {{"SELECT bq'(;'", 0}, {"Z", 15}}},
        {"a blank cannot open it", "SELECT q' ;' ; Z", {{"SELECT q' ;'", 0}, {"Z", 14}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.SQL), c.Expected) << c.Name;
}

TEST(SplitSQLStatements, UnterminatedQuoteIsRefusedWithTheStatementsPosition) {
    // The full stop is part of the expected text, so that 9 cannot match the start of a longer
    // number. In the last case the brace has no quote behind it, so "; X" still belongs to the
    // literal; 16 is the final slash of the comment.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT 1; SELECT 'abc", "position 9."},
        {"SELECT 1; SELECT \"abc;", "position 9."},
        {"SELECT 1; /* c */ SELECT q'{abc}; X", "position 16."},
    };
    for (const auto& [sql, where] : cases) {
        TCalls calls;
        std::string separator = ";";
        try {
            SplitSQLStatements(sql, separator, [&](const std::string& aStatement, int32_t aPosition) {
                calls.emplace_back(aStatement, aPosition);
            });
            // Records the failure without leaving the test, so the remaining scripts are still
            // tried.
            ADD_FAILURE() << sql << " was accepted";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("Unterminated quote in the statement at " + std::string(where)),
                      std::string::npos)
                << e.Message();
        }
        // Statements before the faulty one have already been delivered when the exception comes,
        // so a caller may have run them by then.
        EXPECT_EQ(calls, (TCalls{{"SELECT 1", 0}})) << sql;
    }
}

TEST(SplitSQLStatements, LargeScriptsSplitInLinearTime) {
    std::string script;
    for (int i = 0; i < 200000; ++i)
        script += "INSERT INTO T VALUES (" + std::to_string(i) + ", 'a;b'); -- row\n";
    size_t count = 0;
    std::string separator = ";";
    const auto start = std::chrono::steady_clock::now();
    SplitSQLStatements(script, separator, [&](const std::string&, int32_t) { ++count; });
    // One call per INSERT, plus an empty last one: the comment behind the final semicolon belongs
    // to the text after it.
    EXPECT_EQ(count, 200001u);
    // The limit is wide enough for slow machines, yet work growing with the square of the script
    // length should exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SplitSQLStatements, ManyCommentsInOneStatementSplitInLinearTime) {
    // Here a single statement holds 80000 comments, which would expose a splitter that copies the
    // whole statement for each comment it removes.
    std::string script = "SELECT 1";
    for (int i = 0; i < 40000; ++i)
        script += " /* note */ + 1 -- line\n";
    std::string statement;
    std::string separator = ";";
    const auto start = std::chrono::steady_clock::now();
    // The script ends in a line break, so the added semicolon stands outside the last line
    // comment.
    SplitSQLStatements(script + ";", separator, [&](const std::string& aStatement, int32_t) {
        // Keeps the first statement; the empty one after the final semicolon must not replace it.
        if (statement.empty()) statement = aStatement;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(statement.find("note"), std::string::npos);
    // Counting the plus signs shows that no text between the comments was lost.
    EXPECT_EQ(std::count(statement.begin(), statement.end(), '+'), 40000);
}

TEST(SplitSQLStatements, ExtractLastStatement) {
    // The last statement is whatever follows the last separator, so a closing semicolon gives an
    // empty result. Comments are removed and the rest is trimmed, as the third case shows.
    EXPECT_EQ(ExtractLastStatementFromSQL("SELECT 1;", ";"), "");
    EXPECT_EQ(ExtractLastStatementFromSQL("SELECT 1", ";"), "SELECT 1");
    EXPECT_EQ(ExtractLastStatementFromSQL("SELECT 1; -- done\nSELECT 2 /* x */", ";"), "SELECT 2");
}

TEST(SplitSQLStatements, TrimStatementKeepsOtherControlCharacters) {
    EXPECT_EQ(TrimStatement("\t \r\nA B\n\r \t"), "A B");
    // Blanks, tabs, carriage returns and line feeds are trimmed; form feed and vertical tab stay,
    // unlike with isspace.
    EXPECT_EQ(TrimStatement("\fA\v"), "\fA\v");
}

} // namespace
} // namespace vor
