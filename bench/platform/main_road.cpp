// The platform's main road end to end on the order application: a user logs
// in with the warm stored cache, a FORM action opens the order form (its
// order and order-line datasets made, opened and linked), one order is
// posted through the orders' scripted AfterPost and committed, and the user
// logs out. BM_MainRoad times the whole road and reports each step's mean
// (ms) and share of it as counters; the steps are timed inside one road, so
// the shares add up to the whole. Run alone on the database (shared:0) and
// beside another open connection (shared:1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench_smoke.hpp"
#include "platform/mainroad/main_road_app.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"

namespace {

using TClock = std::chrono::steady_clock;

//! The application with the stored cache a developer's build left.
struct TWarmApp {
    TWarmApp() {
        auto developer = App.Login("Development");
        vor::test::TMainRoadApp::BuildCache(*developer);
    }
    vor::test::TMainRoadApp App;
};

vor::test::TMainRoadApp& App() {
    static TWarmApp warm;
    return warm.App;
}

void BM_MainRoad(benchmark::State& aState) {
    vor::test::TMainRoadApp& app = App();
    // with 1, another connection keeps the database open, as a server's
    // other users would: the engine then does not close the database file
    // when the road logs out
    std::unique_ptr<vor::TcDatabase> other;
    if (aState.range(0) == 1) other = app.Database.Connect();
    enum { stLogin, stOpen, stPost, stLogout, stCount };
    const char* names[stCount] = {"login", "open_form", "post", "logout"};
    double spent[stCount] = {};
    int64_t road = 0;
    for (auto _ : aState) {
        TClock::time_point at = TClock::now();
        auto lap = [&](int aStep) {
            const TClock::time_point now = TClock::now();
            spent[aStep] += std::chrono::duration<double, std::milli>(now - at).count();
            at = now;
        };
        auto session = app.Login("Application");
        lap(stLogin);
        {
            vor::TcHeadlessViewPresenter presenter(*session);
            vor::TcSessionActions actions(*session, presenter);
            auto action = vor::test::TMainRoadApp::FormAction("OrderForm");
            bool refresh = false;
            if (!actions.ExecuteDefaultAction(*action, &session->CT(), nullptr, nullptr, {}, false, nullptr,
                                              refresh)) {
                aState.SkipWithError("the form did not open");
                break;
            }
            vor::TcMetadataset* orders =
                presenter.Shown().back().Handler->DBFormViewDef()->DatasetDefs()[0]->Dataset();
            lap(stOpen);

            orders->LocateKey("2");
            orders->Edit();
            orders->FieldByName("REMARK").SetAsString("Road " + std::to_string(++road));
            orders->Post();
            session->CT().Commit(true);
            lap(stPost);
            // the scripted rule wrote its note (checked outside the timing)
            if (session->CT().GetDBStr("SELECT City FROM Customer WHERE ID = 1") != "Order 2") {
                aState.SkipWithError("the scripted AfterPost did not run");
                break;
            }
            at = TClock::now();
        }
        session.reset();
        lap(stLogout);
    }
    double total = 0;
    for (const double s : spent)
        total += s;
    const auto iterations = static_cast<double>(aState.iterations());
    for (int s = 0; s < stCount; ++s) {
        aState.counters[std::string(names[s]) + "_ms"] = iterations > 0 ? spent[s] / iterations : 0;
        aState.counters[std::string(names[s]) + "_share"] = total > 0 ? spent[s] / total : 0;
    }
}
BENCHMARK(BM_MainRoad)
    ->ArgName("shared")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(vor::bench::Seconds(2.0));

} // namespace

BENCHMARK_MAIN();
