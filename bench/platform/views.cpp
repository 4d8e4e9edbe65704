// Parsing and deriving a 10,000-line view script (a form with 250 datasets
// and frames), without metadata checks: what every opening of a large view
// costs before its datasets are made.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/cachedb/query_analyzer.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"

namespace {

std::string LargeScript(int& aLines) {
    std::string s = "Version = 5\nForm\n  Caption = Large form // a comment\n  OnClose = LARGE_CLOSE\n";
    aLines = 4;
    auto line = [&](const std::string& aText) {
        s += aText;
        s += '\n';
        ++aLines;
    };
    for (int d = 0; aLines < 9990; ++d) {
        const std::string id = "DS" + std::to_string(d);
        line("  Dataset");
        line("    Identifier = " + id);
        line("    Name = Dataset " + id);
        line("    PluralName = Datasets " + id);
        line("    SQL = [");
        line("      SELECT T.ID, T.NAME, T.CODE,");
        line("        T.AMOUNT * 2 DOUBLED -- twice");
        line("      FROM TABLE_" + id + " T");
        line("      WHERE T.ID > 0");
        line("    ]");
        line("    RequiredFields = NAME, CODE");
        line("    ReadOnlyFields = [");
        line("      ID,");
        line("      DOUBLED");
        line("    ]");
        line("    Name.Name = Naam");
        line("    Code.DisplayLength = 10");
        line("    Code.Required = Y");
        line("    Lookup = CODE = CQ_CODES");
        line("    AllowDelete = No");
        line("    (* old setting *) AutoEdit = Y");
        line("    AfterPost = " + id + "_AFTERPOST");
        line("    BeforeDelete = (" + id + "_BEFOREDELETE)");
        line("  End");
        line("  Frame");
        line("    Identifier = F" + id);
        line("    Dataset = " + id);
        line("    Location = " + std::string(d == 0 ? "Top" : "Bottom"));
        line("    LayoutStyle = Horizontal");
        line("    Fields = ID, NAME, CODE");
        line("    OnActivate = F" + id + "_ACTIVATE");
        line("  End");
        line("");
    }
    line("End");
    return s;
}

void BM_ParseAndDeriveLargeViewScript(benchmark::State& state) {
    int lines = 0;
    const std::string script = LargeScript(lines);
    const std::vector<std::string> split = vor::SplitScriptLines(script);
    vor::TcSimpleViewSession session;
    for (auto _ : state) {
        std::unique_ptr<vor::TcViewDef> def;
        vor::TViewType type;
        vor::ParseViewScript(&session, nullptr, split, def, false, true, type, true, "", "LARGE", 1);
        benchmark::DoNotOptimize(def);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ParseAndDeriveLargeViewScript)->Unit(benchmark::kMillisecond);

void BM_GenerateViewCodeScript(benchmark::State& state) {
    int lines = 0;
    const std::string script = LargeScript(lines);
    vor::TcSimpleViewSession session;
    std::unique_ptr<vor::TcViewDef> def;
    vor::TViewType type;
    vor::ParseViewScript(&session, nullptr, script, def, false, true, type, true, "", "LARGE", 1);
    for (auto _ : state) {
        std::unique_ptr<vor::TcViewDef> copy;
        vor::ParseViewScript(&session, nullptr, script, copy, false, true, type, true, "", "LARGE", 1);
        benchmark::DoNotOptimize(copy->ViewCodeScript());
    }
}
BENCHMARK(BM_GenerateViewCodeScript)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
