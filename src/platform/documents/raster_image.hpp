// A page image decoded to samples: what the PDF writer embeds.
#pragma once

#include <cstdint>
#include <vector>

namespace vor {

//! The most pixels a page or picture may have to be decoded in colour
//! (an A4 page at 600 dpi in colour has about 35 million); larger ones
//! are refused before anything is allocated for them.
inline constexpr uint64_t kMaxDecodedColourPixels = uint64_t(1) << 26;

struct TcRasterImage {
    enum class TColorSpace { csGray, csRGB };
    int32_t Width = 0;
    int32_t Height = 0;
    TColorSpace ColorSpace = TColorSpace::csGray;
    //! 1 (bilevel, gray only) or 8.
    int BitsPerComponent = 8;
    //! Gray samples where 0 is white (a bilevel fax or scan); otherwise 0 is black.
    bool MinIsWhite = false;
    //! Pixels per inch; 72 where the image names no resolution.
    double XDpi = 72;
    double YDpi = 72;
    //! Height rows from the top, each `RowBytes` long, bits packed from the
    //! most significant one, components interleaved (R, G, B).
    std::vector<uint8_t> Samples;

    int Components() const noexcept { return ColorSpace == TColorSpace::csRGB ? 3 : 1; }
    size_t RowBytes() const noexcept {
        return (static_cast<size_t>(Width) * Components() * BitsPerComponent + 7) / 8;
    }
};

} // namespace vor
