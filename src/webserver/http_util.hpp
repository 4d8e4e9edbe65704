// Small pieces of HTTP that the host needs around the library's parser:
// percent-decoding of request paths, HTTP dates, entity tags, gzip, the MIME
// table, reason phrases and byte-range headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "web/web_util.hpp"

namespace vor {

//! Decodes the path part of a request target. Refuses (nullopt) what could
//! make the path mean something else than it shows: a bad escape, a NUL, an
//! encoded "/" or "\" and a literal "\".
std::optional<std::string> DecodeRequestPath(std::string_view aPath);

//! "%XX" for every byte below "-" or above "}", and for "#", "&" and "?".
std::string EncodeListingLink(std::string_view aText);

//! The gzip stream (default level) of aData.
std::string GzipCompress(std::string_view aData);

//! The content type of a file name by its extension; "application/octet-stream" when unknown.
const std::string& MimeTypeOf(std::string_view aFileName);

//! The standard reason phrase of a status ("Not Found"); "Unknown" when none.
std::string_view ReasonPhrase(int aStatus);

//! One byte range of a Range header as asked: From-To, From- (open end) or -Suffix.
struct TcWebRange {
    int64_t FromByte = -1; //!< -1 for a suffix range
    int64_t ToByte = -1;   //!< -1 for an open end, or the suffix length of a suffix range
    std::string Header;    //!< text before the range in a multipart answer
};

//! The ranges of a Range header value; nullopt when the header is not a
//! well-formed "bytes=" list, which is then ignored (the whole file is sent).
std::optional<std::vector<TcWebRange>> ParseRangeHeader(std::string_view aValue);

//! Resolves asked ranges against a file size (RFC 7233): a From beyond the
//! end is dropped, an end beyond the file is cut to its last byte, "-n" is
//! the last n bytes. The result holds the satisfiable ranges as From..To
//! inclusive; empty means 416.
std::vector<TcWebRange> ResolveRanges(const std::vector<TcWebRange>& aRanges, int64_t aSize);

//! Whether an If-None-Match value ("a", W/"b", *) names aETag (unquoted).
bool ETagMatches(std::string_view aIfNoneMatch, std::string_view aETag);

//! The local date-time of a Unix time (a file's); each thread keeps its last
//! answer, since the local time costs a lock of the C library.
TDateTime LocalDateTimeOfUnix(int64_t aUnixSeconds);

//! ASCII case-insensitive containment.
bool ContainsText(std::string_view aText, std::string_view aPart) noexcept;

} // namespace vor
