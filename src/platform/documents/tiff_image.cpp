#include "platform/documents/tiff_image.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/exceptions.hpp"

namespace vor {

namespace {

// More pixels than this in one frame are refused before anything is
// allocated for them (a 600-dpi A0 scan has about 650 million).
constexpr uint64_t kMaxPixels = uint64_t(1) << 30;
// Frames that go through libtiff's RGBA reader take 7 bytes a pixel while
// they are decoded: they get a lower limit (an A4 page at 600 dpi in colour
// has about 35 million pixels).
constexpr uint64_t kMaxColourPixels = kMaxDecodedColourPixels;
// The most libtiff may allocate in one piece while it reads a frame.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(1) << 30;

// The buffer one libtiff handle reads from (Data) or writes to (Out), and
// the first error libtiff reported on it.
struct TMemoryFile {
    const uint8_t* Data = nullptr;
    std::string* Out = nullptr;
    uint64_t Size = 0;
    uint64_t Pos = 0;
    std::string Error;
};

TMemoryFile& FileOf(thandle_t aHandle) {
    return *static_cast<TMemoryFile*>(aHandle);
}

tmsize_t ReadProc(thandle_t aHandle, void* aBuffer, tmsize_t aCount) {
    TMemoryFile& file = FileOf(aHandle);
    if (aCount <= 0) return 0;
    const uint64_t available = file.Pos < file.Size ? file.Size - file.Pos : 0;
    const uint64_t count = std::min<uint64_t>(available, static_cast<uint64_t>(aCount));
    const uint8_t* data = file.Out ? reinterpret_cast<const uint8_t*>(file.Out->data()) : file.Data;
    if (count) std::memcpy(aBuffer, data + file.Pos, count);
    file.Pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t aHandle, void* aBuffer, tmsize_t aCount) {
    TMemoryFile& file = FileOf(aHandle);
    if (!file.Out || aCount < 0) return -1;
    const uint64_t end = file.Pos + static_cast<uint64_t>(aCount);
    if (end > file.Out->size()) file.Out->resize(end);
    if (aCount) std::memcpy(file.Out->data() + file.Pos, aBuffer, static_cast<size_t>(aCount));
    file.Pos = end;
    file.Size = std::max(file.Size, end);
    return aCount;
}

toff_t SeekProc(thandle_t aHandle, toff_t aOffset, int aWhence) {
    TMemoryFile& file = FileOf(aHandle);
    int64_t base = 0;
    if (aWhence == SEEK_CUR) base = static_cast<int64_t>(file.Pos);
    if (aWhence == SEEK_END) base = static_cast<int64_t>(file.Size);
    // A negative offset arrives as its two's complement.
    const int64_t target = base + static_cast<int64_t>(aOffset);
    if (target < 0) return static_cast<toff_t>(-1);
    file.Pos = static_cast<uint64_t>(target);
    return file.Pos;
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t aHandle) {
    return FileOf(aHandle).Size;
}

int MapProc(thandle_t aHandle, void** aBase, toff_t* aSize) {
    TMemoryFile& file = FileOf(aHandle);
    if (file.Out) return 0;
    *aBase = const_cast<uint8_t*>(file.Data);
    *aSize = file.Size;
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// The first error is kept; the routine libtiff names with it says nothing
// to a user.
int OnError(TIFF*, void* aUserData, const char*, const char* aFormat, va_list aArgs) {
    TMemoryFile& file = *static_cast<TMemoryFile*>(aUserData);
    if (file.Error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, aFormat, aArgs);
        file.Error = text;
    }
    return 1;
}

// Warnings (unknown tags, odd but readable values) change nothing here.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// One libtiff handle over memory, with its errors kept to itself.
class TTiff {
public:
    //! Reads aBytes (which must outlive this object).
    explicit TTiff(std::string_view aBytes) {
        fFile.Data = reinterpret_cast<const uint8_t*>(aBytes.data());
        fFile.Size = aBytes.size();
        Open("r");
    }
    //! Writes a new TIFF into aOut.
    explicit TTiff(std::string& aOut) {
        aOut.clear();
        fFile.Out = &aOut;
        Open("w");
    }
    ~TTiff() {
        if (fTiff) TIFFClose(fTiff);
    }
    TTiff(const TTiff&) = delete;
    TTiff& operator=(const TTiff&) = delete;

    TIFF* Handle() const noexcept { return fTiff; }
    const std::string& Error() const noexcept { return fFile.Error; }

    //! Writes the directory and closes the handle; the buffer then holds the file.
    void Finish() {
        const bool written = TIFFWriteDirectory(fTiff) != 0;
        TIFFClose(fTiff);
        fTiff = nullptr;
        if (!written || !fFile.Error.empty()) FailWrite("the directory was not written");
    }

    [[noreturn]] void Fail(const std::string& aWhat) const {
        RaiseUserErrorFmt("Cannot read the TIFF image (%s).", {fFile.Error.empty() ? aWhat : fFile.Error});
    }
    [[noreturn]] void FailWrite(const std::string& aWhat) const {
        RaiseUserErrorFmt("Cannot write the TIFF image (%s).", {fFile.Error.empty() ? aWhat : fFile.Error});
    }

private:
    void Open(const char* aMode) {
        std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &fFile);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &fFile);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
        fTiff = TIFFClientOpenExt("memory", aMode, &fFile, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc, options.get());
        if (!fTiff) {
            if (fFile.Out) FailWrite("no handle");
            Fail("not a TIFF image");
        }
    }

    TMemoryFile fFile;
    TIFF* fTiff = nullptr;
};

uint16_t Get16(TIFF* aTiff, uint32_t aTag) {
    uint16_t value = 0;
    TIFFGetFieldDefaulted(aTiff, aTag, &value);
    return value;
}

uint32_t Get32(TIFF* aTiff, uint32_t aTag) {
    uint32_t value = 0;
    TIFFGetFieldDefaulted(aTiff, aTag, &value);
    return value;
}

//! Pixels per inch from a resolution tag and the resolution unit.
double DotsPerInch(TIFF* aTiff, uint32_t aTag) {
    float value = 0;
    if (!TIFFGetField(aTiff, aTag, &value)) return 72;
    const uint16_t unit = Get16(aTiff, TIFFTAG_RESOLUTIONUNIT);
    double dpi = value;
    if (unit == RESUNIT_CENTIMETER)
        dpi *= 2.54;
    else if (unit != RESUNIT_INCH)
        return 72;
    return std::isfinite(dpi) && dpi > 0 ? dpi : 72;
}

// The tags of a frame that a single-frame copy keeps. Codec tags are copied
// only with their own compression: libtiff knows them only then.
void CopyTags(TIFF* aIn, TIFF* aOut) {
    auto copy16 = [&](uint32_t aTag) {
        uint16_t value;
        if (TIFFGetField(aIn, aTag, &value)) TIFFSetField(aOut, aTag, value);
    };
    auto copy32 = [&](uint32_t aTag) {
        uint32_t value;
        if (TIFFGetField(aIn, aTag, &value)) TIFFSetField(aOut, aTag, value);
    };
    auto copyFloat = [&](uint32_t aTag) {
        float value;
        if (TIFFGetField(aIn, aTag, &value)) TIFFSetField(aOut, aTag, static_cast<double>(value));
    };
    auto copyText = [&](uint32_t aTag) {
        char* value;
        if (TIFFGetField(aIn, aTag, &value)) TIFFSetField(aOut, aTag, value);
    };
    auto copyBytes = [&](uint32_t aTag) {
        uint32_t count;
        void* data;
        if (TIFFGetField(aIn, aTag, &count, &data)) TIFFSetField(aOut, aTag, count, data);
    };
    for (uint32_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH})
        copy32(tag);
    for (uint32_t tag :
         {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC,
          TIFFTAG_PLANARCONFIG, TIFFTAG_FILLORDER, TIFFTAG_ORIENTATION, TIFFTAG_RESOLUTIONUNIT,
          TIFFTAG_SAMPLEFORMAT, TIFFTAG_THRESHHOLDING, TIFFTAG_INKSET, TIFFTAG_YCBCRPOSITIONING})
        copy16(tag);
    if (TIFFIsTiled(aIn)) {
        copy32(TIFFTAG_TILEWIDTH);
        copy32(TIFFTAG_TILELENGTH);
    } else {
        TIFFSetField(aOut, TIFFTAG_ROWSPERSTRIP, Get32(aIn, TIFFTAG_ROWSPERSTRIP));
    }
    for (uint32_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
        copyFloat(tag);
    for (uint32_t tag :
         {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_SOFTWARE,
          TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER, TIFFTAG_PAGENAME, TIFFTAG_COPYRIGHT})
        copyText(tag);
    copyBytes(TIFFTAG_ICCPROFILE);
    uint16_t* red;
    uint16_t* green;
    uint16_t* blue;
    if (TIFFGetField(aIn, TIFFTAG_COLORMAP, &red, &green, &blue))
        TIFFSetField(aOut, TIFFTAG_COLORMAP, red, green, blue);
    uint16_t extraCount;
    uint16_t* extra;
    if (TIFFGetField(aIn, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        TIFFSetField(aOut, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    uint16_t horizontal, vertical;
    if (TIFFGetField(aIn, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical))
        TIFFSetField(aOut, TIFFTAG_YCBCRSUBSAMPLING, horizontal, vertical);
    float* floats;
    if (TIFFGetField(aIn, TIFFTAG_REFERENCEBLACKWHITE, &floats))
        TIFFSetField(aOut, TIFFTAG_REFERENCEBLACKWHITE, floats);
    if (TIFFGetField(aIn, TIFFTAG_YCBCRCOEFFICIENTS, &floats))
        TIFFSetField(aOut, TIFFTAG_YCBCRCOEFFICIENTS, floats);
    switch (Get16(aIn, TIFFTAG_COMPRESSION)) {
    case COMPRESSION_CCITTFAX3:
        copy32(TIFFTAG_GROUP3OPTIONS);
        break;
    case COMPRESSION_CCITTFAX4:
        copy32(TIFFTAG_GROUP4OPTIONS);
        break;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        copy16(TIFFTAG_PREDICTOR);
        break;
    case COMPRESSION_JPEG:
        copyBytes(TIFFTAG_JPEGTABLES);
        break;
    default:
        break;
    }
}

//! Decodes every strip or tile of the current frame once, so that a frame
//! whose data libtiff cannot decode is refused.
void CheckDecodes(const TTiff& aIn) {
    TIFF* in = aIn.Handle();
    const bool tiled = TIFFIsTiled(in);
    const tmsize_t size = tiled ? TIFFTileSize(in) : TIFFStripSize(in);
    if (size <= 0) aIn.Fail("no image data");
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    for (uint32_t i = 0; i < count; ++i) {
        const tmsize_t read = tiled ? TIFFReadEncodedTile(in, i, buffer.data(), size)
                                    : TIFFReadEncodedStrip(in, i, buffer.data(), size);
        if (read < 0) aIn.Fail("the image data cannot be decoded");
    }
}

//! The current frame's compressed strips or tiles, copied as they stand.
void CopyRawData(const TTiff& aIn, TTiff& aOut) {
    TIFF* in = aIn.Handle();
    const bool tiled = TIFFIsTiled(in);
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    std::vector<uint8_t> buffer;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t size = tiled ? TIFFGetStrileByteCount(in, i) : TIFFRawStripSize64(in, i);
        if (size == 0 || size == static_cast<uint64_t>(-1)) continue;
        buffer.resize(static_cast<size_t>(size));
        const tmsize_t read = tiled ? TIFFReadRawTile(in, i, buffer.data(), static_cast<tmsize_t>(size))
                                    : TIFFReadRawStrip(in, i, buffer.data(), static_cast<tmsize_t>(size));
        if (read < 0) aIn.Fail("the image data cannot be read");
        const tmsize_t written = tiled ? TIFFWriteRawTile(aOut.Handle(), i, buffer.data(), read)
                                       : TIFFWriteRawStrip(aOut.Handle(), i, buffer.data(), read);
        if (written != read) aOut.FailWrite("the image data was not written");
    }
}

//! The compressed bytes of the current frame's strips or tiles that lie
//! inside the data.
uint64_t FrameDataBytes(const TTiff& aIn, uint64_t aFileSize) {
    TIFF* in = aIn.Handle();
    const uint32_t count = TIFFIsTiled(in) ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(in, i);
        const uint64_t size = TIFFGetStrileByteCount(in, i);
        if (offset >= aFileSize) continue;
        total += std::min(size, aFileSize - offset);
    }
    return total;
}

//! Refuses, before anything is allocated for it, a frame that claims more
//! decoded bytes than its compressed data can give: each compression has a
//! largest expansion (a fax row can be one bit, whatever its width).
void CheckDecodedSize(const TTiff& aIn, uint64_t aFileSize, uint64_t aRowBytes, uint32_t aHeight) {
    const uint64_t data = FrameDataBytes(aIn, aFileSize);
    if (data == 0) aIn.Fail("no image data");
    const uint64_t decoded = aRowBytes * aHeight;
    switch (Get16(aIn.Handle(), TIFFTAG_COMPRESSION)) {
    case COMPRESSION_NONE:
        if (decoded > data) aIn.Fail("the image data is shorter than the image");
        return;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        if (aHeight > data * 8 + 8) aIn.Fail("the image data is shorter than the image");
        return;
    case COMPRESSION_PACKBITS:
        if (decoded > data * 128 + aRowBytes) aIn.Fail("the image data is shorter than the image");
        return;
    default:
        // Deflate expands at most 1032 times, LZW 4096 times, JPEG far less
        if (decoded > data * 8192 + aRowBytes) aIn.Fail("the image data is shorter than the image");
        return;
    }
}

//! The current frame decoded.
TcRasterImage DecodeFrame(const TTiff& aIn, uint64_t aFileSize) {
    TIFF* in = aIn.Handle();
    TcRasterImage image;
    const uint32_t width = Get32(in, TIFFTAG_IMAGEWIDTH);
    const uint32_t height = Get32(in, TIFFTAG_IMAGELENGTH);
    if (width == 0 || height == 0) aIn.Fail("the image has no pixels");
    if (uint64_t(width) * height > kMaxPixels || width > INT32_MAX || height > INT32_MAX)
        aIn.Fail("the image is too large");
    image.Width = static_cast<int32_t>(width);
    image.Height = static_cast<int32_t>(height);
    image.XDpi = DotsPerInch(in, TIFFTAG_XRESOLUTION);
    image.YDpi = DotsPerInch(in, TIFFTAG_YRESOLUTION);

    const uint16_t bits = Get16(in, TIFFTAG_BITSPERSAMPLE);
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    const bool hasPhotometric = TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    const bool gray =
        hasPhotometric && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    // Bilevel and 8-bit gray strips in the usual orientation are taken as
    // they are decoded; everything else goes through libtiff's RGBA reader.
    if (!TIFFIsTiled(in) && gray && Get16(in, TIFFTAG_SAMPLESPERPIXEL) == 1 && (bits == 1 || bits == 8) &&
        Get16(in, TIFFTAG_ORIENTATION) == ORIENTATION_TOPLEFT &&
        Get16(in, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_UINT) {
        image.BitsPerComponent = bits;
        image.MinIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        const size_t rowBytes = image.RowBytes();
        if (static_cast<size_t>(TIFFScanlineSize(in)) != rowBytes) aIn.Fail("unexpected scan line size");
        CheckDecodedSize(aIn, aFileSize, rowBytes, height);
        image.Samples.resize(rowBytes * height);
        const uint32_t rowsPerStrip = std::clamp<uint32_t>(Get32(in, TIFFTAG_ROWSPERSTRIP), 1, height);
        for (uint32_t row = 0, strip = 0; row < height; row += rowsPerStrip, ++strip) {
            const uint32_t rows = std::min(rowsPerStrip, height - row);
            if (TIFFReadEncodedStrip(in, strip, image.Samples.data() + size_t(row) * rowBytes,
                                     static_cast<tmsize_t>(size_t(rows) * rowBytes)) < 0)
                aIn.Fail("the image data cannot be decoded");
        }
        return image;
    }
    char message[1024] = "";
    if (!TIFFRGBAImageOK(in, message)) aIn.Fail(message);
    if (uint64_t(width) * height > kMaxColourPixels) aIn.Fail("the image is too large");
    CheckDecodedSize(aIn, aFileSize, static_cast<uint64_t>(std::max<int64_t>(TIFFScanlineSize64(in), 1)),
                     height);
    std::vector<uint32_t> raster(size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(in, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        aIn.Fail("the image data cannot be decoded");
    image.ColorSpace = TcRasterImage::TColorSpace::csRGB;
    image.BitsPerComponent = 8;
    image.Samples.resize(raster.size() * 3);
    uint8_t* out = image.Samples.data();
    // The reader gives premultiplied alpha: a page shows it over white.
    for (uint32_t pixel : raster) {
        const uint32_t white = 255 - TIFFGetA(pixel);
        *out++ = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetR(pixel) + white));
        *out++ = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetG(pixel) + white));
        *out++ = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetB(pixel) + white));
    }
    return image;
}

//! A decoded frame as a TIFF of its own (Deflate).
std::string EncodeFrame(const TcRasterImage& aImage) {
    std::string bytes;
    TTiff out(bytes);
    TIFF* tiff = out.Handle();
    const bool rgb = aImage.ColorSpace == TcRasterImage::TColorSpace::csRGB;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(aImage.Width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(aImage.Height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, aImage.BitsPerComponent);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, aImage.Components());
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 rgb                 ? PHOTOMETRIC_RGB
                 : aImage.MinIsWhite ? PHOTOMETRIC_MINISWHITE
                                     : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, aImage.XDpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, aImage.YDpi);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const size_t rowBytes = aImage.RowBytes();
    for (int32_t row = 0; row < aImage.Height; ++row)
        if (TIFFWriteScanline(tiff, const_cast<uint8_t*>(aImage.Samples.data() + row * rowBytes),
                              static_cast<uint32_t>(row), 0) < 0)
            out.FailWrite("a scan line was not written");
    out.Finish();
    return bytes;
}

std::string CopyFrame(const TTiff& aIn, uint64_t aFileSize) {
    // The old JPEG form cannot be written by libtiff: such a frame is kept decoded.
    if (Get16(aIn.Handle(), TIFFTAG_COMPRESSION) == COMPRESSION_OJPEG)
        return EncodeFrame(DecodeFrame(aIn, aFileSize));
    const uint32_t width = Get32(aIn.Handle(), TIFFTAG_IMAGEWIDTH);
    const uint32_t height = Get32(aIn.Handle(), TIFFTAG_IMAGELENGTH);
    if (width == 0 || height == 0) aIn.Fail("the image has no pixels");
    if (uint64_t(width) * height > kMaxPixels) aIn.Fail("the image is too large");
    CheckDecodedSize(aIn, aFileSize,
                     static_cast<uint64_t>(std::max<int64_t>(TIFFScanlineSize64(aIn.Handle()), 1)), height);
    CheckDecodes(aIn);
    std::string bytes;
    TTiff out(bytes);
    CopyTags(aIn.Handle(), out.Handle());
    CopyRawData(aIn, out);
    out.Finish();
    return bytes;
}

} // namespace

std::vector<std::string> SplitTiffFrames(std::string_view aTiff) {
    TTiff in(aTiff);
    std::vector<std::string> frames;
    do {
        frames.push_back(CopyFrame(in, aTiff.size()));
    } while (TIFFReadDirectory(in.Handle()));
    // The end of the directory chain is no error; a damaged link is.
    if (!in.Error().empty()) in.Fail("");
    return frames;
}

TcRasterImage DecodeTiff(std::string_view aTiff) {
    TTiff in(aTiff);
    return DecodeFrame(in, aTiff.size());
}

} // namespace vor
