/*
 * Builds the window that sets up replication and carries out what was chosen in it. Fetch fills
 * the two exchange lists from the database and clears earlier choices. Update turns the lists and
 * the script into statements through one TcSyncSetup, runs them over a separate scripter
 * connection, reports the failures and ends with Fetch. The window's own transaction reads the
 * metadata, while the scripter commits its work by itself. The rule set at the end opens the
 * window from an action.
 */
#include "desktop/sync_window.hpp"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "desktop/controls/memo_edit_dialog.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/exchange_lists.hpp"
#include "desktop/panel.hpp"
#include "desktop/sync_task_rule_sets.hpp"
#include "devtools/teq_vor.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/sync_setup.hpp"

namespace vor {

namespace {

// Keeps the order of the items; an empty vector gives an empty list.
TStringList ListOf(const std::vector<std::string>& aItems) {
    TStringList list;
    for (const std::string& item : aItems)
        list.Add(item);
    return list;
}

} // namespace

// Widgets are created without a parent and get one when their layout is installed on this window,
// which then deletes them. The pointers kept as members therefore need no clean-up. The lists stay
// empty here until Fetch runs.
TfSync::TfSync(QWidget* aOwner, TcBaseSession& aSession) : TfBaseDB(aOwner, aSession, nullptr, nullptr) {
    setObjectName("fSync");
    setWindowTitle("Syncrhonization");
    fSetPositionToOwnerFormCenter = true;
    resize(640, 620);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    ePnlSync = new TmExchangePanel;
    ePnlSync->setObjectName("ePnlSync");
    ePnlSync->SetHasTransfer(true);
    ePnlSync->SetHasUpDown(false);
    ePnlSync->SetCaptionUsed("Add to sync");
    ePnlSync->SetCaptionAvailable("Available relations");
    ePnlUnSync = new TmExchangePanel;
    ePnlUnSync->setObjectName("ePnlUnSync");
    ePnlUnSync->SetHasTransfer(true);
    ePnlUnSync->SetHasUpDown(false);
    ePnlUnSync->SetCaptionUsed("Remove from sync");
    ePnlUnSync->SetCaptionAvailable("Synced relations");
    ePnlSync->setMinimumHeight(220);
    ePnlUnSync->setMinimumHeight(220);
    lists->addWidget(ePnlSync);
    lists->addWidget(ePnlUnSync);
    layout->addLayout(lists);

    auto* metadata = new TmPanel;
    metadata->SetUseTitle(true);
    metadata->SetTitle("Metadata updates");
    // The form belongs on the panel's client area, not on the panel itself, which also shows the
    // title.
    auto* form = new QFormLayout(metadata->Client());
    eUserName = new QLineEdit;
    ePassword = new QLineEdit;
    ePassword->setEchoMode(QLineEdit::Password);
    form->addRow("Username:", eUserName);
    form->addRow("Password:", ePassword);
    metadata->setMinimumHeight(96);
    layout->addWidget(metadata);

    layout->addWidget(new QLabel("Script"));
    mScript = new QPlainTextEdit;
    mScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The stretch of 1 gives the script the spare height when the window grows.
    layout->addWidget(mScript, 1);

    auto* buttons = new QHBoxLayout;
    auto* tasks = new QPushButton("Tasks");
    auto* menu = new QMenu(tasks);
    acFetch = menu->addAction("Refetch synced tables");
    acUpdate = menu->addAction("Update tables to refrect made changes in lists and script");
    InitPopupButton(*tasks, *menu, &aSession);
    buttons->addWidget(tasks);
    buttons->addStretch();
    auto* close = new QPushButton("&Close");
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The actions run inside RunGuarded rather than straight from the signal, as an exception must
    // not travel through Qt's event handling.
    QObject::connect(acFetch, &QAction::triggered, [this] { RunGuarded([this] { Fetch(); }); });
    QObject::connect(acUpdate, &QAction::triggered, [this] { RunGuarded([this] { Update(); }); });
    QObject::connect(close, &QPushButton::clicked, [this] { RunGuarded([this] { done(mrOk); }); });
}

// Drops the choices and the script that were not carried out, then loads both lists: false asks
// SyncTables for the available relations, true for the synced ones.
void TfSync::Fetch() {
    ePnlSync->SetUsedItems({});
    ePnlUnSync->SetUsedItems({});
    mScript->clear();
    CT().Commit(true);
    ePnlSync->SetAvailableItems(ListOf(SyncTables(CT().TA(), false)));
    ePnlUnSync->SetAvailableItems(ListOf(SyncTables(CT().TA(), true)));
}

void TfSync::Update() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Takes the wait cursor off however the method ends, an exception included. It lives to the
    // end of the method, so the closing report and Fetch still run under it.
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The scripter has a connection of its own and cannot see uncommitted work of this session, so
    // that is committed first.
    CT().Commit(true);
    // the client's scripter logs in with the typed credentials directly: they never
    // become the text of a CONNECT statement
    TcTeqVor scripter;
    scripter.SetDatabaseFileName(Session()->ActiveDatabaseURL());
    scripter.SetUserName(StdStr(eUserName->text()));
    scripter.SetPassword(StdStr(ePassword->text()));
    scripter.SetReplaceParameters(false);
    scripter.Connect();
    // The setup looks up primary keys through the session's transaction, not through the scripter.
    // The same object serves all the runs below, so its Failures gather those of both lists and
    // the script.
    TcSyncSetup setup(CT().TA(),
                      [this](const std::string& aTable) { return PrimaryKeyColumn(CT().TA(), aTable); });
    // Hands the setup two callbacks: one executes a single statement, ended by a line break, and
    // one commits. The commit is skipped when no transaction is open. When it is called is up to
    // TcSyncSetup.
    auto run = [&](const std::vector<std::string>& aStatements) {
        setup.Run(
            aStatements, [&](const std::string& aStatement) { scripter.Execute(aStatement + "\r\n"); },
            [&] {
                if (scripter.TransactionStarted()) scripter.Commit();
            });
    };
    // Additions run first, then removals, then the script. A table that is both in the list and in
    // the script is set up twice, the script's options coming last.
    const TStringList add = ePnlSync->UsedItems();
    for (int i = 0; i < add.Count(); ++i) {
        TcSyncTableSetup table;
        table.Table = add[i];
        // Apart from the generator, tables from the list keep the defaults of TcSyncTableSetup;
        // other options can only come from the script.
        table.UseGenerator = true;
        run(setup.SetupStatements(table));
    }
    const TStringList remove = ePnlUnSync->UsedItems();
    for (int i = 0; i < remove.Count(); ++i)
        run(setup.RemovalStatements(remove[i]));
    for (const TcSyncTableSetup& table : ParseSyncSettingsScript(StdStr(mScript->toPlainText())))
        run(setup.SetupStatements(table));
    if (scripter.TransactionStarted()) scripter.Commit();
    scripter.Disconnect();
    // Copied to the member because setup ends with this method, while Failures() may be asked
    // afterwards.
    fFailures = setup.Failures;
    if (!fFailures.empty()) {
        std::string text;
        for (const std::string& line : fFailures)
            text += line + "\n";
        TfMemoEditDialog memo(this, *Session(), nullptr, nullptr);
        memo.Execute("Failed statements", text, true, 0);
    } else {
        Session()->ShowMessage("Executed without errors.");
    }
    // Reached only when nothing above has thrown. After an exception the lists and the script keep
    // their contents, so the user can try again.
    CT().Commit(true);
    Fetch();
}

void TcrliSynchronization::RegisterHandlers(TcRules& aRules) {
    aRules.Add(rAction, "SYNC_SETTINGS", rpNormal, [this] { Sync_Settings(); });
}

void TcrliSynchronization::Sync_Settings() {
    ShowSync(QApplication::activeWindow(), Session());
}

// One call registers this rule set and those of the task tables, so start-up needs no second one.
void RegisterSynchronizationRuleSet() {
    RegisterRuleSet("liSynchronization", RuleSetClassOf<TcrliSynchronization>());
    RegisterSyncTaskRuleSets();
}

void ShowSync(QWidget* aOwner, TcBaseSession& aSession) {
    // The window lives on the stack: it is destroyed once Execute returns, and references got from
    // its accessors end with it.
    TfSync window(aOwner, aSession);
    window.Execute();
}

} // namespace vor
