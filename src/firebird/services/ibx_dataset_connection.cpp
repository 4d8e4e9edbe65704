/*
 * Connects a metadataset to a Firebird data set, either one handed in by the caller or one it
 * creates and closes itself. New SQL text is only noted at first; Prepare hands it to the data
 * set, and the parameter methods and CreateFields call Prepare so that they see the current
 * statement. Open also builds the update statements of an own data set once, before the first
 * prepare. Nearly every method reaches the data set through DataSetIBX, which raises when there is
 * none of the right class.
 */
#include "firebird/services/ibx_dataset_connection.hpp"

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/datatype_conversion.hpp"

namespace vor {

TcIBXDatasetConnection::TcIBXDatasetConnection(IcConnectionMetadataset& aMDS, TDataSet* aDataset)
    : TcSQLDatasetConnection(aMDS, nullptr) {
    TcTransaction* wrapper = aMDS.TransactionWrapper();
    // A data set handed in stays the caller's, and its SQL is taken over as the starting text.
    // Without a transaction wrapper none can be created, so fDataset may be null here; DataSetIBX
    // then raises on first use.
    if (aDataset || !wrapper) {
        fDataset = aDataset;
        if (auto* ibx = dynamic_cast<TcDataset_IBX*>(aDataset)) fInternalSQL = ibx->SQL();
        return;
    }
    fOwnDataset = wrapper->CreateDS({});
    auto* query = dynamic_cast<TcIBQuery_Vor*>(fOwnDataset.get());
    if (!query) throw std::bad_cast();
    query->MDS = &aMDS;
    fDataset = query;
    // Only an own data set gets this object, and Open generates update statements only when it
    // exists. A data set handed in therefore keeps the statements it came with.
    fUpdateSQL = std::make_unique<TcUpdateStatements>();
    fMaintainDataset = true;
}

TcIBXDatasetConnection::~TcIBXDatasetConnection() {
    if (fMaintainDataset && fOwnDataset) {
        try {
            fOwnDataset->Close();
        } catch (...) {
            // The data set goes anyway; a failing close has nothing to keep.
        }
    }
}

TcDataset_IBX& TcIBXDatasetConnection::DataSetIBX() const {
    auto* ibx = dynamic_cast<TcDataset_IBX*>(fDataset);
    if (!ibx) RaiseDeveloperError("The dataset connection has no Firebird data set.");
    return *ibx;
}

void TcIBXDatasetConnection::SetSQL(const std::string& aText) {
    TcSQLDatasetConnection::SetSQL(aText);
    // Only a text that differs from the data set's is marked as changed, so setting the same SQL
    // again does not make Prepare hand it over once more.
    fSQLChanged = fInternalSQL != DataSetIBX().SQL();
}

void TcIBXDatasetConnection::InitializeDataset() {
    TcSQLDatasetConnection::InitializeDataset();
    // The own statements reach the data set when they are built (`Open`).
}

void TcIBXDatasetConnection::CreateFields() {
    TcSQLDatasetConnection::CreateFields();
    TcDataset_IBX& ds = DataSetIBX();
    // Existing fields are kept as they are. Otherwise Prepare must run first, since the loop reads
    // the field definitions of the prepared statement.
    if (ds.FieldCount() > 0) return;
    Prepare();
    for (int i = 0; i < ds.FieldDefs.Count(); ++i) {
        const TFieldDef& def = ds.FieldDefs[i];
        // Columns of unknown or array type, and hidden ones below, get no field.
        if (def.DataType == ftUnknown || def.DataType == ftArray) continue;
        if ((def.Attributes & faHiddenCol) != 0) continue;
        TField& field = ds.CreateField(def.Name, def.DataType, def.Size);
        field.Precision = def.Precision;
    }
}

bool TcIBXDatasetConnection::DeriveRefreshMode() {
    // The data set re-reads a posted row through its refresh statement
    // whenever it has one, and fetches rows on demand, so a main table that
    // must not be scanned in full is never read beyond what is shown.
    return TcSQLDatasetConnection::DeriveRefreshMode();
}

// Takes the next generator value in the metadataset's own transaction and puts it into the
// column's field. The name is checked first because it is inserted into the statement text and
// cannot be passed as a parameter.
void TcIBXDatasetConnection::HandleGeneratorCall(const TcGeneratorColumn& aColumn) {
    TcTransaction* wrapper = fMDS->TransactionWrapper();
    if (!wrapper) RaiseDeveloperError("The metadataset has no transaction for its generator.");
    RequireGeneratorName(aColumn.GeneratorName);
    std::unique_ptr<TcQuery> query =
        wrapper->ExecQry("SELECT GEN_ID(%s, 1) FROM RDB$Database", {aColumn.GeneratorName});
    DataSetIBX().FieldByName(aColumn.FieldName).SetAsInteger(query->Fields(0).AsInteger());
}

void TcIBXDatasetConnection::AddVirtualColumnDef(TcVirtualColumnDef& aColumn) {
    switch (aColumn.Datatype) {
    case ldInteger:
    case ldChar:
    case ldVarChar:
    case ldMemo:
    case ldDate:
        break;
    default:
        RaiseInternalError("TcIBXDatasetConnection.AddVirtualColumnDef", "Datatype not yet supported.");
    }
    TcDataset_IBX& ds = DataSetIBX();
    // Both lists are searched, because a database column may be defined without having a field
    // yet.
    if (ds.FindField(aColumn.Identifier) || ds.FieldDefs.IndexOf(aColumn.Identifier) >= 0)
        RaiseDeveloperErrorFmt("A field with the name of the virtual column %s already exists.",
                               {aColumn.Identifier});
    // A memo becomes a string field of 32000, whatever its Length. Only strings carry a size: an
    // ldInteger column with Length 10 is created with size 0.
    const bool memo = aColumn.Datatype == ldMemo;
    const TFieldType type = memo ? ftString : LogicalDataTypeToTFieldType(aColumn.Datatype);
    const int32_t size = memo ? 32000 : aColumn.Length;
    // Made while the data set makes calculated fields: the editable
    // calculated field classes hold the value outside the database.
    auto* query = dynamic_cast<TcIBQuery_Vor*>(&ds);
    if (query) query->CreateCalculatedFields = true;
    try {
        TField& field = ds.CreateField(aColumn.Identifier, type, type == ftString ? size : 0, fkCalculated);
        field.Precision = aColumn.DecimalLength;
        field.Required = aColumn.Required;
        field.ReadOnly = aColumn.ReadOnly;
        aColumn.DataSetIndex = field.Index();
    } catch (...) {
        // The flag must be cleared on the failing path too, or fields created later would also be
        // made as calculated ones.
        if (query) query->CreateCalculatedFields = false;
        throw;
    }
    if (query) query->CreateCalculatedFields = false;
}

void TcIBXDatasetConnection::PopulateColumnInfo() {
    fMDS->PopulateColumnInfo(GetSQL());
}

TParam* TcIBXDatasetConnection::FindParam(std::string_view aName) {
    Prepare();
    return DataSetIBX().Params().FindParam(aName);
}

TParam& TcIBXDatasetConnection::ParamByName(std::string_view aName) {
    Prepare();
    return DataSetIBX().Params().ParamByName(aName);
}

int TcIBXDatasetConnection::ParamCount() {
    Prepare();
    return DataSetIBX().ParamCount();
}

TParams& TcIBXDatasetConnection::Params() {
    Prepare();
    return DataSetIBX().Params();
}

// Brings the data set up to date: pending SQL first, then the prepare, then the base class. A
// nested call while fInPrepare is set returns at once, which stops a recursion.
void TcIBXDatasetConnection::Prepare() {
    if (fInPrepare) return;
    TcDataset_IBX& ds = DataSetIBX();
    if (fSQLChanged) {
        ds.SetSQL(fInternalSQL);
        fSQLChanged = false;
    }
    if (!ds.Prepared()) ds.Prepare();
    TcSQLDatasetConnection::Prepare();
}

bool TcIBXDatasetConnection::Prepared() {
    return DataSetIBX().Prepared();
}

void TcIBXDatasetConnection::FetchAll() {
    DataSetIBX().FetchAll();
}

void TcIBXDatasetConnection::Open() {
    if (fUpdateSQL && !fUpdateSQLGenerated) {
        *fUpdateSQL = BuildUpdateStatements(fMDS->UpdateStatementSource());
        ApplyUpdateStatements(DataSetIBX(), *fUpdateSQL);
        // Set only after the statements were built and applied, so an Open that fails before this
        // point builds them again next time.
        fUpdateSQLGenerated = true;
    }
    if (!Prepared()) Prepare();
    TcSQLDatasetConnection::Open();
}

} // namespace vor
