/*
 * Carries a session from settings through login to logout, and owns the objects that other code
 * reaches through it. LoadIniSettings supplies the databases and defaults; Login connects,
 * validates the user and calls Initialize, which builds the per-login objects in a fixed order.
 * Finalize drops those objects and disconnects, while the configuration, user, device and database
 * objects made in the constructor remain for another login. Concrete classes come from the
 * registry returned by SessionClasses, so a program can substitute its own. Dialogs go to the
 * presenter, and locks to the message server when there is one.
 */
#include "platform/session/base_session.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "firebird/fb_errors.hpp"
#include "firebird/services/fd_database.hpp"
#include "platform/session/cached_config.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

// Upper limit of the view history; AddToHistory drops the oldest items beyond it.
constexpr size_t kMaxViewHistory = 40;

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

} // namespace

void TcBaseViewHistoryItem::Open() {
    RaiseDeveloperError("This program cannot open views.");
}

// Builds what lives as long as the session. No connection is made here: the database object is
// created and its transaction configured, and the main transaction is bound to it.
TcBaseSession::TcBaseSession() : fPresenter(&fHeadlessPresenter) {
    TcSessionClassRegistry& classes = SessionClasses();
    fConfig = std::make_unique<TcVorConfig>(*this);
    fCache = std::make_unique<TcCache>(false);
    fUser = classes.UserClass().Create(*this);
    fDevice = classes.DeviceClass().Create();
    fDebugLogWriter = DebugLogWriterClass().Create();
    fDebugLogWriter->Initialize(HostName(), "", 0, "Unknown");
    fDebugLogWriter->SetLevel(0);
    fSG = classes.StyleGuideClass().Create();
    fSG->InitFonts();

    if (classes.DatabaseClass() == nullptr) RaiseDeveloperError("gDatabaseVorClass not assigned.");
    // The registry returns a factory, so the second pair of parentheses is the call that creates
    // the database.
    fDB = classes.DatabaseClass()();
    // fDBVor is a second view of the object fDB owns, not an owner itself, so it is valid only as
    // long as fDB holds that object.
    fDBVor = dynamic_cast<IDatabase_Vor*>(fDB.get());
    if (fDBVor == nullptr) RaiseDeveloperError("Database does not support the IDatabase_Vor interface.");
    fDB->SetComponentName("dbAppl");
    fDB->Transaction().SetComponentName("taAppl");
    fDB->Transaction().SetTransactionMode(tmReadCommitted);

    fCT = classes.TransactionClass().Create(*this, false);
    fCT->Init(fDB->Transaction());
    fVorTransactions.push_back(fCT.get());
}

TcBaseSession::~TcBaseSession() {
    // Exceptions must not leave a destructor, so each stage has its own handler and a failure in
    // one does not keep the next from running.
    if (Initialized()) {
        try {
            Finalize();
        } catch (...) { // a destructor cannot report; the connection is closed below
        }
    }
    try {
        DisconnectFromDatabase();
    } catch (...) {
    }
    fCachedConfig.reset();
    // The list holds plain pointers, among them the one to fCT, so it is emptied before fCT is
    // destroyed.
    fVorTransactions.clear();
    fCT.reset();
    // it logs through the session: it goes while the session is still whole
    SetMessageServer(nullptr);
}

// ChangeLogSender is cleared only if it is still the outgoing server's; a sender set by other code
// stays. The comparison has to come before the move, which destroys the old server. A null
// argument removes the server.
void TcBaseSession::SetMessageServer(std::unique_ptr<ISessionMessageServer> aMessageServer) {
    if (fMessageServer && ChangeLogSender == fMessageServer->ChangeLogSender()) ChangeLogSender = nullptr;
    fMessageServer = std::move(aMessageServer);
    if (fMessageServer && fMessageServer->ChangeLogSender())
        ChangeLogSender = fMessageServer->ChangeLogSender();
}

std::unique_ptr<TcBaseSession> TcBaseSession::Create() {
    return SessionClasses().SessionClass().Create();
}

// Null restores the built-in headless presenter, so fPresenter keeps pointing at something usable.
// The session does not take ownership: the presenter must outlive its use here or be replaced
// first.
void TcBaseSession::SetPresenter(ISessionPresenter* aPresenter) noexcept {
    fPresenter = aPresenter != nullptr ? aPresenter : &fHeadlessPresenter;
}

// Registering the same transaction twice has no effect, so the list holds it once. The caller
// keeps ownership and must unregister the transaction before destroying it.
void TcBaseSession::RegisterVorTransaction(TcVorTransaction* aTransaction) {
    if (std::find(fVorTransactions.begin(), fVorTransactions.end(), aTransaction) == fVorTransactions.end()) {
        fVorTransactions.push_back(aTransaction);
    }
}

void TcBaseSession::UnregisterVorTransaction(TcVorTransaction* aTransaction) noexcept {
    std::erase(fVorTransactions, aTransaction);
}

// ---- project ini ----------------------------------------------------------

std::string TcBaseSession::ProgramFolder() const {
    return fs::path(ProgramFileName()).parent_path().string();
}

std::string TcBaseSession::UserApplicationDataFolder() const {
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG convention asks. With HOME=/home/u and a
    // program /opt/x/app the result is /home/u/.config/app; without either variable the temporary
    // folder is the base.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) {
        base = std::string(home) + "/.config";
    } else {
        base = fs::temp_directory_path().string();
    }
    return (fs::path(base) / fs::path(ProgramFileName()).stem()).string();
}

// Without a set name, the program's own name with extension .ini is used. A set name "test"
// becomes test.ini in the program folder, "site.cfg" keeps its extension, and a name with a folder
// part is not moved to the program folder.
std::string TcBaseSession::IniFileName() const {
    if (fIniFileName.empty()) return fs::path(ProgramFileName()).replace_extension(".ini").string();
    fs::path name(fIniFileName);
    if (!name.has_parent_path()) name = fs::path(ProgramFolder()) / name;
    if (!name.has_extension()) name += ".ini";
    return name.string();
}

std::unique_ptr<TcIniStringList> TcBaseSession::GetIniFile() const {
    auto ini = std::make_unique<TcIniStringList>();
    ini->LoadFromFile(IniFileName());
    return ini;
}

void TcBaseSession::LoadIniSettings() {
    std::unique_ptr<TcIniStringList> ini = GetIniFile();
    fApplicationIdentifier = ini->ReadString("Common", "ApplicationIdentifier", "");
    ApplicationTitle = ini->ReadString("Common", "ApplicationTitle", "Orvelle Vorlane");
    ApplicationName = ini->ReadString("Common", "ApplicationName", "Vorlane");
    // Any value other than NL, including a missing one, selects English.
    fLanguage = SameText(ini->ReadString("Common", "Language", "EN"), "NL") ? lNL : lEN;
    Roles = ini->ReadString("Common", "Roles", "Application,Development");
    PreferredRole = ini->ReadString("Common", "Role", "Application");
    DBCharacterSet = ini->ReadString("Common", "DatabaseCharacterSet", "");
    TStringList lines;
    ini->ReadSectionValues("Database", lines);
    for (const auto& line : lines) {
        // Splits at the first '=' only, so a URL may contain more of them: "Main=srv:db?x=1" gives
        // name "Main" and URL "srv:db?x=1". Lines without '=' are skipped.
        const size_t eq = line.Str.find('=');
        if (eq == std::string::npos) continue;
        AvailableDatabases.Add(Trim(line.Str.substr(0, eq)), Trim(line.Str.substr(eq + 1)));
    }
}

// The URL is looked up now and kept, so AvailableDatabases must be filled before this call. An
// unknown name leaves the URL empty.
void TcBaseSession::SetActiveDatabaseName(const std::string& aName) {
    fActiveDatabaseName = aName;
    fActiveDatabaseURL = aName.empty() ? std::string() : GetDatabaseURLByName(aName);
}

// Returns the name of the first entry whose URL matches, or "" when none does.
std::string TcBaseSession::GetDatabaseNameByURL(const std::string& aURL) const {
    for (int32_t i = 0; i < AvailableDatabases.Count(); ++i) {
        if (SameText(AvailableDatabases.GetValueByIndex(i), aURL)) return AvailableDatabases.GetName(i);
    }
    return {};
}

std::string TcBaseSession::GetDatabaseURLByName(const std::string& aName) const {
    const int32_t index = AvailableDatabases.IndexOf(aName);
    return index < 0 ? std::string() : AvailableDatabases.GetValueByIndex(index);
}

// The registry section takes the first identifier set here and later changes do not move it.
// LoadIniSettings writes the field directly and bypasses this, which leaves the section open for
// the ini value read in InitializeSteps.
void TcBaseSession::SetApplicationIdentifier(const std::string& aValue) {
    fApplicationIdentifier = aValue;
    if (ApplicationIdentifierRegistrySection.empty()) ApplicationIdentifierRegistrySection = aValue;
}

void TcBaseSession::AddCompilerDefines() {
    CompilerDefines.Add("VER15UP");
}

// ---- connecting -------------------------------------------------------------

void TcBaseSession::ConnectToDatabase(const std::string& aUserName, const std::string& aPassword,
                                      const std::string& aRole) {
    // Cleared before connecting, so a failed attempt cannot leave the development mode of an
    // earlier login switched on.
    fInDevelopmentMode = false;
    // Must be set before DoConnect, which passes fRole to the database.
    fRole = aRole;
    try {
        DoConnect(aUserName, aPassword);
    } catch (...) {
        // A failed connection switches automatic login off before the error goes on to the caller.
        AutoLogin = false;
        throw;
    }
    TcTransaction& ta = CT().TA();
    // RoleGranted below runs a query on this transaction, so it has to be active by then.
    if (!ta.InTransaction()) ta.StartTransaction();
    // The server ignores a role the login was not granted, so the text typed
    // proves nothing: development mode needs the role the server applied.
    fInDevelopmentMode = SameText(aRole, "Development") && RoleGranted("DEVELOPMENT");
}

bool TcBaseSession::RoleGranted(const std::string& aRole) {
    // RDB$DATABASE is Firebird's one-row system table, so the select yields exactly one value.
    const std::string current = Trim(CT().TA().GetDBStr("SELECT CURRENT_ROLE FROM RDB$DATABASE"));
    return SameText(current, aRole);
}

void TcBaseSession::DoConnect(const std::string& aUserName, const std::string& aPassword) {
    // With no database chosen and just one configured, that one is taken. With several configured
    // the URL stays empty, so the caller has to choose first.
    if (fActiveDatabaseURL.empty() && AvailableDatabases.Count() == 1) {
        SetActiveDatabaseName(AvailableDatabases.GetName(0));
    }
    DB().SetCharacterSet(DBCharacterSet);
    DB().Connect(fActiveDatabaseURL, aUserName, aPassword, fRole);
}

// Does nothing when not connected, so Finalize and the destructor can both come through here. An
// open transaction is rolled back first: work not committed by now is lost.
void TcBaseSession::DoDisconnect() {
    if (!DB().Connected()) return;
    TcTransaction& ta = DB().Transaction();
    if (ta.InTransaction()) ta.Rollback();
    DB().Disconnect();
}

void TcBaseSession::DisconnectFromDatabase() {
    DoDisconnect();
}

// Picks one of three texts in the session's language: login refused, file held open by another
// engine, or a general failure. The refusal is tested first, and covers both the server's login
// code and an EUser exception. The original message is put in place of %s, so the cause stays
// visible.
std::string ConnectFailureMessage(const std::exception& aError, TLanguage aLanguage) {
    constexpr int64_t kLoginRefused = 335544472;          // isc_login
    constexpr int64_t kOpenedByAnotherEngine = 335545107; // isc_already_opened
    const bool dutch = aLanguage == lNL;
    // Null when the exception is not a server error; the code tests below depend on that check.
    const auto* server = dynamic_cast<const EIBInterBaseError*>(&aError);
    // the password checks of the login itself, the server's or the project's verifiers
    const bool refused = dynamic_cast<const EUser*>(&aError) != nullptr ||
                         (server != nullptr && server->HasCode(kLoginRefused));
    const char* text = nullptr;
    if (refused)
        text =
            dutch
                ? "Kan geen verbinding maken met de database, controleer uw naam en wachtwoord. [Melding: %s]"
                : "Cannot connect to the database, please check your username and password. [Message: %s]";
    else if (server != nullptr && server->HasCode(kOpenedByAnotherEngine))
        text =
            dutch
                ? "Kan geen verbinding maken met de database: een ander programma heeft het bestand open "
                  "(de ingebouwde database-engine laat één programma tegelijk toe). Sluit dat programma, of "
                  "open de database via de Firebird-server. [Melding: %s]"
                : "Cannot connect to the database: another program has the database file open (the "
                  "embedded engine lets one program at a time open it). Close that program, or open the "
                  "database through the Firebird server. [Message: %s]";
    else
        text = dutch ? "Kan geen verbinding maken met de database. [Melding: %s]"
                     : "Cannot connect to the database. [Message: %s]";
    return Format(text, {std::string(aError.what())});
}

// Each failure leaves the session disconnected: a user who fails validation is disconnected here,
// and a failing Initialize cleans up after itself. Connection errors reach the caller as a user
// error with the text of ConnectFailureMessage.
void TcBaseSession::Login(const std::string& aUserName, const std::string& aPassword,
                          const std::string& aRole) {
    try {
        ConnectToDatabase(aUserName, aPassword, aRole);
    } catch (const std::exception& e) {
        RaiseUserError(ConnectFailureMessage(e, fLanguage));
    }
    if (!User().Validate(aUserName, aPassword)) {
        DisconnectFromDatabase();
        RaiseUserError(fLanguage == lNL ? "Gebruiker is niet geautoriseerd." : "User not authorized.");
    }
    Initialize();
}

void TcBaseSession::Login() {
    std::string user;
    std::string password;
    // The prompt receives the preferred role as its starting value and may change it. Cancelling
    // throws EAbort before any connection is attempted.
    std::string role = PreferredRole;
    if (!Presenter().PromptLogin(user, password, role)) throw EAbort("Login cancelled.");
    Login(user, password, role);
}

void TcBaseSession::Commit() {
    CT().Commit(true);
}

void TcBaseSession::RollBack() {
    CT().Rollback(true);
}

// Opens an additional connection under the current user and role and hands it to the caller, with
// its transaction already started. The user must be logged in, since the name and password come
// from User().
std::unique_ptr<TcDatabase> TcBaseSession::CreateDatabase(const std::string& aName) {
    const std::string url = GetDatabaseURLByName(aName);
    if (url.empty()) RaiseDeveloperErrorFmt("Database with name %s not defined.", {aName});
    // A semicolon in the URL selects TcDatabase_FD; other URLs use the class registered for the
    // session's own database.
    std::unique_ptr<TcDatabase> db = url.find(';') != std::string::npos
                                         ? TcDatabase_FD::CreateDatabaseObject()
                                         : SessionClasses().DatabaseClass()();
    db->SetCharacterSet(DBCharacterSet);
    db->Connect(url, User().Username, User().Password(), fRole);
    db->Transaction().StartTransaction();
    return db;
}

// ---- initialisation -----------------------------------------------------------

void TcBaseSession::Initialize() {
    try {
        InitializeSteps();
    } catch (...) {
        // A login that fails half-way leaves nothing behind: no per-login
        // objects, no transaction, no attachment.
        try {
            // Finalize has to cope with a session that is only partly built: resetting an empty
            // pointer is harmless, and the cache is tested before use.
            Finalize();
        } catch (...) {
            try {
                DisconnectFromDatabase();
            } catch (...) {
            }
        }
        // Rethrows the error of InitializeSteps, not one raised during the clean-up, which the
        // inner handlers have swallowed.
        throw;
    }
}

// Lists the paths where a cache file may be, the session's own cache folder first and then the
// configured folders in their given order.
std::vector<std::string> TcBaseSession::CacheFileCandidates(const std::string& aLocations) {
    const fs::path program(ProgramFileName());
    const std::string datName = fs::path(program.filename()).replace_extension(".dat").string();
    const std::string stemDat = program.stem().string() + ".dat";
    std::vector<std::string> candidates{(fs::path(GetCacheFolder()) / datName).string()};
    // Without this test an empty setting would still go through the loop once and add a bare file
    // name relative to the working directory.
    if (!aLocations.empty()) {
        size_t start = 0;
        while (true) {
            const size_t semi = aLocations.find(';', start);
            // For "a;b" the first pass takes "a" and moves start to 2; the second finds no
            // semicolon. The length is then far larger than the text, which substr cuts to the
            // end, giving "b".
            const std::string folder = aLocations.substr(start, semi - start);
            candidates.push_back((fs::path(folder) / stemDat).string());
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
    }
    return candidates;
}

// The order matters, since later steps use what earlier ones set up: the meta version decides how
// the cache is read, and the device and user steps follow the cache and the configuration. An
// exception from any step ends the login through Initialize.
void TcBaseSession::InitializeSteps() {
    ISessionPresenter& presenter = Presenter();
    TcSessionClassRegistry& classes = SessionClasses();

    presenter.InitializeStep("Session objects");
    fViewHistory.clear();
    fVariables = std::make_unique<TcVariables>();
    fVariables->SetAddOnNonExistence(true);
    CacheDBChanged = false;
    CompilerDefines.Clear();
    AddCompilerDefines();

    presenter.InitializeStep("Configuration data folder");
    // The cache folder depends on the active database, so it is set again at each login.
    if (fCachedConfig) fCachedConfig->SetCacheFolder(GetCacheFolder());

    presenter.InitializeStep("Progress");
    fProgress = classes.ProgressClass().Create(*this);
    fCompiledScriptCache.clear();

    presenter.InitializeStep("Meta version");
    InitializeMetaVersion();

    // Checked before the cache is looked at: a refused login builds,
    // stores and writes nothing.
    presenter.InitializeStep("Meta-version check");
    // Each says what to do: an older database is upgraded with the upgrade
    // tool, a newer one needs the programs of its version.
    if (fMetaVersion > kHighestMetaVersion) {
        RaiseUserErrorFmt("The database's meta-structure (version %d) is newer than this program knows "
                          "(versions 1 to %d). Please use the programs of the database's version.",
                          {fMetaVersion, kHighestMetaVersion});
    }
    // Together with the test above this admits versions 1 to kHighestMetaVersion; 0 and negative
    // values are rejected here.
    if (fMetaVersion < 1) {
        RaiseUserErrorFmt("Unsupported version of the meta-structure (%d / %d). Please run VorMend "
                          "(vormend -database %s) to upgrade the database.",
                          {fMetaVersion, kHighestMetaVersion, fActiveDatabaseURL});
    }

    presenter.InitializeStep("Cache settings");
    std::unique_ptr<TcIniStringList> ini = GetIniFile();
    TcCacheDBLoadRequest request;
    request.CacheInFile = ini->ReadBool("Cache", "CacheInFile", false);
    request.CacheInDatabase = ini->ReadBool("Cache", "CacheInDatabase", true);
    const std::string locations = ini->ReadString("Cache", "Locations", "");

    presenter.InitializeStep("Cache database");
    // Without a cache-database library the session reads every system row
    // from the database; a missing cache is then no error.
    if (ICacheDBLoader* loader = classes.CacheDBLoader(); loader != nullptr && UseCacheDB) {
        request.Candidates = CacheFileCandidates(locations);
        // Version 29 sets this flag, version 30 does not.
        request.LZH = fMetaVersion < 30;
        // The loader may return null. SetCacheDB then stops the login, unless the session is in
        // development mode.
        SetCacheDB(loader->RetrieveCacheDB(*this, DB().Transaction(), request));
    } else if (fCacheDB) {
        fCacheDB->AnnounceDown();
        fCacheDB.reset();
    }

    presenter.InitializeStep("Database services");
    CT().Init(DB().Transaction());
    DBVor().SessionInitialize(this);

    presenter.InitializeStep("Configuration");
    Config().Initialize();
    AfterInitializeConfig();

    presenter.InitializeStep("Application registry section");
    // A section set earlier, for instance through SetApplicationIdentifier, takes precedence over
    // the ini file.
    if (ApplicationIdentifierRegistrySection.empty()) {
        ApplicationIdentifierRegistrySection =
            ini->ReadString("Common", "ApplicationIdentifierRegistrySection", "");
    }

    presenter.InitializeStep("Device");
    // The device step reads the configuration and uses the cache database if there is one, so both
    // must be ready by now.
    Device().Initialize(*this);
    presenter.InitializeStep("User");
    User().Initialize();
    DebugLogWriter().SetUser(User().Username);

    presenter.InitializeStep("Configuration data flush");
    if (fCachedConfig) FlushCachedConfigFromRegistry();

    presenter.InitializeStep("Workflow engine");
    fWorkflowEngine = classes.WorkflowEngineClass().Create(*this);

    presenter.InitializeStep("Library rules");
    InitializeLibraryRules();
}

// Having no loader is not an error. When loading fails, a development session shows the message
// and carries on without newly loaded rules, while in other sessions the exception ends the login.
void TcBaseSession::InitializeLibraryRules() {
    ILibraryRulesLoader* loader = SessionClasses().LibraryRulesLoader();
    if (!loader) return;
    try {
        fRules = loader->InitializeLibraryRules(*this);
    } catch (const std::exception& e) {
        if (!fInDevelopmentMode) throw;
        ShowMessage(Format("Error initializing library rules: %s", {std::string(e.what())}));
    }
}

// Takes ownership of the new cache and retires the old one. The new cache gets its mappings first,
// then the session, and is announced last, so it is not announced before it is ready. A null
// argument is accepted in development mode only.
void TcBaseSession::SetCacheDB(std::unique_ptr<ISessionCacheDB> aCacheDB) {
    FailedLoadingCacheDB = false;
    if (fCacheDB) {
        // The old cache is told it is going down while it still exists, and it is gone before the
        // new one takes its place.
        fCacheDB->AnnounceDown();
        fCacheDB.reset();
    }
    fCacheDB = std::move(aCacheDB);
    CacheDBChanged = false;
    if (fCacheDB) {
        try {
            // Uses the meta version of the connected database, so InitializeMetaVersion must have
            // run before.
            fCacheDB->CreateMapping(fMetaVersion);
            CreateAppCache_CreateAppCacheMapping(*fCacheDB);
        } catch (const std::exception& e) {
            FailedLoadingCacheDB = true;
            // No keyboard is asked here: a failed mapping always stops the login.
            RaiseDeveloperError(Format(fLanguage == lNL
                                           ? "Initialiseren is mislukt (%s). Vraag om technische assistentie."
                                           : "Initialization failed (%s). Please get technical assistance.",
                                       {std::string(e.what())}));
        }
        fCacheDB->InitSession(*this, DB().Transaction());
        fCacheDB->AnnounceUp();
    } else {
        // fInDevelopmentMode was settled in ConnectToDatabase from the role the server applied, so
        // it can be relied on at this point of the login.
        if (!fInDevelopmentMode) RaiseInternalError("TdBaseSession.SetCacheDB", "Could not load CacheDB.");
        Config().Initialize();
        HandleMissingCacheDB();
    }
    // The main transaction is initialised again after either outcome, now that the cache has been
    // replaced or dropped.
    CT().Init(DB().Transaction());
    if (!FailedLoadingCacheDB) AfterCacheDBLoaded();
}

void TcBaseSession::HandleMissingCacheDB() {
    InitializeMetaVersion();
}

namespace {

//! The large column of the record with that ID, read on the database's own
//! transaction; aKind ("Blob" or "Memo") names the handler in the texts.
std::unique_ptr<TcQuery> LargeColumn(TcBaseSession& aSession, const char* aKind, const std::string& aTable,
                                     const std::string& aColumn, int64_t aID) {
    aSession.Debug(Format("TdBaseSession.OnMemDBRetrieve%s %s.%s", {aKind, aTable, aColumn}), 8);
    // Table and column names cannot be bound as SQL parameters and go into the statement as text,
    // so only plain identifiers are let through. This check must stay ahead of the query.
    if (!IsPlainSqlIdentifier(aTable) || !IsPlainSqlIdentifier(aColumn)) {
        RaiseDeveloperErrorFmt("Invalid table or column name %s.%s.", {aTable, aColumn});
    }
    std::unique_ptr<TcQuery> query =
        aSession.DB().ExecQry("SELECT %s FROM %s WHERE ID = %d", {aColumn, aTable, aID});
    // A missing record is an error here, so callers can read Fields(0) without testing for the end
    // of the data.
    if (query->Eof()) {
        RaiseInternalError(
            Format("TdBaseSession.OnCacheDBRetrieve%s", {aKind}),
            Format("No records found in OnMemDBRetrieve%s for %s,%s,%d", {aKind, aTable, aColumn, aID}));
    }
    return query;
}

} // namespace

void TcBaseSession::OnCacheDBRetrieveBlob(const std::string& aTableIdentifier,
                                          const std::string& aColumnIdentifier, int64_t aID,
                                          TStream& aStream) {
    // The query is a temporary that lives until the end of this statement, so the field must be
    // used within it. Keeping a reference to Fields(0) for later would leave it dangling.
    LargeColumn(*this, "Blob", aTableIdentifier, aColumnIdentifier, aID)->Fields(0).SaveToStream(aStream);
}

std::string TcBaseSession::OnCacheDBRetrieveMemo(const std::string& aTableIdentifier,
                                                 const std::string& aColumnIdentifier, int64_t aID) {
    return LargeColumn(*this, "Memo", aTableIdentifier, aColumnIdentifier, aID)->Fields(0).AsString();
}

// Ends the login and also clears up after a failed one. Objects go before the connection does, so
// their clean-up can still reach the database.
void TcBaseSession::Finalize() {
    // Everything per login goes; the connection is closed even when a part fails.
    try {
        fWorkflowEngine.reset();
        fProgress.reset();
        DBVor().SessionFinalize();
        fRules.reset();
        fRestrictedTables.clear();
        fVariables.reset();
        fViewHistory.clear();
        CompilerDefines.Clear();
        if (fCacheDB) {
            fCacheDB->AnnounceDown();
            fCacheDB.reset();
        }
        fCompiledScriptCache.clear();
        Device().Finalize();
        User().Finalize();
        DebugLogWriter().Finalize();
        Cache().Clear();
    } catch (...) {
        // The steps after the failing one are skipped, but the variables are released and the
        // connection closed before the error is passed on.
        fVariables.reset();
        DisconnectFromDatabase();
        throw;
    }
    DisconnectFromDatabase();
}

// ---- messages, locks, folders ------------------------------------------------

void TcBaseSession::ShowMessage(const std::string& aMessage) {
    // The text goes to the debug log first, so it is recorded even if the presenter fails. The two
    // message dialogs below do the same.
    Debug(aMessage, 2);
    Presenter().ShowMessage(aMessage);
}

bool TcBaseSession::MessageDialogWarning(const std::string& aMessage) {
    Debug(aMessage, 2);
    return Presenter().MessageDialogWarning(aMessage);
}

bool TcBaseSession::MessageDialogConfirmation(const std::string& aMessage) {
    Debug(aMessage, 2);
    return Presenter().MessageDialogConfirmation(aMessage);
}

int TcBaseSession::ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                              const std::vector<std::string>& aButtons) {
    return Presenter().ShowDialog(aTitle, aQuestion, aButtons);
}

// This version waits for the answer, calls aResume with it and then returns it. A caller that acts
// on both the callback and the return value would handle the answer twice. An empty aResume is
// allowed.
int TcBaseSession::ShowDialogWithResume(const std::string& aTitle, const std::string& aQuestion,
                                        const std::vector<std::string>& aButtons,
                                        const std::function<void(int aSelectedButton)>& aResume) {
    const int answer = ShowDialog(aTitle, aQuestion, aButtons);
    if (aResume) aResume(answer);
    return answer;
}

void TcBaseSession::HandleException(const std::exception& aException) {
    (void)aException;
    RaiseInternalError("TcBaseSession.ApplicationOnException", "TcBaseSession.ApplicationOnException");
}

void TcBaseSession::ReportPDFPrinted(const std::string& aReportName, const std::string& aFileName) {
    (void)aReportName;
    (void)aFileName;
    RaiseUserError("TcBaseSession.ReportPDFPrinted not implemented.");
}

bool TcBaseSession::RequestLock(const std::string& aIdentifier, const std::string& aKeyValue,
                                int64_t& aLockID, std::string& aLockedBy) {
    // the message server holds the locks of every user; without it the presenter does
    if (fMessageServer) return fMessageServer->RequestLock(aIdentifier, aKeyValue, false, aLockID, aLockedBy);
    return Presenter().RequestLock(aIdentifier, aKeyValue, aLockID, aLockedBy);
}

void TcBaseSession::ReleaseLock(int64_t aLockID) {
    // Makes the same choice as RequestLock. A lock ID is meaningful only to whoever issued it, so
    // the message server should not be set or removed while locks are held.
    if (fMessageServer)
        fMessageServer->ReleaseLock(aLockID);
    else
        Presenter().ReleaseLock(aLockID);
}

// Returns the cache folder for this application and database, creating it where possible.
// Identifier "App" with database "A/B" gives the subfolder "Cache/App A_B".
std::string TcBaseSession::GetCacheFolder() {
    std::string name =
        Trim(fApplicationIdentifier + (fActiveDatabaseName.empty() ? "" : " " + fActiveDatabaseName));
    // One folder: separators in the names do not open further levels.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    // As a path part, "." would mean the Cache folder itself and ".." its parent, so these names
    // are dropped and plain "Cache" is used.
    if (name == "." || name == "..") name.clear();
    const fs::path sub = name.empty() ? fs::path("Cache") : fs::path("Cache") / name;
    const std::string program = ProgramFolder();
    // Programs under /usr/ or /opt/ go straight to the user's data folder; others try their own
    // folder first.
    const bool installed = program.starts_with("/usr/") || program.starts_with("/opt/");
    std::error_code error;
    if (!installed) {
        const fs::path folder = fs::path(program) / sub;
        fs::create_directories(folder, error);
        // A folder that already exists counts as success. If it cannot be created, for example in
        // a read-only location, the user's data folder below is used.
        if (!error && fs::is_directory(folder)) return folder.string();
    }
    const fs::path folder = fs::path(UserApplicationDataFolder()) / sub;
    // This overload reports through error instead of throwing, so the path is returned even when
    // the folder could not be made.
    fs::create_directories(folder, error);
    return folder.string();
}

// ---- restricted tables, history, debug ------------------------------------------

void TcBaseSession::AddRestrictedTable(const std::string& aTableIdentifier,
                                       const std::string& aColumnIdentifier_Read,
                                       const std::string& aColumnIdentifier_Write,
                                       const std::string& aUserProperty) {
    // If just one of the two columns is given, it serves for both reading and writing. The table
    // name is stored in upper case.
    auto entry = std::make_unique<TcRestrictedTable>();
    entry->TableName = UpperCase(aTableIdentifier);
    entry->FieldName_Read = aColumnIdentifier_Read.empty() ? aColumnIdentifier_Write : aColumnIdentifier_Read;
    entry->FieldName_Write =
        aColumnIdentifier_Write.empty() ? aColumnIdentifier_Read : aColumnIdentifier_Write;
    entry->UserProperty = aUserProperty;
    fRestrictedTables.push_back(std::move(entry));
}

std::vector<const TcRestrictedTable*>
TcBaseSession::GetRestrictedTables(const std::string& aTableIdentifier) const {
    // The comparison is exact and the stored names are upper case, so the argument must be upper
    // case as well. The pointers refer to entries owned by the session and become invalid when
    // Finalize clears them.
    std::vector<const TcRestrictedTable*> result;
    for (const auto& entry : fRestrictedTables) {
        if (entry->TableName == aTableIdentifier) result.push_back(entry.get());
    }
    return result;
}

void TcBaseSession::AddToHistory(const std::string& aKeyValue, const std::string& aFormIdentifier,
                                 const std::string& aCaption, const TcVariables* aVariables) {
    // An item with the same key and form is removed first, so visiting a view again moves it to
    // the end instead of listing it twice.
    std::erase_if(fViewHistory, [&](const std::unique_ptr<TcBaseViewHistoryItem>& item) {
        return item->KeyValue == aKeyValue && item->FormIdentifier == aFormIdentifier;
    });
    std::unique_ptr<TcBaseViewHistoryItem> item = SessionClasses().ViewHistoryItemClass().Create();
    item->KeyValue = aKeyValue;
    item->FormIdentifier = aFormIdentifier;
    item->Caption = aCaption;
    if (aVariables != nullptr) item->Variables.Assign(*aVariables);
    fViewHistory.push_back(std::move(item));
    // The newest item is at the back, so the oldest goes from the front: adding a 41st item
    // removes the first.
    while (fViewHistory.size() > kMaxViewHistory)
        fViewHistory.erase(fViewHistory.begin());
}

void TcBaseSession::Debug(const std::string& aStr, int32_t aLevel) {
    if (fDebugLogWriter) fDebugLogWriter->Write(aStr, aLevel);
}

// The level is tested before formatting, so messages that would not be logged cost no formatting.
// The overload above passes its ready-made text on without that test.
void TcBaseSession::Debug(const std::string& aFormat, FormatArgs aArgs, int32_t aLevel) {
    if (fDebugLogWriter && aLevel <= fDebugLogWriter->Level())
        fDebugLogWriter->Write(Format(aFormat, aArgs), aLevel);
}

// The cache's metadata is preferred; the catalogue reader is also used when a cache exists but
// offers none. It is created on first use and then kept. The answer can change with the cache, so
// callers should ask again instead of storing the pointer.
IDatabaseErrorMetadata* TcBaseSession::ErrorMetadata() {
    if (fCacheDB) {
        if (IDatabaseErrorMetadata* metadata = fCacheDB->ErrorMetadata()) return metadata;
    }
    // Without a cache database the database's own catalogue answers.
    if (!fSystemTableMetadata) fSystemTableMetadata = std::make_unique<TcFbSystemTableErrorMetadata>(DB());
    return fSystemTableMetadata.get();
}

std::string TcBaseSession::CurrentUserName() const {
    // Gives "" when there is no user object, so it can be called without checking for one.
    return fUser ? fUser->Username : std::string();
}

} // namespace vor
