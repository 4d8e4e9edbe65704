// src/platform/cachedb/cache_db_mapping.hpp
//
// The numbers of the mirrored system tables, their columns and indexes in the
// cache database, looked up once by `CreateCacheDBMapping` after a cache
// database was loaded or built, so that readers do not search names. A table
// number is the table's ID; column and index numbers are positions in their
// table, -1 when not found. The list of what is bound lives in
// cache_db_mapping_list.inc.
//
// Design notes:
// - An index that duplicates the key columns of an earlier one is dropped
//   when the table is built; its variable is bound to the index that holds
//   those columns, so the mapping names every listed index even then.
// - The small metadata utilities that forms and tools use beside the mapping
//   live here too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "firebird/services/database_vor.hpp"
#include "memdb/datatype_conversion.hpp"
#include "memdb/memory_database.hpp"

namespace vor {

class TField;

#define VOR_MAP_TABLE(T, I) extern int32_t tbl##T;
#define VOR_MAP_COLUMN(T, C, I, V) extern int32_t fld##T##_##C;
#define VOR_MAP_INDEX(T, C, I, K) extern int32_t idx##T##_##C;
#define VOR_MAP_END()
#include "platform/cachedb/cache_db_mapping_list.inc"
#undef VOR_MAP_TABLE
#undef VOR_MAP_COLUMN
#undef VOR_MAP_INDEX
#undef VOR_MAP_END

//! Binds every mapping variable for aMemDB; columns marked with a meta
//! version are bound only above it. Whatever is missing is reported at the
//! end as one internal error, after all other numbers were stored.
void CreateCacheDBMapping(int32_t aMetaVersion, const TcmDatabase& aMemDB);

//! The index of that identifier, or else the index over those key columns
//! (comma-separated identifiers), which holds a dropped duplicate's key; -1 when none.
int32_t IndexByIdentifierOrKey(const TcmTable& aTable, std::string_view aIdentifier,
                               std::string_view aKeyColumns);

//! The first 31 characters.
std::string LimitIdentifierLength(std::string_view aText);
std::string ConvertToLimitedIdentifier(std::string_view aText);
//! The column identifiers of the table with that ID in aColumns (the cache
//! database's ORV$COLUMN), in the order of their sequence numbers.
std::vector<std::string> CachedTableColumns(TcmTable& aColumns, int32_t aTableID);
//! "SELECT <columns in order> FROM <table>" from the cache; empty when the
//! table is unknown or there is no cache database.
std::string BuildTableSelect(const TcmDatabase* aCacheDB, const std::string& aTableIdentifier);
//! "SELECT <aColumns> FROM <table>", the one form of a table's default
//! select; empty without columns.
std::string BuildTableSelect(const std::vector<std::string>& aColumns, std::string_view aTableIdentifier);
std::string LanguageCode(TLanguage aLanguage);
TLanguage LanguageFromCode(std::string_view aCode);
//! Copies a cache record's column into a data-set field when the values differ.
void AssignRecordValueToField(TField& aField, const TcmRecord& aRecord, std::string_view aColumnIdentifier);

} // namespace vor
