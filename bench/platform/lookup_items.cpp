// The texts a lookup combo offers (`SetDisplayValues`) for 32,000 items with
// every text twice under another key, against its peer: sorting the same
// texts without regard to case, the least any such fill must do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "platform/cachedb/table_info.hpp"

namespace {

using namespace vor;

constexpr int kItems = 32000;

void BM_SetDisplayValues(benchmark::State& aState) {
    TcCachedQueryLookupItems items;
    for (int i = 0; i < kItems; ++i)
        items.AddItem(std::to_string(i), "Text " + std::to_string((i * 7919) % kItems / 2), true);
    std::vector<std::string> texts;
    for (auto _ : aState) {
        items.SetDisplayValues(texts, "", aState.range(0) != 0);
        benchmark::DoNotOptimize(texts.data());
    }
    aState.SetItemsProcessed(aState.iterations() * kItems);
}
BENCHMARK(BM_SetDisplayValues)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PeerSortTexts(benchmark::State& aState) {
    std::vector<std::string> source;
    for (int i = 0; i < kItems; ++i)
        source.push_back("Text " + std::to_string((i * 7919) % kItems / 2));
    for (auto _ : aState) {
        std::vector<std::string> texts = source;
        std::stable_sort(texts.begin(), texts.end(),
                         [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
        benchmark::DoNotOptimize(texts.data());
    }
    aState.SetItemsProcessed(aState.iterations() * kItems);
}
BENCHMARK(BM_PeerSortTexts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
