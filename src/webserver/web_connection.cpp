#include "webserver/web_connection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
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

bool EqualsText(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && ContainsText(a, b);
}

// The local time of a Unix time as a TDateTime.
TDateTime LocalDateTime(int64_t aUnixSeconds) {
    const std::time_t t = static_cast<std::time_t>(aUnixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return UnixToDateTime(aUnixSeconds + tm.tm_gmtoff);
}

} // namespace

TcIndyWebConnection::TcIndyWebConnection(TcBaseWebserver& aServer, const TcHostSite* aWebSite)
    : fServer(&aServer), fWebSite(aWebSite) {}

TcIndyWebConnection::~TcIndyWebConnection() {
    CloseFile();
    if (fOpenedFile >= 0) ::close(fOpenedFile);
}

void TcIndyWebConnection::CloseFile() noexcept {
    if (fFileHandle >= 0) ::close(fFileHandle);
    fFileHandle = -1;
}

void TcIndyWebConnection::KeepOpenedFile(std::string aFileName, int aHandle, int64_t aSize,
                                         int64_t aModified) {
    if (fOpenedFile >= 0) ::close(fOpenedFile);
    fOpenedFileName = std::move(aFileName);
    fOpenedFile = aHandle;
    fOpenedSize = aSize;
    fOpenedModified = aModified;
}

bool TcIndyWebConnection::OpenedFileInfo(const std::string& aFileName, int64_t& aSize,
                                         int64_t& aModified) const {
    if (fOpenedFile < 0 || fOpenedFileName != aFileName) return false;
    aSize = fOpenedSize;
    aModified = fOpenedModified;
    return true;
}

std::string TcIndyWebConnection::RequestHeader(std::string_view aName) const {
    for (const auto& [name, value] : fRequestHeaders) {
        if (EqualsText(name, aName)) return value;
    }
    return {};
}

void TcIndyWebConnection::AddHeader(std::string aName, std::string aValue) {
    fCustomHeaders.emplace_back(std::move(aName), std::move(aValue));
}

std::string TcIndyWebConnection::ResponseHeader(std::string_view aName) const {
    for (const auto& [name, value] : fCustomHeaders) {
        if (EqualsText(name, aName)) return value;
    }
    return {};
}

std::string TcIndyWebConnection::GenerateETag(int64_t aSize) const {
    // the local time of a file's time costs a lock of the C library: kept per thread
    thread_local int64_t cachedSeconds = -1;
    thread_local std::string cachedText;
    if (cachedSeconds != fLastModified) {
        cachedText = DateTimeToStr(LocalDateTime(fLastModified));
        cachedSeconds = fLastModified;
    }
    return Md5Hex(fDocument + cachedText + std::to_string(aSize));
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

void TcIndyWebConnection::SendFile(const std::string& aFileName, bool aAllowRanges) {
    CloseFile();
    fFileParts.clear();
    fFileTrailer.clear();
    if (fOpenedFile >= 0 && fOpenedFileName == aFileName) {
        // opened while the document was resolved
        fFileHandle = fOpenedFile;
        fOpenedFile = -1;
        fFileSize = fOpenedSize;
        if (fLastModified == 0) fLastModified = fOpenedModified;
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
        if (fLastModified == 0) fLastModified = info.st_mtime;
    }
    if (fContentType.empty()) fContentType = MimeTypeOf(aFileName);

    std::optional<std::vector<TcWebRange>> asked;
    if (aAllowRanges) {
        const std::string range = RequestHeader("Range");
        if (!range.empty()) asked = ParseRangeHeader(range);
        if (asked && asked->size() > kMaxRanges) asked.reset();
    }
    if (aAllowRanges) AddHeader("Accept-Ranges", "bytes");
    if (!asked) {
        fWholeFile = true;
        fFileParts.push_back({{}, 0, fFileSize});
        if (aAllowRanges) fETag = GenerateETag(fFileSize);
        return;
    }
    const std::vector<TcWebRange> ranges = ResolveRanges(*asked, fFileSize);
    if (ranges.empty()) {
        fStatusCode = 416;
        AddHeader("Content-Range", Format("bytes */%d", {fFileSize}));
        CloseFile();
        return;
    }
    fStatusCode = 206;
    if (ranges.size() == 1) {
        const TcWebRange& range = ranges.front();
        AddHeader("Content-Range", Format("bytes %d-%d/%d", {range.FromByte, range.ToByte, fFileSize}));
        fFileParts.push_back({{}, range.FromByte, range.ToByte - range.FromByte + 1});
        return;
    }
    const std::string partType = fContentType;
    fContentType = Format("multipart/byteranges; boundary=%s", {std::string(kBoundary)});
    for (const TcWebRange& range : ranges) {
        std::string header =
            "\r\n--" + std::string(kBoundary) + "\r\n" + Format("Content-Type: %s\r\n", {partType}) +
            Format("Content-Range: bytes %d-%d/%d\r\n\r\n", {range.FromByte, range.ToByte, fFileSize});
        fFileParts.push_back({std::move(header), range.FromByte, range.ToByte - range.FromByte + 1});
    }
    fFileTrailer = "\r\n--" + std::string(kBoundary) + "--\r\n";
}

void TcIndyWebConnection::SendFileParts(int aHandle, int64_t aFileSize, const TcFileRangeAnswer& aAnswer) {
    CloseFile();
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

bool TcIndyWebConnection::ShouldCompress(bool aIsFile, int64_t aSize) const {
    if (!CanCompress() || !fServer->Settings().EnableGZipCompression) return false;
    if (!ContainsText(RequestHeader("Accept-Encoding"), "gzip")) return false;
    if (aSize <= kCompressAbove) return false;
    const std::string& type = fContentType;
    if (ContainsText(type, "text/")) return true;
    // binary bodies of types that compress well
    return aIsFile &&
           (ContainsText(type, "image/bmp") || ContainsText(type, "application/octet-stream") ||
            ContainsText(type, "word") || ContainsText(type, "excel") || ContainsText(type, "xml"));
}

void TcIndyWebConnection::SetResponseData() {
    if (fHeaderWritten) return;
    fHeaderWritten = true;
    const TcWebHostSettings& settings = fServer->Settings();
    int status = StatusCode();
    if (!fRedirect.empty()) {
        if (status < 300 || status >= 400) status = 302;
        CloseFile();
        fFileParts.clear();
        fFileTrailer.clear();
        fContent.clear();
    }
    fStatusCode = status;

    if (fContentType.empty() && fFileParts.empty() && status != 304 && status != 416) {
        fContentType =
            ContainsText(fDocument.size() >= 4 ? fDocument.substr(fDocument.size() - 4) : "", ".xml")
                ? "text/xml; charset=iso-8859-1"
                : "text/html; charset=iso-8859-1";
    }

    // gzip: a text answer, or a whole file that is small enough to pack in memory
    bool compressed = false;
    if (fFileParts.empty()) {
        if (ShouldCompress(false, static_cast<int64_t>(fContent.size()))) {
            fBody = GzipCompress(fContent);
            compressed = true;
        } else {
            fBody = std::move(fContent);
        }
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

    // keep-alive
    const std::string connectionHeader = RequestHeader("Connection");
    bool keepAlive = settings.ConnectionKeepAliveTimeoutSeconds > 0 && !fServer->Stopping();
    if (fHttpVersion == THttpVersion::http1_1) {
        if (EqualsText(connectionHeader, "close")) keepAlive = false;
    } else {
        keepAlive = keepAlive && EqualsText(connectionHeader, "keep-alive");
    }
    fKeepAlive = keepAlive;

    std::string& h = fHeaderText;
    h.reserve(512);
    h += fHttpVersion == THttpVersion::http1_0 ? "HTTP/1.0 " : "HTTP/1.1 ";
    h += std::to_string(status);
    h += ' ';
    h += ReasonPhrase(status);
    h += "\r\n";
    auto add = [&h](std::string_view aName, std::string_view aValue) {
        h.append(aName).append(": ").append(aValue).append("\r\n");
    };
    const auto has = [this](std::string_view aName) { return !ResponseHeader(aName).empty(); };
    if (!has("Date")) add("Date", HttpDate(static_cast<int64_t>(std::time(nullptr))));
    add("Server", fServer->GetServerSoftware());
    if (!fContentType.empty()) add("Content-Type", fContentType);
    if (status != 304 && !(status >= 100 && status < 200) && status != 204)
        add("Content-Length", std::to_string(contentLength));
    if (!fRedirect.empty()) add("Location", fRedirect);
    if (fExpired) {
        if (!has("Cache-Control")) add("Cache-Control", "no-cache");
        if (!has("Pragma")) add("Pragma", "no-cache");
    }
    if (fLastModified != 0 && !has("Last-Modified")) add("Last-Modified", HttpDate(fLastModified));
    if (!fETag.empty() && (status == 200 || status == 304) && !has("ETag")) add("ETag", "\"" + fETag + "\"");
    if (compressed) {
        add("Content-Encoding", "gzip");
        add("vary", "accept-encoding");
    }
    for (const auto& [name, value] : fCustomHeaders)
        add(name, value);
    if (fHttpVersion == THttpVersion::http1_1) {
        if (!keepAlive) add("Connection", "Close");
    } else if (keepAlive) {
        add("Connection", "Keep-Alive");
    }
    h += "\r\n";

    if (fSendHeaderOnly || status == 304 || status == 204) {
        CloseFile();
        fFileParts.clear();
        fFileTrailer.clear();
        fBody.clear();
    }
}

} // namespace vor
