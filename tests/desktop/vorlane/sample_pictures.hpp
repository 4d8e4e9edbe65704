// Pictures for the frames' tests, made byte by byte.
#pragma once

#include <cstdint>
#include <string>

namespace vor::test {

//! A little-endian TIFF of one bilevel frame, aWidth x aHeight, with its
//! pixels when aWithPixels (each byte aPixels: a set bit is black), else
//! with a strip of 16 bytes only (a picture that claims more than it holds).
inline std::string TiffOf(uint32_t aWidth, uint32_t aHeight, bool aWithPixels = true, char aPixels = '\0') {
    const uint32_t lStrip = aWithPixels ? (aWidth + 7) / 8 * aHeight : 16;
    std::string t("II*\0\x08\0\0\0", 8);
    const auto u16 = [&t](uint16_t v) { t += char(v & 0xFF), t += char(v >> 8); };
    const auto u32 = [&t](uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            t += char((v >> s) & 0xFF);
    };
    u16(8);
    const auto entry = [&](uint16_t aTag, uint16_t aType, uint32_t aValue) {
        u16(aTag), u16(aType), u32(1), u32(aValue);
    };
    entry(256, 4, aWidth);
    entry(257, 4, aHeight);
    entry(258, 3, 1);
    entry(259, 3, 1);
    entry(262, 3, 0);
    entry(273, 4, 200);
    entry(278, 4, aHeight);
    entry(279, 4, lStrip);
    u32(0);
    t.resize(200, '\0');
    t.resize(200 + lStrip, aWithPixels ? aPixels : '\0');
    return t;
}

//! A TIFF that claims aWidth x aHeight pixels and holds 16 bytes of them.
inline std::string TiffClaiming(uint32_t aWidth, uint32_t aHeight) {
    return TiffOf(aWidth, aHeight, false);
}

} // namespace vor::test
