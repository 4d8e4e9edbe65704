/*
 * Answers the session's questions from public settings. Warnings, confirmations and dialog
 * questions pass through ShowMessage first, so one callback sees their texts in order. Settings
 * are read at each call, so a change counts from the next question on.
 */
#include "platform/session/presenter.hpp"

#include "core/ini_string_list.hpp"

namespace vor {

void TcHeadlessPresenter::ShowMessage(const std::string& aMessage) {
    if (OnMessage) OnMessage(aMessage);
}

bool TcHeadlessPresenter::MessageDialogWarning(const std::string& aMessage) {
    ShowMessage(aMessage);
    return WarningAnswer;
}

bool TcHeadlessPresenter::MessageDialogConfirmation(const std::string& aMessage) {
    ShowMessage(aMessage);
    return ConfirmationAnswer;
}

int TcHeadlessPresenter::ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                                    const std::vector<std::string>& aButtons) {
    (void)aTitle;
    ShowMessage(aQuestion);
    if (aButtons.empty()) return -1;
    // With three buttons, an answer of 5 or -1 gives index 2.
    if (DialogAnswer < 0 || DialogAnswer >= static_cast<int>(aButtons.size())) {
        return static_cast<int>(aButtons.size()) - 1;
    }
    return DialogAnswer;
}

bool TcHeadlessPresenter::PromptLogin(std::string& aUserName, std::string& aPassword, std::string& aRole) {
    // Without a login name the arguments stay as the caller gave them.
    if (LoginName.empty()) return false;
    aUserName = LoginName;
    aPassword = Password;
    aRole = Role;
    return true;
}

bool TcHeadlessPresenter::RequestLock(const std::string& aIdentifier, const std::string& aKeyValue,
                                      int64_t& aLockID, std::string& aLockedBy) {
    return fLocks.Request(aIdentifier, aKeyValue, LockOwner, aLockID, aLockedBy);
}

void TcHeadlessPresenter::LoadLoginFromIni(TcIniStringList& aIni) {
    // The present value serves as the default, so a login set earlier survives an ini without the
    // key.
    LoginName = aIni.ReadString("Common", "Loginname", LoginName);
    Password = aIni.ReadString("Common", "Password", Password);
    Role = aIni.ReadString("Common", "Role", Role.empty() ? "Application" : Role);
}

} // namespace vor
