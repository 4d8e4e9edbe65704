// The desktop foundation's hot paths: opening and closing a dialog box, and
// the quick find's filter over 100,000 entries (one key stroke: Enter after
// the typed letters), on the offscreen platform. The controls' benchmarks
// are in controls_bench.cpp.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "desktop/cache_db_win.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/quick_find.hpp"
#include "platform/session/session_classes.hpp"

using namespace vor;

static void BM_OpenAndCloseDialogBox(benchmark::State& aState) {
    for (auto _ : aState) {
        TfInputQuery lDialog(nullptr, nullptr);
        lDialog.Prepare("Name", "Enter the <b>name</b> of the customer:", "Jansen", "", false);
        lDialog.show();
        QApplication::processEvents();
        lDialog.close();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_OpenAndCloseDialogBox)->Unit(benchmark::kMillisecond);

static void BM_QuickFindKeyStroke(benchmark::State& aState) {
    TfQuickFindSelection lDialog(nullptr, nullptr);
    for (int i = 0; i < 100000; ++i)
        lDialog.AddEntry(std::to_string(i), "Customer " + std::to_string(i) + " of the north region");
    lDialog.Prepare("Customers", "Customer", false);
    const char* cFilters[] = {"4", "42", "421", "4217", "north", ""};
    size_t lStep = 0;
    for (auto _ : aState) {
        lDialog.eSelection()->setText(QString::fromUtf8(cFilters[lStep++ % std::size(cFilters)]));
        lDialog.Filter();
        benchmark::DoNotOptimize(lDialog.lbSelection()->model()->rowCount());
    }
}
BENCHMARK(BM_QuickFindKeyStroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication lApp(argc, argv);
    RegisterFirebirdSession();
    RegisterDesktopClasses();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
