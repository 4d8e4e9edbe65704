// `TfBaseLogin`: the login dialog of the desktop client. The user enters
// name and password and chooses database, role and the use of the cache
// database; Login connects the session and validates the user (an
// unblocked `Orv$User` row). The look comes from the configuration picture
// "LOGIN" with its placement text "LOGIN.INFO" (section Panel: Left, Top,
// Width, Height); without the picture the dialog stands on a plain
// background of its own size. An automatic login runs the same Login
// without showing the dialog.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

namespace vor {

class TcBaseWinSession;

class TfBaseLogin : public QDialog {
public:
    TfBaseLogin(QWidget* aOwner, TcBaseWinSession& aSession);
    ~TfBaseLogin() override;
    //! The dialog while one exists (null otherwise).
    static TfBaseLogin* Current() noexcept;

    //! Logs in (automatically, or through the shown dialog). aTerminate is
    //! true when the user closed the dialog without logging in.
    void RequestLogin(std::string& aLoginName, std::string& aPassword, bool& aTerminate);
    //! The Login button's work; true when the user is logged in.
    bool Login();
    //! The Login button may run: name, password and role given, a database chosen.
    bool LoginEnabled() const;
    void ToggleAdvanced();

    QLineEdit& LoginNameEdit() noexcept { return *fLoginName; }
    QLineEdit& PasswordEdit() noexcept { return *fPassword; }
    QComboBox& RoleCombo() noexcept { return *fRole; }
    QComboBox& DatabaseCombo() noexcept { return *fDatabase; }
    QCheckBox& CacheCheck() noexcept { return *fCache; }
    QPushButton& LoginButton() noexcept { return *fLoginButton; }
    QPushButton& CloseButton() noexcept { return *fCloseButton; }

private:
    void LoadImage();
    void UpdateLoginButton();

    TcBaseWinSession& fSession;
    QLabel* fBackground = nullptr;
    QWidget* fEdits = nullptr;
    QLabel* fTitle = nullptr;
    QLabel* fNameLabel = nullptr;
    QLabel* fPasswordLabel = nullptr;
    QLabel* fDatabaseLabel = nullptr;
    QLabel* fRoleLabel = nullptr;
    QLineEdit* fLoginName = nullptr;
    QLineEdit* fPassword = nullptr;
    QComboBox* fDatabase = nullptr;
    QComboBox* fRole = nullptr;
    QCheckBox* fCache = nullptr;
    QPushButton* fLoginButton = nullptr;
    QPushButton* fCloseButton = nullptr;
    QPushButton* fAdvancedButton = nullptr;
};

} // namespace vor
