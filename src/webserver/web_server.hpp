// The page-script server: HTML, HTM and XML documents are produced from their
// page scripts (".hpas" beside them), ".hpas" documents run as pages without
// template, "/SERVERINFO" shows the server-info pages, a missing document runs
// the folder's "404.hpas" when there is one, and folders whose site allows
// browsing are listed. Page production itself is the page engine's: it plugs
// in as the server's `IcWebDocumentHandler`. Without one, the documents that
// need it are answered with a clear error page (501), never faked; an HTML
// file without page script is sent unchanged, as page production would.
//
// `TcWebVorServer` is the application server on top of it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webserver/base_webserver.hpp"
#include "webserver/mapped_port.hpp"

namespace vor {

class TcWebManager;

//! Produces pages: the page engine implements it and the program registers it.
class IcWebDocumentHandler {
public:
    virtual ~IcWebDocumentHandler() = default;
    //! The web manager whose sites and sessions the requests' connections
    //! get; nullptr = connections without page engine.
    virtual TcWebManager* WebManager() const { return nullptr; }
    //! Produces the page of a template file (aHTMLFileName, "" for none; it
    //! may not exist) filled by its page script (aScriptFileName; it may not
    //! exist), into the connection's response.
    virtual void ProcessScriptFile(TcIndyWebConnection& aConnection, const std::string& aHTMLFileName,
                                   const std::string& aScriptFileName) = 0;
    //! The same for a template and a script given as texts.
    virtual void ProcessScript(TcIndyWebConnection& aConnection, const std::string& aHTML,
                               const std::string& aScript) = 0;
};

class TcWebServer : public TcBaseWebserver {
public:
    TcWebServer(std::vector<TcHostSite> aSites, TcWebHostSettings aSettings, bool aIsSSLServer = false);
    ~TcWebServer() override;

    //! The page engine (not owned); nullptr = none installed.
    void SetDocumentHandler(IcWebDocumentHandler* aHandler) noexcept { fDocumentHandler = aHandler; }
    IcWebDocumentHandler* DocumentHandler() const noexcept { return fDocumentHandler.load(); }

    //! Receives the lines of the 404 log (also given to the web manager's, when there is one).
    std::function<void(const std::string& aLine)> fOn404Log;

    //! The page engine's web manager, when the installed handler has one.
    TcWebManager* WebManager() const override;
    std::unique_ptr<TcIndyWebConnection> CreateConnection(const TcHostSite* aHostSite, std::string_view aHost,
                                                          std::string_view aDocument) override;
    void SendStaticFile(TcIndyWebConnection& aConnection, const std::string& aFileName) override;
    void SendDirectory(TcIndyWebConnection& aConnection, const std::string& aFolder) override;
    void HandlePost(TcIndyWebConnection& aConnection, const std::string& aDocument) override;
    void SendNotFound(TcIndyWebConnection& aConnection, const std::string& aText) override;
    std::string GetServerSoftware() const override;
    std::string GetDefaultDocument(TcIndyWebConnection& aConnection) const override;
    bool CheckDocumentAccess(TcIndyWebConnection& aConnection, const std::string& aFileName,
                             bool aIsDirectory) override;

    void RunScriptFile(TcIndyWebConnection& aConnection, const std::string& aHTMLFileName,
                       const std::string& aScriptFileName);
    void RunScript(TcIndyWebConnection& aConnection, const std::string& aHTML, const std::string& aScript);

    //! Starts (or restarts) the TCP relay on aListenPort; it forwards only to
    //! the targets given here, whichever one the selector picks per client.
    void StartMappedPort(
        uint16_t aListenPort, std::vector<TcMappedPortTarget> aAllowedTargets,
        std::function<std::optional<TcMappedPortTarget>(const std::string& aClientAddress)> aSelectTarget);
    //! The same for the web manager's visitors: a client goes to the host and
    //! port its session names ("MappedPortRedirectEnabled" = "Y",
    //! "MappedPortRedirectHost", "MappedPortRedirectPort"), and only when that
    //! target is one of the settings' `MappedPortTargets`; the session records
    //! the connection. Without a web manager no client is forwarded.
    void StartMappedPort(uint16_t aListenPort);
    TcMappedPort* MappedPort() const noexcept { return fMappedPort.get(); }

    //! The listing page of a folder (aFolder ends with "/").
    std::string DirectoryListing(TcIndyWebConnection& aConnection, const std::string& aFolder) const;

private:
    //! A line of the 404 log for the connection's document.
    void Log404(TcIndyWebConnection& aConnection, const std::string& aLine);
    //! Whether this thread found aFolder (the document's folder, with its "/"
    //! at the end) of aSite without 404.hpas less than a second ago.
    bool NoFolderErrorPage(const TcHostSite& aSite, std::string_view aFolder) const;
    void NoteNoFolderErrorPage(const TcHostSite& aSite, std::string_view aFolder) const;
    //! The answer when a page needs the page engine and none is installed.
    void SendNoPageEngine(TcIndyWebConnection& aConnection, const std::string& aFileName);

    // set at start-up, read by every request thread
    std::atomic<IcWebDocumentHandler*> fDocumentHandler{nullptr};
    std::unique_ptr<TcMappedPort> fMappedPort;
};

//! The application server: besides the pages, the documents the application
//! binding answers itself ("VorStyles.css", "VorImage.bmp",
//! "webvorhandler.dat" below the site's base URL), after the access check of
//! their folder. Without a binding, or when it does not take the request,
//! they are sent as files of the site like any other.
class TcWebVorServer : public TcWebServer {
public:
    TcWebVorServer(std::vector<TcHostSite> aSites, TcWebHostSettings aSettings, bool aIsSSLServer = false);
    ~TcWebVorServer() override;
    std::string GetServerSoftware() const override;
    void SendStaticFile(TcIndyWebConnection& aConnection, const std::string& aFileName) override;

    //! Answers one of the documents (its name as listed); false when it does
    //! not take it. Set at start-up.
    std::function<bool(TcIndyWebConnection& aConnection, const std::string& aName)> fVorDocument;

private:
    //! The listed name of the document of the request; empty for any other.
    std::string VorDocument(const TcIndyWebConnection& aConnection) const;
};

} // namespace vor
