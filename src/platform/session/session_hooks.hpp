// What the session asks of the libraries built beside it: the cache
// database of the system tables and the library rule sets. Each is an
// interface here; the library that implements it installs its loader in the
// session's class registry (platform/session/session_classes.hpp) at
// program start-up. Without a loader the session runs on the database alone:
// no cache database is loaded and every system row is read with SQL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vor {

class TcBaseSession;
class TcTransaction;
class TcLogItem;
class IDatabaseErrorMetadata;

//! Another way out for the change log than `Orv$Log` rows (the message
//! server). The session's transaction wrappers offer it each item at commit
//! first; what it does not take is written to `Orv$Log`, so nothing is lost.
class IChangeLogSender {
public:
    virtual ~IChangeLogSender() = default;
    //! True when the item was taken (it is then not written to `Orv$Log`).
    virtual bool SendLogItem(const TcLogItem& aItem) = 0;
};

//! The session's connection to a message server, owned by the session
//! (`TcBaseSession::SetMessageServer`): record locks are held by the server,
//! and the change log may go through it.
class ISessionMessageServer {
public:
    virtual ~ISessionMessageServer() = default;
    //! A record lock; false with the holder when refused. With aWait a
    //! refused lock is asked for again until it is granted or the wait is
    //! given up.
    virtual bool RequestLock(const std::string& aIdentifier, const std::string& aKeyValue, bool aWait,
                             int64_t& aLockID, std::string& aLockedBy) = 0;
    virtual void ReleaseLock(int64_t aLockID) = 0;
    //! The change log's way through the server; null when it has none.
    virtual IChangeLogSender* ChangeLogSender() = 0;
};

//! A loaded cache database as the session sees it. The session owns it
//! (`TcBaseSession::CacheDB`). Lookups answer from the cached system rows;
//! names compare without regard to case.
class ISessionCacheDB {
public:
    virtual ~ISessionCacheDB() = default;

    //! Binds the cached tables to the application's numbers for the meta
    //! version (the cache-database mapping); raises when that fails.
    virtual void CreateMapping(int32_t aMetaVersion) = 0;
    //! Binds the cache database to the session and its main transaction; the
    //! cache asks the session for large columns through
    //! `TcBaseSession::OnCacheDBRetrieveBlob` / `OnCacheDBRetrieveMemo`.
    virtual void InitSession(TcBaseSession& aSession, TcTransaction& aTransaction) = 0;
    //! Tells the cache database's listeners that it is up or about to go down.
    virtual void AnnounceUp() = 0;
    virtual void AnnounceDown() = 0;
    //! The metadata for translating database errors; null when it has none.
    virtual IDatabaseErrorMetadata* ErrorMetadata() { return nullptr; }
    //! A committed change of the table: the cached queries that read it are fetched again.
    virtual void TableChanged(int32_t aTableID) { (void)aTableID; }

    struct TRegistryKey {
        std::string Value1; //!< location code, or "-" for every location
        std::string Value2; //!< the value
    };
    //! The section's ID and live flag; false when the section is not cached.
    virtual bool FindRegistrySection(const std::string& aName, int32_t& aSectionID, bool& aIsLive) = 0;
    //! The section's keys of that name, in index order.
    virtual std::vector<TRegistryKey> RegistryKeys(int32_t aSectionID, const std::string& aKeyName) = 0;

    //! The `Orv$User` row's name; false when the user is not cached.
    virtual bool FindUser(int32_t aUserID, std::string& aName) = 0;
    //! (identifier, ID) of the user's roles.
    virtual std::vector<std::pair<std::string, int32_t>> UserRoles(int32_t aUserID) = 0;
    //! (identifier, ID) of the permissions granted to the user, to the
    //! device and to a role.
    virtual std::vector<std::pair<std::string, int32_t>> UserPermissions(int32_t aUserID) = 0;
    virtual std::vector<std::pair<std::string, int32_t>> DevicePermissions(int32_t aDeviceID) = 0;
    virtual std::vector<std::pair<std::string, int32_t>> RolePermissions(int32_t aRoleID) = 0;
    //! `Orv$View` IDs of the user's (the role's) auto-open views, in index order.
    virtual std::vector<int32_t> UserAutoOpenViews(int32_t aUserID) = 0;
    virtual std::vector<int32_t> RoleAutoOpenViews(int32_t aRoleID) = 0;

    struct TDevice {
        int32_t ID = -1;
        int32_t Cluster = -1; //!< -1: no cluster assigned
        std::string Location;
        bool UseHighContrast = false;
    };
    //! The `Orv$Device` row of that identifier with its cluster's location.
    virtual bool FindDevice(const std::string& aIdentifier, TDevice& aDevice) = 0;
};

//! What `Initialize` hands the loader.
struct TcCacheDBLoadRequest {
    bool CacheInFile = false;
    bool CacheInDatabase = true;
    //! Cache files to try, in order.
    std::vector<std::string> Candidates;
    //! The stored blob is LZH-packed (meta versions below 30), else zlib.
    bool LZH = false;
    std::string BlobName = "CACHEDB";
};

//! Loads the cache database (from the database's blob or a cache file).
class ICacheDBLoader {
public:
    virtual ~ICacheDBLoader() = default;
    //! The loaded cache database, or null when none could be loaded.
    virtual std::unique_ptr<ISessionCacheDB> RetrieveCacheDB(TcBaseSession& aSession,
                                                             TcTransaction& aTransaction,
                                                             const TcCacheDBLoadRequest& aRequest) = 0;
};

//! The library rule sets of a logged-in session (owned by the session).
class IcLibraryRules {
public:
    virtual ~IcLibraryRules() = default;
};

//! Builds the library rule sets at the end of `Initialize`.
class ILibraryRulesLoader {
public:
    virtual ~ILibraryRulesLoader() = default;
    virtual std::unique_ptr<IcLibraryRules> InitializeLibraryRules(TcBaseSession& aSession) = 0;
};

} // namespace vor
