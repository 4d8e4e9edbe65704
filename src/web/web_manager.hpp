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
// from the client it was made for, and is never sent back as a cookie.
// Parallel first requests of one browser (same address and agent, within
// 10 s, the session still unused and never logged in) share one session; a
// login gives the session a new identifier, which ends such sharing.
//
// Lock order, outermost first: a request's admission slot in its session
// (`Enter`/`Leave`); one session's lock (`TcWebSession::Lock`, held by a page
// run of the session for the whole run); an application session's lock; the
// session lists (`fSessionsLock`); the site list; then leaf locks that are
// never held while another lock is taken (a session's values, page hits and
// counters, its agent and host name, the search-engine agents, the logs, the
// addresses, the failed logins, the settings, the page deadlines).
// The rules that keep every page answering while one page is stuck:
// - no thread waits for a session's lock (or an application session's)
//   while it holds a list lock: the maintenance pass only tries a session's
//   lock (a session whose lock is held is busy, not expired), flushes expired
//   sessions and frees old ones after it let the list go, and the list's other
//   users read only what the leaf locks guard;
// - no I/O thread waits for a page: the I/O threads only count bytes (leaf
//   locks), and whatever takes a session's lock runs on a page thread;
// - a page's time limit also ends a database statement of the page: the page
//   deadlines cancel it (`TcPageDeadlines`), so a page lock is held for at
//   most the time limit (and what waits for it, as long).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/cache.hpp"
#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "db/db_pools.hpp"
#include "web/blocked_ip.hpp"
#include "web/login_throttle.hpp"
#include "web/page_deadlines.hpp"
#include "web/page_hits.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {

class TcWebConnection;
class TcWebScripter;

using TServerInfoMethod = std::function<void(TcWebScripter& aWebScripter)>;
//! An action of the server-information pages.
struct TServerInfoItem {
    std::string Identifier; //!< upper case
    TServerInfoMethod Method;
};

enum class TcServerState : uint8_t { ssRunning = 0, ssDenyNewSessions = 1, ssInMaintenance = 2 };

enum class TWebLog { wlError, wlNotification, wl404 };

inline constexpr int32_t kSavedSessionVersion = 14;
//! Sessions never confirmed by their cookie that one address keeps at most.
inline constexpr size_t kMaxUnconfirmedSessionsPerAddress = 64;
//! Sessions never confirmed by their cookie that all addresses together keep at most.
inline constexpr size_t kMaxUnconfirmedSessions = 20000;
//! Flushed sessions kept for the statistics pages at most.
inline constexpr size_t kMaxFlushedSessions = 10000;
//! At most this many addresses keep their resolved host name.
inline constexpr size_t kMaxResolvedAddresses = 10000;
//! Addresses with penalty points kept at most.
inline constexpr size_t kMaxPenaltyAddresses = 100000;

//! The access text of the server-information folder when it has no access file.
inline constexpr const char* kServerInfoAccessText =
    "[Settings]\r\nInheritFromParent=N\r\nRealm=Access to serverinfo\r\n\r\n[AllowedIPs]\r\n127.0.0.1=Y\r\n"
    "0:0:0:0:0:0:0:1=Y\r\n\r\n[*HTTP Authentication]\r\n";

//! The settings file of a program: beside it, its name without trailing
//! digits + "Settings.ini" ("/srv/Server2" reads "/srv/ServerSettings.ini").
std::string SettingsFileNameOf(const std::string& aProgramPath);

//! The last lines of a log: a ring of a fixed size, so adding a line costs
//! the same however full the log is. Lines are added by many threads at once
//! without a common lock: each takes the next number and the place of that
//! number, held only while the line is swapped in. `Lines`, `Assign` and
//! `Count` may run beside them (the caller keeps those three apart).
class TcLogRing {
public:
    explicit TcLogRing(size_t aCapacity);
    ~TcLogRing();
    TcLogRing(const TcLogRing&) = delete;
    TcLogRing& operator=(const TcLogRing&) = delete;
    //! Moves aLine into the ring: aLine is left with the memory of the line it
    //! replaced (empty while the ring fills), so a caller that builds its lines
    //! in one buffer allocates nothing once the ring is full.
    void Take(std::string& aLine);
    //! Oldest first.
    std::vector<std::string> Lines() const;
    //! The newest aCapacity of aLines, in place of all lines so far.
    void Assign(std::vector<std::string> aLines);
    size_t Count() const noexcept;

private:
    struct TSlot {
        mutable std::atomic<bool> Busy{false};
        uint64_t Number = 0; //!< the line's number + 1 (0: none)
        std::string Line;
    };
    class TSlotGuard;
    static constexpr size_t kBlock = 1024; //!< places made at a time, when the first of them is needed
    static constexpr uint64_t kPrefetchAhead = 8;
    size_t BlockSize(size_t aBlock) const noexcept;
    TSlot& SlotOf(uint64_t aNumber);

    const size_t fCapacity;
    std::unique_ptr<std::atomic<TSlot*>[]> fBlocks;
    std::atomic<uint64_t> fFirst{0}; //!< lines before this number are gone (`Assign`)
    //! The number of the next line, on a cache line of its own: every line of
    //! every thread takes one, and the fields above are read by each of them.
    alignas(64) std::atomic<uint64_t> fNext{0};
};

//! aText with every control character written as "\xHH" (a log line stays one line).
std::string EscapeLogControls(std::string_view aText);
//! The link to a session that a log line of one of its requests ends with.
std::string SessionLogLink(std::string_view aSessionID);
//! A log line as HTML: its text escaped by aEscape, its session link kept.
std::string LogLineHtml(std::string_view aLine, const std::function<std::string(std::string_view)>& aEscape);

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
    std::string DefaultAccessText() const;
    void SetDefaultAccessText(std::string aText);
    //! By default: local addresses only, in the realm "Access to serverinfo".
    //! The pages themselves also need the configured administrator account.
    std::string ServerInfoAccessText() const;
    void SetServerInfoAccessText(std::string aText);

    IcDBPools* Pools() const noexcept { return fPools; }
    bool IsDebugServer() const noexcept { return fIsDebugServer; }
    //! Values page scripts keep for the whole server.
    TcCache& Cache() noexcept { return fCache; }
    TcServerState State() const noexcept { return fState; }
    //! Entering maintenance closes every pooled database connection.
    void SetState(TcServerState aState);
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
    //! The deadlines of the running pages: past its limit a page's database
    //! statement is cancelled.
    TcPageDeadlines& PageDeadlines() noexcept { return fPageDeadlines; }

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
    std::string IgnoreMaxConnectionsPerSessionPermissionName() const;
    std::string IgnoreMaxConnectionsPerSessionPermissionValue() const;
    int32_t MaxPageHitsLog() const noexcept { return fMaxPageHitsLog; }
    std::string CookieSessionName() const;
    void SetCookieSessionName(std::string aName);
    //! Extensions (lower case, with the dot) of the links that get the session
    //! identifier of a cookie-less visitor; empty: links of every extension.
    TStringList& RewriteURLExtensions() noexcept { return fRewriteURLExtensions; }
    bool MatchSessionClientIP() const noexcept { return fMatchSessionClientIP; }
    void SetMatchSessionClientIP(bool aValue) noexcept { fMatchSessionClientIP = aValue; }
    bool MatchSessionUsingIPOnly() const noexcept { return fMatchSessionUsingIPOnly; }
    void SetMatchSessionUsingIPOnly(bool aValue) noexcept { fMatchSessionUsingIPOnly = aValue; }
    //! Fragments of search-engine user agents (case ignored).
    void SetSearchEngineUserAgents(const TStringList& aAgents);
    //! The fragments as entered.
    TStringList SearchEngineUserAgents() const;
    bool IsSearchEngine(std::string_view aUserAgent) const;
    //! The host name of an address, with a time limit; "unknown" when it
    //! cannot be had in time (the address is then not asked again until
    //! `ForgetUnresolvedAddresses`).
    std::string ResolveHostName(const std::string& aAddress);
    void ForgetUnresolvedAddresses();
    //! The host name an address was given already ("unknown" included); none when not asked yet.
    std::optional<std::string> KnownHostName(const std::string& aAddress) const;
    //! The reverse look-up itself (the system's resolver by default) and its time limit.
    using THostNameLookup = std::function<std::string(const std::string& aAddress)>;
    void SetHostNameLookup(THostNameLookup aLookup);
    void SetResolveTimeLimit(std::chrono::milliseconds aLimit) noexcept { fResolveTimeLimit = aLimit; }
    size_t ResolvedAddressCount() const;
    //! At most this many addresses keep their host name (kMaxResolvedAddresses by default).
    void SetMaxResolvedAddresses(size_t aCount) noexcept {
        fMaxResolvedAddresses = std::max<size_t>(aCount, 1);
    }

    // --- page-hit statistics (page_hits.cpp) ----------------------------------------
    //! The pool the hits are written to ("" = they are not stored).
    void SetStatsDBPoolName(const std::string& aPoolName);
    //! Queues a hit of the connection's request under aPageName.
    void StatsPageHit(const TcWebConnection& aConnection, const std::string& aPageName);
    //! The host name of a queued hit's client (without aLookUp only a known
    //! one); a live session gets it too.
    std::string HostNameOfHit(const TcStatsPageHit& aHit, bool aLookUp);
    TcStatsPageHits& StatsPageHits() noexcept { return *fStatsPageHits; }
    TcPageHitDNSResolver& PageHitDNSResolver() noexcept { return *fPageHitDNSResolver; }
    TcIPAddressConnections& IPAddressConnections() noexcept { return fIPAddressConnections; }
    //! Failed logins of the server's login pages, per address and user name.
    TcLoginThrottle& LoginThrottle() noexcept { return fLoginThrottle; }
    void SetSessionClass(TcWebSessionClass aClass) { fSessionClass = std::move(aClass); }

    //! Defines sites from a sites file (an ini text): [Websites] NrOfItems,
    //! DefaultSiteNr, CacheFolder, StatsDBPool, SystemFolder,
    //! DenySessionHTMLFile, and a section "Website n" per site; each site is
    //! added and initialised.
    void InitializeWebSites(const TStringList& aSettingsFile);
    const std::string& SystemFolder() const noexcept { return fSystemFolder; }

    // --- the settings file (web_manager_settings.cpp) ------------------------------
    //! The settings file: the configured one (expanded), or beside the
    //! program: its name without trailing digits + "Settings.ini".
    const std::string& ConfigFileName() const noexcept { return fConfigFileName; }
    void SetConfigFileName(const std::string& aFileName);
    //! Reads the settings file (defaults for what it lacks or cannot be read),
    //! then the server state of its maintenance window.
    void LoadSettings();
    //! Writes every setting to the settings file.
    void SaveSettings();
    //! Moves the server state along the maintenance window.
    void UpdateServerState();
    TDateTime MaintenanceStart() const;
    TDateTime MaintenanceEnd() const;
    void SetMaintenanceWindow(TDateTime aStart, TDateTime aEnd);

    void SetDefaultFlushedSessionTimeout(TDateTime aValue) noexcept {
        fDefaultFlushedSessionTimeout = aValue;
    }
    void SetMaxPageHitsLog(int32_t aValue) noexcept { fMaxPageHitsLog = aValue; }
    bool EnableGZipCompression() const noexcept { return fEnableGZipCompression; }
    void SetEnableGZipCompression(bool aValue) noexcept { fEnableGZipCompression = aValue; }
    int32_t ConnectionKeepAliveTimeoutSeconds() const noexcept { return fConnectionKeepAliveTimeoutSeconds; }
    void SetConnectionKeepAliveTimeoutSeconds(int32_t aValue) noexcept {
        fConnectionKeepAliveTimeoutSeconds = aValue;
    }
    bool GenerateAllowAllRobotsTxtOn404() const noexcept { return fGenerateAllowAllRobotsTxtOn404; }
    void SetGenerateAllowAllRobotsTxtOn404(bool aValue) noexcept { fGenerateAllowAllRobotsTxtOn404 = aValue; }
    bool GenerateEmptyFavIconIcoOn404() const noexcept { return fGenerateEmptyFavIconIcoOn404; }
    void SetGenerateEmptyFavIconIcoOn404(bool aValue) noexcept { fGenerateEmptyFavIconIcoOn404 = aValue; }
    bool LogSearchEngines404() const noexcept { return fLogSearchEngines404; }
    void SetLogSearchEngines404(bool aValue) noexcept { fLogSearchEngines404 = aValue; }
    //! "Name=Value" (split at the first "="; no "=": all of it is the name).
    std::string IgnoreMaxConnectionsPerSessionPermission() const;
    void SetIgnoreMaxConnectionsPerSessionPermission(std::string_view aText);
    //! Wildcard patterns of paths whose 404s are not logged (case ignored).
    TStringList Ignored404URLs() const;
    void SetIgnored404URLs(const TStringList& aPatterns);
    uint32_t Ignored404Count() const noexcept { return fIgnored404Count; }
    //! Extensions (".jpg") of sent files that count no page hit.
    TStringList IgnorePageHitFileExtensions() const;
    void SetIgnorePageHitFileExtensions(const TStringList& aExtensions);
    bool IsIgnoredPageHitExtension(std::string_view aExtension) const;
    //! The host name of a reverse proxy and its resolved IPv4 address.
    std::string ReversedProxyIP4Hostname() const;
    void SetReversedProxyIP4Hostname(std::string aHostName);
    std::string ReversedProxyIP4() const;
    void ResolveReversedProxyIP();
    //! A locale ("nl-NL") whose formats the page runs use instead of the
    //! program's; "" = none. A name that is not a locale here is not kept.
    std::string LocaleOverride() const;
    void SetLocaleOverride(const std::string& aValue);
    //! The formats of the locale override (null when there is none); a request
    //! thread takes them for itself with `TcRequestFormats`.
    std::shared_ptr<TFormatSettings> LocaleFormats() const;
    //! Deletes the compiled page scripts ("*.bin") of the cache folder.
    void FlushScriptCache();
    //! A missing file: logged unless a pattern of `Ignored404URLs` matches
    //! (which costs a visitor's address one point) or a search engine asked
    //! and its 404s are not logged.
    void Add404Log(const TcWebConnection* aConnection, std::string_view aFileName, std::string_view aLine);

    // --- the server-information pages (server_info.cpp) -------------------------------
    //! Renders the pages into the scripter's output (the SERVERINFO tag).
    void ServerInfo(TcWebScripter& aWebScripter);
    //! The administrator of the pages; without a password the pages refuse
    //! everyone. The user defaults to "default".
    void SetServerInfoAccount(std::string aUser, std::string aPassword);
    std::string ServerInfoUser() const;
    //! The administrator's token for the actions of the pages (per session).
    std::string ServerInfoToken(const TcWebConnection& aConnection);
    //! Page runs hold the gate (shared) while they run; a script library is
    //! unloaded only with the gate alone, so never under a running page.
    void BeginPageRun() { fPageRunGate.lock_shared(); }
    void EndPageRun();
    //! Unloads a global script library once the page runs going on have ended.
    void UnloadLibraryAfterPageRuns(std::string aLibraryName);

    // --- sessions ------------------------------------------------------------------
    //! The session of a request; null when none can be given.
    TcWebSession* GetSession(TcWebConnection& aConnection);
    //! A new identifier for a session (after a login), the cookie sent again.
    //! Files the session under a new identifier (aNewID, or one made here) and
    //! sets its cookie; false when the session is not in the live list.
    bool RenewSessionID(TcWebSession& aSession, TcWebConnection& aConnection, std::string aNewID = {});
    TcWebSession* FindSession(std::string_view aID, bool aFlushed = false);
    //! The host and port the mapped port sends a client to: those that the
    //! newest session of its address with "MappedPortRedirectEnabled" = "Y"
    //! names ("MappedPortRedirectHost", "MappedPortRedirectPort", 0 when not
    //! a number); none without such a session. The relay still sends it only
    //! to a target of the server's own list.
    std::optional<std::pair<std::string, int>> MappedPortTargetOf(const std::string& aClientIP);
    //! A line of the mapped port ("Mappedport connection.") as a hit of that session.
    void MappedPortHit(const std::string& aClientIP, const std::string& aLine);
    //! The newest live session of the address whose value aDataName is
    //! aDataValue (case ignored), touched and returned locked (the caller
    //! unlocks it); null when there is none. Called without any session's lock
    //! (it waits for the session's lock, which a page run may hold).
    TcWebSession* FindSessionByIPAndData(std::string_view aIP, std::string_view aDataName,
                                         std::string_view aDataValue);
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
    //! Addresses that hold penalty points now.
    int PenaltyAddressCount() const;

    //! The maintenance thread: once a minute it flushes idle sessions and
    //! truncates page hits; every 30th pass it saves the sessions and drops
    //! blocked-address entries whose points ran out.
    void StartMaintenance(std::chrono::milliseconds aInterval = std::chrono::seconds(60));
    void StopMaintenance();
    //! One pass of the maintenance thread (aPass counts the passes made while
    //! the server ran): expiry, page hits truncated every 20th pass, idle pool
    //! connections, statistics, sessions saved every 30th pass.
    void MaintenancePass(int32_t& aPass);

    void RequestScriptHit() noexcept { ++fScriptHits; }
    void RequestFileHit() noexcept { ++fFileHits; }
    uint32_t RequestConnectionHit() noexcept { return ++fConnectionHits; }
    uint32_t ScriptHits() const noexcept { return fScriptHits; }

    //! Adds a line to a log; aConnection (may be null) names the request path,
    //! and its session gets a link at the end of the kept line (`OnLog` gets
    //! the line without it).
    void AddLog(TWebLog aLog, std::string_view aLine, const TcWebConnection* aConnection = nullptr);
    //! The line aFirst, aSecond and aThird joined (made once, in a buffer of the thread).
    void AddLog(TWebLog aLog, std::string_view aFirst, std::string_view aSecond, std::string_view aThird,
                const TcWebConnection* aConnection);
    //! The lines of a log kept in memory, oldest first.
    std::vector<std::string> LogLines(TWebLog aLog) const;
    //! The request's own log lines, handed over when the connection ends.
    void AddConnectionLog(const TcWebConnection& aConnection, const TStringList& aLines);

    std::function<void(TWebLog aLog, const std::string& aLine)> OnLog;

protected:
    virtual void ServerInfoOverview(TcWebScripter& aWebScripter);
    //! Registers the actions of the pages; hosts add their own after these.
    virtual void RegisterServerInfoMethods();
    void RegisterServerInfoMethod(std::string aIdentifier, TServerInfoMethod aMethod);
    //! A button that posts an action with the administrator's token.
    std::string ServerInfoForm(TcWebScripter& aWebScripter, const std::string& aQuery,
                               const std::string& aLabel);
    //! True for a POST that carries the token; else the refusal is written (403).
    bool ServerInfoActionAllowed(TcWebScripter& aWebScripter);

private:
    void ServerInfoSiteSessions(TcWebScripter& aWebScripter);
    void ServerInfoSession(TcWebScripter& aWebScripter);
    void ServerInfoSettings(TcWebScripter& aWebScripter);
    void ServerInfoStoreSettings(TcWebScripter& aWebScripter);
    void ServerInfoSites(TcWebScripter& aWebScripter);
    void ServerInfoBlockedIPs(TcWebScripter& aWebScripter);

    bool SiteRule(TcWebSession& aSession, TcWebConnection& aConnection) const;
    TcWebSession* FindByUserAgent(const std::string& aAgent, TcWebConnection& aConnection);
    TcWebSession* FindFirstRequestSession(TcWebConnection& aConnection);
    //! The session cookie of aSession into the response (in place of one set already).
    void SetSessionCookie(TcWebSession& aSession, TcWebConnection& aConnection);
    //! Sessions taken out of the lists, freed by their taker once it has let the lists go.
    using TDroppedSessions = std::vector<std::unique_ptr<TcWebSession>>;
    //! Files a new session of a client under its address and agent, taking out
    //! the oldest unused ones past the bound.
    void NoteUnconfirmed(const TcWebSession& aSession, TDroppedSessions& aDropped);
    //! Takes the live session aID out of the list when no request runs in it
    //! and it was never confirmed by its cookie nor given a value.
    void DropUnconfirmedSession(const std::string& aID, TDroppedSessions& aDropped);
    //! FindSessionByIPAndData's look-up, touched, not locked (under fSessionsLock).
    TcWebSession* NewestSessionByIPAndData(std::string_view aIP, std::string_view aDataName,
                                           std::string_view aDataValue);
    //! The site's "System/SessionInitialization.hpas" when it exists, else "".
    static std::string SessionInitializationScript(TcWebSite* aSite);
    std::unique_ptr<TcWebSession> NewSession(std::string_view aClientIP, std::string_view aID);

    IcDBPools* fPools;
    bool fIsDebugServer;
    TcCache fCache{true};
    std::atomic<TcServerState> fState{TcServerState::ssRunning};
    std::string fCacheFolder;
    std::string fProgramName = "vorwebserver";
    std::atomic<int32_t> fScriptThreshold{200};
    int32_t fPageTimeLimit = 30;
    std::atomic<uint32_t> fScriptHits{0}, fFileHits{0}, fConnectionHits{0};
    TDateTime fNrOfHitsStart;
    TcWebSites fSites;
    std::string fDefaultAccessText = kDefaultAccessText;
    std::string fServerInfoAccessText = kServerInfoAccessText;

    std::atomic<TDateTime> fDefaultSessionTimeout{20.0 / 1440.0};
    std::atomic<TDateTime> fDefaultFlushedSessionTimeout{2880.0 / 1440.0};
    std::atomic<int32_t> fMaxConnectionsPerSession{5};
    std::atomic<int32_t> fConnectionReadTimeoutSeconds{180};
    std::atomic<int32_t> fMaxBytesPerSecondPerSession{0};
    std::string fIgnoreName, fIgnoreValue;
    std::atomic<int32_t> fMaxPageHitsLog{500};
    std::string fCookieSessionName = "SESSION";
    TStringList fRewriteURLExtensions;
    bool fMatchSessionClientIP = true;
    bool fMatchSessionUsingIPOnly = false;
    mutable std::shared_mutex fSearchEngineLock; //!< leaf lock of the two agent lists
    TStringList fSearchEngineAgents;             //!< upper case
    TcWebSessionClass fSessionClass;

    mutable std::recursive_mutex fSessionsLock;
    std::map<std::string, std::unique_ptr<TcWebSession>> fSessions; //!< by lower-cased identifier
    std::vector<std::unique_ptr<TcWebSession>> fFlushedSessions;
    TcWebSession* fBlockedAccessSession = nullptr;
    //! A session not yet confirmed by a cookie, with the agent and time it was made for.
    struct TUnconfirmedSession {
        std::string ID, UserAgent;
        TDateTime CreatedOn;
    };
    //! address -> its sessions not yet confirmed by a cookie, oldest first
    std::map<std::string, std::deque<TUnconfirmedSession>> fUnconfirmed;
    //! the same identifiers of all addresses with their address, oldest first
    std::deque<std::pair<std::string, std::string>> fUnconfirmedOrder;

    mutable std::mutex fAddressLock;
    std::map<std::string, TcBlockedIPEntry> fBlockedIPs; //!< at most kMaxPenaltyAddresses
    std::map<std::string, std::string> fResolved;        //!< address -> host name ("unknown")
    std::atomic<size_t> fMaxResolvedAddresses{kMaxResolvedAddresses};
    THostNameLookup fHostNameLookup;
    std::atomic<std::chrono::milliseconds> fResolveTimeLimit{std::chrono::seconds(2)};
    TcIPAddressConnections fIPAddressConnections;
    TcLoginThrottle fLoginThrottle;
    std::unique_ptr<TcStatsPageHits> fStatsPageHits;
    std::unique_ptr<TcPageHitDNSResolver> fPageHitDNSResolver; //!< last: its thread uses the rest

    std::string fConfigFileName;
    std::string fSystemFolder;
    std::atomic<bool> fEnableGZipCompression{true};
    std::atomic<int32_t> fConnectionKeepAliveTimeoutSeconds{10};
    std::atomic<bool> fGenerateAllowAllRobotsTxtOn404{true};
    std::atomic<bool> fGenerateEmptyFavIconIcoOn404{true};
    std::atomic<bool> fLogSearchEngines404{false};
    TStringList fSearchEngineUserAgents; //!< as entered
    TStringList fIgnored404URLs;
    std::atomic<uint32_t> fIgnored404Count{0};
    std::atomic<bool> fAnyIgnored404URLs{false}; //!< fIgnored404URLs is not empty
    TStringList fIgnorePageHitFileExtensions;    //!< lower case
    mutable std::mutex fSettingsLock;            //!< the texts and lists below and above
    std::string fReversedProxyIP4Hostname, fReversedProxyIP4;
    std::string fLocaleOverride;
    std::shared_ptr<TFormatSettings> fLocaleFormats;
    TDateTime fStartMaintenanceMode = 0, fEndMaintenanceMode = 0;
    TDateTime fServerStartedAt = Now();
    std::once_flag fServerInfoMethodsRegistered;
    std::vector<TServerInfoItem> fServerinfoMethods; //!< written once, under the flag
    std::string fServerInfoUser = "default", fServerInfoPassword, fServerInfoPasswordFile;
    std::map<std::string, std::string> fServerInfoTokens; //!< session identifier -> token
    std::shared_mutex fPageRunGate;
    std::mutex fUnloadLock;
    std::vector<std::string> fLibrariesToUnload;

    mutable std::mutex fLogLock;
    std::array<TcLogRing, 3> fLogs;

    TcPageDeadlines fPageDeadlines;

    std::thread fMaintenance;
    std::mutex fMaintenanceLock;
    std::condition_variable fMaintenanceWake;
    bool fMaintenanceStop = false;
};

//! A page run: holds the manager's page-run gate while it lives.
class TcPageRun {
public:
    explicit TcPageRun(TcWebManager& aWebManager) : fWebManager(aWebManager) { fWebManager.BeginPageRun(); }
    ~TcPageRun() { fWebManager.EndPageRun(); }
    TcPageRun(const TcPageRun&) = delete;
    TcPageRun& operator=(const TcPageRun&) = delete;

private:
    TcWebManager& fWebManager;
};

//! The formats of the manager's locale override on this thread while it lives.
class TcRequestFormats {
public:
    explicit TcRequestFormats(const TcWebManager& aWebManager);
    ~TcRequestFormats();
    TcRequestFormats(const TcRequestFormats&) = delete;
    TcRequestFormats& operator=(const TcRequestFormats&) = delete;

private:
    std::shared_ptr<TFormatSettings> fFormats;
    TFormatSettings* fPrevious;
};

} // namespace vor
