// The popup menus of the workflow diagram and the operations only they
// start: subsidiary workflows, use cases, the generation checks, the case
// and role colours.
#include <QKeySequence>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "diagram/line.hpp"
#include "diagram/selection.hpp"
#include "diagram_session/workflow_diagram.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/scripts/script_actions.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {

namespace {

// Adapts a handler without arguments to CreateMenuItem, whose callback receives the clicked
// action. The handler is moved into the callback, so it must own or copy what it needs: it runs
// long after the menu was built. A null shortcut leaves the item without one.
QAction* Item(TcdDiagram& aDiagram, QMenu& aMenu, const std::string& aCaption, std::function<void()> aHandler,
              const char* aShortcut = nullptr) {
    QAction* item = aDiagram.CreateMenuItem(aMenu, aCaption, 0, [h = std::move(aHandler)](QAction*) { h(); });
    if (aShortcut) item->setShortcut(QKeySequence(QString::fromLatin1(aShortcut)));
    return item;
}

} // namespace

// OnPrompt takes precedence over the shared input dialog. With neither installed the result is
// false, the same as a cancelled prompt, and aValue is left alone.
bool TcdWorkflowDiagram::Prompt(const std::string& aCaption, const std::string& aPrompt,
                                std::string& aValue) {
    if (OnPrompt) return OnPrompt(aCaption, aPrompt, aValue);
    return DiagramDialogs().InputQuery && DiagramDialogs().InputQuery(aCaption, aPrompt, aValue);
}

bool TcdWorkflowDiagram::Confirm(const std::string& aQuestion) {
    // An installed handler replaces the session's dialog completely, so the question is put once.
    if (OnConfirm) return OnConfirm(aQuestion);
    return CT().Session().MessageDialogConfirmation(aQuestion);
}

void TcdWorkflowDiagram::Message(const std::string& aText) {
    if (OnMessage)
        OnMessage(aText);
    else
        CT().Session().ShowMessage(aText);
}

void TcdWorkflowDiagram::CreateDiagramPopupMenu() {
    QMenu& menu = ObjectPopupMenu();
    // Cleared before the simulation test, so that during a simulation the menu ends up empty
    // instead of keeping the entries of the previous call.
    menu.clear();
    // a simulation holds the engine's nodes in its markers: no edits until it ends
    if (fCursorMode == cmSimulation) return;
    // One pass over the nodes finds out whether an Init and a Final are present; the menu offers
    // each of these two only while the diagram has none.
    bool hasInit = false, hasFinal = false;
    for (TcdActivityNode* n : fNodes.Items()) {
        hasInit = hasInit || n->Type_() == antInit;
        hasFinal = hasFinal || n->Type_() == antFinal;
    }
    // Builds one entry that creates a node of the given type. The outer lambda is used only inside
    // this method and may capture by reference, but the inner one runs on a later click and
    // therefore copies the type.
    const auto entry = [&](const std::string& aCaption, TcActivityNodeType aType, const char* aShortcut) {
        CreateMenuItem(menu, aCaption, 0, [this, aType](QAction* aSender) {
            // The point is obtained from the clicked action, so the new node is placed where the
            // menu was opened and not where the entry was clicked.
            NewNode(aType, GetPopupPoint(aSender));
        })->setShortcut(aShortcut ? QKeySequence(QString::fromLatin1(aShortcut)) : QKeySequence());
    };
    if (!hasInit) {
        entry("New &Init", antInit, nullptr);
        menu.addSeparator();
    }
    entry("New &Task/Action", antAction, "Ctrl+T");
    entry("New &Queue", antQueue, "Ctrl+Q");
    menu.addSeparator();
    entry("New &Decision", antDecision, "Ctrl+D");
    entry("New &Merge", antMerge, "Ctrl+M");
    menu.addSeparator();
    entry("New &Fork", antFork, nullptr);
    entry("New &Join", antJoin, nullptr);
    menu.addSeparator();
    entry("New &Reject", antReject, "Ctrl+R");
    if (!hasFinal) {
        menu.addSeparator();
        entry("New &Final", antFinal, nullptr);
    }
}

void TcdWorkflowDiagram::CreateLineConPopupMenu(TcdLineCon* aLineCon) {
    // The base class fills the menu first and the entries below are appended, so the menu must not
    // be cleared here.
    TcdVorDiagram::CreateLineConPopupMenu(aLineCon);
    // A null connector or a line of another class gives null, and the menu then stays as the base
    // class left it.
    auto* line = dynamic_cast<TcdActivityLine*>(aLineCon ? aLineCon->Line() : nullptr);
    if (!line || fCursorMode == cmSimulation) return;
    QMenu& menu = ObjectPopupMenu();
    menu.addSeparator();
    Item(*this, menu, "&Delete Connection", [this, line] { DeleteConnection(line); });
    // Conditions belong to lines that leave a decision, so the source of the line decides, not its
    // target.
    const auto* source = dynamic_cast<TcdActivityNode*>(line->FromObject());
    if (source && source->Type_() == antDecision)
        Item(*this, menu, "&Edit condition", [this, line] { EditCondition(line); });
}

void TcdWorkflowDiagram::CreateLinePopupMenu(TcdLinePart* aLinePart) {
    QMenu& menu = ObjectPopupMenu();
    // This menu is built from scratch, without the base class, and is therefore cleared first; a
    // missing line or a running simulation leaves it empty.
    menu.clear();
    auto* line = dynamic_cast<TcdActivityLine*>(aLinePart ? aLinePart->Line() : nullptr);
    if (!line || fCursorMode == cmSimulation) return;
    Item(*this, menu, "&Delete Connection", [this, line] { DeleteConnection(line); });
    const auto* source = dynamic_cast<TcdActivityNode*>(line->FromObject());
    if (!source || source->Type_() != antDecision) return;
    Item(*this, menu, "&Edit condition", [this, line] { EditCondition(line); });
    // A decision stores the ID of its default line. The entry is left out for the line that
    // already is the default.
    if (source->DefaultOption() != line->ID())
        Item(*this, menu, "Set as default option", [this, line] { SetAsDefaultOption(line); });
}

// Rebuilds the menu for one node from its type, its subtype and the level of the workflow. Most
// handlers capture the ID and not the pointer, and those that need the node look it up again when
// clicked, because it may be gone by then.
void TcdWorkflowDiagram::FillNodePopupMenu(TcdActivityNode* aNode) {
    QMenu& menu = fNodePopupMenu;
    menu.clear();
    if (fCursorMode == cmSimulation) return;
    const int32_t id = aNode->ID();
    const TcActivityNodeType type = aNode->Type_();
    if (aNode->CanHaveOutgoing()) {
        Item(*this, menu, "&Add connection", [this, aNode] { StartConnection(aNode); });
        menu.addSeparator();
    }
    if (type != antInit && type != antFinal)
        Item(*this, menu, "&Edit", [this, id, type] { EditNode(id, type); });
    if (type == antAction) {
        Item(*this, menu, "Edit &Use Case", [this, id] { EditUseCase(id); });
        // Subsidiary workflows are offered at the top level only (fParentNode is 0), so this menu
        // does not nest them deeper than one level.
        if (fParentNode == 0) {
            menu.addSeparator();
            if (aNode->HasSubWorkflow()) {
                Item(*this, menu, "Edit Subsidiary workflow", [this, id] {
                    // The event is delayed, so the switch to the other workflow does not happen
                    // inside the click handler of this menu.
                    CT().Session().BroadcastDelayedMessage(this, cdeShowSubWorkflow, id, {});
                });
                Item(*this, menu, "Delete Subsidiary workflow", [this, id] {
                    if (Confirm("Are you sure you want to delete the subdidiary workflow?"))
                        DeleteSubWorkflow(id);
                });
            } else {
                Item(*this, menu, "Create Subsidiary workflow", [this, id] { CreateSubWorkflow(id); });
            }
        }
    }
    if (!menu.isEmpty()) menu.addSeparator();
    // Works on the diagram object alone and asks nothing, while the entry below confirms and goes
    // through DeleteNode. If the node is no longer found, delete receives null, which does
    // nothing.
    Item(*this, menu, "&Remove from diagram", [this, id] { delete fNodes.Find(id); });
    Item(*this, menu, "&Delete from model", [this, id] {
        TcdActivityNode* node = fNodes.Find(id);
        if (node &&
            Confirm(Format("Are you sure you want to delete the %s?", {node->NodeTypeAndNameAsStr()})))
            DeleteNode(id);
    });
    // the generated views of automated actions and queues, in the top-level workflow
    const bool wizard = type == antAction && aNode->SubType_() != anstAManual;
    // For a manual queue, as for a manual action, no view entries follow.
    const bool statusView = type == antQueue && aNode->SubType_() != anstQManual;
    if (fParentNode != 0 || !(wizard || statusView)) return;
    menu.addSeparator();
    const std::string what = wizard ? "Wizard" : "Status View";
    const std::string made = wizard ? "Wizard" : "StatusView";
    // The view script is read while the menu is built, and its value is copied into the handlers.
    // A value of 0 means there is no view yet and selects the single Create entry.
    const int32_t view = aNode->ViewScript();
    // Shared by the create and recreate entries and copied into each of them, since the locals of
    // this method are gone when one is clicked. With a queue and true it calls Recreate_StatusView
    // and reports "StatusView recreated.".
    const auto generate = [this, id, wizard, made](bool aRecreate) {
        TcdActivityNode* node = fNodes.Find(id);
        if (!node) return;
        if (wizard)
            aRecreate ? Recreate_Wizard(node) : Create_Wizard(node, false);
        else
            aRecreate ? Recreate_StatusView(node) : Create_StatusView(node, false);
        Message(made + (aRecreate ? " recreated." : " created."));
    };
    if (view) {
        Item(*this, menu, "Recreate " + what, [generate] { generate(true); });
        Item(*this, menu, "Edit " + what + " (Script)",
             [this, view] { PostViewEvent(cdeEditViewScript, view); });
        Item(*this, menu, "Show " + what, [this, view] { PostViewEvent(cdeShowView, view); });
    } else {
        Item(*this, menu, "Create " + what, [generate] { generate(false); });
    }
}

// Common preparation for the view methods. The check comes first, so an exception from it prevents
// both the commit and the engine reset.
void TcdWorkflowDiagram::CheckGenerationSettings(bool aCommit, bool aResetEngine) {
    CheckWorkflowSettings(fWorkflowSettings);
    if (aCommit) CT().CommitRetaining();
    if (aResetEngine) ResetEngine();
}

void TcdWorkflowDiagram::CreateSubWorkflow(int32_t aAction) {
    // The new diagram row is tied to its action through AC_Node; DeleteSubWorkflow finds it again
    // by the same column and the type WFL.
    CT().ExecSQL("INSERT INTO Orv$Diagram (Orv$DiagramType, Name, AC_Node) VALUES ('WFL', 'Default', %d)",
                 {aAction});
    // Committed before the engine is reset and the event is sent, so both follow a row that is
    // already stored.
    CT().CommitRetaining();
    ResetEngine();
    CT().Session().BroadcastDelayedMessage(this, cdeShowSubWorkflow, aAction, {});
}

void TcdWorkflowDiagram::DeleteSubWorkflow(int32_t aAction) {
    // Closes the work pending so far. The rollback below then undoes the statements of this method
    // alone and not earlier edits.
    CT().CommitRetaining();
    try {
        CT().ExecSQL("DELETE FROM Orv$Diagram WHERE Orv$DiagramType='WFL' AND AC_Node=%d", {aAction});
        // The default option of a node refers to one of its connections, so it is cleared before
        // the connections are deleted.
        CT().ExecSQL("UPDATE Orv$AC_Node SET DefaultOption = NULL WHERE Parent=%d", {aAction});
        // The order goes from the dependent rows to the nodes: connections at both ends, roles,
        // views and document types first, the nodes last. The subqueries find their rows through
        // the nodes, so deleting the nodes earlier would leave them nothing to match.
        for (const char* statement :
             {"DELETE FROM Orv$AC_NodeCon WHERE From_ IN (SELECT ID FROM Orv$AC_Node WHERE Parent=%d)",
              "DELETE FROM Orv$AC_NodeCon WHERE To_ IN (SELECT ID FROM Orv$AC_Node WHERE Parent=%d)",
              "DELETE FROM Orv$AC_NodeRole WHERE Node IN (SELECT ID FROM Orv$AC_Node WHERE Parent=%d)",
              "DELETE FROM Orv$AC_NodeView WHERE Node IN (SELECT ID FROM Orv$AC_Node WHERE Parent=%d)",
              "DELETE FROM Orv$AC_NodeDocumentType WHERE Node IN (SELECT ID FROM Orv$AC_Node WHERE "
              "Parent=%d)",
              "DELETE FROM Orv$AC_Node WHERE Parent=%d"})
            CT().ExecSQL(statement, {aAction});
        CT().CommitRetaining();
    } catch (const std::exception&) {
        // Whatever statement failed, the ones before it are undone too, so the workflow is never
        // left half deleted. The user gets one message for every kind of failure.
        CT().Rollback(true);
        RaiseUserError("Cannot delete the subsidiairy workflow. It is still referenced by other constructs.");
    }
    // Reached after a successful commit: the engine, the cached node table and the modeler are
    // refreshed from the changed data, and the last new node is forgotten because it may be one of
    // the deleted ones.
    ResetEngine();
    CacheTableChanged("Orv$AC_Node");
    fLastNewNode = nullptr;
    InvalidateModeler();
}

void TcdWorkflowDiagram::EditUseCase(int32_t aAction) {
    std::unique_ptr<TcQuery> q = CT().ExecQry("SELECT UseCase FROM Orv$AC_Node WHERE ID=%d", {aAction});
    // A missing row and a NULL column both become 0, so the one test below covers them together
    // with an action that has no use case.
    const int32_t useCase = q->Eof() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
    if (useCase <= 0)
        RaiseUserError("No Use Case was associated with the action. Please edit the action to create or "
                       "associate a Use Case.");
    // The form receives its record as text; use case 17 is passed as "KeyValue=17".
    LaunchSubForm("Orv$DlgUC_Scenario", false, Format("KeyValue=%d", {useCase}));
}

// A row for the node and the current role means the permission is granted, no row means it is not.
// The switch is thus an insert or a delete, and nothing is updated in place.
void TcdWorkflowDiagram::TogglePermission(TcdActivityNode* aNode) {
    std::unique_ptr<TcQuery> q = CT().ExecQry("SELECT ID FROM Orv$AC_NodeRole WHERE Node=%d AND Role_=%d",
                                              {aNode->ID(), fCurrentRole});
    if (!q->Eof()) {
        CT().ExecSQL("DELETE FROM Orv$AC_NodeRole WHERE ID=%d", {q->Fields(0).AsInteger()});
        // The status is set on the node directly, so GetFillColor shows the new permission at the
        // next paint without reading the roles again.
        aNode->PermissionStatus = psDenied;
    } else {
        CT().ExecSQL("INSERT INTO Orv$AC_NodeRole (Node, Role_) VALUES (%d, %d)",
                     {aNode->ID(), fCurrentRole});
        aNode->PermissionStatus = psAllowed;
    }
    CT().CommitRetaining();
    aNode->Invalidate();
}

// Colours the nodes by the actions of one case. Every status is reset first, so nodes without a
// row keep actNone and nothing remains of the case shown before; an empty key stops after this
// reset.
void TcdWorkflowDiagram::LoadCase(const std::string& aCaseKeyValue) {
    for (TcdActivityNode* n : fNodes.Items())
        n->ActionStatus = actNone;
    if (aCaseKeyValue.empty()) return;
    CheckWorkflowSettings(fWorkflowSettings);
    // The result of FindVariable is dereferenced directly, so each setting named below must exist;
    // the check above has to come before the first use.
    const auto setting = [this](const char* aName) {
        return fWorkflowSettings.FindVariable(aName)->AsString();
    };
    // Table and column names cannot be bound as parameters and are formatted into the text from
    // the workflow settings. The case key is a value and is bound.
    std::unique_ptr<TcQuery> q = CT().CreateQry(
        Format("SELECT %s, %s, %s, %s FROM %s WHERE %s=:KeyValue AND %s='%s'",
               {setting("Action table - Key column"), setting("Action table - WorkflowNode column"),
                setting("Action table - DT Cancel column"), setting("Action table - DT Exec column"),
                setting("Action table"), setting("Action table - Case column"),
                setting("Action table - Type column"), setting("Action Type System")}));
    q->ParamByName("KeyValue").SetAsString(aCaseKeyValue);
    q->Open();
    for (; !q->Eof(); q->Next()) {
        // Rows without a node, and rows whose node is not in this diagram, are skipped. If several
        // rows name the same node, the one read last determines its status.
        if (q->Fields(1).IsNull()) continue;
        TcdActivityNode* node = fNodes.Find(q->Fields(1).AsInteger());
        if (!node) continue;
        // The cancel date outranks the execution date: a row with both becomes actCancel, with
        // only the second actExec, with neither actNew.
        node->ActionStatus = !q->Fields(2).IsNull() ? actCancel : !q->Fields(3).IsNull() ? actExec : actNew;
    }
    for (TcdActivityNode* n : fNodes.Items())
        n->Invalidate();
}

} // namespace vor
