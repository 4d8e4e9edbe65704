/*
 * Plays a workflow engine's net as a token game and mirrors it on a diagram when there is one.
 * Init loads the net and hangs markers on nodes and lines; SimStart then waits for clicks or runs
 * the crawler to its end. Both modes finish in EndCrawl, which drops the markers and clears the
 * engine, so another run needs Init first. The engine's CrawlerRunning and CrawlerAutomatic flags
 * are the shared state that tells the methods which mode is active. After an automatic run the
 * routes, loops and unused nodes become a text report.
 */
#include "diagram_session/workflow_simulation.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <filesystem>
#include <map>

#include "core/format.hpp"
#include "core/streams.hpp"
#include "diagram_session/workflow_shapes.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

// Keeps the unused-node lists to the loaded workflow's own nodes, without those the engine
// inserted itself.
bool Studied(const TcWorkflowEngine& aEngine, const TcWorkflowNode& aNode) {
    return aNode.ParentID() == aEngine.WorkflowID() && !aNode.IsFake();
}

// A path of A, a fake node and B gives an empty line, the heading, then A and B indented by three
// spaces. A path of fake nodes alone still gets its heading.
void AddPathBlock(TStringList& aLines, const char* aHeading, const TWorkflowPath& aPath) {
    aLines.Add("");
    aLines.Add(aHeading);
    for (const TcWorkflowNode* node : aPath)
        if (!node->IsFake()) aLines.Add("   " + node->Name());
}

} // namespace

// Reads the fired and token flags from the engine's nodes, so it must run before the engine is
// cleared. With no paths and no unused nodes the result is three empty lines, one ahead of each
// list.
TStringList SimulationReport(const TcWorkflowEngine& aEngine, const std::vector<TWorkflowPath>& aRoutes,
                             const std::vector<TWorkflowPath>& aLoops) {
    TStringList lines;
    for (const TWorkflowPath& route : aRoutes)
        AddPathBlock(lines, "Route: ", route);
    for (const TWorkflowPath& loop : aLoops) {
        AddPathBlock(lines, "Loop: ", loop);
        lines.Add("");
    }
    lines.Add("");
    for (const TcWorkflowNode* node : aEngine.Nodes())
        if (Studied(aEngine, *node) && node->IsTransition() &&
            !static_cast<const TcWorkflowNodeTransition*>(node)->Fired())
            lines.Add(Format("Unfired transition: %s", {node->Name()}));
    // The member pointer selects which flag is tested, so one loop serves both place lists.
    const auto placesWithout = [&](const char* aFormat,
                                   bool (TcWorkflowNodePlace::*aTouched)() const noexcept) {
        lines.Add("");
        for (const TcWorkflowNode* node : aEngine.Nodes())
            if (Studied(aEngine, *node) && node->IsPlace() &&
                !(static_cast<const TcWorkflowNodePlace*>(node)->*aTouched)())
                lines.Add(Format(aFormat, {node->Name()}));
    };
    placesWithout("No tokens produced for: %s", &TcWorkflowNodePlace::TokenAdded);
    placesWithout("No tokens consumed from: %s", &TcWorkflowNodePlace::TokenDeleted);
    return lines;
}

// The lines are joined first and converted to ANSI in one go; an empty list writes an empty text.
void SaveSimulationReport(const TStringList& aLines, const std::string& aFileName) {
    std::string text;
    for (int i = 0; i < aLines.Count(); ++i)
        text += aLines[i] + "\r\n";
    SaveStringToFile(aFileName, Utf8ToAnsi(text));
}

TcWorkflowSimulation::TcWorkflowSimulation(TcWorkflowEngine& aEngine, TcdWorkflowDiagram* aDiagram)
    : fEngine(aEngine), fDiagram(aDiagram) {}

TcWorkflowSimulation::~TcWorkflowSimulation() {
    try {
        // Only the step mode needs the full stop here; an automatic run is told to end through the
        // flag below.
        if (fEngine.CrawlerRunning && !fEngine.CrawlerAutomatic) SimStop();
        fEngine.CrawlerRunning = false;
        FreeMarkers();
    } catch (...) { // NOLINT(bugprone-empty-catch): nothing is left to tell in a destructor
    }
    // The hook captures this object, and the engine outlives it.
    if (fEngine.OnCrawlerFiring) fEngine.OnCrawlerFiring = nullptr;
}

void TcWorkflowSimulation::Init(IcTransaction& aCT, int32_t aWorkflowID) {
    // Markers and map keys point to engine nodes, so they go before the engine loads a net.
    FreeMarkers();
    fEngine.Init(aCT, aWorkflowID, false);
    if (!fDiagram) return;
    // the lines of the diagram by the IDs of the nodes they join, so that a
    // node the engine put between two of one kind finds its line at once
    std::map<std::pair<int32_t, int32_t>, TcdActivityLine*> lines;
    for (TcdObject* o : fDiagram->Components())
        if (auto* line = dynamic_cast<TcdActivityLine*>(o)) {
            auto* from = dynamic_cast<TcdActivityNode*>(line->FromObject());
            auto* to = dynamic_cast<TcdActivityNode*>(line->ToObject());
            // The key is directed: a line from 3 to 5 does not match one from 5 to 3. With several
            // lines between the same two nodes, emplace keeps the first.
            if (from && to) lines.emplace(std::pair{from->ID(), to->ID()}, line);
        }
    for (TcWorkflowNode* node : fEngine.Nodes()) {
        if (node->ParentID() != aWorkflowID) continue;
        if (!node->IsFake()) {
            if (TcdActivityNode* element = fDiagram->Nodes().Find(node->ID())) AttachTo(*node, element);
        } else if (node->NodesIn().Count() == 1 && node->NodesOut().Count() == 1) {
            // A fake node with node 12 before it and node 15 after it belongs on the line with key
            // {12, 15}. Without such a line it gets no marker, but still takes part in the game.
            const auto found =
                lines.find({node->NodesIn().Objects(0)->ID(), node->NodesOut().Objects(0)->ID()});
            if (found != lines.end()) AttachTo(*node, found->second);
        }
    }
    UpdateDiagramObjects();
}

// The owner keeps one slot for a place marker and one for a transition marker; when the slot is
// taken, the engine node goes without a marker and the map stays unchanged.
template <typename TOwner> void TcWorkflowSimulation::AttachTo(TcWorkflowNode& aNode, TOwner* aOwner) {
    TcdActSimNode* marker = nullptr;
    if (aNode.IsPlace()) {
        if (aOwner->SimPlace) return;
        marker = aOwner->SimPlace = new TcdActSimPlace(fDiagram, aOwner);
    } else {
        if (aOwner->SimTransition) return;
        marker = aOwner->SimTransition = new TcdActSimTransition(fDiagram, aOwner);
    }
    marker->SimNode = &aNode;
    marker->OnFree = [this](TcdActSimNode* aMarker) { Forget(aMarker); };
    fDiagram->Add(marker);
    marker->ResetBounds();
    // No token count is -1, so the first update also passes on a count of 0.
    fMarkers[&aNode].push_back({marker, -1});
}

void TcWorkflowSimulation::AttachNodeMarker(TcWorkflowNode& aNode) {
    if (!fDiagram) return;
    if (TcdActivityNode* element = fDiagram->Nodes().Find(aNode.ID())) AttachTo(aNode, element);
    UpdateDiagramObjects();
}

// Searches the components directly instead of building the map that Init uses, and stops at the
// first line with both IDs in this direction.
void TcWorkflowSimulation::AttachLineMarker(TcWorkflowNode& aFakeNode, int32_t aFromID, int32_t aToID) {
    if (!fDiagram) return;
    for (TcdObject* o : fDiagram->Components()) {
        auto* line = dynamic_cast<TcdActivityLine*>(o);
        if (!line) continue;
        auto* from = dynamic_cast<TcdActivityNode*>(line->FromObject());
        auto* to = dynamic_cast<TcdActivityNode*>(line->ToObject());
        if (!from || !to || from->ID() != aFromID || to->ID() != aToID) continue;
        AttachTo(aFakeNode, line);
        UpdateDiagramObjects();
        return;
    }
}

void TcWorkflowSimulation::Forget(TcdActSimNode* aMarker) {
    for (auto it = fMarkers.begin(); it != fMarkers.end(); ++it) {
        std::erase_if(it->second, [aMarker](const TMarker& m) { return m.Marker == aMarker; });
        if (it->second.empty()) {
            // Erasing invalidates the iterator, so the loop must end here.
            fMarkers.erase(it);
            return;
        }
    }
}

void TcWorkflowSimulation::FreeMarkers() {
    if (!fDiagram) {
        fMarkers.clear();
        return;
    }
    // every marker of the map is alive: they let go of the simulation first,
    // so that freeing them all is not a lookup each
    for (auto& [node, markers] : fMarkers)
        for (TMarker& m : markers)
            m.Marker->OnFree = nullptr;
    // the owners still on the diagram let go of their markers; a marker
    // whose owner went has gone with it
    for (TcdActivityNode* node : fDiagram->Nodes().Items())
        node->FreeSimMarkers();
    std::vector<TcdActivityLine*> lines; // first all, as freeing changes the components
    for (TcdObject* o : fDiagram->Components())
        if (auto* line = dynamic_cast<TcdActivityLine*>(o)) lines.push_back(line);
    for (TcdActivityLine* line : lines)
        line->FreeSimMarkers();
    // With OnFree unset, Forget did not run for these markers, so the map still holds their
    // dangling pointers until this line.
    fMarkers.clear();
    fDiagram->Invalidate();
}

// Only markers whose value changed are touched, so this can run after each firing. A place going
// from 2 tokens to 2 is skipped; from 2 to 1 it is set and remembered.
void TcWorkflowSimulation::UpdateDiagramObjects() {
    for (auto& [node, markers] : fMarkers)
        for (TMarker& m : markers) {
            if (node->IsPlace()) {
                const int32_t tokens = static_cast<const TcWorkflowNodePlace*>(node)->NrOfTokens();
                if (tokens == m.Shown) continue;
                m.Shown = tokens;
                // The cast holds because AttachTo chose the marker class by the same IsPlace test.
                static_cast<TcdActSimPlace*>(m.Marker)->SetNrOftokens(tokens);
            } else {
                const int32_t state = static_cast<const TcWorkflowNodeTransition*>(node)->State();
                if (state == m.Shown) continue;
                m.Shown = state;
                m.Marker->Invalidate();
            }
        }
}

// Returns a copy of the pointers, empty for a node without markers; they are valid only until the
// markers are freed.
std::vector<TcdActSimNode*> TcWorkflowSimulation::Markers(const TcWorkflowNode& aNode) const {
    std::vector<TcdActSimNode*> list;
    if (const auto found = fMarkers.find(&aNode); found != fMarkers.end())
        for (const TMarker& m : found->second)
            list.push_back(m.Marker);
    return list;
}

void TcWorkflowSimulation::SimStart(bool aAutomatic, int aAnimationDelay) {
    fEngine.CrawlerRunning = true;
    // A negative delay counts as 0.
    fEngine.CrawlerAnimationDelay = std::max(aAnimationDelay, 0);
    fEngine.CrawlerAutomatic = aAutomatic;
    fEngine.CrawlerAllPermutations = true;
    if (fDiagram)
        fDiagram->OnSimTransitionClick = [this](TcWorkflowNodeTransition& aTransition) {
            Handle_OnClick(aTransition);
        };
    if (aAutomatic) RunSimulation();
}

// The mode must be read before the flag is cleared. An automatic run is still on the call stack,
// typically inside Wait, so only its flag is cleared here and RunSimulation does the cleanup once
// the crawler returns. Calling this when nothing runs changes nothing.
void TcWorkflowSimulation::SimStop() {
    const bool stepMode = fEngine.CrawlerRunning && !fEngine.CrawlerAutomatic;
    fEngine.CrawlerRunning = false;
    if (stepMode) EndCrawl();
}

void TcWorkflowSimulation::EndCrawl() {
    fEngine.OnCrawlerFiring = nullptr;
    if (fDiagram) fDiagram->OnSimTransitionClick = nullptr;
    // Before the engine is cleared, since the markers still refer to its nodes.
    FreeMarkers();
    fEngine.EndCrawl();
}

void TcWorkflowSimulation::Handle_OnClick(TcWorkflowNodeTransition& aTransition) {
    if (!fEngine.CrawlerRunning || fEngine.CrawlerAutomatic) return;
    if (aTransition.State() != tsCanFire) return;
    aTransition.Fire();
    // One firing can change the places around it and what other transitions may do, so all markers
    // are compared.
    UpdateDiagramObjects();
}

// Without a handler and without a session the text is dropped.
void TcWorkflowSimulation::Message(const std::string& aText) {
    if (OnMessage)
        OnMessage(aText);
    else if (fEngine.Session())
        fEngine.Session()->ShowMessage(aText);
}

void TcWorkflowSimulation::Wait(int aDelay) {
    if (OnWait) {
        OnWait(aDelay);
        return;
    }
    QDeadlineTimer deadline(aDelay);
    // processEvents returns as soon as no events are pending, so it is repeated until the delay is
    // over. Events are handled at least once even with a delay of 0, which lets a stop request
    // through; a cleared CrawlerRunning ends the wait early.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(deadline.remainingTime()));
    while (!deadline.hasExpired() && fEngine.CrawlerRunning);
}

// Expects the flags set by SimStart. The crawler calls back at its firings, where the markers are
// refreshed before the pause so that the new state is visible during it.
void TcWorkflowSimulation::RunSimulation() {
    std::vector<TWorkflowPath> routes, loops;
    fEngine.OnCrawlerFiring = [this] {
        UpdateDiagramObjects();
        Wait(fEngine.CrawlerAnimationDelay);
    };
    try {
        fEngine.RunCrawler(routes, loops);
        // The flag still being set means the crawler finished by itself; a cleared one means it
        // was stopped.
        if (!fEngine.CrawlerRunning) {
            // a run stopped at one of the crawler's limits says which
            if (fEngine.CrawlerLimitReached() && !fEngine.ValidationMessages().Empty())
                Message(fEngine.ValidationMessages()[fEngine.ValidationMessages().Count() - 1]);
            Message("Simulation aborted.");
        } else {
            fEngine.CrawlerRunning = false;
            // Built before EndCrawl, as the paths hold pointers to the engine's nodes.
            const TStringList report = SimulationReport(fEngine, routes, loops);
            // Falls back to the last folder, or to the bare file name when the list is empty. With
            // "/tmp" and "/", an existing "/tmp" gives "/tmp/Simulation results.txt". The error
            // code keeps an unreadable folder from throwing.
            std::string folder = ReportFolders.empty() ? std::string() : ReportFolders.back();
            for (const std::string& candidate : ReportFolders) {
                std::error_code error;
                if (std::filesystem::is_directory(candidate, error)) {
                    folder = candidate;
                    break;
                }
            }
            std::string fileName = (std::filesystem::path(folder) / cReportFileName).string();
            bool save = false;
            if (OnSaveDialog)
                save = OnSaveDialog("Simulation results", ".txt", "*.txt", fileName);
            else {
                const QString chosen =
                    QFileDialog::getSaveFileName(nullptr, QStringLiteral("Simulation results"),
                                                 QString::fromStdString(fileName), QStringLiteral("*.txt"));
                save = !chosen.isEmpty();
                fileName = chosen.toStdString();
                // "result" becomes "result.txt", while "result.v2" already has an extension and
                // stays.
                if (save && std::filesystem::path(fileName).extension().empty()) fileName += ".txt";
            }
            if (save) SaveSimulationReport(report, fileName);
            Message("Simulation completed.");
        }
    } catch (...) {
        // Errors from the crawl, the dialog or the saving all pass here, so the hooks and markers
        // are gone before the caller sees the exception.
        fEngine.CrawlerRunning = false;
        EndCrawl();
        throw;
    }
    fEngine.CrawlerRunning = false;
    EndCrawl();
}

} // namespace vor
