// TIFF images held in memory, read and written through libtiff over a
// buffer (no temporary files): splitting a multi-page TIFF into one
// single-frame TIFF per page, and decoding a frame for the PDF writer.
// Errors libtiff reports are collected per image and raised as `EUser`
// "Cannot read the TIFF image (%s)." with libtiff's first message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/documents/raster_image.hpp"

namespace vor {

//! Every frame (directory) of a TIFF as a TIFF of its own, in order. The
//! compressed data of each frame is copied as it stands, after every strip
//! or tile was decoded once to make sure the frame can be read; a frame in
//! the old JPEG form, which libtiff cannot write, is stored decoded (RGB,
//! Deflate). Any frame that cannot be read fails the whole image.
std::vector<std::string> SplitTiffFrames(std::string_view aTiff);

//! The first frame of a TIFF: bilevel and 8-bit gray frames stay gray (one
//! bit or one byte a pixel), everything else becomes 8-bit RGB; the
//! resolution comes from the frame (72 dpi when it names none).
TcRasterImage DecodeTiff(std::string_view aTiff);

} // namespace vor
