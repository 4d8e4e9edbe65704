// Rendering the order form (a master record view and a 20-row detail grid)
// for logged-in web sessions, server side: one session per thread, as each
// browser user has his own. Peer: the same page's data read without HTML,
// the record and the twenty rows walked through the metadatasets.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/metadata/metadataset.hpp"
#include "web/app/webapp_app.hpp"

namespace vor::test {
namespace {

// Members are destroyed in reverse order, so the sessions go before App. Forms holds plain
// pointers and owns nothing, so Sessions must stay filled as long as a form is used.
struct TBenchApp {
    TWebOrderApp App;
    std::vector<std::unique_ptr<TcBaseWebSession>> Sessions;
    std::vector<TcwiForm*> Forms;

    TBenchApp() {
        auto db = App.Database.Connect();
        // Adds 17 lines to order 1, numbered from 4; the check below counts on three being there
        // already.
        for (int seqNr = 4; seqNr <= 20; ++seqNr)
            db->ExecSQL("INSERT INTO OrderLine (Orders, SeqNr, Product, Quantity, Price) VALUES (1, " +
                        std::to_string(seqNr) + ", 2, " + std::to_string(seqNr * 10) + ", 0.05)");
        // Committed before the sessions log in, so that they can read the new lines.
        db->Transaction().Commit();
        // One session for each thread of the largest run: thread_index reaches 7 and picks from
        // Forms, so a higher thread count needs more sessions here.
        for (int i = 0; i < 8; ++i) {
            Sessions.push_back(App.Login());
            Forms.push_back(&OpenOrderForm(*Sessions.back()));
        }
        std::string html;
        Forms.front()->GenerateContent(nullptr, "Content", html);
        size_t rows = 0;
        for (size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1))
            ++rows;
        // 21 is the head row plus 20 lines. Throwing here keeps a page of another size from being
        // measured.
        if (rows != 21)
            throw std::runtime_error("the grid shows " + std::to_string(rows) + " rows, not 20 and its head");
    }
};

// With eight threads the first caller builds the app while the others wait, as the language
// guarantees for a local static.
TBenchApp& Bench() {
    static TBenchApp app;
    return app;
}

void BM_RenderOrderForm(benchmark::State& state) {
    TcwiForm& form = *Bench().Forms[static_cast<size_t>(state.thread_index())];
    size_t bytes = 0;
    for (auto _ : state) {
        std::string html;
        // Room is set aside up front, so a page of up to 8192 bytes makes the string grow no
        // further.
        html.reserve(8192);
        form.GenerateContent(nullptr, "Content", html);
        bytes += html.size();
        benchmark::DoNotOptimize(html.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/page"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
}
// Rates go by wall-clock time, so the runs with one and eight threads show how rendering scales.
BENCHMARK(BM_RenderOrderForm)->Threads(1)->Threads(8)->UseRealTime();

void BM_WalkOrderFormData(benchmark::State& state) {
    TcwiForm& form = *Bench().Forms[static_cast<size_t>(state.thread_index())];
    TcMetadataset& orders = *form.Handler().DatasetByIdentifier("Orders");
    TcMetadataset& lines = *form.Handler().DatasetByIdentifier("OrderLine");
    for (auto _ : state) {
        size_t size = 0;
        // Only the current order is read, without moving the dataset; columns without a field are
        // skipped.
        for (const auto& column : orders.Columns())
            if (TField* field = orders.ColumnField(*column)) size += field->DisplayText().size();
        // The walk leaves the dataset at its end, so each iteration has to start with First.
        for (lines.First(); !lines.Eof(); lines.Next())
            for (const auto& column : lines.Columns())
                if (TField* field = lines.ColumnField(*column)) size += field->DisplayText().size();
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations());
}
// The same thread counts and clock as the rendering, so the two can be compared directly.
BENCHMARK(BM_WalkOrderFormData)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
} // namespace vor::test

BENCHMARK_MAIN();
