// The nodes of a workflow net: the type and subtype codes stored in
// Orv$AC_Node, the places and transitions the engine makes of the rows (with
// the token kinds they take and give and the number of lines they allow), and
// the node list sorted by ID.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/variables.hpp"

namespace vor {

class TcWorkflowEngine;
class TcWorkflowNodeAction;

enum TcActivityNodeType : uint8_t {
    antNone,
    antInit,
    antAction,
    antQueue,
    antDecision,
    antMerge,
    antFork,
    antJoin,
    antFinal,
    antReject,
    antFakePlace,
    antFakeTransition,
};

enum TcActivityNodeSubType : uint8_t {
    anstNone,
    anstAManual,
    anstAView,
    anstACode,
    anstAServer,
    anstQManual,
    anstQAutomated,
};

enum TcSimTokenKind : uint8_t { stkUnknown, stkManual, stkAutomated, stkNeutral, stkNone };
enum TcSimNodeCardinality : uint8_t { ncUnknown, ncNone, ncOne, ncMany };
enum TcSimTransitionState : uint8_t { tsDefault, tsJustFired, tsCanFire };

std::string NodeTypeToStr(TcActivityNodeType aType);
int NodeTypeToInt(TcActivityNodeType aType);
//! Identity for 1 to 11; everything else is antNone.
TcActivityNodeType IntToNodeType(int aCode);
//! Identity for 1 to 6; everything else is anstNone.
TcActivityNodeSubType IntToNodeSubType(int aCode);
std::string NodeSubTypeToStr(TcActivityNodeSubType aSubType);

class TcWorkflowNode;

//! Nodes sorted by ID, ascending; a node added with an ID already present goes
//! before the nodes of that ID, so fake nodes (all ID 0) come first, the
//! latest added first. References only.
class TcWorkflowNodeList {
public:
    void Add(TcWorkflowNode* aNode);
    //! Adds the node unless it is in the list already.
    void AddOnce(TcWorkflowNode* aNode);
    void Remove(TcWorkflowNode* aNode);
    bool Contains(const TcWorkflowNode* aNode) const;
    //! The node with that ID (bisection), nullptr when there is none.
    TcWorkflowNode* Find(int32_t aID) const;
    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    bool Empty() const noexcept { return fItems.empty(); }
    TcWorkflowNode* Objects(int aIndex) const { return fItems.at(static_cast<size_t>(aIndex)); }
    void Clear() noexcept { fItems.clear(); }
    auto begin() const noexcept { return fItems.begin(); }
    auto end() const noexcept { return fItems.end(); }
    const std::vector<TcWorkflowNode*>& Items() const noexcept { return fItems; }

    //! Puts fake nodes (ID 0) before all others, the latest made first, as
    //! one `Add` each would, in one move: the load makes them by the thousand.
    void AddFakes(const std::vector<TcWorkflowNode*>& aFakes);

private:
    std::vector<TcWorkflowNode*> fItems;
};

class TcWorkflowNodeTransition;

//! The transitions that can fire, in node-list order (by ID, fake nodes
//! first, the latest made first). A transition leaves the list by a mark and
//! comes back by the mark while it is still stored: a decision's options
//! leave and come back together at every firing of one of them, at the cost
//! of one mark each. Stored entries without the mark are dropped when they
//! outnumber the marked ones.
class TcWorkflowReadyList {
public:
    //! Adds the transition unless it is in the list already.
    void AddOnce(TcWorkflowNodeTransition* aTransition);
    void Remove(TcWorkflowNodeTransition* aTransition);
    bool Empty() const noexcept { return fCount == 0; }
    int Count() const noexcept { return static_cast<int>(fCount); }
    //! The transition at a place (walks the list: for tests and tools).
    TcWorkflowNodeTransition* Objects(int aIndex) const;
    //! The transitions in the list, in its order.
    std::vector<TcWorkflowNodeTransition*> Items();
    void Clear() noexcept;

private:
    struct TOrder {
        bool operator()(const TcWorkflowNodeTransition* a, const TcWorkflowNodeTransition* b) const noexcept;
    };
    std::set<TcWorkflowNodeTransition*, TOrder> fItems;
    size_t fCount = 0;
};

//! What a node is made of: the columns of its Orv$AC_Node row.
struct TWorkflowNodeRow {
    int32_t ID = 0;
    int Type = 0;
    int Subtype = 0;
    int32_t Parent = 0;
    std::string Name;
    std::string Description;
    int32_t UseCase = 0;
    int32_t View = 0;
    std::string Code;
    int32_t DefaultOption = 0;
};

class TcWorkflowNode {
public:
    //! A node from its row; checks that Init set its token kinds and cardinalities.
    TcWorkflowNode(TcWorkflowEngine& aEngine, TcActivityNodeType aType, const TWorkflowNodeRow& aRow);
    //! A fake node: ID 0, the given parent and name.
    TcWorkflowNode(TcWorkflowEngine& aEngine, TcActivityNodeType aType, int32_t aParentID, std::string aName);
    virtual ~TcWorkflowNode() = default;
    TcWorkflowNode(const TcWorkflowNode&) = delete;
    TcWorkflowNode& operator=(const TcWorkflowNode&) = delete;

    //! Makes the node of a row's type (1 to 9), nullptr for another code.
    static std::unique_ptr<TcWorkflowNode> Create(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow);

    virtual void Reset() = 0;
    virtual bool IsPlace() const noexcept = 0;
    bool IsTransition() const noexcept { return !IsPlace(); }
    bool IsFake() const noexcept { return fType == antFakePlace || fType == antFakeTransition; }

    TcWorkflowEngine& Engine() const noexcept { return fEngine; }
    int32_t ID() const noexcept { return fID; }
    TcActivityNodeType Type_() const noexcept { return fType; }
    const std::string& Name() const noexcept { return fName; }
    const std::string& Description() const noexcept { return fDescription; }
    int32_t ParentID() const noexcept { return fParentID; }
    TcWorkflowNodeAction* Parent() const noexcept { return fParent; }
    //! The value must be an action; the node joins the parent's Nodes (with
    //! aJoin false the caller adds it there, with others, by `AddFakeChildren`).
    void SetParent(TcWorkflowNode* aValue, bool aJoin = true);
    int32_t UseCaseID() const noexcept { return fUseCaseID; }
    void SetUseCaseID(int32_t aValue) noexcept { fUseCaseID = aValue; }
    const TcWorkflowNodeList& NodesIn() const noexcept { return fNodesIn; }
    const TcWorkflowNodeList& NodesOut() const noexcept { return fNodesOut; }
    //! A decision's line (Orv$AC_NodeCon ID) that is its default option, 0 for none.
    int32_t DefaultOption() const noexcept { return fDefaultOption; }
    bool IsDefaultOption() const noexcept { return fIsDefaultOption; }
    void SetIsDefaultOption(bool aValue) noexcept { fIsDefaultOption = aValue; }
    const std::string& Condition() const noexcept { return fCondition; }
    void SetCondition(std::string aValue) { fCondition = std::move(aValue); }
    TcSimTokenKind TokenKindConsumption() const noexcept { return fTokenKindConsumption; }
    TcSimTokenKind TokenKindProduction() const noexcept { return fTokenKindProduction; }
    TcSimNodeCardinality NodesInCardinality() const noexcept { return fNodesInCardinality; }
    TcSimNodeCardinality NodesOutCardinality() const noexcept { return fNodesOutCardinality; }

    //! Adds an arc (in strict mode, for a node of the workflow under study,
    //! after the cardinality check, which only records messages).
    void AddNodeIn(TcWorkflowNode* aNode);
    void AddNodeOut(TcWorkflowNode* aNode);

    //! The node's place among the nodes of the engine in the order they were
    //! made (fake nodes of one ID are listed the latest first).
    uint64_t Serial() const noexcept { return fSerial; }

    std::string UseCase_DescriptionOrName() const { return fDescription.empty() ? fName : fDescription; }
    //! How validation messages name the node.
    std::string Validation_TypeAndNameToStr() const;
    //! The settings of the node's workflow (its parent, else itself), checked.
    TcVariables& GetCheckedWorkflowSettings();

protected:
    //! In strict mode and a node of the workflow under study: its faults are reported.
    bool Studied() const noexcept;
    //! Sets the token kinds and cardinalities of the class.
    virtual void Init() = 0;
    //! The token kinds and line counts of a type (and subtype).
    void SetKindsOfType(TcActivityNodeType aType, TcActivityNodeSubType aSubType) noexcept;
    //! Called by the constructors of the leaf classes: Init and its checks.
    void Initialize();

private:
    TcWorkflowEngine& fEngine;
    uint64_t fSerial;
    int32_t fID = 0;
    TcActivityNodeType fType;
    std::string fName;
    std::string fDescription;
    int32_t fParentID = 0;
    TcWorkflowNodeAction* fParent = nullptr;
    int32_t fUseCaseID = 0;
    int32_t fDefaultOption = 0;
    TcWorkflowNodeList fNodesIn, fNodesOut;
    bool fIsDefaultOption = false;
    std::string fCondition;
    TcSimTokenKind fTokenKindConsumption = stkUnknown;
    TcSimTokenKind fTokenKindProduction = stkUnknown;
    TcSimNodeCardinality fNodesInCardinality = ncUnknown;
    TcSimNodeCardinality fNodesOutCardinality = ncUnknown;
};

class TcWorkflowNodePlace : public TcWorkflowNode {
public:
    using TcWorkflowNode::TcWorkflowNode;
    bool IsPlace() const noexcept final { return true; }
    void Reset() override;
    void AddToken(TcSimTokenKind aKind);
    void DeleteToken();
    void UndoAddToken() { ++fNrOfTokens; }
    void UndoDeleteToken() { --fNrOfTokens; }

    int32_t NrOfTokens() const noexcept { return fNrOfTokens; }
    TcSimTokenKind TokenKind() const noexcept { return fTokenKind; }
    int32_t InitialNrOfTokens() const noexcept { return fInitialNrOfTokens; }
    void SetInitialNrOfTokens(int32_t aValue) noexcept { fInitialNrOfTokens = aValue; }
    TcSimTokenKind InitialTokenKind() const noexcept { return fInitialTokenKind; }
    void SetInitialTokenKind(TcSimTokenKind aValue) noexcept { fInitialTokenKind = aValue; }
    int32_t MaxNrOfTokens() const noexcept { return fMaxNrOfTokens; }
    bool TokenAdded() const noexcept { return fTokenAdded; }
    bool TokenDeleted() const noexcept { return fTokenDeleted; }

private:
    int32_t fNrOfTokens = 0;
    int32_t fInitialNrOfTokens = 0;
    int32_t fMaxNrOfTokens = 0;
    TcSimTokenKind fTokenKind = stkUnknown;
    TcSimTokenKind fInitialTokenKind = stkUnknown;
    bool fTokenAdded = false;
    bool fTokenDeleted = false;
};

class TcWorkflowNodeTransition : public TcWorkflowNode {
public:
    using TcWorkflowNode::TcWorkflowNode;
    bool IsPlace() const noexcept final { return false; }
    void Reset() override;
    void SetState(TcSimTransitionState aValue) noexcept { fState = aValue; }
    //! Can fire: enabled, at least one input, a token on every input place.
    void DetermineState();
    void Fire();
    void UndoFire();
    //! The smallest maximum token count of the input places (2147483647 without inputs).
    int32_t MaxNrOfInputTokens() const;

    int32_t LockCount() const noexcept { return fLockCount; }
    void SetLockCount(int32_t aValue) noexcept { fLockCount = aValue; }
    bool Fired() const noexcept { return fFired; }
    bool EnableFire() const noexcept { return fEnableFire; }
    void SetEnableFire(bool aValue) noexcept { fEnableFire = aValue; }
    TcSimTransitionState State() const noexcept { return fState; }

private:
    //! The successors of the input places, then of the output places, each once.
    std::vector<TcWorkflowNodeTransition*> AffectedTransitions() const;

    friend class TcWorkflowReadyList;
    //! The pass of `AffectedTransitions` that took it last (each once).
    uint64_t fAffectedPass = 0;
    //! In the ready list; stored there (maybe without the mark).
    bool fReady = false, fReadyStored = false;
    int32_t fLockCount = 0;
    bool fFired = false;
    bool fEnableFire = true;
    TcSimTransitionState fState = tsDefault;
};

class TcWorkflowNodeInit final : public TcWorkflowNodePlace {
public:
    TcWorkflowNodeInit(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow);

protected:
    void Init() override;
};

class TcWorkflowNodeQueue final : public TcWorkflowNodePlace {
public:
    TcWorkflowNodeQueue(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow);
    TcActivityNodeSubType Subtype() const noexcept { return fSubtype; }

protected:
    void Init() override;

private:
    TcActivityNodeSubType fSubtype;
};

class TcWorkflowNodeDecision final : public TcWorkflowNodePlace {
public:
    TcWorkflowNodeDecision(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow);
    const std::string& Code() const noexcept { return fCode; }

protected:
    void Init() override;

private:
    std::string fCode;
};

//! Places that differ only in their token kinds and line counts: Merge,
//! Final, Reject and the fake place.
template <TcActivityNodeType T> class TcWorkflowNodeKindPlace final : public TcWorkflowNodePlace {
public:
    TcWorkflowNodeKindPlace(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow)
        : TcWorkflowNodePlace(aEngine, T, aRow) {
        Initialize();
    }
    TcWorkflowNodeKindPlace(TcWorkflowEngine& aEngine, int32_t aParentID, std::string aName)
        : TcWorkflowNodePlace(aEngine, T, aParentID, std::move(aName)) {
        Initialize();
    }

protected:
    void Init() override { SetKindsOfType(T, anstNone); }
};
using TcWorkflowNodeMerge = TcWorkflowNodeKindPlace<antMerge>;
using TcWorkflowNodeFinal = TcWorkflowNodeKindPlace<antFinal>;
using TcWorkflowNodeReject = TcWorkflowNodeKindPlace<antReject>;
using TcWorkflowNodeFakePlace = TcWorkflowNodeKindPlace<antFakePlace>;

class TcWorkflowNodeAction final : public TcWorkflowNodeTransition {
public:
    TcWorkflowNodeAction(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow);
    TcActivityNodeSubType Subtype() const noexcept { return fSubtype; }
    const TcWorkflowNodeList& Nodes() const noexcept { return fNodes; }
    void AddChild(TcWorkflowNode* aNode) { fNodes.Add(aNode); }
    //! Fake nodes made in this order join Nodes in one move.
    void AddFakeChildren(const std::vector<TcWorkflowNode*>& aFakes) { fNodes.AddFakes(aFakes); }
    bool IsWorkflow() const noexcept { return !fNodes.Empty(); }
    TcVariables& Settings() noexcept { return fSettings; }
    const std::string& Code() const noexcept { return fCode; }
    int32_t View() const noexcept { return fView; }
    //! Raises when the workflow's settings do not link it to the database.
    void CheckSettings() const;

protected:
    void Init() override;

private:
    TcActivityNodeSubType fSubtype;
    TcWorkflowNodeList fNodes;
    TcVariables fSettings;
    std::string fCode;
    int32_t fView = 0;
};

//! Transitions that differ only in their line counts: Fork, Join and the fake transition.
template <TcActivityNodeType T> class TcWorkflowNodeKindTransition final : public TcWorkflowNodeTransition {
public:
    TcWorkflowNodeKindTransition(TcWorkflowEngine& aEngine, const TWorkflowNodeRow& aRow)
        : TcWorkflowNodeTransition(aEngine, T, aRow) {
        Initialize();
    }
    TcWorkflowNodeKindTransition(TcWorkflowEngine& aEngine, int32_t aParentID, std::string aName)
        : TcWorkflowNodeTransition(aEngine, T, aParentID, std::move(aName)) {
        Initialize();
    }

protected:
    void Init() override { SetKindsOfType(T, anstNone); }
};
using TcWorkflowNodeFork = TcWorkflowNodeKindTransition<antFork>;
using TcWorkflowNodeJoin = TcWorkflowNodeKindTransition<antJoin>;
using TcWorkflowNodeFakeTransition = TcWorkflowNodeKindTransition<antFakeTransition>;

//! A place-like node as the arc normalisation sees it: Init, Queue, Decision, Merge.
bool IsPlaceLike(TcActivityNodeType aType) noexcept;
//! A transition-like node: Action, Fork, Join.
bool IsTransitionLike(TcActivityNodeType aType) noexcept;

} // namespace vor
