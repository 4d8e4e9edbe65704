#include "platform/views/block_pool.hpp"

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

// Under AddressSanitizer a block on a free list is poisoned, so that a use
// after free of a holder or definition is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define VOR_POISON_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOR_POISON_BLOCKS 1
#endif
#endif
#ifdef VOR_POISON_BLOCKS
#include <sanitizer/asan_interface.h>
#define VOR_POISON(aBlock, aSize) ASAN_POISON_MEMORY_REGION(aBlock, aSize)
#define VOR_UNPOISON(aBlock, aSize) ASAN_UNPOISON_MEMORY_REGION(aBlock, aSize)
#else
#define VOR_POISON(aBlock, aSize) ((void)(aBlock), (void)(aSize))
#define VOR_UNPOISON(aBlock, aSize) ((void)(aBlock), (void)(aSize))
#endif

namespace vor {

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 32; // blocks up to 512 bytes
constexpr std::size_t kSlabBytes = 64 * 1024;

struct TFreeBlock {
    TFreeBlock* Next;
};
using TFreeLists = std::array<TFreeBlock*, kClasses>;

// The link of a free block, read and written with the block poisoned.
TFreeBlock* NextOf(TFreeBlock* aBlock) noexcept {
    VOR_UNPOISON(aBlock, sizeof(TFreeBlock));
    TFreeBlock* next = aBlock->Next;
    VOR_POISON(aBlock, sizeof(TFreeBlock));
    return next;
}
void SetNext(TFreeBlock* aBlock, TFreeBlock* aNext) noexcept {
    VOR_UNPOISON(aBlock, sizeof(TFreeBlock));
    aBlock->Next = aNext;
    VOR_POISON(aBlock, sizeof(TFreeBlock));
}
constexpr std::size_t ClassSize(std::size_t aClass) noexcept {
    return (aClass + 1) * kGranule;
}

// Slabs are never released: what a thread gives back when it ends waits
// here for the next thread that needs blocks of that size, so the pool
// holds at most what was in use at once.
std::mutex gSharedLock;
TFreeLists gShared{};
//! Every slab, so that all of them stay reachable (the free lists run
//! through poisoned memory that a leak checker does not read).
std::vector<void*>* gSlabs = new std::vector<void*>();

// The thread's free lists are plain data, usable to the thread's very end;
// a guard object hands them to the shared lists when the thread ends (a
// block freed after that stays on the thread's lists, unused).
thread_local TFreeLists tFree{};

struct TPoolGuard {
    bool Armed = false;
    ~TPoolGuard() {
        std::lock_guard<std::mutex> lock(gSharedLock);
        // Each list goes in front of the shared one as it stands, the
        // blocks freed last first.
        for (std::size_t c = 0; c < kClasses; ++c) {
            TFreeBlock* head = tFree[c];
            if (!head) continue;
            TFreeBlock* tail = head;
            while (TFreeBlock* next = NextOf(tail))
                tail = next;
            SetNext(tail, gShared[c]);
            gShared[c] = head;
            tFree[c] = nullptr;
        }
    }
};
thread_local TPoolGuard tGuard;

void Push(void* aBlock, std::size_t aClass) noexcept {
    if (!tFree[aClass]) tGuard.Armed = true; // the lists go to the shared ones at the thread's end
    auto* block = static_cast<TFreeBlock*>(aBlock);
    VOR_POISON(block, ClassSize(aClass));
    SetNext(block, tFree[aClass]);
    tFree[aClass] = block;
}

void Refill(std::size_t aClass) {
    tGuard.Armed = true; // constructs the guard of this thread
    {
        std::lock_guard<std::mutex> lock(gSharedLock);
        if (gShared[aClass]) {
            tFree[aClass] = gShared[aClass];
            gShared[aClass] = nullptr;
            return;
        }
    }
    const std::size_t size = ClassSize(aClass);
    char* slab = static_cast<char*>(std::malloc(kSlabBytes));
    if (!slab) throw std::bad_alloc();
    {
        std::lock_guard<std::mutex> lock(gSharedLock);
        gSlabs->push_back(slab);
    }
    for (std::size_t used = 0; used + size <= kSlabBytes; used += size)
        Push(slab + used, aClass);
}

void* Pop(std::size_t aClass) {
    if (!tFree[aClass]) Refill(aClass);
    TFreeBlock* block = tFree[aClass];
    tFree[aClass] = NextOf(block);
    VOR_UNPOISON(block, ClassSize(aClass));
    return block;
}

} // namespace

void* AllocatePoolBlock(std::size_t aSize) {
    if (aSize == 0) aSize = 1;
    if (aSize > kClasses * kGranule) return ::operator new(aSize);
    return Pop((aSize - 1) / kGranule);
}

void FreePoolBlock(void* aBlock, std::size_t aSize) noexcept {
    if (!aBlock) return;
    if (aSize == 0) aSize = 1;
    if (aSize > kClasses * kGranule) {
        ::operator delete(aBlock);
        return;
    }
    Push(aBlock, (aSize - 1) / kGranule);
}

} // namespace vor
