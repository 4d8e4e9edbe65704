// The field types of result columns, parameters, data-set fields and the
// type conversions of the in-memory database: one enumeration for every
// library, so that the database layer and the memory database agree on it.
#pragma once

#include <cstdint>

namespace vor {

//! The field-type enumeration shared by query fields, parameters, data sets and the memory database.
enum TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftArray,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftWideMemo,
};

} // namespace vor
