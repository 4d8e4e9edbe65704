// The steps of the platform's system tables, one class per meta version.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ods_check.hpp"
#include "upgrade/updates.hpp"

namespace vor::vorlane {

//! A step whose work is a sequence of scripts; between them the step's
//! transaction is committed and restarted, so that the objects a script
//! creates exist for the scripts after it.
class TcScriptedUpdate : public TcBaseUpdate {
public:
    TcScriptedUpdate(int32_t aVersion, std::vector<std::string> aScripts)
        : TcBaseUpdate(aVersion), fScripts(std::move(aScripts)) {}

protected:
    void DoExecute() override {
        for (size_t i = 0; i < fScripts.size(); ++i) {
            ExecuteScript(fScripts[i]);
            Transaction().Commit(true);
        }
    }

private:
    std::vector<std::string> fScripts;
};

//! One operation of a step file: a script, or a move of the step's
//! transaction between its scripts.
struct TcStepOperation {
    enum TKind { kScript, kCommitAndRestart, kCommit, kStart } Kind = kScript;
    std::string Script;
};

//! The operations of a step file: lines "--@ script", "--@ commit and
//! restart", "--@ commit" and "--@ start", each script the lines after its
//! directive; before the first directive only "--" comments. Raises for a
//! missing file, an unknown directive or other text outside a script.
std::vector<TcStepOperation> ReadStepFile(const std::string& aName);

//! A step whose work is one step file, run operation by operation.
class TcScriptFileUpdate : public TcBaseUpdate {
public:
    TcScriptFileUpdate(int32_t aVersion, const std::string& aFileName)
        : TcBaseUpdate(aVersion), fOperations(ReadStepFile(aFileName)) {}

protected:
    void DoExecute() override;

private:
    std::vector<TcStepOperation> fOperations;
};

//! The refusal of step 9: one line per class type and identifier that
//! occurs more than once (the type's name followed by the identifier).
std::string NonUniqueClassesMessage(const std::vector<TcUpdateRow>& aRows);

//! A step that changes nothing but the recorded version.
class TcVersionOnlyUpdate final : public TcBaseUpdate {
public:
    using TcBaseUpdate::TcBaseUpdate;

protected:
    void DoExecute() override {}
};

//! The on-disk structure version of the database, read from the monitoring
//! table on the step's transaction; nullopt when it cannot be read (a server
//! without the monitoring table, for instance).
std::optional<TcODS> ReadODS(IUpdateTransaction& aTransaction);
//! Raises the refusal of step aVersion's ODS check, if any.
void CheckODS(IUpdateTransaction& aTransaction, int32_t aVersion);

//! Drops a family of system tables (the tables that aTableQuery lists, with
//! the foreign keys that point at them), then the domains and generators
//! whose names start with the given prefixes and that nothing uses any more.
void DropTableFamily(IUpdateTransaction& aTransaction, IUpdateContext& aContext,
                     const std::string& aTableQuery, const std::string& aDomainPrefix,
                     const std::string& aGeneratorPrefix);

//! Steps 2 to 21.
void AddModelSteps(TcUpdates& aUpdates);

//! Steps 22 to 33.
void AddRuleEngineSteps(TcUpdates& aUpdates);

//! Steps from 34 on.
void AddWorkflowSteps(TcUpdates& aUpdates);

} // namespace vor::vorlane
