// Memory database against SQLite in memory, same data and the same key index,
// in SQLite's two forms of a table keyed by an integer: a rowid table whose
// key is the rowid (INTEGER PRIMARY KEY) and a WITHOUT ROWID table, whose rows
// lie in the b-tree of its primary key. 1,000,000 inserts of (integer key, varchar 40, double) in random key
// order, 1,000,000 point look-ups by key, a range scan of 10% of the keys, saving and loading the whole
// database (our stream; SQLite's serialize/deserialize; our load once from a stream the caller keeps,
// once taking the stream's bytes over as SQLite's deserialize takes its image), and the memory per row: the
// growth of the resident set while the rows are inserted. Each engine runs in a process of its own (forked),
// so that one does not reuse memory the other gave back. The engines take turns, each run several times (3 by
// default), and the best time of each counts, so that a moment of load on a shared machine does not decide a
// ratio.
//
//   bench_memdb [rows] [runs]
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "memdb/memory_database.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point aStart) {
    return std::chrono::duration<double>(Clock::now() - aStart).count();
}

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

void MakeText(int aKey, char* aText) {
    std::snprintf(aText, 41, "name-%035d", aKey);
}

struct TResult {
    double Insert = 0, Lookup = 0, Scan = 0, Save = 0, Load = 0, Take = 0;
    double BytesPerRow = 0;
    size_t StreamBytes = 0;
    double Checksum = 0;
};

void Check(int aRc, sqlite3* aDb) {
    if (aRc != SQLITE_OK && aRc != SQLITE_DONE && aRc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(aDb));
        std::exit(1);
    }
}

enum class TSqliteForm { Rowid, WithoutRowid };

TResult RunSqlite(const std::vector<int>& aKeys, const std::vector<int>& aProbes, TSqliteForm aForm) {
    TResult result;
    const size_t before = ResidentBytes();
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db,
                       aForm == TSqliteForm::Rowid
                           ? "CREATE TABLE t(k INTEGER PRIMARY KEY, s VARCHAR(40), d DOUBLE)"
                           : "CREATE TABLE t(k INTEGER PRIMARY KEY, s VARCHAR(40), d DOUBLE) WITHOUT ROWID",
                       nullptr, nullptr, nullptr),
          db);
    char text[48];
    auto start = Clock::now();
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr), db);
    for (int key : aKeys) {
        MakeText(key, text);
        sqlite3_bind_int(insert, 1, key);
        sqlite3_bind_text(insert, 2, text, 40, SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, key * 0.5);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    result.Insert = Seconds(start);
    result.BytesPerRow = double(ResidentBytes() - before) / double(aKeys.size());

    sqlite3_stmt* lookup = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT s, d FROM t WHERE k = ?", -1, &lookup, nullptr), db);
    start = Clock::now();
    for (int key : aProbes) {
        sqlite3_bind_int(lookup, 1, key);
        if (sqlite3_step(lookup) == SQLITE_ROW) result.Checksum += sqlite3_column_double(lookup, 1);
        sqlite3_reset(lookup);
    }
    result.Lookup = Seconds(start);
    sqlite3_finalize(lookup);

    sqlite3_stmt* scan = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT s, d FROM t WHERE k >= ? AND k < ? ORDER BY k", -1, &scan, nullptr),
          db);
    const int from = int(aKeys.size() / 3), to = from + int(aKeys.size() / 10);
    start = Clock::now();
    sqlite3_bind_int(scan, 1, from);
    sqlite3_bind_int(scan, 2, to);
    while (sqlite3_step(scan) == SQLITE_ROW)
        result.Checksum += sqlite3_column_double(scan, 1);
    result.Scan = Seconds(start);
    sqlite3_finalize(scan);

    start = Clock::now();
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(db, "main", &size, 0);
    result.Save = Seconds(start);
    result.StreamBytes = size_t(size);
    sqlite3_close(db);

    start = Clock::now();
    sqlite3* loaded = nullptr;
    Check(sqlite3_open(":memory:", &loaded), loaded);
    Check(sqlite3_deserialize(loaded, "main", image, size, size,
                              SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE),
          loaded);
    // touch the data so that the load is complete
    sqlite3_stmt* count = nullptr;
    Check(sqlite3_prepare_v2(loaded, "SELECT count(*) FROM t", -1, &count, nullptr), loaded);
    sqlite3_step(count);
    result.Checksum += sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    result.Load = Seconds(start);
    result.Take = result.Load; // deserialize takes the image over: it is both
    sqlite3_close(loaded);
    return result;
}

TResult RunMemdb(const std::vector<int>& aKeys, const std::vector<int>& aProbes) {
    using namespace vor;
    TResult result;
    const size_t before = ResidentBytes();
    auto database = std::make_unique<TcmDatabase>();
    TcmTable* table = database->CreateTable("T");
    table->AddColumn(mdtNumeric, "K");
    table->AddColumn(mdtVarChar, "S", 40);
    table->AddColumn(mdtDecimal, "D");
    table->AddIndex("PK_T", true, {0});
    char text[48];
    auto start = Clock::now();
    for (int key : aKeys) {
        MakeText(key, text);
        TcmRecord* record = table->NewRecord();
        record->SetAsNumeric(0, key);
        record->SetAsString(1, std::string_view(text, 40));
        record->SetAsDecimal(2, key * 0.5);
        table->Add(record);
    }
    result.Insert = Seconds(start);
    result.BytesPerRow = double(ResidentBytes() - before) / double(aKeys.size());

    start = Clock::now();
    for (int key : aProbes) {
        TcmRecord* record = table->Find(key);
        if (record) result.Checksum += record->GetAsDecimal(2);
    }
    result.Lookup = Seconds(start);

    const int from = int(aKeys.size() / 3), to = from + int(aKeys.size() / 10);
    start = Clock::now();
    {
        TcmRecordPtr key = table->NewSearchRecord();
        key->SetAsNumeric(0, from);
        int32_t pos;
        TcmIndex* index = table->Indexes(0);
        index->Search(*key, pos);
        // the walk ends at the first key past the range, as SQLite's does
        index->ForEach(pos, index->Count(), [&](TcmRecord* aRecord) {
            if (aRecord->GetAsNumeric(0) >= to) return false;
            (void)aRecord->GetAnsiText(1);
            result.Checksum += aRecord->GetAsDecimal(2);
            return true;
        });
    }
    result.Scan = Seconds(start);

    TMemoryStream stream;
    start = Clock::now();
    database->SaveToStream(stream);
    result.Save = Seconds(start);
    result.StreamBytes = size_t(stream.Size());
    database.reset();

    start = Clock::now();
    stream.SetPosition(0);
    auto loaded = TcmDatabase::LoadFromStream(stream);
    result.Load = Seconds(start);
    result.Checksum += loaded->Tables(0)->Count();
    loaded.reset();

    // as SQLite's deserialize, the database takes over the saved bytes
    start = Clock::now();
    stream.SetPosition(0);
    auto taken = TcmDatabase::TakeFromStream(stream);
    result.Take = Seconds(start);
    if (size_t(taken->Tables(0)->Count()) != aKeys.size()) std::exit(1);
    return result;
}

//! Runs aRun in a forked process and brings its result back through a pipe.
template <class F> TResult InChild(F aRun) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const TResult result = aRun();
        const ssize_t written = write(fds[1], &result, sizeof result);
        _exit(written == sizeof result ? 0 : 1);
    }
    close(fds[1]);
    TResult result;
    size_t got = 0;
    while (got < sizeof result) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&result) + got, sizeof result - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "benchmark child failed\n");
        std::exit(1);
    }
    return result;
}

//! One line per measure: our figure, then each SQLite form's with its ratio
//! (above 1: we are faster, or for memory, smaller).
void Report(const TResult& aOurs, const TResult& aRowid, const TResult& aWithoutRowid, size_t aRows) {
    const size_t scanned = aRows / 10;
    std::printf("\n%-22s %14s %14s %8s %14s %8s\n", "", "memdb", "sqlite rowid", "ratio", "without rowid",
                "ratio");
    auto rates = [&](const char* aName, double TResult::*aTime, size_t aCount) {
        auto rate = [&](const TResult& aResult) { return double(aCount) / (aResult.*aTime) / 1e6; };
        std::printf("%-22s %10.3f M/s %10.3f M/s %7.2fx %10.3f M/s %7.2fx\n", aName, rate(aOurs),
                    rate(aRowid), aRowid.*aTime / aOurs.*aTime, rate(aWithoutRowid),
                    aWithoutRowid.*aTime / aOurs.*aTime);
    };
    auto times = [&](const char* aName, double TResult::*aTime) {
        std::printf("%-22s %12.3f s %12.3f s %7.2fx %12.3f s %7.2fx\n", aName, aOurs.*aTime, aRowid.*aTime,
                    aRowid.*aTime / aOurs.*aTime, aWithoutRowid.*aTime, aWithoutRowid.*aTime / aOurs.*aTime);
    };
    rates("insert", &TResult::Insert, aRows);
    rates("point look-up", &TResult::Lookup, aRows);
    rates("range scan (10%)", &TResult::Scan, scanned);
    times("save", &TResult::Save);
    times("load (copy)", &TResult::Load);
    times("load (take bytes)", &TResult::Take);
    std::printf("%-22s %14.1f %14.1f %7.2fx %14.1f %7.2fx\n", "resident bytes / row", aOurs.BytesPerRow,
                aRowid.BytesPerRow, aRowid.BytesPerRow / aOurs.BytesPerRow, aWithoutRowid.BytesPerRow,
                aWithoutRowid.BytesPerRow / aOurs.BytesPerRow);
    std::printf("%-22s %14zu %14zu %8s %14zu\n", "saved bytes", aOurs.StreamBytes, aRowid.StreamBytes, "",
                aWithoutRowid.StreamBytes);
}

//! The best (shortest) time of each measure; memory and sizes as measured.
void KeepBest(TResult& aBest, const TResult& aRun, bool aFirst) {
    if (aFirst) {
        aBest = aRun;
        return;
    }
    aBest.Insert = std::min(aBest.Insert, aRun.Insert);
    aBest.Lookup = std::min(aBest.Lookup, aRun.Lookup);
    aBest.Scan = std::min(aBest.Scan, aRun.Scan);
    aBest.Save = std::min(aBest.Save, aRun.Save);
    aBest.Load = std::min(aBest.Load, aRun.Load);
    aBest.Take = std::min(aBest.Take, aRun.Take);
    aBest.BytesPerRow = std::min(aBest.BytesPerRow, aRun.BytesPerRow);
}

} // namespace

int main(int argc, char** argv) {
    const size_t rows = argc > 1 ? size_t(std::atol(argv[1])) : 1000000;
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_initialize();
    std::vector<int> keys(rows);
    std::iota(keys.begin(), keys.end(), 0);
    std::mt19937 random(2024);
    std::shuffle(keys.begin(), keys.end(), random);
    std::vector<int> probes = keys;
    std::shuffle(probes.begin(), probes.end(), random);

    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::printf(
        "%zu rows of (integer key, varchar 40, double), keys inserted in random order, best of %d runs\n",
        rows, runs);
    TResult ours, rowid, withoutRowid;
    for (int run = 0; run < runs; ++run) {
        const TResult memdb = InChild([&] { return RunMemdb(keys, probes); });
        const TResult sqliteRowid = InChild([&] { return RunSqlite(keys, probes, TSqliteForm::Rowid); });
        const TResult sqliteWithout =
            InChild([&] { return RunSqlite(keys, probes, TSqliteForm::WithoutRowid); });
        for (const TResult* sqlite : {&sqliteRowid, &sqliteWithout}) {
            if (std::abs(memdb.Checksum - sqlite->Checksum) > 1e-6 * std::abs(sqlite->Checksum)) {
                std::fprintf(stderr, "results differ: %f against %f\n", memdb.Checksum, sqlite->Checksum);
                return 1;
            }
        }
        KeepBest(ours, memdb, run == 0);
        KeepBest(rowid, sqliteRowid, run == 0);
        KeepBest(withoutRowid, sqliteWithout, run == 0);
    }
    Report(ours, rowid, withoutRowid, rows);
    return 0;
}
