// One request and its response as the page engine sees them, whatever
// carries them: the request side (client, site, document, parameters,
// cookies, body) is filled by the transport, the response side (status,
// content, headers, expiry, redirect) by the engine and its page scripts.
// The transport derives from it and writes the response to its client.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cache.hpp"
#include "core/date_time.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "web/file_ranges.hpp"

namespace vor {

class TcWebManager;
class TcWebSite;
class TcWebSession;
class TcWebScripter;

enum class THTTPVersion { http1_0, http1_1 };

//! A cookie the response sets.
struct TcCookie {
    std::string Name;
    std::string Value;
    std::string Path = "/";
    TDateTime Expires = 0; //!< 0: for the browser's session
    bool HttpOnly = true;
    std::string SameSite = "Lax";
};

//! Cookies of a request or a response. References to them stay valid as more
//! are added, and an empty list takes no memory (every request has one).
using TcCookieList = std::list<TcCookie>;

inline constexpr const char* kServiceUnavailablePage =
    "<html><body><h1>Service Unavailable</h1><p>This website is currently unavailable. Please try again in "
    "15 "
    "minutes.</p></body></html>";

class TcWebConnection {
public:
    TcWebConnection(TcWebManager& aWebManager, TcWebSite* aWebSite);
    //! A connection of a transport that serves without page engine (aWebManager
    //! nullptr): no request number, no session and no logs.
    TcWebConnection(TcWebManager* aWebManager, TcWebSite* aWebSite);
    virtual ~TcWebConnection();
    TcWebConnection(const TcWebConnection&) = delete;
    TcWebConnection& operator=(const TcWebConnection&) = delete;

    // --- request ------------------------------------------------------------
    uint32_t fID = 0;
    std::string fClientIP;
    std::string fDocument; //!< path of the document, without the query
    std::string fPath;     //!< document plus "?" and the query when there is one
    bool fFormSubmitted = false;
    TcVariables fParams;      //!< query and form fields; a missing name reads as empty
    TStringList fCookiesIn;   //!< name=value, as the request brought them
    TcCookieList fCookiesOut; //!< cookies the response sets
    std::string fReferer, fUserAgent, fHost;
    THTTPVersion fHTTPVersion = THTTPVersion::http1_1;
    bool fSendHeaderOnly = false;
    std::string fPostBody;
    std::string fAuthUserName, fAuthPassword;
    std::string fIfNonMatchRequestHeader;
    bool fIsSecure = false;
    TcSettings fSettings; //!< per-request settings for page scripts

    // --- response -------------------------------------------------------------
    std::string fRedirect;
    std::string fContent;
    int64_t fContentLength = -1;
    TStringList fCustomHeaders; //!< name=value
    TDateTime fExpires = 0;     //!< 0: none; -1: already expired
    TDateTime fLastModified = 0;
    std::string fContentType, fContentDisposition;
    unsigned fStatusCode = 0; //!< 0 = 200
    std::string fAuthRealm;
    std::string fTransferEncoding;
    bool fScriptSendsHTMLByLine = false;

    TcWebManager& WebManager() const noexcept { return *fWebManager; }
    bool HasWebManager() const noexcept { return fWebManager != nullptr; }
    TcWebSite* WebSite() const noexcept { return fWebSite; }
    TcWebSession* Session() const noexcept { return fSession; }
    //! Binds a session for this request (entered now, left when the
    //! connection ends); the connection owns it when aOwned.
    void SetSession(TcWebSession* aSession, bool aOwned);
    //! Keeps aSession from being freed until this request is admitted to it
    //! (SetSession) or ends: the session store claims the session it hands
    //! out before it lets go of its list (a claim taken before releases that).
    void ClaimSession(TcWebSession* aSession) noexcept;
    void ReleaseSessionClaim() noexcept;
    //! The first cookie of that name the request brought.
    std::optional<std::string> CookieIn(std::string_view aName) const;

    virtual bool HeaderWritten() const { return fResponseDataSet; }
    virtual void WriteText(std::string_view aText) { (void)aText; }
    virtual void SetResponseData();

    //! Picks the first site when none was found, and cuts GET parameter values at '#'.
    void PrepareRequest();
    //! Binds the visitor's session; false (with the 503 answer prepared when
    //! a scripter asks) when none can be given.
    bool InitSession(TcWebScripter* aWebScripter);

    //! Judges a request for aFileName (a full path; a folder ends with '/')
    //! by its folder's access rules: expiry, authentication, addresses,
    //! files, redirects and folder browsing. False refuses it.
    bool CheckAccess(const std::string& aFileName, bool aIsDirectory);

    //! For a visitor whose cookies are not (yet) known to work: puts
    //! "session=<id>" into the links of the response text and into the
    //! redirect, so that the next request finds the session. Never for a
    //! search engine, never into links to other hosts or other schemes.
    void AddSessionToURLs();
    //! One pass over aScript: the links between aURLStart and aURLEnd (on one
    //! line; the whole text when aURLStart is empty) get aAddText, joined by
    //! "&amp;" (aHTMLSeparator) or "&"; only links to another site of this
    //! host with aOnlyRewriteOffSiteURLs; none that contains one of
    //! aDoNotAddIfURLContains (case ignored). aAnyURLUpdated tells whether one changed.
    void AddSessionToUrl(std::string_view aScript, std::string_view aURLStart, std::string& aResult,
                         bool aHTMLSeparator, bool& aAnyURLUpdated, bool aOnlyRewriteOffSiteURLs,
                         const std::vector<std::string_view>& aDoNotAddIfURLContains,
                         std::string_view aAddText, std::string_view aURLEnd);

    //! Adds name=value; an existing header of that name is replaced unless aKeepExistingValue.
    void SetCustomHeader(std::string_view aName, std::string_view aValue, bool aKeepExistingValue = false);
    std::string CustomHeader(std::string_view aName) const;
    //! The header is set, with a value (what `CustomHeader` would answer non-empty).
    bool HasCustomHeader(std::string_view aName) const;
    //! The response will carry the header: a custom one, or one the transport writes itself.
    virtual bool HasResponseHeader(std::string_view aName) const { return HasCustomHeader(aName); }
    //! MD5 of the document, the last-modified time in the default date-time
    //! text and the size in decimal.
    std::string GenerateETag(int64_t aSize) const;

    void AddErrorLog(std::string_view aLine, FormatArgs aParams = {});
    void AddNotificationLog(std::string_view aLine, FormatArgs aParams = {});
    void Add404Log(std::string_view aFileName, std::string_view aLine, FormatArgs aParams = {});
    //! A line of the request's own log: "[site] dd/mm/yyyy hh:nn:ss - line".
    void AddLog(std::string_view aLine, bool aAddTrace = false);
    const TStringList* Log() const noexcept { return fLog.get(); }

    // --- files and uploads (web_connection_files.cpp) ---------------------------
    std::vector<TcWebRange> fRanges;     //!< byte ranges as asked, filled by the transport
    bool fRangeIsCompleteFile = false;   //!< no range was asked for
    bool fUploadingCompleteFile = false; //!< the file answered last goes out whole
    TMemoryStream fContentStream;        //!< the response body when it is not text

    //! Sends a file below the file system as the response: whole, one range,
    //! several as a multipart answer, or 416 (see `AnswerRanges`). With
    //! aUploadDifferentFileName the client is told to save it under its own
    //! name. Raises `EFOpenError` when the file cannot be opened. The result
    //! is False: the file went out through this connection.
    virtual bool SendFile(const std::string& aFileName, bool aUploadDifferentFileName);
    //! The response becomes a download named aStreamFileName (its type by extension).
    void PrepareForContentStream(const std::string& aStreamFileName);
    //! Adds the text fields of a posted multipart form to `fParams` (at
    //! most 1,000; file parts are read by `SaveStreamFromRequest`).
    void DecodeMultipartFields();
    //! Copies the file of the multipart form field aFieldName (the first
    //! part of the posted body) into aStream, rewound; aFileName gets the
    //! client's name for it.
    void SaveStreamFromRequest(const std::string& aFieldName, TStream& aStream, std::string& aFileName);
    //! Stores the uploaded file of aFieldName in the folder aFileRoot under
    //! the client's name reduced to a plain file name; names of page
    //! scripts and access files are refused. Returns the stored path.
    std::string SaveFileFromRequest(const std::string& aFieldName, const std::string& aFileRoot);

    //! Writes raw bytes of the response body to the client.
    virtual void WriteBuffer(const char* aData, size_t aCount) {
        (void)aData;
        (void)aCount;
    }
    //! Writes the response header to the client (after `SetResponseData`).
    virtual void WriteHeader() {}
    //! Around each range of a sent file, and after each block of it.
    virtual void BeginSendFile(const std::string& aFileName, int64_t aPosition, int64_t aSize) {
        (void)aFileName;
        (void)aPosition;
        (void)aSize;
    }
    virtual void EndSendFile(int64_t aPosition, int64_t aSize) {
        (void)aPosition;
        (void)aSize;
    }
    virtual void SendFileProgress(int64_t aPosition, int64_t aSize) {
        (void)aPosition;
        (void)aSize;
    }
    //! A file another process holds a write lock on (flock or fcntl) may be
    //! sent as a growing file: streamed while it grows.
    virtual bool AllowSharedFileRead() const { return false; }

protected:
    //! The client is gone: a stream of a growing file ends.
    virtual bool ClientGone() const { return false; }
    //! aHandle is a file being written that `AllowSharedFileRead` lets go out as it grows.
    bool IsGrowingFile(int aHandle) const;
    //! Streams the growing file aHandle in chunks while it grows (see `SendFile`).
    void SendGrowingFile(int aHandle, const std::string& aFileName, bool aUploadDifferentFileName);
    //! Opens a regular file for reading; its size in aSize. Raises `EFOpenError`.
    static int OpenFileForSending(const std::string& aFileName, int64_t& aSize);
    //! What every sender of a file does before writing it: counts the file
    //! hit and the page hit of a whole file, sets content type, disposition,
    //! status, Content-Range, Accept-Ranges and the length. The answer tells
    //! which parts to write.
    TcFileRangeAnswer PrepareFileAnswer(const std::string& aFileName, bool aUploadDifferentFileName,
                                        int64_t aSize);
    //! Writes the parts of an answer from the open file aHandle through
    //! `WriteBuffer`/`WriteText`, in chunks when the transfer is chunked.
    void WriteFileParts(int aHandle, const std::string& aFileName, const TcFileRangeAnswer& aAnswer);

public:
private:
    TcWebManager* fWebManager;
    TcWebSite* fWebSite;
    TcWebSession* fSession = nullptr;
    TcWebSession* fClaimedSession = nullptr;
    std::unique_ptr<TcWebSession> fOwnedSession;
    bool fResponseDataSet = false;
    std::unique_ptr<TStringList> fLog;
};

//! A connection without a client: site and session initialisation scripts.
class TcWebConnectionScriptable : public TcWebConnection {
public:
    using TcWebConnection::TcWebConnection;
};

} // namespace vor
