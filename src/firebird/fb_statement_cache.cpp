/*
 * Keeps prepared statements for reuse, found by their exact SQL text. Take removes an entry and
 * hands its handles to the caller, so a statement in use is not in the list. Put adds at the front
 * and frees entries from the back, the ones put in longest ago, to stay within fCapacity.
 */
#include "firebird/fb_statement_cache.hpp"

#include "firebird/fb_api.hpp"

namespace vor {

bool TcFbStatementCache::Keeps(unsigned aStatementType) noexcept {
    switch (aStatementType) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_exec_procedure:
        return true;
    default:
        return false;
    }
}

std::optional<TcFbPrepared> TcFbStatementCache::Take(const std::string& aSQL) {
    for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
        if (it->SQL.size() == aSQL.size() && it->SQL == aSQL) {
            TcFbPrepared prepared = std::move(*it);
            fEntries.erase(it);
            return prepared;
        }
    }
    return std::nullopt;
}

void TcFbStatementCache::Put(TcFbPrepared&& aPrepared) {
    // Without this check the loop below would call back() on an empty list.
    if (fCapacity == 0) {
        Free(aPrepared);
        return;
    }
    while (fEntries.size() >= fCapacity) {
        Free(fEntries.back());
        fEntries.pop_back();
    }
    fEntries.push_front(std::move(aPrepared));
}

void TcFbStatementCache::Clear() noexcept {
    for (TcFbPrepared& prepared : fEntries)
        Free(prepared);
    fEntries.clear();
}

void TcFbStatementCache::Free(TcFbPrepared& aPrepared) noexcept {
    if (aPrepared.InMeta) aPrepared.InMeta->release();
    if (aPrepared.OutMeta) aPrepared.OutMeta->release();
    aPrepared.InMeta = aPrepared.OutMeta = nullptr;
    if (aPrepared.Statement) {
        TcFbStatus status;
        aPrepared.Statement->free(status.Get());
        // A successful free also gives up the interface, so release is called only when it failed.
        if (status.Failed()) aPrepared.Statement->release();
        aPrepared.Statement = nullptr;
    }
}

} // namespace vor
