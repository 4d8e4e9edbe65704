// The cost of the database layer over the bare Firebird OO API: 100,000
// single-row inserts in one transaction and a 100,000-row select, each run
// through the layer and through the client interface directly, on the same
// embedded database. Prints the ratio layer / bare per pair.
//
// On a busy machine wall and CPU times scatter by tens of percent; instruction
// counts do not. Run each benchmark alone under
//   valgrind --tool=callgrind bench_db --benchmark_filter='^InsertThroughLayer/' --benchmark_repetitions=1
// (and the same with a filter that matches nothing for the set-up alone) and
// compare the totals less the set-up.
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdlib.h>

#include "bench_smoke.hpp"
#include "db/query.hpp"
#include "firebird/fb_database.hpp"

namespace {

using namespace vor;
using namespace Firebird;

// The set-up SQL repeats this number as a literal in its WHILE bound. Change both together,
// because the two selects abort when the row count differs from kRows.
constexpr int kRows = 100000;

// One database for the whole run, dropped at the end.
struct BenchDatabase {
    std::filesystem::path Folder;
    std::unique_ptr<TcDatabase_IBX> DB;

    // Builds the folder, the database and both tables, and fills T_SELECT. T_INSERT stays empty,
    // as the insert benchmarks roll their rows back.
    BenchDatabase() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vor_dbbench_XXXXXX").string();
        // mkdtemp overwrites the six X characters in place with a unique suffix, so the pattern
        // has to be a writable string. Afterwards it holds the real folder name.
        if (!mkdtemp(pattern.data())) std::abort();
        Folder = pattern;
        DB = TcDatabase::CreateInstance<TcDatabase_IBX>();
        DB->SetCharacterSet("UTF8");
        DB->CreateDatabase((Folder / "bench.fdb").string(), "SYSDBA", "", "UTF8", 8192);
        DB->ExecSQL("CREATE TABLE T_INSERT (ID INTEGER NOT NULL, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION)");
        DB->ExecSQL("CREATE TABLE T_SELECT (ID INTEGER NOT NULL, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION)");
        // Firebird lets statements use a new table only once its creation is committed, so this
        // commit must come before the block that fills T_SELECT.
        DB->Transaction().Commit();
        // The rows are generated inside the engine, with ID running from 0 to 99999. For I = 3 the
        // row is (3, 'name 3', 1.5).
        DB->ExecSQL("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN "
                    "INSERT INTO T_SELECT VALUES (:I, 'name ' || :I, :I * 0.5); I = I + 1; END END");
        DB->Transaction().Commit();
    }
    // The order matters: dropping needs the live connection, and the folder can go only after the
    // database object has let go of it.
    ~BenchDatabase() {
        DB->DropDatabase();
        DB.reset();
        std::filesystem::remove_all(Folder);
    }
};

// The database is built on the first call and destroyed at program exit. main makes that first
// call before the benchmarks run, so the set-up falls outside the measured times.
BenchDatabase& Bench() {
    static BenchDatabase db;
    return db;
}

// The parameters of the layer's read-committed transactions, so that both
// sides run the same kind of transaction.
const unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};

// Tests only the error bit, so a status that carries just warnings passes. On an error it prints
// the engine's formatted message and ends the program, as a ratio from a failed run would mean
// nothing.
void Check(CheckStatusWrapper& aStatus) {
    if (aStatus.getState() & IStatus::STATE_ERRORS) {
        char text[512];
        fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, &aStatus);
        std::cerr << text << "\n";
        std::abort();
    }
}

void InsertThroughLayer(benchmark::State& state) {
    TcDatabase_IBX& db = *Bench().DB;
    for (auto _ : state) {
        TcTransaction& ta = db.Transaction();
        ta.StartTransaction();
        auto q = ta.CreateQry("INSERT INTO T_INSERT (ID, NAME, AMOUNT) VALUES (:ID, :NAME, :AMOUNT)");
        for (int i = 0; i < kRows; ++i) {
            // The parameters are looked up by name again for each row, so 300,000 lookups per
            // iteration are part of the layer's measured cost.
            q->ParamByName("ID").SetAsInteger(i);
            q->ParamByName("NAME").SetAsString("name");
            q->ParamByName("AMOUNT").SetAsFloat(i * 0.5);
            q->Execute();
        }
        // The query is released while the clock still runs, matching the bare side, which frees
        // its statement before pausing. It also has to go before its transaction ends.
        q.reset();
        state.PauseTiming();
        // Undoing the inserts keeps the rows of one iteration from being visible to the next. It
        // is left out of the timing here and on the bare side.
        ta.Rollback();
        state.ResumeTiming();
    }
}

// Does the same work as InsertThroughLayer on the layer's own attachment, so both sides share one
// connection. The statement is prepared once per iteration, then one message buffer is refilled
// and executed for each row.
void InsertThroughBareApi(benchmark::State& state) {
    TcDatabase_IBX& db = *Bench().DB;
    IMaster* master = fb_get_master_interface();
    IStatus* st = master->getStatus();
    CheckStatusWrapper status(st);
    IAttachment* att = db.Attachment();
    for (auto _ : state) {
        ITransaction* tra = att->startTransaction(&status, sizeof kTpb, kTpb);
        Check(status);
        // A length of 0 tells Firebird that the SQL text ends at its null character, and 3 is the
        // SQL dialect. The prefetch flag brings the metadata along with the prepare.
        IStatement* stmt =
            att->prepare(&status, tra, 0, "INSERT INTO T_INSERT (ID, NAME, AMOUNT) VALUES (?, ?, ?)", 3,
                         IStatement::PREPARE_PREFETCH_METADATA);
        Check(status);
        IMessageMetadata* meta = stmt->getInputMetadata(&status);
        std::vector<unsigned char> buffer(meta->getMessageLength(&status));
        // The offsets come from the metadata because the engine decides the message layout,
        // including alignment gaps. Each column has a value offset and a separate offset for its
        // null indicator.
        const unsigned idOff = meta->getOffset(&status, 0), idNull = meta->getNullOffset(&status, 0);
        const unsigned nameOff = meta->getOffset(&status, 1), nameNull = meta->getNullOffset(&status, 1);
        const unsigned amountOff = meta->getOffset(&status, 2), amountNull = meta->getNullOffset(&status, 2);
        for (int i = 0; i < kRows; ++i) {
            // A null indicator is a 16-bit integer, where 0 means that a value is present.
            const int16_t notNull = 0;
            std::memcpy(&buffer[idNull], &notNull, 2);
            std::memcpy(&buffer[nameNull], &notNull, 2);
            std::memcpy(&buffer[amountNull], &notNull, 2);
            const int32_t id = i;
            std::memcpy(&buffer[idOff], &id, 4);
            // A VARCHAR lies in the message as a 16-bit byte count followed by the characters.
            // "name" therefore writes 4 at nameOff and its four bytes from nameOff + 2.
            const uint16_t length = 4;
            std::memcpy(&buffer[nameOff], &length, 2);
            std::memcpy(&buffer[nameOff + 2], "name", 4);
            const double amount = i * 0.5;
            std::memcpy(&buffer[amountOff], &amount, 8);
            stmt->execute(&status, tra, meta, buffer.data(), nullptr, nullptr);
            Check(status);
        }
        meta->release();
        stmt->free(&status);
        state.PauseTiming();
        // A successful rollback also releases the transaction interface, so tra must not be used
        // or released afterwards.
        tra->rollback(&status);
        state.ResumeTiming();
    }
    st->dispose();
}

void SelectThroughLayer(benchmark::State& state) {
    TcDatabase_IBX& db = *Bench().DB;
    int64_t sum = 0;
    for (auto _ : state) {
        auto q = db.ExecQry("SELECT ID, NAME, AMOUNT FROM T_SELECT");
        int rows = 0;
        for (; !q->Eof(); q->Next()) {
            // The sum uses all three columns, so each value is really fetched and converted. The
            // row with ID 3 adds 3, then 6 for 'name 3', then 1 for 1.5 cut to an integer: 10 in
            // total.
            sum += q->GetFields(0).AsInteger();
            sum += static_cast<int64_t>(q->GetFields(1).AsString().size());
            sum += static_cast<int64_t>(q->GetFields(2).AsFloat());
            ++rows;
        }
        if (rows != kRows) std::abort();
        q.reset();
        db.Transaction().Commit(); // as the bare side does
    }
    benchmark::DoNotOptimize(sum);
}

// Reads the same rows as SelectThroughLayer and adds them up in the same way, decoding each value
// from the raw message. Its commit is timed too, unlike the rollback of the insert pair.
void SelectThroughBareApi(benchmark::State& state) {
    TcDatabase_IBX& db = *Bench().DB;
    IMaster* master = fb_get_master_interface();
    IStatus* st = master->getStatus();
    CheckStatusWrapper status(st);
    IAttachment* att = db.Attachment();
    int64_t sum = 0;
    for (auto _ : state) {
        ITransaction* tra = att->startTransaction(&status, sizeof kTpb, kTpb);
        IStatement* stmt = att->prepare(&status, tra, 0, "SELECT ID, NAME, AMOUNT FROM T_SELECT", 3,
                                        IStatement::PREPARE_PREFETCH_METADATA);
        Check(status);
        IMessageMetadata* meta = stmt->getOutputMetadata(&status);
        std::vector<unsigned char> buffer(meta->getMessageLength(&status));
        const unsigned idOff = meta->getOffset(&status, 0), idNull = meta->getNullOffset(&status, 0);
        const unsigned nameOff = meta->getOffset(&status, 1), nameNull = meta->getNullOffset(&status, 1);
        const unsigned amountOff = meta->getOffset(&status, 2), amountNull = meta->getNullOffset(&status, 2);
        // The statement has no parameters, hence the two null arguments for input. Passing meta
        // makes the rows arrive in the layout from which the offsets above were taken.
        IResultSet* rs = stmt->openCursor(&status, tra, nullptr, nullptr, meta, 0);
        Check(status);
        int rows = 0;
        while (rs->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
            int16_t isNull;
            std::memcpy(&isNull, &buffer[idNull], 2);
            if (!isNull) {
                int32_t id;
                std::memcpy(&id, &buffer[idOff], 4);
                sum += id;
            }
            std::memcpy(&isNull, &buffer[nameNull], 2);
            if (!isNull) {
                uint16_t length;
                std::memcpy(&length, &buffer[nameOff], 2);
                // The length alone would give the same sum. Building the string puts the cost of
                // one string per row into the bare figure as well.
                std::string name(reinterpret_cast<const char*>(&buffer[nameOff + 2]), length);
                sum += static_cast<int64_t>(name.size());
            }
            std::memcpy(&isNull, &buffer[amountNull], 2);
            if (!isNull) {
                double amount;
                std::memcpy(&amount, &buffer[amountOff], 8);
                sum += static_cast<int64_t>(amount);
            }
            ++rows;
        }
        // The loop ends at the last row but also on a fetch error, since neither returns
        // RESULT_OK. This check tells the two apart before the rows are counted.
        Check(status);
        if (rows != kRows) std::abort();
        // The cursor is closed before its statement is freed and its transaction committed, as it
        // depends on both.
        rs->close(&status);
        meta->release();
        stmt->free(&status);
        tra->commit(&status);
    }
    st->dispose();
    benchmark::DoNotOptimize(sum);
}

// The machine is shared: every pair runs several times and the fastest
// repetition (process CPU time, which includes the embedded engine) counts.
BENCHMARK(InsertThroughBareApi)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vor::bench::Count(2))
    ->Repetitions(5)
    ->MeasureProcessCPUTime();
// The unit and the counts match those of the bare insert, so the two times can be divided. The
// function name is also the key that main looks up, so a rename must be repeated there.
BENCHMARK(InsertThroughLayer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vor::bench::Count(2))
    ->Repetitions(5)
    ->MeasureProcessCPUTime();
BENCHMARK(SelectThroughBareApi)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vor::bench::Count(5))
    ->Repetitions(5)
    ->MeasureProcessCPUTime();
BENCHMARK(SelectThroughLayer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vor::bench::Count(5))
    ->Repetitions(5)
    ->MeasureProcessCPUTime();

// Keeps the fastest repetition (CPU time) of every benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Lowest CPU time per iteration, keyed by function name and expressed in the benchmark's own
    // time unit.
    std::map<std::string, double> Best;
    void ReportRuns(const std::vector<Run>& aRuns) override {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run& run : aRuns) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation. A small deviation would otherwise be taken for the fastest time.
            if (run.run_type != Run::RT_Iteration) continue;
            // The function name lacks the suffixes for iterations and repeats that the full run
            // name carries, so the five repetitions share one key.
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedCPUTime();
            if (!Best.count(name) || time < Best[name]) Best[name] = time;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Bench();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing unless both sides ran, for example when a filter selects only one. Best times
    // of 120 and 100 print 1.2, meaning the layer takes 20 percent more CPU time.
    auto ratio = [&](const char* aLayer, const char* aBare) {
        if (reporter.Best.count(aLayer) && reporter.Best.count(aBare))
            std::cout << aLayer << " / " << aBare << " = " << reporter.Best[aLayer] / reporter.Best[aBare]
                      << "\n";
    };
    ratio("InsertThroughLayer", "InsertThroughBareApi");
    ratio("SelectThroughLayer", "SelectThroughBareApi");
    benchmark::Shutdown();
    return 0;
}
