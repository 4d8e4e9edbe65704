/*
 * Turns a decoded page image into a complete PNG held in one string. EncodePng lays the rows out
 * in PNG's gray sense, deflates them in one go with zlib and then strings the signature and four
 * chunks together. PutChunk frames the chunks, and PutUInt32 gives the high-byte-first numbers
 * that the format asks for.
 */
#include "platform/documents/png_writer.hpp"

#include <zlib.h>

#include <cmath>

#include "core/exceptions.hpp"

namespace vor {

namespace {

void PutUInt32(std::string& aBytes, uint32_t aValue) {
    for (int shift = 24; shift >= 0; shift -= 8)
        aBytes.push_back(static_cast<char>((aValue >> shift) & 0xFF));
}

//! Length, type, data and the CRC of type and data.
void PutChunk(std::string& aPng, const char* aType, const std::string& aData) {
    PutUInt32(aPng, static_cast<uint32_t>(aData.size()));
    // Taken after the length is written, because the CRC covers type and data but not the length.
    const size_t start = aPng.size();
    aPng.append(aType, 4);
    aPng += aData;
    const auto* bytes = reinterpret_cast<const Bytef*>(aPng.data() + start);
    PutUInt32(aPng, static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(aPng.size() - start))));
}

} // namespace

std::string EncodePng(const TcRasterImage& aImage) {
    if (aImage.Width <= 0 || aImage.Height <= 0) RaiseUserError("An image without pixels cannot be shown.");
    const size_t rowBytes = aImage.RowBytes();
    // PNG gray has 0 for black: min-is-white samples are inverted. Every
    // row starts with its filter type (0, none).
    std::string raw;
    // One byte more per row for the filter type: a bilevel row of 100 pixels packs into 13 bytes
    // and takes 14 here.
    raw.reserve((rowBytes + 1) * static_cast<size_t>(aImage.Height));
    for (int32_t y = 0; y < aImage.Height; ++y) {
        raw.push_back('\0');
        const uint8_t* row = aImage.Samples.data() + static_cast<size_t>(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i)
            raw.push_back(static_cast<char>(aImage.MinIsWhite ? uint8_t(~row[i]) : row[i]));
    }
    // compressBound gives the worst case, so the buffer cannot be too small; compress2 then
    // overwrites size with the length really used, and the resize cuts the rest off.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        RaiseUserError("The image cannot be compressed.");
    compressed.resize(size);

    std::string header;
    PutUInt32(header, static_cast<uint32_t>(aImage.Width));
    PutUInt32(header, static_cast<uint32_t>(aImage.Height));
    header.push_back(static_cast<char>(aImage.BitsPerComponent));
    header.push_back(aImage.ColorSpace == TcRasterImage::TColorSpace::csRGB ? 2 : 0);
    header.append(3, '\0'); // deflate, adaptive filtering, no interlace
    std::string physical;
    // Pixels per inch become pixels per metre: 300 / 0.0254 is 11811.02, stored as 11811.
    PutUInt32(physical, static_cast<uint32_t>(std::lround(aImage.XDpi / 0.0254)));
    PutUInt32(physical, static_cast<uint32_t>(std::lround(aImage.YDpi / 0.0254)));
    physical.push_back('\1'); // per metre

    std::string png("\x89PNG\r\n\x1A\n", 8);
    // PNG fixes this order: IHDR first, pHYs before the image data, IEND last.
    PutChunk(png, "IHDR", header);
    PutChunk(png, "pHYs", physical);
    PutChunk(png, "IDAT", compressed);
    PutChunk(png, "IEND", "");
    return png;
}

} // namespace vor
