// Small pieces of HTTP that the host needs around the library's parser:
// percent-decoding of request paths, HTTP dates, entity tags, gzip and
// reason phrases (byte ranges and content types: web/file_ranges.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "web/file_ranges.hpp"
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

//! The monotonic clock (that of std::chrono::steady_clock) to the kernel's
//! tick, a few milliseconds: cheaper to read than the exact time, for what
//! is kept a second or times out after seconds.
std::chrono::steady_clock::time_point CoarseSteadyNow() noexcept;

//! The standard reason phrase of a status ("Not Found"); "Unknown" when none.
std::string_view ReasonPhrase(int aStatus);

//! Whether an If-None-Match value ("a", W/"b", *) names aETag (unquoted).
bool ETagMatches(std::string_view aIfNoneMatch, std::string_view aETag);

//! Whether an If-Match or If-Range list names aETag by strong comparison
//! (a weak tag never matches; "*" matches every tag).
bool StrongETagMatches(std::string_view aList, std::string_view aETag);

//! The Unix time of an HTTP date in any of its three forms (fixed, RFC 850,
//! asctime); nullopt when it is not one.
std::optional<int64_t> ParseHttpDate(std::string_view aText);

//! Whether an Accept-Encoding value lets a gzip answer through ("gzip;q=0" does not).
bool AcceptsGzip(std::string_view aAcceptEncoding);

//! The local date-time of a Unix time (a file's); each thread keeps its last
//! answer, since the local time costs a lock of the C library.
TDateTime LocalDateTimeOfUnix(int64_t aUnixSeconds);

//! ASCII case-insensitive containment.
bool ContainsText(std::string_view aText, std::string_view aPart) noexcept;
//! ASCII case-insensitive equality (header names, documents compared with a fixed name).
bool EqualsTextOfSameSize(std::string_view a, std::string_view b) noexcept;
inline bool EqualsText(std::string_view a, std::string_view b) noexcept {
    // (most names asked for differ in size already)
    return a.size() == b.size() && EqualsTextOfSameSize(a, b);
}

} // namespace vor
