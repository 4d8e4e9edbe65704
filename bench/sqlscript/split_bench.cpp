// bench/sqlscript/split_bench.cpp
// Splitting one statement that holds many comments (block and line comments
// in turn), as a script engine meets it in generated or annotated scripts.
#include <benchmark/benchmark.h>

#include <string>

#include "db/sql_split.hpp"

namespace {

std::string StatementWithComments(int aComments) {
    std::string text = "SELECT 1";
    for (int k = 0; k < aComments; ++k) {
        text += k % 2 == 0 ? " /* part */ + 1" : " -- part\n + 1";
    }
    return text + ";\nSELECT 2;";
}

void BM_SplitStatementWithComments(benchmark::State& aState) {
    const std::string script = StatementWithComments(static_cast<int>(aState.range(0)));
    for (auto _ : aState) {
        std::string separator = ";";
        size_t length = 0;
        vor::SplitSQLStatements(script, separator,
                                [&](const std::string& aStatement, int32_t) { length += aStatement.size(); });
        benchmark::DoNotOptimize(length);
    }
    aState.counters["comments"] = static_cast<double>(aState.range(0));
}
BENCHMARK(BM_SplitStatementWithComments)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
