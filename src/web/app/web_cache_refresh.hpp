// Cached lookup lists kept fresh across the web application sessions of one
// server. Every session has its own cache database; a session that commits
// a change of a table refreshes the cached queries that read it (in its own
// cache). Its web cache database then announces each such query on the
// process-wide board, and every other session invalidates its copy at its
// next request, under its own lock (never from the announcing thread). A
// session with a message-server client also tells other processes, and
// takes their announcements onto the board.
//
// Locks: the board's lock is a leaf (taken under a session's locks, nothing
// is taken inside it).
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cachedb/cache_db.hpp"

namespace vor {

class TcBaseSession;

class TcCachedQueryBoard {
public:
    //! The announcements one session keeps before it takes them; past it the
    //! session refreshes every cached query at once.
    static constexpr size_t kMaxPending = 1000;

    static TcCachedQueryBoard& Instance();

    void Join(TcBaseSession& aSession);
    void Leave(TcBaseSession& aSession) noexcept;
    //! The cached query of that identifier changed in aFrom (null: outside
    //! this process): every joined session but the one of aFrom learns it.
    void Announce(const TcCacheDB* aFrom, const std::string& aIdentifier);
    //! Invalidates in the session's cache database the queries announced
    //! since the last call; the session's own announcements go to its
    //! message server, when it has one. Call under the session's lock.
    void Apply(TcBaseSession& aSession);

private:
    struct TPending {
        std::vector<std::pair<const TcCacheDB*, std::string>> Changes;
        bool All = false;
    };
    std::mutex fLock;
    std::map<TcBaseSession*, TPending> fSessions;
};

//! The cache database of a web application session: its invalidated cached
//! queries go on the board.
class TcCacheDBWeb : public TcCacheDB {
public:
    void CachedQueryInvalidated(TcmCachedQuery& aCachedQuery) override;
};

//! Installs `TcCacheDBWeb` as the class of the cache databases loaded.
void RegisterWebCacheDB();

} // namespace vor
