/*
 * Supplies the nodes of the workflow net and the sorted lists that hold them. Places count tokens
 * and transitions move them: firing takes a token from each input place, puts one on each output
 * place, and then recomputes the transitions around those places. The result of that recomputation
 * lives in the engine's ready list, which the token game reads to learn what can fire next. Node
 * construction fixes which kinds of token a node consumes and produces and how many lines it
 * accepts, and strict studies turn breaches of these into validation messages on the engine. The
 * casts between places and transitions are unchecked, so arcs must alternate between the two
 * before any state is computed.
 */
#include "platform/workflow/workflow_nodes.hpp"

#include <algorithm>
#include <array>

#include "core/exceptions.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {

namespace {

// Indexed by the numeric value of TcActivityNodeType, so the order here must follow the enum; the
// empty first entry belongs to antNone.
constexpr std::array<const char*, 12> cNodeTypeNames{"",         "Init",   "Action", "Queue",
                                                     "Decision", "Merge",  "Fork",   "Join",
                                                     "Final",    "Reject", "Place",  "Transition"};
// Indexed by the value of TcActivityNodeSubType. "Manual" stands at 1 and at 5 because actions and
// queues have separate manual subtypes, so the text alone does not lead back to one value.
constexpr std::array<const char*, 7> cNodeSubTypeNames{"",       "Manual", "View",     "Code",
                                                       "Server", "Manual", "Automated"};

} // namespace

std::string NodeTypeToStr(TcActivityNodeType aType) {
    // at() throws std::out_of_range for a value beyond the table instead of reading past it.
    return cNodeTypeNames.at(aType);
}
int NodeTypeToInt(TcActivityNodeType aType) {
    return static_cast<int>(aType);
}
TcActivityNodeType IntToNodeType(int aCode) {
    // The range is checked before the cast, so a code such as 0 or 12 from a row becomes antNone,
    // for which Create makes no node.
    return aCode >= 1 && aCode <= 11 ? static_cast<TcActivityNodeType>(aCode) : antNone;
}
TcActivityNodeSubType IntToNodeSubType(int aCode) {
    return aCode >= 1 && aCode <= 6 ? static_cast<TcActivityNodeSubType>(aCode) : anstNone;
}
std::string NodeSubTypeToStr(TcActivityNodeSubType aSubType) {
    return cNodeSubTypeNames.at(aSubType);
}

// Final, reject and the two fake types answer false both here and in IsTransitionLike, so a false
// from one does not imply a true from the other.
bool IsPlaceLike(TcActivityNodeType aType) noexcept {
    return aType == antInit || aType == antQueue || aType == antDecision || aType == antMerge;
}
bool IsTransitionLike(TcActivityNodeType aType) noexcept {
    return aType == antAction || aType == antFork || aType == antJoin;
}

// ---------------------------------------------------------------- TcWorkflowNodeList

void TcWorkflowNodeList::Add(TcWorkflowNode* aNode) {
    // before the nodes of the same ID: fake nodes (ID 0) first, the latest first
    auto lAt = std::lower_bound(fItems.begin(), fItems.end(), aNode->ID(),
                                [](const TcWorkflowNode* n, int32_t id) { return n->ID() < id; });
    // Inserting at the lower bound keeps the list sorted by ID, which the binary searches of the
    // other methods depend on.
    fItems.insert(lAt, aNode);
}

void TcWorkflowNodeList::AddOnce(TcWorkflowNode* aNode) {
    if (!Contains(aNode)) Add(aNode);
}

// The search by ID only finds the start of a run of equal IDs; the pointer decides within it. Fake
// nodes share one ID, so for them this is a linear walk over the fakes.
bool TcWorkflowNodeList::Contains(const TcWorkflowNode* aNode) const {
    auto lAt = std::lower_bound(fItems.begin(), fItems.end(), aNode->ID(),
                                [](const TcWorkflowNode* n, int32_t id) { return n->ID() < id; });
    for (; lAt != fItems.end() && (*lAt)->ID() == aNode->ID(); ++lAt)
        if (*lAt == aNode) return true;
    return false;
}

// Takes out one entry at most, and does nothing when the node is not listed. A node that was put
// in twice with Add is still there once afterwards.
void TcWorkflowNodeList::Remove(TcWorkflowNode* aNode) {
    auto lAt = std::lower_bound(fItems.begin(), fItems.end(), aNode->ID(),
                                [](const TcWorkflowNode* n, int32_t id) { return n->ID() < id; });
    for (; lAt != fItems.end() && (*lAt)->ID() == aNode->ID(); ++lAt)
        if (*lAt == aNode) {
            fItems.erase(lAt);
            return;
        }
}

// Puts the fakes in front in one insertion, in the order that single calls of Add would have
// given: f1, f2, f3 end up as f3, f2, f1. This skips the search, so the list stays sorted only if
// no listed node has an ID below that of the fakes.
void TcWorkflowNodeList::AddFakes(const std::vector<TcWorkflowNode*>& aFakes) {
    fItems.insert(fItems.begin(), aFakes.rbegin(), aFakes.rend());
}

// Answers the first node of a run of equal IDs, which is the one added last.
TcWorkflowNode* TcWorkflowNodeList::Find(int32_t aID) const {
    auto lAt = std::lower_bound(fItems.begin(), fItems.end(), aID,
                                [](const TcWorkflowNode* n, int32_t id) { return n->ID() < id; });
    return lAt != fItems.end() && (*lAt)->ID() == aID ? *lAt : nullptr;
}

// ---------------------------------------------------------------- TcWorkflowReadyList

bool TcWorkflowReadyList::TOrder::operator()(const TcWorkflowNodeTransition* a,
                                             const TcWorkflowNodeTransition* b) const noexcept {
    // Same order as in TcWorkflowNodeList: by ID, and the later made node first among equals. With
    // serials 7 and 9 under one ID, 9 comes first. The serial also keeps two fake transitions from
    // comparing as the same entry.
    if (a->ID() != b->ID()) return a->ID() < b->ID();
    return a->Serial() > b->Serial();
}

// Membership is the mark fReady; fReadyStored only tells whether the pointer is still in fItems. A
// transition that was removed and becomes ready again therefore needs just its mark, no second
// insertion. Both marks sit in the transition itself, so it can belong to one ready list at a
// time.
void TcWorkflowReadyList::AddOnce(TcWorkflowNodeTransition* aTransition) {
    if (aTransition->fReady) return;
    aTransition->fReady = true;
    ++fCount;
    if (!aTransition->fReadyStored) {
        fItems.insert(aTransition);
        aTransition->fReadyStored = true;
    }
}

// Clears the mark and leaves the entry in fItems, so the size of fItems may exceed fCount; Items
// sweeps the leftovers out later.
void TcWorkflowReadyList::Remove(TcWorkflowNodeTransition* aTransition) {
    if (!aTransition->fReady) return;
    aTransition->fReady = false;
    --fCount;
}

TcWorkflowNodeTransition* TcWorkflowReadyList::Objects(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        RaiseInternalError("TcWorkflowReadyList.Objects", "Index out of range.");
    // The index counts marked entries only, as the decrement is not reached for the others. With A
    // unmarked and B and C marked, index 1 passes over A, drops to 0 at B and answers C.
    for (TcWorkflowNodeTransition* lTransition : fItems)
        if (lTransition->fReady && aIndex-- == 0) return lTransition;
    return nullptr;
}

std::vector<TcWorkflowNodeTransition*> TcWorkflowReadyList::Items() {
    // drop the entries without the mark once they outnumber the others, so
    // that a walk costs the size of the list, not of all it ever held
    if (fItems.size() > 2 * fCount + 16) {
        // With 10 ready transitions the sweep starts at the 37th stored entry (2 * 10 + 16 = 36);
        // the constant keeps short lists from being swept again and again.
        for (auto lAt = fItems.begin(); lAt != fItems.end();) {
            if ((*lAt)->fReady) {
                ++lAt;
            } else {
                (*lAt)->fReadyStored = false;
                // The stored mark has to be cleared along with the erasure; otherwise a later
                // AddOnce would count the transition as ready without putting it back into fItems.
                lAt = fItems.erase(lAt);
            }
        }
    }
    // The answer is a copy, so a caller can fire transitions while walking it, although each
    // firing changes the marks and may add entries.
    std::vector<TcWorkflowNodeTransition*> lItems;
    lItems.reserve(fCount);
    for (TcWorkflowNodeTransition* lTransition : fItems)
        if (lTransition->fReady) lItems.push_back(lTransition);
    return lItems;
}

// Writes to every stored transition, so it must run while those nodes still exist, before their
// owner frees them.
void TcWorkflowReadyList::Clear() noexcept {
    for (TcWorkflowNodeTransition* lTransition : fItems)
        lTransition->fReady = lTransition->fReadyStored = false;
    fItems.clear();
    fCount = 0;
}

// ---------------------------------------------------------------- TcWorkflowNode

TcWorkflowNode::TcWorkflowNode(TcWorkflowEngine& aEngine, TcActivityNodeType aType,
                               const TWorkflowNodeRow& aRow)
    : fEngine(aEngine), fSerial(aEngine.NextNodeSerial()), fID(aRow.ID), fType(aType), fName(aRow.Name),
      fDescription(aRow.Description), fParentID(aRow.Parent), fUseCaseID(aRow.UseCase),
      fDefaultOption(aRow.DefaultOption) {}

// For nodes that have no database row. They draw a serial from the same counter as the others,
// which gives them a fixed place among nodes of equal ID.
TcWorkflowNode::TcWorkflowNode(TcWorkflowEngine& aEngine, TcActivityNodeType aType, int32_t aParentID,
                               std::string aName)
    : fEngine(aEngine), fSerial(aEngine.NextNodeSerial()), fType(aType), fName(std::move(aName)),
      fParentID(aParentID) {}

// Called from the constructors of the concrete classes, because a virtual call made while the base
// is under construction would not reach their Init. The checks then catch an Init that left a kind
// or a cardinality unset.
void TcWorkflowNode::Initialize() {
    Init();
    if (fTokenKindConsumption == stkUnknown || fTokenKindProduction == stkUnknown)
        RaiseInternalError("TcWorkflowNode.Create", "TokenKindConsumption/Production must be set.");
    if (fNodesInCardinality == ncUnknown || fNodesOutCardinality == ncUnknown)
        RaiseInternalError("TcWorkflowNode.Create", "NodesIn/OutCardinality must be set.");
}

// The consumption kind is what AddToken checks an arriving token against; the production kind,
// when manual or automated, replaces the kind of the token passed on, while a neutral one lets it
// through. The cardinalities are checked by AddNodeIn and AddNodeOut.
void TcWorkflowNode::SetKindsOfType(TcActivityNodeType aType, TcActivityNodeSubType aSubType) noexcept {
    switch (aType) {
    case antInit:
        fTokenKindConsumption = stkNone, fTokenKindProduction = stkManual;
        fNodesInCardinality = ncNone, fNodesOutCardinality = ncMany;
        break;
    case antAction:
        // Every subtype other than anstAManual counts as automated here, including anstNone from
        // an unknown code.
        fTokenKindConsumption = stkNeutral,
        fTokenKindProduction = aSubType == anstAManual ? stkManual : stkAutomated;
        fNodesInCardinality = ncOne, fNodesOutCardinality = ncOne;
        break;
    case antQueue:
        // A manual queue takes either kind and hands on manual tokens. Any other queue expects
        // automated input, so a manual token arriving there is reported in a strict run.
        fTokenKindConsumption = aSubType == anstQManual ? stkNeutral : stkAutomated;
        fTokenKindProduction = aSubType == anstQManual ? stkManual : stkAutomated;
        fNodesInCardinality = ncOne, fNodesOutCardinality = ncOne;
        break;
    case antDecision:
        fTokenKindConsumption = stkNeutral, fTokenKindProduction = stkNeutral;
        fNodesInCardinality = ncOne, fNodesOutCardinality = ncMany;
        break;
    case antMerge:
        fTokenKindConsumption = stkNeutral, fTokenKindProduction = stkNeutral;
        fNodesInCardinality = ncMany, fNodesOutCardinality = ncOne;
        break;
    case antFork:
        fTokenKindConsumption = stkNeutral, fTokenKindProduction = stkNeutral;
        fNodesInCardinality = ncOne, fNodesOutCardinality = ncMany;
        break;
    case antJoin:
        fTokenKindConsumption = stkNeutral, fTokenKindProduction = stkNeutral;
        fNodesInCardinality = ncMany, fNodesOutCardinality = ncOne;
        break;
    case antFinal:
    case antReject:
        fTokenKindConsumption = stkNeutral, fTokenKindProduction = stkNone;
        fNodesInCardinality = ncOne, fNodesOutCardinality = ncNone;
        break;
    case antFakePlace:
    case antFakeTransition:
        // Neutral on both sides, so a node inserted only to make arcs alternate does not change
        // the kind of the tokens that pass through it.
        fTokenKindConsumption = stkNeutral, fTokenKindProduction = stkNeutral;
        fNodesInCardinality = ncOne, fNodesOutCardinality = ncOne;
        break;
    case antNone:
        break;
    }
}

// Answers nullptr for a type code without a case here, so the caller has to test the result before
// using it.
std::unique_ptr<TcWorkflowNode> TcWorkflowNode::Create(TcWorkflowEngine& aEngine,
                                                       const TWorkflowNodeRow& aRow) {
    switch (IntToNodeType(aRow.Type)) {
    case antInit:
        return std::make_unique<TcWorkflowNodeInit>(aEngine, aRow);
    case antAction:
        return std::make_unique<TcWorkflowNodeAction>(aEngine, aRow);
    case antQueue:
        return std::make_unique<TcWorkflowNodeQueue>(aEngine, aRow);
    case antDecision:
        return std::make_unique<TcWorkflowNodeDecision>(aEngine, aRow);
    case antMerge:
        return std::make_unique<TcWorkflowNodeMerge>(aEngine, aRow);
    case antFork:
        return std::make_unique<TcWorkflowNodeFork>(aEngine, aRow);
    case antJoin:
        return std::make_unique<TcWorkflowNodeJoin>(aEngine, aRow);
    case antFinal:
        return std::make_unique<TcWorkflowNodeFinal>(aEngine, aRow);
    case antReject:
        return std::make_unique<TcWorkflowNodeReject>(aEngine, aRow);
    default:
        return nullptr;
    }
}

void TcWorkflowNode::SetParent(TcWorkflowNode* aValue, bool aJoin) {
    // The cast also yields nullptr for a null parent, so that raises the same error as a parent of
    // another type.
    auto* lAction = dynamic_cast<TcWorkflowNodeAction*>(aValue);
    if (!lAction) RaiseInternalError("TcWorkflowNode.SetParent", "Parent should be of type Action");
    fParent = lAction;
    // Without aJoin the node knows its parent, but the parent does not list it as a child.
    if (aJoin) lAction->AddChild(this);
}

// The net holds the workflows of the whole database; this limits the line messages to the one
// under study, and to strict runs.
bool TcWorkflowNode::Studied() const noexcept {
    return fEngine.CrawlerStrict() && fParentID == fEngine.WorkflowID();
}

// The check runs before the node is added, so with ncOne the first line passes and each further
// one gives a message. The line is added in either case: a breach is reported, not refused.
void TcWorkflowNode::AddNodeIn(TcWorkflowNode* aNode) {
    if (Studied()) {
        if (fNodesInCardinality == ncNone)
            fEngine.AddValidationMessage(*this, "%s does not accept incomming lines.",
                                         {Validation_TypeAndNameToStr()});
        else if (fNodesInCardinality == ncOne && !fNodesIn.Empty())
            fEngine.AddValidationMessage(*this, "%s accepts exactly one incomming line.",
                                         {Validation_TypeAndNameToStr()});
    }
    fNodesIn.Add(aNode);
}

void TcWorkflowNode::AddNodeOut(TcWorkflowNode* aNode) {
    if (Studied()) {
        if (fNodesOutCardinality == ncNone)
            fEngine.AddValidationMessage(*this, "%s does not accept outgoing lines.",
                                         {Validation_TypeAndNameToStr()});
        else if (fNodesOutCardinality == ncOne && !fNodesOut.Empty())
            fEngine.AddValidationMessage(*this, "%s accepts exactly one outgoing line.",
                                         {Validation_TypeAndNameToStr()});
    }
    fNodesOut.Add(aNode);
}

// Init and Final appear by type alone, others with their name, as in "Action "Check"". A fake node
// or one without a type gives just the pair of quotes.
std::string TcWorkflowNode::Validation_TypeAndNameToStr() const {
    std::string lText;
    if (fType == antInit || fType == antFinal)
        lText = NodeTypeToStr(fType);
    else if (fType != antNone && !IsFake())
        lText = NodeTypeToStr(fType) + " \"" + fName + "\"";
    return "\"" + lText + "\"";
}

TcVariables& TcWorkflowNode::GetCheckedWorkflowSettings() {
    // The settings belong to the workflow, which is the parent action. A node without a parent
    // must itself be an action and then counts as the workflow.
    TcWorkflowNodeAction* lWorkflow = fParent ? fParent : dynamic_cast<TcWorkflowNodeAction*>(this);
    if (!lWorkflow)
        RaiseInternalError("TcWorkflowNode.GetCheckedWorkflowSettings", "Node is not part of a workflow.");
    lWorkflow->CheckSettings();
    return lWorkflow->Settings();
}

// ---------------------------------------------------------------- places

void TcWorkflowNodePlace::Reset() {
    // The peak starts at the initial count, so tokens a place begins with are included in
    // MaxNrOfInputTokens.
    fMaxNrOfTokens = fInitialNrOfTokens;
    fNrOfTokens = fInitialNrOfTokens;
    fTokenKind = fInitialTokenKind;
    fTokenAdded = false;
    fTokenDeleted = false;
}

void TcWorkflowNodePlace::AddToken(TcSimTokenKind aKind) {
    TcWorkflowEngine& lEngine = Engine();
    if (lEngine.CrawlerStrict()) {
        // The kinds are compared only while a token is already there; on an empty place the kind
        // left by an earlier token does not matter.
        if (fNrOfTokens > 0 && aKind != fTokenKind)
            lEngine.AddValidationMessage(
                *this, "%s cannot combine input from a combination of manual and automated sources.",
                {Validation_TypeAndNameToStr()});
        if (TokenKindConsumption() == stkAutomated && aKind != stkAutomated)
            lEngine.AddValidationMessage(*this, "%s cannot receive input from a manual source.",
                                         {Validation_TypeAndNameToStr()});
        if (TokenKindConsumption() == stkNone)
            lEngine.AddValidationMessage(*this, "%s cannot receive tokens.", {Validation_TypeAndNameToStr()});
        // A place with a fixed production kind stamps it on what it receives: an automated token
        // entering a manual queue is held as manual. Neutral places keep the incoming kind.
        fTokenKind = TokenKindProduction() == stkManual || TokenKindProduction() == stkAutomated
                         ? TokenKindProduction()
                         : aKind;
    } else {
        fTokenKind = aKind;
    }
    fTokenAdded = true;
    ++fNrOfTokens;
    fMaxNrOfTokens = std::max(fMaxNrOfTokens, fNrOfTokens);
}

// The count is not checked, so the place must hold a token; a transition in state tsCanFire has
// that on all its inputs.
void TcWorkflowNodePlace::DeleteToken() {
    fTokenDeleted = true;
    --fNrOfTokens;
}

TcWorkflowNodeInit::TcWorkflowNodeInit(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow)
    : TcWorkflowNodePlace(aEngine, antInit, aRow) {
    Initialize();
}
void TcWorkflowNodeInit::Init() {
    SetKindsOfType(antInit, anstNone);
}

TcWorkflowNodeQueue::TcWorkflowNodeQueue(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow)
    : TcWorkflowNodePlace(aEngine, antQueue, aRow), fSubtype(IntToNodeSubType(aRow.Subtype)) {
    // Initialize calls Init, which reads fSubtype, so the subtype has to be set in the initializer
    // list before this point.
    Initialize();
}
void TcWorkflowNodeQueue::Init() {
    SetKindsOfType(antQueue, fSubtype);
}

TcWorkflowNodeDecision::TcWorkflowNodeDecision(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow)
    : TcWorkflowNodePlace(aEngine, antDecision, aRow) {
    Initialize();
    fCode = aRow.Code;
}
void TcWorkflowNodeDecision::Init() {
    SetKindsOfType(antDecision, anstNone);
}

// ---------------------------------------------------------------- transitions

void TcWorkflowNodeTransition::Reset() {
    // Leaves the ready list alone; DetermineState has to follow to bring state and list back in
    // line with the tokens.
    fLockCount = 0;
    fFired = false;
    fEnableFire = true;
    fState = tsDefault;
}

void TcWorkflowNodeTransition::DetermineState() {
    // Without the test for inputs, a transition that has none would pass the loop below and be
    // ready for ever.
    bool lCanFire = fEnableFire && !NodesIn().Empty();
    if (lCanFire)
        for (TcWorkflowNode* lIn : NodesIn())
            if (static_cast<TcWorkflowNodePlace*>(lIn)->NrOfTokens() < 1) {
                lCanFire = false;
                break;
            }
    TcWorkflowReadyList& lReady = Engine().CrawlerTransitionsReadyToFire();
    if (lCanFire) {
        SetState(tsCanFire);
        lReady.AddOnce(this);
    } else {
        SetState(tsDefault);
        lReady.Remove(this);
    }
}

std::vector<TcWorkflowNodeTransition*> TcWorkflowNodeTransition::AffectedTransitions() const {
    std::vector<TcWorkflowNodeTransition*> lAffected;
    // each once: a mark of this pass, not a search of the list (a decision
    // may have thousands of options)
    const uint64_t lPass = Engine().NextAffectedPass();
    // Only the transitions fed by a place whose count changed can gain or lose readiness, hence
    // the outputs of both the input and the output places. The firing transition is found again
    // through its own inputs.
    auto lCollect = [&lAffected, lPass](const TcWorkflowNodeList& aPlaces) {
        for (TcWorkflowNode* lPlace : aPlaces)
            for (TcWorkflowNode* lNext : lPlace->NodesOut()) {
                auto* lTransition = static_cast<TcWorkflowNodeTransition*>(lNext);
                if (lTransition->fAffectedPass == lPass) continue;
                lTransition->fAffectedPass = lPass;
                lAffected.push_back(lTransition);
            }
    };
    lCollect(NodesIn());
    lCollect(NodesOut());
    return lAffected;
}

void TcWorkflowNodeTransition::Fire() {
    TcWorkflowEngine& lEngine = Engine();
    lEngine.CountFiring();
    TcSimTokenKind lKind = stkAutomated;
    // All inputs are emptied before an output is filled. A place that is both goes 1, 0, 1 and
    // keeps its peak of 1; the other order would raise it to 2.
    for (TcWorkflowNode* lIn : NodesIn()) {
        auto* lPlace = static_cast<TcWorkflowNodePlace*>(lIn);
        const TcSimTokenKind lNoted = lPlace->TokenKind();
        lPlace->DeleteToken();
        if (lNoted == stkManual) lKind = stkManual;
    }
    // One manual input makes the whole firing manual, unless the transition has a kind of its own:
    // an automated action turns manual input into automated output.
    if (TokenKindProduction() == stkManual || TokenKindProduction() == stkAutomated)
        lKind = TokenKindProduction();
    for (TcWorkflowNode* lOut : NodesOut())
        static_cast<TcWorkflowNodePlace*>(lOut)->AddToken(lKind);
    fFired = true;
    for (TcWorkflowNodeTransition* lTransition : AffectedTransitions())
        lTransition->DetermineState();
    if (!lEngine.CrawlerAutomatic) {
        // Must come after the loop above, which resets the state of this transition too. One that
        // can fire again at once stays tsCanFire rather than showing as just fired.
        if (fState != tsCanFire) fState = tsJustFired;
        TcWorkflowNodeTransition* lLast = lEngine.CrawlerLastFiredTransition();
        if (lLast && lLast != this && lLast->State() == tsJustFired) lLast->SetState(tsDefault);
        lEngine.SetCrawlerLastFiredTransition(this);
    }
}

// Restores the tokens and readiness around the transition but leaves fFired set, so the mark still
// tells that it fired at some time since Reset.
void TcWorkflowNodeTransition::UndoFire() {
    for (TcWorkflowNode* lIn : NodesIn())
        static_cast<TcWorkflowNodePlace*>(lIn)->UndoAddToken();
    for (TcWorkflowNode* lOut : NodesOut())
        static_cast<TcWorkflowNodePlace*>(lOut)->UndoDeleteToken();
    for (TcWorkflowNodeTransition* lTransition : AffectedTransitions())
        lTransition->DetermineState();
}

// The scarcest input sets the bound: peaks of 3 and 1 give 1. Without inputs the result is the
// start value 2147483647, which a caller must not take for a token count.
int32_t TcWorkflowNodeTransition::MaxNrOfInputTokens() const {
    int32_t lMin = 2147483647;
    for (TcWorkflowNode* lIn : NodesIn())
        lMin = std::min(lMin, static_cast<TcWorkflowNodePlace*>(lIn)->MaxNrOfTokens());
    return lMin;
}

TcWorkflowNodeAction::TcWorkflowNodeAction(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow)
    : TcWorkflowNodeTransition(aEngine, antAction, aRow), fSubtype(IntToNodeSubType(aRow.Subtype)) {
    Initialize();
    fSettings.SetAddOnNonExistence(true);
    fCode = aRow.Code;
    fView = aRow.View;
}
void TcWorkflowNodeAction::Init() {
    SetKindsOfType(antAction, fSubtype);
}
void TcWorkflowNodeAction::CheckSettings() const {
    // Nothing is remembered between calls, so the settings are checked anew each time
    // GetCheckedWorkflowSettings asks for them.
    CheckWorkflowSettings(fSettings);
}

} // namespace vor
