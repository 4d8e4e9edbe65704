/*
 * Runs SQL statements through the Firebird OO API and maps their rows and parameters to the
 * layer's fields and parameters. Parameters hold their values until a run encodes them into the
 * input buffer; the server writes each row into the output buffer, and fields decode from there on
 * demand, so a field shows whichever row was fetched last. Preparing comes first and happens by
 * itself when needed, then a run opens a cursor or executes once, then rows are fetched one by
 * one. Released statements may go to the connection's statement cache instead of being freed.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/sql_split.hpp"
#include "firebird/fb_api.hpp"
#include "firebird/fb_query_field.hpp"
#include "firebird/fb_sql_params.hpp"
#include "firebird/fb_statement_cache.hpp"

namespace vor {

using namespace Firebird;

namespace {

// Copies the metadata of a message into plain structs, so later reads of a column need no further
// API calls. It serves both the input and the output side of a statement.
std::vector<TcFbColumn> DescribeColumns(TcFbStatus& aStatus, IMessageMetadata& aMeta) {
    const unsigned count = aMeta.getCount(aStatus.Get());
    aStatus.Check();
    std::vector<TcFbColumn> columns(count);
    for (unsigned i = 0; i < count; ++i) {
        TcFbColumn& column = columns[i];
        const char* alias = aMeta.getAlias(aStatus.Get(), i);
        const char* field = aMeta.getField(aStatus.Get(), i);
        const char* relation = aMeta.getRelation(aStatus.Get(), i);
        // An alias wins over the column name; a null or empty alias falls back to the field name,
        // and then to the empty text.
        column.Name = alias && *alias ? alias : field ? field : "";
        column.Field = field ? field : "";
        column.Relation = relation ? relation : "";
        // The lowest bit of an SQL type code only says that the column is nullable. A nullable
        // INTEGER arrives as 497 and becomes 496 (SQL_LONG), so later comparisons with the SQL_
        // constants need just one form.
        column.Type = aMeta.getType(aStatus.Get(), i) & ~1u;
        column.SubType = aMeta.getSubType(aStatus.Get(), i);
        column.Scale = aMeta.getScale(aStatus.Get(), i);
        column.Length = aMeta.getLength(aStatus.Get(), i);
        column.CharSet = aMeta.getCharSet(aStatus.Get(), i);
        column.Offset = aMeta.getOffset(aStatus.Get(), i);
        column.NullOffset = aMeta.getNullOffset(aStatus.Get(), i);
        column.Nullable = aMeta.isNullable(aStatus.Get(), i);
        aStatus.Check();
    }
    return columns;
}

} // namespace

// --- TcQuery_IBX ------------------------------------------------------------

TcQuery_IBX::TcQuery_IBX(TcTransaction_IBX& aTransaction)
    : TcQuery(aTransaction), fTransaction_IBX(&aTransaction), fDatabase_IBX(&aTransaction.Database_IBX()),
      fComponentName("qry" + std::to_string(aTransaction.NextQueryNumber())) {
    aTransaction.Database_IBX().fQueries.push_back(this);
}

// Releasing the handles reads the connection object for its cache and query list, so the database
// object must outlive its queries.
TcQuery_IBX::~TcQuery_IBX() {
    ReleaseHandles();
    auto& list = fDatabase_IBX->fQueries;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

TcTransaction_IBX& TcQuery_IBX::Transaction_IBX() const {
    if (!fTransaction_IBX) RaiseDeveloperErrorFmt("The transaction of the query was freed (%s).", {fSQL});
    return *fTransaction_IBX;
}

// The release has to come before the new text is stored: ReleaseHandles files the old statement in
// the cache under fSQL, and with the order swapped it would be kept under the SQL of another
// statement.
void TcQuery_IBX::SetSQL(const std::string& aSQL) {
    Unprepare();
    fSQL = aSQL;
}

// Ends the cursor but keeps the prepared statement. It can be called with no cursor open, and
// leaves both BOF and EOF set, the state of a query without rows.
void TcQuery_IBX::CloseCursor() noexcept {
    if (fResultSet) {
        // A local status leaves the connection's status untouched, which may still hold the error
        // that led to this cleanup.
        TcFbStatus status;
        fResultSet->close(status.Get());
        // A successful close also gives up the interface reference; only after a failed one must
        // it be released by hand.
        if (status.Failed()) fResultSet->release();
        fResultSet = nullptr;
    }
    fExecutedWithRow = false;
    fBOF = true;
    fEOF = true;
}

// Gives up everything that belongs to the prepared statement, either into the cache or back to the
// server. The cursor goes first, so that a cached statement never carries an open one.
void TcQuery_IBX::ReleaseHandles() noexcept {
    CloseCursor();
    fFields.clear();
    fParams.clear();
    TcFbStatementCache* cache = fDatabase_IBX->fStatementCache.get();
    // Caching needs a statement marked as reusable, a cache, and an attachment that still exists,
    // because a statement is worth nothing without its connection.
    if (fStatement && fCacheable && cache && fDatabase_IBX->fAttachment) {
        TcFbPrepared prepared{fSQL,
                              fStatement,
                              fInMeta,
                              fOutMeta,
                              fStatementType,
                              std::move(fInColumns),
                              std::move(fOutColumns),
                              fInBuffer.size(),
                              fOutBuffer.size()};
        // Ownership has moved into the prepared record, so the members are cleared here; otherwise
        // the code below would release handles that the cache now holds.
        fStatement = nullptr;
        fInMeta = fOutMeta = nullptr;
        try {
            cache->Put(std::move(prepared));
        } catch (...) {
            TcFbStatementCache::Free(prepared);
        }
    }
    fCacheable = false;
    if (fInMeta) fInMeta->release();
    if (fOutMeta) fOutMeta->release();
    fInMeta = fOutMeta = nullptr;
    if (fStatement) {
        TcFbStatus status;
        fStatement->free(status.Get());
        // As with the cursor, a successful free drops the reference itself, so release is called
        // only after a failure.
        if (status.Failed()) fStatement->release();
        fStatement = nullptr;
    }
    fInColumns.clear();
    fOutColumns.clear();
}

void TcQuery_IBX::Unprepare() noexcept {
    ReleaseHandles();
}

// Wraps prepare, run and fetch so that a failure reaches the hook once and is then rethrown
// unchanged. Clearing fCacheable takes effect at the next ReleaseHandles, which frees the
// statement instead of keeping it.
template <typename TStep> void TcQuery_IBX::Traced(TStep&& aStep) {
    try {
        aStep();
    } catch (const std::exception& error) {
        // a statement that failed is prepared afresh next time, not taken from the cache
        fCacheable = false;
        if (IcFbStatementHook* hook = fDatabase_IBX->fStatementHook) hook->StatementFailed(*this, error);
        throw;
    }
}

void TcQuery_IBX::DoPrepare() {
    Traced([this] { PrepareStatement(); });
}

// Leaves the query with a statement, its metadata, zeroed buffers and fresh parameters, or raises.
// Asking for the transaction handle starts a transaction when none is running, so even preparing
// can begin one.
void TcQuery_IBX::PrepareStatement() {
    ReleaseHandles();
    TcDatabase_IBX& database = Database_IBX();
    TcFbStatus& status = database.Status();
    IAttachment& attachment = database.RequireAttachment();
    ITransaction& transaction = Transaction_IBX().RequireHandle();
    if (TcFbStatementCache* cache = database.fStatementCache.get()) {
        // The cache is searched by the SQL as the caller wrote it, with its named parameters. A
        // hit needs no call to the server for preparing or describing, and the stored input
        // columns already carry their parameter names.
        if (std::optional<TcFbPrepared> cached = cache->Take(fSQL)) {
            fStatement = cached->Statement;
            fInMeta = cached->InMeta;
            fOutMeta = cached->OutMeta;
            fStatementType = cached->StatementType;
            fInColumns = std::move(cached->InColumns);
            fOutColumns = std::move(cached->OutColumns);
            fInBuffer.assign(cached->InLength, 0);
            fOutBuffer.assign(cached->OutLength, 0);
            // A statement taken from the cache had qualified for it before, so it may go back
            // there on release.
            fCacheable = true;
            BuildParams();
            if (IcFbStatementHook* hook = database.fStatementHook) [[unlikely]]
                hook->StatementPrepared(*this);
            return;
        }
    }
    // The text sent to the server has its names replaced, and the names are kept by position. For
    // "A = :ID OR B = :ID" there are two input columns, both named ID.
    const TcFbParsedSQL parsed = ParseNamedParams(fSQL);
    // Length 0 tells the API that the text is null-terminated, and 3 is the SQL dialect.
    // Prefetching brings the metadata along with the prepare, which spares further round trips to
    // a server.
    IStatement* statement = attachment.prepare(status.Get(), &transaction, 0, parsed.SQL.c_str(), 3,
                                               IStatement::PREPARE_PREFETCH_METADATA);
    status.Check();
    fStatement = statement;
    try {
        fStatementType = fStatement->getType(status.Get());
        status.Check();
        fInMeta = fStatement->getInputMetadata(status.Get());
        status.Check();
        fOutMeta = fStatement->getOutputMetadata(status.Get());
        status.Check();
        fInColumns = DescribeColumns(status, *fInMeta);
        fOutColumns = DescribeColumns(status, *fOutMeta);
        fInBuffer.assign(fInMeta->getMessageLength(status.Get()), 0);
        fOutBuffer.assign(fOutMeta->getMessageLength(status.Get()), 0);
        status.Check();
        // One parameter per distinct name; each "?" without a name is its own.
        for (int position = 0; position < static_cast<int>(fInColumns.size()); ++position)
            fInColumns[position].Name = parsed.Parsed && position < static_cast<int>(parsed.Names.size())
                                            ? parsed.Names[position]
                                            : std::string();
        BuildParams();
    } catch (...) {
        // fCacheable is still false at this point, so a half-described statement is freed and not
        // cached, and the query is unprepared again.
        ReleaseHandles();
        throw;
    }
    // Set last, once everything above has succeeded, and only for the statement kinds the cache
    // accepts.
    fCacheable = database.fStatementCache && TcFbStatementCache::Keeps(fStatementType);
    if (IcFbStatementHook* hook = database.fStatementHook) [[unlikely]]
        hook->StatementPrepared(*this);
}

// Groups input positions by name. Input columns ID, X, ID give two parameters: ID with positions 0
// and 2, and X with position 1. Parameters are created anew here, so values set before a new
// prepare are gone.
void TcQuery_IBX::BuildParams() {
    fParams.clear();
    for (int position = 0; position < static_cast<int>(fInColumns.size()); ++position) {
        std::string name = fInColumns[position].Name;
        TcQueryParam_IBX* existing = nullptr;
        if (!name.empty())
            for (auto& param : fParams)
                if (SameText(param->ParamName(), name))
                    existing = static_cast<TcQueryParam_IBX*>(param.get());
        if (existing) {
            const_cast<std::vector<int>&>(existing->Positions()).push_back(position);
        } else {
            fParams.push_back(
                std::make_unique<TcQueryParam_IBX>(*this, std::move(name), std::vector<int>{position}));
        }
    }
}

// Encodes the current parameter values into the input buffer just before a run. A name used
// several times is written to each of its positions.
void TcQuery_IBX::FillInput() {
    if (fInColumns.empty()) return;
    TcDatabase_IBX& database = Database_IBX();
    TcFbValueContext context{database.Status(), database.RequireAttachment(),
                             Transaction_IBX().RequireHandle()};
    for (const auto& param : fParams) {
        const auto& ibxParam = static_cast<const TcQueryParam_IBX&>(*param);
        for (int position : ibxParam.Positions())
            FbEncodeValue(fInColumns[position], fInBuffer.data(), ibxParam.Value(), &context);
    }
}

// Runs the statement with the current parameter values and positions the query on its first row,
// if it has one. An earlier cursor is closed first, so running again restarts the result.
void TcQuery_IBX::Run() {
    CloseCursor();
    // PrepareStatement is called directly and not through DoPrepare, because DoExecute already
    // wraps this method in Traced; going through both would report one failure to the hook twice.
    if (!fStatement) PrepareStatement();
    TcDatabase_IBX& database = Database_IBX();
    TcFbStatus& status = database.Status();
    ITransaction& transaction = Transaction_IBX().RequireHandle();
    FillInput();
    // Counts rows fetched so far, not the size of the result: right after opening a result of five
    // rows it is 1.
    fRecordCount = 0;
    // Only the SELECT kinds get a cursor. Other statements execute in one call, which writes a
    // returned row, if there is one, straight into the output buffer.
    if (fStatementType == isc_info_sql_stmt_select || fStatementType == isc_info_sql_stmt_select_for_upd) {
        IResultSet* resultSet =
            fStatement->openCursor(status.Get(), &transaction, fInMeta, fInBuffer.data(), fOutMeta, 0);
        status.Check();
        fResultSet = resultSet;
        if (IcFbStatementHook* hook = database.fStatementHook) [[unlikely]]
            hook->StatementExecuted(*this);
        // Positioned on the first row; an empty result is at its end at once.
        fBOF = true;
        FetchRow();
    } else {
        ITransaction* after = fStatement->execute(status.Get(), &transaction, fInMeta, fInBuffer.data(),
                                                  fOutMeta, fOutBuffer.data());
        status.Check();
        // COMMIT, ROLLBACK and SET TRANSACTION as statements end or replace the transaction.
        if (after != &transaction) Transaction_IBX().HandleReplacedByStatement(after);
        // Output columns on an executed statement stand for a single row that is already in the
        // buffer, so the query is active and not at its end although there is no cursor.
        fExecutedWithRow = !fOutColumns.empty();
        fBOF = true;
        fEOF = !fExecutedWithRow;
        if (IcFbStatementHook* hook = database.fStatementHook) [[unlikely]]
            hook->StatementExecuted(*this);
    }
    // Plain reads, starting a transaction and setting a generator skip the call. The other kinds
    // reach it, SELECT FOR UPDATE among them.
    switch (fStatementType) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_get_segment:
    case isc_info_sql_stmt_start_trans:
    case isc_info_sql_stmt_set_generator:
        break;
    default:
        Transaction_IBX().IsModified();
    }
    MakeFields();
}

// Builds one field per output column on each run. The previous field objects are destroyed, so a
// pointer to a field must not be kept across runs.
void TcQuery_IBX::MakeFields() {
    if (fOutColumns.empty()) return; // the field list was emptied before the run
    fFields.clear();
    fFields.reserve(fOutColumns.size());
    for (int i = 0; i < static_cast<int>(fOutColumns.size()); ++i)
        fFields.push_back(std::make_unique<TcQueryField_IBX>(*this, i));
}

// The guard is taken outside Traced, so the hook hears of a failed run while the lock is still
// held.
void TcQuery_IBX::DoExecute() {
    if (Database_IBX().GlobalLockQueryExecution()) {
        std::lock_guard guard(TcDatabase::GlobalLock());
        Traced([this] { Run(); });
    } else {
        Traced([this] { Run(); });
    }
}

// Opening and executing are the same step, since Run decides from the statement type whether a
// cursor is needed.
void TcQuery_IBX::DoOpen() {
    DoExecute();
}

// Overwrites the output buffer with the next row. The hook is told of a row and of the end alike,
// but not of a failure, which raises before that call.
void TcQuery_IBX::FetchRow() {
    TcFbStatus& status = Database_IBX().Status();
    const int result = fResultSet->fetchNext(status.Get(), fOutBuffer.data());
    if (result == IStatus::RESULT_OK) {
        ++fRecordCount;
        fEOF = false;
    } else if (result == IStatus::RESULT_NO_DATA) {
        fEOF = true;
    } else {
        status.Raise();
    }
    if (IcFbStatementHook* hook = fDatabase_IBX->fStatementHook) [[unlikely]]
        hook->RowFetched(*this);
}

void TcQuery_IBX::DoNext() {
    if (!fResultSet) {
        // A statement with a single result row (an executed procedure) ends after it.
        if (fExecutedWithRow) {
            fEOF = true;
            fBOF = false;
        }
        return;
    }
    // Past the last row the server must not be asked again: a fetch after the
    // end of a cursor is refused ("request synchronization error").
    if (fEOF) return;
    Traced([this] { FetchRow(); });
    fBOF = false;
}

// The statement stays prepared, so opening the query again skips the prepare.
void TcQuery_IBX::DoClose() {
    CloseCursor();
}

// Returns -1 when nothing is prepared. The server's 64-bit count is capped at INT32_MAX, so a huge
// count cannot turn negative in the conversion.
int32_t TcQuery_IBX::GetRowsAffected() {
    if (!fStatement) return -1;
    TcFbStatus& status = Database_IBX().Status();
    const ISC_UINT64 count = fStatement->getAffectedRecords(status.Get());
    status.Check();
    return static_cast<int32_t>(std::min<ISC_UINT64>(count, INT32_MAX));
}

unsigned TcQuery_IBX::StatementType() {
    if (!fStatement) DoPrepare();
    return fStatementType;
}

// Statements without a plan give the empty text, as the API may return null for them.
std::string TcQuery_IBX::Plan(bool aDetailed) {
    if (!fStatement) DoPrepare();
    TcFbStatus& status = Database_IBX().Status();
    const char* plan = fStatement->getPlan(status.Get(), aDetailed);
    status.Check();
    return plan ? TrimStatement(plan) : std::string();
}

// Advances the generator by one and returns the new value: a generator at 41 gives 42. Generators
// stand outside transaction control, so a rollback does not give the number back.
int64_t TcQuery_IBX::GenerateValue(const std::string& aGeneratorName) {
    // The name becomes part of the statement text, so it must be a name.
    RequireGeneratorName(aGeneratorName);
    std::unique_ptr<TcQuery> query =
        Transaction_IBX().ExecQry("SELECT GEN_ID(%s, 1) FROM RDB$Database", {aGeneratorName});
    return query->GetFields(0).AsInt64();
}

// --- TcQueryField_IBX -------------------------------------------------------

namespace {

// A blob column holds only an id in the row buffer, and its content is read or written through the
// attachment and a transaction. Asking for the handle starts a transaction when none is running.
std::optional<TcFbValueContext> BlobContext(TcQuery_IBX& aQuery) {
    TcDatabase_IBX& database = aQuery.Database_IBX();
    return TcFbValueContext{database.Status(), database.RequireAttachment(),
                            aQuery.Transaction_IBX().RequireHandle()};
}

} // namespace

// Stores only the query and the column index. Values are read from the output buffer at each call,
// so the same field object follows the cursor from row to row.
TcQueryField_IBX::TcQueryField_IBX(TcQuery_IBX& aQuery, int aIndex)
    : TcQueryField(aQuery.OutputColumns()[aIndex].Name), fQuery(&aQuery), fIndex(aIndex) {}

Variant TcQueryField_IBX::AsVariant() const {
    const TcFbColumn& column = Column();
    // A NULL blob takes the path below, because it has no content to load and so needs no
    // transaction.
    if (column.Type == SQL_BLOB && !IsNull()) {
        auto context = BlobContext(*fQuery);
        return FbDecodeValue(column, fQuery->OutputBuffer(), &*context);
    }
    return FbDecodeValue(column, fQuery->OutputBuffer(), nullptr);
}

std::string TcQueryField_IBX::AsString() const {
    const TcFbColumn& column = Column();
    if (column.Type == SQL_BLOB && !IsNull()) {
        auto context = BlobContext(*fQuery);
        return FbDecodeText(column, fQuery->OutputBuffer(), &*context);
    }
    return FbDecodeText(column, fQuery->OutputBuffer(), nullptr);
}

std::string TcQueryField_IBX::AsBytes() const {
    return AsString();
}

int32_t TcQueryField_IBX::AsInteger() const {
    const TcFbColumn& column = Column();
    // Shortcut for plain INTEGER columns, which copies the four bytes without building a Variant.
    // Scaled columns must not use it: NUMERIC(9,2) stores 12.34 as 1234, and only the decoding
    // applies the scale. The memcpy avoids any assumption about the alignment of the buffer.
    if (column.Type == SQL_LONG && column.Scale == 0) {
        if (IsNull()) return 0;
        int32_t v;
        std::memcpy(&v, fQuery->OutputBuffer() + column.Offset, sizeof v);
        return v;
    }
    return IsNull() ? 0 : AsVariant().AsInteger();
}

// A NULL column reads as 0, false or the empty text through the typed readers.
int64_t TcQueryField_IBX::AsInt64() const {
    return IsNull() ? 0 : AsVariant().AsInt64();
}
double TcQueryField_IBX::AsFloat() const {
    return IsNull() ? 0 : AsVariant().AsDouble();
}
int64_t TcQueryField_IBX::AsCurrency() const {
    return IsNull() ? 0 : AsVariant().AsCurrency();
}
TDateTime TcQueryField_IBX::AsDateTime() const {
    return IsNull() ? 0 : AsVariant().AsDateTime();
}
bool TcQueryField_IBX::AsBoolean() const {
    return !IsNull() && AsVariant().AsBoolean();
}

bool TcQueryField_IBX::IsNull() const {
    return FbIsNull(Column(), fQuery->OutputBuffer());
}

// Changes the row in memory only; no statement is sent for the row, and the next fetch overwrites
// the value. A blob with content still needs the context, since its data goes to the server and
// the buffer takes its id.
void TcQueryField_IBX::SetAsVariant(const Variant& aValue) {
    const TcFbColumn& column = Column();
    if (column.Type == SQL_BLOB && !aValue.IsNull()) {
        auto context = BlobContext(*fQuery);
        FbEncodeValue(column, fQuery->MutableOutputBuffer(), aValue, &*context);
        return;
    }
    FbEncodeValue(column, fQuery->MutableOutputBuffer(), aValue, nullptr);
}

void TcQueryField_IBX::InternalClear() {
    SetAsVariant(Variant::Null());
}

void TcQueryField_IBX::SaveToStream(TStream& aStream) const {
    const std::string bytes = AsBytes();
    aStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Reads from the current position to the end, not from the start: a stream of 100 bytes at
// position 10 gives 90 bytes.
void TcQueryField_IBX::LoadFromStream(TStream& aStream) {
    std::string bytes(static_cast<size_t>(aStream.Size() - aStream.Position()), '\0');
    aStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    SetAsVariant(Variant::FromBytes(std::move(bytes)));
}

void TcQueryField_IBX::SaveToFile(const std::string& aFileName) const {
    TFileStream stream(aFileName, TFileStream::TMode::fmCreate);
    SaveToStream(stream);
}

void TcQueryField_IBX::LoadFromFile(const std::string& aFileName) {
    TFileStream stream(aFileName, TFileStream::TMode::fmOpenRead);
    LoadFromStream(stream);
}

// Maps the SQL type code alone and ignores subtype and scale. The codes match because
// DescribeColumns removed the nullable bit. CHAR columns report ftMemo while VARCHAR columns
// report ftString; a code without a case raises.
TFieldType TcQueryField_IBX::FieldType() const {
    switch (Column().Type) {
    case SQL_VARYING:
        return ftString;
    case SQL_TEXT:
        return ftMemo;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return ftFloat;
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
        return ftInteger;
    case SQL_TIMESTAMP:
        return ftDateTime;
    case SQL_BLOB:
        return ftBlob;
    case SQL_ARRAY:
        return ftArray;
    case SQL_QUAD:
        RaiseInternalErrorFmt("TcQueryField_IBX.FieldType", "Unhandled fieldtype (QUAD) %s", {FieldName()});
    case SQL_TYPE_TIME:
        return ftTime;
    case SQL_TYPE_DATE:
        return ftDate;
    case SQL_BOOLEAN:
    case 590: // the boolean code of older servers
        return ftBoolean;
    default:
        RaiseInternalErrorFmt("TcQueryField_IBX.FieldType", "Unknown fieldtype %s", {FieldName()});
    }
}

// The length is in bytes, not characters: a VARCHAR(10) in UTF8 reports 40.
int32_t TcQueryField_IBX::DataSize() const {
    return static_cast<int32_t>(Column().Length);
}

// --- TcQueryParam_IBX -------------------------------------------------------

namespace {
// Converters for data set fields and parameters, null until SetDataSetValueReaders installs them;
// the matching Assign overloads raise until then. They are plain globals without a lock, so they
// must be set before other threads assign parameters.
Variant (*gFieldValueReader)(const TField&) = nullptr;
Variant (*gParamValueReader)(const TParam&) = nullptr;
} // namespace

void SetDataSetValueReaders(Variant (*aFieldValue)(const TField&),
                            Variant (*aParamValue)(const TParam&)) noexcept {
    gFieldValueReader = aFieldValue;
    gParamValueReader = aParamValue;
}

// The value starts as NULL, so a parameter that is never set is sent as NULL.
TcQueryParam_IBX::TcQueryParam_IBX(TcQuery_IBX& aQuery, std::string aName, std::vector<int> aPositions)
    : TcQueryParam(aQuery, std::move(aName)), fPositions(std::move(aPositions)), fValue(Variant::Null()) {}

// The first position stands for the whole parameter. It exists in every case, because BuildParams
// creates a parameter with one position and only adds more.
const TcFbColumn& TcQueryParam_IBX::Column() const {
    return static_cast<const TcQuery_IBX&>(Query()).InputColumns()[fPositions.front()];
}

// Like the other typed setters, this runs the base setter and then keeps the value in fValue,
// which is encoded only at the next run.
void TcQueryParam_IBX::SetAsString(const std::string& aValue) {
    TcQueryParam::SetAsString(aValue);
    fValue = Variant(aValue);
}

void TcQueryParam_IBX::SetAsInteger(int32_t aValue) {
    TcQueryParam::SetAsInteger(aValue);
    fValue = Variant(aValue);
}

void TcQueryParam_IBX::SetAsFloat(double aValue) {
    TcQueryParam::SetAsFloat(aValue);
    fValue = Variant(aValue);
}

void TcQueryParam_IBX::SetAsCurrency(int64_t aValue) {
    TcQueryParam::SetAsCurrency(aValue);
    // FromCurrency keeps the number marked as a currency amount; a plain Variant, as in
    // SetAsInt64, would turn the same number into an integer.
    fValue = Variant::FromCurrency(aValue);
}

void TcQueryParam_IBX::SetAsDateTime(TDateTime aValue) {
    TcQueryParam::SetAsDateTime(aValue);
    fValue = Variant::FromDateTime(aValue);
}

TDateTime TcQueryParam_IBX::AsDate() const {
    // The whole part counts days and the fraction is the time of day, so 45000.75 (18:00) becomes
    // 45000.
    return std::trunc(AsDateTime());
}

void TcQueryParam_IBX::SetAsDate(TDateTime aValue) {
    TcQueryParam::SetAsDate(aValue);
    fValue = Variant::FromDateTime(std::trunc(aValue));
}

TGUID TcQueryParam_IBX::AsGUID() const {
    return StringToGUID(fValue.AsString());
}

// A GUID is kept as its text form, which AsGUID parses back.
void TcQueryParam_IBX::SetAsGUID(const TGUID& aValue) {
    TcQueryParam::SetAsGUID(aValue);
    fValue = Variant(GUIDToString(aValue));
}

void TcQueryParam_IBX::SetAsInt64(int64_t aValue) {
    TcQueryParam::SetAsInt64(aValue);
    fValue = Variant(aValue);
}

void TcQueryParam_IBX::SetAsBoolean(bool aValue) {
    TcQueryParam::SetAsBoolean(aValue);
    fValue = Variant(aValue);
}

void TcQueryParam_IBX::SetAsBytes(std::string aValue) {
    CloseQuery();
    fValue = Variant::FromBytes(std::move(aValue));
}

void TcQueryParam_IBX::LoadFromStream(TStream& aStream) {
    std::string bytes(static_cast<size_t>(aStream.Size() - aStream.Position()), '\0');
    aStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    fValue = Variant::FromBytes(std::move(bytes));
}

void TcQueryParam_IBX::LoadFromFile(const std::string& aFileName) {
    TFileStream stream(aFileName, TFileStream::TMode::fmOpenRead);
    LoadFromStream(stream);
}

// Takes over the value only; name and positions stay, as they belong to this query's own
// statement. A parameter of another back end is refused.
void TcQueryParam_IBX::Assign(const TcQueryParam& aSource) {
    const auto* source = dynamic_cast<const TcQueryParam_IBX*>(&aSource);
    if (!source) RaiseInternalError("TcQueryParam_IBX.Assign", "Unsupported Assign");
    fValue = source->fValue;
}

// Copies a field's current value, so a later fetch on the source query does not change the
// parameter. NULL is handled first, before any decoding.
void TcQueryParam_IBX::Assign(const TcQueryField& aSource) {
    if (aSource.IsNull()) {
        InternalClear();
        return;
    }
    const auto* source = dynamic_cast<const TcQueryField_IBX*>(&aSource);
    // A blob parameter fed from an ordinary column gets the column's text, so a number or date
    // arrives in the blob in readable form.
    if (source && source->Column().Type != SQL_BLOB && Column().Type == SQL_BLOB) {
        fValue = Variant(source->AsString());
        return;
    }
    // Numbers with more decimals than a currency keeps travel as exact text.
    if (source && source->Column().Scale < -4) {
        fValue = Variant(source->AsString());
        return;
    }
    fValue = aSource.AsVariant();
}

void TcQueryParam_IBX::Assign(const TField& aSource) {
    if (!gFieldValueReader) RaiseInternalError("TcQueryParam_IBX.Assign", "Unsupported Assign");
    fValue = gFieldValueReader(aSource);
}

void TcQueryParam_IBX::Assign(const TParam& aSource) {
    if (!gParamValueReader) RaiseInternalError("TcQueryParam_IBX.Assign", "Unsupported Assign");
    fValue = gParamValueReader(aSource);
}

} // namespace vor
