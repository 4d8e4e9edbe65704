// Parameters of a data set's statement: named values with a type, set by
// callers before the data set opens or executes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_type.hpp"
#include "core/variant.hpp"
#include "db/db_errors.hpp"

namespace vor {

class TField;
class TStream;

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    explicit TParam(std::string aName = {}, TFieldType aType = ftUnknown, TParamType aParamType = ptInput)
        : Name(std::move(aName)), DataType(aType), ParamType(aParamType) {}

    std::string Name;
    TFieldType DataType;
    TParamType ParamType;

    const Variant& Value() const noexcept { return fValue; }
    void SetValue(const Variant& aValue) { fValue = aValue.IsNull() ? Variant::Null() : aValue; }
    Variant AsVariant() const { return fValue; }
    void SetAsVariant(const Variant& aValue) { SetValue(aValue); }
    bool IsNull() const noexcept { return fValue.IsNull(); }
    void Clear() noexcept { fValue = Variant::Null(); }

    std::string AsString() const { return fValue.AsString(); }
    void SetAsString(const std::string& aValue) { SetTyped(Variant(aValue), ftString); }
    int32_t AsInteger() const { return IsNull() ? 0 : fValue.AsInteger(); }
    void SetAsInteger(int32_t aValue) { SetTyped(Variant(aValue), ftInteger); }
    int64_t AsLargeInt() const { return IsNull() ? 0 : fValue.AsInt64(); }
    void SetAsLargeInt(int64_t aValue) { SetTyped(Variant(aValue), ftLargeint); }
    double AsFloat() const { return IsNull() ? 0.0 : fValue.AsDouble(); }
    void SetAsFloat(double aValue) { SetTyped(Variant(aValue), ftFloat); }
    int64_t AsCurrency() const { return IsNull() ? 0 : fValue.AsCurrency(); }
    void SetAsCurrency(int64_t aScaled) { SetTyped(Variant::FromCurrency(aScaled), ftCurrency); }
    TDateTime AsDateTime() const { return IsNull() ? 0.0 : fValue.AsDateTime(); }
    void SetAsDateTime(TDateTime aValue) { SetTyped(Variant::FromDateTime(aValue), ftDateTime); }
    bool AsBoolean() const { return !IsNull() && fValue.AsBoolean(); }
    void SetAsBoolean(bool aValue) { SetTyped(Variant(aValue), ftBoolean); }

    //! Takes the stream's remaining bytes as the value, with the given type
    //! (ftBlob for binary data).
    void LoadFromStream(TStream& aStream, TFieldType aType);
    //! Takes a field's value and type (null stays null).
    void AssignField(const TField& aField);
    void Assign(const TParam& aSource);

private:
    void SetTyped(Variant aValue, TFieldType aType) {
        fValue = std::move(aValue);
        if (DataType == ftUnknown) {
            DataType = aType;
        }
    }
    Variant fValue = Variant::Null();
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    TParam& CreateParam(TFieldType aType, std::string aName, TParamType aParamType = ptInput);
    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    TParam& Items(int aIndex) const;
    TParam& operator[](int aIndex) const { return Items(aIndex); }
    //! Case-insensitive, first match; nullptr when absent.
    TParam* FindParam(std::string_view aName) const noexcept;
    //! Raises EDatabaseError "Parameter \"%s\" not found".
    TParam& ParamByName(std::string_view aName) const;
    void Clear() noexcept { fItems.clear(); }
    //! Values by name from another collection (names missing there are kept).
    void AssignValues(const TParams& aSource);

private:
    std::vector<std::unique_ptr<TParam>> fItems;
};

} // namespace vor
