/*
 * Keeps lookup lists in memory and decides when their rows have to be read again. On loading, each
 * row of ORV$CACHEDQUERY becomes a record whose type letter steers everything: `GetValue` sends L
 * queries to a `TcLiveSQLCache` and lets the others run `Fetch` before it reads the result table.
 * Changes travel the other way: `TableChanged` finds the dependent queries and invalidates them,
 * through the session when there is one, and the next `Fetch` refills them. `Init` has to run
 * after the tables are in place, because both the query flags and the supertype list are derived
 * from them.
 */
#include "platform/cachedb/cache_db.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/sql_split.hpp"
#include "platform/cachedb/interbase_to_memdb.hpp"

namespace vor {

namespace {

// TDateTime counts in days, so a fraction of a day is a time span: 1440 minutes / 288 = 5 minutes,
// and likewise 1440 / 144 = 10 and 1440 / 48 = 30.
constexpr TDateTime cFiveMinutes = 1.0 / 288;
constexpr TDateTime cTenMinutes = 1.0 / 144;
constexpr TDateTime cThirtyMinutes = 1.0 / 48;

// Null means that no subclass was installed; the getters below then fall back to the class of this
// unit, so setting null restores the default.
TcmRecordClass gCachedQueryClass = nullptr;
TcmDatabaseClass gCacheDBClass = nullptr;

// A column number below 0 (the column is not in this cache) and a null both read as empty text, so
// callers can pass the result of a column search unchecked.
std::string Text(const TcmRecord& aRecord, int aColumn) {
    return aColumn < 0 ? std::string() : aRecord.Nvl(aColumn, "");
}

// aAbsent counts only when the column itself is missing. A null in a column that exists reads as
// empty text and so as no: RESTRICTED gives true without the column but false when it is there and
// null.
bool IsYes(const TcmRecord& aRecord, int aColumn, bool aAbsent) {
    return aColumn < 0 ? aAbsent : Text(aRecord, aColumn) == "Y";
}

// Missing column and null both give 0; callers that must tell null from 0 test it themselves. Text
// that does not start with a number makes std::stol throw.
int32_t Number(const TcmRecord& aRecord, int aColumn) {
    if (aColumn < 0 || aRecord.IsNull(aColumn)) return 0;
    return static_cast<int32_t>(std::stol(aRecord.GetAsString(aColumn)));
}

//! The record of aTable whose column 0 holds aKey (the main index when it is on column 0).
TcmRecord* FindByKeyColumn(TcmTable& aTable, const std::string& aKey) {
    // The index is usable only if its key is exactly column 0; with a key of columns 0 and 1 the
    // single value would not be the whole key, so the rows are scanned instead.
    if (aTable.NrIndexes() > 0 && aTable.Indexes(0)->ColumnNrs() == std::vector<int32_t>{0})
        return aTable.Find(0, aKey);
    // The scan compares text exactly and returns the first match.
    for (int32_t i = 0; i < aTable.Count(); ++i)
        if (aTable.Records(i)->GetAsString(0) == aKey) return aTable.Records(i);
    return nullptr;
}

} // namespace

// ------------------------------------------------------------ live cache

TcLiveSQLCache::TcLiveSQLCache(TcTransaction* aTA, std::string aSQL) : fSQL(std::move(aSQL)) {
    // With a null transaction this does nothing, as fTransaction already is null: the object then
    // exists without a live query until a later `SetTransaction`.
    SetTransaction(aTA);
    fDateTime_Invalidate = fNow();
}

// Takes this object off the transaction's notify list; otherwise the transaction would later call
// an object that is gone.
TcLiveSQLCache::~TcLiveSQLCache() {
    SetTransaction(nullptr);
}

// Moves the live query to another transaction. The remembered answers stay, so a key fetched under
// the old transaction is still answered from memory under the new one.
void TcLiveSQLCache::SetTransaction(TcTransaction* aTA) {
    // The same transaction keeps its query object, which makes it cheap for `GetValue` to call
    // this on every lookup.
    if (aTA == fTransaction) return;
    if (fTransaction) fTransaction->RemoveNotifyBeforeDestroy(this);
    // The query belongs to the old transaction and has to go before that transaction does;
    // `BeforeTransactionDestroy` relies on this by passing null.
    fLiveSQL.reset();
    fTransaction = aTA;
    if (fTransaction) {
        fLiveSQL = fTransaction->CreateQry(fSQL);
        fTransaction->AddNotifyBeforeDestroy(this);
    }
}

// The age limits are applied here and not on each hit. An entry used 4 minutes ago but inserted 31
// minutes ago goes; one used 9 minutes ago and inserted 20 minutes ago stays.
void TcLiveSQLCache::Prune() {
    const TDateTime now = fNow();
    std::erase_if(fEntries, [now](const auto& aEntry) {
        return now - aEntry.second.DateTime_LastUse > cTenMinutes ||
               now - aEntry.second.DateTime_Insertion > cThirtyMinutes;
    });
    fDateTime_Invalidate = now;
}

// Answers from memory when it can and otherwise runs the live query once and remembers the result.
// No answer is stored when the query raises, so the next call tries again.
std::string TcLiveSQLCache::Fetch(const std::string& aKeyValue) {
    // Pruning walks all entries, so it is done at most once per five minutes, and before the
    // search so that an entry it drops is fetched afresh.
    if (fNow() - fDateTime_Invalidate > cFiveMinutes) Prune();
    // Spellings that differ only in case share one entry: after "abc" was fetched, "ABC" is a hit.
    // The query itself gets the spelling of the call that missed.
    const std::string key = UpperCase(aKeyValue);
    const TDateTime now = fNow();
    if (auto it = fEntries.find(key); it != fEntries.end()) {
        // Use extends the 10 minutes only; DateTime_Insertion stays, so a constantly used answer
        // still reaches the 30-minute limit.
        it->second.DateTime_LastUse = now;
        ++it->second.HitCount;
        return it->second.Value;
    }
    // Tested only after the search: remembered answers remain available without a transaction, a
    // new key does not.
    if (!fLiveSQL) RaiseDeveloperError("The live query has no transaction.");
    fLiveSQL->Params(0).SetAsString(aKeyValue);
    fLiveSQL->Open();
    // No row gives an empty value, which is remembered like any other; callers cannot tell it from
    // a row with a blank value. The field must be read before Close.
    std::string value = fLiveSQL->Eof() ? std::string() : TrimRight(fLiveSQL->Fields(0).AsString());
    fLiveSQL->Close();
    // HitCount starts at 0, so it counts the answers given from memory and not the first fetch.
    fEntries[key] = TcLiveSQLCacheEntry{aKeyValue, value, now, now, 0};
    return value;
}

// ----------------------------------------------------------- cached query

TcmRecordClass CachedQueryClass() {
    return gCachedQueryClass ? gCachedQueryClass : RecordClassOf<TcmCachedQuery>();
}

void SetCachedQueryClass(TcmRecordClass aClass) {
    gCachedQueryClass = aClass;
}

TcmDatabaseClass CacheDBClass() {
    return gCacheDBClass ? gCacheDBClass : DatabaseClassOf<TcCacheDB>();
}

void SetCacheDBClass(TcmDatabaseClass aClass) {
    gCacheDBClass = aClass;
}

TcmCachedQuery::~TcmCachedQuery() = default;

// Null when the record lives in a database of another class; callers check for this before they
// ask for the transaction.
TcCacheDB* TcmCachedQuery::CacheDB() const {
    return dynamic_cast<TcCacheDB*>(Table()->DataBase());
}

int32_t TcmCachedQuery::ID() const {
    return Number(*this, ColumnNrByIdentifier("ID"));
}

std::string TcmCachedQuery::SQL() const {
    const int column = ColumnNrByIdentifier("SQL");
    return column < 0 ? std::string() : const_cast<TcmCachedQuery*>(this)->GetAsMemo(column);
}

// Derives the fields from the record's columns. It runs again from `TcCacheDB::Init`, since the
// custom order can be seen only when the result table exists.
void TcmCachedQuery::InitVariables() {
    fIdentifier = Text(*this, ColumnNrByIdentifier("IDENTIFIER"));
    const std::string type = Text(*this, ColumnNrByIdentifier("ORV$CACHEDQUERYTYPE"));
    // A missing, null or blank type counts as C; of a longer text only the first letter matters.
    fType = type.empty() || type[0] == ' ' ? 'C' : type[0];
    // C and F rows come with the cache, so they start as fetched; D, Z and L start as not fetched.
    fFetched = fType == 'C' || fType == 'F';
    fAddAllowed = IsYes(*this, ColumnNrByIdentifier("ADDALLOWED"), false);
    fLinkToMaster = IsYes(*this, ColumnNrByIdentifier("LINKTOMASTER"), false);
    fRestricted = IsYes(*this, ColumnNrByIdentifier("RESTRICTED"), true);
    const int displayLength = ColumnNrByIdentifier("DISPLAYLENGTH");
    // Separates a length of 0 from no length: 0 in the column gives forced with length 0, null
    // gives not forced with length 0.
    fDisplayLengthForced = displayLength >= 0 && !IsNull(displayLength);
    fDisplayLength = Number(*this, displayLength);
    fAddForm = Number(*this, ColumnNrByIdentifier("ADDFORM"));
    fViewForm = Number(*this, ColumnNrByIdentifier("VIEWFORM"));
    // the custom order belongs to the result table
    const TcmTable* result =
        fIdentifier.empty() ? nullptr : Table()->DataBase()->TableByIdentifier(fIdentifier);
    fHasCustomOrder = result && result->IndexByIdentifier("ORV$CUSTOMORDER") >= 0;
    const int sqlColumn = ColumnNrByIdentifier("SQL");
    // Only a memo that is already retrieved is reduced to its last statement; the write is skipped
    // when nothing would change.
    if (sqlColumn >= 0 && !IsNull(sqlColumn) && IsRetrieved(sqlColumn)) {
        const std::string sql = GetAsMemo(sqlColumn);
        const std::string last = ExtractLastStatementFromSQL(sql, ";");
        if (last != sql) SetAsMemo(sqlColumn, last);
    }
}

// F and L never fetch into a table, and Z already stands at not fetched after each `Fetch`, so the
// flag is cleared for the remaining types only.
void TcmCachedQuery::Invalidate() {
    if (fType != 'F' && fType != 'L' && fType != 'Z') fFetched = false;
}

// A given transaction goes before the one the cache database holds. When there is no result table
// it returns without an error and the query stays unfetched.
void TcmCachedQuery::Fetch(TcTransaction* aTA) {
    if (fFetched || fType == 'F' || fType == 'L') return;
    TcmDatabase& db = *Table()->DataBase();
    if (!db.TableByIdentifier(fIdentifier)) return;
    TcCacheDB* cacheDB = CacheDB();
    TcTransaction* ta = aTA ? aTA : cacheDB ? cacheDB->FetchTransaction() : nullptr;
    // Checked before the rows are removed, so a call without a transaction leaves the old rows in
    // place.
    if (!ta) RaiseDeveloperErrorFmt("No transaction to fetch the cached query %s.", {fIdentifier});
    // The old rows go first, as the whole result is read again. If filling then raises, fFetched
    // is still false and the next call starts over.
    db.TableByIdentifier(fIdentifier)->KillAll();
    TcInterBaseToMemDB::PopulateMemDBTable(db, *ta, fIdentifier, {"ORV$SYNC"}, SQL());
    // Z never counts as fetched, so its next use comes through here again.
    fFetched = fType != 'Z';
    // Goes up with each completed fill, so a holder of an older number can see that the rows were
    // replaced.
    ++fFetchVersion;
}

// Looks up one value by key. An unknown key gives empty text, whereas an unknown column name
// raises an error.
std::string TcmCachedQuery::GetValue(const std::string& aKeyValue, TcTransaction* aTA,
                                     const std::string& aColumnIdentifier) {
    TcCacheDB* cacheDB = CacheDB();
    TcTransaction* ta = aTA ? aTA : cacheDB ? cacheDB->FetchTransaction() : nullptr;
    if (fType == 'L') {
        // The live cache is made on first use and then kept; later calls only hand it the
        // transaction of the moment.
        if (!fCache)
            fCache = std::make_unique<TcLiveSQLCache>(ta, SQL());
        else
            fCache->SetTransaction(ta);
        // An empty key is answered without running the query or storing an entry.
        return aKeyValue.empty() ? std::string() : fCache->Fetch(aKeyValue);
    }
    Fetch(aTA);
    TcmTable* result = Table()->DataBase()->TableByIdentifier(fIdentifier);
    // A missing result table gives this text as the value; no error is raised.
    if (!result) return "Error fetching data";
    int column;
    if (!aColumnIdentifier.empty()) {
        column = result->ColumnByIdentifier(aColumnIdentifier);
        if (column < 0) RaiseDeveloperErrorFmt("Column %s not found.", {aColumnIdentifier});
    } else {
        // Without a name the second column is taken, beside the key in column 0; a table of one
        // column returns the key itself.
        column = result->NrColumns() > 1 ? 1 : 0;
    }
    TcmRecord* record = FindByKeyColumn(*result, aKeyValue);
    return record ? record->Nvl(column, "") : std::string();
}

bool TcmCachedQuery::DependsOnTable(int32_t aTableID) const {
    TcmTable* dependencies = Table()->DataBase()->TableByIdentifier("ODB$CACHEDQUERYDEPENDANCY");
    if (!dependencies) return false;
    const int32_t index = dependencies->IndexByIdentifier("UC1_ODB$CACHEDQUERYDEPENDANCY");
    if (index < 0) return false;
    // The key values stand in index order, table first: table 12 and query 7 are searched as "12",
    // "7".
    return dependencies->Find(
               index, std::vector<std::string>{std::to_string(aTableID), std::to_string(ID())}) != nullptr;
}

// Passes a table change on to this query. D is dropped and the hook is called; C also marks the
// session's cache as changed and reports the lookup. The other types ignore the change.
void TcmCachedQuery::DependingTableContentChanged(IcCacheDBSession& aSession, int32_t aTableID) {
    if (fType == 'D') {
        Invalidate();
        if (TcCacheDB* cacheDB = aSession.CacheDB()) cacheDB->CachedQueryInvalidated(*this);
    } else if (fType == 'C') {
        TcCacheDB* cacheDB = aSession.CacheDB();
        // A change of a supertype table leaves C lookups as they are; D queries above are
        // invalidated for such tables too.
        if (cacheDB && cacheDB->IsSuperTypeTable(aTableID)) return;
        Invalidate();
        aSession.SetCacheDBChanged(true);
        aSession.HandleLookupDefinitionChange(fIdentifier);
    }
}

// ------------------------------------------------------------- cache db

TcCacheDB::TcCacheDB() {
    // During construction a virtual call cannot reach a subclass; the qualified name makes plain
    // that only this class's version runs here.
    TcCacheDB::Init();
}

void TcCacheDB::Init() {
    TcmDatabase::Init();
    // the cached queries see their result tables only once all tables are there
    if (TcmTable* queries = TableByIdentifier("ORV$CACHEDQUERY"))
        for (int32_t i = 0; i < queries->Count(); ++i)
            if (auto* query = RecordAs<TcmCachedQuery>(queries->Records(i))) query->InitVariables();
    // Init can run more than once, so the list is rebuilt from empty. The early returns below
    // leave it empty, and then no table counts as a supertype.
    fSuperTypeTableIDs.clear();
    TcmTable* tables = TableByIdentifier("ORV$TABLE");
    if (!tables) return;
    const int32_t column = tables->ColumnByIdentifier("SUPERTYPE_");
    if (column < 0) return;
    for (int32_t i = 0; i < tables->Count(); ++i) {
        TcmRecord* record = tables->Records(i);
        if (record->IsNull(column)) continue;
        const int32_t id = static_cast<int32_t>(std::stol(record->GetAsString(column)));
        // Inserting at the lower bound keeps the list sorted and without duplicates, as
        // `IsSuperTypeTable` needs for its binary search: 30, 10, 30, 20 ends as 10, 20, 30.
        auto it = std::lower_bound(fSuperTypeTableIDs.begin(), fSuperTypeTableIDs.end(), id);
        if (it == fSuperTypeTableIDs.end() || *it != id) fSuperTypeTableIDs.insert(it, id);
    }
}

// Both pointers are kept but not owned; they must stay valid while the cache uses them or be
// replaced by another call.
void TcCacheDB::InitSession(IcCacheDBSession* aSession, TcTransaction* aTA) noexcept {
    fSession = aSession;
    fTA = aTA;
}

void TcCacheDB::CachedQueryInvalidated(TcmCachedQuery&) {}

TcmCachedQuery* TcCacheDB::AsCachedQuery(TcmRecord* aRecord) const {
    return RecordAs<TcmCachedQuery>(aRecord);
}

TcmCachedQuery* TcCacheDB::GetCachedQueryByID(int32_t aID) const {
    TcmTable* queries = TableByIdentifier("ORV$CACHEDQUERY");
    return queries ? AsCachedQuery(queries->Find(aID)) : nullptr;
}

TcmCachedQuery* TcCacheDB::GetCachedQueryByIdentifier(const std::string& aIdentifier) const {
    TcmTable* queries = TableByIdentifier("ORV$CACHEDQUERY");
    if (!queries) return nullptr;
    const int32_t index = queries->IndexByIdentifier("IX1_ORV$CACHEDQUERY");
    // The search goes by the upper-cased identifier; without the index the answer is null, with no
    // scan in its place.
    return index < 0 ? nullptr : AsCachedQuery(queries->Find(index, UpperCase(aIdentifier)));
}

// Follows the chain from table name to table ID, from there to the column's ID, then to the
// derived column with that ID and at last to its cached query. A missing link anywhere gives null.
TcmCachedQuery* TcCacheDB::GetCachedQueryForColumn(const std::string& aTableIdentifier,
                                                   const std::string& aColumnIdentifier) const {
    TcmTable* tables = TableByIdentifier("ORV$TABLE");
    TcmTable* columns = TableByIdentifier("ORV$COLUMN");
    TcmTable* derived = TableByIdentifier("ODB$DERIVEDCOLUMN");
    if (!tables || !columns || !derived) return nullptr;
    const int32_t tableIndex = tables->IndexByIdentifier("UC1_ORV$TABLE");
    const int32_t columnIndex = columns->IndexByIdentifier("UC1_ORV$COLUMN");
    if (tableIndex < 0 || columnIndex < 0) return nullptr;
    TcmRecord* table = tables->Find(tableIndex, UpperCase(aTableIdentifier));
    if (!table) return nullptr;
    TcmRecord* column = columns->Find(
        columnIndex, std::vector<std::string>{table->GetAsString(tables->ColumnByIdentifier("ID")),
                                              UpperCase(aColumnIdentifier)});
    if (!column) return nullptr;
    TcmRecord* derivedColumn = derived->Find(column->GetAsString(columns->ColumnByIdentifier("ID")));
    if (!derivedColumn) return nullptr;
    const int32_t queryColumn = derived->ColumnByIdentifier("ORV$CACHEDQUERY");
    const int32_t id = queryColumn < 0 || derivedColumn->IsNull(queryColumn)
                           ? -1
                           : static_cast<int32_t>(std::stol(derivedColumn->GetAsString(queryColumn)));
    return id < 0 ? nullptr : GetCachedQueryByID(id);
}

bool TcCacheDB::IsLookupTable(const std::string& aIdentifier) const {
    TcmCachedQuery* query = GetCachedQueryByIdentifier(aIdentifier);
    // L queries have no result table to show, so they are not lookup tables; an unknown identifier
    // is not one either.
    return query && query->Type() != 'L';
}

bool TcCacheDB::IsSuperTypeTable(int32_t aTableID) const {
    return std::binary_search(fSuperTypeTableIDs.begin(), fSuperTypeTableIDs.end(), aTableID);
}

// Reads what is in memory and starts no fetch. Only a missing record gives false; a missing table
// or column raises. A null value gives true with empty text.
bool TcCacheDB::FindValue(const std::string& aTableIdentifier, const std::string& aKeyValue,
                          std::string& aValue, const std::string& aColumnName) const {
    aValue.clear();
    TcmTable* table = TableByIdentifier(aTableIdentifier);
    if (!table) RaiseInternalErrorFmt("TcCacheDB.GetValue", "Table %s not found.", {aTableIdentifier});
    // Column 1 is the default, so a table with a single column raises unless a column is named.
    const int32_t column = aColumnName.empty() ? 1 : table->ColumnByIdentifier(aColumnName);
    if (column < 0 || column >= table->NrColumns())
        RaiseInternalErrorFmt("TcCacheDB.GetValue", "Column %s not found.", {aColumnName});
    TcmRecord* record = table->Find(aKeyValue);
    if (!record) return false;
    aValue = record->Nvl(column, "");
    return true;
}

std::string TcCacheDB::GetValue(const std::string& aTableIdentifier, const std::string& aKeyValue,
                                const std::string& aColumnName) const {
    std::string value;
    if (!FindValue(aTableIdentifier, aKeyValue, value, aColumnName))
        RaiseInternalErrorFmt("TcCacheDB.GetValue", "Record %s not found.", {aKeyValue});
    return value;
}

void TcCacheDB::TableChanged(int32_t aTableID) {
    TcmTable* dependencies = TableByIdentifier("ODB$CACHEDQUERYDEPENDANCY");
    if (!dependencies) return;
    const int32_t index = dependencies->IndexByIdentifier("UC1_ODB$CACHEDQUERYDEPENDANCY");
    const int32_t queryColumn = dependencies->ColumnByIdentifier("ORV$CACHEDQUERY");
    if (index < 0 || queryColumn < 0) return;
    std::vector<TcmCachedQuery*> queries;
    std::unique_ptr<TcmSearchResult> cursor;
    // Only the first key column, the table ID, is given, so the cursor walks all queries that
    // depend on this table.
    for (TcmRecord* record = dependencies->FindFirst(index, cursor, aTableID); record;
         record = dependencies->FindNext(cursor.get()))
        if (TcmCachedQuery* query =
                GetCachedQueryByID(static_cast<int32_t>(std::stol(record->GetAsString(queryColumn)))))
            queries.push_back(query);
    // The search is closed before any query is told, so the session's handlers run with no cursor
    // open on the dependency table.
    dependencies->FindClose(cursor);
    for (TcmCachedQuery* query : queries) {
        // Without a session the same rules by type apply, but nobody is notified and the D hook is
        // not called.
        if (fSession)
            query->DependingTableContentChanged(*fSession, aTableID);
        else if (query->Type() == 'D' || (query->Type() == 'C' && !IsSuperTypeTable(aTableID)))
            query->Invalidate();
    }
}

void TcCacheDB::TableChanged(const std::string& aIdentifier) {
    TcmTable* tables = TableByIdentifier("ORV$TABLE");
    const int32_t index = tables ? tables->IndexByIdentifier("UC1_ORV$TABLE") : -1;
    // A missing table list, index or record all end as null here and raise the same error.
    TcmRecord* table = index < 0 ? nullptr : tables->Find(index, UpperCase(aIdentifier));
    if (!table) RaiseDeveloperErrorFmt("Unable to find table %s.", {aIdentifier});
    TableChanged(static_cast<int32_t>(std::stol(table->GetAsString(tables->ColumnByIdentifier("ID")))));
}

// Uses the classes installed at this moment, so a front end has to set its subclasses before a
// cache is loaded.
TcmCustomClassDefinitions TcCacheDB::ClassDefinitions() {
    TcmCustomClassDefinitions definitions;
    definitions.SetDatabaseClass(CacheDBClass());
    definitions.AddDefinition("ORV$CACHEDQUERY", TableClassOf<TcmTable>(), CachedQueryClass());
    return definitions;
}

std::unique_ptr<TcmTableView> CreateCachedQueryTableView(TcmTable& aTable, bool& aCustomOrder) {
    auto view = std::make_unique<TcmTableView>("TMP$" + aTable.Identifier(), &aTable);
    int32_t index = aTable.IndexByIdentifier("ORV$CUSTOMORDER");
    aCustomOrder = index >= 0;
    if (index < 0) index = aTable.IndexByIdentifier("ORV$VALUEORDER");
    if (index < 0) index = aTable.IndexByIdentifier("ORV$KEYORDER");
    // With none of the three orders index 0 is used. If the custom order is missing and the value
    // order is index 2, the view gets 2 and aCustomOrder is false.
    view->SetIndexNr(index > 0 ? index : 0);
    return view;
}

} // namespace vor
