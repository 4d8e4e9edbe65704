// The small-block pool of the definition tree: blocks of every size class
// are distinct and reused, large ones pass to the general allocator, and
// under AddressSanitizer a block on a free list cannot be read unnoticed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/views/block_pool.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOR_TEST_ASAN 1
#endif
#endif

namespace vor {
namespace {

TEST(BlockPool, BlocksAreDistinctReusedAndLargeOnesPassThrough) {
    // Sizes across the classes and beyond the largest, each block filled
    // with its own byte: no block overlaps another.
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t size : {1u, 16u, 17u, 100u, 512u, 513u, 4000u})
        for (int i = 0; i < 300; ++i) {
            auto* p = static_cast<unsigned char*>(AllocatePoolBlock(size));
            std::memset(p, static_cast<int>(blocks.size() % 251), size);
            blocks.emplace_back(p, size);
        }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t b = 0; b < blocks[i].second; ++b)
            ASSERT_EQ(blocks[i].first[b], i % 251) << i;
    // A freed block is the next one handed out for its class.
    void* freed = blocks[5].first;
    FreePoolBlock(freed, 1);
    EXPECT_EQ(AllocatePoolBlock(16), freed);
    for (auto& [p, size] : blocks)
        FreePoolBlock(p, size);

    // Blocks freed on a thread that ends serve the threads after it.
    void* lastFreed = nullptr;
    std::thread([&] {
        std::vector<void*> mine;
        for (int i = 0; i < 1000; ++i)
            mine.push_back(AllocatePoolBlock(48));
        for (void* p : mine)
            FreePoolBlock(p, 48);
        lastFreed = mine.back();
    }).join();
    std::thread([&] {
        void* p = AllocatePoolBlock(48);
        EXPECT_EQ(p, lastFreed) << "a new slab instead of the blocks given back";
        FreePoolBlock(p, 48);
    }).join();
}

// Blocks one thread allocates and another, long-lived one frees are
// reused: the pool does not grow with the rounds.
TEST(BlockPool, BlocksFreedOnAnotherThreadAreReused) {
    constexpr int kBlocks = 20000;
    constexpr int kRounds = 30;
    std::vector<void*> blocks;
    std::atomic<int> made{0}, freed{0};
    std::size_t slabsAfterFirst = 0;
    std::thread maker([&] {
        for (int r = 1; r <= kRounds; ++r) {
            for (int i = 0; i < kBlocks; ++i)
                blocks.push_back(AllocatePoolBlock(32));
            made = r;
            while (freed != r)
                std::this_thread::yield();
        }
    });
    for (int r = 1; r <= kRounds; ++r) {
        while (made != r)
            std::this_thread::yield();
        for (void* p : blocks)
            FreePoolBlock(p, 32);
        blocks.clear();
        if (r == 1) slabsAfterFirst = PoolSlabCount();
        freed = r;
    }
    maker.join();
    // 20,000 blocks of 32 bytes fill ten slabs: the later rounds may add
    // what the two threads keep, not a round's worth each.
    EXPECT_LE(PoolSlabCount(), slabsAfterFirst + 6);
}

#ifdef VOR_TEST_ASAN
TEST(BlockPoolDeathTest, ReadingAFreedBlockIsReported) {
    auto* p = static_cast<volatile char*>(AllocatePoolBlock(64));
    p[40] = 1;
    FreePoolBlock(const_cast<char*>(p), 64);
    EXPECT_DEATH((void)p[40], "use-after-poison");
}
#endif

} // namespace
} // namespace vor
