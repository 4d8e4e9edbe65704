// `TfUserMaintenance`: the window of user maintenance (the work itself is
// `TcUserMaintenance`): create or update a user with a role, deactivate a
// user chosen from the active users, remake every user's password. Each
// action is enabled only while what it needs is typed, including the server
// administrator's login, which is used for that one action and kept nowhere.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "desktop/base_windows.hpp"

namespace vor {

class TcUserMaintenance;
class TmPanel;

class TfUserMaintenance : public TfBaseDB {
public:
    TfUserMaintenance(QWidget* aOwner, TcBaseSession& aSession);
    ~TfUserMaintenance() override;
    const char* ClassName() const override { return "TfUserMaintenance"; }

    void CreateUpdateUser();
    void DeleteUser();
    void RecreateAll();
    //! Reads the active users into the combo again.
    void FetchUsers();
    //! The enabled state of the three actions from what is typed.
    void UpdateActions();

    QLineEdit& UserName() noexcept { return *eUserName; }
    QLineEdit& Password() noexcept { return *ePassword; }
    QLineEdit& NameEdit() noexcept { return *eName; }
    QLineEdit& Role() noexcept { return *eRole; }
    QLineEdit& SysDBAUserName() noexcept { return *eSysDBAUserName; }
    QLineEdit& SysDBAPassword() noexcept { return *eSysDBAPassword; }
    QComboBox& Users() noexcept { return *fcbUsers; }
    QPushButton& CreateButton() noexcept { return *fCreate; }
    QPushButton& DeleteButton() noexcept { return *fDelete; }
    QPushButton& RecreateButton() noexcept { return *fRecreate; }

private:
    TcUserMaintenance& Maintenance();

    QLineEdit* eUserName;
    QLineEdit* ePassword;
    QLineEdit* eName;
    QLineEdit* eRole;
    QLineEdit* eSysDBAUserName;
    QLineEdit* eSysDBAPassword;
    QComboBox* fcbUsers;
    QPushButton* fCreate;
    QPushButton* fDelete;
    QPushButton* fRecreate;
    std::unique_ptr<TcUserMaintenance> fMaintenance;
};

//! Opens the window modally and frees it.
void ShowUserMaintenance(QWidget* aOwner, TcBaseSession& aSession);

} // namespace vor
