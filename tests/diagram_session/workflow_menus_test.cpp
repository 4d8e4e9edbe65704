// The workflow diagram's menus and what only they start: the entries by
// what the workflow and the node already have, a subsidiary workflow made
// and deleted, permissions toggled by role, and the case colours.
#include <gtest/gtest.h>

#include "diagram/line.hpp"
#include "workflow_fixture.hpp"

namespace vor::test {
namespace {

// Fills the diagram's popup menus and works through them: nodes and connections are placed, a menu
// is built, and its entries are compared or one is triggered. Effects are checked on the objects
// in memory and in the committed rows. A menu is filled on request, so it has to be built for the
// node or line at hand before it is read or triggered. Rows written straight with SQL reach the
// placed nodes through RefreshFromData. Permissions and cases are tested by direct calls, without
// a menu.
class WorkflowMenus : public WorkflowDiagramTest {
protected:
    // Separators become "-", so one comparison covers the texts, their order and their grouping.
    static std::vector<std::string> Entries(const QMenu& aMenu) {
        std::vector<std::string> entries;
        for (const QAction* a : aMenu.actions())
            entries.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return entries;
    }
    // The text has to match exactly, with its "&". The first match is triggered; a missing entry
    // records a failure but does not stop the test.
    static void Trigger(const QMenu& aMenu, const std::string& aEntry) {
        for (QAction* a : aMenu.actions())
            if (a->text().toStdString() == aEntry) return a->trigger();
        ADD_FAILURE() << "no entry " << aEntry;
    }
};

TEST_F(WorkflowMenus, TheEntriesFollowWhatIsThere) {
    d->CreateDiagramPopupMenu();
    EXPECT_EQ(Entries(d->ObjectPopupMenu()),
              (std::vector<std::string>{"New &Init", "-", "New &Task/Action", "New &Queue", "-",
                                        "New &Decision", "New &Merge", "-", "New &Fork", "New &Join", "-",
                                        "New &Reject", "-", "New &Final"}));
    Place(1, antInit, "Init", 0, 0);
    auto* action = Place(2, antAction, "Approve", 0, 200, ", Subtype_", ", 2");
    auto* decision = Place(3, antDecision, "Ok?", 0, 500);
    Place(4, antFinal, "Final", 0, 800);
    Place(5, antReject, "Reject", 400, 800);
    Con(10, 2, 3);
    Con(11, 3, 4, "yes");
    Con(12, 3, 5, "no");
    CT().ExecSQL("UPDATE Orv$AC_Node SET DefaultOption = 11 WHERE ID = 3");
    d->RefreshFromData();
    d->CreateDiagramPopupMenu();
    // With an init and a final node placed, both entries are gone together with their separators.
    // "New &Reject" stays although node 5 is already a reject node.
    EXPECT_EQ(Entries(d->ObjectPopupMenu()).front(), "New &Task/Action");
    EXPECT_EQ(Entries(d->ObjectPopupMenu()).back(), "New &Reject");

    // an action with its one outgoing line: no "&Add connection"; a view action offers its wizard
    d->FillNodePopupMenu(action);
    EXPECT_EQ(Entries(d->NodePopupMenu()),
              (std::vector<std::string>{"&Edit", "Edit &Use Case", "-", "Create Subsidiary workflow", "-",
                                        "&Remove from diagram", "&Delete from model", "-", "Create Wizard"}));
    // The decision already has two outgoing lines and still offers another, unlike the action with
    // its single line.
    d->FillNodePopupMenu(decision);
    EXPECT_EQ(Entries(d->NodePopupMenu()).front(), "&Add connection");

    // the lines of a decision: the default one cannot be made default again
    d->CreateLinePopupMenu(decision->FindLineByID(11)->Parts()[0]);
    EXPECT_EQ(Entries(d->ObjectPopupMenu()),
              (std::vector<std::string>{"&Delete Connection", "&Edit condition"}));
    d->CreateLinePopupMenu(decision->FindLineByID(12)->Parts()[0]);
    EXPECT_EQ(Entries(d->ObjectPopupMenu()),
              (std::vector<std::string>{"&Delete Connection", "&Edit condition", "Set as default option"}));
    Trigger(d->ObjectPopupMenu(), "Set as default option");
    EXPECT_EQ(decision->DefaultOption(), 12);
    EXPECT_EQ(Committed("SELECT DefaultOption FROM Orv$AC_Node WHERE ID = 3"),
              (std::vector<std::string>{"12"}));

    // an action without a use case says so (the menu shows the message)
    std::string error;
    // The replacement handler captures the local error by reference, so the old one has to be back
    // before this test ends.
    auto keep = DiagramDialogs().ShowError;
    DiagramDialogs().ShowError = [&](const std::string& aText) { error = aText; };
    d->FillNodePopupMenu(action);
    Trigger(d->NodePopupMenu(), "Edit &Use Case");
    DiagramDialogs().ShowError = keep;
    EXPECT_EQ(error, "No Use Case was associated with the action. Please edit the action to create or "
                     "associate a Use Case.");
}

TEST_F(WorkflowMenus, ASubsidiaryWorkflowIsMadeAndDeleted) {
    auto* action = Place(2, antAction, "Approve", 0, 0);
    d->CreateSubWorkflow(2);
    // Columns come back joined by "|": type WFL, name Default, owning node 2.
    EXPECT_EQ(Committed("SELECT Orv$DiagramType, Name, AC_Node FROM Orv$Diagram WHERE AC_Node = 2"),
              (std::vector<std::string>{"WFL|Default|2"}));
    // Stops the test here if nothing was broadcast, since back() on an empty list is undefined.
    ASSERT_FALSE(Session->Broadcasts.empty());
    EXPECT_EQ(Session->Broadcasts.back().Event, cdeShowSubWorkflow);
    EXPECT_EQ(Session->Broadcasts.back().Message, 2);
    // Two child nodes and a line between them give the deletion something to remove besides the
    // diagram row.
    CT().ExecSQL("INSERT INTO Orv$AC_Node (ID, Parent, Type_, Name) VALUES (20, 2, 1, 'Init')");
    CT().ExecSQL("INSERT INTO Orv$AC_Node (ID, Parent, Type_, Name) VALUES (21, 2, 2, 'Sign')");
    CT().ExecSQL("INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (30, 20, 21)");
    d->RefreshFromData();
    EXPECT_TRUE(action->HasSubWorkflow());
    // The answer true lets the deletion go ahead.
    d->OnConfirm = [](const std::string& aQuestion) {
        EXPECT_EQ(aQuestion, "Are you sure you want to delete the subdidiary workflow?");
        return true;
    };
    d->FillNodePopupMenu(action);
    Trigger(d->NodePopupMenu(), "Delete Subsidiary workflow");
    EXPECT_TRUE(Committed("SELECT ID FROM Orv$AC_Node WHERE Parent = 2").empty());
    EXPECT_TRUE(Committed("SELECT ID FROM Orv$AC_NodeCon WHERE ID = 30").empty());
    EXPECT_TRUE(Committed("SELECT ID FROM Orv$Diagram WHERE AC_Node = 2").empty());
    // No RefreshFromData comes in between, so the deletion itself has to update the placed node.
    EXPECT_FALSE(action->HasSubWorkflow());
}

TEST_F(WorkflowMenus, PermissionsToggleAndCasesColour) {
    auto* action = Place(2, antAction, "Approve", 0, 0);
    CT().ExecSQL("INSERT INTO Orv$Role (ID, Identifier) VALUES (7, 'CLERK')");
    d->SetColorMode(colRole);
    d->LoadRole(7);
    // Role 7 has no row in Orv$AC_NodeRole yet, which reads as denied.
    EXPECT_EQ(action->PermissionStatus, psDenied);
    d->TogglePermission(action);
    EXPECT_EQ(action->PermissionStatus, psAllowed);
    // Allowing is stored as a row of node and role; the second toggle removes it again.
    EXPECT_EQ(Committed("SELECT Node, Role_ FROM Orv$AC_NodeRole"), (std::vector<std::string>{"2|7"}));
    d->TogglePermission(action);
    EXPECT_EQ(action->PermissionStatus, psDenied);
    EXPECT_TRUE(Committed("SELECT Node FROM Orv$AC_NodeRole").empty());

    // an empty case key clears the case colours without asking the settings
    action->ActionStatus = actExec;
    // The status was set by hand just before, so actNone can only come from this call.
    d->LoadCase("");
    EXPECT_EQ(action->ActionStatus, actNone);
    // a case key with settings that do not link the workflow: the check's error
    EXPECT_THROW(d->LoadCase("17"), EUser);
}

} // namespace
} // namespace vor::test
