/*
 * Shows a fixed-size window that checks a Firebird database against the update lists of the loaded
 * plug-ins and then brings it up to date. One button serves both steps: fCheckDatabase makes it
 * "Check" until a check has connected, then "Update", and editing the database name turns it back.
 * Checks, updates and scripts go through RunAction, which lets one run at a time, and then through
 * Login, before fRun does the work. It all happens on the window's own thread, with output painted
 * line by line through Print.
 */
#include "desktop/upgrade_window.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/panel.hpp"
#include "desktop/virtual_listbox.hpp"
#include "upgrade/update_meta_insert.hpp"

namespace vor {

namespace {

constexpr const char* kCaption = "Vorlane Doctor";

// Takes off one leading "-" or "/" and ignores case, so "-database", "/DATABASE" and plain
// "database" all match, while "--database" keeps a dash and does not.
bool IsSwitch(const std::string& aArgument, const char* aName) {
    std::string text = aArgument;
    if (!text.empty() && (text[0] == '-' || text[0] == '/')) text.erase(0, 1);
    return SameText(text, aName);
}

} // namespace

// The last switch wins: "-database a.fdb /database b.fdb" gives "b.fdb". Without the switch the
// result is empty.
std::string DatabaseArgument(const std::vector<std::string>& aArguments) {
    std::string database;
    // Stops one short of the end, because a switch needs a value after it. Written as i + 1 <
    // size, the test also holds for an empty list, where size - 1 would wrap around.
    for (size_t i = 0; i + 1 < aArguments.size(); ++i) {
        // The increment steps over the value, so a value that itself reads "database" is not taken
        // for a switch.
        if (IsSwitch(aArguments[i], "database")) database = aArguments[++i];
    }
    return database;
}

// Shows the database name for information only. OK accepts whatever the fields hold, empty ones
// included; the caller reads them after exec.
TfDatabaseLogin::TfDatabaseLogin(const std::string& aDatabaseName, QWidget* aParent) : QDialog(aParent) {
    setObjectName(QStringLiteral("DatabaseLogin"));
    setWindowTitle(QStringLiteral("Database Login"));
    auto* layout = new QFormLayout(this);
    auto* database = new QLabel(QStr(aDatabaseName), this);
    database->setObjectName(QStringLiteral("Database"));
    layout->addRow(QStringLiteral("Database:"), database);
    fUserName = new QLineEdit(this);
    fUserName->setObjectName(QStringLiteral("UserName"));
    layout->addRow(QStringLiteral("&User Name:"), fUserName);
    fPassword = new QLineEdit(this);
    fPassword->setObjectName(QStringLiteral("Password"));
    fPassword->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("&Password:"), fPassword);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

std::string TfDatabaseLogin::UserName() const {
    return StdStr(fUserName->text());
}

std::string TfDatabaseLogin::Password() const {
    return StdStr(fPassword->text());
}

void TfDatabaseLogin::SetUserName(const std::string& aValue) {
    fUserName->setText(QStr(aValue));
    // With the user name already known, only the password is left to type.
    if (!aValue.empty()) fPassword->setFocus();
}

// Builds the widgets first, then the plug-ins, then the run. The order matters: loading plug-ins
// prints to fOutput, the run is created with a reference to the plug-ins, and UpdateActions reads
// both the widgets and fPlugins. aSettings is moved into the run, so the database name is taken
// from it beforehand.
TfMain::TfMain(TcUpgradeSettings aSettings, const std::string& aPluginFolder, QWidget* aParent)
    : QWidget(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("VorMend"));
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* layout = new QVBoxLayout(this);

    auto* project = new TmPanel(this);
    project->SetTitle(QStringLiteral("Project"));
    project->SetUseTitle(true);
    project->SetBoldTitle(true);
    auto* row = new QHBoxLayout(project->Client());
    auto* label = new QLabel(QStringLiteral("Database:"), project->Client());
    fDatabase = new QLineEdit(QStr(aSettings.DatabaseName), project->Client());
    fDatabase->setObjectName(QStringLiteral("Database"));
    label->setBuddy(fDatabase);
    auto* browse = new QToolButton(project->Client());
    browse->setText(QStringLiteral("..."));
    fActionButton = new QPushButton(QStringLiteral("&Check"), project->Client());
    fActionButton->setObjectName(QStringLiteral("ActionButton"));
    fActionButton->setDefault(true);
    row->addWidget(label);
    row->addWidget(fDatabase, 1);
    row->addWidget(browse);
    row->addWidget(fActionButton);
    project->setMinimumHeight(TmPanel::cTitleHeight + fActionButton->sizeHint().height() + 16);
    layout->addWidget(project);

    fOutput = new TmVirtualListbox(this);
    fOutput->setObjectName(QStringLiteral("Output"));
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(12); // rows of 15 pixels
    fOutput->setFont(fixed);
    fOutput->SetMultiSelect(true);
    fOutput->SetColumns(4096);
    layout->addWidget(fOutput, 1);

    auto* bottom = new QHBoxLayout;
    auto* tasks = new QPushButton(QStringLiteral("&Tasks"), this);
    tasks->setObjectName(QStringLiteral("Tasks"));
    auto* exitButton = new QPushButton(QStringLiteral("Exit"), this);
    exitButton->setObjectName(QStringLiteral("Exit"));
    bottom->addWidget(tasks);
    bottom->addStretch(1);
    bottom->addWidget(exitButton);
    layout->addLayout(bottom);

    fTasksMenu = new QMenu(this);
    fExecuteScript = fTasksMenu->addAction(QStringLiteral("Execute script"));
    fTasksMenu->addSeparator();
    fUpgradeToVorlane = fTasksMenu->addAction(QStringLiteral("Upgrade to Vorlane Database"));
    fTasksMenu->addSeparator();
    QAction* about = fTasksMenu->addAction(QStringLiteral("About"));

    resize(640, 440);
    setFixedSize(size());
    // Centres the window: on a free area of 1920 by 1040 the centres are (959, 519) and (319,
    // 219), which puts the top left corner at (640, 300).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(fActionButton, &QPushButton::clicked, this, [this] {
        if (fCheckDatabase)
            RunAction([this] { ExecuteCheckDatabase(true); });
        else
            RunAction([this] { ExecuteUpdate(); });
    });
    connect(browse, &QToolButton::clicked, this, [this] { BrowseDatabase(); });
    // Another database may need another password, so the stored one is dropped and Login asks
    // again with the user name filled in. The last check result no longer applies either. The
    // handler uses fRun, which is still null at this point; the initial text was set before the
    // connection and does not trigger it.
    connect(fDatabase, &QLineEdit::textChanged, this, [this](const QString& aText) {
        fRun->Settings().DatabaseName = StdStr(aText);
        fRun->Settings().Password.clear();
        SetCheckState();
    });
    connect(tasks, &QPushButton::clicked, this,
            [this, tasks] { fTasksMenu->popup(tasks->mapToGlobal(tasks->rect().bottomLeft())); });
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(fExecuteScript, &QAction::triggered, this, [this] { ChooseScript(); });
    connect(fUpgradeToVorlane, &QAction::triggered, this,
            [this] { RunAction([this] { UpgradeToVorlaneDatabase(); }); });
    connect(about, &QAction::triggered, this, [this] { ShowAbout(); });

    // the plug-ins and the meta-scripts file print what they found
    fPlugins = std::make_unique<TcPluginLibraries>([this](const std::string& aLine) { Print(aLine); });
    fPlugins->LoadFolder(aPluginFolder);
    fRun = std::make_unique<TcUpgradeRun>(std::move(aSettings), *fPlugins,
                                          [this](const std::string& aLine) { Print(aLine); });
    SetCheckState();
    // a database named on the command line is checked without a click
    QTimer::singleShot(0, this, [this] {
        if (!fBusy && fCheckDatabase && !fDatabase->text().isEmpty())
            RunAction([this] { ExecuteCheckDatabase(true); });
    });
}

// the run and its lists go before the libraries that hold their code
TfMain::~TfMain() {
    fRun.reset();
    fPlugins.reset();
}

void TfMain::Print(const std::string& aLine) {
    fOutput->AddOutputLine(aLine);
    // the steps run on this thread: let the list paint each line as it comes,
    // without taking the user's input in the middle of a run
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Asks only if the user name or the password is missing, and keeps the answer in the run's
// settings for later actions. False means that the user cancelled, and the callers then stop
// without a message.
bool TfMain::Login() {
    TcUpgradeSettings& settings = fRun->Settings();
    if (!settings.UserName.empty() && !settings.Password.empty()) return true;
    TfDatabaseLogin login(settings.DatabaseName, this);
    login.SetUserName(settings.UserName);
    if (login.exec() != QDialog::Accepted) return false;
    settings.UserName = login.UserName();
    settings.Password = login.Password();
    return true;
}

// fBusy keeps a second action from starting while one is running, which could happen because Print
// handles events in the middle of a run. An EAbort ends the action silently; other standard
// exceptions are shown in a message box.
template <class F> void TfMain::RunAction(F&& aAction) {
    if (fBusy) return;
    fBusy = true;
    UpdateActions();
    try {
        TWaitCursor cursor;
        aAction();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        // Released before the box opens, so the window behind it no longer looks busy. The wait
        // cursor is already gone, as it ended with the try block.
        fBusy = false;
        UpdateActions();
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kCaption), QStr(e.what()), QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("ErrorMessage"));
        box.exec();
    }
    fBusy = false;
    UpdateActions();
}

// Without a connection the button stays on "Check". With one it becomes "Update", enabled only if
// the run found something to update.
void TfMain::TakeCheckResult() {
    fCheckDatabase = !fRun->CheckConnected();
    fAnythingtoUpdate = fRun->AnythingToUpdate();
    UpdateActions();
}

// The output is cleared before the login, so cancelling there leaves an empty list.
void TfMain::ExecuteCheckDatabase(bool aClearOutput) {
    if (aClearOutput) fOutput->ClearLines();
    if (!Login()) return;
    try {
        fRun->Check();
    } catch (...) {
        // The state is taken over before the error is passed on, so that the button fits what the
        // check reached. Errors after a successful connection go on to the message box of
        // RunAction.
        TakeCheckResult();
        // a failed connection was printed and leaves the check pending
        if (!fRun->CheckConnected()) return;
        throw;
    }
    TakeCheckResult();
}

void TfMain::ExecuteUpdate() {
    if (!Login()) return;
    // the run prints "Done." and checks again however the update ends
    try {
        fRun->Update();
    } catch (...) {
        // An update that breaks off may have changed part of the database, so the button follows
        // the new result here too.
        TakeCheckResult();
        throw;
    }
    TakeCheckResult();
}

// Leaves the result of the last check as it is; the button does not change after a script.
void TfMain::ExecuteScriptFile(const std::string& aFileName) {
    if (!Login()) return;
    fRun->ExecuteScript(aFileName);
}

void TfMain::UpgradeToVorlaneDatabase() {
    if (!Login()) return;
    // the plain-database upgrade ends with the check and, when it finds work,
    // the update
    try {
        RunPlainDatabaseUpgrade(*fRun);
    } catch (...) {
        TakeCheckResult();
        throw;
    }
    TakeCheckResult();
}

// fAnythingtoUpdate may keep its old value, because UpdateActions does not read it while a check
// is pending.
void TfMain::SetCheckState() {
    fCheckDatabase = true;
    UpdateActions();
}

// Derives the button's caption and what is enabled from fBusy, fCheckDatabase, the name field and
// the plug-ins, so it has to be called after a change to one of them. While a check is pending a
// database name is enough for the button; afterwards there must be something to update.
void TfMain::UpdateActions() {
    const bool named = !fDatabase->text().isEmpty();
    fActionButton->setText(fCheckDatabase ? QStringLiteral("&Check") : QStringLiteral("&Update"));
    fActionButton->setEnabled(!fBusy && (fCheckDatabase ? named : fAnythingtoUpdate));
    fExecuteScript->setEnabled(!fBusy && !fCheckDatabase && named);
    const auto& lists = fPlugins->Updates();
    // Looks at the last update list only and wants its CurrentVersion to be -2. The test for an
    // empty list comes first, since back() needs an element.
    fUpgradeToVorlane->setEnabled(!fBusy && !fCheckDatabase && !lists.empty() &&
                                  lists.back()->Updates->CurrentVersion() == -2);
}

void TfMain::BrowseDatabase() {
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), fDatabase->text(), QStringLiteral("Firebird database (*.fdb);;All files (*)"));
    // Setting the text fires the textChanged handler, which clears the password and asks for a new
    // check. Choosing the same file again changes nothing and keeps the check result.
    if (!file.isEmpty()) fDatabase->setText(file);
}

void TfMain::ChooseScript() {
    QFileDialog dialog(this, QStringLiteral("Open script"), QString(),
                       QStringLiteral("XML Files (*.xml);;All Files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string file = StdStr(dialog.selectedFiles().front());
    // Capturing the local file name by reference works because RunAction finishes the action
    // before it returns.
    RunAction([this, &file] { ExecuteScriptFile(file); });
}

void TfMain::ShowAbout() {
    QMessageBox::about(this, QStringLiteral("About"),
                       QStringLiteral("Vorlane Doctor\nBrings the system tables of a Vorlane database to the "
                                      "newest meta version."));
}

} // namespace vor
