// Starting other programs and waiting for them. Programs are started directly
// (posix_spawn, no shell): the program's file name is passed on its own, so a
// path with spaces stays one path, and the parameters are split into
// arguments the way the system's command lines are (blanks separate, double
// quotes group, \" is a quote). A name without "/" is looked up in PATH.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/exceptions.hpp"

namespace vor {

VOR_DECLARE_EXCEPTION(EExecuteApplication, Exception);

//! The exit code read while a program still runs.
constexpr int kStillActive = 259;

struct TProcessInformation {
    pid_t ProcessId = 0;
    //! The reading end of the program's standard error when it was started
    //! with its errors captured (the caller closes it); -1 otherwise.
    int ErrorOutput = -1;
};

//! What waiting for a program does between its polls: the caller's pending
//! work (the desktop's window messages) and whether the application is
//! terminating. Both empty by default.
struct TExecuteWaitHooks {
    std::function<void()> ProcessMessages;
    std::function<bool()> Terminated;
};
void SetExecuteWaitHooks(TExecuteWaitHooks aHooks);

//! Splits a parameter text into arguments (see above).
std::vector<std::string> SplitCommandLine(std::string_view aParameters);

//! Starts the program in aCurrentDirectory (the caller's when empty) with the
//! caller's environment. aShowCommand (the window show code) is for programs
//! with windows and is not used here. Raises `EExecuteApplication` with the
//! system's text when the program cannot be started. The caller must release
//! the process (`WaitForProcess` or `ReleaseProcess`).
void StartApplicationProcess(const std::string& aApplicationFilename, std::string_view aParameters,
                             int aShowCommand, const std::string& aCurrentDirectory,
                             TProcessInformation& aProcessInfo);
//! The same with the arguments given one by one: each reaches the program
//! unchanged (nothing is split or unquoted).
//! With aCaptureErrors the program's standard error goes into a pipe read
//! through `ErrorOutput` (not blocking).
void StartApplicationProcess(const std::string& aApplicationFilename,
                             const std::vector<std::string>& aArguments, const std::string& aCurrentDirectory,
                             TProcessInformation& aProcessInfo, bool aCaptureErrors = false);
//! Waits up to aTimeoutMs for a started process to end. True when it ended
//! (aExitCode is then its exit code, 128 + the signal when a signal ended
//! it, and the process is released); false while it still runs.
bool WaitForProcessExit(const TProcessInformation& aProcessInfo, int aTimeoutMs, int& aExitCode);
//! Lets a started process run on; it is reaped when it ends.
void ReleaseProcess(const TProcessInformation& aProcessInfo);

//! Without aWait: starts the program and lets it run; with aWait:
//! `ExecuteApplicationAndWait`. Returns the exit code (`kStillActive` without aWait).
int ExecuteApplication(const std::string& aApplicationFilename, std::string_view aParameters,
                       int aShowCommand, bool aWait, const std::string& aCurrentDirectory);
//! Starts the program and every 100 ms runs the pending work and reads the
//! exit code, until the program has ended or the application is terminating.
//! aExitCode is the program's exit code (128 + the signal when a signal ended
//! it), or `kStillActive` when waiting stopped first. True when it ended.
bool ExecuteApplicationAndWait(const std::string& aApplicationFilename, std::string_view aParameters,
                               int aShowCommand, const std::string& aCurrentDirectory, int& aExitCode);

} // namespace vor
