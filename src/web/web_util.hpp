// Small helpers of the web page engine: digests, HTTP dates, and the test
// whether a path lies inside a site's root folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "core/date_time.hpp"

namespace vor {

//! Whether two file states describe one unchanged file: the same inode,
//! size, modification and change times (the change time cannot be set back).
bool SameFileVersion(const struct stat& a, const struct stat& b) noexcept;

//! A date-time in one of the system's own fixed forms ("dd/mm/yyyy hh:nn:ss"):
//! its "/" and ":" stay as they are whatever the formats of the thread (a
//! locale override would turn "dd/mm/yyyy" into "19-12-2026").
std::string FormatFixedDateTime(std::string_view aFormat, TDateTime aValue);

//! A request path with the value of its parameter "session" (any case) left
//! out: the text a log keeps, since a session identifier is a visitor's key.
std::string PathWithoutSessionID(std::string_view aPath);

//! MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view aBytes);
//! The RFC 7231 date ("Sun, 06 Nov 1994 08:49:37 GMT") of a UTC Unix time;
//! each thread keeps its last two answers (the text stays until its next two calls).
const std::string& HttpDate(int64_t aUnixSeconds);
//! The same without the per-thread cache.
std::string HttpDateText(int64_t aUnixSeconds);
//! The same of a local date-time.
std::string HttpDateOf(TDateTime aLocalTime);
//! The absolute form of a path with "." and ".." resolved (no file access);
//! back slashes count as separators.
std::string ExpandPath(std::string_view aPath);
//! True when aPath (expanded) lies below aRoot: the root folder followed by
//! a separator. Letter case counts, as file names do here.
bool IsInsideFolder(std::string_view aRoot, std::string_view aPath);

} // namespace vor
