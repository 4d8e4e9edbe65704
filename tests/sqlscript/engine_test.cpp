// tests/sqlscript/engine_test.cpp
// The engine without a database: splitting, parameters, the command table,
// argument templates, HELP and the transaction model, over a recording back end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/exceptions.hpp"
#include "db/sql_split.hpp"
#include "sqlscript/client_commands.hpp"
#include "sqlscript/db_base_scripter.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {
namespace {

// Pins down how script text is cut into statements and how the engine turns them into calls on its
// back end. Split collects what the splitter reports, while TRecordingScripter stands in for a
// database and logs each start, exec, commit and rollback, so that a test can compare the exact
// order. Most engine tests run a script through Execute and then look at Log, LastOutput or the
// exception. Settings and open transactions last from one Execute to the next on the same engine,
// so the order of calls within a test matters.
std::vector<std::pair<std::string, int>> Split(const std::string& aText, std::string aSeparator = ";") {
    std::vector<std::pair<std::string, int>> result;
    // The splitter reads the separator through a reference so that a callback can change it; the
    // by-value parameter of Split gives it a variable of its own.
    SplitSQLStatements(aText, aSeparator, [&](const std::string& s, int p) { result.emplace_back(s, p); });
    return result;
}

TEST(ScriptSplitter, CutsOutsideQuotesAndComments) {
    using V = std::vector<std::pair<std::string, int>>;
    // Text is trimmed, but the position is where the piece begins after the separator: the first
    // statement and its semicolon fill 0 to 8, so the second is reported at 9, the blank before
    // SELECT.
    EXPECT_EQ(Split("SELECT 1; SELECT 2"), (V{{"SELECT 1", 0}, {"SELECT 2", 9}}));
    // A separator at the very end still yields an empty last piece, here at 20, the length of the
    // text. Callers of the splitter have to expect it.
    EXPECT_EQ(Split("SELECT 'a;b' FROM T;"), (V{{"SELECT 'a;b' FROM T", 0}, {"", 20}}));
    // The semicolon inside the comment does not cut. The comment is dropped but its line break
    // stays, which keeps the words on both sides apart.
    EXPECT_EQ(Split("SELECT 1 -- c;\r\nFROM T"), (V{{"SELECT 1 \r\nFROM T", 15}}));
    // A block comment that is not closed swallows the rest of the text without an error.
    EXPECT_EQ(Split("SELECT 1 /* not closed"), (V{{"SELECT 1", 0}}));
    EXPECT_EQ(Split("SELECT \"x;\" /* ; */ ,2;X"), (V{{"SELECT \"x;\"  ,2", 18}, {"X", 34}}));
    EXPECT_EQ(Split("a ^ b", "^"), (V{{"a", 0}, {"b", 3}}));
    // A separator made of letters matches in either case.
    EXPECT_EQ(Split("a GO b", "go"), (V{{"a", 0}, {"b", 3}}));
}

TEST(ScriptSplitter, SeparatorChangedByCallbackAppliesToTheRest) {
    std::string separator = ";";
    std::vector<std::string> parts;
    SplitSQLStatements("A; B ^ C; D ^", separator, [&](const std::string& s, int) {
        parts.push_back(s);
        separator = "^";
    });
    // A is cut at the semicolon; from then on only ^ cuts, so the semicolon in C; D stays in the
    // text. The empty piece follows the last ^.
    EXPECT_EQ(parts, (std::vector<std::string>{"A", "B", "C; D", ""}));
}

//! A back end that records what reaches the database.
class TRecordingScripter : public TcDBBaseScripter {
public:
    // Marks the engine as connected without a database; otherwise Execute would refuse with "Not
    // connected."
    TRecordingScripter() { fConnected = true; }
    // Shutdown has to be called here, while the overrides still exist: once the base destructor
    // runs, virtual calls no longer reach this class.
    ~TRecordingScripter() override { Shutdown(); }
    std::vector<std::string> Log;
    // A statement containing this text fails; while it is empty, nothing fails.
    std::string FailOn;

protected:
    void DoCommit() override { Log.push_back("commit"); }
    void DoRollback() override { Log.push_back("rollback"); }
    void DoStartTransaction() override { Log.push_back("start"); }
    void DoExecuteStatement(const std::string& aStatement) override {
        // Logged before the failure is raised, so a failed statement shows up in Log as well.
        Log.push_back("exec " + aStatement);
        if (!FailOn.empty() && aStatement.find(FailOn) != std::string::npos) {
            throw Exception("[Firebird][Client][Engine]Statement failed");
        }
        if (aStatement.rfind("CREATE", 0) == 0 && fAutoCommitDDL) {
            // Clearing the flag makes the engine commit after DDL even in the implicit model,
            // where the transaction would otherwise stay open. Only text starting with upper-case
            // CREATE counts as DDL here.
            fTransactionWasStarted = false;
        }
    }
};

struct EnglishTexts {
    EnglishTexts() { ScripterLanguage = TScripterLanguage::slEnglish; }
};

// The engine picks its language when it is created. Base classes are constructed before members,
// so EnglishTexts has to be a base for the language to be set before db exists.
class EngineTest : public ::testing::Test, protected EnglishTexts {
protected:
    TRecordingScripter db;
};

TEST_F(EngineTest, ExplicitModelCommitsEachStatementUnlessATransactionIsOpen) {
    db.Execute("INSERT A; INSERT B");
    EXPECT_EQ(db.Log, (std::vector<std::string>{"start", "exec INSERT A", "commit", "start", "exec INSERT B",
                                                "commit"}));
    db.Log.clear();
    // The explicit START TRANSACTION holds both inserts in one transaction, so there is one start
    // and one commit instead of a pair for each insert.
    db.Execute("START TRANSACTION; INSERT A; INSERT B; COMMIT");
    EXPECT_EQ(db.Log, (std::vector<std::string>{"start", "exec INSERT A", "exec INSERT B", "commit"}));
    EXPECT_EQ(db.LastOutput(), "Transaction commit.");
}

TEST_F(EngineTest, ImplicitModelKeepsTheTransactionUntilDDLOrCommit) {
    // SET itself starts nothing; INSERT A does. CREATE X commits A and B along with itself, so the
    // final ROLLBACK undoes only INSERT C, in the second transaction.
    db.Execute("SET START_TRANSACTION IMPLICIT; INSERT A; INSERT B; CREATE X; INSERT C; ROLLBACK");
    EXPECT_EQ(db.Log, (std::vector<std::string>{"start", "exec INSERT A", "exec INSERT B", "exec CREATE X",
                                                "commit", "start", "exec INSERT C", "rollback"}));
    db.Log.clear();
    // The implicit model is still on from the script before. With AUTODDL OFF the CREATE stays in
    // the open transaction and can be rolled back.
    db.Execute("SET AUTODDL OFF; CREATE Y; ROLLBACK");
    EXPECT_EQ(db.Log, (std::vector<std::string>{"start", "exec CREATE Y", "rollback"}));
}

TEST_F(EngineTest, FailedStatementRollsBackAndStopsWithTheStrippedMessage) {
    db.FailOn = "BAD";
    std::vector<std::pair<std::string, bool>> after;
    db.AfterStatement = [&](TcDBBaseScripter&, TcPreparsedStatement*, const std::string& s, bool& ok) {
        after.emplace_back(s, ok);
    };
    try {
        db.Execute("INSERT A; UPDATE BAD; INSERT C");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Statement failed");
    }
    // INSERT A was already committed in its own transaction, so the rollback touches only the
    // failed update. INSERT C is never reached.
    EXPECT_EQ(db.Log, (std::vector<std::string>{"start", "exec INSERT A", "commit", "start",
                                                "exec UPDATE BAD", "rollback"}));
    // The handler is told of the failure too, with ok false, before the error leaves Execute.
    EXPECT_EQ(after, (std::vector<std::pair<std::string, bool>>{{"INSERT A", true}, {"UPDATE BAD", false}}));
}

TEST_F(EngineTest, SuppressErrorCoversDatabaseErrorsButNotClientCommands) {
    db.FailOn = "BAD";
    db.Execute("SET SUPPRESS_ERROR ON; UPDATE BAD; INSERT C");
    EXPECT_EQ(db.Log.back(), "commit");
    EXPECT_EQ(db.Log[db.Log.size() - 2], "exec INSERT C");
    db.Log.clear();
    // The bad number is an error of the client command, so it is raised in spite of the setting
    // and INSERT D does not run.
    EXPECT_THROW(db.Execute("SLEEP abc; INSERT D"), EConvertError);
    EXPECT_TRUE(db.Log.empty());
    // A suppressed error is not lost: its text, without the bracketed prefixes, becomes the last
    // output.
    db.Execute("UPDATE BAD");
    EXPECT_EQ(db.LastOutput(), "Statement failed");
    db.Execute("SET SUPPRESS_ERROR OFF");
    EXPECT_THROW(db.Execute("UPDATE BAD"), Exception);
}

TEST_F(EngineTest, AfterStatementHandlerMayAcceptAFailure) {
    db.FailOn = "BAD";
    db.AfterStatement = [&](TcDBBaseScripter&, TcPreparsedStatement*, const std::string&, bool& ok) {
        // The flag is a reference; setting it to true drops the error, and the script goes on with
        // INSERT C.
        ok = true;
    };
    db.Execute("UPDATE BAD; INSERT C");
    EXPECT_EQ(db.Log.back(), "commit");
    EXPECT_EQ(db.Log[db.Log.size() - 2], "exec INSERT C");
}

TEST_F(EngineTest, BeforeStatementMayTakeTheStatementOver) {
    bool afterOk = false;
    db.BeforeStatement = [](TcDBBaseScripter&, std::string& s, bool& handled) { handled = s == "INSERT A"; };
    db.AfterStatement = [&](TcDBBaseScripter&, TcPreparsedStatement*, const std::string&, bool& ok) {
        afterOk = ok;
    };
    db.Execute("INSERT A");
    // A statement taken over by the handler does not even start a transaction, yet it is still
    // recorded as the last statement and reported to AfterStatement as successful.
    EXPECT_TRUE(db.Log.empty());
    EXPECT_EQ(db.LastStatement(), "INSERT A");
    EXPECT_EQ(db.LastOutput(), "");
    EXPECT_TRUE(afterOk);
}

TEST_F(EngineTest, ParametersReplaceWholeNamesOutsideQuotesAndComments) {
    std::vector<std::string> asked;
    db.OnParameterRequired = [&](TcDBBaseScripter&, const std::string& name, std::string& value) {
        asked.push_back(name);
        value = name == "a" ? "'O'Brien'" : "";
    };
    db.Execute("SELECT * FROM T WHERE A = :a AND B = ':b' AND C = :c /* :d */");
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "c"}));
    // Log[0] is the start, so the statement is in Log[1]. The quote inside the value is doubled,
    // and :c stays because the handler gave it an empty value.
    EXPECT_EQ(db.Log[1], "exec SELECT * FROM T WHERE A = 'O''Brien' AND B = ':b' AND C = :c");
    db.Log.clear();
    db.Parameters().SetValue("id", "7");
    db.Parameters().SetValue("idx", "8");
    // Names are matched whole: id must not replace the beginning of :idx or :ID2. ID2 has no
    // value, so it is left as it stands.
    db.Execute("SELECT :idx, :id, :ID2, 'x:id' FROM T WHERE X = :id");
    EXPECT_EQ(db.Log[1], "exec SELECT 8, 7, :ID2, 'x:id' FROM T WHERE X = 7");
    db.Log.clear();
    asked.clear();
    asked.clear();
    // In q'{...}' literals a quote does not end the text, so :x and :y are not parameters and only
    // p is asked for.
    db.Execute("SELECT q'{it's :x}', Q'(:y)', :p FROM T");
    EXPECT_EQ(asked, (std::vector<std::string>{"p"}));
    db.Log.clear();
    asked.clear();
    // Changing the terminator switches parameter replacement off, so :zz reaches the database
    // unchanged and the handler is not asked.
    db.Execute("SET TERM ^;SELECT :zz FROM T^");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(db.Log[1], "exec SELECT :zz FROM T");
    EXPECT_FALSE(db.ReplaceParameters());
}

TEST_F(EngineTest, SetParameterSetsAndRemoves) {
    db.Execute("SET PARAMETER p 'x y'");
    // Names ignore case, and the value keeps its quotes.
    EXPECT_EQ(db.Parameters().GetValue("P"), "'x y'");
    db.Execute("SET PARAMETER p");
    EXPECT_FALSE(db.Parameters().HasName("p"));
    try {
        db.Execute("SET PARAMETER p 1 2");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unknown parameter 2.");
    }
}

TEST_F(EngineTest, TemplateMatchingAndErrors) {
    struct Case {
        const char* statement;
        const char* error; // empty: no error
    };
    const Case cases[] = {
        {"SET PLAN MAYBE", "Parameters should be ON, OFF or ONLY"},
        {"SET TRANSACTION READ ONLY WAIT", ""},
        {"SET TRANSACTION BOGUS", "Unknown parameter BOGUS."},
        {"SET TERM", "Not a valid separator."},
    };
    for (const auto& c : cases) {
        try {
            db.Execute(c.statement);
            // Reached only when nothing was raised, so it fails for a case that expected an error.
            EXPECT_STREQ(c.error, "") << c.statement;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.error) << c.statement;
        }
    }
    db.Execute("SET TRANSACTION READ ONLY WAIT");
    EXPECT_EQ(db.LastOutput(), "New transaction will be read only wait snapshot.");
    // Each SET TRANSACTION starts again from the defaults; the read only and wait of the command
    // before are not kept.
    db.Execute("SET TRANSACTION");
    EXPECT_EQ(db.LastOutput(), "New transaction will be read write no wait snapshot.");
    db.Execute("SET TRANSACTION MODE READCOMMITTED");
    EXPECT_EQ(db.LastOutput(), "New transaction will be read write no wait read committed record version.");
    db.Execute("SET ECHO ON");
    EXPECT_TRUE(db.ShowEcho());
    db.Execute("SET ECHO ON EXTRA");
    EXPECT_FALSE(db.ShowEcho());
    db.Execute("COMMIT WORK");
    EXPECT_EQ(db.LastOutput(), "Transaction commit.");
    // RETAIN is not in the command's template, so the statement goes to the database as it is,
    // followed by the engine's own commit.
    db.Execute("COMMIT RETAIN");
    EXPECT_EQ(db.Log.back(), "commit");
    EXPECT_EQ(db.Log[db.Log.size() - 2], "exec COMMIT RETAIN");
    db.Log.clear();
    // Two blanks keep the text from being recognised as the command; it is sent to the database
    // like any other statement.
    db.Execute("SET  TERM #");
    EXPECT_EQ(db.Log[1], "exec SET  TERM #");
    db.Execute("SET TERM !!");
    EXPECT_EQ(db.StatementSeparator(), "!!");
}

TEST_F(EngineTest, TerminatorThatOpensAQuoteOrACommentIsRefused) {
    for (const char* terminator : {"'", "\"", "--", "/*", "//", " '"}) {
        try {
            // ExecuteStatement skips the splitter, which would otherwise treat the quote or
            // comment as its own before the command saw it.
            db.ExecuteStatement(std::string("SET TERM ") + terminator);
            ADD_FAILURE() << terminator << " was accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Not a valid separator.") << terminator;
        }
        EXPECT_EQ(db.StatementSeparator(), ";") << terminator;
    }
}

// The same inside a script, where the splitter sees the comment first: the
// script stops at the command, nothing after it runs.
TEST_F(EngineTest, TerminatorThatOpensACommentStopsAScript) {
    // The splitter drops the comment together with the semicolon in it, so the first script's
    // command becomes SET TERM followed by SELECT 1 FROM T, and the second's takes in SELECT 2
    // FROM T. Neither is a valid separator.
    for (const char* script : {"SET TERM -- ;\nSELECT 1 FROM T;\nSELECT 2 FROM T;\n",
                               "SET TERM /* ;\nSELECT 1 FROM T;\n*/ SELECT 2 FROM T;\n"}) {
        db.Log.clear();
        try {
            db.Execute(script);
            ADD_FAILURE() << script << " was accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Not a valid separator.") << script;
        }
        EXPECT_EQ(db.StatementSeparator(), ";") << script;
        for (const std::string& line : db.Log)
            EXPECT_EQ(line.find("SELECT"), std::string::npos) << script << ": " << line;
    }
}

TEST_F(EngineTest, SleepRefusesCountsOutOfRange) {
    db.Execute("SLEEP 0");
    // In milliseconds 2147483 seconds still fits a signed 32-bit number and 2147484 does not;
    // 4294968 would wrap round to 704 in an unsigned one. The last count exceeds 32 bits even as
    // seconds.
    for (const char* count : {"-1", "2147484", "4294968", "99999999999"}) {
        try {
            db.Execute(std::string("SLEEP ") + count);
            ADD_FAILURE() << count << " was accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "SLEEP needs a number of seconds from 0 to 2147483.") << count;
        }
    }
}

TEST_F(EngineTest, ScriptThatRunsItselfStopsWithAnErrorNamingIt) {
    const auto folder = std::filesystem::temp_directory_path() / ("vorsql-nest-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the engine reads it.
    std::ofstream(folder / "a.sql") << "INSERT A;\nEXECUTE SCRIPT 'b.sql';\n";
    std::ofstream(folder / "b.sql") << "EXECUTE SCRIPT 'a.sql';\n";
    db.SetScriptDir(folder.string());
    try {
        db.Execute("EXECUTE SCRIPT 'a.sql'");
        // Unlike FAIL, this does not leave the test, so the folder is still removed at the end.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // Only the folder is checked, since the two scripts call each other in turn; the scripts'
        // relative names were resolved against the script directory.
        EXPECT_NE(e.Message().find("EXECUTE SCRIPT \"" + (folder / "").string()), std::string::npos)
            << e.Message();
        EXPECT_NE(e.Message().find("is nested more than 64 levels deep."), std::string::npos) << e.Message();
    }
    // The level has to return to 0 when the error unwinds all the nested scripts, or later scripts
    // would reach the limit too early.
    EXPECT_EQ(db.ScriptNestingLevel(), 0);
    db.Log.clear();
    std::ofstream(folder / "c.sql") << "INSERT C;\n";
    db.Execute("EXECUTE SCRIPT 'c.sql'");
    EXPECT_EQ(db.Log[1], "exec INSERT C");
    std::filesystem::remove_all(folder);
}

TEST_F(EngineTest, ConnectNeedsUserAndPassword) {
    db.OnParseConnectParameters = [](std::string&, std::string&, std::string&, std::string&) {};
    try {
        db.Execute("CONNECT 'x.fdb'");
        FAIL();
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "User unknown.");
    }
    // The login is checked before the current connection is given up, so a refused CONNECT leaves
    // it open.
    EXPECT_TRUE(db.Connected());
    EXPECT_THROW(db.Execute("CONNECT 'x.fdb' USER 'SYSDBA'"), EUser);
}

TEST_F(EngineTest, DatabaseNameServerAndRoot) {
    db.SetDatabaseFileName("host:/data/x.fdb");
    EXPECT_EQ(db.ServerName(), "host");
    EXPECT_EQ(db.DatabaseFileName(), "/data/x.fdb");
    EXPECT_EQ(db.DatabaseName(), "host:/data/x.fdb");
    db.SetDatabaseRootDir("/root/dir");
    db.SetDatabaseFileName("x.fdb");
    // A relative name is put under the root directory, and the host of the earlier name is not
    // carried over.
    EXPECT_EQ(db.DatabaseName(), "/root/dir/x.fdb");
}

TEST_F(EngineTest, HelpListsAndExplains) {
    db.Execute("HELP");
    const std::string& list = db.LastOutput();
    EXPECT_NE(list.find("COMMIT TRANSACTION [TRANSACTION]\r\n"), std::string::npos);
    // COMMIT WORK is accepted as a command but left out of the list.
    EXPECT_EQ(list.find("COMMIT WORK"), std::string::npos);
    EXPECT_EQ(list.find("ROLLBACK WORK"), std::string::npos);
    EXPECT_LT(list.find("CHECK <statement>"), list.find("CONNECT '<databasename>'"));
    // The longest matching command is explained, not SET TRANSACTION.
    db.Execute("HELP SET TRANSACTION MODE");
    EXPECT_EQ(db.LastOutput(),
              "SET TRANSACTION MODE <READONLY|READCOMMITTED|SNAPSHOT>\r\nSets the transaction mode.");
    db.Execute("HELP SET ECHO");
    EXPECT_EQ(db.LastOutput(),
              "SET ECHO <ON|OFF>\r\nIf the ECHO is on, the executed statement will be displayed before "
              "the\r\nresult in the result screen.");
    db.Execute("HELP FROB");
    EXPECT_EQ(db.LastOutput(), "FROB is a unknown command.");
}

TEST(EngineLanguage, DutchTextsFollowTheLanguageAtCreation) {
    ScripterLanguage = TScripterLanguage::slDutch;
    TRecordingScripter db;
    db.Execute("HELP FROB");
    EXPECT_EQ(db.LastOutput(), "FROB is een onbekend commando.");
    db.Execute("COMMIT");
    EXPECT_EQ(db.LastOutput(), "Transactie commit.");
    // The language is global, so it is set back for whatever runs next.
    ScripterLanguage = TScripterLanguage::slEnglish;
}

TEST(ErrorPrefixes, StripsLeadingBracketedNames) {
    std::string m = "[A][B][C]text [x]";
    TcDBBaseScripter::StripErrorPrefixes(m);
    // Only brackets at the beginning are removed, one after another; [x] after the text stays. A
    // bracket that is never closed leaves the message unchanged.
    EXPECT_EQ(m, "text [x]");
    m = "[no end";
    TcDBBaseScripter::StripErrorPrefixes(m);
    EXPECT_EQ(m, "[no end");
}

} // namespace
} // namespace vor

namespace vor {
namespace {

// Has no engine member: each test creates its own after the constructor has set the language.
class EngineStateTest : public ::testing::Test {
protected:
    EngineStateTest() { ScripterLanguage = TScripterLanguage::slEnglish; }
};

TEST_F(EngineStateTest, SingleStatementModeKeepsTheWholeText) {
    TRecordingScripter db;
    db.SetExecuteOnlySingleStatements(true);
    // The semicolon inside the block would cut it in two if the mode were off.
    db.Execute("EXECUTE BLOCK AS BEGIN X = 1; END");
    EXPECT_EQ(db.Log[1], "exec EXECUTE BLOCK AS BEGIN X = 1; END");
}

TEST_F(EngineStateTest, AbortedDisconnectKeepsConnectionAndTransaction) {
    TRecordingScripter db;
    db.OnBeforeDisconnect = [](TcDBBaseScripter&, bool& aAbort) { aAbort = true; };
    db.Execute("START TRANSACTION");
    // The handler's abort flag turns this call into one without effect; nothing is rolled back.
    // The second Disconnect, without the handler, rolls the open transaction back.
    db.Disconnect();
    EXPECT_TRUE(db.Connected());
    EXPECT_TRUE(db.TransactionStarted());
    db.OnBeforeDisconnect = nullptr;
    bool disconnected = false;
    db.OnDisconnected = [&](TcDBBaseScripter&) { disconnected = true; };
    db.Disconnect();
    EXPECT_TRUE(disconnected);
    EXPECT_FALSE(db.TransactionStarted());
    EXPECT_EQ(db.Log.back(), "rollback");
    try {
        db.Execute("INSERT A");
        FAIL() << "no error";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "Not connected.");
    }
}

TEST_F(EngineStateTest, ExternalTransactionOnlyWhenNoneIsActive) {
    TRecordingScripter db;
    db.Execute("START TRANSACTION");
    try {
        db.SetExternalTAHandle(nullptr);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot assign an external transaction because the transaction is active.");
    }
    db.Execute("COMMIT");
    // Even a null handle counts as an external transaction; the recording back end does not use
    // the handle.
    db.SetExternalTAHandle(nullptr);
    db.Log.clear();
    db.Execute("INSERT A");
    // the statement joins the handed-in transaction and commits nothing
    EXPECT_EQ(db.Log, (std::vector<std::string>{"exec INSERT A"}));
}

} // namespace
} // namespace vor
