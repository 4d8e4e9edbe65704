// Packing and unpacking 1 MB with the LZHUF coder: English-like text and
// random bytes (the worst case: nothing matches, every byte is a literal).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/compress.hpp"

namespace {

// Measures the speed of LZHPack and LZHUnpack and the size ratio they reach on two generated
// inputs of 1,048,576 bytes each. The generators use fixed seeds, so repeated calls within a
// program give the same data. Pack() and Unpack() hold the timed loops, and the BM_ functions only
// choose the input, which is generated before timing starts.
std::string Text1MB() {
    static const char* kWords[] = {"customer", "order",   "invoice", "the",  "of",    "amount",  "date",
                                   "delivery", "address", "and",     "line", "total", "product", "price"};
    std::mt19937 rng(1);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::string s;
    while (s.size() < (1u << 20)) {
        s += kWords[pick(rng)];
        s += (rng() % 12 == 0) ? ".\r\n" : " ";
    }
    // The loop stops at or just past the limit; this cuts the surplus, possibly in the middle of a
    // word.
    s.resize(1u << 20);
    return s;
}

std::string Random1MB() {
    std::mt19937 rng(2);
    std::string s(1u << 20, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

void Pack(benchmark::State& aState, const std::string& aData) {
    for (auto _ : aState)
        benchmark::DoNotOptimize(vor::LZHPack(aData));
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations()) * static_cast<int64_t>(aData.size()));
    // Packed size over original size: 0.25 means a quarter is left, above 1 means the data grew.
    // This extra packing runs after the timed loop.
    aState.counters["ratio"] =
        static_cast<double>(vor::LZHPack(aData).size()) / static_cast<double>(aData.size());
}

void Unpack(benchmark::State& aState, const std::string& aData) {
    const std::string packed = vor::LZHPack(aData);
    for (auto _ : aState)
        benchmark::DoNotOptimize(vor::LZHUnpack(packed));
    // Counts the unpacked bytes, not the packed ones, so the rate can be compared with that of
    // Pack().
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations()) * static_cast<int64_t>(aData.size()));
}

void BM_PackText(benchmark::State& s) {
    Pack(s, Text1MB());
}
void BM_UnpackText(benchmark::State& s) {
    Unpack(s, Text1MB());
}
void BM_PackRandom(benchmark::State& s) {
    Pack(s, Random1MB());
}
void BM_UnpackRandom(benchmark::State& s) {
    Unpack(s, Random1MB());
}

} // namespace

BENCHMARK(BM_PackText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackRandom)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
