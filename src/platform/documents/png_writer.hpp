// Page images as PNG files, for the browser, which shows no TIFF: bilevel
// pages stay one bit a pixel, gray and colour pages eight bits a sample,
// the resolution goes along as the pHYs chunk.
#pragma once

#include <string>

#include "platform/documents/raster_image.hpp"

namespace vor {

//! The bytes of a PNG file of the image.
std::string EncodePng(const TcRasterImage& aImage);

} // namespace vor
