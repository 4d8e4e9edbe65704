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
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/cachedb/interbase_to_memdb.hpp"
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

//! The number of controls that show the query (only desktop records know them).
int ControlsOf(TcmCachedQuery& aQuery) {
    auto* win = dynamic_cast<TcmCachedQueryWin*>(&aQuery);
    return win ? win->ControlCount() : 0;
}

//! Drops a result table from the cache database without telling anyone.
void DropResultTable(TcCacheDB& aCache, const std::string& aIdentifier) {
    TcmTable* table = aIdentifier.empty() ? nullptr : aCache.TableByIdentifier(aIdentifier);
    if (!table) return;
    table->SetDisableNotification(true);
    aCache.RemoveTable(table).reset();
    // the builder numbers a new table by the count of tables: keep the
    // numbers equal to the positions so none is given twice
    for (int32_t i = 0; i < aCache.NrTables(); ++i)
        aCache.Tables(i)->SetID(i);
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

void TcrdsOrv_CachedQuery::Fill(TcmCachedQuery& aQuery) const {
    TcmTable& table = *aQuery.Table();
    // The row's values; a column the screen does not show (IsGenerated,
    // IsSystem, Restricted) comes from the stored row, as the rules'
    // transaction sees it.
    auto stored = CT()->CreateQry("SELECT * FROM Orv$CachedQuery WHERE ID = :ID");
    stored->ParamByName("ID").SetAsString(KeyValue());
    stored->Open();
    for (int number = 0; number < table.NrColumns(); ++number) {
        const std::string& column = table.Columns(number)->Identifier;
        bool isNull;
        std::string value;
        if (const TField* field = FindField(column)) {
            isNull = field->IsNull();
            value = isNull ? std::string() : field->AsString();
        } else if (const TcQueryField* storedField = stored->Eof() ? nullptr : stored->FindField(column)) {
            isNull = storedField->IsNull();
            value = isNull ? std::string() : storedField->AsString();
        } else {
            continue;
        }
        if (isNull)
            aQuery.ClearField(number);
        else
            aQuery.SetAsString(number, value);
    }
    aQuery.InitVariables();
}

void TcrdsOrv_CachedQuery::BuildResultTable(TcCacheDB& aCache, TcmCachedQuery& aQuery) {
    const std::string type = TextOf(*this, "Orv$CachedQueryType");
    const std::string identifier = TrimRight(TextOf(*this, "Identifier"));
    if (type == "D" || type == "C" || type == "Z") {
        TcInterBaseToMemDB builder(CT()->TA(), false, &aCache);
        builder.fMappingToFile = false;
        builder.fIncludeDatasetsInMappingFile = false;
        builder.AddColumnExclusion("Orv$Sync");
        builder.AddQuery(identifier, Statement(), "Key", TextOf(*this, "LinkToMaster") != "Y", {0},
                         type == "C");
        builder.CreateStructure();
        try {
            builder.CreatePopulation();
        } catch (const Exception&) {
            // the lookup fetches its rows again when it is used
            aQuery.Invalidate();
        }
    } else if (type == "F") {
        CreateFixedRowsTable(CT()->TA(), aCache, aQuery.ID(), identifier);
    }
    // the record sees its result table (its custom order) only now
    aQuery.InitVariables();
}

void TcrdsOrv_CachedQuery::UpdateDependancies(TcCacheDB& aCache, int32_t aID) {
    const std::string statement = Statement();
    TcmTable* dependencies = aCache.TableByIdentifier("ODB$CACHEDQUERYDEPENDANCY");
    if (Trim(statement).empty() || !dependencies) return;
    const int idColumn = dependencies->ColumnByIdentifier("ID");
    const int tableColumn = dependencies->ColumnByIdentifier("ORV$TABLE");
    const int queryColumn = dependencies->ColumnByIdentifier("ORV$CACHEDQUERY");
    if (idColumn < 0 || tableColumn < 0 || queryColumn < 0) return;
    // the records are in the order of their IDs: the next one follows the last
    int64_t next = 0;
    if (dependencies->Count() == 0 ||
        !TryStrToInt64(dependencies->Records(dependencies->Count() - 1)->Nvl(idColumn, ""), next))
        next = 0;
    const std::string query = std::to_string(aID);
    try {
        for (int32_t i = dependencies->Count() - 1; i >= 0; --i)
            if (dependencies->Records(i)->Nvl(queryColumn, "") == query) dependencies->KillAt(i);
        for (const int32_t table : TcCreateCacheDB::TablesReadBy(statement, aCache)) {
            TcmRecordPtr row(dependencies->NewRecord());
            row->SetAsString(idColumn, std::to_string(++next));
            row->SetAsString(tableColumn, std::to_string(table));
            row->SetAsString(queryColumn, query);
            dependencies->Add(row.get());
            row.release();
        }
    } catch (const Exception&) {
        // a statement the analyser cannot read keeps the dependencies made so far
    }
}

void TcrdsOrv_CachedQuery::AfterPost() {
    Session().CacheDBChanged = true;
    TcCacheDB* cache = CacheOf(*CT());
    TcmTable* queries = cache ? cache->TableByIdentifier("ORV$CACHEDQUERY") : nullptr;
    int64_t key = 0;
    if (!queries || !TryStrToInt64(KeyValue(), key)) return;
    const auto id = static_cast<int32_t>(key);
    TcmCachedQuery* query = cache->GetCachedQueryByID(id);
    // A record that no control uses is made anew with a new result table. It
    // is refilled in place rather than freed and made again: the lookups of
    // open datasets (grid columns, exports) hold the record without
    // registering as its controls, and every column is filled anyway.
    const bool inUse = query && ControlsOf(*query) > 0;
    if (query) {
        query->Edit();
        Fill(*query);
        query->Post();
    } else {
        TcmRecordPtr made(queries->NewRecord(CachedQueryClass()));
        auto* record = RecordAs<TcmCachedQuery>(made.get());
        if (!record)
            RaiseInternalError("TcrdsOrv_CachedQuery.AfterPost", "Cached-query record class expected.");
        Fill(*record);
        queries->Add(made.get());
        made.release();
        query = record;
    }
    if (!inUse) DropResultTable(*cache, TrimRight(TextOf(*this, "Identifier")));
    try {
        if (!query->Identifier().empty() && cache->TableByIdentifier(query->Identifier())) {
            query->Invalidate();
            Session().ShowMessage("The lookup is used in an active screen. If you updated the structure of "
                                  "the lookup, please recreate the cache.");
        } else {
            BuildResultTable(*cache, *query);
        }
    } catch (...) {
        // the dependencies follow the stored row even when its table cannot be built
        UpdateDependancies(*cache, id);
        throw;
    }
    UpdateDependancies(*cache, id);
}

void TcrdsOrv_CachedQuery::AfterDelete() {
    Session().CacheDBChanged = true;
    TcCacheDB* cache = CacheOf(*CT());
    int64_t id = 0;
    if (!cache || !TryStrToInt64(MetaDataset()->DeletedKeyValue(), id)) return;
    if (TcmCachedQuery* query = cache->GetCachedQueryByID(static_cast<int32_t>(id))) {
        // a lookup that a screen still shows keeps its record until the cache is rebuilt
        if (ControlsOf(*query) > 0) return;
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
        TcmCachedQuery* query = cache->GetCachedQueryByID(static_cast<int32_t>(id));
        if (!query) return;
        // the rows are read again on the rules' transaction, which holds this change
        if (TcmTable* table = cache->TableByIdentifier(query->Identifier()))
            LoadFixedRows(CT()->TA(), *table, static_cast<int32_t>(id));
        query->Invalidate();
    };
    Rules().Add(drAfterPost, rpNormal, changed);
    Rules().Add(drAfterDelete, rpNormal, changed);
}

void RegisterCachedQueryRuleSets() {
    RegisterRuleSet("dsOrv$CachedQuery", RuleSetClassOf<TcrdsOrv_CachedQuery>());
    RegisterRuleSet("dsOrv$CachedQueryFixedRow", RuleSetClassOf<TcrdsOrv_CachedQueryFixedRow>());
}

} // namespace vor
