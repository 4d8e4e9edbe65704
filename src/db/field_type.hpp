// Field types of result columns, parameters and data-set fields, and the
// small classifications the layer and its callers make of them.
#pragma once

#include <cstdint>

namespace vor {

//! The field-type enumeration shared by query fields, parameters and data sets.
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
