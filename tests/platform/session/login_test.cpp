// Logging in: connecting, the user check, the meta version, initialisation
// order and finalising.
#include <gtest/gtest.h>

#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

TEST_F(SessionTest, LogsInAndFinalizesBackToNotConnected) {
    LoginFirstUser();
    EXPECT_TRUE(Session->Initialized());
    EXPECT_TRUE(Session->DB().Connected());
    EXPECT_EQ(Session->ActiveDatabaseName(), "Main");
    EXPECT_EQ(Session->MetaVersion(), 33);
    EXPECT_EQ(Session->User().Username, kFirstUserName);
    EXPECT_GT(Session->User().ID, 0);
    EXPECT_FALSE(Session->InDevelopmentMode());
    EXPECT_EQ(Session->Device().Identifier.empty(), false);
    EXPECT_EQ(Session->DebugLogWriter().User(), kFirstUserName);
    Session->Finalize();
    EXPECT_FALSE(Session->Initialized());
    EXPECT_FALSE(Session->DB().Connected());
    EXPECT_EQ(Session->User().ID, -1);
    // The same object logs in again.
    LoginFirstUser();
    EXPECT_TRUE(Session->Initialized());
    EXPECT_NE(Session->Variables(), nullptr);
}

TEST_F(SessionTest, UnknownOrBlockedUserIsNotAuthorized) {
    EXPECT_EQ(ErrorOf([&] { Session->Login("NOBODY", "x", "Application"); }), "User not authorized.");
    EXPECT_FALSE(Session->DB().Connected());
    Exec("UPDATE Orv$User SET Blocked = 'Y' WHERE LoginName = 'VORTEST'");
    EXPECT_EQ(ErrorOf([&] { LoginFirstUser(); }), "User not authorized.");
    EXPECT_FALSE(Session->DB().Connected());
    EXPECT_FALSE(Session->Initialized());
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

// Development mode needs the role granted by the database, not just typed.
TEST_F(SessionTest, DevelopmentModeOnlyWithTheGrantedRole) {
    Exec("INSERT INTO Orv$User (LoginName, Name, Password_, Blocked) VALUES ('PLAIN', 'Plain', 'Invalid', "
         "'N')");
    struct Case {
        const char* User;
        const char* Role;
        bool Development;
    };
    for (const Case& c : {Case{kFirstUserName, "development", true},
                          Case{kFirstUserName, "Application", false}, Case{"PLAIN", "Development", false}}) {
        SCOPED_TRACE(std::string(c.User) + " " + c.Role);
        Session->ConnectToDatabase(c.User, "any", c.Role);
        EXPECT_EQ(Session->InDevelopmentMode(), c.Development);
        EXPECT_EQ(Session->Role(), c.Role);
        Session->DisconnectFromDatabase();
    }
}

} // namespace
} // namespace vor::test
