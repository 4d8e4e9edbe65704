// The manager's settings file and the projects' configuration files: the
// lines written, the look-ups with their errors, the migration of old files
// and the names and paths the manager refuses to work with.
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "desktop/vorplan/project_files.hpp"
#include "vorplan_support.hpp"

namespace vor::test {
namespace {

using plan::TcProjectManager;

// The expected text is compared byte for byte, so the order of sections and keys, the CRLF line
// ends and the blank line between sections are all part of the contract. A change to the generated
// text must be repeated here.
TEST(ProjectFiles, NewProjectFileIsWrittenLineByLine) {
    TSandbox box;
    const std::string file = box / "Sales.ini";
    // The database path is put together from folder and name: "/data/Sales" and "Sales" give
    // "/data/Sales/Sales.fdb". The script path keeps its space and is written without quotes.
    plan::SaveIniText(file, plan::NewProjectIniText("Sales", "/data/Sales", "/opt/New Project/extra.sql"));
    EXPECT_EQ(ReadFile(file), "[Config]\r\n"
                              "Version=2\r\n"
                              "\r\n"
                              "[Database]\r\n"
                              "Sales=/data/Sales/Sales.fdb\r\n"
                              "Active=Sales\r\n"
                              "\r\n"
                              "[Cache]\r\n"
                              "Cache=0\r\n"
                              "\r\n"
                              "[Common]\r\n"
                              "ApplicationIdentifier=Sales\r\n"
                              "DatabaseCharacterSet=ISO8859_1\r\n"
                              "NewProjectSQL=/opt/New Project/extra.sql\r\n"
                              "Role=Development\r\n"
                              "\r\n"
                              "[Config//]\r\n"
                              "Login=Vorlane.jpg\r\n");
    // without a script there is no NewProjectSQL line; an existing database gets no Config section
    EXPECT_EQ(plan::NewProjectIniText("A", "/p", "").find("NewProjectSQL"), std::string::npos);
    // Here the second argument is the database file itself and is written as given, whereas
    // NewProjectIniText takes a folder and derives the file from it.
    EXPECT_EQ(plan::DatabaseProjectIniText("Old", "/srv/old.fdb"),
              "[Database]\r\nOld=/srv/old.fdb\r\nActive=Old\r\n\r\n[Cache]\r\nCache=0\r\n\r\n[Common]\r\n"
              "ApplicationIdentifier=Old\r\nDatabaseCharacterSet=ISO8859_1\r\nRole=Development\r\n\r\n"
              "[Config//]\r\nLogin=Vorlane.jpg\r\n");
    // the file reads back as the ini lists of the client read it
    TcIniStringList ini;
    ini.LoadFromFile(file);
    // The look-up takes two steps: Active names the key "Sales", and the value of that key in the
    // same section is the path.
    EXPECT_EQ(plan::ActiveDatabaseOf(ini), "/data/Sales/Sales.fdb");
}

// One character decides the encoding of the whole file. The bytes C3 A9 (é) have a Windows-1252
// form and shrink to the single byte E9; E6 97 A5 has none, so the file is kept in UTF-8 and
// starts with the mark EF BB BF.
TEST(ProjectFiles, TextsWithoutAnAnsiFormAreWrittenAsUtf8) {
    TSandbox box;
    const std::string file = box / "x.ini";
    plan::SaveIniText(file, "[Database]\r\nA=/data/\xC3\xA9t\xC3\xA9/A.fdb\r\n");
    EXPECT_EQ(ReadFile(file), "[Database]\r\nA=/data/\xE9t\xE9/A.fdb\r\n"); // Windows-1252
    plan::SaveIniText(file, "[Database]\r\nA=/data/\xE6\x97\xA5/A.fdb\r\n");
    EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF[Database]\r\nA=/data/\xE6\x97\xA5/A.fdb\r\n");
    // The mark must not end up in the first section's name: the look-up in "Database" finds the
    // path only if loading recognises the mark and strips it.
    TcIniStringList ini;
    ini.LoadFromFile(file);
    EXPECT_EQ(ini.ReadString("Database", "A", ""), "/data/\xE6\x97\xA5/A.fdb");
}

TEST(ProjectFiles, SavingReplacesALinkInsteadOfWritingThroughIt) {
    TSandbox box;
    WriteFile(box / "outside/secret.txt", "keep");
    fs::create_directories(box.Root / "project");
    // The project file is a link to a file outside the project folder, so a save that simply
    // opened the path for writing would overwrite secret.txt.
    fs::create_symlink(box.Root / "outside/secret.txt", box.Root / "project/P.ini");
    plan::SaveIniText(box / "project/P.ini", "[Config]\r\nVersion=2\r\n");
    EXPECT_EQ(ReadFile(box / "outside/secret.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(box.Root / "project/P.ini"));
    // a file that is replaced keeps its permissions
    fs::permissions(box.Root / "project/P.ini", fs::perms::owner_read | fs::perms::owner_write);
    plan::SaveIniText(box / "project/P.ini", "[Config]\r\nVersion=3\r\n");
    // The mask keeps the nine read, write and execute bits and leaves set-id and sticky bits out
    // of the comparison.
    EXPECT_EQ(fs::status(box.Root / "project/P.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// An entry that is there but empty counts as missing: "A=" with "Active=A" ends in the same error
// as an Active that names no key, an empty Active or a file without a Database section.
TEST(ProjectFiles, ActiveDatabaseNeedsAnActiveEntryThatExists) {
    struct Case {
        const char* Text;
        const char* Expected; // empty: the error
    } cases[] = {
        {"[Database]\nA=/x/a.fdb\nActive=A\n", "/x/a.fdb"},
        {"[Database]\nA=/x/a.fdb\nActive=B\n", ""},
        {"[Database]\nA=/x/a.fdb\nActive=\n", ""},
        {"[Database]\nA=\nActive=A\n", ""},
        {"[Common]\nRole=Development\n", ""},
    };
    for (const Case& c : cases) {
        TcIniStringList ini;
        ini.SetText(c.Text);
        if (*c.Expected) {
            EXPECT_EQ(plan::ActiveDatabaseOf(ini), c.Expected);
        } else {
            try {
                plan::ActiveDatabaseOf(ini);
                // Reached only when the call returns. An exception of another type is not caught
                // below and fails the test through the framework.
                ADD_FAILURE() << c.Text;
            } catch (const EUser& e) {
                EXPECT_EQ(e.Message(), "Unable to determine the active database.");
            }
        }
    }
}

TEST(ProjectFiles, VersionOneFilesAreMigratedOnce) {
    TSandbox box;
    const std::string file = box / "Old.ini";
    // The file has no Config section and therefore no Version, which is what makes it one to
    // migrate.
    WriteFile(file,
              "[Database]\r\nOld=/x/old.fdb\r\nActive=Old\r\n[Config//]\r\nSplash=old.bmp\r\nTheme=Blue\r\n");
    EXPECT_TRUE(plan::MigrateProjectIni(file));
    TcIniStringList ini;
    ini.LoadFromFile(file);
    EXPECT_EQ(ini.ReadInteger("Config", "Version", 0), 2);
    // The default "gone" comes back only if the key was removed; a Splash left with an empty value
    // would return an empty text and fail.
    EXPECT_EQ(ini.ReadString("Config//", "Splash", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("Config//", "Login", ""), "Vorlane.jpg");
    EXPECT_EQ(ini.ReadString("Config//", "Theme", ""), "Blue"); // the client's keys survive
    EXPECT_EQ(ini.ReadString("Database", "Old", ""), "/x/old.fdb");
    // Taken before the second call, so that a rewrite shows up even when that call reports false.
    const std::string migrated = ReadFile(file);
    EXPECT_FALSE(plan::MigrateProjectIni(file));
    EXPECT_EQ(ReadFile(file), migrated);
}

// Both separators are refused, the backslash too although it is an ordinary character in Linux
// file names, and so is a control character such as the tab. Dots are refused only as the whole
// name or in a path: "..x" and "v1.2 test" pass.
TEST(ProjectFiles, NamesThatLeaveTheFolderAreRefused) {
    for (const char* name : {"", ".", "..", "../up", "a/b", "a\\b", "/etc/passwd", "tab\there"})
        EXPECT_THROW(plan::CheckProjectName(name), EUser) << name;
    for (const char* name : {"Sales", "Copy_of_Sales", "v1.2 test", "..x", "Project-2"})
        EXPECT_NO_THROW(plan::CheckProjectName(name)) << name;
}

// The answer depends on where a path leads, not on how it begins: link.fdb and out/other.fdb start
// with the folder's path but resolve outside it. P.fdb is never created, so a file that doesn't
// exist yet can be inside. The folder itself is not inside, nor is a path with a host prefix.
TEST(ProjectFiles, OnlyFilesResolvedIntoTheFolderAreInside) {
    TSandbox box;
    fs::create_directories(box.Root / "project/sub");
    WriteFile(box / "outside/other.fdb", "x");
    fs::create_symlink(box.Root / "outside/other.fdb", box.Root / "project/link.fdb");
    fs::create_symlink(box.Root / "outside", box.Root / "project/out");
    const std::string folder = box / "project";
    struct Case {
        std::string Path;
        bool Inside;
    } cases[] = {
        {box / "project/P.fdb", true},
        {box / "project/sub/P.fdb", true},
        {box / "project/../outside/other.fdb", false},
        {box / "project/link.fdb", false},
        {box / "project/out/other.fdb", false},
        {box / "outside/other.fdb", false},
        {folder, false},
        {"localhost:" + box / "project/P.fdb", false},
        {plan::DatabaseFileInFolder("P.fdb", folder), true},
        {plan::DatabaseFileInFolder("../outside/other.fdb", folder), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan::IsInsideFolder(c.Path, folder), c.Inside) << c.Path;
}

class ProjectSettings : public ::testing::Test {
protected:
    // The settings must be on disk before Startup. A second call would replace the manager with
    // one that starts from the new text.
    void Load(const std::string& aSettings) {
        WriteFile(Box / "VorPlan.ini", aSettings);
        Manager = std::make_unique<TcProjectManager>(Box / "VorPlan.ini", Box / "bin", Ui);
        Manager->Startup();
    }
    TSandbox Box;
    TScriptedUi Ui;
    std::unique_ptr<TcProjectManager> Manager;
};

// An empty value and a missing one differ: "None" has an empty AutoLogin, which switches the login
// from Common off, while "Nullish" writes null in either case and falls back to Common like
// "Plain", which has no section of its own.
TEST_F(ProjectSettings, LookUpsFollowTheProjectThenCommon) {
    Load("[Common]\nAutoLogin=ADMIN secret Development\nStartupParameters=-fastlogin\n"
         "[Projects]\nPlain=\nOwn=\nNone=\nNullish=\n"
         "[Own]\nFolder=/srv/own\nAutoLogin=OWNER pw Application\nStartupParameters=-createcache\n"
         "[None]\nAutoLogin=\nStartupParameters=\n"
         "[Nullish]\nAutoLogin=null\nStartupParameters=NULL\n");
    EXPECT_EQ(Manager->Projects(), (std::vector<std::string>{"Plain", "Own", "None", "Nullish"}));
    EXPECT_EQ(Manager->GetSelectedProject(), "Plain"); // the first when none is named
    // The root ends with a slash, while GetProjectFolder returns the same folder without one; the
    // expected file name below adds its own.
    EXPECT_EQ(Manager->DataFolderRoot(), Box / "Projects/");
    struct Case {
        const char* Project;
        std::string Folder;
        const char* AutoLogin;
        const char* Startup;
    } cases[] = {
        {"Plain", Box / "Projects", "ADMIN secret Development", "-fastlogin"},
        {"Own", "/srv/own", "OWNER pw Application", "-createcache"},
        {"None", Box / "Projects", "", ""},
        {"Nullish", Box / "Projects", "ADMIN secret Development", "-fastlogin"},
    };
    for (const Case& c : cases) {
        // Asserted, since after a failed selection the checks below would test the wrong project.
        ASSERT_TRUE(Manager->Select(c.Project));
        EXPECT_EQ(Manager->GetProjectFolder(), c.Folder) << c.Project;
        EXPECT_EQ(Manager->GetAutoLogin(), c.AutoLogin) << c.Project;
        EXPECT_EQ(Manager->GetStartupParameters(), c.Startup) << c.Project;
        EXPECT_EQ(Manager->GetProjectIniFileName(false), c.Folder + "/" + c.Project + ".ini");
    }
    // With nothing selected the getters return empty texts instead of throwing, and even the login
    // in Common is not used.
    Manager->SetSelectedIndex(-1);
    EXPECT_EQ(Manager->GetProjectFolder(), "");
    EXPECT_EQ(Manager->GetAutoLogin(), "");
    EXPECT_EQ(Manager->GetProjectIniFileName(true), "");
}

// No Sales.ini is created, so the look-up of the database fails. The folder in the message is the
// one from DefaultFolder, without the trailing slash of DataFolderRoot.
TEST_F(ProjectSettings, AMissingConfigurationFileIsNamedWithItsFolder) {
    Load("[Common]\nDefaultFolder=" + Box / "root" + "\n[Projects]\nSales=\n");
    EXPECT_EQ(Manager->DataFolderRoot(), Box / "root/");
    try {
        Manager->GetActiveDatabase();
        ADD_FAILURE();
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(),
                  "Project settings file (Sales.ini) is missing in folder (" + Box / "root" + ").");
    }
}

// Load is not used, because the manager has to start without a settings file. The folder "config"
// isn't created here either.
TEST_F(ProjectSettings, AddingTheFirstProjectWritesTheSettingsFile) {
    Manager = std::make_unique<TcProjectManager>(Box / "config/VorPlan.ini", Box / "bin", Ui);
    Manager->Startup();
    EXPECT_TRUE(Manager->Projects().empty());
    Manager->AddProject("First", "/srv/first");
    Manager->ReloadProjects("First");
    EXPECT_EQ(ReadFile(Box / "config/VorPlan.ini"),
              "[Projects]\r\nFirst\r\n\r\n[First]\r\nFolder=/srv/first\r\n");
    // the automatic logins hold passwords: only the owner reads the file
    EXPECT_EQ(fs::status(Box / "config/VorPlan.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The project named in the reload becomes the selected one.
    EXPECT_EQ(Manager->GetSelectedProject(), "First");
    EXPECT_FALSE(Manager->ProjectIniChanged());
}

// The option is matched without regard to case, bare or after "-" or "/". Errors come back through
// the second parameter, which stays empty on success.
TEST(VorPlanCommandLine, ConfigFileIsTakenInEveryForm) {
    std::string error;
    for (const char* option : {"CONFIGFILE", "-configfile", "/CONFIGFILE", "-ConfigFile"}) {
        EXPECT_EQ(plan::VorPlanIniFileOf({option, "/tmp/other.ini"}, error), "/tmp/other.ini") << option;
        EXPECT_EQ(error, "");
    }
    plan::VorPlanIniFileOf({"-configfile"}, error);
    EXPECT_EQ(error, "CONFIGFILE needs a file name");
    plan::VorPlanIniFileOf({"-bogus"}, error);
    EXPECT_EQ(error, "unknown argument -bogus");
    // The 1 overwrites a value already in the environment, so the expected path doesn't depend on
    // the user running the test. The variable belongs to the whole process and is removed
    // afterwards to keep it out of later tests.
    setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
    EXPECT_EQ(plan::VorPlanIniFileOf({}, error), "/home/u/.cfg/vorlane/VorPlan.ini");
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace vor::test
