// The base of the session's debug log and one entry of the data-change log.
//
// `TcDebugLogWriter` keeps who is logging and the level up to which lines are
// written, and hands each accepted line to `WriteLine`, which subclasses
// implement (message server, web server log, handheld). The session creates
// its writer from `DebugLogWriterClass()`, where a program installs its
// subclass at start-up; the most derived installed class wins.
//
// `TcLogItem` is one change a transaction collects, with the binary form in
// which it is sent to the message server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/class_override.hpp"
#include "core/date_time.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"

namespace vor {

class TcDebugLogWriter {
public:
    TcDebugLogWriter() = default;
    TcDebugLogWriter(const TcDebugLogWriter&) = delete;
    TcDebugLogWriter& operator=(const TcDebugLogWriter&) = delete;
    virtual ~TcDebugLogWriter() = default;

    void Initialize(std::string_view aComputer, std::string_view aApplication, int32_t aLevel,
                    std::string_view aUser);
    //! Passes the line to `WriteLine` when aLevel <= `Level` (level 0 writes nothing).
    void Write(std::string_view aStr, int32_t aLevel);
    //! Ends logging; subclasses close their channel.
    virtual void Finalize() {}

    int32_t Level() const noexcept { return fLevel; }
    void SetLevel(int32_t aLevel) noexcept { fLevel = aLevel; }
    const std::string& User() const noexcept { return fUser; }
    void SetUser(std::string_view aUser) { fUser = aUser; }
    const std::string& Computer() const noexcept { return fComputer; }
    const std::string& Application() const noexcept { return fApplication; }

protected:
    virtual void WriteLine(std::string_view aStr, int32_t aLevel) {
        (void)aStr;
        (void)aLevel;
    }

private:
    std::string fComputer;
    std::string fApplication;
    std::string fUser;
    int32_t fLevel = 0;
};

//! The class the session creates its debug-log writer from.
TcClassOverride<TcDebugLogWriter>& DebugLogWriterClass();

class TcLogItem {
public:
    enum class TLogItemAction : uint8_t { liaNone, liaInsert, liaEdit, liaDelete, liaExecute };

    //! Stamped with the current time; no detail lines.
    TcLogItem();

    //! "", "I", "E", "D" or "X".
    const char* GetActionStr() const noexcept;
    //! The action of exactly that text; any other raises the developer error
    //! "Action %s not found.".
    void SetActionStr(std::string_view aStr);

    //! DateTime (double), UserID, TableID (int32), Action and KeyValue (stream
    //! strings), ViewID (int32), Info (string list); little-endian, ANSI.
    void SaveToStream(TStream& aStream) const;
    //! Reads the same fields; on failure the item is left unchanged.
    void LoadFromStream(TStream& aStream);

    TDateTime DateTime = 0;
    int32_t UserID = 0;
    int32_t TableID = 0;
    TLogItemAction Action = TLogItemAction::liaNone;
    std::string KeyValue;
    int32_t ViewID = 0;
    TStringList Info;
};

} // namespace vor
