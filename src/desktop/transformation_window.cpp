/*
 * Runs a model transformation in a modal window and carries the script it generates to the
 * database. ShowTransformations builds the window, fills its option fields and only then executes
 * it, because Run reads those fields once the window shows. A script leaves by one of three ways,
 * execution, the SQL editor or closing without it, and each settles the window's engine through
 * EndPendingModel, so an empty fOwnEngine means that no model rows of the window are waiting.
 * Questions, backup, login and cache rebuilds go through Services, which the setup hook can
 * replace before the first one is used.
 */
#include "desktop/transformation_window.hpp"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "db/database.hpp"
#include "db/transaction.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop/vorlane_sql_window.hpp"
#include "devtools/teq_vor.hpp"
#include "diagram_session/vor_diagram.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/database_backup.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/maintenance_launchers.hpp"
#include "transform/script_parts.hpp"
#include "transform/transformations.hpp"

namespace vor {

namespace {

// The marker that paints a marked line's background red. Markers and indicators are numbered
// apart, so this number and the next one cannot collide.
constexpr int kMarkLine = 1;
//! The indicator that draws a marked line's text white.
constexpr int kMarkText = 8;

//! A debugger attached to the program (its tracer); backups are left out then.
bool DebuggerAttached() {
    // Linux keeps a line here made of the label, a tab and a process number. The label is 10
    // characters long, so substr(10) leaves the tab and the number: 0 means that nobody traces,
    // 4711 that process 4711 does. Where the file cannot be opened the loop reads nothing and the
    // answer is false.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return StrToIntDef(Trim(line.substr(10)), 0) != 0;
    return false;
}

//! The session's user is the project's developer account ([Development]
//! DeveloperAccount, compared without regard to case).
bool IsDeveloperAccount(TcBaseSession& aSession) {
    std::unique_ptr<TcIniStringList> ini = aSession.GetIniFile();
    const std::string account = ini ? Trim(ini->ReadString("Development", "DeveloperAccount", "")) : "";
    // An absent or empty setting matches nobody, not even a session whose user name is empty.
    return !account.empty() && SameText(account, aSession.User().Username);
}

// Blocks in an event loop of its own until the editor window is destroyed, so the caller's
// transactions stay ended for as long as the editor is open. It relies on the window deleting
// itself when it closes; merely hiding it would not end the loop.
void OpenScriptInSQLEditor(TcBaseSession& aSession, const std::string& aScript) {
    // a window of its own, modal, on the session's connection
    QPointer<TfVorlaneOISQL> window = new TfVorlaneOISQL(aSession);
    window->setWindowModality(Qt::ApplicationModal);
    window->AttachToSession();
    window->SetInputText(aScript);
    QEventLoop loop;
    QObject::connect(window.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
}

// The lambdas hold the session by reference, so the session must outlive the window that keeps
// them.
TcTransformationWindowServices DefaultServices(TcBaseSession& aSession) {
    TcTransformationWindowServices s;
    s.Confirm = [&aSession](const std::string& aText) { return aSession.MessageDialogConfirmation(aText); };
    s.CreateBackup = [&aSession] { return CreateDatabaseBackup(aSession, ""); };
    s.Login = [](std::string& aUserName, std::string& aPassword) {
        return Dialogs().LoginDialog("User login for script execution", aUserName, aPassword);
    };
    s.RebuildCache = [&aSession] { RunCreateCacheDB(aSession, false); };
    s.OpenInSQLEditor = [&aSession](const std::string& aScript) { OpenScriptInSQLEditor(aSession, aScript); };
    return s;
}

// The click runs through RunGuarded because an exception must not travel from a slot into Qt's
// event loop. aParent is also the context of the connection: once it is destroyed, the action that
// captured it is no longer called.
QPushButton* Button(QWidget& aParent, const char* aName, const char* aCaption,
                    std::function<void()> aAction) {
    auto* button = new QPushButton(QString::fromUtf8(aCaption), &aParent);
    button->setObjectName(aName);
    QObject::connect(button, &QPushButton::clicked, &aParent,
                     [action = std::move(aAction)] { RunGuarded(action); });
    return button;
}

} // namespace

// The option fields still have their defaults here, so no work may start yet; it begins in
// InitAfterShow.
TfTransformations::TfTransformations(QWidget* aOwner, TcBaseTransformation* aTransformation,
                                     TcBaseSession& aSession)
    : TfBaseDB(aOwner, aSession, nullptr, nullptr), fTransformation(aTransformation) {
    fExecuteInitAfterShow = true;
    Services = DefaultServices(aSession);
    BuildWindow();
}

// Rolls back model rows that are still waiting, then restarts the other transactions; both calls
// do nothing when there is nothing left over. An exception leaving a destructor would end the
// program, so it is reported here instead.
TfTransformations::~TfTransformations() {
    try {
        EndPendingModel(false);
        UnlockTransactions();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

// The buttons are created as children of the window and move to their page when the page's layout
// takes them in. The log page stays in front until Run has a script to show.
void TfTransformations::BuildWindow() {
    setObjectName(QStringLiteral("TfTransformations"));
    setWindowTitle(QStringLiteral("Transformation / Synchronization"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    pc = new QTabWidget(this);
    pc->setObjectName("pc");
    layout->addWidget(pc);

    tsLog = new QWidget(pc);
    tsLog->setObjectName("tsLog");
    auto* logLayout = new QVBoxLayout(tsLog);
    mLog = new TcSyntaxEditor(tsLog);
    mLog->setObjectName("mLog");
    mLog->setReadOnly(true);
    logLayout->addWidget(mLog, 1);
    auto* logButtons = new QHBoxLayout;
    logButtons->addStretch(1);
    btnLogClose = Button(*this, "btnLogClose", "&Close", [this] { acCloseExecute(); });
    logButtons->addWidget(btnLogClose);
    logLayout->addLayout(logButtons);
    pc->addTab(tsLog, QStringLiteral("&Log"));

    tsSQLDDL = new QWidget(pc);
    tsSQLDDL->setObjectName("tsSQLDDL");
    auto* sqlLayout = new QVBoxLayout(tsSQLDDL);
    mSQL = new TcSyntaxEditor(tsSQLDDL);
    mSQL->setObjectName("mSQL");
    const bool classic = Session()->GetIniFile()->ReadBool("Development", "ClassicEditorLook", false);
    mSQL->SetSyntax(TSyntax::synSQL, classic);
    // White on red takes two means: a Background marker changes only what lies behind the text, so
    // the text colour needs an indicator as well.
    mSQL->markerDefine(QsciScintilla::Background, kMarkLine);
    mSQL->setMarkerBackgroundColor(QColor(Qt::red), kMarkLine);
    mSQL->setMarkerForegroundColor(QColor(Qt::white), kMarkLine);
    mSQL->indicatorDefine(QsciScintilla::TextColorIndicator, kMarkText);
    mSQL->setIndicatorForegroundColor(QColor(Qt::white), kMarkText);
    sqlLayout->addWidget(mSQL, 1);
    auto* sqlButtons = new QHBoxLayout;
    btnOpenTeq = Button(*this, "btnOpenTeq", "Open in &Teq", [this] { acOpenTeqExecute(); });
    btnOpenLog = Button(*this, "btnOpenLog", "Open &Log", [this] { acOpenLogExecute(); });
    btnExecuteScript =
        Button(*this, "btnExecuteScript", "Execute &Script", [this] { acExecuteScriptExecute(); });
    btnClose = Button(*this, "btnClose", "&Close", [this] { acCloseExecute(); });
    sqlButtons->addWidget(btnOpenTeq);
    sqlButtons->addWidget(btnOpenLog);
    sqlButtons->addStretch(1);
    sqlButtons->addWidget(btnExecuteScript);
    sqlButtons->addWidget(btnClose);
    sqlLayout->addLayout(sqlButtons);
    pc->addTab(tsSQLDDL, QStringLiteral("SQL-DDL"));
    pc->setCurrentWidget(tsLog);
    // Editing can empty the script or change which lines begin with "**", so buttons and marks are
    // worked out again after every change.
    QObject::connect(mSQL, &QsciScintilla::textChanged, this, [this] {
        UpdateActions();
        MarkLines();
    });
    UpdateActions();
}

void TfTransformations::InitAfterShow() {
    TfBaseDB::InitAfterShow();
    Run();
}

// True lets the run go on and covers more than a finished backup: one handled earlier in the
// session, an attached debugger, no tables that call for one, or a large database whose user
// declined. False comes only from a failed backup that the user does not want to go without.
bool TfTransformations::BackupOnce() {
    TcVariables& variables = *Session()->Variables();
    const TcVariable* done = variables.FindVariable("Modeler.BackupCreated");
    if ((done && SameText(done->AsString(), "true")) || DebuggerAttached()) return true;
    // Counts the relations that Firebird does not flag as its own and that orv$table either does
    // not list or lists as non-system. A database with nothing but registered system tables counts
    // 0 and gets no backup.
    bool wanted =
        CT().GetDBInt("SELECT COUNT(*) Number FROM    rdb$relations r    LEFT OUTER JOIN orv$table t "
                      "on r.rdb$relation_name = t.identifier  WHERE    r.rdb$system_flag = 0 AND    "
                      "(t.id is null or t.issystem = 'N') ") > 0;
    if (wanted && Session()->MetaVersion() > 21) {
        // Whole-number division drops the fraction: 12900 pages of 8192 bytes are 100.8 MB, come
        // out as 100 and are backed up without a question, while 25600 such pages give 200 and the
        // user is asked. Up to meta version 21 the size is not looked at.
        const int32_t size =
            CT().GetDBInt("SELECT mon$pages * mon$page_size / 1024 / 1024 DBSize FROM Mon$Database");
        if (size > 100 && !Services.Confirm(Format(
                              "This database is at least %d MB. Do you want to create a backup?", {size})))
            wanted = false;
    }
    // Noted before the backup is made, so later runs of the session return at the first test, also
    // after the user declined.
    variables.AddOrUpdate("Modeler.BackupCreated", "true");
    if (!wanted) return true;
    try {
        Log("Creating a backup of the database");
        fBackupFile = Services.CreateBackup();
        if (!fBackupFile.empty()) Log("Backup written to " + fBackupFile);
    } catch (const EAbort&) {
        // An abort passes through to the caller; only other errors lead to the question below.
        throw;
    } catch (const std::exception& e) {
        if (!Services.Confirm(Format("Error creating backup (%s). Continue without a backup?", {e.what()})))
            return false;
    }
    return true;
}

void TfTransformations::Run() {
    // Paints the window now, because the run keeps this thread busy and no paint event would be
    // handled until it ends.
    repaint();
    mLog->clear();
    if (!BackupOnce()) return;
    // Starts after BackupOnce, so that its questions appear under the normal cursor.
    TWaitCursor wait;
    TcBaseTransformation* t = fTransformation;
    if (!t) {
        fOwnEngine = std::make_unique<TcTransformations>(CT().TA(), *Session());
        fOwnEngine->DatabaseScriptFolder = Session()->DatabaseScriptFolder;
        // the model rows of the run wait for its script (see the top of the header)
        fOwnEngine->LeaveOpenAtEnd = true;
        t = fOwnEngine.get();
    }
    t->OnUpdateQueryCounter = [this](int32_t aCounter) { UpdateQueryCounter(aCounter); };
    t->OnAddToLog = [this](const std::string& aLine) { Log(aLine); };
    t->VerboseLogging = true;
    t->SuppressCreateCache = fSuppressCreateCache;
    // Both callbacks capture the window, while a caller's transformation can live longer than it.
    // They are therefore taken off on the normal path and on the error path.
    auto release = [this, t] {
        t->OnUpdateQueryCounter = nullptr;
        t->OnAddToLog = nullptr;
    };
    std::string script;
    try {
        switch (fAction) {
        case taForwardEngineering:
        case taReverseEngineering:
        case taReverseForwardEngineering:
        case taPatchOldDatabase:
        case taClearCSM_CSM2DB:
        case taClearPIMCSMDB: {
            // The named actions are methods of TcTransformations, so a caller's transformation can
            // be run with taDefault only.
            if (!fOwnEngine) RaiseInternalError("TfTransformations.InitAfterShow", "Unsupported action");
            TcTransformations& e = *fOwnEngine;
            if (fAction == taForwardEngineering) e.ForwardEngineering(fSketchMode);
            if (fAction == taReverseEngineering) e.ReverseEngineering(fSystemOnly);
            if (fAction == taReverseForwardEngineering) e.ReverseForwardEngineering();
            if (fAction == taPatchOldDatabase) e.PatchOldDatabase();
            if (fAction == taClearCSM_CSM2DB) e.ClearCSM_CSM2DB();
            if (fAction == taClearPIMCSMDB) e.ClearPIMCSMDB();
            break;
        }
        case taDefault:
            t->Execute();
            break;
        default:
            RaiseInternalError("TfTransformations.InitAfterShow", "Unsupported action");
        }
        script = t->Script().Text();
        // Must be set before SetScript, whose UpdateActions reads it to decide whether the script
        // may be executed here.
        fManualInterventionRequired = t->ManualInterventionRequired;
        SetScript(script);
        if (!Trim(script).empty()) {
            pc->setCurrentWidget(tsSQLDDL);
            mSQL->setFocus();
        } else if (t->CacheIsDirty() && !fSuppressCreateCache) {
            // Without a script nothing further changes the database in this run, so the cache is
            // rebuilt at once. With a script the rebuild waits until that has been executed.
            Services.RebuildCache();
        }
    } catch (...) {
        // Has to come before the reset: t may point to the engine in fOwnEngine, and release
        // writes through it.
        release();
        // the operation rolled its own work back
        fOwnEngine.reset();
        throw;
    }
    release();
    // a run without a script has nothing to wait for
    if (Trim(script).empty()) EndPendingModel(true);
    if (fSystemOnly) done(QDialog::Accepted);
}

// The engine is moved out of the member first, so a second call finds nothing to do even when a
// commit or rollback throws. TAM is ended in every case, TAS only if it has a transaction running.
// The engine is freed on return, which also makes acExecuteScriptEnabled false unless the caller
// supplied a transformation.
void TfTransformations::EndPendingModel(bool aCommit) {
    if (!fOwnEngine) return;
    std::unique_ptr<TcTransformations> engine = std::move(fOwnEngine);
    if (aCommit) {
        engine->TAM().Commit(true);
        if (engine->TAS().InTransaction()) engine->TAS().Commit(true);
    } else {
        engine->TAM().Rollback(true);
        if (engine->TAS().InTransaction()) engine->TAS().Rollback(true);
    }
}

// Text of several lines is appended line by line, and an empty text gives one blank line. The view
// follows the end and is repainted at once, since the event loop stands still during a run.
void TfTransformations::Log(const std::string& aText) {
    TStringList lines;
    lines.SetText(aText);
    if (lines.Count() == 0) lines.Add("");
    for (const auto& line : lines)
        mLog->append(QString::fromStdString(line.Str) + "\n");
    const int last = std::max(0, mLog->lines() - 1);
    mLog->setCursorPosition(last, 0);
    mLog->ensureLineVisible(last);
    mLog->repaint();
}

void TfTransformations::SetScript(const std::string& aText) {
    mSQL->SetText(aText);
    UpdateActions();
    MarkLines();
}

// After a failed script the window's engine is gone and the button goes off, because its model
// rows were rolled back and the action has to run again. With a caller's transformation the script
// can be corrected and tried once more.
bool TfTransformations::acExecuteScriptEnabled() const {
    return !Trim(mSQL->Text()).empty() && !fManualInterventionRequired && (fOwnEngine || fTransformation);
}

bool TfTransformations::acOpenTeqEnabled() const {
    return !Trim(mSQL->Text()).empty();
}

void TfTransformations::UpdateActions() {
    if (btnExecuteScript) btnExecuteScript->setEnabled(acExecuteScriptEnabled());
    if (btnOpenTeq) btnOpenTeq->setEnabled(acOpenTeqEnabled());
}

bool TfTransformations::IsSpecialLine(int32_t aLineNumber) const {
    if (aLineNumber == fHighlightedSQLLine) return true;
    if (fHighlightedSQLLine != -1) return false;
    return mSQL->text(aLineNumber - 1).startsWith(QStringLiteral("**"));
}

void TfTransformations::MarkLines() {
    mSQL->markerDeleteAll(kMarkLine);
    const int lines = mSQL->lines();
    // Clears the text colour from the first character to the end of the last line, as otherwise
    // lines that are no longer special would stay white on a plain background.
    if (lines > 0) mSQL->clearIndicatorRange(0, 0, lines - 1, mSQL->lineLength(lines - 1), kMarkText);
    for (int line = 0; line < lines; ++line)
        if (IsSpecialLine(line + 1)) {
            mSQL->markerAdd(line, kMarkLine);
            mSQL->fillIndicatorRange(line, 0, line, mSQL->lineLength(line), kMarkText);
        }
}

// Commits the session's running transactions and remembers them for UnlockTransactions. Each call
// needs its unlock before the next one, or the first test raises. A transaction with changes is
// refused rather than committed, since its owner has not yet decided about them.
void TfTransformations::LockTransactions() {
    if (!fCommittedTAs.empty())
        RaiseInternalError("TfTransformations.LockTransactions", "Pending locked TA's");
    for (TcVorTransaction* wrapper : Session()->VorTransactions()) {
        if (!wrapper->HasTA() || !wrapper->TA().InTransaction()) continue;
        if (wrapper->TA().ModificationCount() > 0)
            RaiseUserError("Pending transaction: " + wrapper->Actions().Text());
        // Remembered before the commit, so that a commit that throws still leaves the wrapper in
        // the list to be restarted.
        fCommittedTAs.push_back(wrapper);
        wrapper->Commit(false);
    }
}

// The list is emptied before anything is started, so a failure here does not block the next
// LockTransactions. A wrapper may have been freed in the meantime: its pointer is only compared
// with the session's current list and is used once it has been found there.
void TfTransformations::UnlockTransactions() {
    const std::vector<TcVorTransaction*> committed = std::move(fCommittedTAs);
    fCommittedTAs.clear();
    const std::vector<TcVorTransaction*>& alive = Session()->VorTransactions();
    for (TcVorTransaction* wrapper : committed)
        if (std::find(alive.begin(), alive.end(), wrapper) != alive.end() && wrapper->HasTA() &&
            !wrapper->TA().InTransaction())
            wrapper->TA().StartTransaction();
}

void TfTransformations::acExecuteScriptExecute() {
    if (!acExecuteScriptEnabled()) return;
    fHighlightedSQLLine = -1;
    MarkLines();
    pc->setCurrentWidget(tsLog);
    mLog->clear();
    TcTeqVor scripter;
    // The developer account works on the session's open connection. Anyone else logs in for a
    // connection of the scripter's own; cancelling returns before a transaction is touched, and
    // the script stays on its page.
    if (IsDeveloperAccount(*Session())) {
        scripter.SetExternalDBHandle(Session()->ActiveDatabaseName(), Session()->DB().NativeHandle());
    } else {
        std::string user = "SYSDBA", password;
        if (!Services.Login(user, password)) return;
        scripter.SetDatabaseFileName(Session()->ActiveDatabaseURL());
        scripter.SetUserName(user);
        scripter.SetPassword(password);
        scripter.Connect();
    }
    TWaitCursor wait;
    TStringList lines;
    lines.SetText(mSQL->Text());
    // the whole script is one transaction (its COMMIT at the end): a failure leaves the database as it was
    scripter.SetAutoCommitDDL(false);
    scripter.SetStartTransactionMode(TcDBScripter_StartTransactionMode::stmImplicit);
    // the line each statement begins on, found in script order: the scripter's
    // own position counts the cuts of removed comments and misses the line
    int32_t cursor = 0, current = -1;
    // Finds a statement by its first line, searching from the line after the previous hit. If the
    // same text stands at index 4 and index 9, the first statement sets current to 4 and cursor to
    // 5, so the second one finds 9. A statement that is not found leaves both as they were.
    scripter.BeforeStatement = [&](TcDBBaseScripter&, std::string& aStatement, bool&) {
        const std::string first = Trim(aStatement.substr(0, aStatement.find_first_of("\r\n")));
        if (first.empty()) return;
        for (int32_t i = cursor; i < lines.Count(); ++i)
            if (Trim(lines[i]).starts_with(first)) {
                current = i;
                cursor = i + 1;
                return;
            }
    };
    // the model-row updates of the window's engine run in the transaction that holds the model rows
    std::vector<TcScriptPart> parts =
        fOwnEngine ? SplitModelUpdates(lines) : std::vector<TcScriptPart>{{false, lines.Text(), 0}};
    const TcScriptPart* running = nullptr;
    try {
        LockTransactions();
        for (const TcScriptPart& part : parts) {
            running = &part;
            // Moves the search past the lines of earlier parts, so that a statement is not matched
            // with text in a model update before it.
            cursor = std::max(cursor, part.FirstLine);
            if (part.ModelUpdate) {
                current = part.FirstLine;
                fOwnEngine->TAM().ExecSQL(part.Text);
                continue;
            }
            if (Trim(part.Text).empty()) continue;
            scripter.Execute(part.Text);
        }
        // The script is committed before the model rows. Should this commit fail, the handler
        // below can still roll both back.
        scripter.Commit();
    } catch (const std::exception& e) {
        try {
            scripter.Rollback();
        } catch (const std::exception&) {
            // the connection's own error is the one reported
        }
        Log(scripter.LastStatement());
        Log(e.what());
        fHighlightedSQLLine = current >= 0 ? current + 1 : (running ? running->FirstLine + 1 : -1);
        Log("");
        Log("The failed statement has been marked on the SQL-DDL page.");
        if (fOwnEngine) {
            // the database kept nothing of the script: neither does the model
            EndPendingModel(false);
            Log("The model changes of this run were rolled back.");
        }
        UnlockTransactions();
        UpdateActions();
        MarkLines();
        throw;
    }
    EndPendingModel(true);
    UnlockTransactions();
    if (!fSuppressCreateCache) Services.RebuildCache();
    fCacheIsDirty = false;
    // An empty page switches off both script buttons and leaves CloseAllowed no script to ask
    // about.
    SetScript("");
    Log("Script executed.");
    if (fCloseOnFinish) done(QDialog::Accepted);
}

// Ends with the script removed from the page, whatever was done with it in the editor, so it
// cannot be executed here a second time.
void TfTransformations::acOpenTeqExecute() {
    if (!acOpenTeqEnabled()) return;
    // the developer takes the script over: the model records what it makes
    EndPendingModel(true);
    LockTransactions();
    // A guard object, so the transactions are restarted even when the editor throws.
    struct TUnlock {
        TfTransformations& W;
        ~TUnlock() { W.UnlockTransactions(); }
    } unlock{*this};
    Services.OpenInSQLEditor(mSQL->Text());
    SetScript("");
    // The rebuild is left to CloseAllowed, so it takes place once, after the developer's work in
    // the editor.
    fCacheIsDirty = true;
    if (fCloseOnFinish) done(QDialog::Accepted);
}

void TfTransformations::acOpenLogExecute() {
    TcVariables variables;
    DiagramFormPresenter()("ORV$DEVELOPERLOG", dynamic_cast<TcBaseHandler*>(Handler()), variables, &CT());
}

void TfTransformations::acCloseExecute() {
    done(QDialog::Rejected);
}

// The base class decides first. A refused question returns before anything is rolled back, so the
// script and its model rows keep waiting together.
bool TfTransformations::CloseAllowed() {
    if (!TfBaseDB::CloseAllowed()) return false;
    if (!Trim(mSQL->Text()).empty()) {
        if (!Services.Confirm(
                "The generated script is not executed. Are you sure you want to close the form?"))
            return false;
        // the script did not run: neither do its model rows stay
        EndPendingModel(false);
    }
    // A session that uses a cache database but has none gets it built here even if rebuilding is
    // suppressed; suppression holds back only the dirty case. The flag is cleared first, so a
    // rebuild that throws is not repeated for that reason at the next close.
    if ((fCacheIsDirty && !fSuppressCreateCache) || (Session()->UseCacheDB && !Session()->CacheDB())) {
        fCacheIsDirty = false;
        Services.RebuildCache();
    }
    return true;
}

// Returns a reference to one shared function, so callers set the hook by assigning to the result.
// It is empty until then, which ShowTransformations tests before calling it.
std::function<void(TfTransformations&)>& TransformationWindowSetup() {
    static std::function<void(TfTransformations&)> setup;
    return setup;
}

// The window lives on the stack: when Execute returns or throws, its destructor rolls back what is
// still waiting.
void ShowTransformations(TTransformationType aAction, TcBaseSession& aSession, bool aSketchMode,
                         TcBaseTransformation* aTransformation, bool aCloseOnFinish,
                         bool aSuppressCreateCache, bool aSystemOnly) {
    TfTransformations window(nullptr, aTransformation, aSession);
    window.fAction = aAction;
    window.fSketchMode = aSketchMode;
    window.fCloseOnFinish = aCloseOnFinish;
    window.fSuppressCreateCache = aSuppressCreateCache;
    window.fSystemOnly = aSystemOnly;
    // Called after the options are set and before the window shows, so the hook can change both
    // the options and Services in time for the backup question.
    if (TransformationWindowSetup()) TransformationWindowSetup()(window);
    window.Execute();
}

void RunForwardEngineering(TcBaseSession& aSession, bool aSketchMode) {
    ShowTransformations(taForwardEngineering, aSession, aSketchMode, nullptr, false, false, false);
}

// aSystemOnly also makes Run close the window by itself once the action is done.
void RunReverseEngineering(TcBaseSession& aSession, bool aSystemOnly) {
    ShowTransformations(taReverseEngineering, aSession, false, nullptr, false, false, aSystemOnly);
}

void RunReverseForwardEngineering(TcBaseSession& aSession) {
    ShowTransformations(taReverseForwardEngineering, aSession, false, nullptr, false, false, false);
}

void RunPatchOldDatabase(TcBaseSession& aSession) {
    ShowTransformations(taPatchOldDatabase, aSession, false, nullptr, false, false, false);
}

void RunClearCSM_CSM2DB(TcBaseSession& aSession) {
    ShowTransformations(taClearCSM_CSM2DB, aSession, false, nullptr, false, false, false);
}

} // namespace vor
