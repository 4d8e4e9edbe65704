// Format: the system's format texts ("%s", "%d", "%.2f", "%x", "%0:s", "%*d",
// "%%") applied to a list of arguments, as messages and generated texts use
// them throughout.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/variant.hpp"

namespace vor {

//! One argument of `Format`: a value with the kind it was given as.
class FormatArg {
public:
    FormatArg(int aValue) : fValue(aValue) {}
    FormatArg(unsigned aValue) : fValue(static_cast<int64_t>(aValue)) {}
    FormatArg(long aValue) : fValue(static_cast<int64_t>(aValue)) {}
    FormatArg(unsigned long aValue) : fValue(static_cast<int64_t>(aValue)) {}
    FormatArg(long long aValue) : fValue(static_cast<int64_t>(aValue)) {}
    FormatArg(unsigned long long aValue) : fValue(static_cast<int64_t>(aValue)) {}
    FormatArg(double aValue) : fValue(aValue) {}
    FormatArg(bool aValue) : fValue(aValue) {}
    FormatArg(char aValue) : fValue(std::string(1, aValue)) {}
    FormatArg(const char* aValue) : fValue(aValue) {}
    FormatArg(const std::string& aValue) : fValue(aValue) {}
    FormatArg(std::string_view aValue) : fValue(aValue) {}
    FormatArg(const Variant& aValue) : fValue(aValue) {}
    FormatArg(const void* aValue)
        : fValue(static_cast<int64_t>(reinterpret_cast<uintptr_t>(aValue))), fPointer(true) {}

    const Variant& Value() const { return fValue; }
    bool IsPointer() const { return fPointer; }

private:
    Variant fValue;
    bool fPointer = false;
};

using FormatArgs = std::initializer_list<FormatArg>;

std::string Format(std::string_view aFormat, FormatArgs aArgs);
std::string Format(std::string_view aFormat, std::span<const FormatArg> aArgs);
std::string Format(std::string_view aFormat, const std::vector<Variant>& aArgs);

//! Shortest text that reads back as the same double (15 significant digits,
//! as the system's FloatToStr), "." as the decimal separator.
std::string FloatToStr(double aValue);
//! Fixed number of decimals, with thousand separators when aThousands.
std::string FormatFloatFixed(double aValue, int aDecimals, bool aThousands = false);
//! An amount in the currency form of the formats in force (symbol, positive
//! and negative pattern, thousands), as "%m" writes it.
std::string FormatCurrency(double aValue, int aDecimals);

} // namespace vor
