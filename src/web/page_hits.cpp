/*
 * Collects page hits and writes them to the statistics database, and limits how fast one client
 * address may open sessions. A hit is filled from the connection on the request thread, queued for
 * the resolver thread, given a host name there and passed to the list that Flush empties into
 * PageHit. Each stage owns the hit through a unique_ptr and guards its queue with its own mutex,
 * which is released before a look-up or database work. Hits are expendable: full queues, a missing
 * pool and failed writes lose them rather than hold up a request. The session counter is separate
 * and keeps its own map and lock.
 */
#include "web/page_hits.hpp"

#include <chrono>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "db/database.hpp"
#include "db/db_pools.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {

namespace {
// A TDateTime counts days and a day has 1440 minutes, so this is 2 minutes.
constexpr TDateTime kAddressWindow = 2.0 / 1440.0;
constexpr int32_t kNewSessionsPerWindow = 19;
} // namespace

// Takes one byte and then the continuation bytes (binary 10xxxxxx) that follow it as one
// character, so the limit counts code points, not bytes: "aéb" with aCount 2 gives "aé", which is
// 3 bytes. Text with fewer characters comes back whole.
std::string Utf8Left(const std::string& aText, size_t aCount) {
    size_t pos = 0, characters = 0;
    while (pos < aText.size() && characters < aCount) {
        ++pos;
        while (pos < aText.size() && (static_cast<unsigned char>(aText[pos]) & 0xC0) == 0x80)
            ++pos;
        ++characters;
    }
    return aText.substr(0, pos);
}

// ---- statistics list ------------------------------------------------------------------

TcStatsPageHits::TcStatsPageHits(TcWebManager& aWebManager, std::string aDBPoolIdentifier)
    : fWebManager(aWebManager), fDBPoolIdentifier(std::move(aDBPoolIdentifier)) {}

// Flush can throw outside its own try blocks, for instance from GetDBPool, and an exception
// leaving a destructor would end the process. The web manager must still be able to give its pools
// at this point.
TcStatsPageHits::~TcStatsPageHits() {
    try {
        Flush();
    } catch (...) {
        // the hits are dropped; Flush logs what it can
    }
}

// Owns the hit in either case: one that is not kept is freed with the parameter on return.
void TcStatsPageHits::Add(std::unique_ptr<TcStatsPageHit> aHit) {
    std::lock_guard lock(fLock);
    // without a statistics pool nothing is written, so nothing is kept; with
    // one, a database that cannot keep up costs the hits past the bound
    if (fDBPoolIdentifier.empty() || fList.size() >= kMaxStatsPageHits) return;
    fList.push_back(std::move(aHit));
}

bool TcStatsPageHits::StoresHits() const {
    std::lock_guard lock(fLock);
    return !fDBPoolIdentifier.empty();
}

// Returns a copy made under the lock, because SetDBPoolIdentifier may replace the string from
// another thread.
std::string TcStatsPageHits::DBPoolIdentifier() const {
    std::lock_guard lock(fLock);
    return fDBPoolIdentifier;
}

void TcStatsPageHits::SetDBPoolIdentifier(std::string aDBPoolIdentifier) {
    std::lock_guard lock(fLock);
    fDBPoolIdentifier = std::move(aDBPoolIdentifier);
}

int TcStatsPageHits::Count() const {
    std::lock_guard lock(fLock);
    return static_cast<int>(fList.size());
}

void TcStatsPageHits::Flush() {
    // taken out of the list first: request threads never wait for the database
    std::vector<std::unique_ptr<TcStatsPageHit>> hits;
    std::string poolName;
    {
        std::lock_guard lock(fLock);
        // The swap leaves an empty list for new hits. The pool name is read under the same lock,
        // so hits and name belong to the same moment.
        hits.swap(fList);
        poolName = fDBPoolIdentifier;
    }
    if (hits.empty()) return;
    IcDBPools* pools = fWebManager.Pools();
    IcDBPool* pool = pools && !poolName.empty() ? pools->GetDBPool(poolName) : nullptr;
    // Without a pool the local vector is freed here and its hits are dropped without a log line.
    if (!pool) return;
    std::string error;
    TcPooledDB* connection = nullptr;
    try {
        // Stays null when GetCon throws, and the code below then has nothing to commit or give
        // back.
        connection = &pool->GetCon();
        connection->StartTransaction();
        // One query serves all rows, so each round must set every parameter, or a row would carry
        // a value of the hit before it. That is why an absent RemoteHost is set to Null
        // explicitly.
        auto query = connection->DB().Transaction().CreateQry(kInsertPageHitSQL);
        for (const auto& hit : hits) {
            if (!hit->WebSite || hit->WebSite->StatsID() == 0) continue;
            query->ParamByName("Pagename").SetAsString(Utf8Left(hit->PageName, 80));
            query->ParamByName("DateTime_Insertion").SetAsDateTime(hit->DateTime);
            query->ParamByName("Website").SetAsInteger(static_cast<int32_t>(hit->WebSite->StatsID()));
            query->ParamByName("RemoteAddress").SetAsString(Utf8Left(hit->RemoteAddress, 80));
            // "unknown" is what HostNameOfHit answers for an address it has no entry for; it is
            // stored as NULL, not as a name.
            if (hit->RemoteHost.empty() || hit->RemoteHost == "unknown")
                query->ParamByName("RemoteHost").SetAsVariant(Variant::Null());
            else
                query->ParamByName("RemoteHost").SetAsString(Utf8Left(hit->RemoteHost, 250));
            query->ParamByName("Referer").SetAsString(Utf8Left(hit->Referer, 1024));
            query->ParamByName("Useragent").SetAsString(Utf8Left(hit->UserAgent, 250));
            query->ParamByName("Session_").SetAsString(Utf8Left(hit->SessionID, 60));
            query->ParamByName("IsSearchEngine").SetAsString(hit->IsSearchEngine ? "Y" : "N");
            query->Execute();
        }
    } catch (const std::exception& e) {
        // The first failing row ends the loop. The rows before it are still committed below, the
        // ones after it are not tried.
        error = e.what();
    }
    // the hits are gone either way; what was written is kept
    hits.clear();
    if (connection) {
        try {
            connection->Commit();
        } catch (const std::exception& e) {
            // An earlier error is the cause and is kept; the commit's own message is used only
            // when the rows went in without one.
            if (error.empty()) error = e.what();
            try {
                connection->Rollback();
            } catch (...) {
            }
        }
        // Reached after success and failure alike; a connection not returned would be lost to the
        // pool.
        pool->ReturnCon(*connection);
    }
    if (!error.empty()) fWebManager.AddLog(TWebLog::wlError, Format("Page-hit statistics: %s", {error}));
}

// ---- resolver thread ------------------------------------------------------------------

TcPageHitDNSResolver::TcPageHitDNSResolver(TcWebManager& aWebManager)
    : fWebManager(aWebManager), fThread([this] { Execute(); }) {}

TcPageHitDNSResolver::~TcPageHitDNSResolver() {
    {
        std::lock_guard lock(fLock);
        // Set under the lock, so that the thread cannot check its condition, miss the change and
        // then sleep through the notification. The join lasts until Execute has emptied the queue
        // into StatsPageHits, which must therefore still exist.
        fTerminated = true;
    }
    fEvent.notify_all();
    if (fThread.joinable()) fThread.join();
}

void TcPageHitDNSResolver::Add(std::unique_ptr<TcStatsPageHit> aHit) {
    {
        std::lock_guard lock(fLock);
        if (fList.size() < kMaxQueuedHits) {
            fList.push_back(std::move(aHit));
        }
    }
    // Still set only when the queue was full, since moving a unique_ptr leaves it null.
    if (aHit) {
        // a full queue (a resolver far behind): the hit keeps only a known host name
        aHit->RemoteHost = fWebManager.HostNameOfHit(*aHit, false);
        if (!aHit->PageName.empty()) fWebManager.StatsPageHits().Add(std::move(aHit));
        return;
    }
    fEvent.notify_one();
}

int TcPageHitDNSResolver::Pending() const {
    std::lock_guard lock(fLock);
    return static_cast<int>(fList.size());
}

// Runs on fThread, which is the last member of the class, so the lock, event and queue exist
// before it starts. The lock is held except during look-ups, hand-over and waits, and the loop
// ends only when termination was asked for and the queue is empty.
void TcPageHitDNSResolver::Execute() {
    TDateTime lastClearing = Now();
    std::unique_lock lock(fLock);
    while (!fTerminated || !fList.empty()) {
        fEvent.wait(lock, [this] { return fTerminated || !fList.empty(); });
        if (!fList.empty() && !fTerminated) {
            // a burst is handled together
            fEvent.wait_for(lock, std::chrono::milliseconds(500), [this] { return fTerminated.load(); });
        }
        while (!fList.empty()) {
            std::unique_ptr<TcStatsPageHit> hit = std::move(fList.front());
            fList.pop_front();
            size_t remaining = fList.size();
            lock.unlock();
            try {
                // a server that stops does not wait for look-ups: known names only then
                hit->RemoteHost = fWebManager.HostNameOfHit(*hit, !fTerminated);
                if (!hit->PageName.empty()) fWebManager.StatsPageHits().Add(std::move(hit));
            } catch (const std::exception& e) {
                fWebManager.AddLog(TWebLog::wlError,
                                   Format("Pagehit DNS Resolver: %s", {std::string(e.what())}));
            }
            lock.lock();
            // With fewer than 250 hits left the thread pauses 50 ms after each one, which spreads
            // the look-ups; at 250 or more it goes on at once. The wait releases the lock, and
            // termination cuts it short.
            if (remaining < 250 && !fTerminated)
                fEvent.wait_for(lock, std::chrono::milliseconds(50), [this] { return fTerminated.load(); });
        }
        // A difference of 1.0 is one day. The test comes after a drained queue, so an idle server
        // clears the addresses only after its next hit.
        if (Now() - lastClearing > 1.0) {
            lock.unlock();
            fWebManager.ForgetUnresolvedAddresses();
            lock.lock();
            lastClearing = Now();
        }
    }
}

// ---- new sessions per address ---------------------------------------------------------

bool TcIPAddressConnections::CanStartNewSession(const std::string& aClientIP) {
    std::lock_guard lock(fLock);
    TDateTime now = Now();
    if (fList.size() >= kMaxCountedAddresses && !fList.count(aClientIP)) {
        // a flood of addresses: those within their limit start counting again
        std::erase_if(fList,
                      [](const auto& aEntry) { return aEntry.second.Connections <= kNewSessionsPerWindow; });
        // Still full after the clearing: a new address is let through uncounted, so the map keeps
        // to its bound.
        if (fList.size() >= kMaxCountedAddresses) return true;
    }
    auto [entry, created] = fList.try_emplace(aClientIP);
    TcIPAddressConnection& connection = entry->second;
    if (created) {
        connection.FirstConnection = connection.LastConnection = now;
        connection.Connections = 1;
        return true;
    }
    // The window starts at the first session and later ones do not move it. Sessions 2 to 19 pass,
    // and the 20th makes the count 20 > 19 and is refused while the window lasts.
    ++connection.Connections;
    connection.LastConnection = now;
    return !(now - connection.FirstConnection < kAddressWindow &&
             connection.Connections > kNewSessionsPerWindow);
}

void TcIPAddressConnections::Flush() {
    std::lock_guard lock(fLock);
    TDateTime now = Now();
    // The header has no increment because erase already returns the next entry. Counting for an
    // address starts afresh once its entry is gone.
    for (auto it = fList.begin(); it != fList.end();)
        it = now - it->second.FirstConnection > kAddressWindow ? fList.erase(it) : std::next(it);
}

int TcIPAddressConnections::Count() const {
    std::lock_guard lock(fLock);
    return static_cast<int>(fList.size());
}

// ---- the web manager's side ----------------------------------------------------------

void TcWebManager::SetStatsDBPoolName(const std::string& aPoolName) {
    // Written before the name changes, so that hits gathered for the old pool go there and not to
    // the new one.
    fStatsPageHits->Flush();
    fStatsPageHits->SetDBPoolIdentifier(aPoolName);
}

void TcWebManager::StatsPageHit(const TcWebConnection& aConnection, const std::string& aPageName) {
    // without a statistics pool a hit would only be resolved to be dropped (a new
    // session's host name is asked for when the session is made)
    if (!fStatsPageHits->StoresHits()) return;
    // Everything the resolver needs is copied now, since it handles the hit later on another
    // thread and must not reach back to the connection or session.
    auto hit = std::make_unique<TcStatsPageHit>();
    hit->WebSite = aConnection.WebSite();
    hit->PageName = aPageName;
    hit->RemoteAddress = aConnection.fClientIP;
    hit->Referer = aConnection.fReferer;
    hit->UserAgent = aConnection.fUserAgent;
    hit->DateTime = Now();
    if (TcWebSession* session = aConnection.Session()) {
        hit->SessionID = session->SessionID();
        hit->IsSearchEngine = session->IsSearchEngine();
    } else {
        hit->IsSearchEngine = IsSearchEngine(aConnection.fUserAgent);
    }
    fPageHitDNSResolver->Add(std::move(hit));
}

std::string TcWebManager::HostNameOfHit(const TcStatsPageHit& aHit, bool aLookUp) {
    std::string host;
    if (aLookUp) {
        host = ResolveHostName(aHit.RemoteAddress);
    } else {
        std::lock_guard lock(fAddressLock);
        auto known = fResolved.find(aHit.RemoteAddress);
        // Leaves before the session part, so a live session does not get "unknown" as its host.
        if (known == fResolved.end()) return "unknown";
        host = known->second;
    }
    if (!aHit.SessionID.empty()) {
        std::lock_guard lock(fSessionsLock);
        // Sessions are found by their identifier in lower case. The host is given only when the
        // session still has the address of the hit. The address lock is already released here, so
        // the two locks are not held together.
        auto found = fSessions.find(LowerCase(aHit.SessionID));
        if (found != fSessions.end() && found->second->ClientIP() == aHit.RemoteAddress)
            found->second->SetClientHost(host);
    }
    return host;
}

void TcWebScripter::StatsPageHit(const std::string& aPageName) {
    fConnection.WebManager().StatsPageHit(fConnection, aPageName);
}

} // namespace vor
