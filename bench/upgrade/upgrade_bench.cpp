// The full upgrade run: a database at the oldest meta version the plug-in
// upgrades from, brought to the newest one step by step. The counters give
// the seconds of each step, so the slowest show.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "upgrade/upgrade_run.hpp"

namespace {

void BM_FullUpgrade(benchmark::State& aState) {
    using namespace vor;
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    std::map<int32_t, double> seconds;
    for (auto _ : aState) {
        aState.PauseTiming();
        test::PlatformDatabase db;
        {
            auto engine = test::ConnectScriptEngine(db.Path(), true);
            test::RunScript(*engine, test::ReadTextFile(std::string(VOR_UPGRADE_FIXTURES) + "/version21.sql"),
                            "version21.sql");
            engine->Disconnect();
        }
        TcUpgradeSettings settings{db.Path(), test::kFixtureLogin, test::kFixturePassword, VOR_VORMEND_DIR};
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
BENCHMARK(BM_FullUpgrade)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
