/*
 * Provides the diagram's rounding, scale and colour arithmetic as functions without shared state;
 * numbers that fit no 32-bit result give a fixed value instead of an error.
 */
#include "diagram/diagram_types.hpp"

#include <algorithm>
#include <cmath>

namespace vor {

int32_t MulDiv(int32_t a, int32_t b, int32_t c) noexcept {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const int64_t num = product < 0 ? -product : product;
    const int64_t den = c < 0 ? -static_cast<int64_t>(c) : c;
    // Half the divisor is added to the magnitude and the sign restored afterwards: -5 × 1 / 2
    // gives (5 + 1) / 2 = 3, then -3.
    const int64_t q = (num + den / 2) / den;
    const int64_t r = negative ? -q : q;
    if (r > INT32_MAX || r < INT32_MIN) return -1;
    return static_cast<int32_t>(r);
}

int32_t RoundEven(double aValue) noexcept {
    const double r = std::nearbyint(aValue); // the default rounding mode: halves to even
    // Written as a negated range test so that NaN also ends in 0.
    if (!(r >= INT32_MIN && r <= INT32_MAX)) return 0;
    return static_cast<int32_t>(r);
}

TMulDiv TMulDiv::Reduced() const noexcept {
    TMulDiv r = *this;
    // 200/100 becomes 2/1 and 50/100 becomes 1/2, but 150/100 stays as it is.
    if (r.D != 0 && r.M % r.D == 0) r = {r.M / r.D, 1};
    if (r.M != 0 && r.D % r.M == 0) r = {1, r.D / r.M};
    return r;
}

TRect SpannedRect(QPoint a, QPoint b) noexcept {
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
}

QColor ToQColor(TColor aColor) noexcept {
    // Red is the lowest byte; bits above the third byte are ignored.
    return QColor(aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF);
}

TColor FromQColor(const QColor& aColor) noexcept {
    return aColor.red() | (aColor.green() << 8) | (aColor.blue() << 16);
}

} // namespace vor
