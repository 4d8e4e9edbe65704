// vormend: brings the system tables of a platform database to the newest meta
// version with the upgrade plug-ins that lie beside the program.
//
//   vormend -database x.fdb [-user NAME] [-password PW] [-plugins FOLDER]
//           [-check | -script FILE.xml | -plain]
//   vormend [-window [DATABASE x.fdb]]
//
// Without arguments, or with -window, it opens its window (which checks a
// database given with it at once and asks for the login).
//
// Without an action it checks the database, lists the pending steps and runs
// them in order, a progress line each, stopping at the first step that fails.
// The password comes from -password, else from VORMEND_PASSWORD, else it is
// asked on the terminal (an embedded database needs none).
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>

#include "core/format.hpp"
#include "core/named_mutex.hpp"
#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "desktop/upgrade_window.hpp"
#include "desktop/window_display.hpp"
#include "sqlscript/scripter_language.hpp"
#include "upgrade/update_meta_insert.hpp"
#include "upgrade/upgrade_run.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: vormend -database FILE [-user NAME] [-password PW] [-plugins FOLDER] "
                               "[-check | -script FILE.xml | "
                               "-plain]\n"
                               "       vormend [-window [DATABASE FILE]]\n";

std::string ProgramFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path().string() : self.parent_path().string();
}

//! A switch as the tools match them: case ignored, one optional "-" or "/".
bool IsSwitch(const std::string& aArgument, const char* aName) {
    std::string text = aArgument;
    if (!text.empty() && (text[0] == '-' || text[0] == '/')) text.erase(0, 1);
    return vor::SameText(text, aName);
}

std::string AskPassword() {
    if (isatty(STDIN_FILENO) == 0) return {};
    std::cerr << "Password: " << std::flush;
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    std::string password;
    std::getline(std::cin, password);
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::cerr << "\n";
    return password;
}

//! The window: its plug-ins and "New Project" are those beside the program.
int RunWindow(int argc, char** argv, vor::TcUpgradeSettings aSettings) {
    if (!vor::CanShowWindows("vormend", "run the upgrade without one with -database FILE")) return 1;
    QApplication application(argc, argv);
    aSettings.DatabaseName = vor::DatabaseArgument(std::vector<std::string>(argv + 1, argv + argc));
    const std::string pluginFolder = aSettings.ProgramFolder;
    vor::TfMain window(std::move(aSettings), pluginFolder);
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (vor::TcProgramUsage::IsVersionRequest(argc, argv))
        return vor::TcProgramUsage::PrintVersion("vormend");
    // other programs see the tool running by these, as long as it runs
    vor::CreateGlobalMutexes("Orvelle VorMend");
    vor::ScripterLanguage = vor::TScripterLanguage::slEnglish;
    vor::TcUpgradeSettings settings;
    settings.ProgramFolder = ProgramFolder();
    bool window = argc == 1;
    for (int i = 1; i < argc; ++i)
        window = window || IsSwitch(argv[i], "window");
    if (window) return RunWindow(argc, argv, settings);
    settings.UserName = "SYSDBA";
    std::string pluginFolder = settings.ProgramFolder, script;
    bool checkOnly = false, plain = false, havePassword = false, pluginsNamed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (IsSwitch(argument, "database") && hasValue)
            settings.DatabaseName = argv[++i];
        else if (IsSwitch(argument, "user") && hasValue)
            settings.UserName = argv[++i];
        else if (IsSwitch(argument, "password") && hasValue) {
            settings.Password = argv[++i];
            havePassword = true;
        } else if (IsSwitch(argument, "plugins") && hasValue) {
            pluginFolder = fs::absolute(argv[++i]).string();
            pluginsNamed = true;
        } else if (IsSwitch(argument, "script") && hasValue)
            script = argv[++i];
        else if (IsSwitch(argument, "check"))
            checkOnly = true;
        else if (IsSwitch(argument, "plain"))
            plain = true;
        else if (IsSwitch(argument, "help") || IsSwitch(argument, "?") || argument == "--help") {
            std::cout
                << "vormend: brings the system tables of a platform database to the newest meta version "
                   "with the upgrade plug-ins beside it.\n"
                << kUsage;
            return 0;
        } else {
            std::cerr << "vormend: unknown argument " << argument << "\n" << kUsage;
            return 2;
        }
    }
    if (settings.DatabaseName.empty()) {
        std::cerr << "vormend: no database given (-database FILE)\n" << kUsage;
        return 2;
    }
    if (std::error_code error; pluginsNamed && !fs::is_directory(pluginFolder, error)) {
        std::cerr << "vormend: the plug-in folder " << pluginFolder << " does not exist\n";
        return 1;
    }
    if (!havePassword) {
        if (const char* password = std::getenv("VORMEND_PASSWORD"))
            settings.Password = password;
        else
            settings.Password = AskPassword();
    }

    auto print = [](const std::string& aLine) { std::cout << aLine << std::endl; };
    try {
        vor::TcPluginLibraries plugins(print);
        plugins.LoadFolder(pluginFolder);
        // a check or upgrade without a step list could only say that nothing is to do
        if (plugins.Updates().empty() && script.empty()) {
            std::cerr << "vormend: no upgrade plug-in (" << vor::TcPluginLibraries::Mask << ") in "
                      << pluginFolder << "\n";
            return 1;
        }
        vor::TcUpgradeRun run(settings, plugins, print);
        if (plain) {
            // only a database that the check found to be no platform database
            // yet is made one (a plain database's check raises at its end)
            auto isPlain = [&plugins] {
                for (const auto& plugin : plugins.Updates())
                    if (plugin->Updates->CurrentVersion() == -2) return true;
                return false;
            };
            try {
                run.Check();
            } catch (const std::exception&) {
                if (!isPlain()) throw;
            }
            if (!isPlain()) {
                std::cerr << "vormend: the database is a Vorlane database already: -plain is for a plain "
                             "Firebird database only.\n";
                return 1;
            }
            vor::RunPlainDatabaseUpgrade(run);
            return 0;
        }
        if (!script.empty()) {
            run.Check();
            run.ExecuteScript(fs::absolute(script).string());
            return 0;
        }
        const bool anything = run.Check();
        // a database that this tool does not know cannot be checked or upgraded by it
        if (run.NewerThanTool()) {
            std::cerr << "vormend: the database is newer than this tool.\n";
            return 1;
        }
        if (!anything || checkOnly) {
            for (const auto& [list, step] : run.PendingSteps())
                print(vor::Format("Pending: %s version %d.", {list->Updates->Name(), step->Version()}));
            return 0;
        }
        for (const auto& [list, step] : run.PendingSteps())
            print(vor::Format("Pending: %s version %d.", {list->Updates->Name(), step->Version()}));
        run.Update();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vormend: " << e.what() << "\n";
        return 1;
    }
}
