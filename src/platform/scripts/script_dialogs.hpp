// Messages and dialogs of scripts (ShowMessage, MessageDlg). The scripts run
// headless: what a script shows goes to the presenter installed on the
// running thread, normally the session's; without one the routines raise a
// script error instead of blocking or vanishing.
#pragma once

#include <cstdint>
#include <string>

#include "pascal/host.hpp"

namespace vor {

class ISessionPresenter;

class IcScriptDialogs {
public:
    virtual ~IcScriptDialogs() = default;
    virtual void ShowMessage(const std::string& aMessage) = 0;
    //! aButtons holds bit i for TMsgDlgBtn i (mbYes = 0 … mbHelp = 10);
    //! the answer is the modal result of the button pressed (mrYes, mrOk …).
    virtual int32_t MessageDlg(const std::string& aMessage, int32_t aDlgType, uint32_t aButtons,
                               int32_t aHelpCtx) = 0;
};

//! Installs the thread's dialogs for its lifetime; the previous ones come back after.
class TScriptDialogsScope {
public:
    explicit TScriptDialogsScope(IcScriptDialogs* aDialogs) noexcept;
    ~TScriptDialogsScope();
    TScriptDialogsScope(const TScriptDialogsScope&) = delete;
    TScriptDialogsScope& operator=(const TScriptDialogsScope&) = delete;

private:
    IcScriptDialogs* fPrevious;
};

//! The dialogs installed on this thread; nullptr when none.
IcScriptDialogs* CurrentScriptDialogs() noexcept;

//! The session presenter as the scripts' dialogs: a message is shown as it
//! is; MessageDlg asks the presenter's ShowDialog with the captions of the
//! buttons in the set, in their order, and answers the chosen one's result.
class TcPresenterScriptDialogs : public IcScriptDialogs {
public:
    explicit TcPresenterScriptDialogs(ISessionPresenter& aPresenter) : fPresenter(aPresenter) {}
    void ShowMessage(const std::string& aMessage) override;
    int32_t MessageDlg(const std::string& aMessage, int32_t aDlgType, uint32_t aButtons,
                       int32_t aHelpCtx) override;

private:
    ISessionPresenter& fPresenter;
};

//! ShowMessage, MessageDlg and the modal results, for "IFPS_Utils".
void DeclareDialogRoutines(pascal::Registry& r);

} // namespace vor
