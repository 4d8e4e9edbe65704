/*
 * Finds the cached copy of ORV$VIEW, reads its records as text and loads the script of a library
 * unit. CachedViews decides whether the cache can serve and returns null if not;
 * GetLibraryUnitCode then takes the unit's record from it, or else queries the database.
 * RecordText and TextOf give an empty string for a missing column or a null value.
 */
#include "platform/cachedb/cached_views.hpp"

#include <memory>
#include <vector>

#include "core/exceptions.hpp"
#include "core/lists.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

// An empty aColumn asks for the table alone; a name also demands that the column exists, because a
// cache without it cannot serve the caller.
TcmTable* CachedViews(TcBaseSession& aSession, std::string_view aColumn) {
    auto* cached = dynamic_cast<TcSessionCacheDB*>(aSession.CacheDB());
    if (!cached || !aSession.UseCacheDB) return nullptr;
    TcmTable* views = cached->CacheDatabase().TableByIdentifier("ORV$VIEW");
    if (!views || (!aColumn.empty() && views->ColumnByIdentifier(aColumn) < 0)) return nullptr;
    return views;
}

std::string RecordText(TcmRecord& aRecord, const TcmTable& aTable, std::string_view aColumn, bool aMemo) {
    const int column = aTable.ColumnByIdentifier(aColumn);
    if (column < 0 || aRecord.IsNull(column)) return {};
    return aMemo ? aRecord.GetAsMemo(column) : aRecord.GetAsString(column);
}

std::string TextOf(const TcmRecord* aRecord, std::string_view aColumn) {
    if (!aRecord) return {};
    const int column = aRecord->ColumnNrByIdentifier(aColumn);
    return column < 0 ? std::string() : aRecord->Nvl(column, "");
}

void GetLibraryUnitCode(TcTransaction& aTransaction, TcBaseSession* aCacheOwner, std::string& aUnitName,
                        TStringList& aScript, std::string& aScriptType) {
    std::string name = Trim(aUnitName);
    // The loop takes leading markers off one by one, and the second Trim removes blanks behind
    // them: "@ abc" becomes "ABC". The caller's aUnitName is changed to this form.
    while (!name.empty() && (name[0] == '@' || name[0] == '\\'))
        name.erase(0, 1);
    aUnitName = UpperCase(Trim(name));
    TcmTable* views =
        aCacheOwner && aCacheOwner->MetaVersion() >= 30 ? CachedViews(*aCacheOwner, "CODESCRIPT") : nullptr;
    if (views) {
        const int32_t index = IndexByIdentifierOrKey(*views, "UC1_ORV$VIEW", "ORV$VIEWTYPE,IDENTIFIER");
        TcmRecord* record =
            index < 0 ? nullptr : views->Find(index, std::vector<std::string>{"LIBR", aUnitName});
        // Once the cache serves, a unit missing from it is an error at once; the database is not
        // asked as well.
        if (!record) RaiseDeveloperErrorFmt("Library unit %s not found.", {aUnitName});
        aScript.SetText(RecordText(*record, *views, "CODESCRIPT", true));
        aScriptType = Trim(RecordText(*record, *views, "ORV$VIEWTYPE"));
        return;
    }
    std::unique_ptr<TcQuery> query = aTransaction.CreateQry(
        "SELECT Orv$ViewType, CodeScript FROM Orv$View WHERE Orv$ViewType = 'LIBR' AND Upper(Identifier) = "
        ":Identifier");
    query->ParamByName("Identifier").SetAsString(aUnitName);
    query->Open();
    if (query->Eof()) RaiseDeveloperErrorFmt("Library unit %s not found.", {aUnitName});
    aScript.SetText(query->Fields(1).AsString());
    aScriptType = Trim(query->Fields(0).AsString());
}

} // namespace vor
