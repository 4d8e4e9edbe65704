/*
 * Answers look-ups of tables, columns, views, permissions, cached queries, foreign keys and
 * filters from the in-memory tables of a cache database, and builds such a database from its
 * stored copy. The constructor fetches most table pointers once; a look-up then goes through an
 * index or an ID to a record and copies its fields out by column name. A table, index or row that
 * is not there gives an empty result or 0 instead of an error. Basic table and column questions
 * are passed on to `fMetadata`, which works on the same cache, while workflow nodes need a
 * statement on the transaction. The catalog owns neither cache nor transaction, so both must
 * outlive it.
 */
#include "platform/views/cache_db_view_catalog.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/cache_storage.hpp"

namespace vor {

namespace {

// A null table gives -1, which the callers test together with an unknown column.
int Column(const TcmTable* aTable, std::string_view aIdentifier) {
    return aTable ? aTable->ColumnByIdentifier(aIdentifier) : -1;
}

// A missing column, a null field and an empty text all come back as the same empty string; where
// the difference matters, test `IsNull` first, as `FindView` does for the script.
std::string Text(const TcmRecord& aRecord, const TcmTable* aTable, std::string_view aColumn) {
    const int column = Column(aTable, aColumn);
    return column < 0 || aRecord.IsNull(column) ? std::string() : aRecord.GetAsString(column);
}

// Goes through the text form because `std::stol` stops at the first character that is not a digit:
// "42" and "42.00" both give 42. Null or a missing column gives 0, which callers read as "no ID";
// text that does not start with a number throws.
int Integer(const TcmRecord& aRecord, const TcmTable* aTable, std::string_view aColumn) {
    const int column = Column(aTable, aColumn);
    if (column < 0 || aRecord.IsNull(column)) return 0;
    // key columns come over as integers or as decimals without a fraction
    return static_cast<int>(std::stol(aRecord.GetAsString(column)));
}

} // namespace

TcCacheDBViewCatalog::TcCacheDBViewCatalog(TcCacheDB& aCacheDB, TcTransaction* aTransaction)
    : fCacheDB(aCacheDB), fMetadata(aCacheDB), fTransaction(aTransaction),
      fTables(aCacheDB.TableByIdentifier("ORV$TABLE")), fColumns(aCacheDB.TableByIdentifier("ORV$COLUMN")),
      fDerivedTables(aCacheDB.TableByIdentifier("ODB$DERIVEDTABLE")),
      fViews(aCacheDB.TableByIdentifier("ORV$VIEW")),
      fPermissions(aCacheDB.TableByIdentifier("ORV$PERMISSION")),
      fCachedQueries(aCacheDB.TableByIdentifier("ORV$CACHEDQUERY")),
      fForeignKeys(aCacheDB.TableByIdentifier("ORV$FOREIGNKEY")),
      fFilters(aCacheDB.TableByIdentifier("ORV$FILTER")),
      fFilterOperators(aCacheDB.TableByIdentifier("ORV$FILTEROPERATOR")) {}

// aValues must follow the order of the key columns, e.g. the view type before the identifier for
// "ORV$VIEWTYPE,IDENTIFIER". Values are compared as passed, so callers upper-case identifiers
// beforehand.
TcmRecord* TcCacheDBViewCatalog::FindByIndex(TcmTable* aTable, const char* aIndex, const char* aKey,
                                             const std::vector<std::string>& aValues) const {
    const int32_t index = aTable ? IndexByIdentifierOrKey(*aTable, aIndex, aKey) : -1;
    return index < 0 ? nullptr : aTable->Find(index, aValues);
}

// Since 0 stands for "not found", a row whose ID is null or 0 counts as absent, also for the
// `...Exists` methods built on this.
int TcCacheDBViewCatalog::IDByIdentifier(TcmTable* aTable, const char* aIndex,
                                         std::string_view aIdentifier) const {
    TcmRecord* record = FindByIndex(aTable, aIndex, "IDENTIFIER", {UpperCase(aIdentifier)});
    return record ? Integer(*record, aTable, "ID") : 0;
}

int TcCacheDBViewCatalog::TableID(std::string_view aIdentifier) {
    return fMetadata.TableID(aIdentifier);
}

int TcCacheDBViewCatalog::ColumnID(int aTableID, std::string_view aIdentifier) {
    return fMetadata.ColumnID(aTableID, aIdentifier);
}

std::optional<std::vector<std::string>> TcCacheDBViewCatalog::TableColumns(int aTableID) {
    return fMetadata.TableColumns(aTableID);
}

std::optional<TcTableRow> TcCacheDBViewCatalog::FindTable(std::string_view aIdentifier) {
    TcmRecord* record = FindByIndex(fTables, "UC1_ORV$TABLE", "IDENTIFIER", {UpperCase(aIdentifier)});
    if (!record) return std::nullopt;
    TcTableRow row;
    row.ID = Integer(*record, fTables, "ID");
    row.Identifier = Text(*record, fTables, "IDENTIFIER");
    row.Name = Text(*record, fTables, "NAME");
    row.IsLookup = Text(*record, fTables, "ISLOOKUP");
    row.IsVirtual = Text(*record, fTables, "ISVIRTUAL");
    row.IsSystem = Text(*record, fTables, "ISSYSTEM");
    row.PluralName = Text(*record, fTables, "PLURALNAME");
    return row;
}

// No value means that the table has no derived row; an empty string means that the row exists but
// its flag is null.
std::optional<std::string> TcCacheDBViewCatalog::DerivedTableFullTableScan(int aTableID) {
    TcmRecord* record = fDerivedTables ? fDerivedTables->Find(aTableID) : nullptr;
    if (!record) return std::nullopt;
    return Text(*record, fDerivedTables, "FULLTABLESCANALLOWED");
}

std::optional<TcViewRow> TcCacheDBViewCatalog::FindView(std::string_view aViewType,
                                                        std::string_view aIdentifier) {
    // Only the identifier is upper-cased; the view type has to arrive in the case in which it is
    // stored.
    TcmRecord* record = FindByIndex(fViews, "UC1_ORV$VIEW", "ORV$VIEWTYPE,IDENTIFIER",
                                    {std::string(aViewType), UpperCase(aIdentifier)});
    if (!record) return std::nullopt;
    TcViewRow row;
    row.ID = Integer(*record, fViews, "ID");
    row.ViewType = aViewType;
    row.Identifier = UpperCase(aIdentifier);
    row.Name = Text(*record, fViews, "NAME");
    const int script = Column(fViews, "VIEWSCRIPT");
    if (script >= 0 && !record->IsNull(script)) row.ViewScript = record->GetAsMemo(script);
    // The permission is set only when the field holds a value, so a view without one is not given
    // the ID 0.
    const int permission = Column(fViews, "ORV$PERMISSION");
    if (permission >= 0 && !record->IsNull(permission))
        row.Permission = Integer(*record, fViews, "ORV$PERMISSION");
    row.IsSystem = Text(*record, fViews, "ISSYSTEM");
    return row;
}

bool TcCacheDBViewCatalog::PermissionExists(std::string_view aIdentifier) {
    return IDByIdentifier(fPermissions, "UC1_ORV$PERMISSION", aIdentifier) != 0;
}

int TcCacheDBViewCatalog::CachedQueryID(std::string_view aIdentifier) {
    return IDByIdentifier(fCachedQueries, "IX1_ORV$CACHEDQUERY", aIdentifier);
}

bool TcCacheDBViewCatalog::ForeignKeyExists(std::string_view aIdentifier) {
    return IDByIdentifier(fForeignKeys, "IX1_ORV$FOREIGNKEY", aIdentifier) != 0;
}

int TcCacheDBViewCatalog::FilterID(std::string_view aIdentifier) {
    return IDByIdentifier(fFilters, "UC1_ORV$FILTER", aIdentifier);
}

int TcCacheDBViewCatalog::FilterOperatorID(std::string_view aIdentifier) {
    // the lowest ID among the operators of that identifier, case ignored
    if (!fFilterOperators) return 0;
    const std::string wanted = UpperCase(aIdentifier);
    int found = 0;
    // Walks all records instead of using an index, because several may match and the stored
    // identifier is upper-cased for the comparison too.
    for (int32_t i = 0; i < fFilterOperators->Count(); ++i) {
        const TcmRecord& record = *fFilterOperators->Records(i);
        if (UpperCase(Text(record, fFilterOperators, "IDENTIFIER")) != wanted) continue;
        const int id = Integer(record, fFilterOperators, "ID");
        // A found of 0 means no match yet. Matching IDs 12, 5 and 9 take found from 0 to 12, then
        // to 5, where it stays.
        if (found == 0 || id < found) found = id;
    }
    return found;
}

bool TcCacheDBViewCatalog::WorkflowNodeExists(int aID) {
    if (!fTransaction) return true;
    // Runs a statement at every call; the node exists when the opened query has at least one row.
    auto q = fTransaction->CreateQry(Format("SELECT ID FROM Orv$AC_Node WHERE ID = %d", {aID}));
    q->Open();
    return !q->Eof();
}

std::unique_ptr<TcCacheDB> LoadStoredCacheDB(TcTransaction& aTransaction, int32_t aMetaVersion,
                                             const std::vector<std::string>& aFiles) {
    const TcmCustomClassDefinitions definitions = TcCacheDB::ClassDefinitions();
    // Whether aFiles is empty decides both the first argument and the last: false and -1 without
    // files, true and 0 with them. Keep the two in step.
    std::unique_ptr<TcmDatabase> loaded =
        RetrieveMemDBFromDatabaseOrFile(!aFiles.empty(), true, aFiles, &definitions, aMetaVersion < 30,
                                        cCacheDBIdentifier, &aTransaction, aFiles.empty() ? -1 : 0);
    if (!loaded) return nullptr;
    auto* cache = dynamic_cast<TcCacheDB*>(loaded.get());
    if (!cache) RaiseInternalError("LoadStoredCacheDB", "The stored cache is not a cache database.");
    // Ownership moves only after the cast has succeeded; until then `loaded` still frees the
    // object if an error is raised. From here `result` does so, also when the mapping or the
    // session set-up throws.
    loaded.release();
    std::unique_ptr<TcCacheDB> result(cache);
    CreateCacheDBMapping(aMetaVersion, *result);
    result->InitSession(nullptr, &aTransaction);
    return result;
}

} // namespace vor

namespace vor {

// Follows a chain: table ID, column row, derived column, then domain and cached query. A break in
// the first three gives no value at all; a missing domain or cached query just leaves its fields
// unset.
std::optional<TcBaseColumnRow> TcCacheDBViewCatalog::FindBaseColumn(std::string_view aTable,
                                                                    std::string_view aColumn) {
    const int tableID = TableID(aTable);
    if (tableID == 0) return std::nullopt;
    TcmRecord* column = FindByIndex(fColumns, "UC1_ORV$COLUMN", "ORV$TABLE,IDENTIFIER",
                                    {std::to_string(tableID), UpperCase(aColumn)});
    if (!column) return std::nullopt;
    const int id = Integer(*column, fColumns, "ID");
    TcmTable* derivedColumns = fCacheDB.TableByIdentifier("ODB$DERIVEDCOLUMN");
    // The derived column is found under the ID of the column itself, so the two tables share their
    // key.
    TcmRecord* derived = derivedColumns ? derivedColumns->Find(id) : nullptr;
    if (!derived) return std::nullopt;
    // Unlike `Text`, this keeps "no value" apart from an empty string. The record is tested before
    // the table is used, so both may be null.
    auto value = [](TcmRecord* aRecord, TcmTable* aTable,
                    std::string_view aName) -> std::optional<std::string> {
        const int c = aRecord ? Column(aTable, aName) : -1;
        if (c < 0 || aRecord->IsNull(c)) return std::nullopt;
        return aRecord->GetAsString(c);
    };
    TcmTable* domains = fCacheDB.TableByIdentifier("ORV$DOMAIN");
    const int domainID = Integer(*column, fColumns, "ORV$DOMAIN");
    TcmRecord* domain = domains && domainID ? domains->Find(domainID) : nullptr;
    TcBaseColumnRow row;
    row.ID = id;
    // The data type is the one text here that falls back to an empty string; the others stay unset
    // when there is no value.
    row.DataType = value(domain, domains, "DATATYPE").value_or("");
    row.Name = value(derived, derivedColumns, "NAME");
    row.ShortName = value(derived, derivedColumns, "SHORTNAME");
    // The derived column stores the cached query's ID, but the row carries its identifier; an ID
    // of 0 or one without a record leaves `Lookup` unset.
    const int lookupID = Integer(*derived, derivedColumns, "ORV$CACHEDQUERY");
    TcmRecord* lookup = fCachedQueries && lookupID ? fCachedQueries->Find(lookupID) : nullptr;
    row.Lookup = value(lookup, fCachedQueries, "IDENTIFIER");
    row.Length = value(domain, domains, "LENGTH_");
    row.Required = value(derived, derivedColumns, "REQUIRED");
    row.Scale = value(domain, domains, "SCALE_");
    row.DisplayFormat = value(derived, derivedColumns, "DISPLAYFORMAT");
    row.DisplayLength = value(derived, derivedColumns, "DISPLAYLENGTH");
    row.DisplayHeight = value(derived, derivedColumns, "DISPLAYHEIGHT");
    row.EditFormat = value(derived, derivedColumns, "EDITFORMAT");
    row.TabStop = value(derived, derivedColumns, "TABSTOP");
    return row;
}

} // namespace vor
