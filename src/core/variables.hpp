// Named variables: the parameter bag passed between menus, forms, views,
// rules, workflow actions, web pages and scripts. Names are stored with their
// ASCII letters upper-cased and compared that way; values are variants. In a
// stream every value travels as text, so it comes back as a string variant.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/variant.hpp"

namespace vor {

class TcVariable {
public:
    explicit TcVariable(std::string_view aName);

    const std::string& Name() const noexcept { return fName; }
    void Clear() noexcept { fData = Variant::Null(); }
    bool IsNull() const noexcept { return fData.IsNull(); }

    // Readers give 0, false or "" for a null value, else the variant's
    // conversion (which raises `EVariantError` for a text that is no number).
    std::string AsString() const { return IsNull() ? std::string() : fData.AsString(); }
    //! The first character of `AsString`, or a space when it is empty.
    std::string AsChar() const;
    int32_t AsInteger() const { return IsNull() ? 0 : fData.AsInteger(); }
    int64_t AsInt64() const { return IsNull() ? 0 : fData.AsInt64(); }
    bool AsBoolean() const { return IsNull() ? false : fData.AsBoolean(); }
    //! Scaled by `kCurrencyScale`.
    int64_t AsCurrency() const { return IsNull() ? 0 : fData.AsCurrency(); }
    double AsExtended() const { return AsFloat(); }
    double AsFloat() const { return IsNull() ? 0 : fData.AsDouble(); }
    TDateTime AsDateTime() const { return IsNull() ? 0 : fData.AsDateTime(); }
    const Variant& AsVariant() const noexcept { return fData; }

    void SetAsString(std::string_view aValue) { fData = Variant(aValue); }
    void SetAsInteger(int32_t aValue) noexcept { fData = Variant(aValue); }
    void SetAsInt64(int64_t aValue) noexcept { fData = Variant(aValue); }
    void SetAsBoolean(bool aValue) noexcept { fData = Variant(aValue); }
    void SetAsCurrency(int64_t aScaled) noexcept { fData = Variant::FromCurrency(aScaled); }
    void SetAsExtended(double aValue) noexcept { fData = Variant(aValue); }
    void SetAsFloat(double aValue) noexcept { fData = Variant(aValue); }
    void SetAsDateTime(TDateTime aValue) noexcept { fData = Variant::FromDateTime(aValue); }
    void SetAsVariant(const Variant& aValue) { fData = aValue; }

    //! "NAME=value".
    std::string NameIsValue() const { return fName + "=" + AsString(); }
    //! Splits at the first "=" (both parts trimmed): the name (upper-cased)
    //! and a string value; without "=" the value is empty.
    void SetNameIsValue(std::string_view aText);

private:
    Variant fData = Variant::Null();
    std::string fName;
};

class TcVariables {
public:
    TcVariables() = default;
    TcVariables(const TcVariables&) = delete;
    TcVariables& operator=(const TcVariables&) = delete;

    int32_t Count() const noexcept { return static_cast<int32_t>(fList.size()); }
    //! Raises `EListError` outside 0 to Count - 1.
    TcVariable& Variable(int32_t aIndex) const;
    //! Raises the developer error "Variable %s not found." unless
    //! `AddOnNonExistence`, which creates the variable.
    TcVariable& ByName(std::string_view aName);
    TcVariable& GetByName(std::string_view aName) { return ByName(aName); }
    //! nullptr when absent (never creates).
    TcVariable* FindVariable(std::string_view aName) const noexcept;
    bool HasVariable(std::string_view aName) const noexcept { return FindVariable(aName) != nullptr; }

    bool AddOnNonExistence() const noexcept { return fAddOnNonExistence; }
    void SetAddOnNonExistence(bool aValue) noexcept { fAddOnNonExistence = aValue; }
    bool IgnoreDuplicates() const noexcept { return fIgnoreDuplicates; }
    void SetIgnoreDuplicates(bool aValue) noexcept { fIgnoreDuplicates = aValue; }

    //! A new null variable; an existing name is returned under
    //! `IgnoreDuplicates`, else raises "Variable %s already exists.".
    TcVariable& AddVariable(std::string_view aName);
    TcVariable& Add(std::string_view aName, std::string_view aValue);
    TcVariable& Add(std::string_view aName, const char* aValue) {
        return Add(aName, std::string_view(aValue));
    }
    TcVariable& Add(std::string_view aName, int32_t aValue);
    //! Takes a ready-made variable as it is (no name check).
    TcVariable& Add(std::unique_ptr<TcVariable> aVariable);
    //! A variable named and valued by a "name=value" text (no duplicate check).
    TcVariable& AddNameIsValue(std::string_view aText);
    TcVariable& AddOrUpdate(std::string_view aName, std::string_view aValue);

    void Delete(std::string_view aName);
    //! Removes and frees the variable; nothing happens when it is not in the bag.
    void Delete(const TcVariable* aVariable);
    void Clear() noexcept { fList.clear(); }

    //! Adds each variable of the other bag with a copy of its value.
    void AddVariables(const TcVariables& aVariables);
    void Assign(const TcVariables& aVariables);
    //! Clears, then adds each "name=value" line with a string value.
    void Assign(const TStringList& aStrings);
    //! Overwrites the values of names present here, adds the others.
    void Merge(const TcVariables& aVariables);

    //! int32 count, then per variable: name (stream string), a byte 1 when
    //! null, else 0 followed by the value as a stream string.
    void SaveToStream(TStream& aStream) const;
    //! Adds the variables read (the bag is not cleared first).
    void LoadFromStream(TStream& aStream);

    auto begin() const noexcept { return fList.begin(); }
    auto end() const noexcept { return fList.end(); }

private:
    std::vector<std::unique_ptr<TcVariable>> fList;
    bool fAddOnNonExistence = false;
    bool fIgnoreDuplicates = false;
};

} // namespace vor
