/*
 * Runs long operations as one unit of work and builds the cache database as such an operation.
 * TcAlgorithms::Run opens the transactions, sums the steps, executes the algorithms in the order
 * they were added and commits after the last one; an error rolls back and is raised again.
 * TcCreateCacheDB::Execute collects definitions in a copier, runs the checks, creates the
 * structure, fills it and then works on the filled tables. Its helpers share fCacheDB, which
 * Execute sets once the structure exists. The result is stored, dropped and loaded again, so the
 * session receives the copy that came back from storage.
 */
#include "platform/cachedb/create_cache_db.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/sql_split.hpp"
#include "platform/cachedb/cache_compiled_code.hpp"
#include "platform/cachedb/cache_db_catalog.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/cache_storage.hpp"
#include "platform/cachedb/derived_metadata.hpp"
#include "platform/cachedb/interbase_to_memdb.hpp"
#include "platform/cachedb/query_analyzer.hpp"

namespace vor {

// ------------------------------------------------------------- algorithms

void TcAlgorithm::NextStep(int32_t aStepSize) {
    // An algorithm that was not added to a runner has nowhere to report, so its steps are dropped.
    if (fAlgorithms) fAlgorithms->NextStep(aStepSize);
}

// The back pointer lets the algorithm's own NextStep reach this runner, so the runner must stay at
// the same address while the algorithm works. aAlgorithm must not be null, as it is dereferenced
// before it is stored.
void TcAlgorithms::AddAlgorithm(std::unique_ptr<TcAlgorithm> aAlgorithm) {
    aAlgorithm->fAlgorithms = this;
    fAlgorithms.push_back(std::move(aAlgorithm));
}

// fMaximum is the sum taken in Run, so the position ends there only when the algorithms report as
// many steps as their NrSteps promised. With two algorithms of 10 steps each, the first ends at 10
// of 20.
void TcAlgorithms::NextStep(int32_t aStepSize) {
    fPosition += aStepSize;
    if (OnProgress) OnProgress(fPosition, fMaximum);
}

void TcAlgorithms::Label(const std::string& aEnglish, const std::string& aDutch) {
    if (OnLabel) OnLabel(fLanguage == lNL ? aDutch : aEnglish);
}

void TcAlgorithms::Run(TShiftState aShiftState) {
    Label("Initializing...", "Initialiseren...");
    try {
        // The transactions are started before NrSteps is asked, so an algorithm may read the
        // database to count its steps.
        for (auto& algorithm : fAlgorithms)
            algorithm->Transaction().StartTransaction();
        fMaximum = 0;
        for (auto& algorithm : fAlgorithms)
            fMaximum += algorithm->NrSteps();
        for (auto& algorithm : fAlgorithms) {
            if (OnLabel) OnLabel(algorithm->Title());
            algorithm->Execute(aShiftState);
        }
        // The commits wait until every Execute has returned, so a failure in a later algorithm
        // also undoes the work of the earlier ones.
        Label("Saving changes", "Opslaan");
        for (auto& algorithm : fAlgorithms)
            algorithm->Transaction().Commit(true);
    } catch (...) {
        Label("Cancelling changes. Click this text to close this screen.",
              "Ongedaan maken. Klik met de muis op deze tekst om dit scherm te sluiten.");
        for (auto& algorithm : fAlgorithms) {
            // Each rollback has its own try, so one that fails does not keep the remaining
            // transactions from being rolled back.
            try {
                algorithm->Transaction().Rollback(true);
            } catch (...) {
                // the first error is the one to report
            }
        }
        fFinished = true;
        // Passes on the original exception with its type intact; an EAbort raised by the checks of
        // a build takes this path as well.
        throw;
    }
    Label("Done", "Klaar");
}

// --------------------------------------------------------- the cache build

namespace {

//! Columns of system tables that the cache leaves out.
std::vector<std::string> ExcludedColumns(const std::string& aTable) {
    // Table names are compared exactly, so only the upper-case spelling gets its exclusions; a
    // name that matches none gets an empty list.
    static const std::vector<std::string> cDelta = {"DeltaState", "DeltaComment"};
    if (aTable == "ORV$TABLE" || aTable == "ORV$DOMAIN" || aTable == "ORV$COLUMN" || aTable == "ORV$INDEX" ||
        aTable == "ORV$FOREIGNKEY")
        return cDelta;
    if (aTable == "ORV$USER") return {"Password_"};
    if (aTable == "ORV$VIEW") return {"ViewCodeScript"};
    if (aTable == "ORV$PROCESS")
        return {"DESCRIPTIONTIMING",     "DESCRIPTIONACTIONS",      "DESCRIPTIONAPPLICATION",
                "DESCRIPTIONEXCEPTIONS", "DESCRIPTIONORGANISATION", "DESCRIPTIONTECHNICAL",
                "DESCRIPTIONREMARKS"};
    return {};
}

// The include is a list of macro calls. Only the table macro produces code here, one emplace_back
// per table; the column, index and end macros expand to nothing. They are undefined afterwards so
// that another include of the list can give them a different meaning. The vector is built once, on
// the first call.
const std::vector<std::string>& MirroredTables() {
    static const std::vector<std::string> cTables = [] {
        std::vector<std::string> tables;
#define VOR_MAP_TABLE(T, I) tables.emplace_back(I);
#define VOR_MAP_COLUMN(T, C, I, V)
#define VOR_MAP_INDEX(T, C, I, K)
#define VOR_MAP_END()
#include "platform/cachedb/cache_db_mapping_list.inc"
#undef VOR_MAP_TABLE
#undef VOR_MAP_COLUMN
#undef VOR_MAP_INDEX
#undef VOR_MAP_END
        return tables;
    }();
    return cTables;
}

// Reduces a stored query type to its first letter: "F" padded with blanks gives "F". A blank type
// counts as "C".
std::string TypeOf(const TcQuery& aQuery, int aField) {
    const std::string type = TrimRight(aQuery.Fields(aField).AsString());
    return type.empty() ? "C" : type.substr(0, 1);
}

// Not owned: whoever installs the object must keep it alive for as long as a build may use it.
std::atomic<IcCacheBuildScripts*> gCacheBuildScripts{nullptr};

} // namespace

void InstallCacheBuildScripts(IcCacheBuildScripts* aScripts) noexcept {
    gCacheBuildScripts = aScripts;
}

IcCacheBuildScripts& CacheBuildScripts() {
    IcCacheBuildScripts* scripts = gCacheBuildScripts.load();
    // a build without them would store a cache without compiled code
    if (!scripts)
        RaiseInternalError("TcCreateCacheDB.Execute", "No script steps are installed for the cache build.");
    return *scripts;
}

TcCreateCacheDB::TcCreateCacheDB(TcTransaction& aTransaction, IcCacheDBBuildSession& aSession)
    : TcAlgorithm(aTransaction), fSession(aSession) {}

TcCreateCacheDB::~TcCreateCacheDB() = default;

// Must equal the number of NextStep(fStepSize) calls in Execute, ten in all; a step added there
// without a change here takes the position past the maximum.
int32_t TcCreateCacheDB::NrSteps() {
    fStepSize = 1;
    return 10;
}

std::string TcCreateCacheDB::Title() {
    if (fSession.DevelopmentMode()) return "Creating Cache.";
    return fSession.Language() == lNL ? "Bezig met het verwerken en publiceren van de stamgegevens."
                                      : "The base information is being published.";
}

void TcCreateCacheDB::AddSystemTables(TcInterBaseToMemDB& aCopier) {
    for (const std::string& table : MirroredTables()) {
        const std::vector<std::string> excluded = ExcludedColumns(table);
        if (excluded.empty())
            aCopier.AddTable(table);
        else
            aCopier.AddTableWithColumnExclusion(table, excluded);
    }
}

// The session's checks and the library checks are handed one message list and one fatal flag.
// Without messages the build goes on, whatever the flag says. With messages, a silent build stops
// only when the flag is set, an interactive build outside development mode stops when it is set
// and asks otherwise, and an interactive developer is asked in both cases.
void TcCreateCacheDB::ExecuteChecks(IcCacheBuildScripts& aScripts) {
    std::vector<std::string> messages;
    bool fatal = false;
    fSession.CreateAppCache_ExecuteChecks(Transaction(), messages, fatal);
    aScripts.ExecuteLibraryChecks(*this, messages, fatal);
    if (messages.empty()) return;
    const bool dutch = fSession.Language() == lNL;
    // A fatal check stops the build. A silent build has nobody to show the
    // errors to or to ask: it stops with them as its error rather than going
    // on; a developer is asked below.
    if (fatal && (fSession.Silent() || !fSession.DevelopmentMode())) {
        std::string text =
            dutch ? "De volgende foutmeldingen moeten opgelost worden voordat er verder gegaan kan "
                    "worden:\r\n"
                  : "Cannot continue before these errors are removed:\r\n";
        for (const std::string& message : messages)
            text += message + "\r\n";
        // A silent build carries the messages in the error itself; otherwise they have been shown
        // by the time EAbort ends the build.
        if (fSession.Silent()) RaiseUserError(text);
        fSession.ShowMessage(text);
        throw EAbort();
    }
    if (!fSession.Silent()) {
        std::string text;
        for (const std::string& message : messages)
            text += (text.empty() ? "" : "\r\n") + message;
        text += std::string("\r\n") + (dutch ? "Doorgaan?" : "Continue?");
        if (!fSession.Confirm(text)) throw EAbort();
    }
}

// Registers the queries of types "D", "C" and "Z" with the copier. Fixed-rows queries ("F") are
// left to CreateFixedRowsTables, and other types are skipped.
void TcCreateCacheDB::AddCachedQueries(TcInterBaseToMemDB& aCopier) {
    std::unique_ptr<TcQuery> query = Transaction().ExecQry(
        "SELECT Identifier, Orv$CachedQueryType Type_, LinkToMaster, SQL FROM Orv$CachedQuery");
    const bool include = aCopier.fIncludeDatasetsInMappingFile;
    // The flag is off while the queries are added and gets its earlier value back after the loop,
    // so later additions to the copier find the setting unchanged.
    aCopier.fIncludeDatasetsInMappingFile = false;
    for (; !query->Eof(); query->Next()) {
        const std::string type = TypeOf(*query, 1);
        if (type != "D" && type != "C" && type != "Z") continue;
        const std::string sql = ExtractLastStatementFromSQL(query->Fields(3).AsString(), ";");
        const std::string identifier = TrimRight(query->Fields(0).AsString());
        // A "C" query whose identifier starts with SYS_ becomes a lookup query; the others pass
        // the name "Key" with field 0, their first column. The fourth argument is true unless
        // LinkToMaster is "Y", so a blank gives true as well.
        if (type == "C" && StartsText("SYS_", identifier))
            aCopier.AddLookupQuery(identifier, sql);
        else
            aCopier.AddQuery(identifier, sql, "Key", TrimRight(query->Fields(2).AsString()) != "Y", {0},
                             type == "C");
    }
    aCopier.fIncludeDatasetsInMappingFile = include;
}

// Execute calls this after CreateStructure and before CreatePopulation, so the options are in
// place when the rows arrive. A table or column that the cache lacks is passed over without an
// error.
void TcCreateCacheDB::SetColumnOptions() {
    auto caseInsensitive = [&](const char* aTable, const char* aColumn) {
        if (TcmTable* table = fCacheDB->TableByIdentifier(aTable))
            if (const int32_t column = table->ColumnByIdentifier(aColumn); column >= 0)
                table->Columns(column)->CaseInsensitive = true;
    };
    caseInsensitive("ORV$REGISTRYKEY", "Name");
    caseInsensitive("ORV$REGISTRYSECTION", "Name");
    caseInsensitive("ORV$FILTER", "identifier");
    for (const char* table :
         {"ORV$TABLE", "ORV$DOMAIN", "ORV$COLUMN", "ORV$INDEX", "ORV$FOREIGNKEY", "ORV$VIEW"})
        caseInsensitive(table, "Identifier");
    for (const char* table :
         {"ODB$REPORTPARAM", "ORV$PAGETEMPLATEPARAM", "ORV$REPORTTEMPLATE", "ORV$PAGETEMPLATE"})
        caseInsensitive(table, "IDENTIFIER");
    if (TcmTable* pages = fCacheDB->TableByIdentifier("ORV$PAGETEMPLATE"))
        if (const int32_t column = pages->ColumnByIdentifier("DATA"); column >= 0)
            pages->Columns(column)->DelayBlobRetrieval = true;
    // the cached queries are records of their own class
    if (TcmTable* queries = fCacheDB->TableByIdentifier("ORV$CACHEDQUERY"))
        queries->SetRecordClass(CachedQueryClass());
}

TcmTable& CreateFixedRowsTable(TcTransaction& aTA, TcCacheDB& aCacheDB, int32_t aCachedQueryID,
                               const std::string& aIdentifier) {
    auto table =
        std::make_unique<TcmTable>(aCacheDB.NrTables(), UpperCase(TrimRight(aIdentifier)), &aCacheDB);
    for (const char* name : {"KeyValue", "DisplayValue"})
        table->AddColumn(std::make_unique<TcmColumn>(table.get(), mdtVarChar, name, name, name, true, false,
                                                     true, true, false, 30, 80, 0, false, false));
    table->AddIndex("Key", true, {0});
    // The reference is taken before the move and stays valid after it, because the unique_ptr
    // hands over the same object.
    TcmTable& added = *table;
    aCacheDB.AddTable(std::move(table));
    LoadFixedRows(aTA, added, aCachedQueryID);
    return added;
}

void LoadFixedRows(TcTransaction& aTA, TcmTable& aTable, int32_t aCachedQueryID) {
    // The query runs before the old rows are removed, so a statement that fails leaves the table
    // as it was.
    std::unique_ptr<TcQuery> rows = aTA.ExecQry(
        Format("SELECT KeyValue, DisplayValue FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery=%d ORDER BY "
               "DisplayValue",
               {aCachedQueryID}));
    aTable.KillAll();
    for (; !rows->Eof(); rows->Next())
        aTable.Add(std::vector<std::string>{TrimRight(rows->Fields(0).AsString()),
                                            TrimRight(rows->Fields(1).AsString())});
}

// Runs after CreatePopulation, since these tables are unknown to the copier and get their rows
// from LoadFixedRows instead.
void TcCreateCacheDB::CreateFixedRowsTables() {
    std::unique_ptr<TcQuery> query =
        Transaction().ExecQry("SELECT ID, Identifier, Orv$CachedQueryType Type_, SQL FROM Orv$CachedQuery");
    for (; !query->Eof(); query->Next())
        if (TypeOf(*query, 2) == "F")
            CreateFixedRowsTable(Transaction(), *fCacheDB, query->Fields(0).AsInteger(),
                                 query->Fields(1).AsString());
}

// Each table is reported once, at its first appearance: a statement that names tables 5, 7 and 5
// again gives 5, 7.
std::vector<int32_t> TcCreateCacheDB::TablesReadBy(const std::string& aSQL, TcCacheDB& aCacheDB) {
    // The query analyzer reads the statement against the metadata of the
    // cache being built; a table it does not know has no ID.
    TcCacheDBMetadataCatalog catalog(aCacheDB);
    std::vector<int32_t> result;
    for (const TcQueryTableInfo& table : AnalyzeQuery(catalog, aSQL).Tables)
        if (table.ID > 0 && std::find(result.begin(), result.end(), table.ID) == result.end())
            result.push_back(table.ID);
    return result;
}

// Writes one row for each pair of a cached query and a table it reads. It goes through the rows of
// ORV$CACHEDQUERY in the cache, so it has to run after the population; when either table is absent
// it does nothing.
void TcCreateCacheDB::CreateDependencies() {
    TcmTable* queries = fCacheDB->TableByIdentifier("ORV$CACHEDQUERY");
    TcmTable* dependencies = fCacheDB->TableByIdentifier("ODB$CACHEDQUERYDEPENDANCY");
    if (!queries || !dependencies) return;
    const int32_t unique = dependencies->IndexByIdentifier("UC1_ODB$CACHEDQUERYDEPENDANCY");
    const int32_t idColumn = dependencies->ColumnByIdentifier("ID");
    const int32_t tableColumn = dependencies->ColumnByIdentifier("ORV$TABLE");
    const int32_t queryColumn = dependencies->ColumnByIdentifier("ORV$CACHEDQUERY");
    const int32_t sqlColumn = queries->ColumnByIdentifier("SQL");
    const int32_t queryID = queries->ColumnByIdentifier("ID");
    const int32_t queryIdentifier = queries->ColumnByIdentifier("IDENTIFIER");
    int32_t counter = 0;
    for (int32_t i = 0; i < queries->Count(); ++i) {
        TcmRecord* query = queries->Records(i);
        const std::string sql = ExtractLastStatementFromSQL(
            query->IsNull(sqlColumn) ? std::string() : query->GetAsMemo(sqlColumn), ";");
        if (TrimRight(sql).empty()) continue;
        try {
            const std::string id = query->GetAsString(queryID);
            for (const int32_t table : TablesReadBy(sql, *fCacheDB)) {
                const std::string tableID = std::to_string(table);
                // The key is given as table first, query second. A pair that is already present is
                // skipped; without the index this test is not made.
                if (unique >= 0 && dependencies->Find(unique, std::vector<std::string>{tableID, id}))
                    continue;
                TcmRecordPtr row(dependencies->NewRecord());
                row->SetAsNumeric(idColumn, ++counter);
                row->SetAsString(tableColumn, tableID);
                row->SetAsString(queryColumn, id);
                // The smart pointer lets go only after Add has returned, so a row whose Add throws
                // is still freed.
                dependencies->Add(row.get());
                row.release();
            }
        } catch (Exception& error) {
            // The caught object itself is changed, so the rethrow carries the query's identifier
            // in its message. If a developer confirms, the loop goes on with the next query and
            // the rows already added stay.
            error.SetMessage(error.Message() + " (" + query->Nvl(queryIdentifier, "") + ")");
            if (fSession.DevelopmentMode() &&
                fSession.Confirm(error.Message() + "\r\nIgnore the exception and continue?"))
                continue;
            throw;
        }
    }
}

// Each phase uses what the one before it left: the checks come before the structure, the column
// options before the rows, the dependencies after them, and the stamp before the store. An
// exception in any phase reaches Run, which rolls back.
void TcCreateCacheDB::Execute(TShiftState aShiftState) {
    const int32_t metaVersion = fSession.MetaVersion();
    // The same flag goes to the store and to the load further down, and the two have to agree.
    // Meta version 29 gives true, 30 gives false.
    const bool lzh = metaVersion < 30;
    IcCacheBuildScripts& scripts = CacheBuildScripts();
    // the scripts are compiled without debug information; the switch is
    // restored however the build ends
    struct TDebugSwitch {
        IcCacheBuildScripts& Scripts;
        // The braces below set only Scripts; Saved then gets its value from this call, which
        // switches the setting off and answers the old one.
        bool Saved = Scripts.SwitchDebugInfo(false);
        ~TDebugSwitch() { Scripts.SwitchDebugInfo(Saved); }
    } debugSwitch{scripts};
    fSession.ClearCompiledScriptCache();
    NextStep(fStepSize);

    TcInterBaseToMemDB copier(Transaction(), fSession.DevelopmentMode());
    copier.OnConfirm = [this](const std::string& aQuestion) { return fSession.Confirm(aQuestion); };
    copier.AddColumnExclusion("Orv$Sync");
    if (fSession.DevelopmentMode() && (aShiftState & ssCtrl) && (aShiftState & ssAlt)) {
        copier.fSystemMappingPath = MappingFolder;
        copier.fSystemMappingFile = "_lCacheDBMapping";
        copier.fSystemMappingRoutine = "CreateCacheDBMapping";
    }
    AddSystemTables(copier);
    // Only the definitions that the session adds between these two assignments are marked as
    // application specific; the system tables before them and the cached queries after them are
    // not.
    copier.fApplicationSpecific = true;
    fSession.CreateAppCache_AddDefinitions(copier);
    copier.fApplicationSpecific = false;
    ExecuteChecks(scripts);
    copier.InitCache();
    AddCachedQueries(copier);
    NextStep(fStepSize);

    // fBuilt owns the database and fCacheDB is the plain pointer the helpers use. The static_cast
    // relies on CacheDBClass() producing a TcCacheDB.
    fBuilt.reset(static_cast<TcCacheDB*>(copier.CreateStructure(CacheDBClass())));
    fCacheDB = fBuilt.get();
    CreateCacheDBMapping(metaVersion, *fCacheDB);
    SetColumnOptions();
    fSession.CreateAppCache_AfterStructureCreation(Transaction(), *fCacheDB);
    NextStep(fStepSize);

    copier.CreatePopulation();
    CreateFixedRowsTables();
    fCacheDB->InitSession(&fSession, &Transaction());
    NextStep(fStepSize);

    CreateDependencies();
    NextStep(fStepSize);
    // Pass 0 runs before the derived settings are worked out; the views of pass 1 wait for
    // DeriveAllMetaData and can rely on its rows.
    scripts.CompileScripts(*this, 0);
    NextStep(fStepSize);

    DeriveAllMetaData();
    NextStep(fStepSize);
    scripts.CompileScripts(*this, 1);
    NextStep(fStepSize);

    // what the compiled code of this cache was built for
    WriteCacheStamp(*fCacheDB, CurrentCacheStamp(metaVersion));
    fCacheDB->Init(); // the cached-query records take their variables from their filled rows
    FetchCachedQueriesAndStoreCacheDB(Transaction(), cCacheDBIdentifier, *fCacheDB, lzh, false);
    NextStep(fStepSize);

    // The plain pointer is cleared before its object is destroyed. From here on CacheDB() answers
    // null, and the session gets what is read back through the same transaction that stored it.
    fCacheDB = nullptr;
    fBuilt.reset();
    const TcmCustomClassDefinitions definitions = fSession.CustomCacheDBClassDefinitions();
    std::unique_ptr<TcmDatabase> loaded = RetrieveMemDBFromDatabaseOrFile(
        false, true, {}, &definitions, lzh, cCacheDBIdentifier, &Transaction(), -1);
    auto* cacheDB = dynamic_cast<TcCacheDB*>(loaded.get());
    if (!cacheDB)
        RaiseInternalError("TcCreateCacheDB.Execute", "The stored cache did not load as a cache database.");
    // Ownership moves only after the cast has succeeded; until then loaded frees a database of the
    // wrong class when the error leaves this method.
    loaded.release();
    fSession.SetCacheDB(std::unique_ptr<TcCacheDB>(cacheDB));
    if (fSession.DevelopmentMode()) PruneStoredMemDB(Transaction(), cCacheDBIdentifier);
    NextStep(fStepSize);
}

} // namespace vor
