/*
 * Works out how a file, or pieces of it, is answered, without touching the file itself.
 * ParseRangeHeader turns the header text into asked ranges in which -1 marks a missing end.
 * AnswerRanges has ResolveRanges fit them to the file size, then chooses between a whole-file, a
 * 416, a single-range and a multipart answer. Nothing is remembered between calls, and the MIME
 * lookup reads a constant table.
 */
#include "web/file_ranges.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "core/format.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

// from_chars stops at the first foreign character, so the end pointer is checked to refuse "12x".
// A number too large for int64_t comes back as an error, and because from_chars accepts a minus
// sign, negatives are refused separately.
bool ParseNumber(std::string_view aText, int64_t& aValue) noexcept {
    if (aText.empty()) return false;
    const auto result = std::from_chars(aText.data(), aText.data() + aText.size(), aValue);
    return result.ec == std::errc() && result.ptr == aText.data() + aText.size() && aValue >= 0;
}

} // namespace

std::optional<std::vector<TcWebRange>> ParseRangeHeader(std::string_view aValue) {
    const size_t equals = aValue.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string unit = Trim(aValue.substr(0, equals));
    if (!SameText(unit, "bytes")) return std::nullopt;
    std::vector<TcWebRange> ranges;
    std::string_view rest = aValue.substr(equals + 1);
    while (true) {
        const size_t comma = rest.find(',');
        // At the last element comma is npos, and substr then takes all that remains.
        const std::string part = Trim(rest.substr(0, comma));
        // Empty elements, as in "0-1,,5-6", are passed over; a list of nothing else ends as
        // nullopt below.
        if (!part.empty()) {
            const size_t dash = part.find('-');
            if (dash == std::string_view::npos) return std::nullopt;
            const std::string from = Trim(part.substr(0, dash));
            const std::string to = Trim(part.substr(dash + 1));
            TcWebRange range;
            // "-500" leaves FromByte at -1 and puts 500 in ToByte, which is how ResolveRanges
            // recognises a suffix.
            if (from.empty()) {
                if (!ParseNumber(to, range.ToByte)) return std::nullopt;
            } else {
                if (!ParseNumber(from, range.FromByte)) return std::nullopt;
                // "500-" keeps ToByte at -1 for the open end. "9-5" makes the whole header
                // invalid, not just this element.
                if (!to.empty() && (!ParseNumber(to, range.ToByte) || range.ToByte < range.FromByte))
                    return std::nullopt;
            }
            ranges.push_back(range);
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    if (ranges.empty()) return std::nullopt;
    return ranges;
}

std::vector<TcWebRange> ResolveRanges(const std::vector<TcWebRange>& aRanges, int64_t aSize) {
    std::vector<TcWebRange> result;
    for (const TcWebRange& asked : aRanges) {
        TcWebRange range;
        if (asked.FromByte < 0) { // the last ToByte bytes
            // A suffix of no bytes, like one of an empty file, selects nothing and is dropped.
            if (asked.ToByte <= 0 || aSize == 0) continue;
            // With 1000 bytes, "-300" becomes 700-999 and "-5000" becomes 0-999.
            range.FromByte = asked.ToByte >= aSize ? 0 : aSize - asked.ToByte;
            range.ToByte = aSize - 1;
        } else {
            if (asked.FromByte >= aSize) continue;
            range.FromByte = asked.FromByte;
            // With 1000 bytes, "900-" and "900-4000" both become 900-999.
            range.ToByte = (asked.ToByte < 0 || asked.ToByte >= aSize) ? aSize - 1 : asked.ToByte;
        }
        result.push_back(range);
    }
    // ranges that overlap or touch go out as one: an answer is never larger
    // than the file and its part headers, whatever was asked
    bool overlap = false;
    // The ranges are still in asked order, so pairs are compared rather than neighbours, and that
    // order is kept when none meet: 500-599,0-99 stays as it is. The + 1 lets adjoining ranges
    // count, so 0-99 and 100-199 become 0-199.
    for (size_t k = 0; k < result.size() && !overlap; ++k) {
        for (size_t j = k + 1; j < result.size() && !overlap; ++j)
            overlap =
                result[k].FromByte <= result[j].ToByte + 1 && result[j].FromByte <= result[k].ToByte + 1;
    }
    if (!overlap) return result;
    // Once sorted by start, a range needs comparing only with the last merged one. The larger end
    // is kept because a range may lie inside the one before: 0-999 followed by 10-20 stays 0-999.
    std::sort(result.begin(), result.end(),
              [](const TcWebRange& a, const TcWebRange& b) { return a.FromByte < b.FromByte; });
    std::vector<TcWebRange> merged;
    for (const TcWebRange& range : result) {
        if (!merged.empty() && range.FromByte <= merged.back().ToByte + 1)
            merged.back().ToByte = std::max(merged.back().ToByte, range.ToByte);
        else
            merged.push_back(range);
    }
    return merged;
}

TcFileRangeAnswer AnswerRanges(const std::vector<TcWebRange>& aAsked, int64_t aSize,
                               const std::string& aContentType) {
    TcFileRangeAnswer answer;
    answer.ContentType = aContentType;
    if (aAsked.empty() || aSize == 0) {
        // An empty file gets no part, since its last byte would be numbered -1.
        if (aSize > 0) {
            TcWebRange whole;
            whole.FromByte = 0;
            whole.ToByte = aSize - 1;
            answer.Parts.push_back(whole);
        }
        answer.ContentLength = aSize;
        return answer;
    }
    std::vector<TcWebRange> ranges = ResolveRanges(aAsked, aSize);
    answer.WholeFile = false;
    if (ranges.empty()) {
        answer.StatusCode = 416;
        answer.ContentRange = Format("bytes */%d", {aSize});
        return answer;
    }
    answer.StatusCode = 206;
    if (ranges.size() == 1) {
        const TcWebRange& range = ranges.front();
        answer.ContentRange = Format("bytes %d-%d/%d", {range.FromByte, range.ToByte, aSize});
        answer.ContentLength = range.Size();
        // "bytes=0-" is a 206 that still sends the complete file, so the flag is worked out again
        // from the resolved range.
        answer.WholeFile = range.FromByte == 0 && range.ToByte == aSize - 1;
        answer.Parts = std::move(ranges);
        return answer;
    }
    const std::string boundary(kByteRangesBoundary);
    answer.ContentType = Format("multipart/byteranges; boundary=%s", {boundary});
    for (TcWebRange& range : ranges) {
        // The header opens with the line break that separates it from the previous part's bytes.
        // The file's own type moves in here because the response type now says multipart.
        range.Header = "\r\n--" + boundary + "\r\n" + Format("Content-Type: %s\r\n", {aContentType}) +
                       Format("Content-Range: bytes %d-%d/%d\r\n\r\n", {range.FromByte, range.ToByte, aSize});
        // The part headers and the trailer travel in the body, so they count towards the length
        // along with the file bytes.
        answer.ContentLength += static_cast<int64_t>(range.Header.size()) + range.Size();
    }
    answer.Trailer = "\r\n--" + boundary + "--\r\n";
    answer.ContentLength += static_cast<int64_t>(answer.Trailer.size());
    answer.Parts = std::move(ranges);
    return answer;
}

const std::string& MimeTypeOf(std::string_view aFileName) {
    static const std::unordered_map<std::string, std::string> kTypes = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"xml", "text/xml"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"webp", "image/webp"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"gz", "application/gzip"},
        {"wasm", "application/wasm"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    static const std::string kDefault = "application/octet-stream";
    const size_t slash = aFileName.find_last_of('/');
    const size_t dot = aFileName.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "a.d/readme" has no extension.
    // "x.tar.GZ" is looked up as "gz".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return kDefault;
    const std::string extension = LowerCase(aFileName.substr(dot + 1));
    const auto found = kTypes.find(extension);
    return found == kTypes.end() ? kDefault : found->second;
}

} // namespace vor
