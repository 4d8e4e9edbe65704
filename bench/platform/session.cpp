// Login plus initialisation of a session on an embedded platform database
// (no cache database): connect, the user check, then every step of
// `Initialize`. The counters give each part's mean time in milliseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "bench_smoke.hpp"
#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/session/base_session.hpp"

namespace {

using Clock = std::chrono::steady_clock;

//! Adds the time of every initialisation step to its total.
class TTimingPresenter : public vor::TcHeadlessPresenter {
public:
    void InitializeStep(std::string_view aStep) override {
        Stop();
        fCurrent = aStep;
        fStart = Clock::now();
    }
    void Stop() {
        if (!fCurrent.empty())
            Totals[fCurrent] += std::chrono::duration<double, std::milli>(Clock::now() - fStart).count();
        fCurrent.clear();
    }
    std::map<std::string, double> Totals;

private:
    std::string fCurrent;
    Clock::time_point fStart;
};

void BM_LoginAndInitialize(benchmark::State& aState) {
    vor::RegisterFirebirdSession();
    vor::test::PlatformDatabase database;
    const std::string ini = database.Folder() + "/project.ini";
    vor::SaveStringAsUTF8("[Database]\nMain=" + database.Path() + "\n", ini, false);
    TTimingPresenter presenter;
    auto session = vor::TcBaseSession::Create();
    session->SetPresenter(&presenter);
    session->SetIniFileName(ini);
    session->LoadIniSettings();
    for (auto _ : aState) {
        auto start = Clock::now();
        session->ConnectToDatabase(vor::test::kFirstUserName, "bench", "Application");
        auto validated = Clock::now();
        presenter.Totals["(connect)"] += std::chrono::duration<double, std::milli>(validated - start).count();
        if (!session->User().Validate(vor::test::kFirstUserName, "bench")) {
            aState.SkipWithError("user not valid");
            break;
        }
        presenter.Totals["(validate)"] +=
            std::chrono::duration<double, std::milli>(Clock::now() - validated).count();
        session->Initialize();
        presenter.Stop();
        aState.PauseTiming();
        session->Finalize();
        aState.ResumeTiming();
    }
    for (const auto& [step, total] : presenter.Totals) {
        aState.counters[step] = benchmark::Counter(total / static_cast<double>(aState.iterations()));
    }
}
BENCHMARK(BM_LoginAndInitialize)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(2.0));

} // namespace

BENCHMARK_MAIN();
