// Starting the other programs on a project: the argument lists, where the
// programs are looked for, the errors, and the upgrade tool waited for. The
// programs here are small shell scripts that write down what they were given.
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "desktop/vorplan/project_files.hpp"
#include "vorplan_support.hpp"

namespace vor::test {
namespace {

using plan::TcProjectManager;

class ProjectLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = Box / "my project";
        fs::create_directories(Folder);
        fs::create_directories(Box.Root / "bin");
        WriteFile(Box / "VorPlan.ini", "[Projects]\nP=\n[P]\nFolder=" + Folder + "\n");
        Manager = std::make_unique<TcProjectManager>(Box / "VorPlan.ini", Box / "bin", Ui);
        Manager->Startup();
        IniFile = Folder + "/P.ini";
    }
    //! A program that writes its arguments, one a line, and its folder, then exits with aExitCode.
    void MakeProgram(const std::string& aFile, int aExitCode = 0, const std::string& aDelay = "0") {
        WriteFile(aFile, "#!/bin/sh\nsleep " + aDelay + "\nprintf '%s\\n' \"$@\" > \"" + aFile +
                             ".args\"\npwd > \"" + aFile + ".cwd\"\nexit " + std::to_string(aExitCode) +
                             "\n");
        fs::permissions(aFile, fs::perms::owner_all);
    }
    std::string Message(const std::function<void()>& aAction) {
        try {
            aAction();
        } catch (const EUser& e) {
            return e.Message();
        }
        return "(no error)";
    }
    //! The arguments a program wrote, waiting for it to have written them.
    std::string ArgumentsOf(const std::string& aFile) {
        for (int k = 0; k < 200 && !fs::exists(aFile + ".cwd"); ++k)
            usleep(10000);
        return ReadFile(aFile + ".args");
    }

    TSandbox Box;
    TScriptedUi Ui;
    std::unique_ptr<TcProjectManager> Manager;
    std::string Folder;
    std::string IniFile;
};

TEST_F(ProjectLaunch, TheClientGetsTheLoginTheParametersAndTheFileAsSeparateArguments) {
    EXPECT_EQ(Manager->ClientArguments(IniFile), (std::vector<std::string>{"/ConfigFile", IniFile}));
    EXPECT_EQ(Manager->WebServerArguments(IniFile),
              (std::vector<std::string>{"start", "/ConfigFile", IniFile}));
    Manager->Settings().WriteString("P", "AutoLogin", "ADMIN \"pass word\" Development");
    Manager->Settings().WriteString("P", "StartupParameters", "-fastlogin -startupmacro \"a b.txt\"");
    EXPECT_EQ(Manager->ClientArguments(IniFile),
              (std::vector<std::string>{"/AutoLogin", "ADMIN", "pass word", "Development", "-fastlogin",
                                        "-startupmacro", "a b.txt", "/ConfigFile", IniFile}));
    // the web server gets the parameters but never the login
    EXPECT_EQ(Manager->WebServerArguments(IniFile),
              (std::vector<std::string>{"-fastlogin", "-startupmacro", "a b.txt", "start", "/ConfigFile",
                                        IniFile}));
}

TEST_F(ProjectLaunch, AProjectWithoutItsFileOrClientCannotStart) {
    EXPECT_EQ(Message([&] { Manager->RunProject(); }),
              "Cannot start project. [Error: Project settings file (P.ini) is missing in folder (" + Folder +
                  ").]");
    plan::SaveIniText(IniFile, plan::DatabaseProjectIniText("P", Folder + "/P.fdb"));
    EXPECT_EQ(Message([&] { Manager->RunProject(); }), "Cannot start project. [Error: vorlane is missing.]");
    EXPECT_EQ(Message([&] { Manager->RunVorWeb(); }),
              "Cannot start project. [Error: vorwebserver is missing.]");
    EXPECT_EQ(Message([&] { Manager->RunVorMend(); }), "vormend is missing.");
}

TEST_F(ProjectLaunch, TheClientInTheProjectFolderStartsThereWithTheMigratedFile) {
    WriteFile(IniFile, "[Database]\r\nP=" + Folder + "/P.fdb\r\nActive=P\r\n[Config//]\r\nSplash=x.bmp\r\n");
    MakeProgram(Folder + "/vorlane");
    MakeProgram(Folder + "/vorwebserver");
    Manager->RunProject();
    EXPECT_EQ(ArgumentsOf(Folder + "/vorlane"), "/ConfigFile\n" + IniFile + "\n");
    EXPECT_EQ(ReadFile(Folder + "/vorlane.cwd"), Folder + "\n");
    TcIniStringList ini;
    ini.LoadFromFile(IniFile);
    EXPECT_EQ(ini.ReadInteger("Config", "Version", 1), 2);
    EXPECT_EQ(ini.ReadString("Config//", "Splash", "gone"), "gone");
    // the web server is looked for where the client was found
    Manager->RunVorWeb();
    EXPECT_EQ(ArgumentsOf(Folder + "/vorwebserver"), "start\n/ConfigFile\n" + IniFile + "\n");
}

TEST_F(ProjectLaunch, AProgramThatEndsAtOnceWithAnErrorIsReported) {
    plan::SaveIniText(IniFile, plan::DatabaseProjectIniText("P", Folder + "/P.fdb"));
    MakeProgram(Box / "bin/vorlane", 3);
    EXPECT_EQ(Message([&] { Manager->RunProject(); }),
              "Cannot start project. [Error: vorlane ended at once with exit code 3.]");
    // the reason a program gives on its standard error is named
    WriteFile(Box / "bin/vorwebserver",
              "#!/bin/sh\necho 'starting' >&2\necho 'vorwebserver: port 8080 is in use' >&2\nexit 1\n");
    fs::permissions(Box / "bin/vorwebserver", fs::perms::owner_all);
    EXPECT_EQ(Message([&] { Manager->RunVorWeb(); }),
              "Cannot start project. [Error: vorwebserver ended at once with exit code 1: starting\n"
              "vorwebserver: port 8080 is in use.]");
    // one that goes on running is left to run
    MakeProgram(Box / "bin/vorlane", 0, "2");
    EXPECT_EQ(Message([&] { Manager->RunProject(); }), "(no error)");
}

TEST_F(ProjectLaunch, TheUpgradeToolIsWaitedForOnTheActiveDatabase) {
    plan::SaveIniText(IniFile, plan::DatabaseProjectIniText("P", Folder + "/P.fdb"));
    MakeProgram(Box / "bin/vormend", 0, "0.3");
    Manager->RunVorMend();
    // it has ended when the manager goes on
    EXPECT_EQ(ReadFile(Box / "bin/vormend.args"), "-window\n/DATABASE\n" + Folder + "/P.fdb\n");
}

} // namespace
} // namespace vor::test
