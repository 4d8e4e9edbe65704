// The exception log beside the program: the program's file name with the
// extension ".log". Each entry is an empty line, the date and time, then the
// exception's message (one line per line of it). The file is UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace vor {

//! The log file's name: the program's file name with the extension ".log".
std::string ExceptionLogFileName();
//! Appends an entry for the exception being handled (or the line "No called
//! with no exception." outside a handler) and aExtraLine when not empty, and
//! sets the program's exit code to 1. Raises `EFOpenError` when the file cannot
//! be written.
void WriteExceptionLog(std::string_view aExtraLine = {});
//! The exit code the program should end with (0 until something sets it).
int ProgramExitCode() noexcept;
void SetProgramExitCode(int aCode) noexcept;

} // namespace vor
