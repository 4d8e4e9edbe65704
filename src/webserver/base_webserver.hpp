// The HTTP host: a listener on one TCP port whose connections are served by
// asynchronous I/O on a fixed pool of threads. For each request it finds the
// site, maps the document to a file below the site root (never outside it),
// sends static files with entity tags, 304 and byte ranges, and answers
// errors with the site's error pages or a built-in page. The page-script
// server and the application server derive from `TcBaseWebserver` and fill
// its virtual operations.
//
// Limits, each with its own answer: a request header larger than
// `MaxHeaderBytes` gets 431, a body larger than `MaxBodyBytes` 413, a
// malformed request 400, a connection beyond `MaxConnections` 503; a client
// that does not complete a request within `ConnectionReadTimeoutSeconds`
// (the first) or `ConnectionKeepAliveTimeoutSeconds` (the next ones) is
// dropped. `Stop` closes the listener and the idle connections and lets the
// requests in progress finish.
//
// A server with a web manager (the page engine's state) follows the
// manager: its sites are the manager's sites, its gzip, keep-alive, read
// time-out, robots.txt/favicon answers and byte limit are the manager's
// settings as they stand at each request (changed at run time, they take
// effect at the next one), and requests are judged by the access rules of
// the sites' folders. Without one, the host's own sites and settings hold.
//
// Every connection counts the bytes it receives and sends (server totals,
// and the session's and site's totals). With a byte limit per second the
// answers go out in small blocks, each after the time the limit allows; the
// wait is a timer of the connection, never a blocked I/O thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/thread_counter.hpp"
#include "webserver/mapped_port.hpp"
#include "webserver/open_file_cache.hpp"
#include "webserver/web_connection.hpp"

namespace vor {

class TcWebManager;
class TcWebSite;

//! The port cannot be bound (in use, or not allowed).
VOR_DECLARE_EXCEPTION(EWebServerBind, Exception);

//! A site served by the host: requests whose Host matches, else the default site.
struct TcHostSite {
    std::string Identifier = "DEFAULT";
    std::string Host = "localhost";
    std::string BaseURL;         //!< "" or a path such as "/shop"
    std::string RootFolder;      //!< absolute folder of the site's files
    std::string DefaultDocument; //!< "" = the server's default ("index.html")
    bool DefaultSite = true;
    bool AllowDirectoryBrowsing = false; //!< folders without default document are listed
    //! The web manager's site this one stands for; nullptr for a site of the host's own list.
    TcWebSite* WebSite = nullptr;
};

//! What a path below a site root is.
enum class TPathKind { Missing, File, Folder, Outside };

struct TcWebHostSettings {
    std::string ListenAddress = "127.0.0.1";
    uint16_t Port = 10080; //!< 0 = any free port (see `TcBaseWebserver::Port`)
    int Threads = 0;       //!< I/O threads; 0 = one per core
    //! Threads that run pages, off the I/O threads (so that a slow page does
    //! not hold up the other connections of its I/O thread); 0 = one per core.
    int PageThreads = 0;
    int MaxConnections = 1024;
    //! Open connections of one client address; those beyond get 503 (0 = no
    //! limit). Not for 127.0.0.1, ::1 and reverse proxies, which speak for many clients.
    int MaxConnectionsPerAddress = 256;
    //! The whole request header must come within this (0 = only the read time-out holds).
    int HeaderTimeoutSeconds = 30;
    size_t MaxHeaderBytes = 16 * 1024;
    uint64_t MaxBodyBytes = 16 * 1024 * 1024;
    // the next five hold for a server without web manager; with one, the manager's settings hold
    int ConnectionReadTimeoutSeconds = 180;
    int ConnectionKeepAliveTimeoutSeconds = 10; //!< 0 = no keep-alive
    bool EnableGZipCompression = true;
    bool GenerateAllowAllRobotsTxtOn404 = true;
    bool GenerateEmptyFavIconIcoOn404 = true;
    //! Peers whose X-Forwarded-For and X-Forwarded-Proto are believed (besides
    //! the web manager's reverse proxy, when there is one).
    std::vector<std::string> ReverseProxyAddresses;
    //! The server's own folder of error pages ("<folder>/Error/<status>.html");
    //! "" = none (the web manager's system folder, when there is one).
    std::string SystemFolder;
    //! How long `Stop` waits for requests in progress.
    int StopTimeoutSeconds = 30;
    //! The only hosts and ports the TCP relay of `TcWebServer::StartMappedPort`
    //! forwards to, whatever a visitor's session names.
    std::vector<TcMappedPortTarget> MappedPortTargets;
    //! Bytes of small static files kept in memory until they change (0 = none kept).
    int64_t OpenFileCacheBytes = 32 * 1024 * 1024;
};

class TcBaseWebserver {
public:
    TcBaseWebserver(std::vector<TcHostSite> aSites, TcWebHostSettings aSettings, bool aIsSSLServer = false);
    virtual ~TcBaseWebserver();
    TcBaseWebserver(const TcBaseWebserver&) = delete;
    TcBaseWebserver& operator=(const TcBaseWebserver&) = delete;

    //! Binds the port and starts the threads; raises `EWebServerBind` when
    //! the port cannot be bound.
    void Start();
    //! Closes the listener and idle connections, waits for the requests in
    //! progress (up to `StopTimeoutSeconds`), then ends the threads.
    void Stop();
    bool Active() const noexcept;
    //! `Stop` is under way: answers close their connections.
    bool Stopping() const noexcept;
    //! The bound port (the chosen one when the settings asked for 0).
    uint16_t Port() const noexcept;

    const TcWebHostSettings& Settings() const noexcept { return fSettings; }

    //! The web manager whose sites and settings the server follows; nullptr = its own.
    virtual TcWebManager* WebManager() const { return nullptr; }
    // --- the settings in force now: the web manager's, else the host's own --------
    bool GZipEnabled() const;
    int KeepAliveTimeoutSeconds() const;
    int ReadTimeoutSeconds() const;
    //! The web manager's time limit of a page run; 0 = none (the read time-out holds).
    int PageTimeLimitSeconds() const;
    bool RobotsTxtOn404() const;
    bool FavIconOn404() const;
    const std::string& SystemFolder() const;
    //! The web manager's byte limit per second per session; 0 = none.
    int64_t ByteLimit() const;

    //! Bytes received and sent on all connections since the start.
    uint64_t BytesReceived() const noexcept { return static_cast<uint64_t>(fBytesReceived.Sum()); }
    uint64_t BytesSent() const noexcept { return static_cast<uint64_t>(fBytesSent.Sum()); }

    std::function<void(const std::string& aLine)> fOnDebug;
    bool fDebugDocumentInfo = false;
    void Debug(const std::string& aLine) const;

    //! Handles one request on the calling thread: the host's request handler.
    //! A page run that the connection may run aside is left in it
    //! (`TcIndyWebConnection::TakePageRun`) for the host's page threads.
    void DoCommandGet(TcIndyWebConnection& aConnection);
    //! Runs a page on the connection: at once, or, on a connection of the
    //! host's I/O threads, later on a page thread (before its response data).
    void RunPage(TcIndyWebConnection& aConnection, std::function<void()> aRun);
    //! Runs a page left by `DoCommandGet`, with the error handling of a request.
    void RunPageAside(TcIndyWebConnection& aConnection, const std::function<void()>& aRun);
    //! The site for a host name and document; the default site when none
    //! matches. With a web manager, the host's side of the manager's site.
    const TcHostSite* FindSite(std::string_view aHost, std::string_view aDocument) const;

    void ResolveDocument(TcIndyWebConnection& aConnection, const std::string& aDocument);
    void SendErrorResponse(TcIndyWebConnection& aConnection, int aStatusCode, bool aSendPage);
    //! The answer to a request its access rules refused: the redirect they
    //! set, else 401 when they ask for a login (realm), else 403; expired.
    void SendAccessRefused(TcIndyWebConnection& aConnection);
    //! The built-in error page of a status.
    static const std::string& BuiltInErrorPage(int aStatusCode);
    //! The root folder of a site, canonical, ending without "/".
    const std::string& SiteRoot(const TcHostSite& aSite) const;
    //! What a lexically normal path is, resolved as the file system does;
    //! `Outside` when it or a symbolic link on its way leaves the site root.
    //! With aConnection, a regular file is kept open on it for sending.
    TPathKind ProbeBelowRoot(const TcHostSite& aSite, const std::string& aFile,
                             TcIndyWebConnection* aConnection = nullptr) const;

    // --- operations the servers fill ---------------------------------------
    //! The connection of a request for aDocument (decoded; "" when it could
    //! not be) on aHost, whose host site is aHostSite.
    virtual std::unique_ptr<TcIndyWebConnection>
    CreateConnection(const TcHostSite* aHostSite, std::string_view aHost, std::string_view aDocument);
    virtual std::string MapDocumentToFile(TcIndyWebConnection& aConnection, const std::string& aDocument);
    virtual void SendStaticFile(TcIndyWebConnection& aConnection, const std::string& aFileName);
    virtual void SendDirectory(TcIndyWebConnection& aConnection, const std::string& aFolder);
    virtual void HandlePost(TcIndyWebConnection& aConnection, const std::string& aDocument);
    virtual void SendNotFound(TcIndyWebConnection& aConnection, const std::string& aText);
    virtual std::string GetServerSoftware() const;
    //! `GetServerSoftware`, made once: every answer names it.
    const std::string& ServerSoftware() const {
        std::call_once(fServerSoftwareOnce, [this] { fServerSoftware = GetServerSoftware(); });
        return fServerSoftware;
    }
    virtual std::string GetDefaultDocument(TcIndyWebConnection& aConnection) const;
    virtual bool CheckDocumentAccess(TcIndyWebConnection& aConnection, const std::string& aFileName,
                                     bool aIsDirectory);
    virtual bool AllowPathOutsideRoot(const std::string& aFileName) const;

    //! Documents that exist only inside the server (no file), compared case-insensitively.
    std::vector<std::string> fInternallyHandledDocuments;
    //! Whether the document is one of those below the site's base URL.
    bool IsInternallyHandledDocument(const TcIndyWebConnection& aConnection,
                                     const std::string& aDocument) const;

    //! Whether a peer address is a configured reverse proxy.
    bool IsReverseProxy(std::string_view aAddress) const;
    //! Requests being handled or written now (not idle connections).
    int ActiveRequests() const noexcept { return static_cast<int>(fActiveRequests.Sum()); }
    int OpenConnections() const noexcept { return fOpenConnections.load(); }

protected:
    //! Unique among the servers of the process (see fSerial).
    uint64_t Serial() const noexcept { return fSerial; }

private:
    //! An error page from a file: the file's type, no modification time.
    void SendErrorPageFile(TcIndyWebConnection& aConnection, const std::string& aFileName);
    //! The answer to an error that escaped a request: the built-in 500 page.
    void AnswerEscapedError(TcIndyWebConnection& aConnection, const std::exception& aError);

    //! A site the host serves, with its canonical root and the root opened.
    struct THostSiteEntry {
        TcHostSite Site;
        std::string Root;
        int RootHandle = -1;
    };
    static std::unique_ptr<THostSiteEntry> MakeEntry(TcHostSite aSite);
    const THostSiteEntry* EntryOf(const TcHostSite& aSite) const;
    //! The host's side of a web manager's site, made at its first request.
    const TcHostSite* HostSiteOf(TcWebSite& aWebSite) const;

    friend class THttpSession;
    friend class THttpListener;
    TcWebHostSettings fSettings;
    //! Unique among all servers of the process, also after one is gone: it
    //! keys what the I/O threads remember of this server's sites.
    const uint64_t fSerial;
    std::vector<std::unique_ptr<THostSiteEntry>> fOwnSites;
    mutable std::shared_mutex fManagerSitesLock;
    mutable std::map<const TcWebSite*, std::unique_ptr<THostSiteEntry>> fManagerSites;
    std::unique_ptr<class THttpListener> fListener;
    // (changed by every request: a slot per thread)
    TcThreadCounter fActiveRequests;
    std::atomic<int> fOpenConnections{0};
    TcThreadCounter fBytesReceived;
    TcThreadCounter fBytesSent;
    //! nullptr when the settings keep no files or the kernel gives no change notification.
    std::unique_ptr<TcOpenFileCache> fFileCache;
    mutable std::once_flag fServerSoftwareOnce;
    mutable std::string fServerSoftware;
};

} // namespace vor
