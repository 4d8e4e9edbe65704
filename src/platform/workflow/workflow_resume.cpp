// The run-time resume: a case moves through its workflow. The engine closes
// the node the user comes from, enters the nodes after it (running the code
// of code actions and decisions as scripts) until the case waits for a
// person, an outside worker or another branch, or ends, and keeps the case's
// progress as rows of the workflow's action table.
//
// A resume is one step of the case. It runs inside a savepoint of the
// caller's transaction: when anything fails, the rows it wrote are undone
// and the error goes on to the caller, so the case stays where it was. The
// views it reaches are opened only once the walk has succeeded.
#include <algorithm>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "db/query.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_actions.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {

namespace {

//! A table or column name of the settings as it may stand in a statement.
std::string ObjectName(const TcVariables& aSettings, const char* aSetting) {
    // A missing setting becomes an empty name and goes through the same check as a bad one. The
    // check matters because table and column names are pasted into the SQL text; they cannot be
    // bound as parameters.
    const TcVariable* lVariable = aSettings.FindVariable(aSetting);
    const std::string lName = lVariable ? Trim(lVariable->AsString()) : std::string();
    if (!IsValidObjectName(lName))
        RaiseDeveloperErrorFmt("The workflow setting \"%s\" is not a table or column name: %s.",
                               {aSetting, lName});
    return lName;
}

// The savepoint that makes one resume one step.
constexpr const char* cSavepoint = "VOR$WORKFLOW_RESUME";

//! The script of a node's code with the library "WorkflowEngine": TA is the
//! engine's transaction; Execute must have the header aDecision asks for.
std::unique_ptr<TcScript> CompileWorkflowCode(TcWorkflowEngine& aEngine, const std::string& aCode,
                                              bool aDecision) {
    auto lScript = std::make_unique<TcScript>();
    lScript->SetIdentifier("WorkflowEngine");
    TcScriptLibrary* lLibrary = lScript->ScriptLibraries().RegisterLibrary(
        "WorkflowEngine", 50,
        [](TcScript&, pascal::Registry& aCompiler) {
            // Whatever goes wrong while TA is declared is reported as an internal error, so it
            // does not look like a mistake in the node's own code.
            try {
                aCompiler.AddVariable("TA: TcTransaction");
            } catch (const std::exception&) {
                RaiseInternalError("TcEngine.OnCompile", "Error registering Transaction");
            }
        },
        [](TcScript&, pascal::Executer&) {});
    // The script keeps a plain pointer to the engine, so the engine must outlive it. TA is looked
    // up when the variables are initialised, not when the library is registered, and so follows
    // the engine's transaction of that moment.
    TcWorkflowEngine* lEngine = &aEngine;
    lLibrary->fInitVariables = [lEngine](TcScript& aScript) {
        aScript.SetVarToInstance("TA", &lEngine->DatabaseTransaction());
    };
    // Other routines of the script may have any header. For Execute, "function Execute(aKey:
    // string): Integer" passes for a decision and fails for an action, which needs a procedure; a
    // var parameter or a second parameter fails for both.
    lScript->OnVerify = [aDecision](TcScript*, const pascal::ProcInfo& aProc, bool&) {
        if (!SameText(aProc.name, "Execute")) return;
        const bool lOneString = aProc.params.size() == 1 &&
                                aProc.params[0].mode == pascal::ParamMode::Value &&
                                aProc.params[0].baseType == pascal::ProcInfo::kString;
        const bool lResult =
            aDecision ? aProc.isFunction && aProc.resultBaseType == pascal::ProcInfo::kValue &&
                            (SameText(aProc.resultType, "Integer") || SameText(aProc.resultType, "LongInt"))
                      : !aProc.isFunction;
        if (!lOneString || !lResult)
            RaiseDeveloperError("Function 'Execute' has an invalid header declaration.");
    };
    // The library and the header check must be in place before this call, since they take part in
    // compiling.
    lScript->Compile(aCode, "LIBR");
    // The header check sees just the routines that exist, so code without any Execute would pass
    // it and has to be caught here.
    if (!lScript->HasProcedure("Execute")) RaiseUserError("Cannot find function 'Execute'.");
    return lScript;
}

} // namespace

// Compiles the code with the same library and header rules as a real run and throws the script
// away, so errors show up without Execute being run.
void CheckWorkflowCode(TcWorkflowEngine& aEngine, const std::string& aCode, bool aDecision) {
    CompileWorkflowCode(aEngine, aCode, aDecision);
}

// Compiles the code anew at each call and passes the case key as the single string argument.
// Errors of the script go up to the caller, which in a resume undoes the step.
void RunWorkflowCode(TcWorkflowEngine& aEngine, const std::string& aCode, const std::string& aCaseKey) {
    std::unique_ptr<TcScript> lScript = CompileWorkflowCode(aEngine, aCode, false);
    std::vector<pascal::Arg> lArgs{pascal::Arg(Variant(aCaseKey))};
    lScript->RunProcedure("Execute", &lArgs);
}

// Works as RunWorkflowCode does, but expects a function and hands its result back as the ID of the
// node to go to. When the script raises, aNextNodeID keeps the value it had.
void RunWorkflowDecisionCode(TcWorkflowEngine& aEngine, const std::string& aCode, const std::string& aCaseKey,
                             int32_t& aNextNodeID) {
    std::unique_ptr<TcScript> lScript = CompileWorkflowCode(aEngine, aCode, true);
    std::vector<pascal::Arg> lArgs{pascal::Arg(Variant(aCaseKey))};
    pascal::Arg lResult(Variant(int32_t(0)));
    lScript->RunProcedure("Execute", &lArgs, &lResult);
    aNextNodeID = static_cast<int32_t>(lResult.value.AsInteger());
}

// ---------------------------------------------------------------- statements

void TcWorkflowEngine::TActionTable::DropStatements() noexcept {
    // Emptied slots are prepared again by the next Statement call; the table and column names
    // stay, as they do not depend on the transaction.
    NextID.reset(), InsertExecuted.reset(), InsertPending.reset(), CancelOpen.reset();
    HasExecuted.reset(), PendingID.reset(), Close.reset();
}

void TcWorkflowEngine::TTransactionWatch::BeforeTransactionDestroy() {
    // the transaction forgets its listeners itself: no removal while it tells them
    fEngine.fStatementsTA = nullptr;
    // With fStatementsTA already null this skips taking the listener off and just frees the
    // queries, while the transaction they belong to still exists.
    fEngine.DropStatements();
}

// The engine may hold either a wrapper with a database transaction inside or a database
// transaction itself. A null fCT fails both casts and ends in the error.
TcTransaction& TcWorkflowEngine::DatabaseTransaction() const {
    if (auto* lVor = dynamic_cast<TcVorTransaction*>(fCT)) return lVor->TA();
    if (auto* lTA = dynamic_cast<TcTransaction*>(fCT)) return *lTA;
    RaiseInternalError("TcWorkflowEngine.DatabaseTransaction", "No transaction assigned.");
}

// Frees every prepared query of the engine and stops listening to the transaction they were bound
// to. The engine is then unbound until the next BindStatements.
void TcWorkflowEngine::DropStatements() noexcept {
    for (auto& [lNode, lTable] : fActionTables)
        lTable->DropStatements();
    fSavepoint.reset(), fRollbackToSavepoint.reset(), fReleaseSavepoint.reset(), fViewQuery.reset();
    if (fStatementsTA) fStatementsTA->RemoveNotifyBeforeDestroy(&fTransactionWatch);
    fStatementsTA = nullptr;
}

// Ties the prepared queries to the current transaction. It must run after fCT is set and before
// the first Statement call, which creates its queries on fStatementsTA.
void TcWorkflowEngine::BindStatements() {
    TcTransaction& lTA = DatabaseTransaction();
    // Resumes that follow each other on one transaction keep their prepared queries; a change of
    // transaction drops them all, since a query belongs to the transaction that created it.
    if (&lTA == fStatementsTA) return;
    DropStatements();
    fStatementsTA = &lTA;
    lTA.AddNotifyBeforeDestroy(&fTransactionWatch);
}

// The SQL text counts only while the slot is empty; afterwards the stored query is returned
// whatever text is passed. So each slot must stay with one fixed text, and texts that contain
// table names need a slot per action table.
TcQuery& TcWorkflowEngine::Statement(std::unique_ptr<TcQuery>& aSlot, const std::string& aSQL) {
    if (!aSlot) aSlot = fStatementsTA->CreateQry(aSQL);
    return *aSlot;
}

// Finds the names of the action table for the workflow a node belongs to: its parent, or the node
// itself when it is a top-level action. They are read from the settings once and then kept, so
// nodes of one workflow share one entry and its statements.
TcWorkflowEngine::TActionTable& TcWorkflowEngine::ActionTable(TcWorkflowNode& aNode) {
    TcWorkflowNodeAction* lWorkflow =
        aNode.Parent() ? aNode.Parent() : dynamic_cast<TcWorkflowNodeAction*>(&aNode);
    auto lFound = fActionTables.find(lWorkflow);
    if (lFound != fActionTables.end()) return *lFound->second;
    const TcVariables& lSettings = aNode.GetCheckedWorkflowSettings();
    auto lTable = std::make_unique<TActionTable>();
    lTable->Table = ObjectName(lSettings, "Action table");
    lTable->Key = ObjectName(lSettings, "Action table - Key column");
    lTable->Type = ObjectName(lSettings, "Action table - Type column");
    lTable->WorkflowNode = ObjectName(lSettings, "Action table - WorkflowNode column");
    lTable->Case = ObjectName(lSettings, "Action table - Case column");
    lTable->DTInsert = ObjectName(lSettings, "Action table - DT Insert column");
    lTable->UserInsert = ObjectName(lSettings, "Action table - User Insert column");
    lTable->DTCancel = ObjectName(lSettings, "Action table - DT Cancel column");
    lTable->UserCancel = ObjectName(lSettings, "Action table - User Cancel column");
    lTable->DTExec = ObjectName(lSettings, "Action table - DT Exec column");
    lTable->UserExec = ObjectName(lSettings, "Action table - User Exec column");
    lTable->TypeSystem = lSettings.FindVariable("Action Type System")->AsString();
    // InsertAction takes its keys from a generator named after the table: for a table ORDER_ACTION
    // it is gORDER_ACTION. The name is checked on its own because the added letter makes it longer
    // than the table name already checked.
    RequireGeneratorName("g" + lTable->Table);
    // The entry is stored last, so a setting that fails its check leaves nothing half filled
    // behind and is checked again next time.
    return *fActionTables.emplace(lWorkflow, std::move(lTable)).first->second;
}

// The user of the session wins; the engine's own UserID serves when there is no session.
int32_t TcWorkflowEngine::CurrentUserID() const {
    TcBaseSession* lSession = Session();
    return lSession ? lSession->User().ID : UserID;
}

// ---------------------------------------------------------------- public operations

TcWorkflowNode& TcWorkflowEngine::FindNode(int32_t aID) {
    // ID 0 is refused even when the list finds a node for it, because all fake nodes carry that ID
    // and none of them can be a point to resume from.
    TcWorkflowNode* lNode = fNodes.Find(aID);
    if (!lNode || aID == 0) RaiseDeveloperErrorFmt("Resume: Unknown workflow node (Node: %d).", {aID});
    return *lNode;
}

//! What one resume carries through its walk.
struct TcWorkflowEngine::TResumeRun {
    // The references point at the arguments and locals of the Resume call, so a run must not be
    // kept beyond it.
    IcTransaction& CT;
    TActionTable& Table;
    const std::string& CaseKey;
    int32_t CallingView;
    int Steps = 0;
    struct TView {
        std::string Type, Identifier;
        // The open queue row the case came from, handed on to the view; 0 when the walk did not
        // start at a queue.
        int32_t ActionID;
    };
    std::vector<TView> Views;
};

void TcWorkflowEngine::Resume(TcVorTransaction& aCT, int aWorkflowNodeID, const std::string& aCaseKeyvalue,
                              int aNextWorkflowNodeID, int aCallingView) {
    // The cast selects the overload for IcTransaction. Without it the call would match this same
    // method again and never end.
    Resume(static_cast<IcTransaction&>(aCT), aWorkflowNodeID, aCaseKeyvalue, aNextWorkflowNodeID,
           aCallingView);
}

void TcWorkflowEngine::CloseAction(TcVorTransaction& aCT, int aWorkflowNodeID, int aActionID) {
    // As in Resume, the cast keeps this from calling itself.
    CloseAction(static_cast<IcTransaction&>(aCT), aWorkflowNodeID, aActionID);
}

void TcWorkflowEngine::Resume(IcTransaction& aCT, int32_t aWorkflowNodeID, const std::string& aCaseKeyvalue,
                              int32_t aNextWorkflowNodeID, int32_t aCallingView) {
    // Set before anything else, as BindStatements finds the database transaction through it.
    fCT = &aCT;
    EnsureLoaded();
    TcWorkflowNode& lNode = FindNode(aWorkflowNodeID);
    // An unknown next node raises here, before the savepoint is set and before any row is written,
    // so there is nothing to undo.
    TcWorkflowNode* lNext = aNextWorkflowNodeID != 0 ? &FindNode(aNextWorkflowNodeID) : nullptr;
    TActionTable& lTable = ActionTable(lNode);
    BindStatements();
    TResumeRun lRun{aCT, lTable, aCaseKeyvalue, aCallingView, 0, {}};

    // Only the outermost resume on a transaction keeps a savepoint there:
    // code that resumes another case within it is part of its step.
    TcTransaction* lTA = fStatementsTA;
    const bool lOutermost = std::find(fSavepointTAs.begin(), fSavepointTAs.end(), lTA) == fSavepointTAs.end();
    if (lOutermost) {
        // The transaction is listed only after the statement has succeeded; if it fails, no entry
        // is left that would make later resumes believe they are nested.
        Statement(fSavepoint, std::string("SAVEPOINT ") + cSavepoint).Execute();
        fSavepointTAs.push_back(lTA);
    }
    // Takes the entry off on every way out, after the catch block below has done its undo. Nested
    // resumes end before the outer one, so the last entry is the one this call added.
    struct TSavepointScope {
        std::vector<TcTransaction*>& TAs;
        bool Outermost;
        ~TSavepointScope() {
            if (Outermost) TAs.pop_back();
        }
    } lScope{fSavepointTAs, lOutermost};
    try {
        // Only the start node is entered in Close mode; all nodes after it are reached in Enter
        // mode. No queue row is known yet, hence the 0.
        Advance(lNode, lRun, TAdvanceMode::Close, lNext, 0);
        // The savepoint is still held here, so a view that fails to open undoes the rows of the
        // whole step too.
        for (TResumeRun::TView& lView : lRun.Views) {
            TcVariables lVariables;
            lVariables.Add("KeyValue", aCaseKeyvalue);
            lVariables.Add("AutoOpen", "Y");
            // Gives the view the ID of the queue row that is still open; the walk itself does not
            // mark that row as executed.
            if (lView.ActionID != 0) lVariables.Add("CloseWorkflowAction", lView.ActionID);
            if (aCallingView != 0) lVariables.Add("NotifyViewOnClose", aCallingView);
            OpenView(lView.Type, lView.Identifier, lVariables);
            RestoreCT(lRun);
        }
    } catch (...) {
        // A nested resume just passes its error on; the undo belongs to the outermost one, whose
        // savepoint covers both.
        if (lOutermost) {
            // the step's own error is what the caller must see, not one of the undo
            try {
                // A script or view that failed may have left the engine bound to another
                // transaction; the rollback must run on the one that holds the savepoint.
                RestoreCT(lRun);
                // Rolling back to a savepoint undoes the later changes but keeps the savepoint
                // itself, so it is released separately. ONLY limits the release to this savepoint
                // and leaves any set after it alone.
                Statement(fRollbackToSavepoint, std::string("ROLLBACK TO SAVEPOINT ") + cSavepoint).Execute();
                Statement(fReleaseSavepoint, std::string("RELEASE SAVEPOINT ") + cSavepoint + " ONLY")
                    .Execute();
            } catch (...) {
            }
        }
        throw;
    }
    // The rows now simply belong to the caller's transaction, and it is up to the caller to commit
    // them.
    if (lOutermost)
        Statement(fReleaseSavepoint, std::string("RELEASE SAVEPOINT ") + cSavepoint + " ONLY").Execute();
}

// Marks one row of the action table as executed, with the current time and user. The node serves
// to find the right table; the row is picked by aActionID alone. No savepoint is set, since it is
// a single statement.
void TcWorkflowEngine::CloseAction(IcTransaction& aCT, int32_t aWorkflowNodeID, int32_t aActionID) {
    fCT = &aCT;
    EnsureLoaded();
    TActionTable& lTable = ActionTable(FindNode(aWorkflowNodeID));
    BindStatements();
    TcQuery& lClose =
        Statement(lTable.Close, Format("UPDATE %s SET %s=:DT_exec, %s=:User_Exec WHERE %s=:ID",
                                       {lTable.Table, lTable.DTExec, lTable.UserExec, lTable.Key}));
    lClose.ParamByName("ID").SetAsInteger(aActionID);
    lClose.ParamByName("DT_Exec").SetAsDateTime(Now());
    lClose.ParamByName("User_Exec").SetAsInteger(CurrentUserID());
    lClose.Execute();
}

// Finds the row at which the case is waiting at this node: one that is neither executed nor
// cancelled. Finding none is an error, so this also checks that the case really waits there.
int32_t TcWorkflowEngine::GetActionID(IcTransaction& aCT, int32_t aWorkflowNodeID,
                                      const std::string& aCaseKeyValue) {
    fCT = &aCT;
    EnsureLoaded();
    TcWorkflowNode& lNode = FindNode(aWorkflowNodeID);
    TActionTable& lTable = ActionTable(lNode);
    BindStatements();
    TcQuery& lQuery = Statement(
        lTable.PendingID,
        Format("SELECT %s FROM %s WHERE %s=:Case_ AND %s=:WorkflowNode AND %s IS NULL "
               "AND %s IS NULL",
               {lTable.Key, lTable.Table, lTable.Case, lTable.WorkflowNode, lTable.DTExec, lTable.DTCancel}));
    lQuery.ParamByName("Case_").SetAsString(aCaseKeyValue);
    lQuery.ParamByName("WorkflowNode").SetAsInteger(lNode.ID());
    lQuery.Open();
    if (lQuery.Eof()) {
        // The query object is kept for later calls, so it is closed before the error leaves the
        // method.
        lQuery.Close();
        RaiseDeveloperErrorFmt("Could not find %s record for node %d - %s.",
                               {lTable.Table, lNode.ID(), lNode.Name()});
    }
    const int32_t lID = lQuery.Fields(0).AsInteger();
    lQuery.Close();
    return lID;
}

// ---------------------------------------------------------------- the walk

void TcWorkflowEngine::RaiseNodeError(const TcWorkflowNode& aNode, std::string_view aText) {
    // Adds the node to a message: "Resume cannot close a merge. (Node 12 - Collect)." It must not
    // return, because callers go on as if the checked condition held, and some cases have no break
    // after it.
    RaiseDeveloperError(std::string(aText) + Format(" (Node %d - %s).", {aNode.ID(), aNode.Name()}));
}

// Returns the one node a line leads to. None or several are errors, since the walk would have no
// rule for choosing.
TcWorkflowNode& TcWorkflowEngine::SingleSuccessor(TcWorkflowNode& aNode) {
    if (aNode.NodesOut().Count() >= 2)
        RaiseNodeError(aNode,
                       "Node is expected to have one outgoing connection. Multiple connections were found.");
    if (aNode.NodesOut().Empty())
        RaiseNodeError(aNode, "Node is expected to an outgoing connection. No connections were found.");
    return *aNode.NodesOut().Objects(0);
}

// Handles one node and calls itself for the next, until each path waits, ends or fails. In Close
// mode the node is the one the user has finished, and types that never wait for a resume refuse
// it. aActionID travels along unchanged until a view takes it.
void TcWorkflowEngine::Advance(TcWorkflowNode& aNode, TResumeRun& aRun, TAdvanceMode aMode,
                               TcWorkflowNode* aNext, int32_t aActionID) {
    fLastCaseKeyValue = aRun.CaseKey;
    // The counter is shared by all branches of the run and includes the start node and fake nodes.
    // With a limit of 3, three nodes are entered and the fourth raises. Without it, a circle of
    // nodes that never waits would recurse until the stack runs out.
    if (++aRun.Steps > ResumeMaxSteps)
        RaiseNodeError(aNode,
                       Format("Resume stopped after entering %d nodes: the workflow goes on without waiting.",
                              {ResumeMaxSteps}));
    const bool lClose = aMode == TAdvanceMode::Close;
    auto lOn = [&](TcWorkflowNode& aTo, int32_t aID) {
        Advance(aTo, aRun, TAdvanceMode::Enter, nullptr, aID);
    };
    switch (aNode.Type_()) {
    case antInit:
        RaiseNodeError(aNode, "Cannot resume from an init node.");
    case antAction: {
        auto& lAction = static_cast<TcWorkflowNodeAction&>(aNode);
        switch (lAction.Subtype()) {
        case anstAManual:
            // On entry a manual action is passed through without writing a row.
            if (lClose) RaiseNodeError(aNode, "Resume cannot close a manual action.");
            lOn(SingleSuccessor(aNode), aActionID);
            return;
        case anstAView:
        case anstNone:
            // Entering writes no row: the view is noted and this path stops. The executed row
            // follows when the user finishes and Resume is called for this same node in Close
            // mode.
            if (!lClose) {
                QueueActionView(lAction, aRun, aActionID);
                return;
            }
            InsertAction(aNode, aRun, true);
            lOn(SingleSuccessor(aNode), aActionID);
            return;
        case anstACode:
            if (lClose) RaiseNodeError(aNode, "Resume cannot close an action with code.");
            // The code runs before the row is written, so the row stands for code that has
            // finished. The engine is then bound again to this run's transaction, or the row could
            // be written through another one.
            RunWorkflowCode(*this, lAction.Code(), aRun.CaseKey);
            RestoreCT(aRun);
            InsertAction(aNode, aRun, true);
            lOn(SingleSuccessor(aNode), aActionID);
            return;
        case anstAServer:
            if (lClose) RaiseNodeError(aNode, "Resume is not allowed to close a server action.");
            // Leaves an open row for the worker and ends this path; Resume itself refuses to
            // complete it.
            InsertAction(aNode, aRun, false);
            return;
        default:
            return;
        }
    }
    case antQueue: {
        switch (static_cast<TcWorkflowNodeQueue&>(aNode).Subtype()) {
        case anstQManual:
            // Like a manual action, a manual queue is passed on entry without a row.
            if (lClose) RaiseNodeError(aNode, "Cannot resume from a manual queue.");
            lOn(SingleSuccessor(aNode), aActionID);
            return;
        case anstQAutomated:
        case anstNone:
            if (!lClose) {
                // The open row marks where the case waits; GetActionID finds it again when the
                // queue is resumed.
                InsertAction(aNode, aRun, false);
                return;
            }
            {
                // The row is looked up but not closed here; its ID goes along to the view that is
                // reached.
                const int32_t lActionID = GetActionID(*fCT, aNode.ID(), aRun.CaseKey);
                // A caller's choice is needed when a queue has several lines: with lines to 20 and
                // 30 and no aNext, SingleSuccessor raises.
                lOn(aNext ? *aNext : SingleSuccessor(aNode), lActionID);
            }
            return;
        default:
            return;
        }
    }
    case antDecision: {
        if (lClose) RaiseNodeError(aNode, "Resume cannot close a decision.");
        int32_t lNextID = 0;
        RunWorkflowDecisionCode(*this, static_cast<TcWorkflowNodeDecision&>(aNode).Code(), aRun.CaseKey,
                                lNextID);
        RestoreCT(aRun);
        // A result of 0 is not looked up, as it would find a fake node; it is reported like an
        // unknown ID.
        TcWorkflowNode* lTarget = lNextID != 0 ? fNodes.Find(lNextID) : nullptr;
        if (!lTarget)
            RaiseNodeError(
                aNode, Format("The decision chose the node %d, which is not part of a workflow.", {lNextID}));
        // Written once the target is known to exist, so a wrong choice fails before the decision
        // is recorded.
        InsertAction(aNode, aRun, true);
        lOn(*lTarget, aActionID);
        return;
    }
    case antMerge:
        if (lClose) RaiseNodeError(aNode, "Resume cannot close a merge.");
        InsertAction(aNode, aRun, true);
        lOn(SingleSuccessor(aNode), aActionID);
        return;
    case antFork: {
        if (lClose) RaiseNodeError(aNode, "Resume cannot close a fork.");
        InsertAction(aNode, aRun, true);
        // The branches in the order of the nodes they lead to: a branch to an
        // action starts with a fake place (all ID 0, the latest made first).
        std::vector<TcWorkflowNode*> lBranches = aNode.NodesOut().Items();
        // Gives the ID to sort a branch by. For branches listed as fake to 40, fake to 10 and 20,
        // the keys are 40, 10 and 20, so they run as 10, 20, 40. The sort works on a copy and
        // leaves the node's own list as it is.
        const auto lLeadsTo = [](const TcWorkflowNode* aBranch) {
            return aBranch->IsFake() && aBranch->NodesOut().Count() == 1
                       ? aBranch->NodesOut().Objects(0)->ID()
                       : aBranch->ID();
        };
        std::stable_sort(
            lBranches.begin(), lBranches.end(),
            [&](const TcWorkflowNode* a, const TcWorkflowNode* b) { return lLeadsTo(a) < lLeadsTo(b); });
        // Each branch is walked to its waiting point or end before the next begins, so a later
        // branch that reaches a join sees the rows written by the earlier ones.
        for (TcWorkflowNode* lBranch : lBranches)
            lOn(*lBranch, aActionID);
        return;
    }
    case antJoin: {
        if (lClose) RaiseNodeError(aNode, "Resume cannot close a join.");
        std::vector<const TcWorkflowNode*> lVisited;
        // Not an error: the path just ends here, and the branch that completes the inputs carries
        // the case past the join.
        if (!JoinInputsDone(aNode, aNode, aRun, lVisited)) return; // the other branches are still under way
        InsertAction(aNode, aRun, true);
        lOn(SingleSuccessor(aNode), aActionID);
        return;
    }
    case antFinal:
        if (lClose) RaiseNodeError(aNode, "Resume cannot close a final.");
        InsertAction(aNode, aRun, true);
        return;
    case antReject:
        if (lClose) RaiseNodeError(aNode, "Resume cannot close a reject.");
        // The reject's own row is written as executed, so the cancelling that follows, which takes
        // open rows only, leaves it alone.
        InsertAction(aNode, aRun, true);
        CancelOpenActions(aRun);
        return;
    case antFakePlace:
    case antFakeTransition:
        // Fake nodes have no row in the action table; they are only steps on the way to the real
        // node behind them.
        lOn(SingleSuccessor(aNode), aActionID);
        return;
    case antNone:
        return;
    }
}

void TcWorkflowEngine::RestoreCT(TResumeRun& aRun) {
    // code or a screen may have resumed another case on a transaction of its own
    fCT = &aRun.CT;
    // Costs one comparison when the transaction is unchanged; otherwise the statements are dropped
    // and prepared again on this run's transaction when next used.
    BindStatements();
}

// Walks back from the join to the nearest actions and queues and asks the action table whether
// they are executed. A merge needs one finished input, any other node needs all. Example: a join
// fed by queue C and by a merge of actions A and B is ready when C and A are executed, even if B
// is not.
bool TcWorkflowEngine::JoinInputsDone(TcWorkflowNode& aJoin, TcWorkflowNode& aNode, TResumeRun& aRun,
                                      std::vector<const TcWorkflowNode*>& aVisited) {
    // a net that runs in a circle before the join has no input there
    if (std::find(aVisited.begin(), aVisited.end(), &aNode) != aVisited.end()) return false;
    aVisited.push_back(&aNode);
    const bool lMerge = aNode.Type_() == antMerge;
    for (TcWorkflowNode* lIn : aNode.NodesIn()) {
        bool lDone;
        switch (lIn->Type_()) {
        case antAction:
        case antQueue:
            lDone = HasExecutedAction(*lIn, aRun);
            break;
        case antInit:
        case antFork:
        case antJoin:
        case antFinal:
        case antReject:
            // The error names the join, not the node reached on the way back, because the join is
            // what cannot be evaluated.
            RaiseNodeError(aJoin, "Join cannot be handled by resume.");
        default:
            // Merges, decisions and fake nodes are looked through: their own inputs decide.
            lDone = JoinInputsDone(aJoin, *lIn, aRun, aVisited);
            break;
        }
        // The first finished input settles a merge and the first unfinished one settles any other
        // node, which spares the remaining queries.
        if (lMerge && lDone) return true;
        if (!lMerge && !lDone) return false;
    }
    // Reached when nothing settled it early: a merge had no finished input, any other node had no
    // unfinished one. With no inputs at all, a merge therefore counts as not done and other nodes
    // as done.
    return !lMerge;
}

// Records that the case reached a node, either as already executed or as still open. Open rows use
// a statement without the execution columns; it is by those columns being null that GetActionID
// and CancelOpenActions recognise them.
int32_t TcWorkflowEngine::InsertAction(TcWorkflowNode& aNode, TResumeRun& aRun, bool aExecuted) {
    TActionTable& t = aRun.Table;
    // A generator does not take part in the rollback, so a step that is undone leaves a gap in the
    // IDs.
    TcQuery& lNextID = Statement(t.NextID, Format("SELECT GEN_ID(%s, 1) FROM RDB$Database", {"g" + t.Table}));
    lNextID.Open();
    const int32_t lID = static_cast<int32_t>(lNextID.Fields(0).AsInt64());
    lNextID.Close();
    TcQuery& lInsert =
        aExecuted
            ? Statement(t.InsertExecuted,
                        Format("INSERT INTO %s (%s, %s, %s, %s, %s, %s, %s, %s)    VALUES(:ID, :Type_, "
                               ":WorkflowNode, :Case_, :DT_Insert, :User_Insert,    :DT_Exec, :User_Exec)",
                               {t.Table, t.Key, t.Type, t.WorkflowNode, t.Case, t.DTInsert, t.UserInsert,
                                t.DTExec, t.UserExec}))
            : Statement(t.InsertPending,
                        Format("INSERT INTO %s (%s, %s, %s, %s, %s, %s)    VALUES(:ID, :Type_, "
                               ":WorkflowNode, :Case_, :DT_Insert, :User_Insert)",
                               {t.Table, t.Key, t.Type, t.WorkflowNode, t.Case, t.DTInsert, t.UserInsert}));
    const int32_t lUser = CurrentUserID();
    lInsert.ParamByName("ID").SetAsInteger(lID);
    lInsert.ParamByName("Type_").SetAsString(t.TypeSystem);
    lInsert.ParamByName("WorkflowNode").SetAsInteger(aNode.ID());
    lInsert.ParamByName("Case_").SetAsString(aRun.CaseKey);
    lInsert.ParamByName("DT_Insert").SetAsDateTime(Now());
    lInsert.ParamByName("User_Insert").SetAsInteger(lUser);
    if (aExecuted) {
        lInsert.ParamByName("DT_Exec").SetAsDateTime(Now());
        lInsert.ParamByName("User_Exec").SetAsInteger(lUser);
    }
    lInsert.Execute();
    return lID;
}

// Cancels whatever the case still has open in this action table, at any node. Executed rows and
// rows cancelled earlier keep their values.
void TcWorkflowEngine::CancelOpenActions(TResumeRun& aRun) {
    TActionTable& t = aRun.Table;
    TcQuery& lCancel = Statement(
        t.CancelOpen, Format("UPDATE %s SET %s=:DT_Cancel, %s=:User_Cancel WHERE %s=:Case_ AND %s IS NULL "
                             "AND %s IS NULL",
                             {t.Table, t.DTCancel, t.UserCancel, t.Case, t.DTExec, t.DTCancel}));
    lCancel.ParamByName("DT_Cancel").SetAsDateTime(Now());
    lCancel.ParamByName("User_Cancel").SetAsInteger(CurrentUserID());
    lCancel.ParamByName("Case_").SetAsString(aRun.CaseKey);
    lCancel.Execute();
}

// Asks only whether such a row exists, hence one row with a constant. A queue counts as done once
// its row has been marked as executed, not when the case merely leaves it.
bool TcWorkflowEngine::HasExecutedAction(TcWorkflowNode& aNode, TResumeRun& aRun) {
    TActionTable& t = aRun.Table;
    TcQuery& lQuery = Statement(t.HasExecuted, Format("SELECT FIRST 1 1 FROM %s WHERE %s=:Case_ AND "
                                                      "%s=:WorkflowNode AND %s IS NOT NULL",
                                                      {t.Table, t.Case, t.WorkflowNode, t.DTExec}));
    lQuery.ParamByName("Case_").SetAsString(aRun.CaseKey);
    lQuery.ParamByName("WorkflowNode").SetAsInteger(aNode.ID());
    lQuery.Open();
    const bool lFound = !lQuery.Eof();
    lQuery.Close();
    return lFound;
}

void TcWorkflowEngine::QueueActionView(TcWorkflowNodeAction& aAction, TResumeRun& aRun, int32_t aActionID) {
    // The view is checked during the walk rather than when it is opened, so a bad link fails the
    // step before any screen appears.
    if (aAction.View() == 0) RaiseNodeError(aAction, "Cannot resume. Action is not linked to a view.");
    TcQuery& lQuery = Statement(fViewQuery, "SELECT Orv$ViewType, Identifier FROM Orv$View WHERE ID=:ID");
    lQuery.ParamByName("ID").SetAsInteger(aAction.View());
    lQuery.Open();
    std::string lType, lIdentifier;
    // A view that is not found leaves the type empty and is refused by the same check as a wrong
    // type. Trimming and upper case make " form" count as FORM.
    if (!lQuery.Eof()) {
        lType = UpperCase(Trim(lQuery.Fields(0).AsString()));
        lIdentifier = Trim(lQuery.Fields(1).AsString());
    }
    lQuery.Close();
    if (lType != "FORM" && lType != "WIZA")
        RaiseNodeError(aAction, "Cannot resume. Action is linked to an invalid view.");
    aRun.Views.push_back({std::move(lType), std::move(lIdentifier), aActionID});
}

// Shows a view through the OnOpenView handler when one is set, else through the screen actions of
// the running script session. With neither, the resume fails instead of leaving the user without a
// screen.
void TcWorkflowEngine::OpenView(const std::string& aViewType, const std::string& aIdentifier,
                                TcVariables& aVariables) {
    if (OnOpenView) {
        OnOpenView(aViewType, aIdentifier, aVariables);
        return;
    }
    TcSessionActions* lActions = CurrentScriptActions();
    if (!lActions)
        RaiseDeveloperErrorFmt("Cannot resume. No screens can be shown for view %s.", {aIdentifier});
    // QueueActionView lets through just FORM and WIZA, so anything else here is a wizard.
    if (aViewType == "FORM")
        lActions->ShowForm(aIdentifier, nullptr, {}, &aVariables, nullptr);
    else
        lActions->ShowWizard(aIdentifier, nullptr, {}, &aVariables, nullptr);
}

} // namespace vor
