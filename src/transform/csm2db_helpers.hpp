// Helpers shared by the two halves of the physical-model-to-database script.
#pragma once

#include <string>

#include "core/strings.hpp"
#include "db/query.hpp"
#include "transform/schema_picture.hpp"

namespace vor::csm2db {

inline TNullableText NullableText(const TcQueryField& aField) {
    if (aField.IsNull()) return std::nullopt;
    return aField.AsString();
}

inline int32_t LengthOrNone(const TcQueryField& aField) {
    return aField.IsNull() ? -1 : aField.AsInteger();
}

inline std::string Text(const TcQuery& aQuery, const char* aField) {
    return Trim(aQuery.FieldByName(aField).AsString());
}

//! A construct of that kind holding the name is moved out of the way.
template <class T, class TRename>
void MoveAside(const TcfsConstructs<T>& aList, const std::string& aName, const T* aExcept, TRename aRename) {
    T* holder = aList.FindByIdentifier(aName);
    if (holder != nullptr && holder != aExcept) aRename(*holder, aList.GetUniqueIdentifier(*holder));
}

} // namespace vor::csm2db
