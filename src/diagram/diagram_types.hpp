// The small value types of the diagram library: the scale fraction, the
// rounding the diagrams use, rectangles with exclusive right and bottom
// edges, and the platform's colour values ($00BBGGRR) with their Qt form.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstdint>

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

//! A rectangle whose Right and Bottom lie just outside it (Right = Left + width).
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const noexcept { return Right - Left; }
    int32_t Height() const noexcept { return Bottom - Top; }
    bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
    QPoint TopLeft() const noexcept { return {Left, Top}; }
    //! Whether the two share an area (touching edges do not count).
    bool Overlaps(const TRect& aOther) const noexcept;
    //! Whether the point lies inside (left and top inclusive).
    bool Contains(QPoint aPoint) const noexcept;
    TRect Translated(QPoint aDelta) const noexcept {
        return {Left + aDelta.x(), Top + aDelta.y(), Right + aDelta.x(), Bottom + aDelta.y()};
    }
    TRect United(const TRect& aOther) const noexcept;
    QRect ToQRect() const noexcept { return QRect(Left, Top, Width(), Height()); }
    static TRect FromBounds(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight) noexcept {
        return {aLeft, aTop, aLeft + aWidth, aTop + aHeight};
    }
    //! The rectangle spanned by two corners, normalised.
    static TRect Spanned(QPoint a, QPoint b) noexcept;
    bool operator==(const TRect&) const = default;
};

//! The platform's colour value: $00BBGGRR.
using TColor = int32_t;
constexpr TColor clBlack = 0;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clAqua = 0xFFFF00;
QColor ToQColor(TColor aColor) noexcept;
TColor FromQColor(const QColor& aColor) noexcept;

} // namespace vor
