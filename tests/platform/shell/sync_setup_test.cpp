// The synchronisation set-up: the settings script read, the statements of a
// table's set-up and removal, and what they do to a real database: every
// change logged, a row written with its marker not logged, a table set up
// twice listed under its failures.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/sync_setup.hpp"

namespace vor::test {
namespace {

// Gives the message of the EUser the parser throws, or an empty string when the script is
// accepted. An exception of another type is not caught and fails the test.
std::string ErrorOfScript(const std::string& aScript) {
    try {
        ParseSyncSettingsScript(aScript);
    } catch (const EUser& e) {
        return e.Message();
    }
    return {};
}

TEST(SyncSettingsScript, TablesOptionsAndCustomBlocks) {
    // A table's line holds its name and, after a colon, options with commas between them; excluded
    // columns are separated by semicolons. A CUSTOM table is followed by its DELETE, INSERT and
    // UPDATE parts, each running up to a line END!!, with blanks round it allowed. Option words
    // and headings are mixed in case on purpose of the test data, and the empty line yields no
    // table.
    const std::string script = "CUSTOMER:\r\n"
                               "\r\n"
                               "ORDERS: full, UseGenerator, Exclude: remark; total\r\n"
                               "ITEMS: CUSTOM, EXCLUDE:PRICE\r\n"
                               "DELETE:\r\n"
                               "   BEGIN \r\n"
                               "   END!!\r\n"
                               "insert:\r\n"
                               "END!!\r\n"
                               "UPDATE:\r\n"
                               " END!! \r\n"
                               "NOTES\r\n";
    const std::vector<TcSyncTableSetup> tables = ParseSyncSettingsScript(script);
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(tables[0].Table, "CUSTOMER");
    EXPECT_FALSE(tables[0].UseGenerator);
    EXPECT_TRUE(tables[0].Exclusions.empty());
    EXPECT_TRUE(tables[1].UseGenerator);
    // Column names are cut at the semicolon, stripped of blanks and put in upper case.
    EXPECT_EQ(tables[1].Exclusions, (std::vector<std::string>{"REMARK", "TOTAL"}));
    // The lines are joined without a line end or blank of their own: the one blank after BEGIN and
    // the three before END!! make the four in the middle.
    EXPECT_EQ(tables[2].DeleteBody, "   BEGIN    END!!") << "joined as they stand";
    EXPECT_EQ(tables[2].InsertBody, "END!!");
    EXPECT_EQ(tables[2].Exclusions, std::vector<std::string>{"PRICE"});
    EXPECT_EQ(tables[3].Table, "NOTES") << "the line after the block is the next table";

    // Inside a CUSTOM block a heading other than the known ones is an error, and the message keeps
    // its colon.
    EXPECT_EQ(ErrorOfScript("ITEMS: CUSTOM\nREMOVE:\nEND!!\n"), "Unknown type REMOVE:.");
    EXPECT_EQ(ErrorOfScript("ITEMS: SOMETIMES\n"), "Unknown type in ITEMS: SOMETIMES.");
    // A lone DELETE part does not complete the block: the parser goes on to look for the next part
    // and meets the end of the script.
    EXPECT_EQ(ErrorOfScript("ITEMS: CUSTOM\nDELETE:\nEND!!\n"),
              "The settings script ends inside the CUSTOM block of ITEMS.");
}

// Works through separate connections: Engine runs the statements as scripts, DB gives TcSyncSetup
// its transaction, and Rows opens a new connection for each query.
class SyncSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Database = std::make_unique<PlatformDatabase>();
        Engine = ConnectScriptEngine(Database->Path(), true);
        RunScript(*Engine,
                  "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n"
                  "CREATE GENERATOR GCUSTOMER;\n"
                  "CREATE TABLE NOTES (NR INTEGER NOT NULL PRIMARY KEY, TEXT_ VARCHAR(40));\nCOMMIT;\n",
                  "tables");
        // Connected after the script's COMMIT, so the tables are there for DB from its start.
        DB = Database->Connect();
    }
    void TearDown() override {
        DB.reset();
        Engine->Disconnect();
    }
    //! Sets the tables up (or removes them) through the scripter.
    std::vector<std::string> Run(const std::vector<std::string>& aStatements, TcSyncSetup& aSetup) {
        // TcSyncSetup walks through the statements and calls back, once to run a statement and
        // once to commit. Failures collects on the setup object, so a test that reuses the object
        // clears the list between runs.
        aSetup.Run(
            aStatements,
            [&](const std::string& aStatement) { RunScript(*Engine, aStatement + "\n", "sync"); },
            [&] { RunScript(*Engine, "COMMIT;\n", "commit"); });
        // Commits what the last statements left open; Rows reads over another connection and would
        // not see it otherwise.
        RunScript(*Engine, "COMMIT;\n", "commit");
        return aSetup.Failures;
    }
    // The new connection starts a fresh transaction, so it sees what has been committed up to this
    // call.
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto db = Database->Connect();
        auto rows = QueryRows(*db, aSQL);
        db->Transaction().Commit();
        return rows;
    }

    // Declared first and so destroyed last, after the engine and the connection that use the
    // database.
    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TcDBScripter_IB> Engine;
    std::unique_ptr<TcDatabase> DB;
};

TEST_F(SyncSetupTest, ASetUpTableLogsItsChangesAndATableSetUpTwiceListsItsFailures) {
    // The callback names the key column of a table: NR for NOTES, ID for the others. The name ends
    // up in the trigger text, as in Old.ID below.
    TcSyncSetup setup(DB->Transaction(),
                      [](const std::string& aTable) { return aTable == "NOTES" ? "NR" : "ID"; });
    TcSyncTableSetup customer;
    customer.Table = "customer";
    customer.UseGenerator = true;
    customer.Exclusions = {"NAME"};
    const std::vector<std::string> statements = setup.SetupStatements(customer);
    // Stops the test before statements[3] is read from a list that is too short.
    ASSERT_GE(statements.size(), 4u);
    // The marker column is added first, then come the delete, insert and update triggers. The
    // table was given as customer and appears in upper case.
    EXPECT_EQ(statements[0], "ALTER TABLE CUSTOMER ADD Orv$Sync Orv$SyncTag;");
    // Firebird fires triggers of the same event from low to high position, so 32000 puts this one
    // behind those with a lower number.
    EXPECT_NE(statements[1].find("CREATE TRIGGER tsdCUSTOMER FOR CUSTOMER BEFORE DELETE POSITION 32000 AS"),
              std::string::npos);
    EXPECT_NE(statements[1].find("VALUES ('CUSTOMER', Old.ID, 'D');"), std::string::npos);
    EXPECT_NE(statements[2].find("tsiCUSTOMER"), std::string::npos);
    EXPECT_NE(statements[3].find("tsuCUSTOMER"), std::string::npos);
    EXPECT_EQ(statements.back(),
              "INSERT INTO Orv$SyncExclusionColumn(Table_, Column_) VALUES('CUSTOMER', 'NAME');");
    EXPECT_EQ(Run(statements, setup), std::vector<std::string>{});

    TcSyncTableSetup notes;
    notes.Table = "NOTES";
    notes.UseGenerator = true; // no generator GNOTES: no pooling row
    EXPECT_EQ(Run(setup.SetupStatements(notes), setup), std::vector<std::string>{});
    // Both tables asked for a generator, but only CUSTOMER has one, GCUSTOMER, so only that table
    // gets a row.
    EXPECT_EQ(Rows("SELECT TRIM(Table_) FROM Orv$SyncGenerator"), std::vector<std::string>{"CUSTOMER"});

    // Row 1 is inserted, updated and deleted without a marker, and gives I, U and D. Row 2 comes
    // in with a marker and gives no log row. The update touches only the excluded column NAME and
    // is logged all the same.
    RunScript(*Engine,
              "INSERT INTO CUSTOMER (ID, NAME) VALUES (1, 'One');\n"
              "UPDATE CUSTOMER SET NAME = 'Uno' WHERE ID = 1;\n"
              "INSERT INTO CUSTOMER (ID, NAME, Orv$Sync) VALUES (2, 'From the server', 'S');\n"
              "DELETE FROM CUSTOMER WHERE ID = 1;\nCOMMIT;\n",
              "changes");
    EXPECT_EQ(
        Rows("SELECT TRIM(Table_) || ' ' || Key_ || ' ' || Action_ FROM Orv$SyncLocalChange ORDER BY ID"),
        (std::vector<std::string>{"CUSTOMER 1 I", "CUSTOMER 1 U", "CUSTOMER 1 D"}));
    // The marker S does not stay in the row: the column is null again after the insert, which
    // COALESCE shows as none. A later change to the row therefore does not start with an old
    // marker.
    EXPECT_EQ(Rows("SELECT COALESCE(Orv$Sync, 'none') FROM CUSTOMER WHERE ID = 2"),
              std::vector<std::string>{"none"});

    // a second set-up fails its ALTER and trigger statements, each listed, and the rest runs
    setup.Failures.clear();
    const std::vector<std::string> failures = Run(setup.SetupStatements(customer), setup);
    // Failures holds more than the marks, so only the marks are counted: one for the ALTER and
    // three for the triggers.
    EXPECT_EQ(std::count(failures.begin(), failures.end(), "// EXCEPTION"), 4);

    // removed: no triggers, no marker, no pooling row
    setup.Failures.clear();
    EXPECT_EQ(Run(setup.RemovalStatements("CUSTOMER"), setup), std::vector<std::string>{});
    // The names are in upper case because Firebird stores unquoted identifiers that way.
    EXPECT_TRUE(Rows("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'CUSTOMER' AND "
                     "RDB$FIELD_NAME = 'ORV$SYNC'")
                    .empty());
    EXPECT_TRUE(Rows("SELECT 1 FROM Orv$SyncGenerator").empty());
    // The table name becomes part of the statement text, so a name that carries a second statement
    // is refused before any text is made.
    EXPECT_THROW(setup.SetupStatements({"CUSTOMER; DROP TABLE NOTES", false, {}, {}, {}, {}}), EUser);
}

} // namespace
} // namespace vor::test
