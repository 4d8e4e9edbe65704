/*
 * Loads the workflow nodes and lines from the database as a token net and searches that net for
 * its routes and loops. Init reads the net, puts a token on the start places and must come before
 * a crawl. RunCrawler then plays the transitions depth first, and Validate turns the marks left on
 * the nodes into messages. CrawlerRunning is the shared stop signal: the limits on firings, routes
 * and held path nodes lower it, and the search unwinds. EndCrawl frees the nodes, so the next
 * crawl needs a new Init, while the messages stay.
 */
#include "platform/workflow/workflow_engine.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/session/session_classes.hpp"

namespace vor {

namespace {

// The settings that tie a workflow to the application's tables; the first
// three may be blank, the others need a value.
const std::vector<std::string> cSettingNames{
    "Case master table",
    "Case master table - Key column",
    "Case table - Master column",
    "Case table",
    "Case table - Key column",
    "Action table",
    "Action table - Key column",
    "Action table - Type column",
    "Action table - WorkflowNode column",
    "Action table - Case column",
    "Action table - DT Insert column",
    "Action table - User Insert column",
    "Action table - DT Cancel column",
    "Action table - User Cancel column",
    "Action table - DT Exec column",
    "Action table - User Exec column",
    "Action Type System",
};
// Counts from the top of the list. CheckWorkflowSettings also reads the first three names by
// index, so moving an entry changes which rules apply to it.
constexpr size_t cMayBeBlank = 3;

std::string SettingText(const TcVariables& aSettings, const std::string& aName, bool& aExists) {
    const TcVariable* lVariable = aSettings.FindVariable(aName);
    aExists = lVariable != nullptr;
    return lVariable ? Trim(lVariable->AsString()) : std::string();
}

// The reported successor types of each node type on a line (the line rules).
bool LineReported(TcActivityNodeType aFrom, TcActivityNodeType aTo) {
    // True means the pair is reported: an action followed by an init is, an action followed by a
    // queue is not. A type without a case of its own is not reported as the start of a line.
    switch (aFrom) {
    case antInit:
        return aTo == antInit || aTo == antDecision || aTo == antMerge || aTo == antFork || aTo == antJoin ||
               aTo == antFinal || aTo == antReject;
    case antAction:
        return aTo == antInit;
    case antQueue:
        return aTo == antInit || aTo == antQueue || aTo == antMerge || aTo == antFork || aTo == antJoin ||
               aTo == antFinal || aTo == antReject;
    case antDecision:
        return aTo == antInit || aTo == antJoin;
    case antMerge:
        return aTo == antInit;
    case antFork:
        return aTo == antInit || aTo == antMerge || aTo == antFork || aTo == antJoin || aTo == antFinal ||
               aTo == antReject;
    case antJoin:
        return aTo == antInit || aTo == antFork || aTo == antJoin;
    case antFinal:
    case antReject:
        return true;
    default:
        return false;
    }
}

} // namespace

const std::vector<std::string>& WorkflowSettingNames() {
    return cSettingNames;
}

void CheckWorkflowSettings(const TcVariables& aSettings) {
    for (size_t i = 0; i < cSettingNames.size(); ++i) {
        bool lExists = false;
        const std::string lValue = SettingText(aSettings, cSettingNames[i], lExists);
        if (!lExists || (i >= cMayBeBlank && lValue.empty()))
            RaiseUserError("Please define the link between the workflow and the database.");
    }
    bool lExists = false;
    // Naming a case master table makes the other two optional settings mandatory: a table without
    // its key column, or without the master column of the case table, is refused. lExists is
    // ignored here, since the loop has proved all names present.
    if (!SettingText(aSettings, cSettingNames[0], lExists).empty() &&
        (SettingText(aSettings, cSettingNames[1], lExists).empty() ||
         SettingText(aSettings, cSettingNames[2], lExists).empty()))
        RaiseUserError("Please correct the link between the workflow and the database. When a case master is "
                       "specified, it's 'key column' and the case tables 'master column' must be defined.");
}

TcWorkflowEngine::TcWorkflowEngine() : TcBaseWorkflowEngine(static_cast<TcBaseSession*>(nullptr)) {}
TcWorkflowEngine::TcWorkflowEngine(TcBaseSession& aSession) : TcBaseWorkflowEngine(aSession) {}

TcWorkflowEngine::~TcWorkflowEngine() {
    CrawlerRunning = false;
    Clear();
    DropStatements();
}

// The lists hold plain pointers and are emptied before fOwned deletes the nodes. The validation
// messages are left alone, so they can be read after a crawl has ended; LoadNet clears them.
void TcWorkflowEngine::Clear() {
    fActionTables.clear(); // they belong to the workflow nodes
    fReady.Clear();
    fWorkflows.Clear();
    fNodes.Clear();
    fLastFired = nullptr;
    fOwned.clear();
}

// Messages and node IDs are parallel lists, one ID per message, and 0 marks a message that belongs
// to no node. The overload that takes a node replaces that 0 with the node's ID.
void TcWorkflowEngine::AddValidationMessage(std::string_view aFormat, FormatArgs aArgs) {
    fValidationMessages.Add("- " + Format(aFormat, aArgs));
    fValidationNodes.push_back(0);
}

void TcWorkflowEngine::AddValidationMessage(const TcWorkflowNode& aNode, std::string_view aFormat,
                                            FormatArgs aArgs) {
    AddValidationMessage(aFormat, aArgs);
    fValidationNodes.back() = aNode.ID();
}

void TcWorkflowEngine::AddNode(std::unique_ptr<TcWorkflowNode> aNode) {
    fNodes.Add(aNode.get());
    fOwned.push_back(std::move(aNode));
}

void TcWorkflowEngine::EnsureLoaded() {
    if (fNodes.Empty()) LoadNet();
}

void TcWorkflowEngine::LoadNet() {
    Clear();
    fValidationMessages.Clear();
    fValidationNodes.clear();
    if (!fCT) RaiseInternalError("TcWorkflowEngine.LoadNet", "No transaction assigned.");

    {
        std::unique_ptr<TcQuery> lQuery = fCT->ExecQry(
            "SELECT ID, Type_, Subtype_, Parent, Name, Description, UseCase, View_, Code, DefaultOption "
            "FROM Orv$AC_Node");
        for (; !lQuery->Eof(); lQuery->Next()) {
            TWorkflowNodeRow lRow;
            lRow.ID = lQuery->FieldByName("ID").AsInteger();
            lRow.Type = lQuery->FieldByName("Type_").AsInteger();
            lRow.Subtype = lQuery->FieldByName("Subtype_").AsInteger();
            lRow.Parent = lQuery->FieldByName("Parent").AsInteger();
            lRow.Name = lQuery->FieldByName("Name").AsString();
            lRow.Description = lQuery->FieldByName("Description").AsString();
            lRow.UseCase = lQuery->FieldByName("UseCase").AsInteger();
            lRow.View = lQuery->FieldByName("View_").AsInteger();
            lRow.Code = lQuery->FieldByName("Code").AsString();
            lRow.DefaultOption = lQuery->FieldByName("DefaultOption").AsInteger();
            std::unique_ptr<TcWorkflowNode> lNode = TcWorkflowNode::Create(*this, lRow);
            if (!lNode)
                RaiseDeveloperErrorFmt("Workflow node %d (%s) has the unknown type %d.",
                                       {lRow.ID, lRow.Name, lRow.Type});
            fWorkflows.Add(lNode.get());
            AddNode(std::move(lNode));
        }
    }
    // The query sets no order, so a child can be read before its parent; the links wait until all
    // nodes exist.
    for (TcWorkflowNode* lNode : std::vector<TcWorkflowNode*>(fNodes.Items()))
        if (lNode->ParentID() != 0) lNode->SetParent(fNodes.Find(lNode->ParentID()));

    // The settings of every workflow in one statement: only workflow nodes have rows.
    {
        std::unique_ptr<TcQuery> lQuery = fCT->ExecQry("SELECT Node, Name, Value_ FROM Orv$AC_NodeSetting");
        for (; !lQuery->Eof(); lQuery->Next())
            if (auto* lAction =
                    dynamic_cast<TcWorkflowNodeAction*>(fNodes.Find(lQuery->FieldByName("Node").AsInteger())))
                lAction->Settings()
                    .ByName(lQuery->FieldByName("Name").AsString())
                    .SetAsString(lQuery->FieldByName("Value_").AsString());
    }

    // The lines with the IDs of their nodes; their types and the decisions'
    // default options are known from the nodes already (a line whose node is
    // missing is left out, as a join of the nodes would leave it out).
    std::unique_ptr<TcQuery> lLines =
        fCT->ExecQry("SELECT NC.From_, NC.To_, NC.ID, NC.Condition FROM Orv$AC_NodeCon NC");
    // The fake nodes join the node list and their workflow's nodes at the
    // end, in one move each: there they go before all others, the latest
    // first, as adding them one by one would (which costs the length of the
    // list per node).
    std::vector<TcWorkflowNode*> lFakes;
    std::unordered_map<TcWorkflowNodeAction*, std::vector<TcWorkflowNode*>> lFakeChildren;
    // Does its work in the destructor, so the fake nodes join their lists when LoadNet ends, even
    // by an exception. It is declared after the two containers it refers to and is therefore
    // destroyed before them.
    struct TAddFakes {
        TcWorkflowNodeList& Nodes;
        std::vector<TcWorkflowNode*>& Fakes;
        std::unordered_map<TcWorkflowNodeAction*, std::vector<TcWorkflowNode*>>& Children;
        ~TAddFakes() {
            Nodes.AddFakes(Fakes);
            for (auto& [lParent, lChildren] : Children)
                lParent->AddFakeChildren(lChildren);
        }
    } lAddFakes{fNodes, lFakes, lFakeChildren};
    for (; !lLines->Eof(); lLines->Next()) {
        TcWorkflowNode* F = fNodes.Find(lLines->FieldByName("From_").AsInteger());
        TcWorkflowNode* T = fNodes.Find(lLines->FieldByName("To_").AsInteger());
        if (!F || !T) continue;
        if (fCrawlerStrict && F->Parent() && F->Parent()->ID() == fWorkflowID) CheckLineRules(*F, *T);

        std::unique_ptr<TcWorkflowNode> lMade;
        // Places and transitions have to alternate for tokens to move, so two of a kind in a row
        // get a fake node of the other kind between them. A line from place 12 to place 15 leads
        // through a fake named "Transition 12 -> 15".
        if (IsPlaceLike(F->Type_()) && T->IsPlace())
            lMade = std::make_unique<TcWorkflowNodeFakeTransition>(
                *this, F->ParentID(), Format("Transition %d -> %d", {F->ID(), T->ID()}));
        else if (IsTransitionLike(F->Type_()) && T->IsTransition())
            lMade = std::make_unique<TcWorkflowNodeFakePlace>(*this, F->ParentID(),
                                                              Format("Place %d -> %d", {F->ID(), T->ID()}));
        TcWorkflowNode* lFake = lMade.get();
        if (lFake) {
            lFakes.push_back(lFake);
            fOwned.push_back(std::move(lMade));
            lFake->SetParent(F->Parent(), false);
            lFakeChildren[lFake->Parent()].push_back(lFake);
            F->AddNodeOut(lFake);
            lFake->AddNodeIn(F);
        }
        TcWorkflowNode* S = lFake ? lFake : F;
        // DefaultOption of a decision holds the ID of a line, not of a node. The mark goes on the
        // node directly after the decision, which is the one Crawl looks for among the ready
        // transitions.
        if (F->Type_() == antDecision && lLines->FieldByName("ID").AsInteger() == F->DefaultOption())
            (lFake ? lFake : T)->SetIsDefaultOption(true);
        const std::string lCondition = Trim(lLines->FieldByName("Condition").AsString());
        if (!lCondition.empty()) {
            // A step text takes its condition from the next node of the path, which may be either
            // the fake or T, so both get it.
            T->SetCondition(lCondition);
            if (lFake) lFake->SetCondition(lCondition);
        }
        S->AddNodeOut(T);
        T->AddNodeIn(S);
    }
}

void TcWorkflowEngine::CheckLineRules(TcWorkflowNode& aFrom, TcWorkflowNode& aTo) {
    if (LineReported(aFrom.Type_(), aTo.Type_()))
        AddValidationMessage(aFrom, "%s cannot be followed by %s.",
                             {aFrom.Validation_TypeAndNameToStr(), aTo.Validation_TypeAndNameToStr()});
    if (aFrom.Type_() == antQueue && aTo.Type_() == antDecision) {
        const auto& lDecision = static_cast<const TcWorkflowNodeDecision&>(aTo);
        for (TcWorkflowNode* lNext : aTo.NodesOut()) {
            if (lNext->Type_() != antAction)
                AddValidationMessage(
                    aFrom,
                    "%s can only be followed by a decision when the decision is followed by an action.",
                    {aFrom.Validation_TypeAndNameToStr()});
            if (!Trim(lDecision.Code()).empty())
                AddValidationMessage(aTo, "Since %s is preceded by a queue, it may not have code",
                                     {aTo.Validation_TypeAndNameToStr()});
        }
    }
}

void TcWorkflowEngine::Init(IcTransaction& aCT, int32_t aWorkflowID, bool aStrict) {
    fCT = &aCT;
    fWorkflowID = aWorkflowID;
    fCrawlerStrict = aStrict;
    LoadNet();
    // The token settings come before Reset, and only init nodes directly under the studied
    // workflow get a token here; those of other workflows in the net are left as they are.
    for (TcWorkflowNode* lNode : fNodes) {
        if (lNode->ParentID() == aWorkflowID && lNode->Type_() == antInit) {
            auto* lPlace = static_cast<TcWorkflowNodePlace*>(lNode);
            lPlace->SetInitialNrOfTokens(1);
            lPlace->SetInitialTokenKind(stkManual);
        }
        lNode->Reset();
    }
    fLastFired = nullptr;
    // A pass of its own, so that no transition is judged before every place has been reset.
    for (TcWorkflowNode* lNode : fNodes)
        if (lNode->IsTransition()) static_cast<TcWorkflowNodeTransition*>(lNode)->DetermineState();
}

void TcWorkflowEngine::StopCrawler(std::string_view aFormat, FormatArgs aArgs) {
    // The first limit that is hit wins: later calls return here, so a run adds one limit message
    // at most.
    if (!CrawlerRunning) return;
    CrawlerRunning = false;
    fLimitReached = true;
    AddValidationMessage(aFormat, aArgs);
}

// A crawl that is not automatic neither calls back nor sleeps, but its firings count all the same.
// With a limit of 1000 the 1001st call stops the crawler.
void TcWorkflowEngine::CountFiring() {
    if (CrawlerAutomatic && OnCrawlerFiring)
        OnCrawlerFiring();
    else if (CrawlerAutomatic && CrawlerAnimationDelay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(CrawlerAnimationDelay));
    if (++fFirings > CrawlerMaxFirings)
        StopCrawler(
            "The route crawler stopped after %d firings: the workflow has more routes than it can follow.",
            {CrawlerMaxFirings});
}

// The total covers the current path, the stored routes and loops and the copies of the ready list.
// The count is booked even when it breaks the limit: 98 held and 3 more at a limit of 100 leave
// 101 and return false.
bool TcWorkflowEngine::HoldPathNodes(size_t aCount) {
    fStoredPathNodes += static_cast<int64_t>(aCount);
    if (fStoredPathNodes <= CrawlerMaxPathNodes) return true;
    StopCrawler("The route crawler stopped after holding %d route steps: the workflow has more routes than "
                "it can follow.",
                {CrawlerMaxPathNodes});
    return false;
}

void TcWorkflowEngine::RunCrawler(std::vector<TWorkflowPath>& aRoutes, std::vector<TWorkflowPath>& aLoops) {
    fFirings = 0;
    fStoredPathNodes = 0;
    fLimitReached = false;
    TWorkflowPath lPath;
    Crawl(lPath, aRoutes, aLoops);
}

// The depth-first search keeps its levels on a stack of its own, not on the
// call stack: a workflow of many thousand steps in a row is one level per
// step. A level is a copy of the ready list when it was entered, the
// transitions its current pass fired, and the path length to go back to.
void TcWorkflowEngine::Crawl(TWorkflowPath& aPath, std::vector<TWorkflowPath>& aRoutes,
                             std::vector<TWorkflowPath>& aLoops) {
    struct TLevel {
        std::vector<TcWorkflowNodeTransition*> Ready, Fired;
        size_t Depth = 0;
        size_t Held = 0;        // the size of the copy, counted with the path nodes
        bool Descended = false; // the pass's level below has ended: undo the pass
    };
    std::vector<TLevel> lLevels;
    const auto lEnter = [&] {
        if (!CrawlerRunning) return;
        if (!HoldPathNodes(static_cast<size_t>(fReady.Count()))) return;
        TLevel& lLevel = lLevels.emplace_back();
        lLevel.Ready = fReady.Items();
        lLevel.Held = lLevel.Ready.size();
        auto lDefault = std::find_if(lLevel.Ready.begin(), lLevel.Ready.end(),
                                     [](auto* t) { return t->IsDefaultOption(); });
        // Brings the default option to the front and keeps the order of the rest: a, b, D, c
        // becomes D, a, b, c. The first route, which becomes the main scenario of a use case, thus
        // prefers the default.
        if (lDefault != lLevel.Ready.end()) std::rotate(lLevel.Ready.begin(), lDefault, lDefault + 1);
        lLevel.Depth = aPath.size();
    };
    // Takes back one pass: locks, tokens, path and path budget. The fired transitions leave Ready,
    // so the next pass starts from the same marking with the alternatives that are left, and the
    // level runs out of passes in the end. Without CrawlerAllPermutations they are also switched
    // off through SetEnableFire.
    const auto lUndoPass = [&](TLevel& aLevel) {
        for (TcWorkflowNodeTransition* lTransition : aLevel.Fired) {
            lTransition->SetLockCount(lTransition->LockCount() - 1);
            lTransition->UndoFire();
            if (!CrawlerAllPermutations) lTransition->SetEnableFire(false);
            aLevel.Ready.erase(std::find(aLevel.Ready.begin(), aLevel.Ready.end(), lTransition));
        }
        aLevel.Fired.clear();
        fStoredPathNodes -= static_cast<int64_t>(aPath.size() - aLevel.Depth);
        aPath.resize(aLevel.Depth);
    };
    const auto lLeave = [&] {
        fStoredPathNodes -= static_cast<int64_t>(lLevels.back().Held);
        lLevels.pop_back();
    };
    // The node enters the path even when the limit is broken, so the undo subtracts exactly what
    // was counted.
    const auto lPush = [&](TcWorkflowNode* aNode) {
        aPath.push_back(aNode);
        return HoldPathNodes(1);
    };
    const size_t lFirstRoute = aRoutes.size();
    const auto lStore = [&](std::vector<TWorkflowPath>& aList) {
        if (HoldPathNodes(aPath.size())) aList.push_back(aPath);
    };

    lEnter();
    // Each round does one thing to the top level: undoes a pass whose sublevel has ended, drops a
    // level that is finished, or plays one pass and descends. After a stop the loop still runs
    // until the stack is empty, so the fired transitions of each level are undone.
    while (!lLevels.empty()) {
        TLevel& lLevel = lLevels.back();
        if (lLevel.Descended) {
            lLevel.Descended = false;
            lUndoPass(lLevel);
            continue;
        }
        if (lLevel.Ready.empty() || !CrawlerRunning) {
            lLeave();
            continue;
        }
        // one pass: every transition of the copy that can fire in turn
        const size_t lPassEnd = lLevel.Ready.size();
        for (size_t i = 0; i < lPassEnd && CrawlerRunning; ++i) {
            TcWorkflowNodeTransition* lTransition = lLevel.Ready[i];
            // The state is read again for each transition, since an earlier one in the pass may
            // have used up a shared token. Suppose X and Y share one token and Z has its own: the
            // first pass fires X and Z, the undo takes both out of Ready, and the second pass
            // tries Y alone. Transitions that do not compete share a pass, while alternatives get
            // passes of their own.
            if (lTransition->State() != tsCanFire) continue;
            bool lHold = true;
            for (TcWorkflowNode* lIn : lTransition->NodesIn())
                lHold = lHold && lPush(lIn);
            lHold = lHold && lPush(lTransition);
            if (!lHold) break;
            // With one token at most on the inputs, a lock count of 1 means the transition has
            // already fired on this branch. The break ends the pass, but transitions fired earlier
            // in it still lead on to the next level.
            if (lTransition->MaxNrOfInputTokens() == lTransition->LockCount()) {
                // back at a marking in which this transition fired as often as
                // its inputs ever held tokens: a loop
                lStore(aLoops);
                break;
            }
            lTransition->Fire();
            lTransition->SetLockCount(lTransition->LockCount() + 1);
            lLevel.Fired.push_back(lTransition);
        }
        if (lLevel.Fired.empty()) {
            // A pass that fired nothing leaves the marking as it was: the
            // branch ends here (descending again would repeat the same pass
            // for ever).
            lUndoPass(lLevel);
            lLeave();
            continue;
        }
        if (fReady.Empty()) {
            // a route ends here
            for (TcWorkflowNode* lNext : lLevel.Fired.back()->NodesOut())
                lPush(lNext);
            lStore(aRoutes);
            if (static_cast<int32_t>(aRoutes.size()) >= CrawlerMaxRoutes)
                StopCrawler("The route crawler stopped after %d routes: the workflow has more routes than it "
                            "can follow.",
                            {CrawlerMaxRoutes});
            lUndoPass(lLevel);
            continue;
        }
        // If lEnter adds no level, the loop meets this level again and the flag makes it undo the
        // pass.
        lLevel.Descended = true;
        lEnter(); // may invalidate lLevel
    }
    // the first route found stays first, the later ones follow it in reverse
    // order of discovery
    if (aRoutes.size() > lFirstRoute + 1) std::reverse(aRoutes.begin() + lFirstRoute + 1, aRoutes.end());
}

void TcWorkflowEngine::EndCrawl() {
    fReady.Clear();
    Clear();
}

void TcWorkflowEngine::Validate() {
    CrawlerRunning = true;
    CrawlerAnimationDelay = 0;
    CrawlerAutomatic = false;
    CrawlerAllPermutations = false;
    std::vector<TWorkflowPath> lRoutes, lLoops;
    try {
        // The routes are not used; the search is run for the marks that firing leaves on the nodes
        // and that the checks below read.
        RunCrawler(lRoutes, lLoops);
        // Other workflows are in the same net, and fake nodes have no row in the database, so
        // neither is reported.
        auto lStudied = [this](const TcWorkflowNode* n) {
            return n->ParentID() == fWorkflowID && !n->IsFake();
        };
        for (TcWorkflowNode* lNode : fNodes)
            if (lStudied(lNode) && lNode->IsTransition() &&
                !static_cast<TcWorkflowNodeTransition*>(lNode)->Fired())
                AddValidationMessage(*lNode, "%s can never execute.", {lNode->Validation_TypeAndNameToStr()});
        // An init place holds its token from the start, so a missing arrival says nothing there.
        for (TcWorkflowNode* lNode : fNodes)
            if (lStudied(lNode) && lNode->IsPlace() && lNode->Type_() != antInit &&
                !static_cast<TcWorkflowNodePlace*>(lNode)->TokenAdded())
                AddValidationMessage(*lNode, "%s acts as an start node (init).",
                                     {lNode->Validation_TypeAndNameToStr()});
        for (TcWorkflowNode* lNode : fNodes)
            if (lStudied(lNode) && lNode->IsPlace() && lNode->Type_() != antFinal &&
                lNode->Type_() != antReject && !static_cast<TcWorkflowNodePlace*>(lNode)->TokenDeleted())
                AddValidationMessage(*lNode, "%s acts as an end node (final/reject).",
                                     {lNode->Validation_TypeAndNameToStr()});
    } catch (...) {
        CrawlerRunning = false;
        EndCrawl();
        throw;
    }
    CrawlerRunning = false;
    EndCrawl();
}

void RegisterWorkflowEngine() {
    SessionClasses().RegisterWorkflowEngineClass<TcWorkflowEngine>();
}

} // namespace vor
