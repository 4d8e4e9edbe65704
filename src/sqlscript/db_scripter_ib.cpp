// src/sqlscript/db_scripter_ib.cpp
#include "sqlscript/db_scripter_ib.hpp"

#include <chrono>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "sqlscript/client_commands.hpp"
#include "sqlscript/ddl_extract.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {

namespace {

// Binds the script engine to a Firebird or InterBase client library and supplies the commands that
// only this engine has. Each command class describes its syntax and help text in its constructor,
// and its Execute casts the scripter to TcDBScripter_IB and changes a setting or calls an
// operation on it. Most settings are only stored, and take effect when connection, create or
// transaction parameters are next built. The library, the database and the transaction form a
// chain in which each is built on the one before, so they are created in that order and released
// in reverse. Statement execution then leaves its message, plan, statistics and row counts in
// shared fields.
double TickCount() {
    using namespace std::chrono;
    // Milliseconds from a monotonic clock with an arbitrary starting point: only the difference
    // between two calls means anything, and a change of the system time does not disturb it.
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// --- commands of this scripter ------------------------------------------------

VOR_CLIENT_COMMAND(TpsCreateDatabase, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsDropDatabase, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsForcedWrite, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetNames, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetSQLDialect, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetTrimCharFields, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetClientLibrary, TcPreparsedStatement);

TpsCreateDatabase::TpsCreateDatabase() {
    // The arguments marked "&" are the ones shown in square brackets in the syntax text. Execute
    // looks them up without the mark, as "PAGE_SIZE" and "DEFAULT CHARACTER SET", so a name
    // changed here must be changed there too. The last two texts are the same help in English and
    // in Dutch.
    Define(
        "CREATE DATABASE", "", {"$", "USER", "PASSWORD", "&PAGE_SIZE", "&DEFAULT CHARACTER SET"},
        "'<databasename>' USER '<username>' PASSWORD '<password>' [PAGE_SIZE <pagesize>] [DEFAULT CHARACTER "
        "SET "
        "<character set>]",
        "'<databasename>' USER '<username>' PASSWORD '<password>' [PAGE_SIZE <pagesize>] [DEFAULT CHARACTER "
        "SET "
        "<character set>]",
        "Creates a database with the filename <databasename>. Logs in as user \r\n<username> with password "
        "<password>. De <pagesize> and <character set> \r\nare optional. Consult your manual for additional "
        "information on \r\npagesizes and character sets.",
        "Maakt een database met als bestandsnaam <databasename>. Logt in als gebruiker\r\n<username> met "
        "wachtwoord "
        "<password>. De <pagesize> en <character set> \r\nzijn optioneel. Raadpleeg uw handleiding voor meer "
        "informatie over pagesizes and \r\ncharacter sets.");
}

void TpsCreateDatabase::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                std::string& aResultStr) {
    auto& db = static_cast<TcDBScripter_IB&>(aDB);
    db.SetServerName("");
    std::string database = RemoveQuoteChars(aArgs.Values("$"));
    std::string user = RemoveQuoteChars(aArgs.Values("USER"));
    std::string password = RemoveQuoteChars(aArgs.Values("PASSWORD"));
    std::string role;
    // The host may rewrite the connect values before they are stored. The statement has no clause
    // for a role, so this callback is the only place here that can supply one.
    if (db.OnParseConnectParameters) {
        db.OnParseConnectParameters(database, user, password, role);
    }
    db.SetUserName(user);
    db.SetPassword(password);
    db.SetRole(role);
    db.SetDatabaseFileName(database);
    // A page size or default character set written in the statement is used for
    // this database; otherwise the engine's PageSize and the server's default apply.
    const std::string pageSize = aArgs.Values("PAGE_SIZE");
    const std::string characterSet = RemoveQuoteChars(aArgs.Values("DEFAULT CHARACTER SET"));
    // PAGE_SIZE 8192 in the statement gives 8192 here. Without the clause the engine's PageSize is
    // used, and if that is still its initial 0, the create sends no page size at all.
    db.CreateDatabase(pageSize.empty() ? db.PageSize() : StrToInt(pageSize), characterSet);
    aResultStr = "Database created.";
}

TpsDropDatabase::TpsDropDatabase() {
    Define("DROP DATABASE", "", {}, "", "", "Removes the active database.",
           "Verwijdert de actieve database.");
}

void TpsDropDatabase::Execute(TcDBBaseScripter& aDB, TStringList&, const std::string&,
                              std::string& aResultStr) {
    auto& db = static_cast<TcDBScripter_IB&>(aDB);
    // dropping needs a connection: refuse instead of reporting a drop that did not happen
    if (!db.Connected()) {
        RaiseUserError("Not connected.");
    }
    db.DropDatabase();
    // under SET SUPPRESS_ERROR a failed drop keeps the connection and its message
    aResultStr = db.Connected() ? db.LastOutput() : std::string("Database dropped.");
}

TpsForcedWrite::TpsForcedWrite() {
    Define("SET FORCED_WRITE", "", {"|ON|OFF"}, "<ON|OFF>", "<ON|OFF>",
           "IF FORCED_WRITE is on every change in the database will be written directly to \r\nthe disk. "
           "Switching "
           "FORCED_WRITE off will give a significant performance boost \r\nto SQL-statements or script which "
           "are "
           "inserting, updating or deleting a lot of \r\nrecords. IF FORCED_WRITE is turned off and the "
           "computer fails "
           "the unwritten \r\nchanges will be lost. After changing the FORCED_WRITE setting you have to "
           "\r\nlogoff and on "
           "to activate it.",
           "Als FORCED_WRITE aan staat worden alle wijzigingen in de database direct naar \r\ndisk "
           "geschreven. Het "
           "uitzetten van FORCED_WRITE geeft een flinke versnelling \r\naan SQL-opdrachten of scripts die "
           "veel records "
           "toevoegen, verwijderen of \r\nwijzigen. Als FORCED_WRITE uit staat en de computer valt uit dan "
           "gaan de niet "
           "\r\nweggeschreven wijzigingen verloren. Om een verandering in de FORCED_WRITE \r\ninstelling te "
           "activeren, "
           "dient opnieuw ingelogd te worden.");
}

// Only records the choice. SetForcedWrite also marks it as explicitly made, and the next
// DoPrepareConnect or CreateDatabase turns it into a "force_write" parameter, so a session that is
// already open keeps its behaviour.
void TpsForcedWrite::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                             std::string& aResultStr) {
    const bool on = FirstArgIsOn(aArgs);
    static_cast<TcDBScripter_IB&>(aDB).SetForcedWrite(on);
    aResultStr = on ? "Forced write on." : "Forced write off.";
}

TpsSetNames::TpsSetNames() {
    Define("SET CHARACTER_SET", "SET NAMES", {"$"}, "<character set>", "<character set>",
           "Changes the character set to <character set>. After changing this setting \r\nyou have to logoff "
           "and on to "
           "activate it.",
           "Verandert de character set in <character set>. Om een verandering in deze \r\ninstelling te "
           "activeren, dient "
           "opnieuw ingelogd te worden.");
}

void TpsSetNames::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                          std::string& aResultStr) {
    // Stored only: the name is sent as "lc_ctype" when the next connect or create builds its
    // parameters.
    static_cast<TcDBScripter_IB&>(aDB).SetCharacterSet(FirstArgValue(aArgs));
    aResultStr = ScripterText("Character set set.", "Character set gezet.");
}

TpsSetSQLDialect::TpsSetSQLDialect() {
    Define("SET SQL_DIALECT", "SET SQL DIALECT", {"$"}, "<dialect number>", "<dialect number>",
           "Sets the SQL dialect to <dialect number>. Where the <dialect number> is 1, 2 or\r\n3. After "
           "changing this "
           "setting you have to logoff and on to activate it.",
           "Zet het SQL dialect op <dialect number>. Waarbij het <dialect number> 1, 2 of 3\r\nis. Om een "
           "verandering "
           "van dialect te activeren, dient opnieuw ingelogd te worden.");
}

// The dialect is not part of the connect parameters. DoExecuteStatement reads it at each Prepare,
// and CreateDatabase passes it on as "sql_dialect" for a new database.
void TpsSetSQLDialect::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) {
    static_cast<TcDBScripter_IB&>(aDB).SetSQLDialect(StrToInt(FirstArgValue(aArgs)));
}

TpsSetTrimCharFields::TpsSetTrimCharFields() {
    Define("SET TRIM_CHAR_FIELDS", "", {"|ON|OFF"}, "<ON|OFF>", "<ON|OFF>",
           "Set TRIM_CHAR_FIELDS to ON if the trailing spaces of Char fields must be removed before the "
           "field is shown.",
           "Zet TRIM_CHAR_FIELDS op ON als toegevoegde spaties bij Char velden verwijderd moeten worden "
           "voordat het "
           "veld getoond wordt.");
}

void TpsSetTrimCharFields::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                   std::string&) {
    // Applies to the user's own statements; ExecuteInternalQuery switches trimming on for its own
    // run and puts this value back afterwards.
    static_cast<TcDBScripter_IB&>(aDB).SetTrimCharFields(FirstArgIsOn(aArgs));
}

TpsSetClientLibrary::TpsSetClientLibrary() {
    Define("SET CLIENT_LIBRARY", "", {"|AUTO|FBCLIENT|GDS32|FBEMBED"}, "<AUTO|GDS32|FBCLIENT|FBEMBED>",
           "<AUTO|GDS32|FBCLIENT|FBEMBED>", "Set CLIENT_LIBRARY to the desired Firebird/InterBase DLL.",
           "Zet CLIENT_LIBRARY naar de gewenste Firebird/Interbase DLL.");
}

void TpsSetClientLibrary::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                                  std::string&) {
    auto& db = static_cast<TcDBScripter_IB&>(aDB);
    // Disconnecting comes first because the open database object is built on the loaded library,
    // and because InitClientLibrary returns at once while a library is still held.
    if (db.Connected()) {
        db.Disconnect();
    }
    const std::string value = UpperCase(FirstArgValue(aArgs));
    // Both names allow the Firebird client alone, so a failed load is raised to the script. The
    // other choices, AUTO among them, let InitClientLibrary fall back to InterBase.
    if (value == "FBCLIENT" || value == "FBEMBED") {
        db.InitClientLibrary(true, false);
    } else if (value == "GDS32") {
        // the InterBase-compatible client: on Linux the Firebird client
        // (libfbclient), InterBase's libgds only where Firebird's is missing
        db.InitClientLibrary(true, true);
    } else {
        db.InitClientLibrary(true, true);
    }
    if (db.OnPreparseNotifyEvent) {
        db.OnPreparseNotifyEvent(*this, "????");
    }
}

// --- the scripter ------------------------------------------------------------------

TcDBScripter_IB::TcDBScripter_IB() : fOutputSQLDA(std::make_unique<TcOutputSQLDA>(*this)) {
    // The table takes ownership of every command added here. The catalogue commands are registered
    // through their own function, between the statistics command and the remaining SET commands.
    auto& table = PreparsedStatements();
    table.Add(std::make_unique<TpsCreateDatabase>());
    table.Add(std::make_unique<TpsDropDatabase>());
    table.Add(std::make_unique<TpsForcedWrite>());
    table.Add(std::make_unique<TpsSetNames>());
    table.Add(std::make_unique<TpsShowStats>());
    RegisterCatalogueCommands(table);
    table.Add(std::make_unique<TpsSetSQLDialect>());
    table.Add(std::make_unique<TpsSetTrimCharFields>());
    table.Add(std::make_unique<TpsSetClientLibrary>());
}

TcDBScripter_IB::~TcDBScripter_IB() {
    // Must run in this destructor and not be left to the base class: once this body has finished,
    // virtual calls no longer reach the Do... overrides of this class.
    Shutdown();
    // The transaction was constructed on *fDB and the database on *fLib, so the transaction goes
    // first. The library, declared before both, is destroyed after them with the remaining
    // members.
    fTA.reset();
    fDB.reset();
}

TcDBScripter_IBView& TcDBScripter_IB::View() {
    // Created on first use and then kept, so callers get the same view for the life of the
    // scripter and must not delete it.
    if (!fView) {
        fView = std::make_unique<TcDBScripter_IBView>(*this);
    }
    return *fView;
}

void TcDBScripter_IB::InitClientLibrary(bool aTryFirebird, bool aTryInterBase) {
    // A loaded library is never replaced, whatever the arguments ask for. To switch, fLib has to
    // be released first, as DoUnPrepareConnect does.
    if (fLib) {
        return;
    }
    if (aTryFirebird) {
        try {
            fLib = std::make_unique<ib::TcIBLibrary>(ib::TcIBLibrary::Kind::Firebird);
            return;
        } catch (const Exception&) {
            // With a fallback allowed, the Firebird load error is dropped and the InterBase load
            // below decides; if that fails too, its error is the one the caller sees. Without a
            // fallback the original error goes out unchanged.
            if (!aTryInterBase) {
                throw;
            }
        }
    }
    if (aTryInterBase) {
        fLib = std::make_unique<ib::TcIBLibrary>(ib::TcIBLibrary::Kind::InterBase);
    }
}

std::string TcDBScripter_IB::ClientLibraryName() const {
    return fLib ? fLib->FileName() : std::string();
}

void TcDBScripter_IB::SetDatabaseFileName(const std::string& aValue) {
    TcDBBaseScripter::SetDatabaseFileName(aValue);
}

// Adds the port only when it differs from 3050, the standard Firebird port, and a server is set.
// Server "srv", port 3051 and file "/data/a.fdb" give "srv/3051:/data/a.fdb"; with port 0 or 3050
// the base class builds the name.
std::string TcDBScripter_IB::DatabaseName() const {
    if (!fServerName.empty() && fPort != 0 && fPort != 3050) {
        return fServerName + "/" + std::to_string(fPort) + ":" + DatabaseFileName();
    }
    return TcDBBaseScripter::DatabaseName();
}

// Rebuilds the attach parameters from the current settings and has to run before DoConnect, which
// passes them on as they are. The list is cleared first, so a reconnect does not send entries
// twice.
void TcDBScripter_IB::DoPrepareConnect() {
    fDBParams.clear();
    fDBParams.emplace_back("user_name", fUserName);
    fDBParams.emplace_back("password", fPassword);
    if (!fRole.empty()) {
        fDBParams.emplace_back("sql_role_name", fRole);
    }
    // Sent only after SetForcedWrite was called. Otherwise the database keeps its own write mode,
    // rather than being switched to the initial false of fForcedWrite.
    if (fSetForcedWrite) {
        fDBParams.emplace_back("force_write", fForcedWrite ? "1" : "0");
    }
    if (!fCharacterSet.empty()) {
        fDBParams.emplace_back("lc_ctype", fCharacterSet);
    }
}

void TcDBScripter_IB::DoConnect() {
    InitClientLibrary(true, true);
    fDB = std::make_unique<ib::TcIBDatabase>(*fLib);
    fDB->Attach(DatabaseName(), fDBParams);
}

void TcDBScripter_IB::DoDisconnect() {
    fTA.reset();
    if (fDB) {
        // Moved into a local first, so fDB is already empty if Detach throws and the object is
        // destroyed either way. The transaction is dropped before this because it refers to the
        // database.
        std::unique_ptr<ib::TcIBDatabase> db = std::move(fDB);
        db->Detach();
    }
}

// Releases in reverse order of construction, since each object holds on to the next one. Freeing
// the library here is also what lets a later InitClientLibrary choose another one.
void TcDBScripter_IB::DoUnPrepareConnect() {
    fTA.reset();
    fDB.reset();
    fLib.reset();
}

// Wraps an attachment the host has already opened instead of opening one, so no connect parameters
// are used. Unlike DoConnect, it sets fConnected and fires OnConnected itself. The cast is
// unchecked: aHandle must really point to an IAttachment.
void TcDBScripter_IB::DoAttachDatabaseHandle(const std::string& aName, void* aHandle) {
    InitClientLibrary(true, true);
    fDB = std::make_unique<ib::TcIBDatabase>(*fLib);
    fDB->AttachHandle(static_cast<Firebird::IAttachment*>(aHandle));
    fConnected = true;
    if (OnConnected) {
        OnConnected(*this, aName);
    }
}

// Needs fDB in place, so a database handle must be attached or a connection opened first. aHandle
// must point to an ITransaction, as the cast does not check it.
void TcDBScripter_IB::DoAttachTransactionHandle(void* aHandle) {
    fTA = std::make_unique<ib::TcIBTransaction>(*fDB);
    fTA->AttachHandle(static_cast<Firebird::ITransaction*>(aHandle));
}

// Translates the three transaction options into parameter names, in the order isolation, access,
// locking. Snapshot with read-write access and waiting gives "concurrency", "write", "wait". The
// options are read at each start, so a change affects the next transaction and not the running
// one.
void TcDBScripter_IB::DoStartTransaction() {
    fTA = std::make_unique<ib::TcIBTransaction>(*fDB);
    auto& params = fTA->Params();
    switch (fTransactionIsolationLevel) {
    case TcDBScripter_TransactionIsolationLevel::tiSnapshot:
        params.push_back("concurrency");
        break;
    case TcDBScripter_TransactionIsolationLevel::tiReadCommittedRecVersion:
        params.push_back("read_committed");
        params.push_back("rec_version");
        break;
    case TcDBScripter_TransactionIsolationLevel::tiReadCommittedNoRecVersion:
        params.push_back("read_committed");
        params.push_back("no_rec_version");
        break;
    }
    params.push_back(fTransactionAccessMode == TcDBScripter_TransactionAccessMode::taReadWrite ? "write"
                                                                                               : "read");
    params.push_back(fTransactionLockingMode == TcDBScripter_TransactionLockingMode::tlWait ? "wait"
                                                                                            : "nowait");
    try {
        fTA->Start();
    } catch (...) {
        // Drops the object that failed to start. DoCommit and DoRollback take a non-null fTA to
        // mean there is a transaction to end.
        fTA.reset();
        throw;
    }
}

void TcDBScripter_IB::DoCommit() {
    if (fTA) {
        // If Commit throws, the reset below is skipped and fTA stays, so the transaction can still
        // be rolled back. Without a transaction the call does nothing.
        fTA->Commit();
        fTA.reset();
    }
}

void TcDBScripter_IB::DoRollback() {
    if (fTA) {
        // Taken out of fTA before the call, the opposite of DoCommit: even when Rollback throws,
        // the object is gone and a new transaction can be started.
        std::unique_ptr<ib::TcIBTransaction> ta = std::move(fTA);
        ta->Rollback();
    }
}

void TcDBScripter_IB::DoClearOutput() {
    fOutputSQLDA->Clear();
}

void TcDBScripter_IB::CreateDatabase() {
    CreateDatabase(fPageSize, {});
}

// Turns the settings into create parameters. "lc_ctype" is the character set of this connection,
// while "set_db_charset" becomes the default of the new database, so the two may differ. With no
// connection character set, page size 8192, default UTF8 and dialect 3, the list is user_name,
// password, page_size=8192, set_db_charset=UTF8, sql_dialect=3.
void TcDBScripter_IB::CreateDatabase(int aPageSize, const std::string& aDefaultCharacterSet) {
    ib::TcIBParams params;
    if (!fCharacterSet.empty()) {
        params.emplace_back("lc_ctype", fCharacterSet);
    }
    params.emplace_back("user_name", fUserName);
    params.emplace_back("password", fPassword);
    if (aPageSize > 0) {
        params.emplace_back("page_size", std::to_string(aPageSize));
    }
    if (!aDefaultCharacterSet.empty()) {
        params.emplace_back("set_db_charset", aDefaultCharacterSet);
    }
    params.emplace_back("sql_dialect", std::to_string(fSQLDialect));
    CreateDatabase(params);
}

void TcDBScripter_IB::CreateDatabase(const ib::TcIBParams& aParams) {
    // Closes the current connection before anything else, because fDB is about to be replaced. It
    // is closed even if the create then fails.
    Disconnect();
    try {
        InitClientLibrary(true, true);
        fDB = std::make_unique<ib::TcIBDatabase>(*fLib);
        // Raised for the whole create, including the OnConnected handler, and cleared on both the
        // normal and the failing path so that it cannot outlast this call.
        fDoNotStartTransaction = true;
        DoPrepareConnect();
        ib::TcIBParams params = aParams;
        if (fSetForcedWrite) {
            params.emplace_back("force_write", fForcedWrite ? "1" : "0");
        }
        fDB->Create(DatabaseName(), params);
        // Set before OnConnected, so the handler sees a connected scripter. If the handler throws,
        // the catch below undoes the connection, although the database has been created by then.
        fConnected = true;
        fExternalDBHandle = false;
        if (OnConnected) {
            OnConnected(*this, DatabaseName());
        }
        fDoNotStartTransaction = false;
    } catch (...) {
        fConnected = false;
        DoUnPrepareConnect();
        fDoNotStartTransaction = false;
        throw;
    }
}

void TcDBScripter_IB::DropDatabase() {
    if (!fConnected) {
        return;
    }
    if (fTransactionStarted) {
        // Open work is rolled back, not committed, before the database is removed.
        Rollback();
    }
    try {
        fDB->Drop();
    } catch (Exception& e) {
        std::string message = e.Message();
        StripErrorPrefixes(message);
        if (!fSuppressExceptions) {
            // The exception is caught by reference, so the plain rethrow below carries the
            // shortened message. In suppressed mode the message goes to fLastOutput instead and
            // the method returns still connected, which is how TpsDropDatabase::Execute recognises
            // a failed drop.
            e.SetMessage(message);
            throw;
        }
        fLastOutput = message;
        return;
    }
    Disconnect();
}

void TcDBScripter_IB::FetchRecords(ib::TcIBStatement& aStatement, bool aSingleRow) {
    // Without output columns there is nothing to fetch: the row count stays at the 0 set by
    // DoExecuteStatement and the last message is left alone.
    if (aStatement.Columns().empty()) {
        return;
    }
    fStatementStarted = TickCount();
    int count = 0;
    bool asked = false;
    while (aStatement.Fetch()) {
        ++count;
        fOutputSQLDA->InitRecord(aStatement);
        // Asked after the row has been stored. With a limit of 100 the question comes once, when
        // row 100 is already in the result; answering No keeps those 100 rows and reports 100.
        if (fWarnOnRecordsReturned > 0 && count == fWarnOnRecordsReturned && Owner && !asked) {
            asked = true;
            // Stops the clock while the user thinks: the time so far is added up here and a new
            // interval begins after the answer, so waiting does not count as elapsed time.
            fStatementElapsed += TickCount() - fStatementStarted;
            const bool goOn = Owner("Warning", Format("Returned %d records, continue?", {count}));
            fStatementStarted = TickCount();
            if (!goOn) {
                break;
            }
        }
        if (aSingleRow) {
            break;
        }
    }
    // Adds the last interval to the execution time that DoExecuteStatement has already put in
    // fStatementElapsed, so the total covers execute and fetch.
    fStatementElapsed += TickCount() - fStatementStarted;
    if (fShowRecordCount) {
        fLastOutput =
            count == 1 ? std::string("Returned 1 record.") : Format("Returned %d records.", {count});
    }
    fRecordCount = count;
}

// Prepares, runs and reports one statement; both a database and a transaction must exist, as they
// are dereferenced without a test. The statement type reported by the server, not the text,
// decides what happens after execution. Results go to fields rather than to a return value, and
// they are reset at the start so nothing is carried over from the previous statement.
void TcDBScripter_IB::DoExecuteStatement(const std::string& aStatement) {
    fOutputSQLDA->Initialize();
    ib::TcIBCounters before;
    if (fShowStats) {
        // Taken before Prepare, so the counters reported at the end include the work of preparing.
        // The elapsed time does not, as its clock starts just before Execute.
        before = fDB->ReadCounters();
    }
    fRowsAffected = 0;
    fRecordCount = 0;
    fStatementElapsed = 0;
    ib::TcIBStatement statement(*fDB, *fTA);
    statement.Prepare(aStatement, static_cast<unsigned>(fSQLDialect));
    statement.SetInputs(std::move(fInternalQueryValues));
    // A moved-from vector has no guaranteed content. Clearing it makes sure the next statement
    // does not bind these values again.
    fInternalQueryValues.clear();
    fLastPlan = fShowPlan != TcDBScripter_ShowPlan::spOff ? statement.Plan() : std::string();
    // With spOnly the statement is prepared for its plan but never executed: no data changes, and
    // the row counts and elapsed time stay 0.
    if (fShowPlan != TcDBScripter_ShowPlan::spOnly) {
        fOutputSQLDA->AllocateStructure(statement);
        fStatementStarted = TickCount();
        statement.Execute();
        fStatementElapsed = TickCount() - fStatementStarted;
        const unsigned type = statement.StatementType();
        switch (type) {
        case isc_info_sql_stmt_select:
        case isc_info_sql_stmt_select_for_upd:
            FetchRecords(statement, false);
            break;
        case isc_info_sql_stmt_insert:
            fRowsAffected = static_cast<int>(statement.InsertCount());
            fLastOutput = Format("%d row(s) inserted.", {fRowsAffected});
            break;
        case isc_info_sql_stmt_update:
            fRowsAffected = static_cast<int>(statement.UpdateCount());
            fLastOutput = Format("%d row(s) updated.", {fRowsAffected});
            break;
        case isc_info_sql_stmt_delete:
            fRowsAffected = static_cast<int>(statement.DeleteCount());
            fLastOutput = Format("%d row(s) deleted.", {fRowsAffected});
            break;
        case isc_info_sql_stmt_ddl:
            if (fAutoCommitDDL) {
                fTransactionWasStarted = false;
                fLastOutput = "DDL executed, transaction committed.";
            }
            break;
        case isc_info_sql_stmt_exec_procedure:
            // A procedure run this way returns at most one row, so fetching stops after the first.
            FetchRecords(statement, true);
            break;
        case isc_info_sql_stmt_start_trans:
            fLastOutput = "Transaction started.";
            break;
        case isc_info_sql_stmt_commit:
        case isc_info_sql_stmt_rollback:
            fLastOutput =
                type == isc_info_sql_stmt_commit ? "Transaction committed." : "Transaction rolled back.";
            // the statement ends the engine's transaction; one kept open by
            // RETAIN is ended here, so the next statement starts a fresh one
            if (fTA->Active()) {
                type == isc_info_sql_stmt_commit ? fTA->Commit() : fTA->Rollback();
            }
            // Releases the finished transaction together with its started flag; the two must
            // agree, or a later statement would run on a transaction that has already ended.
            fTA.reset();
            fTransactionStarted = false;
            fTransactionWasStarted = true;
            break;
        case isc_info_sql_stmt_set_generator:
            fLastOutput = "Generator set.";
            break;
        case isc_info_sql_stmt_savepoint:
            fLastOutput = "Savepoint set.";
            break;
        default:
            fLastOutput = "Statement executed.";
            break;
        }
        // Replaces the message FetchRecords may have set, such as "Returned 0 records." It also
        // applies to a procedure without output columns, for which FetchRecords returns early.
        if ((type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_exec_procedure) &&
            fRecordCount == 0) {
            fLastOutput = "No records returned.";
        }
    }
    if (fShowStats) {
        // The figures are differences between two readings, so reads going from 120 to 150 print
        // as 30. Elapsed time is kept in milliseconds and divided here: 1250 prints as 1.25 sec.
        const ib::TcIBCounters after = fDB->ReadCounters();
        fLastStats = Format("\r\nRecords returned: %d \r\n", {fRecordCount}) +
                     Format("Elapsed time: %.2f sec\r\n", {fStatementElapsed / 1000.0}) +
                     Format("Reads from memory buffer: %d\r\n", {after.Fetches - before.Fetches}) +
                     Format("Writes to memory buffer: %d\r\n", {after.Marks - before.Marks}) +
                     Format("Page reads: %d\r\n", {after.Reads - before.Reads}) +
                     Format("Page writes: %d\r\n", {after.Writes - before.Writes}) +
                     Format("Delta Server memory: %d\r\n", {after.CurrentMemory - before.CurrentMemory});
    } else {
        fLastStats.clear();
    }
    fLastRecordCount = fRecordCount;
}

void TcDBScripter_IB::ExecuteInternalQuery(const std::string& aSQL, std::vector<std::string> aValues) {
    // The user's settings are saved before the internal mode is switched on, and restored on both
    // exits, so a catalogue query leaves no trace in how later statements are shown.
    const bool trim = fTrimCharFields;
    const bool header = fShowRecordHeader;
    SetExecuteInternal(true);
    fTrimCharFields = true;
    // Handed over through a field because ExecuteStatement takes only the SQL text;
    // DoExecuteStatement picks the values up after Prepare.
    fInternalQueryValues = std::move(aValues);
    try {
        ExecuteStatement(aSQL);
    } catch (...) {
        // Execution may fail before the values were taken over, for example in Prepare. Left in
        // place, they would be bound to the next statement.
        fInternalQueryValues.clear();
        fTrimCharFields = trim;
        fShowRecordHeader = header;
        SetExecuteInternal(false);
        throw;
    }
    fInternalQueryValues.clear();
    fTrimCharFields = trim;
    fShowRecordHeader = header;
    SetExecuteInternal(false);
}

std::unique_ptr<TcDDLExtract> TcDBScripter_IB::GetExtractInstance() {
    AutoStartTransaction();
    return std::make_unique<TcDDLExtract>(*this);
}

} // namespace vor
