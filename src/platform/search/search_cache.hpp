// What the search routines share to read and write the search-definition
// tables of the session's cache database.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/exceptions.hpp"
#include "memdb/memory_database.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::search_cache {

//! The session's cache database; internal error "No cachedb assigned." at aLocation.
inline TcCacheDB& CacheOf(TcVorTransaction& aCT, const char* aLocation) {
    auto* cache = dynamic_cast<TcSessionCacheDB*>(aCT.Session().CacheDB());
    if (!cache) RaiseInternalError(aLocation, "No cachedb assigned.");
    return cache->CacheDatabase();
}

//! A mirrored table by its mapping number.
inline TcmTable& CacheTable(TcCacheDB& aCacheDB, int32_t aTableNr, const char* aLocation) {
    TcmTable* table = aTableNr < 0 ? nullptr : aCacheDB.Tables(aTableNr);
    if (!table) RaiseInternalError(aLocation, "Cache database table not found.");
    return *table;
}

//! Every row of aTable whose aIndexNr (whose first column is the filter) holds aFilterID.
inline std::vector<TcmRecord*> RowsOfFilter(TcmTable& aTable, int32_t aIndexNr, int32_t aFilterID) {
    std::vector<TcmRecord*> rows;
    std::unique_ptr<TcmSearchResult> cursor;
    for (TcmRecord* row = aTable.FindFirst(aIndexNr, cursor, aFilterID); row;
         row = aTable.FindNext(cursor.get()))
        rows.push_back(row);
    aTable.FindClose(cursor);
    return rows;
}

} // namespace vor::search_cache
