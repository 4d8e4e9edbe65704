// Deletes in the memory database: killing every record of a table through a
// non-unique index, from its front, and deleting records that a foreign key
// of another table, or of the same table, could point at when there is no
// index over it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_smoke.hpp"
#include "memdb/memory_database.hpp"

namespace {

using namespace vor;

//! PERSON (ID, NAME) with a unique index on ID and a non-unique one on NAME.
TcmTable* AddPeople(TcmDatabase& aDatabase, int aCount) {
    TcmTable* table = aDatabase.CreateTable("PERSON");
    table->AddColumn(mdtNumeric, "ID");
    table->AddColumn(mdtVarChar, "NAME", 20);
    table->AddIndex("PK_PERSON", true, {0});
    table->AddIndex("BY_NAME", false, {1});
    for (int id = 0; id < aCount; ++id)
        table->Add({std::to_string(id), "N" + std::to_string(id % 1000)});
    return table;
}

void BM_KillThroughNonUniqueIndex(benchmark::State& aState) {
    const int count = static_cast<int>(aState.range(0));
    for (auto _ : aState) {
        aState.PauseTiming();
        TcmDatabase database;
        TcmTable* table = AddPeople(database, count);
        TcmIndex* byName = table->Indexes(1);
        aState.ResumeTiming();
        while (byName->Count() > 0)
            table->Kill(byName->Records(0));
        benchmark::DoNotOptimize(table->Count());
    }
    aState.SetItemsProcessed(aState.iterations() * count);
}
BENCHMARK(BM_KillThroughNonUniqueIndex)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vor::bench::Count(1));

void BM_DeleteUnderRelationWithoutIndex(benchmark::State& aState) {
    const int count = static_cast<int>(aState.range(0));
    for (auto _ : aState) {
        aState.PauseTiming();
        TcmDatabase database;
        TcmTable* customer = database.CreateTable("CUSTOMER");
        customer->AddColumn(mdtNumeric, "ID");
        customer->AddIndex("PK_CUSTOMER", true, {0});
        TcmTable* order = database.CreateTable("ORDERS");
        order->AddColumn(mdtNumeric, "ID");
        order->AddColumn(mdtNumeric, "CUSTOMER");
        order->AddIndex("PK_ORDERS", true, {0});
        auto relation = std::make_unique<TcmTableRelation>(0, &database, true, "FK_ORDER_CUSTOMER", 1, 0, 0);
        relation->AddColumnCouple(1, 0);
        database.AddTableRelation(std::move(relation));
        // customers 0 .. count, the orders all point at customer 0
        for (int id = 0; id <= count; ++id) {
            customer->Add({std::to_string(id)});
            order->Add({std::to_string(id), "0"});
        }
        aState.ResumeTiming();
        while (customer->Count() > 1)
            customer->KillAt(customer->Count() - 1);
        benchmark::DoNotOptimize(customer->Count());
    }
    aState.SetItemsProcessed(aState.iterations() * count);
}
BENCHMARK(BM_DeleteUnderRelationWithoutIndex)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vor::bench::Count(1));

void BM_DeleteInSelfRelationWithoutIndex(benchmark::State& aState) {
    const int count = static_cast<int>(aState.range(0));
    for (auto _ : aState) {
        aState.PauseTiming();
        TcmDatabase database;
        TcmTable* employee = database.CreateTable("EMPLOYEE");
        employee->AddColumn(mdtNumeric, "ID");
        employee->AddColumn(mdtNumeric, "MANAGER");
        employee->AddIndex("PK_EMPLOYEE", true, {0});
        auto relation = std::make_unique<TcmTableRelation>(0, &database, true, "FK_MANAGER", 0, 0, 0);
        relation->AddColumnCouple(1, 0);
        database.AddTableRelation(std::move(relation));
        // each employee manages the next: deleting from the last on frees the one before
        employee->Add({"0", ""});
        for (int id = 1; id < count; ++id)
            employee->Add({std::to_string(id), std::to_string(id - 1)});
        aState.ResumeTiming();
        while (employee->Count() > 0)
            employee->KillAt(employee->Count() - 1);
        benchmark::DoNotOptimize(employee->Count());
    }
    aState.SetItemsProcessed(aState.iterations() * count);
}
BENCHMARK(BM_DeleteInSelfRelationWithoutIndex)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vor::bench::Count(1));

} // namespace

BENCHMARK_MAIN();
