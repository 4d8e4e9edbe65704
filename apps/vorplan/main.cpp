// vorplan: the project manager. Keeps the list of projects (folders with a
// configuration file and a database), makes, copies, backs up and restores
// their databases, and starts the desktop client, the web server and the
// upgrade tool on them.
//
//   vorplan [CONFIGFILE <settings file>]
//
// Without CONFIGFILE the settings are $XDG_CONFIG_HOME/vorlane/VorPlan.ini
// (else ~/.config/vorlane/VorPlan.ini). Exit code 1 without a display, 2 for
// a wrong command line.
#include <QApplication>
#include <csignal>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/named_mutex.hpp"
#include "core/program_usage.hpp"
#include "desktop/vorplan/vorplan_window.hpp"
#include "desktop/window_display.hpp"

#include <filesystem>

namespace {

const vor::TcProgramUsage kUsage{
    "vorplan",
    "the project manager: keeps the projects, makes, backs up and restores their "
    "databases and starts the client, the web server and the upgrade tool on them.",
    "usage: vorplan [CONFIGFILE <settings file>]\n"};

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    std::string error;
    const std::string settings =
        vor::plan::VorPlanIniFileOf(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!error.empty()) return kUsage.Refuse(error);
    if (!vor::CanShowWindows("vorplan", "the project manager has no command-line mode")) return 1;
    vor::CreateGlobalMutexes("Orvelle VorPlan");
    // The programs it starts write their standard error through the manager
    // (their reason for an early end is shown); once the manager has ended,
    // such a write fails instead of ending the program (they inherit this).
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    const std::string folder = std::filesystem::path(vor::ProgramFileName()).parent_path().string();
    vor::plan::TfMain window(settings, folder);
    window.show();
    return QApplication::exec();
}
