// A counter that many threads change all the time and few read: each thread
// adds to a slot of its own cache line, so that the I/O threads do not take
// one line from each other for every request; a read sums the slots.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vor {

class TcThreadCounter {
public:
    void Add(int64_t aValue) noexcept {
        fSlots[SlotOfThread()].Value.fetch_add(aValue, std::memory_order_relaxed);
    }
    //! aValue in place of the sum so far (beside counts under way, one of them may be lost).
    void Reset(int64_t aValue) noexcept {
        for (TSlot& slot : fSlots)
            slot.Value.store(0, std::memory_order_relaxed);
        fSlots[0].Value.store(aValue, std::memory_order_relaxed);
    }
    int64_t Sum() const noexcept {
        int64_t sum = 0;
        for (const TSlot& slot : fSlots)
            sum += slot.Value.load(std::memory_order_relaxed);
        return sum;
    }

private:
    static constexpr size_t kSlots = 16;
    struct alignas(64) TSlot {
        std::atomic<int64_t> Value{0};
    };
    //! The threads take the slots in turn, the first time they count.
    static size_t SlotOfThread() noexcept {
        static std::atomic<size_t> next{0};
        thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
        return slot;
    }
    std::array<TSlot, kSlots> fSlots{};
};

} // namespace vor
