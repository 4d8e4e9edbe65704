// bench/transform/transform_bench.cpp
// The physical-model-to-database script on a project database of 500
// application tables (eight columns each, on four domains) besides the system
// tables: reading the catalogue into the schema picture, and the whole script
// for 100 changed tables (a new and a renamed column each). The peer of the
// catalogue read is fetching the same catalogue rows without building the
// picture; the script's own share is also measured alone, the catalogue read
// outside the timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "transform/schema_picture.hpp"
#include "transform/transformations.hpp"

namespace {

constexpr int kTables = 500;
// Must not exceed kTables, as the changes go to tables that already exist.
constexpr int kChanged = 100;

// The constructor brings the database to the state that the benchmarks measure, in a fixed order:
// fill the model, write the script for it, execute that script on the same database so that tables
// and model agree, then change the model alone. The last changes are not executed as a script, so
// the first kChanged tables stay out of step.
struct TBenchDatabase {
    TBenchDatabase() : Database(false) {
        auto db = Database.Connect();
        const char* domains[] = {"B_CODE|STR|20", "B_TEXT|STR|200", "B_INT|INT|", "B_AMOUNT|DEC|15"};
        for (int d = 0; d < 4; ++d) {
            // Each entry is name, type and length between bars. "B_INT|INT|" splits into B_INT,
            // INT and an empty length, which is stored as NULL; only the DEC domain gets a scale,
            // 2.
            std::string spec = domains[d];
            const std::string name = spec.substr(0, spec.find('|'));
            spec = spec.substr(spec.find('|') + 1);
            const std::string type = spec.substr(0, spec.find('|')), length = spec.substr(spec.find('|') + 1);
            db->ExecSQL("INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_, Scale_) "
                        "VALUES (" +
                        std::to_string(90000 + d) + ", '" + name + "', '" + name + "', '" + type + "', " +
                        (length.empty() ? "NULL" : length) + ", " + (type == "DEC" ? "2" : "NULL") + ")");
        }
        for (int t = 0; t < kTables; ++t) {
            // Table t = 3 becomes T1003 with ID 100003.
            const std::string table = "T" + std::to_string(1000 + t), id = std::to_string(100000 + t);
            db->ExecSQL("INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (" + id +
                        ", '" + table + "', '" + table + "', 'N')");
            // IDs go in steps of ten per table: t = 3 has columns 1000030 to 1000037, which leaves
            // 1000038 free for the column added later. c % 4 deals out the four domains in turn,
            // so C1 and C5 share B_TEXT.
            for (int c = 0; c < 8; ++c) {
                const std::string column = "C" + std::to_string(c);
                db->ExecSQL("INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, "
                            "Orv$Domain, Required) VALUES (" +
                            std::to_string(1000000 + t * 10 + c) + ", " + id + ", " + std::to_string(c + 1) +
                            ", '" + column + "', '" + column + "', '" + column + "', " +
                            std::to_string(90000 + c % 4) + ", 'N')");
            }
        }
        // Script ends with a rollback, so the model rows are committed before it.
        db->Transaction().Commit();
        const std::string script = Script(*db);
        // This connection is closed before the script engine opens its own to change the schema of
        // the same database.
        db.reset();
        auto engine = vor::test::ConnectScriptEngine(Database.Path(), false);
        vor::test::RunScript(*engine, script, "bench");
        engine->Disconnect();
        // the changes: in the first 100 tables a new column and a renamed one
        db = Database.Connect();
        for (int t = 0; t < kChanged; ++t) {
            // Takes the ID left free above and SeqNr 9, after the eight existing columns; domain
            // 90002 is B_INT.
            const std::string id = std::to_string(100000 + t);
            db->ExecSQL(
                "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
                "Required) VALUES (" +
                std::to_string(1000000 + t * 10 + 8) + ", " + id + ", 9, 'C8', 'C8', 'C8', 90002, 'N')");
            // Only Identifier changes. SyncIdentifier stays 'C1', so the two, equal when inserted,
            // now differ.
            db->ExecSQL("UPDATE Orv$Column SET Identifier = 'R1' WHERE ID = " +
                        std::to_string(1000000 + t * 10 + 1));
        }
        // Committed, so that the benchmarks see the changes on connections of their own and their
        // rollbacks leave them in place.
        db->Transaction().Commit();
    }
    // The script text is held by trafo, so it can still be read after the rollback.
    static std::string Script(vor::TcDatabase& aDB) {
        vor::TcTransformations trafo(aDB.Transaction(), 33);
        trafo.SuppressScriptHeader = true;
        trafo.Execute_CSM2DB();
        trafo.TAM().Rollback();
        return trafo.Script().Text();
    }
    vor::test::PlatformDatabase Database;
};

// Built at the first call and then shared. The benchmarks call it before their timing loops, so
// the long setup is not measured.
TBenchDatabase& Bench() {
    static TBenchDatabase database;
    return database;
}

void BM_ReadCatalogue(benchmark::State& aState) {
    auto db = Bench().Database.Connect();
    size_t tables = 0;
    for (auto _ : aState) {
        // A new object for each iteration, so no picture or script is carried over; creating it
        // and the rollback are part of the measured time.
        vor::TcTransformations trafo(db->Transaction(), 33);
        std::unique_ptr<vor::TcfsDatabase> picture = trafo.ReadCatalogue();
        tables = static_cast<size_t>(picture->Tables.Count());
        trafo.TAM().Rollback();
    }
    aState.counters["tables"] = static_cast<double>(tables);
}

void BM_FetchCatalogueRowsOnly(benchmark::State& aState) {
    auto db = Bench().Database.Connect();
    int64_t rows = 0;
    for (auto _ : aState) {
        // Reset in each iteration, so the counter shows the rows of one pass and not a sum that
        // grows with the iterations.
        rows = 0;
        // The rows are only stepped through and no field is read. The condition RDB$System_Flag<>1
        // also drops rows where the flag is NULL; the index and dependency queries have no such
        // filter and include system rows.
        for (const char* sql :
             {"SELECT RDB$Field_Name, RDB$Field_Type, RDB$Field_Length, RDB$Field_Scale, RDB$Default_Source, "
              "RDB$Validation_Source FROM RDB$Fields WHERE RDB$System_Flag<>1",
              "SELECT RDB$Relation_Name FROM RDB$Relations WHERE RDB$System_Flag<>1",
              "SELECT RDB$Field_Name, RDB$Relation_Name, RDB$Field_Source, RDB$Null_Flag, RDB$Default_Source "
              "FROM "
              "RDB$Relation_Fields WHERE RDB$System_Flag<>1 ORDER BY RDB$Relation_Name, RDB$Field_Position",
              "SELECT RDB$Index_Name, RDB$Relation_Name FROM RDB$Indices",
              "SELECT RDB$Index_Name, RDB$Field_Name FROM RDB$Index_Segments",
              "SELECT RDB$Dependent_Name, RDB$Depended_On_Name, RDB$Field_Name FROM RDB$Dependencies ORDER "
              "BY 1, 2, 3"})
            for (auto q = db->ExecQry(sql); !q->Eof(); q->Next())
                ++rows;
    }
    aState.counters["rows"] = static_cast<double>(rows);
}

// The script is written but not executed, and the run is rolled back, so each iteration meets the
// same changed tables.
void BM_ScriptFor100ChangedTables(benchmark::State& aState) {
    auto db = Bench().Database.Connect();
    size_t lines = 0;
    for (auto _ : aState) {
        vor::TcTransformations trafo(db->Transaction(), 33);
        trafo.SuppressScriptHeader = true;
        trafo.Execute_CSM2DB();
        lines = static_cast<size_t>(trafo.Script().Count());
        trafo.TAM().Rollback();
    }
    aState.counters["lines"] = static_cast<double>(lines);
}

//! The second phase alone: the catalogue is read outside the timing.
void BM_CompareAndWriteScriptFor100ChangedTables(benchmark::State& aState) {
    auto db = Bench().Database.Connect();
    size_t lines = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        // Held by pointers, so that the picture and then trafo can be freed below while the timing
        // is paused. As plain locals they would be destroyed after ResumeTiming and their cleanup
        // would be measured.
        auto trafo = std::make_unique<vor::TcTransformations>(db->Transaction(), 33);
        trafo->SuppressScriptHeader = true;
        std::unique_ptr<vor::TcfsDatabase> picture = trafo->ReadCatalogue();
        aState.ResumeTiming();
        // The only call inside the timing; it needs the picture that ReadCatalogue of the same
        // object has just built.
        trafo->CompareAndWriteScript(*picture);
        aState.PauseTiming();
        lines = static_cast<size_t>(trafo->Script().Count());
        trafo->TAM().Rollback();
        picture.reset();
        trafo.reset();
        aState.ResumeTiming();
    }
    aState.counters["lines"] = static_cast<double>(lines);
}

// The first two belong together, as do the last two, whose difference is mainly the catalogue
// read.
BENCHMARK(BM_ReadCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchCatalogueRowsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFor100ChangedTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareAndWriteScriptFor100ChangedTables)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
