/*
 * Puts a Qt window over a project manager object that does the real work on projects and their
 * databases. Each command is a QAction that menus and buttons share; triggering one passes through
 * RunAction, which blocks a second command, runs the manager's method, reports errors and refills
 * the list. The window hands itself to the manager and registers its file, folder, login and input
 * prompts through SetDialogs, so both must be in place before Startup runs. The busy flag and the
 * manager's selected index together decide which actions are enabled. Smaller dialogs edit project
 * options, edit an ini file and show progress.
 */
#include "desktop/vorplan/vorplan_window.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSyntaxHighlighter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/ini_string_list.hpp"
#include "core/streams.hpp"
#include "core/text_routines.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/panel.hpp"
#include "desktop/upgrade_window.hpp"
#include "desktop/vorplan/project_files.hpp"

namespace fs = std::filesystem;

namespace vor::plan {

namespace {

// Turned into a QString with fromLatin1 wherever it is used, so it has to stay within Latin-1
// characters.
constexpr const char* kCaption = "Vorlane Project Manager";

// The length is passed along because a string_view need not end in a zero byte. The bytes are read
// as UTF-8.
QString QView(std::string_view aText) {
    return QString::fromUtf8(aText.data(), static_cast<qsizetype>(aText.size()));
}

// Qt keeps override cursors on a stack, so each set needs its own restore. The destructor gives
// that on every way out of a scope, exceptions included; a copy would restore twice, hence the
// deleted copy operations.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

//! Sections, keys and comments of an ini text in colours of their own.
class TIniHighlighter : public QSyntaxHighlighter {
public:
    // The document becomes the parent and owns the highlighter, so a caller may create one with
    // new and keep no pointer.
    explicit TIniHighlighter(QTextDocument* aDocument) : QSyntaxHighlighter(aDocument) {
        fSection.setForeground(QColor(0, 0, 160));
        fSection.setFontWeight(QFont::Bold);
        fKey.setForeground(QColor(128, 0, 0));
        fComment.setForeground(QColor(0, 128, 0));
        fComment.setFontItalic(true);
    }

protected:
    // Qt calls this for one line at a time, and no state is carried between lines. The order of
    // the tests matters: "; a=b" is a comment although it holds an equals sign.
    void highlightBlock(const QString& aText) override {
        const QString trimmed = aText.trimmed();
        if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'))) {
            // The format covers the untrimmed length, so leading blanks do not shift or shorten
            // the coloured range.
            setFormat(0, static_cast<int>(aText.size()), fComment);
        } else if (trimmed.startsWith(QLatin1Char('['))) {
            // The whole line takes the section format, including anything that follows the closing
            // bracket; a missing bracket makes no difference.
            setFormat(0, static_cast<int>(aText.size()), fSection);
        } else if (const qsizetype equals = aText.indexOf(QLatin1Char('=')); equals > 0) {
            // The position of the equals sign is also the length of the key: "Name=Foo" gives 4
            // and colours "Name". A line that starts with the sign has no key and stays plain, as
            // does a line without one.
            setFormat(0, static_cast<int>(equals), fKey);
        }
    }

private:
    QTextCharFormat fSection;
    QTextCharFormat fKey;
    QTextCharFormat fComment;
};

// Moves a window so that its middle lies on the middle of its owner, or of the primary screen when
// the owner is null or hidden. An owner of 520 by 340 at (100,100) has its centre at (359,269); a
// window of 460 by 80 has its own at (229,39) and so goes to (130,230). The window needs its final
// size before the call.
void CentreOn(QWidget& aWindow, const QWidget* aOwner) {
    if (aOwner != nullptr && aOwner->isVisible()) {
        aWindow.move(aOwner->geometry().center() - aWindow.rect().center());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        aWindow.move(screen->availableGeometry().center() - aWindow.rect().center());
    }
}

} // namespace

// ---- the core's dialogs ----

QString QtFileFilter(std::string_view aFilter) {
    // The input alternates descriptions and patterns split by bars. "Ini files|*.ini;*.cfg|All
    // (*.*)|*.*" becomes "Ini files (*.ini *.cfg);;All (*.*)".
    const QStringList parts = QView(aFilter).split(QLatin1Char('|'));
    QStringList filters;
    // Steps over whole pairs; the k + 1 test drops a last description that has no pattern, and an
    // empty filter gives an empty result.
    for (qsizetype k = 0; k + 1 < parts.size(); k += 2) {
        QString description = parts[k];
        // a description that names its patterns already keeps them once
        if (!description.contains(QLatin1Char('('))) description += QStringLiteral(" (") + parts[k + 1] + ")";
        // Qt separates the patterns inside the brackets with blanks, not semicolons. The
        // replacement runs over the whole entry, so a semicolon in the description turns into a
        // blank too.
        filters << description.replace(QLatin1Char(';'), QLatin1Char(' '));
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {

// Shared body of the open and save prompts. aFileName goes in as the suggestion and comes out as
// the choice; when the user cancels it is left untouched and the result is false.
bool AskFileName(QWidget* aOwner, QFileDialog::AcceptMode aMode, std::string_view aTitle,
                 std::string_view aDefaultExt, std::string_view aInitialDir, std::string_view aFilter,
                 std::string& aFileName) {
    QFileDialog dialog(aOwner, QView(aTitle));
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(aMode);
    // Opening demands a file that exists, while saving must also accept a name that is still new.
    dialog.setFileMode(aMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QtFileFilter(aFilter));
    std::string ext(aDefaultExt);
    // Callers may give the extension with or without its dot: ".ini" and "ini" both end up as
    // "ini".
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    dialog.setDefaultSuffix(QView(ext));
    const fs::path start(aFileName);
    if (!aInitialDir.empty()) dialog.setDirectory(QView(aInitialDir));
    // Comes after the initial directory on purpose of precedence: a folder within the suggested
    // file name overrides aInitialDir. A bare file name has no parent path and leaves the initial
    // directory in force.
    if (start.has_parent_path()) dialog.setDirectory(QStr(start.parent_path().string()));
    if (!aFileName.empty()) dialog.selectFile(QStr(start.filename().string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    aFileName = StdStr(dialog.selectedFiles().front());
    return true;
}

} // namespace

bool TcQtDialogs::PromptForSaveFileName(std::string_view aTitle, std::string_view aDefaultExt,
                                        std::string_view aInitialDir, std::string_view aFilter,
                                        std::string& aFileName) {
    return AskFileName(fOwner, QFileDialog::AcceptSave, aTitle, aDefaultExt, aInitialDir, aFilter, aFileName);
}

bool TcQtDialogs::PromptForOpenFileName(std::string_view aTitle, std::string_view aDefaultExt,
                                        std::string_view aInitialDir, std::string_view aFilter,
                                        std::string& aFileName) {
    return AskFileName(fOwner, QFileDialog::AcceptOpen, aTitle, aDefaultExt, aInitialDir, aFilter, aFileName);
}

// aFolder is both the starting folder and the result, and changes only when the user accepts. The
// root and the options are accepted for the interface but have no effect here.
bool TcQtDialogs::SelectFolderDialog(std::string_view aCaption, std::string_view /*aRoot*/,
                                     std::string& aFolder, int /*aOptions*/) {
    QFileDialog dialog(fOwner, QView(aCaption), QStr(RemoveTrailingBackslash(aFolder)));
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    aFolder = StdStr(dialog.selectedFiles().front());
    return true;
}

bool TcQtDialogs::LoginDialog(std::string_view aCaption, std::string& aUserName, std::string& aPassword) {
    // a login asked for while a progress window shows stands on it, not under it
    QWidget* owner = fOwner;
    // Searches the owner's dialogs at any depth for a visible progress window. Without one, the
    // login stands on the normal owner; without an owner there is nothing to search.
    if (fOwner)
        for (QDialog* dialog : fOwner->findChildren<QDialog*>())
            if (dynamic_cast<TfDatabaseAction*>(dialog) && dialog->isVisible()) owner = dialog;
    TfDatabaseLogin login(std::string(aCaption), owner);
    // An empty user name is prefilled with SYSDBA, the usual Firebird and InterBase administrator.
    // The password passed in is not shown in the dialog; it is only overwritten on success.
    login.SetUserName(aUserName.empty() ? std::string("SYSDBA") : aUserName);
    if (login.exec() != QDialog::Accepted) return false;
    aUserName = login.UserName();
    aPassword = login.Password();
    return true;
}

// aValue supplies the initial text and is replaced only on acceptance. An empty entry also counts
// as accepted, so callers must test for it themselves if they need a value.
bool TcQtDialogs::InputQuery(std::string_view aCaption, std::string_view aPrompt, std::string& aValue) {
    QInputDialog dialog(fOwner);
    dialog.setObjectName(QStringLiteral("InputQuery"));
    dialog.setWindowTitle(QView(aCaption));
    dialog.setLabelText(QView(aPrompt));
    dialog.setTextValue(QStr(aValue));
    if (dialog.exec() != QDialog::Accepted) return false;
    aValue = StdStr(dialog.textValue());
    return true;
}

// ---- the project dialog ----

TfProjectOptions::TfProjectOptions(const TProjectOptions& aOptions, QWidget* aParent) : QDialog(aParent) {
    setObjectName(QStringLiteral("ProjectOptions"));
    setWindowTitle(QStringLiteral("Project options"));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new TmPanel(this);
    panel->SetTitle(QStringLiteral("Add new project"));
    panel->SetUseTitle(true);
    panel->SetBoldTitle(true);
    auto* form = new QFormLayout(panel->Client());
    fName = new QLineEdit(QStr(aOptions.Name), panel->Client());
    fName->setObjectName(QStringLiteral("ProjectName"));
    form->addRow(QStringLiteral("Project name:"), fName);
    auto* folderRow = new QHBoxLayout;
    fFolder = new QLineEdit(QStr(aOptions.Folder), panel->Client());
    fFolder->setObjectName(QStringLiteral("ProjectFolder"));
    // Routes the key presses of the folder field through eventFilter below, which is what makes
    // Alt+Down open the folder chooser.
    fFolder->installEventFilter(this);
    auto* browse = new QToolButton(panel->Client());
    browse->setObjectName(QStringLiteral("BrowseFolder"));
    browse->setText(QStringLiteral("..."));
    folderRow->addWidget(fFolder, 1);
    folderRow->addWidget(browse);
    form->addRow(QStringLiteral("Project folder:"), folderRow);
    fEditSettings = new QCheckBox(panel->Client());
    fEditSettings->setObjectName(QStringLiteral("EditSettings"));
    fEditSettings->setChecked(aOptions.EditSettings);
    form->addRow(QStringLiteral("Edit settings:"), fEditSettings);
    // Room for the title bar and three rows as high as the name field, plus 40 pixels for spacing
    // and margins.
    panel->setMinimumHeight(TmPanel::cTitleHeight + 3 * fName->sizeHint().height() + 40);
    layout->addWidget(panel);
    auto* buttons = new QDialogButtonBox(this);
    fOk = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    fOk->setObjectName(QStringLiteral("OK"));
    fOk->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Both fields feed the same check, as OK depends on the two together.
    connect(fName, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(fFolder, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    // leaving the name keeps only the characters a file name may have
    connect(fName, &QLineEdit::editingFinished, this,
            [this] { fName->setText(QStr(ConvertToFilename(StdStr(fName->text())))); });
    connect(browse, &QToolButton::clicked, this, [this] { ChooseFolder(); });
    // textChanged was not connected when the fields got their first texts, so the starting state
    // of OK has to be set by hand.
    UpdateOk();
    resize(460, sizeHint().height());
}

// Reads the fields as they stand at the moment of the call. It is meant for use after exec has
// returned Accepted, while the dialog object still exists.
TProjectOptions TfProjectOptions::Options() const {
    return {StdStr(fName->text()), StdStr(fFolder->text()), fEditSettings->isChecked()};
}

// Only emptiness is tested: a name or folder made of blanks enables OK, and whether the folder
// exists is not looked at.
void TfProjectOptions::UpdateOk() {
    fOk->setEnabled(!fName->text().isEmpty() && !fFolder->text().isEmpty());
}

void TfProjectOptions::ChooseFolder() {
    // Works on a local copy, so cancelling leaves the field as it was. Setting the field on
    // success runs UpdateOk through textChanged.
    std::string folder = RemoveTrailingBackslash(StdStr(fFolder->text()));
    if (Dialogs().SelectFolderDialog("Project folder", "", folder, 0)) fFolder->setText(QStr(folder));
}

bool TfProjectOptions::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fFolder && aEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(aEvent);
        // The modifier is tested as a bit, so Alt+Down also works with other modifiers held.
        // Returning true stops the key from reaching the line edit; everything else goes on to
        // QDialog.
        if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
            ChooseFolder();
            return true;
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

// ---- the editor ----

TfEditor::TfEditor(const std::string& aFileName, QWidget* aParent) : QDialog(aParent), fFileName(aFileName) {
    setObjectName(QStringLiteral("Editor"));
    setWindowTitle(QStringLiteral("Editor"));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new TmPanel(this);
    panel->SetTitle(QStr(aFileName));
    panel->SetUseTitle(true);
    auto* inner = new QVBoxLayout(panel->Client());
    inner->setContentsMargins(0, 0, 0, 0);
    fEditor = new QPlainTextEdit(panel->Client());
    fEditor->setObjectName(QStringLiteral("Text"));
    fEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Not stored anywhere, because the text document owns it.
    new TIniHighlighter(fEditor->document());
    inner->addWidget(fEditor);
    layout->addWidget(panel, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // the file as it stands (comments and blank lines too), decoded as the ini lists decode it
    fEditor->setPlainText(QStr(DecodeTextFile(LoadFileToString(aFileName))));
    resize(640, 480);
}

// Saves before closing. On a failure the message is shown and the dialog stays open with the text
// intact, so the user can try again or cancel; QDialog::accept runs only once the save has
// succeeded.
void TfEditor::accept() {
    try {
        SaveIniText(fFileName, StdStr(fEditor->toPlainText()));
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Editor"), QStr(e.what()));
        return;
    }
    QDialog::accept();
}

// ---- the progress window ----

TfDatabaseAction::TfDatabaseAction(QWidget* aOwner)
    : QDialog(aOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("DatabaseAction"));
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* layout = new QVBoxLayout(this);
    fLabel = new QLabel(QStringLiteral("Waiting..."), this);
    fLabel->setObjectName(QStringLiteral("Action"));
    fLabel->setMinimumWidth(420);
    layout->addWidget(fLabel);
    resize(460, 80);
    CentreOn(*this, aOwner);
}

void TfDatabaseAction::SetAction(const std::string& aText) {
    fLabel->setText(QStr(aText));
    // repaint draws at once, whereas setText alone would wait for the event loop, which may not
    // turn while a long operation runs.
    fLabel->repaint();
}

// ---- the list ----

TmProjectList::TmProjectList(QWidget* aParent) : QListWidget(aParent) {
    setObjectName(QStringLiteral("Projects"));
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setUniformItemSizes(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// Reports the move instead of carrying it out. The rows in the widget stay as they are until the
// manager has changed its own order and ShowProjects fills the list again.
void TmProjectList::dropEvent(QDropEvent* aEvent) {
    // only a drag from this list is taken; the manager moves the entry
    if (aEvent->source() != this) {
        aEvent->ignore();
        return;
    }
    const int from = currentRow();
    const QModelIndex under = indexAt(aEvent->position().toPoint());
    // Qt's item view removes the dragged rows when a drag ends as a move. Ending it with
    // IgnoreAction keeps the row in place, so this must not become MoveAction.
    aEvent->setDropAction(Qt::IgnoreAction);
    aEvent->accept();
    // A drop below the last row hits no item and is passed on as -1. Without a current row or a
    // handler, nothing happens.
    if (from >= 0 && OnMoveProject) OnMoveProject(from, under.isValid() ? under.row() : -1);
}

// ---- the main window ----

TfMain::TfMain(const std::string& aVorPlanIniFile, const std::string& aProgramFolder, QWidget* aParent)
    : QWidget(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      fDialogs(this) {
    setObjectName(QStringLiteral("VorPlan"));
    setWindowTitle(QString::fromLatin1(kCaption));
    // Done before the manager is created, so that code asking for Dialogs() from then on finds
    // this window's prompts.
    SetDialogs(&fDialogs);
    fManager = std::make_unique<TcProjectManager>(aVorPlanIniFile, aProgramFolder, *this);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* panel = new TmPanel(this);
    panel->SetTitle(QStringLiteral("Projects"));
    panel->SetUseTitle(true);
    panel->SetBoldTitle(true);
    auto* inner = new QVBoxLayout(panel->Client());
    inner->setContentsMargins(0, 0, 0, 0);
    fList = new TmProjectList(panel->Client());
    fList->setStyleSheet(QStringLiteral("QListWidget::item { height: 20px; }"));
    inner->addWidget(fList);
    left->addWidget(panel, 1);
    fProgramsNote = new QLabel(this);
    fProgramsNote->setObjectName(QStringLiteral("ProgramsNote"));
    fProgramsNote->setWordWrap(true);
    left->addWidget(fProgramsNote);
    layout->addLayout(left, 1);

    // Actions marked true need a selected project; those marked false stay usable with an empty
    // list. The flag is stored beside the action and read by UpdateActions.
    const auto run = [this] { fManager->RunProject(); };
    QAction* newProject = AddAction(
        QStringLiteral("&New"), [this] { fManager->NewProject(); }, false);
    QAction* runProject = AddAction(QStringLiteral("&Run"), run, true);
    QAction* edit = AddAction(
        QStringLiteral("Edit Project S&ettings"), [this] { fManager->EditProjectSettings(); }, true);
    QAction* remove = AddAction(
        QStringLiteral("&Remove Project"), [this] { fManager->RemoveProject(); }, true);
    QAction* erase = AddAction(
        QStringLiteral("Delete Project"), [this] { fManager->DeleteProject(); }, true);
    QAction* rename = AddAction(
        QStringLiteral("Rename Project"), [this] { fManager->RenameProject(); }, true);
    QAction* copy = AddAction(
        QStringLiteral("Copy Project"), [this] { fManager->CopyProject(); }, true);
    QAction* addProject = AddAction(
        QStringLiteral("&Add Existing Project"), [this] { fManager->AddExistingProject(); }, false);
    QAction* addDatabase = AddAction(
        QStringLiteral("Add Existing Database"), [this] { fManager->AddExistingDatabase(); }, false);
    QAction* backup = AddAction(
        QStringLiteral("Backup Database"), [this] { fManager->BackupDatabase(); }, false);
    QAction* restore = AddAction(
        QStringLiteral("Restore Database"), [this] { fManager->RestoreDatabase(); }, true);
    QAction* backupRestore = AddAction(
        QStringLiteral("Backup and Restore Database"), [this] { fManager->BackupAndRestoreDatabase(); },
        true);
    QAction* runWeb = AddAction(
        QStringLiteral("Run &WebVor"), [this] { fManager->RunVorWeb(); }, true);
    QAction* runMend = AddAction(
        QStringLiteral("&Run VorMend"), [this] { fManager->RunVorMend(); }, true);

    fAdvancedMenu = new QMenu(this);
    fAdvancedMenu->setObjectName(QStringLiteral("AdvancedMenu"));
    // Menus hold the same QAction objects as the buttons trigger, so enabling or disabling an
    // action shows in each menu that contains it.
    fAdvancedMenu->addActions({edit, remove, erase, rename});
    fAdvancedMenu->addSeparator();
    fAdvancedMenu->addActions({copy, addProject, addDatabase});
    fAdvancedMenu->addSeparator();
    fAdvancedMenu->addActions({backup, restore, backupRestore});
    fAdvancedMenu->addSeparator();
    fAdvancedMenu->addActions({runWeb, runMend});
    fContextMenu = new QMenu(this);
    fContextMenu->setObjectName(QStringLiteral("ContextMenu"));
    fContextMenu->addActions({runProject, edit, rename, remove});

    auto* right = new QVBoxLayout;
    const auto button = [&](const QString& aCaption, const char* aName) {
        auto* b = new QPushButton(aCaption, this);
        b->setObjectName(QString::fromLatin1(aName));
        right->addWidget(b);
        return b;
    };
    QPushButton* newButton = button(QStringLiteral("&New"), "New");
    QPushButton* runButton = button(QStringLiteral("&Run"), "Run");
    runButton->setDefault(true);
    QPushButton* runWebButton = button(QStringLiteral("Run &WebVor"), "RunWebVor");
    QPushButton* advancedButton = button(QStringLiteral("&Advanced"), "Advanced");
    right->addStretch(1);
    QPushButton* aboutButton = button(QStringLiteral("About"), "About");
    QPushButton* exitButton = button(QStringLiteral("E&xit"), "Exit");
    layout->addLayout(right);

    connect(newButton, &QPushButton::clicked, newProject, &QAction::trigger);
    connect(runButton, &QPushButton::clicked, runProject, &QAction::trigger);
    connect(runWebButton, &QPushButton::clicked, runWeb, &QAction::trigger);
    // Buttons do not follow an action's state by themselves, so changed copies it over. The New
    // button has no such link; a click while another command runs still starts nothing.
    connect(runProject, &QAction::changed, runButton,
            [runButton, runProject] { runButton->setEnabled(runProject->isEnabled()); });
    connect(runWeb, &QAction::changed, runWebButton,
            [runWebButton, runWeb] { runWebButton->setEnabled(runWeb->isEnabled()); });
    connect(advancedButton, &QPushButton::clicked, this, [this, advancedButton] {
        fAdvancedMenu->popup(advancedButton->mapToGlobal(advancedButton->rect().bottomLeft()));
    });
    connect(aboutButton, &QPushButton::clicked, this, [this] { ShowAbout(); });
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    // Keeps the manager's selection equal to the highlighted row; -1 means that no row is current.
    // The handler uses fManager, which therefore has to exist before the list can emit.
    connect(fList, &QListWidget::currentRowChanged, this, [this](int aRow) {
        fManager->SetSelectedIndex(aRow);
        UpdateActions();
    });
    connect(fList, &QListWidget::itemDoubleClicked, runProject, &QAction::trigger);
    connect(fList, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& aPoint) { fContextMenu->popup(fList->viewport()->mapToGlobal(aPoint)); });
    // the list is filled again after the drop has ended
    fList->OnMoveProject = [this](int aFrom, int aTo) {
        // The row numbers are captured by value, since the drop handler has returned by the time
        // the timer fires. With this window as context, the call is dropped if the window is gone.
        QTimer::singleShot(0, this, [this, aFrom, aTo] {
            RunAction([this, aFrom, aTo] { fManager->MoveProject(aFrom, aTo); });
        });
    };

    // Startup comes first because ShowProjects reads the project list and selection from the
    // manager.
    fManager->Startup();
    ShowProjects();
    NoteMissingPrograms();
    resize(520, 340);
    // The size is fixed only after resize, and centring comes after both because it works from the
    // final size.
    setFixedSize(size());
    CentreOn(*this, nullptr);
    // the first start leads straight to making a project
    if (fManager->Projects().empty()) QTimer::singleShot(0, this, [newProject] { newProject->trigger(); });
}

// The registered dialogs are a member of this window, so the registration is cleared before that
// member is destroyed.
TfMain::~TfMain() {
    SetDialogs(nullptr);
}

// Wraps the callback in RunAction, so a command added here gets the busy guard and error handling
// without further code. The window owns the action.
QAction* TfMain::AddAction(const QString& aText, const std::function<void()>& aAction, bool aNeedsProject) {
    auto* action = new QAction(aText, this);
    // The caption without its ampersands serves as the lookup key: "Edit Project S&ettings" is
    // found by Action as "Edit Project Settings". Captions must stay distinct, since the first
    // match wins.
    action->setObjectName(QString(aText).remove(QLatin1Char('&')));
    connect(action, &QAction::triggered, this, [this, aAction] { RunAction(aAction); });
    fActions.emplace_back(action, aNeedsProject);
    return action;
}

QAction* TfMain::Action(const QString& aText) const {
    for (const auto& [action, needs] : fActions)
        if (action->objectName() == aText) return action;
    return nullptr;
}

// Rebuilds the widget from the manager, which holds the true order and selection.
void TfMain::ShowProjects() {
    // Clearing the list would otherwise emit currentRowChanged and overwrite the manager's
    // selected index before it is read back below. As the handler stays silent, UpdateActions has
    // to be called explicitly.
    const QSignalBlocker block(fList);
    fList->clear();
    for (const std::string& project : fManager->Projects())
        fList->addItem(QStr(project));
    fList->setCurrentRow(fManager->SelectedIndex());
    UpdateActions();
}

void TfMain::UpdateActions() {
    const bool selected = !fManager->GetSelectedProject().empty();
    // While busy everything is off. Otherwise an action is on if a project is selected or it needs
    // none: with no selection, New stays on and Run goes off.
    for (const auto& [action, needsProject] : fActions)
        action->setEnabled(!fBusy && (selected || !needsProject));
}

// Lists each of the three programs for which FindProgram returns an empty path. With none missing
// the label is emptied and hidden, so it takes no room in the layout.
void TfMain::NoteMissingPrograms() {
    QStringList missing;
    const TProgramNames& names = fManager->ProgramNames();
    for (const std::string& program : {names.Client, names.WebServer, names.UpgradeTool})
        if (fManager->FindProgram(program, {}).empty()) missing << QStr(program);
    fProgramsNote->setText(
        missing.isEmpty()
            ? QString()
            : QStringLiteral("Not built beside the manager: ") + missing.join(QStringLiteral(", ")) +
                  QStringLiteral(" (looked for again in the project's folder when started)."));
    fProgramsNote->setVisible(!missing.isEmpty());
}

// Runs one command from start to finish. The flag is needed because progress updates process
// events while the command is still running, and a trigger arriving then must not start a second
// one.
void TfMain::RunAction(const std::function<void()>& aAction) {
    if (fBusy) return;
    fBusy = true;
    UpdateActions();
    try {
        TWaitCursor cursor;
        // EAbort means a quiet stop: it shows no message and falls through to the normal ending,
        // which refreshes the list.
        aAction();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        fBusy = false;
        // what the operation saved before it failed is shown
        try {
            // An error while reloading is swallowed so that the message of the first failure still
            // reaches the user.
            fManager->ReloadProjects();
        } catch (const std::exception&) {
        }
        ShowProjects();
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kCaption), QStr(e.what()), QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("ErrorMessage"));
        box.exec();
        return;
    }
    // Cleared before ShowProjects, because UpdateActions reads it and would otherwise leave all
    // actions disabled.
    fBusy = false;
    ShowProjects();
}

// Lays an arrow over the wait cursor that RunAction has set, then takes it off again. aOptions is
// written only when the user accepts.
bool TfMain::EditProjectOptions(TProjectOptions& aOptions) {
    TfProjectOptions dialog(aOptions, this);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool ok = dialog.exec() == QDialog::Accepted;
    QApplication::restoreOverrideCursor();
    if (ok) aOptions = dialog.Options();
    return ok;
}

void TfMain::EditFile(const std::string& aFileName) {
    TfEditor editor(aFileName, this);
    editor.exec();
}

// Closing the box without choosing Yes counts as No.
bool TfMain::Ask(const std::string& aText) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kCaption), QStr(aText),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("Question"));
    return box.exec() == QMessageBox::Yes;
}

// Events are processed right after show so that the window is drawn before the caller starts work
// that may block.
void TfMain::ProgressBegin() {
    fProgress = std::make_unique<TfDatabaseAction>(this);
    fProgress->show();
    QApplication::processEvents();
}

// The text is simply not shown when no progress window is open. User input is held back here, so a
// progress report only lets drawing, timers and other events through.
void TfMain::SetAction(const std::string& aText) {
    if (fProgress) fProgress->SetAction(aText);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Destroys the progress window; calling it without a matching ProgressBegin does no harm.
void TfMain::ProgressEnd() {
    fProgress.reset();
}

void TfMain::ProcessMessages() {
    QApplication::processEvents();
}

// Saves only if the manager reports changes. A failed save is shown to the user, and the window
// closes all the same.
void TfMain::closeEvent(QCloseEvent* aEvent) {
    try {
        if (fManager->ProjectIniChanged()) fManager->SaveProjects();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QString::fromLatin1(kCaption), QStr(e.what()));
    }
    QWidget::closeEvent(aEvent);
}

void TfMain::ShowAbout() {
    QMessageBox::about(
        this, QStringLiteral("About"),
        QStringLiteral("Vorlane Project Manager\nKeeps the list of projects, makes, copies, backs up "
                       "and restores their databases, and starts the programs on them."));
}

} // namespace vor::plan
