/*
 * Starts child processes with posix_spawn and collects their exit codes with waitpid. A command
 * line given as text is split into arguments and passed to the overload that spawns; the caller
 * then waits, with a timeout or with the hooks, or hands the process to a background thread. A
 * child can be reaped only once, so after a wait reports the end, or after ReleaseProcess, the
 * process id must not be waited for again.
 */
#include "core/processes.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vor {

namespace {

std::mutex gHooksLock;
TExecuteWaitHooks gHooks;

// Returns a copy, so the hooks run without gHooksLock held and a hook may itself call
// SetExecuteWaitHooks.
TExecuteWaitHooks Hooks() {
    std::lock_guard<std::mutex> guard(gHooksLock);
    return gHooks;
}

// The exit code of a finished process, or kStillActive while it runs.
int PollExitCode(pid_t aPid, bool& aEnded) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(aPid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // ECHILD means there is no such child left to wait for, for instance because it was reaped
    // elsewhere. That counts as ended, but the code is lost and kStillActive is returned, so
    // callers must go by aEnded and not by the code.
    aEnded = r == aPid || (r < 0 && errno == ECHILD);
    if (r != aPid) return kStillActive;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by signal 9 gives 137, the same number as a plain exit with 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return kStillActive;
}

} // namespace

void SetExecuteWaitHooks(TExecuteWaitHooks aHooks) {
    std::lock_guard<std::mutex> guard(gHooksLock);
    gHooks = std::move(aHooks);
}

// Splits at spaces and tabs outside double quotes; the quotes are dropped, and a backslash is an
// escape only right before a quote. For example, a "b c" \"d gives the three arguments a, b c and
// "d. A pair of empty quotes gives an empty argument, and an unclosed quote runs to the end of the
// text.
std::vector<std::string> SplitCommandLine(std::string_view aParameters) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (size_t i = 0; i < aParameters.size(); ++i) {
        const char c = aParameters[i];
        if (c == '\\' && i + 1 < aParameters.size() && aParameters[i + 1] == '"') {
            current += '"';
            inArg = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) args.push_back(std::move(current));
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(std::move(current));
    return args;
}

void StartApplicationProcess(const std::string& aApplicationFilename, std::string_view aParameters,
                             int /*aShowCommand*/, const std::string& aCurrentDirectory,
                             TProcessInformation& aProcessInfo) {
    // A file name given in double quotes (as on a command line) is unquoted.
    std::string program = aApplicationFilename;
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one.
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    StartApplicationProcess(program, SplitCommandLine(aParameters), aCurrentDirectory, aProcessInfo);
}

void StartApplicationProcess(const std::string& aApplicationFilename,
                             const std::vector<std::string>& aArguments, const std::string& aCurrentDirectory,
                             TProcessInformation& aProcessInfo, bool aCaptureErrors) {
    std::string program = aApplicationFilename;
    std::vector<std::string> args = aArguments;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (auto& a : args)
        argv.push_back(a.data());
    // The entries point into program and args, so neither may change before the spawn call.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!aCurrentDirectory.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, aCurrentDirectory.c_str());
    int errorPipe[2] = {-1, -1};
    if (aCaptureErrors) {
        // Close-on-exec keeps both pipe ends from leaking into children; the duplicate made as the
        // child's standard error does not inherit that flag and stays open.
        if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
            const int error = errno;
            ::posix_spawn_file_actions_destroy(&actions);
            throw EExecuteApplication(std::strerror(error));
        }
        ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
        ::posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    }
    // a program that blocks signals for its own handling (the desktop
    // client) starts its children with none blocked
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = program.find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                       : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or a reader would never see end of file
    // after the child exits.
    if (errorPipe[1] >= 0) ::close(errorPipe[1]);
    if (rc != 0) {
        if (errorPipe[0] >= 0) ::close(errorPipe[0]);
        throw EExecuteApplication(std::strerror(rc));
    }
    aProcessInfo.ProcessId = pid;
    aProcessInfo.ErrorOutput = errorPipe[0];
}

// Polls every 20 ms and checks the process before the clock, so a timeout of 0 still gives one
// poll. After false the child is not yet reaped, and the caller must wait again or release it.
bool WaitForProcessExit(const TProcessInformation& aProcessInfo, int aTimeoutMs, int& aExitCode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    bool ended = false;
    for (;;) {
        aExitCode = PollExitCode(aProcessInfo.ProcessId, ended);
        if (ended) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ReleaseProcess(const TProcessInformation& aProcessInfo) {
    // waitpid with 0 or -1 would wait for other children and take their exit status.
    if (aProcessInfo.ProcessId <= 0) return;
    // The child is reaped when it ends, so it leaves no zombie behind.
    std::thread([pid = aProcessInfo.ProcessId] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int ExecuteApplication(const std::string& aApplicationFilename, std::string_view aParameters,
                       int aShowCommand, bool aWait, const std::string& aCurrentDirectory) {
    if (aWait) {
        int exitCode = kStillActive;
        ExecuteApplicationAndWait(aApplicationFilename, aParameters, aShowCommand, aCurrentDirectory,
                                  exitCode);
        return exitCode;
    }
    TProcessInformation info;
    StartApplicationProcess(aApplicationFilename, aParameters, aShowCommand, aCurrentDirectory, info);
    ReleaseProcess(info);
    return kStillActive;
}

bool ExecuteApplicationAndWait(const std::string& aApplicationFilename, std::string_view aParameters,
                               int aShowCommand, const std::string& aCurrentDirectory, int& aExitCode) {
    TProcessInformation info;
    StartApplicationProcess(aApplicationFilename, aParameters, aShowCommand, aCurrentDirectory, info);
    const TExecuteWaitHooks hooks = Hooks();
    bool ended = false;
    for (;;) {
        aExitCode = PollExitCode(info.ProcessId, ended);
        if (ended) return true;
        if (hooks.ProcessMessages) hooks.ProcessMessages();
        // Ends only the waiting: the child runs on, the background thread reaps it, and aExitCode
        // stays kStillActive.
        if (hooks.Terminated && hooks.Terminated()) {
            ReleaseProcess(info);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace vor
