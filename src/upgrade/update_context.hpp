// The upgrade tool's side of one step run: the step's transaction, its
// scripts and converter XML, and the record of the version it reached.
#pragma once

#include <memory>
#include <string>

#include "db/database.hpp"
#include "db/transaction.hpp"
#include "upgrade/step_script.hpp"
#include "upgrade/updates.hpp"

namespace vor {

class TcDBConverter_IB;
class TcStepProgress;

//! Runs one step at a time on a connected database. The step's transaction
//! exists only while `Execute` or `Check` runs; a step that succeeds is
//! committed together with the version it reached.
class TcUpdateContext final : public IUpdateContext, private IUpdateTransaction {
public:
    TcUpdateContext(TcDatabase& aDB, std::string aDBUserName, std::string aDBPassword);
    ~TcUpdateContext() override;

    //! Runs aUpdate and, when aUpdates is given and the version is above 0,
    //! records the version in the registry key of the list.
    void Execute(const TcUpdates* aUpdates, TcBaseUpdate& aUpdate);
    //! Runs aUpdate's check; records nothing.
    void Check(const TcUpdates* aUpdates, TcBaseUpdate& aUpdate);

    //! The statement that was running when a script failed; empty otherwise.
    const std::string& LastAction() const noexcept { return fLastAction; }
    //! After `Execute` of a step that failed: true when part of its work is
    //! committed (by this run or an earlier one), so that the database is
    //! neither at the version before nor at the step's; the next run of the
    //! step goes on where this one stopped.
    bool PartlyApplied() const noexcept { return fPartlyApplied; }

    // IUpdateContext
    IUpdateTransaction& GetTransaction() override;
    void ExecuteScript(const std::string& aScript) override;
    void ExecuteXMLScript(const std::string& aXML) override;
    void ExecuteXMLFile(const std::string& aFileName) override;

    //! The step's transaction of the database layer; null outside a step.
    TcTransaction* Transaction() const noexcept { return fTA.get(); }

    //! Asked by an `Optional` element of converter XML; without it the answer is No.
    std::function<bool(const std::string& aQuestion)> OnQuestion;
    //! Told of the converter's non-fatal errors ("Unknown tag: ...").
    std::function<void(const std::string& aText)> OnConverterError;

private:
    // IUpdateTransaction, on fTA
    void Commit(bool aStartNew) override;
    void StartTransaction() override;
    bool InTransaction() override;
    std::vector<TcUpdateRow> Query(const std::string& aSQL) override;

    template <class TRun> void InStepTransaction(TRun&& aRun);
    //! How a script of this context runs: its login and where its failing statement goes.
    TcStepScriptRun StepScriptRun();
    std::unique_ptr<TcDBConverter_IB> NewConverter();

    TcDatabase& fDB;
    std::unique_ptr<TcTransaction> fTA;
    std::string fLastAction;
    std::string fDBUserName, fDBPassword;
    //! The progress of the running step; only for a step of a list.
    std::unique_ptr<TcStepProgress> fProgress;
    bool fPartlyApplied = false;
};

//! The tool's own step that runs one converter XML file; version -1.
class TcUpdateScript final : public TcBaseUpdate {
public:
    explicit TcUpdateScript(std::string aFileName) : TcBaseUpdate(-1), fFileName(std::move(aFileName)) {}
    const std::string& FileName() const noexcept { return fFileName; }

protected:
    void DoExecute() override { Context().ExecuteXMLFile(fFileName); }

private:
    std::string fFileName;
};

} // namespace vor
