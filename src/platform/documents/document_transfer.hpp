// The document-transfer records: a document (`Orv$Document`) with its pages
// in memory, and their versioned stream form, in which documents travel
// between the message server, the desktop client and the web server.
//
// Stream (all integers int32 little-endian, texts stream strings): version,
// ID, Description (at most 1000 bytes when read), DocumentType and
// DocumentTypeDescription (at most 256 each), the page count, then each
// page: ID, DataType (at most 100), SeqNr, PageVersion, the size of the data
// followed by its bytes as they stand, and from version 2 on FileName (at
// most 255).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vor {

class TStream;
class TcDocument;

//! A page of a transferred document; its data belongs to it.
class TcPage {
public:
    TcPage() = default;
    //! Appends the new page to aDocument's pages, which own it.
    static TcPage& Create(TcDocument& aDocument);

    int32_t fID = 0;
    std::string fDataType;
    int32_t fSeqNr = 0;
    int32_t fPageVersion = 0;
    std::string fFileName;
    //! The page's bytes (an image or a file), never converted.
    std::string fData;
    //! The read position in the data (rewound when the page becomes active).
    size_t fDataPosition = 0;

    void SaveToStream(TStream& aStream, int32_t aVersion) const;
    //! A data size of 0 or less empties the data.
    void LoadFromStream(int32_t aVersion, TStream& aStream);
};

class TcDocument {
public:
    //! The stream version written unless another is asked for.
    static constexpr int32_t kStreamVersion = 2;

    int32_t fID = 0;
    std::string fDocumentType;
    std::string fDocumentTypeDescription;
    std::string fDescription;
    std::vector<std::unique_ptr<TcPage>> fPages;

    //! Version 1 leaves out the pages' file names.
    void SaveToStream(TStream& aStream, int32_t aVersion = kStreamVersion) const;
    //! Replaces the pages. `EUser` "Error reading stream" when the stream
    //! ends inside a value, `EDeveloper` "String size overflow" for a text
    //! past its limit; what was read before stays.
    void LoadFromStream(TStream& aStream);
};

} // namespace vor
