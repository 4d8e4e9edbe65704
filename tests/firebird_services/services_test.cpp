// Backup and restore through the services API, and the users of the
// security database.
//
// The users live in a security database of the test run's own: the test
// program points the embedded engine at a private configuration folder (the
// system's configuration plus "SecurityDatabase") before the engine loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "services_fixture.hpp"
#include "support/private_engine_root.hpp"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

PrivateEngineRoot gEngineRoot;

using Services = PeopleDatabase;

// The embedded engine does not check passwords, but a backup without one asks
// for a login first.
const char* const kUncheckedPassword = "not-checked";

//! Answers the login dialog as a user would: confirms with UserName and
//! Password, or cancels; keeps what it was asked.
class TestLoginDialogs : public THeadlessDialogs {
public:
    TestLoginDialogs() { SetDialogs(this); }
    ~TestLoginDialogs() override { SetDialogs(nullptr); }
    bool LoginDialog(std::string_view aCaption, std::string& aUserName, std::string& aPassword) override {
        Asked.push_back(std::string(aCaption) + " [" + aUserName + "/" + aPassword + "]");
        if (!Confirm) return false;
        aUserName = UserName;
        aPassword = Password;
        return true;
    }
    bool Confirm = false;
    std::string UserName = "SYSDBA";
    std::string Password = kUncheckedPassword;
    std::vector<std::string> Asked;
};

TEST_F(Services, BackupAndRestoreKeepTheRows) {
    FillPeople(500);
    const fs::path folder = fs::path(Temp->Path()).parent_path();
    std::vector<std::string> lines;
    const std::string file =
        DB->BackupDatabase((folder / "people.fbk").string(), 0, "SYSDBA", kUncheckedPassword,
                           [&](const std::string& aLine) { lines.push_back(aLine); });
    EXPECT_EQ(file, (folder / "people.fbk").string());
    ASSERT_TRUE(fs::exists(file));
    EXPECT_GT(lines.size(), 5u); // progress of the backup, line by line

    const std::string restored = (folder / "restored.fdb").string();
    std::vector<std::string> restoreLines;
    TcFbServiceManager("", "SYSDBA", "").Restore(file, restored, false, [&](const std::string& aLine) {
        restoreLines.push_back(aLine);
    });
    EXPECT_FALSE(restoreLines.empty());
    auto db = TcDatabase::CreateInstance<TcDatabase_IBX>();
    db->Connect(restored, "SYSDBA", "", {});
    EXPECT_EQ(db->Transaction().GetDBInt("SELECT COUNT(*) FROM PEOPLE"), 500);
    EXPECT_EQ(db->Transaction().GetDBStr("SELECT NAME FROM PEOPLE WHERE ID = 321"), "N321");
    EXPECT_EQ(db->Transaction().GetDBInt("SELECT SUM(ID) FROM PEOPLE"), 500 * 501 / 2);
    db->DropDatabase();
}

TEST_F(Services, FailedBackupsAndRestoresRaise) {
    const fs::path folder = fs::path(Temp->Path()).parent_path();
    TcFbServiceManager service("", "SYSDBA", "");
    EXPECT_THROW(service.Backup((folder / "missing.fdb").string(), (folder / "x.fbk").string(), {}),
                 EIBError);
    EXPECT_THROW(service.Backup(Temp->Path(), (folder / "no" / "such" / "dir" / "x.fbk").string(), {}),
                 EIBError);
    {
        std::ofstream garbage(folder / "garbage.fbk");
        garbage << "this is not a backup";
    }
    EXPECT_THROW(service.Restore((folder / "garbage.fbk").string(), (folder / "r.fdb").string(), false, {}),
                 EIBError);
    EXPECT_FALSE(fs::exists(folder / "r.fdb") && fs::file_size(folder / "r.fdb") > 0 && [&] {
        auto db = TcDatabase::CreateInstance<TcDatabase_IBX>();
        try {
            db->Connect((folder / "r.fdb").string(), "SYSDBA", "", {});
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }());
    // The service stays usable after a failure.
    EXPECT_NO_THROW(service.Backup(Temp->Path(), (folder / "ok.fbk").string(), {}));
}

TEST_F(Services, NumberedBackupFilesRotate) {
    FillPeople(5);
    const fs::path folder = fs::path(Temp->Path()).parent_path();
    const std::string name = (folder / "app.fbk").string();
    for (int run = 0; run < 4; ++run) {
        EXPECT_EQ(DB->BackupDatabase(name, 3, "SYSDBA", kUncheckedPassword, {}),
                  (folder / "app.1.fbk").string());
    }
    EXPECT_TRUE(fs::exists(folder / "app.1.fbk"));
    EXPECT_TRUE(fs::exists(folder / "app.2.fbk"));
    EXPECT_TRUE(fs::exists(folder / "app.3.fbk"));
    EXPECT_FALSE(fs::exists(folder / "app.4.fbk")); // three files are kept
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(Services, MissingCredentialsAskForALoginFirst) {
    FillPeople(3);
    const fs::path folder = fs::path(Temp->Path()).parent_path();
    const std::string name = (folder / "login.fbk").string();
    const std::string newest = (folder / "login.1.fbk").string();
    struct Case {
        const char* UserName;
        const char* Password;
        bool Confirm;
        const char* Asked; // empty: no dialog
    };
    const Case cases[] = {
        {"SYSDBA", "", false, "SYSDBA login for backup [SYSDBA/]"},
        {"", "typed-before", false, "SYSDBA login for backup [/typed-before]"},
        {"", "", true, "SYSDBA login for backup [/]"},
        {"SYSDBA", kUncheckedPassword, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.UserName) + "/" + c.Password);
        TestLoginDialogs dialogs;
        dialogs.Confirm = c.Confirm;
        std::error_code ignored;
        fs::remove(newest, ignored);
        std::ofstream(folder / "login.2.fbk") << "older backup";
        int lines = 0;
        const std::string written =
            DB->BackupDatabase(name, 3, c.UserName, c.Password, [&](const std::string&) { ++lines; });
        EXPECT_EQ(dialogs.Asked, std::vector<std::string>(*c.Asked ? 1 : 0, c.Asked));
        const bool done = !*c.Asked || c.Confirm;
        EXPECT_EQ(written, done ? newest : "");
        EXPECT_EQ(fs::exists(newest), done);
        EXPECT_EQ(lines > 0, done);
        // A cancelled login leaves the numbered files where they were.
        EXPECT_EQ(fs::exists(folder / "login.3.fbk"), done);
        fs::remove(folder / "login.3.fbk", ignored);
    }
    // Without windows no one can log in: the backup is not made, and no error.
    std::string written = "unchanged";
    EXPECT_NO_THROW(written = DB->BackupDatabase(name, 0, "SYSDBA", "", {}));
    EXPECT_EQ(written, "");
    EXPECT_FALSE(fs::exists(name));
}

TEST(DatabaseURL, SplitsServerAndPath) {
    struct Case {
        const char* URL;
        const char* Server;
        const char* Path;
    } cases[] = {
        {"/data/app.fdb", "", "/data/app.fdb"},
        {"C:\\data\\app.fdb", "", "C:\\data\\app.fdb"},
        {" dbhost : /data/app.fdb ", "dbhost", "/data/app.fdb"},
        {"dbhost/3051:/data/app.fdb", "dbhost/3051", "/data/app.fdb"},
        {"app", "", "app"},
    };
    for (const auto& c : cases) {
        std::string server, path;
        SplitDatabaseURL(c.URL, server, path);
        EXPECT_EQ(server, c.Server) << c.URL;
        EXPECT_EQ(path, c.Path) << c.URL;
    }
}

class Users : public PeopleDatabase {
protected:
    void SetUp() override {
        if (gEngineRoot.Root.empty()) {
            GTEST_SKIP() << "no private engine configuration (FIREBIRD set or a server run)";
        }
        PeopleDatabase::SetUp();
        gEngineRoot.MakeSecurityDatabase();
    }
    bool UserExists(const std::string& aName) {
        TcFbUser user;
        return TcFbServiceManager("", "SYSDBA", "").FindUser(aName, user);
    }
};

TEST_F(Users, CreateModifyAndDelete) {
    const std::string login = "VOR_TEST_USER";
    ASSERT_FALSE(UserExists(login));
    DB->CreateOrModifyUser(login, "First-Pw-1", "SYSDBA", "");
    EXPECT_TRUE(UserExists(login));
    DB->CreateOrModifyUser(login, "Second-Pw-2", "SYSDBA", ""); // exists: modified
    EXPECT_TRUE(UserExists(login));

    Session->UserName = login;
    DB->ChangeCurrentUserPassword("Second-Pw-2", "Third-Pw-3");
    EXPECT_TRUE(UserExists(login));

    DB->DeleteUser(login, "SYSDBA", "");
    EXPECT_FALSE(UserExists(login));
    EXPECT_NO_THROW(DB->DeleteUser(login, "SYSDBA", "")); // a missing user is no error
}

TEST_F(Users, PasswordsStayOutOfErrors) {
    const std::string password = "Very-Secret-Pw-42";
    TcFbServiceManager service("", "SYSDBA", "");
    TcFbUser user;
    user.UserName = "VOR_TEST_DUP";
    service.AddUser(user, password);
    try {
        service.AddUser(user, password); // a second time: the server refuses
        ADD_FAILURE() << "a duplicate user was added";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.Message().find(password), std::string::npos) << e.Message();
    }
    for (const TcFbUser& listed : service.Users()) {
        EXPECT_EQ(listed.UserName.find(password), std::string::npos);
    }
    service.DeleteUser(user.UserName);
    EXPECT_FALSE(UserExists(user.UserName));
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

// Through a server: a created user can log in, a changed password replaces
// the old one, a deleted user cannot log in, and no password shows in an
// error. Runs only with a server (VOR_TEST_FB_HOST).
class ServerUsers : public PeopleDatabase {
protected:
    void SetUp() override {
        if (TcFbTestTarget::FromEnvironment().Host.empty()) {
            GTEST_SKIP() << "needs a Firebird server (VOR_TEST_FB_HOST)";
        }
        PeopleDatabase::SetUp();
    }
    //! Empty when the login worked, else the error's text.
    std::string TryLogin(const std::string& aUser, const std::string& aPassword) {
        auto db = TcDatabase::CreateInstance<TcDatabase_IBX>();
        try {
            db->Connect(Temp->ConnectString(), aUser, aPassword, {});
            db->Disconnect();
            return {};
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
    }
};

TEST_F(ServerUsers, CreatedUserLogsInDeletedUserCannot) {
    const TcFbTestTarget& target = Temp->Target();
    const std::string login = "VOR_LOGIN_TEST";
    const std::string first = "Login-Pw-1";
    const std::string second = "Login-Pw-2";
    DB->DeleteUser(login, target.UserName, target.Password); // left over by an aborted run
    DB->CreateOrModifyUser(login, first, target.UserName, target.Password);
    EXPECT_EQ(TryLogin(login, first), "");
    const std::string wrong = TryLogin(login, "Wrong-Pw-9");
    EXPECT_NE(wrong, "");
    EXPECT_EQ(wrong.find("Wrong-Pw-9"), std::string::npos) << wrong;

    Session->UserName = login;
    DB->ChangeCurrentUserPassword(first, second);
    EXPECT_NE(TryLogin(login, first), "");
    EXPECT_EQ(TryLogin(login, second), "");
    // A wrong current password: the user's message, without the passwords.
    try {
        DB->ChangeCurrentUserPassword("Not-The-Pw-7", "Other-Pw-8");
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message().find("Not-The-Pw-7"), std::string::npos);
        EXPECT_EQ(e.Message().find("Other-Pw-8"), std::string::npos);
    }
    EXPECT_EQ(TryLogin(login, second), "");

    DB->DeleteUser(login, target.UserName, target.Password);
    const std::string deleted = TryLogin(login, second);
    EXPECT_NE(deleted, "");
    EXPECT_EQ(deleted.find(second), std::string::npos) << deleted;
}

} // namespace
} // namespace vor::test
