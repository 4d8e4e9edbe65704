// The workflow engine: loading every workflow of a database (200 workflows of
// 50 nodes), crawling every route of a 1,000-node net, and 10,000 resumes of
// cases, each on an embedded database made by the test fixtures. The resume's
// peer runs the same statements with the same values without the engine: the
// difference is the resume's own cost.
#include <benchmark/benchmark.h>

#include "bench_smoke.hpp"
#include "core/date_time.hpp"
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

namespace {

// Init 1 > Enter 2 (view) > Intake 3 (queue) > Review 4 (view) > Done 5, with
// its action table.
struct TResumeDatabase {
    test::PlatformDatabase fDatabase;
    std::unique_ptr<TcDatabase> fDB = fDatabase.Connect();
    std::unique_ptr<TcTransaction> fTA = fDB->CreateTransaction();

    TResumeDatabase() {
        fTA->ExecSQL("CREATE TABLE WF_Action (ID INTEGER NOT NULL PRIMARY KEY, Type_ VARCHAR(10), "
                     "WorkflowNode INTEGER, Case_ VARCHAR(40), DT_Insert TIMESTAMP, User_Insert INTEGER, "
                     "DT_Cancel TIMESTAMP, User_Cancel INTEGER, DT_Exec TIMESTAMP, User_Exec INTEGER)");
        fTA->ExecSQL("CREATE GENERATOR gWF_Action");
        fTA->ExecSQL("CREATE INDEX IX1_WF_ACTION ON WF_Action (Case_, WorkflowNode)");
        fTA->Commit();
        fTA->ExecSQL(
            "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name) VALUES (500, 'FORM', 'F', 'F')");
        fTA->ExecSQL(
            "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (100, 2, 0, NULL, 'W')");
        const char* lNodes[] = {"1, 1, 0, NULL", "2, 2, 2, 500", "3, 3, 6, NULL", "4, 2, 2, 500",
                                "5, 8, 0, NULL"};
        for (const char* lNode : lNodes)
            fTA->ExecSQL(
                std::string("INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, View_, Parent, Name) VALUES (") +
                lNode + ", 100, 'N')");
        for (int i = 1; i < 5; ++i)
            fTA->ExecSQL("INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (%d, %d, %d)", {i, i, i + 1});
        const std::pair<const char*, const char*> lSettings[] = {
            {"Case master table", ""},
            {"Case master table - Key column", ""},
            {"Case table - Master column", ""},
            {"Case table", "Orders"},
            {"Case table - Key column", "ID"},
            {"Action table", "WF_Action"},
            {"Action table - Key column", "ID"},
            {"Action table - Type column", "Type_"},
            {"Action table - WorkflowNode column", "WorkflowNode"},
            {"Action table - Case column", "Case_"},
            {"Action table - DT Insert column", "DT_Insert"},
            {"Action table - User Insert column", "User_Insert"},
            {"Action table - DT Cancel column", "DT_Cancel"},
            {"Action table - User Cancel column", "User_Cancel"},
            {"Action table - DT Exec column", "DT_Exec"},
            {"Action table - User Exec column", "User_Exec"},
            {"Action Type System", "SYS"}};
        auto lSetting =
            fTA->CreateQry("INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (:ID, 100, "
                           ":Name, :Value_)");
        int32_t lID = 1;
        for (const auto& [lName, lValue] : lSettings) {
            lSetting->ParamByName("ID").SetAsInteger(lID++);
            lSetting->ParamByName("Name").SetAsString(lName);
            lSetting->ParamByName("Value_").SetAsString(lValue);
            lSetting->Execute();
        }
        fTA->Commit();
    }
};

TResumeDatabase& ResumeDatabase() {
    static TResumeDatabase sDatabase;
    return sDatabase;
}

} // namespace

// A finished screen moves its case into the queue: the view action's
// executed row, the queue's pending row, inside the step's savepoint.
static void BM_ResumeViewIntoQueue(benchmark::State& aState) {
    TResumeDatabase& lDB = ResumeDatabase();
    TcWorkflowEngine lEngine;
    lEngine.UserID = 1;
    int64_t lCase = 0;
    for (auto _ : aState)
        lEngine.Resume(*lDB.fTA, 2, std::to_string(++lCase), 0, 0);
    aState.counters["rows"] = lDB.fTA->GetDBInt("SELECT COUNT(*) FROM WF_Action");
    lDB.fTA->Rollback();
}
BENCHMARK(BM_ResumeViewIntoQueue)->Iterations(vor::bench::Count(10000))->Unit(benchmark::kMicrosecond);

// The peer: the statements of that resume, prepared once, with the same values.
static void BM_ResumePeerBareStatements(benchmark::State& aState) {
    TResumeDatabase& lDB = ResumeDatabase();
    TcTransaction& lTA = *lDB.fTA;
    auto lSavepoint = lTA.CreateQry("SAVEPOINT VOR$WORKFLOW_RESUME");
    auto lRelease = lTA.CreateQry("RELEASE SAVEPOINT VOR$WORKFLOW_RESUME ONLY");
    auto lNextID = lTA.CreateQry("SELECT GEN_ID(gWF_Action, 1) FROM RDB$Database");
    auto lExecuted =
        lTA.CreateQry("INSERT INTO WF_Action (ID, Type_, WorkflowNode, Case_, DT_Insert, User_Insert, "
                      "DT_Exec, User_Exec)    VALUES(:ID, :Type_, :WorkflowNode, :Case_, :DT_Insert, "
                      ":User_Insert,    :DT_Exec, :User_Exec)");
    auto lPending =
        lTA.CreateQry("INSERT INTO WF_Action (ID, Type_, WorkflowNode, Case_, DT_Insert, User_Insert)    "
                      "VALUES(:ID, :Type_, :WorkflowNode, :Case_, :DT_Insert, :User_Insert)");
    auto lInsert = [&lNextID](TcQuery& aInsert, int32_t aNode, const std::string& aCase, bool aExecuted) {
        lNextID->Open();
        const int64_t lID = lNextID->Fields(0).AsInt64();
        lNextID->Close();
        aInsert.ParamByName("ID").SetAsInteger(static_cast<int32_t>(lID));
        aInsert.ParamByName("Type_").SetAsString("SYS");
        aInsert.ParamByName("WorkflowNode").SetAsInteger(aNode);
        aInsert.ParamByName("Case_").SetAsString(aCase);
        aInsert.ParamByName("DT_Insert").SetAsDateTime(Now());
        aInsert.ParamByName("User_Insert").SetAsInteger(1);
        if (aExecuted) {
            aInsert.ParamByName("DT_Exec").SetAsDateTime(Now());
            aInsert.ParamByName("User_Exec").SetAsInteger(1);
        }
        aInsert.Execute();
    };
    int64_t lCase = 0;
    for (auto _ : aState) {
        const std::string lKey = std::to_string(++lCase);
        lSavepoint->Execute();
        lInsert(*lExecuted, 2, lKey, true);
        lInsert(*lPending, 3, lKey, false);
        lRelease->Execute();
    }
    lTA.Rollback();
}
BENCHMARK(BM_ResumePeerBareStatements)->Iterations(vor::bench::Count(10000))->Unit(benchmark::kMicrosecond);

// Cases 1 to 10,000 waiting in the queue (written before the timing).
static void WaitInTheQueue(TcTransaction& aTA) {
    auto lPending =
        aTA.CreateQry("INSERT INTO WF_Action (ID, Type_, WorkflowNode, Case_, DT_Insert, User_Insert) "
                      "VALUES (GEN_ID(gWF_Action, 1), 'SYS', 3, :Case_, CURRENT_TIMESTAMP, 1)");
    for (int i = 1; i <= 10000; ++i) {
        lPending->ParamByName("Case_").SetAsString(std::to_string(i));
        lPending->Execute();
    }
}

// The work list takes a case from the queue: its pending row is found and
// the next view is opened with it (here: handed to a function that keeps
// nothing).
static void BM_ResumeQueueIntoView(benchmark::State& aState) {
    TResumeDatabase& lDB = ResumeDatabase();
    WaitInTheQueue(*lDB.fTA);
    TcWorkflowEngine lEngine;
    lEngine.UserID = 1;
    int64_t lOpened = 0;
    lEngine.OnOpenView = [&lOpened](const std::string&, const std::string&, TcVariables&) { ++lOpened; };
    int64_t lCase = 0;
    for (auto _ : aState)
        lEngine.Resume(*lDB.fTA, 3, std::to_string(++lCase), 0, 0);
    aState.counters["views"] = static_cast<double>(lOpened);
    lDB.fTA->Rollback();
}
BENCHMARK(BM_ResumeQueueIntoView)->Iterations(vor::bench::Count(10000))->Unit(benchmark::kMicrosecond);

// The peer: the pending row and the view read with the same statements, the
// view's variables made.
static void BM_ResumeQueuePeerBareStatements(benchmark::State& aState) {
    TResumeDatabase& lDB = ResumeDatabase();
    TcTransaction& lTA = *lDB.fTA;
    WaitInTheQueue(lTA);
    auto lSavepoint = lTA.CreateQry("SAVEPOINT VOR$WORKFLOW_RESUME");
    auto lRelease = lTA.CreateQry("RELEASE SAVEPOINT VOR$WORKFLOW_RESUME ONLY");
    auto lPendingID =
        lTA.CreateQry("SELECT ID FROM WF_Action WHERE Case_=:Case_ AND WorkflowNode=:WorkflowNode "
                      "AND DT_Exec IS NULL AND DT_Cancel IS NULL");
    auto lView = lTA.CreateQry("SELECT Orv$ViewType, Identifier FROM Orv$View WHERE ID=:ID");
    int64_t lCase = 0, lSum = 0;
    for (auto _ : aState) {
        const std::string lKey = std::to_string(++lCase);
        lSavepoint->Execute();
        lPendingID->ParamByName("Case_").SetAsString(lKey);
        lPendingID->ParamByName("WorkflowNode").SetAsInteger(3);
        lPendingID->Open();
        const int32_t lID = lPendingID->Fields(0).AsInteger();
        lPendingID->Close();
        lView->ParamByName("ID").SetAsInteger(500);
        lView->Open();
        TcVariables lVariables;
        lVariables.Add("KeyValue", lKey);
        lVariables.Add("AutoOpen", "Y");
        lVariables.Add("CloseWorkflowAction", lID);
        lSum += static_cast<int64_t>(lView->Fields(1).AsString().size()) + lVariables.Count();
        lView->Close();
        lRelease->Execute();
    }
    benchmark::DoNotOptimize(lSum);
    lTA.Rollback();
}
BENCHMARK(BM_ResumeQueuePeerBareStatements)
    ->Iterations(vor::bench::Count(10000))
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
