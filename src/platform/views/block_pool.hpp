// A per-thread pool of small blocks for the many short-lived objects of a
// parsed view (value holders, definitions). A tree of thousands of them is
// made and freed at every opening of a view; taking blocks from free lists
// by size class avoids the general allocator's work of sorting and merging
// what the previous tree gave back. Blocks go back to the list of the
// thread that frees them; what a thread holds beyond two slabs of a class
// goes to lists shared by all threads, so a tree freed on another thread
// than the one that made it is reused; memory stays with the pool.
#pragma once

#include <cstddef>
#include <new>

namespace vor {

//! A block of at least aSize bytes; sizes above the pool's largest class
//! come from the general allocator.
void* AllocatePoolBlock(std::size_t aSize);
//! Gives back a block of `AllocatePoolBlock` with the same size.
void FreePoolBlock(void* aBlock, std::size_t aSize) noexcept;
//! The slabs the pool took from the general allocator so far.
std::size_t PoolSlabCount() noexcept;

//! Class-level allocation through the pool (a base with a virtual
//! destructor makes the sized delete see the derived class's size).
#define VOR_POOL_ALLOCATED                                                                                   \
    static void* operator new(std::size_t aSize) {                                                           \
        return ::vor::AllocatePoolBlock(aSize);                                                              \
    }                                                                                                        \
    static void operator delete(void* aBlock, std::size_t aSize) noexcept {                                  \
        ::vor::FreePoolBlock(aBlock, aSize);                                                                 \
    }

//! A standard allocator over the pool, for the small containers of a
//! definition.
template <class T> struct TcPoolAllocator {
    using value_type = T;
    TcPoolAllocator() noexcept = default;
    template <class U> TcPoolAllocator(const TcPoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t aCount) { return static_cast<T*>(AllocatePoolBlock(aCount * sizeof(T))); }
    void deallocate(T* aBlock, std::size_t aCount) noexcept { FreePoolBlock(aBlock, aCount * sizeof(T)); }
    template <class U> bool operator==(const TcPoolAllocator<U>&) const noexcept { return true; }
};

} // namespace vor
