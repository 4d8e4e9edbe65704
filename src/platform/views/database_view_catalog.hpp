// The application's metadata read from its database through a
// transaction: the look-ups of the view definitions and of the query
// analyzer, each one statement with the looked-up value as a parameter.
// It answers what the cache database answers, the columns of a table
// included, so a "*" in a dataset's SQL is expanded.
#pragma once

#include "platform/views/view_types.hpp"

namespace vor {

class TcDatabaseViewCatalog : public IViewCatalog {
public:
    explicit TcDatabaseViewCatalog(TcTransaction& aTransaction)
        : fTables(aTransaction), fTransaction(aTransaction) {}

    int TableID(std::string_view aIdentifier) override { return fTables.TableID(aIdentifier); }
    int ColumnID(int aTableID, std::string_view aIdentifier) override {
        return fTables.ColumnID(aTableID, aIdentifier);
    }
    //! The column identifiers in the order of their sequence numbers.
    std::optional<std::vector<std::string>> TableColumns(int aTableID) override;
    std::optional<TcTableRow> FindTable(std::string_view aIdentifier) override;
    std::optional<std::string> DerivedTableFullTableScan(int aTableID) override;
    std::optional<TcViewRow> FindView(std::string_view aViewType, std::string_view aIdentifier) override;
    bool PermissionExists(std::string_view aIdentifier) override;
    bool CachedQueryExists(std::string_view aIdentifier) override { return CachedQueryID(aIdentifier) != 0; }
    int CachedQueryID(std::string_view aIdentifier) override;
    bool ForeignKeyExists(std::string_view aIdentifier) override;
    int FilterID(std::string_view aIdentifier) override;
    int FilterOperatorID(std::string_view aIdentifier) override;
    bool WorkflowNodeExists(int aID) override;
    std::optional<TcBaseColumnRow> FindBaseColumn(std::string_view aTable, std::string_view aColumn) override;

    TcTransaction& Transaction() const noexcept { return fTransaction; }

private:
    TcTransactionMetadataCatalog fTables;
    TcTransaction& fTransaction;
};

} // namespace vor
