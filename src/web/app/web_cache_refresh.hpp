// Cached lookup lists kept fresh across the web application sessions of one
// server. Every session has its own cache database; a session that commits
// a change of a table refreshes the cached queries that read it (in its own
// cache). Its web cache database then announces each such query on the
// process-wide board, and every other session invalidates its copy at its
// next request, under its own lock (never from the announcing thread). When
// the process has a relay to other processes (the web server's message-server
// connection), each announcement of a session goes to it too, and what other
// processes announce comes onto the board from the relay.
//
// Locks: the board's lock is a leaf (taken under a session's locks, nothing
// is taken inside it); the relay is called after it is released.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cachedb/cache_db.hpp"

namespace vor {

class TcBaseSession;

//! Where the announcements of this process's sessions go to other processes.
class IcCachedQueryRelay {
public:
    virtual ~IcCachedQueryRelay() = default;
    //! Called on a page's thread: must not wait for anything outside the process.
    virtual void CachedQueryChanged(const std::string& aIdentifier) = 0;
};

class TcCachedQueryBoard {
public:
    //! The announcements one session keeps before it takes them; past it the
    //! session refreshes every cached query at once.
    static constexpr size_t kMaxPending = 1000;

    static TcCachedQueryBoard& Instance();

    void Join(TcBaseSession& aSession);
    void Leave(TcBaseSession& aSession) noexcept;
    //! The cached query of that identifier changed in aFrom (null: outside
    //! this process): every joined session but the one of aFrom learns it,
    //! and the relay too unless it came from outside.
    void Announce(const TcCacheDB* aFrom, const std::string& aIdentifier);
    //! Every joined session refreshes all its cached queries at its next request.
    void AnnounceAll();
    //! Invalidates in the session's cache database the queries announced
    //! since the last call. Call under the session's lock.
    void Apply(TcBaseSession& aSession);
    //! The relay to other processes (null: none).
    void SetRelay(std::shared_ptr<IcCachedQueryRelay> aRelay);

private:
    struct TPending {
        std::vector<std::pair<const TcCacheDB*, std::string>> Changes;
        bool All = false;
    };
    std::mutex fLock;
    std::map<TcBaseSession*, TPending> fSessions;
    std::shared_ptr<IcCachedQueryRelay> fRelay;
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
