// src/platform/cachedb/cache_db.hpp
//
// `TcCacheDB`: the session's in-memory copy of the system tables, with one
// result table per cached query (the application's lookup lists). A cached
// query is a record of ORV$CACHEDQUERY of class `TcmCachedQuery`; its type
// letter decides when its rows are fetched:
//   C  filled at build time, re-fetched after a change of a table it reads;
//   F  fixed rows, filled at build time, never fetched;
//   D  fetched on first use, until a change of a table it reads;
//   Z  fetched on every use;
//   L  no result table: values come one by one from a live query.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/table_view.hpp"

namespace vor {

class TcCacheDB;
class TcmCachedQuery;

//! What the cache database needs of the session that owns it.
class IcCacheDBSession {
public:
    virtual ~IcCacheDBSession() = default;
    virtual bool CacheDBChanged() const = 0;
    virtual void SetCacheDBChanged(bool aValue) = 0;
    //! A C lookup's definition or content changed: screens showing it refresh.
    virtual void HandleLookupDefinitionChange(const std::string& aIdentifier) = 0;
    //! The session's current cache database (may differ from the caller's).
    virtual TcCacheDB* CacheDB() = 0;
};

//! One remembered answer of a live query.
struct TcLiveSQLCacheEntry {
    std::string KeyValue;
    std::string Value;
    TDateTime DateTime_Insertion = 0;
    TDateTime DateTime_LastUse = 0;
    int32_t HitCount = 0;
};

//! The answers of an L query by key, kept for 10 minutes after their last
//! use and at most 30 minutes after they were fetched.
class TcLiveSQLCache : public IcNotifyBeforeTransactionDestroy {
public:
    TcLiveSQLCache(TcTransaction* aTA, std::string aSQL);
    ~TcLiveSQLCache() override;
    TcLiveSQLCache(const TcLiveSQLCache&) = delete;
    TcLiveSQLCache& operator=(const TcLiveSQLCache&) = delete;

    TcTransaction* Transaction() const noexcept { return fTransaction; }
    void SetTransaction(TcTransaction* aTA);
    void BeforeTransactionDestroy() override { SetTransaction(nullptr); }
    std::string Fetch(const std::string& aKeyValue);
    int32_t Count() const noexcept { return static_cast<int32_t>(fEntries.size()); }

    //! The clock (replaceable for tests).
    std::function<TDateTime()> fNow = [] { return Now(); };

private:
    void Prune();

    std::string fSQL;
    TcTransaction* fTransaction = nullptr;
    std::unique_ptr<TcQuery> fLiveSQL;
    std::map<std::string, TcLiveSQLCacheEntry> fEntries; // by upper-cased key
    TDateTime fDateTime_Invalidate = 0;
};

//! A row of ORV$CACHEDQUERY in the cache database.
class TcmCachedQuery : public TcmCustomRecord {
public:
    explicit TcmCachedQuery(TcmTable& aTable) : TcmCustomRecord(aTable) {}
    ~TcmCachedQuery() override;

    void Init() override { InitVariables(); }
    void InitVariables();
    virtual void Invalidate();
    //! Fills the result table from the query's SQL unless it counts as fetched.
    void Fetch(TcTransaction* aTA);
    std::string GetValue(const std::string& aKeyValue, TcTransaction* aTA,
                         const std::string& aColumnIdentifier = {});
    bool DependsOnTable(int32_t aTableID) const;
    void DependingTableContentChanged(IcCacheDBSession& aSession, int32_t aTableID);

    const std::string& Identifier() const noexcept { return fIdentifier; }
    char Type() const noexcept { return fType; }
    bool Fetched() const noexcept { return fFetched; }
    bool AddAllowed() const noexcept { return fAddAllowed; }
    bool LinkToMaster() const noexcept { return fLinkToMaster; }
    bool Restricted() const noexcept { return fRestricted; }
    bool DisplayLengthForced() const noexcept { return fDisplayLengthForced; }
    int32_t DisplayLength() const noexcept { return fDisplayLength; }
    int32_t AddForm() const noexcept { return fAddForm; }
    int32_t ViewForm() const noexcept { return fViewForm; }
    bool HasCustomOrder() const noexcept { return fHasCustomOrder; }
    int32_t FetchVersion() const noexcept { return fFetchVersion; }
    int32_t ID() const;
    std::string SQL() const;
    TcLiveSQLCache* LiveCache() const noexcept { return fCache.get(); }

private:
    TcCacheDB* CacheDB() const;

    std::string fIdentifier;
    char fType = 'C';
    bool fFetched = false;
    bool fAddAllowed = false;
    bool fLinkToMaster = false;
    bool fRestricted = true;
    bool fDisplayLengthForced = false;
    int32_t fDisplayLength = 0;
    int32_t fAddForm = 0;
    int32_t fViewForm = 0;
    bool fHasCustomOrder = false;
    int32_t fFetchVersion = 0;
    std::unique_ptr<TcLiveSQLCache> fCache;
};

//! The record class of ORV$CACHEDQUERY; a front end may install a subclass.
TcmRecordClass CachedQueryClass();
void SetCachedQueryClass(TcmRecordClass aClass);

class TcCacheDB;
//! The class of the cache database (built and loaded); a front end may install a subclass.
TcmDatabaseClass CacheDBClass();
void SetCacheDBClass(TcmDatabaseClass aClass);

class TcCacheDB : public TcmDatabase {
public:
    TcCacheDB();
    //! Collects the supertype tables (after creation and after loading).
    void Init() override;
    void InitSession(IcCacheDBSession* aSession, TcTransaction* aTA) noexcept;
    //! Hook: an on-demand (D) query was invalidated; nothing here.
    virtual void CachedQueryInvalidated(TcmCachedQuery& aCachedQuery);

    TcmCachedQuery* GetCachedQueryByID(int32_t aID) const;
    TcmCachedQuery* GetCachedQueryByIdentifier(const std::string& aIdentifier) const;
    TcmCachedQuery* GetCachedQueryForColumn(const std::string& aTableIdentifier,
                                            const std::string& aColumnIdentifier) const;
    bool IsLookupTable(const std::string& aIdentifier) const;
    bool IsSuperTypeTable(int32_t aTableID) const;
    std::string GetValue(const std::string& aTableIdentifier, const std::string& aKeyValue,
                         const std::string& aColumnName = {}) const;
    bool FindValue(const std::string& aTableIdentifier, const std::string& aKeyValue, std::string& aValue,
                   const std::string& aColumnName = {}) const;
    void TableChanged(int32_t aTableID);
    void TableChanged(const std::string& aIdentifier);

    IcCacheDBSession* Session() const noexcept { return fSession; }
    TcTransaction* FetchTransaction() const noexcept { return fTA; }

    //! Class definitions for loading a stored cache: this database class and
    //! the cached-query record class.
    static TcmCustomClassDefinitions ClassDefinitions();

private:
    TcmCachedQuery* AsCachedQuery(TcmRecord* aRecord) const;

    TcTransaction* fTA = nullptr;
    IcCacheDBSession* fSession = nullptr;
    std::vector<int32_t> fSuperTypeTableIDs; // sorted, no duplicates
};

//! A view of a result table in its custom order, else value order, else key
//! order; aCustomOrder tells whether the custom order was found.
std::unique_ptr<TcmTableView> CreateCachedQueryTableView(TcmTable& aTable, bool& aCustomOrder);

} // namespace vor
