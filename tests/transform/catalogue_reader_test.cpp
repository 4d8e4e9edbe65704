// Reading the catalogue of the sample application into the schema picture:
// keys, constraints, references and dependants as the script writer needs
// them.
#include "core/exceptions.hpp"
#include "transform/schema_picture.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// Builds a database with a few extra objects, reads its catalogue into a picture of tables,
// columns, indexes, domains and dependants, and checks that picture and the script that changes to
// it write. SetUp creates the objects over a connection that is closed before Read opens the one
// under test. Read keeps the connection in db and the transformation in trafo, so both last until
// TearDown, while the picture belongs to the calling test and is gone by then. Two tests go on to
// change the picture and look at the text gathered in its Script.
class CatalogueReaderTest : public TransformFixture {
protected:
    void SetUp() override {
        Database = std::make_unique<PlatformDatabase>(true);
        auto engine = ConnectScriptEngine(Database->Path(), false);
        // D_PARAM is used by a procedure parameter alone, D_SHARED by a parameter and by PAIR.S;
        // PAIR has a key of two columns and PAIRREF refers to both. SET TERM switches the
        // terminator to !! because the procedure and trigger bodies hold semicolons of their own.
        RunScript(
            *engine,
            "CREATE DOMAIN D_PARAM AS INTEGER;\n"
            "CREATE DOMAIN D_SHARED AS INTEGER;\n"
            "CREATE TABLE PAIR (A INTEGER NOT NULL, B INTEGER NOT NULL, S D_SHARED, CONSTRAINT PK_PAIR "
            "PRIMARY KEY (A, B));\n"
            "CREATE TABLE PAIRREF (A INTEGER, B INTEGER, CONSTRAINT FK_PAIRREF FOREIGN KEY (A, B) "
            "REFERENCES PAIR (A, B));\n"
            "CREATE VIEW V_CUSTOMER AS SELECT Name FROM Customer;\n"
            "SET TERM !! ;\n"
            "CREATE PROCEDURE P_ONE (X D_PARAM, Y D_SHARED) RETURNS (Z INTEGER) AS BEGIN Z = X; SUSPEND; "
            "END !!\n"
            "CREATE TRIGGER T_PAIR FOR PAIR ACTIVE BEFORE UPDATE POSITION 3 AS BEGIN NEW.S = NEW.S + 1; END "
            "!!\n"
            "SET TERM ; !!\n"
            "COMMIT;\n",
            "setup");
        engine->Disconnect();
    }
    // Call it once in a test: db is assigned before trafo, so a second call would replace the
    // connection that the first transformation still stands on. The log callback is set before
    // ReadCatalogue, since the messages come while the catalogue is read.
    std::unique_ptr<TcfsDatabase> Read(std::vector<std::string>* aLog = nullptr) {
        db = Database->Connect();
        trafo = std::make_unique<TcTransformations>(db->Transaction(), 33);
        if (aLog != nullptr) trafo->OnAddToLog = [aLog](const std::string& aLine) { aLog->push_back(aLine); };
        return trafo->ReadCatalogue();
    }
    // The check on trafo covers a test that stopped before Read. The transformation was built on
    // db's transaction, so it is rolled back and released before the connection goes.
    void TearDown() override {
        if (trafo) trafo->TAM().Rollback();
        trafo.reset();
        db.reset();
        TransformFixture::TearDown();
    }
    std::unique_ptr<TcDatabase> db;
    std::unique_ptr<TcTransformations> trafo;
};

TEST_F(CatalogueReaderTest, TablesKeysReferencesAndDependants) {
    std::unique_ptr<TcfsDatabase> picture = Read();
    TcfsTable* customer = picture->Tables.Find("CUSTOMER");
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(picture->Tables.Find("V_CUSTOMER"), nullptr); // a view is no table
    EXPECT_TRUE(customer->HasValidGenerator());
    EXPECT_EQ(customer->PrimaryKeyColumnIdentifier, "ID");
    std::vector<std::string> order;
    for (const TcfsColumn* column : customer->OrderedColumns)
        order.push_back(column->Identifier);
    EXPECT_EQ(order, (std::vector<std::string>{"ID", "CODE", "NAME", "CITY", "EMAIL", "BLOCKED"}));
    EXPECT_TRUE(customer->Columns.Find("BLOCKED")->Required);
    EXPECT_EQ(customer->Columns.Find("BLOCKED")->DefaultValue, std::optional<std::string>("N"));

    // constraints carry the constraint's name; indexes of foreign keys are not indexes here
    ASSERT_NE(picture->Indexes.Find("PK_CUSTOMER"), nullptr);
    EXPECT_TRUE(picture->Indexes.Find("PK_CUSTOMER")->Primary);
    EXPECT_TRUE(picture->Indexes.Find("UC1_CUSTOMER")->Unique);
    EXPECT_EQ(picture->Indexes.Find("FK1_ORDERS"), nullptr);
    const TcfsIndex* pair = picture->Indexes.Find("UC1_ORDERLINE");
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->Columns.size(), 2u);
    EXPECT_EQ(pair->Columns[0]->Identifier + "," + pair->Columns[1]->Identifier, "ORDERS,SEQNR");
    EXPECT_TRUE(pair->Columns[1]->Indexes.Contains(pair));
    // a key of two columns has no key column
    EXPECT_EQ(picture->Tables.Find("PAIR")->PrimaryKeyColumnIdentifier, "");
    // The empty identifier above does not mean that the table has no key; the count still says 2.
    EXPECT_EQ(picture->Tables.Find("PAIR")->NrOfColumnsInPrimaryKey, 2);

    // single-column foreign keys on both ends; a composite one is not read
    TcfsColumn* reference = picture->Tables.Find("ORDERS")->Columns.Find("CUSTOMER");
    EXPECT_EQ(reference->ForeignKeyIdentifier, "FK1_ORDERS");
    EXPECT_EQ(reference->ReferredColumn, customer->Columns.Find("ID"));
    EXPECT_TRUE(customer->Columns.Find("ID")->ReferencingColumns.Contains(reference));
    EXPECT_EQ(picture->FindForeignKey("FK_PAIRREF"), nullptr);
    // Looking up a foreign key by name gives the column that carries it, not an object of its own.
    EXPECT_EQ(picture->FindForeignKey("FK1_ORDERS"), reference);

    // the key trigger depends on the generator and the key column; the view on the column it reads
    ASSERT_NE(customer->Trigger, nullptr);
    ASSERT_NE(customer->Generator, nullptr);
    EXPECT_EQ(customer->Trigger->Table, customer);
    EXPECT_TRUE(customer->Generator->OtherConstructs.Contains(customer->Trigger));
    EXPECT_TRUE(customer->Columns.Find("ID")->OtherConstructs.Contains(customer->Trigger));
    const TcfsOtherConstruct* view = picture->OtherConstructs.Find("1-V_CUSTOMER");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(customer->Columns.Find("NAME")->OtherConstructs.Contains(view));

    // a domain only procedure parameters use is not read; one a table uses too is
    EXPECT_EQ(picture->Domains.Find("D_PARAM"), nullptr);
    ASSERT_NE(picture->Domains.Find("D_SHARED"), nullptr);
    EXPECT_TRUE(
        picture->Domains.Find("D_SHARED")->Columns.Contains(picture->Tables.Find("PAIR")->Columns.Find("S")));
}

TEST_F(CatalogueReaderTest, KeyTriggersNotWrittenByTheSystemStopTheRunAfterEveryMessage) {
    auto engine = ConnectScriptEngine(Database->Path(), false);
    // Both triggers keep the names of the ones just dropped but fill Code instead of the key, so
    // the name alone cannot make them pass as key triggers.
    RunScript(
        *engine,
        "DROP TRIGGER TGCustomer;\nDROP TRIGGER TGProduct;\nCOMMIT;\nSET TERM !! ;\n"
        "CREATE TRIGGER TGCustomer FOR Customer BEFORE INSERT AS BEGIN NEW.Code = UPPER(NEW.Code); END !!\n"
        "CREATE TRIGGER TGProduct FOR Product BEFORE INSERT AS BEGIN NEW.Code = UPPER(NEW.Code); END !!\n"
        "SET TERM ; !!\nCOMMIT;\n",
        "triggers");
    engine->Disconnect();
    std::vector<std::string> log;
    // The inner catch checks the message and throws again, because EXPECT_THROW has to see the
    // exception leave the statement. Another exception type would pass the inner catch by and fail
    // the outer check.
    EXPECT_THROW(
        try { Read(&log); } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), "Cannot continue due to incompatible generator triggers.");
            throw;
        },
        EUser);
    int messages = 0;
    for (const std::string& line : log)
        if (line.find("is reserved to generate the primary key value of table") != std::string::npos)
            ++messages;
    // Two replaced triggers give two messages, so reading went on past the first one before it
    // threw. The lines outlast the exception because the callback writes to the test's own vector.
    EXPECT_EQ(messages, 2);
}

TEST_F(CatalogueReaderTest, ProceduresAndTriggersAreDroppedAndWrittenAgain) {
    std::unique_ptr<TcfsDatabase> picture = Read();
    TcfsDomain* shared = picture->Domains.Find("D_SHARED");
    ASSERT_NE(shared, nullptr);
    // D_SHARED is used by parameter Y of P_ONE and by PAIR.S, which T_PAIR reads and sets, so
    // changing it must take both out of the way first.
    picture->ChangeDomain(*shared, "INT", -1, -1, std::nullopt, false, {}, false);
    picture->EnableOtherConstructs();
    const std::string text = picture->Script.Text();
    // The strings are searched one by one, so the loop does not check their order. The parameters
    // appear with the plain type Integer in place of their domains.
    for (const char* expected :
         {// the procedure is emptied before it is dropped, the column's trigger dropped
          "SET TERM !! ;\r\nALTER PROCEDURE P_ONE (\r\n   X Integer, Y Integer\r\n) RETURNS (\r\n   Z "
          "Integer\r\n) AS\r\nBEGIN END !!\r\nSET TERM ; !!\r\n",
          "DROP PROCEDURE P_ONE;", "DROP TRIGGER T_PAIR;",
          // written again: the shell first, then trigger and body as manual work
          "SET TERM !! ;\r\nCREATE PROCEDURE P_ONE \r\nAS\r\nBEGIN EXIT; END !!\r\nSET TERM ; !!",
          "** manual ** // Please recreate Procedure P_ONE\r\nSET TERM !! ;\r\nALTER PROCEDURE P_ONE (",
          "BEGIN Z = X; SUSPEND; END !!",
          "** manual ** // Please recreate Trigger T_PAIR\r\nSET TERM !! ;\r\nCREATE TRIGGER T_PAIR FOR PAIR "
          "ACTIVE BEFORE UPDATE POSITION 3\r\nAS BEGIN NEW.S = NEW.S + 1; END !!\r\nSET TERM ; !!"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
    // ALTER PROCEDURE needs a procedure that exists, so the empty shell has to come before the
    // step that puts the real body back.
    EXPECT_LT(text.find("CREATE PROCEDURE P_ONE"), text.find("Please recreate Procedure P_ONE"));
    for (const TcfsOtherConstruct* other : picture->OtherConstructs)
        EXPECT_EQ(other->Disabled, 0) << other->Identifier;
}

TEST_F(CatalogueReaderTest, ACheckConstraintTriggerIsNotDroppedButMarkedManual) {
    std::unique_ptr<TcfsDatabase> picture = Read();
    TcfsColumn* blocked = picture->Tables.Find("CUSTOMER")->Columns.Find("BLOCKED");
    // Firebird carries out a CHECK constraint through triggers named CHECK_ and a number; without
    // one on this column the test would prove nothing.
    ASSERT_FALSE(blocked->OtherConstructs.Empty());
    picture->RenameColumn(*blocked, "IS_BLOCKED");
    const std::string text = picture->Script.Text();
    EXPECT_EQ(text.find("DROP TRIGGER CHECK_"), std::string::npos) << text;
    EXPECT_NE(text.find("** manual ** // Please recreate the check constraint of trigger CHECK_"),
              std::string::npos)
        << text;
    EXPECT_TRUE(picture->ManualInterventionRequired);
    const size_t lines = static_cast<size_t>(picture->Script.Count());
    picture->EnableOtherConstructs();
    EXPECT_EQ(static_cast<size_t>(picture->Script.Count()), lines); // nothing written back
}

} // namespace
} // namespace vor::test
