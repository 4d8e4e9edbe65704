// The small value types of the diagram library: the scale fraction, the
// rounding the diagrams use, and the Qt forms of the shared rectangle and
// colour value (core/graphics_types.hpp).
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstdint>

#include "core/graphics_types.hpp"

namespace vor {

//! a × b / c with a 64-bit intermediate, rounded to the nearest integer,
//! halves away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) noexcept;
//! Rounds to the nearest integer, halves to the even neighbour.
int32_t RoundEven(double aValue) noexcept;

//! A scale: device = internal × M / D.
struct TMulDiv {
    int32_t M = 1;
    int32_t D = 1;
    //! The fraction reduced as the diagram stores it: (M / D, 1) when M is a
    //! multiple of D, then (1, D / M) when D is a multiple of M.
    TMulDiv Reduced() const noexcept;
    bool operator==(const TMulDiv&) const = default;
};

//! The rectangle's corner, its Qt form, and the rectangle spanned by two
//! corners, normalised.
inline QPoint TopLeft(const TRect& aRect) noexcept {
    return {aRect.Left, aRect.Top};
}
inline QRect ToQRect(const TRect& aRect) noexcept {
    return QRect(aRect.Left, aRect.Top, aRect.Width(), aRect.Height());
}
TRect SpannedRect(QPoint a, QPoint b) noexcept;

QColor ToQColor(TColor aColor) noexcept;
TColor FromQColor(const QColor& aColor) noexcept;

} // namespace vor
