// TIFF images made for the document tests and benchmark: frames of known
// pixels in the common forms of scanned pages, written with libtiff.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/platform_database.hpp"

namespace vor::test {

// Describes one TIFF page with its known pixels, for MakeTiff to write and a test to compare after
// decoding. BilevelFrame and ByteFrame fill in a frame; a caller may still change its tags, for
// instance the compression or the tile size, before handing it over. MakeTiff sends the frames
// through libtiff into a temporary file and returns its bytes. Pixels has to hold RowBytes() times
// Height bytes, since both the strip and the tile branch find a row by that distance.
struct TTestFrame {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint16_t Bits = 1;
    uint16_t Samples = 1;
    // With this setting a 0 bit is white and a 1 bit black.
    uint16_t Photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t Compression = COMPRESSION_CCITTFAX4;
    //! 0: no resolution tags.
    float Resolution = 0;
    // Written only together with a resolution above 0.
    uint16_t Unit = RESUNIT_INCH;
    //! Tiles of this size instead of strips (0: strips).
    uint32_t Tile = 0;
    //! The rows from the top, packed as libtiff decodes them.
    std::vector<uint8_t> Pixels;

    // Rows are padded to whole bytes: 101 bilevel pixels take (101 + 7) / 8 = 13 bytes, 33 RGB
    // pixels 99. The cast comes first so that the product is not computed in 32 bits.
    size_t RowBytes() const { return (size_t(Width) * Samples * Bits + 7) / 8; }
};

//! A bilevel page with a pattern of black runs, CCITT group 4.
inline TTestFrame BilevelFrame(uint32_t aWidth, uint32_t aHeight, float aDpi) {
    TTestFrame frame;
    frame.Width = aWidth;
    frame.Height = aHeight;
    frame.Resolution = aDpi;
    // All zero is a white page; the loop below sets the black bits. Runs are 5 pixels wide and
    // come back every 20 pixels, and the pattern shifts by 5 pixels every 3 rows. The leftmost
    // pixel is the highest bit of its byte, so x = 10 is bit 0x20 of byte 1.
    frame.Pixels.assign(frame.RowBytes() * aHeight, 0);
    for (uint32_t y = 0; y < aHeight; ++y)
        for (uint32_t x = 0; x < aWidth; ++x)
            if ((x / 5 + y / 3) % 4 == 0)
                frame.Pixels[y * frame.RowBytes() + x / 8] |= uint8_t(0x80 >> (x % 8));
    return frame;
}

//! An 8-bit gray (LZW) or RGB (Deflate) page with a gradient.
inline TTestFrame ByteFrame(uint32_t aWidth, uint32_t aHeight, bool aRGB) {
    TTestFrame frame;
    frame.Width = aWidth;
    frame.Height = aHeight;
    frame.Bits = 8;
    frame.Samples = aRGB ? 3 : 1;
    frame.Photometric = aRGB ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    frame.Compression = aRGB ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW;
    frame.Pixels.resize(frame.RowBytes() * aHeight);
    // The value wraps at 256. In a gray page 40 pixels wide, byte 40 starts row 1 and gets 40 * 7
    // + 13 = 293, stored as 37, so neighbouring rows differ.
    for (size_t i = 0; i < frame.Pixels.size(); ++i)
        frame.Pixels[i] = uint8_t(i * 7 + i / frame.RowBytes() * 13);
    return frame;
}

//! The bytes of a file as they stand.
inline std::string ReadFileBytes(const std::string& aPath) {
    // Binary mode keeps line-end bytes from being translated. A file that cannot be opened gives
    // an empty string.
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

//! The frames as one multi-page TIFF.
inline std::string MakeTiff(const std::vector<TTestFrame>& aFrames) {
    TempFolder folder("vor-tiff");
    const std::string path = folder.File("image.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("cannot create " + path);
    uint16_t page = 0;
    // The tags belong to the current directory, and TIFFWriteDirectory starts a new one, so they
    // are set again for each frame. They come before the pixels because libtiff lays out the
    // strips or tiles from them.
    for (const TTestFrame& frame : aFrames) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page++, static_cast<uint16_t>(aFrames.size()));
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, frame.Width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, frame.Height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, frame.Bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, frame.Samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, frame.Photometric);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, frame.Compression);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // JPEG in YCbCr: libtiff converts the RGB rows written.
        if (frame.Compression == COMPRESSION_JPEG && frame.Photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // At 0 the tags are left out altogether, which lets a test see what a reader assumes
        // without them.
        if (frame.Resolution > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, double(frame.Resolution));
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, double(frame.Resolution));
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, frame.Unit);
        }
        if (frame.Tile) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, frame.Tile);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, frame.Tile);
            // Tiles need pixels of whole bytes: RGB gives 3 * 8 / 8 = 3, while a single bit would
            // round down to 0.
            const size_t pixelBytes = size_t(frame.Samples) * frame.Bits / 8;
            std::vector<uint8_t> tile(size_t(frame.Tile) * frame.Tile * pixelBytes);
            for (uint32_t ty = 0; ty < frame.Height; ty += frame.Tile)
                for (uint32_t tx = 0; tx < frame.Width; tx += frame.Tile) {
                    // Tiles at the right and bottom edge are filled in part, and without clearing
                    // they would carry pixels of the tile before. At a width of 40 and tiles of
                    // 16, the third tile holds 8 columns of image and 8 of zeros.
                    std::fill(tile.begin(), tile.end(), 0);
                    // Rows lie frame.Tile pixels apart in the tile but RowBytes() bytes apart in
                    // the frame, hence the two different index sums.
                    for (uint32_t y = ty; y < std::min(ty + frame.Tile, frame.Height); ++y)
                        for (uint32_t x = tx; x < std::min(tx + frame.Tile, frame.Width); ++x)
                            for (size_t b = 0; b < pixelBytes; ++b)
                                tile[((y - ty) * frame.Tile + (x - tx)) * pixelBytes + b] =
                                    frame.Pixels[y * frame.RowBytes() + x * pixelBytes + b];
                    TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
                }
        } else {
            // A page of 37 rows becomes strips of 16, 16 and 5 rows. The scanlines are written
            // from the top down.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16u);
            for (uint32_t y = 0; y < frame.Height; ++y)
                TIFFWriteScanline(tiff, const_cast<uint8_t*>(frame.Pixels.data() + y * frame.RowBytes()), y,
                                  0);
        }
        // Finishes this frame's directory; the next frame's tags go into a new one.
        TIFFWriteDirectory(tiff);
    }
    // Closing writes out what libtiff still holds, so the file may be read only after it.
    TIFFClose(tiff);
    return ReadFileBytes(path);
}

} // namespace vor::test
