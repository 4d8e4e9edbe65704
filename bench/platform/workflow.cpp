// The workflow engine: loading every workflow of a database (200 workflows of
// 50 nodes) and crawling every route of a 1,000-node net, each on an embedded
// database made by the test fixtures.
#include <benchmark/benchmark.h>

#include "db/database.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/workflow/workflow_engine.hpp"

using namespace vor;

namespace {

struct TNetWriter {
    TcTransaction& fTA;
    std::unique_ptr<TcQuery> fNode = fTA.CreateQry("INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, "
                                                   "Name) VALUES (:ID, :Type_, 2, :Parent, :Name)");
    std::unique_ptr<TcQuery> fLine =
        fTA.CreateQry("INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (:ID, :F, :T)");
    int32_t fNextID = 1;
    int32_t fNextLine = 1;

    int32_t Node(TcActivityNodeType aType, int32_t aParent) {
        const int32_t lID = fNextID++;
        fNode->ParamByName("ID").SetAsInteger(lID);
        fNode->ParamByName("Type_").SetAsInteger(aType);
        if (aParent)
            fNode->ParamByName("Parent").SetAsInteger(aParent);
        else
            fNode->ParamByName("Parent").Clear();
        fNode->ParamByName("Name").SetAsString("N" + std::to_string(lID));
        fNode->Execute();
        return lID;
    }
    void Line(int32_t aFrom, int32_t aTo) {
        fLine->ParamByName("ID").SetAsInteger(fNextLine++);
        fLine->ParamByName("F").SetAsInteger(aFrom);
        fLine->ParamByName("T").SetAsInteger(aTo);
        fLine->Execute();
    }
    // Init, then decision sections of (action, decision, two options, merge),
    // then an action and the final: 2 + 5 * aSections + 2 nodes and the workflow.
    int32_t Workflow(int aSections) {
        const int32_t lWorkflow = Node(antAction, 0);
        int32_t lPrevious = Node(antInit, lWorkflow);
        for (int i = 0; i < aSections; ++i) {
            const int32_t a = Node(antAction, lWorkflow), d = Node(antDecision, lWorkflow);
            const int32_t yes = Node(antAction, lWorkflow), no = Node(antAction, lWorkflow);
            const int32_t m = Node(antMerge, lWorkflow);
            Line(lPrevious, a), Line(a, d), Line(d, yes), Line(d, no), Line(yes, m), Line(no, m);
            lPrevious = m;
        }
        const int32_t lLast = Node(antAction, lWorkflow), lFinal = Node(antFinal, lWorkflow);
        Line(lPrevious, lLast), Line(lLast, lFinal);
        return lWorkflow;
    }
};

struct TBenchDatabase {
    test::PlatformDatabase fDatabase;
    std::unique_ptr<TcDatabase> fDB = fDatabase.Connect();
    std::unique_ptr<TcTransaction> fTA = fDB->CreateTransaction();
    int32_t fBigWorkflow = 0;

    TBenchDatabase() {
        TNetWriter lWriter{*fTA};
        for (int i = 0; i < 200; ++i)
            lWriter.Workflow(9);              // 50 nodes each with the workflow node
        fBigWorkflow = lWriter.Workflow(200); // 1,004 nodes
        fTA->Commit();
    }
};

TBenchDatabase& Database() {
    static TBenchDatabase sDatabase;
    return sDatabase;
}

} // namespace

static void BM_LoadTwoHundredWorkflows(benchmark::State& aState) {
    TBenchDatabase& lDB = Database();
    TcWorkflowEngine lEngine;
    lEngine.SetCT(lDB.fTA.get());
    for (auto _ : aState) {
        lEngine.LoadNet();
        benchmark::DoNotOptimize(lEngine.Nodes().Count());
    }
    aState.counters["nodes"] = lEngine.Nodes().Count();
}
BENCHMARK(BM_LoadTwoHundredWorkflows)->Unit(benchmark::kMillisecond);

// The peer: the same two statements read row by row, every column touched,
// without building a net.
static void BM_LoadPeerBareQueries(benchmark::State& aState) {
    TBenchDatabase& lDB = Database();
    for (auto _ : aState) {
        int64_t lSum = 0;
        for (const char* lSQL :
             {"SELECT ID, Type_, Subtype_, Parent, Name, Description, UseCase, View_, Code, "
              "DefaultOption FROM Orv$AC_Node",
              "SELECT NC.From_, NC.To_, NC.ID, NC.Condition FROM Orv$AC_NodeCon NC"}) {
            for (auto lQuery = lDB.fTA->ExecQry(lSQL); !lQuery->Eof(); lQuery->Next())
                for (int i = 0; i < lQuery->FieldCount(); ++i)
                    lSum += static_cast<int64_t>(lQuery->Fields(i).AsString().size());
        }
        benchmark::DoNotOptimize(lSum);
    }
}
BENCHMARK(BM_LoadPeerBareQueries)->Unit(benchmark::kMillisecond);

static void BM_CrawlAThousandNodeNet(benchmark::State& aState) {
    TBenchDatabase& lDB = Database();
    TcWorkflowEngine lEngine;
    size_t lRouteCount = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        lEngine.Init(*lDB.fTA, lDB.fBigWorkflow, false);
        aState.ResumeTiming();
        lEngine.CrawlerRunning = true;
        std::vector<TWorkflowPath> lRoutes, lLoops;
        lEngine.RunCrawler(lRoutes, lLoops);
        lRouteCount = lRoutes.size();
        aState.PauseTiming();
        lEngine.EndCrawl();
        aState.ResumeTiming();
    }
    aState.counters["routes"] = static_cast<double>(lRouteCount);
}
BENCHMARK(BM_CrawlAThousandNodeNet)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
