// Parameters of a data set's statement.
#include "db/dataset/params.hpp"

#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"

namespace vor {

// Fills and looks up statement parameters: a TParam holds a type and a value, and TParams owns the
// parameters and finds them by index or name. Values come from a stream, a field or another
// parameter, and each source sets DataType along with the value. LoadFromStream reads from the
// current position, so a 10-byte stream at position 4 gives 6 bytes.
void TParam::LoadFromStream(TStream& aStream, TFieldType aType) {
    std::string bytes;
    const int64_t remaining = aStream.Size() - aStream.Position();
    if (remaining > 0) {
        bytes.resize(static_cast<size_t>(remaining));
        aStream.ReadBuffer(bytes.data(), static_cast<size_t>(remaining));
    }
    DataType = aType;
    fValue = IsTextFieldType(aType) ? Variant(std::move(bytes)) : Variant::FromBytes(std::move(bytes));
}

void TParam::AssignField(const TField& aField) {
    DataType = aField.DataType();
    // The type is taken even from a null field, so a null parameter still has one.
    fValue = aField.IsNull() ? Variant::Null() : aField.AsVariant();
}

// The name is not copied, so the target can still be found under its own.
void TParam::Assign(const TParam& aSource) {
    DataType = aSource.DataType;
    ParamType = aSource.ParamType;
    fValue = aSource.fValue;
}

TParam& TParams::CreateParam(TFieldType aType, std::string aName, TParamType aParamType) {
    // Each parameter is a separate heap object, so the returned reference stays valid while the
    // list grows.
    fItems.push_back(std::make_unique<TParam>(std::move(aName), aType, aParamType));
    return *fItems.back();
}

TParam& TParams::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) {
        throw EDatabaseError(Format("Parameter index %d out of range", {aIndex}));
    }
    return *fItems[static_cast<size_t>(aIndex)];
}

// With duplicate names the earliest parameter wins.
TParam* TParams::FindParam(std::string_view aName) const noexcept {
    for (const auto& param : fItems) {
        if (SameText(param->Name, aName)) {
            return param.get();
        }
    }
    return nullptr;
}

TParam& TParams::ParamByName(std::string_view aName) const {
    TParam* param = FindParam(aName);
    if (!param) {
        throw EDatabaseError(Format("Parameter \"%s\" not found", {std::string(aName)}));
    }
    return *param;
}

// Parameters without a namesake in aSource keep what they had; extra ones in aSource are ignored.
void TParams::AssignValues(const TParams& aSource) {
    for (const auto& param : fItems) {
        if (const TParam* source = aSource.FindParam(param->Name)) {
            param->Assign(*source);
        }
    }
}

} // namespace vor
