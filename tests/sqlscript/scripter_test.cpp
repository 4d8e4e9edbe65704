// tests/sqlscript/scripter_test.cpp
// The Firebird scripter on real embedded databases: the record-count question,
// CHECK, nested scripts, prompted parameters, blobs, statistics, handed-in
// connections, dropping and the client library.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/exceptions.hpp"
#include "fb_fixture.hpp"
#include "firebird/fb_database.hpp"

namespace vor::test {
namespace {

// Drives the scripter against a real embedded database and compares the rows, output lines, error
// messages and connection state that result. SetUp fills a table before each ScripterTest case.
// Run goes through the text host and returns its collected lines, while engine->Execute leaves
// rows in View() and lets exceptions reach the test. Both share one engine, so a terminator,
// option, callback or open transaction left by one call is still there for the next. Cases based
// directly on ScriptTest start with no database connected.
class ScripterTest : public ScriptTest {
protected:
    void SetUp() override {
        CreateDatabase();
        // The block has semicolons in its body, so ^ ends statements while it is read, and ; is
        // restored for the tests. The loop makes IDs 1 to 50 with names n1 to n50 and leaves both
        // blobs null. Tests count on these rows and use IDs above 50 for their own.
        Run("CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20), Note BLOB SUB_TYPE 1, Tail "
            "BLOB SUB_TYPE 1);"
            "SET TERM ^;"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 50) DO BEGIN "
            "INSERT INTO N (ID, Name) VALUES (:I, 'n' || :I); I = I + 1; END END^"
            "SET TERM ;^");
    }
    // The condition is appended as it stands, so it must bring its own WHERE. The query takes over
    // View(), so read an earlier result before counting.
    int Count(const std::string& aWhere = "") {
        engine->Execute("SELECT COUNT(*) FROM N " + aWhere);
        engine->View().First();
        return StrToInt(engine->View().FieldByIndex(0));
    }
};

TEST_F(ScripterTest, RecordCountQuestionComesOnceAndNoStopsTheFetch) {
    int asked = 0;
    std::string question;
    bool answer = false;
    engine->Owner = [&](const std::string& aCaption, const std::string& aQuestion) {
        ++asked;
        question = aCaption + ": " + aQuestion;
        return answer;
    };
    // With 50 rows and a limit of 10, the question comes at the tenth record. The callback answers
    // false, so the fetch ends there and the ten records already read stay in the view.
    engine->Execute("SET WARN_ON_RECORDS_RETURNED 10; SELECT ID FROM N");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(question, "Warning: Returned 10 records, continue?");
    EXPECT_EQ(engine->View().RecordCount(), 10);
    answer = true;
    // The limit outlives the Execute call that set it, so this query asks again. After a yes it
    // does not ask at 20, 30 or 40: the count goes from 1 to 2 and all 50 rows arrive.
    engine->Execute("SELECT ID FROM N");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(engine->View().RecordCount(), 50);
    // Zero turns the question off.
    engine->Execute("SET WARN_ON_RECORDS_RETURNED 0; SELECT ID FROM N");
    EXPECT_EQ(asked, 2);
}

TEST_F(ScripterTest, CheckFailsWhenRowsComeBackAndStaysFailedForTheRun) {
    // No ID is above 100, so the check finds nothing and passes.
    Run("CHECK SELECT ID FROM N WHERE ID > 100");
    std::vector<std::string> shown;
    // The hook copies the view's rows while a statement's result is still there. A null command is
    // skipped because only calls that carry a statement are of interest.
    engine->AfterStatement = [&](TcDBBaseScripter&, TcPreparsedStatement* aCommand, const std::string&,
                                 bool&) {
        if (aCommand != nullptr) {
            TStringList lines;
            engine->View().AppendOutput(lines);
            for (int k = 0; k < lines.Count(); ++k) {
                shown.push_back(lines[k]);
            }
        }
    };
    try {
        engine->Execute("CHECK SELECT ID FROM N WHERE ID = 7; INSERT INTO N (ID) VALUES (99)");
        FAIL() << "no error";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "Check failed.");
    }
    // The offending row was handed to the hook although the check failed, and the INSERT behind it
    // added nothing to the list.
    EXPECT_EQ(shown, (std::vector<std::string>{"7 "}));
    // the text host shows the rows of a failing check as its output
    engine->AfterStatement = nullptr;
    runner = std::make_unique<TcScriptTextRunner>(*engine);
    // Joined puts output lines before error lines, so the rows come first. The first column is
    // filled to six characters plus a separating blank; the last gets only the blank.
    EXPECT_EQ(Run("CHECK SELECT ID, Name FROM N WHERE ID IN (3, 4)", false),
              "3      n3 \n4      n4 \nError in statement:\nSELECT ID, Name FROM N WHERE ID IN (3, 4)\nCheck "
              "failed.\n");
    EXPECT_EQ(Count("WHERE ID = 99"), 0);
    // The second check would pass alone, since no ID is above 100, but it must not turn the failed
    // run into a success.
    EXPECT_THROW(
        engine->Execute("CHECK SELECT ID FROM N WHERE ID = 7; CHECK SELECT ID FROM N WHERE ID > 100"), EUser);
}

TEST_F(ScripterTest, ExecuteScriptRunsNestedAndKeepsItsTerminator) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the script reads it. The script names it without a path, which is resolved against the
    // database root folder.
    std::ofstream(folder.File("inner.sql")) << "INSERT INTO N (ID) VALUES (101);\nSET TERM #;\n";
    // The nested script changes the terminator to #, so the outer INSERT after it has to end with
    // #. The four lines belong to the inner INSERT, SET TERM, EXECUTE SCRIPT and the outer INSERT,
    // in that order.
    const std::string out = Run("EXECUTE SCRIPT 'inner.sql'; INSERT INTO N (ID) VALUES (102)#");
    EXPECT_EQ(out, "1 row(s) inserted.\nDone.\nScript executed.\n1 row(s) inserted.\n");
    EXPECT_EQ(engine->StatementSeparator(), "#");
    Run("EXECUTE SCRIPT 'missing.sql'#", false);
}

TEST_F(ScripterTest, PromptedQuotedValueStaysOneLiteral) {
    Run("INSERT INTO N (ID, Name) VALUES (200, 'O''Brien')");
    engine->OnParameterRequired = [](TcDBBaseScripter&, const std::string&, std::string& aValue) {
        // The answer has outer quotes but its inner quote is not doubled. Pasted in unchanged it
        // would end the literal after O; finding row 200 shows that the inner quote was kept as
        // part of the value.
        aValue = "'O'Brien'";
    };
    Run("SET PARAMETER_REPLACE ON"); // the set-up ran SET TERM, which switches replacement off
    EXPECT_EQ(Run("SELECT ID FROM N WHERE Name = :who"), "ID    \n======\n200 \n");
}

TEST_F(ScripterTest, TextBlobIsCutInTheMiddleAndCompleteAtTheEnd) {
    const std::string longText(300, 'x');
    // Both blobs get the same 300 characters, so only their place in the select list differs:
    // Note, in the middle, comes back as 256 and Tail, the last column, in full.
    Run("UPDATE N SET Note = '" + longText + "', Tail = '" + longText + "' WHERE ID = 1");
    engine->Execute("SELECT Note, Tail FROM N WHERE ID = 1");
    engine->View().First();
    EXPECT_EQ(engine->View().FieldByIndex(0).size(), 256u);
    EXPECT_EQ(engine->View().FieldByIndex(1).size(), 300u);
}

TEST_F(ScripterTest, StatisticsAndRecordCount) {
    engine->Execute("SET STATISTICS_DISPLAY ON; SELECT ID FROM N WHERE ID < 4");
    const std::string& stats = engine->LastStats();
    // The elapsed time changes from run to run, so only the text up to it is compared; rfind from
    // position 0 tests for a prefix.
    EXPECT_EQ(stats.rfind("\r\nRecords returned: 3 \r\nElapsed time: ", 0), 0u) << stats;
    for (const char* line : {"Reads from memory buffer: ", "Writes to memory buffer: ", "Page reads: ",
                             "Page writes: ", "Delta Server memory: "}) {
        EXPECT_NE(stats.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(engine->LastRecordCount(), 3);
}

TEST_F(ScripterTest, HandedInConnectionIsUsedAndNotClosed) {
    // The engine gives up its own connection first, so that the handed-in one is the only one it
    // can use.
    engine->Disconnect();
    auto database = TcDatabase_IBX::CreateDatabaseObject();
    database->Connect(folder.File("test.fdb"), "SYSDBA", "masterkey", "");
    std::string connectedTo;
    engine->OnConnected = [&](TcDBBaseScripter&, const std::string& aName) { connectedTo = aName; };
    engine->SetExternalDBHandle("ExecuteScript", database->NativeHandle());
    EXPECT_EQ(connectedTo, "ExecuteScript");
    Run("INSERT INTO N (ID) VALUES (300)");
    // This may only let go of the handle. The query that follows runs on the same connection and
    // would fail if the engine had closed it.
    engine->Disconnect();
    // The row is seen through the test's own transaction, so the engine's insert must have been
    // committed.
    EXPECT_EQ(database->Transaction().GetDBInt("SELECT COUNT(*) FROM N WHERE ID = 300"), 1);
    database->Transaction().Commit(false);
    database->Disconnect();
}

TEST_F(ScriptTest, ExternalTransactionNeedsAConnection) {
    try {
        // No database was created in this test, so the missing connection is reported and no
        // transaction is left marked as started.
        engine->SetExternalTAHandle(nullptr);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot assign an external transaction because the engine is not connected.");
    }
    EXPECT_FALSE(engine->TransactionStarted());
    EXPECT_EQ(Run("SELECT 1 FROM RDB$DATABASE", false),
              "Error in statement:\nSELECT 1 FROM RDB$DATABASE\nNot connected.\n");
}

//! A back end whose statements fail with an error that is no engine error
//! once they have run on the server.
class TcHostFailingScripter : public TcDBScripter_IB {
protected:
    void DoExecuteStatement(const std::string& aStatement) override {
        // The real statement runs first, so the row already exists in the open transaction when
        // the exception comes. Only INSERT fails, which leaves CONNECT and SELECT usable.
        TcDBScripter_IB::DoExecuteStatement(aStatement);
        if (aStatement.rfind("INSERT", 0) == 0) {
            throw std::runtime_error("host failure");
        }
    }
};

TEST_F(ScripterTest, ForeignErrorRollsBackTheStatementsTransaction) {
    TcHostFailingScripter other;
    other.SetDatabaseRootDir(folder.Path());
    other.Execute("CONNECT 'test.fdb' USER 'SYSDBA' PASSWORD 'masterkey'");
    EXPECT_THROW(other.Execute("INSERT INTO N (ID) VALUES (999)"), std::runtime_error);
    EXPECT_FALSE(other.TransactionStarted());
    // The same engine would see its own uncommitted row, so a count of 0 shows a real rollback.
    other.Execute("SELECT COUNT(*) FROM N WHERE ID = 999");
    other.View().First();
    EXPECT_EQ(other.View().FieldByIndex(0), "0");
}

TEST_F(ScripterTest, DropDatabaseRemovesTheFileAndDisconnects) {
    EXPECT_EQ(Run("DROP DATABASE"), "Database dropped.\n");
    EXPECT_FALSE(engine->Connected());
    EXPECT_FALSE(std::filesystem::exists(folder.File("test.fdb")));
}

TEST_F(ScriptTest, CreateDatabaseUsesThePageSizeAndCharacterSetOfTheStatement) {
    Run("CREATE DATABASE 'opts.fdb' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 16384 "
        "DEFAULT CHARACTER SET UTF8;");
    engine->Execute("SELECT MON$PAGE_SIZE FROM MON$DATABASE");
    engine->View().First();
    EXPECT_EQ(engine->View().FieldByIndex(0), "16384");
    // System name columns are padded with blanks, hence the TRIM.
    engine->Execute("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE");
    engine->View().First();
    EXPECT_EQ(engine->View().FieldByIndex(0), "UTF8");
    // without the options the server's defaults apply
    Run("CREATE DATABASE 'plain.fdb' USER 'SYSDBA' PASSWORD 'masterkey';");
    // The engine has moved to the new database without a separate disconnect. COALESCE accepts a
    // null character set as well as a stored NONE.
    engine->Execute("SELECT COALESCE(TRIM(RDB$CHARACTER_SET_NAME), 'NONE') FROM RDB$DATABASE");
    engine->View().First();
    EXPECT_EQ(engine->View().FieldByIndex(0), "NONE");
    EXPECT_NE(Run("CREATE DATABASE 'bad.fdb' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE big;", false), "");
}

TEST_F(ScripterTest, ClientLibraryChoice) {
    std::string notified;
    engine->OnPreparseNotifyEvent = [&](TcPreparsedStatement& aCommand, const std::string& aValue) {
        notified = aCommand.Statement() + " " + aValue;
    };
    Run("SET CLIENT_LIBRARY FBCLIENT");
    EXPECT_FALSE(engine->Connected());
    EXPECT_EQ(notified, "SET CLIENT_LIBRARY ????");
    EXPECT_EQ(engine->ClientLibraryName(), "libfbclient.so.2");
    // a loaded library stays in use until the next disconnect
    Run("SET CLIENT_LIBRARY GDS32");
    EXPECT_EQ(engine->ClientLibraryName(), "libfbclient.so.2");
    // The engine is already disconnected here, but this call is still needed: it clears the
    // library name, so the next CONNECT can choose anew.
    engine->Disconnect();
    EXPECT_EQ(engine->ClientLibraryName(), "");
    Run("CONNECT 'test.fdb' USER 'SYSDBA' PASSWORD 'masterkey'");
    EXPECT_EQ(Count(), 50);
}

TEST_F(ScripterTest, PortGoesIntoTheConnectionString) {
    // No connection is made; only the composed name is tested. The port follows the host after a
    // slash, and 3050, Firebird's default, is left out.
    engine->SetDatabaseFileName("server:/data/x.fdb");
    engine->SetPort(3051);
    EXPECT_EQ(engine->DatabaseName(), "server/3051:/data/x.fdb");
    engine->SetPort(3050);
    EXPECT_EQ(engine->DatabaseName(), "server:/data/x.fdb");
}

TEST_F(ScripterTest, CatalogueListingLeavesItsTransactionOpenForTheNextStatements) {
    // The INSERT joins the transaction that DESCRIBE left open instead of being committed by
    // itself, so the ROLLBACK below can still remove row 500.
    Run("CREATE DOMAIN DCode AS CHAR(3); DESCRIBE DOMAIN DCode; INSERT INTO N (ID) VALUES (500)");
    EXPECT_TRUE(engine->TransactionStarted());
    Run("ROLLBACK");
    EXPECT_EQ(Count("WHERE ID = 500"), 0);
}

TEST_F(ScripterTest, ServerCommitEndsTheEngineTransaction) {
    // On the server COMMIT RETAIN keeps the transaction context going, yet the engine must report
    // none started afterwards.
    Run("SET START_TRANSACTION IMPLICIT; INSERT INTO N (ID) VALUES (600); COMMIT RETAIN");
    EXPECT_EQ(engine->LastOutput(), "Transaction committed.");
    EXPECT_FALSE(engine->TransactionStarted());
    // Row 601 is undone by this ROLLBACK while 600 was committed before it, which leaves a count
    // of 1.
    Run("INSERT INTO N (ID) VALUES (601); ROLLBACK");
    EXPECT_EQ(Count("WHERE ID >= 600"), 1);
}

TEST_F(ScripterTest, DescribeCanLeaveOutThePlatformTables) {
    Run("CREATE TABLE ORV$TABLE (ID INTEGER); CREATE TABLE ODB$LOG (ID INTEGER)");
    EXPECT_EQ(Run("DESCRIBE"), "RELATIONS\n=================\nN\nODB$LOG\nORV$TABLE\n");
    engine->SetSuppressOrv_Tables(true);
    EXPECT_EQ(Run("DESCRIBE"), "RELATIONS\n=================\nN\n");
}

TEST_F(ScripterTest, CatalogueNamesAreValuesNotSQL) {
    Run("SET TERM ^;"
        "CREATE PROCEDURE P (A INTEGER) AS BEGIN END^"
        "CREATE FUNCTION F (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A; END^"
        "SET TERM ;^");
    struct Case {
        const char* command;
        const char* forged; // a name that closes the quote and widens the condition
    };
    const Case cases[] = {
        {"DESCRIBE", "N' OR RF.RDB$Relation_Name = 'RDB$DATABASE"},
        {"DESCRIBE PROCEDURE", "X' OR 'A' = 'A"},
        {"DESCRIBE FUNCTION", "X' OR 'A' = 'A"},
        {"GET SELECT", "X' OR 'A' = 'A"},
    };
    for (const auto& c : cases) {
        const std::string command = c.command;
        const std::string forged = Run(command + " " + c.forged);
        if (command == "GET SELECT") {
            EXPECT_EQ(forged.rfind("SELECT \n", 0), 0u) << forged;
        } else {
            // A name that matches nothing gives the reference output. If the forged quote took
            // effect, the condition would match other objects and the two texts would differ.
            EXPECT_EQ(forged, Run(command + " NOSUCHNAME")) << command;
        }
    }
    // the plain names still find their objects
    EXPECT_NE(Run("DESCRIBE N"), Run("DESCRIBE NOSUCHNAME"));
    EXPECT_NE(Run("DESCRIBE PROCEDURE P").find("IN   A"), std::string::npos);
    EXPECT_NE(Run("DESCRIBE FUNCTION F").find("Input"), std::string::npos);
    EXPECT_EQ(Run("GET SELECT N").rfind("SELECT ID, Name, Note, Tail\n", 0), 0u) << Run("GET SELECT N");
}

TEST_F(ScripterTest, TextComesAsUtf8ByTheColumnsCharacterSetAndWidthsCountCharacters) {
    // Hex literals fix the exact bytes stored in each character set, whatever the encoding of the
    // script text.
    Run("CREATE TABLE W (T VARCHAR(10) CHARACTER SET WIN1252, C CHAR(3) CHARACTER SET WIN1252, "
        "K VARCHAR(4) CHARACTER SET KOI8R, U VARCHAR(4) CHARACTER SET UTF8, O VARCHAR(4) CHARACTER SET "
        "OCTETS);"
        "INSERT INTO W VALUES (CAST(x'43E966E9' AS VARCHAR(10) CHARACTER SET WIN1252), "
        "CAST(x'E9' AS CHAR(1) CHARACTER SET WIN1252), CAST(x'C4C1' AS VARCHAR(4) CHARACTER SET KOI8R), "
        "CAST(x'C3A9' AS VARCHAR(4) CHARACTER SET UTF8), x'41E9')");
    // Céfé is four characters but six bytes in UTF-8. Three blanks after it, two to fill the width
    // of six and one as separator, show that characters are counted.
    EXPECT_EQ(Run("SELECT T AS \"Prix é\", C, K, U, O FROM W"), "Prix é C      K      U      O     \n"
                                                                "====== ====== ====== ====== ======\n"
                                                                "Céfé   é      да     é      Aé \n");
}

TEST_F(ScripterTest, DatabaseErrorsKeepTheStatementsBeforeThem) {
    // Each insert is committed by itself here: the first 400 stays, the duplicate key stops the
    // run and 401 is never reached, so the count is 1.
    Run("INSERT INTO N (ID) VALUES (400); INSERT INTO N (ID) VALUES (400); INSERT INTO N (ID) VALUES (401)",
        false);
    EXPECT_EQ(Count("WHERE ID >= 400"), 1);
    // With one transaction for the run, the duplicate stops the script but leaves 402 pending. The
    // COMMIT then saves it, giving 400 and 402.
    Run("SET START_TRANSACTION IMPLICIT; INSERT INTO N (ID) VALUES (402); INSERT INTO N (ID) VALUES (400)",
        false);
    EXPECT_TRUE(engine->TransactionStarted());
    Run("COMMIT");
    EXPECT_EQ(Count("WHERE ID >= 400"), 2);
}

} // namespace
} // namespace vor::test
