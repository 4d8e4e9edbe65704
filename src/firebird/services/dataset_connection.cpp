/*
 * Supplies the rows behind a metadataset, either from an SQL query or from an in-memory table, and
 * keeps virtual column values beside them. The base connection stores the SQL and hands parameter
 * binding and field setup back to the metadataset. The SQL variant adds a cached query that tells
 * whether a row still exists, dropped when the SQL changes. The virtual variant needs its columns
 * added before initialisation and initialisation before opening. A name registry picks the class
 * to create.
 */
#include "firebird/services/dataset_connection.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/datatype_conversion.hpp"

namespace vor {

// ------------------------------------------------------ TcVirtualColumnData

bool TcVirtualColumnData::GetFieldData(const std::string& aColumn, const std::string& aKeyValue,
                                       Variant* aValue) const {
    // Looks up with find rather than operator[], so asking for a missing key does not create an
    // entry for it.
    const auto key = fKeys.find(aKeyValue);
    if (key == fKeys.end()) return false;
    const auto column = key->second.find(aColumn);
    if (column == key->second.end()) return false;
    if (aValue) *aValue = column->second;
    return true;
}

void TcVirtualColumnData::SetFieldData(const std::string& aColumn, const std::string& aKeyValue,
                                       const Variant& aValue) {
    TColumns& columns = fKeys[aKeyValue];
    // Null is never stored as a value: absence stands for it, and GetFieldData then answers false.
    if (aValue.IsNull())
        columns.erase(aColumn);
    else
        columns[aColumn] = aValue;
}

void TcVirtualColumnData::DeleteKeyValue(const std::string& aKeyValue) {
    fKeys.erase(aKeyValue);
}

// There is one copy at a time and it does not remember its key, so the restore must be given the
// same key. Resetting first keeps an earlier key's copy from surviving when this key has no
// values.
void TcVirtualColumnData::CopyKeyValueBeforeEdit(const std::string& aKeyValue) {
    fColumnsBeforeEdit.reset();
    const auto key = fKeys.find(aKeyValue);
    if (key != fKeys.end()) fColumnsBeforeEdit = key->second;
}

void TcVirtualColumnData::RestoreKeyValueAfterCancel(const std::string& aKeyValue) {
    // The copy is used up by a restore, so a second cancel without a new copy changes nothing.
    if (!fColumnsBeforeEdit) return;
    fKeys[aKeyValue] = std::move(*fColumnsBeforeEdit);
    fColumnsBeforeEdit.reset();
}

// ------------------------------------------------------ TcDatasetConnection

void TcDatasetConnection::SetSQL(const std::string& aText) {
    fInternalSQL = aText;
    fSQLChanged = true;
}

bool TcDatasetConnection::DeriveRefreshMode() {
    fForcedRefresh = fMDS->NeedsForcedRefresh();
    return fForcedRefresh;
}

void TcDatasetConnection::ApplyFieldProperties() {
    if (fDataset && fDataset->FieldCount() > 0) fMDS->ApplyFieldProperties(*fDataset);
}

void TcDatasetConnection::Prepare() {
    if (fInPrepare) return;
    fInPrepare = true;
    try {
        if (ParamCount() > 0) fMDS->BindParameters(Params());
    } catch (...) {
        // Without this reset, one failed binding would make each later Prepare return early with
        // nothing bound.
        fInPrepare = false;
        throw;
    }
    fInPrepare = false;
}

void TcDatasetConnection::Open() {
    if (fDataset) fDataset->Open();
}

// --------------------------------------------------- TcSQLDatasetConnection

TcSQLDatasetConnection::~TcSQLDatasetConnection() = default;

void TcSQLDatasetConnection::SetSQL(const std::string& aText) {
    TcDatasetConnection::SetSQL(aText);
    // The check query was built from the previous base statement, so it must be rebuilt on next
    // use.
    fqryCheckExistence.reset();
}

// Answers true when it cannot ask, that is for an empty key or without a transaction wrapper;
// false means the query ran and found no row.
bool TcSQLDatasetConnection::CheckCurrentRowExistence(const std::string& aKeyValue) {
    if (aKeyValue.empty()) return true;
    TcTransaction* wrapper = fMDS->TransactionWrapper();
    if (!wrapper) return true;
    if (!fqryCheckExistence) {
        const TcUpdateStatementSource source = fMDS->UpdateStatementSource();
        std::string sql = source.OriginalBaseSQL;
        // With alias T, key ID and a base query that already filters, this appends " AND T.ID=
        // :KeyValue  "; without a WHERE clause it starts one.
        sql += source.OriginalBaseSQLHasWhereClause ? " AND " : " WHERE ";
        if (!source.MainTableAlias.empty()) sql += source.MainTableAlias + ".";
        sql += source.KeyIdentifier + "= :KeyValue  ";
        if (!source.GroupBy.empty()) sql += " GROUP BY " + source.GroupBy + "\r\n";
        if (!source.Having.empty()) sql += " HAVING " + source.Having + "\r\n";
        sql += "\r\n" + source.Plan;
        fqryCheckExistence = wrapper->CreateQry(sql);
    }
    fqryCheckExistence->Close();
    fqryCheckExistence->ParamByName("KeyValue").SetAsString(aKeyValue);
    fqryCheckExistence->Execute();
    return !fqryCheckExistence->Eof();
}

// ----------------------------------------------- TcVirtualDatasetConnection

TcVirtualDatasetConnection::TcVirtualDatasetConnection(IcConnectionMetadataset& aMDS, TDataSet* aDataset)
    : TcDatasetConnection(aMDS, nullptr), fClientDataSet(std::make_unique<TClientDataSet>()) {
    (void)aDataset;
    // The base constructor got nullptr because fClientDataSet is only built after it; from here
    // both pointers name the same object, which fClientDataSet owns.
    fDataset = fClientDataSet.get();
    fRequirePrimaryKeyForUpdate = false;
}

TcVirtualDatasetConnection::~TcVirtualDatasetConnection() = default;

void TcVirtualDatasetConnection::InitializeDataset() {
    TcDatasetConnection::InitializeDataset();
    if (fClientDataSet->FieldCount() == 0)
        RaiseDeveloperError("A virtual dataset needs at least one virtual column.");
    // Creates the table from the fields defined so far, then leaves it closed until Open.
    fClientDataSet->CreateDataSet();
    fClientDataSet->Close();
}

void TcVirtualDatasetConnection::HandleGeneratorCall(const TcGeneratorColumn& aColumn) {
    (void)aColumn;
    RaiseInternalError("TcVirtualDatasetConnection.HandleGeneratorCall", "NYI");
}

void TcVirtualDatasetConnection::AddVirtualColumnDef(TcVirtualColumnDef& aColumn) {
    if (fClientDataSet->FindField(aColumn.Identifier) ||
        fClientDataSet->FieldDefs.IndexOf(aColumn.Identifier) >= 0)
        RaiseDeveloperErrorFmt("A field with the name of the virtual column %s already exists.",
                               {aColumn.Identifier});
    const TFieldType type = LogicalDataTypeToTFieldType(aColumn.Datatype);
    // Only string types carry a length; other types are created with size 0.
    const bool sized = type == ftString || type == ftWideString;
    TField& field = fClientDataSet->CreateField(aColumn.Identifier, type, sized ? aColumn.Length : 0);
    field.Precision = aColumn.DecimalLength;
    field.Required = aColumn.Required;
    field.ReadOnly = aColumn.ReadOnly;
    aColumn.DataSetIndex = field.Index();
}

TParam* TcVirtualDatasetConnection::FindParam(std::string_view aName) {
    (void)aName;
    return nullptr;
}

TParam& TcVirtualDatasetConnection::ParamByName(std::string_view aName) {
    return fNoParams.ParamByName(aName);
}

void TcVirtualDatasetConnection::Open() {
    fClientDataSet->Open();
}

// ------------------------------------------------------------- the registry

std::string TcDatasetConnectionManager::UpperCase(const std::string& aName) {
    return vor::UpperCase(aName);
}

const TcDatasetConnectionManager::TClass&
TcDatasetConnectionManager::GetClass(const std::string& aName, const std::string& aDefaultName) const {
    const std::string& name = aName.empty() || SameText(aName, "DEFAULT") ? aDefaultName : aName;
    const auto found = fClasses.find(UpperCase(name));
    if (found == fClasses.end() || !found->second.Assigned())
        RaiseInternalErrorFmt("TcDatasetConnectionManager.GetClass", "Cannot find %s.", {name});
    return found->second;
}

TcDatasetConnectionManager& GetDatasetConnectionManager() {
    // Built on the first call, so registrations from other files do not depend on static
    // initialisation order.
    static TcDatasetConnectionManager registry;
    return registry;
}

} // namespace vor
