#include "desktop/session/win_session.hpp"

#include "desktop/script_compiler_win.hpp"

#include "desktop/session/command_library.hpp"
#include "desktop/session/system_table_rules.hpp"

#include <QApplication>
#include <QInputDialog>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <filesystem>
#include <fstream>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/processes.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "desktop/ask_dialog.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/cache_db_win.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/diagrams/browser_windows.hpp"
#include "desktop/forms/search_windows.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/frames/frame_registry.hpp"
#include "desktop/help_window.hpp"
#include "desktop/idle_handler.hpp"
#include "desktop/script_node_forms.hpp"
#include "desktop/session/progress_window.hpp"
#include "desktop/session/rule_sets_win.hpp"
#include "desktop/session/system_info.hpp"
#include "desktop/spell_checker.hpp"
#include "desktop/sync_window.hpp"
#include "devtools/teq_vor.hpp"
#include "memdb/memory_database.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/cachedb/cache_storage.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/ce_dataset_connection.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/session/client_database_mark.hpp"
#include "platform/session/database_backup.hpp"
#include "platform/session/login_passwords.hpp"
#include "platform/session/progress.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/workflow/workflow_engine.hpp"
#include "sqlscript/sql_script_runner.hpp"

namespace fs = std::filesystem;

namespace vor {

namespace {

constexpr int32_t cDestroyingVorTransaction = 8;

std::vector<std::string>& CommandLine() {
    static std::vector<std::string> sArguments;
    return sArguments;
}

TcBaseWinSession*& CurrentSession() {
    static TcBaseWinSession* sSession = nullptr;
    return sSession;
}

QWidget* DialogParent() {
    if (QWidget* lActive = QApplication::activeModalWidget()) return lActive;
    if (QMdiArea* lArea = MainMdiArea()) return lArea->window();
    return QApplication::activeWindow();
}

//! The session's messages and questions as dialogs of the desktop.
class TcDesktopPresenter : public TcHeadlessPresenter {
public:
    explicit TcDesktopPresenter(TcBaseSession& aSession) : fSession(aSession) {}
    void ShowMessage(const std::string& aMessage) override {
        QMessageBox::information(DialogParent(), QStr(fSession.ApplicationTitle), QStr(aMessage));
    }
    bool MessageDialogWarning(const std::string& aMessage) override {
        return QMessageBox::warning(DialogParent(), QStr(fSession.ApplicationTitle), QStr(aMessage),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    bool MessageDialogConfirmation(const std::string& aMessage) override {
        return QMessageBox::question(DialogParent(), QStr(fSession.ApplicationTitle), QStr(aMessage),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    int ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                   const std::vector<std::string>& aButtons) override {
        QMessageBox lBox(DialogParent());
        lBox.setWindowTitle(QStr(aTitle));
        lBox.setText(QStr(aQuestion));
        std::vector<QAbstractButton*> lButtons;
        for (const std::string& lCaption : aButtons)
            lButtons.push_back(
                static_cast<QAbstractButton*>(lBox.addButton(QStr(lCaption), QMessageBox::ActionRole)));
        lBox.exec();
        for (size_t i = 0; i < lButtons.size(); ++i)
            if (lBox.clickedButton() == lButtons[i]) return static_cast<int>(i);
        return -1;
    }

private:
    TcBaseSession& fSession;
};

std::unique_ptr<TcDesktopPresenter>& OwnedPresenter() {
    static std::unique_ptr<TcDesktopPresenter> sPresenter;
    return sPresenter;
}

} // namespace

void SetDesktopCommandLine(std::vector<std::string> aArguments) {
    CommandLine() = std::move(aArguments);
}

// ------------------------------------------------------------------ TcBaseWinSession

TcBaseWinSession::TcBaseWinSession() {
    SilentMode = false;
    AutoLogin = false;
    ReadCommandLine(CommandLine());
    if (fConfigFileError.empty() && !fs::exists(IniFileName()))
        fConfigFileError = Format("Config file %s not found.", {IniFileName()});
    if (!fConfigFileError.empty()) return;
    LoadIniSettings();
    std::unique_ptr<TcIniStringList> lIni = GetIniFile();
    UseCacheDB = lIni->ReadBool("Cache", "Cache", true);
    SetLoadPrecompiledCodeScriptsFromCache(
        lIni->ReadBool("Cache", "LoadPrecompiledCodeScriptsFromCache", true));
    DebugLogWriter().SetLevel(lIni->ReadInteger("Debug", "Level", 0));
    // the active database: the entry "Active", else the only one
    std::string lActive;
    if (const int32_t lAt = AvailableDatabases.IndexOf("Active"); lAt >= 0) {
        lActive = AvailableDatabases.GetValueByIndex(lAt);
        AvailableDatabases.Delete(lAt);
    } else if (AvailableDatabases.Count() == 1) {
        lActive = AvailableDatabases.GetName(0);
    }
    TcBaseSession::SetActiveDatabaseName(lActive);
    if (!fAutoLoginGiven) {
        fAutoLoginLoginName = lIni->ReadString("Common", "Loginname", "");
        fAutoLoginPassword = lIni->ReadString("Common", "Password", "");
        // the environment keeps a password out of the project file
        if (const char* lPassword = std::getenv("VOR_PASSWORD");
            lPassword && *lPassword && !fAutoLoginLoginName.empty())
            fAutoLoginPassword = lPassword;
        AutoLogin = !fAutoLoginLoginName.empty();
    } else {
        PreferredRole = fAutoLoginRole;
    }
    fCheckMail = lIni->ReadBool("Common", "CheckMail", false);
    SystemDatabaseScriptFolder = lIni->ReadString("Development", "SystemDatabaseScriptFolder", "");
    DatabaseScriptFolder = lIni->ReadString("Development", "DatabaseScriptFolder", "");
    MainFormColor = lIni->ReadString("Common", "MainFormColor", "");
    fLoginPasswordFile = LoginPasswordFileOf(*lIni, "Common", IniFileName());
    // the project's message server, when the configuration names one; it
    // connects on its first send and broadcasts the server's commands on the
    // desktop's dispatcher
    if (!Trim(lIni->ReadString("CE", "Server", "")).empty()) {
        try {
            TcSessionCEClient::Install(*this, DesktopMessageDispatch());
        } catch (const std::exception& e) {
            Debug(std::string("No message-server client: ") + e.what(), 1);
        }
    }
    fViewPresenter = std::make_unique<TcDesktopViewPresenter>(*this);
    fActions = std::make_unique<TcSessionActions>(*this, *fViewPresenter);
    OwnedPresenter() = std::make_unique<TcDesktopPresenter>(*this);
    SetPresenter(OwnedPresenter().get());
    fCommitTimer.setInterval(600000);
    QObject::connect(&fCommitTimer, &QTimer::timeout, [this] { RunGuarded([this] { CommitTimerTick(); }); });
    CurrentSession() = this;
}

TcBaseWinSession::~TcBaseWinSession() {
    if (CurrentSession() == this) CurrentSession() = nullptr;
    fCommitTimer.stop();
    if (Initialized()) {
        try {
            Finalize();
        } catch (const std::exception&) {
            // the session ends whatever its finalisation says
        }
    }
    SetPresenter(nullptr);
    fActions.reset();
}

TcBaseWinSession* TcBaseWinSession::Current() noexcept {
    return CurrentSession();
}

void TcBaseWinSession::ReadCommandLine(const std::vector<std::string>& aArguments) {
    for (size_t i = 0; i < aArguments.size(); ++i) {
        const std::string& lArgument = aArguments[i];
        if (MatchesSwitch("AUTOLOGIN", lArgument) && i + 3 < aArguments.size()) {
            fAutoLoginLoginName = aArguments[i + 1];
            fAutoLoginPassword = aArguments[i + 2];
            fAutoLoginRole = aArguments[i + 3];
            fAutoLoginGiven = true;
            AutoLogin = true;
            i += 3;
        } else if (MatchesSwitch("CREATECACHE", lArgument)) {
            AddStartupMacroScript("CACHEDB CREATE");
            SilentMode = true;
        } else if (MatchesSwitch("FASTLOGIN", lArgument)) {
            FastLogin = true;
        } else if (MatchesSwitch("CONFIGFILE", lArgument) && i + 1 < aArguments.size()) {
            SetIniFileName(aArguments[++i]);
            if (!fs::exists(IniFileName()))
                fConfigFileError = Format("Config file %s not found.", {IniFileName()});
        } else if (MatchesSwitch("STARTUPMACRO", lArgument) && i + 1 < aArguments.size()) {
            std::ifstream lFile(aArguments[++i]);
            std::string lLine;
            while (std::getline(lFile, lLine)) {
                if (!lLine.empty() && lLine.back() == '\r') lLine.pop_back();
                if (!Trim(lLine).empty()) fStartupMacroScript.push_back(Trim(lLine));
            }
        }
    }
}

void TcBaseWinSession::AddStartupMacroScript(const std::string& aLine) {
    if (!HasStartupMacroScriptLine(aLine)) fStartupMacroScript.push_back(aLine);
}

bool TcBaseWinSession::HasStartupMacroScriptLine(const std::string& aLine) const {
    for (const std::string& lLine : fStartupMacroScript)
        if (SameText(lLine, aLine)) return true;
    return false;
}

std::string TcBaseWinSession::CreateDatabaseBackup(const std::string& aSuffix) {
    return vor::CreateDatabaseBackup(*this, aSuffix);
}

void TcBaseWinSession::ProgressLogCallback(const std::string& aText) {
    if (IProgress* lProgress = Progress()) lProgress->SetSubState(aText);
}

void TcBaseWinSession::DoConnect(const std::string& aUserName, const std::string& aPassword) {
    // a database that checks no passwords needs the project's verifier of it
    if (!fLoginPasswordFile.empty() || IsEmbeddedDatabase(ActiveDatabaseURL()))
        if (!CheckLoginPassword(fLoginPasswordFile, aUserName, aPassword))
            RaiseUserError(
                fLoginPasswordFile.empty()
                    ? "The database checks no passwords and the configuration names no LoginPasswordFile."
                    : "Your user name and password are not defined.");
    TcBaseSession::DoConnect(aUserName, aPassword);
    // the upgrade tool leaves this database alone while the client has it open
    fDatabaseMark = std::make_unique<TcClientDatabaseMark>(ActiveDatabaseURL());
}

void TcBaseWinSession::DoDisconnect() {
    TcBaseSession::DoDisconnect();
    fDatabaseMark.reset();
}

void TcBaseWinSession::SetActiveDatabaseName(const std::string& aName) {
    const bool lChanged = !SameText(aName, ActiveDatabaseName());
    TcBaseSession::SetActiveDatabaseName(aName);
    if (!lChanged) return;
    std::unique_ptr<TcIniStringList> lIni = GetIniFile();
    lIni->WriteString("Database", "Active", aName);
    lIni->SaveToFile(IniFileName());
}

void TcBaseWinSession::AddCompilerDefines() {
    TcBaseSession::AddCompilerDefines();
    for (const char* lDefine : {"WINDOWS", "NOREPORTS"})
        if (CompilerDefines.IndexOf(lDefine) < 0) CompilerDefines.Add(lDefine);
}

void TcBaseWinSession::Initialize() {
    TcBaseSession::Initialize();
    if (!FastLogin) {
        const bool lUseCache = UseCacheDB;
        UseCacheDB = false;
        try {
            if (GetRegistryValue("VORLANE", "OnStartUp_CreateCacheDB") == "Y") {
                SetRegistryValue("VORLANE", "OnStartUp_CreateCacheDB", "N", false, true);
                AddStartupMacroScript("CACHEDB CREATE");
            }
            if (InDevelopmentMode() &&
                GetRegistryValue("VORLANE", "OnStartUp_ReverseEngineering_Meta") == "Y") {
                SetRegistryValue("VORLANE", "OnStartUp_ReverseEngineering_Meta", "N");
                AddStartupMacroScript("REVERSEENGINEERING META");
            }
        } catch (...) {
            UseCacheDB = lUseCache;
            throw;
        }
        UseCacheDB = lUseCache;
    }
    fCommitTimer.start();
    std::unique_ptr<TcIniStringList> lIni = GetIniFile();
    fSuppressExperimentalWarning =
        InDevelopmentMode() && lIni->ReadBool("Development", "SuppressExperimentalWarning", false);
    if (InDevelopmentMode()) {
        const std::string lNewProject = lIni->ReadString("Common", "NewProjectSQL", "");
        if (!lNewProject.empty()) {
            lIni->WriteString("Common", "NewProjectSQL", "");
            lIni->SaveToFile(IniFileName());
            AddStartupMacroScript("EXECUTESQLFILE " + lNewProject);
        }
    }
    TcVariables& lVariables = *Variables();
    lVariables.AddOrUpdate("Modeler.Model", "1");
    lVariables.AddOrUpdate("Modeler.ComplexClass.Name", "Class");
    lVariables.AddOrUpdate("Modeler.ComplexClass.PluralName", "Classes");
    lVariables.AddOrUpdate("Modeler.SimpleClass.Name", "Attribute type");
    lVariables.AddOrUpdate("Modeler.SimpleClass.PluralName", "Attribute types");
    lVariables.AddOrUpdate("Modeler.Attribute.Name", "Attribute");
    lVariables.AddOrUpdate("Modeler.Attribute.PluralName", "Attributes");
    // the meta-script version: developers are sent to the upgrade tool
    const std::string lScripts = GetRegistryValue("VORLANE", "MetaVersion_Scripts");
    try {
        fMetaVersion_Scripts = lScripts.empty() ? 0 : std::stoi(lScripts);
    } catch (const std::exception&) {
        fMetaVersion_Scripts = 0;
    }
    if (fMetaVersion_Scripts < kLowestMetaScriptVersion || fMetaVersion_Scripts > kHighestMetaScriptVersion) {
        if (!InDevelopmentMode())
            RaiseUserError("Internal error. Please get technial assistance. (Unsupported script version)");
        ShowMessage(Format("Unsupported version of the script (%d / %d). VorMend will be started.",
                           {fMetaVersion_Scripts, kHighestMetaScriptVersion}));
        RunVorMend();
    }
}

void TcBaseWinSession::Finalize() {
    // (a silent session asks nothing: the cache stays unstored)
    if (CacheDBChanged && !SilentMode && InDevelopmentMode() && !IsLiveDatabase() &&
        MessageDialogConfirmation("Store CacheDB in database?")) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            if (auto* lCache = dynamic_cast<TcmDatabase*>(CacheDB()))
                FetchCachedQueriesAndStoreCacheDB(CT().TA(), "CACHEDB", *lCache, MetaVersion() < 30, true);
            CT().Commit(true);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    }
    TcBaseSession::Finalize();
    fCommitTimer.stop();
    fStartupMacroScript.clear();
    AutoLogin = false;
    fAutoLoginLoginName.clear();
    fAutoLoginPassword.clear();
}

void TcBaseWinSession::HandleException(const std::exception& aException) {
    HandleApplicationException(aException);
}

void TcBaseWinSession::BroadcastDelayedMessage(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                               TcMessageDispatch_EventOptionSet aOptions) {
    TcBaseSession::BroadcastDelayedMessage(aSender, aDispatchEvent, aMessage, aOptions);
    DesktopMessageDispatch().BroadcastDelayed(aSender, aDispatchEvent, aMessage, aOptions);
}

TcSessionActions& TcBaseWinSession::Actions() {
    return *fActions;
}

TcDesktopViewPresenter& TcBaseWinSession::ViewPresenter() {
    return *fViewPresenter;
}

void TcBaseWinSession::RunVorMend() {
    const std::string lTool = System().ExeFolder() + "vormend";
    if (!fs::exists(lTool)) return;
    // the tool's own command line: the database, and its window opens
    ExecuteApplication(lTool, "-database \"" + ActiveDatabaseURL() + "\" -window", 1, false, "");
}

TcSpellChecker* TcBaseWinSession::GetSpellCheck() {
    if (!fSpellCheckTried) {
        fSpellCheckTried = true;
        fSpellCheck = MakeSessionSpellChecker(*this);
    }
    return fSpellCheck.get();
}

void TcBaseWinSession::CommitTimerTick() {
    if (!DB().Connected() || InExecuteAction() || TcIdleHandler::Instance().GetIdleSeconds() <= 60) return;
    Commit();
}

void TcBaseWinSession::ExperimentalFeature(const std::string& aIdentifier, const std::string& aCaption,
                                           const std::string& aMessage) {
    if (fSuppressExperimentalWarning) return;
    const std::string lSetting = UpperCase("EXPERIMENTAL." + aIdentifier);
    if (GetUserSetting(lSetting, "") == "Y") return;
    switch (ShowAskDialog(aCaption, aMessage, {"&Ok", "Ok (&remember)", "&Cancel"})) {
    case 0:
        return;
    case 1:
        SetUserSetting(lSetting, "Y");
        return;
    default:
        throw EAbort();
    }
}

// ------------------------------------------------------------------ user, device, transaction

bool TcBaseWinDevice::IsHandheld() {
    const QScreen* lScreen = QApplication::primaryScreen();
    return lScreen && lScreen->geometry().width() < 500;
}

int TcBaseWinDevice::MaxScreenWidth() const {
    QMdiArea* lArea = MainMdiArea();
    return lArea ? lArea->window()->width() : 1024;
}

int TcBaseWinDevice::MaxScreenHeight() const {
    QMdiArea* lArea = MainMdiArea();
    return lArea ? lArea->window()->height() : 768;
}

int TcBaseWinDevice::MainFormClientWidth() const {
    QMdiArea* lArea = MainMdiArea();
    return lArea ? lArea->viewport()->width() : 1024;
}

int TcBaseWinDevice::MainFormClientHeight() const {
    QMdiArea* lArea = MainMdiArea();
    return lArea ? lArea->viewport()->height() : 700;
}

void TcBaseWinDevice::WindowMainFormCenter(int aWidth, int aHeight, int& aLeft, int& aTop) const {
    aLeft = std::max(0, (MainFormClientWidth() - aWidth) / 2);
    aTop = std::max(0, (MainFormClientHeight() - aHeight) / 2);
}

TcVorTransactionWin::~TcVorTransactionWin() {
    DesktopMessageDispatch().Broadcast(this, cDestroyingVorTransaction, 0);
}

void TcVorTransactionWin::SendPendingCommand() {
    const int32_t lCommand = CommandToSendToCEAfterCommit;
    CommandToSendToCEAfterCommit = 0;
    if (lCommand <= 0) return;
    // the command goes to the message server once the work it announces is
    // committed; without a server it is noted in the debug log
    if (auto* lServer = dynamic_cast<TcSessionCEClient*>(Session().MessageServer()))
        lServer->Client().SendLine(lCommand, "");
    else
        Session().Debug(Format("Command %d after commit", {lCommand}), 4);
}

void TcVorTransactionWin::Commit(bool aStartNew) {
    TcVorTransaction::Commit(aStartNew);
    SendPendingCommand();
}

void TcVorTransactionWin::CommitRetaining() {
    TcVorTransaction::CommitRetaining();
    SendPendingCommand();
}

void TcVorTransactionWin::Rollback(bool aStartNew) {
    TcVorTransaction::Rollback(aStartNew);
    CommandToSendToCEAfterCommit = 0;
}

void TcVorTransactionWin::RollbackRetaining() {
    TcVorTransaction::RollbackRetaining();
    CommandToSendToCEAfterCommit = 0;
}

void RegisterDesktopSessionClasses() {
    RegisterDesktopClasses();
    SessionClasses().RegisterSessionClass<TcBaseWinSession>();
    SessionClasses().RegisterUserClass<TcBaseWinUser>();
    SessionClasses().RegisterDeviceClass<TcBaseWinDevice>();
    SessionClasses().RegisterTransactionClass<TcVorTransactionWin>();
    RegisterDesktopFrames();
    RegisterHelpWindow();
    RegisterBrowserWindows();
    RegisterDesktopSearchClasses();
    RegisterDesktopRuleSetClasses();
    RegisterCommandLibrary();
    RegisterDesktopScriptNodeForms();
    RegisterSystemTableRuleSets();
    RegisterProgressWindow();
}

void RegisterDesktopProgram() {
    RegisterFirebirdSession();
    RegisterClientSQLScriptRunner();
    RegisterCacheDB();
    RegisterWorkflowEngine();
    RegisterPlatformScriptCompiler();
    RegisterDesktopScriptCompiler();
    RegisterLibraryRulesLoader();
    RegisterDesktopSessionClasses();
    RegisterCEDatasetConnections();
    RegisterSynchronizationRuleSet();
}

} // namespace vor
