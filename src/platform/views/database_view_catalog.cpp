#include "platform/views/database_view_catalog.hpp"

#include "core/format.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"

namespace vor {

namespace {
constexpr std::string_view kValue = "CAST(:Value AS VARCHAR(8191))";

std::string Text(TcQuery& aQuery, int aIndex) {
    TcQueryField& f = aQuery.Fields(aIndex);
    return f.IsNull() ? std::string() : f.AsString();
}
} // namespace

std::optional<std::vector<std::string>> TcDatabaseViewCatalog::TableColumns(int aTableID) {
    auto q = fTransaction.CreateQry(Format(
        "SELECT Identifier FROM Orv$Column WHERE Orv$Table = %d ORDER BY Orv$Table, SeqNr", {aTableID}));
    std::vector<std::string> names;
    for (q->Open(); !q->Eof(); q->Next())
        names.push_back(Text(*q, 0));
    return names;
}

std::optional<TcTableRow> TcDatabaseViewCatalog::FindTable(std::string_view aIdentifier) {
    auto q = fTransaction.CreateQry(Format(
        "SELECT ID, Identifier, Name, IsLookup, IsVirtual, IsSystem FROM Orv$Table WHERE Identifier = %s",
        {kValue}));
    q->ParamByName("Value").SetAsString(UpperCase(aIdentifier));
    q->Open();
    if (q->Eof()) return std::nullopt;
    TcTableRow row;
    row.ID = q->Fields(0).AsInteger();
    row.Identifier = Text(*q, 1);
    row.Name = Text(*q, 2);
    row.IsLookup = Text(*q, 3);
    row.IsVirtual = Text(*q, 4);
    row.IsSystem = Text(*q, 5);
    return row;
}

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
    if (!q->Fields(3).IsNull()) row.Permission = q->Fields(3).AsInteger();
    row.IsSystem = Text(*q, 4);
    return row;
}

bool TcDatabaseViewCatalog::PermissionExists(std::string_view aIdentifier) {
    return QueryIntWithParam(fTransaction,
                             Format("SELECT ID FROM Orv$Permission WHERE Identifier = %s", {kValue}),
                             UpperCase(aIdentifier)) != 0;
}

bool TcDatabaseViewCatalog::CachedQueryExists(std::string_view aIdentifier) {
    return QueryIntWithParam(fTransaction,
                             Format("SELECT ID FROM Orv$CachedQuery WHERE Identifier = %s", {kValue}),
                             UpperCase(aIdentifier)) != 0;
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
