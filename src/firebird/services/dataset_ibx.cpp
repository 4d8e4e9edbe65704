// TcDataset_IBX: rows of a SELECT, written back through update statements.
#include "firebird/services/dataset_ibx.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/vor_fields.hpp"
#include "firebird/fb_api.hpp"
#include "firebird/fb_query_field.hpp"
#include "firebird/services/dataset_connection.hpp"
#include "firebird/services/raw_statement.hpp"

namespace vor {

namespace {

// Type codes as the statement describes its columns. They are compared exactly, so a code that
// differs by even one, such as 449, ends as ftUnknown.
constexpr unsigned kSqlText = 452;
constexpr unsigned kSqlVarying = 448;
constexpr unsigned kSqlShort = 500;
constexpr unsigned kSqlLong = 496;
constexpr unsigned kSqlInt64 = 580;
constexpr unsigned kSqlFloat = 482;
constexpr unsigned kSqlDouble = 480;
constexpr unsigned kSqlDFloat = 530;
constexpr unsigned kSqlTimestamp = 510;
constexpr unsigned kSqlBlob = 520;
constexpr unsigned kSqlTime = 560;
constexpr unsigned kSqlDate = 570;
constexpr unsigned kSqlBoolean = 32764;

} // namespace

// Picks the data set type from the column's type, scale and subtype. A negative scale means
// decimal places: a 64-bit column with scale 0 becomes ftLargeint, with -2 or -4 ftBCD, and with
// -5 ftFloat. The 16 and 32-bit integers use ftBCD for any negative scale.
TFieldType DataSetFieldType(const TcFbColumn& aColumn) noexcept {
    switch (aColumn.Type) {
    case kSqlText:
    case kSqlVarying:
        return ftString;
    case kSqlShort:
        return aColumn.Scale < 0 ? ftBCD : ftSmallint;
    case kSqlLong:
        return aColumn.Scale < 0 ? ftBCD : ftInteger;
    case kSqlInt64:
        return aColumn.Scale < 0 ? (aColumn.Scale < -4 ? ftFloat : ftBCD) : ftLargeint;
    case kSqlFloat:
    case kSqlDouble:
    case kSqlDFloat:
        return ftFloat;
    case kSqlTimestamp:
        return ftDateTime;
    case kSqlTime:
        return ftTime;
    case kSqlDate:
        return ftDate;
    case kSqlBoolean:
        return ftBoolean;
    case kSqlBlob:
        return aColumn.SubType == 1 ? ftMemo : ftBlob;
    default:
        return ftUnknown;
    }
}

// --------------------------------------------------------- TcDataset_IBX

TcDataset_IBX::TcDataset_IBX(TcTransaction_IBX& aTransaction) : fTransaction(&aTransaction) {}

TcDataset_IBX::~TcDataset_IBX() {
    // Closes while this class still exists, because a base destructor could no longer reach the
    // InternalClose below. An exception must not leave a destructor, so errors are dropped.
    try {
        Close();
    } catch (...) {
    }
}

void TcDataset_IBX::RaiseWithSQL(const std::exception& aError, const std::string& aSQL) const {
    // An abort stays an EAbort without the SQL text, so callers can still tell it from a real
    // failure; other errors become a developer error with the statement appended.
    if (dynamic_cast<const EAbort*>(&aError)) {
        throw EAbort();
    }
    RaiseDeveloperError(std::string(aError.what()) + "\n\r(" + aSQL + ")");
}

void TcDataset_IBX::SetSQL(const std::string& aSQL) {
    // Setting the same text again keeps the prepared statement and leaves an open data set open.
    if (aSQL == fSQL) {
        return;
    }
    // Must come before fSelect is dropped, since closing goes through that statement. fParams is
    // left alone, so its values can carry over by name to the next statement.
    Close();
    fSQL = aSQL;
    fSelect.reset();
}

bool TcDataset_IBX::Prepared() const noexcept {
    return fSelect && fSelect->Prepared();
}

// Does nothing when already prepared, which lets the other methods call it freely. The order is
// statement, parameters, field definitions, as the later two are read from the prepared statement.
void TcDataset_IBX::Prepare() {
    if (Prepared()) {
        return;
    }
    if (fSQL.empty()) {
        DatabaseError("SQL statement is empty");
    }
    if (!fSelect) {
        fSelect = std::make_unique<TcDatasetStatement>(*fTransaction);
        fSelect->SetSQL(fSQL);
    }
    try {
        fSelect->RawPrepare();
    } catch (const std::exception& error) {
        RaiseWithSQL(error, fSQL);
    }
    SyncParams();
    // A prepared statement describes its columns: the field definitions are
    // known before the data set opens (fields can be made from them).
    if (!Active()) DefineFieldDefs();
}

void TcDataset_IBX::SyncParams() {
    // The data set's parameters follow the statement's, keeping the values
    // already set by name.
    TParams fresh;
    // Collects into a separate list first because the old values in fParams are still needed while
    // the new list is built. Names the new statement no longer uses drop out.
    for (int i = 0; i < fSelect->ParamCount(); ++i) {
        const std::string& name = fSelect->Params(i).ParamName();
        // The type the statement expects, so that a binding can tell an
        // integer parameter from others before a value is set.
        TFieldType type = ftUnknown;
        if (const auto* fb = dynamic_cast<const TcQueryParam_IBX*>(&fSelect->Params(i))) {
            type = DataSetFieldType(fb->Column());
        }
        TParam& param = fresh.CreateParam(type, name);
        if (const TParam* old = fParams.FindParam(name)) {
            param.Assign(*old);
            // A type already set on the old parameter wins; the statement's type only fills the
            // gap when none was known.
            if (param.DataType == ftUnknown) {
                param.DataType = type;
            }
        }
    }
    // The list is refilled rather than kept, so a TParam reference taken before a fresh prepare
    // must not be used after it.
    fParams.Clear();
    for (int i = 0; i < fresh.Count(); ++i) {
        fParams.CreateParam(fresh[i].DataType, fresh[i].Name).Assign(fresh[i]);
    }
}

int32_t TcDataset_IBX::ParamCount() {
    Prepare();
    return static_cast<uint16_t>(fParams.Count());
}

TParams& TcDataset_IBX::Params() {
    // With no SQL yet this returns the list as it stands, whereas ParamByName and ParamCount raise
    // "SQL statement is empty" in that case.
    if (!fSQL.empty()) {
        Prepare();
    }
    return fParams;
}

TParam& TcDataset_IBX::ParamByName(const std::string& aName) {
    Prepare();
    return fParams.ParamByName(aName);
}

// Common path for Execute and InternalOpen: prepares, copies the values from fParams into the
// statement by name, then runs the given step under the query timer. Values are copied on each
// run, so a changed parameter takes effect at the next open without preparing again.
template <class Run> void TcDataset_IBX::RunSelect(Run aRun) {
    Prepare();
    for (int i = 0; i < fSelect->ParamCount(); ++i) {
        TcQueryParam& param = fSelect->Params(i);
        param.SetAsVariant(fParams.ParamByName(param.ParamName()).Value());
    }
    fTransaction->StartQueryTimer();
    try {
        aRun();
    } catch (const std::exception& error) {
        // The timer has to be stopped before the error is raised, as RaiseWithSQL does not return.
        fTransaction->EndQueryTimer(*this);
        RaiseWithSQL(error, fSQL);
    }
    fTransaction->EndQueryTimer(*this);
}

void TcDataset_IBX::Execute() {
    RunSelect([this] { fSelect->RawExecute(); });
    fSelect->Close();
}

// One update statement is enough to make the data set modifiable; InternalPost and InternalDelete
// still refuse the operation whose own statement is empty.
bool TcDataset_IBX::CanModify() const {
    return TDataSet::CanModify() && (!ModifySQL.empty() || !InsertSQL.empty() || !DeleteSQL.empty());
}

void TcDataset_IBX::InternalOpen() {
    RunSelect([this] { fSelect->RawOpen(); });
    DefineFieldDefs();
    // Opening already positions the statement on its first row, so this flag tells InternalFetch
    // to deliver that row before moving on.
    fFirstRow = !fSelect->AtEnd();
}

// Adds one definition per output column in statement order. BindParams and InternalPost use a
// definition's index as the index into TRecord::Values, so this order must stay the same as the
// order InternalFetch fills.
void TcDataset_IBX::DefineFieldDefs() {
    FieldDefs.Clear();
    for (const TcFbColumn& column : fSelect->OutputColumns()) {
        TFieldType type = DataSetFieldType(column);
        int32_t size = 0;
        if (type == ftString) {
            // The column length is in bytes and the field size in characters: 40 bytes at 4 bytes
            // per character give size 10. The max guards against division by zero.
            size = static_cast<int32_t>(column.Length / std::max(1u, FbBytesPerCharacter(column.CharSet)));
        }
        // A column of a type without a mapping is still defined, as a string of size 0, so that
        // the positions of later columns do not shift.
        if (type == ftUnknown) {
            type = ftString;
        }
        TFieldDef& def = FieldDefs.Add(column.Name, type, size);
        // Scale is negative for decimal places, so -2 becomes a precision of 2.
        def.Precision = -column.Scale;
    }
}

bool TcDataset_IBX::InternalFetch(TRecord& aRecord) {
    if (!fSelect || !fSelect->Active()) {
        return false;
    }
    // The row the open already fetched is used up here; calling RawNext first would skip it.
    if (fFirstRow) {
        fFirstRow = false;
    } else {
        try {
            fSelect->RawNext();
        } catch (const std::exception& error) {
            RaiseWithSQL(error, fSQL);
        }
        if (fSelect->AtEnd()) {
            // Closes the cursor at the end of the rows; later calls then stop at the Active check
            // above and return false.
            fSelect->Close();
            return false;
        }
    }
    const int count = fSelect->FieldCount();
    for (int i = 0; i < count; ++i) {
        // Writes by index without growing the list, so the caller must pass a record that already
        // has a value slot for each column.
        aRecord.Values[static_cast<size_t>(i)] = fSelect->Fields(i).AsVariant();
    }
    return true;
}

void TcDataset_IBX::InternalClose() {
    fFirstRow = false;
    if (fSelect) {
        fSelect->Close();
    }
}

// Resolves each parameter by name, in this order: OLD_ plus a column name takes the old record, a
// column name takes the new record, and any other name takes the data set's own parameter. With ID
// changed from 5 to 7, :OLD_ID binds 5 and :ID binds 7. A name found nowhere binds null.
void TcDataset_IBX::BindParams(TcDatasetStatement& aStatement, const TRecord& aRecord, const TRecord* aOld) {
    for (int i = 0; i < aStatement.ParamCount(); ++i) {
        TcQueryParam& param = aStatement.Params(i);
        const std::string& name = param.ParamName();
        Variant value = Variant::Null();
        int column = -1;
        // Without an old record, as on insert, an OLD_ name is not shortened and is looked up
        // whole in the branches below.
        if (aOld && StartsText("OLD_", name) && (column = FieldDefs.IndexOf(name.substr(4))) >= 0) {
            value = aOld->Values[static_cast<size_t>(column)];
        } else if ((column = FieldDefs.IndexOf(name)) >= 0) {
            value = aRecord.Values[static_cast<size_t>(column)];
        } else if (const TParam* own = fParams.FindParam(name)) {
            value = own->Value();
        }
        param.SetAsVariant(value.IsNull() ? Variant::Null() : value);
    }
}

// Runs one of the cached update statements. The returned reference points into aStatement, so it
// holds only until a different SQL text replaces that statement.
TcDatasetStatement& TcDataset_IBX::RunUpdate(std::unique_ptr<TcDatasetStatement>& aStatement,
                                             const std::string& aSQL, const TRecord& aRecord,
                                             const TRecord* aOld, bool aCheckOneRow) {
    // Comparing the text lets the public SQL strings be changed at any time; the next run notices
    // and builds a new statement, while an unchanged one is not prepared again.
    if (!aStatement || aStatement->GetSQL() != aSQL) {
        aStatement = std::make_unique<TcDatasetStatement>(*fTransaction);
        aStatement->SetSQL(aSQL);
    }
    if (!aStatement->Prepared()) {
        aStatement->RawPrepare();
    }
    BindParams(*aStatement, aRecord, aOld);
    aStatement->RawExecute();
    if (aCheckOneRow) {
        const int32_t rows = aStatement->RowsAffected();
        // Zero rows means the key matched nothing, and more than one means the WHERE clause is not
        // unique; both raise ibxeUpdateFailed. The refresh is run without this check because it is
        // a select.
        if (rows != 1) {
            throw EIBClientError(Format("The update affected %d rows instead of one", {rows}),
                                 ibxeUpdateFailed);
        }
    }
    return *aStatement;
}

// A null aOld means a new row and selects the insert statement; otherwise the row is modified.
// When RefreshSQL is set, the row is read back so that aRecord takes on what the database actually
// stored.
void TcDataset_IBX::InternalPost(TRecord& aRecord, const TRecord* aOld) {
    const std::string& sql = aOld ? ModifySQL : InsertSQL;
    if (sql.empty()) {
        DatabaseError(aOld ? "Cannot modify a read-only dataset" : "Cannot insert into a read-only dataset");
    }
    RunUpdate(aOld ? fModify : fInsert, sql, aRecord, aOld, true);
    if (!RefreshSQL.empty()) {
        TcDatasetStatement& refresh = RunUpdate(fRefresh, RefreshSQL, aRecord, aOld, false);
        // If the refresh finds no row, the posted values stay in the record as they are.
        if (refresh.Active() && !refresh.AtEnd()) {
            for (int i = 0; i < refresh.FieldCount(); ++i) {
                // Matches by name, so the refresh query may return its columns in another order;
                // columns the data set does not have are skipped.
                const int column = FieldDefs.IndexOf(refresh.Fields(i).FieldName());
                if (column >= 0) {
                    aRecord.Values[static_cast<size_t>(column)] = refresh.Fields(i).AsVariant();
                }
            }
        }
        refresh.Close();
    }
}

void TcDataset_IBX::InternalDelete(const TRecord& aRecord) {
    if (DeleteSQL.empty()) {
        DatabaseError("Cannot delete from a read-only dataset");
    }
    // The record is passed as both new and old, so a WHERE clause using :OLD_ names finds its
    // values.
    RunUpdate(fDelete, DeleteSQL, aRecord, &aRecord, true);
}

void TcDataset_IBX::InternalBeforeCancel() {
    for (int i = 0; i < FieldCount(); ++i) {
        TField& field = Fields(i);
        auto* blob = dynamic_cast<TBlobField*>(&field);
        // Only blob fields stored in the row are looked at; calculated and other kinds are
        // skipped.
        if (!blob || field.FieldKind != fkData) continue;
        const Variant value = field.AsVariant();
        const Variant old = GetOldFieldValue(field);
        // Null and empty text have the same raw content to compare, so the null state is compared
        // separately.
        const bool modified = value.IsNull() != old.IsNull() || value.RawString() != old.RawString();
        if (modified && blob->BlobSize() == 0) field.SetAsString(" ");
    }
}

// Builds the insert, update and delete statements for the columns of the select that come from
// aTable; RefreshSQL is not touched. For table T with key ID and column NAME the update is "UPDATE
// T SET ID=:ID, NAME=:NAME WHERE ID=:OLD_ID". The old key value in the WHERE clause lets a changed
// key still find its row.
void TcDataset_IBX::GenerateSQL(const std::string& aTable, TMySchema* aSchema) {
    Prepare();
    if (!aSchema) {
        aSchema = &fTransaction->Database_IBX().Schema();
    }
    TcDatabase_IBX& database = fTransaction->Database_IBX();
    std::vector<std::string> columns;
    std::vector<std::pair<std::string, std::string>> keys; // identifier, field name
    for (const TcFbColumn& column : fSelect->OutputColumns()) {
        // Skips columns of joined tables and expressions, which have no underlying field in
        // aTable.
        if (!SameText(column.Relation, aTable) || column.Field.empty()) {
            continue;
        }
        // The database rejects writes to computed columns, so they are left out of each statement.
        if (aSchema->Has_COMPUTED_BLR(database, column.Relation, column.Field)) {
            continue;
        }
        // Keeps both names because the table's column and its alias in the select can differ: the
        // first goes into the SQL, the second becomes the parameter name that BindParams looks up.
        columns.push_back(column.Field + "=" + column.Name);
        if (aSchema->In_Key(database, column.Relation, column.Field)) {
            keys.emplace_back(column.Field, column.Name);
        }
    }
    std::string set;
    std::string names;
    std::string values;
    for (const std::string& pair : columns) {
        const std::string identifier = pair.substr(0, pair.find('='));
        const std::string field = pair.substr(pair.find('=') + 1);
        set += (set.empty() ? "" : ", ") + identifier + "=:" + field;
        names += (names.empty() ? "" : ", ") + identifier;
        values += (values.empty() ? ":" : ", :") + field;
    }
    std::string where;
    for (const auto& [identifier, field] : keys) {
        where += (where.empty() ? "" : " AND ") + identifier + "=:OLD_" + field;
    }
    InsertSQL = columns.empty() ? "" : "INSERT INTO " + aTable + " (" + names + ") VALUES (" + values + ")";
    // Without a key among the selected columns there is no WHERE clause to build, so update and
    // delete stay empty and only inserting remains possible.
    ModifySQL =
        (columns.empty() || keys.empty()) ? "" : "UPDATE " + aTable + " SET " + set + " WHERE " + where;
    DeleteSQL = keys.empty() ? "" : "DELETE FROM " + aTable + " WHERE " + where;
}

// Chooses the project's own field classes, for calculated fields while CreateCalculatedFields is
// set and for memos otherwise. Types not handled here fall through to the base class.
std::unique_ptr<TField> TcIBQuery_Vor::NewField(TFieldType aType, int32_t aSize) {
    if (CreateCalculatedFields) {
        switch (aType) {
        case ftSmallint:
        case ftInteger:
            return std::make_unique<TcCalculatedIntegerField>(aType);
        case ftString:
            // A calculated string without a given size gets 20.
            return std::make_unique<TcCalculatedIBStringField>(aSize > 0 ? aSize : 20);
        case ftDate:
            return std::make_unique<TcCalculatedDateField>();
        case ftFloat:
            return std::make_unique<TcCalculatedFloatField>();
        case ftBCD:
            return std::make_unique<TcCalculatedBCDField>();
        default:
            break;
        }
    } else if (aType == ftMemo) {
        return std::make_unique<TcVorMemoField>();
    } else if (aType == ftWideMemo) {
        return std::make_unique<TcVorWideMemoField>();
    }
    return TcDataset_IBX::NewField(aType, aSize);
}

// Requires MDS to be set; both callers test it first. Gives an empty string when the data set has
// no key field.
std::string TcIBQuery_Vor::CurrentKeyText() const {
    const TField* key = FindField(MDS->KeyFieldName());
    return key ? key->AsString() : std::string();
}

bool TcIBQuery_Vor::InternalGetFieldData(const TField& aField, Variant& aValue) const {
    if (!MDS || !MDS->IsVirtualColumnField(aField.FieldName)) return false;
    // A virtual column without a stored value is still answered here, as null with true. False is
    // kept for columns that are not virtual.
    if (!MDS->VirtualColumnData().GetFieldData(aField.FieldName, CurrentKeyText(), &aValue))
        aValue = Variant::Null();
    return true;
}

void TcIBQuery_Vor::InternalSetFieldData(TField& aField, const Variant& aValue) {
    // The value is filed under the key text the current row has at this moment; other columns are
    // ignored here.
    if (MDS && MDS->IsVirtualColumnField(aField.FieldName))
        MDS->VirtualColumnData().SetFieldData(aField.FieldName, CurrentKeyText(), aValue);
}

// ------------------------------------------------- metadataset statements

TcUpdateStatements BuildUpdateStatements(const TcUpdateStatementSource& aSource) {
    TcUpdateStatements result;
    std::vector<const TcUpdateColumn*> columns;
    for (const TcUpdateColumn& column : aSource.Columns) {
        if (column.OfMainTable) {
            columns.push_back(&column);
        }
    }
    const std::string& table = aSource.MainTable;
    // Finds the row by the key it had before the edit, whereas the refresh below uses the new key,
    // since it runs after the update.
    const std::string keyWhere = " WHERE " + aSource.KeyIdentifier + "=:OLD_" + aSource.KeyFieldName;
    if (!aSource.ReadOnly) {
        std::string set;
        std::string names;
        std::string values;
        for (const TcUpdateColumn* column : columns) {
            // Background-calculated columns are never updated. One with a generator is still
            // written on insert, so that its generated value reaches the new row.
            if (!column->CalculatedInBackground) {
                set += (set.empty() ? "" : ", ") + column->Identifier + "=:" + column->FieldName;
            }
            if (!column->CalculatedInBackground || column->UseGenerator) {
                names += (names.empty() ? "" : ", ") + column->Identifier;
                values += (values.empty() ? ":" : ", :") + column->FieldName;
            }
        }
        result.Modify = "UPDATE " + table + " SET " + set + keyWhere;
        result.Insert = "INSERT INTO " + table + " (" + names + ")" + " VALUES (" + values + ")";
        result.Delete = "DELETE FROM " + table + keyWhere;
    }
    std::string refresh = aSource.OriginalBaseSQL;
    refresh += aSource.OriginalBaseSQLHasWhereClause ? " AND\r\n   " : "\r\nWHERE ";
    // A genuine primary key identifies the row alone; otherwise the main table's columns of Kind 0
    // are compared together, using the values just posted.
    if (aSource.KeyIsGenuinePrimaryKey) {
        refresh += (aSource.MainTableAlias.empty() ? "" : aSource.MainTableAlias + ".") +
                   aSource.KeyIdentifier + "=:" + aSource.KeyFieldName;
    } else {
        std::string condition;
        for (const TcUpdateColumn* column : columns) {
            if (column->Kind == 0) {
                condition += (condition.empty() ? "" : " AND \r\n") + column->QualifiedIdentifier +
                             "=:" + column->FieldName;
            }
        }
        refresh += condition;
    }
    // The clauses must follow in this order, GROUP BY, HAVING, PLAN, ORDER BY, because the SQL
    // grammar accepts no other.
    if (!aSource.GroupBy.empty()) {
        refresh += "\r\nGROUP BY \r\n   " + aSource.GroupBy;
    }
    if (!aSource.Having.empty()) {
        refresh += "\r\nHAVING \r\n   " + aSource.Having;
    }
    if (!aSource.Plan.empty()) {
        refresh += "\r\n" + aSource.Plan;
    }
    if (!aSource.OrderBy.empty()) {
        refresh += "\r\nORDER BY \r\n   " + aSource.OrderBy;
    }
    result.Refresh = refresh;
    return result;
}

// Only replaces the texts. Statements already prepared are exchanged on their next run, when
// RunUpdate sees a different text.
void ApplyUpdateStatements(TcDataset_IBX& aDataSet, const TcUpdateStatements& aStatements) {
    aDataSet.ModifySQL = aStatements.Modify;
    aDataSet.InsertSQL = aStatements.Insert;
    aDataSet.DeleteSQL = aStatements.Delete;
    aDataSet.RefreshSQL = aStatements.Refresh;
}

// ----------------------------------------------------------- layer

TDataSetPtr TcFbDataSetLayer::NewDataSet(TcTransaction& aTransaction, const std::string& aStatement) {
    auto* transaction = dynamic_cast<TcTransaction_IBX*>(&aTransaction);
    if (!transaction) {
        RaiseInternalError("TcFbDataSetLayer.NewDataSet", "Invalid class typecast");
    }
    TDataSetPtr dataSet(new TcDataset_IBX(*transaction));
    // An empty statement gives a data set without SQL, which must be set before it is prepared or
    // opened.
    if (!aStatement.empty()) {
        static_cast<TcDataset_IBX&>(*dataSet).SetSQL(aStatement);
    }
    return dataSet;
}

TDataSetPtr TcFbDataSetLayer::OpenDataSet(TcTransaction& aTransaction, const std::string& aStatement) {
    // Goes through the transaction instead of calling NewDataSet directly. If Open throws, the
    // owning pointer releases the data set.
    TDataSetPtr dataSet = aTransaction.NewDataSet(aStatement);
    dataSet->Open();
    return dataSet;
}

IcDataSet& TcFbDataSetLayer::DatasetInterface(TDataSet& aDataSet) {
    auto* dataSet = dynamic_cast<IcDataSet*>(&aDataSet);
    if (!dataSet) {
        RaiseInternalError("TcFbDataSetLayer.DatasetInterface", "Invalid class typecast");
    }
    return *dataSet;
}

void TcFbDataSetLayer::FreeDataSet(TDataSet* aDataSet) noexcept {
    delete aDataSet;
}

void RegisterFirebirdDataSetLayer() {
    // Static because only its address is handed over, so it must outlive this call; calling again
    // registers the same object.
    static TcFbDataSetLayer layer;
    SetDataSetLayer(&layer);
    SetDataSetValueReaders([](const TField& aField) { return aField.AsVariant(); },
                           [](const TParam& aParam) { return aParam.AsVariant(); });
}

} // namespace vor
