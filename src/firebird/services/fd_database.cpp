// The driver-parameter binding over the Firebird client.
#include "firebird/services/fd_database.hpp"

#include <ibase.h>

#include <cmath>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "firebird/fb_query_field.hpp"
#include "firebird/fb_sql_params.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "firebird/services/raw_statement.hpp"

namespace vor {

namespace {

//! One result field; reads the statement's current row.
class TcQueryField_FD : public TcQueryField {
public:
    // The wrapped field belongs to the statement and is only pointed to here, so this object must
    // be dropped before the statement replaces or frees its fields. TcQuery_FD clears its field
    // list for that reason.
    TcQueryField_FD(TcQueryField& aField) : TcQueryField(aField.FieldName()), fField(&aField) {}
    Variant AsVariant() const override { return fField->AsVariant(); }
    void SetAsVariant(const Variant& aValue) override { fField->SetAsVariant(aValue); }
    std::string AsString() const override { return fField->AsString(); }
    void SetAsString(const std::string& aValue) override { fField->SetAsString(aValue); }
    int32_t AsInteger() const override { return fField->AsInteger(); }
    void SetAsInteger(int32_t aValue) override { fField->SetAsInteger(aValue); }
    double AsFloat() const override { return fField->AsFloat(); }
    void SetAsFloat(double aValue) override { fField->SetAsFloat(aValue); }
    int64_t AsCurrency() const override { return fField->AsCurrency(); }
    void SetAsCurrency(int64_t aValue) override { fField->SetAsCurrency(aValue); }
    TDateTime AsDateTime() const override { return fField->AsDateTime(); }
    void SetAsDateTime(TDateTime aValue) override { fField->SetAsDateTime(aValue); }
    //! The date-time value truncated to whole days.
    TDateTime AsDate() const override { return std::floor(fField->AsDateTime()); }
    // The time of day is dropped before the value is stored: 45000.75 is written as 45000.
    void SetAsDate(TDateTime aValue) override { fField->SetAsDateTime(std::floor(aValue)); }
    bool IsNull() const override { return fField->IsNull(); }
    void InternalClear() override { fField->InternalClear(); }
    void SaveToStream(TStream& aStream) const override {
        // The type check comes before the stream is touched, so a refused call writes nothing to
        // it. The other three stream and file methods keep the same order.
        RequireBlob("Cannot save field %s to stream.");
        fField->SaveToStream(aStream);
    }
    void LoadFromStream(TStream& aStream) override {
        RequireBlob("Cannot load field %s from stream.");
        fField->LoadFromStream(aStream);
    }
    void SaveToFile(const std::string& aFileName) const override {
        RequireBlob("Cannot save field %s to file.");
        fField->SaveToFile(aFileName);
    }
    void LoadFromFile(const std::string& aFileName) override {
        RequireBlob("Cannot load field %s from file.");
        fField->LoadFromFile(aFileName);
    }
    // The type is derived from the column description of the wrapped field. The cast is unchecked:
    // it relies on the constructor being given only fields of a TcDatasetStatement, as DoExecute
    // and DoOpen do.
    TFieldType FieldType() const override {
        return DataSetFieldType(static_cast<const TcQueryField_IBX&>(*fField).Column());
    }
    int32_t DataSize() const override { return fField->DataSize(); }
    int64_t AsInt64() const override { return fField->AsInt64(); }
    bool AsBoolean() const override { return fField->AsBoolean(); }

private:
    // Lets only blob and memo fields pass and raises a developer error for any other type.
    // aMessage must hold one %s, which takes the field name.
    void RequireBlob(const char* aMessage) const {
        const TFieldType type = FieldType();
        if (type != ftBlob && type != ftMemo) {
            RaiseDeveloperErrorFmt(aMessage, {FieldName()});
        }
    }
    TcQueryField* fField;
};

//! One parameter; holds its value until the statement runs.
class TcQueryParam_FD : public TcQueryParam {
public:
    TcQueryParam_FD(TcQuery& aQuery, std::string aName) : TcQueryParam(aQuery, std::move(aName)) {}
    const Variant& Value() const noexcept { return fValue; }

    Variant AsVariant() const override { return fValue; }
    void SetAsVariant(const Variant& aValue) override { fValue = aValue; }
    std::string AsString() const override { return fValue.AsString(); }
    void SetAsString(const std::string& aValue) override { Set(Variant(aValue)); }
    // A null value reads as 0 here and in the other number and date getters, and as false in
    // AsBoolean. A caller that must tell null from a stored 0 has to ask IsNull.
    int32_t AsInteger() const override { return IsNull() ? 0 : fValue.AsInteger(); }
    void SetAsInteger(int32_t aValue) override { Set(Variant(aValue)); }
    double AsFloat() const override { return IsNull() ? 0 : fValue.AsDouble(); }
    void SetAsFloat(double aValue) override { Set(Variant(aValue)); }
    int64_t AsCurrency() const override { return IsNull() ? 0 : fValue.AsCurrency(); }
    // FromCurrency marks the 64-bit number as a currency amount; a plain Variant(aValue), as in
    // SetAsInt64, would make it an ordinary integer.
    void SetAsCurrency(int64_t aValue) override { Set(Variant::FromCurrency(aValue)); }
    TDateTime AsDateTime() const override { return IsNull() ? 0 : fValue.AsDateTime(); }
    void SetAsDateTime(TDateTime aValue) override { Set(Variant::FromDateTime(aValue)); }
    TDateTime AsDate() const override { return std::floor(AsDateTime()); }
    void SetAsDate(TDateTime aValue) override { Set(Variant::FromDateTime(std::floor(aValue))); }
    // GUIDs are held as text: SetAsGUID stores the string form and this getter parses it back, so
    // the value has to be a valid GUID string.
    TGUID AsGUID() const override { return StringToGUID(fValue.AsString()); }
    void SetAsGUID(const TGUID& aValue) override { Set(Variant(GUIDToString(aValue))); }
    int64_t AsInt64() const override { return IsNull() ? 0 : fValue.AsInt64(); }
    void SetAsInt64(int64_t aValue) override { Set(Variant(aValue)); }
    bool AsBoolean() const override { return !IsNull() && fValue.AsBoolean(); }
    void SetAsBoolean(bool aValue) override { Set(Variant(aValue)); }
    bool IsNull() const override { return fValue.IsNull(); }
    void InternalClear() override { fValue = Variant::Null(); }
    //! Loads the rest of the stream with the parameter's type: a text
    //! parameter stays text, any other (or one without a value yet) becomes
    //! a blob.
    void LoadFromStream(TStream& aStream) override {
        // Reading starts at the stream's current position, so bytes consumed earlier are not part
        // of the value.
        std::string bytes(static_cast<size_t>(aStream.Remaining()), '\0');
        aStream.ReadBuffer(bytes.data(), bytes.size());
        // The query is closed only after the bytes have been read. If the read raises, the query
        // stays open and the old value stays in place.
        CloseQuery();
        if (fValue.Type() == VarType::String)
            fValue = Variant(std::move(bytes));
        else
            fValue = Variant::FromBytes(std::move(bytes));
    }
    void LoadFromFile(const std::string& aFileName) override {
        // The stream is freshly opened, so the whole file becomes the value, as text or blob by
        // the rule of LoadFromStream.
        TFileStream stream(aFileName, TFileStream::TMode::fmOpenRead);
        LoadFromStream(stream);
    }
    void Assign(const TcQueryParam& aSource) override {
        // Only a parameter of this same class can be copied, because the value is taken straight
        // from its fValue. A parameter of another binding gives an internal error and leaves this
        // one unchanged.
        const auto* source = dynamic_cast<const TcQueryParam_FD*>(&aSource);
        if (!source) {
            RaiseInternalError("TcQueryParam_FD.Assign", "Unsupported Assign");
        }
        fValue = source->fValue;
    }
    void Assign(const TcQueryField& aSource) override {
        // Null is tested first, so a null field gives a plain null variant whatever AsVariant of
        // that field would answer.
        fValue = aSource.IsNull() ? Variant::Null() : aSource.AsVariant();
    }
    void Assign(const TField& aSource) override {
        fValue = aSource.IsNull() ? Variant::Null() : aSource.AsVariant();
    }
    void Assign(const TParam& aSource) override { fValue = aSource.AsVariant(); }

private:
    // Common path of the typed setters. The query is closed before the value changes, because an
    // open result belongs to the values it was opened with. If closing raises, the old value is
    // kept.
    void Set(Variant aValue) {
        CloseQuery();
        fValue = std::move(aValue);
    }
    Variant fValue = Variant::Null();
};

// SELECT ... FOR UPDATE has a statement type of its own but also returns a cursor, so both count
// as a select and are opened rather than executed.
bool IsSelect(unsigned aType) {
    return aType == isc_info_sql_stmt_select || aType == isc_info_sql_stmt_select_for_upd;
}

} // namespace

// ------------------------------------------------------------- database

TcDatabase_FD::TcDatabase_FD() : fDB(TcDatabase::CreateInstance<TcDatabase_IBX>()) {}

// The default transaction works on the connection in fDB. Members of this class are destroyed
// before the base class, so the transaction has to be freed here, while fDB still exists.
TcDatabase_FD::~TcDatabase_FD() {
    FreeDefaultTransaction();
}

std::unique_ptr<TcDatabase> TcDatabase_FD::CreateDatabaseObject() {
    return TcDatabase::CreateInstance<TcDatabase_FD>();
}

// Builds one list of "name=value" lines from the connect string and the arguments, reads the known
// names out of it, and connects fDB to the resulting target. The list stays in fParams for
// Params(), also when a later step raises.
void TcDatabase_FD::DoConnect(const std::string& aConnectString, const std::string& aUserName,
                              const std::string& aPassword, const std::string& aRole) {
    fLoginPrompt = aPassword.empty();
    fParams.clear();
    // Looks for a line by its name, ignoring case and blanks around it, so " User_Name = x" is
    // found as "user_name".
    auto has = [&](std::string_view aName) {
        for (const std::string& line : fParams) {
            if (SameText(Trim(line.substr(0, line.find('='))), aName)) {
                return true;
            }
        }
        return false;
    };
    // Semicolons become line breaks, so both work as separators. Empty parts are skipped:
    // "Server=dbhost;;Port=3051" gives two lines.
    for (const std::string& line : SplitLines(StringReplace(aConnectString, ";", "\r\n", true, false))) {
        if (!Trim(line).empty()) {
            fParams.push_back(line);
        }
    }
    // A user name or password in the connect string wins over the argument. With an empty
    // aPassword neither argument is added, aUserName included, and the login comes from the
    // connect string alone. The lines are added after the split, so a semicolon inside the
    // password does not cut it.
    if (!aPassword.empty()) {
        if (!has("user_name")) {
            fParams.push_back(Format("user_name=%s", {aUserName}));
        }
        if (!has("password")) {
            fParams.push_back(Format("password=%s", {aPassword}));
        }
    }
    // Added without asking has(). The loop below keeps the last value of a name, so aRole replaces
    // a RoleName of the connect string, and CharacterSet() replaces a CharacterSet in the same
    // way.
    if (!aRole.empty()) {
        fParams.push_back(Format("RoleName=%s", {aRole}));
    }
    if (!CharacterSet().empty()) {
        fParams.push_back(Format("CharacterSet=%s", {CharacterSet()}));
    }
    std::string database, server, port, user, password, role, characterSet;
    for (const std::string& line : fParams) {
        // Only the first equals sign separates, so "password=a=b" gives the value "a=b". A line
        // without one is taken as a name with an empty value.
        const size_t eq = line.find('=');
        const std::string name = Trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
        if (SameText(name, "Database")) {
            database = value;
        } else if (SameText(name, "Server")) {
            server = value;
        } else if (SameText(name, "Port")) {
            port = value;
        } else if (SameText(name, "User_Name")) {
            user = value;
        } else if (SameText(name, "Password")) {
            password = value;
        } else if (SameText(name, "RoleName")) {
            role = value;
        } else if (SameText(name, "CharacterSet")) {
            characterSet = value;
        } else if (!SameText(name, "Protocol") && !SameText(name, "DriverID")) {
            // Protocol and DriverID are accepted but their values are not used; Server alone
            // decides between a local and a remote target. The error is raised before any
            // connection is attempted.
            RaiseDeveloperErrorFmt("Unknown connection parameter %s.", {name});
        }
    }
    if (database.empty()) {
        RaiseDeveloperError("The connection parameters name no Database.");
    }
    // Without a server the database path is used as it is. With Server=dbhost, Port=3051 and
    // Database=/data/app.fdb the target is "dbhost/3051:/data/app.fdb"; without the port it is
    // "dbhost:/data/app.fdb".
    std::string target = database;
    if (!server.empty()) {
        target = server + (port.empty() ? "" : "/" + port) + ":" + database;
    }
    fDB->SetCharacterSet(characterSet);
    // The lock is held to the end of the method, so the connect runs under the global database
    // lock and is released even when it raises.
    std::lock_guard guard(TcDatabase::GlobalLock());
    fDB->Connect(target, user, password, role);
}

void TcDatabase_FD::DoDisconnect() {
    fDB->Disconnect();
}

bool TcDatabase_FD::GetConnected() {
    return fDB->Connected();
}

std::unique_ptr<TcTransaction> TcDatabase_FD::NewTransaction() {
    return std::make_unique<TcTransaction_FD>(*this);
}

// Queries of this binding need the inner transaction that only TcTransaction_FD has, so another
// class is refused. A null pointer fails the same test. The current transaction is untouched in
// both cases.
std::unique_ptr<TcTransaction> TcDatabase_FD::ReplaceTransaction(std::unique_ptr<TcTransaction> aTa) {
    if (!dynamic_cast<TcTransaction_FD*>(aTa.get())) {
        RaiseInternalError("TcDatabase_FD.ReplaceTransaction", "Invalid class typecast");
    }
    return TcDatabase::ReplaceTransaction(std::move(aTa));
}

void* TcDatabase_FD::NativeHandle() const {
    return fDB->NativeHandle();
}

// ---------------------------------------------------------- transaction

TcTransaction_FD::TcTransaction_FD(TcDatabase_FD& aDatabase)
    : TcTransaction(aDatabase), fTA(std::make_unique<TcTransaction_IBX>(aDatabase.Connection())) {}

// The rollback has to happen in this destructor: once it ends fTA is gone, and the base class
// could no longer reach DoRollback. Errors are swallowed because an exception leaving a destructor
// ends the program.
TcTransaction_FD::~TcTransaction_FD() {
    try {
        Rollback(false);
    } catch (...) {
    }
}

// The mode is kept twice, in the base class and in the inner transaction that really starts, so
// both must be set together. tmUnknown is refused before either changes.
void TcTransaction_FD::SetTransactionMode(TcTransaction_Mode aValue) {
    if (aValue == tmUnknown) {
        RaiseInternalError("TcTransaction_FD.SetTransactionMode", "Unknown transaction mode.");
    }
    TcTransaction::SetTransactionMode(aValue);
    fTA->SetTransactionMode(aValue);
}

std::unique_ptr<TcQuery> TcTransaction_FD::NewQuery() {
    return std::make_unique<TcQuery_FD>(*this);
}

TDataSetPtr TcTransaction_FD::NewDataSet(const std::string&) {
    RaiseInternalError("TcTransaction_FD.InternalCreateDS", "Not implemented yet.");
}

IcDataSet& TcTransaction_FD::DatasetInterface(TDataSet&) {
    RaiseInternalError("TcTransaction_FD.InternalCreateDS", "Not implemented yet.");
}

void* TcTransaction_FD::NativeHandle() const {
    // Only a running transaction has a driver transaction behind it.
    void* handle = fTA->NativeHandle();
    // Callers get a usable handle or an exception, never null.
    if (!handle) RaiseInternalError("TcTransaction_FD.NativeHandle", "NIY");
    return handle;
}

// This and the following overrides pass each operation on to fTA. The running state is also asked
// from fTA in GetInTransaction, so there is no second copy of it that could disagree.
void TcTransaction_FD::DoStartTransaction() {
    fTA->StartTransaction();
}
void TcTransaction_FD::DoCommit() {
    fTA->Commit(false);
}
void TcTransaction_FD::DoCommitRetaining() {
    fTA->CommitRetaining();
}
void TcTransaction_FD::DoRollback() {
    fTA->Rollback(false);
}
void TcTransaction_FD::DoRollbackRetaining() {
    fTA->RollbackRetaining();
}
bool TcTransaction_FD::GetInTransaction() {
    return fTA->InTransaction();
}

// ---------------------------------------------------------------- query

TcQuery_FD::TcQuery_FD(TcTransaction_FD& aTransaction)
    : TcQuery(aTransaction), fTransaction_FD(&aTransaction),
      fStatement(std::make_unique<TcDatasetStatement>(aTransaction.Inner())) {
    // Parameters come from the SQL text through RebuildParams, so reading or setting one needs no
    // prepared statement.
    SetPrepareBeforeParamFetch(false);
}

// The fields point into fStatement but their list lives in the base class, which is destroyed
// later. Clearing it here keeps them from outliving the statement.
TcQuery_FD::~TcQuery_FD() {
    fFields.clear();
    fParams.clear();
}

// The fields go first because they refer to the result of the old statement text. RebuildParams
// reads fSQL, so it must come after the assignment.
void TcQuery_FD::SetSQL(const std::string& aSQL) {
    fFields.clear();
    fSQL = aSQL;
    fStatement->SetSQL(aSQL);
    RebuildParams();
}

void TcQuery_FD::AfterCreate() {
    RebuildParams();
}

// Makes one parameter per distinct name, without regard to case: "A = :ID or B = :id" gives a
// single one. The old objects are destroyed at the end, so a reference to a parameter taken before
// SetSQL is no longer valid afterwards.
void TcQuery_FD::RebuildParams() {
    std::vector<std::unique_ptr<TcQueryParam>> params;
    for (const std::string& name : ParseNamedParams(fSQL).Names) {
        bool known = name.empty();
        for (const auto& param : params) {
            known = known || SameText(param->ParamName(), name);
        }
        if (!known) {
            auto param = std::make_unique<TcQueryParam_FD>(*this, name);
            // Values set before the text changed are kept by name.
            for (const auto& old : fParams) {
                if (SameText(old->ParamName(), name)) {
                    param->SetAsVariant(old->AsVariant());
                }
            }
            params.push_back(std::move(param));
        }
    }
    fParams = std::move(params);
}

// Carries the values by name into the parameters of the statement. The loop runs over the
// statement's side, so each of its parameters is written, and one without a match gets null
// instead of keeping a value from an earlier run. The cast holds because RebuildParams creates
// only TcQueryParam_FD objects.
void TcQuery_FD::CopyParams() {
    for (int i = 0; i < fStatement->ParamCount(); ++i) {
        TcQueryParam& target = fStatement->Params(i);
        Variant value = Variant::Null();
        for (const auto& param : fParams) {
            if (SameText(param->ParamName(), target.ParamName())) {
                value = static_cast<const TcQueryParam_FD&>(*param).Value();
            }
        }
        target.SetAsVariant(value);
    }
}

void TcQuery_FD::DoExecute() {
    fTransaction_FD->StartTransaction();
    // The statement type asked for below is known only once the statement is prepared, and
    // preparing needs the transaction started above.
    if (!fStatement->Prepared()) {
        fStatement->RawPrepare();
    }
    if (IsSelect(fStatement->StatementType())) {
        DoOpen();
        return;
    }
    CopyParams();
    fStatement->RawExecute();
    fTransaction_FD->IsModified();
    fFields.clear();
    // Fields are made only if the statement is still active after it ran, that is, when there is
    // something to read. Otherwise the list stays empty.
    for (int i = 0; fStatement->Active() && i < fStatement->FieldCount(); ++i) {
        fFields.push_back(std::make_unique<TcQueryField_FD>(fStatement->Fields(i)));
    }
}

// Opens the cursor and wraps its fields. A previous result is closed before new values are copied
// in, while an existing prepare is reused. The field objects are made anew on each open, so
// references from an earlier one must not be kept.
void TcQuery_FD::DoOpen() {
    fTransaction_FD->StartTransaction();
    fStatement->Close();
    if (!fStatement->Prepared()) {
        fStatement->RawPrepare();
    }
    CopyParams();
    fStatement->RawOpen();
    fFields.clear();
    for (int i = 0; i < fStatement->FieldCount(); ++i) {
        fFields.push_back(std::make_unique<TcQueryField_FD>(fStatement->Fields(i)));
    }
}

void TcQuery_FD::DoNext() {
    fStatement->RawNext();
}
void TcQuery_FD::DoPrepare() {
    fTransaction_FD->StartTransaction();
    fStatement->RawPrepare();
}
// Only the cursor is closed here. The field objects stay until the next open, execute or change of
// the SQL text.
void TcQuery_FD::DoClose() {
    fStatement->Close();
}
int32_t TcQuery_FD::GetRowsAffected() {
    return fStatement->RowsAffected();
}
bool TcQuery_FD::GetBOFImpl() const {
    return fStatement->AtStart();
}
bool TcQuery_FD::GetEOFImpl() const {
    return fStatement->AtEnd();
}
bool TcQuery_FD::GetPrepared() const {
    return fStatement->Prepared();
}
bool TcQuery_FD::GetActive() const {
    return fStatement->Active();
}
int32_t TcQuery_FD::RecordCount() {
    return fStatement->RecordCount();
}

// Advances the generator by 1 and answers the new value; RDB$DATABASE is used because it holds
// exactly one row. Generators work outside transaction control, so a rollback does not return the
// number and gaps are normal.
int64_t TcQuery_FD::GenerateValue(const std::string& aGeneratorName) {
    // The name becomes part of the statement text, so it must be a name.
    RequireGeneratorName(aGeneratorName);
    auto query = Transaction().ExecQry("SELECT GEN_ID(%s, 1) FROM RDB$DATABASE", {aGeneratorName});
    return query->Fields(0).AsInt64();
}

} // namespace vor
