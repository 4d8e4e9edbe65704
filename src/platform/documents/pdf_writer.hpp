// A small PDF 1.4 writer for documents of page images: every image becomes
// one page it fills entirely, its size in points from the image's
// resolution, the samples Flate-compressed. The file is written beside its
// target under a temporary name and renamed when complete, so a failure
// leaves neither a half file nor a changed old one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/documents/raster_image.hpp"

namespace vor {

//! The document information written into the file's Info dictionary.
struct TcPdfDocumentInfo {
    std::string Creator;
    std::string Producer;
    std::string Author;
    std::string Title;
    std::string Subject;
};

//! A text (UTF-8) as a PDF string object: a literal string when it is
//! printable ASCII (with "\", "(" and ")" escaped), otherwise UTF-16BE with
//! its byte order mark, written in hexadecimal.
std::string PdfTextString(std::string_view aText);

//! Asks aGetImage for images 1 to aImageCount in order and writes them as
//! the pages of aFileName. `EUser` "Cannot write %s (%s)." when the file
//! cannot be written; whatever aGetImage raises passes unchanged.
void SaveImagesAsPdf(const std::string& aFileName, const TcPdfDocumentInfo& aInfo, int aImageCount,
                     const std::function<TcRasterImage(int aImageNo)>& aGetImage);

} // namespace vor
