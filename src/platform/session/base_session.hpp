// `TcBaseSession`: the one application session of a process. It reads the
// project ini file, connects to the application database with a user name,
// password and role, runs the initialisation of a logged-in session (cache
// database, configuration flags, device, user, workflow engine, library
// rules, in that order) and ends it again. Every screen, dataset, rule and
// script reaches the application through it.
//
// Life of a session:
//
//     auto session = TcBaseSession::Create();        // from the class registry
//     session->SetIniFileName("/path/project.ini");
//     session->LoadIniSettings();
//     session->Login(user, password, role);           // connect, validate, Initialize
//     ...
//     session->Finalize();                            // back to "not connected"
//
// What the session shows (messages, questions, progress, the login prompt)
// and record locks go through its presenter (platform/session/presenter.hpp);
// a session without one answers headless. The cache database and the
// library rule sets come from loaders other libraries install in the class
// registry (platform/session/session_hooks.hpp).
//
// Passwords reach only the database connection and the user object's
// memory: no log line, message or exception text of the session holds one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cache.hpp"
#include "core/debug_log.hpp"
#include "core/ini_string_list.hpp"
#include "core/message_dispatch.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/value_string_list.hpp"
#include "core/variables.hpp"
#include "db/database.hpp"
#include "firebird/services/database_vor.hpp"
#include "platform/session/base_device.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/progress.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/session_hooks.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/session/vor_config.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/session/workflow_engine.hpp"

namespace vor {

class TcCachedConfig;
class TcmDatabase;
class TcInterBaseToMemDB;

//! The highest meta-structure version this platform works with.
constexpr int32_t kHighestMetaVersion = 34;

//! A table whose rows a user sees only where a column matches one of the
//! user's properties.
struct TcRestrictedTable {
    std::string TableName;
    std::string FieldName_Read;
    std::string FieldName_Write;
    std::string UserProperty;
};

//! One entry of the view history.
class TcBaseViewHistoryItem {
public:
    TcBaseViewHistoryItem() = default;
    TcBaseViewHistoryItem(const TcBaseViewHistoryItem&) = delete;
    TcBaseViewHistoryItem& operator=(const TcBaseViewHistoryItem&) = delete;
    virtual ~TcBaseViewHistoryItem() = default;
    //! Opens the view again; a program without windows cannot (developer error).
    virtual void Open();

    std::string FormIdentifier;
    std::string KeyValue;
    std::string Caption;
    TcVariables Variables;
};

//! Compiled view code kept by view ID.
struct TcPrecompiledRuleCode {
    int32_t ViewID = 0;
    int32_t ScriptVersion = 0;
    std::unique_ptr<TMemoryStream> Code;
};

//! What a login says of a failed connect: a refused login "Cannot connect to
//! the database, please check your username and password. [Message: %s]";
//! a database that another program holds through the embedded engine says
//! so and what to do; anything else "Cannot connect to the database.
//! [Message: %s]", with the error's text.
std::string ConnectFailureMessage(const std::exception& aError, TLanguage aLanguage);

class TcBaseSession : public IDatabaseVorSession {
public:
    //! Raises `EDeveloper` "gDatabaseVorClass not assigned." when no database
    //! class is registered, and "Database does not support the IDatabase_Vor
    //! interface." when the class lacks the platform's services.
    TcBaseSession();
    //! Finalises a session that is still initialised (with the base
    //! `Finalize`: a derived session finalises in its own destructor first).
    ~TcBaseSession() override;
    TcBaseSession(const TcBaseSession&) = delete;
    TcBaseSession& operator=(const TcBaseSession&) = delete;

    //! A new session of the registered session class.
    static std::unique_ptr<TcBaseSession> Create();

    // ---- presenter -------------------------------------------------------
    //! The presenter in use; a headless one until a program sets its own.
    ISessionPresenter& Presenter() const noexcept { return *fPresenter; }
    //! Not owned; nullptr restores the headless presenter.
    void SetPresenter(ISessionPresenter* aPresenter) noexcept;

    // ---- hooks and overridable operations --------------------------------
    virtual void AfterInitializeConfig() {}
    //! Connects `DB`; with one database listed and none chosen, that one.
    virtual void DoConnect(const std::string& aUserName, const std::string& aPassword);
    virtual void DoDisconnect();
    //! Development mode without a cache database: re-reads `MetaVersion`.
    virtual void HandleMissingCacheDB();
    //! The cache database asks for a large column of a record by its ID.
    virtual void OnCacheDBRetrieveBlob(const std::string& aTableIdentifier,
                                       const std::string& aColumnIdentifier, int64_t aID, TStream& aStream);
    virtual std::string OnCacheDBRetrieveMemo(const std::string& aTableIdentifier,
                                              const std::string& aColumnIdentifier, int64_t aID);
    virtual void AfterCacheDBLoaded() {}
    virtual void SetActiveDatabaseName(const std::string& aName);
    virtual void AddCompilerDefines();
    virtual std::string GetApplicationTitle() const { return ApplicationTitle; }
    virtual void LoadIniSettings();
    virtual void Initialize();
    virtual void Finalize();
    //! To the debug log (level 2), then the presenter.
    virtual void ShowMessage(const std::string& aMessage);
    virtual bool MessageDialogWarning(const std::string& aMessage);
    virtual bool MessageDialogConfirmation(const std::string& aMessage);
    virtual int ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                           const std::vector<std::string>& aButtons);
    //! A front end whose questions are answered in a later request (the web
    //! server) calls aResume then; the base asks `ShowDialog` and calls
    //! aResume with its answer at once.
    virtual int ShowDialogWithResume(const std::string& aTitle, const std::string& aQuestion,
                                     const std::vector<std::string>& aButtons,
                                     const std::function<void(int aSelectedButton)>& aResume);
    //! True when `ShowDialogWithResume` answers later.
    virtual bool DialogsAnswerLater() const { return false; }
    //! The folder of this project's cache files, created when missing.
    virtual std::string GetCacheFolder();
    virtual void HandleLookupDefinitionChange(const std::string& aIdentifier) { (void)aIdentifier; }
    //! Posts a dispatch event for later delivery; a front end with a message
    //! dispatcher does, the base has none.
    virtual void BroadcastDelayedMessage(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                         TcMessageDispatch_EventOptionSet aOptions) {
        (void)aSender;
        (void)aDispatchEvent;
        (void)aMessage;
        (void)aOptions;
    }
    // Hooks of the cache-database build for an application's own tables;
    // empty here.
    virtual void CreateAppCache_ExecuteChecks(TcVorTransaction& aCT, TStringList& aErrorReport,
                                              bool& aFatalError) {
        (void)aCT;
        (void)aErrorReport;
        (void)aFatalError;
    }
    virtual void CreateAppCache_AfterStructureCreation(TcVorTransaction& aCT, TcmDatabase& aAppCache) {
        (void)aCT;
        (void)aAppCache;
    }
    //! Binds the application's table numbers after a cache database is set.
    virtual void CreateAppCache_CreateAppCacheMapping(ISessionCacheDB& aAppCache) { (void)aAppCache; }
    virtual void CreateAppCache_AddDefinitions(TcInterBaseToMemDB& aIBM) { (void)aIBM; }
    //! Raises the internal error "TcBaseSession.ApplicationOnException": a
    //! front end handles what reaches its event loop itself.
    virtual void HandleException(const std::exception& aException);
    virtual void ReportPDFPrinted(const std::string& aReportName, const std::string& aFileName);
    virtual bool RequestLock(const std::string& aIdentifier, const std::string& aKeyValue, int64_t& aLockID,
                             std::string& aLockedBy);
    virtual void ReleaseLock(int64_t aLockID);
    //! Gives the session its message-server connection (null: none); from
    //! then on its locks go through it and so does the change log. Owned.
    void SetMessageServer(std::unique_ptr<ISessionMessageServer> aMessageServer);
    ISessionMessageServer* MessageServer() const noexcept { return fMessageServer.get(); }

    // ---- connecting -------------------------------------------------------
    //! Connects with the user's password and role and starts the main
    //! transaction. Development mode needs the role "Development" and the
    //! database's grant of it: a role the server ignored counts as none.
    //! A failed connect clears `AutoLogin`; the database's error passes on.
    void ConnectToDatabase(const std::string& aUserName, const std::string& aPassword,
                           const std::string& aRole);
    void DisconnectFromDatabase();
    //! What a login dialog does, for programs without one: connect, validate
    //! the user ("User not authorized." when refused; the connection is
    //! closed again), then `Initialize`. A failed connect raises the user
    //! error of `ConnectFailureMessage`.
    void Login(const std::string& aUserName, const std::string& aPassword, const std::string& aRole);
    //! The same with the login the presenter's prompt gives (starting from
    //! `PreferredRole`); a cancelled prompt raises the silent `EAbort`.
    void Login();
    //! True between `Initialize` and `Finalize`.
    bool Initialized() const noexcept { return fVariables != nullptr; }
    void Commit();
    void RollBack();
    //! An extra connection to a listed database as the logged-in user; the caller owns it.
    std::unique_ptr<TcDatabase> CreateDatabase(const std::string& aName);

    // ---- registry, user settings, configuration data ---------------------
    void InitializeMetaVersion();
    std::string GetRegistryValue(const std::string& aSection, const std::string& aKeyName,
                                 bool aUseLocation = false, bool aRaiseOnNonExistence = false);
    void SetRegistryValue(const std::string& aSection, const std::string& aKeyName, const std::string& aValue,
                          bool aUseLocation = false, bool aSuppressSync = false);
    std::string GetUserSetting(const std::string& aName, const std::string& aDefaultValue);
    //! Stored and committed at once, in the session's transaction.
    void SetUserSetting(const std::string& aName, const std::string& aValue);
    //! The same in aCT, which is committed (work of the session's
    //! transaction that must not be committed with it stays out).
    void SetUserSetting(const std::string& aName, const std::string& aValue, TcVorTransaction& aCT);
    bool IsLiveDatabase();
    //! The named configuration data: a new stream (null when there is none)
    //! and its data type.
    std::unique_ptr<TStream> GetConfigData(const std::string& aIdentifier, std::string& aDataType);
    bool HasConfigData(const std::string& aIdentifier);
    //! Null until `GetConfigData` first runs.
    TcCachedConfig* CachedConfig() const noexcept { return fCachedConfig.get(); }

    // ---- project ini and databases ----------------------------------------
    //! The project ini file's full name (see `SetIniFileName`).
    std::string IniFileName() const;
    //! A name with a folder is used as it is, else beside the program; no
    //! extension gets ".ini"; empty: the program's name with ".ini".
    void SetIniFileName(const std::string& aName) { fIniFileName = aName; }
    //! The project ini, read (the caller owns it).
    std::unique_ptr<TcIniStringList> GetIniFile() const;
    std::string GetDatabaseNameByURL(const std::string& aURL) const;
    std::string GetDatabaseURLByName(const std::string& aName) const;
    const std::string& ActiveDatabaseName() const noexcept { return fActiveDatabaseName; }

    // ---- restricted tables and view history -------------------------------
    void AddRestrictedTable(const std::string& aTableIdentifier, const std::string& aColumnIdentifier_Read,
                            const std::string& aColumnIdentifier_Write, const std::string& aUserProperty);
    //! The entries of exactly that (upper-case) identifier; empty when none.
    std::vector<const TcRestrictedTable*> GetRestrictedTables(const std::string& aTableIdentifier) const;
    void AddToHistory(const std::string& aKeyValue, const std::string& aFormIdentifier,
                      const std::string& aCaption, const TcVariables* aVariables);
    const std::vector<std::unique_ptr<TcBaseViewHistoryItem>>& ViewHistory() const noexcept {
        return fViewHistory;
    }

    void Debug(const std::string& aStr, int32_t aLevel);
    void Debug(const std::string& aFormat, FormatArgs aArgs, int32_t aLevel);

    // ---- IDatabaseVorSession -----------------------------------------------
    TLanguage Language() const override { return fLanguage; }
    IDatabaseErrorMetadata* ErrorMetadata() override;
    std::string ActiveDatabaseURL() const override { return fActiveDatabaseURL; }
    std::string CurrentUserName() const override;

    void SetLanguage(TLanguage aValue) noexcept { fLanguage = aValue; }
    bool InDevelopmentMode() const noexcept { return fInDevelopmentMode; }
    const std::string& Role() const noexcept { return fRole; }
    int32_t MetaVersion() const noexcept { return fMetaVersion; }
    void SetApplicationIdentifier(const std::string& aValue);
    const std::string& ApplicationIdentifier() const noexcept { return fApplicationIdentifier; }
    bool LoadPrecompiledCodeScriptsFromCache() const noexcept {
        return fLoadPrecompiledCodeScriptsFromCache && UseCacheDB;
    }
    void SetLoadPrecompiledCodeScriptsFromCache(bool aValue) noexcept {
        fLoadPrecompiledCodeScriptsFromCache = aValue;
    }
    bool InExecuteAction() const noexcept { return fInExecuteAction > 0; }
    void SetInExecuteAction(bool aValue) noexcept { fInExecuteAction += aValue ? 1 : -1; }

    // ---- owned objects ----------------------------------------------------
    TcDatabase& DB() const noexcept { return *fDB; }
    IDatabase_Vor& DBVor() const noexcept { return *fDBVor; }
    TcVorTransaction& CT() const noexcept { return *fCT; }
    const std::vector<TcVorTransaction*>& VorTransactions() const noexcept { return fVorTransactions; }
    void RegisterVorTransaction(TcVorTransaction* aTransaction);
    void UnregisterVorTransaction(TcVorTransaction* aTransaction) noexcept;
    //! Null without a cache database.
    ISessionCacheDB* CacheDB() const noexcept { return fCacheDB.get(); }
    //! Stores a loaded cache database (or none) and binds it to the session.
    void SetCacheDB(std::unique_ptr<ISessionCacheDB> aCacheDB);
    TcVorConfig& Config() const noexcept { return *fConfig; }
    TcCache& Cache() const noexcept { return *fCache; }
    TcBaseUser& User() const noexcept { return *fUser; }
    TcBaseDevice& Device() const noexcept { return *fDevice; }
    TcDebugLogWriter& DebugLogWriter() const noexcept { return *fDebugLogWriter; }
    TcStyleGuide& SG() const noexcept { return *fSG; }
    //! Null before `Initialize`.
    IProgress* Progress() const noexcept { return fProgress.get(); }
    TcBaseWorkflowEngine* WorkflowEngine() const noexcept { return fWorkflowEngine.get(); }
    IcLibraryRules* Rules() const noexcept { return fRules.get(); }
    //! Builds the library rules anew (also after a library script changed); in development
    //! mode a failure is shown and the rules built before stay.
    void InitializeLibraryRules();
    //! Null before `Initialize`.
    TcVariables* Variables() const noexcept { return fVariables.get(); }
    std::map<int32_t, TcPrecompiledRuleCode>& CompiledScriptCache() noexcept { return fCompiledScriptCache; }

    // ---- settings (project ini and front end) ------------------------------
    bool UseCacheDB = true;
    //! Offered the change-log items before they are written to `Orv$Log`;
    //! null: every item goes to `Orv$Log`. Not owned.
    IChangeLogSender* ChangeLogSender = nullptr;
    bool FailedLoadingCacheDB = false;
    bool CacheDBChanged = false;
    TcValueStringlist AvailableDatabases;
    std::string DBCharacterSet;
    std::string ApplicationIdentifierRegistrySection;
    std::string ApplicationTitle = "Orvelle Vorlane";
    std::string ApplicationName = "Vorlane";
    std::string Roles;
    std::string PreferredRole;
    bool AutoLogin = false;
    bool FastLogin = false;
    bool SilentMode = true;
    std::string DatabaseScriptFolder;
    std::string SystemDatabaseScriptFolder;
    TStringList CompilerDefines;
    int32_t TechnicalModel = 3;
    //! The front end's open screens, for the maintenance launchers: how many
    //! there are besides the main window, and closing them all (forced: a
    //! screen that refuses raises a silent abort). Without a front end there
    //! are none.
    std::function<int()> OnOpenFormCount;
    std::function<void(bool aForce)> OnCloseAllForms;

protected:
    //! The folder of the running program.
    virtual std::string ProgramFolder() const;
    //! The per-user folder of the program's application data.
    virtual std::string UserApplicationDataFolder() const;

private:
    void InitializeSteps();
    void CreateCachedConfig();
    void FlushCachedConfigFromRegistry();
    std::vector<std::string> CacheFileCandidates(const std::string& aLocations);
    bool RoleGranted(const std::string& aRole);
    std::string ReadRegistryFromDatabase(const std::string& aSection, const std::string& aKeyName,
                                         bool aUseLocation, bool& aFound);

    ISessionPresenter* fPresenter;
    TcHeadlessPresenter fHeadlessPresenter;
    std::unique_ptr<TcDatabase> fDB;
    IDatabase_Vor* fDBVor = nullptr;
    std::unique_ptr<TcVorTransaction> fCT;
    std::vector<TcVorTransaction*> fVorTransactions;
    std::unique_ptr<ISessionCacheDB> fCacheDB;
    std::unique_ptr<TcVorConfig> fConfig;
    std::unique_ptr<TcCachedConfig> fCachedConfig;
    std::unique_ptr<TcCache> fCache;
    std::unique_ptr<TcBaseUser> fUser;
    std::unique_ptr<TcBaseDevice> fDevice;
    std::unique_ptr<TcDebugLogWriter> fDebugLogWriter;
    std::unique_ptr<TcStyleGuide> fSG;
    std::unique_ptr<IProgress> fProgress;
    std::unique_ptr<TcBaseWorkflowEngine> fWorkflowEngine;
    std::unique_ptr<IcLibraryRules> fRules;
    std::unique_ptr<TcVariables> fVariables;
    std::unique_ptr<TcFbSystemTableErrorMetadata> fSystemTableMetadata;
    std::map<int32_t, TcPrecompiledRuleCode> fCompiledScriptCache;
    std::unique_ptr<ISessionMessageServer> fMessageServer;
    std::vector<std::unique_ptr<TcBaseViewHistoryItem>> fViewHistory;
    std::vector<std::unique_ptr<TcRestrictedTable>> fRestrictedTables;
    std::string fIniFileName;
    std::string fActiveDatabaseName;
    std::string fActiveDatabaseURL;
    std::string fApplicationIdentifier;
    TLanguage fLanguage = lEN;
    std::string fRole;
    bool fInDevelopmentMode = false;
    bool fLoadPrecompiledCodeScriptsFromCache = true;
    int32_t fMetaVersion = 0;
    int32_t fInExecuteAction = 0;
};

} // namespace vor
