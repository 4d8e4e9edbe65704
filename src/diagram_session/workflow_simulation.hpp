// The token game of the workflow engine shown on a workflow diagram. The
// markers link the engine's nodes to the diagram: a place marker beside a
// place shows its tokens, a transition marker its state; the places and
// transitions the engine puts between two nodes of one kind get their
// markers on the connection. In the step mode the developer fires enabled
// transitions by clicking their markers; in the automatic mode the route
// crawler runs with an animation delay between firings, and afterwards the
// developer may keep a text report of every route, every loop and every
// node the run never used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/strings.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {

class IcTransaction;
class TcdActSimNode;
class TcdWorkflowDiagram;

//! The lines of the report of a crawler run over the engine's studied
//! workflow: a block per route, per loop, then the transitions that never
//! fired and the places that never received or passed on a token.
TStringList SimulationReport(const TcWorkflowEngine& aEngine, const std::vector<TWorkflowPath>& aRoutes,
                             const std::vector<TWorkflowPath>& aLoops);
//! Writes report lines as a plain text file: CR LF after each line, ANSI, no byte-order mark.
void SaveSimulationReport(const TStringList& aLines, const std::string& aFileName);

class TcWorkflowSimulation {
public:
    //! The save dialog: title, default extension, filter, and the proposed
    //! file name in (a full path) and the chosen one out; false when cancelled.
    using TSaveDialog = std::function<bool(const std::string& aTitle, const std::string& aDefaultExt,
                                           const std::string& aFilter, std::string& aFileName)>;

    //! A simulation of the engine's net on the diagram (null: no markers),
    //! which outlives it.
    TcWorkflowSimulation(TcWorkflowEngine& aEngine, TcdWorkflowDiagram* aDiagram);
    //! Stops a running simulation.
    ~TcWorkflowSimulation();
    TcWorkflowSimulation(const TcWorkflowSimulation&) = delete;
    TcWorkflowSimulation& operator=(const TcWorkflowSimulation&) = delete;

    TcWorkflowEngine& Engine() const noexcept { return fEngine; }
    TcdWorkflowDiagram* Diagram() const noexcept { return fDiagram; }

    //! Loads the net for the workflow (strict mode off) and puts the markers on the diagram.
    void Init(IcTransaction& aCT, int32_t aWorkflowID);
    //! Starts the simulation: the automatic run (which returns when it is
    //! over) or the step mode (until `SimStop`).
    void SimStart(bool aAutomatic, int aAnimationDelay);
    //! Ends the step mode (markers freed, engine cleared); an automatic run
    //! ends as aborted at its next firing.
    void SimStop();
    //! A step-mode simulation or an automatic run is in progress.
    bool Running() const noexcept { return fEngine.CrawlerRunning; }
    bool Automatic() const noexcept { return fEngine.CrawlerAutomatic; }

    //! The automatic run: crawl, report, save dialog, closing message; the
    //! engine is cleared afterwards, also after an error.
    void RunSimulation();
    //! Fires the transition when it can fire and brings the markers up to date.
    void Handle_OnClick(TcWorkflowNodeTransition& aTransition);

    void AttachNodeMarker(TcWorkflowNode& aNode);
    void AttachLineMarker(TcWorkflowNode& aFakeNode, int32_t aFromID, int32_t aToID);
    //! Removes every marker from the diagram.
    void FreeMarkers();
    //! Shows the current token counts and transition states on the markers.
    void UpdateDiagramObjects();
    //! The markers that show the node (for tests and the window).
    std::vector<TcdActSimNode*> Markers(const TcWorkflowNode& aNode) const;

    //! The folders the save dialog opens in: the first one that exists, else the last.
    std::vector<std::string> ReportFolders{"/tmp", "/"};
    static constexpr const char* cReportFileName = "Simulation results.txt";

    // What the simulation asks and tells; unset: the standard dialogs.
    std::function<void(const std::string&)> OnMessage;
    TSaveDialog OnSaveDialog;
    //! Between two firings of the automatic run: yield to the message loop
    //! for the delay (in milliseconds). Unset: the application's event loop.
    std::function<void(int aDelay)> OnWait;

private:
    void Message(const std::string& aText);
    void Wait(int aDelay);
    void EndCrawl();
    //! A marker of the node on a node element or a line, unless it has one of that kind.
    template <typename TOwner> void AttachTo(TcWorkflowNode& aNode, TOwner* aOwner);

    TcWorkflowEngine& fEngine;
    TcdWorkflowDiagram* fDiagram;
    //! A marker and what it shows now (a token count or a transition state).
    struct TMarker {
        TcdActSimNode* Marker;
        int32_t Shown;
    };
    std::unordered_map<const TcWorkflowNode*, std::vector<TMarker>> fMarkers;
    //! A marker freed by its owner (the diagram cleared or reloaded) leaves the simulation.
    void Forget(TcdActSimNode* aMarker);
};

} // namespace vor
