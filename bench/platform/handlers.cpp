// A form's whole cycle without a window on the sample order database, after
// the cache database is loaded: the view loaded from its row, its handler
// made on a transaction of its own, the customer master opened on its key
// with two details of 100 orders each, a field of the master and of each
// detail edited and posted, and the form closed with its commit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_session.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/actions/headless_presenter.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"

namespace {

constexpr const char* kForm =
    "Version = 5\nForm\n"
    "  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code, Name, City FROM "
    "Customer\n    OrderBy = ID\n  End\n"
    "  Dataset\n    Identifier = Orders\n    SQL = SELECT ID, Customer, Remark FROM Orders\n"
    "    OrderBy = ID\n    Relation = FK_Orders_Customer\n  End\n"
    "  Dataset\n    Identifier = OpenOrders\n    Table = Orders\n"
    "    SQL = SELECT ID, Customer, Remark FROM Orders WHERE Status = 'O'\n"
    "    OrderBy = ID\n    Relation = FK_Orders_Customer\n  End\n"
    "  Frame\n    Identifier = Main\n    Dataset = Customer\n    Location = 1\n  End\n"
    "  Frame\n    Identifier = Orders\n    Dataset = Orders\n    Location = 2\n  End\n"
    "  Frame\n    Identifier = Open\n    Dataset = OpenOrders\n    Location = 2\n  End\n"
    "End\n";

struct TFixture {
    TFixture() {
        vor::RegisterFirebirdSession();
        {
            auto db = Database.Connect();
            for (const std::string& sql : vor::bench::OrderMetadataRows(true))
                db->ExecSQL(sql);
            for (const char* sql : {
                     // customer 4 gets 100 open orders: both details hold 100 rows
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100) DO BEGIN INSERT INTO "
                     "Orders "
                     "(Customer, OrderDate, Status, Remark) VALUES (4, '2026-05-01', 'O', 'Order ' || :I); I "
                     "= I + "
                     "1; END END",
                 })
                db->ExecSQL(sql);
            auto view =
                db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                            "ViewScript) VALUES (8501, 'FORM', 'ORDERFORM', 'Orders', :S)");
            view->ParamByName("S").SetAsString(kForm);
            view->Execute();
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
        Session->SetCacheDB(std::make_unique<vor::TcSessionCacheDB>(vor::BuildSessionCacheDB(*Session)));
    }
    vor::test::PlatformDatabase Database{true};
    std::unique_ptr<vor::TcBaseSession> Session;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void Edit(vor::TcMetadataset& aDataset, const char* aField, const std::string& aValue) {
    aDataset.Edit();
    aDataset.FieldByName(aField).SetAsString(aValue);
    aDataset.Post();
}

void BM_FormOpenEditPostClose(benchmark::State& aState) {
    vor::TcBaseSession& session = *Fixture().Session;
    vor::TcHeadlessViewPresenter presenter(session);
    vor::TcSessionActions actions(session, presenter);
    vor::TcVariables variables;
    variables.AddOrUpdate("KeyValue", "4");
    int round = 0;
    for (auto _ : aState) {
        auto def = actions.LoadView("FORM", "ORDERFORM", &variables);
        vor::TcBaseHandler& form = presenter.Present("FORM", std::move(def), nullptr, {}, variables, nullptr);
        vor::TcMetadataset& orders = *form.DatasetByIdentifier("Orders");
        vor::TcMetadataset& open = *form.DatasetByIdentifier("OpenOrders");
        const std::string text = "Round " + std::to_string(++round);
        Edit(*form.DatasetByIdentifier("Customer"), "CITY", text);
        orders.Last(); // all 100 rows read
        Edit(orders, "REMARK", text);
        // the second tab's dataset opens when it is first shown: here, as a user opens the tab
        if (!open.Active()) open.Open();
        open.Last();
        Edit(open, "REMARK", text);
        if (orders.RecordCount() != 100 || open.RecordCount() != 100) aState.SkipWithError("not 100 rows");
        presenter.Close(form, false);
    }
}
BENCHMARK(BM_FormOpenEditPostClose)->Unit(benchmark::kMillisecond);

// The peer: the same reads and writes of the cycle as bare statements on one
// transaction, so the handler layer's own share of the cycle can be told.
void BM_PeerBareStatementsOfTheCycle(benchmark::State& aState) {
    vor::TcTransaction& ta = Fixture().Session->CT().TA();
    int round = 0;
    for (auto _ : aState) {
        const std::string text = "Peer " + std::to_string(++round);
        if (!ta.InTransaction()) ta.StartTransaction();
        int rows = 0;
        for (const char* sql :
             {"SELECT ID, Code, Name, City FROM Customer WHERE ID = 4",
              "SELECT ID, Customer, Remark FROM Orders WHERE Customer = 4 ORDER BY ID",
              "SELECT ID, Customer, Remark FROM Orders WHERE Status = 'O' AND Customer = 4 ORDER BY ID"}) {
            auto ds = ta.OpenDS(sql);
            for (; !ds->Eof(); ds->Next()) {
                benchmark::DoNotOptimize(ds->Fields(2).AsString());
                ++rows;
            }
        }
        if (rows != 201) aState.SkipWithError("not 1 + 2 x 100 rows");
        auto city = ta.CreateQry("UPDATE Customer SET City = :T WHERE ID = 4");
        city->ParamByName("T").SetAsString(text);
        city->Execute();
        auto remark = ta.CreateQry(
            "UPDATE Orders SET Remark = :T WHERE ID = (SELECT MAX(ID) FROM Orders WHERE Customer = 4)");
        for (int i = 0; i < 2; ++i) {
            remark->ParamByName("T").SetAsString(text);
            remark->Execute();
        }
        ta.Commit();
    }
}
BENCHMARK(BM_PeerBareStatementsOfTheCycle)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
