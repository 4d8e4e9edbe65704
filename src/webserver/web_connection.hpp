// One HTTP request and its response while the host handles it. The host
// fills the request side from the parsed message; the server's operations
// fill the response model (status, content, headers, a file to send), and
// `SetResponseData` turns the model into the header text and the body that
// the host writes: keep-alive, gzip, caching headers, the server field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webserver/http_util.hpp"

namespace vor {

class TcBaseWebserver;
struct TcHostSite;

enum class THttpVersion { http1_0, http1_1 };

using THeaderList = std::vector<std::pair<std::string, std::string>>;

//! A piece of a file body: optional text written before it, then Count bytes from From.
struct TcFilePart {
    std::string Prefix;
    int64_t From = 0;
    int64_t Count = 0;
};

class TcIndyWebConnection {
public:
    TcIndyWebConnection(TcBaseWebserver& aServer, const TcHostSite* aWebSite);
    virtual ~TcIndyWebConnection();
    TcIndyWebConnection(const TcIndyWebConnection&) = delete;
    TcIndyWebConnection& operator=(const TcIndyWebConnection&) = delete;

    // --- request ----------------------------------------------------------
    std::string fCommand;     //!< "GET", "HEAD", "POST", …
    std::string fDocument;    //!< decoded path, starting with "/"
    std::string fRawDocument; //!< the path as sent (still encoded)
    std::string fQuery;       //!< after "?", as sent
    std::string fPath;        //!< document plus "?" and the query when there is one
    std::string fHost;        //!< Host header without port
    std::string fReferrer, fUserAgent, fIfNoneMatch;
    std::string fPeerAddress; //!< the socket's peer
    uint16_t fPeerPort = 0;
    std::string fClientAddress; //!< the peer, or the forwarded address from a trusted proxy
    bool fSecure = false;       //!< a trusted proxy said the client used https
    bool fFormSubmitted = false;
    THttpVersion fHttpVersion = THttpVersion::http1_1;
    THeaderList fRequestHeaders;
    std::string fPostBody;

    //! The first request header of that name (case ignored); "" when absent.
    std::string RequestHeader(std::string_view aName) const;

    TcBaseWebserver& Server() const noexcept { return *fServer; }
    const TcHostSite* WebSite() const noexcept { return fWebSite; }

    // --- response model ---------------------------------------------------
    int fStatusCode = 0;       //!< 0 = 200
    std::string fContentType;  //!< "" = by the document's extension
    std::string fContent;      //!< the response text (when no file is sent)
    std::string fRedirect;     //!< a URL to redirect to
    bool fExpired = false;     //!< send "no-cache"
    int64_t fLastModified = 0; //!< Unix seconds; 0 = none
    std::string fETag;         //!< unquoted entity tag of a whole file
    bool fSendHeaderOnly = false;
    bool fForceEmptyContentStream = false;
    THeaderList fCustomHeaders;

    void AddHeader(std::string aName, std::string aValue);
    //! The response header of that name set so far (case ignored); "" when absent.
    std::string ResponseHeader(std::string_view aName) const;

    //! Sends a file: whole, one byte range or several as a multipart answer,
    //! by the request's Range header when aAllowRanges. Raises a user error
    //! when the file cannot be opened.
    void SendFile(const std::string& aFileName, bool aAllowRanges = true);
    //! Sends the parts of a file answer that the page engine worked out,
    //! from aHandle (owned from now; closed when nothing is to be sent).
    void SendFileParts(int aHandle, int64_t aFileSize, const TcFileRangeAnswer& aAnswer);
    //! MD5 of the document, the last-modified time as the default date-time text and the size.
    std::string GenerateETag(int64_t aSize) const;
    void GenerateDefaultRobotsTxt();
    void GenerateEmptyFavIconIco();

    //! Keeps a file that the host opened while resolving the document (owned
    //! from now), so that sending it needs no second look-up.
    void KeepOpenedFile(std::string aFileName, int aHandle, int64_t aSize, int64_t aModified);
    //! Size and modification time of the kept file when it is aFileName.
    bool OpenedFileInfo(const std::string& aFileName, int64_t& aSize, int64_t& aModified) const;

    //! Whether the response may be gzip-compressed.
    virtual bool CanCompress() const { return true; }

    //! Builds the header text and the body once; later calls do nothing.
    void SetResponseData();
    bool HeaderWritten() const noexcept { return fHeaderWritten; }

    // --- what the host writes after `SetResponseData` ----------------------
    const std::string& HeaderText() const noexcept { return fHeaderText; }
    const std::string& BodyText() const noexcept { return fBody; }
    //! The open file of a file body (-1 when the body is text) and its parts.
    int FileHandle() const noexcept { return fFileHandle; }
    const std::vector<TcFilePart>& FileParts() const noexcept { return fFileParts; }
    const std::string& FileTrailer() const noexcept { return fFileTrailer; }
    bool KeepAlive() const noexcept { return fKeepAlive; }
    int StatusCode() const noexcept { return fStatusCode == 0 ? 200 : fStatusCode; }

private:
    void CloseFile() noexcept;
    bool ShouldCompress(bool aIsFile, int64_t aSize) const;

    TcBaseWebserver* fServer;
    const TcHostSite* fWebSite;
    int fFileHandle = -1;
    int64_t fFileSize = 0;
    std::string fOpenedFileName;
    int fOpenedFile = -1;
    int64_t fOpenedSize = 0;
    int64_t fOpenedModified = 0;
    bool fWholeFile = false;
    std::vector<TcFilePart> fFileParts;
    std::string fFileTrailer;
    bool fHeaderWritten = false;
    bool fKeepAlive = false;
    std::string fHeaderText;
    std::string fBody;
};

} // namespace vor
