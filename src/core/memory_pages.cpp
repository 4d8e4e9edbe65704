// Advice to the kernel about the pages of a block of memory.
#include "core/memory_pages.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace vor {

void AdviseWholePages(const void* aMemory, size_t aCount, size_t aPageSize, int aAdvice) noexcept {
    const uintptr_t mask = ~(uintptr_t(aPageSize) - 1);
    const auto start = reinterpret_cast<uintptr_t>(aMemory);
    const uintptr_t from = (start + aPageSize - 1) & mask;
    const uintptr_t to = (start + aCount) & mask;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, aAdvice);
}

} // namespace vor
