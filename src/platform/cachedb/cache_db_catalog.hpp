// The metadata the query analyzer asks for, answered from a cache database
// (the session's, or one being built): table and column IDs through the
// unique indexes of the mirrored Orv$Table and Orv$Column, and a table's
// columns in their sequence order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cachedb/metadata_catalog.hpp"

namespace vor {

class TcCacheDB;
class TcmTable;

class TcCacheDBMetadataCatalog : public IcMetadataCatalog {
public:
    explicit TcCacheDBMetadataCatalog(TcCacheDB& aCacheDB);
    int TableID(std::string_view aIdentifier) override;
    int ColumnID(int aTableID, std::string_view aIdentifier) override;
    //! The column identifiers in the order of their sequence numbers.
    std::optional<std::vector<std::string>> TableColumns(int aTableID) override;

private:
    TcmTable* fTables;
    TcmTable* fColumns;
};

} // namespace vor
