// The scripter in the platform's database services: the platform database
// runs its SQL scripts through it, and it maintains the accounts of the
// security database through the server's security service.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "fb_fixture.hpp"
#include "firebird/fb_test_support.hpp"
#include "firebird/services/database_vor.hpp"
#include "firebird/services/fb_services.hpp"
#include "sqlscript/sql_script_runner.hpp"

namespace vor::test {
namespace {

class PlatformScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        Temp = std::make_unique<TcTempDatabase>();
        std::unique_ptr<TcDatabase> db = TcDatabase_IBX_Vor::CreateDatabaseObject();
        DB.reset(static_cast<TcDatabase_IBX_Vor*>(db.release()));
        DB->Connect(Temp->ConnectString(), Temp->Target().UserName, Temp->Target().Password, {});
        // Rows of a temporary table are seen only by the attachment that wrote them.
        DB->ExecSQL("CREATE GLOBAL TEMPORARY TABLE MINE (ID INTEGER) ON COMMIT PRESERVE ROWS");
        DB->Transaction().Commit();
    }
    void TearDown() override {
        SetSQLScriptRunner(nullptr);
        DB.reset();
        Temp.reset();
    }
    std::unique_ptr<TcTempDatabase> Temp;
    std::unique_ptr<TcDatabase_IBX_Vor> DB;
};

TEST_F(PlatformScriptTest, ScriptsRunOnTheConnectionsOwnAttachment) {
    SetSQLScriptRunner(nullptr);
    try {
        DB->ExecuteSQLScript("INSERT INTO MINE VALUES (1);");
        FAIL() << "a script ran without a runner";
    } catch (const EDeveloper& e) {
        EXPECT_NE(e.Message().find("RegisterSQLScriptRunner"), std::string::npos) << e.Message();
    }

    RegisterSQLScriptRunner();
    DB->ExecuteSQLScript("CREATE TABLE T (ID INTEGER);\nCOMMIT;\n"
                         "INSERT INTO T VALUES (1);\nINSERT INTO MINE VALUES (2);\nCOMMIT;\n"
                         "INSERT INTO T VALUES (3);\n");
    ASSERT_TRUE(DB->Connected()) << "the script leaves the attachment open";
    EXPECT_EQ(DB->Transaction().GetDBInt("SELECT SUM(ID) FROM T"), 4);
    EXPECT_EQ(DB->Transaction().GetDBInt("SELECT COUNT(*) FROM MINE"), 1);
    DB->Transaction().Commit();

    // Errors of the script reach the caller; the connection goes on.
    EXPECT_THROW(DB->ExecuteSQLScript("INSERT INTO MISSING VALUES (1);"), Exception);
    EXPECT_EQ(DB->Transaction().GetDBInt("SELECT COUNT(*) FROM T"), 2);
    DB->Transaction().Commit();

    DB->Disconnect();
    EXPECT_THROW(DB->ExecuteSQLScript("COMMIT;"), EDeveloper);
}

// A security service that cannot be reached: raised, or left in LastOutput
// when errors are suppressed; never with the password.
TEST(ScripterSecurityDatabase, FailuresRaiseOrGoToLastOutput) {
    TcDBScripter_IB engine;
    engine.SetServerName("127.0.0.1");
    engine.SetPort(1); // nothing listens there
    engine.SetUserName("SYSDBA");
    engine.SetPassword("Admin-Pw-3");
    const std::function<void()> operations[] = {
        [&] { engine.AddUserToSecurityDatabase("VOR_NOBODY", "New-Pw-4"); },
        [&] { engine.ModifyUserInSecurityDatabase("VOR_NOBODY", "New-Pw-4"); },
        [&] { engine.DeleteUserFromSecurityDatabase("VOR_NOBODY"); },
    };
    for (const auto& operation : operations) {
        engine.SetSuppressExceptions(false);
        try {
            operation();
            ADD_FAILURE() << "reached a service on port 1";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().find("Pw-"), std::string::npos) << e.Message();
        }
        engine.SetSuppressExceptions(true);
        engine.SetLastOutput("");
        EXPECT_NO_THROW(operation());
        EXPECT_NE(engine.LastOutput(), "");
        EXPECT_EQ(engine.LastOutput().find("Pw-"), std::string::npos) << engine.LastOutput();
    }
}

// Through a server (VOR_TEST_FB_HOST): an added account logs in, a modified
// one with its new password only, a deleted one not at all.
TEST(ScripterServerUsers, AddedModifiedAndDeletedAccounts) {
    const TcFbTestTarget target = TcFbTestTarget::FromEnvironment();
    if (target.Host.empty()) GTEST_SKIP() << "needs a Firebird server (VOR_TEST_FB_HOST)";
    const auto logsIn = [&](const std::string& aUser, const std::string& aPassword) {
        try {
            TcFbServiceManager service(target.Host, aUser, aPassword);
            return true;
        } catch (const EDatabaseError&) {
            return false;
        }
    };
    TcDBScripter_IB engine;
    engine.SetServerName(target.Host);
    engine.SetUserName(target.UserName);
    engine.SetPassword(target.Password);
    const std::string login = "VOR_SCRIPT_USER";
    engine.SetSuppressExceptions(true);
    engine.DeleteUserFromSecurityDatabase(login); // left over by an aborted run
    engine.SetSuppressExceptions(false);

    engine.AddUserToSecurityDatabase(login, "Script-Pw-1");
    EXPECT_TRUE(logsIn(login, "Script-Pw-1"));
    EXPECT_FALSE(logsIn(login, "Script-Pw-2"));
    EXPECT_THROW(engine.AddUserToSecurityDatabase(login, "Script-Pw-1"), Exception) << "exists already";

    engine.ModifyUserInSecurityDatabase(login, "Script-Pw-2");
    EXPECT_FALSE(logsIn(login, "Script-Pw-1"));
    EXPECT_TRUE(logsIn(login, "Script-Pw-2"));

    engine.DeleteUserFromSecurityDatabase(login);
    EXPECT_FALSE(logsIn(login, "Script-Pw-2"));
}

} // namespace
} // namespace vor::test
