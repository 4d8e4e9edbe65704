// A search definition with five conditions on a table of 100,000 rows in an
// embedded platform database: building the statement with its parameters,
// and the whole search (statement, parameters, open, every key collected)
// against the bare Firebird data set running the same statement.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_session.hpp"
#include "bench_smoke.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/search/search.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace {

constexpr int kRows = 100000;

//! One database, logged-in session with its cache database, and the search
//! definition 8501 over Big: conditions ID, CODE, NAME, CITY, AMOUNT;
//! results ID, CODE, NAME.
struct TFixture {
    TFixture() {
        vor::RegisterFirebirdSession();
        {
            auto db = Database.Connect();
            db->ExecSQL(
                "CREATE TABLE Big (ID INTEGER NOT NULL PRIMARY KEY, Code VARCHAR(10), Name VARCHAR(40), "
                "City VARCHAR(30), Amount INTEGER)");
            db->Transaction().Commit();
            for (const char* sql : {
                     "GRANT SELECT, INSERT, UPDATE, DELETE ON Big TO Application",
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100000) DO BEGIN "
                     "INSERT INTO Big (ID, Code, Name, City, Amount) VALUES (:I, 'C' || :I, 'row ' || :I, "
                     "IIF(MOD(:I, 4) = 0, 'Delft', 'Gouda'), MOD(:I, 1000)); I = I + 1; END END",
                     "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8001, 'BIG', 'Big', "
                     "'Bigs')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                     "'ID', "
                     "'Id')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8012, 8001, 2, "
                     "'CODE', 'Code')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8013, 8001, 3, "
                     "'NAME', 'Name')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8014, 8001, 4, "
                     "'CITY', 'City')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8015, 8001, 5, "
                     "'AMOUNT', 'Amount')",
                     "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                     "'PK_BIG', "
                     "8001, 'Y', 'Y')",
                     "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                     "8011, 1)",
                     "INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (8501, "
                     "'BIGS', "
                     "'Bigs', 'N')",
                     "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (8502, "
                     "8501, 1, "
                     "8001, 'A')",
                     "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
                     "Defaultdisplay) SELECT 8510 + SeqNr, 8501, SeqNr, ID, 8502, 'Y' FROM Orv$Column WHERE "
                     "Orv$Table = 8001",
                     "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
                     "Visible) SELECT 8520 + SeqNr, 8501, SeqNr, ID, 8502, 'Y' FROM Orv$Column WHERE "
                     "Orv$Table = "
                     "8001 AND SeqNr <= 3",
                 })
                db->ExecSQL(sql);
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
        Session->SetCacheDB(std::make_unique<vor::TcSessionCacheDB>(vor::BuildSessionCacheDB(*Session)));
        vor::TcSearchArgs args;
        args.CT = &Session->CT();
        args.FilterID = 8501;
        Search = vor::SearchClasses().Search.Create(args);
        Search->CreateSearchDialog();
        // Five conditions: ID at least 10000, code starting with "C1", name
        // containing "7", city "Delft", amount between 100 and 900.
        const struct {
            int32_t Operator;
            const char *From, *To;
        } conditions[] = {
            {5, "10000", ""}, {8, "c1", ""}, {7, "7", ""}, {13, "Delft", ""}, {6, "100", "900"}};
        for (int i = 0; i < 5; ++i) {
            auto& info = dynamic_cast<vor::TcSearchInfoText&>(*Search->SearchInfo(i));
            info.SetOperator(conditions[i].Operator);
            info.SetValues(conditions[i].From, conditions[i].To);
        }
    }
    vor::test::PlatformDatabase Database;
    std::unique_ptr<vor::TcBaseSession> Session;
    std::unique_ptr<vor::TcSearch> Search;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_BuildSearchStatement(benchmark::State& aState) {
    vor::TcSearch& search = *Fixture().Search;
    for (auto _ : aState) {
        std::string main;
        std::string sql = search.CreateSearchQuery(main);
        auto parameters = search.SearchParameters({});
        benchmark::DoNotOptimize(sql);
        benchmark::DoNotOptimize(parameters);
    }
}
BENCHMARK(BM_BuildSearchStatement)->Unit(benchmark::kMicrosecond);

void BM_SearchFiveConditions(benchmark::State& aState) {
    vor::TcSearch& search = *Fixture().Search;
    int keys = 0;
    for (auto _ : aState) {
        if (search.ExecuteSearch() != vor::sdrFoundMultiple) aState.SkipWithError("nothing found");
        keys = search.KeyValues().Count();
    }
    aState.counters["keys"] = keys;
}
BENCHMARK(BM_SearchFiveConditions)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(2.0));

void BM_BareQueryFiveConditions(benchmark::State& aState) {
    vor::TcSearch& search = *Fixture().Search;
    std::string main;
    const std::string sql = search.CreateSearchQuery(main);
    const auto parameters = search.SearchParameters({});
    auto& ta = static_cast<vor::TcTransaction_IBX&>(Fixture().Session->CT().TA());
    vor::TcDataset_IBX ds(ta);
    ds.SetSQL(sql);
    int keys = 0;
    for (auto _ : aState) {
        ds.Close();
        for (const auto& parameter : parameters)
            ds.ParamByName(parameter.Name).SetValue(parameter.Value);
        ds.Open();
        keys = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            benchmark::DoNotOptimize(ds.Fields(0).AsString());
            ++keys;
        }
    }
    aState.counters["keys"] = keys;
}
BENCHMARK(BM_BareQueryFiveConditions)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(2.0));

} // namespace

BENCHMARK_MAIN();
