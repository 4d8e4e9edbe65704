#include "webserver/base_webserver.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "core/format.hpp"
#include "webserver/http_listener.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

bool EqualsText(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && ContainsText(a, b);
}

bool IsBelow(const std::string& aPath, const std::string& aRoot) {
    return aPath == aRoot || (aPath.size() > aRoot.size() && aPath.compare(0, aRoot.size(), aRoot) == 0 &&
                              aPath[aRoot.size()] == '/');
}

} // namespace

TcBaseWebserver::TcBaseWebserver(std::vector<TcHostSite> aSites, TcWebHostSettings aSettings,
                                 bool aIsSSLServer)
    : fSites(std::move(aSites)), fSettings(std::move(aSettings)) {
    if (aIsSSLServer) RaiseUserError("Webserver has no SSL option.");
    for (const TcHostSite& site : fSites) {
        std::error_code error;
        fs::path root = fs::weakly_canonical(fs::absolute(site.RootFolder), error);
        std::string text = error ? site.RootFolder : root.string();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        fSiteRoots.push_back(text);
    }
    fListener = std::make_unique<THttpListener>(*this);
}

TcBaseWebserver::~TcBaseWebserver() {
    // the listener's threads call the virtual operations: a derived server stops it in its own destructor
    fListener.reset();
}

void TcBaseWebserver::Start() {
    fListener->Start();
}

void TcBaseWebserver::Stop() {
    fListener->Stop();
}

bool TcBaseWebserver::Active() const noexcept {
    return fListener->Active();
}

uint16_t TcBaseWebserver::Port() const noexcept {
    return fListener->Port();
}

void TcBaseWebserver::Debug(const std::string& aLine) const {
    if (fOnDebug) fOnDebug(aLine);
}

std::string TcBaseWebserver::SiteRoot(const TcHostSite& aSite) const {
    for (size_t k = 0; k < fSites.size(); ++k) {
        if (&fSites[k] == &aSite) return fSiteRoots[k];
    }
    return aSite.RootFolder;
}

const TcHostSite* TcBaseWebserver::FindSite(std::string_view aHost, std::string_view aDocument) const {
    const TcHostSite* fallback = nullptr;
    for (const TcHostSite& site : fSites) {
        const bool baseMatches =
            site.BaseURL.empty() || (aDocument.size() >= site.BaseURL.size() &&
                                     EqualsText(aDocument.substr(0, site.BaseURL.size()), site.BaseURL));
        if (EqualsText(site.Host, aHost) && baseMatches) return &site;
        if (site.DefaultSite && fallback == nullptr) fallback = &site;
    }
    return fallback;
}

bool TcBaseWebserver::IsReverseProxy(std::string_view aAddress) const {
    for (const std::string& proxy : fSettings.ReverseProxyAddresses) {
        if (proxy == aAddress) return true;
    }
    return false;
}

bool TcBaseWebserver::IsInternallyHandledDocument(const TcIndyWebConnection& aConnection,
                                                  const std::string& aDocument) const {
    const TcHostSite* site = aConnection.WebSite();
    std::string base = site != nullptr && !site->BaseURL.empty() ? site->BaseURL : "/";
    if (base.back() != '/') base += '/';
    for (const std::string& name : fInternallyHandledDocuments) {
        if (EqualsText(aDocument, base + name)) return true;
    }
    return false;
}

void TcBaseWebserver::DoCommandGet(TcIndyWebConnection& aConnection) {
    if (fDebugDocumentInfo) {
        Debug("---------------------------------------");
        Debug(aConnection.fCommand + " " + aConnection.fPath);
    }
    try {
        if (aConnection.WebSite() != nullptr) {
            const std::string& command = aConnection.fCommand;
            if (EqualsText(command, "GET") || EqualsText(command, "HEAD")) {
                aConnection.fSendHeaderOnly = EqualsText(command, "HEAD");
                if (aConnection.fDocument == "/") {
                    aConnection.fDocument = "/" + GetDefaultDocument(aConnection);
                    aConnection.fPath =
                        aConnection.fDocument + (aConnection.fQuery.empty() ? "" : "?" + aConnection.fQuery);
                }
                ResolveDocument(aConnection, aConnection.fDocument);
            } else if (EqualsText(command, "POST")) {
                HandlePost(aConnection, aConnection.fDocument);
            } else {
                SendNotFound(aConnection, "Unknown command " + command);
            }
        } else {
            SendNotFound(aConnection, "Unknown website");
        }
    } catch (const std::exception& e) {
        // an error that escapes the request: answered here, the message kept out of the page
        Debug(std::string("Error in request ") + aConnection.fPath + ": " + e.what());
        if (!aConnection.HeaderWritten()) {
            aConnection.fCustomHeaders.clear();
            aConnection.fRedirect.clear();
            aConnection.fContentType.clear();
            aConnection.fLastModified = 0;
            aConnection.fETag.clear();
            SendErrorResponse(aConnection, 500, false);
            aConnection.fContent = BuiltInErrorPage(500);
            aConnection.fContentType = "text/html";
        }
    }
}

std::unique_ptr<TcIndyWebConnection> TcBaseWebserver::CreateConnection(const TcHostSite* aWebSite) {
    return std::make_unique<TcIndyWebConnection>(*this, aWebSite);
}

std::string TcBaseWebserver::MapDocumentToFile(TcIndyWebConnection& aConnection,
                                               const std::string& aDocument) {
    const std::string root = SiteRoot(*aConnection.WebSite());
    return fs::path(root + "/" + aDocument).lexically_normal().string();
}

void TcBaseWebserver::ResolveDocument(TcIndyWebConnection& aConnection, const std::string& aDocument) {
    const TcHostSite& site = *aConnection.WebSite();
    const std::string root = SiteRoot(site);
    std::string file = MapDocumentToFile(aConnection, aDocument);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    const bool exists = !error && fs::exists(status);
    const bool isFolder = exists && fs::is_directory(status);

    // the real place, symbolic links followed: nothing outside the root is read
    std::string real = fs::weakly_canonical(file, error).string();
    if (error) real = file;
    while (real.size() > 1 && real.back() == '/')
        real.pop_back();
    if (!IsBelow(real, root) && !AllowPathOutsideRoot(real)) {
        SendNotFound(aConnection, aDocument);
        return;
    }

    if (exists || IsInternallyHandledDocument(aConnection, aDocument)) {
        if (isFolder) {
            std::string folder = real + "/";
            const std::string defaultDocument = GetDefaultDocument(aConnection);
            if (fs::is_regular_file(folder + defaultDocument, error)) {
                if (aDocument.empty() || aDocument.back() != '/') {
                    aConnection.fRedirect = aConnection.fRawDocument + "/";
                    return;
                }
                aConnection.fDocument = aDocument + defaultDocument;
                SendStaticFile(aConnection, folder + defaultDocument);
            } else {
                SendDirectory(aConnection, folder);
            }
            return;
        }
        SendStaticFile(aConnection, real);
        return;
    }
    const std::string folder = fs::path(real).parent_path().string();
    if (CheckDocumentAccess(aConnection, folder + "/", false)) {
        SendNotFound(aConnection, aDocument);
    } else {
        if (aConnection.fRedirect.empty()) SendErrorResponse(aConnection, 403, true);
        aConnection.fExpired = true;
    }
}

void TcBaseWebserver::SendStaticFile(TcIndyWebConnection& aConnection, const std::string& aFileName) {
    if (EqualsText(fs::path(aFileName).filename().string(), ".access")) {
        SendNotFound(aConnection, aConnection.fDocument);
        return;
    }
    struct stat info {};
    if (::stat(aFileName.c_str(), &info) == 0) {
        aConnection.fLastModified = info.st_mtime;
        if (!aConnection.fIfNoneMatch.empty()) {
            const std::string etag = aConnection.GenerateETag(static_cast<int64_t>(info.st_size));
            if (ETagMatches(aConnection.fIfNoneMatch, etag)) {
                aConnection.fETag = etag;
                SendErrorResponse(aConnection, 304, false);
                return;
            }
        }
    }
    aConnection.SendFile(aFileName);
}

void TcBaseWebserver::SendDirectory(TcIndyWebConnection& aConnection, const std::string& aFolder) {
    (void)aFolder;
    SendNotFound(aConnection, aConnection.fDocument);
}

void TcBaseWebserver::HandlePost(TcIndyWebConnection& aConnection, const std::string& aDocument) {
    (void)aDocument;
    SendErrorResponse(aConnection, 404, true);
}

void TcBaseWebserver::SendNotFound(TcIndyWebConnection& aConnection, const std::string& aText) {
    Debug("404: " + aText);
    SendErrorResponse(aConnection, 404, true);
}

std::string TcBaseWebserver::GetServerSoftware() const {
    return "OrvelleWebServer/1.5";
}

std::string TcBaseWebserver::GetDefaultDocument(TcIndyWebConnection& aConnection) const {
    (void)aConnection;
    return "index.html";
}

bool TcBaseWebserver::CheckDocumentAccess(TcIndyWebConnection& aConnection, const std::string& aFileName,
                                          bool aIsDirectory) {
    (void)aFileName;
    if (!aIsDirectory) return true;
    return aConnection.WebSite() != nullptr && aConnection.WebSite()->AllowDirectoryBrowsing;
}

bool TcBaseWebserver::AllowPathOutsideRoot(const std::string& aFileName) const {
    (void)aFileName;
    return false;
}

std::string TcBaseWebserver::BuiltInErrorPage(int aStatusCode) {
    return "<html><head><title>Error " + std::to_string(aStatusCode) + "</title></head><body><h1>" +
           std::string(ReasonPhrase(aStatusCode)) + "</h1></body></html>";
}

void TcBaseWebserver::SendErrorResponse(TcIndyWebConnection& aConnection, int aStatusCode, bool aSendPage) {
    aConnection.fStatusCode = aStatusCode;
    if (!aSendPage) return;
    const std::string name = "/Error/" + std::to_string(aStatusCode) + ".html";
    std::vector<std::string> candidates;
    if (aConnection.WebSite() != nullptr)
        candidates.push_back(SiteRoot(*aConnection.WebSite()) + "/System" + name);
    if (!fSettings.SystemFolder.empty()) candidates.push_back(fSettings.SystemFolder + name);
    bool sent = false;
    for (const std::string& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error)) continue;
        aConnection.fContentType.clear();
        aConnection.fLastModified = 0;
        aConnection.SendFile(candidate, false);
        sent = true;
        break;
    }
    if (!sent) {
        aConnection.fContent = BuiltInErrorPage(aStatusCode);
        aConnection.fContentType = "text/html";
    }
    aConnection.fLastModified = 0;
    aConnection.fExpired = true;
    Debug(Format("Sending response number %d to %s:%d",
                 {aStatusCode, aConnection.fClientAddress, static_cast<int>(aConnection.fPeerPort)}));
}

} // namespace vor
