// The session's backup of its database: the generations rotate only once a
// backup was written, the newest restores to the same rows, a backup that
// cannot be written leaves the generations alone, and the administrator's
// password shows nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/services/fb_services.hpp"
#include "platform/session/database_backup.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

// The embedded engine checks no password; the tests still hand one over, to
// see that it appears nowhere.
const char* const kAdminPassword = "Backup-Secret-77";

// Counts the show and hide calls and keeps the texts in order. A state line is stored as both
// captions joined by a bar, a substate line as its bare text, so a test can tell the two apart.
class TProgressPresenter : public TRecordingPresenter {
public:
    void ProgressShow() override { ++Shown; }
    void ProgressHide() override { ++Hidden; }
    void ProgressState(const std::string& aCaption1, const std::string& aCaption2) override {
        Lines.push_back(aCaption1 + "|" + aCaption2);
    }
    void ProgressSubState(const std::string& aCaption2) override { Lines.push_back(aCaption2); }
    int Shown = 0;
    int Hidden = 0;
    std::vector<std::string> Lines;
};

// Answers the login dialog in place of a user. It installs itself as the process-wide dialogs for
// as long as it lives, so no second set of dialogs may be installed meanwhile. Each question is
// recorded before Confirm is looked at, so a cancelled login shows up in Asked as well; the
// password is handed out only on confirmation.
class TLoginDialogs : public THeadlessDialogs {
public:
    TLoginDialogs() { SetDialogs(this); }
    ~TLoginDialogs() override { SetDialogs(nullptr); }
    bool LoginDialog(std::string_view aCaption, std::string& aUserName, std::string& aPassword) override {
        Asked.push_back(std::string(aCaption) + " [" + aUserName + "]");
        if (!Confirm) return false;
        aPassword = kAdminPassword;
        return true;
    }
    bool Confirm = true;
    std::vector<std::string> Asked;
};

// Logs the first user in with a recording presenter and keeps in Base the database path without
// its extension, from which the expected backup names are built.
class DatabaseBackupTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        Session->SetPresenter(&Progress);
        LoginFirstUser();
        Base = fs::path(Database->Path()).replace_extension().string();
    }
    // The 10 is the number of generations; it has to match the limit the backup itself uses, or
    // the names compared here would differ from those written.
    std::string Generation(int aNumber) const { return NumberedBackupName(Base, aNumber, 10, ".fbk"); }
    static std::string Read(const std::string& aFile) {
        std::ifstream in(aFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Gives a short text that two databases can be compared by: the sorted login names, a slash
    // and the number of table rows. The inner ORDER BY matters, because LIST joins the names in
    // the order it reads them.
    std::string Rows(TcDatabase& aDB) {
        std::string text = aDB.Transaction().GetDBStr(
            "SELECT LIST(LoginName, ',') FROM (SELECT LoginName FROM Orv$User ORDER BY LoginName)");
        return text + "/" + std::to_string(aDB.Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$Table"));
    }
    void ExpectNoPassword() {
        for (const std::string& line : Progress.Lines)
            EXPECT_EQ(line.find(kAdminPassword), std::string::npos) << line;
    }

    TProgressPresenter Progress;
    TLoginDialogs Dialogs;
    std::string Base;
};

TEST_F(DatabaseBackupTest, ThreeOlderFilesMoveUpAndTheNewestRestoresTheRows) {
    // Each file's content holds its old number, so after the backup the content shows where the
    // file came from.
    for (int n = 1; n <= 3; ++n)
        SaveStringToFile(Generation(n), "generation " + std::to_string(n));
    const std::string written = CreateDatabaseBackup(*Session, "");
    EXPECT_EQ(written, Base + ".01.fbk");
    EXPECT_EQ(Read(Generation(2)), "generation 1");
    EXPECT_EQ(Read(Generation(3)), "generation 2");
    EXPECT_EQ(Read(Generation(4)), "generation 3");
    // Three old files move to 2, 3 and 4, so a fifth would mean that one moved twice.
    EXPECT_FALSE(fs::exists(Generation(5)));
    // The backup is first written under this name and then takes its place as generation 1, so it
    // must not be left behind.
    EXPECT_FALSE(fs::exists(Base + ".new.fbk"));
    EXPECT_EQ(Dialogs.Asked, std::vector<std::string>{"User login for backups [SYSDBA]"});
    EXPECT_EQ(Progress.Shown, 1);
    EXPECT_EQ(Progress.Hidden, 1);
    ASSERT_GT(Progress.Lines.size(), 5u) << "the service's verbose lines";
    // Nothing follows the bar because the first state has an empty second caption.
    EXPECT_EQ(Progress.Lines.front(), "Backup database|");
    ExpectNoPassword();

    // the project's restore gives a database with the same rows
    const std::string restored = Database->Folder() + "/restored.fdb";
    TcFbServiceManager("", "SYSDBA", "").Restore(written, restored, false, {});
    auto original = Database->Connect();
    auto copy = TcDatabase::CreateInstance<TcDatabase_IBX>();
    copy->Connect(restored, "SYSDBA", "", {});
    // The copy is compared with the live database, which has not changed since the backup, and is
    // dropped afterwards.
    EXPECT_EQ(Rows(*copy), Rows(*original));
    copy->DropDatabase();
}

TEST_F(DatabaseBackupTest, ASuffixNamesTheBackupAndTheTenthGenerationIsTheLast) {
    EXPECT_EQ(LocalBackupFileName("/data/app.fdb", "before upgrade"), "/data/app - before upgrade.fbk");
    EXPECT_EQ(LocalBackupFileName("/data/app.fdb", ""), "/data/app.fbk");
    const std::string base = Base + " - before upgrade";
    // Starts with two files more than the limit of ten. Generation 9 has to end up as 10, and the
    // old 10, 11 and 12 have to disappear, so the check also covers files left beyond the limit.
    for (int n = 1; n <= 12; ++n)
        SaveStringToFile(NumberedBackupName(base, n, 10, ".fbk"), "generation " + std::to_string(n));
    EXPECT_EQ(CreateDatabaseBackup(*Session, "before upgrade"), base + ".01.fbk");
    EXPECT_EQ(Read(NumberedBackupName(base, 10, 10, ".fbk")), "generation 9");
    EXPECT_FALSE(fs::exists(base + ".11.fbk"));
    EXPECT_FALSE(fs::exists(base + ".12.fbk"));
}

TEST_F(DatabaseBackupTest, ABackupThatCannotBeWrittenLeavesTheGenerationsAlone) {
    // a folder below a regular file: no one can write there, root neither
    const std::string blocker = Database->Folder() + "/blocker";
    SaveStringToFile(blocker, "a file, not a folder");
    const std::string base = blocker + "/app";
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(fs::exists(NumberedBackupName(base, n, 10, ".fbk")));
    std::vector<std::string> lines;
    std::string message;
    try {
        BackupFirebirdDatabase("", Database->Path(), base + ".fbk", 10, "SYSDBA", kAdminPassword,
                               [&](const std::string& aLine) { lines.push_back(aLine); });
        // This does not throw; it records the failure when no exception came, and the message
        // checks below then fail too.
        ADD_FAILURE() << "the backup was written";
    } catch (const EIBError& e) {
        message = e.Message();
    }
    // The message names the temporary file, which shows that the backup stopped there, before it
    // touched a numbered file.
    EXPECT_NE(message.find("blocker/app.new.fbk"), std::string::npos) << message;
    EXPECT_EQ(message.find(kAdminPassword), std::string::npos) << message;
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(kAdminPassword), std::string::npos) << line;

    // beside the database: the older files stay where they were
    for (int n = 1; n <= 3; ++n)
        SaveStringToFile(Generation(n), "generation " + std::to_string(n));
    try {
        // Here the target folder can be written and the source is what is missing. The old files
        // could therefore be renamed, and only rotating after a successful backup keeps them in
        // place.
        BackupFirebirdDatabase("", Database->Folder() + "/missing.fdb", Base + ".fbk", 10, "SYSDBA",
                               kAdminPassword, {});
        ADD_FAILURE() << "a missing database was backed up";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.Message().find(kAdminPassword), std::string::npos) << e.Message();
    }
    // Contents are compared, not just existence: a rotation would leave files with the same names
    // but other numbers inside.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Read(Generation(n)), "generation " + std::to_string(n));
    EXPECT_FALSE(fs::exists(Generation(4)));
    EXPECT_FALSE(fs::exists(Base + ".new.fbk"));
}

// Covers three ways to the administrator's password: read from the file named in the ini for the
// developer account, asked for when that file is gone, and refused by the user.
TEST_F(DatabaseBackupTest, TheDeveloperAccountUsesTheProtectedSettingOthersAreAsked) {
    const std::string passwordFile = Database->Folder() + "/sysdba.password";
    SaveStringToFile(passwordFile, std::string(kAdminPassword) + "\n");
    SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\nServerPasswordFile=" + passwordFile +
                         "\n[Database]\nMain=" + Database->Path() +
                         "\n[Development]\nDeveloperAccount=" + kFirstUserName + "\n",
                     IniPath, false);
    // A new session is made because the ini file has just been rewritten; the presenter has to be
    // set again on it.
    Session = MakeSession();
    Session->SetPresenter(&Progress);
    LoginFirstUser();
    // The Firebird client falls back on this variable for a password, so it is removed to leave
    // the password file as the source.
    unsetenv("ISC_PASSWORD");
    EXPECT_EQ(CreateDatabaseBackup(*Session, ""), Base + ".01.fbk");
    EXPECT_TRUE(Dialogs.Asked.empty());
    ExpectNoPassword();

    // without a kept password the backup asks for one itself
    fs::remove(passwordFile);
    // The second successful backup moves the first to generation 2. A cancelled one that still
    // rotated would therefore create generation 3, which is what the last check looks for.
    EXPECT_EQ(CreateDatabaseBackup(*Session, ""), Base + ".01.fbk");
    // The caption differs from the one other users get, and the list has one entry because the
    // first backup did not ask.
    EXPECT_EQ(Dialogs.Asked, std::vector<std::string>{"SYSDBA login for backup [SYSDBA]"});
    // a cancelled login is a silent abort and writes nothing
    Dialogs.Confirm = false;
    // EAbort is the silent exception, so the cancelled dialog is not reported as an error.
    EXPECT_THROW(CreateDatabaseBackup(*Session, ""), EAbort);
    EXPECT_FALSE(fs::exists(Generation(3)));
}

} // namespace
} // namespace vor::test
