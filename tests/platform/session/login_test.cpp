// Logging in: connecting, the user check, the meta version, initialisation
// order and finalising.
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

// Exercises the session through its whole life: reading the ini file, connecting, checking the
// user and the meta version, running the initialisation steps and finalising. Most tests change a
// row or the ini file, log in, and compare the text that ErrorOf returns, which is empty when
// nothing was thrown. A login that fails has to leave the session unconnected, so tests can go on
// with the same object; after one that succeeds they call Finalize before the next login. Where
// the ini file changes, a new session is made to read it.
TEST_F(SessionTest, LogsInAndFinalizesBackToNotConnected) {
    LoginFirstUser();
    EXPECT_TRUE(Session->Initialized());
    EXPECT_TRUE(Session->DB().Connected());
    EXPECT_EQ(Session->ActiveDatabaseName(), "Main");
    EXPECT_EQ(Session->MetaVersion(), 34);
    EXPECT_EQ(Session->User().Username, kFirstUserName);
    EXPECT_GT(Session->User().ID, 0);
    EXPECT_FALSE(Session->InDevelopmentMode());
    EXPECT_EQ(Session->Device().Identifier.empty(), false);
    EXPECT_EQ(Session->DebugLogWriter().User(), kFirstUserName);
    Session->Finalize();
    EXPECT_FALSE(Session->Initialized());
    EXPECT_FALSE(Session->DB().Connected());
    // The user is reset to the ID -1, which no logged-in user has, since those are above zero.
    EXPECT_EQ(Session->User().ID, -1);
    // The same object logs in again.
    LoginFirstUser();
    EXPECT_TRUE(Session->Initialized());
    EXPECT_NE(Session->Variables(), nullptr);
}

TEST_F(SessionTest, UnknownOrBlockedUserIsNotAuthorized) {
    EXPECT_EQ(ErrorOf([&] { Session->Login("NOBODY", "x", "Application"); }), "User not authorized.");
    EXPECT_FALSE(Session->DB().Connected());
    // Without a password the client connects the process's own login, which is not this user.
    EXPECT_EQ(ErrorOf([&] { Session->Login(kFirstUserName, "", "Application"); }), "User not authorized.");
    // Blocks the user the fixture logs in with, so the same login that works in the test above is
    // now refused with the same words as for an unknown user.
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
    // This user may log in but has not been granted the development role.
    Exec("INSERT INTO Orv$User (LoginName, Name, Password_, Blocked) VALUES ('PLAIN', 'Plain', 'Invalid', "
         "'N')");
    struct Case {
        const char* User;
        const char* Role;
        bool Development;
    };
    // The first case types the role in lower case and still gets development mode, so case does
    // not matter there. PLAIN asks for the role by name and connects without the mode.
    for (const Case& c : {Case{kFirstUserName, "development", true},
                          Case{kFirstUserName, "Application", false}, Case{"PLAIN", "Development", false}}) {
        SCOPED_TRACE(std::string(c.User) + " " + c.Role);
        Session->ConnectToDatabase(c.User, "any", c.Role);
        EXPECT_EQ(Session->InDevelopmentMode(), c.Development);
        // Role returns what was typed, also when the database did not grant it; only
        // InDevelopmentMode tells whether it counts.
        EXPECT_EQ(Session->Role(), c.Role);
        // The next case connects with the same session object, so this connection has to end
        // first.
        Session->DisconnectFromDatabase();
    }
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(SessionTest, MetaVersionOutsideOneTo34IsRefused) {
    struct Case {
        const char* Value; // NULL: no registry value
        bool Accepted;
    };
    // Covers both ends of the accepted range, a missing value and one that is not a number. The
    // order matters at the end: the row with x stays in the table and is used by the checks after
    // the loop.
    for (const Case& c : {Case{nullptr, false}, Case{"0", false}, Case{"1", true}, Case{"33", true},
                          Case{"34", true}, Case{"x", false}}) {
        SCOPED_TRACE(c.Value == nullptr ? "none" : c.Value);
        // Removes the value of the case before; without this the first case would not be one
        // without a value.
        Exec("DELETE FROM Orv$RegistryKey WHERE Name = 'METAVERSION'");
        if (c.Value != nullptr) {
            // Takes the section's ID by its name, so the row is inserted only if that section
            // exists.
            Exec("INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2) SELECT ID, "
                 "'METAVERSION', "
                 "'-', '" +
                 std::string(c.Value) + "' FROM Orv$RegistrySection WHERE Name = 'VORLANE'");
        }
        const std::string error = ErrorOf([&] { LoginFirstUser(); });
        if (c.Accepted) {
            EXPECT_EQ(error, "");
            // Needed only after a login that worked; a refused one has already cleaned up after
            // itself.
            Session->Finalize();
        } else {
            // every user is told what to do: upgrade the database
            EXPECT_EQ(error.rfind("Unsupported version of the meta-structure (0 / 34). Please run VorMend "
                                  "(vormend -database ",
                                  0),
                      0u)
                << error;
        }
    }
    // The value is still x here. It reads as version 0, like a missing value, and the development
    // role gets the same refusal as other users.
    EXPECT_EQ(ErrorOf([&] {
                  LoginFirstUser("Development");
              }).rfind("Unsupported version of the meta-structure (0 / 34). Please run VorMend", 0),
              0u);
    // a database newer than the program is not sent to the upgrade tool
    Exec("UPDATE Orv$RegistryKey SET Value2 = '35' WHERE Name = 'METAVERSION'");
    // 35 is one above the highest known version, so this is the nearest value that counts as
    // newer.
    EXPECT_EQ(ErrorOf([&] { LoginFirstUser(); }),
              "The database's meta-structure (version 35) is newer than this program knows (versions 1 to "
              "34). Please use the programs of the database's version.");
}

// The steps run in their order; a failing step ends the login cleanly: no
// per-login objects, no transaction and no attachment are left.
TEST_F(SessionTest, InitializeRunsItsStepsInOrderAndCleansUpAfterAFailure) {
    LoginFirstUser();
    const std::vector<std::string> expected{"Session objects",
                                            "Configuration data folder",
                                            "Progress",
                                            "Meta version",
                                            "Meta-version check",
                                            "Cache settings",
                                            "Cache database",
                                            "Database services",
                                            "Configuration",
                                            "Application registry section",
                                            "Device",
                                            "User",
                                            "Configuration data flush",
                                            "Workflow engine",
                                            "Library rules"};
    // The whole list is compared, so a step that is added, dropped or moved fails here and the
    // expected order has to be changed with it.
    EXPECT_EQ(Presenter.Steps, expected);
    EXPECT_NE(Session->WorkflowEngine(), nullptr);
    EXPECT_NE(Session->Progress(), nullptr);
    Session->Finalize();

    // The Device step needs a cluster. Taking it away makes the login fail in the middle, after
    // the cache database and the services were already set up.
    Exec("UPDATE Orv$Device SET Orv$Cluster = NULL WHERE Identifier = 'DEFAULT'");
    // Cleared so that the last entry belongs to the second login and names the step that failed.
    Presenter.Steps.clear();
    const std::string error = ErrorOf([&] { LoginFirstUser(); });
    EXPECT_TRUE(error.starts_with("A cluster should be assigned to this workstation.")) << error;
    EXPECT_EQ(Presenter.Steps.back(), "Device");
    EXPECT_FALSE(Session->Initialized());
    EXPECT_FALSE(Session->DB().Connected());
    // These objects existed after the first login, so null shows that the failed one left none
    // behind.
    EXPECT_EQ(Session->WorkflowEngine(), nullptr);
    EXPECT_EQ(Session->Progress(), nullptr);
    // Asks the database itself instead of the session: attachments other than the asking one and
    // Firebird's own system attachments must be gone.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                   "MON$SYSTEM_FLAG = 0"),
              std::vector<std::string>{"0"});
}

TEST_F(SessionTest, ProjectIniSettings) {
    WriteIni("[Common]\nLanguage=nl\n");
    SaveStringAsUTF8(
        "[Common]\nLanguage=nl\nApplicationTitle=Shop\nRole=Development\n[Database]\nA=/a.fdb\nB=/b.fdb\n",
        IniPath, false);
    auto session = MakeSession();
    EXPECT_EQ(session->Language(), lNL);
    EXPECT_EQ(session->ApplicationTitle, "Shop");
    // The ini sets a title but no name, so the name keeps its default.
    EXPECT_EQ(session->ApplicationName, "Vorlane");
    EXPECT_EQ(session->PreferredRole, "Development");
    // Names and paths are both found without regard to case: b finds the entry B, and /A.FDB finds
    // the one for /a.fdb.
    EXPECT_EQ(session->GetDatabaseURLByName("b"), "/b.fdb");
    EXPECT_EQ(session->GetDatabaseNameByURL("/A.FDB"), "A");
    // Two databases and none chosen: the connect goes to no database and fails.
    session->AutoLogin = true;
    // The text of the error is left open; it only has to be there.
    EXPECT_NE(ErrorOf([&] { session->ConnectToDatabase(kFirstUserName, "x", "Application"); }), "");
    // A failed connect switches automatic login off, so it was set just before to make the change
    // visible.
    EXPECT_FALSE(session->AutoLogin);
    EXPECT_FALSE(session->DB().Connected());

    SaveStringAsUTF8("[Common]\nLanguage=DE\n", IniPath, false);
    // DE is not among the known languages here, and the session falls back to English.
    EXPECT_EQ(MakeSession()->Language(), lEN);
}

TEST(ViewHistory, KeepsTheLast40) {
    // This test runs without the fixture, so it does the registration itself before it constructs
    // a session.
    RegisterFirebirdSession();
    TcBaseSession session;
    // Adds FORM0 to FORM40, one more than is kept, so FORM0 drops out and FORM1 becomes the
    // oldest.
    for (int i = 0; i < 41; ++i)
        session.AddToHistory("1", "FORM" + std::to_string(i), "", nullptr);
    ASSERT_EQ(session.ViewHistory().size(), 40u);
    EXPECT_EQ(session.ViewHistory().front()->FormIdentifier, "FORM1");
    // FORM5 is still in the history. Adding it again with another caption puts the new entry last,
    // and the number stays at 40.
    session.AddToHistory("1", "FORM5", "again", nullptr);
    ASSERT_EQ(session.ViewHistory().size(), 40u);
    EXPECT_EQ(session.ViewHistory().back()->Caption, "again");
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

//! Keeps every line the session writes to its debug log.
class TRecordingLogWriter : public TcDebugLogWriter {
public:
    // Static because the session makes its writer itself and the test has no hold on the object.
    // The lines are shared by all writers of this class and are not cleared between sessions.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

protected:
    void WriteLine(std::string_view aStr, int32_t) override { Lines().emplace_back(aStr); }
};

// No password reaches the debug log, a message or an error text, also when
// the login fails.
TEST_F(SessionTest, PasswordsReachNoLogOrMessage) {
    // The override is in place only while the session is made, which is when the writer's class is
    // chosen; it is then reset so that later sessions get the normal writer again.
    DebugLogWriterClass().ResolveClassOverride<TRecordingLogWriter>();
    auto session = MakeSession();
    DebugLogWriterClass() = TcClassOverride<TcDebugLogWriter>();
    // Raised so that detailed lines are written too; a password would most likely show up there.
    session->DebugLogWriter().SetLevel(10);
    const std::string password = "Secret-Pw-42";
    std::vector<std::string> texts;
    // The first failure is an unknown user. The one further down fails later, at the meta version
    // of 99, after the user has connected, so both error paths are searched.
    texts.push_back(ErrorOf([&] { session->Login("NOBODY", password, "Application"); }));
    session->Login(kFirstUserName, password, "Development");
    session->ShowMessage("hello");
    session->Finalize();
    Exec("UPDATE Orv$RegistryKey SET Value2 = '99' WHERE Name = 'METAVERSION'");
    texts.push_back(ErrorOf([&] { session->Login(kFirstUserName, password, "Application"); }));
    for (const auto& line : TRecordingLogWriter::Lines())
        texts.push_back(line);
    // Error texts, log lines and presenter messages go into one list and pass the same check.
    texts.insert(texts.end(), Presenter.Messages.begin(), Presenter.Messages.end());
    // Guards the loop below: if the override had not taken hold, there would be no lines and the
    // test would pass without having looked at anything.
    EXPECT_GT(TRecordingLogWriter::Lines().size(), 0u);
    for (const std::string& text : texts)
        EXPECT_EQ(text.find(password), std::string::npos) << text;
}

// Through a server the password is checked: a wrong one is refused with the
// server's reason, without the password. Runs only with a server
// (VOR_TEST_FB_HOST, started by the server test fixture).
TEST_F(SessionTest, ServerRefusesAWrongPassword) {
    const char* host = std::getenv("VOR_TEST_FB_HOST");
    // An empty variable counts as not set, so the test is skipped then as well.
    if (host == nullptr || host[0] == 0) GTEST_SKIP() << "needs a Firebird server (VOR_TEST_FB_HOST)";
    SaveStringAsUTF8(std::string("[Database]\nServer=") + host + ":" + Database->Path() + "\n", IniPath,
                     false);
    // Made after the ini file names the server; the fixture's own session does not go through it.
    auto session = MakeSession();
    session->AutoLogin = true;
    const std::string password = "Wrong-Pw-93";
    const std::string error = ErrorOf([&] { session->Login("SYSDBA", password, "Application"); });
    EXPECT_TRUE(error.starts_with("Cannot connect to the database, please check your username and password. "
                                  "[Message: "))
        << error;
    EXPECT_NE(error.find("password"), std::string::npos) << error; // the server's reason
    // Searches for the whole password value, as the word itself is a normal part of the message.
    EXPECT_EQ(error.find(password), std::string::npos) << error;
    // Automatic login is switched off here as well, so the refused password is not tried again by
    // itself.
    EXPECT_FALSE(session->AutoLogin);
    EXPECT_FALSE(session->DB().Connected());
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(SessionTest, ExtraConnectionsAndRestrictedTables) {
    LoginFirstUser();
    // The name is found without regard to case, as the ini calls the database Main. The caller
    // owns the connection, which comes with its transaction already started.
    std::unique_ptr<TcDatabase> extra = Session->CreateDatabase("main");
    EXPECT_TRUE(extra->Transaction().InTransaction());
    EXPECT_EQ(Trim(extra->Transaction().GetDBStr("SELECT CURRENT_USER FROM RDB$DATABASE")), kFirstUserName);
    extra->Transaction().Commit();
    extra.reset();
    EXPECT_EQ(ErrorOf([&] { Session->CreateDatabase("Other"); }), "Database with name Other not defined.");

    // The first entry restricts reading and the second writing. Both go under the name in
    // capitals, and they come back in the order they were added.
    Session->AddRestrictedTable("Orders", "", "BRANCH", "BranchID");
    Session->AddRestrictedTable("ORDERS", "REGION", "", "RegionID");
    const std::vector<const TcRestrictedTable*> entries = Session->GetRestrictedTables("ORDERS");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->FieldName_Read, "BRANCH");
    EXPECT_EQ(entries[1]->FieldName_Write, "REGION");
    // Only adding ignores case: the lookup expects the table name in capitals and finds nothing
    // for Orders.
    EXPECT_TRUE(Session->GetRestrictedTables("Orders").empty());
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(SessionTest, IniFileNames) {
    const std::string folder = std::filesystem::path(ProgramFileName()).parent_path().string();
    const std::string program = std::filesystem::path(ProgramFileName()).replace_extension(".ini").string();
    // Four rules are covered. No name gives the program's own name with .ini, a bare name is
    // placed in the program's folder, a missing extension becomes .ini, and a given extension or
    // absolute folder is kept.
    for (const auto& [configured, used] :
         std::vector<std::pair<std::string, std::string>>{{"", program},
                                                          {"shop", folder + "/shop.ini"},
                                                          {"shop.cfg", folder + "/shop.cfg"},
                                                          {"/etc/vor/shop", "/etc/vor/shop.ini"}}) {
        Session->SetIniFileName(configured);
        EXPECT_EQ(Session->IniFileName(), used) << configured;
    }
}

TEST_F(SessionTest, LoginThroughThePresentersPrompt) {
    EXPECT_THROW(Session->Login(), EAbort); // no login name set: cancelled
    Presenter.LoginName = kFirstUserName;
    Presenter.Password = "x";
    Presenter.Role = "Development";
    // Without arguments Login takes the name, the password and the role from the presenter, and
    // the granted role then gives development mode.
    Session->Login();
    EXPECT_TRUE(Session->InDevelopmentMode());
}

} // namespace
} // namespace vor::test
