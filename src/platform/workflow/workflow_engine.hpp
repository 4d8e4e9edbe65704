// The workflow engine: every workflow of the database loaded as one Petri net
// of places and transitions (with fake places and transitions inserted so
// that arcs alternate), the token game on it, the depth-first route crawler,
// validation, and the run-time resume that moves the cases of an application
// through their workflows. One engine per session; tools make their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/strings.hpp"
#include "db/transaction.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/session/workflow_engine.hpp"
#include "platform/workflow/workflow_nodes.hpp"

namespace vor {

class TcQuery;

//! A route or a loop: the places and transitions of one crawler path, in order.
using TWorkflowPath = std::vector<TcWorkflowNode*>;

//! The names of a workflow's settings, in the order the settings check reads them.
const std::vector<std::string>& WorkflowSettingNames();
//! Raises a user error when the settings do not link the workflow to the database.
void CheckWorkflowSettings(const TcVariables& aSettings);

//! Runs a code action's code: its procedure Execute(aCaseKey: String), with
//! the script variable TA bound to the engine's transaction. The engine's CT
//! must be set.
void RunWorkflowCode(TcWorkflowEngine& aEngine, const std::string& aCode, const std::string& aCaseKey);
//! Compiles a node's code only: a decision's Execute must be
//! Execute(aCaseKey: String): Integer, any other node's a procedure
//! Execute(aCaseKey: String) ("Function 'Execute' has an invalid header
//! declaration."). Raises the compile error.
void CheckWorkflowCode(TcWorkflowEngine& aEngine, const std::string& aCode, bool aDecision);
//! Runs a decision's code: its function Execute(aCaseKey: String): Integer,
//! which answers the ID of the node the case goes on with.
void RunWorkflowDecisionCode(TcWorkflowEngine& aEngine, const std::string& aCode, const std::string& aCaseKey,
                             int32_t& aNextNodeID);

class TcWorkflowEngine : public TcBaseWorkflowEngine, public IWorkflowResume {
public:
    //! Limits of one crawler run: a net whose routes never end (a loop without
    //! an exit) or explode is stopped there and reported, never followed for ever.
    static constexpr int32_t cDefaultCrawlerMaxRoutes = 10000;
    static constexpr int64_t cDefaultCrawlerMaxFirings = 2000000;
    //! The nodes the crawler may hold in its path and in the routes and
    //! loops it keeps, all together (a long chain with many branches at its
    //! end would otherwise keep a copy of the chain per branch).
    static constexpr int64_t cDefaultCrawlerMaxPathNodes = 20000000;

    //! An engine of a program without a session (tools, tests).
    TcWorkflowEngine();
    //! The session's engine.
    explicit TcWorkflowEngine(TcBaseSession& aSession);
    ~TcWorkflowEngine() override;

    IcTransaction* CT() const noexcept { return fCT; }
    void SetCT(IcTransaction* aCT) noexcept { fCT = aCT; }
    const TcWorkflowNodeList& Nodes() const noexcept { return fNodes; }
    const TcWorkflowNodeList& Workflows() const noexcept { return fWorkflows; }
    int32_t WorkflowID() const noexcept { return fWorkflowID; }
    bool CrawlerStrict() const noexcept { return fCrawlerStrict; }

    //! Forgets the net: every node is freed.
    void Clear();
    //! Loads every workflow of the database through CT.
    void LoadNet();
    //! Loads the net when no node is loaded.
    void EnsureLoaded();
    //! Prepares a study of one workflow: loads the net, puts a token on each of
    //! its Init nodes, resets every node and computes the transitions' states.
    void Init(IcTransaction& aCT, int32_t aWorkflowID, bool aStrict);

    // the token game
    TcWorkflowReadyList& CrawlerTransitionsReadyToFire() noexcept { return fReady; }
    TcWorkflowNodeTransition* CrawlerLastFiredTransition() const noexcept { return fLastFired; }
    void SetCrawlerLastFiredTransition(TcWorkflowNodeTransition* aValue) noexcept { fLastFired = aValue; }
    bool CrawlerRunning = false;
    bool CrawlerAutomatic = false;
    int CrawlerAnimationDelay = 0;
    bool CrawlerAllPermutations = false;
    int32_t CrawlerMaxRoutes = cDefaultCrawlerMaxRoutes;
    int64_t CrawlerMaxFirings = cDefaultCrawlerMaxFirings;
    int64_t CrawlerMaxPathNodes = cDefaultCrawlerMaxPathNodes;
    //! Called before each firing of an automatic run. When set it does the
    //! waiting between firings (a window shows the marking, yields to its
    //! message loop and waits the animation delay there; it may clear
    //! `CrawlerRunning` to stop the run); unset, the run sleeps the delay.
    std::function<void()> OnCrawlerFiring;

    //! Runs the crawler from the current marking: the routes and the loops found.
    void RunCrawler(std::vector<TWorkflowPath>& aRoutes, std::vector<TWorkflowPath>& aLoops);
    //! Ends a crawler run: the engine holds no net afterwards.
    void EndCrawl();
    //! The run stopped at a limit (the message says which).
    bool CrawlerLimitReached() const noexcept { return fLimitReached; }

    //! Runs the crawl over the studied workflow and reports what it never touched.
    void Validate();
    const TStringList& ValidationMessages() const noexcept { return fValidationMessages; }
    //! The ID of the node each validation message is about (0: none), by the message's index.
    const std::vector<int32_t>& ValidationMessageNodes() const noexcept { return fValidationNodes; }
    void AddValidationMessage(std::string_view aFormat, FormatArgs aArgs);
    //! A message about a node (a window selects the node when the message is clicked).
    void AddValidationMessage(const TcWorkflowNode& aNode, std::string_view aFormat, FormatArgs aArgs);

    //! Writes (or writes again) the use case of the studied workflow into
    //! Orv$UC, Orv$UC_Scenario and Orv$UC_ScenarioStep: the main scenario
    //! along the first route, an extension where another route branches off.
    //! Precondition: `Init` for the workflow.
    void CreateOrUpdateUseCase();

    //! Commit and rollback retaining of the engine's transaction (the use-case
    //! generation makes its work permanent or undoes it with them); `Init`
    //! with a TcTransaction sets both.
    std::function<void()> CommitRetaining, RollbackRetaining;
    //! Asked before an existing use case is overwritten; without it (and
    //! without a session) the answer is yes.
    std::function<bool(const std::string& aQuestion)> OnConfirm;
    //! Told of a committed change of a system table (the cache database's
    //! cached queries that read it).
    std::function<void(const std::string& aTableIdentifier)> OnTableChanged;
    //! `Init` on a TcTransaction, with its commit and rollback retaining.
    void Init(TcTransaction& aCT, int32_t aWorkflowID, bool aStrict);

    //! Numbers the nodes in the order they are made.
    uint64_t NextNodeSerial() noexcept { return ++fNodeSerial; }
    //! A new mark for one collection of the transitions a firing affects.
    uint64_t NextAffectedPass() noexcept { return ++fAffectedPass; }

    //! The node with that ID, nullptr when there is none.
    TcWorkflowNode* Find(int32_t aID) const { return fNodes.Find(aID); }

    // ---- run-time resume (workflow_resume.cpp)

    //! At most this many nodes are entered by one resume: a net that walks
    //! on without ever waiting (a loop of code actions) is stopped there.
    static constexpr int cDefaultResumeMaxSteps = 1000;

    //! Continues the case from the node: closes it, enters the nodes after it
    //! until the case waits (an opened view, a pending row, a join) or ends,
    //! and writes the case's action rows through aCT (never committed). One
    //! resume is one step: when anything in it fails (a code action's script
    //! included), every row it wrote is undone and no view is opened, so the
    //! case stays where it was; the error is raised again.
    void Resume(IcTransaction& aCT, int32_t aWorkflowNodeID, const std::string& aCaseKeyvalue,
                int32_t aNextWorkflowNodeID, int32_t aCallingView);
    //! Marks the action row executed (now, by the user).
    void CloseAction(IcTransaction& aCT, int32_t aWorkflowNodeID, int32_t aActionID);
    //! The key of the node's pending row of the case.
    int32_t GetActionID(IcTransaction& aCT, int32_t aWorkflowNodeID, const std::string& aCaseKeyValue);
    void Resume(TcVorTransaction& aCT, int aWorkflowNodeID, const std::string& aCaseKeyvalue,
                int aNextWorkflowNodeID, int aCallingView) override;
    void CloseAction(TcVorTransaction& aCT, int aWorkflowNodeID, int aActionID) override;
    const std::string& LastCaseKeyValue() const noexcept { return fLastCaseKeyValue; }
    //! The database transaction of CT, which the code of actions reaches as TA.
    TcTransaction& DatabaseTransaction() const;

    //! Opens the view (type "FORM" or "WIZA") a resume reached, with its
    //! variables. Without it the screens go to the session actions installed
    //! on the thread (ShowForm, ShowWizard); without those a resume that
    //! reaches a view fails.
    using TOpenView = std::function<void(const std::string& aViewType, const std::string& aIdentifier,
                                         TcVariables& aVariables)>;
    TOpenView OnOpenView;
    //! The Orv$User ID written into the rows of an engine without a session
    //! (the session's engine writes its user's).
    int32_t UserID = 0;
    int ResumeMaxSteps = cDefaultResumeMaxSteps;

private:
    struct TActionTable;
    struct TResumeRun;
    enum class TAdvanceMode { Enter, Close };
    class TTransactionWatch : public IcNotifyBeforeTransactionDestroy {
    public:
        explicit TTransactionWatch(TcWorkflowEngine& aEngine) : fEngine(aEngine) {}
        void BeforeTransactionDestroy() override;

    private:
        TcWorkflowEngine& fEngine;
    };

    void Advance(TcWorkflowNode& aNode, TResumeRun& aRun, TAdvanceMode aMode, TcWorkflowNode* aNext,
                 int32_t aActionID);
    TcWorkflowNode& SingleSuccessor(TcWorkflowNode& aNode);
    TcWorkflowNode& FindNode(int32_t aID);
    //! The checked settings of the node's workflow as the statements use them.
    TActionTable& ActionTable(TcWorkflowNode& aNode);
    //! A statement of the engine's transaction, prepared on first use.
    TcQuery& Statement(std::unique_ptr<TcQuery>& aSlot, const std::string& aSQL);
    //! Forgets the prepared statements when CT is another transaction.
    void BindStatements();
    void RestoreCT(TResumeRun& aRun);
    void DropStatements() noexcept;
    int32_t InsertAction(TcWorkflowNode& aNode, TResumeRun& aRun, bool aExecuted);
    void CancelOpenActions(TResumeRun& aRun);
    bool HasExecutedAction(TcWorkflowNode& aNode, TResumeRun& aRun);
    bool JoinInputsDone(TcWorkflowNode& aJoin, TcWorkflowNode& aNode, TResumeRun& aRun,
                        std::vector<const TcWorkflowNode*>& aVisited);
    void QueueActionView(TcWorkflowNodeAction& aAction, TResumeRun& aRun, int32_t aActionID);
    void OpenView(const std::string& aViewType, const std::string& aIdentifier, TcVariables& aVariables);
    int32_t CurrentUserID() const;
    [[noreturn]] static void RaiseNodeError(const TcWorkflowNode& aNode, std::string_view aText);

    friend class TcWorkflowNodeTransition;
    void Crawl(TWorkflowPath& aPath, std::vector<TWorkflowPath>& aRoutes, std::vector<TWorkflowPath>& aLoops);
    //! Stops the run at a limit with the message that says which.
    void StopCrawler(std::string_view aFormat, FormatArgs aArgs);
    //! Counts nodes the run holds; false (and the run stopped) past the limit.
    bool HoldPathNodes(size_t aCount);
    void AddNode(std::unique_ptr<TcWorkflowNode> aNode);
    void CheckLineRules(TcWorkflowNode& aFrom, TcWorkflowNode& aTo);
    void CountFiring();

    IcTransaction* fCT = nullptr;
    std::vector<std::unique_ptr<TcWorkflowNode>> fOwned;
    TcWorkflowNodeList fNodes;
    TcWorkflowNodeList fWorkflows;
    TcWorkflowReadyList fReady;
    TcWorkflowNodeTransition* fLastFired = nullptr;
    int32_t fWorkflowID = 0;
    bool fCrawlerStrict = false;
    TStringList fValidationMessages;
    std::vector<int32_t> fValidationNodes;
    int64_t fFirings = 0;
    int64_t fStoredPathNodes = 0;
    bool fLimitReached = false;
    uint64_t fNodeSerial = 0;
    uint64_t fAffectedPass = 0;
    std::string fLastCaseKeyValue;

    // the resume's statements, prepared on fStatementsTA
    std::unordered_map<const TcWorkflowNodeAction*, std::unique_ptr<TActionTable>> fActionTables;
    TcTransaction* fStatementsTA = nullptr;
    TTransactionWatch fTransactionWatch{*this};
    std::unique_ptr<TcQuery> fSavepoint, fRollbackToSavepoint, fReleaseSavepoint, fViewQuery;
    //! The transactions on which a resume in progress keeps its savepoint.
    std::vector<TcTransaction*> fSavepointTAs;
};

//! A workflow's action table as its settings name it, with the statements
//! of the resume on it (prepared on the engine's transaction when first used).
struct TcWorkflowEngine::TActionTable {
    std::string Table, Key, Type, WorkflowNode, Case, DTInsert, UserInsert, DTCancel, UserCancel, DTExec,
        UserExec;
    std::string TypeSystem;
    std::unique_ptr<TcQuery> NextID, InsertExecuted, InsertPending, CancelOpen, HasExecuted, PendingID, Close;
    void DropStatements() noexcept;
};

//! Registers this engine as the session's workflow engine class.
void RegisterWorkflowEngine();

} // namespace vor
