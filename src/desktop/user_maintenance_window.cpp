/*
 * Shows a dialog with three panels and passes what is typed there to one TcUserMaintenance object,
 * made on first use. Edits and combo changes lead to UpdateActions, which enables the buttons; a
 * click runs its action inside RunGuarded. The administrator login is read from the fields anew
 * for each action. Creating and deactivating a user end by reading the combo again and showing the
 * returned message, while remaking all users ends with a list of new passwords.
 */
#include "desktop/user_maintenance_window.hpp"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "desktop/dialog_box.hpp"
#include "desktop/panel.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/progress.hpp"
#include "platform/session/user_maintenance.hpp"

namespace vor {

namespace {

// The panel starts without a parent; the constructor's layout takes it over in addWidget, so a
// panel made here must be added to a layout.
TmPanel* TitledPanel(const QString& aTitle) {
    auto* panel = new TmPanel;
    panel->SetUseTitle(true);
    panel->SetTitle(aTitle);
    return panel;
}

} // namespace

// The widgets are made before any signal is connected, because UpdateActions reads fields from all
// three panels and the pointers have no initial value in the class.
TfUserMaintenance::TfUserMaintenance(QWidget* aOwner, TcBaseSession& aSession)
    : TfBaseDB(aOwner, aSession, nullptr, nullptr) {
    setObjectName("fUserMaintenance");
    const TLanguage language = Language();
    setWindowTitle(DeskText(TDeskText::umCaption, language));
    resize(440, 460);
    auto* layout = new QVBoxLayout(this);

    TmPanel* pnlCreate = TitledPanel(DeskText(TDeskText::umCreatePanel, language));
    auto* create = new QFormLayout(pnlCreate->Client());
    eUserName = new QLineEdit;
    ePassword = new QLineEdit;
    ePassword->setEchoMode(QLineEdit::Password);
    eName = new QLineEdit;
    eRole = new QLineEdit("Application");
    create->addRow("Username:", eUserName);
    create->addRow("Password:", ePassword);
    create->addRow("Name:", eName);
    create->addRow("Role:", eRole);
    fCreate = new QPushButton(DeskText(TDeskText::umCreate, language));
    create->addRow("", fCreate);
    layout->addWidget(pnlCreate);

    TmPanel* pnlSysdba = TitledPanel("Sysdba settings");
    auto* sysdba = new QFormLayout(pnlSysdba->Client());
    eSysDBAUserName = new QLineEdit("SYSDBA");
    eSysDBAPassword = new QLineEdit;
    eSysDBAPassword->setEchoMode(QLineEdit::Password);
    sysdba->addRow("Username:", eSysDBAUserName);
    sysdba->addRow("Password:", eSysDBAPassword);
    layout->addWidget(pnlSysdba);

    TmPanel* pnlUserRemove = TitledPanel(DeskText(TDeskText::umRemovePanel, language));
    auto* remove = new QVBoxLayout(pnlUserRemove->Client());
    fcbUsers = new QComboBox;
    remove->addWidget(fcbUsers);
    fDelete = new QPushButton(DeskText(TDeskText::umDeactivate, language));
    remove->addWidget(fDelete);
    layout->addWidget(pnlUserRemove);

    auto* buttons = new QHBoxLayout;
    fRecreate = new QPushButton(DeskText(TDeskText::umRemakeAll, language));
    buttons->addWidget(fRecreate);
    buttons->addStretch();
    auto* close = new QPushButton(DeskText(TDeskText::umClose, language));
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Fixes just this one link of the tab chain: Tab in the user combo goes on to the user name.
    setTabOrder(fcbUsers, eUserName);

    // Name and role are left out because UpdateActions doesn't look at them: a user can be created
    // with both empty.
    for (QLineEdit* edit : {eUserName, ePassword, eSysDBAUserName, eSysDBAPassword})
        QObject::connect(edit, &QLineEdit::textChanged, [this](const QString&) { UpdateActions(); });
    QObject::connect(fcbUsers, &QComboBox::currentIndexChanged, [this](int) { UpdateActions(); });
    QObject::connect(fCreate, &QPushButton::clicked, [this] { RunGuarded([this] { CreateUpdateUser(); }); });
    QObject::connect(fDelete, &QPushButton::clicked, [this] { RunGuarded([this] { DeleteUser(); }); });
    QObject::connect(fRecreate, &QPushButton::clicked, [this] { RunGuarded([this] { RecreateAll(); }); });
    QObject::connect(close, &QPushButton::clicked, [this] { RunGuarded([this] { done(mrOk); }); });
    RunGuarded([this] { FetchUsers(); });
    // The preset role and "SYSDBA" texts were set before the connections and sent no signal, so
    // the first button state is set here. With the administrator password still empty, all three
    // actions start disabled.
    UpdateActions();
}

// Defined here because the header only declares TcUserMaintenance, and the unique_ptr needs the
// complete type to delete it.
TfUserMaintenance::~TfUserMaintenance() = default;

TcUserMaintenance& TfUserMaintenance::Maintenance() {
    if (!fMaintenance) fMaintenance = std::make_unique<TcUserMaintenance>(*Session(), CT());
    return *fMaintenance;
}

// Row 0 is a blank entry with id -1, meaning no user is chosen, so every refresh drops the earlier
// choice. If reading the users throws, the combo holds only that row. Changes of the current row
// run UpdateActions while the list is being filled.
void TfUserMaintenance::FetchUsers() {
    fcbUsers->clear();
    fcbUsers->addItem("", -1);
    for (const auto& [id, name] : Maintenance().ActiveUsers())
        fcbUsers->addItem(QStr(name), id);
    fcbUsers->setCurrentIndex(0);
}

void TfUserMaintenance::UpdateActions() {
    const bool admin = !eSysDBAUserName->text().isEmpty() && !eSysDBAPassword->text().isEmpty();
    fCreate->setEnabled(admin && !eUserName->text().isEmpty() && !ePassword->text().isEmpty());
    // The blank row gives -1 and a combo without a current row gives 0, so only a real user id
    // enables the button.
    fDelete->setEnabled(admin && fcbUsers->currentData().toInt() > 0);
    fRecreate->setEnabled(admin);
}

// The password goes on exactly as typed, while user name, name and role are trimmed. An exception
// skips both the refresh and the message and reaches the caller.
void TfUserMaintenance::CreateUpdateUser() {
    TWaitCursor wait;
    const std::string message = Maintenance().CreateOrUpdateUser(
        StdStr(eUserName->text().trimmed()), StdStr(ePassword->text()), StdStr(eName->text().trimmed()),
        StdStr(eRole->text().trimmed()), {StdStr(eSysDBAUserName->text()), StdStr(eSysDBAPassword->text())});
    FetchUsers();
    Session()->ShowMessage(message);
}

void TfUserMaintenance::DeleteUser() {
    // Taken before FetchUsers empties the combo; the question and the call then name the same
    // user.
    const QString display = fcbUsers->currentText();
    if (!Session()->MessageDialogConfirmation(
            StdStr(DeskText(TDeskText::umConfirmDeactivate, Language(), display))))
        return;
    TWaitCursor wait;
    const int id = fcbUsers->currentData().toInt();
    std::string message;
    // The combo is read again after a failure too, so it shows the users as they now stand, and
    // the error then goes on to the caller.
    try {
        message = Maintenance().DeactivateUser(
            id, StdStr(display), {StdStr(eSysDBAUserName->text()), StdStr(eSysDBAPassword->text())});
    } catch (...) {
        FetchUsers();
        throw;
    }
    FetchUsers();
    Session()->ShowMessage(message);
}

void TfUserMaintenance::RecreateAll() {
    if (!Session()->MessageDialogConfirmation(
            "Are you sure you want to continue? This will reset every password!"))
        return;
    IProgress* progress = Session()->Progress();
    // Hides the progress display if an exception leaves the method. The session may have no
    // progress display, so each use tests for null.
    struct THide {
        IProgress* Progress;
        ~THide() {
            if (Progress) Progress->Hide();
        }
    } hide{progress};
    if (progress) {
        progress->Show();
        progress->SetState(StdStr(DeskText(TDeskText::umUpdating, Language())), "");
    }
    const auto passwords =
        Maintenance().RemakeAllUsers({StdStr(eSysDBAUserName->text()), StdStr(eSysDBAPassword->text())},
                                     [progress](const std::string& aLogin) {
                                         if (progress) progress->SetSubState(aLogin);
                                         // The work holds up the event loop, so the events are
                                         // processed here to let the new login name appear.
                                         QApplication::processEvents();
                                     });
    // Disarms the guard and hides the display now; the guard alone would act only after the
    // message box is closed.
    hide.Progress = nullptr;
    if (progress) progress->Hide();
    // shown once, to the administrator only; kept nowhere
    QString list;
    // One row per user, login and password separated by a tab; the box keeps the rows behind its
    // details button.
    for (const auto& [login, password] : passwords)
        list += QStr(login) + "\t" + QStr(password) + "\n";
    QMessageBox box(QMessageBox::Information, windowTitle(), DeskText(TDeskText::umRemakeAll, Language()),
                    QMessageBox::Ok, this);
    box.setDetailedText(list);
    box.exec();
}

void ShowUserMaintenance(QWidget* aOwner, TcBaseSession& aSession) {
    // A local object, so the fields and the maintenance object go as soon as Execute returns.
    TfUserMaintenance window(aOwner, aSession);
    window.Execute();
}

} // namespace vor
