// The driver-parameter binding on a real embedded database.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "firebird/fb_test_support.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "firebird/services/fd_database.hpp"

namespace vor::test {
namespace {

// Runs the driver-style database class against a temporary embedded database, from its connection
// parameters to statements, generators, file parameters and the transaction handle. The fixture
// creates and commits a two-row table T through its own connection, and each test then opens
// further connections to the same path with Make. Work goes through the connection's transaction,
// so the order of commit, query and release matters in the tests.
class DriverParamsDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // A configured host means the tests run against a server, while these connect by local
        // path. GTEST_SKIP returns from SetUp at once, so Temp stays null, and the test body is
        // not run.
        if (!TcFbTestTarget::FromEnvironment().Host.empty()) {
            GTEST_SKIP() << "embedded only";
        }
        RegisterFirebirdDataSetLayer();
        Temp = std::make_unique<TcTempDatabase>();
        Temp->DB().ExecSQL("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        // The table has to be committed before rows can go in. The second commit makes those rows
        // visible to the connections the tests open.
        Temp->DB().Transaction().Commit();
        Temp->DB().ExecSQL("INSERT INTO T VALUES (1, 'one')");
        Temp->DB().ExecSQL("INSERT INTO T VALUES (2, 'two')");
        Temp->DB().Transaction().Commit();
    }
    std::unique_ptr<TcDatabase_FD> Make() {
        std::unique_ptr<TcDatabase> db = TcDatabase_FD::CreateDatabaseObject();
        // Ownership moves from the base pointer to the derived one. The cast is unchecked and
        // relies on CreateDatabaseObject building a TcDatabase_FD.
        return std::unique_ptr<TcDatabase_FD>(static_cast<TcDatabase_FD*>(db.release()));
    }
    // Outlives the databases made in a test body, because those locals are destroyed before the
    // fixture.
    std::unique_ptr<TcTempDatabase> Temp;
};

TEST_F(DriverParamsDatabase, ParameterLinesAndLogin) {
    auto db = Make();
    db->Connect("Database=" + Temp->Path() + ";Protocol=Local;DriverID=FB", "SYSDBA", "pw", {});
    EXPECT_TRUE(db->Connected());
    EXPECT_FALSE(db->LoginPrompt());
    // The given string is split at the semicolons with its order kept, and the login is appended
    // after it.
    EXPECT_EQ(db->Params(), (std::vector<std::string>{"Database=" + Temp->Path(), "Protocol=Local",
                                                      "DriverID=FB", "user_name=SYSDBA", "password=pw"}));
    db->Disconnect();

    // A user in the parameters is kept; role and character set follow.
    auto own = Make();
    // Set before Connect, since the character set is written into the parameters while connecting.
    own->SetCharacterSet("UTF8");
    // SOMEONE is dropped because the parameters already name a user, and the key matches although
    // its case differs from the appended user_name. The password is still added.
    own->Connect("Database=" + Temp->Path() + ";User_Name=SYSDBA", "SOMEONE", "pw", "RDB$ADMIN");
    EXPECT_EQ(own->Params(),
              (std::vector<std::string>{"Database=" + Temp->Path(), "User_Name=SYSDBA", "password=pw",
                                        "RoleName=RDB$ADMIN", "CharacterSet=UTF8"}));
    // Asks the server who is logged in, which shows that the kept user was really used and not
    // just listed.
    EXPECT_EQ(TrimRight(own->Transaction().GetDBStr("SELECT CURRENT_USER FROM RDB$DATABASE")), "SYSDBA");

    auto prompt = Make();
    prompt->Connect("Database=" + Temp->Path() + ";User_Name=SYSDBA", "SYSDBA", "", {});
    // An empty password is what turns the prompt on, even though a user is known.
    EXPECT_TRUE(prompt->LoginPrompt());
    EXPECT_EQ(prompt->Params().size(), 2u); // neither user nor password added

    auto bad = Make();
    // The misspelled key is deliberate: an unknown parameter has to raise an error and not be
    // ignored.
    EXPECT_THROW(bad->Connect("Databse=" + Temp->Path(), "SYSDBA", "pw", {}), EDeveloper);
}

TEST_F(DriverParamsDatabase, StatementsFieldsAndParameters) {
    auto db = Make();
    db->Connect("Database=" + Temp->Path(), "SYSDBA", "pw", {});
    TcTransaction& ta = db->Transaction();

    auto select = ta.CreateQry("SELECT ID, NAME FROM T WHERE ID = :ID");
    EXPECT_FALSE(select->PrepareBeforeParamFetch());
    EXPECT_EQ(select->ParamCount(), 1); // known from the text
    // Reading the parameter count must not have prepared the statement as a side effect.
    EXPECT_FALSE(select->Prepared());
    select->ParamByName("ID").SetAsInteger(2);
    select->Execute(); // a SELECT run through Execute opens its result
    ASSERT_TRUE(select->Active());
    EXPECT_EQ(select->FieldByName("NAME").AsString(), "two");
    EXPECT_EQ(select->FieldByName("ID").FieldType(), ftInteger);
    TMemoryStream stream;
    try {
        select->FieldByName("ID").SaveToStream(stream);
        FAIL() << "an integer field was saved to a stream";
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Cannot save field ID to stream.");
    }

    const int32_t before = ta.ModificationCount();
    ta.ExecSQL("UPDATE T SET NAME = 'uno' WHERE ID = 1");
    // Compared with a starting value, so earlier statements in the transaction do not matter.
    EXPECT_EQ(ta.ModificationCount(), before + 1);
    select->ParamByName("ID").SetAsInteger(1); // closes the open result
    EXPECT_FALSE(select->Active());
    select->Open();
    // The update is not committed, but the query runs in the same transaction and therefore sees
    // it.
    EXPECT_EQ(select->FieldByName("NAME").AsString(), "uno");
    select.reset();
    EXPECT_EQ(ta.GetDBInt("SELECT COUNT(*) FROM T"), 2);

    try {
        db->CreateDS("SELECT * FROM T");
        FAIL() << "a data set was made";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("Not implemented yet."), std::string::npos) << e.Message();
    }
    // Server errors go through the layer: the statement is appended.
    try {
        ta.ExecSQL("INSERT INTO T VALUES (1, 'dup')");
        FAIL() << "a duplicate key was inserted";
    } catch (const EDeveloper& e) {
        // No translation takes place on this path: the error stays an EDeveloper, with the failed
        // statement in parentheses.
        EXPECT_NE(e.Message().find("(INSERT INTO T VALUES (1, 'dup'))"), std::string::npos) << e.Message();
    }
    ta.Rollback();
}

TEST_F(DriverParamsDatabase, GeneratorsFileParametersAndHandles) {
    auto db = Make();
    db->Connect("Database=" + Temp->Path(), "SYSDBA", "pw", {});
    TcTransaction& ta = db->Transaction();
    ta.ExecSQL("CREATE SEQUENCE G_T");
    ta.ExecSQL("CREATE TABLE B (ID INTEGER, DATA BLOB SUB_TYPE 0, NOTE VARCHAR(20))");
    ta.Commit();

    // Generator names are written into the statement: only names pass.
    auto q = ta.CreateQry("SELECT 1 FROM RDB$DATABASE");
    // The first value of a new sequence is 1. The quoted spelling then yields 2, which shows that
    // both forms reach the same generator.
    EXPECT_EQ(q->GetGeneratorValue("G_T"), 1);
    EXPECT_EQ(q->GetGeneratorValue("\"G_T\""), 2);
    // In turn: text after the name, an empty name, a leading digit, quotes inside quotes, and an
    // unquoted space.
    for (const char* bad : {"G_T, 1) FROM T --", "", "1G", "\"A\"B\"", "G T"}) {
        try {
            q->GetGeneratorValue(bad);
            FAIL() << "accepted " << bad;
        } catch (const EDeveloper& e) {
            EXPECT_EQ(e.Message(), Format("Invalid generator name %s.", {std::string(bad)}));
        }
    }
    q.reset();

    // A parameter loads a file as a blob, or as text when it holds text.
    const std::string file = (std::filesystem::path(Temp->Path()).parent_path() / "param.bin").string();
    // The length is given because the text begins with a zero byte, at which a plain literal would
    // end. The literal is split because the b would otherwise be read as part of the hexadecimal
    // escape.
    const std::string bytes("\x00\x01\xFF"
                            "blob",
                            7);
    {
        // The block closes the file, so its content is written before a parameter loads it.
        TFileStream out(file, TFileStream::TMode::fmCreate);
        out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    auto insert = ta.CreateQry("INSERT INTO B (ID, DATA, NOTE) VALUES (1, :DATA, :NOTE)");
    insert->ParamByName("DATA").LoadFromFile(file);
    // Putting text in first is what makes the following load yield a string; DATA is loaded
    // without any earlier value.
    insert->ParamByName("NOTE").SetAsString("old");
    insert->ParamByName("NOTE").LoadFromFile(file);
    EXPECT_EQ(insert->ParamByName("NOTE").AsVariant().Type(), VarType::String);
    // Replaces the loaded bytes, so the row is stored with ordinary text in NOTE.
    insert->ParamByName("NOTE").SetAsString("note");
    insert->Execute();
    EXPECT_THROW(insert->ParamByName("DATA").LoadFromFile(file + ".missing"), Exception);
    insert.reset();
    auto read = ta.ExecQry("SELECT DATA FROM B WHERE ID = 1");
    // All seven bytes have to return, including the leading zero byte.
    EXPECT_EQ(read->GetFields(0).AsVariant().AsString(), bytes);
    read.reset();

    // The driver's transaction handle exists only while a transaction runs.
    ta.Commit();
    try {
        // The commit has just ended the transaction, so asking for the handle raises an error
        // instead of returning null.
        ta.NativeHandle();
        FAIL() << "a handle without a transaction";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("NIY"), std::string::npos) << e.Message();
    }
    ta.StartTransaction();
    EXPECT_NE(ta.NativeHandle(), nullptr);
    ta.Rollback();
}

} // namespace
} // namespace vor::test
