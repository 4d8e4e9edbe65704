/*
 * Answers table and column lookups from the mirrored system tables of a cache database. The table
 * pointers are taken once at construction and every query works on them; what cannot be found
 * comes back as 0 or an empty list, never as an error.
 */
#include "platform/cachedb/cache_db_catalog.hpp"

#include "core/strings.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"

namespace vor {

namespace {

// A missing column and a null both give empty text, which `Integer` turns into 0.
std::string Text(const TcmRecord& aRecord, const TcmTable& aTable, std::string_view aColumn) {
    const int column = aTable.ColumnByIdentifier(aColumn);
    return column < 0 || aRecord.IsNull(column) ? std::string() : aRecord.GetAsString(column);
}

int Integer(const TcmRecord& aRecord, const TcmTable& aTable, std::string_view aColumn) {
    // std::stol stops at the decimal point, so "42.00" and "42" both give 42.
    const std::string text = Text(aRecord, aTable, aColumn);
    // key columns come over as integers or as decimals without a fraction
    return text.empty() ? 0 : static_cast<int>(std::stol(text));
}

// A missing table, index or record all give null, so the methods below need one test only.
TcmRecord* FindByIndex(TcmTable* aTable, const char* aIndex, const char* aKey,
                       const std::vector<std::string>& aValues) {
    const int32_t index = aTable ? IndexByIdentifierOrKey(*aTable, aIndex, aKey) : -1;
    return index < 0 ? nullptr : aTable->Find(index, aValues);
}

} // namespace

// The pointers are not owned and may be null. The catalog must not outlive the database, and it
// does not notice a table added after its construction.
TcCacheDBMetadataCatalog::TcCacheDBMetadataCatalog(TcCacheDB& aCacheDB)
    : fTables(aCacheDB.TableByIdentifier("ORV$TABLE")), fColumns(aCacheDB.TableByIdentifier("ORV$COLUMN")) {}

int TcCacheDBMetadataCatalog::TableID(std::string_view aIdentifier) {
    TcmRecord* record = FindByIndex(fTables, "UC1_ORV$TABLE", "IDENTIFIER", {UpperCase(aIdentifier)});
    return record ? Integer(*record, *fTables, "ID") : 0;
}

int TcCacheDBMetadataCatalog::ColumnID(int aTableID, std::string_view aIdentifier) {
    // The values follow the order of the key columns: table ID first, then the upper-cased
    // identifier.
    TcmRecord* record = FindByIndex(fColumns, "UC1_ORV$COLUMN", "ORV$TABLE,IDENTIFIER",
                                    {std::to_string(aTableID), UpperCase(aIdentifier)});
    return record ? Integer(*record, *fColumns, "ID") : 0;
}

std::optional<std::vector<std::string>> TcCacheDBMetadataCatalog::TableColumns(int aTableID) {
    // The optional always holds a list; an empty one stands for a missing table as well as for a
    // table without columns.
    return fColumns ? CachedTableColumns(*fColumns, aTableID) : std::vector<std::string>();
}

} // namespace vor
