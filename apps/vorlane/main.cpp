// vorlane: the desktop client. It reads the project's configuration file,
// asks for the login (or logs in automatically), builds the application's
// menu and opens its screens.
//
//   vorlane [CONFIGFILE file.ini] [AUTOLOGIN name password role] [FASTLOGIN]
//           [CREATECACHE] [STARTUPMACRO file]
//
// Switches are matched without regard to case, with or without a leading
// "-" or "/". Without CONFIGFILE the program's name with ".ini" beside the
// program is read. A missing configuration file is a message and exit code
// 1; CREATECACHE builds the cache database after the login and ends with 0.
// SIGINT and SIGTERM end it without a question (exit code 0): what the user
// did not post is cancelled and every screen's work rolls back as for a
// cancelled close.
#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/program_usage.hpp"
#include "core/text_routines.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/termination_signals.hpp"
#include "desktop/window_display.hpp"

namespace {

const vor::TcProgramUsage kUsage{
    "vorlane", "the desktop client: log in to a project and work in its screens.",
    "usage: vorlane [CONFIGFILE file.ini] [AUTOLOGIN name password role] [FASTLOGIN] [CREATECACHE]\n"
    "               [STARTUPMACRO file]\n"
    "  The automatic login's password may come from the environment (VOR_PASSWORD) with\n"
    "  Common/Loginname of the configuration file instead of the command line.\n"};

//! The session reads the switches it knows and passes over the rest; a person
//! who mistyped one hears about it here instead. 0 when the command line holds.
int CheckArguments(const std::vector<std::string>& aArguments) {
    for (size_t i = 0; i < aArguments.size(); ++i) {
        const std::string& lArgument = aArguments[i];
        size_t lValues = 0;
        if (vor::MatchesSwitch("AUTOLOGIN", lArgument))
            lValues = 3;
        else if (vor::MatchesSwitch("CONFIGFILE", lArgument) || vor::MatchesSwitch("STARTUPMACRO", lArgument))
            lValues = 1;
        else if (!vor::MatchesSwitch("FASTLOGIN", lArgument) && !vor::MatchesSwitch("CREATECACHE", lArgument))
            return kUsage.Reject(lArgument);
        if (i + lValues >= aArguments.size()) return kUsage.Refuse(lArgument + " needs a value");
        if (vor::MatchesSwitch("STARTUPMACRO", lArgument) &&
            !std::filesystem::is_regular_file(aArguments[i + 1])) {
            std::fprintf(stderr, "vorlane: Start-up macro file %s not found.\n", aArguments[i + 1].c_str());
            return 1;
        }
        i += lValues;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // before any thread starts, the embedded engine's included
    vor::BlockTerminationSignals();
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    std::vector<std::string> lArguments(argv + 1, argv + argc);
    if (const int lRefused = CheckArguments(lArguments); lRefused != 0) return lRefused;
    if (!vor::CanShowWindows("vorlane", "start it on a desktop, or with QT_QPA_PLATFORM=offscreen")) return 1;
    QApplication lApp(argc, argv);
    vor::RegisterDesktopProgram();
    vor::SetDesktopCommandLine(lArguments);
    try {
        vor::TfBaseMain lMain;
        if (const std::string& lError = lMain.Session().ConfigFileError(); !lError.empty()) {
            std::fprintf(stderr, "vorlane: %s\n", lError.c_str());
            return 1;
        }
        vor::WatchTerminationSignals(lMain, [&lMain](int aSignal) { lMain.EndOnSignal(aSignal); });
        lMain.show();
        return lApp.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlane: %s\n", e.what());
        return 1;
    }
}
