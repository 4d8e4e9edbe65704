/*
 * Answers the look-ups of IViewCatalog with SQL: each method here runs its statement through the
 * shared transaction on every call and keeps no result. Identifiers are upper-cased before they
 * are bound as parameters, so stored names are matched in upper case, while integer IDs are
 * formatted into the statement text. A look-up without a match gives an empty optional, 0 or false
 * instead of an exception. Most text columns pass through one helper that turns null into an empty
 * string, but the base column look-up keeps null apart.
 */
#include "platform/views/database_view_catalog.hpp"

#include "core/format.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"

namespace vor {

namespace {
// Format puts this in place of %s. The parameter is named Value, and FindTable binds it under that
// name, so the two must change together.
constexpr std::string_view kValue = "CAST(:Value AS VARCHAR(8191))";

// Null and an empty string look the same after this. Where the difference matters, as in
// FindBaseColumn, the field is tested directly.
std::string Text(TcQuery& aQuery, int aIndex) {
    TcQueryField& f = aQuery.Fields(aIndex);
    return f.IsNull() ? std::string() : f.AsString();
}
} // namespace

// An unknown table ID gives an empty list, not an empty optional, so callers can't tell it from a
// table without columns.
std::optional<std::vector<std::string>> TcDatabaseViewCatalog::TableColumns(int aTableID) {
    auto q = fTransaction.CreateQry(Format(
        "SELECT Identifier FROM Orv$Column WHERE Orv$Table = %d ORDER BY Orv$Table, SeqNr", {aTableID}));
    std::vector<std::string> names;
    for (q->Open(); !q->Eof(); q->Next())
        names.push_back(Text(*q, 0));
    return names;
}

std::optional<TcTableRow> TcDatabaseViewCatalog::FindTable(std::string_view aIdentifier) {
    auto q = fTransaction.CreateQry(
        Format("SELECT ID, Identifier, Name, IsLookup, IsVirtual, IsSystem, PluralName FROM Orv$Table WHERE "
               "Identifier = %s",
               {kValue}));
    // The comparison is exact on the database side; only the argument is upper-cased.
    q->ParamByName("Value").SetAsString(UpperCase(aIdentifier));
    q->Open();
    if (q->Eof()) return std::nullopt;
    TcTableRow row;
    // Fields are read by position, so this block must follow the order of the select list.
    row.ID = q->Fields(0).AsInteger();
    row.Identifier = Text(*q, 1);
    row.Name = Text(*q, 2);
    row.IsLookup = Text(*q, 3);
    row.IsVirtual = Text(*q, 4);
    row.IsSystem = Text(*q, 5);
    row.PluralName = Text(*q, 6);
    return row;
}

// No row gives an empty optional, a row with a null flag an empty string. TcDatasetDef::Derive
// relies on this: the first leaves FullTableScan unset, the second makes it "N".
std::optional<std::string> TcDatabaseViewCatalog::DerivedTableFullTableScan(int aTableID) {
    auto q = fTransaction.CreateQry(
        Format("SELECT FullTableScanAllowed FROM ODB$DerivedTable WHERE ID = %d", {aTableID}));
    q->Open();
    if (q->Eof()) return std::nullopt;
    return Text(*q, 0);
}

std::optional<TcViewRow> TcDatabaseViewCatalog::FindView(std::string_view aViewType,
                                                         std::string_view aIdentifier) {
    auto q = fTransaction.CreateQry("SELECT ID, Name, ViewScript, Orv$Permission, IsSystem FROM Orv$View "
                                    "WHERE Orv$ViewType = CAST(:ViewType AS VARCHAR(8191)) AND Identifier = "
                                    "CAST(:Identifier AS VARCHAR(8191))");
    // Unlike the identifier, the view type is bound as given, so its case must match the stored
    // one.
    q->ParamByName("ViewType").SetAsString(std::string(aViewType));
    q->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
    q->Open();
    if (q->Eof()) return std::nullopt;
    TcViewRow row;
    row.ID = q->Fields(0).AsInteger();
    row.ViewType = aViewType;
    row.Identifier = UpperCase(aIdentifier);
    row.Name = Text(*q, 1);
    row.ViewScript = Text(*q, 2);
    // Text() would hide a null here, so the ID is assigned only when there is one; otherwise
    // Permission keeps the value TcViewRow starts with.
    if (!q->Fields(3).IsNull()) row.Permission = q->Fields(3).AsInteger();
    row.IsSystem = Text(*q, 4);
    return row;
}

bool TcDatabaseViewCatalog::PermissionExists(std::string_view aIdentifier) {
    // An ID of 0 stands for "not found", here and in the look-ups of cached queries, foreign keys
    // and filters.
    return QueryIntWithParam(fTransaction,
                             Format("SELECT ID FROM Orv$Permission WHERE Identifier = %s", {kValue}),
                             UpperCase(aIdentifier)) != 0;
}

int TcDatabaseViewCatalog::CachedQueryID(std::string_view aIdentifier) {
    return QueryIntWithParam(fTransaction,
                             Format("SELECT ID FROM Orv$CachedQuery WHERE Identifier = %s", {kValue}),
                             UpperCase(aIdentifier));
}

bool TcDatabaseViewCatalog::ForeignKeyExists(std::string_view aIdentifier) {
    return QueryIntWithParam(fTransaction,
                             Format("SELECT ID FROM Orv$ForeignKey WHERE Identifier = %s", {kValue}),
                             UpperCase(aIdentifier)) != 0;
}

int TcDatabaseViewCatalog::FilterID(std::string_view aIdentifier) {
    return QueryIntWithParam(fTransaction,
                             Format("SELECT ID FROM Orv$Filter WHERE Identifier = %s", {kValue}),
                             UpperCase(aIdentifier));
}

int TcDatabaseViewCatalog::FilterOperatorID(std::string_view aIdentifier) {
    // Both sides are upper-cased in SQL, so the argument goes in unchanged. Identifiers that
    // differ only in case can both match; the lowest ID wins.
    return QueryIntWithParam(
        fTransaction,
        Format("SELECT FIRST 1 ID FROM Orv$FilterOperator WHERE UPPER(Identifier) = UPPER(%s) ORDER BY ID",
               {kValue}),
        aIdentifier);
}

bool TcDatabaseViewCatalog::WorkflowNodeExists(int aID) {
    auto q = fTransaction.CreateQry(Format("SELECT ID FROM Orv$AC_Node WHERE ID = %d", {aID}));
    q->Open();
    return !q->Eof();
}

} // namespace vor

namespace vor {

// The inner joins require the table, the column and its derived column row. Domain and cached
// query are left joins, so a column without them is still found, with null for their values.
std::optional<TcBaseColumnRow> TcDatabaseViewCatalog::FindBaseColumn(std::string_view aTable,
                                                                     std::string_view aColumn) {
    auto q = fTransaction.CreateQry(
        "SELECT C.ID, Dm.Datatype, Dc.Name, Dc.ShortName, Cq.Identifier, Dm.Length_, Dc.Required, Dm.Scale_, "
        "Dc.DisplayFormat, Dc.DisplayLength, Dc.DisplayHeight, Dc.EditFormat, Dc.TabStop "
        "FROM Orv$Table T JOIN Orv$Column C ON C.Orv$Table = T.ID JOIN ODB$DerivedColumn Dc ON Dc.ID = C.ID "
        "LEFT JOIN Orv$Domain Dm ON Dm.ID = C.Orv$Domain LEFT JOIN Orv$CachedQuery Cq ON Cq.ID = "
        "Dc.Orv$CachedQuery "
        "WHERE T.Identifier = CAST(:T AS VARCHAR(8191)) AND C.Identifier = CAST(:C AS VARCHAR(8191))");
    q->ParamByName("T").SetAsString(UpperCase(aTable));
    q->ParamByName("C").SetAsString(UpperCase(aColumn));
    q->Open();
    if (q->Eof()) return std::nullopt;
    // Keeps null as an empty optional, so a caller can tell a property that is not set from one
    // set to an empty string.
    auto value = [&](int aIndex) -> std::optional<std::string> {
        TcQueryField& f = q->Fields(aIndex);
        if (f.IsNull()) return std::nullopt;
        return f.AsString();
    };
    TcBaseColumnRow row;
    row.ID = q->Fields(0).AsInteger();
    // DataType is a plain string, so a column without a domain gets an empty data type.
    row.DataType = value(1).value_or("");
    row.Name = value(2);
    row.ShortName = value(3);
    row.Lookup = value(4);
    row.Length = value(5);
    row.Required = value(6);
    row.Scale = value(7);
    row.DisplayFormat = value(8);
    row.DisplayLength = value(9);
    row.DisplayHeight = value(10);
    row.EditFormat = value(11);
    row.TabStop = value(12);
    return row;
}

} // namespace vor
