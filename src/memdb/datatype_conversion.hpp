// src/memdb/datatype_conversion.hpp
//
// Conversions between the four ways a column type is described: the Firebird
// catalogue (RDB$FIELD_TYPE with sub-type, length, scale, precision), the data
// set layer's field types, the system's logical datatypes and the memory
// database's datatypes; and the SQL type text of a logical datatype.
//
// Firebird 3 types beyond the older catalogue: BIGINT (code 16 without a
// precision) becomes `ldDecimal` of 18 digits and scale 0, which Firebird
// creates as BIGINT again and the memory database holds exactly (a decimal is
// an 80-bit extended with a 64-bit mantissa), where `ldInteger` would cut it
// to 32 bits; BOOLEAN (code 23) becomes `ldLogical`, written as "Boolean", and
// a boolean field is held as a numeric 0/1 in the memory database, which has
// no logical columns.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "core/field_type.hpp"
#include "memdb/memdb_types.hpp"

namespace vor {

//! Firebird catalogue type codes (RDB$FIELDS.RDB$FIELD_TYPE).
constexpr int16_t cIBSmallInt = 7;
constexpr int16_t cIBInteger = 8;
constexpr int16_t cIBQuad = 9;
constexpr int16_t cIBFloat = 10;
constexpr int16_t cIBDFloat = 11;
constexpr int16_t cIBDate = 12;
constexpr int16_t cIBTime = 13;
constexpr int16_t cIBChar = 14;
constexpr int16_t cIBInt64 = 16;
constexpr int16_t cIBBoolean = 23;
constexpr int16_t cIBDouble = 27;
constexpr int16_t cIBTimeStamp = 35;
constexpr int16_t cIBVarChar = 37;
constexpr int16_t cIBBlob = 261;

struct TLogicalType {
    TLogicalDatatype Datatype;
    int32_t Length = -1; //!< characters of char/varchar, total digits of a decimal; -1 when it does not apply
    int32_t Scale = -1;  //!< digits after the point of a decimal; -1 when it does not apply
};

TLogicalType ConvertIBDatatypeToLogicalDatatype(int32_t aFieldType, int32_t aFieldLength, int32_t aFieldScale,
                                                int32_t aFieldPrecision, int32_t aBlobSubType);
std::string ConvertLogicalDatatypeToSQLStr(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale);
TLogicalDatatype ConvertTFieldDataTypeToLogicalDataType(TFieldType aFieldType);
TFieldType LogicalDataTypeToTFieldType(TLogicalDatatype aDatatype);
//! `mdtUnknown` for types the memory database cannot hold (callers leave them out).
TmDatatype ConvertTFieldDataTypeToMemDBDataType(TFieldType aFieldType) noexcept;
//! The same on a field definition's data type (the data-set layer's
//! `TFieldDef`, or anything else with a `DataType` field type).
template <class TDef>
requires requires(const TDef& aDef) {
    { aDef.DataType } -> std::convertible_to<TFieldType>;
}
TmDatatype ConvertFieldDefToMemDBDataType(const TDef& aFieldDef) noexcept {
    return ConvertTFieldDataTypeToMemDBDataType(aFieldDef.DataType);
}

// Display defaults of a column by its logical type, length and scale.

//! Characters a column shows by default.
int32_t DefaultDisplayLength(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale);
//! Lines: 3 for memos and blobs, else 1.
int32_t DefaultDisplayHeight(TLogicalDatatype aDatatype);
//! Number format of floats and decimals ("##,###,##0.00" for length 10, scale 2); empty for other types.
std::string DefaultDisplayFormat(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale);
//! Input mask of numbers; empty for other types.
std::string DefaultEditFormat(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale);

} // namespace vor
