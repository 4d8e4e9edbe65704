/*
 * Runs a back end's statement operations and guards access to the fields and parameters they fill.
 * Execute and Open both pass through RunStatement, which empties the field list, times the call
 * and adds the statement text to errors; Next, Prepare and Close go straight to the back end.
 * Field access needs an active query, while parameter access may prepare the statement first, so
 * that the parameter list is filled before it is counted or searched.
 */
#include "db/query.hpp"

#include <algorithm>

#include "core/strings.hpp"
#include "db/database.hpp"

namespace vor {

namespace {

// The statement text as error messages show it: trailing CR LF pairs removed.
std::string StatementForMessage(std::string aSQL) {
    // "SELECT 1\r\n\r\n" becomes "SELECT 1", while a lone "\n" at the end stays. The size test
    // keeps the unsigned subtraction from wrapping on short texts.
    while (aSQL.size() >= 2 && aSQL.compare(aSQL.size() - 2, 2, "\r\n") == 0)
        aSQL.resize(aSQL.size() - 2);
    return aSQL;
}

} // namespace

TcQuery::TcQuery(TcTransaction& aTransaction) : fTransaction(&aTransaction) {}

// The derived part is already destroyed here, so UnlinkQuery must not call the back end's virtual
// methods through this pointer.
TcQuery::~TcQuery() {
    if (fTransaction) fTransaction->UnlinkQuery(this);
}

void TcQuery::RunStatement(bool aOpen) {
    // Destroys the old field objects, so a reference from GetFields or FieldByName does not
    // survive a new run, even one that fails.
    fFields.clear();
    TcTransaction& transaction = *fTransaction;
    transaction.StartQueryTimer();
    try {
        if (aOpen)
            DoOpen();
        else
            DoExecute();
    } catch (EDatabaseError& error) {
        transaction.EndQueryTimer(*this);
        // Changed in place on the caught reference: both HandleDatabaseError and the rethrow below
        // carry the longer message.
        error.SetMessage(error.Message() + "\n\r(" + StatementForMessage(GetSQL()) + ")");
        transaction.Database().HandleDatabaseError(error);
        throw;
    } catch (const std::exception& error) {
        // Ended before raising, since the raise skips the call at the end of the function.
        transaction.EndQueryTimer(*this);
        RaiseDeveloperError(std::string(error.what()) + "\n\r(" + StatementForMessage(GetSQL()) + ")");
    }
    transaction.EndQueryTimer(*this);
}

void TcQuery::Execute() {
    RunStatement(false);
}
void TcQuery::Open() {
    RunStatement(true);
}
void TcQuery::Next() {
    DoNext();
}
void TcQuery::Prepare() {
    DoPrepare();
}
void TcQuery::Close() {
    DoClose();
}
int32_t TcQuery::RowsAffected() {
    return GetRowsAffected();
}

// The raising paths stay out of line so that field access is a few instructions.
[[noreturn, gnu::noinline, gnu::cold]] static void RaiseNotActive(const TcQuery& aQuery) {
    RaiseDeveloperErrorFmt("Query not active (%s).", {aQuery.GetSQL()});
}

[[noreturn, gnu::noinline, gnu::cold]] static void RaiseFieldIndex(int aIndex) {
    RaiseDeveloperErrorFmt("Field %d not found.", {aIndex});
}

void TcQuery::RequireActive() const {
    if (!GetActive()) [[unlikely]]
        RaiseNotActive(*this);
}

bool TcQuery::Eof() const {
    RequireActive();
    return GetEOFImpl();
}

bool TcQuery::Bof() const {
    RequireActive();
    return GetBOFImpl();
}

int TcQuery::FieldCount() const {
    RequireActive();
    return static_cast<int>(fFields.size());
}

TcQueryField& TcQuery::GetFields(int aIndex) const {
    RequireActive();
    if (aIndex < 0 || aIndex >= static_cast<int>(fFields.size())) [[unlikely]]
        RaiseFieldIndex(aIndex);
    return *fFields[aIndex];
}

// With two columns of the same name only the first is reachable by name; the other needs its
// index.
TcQueryField* TcQuery::FindField(std::string_view aFieldName) const {
    RequireActive();
    for (const auto& field : fFields)
        if (SameText(field->FieldName(), aFieldName)) return field.get();
    return nullptr;
}

TcQueryField& TcQuery::FieldByName(std::string_view aFieldName) const {
    TcQueryField* field = FindField(aFieldName);
    if (!field) RaiseDeveloperErrorFmt("Field %s not found.", {aFieldName});
    return *field;
}

int TcQuery::ParamCount() {
    if (fPrepareBeforeParamFetch && !GetPrepared()) Prepare();
    return static_cast<int>(fParams.size());
}

TcQueryParam& TcQuery::GetParams(int aIndex) {
    // The order matters: -1 raises without preparing anything, while 0 makes ParamCount prepare
    // first, so the bound comes from the filled list.
    if (aIndex < 0 || aIndex >= ParamCount()) RaiseDeveloperErrorFmt("Param %d not found.", {aIndex});
    return *fParams[aIndex];
}

TcQueryParam* TcQuery::FindParam(std::string_view aParamName) {
    if (fPrepareBeforeParamFetch && !GetPrepared()) Prepare();
    // Callers mostly spell a name as the statement does: try that first.
    for (const auto& param : fParams)
        if (param->ParamName() == aParamName) return param.get();
    // With parameters "id" and "ID", asking for "ID" finds the second in the pass above; "Id" gets
    // here and finds the first.
    for (const auto& param : fParams)
        if (SameText(param->ParamName(), aParamName)) return param.get();
    return nullptr;
}

TcQueryParam& TcQuery::ParamByName(std::string_view aParamName) {
    TcQueryParam* param = FindParam(aParamName);
    if (!param) RaiseDeveloperErrorFmt("Param %s not found.", {aParamName});
    return *param;
}

void TcQuery::ClearParams() {
    const int count = ParamCount();
    for (int i = 0; i < count; ++i)
        fParams[i]->Clear();
}

bool IsValidObjectName(const std::string& aName) noexcept {
    // "A B" in quotes passes; a pair of quotes with nothing between, or with a further quote
    // inside, fails. A single quote character is too short for this branch and goes to the
    // identifier test.
    if (aName.size() >= 2 && aName.front() == '"' && aName.back() == '"') {
        const std::string_view inner(aName.data() + 1, aName.size() - 2);
        return !inner.empty() && inner.find('"') == std::string_view::npos;
    }
    return IsPlainSqlIdentifier(aName);
}

void RequireGeneratorName(const std::string& aName) {
    if (!IsValidObjectName(aName)) RaiseDeveloperErrorFmt("Invalid generator name %s.", {aName});
}

int64_t TcQuery::GetGeneratorValue(const std::string& aGeneratorName) {
    return GenerateValue(aGeneratorName);
}

int64_t TcQuery::GetIDAndExecute(const std::string& aGeneratorName) {
    // Drawn before the parameter is looked up, so a statement without "ID" raises after the
    // generator has already been asked for a value.
    const int64_t value = GenerateValue(aGeneratorName);
    TcQueryParam& id = ParamByName("ID");
    id.SetAsInt64(value);
    const int64_t result = id.AsInt64();
    Execute();
    return result;
}

} // namespace vor
