// Page-hit statistics and the limits on new sessions per client address.
//
// Every page and complete file served is queued as a hit. A resolver thread
// looks up the client's host name (with the web manager's time limit, so a
// resolver that does not answer delays only the statistics, never a
// request) and hands the hit to the statistics list, which the maintenance
// thread writes to the table PageHit of the statistics pool once a minute.
//
// A queued hit names its session by identifier only: the resolver gives the
// host name to the session when it is still live, so a session freed in the
// meantime is never touched.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/date_time.hpp"

namespace vor {

class TcWebManager;
class TcWebSite;

//! One hit. Without a page name it only asks for the session's host name.
struct TcStatsPageHit {
    TcWebSite* WebSite = nullptr;
    std::string PageName;
    std::string RemoteAddress;
    std::string RemoteHost;
    std::string Referer;
    std::string UserAgent;
    TDateTime DateTime = 0;
    std::string SessionID;
    bool IsSearchEngine = false;
};

//! The statement that writes one hit.
inline constexpr const char* kInsertPageHitSQL =
    "INSERT INTO PageHit (Pagename, DateTime_Insertion, Website, RemoteAddress, RemoteHost, Referer, "
    "Useragent, Session_, IsSearchEngine) VALUES(:Pagename, :DateTime_Insertion, :Website, :RemoteAddress, "
    ":RemoteHost, :Referer, :Useragent, :Session_, :IsSearchEngine)";

//! At most this many hits wait to be written (about a minute of a busy server).
inline constexpr size_t kMaxStatsPageHits = 200000;

//! The hits waiting to be written.
class TcStatsPageHits {
public:
    //! aDBPoolIdentifier: the statistics pool; "" = hits are not stored.
    TcStatsPageHits(TcWebManager& aWebManager, std::string aDBPoolIdentifier);
    ~TcStatsPageHits();
    TcStatsPageHits(const TcStatsPageHits&) = delete;
    TcStatsPageHits& operator=(const TcStatsPageHits&) = delete;

    void Add(std::unique_ptr<TcStatsPageHit> aHit);
    //! Writes the hits of sites with a statistics number in one transaction;
    //! the hits are gone afterwards, also when writing failed (logged).
    void Flush();
    int Count() const;
    std::string DBPoolIdentifier() const;
    //! Whether hits are stored (a statistics pool is named).
    bool StoresHits() const;
    void SetDBPoolIdentifier(std::string aDBPoolIdentifier);

private:
    TcWebManager& fWebManager;
    std::string fDBPoolIdentifier;
    mutable std::mutex fLock;
    std::vector<std::unique_ptr<TcStatsPageHit>> fList;
};

//! The thread that looks up host names of queued hits. At most
//! `kMaxQueuedHits` wait; beyond that a hit gets only a host name already known.
inline constexpr size_t kMaxQueuedHits = 10000;

class TcPageHitDNSResolver {
public:
    explicit TcPageHitDNSResolver(TcWebManager& aWebManager);
    //! Resolves what is still queued, then ends the thread.
    ~TcPageHitDNSResolver();
    TcPageHitDNSResolver(const TcPageHitDNSResolver&) = delete;
    TcPageHitDNSResolver& operator=(const TcPageHitDNSResolver&) = delete;

    //! Queues a hit (owned from now) and wakes the thread; never waits for a look-up.
    void Add(std::unique_ptr<TcStatsPageHit> aHit);
    int Pending() const;

private:
    void Execute();

    TcWebManager& fWebManager;
    mutable std::mutex fLock;
    std::condition_variable fEvent;
    std::deque<std::unique_ptr<TcStatsPageHit>> fList;
    std::atomic<bool> fTerminated{false};
    std::thread fThread;
};

//! New sessions per client address: the 20th within 2 minutes is refused.
//! Addresses whose new sessions are counted at most.
inline constexpr size_t kMaxCountedAddresses = 100000;

class TcIPAddressConnections {
public:
    //! Counts a new session of the address; false past the limit.
    bool CanStartNewSession(const std::string& aClientIP);
    //! Forgets the addresses whose window of 2 minutes has passed.
    void Flush();
    int Count() const;

private:
    struct TcIPAddressConnection {
        TDateTime FirstConnection = 0;
        TDateTime LastConnection = 0;
        int32_t Connections = 0;
    };
    mutable std::mutex fLock;
    std::map<std::string, TcIPAddressConnection> fList; //!< at most kMaxCountedAddresses
};

//! At most aCount characters of UTF-8 text (a character is never cut in two).
std::string Utf8Left(const std::string& aText, size_t aCount);

} // namespace vor
