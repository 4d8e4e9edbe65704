// One HTTP request and its response while the host handles it: the page
// engine's connection (request fields, response model, session) carried by
// the host. The host fills the request side from the parsed message; the
// server's operations and page runs fill the one response model (status,
// content, headers, cookies, expiry, a file to send), and `SetResponseData`
// turns it into the header text and the body that the host writes:
// keep-alive, gzip, caching headers, cookies, the server field.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/web_connection.hpp"
#include "webserver/http_util.hpp"
#include "webserver/open_file_cache.hpp"

namespace vor {

class TcBaseWebserver;
struct TcHostSite;

using THeaderList = std::vector<std::pair<std::string, std::string>>;

//! A piece of a file body: optional text written before it, then Count bytes from From.
struct TcFilePart {
    std::string Prefix;
    int64_t From = 0;
    int64_t Count = 0;
};

//! The throttling window of one client connection, for the requests that
//! have no session (the window of a session holds else).
struct TcTransferWindow {
    std::chrono::steady_clock::time_point Start{};
    std::chrono::steady_clock::time_point Last{};
    int64_t Bytes = 0;
};

//! Adds aSize bytes to the window; returns how long the next block must
//! wait to keep aLimit bytes a second (0: at once, also without a limit).
std::chrono::milliseconds HoldToByteLimit(TcTransferWindow& aWindow, int64_t aSize, int64_t aLimit);

//! Decodes a query or form text (a=1&b=x+y) into name/value pairs ("+" is a blank).
void DecodeFormFields(std::string_view aText, TcVariables& aFields);
//! The Set-Cookie value of a cookie.
std::string CookieText(const TcCookie& aCookie);

class TcIndyWebConnection : public TcWebConnection {
public:
    //! A connection of the host; with a web manager, aWebSite is the page
    //! engine's site of the request (nullptr: the engine picks its first).
    TcIndyWebConnection(TcBaseWebserver& aServer, const TcHostSite* aHostSite,
                        TcWebManager* aWebManager = nullptr, TcWebSite* aWebSite = nullptr);
    ~TcIndyWebConnection() override;
    //! Every request has a connection of its own, larger than the C library
    //! keeps ready in its per-thread caches: the memory of the last few of
    //! each thread serves the next ones (derived classes use the global heap).
    static void* operator new(size_t aSize);
    static void operator delete(void* aBlock, size_t aSize) noexcept;

    // --- request, beside the engine's fields ---------------------------------
    std::string fCommand;     //!< "GET", "HEAD", "POST", …
    std::string fRawDocument; //!< the path as sent (still encoded)
    std::string fQuery;       //!< after "?", as sent
    std::string fPeerAddress; //!< the socket's peer; fClientIP is the client behind a trusted proxy
    uint16_t fPeerPort = 0;
    THeaderList fRequestHeaders;

    //! Fills the engine's request fields from the parsed request: the
    //! parameters of the query (and of a posted form), the cookies, the path,
    //! If-None-Match without its quotes and the basic-authentication login.
    void FillRequest();
    //! The first request header of that name (case ignored); "" when absent.
    std::string RequestHeader(std::string_view aName) const;
    //! Whether a Connection field lists aOption ("close", "keep-alive"; case ignored).
    bool HasConnectionOption(std::string_view aOption) const;

    TcBaseWebserver& Server() const noexcept { return *fServer; }
    //! The host's site of the request (files, root); nullptr when none matched.
    const TcHostSite* HostSite() const noexcept { return fHostSite; }

    //! The host runs this connection's page on a page thread: `RunPage`
    //! leaves it in fPageRun instead of running it.
    bool fRunPagesAside = false;
    std::function<void()> fPageRun;
    //! Set by the host while a page runs aside: writes text after the header
    //! to the client at once (false when the client is gone).
    std::function<bool(std::string_view aText)> fStreamWriter;

    // --- response, beside the engine's model ---------------------------------
    std::string fETag; //!< unquoted entity tag of a whole file
    bool fForceEmptyContentStream = false;

    //! Adds a response header, also when one of that name exists (Set-Cookie, …).
    void AddHeader(std::string_view aName, std::string_view aValue);
    //! The response header of that name set so far (case ignored); "" when absent.
    std::string ResponseHeader(std::string_view aName) const;
    //! `GenerateETag` of a file being sent: the same text, kept per thread
    //! for the files it served last (a digest per request would be wasted).
    std::string FileETag(int64_t aSize) const;
    //! Marks the response as already expired (no caching).
    void SetExpired() noexcept { fExpires = -1.0; }
    bool Expired() const noexcept { return fExpires == -1.0; }
    //! The modification time as Unix seconds (a local date-time in the
    //! model); 0 clears it.
    void SetLastModifiedUnix(int64_t aUnixSeconds);
    int64_t LastModifiedUnix() const noexcept { return fLastModifiedUnix; }

    //! Sends a file: whole, one byte range or several as a multipart answer,
    //! by the request's Range header when aAllowRanges. Raises a user error
    //! when the file cannot be opened.
    void SendHostFile(const std::string& aFileName, bool aAllowRanges = true);
    //! Sends the parts of a file answer that the page engine worked out,
    //! from aHandle (owned from now; closed when nothing is to be sent).
    void SendFileParts(int aHandle, int64_t aFileSize, const TcFileRangeAnswer& aAnswer);
    //! A file a page script sends: opened and answered by the page engine's
    //! rules (ranges, download name, hits) and kept until the page is done.
    bool SendFile(const std::string& aFileName, bool aUploadDifferentFileName) override;
    //! After the page run: the file the page sent becomes the body, unless the
    //! page failed after sending it (its error page goes out instead).
    void HandOverPageFile();
    //! Raw bytes of a file sent after the header (a chunked answer).
    void WriteBuffer(const char* aData, size_t aCount) override {
        WriteText(std::string_view(aData, aCount));
    }
    void GenerateDefaultRobotsTxt();
    void GenerateEmptyFavIconIco();

    //! Keeps a file that the host opened while resolving the document (owned
    //! from now), so that sending it needs no second look-up.
    void KeepOpenedFile(std::string aFileName, int aHandle, int64_t aSize, int64_t aModified);
    //! The content of aFileName from the server's cache stands for the opened file.
    void KeepCachedFile(std::string aFileName, std::shared_ptr<const TcCachedFile> aFile);
    //! Size and modification time of the kept file when it is aFileName.
    bool OpenedFileInfo(const std::string& aFileName, int64_t& aSize, int64_t& aModified) const;

    //! Counts aSize bytes received or sent for the request: in the session's
    //! and its site's totals, or without a session in the request's site and
    //! the client connection's aWindow. Returns how long the next block must
    //! wait by the byte limit per second (0: at once). aInWindowAlready: the
    //! bytes were held to the limit in aWindow as they came (a request body).
    std::chrono::milliseconds OnTransferData(int64_t aSize, TcTransferWindow& aWindow,
                                             bool aInWindowAlready = false);
    //! The web manager's byte limit per second for the request; 0 = none.
    int64_t ByteLimit() const;

    //! Whether the response may be gzip-compressed.
    virtual bool CanCompress() const { return true; }

    //! Builds the header text and the body once (through the engine's
    //! response data); later calls do nothing.
    void SetResponseData() override;
    bool HasResponseHeader(std::string_view aName) const override;
    bool HeaderWritten() const override { return fHeaderWritten; }
    //! After the header: text the page writes straight to the client (a
    //! chunked answer): at once while the host streams, else sent after the
    //! header when the page is done.
    void WriteText(std::string_view aText) override;

    // --- what the host writes after `SetResponseData` ----------------------
    const std::string& HeaderText() const noexcept { return fHeaderText; }
    const std::string& BodyText() const noexcept { return fBody; }
    //! The open file of a file body (-1 when the body is text) and its parts.
    int FileHandle() const noexcept { return fFileHandle; }
    const std::vector<TcFilePart>& FileParts() const noexcept { return fFileParts; }
    const std::string& FileTrailer() const noexcept { return fFileTrailer; }
    //! A chunked answer whose page never wrote the last chunk ends with the connection.
    bool KeepAlive() const noexcept { return fKeepAlive && (fTransferEncoding.empty() || fChunksEnded); }
    int StatusCode() const noexcept { return fStatusCode == 0 ? 200 : static_cast<int>(fStatusCode); }

protected:
    bool ClientGone() const override { return fStreamFailed; }

private:
    void CloseFile() noexcept;
    //! Whether the request's If-Range (if any) names the file being sent.
    bool RangeConditionHolds() const;
    //! Whether the answer's type is one that gzip is used for (with the server's gzip on).
    bool CompressibleType(bool aIsFile) const;
    bool ShouldCompress(bool aIsFile, int64_t aSize) const;
    bool IsSearchEngineSession() const;

    TcBaseWebserver* fServer;
    const TcHostSite* fHostSite;
    int64_t fLastModifiedUnix = 0;
    int fFileHandle = -1;
    int64_t fFileSize = 0;
    std::string fOpenedFileName;
    int fOpenedFile = -1;
    int64_t fOpenedSize = 0;
    int64_t fOpenedModified = 0;
    std::shared_ptr<const TcCachedFile> fOpenedCached; //!< with fOpenedFileName, in place of fOpenedFile
    std::shared_ptr<const TcCachedFile> fCachedFile;   //!< the file being sent, from memory
    bool fWholeFile = false;
    std::vector<TcFilePart> fFileParts;
    std::string fFileTrailer;
    // the file a page sent, until the page is done
    int fPageFileHandle = -1;
    int64_t fPageFileSize = 0;
    TcFileRangeAnswer fPageFileAnswer;
    bool fHeaderWritten = false;
    bool fStreamFailed = false;
    bool fChunksEnded = false; //!< the last text written ends with the last (empty) chunk
    bool fKeepAlive = false;
    // headers the host writes itself, unless a custom header of the name is set
    bool fWritesDate = false;
    bool fWritesLastModified = false;
    bool fWritesETag = false;
    bool fWritesAcceptRanges = false;
    bool fWritesNoCache = false; //!< Cache-Control and Pragma "no-cache"
    bool fWritesExpired = false; //!< Expires "0"
    std::string fHeaderText;
    std::string fBody;
};

} // namespace vor
