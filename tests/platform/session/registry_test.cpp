// The database registry, user settings, configuration flags and the
// transaction wrapper's change log.
#include <gtest/gtest.h>

#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

// Checks what a logged-in session reads from and writes to the registry and user-setting tables,
// and how its transaction wrapper holds log rows and actions until a commit. The tests seed rows
// with plain SQL, act through the session and mostly compare the stored rows with SQL again, so
// that a value kept only in memory would not pass. Rows seeded before LoginFirstUser are there for
// the login itself, such as the device's cluster. The later tests depend on whether the wrapped
// transaction is active at the moment of a commit.
class RegistryTest : public SessionTest {
protected:
    // The section ID comes from a SELECT by name, so an unknown section inserts no row. Callers
    // pass names in upper case, the form in which the session stores its own keys. Value1 takes
    // the location, "-" for a key bound to none, and Value2 the value. The texts go between quotes
    // as they are, so none may hold an apostrophe.
    void AddKey(const std::string& aSection, const std::string& aKey, const std::string& aLocation,
                const std::string& aValue) {
        Exec("INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2) SELECT ID, '" + aKey +
             "', '" + aLocation + "', '" + aValue + "' FROM Orv$RegistrySection WHERE Name = '" + aSection +
             "'");
    }
};

TEST_F(RegistryTest, ReadsBySectionKeyAndLocation) {
    // The device gets its location through its cluster: DEFAULT belongs to North, and North lies
    // in NORTH. The rows must exist before the login, which reads the device.
    Exec("INSERT INTO Orv$Location (Code, Description) VALUES ('NORTH', 'North')");
    Exec("INSERT INTO Orv$Cluster (Name, Orv$Location) VALUES ('North', 'NORTH')");
    Exec("UPDATE Orv$Device SET Orv$Cluster = (SELECT ID FROM Orv$Cluster WHERE Name = 'North') WHERE "
         "Identifier = "
         "'DEFAULT'");
    // Two rows with the same section and key, told apart by location only.
    AddKey("COMMON", "PRINTER", "SOUTH", "south-printer");
    AddKey("COMMON", "PRINTER", "NORTH", "north-printer");
    AddKey("COMMON", "MAILSERVER", "-", "mail.example");
    LoginFirstUser();
    ASSERT_EQ(Session->Device().Location, "NORTH");
    // With true as third argument the device's location chooses the row: NORTH gives
    // north-printer. MAILSERVER has no NORTH row, so its "-" row answers.
    EXPECT_EQ(Session->GetRegistryValue("common", "printer", true), "north-printer");
    EXPECT_EQ(Session->GetRegistryValue("Common", "MailServer", true), "mail.example");
    EXPECT_EQ(Session->GetRegistryValue("Vorlane", "metaversion"), "34");
    EXPECT_EQ(Session->GetRegistryValue("VORLANE", "MetaVersion"), "34");
    // A missing key gives an empty text; only the fourth argument turns it into an error.
    EXPECT_EQ(Session->GetRegistryValue("Common", "Missing"), "");
    EXPECT_EQ(ErrorOf([&] { Session->GetRegistryValue("Common", "Missing", false, true); }),
              "Internal error. Location: TcBaseSession.GetRegistryValue. Message: Registry value [Common] "
              "Missing not found.");
}

TEST_F(RegistryTest, WritesAreSeenByASecondSession) {
    LoginFirstUser();
    Session->SetRegistryValue("Common", "Theme", "dark");
    Session->SetRegistryValue("common", "THEME", "light"); // the same key
    // Inserted by SQL after the login, so the session did not write this row itself. If the next
    // write added a row, the query below would list SHARED twice.
    AddKey("COMMON", "SHARED", "-", "old");
    Session->SetRegistryValue("Common", "Shared", "new", true);     // updates the shared row
    Session->SetRegistryValue("Common", "Quiet", "q", false, true); // marked as not to be synchronised
    EXPECT_EQ(Rows("SELECT Orv$Sync FROM Orv$RegistryKey WHERE Name = 'QUIET'"),
              std::vector<std::string>{"S"});
    EXPECT_EQ(
        Rows("SELECT Name, Value1, Value2 FROM Orv$RegistryKey WHERE Name IN ('THEME', 'SHARED') ORDER BY "
             "Name"),
        (std::vector<std::string>{"SHARED|-|new", "THEME|-|light"}));
    EXPECT_EQ(ErrorOf([&] { Session->SetRegistryValue("NoSection", "K", "v"); }),
              "Registry section NoSection does not exist.");

    // The second session has nothing of the first one in memory, so "light" must come from the
    // database.
    auto second = MakeSession();
    second->Login(kFirstUserName, "x", "Application");
    EXPECT_EQ(second->GetRegistryValue("COMMON", "theme"), "light");
}

TEST_F(RegistryTest, UserSettingsAreStoredUpperCased) {
    LoginFirstUser();
    EXPECT_EQ(Session->GetUserSetting("LastView", "none"), "none");
    Session->SetUserSetting("LastView", "12");
    // Another spelling of the same name: it must overwrite the 12. The query below has no user
    // filter and would show a second row.
    Session->SetUserSetting("lastview", "13");
    EXPECT_EQ(Session->GetUserSetting("LASTVIEW", ""), "13");
    EXPECT_EQ(Rows("SELECT Name, Value_ FROM Orv$UserSetting"), std::vector<std::string>{"LASTVIEW|13"});
}

TEST_F(RegistryTest, ConfigurationFlags) {
    // The SELECT has no WHERE, so every user gets the setting and it does not matter who logs in.
    Exec("INSERT INTO Orv$UserSetting (Orv$User, Name, Value_) SELECT ID, 'SHOWSYSTEM', 'Y' FROM Orv$User");
    AddKey("VORLANE", "CREATELOOKUPFROMSINGLECOLUMNTABLE", "-", "N");
    AddKey("VORLANE", "DATASETCONNECTIONREPLACENULLINTEGERPARAMETERENABLED", "-", "Y");
    AddKey("VORLANE", "DATASETCONNECTIONREPLACENULLINTEGERPARAMETERVALUE", "-", "0");
    LoginFirstUser();
    const TcVorConfig& config = Session->Config();
    EXPECT_TRUE(config.AllowUnregisteredDeviceLogin); // key absent
    EXPECT_FALSE(config.CreateLookupFromSingleColumnTable);
    EXPECT_TRUE(config.DatasetConnectionReplaceNullIntegerParameterEnabled);
    EXPECT_EQ(config.DatasetConnectionReplaceNullIntegerParameterValue, 0);
    EXPECT_FALSE(config.ShowSystem()); // user settings count in development mode only
    // The same session object logs in again after Finalize. The SHOWSYSTEM row is unchanged; only
    // the mode differs.
    Session->Finalize();
    LoginFirstUser("Development");
    EXPECT_TRUE(Session->Config().ShowSystem());
    // The setter writes through to the user setting, as "Y".
    Session->Config().SetModelerSketchmode(true);
    EXPECT_EQ(Session->GetUserSetting("ModelerSketchMode", ""), "Y");
}

TEST_F(RegistryTest, ChangeLogRowsInQueueOrderWithNulls) {
    LoginFirstUser();
    TcVorTransaction& ct = Session->CT();
    TStringList info{"line 1", "line 2"};
    // The first number ends up in Orv$View and the second in Orv$Table: 7 and 3 give "3|E|K1|7" in
    // the row below. Each info line is stored with a closing CR LF.
    ct.Log(7, 3, TLogItemAction::liaEdit, "K1", &info);
    // Zero IDs, liaNone and an empty key are stored as NULL, not as 0 or empty text.
    ct.Log(0, 0, TLogItemAction::liaNone, "");
    ct.Log(8);
    ct.AddAction(this, "Customer added");
    ct.Commit(true);
    EXPECT_TRUE(ct.Logs().empty());
    EXPECT_TRUE(ct.Actions().Empty());
    const std::string user = std::to_string(Session->User().ID);
    // ORDER BY ID shows the order of writing. The time varies from run to run, so only its
    // presence is compared.
    EXPECT_EQ(
        Rows("SELECT Orv$User, Orv$Table, Action_, Keyvalue, Orv$View, Info, IIF(Datetime_ IS NULL, 'N', "
             "'Y') FROM Orv$Log ORDER BY ID"),
        (std::vector<std::string>{user + "|3|E|K1|7|line 1\r\nline 2\r\n|Y",
                                  user + "|<null>|<null>|<null>|<null>|<null>|Y",
                                  user + "|<null>|<null>|<null>|8|<null>|Y"}));
}

// A log row that cannot be written stops the commit: nothing of the queue is
// left written, the queue stays, and a rollback ends it.
TEST_F(RegistryTest, FailedCommitLeavesNoHalfWrittenLog) {
    LoginFirstUser();
    TcVorTransaction& ct = Session->CT();
    // Part of the same transaction as the log, to show that the rollback undoes it too.
    ct.ExecSQL("INSERT INTO Orv$UserSetting (Orv$User, Name, Value_) SELECT ID, 'S', 'v' FROM Orv$User");
    // Queued ahead of the failing item, so a commit that wrote row by row without undoing would
    // leave this one behind.
    ct.Log(1, 1, TLogItemAction::liaInsert, "fits");
    ct.Log(1, 1, TLogItemAction::liaInsert, std::string(200, 'x')); // longer than Keyvalue
    EXPECT_NE(ErrorOf([&] { ct.Commit(true); }), "");
    EXPECT_EQ(ct.Logs().size(), 2u);
    EXPECT_TRUE(ct.TA().InTransaction());
    // Asked through ct itself, whose transaction is still open and would see its own uncommitted
    // rows.
    EXPECT_EQ(ct.GetDBInt("SELECT COUNT(*) FROM Orv$Log"), 0);
    ct.Rollback(true);
    EXPECT_TRUE(ct.Logs().empty());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Log"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$UserSetting"), std::vector<std::string>{"0"});
}

TEST_F(RegistryTest, WrapperCommitOnlyInATransactionAndClones) {
    LoginFirstUser();
    TcVorTransaction& ct = Session->CT();
    ct.Commit(false); // ends the transaction
    ct.Log(5);
    ct.Commit(false); // not active: nothing written, the item waits
    EXPECT_EQ(ct.Logs().size(), 1u);
    // Starts the wrapped transaction directly; the waiting item for view 5 can now go out with the
    // last commit of this test.
    ct.TA().StartTransaction();

    // The repeated pair counts once, so A, A and B make two actions.
    ct.AddAction(this, "A");
    ct.AddAction(this, "A");
    int other = 0;
    ct.AddAction(&other, "B");
    EXPECT_EQ(ct.Actions().Count(), 2);
    ct.RemoveLastAction(&other);
    EXPECT_EQ(ct.Actions().CommaText(), "A");

    // The clone adds itself to the session's list, which then holds 2, and leaves it when
    // destroyed.
    std::unique_ptr<TcVorTransaction> clone = ct.Clone(true);
    EXPECT_TRUE(clone->MaintainTransaction());
    EXPECT_EQ(Session->VorTransactions().size(), 2u);
    // The clone has a transaction of its own. Its commit below makes the setting visible while ct
    // has not committed yet.
    clone->TA().StartTransaction();
    clone->ExecSQL(
        "INSERT INTO Orv$UserSetting (Orv$User, Name, Value_) SELECT ID, 'S', 'clone' FROM Orv$User");
    clone->Commit();
    EXPECT_EQ(Rows("SELECT Value_ FROM Orv$UserSetting"), std::vector<std::string>{"clone"});
    clone.reset();
    EXPECT_EQ(Session->VorTransactions().size(), 1u);
    ct.Commit(true);
    EXPECT_EQ(Rows("SELECT Orv$View FROM Orv$Log"), std::vector<std::string>{"5"});
}

// A wrapper that swapped its transaction leaves no hook behind on the one it
// wrapped before: that one commits after the wrapper is gone.
TEST_F(RegistryTest, AReplacedTransactionKeepsNoHookOfAFreedWrapper) {
    LoginFirstUser();
    // Both transactions are declared outside the block, so they outlive the wrapper.
    std::unique_ptr<TcTransaction> first = Session->DB().CreateTransaction();
    std::unique_ptr<TcTransaction> second = Session->DB().CreateTransaction();
    {
        TcVorTransaction wrapper(*Session, false);
        wrapper.Init(*first);
        wrapper.ReplaceTA(*second);
        EXPECT_EQ(&wrapper.TA(), second.get());
    }
    first->StartTransaction();
    first->ExecSQL(
        "INSERT INTO Orv$UserSetting (Orv$User, Name, Value_) SELECT ID, 'R', 'first' FROM Orv$User");
    // A commit hook left on first would run here and reach the destroyed wrapper.
    first->Commit();
    EXPECT_EQ(Rows("SELECT Value_ FROM Orv$UserSetting WHERE Name = 'R'"), std::vector<std::string>{"first"});
}

} // namespace
} // namespace vor::test
