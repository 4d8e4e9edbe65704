// The status view and the search of the desktop client on a demo project
// grown to many rows (release, offscreen, the database's defaults):
// - opening the status view JOBS over 10,000 jobs from the menu's action
//   until its window shows its first rows coloured (goal: under 100 ms);
// - a search of two conditions on 100,000 more customers, from the search
//   button's statement to the result list made over every row found, against
//   the same statement with the same values in isql-fb, which reads and prints
//   every row (its own "Elapsed time" of the statement, so that its start and
//   connection are not counted); goal: within 1.2 times.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <regex>

#include "bench_smoke.hpp"
#include "db/database.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/forms/default_form.hpp"
#include "desktop/forms/search_windows.hpp"
#include "desktop/vorlane_bench_support.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/session/base_session.hpp"

using namespace vor;
using namespace vor::bench;

namespace {

constexpr const char* kIsql = "/usr/bin/isql-fb";

//! 10,000 jobs and 100,000 more customers, once, committed.
void GrowDemo(TcBaseSession& aSession) {
    std::unique_ptr<TcDatabase> lDB = aSession.CreateDatabase("Demo");
    lDB->ExecSQL(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 41; BEGIN WHILE (i <= 10000) DO BEGIN "
        "INSERT INTO Job (ID, Customer, Subject, Deadline, Stage1, Stage2) VALUES (:i, MOD(:i, 300) + 1, "
        "'Job ' || :i, DATEADD(MOD(:i, 30) - 10 DAY TO CURRENT_DATE), "
        "DATEADD(MOD(:i, 30) - 15 DAY TO CURRENT_DATE), DATEADD(MOD(:i, 30) - 5 DAY TO CURRENT_DATE)); "
        "i = i + 1; END END");
    lDB->ExecSQL("EXECUTE BLOCK AS DECLARE i INTEGER = 1001; BEGIN WHILE (i <= 101000) DO BEGIN "
                 "INSERT INTO Customer (ID, Name, City, Status) VALUES (:i, 'Bulk ' || LPAD(:i, 6, '0'), "
                 "DECODE(MOD(:i, 5), 0, 'Amsterdam', 1, 'Utrecht', 2, 'Leiden', 3, 'Delft', 'Gouda'), 'A'); "
                 "i = i + 1; END END");
    lDB->Transaction().Commit();
}

void BM_OpenStatusView10000(benchmark::State& aState) {
    std::unique_ptr<TfBaseMain> lMain = NewMain();
    LogIn(*lMain, nullptr);
    for (auto _ : aState) {
        const auto lStart = Clock::now();
        lMain->Session().Actions().ShowStatusView("JOBS", nullptr, nullptr, nullptr);
        TfDefault* lForm = nullptr;
        Spin([&] {
            for (QMdiSubWindow* lSub : lMain->MdiArea().subWindowList())
                if (auto* lWindow = dynamic_cast<TfDefault*>(lSub->widget());
                    lWindow && lWindow->InitAfterShowDone())
                    lForm = lWindow;
            TcMetadataset* lMaster = lForm ? lForm->FormHandler().MasterDataset() : nullptr;
            return lMaster && lMaster->Active() && lMaster->RecordCount() > 0;
        });
        // the first rows painted with their colours
        if (lForm) lForm->grab();
        aState.SetIterationTime(std::chrono::duration<double>(Clock::now() - lStart).count());
        if (lForm) lForm->CloseWith(1);
        Spin([&] { return lMain->MdiArea().subWindowList().isEmpty(); });
    }
    Close(lMain);
}
BENCHMARK(BM_OpenStatusView10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(vor::bench::Count(20));

//! The statement of the search as the desktop ran it, with its values written in.
std::string WithValues(TcSearch& aSearch) {
    std::string lMain;
    std::string lSQL = aSearch.SearchStatement(lMain);
    std::vector<std::string> lNames;
    const std::regex lParam(":([A-Za-z_][A-Za-z0-9_]*)");
    for (auto lIt = std::sregex_iterator(lSQL.begin(), lSQL.end(), lParam); lIt != std::sregex_iterator();
         ++lIt)
        lNames.push_back((*lIt)[1]);
    for (const TcSearchParameter& lValue : aSearch.SearchParameters(lNames)) {
        std::string lText = lValue.Value.IsNull() ? "NULL" : "'" + lValue.Value.AsString() + "'";
        const std::string lName = ":" + lValue.Name;
        for (size_t lAt = lSQL.find(lName); lAt != std::string::npos;
             lAt = lSQL.find(lName, lAt + lText.size()))
            lSQL.replace(lAt, lName.size(), lText);
    }
    return lSQL;
}

//! isql-fb's own elapsed time of the statement, in ms (-1 when it failed).
double IsqlElapsed(const std::string& aStatement) {
    const std::string lScript = test::DemoProject::Instance().Folder() + "/bench-search.sql";
    std::ofstream(lScript) << "SET STATS ON;\n" << aStatement << ";\n";
    QProcess lIsql;
    lIsql.setProcessChannelMode(QProcess::SeparateChannels);
    lIsql.start(kIsql, {"-q", "-u", "SYSDBA", "-i", QString::fromStdString(lScript),
                        QString::fromStdString(test::DemoProject::Instance().Folder() + "/demo.fdb")});
    if (!lIsql.waitForFinished(120000)) return -1;
    const std::string lOut = lIsql.readAllStandardOutput().toStdString();
    std::smatch lMatch;
    if (!std::regex_search(lOut, lMatch, std::regex("Elapsed time *= *([0-9.]+) sec"))) return -1;
    return std::stod(lMatch[1]) * 1000;
}

//! The customer search with its two conditions set as a user types them.
std::unique_ptr<TcSearchWin> CustomerSearch(TcBaseSession& aSession) {
    TcSearchArgs lArgs;
    lArgs.CT = &aSession.CT();
    lArgs.FilterID = FilterIDByIdentifier(aSession.CT(), "CUSTOMER");
    lArgs.ValidateSingleRecord = true;
    auto lSearch = std::make_unique<TcSearchWin>(lArgs);
    lSearch->CreateSearchDialog();
    for (const auto& lInfo : lSearch->SearchInfos()) {
        auto& lWin = dynamic_cast<TcSearchInfoWin&>(*lInfo);
        if (lInfo->ColumnInfo().Fieldname == "NAME") lWin.FromEdit->SetAsString("bulk 01");
        if (lInfo->ColumnInfo().Fieldname == "CITY") lWin.FromEdit->SetAsString("lei");
        lInfo->ContentChanged();
    }
    return lSearch;
}

void BM_Search100000(benchmark::State& aState) {
    std::unique_ptr<TfBaseMain> lMain = NewMain();
    LogIn(*lMain, nullptr);
    std::unique_ptr<TcSearchWin> lSearch = CustomerSearch(lMain->Session());
    int lRows = 0;
    for (auto _ : aState) {
        const auto lStart = Clock::now();
        lSearch->OpenSearchDataset();
        TcMetadataset& lResult = *lSearch->ResultMDS();
        lResult.Last(); // every row found is read
        lRows = lResult.RecordCount();
        lResult.First();
        lSearch->PrepareResult(true);
        aState.SetIterationTime(std::chrono::duration<double>(Clock::now() - lStart).count());
    }
    aState.counters["rows"] = lRows;
    lSearch.reset();
    Close(lMain);
}
BENCHMARK(BM_Search100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(vor::bench::Count(10));

void BM_Search100000IsqlPeer(benchmark::State& aState) {
    std::unique_ptr<TfBaseMain> lMain = NewMain();
    LogIn(*lMain, nullptr);
    const std::string lStatement = WithValues(*CustomerSearch(lMain->Session()));
    Close(lMain);
    for (auto _ : aState) {
        const double lMs = IsqlElapsed(lStatement);
        if (lMs < 0) {
            aState.SkipWithError("isql-fb did not run the statement");
            return;
        }
        aState.SetIterationTime(lMs / 1000);
    }
}
BENCHMARK(BM_Search100000IsqlPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(vor::bench::Count(10));

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!test::DemoProject::Instance().Ready()) {
        std::fprintf(stderr, "bench_views: the demo project could not be made (%s/make.log)\n",
                     test::DemoProject::Instance().Folder().c_str());
        return 1;
    }
    QApplication lApp(argc, argv);
    RegisterDesktopProgram();
    {
        std::unique_ptr<TfBaseMain> lMain = NewMain();
        LogIn(*lMain, nullptr);
        GrowDemo(lMain->Session());
        Close(lMain);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
