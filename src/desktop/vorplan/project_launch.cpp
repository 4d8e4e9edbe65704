// Starting the desktop client, the web server and the upgrade tool on the
// selected project. Programs are started directly with their arguments one by
// one (no shell, no command text): a path with blanks or quotes stays one
// argument. The start-up parameters and the automatic login of the settings
// are split into arguments the way command lines are (blanks separate,
// double quotes group).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/processes.hpp"
#include "core/strings.hpp"
#include "desktop/vorplan/project_files.hpp"
#include "desktop/vorplan/project_manager.hpp"

namespace fs = std::filesystem;

namespace vor::plan {

namespace {

bool IsProgram(const fs::path& aFile) {
    std::error_code error;
    return fs::is_regular_file(aFile, error) &&
           (fs::status(aFile, error).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

void Append(std::vector<std::string>& aTo, const std::vector<std::string>& aFrom) {
    aTo.insert(aTo.end(), aFrom.begin(), aFrom.end());
}

//! Runs aAction and raises its error again as "Cannot start project. [Error: %s]".
template <class F> void AsStartError(F&& aAction) {
    try {
        aAction();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // the text as it stands: no full stop after the bracket
        throw EUser(Format("Cannot start project. [Error: %s]", {e.Message()}));
    } catch (const std::exception& e) {
        throw EUser(Format("Cannot start project. [Error: %s]", {std::string(e.what())}));
    }
}

//! The standard error of a started program: passed on to the manager's own
//! and its last part kept for the message of an early end.
class TErrorOutput {
public:
    explicit TErrorOutput(int aDescriptor) : fDescriptor(aDescriptor) {}
    ~TErrorOutput() {
        if (fDescriptor >= 0) ::close(fDescriptor);
    }
    TErrorOutput(const TErrorOutput&) = delete;
    TErrorOutput& operator=(const TErrorOutput&) = delete;

    //! Reads what the pipe holds now (it does not block).
    void Drain() {
        char buffer[4096];
        ssize_t count = 0;
        while (fDescriptor >= 0 && (count = ::read(fDescriptor, buffer, sizeof buffer)) > 0) {
            PassOn(buffer, count);
            fText.append(buffer, static_cast<size_t>(count));
            if (fText.size() > kKept) fText.erase(0, fText.size() - kKept);
        }
    }
    //! The lines kept, trimmed.
    std::string Text() const { return Trim(fText); }
    //! A thread passes on the rest until every writer has closed the pipe.
    void ForwardInBackground() {
        if (fDescriptor < 0) return;
        const int descriptor = fDescriptor;
        fDescriptor = -1;
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        std::thread([descriptor] {
            char buffer[4096];
            for (;;) {
                const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
                if (count > 0)
                    PassOn(buffer, count);
                else if (count == 0 || errno != EINTR)
                    break;
            }
            ::close(descriptor);
        }).detach();
    }

private:
    static constexpr size_t kKept = 2000;
    static void PassOn(const char* aBytes, ssize_t aCount) {
        while (aCount > 0) {
            const ssize_t written = ::write(STDERR_FILENO, aBytes, static_cast<size_t>(aCount));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            aBytes += written;
            aCount -= written;
        }
    }
    int fDescriptor;
    std::string fText;
};

} // namespace

std::string TcProjectManager::FindProgram(const std::string& aName, const std::string& aProjectFolder) const {
    // beside the manager, as the programs are delivered; in a build tree
    // each program lies in a folder of its own beside the manager's
    const fs::path own(fProgramFolder);
    for (const fs::path& candidate : {own / aName, own.parent_path() / aName / aName})
        if (IsProgram(candidate)) return candidate.lexically_normal().string();
    if (!aProjectFolder.empty() && IsProgram(fs::path(aProjectFolder) / aName))
        return (fs::path(aProjectFolder) / aName).string();
    return {};
}

std::string TcProjectManager::GetClientFileName() const {
    const std::string client = FindProgram(fProgramNames.Client, GetProjectFolder());
    if (client.empty()) RaiseUserErrorFmt("%s is missing.", {fProgramNames.Client});
    return client;
}

std::vector<std::string> TcProjectManager::ClientArguments(const std::string& aConfigFile) const {
    std::vector<std::string> arguments;
    const std::string autoLogin = GetAutoLogin();
    if (!autoLogin.empty()) {
        arguments.push_back("/AutoLogin");
        Append(arguments, SplitCommandLine(autoLogin));
    }
    Append(arguments, SplitCommandLine(GetStartupParameters()));
    arguments.push_back("/ConfigFile");
    arguments.push_back(aConfigFile);
    return arguments;
}

std::vector<std::string> TcProjectManager::WebServerArguments(const std::string& aConfigFile) const {
    std::vector<std::string> arguments = SplitCommandLine(GetStartupParameters());
    // the web server of this system serves on the command "start"
    arguments.push_back("start");
    arguments.push_back("/ConfigFile");
    arguments.push_back(aConfigFile);
    return arguments;
}

void TcProjectManager::StartProgram(const std::string& aProgram, const std::vector<std::string>& aArguments,
                                    const std::string& aFolder) {
    TProcessInformation process;
    StartApplicationProcess(aProgram, aArguments, aFolder, process, true);
    TErrorOutput errors(process.ErrorOutput);
    // a program that cannot go on (a port taken, a file refused) ends at
    // once and says why on its standard error; one that still runs after
    // the watch is left to run
    int exitCode = 0;
    bool ended = false;
    for (int waited = 0; !ended && waited < fStartWatchMs; waited += 50) {
        ended = WaitForProcessExit(process, std::min(50, fStartWatchMs - waited), exitCode);
        errors.Drain();
    }
    if (ended && exitCode != 0) {
        const std::string program = fs::path(aProgram).filename().string();
        const std::string reason = errors.Text();
        if (reason.empty()) RaiseUserErrorFmt("%s ended at once with exit code %d.", {program, exitCode});
        RaiseUserErrorFmt("%s ended at once with exit code %d: %s", {program, exitCode, reason});
    }
    // what follows (also from programs it started) reaches the manager's own
    // standard error, as without the watch
    errors.ForwardInBackground();
    if (!ended) ReleaseProcess(process);
}

void TcProjectManager::RunProject() {
    if (GetSelectedProject().empty()) return;
    AsStartError([this] {
        const std::string iniFile = GetProjectIniFileName(true);
        MigrateProjectIni(iniFile);
        const std::string client = GetClientFileName();
        StartProgram(client, ClientArguments(iniFile), GetProjectFolder());
    });
}

void TcProjectManager::RunVorWeb() {
    if (GetSelectedProject().empty()) return;
    AsStartError([this] {
        const std::string iniFile = GetProjectIniFileName(true);
        // the web server lies where the client was found; while the client is
        // not built it is looked for by the same rule on its own
        const std::string client = FindProgram(fProgramNames.Client, GetProjectFolder());
        std::string server;
        if (!client.empty() && IsProgram(fs::path(client).parent_path() / fProgramNames.WebServer))
            server = (fs::path(client).parent_path() / fProgramNames.WebServer).string();
        if (server.empty()) server = FindProgram(fProgramNames.WebServer, GetProjectFolder());
        if (server.empty()) RaiseUserErrorFmt("%s is missing.", {fProgramNames.WebServer});
        StartProgram(server, WebServerArguments(iniFile), GetProjectFolder());
    });
}

void TcProjectManager::RunVorMend() {
    if (GetSelectedProject().empty()) return;
    const std::string database = GetActiveDatabase();
    const std::string tool = FindProgram(fProgramNames.UpgradeTool, {});
    if (tool.empty()) RaiseUserErrorFmt("%s is missing.", {fProgramNames.UpgradeTool});
    TProcessInformation process;
    // the tool shows its window on the database
    StartApplicationProcess(tool, {"-window", "/DATABASE", database}, GetProjectFolder(), process);
    int exitCode = 0;
    while (!WaitForProcessExit(process, 100, exitCode))
        fUi.ProcessMessages();
}

} // namespace vor::plan
