// The desktop foundation's hot paths: opening and closing a dialog box, and
// the quick find's filter over 100,000 entries (one key stroke: Enter after
// the typed letters), on the offscreen platform; the output list with a
// million lines appended, beside Qt's plain text edit as the peer. The
// controls' benchmarks are in controls_bench.cpp.
#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "desktop/cache_db_win.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/quick_find.hpp"
#include "desktop/virtual_listbox.hpp"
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

static std::string OutputLineText(int aLine) {
    return "Line " + std::to_string(aLine) + ": INSERT INTO CUSTOMER (ID, NAME) VALUES (" +
           std::to_string(aLine) + ", 'Customer of the north region') -- 1 row affected";
}

// A line at a time, as a running script writes its output, wrapped to the
// window and following the end.
static void BM_OutputListAppendLines(benchmark::State& aState) {
    const int lLines = int(aState.range(0));
    for (auto _ : aState) {
        TmVirtualListbox lList;
        lList.resize(800, 600);
        lList.show();
        QApplication::processEvents();
        for (int i = 0; i < lLines; ++i)
            lList.AddOutputLine(OutputLineText(i));
        QApplication::processEvents();
        benchmark::DoNotOptimize(lList.DrawLineCount());
    }
    aState.SetItemsProcessed(aState.iterations() * lLines);
}
BENCHMARK(BM_OutputListAppendLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_PeerPlainTextEditAppendLines(benchmark::State& aState) {
    const int lLines = int(aState.range(0));
    for (auto _ : aState) {
        QPlainTextEdit lEdit;
        lEdit.setReadOnly(true);
        lEdit.resize(800, 600);
        lEdit.show();
        QApplication::processEvents();
        for (int i = 0; i < lLines; ++i)
            lEdit.appendPlainText(QString::fromStdString(OutputLineText(i)));
        QApplication::processEvents();
        benchmark::DoNotOptimize(lEdit.blockCount());
    }
    aState.SetItemsProcessed(aState.iterations() * lLines);
}
BENCHMARK(BM_PeerPlainTextEditAppendLines)->Arg(100000)->Unit(benchmark::kMillisecond);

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
