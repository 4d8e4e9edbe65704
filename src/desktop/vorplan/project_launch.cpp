// Starting the desktop client, the web server and the upgrade tool on the
// selected project. Programs are started directly with their arguments one by
// one (no shell, no command text): a path with blanks or quotes stays one
// argument. The start-up parameters and the automatic login of the settings
// are split into arguments the way command lines are (blanks separate,
// double quotes group).
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/processes.hpp"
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
    StartApplicationProcess(aProgram, aArguments, aFolder, process);
    // a program that cannot go on (a port taken, a file refused) ends at
    // once; one that still runs after the watch is left to run
    int exitCode = 0;
    if (fStartWatchMs > 0 && WaitForProcessExit(process, fStartWatchMs, exitCode)) {
        if (exitCode != 0)
            RaiseUserErrorFmt("%s ended at once with exit code %d.",
                              {fs::path(aProgram).filename().string(), exitCode});
        return;
    }
    ReleaseProcess(process);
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
