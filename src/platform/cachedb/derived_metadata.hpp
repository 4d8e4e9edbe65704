// src/platform/cachedb/derived_metadata.hpp
//
// Tables, domains and columns have three layers of settings: the model rows
// (Orv$Table, Orv$Domain, Orv$Column), the customer's custom rows
// (Orv$Custom…, same IDs) and the derived rows (ODB$Derived…, same IDs) that
// hold the effective value of every setting and exist only in the cache
// database. The derivation itself is part of `TcCreateCacheDB`
// (create_cache_db.hpp); here are the custom-row helpers and the text of a
// column's constraint code.
#pragma once

#include <cstdint>
#include <string>

#include "firebird/services/database_vor.hpp"
#include "memdb/memory_database.hpp"

namespace vor {

//! The custom record with that ID; a new one holding only its ID when missing.
TcmRecord& GetOrCreateCustomTableRecord(TcmDatabase& aCacheDB, int32_t aID);
TcmRecord& GetOrCreateCustomColumnRecord(TcmDatabase& aCacheDB, int32_t aID);
TcmRecord& GetOrCreateCustomDomainRecord(TcmDatabase& aCacheDB, int32_t aID);
//! Clears every non-null column but the ID; true when anything was cleared.
bool ClearCustomTableRecord(TcmDatabase& aCacheDB, int32_t aID);
bool ClearCustomColumnRecord(TcmDatabase& aCacheDB, int32_t aID);
bool ClearCustomDomainRecord(TcmDatabase& aCacheDB, int32_t aID);

//! The script procedure of a column's constraint code: a test form
//! (`aForTest`, taking the value) or a field check (taking the field). Code
//! starting with "!" is stored only: `aTestable` becomes false.
void BuildConstraintCode(TLanguage aLanguage, const std::string& aProcedureName, std::string aCode,
                         std::string& aText, bool& aTestable, bool aForTest, const std::string& aMessage);

} // namespace vor
