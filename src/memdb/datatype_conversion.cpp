// src/memdb/datatype_conversion.cpp
#include "memdb/datatype_conversion.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/exceptions.hpp"

namespace vor {

namespace {

//! Firebird's NUMERIC(18, 0): the widest exact integer, stored as BIGINT.
constexpr int32_t kBigIntDigits = 18;

// Any non-zero precision or scale makes the column a decimal. Firebird's catalogue keeps scale as
// a negative number, so both values are taken without their sign: precision 9 and scale -2 give
// ldDecimal with length 9 and scale 2. Only when both are zero does the plain type stand, with -1
// for the parts that do not apply.
TLogicalType ScaledOr(TLogicalDatatype aPlain, int32_t aScale, int32_t aPrecision) {
    if (aPrecision != 0 || aScale != 0) return {ldDecimal, std::abs(aPrecision), std::abs(aScale)};
    return {aPlain, -1, -1};
}

} // namespace

TLogicalType ConvertIBDatatypeToLogicalDatatype(int32_t aFieldType, int32_t aFieldLength, int32_t aFieldScale,
                                                int32_t aFieldPrecision, int32_t aBlobSubType) {
    // Which arguments count depends on the code: precision and scale for the exact numbers, length
    // for char and varchar, sub-type for blobs.
    switch (aFieldType) {
    case cIBSmallInt:
        return ScaledOr(ldSmallInt, aFieldScale, aFieldPrecision);
    case cIBInteger:
        return ScaledOr(ldInteger, aFieldScale, aFieldPrecision);
    case cIBInt64:
        // a plain BIGINT keeps all 64 bits as an 18-digit decimal
        if (aFieldPrecision == 0 && aFieldScale == 0) return {ldDecimal, kBigIntDigits, 0};
        // Precision or scale is non-zero here, so the ldInteger argument is never returned:
        // precision 18 with scale -4 gives a decimal of 18 digits, 4 of them after the point.
        return ScaledOr(ldInteger, aFieldScale, aFieldPrecision);
    case cIBFloat:
        return {ldFloat, -1, -1};
    case cIBDouble:
        if (aFieldScale > 0)
            RaiseInternalErrorFmt("_cFIBLib.ConvertIBDatatypeToLogicalDatatype",
                                  "Unsupported IB datatype, code %d.", {aFieldType});
        return {ldDouble, -1, -1};
    case cIBDate:
        return {ldDate, -1, -1};
    case cIBTime:
        return {ldTime, -1, -1};
    case cIBTimeStamp:
        return {ldTimeStamp, -1, -1};
    case cIBChar:
        return {ldChar, std::abs(aFieldLength), -1};
    case cIBVarChar:
        return {ldVarChar, std::abs(aFieldLength), -1};
    case cIBBlob:
        // Sub-type 1 is Firebird's text blob; every other sub-type is held as binary.
        return {aBlobSubType == 1 ? ldMemo : ldBlob, -1, -1};
    case cIBBoolean:
        return {ldLogical, -1, -1};
    // These two codes are known but have no logical counterpart, so they raise "Unsupported"; a
    // code that is not in the list at all raises "Undefined" below.
    case cIBQuad:
    case cIBDFloat:
        RaiseInternalErrorFmt("_lDatatype.ConvertIBDatatypeToLogicalDatatype",
                              "Unsupported IB datatype, code %d.", {aFieldType});
    default:
        RaiseInternalErrorFmt("_cFIBLib.ConvertIBDatatypeToLogicalDatatype",
                              "Undefined IB datatype, code %d.", {aFieldType});
    }
}

// Length and scale reach the text for Numeric, Char and Varchar only, and they are written as
// given. The caller must therefore pass real values for those three, because the -1 that means
// "does not apply" would be printed too. A decimal of 18 and 0 becomes "Numeric(18, 0)".
std::string ConvertLogicalDatatypeToSQLStr(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale) {
    switch (aDatatype) {
    case ldSmallInt:
        return "SmallInt";
    case ldInteger:
        return "Integer";
    case ldFloat:
        return "Float";
    case ldDouble:
        return "Double Precision";
    case ldDecimal:
        return Format("Numeric(%d, %d)", {aLength, aScale});
    case ldChar:
        return Format("Char(%d)", {aLength});
    case ldVarChar:
        return Format("Varchar(%d)", {aLength});
    // Text is Firebird's name for sub-type 1, so a column created from this text is read back from
    // the catalogue as ldMemo.
    case ldMemo:
        return "BLOB SUB_TYPE Text";
    case ldBlob:
        return "BLOB SUB_TYPE 0";
    case ldLogical:
        return "Boolean"; // Firebird 3 has a BOOLEAN type
    case ldDate:
        return "Date";
    case ldTime:
        return "Time";
    case ldTimeStamp:
        return "TimeStamp";
    }
    // Reached only by a value outside the enumeration, whose short code is an empty string in the
    // message. Leaving out a default label lets the compiler warn when a new datatype is not
    // handled.
    RaiseInternalErrorFmt("_cFIBLib.ConvertLogicalDatatypeToSQLStr", "Unhandled datatype %s.",
                          {LogicalDatatypeToStr(aDatatype)});
}

// Several field types share one result, so this does not undo LogicalDataTypeToTFieldType:
// ldDouble goes to ftFloat and returns as ldFloat, and ldDecimal goes to ftBCD and also returns as
// ldFloat. Length and scale are not delivered and must come from elsewhere.
TLogicalDatatype ConvertTFieldDataTypeToLogicalDataType(TFieldType aFieldType) {
    switch (aFieldType) {
    case ftString:
    case ftWideString:
        return ldVarChar;
    case ftSmallint:
        return ldSmallInt;
    // An unsigned 16-bit word reaches 65535, beyond a small integer's 32767, so it is widened to
    // ldInteger.
    case ftInteger:
    case ftWord:
        return ldInteger;
    case ftLargeint:
        return ldDecimal; // 64 bits do not fit ldInteger
    case ftBoolean:
        return ldLogical;
    case ftFloat:
    case ftBCD:
        return ldFloat;
    case ftCurrency:
        return ldDecimal;
    case ftDate:
        return ldDate;
    case ftTime:
        return ldTime;
    case ftDateTime:
        return ldTimeStamp;
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
        return ldBlob;
    case ftMemo:
    case ftWideMemo:
        return ldMemo;
    case ftFixedChar:
        return ldChar;
    default:
        RaiseInternalErrorFmt("_lDB.ConvertTFieldDataTypeToLogicalDataType", "Undefined datatype, code %d.",
                              {int(aFieldType)});
    }
}

TFieldType LogicalDataTypeToTFieldType(TLogicalDatatype aDatatype) {
    switch (aDatatype) {
    case ldSmallInt:
        return ftSmallint;
    case ldInteger:
        return ftInteger;
    case ldFloat:
    case ldDouble:
        return ftFloat;
    case ldDecimal:
        return ftBCD;
    case ldChar:
    case ldVarChar:
        return ftString;
    case ldMemo:
        return ftMemo;
    case ldBlob:
        return ftBlob;
    case ldLogical:
        return ftBoolean;
    case ldDate:
        return ftDate;
    case ldTime:
        return ftTime;
    case ldTimeStamp:
        return ftDateTime;
    }
    RaiseInternalErrorFmt("_lDB.LogicalDataTypeToTFieldType", "Undefined datatype, code %d.",
                          {int(aDatatype)});
}

// Unlike the logical conversion above, this one never raises. It also accepts ftAutoInc and
// ftFMTBcd, which that conversion refuses.
TmDatatype ConvertTFieldDataTypeToMemDBDataType(TFieldType aFieldType) noexcept {
    switch (aFieldType) {
    case ftString:
    case ftWideString:
        return mdtVarChar;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean: // held as 0/1: the memory database has no logical columns
        return mdtNumeric;
    case ftLargeint: // 64 bits are exact in the decimal's extended form
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return mdtDecimal;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return mdtDateTime;
    case ftBlob:
        return mdtBlob;
    case ftMemo:
    case ftWideMemo:
        return mdtMemo;
    case ftFixedChar:
        return mdtChar;
    default:
        return mdtUnknown;
    }
}

namespace {

// Decimals count as floating here because the display and edit formats treat them alike; the two
// integer types do not.
bool IsFloatingDatatype(TLogicalDatatype aDatatype) noexcept {
    return aDatatype == ldFloat || aDatatype == ldDouble || aDatatype == ldDecimal;
}

} // namespace

int32_t DefaultDisplayLength(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale) {
    switch (aDatatype) {
    case ldSmallInt:
        return 4;
    case ldInteger:
        return 12;
    case ldFloat:
    case ldDouble:
    case ldDecimal:
        // The three extra characters leave room beyond the digits, and 12 is the least width.
        // Length 10 and scale 2 give 15; a float with -1 for both comes to 1 and is raised to 12.
        return std::max(aLength + aScale + 3, 12);
    case ldChar:
    case ldVarChar: {
        // Long texts get a stepped width instead of their full length: 100 characters show 35, 50
        // show 25 and 30 show 20. The floor of 4 below keeps a Char(1) column readable.
        const int32_t length = aLength > 80   ? 35
                               : aLength > 60 ? 30
                               : aLength > 40 ? 25
                               : aLength > 25 ? 20
                                              : aLength;
        return std::max(length, 4);
    }
    case ldMemo:
        return 60;
    case ldBlob:
        return 30;
    case ldLogical:
        return 4;
    case ldDate:
        return 10;
    case ldTime:
        return 8;
    case ldTimeStamp:
        return 19;
    }
    return 0;
}

int32_t DefaultDisplayHeight(TLogicalDatatype aDatatype) {
    return aDatatype == ldMemo || aDatatype == ldBlob ? 3 : 1;
}

std::string DefaultDisplayFormat(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale) {
    if (!IsFloatingDatatype(aDatatype)) return {};
    // A scale of -1 is read as no fraction digits; a negative count would turn into a huge size_t.
    std::string format(static_cast<size_t>(std::max(aScale, 0)), '0');
    if (aScale > 0) format = "." + format;
    // The zero for the units is set only if there are digits before the point, so length 2 and
    // scale 2 give ".00".
    if (aLength - aScale > 0) format = "0" + format;
    // Each round adds one optional digit to the left of the units zero, with a comma before every
    // third. Length 10 and scale 2 start from "0.00" and run seven rounds, with commas at i = 3
    // and i = 6.
    for (int32_t i = 1; i <= aLength - aScale - 1; ++i) {
        if (i % 3 == 0) format = "," + format;
        format = "#" + format;
    }
    return format;
}

// Integers get a fixed mask whatever their length. For the others, length 5 and scale 2 give three
// optional digits and then an optional fraction part: "[-][#][#][#][{;.,;,}#[#]]".
std::string DefaultEditFormat(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale) {
    if (IsIntegerDatatype(aDatatype)) return "[[-]#*[#]]";
    if (!IsFloatingDatatype(aDatatype)) return {};
    std::string format;
    // Runs to one less than the scale because the first fraction digit is the mandatory # placed
    // after the separator.
    for (int32_t i = 0; i < aScale - 1; ++i)
        format += "[#]";
    if (aScale > 0) format = "[{;.,;,}#" + format + "]";
    std::string digits;
    for (int32_t i = 0; i < aLength - aScale; ++i)
        digits += "[#]";
    return "[-]" + digits + format;
}

} // namespace vor
