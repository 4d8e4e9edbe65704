// vorcache: builds the cache database of a project database and stores it,
// loads the stored cache (through a cache file when given) and prints one of
// its tables or cached queries as tab-separated text.
//
// The password is never taken from the command line: it comes from the
// environment variable VOR_PASSWORD (the embedded engine, a database path
// without a host, checks none, but one must be given).
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "firebird/fb_database.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/cache_storage.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"

namespace {

using namespace vor;

// One command runs per process: Run parses the arguments, takes the password from the environment,
// connects, and settles the meta version before any command starts, because both the builder and
// the loader need it. The build command hands a TToolSession to the builder and reads the finished
// cache back from it. The load, dump and query commands share LoadStored and work on the one cache
// it returns. Results go to standard output, while progress labels and failures go to standard
// error, so the tables can be piped.
const TcProgramUsage kUsage{
    "vorcache", "builds, stores, loads and dumps the cache database of a project database.",
    "usage: vorcache DATABASE COMMAND [ARGUMENT] [-u USER] [-m METAVERSION]\n"
    "  build          build the cache from the system tables and store it as a new CACHEDB row\n"
    "  load [FILE]    load the newest stored cache (through the cache file FILE) and summarise it\n"
    "  dump TABLE     print a table of the stored cache\n"
    "  query NAME     print the rows of a cached query (fetched when it has none yet)\n"
    "  The password comes from VOR_PASSWORD; the user defaults to SYSDBA and the meta\n"
    "  version to the database's registry value VORLANE/METAVERSION.\n"};

// The smallest session the cache builder can work with: it carries the meta version in and the new
// cache out, and otherwise only remembers the changed flag. Development mode is fixed to off.
class TToolSession : public IcCacheDBBuildSession {
public:
    explicit TToolSession(int32_t aMetaVersion) : fMetaVersion(aMetaVersion) {}
    bool CacheDBChanged() const override { return fChanged; }
    void SetCacheDBChanged(bool aValue) override { fChanged = aValue; }
    // Does nothing, as this session keeps no lookup data that a changed definition could make
    // stale.
    void HandleLookupDefinitionChange(const std::string&) override {}
    TcCacheDB* CacheDB() override { return Cache.get(); }
    bool DevelopmentMode() const override { return false; }
    int32_t MetaVersion() const override { return fMetaVersion; }
    void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) override { Cache = std::move(aCacheDB); }
    // Owns the cache and is null until SetCacheDB is called. CacheDB() lends out a plain pointer,
    // which dies as soon as another cache is set.
    std::unique_ptr<TcCacheDB> Cache;

private:
    int32_t fMetaVersion;
    bool fChanged = false;
};

// An empty answer gives 0, which then counts as a version below 30. Text that does not start with
// a number makes std::stoi throw, which ends the program through the handler in main.
int32_t ReadMetaVersion(TcDatabase& aDB) {
    const std::string value = aDB.Transaction().GetDBStr(
        "SELECT K.Value2 FROM Orv$RegistryKey K JOIN Orv$RegistrySection S ON S.ID = K.Orv$RegistrySection "
        "WHERE S.Name = 'VORLANE' AND K.Name = 'METAVERSION'");
    return value.empty() ? 0 : std::stoi(value);
}

//! The newest stored cache, through the cache file aFile when given: a file
//! that could not be written is told in aFileFailure.
std::unique_ptr<TcCacheDB> LoadStored(TcDatabase& aDB, int32_t aMetaVersion, const std::string& aFile,
                                      std::string* aFileFailure = nullptr) {
    const TcmCustomClassDefinitions definitions = TcCacheDB::ClassDefinitions();
    std::vector<std::string> files;
    if (!aFile.empty()) files.push_back(aFile);
    // Without a file the call gets false, an empty list and -1; with one it gets true, a list of
    // one name and 0. The test for a version below 30 is the one build reports as LZH or zlib, so
    // 29 gives true and 30 gives false; the two places must stay in step.
    std::unique_ptr<TcmDatabase> loaded = RetrieveMemDBFromDatabaseOrFile(
        !files.empty(), true, files, &definitions, aMetaVersion < 30, cCacheDBIdentifier, &aDB.Transaction(),
        files.empty() ? -1 : 0, aFileFailure);
    if (!loaded) return nullptr;
    auto* cache = dynamic_cast<TcCacheDB*>(loaded.release());
    std::unique_ptr<TcCacheDB> result(cache);
    if (result) {
        CreateCacheDBMapping(aMetaVersion, *result);
        result->InitSession(nullptr, &aDB.Transaction());
    }
    return result;
}

// Prints a header of column identifiers and then one line per record, so a table without records
// still gives its header.
void PrintTable(const TcmTable& aTable) {
    std::string line;
    for (int32_t c = 0; c < aTable.NrColumns(); ++c)
        line += (c ? "\t" : "") + aTable.Columns(c)->Identifier;
    std::cout << line << "\n";
    for (int32_t r = 0; r < aTable.Count(); ++r) {
        line.clear();
        TcmRecord& record = *aTable.Records(r);
        for (int32_t c = 0; c < aTable.NrColumns(); ++c) {
            std::string value;
            const TmDatatype type = aTable.Columns(c)->Datatype;
            // Null is tested before the type, so a blob column without a value prints as null and
            // not as a blob. A memo is read only when its text has been retrieved.
            if (record.IsNull(c))
                value = "<null>";
            else if (type == mdtBlob)
                value = "<blob>";
            else if (type == mdtMemo)
                value = record.IsRetrieved(c) ? record.GetAsMemo(c, false) : "<not retrieved>";
            else
                value = TrimLeft(record.GetAsString(c));
            // Tabs and line ends separate columns and records in the output, so inside a value
            // each becomes one space: a carriage return plus line feed gives two.
            for (char& ch : value)
                if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
            line += (c ? "\t" : "") + value;
        }
        std::cout << line << "\n";
    }
}

int Run(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    std::vector<std::string> positional;
    std::string user = "SYSDBA";
    // A negative number stands for "not given", so -m -1 has the same effect as leaving -m out.
    int32_t metaVersion = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last has no value to take; it falls through to the dash test below
        // and is rejected.
        if ((arg == "-u" || arg == "-m") && i + 1 < argc) {
            if (arg == "-u")
                user = argv[++i];
            else
                metaVersion = std::stoi(argv[++i]);
        } else if (arg == "-h" || arg == "--help") {
            return kUsage.Help();
        } else if (arg.starts_with("-")) {
            return kUsage.Reject(arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 2) return kUsage.Refuse("a database and a command expected");
    const std::string& path = positional[0];
    const std::string& command = positional[1];
    // Arguments after the third positional one are ignored.
    const std::string argument = positional.size() > 2 ? positional[2] : std::string();
    const char* password = std::getenv("VOR_PASSWORD");
    if (!password || !*password) {
        std::cerr << "vorcache: set VOR_PASSWORD to the password of " << user << "\n";
        return 2;
    }
    std::unique_ptr<TcDatabase> db = TcDatabase::CreateInstance<TcDatabase_IBX>();
    db->SetCharacterSet("UTF8");
    db->Connect(path, user, password, {});
    // The registry is in the database, so this default can be looked up only once the connection
    // stands.
    if (metaVersion < 0) metaVersion = ReadMetaVersion(*db);

    if (command == "build") {
        // the build compiles every view's code into the cache
        RegisterPlatformScriptCompiler();
        // The algorithm gets references to the session and the transaction, so both are declared
        // before the list that holds it and are destroyed after it.
        TToolSession session(metaVersion);
        auto transaction = db->CreateTransaction();
        TcAlgorithms algorithms;
        algorithms.OnLabel = [](const std::string& aText) { std::cerr << aText << "\n"; };
        algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, session));
        algorithms.Run();
        std::cout << "built and stored the cache: " << session.Cache->NrTables() << " tables, meta version "
                  << metaVersion << (metaVersion < 30 ? " (LZH)" : " (zlib)") << "\n";
        return 0;
    }
    // Checked before LoadStored, so that a mistyped command does not cost a full load.
    if (command != "load" && command != "dump" && command != "query")
        return kUsage.Refuse("unknown command " + command);
    std::string fileFailure;
    // Only load takes its argument as a file name; for dump and query it names a table or query
    // and must not reach the loader. The cache is declared after db and so is destroyed before the
    // database whose transaction it was given.
    std::unique_ptr<TcCacheDB> cache =
        LoadStored(*db, metaVersion, command == "load" ? argument : std::string(), &fileFailure);
    if (!cache) {
        std::cerr << "vorcache: the database holds no stored cache; run vorcache " << path << " build\n";
        return 1;
    }
    // the cache file is what load was asked to make
    if (!fileFailure.empty()) {
        std::cerr << "vorcache: " << fileFailure << "\n";
        return 1;
    }
    if (command == "load") {
        int64_t records = 0;
        size_t bytes = 0;
        for (int32_t i = 0; i < cache->NrTables(); ++i) {
            records += cache->Tables(i)->Count();
            bytes += cache->Tables(i)->MemoryUsed();
        }
        // The division rounds down, so 2047 bytes show as 1 KiB.
        std::cout << cache->NrTables() << " tables, " << records << " records, about " << bytes / 1024
                  << " KiB in memory\n";
        return 0;
    }
    if (argument.empty()) return kUsage.Refuse(command + " needs an argument");
    if (command == "dump") {
        TcmTable* table = cache->TableByIdentifier(argument);
        if (!table) {
            std::cerr << "vorcache: the cache has no table " << argument << "\n";
            return 1;
        }
        PrintTable(*table);
        return 0;
    }
    TcmCachedQuery* query = cache->GetCachedQueryByIdentifier(argument);
    if (!query) {
        std::cerr << "vorcache: the cache has no cached query " << argument << "\n";
        return 1;
    }
    if (query->Type() == 'L') {
        std::cerr << "vorcache: " << argument << " is a live query (type L): it has no rows of its own\n";
        return 1;
    }
    // Fetch has to come first: the rows are printed from the cache table that bears the query's
    // own identifier.
    query->Fetch(&db->Transaction());
    PrintTable(*cache->TableByIdentifier(query->Identifier()));
    return 0;
}

} // namespace

// Turns a std::exception from Run, such as a failed number conversion for -m, into one message and
// exit code 1.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "vorcache: " << error.what() << "\n";
        return 1;
    }
}
