/*
 * Builds the sorted list of status view definitions on demand and keeps it until it is flushed.
 * CheckCache collects the identifiers, loads each view through a session loader and moves the
 * usable ones into the item list, so it has to run before the items are read. A flush drops the
 * definitions but keeps the loader for the next round.
 */
#include "platform/search/status_views.hpp"

#include <string>

#include "core/strings.hpp"
#include "core/variables.hpp"
#include "db/query.hpp"
#include "platform/search/search_cache.hpp"
#include "platform/views/session_view_loader.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

namespace {

//! The identifiers of the status views: from the cache database in the
//! order of its unique index, else from the database by identifier.
std::vector<std::string> StatusViewIdentifiers(TcVorTransaction& aCT) {
    std::vector<std::string> identifiers;
    // Without a session cache database the cast gives null and the query below supplies the
    // identifiers.
    if (auto* cache = dynamic_cast<TcSessionCacheDB*>(aCT.Session().CacheDB())) {
        TcmTable& views =
            search_cache::CacheTable(cache->CacheDatabase(), tblView, "TcStatusViews.CheckCache");
        std::unique_ptr<TcmSearchResult> cursor;
        for (TcmRecord* row =
                 views.FindFirst(idxView_Orv_ViewType_Identifier, cursor, std::string_view("STAT"));
             row; row = views.FindNext(cursor.get()))
            identifiers.push_back(row->Nvl(fldView_Identifier, ""));
        views.FindClose(cursor);
        return identifiers;
    }
    std::unique_ptr<TcQuery> q = aCT.CreateQry(
        "SELECT Identifier FROM Orv$View WHERE Orv$ViewType='%s' ORDER BY Identifier", {"STAT"});
    q->Execute();
    for (; !q->Eof(); q->Next())
        identifiers.push_back(q->Fields(0).AsString());
    q->Close();
    return identifiers;
}

} // namespace

TcStatusViews::TcStatusViews(TcVorTransaction& aVorTransaction) : fVorTransaction(&aVorTransaction) {}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
TcStatusViews::~TcStatusViews() = default;

void TcStatusViews::CheckCache() {
    if (fViewsCached) return;
    if (!fLoader) fLoader = std::make_unique<TcSessionViewLoader>(fVorTransaction->Session());
    TcVariables variables;
    variables.Add("OverrulePermissions", "Y");
    // Sorted by key, ignoring case; an equal key goes before the ones
    // already in the list.
    std::vector<std::pair<std::string, std::unique_ptr<TcStatusviewDef>>> sorted;
    for (const std::string& identifier : StatusViewIdentifiers(*fVorTransaction)) {
        std::unique_ptr<TcViewDef> view;
        try {
            view = fLoader->Load("STAT", identifier, &variables);
        } catch (const std::exception&) {
            // One failing view must not cost the others.
            continue;
        }
        auto* def = dynamic_cast<TcStatusviewDef*>(view.get());
        if (!def) continue;
        // Ownership moves from the base pointer to the derived one; a view of another type was
        // skipped above while still owned by view, which frees it.
        view.release();
        std::unique_ptr<TcStatusviewDef> item(def);
        const std::string key = UpperCase(item->SortKey());
        auto at = sorted.begin();
        // Stopping at the first key that is not smaller puts a new item before its equals: "B",
        // "a", "b" loaded in this order end as "a", "b", "B".
        while (at != sorted.end() && at->first < key)
            ++at;
        sorted.insert(at, {key, std::move(item)});
    }
    // The members change only after all views are loaded, so an exception that leaves the loop
    // keeps the old state.
    fItems.clear();
    for (auto& entry : sorted)
        fItems.push_back(std::move(entry.second));
    fViewsCached = true;
}

// References obtained from GetItem are invalid after this.
void TcStatusViews::FlushCache() {
    fItems.clear();
    fViewsCached = false;
}

} // namespace vor
