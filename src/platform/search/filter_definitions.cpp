/*
 * Finds, writes and removes search definitions as rows of the session's cache database.
 * GetFilterOrCreateFilterForMDS first looks for the definition a dataset names; failing that, it
 * collects search fields and filter values and passes them through CreateTempFilterDefinition to
 * CreateFilterDefinition, which writes one filter row, one definition row and the condition and
 * result column rows. These rows are linked by the filter's ID, which is also what callers keep
 * and hand to DestroyFilterDefinition. The "Temp." prefix of the identifier is the sole mark that
 * tells a removable definition from a permanent one, so creation and both checks depend on it.
 */
#include "platform/search/filter_definitions.hpp"

#include <memory>
#include <set>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "memdb/memory_database.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/search_cache.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/dataset_def.hpp"

namespace vor {

namespace {

using namespace search_cache;

// These names go to the cache lookups and internal errors as the place a failure comes from.
constexpr const char* kGetFilter = "_lFilter.GetFilterOrCreateFilterForMDS";
constexpr const char* kCreateFilter = "_lFilter.CreateFilterDefinition";
constexpr const char* kDestroyFilter = "_lFilter.DestroyFilterDefinition";

//! Adds a row of the values by column number; the table owns it afterwards.
void AddRow(TcmTable& aTable, const std::vector<std::pair<int32_t, std::string>>& aValues) {
    TcmRecordPtr record(aTable.NewRecord());
    // A negative column number is skipped, so a caller may pass the result of a column lookup that
    // found nothing.
    for (const auto& [column, value] : aValues)
        if (column >= 0) record->SetAsString(column, value);
    // The smart pointer lets go after Add has returned; if Add throws, the record is still freed
    // here.
    aTable.Add(record.get());
    record.release();
}

//! The columns of one table in the cache database, with their datatypes.
class TTableColumns {
public:
    TTableColumns(TcCacheDB& aCacheDB, int32_t aTableID)
        : fColumns(CacheTable(aCacheDB, tblColumn, kCreateFilter)),
          fDomains(CacheTable(aCacheDB, tblDomain, kCreateFilter)), fTableID(aTableID) {}

    //! The column of the table with that identifier (case ignored); nullptr when none.
    TcmRecord* Find(const std::string& aIdentifier) const {
        // The index is searched with two texts, the table's ID and the identifier. The spelling as
        // given is tried first and the upper-case one second, so "Name" finds a column stored as
        // "Name" or as "NAME".
        const std::string table = std::to_string(fTableID);
        TcmRecord* column =
            fColumns.Find(idxColumn_Orv_Table_Identifier, std::vector<std::string>{table, aIdentifier});
        if (!column)
            column = fColumns.Find(idxColumn_Orv_Table_Identifier,
                                   std::vector<std::string>{table, UpperCase(aIdentifier)});
        return column;
    }
    //! Every column of the table in its column order.
    std::vector<TcmRecord*> All() const {
        return RowsOfFilter(fColumns, idxColumn_Orv_Table_SeqNr, fTableID);
    }
    int32_t ID(const TcmRecord& aColumn) const { return aColumn.Nvl(fldColumn_ID, -1); }
    std::string Identifier(const TcmRecord& aColumn) const { return aColumn.Nvl(fldColumn_Identifier, ""); }
    //! The domain's datatype code ("MEM", "BLB", ...); empty without domain.
    std::string Datatype(const TcmRecord& aColumn) const {
        // A column without a domain reads as -1 and gets an empty datatype, which makes it neither
        // blob nor memo, so it can become a condition.
        const int32_t domainID = aColumn.Nvl(fldColumn_Orv_Domain, -1);
        TcmRecord* domain = domainID < 0 ? nullptr : fDomains.Find(domainID);
        return domain ? Trim(domain->Nvl(fldDomain_Datatype, "")) : std::string();
    }
    bool IsBlob(const TcmRecord& aColumn) const { return SameText(Datatype(aColumn), "BLB"); }
    bool IsMemo(const TcmRecord& aColumn) const { return SameText(Datatype(aColumn), "MEM"); }
    int32_t TableID() const noexcept { return fTableID; }

private:
    TcmTable& fColumns;
    TcmTable& fDomains;
    int32_t fTableID;
};

//! The identifier of a column-list entry: its column's, else its own text;
//! empty for the column of another table (a joined one).
std::string EntryIdentifier(const TStringList& aColumns, int aIndex, int32_t aTableID) {
    // The cast relies on the caller: an entry's object must be a TcColumnInfo or null.
    const auto* column = static_cast<const TcColumnInfo*>(aColumns.Objects(aIndex));
    if (!column) return Trim(aColumns[aIndex]);
    // A column is turned away when its table has a positive ID that differs from aTableID. One
    // without a table, or whose table has no positive ID, is still looked up by its identifier.
    if (column->Table && column->Table->ID > 0 && column->Table->ID != aTableID) return {};
    return column->Identifier;
}

// A null list and an empty one count as the same, and both lead to a definition over all columns
// of the table.
bool HasList(const TStringList* aColumns) {
    return aColumns && !aColumns->Empty();
}

//! The listed columns that exist in the table, "-" entries skipped, in list order.
std::vector<TcmRecord*> ListedColumns(const TTableColumns& aTable, const TStringList& aColumns) {
    // Entries that match no column of the table are dropped without an error, and a column listed
    // twice appears twice. With "Name", "-", "Nope", "City" in a table that has Name and City, the
    // result is Name, City.
    std::vector<TcmRecord*> columns;
    for (int i = 0; i < aColumns.Count(); ++i) {
        if (Trim(aColumns[i]) == "-") continue;
        const std::string identifier = EntryIdentifier(aColumns, i, aTable.TableID());
        if (TcmRecord* column = identifier.empty() ? nullptr : aTable.Find(identifier))
            columns.push_back(column);
    }
    return columns;
}

} // namespace

int32_t FilterIDByIdentifier(TcVorTransaction& aCT, const std::string& aIdentifier) {
    // An empty identifier gives -1 without touching the cache, so a dataset that names no
    // definition goes on to get a temporary one.
    if (aIdentifier.empty()) return -1;
    TcmTable& filters =
        CacheTable(CacheOf(aCT, "_lFilter.FilterIDByIdentifier"), tblFilter, "_lFilter.FilterIDByIdentifier");
    // Upper-casing fits how CreateFilterDefinition stores identifiers.
    TcmRecord* filter = filters.Find(idxFilter_Identifier, UpperCase(aIdentifier));
    return filter ? filter->Nvl(fldFilter_ID, -1) : -1;
}

void GetFilterOrCreateFilterForMDS(const IcSearchFieldSource* aHandler, TcMetadataset& aMDS,
                                   const TStringList* aColumns, bool& aIsTempFilter, int32_t& aFilterID) {
    // An ID of 0 or more would be overwritten, and a temporary definition behind it could no
    // longer be removed, so the caller has to release it and reset the ID to -1 first.
    if (aFilterID >= 0) RaiseInternalError(kGetFilter, "Filter definition already created.");
    TcDatasetDef* def = aMDS.DatasetDef();
    if (!def) return;
    // The ID is -1 after this line when no definition is named or the named one is not in the
    // cache. With a custom filter the method then ends, and the caller has to accept an ID of -1.
    aFilterID = FilterIDByIdentifier(aMDS.CT(), def->GetStringAttribute(TcDatasetDef::idxSearchDefinition));
    if (def->CustomFilter()) return;

    // This is a reference to the dataset definition's own list, so the fields added below stay
    // there. A later call finds the list filled and does not ask the frames again.
    TStringList& searchFields = def->FieldList(TcDatasetDef::idxSearchFields);
    if (aColumns)
        for (int i = 0; i < aColumns->Count(); ++i) {
            void* column = aColumns->Objects(i);
            // An entry without an object is resolved by its field name. If that finds nothing, the
            // object stays null and the entry's text is used as the identifier later.
            if (!column) column = aMDS.FindColumnByFieldName(Trim((*aColumns)[i]));
            searchFields.AddObject((*aColumns)[i], column);
        }
    if (searchFields.Empty() && aHandler) {
        // The data columns of the frames that show this dataset, once per field.
        std::set<std::string> seen;
        for (const auto& frame : aHandler->FrameColumns(aMDS))
            for (TcColumnInfo* column : frame) {
                // Joined, computed and virtual columns have no plain column of the main table
                // behind them to compare with, and blobs cannot serve as conditions.
                if (!column || column->Joined || column->Expression || aMDS.VirtualColumnDef(*column) ||
                    column->Datatype == ldBlob)
                    continue;
                // insert reports false in second for a name already present. If two frames show
                // NAME and Name, the first one met is kept and sets the position.
                if (seen.insert(UpperCase(column->Fieldname)).second)
                    searchFields.AddObject(column->Fieldname, column);
            }
    }
    TStringList& resultFields = def->FieldList(TcDatasetDef::idxSearchResultFields);
    if (resultFields.Empty())
        for (int i = 0; i < searchFields.Count(); ++i)
            resultFields.AddObject(searchFields[i], searchFields.Objects(i));

    // A definition found by name ends the work here, as does a dataset without a main table.
    // aIsTempFilter is not written on these paths, so the caller must set it to false beforehand,
    // as ReleaseTempFilter does.
    if (aFilterID >= 0 || !aMDS.MainTable()) return;
    std::vector<TcFilterValue> values;
    for (const auto& item : def->FieldList(TcDatasetDef::idxFilterValue)) {
        std::string name, value;
        // An entry such as "Status = A" is split into the field "Status" and the value "A", both
        // trimmed. The field name is then replaced by the column's identifier, because the cache
        // knows columns by that.
        SplitString(item.Str, "=", name, value);
        if (TcColumnInfo* column = aMDS.FindColumnByFieldName(Trim(name)))
            values.push_back({column->Identifier, Trim(value)});
    }
    aFilterID = CreateTempFilterDefinition(aMDS.CT(), aMDS.MainTable()->Identifier, aMDS.KeyColumn(),
                                           def->GetYNAttribute(TcDatasetDef::idxFullTableScan), values,
                                           &searchFields);
    aIsTempFilter = true;
}

int32_t CreateTempFilterDefinition(TcVorTransaction& aCT, const std::string& aTableIdentifier,
                                   const TcColumnInfo* aSearchColumn, bool aFullTableScanAllowed,
                                   const std::vector<TcFilterValue>& aFilterValues,
                                   const TStringList* aColumns) {
    TcmTable& filters = CacheTable(CacheOf(aCT, kCreateFilter), tblFilter, kCreateFilter);
    // With new ID 57 and table Orders the identifier is "TEMP.57.ORDERS". The number serves to
    // make the name unique; the filter row takes its own ID from a further NewID call in
    // CreateFilterDefinition.
    const std::string identifier =
        UpperCase("Temp." + std::to_string(filters.NewID()) + "." + aTableIdentifier);
    return CreateFilterDefinition(aCT, identifier, aTableIdentifier, aFullTableScanAllowed, aFilterValues,
                                  aColumns, aSearchColumn);
}

int32_t CreateFilterDefinition(TcVorTransaction& aCT, const std::string& aIdentifier,
                               const std::string& aTableIdentifier, bool aFullTableScanAllowed,
                               const std::vector<TcFilterValue>& aFilterValues, const TStringList* aColumns,
                               const TcColumnInfo* aSearchColumn) {
    // Returns early with the existing ID, in which case the values and columns passed in are
    // ignored.
    if (const int32_t existing = FilterIDByIdentifier(aCT, aIdentifier); existing >= 0) return existing;
    TcCacheDB& cache = CacheOf(aCT, kCreateFilter);
    TcmTable& tables = CacheTable(cache, tblTable, kCreateFilter);
    TcmRecord* table = tables.Find(idxTable_Identifier, aTableIdentifier);
    // Tables are tried in the spelling given and then in upper case, like columns.
    if (!table) table = tables.Find(idxTable_Identifier, UpperCase(aTableIdentifier));
    if (!table) RaiseInternalErrorFmt(kCreateFilter, "Table %s not found.", {aTableIdentifier});
    const int32_t tableID = table->Nvl(fldTable_ID, -1);
    const TTableColumns columns(cache, tableID);

    // Every column identifier in the clause is the cache's own; every value
    // a string literal.
    std::string where;
    for (const TcFilterValue& value : aFilterValues) {
        // An empty value adds no condition; it does not mean "column is empty".
        if (value.Value.empty()) continue;
        const TcmRecord* column = columns.Find(value.ColumnIdentifier);
        // The table and the columns of the filter values are checked before the first row is
        // written, so a failure here leaves no half-written definition in the cache.
        if (!column)
            RaiseInternalErrorFmt(kCreateFilter, "Column %s not found in %s.",
                                  {value.ColumnIdentifier, aTableIdentifier});
        // The prefix "A." is the alias stored in the definition row below, and the two have to
        // change together. STATUS with A and OWNER with O'Neil give (A.STATUS='A') AND
        // (A.OWNER='O''Neil').
        if (!where.empty()) where += " AND ";
        where += "(A." + columns.Identifier(*column) + "=" + QuotedStr(value.Value) + ")";
    }

    // results and visible run in parallel: visible[i] belongs to results[i], so both are extended
    // in the same step.
    std::vector<TcmRecord*> conditions, results;
    std::vector<bool> visible;
    if (HasList(aColumns)) {
        const std::vector<TcmRecord*> listed = ListedColumns(columns, *aColumns);
        for (TcmRecord* column : listed)
            if (!columns.IsBlob(*column)) conditions.push_back(column);
        // The search column is compared with the list by column ID, so differences in spelling do
        // not matter. When the list already has it, it keeps its listed place and stays visible.
        if (const TcmRecord* search = aSearchColumn ? columns.Find(aSearchColumn->Identifier) : nullptr) {
            bool inList = false;
            for (const TcmRecord* column : listed)
                inList = inList || columns.ID(*column) == columns.ID(*search);
            if (!inList) {
                results.push_back(const_cast<TcmRecord*>(search));
                visible.push_back(false);
            }
        }
        for (TcmRecord* column : listed) {
            results.push_back(column);
            visible.push_back(true);
        }
    } else {
        for (TcmRecord* column : columns.All()) {
            // Memos are left out as conditions here, whereas a memo that is named in a column list
            // is accepted above.
            if (!columns.IsBlob(*column) && !columns.IsMemo(*column)) conditions.push_back(column);
            results.push_back(column);
            visible.push_back(true);
        }
    }

    TcmTable& filters = CacheTable(cache, tblFilter, kCreateFilter);
    TcmTable& defs = CacheTable(cache, tblFilterDef, kCreateFilter);
    TcmTable& filterColumns = CacheTable(cache, tblFilterFilterColumn, kCreateFilter);
    TcmTable& resultColumns = CacheTable(cache, tblFilterResultColumn, kCreateFilter);
    // Taken once and kept as text, because the rows of all four tables store it as their link to
    // this filter.
    const std::string filterID = std::to_string(filters.NewID());
    AddRow(filters, {{fldFilter_ID, filterID},
                     {fldFilter_Identifier, UpperCase(aIdentifier)},
                     {fldFilter_Name, table->Nvl(fldTable_PluralName, "")},
                     {fldFilter_FullTableScanAllowed, aFullTableScanAllowed ? "Y" : "N"},
                     // the cache mirrors the system flag where the database has it
                     {filters.ColumnByIdentifier("ISSYSTEM"), "N"}});
    const std::string defID = std::to_string(defs.NewID());
    // The one definition row has no joined alias or join condition, so the search treats its table
    // as the main table.
    AddRow(defs, {{fldFilterDef_ID, defID},
                  {fldFilterDef_Orv_Filter, filterID},
                  {fldFilterDef_SeqNr, "1"},
                  {fldFilterDef_Orv_Table, std::to_string(tableID)},
                  {fldFilterDef_Alias, "A"},
                  {fldFilterDef_WhereClause, where}});
    // Sequence numbers start at 1 and follow the vector, which keeps the list order when the rows
    // are read back sorted by number.
    for (size_t i = 0; i < conditions.size(); ++i)
        AddRow(filterColumns, {{fldFilterFilterColumn_ID, std::to_string(filterColumns.NewID())},
                               {fldFilterFilterColumn_Orv_Filter, filterID},
                               {fldFilterFilterColumn_SeqNr, std::to_string(i + 1)},
                               {fldFilterFilterColumn_Orv_Column, std::to_string(columns.ID(*conditions[i]))},
                               {fldFilterFilterColumn_Orv_FilterDef, defID},
                               {fldFilterFilterColumn_Defaultdisplay, "Y"}});
    // The visibility flag is what hides an added search column from the user while its value is
    // still selected.
    for (size_t i = 0; i < results.size(); ++i)
        AddRow(resultColumns, {{fldFilterResultColumn_ID, std::to_string(resultColumns.NewID())},
                               {fldFilterResultColumn_Orv_Filter, filterID},
                               {fldFilterResultColumn_SeqNr, std::to_string(i + 1)},
                               {fldFilterResultColumn_Orv_Column, std::to_string(columns.ID(*results[i]))},
                               {fldFilterResultColumn_Orv_FilterDef, defID},
                               {fldFilterResultColumn_Visible, visible[i] ? "Y" : "N"}});
    return std::stoi(filterID);
}

void DestroyFilterDefinition(TcVorTransaction& aCT, int32_t aFilterID) {
    TcCacheDB& cache = CacheOf(aCT, kDestroyFilter);
    TcmTable& filters = CacheTable(cache, tblFilter, kDestroyFilter);
    TcmRecord* filter = filters.Find(aFilterID);
    // An ID without a row is no error, so releasing the same definition twice does nothing the
    // second time.
    if (!filter) return;
    // This test comes before the first removal, so a permanent definition keeps all its rows.
    if (!StartsText("Temp.", filter->Nvl(fldFilter_Identifier, "")))
        RaiseInternalError(kDestroyFilter, "Cannot destroy a permanent filter definition.");
    const struct {
        int32_t Table;
        int32_t Index;
    } parts[] = {{tblFilterResultColumn, idxFilterResultColumn_Orv_Filter},
                 {tblFilterFilterColumn, idxFilterFilterColumn_Orv_Filter},
                 {tblFilterDef, idxFilterDef_Orv_Filter}};
    // The child rows go before the filter row they refer to. RowsOfFilter hands over a separate
    // list of the rows, so killing them does not disturb the loop.
    for (const auto& part : parts) {
        TcmTable& table = CacheTable(cache, part.Table, kDestroyFilter);
        for (TcmRecord* row : RowsOfFilter(table, part.Index, aFilterID))
            table.Kill(row);
    }
    filters.Kill(filter);
}

bool IsTempFilterDefinition(TcVorTransaction& aCT, int32_t aFilterID) {
    TcmTable& filters = CacheTable(CacheOf(aCT, "_lFilter.IsTempFilterDefinition"), tblFilter,
                                   "_lFilter.IsTempFilterDefinition");
    const TcmRecord* filter = filters.Find(aFilterID);
    // The null test has to come first; an unknown ID yields false instead of reading a missing
    // row.
    return filter && StartsText("Temp.", filter->Nvl(fldFilter_Identifier, ""));
}

} // namespace vor
