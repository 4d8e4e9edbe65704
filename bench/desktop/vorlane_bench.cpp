// The desktop client on the demo project (release, offscreen): from the
// start to the login dialog; from pressing Login to the main window with
// its menu; opening the demo form from the menu until its data is shown.
// Peers in the same run: the same login and the same form without windows
// (the platform session and the headless presenter).
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>

#include "bench_smoke.hpp"
#include "desktop/forms/default_form.hpp"
#include "desktop/session/login_dialog.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/vorlane/vorlane_fixture.hpp"
#include "desktop/vorlane_bench_support.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/actions/headless_presenter.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"

using namespace vor;
using namespace vor::bench;

namespace {

// Times each stage by hand: a benchmark reads Clock around the part that counts and passes the
// seconds to SetIterationTime, so preparing and closing inside the loop stay out of the figure.
// The window benchmarks drive a real TfBaseMain through NewMain, LogIn, Spin and Close, all within
// the one QApplication made by main. The headless peers log in on a TcBaseSession directly. Spin
// stops waiting after 60 seconds, so the code after it cannot assume that its condition was met.
void BM_StartToLoginDialog(benchmark::State& aState) {
    for (auto _ : aState) {
        const auto lStart = Clock::now();
        // The default value, the clock's epoch, means that the dialog has not been shown yet.
        Clock::time_point lShown;
        std::unique_ptr<TfBaseMain> lMain = NewMain();
        // Armed before show(), because the login dialog runs its own event loop and only a timer
        // already started can act inside it.
        WhenLogin([&](TfBaseLogin& aLogin) {
            lShown = Clock::now();
            aLogin.CloseButton().click();
        });
        lMain->show();
        // The first half makes sure the callback has written lShown before it is read; the second
        // lets the window close before it is destroyed. Closing is not timed, as the interval ends
        // at lShown.
        Spin([&] { return lShown != Clock::time_point() && !lMain->isVisible(); });
        aState.SetIterationTime(std::chrono::duration<double>(lShown - lStart).count());
        lMain.reset();
    }
}
BENCHMARK(BM_StartToLoginDialog)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(vor::bench::Count(10));

// the program itself from its start to its end on a missing configuration
// file: what loading the program and Qt costs before the window exists
void BM_ProgramStartPeer(benchmark::State& aState) {
    for (auto _ : aState) {
        QProcess lProcess;
        const auto lStart = Clock::now();
        lProcess.start(VOR_VORLANE, {"CONFIGFILE", "/nowhere/none.ini"});
        // start() returns before the program has run, so this wait, of at most 30 s, is what
        // brings its whole life into the time.
        lProcess.waitForFinished(30000);
        aState.SetIterationTime(std::chrono::duration<double>(Clock::now() - lStart).count());
    }
}
BENCHMARK(BM_ProgramStartPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(vor::bench::Count(10));

void BM_LoginToMainWindowWithMenu(benchmark::State& aState) {
    for (auto _ : aState) {
        std::unique_ptr<TfBaseMain> lMain = NewMain();
        Clock::time_point lPressed;
        // LogIn sets lPressed just before it clicks the button and returns once the session is
        // logged in and the menu bar has at least two entries.
        LogIn(*lMain, &lPressed);
        aState.SetIterationTime(std::chrono::duration<double>(Clock::now() - lPressed).count());
        Close(lMain);
    }
}
BENCHMARK(BM_LoginToMainWindowWithMenu)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(vor::bench::Count(10));

void BM_HeadlessLoginPeer(benchmark::State& aState) {
    for (auto _ : aState) {
        // A new session each turn, with its settings loaded before the clock starts, leaves only
        // Login in the time.
        auto lSession = std::make_unique<TcBaseSession>();
        lSession->SetIniFileName(test::DemoProject::Instance().Ini());
        lSession->LoadIniSettings();
        lSession->SetActiveDatabaseName("Demo");
        const auto lStart = Clock::now();
        lSession->Login("DEMO", test::kDemoPassword, "Application");
        aState.SetIterationTime(std::chrono::duration<double>(Clock::now() - lStart).count());
        lSession->Finalize();
    }
}
BENCHMARK(BM_HeadlessLoginPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(vor::bench::Count(10));

void BM_OpenDemoForm(benchmark::State& aState) {
    std::unique_ptr<TfBaseMain> lMain = NewMain();
    // One login serves all iterations; nullptr because its time is not wanted here.
    LogIn(*lMain, nullptr);
    QAction* lOpen = nullptr;
    // value(0) gives null for an empty menu, so a missing Customers menu and an empty one both end
    // in the error below.
    for (QAction* lTop : lMain->menuBar()->actions())
        if (lTop->menu() && lTop->menu()->title() == "Customers") lOpen = lTop->menu()->actions().value(0);
    if (!lOpen) {
        aState.SkipWithError("no Customers menu");
        Close(lMain);
        return;
    }
    for (auto _ : aState) {
        const auto lStart = Clock::now();
        lOpen->trigger();
        TfDefault* lForm = nullptr;
        // The windows are searched anew on each pass, because the form counts only after
        // InitAfterShowDone. The wait then goes on until its master dataset is active, so the time
        // covers the data as well as the window.
        Spin([&] {
            for (QMdiSubWindow* lSub : lMain->MdiArea().subWindowList())
                if (auto* lWindow = dynamic_cast<TfDefault*>(lSub->widget());
                    lWindow && lWindow->InitAfterShowDone())
                    lForm = lWindow;
            TcMetadataset* lMaster = lForm ? lForm->FormHandler().MasterDataset() : nullptr;
            return lMaster && lMaster->Active();
        });
        aState.SetIterationTime(std::chrono::duration<double>(Clock::now() - lStart).count());
        // lForm is still null if the wait ran out before a form was ready.
        if (lForm) lForm->CloseWith(1);
        // The old window must be gone before the next turn, or the search would find it and stop
        // the clock too early.
        Spin([&] { return lMain->MdiArea().subWindowList().isEmpty(); });
    }
    Close(lMain);
}
BENCHMARK(BM_OpenDemoForm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(vor::bench::Count(20));

void BM_HeadlessOpenFormPeer(benchmark::State& aState) {
    auto lSession = std::make_unique<TcBaseSession>();
    lSession->SetIniFileName(test::DemoProject::Instance().Ini());
    lSession->LoadIniSettings();
    lSession->SetActiveDatabaseName("Demo");
    lSession->Login("DEMO", test::kDemoPassword, "Application");
    {
        // The inner block ends the presenter and the actions, which are built on the session,
        // before Finalize is called on it.
        TcHeadlessViewPresenter lViews(*lSession);
        TcSessionActions lActions(*lSession, lViews);
        for (auto _ : aState) {
            const auto lStart = Clock::now();
            lActions.ShowForm("CUSTOMERS", nullptr, {}, nullptr, nullptr);
            aState.SetIterationTime(std::chrono::duration<double>(Clock::now() - lStart).count());
            lViews.Clear();
        }
    }
    lSession->Finalize();
}
BENCHMARK(BM_HeadlessOpenFormPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(vor::bench::Count(20));

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication, which picks its platform plugin when constructed. The 0 keeps a
    // value already in the environment, so the run can be sent to another platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!test::DemoProject::Instance().Ready()) {
        std::fprintf(stderr, "bench_vorlane: the demo project could not be made (%s/make.log)\n",
                     test::DemoProject::Instance().Folder().c_str());
        return 1;
    }
    QApplication lApp(argc, argv);
    RegisterDesktopProgram();
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have each taken their own options out of argv by now, so
    // whatever remains is a mistyped argument and ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
