// User maintenance: a created user with a role logs in, a deactivated one
// is refused; the checks that come before any change.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "firebird/services/fb_services.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/login_passwords.hpp"
#include "platform/session/session_fixture.hpp"
#include "platform/session/user_maintenance.hpp"
#include "support/private_engine_root.hpp"

namespace vor::test {
namespace {

// A global, so that one engine root serves the tests of this program part; SetUp reads an empty
// Root as having no private configuration.
PrivateEngineRoot gEngineRoot;

// Adds a password file and a TcUserMaintenance to the session fixture. The helpers look at a user
// from three sides: whether a login works, whether the server knows the user, and which roles it
// holds.
class UserMaintenanceTest : public SessionTest {
protected:
    void SetUp() override {
        // Comes before everything else because the tests create and remove users on the server.
        // GoogleTest calls TearDown after a skip too, so Maintenance may still be empty there.
        if (gEngineRoot.Root.empty())
            GTEST_SKIP() << "no private engine configuration (FIREBIRD set or a server run)";
        SessionTest::SetUp();
        gEngineRoot.MakeSecurityDatabase();
        // The same name stands in the project file as LoginPasswordFile. TryLogin reads the file
        // through this path, so the two names must stay equal.
        PasswordFile = Database->Folder() + "/login-passwords";
        SaveStringAsUTF8(
            "[Common]\nApplicationIdentifier=TESTAPP\nLoginPasswordFile=login-passwords\n[Database]\nMain=" +
                Database->Path() + "\n",
            IniPath, false);
        // The session is made after the project file is written and logged in before Maintenance
        // is built on it and its CT().
        Session = MakeSession();
        LoginFirstUser();
        Maintenance = std::make_unique<TcUserMaintenance>(*Session, Session->CT());
    }
    void TearDown() override {
        // Maintenance was made from the session, so it goes before the base class takes the
        // session down.
        Maintenance.reset();
        SessionTest::TearDown();
    }
    //! Empty when aUser logs in to a session of its own with aPassword, else the error.
    std::string TryLogin(const std::string& aUser, const std::string& aPassword) {
        // The password file is asked first and has a text of its own, so a test can tell a wrong
        // password from a refusal by the session.
        if (!CheckLoginPassword(PasswordFile, aUser, aPassword)) return "the password file refuses it";
        auto session = MakeSession();
        return ErrorOf([&] { session->Login(aUser, aPassword, "Application"); });
    }
    bool ServerUser(const std::string& aName) {
        TcFbUser user;
        return TcFbServiceManager("", "SYSDBA", "").FindUser(aName, user);
    }
    // Firebird keeps role membership in RDB$USER_PRIVILEGES as privilege M, with the role's name
    // in RDB$RELATION_NAME. Each role is followed by a semicolon: one role gives APPLICATION; and
    // none gives an empty string.
    std::string Roles(const std::string& aLogin) {
        std::vector<std::string> rows =
            Rows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = '" + aLogin +
                 "' AND RDB$PRIVILEGE = 'M'");
        std::string text;
        for (const std::string& row : rows)
            text += row + ";";
        return text;
    }

    TcAdministratorLogin Admin{"SYSDBA", "Admin-Secret-5"};
    std::string PasswordFile;
    std::unique_ptr<TcUserMaintenance> Maintenance;
};

TEST_F(UserMaintenanceTest, ACreatedUserWithARoleLogsInAndADeactivatedOneCannot) {
    int32_t id = 0;
    const std::string created =
        Maintenance->CreateOrUpdateUser("ANNA", "Anna-Pw-1", "Anna Smit", "Application", Admin, &id);
    EXPECT_EQ(created, "User ANNA created, ID " + std::to_string(id));
    EXPECT_GT(id, 0);
    EXPECT_TRUE(ServerUser("ANNA"));
    EXPECT_EQ(Roles("ANNA"), "APPLICATION;");
    // The row holds the word Invalid in Password_, not the password given; the login below is
    // checked against the password file.
    EXPECT_EQ(
        Rows("SELECT Name || '/' || Password_ || '/' || Blocked FROM Orv$User WHERE LoginName = 'ANNA'"),
        std::vector<std::string>{"Anna Smit/Invalid/N"});
    EXPECT_EQ(TryLogin("ANNA", "Anna-Pw-1"), "");
    EXPECT_NE(TryLogin("ANNA", "Wrong-Pw-2"), "");

    // Deactivating removes the server user and its role, but the Orv$User row stays, with Blocked
    // set to Y.
    EXPECT_EQ(Maintenance->DeactivateUser(id, "Anna Smit", Admin), "User deactivated.");
    EXPECT_FALSE(ServerUser("ANNA"));
    EXPECT_EQ(Roles("ANNA"), "");
    EXPECT_EQ(Rows("SELECT Blocked FROM Orv$User WHERE LoginName = 'ANNA'"), std::vector<std::string>{"Y"});
    // Any refusal will do here; the next step puts the password back in the file to reach the
    // blocked row.
    EXPECT_NE(TryLogin("ANNA", "Anna-Pw-1"), "");
    // a session that gets past the password file is refused by the blocked row
    WriteLoginPasswordVerifier(PasswordFile, "ANNA", "Anna-Pw-1");
    EXPECT_EQ(TryLogin("ANNA", "Anna-Pw-1"), "User not authorized.");

    // made again: the blocked row is unblocked, its name kept without a new one
    EXPECT_EQ(Maintenance->CreateOrUpdateUser("ANNA", "Anna-Pw-3", "", "Application", Admin),
              "User ANNA updated, ID " + std::to_string(id));
    EXPECT_EQ(Rows("SELECT Name || '/' || Blocked FROM Orv$User WHERE LoginName = 'ANNA'"),
              std::vector<std::string>{"Anna Smit/N"});
    EXPECT_EQ(TryLogin("ANNA", "Anna-Pw-3"), "");
    // Takes ANNA off the server again, since the engine root outlives this test.
    Maintenance->DeactivateUser(id, "Anna Smit", Admin);
}

TEST_F(UserMaintenanceTest, RefusalsComeBeforeAnyChange) {
    // Counted beforehand, so the refused calls can be shown to have added no row.
    const size_t users = Rows("SELECT ID FROM Orv$User").size();
    EXPECT_NE(ErrorOf([&] {
                  Maintenance->CreateOrUpdateUser("ZOE; DROP", "pw", "", "Application", Admin);
              }).find("is not a plain name"),
              std::string::npos);
    // The role name is held to the same rule as the login name: extra SQL words after it make it
    // no plain name.
    EXPECT_NE(ErrorOf([&] {
                  Maintenance->CreateOrUpdateUser("ZOE", "pw", "", "Application TO PUBLIC --", Admin);
              }).find("is not a plain name"),
              std::string::npos);
    EXPECT_EQ(Rows("SELECT ID FROM Orv$User").size(), users);
    EXPECT_FALSE(ServerUser("ZOE"));

    // Users cannot deactivate themselves: the session's own ID is refused, and its row stays
    // unblocked.
    EXPECT_EQ(ErrorOf([&] { Maintenance->DeactivateUser(Session->User().ID, "me", Admin); }),
              "User not deleted.");
    EXPECT_EQ(Rows("SELECT Blocked FROM Orv$User WHERE ID = " + std::to_string(Session->User().ID)),
              std::vector<std::string>{"N"});
    // The ID decides which user is meant; the name passed along serves the message, which follows
    // the session's language.
    EXPECT_EQ(ErrorOf([&] { Maintenance->DeactivateUser(987654, "Nobody", Admin); }), "Nobody not found.");
    Session->SetLanguage(lNL);
    EXPECT_EQ(ErrorOf([&] { Maintenance->DeactivateUser(987654, "Niemand", Admin); }),
              "Niemand niet gevonden.");
}

TEST_F(UserMaintenanceTest, RemakingAllUsersGivesEachANewPasswordShownOnce) {
    Maintenance->CreateOrUpdateUser("BOB", "Bob-Pw-1", "Bob", "Application", Admin);
    // Relatie links to the user through Orv$User. It holds both an informal name and a full one,
    // so the check at the end shows which is taken: Bobby, not Robert.
    Exec("CREATE TABLE Relatie (ID INTEGER, InformeleNaam VARCHAR(60), Naam VARCHAR(60), Orv$User INTEGER)");
    Exec("GRANT ALL ON Relatie TO Application");
    Exec("GRANT UPDATE ON Orv$User TO Application"); // the names are refreshed in the window's transaction
    Exec("INSERT INTO Relatie VALUES (1, 'Bobby', 'Robert', (SELECT ID FROM Orv$User WHERE LoginName = "
         "'BOB'))");
    // a connection sees the grants made before it
    Maintenance.reset();
    // The assignment destroys the old session, which is why Maintenance was reset first.
    Session = MakeSession();
    LoginFirstUser();
    Maintenance = std::make_unique<TcUserMaintenance>(*Session, Session->CT());
    std::vector<std::string> told;
    // The callback is told a login for each user that is remade, and the result pairs each login
    // with its new password.
    const auto passwords =
        Maintenance->RemakeAllUsers(Admin, [&](const std::string& aLogin) { told.push_back(aLogin); });
    ASSERT_EQ(passwords.size(), told.size());
    std::string bob;
    for (const auto& [login, password] : passwords) {
        EXPECT_EQ(password.size(), 16u);
        if (login == "BOB") bob = password;
    }
    ASSERT_FALSE(bob.empty());
    // Also guards the comparison of entries 0 and 1 below.
    ASSERT_GE(passwords.size(), 2u) << "the logged-in user and BOB";
    EXPECT_NE(passwords[0].second, passwords[1].second);
    // The old password already fails at the file, before a session is made, while the new one gets
    // through both steps.
    EXPECT_EQ(TryLogin("BOB", "Bob-Pw-1"), "the password file refuses it");
    EXPECT_EQ(TryLogin("BOB", bob), "");
    EXPECT_EQ(Rows("SELECT Name FROM Orv$User WHERE LoginName = 'BOB'"), std::vector<std::string>{"Bobby"});
    EXPECT_TRUE(Presenter.Messages.empty());
}

} // namespace
} // namespace vor::test
