// bench/transform/forward_bench.cpp
// Forward engineering (conceptual model to physical model to database
// script) of a model of 200 classes with 2,000 attributes: from nothing, and
// on a database already in step after 10 classes changed (a new attribute
// and a renamed one each). The peer of the change is the same run with
// nothing changed; the script writer alone is measured beside both. Every
// run is rolled back, so each iteration starts from the same state.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "db/database.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "transform/transformations.hpp"

namespace {

constexpr int kClasses = 200;
constexpr int kAttributes = 10;
constexpr int kChanged = 10;

//! A simple class and an attribute of the conceptual model.
std::string SimpleClass(int aID, const char* aIdentifier, const char* aType, const char* aLength) {
    return "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_, Length_, "
           "ORW_Indicator) "
           "VALUES (" +
           std::to_string(aID) + ", " + std::to_string(aID) + ", 1, 'S', '" + aIdentifier + "', '" +
           aIdentifier + "', '" + aType + "', " + aLength + ", 'O')";
}
std::string Attribute(int aID, int aClass, int aSeqNr, const std::string& aIdentifier, int aType) {
    return "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, RefersTo, "
           "RefersToType, "
           "ORW_Indicator, ShortName) VALUES (" +
           std::to_string(aID) + ", " + std::to_string(aID) + ", 1, " + std::to_string(aClass) + ", " +
           std::to_string(aSeqNr) + ", '" + aIdentifier + "', '" + aIdentifier + "', " +
           std::to_string(aType) + ", 'S', '" + (aSeqNr == 1 ? "R" : "O") + "', '" + aIdentifier + "')";
}

//! Runs forward engineering and rolls it back; the script's line count.
int Forward(vor::TcDatabase& aDB, bool aScriptOnly) {
    vor::TcTransformations trafo(aDB.Transaction(), 33);
    trafo.SuppressScriptHeader = true;
    trafo.ShowOutOfSyncWarning = false;
    {
        vor::TcTransformations::TcOwnReadsScope ownReads(trafo);
        if (!aScriptOnly) trafo.Execute_PIM2CSM(false);
        trafo.Execute_CSM2DB();
    }
    trafo.TAM().Rollback();
    return trafo.Script().Count();
}

struct TBenchDatabase {
    TBenchDatabase() : Empty(false), InStep(false) {
        Fill(Empty);
        Fill(InStep);
        // the model forwarded and its script executed: the database is in step
        std::string script;
        {
            auto db = InStep.Connect();
            vor::TcTransformations trafo(db->Transaction(), 33);
            trafo.ShowOutOfSyncWarning = false;
            trafo.ForwardEngineering(false);
            script = trafo.Script().Text();
            trafo.TAM().Commit();
            db->Transaction().Commit();
        }
        auto engine = vor::test::ConnectScriptEngine(InStep.Path(), false);
        vor::test::RunScript(*engine, script, "bench");
        engine->Disconnect();
    }
    static void Fill(vor::test::PlatformDatabase& aDatabase) {
        auto db = aDatabase.Connect();
        db->ExecSQL(SimpleClass(700001, "B_NUMBER", "INT", "NULL"));
        db->ExecSQL(SimpleClass(700002, "B_TEXT", "STR", "40"));
        for (int c = 0; c < kClasses; ++c) {
            const int id = 710000 + c * 100;
            const std::string identifier = "K" + std::to_string(1000 + c);
            db->ExecSQL(
                "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName) VALUES (" +
                std::to_string(id) + ", " + std::to_string(id) + ", 1, 'C', '" + identifier + "', '" +
                identifier + "', '" + identifier + "s')");
            for (int a = 0; a < kAttributes; ++a)
                db->ExecSQL(
                    Attribute(id + 1 + a, id, a + 1, "A" + std::to_string(a), a % 2 == 0 ? 700001 : 700002));
            db->ExecSQL("INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, NrOfAttributes) VALUES (" +
                        std::to_string(id + 50) + ", " + std::to_string(id + 50) + ", 1, " +
                        std::to_string(id) + ", 'I', 1)");
            db->ExecSQL("INSERT INTO Orv$RuleAttribute (ID, Rule_, SeqNr, Attribute_) VALUES (" +
                        std::to_string(id + 51) + ", " + std::to_string(id + 50) + ", 1, " +
                        std::to_string(id + 1) + ")");
        }
        db->Transaction().Commit();
    }
    //! The 10 changes, made in a transaction that the caller rolls back.
    static void Change(vor::TcDatabase& aDB) {
        for (int c = 0; c < kChanged; ++c) {
            const int id = 710000 + c * 100;
            aDB.ExecSQL(Attribute(id + 20, id, kAttributes + 1, "NEWATTR", 700002));
            aDB.ExecSQL("UPDATE Orv$Attribute SET Identifier = 'RENAMED' WHERE ID = " +
                        std::to_string(id + 3));
        }
    }
    vor::test::PlatformDatabase Empty, InStep;
};

TBenchDatabase& Bench() {
    static TBenchDatabase database;
    return database;
}

void BM_ForwardFromNothing(benchmark::State& aState) {
    auto db = Bench().Empty.Connect();
    int lines = 0;
    for (auto _ : aState)
        lines = Forward(*db, false);
    aState.counters["lines"] = lines;
}

void BM_ForwardInStepNothingChanged(benchmark::State& aState) {
    auto db = Bench().InStep.Connect();
    int lines = 0;
    for (auto _ : aState)
        lines = Forward(*db, false);
    aState.counters["lines"] = lines;
}

void BM_Forward10ChangedClasses(benchmark::State& aState) {
    auto db = Bench().InStep.Connect();
    int lines = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        TBenchDatabase::Change(*db);
        db->Transaction().CommitRetaining();
        aState.ResumeTiming();
        lines = Forward(*db, false);
        aState.PauseTiming();
        // the changes go again: the next iteration starts from the same model
        for (int c = 0; c < kChanged; ++c) {
            const int id = 710000 + c * 100;
            db->ExecSQL("DELETE FROM Orv$Attribute WHERE ID = " + std::to_string(id + 20));
            db->ExecSQL("UPDATE Orv$Attribute SET Identifier = 'A2' WHERE ID = " + std::to_string(id + 3));
        }
        db->Transaction().CommitRetaining();
        aState.ResumeTiming();
    }
    aState.counters["lines"] = lines;
}

void BM_ScriptOnlyInStep(benchmark::State& aState) {
    auto db = Bench().InStep.Connect();
    int lines = 0;
    for (auto _ : aState)
        lines = Forward(*db, true);
    aState.counters["lines"] = lines;
}

BENCHMARK(BM_ForwardFromNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardInStepNothingChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Forward10ChangedClasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptOnlyInStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
