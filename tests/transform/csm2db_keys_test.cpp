// Indexes, foreign keys and business-rule triggers of the
// physical-model-to-database script on a real embedded database: created,
// renamed, changed and dropped in the model, executed, and settled (a second
// run writes nothing).
#include "core/exceptions.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// Checks how keys and rule triggers get from the model tables into the database. SetUp fills the
// model with two small tables, their indexes and one foreign key; a test then edits those rows
// with Exec, lets Csm2Db compare model and database, and inspects the script as text. Most steps
// depend on an earlier Execute, because a rename or a drop can only be found once the database
// holds the older state. CatalogueKeys shows what Firebird really stored, and an empty script from
// a further Csm2Db shows that nothing is left to do.
class Csm2DbKeysTest : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        // D_ID is required in the domain because Column writes Required 'N' and Firebird accepts
        // only NOT NULL columns in a primary key. The rows go in from parent to child: domains and
        // tables, then columns, then the indexes and the foreign key that name them.
        Exec({"INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Required) VALUES (9001, "
              "'D_ID', "
              "'D_ID', 'INT', 'Y')",
              "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_) VALUES (9002, "
              "'D_TEXT', "
              "'D_TEXT', 'STR', 20)",
              "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9101, 'K_A', "
              "'K_A', "
              "'N')",
              "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9102, 'K_B', "
              "'K_B', "
              "'N')",
              Column(9201, 9101, 1, "ID", 9001), Column(9202, 9101, 2, "CODE", 9002),
              Column(9203, 9101, 3, "NOTE", 9002), Column(9211, 9102, 1, "ID", 9001),
              Column(9212, 9102, 2, "A_ID", 9001), Column(9213, 9102, 3, "A2_ID", 9001),
              Index(9301, "PK_K_A", 9101, "Y", "Y", {9201}),
              Index(9302, "UC_K_A", 9101, "N", "Y", {9202, 9203}),
              Index(9303, "PK_K_B", 9102, "Y", "Y", {9211}), Index(9304, "IX_K_B", 9102, "N", "N", {9212}),
              "INSERT INTO Orv$ForeignKey (ID, Identifier, SyncIdentifier, Orv$BaseTable, Orv$BaseColumn, "
              "Orv$RefTable, Orv$RefColumn) VALUES (9401, 'FK_B_A', 'FK_B_A', 9102, 9212, 9101, 9201)"});
    }
    // One name fills Name, Identifier and SyncIdentifier alike, so a fresh column does not look
    // renamed. The name is pasted between quotes and must not hold a quote itself.
    static std::string Column(int aID, int aTable, int aSeqNr, const std::string& aName, int aDomain) {
        return Format(
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
            "Required) VALUES (%d, %d, %d, '%s', '%s', '%s', %d, 'N')",
            {aID, aTable, aSeqNr, aName, aName, aName, aDomain});
    }
    // Puts the index row and its column rows into one EXECUTE BLOCK, so that an index is a single
    // statement in the list given to Exec. Column rows get the index ID times ten plus their
    // place: 9302 with {9202, 9203} gives 93020 with SeqNr 1 and 93021 with SeqNr 2. An eleventh
    // column would get 93030, the first ID of index 9303.
    static std::string Index(int aID, const std::string& aName, int aTable, const char* aPrimary,
                             const char* aUnique, std::vector<int> aColumns) {
        std::string sql =
            Format("EXECUTE BLOCK AS BEGIN INSERT INTO Orv$Index (ID, Identifier, SyncIdentifier, "
                   "Orv$Table, Primary_, Unique_, NrColumns) VALUES (%d, '%s', '%s', %d, '%s', "
                   "'%s', %d); ",
                   {aID, aName, aName, aTable, std::string(aPrimary), std::string(aUnique),
                    static_cast<int>(aColumns.size())});
        for (size_t k = 0; k < aColumns.size(); ++k)
            sql += Format(
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (%d, %d, %d, %d); ",
                {aID * 10 + static_cast<int>(k), aID, aColumns[k], static_cast<int>(k) + 1});
        return sql + "END";
    }
    // The left join keeps plain indexes, which have no constraint row and show an empty type, as
    // in "IX_K_B|K_B|0||A_ID". The inner query sorts the segments by position before LIST joins
    // them, so a changed column order shows up in the last field.
    std::vector<std::string> CatalogueKeys() {
        return Rows(
            "SELECT TRIM(I.RDB$Index_Name), TRIM(I.RDB$Relation_Name), COALESCE(I.RDB$Unique_Flag, 0), "
            "TRIM(COALESCE(C.RDB$Constraint_Type, '')), (SELECT LIST(F) FROM (SELECT TRIM(S.RDB$Field_Name) "
            "F "
            "FROM RDB$Index_Segments S WHERE S.RDB$Index_Name = I.RDB$Index_Name ORDER BY "
            "S.RDB$Field_Position)) FROM RDB$Indices I LEFT JOIN "
            "RDB$Relation_Constraints C ON C.RDB$Index_Name = I.RDB$Index_Name WHERE I.RDB$Relation_Name "
            "STARTING WITH 'K_' ORDER BY 1");
    }
};

TEST_F(Csm2DbKeysTest, NewKeysAreWrittenAfterTheTablesAndSettle) {
    const std::vector<std::string> script = Csm2Db();
    const std::string text = Joined(script);
    for (const char* expected :
         {"// Create index PK_K_A\nALTER TABLE K_A ADD CONSTRAINT PK_K_A PRIMARY KEY (ID);",
          "ALTER TABLE K_A ADD CONSTRAINT UC_K_A UNIQUE (CODE,NOTE);", "CREATE INDEX IX_K_B ON K_B (A_ID);",
          "// Create foreign key FK_B_A\nALTER TABLE K_B ADD CONSTRAINT FK_B_A FOREIGN KEY "
          "(A_ID) REFERENCES K_A (ID);"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_LT(text.find("CREATE TABLE K_B"), text.find("// Create index"));
    // Running the script also proves its order: Firebird refuses FK_B_A unless K_A already has a
    // primary or unique key on ID.
    Execute(script);
    EXPECT_EQ(CatalogueKeys(),
              (std::vector<std::string>{"FK_B_A|K_B|0|FOREIGN KEY|A_ID", "IX_K_B|K_B|0||A_ID",
                                        "PK_K_A|K_A|1|PRIMARY KEY|ID", "PK_K_B|K_B|1|PRIMARY KEY|ID",
                                        "UC_K_A|K_A|1|UNIQUE|CODE,NOTE"}));
    EXPECT_EQ(Joined(Csm2Db()), "");
}

TEST_F(Csm2DbKeysTest, RenamedChangedAndDroppedKeys) {
    Execute(Csm2Db());
    // 3 - SeqNr swaps the two places, 1 becoming 2 and 2 becoming 1, so CODE,NOTE turns into
    // NOTE,CODE. Identifier changes while SyncIdentifier keeps the old name, and that difference
    // is what makes PK_K_A2 a rename.
    Exec({// rename, reorder the columns of the unique key, drop the search index,
          // point the foreign key at another column under a new name
          "UPDATE Orv$Index SET Identifier = 'PK_K_A2' WHERE ID = 9301",
          "UPDATE Orv$IndexColumn SET SeqNr = 3 - SeqNr WHERE Orv$Index = 9302",
          "DELETE FROM Orv$IndexColumn WHERE Orv$Index = 9304", "DELETE FROM Orv$Index WHERE ID = 9304",
          "UPDATE Orv$ForeignKey SET Identifier = 'FK_B_A2', Orv$BaseColumn = 9213 WHERE ID = 9401"});
    const std::vector<std::string> script = Csm2Db();
    const std::string text = Joined(script);
    for (const char* expected :
         {"// Rename index PK_K_A to PK_K_A2", "ALTER TABLE K_A ADD CONSTRAINT PK_K_A2 PRIMARY KEY (ID);",
          "UPDATE Orv$Index SET SyncIdentifier = 'PK_K_A2' WHERE SyncIdentifier = 'PK_K_A';",
          "// Change columns of index UC_K_A", "ALTER TABLE K_A ADD CONSTRAINT UC_K_A UNIQUE (NOTE,CODE);",
          "// Delete index IX_K_B\nDROP INDEX IX_K_B;", "// Create foreign key FK_B_A2",
          // dropped with the key it refers to, and not made again
          "// Rename index PK_K_A to PK_K_A2\nALTER TABLE K_B DROP CONSTRAINT FK_B_A;"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // index deletions go ahead of the index changes
    EXPECT_LT(text.find("// Delete index IX_K_B"), text.find("// Rename index"));
    // Renaming the primary key forces FK_B_A to be dropped with it. The model now has the foreign
    // key on A2_ID, so the old one on A_ID must not return.
    EXPECT_EQ(text.find("FOREIGN KEY (A_ID)"), std::string::npos);
    Execute(script);
    EXPECT_EQ(CatalogueKeys(),
              (std::vector<std::string>{"FK_B_A2|K_B|0|FOREIGN KEY|A2_ID", "PK_K_A2|K_A|1|PRIMARY KEY|ID",
                                        "PK_K_B|K_B|1|PRIMARY KEY|ID", "UC_K_A|K_A|1|UNIQUE|NOTE,CODE"}));
    EXPECT_EQ(Joined(Csm2Db()), "");
    // a foreign key the model no longer holds is dropped after the creations
    Exec({"UPDATE Orv$Column SET Orv$ForeignKey = NULL", "DELETE FROM Orv$ForeignKey",
          "INSERT INTO Orv$ForeignKey (ID, Identifier, SyncIdentifier, Orv$BaseTable, Orv$BaseColumn, "
          "Orv$RefTable, Orv$RefColumn) VALUES (9402, 'FK_B_A3', 'FK_B_A3', 9102, 9212, 9101, 9201)"});
    // Row 9402 brings its own SyncIdentifier, so FK_B_A3 counts as new and not as FK_B_A2 renamed.
    // The two sit on different columns, A_ID and A2_ID, and can exist side by side until the old
    // one is dropped.
    const std::string again = Joined(Csm2Db());
    EXPECT_NE(again.find("// Delete foreign key FK_B_A2"), std::string::npos) << again;
    EXPECT_LT(again.find("// Create foreign key FK_B_A3"),
              again.find("// Delete foreign key FK_B_A2\nALTER TABLE "
                         "K_B DROP CONSTRAINT FK_B_A2;"))
        << again;
}

TEST_F(Csm2DbKeysTest, BusinessRuleTriggersAreWrittenOnceAndOrphansDropped) {
    Execute(Csm2Db());
    Exec({"UPDATE Orv$Table SET SyncID = 7001 WHERE ID = 9101",
          "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (7001, 7001, 1, 'C', "
          "'K a', "
          "'K_A')",
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, Behavior, SQL, IsImplemented) VALUES "
          "(7101, "
          "7101, 1, 7001, 'R', 'C', 'SELECT COUNT(*) FROM K_A', 'N')"});
    const std::vector<std::string> script = Csm2Db();
    const std::string text = Joined(script);
    // Csm2Db itself adds these rows and sets IsImplemented to 'Y'; both are checked before the
    // script is executed. The IDs are part of the trigger names, so they are read back here.
    // Sorted by trigger type, the first belongs to the delete trigger and the second to the one
    // for update or insert.
    const std::vector<std::string> ids = Rows(
        "SELECT T.ID FROM Orv$RuleDatabaseTrigger T JOIN Orv$RuleDatabaseTriggerType Y ON Y.ID = T.Type_ "
        "WHERE T.Rule_ = 7101 ORDER BY Y.ID");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(
        text.find("// Add business rule triggers\nSET TERM !!;\nCREATE OR ALTER TRIGGER ORV$RULEDBTRIGGER_" +
                  ids[0] +
                  " FOR K_A AFTER DELETE POSITION 100\nAS\n   BEGIN\n   EXECUTE PROCEDURE "
                  "Orv$RuleExecute(7101, null);\n   END!!\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("ORV$RULEDBTRIGGER_" + ids[1] + " FOR K_A AFTER UPDATE OR INSERT POSITION 100"),
              std::string::npos);
    EXPECT_EQ(Rows("SELECT IsImplemented FROM Orv$Rule WHERE ID = 7101"), std::vector<std::string>{"Y"});
    Execute(script);
    EXPECT_EQ(Joined(Csm2Db()), "");
    // The trigger stays in the database while its row goes, which makes it an orphan. The
    // semicolon in the expected text keeps a longer ID with the same first digits from matching.
    Exec({"DELETE FROM Orv$RuleDatabaseTrigger WHERE ID = " + ids[0]});
    const std::string dropped = Joined(Csm2Db());
    EXPECT_NE(dropped.find("// Drop business rule triggers\nDROP TRIGGER ORV$RULEDBTRIGGER_" + ids[0] + ";"),
              std::string::npos)
        << dropped;
}

TEST_F(Csm2DbKeysTest, RuleQueriesAreAnalysedForTheirTables) {
    Execute(Csm2Db());
    // This rule names no class, so its table has to be found from the query.
    Exec({"UPDATE Orv$Table SET SyncID = 7001 WHERE ID = 9101",
          "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (7001, 7001, 1, 'C', "
          "'K a', "
          "'K_A')",
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, Behavior, SQL, IsImplemented) VALUES "
          "(7102, "
          "7102, 1, NULL, 'R', 'R', 'SELECT * FROM K_A', 'N')"});
    // ADD_FAILURE is reached only when nothing was thrown; it records the failure and lets the
    // test go on.
    try {
        Csm2Db();
        ADD_FAILURE() << "a star selection was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Rule 7102 must return a single column.");
    }
    // a count of all rows is one column; its table gives the trigger rows
    Exec({"UPDATE Orv$Rule SET SQL = 'SELECT COUNT(*) FROM K_A' WHERE ID = 7102"});
    // The same rule is tried again after the refusal. With Behavior 'R' its trigger stands at
    // position 200, where the 'C' rule of the test before had 100.
    const std::string text = Joined(Csm2Db());
    EXPECT_NE(text.find("FOR K_A AFTER DELETE POSITION 200"), std::string::npos) << text;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$RuleDatabaseTrigger WHERE Rule_ = 7102 AND Class_ = 7001"),
              std::vector<std::string>{"2"});
    // a join without WHERE: its marker is a WHERE of its own, and the query is read for both tables
    Exec({"UPDATE Orv$Table SET SyncID = 7002 WHERE ID = 9102",
          "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (7002, 7002, 1, 'C', "
          "'K b', 'K_B')",
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, Behavior, SQL, IsImplemented) VALUES "
          "(7103, "
          "7103, 1, NULL, 'R', 'R', 'SELECT COUNT(*) FROM K_A A JOIN K_B B ON B.A_ID = A.ID', 'N')"});
    Csm2Db();
    // The marker follows a WHERE added at the end, and the trailing space belongs to the stored
    // text.
    EXPECT_EQ(
        Rows("SELECT SQL_Derived FROM Orv$Rule WHERE ID = 7103"),
        std::vector<std::string>{"SELECT COUNT(*) FROM K_A A JOIN K_B B ON B.A_ID = A.ID WHERE <<WHERE>> "});
    EXPECT_EQ(Rows("SELECT Class_, COUNT(*) FROM Orv$RuleDatabaseTrigger WHERE Rule_ = 7103 GROUP BY Class_"),
              (std::vector<std::string>{"7001|2", "7002|2"}));
}

} // namespace
} // namespace vor::test
