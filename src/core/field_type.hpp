// The field types of result columns, parameters, data-set fields and the
// type conversions of the in-memory database: one enumeration for every
// library, so that the database layer and the memory database agree on it,
// and the small classifications the layers make of them.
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

//! ftString, ftMemo, ftWideString, ftWideMemo.
bool IsTextFieldType(TFieldType aType) noexcept;
//! ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint.
bool IsIntegerFieldType(TFieldType aType) noexcept;
//! The types whose values stand between quotes when SQL text is generated.
bool IsQuotedFieldType(TFieldType aType) noexcept;

} // namespace vor
