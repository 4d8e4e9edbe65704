// The actions a frame runs (its action definitions) go to the session's
// actions installed on the running thread (`TcSessionActions`, which opens
// views and so sits above the handlers): the program that presents views
// installs them for as long as it does. Without them a frame cannot run an
// action.
#pragma once

#include <vector>

#include "core/variables.hpp"

namespace vor {

class TcActionDef;
class TcBaseHandler;
class TcMetadataset;
class TcRules;
class TcVorTransaction;

class IcActionRunner {
public:
    //! Runs the action: opens its view, edits its memo, runs its report or
    //! its named action. aRules are searched in order for a named action
    //! (null entries skipped); aRefresh tells whether the caller should
    //! refresh its data. False when the view did not open.
    virtual bool ExecuteDefaultAction(TcActionDef& aActionDef, TcVorTransaction* aCT, TcBaseHandler* aHandler,
                                      TcMetadataset* aMasterDataset, const std::vector<TcRules*>& aRules,
                                      bool aAutoCommitAction, const TcVariables* aAdditionalVariables,
                                      bool& aRefresh) = 0;

protected:
    ~IcActionRunner() = default;
};

//! Installs the thread's action runner for its lifetime; the previous one comes back after.
class TActionRunnerScope {
public:
    explicit TActionRunnerScope(IcActionRunner* aRunner) noexcept;
    ~TActionRunnerScope();
    TActionRunnerScope(const TActionRunnerScope&) = delete;
    TActionRunnerScope& operator=(const TActionRunnerScope&) = delete;

private:
    IcActionRunner* fPrevious;
};

//! The action runner installed on this thread; nullptr when none.
IcActionRunner* CurrentActionRunner() noexcept;

} // namespace vor
