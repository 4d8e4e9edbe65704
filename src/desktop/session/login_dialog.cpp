/*
 * Builds the login dialog and carries one login through it. The constructor fills the lists from
 * the session, LoadImage sets size and positions, and changes in the edits and combos switch the
 * Login button through LoginEnabled. RequestLogin is the way in: it fills the edits and then calls
 * Login itself for an automatic login, or leaves that to the button while exec() runs. Login hands
 * the choices to the session, connects and validates the user; on success RequestLogin reads name
 * and password back from the edits for the caller.
 */
#include "desktop/session/login_dialog.hpp"

#include <QApplication>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/ini_string_list.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/session/win_session.hpp"
#include "platform/handlers/base_handler.hpp"

namespace vor {

namespace {

// Returns a reference, so the constructor and destructor can write the pointer through it. It does
// not own the dialog.
TfBaseLogin*& CurrentLogin() {
    static TfBaseLogin* sLogin = nullptr;
    return sLogin;
}

// the dialog's size when the application has no picture of its own
constexpr int cPlainWidth = 460;
// With these sizes the plain panel is 428 by 268: the rows and the cache box end at y 182 and the
// buttons start at 228.
constexpr int cPlainHeight = 300;

} // namespace

// The child widgets belong to the dialog or its panel through their Qt parent and go with it. The
// session is held by reference and has to outlive the dialog.
TfBaseLogin::TfBaseLogin(QWidget* aOwner, TcBaseWinSession& aSession) : QDialog(aOwner), fSession(aSession) {
    CurrentLogin() = this;
    setObjectName("TfBaseLogin");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const bool lDutch = aSession.Language() == lNL;
    fBackground = new QLabel(this);
    fEdits = new QWidget(this);
    fEdits->setObjectName("pnlEdits");
    fEdits->setStyleSheet("#pnlEdits { border: 1px solid #808080; }");
    fTitle = new QLabel(lDutch ? "Aanmelden" : "Login", fEdits);
    QFont lBold = fTitle->font();
    lBold.setBold(true);
    lBold.setPointSize(lBold.pointSize() + 2);
    fTitle->setFont(lBold);
    fNameLabel = new QLabel("Name:", fEdits);
    fPasswordLabel = new QLabel("Password:", fEdits);
    fDatabaseLabel = new QLabel("Database:", fEdits);
    fRoleLabel = new QLabel("Role:", fEdits);
    fLoginName = new QLineEdit(fEdits);
    fLoginName->setObjectName("eLoginName");
    fPassword = new QLineEdit(fEdits);
    fPassword->setObjectName("ePassword");
    fPassword->setEchoMode(QLineEdit::Password);
    fDatabase = new QComboBox(fEdits);
    fDatabase->setObjectName("cbDatabaseName");
    fRole = new QComboBox(fEdits);
    fRole->setObjectName("cbRole");
    fRole->setEditable(true);
    fCache = new QCheckBox("Cache", fEdits);
    fCache->setObjectName("cbCache");
    fLoginButton = new QPushButton(lDutch ? "Aanmelden" : "Login", fEdits);
    fLoginButton->setObjectName("btnLogin");
    fLoginButton->setDefault(true);
    fCloseButton = new QPushButton(lDutch ? "Afsluiten" : "Close", fEdits);
    fCloseButton->setObjectName("btnClose");
    fAdvancedButton = new QPushButton(lDutch ? "Opties" : "Advanced", fEdits);
    fAdvancedButton->setObjectName("btnAdvanced");
    setWindowTitle(QStr(aSession.ApplicationName));
    // roles and databases of the project
    for (const std::string& lRole : SplitText(aSession.Roles, ','))
        if (!Trim(lRole).empty()) fRole->addItem(QStr(Trim(lRole)));
    // MatchFixedString ignores case, so a preferred "sales" selects the entry "SALES". A role that
    // is not in the list is put in as typed text, which the editable combo allows.
    const int lPreferred = fRole->findText(QStr(aSession.PreferredRole), Qt::MatchFixedString);
    if (lPreferred >= 0)
        fRole->setCurrentIndex(lPreferred);
    else
        fRole->setEditText(QStr(aSession.PreferredRole));
    for (int32_t i = 0; i < aSession.AvailableDatabases.Count(); ++i)
        fDatabase->addItem(QStr(aSession.AvailableDatabases.GetName(i)));
    // A database name that is not in the list gives index -1. The combo then shows no choice, and
    // LoginEnabled stays false until the user picks one.
    fDatabase->setCurrentIndex(
        fDatabase->findText(QStr(aSession.ActiveDatabaseName()), Qt::MatchFixedString));
    fCache->setChecked(aSession.UseCacheDB);
    // Runs after the widgets exist, because it places them.
    LoadImage();
    // The dialog is accepted when Login returns true. After a refusal it stays open with its
    // entries, ready for another try.
    QObject::connect(fLoginButton, &QPushButton::clicked, this, [this] {
        if (LoginEnabled() && Login()) accept();
    });
    QObject::connect(fCloseButton, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(fAdvancedButton, &QPushButton::clicked, this, [this] { ToggleAdvanced(); });
    for (QLineEdit* lEdit : {fLoginName, fPassword})
        QObject::connect(lEdit, &QLineEdit::textChanged, this, [this] { UpdateLoginButton(); });
    // The role can be typed as well as chosen, so its text is watched; the database can only be
    // chosen, so its index is.
    QObject::connect(fRole, &QComboBox::editTextChanged, this, [this] { UpdateLoginButton(); });
    QObject::connect(fDatabase, &QComboBox::currentIndexChanged, this, [this] { UpdateLoginButton(); });
    // The lists were filled before the signals were connected, so the button's first state has to
    // be set here.
    UpdateLoginButton();
}

// Clears the pointer only if it still means this dialog; a dialog made later has taken the place
// and keeps it.
TfBaseLogin::~TfBaseLogin() {
    if (CurrentLogin() == this) CurrentLogin() = nullptr;
}

TfBaseLogin* TfBaseLogin::Current() noexcept {
    return CurrentLogin();
}

// Reads picture and placement from the configuration and then places the widgets. No stream,
// unreadable picture data or an exception before the picture is loaded gives the plain look; an
// exception while the placement is read keeps the picture and uses the default positions.
void TfBaseLogin::LoadImage() {
    const bool lHandheld = fSession.Device().IsHandheld();
    const std::string lName = lHandheld ? "LOGIN_SMALL" : "LOGIN";
    QPixmap lPicture;
    std::string lPlacement;
    try {
        std::string lType;
        if (std::unique_ptr<TStream> lImage = fSession.GetConfigData(lName, lType)) {
            // The buffer takes the stream's full size, and the position is set to the start so
            // that reading does not depend on where the stream stood.
            QByteArray lBytes(static_cast<qsizetype>(lImage->Size()), '\0');
            lImage->SetPosition(0);
            lImage->Read(lBytes.data(), static_cast<size_t>(lBytes.size()));
            lPicture.loadFromData(lBytes);
            if (std::unique_ptr<TStream> lInfo = fSession.GetConfigData(lName + ".INFO", lType)) {
                lPlacement.resize(static_cast<size_t>(lInfo->Size()));
                lInfo->SetPosition(0);
                lInfo->Read(lPlacement.data(), lPlacement.size());
            }
        }
    } catch (const std::exception&) {
        // before the first connect the configuration cannot be read: the plain look
    }
    int lWidth = cPlainWidth;
    int lHeight = cPlainHeight;
    if (!lPicture.isNull()) {
        fBackground->setPixmap(lPicture);
        lWidth = lPicture.width();
        lHeight = lPicture.height();
    } else {
        fBackground->setStyleSheet(
            "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #dde6f0, stop:1 #a9bdd3);");
    }
    fBackground->setGeometry(0, 0, lWidth, lHeight);
    // The size is fixed because the positions below are worked out once and do not follow a
    // resize.
    setFixedSize(lWidth, lHeight);
    TcIniStringList lInfo;
    lInfo.SetText(lPlacement);
    // Values missing from the placement text fall back to margins. A desktop picture of 640 by 400
    // without placement gives a panel at 128, 108 with width 640 - 128 - 27 = 485 and height 400 -
    // 108 - 31 = 261.
    const int lLeft = lInfo.ReadInteger("Panel", "Left", lHandheld ? 5 : 128);
    const int lTop = lInfo.ReadInteger("Panel", "Top", lHandheld ? 85 : 108);
    const int lPanelWidth =
        lInfo.ReadInteger("Panel", "Width", lHandheld ? lWidth - lLeft - 5 : lWidth - lLeft - 27);
    const int lPanelHeight =
        lInfo.ReadInteger("Panel", "Height", lHandheld ? lHeight - lTop - 30 : lHeight - lTop - 31);
    // without the application's picture the panel takes the whole dialog
    if (lPicture.isNull())
        fEdits->setGeometry(16, 16, lWidth - 32, lHeight - 32);
    else
        fEdits->setGeometry(lLeft, lTop, lPanelWidth, lPanelHeight);
    // Positions from here on are relative to the panel, so the panel needs its geometry first. The
    // four rows start at y 40, 70, 100 and 130, which leaves 160 for the cache box.
    const int lEditLeft = 90;
    const int lEditWidth = fEdits->width() - lEditLeft - 12;
    fTitle->setGeometry(12, 8, fEdits->width() - 24, 24);
    int lY = 40;
    for (auto [lLabel, lEdit] : {std::pair<QLabel*, QWidget*>{fNameLabel, fLoginName},
                                 {fPasswordLabel, fPassword},
                                 {fDatabaseLabel, fDatabase},
                                 {fRoleLabel, fRole}}) {
        lLabel->setGeometry(12, lY + 3, lEditLeft - 16, 20);
        lEdit->setGeometry(lEditLeft, lY, lEditWidth, 24);
        lY += 30;
    }
    fCache->setGeometry(lEditLeft, lY, lEditWidth, 22);
    const int lButtonTop = fEdits->height() - 25 - (lHandheld ? 5 : 15);
    // Buttons 80 wide stand in steps of 88 from the right edge. A panel of 428 puts them at 164,
    // 252 and 340, with 8 free on the right.
    fLoginButton->setGeometry(fEdits->width() - 3 * 88, lButtonTop, 80, 25);
    fCloseButton->setGeometry(fEdits->width() - 2 * 88, lButtonTop, 80, 25);
    fAdvancedButton->setGeometry(fEdits->width() - 88, lButtonTop, 80, 25);
    fAdvancedButton->setEnabled(!lHandheld);
}

// Texts are not trimmed, so a blank counts as filled in. An empty password is not accepted.
bool TfBaseLogin::LoginEnabled() const {
    return !fLoginName->text().isEmpty() && !fPassword->text().isEmpty() && !fRole->currentText().isEmpty() &&
           fDatabase->currentIndex() >= 0;
}

void TfBaseLogin::UpdateLoginButton() {
    fLoginButton->setEnabled(LoginEnabled());
}

// Failures are shown to the user here and returned as false, so callers need not report them
// again.
bool TfBaseLogin::Login() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on each way out, also when an exception leaves the method.
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } lRestore;
    // The cache choice and the database are set ahead of the connect call. They stay set in the
    // session when the login fails.
    fSession.UseCacheDB = fCache->isChecked();
    fSession.SetActiveDatabaseName(StdStr(fDatabase->currentText()));
    const std::string lName = StdStr(fLoginName->text());
    const std::string lPassword = StdStr(fPassword->text());
    const bool lDutch = fSession.Language() == lNL;
    try {
        fSession.ConnectToDatabase(lName, lPassword, StdStr(fRole->currentText()));
    } catch (const std::exception& e) {
        fSession.ShowMessage(ConnectFailureMessage(e, fSession.Language()));
        return false;
    }
    // Validation comes after the connect. A refused user is disconnected again, so the next try
    // starts without an open connection.
    if (!fSession.User().Validate(lName, lPassword)) {
        fSession.DisconnectFromDatabase();
        fSession.ShowMessage(lDutch ? "Gebruiker is niet geautoriseerd." : "User not authorized.");
        return false;
    }
    return true;
}

// The role's visibility serves as the state. isVisible() is also false while the dialog itself is
// not shown, so the toggle needs a shown dialog. Hidden combos keep their values, and Login still
// uses them.
void TfBaseLogin::ToggleAdvanced() {
    const bool lHide = fRole->isVisible();
    for (QWidget* lWidget :
         std::initializer_list<QWidget*>{fRole, fRoleLabel, fCache, fDatabaseLabel, fDatabase})
        lWidget->setVisible(!lHide);
    // Hiding moves the password row down and showing moves it back: the edit goes from y 70 to 78
    // and returns to 70.
    const int lShift = lHide ? 8 : -8;
    fPasswordLabel->move(fPasswordLabel->x(), fPasswordLabel->y() + lShift);
    fPassword->move(fPassword->x(), fPassword->y() + lShift);
}

// Name and password go in as proposals and come back as entered; they stay unchanged when
// aTerminate is true. A failed automatic login leaves by an exception, not through aTerminate.
void TfBaseLogin::RequestLogin(std::string& aLoginName, std::string& aPassword, bool& aTerminate) {
    aTerminate = false;
    if (fSession.AutoLogin) {
        fLoginName->setText(QStr(fSession.AutoLoginLoginName()));
        fPassword->setText(QStr(fSession.AutoLoginPassword()));
        if (!LoginEnabled()) {
            // Switched off before raising, here and below, so that the next request shows the
            // dialog and does not repeat the same failing login.
            fSession.AutoLogin = false;
            RaiseDeveloperError("Invalid parameters for autologin.");
        }
        if (!Login() || !fSession.DB().Connected()) {
            fSession.AutoLogin = false;
            // Login has already shown the reason for a refusal, and the main window shows no
            // message for EAbort.
            throw EAbort("");
        }
    } else {
        fLoginName->setText(QStr(aLoginName));
        fPassword->setText(QStr(aPassword));
        if (!fLoginName->text().isEmpty()) fPassword->setFocus();
        // Accepted comes from the button's handler after a successful Login; the Close button or
        // Escape rejects the dialog and so ends the program.
        aTerminate = exec() != QDialog::Accepted;
    }
    if (!aTerminate) {
        aLoginName = StdStr(fLoginName->text());
        aPassword = StdStr(fPassword->text());
    }
}

} // namespace vor
