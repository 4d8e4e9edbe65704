// What the session asks of the program that shows it: messages, questions,
// progress, the login prompt and record locks. The desktop client and the web
// server implement `ISessionPresenter`; `TcHeadlessPresenter` answers for
// tests, command-line programs and servers from its settings and never
// blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/session/local_locks.hpp"

namespace vor {

class TcIniStringList;

class ISessionPresenter {
public:
    virtual ~ISessionPresenter() = default;

    virtual void ShowMessage(const std::string& aMessage) = 0;
    //! True to go on.
    virtual bool MessageDialogWarning(const std::string& aMessage) = 0;
    //! True for yes.
    virtual bool MessageDialogConfirmation(const std::string& aMessage) = 0;
    //! A question with caller-given buttons; the index of the chosen one.
    virtual int ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                           const std::vector<std::string>& aButtons) = 0;

    //! Asks for a login, starting from the values given; true when one was
    //! entered (then the arguments hold it).
    virtual bool PromptLogin(std::string& aUserName, std::string& aPassword, std::string& aRole) = 0;

    //! The progress display: shown from `ProgressShow` to `ProgressHide`.
    virtual void ProgressShow() = 0;
    virtual void ProgressHide() = 0;
    virtual void ProgressState(const std::string& aCaption1, const std::string& aCaption2) = 0;
    virtual void ProgressSubState(const std::string& aCaption2) = 0;

    //! Locks a record for this session; false with the holder when refused.
    virtual bool RequestLock(const std::string& aIdentifier, const std::string& aKeyValue, int64_t& aLockID,
                             std::string& aLockedBy) = 0;
    virtual void ReleaseLock(int64_t aLockID) = 0;

    //! Told before each step of the session's initialisation starts (a
    //! splash text, a timing); nothing by default.
    virtual void InitializeStep(std::string_view aStep) { (void)aStep; }
};

//! Answers from settings: warnings and confirmations with `WarningAnswer`
//! and `ConfirmationAnswer` (true, as the session's own default), questions
//! with button `DialogAnswer`, the login with `LoginName`, `Password` and
//! `Role` (false when no login name is set). Without a message server the
//! presenter grants record locks itself (`TcLocalLocks`), refusing a record
//! held already with `LockOwner` of the holder. Messages go to `OnMessage`.
class TcHeadlessPresenter : public ISessionPresenter {
public:
    void ShowMessage(const std::string& aMessage) override;
    bool MessageDialogWarning(const std::string& aMessage) override;
    bool MessageDialogConfirmation(const std::string& aMessage) override;
    int ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                   const std::vector<std::string>& aButtons) override;
    bool PromptLogin(std::string& aUserName, std::string& aPassword, std::string& aRole) override;
    void ProgressShow() override {}
    void ProgressHide() override {}
    void ProgressState(const std::string&, const std::string&) override {}
    void ProgressSubState(const std::string&) override {}
    bool RequestLock(const std::string& aIdentifier, const std::string& aKeyValue, int64_t& aLockID,
                     std::string& aLockedBy) override;
    void ReleaseLock(int64_t aLockID) override { fLocks.Release(aLockID); }

    //! Takes the login from a project ini: `Common`/`Loginname`,
    //! `Common`/`Password` and `Common`/`Role` (default "Application"). The
    //! ini is only read.
    void LoadLoginFromIni(TcIniStringList& aIni);

    bool WarningAnswer = true;
    bool ConfirmationAnswer = true;
    //! The button chosen; outside the buttons given, the last one.
    int DialogAnswer = 0;
    std::string LoginName;
    std::string Password;
    std::string Role = "Application";
    std::function<void(const std::string& aMessage)> OnMessage;
    //! The name a refused lock request reports as the holder.
    std::string LockOwner;

private:
    TcLocalLocks fLocks;
};

} // namespace vor
