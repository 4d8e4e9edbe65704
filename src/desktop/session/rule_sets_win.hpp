// The rule sets of desktop forms, status views and wizards: the scripts of a
// desktop view see their handler typed as a form or wizard handler and the
// session as the desktop session. Installed as the view rule-set classes by
// `RegisterDesktopRuleSetClasses`.
#pragma once

#include "platform/scripts/rule_sets.hpp"

namespace vor {

class TcBaseWinSession;
class TcFormHandler;
class TcWizardHandler;

class TcFormRuleSetWin : public TcFormRuleSet {
public:
    using TcFormRuleSet::TcFormRuleSet;
    TcFormHandler* FormHandler() const;
};

class TcStatusViewRuleSetWin : public TcStatusViewRuleSet {
public:
    using TcStatusViewRuleSet::TcStatusViewRuleSet;
    TcFormHandler* FormHandler() const;
    TcBaseWinSession* WinSession() const;
};

class TcWizardRuleSetWin : public TcWizardRuleSet {
public:
    using TcWizardRuleSet::TcWizardRuleSet;
    TcWizardHandler* WizardHandler() const;
    TcBaseWinSession* WinSession() const;
};

void RegisterDesktopRuleSetClasses();

} // namespace vor
