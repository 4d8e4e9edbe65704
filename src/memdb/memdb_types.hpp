// src/memdb/memdb_types.hpp
//
// The column types of the memory database, the system's logical datatypes with
// their three-letter codes, and the 80-bit extended float that decimals are
// held and streamed in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vor {

//! Column types of the memory database; the ordinal is stored in streams.
enum TmDatatype : uint8_t {
    mdtUnknown = 0,
    mdtNumeric = 1,
    mdtDecimal = 2,
    mdtChar = 3,
    mdtVarChar = 4,
    mdtLogical = 5,
    mdtDateTime = 6,
    mdtMemo = 7,
    mdtBlob = 8,
};
constexpr int cmDatatypeCount = 9;

//! Names used by the generator of typed mapping code, indexed by `TmDatatype`.
extern const std::array<const char*, cmDatatypeCount> cmDatatypeNames;
extern const std::array<const char*, cmDatatypeCount> cmNativeTypeNames;
extern const std::array<const char*, cmDatatypeCount> cmAccessorNames;

//! The system's column types; each travels with a length and a scale.
enum TLogicalDatatype : uint8_t {
    ldSmallInt,
    ldInteger,
    ldFloat,
    ldDouble,
    ldDecimal,
    ldChar,
    ldVarChar,
    ldMemo,
    ldBlob,
    ldLogical,
    ldDate,
    ldTime,
    ldTimeStamp,
};
constexpr int cLogicalDatatypeCount = 13;

//! "SIN", "INT", ... in enumeration order.
std::string LogicalDatatypeToStr(TLogicalDatatype aDatatype);
//! Case-insensitive; an unknown code raises an internal error.
TLogicalDatatype StrToLogicalDatatype(std::string_view aCode);
bool IsIntegerDatatype(TLogicalDatatype aDatatype) noexcept;
bool IsNumericDatatype(TLogicalDatatype aDatatype) noexcept;
bool IsTextDatatype(TLogicalDatatype aDatatype) noexcept;
bool IsDateTimeDatatype(TLogicalDatatype aDatatype) noexcept;
bool IsDateDatatype(TLogicalDatatype aDatatype) noexcept;

//! An x87 80-bit extended float as stored: 64-bit mantissa with explicit
//! integer bit (little-endian), then 15-bit exponent and the sign bit.
//! Conversions are done bit by bit so that the result does not depend on the
//! platform's `long double`.
struct TExtended {
    std::array<uint8_t, 10> Bytes{};

    static TExtended FromDouble(double aValue) noexcept;
    //! Exact for every int64 (the mantissa has 64 bits).
    static TExtended FromInt64(int64_t aValue) noexcept;
    //! Rounded to nearest, ties to even; out of range gives +-infinity,
    //! pseudo-denormals and unnormals are read by their value, NaNs stay NaN.
    double ToDouble() const noexcept;
    //! True and the value when it is an integer within int64.
    bool ToInt64(int64_t& aValue) const noexcept;

    friend bool operator==(const TExtended&, const TExtended&) = default;
};

//! -1, 0, 1 by numeric value (NaN sorts after every number; -0 equals +0).
int CompareExtended(const TExtended& a, const TExtended& b) noexcept;

} // namespace vor
