// The pages of a document (`Orv$Document`): each `Orv$Page` row holds one
// page image. A multi-page TIFF is stored as one row per frame, and all
// pages of a document are written, in page order, into one PDF file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/documents/raster_image.hpp"

namespace vor {

class TcQuery;
class TcTransaction;
class TcVorTransaction;
class TStream;

//! Inserts one `Orv$Page` row of document aDocumentID for every frame of
//! the TIFF read from the stream's position on: `SeqNr` 1, 2, … in frame
//! order, `DataType` "TIF", `Data` the frame as a TIFF of its own. The
//! whole image is read before the first insert, so an image that cannot be
//! read inserts nothing; nothing is committed.
void StoreTiffImageInOrvPage(TcTransaction& aTA, TStream& aTiffImageStream, int32_t aDocumentID,
                             int32_t aPageLocation, int32_t aPageVersion, int32_t aMaintainer,
                             bool aNeedsuserattention);

//! Writes the pages of document aOrvDocumentID into the PDF file aFileName
//! with the document information given. `EUser` "Number of pages is not
//! equal to the max page number." unless the pages are numbered 1 to n;
//! "Cannot find page %d." for a page that went missing meanwhile.
void ExportDocumentToPDF(TcVorTransaction& aCT, int32_t aOrvDocumentID, const std::string& aFileName,
                         const std::string& aDocumentCreator, const std::string& aDocumentProducer,
                         const std::string& aDocumentAuthor, const std::string& aDocumentTitle,
                         const std::string& aDocumentSubject);

//! The page source of one document's export.
class TcExportDocumentToPDF {
public:
    TcExportDocumentToPDF(int32_t aOrvDocumentID, TcVorTransaction& aCT);
    ~TcExportDocumentToPDF();
    TcExportDocumentToPDF(const TcExportDocumentToPDF&) = delete;
    TcExportDocumentToPDF& operator=(const TcExportDocumentToPDF&) = delete;

    int32_t OrvDocumentID;
    TcVorTransaction& CT;

    //! Page aImageNo decoded by the format its `DataType` names: `EUser`
    //! "Cannot find page %d." when there is no such page, "Graphic files of
    //! %s format are not supported or not registered" for a format without
    //! a decoder.
    TcRasterImage ExportDocumentToPDF_GetImage(int32_t aImageNo);

private:
    std::unique_ptr<TcQuery> fPageQuery;
};

//! Decodes a page image stored with aDataType (compared without case);
//! `EUser` "Graphic files of %s format are not supported or not
//! registered" for a format that has no decoder.
TcRasterImage DecodePageImage(const std::string& aDataType, const std::string& aData);

//! The page image as a PNG file for a browser. Pages decoded last are kept
//! process-wide, by the SHA-256 of their data (at most `kPngCachePages`
//! pages and `kPngCacheBytes` bytes of PNG): a page shown again, in any
//! session, is not decoded again. A page that cannot be decoded raises as
//! `DecodePageImage` does and is not kept.
std::shared_ptr<const std::string> PageImagePng(const std::string& aDataType, const std::string& aData);
inline constexpr size_t kPngCachePages = 32;
inline constexpr size_t kPngCacheBytes = size_t(64) << 20;

} // namespace vor
