// The demo application's workflow diagram: the stored diagram "Order
// approval" of the demo scripts places every node of the workflow, and its
// lines are the workflow's connection rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "diagram/picture.hpp"
#include "diagram_session/diagram_storage.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "workflow_fixture.hpp"

namespace vor::test {
namespace {

class DemoWorkflowDiagram : public WorkflowDiagramTest {
protected:
    void SetUp() override {
        WorkflowDiagramTest::SetUp();
        {
            auto engine = ConnectScriptEngine(Database->Path(), true);
            RunDemoApplicationScripts(*engine);
        }
        CT().Commit(true);
    }
};

// Read back as the modeler and the workflow browser read it: the placed
// nodes are the workflow's rows, the lines its connections with their
// conditions; the picture is written to the build folder.
TEST_F(DemoWorkflowDiagram, TheStoredDiagramPlacesEveryNodeOfTheWorkflow) {
    TcdWorkflowDiagram d(nullptr);
    d.Init(*Handler);
    d.SetWorkflow(98500);
    TcDiagramStorage storage(Handler->CT(), "WFL");
    ASSERT_TRUE(storage.LoadDiagram(98560, d, nullptr));
    std::vector<std::string> nodes;
    for (const TcdActivityNode* n : d.Nodes().Items())
        nodes.push_back(std::to_string(n->ID()) + " " + n->Name());
    EXPECT_EQ(nodes, (std::vector<std::string>{"98501 Init", "98502 Enter order", "98503 Within the limit?",
                                               "98504 Confirm order", "98505 Final", "98506 Refused"}));
    EXPECT_EQ(WorkflowDiagramTest::Lines(d),
              (std::vector<std::string>{"98501>98502:", "98502>98503:", "98503>98504:Up to 1000",
                                        "98503>98506:Over 1000", "98504>98505:"}));
    // no two nodes overlap
    for (const TcdActivityNode* a : d.Nodes().Items())
        for (const TcdActivityNode* b : d.Nodes().Items())
            if (a != b) {
                EXPECT_FALSE(a->IntLeft() < b->IntLeft() + b->IntWidth() &&
                             b->IntLeft() < a->IntLeft() + a->IntWidth() &&
                             a->IntTop() < b->IntTop() + b->IntHeight() &&
                             b->IntTop() < a->IntTop() + a->IntHeight())
                    << a->Name() << " / " << b->Name();
            }
    std::filesystem::create_directories(DIAGRAM_SCREENSHOT_DIR);
    EXPECT_TRUE(DiagramToImage(d).save(DIAGRAM_SCREENSHOT_DIR "/demo_workflow.png", "PNG"));
}

} // namespace
} // namespace vor::test
