/*
 * Runs maintenance algorithms for a session and carries their results back into it. The launchers
 * share one runner, which binds a transaction wrapper to the session's main transaction, connects
 * the progress display and runs the algorithm. A finished cache build is handed to the session
 * afterwards, while the permission runs only flag that the cache has changed.
 */
#include "platform/workflow/maintenance_launchers.hpp"

#include <memory>

#include "core/exceptions.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/progress.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/role_permissions.hpp"

namespace vor {

namespace {

// The hook is optional; a session without one has nothing closed here.
void CloseAllForms(TcBaseSession& aSession) {
    if (aSession.OnCloseAllForms) aSession.OnCloseAllForms(true);
}

//! Runs the algorithm that aMake makes on a wrapper of the session bound to
//! its main transaction, the steps shown by the session's progress display.
template <class F> void RunAlgorithm(TcBaseSession& aSession, F&& aMake) {
    TcVorTransaction wrapper(aSession, true);
    wrapper.Init(aSession.CT().TA());
    TcAlgorithms algorithms(aSession.Language());
    algorithms.AddAlgorithm(aMake(wrapper.TA()));
    IProgress* progress = aSession.Progress();
    // A session may have no progress display; the algorithm then runs without labels.
    if (progress) {
        algorithms.OnLabel = [progress](const std::string& aText) { progress->SetState(aText, ""); };
        progress->Show();
    }
    // The destructor hides the display when Run throws as well as on a normal end, so an error
    // cannot leave it on screen.
    struct THide {
        IProgress* Progress;
        ~THide() {
            if (Progress) Progress->Hide();
        }
    } hide{progress};
    algorithms.Run();
}

template <class TAlgorithm> void RunRolePermissions(TcBaseSession& aSession) {
    RunAlgorithm(aSession, [&aSession](TcTransaction& aTA) {
        auto algorithm = std::make_unique<TAlgorithm>(aTA, aSession.InDevelopmentMode());
        // The session is captured by reference, which holds because the algorithm runs and is
        // destroyed before this function returns.
        algorithm->OnCacheDBChanged = [&aSession] { aSession.CacheDBChanged = true; };
        return algorithm;
    });
}

} // namespace

void RunCreateCacheDB(TcBaseSession& aSession, bool aCloseForms) {
    if (aCloseForms) {
        if (aSession.InDevelopmentMode())
            CloseAllForms(aSession);
        else if (!aSession.SilentMode && aSession.OnOpenFormCount && aSession.OnOpenFormCount() > 0)
            RaiseUserError(aSession.Language() == lNL ? "Sluit u s.v.p. eerst alle schermen."
                                                      : "Please close all screens before continuing.");
    }
    // The context is declared outside the run because it holds the built cache after the algorithm
    // is gone.
    TcSessionBuildContext context(aSession);
    RunAlgorithm(aSession,
                 [&context](TcTransaction& aTA) { return std::make_unique<TcCreateCacheDB>(aTA, context); });
    // Reached only when the run did not throw. If no cache was delivered, the session keeps the
    // one it has.
    if (std::unique_ptr<TcCacheDB> built = context.TakeCacheDB())
        aSession.SetCacheDB(std::make_unique<TcSessionCacheDB>(std::move(built)));
    if (aSession.InDevelopmentMode()) aSession.BroadcastDelayedMessage(nullptr, cRebuildMainMenuEvent, 0, {});
}

void RunUpdateProcesses(TcBaseSession& aSession) {
    CloseAllForms(aSession);
    RunRolePermissions<TcUpdateProcesses>(aSession);
}

void RunUpdateWorkflowPermissions(TcBaseSession& aSession) {
    RunRolePermissions<TcUpdateWorkflowPermissions>(aSession);
}

} // namespace vor
