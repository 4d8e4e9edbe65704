// Internal to the executer, shared by the files that implement it:
// executer.cpp (loading, runs, errors, values across the boundary, globals),
// executer_objects.cpp (handles, exception objects, host call arguments),
// executer_loop.cpp (the instruction loop) and executer_debug.cpp (stopping
// from the host, the debugger).
#pragma once
#include <cstddef>
#include <cstdint>

#include "pascal/value.hpp"

namespace vor::pascal::detail {

constexpr size_t kStackSlots = 1 << 18;
constexpr size_t kMaxFrames = 20000;
constexpr int kMaxRunDepth = 200;

//! The index of an element as the script wrote it: a static array counts
//! from its declared first index.
inline int64_t IndexAsWritten(const ArrObj* aArray, int64_t aIndex) {
    if (!aArray || !aArray->layout || aArray->layout->kind != Layout::Kind::StaticArray) return aIndex;
    return static_cast<int64_t>(static_cast<uint64_t>(aIndex) + static_cast<uint64_t>(aArray->layout->low));
}

inline void SetScalar(Slot& d, int64_t v) {
    if (d.tag) ClearSlot(d);
    d.i = v;
}

} // namespace vor::pascal::detail
