// The smoke run of the benchmarks: ctest runs every benchmark program once
// (label bench-smoke, VOR_BENCH_SMOKE set), so that none can break unseen.
// A benchmark that sets its own measuring time or iteration count gives it
// through these, which keep it for a measurement and make it one short
// iteration in the smoke run.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace vor::bench {

inline bool SmokeRun() {
    static const bool smoke = std::getenv("VOR_BENCH_SMOKE") != nullptr;
    return smoke;
}

//! A benchmark's minimum measuring time: aSeconds, or next to none.
inline double Seconds(double aSeconds) {
    return SmokeRun() ? 1e-6 : aSeconds;
}

//! A benchmark's fixed iteration count: aCount, or one.
inline int64_t Count(int64_t aCount) {
    return SmokeRun() ? 1 : aCount;
}

} // namespace vor::bench
