// src/memdb/memdb_types.cpp
#include "memdb/memdb_types.hpp"

#include <bit>
#include <cstring>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace vor {

// This table and the two below are parallel and indexed by TmDatatype, so a new datatype needs an
// entry at the same place in each. Index 2, for example, reads mdtDecimal, Extended and AsDecimal.
// The unknown type and blobs have empty native and accessor names.
const std::array<const char*, cmDatatypeCount> cmDatatypeNames = {"mdtUnknown",  "mdtNumeric", "mdtDecimal",
                                                                  "mdtChar",     "mdtVarChar", "mdtLogical",
                                                                  "mdtDateTime", "mdtMemo",    "mdtBlob"};
const std::array<const char*, cmDatatypeCount> cmNativeTypeNames = {
    "", "Integer", "Extended", "String", "String", "Boolean", "TDateTime", "String", ""};
const std::array<const char*, cmDatatypeCount> cmAccessorNames = {
    "", "AsNumeric", "AsDecimal", "AsString", "AsString", "AsLogical", "AsDateTime", "AsString", ""};

namespace {

// Indexed by TLogicalDatatype, so the order must follow the enumeration; both conversions between
// code and datatype read this one table.
const std::array<const char*, cLogicalDatatypeCount> kLogicalCodes = {
    "SIN", "INT", "FLT", "DBL", "DEC", "CHR", "STR", "MEM", "BLB", "LOG", "DAT", "TIM", "STA"};

constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;
constexpr uint64_t kTopBit = uint64_t(1) << 63;

// Unlike a double, the 80-bit format stores the leading 1 of the mantissa explicitly, in bit 63.
struct TExtendedParts {
    uint64_t Mantissa;
    uint16_t Exponent; // biased, 15 bits
    bool Negative;
};

// Bytes 0 to 7 hold the mantissa, and bytes 8 and 9 the sign and exponent, in the machine's byte
// order. Copying with memcpy avoids any alignment demand on the byte array.
TExtendedParts Split(const TExtended& aValue) noexcept {
    TExtendedParts parts;
    std::memcpy(&parts.Mantissa, aValue.Bytes.data(), 8);
    uint16_t signExp;
    std::memcpy(&signExp, aValue.Bytes.data() + 8, 2);
    parts.Exponent = signExp & 0x7FFF;
    parts.Negative = (signExp & 0x8000) != 0;
    return parts;
}

// The exponent must already be biased and within 0 to 0x7FFF; higher bits are cut off without
// notice.
TExtended Join(uint64_t aMantissa, int aExponent, bool aNegative) noexcept {
    TExtended result;
    std::memcpy(result.Bytes.data(), &aMantissa, 8);
    const uint16_t signExp = static_cast<uint16_t>((aExponent & 0x7FFF) | (aNegative ? 0x8000 : 0));
    std::memcpy(result.Bytes.data() + 8, &signExp, 2);
    return result;
}

double FromBits(uint64_t aBits) noexcept {
    return std::bit_cast<double>(aBits);
}

} // namespace

std::string LogicalDatatypeToStr(TLogicalDatatype aDatatype) {
    // A value past the table gives an empty string instead of a read beyond its end.
    if (aDatatype >= cLogicalDatatypeCount) return {};
    return kLogicalCodes[aDatatype];
}

TLogicalDatatype StrToLogicalDatatype(std::string_view aCode) {
    for (int i = 0; i < cLogicalDatatypeCount; ++i)
        if (SameText(aCode, kLogicalCodes[i])) return static_cast<TLogicalDatatype>(i);
    RaiseInternalError("_cLib.StrToLogicalDatatype", "Unexpected conversion error.");
}

bool IsIntegerDatatype(TLogicalDatatype aDatatype) noexcept {
    return aDatatype == ldSmallInt || aDatatype == ldInteger;
}
// Relies on the enumeration listing the numeric types first, with ldDecimal as the last of them.
bool IsNumericDatatype(TLogicalDatatype aDatatype) noexcept {
    return aDatatype <= ldDecimal;
}
bool IsTextDatatype(TLogicalDatatype aDatatype) noexcept {
    return aDatatype == ldChar || aDatatype == ldVarChar || aDatatype == ldMemo;
}
bool IsDateTimeDatatype(TLogicalDatatype aDatatype) noexcept {
    return aDatatype == ldDate || aDatatype == ldTime || aDatatype == ldTimeStamp;
}
bool IsDateDatatype(TLogicalDatatype aDatatype) noexcept {
    return aDatatype == ldDate;
}

// The conversion is exact, since the 53 significant bits of a double fit into 64.
TExtended TExtended::FromDouble(double aValue) noexcept {
    const uint64_t bits = std::bit_cast<uint64_t>(aValue);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (exponent == 0x7FF) {
        // infinity keeps only the integer bit; a NaN keeps its payload and is quiet
        const uint64_t mantissa =
            fraction == 0 ? kTopBit : (kTopBit | (uint64_t(1) << 62) | (fraction << 11));
        return Join(mantissa, 0x7FFF, negative);
    }
    if (exponent == 0) {
        // Zero keeps its sign, and it must leave here because a shift by 64 below would be
        // undefined.
        if (fraction == 0) return Join(0, 0, negative);
        // a double denormal is a normal extended: shift its leading bit up
        const int shift = std::countl_zero(fraction);
        return Join(fraction << shift, kExtendedBias + 63 - 1074 - shift, negative);
    }
    // The implied leading 1 becomes the explicit top bit, the fraction moves up 11 places beneath
    // it, and the exponent changes its bias: 1.0 goes from 1023 to 16383.
    return Join(kTopBit | (fraction << 11), exponent - kDoubleBias + kExtendedBias, negative);
}

TExtended TExtended::FromInt64(int64_t aValue) noexcept {
    if (aValue == 0) return Join(0, 0, false);
    const bool negative = aValue < 0;
    // Negating as unsigned also covers INT64_MIN, whose magnitude 2^63 does not fit a signed
    // 64-bit integer.
    const uint64_t magnitude =
        negative ? (~static_cast<uint64_t>(aValue) + 1) : static_cast<uint64_t>(aValue);
    // Moves the leading bit to the top: 5 is shifted by 61 and gets the exponent 16383 + 2.
    const int shift = std::countl_zero(magnitude);
    return Join(magnitude << shift, kExtendedBias + 63 - shift, negative);
}

// Rounds to the nearest double, with ties going to the even one. Values too large become infinity
// and values too small become zero, both with their sign kept.
double TExtended::ToDouble() const noexcept {
    TExtendedParts parts = Split(*this);
    const uint64_t sign = parts.Negative ? kTopBit : 0;
    if (parts.Exponent == 0x7FFF) {
        const uint64_t payload = parts.Mantissa & ~kTopBit;
        if (payload == 0) return FromBits(sign | (uint64_t(0x7FF) << 52));
        // Setting the quiet bit also keeps the fraction non-zero when the payload sits wholly in
        // the 11 bits dropped; with a zero fraction the result would read as infinity.
        uint64_t fraction = (payload >> 11) | (uint64_t(1) << 51); // quiet NaN
        return FromBits(sign | (uint64_t(0x7FF) << 52) | fraction);
    }
    if (parts.Mantissa == 0) return FromBits(sign);
    // value = mantissa * 2^(exponent - bias - 63); exponent 0 counts as 1 (denormal)
    const int biased = parts.Exponent == 0 ? 1 : parts.Exponent;
    const int shift = std::countl_zero(parts.Mantissa);
    const uint64_t mantissa = parts.Mantissa << shift;
    int exp2 = biased - kExtendedBias - shift; // exponent of the leading bit
    if (exp2 > kDoubleBias) return FromBits(sign | (uint64_t(0x7FF) << 52));
    if (exp2 >= 1 - kDoubleBias) {
        // Of the 64 bits 53 are kept, and 0x400 is exactly half of the last one. 2^53 + 1 leaves a
        // rest of 0x400 with an even kept value, so it rounds down to 2^53.
        uint64_t kept = mantissa >> 11;
        const uint64_t rest = mantissa & 0x7FF;
        if (rest > 0x400 || (rest == 0x400 && (kept & 1))) ++kept;
        // Rounding up 53 one-bits carries into a 54th, so the value is halved and the exponent
        // raised, which may now overflow to infinity.
        if (kept == (uint64_t(1) << 53)) {
            kept >>= 1;
            ++exp2;
            if (exp2 > kDoubleBias) return FromBits(sign | (uint64_t(0x7FF) << 52));
        }
        return FromBits(sign | (uint64_t(exp2 + kDoubleBias) << 52) | (kept & ((uint64_t(1) << 52) - 1)));
    }
    // the result is a double denormal (or rounds to zero): fraction * 2^-1074
    const int denormShift = -1011 - exp2; // > 11
    // From 65 on the value is below half of the smallest denormal and rounds to zero.
    if (denormShift >= 65) return FromBits(sign);
    uint64_t kept, rest, half;
    // A shift by 64 is undefined in C++, so this case is split by hand: exactly half rounds to the
    // even zero, anything more to the smallest denormal.
    if (denormShift == 64) {
        kept = 0;
        rest = mantissa;
        half = kTopBit;
    } else {
        kept = mantissa >> denormShift;
        rest = mantissa & ((uint64_t(1) << denormShift) - 1);
        half = uint64_t(1) << (denormShift - 1);
    }
    if (rest > half || (rest == half && (kept & 1))) ++kept; // may carry into the smallest normal
    // A carry to 2^52 lands in the exponent field as 1, which is the correct encoding of the
    // smallest normal double.
    return FromBits(sign | kept);
}

// Succeeds only when the value is a whole number within range. On false aValue is left untouched;
// negative zero gives 0.
bool TExtended::ToInt64(int64_t& aValue) const noexcept {
    TExtendedParts parts = Split(*this);
    if (parts.Exponent == 0x7FFF) return false;
    if (parts.Mantissa == 0) {
        aValue = 0;
        return true;
    }
    const int biased = parts.Exponent == 0 ? 1 : parts.Exponent;
    const int shift = std::countl_zero(parts.Mantissa);
    const uint64_t mantissa = parts.Mantissa << shift;
    const int exp2 = biased - kExtendedBias - shift;
    if (exp2 < 0 || exp2 > 63) return false;
    // The magnitude is at least 2^63 here, and the only such value that fits is INT64_MIN itself.
    if (exp2 == 63) {
        if (!parts.Negative || mantissa != kTopBit) return false;
        aValue = INT64_MIN;
        return true;
    }
    const int fractionBits = 63 - exp2;
    // Any bit below the units place means a fraction: 2.5 has exp2 1, so its low 62 bits are
    // tested and found non-zero.
    if (fractionBits > 0 && (mantissa & ((uint64_t(1) << fractionBits) - 1)) != 0) return false;
    const uint64_t magnitude = mantissa >> fractionBits;
    aValue = parts.Negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Gives a total order that sorting can rely on: a NaN equals any other NaN and ranks above
// everything else, infinity included, and the two zeros are equal whatever their sign.
int CompareExtended(const TExtended& a, const TExtended& b) noexcept {
    // magnitude key: normalised exponent of the leading bit, then the mantissa
    struct Key {
        int Class; // 0 zero, 1 finite, 2 infinite, 3 NaN
        bool Negative;
        int Exp2;
        uint64_t Mantissa;
    };
    auto keyOf = [](const TExtended& v) {
        TExtendedParts parts = Split(v);
        Key key{1, parts.Negative, 0, 0};
        if (parts.Exponent == 0x7FFF) {
            key.Class = (parts.Mantissa & ~kTopBit) == 0 ? 2 : 3;
            return key;
        }
        if (parts.Mantissa == 0) {
            key.Class = 0;
            return key;
        }
        const int biased = parts.Exponent == 0 ? 1 : parts.Exponent;
        const int shift = std::countl_zero(parts.Mantissa);
        key.Mantissa = parts.Mantissa << shift;
        // The bias is left in, since these exponents are only compared with each other.
        key.Exp2 = biased - shift;
        return key;
    };
    const Key ka = keyOf(a), kb = keyOf(b);
    if (ka.Class == 3 || kb.Class == 3) return ka.Class == kb.Class ? 0 : (ka.Class == 3 ? 1 : -1);
    if (ka.Class == 0 && kb.Class == 0) return 0;
    // signed order: negative numbers first
    const int sa = ka.Class == 0 ? 0 : (ka.Negative ? -1 : 1);
    const int sb = kb.Class == 0 ? 0 : (kb.Negative ? -1 : 1);
    if (sa != sb) return sa < sb ? -1 : 1;
    int magnitude = 0;
    // Both signs are equal and non-zero here, so the classes can only be finite or infinite; two
    // infinities keep magnitude 0 and compare equal.
    if (ka.Class != kb.Class)
        magnitude = ka.Class < kb.Class ? -1 : 1;
    else if (ka.Class == 1) {
        if (ka.Exp2 != kb.Exp2)
            magnitude = ka.Exp2 < kb.Exp2 ? -1 : 1;
        else if (ka.Mantissa != kb.Mantissa)
            magnitude = ka.Mantissa < kb.Mantissa ? -1 : 1;
    }
    // Among negative numbers the larger magnitude is the smaller value: -3 against -2 has
    // magnitude 1 and returns -1.
    return sa < 0 ? -magnitude : magnitude;
}

} // namespace vor
