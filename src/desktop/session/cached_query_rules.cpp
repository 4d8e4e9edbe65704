#include "desktop/session/cached_query_rules.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "db/query.hpp"
#include "db/sql_split.hpp"
#include "desktop/cache_db_win.hpp"
#include "desktop/vorlane_sql_window.hpp"
#include "memdb/memory_record.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/referential/referential.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

std::string TextOf(const TcDatasetRuleSet& aRuleSet, const char* aField) {
    const TField* field = aRuleSet.FindField(aField);
    return field && !field->IsNull() ? field->AsString() : std::string();
}

//! The session's cache database, or null while it has none.
TcCacheDB* CacheOf(TcVorTransaction& aCT) {
    try {
        return &SessionCacheDatabase(aCT, "TcrdsOrv_CachedQuery.Cache");
    } catch (const EInternal&) {
        return nullptr;
    }
}

} // namespace

std::string TcrdsOrv_CachedQuery::Statement() const {
    return ExtractLastStatementFromSQL(TextOf(*this, "SQL"), ";");
}

void TcrdsOrv_CachedQuery::CheckSQL() {
    const std::string type = TextOf(*this, "Orv$CachedQueryType");
    if (type == "D" || type == "C" || type == "Z") {
        if (Trim(TextOf(*this, "SQL")).empty()) RaiseUserError("SQL is required.");
        auto query = CT()->CreateQry(Statement());
        try {
            query->Prepare();
        } catch (const std::exception& e) {
            RaiseUserError(std::string("SQL error: ") + e.what());
        }
        const int parameters = query->ParamCount();
        if (type != "Z" && parameters > 0)
            RaiseUserError("Parameters are not supported in the SQL of this lookup type.");
        if (type == "Z" && TextOf(*this, "LinkToMaster") == "Y" && parameters == 0)
            RaiseUserError("This type of lookup requires parameters in the where clause.");
        try {
            query->Open();
        } catch (const std::exception& e) {
            RaiseUserError(std::string("SQL error: ") + e.what());
        }
        if (query->FieldCount() > 1 && SameText(query->Fields(1).FieldName(), "CONCATENATION"))
            RaiseUserError("The displayvalue column must have an alias.");
    } else if (type == "L") {
        auto query = CT()->CreateQry(Statement());
        query->Prepare();
        if (query->ParamCount() != 1) RaiseUserError("A Live Lookup must have one parameter.");
        query->Params(0).SetAsInteger(-1);
        query->Open();
        if (query->FieldCount() > 1) Session().ShowMessage("A Live lookup should only have 1 result field.");
    }
}

void TcrdsOrv_CachedQuery::AfterPost() {
    Session().CacheDBChanged = true;
    TcCacheDB* cache = CacheOf(*CT());
    if (!cache) return;
    int64_t id = 0;
    if (!TryStrToInt64(KeyValue(), id)) return;
    TcmCachedQuery* query = cache->GetCachedQueryByID(static_cast<int32_t>(id));
    if (!query) return; // a new lookup: the rebuilt cache brings it
    TcmTable& table = *query->Table();
    query->Edit();
    for (const char* column : {"Identifier", "Orv$CachedQueryType", "DisplayLength", "AddAllowed",
                               "LinkToMaster", "SQL", "AddForm", "ViewForm", "Restricted"}) {
        const int number = table.ColumnByIdentifier(UpperCase(column));
        if (number >= 0 && FindField(column)) query->SetAsString(number, TextOf(*this, column));
    }
    query->Post();
    query->InitVariables();
    query->Invalidate();
    if (auto* win = dynamic_cast<TcmCachedQueryWin*>(query); win && win->ControlCount() > 0)
        Session().ShowMessage("The lookup is used in an active screen. If you updated the structure of the "
                              "lookup, please recreate the cache.");
}

void TcrdsOrv_CachedQuery::AfterDelete() {
    Session().CacheDBChanged = true;
    TcCacheDB* cache = CacheOf(*CT());
    int64_t id = 0;
    if (!cache || !TryStrToInt64(MetaDataset()->DeletedKeyValue(), id)) return;
    if (TcmCachedQuery* query = cache->GetCachedQueryByID(static_cast<int32_t>(id))) {
        // a lookup that a screen still shows keeps its record until the cache is rebuilt
        if (auto* win = dynamic_cast<TcmCachedQueryWin*>(query); win && win->ControlCount() > 0) return;
        query->Table()->Kill(query);
    }
}

void TcrdsOrv_CachedQuery::RegisterHandlers(TcRules& aRules) {
    // the query's SQL, as stored, runs in the SQL editor
    aRules.Add(rAction, "TestSQL", rpNormal, TcEmptyMethod([this] {
                   if (MetaDataset()) MetaDataset()->Post();
                   ExecuteInOISQLWindow(Session(), TextOf(*this, "SQL"));
               }));
    Rules().Add(drBeforePost, rpNormal, TcEmptyMethod([this] { CheckSQL(); }));
    Rules().Add(drAfterPost, rpNormal, TcEmptyMethod([this] { AfterPost(); }));
    Rules().Add(drAfterDelete, rpNormal, TcEmptyMethod([this] { AfterDelete(); }));
}

void TcrdsOrv_CachedQueryFixedRow::RegisterHandlers(TcRules&) {
    const TcEmptyMethod changed = [this] {
        Session().CacheDBChanged = true;
        TcCacheDB* cache = CacheOf(*CT());
        const TField* owner = FindField("Orv$CachedQuery");
        int64_t id = 0;
        if (!cache || !owner || owner->IsNull() || !TryStrToInt64(owner->AsString(), id)) return;
        if (TcmCachedQuery* query = cache->GetCachedQueryByID(static_cast<int32_t>(id))) query->Invalidate();
    };
    Rules().Add(drAfterPost, rpNormal, changed);
    Rules().Add(drAfterDelete, rpNormal, changed);
}

void RegisterCachedQueryRuleSets() {
    RegisterRuleSet("dsOrv$CachedQuery", RuleSetClassOf<TcrdsOrv_CachedQuery>());
    RegisterRuleSet("dsOrv$CachedQueryFixedRow", RuleSetClassOf<TcrdsOrv_CachedQueryFixedRow>());
}

} // namespace vor
