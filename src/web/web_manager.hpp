// The web manager as the page engine needs it today: its sites, the
// database pools, the cache folder of compiled page scripts, the server state,
// the request counters, the time limit of a page run and the three logs
// (errors, notifications, missing files). The settings file, the session
// store and the maintenance thread come with the rest of the manager.
//
// Log lines start with the time as "dd/mm/yyyy hh:nn:ss - ". Each log keeps
// its last lines in memory; a host may pass them on as well (`OnLog`).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings.hpp"
#include "db/db_pools.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {

class TcWebConnection;

enum class TcServerState : uint8_t { ssRunning = 0, ssDenyNewSessions = 1, ssInMaintenance = 2 };

enum class TWebLog { wlError, wlNotification, wl404 };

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
    //! Penalty points of client addresses; an address at the limit is blocked.
    void AddInvalidAccess(const std::string& aClientIP, int aPoints = 1);
    bool IsAddressBlocked(const std::string& aClientIP) const;
    int32_t BlockingPointLimit() const noexcept { return fBlockingPointLimit; }
    void SetBlockingPointLimit(int32_t aLimit) noexcept { fBlockingPointLimit = aLimit; }

    IcDBPools* Pools() const noexcept { return fPools; }
    bool IsDebugServer() const noexcept { return fIsDebugServer; }
    TcServerState State() const noexcept { return fState; }
    void SetState(TcServerState aState) noexcept { fState = aState; }
    //! Folder of the compiled page scripts; created when set. Empty: no cache.
    const std::string& CacheFolder() const noexcept { return fCacheFolder; }
    void SetCacheFolder(const std::string& aFolder);
    int32_t DefaultScriptExecuteElapsedMilliSecondsThreshold() const noexcept { return fScriptThreshold; }
    void SetDefaultScriptExecuteElapsedMilliSecondsThreshold(int32_t aValue) noexcept {
        fScriptThreshold = aValue;
    }
    //! Longest run of one page in seconds (0: no limit); past it the script is stopped.
    int32_t PageTimeLimitSeconds() const noexcept { return fPageTimeLimit; }
    void SetPageTimeLimitSeconds(int32_t aSeconds) noexcept { fPageTimeLimit = aSeconds; }

    //! The session of a request; null when none can be given (the server is
    //! not running). Sessions are not kept between requests yet: each
    //! request gets a fresh one, owned by the connection.
    virtual std::unique_ptr<TcWebSession> GetSession(TcWebConnection& aConnection);

    void RequestScriptHit() noexcept { ++fScriptHits; }
    void RequestFileHit() noexcept { ++fFileHits; }
    uint32_t RequestConnectionHit() noexcept { return ++fConnectionHits; }
    uint64_t ScriptHits() const noexcept { return fScriptHits; }

    //! Adds a line to a log; aConnection (may be null) names the request path.
    void AddLog(TWebLog aLog, std::string_view aLine, const TcWebConnection* aConnection = nullptr);
    //! The lines of a log kept in memory, oldest first.
    std::vector<std::string> LogLines(TWebLog aLog) const;
    //! The request's own log lines, handed over when the connection ends.
    void AddConnectionLog(const TcWebConnection& aConnection, const TStringList& aLines);

    std::function<void(TWebLog aLog, const std::string& aLine)> OnLog;

private:
    IcDBPools* fPools;
    bool fIsDebugServer;
    std::atomic<TcServerState> fState{TcServerState::ssRunning};
    std::string fCacheFolder;
    int32_t fScriptThreshold = 200;
    int32_t fPageTimeLimit = 30;
    std::atomic<uint64_t> fScriptHits{0}, fFileHits{0};
    std::atomic<uint32_t> fConnectionHits{0};
    TcWebSites fSites;
    std::string fDefaultAccessText = kDefaultAccessText;
    std::string fServerInfoAccessText;
    mutable std::mutex fAddressLock;
    std::map<std::string, int32_t> fAddressPoints;
    int32_t fBlockingPointLimit = 100;
    mutable std::mutex fLogLock;
    std::vector<std::string> fLogs[3];
};

} // namespace vor
