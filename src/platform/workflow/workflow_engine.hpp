// The workflow engine: every workflow of the database loaded as one Petri net
// of places and transitions (with fake places and transitions inserted so
// that arcs alternate), the token game on it, the depth-first route crawler,
// and validation. One engine per session; tools make their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "platform/session/workflow_engine.hpp"
#include "platform/workflow/workflow_nodes.hpp"

namespace vor {

class IcTransaction;
class TcTransaction;

//! A route or a loop: the places and transitions of one crawler path, in order.
using TWorkflowPath = std::vector<TcWorkflowNode*>;

//! The names of a workflow's settings, in the order the settings check reads them.
const std::vector<std::string>& WorkflowSettingNames();
//! Raises a user error when the settings do not link the workflow to the database.
void CheckWorkflowSettings(const TcVariables& aSettings);

class TcWorkflowEngine : public TcBaseWorkflowEngine {
public:
    //! Limits of one crawler run: a net whose routes never end (a loop without
    //! an exit) or explode is stopped there and reported, never followed for ever.
    static constexpr int32_t cDefaultCrawlerMaxRoutes = 10000;
    static constexpr int64_t cDefaultCrawlerMaxFirings = 2000000;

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
    TcWorkflowNodeList& CrawlerTransitionsReadyToFire() noexcept { return fReady; }
    TcWorkflowNodeTransition* CrawlerLastFiredTransition() const noexcept { return fLastFired; }
    void SetCrawlerLastFiredTransition(TcWorkflowNodeTransition* aValue) noexcept { fLastFired = aValue; }
    bool CrawlerRunning = false;
    bool CrawlerAutomatic = false;
    int CrawlerAnimationDelay = 0;
    bool CrawlerAllPermutations = false;
    int32_t CrawlerMaxRoutes = cDefaultCrawlerMaxRoutes;
    int64_t CrawlerMaxFirings = cDefaultCrawlerMaxFirings;

    //! Runs the crawler from the current marking: the routes and the loops found.
    void RunCrawler(std::vector<TWorkflowPath>& aRoutes, std::vector<TWorkflowPath>& aLoops);
    //! Ends a crawler run: the engine holds no net afterwards.
    void EndCrawl();
    //! The run stopped at a limit (the message says which).
    bool CrawlerLimitReached() const noexcept { return fLimitReached; }

    //! Runs the crawl over the studied workflow and reports what it never touched.
    void Validate();
    const TStringList& ValidationMessages() const noexcept { return fValidationMessages; }
    void AddValidationMessage(std::string_view aFormat, FormatArgs aArgs);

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

    //! The node with that ID, nullptr when there is none.
    TcWorkflowNode* Find(int32_t aID) const { return fNodes.Find(aID); }

private:
    friend class TcWorkflowNodeTransition;
    void Crawl(TWorkflowPath& aPath, std::vector<TWorkflowPath>& aRoutes, std::vector<TWorkflowPath>& aLoops);
    void AddNode(std::unique_ptr<TcWorkflowNode> aNode);
    void CheckLineRules(TcWorkflowNode& aFrom, TcWorkflowNode& aTo);
    void CountFiring();

    IcTransaction* fCT = nullptr;
    std::vector<std::unique_ptr<TcWorkflowNode>> fOwned;
    TcWorkflowNodeList fNodes;
    TcWorkflowNodeList fWorkflows;
    TcWorkflowNodeList fReady;
    TcWorkflowNodeTransition* fLastFired = nullptr;
    int32_t fWorkflowID = 0;
    bool fCrawlerStrict = false;
    TStringList fValidationMessages;
    int64_t fFirings = 0;
    bool fLimitReached = false;
};

//! Registers this engine as the session's workflow engine class.
void RegisterWorkflowEngine();

} // namespace vor
