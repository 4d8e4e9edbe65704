// A FORM action end to end on the sample order database: the view loaded
// and parsed from its row, its customer and order datasets made, opened and
// linked, through the headless view presenter; with the cache database of
// the metadata and without it (every look-up in SQL).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_session.hpp"
#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/actions/headless_presenter.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/action_defs.hpp"

namespace {

struct TFixture {
    TFixture() {
        vor::RegisterFirebirdSession();
        {
            auto db = Database.Connect();
            for (const std::string& sql : vor::bench::OrderMetadataRows(false))
                db->ExecSQL(sql);
            for (const char* sql : {
                     "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript) VALUES (8501, "
                     "'FORM', "
                     "'ORDERFORM', 'Orders', 'Version = 5\nForm\n  Dataset\n    Identifier = Customer\n    "
                     "SQL = "
                     "SELECT ID, Code, Name FROM Customer\n    OrderBy = ID\n  End\n  Dataset\n    "
                     "Identifier = "
                     "Orders\n    SQL = SELECT ID, Customer, Remark FROM Orders\n    OrderBy = ID\n    "
                     "Relation "
                     "= FK_Orders_Customer\n  End\nEnd\n')",
                 })
                db->ExecSQL(sql);
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
    }
    vor::test::PlatformDatabase Database{true};
    std::unique_ptr<vor::TcBaseSession> Session;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void OpenForm(benchmark::State& aState, bool aWithCache) {
    vor::TcBaseSession& session = *Fixture().Session;
    // A session keeps its cache database once it has one: the run without
    // it goes first.
    if (aWithCache && !session.CacheDB())
        session.SetCacheDB(std::make_unique<vor::TcSessionCacheDB>(vor::BuildSessionCacheDB(session)));
    vor::TcHeadlessViewPresenter presenter(session);
    vor::TcSessionActions actions(session, presenter);
    vor::TcActionDef action(nullptr, 5);
    action.SetStringAttribute(vor::TcActionDef::idxType, "FORM");
    action.SetStringAttribute(vor::TcActionDef::idxIdentifier, "ORDERFORM");
    for (auto _ : aState) {
        bool refresh = false;
        if (!actions.ExecuteDefaultAction(action, &session.CT(), nullptr, nullptr, {}, false, nullptr,
                                          refresh))
            aState.SkipWithError("the form did not open");
        presenter.Clear();
    }
}

void BM_FormActionWithCacheDB(benchmark::State& aState) {
    OpenForm(aState, true);
}
void BM_FormActionWithoutCacheDB(benchmark::State& aState) {
    OpenForm(aState, false);
}
BENCHMARK(BM_FormActionWithoutCacheDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormActionWithCacheDB)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
