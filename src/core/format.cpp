/*
 * Turns numbers and format texts with placeholders into strings, using the separators and currency
 * patterns of FormatSettings(). The span form of Format does the work; the other two forms only
 * wrap their arguments for it. It walks the text once, copies plain characters and, for each
 * placeholder, reads the options, takes an argument, checks its type against the letter, converts
 * it and pads the result. A placeholder that cannot be read, lacks an argument or gets the wrong
 * type ends in Invalid, which throws EConvertError, so a partial text is not returned.
 */
#include "core/format.hpp"

#include <cmath>
#include <cstdio>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

// Builds its message with Format itself. That nested call has one %s and one string for it, so it
// cannot fail and come back here.
[[noreturn]] void Invalid(std::string_view aFormat) {
    throw EConvertError(Format("Format '%s' invalid or incompatible with argument", {std::string(aFormat)}));
}

// Goes by the type the value is stored under, not by what it could convert to: %d with a Double
// raises an error instead of rounding.
bool IsIntegral(const FormatArg& a) {
    switch (a.Value().Type()) {
    case VarType::Integer:
    case VarType::Int64:
        return true;
    default:
        return false;
    }
}

bool IsFloating(const FormatArg& a) {
    switch (a.Value().Type()) {
    case VarType::Double:
    case VarType::Currency:
    case VarType::DateTime:
        return true;
    default:
        return false;
    }
}

// Works leftwards from the decimal point, or from the end, so an insertion does not shift the
// positions still to come. A leading minus is not counted as a digit: "-123456" gets one
// separator, before 456, and none after the sign.
std::string Thousands(std::string aDigits) {
    const char sep = FormatSettings().ThousandSeparator;
    size_t start = (!aDigits.empty() && aDigits[0] == '-') ? 1 : 0;
    size_t dot = aDigits.find('.');
    size_t end = dot == std::string::npos ? aDigits.size() : dot;
    for (size_t i = end; i > start + 3; i -= 3)
        aDigits.insert(i - 3, 1, sep);
    return aDigits;
}

std::string WithDecimalSeparator(std::string aText) {
    const char sep = FormatSettings().DecimalSeparator;
    if (sep != '.')
        for (char& c : aText)
            if (c == '.') c = sep;
    return aText;
}

} // namespace

std::string FloatToStr(double aValue) {
    if (std::isnan(aValue)) return "NAN";
    if (std::isinf(aValue)) return aValue > 0 ? "INF" : "-INF";
    char buf[40];
    // %G drops trailing zeros and turns to exponent form below 0.0001 and from 1E15 on; 15 digits
    // print 0.1 as "0.1".
    std::snprintf(buf, sizeof buf, "%.15G", aValue);
    std::string s(buf);
    // Exponent form "1.5E+20" as the system writes it: "1.5E20", "1E-5".
    size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
        while (exp.size() > 1 && exp[0] == '0')
            exp.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + exp;
    }
    return WithDecimalSeparator(s);
}

std::string FormatFloatFixed(double aValue, int aDecimals, bool aThousands) {
    char buf[400];
    // The largest double has 309 digits before the point; with sign, point and the 18 decimals the
    // clamp allows, that is 329 characters, so the buffer is large enough.
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(aDecimals, 0, 18), aValue);
    std::string s(buf);
    // A small negative value can round to zero: -0.001 with two decimals comes out as "-0.00" and
    // loses its sign here, while "-0.01" keeps it.
    if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos))
        s.erase(0, 1);
    if (aThousands) s = Thousands(s);
    return WithDecimalSeparator(s);
}

std::string FormatCurrency(double aValue, int aDecimals) {
    const TFormatSettings& settings = FormatSettings();
    const std::string amount = FormatFloatFixed(std::fabs(aValue), aDecimals, true);
    const std::string& symbol = settings.CurrencyString;
    // Written as !(aValue < 0) so that NaN takes the positive patterns too. So does a negative
    // amount that rounds to zero, which would otherwise show a minus or parentheses around
    // nothing.
    if (!(aValue < 0) || amount.find_first_not_of("0.,") == std::string::npos) {
        switch (settings.CurrencyFormat) {
        case 0:
            return symbol + amount;
        case 1:
            return amount + symbol;
        case 3:
            return amount + " " + symbol;
        default:
            return symbol + " " + amount;
        }
    }
    switch (settings.NegCurrFormat) {
    case 0:
        return "(" + symbol + amount + ")";
    case 1:
        return "-" + symbol + amount;
    case 2:
        return symbol + "-" + amount;
    case 3:
        return symbol + amount + "-";
    case 4:
        return "(" + amount + symbol + ")";
    case 5:
        return "-" + amount + symbol;
    case 6:
        return amount + "-" + symbol;
    case 7:
        return amount + symbol + "-";
    case 8:
        return "-" + amount + " " + symbol;
    case 9:
        return "-" + symbol + " " + amount;
    case 10:
        return amount + " " + symbol + "-";
    case 11:
        return symbol + " " + amount + "-";
    case 13:
        return amount + "- " + symbol;
    case 14:
        return "(" + symbol + " " + amount + ")";
    case 15:
        return "(" + amount + " " + symbol + ")";
    default:
        return symbol + " -" + amount;
    }
}

std::string Format(std::string_view aFormat, std::span<const FormatArg> aArgs) {
    std::string out;
    out.reserve(aFormat.size() + 16);
    size_t argIndex = 0;
    size_t i = 0;
    auto nextArg = [&]() -> const FormatArg& {
        if (argIndex >= aArgs.size()) Invalid(aFormat);
        return aArgs[argIndex++];
    };
    while (i < aFormat.size()) {
        char c = aFormat[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= aFormat.size()) Invalid(aFormat);
        if (aFormat[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // %[index:][-][width][.precision]type
        auto readNumber = [&](int& aValue) -> bool {
            if (i < aFormat.size() && aFormat[i] == '*') {
                const FormatArg& a = nextArg();
                if (!IsIntegral(a)) Invalid(aFormat);
                aValue = static_cast<int>(a.Value().AsInt64());
                ++i;
                return true;
            }
            bool any = false;
            aValue = 0;
            while (i < aFormat.size() && aFormat[i] >= '0' && aFormat[i] <= '9') {
                aValue = aValue * 10 + (aFormat[i] - '0');
                // Tested after each digit, so aValue reaches 1000009 at most before the error and
                // the int cannot overflow.
                if (aValue > 100000) Invalid(aFormat);
                ++i;
                any = true;
            }
            return any;
        };
        int number = 0;
        bool left = false;
        int width = -1, precision = -1;
        // Digits here may be an argument index or the width, and only a ':' behind them tells
        // which. Without it the scan returns to this position, and the 5 of "%5d" is read again as
        // the width.
        size_t save = i;
        if (readNumber(number) && i < aFormat.size() && aFormat[i] == ':') {
            // An index also moves the running position: "%1:s %s" prints the second argument, then
            // the third. nextArg checks the bound.
            argIndex = static_cast<size_t>(number);
            ++i;
        } else {
            i = save;
        }
        if (i < aFormat.size() && aFormat[i] == '-') {
            left = true;
            ++i;
        }
        int w;
        if (readNumber(w)) width = w;
        if (i < aFormat.size() && aFormat[i] == '.') {
            ++i;
            // A point without digits means precision 0, which differs from none given (-1): "%.f"
            // prints no decimals, "%f" prints two.
            int p = 0;
            readNumber(p);
            precision = p;
        }
        if (i >= aFormat.size()) Invalid(aFormat);
        const char type = UpCase(aFormat[i]);
        ++i;
        const FormatArg& arg = nextArg();
        const Variant& v = arg.Value();
        std::string text;
        switch (type) {
        case 'D':
        case 'U': {
            if (!IsIntegral(arg)) Invalid(aFormat);
            int64_t n = v.AsInt64();
            if (type == 'U' && n < 0) n = static_cast<int64_t>(static_cast<uint32_t>(n));
            // Negating n + 1 and adding the 1 back as unsigned keeps the lowest int64_t from
            // overflowing; -5 becomes 4 + 1.
            std::string digits = std::to_string(n < 0 ? -(n + 1) + uint64_t(1) : uint64_t(n));
            // Precision is a minimum number of digits, and the sign comes on top: "%.3d" with -5
            // gives "-005".
            if (precision > 0)
                while (static_cast<int>(digits.size()) < precision)
                    digits.insert(digits.begin(), '0');
            text = (n < 0 ? "-" : "") + digits;
            break;
        }
        case 'X': {
            if (!IsIntegral(arg) && !arg.IsPointer()) Invalid(aFormat);
            int64_t n = v.AsInt64();
            // An Integer is cut to 32 bits before widening, so -1 becomes FFFFFFFF and not sixteen
            // F digits.
            uint64_t u = v.Type() == VarType::Integer ? uint64_t(uint32_t(n)) : uint64_t(n);
            text = IntToHex(u, precision > 0 ? precision : 0);
            break;
        }
        case 'P': {
            if (!arg.IsPointer() && !IsIntegral(arg)) Invalid(aFormat);
            text = IntToHex(static_cast<uint64_t>(v.AsInt64()), 16);
            break;
        }
        case 'F':
        case 'N':
        case 'M':
        case 'E':
        case 'G': {
            if (!IsFloating(arg) && !IsIntegral(arg)) Invalid(aFormat);
            const double d = v.AsDouble();
            if (type == 'F') {
                text = FormatFloatFixed(d, precision < 0 ? 2 : precision);
            } else if (type == 'N') {
                text = FormatFloatFixed(d, precision < 0 ? 2 : precision, true);
            } else if (type == 'M') {
                text = FormatCurrency(d, precision < 0 ? 2 : precision);
            } else if (type == 'E') {
                char buf[64];
                // printf counts the digits after the point, while precision here counts all
                // significant digits, hence the - 1: "%.3E" with 1234.5 gives 1.23E+003.
                std::snprintf(buf, sizeof buf, "%.*E",
                              (precision < 0 ? 15 : std::clamp(precision, 1, 18)) - 1, d);
                std::string s(buf);
                // The exponent has at least three digits: 1.0E+002.
                size_t e = s.find('E');
                std::string exp = s.substr(e + 2);
                while (exp.size() < 3)
                    exp.insert(exp.begin(), '0');
                text = WithDecimalSeparator(s.substr(0, e + 2) + exp);
            } else {
                if (precision < 0) {
                    text = FloatToStr(d);
                } else {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%.*G", std::clamp(precision, 1, 18), d);
                    text = WithDecimalSeparator(buf);
                }
            }
            break;
        }
        case 'S': {
            text = v.AsString();
            // For texts precision is an upper limit: "%.3s" with "abcdef" gives "abc".
            if (precision >= 0 && static_cast<int>(text.size()) > precision) text.resize(precision);
            break;
        }
        default:
            Invalid(aFormat);
        }
        // Width is a minimum, so longer text is not cut. "%5d" with 42 puts three blanks in front,
        // "%-5d" puts them behind.
        if (width > 0 && static_cast<int>(text.size()) < width) {
            std::string pad(width - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

std::string Format(std::string_view aFormat, FormatArgs aArgs) {
    return Format(aFormat, std::span<const FormatArg>(aArgs.begin(), aArgs.size()));
}

std::string Format(std::string_view aFormat, const std::vector<Variant>& aArgs) {
    // Converting from Variant leaves fPointer false, so %p accepts only integer values through
    // this form.
    std::vector<FormatArg> args(aArgs.begin(), aArgs.end());
    return Format(aFormat, std::span<const FormatArg>(args));
}

} // namespace vor
