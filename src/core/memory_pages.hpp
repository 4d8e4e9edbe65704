// Advice to the kernel about the pages of a block of memory.
#pragma once

#include <cstddef>

namespace vor {

//! The size of a huge page (transparent huge pages on x86-64 and arm64).
inline constexpr size_t kHugePageSize = size_t(2) << 20;

//! Gives aAdvice (an madvise advice) for the whole pages of aPageSize bytes (a
//! power of two) that lie inside [aMemory, aMemory + aCount); the partial pages
//! at either end are left alone. Advice only: a kernel that refuses it loses nothing.
void AdviseWholePages(const void* aMemory, size_t aCount, size_t aPageSize, int aAdvice) noexcept;

} // namespace vor
