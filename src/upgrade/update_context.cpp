/*
 * Runs one upgrade step at a time in a serializable transaction and gives the step its way to the
 * database. Execute and Check both pass through InStepTransaction, which creates fTA, calls the
 * step and then commits or rolls back. While it runs, the step calls back into ExecuteScript,
 * Query and the others, which work on that same fTA. For a step of a list, fProgress adds a record
 * of how far the step got to its commits, so that a later run can skip finished statements.
 */
#include "upgrade/update_context.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "upgrade/db_converter.hpp"
#include "upgrade/metadata_import.hpp"
#include "upgrade/step_progress.hpp"
#include "upgrade/step_script.hpp"

namespace vor {

TcUpdateContext::TcUpdateContext(TcDatabase& aDB, std::string aDBUserName, std::string aDBPassword)
    : fDB(aDB), fDBUserName(std::move(aDBUserName)), fDBPassword(std::move(aDBPassword)) {}

// Defined here because the header only declares TcStepProgress, and the unique_ptr needs the whole
// type to delete it.
TcUpdateContext::~TcUpdateContext() = default;

// A step may have ended the transaction itself, so both ways out ask InTransaction first. fTA is
// dropped either way, while fLastAction is cleared only at the start, so that the caller can still
// read it after a failure.
template <class TRun> void TcUpdateContext::InStepTransaction(TRun&& aRun) {
    fLastAction.clear();
    fTA = fDB.CreateTransaction();
    fTA->SetTransactionMode(tmSerializable);
    fTA->StartTransaction();
    try {
        aRun();
    } catch (...) {
        try {
            if (fTA->InTransaction()) fTA->Rollback(false);
        } catch (...) {
            // the step's own error is the one to report
        }
        fTA.reset();
        throw;
    }
    // a step and the version it reached are committed together
    try {
        if (fTA->InTransaction()) fTA->Commit(false);
    } catch (...) {
        fTA.reset();
        throw;
    }
    fTA.reset();
}

void TcUpdateContext::Execute(const TcUpdates* aUpdates, TcBaseUpdate& aUpdate) {
    const bool recorded = aUpdates != nullptr && aUpdate.Version() > 0;
    fProgress.reset();
    // Lives outside the lambda, so PartlyApplied is asked after the step was committed or rolled
    // back, and before the progress object is freed.
    struct Clear {
        std::unique_ptr<TcStepProgress>& Progress;
        bool& PartlyApplied;
        ~Clear() {
            PartlyApplied = Progress && Progress->PartlyApplied();
            Progress.reset();
        }
    } clear{fProgress, fPartlyApplied};
    fPartlyApplied = false;
    InStepTransaction([&] {
        if (recorded) {
            fProgress = std::make_unique<TcStepProgress>(aUpdates->RegistryName(), aUpdates->RegistryValue(),
                                                         aUpdate.Version());
            fProgress->Load(*fTA);
        }
        aUpdate.Execute(*this);
        if (recorded) {
            // the key must exist: a database without it keeps its version
            // unrecorded; the record of the step's progress goes with it
            const std::string finish = fProgress->FinishSQL();
            // FinishSQL needs the object, so its text is taken first. The script below goes
            // straight to RunStepScript without the progress hooks of ExecuteScript, so its
            // statements are not counted as the step's own.
            fProgress.reset();
            RunStepScript(
                *fTA,
                Format("UPDATE    Orv$RegistryKey SET    Value2 = %d WHERE    Upper(Name) = %s AND  "
                       "  Orv$RegistrySection = (SELECT ID FROM Orv$RegistrySection WHERE "
                       "Upper(Name) = %s);\n",
                       {aUpdate.Version(), QuotedStr(UpperCase(aUpdates->RegistryValue())),
                        QuotedStr(UpperCase(aUpdates->RegistryName()))}) +
                    finish + ";\n",
                StepScriptRun());
        }
    });
}

void TcUpdateContext::Check(const TcUpdates* /*aUpdates*/, TcBaseUpdate& aUpdate) {
    InStepTransaction([&] { aUpdate.Check(*this); });
}

IUpdateTransaction& TcUpdateContext::GetTransaction() {
    if (!fTA) RaiseDeveloperError("No step is running.");
    return *this;
}

void TcUpdateContext::Commit(bool aStartNew) {
    GetTransaction();
    // The record goes into the transaction being committed, so the work and its progress are kept
    // or lost together.
    if (fProgress && fTA->InTransaction()) fTA->ExecSQL(fProgress->CommitSQL());
    fTA->Commit(aStartNew);
}

void TcUpdateContext::StartTransaction() {
    GetTransaction();
    fTA->StartTransaction();
}

bool TcUpdateContext::InTransaction() {
    return fTA && fTA->InTransaction();
}

// Reads all rows before it returns, so the caller may commit or run scripts while going through
// them. A null cell becomes an empty optional, which differs from an empty text.
std::vector<TcUpdateRow> TcUpdateContext::Query(const std::string& aSQL) {
    GetTransaction();
    std::vector<TcUpdateRow> rows;
    auto query = fTA->CreateQry(aSQL);
    query->Open();
    while (!query->Eof()) {
        TcUpdateRow& row = rows.emplace_back();
        for (int i = 0; i < query->FieldCount(); ++i) {
            const TcQueryField& field = query->Fields(i);
            if (field.IsNull())
                row.emplace_back();
            else
                row.emplace_back(field.AsString());
        }
        query->Next();
    }
    query->Close();
    return rows;
}

TcStepScriptRun TcUpdateContext::StepScriptRun() {
    TcStepScriptRun run;
    run.UserName = fDBUserName;
    run.Password = fDBPassword;
    run.LastStatement = &fLastAction;
    return run;
}

void TcUpdateContext::ExecuteScript(const std::string& aScript) {
    GetTransaction();
    TcStepScriptRun run = StepScriptRun();
    if (fProgress) {
        // With 3 statements committed by an earlier run, indexes 0 to 2 are passed over, client
        // commands excepted, and work starts again at 3. OnStatement is told of the skipped ones
        // too, so the count follows the script.
        run.SkipStatements = fProgress->BeginScript(aScript);
        run.OnStatement = [this](int aIndex) { fProgress->StatementStarted(aIndex); };
        run.BeforeCommit = [this] { return fProgress->CommitSQL(); };
    }
    RunStepScript(*fTA, aScript, run);
}

// The converter gets plain pointers to fTA, so it must not outlive the running step.
std::unique_ptr<TcDBConverter_IB> TcUpdateContext::NewConverter() {
    GetTransaction();
    auto converter = std::make_unique<TcDBConverter_IB>(fTA.get(), fTA.get(), false);
    converter->OnQuestion = OnQuestion;
    converter->OnError = OnConverterError;
    converter->AddPlugin(std::make_unique<TcConverterOrvComponent>());
    converter->AddPlugin(std::make_unique<TcConverterOrvConfig>());
    converter->AddPlugin(std::make_unique<TcConverterOrvLookup>());
    converter->AddPlugin(std::make_unique<TcConverterOrvFilter>());
    return converter;
}

void TcUpdateContext::ExecuteXMLScript(const std::string& aXML) {
    NewConverter()->ExecXMLScript(aXML);
}

void TcUpdateContext::ExecuteXMLFile(const std::string& aFileName) {
    auto converter = NewConverter();
    // a file may name its destination database: here it is always the step's
    converter->OnAssignDstDb = [](const std::string&) {};
    converter->ExecXMLFile(aFileName);
}

} // namespace vor
