// The workflow modeler on the demo project: a workflow drawn in the window
// (an Init node, an action, a decision and its options, connected, the
// nodes named in their dialogs) is the rows of Orv$AC_Node and
// Orv$AC_NodeCon, the diagram comes back as it was drawn when the window
// opens again, and the validation of a net with a dead end selects that
// node when its message is clicked. A screenshot goes to the build folder.
#include <QListWidget>
#include <QToolButton>
#include <deque>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "desktop/diagrams/workflow_modeler.hpp"
#include "desktop/script_editor.hpp"
#include "desktop_client_fixture.hpp"
#include "diagram/selection.hpp"
#include "diagram_session/workflow_shapes.hpp"
#include "diagram_session/workflow_simulation.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::test {
namespace {

// The workflow's row is inserted under this fixed ID, so the tests can pick it out of the
// modeler's list. The second test derives its own rows from it: 98751 for a workflow and 98752 for
// that workflow's node.
constexpr int32_t cWorkflow = 98750;

// Runs the modeler without anyone at the screen. Each dialog it could open is replaced by a
// callback that takes its input from Names or Answers and records messages in Messages. The
// callbacks capture the fixture, so a test has to close the modeler's window before it ends.
class WorkflowModelerTest : public DesktopClientTest {
protected:
    void SetUp() override {
        DesktopClientTest::SetUp();
        // The presenter is one shared slot reached through a function that returns a reference.
        // The old one is copied here before the slot is overwritten, and TearDown puts it back, so
        // the lambda that captures this fixture does not outlive it.
        fKeep = DiagramFormPresenter();
        // the node dialogs: the row they would write, with the name typed in
        DiagramFormPresenter() = [this](const std::string&, TcBaseHandler*, TcVariables& aVariables,
                                        TcVorTransaction* aParentCT) {
            // Without a queued name the callback returns and sets no LastKeyValue, so nothing is
            // inserted here. The parent transaction is required because the insert below is
            // created on it.
            if (!aVariables.HasVariable("AUTOINSERT") || Names.empty() || !aParentCT) return;
            int type = 0;
            // The caller passes the node type as text. It is turned back into its number by
            // comparing it with the text of each type from 1 to 9; a text that matches none leaves
            // type at 0.
            for (int t = 1; t <= 9; ++t)
                if (NodeTypeToStr(IntToNodeType(t)) == aVariables.FindVariable("TYPE")->AsString()) type = t;
            // Created on the caller's transaction, so the new row stands or falls with the rest of
            // what the caller writes there.
            auto insert = aParentCT->CreateQry("INSERT INTO Orv$AC_Node (ID, Parent, Type_, Subtype_, Name) "
                                               "VALUES (:ID, :Parent, :Type_, :Subtype_, :Name)");
            insert->ParamByName("Parent").SetAsInteger(aVariables.FindVariable("PARENT")->AsInteger());
            insert->ParamByName("Type_").SetAsInteger(type);
            // Only two subtypes are used: queues get the manual queue subtype, and every other
            // type, a decision included, gets the manual action one.
            insert->ParamByName("Subtype_").SetAsInteger(type == antQueue ? anstQManual : anstAManual);
            insert->ParamByName("Name").SetAsString(Names.front());
            Names.pop_front();
            // The ID generated for the row is handed back to the caller as text in the same
            // variables object the request came in.
            aVariables.AddOrUpdate("LastKeyValue", std::to_string(insert->GetIDAndExecute("gOrv$AC_Node")));
        };
    }
    void TearDown() override {
        // Restored before the base class tears down, while the fixture's members still exist.
        DiagramFormPresenter() = fKeep;
        DesktopClientTest::TearDown();
    }
    //! The demo user in the role that may change the system tables.
    void LogInAsDeveloper() {
        // The role is set from the callback, while the login form is open. A failed ASSERT below
        // only leaves this function, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        LoginWhenAsked("DEMO", kDemoPassword,
                       [](TfBaseLogin& aLogin) { aLogin.RoleCombo().setEditText("Development"); });
        ASSERT_TRUE(WaitFor([&] { return fMain->LoggedIn(); }));
        ASSERT_TRUE(fMain->Session().InDevelopmentMode());
    }
    //! The rows of a query on a connection of its own, columns joined by "|".
    std::vector<std::string> Rows(const std::string& aSQL) {
        // Reading past the modeler's own connection shows that the rows are in the database and
        // not just in the window's memory.
        std::unique_ptr<TcDatabase> db = fMain->Session().CreateDatabase("Demo");
        auto query = db->CreateQry(aSQL);
        std::vector<std::string> rows;
        for (query->Open(); !query->Eof(); query->Next()) {
            std::string row;
            // NULL is written as "<null>" so that it can be told from an empty text: a line
            // without a condition reads "Init|Check the order|<null>".
            for (int i = 0; i < query->FieldCount(); ++i)
                row += (i ? "|" : "") + (query->Fields(i).IsNull() ? "<null>" : query->Fields(i).AsString());
            rows.push_back(row);
        }
        return rows;
    }
    //! The modeler with the workflow made by the test clicked in its list.
    TfWorkflowModeler& OpenModeler() {
        TfWorkflowModeler& modeler = ShowWorkflowModeler(fMain->Session(), &fMain->MdiArea());
        modeler.Dialogs.Message = [this](const std::string& aText) { Messages.push_back(aText); };
        modeler.Dialogs.InputQuery = [this](const std::string&, const std::string&, std::string& aValue) {
            if (Answers.empty()) return false;
            aValue = Answers.front();
            Answers.pop_front();
            return true;
        };
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void, and this one returns a reference.
        EXPECT_TRUE(WaitFor([&] { return modeler.InitAfterShowDone(); }));
        // The list items carry the workflow's ID in their user role. If none matches, the
        // selection stays as it was and the click handler below still runs.
        for (int i = 0; i < modeler.lbWorkflows->count(); ++i)
            if (modeler.lbWorkflows->item(i)->data(Qt::UserRole).toInt() == cWorkflow) {
                modeler.lbWorkflows->setCurrentRow(i);
                modeler.lbWorkflows->item(i)->setSelected(true);
            }
        modeler.lbWorkflowsClick();
        TcdWorkflowDiagram& diagram = modeler.WorkflowDiagram();
        // Unlike InputQuery above, which returns false when no answer is queued, this prompt
        // returns true with an empty text.
        diagram.OnPrompt = [this](const std::string&, const std::string&, std::string& aValue) {
            aValue = Answers.empty() ? "" : Answers.front();
            if (!Answers.empty()) Answers.pop_front();
            return true;
        };
        diagram.OnConfirm = [](const std::string&) { return false; };
        return modeler;
    }
    TcdActivityNode* Draw(TfWorkflowModeler& aModeler, TcActivityNodeType aType, const char* aName, int aX,
                          int aY) {
        // The name has to be queued before NewNode, since the node dialog takes it during that
        // call. A name that no dialog takes would stay in the queue and go to the next node drawn.
        if (aName) Names.push_back(aName);
        return aModeler.WorkflowDiagram().NewNode(aType, {aX, aY});
    }
    // Connecting takes two steps in this order: the diagram is told the source node, then the
    // target accepts the line. A null result means no line was made.
    static void Connect(TcdActivityNode* aFrom, TcdActivityNode* aTo) {
        aFrom->WorkflowDiagram()->StartConnection(aFrom);
        ASSERT_NE(aTo->ConnectFrom(aFrom), nullptr);
    }
    //! "type name left,top" of each placed node, by ID, and "from>to" of each line.
    static std::vector<std::string> Drawing(const TcdWorkflowDiagram& aDiagram) {
        std::vector<std::string> items;
        for (const TcdActivityNode* node : aDiagram.Nodes().Items())
            items.push_back(Format("%d %s %d,%d", {NodeTypeToInt(node->Type_()), node->Name(),
                                                   node->IntLeft(), node->IntTop()}));
        // Components holds objects of mixed classes, so the cast picks out the lines. Both ends of
        // a line are taken to be activity nodes without a check.
        for (TcdObject* o : aDiagram.Components())
            if (auto* line = dynamic_cast<TcdActivityLine*>(o))
                items.push_back(static_cast<TcdActivityNode*>(line->FromObject())->Name() + ">" +
                                static_cast<TcdActivityNode*>(line->ToObject())->Name() + ":" +
                                line->CommentStr());
        // Sorting as text makes two drawings comparable even if the diagram loads its nodes and
        // lines in another order.
        std::sort(items.begin(), items.end());
        return items;
    }

    std::deque<std::string> Names, Answers;
    std::vector<std::string> Messages;
    TcdShowForm fKeep;
};

TEST_F(WorkflowModelerTest, ADrawnWorkflowIsItsRowsComesBackAndADeadEndIsSelectedFromItsMessage) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDeveloper());
    // A row with a NULL Parent is the workflow itself; the nodes drawn later carry its ID as their
    // Parent. Both rows are inserted before the modeler opens, so its list can include them.
    Execute(Format("INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (%d, 2, 0, NULL, "
                   "'Order approval (modeler test)')",
                   {cWorkflow}));
    Execute(Format("INSERT INTO Orv$Diagram (Orv$DiagramType, Name, AC_Node) VALUES ('WFL', 'Default', %d)",
                   {cWorkflow}));

    // Kept outside the block because the modeler and its nodes are gone once the window closes,
    // while this text is compared with the reopened diagram.
    std::vector<std::string> drawn;
    {
        TfWorkflowModeler& modeler = OpenModeler();
        ASSERT_EQ(modeler.ActiveWorkflow(), cWorkflow);
        ASSERT_GE(modeler.ActiveDiagram(), 0) << "the workflow's one diagram opens";
        TcdActivityNode* init = Draw(modeler, antInit, nullptr, 40, 20);
        TcdActivityNode* check = Draw(modeler, antAction, "Check the order", 40, 120);
        TcdActivityNode* decision = Draw(modeler, antDecision, "Approved?", 60, 240);
        TcdActivityNode* ship = Draw(modeler, antAction, "Ship", 40, 360);
        TcdActivityNode* final = Draw(modeler, antFinal, nullptr, 60, 470);
        TcdActivityNode* park = Draw(modeler, antQueue, "Parked orders", 300, 360);
        ASSERT_TRUE(init && check && decision && ship && final && park);
        ASSERT_NO_FATAL_FAILURE(Connect(init, check));
        ASSERT_NO_FATAL_FAILURE(Connect(check, decision));
        // The text queued here answers the diagram's prompt and ends up as the line's Condition,
        // as the query on Orv$AC_NodeCon below checks.
        Answers = {"approved"};
        ASSERT_NO_FATAL_FAILURE(Connect(decision, ship));
        ASSERT_NO_FATAL_FAILURE(Connect(ship, final));
        Answers = {"on hold"};
        ASSERT_NO_FATAL_FAILURE(Connect(decision, park)); // the dead end: nothing leaves the queue

        EXPECT_EQ(
            Rows(Format("SELECT Type_, Name FROM Orv$AC_Node WHERE Parent = %d ORDER BY ID", {cWorkflow})),
            (std::vector<std::string>{"1|Init", "2|Check the order", "4|Approved?", "2|Ship", "8|Final",
                                      "3|Parked orders"}));
        EXPECT_EQ(Rows(Format("SELECT F.Name, T.Name, C.Condition FROM Orv$AC_NodeCon C "
                              "JOIN Orv$AC_Node F ON F.ID = C.From_ JOIN Orv$AC_Node T ON T.ID = C.To_ "
                              "WHERE F.Parent = %d ORDER BY C.ID",
                              {cWorkflow})),
                  (std::vector<std::string>{"Init|Check the order|<null>", "Check the order|Approved?|<null>",
                                            "Approved?|Ship|approved", "Ship|Final|<null>",
                                            "Approved?|Parked orders|on hold"}));
        // the objects list shows the nodes once the modelers have been told of the change
        EXPECT_TRUE(WaitFor([&] { return modeler.Objects().size() == 6u; }));
        EXPECT_EQ(modeler.Objects()[0].Type, "1");

        modeler.acWorkflowValidateExecute();
        ASSERT_FALSE(Messages.empty());
        EXPECT_EQ(Messages.back(), "Validation errors:\n- \"Queue \"Parked orders\"\" acts as an end node "
                                   "(final/reject).");
        ASSERT_EQ(modeler.lbValidation->count(), 1);
        EXPECT_TRUE(modeler.lbValidation->isVisible());
        modeler.lbValidationClick(0);
        TcdSelection& selection = modeler.WorkflowDiagram().Selection();
        ASSERT_EQ(selection.Count(), 1u);
        EXPECT_EQ(selection[0], park);

        // the simulation in step mode: the Init node's token, the check fired by a click
        modeler.cbAnimation->setCurrentText("Manual");
        modeler.acSimulationExecute();
        EXPECT_EQ(modeler.WorkflowDiagram().CursorMode(), cmSimulation);
        EXPECT_TRUE(modeler.btnSimulation->isChecked());
        EXPECT_FALSE(modeler.lbObjects->isEnabled());
        // The simulation gives Init and the decision a place and the action a transition. They
        // exist only while it runs: after it stops, SimPlace is null again.
        ASSERT_TRUE(init->SimPlace && check->SimTransition && decision->SimPlace);
        EXPECT_EQ(init->SimPlace->NrOftokens(), 1);
        // Firing moves the token: Init goes from 1 to 0 and the decision behind the action holds
        // 1.
        check->SimTransition->MouseDown(TcdMouse{Qt::LeftButton, Qt::LeftButton, {}, {5, 5}, false});
        EXPECT_EQ(init->SimPlace->NrOftokens(), 0);
        EXPECT_EQ(decision->SimPlace->NrOftokens(), 1);
        Screenshot(modeler, "workflow_modeler_simulation.png");
        modeler.acSimulationExecute(); // stops it
        EXPECT_EQ(modeler.WorkflowDiagram().CursorMode(), cmNormal);
        EXPECT_FALSE(modeler.btnSimulation->isChecked());
        EXPECT_EQ(init->SimPlace, nullptr);
        EXPECT_TRUE(modeler.lbObjects->isEnabled());
        // "Slow": the automatic run waits 1000 ms before each firing; no file is kept
        std::vector<int> delays;
        // Records the delay and returns at once, so the test does not sit through the waits. It
        // refers to a local vector, which is still alive when the window closes at the end of this
        // block.
        modeler.Simulation().OnWait = [&](int aDelay) { delays.push_back(aDelay); };
        int saveDialogs = 0;
        modeler.Dialogs.SaveFile = [&](const std::string&, const std::string&, const std::string&,
                                       std::string&) {
            ++saveDialogs;
            return false;
        };
        Messages.clear();
        modeler.cbAnimation->setCurrentText("Slow");
        modeler.acSimulationExecute();
        // Needed beside the next check, which an empty list would also pass with 0 equal to 0.
        EXPECT_FALSE(delays.empty());
        EXPECT_EQ(std::count(delays.begin(), delays.end(), 1000), static_cast<long>(delays.size()));
        EXPECT_EQ(saveDialogs, 1);
        EXPECT_EQ(Messages, std::vector<std::string>{"Simulation completed."});
        EXPECT_EQ(modeler.WorkflowDiagram().CursorMode(), cmNormal);
        EXPECT_FALSE(modeler.btnSimulation->isChecked());
        // without a form view of the case table only the "Create" entries show
        EXPECT_TRUE(modeler.acCreateCaseForm->isVisible());
        EXPECT_FALSE(modeler.acShowCaseForm->isVisible());

        modeler.resize(1200, 760);
        QTest::qWait(50);
        Screenshot(modeler, "workflow_modeler.png");
        drawn = Drawing(modeler.WorkflowDiagram());
        // Six nodes and five lines.
        EXPECT_EQ(drawn.size(), 11u);
        fMain->MdiArea().closeAllSubWindows(); // the diagram is stored as it closes
        // The window goes away some time after the close request. Without this wait OpenModeler
        // could be given the old modeler, and the comparison would not prove that the diagram was
        // loaded again.
        ASSERT_TRUE(WaitFor([] { return TfWorkflowModeler::Instance() == nullptr; }));
    }
    TfWorkflowModeler& again = OpenModeler();
    ASSERT_GE(again.ActiveDiagram(), 0);
    EXPECT_EQ(Drawing(again.WorkflowDiagram()), drawn);
    fMain->MdiArea().closeAllSubWindows();
    ASSERT_TRUE(WaitFor([] { return TfWorkflowModeler::Instance() == nullptr; }));
}

TEST_F(WorkflowModelerTest, OneModelerAtATimeFindsNodesAndOpensAViewsScripts) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDeveloper());
    // This workflow gets no Orv$Diagram row, so its node can be found by ID but is not on an open
    // diagram.
    Execute(Format("INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (%d, 2, 0, NULL, "
                   "'Search (modeler test)')",
                   {cWorkflow + 1}));
    Execute(Format("INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (%d, 2, 1, %d, "
                   "'Look me up')",
                   {cWorkflow + 2, cWorkflow + 1}));
    TfWorkflowModeler& modeler = OpenModeler();
    // Asking for the modeler a second time has to return the same object, hence the comparison of
    // addresses.
    EXPECT_EQ(&ShowWorkflowModeler(fMain->Session(), &fMain->MdiArea()), &modeler);
    // The search takes the node's ID as typed text. For 98752 it makes the node's Parent, 98751,
    // the active workflow.
    Answers = {std::to_string(cWorkflow + 2)};
    modeler.acSearchNodeExecute();
    EXPECT_EQ(modeler.ActiveWorkflow(), cWorkflow + 1);
    ASSERT_FALSE(Messages.empty());
    // no diagram of that workflow is open
    EXPECT_EQ(Messages.back(),
              "The node is not yet displayed on the diagram. The node's name is 'Look me up'.");
    // a node's view: its scripts open in the script editor
    const int32_t view = std::stoi(Committed("SELECT ID FROM Orv$View WHERE Orv$ViewType = 'FORM' AND "
                                             "Identifier = 'CUSTOMERS'"));
    modeler.EditViewScript(view);
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(TfScriptEditor::OpenEditors().size(), 1u);
    TfScriptEditor* editor = TfScriptEditor::OpenEditors().front();
    EXPECT_EQ(editor->Source().Identifier, "CUSTOMERS");
    EXPECT_FALSE(editor->Source().CodeScript.empty());
    editor->close();
    ASSERT_TRUE(WaitFor([] { return TfScriptEditor::OpenEditors().empty(); }));
    // a workflow itself is no node of a workflow
    Answers = {std::to_string(cWorkflow + 1)};
    // ADD_FAILURE does not throw, so if the search raises no error the test is marked as failed
    // but still goes on to close the window.
    try {
        modeler.acSearchNodeExecute();
        ADD_FAILURE() << "no error";
    } catch (const EUser& e) {
        EXPECT_STREQ(e.what(), "Cannot find node."); // user errors end with a full stop
    }
    fMain->MdiArea().closeAllSubWindows();
    ASSERT_TRUE(WaitFor([] { return TfWorkflowModeler::Instance() == nullptr; }));
}

} // namespace
} // namespace vor::test
