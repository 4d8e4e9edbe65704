// The cache database of a generated project database with 500 tables, 5,000
// columns, 1,000 views and 200 lookups: building it (copying the system
// tables, result tables, dependencies, derived metadata, parsing and
// compiling every view and storing the blob), loading it from the cache file at login (digest check
// included), loading it from the blob, and the memory the loaded cache holds; and one view's code at login,
// from the compiled code the cache keeps or from text.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench_smoke.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/cache_compiled_code.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_storage.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/scripts/cached_view_code.hpp"
#include "platform/scripts/platform_compiler.hpp"

namespace {

using namespace vor;

// Stands in for a login session while TcCreateCacheDB runs: the finished cache arrives through
// SetCacheDB, stays in Cache, and CacheDB() gives it out without giving up ownership. It is null
// until the first SetCacheDB. BM_BuildAndStoreCache makes a new session in each iteration, so
// neither a cache nor the changed flag carries over to the next build.
class TBenchSession : public IcCacheDBBuildSession {
public:
    bool CacheDBChanged() const override { return fChanged; }
    void SetCacheDBChanged(bool aValue) override { fChanged = aValue; }
    void HandleLookupDefinitionChange(const std::string&) override {}
    TcCacheDB* CacheDB() override { return Cache.get(); }
    bool DevelopmentMode() const override { return false; }
    int32_t MetaVersion() const override { return 33; }
    // Takes ownership and destroys the cache held before, so a pointer obtained earlier from
    // CacheDB() must not be used after this call.
    void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) override { Cache = std::move(aCacheDB); }
    std::unique_ptr<TcCacheDB> Cache;
    bool fChanged = false;
};

// Runs one statement aCount times, with aFill setting its parameters from a row number that starts
// at 1, and commits once after the last row. An exception on the way leaves before the commit.
void Insert(TcDatabase& aDB, const std::string& aSQL, int aCount,
            const std::function<void(TcQuery&, int)>& aFill) {
    std::unique_ptr<TcQuery> query = aDB.Transaction().CreateQry(aSQL);
    for (int i = 1; i <= aCount; ++i) {
        aFill(*query, i);
        query->Execute();
    }
    aDB.Transaction().Commit(false);
}

//! The code of a generated view: a few routines with a loop and strings.
std::string ViewCode(int aNr) {
    // The number goes into both the name and the call, so each view has its own text: for 7 the
    // routine is Total7, and Caption calls Total7(7) = 1 + 2 + ... + 7, giving 'View 28'.
    const std::string nr = std::to_string(aNr);
    return "function Total" + nr +
           "(aCount: Integer): Integer;\r\nvar i: Integer;\r\nbegin\r\n  Result := 0;\r\n"
           "  for i := 1 to aCount do Result := Result + i;\r\nend;\r\n\r\n"
           "function Caption: String;\r\nbegin\r\n  Result := 'View ' + IntToStr(Total" +
           nr + "(" + nr + "));\r\nend;\r\n";
}

//! The generated project database, made once per run.
struct TGenerated {
    std::unique_ptr<test::PlatformDatabase> Database;
    TGenerated() {
        Database = std::make_unique<test::PlatformDatabase>(false);
        auto db = Database->Connect();
        // Rows go in with the referred ones first: indexes name table IDs, and columns name table
        // and index IDs. Each kind numbers from its own base: tables and indexes from 100001,
        // columns from 200001, views from 300001, look-ups from 400001.
        Insert(
            *db,
            "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName, UseGenerator) VALUES (?, ?, ?, ?, 'Y')",
            500, [](TcQuery& q, int i) {
                q.Params(0).SetAsInteger(100000 + i);
                q.Params(1).SetAsString("T_TABLE" + std::to_string(i));
                q.Params(2).SetAsString("Table " + std::to_string(i));
                q.Params(3).SetAsString("Tables " + std::to_string(i));
            });
        Insert(
            *db,
            "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (?, ?, ?, 'Y', 'Y')",
            500, [](TcQuery& q, int i) {
                // The index gets the same number as its table, which lets the column rows below
                // compute the index ID from the table number alone.
                q.Params(0).SetAsInteger(100000 + i);
                q.Params(1).SetAsString("PK_T_TABLE" + std::to_string(i));
                q.Params(2).SetAsInteger(100000 + i);
            });
        Insert(*db,
               "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index, DisplayLength) "
               "VALUES "
               "(?, ?, ?, ?, ?, ?, ?)",
               5000, [](TcQuery& q, int i) {
                   // Ten columns to a table, both numbers counted from 1: row 10 is column 10 of
                   // table 1, row 11 is column 1 of table 2, and row 5000 is column 10 of table
                   // 500. More rows than ten times the tables would refer to tables that do not
                   // exist.
                   const int table = (i - 1) / 10 + 1;
                   const int seq = (i - 1) % 10 + 1;
                   q.Params(0).SetAsInteger(200000 + i);
                   q.Params(1).SetAsInteger(100000 + table);
                   q.Params(2).SetAsInteger(seq);
                   // The view scripts below select ID, COLUMN2 and COLUMN3 by name, so these
                   // identifiers have to stay in step with them.
                   q.Params(3).SetAsString(seq == 1 ? "ID" : "COLUMN" + std::to_string(seq));
                   q.Params(4).SetAsString("Column " + std::to_string(seq));
                   // Only the first column belongs to the primary index of its table; the other
                   // nine hold NULL here.
                   if (seq == 1)
                       q.Params(5).SetAsInteger(100000 + table);
                   else
                       q.Params(5).Clear();
                   q.Params(6).SetAsInteger(10 + seq);
               });
        // every view a form over one of the tables, with a little code
        Insert(*db,
               "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES (?, "
               "'FORM', "
               "?, ?, ?, ?)",
               1000, [&](TcQuery& q, int i) {
                   // With 1,000 views over 500 tables each table gets two: view 500 uses
                   // T_TABLE500 and view 501 starts again at T_TABLE1.
                   const std::string table = "T_TABLE" + std::to_string((i - 1) % 500 + 1);
                   q.Params(0).SetAsInteger(300000 + i);
                   q.Params(1).SetAsString("VIEW" + std::to_string(i));
                   q.Params(2).SetAsString("View " + std::to_string(i));
                   q.Params(3).SetAsString(
                       "Version = 5\r\nForm\r\n  Dataset\r\n    Identifier = Main\r\n    Table = " + table +
                       "\r\n    SQL = SELECT ID, COLUMN2, COLUMN3 FROM " + table + "\r\n  End\r\nEnd\r\n");
                   q.Params(4).SetAsString(ViewCode(i));
               });
        Insert(*db,
               "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (?, ?, 'C', ?)",
               200, [](TcQuery& q, int i) {
                   q.Params(0).SetAsInteger(400000 + i);
                   q.Params(1).SetAsString("LOOKUP" + std::to_string(i));
                   // Each look-up covers a window of 21 table IDs, moved up by one each time: the
                   // first reads 100001 to 100021, the last 100200 to 100220, all within the 500
                   // generated tables.
                   q.Params(2).SetAsString("SELECT ID, Name FROM Orv$Table WHERE ID BETWEEN " +
                                           std::to_string(100000 + i) + " AND " + std::to_string(100020 + i) +
                                           " ORDER BY Name");
               });
    }
};

// Built by the first caller and shared by the later ones. The benchmarks call it ahead of their
// timed loop, so filling the database is not measured.
TGenerated& Generated() {
    static TGenerated generated;
    return generated;
}

void BM_BuildAndStoreCache(benchmark::State& aState) {
    // The build compiles the code of the views, so the compiler is registered before it starts.
    RegisterPlatformScriptCompiler();
    auto db = Generated().Database->Connect();
    for (auto _ : aState) {
        // The algorithm is given references to the transaction and the session, so both are
        // declared before it and destroyed after it. Freeing the built cache at the end of the
        // body is part of the measured time.
        TBenchSession session;
        auto transaction = db->CreateTransaction();
        TcAlgorithms algorithms;
        algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, session));
        algorithms.Run();
        benchmark::DoNotOptimize(session.Cache.get());
    }
    aState.counters["tables"] = 500;
}

void BM_LoadCacheFromFile(benchmark::State& aState) {
    auto db = Generated().Database->Connect();
    test::TempFolder folder("vor-bench-cache");
    const std::vector<std::string> files{folder.File("cache.dat")};
    const TcmCustomClassDefinitions definitions = TcCacheDB::ClassDefinitions();
    // the first retrieval writes the file
    RetrieveMemDBFromDatabaseOrFile(true, true, files, &definitions, false, cCacheDBIdentifier,
                                    &db->Transaction(), 0);
    size_t bytes = 0;
    for (auto _ : aState) {
        std::unique_ptr<TcmDatabase> cache = RetrieveMemDBFromDatabaseOrFile(
            true, true, files, &definitions, false, cCacheDBIdentifier, &db->Transaction(), 0);
        // Adding up the memory and freeing the cache are kept out of the load time. The explicit
        // reset below matters: left to the end of the body, the destructor would run after the
        // timer has resumed.
        aState.PauseTiming();
        // Starts again in each iteration, so the counter reports the size of one loaded cache and
        // not the sum over all iterations.
        bytes = 0;
        for (int32_t i = 0; i < cache->NrTables(); ++i)
            bytes += cache->Tables(i)->MemoryUsed();
        cache.reset();
        aState.ResumeTiming();
    }
    // Opened at its end, so that tellg gives the file size without reading it.
    std::ifstream file(files[0], std::ios::binary | std::ios::ate);
    aState.counters["file_KiB"] = static_cast<double>(file.tellg()) / 1024;
    aState.counters["memory_KiB"] = static_cast<double>(bytes) / 1024;
}

void BM_LoadCacheFromBlob(benchmark::State& aState) {
    auto db = Generated().Database->Connect();
    const TcmCustomClassDefinitions definitions = TcCacheDB::ClassDefinitions();
    for (auto _ : aState) {
        // Gets an empty file list, unlike the load from file. The cache is freed at the end of the
        // body with the timer running, so this time includes the destruction that
        // BM_LoadCacheFromFile leaves out.
        std::unique_ptr<TcmDatabase> cache = RetrieveMemDBFromDatabaseOrFile(
            false, true, {}, &definitions, false, cCacheDBIdentifier, &db->Transaction(), -1);
        benchmark::DoNotOptimize(cache.get());
    }
}

//! One view's code at login: loaded from the compiled code the cache keeps,
//! against compiled from its text.
void BM_ViewCode(benchmark::State& aState) {
    auto db = Generated().Database->Connect();
    const TcmCustomClassDefinitions definitions = TcCacheDB::ClassDefinitions();
    // Loaded once, before the loop: only the work on the single view is timed.
    std::unique_ptr<TcmDatabase> cache = RetrieveMemDBFromDatabaseOrFile(
        false, true, {}, &definitions, false, cCacheDBIdentifier, &db->Transaction(), -1);
    const bool compiled = aState.range(0) == 1;
    // The same text the generator stored for view 300007, so both variants deal with the same
    // code. Changing one of the two numbers means changing the other.
    const std::string text = ViewCode(7);
    for (auto _ : aState) {
        // A new compiler each time, so that no routines from the previous iteration are present;
        // its creation and Init count in both variants.
        TVorlaneScriptCompiler compiler;
        compiler.Init(nullptr, 5, "FORM", nullptr);
        if (compiled) {
            if (!LoadCompiledViewCode(*cache, 300007, compiler)) aState.SkipWithError("no compiled code");
        } else {
            compiler.Compile(text, "FORM");
        }
        benchmark::DoNotOptimize(compiler.HasProcedure("Caption"));
    }
    aState.SetLabel(compiled ? "compiled code" : "from text");
}

// Registered first, as the benchmarks run in this order and those after it load the cache that
// this one stores.
BENCHMARK(BM_BuildAndStoreCache)->Unit(benchmark::kMillisecond)->Iterations(vor::bench::Count(3));
BENCHMARK(BM_LoadCacheFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCacheFromBlob)->Unit(benchmark::kMillisecond);
// Argument 1 loads the compiled code, 0 compiles the text.
BENCHMARK(BM_ViewCode)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
