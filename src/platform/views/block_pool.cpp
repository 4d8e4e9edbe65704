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

constexpr std::size_t BatchOf(std::size_t aClass) noexcept {
    return kSlabBytes / ClassSize(aClass);
}

//! A chain of free blocks of one class, ended by a null link.
struct TBatch {
    TFreeBlock* Head;
    std::size_t Count;
};

// Slabs are never released: blocks a thread holds beyond two slabs' worth
// of a class, and all it holds when it ends, wait here in batches for the
// next thread that needs blocks of that size. A thread that only frees what
// others allocated (a tree made on one thread and freed on another) thus
// hands the blocks back instead of keeping them, and the pool holds at most
// what was in use at once plus two slabs per class and thread.
std::mutex gSharedLock;
//! Made once and never freed: threads that end during the program's exit
//! still hand their lists over.
auto* gShared = new std::array<std::vector<TBatch>, kClasses>();
//! Every slab, so that all of them stay reachable (the free lists run
//! through poisoned memory that a leak checker does not read).
std::vector<void*>* gSlabs = new std::vector<void*>();

// The thread's free lists are plain data, usable to the thread's very end;
// a guard object hands them to the shared lists when the thread ends (a
// block freed after that stays on the thread's lists, unused).
thread_local TFreeLists tFree{};
thread_local std::array<std::size_t, kClasses> tCount{};

struct TPoolGuard {
    bool Armed = false;
    ~TPoolGuard() {
        std::lock_guard<std::mutex> lock(gSharedLock);
        for (std::size_t c = 0; c < kClasses; ++c) {
            if (!tFree[c]) continue;
            (*gShared)[c].push_back({tFree[c], tCount[c]});
            tFree[c] = nullptr;
            tCount[c] = 0;
        }
    }
};
thread_local TPoolGuard tGuard;

//! Moves the first batch of the thread's list of aClass to the shared ones.
void Spill(std::size_t aClass) noexcept {
    const std::size_t count = BatchOf(aClass);
    TFreeBlock* head = tFree[aClass];
    TFreeBlock* tail = head;
    for (std::size_t i = 1; i < count; ++i)
        tail = NextOf(tail);
    tFree[aClass] = NextOf(tail);
    SetNext(tail, nullptr);
    tCount[aClass] -= count;
    try {
        std::lock_guard<std::mutex> lock(gSharedLock);
        (*gShared)[aClass].push_back({head, count});
    } catch (...) {
        // No room to record the batch: the thread keeps it.
        SetNext(tail, tFree[aClass]);
        tFree[aClass] = head;
        tCount[aClass] += count;
    }
}

void Push(void* aBlock, std::size_t aClass) noexcept {
    if (!tFree[aClass]) tGuard.Armed = true; // the lists go to the shared ones at the thread's end
    auto* block = static_cast<TFreeBlock*>(aBlock);
    VOR_POISON(block, ClassSize(aClass));
    SetNext(block, tFree[aClass]);
    tFree[aClass] = block;
    if (++tCount[aClass] > 2 * BatchOf(aClass)) Spill(aClass);
}

void Refill(std::size_t aClass) {
    tGuard.Armed = true; // constructs the guard of this thread
    {
        std::lock_guard<std::mutex> lock(gSharedLock);
        std::vector<TBatch>& shared = (*gShared)[aClass];
        if (!shared.empty()) {
            tFree[aClass] = shared.back().Head;
            tCount[aClass] = shared.back().Count;
            shared.pop_back();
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
    --tCount[aClass];
    VOR_UNPOISON(block, ClassSize(aClass));
    return block;
}

} // namespace

void* AllocatePoolBlock(std::size_t aSize) {
    if (aSize == 0) aSize = 1;
    if (aSize > kClasses * kGranule) return ::operator new(aSize);
    return Pop((aSize - 1) / kGranule);
}

std::size_t PoolSlabCount() noexcept {
    std::lock_guard<std::mutex> lock(gSharedLock);
    return gSlabs->size();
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
