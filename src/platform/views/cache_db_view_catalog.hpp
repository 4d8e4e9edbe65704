// The application's metadata answered from the session's cache database:
// the same look-ups as `TcDatabaseViewCatalog`, read from the mirrored
// system tables through their indexes instead of by statements. The
// workflow nodes are the one thing the cache does not mirror; they are
// checked through the transaction given, when there is one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cachedb/cache_db_catalog.hpp"
#include "platform/views/view_types.hpp"

namespace vor {

class TcCacheDB;
class TcmTable;
class TcmRecord;

class TcCacheDBViewCatalog : public IViewCatalog {
public:
    //! aTransaction (may be null) serves only `WorkflowNodeExists`.
    TcCacheDBViewCatalog(TcCacheDB& aCacheDB, TcTransaction* aTransaction);

    int TableID(std::string_view aIdentifier) override;
    int ColumnID(int aTableID, std::string_view aIdentifier) override;
    //! The column identifiers in the order of their sequence numbers.
    std::optional<std::vector<std::string>> TableColumns(int aTableID) override;
    std::optional<TcTableRow> FindTable(std::string_view aIdentifier) override;
    std::optional<std::string> DerivedTableFullTableScan(int aTableID) override;
    std::optional<TcViewRow> FindView(std::string_view aViewType, std::string_view aIdentifier) override;
    bool PermissionExists(std::string_view aIdentifier) override;
    bool CachedQueryExists(std::string_view aIdentifier) override { return CachedQueryID(aIdentifier) != 0; }
    int CachedQueryID(std::string_view aIdentifier) override;
    bool ForeignKeyExists(std::string_view aIdentifier) override;
    int FilterID(std::string_view aIdentifier) override;
    int FilterOperatorID(std::string_view aIdentifier) override;
    //! Without a transaction a node cannot be checked and counts as known.
    bool WorkflowNodeExists(int aID) override;
    std::optional<TcBaseColumnRow> FindBaseColumn(std::string_view aTable, std::string_view aColumn) override;

    TcCacheDB& CacheDB() const noexcept { return fCacheDB; }

private:
    //! The record of aTable whose unique index aIndex (or the index over
    //! the key columns aKey) holds aValues; nullptr when none.
    TcmRecord* FindByIndex(TcmTable* aTable, const char* aIndex, const char* aKey,
                           const std::vector<std::string>& aValues) const;
    //! The ID of the row of aTable with that (upper-cased) identifier; 0 when none.
    int IDByIdentifier(TcmTable* aTable, const char* aIndex, std::string_view aIdentifier) const;

    TcCacheDB& fCacheDB;
    TcCacheDBMetadataCatalog fMetadata;
    TcTransaction* fTransaction;
    TcmTable* fTables;
    TcmTable* fColumns;
    TcmTable* fDerivedTables;
    TcmTable* fViews;
    TcmTable* fPermissions;
    TcmTable* fCachedQueries;
    TcmTable* fForeignKeys;
    TcmTable* fFilters;
    TcmTable* fFilterOperators;
};

//! The project's newest stored cache database, through the first current
//! file of aFiles when there is one, else from the database; bound to the
//! numbers of aMetaVersion and to aTransaction. Nothing when the project
//! stores no cache; a damaged copy raises `ECacheDBDamaged`.
std::unique_ptr<TcCacheDB> LoadStoredCacheDB(TcTransaction& aTransaction, int32_t aMetaVersion,
                                             const std::vector<std::string>& aFiles = {});

} // namespace vor
