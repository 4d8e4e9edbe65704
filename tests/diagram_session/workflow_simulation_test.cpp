// The simulation on the workflow diagram: markers on the placed nodes and
// on lines between two nodes of one kind, the step mode that fires only
// enabled transitions, and the automatic run with its report (compared
// with a golden text), its stop and its cancelled save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/streams.hpp"
#include "diagram_session/workflow_simulation.hpp"
#include "workflow_fixture.hpp"

namespace vor::test {
namespace {

class WorkflowSimulationTest : public WorkflowDiagramTest {
protected:
    void SetUp() override {
        WorkflowDiagramTest::SetUp();
        Sim = std::make_unique<TcWorkflowSimulation>(Engine, d.get());
        Sim->OnMessage = [this](const std::string& aText) { Messages.push_back(aText); };
        Sim->OnWait = [this](int aDelay) { Delays.push_back(aDelay); };
    }
    void TearDown() override {
        Sim.reset();
        WorkflowDiagramTest::TearDown();
    }
    //! Init -> Approve -> Final, placed.
    void Chain() {
        Place(1, antInit, "Start", 0, 0);
        Place(2, antAction, "Approve", 0, 300);
        Place(3, antFinal, "Done", 0, 800);
        Con(11, 1, 2);
        Con(12, 2, 3);
        ReloadLines();
    }
    void ReloadLines() {
        for (TcdActivityNode* node : d->Nodes().Items())
            node->Connect();
    }
    TcdActSimPlace* PlaceMarker(int32_t aID) { return d->Nodes().Find(aID)->SimPlace; }
    TcdActSimTransition* TransitionMarker(int32_t aID) { return d->Nodes().Find(aID)->SimTransition; }
    TcWorkflowNodeTransition& Transition(int32_t aID) {
        return *static_cast<TcWorkflowNodeTransition*>(Engine.Find(aID));
    }
    size_t MarkerCount() const {
        size_t count = 0;
        for (TcdObject* o : d->Components())
            count += dynamic_cast<TcdActSimNode*>(o) != nullptr;
        return count;
    }

    TcWorkflowEngine Engine;
    std::unique_ptr<TcWorkflowSimulation> Sim;
    std::vector<std::string> Messages;
    std::vector<int> Delays;
};

TEST_F(WorkflowSimulationTest, StepModeFiresOnlyEnabledTransitions) {
    Chain();
    Sim->Init(CT(), 100);
    Sim->SimStart(false, 0);
    ASSERT_TRUE(Sim->Running());
    ASSERT_TRUE(PlaceMarker(1) && TransitionMarker(2) && PlaceMarker(3));
    EXPECT_EQ(PlaceMarker(1)->NrOftokens(), 1);
    EXPECT_EQ(PlaceMarker(3)->NrOftokens(), 0);
    EXPECT_EQ(Transition(2).State(), tsCanFire);

    // a click on the marker fires: the token moves on, the action shows just fired
    TransitionMarker(2)->MouseDown(TcdMouse{Qt::LeftButton, Qt::LeftButton, {}, {5, 5}, false});
    EXPECT_EQ(PlaceMarker(1)->NrOftokens(), 0);
    EXPECT_EQ(PlaceMarker(3)->NrOftokens(), 1);
    EXPECT_EQ(Transition(2).State(), tsJustFired);
    // not enabled any more: a second click changes nothing
    Sim->Handle_OnClick(Transition(2));
    EXPECT_EQ(PlaceMarker(1)->NrOftokens(), 0);
    EXPECT_EQ(PlaceMarker(3)->NrOftokens(), 1);

    // a node taken off the diagram takes its marker out of the simulation
    TcWorkflowNode* done = Engine.Find(3);
    delete d->Nodes().Find(3);
    EXPECT_TRUE(Sim->Markers(*done).empty());
    Sim->UpdateDiagramObjects();

    Sim->SimStop();
    EXPECT_FALSE(Sim->Running());
    EXPECT_EQ(MarkerCount(), 0u);
    EXPECT_EQ(PlaceMarker(1), nullptr);
    EXPECT_TRUE(Engine.Nodes().Empty());
    EXPECT_FALSE(d->OnSimTransitionClick);
}

TEST_F(WorkflowSimulationTest, FakeTransitionBetweenQueuesHasItsMarkerOnTheLine) {
    Place(1, antInit, "Start", 0, 0);
    Place(2, antAction, "Register", 0, 300);
    Place(3, antQueue, "Inbox", 0, 800, ", Subtype_", ", 5");
    Place(4, antQueue, "Outbox", 0, 1300, ", Subtype_", ", 5");
    Con(11, 1, 2);
    Con(12, 2, 3);
    Con(13, 3, 4);
    ReloadLines();
    Sim->Init(CT(), 100);
    Sim->SimStart(false, 0);
    TcdActivityLine* line = d->Nodes().Find(3)->FindLineByID(13);
    ASSERT_TRUE(line && line->SimTransition);
    auto* fake = dynamic_cast<TcWorkflowNodeTransition*>(line->SimTransition->SimNode);
    ASSERT_TRUE(fake && fake->IsFake());
    EXPECT_EQ(Sim->Markers(*fake), std::vector<TcdActSimNode*>{line->SimTransition});

    // the fake transition waits for a token in the first queue
    Sim->Handle_OnClick(*fake);
    EXPECT_EQ(PlaceMarker(4)->NrOftokens(), 0);
    Sim->Handle_OnClick(Transition(2));
    EXPECT_EQ(PlaceMarker(3)->NrOftokens(), 1);
    line->SimTransition->MouseDown(TcdMouse{Qt::LeftButton, Qt::LeftButton, {}, {5, 5}, false});
    EXPECT_EQ(PlaceMarker(3)->NrOftokens(), 0);
    EXPECT_EQ(PlaceMarker(4)->NrOftokens(), 1);
    Sim->SimStop();
    EXPECT_EQ(line->SimTransition, nullptr);
}

// Submit leads to a review; the decision accepts, rejects or sends the case
// back to the review through a merge (the loop); Archive is drawn but
// never connected.
TEST_F(WorkflowSimulationTest, ReportOfTwoRoutesAndALoopIsTheGoldenText) {
    Place(1, antInit, "Start", 0, 0);
    Place(2, antAction, "Submit", 0, 300);
    Place(3, antMerge, "Merge", 0, 800);
    Place(4, antAction, "Review", 0, 1200);
    Place(5, antDecision, "Approved?", 0, 1700);
    Place(6, antAction, "Accept", 0, 2200);
    Place(7, antFinal, "Done", 0, 2700);
    Place(8, antAction, "Refuse", 1000, 2200);
    Place(9, antReject, "Refused", 1000, 2700);
    Place(10, antAction, "Rework", 2000, 1200);
    Place(12, antAction, "Archive", 3000, 0);
    Con(21, 1, 2);
    Con(22, 2, 3);
    Con(23, 3, 4);
    Con(24, 4, 5);
    Con(25, 5, 6, "yes");
    Con(26, 6, 7);
    Con(27, 5, 8, "no");
    Con(28, 8, 9);
    Con(29, 5, 10, "again");
    Con(30, 10, 3);
    ReloadLines();

    const std::string folder = std::filesystem::path(DIAGRAM_SCREENSHOT_DIR).parent_path() / "simulation";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Sim->ReportFolders = {folder + "/missing", folder};
    std::string proposed;
    Sim->OnSaveDialog = [&](const std::string& aTitle, const std::string& aExt, const std::string& aFilter,
                            std::string& aFileName) {
        EXPECT_EQ(aTitle, "Simulation results");
        EXPECT_EQ(aExt, ".txt");
        EXPECT_EQ(aFilter, "*.txt");
        proposed = aFileName;
        return true;
    };
    Sim->Init(CT(), 100);
    Sim->SimStart(true, 500);

    EXPECT_EQ(proposed, folder + "/Simulation results.txt");
    EXPECT_EQ(Messages, std::vector<std::string>{"Simulation completed."});
    ASSERT_FALSE(Delays.empty());
    EXPECT_EQ(Delays.front(), 500);
    EXPECT_FALSE(Sim->Running());
    EXPECT_EQ(MarkerCount(), 0u);
    EXPECT_TRUE(Engine.Nodes().Empty());

    const std::string written = LoadFileToString(proposed);
    const std::string golden =
        LoadFileToString(std::string(WORKFLOW_FIXTURE_DIR) + "/simulation_results.txt");
    EXPECT_EQ(written, golden);
    EXPECT_EQ(written.find("\n\n"), std::string::npos); // every line ends CR LF
    EXPECT_NE(written.substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(WorkflowSimulationTest, StoppedRunSavesNothingAndCancelledSaveStillCompletes) {
    Chain();
    int dialogs = 0;
    Sim->OnSaveDialog = [&](const std::string&, const std::string&, const std::string&, std::string& aName) {
        ++dialogs;
        EXPECT_EQ(aName, "/Simulation results.txt"); // no folder of the list exists: the last one
        return false;
    };
    Sim->ReportFolders = {"/nonexistent-w63a", "/"};
    // the stop button pressed while the run waits between firings
    Sim->OnWait = [this](int) { Sim->SimStop(); };
    Sim->Init(CT(), 100);
    Sim->SimStart(true, 0);
    EXPECT_EQ(Messages, std::vector<std::string>{"Simulation aborted."});
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(MarkerCount(), 0u);
    EXPECT_TRUE(Engine.Nodes().Empty());

    Messages.clear();
    Sim->OnWait = [](int) {};
    Sim->Init(CT(), 100);
    Sim->SimStart(true, 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Messages, std::vector<std::string>{"Simulation completed."});
}

TEST(SimulationReport, FakeNodesAreNotWritten) {
    TcWorkflowEngine engine;
    // the report reads only the node list: a studied workflow of ID 0
    TcWorkflowNodeMerge a(engine, 0, "Start");
    TcWorkflowNodeFork b(engine, 0, "Approve");
    TcWorkflowNodeFinal c(engine, 0, "Done");
    TcWorkflowNodeFakePlace fake(engine, 0, "fake");
    const TStringList report = SimulationReport(engine, {{&a, &fake, &b, &c}}, {});
    std::vector<std::string> lines;
    for (int i = 0; i < report.Count(); ++i)
        lines.push_back(report[i]);
    // the engine's node list is empty: the route block, without the fake
    // node, and the three empty headings of the node lists
    EXPECT_EQ(lines,
              (std::vector<std::string>{"", "Route: ", "   Start", "   Approve", "   Done", "", "", ""}));
}

} // namespace
} // namespace vor::test
