#include "upgrade/step_script.hpp"

#include <memory>

#include "db/database.hpp"
#include "db/transaction.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor {

namespace {

//! The engine of a step's script: ending the joined transaction is left to
//! its owner.
class TcStepScripter final : public TcDBScripter_IB {
public:
    TcStepScripter(TcTransaction& aTransaction, std::function<std::string()> aBeforeCommit)
        : fTransaction(aTransaction), fBeforeCommit(std::move(aBeforeCommit)) {}

protected:
    void DoCommit() override {
        if (ExternalTAHandle()) {
            if (fBeforeCommit) fTransaction.ExecSQL(fBeforeCommit());
            fTransaction.Commit(false);
        } else {
            if (fBeforeCommit && fTA) TcDBScripter_IB::DoExecuteStatement(fBeforeCommit());
            TcDBScripter_IB::DoCommit();
        }
    }
    void DoRollback() override {
        if (ExternalTAHandle())
            fTransaction.Rollback(false);
        else
            TcDBScripter_IB::DoRollback();
    }

private:
    TcTransaction& fTransaction;
    std::function<std::string()> fBeforeCommit;
};

} // namespace

void RunStepScript(TcTransaction& aTransaction, const std::string& aScript, const TcStepScriptRun& aRun) {
    auto engine = std::make_unique<TcStepScripter>(aTransaction, aRun.BeforeCommit);
    if (aRun.OnStatement || aRun.SkipStatements > 0) {
        int index = 0;
        engine->BeforeStatement = [&aRun, index](TcDBBaseScripter& aEngine, std::string& aStatement,
                                                 bool& aHandled) mutable {
            if (aRun.OnStatement) aRun.OnStatement(index);
            // a client command only sets up the engine: it runs again
            if (index < aRun.SkipStatements && !aEngine.PreparsedStatements().IsCommand(aStatement))
                aHandled = true;
            ++index;
        };
    }
    engine->SetAutoCommitDDL(false);
    // ":name" in these scripts is SQL (procedure variables), not a question
    engine->SetReplaceParameters(false);
    // the Firebird client: the InterBase library (GDS32) does not exist here
    engine->Execute("SET CLIENT_LIBRARY FBCLIENT");
    if (!aRun.UserName.empty()) engine->SetUserName(aRun.UserName);
    if (!aRun.Password.empty()) engine->SetPassword(aRun.Password);
    engine->SetExternalDBHandle("VorMend", aTransaction.Database().NativeHandle());
    if (aTransaction.InTransaction()) engine->SetExternalTAHandle(aTransaction.NativeHandle());
    try {
        engine->Execute(aScript);
        // outside the joined transaction, what the script left open is kept
        if (!engine->ExternalTAHandle() && engine->TransactionStarted()) engine->Commit();
    } catch (...) {
        if (aRun.LastStatement != nullptr) *aRun.LastStatement = engine->LastStatement();
        try {
            if (!engine->ExternalTAHandle() && engine->TransactionStarted()) engine->Rollback();
        } catch (...) {
            // the script's error is the one to report
        }
        throw;
    }
}

} // namespace vor
