// A visitor's web session as page production uses it: its identifier, the
// script lines it puts in front of every page script it compiles, and the
// procedures it runs before every page's initialisation. The session store
// that finds sessions by cookie and keeps them between requests is the web
// manager's.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "core/strings.hpp"
#include "core/variables.hpp"

namespace vor {

class TcWebSession {
public:
    explicit TcWebSession(std::string aSessionID);
    virtual ~TcWebSession() = default;
    TcWebSession(const TcWebSession&) = delete;
    TcWebSession& operator=(const TcWebSession&) = delete;

    //! 32 lower-case hexadecimal digits from the system's random source.
    static std::string NewSessionID();

    const std::string& SessionID() const noexcept { return fSessionID; }
    //! Appends a line (duplicates allowed).
    void AddScriptInclude(std::string_view aLine);
    //! Appends the upper-cased name unless it is there already.
    void AddInitializationMethod(std::string_view aMethodName);
    TStringList ScriptIncludes() const;
    TStringList InitializationMethods() const;
    //! The session's own values, names case-insensitive.
    TcVariables& Values() noexcept { return fValues; }

    //! A request enters the session for its run and leaves it afterwards.
    void Enter();
    void Leave();
    int ConnectionCount() const;

private:
    std::string fSessionID;
    mutable std::mutex fLock;
    TStringList fScriptIncludes;
    TStringList fInitializationMethods;
    TcVariables fValues;
    int fConnectionCount = 0;
};

} // namespace vor
