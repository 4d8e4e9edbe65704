/*
 * Keeps the working state a model transformation runs on: two transactions on one database, a
 * query count, an indented log and generator values. The constructor starts the writing
 * transaction, so derived code can write at once, and the destructor commits it if it is still
 * active. Between steps, CommitRetainingBoth makes the work on both transactions permanent and
 * keeps them open. Log lines and counts leave through optional callbacks and go nowhere when none
 * is set.
 */
#include "transform/base_transformation.hpp"

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

int32_t ReadMetaVersion(IcTransaction& aTA) {
    std::unique_ptr<TcQuery> query =
        aTA.ExecQry("SELECT RK.Value2 FROM Orv$RegistryKey RK JOIN Orv$RegistrySection RS ON "
                    "RK.Orv$RegistrySection = RS.ID WHERE Upper(RS.Name) = 'VORLANE' AND "
                    "Upper(RK.Name) = 'METAVERSION'");
    // A missing row and a text that is no number both give 0, so callers can compare versions
    // directly; " 29 " is trimmed and gives 29.
    return query->Eof() ? 0 : StrToIntDef(Trim(query->Fields(0).AsString()), 0);
}

TcBaseTransformation::TcBaseTransformation(TcTransaction& aTA, TcBaseSession& aSession)
    : TcBaseTransformation(aTA, aSession.MetaVersion()) {
    // The other constructor leaves fSession null, which CacheIsDirty tests for. The session is not
    // owned and must outlive this object.
    fSession = &aSession;
}

TcBaseTransformation::TcBaseTransformation(TcTransaction& aTA, int32_t aMetaVersion)
    : fTAS(&aTA), fTAM(aTA.Database().CreateTransaction()), fMetaVersion(aMetaVersion) {
    fTAM->StartTransaction();
}

TcBaseTransformation::~TcBaseTransformation() {
    try {
        // After a commit or rollback by the caller the transaction is no longer active and nothing
        // is committed here.
        if (fTAM->InTransaction()) fTAM->Commit();
    } catch (const Exception&) {
        // a destructor cannot pass the error on: callers that must know
        // commit `TAM` themselves before the object goes
    }
}

bool TcBaseTransformation::CacheIsDirty() const noexcept {
    return fCacheIsDirty || (fSession != nullptr && fSession->CacheDBChanged);
}

void TcBaseTransformation::IncQueryCounter() {
    ++fQueryCounter;
    if (OnUpdateQueryCounter) OnUpdateQueryCounter(fQueryCounter);
}

void TcBaseTransformation::AddToLog(const std::string& aLine) {
    if (OnAddToLog) OnAddToLog(fLogIndent + aLine);
}

void TcBaseTransformation::AddToLogFmt(std::string_view aFormat, FormatArgs aArgs) {
    AddToLog(Format(aFormat, aArgs));
}

void TcBaseTransformation::AddToLogVerbose(const std::string& aLine) {
    if (VerboseLogging) AddToLog(aLine);
}

void TcBaseTransformation::AddToLogVerboseFmt(std::string_view aFormat, FormatArgs aArgs) {
    if (VerboseLogging) AddToLog(Format(aFormat, aArgs));
}

void TcBaseTransformation::ChangeIndent(int32_t aCount) {
    if (aCount >= 0) {
        fLogIndent.append(static_cast<size_t>(aCount), ' ');
    } else {
        // Widened before the sign change because the smallest int32_t has no positive counterpart.
        // Removing 5 from an indent of 2 leaves it empty.
        const size_t cut = static_cast<size_t>(-static_cast<int64_t>(aCount));
        fLogIndent.resize(cut >= fLogIndent.size() ? 0 : fLogIndent.size() - cut);
    }
}

void TcBaseTransformation::AddToDeveloperLog(const std::string& aAction, const std::string& aText) {
    std::unique_ptr<TcQuery> query = fTAM->CreateQry(
        "INSERT INTO Orv$Developerlog (Datetime_, Action_, Text_)    VALUES(:Datetime_, :Action_, :Text_) ");
    query->ParamByName("Datetime_").SetAsDateTime(Now());
    query->ParamByName("Action_").SetAsString(aAction);
    query->ParamByName("Text_").SetAsString(aText);
    query->Execute();
}

void TcBaseTransformation::CheckModelInformation(bool aIsMissing, const std::string& aText) const {
    if (aIsMissing && !SketchMode)
        RaiseUserError("Cannot transform model. Model misses information. " + aText);
}

int32_t TcBaseTransformation::NewID(const std::string& aGeneratorName) {
    IncQueryCounter();
    // The name becomes part of the statement text, as a generator cannot be a parameter, so it is
    // checked before use.
    RequireGeneratorName(aGeneratorName);
    // one prepared statement per generator and transaction: the set of generators is fixed by the code
    std::unique_ptr<TcQuery>& query = fNewIDStatements[{fTAS, aGeneratorName}];
    if (!query) query = fTAS->CreateQry("SELECT Gen_ID(" + aGeneratorName + ", 1) NewID FROM RDB$Database");
    // Closing first lets the kept statement run again even if an earlier call failed between Open
    // and Close.
    query->Close();
    query->Open();
    const int32_t id = query->FieldByName("NewID").AsInteger();
    query->Close();
    return id;
}

bool TcBaseTransformation::IsSystemIdentifier(std::string_view aIdentifier) noexcept {
    return aIdentifier.size() >= 4 &&
           (SameText(aIdentifier.substr(0, 4), "ORV$") || SameText(aIdentifier.substr(0, 4), "ODB$"));
}

void TcBaseTransformation::CommitRetainingBoth() {
    // Inside a TcOwnReadsScope both pointers name the same transaction, and a commit here would
    // end the chance to roll the whole operation back.
    if (ReadsOwnWrites()) return;
    fTAM->CommitRetaining();
    fTAS->CommitRetaining();
}

} // namespace vor
