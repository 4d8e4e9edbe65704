// Internal to the executer, shared by the files that implement it:
// executer.cpp (loading, runs, errors, values across the boundary, globals),
// executer_objects.cpp (handles, exception objects, host call arguments),
// executer_loop.cpp (the instruction loop) and executer_debug.cpp (stopping
// from the host, the debugger).
#pragma once
#include <cstddef>
#include <cstdint>

#include "pascal/executer.hpp"
#include "pascal/value.hpp"

namespace vor::pascal::detail {

constexpr size_t kStackSlots = 1 << 18;
constexpr size_t kMaxFrames = 20000;
constexpr int kMaxRunDepth = 200;
//! The run loop looks at the stop flag and the clock once per this many
//! backward jumps and calls.
constexpr int32_t kPollInterval = 1023;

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

namespace vor::pascal {

// Inline: the run loop's calls go through here.
inline Executer::Frame& Executer::PushFrame(int proc, Slot* base) {
    const ProcEntry& p = procEntries_[static_cast<size_t>(proc)];
    // below the highest frame top so far the stack has room: only a frame
    // reaching above it is checked against the end
    Slot* const top = base + p.frameSize;
    if (top > stackHigh_) [[unlikely]] {
        if (top + 8 >= stack_ + detail::kStackSlots) Throw(ErrorCode::StackOverflow, "Stack overflow");
        stackHigh_ = top;
    }
    if (frames_.full()) [[unlikely]]
        Throw(ErrorCode::StackOverflow, "Stack overflow");
    if (base[0].tag) ClearSlot(base[0]);
    base[0].i = 0; // results start at zero, '' or nil
    for (uint32_t i = 0; i < p.managedCount; ++i)
        base[p.managedLocals[i]].p = nullptr;
    // handlersAtEntry is left as it is: only a run's first frame reads it, and Call sets it there
    Frame& f = frames_.push_uninitialised();
    f.proc = proc;
    f.release = p.release;
    f.base = base;
    f.pc = p.code;
    return f;
}

inline void Executer::Call(int proc, Slot* base) {
    PushFrame(proc, base).handlersAtEntry = handlers_.size();
}

} // namespace vor::pascal
