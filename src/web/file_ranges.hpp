// Byte ranges of a file answer (RFC 7233) and the content types of file
// names. The transport parses the Range header into asked ranges; the
// answer of a file of a given size (status, Content-Range, the parts of a
// multipart answer and its length) is worked out here for every sender.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor {

//! The boundary of a multipart answer of several ranges.
inline constexpr std::string_view kByteRangesBoundary = "G5kf3aDd3aah7k673dhknd4sds43";

//! One byte range. As asked: From-To, From- (open end: ToByte -1) or -Suffix
//! (FromByte -1, ToByte the suffix length). As answered: From..To inclusive.
struct TcWebRange {
    int64_t FromByte = -1;
    int64_t ToByte = -1;
    std::string Header; //!< text before the range in a multipart answer
    int64_t Size() const noexcept { return ToByte - FromByte + 1; }
};

//! The ranges of a Range header value; nullopt when the header is not a
//! well-formed "bytes=" list, which is then ignored (the whole file is sent).
std::optional<std::vector<TcWebRange>> ParseRangeHeader(std::string_view aValue);

//! Resolves asked ranges against a file size: a From beyond the end is
//! dropped, an end beyond the file is cut to its last byte, "-n" is the last
//! n bytes; ranges that overlap or touch are merged into one. The result
//! holds the satisfiable ranges; empty means 416.
std::vector<TcWebRange> ResolveRanges(const std::vector<TcWebRange>& aRanges, int64_t aSize);

//! How a file of aSize bytes is answered for the asked ranges.
struct TcFileRangeAnswer {
    unsigned StatusCode = 200;     //!< 200, 206 or 416
    std::string ContentRange;      //!< the Content-Range header; "" for none
    std::string ContentType;       //!< the response's type (multipart for several ranges)
    std::vector<TcWebRange> Parts; //!< what is sent, in order (none for 416 and empty files)
    std::string Trailer;           //!< the closing boundary of a multipart answer
    int64_t ContentLength = 0;
    bool WholeFile = true; //!< the file goes out complete, in one part
};

//! The answer for aAsked ranges (empty: no Range header). An empty file is
//! sent whole whatever was asked; no satisfiable range gives 416 with
//! "bytes */size"; one range 206 with "bytes from-to/size" (also when it
//! covers the whole file); several a multipart/byteranges answer whose parts
//! carry aContentType.
TcFileRangeAnswer AnswerRanges(const std::vector<TcWebRange>& aAsked, int64_t aSize,
                               const std::string& aContentType);

//! The content type of a file name by its extension; "application/octet-stream" when unknown.
const std::string& MimeTypeOf(std::string_view aFileName);

} // namespace vor
