// Pools of database connections handed out to threads, and the registry of
// named pools. A thread takes a connection with `GetCon`, uses it and gives it
// back with `ReturnCon`; a request waits for a free place in cycles of
// `PoolSleepMSec` and fails after ten of them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "db/database.hpp"

namespace vor {

class TcPool;

//! One place of a pool that holds an item.
class TcPooledItem {
public:
    explicit TcPooledItem(TcPool& aPool);
    virtual ~TcPooledItem() = default;
    TcPooledItem(const TcPooledItem&) = delete;
    TcPooledItem& operator=(const TcPooledItem&) = delete;

    TcPool& Pool() const noexcept { return *fPool; }
    bool Active() const noexcept { return fActive; }
    TDateTime LastAction() const noexcept { return fLastAction; }
    bool ForceFlushOnDeactivate() const noexcept { return fForceFlushOnDeactivate; }
    void SetForceFlushOnDeactivate(bool aValue) noexcept { fForceFlushOnDeactivate = aValue; }

    //! In use from now: `Active` and `LastAction` := now.
    void MarkActive();
    //! Called when the item is handed out; nothing in the base.
    virtual void Activate() {}
    //! Called when it comes back: `LastAction` := now, not active.
    virtual void Deactivate();
    //! Inactive and idle longer than the pool's `PoolFlushTime`.
    virtual bool CanFlush() const;
    //! The payload handed to the pool's users.
    virtual void* GetItem() = 0;

private:
    TcPool* fPool;
    bool fActive = false;
    TDateTime fLastAction = 0;
    bool fForceFlushOnDeactivate = false;
};

//! A fixed number of places, each empty or holding an owned item.
class TcPool {
public:
    explicit TcPool(int32_t aMaxConnections);
    //! Waits (up to ten cycles) for items on their way back, then frees the
    //! items. Items still handed out then are not freed under their users:
    //! they are kept until the process ends.
    virtual ~TcPool();
    TcPool(const TcPool&) = delete;
    TcPool& operator=(const TcPool&) = delete;

    int32_t MaxConnections() const;
    //! Adds empty places; a smaller value raises "Cannot lower MaxConnections".
    void SetMaxConnections(int32_t aValue);

    int32_t PoolSleepMSec() const noexcept { return fPoolSleepMSec; }
    void SetPoolSleepMSec(int32_t aValue) noexcept { fPoolSleepMSec = aValue; }
    //! Idle time (in days) after which `Flush` frees an item; 10 minutes.
    TDateTime PoolFlushTime() const noexcept { return fPoolFlushTime; }
    void SetPoolFlushTime(TDateTime aValue) noexcept { fPoolFlushTime = aValue; }

    //! Hands out the payload of the first free place (waiting when none is
    //! free); "Unable to get pooleditem" after ten cycles or while destroying.
    void* GetItem();
    //! Gives a payload back. A failure of the item's `Deactivate` (such as a
    //! failed commit) is raised after the place was given back.
    void ReturnItem(void* aValue);
    //! Frees inactive items idle longer than `PoolFlushTime`; with aForceFlush
    //! every inactive item, and active ones are flagged to go when returned.
    void Flush(bool aForceFlush);
    void GetStats(TStringList& aStrLst);

    //! Per place, how often it was handed out; per wait-cycle count (0..10),
    //! how many requests needed that many cycles.
    std::vector<int32_t> Used() const;
    std::vector<int32_t> Waits() const;
    //! Number of places that hold an item (active or not).
    int32_t ItemCount() const;

protected:
    //! A new item for an empty place.
    virtual std::unique_ptr<TcPooledItem> CreateItem() = 0;

private:
    mutable std::mutex fLock;
    std::condition_variable fEvent;
    uint64_t fEventGeneration = 0;
    std::vector<std::unique_ptr<TcPooledItem>> fPlaces;
    std::vector<int32_t> fUsed;
    std::vector<int32_t> fWaits;
    std::atomic<int32_t> fPoolSleepMSec{5000};
    std::atomic<TDateTime> fPoolFlushTime{10.0 / 1440};
    bool fDestroying = false;
};

//! Prepared statements each pooled connection keeps for reuse.
inline constexpr int32_t kPooledStatementCacheSize = 64;

//! One pooled connection: the database object (owned), connected lazily.
class TcPooledDB {
public:
    //! Creates the database through the class reference with a serializable
    //! default transaction; does not connect and keeps no credentials.
    TcPooledDB(TcDatabaseClass aDatabaseClass, const std::string& aDatabaseConnectString,
               const std::string& aUserName, const std::string& aPassword, const std::string& aRole);

    TcDatabase& DB() const noexcept { return *fDB; }
    bool ForceFlushOnDeactivate() const noexcept { return fForceFlushOnDeactivate; }
    void SetForceFlushOnDeactivate(bool aValue) noexcept { fForceFlushOnDeactivate = aValue; }

    //! Starts the default transaction; a failure flags the connection to be
    //! dropped when it comes back, and is re-raised.
    void StartTransaction();
    //! Commits / rolls back an active default transaction without starting a new one.
    void Commit();
    void Rollback();

    //! A read-only read-committed transaction of the connection, started on
    //! first use and kept from one use to the next: work that only reads
    //! starts no transaction of its own (each start writes the database's
    //! header page, with forced writes a wait for the disk). Such a
    //! transaction sees every commit as soon as it is made and holds back no
    //! garbage collection. A failing start flags the connection as
    //! `StartTransaction` does.
    TcTransaction& ReadTransaction();
    //! Ends the read transaction (the next use starts another); a failure
    //! flags the connection to be dropped.
    void EndReadTransaction() noexcept;

private:
    std::unique_ptr<TcDatabase> fDB;
    //! (after the database: freed before it)
    std::unique_ptr<TcTransaction> fReadTransaction;
    bool fForceFlushOnDeactivate = false;
};

class TcDBPool;

class TcPooledDBItem : public TcPooledItem {
public:
    TcPooledDBItem(TcDBPool& aPool, TcDatabaseClass aDatabaseClass, const std::string& aDatabaseConnectString,
                   const std::string& aUserName, const std::string& aPassword, const std::string& aRole);

    TcPooledDB& PooledDB() const noexcept { return *fPooledDB; }
    //! Connects when not connected.
    void Activate() override;
    //! Commits what is open. A failed commit is rolled back, the connection
    //! flagged to be dropped and the error raised to the one returning it.
    void Deactivate() override;
    void* GetItem() override { return fPooledDB.get(); }

private:
    std::unique_ptr<TcPooledDB> fPooledDB;
};

class TcDBPool : public TcPool {
public:
    TcDBPool(int32_t aMaxConnections, TcDatabaseClass aDatabaseClass, std::string aDatabaseConnectString,
             std::string aUserName, std::string aPassword, std::string aRole);

    const std::string& DatabaseConnectString() const noexcept { return fDatabaseConnectString; }
    TcDatabaseClass DatabaseClass() const noexcept { return fDatabaseClass; }

protected:
    std::unique_ptr<TcPooledItem> CreateItem() override;

private:
    friend class TcPooledDBItem;
    std::string fDatabaseConnectString;
    std::string fUserName;
    std::string fPassword;
    std::string fRole;
    TcDatabaseClass fDatabaseClass;
};

class IcDBPool {
public:
    virtual ~IcDBPool() = default;
    virtual TcPooledDB& GetCon() = 0;
    virtual void ReturnCon(TcPooledDB& aCon) = 0;
};

class TcNamedDBPool : public TcDBPool, public IcDBPool {
public:
    //! aAliases: comma-separated, stored upper-cased and trimmed.
    TcNamedDBPool(std::string aName, std::string_view aAliases, int32_t aMaxConnections,
                  TcDatabaseClass aDatabaseClass, std::string aDBName, std::string aUserName,
                  std::string aPassword, std::string aRole);

    const std::string& Name() const noexcept { return fName; }
    const TStringList& Aliases() const noexcept { return fAliases; }

    TcPooledDB& GetCon() override;
    void ReturnCon(TcPooledDB& aCon) override;

private:
    std::string fName;
    TStringList fAliases;
};

//! Decodes a stored pool setting (connect string, user name, password, role).
using TcDecodePoolStrings = std::function<void(const std::string& aValue, std::string& aResult)>;

class IcDBPools {
public:
    virtual ~IcDBPools() = default;
    virtual IcDBPool& RegisterDBPool(const std::string& aName, std::string_view aAliases,
                                     TcDatabaseClass aDatabaseClass, int32_t aMaxConnections,
                                     const std::string& aDBName, const std::string& aUserName,
                                     const std::string& aPassword, const std::string& aRole,
                                     int32_t aPoolFlushMinutes) = 0;
    virtual void UnRegisterDBPool(const std::string& aName) = 0;
    virtual IcDBPool* GetDBPool(const std::string& aName) = 0;
    virtual void CheckFlush(bool aForceFlush) = 0;
    //! Locks the pool list and returns it; `UnlockList` releases it.
    virtual const std::vector<std::unique_ptr<TcNamedDBPool>>& LockList() = 0;
    virtual void UnlockList() = 0;
    virtual std::recursive_mutex* GlobalLock() = 0;
};

//! The registered pools, in registration order (owned).
class TcDBPools : public IcDBPools {
public:
    TcDBPools() = default;
    //! Frees the pools from last to first.
    ~TcDBPools() override;

    //! "Pool %s already registered." when the name is a pool's name or alias.
    IcDBPool& RegisterDBPool(const std::string& aName, std::string_view aAliases,
                             TcDatabaseClass aDatabaseClass, int32_t aMaxConnections,
                             const std::string& aDBName, const std::string& aUserName,
                             const std::string& aPassword, const std::string& aRole,
                             int32_t aPoolFlushMinutes) override;
    void UnRegisterDBPool(const std::string& aName) override;
    //! The pool whose name (case-insensitive) or one of whose aliases is aName; nullptr when none.
    IcDBPool* GetDBPool(const std::string& aName) override;
    void CheckFlush(bool aForceFlush) override;
    const std::vector<std::unique_ptr<TcNamedDBPool>>& LockList() override;
    void UnlockList() override;
    std::recursive_mutex* GlobalLock() override { return fGlobalLock; }

    //! Registers the pools of the settings text (ini sections "DB Pools" and
    //! "DB Pool 1".."DB Pool n"), decoding the stored strings with
    //! aDecodePoolStrings when given.
    void InitializePools(const TStringList& aSettingsFile, TcDatabaseClass aDatabaseClass,
                         const TcDecodePoolStrings& aDecodePoolStrings = {});

private:
    TcNamedDBPool* FindPool(const std::string& aName);

    std::recursive_mutex fListLock;
    std::vector<std::unique_ptr<TcNamedDBPool>> fPools;
    std::recursive_mutex* fGlobalLock = nullptr;
};

} // namespace vor
