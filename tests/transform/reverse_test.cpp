// Reverse engineering on plain databases on a real embedded database: the
// schema comes into the physical and conceptual models, and forward
// engineering then has nothing to do.
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// Each test first commits a schema in the fixture's database, then works through the models that
// reverse engineering fills. Those models stay filled after the round trip, so a test can go on to
// query the Orv$ tables or change them and run the engineering again.
class ReverseTest : public TransformFixture {
protected:
    // The reverse step's own output is ignored; the proof is that forward engineering, run
    // straight after on the unchanged database, returns an empty script. The check is an EXPECT,
    // so a difference is reported and the caller's later queries still run.
    void RoundTrip() {
        Operation([](TcTransformations& aTrafo) { aTrafo.ReverseEngineering(false); });
        EXPECT_EQ(Operation([](TcTransformations& aTrafo) { aTrafo.ForwardEngineering(false); }), "");
    }
};

TEST_F(ReverseTest, SampleApplicationRoundTrips) {
    // The new database is built before the assignment destroys the fixture's first one. The swap
    // has to come before the round trip, so that the models are filled in the same database that
    // Rows reads below.
    Database = std::make_unique<PlatformDatabase>(true);
    RoundTrip();
    EXPECT_EQ(
        Rows("SELECT Identifier, GenerateKey FROM Orv$Class WHERE Type_ = 'C' AND IsSystem = 'N' ORDER BY 1"),
        (std::vector<std::string>{"CUSTOMER|Y", "ORDERLINE|Y", "ORDERS|Y", "PRODUCT|Y"}));
}

// The script holds one of each construct the models must carry: domains with defaults and checks,
// a computed column, a cascading foreign key, unique and descending indexes, a view and a trigger.
// The tables are committed before the inserts because Firebird lets data in only after that. The
// row's 'new' passes the check of R_CODE only because the trigger turns it into 'NEW' first.
TEST_F(ReverseTest, FixtureSchemaRoundTrips) {
    auto engine = ConnectScriptEngine(Database->Path(), false);
    RunScript(
        *engine,
        "CREATE DOMAIN R_KEY AS INTEGER NOT NULL;\n"
        "CREATE DOMAIN R_CODE AS VARCHAR(10) DEFAULT 'NEW' NOT NULL CHECK (VALUE IN ('NEW', 'OLD'));\n"
        "CREATE DOMAIN R_AMOUNT AS NUMERIC(15, 2) DEFAULT 0 CHECK (VALUE >= 0);\n"
        "CREATE DOMAIN R_TEXT AS VARCHAR(40);\n"
        "CREATE TABLE R_GROUP (ID R_KEY, NAME R_TEXT, CONSTRAINT PK_R_GROUP PRIMARY KEY (ID));\n"
        "CREATE TABLE R_ITEM (ID R_KEY, R_GROUP R_KEY, CODE R_CODE, PRICE R_AMOUNT, QUANTITY R_AMOUNT, "
        "TOTAL COMPUTED BY (PRICE * QUANTITY), CONSTRAINT PK_R_ITEM PRIMARY KEY (ID), CONSTRAINT "
        "FK_R_ITEM_GROUP FOREIGN KEY (R_GROUP) REFERENCES R_GROUP (ID) ON DELETE CASCADE ON UPDATE "
        "CASCADE);\n"
        "CREATE UNIQUE INDEX UX_R_ITEM ON R_ITEM (R_GROUP, CODE);\n"
        "CREATE DESCENDING INDEX IX_R_ITEM_PRICE ON R_ITEM (PRICE, QUANTITY);\n"
        "CREATE VIEW R_EXPENSIVE AS SELECT ID, CODE FROM R_ITEM WHERE PRICE > 100;\n"
        "SET TERM !! ;\n"
        "CREATE TRIGGER R_ITEM_BI FOR R_ITEM BEFORE INSERT AS BEGIN NEW.CODE = UPPER(NEW.CODE); END !!\n"
        "SET TERM ; !!\n"
        "COMMIT;\n"
        "INSERT INTO R_GROUP (ID, NAME) VALUES (1, 'one');\n"
        "INSERT INTO R_ITEM (ID, R_GROUP, CODE, PRICE, QUANTITY) VALUES (1, 1, 'new', 200, 2);\n"
        "COMMIT;\n",
        "fixture");
    engine->Disconnect();
    RoundTrip();
    // the model holds what the schema has
    EXPECT_EQ(
        Rows("SELECT C.Identifier, A.RefersToType, R.Identifier, A.ORW_Indicator FROM Orv$Attribute A JOIN "
             "Orv$Class C ON C.ID = A.PartOf JOIN Orv$Class R ON R.ID = A.RefersTo WHERE C.Identifier = "
             "'R_ITEM' AND A.Identifier = 'R_GROUP'"),
        std::vector<std::string>{"R_ITEM|C|R_GROUP|O"});
    // Ordering by identifier puts IX_R_ITEM_PRICE first, so "S|2" is the plain index and "U|2" the
    // unique one, each over two columns.
    EXPECT_EQ(Rows("SELECT R.Type_, R.NrOfAttributes FROM Orv$Rule R WHERE R.Identifier IN ('UX_R_ITEM', "
                   "'IX_R_ITEM_PRICE') ORDER BY R.Identifier"),
              (std::vector<std::string>{"S|2", "U|2"}));
    // The check IN ('NEW', 'OLD') must arrive as two separate rule values, found through the value
    // rule of the class that stands for the domain.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$RuleValue V JOIN Orv$Class C ON C.ValueRule = V.Rule_ WHERE "
                   "C.Identifier = 'R_CODE'"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(Rows("SELECT CalculatedInBackground FROM Orv$Column WHERE Identifier = 'TOTAL'"),
              std::vector<std::string>{"Y"});
    // The view itself is read, not its model: the single item costs 200, which is over the view's
    // limit of 100, so one row comes back.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM R_EXPENSIVE"), std::vector<std::string>{"1"});
}

// A renamed attribute forces the foreign key and the descending index to be written again. The
// update and delete rules differ on purpose, so that losing one or swapping the two shows in the
// catalogue.
TEST_F(ReverseTest, KeysWrittenAgainKeepTheirActionsAndOrder) {
    auto engine = ConnectScriptEngine(Database->Path(), false);
    RunScript(
        *engine,
        "CREATE TABLE A_P (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE TABLE A_C (ID INTEGER NOT NULL "
        "PRIMARY KEY, P_ID INTEGER, CONSTRAINT FK_A_C_P FOREIGN KEY (P_ID) REFERENCES A_P (ID) ON DELETE "
        "CASCADE ON UPDATE SET NULL);\nCREATE DESCENDING INDEX IX_A_C_P ON A_C (P_ID);\nCOMMIT;\nINSERT INTO "
        "A_P VALUES (1);\nINSERT INTO A_C VALUES (1, "
        "1);\nCOMMIT;\n",
        "fixture");
    engine->Disconnect();
    RoundTrip();
    // the rename rebuilds the column: its foreign key is dropped and written again
    Exec({"UPDATE Orv$Attribute SET Identifier = 'PARENT_ID' WHERE Identifier = 'P_ID'"});
    const std::string script = Operation([](TcTransformations& aTrafo) { aTrafo.ForwardEngineering(false); });
    // These are ASSERTs because the rest depends on them: if the key were never dropped, finding
    // its actions intact afterwards would prove nothing, and a script with a manual part must not
    // be run.
    ASSERT_NE(script.find("ALTER TABLE A_C DROP CONSTRAINT FK_A_C_P;"), std::string::npos) << script;
    ASSERT_EQ(script.find("** manual **"), std::string::npos) << script;
    Execute({script});
    // Update rule first, then delete rule. TRIM is needed because the system tables pad these
    // names with blanks.
    EXPECT_EQ(Rows("SELECT TRIM(RDB$Update_Rule), TRIM(RDB$Delete_Rule) FROM RDB$Ref_Constraints WHERE "
                   "RDB$Constraint_Name = 'FK_A_C_P'"),
              std::vector<std::string>{"SET NULL|CASCADE"});
    // Firebird marks a descending index with type 1; an ascending one has 0 or null here.
    EXPECT_EQ(Rows("SELECT RDB$Index_Type FROM RDB$Indices WHERE RDB$Index_Name = 'IX_A_C_P'"),
              std::vector<std::string>{"1"});
    // The row's value 1 must have moved to the renamed column, so the rebuild may not lose data.
    EXPECT_EQ(Rows("SELECT PARENT_ID FROM A_C"), std::vector<std::string>{"1"});
}

// Reverse engineering runs a second time over models that are already filled, which has to update
// the existing domains without carrying the settings of one over to the other.
TEST_F(ReverseTest, EachDomainKeepsItsOwnDisplaySettings) {
    auto engine = ConnectScriptEngine(Database->Path(), false);
    RunScript(
        *engine,
        "CREATE DOMAIN W_A AS VARCHAR(10);\nCREATE DOMAIN W_B AS INTEGER;\nCREATE TABLE W_T (ID W_B NOT "
        "NULL, NAME W_A, CONSTRAINT PK_W_T PRIMARY KEY (ID));\nCOMMIT;\n",
        "fixture");
    engine->Disconnect();
    RoundTrip();
    // These values are set only in the model, so the database cannot supply them again: if the
    // second run overwrote them, they would be gone.
    Exec({"UPDATE Orv$Domain SET DisplayLength = 7, DisplayFormat = '#0' WHERE Identifier = 'W_B'"});
    // one domain changes its type (its display settings follow), the other only its default
    engine = ConnectScriptEngine(Database->Path(), false);
    RunScript(*engine, "ALTER DOMAIN W_A TYPE VARCHAR(30);\nALTER DOMAIN W_B SET DEFAULT 5;\nCOMMIT;\n",
              "change");
    engine->Disconnect();
    // Only the reverse step runs here, since the test is about what it leaves in Orv$Domain and
    // not about a script.
    Operation([](TcTransformations& aTrafo) { aTrafo.ReverseEngineering(false); });
    EXPECT_EQ(Rows("SELECT Identifier, Length_, DefaultValue, DisplayLength, DisplayFormat FROM Orv$Domain "
                   "WHERE Identifier IN ('W_A', 'W_B') ORDER BY 1"),
              (std::vector<std::string>{"W_A|30|<null>|20|<null>", "W_B|<null>|5|7|#0"}));
}

} // namespace
} // namespace vor::test
