// `TcDebugConsole`: a small buffered writer of trace lines to a daily file
// (base name + " - yyyy-mm-dd.log") or a monthly-circular one (base name +
// " - dd.log", rewritten when its day comes round again a month later),
// flushed when the cache is full and at the end, and the exception reporter
// that writes an error's class, message and the stack of the place that
// reports it (glibc's backtrace) through it.
//
// `WriteLn` and `FlushCache` may be called from any thread: the cache and the
// file are guarded by one mutex; the line event runs outside it on the
// calling thread. Write errors are swallowed (the lines then stay cached),
// and the cache never holds more than `kDebugConsoleMaxCachedLines` lines: a
// file that cannot be written loses its oldest lines first.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/date_time.hpp"

namespace vor {

enum TcDebugConsole_FileName { dbcfDaily, dbcfCirculairMonth, dbcfNone };

using TcDebugConsole_OnLineReceivedEvent =
    std::function<void(void* aSender, int aDebugLevel, const std::string& aLine)>;

//! The most lines the cache keeps while its file cannot be written.
inline constexpr size_t kDebugConsoleMaxCachedLines = 10000;

class TcDebugConsole {
public:
    TcDebugConsole() = default;
    //! Flushes first.
    ~TcDebugConsole();
    TcDebugConsole(const TcDebugConsole&) = delete;
    TcDebugConsole& operator=(const TcDebugConsole&) = delete;

    //! Kept only when the record level is at least aLevel: "hh:nn:ss: " + aText.
    void WriteLn(const std::string& aText, int aLevel);
    void FlushCache();

    void SetDebugCacheSize(int aSize);
    void SetDebugLevel(int aLevel) noexcept { fDebugLevel = aLevel; }
    void SetRecordDebugLevel(int aLevel) noexcept { fRecordDebugLevel = aLevel; }
    //! Stores the name; a non-empty one gets its folder made (one level).
    void SetBaseFileName(const std::string& aName);
    void SetFileNameType(TcDebugConsole_FileName aType) noexcept { fDebugFileNameType = aType; }

    int DebugCacheSize() const noexcept { return fDebugCacheSize; }
    int DebugLevel() const noexcept { return fDebugLevel; }
    int RecordDebugLevel() const noexcept { return fRecordDebugLevel; }
    //! The file of the day aNow; empty for `dbcfNone` or without base name.
    std::string GetFileName(TDateTime aNow) const;
    size_t CachedLines();

    //! The application's exception handler: "Exception class: %s",
    //! "Exception message: %s", "Exception address: %p" and, except for a
    //! user error, "Stack list, generated %s" with the stack lines, each
    //! written at level 1, then flushed.
    void ApplicationException(void* aSender, const std::exception& aException);

    TcDebugConsole_OnLineReceivedEvent OnLineReceived;
    //! The clock of the lines and file names (tests set their own).
    std::function<TDateTime()> Clock = [] { return Now(); };

private:
    void FlushLocked();

    std::mutex fCS;
    std::vector<std::string> fCache;
    TcDebugConsole_FileName fDebugFileNameType = dbcfDaily;
    int fDebugCacheSize = 10;
    std::string fBaseFileName;
    int fRecordDebugLevel = 1;
    int fDebugLevel = 0;
};

//! The process's console (made on first use, freed at program end).
TcDebugConsole& DebugConsole();

} // namespace vor
