// Field types of result columns, parameters and data-set fields, and the
// small classifications the layer and its callers make of them.
#pragma once

#include <cstdint>

#include "core/field_type.hpp"

namespace vor {

//! ftString, ftMemo, ftWideString, ftWideMemo.
bool IsTextFieldType(TFieldType aType) noexcept;
//! ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint.
bool IsIntegerFieldType(TFieldType aType) noexcept;
//! The types whose values stand between quotes when SQL text is generated.
bool IsQuotedFieldType(TFieldType aType) noexcept;

} // namespace vor
