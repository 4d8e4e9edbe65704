/*
 * Sorts field types into text, integer and quoted groups by fixed lists, so a type added to the
 * enumeration belongs to none of them until it is named here.
 */
#include "core/field_type.hpp"

namespace vor {

bool IsTextFieldType(TFieldType aType) noexcept {
    return aType == ftString || aType == ftMemo || aType == ftWideString || aType == ftWideMemo;
}

bool IsIntegerFieldType(TFieldType aType) noexcept {
    return aType == ftSmallint || aType == ftInteger || aType == ftWord || aType == ftAutoInc ||
           aType == ftLargeint;
}

bool IsQuotedFieldType(TFieldType aType) noexcept {
    switch (aType) {
    case ftString:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBlob:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftWideMemo:
        return true;
    // ftUnknown ends up here too and counts as unquoted.
    default:
        return false;
    }
}

} // namespace vor
