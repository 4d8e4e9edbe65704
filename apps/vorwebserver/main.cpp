// vorwebserver: the web server program as a Linux service program.
//
//   vorwebserver [start] [CONFIGFILE <file>] [autostart]   run the server until SIGTERM or SIGINT
//   vorwebserver stop   [CONFIGFILE <file>]                stop the server of that file
//   vorwebserver status [CONFIGFILE <file>]                tell whether it runs (exit code 3 when not)
//
// Without "CONFIGFILE" the file "Vorlane.ini" beside the program is used. The
// server runs in the foreground (a service manager or a shell keeps it), logs
// to stderr or to the LogFile of its settings and writes its process id and
// URL to its pid file, through which stop and status find it. On SIGTERM or
// SIGINT it stops accepting, finishes the requests in progress and ends with
// exit code 0; any failure to start ends it with exit code 1.
#include <limits.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/named_mutex.hpp"
#include "core/program_usage.hpp"
#include "core/text_routines.hpp"
#include "web/web_manager.hpp"
#include "web_server_program.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kNotRunning = 3;

const vor::TcProgramUsage kUsage{
    "vorwebserver", "serves the web site of a project, or stops it, or tells whether it runs.",
    "usage: vorwebserver [start|stop|status] [CONFIGFILE <file>] [autostart]\n"
    "  Without CONFIGFILE the file Vorlane.ini beside the program is used; make run writes one\n"
    "  for the demo project to build/release/demo/Vorlane.ini.\n"};

//! What to do without a configuration file: name one (there is no other
//! program here that would start the server with one).
void HintConfigFile(const std::string& aProgramFolder) {
    std::fprintf(
        stderr,
        "vorwebserver: name the project's configuration file with CONFIGFILE <file>, or put "
        "Vorlane.ini beside the program in %s (make run writes one to build/release/demo/Vorlane.ini).\n",
        aProgramFolder.c_str());
}

std::string ProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path().string() : program.parent_path().string();
}

// Log lines: the time as "dd/mm/yyyy hh:nn:ss", " - ", the text; to stderr or a file.
// Control characters of the text (a request path's line breaks) are written
// escaped, as the web manager's log writes them: one line is one entry.
// A line goes out in one write of its own (the file is opened for appending), so
// that lines of several threads never mix and a stream of them (a 404 each) costs
// a system call a line, not a lock that every request thread waits for; the time
// text is made once a second per thread.
class TLog {
public:
    void Open(const std::string& aFileName) {
        if (aFileName.empty()) return;
        fFile = std::fopen(aFileName.c_str(), "a");
        if (fFile == nullptr) vor::RaiseUserErrorFmt("Cannot open the log file %s.", {aFileName});
        fHandle = ::fileno(fFile);
    }
    ~TLog() {
        if (fFile != nullptr) std::fclose(fFile);
    }
    void Line(const std::string& aText) {
        thread_local std::time_t stampSecond = -1;
        thread_local std::string stamp;
        thread_local std::string line;
        const std::time_t second = std::time(nullptr);
        if (second != stampSecond) {
            stamp = vor::FormatDateTime("dd'/'mm'/'yyyy hh:nn:ss", vor::Now()) + " - ";
            stampSecond = second;
        }
        line.assign(stamp).append(vor::EscapeLogControls(aText)).push_back('\n');
        // one write is one piece of a pipe up to PIPE_BUF bytes; a longer line
        // may take several, which the lock keeps together
        std::unique_lock<std::mutex> guard(fLock, std::defer_lock);
        if (line.size() > PIPE_BUF) guard.lock();
        const char* at = line.data();
        size_t left = line.size();
        while (left > 0) {
            const ssize_t written = ::write(fHandle, at, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break; // a log that cannot be written loses the line, not the request
            at += written;
            left -= static_cast<size_t>(written);
        }
        // a line of a few hundred bytes keeps its buffer; a long one gives it back
        if (line.capacity() > 4096) std::string().swap(line);
    }

private:
    std::mutex fLock;
    std::FILE* fFile = nullptr;
    int fHandle = STDERR_FILENO;
};

struct TPidFile {
    pid_t Pid = 0;
    std::string URL;
};

bool ReadPidFile(const std::string& aFileName, TPidFile& aResult) {
    std::ifstream in(aFileName);
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return false;
    aResult.Pid = static_cast<pid_t>(pid);
    in >> aResult.URL;
    return true;
}

// Whether the process lives and is a web server (a process id can be reused;
// a process that ended but was not reaped yet counts as ended).
bool IsWebServerProcess(pid_t aPid) {
    std::ifstream stat("/proc/" + std::to_string(aPid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // "<pid> (<name>) <state> ...": the name may hold blanks and parentheses
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return line.substr(open + 1, close - open - 1) == "vorwebserver" && state != 'Z' && state != 'X';
}

int Run(const vor::TcWebServerConfig& aConfig) {
    TLog log;
    log.Open(aConfig.LogFile);
    // the signals are taken by sigwait below, never by a request thread
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    TPidFile running;
    if (ReadPidFile(aConfig.PidFile, running) && running.Pid != ::getpid() &&
        IsWebServerProcess(running.Pid)) {
        log.Line("A web server of this configuration runs already (process " + std::to_string(running.Pid) +
                 ").");
        return 1;
    }
    // other programs see that a web server runs
    vor::CreateGlobalMutexes("Orvelle VorWebServer");
    vor::TcWebServerProgram program([&log](const std::string& aLine) { log.Line(aLine); });
    const auto writePidFile = [&](const std::string& aURL) {
        std::ofstream pid(aConfig.PidFile, std::ios::trunc);
        pid << ::getpid() << "\n" << aURL << "\n";
        if (!pid) log.Line("Cannot write the pid file " + aConfig.PidFile + ".");
    };
    // written before the first request can come in, so that status never misses a serving server
    writePidFile(vor::Format("http://127.0.0.1:%d", {static_cast<int>(aConfig.Host.Port)}));
    std::error_code ignored;
    try {
        program.StartServer(aConfig);
    } catch (const vor::EWebServerBind& e) {
        fs::remove(aConfig.PidFile, ignored);
        log.Line(vor::Format("The port %d is already in use or cannot be used: %s. Choose another with "
                             "Port= in the [WebServer] section of %s.",
                             {static_cast<int>(aConfig.Host.Port), e.Message(), aConfig.ConfigFileName}));
        return 1;
    } catch (const std::exception& e) {
        fs::remove(aConfig.PidFile, ignored);
        log.Line(std::string("The server did not start: ") + e.what());
        return 1;
    }
    writePidFile(program.GetURL());
    log.Line(program.Caption() + " on " + program.GetURL() + " (site " + aConfig.Site.RootFolder + ")");
    int signal = 0;
    sigwait(&signals, &signal);
    log.Line(std::string("Stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    program.StopServer();
    TPidFile current;
    if (ReadPidFile(aConfig.PidFile, current) && current.Pid == ::getpid())
        fs::remove(aConfig.PidFile, ignored);
    return 0;
}

int Stop(const vor::TcWebServerConfig& aConfig) {
    TPidFile running;
    if (!ReadPidFile(aConfig.PidFile, running) || !IsWebServerProcess(running.Pid)) {
        std::puts("Server stopped");
        return 0;
    }
    ::kill(running.Pid, SIGTERM);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(aConfig.Host.StopTimeoutSeconds + 10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!IsWebServerProcess(running.Pid)) {
            std::puts("Server stopped");
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "vorwebserver: process %d did not stop.\n", static_cast<int>(running.Pid));
    return 1;
}

int Status(const vor::TcWebServerConfig& aConfig) {
    TPidFile running;
    if (ReadPidFile(aConfig.PidFile, running) && IsWebServerProcess(running.Pid)) {
        std::printf("Server running on %s (process %d)\n", running.URL.c_str(),
                    static_cast<int>(running.Pid));
        return 0;
    }
    std::puts("Server stopped");
    return kNotRunning;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string command;
    bool autostart = false;
    for (size_t k = 0; k < arguments.size(); ++k) {
        const std::string& arg = arguments[k];
        if (vor::MatchesSwitch("CONFIGFILE", arg)) {
            if (k + 1 >= arguments.size()) return kUsage.Refuse("CONFIGFILE needs a file name");
            ++k;
        } else if (vor::MatchesSwitch("autostart", arg)) {
            autostart = true;
        } else if ((arg == "start" || arg == "stop" || arg == "status") && command.empty()) {
            command = arg;
        } else {
            return kUsage.Reject(arg);
        }
    }
    if (command.empty()) {
        if (!autostart) return kUsage.Refuse("no command given");
        command = "start";
    }
    vor::TcWebServerConfig config;
    const std::string folder = ProgramFolder();
    const bool named = std::any_of(arguments.begin(), arguments.end(),
                                   [](const std::string& a) { return vor::MatchesSwitch("CONFIGFILE", a); });
    std::error_code error;
    if (!named && !fs::is_regular_file(folder + "/Vorlane.ini", error)) {
        // the start names the configuration file as the server's window would; stop and status
        // only ask, and the hint says how to name the file here
        if (command == "start")
            std::fputs("vorwebserver: No configfile specified. Please start this program using the Vorlane "
                       "Project Manager.\n",
                       stderr);
        else
            std::fprintf(stderr, "vorwebserver: no configuration file, so no server of it to %s.\n",
                         command == "stop" ? "stop" : "ask about");
        HintConfigFile(folder);
        return 1;
    }
    try {
        config = vor::ReadWebServerConfig(vor::FindConfigFile(arguments, folder), folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorwebserver: %s\n", e.what());
        return 1;
    }
    if (command == "stop") return Stop(config);
    if (command == "status") return Status(config);
    return Run(config);
}
