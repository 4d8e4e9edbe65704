// The workflow diagram on a workflow of 1,000 nodes and 1,198 connections
// (an Init node, 199 sections of action, decision, two options and merge,
// three actions and the final) in an embedded platform database, all placed on
// one stored diagram: opening it as the modeler does (the row read and
// unpacked, the stream loaded, every node and line brought in line with
// the workflow's rows) and drawing a 1920 x 1080 view. Goal: open and draw the view under 300 ms. The peer
// reads the same rows with the same statements and builds and renders Qt's graphics scene of as many
// rectangles and lines.
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>

#include "bench_smoke.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram_session/diagram_storage.hpp"
#include "diagram_session/workflow_shapes.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"

using namespace vor;

namespace {

// Measures opening a stored workflow diagram, with and without drawing it, against plain Qt
// reading the same rows. World() builds the shared state once: the database, a logged-in session,
// the handler whose transaction runs the statements, the workflow's rows and then the diagram
// stored from them. Each benchmark calls it before its loop, so that this work is not timed.
// TOpened then loads the stored diagram into a new scroll box for each iteration.
constexpr int32_t kWorkflow = 100;
// Five nodes and six lines a section: 1 + 199 * 5 + 3 + 1 = 1,000 nodes and 199 * 6 + 3 + 1 =
// 1,198 lines.
constexpr int kSections = 199;
constexpr int kColumns = 25;

// The member order matters at the end too: the handler goes first, then the session it is built
// on, then the database that session is logged in to.
struct TWorld {
    std::unique_ptr<test::PlatformDatabase> Database;
    std::unique_ptr<TcBaseSession> Session;
    std::unique_ptr<TcBaseDBHandler> Handler;
    int32_t DiagramID = 0;
    int Nodes = 0, Lines = 0;

    TWorld() {
        RegisterFirebirdSession();
        RegisterPlatformScriptCompiler();
        Database = std::make_unique<test::PlatformDatabase>(false);
        const std::string ini = Database->Folder() + "/project.ini";
        // The file points the session at the new database, so it must be written before
        // LoadIniSettings reads it.
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=BENCH\n[Database]\nMain=" + Database->Path() + "\n",
                         ini, false);
        Session = TcBaseSession::Create();
        Session->SetIniFileName(ini);
        Session->LoadIniSettings();
        Session->UseCacheDB = false;
        Session->Login(test::kFirstUserName, "bench", "Development");
        Handler = std::make_unique<TcBaseDBHandler>(*Session, nullptr, nullptr, nullptr);
        // The rows must exist before StoreDiagram, which reads them back to make its nodes.
        WriteRows();
        StoreDiagram();
    }
    TcVorTransaction& CT() { return Handler->CT(); }

    void WriteRows() {
        // The ID 100 is kWorkflow, written out here and in the other statements of this file; a
        // change to one needs a change to all.
        CT().ExecSQL("INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (100, 2, 0, NULL, "
                     "'Order')");
        auto node = CT().CreateQry(
            "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (:ID, :T, 1, 100, :N)");
        auto line = CT().CreateQry("INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (:ID, :F, :T)");
        // Counted up before use, so the nodes get 1001 to 2000, clear of the workflow's own 100.
        int32_t nextID = 1000;
        const auto addNode = [&](TcActivityNodeType aType) {
            node->ParamByName("ID").SetAsInteger(++nextID);
            node->ParamByName("T").SetAsInteger(NodeTypeToInt(aType));
            node->ParamByName("N").SetAsString("Step " + std::to_string(nextID));
            node->Execute();
            ++Nodes;
            return nextID;
        };
        const auto addLine = [&](int32_t aFrom, int32_t aTo) {
            // Lines is both the counter and the key, so the connections get the IDs 1 to 1198.
            line->ParamByName("ID").SetAsInteger(++Lines);
            line->ParamByName("F").SetAsInteger(aFrom);
            line->ParamByName("T").SetAsInteger(aTo);
            line->Execute();
        };
        int32_t previous = addNode(antInit);
        for (int i = 0; i < kSections; ++i) {
            // The declarations run from left to right, which fixes the IDs: the first section gets
            // a = 1002, d = 1003, yes = 1004, no = 1005 and m = 1006, after the Init node 1001.
            const int32_t a = addNode(antAction), d = addNode(antDecision);
            const int32_t yes = addNode(antAction), no = addNode(antAction), m = addNode(antMerge);
            // For the first section: 1001 to 1002, 1002 to 1003, 1003 to 1004 and to 1005, then
            // both of these to 1006.
            addLine(previous, a), addLine(a, d), addLine(d, yes), addLine(d, no), addLine(yes, m),
                addLine(no, m);
            // The merge is where the next section attaches, which makes one unbroken chain.
            previous = m;
        }
        // three actions in a row to the final: 1,000 nodes in all
        for (int i = 0; i < 3; ++i) {
            const int32_t next = addNode(antAction);
            addLine(previous, next);
            previous = next;
        }
        addLine(previous, addNode(antFinal));
        // Commits the rows but keeps the transaction open for the statements that follow.
        CT().CommitRetaining();
    }

    //! Every node placed on a grid, connected, stored as the diagram "Default".
    void StoreDiagram() {
        TcDiagramStorage storage(CT(), "WFL");
        CT().ExecSQL(
            "INSERT INTO Orv$Diagram (Orv$DiagramType, Name, AC_Node) VALUES ('WFL', 'Default', 100)");
        // The insert names no ID, so the one the database gave is read back; storing and loading
        // both need it.
        DiagramID = CT().TA().GetDBInt("SELECT ID FROM Orv$Diagram WHERE AC_Node = 100");
        TcdScrollBox box;
        auto* d = new TcdWorkflowDiagram(&box);
        d->Init(*Handler);
        d->SetWorkflow(kWorkflow);
        // Ordered by ID so that the grid follows the order in which the nodes were written.
        auto query = CT().ExecQry("SELECT ID FROM Orv$AC_Node WHERE Parent = 100 ORDER BY ID");
        std::vector<int32_t> ids;
        for (; !query->Eof(); query->Next())
            ids.push_back(query->Fields(0).AsInteger());
        // The IDs are copied out and the query released before the loop below runs its own
        // statements for each node.
        query.reset();
        int i = 0;
        for (int32_t id : ids) {
            auto type = IntToNodeType(
                CT().TA().GetDBInt("SELECT Type_ FROM Orv$AC_Node WHERE ID = " + std::to_string(id)));
            // The stored type has to be known first, because it decides which kind of node is
            // created.
            TcdActivityNode* n = d->CreateNodeOfType(type);
            n->LoadFromData(id);
            d->Add(n);
            // Only the position is set; the node keeps its own width and height. Node 26 is in
            // column 1 of row 1, so it goes to (200 + 1000, 200 + 700) = (1200, 900).
            n->SetIntBounds(200 + (i % kColumns) * 1000, 200 + (i / kColumns) * 700, n->IntWidth(),
                            n->IntHeight());
            n->ResetBounds();
            ++i;
        }
        // A second pass, so that the nodes at both ends of a connection are already in the diagram
        // when it is made.
        for (TcdActivityNode* n : d->Nodes().Items())
            n->Connect();
        storage.StoreDiagram(DiagramID, *d);
        CT().CommitRetaining();
    }
};

// Built on the first call, which comes from a running benchmark and so after main has made the
// QApplication.
TWorld& World() {
    static TWorld world;
    return world;
}

//! The modeler's open: the stored row into a fresh diagram of the window's scroll box.
struct TOpened {
    std::unique_ptr<TcdScrollBox> Box = std::make_unique<TcdScrollBox>();
    TcdWorkflowDiagram* Diagram = new TcdWorkflowDiagram(Box.get());
    TOpened() {
        Box->resize(1920, 1080);
        // Handler and workflow are set before loading, in the same order as when the diagram was
        // stored.
        Diagram->Init(*World().Handler);
        Diagram->SetWorkflow(kWorkflow);
        TcDiagramStorage(World().CT(), "WFL").LoadDiagram(World().DiagramID, *Diagram, nullptr);
    }
};

void BM_OpenAndDrawTheView(benchmark::State& aState) {
    World();
    QImage image(1920, 1080, QImage::Format_RGB32);
    // Kept outside the loop because the diagram it is read from is gone at the end of each turn.
    size_t components = 0;
    for (auto _ : aState) {
        TOpened opened;
        image.fill(Qt::white);
        QPainter p(&image);
        opened.Box->PaintElements(p, QRect(0, 0, 1920, 1080));
        components = opened.Diagram->ComponentCount();
        aState.PauseTiming();
        // The painter is ended and the diagram destroyed while the clock is stopped, so only
        // opening and drawing count.
        p.end();
        opened.Box.reset();
        aState.ResumeTiming();
    }
    // Nodes and lines count the rows written, elements the components of the last diagram opened.
    aState.counters["nodes"] = World().Nodes;
    aState.counters["lines"] = World().Lines;
    aState.counters["elements"] = static_cast<double>(components);
}
BENCHMARK(BM_OpenAndDrawTheView)->Unit(benchmark::kMillisecond)->MinTime(bench::Seconds(2));

//! The open alone, without drawing.
void BM_Open(benchmark::State& aState) {
    World();
    for (auto _ : aState) {
        TOpened opened;
        benchmark::DoNotOptimize(opened.Diagram->ComponentCount());
        aState.PauseTiming();
        opened.Box.reset();
        aState.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->MinTime(bench::Seconds(2));

// ---- the peer: the same rows read, a graphics scene of as many rectangles and lines

void BM_PeerReadRowsAndRenderAScene(benchmark::State& aState) {
    World();
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : aState) {
        QGraphicsScene scene;
        // Keeps each node's rectangle by ID, since the connections name their ends by ID only.
        std::map<int32_t, QRectF> places;
        auto nodes =
            World().CT().ExecQry("SELECT ID, Name, Type_ FROM Orv$AC_Node WHERE Parent = 100 ORDER BY ID");
        int i = 0;
        for (; !nodes->Eof(); nodes->Next(), ++i) {
            // A fifth of the stored diagram's grid: the start 200 becomes 40, and the steps 1000
            // and 700 become 200 and 140.
            const QRectF r(40 + (i % kColumns) * 200, 40 + (i / kColumns) * 140, 120, 50);
            places[nodes->Fields(0).AsInteger()] = r;
            scene.addRect(r, QPen(Qt::black), QBrush(Qt::white));
            scene.addSimpleText(QString::fromStdString(nodes->Fields(1).AsString()))->setPos(r.topLeft());
        }
        auto cons = World().CT().ExecQry(
            "SELECT NC.From_, NC.To_ FROM Orv$AC_NodeCon NC JOIN Orv$AC_Node N ON N.ID = NC.From_ "
            "WHERE N.Parent = 100 ORDER BY NC.ID");
        // Both ends are found in places, as WriteRows connects only nodes of this workflow;
        // operator[] would add an empty rectangle for an unknown ID.
        for (; !cons->Eof(); cons->Next())
            scene.addLine(QLineF(places[cons->Fields(0).AsInteger()].center(),
                                 places[cons->Fields(1).AsInteger()].center()));
        image.fill(Qt::white);
        QPainter p(&image);
        scene.render(&p, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080));
    }
}
BENCHMARK(BM_PeerReadRowsAndRenderAScene)->Unit(benchmark::kMillisecond)->MinTime(bench::Seconds(2));

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which reads it; a value set by the caller is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
