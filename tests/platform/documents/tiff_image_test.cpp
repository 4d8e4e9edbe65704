// Multi-page TIFFs split into single-frame ones and decoded again: every
// common form of page keeps its pixels, size and resolution, and images
// libtiff cannot read are refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "core/exceptions.hpp"
#include "platform/documents/png_writer.hpp"
#include "platform/documents/tiff_image.hpp"
#include "test_tiff.hpp"

namespace vor {
namespace {

using test::TTestFrame;

// Runs generated TIFFs through SplitTiffFrames, DecodeTiff and EncodePng and compares the results
// with the pixels they were made from. Frames come from test_tiff.hpp, and the small helpers here
// change a copy of one. For the refusals, bytes of a good file are overwritten in place:
// compressed data, the link between directories or the size tags. Refused images must raise EUser,
// and where the text is checked it has to start with the same words. The PNG part takes the
// written file apart chunk by chunk and inflates the rows again.
TTestFrame Tiled(TTestFrame aFrame) {
    aFrame.Tile = 16;
    return aFrame;
}

// 100 pixels per centimetre are 100 * 2.54 = 254 per inch, the value expected after decoding.
TTestFrame InCentimetres(TTestFrame aFrame) {
    aFrame.Resolution = 100;
    aFrame.Unit = RESUNIT_CENTIMETER;
    return aFrame;
}

TEST(TiffImage, EveryFrameBecomesATiffOfItsOwnWithItsPixels) {
    // Space and Dpi are what decoding has to report; a frame without resolution tags is expected
    // to report 72.
    struct TCase {
        const char* Name;
        TTestFrame Frame;
        TcRasterImage::TColorSpace Space;
        double Dpi;
    };
    const std::vector<TCase> cases = {
        {"bilevel G4, width not a multiple of 8", test::BilevelFrame(101, 37, 200),
         TcRasterImage::TColorSpace::csGray, 200},
        {"gray LZW without resolution", test::ByteFrame(40, 21, false), TcRasterImage::TColorSpace::csGray,
         72},
        {"RGB Deflate, resolution per cm", InCentimetres(test::ByteFrame(33, 18, true)),
         TcRasterImage::TColorSpace::csRGB, 254},
        {"RGB tiles", Tiled(test::ByteFrame(40, 20, true)), TcRasterImage::TColorSpace::csRGB, 72},
    };
    // The four forms share one file, so a tag carried over from one frame to the next while
    // splitting would show up in the comparisons.
    std::vector<TTestFrame> frames;
    for (const TCase& c : cases)
        frames.push_back(c.Frame);
    const std::vector<std::string> split = SplitTiffFrames(test::MakeTiff(frames));
    ASSERT_EQ(split.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const TTestFrame& frame = cases[i].Frame;
        // A single frame of its own: splitting it again gives one frame.
        EXPECT_EQ(SplitTiffFrames(split[i]).size(), 1u);
        // The split result is decoded, not the original file, so one comparison covers both
        // functions.
        const TcRasterImage image = DecodeTiff(split[i]);
        EXPECT_EQ(image.Width, int32_t(frame.Width));
        EXPECT_EQ(image.Height, int32_t(frame.Height));
        EXPECT_EQ(image.ColorSpace, cases[i].Space);
        EXPECT_EQ(image.BitsPerComponent, frame.Bits);
        // Bilevel samples are not inverted by decoding; the flag tells how to read them. That is
        // why they can be compared with frame.Pixels directly.
        EXPECT_EQ(image.MinIsWhite, frame.Photometric == PHOTOMETRIC_MINISWHITE);
        // The tolerance leaves room for rounding when the resolution is converted from
        // centimetres.
        EXPECT_NEAR(image.XDpi, cases[i].Dpi, 0.01);
        EXPECT_NEAR(image.YDpi, cases[i].Dpi, 0.01);
        // Samples must be packed like frame.Pixels whether the page was stored in strips or in
        // tiles, without the zeros that fill up the edge tiles.
        EXPECT_TRUE(image.Samples == frame.Pixels);
    }
}

TEST(TiffImage, AJpegFrameKeepsItsCompressedData) {
    TTestFrame frame = test::ByteFrame(48, 32, true);
    // ByteFrame sets Deflate and RGB; both are replaced, so MakeTiff takes the RGB rows and stores
    // them as YCbCr JPEG.
    frame.Compression = COMPRESSION_JPEG;
    frame.Photometric = PHOTOMETRIC_YCBCR;
    const std::string original = test::MakeTiff({frame});
    const std::vector<std::string> split = SplitTiffFrames(original);
    ASSERT_EQ(split.size(), 1u);
    // JPEG loses detail, so frame.Pixels cannot be the measure. Compressing the data anew while
    // splitting would most likely change the samples; copying it leaves them equal.
    const TcRasterImage before = DecodeTiff(original);
    const TcRasterImage after = DecodeTiff(split[0]);
    EXPECT_EQ(after.ColorSpace, TcRasterImage::TColorSpace::csRGB);
    EXPECT_EQ(after.Width, 48);
    EXPECT_TRUE(after.Samples == before.Samples) << "decoded alike: the same JPEG data and tables";
}

TEST(TiffImage, ImagesLibtiffCannotReadAreRefused) {
    const std::string good =
        test::MakeTiff({test::BilevelFrame(64, 64, 200), test::BilevelFrame(64, 64, 200)});
    // The first frame's compressed data follows the 8-byte header; the fax
    // decoder passes over bad codes, zlib does not.
    std::string badData = test::MakeTiff({test::ByteFrame(64, 64, true)});
    // Starts behind the 8-byte header, so the file still opens as a TIFF and fails when its data
    // is unpacked.
    for (size_t i = 8; i < 40; ++i)
        badData[i] = char(0xFF);
    std::string badLink = good;
    // The first directory's link to the next one points past the end.
    const uint32_t ifd =
        uint8_t(good[4]) | uint8_t(good[5]) << 8 | uint8_t(good[6]) << 16 | uint32_t(uint8_t(good[7])) << 24;
    // The file is read with the low byte first here. Bytes 4 to 7 gave the offset of the first
    // directory, which starts with its number of entries in two bytes.
    const uint16_t entries = uint8_t(good[ifd]) | uint8_t(good[ifd + 1]) << 8;
    // The link follows the 2-byte count and the 12-byte entries: with 10 entries it stands 122
    // bytes into the directory. Filled with 0x7F it points to about 2.1 thousand million, far
    // beyond this small file.
    const size_t link = ifd + 2 + entries * 12;
    for (size_t i = 0; i < 4; ++i)
        badLink[link + i] = char(0x7F);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no TIFF at all", "GIF89a and some more bytes"}, {"empty", ""},
        {"cut off", good.substr(0, good.size() / 2)},     {"damaged compressed data", badData},
        {"damaged link to the next frame", badLink},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        try {
            SplitTiffFrames(bytes);
            ADD_FAILURE() << "no error";
        } catch (const EUser& e) {
            // Searching back from position 0 can match only at the start, so this tests for a
            // prefix; the reason in the brackets may differ from case to case. An exception of a
            // type other than EUser is not caught and fails the test.
            EXPECT_EQ(e.Message().rfind("Cannot read the TIFF image (", 0), 0u) << e.Message();
        }
    }
    // The explicit length keeps the zero byte, without which the four-byte TIFF mark would be
    // incomplete. The letters behind it are then taken as the directory offset.
    EXPECT_THROW(DecodeTiff(std::string("II*\0garbage", 11)), EUser);
}

//! The first frame's tags set to aValue (SHORT or LONG entries), the rest as it stands.
std::string WithTags(std::string aTiff, const std::vector<std::pair<uint16_t, uint32_t>>& aTags) {
    // Reads two bytes, low byte first, from the copy being changed.
    auto at16 = [&](size_t i) { return uint16_t(uint8_t(aTiff[i]) | uint8_t(aTiff[i + 1]) << 8); };
    const uint32_t ifd = at16(4) | uint32_t(at16(6)) << 16;
    for (uint16_t e = 0; e < at16(ifd); ++e) {
        // An entry has its tag at byte 0, its type at 2 and its value at 8. Tags not in the file
        // are not added. A SHORT entry takes just the low two bytes of a value: 32768 is written
        // as 00 80, and a value above 65535 would lose its upper half.
        const size_t entry = ifd + 2 + e * 12;
        for (const auto& [tag, value] : aTags)
            if (at16(entry) == tag)
                for (size_t b = 0; b < (at16(entry + 2) == TIFF_SHORT ? 2u : 4u); ++b)
                    aTiff[entry + 8 + b] = char(value >> (8 * b));
    }
    return aTiff;
}

// A few hundred bytes that claim a page of a thousand million pixels are
// refused before anything is allocated for them, in both the reading and
// the splitting of pages.
TEST(TiffImage, AFrameClaimingMorePixelsThanItsDataHoldsIsRefused) {
    const std::string small = test::MakeTiff({test::ByteFrame(16, 16, true)});
    const std::string gray = test::MakeTiff({test::ByteFrame(16, 16, false)});
    const std::string fax = test::MakeTiff({test::BilevelFrame(16, 16, 200)});
    // The rows per strip are raised along with the height. The 16 rows of the small files fit one
    // strip, and the larger page then also claims a single strip, so the number of strips stays
    // consistent and the size itself has to be what is refused.
    auto claiming = [](const std::string& aTiff, uint32_t aWidth, uint32_t aHeight) {
        return WithTags(
            aTiff,
            {{TIFFTAG_IMAGEWIDTH, aWidth}, {TIFFTAG_IMAGELENGTH, aHeight}, {TIFFTAG_ROWSPERSTRIP, aHeight}});
    };
    // 32768 x 32768 RGB pixels would take 3 GiB. 8000 x 8000 are 64 million pixels or 192 million
    // bytes, and the fax page would unpack to 30000 rows of 3750 bytes.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"colour, 2^30 pixels", claiming(small, 32768, 32768)},
        {"colour, within the pixel limit", claiming(small, 8000, 8000)},
        {"gray, 2^30 pixels", claiming(gray, 32768, 32768)},
        {"fax, 30000 rows", claiming(fax, 30000, 30000)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_LT(bytes.size(), 2000u);
        // Each function is called on its own, so a check made in just one of them would not pass.
        for (const bool split : {false, true}) {
            try {
                if (split)
                    SplitTiffFrames(bytes);
                else
                    DecodeTiff(bytes);
                ADD_FAILURE() << "no error";
            } catch (const EUser& e) {
                EXPECT_EQ(e.Message().rfind("Cannot read the TIFF image (", 0), 0u) << e.Message();
            }
        }
    }
    // the untouched frames still read
    EXPECT_EQ(DecodeTiff(small).Width, 16);
    EXPECT_EQ(DecodeTiff(fax).Height, 16);
}

//! The chunks of a PNG file by type (IDAT joined), after checking the signature and every CRC.
std::map<std::string, std::string> PngChunks(const std::string& aPng) {
    std::map<std::string, std::string> chunks;
    EXPECT_EQ(aPng.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    // PNG numbers have the high byte first, unlike the TIFF numbers read above.
    auto number = [&](size_t aAt) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value << 8 | uint8_t(aPng[aAt + i]);
        return value;
    };
    // 12 bytes is the smallest chunk: length, type and CRC around no data, as in IEND.
    for (size_t at = 8; at + 12 <= aPng.size();) {
        const uint32_t length = number(at);
        const std::string type = aPng.substr(at + 4, 4);
        const auto* bytes = reinterpret_cast<const Bytef*>(aPng.data() + at + 4);
        // The CRC covers the type and the data but not the length field, hence the start at the
        // type and the 4 added to the length.
        EXPECT_EQ(number(at + 8 + length), uint32_t(crc32(0L, bytes, length + 4))) << type;
        chunks[type] += aPng.substr(at + 8, length);
        at += 12 + length;
    }
    return chunks;
}

TEST(PngWriter, PagesBecomePngFilesOfTheirSamples) {
    for (const TTestFrame& frame :
         {test::BilevelFrame(37, 11, 200), test::ByteFrame(9, 5, false), test::ByteFrame(6, 4, true)}) {
        const TcRasterImage image = DecodeTiff(test::MakeTiff({frame}));
        // Marks the form in a failure message: 11 for bilevel, 18 for gray and 38 for RGB.
        SCOPED_TRACE(image.Components() * 10 + image.BitsPerComponent);
        std::map<std::string, std::string> chunks = PngChunks(EncodePng(image));
        const std::string& header = chunks["IHDR"];
        ASSERT_EQ(header.size(), 13u);
        // Width and height are four bytes each, high byte first. The frames used here are smaller
        // than 256 pixels, so three zeros and one byte are enough.
        EXPECT_EQ(header.substr(0, 8), std::string("\0\0\0", 3) + char(frame.Width) +
                                           std::string("\0\0\0", 3) + char(frame.Height));
        EXPECT_EQ(int(header[8]), image.BitsPerComponent);
        // Colour type 2 is RGB and 0 is gray, which bilevel pages use as well, with a bit depth of
        // 1.
        EXPECT_EQ(int(header[9]), image.Components() == 3 ? 2 : 0);
        // The gray and RGB frames have no resolution tags, yet a pHYs chunk is expected for them
        // too.
        EXPECT_EQ(chunks.count("pHYs"), 1u);
        EXPECT_EQ(chunks.count("IEND"), 1u);
        // Each row is a filter byte (none) and the samples; bilevel pages are
        // min-is-white, PNG gray has 0 for black: the bits come inverted.
        std::string rows((image.RowBytes() + 1) * size_t(image.Height), '\0');
        // In: the room in rows; out: the bytes unpacked. Too much data makes uncompress fail, and
        // too little is caught by the size check below. The bilevel page has 5 bytes and a filter
        // byte per row, so 11 rows make 66.
        uLongf size = rows.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                             reinterpret_cast<const Bytef*>(chunks["IDAT"].data()), chunks["IDAT"].size()),
                  Z_OK);
        ASSERT_EQ(size, rows.size());
        for (int32_t y = 0; y < image.Height; ++y) {
            EXPECT_EQ(rows[size_t(y) * (image.RowBytes() + 1)], '\0');
            for (size_t i = 0; i < image.RowBytes(); ++i) {
                const uint8_t sample = image.Samples[size_t(y) * image.RowBytes() + i];
                // The complement is computed as an int and has to be cast back to a byte before
                // comparing: 0x00, eight white pixels, becomes 0xFF. Unused bits at the end of a
                // row are inverted with the rest.
                EXPECT_EQ(uint8_t(rows[size_t(y) * (image.RowBytes() + 1) + 1 + i]),
                          image.MinIsWhite ? uint8_t(~sample) : sample);
            }
        }
    }
    // A default-made image has no pixels and must be refused, not written as an empty PNG.
    EXPECT_THROW(EncodePng(TcRasterImage{}), EUser);
}

} // namespace
} // namespace vor
