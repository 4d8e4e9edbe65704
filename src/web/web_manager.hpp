// The web manager: the state of one web server. Its sites, the database
// pools, the cache folder of compiled page scripts and saved sessions, the
// server state, the request counters, the three logs (errors,
// notifications, missing files), the blocked client addresses and the
// session store: sessions found by cookie (or, for clients that keep no
// cookies, by URL), created, expired and saved to the saved-session file.
//
// Log lines start with the time as "dd/mm/yyyy hh:nn:ss - ". Each log keeps
// its last lines in memory; a host may pass them on as well (`OnLog`).
//
// The session cookie is HttpOnly and SameSite=Lax. An identifier in the
// URL is accepted only for a session that never came back with its cookie,
// and requests never share a session for having the same address and agent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/cache.hpp"
#include "core/strings.hpp"
#include "db/db_pools.hpp"
#include "web/blocked_ip.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {

class TcWebConnection;

enum class TcServerState : uint8_t { ssRunning = 0, ssDenyNewSessions = 1, ssInMaintenance = 2 };

enum class TWebLog { wlError, wlNotification, wl404 };

inline constexpr int32_t kSavedSessionVersion = 14;

using TcWebSessionClass = std::function<std::unique_ptr<TcWebSession>(
    TcWebManager* aWebManager, std::string_view aClientIP, std::string_view aSessionID)>;

class TcWebManager {
public:
    //! aPools: the pools of the sites' databases (not owned, may be null).
    TcWebManager(IcDBPools* aPools, bool aIsDebugServer);
    virtual ~TcWebManager();
    TcWebManager(const TcWebManager&) = delete;
    TcWebManager& operator=(const TcWebManager&) = delete;

    TcWebSites& Sites() noexcept { return fSites; }
    TcWebSite& AddSite(std::unique_ptr<TcWebSite> aSite) { return fSites.Add(std::move(aSite)); }
    int SiteCount() const { return fSites.Count(); }
    TcWebSite* Site(int aIndex) const { return fSites.Site(aIndex); }
    //! The access text every site root inherits, and the one of SERVERINFO folders.
    const std::string& DefaultAccessText() const noexcept { return fDefaultAccessText; }
    void SetDefaultAccessText(std::string aText) { fDefaultAccessText = std::move(aText); }
    const std::string& ServerInfoAccessText() const noexcept { return fServerInfoAccessText; }
    void SetServerInfoAccessText(std::string aText) { fServerInfoAccessText = std::move(aText); }

    IcDBPools* Pools() const noexcept { return fPools; }
    bool IsDebugServer() const noexcept { return fIsDebugServer; }
    //! Values page scripts keep for the whole server.
    TcCache& Cache() noexcept { return fCache; }
    TcServerState State() const noexcept { return fState; }
    void SetState(TcServerState aState) noexcept { fState = aState; }
    //! Folder of the compiled page scripts and the saved sessions; created when set.
    const std::string& CacheFolder() const noexcept { return fCacheFolder; }
    void SetCacheFolder(const std::string& aFolder);
    int32_t DefaultScriptExecuteElapsedMilliSecondsThreshold() const noexcept { return fScriptThreshold; }
    void SetDefaultScriptExecuteElapsedMilliSecondsThreshold(int32_t aValue) noexcept {
        fScriptThreshold = aValue;
    }
    //! Longest run of one page in seconds (0: no limit); past it the script is stopped.
    int32_t PageTimeLimitSeconds() const noexcept { return fPageTimeLimit; }
    void SetPageTimeLimitSeconds(int32_t aSeconds) noexcept { fPageTimeLimit = aSeconds; }

    // --- session settings ---------------------------------------------------------
    TDateTime DefaultSessionTimeout() const noexcept { return fDefaultSessionTimeout; }
    void SetDefaultSessionTimeout(TDateTime aValue) noexcept { fDefaultSessionTimeout = aValue; }
    TDateTime DefaultFlushedSessionTimeout() const noexcept { return fDefaultFlushedSessionTimeout; }
    int32_t MaxConnectionsPerSession() const noexcept { return fMaxConnectionsPerSession; }
    void SetMaxConnectionsPerSession(int32_t aValue) noexcept { fMaxConnectionsPerSession = aValue; }
    int32_t ConnectionReadTimeoutSeconds() const noexcept { return fConnectionReadTimeoutSeconds; }
    void SetConnectionReadTimeoutSeconds(int32_t aValue) noexcept { fConnectionReadTimeoutSeconds = aValue; }
    int32_t MaxBytesPerSecondPerSession() const noexcept { return fMaxBytesPerSecondPerSession; }
    void SetMaxBytesPerSecondPerSession(int32_t aValue) noexcept { fMaxBytesPerSecondPerSession = aValue; }
    const std::string& IgnoreMaxConnectionsPerSessionPermissionName() const noexcept { return fIgnoreName; }
    const std::string& IgnoreMaxConnectionsPerSessionPermissionValue() const noexcept { return fIgnoreValue; }
    void SetIgnoreMaxConnectionsPerSessionPermission(std::string aName, std::string aValue);
    int32_t MaxPageHitsLog() const noexcept { return fMaxPageHitsLog; }
    //! Extensions (lower case, with the dot) of the links that get the session
    //! identifier of a cookie-less visitor; empty: links of every extension.
    TStringList& RewriteURLExtensions() noexcept { return fRewriteURLExtensions; }
    const std::string& CookieSessionName() const noexcept { return fCookieSessionName; }
    void SetCookieSessionName(std::string aName) { fCookieSessionName = std::move(aName); }
    bool MatchSessionClientIP() const noexcept { return fMatchSessionClientIP; }
    void SetMatchSessionClientIP(bool aValue) noexcept { fMatchSessionClientIP = aValue; }
    bool MatchSessionUsingIPOnly() const noexcept { return fMatchSessionUsingIPOnly; }
    void SetMatchSessionUsingIPOnly(bool aValue) noexcept { fMatchSessionUsingIPOnly = aValue; }
    //! Fragments of search-engine user agents (case ignored).
    void SetSearchEngineUserAgents(const TStringList& aAgents);
    bool IsSearchEngine(std::string_view aUserAgent) const;
    //! The host name of an address, with a time limit; "unknown" when it
    //! cannot be had in time (the address is then not asked again).
    std::string ResolveHostName(const std::string& aAddress);
    void SetSessionClass(TcWebSessionClass aClass) { fSessionClass = std::move(aClass); }

    // --- sessions ------------------------------------------------------------------
    //! The session of a request; null when none can be given.
    TcWebSession* GetSession(TcWebConnection& aConnection);
    //! A new identifier for a session (after a login), the cookie sent again.
    void RenewSessionID(TcWebSession& aSession, TcWebConnection& aConnection);
    TcWebSession* FindSession(std::string_view aID, bool aFlushed = false);
    int SessionCount() const;
    int FlushedSessionCount() const;
    void FlushSessions(bool aTruncatePageHits);
    //! The saved-session file: cache folder + "/" + aProgramName + ".ses".
    std::string SavedSessionFileName() const;
    void SetProgramName(std::string aName) { fProgramName = std::move(aName); }
    void SaveSessions();
    void LoadSavedSessions();
    void SaveToStream(TStream& aStream);
    void LoadFromStream(TStream& aStream);

    // --- addresses -----------------------------------------------------------------
    void AddInvalidAccess(const std::string& aClientIP, int32_t aPoints = 1,
                          std::string_view aSessionID = {});
    bool IsAddressBlocked(const std::string& aClientIP);
    void FlushBlockedIPs();

    //! The maintenance thread: once a minute it flushes idle sessions and
    //! truncates page hits; every 30th pass it saves the sessions and drops
    //! blocked-address entries whose points ran out.
    void StartMaintenance(std::chrono::milliseconds aInterval = std::chrono::seconds(60));
    void StopMaintenance();

    void RequestScriptHit() noexcept { ++fScriptHits; }
    void RequestFileHit() noexcept { ++fFileHits; }
    uint32_t RequestConnectionHit() noexcept { return ++fConnectionHits; }
    uint32_t ScriptHits() const noexcept { return fScriptHits; }

    //! Adds a line to a log; aConnection (may be null) names the request path.
    void AddLog(TWebLog aLog, std::string_view aLine, const TcWebConnection* aConnection = nullptr);
    //! The lines of a log kept in memory, oldest first.
    std::vector<std::string> LogLines(TWebLog aLog) const;
    //! The request's own log lines, handed over when the connection ends.
    void AddConnectionLog(const TcWebConnection& aConnection, const TStringList& aLines);

    std::function<void(TWebLog aLog, const std::string& aLine)> OnLog;

private:
    bool SiteRule(TcWebSession& aSession, TcWebConnection& aConnection) const;
    TcWebSession* FindByUserAgent(const std::string& aAgent, TcWebConnection& aConnection);
    std::unique_ptr<TcWebSession> NewSession(std::string_view aClientIP, std::string_view aID);

    IcDBPools* fPools;
    bool fIsDebugServer;
    TcCache fCache{true};
    std::atomic<TcServerState> fState{TcServerState::ssRunning};
    std::string fCacheFolder;
    std::string fProgramName = "vorwebserver";
    int32_t fScriptThreshold = 200;
    int32_t fPageTimeLimit = 30;
    std::atomic<uint32_t> fScriptHits{0}, fFileHits{0}, fConnectionHits{0};
    TDateTime fNrOfHitsStart;
    TcWebSites fSites;
    std::string fDefaultAccessText = kDefaultAccessText;
    std::string fServerInfoAccessText;

    TDateTime fDefaultSessionTimeout = 20.0 / 1440.0;
    TDateTime fDefaultFlushedSessionTimeout = 2880.0 / 1440.0;
    int32_t fMaxConnectionsPerSession = 5;
    int32_t fConnectionReadTimeoutSeconds = 180;
    int32_t fMaxBytesPerSecondPerSession = 0;
    std::string fIgnoreName, fIgnoreValue;
    int32_t fMaxPageHitsLog = 500;
    std::string fCookieSessionName = "SESSION";
    TStringList fRewriteURLExtensions;
    bool fMatchSessionClientIP = true;
    bool fMatchSessionUsingIPOnly = false;
    TStringList fSearchEngineAgents; //!< upper case
    TcWebSessionClass fSessionClass;

    mutable std::recursive_mutex fSessionsLock;
    std::map<std::string, std::unique_ptr<TcWebSession>> fSessions; //!< by lower-cased identifier
    std::vector<std::unique_ptr<TcWebSession>> fFlushedSessions;
    TcWebSession* fBlockedAccessSession = nullptr;

    mutable std::mutex fAddressLock;
    std::map<std::string, TcBlockedIPEntry> fBlockedIPs;
    std::map<std::string, std::string> fResolved; //!< address -> host name ("unknown")

    mutable std::mutex fLogLock;
    std::vector<std::string> fLogs[3];

    std::thread fMaintenance;
    std::mutex fMaintenanceLock;
    std::condition_variable fMaintenanceWake;
    bool fMaintenanceStop = false;
};

} // namespace vor
