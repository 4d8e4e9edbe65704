#include "webserver/web_connection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "web/web_session.hpp"
#include "web/web_util.hpp"
#include "webserver/base_webserver.hpp"

namespace vor {

namespace {

// The boundary of a multipart answer of several ranges.
constexpr std::string_view kBoundary = "G5kf3aDd3aah7k673dhknd4sds43";
// More ranges than this in one request are not worth a multipart answer:
// the whole file is sent instead (RFC 7233 lets a server ignore Range).
constexpr size_t kMaxRanges = 16;
// Whole files up to this size are compressed in memory; larger ones go as they are.
constexpr int64_t kMaxCompressedFile = 8 * 1024 * 1024;
constexpr int64_t kCompressAbove = 128;

// The HTTP date of a local expiry time, without the C library's time
// conversions (each takes its time-zone lock): the offset of the local time
// now, to the second, and one text per thread and second.
std::string ExpiresText(TDateTime aLocalTime) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const TDateTime localNow = LocalDateTimeOfUnix(now);
    const int64_t seconds = now + static_cast<int64_t>(std::llround((aLocalTime - localNow) * 86400.0));
    thread_local int64_t cachedSeconds = INT64_MIN;
    thread_local std::string cachedText;
    if (seconds != cachedSeconds) {
        cachedText = HttpDateText(seconds);
        cachedSeconds = seconds;
    }
    return cachedText;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FormDecode(std::string_view aText) {
    std::string out;
    out.reserve(aText.size());
    for (size_t i = 0; i < aText.size(); ++i) {
        const char c = aText[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < aText.size() && HexValue(aText[i + 1]) >= 0 &&
                   HexValue(aText[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(aText[i + 1]) * 16 + HexValue(aText[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The user name and password of a "Basic" Authorization header.
bool DecodeBasicAuth(std::string_view aHeader, std::string& aUser, std::string& aPassword) {
    if (aHeader.size() < 6 || !EqualsText(aHeader.substr(0, 6), "Basic ")) return false;
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string decoded;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : aHeader.substr(6)) {
        if (c == '=' || c == ' ') continue;
        const size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) return false;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            decoded += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    const size_t colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    aUser = decoded.substr(0, colon);
    aPassword = decoded.substr(colon + 1);
    return true;
}

} // namespace

void DecodeFormFields(std::string_view aText, TcVariables& aFields) {
    if (aText.empty()) return;
    // names are looked up in a map of their own: the list's look-up walks the
    // list, and a body of many fields would take quadratic time
    const auto key = [](std::string_view aName) {
        std::string upper(aName);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    };
    std::unordered_map<std::string, TcVariable*> known;
    known.reserve(static_cast<size_t>(aFields.Count()));
    for (int32_t k = 0; k < aFields.Count(); ++k)
        known.emplace(key(aFields.Variable(k).Name()), &aFields.Variable(k));
    size_t start = 0;
    while (start < aText.size()) {
        const size_t amp = aText.find('&', start);
        const std::string_view pair =
            aText.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const size_t eq = pair.find('=');
        std::string name = FormDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : FormDecode(pair.substr(eq + 1));
        if (!name.empty()) {
            auto [at, added] = known.try_emplace(key(name), nullptr);
            if (added) {
                auto variable = std::make_unique<TcVariable>(name);
                variable->SetAsString(value);
                at->second = &aFields.Add(std::move(variable));
            } else {
                at->second->SetAsString(value);
            }
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
}

std::string CookieText(const TcCookie& aCookie) {
    std::string text =
        aCookie.Name + "=" + aCookie.Value + "; Path=" + (aCookie.Path.empty() ? "/" : aCookie.Path);
    if (aCookie.Expires != 0) text += "; Expires=" + HttpDateOf(aCookie.Expires);
    if (aCookie.HttpOnly) text += "; HttpOnly";
    if (!aCookie.SameSite.empty()) text += "; SameSite=" + aCookie.SameSite;
    return text;
}

TcIndyWebConnection::TcIndyWebConnection(TcBaseWebserver& aServer, const TcHostSite* aHostSite,
                                         TcWebManager* aWebManager, TcWebSite* aWebSite)
    : TcWebConnection(aWebManager, aWebSite), fServer(&aServer), fHostSite(aHostSite) {}

namespace {

// The blocks of connections a thread freed, for its next ones (at most a few;
// given back when the thread ends). Under the address sanitizer each
// connection has memory of its own, so that a use after its end is found.
class TSpareConnections {
public:
    ~TSpareConnections() {
        for (size_t k = 0; k < fCount; ++k)
            ::operator delete(fBlocks[k]);
        fCount = 0;
        // a connection that ends later in the thread's end goes to the heap
        fEnded = true;
    }
    void* Take() noexcept { return fCount > 0 ? fBlocks[--fCount] : nullptr; }
    bool Keep(void* aBlock) noexcept {
        if (fEnded || fCount == fBlocks.size()) return false;
        fBlocks[fCount++] = aBlock;
        return true;
    }

private:
    std::array<void*, 16> fBlocks{};
    size_t fCount = 0;
    bool fEnded = false;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepSpareConnections = false;
#else
constexpr bool kKeepSpareConnections = true;
#endif

TSpareConnections& SpareConnections() {
    thread_local TSpareConnections spares;
    return spares;
}

} // namespace

void* TcIndyWebConnection::operator new(size_t aSize) {
    if (kKeepSpareConnections && aSize == sizeof(TcIndyWebConnection)) {
        if (void* block = SpareConnections().Take()) return block;
    }
    return ::operator new(aSize);
}

void TcIndyWebConnection::operator delete(void* aBlock, size_t aSize) noexcept {
    if (kKeepSpareConnections && aSize == sizeof(TcIndyWebConnection) && SpareConnections().Keep(aBlock))
        return;
    ::operator delete(aBlock);
}

TcIndyWebConnection::~TcIndyWebConnection() {
    CloseFile();
    if (fPageFileHandle >= 0) ::close(fPageFileHandle);
    if (fOpenedFile >= 0) ::close(fOpenedFile);
}

void TcIndyWebConnection::CloseFile() noexcept {
    if (fFileHandle >= 0) ::close(fFileHandle);
    fFileHandle = -1;
}

void TcIndyWebConnection::KeepCachedFile(std::string aFileName, std::shared_ptr<const TcCachedFile> aFile) {
    if (fOpenedFile >= 0) ::close(fOpenedFile);
    fOpenedFile = -1;
    fOpenedFileName = std::move(aFileName);
    fOpenedSize = static_cast<int64_t>(aFile->Data.size());
    fOpenedModified = aFile->Modified;
    fOpenedCached = std::move(aFile);
}

void TcIndyWebConnection::KeepOpenedFile(std::string aFileName, int aHandle, int64_t aSize,
                                         int64_t aModified) {
    if (fOpenedFile >= 0) ::close(fOpenedFile);
    fOpenedCached.reset();
    fOpenedFileName = std::move(aFileName);
    fOpenedFile = aHandle;
    fOpenedSize = aSize;
    fOpenedModified = aModified;
}

bool TcIndyWebConnection::OpenedFileInfo(const std::string& aFileName, int64_t& aSize,
                                         int64_t& aModified) const {
    if ((fOpenedFile < 0 && !fOpenedCached) || fOpenedFileName != aFileName) return false;
    aSize = fOpenedSize;
    aModified = fOpenedModified;
    return true;
}

void TcIndyWebConnection::FillRequest() {
    fPath = fDocument + (fQuery.empty() ? "" : "?" + fQuery);
    DecodeFormFields(fQuery, fParams);
    if (fFormSubmitted && StartsText("application/x-www-form-urlencoded", RequestHeader("Content-Type")))
        DecodeFormFields(fPostBody, fParams);
    else if (fFormSubmitted && StartsText("multipart/form-data", RequestHeader("Content-Type")))
        DecodeMultipartFields();
    for (const auto& [name, value] : fRequestHeaders) {
        if (!EqualsText(name, "Cookie")) continue;
        size_t start = 0;
        while (start < value.size()) {
            const size_t semicolon = value.find(';', start);
            std::string item = Trim(
                value.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
            if (!item.empty()) fCookiesIn.Add(item);
            if (semicolon == std::string::npos) break;
            start = semicolon + 1;
        }
    }
    fIfNonMatchRequestHeader.clear();
    for (const char c : RequestHeader("If-None-Match"))
        if (c != '"') fIfNonMatchRequestHeader += c;
    DecodeBasicAuth(RequestHeader("Authorization"), fAuthUserName, fAuthPassword);
    // the ranges a file sent by a page answers
    fRanges.clear();
    if (const std::string range = RequestHeader("Range"); !range.empty()) {
        std::optional<std::vector<TcWebRange>> asked = ParseRangeHeader(range);
        if (asked && asked->size() <= kMaxRanges) fRanges = std::move(*asked);
    }
}

bool TcIndyWebConnection::HasConnectionOption(std::string_view aOption) const {
    // every Connection field, each a comma-separated list of options
    for (const auto& [name, value] : fRequestHeaders) {
        if (!EqualsText(name, "Connection")) continue;
        std::string_view rest = value;
        while (true) {
            const size_t comma = rest.find(',');
            if (EqualsText(Trim(rest.substr(0, comma)), aOption)) return true;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return false;
}

std::string TcIndyWebConnection::RequestHeader(std::string_view aName) const {
    for (const auto& [name, value] : fRequestHeaders) {
        if (EqualsText(name, aName)) return value;
    }
    return {};
}

void TcIndyWebConnection::AddHeader(std::string_view aName, std::string_view aValue) {
    // the line is made in a buffer of the thread: the list keeps its own copy
    thread_local std::string line;
    line.assign(aName).append("=").append(aValue);
    fCustomHeaders.Add(line);
}

bool TcIndyWebConnection::HasResponseHeader(std::string_view aName) const {
    return (fWritesDate && EqualsText(aName, "Date")) ||
           (fWritesLastModified && EqualsText(aName, "Last-Modified")) ||
           (fWritesETag && EqualsText(aName, "ETag")) ||
           (fWritesAcceptRanges && EqualsText(aName, "Accept-Ranges")) ||
           (fWritesNoCache && (EqualsText(aName, "Cache-Control") || EqualsText(aName, "Pragma"))) ||
           (fWritesExpired && EqualsText(aName, "Expires")) || HasCustomHeader(aName);
}

std::string TcIndyWebConnection::ResponseHeader(std::string_view aName) const {
    return CustomHeader(aName);
}

std::string TcIndyWebConnection::FileETag(int64_t aSize) const {
    struct TKey {
        std::string Document;
        TDateTime Modified;
        int64_t Size;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        size_t operator()(const TKey& aKey) const noexcept {
            return std::hash<std::string>()(aKey.Document) ^ std::hash<double>()(aKey.Modified) ^
                   std::hash<int64_t>()(aKey.Size);
        }
    };
    thread_local std::unordered_map<TKey, std::string, THash> known;
    TKey key{fDocument, fLastModified, aSize};
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
    if (known.size() >= 1024) known.clear();
    std::string etag = GenerateETag(aSize);
    known.emplace(std::move(key), etag);
    return etag;
}

void TcIndyWebConnection::SetLastModifiedUnix(int64_t aUnixSeconds) {
    fLastModifiedUnix = aUnixSeconds;
    fLastModified = aUnixSeconds == 0 ? 0 : LocalDateTimeOfUnix(aUnixSeconds);
}

bool TcIndyWebConnection::IsSearchEngineSession() const {
    return Session() != nullptr && Session()->IsSearchEngine();
}

void TcIndyWebConnection::GenerateDefaultRobotsTxt() {
    fContent = "# robots.txt for http://" + fHost + "\r\n\r\n" + "User-agent: *\r\n" + "Disallow:\r\n";
    fContentType = "text/plain";
}

void TcIndyWebConnection::GenerateEmptyFavIconIco() {
    fContentType = "image/x-icon";
    fContent.clear();
    fForceEmptyContentStream = true;
    fStatusCode = 200;
}

void TcIndyWebConnection::SendHostFile(const std::string& aFileName, bool aAllowRanges) {
    CloseFile();
    fFileParts.clear();
    fFileTrailer.clear();
    fCachedFile.reset();
    if (fOpenedCached && fOpenedFileName == aFileName) {
        // kept in memory since its last change
        fCachedFile = std::move(fOpenedCached);
        fFileSize = static_cast<int64_t>(fCachedFile->Data.size());
        if (fLastModified == 0) SetLastModifiedUnix(fCachedFile->Modified);
    } else if (fOpenedFile >= 0 && fOpenedFileName == aFileName) {
        // opened while the document was resolved
        fFileHandle = fOpenedFile;
        fOpenedFile = -1;
        fFileSize = fOpenedSize;
        if (fLastModified == 0) SetLastModifiedUnix(fOpenedModified);
    } else {
        const int handle = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (handle < 0) RaiseUserErrorFmt("Cannot open file %s.", {aFileName});
        fFileHandle = handle;
        struct stat info {};
        if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
            CloseFile();
            RaiseUserErrorFmt("Cannot open file %s.", {aFileName});
        }
        fFileSize = info.st_size;
        if (fLastModified == 0) SetLastModifiedUnix(info.st_mtime);
    }
    if (fContentType.empty()) fContentType = MimeTypeOf(aFileName);

    std::vector<TcWebRange> asked;
    if (aAllowRanges) {
        fWritesAcceptRanges = !HasCustomHeader("Accept-Ranges");
        // the tag of the file as it is: the same on its 200, 206, 304 and 416
        fETag = FileETag(fFileSize);
        if (const std::string range = RequestHeader("Range"); !range.empty() && RangeConditionHolds()) {
            std::optional<std::vector<TcWebRange>> parsed = ParseRangeHeader(range);
            if (parsed && parsed->size() <= kMaxRanges) asked = std::move(*parsed);
        }
    }
    const TcFileRangeAnswer answer = AnswerRanges(asked, fFileSize, fContentType);
    fWholeFile = answer.StatusCode == 200;
    if (!asked.empty() && fFileSize > 0) {
        fStatusCode = answer.StatusCode;
        fContentType = answer.ContentType;
        if (!answer.ContentRange.empty()) AddHeader("Content-Range", answer.ContentRange);
    }
    for (const TcWebRange& part : answer.Parts)
        fFileParts.push_back({part.Header, part.FromByte, part.Size()});
    fFileTrailer = answer.Trailer;
    if (fFileParts.empty()) {
        CloseFile();
        fCachedFile.reset();
    }
}

bool TcIndyWebConnection::RangeConditionHolds() const {
    // If-Range: a range of another version of the file would mix two versions
    // in the client's copy; the whole file goes out instead
    const std::string condition = RequestHeader("If-Range");
    if (condition.empty()) return true;
    const std::string value = Trim(condition);
    if (!value.empty() && (value.front() == '"' || value.rfind("W/", 0) == 0))
        return StrongETagMatches(value, fETag);
    const std::optional<int64_t> date = ParseHttpDate(value);
    return date && fLastModifiedUnix != 0 && *date == fLastModifiedUnix;
}

void TcIndyWebConnection::SendFileParts(int aHandle, int64_t aFileSize, const TcFileRangeAnswer& aAnswer) {
    CloseFile();
    fCachedFile.reset();
    fFileParts.clear();
    fFileTrailer.clear();
    fFileSize = aFileSize;
    fWholeFile = aAnswer.WholeFile && aAnswer.StatusCode == 200;
    if (aAnswer.Parts.empty()) {
        if (aHandle >= 0) ::close(aHandle);
        return;
    }
    fFileHandle = aHandle;
    for (const TcWebRange& part : aAnswer.Parts)
        fFileParts.push_back({part.Header, part.FromByte, part.Size()});
    fFileTrailer = aAnswer.Trailer;
}

bool TcIndyWebConnection::SendFile(const std::string& aFileName, bool aUploadDifferentFileName) {
    // after lines the page sent while it ran, the file follows them in chunks
    if (fHeaderWritten) return TcWebConnection::SendFile(aFileName, aUploadDifferentFileName);
    int64_t size = 0;
    const int handle = OpenFileForSending(aFileName, size);
    if (IsGrowingFile(handle)) {
        // its length is not known: it is streamed in chunks as it grows
        ::close(handle);
        return TcWebConnection::SendFile(aFileName, aUploadDifferentFileName);
    }
    if (fPageFileHandle >= 0) ::close(fPageFileHandle);
    fPageFileHandle = handle;
    fPageFileSize = size;
    fPageFileAnswer = PrepareFileAnswer(aFileName, aUploadDifferentFileName, size);
    return false;
}

void TcIndyWebConnection::HandOverPageFile() {
    if (fPageFileHandle < 0) return;
    const int handle = fPageFileHandle;
    fPageFileHandle = -1;
    // a page that failed after sending a file shows its error page instead
    if (fStatusCode != fPageFileAnswer.StatusCode) {
        ::close(handle);
        return;
    }
    SendFileParts(handle, fPageFileSize, fPageFileAnswer);
}

bool TcIndyWebConnection::CompressibleType(bool aIsFile) const {
    if (!CanCompress() || !fServer->GZipEnabled()) return false;
    // the type in ASCII lower case once, then searched as it is (a very long one letter by letter)
    std::array<char, 128> lower{};
    const bool fits = fContentType.size() <= lower.size();
    for (size_t k = 0; fits && k < fContentType.size(); ++k) {
        const char c = fContentType[k];
        lower[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view type(lower.data(), fits ? fContentType.size() : 0);
    const auto has = [&](std::string_view aPart) {
        return fits ? type.find(aPart) != std::string_view::npos : ContainsText(fContentType, aPart);
    };
    if (has("text/")) return true;
    // binary bodies of types that compress well; octet-stream is anything,
    // mostly packed already, and would only cost time and grow
    return aIsFile && (has("image/bmp") || has("word") || has("excel") || has("xml"));
}

bool TcIndyWebConnection::ShouldCompress(bool aIsFile, int64_t aSize) const {
    // (the cheap questions first: most error pages are too short to pack)
    if (aSize <= kCompressAbove || !fTransferEncoding.empty()) return false;
    if (!CompressibleType(aIsFile) || IsSearchEngineSession()) return false;
    return AcceptsGzip(RequestHeader("Accept-Encoding"));
}

void TcIndyWebConnection::WriteText(std::string_view aText) {
    if (!aText.empty()) {
        constexpr std::string_view kLastChunk = "0\r\n\r\n";
        fChunksEnded =
            aText.size() >= kLastChunk.size() && aText.substr(aText.size() - kLastChunk.size()) == kLastChunk;
    }
    if (fHeaderWritten && fStreamWriter && fBody.empty()) {
        if (fStreamWriter(aText)) return;
        // the client is gone: nothing more goes out
        fStreamWriter = nullptr;
        fStreamFailed = true;
    }
    if (!fStreamFailed) fBody.append(aText);
}

namespace {

// The header text of the last plain answer of the thread and what it follows from.
struct THeaderMemo {
    bool Valid = false;
    int Status = 0;
    unsigned Flags = 0;
    int64_t ContentLength = 0;
    int64_t Date = 0;
    int64_t LastModified = 0;
    std::string ETag;
    std::string ContentType;
    std::string Server;
    std::string Text;
};

THeaderMemo& HeaderMemo() {
    thread_local THeaderMemo memo;
    return memo;
}

} // namespace

void TcIndyWebConnection::SetResponseData() {
    if (fHeaderWritten) return;
    fHeaderWritten = true;
    // a download a page wrote into its content stream is the body
    if (fFileParts.empty() && fContentStream.Size() > 0) fContent = fContentStream.ToString();
    // the host's own dates first: they come from caches of Unix seconds, and
    // an existing header wins over the engine's (written with the header text)
    fWritesDate = !HasCustomHeader("Date");
    fWritesLastModified = fLastModifiedUnix != 0 && fLastModified == LocalDateTimeOfUnix(fLastModifiedUnix) &&
                          !HasCustomHeader("Last-Modified");
    // the tag of a whole file is the one revalidation compares; the engine's,
    // made when an expiry is set, would count the (empty) text body instead
    fWritesETag = !fETag.empty() && !HasCustomHeader("ETag");
    if (fExpires > 1.0 && !HasCustomHeader("Expires")) AddHeader("Expires", ExpiresText(fExpires));
    // an answer without an expiry date (none, or expired) is not to be cached: the
    // host writes those lines itself, unless a page set its own
    fWritesNoCache =
        fExpires <= 0 && !fIsSecure && !HasCustomHeader("Cache-Control") && !HasCustomHeader("Pragma");
    fWritesExpired = Expired() && !HasCustomHeader("Expires");
    TcWebConnection::SetResponseData();

    int status = StatusCode();
    if (!fRedirect.empty()) {
        if (status < 300 || status >= 400) status = 302;
        CloseFile();
        fFileParts.clear();
        fFileTrailer.clear();
        fContent.clear();
    }
    // a realm asks the client to log in
    if (!fAuthRealm.empty() && fRedirect.empty()) status = 401;
    fStatusCode = static_cast<unsigned>(status);
    const bool chunked = !fTransferEncoding.empty();

    // gzip: a text answer, or a whole file that is small enough to pack in memory
    bool compressed = false;
    const bool fromFile = !fFileParts.empty() || fWholeFile;
    if (chunked) {
        // the page writes its body itself (WriteText)
        fContent.clear();
        fBody.clear();
    } else if (fFileParts.empty()) {
        if (ShouldCompress(false, static_cast<int64_t>(fContent.size()))) {
            fBody = GzipCompress(fContent);
            compressed = true;
        } else {
            fBody = std::move(fContent);
        }
    } else if (fCachedFile) {
        // a file from memory: its parts become the body
        const std::string& data = fCachedFile->Data;
        if (fWholeFile && status == 200 && ShouldCompress(true, fFileSize)) {
            fBody = GzipCompress(data);
            compressed = true;
        } else {
            fBody.clear();
            for (const TcFilePart& part : fFileParts) {
                fBody += part.Prefix;
                fBody.append(data, static_cast<size_t>(part.From), static_cast<size_t>(part.Count));
            }
            fBody += fFileTrailer;
        }
        fFileParts.clear();
        fFileTrailer.clear();
        fCachedFile.reset();
    } else if (fWholeFile && status == 200 && fFileSize <= kMaxCompressedFile &&
               ShouldCompress(true, fFileSize)) {
        std::string data(static_cast<size_t>(fFileSize), '\0');
        int64_t done = 0;
        while (done < fFileSize) {
            const ssize_t n =
                ::pread(fFileHandle, data.data() + done, static_cast<size_t>(fFileSize - done), done);
            if (n <= 0) break;
            done += n;
        }
        if (done == fFileSize) {
            fBody = GzipCompress(data);
            compressed = true;
            CloseFile();
            fFileParts.clear();
        }
    }

    int64_t contentLength = 0;
    if (!fFileParts.empty()) {
        for (const TcFilePart& part : fFileParts)
            contentLength += static_cast<int64_t>(part.Prefix.size()) + part.Count;
        contentLength += static_cast<int64_t>(fFileTrailer.size());
    } else {
        contentLength = static_cast<int64_t>(fBody.size());
    }

    // keep-alive: not for search engines, whose sessions are shared
    bool keepAlive =
        fServer->KeepAliveTimeoutSeconds() > 0 && !fServer->Stopping() && !IsSearchEngineSession();
    if (fHTTPVersion == THTTPVersion::http1_1) {
        if (HasConnectionOption("close")) keepAlive = false;
    } else {
        // HTTP/1.0 has no chunks: the end of the body is the end of the connection
        keepAlive =
            keepAlive && HasConnectionOption("keep-alive") && !HasConnectionOption("close") && !chunked;
    }
    fKeepAlive = keepAlive;

    const bool vary = (compressed || (status >= 200 && status < 300 && CompressibleType(fromFile))) &&
                      !HasCustomHeader("Vary");
    const int64_t date = fWritesDate ? static_cast<int64_t>(std::time(nullptr)) : 0;
    // An answer with none of a page's own headers, cookies or redirect has a
    // header that follows from a few values alone: a stream of such answers
    // (404s, a hot file) takes the text made for the last one while they hold.
    const bool plain = !chunked && fRedirect.empty() && fCustomHeaders.Count() == 0 && fCookiesOut.empty() &&
                       fAuthRealm.empty();
    THeaderMemo& memo = HeaderMemo();
    const unsigned flags = (fWritesDate ? 1u : 0u) | (fWritesLastModified ? 2u : 0u) |
                           (fWritesETag ? 4u : 0u) | (fWritesAcceptRanges ? 8u : 0u) |
                           (fWritesNoCache ? 16u : 0u) | (fWritesExpired ? 32u : 0u) |
                           (compressed ? 64u : 0u) | (vary ? 128u : 0u) |
                           (fHTTPVersion == THTTPVersion::http1_1 ? 256u : 0u) | (keepAlive ? 512u : 0u);
    const int64_t lastModified = fWritesLastModified ? fLastModifiedUnix : 0;
    const std::string_view etag = fWritesETag ? std::string_view(fETag) : std::string_view();
    if (plain && memo.Valid && memo.Status == status && memo.Flags == flags &&
        memo.ContentLength == contentLength && memo.Date == date && memo.LastModified == lastModified &&
        memo.ETag == etag && memo.ContentType == fContentType && memo.Server == fServer->ServerSoftware()) {
        fHeaderText = memo.Text;
    } else {
        std::string& h = fHeaderText;
        h.reserve(512);
        // the version the server speaks, also to HTTP/1.0 clients
        h += "HTTP/1.1 ";
        h += std::to_string(status);
        h += ' ';
        h += ReasonPhrase(status);
        h += "\r\n";
        // a line break inside a name or value (a redirect, header or cookie a page
        // built from request text) would start a header or body of the sender's choosing
        const auto append = [&h](std::string_view aText) {
            // (two searches of the library's, each over many characters at a time)
            if (std::memchr(aText.data(), '\r', aText.size()) == nullptr &&
                std::memchr(aText.data(), '\n', aText.size()) == nullptr) {
                h.append(aText);
                return;
            }
            for (const char c : aText) {
                if (c != '\r' && c != '\n') h += c;
            }
        };
        // a header whose name is a page's: both cleaned
        auto add = [&h, &append](std::string_view aName, std::string_view aValue) {
            append(aName);
            h.append(std::string_view(": "));
            append(aValue);
            h.append(std::string_view("\r\n"));
        };
        // one of the host's names with a value that may come from a page or the request
        auto addValue = [&h, &append](std::string_view aName, std::string_view aValue) {
            h.append(aName).append(std::string_view(": "));
            append(aValue);
            h.append(std::string_view("\r\n"));
        };
        // one the host makes whole (a number, a date of its own, a fixed word)
        auto own = [&h](std::string_view aName, std::string_view aValue) {
            h.append(aName).append(std::string_view(": ")).append(aValue).append(std::string_view("\r\n"));
        };
        const auto has = [this](std::string_view aName) { return HasCustomHeader(aName); };
        addValue("Server", fServer->ServerSoftware());
        if (!fContentType.empty()) addValue("Content-Type", fContentType);
        if (chunked) {
            if (fHTTPVersion == THTTPVersion::http1_1) addValue("Transfer-Encoding", fTransferEncoding);
        } else if (status != 304 && !(status >= 100 && status < 200) && status != 204) {
            own("Content-Length", std::to_string(contentLength));
        }
        if (!fRedirect.empty()) addValue("Location", fRedirect);
        if (fWritesDate) own("Date", HttpDate(date));
        if (fWritesLastModified) own("Last-Modified", HttpDate(fLastModifiedUnix));
        if (fWritesETag) {
            // the packed answer is another representation: its tag is weak, never the plain one's
            h.append("ETag: ").append(compressed ? "W/\"" : "\"");
            append(fETag);
            h.append("\"\r\n");
        }
        if (fWritesAcceptRanges) own("Accept-Ranges", "bytes");
        if (fWritesNoCache) h.append("Cache-Control: no-cache\r\nPragma: no-cache\r\n");
        if (fWritesExpired) h.append("Expires: 0\r\n");
        if (compressed) own("Content-Encoding", "gzip");
        // caches keep the packed and the plain answer of a type that may be packed apart
        if (vary) own("Vary", "accept-encoding");
        for (int k = 0; k < fCustomHeaders.Count(); ++k) {
            const std::string& line = fCustomHeaders[k];
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string_view name = std::string_view(line).substr(0, eq);
            const std::string_view value = std::string_view(line).substr(eq + 1);
            // the packed answer is another representation: its tag is weak, never the plain one's
            if (compressed && EqualsText(name, "ETag") && value.substr(0, 2) != "W/")
                add(name, "W/" + std::string(value));
            else
                add(name, value);
        }
        for (const TcCookie& cookie : fCookiesOut)
            addValue("Set-Cookie", CookieText(cookie));
        if (!fAuthRealm.empty() && !has("WWW-Authenticate")) {
            std::string realm;
            for (const char c : fAuthRealm)
                if (c != '"' && c != '\\' && c != '\r' && c != '\n') realm += c;
            addValue("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
        }
        if (fHTTPVersion == THTTPVersion::http1_1) {
            if (!keepAlive) own("Connection", "Close");
        } else if (keepAlive) {
            own("Connection", "Keep-Alive");
        }
        h += "\r\n";

        if (plain) {
            memo.Valid = true;
            memo.Status = status;
            memo.Flags = flags;
            memo.ContentLength = contentLength;
            memo.Date = date;
            memo.LastModified = lastModified;
            memo.ETag.assign(etag);
            memo.ContentType = fContentType;
            memo.Server = fServer->ServerSoftware();
            memo.Text = h;
        }
    }

    if (fSendHeaderOnly || status == 304 || status == 204) {
        CloseFile();
        fFileParts.clear();
        fFileTrailer.clear();
        fBody.clear();
    }
}

} // namespace vor
