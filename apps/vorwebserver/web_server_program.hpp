// The web server program: reads the project's configuration file, builds the
// site, the connection pool and the application web server, and starts and
// stops it. The command line and the service around it are in main.cpp.
//
// Configuration file (an ini file, normally written by the project manager):
//
//   [Database]  Active=<name>, <name>=<database URL>
//   [Common]    ApplicationIdentifier=<text>
//   [WebServer] settings of this program, all optional:
//               Port (10080), ListenAddress (127.0.0.1), SiteRoot (the folder
//               "WebVor" beside the program; relative to the configuration
//               file), Threads (I/O threads, 0 = one per core),
//               PageThreads (threads that run pages, 0 = one per core), PoolSize
//               (database connections of the pool, 0 = one per page thread), MaxConnections,
//               MaxHeaderBytes, MaxBodyBytes, ReverseProxyAddresses (comma-separated), SystemFolder,
//               LogFile, PidFile, and the pool's login: UserName, Role
//               (APPLICATION), PasswordFile (a file whose first line is the
//               password; the environment variable VORWEBSERVER_DB_PASSWORD
//               wins over it). No password is read from the ini file itself.
//               DebugScripts=Y makes every page run its "DEBUG" procedure first;
//               page scripts see gWebVorConfigFileName and gWebVorDatabaseName.
//               MaintenanceIntervalMilliseconds (60000): the time between two
//               passes of the web manager's maintenance (sessions expired, page
//               hits cut every 20th pass, sessions saved every 30th); shorter
//               only for tests (at least 10).
//   [CE]        the message server, optional: Server (a host, an address, or
//               "Database" for the database's host), Port (8888), StreamVersion,
//               Protected. With it the server's sessions tell other processes
//               (web servers, desktop clients) which cached lookups a commit
//               refreshed, and refresh those that others announce.
//
// Time-outs, gzip, the robots.txt and favicon answers, the byte limit per
// session and the reverse proxy are the web manager's settings: its settings
// file beside the program ("vorwebserverSettings.ini"), changeable at run time
// from the server-information pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/db_pools.hpp"
#include "web/web_manager.hpp"
#include "webserver/page_document_handler.hpp"
#include "webserver/web_server.hpp"

namespace vor {

//! What the program reads from its configuration file.
struct TcWebServerConfig {
    std::string ConfigFileName;
    std::string ActiveProjectName;
    std::string DatabaseURL;
    std::string ApplicationIdentifier = "Default";
    std::string UserName;
    std::string Password;
    std::string Role = "APPLICATION";
    int PoolSize = 0; //!< 0 = one connection per page thread
    //! The time between two maintenance passes of the web manager.
    int MaintenanceIntervalMilliseconds = 60000;
    //! Every page runs its "DEBUG" procedure first (DebugScripts=Y).
    bool DebugScripts = false;
    std::string LogFile;
    std::string PidFile;
    TcWebHostSettings Host;
    TcHostSite Site;
};

//! Finds the configuration file from the command line ("CONFIGFILE <file>"),
//! else "Vorlane.ini" beside the program; raises the user errors of a
//! missing or unknown file.
std::string FindConfigFile(const std::vector<std::string>& aArguments, const std::string& aProgramFolder);
//! Reads the configuration file; raises user errors for an invalid database entry.
TcWebServerConfig ReadWebServerConfig(const std::string& aConfigFileName, const std::string& aProgramFolder);

class TcWebMessageServer;

class TcWebServerProgram {
public:
    explicit TcWebServerProgram(std::function<void(const std::string&)> aLog);
    ~TcWebServerProgram();
    TcWebServerProgram(const TcWebServerProgram&) = delete;
    TcWebServerProgram& operator=(const TcWebServerProgram&) = delete;

    //! The page engine that produces the pages of the servers started from
    //! now (not owned); registered at start-up. Without one, pages are
    //! answered with the server's "no page engine" error.
    void SetDocumentHandler(IcWebDocumentHandler* aHandler) noexcept { fDocumentHandler = aHandler; }

    //! Builds the pool and the server and starts it; on any failure the
    //! server is stopped again and the error passed on.
    void StartServer(const TcWebServerConfig& aConfig);
    //! Stops the server (requests in progress finish) and frees the pool.
    void StopServer();
    bool Running() const noexcept { return fServer != nullptr; }
    std::string GetURL() const;
    //! "WebVor Server" or "WebVor Server: <application>".
    const std::string& Caption() const noexcept { return fCaption; }
    TcWebVorServer* Server() const noexcept { return fServer.get(); }

private:
    std::function<void(const std::string&)> fLog;
    IcWebDocumentHandler* fDocumentHandler = nullptr;
    std::unique_ptr<TcDBPools> fPool;
    //! The page engine the program runs when no other was registered.
    std::unique_ptr<TcWebManager> fWebManager;
    std::unique_ptr<TcPageDocumentHandler> fPageHandler;
    std::unique_ptr<TcWebVorServer> fServer;
    //! The process's connection to the message server, when one is configured.
    std::shared_ptr<TcWebMessageServer> fMessageServer;
    std::string fCaption = "WebVor Server";
    std::string fActiveProjectName;
    std::string fActiveConfigFileName;
};

} // namespace vor
