// The full upgrade run: a database at an older meta version brought to the
// newest one step by step, from version 1 (every step) and from version 21
// (the rule-engine steps). The counters give the seconds of each step, so
// the slowest show.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <map>

#include "bench_smoke.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "upgrade/upgrade_run.hpp"
#include "upgrade/upgrade_support.hpp"

namespace {

using namespace vor;

void RunUpgrades(benchmark::State& aState, const std::function<void(const std::string&)>& aMakeDatabase) {
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    std::map<int32_t, double> seconds;
    for (auto _ : aState) {
        aState.PauseTiming();
        test::TempFolder folder;
        const std::string path = folder.File("upgrade.fdb");
        aMakeDatabase(path);
        TcUpgradeSettings settings{path, test::kFixtureLogin, test::kFixturePassword, VOR_VORMEND_DIR};
        TcUpgradeRun run(settings, plugins, {});
        run.OnStepDone = [&](const std::string&, int32_t aVersion, double aSeconds) {
            seconds[aVersion] += aSeconds;
        };
        run.Check();
        aState.ResumeTiming();
        run.Update();
    }
    for (const auto& [version, total] : seconds) {
        aState.counters["v" + std::to_string(version)] = total / static_cast<double>(aState.iterations());
    }
}

void BM_UpgradeFromVersion1(benchmark::State& aState) {
    RunUpgrades(aState, [](const std::string& aPath) { test::CreateVersion1Database(aPath); });
}
BENCHMARK(BM_UpgradeFromVersion1)->Unit(benchmark::kMillisecond)->Iterations(vor::bench::Count(3));

void BM_UpgradeFromVersion21(benchmark::State& aState) {
    RunUpgrades(aState, [](const std::string& aPath) { test::CreateVersion21Database(aPath); });
}
BENCHMARK(BM_UpgradeFromVersion21)->Unit(benchmark::kMillisecond)->Iterations(vor::bench::Count(3));

} // namespace

BENCHMARK_MAIN();
