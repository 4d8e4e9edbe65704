// The record rule sets of the replication's task tables: a task's data edited
// by its type ("Edit Data"), a task handed to every client but the server
// ("Distribute Task") or removed with every reference to it ("Remove Task"),
// ID ranges added to a generator's pools ("Create range"), and a client's
// result saved to a file ("Save Data").
//
// Task data by type: "SCR" a text (the memo dialog), "FTS" a remote file
// name, "FTC" a stream string remote name followed by a local file's bytes,
// "EXP" stream strings program and parameters and an int32 time-out; "RAR"
// and "STI" have nothing to edit.
#pragma once

#include "platform/scripts/rule_sets.hpp"

namespace vor {

class TcrdsOrv_SyncTask : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
    void EditData_Action();
    void DistributeTask_Action();
    void RemoveTask_Action();
};

class TcrdsOrv_SyncGeneratorPool : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
    void CreateRange_Action();
};

class TcrdsOrv_SyncClientTaskResult : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
    void SaveData_Action();
};

//! Registers the three under "dsOrv$SyncTask", "dsOrv$SyncGeneratorPool" and
//! "dsOrv$SyncClientTaskResult".
void RegisterSyncTaskRuleSets();

} // namespace vor
