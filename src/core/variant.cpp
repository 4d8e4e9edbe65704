/*
 * Converts a variant between its kinds, compares two variants and turns currency into text and
 * back. The converters switch on the stored kind and read the member that kind uses: integers,
 * booleans and currency sit in the 64-bit integer, doubles and dates in the double, texts and
 * bytes in the string. An unassigned value converts to zero, false or an empty text, whereas null
 * gives an empty text but makes the other converters raise through `ConversionError`. Texts are
 * parsed on demand, so an unusable one fails when it is converted and not when it is stored.
 */
#include "core/variant.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace vor {

const char* VarTypeName(VarType aType) noexcept {
    switch (aType) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::Boolean:
        return "Boolean";
    case VarType::Integer:
        return "Integer";
    case VarType::Int64:
        return "Int64";
    case VarType::Double:
        return "Double";
    case VarType::Currency:
        return "Currency";
    case VarType::DateTime:
        return "Date";
    case VarType::String:
        return "String";
    case VarType::Bytes:
        return "Array Byte";
    }
    // Reached for a number outside the enumeration, which a cast could produce; the listed kinds
    // have returned above.
    return "Unknown";
}

// Dates count as numeric because they hold a double. Booleans do not, although they are stored as
// integers and convert to 0 or 1.
bool Variant::IsNumeric() const noexcept {
    switch (fType) {
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
    case VarType::DateTime:
        return true;
    default:
        return false;
    }
}

// Does not return, so a converter can end a branch with this call and no result. The message gives
// the stored kind first, then the asked one.
void Variant::ConversionError(VarType aTarget) const {
    throw EVariantError(Format("Could not convert variant of type (%s) into type (%s)",
                               {VarTypeName(fType), VarTypeName(aTarget)}));
}

// Splits the scaled value into whole units and ten-thousandths: 125000 gives 12 and 5000, and
// "5000" loses its zeros to make "12.5".
std::string CurrToStr(int64_t aScaled) {
    const bool negative = aScaled < 0;
    // Work in unsigned so that the smallest value does not overflow.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(aScaled) : uint64_t(aScaled);
    std::string result = std::to_string(magnitude / kCurrencyScale);
    uint64_t fraction = magnitude % kCurrencyScale;
    if (fraction != 0) {
        char digits[5];
        // The padding to four digits keeps the leading zeros that give the fraction its place:
        // 10050 has the fraction 50, printed as "0050" and trimmed to "005", hence "1.005".
        std::snprintf(digits, sizeof digits, "%04u", unsigned(fraction));
        std::string f(digits);
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        result += FormatSettings().DecimalSeparator;
        result += f;
    }
    return negative ? "-" + result : result;
}

// `__extension__` keeps pedantic builds quiet about the 128-bit type, which is not standard C++.
__extension__ typedef __int128 Int128;

// Reads an optional sign, digits and at most one separator, with blanks allowed only around the
// whole text. `aScaled` is written on success alone, so a caller's earlier value survives a failed
// parse.
bool TryStrToCurr(std::string_view aText, int64_t& aScaled) {
    std::string_view t = aText;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ')
        t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
        t.remove_suffix(1);
    if (t.empty()) return false;
    bool negative = false;
    if (t.front() == '-' || t.front() == '+') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return false;
    Int128 whole = 0;
    int64_t fraction = 0;
    int fractionDigits = 0;
    bool seenDigit = false, seenSeparator = false;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            seenDigit = true;
            if (!seenSeparator) {
                whole = whole * 10 + (c - '0');
                // Stops long before the 128-bit number could overflow on an endless row of digits.
                // The limit is one unit generous; the exact range test follows once the fraction
                // is added.
                if (whole > std::numeric_limits<int64_t>::max() / kCurrencyScale + 1) return false;
            } else if (fractionDigits < 4) {
                fraction = fraction * 10 + (c - '0');
                ++fractionDigits;
            } else if (fractionDigits == 4) {
                // Round half away from zero on the fifth decimal.
                if (c >= '5') fraction += 1;
                ++fractionDigits;
            }
        } else if ((c == '.' || c == FormatSettings().DecimalSeparator) && !seenSeparator) {
            // A point is accepted besides the configured separator. A second separator falls into
            // the branch below and fails the parse.
            seenSeparator = true;
        } else {
            return false;
        }
    }
    // Refuses texts such as "." or "-." that passed the loop without a digit; ".5" and "5." are
    // both accepted.
    if (!seenDigit) return false;
    // Scales a short fraction up to ten-thousandths: "12.5" has the fraction 5 with one digit,
    // which becomes 5000. The count reaches 5 once a rounding digit was read, hence the `min`.
    for (int i = std::min(fractionDigits, 4); i < 4; ++i)
        fraction *= 10;
    // A fraction rounded up to 10000 carries into the whole part here: "0.99995" gives 0 * 10000 +
    // 10000, which is 1. The sign is applied in 128 bits because the smallest 64-bit value has no
    // positive counterpart.
    Int128 value = whole * kCurrencyScale + fraction;
    if (negative) value = -value;
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
        return false;
    aScaled = static_cast<int64_t>(value);
    return true;
}

std::string Variant::AsString() const {
    switch (fType) {
    case VarType::Empty:
    case VarType::Null:
        return {};
    case VarType::Boolean:
        return fInt64 ? "True" : "False";
    case VarType::Integer:
    case VarType::Int64:
        return std::to_string(fInt64);
    case VarType::Double:
        return FloatToStr(fDouble);
    case VarType::Currency:
        return CurrToStr(fInt64);
    case VarType::DateTime: {
        // A value without time shows as a date, one without date as a time.
        if (TimeOf(fDouble) == 0) return DateToStr(fDouble);
        if (DateOf(fDouble) == 0) return TimeToStr(fDouble);
        return DateTimeToStr(fDouble);
    }
    case VarType::String:
    case VarType::Bytes:
        return fString;
    }
    return {};
}

static bool TryTextToInt64(std::string_view aText, int64_t& aValue) {
    return TryStrToInt64(aText, aValue);
}

// Fractions are rounded, not cut off. Null and byte values have no integer form and raise.
int64_t Variant::AsInt64() const {
    switch (fType) {
    case VarType::Empty:
        return 0;
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Int64:
        return fInt64;
    case VarType::Currency: {
        // Banker's rounding, as the system's currency-to-integer conversion.
        int64_t q = fInt64 / kCurrencyScale, r = fInt64 % kCurrencyScale;
        // An exact half goes to the even neighbour: 25000 (2.5) stays 2, 35000 (3.5) becomes 4 and
        // -35000 becomes -4. The remainder has the sign of the value, so at most one of the two
        // lines applies.
        if (r > kCurrencyScale / 2 || (r == kCurrencyScale / 2 && (q & 1))) ++q;
        if (r < -kCurrencyScale / 2 || (r == -kCurrencyScale / 2 && (q & 1))) --q;
        return q;
    }
    case VarType::Double:
    case VarType::DateTime: {
        double r = std::nearbyint(fDouble);
        // The test is written as a negation so that NaN, which fails both comparisons, raises too.
        // The upper bound is excluded because it is 2^63, one above the largest integer.
        if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) ConversionError(VarType::Int64);
        return static_cast<int64_t>(r);
    }
    case VarType::String: {
        int64_t v;
        // The integer parse comes first because a double cannot hold every 64-bit integer exactly.
        // A text like "3.5" takes the second way and is rounded as a double.
        if (TryTextToInt64(fString, v)) return v;
        double d;
        if (TryStrToFloat(fString, d)) return Variant(d).AsInt64();
        ConversionError(VarType::Int64);
    }
    default:
        ConversionError(VarType::Int64);
    }
}

int32_t Variant::AsInteger() const {
    int64_t v;
    // Catches the 64-bit error only to raise it again with Integer as the target, the kind the
    // caller asked for. The range test stands outside the `try` so that its own message is kept.
    try {
        v = AsInt64();
    } catch (const EVariantError&) {
        ConversionError(VarType::Integer);
    }
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EVariantError("Arithmetic overflow: value out of range for Integer");
    return static_cast<int32_t>(v);
}

double Variant::AsDouble() const {
    switch (fType) {
    case VarType::Empty:
        return 0;
    case VarType::Boolean:
        return fInt64 ? 1.0 : 0.0;
    case VarType::Integer:
    case VarType::Int64:
        return static_cast<double>(fInt64);
    case VarType::Currency:
        return static_cast<double>(fInt64) / kCurrencyScale;
    case VarType::Double:
    case VarType::DateTime:
        return fDouble;
    case VarType::String: {
        double d;
        if (TryStrToFloat(fString, d)) return d;
        ConversionError(VarType::Double);
    }
    default:
        ConversionError(VarType::Double);
    }
}

// Numbers are true when they are not zero. A text may be "True", "False" or a number, so "0" is
// false and "2" is true; other texts raise.
bool Variant::AsBoolean() const {
    switch (fType) {
    case VarType::Empty:
        return false;
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Currency:
        return fInt64 != 0;
    case VarType::Double:
    case VarType::DateTime:
        return fDouble != 0;
    case VarType::String: {
        if (SameText(fString, "True")) return true;
        if (SameText(fString, "False")) return false;
        double d;
        if (TryStrToFloat(fString, d)) return d != 0;
        ConversionError(VarType::Boolean);
    }
    default:
        ConversionError(VarType::Boolean);
    }
}

int64_t Variant::AsCurrency() const {
    switch (fType) {
    case VarType::Empty:
        return 0;
    case VarType::Currency:
        return fInt64;
    case VarType::Boolean:
        return fInt64 ? kCurrencyScale : 0;
    case VarType::Integer:
    case VarType::Int64:
        // Tested by division before multiplying, since the product itself could overflow.
        if (fInt64 > std::numeric_limits<int64_t>::max() / kCurrencyScale ||
            fInt64 < std::numeric_limits<int64_t>::min() / kCurrencyScale)
            ConversionError(VarType::Currency);
        return fInt64 * kCurrencyScale;
    case VarType::Double:
    case VarType::DateTime: {
        double scaled = std::nearbyint(fDouble * kCurrencyScale);
        if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
            ConversionError(VarType::Currency);
        return static_cast<int64_t>(scaled);
    }
    case VarType::String: {
        int64_t v;
        if (TryStrToCurr(fString, v)) return v;
        ConversionError(VarType::Currency);
    }
    default:
        ConversionError(VarType::Currency);
    }
}

// A text is tried as a date first and then as a plain number of days. Numeric kinds are taken as
// such a number through `AsDouble`.
TDateTime Variant::AsDateTime() const {
    switch (fType) {
    case VarType::String: {
        TDateTime d;
        if (TryStrToDateTime(fString, d)) return d;
        double f;
        if (TryStrToFloat(fString, f)) return f;
        ConversionError(VarType::DateTime);
    }
    case VarType::Null:
    case VarType::Bytes:
        ConversionError(VarType::DateTime);
    default:
        return AsDouble();
    }
}

bool Variant::Identical(const Variant& aOther) const noexcept {
    if (fType != aOther.fType) return false;
    switch (fType) {
    case VarType::Empty:
    case VarType::Null:
        return true;
    case VarType::Double:
    case VarType::DateTime:
        // Compares the bits, so 0.0 and -0.0 differ and a NaN equals its own copy, which `==` on
        // doubles would not give.
        return std::memcmp(&fDouble, &aOther.fDouble, sizeof fDouble) == 0;
    case VarType::String:
    case VarType::Bytes:
        return fString == aOther.fString;
    default:
        return fInt64 == aOther.fInt64;
    }
}

// Null and unassigned count as equal here, while `Identical` keeps them apart. Integers and
// currencies are compared among themselves as 64-bit integers to stay exact; other mixes go
// through `AsDouble`, so a text set against a number raises when it is not numeric.
int Variant::Compare(const Variant& aOther) const {
    const bool n1 = IsNull(), n2 = aOther.IsNull();
    if (n1 || n2) return n1 == n2 ? 0 : (n1 ? -1 : 1);
    auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if ((fType == VarType::String || fType == VarType::Bytes) &&
        (aOther.fType == VarType::String || aOther.fType == VarType::Bytes))
        return sign(fString.compare(aOther.fString), 0);
    const bool int1 = fType == VarType::Integer || fType == VarType::Int64 || fType == VarType::Boolean;
    const bool int2 = aOther.fType == VarType::Integer || aOther.fType == VarType::Int64 ||
                      aOther.fType == VarType::Boolean;
    if (int1 && int2) return sign(fInt64, aOther.fInt64);
    if (fType == VarType::Currency && aOther.fType == VarType::Currency) return sign(fInt64, aOther.fInt64);
    return sign(AsDouble(), aOther.AsDouble());
}

} // namespace vor
