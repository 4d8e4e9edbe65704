/*
 * Binds process-wide variables to the positions of known tables, columns and indexes in a cache
 * database, and offers helpers that read its metadata and records. One list of entries is expanded
 * twice with different macros: first to define the variables, then in `CreateCacheDBMapping` to
 * fill them, so the two cannot get out of step. The variables are shared, so a later mapping
 * overwrites the earlier one. The index search by name or key also serves the helpers that list a
 * table's columns in order.
 */
#include "platform/cachedb/cache_db_mapping.hpp"

#include <cmath>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/dataset/fields.hpp"

namespace vor {

// An entry with T = X and C = Y defines fldX_Y. The variables start at -1, which means not bound;
// the identifiers, versions and keys of the entries are used only in the second expansion.
#define VOR_MAP_TABLE(T, I) int32_t tbl##T = -1;
#define VOR_MAP_COLUMN(T, C, I, V) int32_t fld##T##_##C = -1;
#define VOR_MAP_INDEX(T, C, I, K) int32_t idx##T##_##C = -1;
#define VOR_MAP_END()
#include "platform/cachedb/cache_db_mapping_list.inc"
#undef VOR_MAP_TABLE
#undef VOR_MAP_COLUMN
#undef VOR_MAP_INDEX
#undef VOR_MAP_END

namespace {

// Table is the one the following column and index entries belong to, so in the list a table entry
// has to come before them. Messages gathers the failures instead of stopping at the first.
struct TMappingContext {
    int32_t MetaVersion;
    const TcmDatabase& MemDB;
    const TcmTable* Table = nullptr;
    std::vector<std::string> Messages;
};

void BindTable(TMappingContext& aContext, int32_t& aVariable, const char* aIdentifier) {
    aContext.Table = aContext.MemDB.TableByIdentifier(aIdentifier);
    if (aContext.Table) {
        aVariable = aContext.Table->ID();
    } else {
        // With Table null the entries under this table are skipped, so a missing table gives one
        // message and not one for each of its columns.
        aVariable = -1;
        aContext.Messages.push_back(
            Format("_lCacheDBMapping.TableByIdentifier: Table %s not found.", {aIdentifier}));
    }
}

void BindColumn(TMappingContext& aContext, int32_t& aVariable, const char* aIdentifier,
                int32_t aAboveVersion) {
    if (!aContext.Table) return;
    // The limit itself is excluded: with aAboveVersion 29 a column is skipped at meta version 29
    // and bound from 30 on.
    if (aContext.MetaVersion <= aAboveVersion) return; // not bound: keeps its value
    aVariable = aContext.Table->ColumnByIdentifier(aIdentifier);
    if (aVariable < 0)
        aContext.Messages.push_back(
            Format("_lCacheDBMapping.ColumnByIdentifier: Column %s not found.", {aIdentifier}));
}

void BindIndex(TMappingContext& aContext, int32_t& aVariable, const char* aIdentifier,
               const char* aKeyColumns) {
    if (!aContext.Table) return;
    aVariable = IndexByIdentifierOrKey(*aContext.Table, aIdentifier, aKeyColumns);
    if (aVariable < 0)
        aContext.Messages.push_back(
            Format("_lCacheDBMapping.IndexByIdentifier: Index %s not found.", {aIdentifier}));
}

// Values of other types than numeric go through a double and are rounded to the nearest whole
// number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t NumberOf(const TcmRecord& aRecord, int aColumn) {
    if (aRecord.Table()->Columns(aColumn)->Datatype == mdtNumeric) return aRecord.GetAsNumeric(aColumn);
    return std::llround(aRecord.GetAsDecimal(aColumn));
}

} // namespace

// Tries every entry before it raises, so the error names all that is missing, one per line. What
// was found stays bound even when it raises.
void CreateCacheDBMapping(int32_t aMetaVersion, const TcmDatabase& aMemDB) {
    TMappingContext context{aMetaVersion, aMemDB, nullptr, {}};
#define VOR_MAP_TABLE(T, I) BindTable(context, tbl##T, I);
#define VOR_MAP_COLUMN(T, C, I, V) BindColumn(context, fld##T##_##C, I, V);
#define VOR_MAP_INDEX(T, C, I, K) BindIndex(context, idx##T##_##C, I, K);
// Ends the table's group; a column or index entry that follows without a new table is ignored.
#define VOR_MAP_END() context.Table = nullptr;
#include "platform/cachedb/cache_db_mapping_list.inc"
#undef VOR_MAP_TABLE
#undef VOR_MAP_COLUMN
#undef VOR_MAP_INDEX
#undef VOR_MAP_END
    if (!context.Messages.empty()) {
        std::string text;
        for (const std::string& message : context.Messages)
            text += (text.empty() ? "" : "\n") + message;
        RaiseInternalError("_lCacheDBMapping.IndexByIdentifier", text);
    }
}

// Searches by name first and then for an index with exactly the given key columns in the given
// order. Gives -1 when neither is found.
int32_t IndexByIdentifierOrKey(const TcmTable& aTable, std::string_view aIdentifier,
                               std::string_view aKeyColumns) {
    const int32_t index = aTable.IndexByIdentifier(aIdentifier);
    if (index >= 0) return index;
    // a duplicate of another index's key was dropped when the table was built
    std::vector<int32_t> columns;
    // Cuts the list at its commas without trimming: "ORV$TABLE,SEQNR" gives two column numbers,
    // but a blank after the comma would become part of the name. One unknown column ends the
    // search.
    for (std::string_view rest = aKeyColumns; !rest.empty();) {
        const size_t comma = rest.find(',');
        const int32_t nr = aTable.ColumnByIdentifier(rest.substr(0, comma));
        if (nr < 0) return -1;
        columns.push_back(nr);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    for (int32_t i = 0; i < aTable.NrIndexes(); ++i)
        if (aTable.Indexes(i)->ColumnNrs() == columns) return i;
    return -1;
}

// Counts bytes; shorter text passes unchanged. Two names that differ only after byte 31 become
// equal.
std::string LimitIdentifierLength(std::string_view aText) {
    return std::string(aText.substr(0, 31));
}

// Converts first and cuts last, so the limit holds for the result whatever the conversion does to
// the length.
std::string ConvertToLimitedIdentifier(std::string_view aText) {
    return LimitIdentifierLength(ConvertToIdentifier(aText));
}

std::vector<std::string> CachedTableColumns(TcmTable& aColumns, int32_t aTableID) {
    std::vector<std::string> names;
    const int32_t byOrder = IndexByIdentifierOrKey(aColumns, "IX2_ORV$COLUMN", "ORV$TABLE,SEQNR");
    const int32_t identifier = aColumns.ColumnByIdentifier("IDENTIFIER");
    if (byOrder < 0 || identifier < 0) return names;
    std::unique_ptr<TcmSearchResult> cursor;
    // Only the table ID is given of the key ORV$TABLE, SEQNR, so the index itself delivers the
    // columns by sequence number. A null identifier adds an empty name.
    for (TcmRecord* column = aColumns.FindFirst(byOrder, cursor, aTableID); column;
         column = aColumns.FindNext(cursor.get()))
        names.push_back(column->IsNull(identifier) ? std::string() : column->GetAsString(identifier));
    aColumns.FindClose(cursor);
    return names;
}

// Every failure gives an empty statement, which callers have to test for. The identifier goes to
// the index as passed, without the upper-casing that the lookups of `TcCacheDB` do.
std::string BuildTableSelect(const TcmDatabase* aCacheDB, const std::string& aTableIdentifier) {
    if (!aCacheDB) return {};
    TcmTable* tables = aCacheDB->TableByIdentifier("ORV$TABLE");
    TcmTable* columns = aCacheDB->TableByIdentifier("ORV$COLUMN");
    if (!tables || !columns) return {};
    const int32_t byIdentifier = tables->IndexByIdentifier("UC1_ORV$TABLE");
    if (byIdentifier < 0) return {};
    TcmRecord* table = tables->Find(byIdentifier, aTableIdentifier);
    if (!table) return {};
    const int32_t id = static_cast<int32_t>(std::stol(table->GetAsString(tables->ColumnByIdentifier("ID"))));
    return BuildTableSelect(CachedTableColumns(*columns, id), aTableIdentifier);
}

// The columns ID and NAME with table T give "SELECT ID, NAME FROM T". Names are put in unquoted,
// as they stand.
std::string BuildTableSelect(const std::vector<std::string>& aColumns, std::string_view aTableIdentifier) {
    if (aColumns.empty()) return {};
    std::string sql = "SELECT ";
    for (size_t i = 0; i < aColumns.size(); ++i)
        sql += (i ? ", " : "") + aColumns[i];
    return sql + " FROM " + std::string(aTableIdentifier);
}

std::string LanguageCode(TLanguage aLanguage) {
    return aLanguage == lNL ? "NL" : "EN";
}

// Any code other than NL, in either case, gives English, also an empty or unknown one.
TLanguage LanguageFromCode(std::string_view aCode) {
    return SameText(aCode, "NL") ? lNL : lEN;
}

// Writes the field only when its value would change, so a record with equal values leaves the
// field untouched. The field's type decides how the record's value is read and compared; an
// unknown column raises.
void AssignRecordValueToField(TField& aField, const TcmRecord& aRecord, std::string_view aColumnIdentifier) {
    const int column = aRecord.ColumnNrByIdentifier(aColumnIdentifier);
    if (column < 0) RaiseDeveloperErrorFmt("Column not found %s", {std::string(aColumnIdentifier)});
    if (aRecord.IsNull(column)) {
        if (!aField.IsNull()) aField.Clear();
        return;
    }
    switch (aField.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        const int64_t value = NumberOf(aRecord, column);
        // Null is tested first, so that a null field is set even when the new value equals what it
        // reads as, such as 0. The cases below do the same.
        if (aField.IsNull() || aField.AsLargeInt() != value) aField.SetAsLargeInt(value);
        break;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        // Only decimal columns keep their fraction here; other types come through `NumberOf` as
        // whole numbers.
        const double value = aRecord.Table()->Columns(column)->Datatype == mdtDecimal
                                 ? aRecord.GetAsDecimal(column)
                                 : static_cast<double>(NumberOf(aRecord, column));
        if (aField.IsNull() || aField.AsFloat() != value) aField.SetAsFloat(value);
        break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        const double value = aRecord.GetAsDateTime(column);
        if (aField.IsNull() || aField.AsDateTime() != value) aField.SetAsDateTime(value);
        break;
    }
    // The remaining field types are compared and set as text.
    default: {
        const std::string value = aRecord.GetAsString(column);
        if (aField.IsNull() || aField.AsString() != value) aField.SetAsString(value);
    }
    }
}

} // namespace vor
