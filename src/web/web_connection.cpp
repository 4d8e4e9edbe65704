/*
 * Carries one request from its hit number to its log: it binds the visitor's session, works out
 * the response headers and gathers the request's own log lines. InitSession runs PrepareRequest,
 * so that a site is there, then asks the manager for a session and binds it through SetSession,
 * where a claim gives way to an entered slot. SetResponseData derives headers from the content,
 * status, expiry and modification time, so these must be set before it runs. The destructor gives
 * back what is still held and passes the log on.
 */
#include "web/web_connection.hpp"

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "web/local_clock.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"
#include "web/web_util.hpp"

namespace vor {

TcWebConnection::TcWebConnection(TcWebManager& aWebManager, TcWebSite* aWebSite)
    : TcWebConnection(&aWebManager, aWebSite) {}

TcWebConnection::TcWebConnection(TcWebManager* aWebManager, TcWebSite* aWebSite)
    : fWebManager(aWebManager), fWebSite(aWebSite) {
    if (fWebManager) fID = fWebManager->RequestConnectionHit();
    fParams.SetAddOnNonExistence(true);
    fParams.SetIgnoreDuplicates(true);
}

// The body runs before the members go, so an owned session is left while it still exists. The
// transport's derived part is already gone here: virtual calls made while the log is handed over
// reach this class's own versions.
TcWebConnection::~TcWebConnection() {
    ReleaseSessionClaim();
    if (fSession) fSession->Leave();
    if (fWebManager && fLog && fLog->Count() > 0) fWebManager->AddConnectionLog(*this, *fLog);
}

void TcWebConnection::SetSession(TcWebSession* aSession, bool aOwned) {
    // Left first, because the reset below frees an old session that this connection owned.
    if (fSession) fSession->Leave();
    fSession = nullptr;
    fOwnedSession.reset(aOwned ? aSession : nullptr);
    // bound only once admitted: a request whose admission timed out holds no
    // slot, so it must not give one back when it ends
    if (aSession) {
        try {
            aSession->Enter();
        } catch (...) {
            // Only the claim on this very session is dropped; a claim on another one stays until
            // it is replaced or the request ends.
            if (aSession == fClaimedSession) ReleaseSessionClaim();
            throw;
        }
    }
    fSession = aSession;
    // admitted, the slot keeps the session now
    if (aSession && aSession == fClaimedSession) ReleaseSessionClaim();
}

void TcWebConnection::ClaimSession(TcWebSession* aSession) noexcept {
    ReleaseSessionClaim();
    if (aSession) aSession->Claim();
    fClaimedSession = aSession;
}

// Clearing the pointer lets each claim be given back just once, however often this is called.
void TcWebConnection::ReleaseSessionClaim() noexcept {
    if (fClaimedSession) fClaimedSession->ReleaseClaim();
    fClaimedSession = nullptr;
}

void TcWebConnection::PrepareRequest() {
    if (!fWebSite && !fWebManager) RaiseUserError("Website is not defined.");
    if (!fWebSite) {
        fWebManager->AddLog(TWebLog::wlError,
                            Format("Website is not defined: %s - %s (%s)", {fPath, fReferer, fClientIP}));
        if (fWebManager->SiteCount() == 0) RaiseUserError("Website is not defined.");
        fWebSite = fWebManager->Site(0);
    }
    // A submitted form keeps its values whole, as a '#' may be typed text there. Otherwise
    // "12#top" becomes "12" and "#top" becomes empty; a second pass finds nothing left to cut.
    if (!fFormSubmitted)
        for (int32_t i = 0; i < fParams.Count(); ++i) {
            TcVariable& v = fParams.Variable(i);
            std::string value = v.AsString();
            size_t hash = value.find('#');
            if (hash != std::string::npos) v.SetAsString(value.substr(0, hash));
        }
}

bool TcWebConnection::InitSession(TcWebScripter* aWebScripter) {
    if (fSession) return true;
    if (!fWebManager) return false;
    PrepareRequest();
    TcWebSession* session = fWebManager->GetSession(*this);
    if (!session) {
        // CheckAccess passes no scripter, so its failed attempt leaves status and content alone.
        if (aWebScripter) {
            if (fWebManager->State() != TcServerState::ssRunning) {
                fStatusCode = 503;
                if (fWebSite && !fWebSite->DenySessionFile().empty()) {
                    try {
                        fContent = LoadFileToString(fWebSite->DenySessionFile());
                    } catch (const std::exception&) {
                        // the standard text below
                    }
                }
            }
            if (fContent.empty()) fContent = kServiceUnavailablePage;
            // Being negative, this makes SetResponseData send "Expires" as "0".
            fExpires = -1.0;
        }
        return false;
    }
    // Counted before admission, so the hit stands even when SetSession throws.
    if (!session->IsBlockedAccessSession()) session->Hit(fWebSite, fPath);
    SetSession(session, false);
    return true;
}

std::optional<std::string> TcWebConnection::CookieIn(std::string_view aName) const {
    for (const auto& item : fCookiesIn) {
        // Split at the first '=', so "id=a=b" gives "a=b" for "id". Names are compared with case,
        // and an entry without '=' is passed over.
        size_t eq = item.Str.find('=');
        if (eq != std::string::npos && std::string_view(item.Str).substr(0, eq) == aName)
            return item.Str.substr(eq + 1);
    }
    return std::nullopt;
}

void TcWebConnection::SetCustomHeader(std::string_view aName, std::string_view aValue,
                                      bool aKeepExistingValue) {
    int index = fCustomHeaders.IndexOfName(aName);
    if (index >= 0) {
        if (aKeepExistingValue) return;
        fCustomHeaders.Delete(index);
    }
    std::string line;
    line.reserve(aName.size() + 1 + aValue.size());
    line.append(aName).append("=").append(aValue);
    fCustomHeaders.Add(line);
}

std::string TcWebConnection::CustomHeader(std::string_view aName) const {
    int index = fCustomHeaders.IndexOfName(aName);
    return index < 0 ? std::string() : fCustomHeaders.ValueFromIndex(index);
}

bool TcWebConnection::HasCustomHeader(std::string_view aName) const {
    // asked for every header of every answer: no copy of the value (and most answers have none)
    if (fCustomHeaders.Count() == 0) return false;
    const int index = fCustomHeaders.IndexOfName(aName);
    return index >= 0 && fCustomHeaders[index].size() > aName.size() + 1;
}

std::string TcWebConnection::GenerateETag(int64_t aSize) const {
    // The content is not hashed: the tag changes only with the path, the second of modification or
    // the size.
    return Md5Hex(fDocument + FormatDateTime("dd-mm-yyyy hh:nn:ss", fLastModified) + std::to_string(aSize));
}

void TcWebConnection::SetResponseData() {
    // Must come first: it can lengthen the response text, whose size goes into the ETag below.
    AddSessionToURLs();
    // HeaderWritten answers with this flag by default, which keeps SendFile from preparing the
    // header a second time.
    fResponseDataSet = true;
    // to the second, as the header shows it (the C library's local time takes a lock per call)
    TDateTime now = LocalNowToTheSecond();
    // a header that is there already stays: its text is not even made (the local time costs a lock)
    if (!HasResponseHeader("Date")) SetCustomHeader("Date", HttpDateOf(now));
    if (fContentType.empty()) {
        std::string document = LowerCase(fDocument);
        bool xml = document.size() >= 4 && document.compare(document.size() - 4, 4, ".xml") == 0;
        fContentType = xml ? "text/xml; charset=utf-8" : "text/html; charset=utf-8";
    }
    if (fStatusCode == 0) fStatusCode = 200;
    // WriteFileParts reads this value to decide whether to frame its blocks as chunks.
    if (fScriptSendsHTMLByLine) fTransferEncoding = "chunked";
    // Also true for 0 (no expiry), so a page without one is not cached either.
    if (now > fExpires && !fIsSecure) {
        // (unless the transport writes them itself)
        if (!HasResponseHeader("Cache-Control")) SetCustomHeader("Cache-Control", "no-cache", true);
        if (!HasResponseHeader("Pragma")) SetCustomHeader("Pragma", "no-cache", true);
    }
    if (fLastModified != 0) {
        if (!HasResponseHeader("Last-Modified")) SetCustomHeader("Last-Modified", HttpDateOf(fLastModified));
        if (now < fExpires) {
            // A negative length means none was set, so the size of the text is used.
            int64_t size = fContentLength >= 0 ? fContentLength : static_cast<int64_t>(fContent.size());
            if (!HasResponseHeader("ETag")) SetCustomHeader("ETag", "\"" + GenerateETag(size) + "\"");
            // Times count in days: an expiry 30 minutes ahead is 30 / 1440 of a day, times 86400
            // about 1800 seconds. The cast cuts the fraction. A Cache-Control set earlier, such as
            // the "max-age=0" of a download, stays.
            SetCustomHeader("Cache-Control",
                            "max-age=" + std::to_string(static_cast<int64_t>((fExpires - now) * 86400.0)),
                            true);
        }
    }
    // a host that set the header already spares the conversion of the local time
    if (fExpires != 0 && !HasResponseHeader("Expires"))
        SetCustomHeader("Expires", fExpires < 0 ? "0" : HttpDateOf(fExpires));
    if (!fContentDisposition.empty()) SetCustomHeader("Content-Disposition", fContentDisposition, true);
}

void TcWebConnection::AddErrorLog(std::string_view aLine, FormatArgs aParams) {
    // Without a manager the line is dropped before it is even formatted.
    if (fWebManager) fWebManager->AddLog(TWebLog::wlError, Format(aLine, aParams), this);
}

void TcWebConnection::AddNotificationLog(std::string_view aLine, FormatArgs aParams) {
    if (fWebManager) fWebManager->AddLog(TWebLog::wlNotification, Format(aLine, aParams), this);
}

void TcWebConnection::Add404Log(std::string_view aFileName, std::string_view aLine, FormatArgs aParams) {
    if (fWebManager) fWebManager->Add404Log(this, aFileName, Format(aLine, aParams));
}

void TcWebConnection::AddLog(std::string_view aLine, bool aAddTrace) {
    // Made with the first line, so a request that logs nothing has no list to hand over.
    if (!fLog) fLog = std::make_unique<TStringList>();
    // A traced line carries this connection as a bare pointer, which holds only while the
    // connection lives.
    fLog->AddObject(Format("[%s] %s - %s", {fWebSite ? fWebSite->Identifier() : std::string("unknown"),
                                            FormatFixedDateTime("dd/mm/yyyy hh:nn:ss", Now()), aLine}),
                    aAddTrace ? this : nullptr);
}

} // namespace vor
