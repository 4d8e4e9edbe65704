// Variant: the one dynamic value of the system (named variables, fields,
// parameters, the script engine). It converts between its kinds the way the
// stored data and the scripts expect: numbers and dates to and from text with
// a "." decimal separator, booleans as "True"/"False", currency with four
// decimals.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time.hpp"

namespace vor {

class Exception;

enum class VarType : uint8_t {
    Empty,
    Null,
    Boolean,
    Integer,
    Int64,
    Double,
    Currency,
    DateTime,
    String,
    Bytes
};

//! Name of a kind as conversion errors show it ("Integer", "String", …).
const char* VarTypeName(VarType aType) noexcept;

//! Currency is a 64-bit integer counting ten-thousandths.
constexpr int64_t kCurrencyScale = 10000;

class Variant {
public:
    Variant() noexcept : fType(VarType::Empty), fInt64(0) {}
    Variant(bool aValue) noexcept : fType(VarType::Boolean), fInt64(aValue ? 1 : 0) {}
    Variant(int aValue) noexcept : fType(VarType::Integer), fInt64(aValue) {}
    Variant(int64_t aValue) noexcept : fType(VarType::Int64), fInt64(aValue) {}
    Variant(long long aValue) noexcept : fType(VarType::Int64), fInt64(static_cast<int64_t>(aValue)) {}
    Variant(unsigned aValue) noexcept : fType(VarType::Int64), fInt64(aValue) {}
    Variant(unsigned long aValue) noexcept : fType(VarType::Int64), fInt64(static_cast<int64_t>(aValue)) {}
    Variant(double aValue) noexcept : fType(VarType::Double), fDouble(aValue) {}
    Variant(std::string aValue) noexcept : fType(VarType::String), fInt64(0), fString(std::move(aValue)) {}
    Variant(std::string_view aValue) : fType(VarType::String), fInt64(0), fString(aValue) {}
    Variant(const char* aValue) : fType(VarType::String), fInt64(0), fString(aValue ? aValue : "") {}

    static Variant Null() noexcept {
        Variant v;
        v.fType = VarType::Null;
        return v;
    }
    static Variant FromCurrency(int64_t aScaled) noexcept {
        Variant v(aScaled);
        v.fType = VarType::Currency;
        return v;
    }
    static Variant FromDateTime(TDateTime aValue) noexcept {
        Variant v(aValue);
        v.fType = VarType::DateTime;
        return v;
    }
    static Variant FromBytes(std::string aBytes) noexcept {
        Variant v(std::move(aBytes));
        v.fType = VarType::Bytes;
        return v;
    }

    VarType Type() const noexcept { return fType; }
    //! Null or unassigned.
    bool IsNull() const noexcept { return fType == VarType::Null || fType == VarType::Empty; }
    bool IsEmpty() const noexcept { return fType == VarType::Empty; }
    bool IsNumeric() const noexcept;
    bool IsText() const noexcept { return fType == VarType::String; }

    //! Text form; empty for null and unassigned.
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    //! Currency value scaled by `kCurrencyScale`.
    int64_t AsCurrency() const;
    TDateTime AsDateTime() const;
    //! The bytes of a string or byte value.
    const std::string& RawString() const noexcept { return fString; }

    //! Same kind and value (no conversion); the test used for "unchanged".
    bool Identical(const Variant& aOther) const noexcept;
    //! Compares by value: numbers numerically, texts case-sensitively; null
    //! sorts before everything.
    int Compare(const Variant& aOther) const;
    bool operator==(const Variant& aOther) const { return Compare(aOther) == 0; }

private:
    [[noreturn]] void ConversionError(VarType aTarget) const;

    VarType fType;
    union {
        int64_t fInt64;
        double fDouble;
    };
    std::string fString;
};

//! Raised when a value cannot be converted to the asked kind.
class EVariantError;

//! Currency text with four decimals at most, trailing zeros dropped ("12.5").
std::string CurrToStr(int64_t aScaled);
//! Parses a currency text ("12.50", "-3") into a scaled value; false on failure.
bool TryStrToCurr(std::string_view aText, int64_t& aScaled);

} // namespace vor
