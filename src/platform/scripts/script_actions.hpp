// The view presentation routines of scripts (ShowForm, ShowWizard,
// ShowStatusView, CreateFormHandler) go to the session's actions installed
// on the running thread: the program that presents views installs them for
// as long as it does; without them the routines raise a developer error.
#pragma once

#include "platform/handlers/action_runner.hpp"

namespace vor {

class TcSessionActions;

//! Installs the thread's actions for its lifetime (as the thread's action
//! runner, which the frames run their actions through); the previous ones
//! come back after.
class TScriptActionsScope {
public:
    explicit TScriptActionsScope(TcSessionActions* aActions) noexcept;
    ~TScriptActionsScope();
    TScriptActionsScope(const TScriptActionsScope&) = delete;
    TScriptActionsScope& operator=(const TScriptActionsScope&) = delete;

private:
    TActionRunnerScope fScope;
};

//! The actions installed on this thread; nullptr when none.
TcSessionActions* CurrentScriptActions() noexcept;

} // namespace vor
