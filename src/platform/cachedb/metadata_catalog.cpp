/*
 * Each ID lookup runs one parameterised statement through the transaction and returns its first
 * field as an integer. Both methods upper-case the identifier before passing it on, and nothing is
 * kept between calls.
 */
#include "platform/cachedb/metadata_catalog.hpp"

#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"

namespace vor {

int QueryIntWithParam(TcTransaction& aTransaction, const std::string& aSQL, std::string_view aValue) {
    auto q = aTransaction.CreateQry(aSQL);
    q->ParamByName("Value").SetAsString(std::string(aValue));
    q->Open();
    // Eof is tested first, so no field is read when there is no row; a missing row and a NULL both
    // give 0.
    const int result = q->Eof() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
    q->Close();
    return result;
}

int TcTransactionMetadataCatalog::TableID(std::string_view aIdentifier) {
    return QueryIntWithParam(fTransaction,
                             "SELECT ID FROM ORV$TABLE WHERE Identifier = CAST(:Value AS VARCHAR(8191))",
                             UpperCase(aIdentifier));
}

int TcTransactionMetadataCatalog::ColumnID(int aTableID, std::string_view aIdentifier) {
    return QueryIntWithParam(
        fTransaction,
        Format(
            "SELECT ID FROM ORV$COLUMN WHERE Orv$Table = %d AND Identifier = CAST(:Value AS VARCHAR(8191))",
            {aTableID}),
        UpperCase(aIdentifier));
}

} // namespace vor
