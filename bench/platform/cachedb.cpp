// The cache database of a generated project database with 500 tables, 5,000
// columns, 1,000 views and 200 lookups: building it (copying the system
// tables, result tables, dependencies, derived metadata and storing the
// blob), loading it from the cache file at login (digest check included),
// loading it from the blob, and the memory the loaded cache holds.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "fixtures/platform_database.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_storage.hpp"
#include "platform/cachedb/create_cache_db.hpp"

namespace {

using namespace vor;

class TBenchSession : public IcCacheDBBuildSession {
public:
    bool CacheDBChanged() const override { return fChanged; }
    void SetCacheDBChanged(bool aValue) override { fChanged = aValue; }
    void HandleLookupDefinitionChange(const std::string&) override {}
    TcCacheDB* CacheDB() override { return Cache.get(); }
    bool DevelopmentMode() const override { return false; }
    int32_t MetaVersion() const override { return 33; }
    void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) override { Cache = std::move(aCacheDB); }
    std::unique_ptr<TcCacheDB> Cache;
    bool fChanged = false;
};

void Insert(TcDatabase& aDB, const std::string& aSQL, int aCount, const std::function<void(TcQuery&, int)>& aFill) {
    std::unique_ptr<TcQuery> query = aDB.Transaction().CreateQry(aSQL);
    for (int i = 1; i <= aCount; ++i) {
        aFill(*query, i);
        query->Execute();
    }
    aDB.Transaction().Commit(false);
}

//! The generated project database, made once per run.
struct TGenerated {
    std::unique_ptr<test::PlatformDatabase> Database;
    TGenerated() {
        Database = std::make_unique<test::PlatformDatabase>(false);
        auto db = Database->Connect();
        Insert(*db, "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName, UseGenerator) VALUES (?, ?, ?, ?, 'Y')",
               500, [](TcQuery& q, int i) {
                   q.Params(0).SetAsInteger(100000 + i);
                   q.Params(1).SetAsString("T_TABLE" + std::to_string(i));
                   q.Params(2).SetAsString("Table " + std::to_string(i));
                   q.Params(3).SetAsString("Tables " + std::to_string(i));
               });
        Insert(*db, "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (?, ?, ?, 'Y', 'Y')",
               500, [](TcQuery& q, int i) {
                   q.Params(0).SetAsInteger(100000 + i);
                   q.Params(1).SetAsString("PK_T_TABLE" + std::to_string(i));
                   q.Params(2).SetAsInteger(100000 + i);
               });
        Insert(*db,
               "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index, DisplayLength) VALUES "
               "(?, ?, ?, ?, ?, ?, ?)",
               5000, [](TcQuery& q, int i) {
                   const int table = (i - 1) / 10 + 1;
                   const int seq = (i - 1) % 10 + 1;
                   q.Params(0).SetAsInteger(200000 + i);
                   q.Params(1).SetAsInteger(100000 + table);
                   q.Params(2).SetAsInteger(seq);
                   q.Params(3).SetAsString(seq == 1 ? "ID" : "COLUMN" + std::to_string(seq));
                   q.Params(4).SetAsString("Column " + std::to_string(seq));
                   if (seq == 1)
                       q.Params(5).SetAsInteger(100000 + table);
                   else
                       q.Params(5).Clear();
                   q.Params(6).SetAsInteger(10 + seq);
               });
        const std::string script(600, 'x');
        Insert(*db, "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript) VALUES (?, 'FORM', ?, ?, ?)",
               1000, [&](TcQuery& q, int i) {
                   q.Params(0).SetAsInteger(300000 + i);
                   q.Params(1).SetAsString("VIEW" + std::to_string(i));
                   q.Params(2).SetAsString("View " + std::to_string(i));
                   q.Params(3).SetAsString("FORM View" + std::to_string(i) + "\r\n" + script);
               });
        Insert(*db, "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (?, ?, 'C', ?)", 200,
               [](TcQuery& q, int i) {
                   q.Params(0).SetAsInteger(400000 + i);
                   q.Params(1).SetAsString("LOOKUP" + std::to_string(i));
                   q.Params(2).SetAsString("SELECT ID, Name FROM Orv$Table WHERE ID BETWEEN " +
                                           std::to_string(100000 + i) + " AND " + std::to_string(100020 + i) +
                                           " ORDER BY Name");
               });
    }
};

TGenerated& Generated() {
    static TGenerated generated;
    return generated;
}

void BM_BuildAndStoreCache(benchmark::State& aState) {
    auto db = Generated().Database->Connect();
    for (auto _ : aState) {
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
    RetrieveMemDBFromDatabaseOrFile(true, true, files, &definitions, false, cCacheDBIdentifier, &db->Transaction(), 0);
    size_t bytes = 0;
    for (auto _ : aState) {
        std::unique_ptr<TcmDatabase> cache = RetrieveMemDBFromDatabaseOrFile(
            true, true, files, &definitions, false, cCacheDBIdentifier, &db->Transaction(), 0);
        aState.PauseTiming();
        bytes = 0;
        for (int32_t i = 0; i < cache->NrTables(); ++i) bytes += cache->Tables(i)->MemoryUsed();
        cache.reset();
        aState.ResumeTiming();
    }
    std::ifstream file(files[0], std::ios::binary | std::ios::ate);
    aState.counters["file_KiB"] = static_cast<double>(file.tellg()) / 1024;
    aState.counters["memory_KiB"] = static_cast<double>(bytes) / 1024;
}

void BM_LoadCacheFromBlob(benchmark::State& aState) {
    auto db = Generated().Database->Connect();
    const TcmCustomClassDefinitions definitions = TcCacheDB::ClassDefinitions();
    for (auto _ : aState) {
        std::unique_ptr<TcmDatabase> cache = RetrieveMemDBFromDatabaseOrFile(
            false, true, {}, &definitions, false, cCacheDBIdentifier, &db->Transaction(), -1);
        benchmark::DoNotOptimize(cache.get());
    }
}

BENCHMARK(BM_BuildAndStoreCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadCacheFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCacheFromBlob)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
