// The physical-model-to-database script on a real embedded database: golden
// scripts for new, changed, renamed and dropped domains, tables and columns;
// executed, the catalogue equals the model and a second run has nothing to do.
#include <cstdlib>
#include <fstream>

#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// Takes a model through two rounds of changes and compares the scripts, the catalogue and the data
// with what is expected. Exec edits the model tables, Csm2Db turns the difference from the
// database into script lines, and ExecuteAndSettle runs them and reads the outcome back through
// CatalogueColumns and ModelColumns. Both of these build rows of the same shape, so they can be
// compared directly. The order matters: a second script means something only after the first was
// executed, since it describes the step from that state to the edited model.
class Csm2DbTest : public TransformFixture {
protected:
    //! Compares a script with its golden file in tests/transform/golden/
    //! (written anew when VOR_UPDATE_GOLDEN is set).
    static void ExpectGolden(const std::vector<std::string>& aScript, const std::string& aName) {
        const std::string path = std::string(VOR_TRANSFORM_GOLDEN_DIR) + "/" + aName;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read back below. With the variable set the comparison therefore checks the text
        // just written against itself. Binary mode keeps the line ends as they are.
        if (std::getenv("VOR_UPDATE_GOLDEN") != nullptr)
            std::ofstream(path, std::ios::binary) << Joined(aScript);
        EXPECT_EQ(Joined(aScript), ReadTextFile(path)) << aName;
    }
    //! The model's columns as the catalogue must hold them: table, column,
    //! domain and NOT NULL, in model order.
    std::vector<std::string> ModelColumns() {
        // Required comes from the column and not from its domain, to match the flag that the
        // catalogue query reads.
        return Rows(
            "SELECT T.Identifier, C.Identifier, D.Identifier, C.Required FROM Orv$Column C JOIN Orv$Table T "
            "ON T.ID = C.Orv$Table JOIN Orv$Domain D ON D.ID = C.Orv$Domain ORDER BY T.Identifier, C.SeqNr");
    }
    std::vector<std::string> CatalogueColumns() {
        // The flag is the column's own: STOCK.CODE is 'N' on both sides although its domain D_KEY
        // is NOT NULL. A null flag also fails the comparison with 1 and gives 'N'. Tables starting
        // with ORV$ or ODB$ are left out because ModelColumns does not list them.
        return Rows(
            "SELECT TRIM(RF.RDB$Relation_Name), TRIM(RF.RDB$Field_Name), TRIM(RF.RDB$Field_Source), "
            "IIF(RF.RDB$Null_Flag = 1, 'Y', 'N') FROM RDB$Relation_Fields RF JOIN RDB$Relations R ON "
            "R.RDB$Relation_Name = RF.RDB$Relation_Name WHERE R.RDB$System_Flag = 0 AND "
            "RF.RDB$Relation_Name NOT STARTING WITH 'ORV$' AND RF.RDB$Relation_Name NOT STARTING WITH "
            "'ODB$' ORDER BY RF.RDB$Relation_Name, RF.RDB$Field_Position");
    }
    std::vector<std::string> CatalogueDomains() {
        // Length and precision share one field: character domains show their length, such as 20
        // for D_CODE, and others fall back to the precision.
        return Rows(
            "SELECT TRIM(RDB$Field_Name), RDB$Field_Type, COALESCE(RDB$Character_Length, "
            "RDB$Field_Precision), "
            "RDB$Field_Scale, COALESCE(RDB$Null_Flag, 0), TRIM(RDB$Default_Source), "
            "TRIM(RDB$Validation_Source) FROM RDB$Fields WHERE RDB$Field_Name STARTING WITH 'D_' ORDER BY 1");
    }
    //! Runs the script, executes it and checks that the catalogue now
    //! matches the model and that a second run writes nothing.
    void ExecuteAndSettle(const std::vector<std::string>& aScript) {
        Execute(aScript);
        EXPECT_EQ(CatalogueColumns(), ModelColumns());
        // This catches what the column comparison does not look at, such as a domain or a default
        // that the script failed to carry over.
        EXPECT_EQ(Joined(Csm2Db()), "");
    }
};

const std::vector<std::string> kFirstModel = {
    "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, IsGenerated) VALUES (9501, "
    "'ORV$VR1_D_STATUS', "
    "'F', 'Y')",
    "INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES (9511, 9501, "
    "'B', 'B')",
    "INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES (9512, 9501, "
    "'A', 'A')",
    "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_, Required) VALUES (9001, "
    "'D_CODE', "
    "'D_CODE', 'STR', 10, 'Y')",
    "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_, Required) VALUES (9006, "
    "'D_KEY', "
    "'D_KEY', 'STR', 10, 'Y')",
    "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_, Scale_, DefaultValue) VALUES "
    "(9002, "
    "'D_AMOUNT', 'D_AMOUNT', 'DEC', 15, 2, '0')",
    "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_, Orv$CachedQuery) VALUES "
    "(9003, "
    "'D_STATUS', 'D_STATUS', 'CHR', 1, 9501)",
    "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_, DefaultValue) VALUES (9004, "
    "'D_NOTE', "
    "'D_NOTE', 'STR', 200, 'it''s new')",
    "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9101, 'ITEM', 'ITEM', 'N')",
    "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9102, 'STOCK', 'STOCK', "
    "'N')",
    "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9103, 'OLD_T', 'OLD_T', "
    "'N')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, Required) "
    "VALUES (9201, "
    "9101, 1, 'CODE', 'CODE', 'CODE', 9001, 'Y')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, Required) "
    "VALUES (9202, "
    "9101, 2, 'AMOUNT', 'AMOUNT', 'AMOUNT', 9002, 'N')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, Required) "
    "VALUES (9203, "
    "9101, 3, 'STATUS', 'STATUS', 'STATUS', 9003, 'N')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, Required) "
    "VALUES (9204, "
    "9101, 4, 'NOTE', 'NOTE', 'NOTE', 9004, 'N')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, Required) "
    "VALUES (9211, "
    "9102, 1, 'CODE', 'CODE', 'CODE', 9006, 'N')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, Required) "
    "VALUES (9212, "
    "9102, 2, 'QTY', 'QTY', 'QTY', 9002, 'N')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, Required) "
    "VALUES (9221, "
    "9103, 1, 'NAME', 'NAME', 'NAME', 9004, 'N')",
};

TEST_F(Csm2DbTest, NewChangedRenamedAndDroppedConstructs) {
    Exec(kFirstModel);
    const std::vector<std::string> first = Csm2Db();
    ExpectGolden(first, "csm2db_first.sql");
    ExecuteAndSettle(first);
    // Rows in the tables make the second script prove that it keeps data, not just structure.
    Exec({"INSERT INTO ITEM (CODE, AMOUNT, NOTE) VALUES ('X1', 2.5, 'kept')",
          "INSERT INTO STOCK (CODE, QTY) VALUES ('X1', NULL)"});

    Exec({// domains: renamed, longer, one value more, a new one, one no longer used
          "UPDATE Orv$Domain SET Identifier = 'D_REMARK' WHERE ID = 9004",
          "UPDATE Orv$Domain SET Length_ = 20 WHERE ID = 9001",
          "INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES (9513, "
          "9501, 'C', "
          "'C')",
          "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Required) VALUES (9005, "
          "'D_QTY', 'D_QTY', "
          "'INT', 'N')",
          // tables: renamed, new, dropped
          "UPDATE Orv$Table SET Identifier = 'STOCK_ITEM' WHERE ID = 9102",
          "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9104, 'SUPPLIER', "
          "'SUPPLIER', "
          "'N')",
          "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
          "Required) VALUES "
          "(9231, 9104, 1, 'NAME', 'NAME', 'NAME', 9001, 'Y')",
          "DELETE FROM Orv$Column WHERE Orv$Table = 9103", "DELETE FROM Orv$Table WHERE ID = 9103",
          // columns: renamed, new, dropped, changed domain and default
          "UPDATE Orv$Column SET Identifier = 'REMARK' WHERE ID = 9204",
          "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
          "Required) VALUES "
          "(9205, 9101, 5, 'QTY', 'QTY', 'QTY', 9005, 'N')",
          "UPDATE Orv$Column SET Orv$Domain = 9005, DefaultValue = '1' WHERE ID = 9212",
          "DELETE FROM Orv$Column WHERE ID = 9202", "DELETE FROM Orv$Domain WHERE ID = 9002"});
    const std::vector<std::string> second = Csm2Db();
    ExpectGolden(second, "csm2db_second.sql");
    ExecuteAndSettle(second);
    // The text written to NOTE is found under REMARK, so the column was renamed with its content.
    // QTY is new and therefore null.
    EXPECT_EQ(Rows("SELECT CODE, STATUS, REMARK, QTY FROM ITEM"),
              std::vector<std::string>{"X1|<null>|kept|<null>"});
    // The new default of 1 does not reach back: QTY was null before its domain changed and stays
    // null.
    EXPECT_EQ(Rows("SELECT CODE, QTY FROM STOCK_ITEM"), std::vector<std::string>{"X1|<null>"});
    // D_NOTE lives on as D_REMARK and D_AMOUNT is gone. D_CODE has grown from 10 to 20, while
    // D_KEY stays at 10. The check lists A, B, C although the model rows were added as B, A, C,
    // and it lets null through because D_STATUS is not required.
    EXPECT_EQ(CatalogueDomains(),
              (std::vector<std::string>{
                  "D_CODE|37|20|0|1|<null>|<null>", "D_KEY|37|10|0|1|<null>|<null>",
                  "D_QTY|8|0|0|0|<null>|<null>", "D_REMARK|37|200|0|0|DEFAULT 'it''s new'|<null>",
                  "D_STATUS|14|1|0|0|<null>|CHECK ( VALUE IS NULL OR VALUE IN ('A', 'B', 'C') )"}));
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(Csm2DbTest, ADomainsOwnCheckComesBackOnlyAsOneClause) {
    // The first rule is one CHECK clause and is copied as it stands. The second has a further
    // statement behind the clause, so none of its text may reach the script.
    Exec({"INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, IBValidationRule) VALUES (9001, "
          "'D_POS', 'D_POS', 'INT', 'CHECK (VALUE > 0)')",
          "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, IBValidationRule) VALUES (9002, "
          "'D_BAD', 'D_BAD', 'INT', 'CHECK (VALUE > 0); DROP TABLE Orv$Keyword')"});
    bool manual = false;
    const std::string text = Joined(Csm2Db(&manual));
    EXPECT_NE(text.find("CREATE DOMAIN D_POS AS Integer CHECK (VALUE > 0);"), std::string::npos) << text;
    // The domain is still created, without its check, so that the rest of the script can use it;
    // the comment leaves the check to be added by hand.
    EXPECT_NE(text.find("** manual ** // Please add the check of domain D_BAD: the model's text of it is not "
                        "one CHECK clause\nCREATE DOMAIN D_BAD AS Integer;"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("DROP TABLE"), std::string::npos) << text;
    EXPECT_TRUE(manual);
}

TEST_F(Csm2DbTest, NameClashesOrderAndValueLists) {
    Exec({"INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, IsGenerated) VALUES (9501, "
          "'VR', 'F', "
          "'Y')",
          "INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES (9511, "
          "9501, 'A', "
          "'A')",
          "INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES (9512, "
          "9501, 'B', "
          "'B')",
          "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_, Orv$CachedQuery) "
          "VALUES (9001, "
          "'D_AB', 'D_AB', 'CHR', 1, 9501)",
          "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9101, 'T4', 'T4', "
          "'N')"});
    // Gives T4 the columns A to D with IDs 9201 to 9204 and SeqNr 1 to 4; for k = 2 that is C,
    // 9203 and 3.
    for (int k = 0; k < 4; ++k) {
        const std::string name(1, static_cast<char>('A' + k));
        Exec({"INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
              "Required) "
              "VALUES (" +
              std::to_string(9201 + k) + ", 9101, " + std::to_string(k + 1) + ", '" + name + "', '" + name +
              "', '" + name + "', 9001, 'N')"});
    }
    ExecuteAndSettle(Csm2Db());
    // the database holds B, A: the same list
    auto engine = ConnectScriptEngine(Database->Path(), false);
    // D_BA and column E are made directly in the database, with the values in the order B, A. The
    // model rows added next describe the same two objects through value list 9501, which holds A,
    // B.
    RunScript(*engine,
              "CREATE DOMAIN D_BA AS CHAR(1) CHECK (VALUE IN ('B','A'));\nCOMMIT;\n"
              "ALTER TABLE T4 ADD E D_BA;\nCOMMIT;\n",
              "setup");
    engine->Disconnect();
    Exec({"INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_, Orv$CachedQuery, "
          "Required) "
          "VALUES (9002, 'D_BA', 'D_BA', 'CHR', 1, 9501, 'N')",
          "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
          "Required) "
          "VALUES (9205, 9101, 5, 'E', 'E', 'E', 9002, 'N')"});
    // An empty script shows that a different order of the same values does not count as a change.
    EXPECT_EQ(Joined(Csm2Db()), "");

    // A becomes B while B is still there; D moves to the front
    Exec({"UPDATE Orv$Column SET Identifier = 'X' WHERE ID = 9202",
          "UPDATE Orv$Column SET Identifier = 'B' WHERE ID = "
          "9201",
          "UPDATE Orv$Column SET SeqNr = 0 WHERE ID = 9204"});
    // A table cannot hold two columns named B, so the renamed A is first added as TMP$B while the
    // old B is still waiting to become X.
    const std::string text = Joined(Csm2Db());
    EXPECT_NE(text.find("// Rename column A to B\nALTER TABLE T4 ADD TMP$B D_AB;"), std::string::npos)
        << text;
    // Positions are counted afresh from 1 in SeqNr order and not copied: D has SeqNr 0 and gets
    // position 1, then B, X, C and E follow as 2 to 5.
    EXPECT_NE(text.find("// Changing fieldpositions of columns\nALTER TABLE T4 ALTER D POSITION 1;\n"
                        "ALTER TABLE T4 ALTER B POSITION 2;\nALTER TABLE T4 ALTER X POSITION 3;\n"
                        "ALTER TABLE T4 ALTER C POSITION 4;\nALTER TABLE T4 ALTER E POSITION 5;"),
              std::string::npos)
        << text;
    Execute(SplitLines(text));
    EXPECT_EQ(CatalogueColumns(), ModelColumns());
    EXPECT_EQ(Joined(Csm2Db()), "");
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(Csm2DbTest, IgnoredRelationsFromMetaVersion29) {
    auto engine = ConnectScriptEngine(Database->Path(), false);
    RunScript(*engine, "CREATE TABLE IGN (A INTEGER);\nCOMMIT;\n", "setup");
    engine->Disconnect();
    // IGN has no row in the model, so the script wants to drop it. The script is only read and not
    // executed, which leaves the table in place for the checks below.
    EXPECT_NE(Joined(Csm2Db()).find("// Delete table IGN\nDROP TABLE IGN;"), std::string::npos);
    Exec({"INSERT INTO Orv$TrafoIgnoreRelation (ID, Identifier) VALUES (1, 'IGN')"});
    EXPECT_EQ(Joined(Csm2Db()), "");
    // below meta version 29 there is no ignore list
    EXPECT_NE(Joined(Csm2Db(nullptr, 28)).find("DROP TABLE IGN;"), std::string::npos);
}

} // namespace
} // namespace vor::test
