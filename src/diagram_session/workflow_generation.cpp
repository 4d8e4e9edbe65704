// The generated views of a workflow: the checks before the wizards, status
// views, master and case forms are made, the calls that open or show them
// in the interface browser, and the generation of all of them at once with
// the backup that comes before an overwrite.
#include <fstream>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/variables.hpp"
#include "diagram_session/workflow_diagram.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/scripts/script_actions.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/database_backup.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

//! A debugger traces the process (its TracerPid is not 0).
bool DebuggerAttached() {
    // Where this file cannot be opened, the first read fails and the answer is false.
    std::ifstream status("/proc/self/status");
    std::string line;
    // The text after the 10 characters of the label starts with white space, which stoi skips:
    // "TracerPid:", a tab and 0 gives false, with 4312 instead of 0 it gives true.
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) != 0;
    return false;
}

} // namespace

void TcdWorkflowDiagram::PostViewEvent(int32_t aEvent, int32_t aViewScript) {
    // The library action runs before the event is queued. Without script actions it is skipped,
    // but the event is still sent.
    if (TcSessionActions* actions = CurrentScriptActions()) actions->ExecuteLibraryAction("INTERFACEBROWSER");
    CT().Session().BroadcastDelayedMessage(this, aEvent, aViewScript, {});
}

void TcdWorkflowDiagram::Create_Wizard(TcdActivityNode*, bool) {
    // Checks the settings, commits and resets the engine, in that order.
    CheckGenerationSettings(true, true);
}

void TcdWorkflowDiagram::Recreate_Wizard(TcdActivityNode* aNode) {
    Create_Wizard(aNode, true);
}

void TcdWorkflowDiagram::Create_StatusView(TcdActivityNode*, bool) {
    // Unlike the wizard, this path does not commit; it checks the settings and resets the engine.
    CheckGenerationSettings(false, true);
}

void TcdWorkflowDiagram::Recreate_StatusView(TcdActivityNode* aNode) {
    Create_StatusView(aNode, true);
}

void TcdWorkflowDiagram::Create_MasterForm(bool) {
    // Commits after the check but leaves the engine as it is.
    CheckGenerationSettings(true, false);
}

void TcdWorkflowDiagram::Recreate_MasterForm() {
    Create_MasterForm(true);
}

void TcdWorkflowDiagram::Create_CaseForm(bool) {
    // The case form only commits here; the workflow settings are not checked on this path.
    CT().CommitRetaining();
}

void TcdWorkflowDiagram::Recreate_CaseForm() {
    Create_CaseForm(true);
}

void TcdWorkflowDiagram::Edit_MasterFormViewScript(int32_t aViewScript) {
    PostViewEvent(cdeEditViewScript, aViewScript);
}

void TcdWorkflowDiagram::Edit_CaseFormViewScript(int32_t aViewScript) {
    PostViewEvent(cdeEditViewScript, aViewScript);
}

void TcdWorkflowDiagram::Show_MasterForm(int32_t aViewScript) {
    PostViewEvent(cdeShowView, aViewScript);
}

void TcdWorkflowDiagram::Show_CaseForm(int32_t aViewScript) {
    PostViewEvent(cdeShowView, aViewScript);
}

void TcdWorkflowDiagram::GenerateAllViews() {
    const bool overwrite = Confirm("Do you want to overrite existing views?");
    TcBaseSession& session = CT().Session();
    if (overwrite && !DebuggerAttached()) {
        TcVariables* variables = session.Variables();
        if (variables && !variables->ByName("Modeler.BackupCreated").AsBoolean()) {
            // at most one backup per session, whether it succeeds or not
            variables->ByName("Modeler.BackupCreated").SetAsBoolean(true);
            // A handler in OnCreateBackup replaces the built-in backup. An exception from either
            // one ends up in the same question below.
            try {
                if (OnCreateBackup)
                    OnCreateBackup();
                else
                    CreateDatabaseBackup(session, "");
            } catch (const std::exception& e) {
                // Declining leaves before any view is touched. The session flag is already set, so
                // a later run in this session goes on without trying a backup again.
                if (!Confirm(Format("Error creating backup (%s). Continue without a backup?", {e.what()})))
                    return;
            }
        }
    }
    // The master form depends on a setting that may be absent or empty; in both cases it is
    // skipped and the case form is still handled.
    const TcVariable* master = fWorkflowSettings.FindVariable("Case master table");
    if (master && !master->AsString().empty()) Recreate_MasterForm();
    Recreate_CaseForm();
    // The loop runs over a copy of the node list, so a change to the diagram's own list during the
    // calls does not invalidate the iteration.
    for (TcdActivityNode* node : std::vector<TcdActivityNode*>(fNodes.Items())) {
        // Actions and queues of other subtypes, and nodes of other types, are passed over.
        if (node->Type_() == antAction && (node->SubType_() == anstNone || node->SubType_() == anstAView))
            Recreate_Wizard(node);
        else if (node->Type_() == antQueue &&
                 (node->SubType_() == anstNone || node->SubType_() == anstQAutomated))
            Recreate_StatusView(node);
    }
    Message("All forms, wizards and statusviews have been generated.");
}

} // namespace vor
