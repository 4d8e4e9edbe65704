/*
 * Keeps one entry of pending changes for each joined session: Announce and AnnounceAll fill the
 * entries, and Apply empties the caller's entry and invalidates the matching queries in that
 * session's cache. An announcement goes into the announcing session's entry too and is filtered
 * out only in Apply. Join must come before Apply, which does nothing for a session without an
 * entry. Sessions are keyed by address, so Leave has to run before a session goes away.
 */
#include "web/app/web_cache_refresh.hpp"

#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

TcCacheDB* CacheOf(TcBaseSession& aSession) {
    auto* cache = dynamic_cast<TcSessionCacheDB*>(aSession.CacheDB());
    return cache ? &cache->CacheDatabase() : nullptr;
}

} // namespace

TcCachedQueryBoard& TcCachedQueryBoard::Instance() {
    static TcCachedQueryBoard sBoard;
    return sBoard;
}

void TcCachedQueryBoard::Join(TcBaseSession& aSession) {
    std::lock_guard<std::mutex> lock(fLock);
    // Creates an empty entry; joining again keeps what is already pending.
    fSessions[&aSession];
}

void TcCachedQueryBoard::Leave(TcBaseSession& aSession) noexcept {
    std::lock_guard<std::mutex> lock(fLock);
    fSessions.erase(&aSession);
}

void TcCachedQueryBoard::Announce(const TcCacheDB* aFrom, const std::string& aIdentifier) {
    std::shared_ptr<IcCachedQueryRelay> relay;
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (auto& [session, pending] : fSessions) {
            if (pending.All) continue;
            // With 1000 changes stored, the next announcement clears the list and sets All, which
            // covers the changes thrown away; later ones are then skipped until Apply resets the
            // entry.
            if (pending.Changes.size() >= kMaxPending) {
                pending.Changes.clear();
                pending.All = true;
                continue;
            }
            pending.Changes.emplace_back(aFrom, aIdentifier);
        }
        // what came from outside is not sent back there
        if (aFrom) relay = fRelay;
    }
    if (relay) relay->CachedQueryChanged(aIdentifier);
}

void TcCachedQueryBoard::AnnounceAll() {
    std::lock_guard<std::mutex> lock(fLock);
    for (auto& [session, pending] : fSessions) {
        pending.Changes.clear();
        pending.All = true;
    }
}

void TcCachedQueryBoard::SetRelay(std::shared_ptr<IcCachedQueryRelay> aRelay) {
    std::lock_guard<std::mutex> lock(fLock);
    fRelay = std::move(aRelay);
}

void TcCachedQueryBoard::Apply(TcBaseSession& aSession) {
    TPending pending;
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto it = fSessions.find(&aSession);
        if (it == fSessions.end()) return;
        // The swap empties the entry while the lock is held, so the slower cache work below runs
        // without it and announcements made meanwhile wait for the next call.
        std::swap(pending, it->second);
    }
    TcCacheDB* cache = CacheOf(aSession);
    if (!cache) return;
    TcmTable* queries = pending.All ? cache->TableByIdentifier("ORV$CACHEDQUERY") : nullptr;
    for (int32_t i = 0; queries && i < queries->Count(); ++i)
        if (auto* query = RecordAs<TcmCachedQuery>(queries->Records(i))) query->Invalidate();
    for (const auto& [from, identifier] : pending.Changes) {
        // this session's own change: refreshed already
        if (from == cache) continue;
        if (TcmCachedQuery* query = cache->GetCachedQueryByIdentifier(identifier)) query->Invalidate();
    }
}

void TcCacheDBWeb::CachedQueryInvalidated(TcmCachedQuery& aCachedQuery) {
    TcCacheDB::CachedQueryInvalidated(aCachedQuery);
    TcCachedQueryBoard::Instance().Announce(this, aCachedQuery.Identifier());
}

void RegisterWebCacheDB() {
    SetCacheDBClass(DatabaseClassOf<TcCacheDBWeb>());
}

} // namespace vor
