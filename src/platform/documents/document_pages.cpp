/*
 * Stores the frames of a TIFF as page rows and turns stored rows back into images, for a PDF
 * export and for single PNG images. Both reading paths go through DecodePageImage, which picks the
 * decoder by the row's data type. The export compares the page count with the highest page number,
 * then hands SaveImagesAsPdf a callback that fetches and decodes one page per call. The PNG path
 * looks in a process-wide cache under a mutex before it decodes, and puts new results there.
 */
#include "platform/documents/document_pages.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/documents/pdf_writer.hpp"
#include "platform/documents/png_writer.hpp"
#include "platform/documents/tiff_image.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

constexpr const char* kInsertPage =
    "INSERT INTO Orv$Page (Orv$Document, SeqNr, Orv$Pagelocation, Data, DataType, Orv$PageVersion, "
    "Needsuserattention, Maintainer) VALUES (:Orv$Document, :SeqNr, :Orv$Pagelocation, :Data, :DataType, "
    ":Orv$PageVersion, :Needsuserattention, :Maintainer)";

// One statement yields both values, so ExportDocumentToPDF compares a count and a maximum taken
// from the same state of the table.
constexpr const char* kPageCount =
    "SELECT COUNT(*), MAX(SeqNr) FROM Orv$Page WHERE Orv$Document = :Orv$Document";

constexpr const char* kSelectPage =
    "SELECT DataType, Data FROM Orv$Page WHERE Orv$Document = :Orv$Document AND SeqNr = :SeqNr";

// The page image formats with a decoder, by the name `DataType` holds.
struct TGraphicFormat {
    const char* Name;
    TcRasterImage (*Decode)(std::string_view aData);
};
constexpr TGraphicFormat kGraphicFormats[] = {
    {"TIF", DecodeTiff},
    {"TIFF", DecodeTiff},
};

} // namespace

void StoreTiffImageInOrvPage(TcTransaction& aTA, TStream& aTiffImageStream, int32_t aDocumentID,
                             int32_t aPageLocation, int32_t aPageVersion, int32_t aMaintainer,
                             bool aNeedsuserattention) {
    // The clamp at 0 keeps a negative remainder from turning into a huge size_t.
    std::string tiff(static_cast<size_t>(std::max<int64_t>(0, aTiffImageStream.Remaining())), '\0');
    aTiffImageStream.ReadBuffer(tiff.data(), tiff.size());
    // Every frame is read (and so checked) before the first row goes in.
    const std::vector<std::string> frames = SplitTiffFrames(tiff);

    // One prepared statement serves all frames, so each pass binds every parameter again before
    // Execute.
    std::unique_ptr<TcQuery> insert = aTA.CreateQry(kInsertPage);
    insert->Prepare();
    int32_t seqNr = 1;
    for (const std::string& frame : frames) {
        insert->ParamByName("Orv$Document").SetAsInteger(aDocumentID);
        insert->ParamByName("SeqNr").SetAsInteger(seqNr);
        insert->ParamByName("Orv$Pagelocation").SetAsInteger(aPageLocation);
        insert->ParamByName("DataType").SetAsString("TIF");
        insert->ParamByName("Orv$PageVersion").SetAsInteger(aPageVersion);
        insert->ParamByName("Needsuserattention").SetAsString(aNeedsuserattention ? "Y" : "N");
        insert->ParamByName("Maintainer").SetAsInteger(aMaintainer);
        TBytesStream data(frame.data(), frame.size());
        insert->ParamByName("Data").LoadFromStream(data);
        insert->Execute();
        ++seqNr;
    }
}

TcRasterImage DecodePageImage(const std::string& aDataType, const std::string& aData) {
    // The table holds upper-case names, so " tif " becomes "TIF" and finds DecodeTiff.
    const std::string name = UpperCase(Trim(aDataType));
    for (const TGraphicFormat& format : kGraphicFormats)
        if (name == format.Name) return format.Decode(aData);
    // The text stands as the imaging layer has it, without a full stop.
    throw EUser(Format("Graphic files of %s format are not supported or not registered", {Trim(aDataType)}));
}

namespace {

// Builds the cache key as the raw digest bytes. The type is hashed too because it selects the
// decoder, and the zero byte keeps type "TIF" with data "Fx" apart from type "TIFF" with data "x".
std::string PageDigest(const std::string& aDataType, const std::string& aData) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string keyed = UpperCase(Trim(aDataType)) + '\0' + aData;
    if (EVP_Digest(keyed.data(), keyed.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        RaiseInternalError("PageImagePng", "SHA-256 failed.");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// The PNG pages decoded last, the newest first; a leaf lock.
struct TPngCache {
    // Guards Pages and Bytes; PageImagePng releases it while it decodes.
    std::mutex Lock;
    std::list<std::pair<std::string, std::shared_ptr<const std::string>>> Pages;
    // The sum of the PNG sizes in Pages. Each insertion and removal has to adjust it, or eviction
    // would work with a wrong total.
    size_t Bytes = 0;
};

TPngCache& PngCache() {
    static TPngCache sCache;
    return sCache;
}

} // namespace

std::shared_ptr<const std::string> PageImagePng(const std::string& aDataType, const std::string& aData) {
    const std::string key = PageDigest(aDataType, aData);
    TPngCache& cache = PngCache();
    {
        std::lock_guard<std::mutex> lock(cache.Lock);
        for (auto it = cache.Pages.begin(); it != cache.Pages.end(); ++it)
            if (it->first == key) {
                // Moves the node to the front without copying it, so the back of the list is
                // always the page unused for longest.
                cache.Pages.splice(cache.Pages.begin(), cache.Pages, it);
                return it->second;
            }
    }
    // decoded outside the lock: two sessions may decode one page at once, the second keeps the first's
    auto png = std::make_shared<const std::string>(EncodePng(DecodePageImage(aDataType, aData)));
    // A PNG above the whole byte limit is returned without being kept; inserted, it would make the
    // loop below empty the cache, itself included.
    if (png->size() > kPngCacheBytes) return png;
    std::lock_guard<std::mutex> lock(cache.Lock);
    // Looked up again because another session may have added the key while the lock was free; a
    // second entry would count its bytes twice.
    for (const auto& page : cache.Pages)
        if (page.first == key) return page.second;
    cache.Pages.emplace_front(key, png);
    cache.Bytes += png->size();
    // Drops pages from the back until both limits hold: a 33rd page pushes out one. The new page
    // survives, as it fits the byte limit alone, and callers still holding an evicted PNG keep it
    // alive through their shared_ptr.
    while (cache.Pages.size() > kPngCachePages || cache.Bytes > kPngCacheBytes) {
        cache.Bytes -= cache.Pages.back().second->size();
        cache.Pages.pop_back();
    }
    return png;
}

TcExportDocumentToPDF::TcExportDocumentToPDF(int32_t aOrvDocumentID, TcVorTransaction& aCT)
    : OrvDocumentID(aOrvDocumentID), CT(aCT) {}

// Defined here because the header only declares TcQuery, and unique_ptr needs the complete type to
// delete it.
TcExportDocumentToPDF::~TcExportDocumentToPDF() = default;

TcRasterImage TcExportDocumentToPDF::ExportDocumentToPDF_GetImage(int32_t aImageNo) {
    // Created with the first page requested and reused for the later ones.
    if (!fPageQuery) {
        fPageQuery = CT.CreateQry(kSelectPage);
        fPageQuery->Prepare();
    }
    TcQuery& query = *fPageQuery;
    // A call that raised before its own Close, such as for a missing page, leaves the query open;
    // it is closed before new values are bound.
    query.Close();
    query.ParamByName("Orv$Document").SetAsInteger(OrvDocumentID);
    query.ParamByName("SeqNr").SetAsInteger(aImageNo);
    query.Open();
    if (query.Eof()) RaiseUserErrorFmt("Cannot find page %d.", {int64_t(aImageNo)});
    const std::string dataType = query.FieldByName("DataType").AsString();
    TMemoryStream data;
    query.FieldByName("Data").SaveToStream(data);
    query.Close();
    return DecodePageImage(dataType, data.ToString());
}

void ExportDocumentToPDF(TcVorTransaction& aCT, int32_t aOrvDocumentID, const std::string& aFileName,
                         const std::string& aDocumentCreator, const std::string& aDocumentProducer,
                         const std::string& aDocumentAuthor, const std::string& aDocumentTitle,
                         const std::string& aDocumentSubject) {
    int32_t count = 0;
    int32_t maxSeqNr = 0;
    {
        std::unique_ptr<TcQuery> query = aCT.CreateQry(kPageCount);
        query->ParamByName("Orv$Document").SetAsInteger(aOrvDocumentID);
        query->Open();
        count = query->GetFields(0).AsInteger();
        // A document without pages has no maximum: it reads as 0.
        if (!query->GetFields(1).IsNull()) maxSeqNr = query->GetFields(1).AsInteger();
    }
    // Pages 1, 2 and 4 give a count of 3 and a maximum of 4 and are refused before a file is
    // created. A document without pages gives 0 and 0 and becomes a PDF with no pages.
    if (count != maxSeqNr) RaiseUserError("Number of pages is not equal to the max page number.");
    TcExportDocumentToPDF exporter(aOrvDocumentID, aCT);
    TcPdfDocumentInfo info{aDocumentCreator, aDocumentProducer, aDocumentAuthor, aDocumentTitle,
                           aDocumentSubject};
    // Capturing the exporter by reference is enough, since SaveImagesAsPdf calls the function only
    // until it returns.
    SaveImagesAsPdf(aFileName, info, count,
                    [&exporter](int aImageNo) { return exporter.ExportDocumentToPDF_GetImage(aImageNo); });
}

} // namespace vor
