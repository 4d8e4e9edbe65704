// Key generators and dependants around a table rename: the generator keeps
// its value, the key trigger is written again in the system's own form, and
// a view on the table becomes manual work.
#include <algorithm>

#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// Builds a small table with a key trigger and a generator, and model rows that describe it, then
// lets the tests change the model and look at the script Csm2Db makes from the difference.
// Identifier holds the wanted name and SyncIdentifier the one in the database, so a rename is an
// update of Identifier alone. An empty script means that the two agree. Two tests run their script
// and end with that check; the other two read its text without running it.
class GeneratorsTest : public TransformFixture {
protected:
    void SetUp() override {
        // Must come first, as the next line needs Database.
        TransformFixture::SetUp();
        auto engine = ConnectScriptEngine(Database->Path(), false);
        // SET TERM lets the trigger's body contain semicolons, and the table is committed before
        // rows go in. Both rows leave ID out, so the trigger gives them 1 and 2, and GGT stands at
        // 2.
        RunScript(*engine,
                  "CREATE DOMAIN D_ID AS INTEGER NOT NULL;\n"
                  "CREATE DOMAIN D_TEXT AS VARCHAR(20);\n"
                  "CREATE TABLE GT (ID D_ID, NAME D_TEXT, CONSTRAINT PK_GT PRIMARY KEY (ID));\n"
                  "CREATE GENERATOR GGT;\n"
                  "SET TERM !! ;\n"
                  "CREATE TRIGGER TGGT FOR GT BEFORE INSERT \n"
                  "AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID=GEN_ID(GGT,1); END !!\n"
                  "SET TERM ; !!\n"
                  "COMMIT;\n"
                  "INSERT INTO GT (NAME) VALUES ('one');\n"
                  "INSERT INTO GT (NAME) VALUES ('two');\n"
                  "COMMIT;\n",
                  "setup");
        engine->Disconnect();
        Exec({"INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Required) VALUES (9001, "
              "'D_ID', "
              "'D_ID', 'INT', 'Y')",
              "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_) VALUES (9002, "
              "'D_TEXT', "
              "'D_TEXT', 'STR', 20)",
              "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9101, 'GT', "
              "'GT', 'Y')",
              "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
              "Required) VALUES (9201, 9101, 1, 'ID', 'ID', 'ID', 9001, 'Y')",
              "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
              "Required) VALUES (9202, 9101, 2, 'NAME', 'NAME', 'NAME', 9002, 'N')",
              "INSERT INTO Orv$Index (ID, Identifier, SyncIdentifier, Orv$Table, Primary_, Unique_, "
              "NrColumns) "
              "VALUES (9301, 'PK_GT', 'PK_GT', 9101, 'Y', 'Y', 1)",
              "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (9311, 9301, 9201, 1)"});
    }
};

TEST_F(GeneratorsTest, RenamedTableKeepsItsGeneratorValueAndKeyTrigger) {
    // the system's own key trigger is recognised: nothing to do
    EXPECT_EQ(Joined(Csm2Db()), "");
    Exec({"UPDATE Orv$Table SET Identifier = 'GT2' WHERE ID = 9101"});
    const std::vector<std::string> script = Csm2Db();
    const std::string text = Joined(script);
    // The fragments are sought one by one, so order is checked inside a fragment but not between
    // them. The value moves over as a difference: with GGT at 2 and the new GGT2 at 0 the step is
    // 2 - 0 = 2; run once more, it would be 0.
    for (const char* expected :
         {"DROP TRIGGER TGGT;\nCREATE GENERATOR GGT2;\nSELECT GEN_ID(GGT2, GEN_ID(GGT, 0) - GEN_ID(GGT2, 0)) "
          "FROM "
          "RDB$Database;\n\nCREATE TABLE GT2 (",
          "ALTER TABLE GT DROP CONSTRAINT PK_GT;", "DROP TABLE GT;", "DROP GENERATOR GGT;",
          "// Recreate index PK_GT\nALTER TABLE GT2 ADD CONSTRAINT "
          "PK_GT PRIMARY KEY (ID);",
          "CREATE TRIGGER TGGT2 FOR GT2 BEFORE INSERT \r\nAS BEGIN IF (NEW.ID IS NULL) THEN "
          "NEW.ID=GEN_ID(GGT2,1); END !!"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    Execute(script);
    Exec({"INSERT INTO GT2 (NAME) VALUES ('three')"});
    // The third row gets 3 because GGT2 was brought to 2; from 0 it would give 1, which the
    // primary key refuses.
    EXPECT_EQ(Rows("SELECT ID, NAME FROM GT2 ORDER BY ID"),
              (std::vector<std::string>{"1|one", "2|two", "3|three"}));
    EXPECT_EQ(Joined(Csm2Db()), "");
}

TEST_F(GeneratorsTest, AScriptStoppedAfterTheRenameLosesNoKeyValue) {
    Exec({"UPDATE Orv$Table SET Identifier = 'GT2' WHERE ID = 9101"});
    std::vector<std::string> script = Csm2Db();
    // the script stops right after the table's copy replaced it
    const auto stop = std::find_if(script.begin(), script.end(), [](const std::string& aLine) {
        return aLine.starts_with("UPDATE Orv$Table");
    });
    // The erase from stop + 1 needs a line that was found; the UPDATE itself stays in the part
    // that runs.
    ASSERT_NE(stop, script.end());
    script.erase(stop + 1, script.end());
    // This part already brings GGT2 to 2, as the generator is made and set before the new table is
    // created.
    Execute(script);
    // the next run ends the work; the key goes on from the value it had
    Execute(Csm2Db());
    Exec({"INSERT INTO GT2 (NAME) VALUES ('three')"});
    EXPECT_EQ(Rows("SELECT ID, NAME FROM GT2 ORDER BY ID"),
              (std::vector<std::string>{"1|one", "2|two", "3|three"}));
    EXPECT_EQ(Joined(Csm2Db()), "");
}

TEST_F(GeneratorsTest, AViewOnARenamedTableIsManualWork) {
    Exec({"UPDATE Orv$Table SET UseGenerator = 'N' WHERE ID = 9101"});
    auto engine = ConnectScriptEngine(Database->Path(), false);
    RunScript(*engine, "CREATE VIEW V_GT AS SELECT NAME FROM GT;\nCOMMIT;\n", "view");
    engine->Disconnect();
    Exec({"UPDATE Orv$Table SET Identifier = 'GT2' WHERE ID = 9101"});
    bool manual = false;
    const std::string text = Joined(Csm2Db(&manual));
    EXPECT_TRUE(manual);
    // rfind from position 0 can match only at the start, so the warning must open the script.
    EXPECT_EQ(text.rfind("** Warning **\n", 0), 0u) << text;
    // Firebird refuses to drop a table that a view depends on, so the request to remove V_GT
    // stands right before the DROP.
    EXPECT_NE(text.find("** manual ** // Please remove View V_GT\nDROP TABLE GT;"), std::string::npos)
        << text;
    EXPECT_NE(text.find("** manual ** // Please recreate View V_GT"), std::string::npos) << text;
    // the rebuild drops the generator of a table that no longer uses one and does not bring it back
    EXPECT_NE(text.find("DROP GENERATOR GGT;"), std::string::npos) << text;
    EXPECT_EQ(text.find("CREATE GENERATOR"), std::string::npos) << text;
}

TEST_F(GeneratorsTest, RebuildOfAColumnOnANotNullDomainWithRowsIsManual) {
    // GT has two rows from the set-up, and a new NOT NULL column would have no value for them.
    // SyncIdentifier still holds ID, which gives the old name in the script's rename line.
    Exec({"UPDATE Orv$Column SET Identifier = 'KEY_ID' WHERE ID = 9201"});
    bool manual = false;
    const std::string text = Joined(Csm2Db(&manual));
    EXPECT_TRUE(manual);
    EXPECT_NE(
        text.find("// Rename column ID to KEY_ID\n** manual ** // Column GT.ID is on NOT NULL domain D_ID: "
                  "Firebird refuses to add it again to a table with rows."),
        std::string::npos)
        << text;
}

} // namespace
} // namespace vor::test
