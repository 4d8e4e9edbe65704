// Backup and restore of a project's database through the services: numbered
// backups rotate, a restore brings the rows back, a database in use is not
// restored over, and the backup followed by a restore leaves no files behind.
// The same tests run on the embedded engine and, under the Firebird server
// fixture, through the server (the database named "localhost:/path").
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "core/processes.hpp"
#include "desktop/vorplan/project_files.hpp"
#include "firebird/fb_test_support.hpp"
#include "firebird/services/fb_services.hpp"
#include "vorplan_support.hpp"

namespace vor::test {
namespace {

using plan::TcProjectManager;

class ProjectDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        Temp = std::make_unique<TcTempDatabase>();
        Temp->DB().ExecSQL("CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY)");
        Temp->DB().Transaction().Commit();
        AddRows(3);
        // the manager works on the file alone
        Temp->DB().Disconnect();
        Remote = !Temp->Target().Host.empty();
        plan::SaveIniText(Box / "P.ini", plan::DatabaseProjectIniText("P", Temp->ConnectString()));
        Manager = std::make_unique<TcProjectManager>(Box / "VorPlan.ini", Box / "bin", Ui);
        Manager->Startup();
        Manager->AddProject("P", Box.Root.string());
        Manager->ReloadProjects("P");
        Dialogs.UserName = Temp->Target().UserName;
        Dialogs.Password = Temp->Target().Password;
        // the backup of a database on a server is named in a dialog; a local one lies beside it
        Base = Remote ? Box / "P" : plan::ChangeFileExt(Temp->Path(), "");
    }
    void AddRows(int aCount) {
        auto db = Temp->Connect();
        for (int k = 0; k < aCount; ++k)
            db->ExecSQL("INSERT INTO ITEMS (ID) VALUES ((SELECT COALESCE(MAX(ID), 0) + 1 FROM ITEMS))");
        db->Transaction().Commit();
    }
    int Rows() {
        auto db = Temp->Connect();
        const int rows = db->Transaction().GetDBInt("SELECT COUNT(*) FROM ITEMS");
        db->Transaction().Commit();
        return rows;
    }
    void Backup() {
        if (Remote) Dialogs.Answers.push_back(Base + ".fbk");
        Manager->BackupDatabase();
    }
    std::string Generation(int aNumber) const { return NumberedBackupName(Base, aNumber, 10, ".fbk"); }

    TSandbox Box;
    TScriptedUi Ui;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TcTempDatabase> Temp;
    std::unique_ptr<TcProjectManager> Manager;
    bool Remote = false;
    std::string Base;
};

TEST_F(ProjectDatabase, FourBackupsKeepFourGenerationsAndARestoreBringsTheRowsBack) {
    for (int k = 0; k < 4; ++k) {
        Backup();
        AddRows(1); // each generation holds one row less than the next newer one
    }
    EXPECT_EQ(Base + ".01.fbk", Generation(1));
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(fs::is_regular_file(Generation(n))) << Generation(n);
    EXPECT_FALSE(fs::exists(Generation(5)));
    EXPECT_FALSE(fs::exists(Base + ".fbk"));
    EXPECT_EQ(Dialogs.Logins, std::vector<std::string>(4, "SYSDBA login for backup"));
    EXPECT_EQ(Ui.ProgressShown, 4);
    EXPECT_EQ(Ui.ProgressFreed, 4);
    EXPECT_FALSE(Ui.ProgressLines.empty());
    ASSERT_EQ(Rows(), 7);

    // the oldest generation is the first backup: three rows
    Dialogs.Answers = {Generation(4)};
    Ui.Answer = true;
    Manager->RestoreDatabase();
    EXPECT_EQ(Dialogs.Titles.back(), "Select backup file");
    EXPECT_EQ(Ui.Asked.back(),
              "Are you sure you want to override the database with the selected backup file?");
    EXPECT_EQ(Dialogs.Logins.back(), "SYSDBA login for restore");
    EXPECT_EQ(Rows(), 3);
    Dialogs.Answers = {Generation(1)};
    Manager->RestoreDatabase();
    EXPECT_EQ(Rows(), 6);
}

TEST_F(ProjectDatabase, AProjectWithAnAutomaticLoginBacksUpWithTheKeptAdministratorPassword) {
    // the password lies in a file of its own, never in the settings file
    WriteFile(Box / "sysdba.password", (Remote ? Temp->Target().Password : std::string("unchecked")) + "\n");
    Manager->Settings().WriteString("Common", "ServerPasswordFile", Box / "sysdba.password");
    Manager->Settings().WriteString("P", "AutoLogin", "ADMIN secret Development");
    Backup();
    EXPECT_TRUE(Dialogs.Logins.empty());
    EXPECT_TRUE(fs::is_regular_file(Generation(1)));
    // without an automatic login the administrator is asked for
    Manager->Settings().WriteString("P", "AutoLogin", "");
    Backup();
    EXPECT_EQ(Dialogs.Logins, std::vector<std::string>{"SYSDBA login for backup"});
}

TEST_F(ProjectDatabase, GenerationsBeyondTheTenKeptAreDeletedFirst) {
    for (int n = 1; n <= 12; ++n)
        WriteFile(NumberedBackupName(Base, n, 10, ".fbk"), "generation " + std::to_string(n));
    Backup();
    EXPECT_NE(ReadFile(Generation(1)).rfind("generation", 0), 0u); // a real backup
    EXPECT_EQ(ReadFile(Generation(2)), "generation 1");
    EXPECT_EQ(ReadFile(Generation(10)), "generation 9");
    EXPECT_FALSE(fs::exists(Base + ".11.fbk"));
    EXPECT_FALSE(fs::exists(Base + ".12.fbk"));
}

TEST_F(ProjectDatabase, CancellingTheLoginEndsTheActionSilently) {
    WriteFile(Generation(1), "generation 1");
    Dialogs.ConfirmLogin = false;
    EXPECT_NO_THROW(Backup());
    EXPECT_EQ(ReadFile(Generation(1)), "generation 1");
    EXPECT_FALSE(fs::exists(Generation(2)));
    Dialogs.Answers = {Generation(1)};
    Ui.Answer = true;
    EXPECT_NO_THROW(Manager->RestoreDatabase());
    EXPECT_EQ(Rows(), 3);
}

TEST_F(ProjectDatabase, ARestoreOverADatabaseInUseIsRefused) {
    Backup();
    AddRows(2);
    auto user = Temp->Connect(); // a client working on the database
    Dialogs.Answers = {Generation(1)};
    Ui.Answer = true;
    try {
        Manager->RestoreDatabase();
        ADD_FAILURE() << "restored over a database in use";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "The database " + Temp->Path() +
                                   " is in use. Close the programs that work on it and restore again.");
    }
    EXPECT_EQ(user->Transaction().GetDBInt("SELECT COUNT(*) FROM ITEMS"), 5);
    user->Transaction().Commit();
    user->Disconnect();
    // once it is closed the restore goes through
    Dialogs.Answers = {Generation(1)};
    Manager->RestoreDatabase();
    EXPECT_EQ(Rows(), 3);
}

TEST_F(ProjectDatabase, ADatabaseAnotherProgramHoldsOnTheEmbeddedEngineIsInUse) {
    if (Remote) GTEST_SKIP() << "the server holds every file itself";
    Backup();
    // the embedded engine of this process lets the file go shortly after its last detach
    usleep(1500000);
    // isql on the embedded engine keeps the file open while its input is open
    TProcessInformation holder;
    StartApplicationProcess(
        "sh", {"-c", "sleep 5 | isql-fb -user SYSDBA '" + Temp->Path() + "' > /dev/null 2>&1"}, "", holder);
    usleep(1500000); // attached by then (asking earlier would take the file first)
    EXPECT_TRUE(DatabaseInUse({}, Temp->Path(), "SYSDBA", ""));
    Dialogs.Answers = {Generation(1)};
    Ui.Answer = true;
    EXPECT_THROW(Manager->RestoreDatabase(), EUser);
    int exitCode = 0;
    EXPECT_TRUE(WaitForProcessExit(holder, 15000, exitCode));
    EXPECT_FALSE(DatabaseInUse({}, Temp->Path(), "SYSDBA", ""));
}

TEST_F(ProjectDatabase, BackupAndRestoreLeavesTheRowsAndNoFilesBehind) {
    Ui.Answer = true;
    if (Remote) {
        // the restored file must take the database's place, which needs the file here
        EXPECT_THROW(Manager->BackupAndRestoreDatabase(), EUser);
        return;
    }
    Manager->BackupAndRestoreDatabase();
    EXPECT_EQ(Ui.Asked.back(), "Are you sure you want to backup and restore the database?");
    EXPECT_EQ(Rows(), 3);
    EXPECT_FALSE(fs::exists(Base + "_VorPlan.fbk"));
    EXPECT_FALSE(fs::exists(Base + "_VorPlan.fdb"));
    // in use: nothing starts
    auto user = Temp->Connect();
    EXPECT_THROW(Manager->BackupAndRestoreDatabase(), EUser);
    EXPECT_FALSE(fs::exists(Base + "_VorPlan.fbk"));
    user->Disconnect();
}

} // namespace
} // namespace vor::test
