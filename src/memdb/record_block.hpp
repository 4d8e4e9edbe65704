// src/memdb/record_block.hpp
//
// Reading and writing the parts of a record's block (see memory_record.hpp):
// values at unaligned places, the counts of char and varchar regions and the
// text of a varchar, inline or in a piece of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "memdb/memory_record.hpp"

namespace vor::record_block {

inline int32_t LoadInt32(const uint8_t* aPlace) noexcept {
    int32_t value;
    std::memcpy(&value, aPlace, 4);
    return value;
}
inline void StoreInt32(uint8_t* aPlace, int32_t aValue) noexcept {
    std::memcpy(aPlace, &aValue, 4);
}
inline uint8_t* LoadPointer(const uint8_t* aPlace) noexcept {
    uint8_t* value;
    std::memcpy(&value, aPlace, sizeof value);
    return value;
}
inline void StorePointer(uint8_t* aPlace, const void* aValue) noexcept {
    std::memcpy(aPlace, &aValue, sizeof aValue);
}
inline double LoadDouble(const uint8_t* aPlace) noexcept {
    double value;
    std::memcpy(&value, aPlace, 8);
    return value;
}

//! The count byte of a varchar whose text lies out of line.
inline constexpr uint8_t kOutOfLine = 0xFF;

inline int32_t LoadCount(const uint8_t* aBlock, const TcmColumn& aColumn) noexcept {
    return aColumn.fCountBytes == 1 ? aBlock[aColumn.fOffset_Size] : LoadInt32(aBlock + aColumn.fOffset_Size);
}
inline void StoreCount(uint8_t* aBlock, const TcmColumn& aColumn, int32_t aCount) noexcept {
    if (aColumn.fCountBytes == 1)
        aBlock[aColumn.fOffset_Size] = static_cast<uint8_t>(aCount);
    else
        StoreInt32(aBlock + aColumn.fOffset_Size, aCount);
}

//! The text of a varchar that is not null: inline, or in a piece that
//! starts with its count.
inline std::string_view VarCharText(const uint8_t* aBlock, const TcmColumn& aColumn) noexcept {
    const uint8_t count = aBlock[aColumn.fOffset_Size];
    const uint8_t* data = aBlock + aColumn.fOffset_Data;
    if (count != kOutOfLine) return {reinterpret_cast<const char*>(data), count};
    const uint8_t* piece = LoadPointer(data);
    return {reinterpret_cast<const char*>(piece + 4), static_cast<size_t>(LoadInt32(piece))};
}

} // namespace vor::record_block
