/*
 * Collects trace lines in memory and writes them to a log file in batches. WriteLn adds a line
 * under the mutex and flushes once the cache reaches its size, then calls the listener with the
 * mutex released. FlushLocked picks the file by the clock, continues or restarts it, and empties
 * the cache only when writing succeeded or no file is configured. ApplicationException sends its
 * report through the same path and flushes at once.
 */
#include "platform/session/debug_console.hpp"

#include <execinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/finalization.hpp"
#include "core/format.hpp"

namespace vor {

namespace fs = std::filesystem;

TcDebugConsole::~TcDebugConsole() {
    FlushCache();
}

void TcDebugConsole::WriteLn(const std::string& aText, int aLevel) {
    // A higher level means a less important line: with a record level of 1, level 1 is kept and
    // level 2 dropped.
    if (fRecordDebugLevel < aLevel) return;
    const std::string line = FormatDateTime("hh:nn:ss", Clock()) + ": " + aText;
    {
        std::lock_guard lock(fCS);
        fCache.push_back(line);
        if (fCache.size() >= static_cast<size_t>(fDebugCacheSize)) FlushLocked();
        // Comes after the flush, so lines are dropped only when they could not be written: at
        // 10001 lines the oldest one goes.
        if (fCache.size() > kDebugConsoleMaxCachedLines)
            fCache.erase(fCache.begin(), fCache.begin() + static_cast<std::ptrdiff_t>(
                                                              fCache.size() - kDebugConsoleMaxCachedLines));
    }
    // The lock is already released: fCS is not recursive, so a listener calling FlushCache or
    // CachedLines would otherwise deadlock.
    if (OnLineReceived) {
        try {
            OnLineReceived(this, aLevel, line);
        } catch (...) {
            // a listener's failure never reaches the writer of the line
        }
    }
}

void TcDebugConsole::FlushCache() {
    std::lock_guard lock(fCS);
    FlushLocked();
}

size_t TcDebugConsole::CachedLines() {
    std::lock_guard lock(fCS);
    return fCache.size();
}

std::string TcDebugConsole::GetFileName(TDateTime aNow) const {
    if (fBaseFileName.empty()) return {};
    switch (fDebugFileNameType) {
    case dbcfDaily:
        return fBaseFileName + " - " + FormatDateTime("yyyy-mm-dd", aNow) + ".log";
    case dbcfCirculairMonth:
        // Only the day is in the name: on the 7th, base "trace" gives "trace - 07.log" every
        // month.
        return fBaseFileName + " - " + FormatDateTime("dd", aNow) + ".log";
    default:
        return {};
    }
}

// The caller must hold fCS.
void TcDebugConsole::FlushLocked() {
    if (fCache.empty()) return;
    try {
        const TDateTime now = Clock();
        const std::string file = GetFileName(now);
        if (!file.empty()) {
            // a file of yesterday, today or tomorrow is continued; an older
            // one (or one dated later) is the file of another month: anew
            bool append = false;
            std::error_code error;
            if (fs::is_regular_file(file, error)) {
                // Calendar days are compared, not 24-hour spans: a file last written at 23:59 is 1
                // day old at 00:01 and is continued. Last month's file of the same day is at least
                // 28 days old and is truncated.
                const double days = std::floor(now) - std::floor(FileDateTime(file));
                append = days >= -1 && days <= 1;
            }
            std::ofstream out(file, append ? std::ios::app : std::ios::trunc);
            if (!out) return;
            if (!append) out << "Log created on " << FormatDateTime("yyyy-mm-dd", now) << "\n";
            for (const std::string& line : fCache)
                out << line << "\n";
            out.flush();
            if (!out) return;
        }
        // Also reached without a file name, so lines are then discarded instead of piling up.
        fCache.clear();
    } catch (...) {
        // the lines stay cached for the next flush
    }
}

void TcDebugConsole::SetDebugCacheSize(int aSize) {
    std::lock_guard lock(fCS);
    // At least 1, which writes each line as it comes.
    const int size = std::max(aSize, 1);
    if (size == fDebugCacheSize) return;
    fDebugCacheSize = size;
    if (fCache.size() >= static_cast<size_t>(size)) FlushLocked();
}

void TcDebugConsole::SetBaseFileName(const std::string& aName) {
    std::lock_guard lock(fCS);
    fBaseFileName = aName;
    if (aName.empty()) return;
    std::error_code ignored;
    const fs::path folder = fs::path(aName).parent_path();
    if (!folder.empty()) fs::create_directory(folder, ignored);
}

void TcDebugConsole::ApplicationException(void* aSender, const std::exception& aException) {
    (void)aSender;
    // ClassName exists only on the project's own Exception; other types are reported as
    // "std::exception".
    const auto* own = dynamic_cast<const Exception*>(&aException);
    std::vector<std::string> lines;
    lines.push_back(
        Format("Exception class: %s", {own ? std::string(own->ClassName()) : std::string("std::exception")}));
    lines.push_back(Format("Exception message: %s", {std::string(aException.what())}));
    char address[32];
    // This is the address of the exception object, not of the code that threw it.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&aException));
    lines.push_back(Format("Exception address: %s", {std::string(address)}));
    if (!dynamic_cast<const EUser*>(&aException)) {
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        if (count > 0) {
            lines.push_back(
                Format("Stack list, generated %s", {FormatDateTime("yyyy-mm-dd hh:nn:ss", Clock())}));
            // backtrace_symbols returns one malloc'ed block holding the pointers and their texts,
            // so a single free releases it. On failure it is null and the lines show frame numbers
            // instead.
            std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                                 &std::free);
            for (int i = 0; i < count; ++i)
                lines.push_back(symbols ? std::string(symbols.get()[i]) : "frame " + std::to_string(i));
        }
    }
    for (const std::string& line : lines)
        WriteLn(line, 1);
    FlushCache();
}

TcDebugConsole& DebugConsole() {
    // Initialised once even when several threads make the first call.
    static TcDebugConsole* sConsole = RegisterForFinalization(std::make_unique<TcDebugConsole>());
    return *sConsole;
}

} // namespace vor
