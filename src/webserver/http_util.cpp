/*
 * Turns pieces of HTTP requests into values and builds pieces of the answers: paths, links, gzip
 * bodies, status phrases, entity tags, dates and local times. The functions can be called in any
 * order, and the only state kept between calls is a small cache per thread in
 * `LocalDateTimeOfUnix`. Malformed request text is reported through the return value, as an empty
 * optional or a plain false, while a zlib failure throws. Header parsing works on views into the
 * caller's text, trimmed by `Trim`, and letter case is folded by `Lower` for ASCII only, whatever
 * the locale.
 */
#include "webserver/http_util.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <ctime>
#include <stdexcept>

namespace vor {

namespace {

// Gives -1 for a character that is no hex digit, which `DecodeRequestPath` relies on to refuse a
// bad escape.
int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char Lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Strips only blanks and tabs; the result still points into the caller's text.
std::string_view Trim(std::string_view aText) noexcept {
    while (!aText.empty() && (aText.front() == ' ' || aText.front() == '\t'))
        aText.remove_prefix(1);
    while (!aText.empty() && (aText.back() == ' ' || aText.back() == '\t'))
        aText.remove_suffix(1);
    return aText;
}

} // namespace

// Decodes each escape exactly once, so "%2541" becomes "%41" and not "A". A '+' stays a plus, and
// a plain '/' passes through as the separator.
std::optional<std::string> DecodeRequestPath(std::string_view aPath) {
    std::string result;
    result.reserve(aPath.size());
    for (size_t k = 0; k < aPath.size(); ++k) {
        char c = aPath[k];
        if (c == '%') {
            // Both digits must lie inside the text: in "a%4" the '%' is at 1 and 1 + 2 >= 3, so
            // the path is refused before reading past the end.
            if (k + 2 >= aPath.size()) return std::nullopt;
            const int high = HexValue(aPath[k + 1]);
            const int low = HexValue(aPath[k + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            // An escaped slash would become indistinguishable from a real separator once decoded,
            // so it is refused here, while the code can still tell the two apart.
            if (c == '/' || c == '\\') return std::nullopt;
            // Skips the two digits; the loop's own increment then steps past the last of them.
            k += 2;
        } else if (c == '\\') {
            return std::nullopt;
        }
        // Tested after decoding, so it catches a raw zero byte as well as "%00"; C file functions
        // would end the path there.
        if (c == '\0') return std::nullopt;
        result += c;
    }
    return result;
}

std::string EncodeListingLink(std::string_view aText) {
    static const char* kHex = "0123456789ABCDEF";
    std::string result;
    for (const char ch : aText) {
        // Needed because `char` may be signed: a UTF-8 byte such as 0xC3 would otherwise be
        // negative and `c >> 4` would index before `kHex`. As unsigned it gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        // Keeps the ASCII range from '-' to '}', which includes '/', digits and letters, apart
        // from '?', which would start a query. A blank becomes "%20", and '%' itself lies below
        // '-', so it becomes "%25" and survives decoding.
        if (c < '-' || c > '}' || c == '#' || c == '&' || c == '?') {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        } else {
            result += ch;
        }
    }
    return result;
}

std::string GzipCompress(std::string_view aData) {
    z_stream stream{};
    // 15 window bits + 16: a gzip header and trailer instead of zlib's
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The whole output must fit at once, because `deflate` is called a single time with
    // `Z_FINISH`. `deflateBound` has to come after `deflateInit2`, since it depends on the
    // settings chosen there.
    std::string result(deflateBound(&stream, aData.size()) + 32, '\0');
    // zlib declares its input pointer non-const but does not write through it, so the cast leaves
    // the caller's data untouched.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.data()));
    stream.avail_in = static_cast<uInt>(aData.size());
    stream.next_out = reinterpret_cast<Bytef*>(result.data());
    stream.avail_out = static_cast<uInt>(result.size());
    const int rc = deflate(&stream, Z_FINISH);
    // Read before `deflateEnd`, and the return code is checked only after it, so zlib's memory is
    // freed on failure too.
    const size_t written = stream.total_out;
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    result.resize(written);
    return result;
}

// Trades precision for a cheaper clock read: the result can lag the precise clock by about a
// kernel tick. Where `steady_clock` runs on `CLOCK_MONOTONIC`, as on Linux, both count from the
// same origin, so these times can be compared with `steady_clock` ones.
std::chrono::steady_clock::time_point CoarseSteadyNow() noexcept {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

// The views refer to string literals and so stay valid for the whole run.
std::string_view ReasonPhrase(int aStatus) {
    switch (aStatus) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

namespace {

// Whether a list of entity tags names aETag; a weak tag counts only in the weak comparison.
bool TagListNames(std::string_view aList, std::string_view aETag, bool aStrong) {
    std::string_view rest = aList;
    while (true) {
        const size_t comma = rest.find(',');
        std::string_view tag = Trim(rest.substr(0, comma));
        // The wildcard matches before any tag is compared, in the strong comparison too.
        if (tag == "*") return true;
        const bool weak = tag.size() >= 2 && tag[0] == 'W' && tag[1] == '/';
        if (weak) tag.remove_prefix(2);
        // Quotes are dropped from the listed tag, so `aETag` has to be passed without them. With
        // `W/"a1", "b2"`, the tag a1 matches only in the weak comparison, b2 in both.
        if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
        if (!tag.empty() && tag == aETag && !(aStrong && weak)) return true;
        if (comma == std::string_view::npos) return false;
        rest = rest.substr(comma + 1);
    }
}

} // namespace

bool ETagMatches(std::string_view aIfNoneMatch, std::string_view aETag) {
    return TagListNames(aIfNoneMatch, aETag, false);
}

// Ignores listed tags marked `W/`, for callers that need byte-for-byte identity and not just
// equivalent content.
bool StrongETagMatches(std::string_view aList, std::string_view aETag) {
    return TagListNames(aList, aETag, true);
}

std::optional<int64_t> ParseHttpDate(std::string_view aText) {
    // Recipients take all three forms of HTTP/1.1 (senders write the first):
    //   fixed    "Sun, 06 Nov 1994 08:49:37 GMT"
    //   RFC 850  "Sunday, 06-Nov-94 08:49:37 GMT"
    //   asctime  "Sun Nov  6 08:49:37 1994"
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    static constexpr std::string_view kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};
    aText = Trim(aText);
    const auto number = [](std::string_view aPart, int& aValue) {
        while (!aPart.empty() && aPart.front() == ' ')
            aPart.remove_prefix(1); // asctime pads a one-digit day with a blank
        const auto result = std::from_chars(aPart.data(), aPart.data() + aPart.size(), aValue);
        // `from_chars` would accept a minus sign, so it is excluded here; requiring the end of the
        // part to be reached rejects trailing characters such as "4x".
        return !aPart.empty() && aPart.front() != '-' && result.ec == std::errc() &&
               result.ptr == aPart.data() + aPart.size();
    };
    const auto month = [](std::string_view aName) -> int {
        const size_t at = aName.size() == 3 ? kMonths.find(aName) : std::string_view::npos;
        // Only hits on a multiple of three are months: "Nov" is found at 30 and gives 10, while
        // "anF" is found at 1 and gives -1. Case matters.
        return at == std::string_view::npos || at % 3 != 0 ? -1 : static_cast<int>(at / 3);
    };
    // "hh:mm:ss"
    const auto clock = [&number](std::string_view aPart, int& aHour, int& aMinute, int& aSecond) {
        return aPart.size() == 8 && aPart[2] == ':' && aPart[5] == ':' && number(aPart.substr(0, 2), aHour) &&
               number(aPart.substr(3, 2), aMinute) && number(aPart.substr(6, 2), aSecond);
    };
    int day = 0, monthIndex = -1, year = 0, hour = 0, minute = 0, second = 0;
    const size_t comma = aText.find(',');
    // The fixed form is recognised by its length and separators alone; the weekday's letters are
    // not examined.
    if (comma == 3 && aText.size() == 29 && aText.substr(25) == " GMT" && aText[4] == ' ' &&
        aText[7] == ' ' && aText[11] == ' ' && aText[16] == ' ') {
        if (!number(aText.substr(5, 2), day) || !number(aText.substr(12, 4), year) ||
            !clock(aText.substr(17, 8), hour, minute, second))
            return std::nullopt;
        monthIndex = month(aText.substr(8, 3));
    } else if (comma != std::string_view::npos && comma > 3) {
        // the weekday's full name, ", dd-Mon-yy hh:mm:ss GMT"
        if (std::find(std::begin(kDays), std::end(kDays), aText.substr(0, comma)) == std::end(kDays))
            return std::nullopt;
        const std::string_view rest = aText.substr(comma + 1);
        if (rest.size() != 23 || rest[0] != ' ' || rest[3] != '-' || rest[7] != '-' || rest[10] != ' ' ||
            rest.substr(19) != " GMT")
            return std::nullopt;
        if (!number(rest.substr(1, 2), day) || !number(rest.substr(8, 2), year) ||
            !clock(rest.substr(11, 8), hour, minute, second))
            return std::nullopt;
        monthIndex = month(rest.substr(4, 3));
        // a two-digit year more than 50 years ahead is the latest past year with those digits
        std::tm now{};
        const std::time_t t = std::time(nullptr);
        gmtime_r(&t, &now);
        const int thisYear = now.tm_year + 1900;
        // Starts from the current century: in 2030, "94" becomes 2094, beyond 2080, and falls back
        // to 1994, while "75" stays 2075.
        year += thisYear - thisYear % 100;
        if (year > thisYear + 50) year -= 100;
    } else if (comma == std::string_view::npos && aText.size() == 24 && aText[3] == ' ' && aText[7] == ' ' &&
               aText[10] == ' ' && aText[19] == ' ') {
        if (!number(aText.substr(8, 2), day) || !number(aText.substr(20, 4), year) ||
            !clock(aText.substr(11, 8), hour, minute, second))
            return std::nullopt;
        monthIndex = month(aText.substr(4, 3));
    } else {
        return std::nullopt;
    }
    // Common check for all three forms, including the -1 of an unknown month. Second 60 is let
    // through for leap seconds, and `timegm` carries it into the next minute.
    if (monthIndex < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = monthIndex;
    tm.tm_year = year - 1900;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // `timegm` reads the fields as UTC; `mktime` would shift the result by the server's time zone.
    return static_cast<int64_t>(::timegm(&tm));
}

bool AcceptsGzip(std::string_view aAcceptEncoding) {
    // "gzip" (or "*") with a quality above 0
    std::string_view rest = aAcceptEncoding;
    // `named` records that gzip itself was listed, so that its quality outranks the wildcard in
    // either order: both "gzip;q=0, *" and "*, gzip;q=0" give false. An empty header gives false
    // as well.
    bool accepted = false, named = false;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view item = Trim(rest.substr(0, comma));
        const size_t semicolon = item.find(';');
        const std::string_view coding = Trim(item.substr(0, semicolon));
        bool positive = true;
        if (semicolon != std::string_view::npos) {
            std::string_view params = Trim(item.substr(semicolon + 1));
            // The quality is looked for only directly after the first semicolon; a coding without
            // one counts as accepted.
            if (params.size() >= 2 && Lower(params[0]) == 'q' && params[1] == '=') {
                params.remove_prefix(2);
                // "0", "0.", "0.0", … are zero; anything else is above it
                positive = !params.empty() && params.find_first_not_of("0.") != std::string_view::npos;
            }
        }
        const bool gzip = coding.size() == 4 && Lower(coding[0]) == 'g' && Lower(coding[1]) == 'z' &&
                          Lower(coding[2]) == 'i' && Lower(coding[3]) == 'p';
        if (gzip) {
            named = true;
            accepted = positive;
        } else if (coding == "*" && !named) {
            accepted = positive;
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return accepted;
}

// Ignores ASCII case by trying every start position, so the cost can grow with the product of both
// lengths. An empty part is found in any text.
bool ContainsText(std::string_view aText, std::string_view aPart) noexcept {
    if (aPart.empty()) return true;
    if (aPart.size() > aText.size()) return false;
    for (size_t k = 0; k + aPart.size() <= aText.size(); ++k) {
        size_t j = 0;
        while (j < aPart.size() && Lower(aText[k + j]) == Lower(aPart[j]))
            ++j;
        if (j == aPart.size()) return true;
    }
    return false;
}

// The caller must have compared the sizes first: the loop runs over `a` and reads `b` at the same
// index unchecked.
bool EqualsTextOfSameSize(std::string_view a, std::string_view b) noexcept {
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k] && Lower(a[k]) != Lower(b[k])) return false;
    }
    return true;
}

TDateTime LocalDateTimeOfUnix(int64_t aUnixSeconds) {
    // the last two answers: a file answer asks for its file's time and for now, in turn
    struct TKept {
        int64_t Seconds = INT64_MIN;
        TDateTime Time = 0;
    };
    // One cache per thread, so no lock is needed.
    thread_local std::array<TKept, 2> kept{};
    thread_local size_t next = 0;
    for (const TKept& k : kept) {
        if (k.Seconds == aUnixSeconds) return k.Time;
    }
    const std::time_t t = static_cast<std::time_t>(aUnixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    // `tm_gmtoff` is the offset east of UTC at that very moment, daylight saving included; at
    // UTC+2 it adds 7200 seconds before the conversion.
    const TDateTime time = UnixToDateTime(aUnixSeconds + tm.tm_gmtoff);
    kept[next] = {aUnixSeconds, time};
    // Overwrites the two slots in turn; a hit does not move `next`.
    next = (next + 1) % kept.size();
    return time;
}

} // namespace vor
