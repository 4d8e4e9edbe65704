// What the query analyzer needs to know of the application's metadata: the
// ID of an `Orv$Table` row by identifier, the ID of an `Orv$Column` row of a
// table, and (only where the metadata is held in memory) a table's columns
// in their order. The cache database answers from memory; without it the
// analyzer asks the database through a transaction
// (`TcTransactionMetadataCatalog`).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor {

class TcTransaction;

class IcMetadataCatalog {
public:
    virtual ~IcMetadataCatalog() = default;
    //! The ID of the `Orv$Table` row with the (upper-cased) identifier; 0 when none.
    virtual int TableID(std::string_view aIdentifier) = 0;
    //! The ID of the `Orv$Column` row of the table with the identifier; 0 when none.
    virtual int ColumnID(int aTableID, std::string_view aIdentifier) = 0;
    //! The column identifiers of a table in column order, or nothing when
    //! this catalog cannot list them (then a "*" column is only removed).
    virtual std::optional<std::vector<std::string>> TableColumns(int aTableID) = 0;
};

//! The metadata read from the database through a transaction. Every value
//! taken from a statement travels as a query parameter.
class TcTransactionMetadataCatalog : public IcMetadataCatalog {
public:
    explicit TcTransactionMetadataCatalog(TcTransaction& aTransaction) : fTransaction(aTransaction) {}
    int TableID(std::string_view aIdentifier) override;
    int ColumnID(int aTableID, std::string_view aIdentifier) override;
    std::optional<std::vector<std::string>> TableColumns(int) override { return std::nullopt; }

    TcTransaction& Transaction() const noexcept { return fTransaction; }

private:
    TcTransaction& fTransaction;
};

//! The first column of the first row of a statement with one text parameter
//! named "Value" as an integer; 0 without a row. Statements cast the
//! parameter to a long text, so that a value longer than the column it is
//! compared with finds no row instead of failing.
int QueryIntWithParam(TcTransaction& aTransaction, const std::string& aSQL, std::string_view aValue);

} // namespace vor
