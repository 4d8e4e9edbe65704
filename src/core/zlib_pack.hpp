// One zlib stream (RFC 1950) of a block of bytes, at a chosen level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vor {

//! The zlib level that compresses fastest, and zlib's default.
constexpr int kZlibFastest = 1;
constexpr int kZlibDefault = -1;

//! Packs aSize bytes at aData into aPacked with the given level (kZlibFastest
//! to 9, or kZlibDefault). False when zlib refuses; aPacked is then empty.
bool ZlibPack(const void* aData, size_t aSize, int aLevel, std::string& aPacked);

} // namespace vor
