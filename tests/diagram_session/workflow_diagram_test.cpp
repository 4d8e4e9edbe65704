// The workflow diagram on the workflow rows of a platform database: a
// workflow drawn node by node is the rows a query expects, the connection
// rules, deleting nodes and connections, a stored diagram read back and
// brought in line with rows changed meanwhile, and a subsidiary workflow.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/variables.hpp"
#include "diagram_session/workflow_shapes.hpp"
#include "platform/handlers/base_handler.hpp"
#include "workflow_fixture.hpp"

namespace vor::test {
namespace {

using WorkflowDiagram = WorkflowDiagramTest;

TEST_F(WorkflowDiagram, AWorkflowDrawnNodeByNodeIsItsRows) {
    // the dialogs of actions and decisions make their rows like the real forms
    Dialogs = {{"Check the order", 0}, {"Approved?", 0}, {"Refused", 0}};
    std::vector<std::string> asked;
    d->OnConfirm = [&](const std::string& aQuestion) {
        asked.push_back(aQuestion);
        return true;
    };
    std::vector<std::string> conditions = {"rejected", "approved"};
    d->OnPrompt = [&](const std::string& aCaption, const std::string& aPrompt, std::string& aValue) {
        EXPECT_EQ(aCaption + "/" + aPrompt, "Decision/Condition");
        aValue = conditions.back();
        conditions.pop_back();
        return true;
    };
    TcdActivityNode* init = d->NewNode(antInit, {10, 10});
    ASSERT_NE(init, nullptr);
    TcdActivityNode* action = d->NewNode(antAction, {10, 60});
    EXPECT_EQ(Shown, "Orv$DlgAC_NodeActionOrQueue");
    EXPECT_EQ(ShownVariables, "AUTOINSERT=Y|TYPE=Action|PARENT=100|ACTION=New|USECASELEVEL=Sea");
    TcdActivityNode* decision = d->NewNode(antDecision, {10, 120});
    EXPECT_EQ(Shown, "Orv$DlgAC_NodeSimple");
    TcdActivityNode* final = d->NewNode(antFinal, {10, 200});    // linked: the default option
    TcdActivityNode* reject = d->NewNode(antReject, {100, 200}); // a final node links to nothing
    EXPECT_TRUE(reject->ActivityLines().empty());
    d->StartConnection(decision); // "&Add connection", then a click on the reject node
    ASSERT_NE(reject->ConnectFrom(d->NewLineFrom()), nullptr);
    EXPECT_EQ(d->CursorMode(), cmNormal);
    // the default option was asked for the first connection of the decision only
    EXPECT_EQ(asked, (std::vector<std::string>{"Link to Init?", "Link to Action Check the order?",
                                               "Link to Decision?", "Is this the default option?"}));
    // written and committed at once
    const int32_t i = init->ID(), a = action->ID(), dc = decision->ID(), f = final->ID(), r = reject->ID();
    EXPECT_EQ(
        Committed("SELECT ID, Type_, Name, DefaultOption FROM Orv$AC_Node WHERE Parent = 100 ORDER BY ID"),
        (std::vector<std::string>{Format("%d|1|Init|<null>", {i}), Format("%d|2|Check the order|<null>", {a}),
                                  Format("%d|4|Approved?|%d", {dc, decision->DefaultOption()}),
                                  Format("%d|8|Final|<null>", {f}), Format("%d|9|Refused|<null>", {r})}));
    EXPECT_EQ(Connections(), (std::vector<std::string>{
                                 Format("%d>%d:<null>", {i, a}), Format("%d>%d:<null>", {a, dc}),
                                 Format("%d>%d:approved", {dc, f}), Format("%d>%d:rejected", {dc, r})}));
    EXPECT_EQ(Lines(), Connections());
    // the default line is solid, the other lines of the decision dotted
    EXPECT_EQ(final->ActivityLines()[0]->LineStyle(), lsSolid);
    EXPECT_EQ(reject->ActivityLines()[0]->LineStyle(), lsDot);
    EXPECT_EQ(action->ActivityLines()[0]->LineStyle(), lsSolid);
    EXPECT_EQ(d->LastNewNode(), reject);
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(WorkflowDiagram, TheConnectionRulesOfTheNodeKinds) {
    auto* init = Place(1, antInit, "Init", 0, 0);
    auto* action = Place(2, antAction, "Do it", 0, 200);
    auto* merge = Place(3, antMerge, "Merge", 0, 400);
    auto* other = Place(4, antAction, "Other", 400, 200);
    EXPECT_TRUE(init->CanHaveOutgoing());
    EXPECT_FALSE(init->CanHaveIncoming());
    // into an Init node: refused, and the cursor is normal again
    int modeChanges = 0;
    d->OnCursorModeChange = [&] { ++modeChanges; };
    d->StartConnection(action);
    EXPECT_EQ(d->CursorMode(), cmConnect);
    EXPECT_EQ(d->NewLineFrom(), action);
    ExpectUserError([&] { init->ConnectFrom(action); }, "Invalid connection.");
    EXPECT_EQ(d->CursorMode(), cmNormal);
    EXPECT_EQ(d->NewLineFrom(), nullptr);
    EXPECT_EQ(modeChanges, 2);
    // a merge takes any number, an action one; an action starts one
    ASSERT_NE(merge->ConnectFrom(action), nullptr);
    EXPECT_FALSE(action->CanHaveOutgoing());
    ASSERT_NE(merge->ConnectFrom(other), nullptr);
    ASSERT_NE(action->ConnectFrom(init), nullptr);
    ExpectUserError([&] { action->ConnectFrom(merge); }, "Invalid connection.");
    EXPECT_EQ(Connections(), (std::vector<std::string>{"1>2:<null>", "2>3:<null>", "4>3:<null>"}));

    for (const auto& [type, name, expected] :
         std::vector<std::tuple<TcActivityNodeType, std::string, std::string>>{
             {antInit, "x", "Init"},
             {antAction, "Pay", "Action Pay"},
             {antQueue, "Inbox", "Queue Inbox"},
             {antDecision, "whatever", "Decision"},
             {antReject, "x", "Reject"},
             {antNone, "x", ""}})
        EXPECT_EQ(NodeTypeAndNameToStr(type, name), expected);
}

TEST_F(WorkflowDiagram, DeletingNodesAndConnectionsDeletesTheirRows) {
    auto* decision = Place(10, antDecision, "Ok?", 0, 0);
    Place(11, antFinal, "Final", 0, 300);
    Place(12, antReject, "Reject", 300, 300);
    Con(50, 10, 11, "yes");
    Con(51, 10, 12, "no");
    CT().ExecSQL("UPDATE Orv$AC_Node SET DefaultOption = 50 WHERE ID = 10");
    CT().ExecSQL("INSERT INTO Orv$Role (ID, Identifier) VALUES (7, 'CLERK')");
    CT().ExecSQL("INSERT INTO Orv$AC_NodeRole (ID, Node, Role_) VALUES (1, 12, 7)");
    d->RefreshFromData();
    EXPECT_EQ(decision->DefaultOption(), 50);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"10>11:yes", "10>12:no"}));
    // another connection keeps the default; the default one clears it
    d->DeleteConnection(decision->FindLineByID(51));
    EXPECT_EQ(decision->DefaultOption(), 50);
    d->DeleteConnection(decision->FindLineByID(50));
    EXPECT_EQ(decision->DefaultOption(), 0);
    EXPECT_EQ(Committed("SELECT DefaultOption FROM Orv$AC_Node WHERE ID = 10"),
              (std::vector<std::string>{"<null>"}));
    EXPECT_TRUE(Connections().empty());
    EXPECT_TRUE(Lines().empty());

    Con(52, 10, 12, "no");
    d->RefreshFromData();
    d->DeleteNode(12); // its role row and connection go with it, the node leaves the diagram
    EXPECT_EQ(d->Nodes().Find(12), nullptr);
    EXPECT_TRUE(Committed("SELECT ID FROM Orv$AC_Node WHERE ID = 12").empty());
    EXPECT_TRUE(Committed("SELECT ID FROM Orv$AC_NodeRole").empty());
    EXPECT_TRUE(Connections().empty());
    EXPECT_TRUE(Lines().empty());

    // a row something else still references: rolled back, and the message names the node
    {
        auto db = Database->Connect();
        db->Transaction().ExecSQL("CREATE EXCEPTION E_StillUsed 'still used'");
        db->Transaction().ExecSQL("CREATE TRIGGER Keep_Node11 FOR Orv$AC_Node BEFORE DELETE AS BEGIN "
                                  "IF (OLD.ID = 11) THEN EXCEPTION E_StillUsed; END");
        db->Transaction().Commit();
    }
    const auto before = Committed("SELECT ID FROM Orv$AC_Node WHERE Parent = 100 ORDER BY ID");
    ExpectUserError([&] { d->DeleteNode(11); }, "Cannot delete Final. Still referenced by other constructs.");
    EXPECT_EQ(Committed("SELECT ID FROM Orv$AC_Node WHERE Parent = 100 ORDER BY ID"), before);
    EXPECT_NE(d->Nodes().Find(11), nullptr);
}

TEST_F(WorkflowDiagram, AStoredDiagramComesBackInLineWithTheRows) {
    Place(1, antInit, "Init", 0, 0);
    Place(2, antAction, "Take the order", 0, 200);
    Place(3, antQueue, "Waiting", 0, 500);
    Place(4, antFinal, "Final", 0, 900);
    Con(60, 1, 2);
    Con(61, 2, 3);
    Con(62, 3, 4);
    d->RefreshFromData();
    d->Nodes().Find(3)->SetIntBounds(1200, 560, d->Nodes().Find(3)->IntWidth(),
                                     d->Nodes().Find(3)->IntHeight());
    TMemoryStream stream;
    d->SaveToStream(stream);

    // meanwhile: a renamed action, a deleted final node, a new connection
    CT().ExecSQL("UPDATE Orv$AC_Node SET Name = 'Check the order' WHERE ID = 2");
    CT().ExecSQL("DELETE FROM Orv$AC_NodeCon WHERE ID = 62");
    CT().ExecSQL("DELETE FROM Orv$AC_Node WHERE ID = 4");
    Con(63, 1, 3, "shortcut");
    auto again = NewDiagram();
    stream.SetPosition(0);
    again->LoadFromStream(stream);
    std::vector<std::string> nodes;
    for (TcdActivityNode* n : again->Nodes().Items())
        nodes.push_back(Format("%d %s %d,%d", {n->ID(), n->Name(), n->IntLeft(), n->IntTop()}));
    EXPECT_EQ(nodes,
              (std::vector<std::string>{"1 Init 0,0", "2 Check the order 0,200", "3 Waiting 1200,560"}));
    EXPECT_EQ(Lines(*again), (std::vector<std::string>{"1>2:", "1>3:shortcut", "2>3:"}));
    EXPECT_EQ(again->LastNewNode(), nullptr);

    // what was saved reads back as the same bytes
    TMemoryStream first, second;
    again->SaveToStream(first);
    auto third = NewDiagram();
    first.SetPosition(0);
    third->LoadFromStream(first);
    third->SaveToStream(second);
    EXPECT_EQ(first.Size(), second.Size());
    EXPECT_TRUE(std::equal(first.Buffer().begin(), first.Buffer().end(), second.Buffer().begin()));

    // a line whose nodes the stream does not hold is read and dropped
    {
        std::string bytes(first.Buffer().begin(), first.Buffer().end());
        const auto int32 = [](int32_t aValue) {
            return std::string(reinterpret_cast<const char*>(&aValue), 4);
        };
        const size_t at = bytes.find(int32(63) + int32(1) + int32(3));
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at + 4, 8, int32(777) + int32(778));
        TMemoryStream cut(bytes);
        auto fourth = NewDiagram();
        fourth->LoadFromStream(cut);
        EXPECT_EQ(Lines(*fourth),
                  (std::vector<std::string>{"1>2:", "1>3:shortcut", "2>3:"})); // the refresh draws it again
        EXPECT_EQ(cut.Remaining(), 0);
    }

    // an unknown node type code stops the load with an error
    TMemoryStream bad;
    auto empty = NewDiagram();
    empty->SaveToStream(bad);
    bad.SetPosition(bad.Size() - 8); // the node and line counts
    bad.WriteInt32(1);
    bad.WriteByte(12);
    bad.WriteInt32(5);
    WriteStringToStream(bad, "x");
    bad.WriteByte(0);
    bad.WriteInt32(0);
    bad.WriteInt32(0);
    bad.WriteInt32(0);
    bad.SetPosition(0);
    auto broken = NewDiagram();
    ExpectUserError([&] { broken->LoadFromStream(bad); },
                    "Unknown workflow node type 12 in the diagram stream.");
}

TEST_F(WorkflowDiagram, ASubsidiaryWorkflowIsTheRowsUnderItsAction) {
    auto* action = Place(2, antAction, "Approve", 0, 0);
    EXPECT_FALSE(action->HasSubWorkflow());
    CT().ExecSQL("INSERT INTO Orv$AC_Node (ID, Parent, Type_, Name) VALUES (20, 2, 1, 'Init')");
    CT().ExecSQL("INSERT INTO Orv$AC_Node (ID, Parent, Type_, Name) VALUES (21, 2, 2, 'Sign')");
    CT().ExecSQL(
        "INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (1, 2, 'Action table', 'ACTIONS')");
    d->RefreshFromData();
    EXPECT_TRUE(action->HasSubWorkflow());
    const int32_t plainWidth = 600 + 100;
    EXPECT_EQ(action->IntWidth(), plainWidth); // the rake fits in the spare width

    auto sub = NewDiagram();
    sub->SetWorkflow(2);
    sub->SetParentNode(2);
    EXPECT_EQ(sub->NodeUseCaseLevel(), "Fish");
    EXPECT_EQ(d->NodeUseCaseLevel(), "Sea");
    EXPECT_EQ(sub->WorkflowSettings().FindVariable("Action table")->AsString(), "ACTIONS");
    auto* sign = sub->CreateNodeOfType(antAction);
    sign->LoadFromData(21);
    sub->Add(sign, 0, 0, false);
    ExpectUserError([&] { sub->CreateNodeOfType(antAction)->LoadFromData(2); },
                    "The workflow node 2 does not exist.");
    EXPECT_EQ(sub->Nodes().Count(), 1u);
    EXPECT_EQ(sign->Name(), "Sign");
    EXPECT_EQ(sub->CreateNodeOfType(antFakePlace), nullptr);
}

} // namespace
} // namespace vor::test
