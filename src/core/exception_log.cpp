/*
 * Appends to the log by reading the whole file, adding the new lines in memory and saving
 * everything again. The message comes from the exception being handled, so WriteExceptionLog
 * belongs inside a catch block. The exit code is held in an atomic shared by all threads, where
 * the last value set wins.
 */
#include "core/exception_log.hpp"

#include <atomic>
#include <exception>
#include <filesystem>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

std::atomic<int> gExitCode{0};

// The message of the exception being handled; false outside a handler.
bool CurrentExceptionMessage(std::string& aMessage) {
    const std::exception_ptr current = std::current_exception();
    if (!current) return false;
    // Rethrowing lets the handlers choose by type. Exception derives from std::exception, so its
    // handler has to come first.
    try {
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        aMessage = e.Message();
    } catch (const std::exception& e) {
        aMessage = e.what();
    } catch (...) {
        aMessage = "Unknown exception";
    }
    return true;
}

} // namespace

std::string ExceptionLogFileName() {
    std::filesystem::path path(ProgramFileName());
    // Replaces only the last extension: "tool.exe" becomes "tool.log", and "tool" becomes
    // "tool.log" too.
    path.replace_extension(".log");
    return path.string();
}

void WriteExceptionLog(std::string_view aExtraLine) {
    const std::string fileName = ExceptionLogFileName();
    std::string text;
    if (std::filesystem::exists(fileName)) text = LoadFileToString(fileName);
    std::vector<std::string> lines = SplitLines(text);
    std::string message;
    if (CurrentExceptionMessage(message)) {
        lines.emplace_back();
        lines.push_back(DateTimeToStr(Now()));
        for (auto& line : SplitLines(message))
            lines.push_back(std::move(line));
    } else {
        lines.emplace_back("No called with no exception.");
    }
    if (!aExtraLine.empty()) lines.emplace_back(aExtraLine);
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    SaveStringToFile(fileName, out);
    // Reached only after the save returned; if it throws, the exit code keeps its earlier value.
    SetProgramExitCode(1);
}

int ProgramExitCode() noexcept {
    return gExitCode;
}
void SetProgramExitCode(int aCode) noexcept {
    gExitCode = aCode;
}

} // namespace vor
