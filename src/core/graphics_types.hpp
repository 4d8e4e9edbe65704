// The small drawing types the windows, the style guide and the diagrams
// share: a rectangle with exclusive right and bottom edges, the platform's
// colour value ($00BBGGRR) and the font style bits.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vor {

//! A rectangle whose Right and Bottom lie just outside it (Right = Left + width).
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const noexcept { return Right - Left; }
    int32_t Height() const noexcept { return Bottom - Top; }
    bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
    //! Whether the two share an area (touching edges do not count).
    bool Overlaps(const TRect& aOther) const noexcept {
        return std::max(Left, aOther.Left) < std::min(Right, aOther.Right) &&
               std::max(Top, aOther.Top) < std::min(Bottom, aOther.Bottom);
    }
    //! Whether a point (anything with x() and y()) lies inside, left and top inclusive.
    template <class P> bool Contains(const P& aPoint) const noexcept {
        return aPoint.x() >= Left && aPoint.x() < Right && aPoint.y() >= Top && aPoint.y() < Bottom;
    }
    template <class P> TRect Translated(const P& aDelta) const noexcept {
        return {Left + aDelta.x(), Top + aDelta.y(), Right + aDelta.x(), Bottom + aDelta.y()};
    }
    TRect United(const TRect& aOther) const noexcept {
        if (IsEmpty()) return aOther;
        if (aOther.IsEmpty()) return *this;
        return {std::min(Left, aOther.Left), std::min(Top, aOther.Top), std::max(Right, aOther.Right),
                std::max(Bottom, aOther.Bottom)};
    }
    static TRect FromBounds(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight) noexcept {
        return {aLeft, aTop, aLeft + aWidth, aTop + aHeight};
    }
    bool operator==(const TRect&) const = default;
};

//! A colour as 0x00BBGGRR; with the top byte 0x80 a system colour number.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

//! Font style bits: bold, italic, underline, strike-out (the diagram stream keeps them so).
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

} // namespace vor
