// A visitor's web session: its identifier and client, the values page
// scripts keep between requests, its page hits, its time-out, the requests
// it has in flight (admission) and its transfer accounting. The web
// manager's session store finds, creates, expires and saves sessions.
// Its locks (the page lock `Lock`, the leaf locks of its data) and their
// place in the server's lock order: web_manager.hpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/cache.hpp"
#include "core/date_time.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"

namespace vor {

class TcWebManager;
class TcWebSite;
class TcWebSites;

enum class TcSessionCookieState : uint8_t { scsCookieInit = 0, scsCookiesActive = 1, scsCookiesDisabled = 2 };

//! The longest request path a page hit keeps (a longer one is cut and ends in "...").
inline constexpr size_t kMaxPageHitPath = 1024;

class TcSessionPageHit {
public:
    std::string fPath;
    TcWebSite* fWebSite = nullptr;
    TDateTime fDateTime = 0;
    bool fNotModified = false;

    void SaveToStream(TStream& aStream) const;
    void LoadFromStream(TStream& aStream, const TcWebSites* aWebSites, int32_t aVersion);
    void SetNotModified() noexcept { fNotModified = true; }
};

class TcWebSession {
public:
    TcWebSession(TcWebManager* aWebManager, std::string_view aClientIP, std::string_view aSessionID);
    virtual ~TcWebSession();
    TcWebSession(const TcWebSession&) = delete;
    TcWebSession& operator=(const TcWebSession&) = delete;

    //! 32 lower-case hexadecimal digits from 128 random bits.
    static std::string NewSessionID();

    //! The identifier matches exactly and the address is empty, equal or in
    //! the same /24 network; a match refreshes the last action.
    bool Matches(std::string_view aClientIP, std::string_view aSessionID);
    //! Moves to the flushed list; the base empties the cache.
    virtual void Flush() {}
    virtual std::string GetSessionInfo() { return {}; }

    const std::string& SessionID() const noexcept { return fID; }
    //! A new identifier (the store re-files the session under it). Copied
    //! into the old one's memory (both are 32 digits), so a request of the
    //! session that reads it meanwhile never reads freed memory.
    void RenewID(const std::string& aID) { fID.assign(aID); }
    //! A login used the session: first requests of other visitors never share it.
    void MarkLogin() noexcept { fHadLogin = true; }
    bool HadLogin() const noexcept { return fHadLogin; }
    const std::string& ClientIP() const noexcept { return fClientIP; }
    void SetClientIP(std::string aIP) { fClientIP = std::move(aIP); }
    std::string UserAgent() const;
    //! Stores a changed agent and asks the manager whether it is a search engine
    //! (asked before the session's lock is taken: the manager's agent list is
    //! a leaf lock, and a session's lock is never held while a list lock is taken).
    void SetUserAgent(std::string_view aValue);
    bool IsSearchEngine() const noexcept { return fIsSearchEngine; }
    //! Whether the last request came with exactly this agent (no copy made).
    bool HasUserAgent(std::string_view aAgent) const;
    std::string Referer() const;
    void SetReferer(std::string_view aValue);
    TDateTime CreatedOn() const noexcept { return fCreatedOn; }
    TDateTime LastAction() const noexcept { return fLastAction; }
    void Touch() noexcept { fLastAction = Now(); }

    //! A session value under the lock; writing an empty value removes it.
    std::string GetData(std::string_view aName) const;
    void SetData(std::string_view aName, std::string_view aValue);

    //! Appends a hit; past the manager's MaxPageHitsLog the oldest goes, so a
    //! session never keeps more hits than that however many requests it makes.
    TcSessionPageHit& Hit(TcWebSite* aWebSite, std::string_view aPath);
    int HitCount() const;
    void TruncatePageHits(int aMaxPageHits);
    TcWebSite* LastWebSite() const noexcept { return fLastWebSite; }
    //! Whether one of the kept page hits was on aWebSite.
    bool HasHitOn(const TcWebSite* aWebSite) const;
    //! Copies of the kept page hits, oldest first.
    std::vector<TcSessionPageHit> PageHits() const;
    //! The session values as name=value lines.
    TStringList DataLines() const;
    //! Whether it holds a value (without its lock: the store asks under the list lock).
    bool HasValues() const noexcept { return fHasValues; }
    //! The host name when it is known, else the address (never looks it up).
    std::string KnownClientHost() const;

    //! Answers true, holding the session's lock (the caller unlocks), when it
    //! is idle beyond its time-out and its lock is free; never waits for the lock.
    bool CanFlush();
    void Close() noexcept { fTimeout = 0; }
    bool Closed() const noexcept { return fTimeout == 0; }
    void SetTimeOutMinutes(int aMinutes) noexcept { fTimeout = aMinutes / 1440.0; }
    void SetTimeOutDateTime(TDateTime aTimeOut) noexcept { fTimeout = aTimeOut; }
    TDateTime TimeOut() const noexcept { return fTimeout; }
    std::string GetClientHost();
    void SetClientHost(std::string aHost);
    //! The session's lock: held by a page run of the session for the whole
    //! run (pages of one visitor never run at once). Its values, page hits and
    //! counters have a leaf lock of their own, so that nobody who only reads
    //! or counts (the session list, the I/O threads) waits for a page.
    void Lock() { fLock.lock(); }
    void Unlock() { fLock.unlock(); }

    //! Admission of a request: at most the manager's MaxConnectionsPerSession
    //! at once; "Server connection timout." past the read time-out.
    void Enter();
    void Leave();
    int ConnectionCount() const noexcept { return fLockCount; }
    //! A request that was handed this session and is not admitted yet
    //! (TcWebConnection::ClaimSession); a claimed session is never freed.
    void Claim() noexcept { ++fClaims; }
    void ReleaseClaim() noexcept { --fClaims; }
    //! Requests admitted to it or handed it: the store frees it only when not.
    bool InUse() const noexcept { return fLockCount > 0 || fClaims > 0; }
    //! Counts aSize bytes sent or received for the session (and its last site)
    //! and waits until the manager's byte limit per second allows more.
    void OnTransferData(int64_t aSize);
    //! The same without the wait: the earliest time the next block may go
    //! (0: at once). Asynchronous writers wait on a timer instead.
    TDateTime CountTransferData(int64_t aSize);

    void AddScriptInclude(std::string_view aLine);
    void AddInitializationMethod(std::string_view aMethodName);
    TStringList ScriptIncludes() const;
    TStringList InitializationMethods() const;

    //! Values page scripts keep for this visitor (not saved with the session).
    TcCache& Cache() noexcept { return fCache; }

    TcSessionCookieState CookieState() const noexcept { return fCookieState; }
    void SetCookieState(TcSessionCookieState aState) noexcept { fCookieState = aState; }
    TDateTime LastTimeCookieSet() const noexcept { return fLastTimeCookieSet; }
    void SetLastTimeCookieSet(TDateTime aTime) noexcept { fLastTimeCookieSet = aTime; }
    bool IsBlockedAccessSession() const noexcept { return fIsBlockedAccessSession; }
    void SetBlockedAccessSession(bool aValue) noexcept { fIsBlockedAccessSession = aValue; }
    int32_t DataTransferTotalBytes() const noexcept { return fDataTransferTotalBytes; }

    //! The session record of the saved-session file.
    void SaveToStream(TStream& aStream);
    void LoadFromStream(TStream& aStream, const TcWebSites* aWebSites, int32_t aVersion);

private:
    void SyncValues();

    TcWebManager* fWebManager;
    std::atomic<int> fLockCount{0};
    std::atomic<int> fClaims{0};
    std::mutex fEventLock;
    std::condition_variable fLockEvent;
    std::string fID;
    std::string fClientIP;
    //! Leaf lock of the agent, host name and referrer: the store reads them under
    //! the list lock, which must never wait for the session's lock (a page run
    //! holds that for the whole run).
    mutable std::mutex fInfoLock;
    std::string fClientHost;
    std::string fUserAgent;
    TDateTime fCreatedOn;
    std::atomic<TDateTime> fLastAction;
    //! The page lock (`Lock`); recursive for the script functions of a page run.
    mutable std::recursive_mutex fLock;
    //! Leaf lock of the values, page hits, includes, initialisation methods
    //! and transfer counters: held only while they are read or changed.
    mutable std::mutex fDataLock;
    TcVariables fValues;
    TcCache fCache{true};
    std::deque<TcSessionPageHit> fHits;
    std::atomic<TDateTime> fTimeout;
    TcWebSite* fLastWebSite = nullptr;
    std::atomic<bool> fIsSearchEngine{false}; //!< read without the lock by the crawler look-up
    TStringList fInitializationMethods;
    TStringList fScriptInclude;
    std::string fReferer;
    int32_t fDataTransferTotalBytes = 0;
    TDateTime fDataTransferCountStart = 0;
    int64_t fDataTransferTotalBytesSinceLastAction = 0;
    TDateTime fDataTransferCountLastAction = 0;
    std::atomic<TcSessionCookieState> fCookieState{TcSessionCookieState::scsCookieInit};
    std::atomic<bool> fHasValues{false};
    std::atomic<bool> fHadLogin{false};
    TDateTime fLastTimeCookieSet = 0;
    bool fIsBlockedAccessSession = false;
};

} // namespace vor
