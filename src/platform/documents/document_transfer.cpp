/*
 * Writes a document and its pages to a versioned binary stream and reads them back. The document's
 * own fields come first, then the pages in list order, and loading passes the version found in the
 * stream on to each page. Saving and loading must keep the same field order, as the stream carries
 * no field names.
 */
#include "platform/documents/document_transfer.hpp"

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"

namespace vor {

TcPage& TcPage::Create(TcDocument& aDocument) {
    aDocument.fPages.push_back(std::make_unique<TcPage>());
    // The reference stays valid when more pages are added, because the vector moves only the
    // pointers.
    return *aDocument.fPages.back();
}

void TcPage::SaveToStream(TStream& aStream, int32_t aVersion) const {
    aStream.WriteInt32(fID);
    WriteTextToStream(aStream, fDataType);
    aStream.WriteInt32(fSeqNr);
    aStream.WriteInt32(fPageVersion);
    aStream.WriteInt32(static_cast<int32_t>(fData.size()));
    if (!fData.empty()) aStream.WriteBuffer(fData.data(), fData.size());
    if (aVersion >= 2) WriteTextToStream(aStream, fFileName);
}

void TcPage::LoadFromStream(int32_t aVersion, TStream& aStream) {
    fID = ReadInt32FromStream(aStream);
    fDataType = ReadStringFromStream(aStream, 100);
    fSeqNr = ReadInt32FromStream(aStream);
    fPageVersion = ReadInt32FromStream(aStream);
    // The bytes as they stand: a picture is no text to convert.
    const int32_t size = ReadInt32FromStream(aStream);
    fData.clear();
    // A page may be loaded over earlier content, whose read position would not fit the new data.
    fDataPosition = 0;
    if (size > 0) {
        // Checked before the resize, so a wrong size cannot trigger a large allocation.
        if (aStream.Remaining() < size) RaiseUserError("Error reading stream");
        fData.resize(static_cast<size_t>(size));
        aStream.ReadBuffer(fData.data(), fData.size());
    }
    // Cleared for version 1 as well, which carries no name and would otherwise leave the old one.
    fFileName.clear();
    if (aVersion >= 2) fFileName = ReadStringFromStream(aStream, 255);
}

void TcDocument::SaveToStream(TStream& aStream, int32_t aVersion) const {
    aStream.WriteInt32(aVersion);
    aStream.WriteInt32(fID);
    WriteTextToStream(aStream, fDescription);
    WriteTextToStream(aStream, fDocumentType);
    WriteTextToStream(aStream, fDocumentTypeDescription);
    aStream.WriteInt32(static_cast<int32_t>(fPages.size()));
    for (const auto& page : fPages)
        page->SaveToStream(aStream, aVersion);
}

void TcDocument::LoadFromStream(TStream& aStream) {
    const int32_t version = ReadInt32FromStream(aStream);
    fID = ReadInt32FromStream(aStream);
    fDescription = ReadStringFromStream(aStream, 1000);
    fDocumentType = ReadStringFromStream(aStream, 256);
    fDocumentTypeDescription = ReadStringFromStream(aStream, 256);
    // With 100 bytes left, the count may be 5 at most.
    const int32_t count = ReadInt32FromStream(aStream);
    // Every page takes at least 20 bytes: a count past that is no document.
    if (count < 0 || count > aStream.Remaining() / 20) RaiseUserError("Error reading stream");
    fPages.clear();
    // Each page joins the document before it is read, so a failure midway leaves the finished
    // pages and the partly read one in the list.
    for (int32_t i = 0; i < count; ++i)
        TcPage::Create(*this).LoadFromStream(version, aStream);
}

} // namespace vor
