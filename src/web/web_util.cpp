/*
 * Turns bytes, times and paths into the text forms that the web engine sends, logs or compares. A
 * local date-time passes through HttpDateOf to HttpDate and on to HttpDateText, which does the
 * formatting; the first two keep recent answers in thread_local slots, so they need no lock but
 * hand out text that later calls on the same thread overwrite. IsInsideFolder compares two results
 * of ExpandPath, which works on the text alone and does not follow symbolic links.
 */
#include "web/web_util.hpp"

#include "core/strings.hpp"

#include <openssl/evp.h>

#include <array>
#include <ctime>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace vor {

std::string Md5Hex(std::string_view aBytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(aBytes.data(), aBytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    static const char* kHex = "0123456789abcdef";
    std::string result;
    for (unsigned int k = 0; k < length; ++k) {
        // The high half of the byte goes first: 0xAF becomes "af".
        result += kHex[digest[k] >> 4];
        result += kHex[digest[k] & 15];
    }
    return result;
}

const std::string& HttpDate(int64_t aUnixSeconds) {
    // every answer carries the time now and a file's time: one entry each per thread
    struct TEntry {
        int64_t Seconds = -1;
        std::string Text;
    };
    thread_local TEntry cache[2];
    thread_local int next = 0;
    for (const TEntry& entry : cache) {
        if (entry.Seconds == aUnixSeconds) return entry.Text;
    }
    TEntry& entry = cache[next];
    // The two slots are overwritten in turn. A hit does not move this index, so a returned text
    // survives one further miss and is replaced by the second.
    next = 1 - next;
    entry.Seconds = aUnixSeconds;
    entry.Text = HttpDateText(aUnixSeconds);
    return entry.Text;
}

std::string HttpDateText(int64_t aUnixSeconds) {
    const std::time_t t = static_cast<std::time_t>(aUnixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    // The names come from the tables above because strftime would follow the process locale, while
    // HTTP wants English. Second 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

bool SameFileVersion(const struct stat& a, const struct stat& b) noexcept {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::string HttpDateOf(TDateTime aLocalTime) {
    // The local date-time to seconds since 1970, then to UTC.
    double days = aLocalTime - 25569.0;
    // Adding 0.5 rounds to the nearest second, since a fraction of a day is seldom exact in a
    // double: 25569.5 gives 0.5 days, so 43200.
    std::time_t local = static_cast<std::time_t>(days * 86400.0 + 0.5);
    // The answers of a thread mostly carry the same few dates of a second (the
    // answer's, a cookie's expiry, the file's): mktime takes the C library's
    // time-zone lock (and looks at the zone file), so the last few are kept per thread.
    struct TKept {
        std::time_t Local = -1;
        std::string Text;
    };
    thread_local std::array<TKept, 4> kept;
    thread_local size_t next = 0;
    for (const TKept& k : kept)
        if (k.Local == local) return k.Text;
    std::tm localTm{};
    // gmtime_r merely splits the local seconds into fields without shifting them; mktime below
    // reads those fields as local time and so does the step to UTC. The -1 lets it find out itself
    // whether summer time applies.
    gmtime_r(&local, &localTm);
    localTm.tm_isdst = -1;
    TKept& slot = kept[next];
    next = (next + 1) % kept.size();
    slot.Text = HttpDate(static_cast<int64_t>(mktime(&localTm)));
    // The key is set last, so that it names a text that is already complete.
    slot.Local = local;
    return slot.Text;
}

std::string ExpandPath(std::string_view aPath) {
    std::string path(aPath);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            // A ".." at the top has nothing to remove and is dropped: "/../a" gives "/a", and
            // "/a/./b/../c" gives "/a/c".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string result;
    for (const auto& p : parts)
        result += "/" + p;
    return result.empty() ? "/" : result;
}

bool IsInsideFolder(std::string_view aRoot, std::string_view aPath) {
    std::string root = ExpandPath(aRoot);
    std::string path = ExpandPath(aPath);
    if (root == "/") return path.size() > 1;
    // The separator test keeps neighbours out: with the root "/srv/www", "/srv/www2/x" fails. The
    // root itself does not count as inside.
    return path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

std::string FormatFixedDateTime(std::string_view aFormat, TDateTime aValue) {
    std::string format;
    format.reserve(aFormat.size() + 16);
    for (char c : aFormat) {
        if (c == '/' || c == ':') {
            format += '"';
            format += c;
            format += '"';
        } else {
            format += c;
        }
    }
    return FormatDateTime(format, aValue);
}

std::string PathWithoutSessionID(std::string_view aPath) {
    const size_t query = aPath.find('?');
    if (query == std::string_view::npos) return std::string(aPath);
    std::string result(aPath.substr(0, query));
    char separator = '?';
    std::string_view rest = aPath.substr(query + 1);
    while (true) {
        const size_t amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        const size_t eq = part.find('=');
        const std::string_view name = part.substr(0, eq);
        // The separator stays '?' until a parameter is kept: "/p?session=1&a=2" becomes "/p?a=2",
        // and "/p?session=1" becomes "/p".
        if (!SameText(name, "session")) {
            result += separator;
            result.append(part);
            separator = '&';
        }
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return result;
}

} // namespace vor
