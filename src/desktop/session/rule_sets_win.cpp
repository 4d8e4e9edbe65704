/*
 * Gives scripts of desktop forms, status views and wizards their handler and session under the
 * desktop types, by casting what the base rule set supplies. A cast yields null when the object is
 * of another class, so callers have to check the result.
 */
#include "desktop/session/rule_sets_win.hpp"

#include "desktop/session/win_session.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"

namespace vor {

TcFormHandler* TcFormRuleSetWin::FormHandler() const {
    return dynamic_cast<TcFormHandler*>(Handler());
}

TcFormHandler* TcStatusViewRuleSetWin::FormHandler() const {
    return dynamic_cast<TcFormHandler*>(Handler());
}

TcBaseWinSession* TcStatusViewRuleSetWin::WinSession() const {
    return dynamic_cast<TcBaseWinSession*>(&Session());
}

TcWizardHandler* TcWizardRuleSetWin::WizardHandler() const {
    return dynamic_cast<TcWizardHandler*>(Handler());
}

TcBaseWinSession* TcWizardRuleSetWin::WinSession() const {
    return dynamic_cast<TcBaseWinSession*>(&Session());
}

void RegisterDesktopRuleSetClasses() {
    // Assigning to the slot of a view kind installs the desktop class there.
    FormRuleSetClass() = RuleSetClassOf<TcFormRuleSetWin>();
    StatusViewRuleSetClass() = RuleSetClassOf<TcStatusViewRuleSetWin>();
    WizardRuleSetClass() = RuleSetClassOf<TcWizardRuleSetWin>();
}

} // namespace vor
