// The operations on projects as the disk sees them: what is made, copied,
// moved and deleted, and the attempts to make the manager touch files outside
// a project's own folder.
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "desktop/vorplan/project_files.hpp"
#include "firebird/fb_database.hpp"
#include "platform/session/login_passwords.hpp"
#include "vorplan_support.hpp"

namespace vor::test {
namespace {

using plan::TcProjectManager;
using plan::TProjectOptions;

// Runs the manager's project operations against real files in a fresh sandbox and compares what is
// left on the disk, in the project list and in the settings file. Tests put the answers for the
// window and the dialogs in place first, call one operation, then read back the files and the
// questions that were recorded. MakeProject lays down a small project and registers it, Message
// turns a user error into text that can be compared, and Restart starts a new manager over the
// same VorPlan.ini to show what was really stored. An operation that asks for project options
// finds its answer in Ui.Options, so that queue has to be filled before the call; an empty one
// cancels.
class ProjectOperations : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    void Restart() {
        // The new manager is constructed before the assignment destroys the old one, so for a
        // moment both exist over the same settings file. Ui and Dialogs are not renewed: their
        // queues and records carry over a restart.
        Manager = std::make_unique<TcProjectManager>(Box / "VorPlan.ini", Box / "bin", Ui);
        // The sandbox starts out empty, so the manager is pointed at the new-project scripts in
        // the source tree.
        Manager->SetNewProjectFolder(NewProjectScripts());
        Manager->Startup();
    }
    //! A project made by hand: its folder, configuration file and a database file.
    void MakeProject(const std::string& aName, const std::string& aDatabaseEntry = {}) {
        const std::string folder = Box / aName;
        // Without an entry, "P" gets the database <sandbox>/P/P.fdb. With one, the entry goes into
        // the configuration file as given and no database file is made, which lets a test name a
        // path outside the folder.
        const std::string database = aDatabaseEntry.empty() ? folder + "/" + aName + ".fdb" : aDatabaseEntry;
        fs::create_directories(folder);
        // The [Debug] key is foreign to the generated text; the copy test reads it back to see
        // that unrelated keys are carried along.
        plan::SaveIniText(folder + "/" + aName + ".ini",
                          plan::DatabaseProjectIniText(aName, database) + "[Debug]\r\nLevel=3\r\n");
        // Plain text stands in for a database, so a copied or moved file can be recognised by its
        // content.
        if (aDatabaseEntry.empty()) WriteFile(database, "database of " + aName);
        Manager->AddProject(aName, folder);
        // Tests that delete or remove right after MakeProject call no Select: they rely on the
        // project just made being the selected one.
        Manager->ReloadProjects(aName);
    }
    // Catches EUser alone; an exception of another type goes through and fails the test.
    std::string Message(const std::function<void()>& aAction) {
        try {
            aAction();
        } catch (const EUser& e) {
            return e.Message();
        }
        return "(no error)";
    }

    // Members are destroyed in reverse order: the manager goes first, then the dialogs and the
    // window it was using, and the folder last. Keep Box at the top and Manager at the bottom.
    TSandbox Box;
    TScriptedUi Ui;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TcProjectManager> Manager;
};

TEST_F(ProjectOperations, NewProjectMakesItsDatabaseFromTheScriptsAndItsFile) {
    WriteFile(Box / "extra.sql", "-- more\n");
    plan::SaveIniText(Box / "VorPlan.ini", "[Common]\r\nNewProjectSQL=" + Box / "extra.sql" + "\r\n");
    // The manager from SetUp started before NewProjectSQL was in the file, so a new one is started
    // over it.
    Restart();
    Ui.Options.push_back({"Sales/2026", Box / "work/", true});
    Manager->NewProject();
    // the first project is offered the name "Default" in the default projects folder
    ASSERT_EQ(Ui.OfferedOptions.size(), 1u);
    EXPECT_EQ(Ui.OfferedOptions[0].Name, "Default");
    EXPECT_EQ(Ui.OfferedOptions[0].Folder, Box / "Projects/");
    // the slash is dropped from the name; the folder loses its trailing separator
    const std::string folder = Box / "work";
    EXPECT_EQ(Manager->Projects(), std::vector<std::string>{"Sales2026"});
    EXPECT_EQ(ReadFile(folder + "/Sales2026.ini"),
              plan::NewProjectIniText("Sales2026", folder, Box / "extra.sql", "Sales2026.passwords"));
    // the embedded database checks no password: the client checks the first
    // user's against the verifier written beside the file (owner only)
    EXPECT_EQ(Dialogs.Logins, std::vector<std::string>{"First login of project Sales2026"});
    // The login name and password are the defaults of TScriptedDialogs. The second check, with
    // another password, shows that the verifier does not simply accept anything.
    EXPECT_TRUE(CheckLoginPassword(folder + "/Sales2026.passwords", "SYSDBA", "masterkey"));
    EXPECT_FALSE(CheckLoginPassword(folder + "/Sales2026.passwords", "SYSDBA", "other"));
    // The mask keeps the nine permission bits, which must come to 0600.
    EXPECT_EQ(fs::status(folder + "/Sales2026.passwords").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Ui.Edited, std::vector<std::string>{folder + "/Sales2026.ini"});
    // Ui.Answer is still false here, so this question is answered No.
    EXPECT_EQ(Ui.Asked, std::vector<std::string>{"Run project Sales2026?"});
    // the database is made under the progress window
    EXPECT_EQ(Ui.ProgressLines,
              std::vector<std::string>{"Creating the database " + folder + "/Sales2026.fdb ..."});
    // One begin and one end: a progress window left open would show as unequal counts.
    EXPECT_EQ(Ui.ProgressShown, 1);
    EXPECT_EQ(Ui.ProgressFreed, 1);
    TcIniStringList settings;
    settings.LoadFromFile(Box / "VorPlan.ini");
    EXPECT_EQ(settings.ReadString("Sales2026", "Folder", ""), folder);
    // a platform database with its first user
    auto db = TcDatabase::CreateInstance<TcDatabase_IBX>();
    db->Connect(folder + "/Sales2026.fdb", "SYSDBA", "", {});
    EXPECT_EQ(db->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$User WHERE LoginName = 'SYSDBA'"), 1);
    db->Transaction().Commit();
    // The connection is closed before the database file is copied below.
    db->Disconnect();

    // a second project over the same database file is refused before anything happens
    Ui.Options.push_back({"Sales2026x", folder, false});
    // This puts a file exactly where the database of the new project Sales2026x would go. The
    // refusal must leave the list at one project and write no configuration file.
    fs::copy_file(folder + "/Sales2026.fdb", folder + "/Sales2026x.fdb");
    EXPECT_EQ(Message([&] { Manager->NewProject(); }), folder + "/Sales2026x.fdb already exists.");
    EXPECT_EQ(Manager->Projects().size(), 1u);
    EXPECT_FALSE(fs::exists(folder + "/Sales2026x.ini"));
}

TEST_F(ProjectOperations, CopiesAreMadeInTheirOwnFolderOnly) {
    WriteFile(Box / "outside/keep.txt", "keep");
    struct Case {
        const char* Title;
        std::string Typed;   // the name as typed in the dialog
        std::string Prepare; // "ini-link", "db-link", "no-source", "" for none
        // The name after filtering: in "1 more" the leading digit and the blank each become an
        // underscore, giving "__more".
        std::string Name;    // the project's name as made
        std::string Error;   // empty: copied
    } cases[] = {
        {"a copy", "Copy of P", "", "Copy_of_P", ""},
        {"a digit and a blank", "1 more", "", "__more", ""},
        {"a link where the file goes", "Linked", "ini-link", "Linked", ""},
        {"an existing project's name", "P", "", "P", "A project named P exists already."},
        // the copy stays listed: what was done before the error is kept
        {"a dangling link where the database goes", "Dangling", "db-link", "Dangling",
         Box / "copies/Dangling.fdb" + " already exists."},
        {"no source database", "Orphan", "no-source", "Orphan", Box / "P/P.fdb" + " does not exist."},
    };
    MakeProject("P");
    fs::create_directories(Box.Root / "copies");
    // The cases share one sandbox and one manager, so the copies pile up in the list and each case
    // has to leave P intact for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        // The link points at an existing file. Writing through it would overwrite keep.txt, which
        // is compared at the end of the case.
        if (c.Prepare == "ini-link")
            fs::create_symlink(Box.Root / "outside/keep.txt", Box.Root / "copies" / (c.Name + ".ini"));
        // The target does not exist, so a check that follows links would find nothing here, and a
        // copy through the link would create outside/made.fdb.
        if (c.Prepare == "db-link")
            fs::create_symlink(Box.Root / "outside/made.fdb", Box.Root / "copies" / (c.Name + ".fdb"));
        if (c.Prepare == "no-source") fs::rename(Box / "P/P.fdb", Box / "P/P.moved");
        // A successful copy becomes the selected project, so P has to be selected again for each
        // case.
        ASSERT_TRUE(Manager->Select("P"));
        const size_t before = Manager->Projects().size();
        Ui.Options.push_back({c.Typed, Box / "copies", false});
        const std::string message = Message([&] { Manager->CopyProject(); });
        // The source is put back before the checks, because P.fdb is read below in every case and
        // copied again by later ones.
        if (c.Prepare == "no-source") fs::rename(Box / "P/P.moved", Box / "P/P.fdb");
        EXPECT_EQ(message, c.Error.empty() ? "(no error)" : c.Error);
        // Just the duplicate name adds nothing. The two copies that fail at the database still add
        // one entry.
        EXPECT_EQ(Manager->Projects().size(), c.Name == "P" ? before : before + 1);
        EXPECT_NE(std::find(Manager->Projects().begin(), Manager->Projects().end(), c.Name),
                  Manager->Projects().end());
        if (c.Error.empty()) {
            TcIniStringList copied;
            copied.LoadFromFile(Box / "copies/" + c.Name + ".ini");
            EXPECT_EQ(copied.ReadString("Database", c.Name, ""), Box / "copies/" + c.Name + ".fdb");
            EXPECT_EQ(copied.ReadString("Database", "Active", ""), c.Name);
            // The database entry is renamed along with the project, so the old key P must be gone
            // and the default comes back.
            EXPECT_EQ(copied.ReadString("Database", "P", "gone"), "gone");
            EXPECT_EQ(copied.ReadString("Common", "ApplicationIdentifier", ""), c.Name);
            EXPECT_EQ(copied.ReadString("Debug", "Level", ""), "3"); // other keys survive
            EXPECT_EQ(ReadFile(Box / "copies/" + c.Name + ".fdb"), "database of P");
            EXPECT_EQ(Manager->GetSelectedProject(), c.Name);
            EXPECT_EQ(Ui.Asked.back(), "Run project " + c.Name + "?");
        }
        // the source and everything outside stay as they were
        EXPECT_EQ(ReadFile(Box / "P/P.fdb"), "database of P");
        EXPECT_EQ(ReadFile(Box / "outside/keep.txt"), "keep");
        EXPECT_FALSE(fs::exists(Box.Root / "outside/made.fdb"));
    }
}

TEST_F(ProjectOperations, DeletingRemovesOnlyTheProjectsOwnFiles) {
    WriteFile(Box / "outside/elsewhere.fdb", "elsewhere");
    struct Case {
        const char* Title;
        std::string Entry; // the database entry of the configuration file ("" the project's own file)
        bool Link;         // the project's database file is a link to the file outside
        bool Answer;       // Yes to the question
        // "-" marks the refusal by answer: no message is compared, but the project must stay.
        // Other texts are searched for as part of the message.
        std::string Error; // empty: deleted
    } cases[] = {
        {"its own database", "", false, true, ""},
        {"answered No", "", false, false, "-"},
        {"a relative path up", "../outside/elsewhere.fdb", false, true, "not a file"},
        {"a full path elsewhere", Box / "outside/elsewhere.fdb", false, true, "not a file"},
        {"a link leading out", "", true, true, "not a file"},
        {"a database on a server", "localhost:" + Box / "outside/elsewhere.fdb", false, true, "not a file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const std::string name = "D" + std::to_string(++n);
        // For the third case, D3, "../outside/elsewhere.fdb" seen from <sandbox>/D3 leads to
        // <sandbox>/outside/elsewhere.fdb, the same file the full path names.
        MakeProject(name, c.Entry);
        WriteFile(Box / name + "/notes.txt", "mine");
        if (c.Link) {
            // MakeProject wrote an ordinary file, which has to go before a link can take its name.
            fs::remove(Box / name + "/" + name + ".fdb");
            fs::create_symlink(Box.Root / "outside/elsewhere.fdb", Box.Root / name / (name + ".fdb"));
        }
        Ui.Answer = c.Answer;
        const std::string message = Message([&] { Manager->DeleteProject(); });
        // The question reads the same in all cases, also where the database turns out not to be
        // the project's own.
        EXPECT_EQ(Ui.Asked.back(), "Are you sure you want to delete the project " + name +
                                       "?\r\nThis will remove the database file.");
        const bool listed = std::find(Manager->Projects().begin(), Manager->Projects().end(), name) !=
                            Manager->Projects().end();
        if (c.Error.empty()) {
            EXPECT_EQ(message, "(no error)");
            EXPECT_FALSE(listed);
            EXPECT_FALSE(fs::exists(Box / name + "/" + name + ".fdb"));
            EXPECT_FALSE(fs::exists(Box / name + "/" + name + ".ini"));
        } else {
            if (c.Error != "-") {
                EXPECT_NE(message.find(c.Error), std::string::npos) << message;
            }
            // A deletion that is declined or refused must change nothing: the project stays listed
            // and keeps its configuration file.
            EXPECT_TRUE(listed);
            EXPECT_TRUE(fs::exists(Box / name + "/" + name + ".ini"));
        }
        // the folder and its other files stay, and so does everything outside
        EXPECT_EQ(ReadFile(Box / name + "/notes.txt"), "mine");
        EXPECT_EQ(ReadFile(Box / "outside/elsewhere.fdb"), "elsewhere");
    }
    // a database already gone cannot be deleted
    MakeProject("Gone");
    fs::remove(Box / "Gone/Gone.fdb");
    Ui.Answer = true;
    EXPECT_EQ(Message([&] { Manager->DeleteProject(); }), "Cannot delete " + Box / "Gone/Gone.fdb" + ".");
}

TEST_F(ProjectOperations, RemovingLeavesEveryFile) {
    MakeProject("Keep");
    Ui.Answer = true;
    Manager->RemoveProject();
    EXPECT_EQ(Ui.Asked.back(),
              "Are you sure you want to delete the project Keep?\r\nThis will only remove the "
              "project from the Vorlane Manager, no files will be deleted.");
    EXPECT_TRUE(Manager->Projects().empty());
    EXPECT_TRUE(fs::exists(Box / "Keep/Keep.fdb"));
    EXPECT_TRUE(fs::exists(Box / "Keep/Keep.ini"));
    TcIniStringList settings;
    settings.LoadFromFile(Box / "VorPlan.ini");
    // The project's own section must go from the settings file too, so the default comes back.
    EXPECT_EQ(settings.ReadString("Keep", "Folder", "gone"), "gone");
}

TEST_F(ProjectOperations, RenamingMovesTheDatabaseAndTheFile) {
    MakeProject("Old");
    MakeProject("Other");
    // Other was made last and is the selected one, so Old has to be chosen before renaming.
    ASSERT_TRUE(Manager->Select("Old"));
    Dialogs.Answers = {"New name", ""}; // the name, then the proposed database path
    Manager->RenameProject();
    EXPECT_EQ(Dialogs.Proposals.back(), Box / "Old/New_name.fdb");
    // The renamed project does not keep its place: from Old, Other the list becomes Other,
    // New_name.
    EXPECT_EQ(Manager->Projects(), (std::vector<std::string>{"Other", "New_name"}));
    EXPECT_EQ(ReadFile(Box / "Old/New_name.fdb"), "database of Old");
    EXPECT_FALSE(fs::exists(Box / "Old/Old.ini"));
    TcIniStringList ini;
    ini.LoadFromFile(Box / "Old/New_name.ini");
    EXPECT_EQ(plan::ActiveDatabaseOf(ini), Box / "Old/New_name.fdb");
    EXPECT_EQ(ini.ReadString("Common", "ApplicationIdentifier", ""), "New_name");
    TcIniStringList settings;
    settings.LoadFromFile(Box / "VorPlan.ini");
    EXPECT_EQ(settings.ReadString("New_name", "Folder", ""), Box / "Old");
}

TEST_F(ProjectOperations, DraggingTheFirstBelowTheLastMovesItToTheEnd) {
    for (const char* name : {"A", "B", "C"})
        MakeProject(name);
    // A target of -1 means the end of the list: A, B, C becomes B, C, A, and the moved project is
    // selected.
    Manager->MoveProject(0, -1);
    EXPECT_EQ(Manager->Projects(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(Manager->GetSelectedProject(), "A");
    Manager->MoveProject(2, 1); // A before C
    EXPECT_EQ(Manager->Projects(), (std::vector<std::string>{"B", "A", "C"}));
    // The target index counts positions before the move: in B, A, C index 2 is C, and B lands in
    // front of it although C has moved up by then.
    Manager->MoveProject(0, 2); // B before C
    EXPECT_EQ(Manager->Projects(), (std::vector<std::string>{"A", "B", "C"}));
    // A new manager knows the order from the settings file alone, so this shows that the moves
    // were stored.
    Restart();
    EXPECT_EQ(Manager->Projects(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ProjectOperations, AnExistingDatabaseBecomesAProject) {
    WriteFile(Box / "db/Legacy.fdb", "legacy");
    Dialogs.Answers = {Box / "db/Legacy.fdb"};
    Manager->AddExistingDatabase();
    EXPECT_EQ(Dialogs.Titles.back(), "Add project database");
    // The project takes its name from the database file, without folder and extension, and its
    // folder is the one the file lies in.
    EXPECT_EQ(Manager->GetSelectedProject(), "Legacy");
    EXPECT_EQ(Manager->GetProjectFolder(), Box / "db");
    EXPECT_EQ(ReadFile(Box / "db/Legacy.ini"), plan::DatabaseProjectIniText("Legacy", Box / "db/Legacy.fdb"));
    // and an existing configuration file too
    Dialogs.Answers = {Box / "db/Legacy.ini"};
    // The file chosen is the one just written for Legacy, so its name is already in the list and
    // adding it is refused.
    EXPECT_EQ(Message([&] { Manager->AddExistingProject(); }), "A project named Legacy exists already.");
}

} // namespace
} // namespace vor::test
