#include "web_server_program.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/ini_string_list.hpp"
#include "core/text_routines.hpp"
#include "db/db_pools.hpp"
#include "db/transaction.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script.hpp"
#include "platform/session/session_classes.hpp"
#include "sqlscript/sql_script_runner.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_cache_refresh.hpp"
#include "web/app/web_message_server.hpp"
#include "web/app/web_vor_binding.hpp"
#include "web/web_script_engine.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "WebServer";

std::string Resolve(const std::string& aPath, const std::string& aBase) {
    if (aPath.empty()) return aPath;
    const fs::path path(aPath);
    return (path.is_absolute() ? path : fs::path(aBase) / path).lexically_normal().string();
}

std::vector<std::string> ReadList(TcIniStringList& aIni, const char* aIdent) {
    std::vector<std::string> result;
    const std::string text = aIni.ReadString(kSection, aIdent, "");
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = TrimSpaces(text.substr(start, comma - start));
        if (!item.empty()) result.push_back(item);
        start = comma + 1;
    }
    return result;
}

std::string ReadPassword(const std::string& aPasswordFile) {
    if (const char* password = std::getenv("VORWEBSERVER_DB_PASSWORD")) return password;
    if (aPasswordFile.empty()) return {};
    std::ifstream in(aPasswordFile);
    if (!in) RaiseUserErrorFmt("Cannot read the password file %s.", {aPasswordFile});
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

std::string FindConfigFile(const std::vector<std::string>& aArguments, const std::string& aProgramFolder) {
    for (size_t k = 0; k < aArguments.size(); ++k) {
        if (!MatchesSwitch("CONFIGFILE", aArguments[k])) continue;
        const std::string file = k + 1 < aArguments.size() ? aArguments[k + 1] : std::string();
        std::error_code error;
        if (file.empty() || !fs::is_regular_file(file, error))
            RaiseUserErrorFmt("Cannot find specified configfile %s.", {file});
        return fs::absolute(file).lexically_normal().string();
    }
    const std::string beside = aProgramFolder + "/Vorlane.ini";
    std::error_code error;
    if (fs::is_regular_file(beside, error)) return beside;
    RaiseUserError("No configfile specified. Please start this program using the Vorlane Project Manager.");
}

TcWebServerConfig ReadWebServerConfig(const std::string& aConfigFileName, const std::string& aProgramFolder) {
    TcIniStringList ini;
    ini.LoadFromFile(aConfigFileName);
    TcWebServerConfig config;
    config.ConfigFileName = aConfigFileName;
    config.ActiveProjectName = ini.ReadString("Database", "Active", "");
    if (config.ActiveProjectName.empty()) RaiseUserError("Invalid active database.");
    config.DatabaseURL = ini.ReadString("Database", config.ActiveProjectName, "");
    if (config.DatabaseURL.empty()) RaiseUserErrorFmt("Invalid %s database.", {config.ActiveProjectName});
    config.ApplicationIdentifier = ini.ReadString("Common", "ApplicationIdentifier", "Default");

    const std::string base = fs::path(aConfigFileName).parent_path().string();
    TcWebHostSettings& host = config.Host;
    const int port = ini.ReadInteger(kSection, "Port", 10080);
    if (port < 0 || port > 65535) RaiseUserErrorFmt("Invalid port %d.", {port});
    host.Port = static_cast<uint16_t>(port);
    host.ListenAddress = ini.ReadString(kSection, "ListenAddress", host.ListenAddress);
    host.Threads = ini.ReadInteger(kSection, "Threads", host.Threads);
    host.PageThreads = ini.ReadInteger(kSection, "PageThreads", host.PageThreads);
    host.MaxConnections = ini.ReadInteger(kSection, "MaxConnections", host.MaxConnections);
    host.MaxHeaderBytes = static_cast<size_t>(std::max(
        1024, ini.ReadInteger(kSection, "MaxHeaderBytes", static_cast<int32_t>(host.MaxHeaderBytes))));
    host.MaxBodyBytes = static_cast<uint64_t>(
        std::max(0, ini.ReadInteger(kSection, "MaxBodyBytes", static_cast<int32_t>(host.MaxBodyBytes))));
    // read and keep-alive time-outs, gzip and the robots.txt/favicon answers are the web
    // manager's settings (its settings file), which the server follows at run time
    host.ReverseProxyAddresses = ReadList(ini, "ReverseProxyAddresses");
    host.SystemFolder = Resolve(ini.ReadString(kSection, "SystemFolder", ""), base);

    // one site: the default site "DEFAULT" on localhost, its files in "WebVor" beside the program
    TcHostSite& site = config.Site;
    site.Identifier = "DEFAULT";
    site.Host = "localhost";
    site.DefaultSite = true;
    const std::string root = ini.ReadString(kSection, "SiteRoot", "");
    site.RootFolder = root.empty() ? aProgramFolder + "/WebVor" : Resolve(root, base);

    config.UserName = ini.ReadString(kSection, "UserName", "");
    config.Role = ini.ReadString(kSection, "Role", config.Role);
    config.PoolSize = std::max(0, ini.ReadInteger(kSection, "PoolSize", config.PoolSize));
    config.MaintenanceIntervalMilliseconds =
        std::max(10, ini.ReadInteger(kSection, "MaintenanceIntervalMilliseconds",
                                     config.MaintenanceIntervalMilliseconds));
    config.DebugScripts = SameText(ini.ReadString(kSection, "DebugScripts", "N"), "Y");
    config.Password = ReadPassword(Resolve(ini.ReadString(kSection, "PasswordFile", ""), base));
    config.LogFile = Resolve(ini.ReadString(kSection, "LogFile", ""), base);
    config.PidFile = Resolve(ini.ReadString(kSection, "PidFile", ""), base);
    if (config.PidFile.empty()) config.PidFile = aConfigFileName + ".vorwebserver.pid";
    return config;
}

namespace {

//! The compiled pages and saved sessions of a project: below the user's
//! cache folder (XDG_CACHE_HOME, else ~/.cache), one folder per project (its
//! application identifier and a digest of its configuration file), so that
//! two projects of one application never share their saved sessions.
std::string CacheFolder(const std::string& aApplicationIdentifier, const std::string& aConfigFileName) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.cache" : std::string();
    if (base.empty()) return {};
    std::string name;
    for (char c : aApplicationIdentifier)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    if (name.empty()) name = "Default";
    return base + "/vorlane/vorwebserver/" + name + "-" + Md5Hex(aConfigFileName).substr(0, 12);
}

//! A web manager's log line without the time it begins with
//! ("dd/mm/yyyy hh:nn:ss - ").
std::string WithoutLogTime(const std::string& aLine) {
    constexpr size_t kTime = 19;
    const bool timed = aLine.size() >= kTime + 3 && aLine[2] == '/' && aLine[5] == '/' &&
                       aLine.compare(kTime, 3, " - ") == 0;
    return timed ? aLine.substr(kTime + 3) : aLine;
}

//! A pool login without a password (an embedded database) sends no user
//! name, so the engine would run as its process user: the configured user
//! is then given through the client's environment, as the client's own
//! login, unless one is set there already.
void UseConfiguredEmbeddedLogin(const TcWebServerConfig& aConfig) {
    const char* current = std::getenv("ISC_USER");
    if (aConfig.Password.empty() && !aConfig.UserName.empty() && !(current && *current))
        setenv("ISC_USER", aConfig.UserName.c_str(), 1);
}

//! Takes a connection of the pool once; with aPlatform also asks whether
//! the database holds the platform's system tables, which the application
//! pages and their logins read.
void CheckProjectDatabase(IcDBPool& aPool, const std::string& aDatabaseURL, bool aPlatform) {
    TcPooledDB& connection = aPool.GetCon();
    struct TReturn {
        IcDBPool& Pool;
        TcPooledDB& Connection;
        ~TReturn() { Pool.ReturnCon(Connection); }
    } giveBack{aPool, connection};
    if (!aPlatform) return;
    connection.StartTransaction();
    const int32_t tables = connection.DB().Transaction().GetDBInt(
        "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ORV$REGISTRYSECTION'");
    connection.Commit();
    if (tables == 0)
        RaiseUserErrorFmt("The database %s is no Vorlane database: it has no system tables. Make it one with "
                          "the upgrade tool (vormend -database FILE -plain).",
                          {aDatabaseURL});
}

} // namespace

TcWebServerProgram::TcWebServerProgram(std::function<void(const std::string&)> aLog)
    : fLog(std::move(aLog)) {}

TcWebServerProgram::~TcWebServerProgram() {
    try {
        StopServer();
    } catch (...) {
        // stopping at the end: nothing left to tell
    }
}

void TcWebServerProgram::StartServer(const TcWebServerConfig& aConfig) {
    if (Running()) return;
    fActiveConfigFileName = aConfig.ConfigFileName;
    fActiveProjectName = aConfig.ActiveProjectName;
    fCaption = Format("%s: %s", {std::string("WebVor Server"), aConfig.ApplicationIdentifier});
    UseConfiguredEmbeddedLogin(aConfig);
    try {
        std::error_code error;
        if (!fs::is_directory(aConfig.Site.RootFolder, error))
            RaiseUserErrorFmt("The site folder %s does not exist.", {aConfig.Site.RootFolder});
        fPool = std::make_unique<TcDBPools>();
        // every page thread can hold a connection for its page without waiting for another's
        const int pageThreads = aConfig.Host.PageThreads > 0
                                    ? aConfig.Host.PageThreads
                                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        const int poolSize = aConfig.PoolSize > 0 ? aConfig.PoolSize : pageThreads;
        fPool->RegisterDBPool("Default", "", TcDatabase_IBX::Class(), poolSize, aConfig.DatabaseURL,
                              aConfig.UserName, aConfig.Password, aConfig.Role, 0);
        fServer = std::make_unique<TcWebVorServer>(std::vector<TcHostSite>{aConfig.Site}, aConfig.Host);
        IcWebDocumentHandler* handler = fDocumentHandler;
        // a page engine of our own passes its 404 log on with its other logs (below): the
        // server tells of a 404 only when there is none, so that each is logged once
        if (handler) fServer->fOn404Log = fLog;
        if (!handler) {
            RegisterFirebirdDataSetLayer();
            RegisterSQLScriptRunner();
            RegisterWebServerScripter();
            RegisterWebVorScripterGlobals(aConfig.ConfigFileName, aConfig.ActiveProjectName);
            gScriptDebugInfo = aConfig.DebugScripts;
            fWebManager = std::make_unique<TcWebManager>(fPool.get(), false);
            // the program's log puts its own time in front of every line
            fWebManager->OnLog = [log = fLog](TWebLog, const std::string& aLine) {
                log(WithoutLogTime(aLine));
            };
            fWebManager->AddSite(std::make_unique<TcWebSite>(aConfig.Site.Identifier, "",
                                                             aConfig.Site.BaseURL, "Default",
                                                             aConfig.Site.RootFolder, 0, true));
            fWebManager->SetCacheFolder(CacheFolder(aConfig.ApplicationIdentifier, aConfig.ConfigFileName));
            fWebManager->LoadSettings(); // the settings file beside the program
            fWebManager->LoadSavedSessions();
            fWebManager->StartMaintenance(std::chrono::milliseconds(aConfig.MaintenanceIntervalMilliseconds));
            // the application sessions of the visitors: the platform's, with the web's classes
            RegisterFirebirdSession();
            RegisterPlatformScriptCompiler();
            RegisterWebApplicationClasses();
            // the application's lookups and search definitions are read from the session's cache database
            RegisterCacheDB();
            RegisterWebVorClasses(*fWebManager);
            // one connection to the message server for all the sessions of this process
            if (TcWebMessageServer::Configured(aConfig.ConfigFileName)) {
                fMessageServer =
                    std::make_shared<TcWebMessageServer>(aConfig.ConfigFileName, aConfig.DatabaseURL, fLog);
                fMessageServer->Start();
                TcCachedQueryBoard::Instance().SetRelay(fMessageServer);
            }
            fPageHandler = std::make_unique<TcPageDocumentHandler>(*fWebManager);
            handler = fPageHandler.get();
            TcWebVorServer* server = fServer.get();
            fServer->fVorDocument = [server](TcIndyWebConnection& aConnection, const std::string& aName) {
                aConnection.InitSession(nullptr);
                if (SendWebVorDocument(aConnection, aName)) return true;
                if (aName != "webvorhandler.dat" || aConnection.fParams.HasVariable("WI") ||
                    !WebVorLoggedIn(aConnection))
                    return false;
                // the current item of the visitor, as a page with only the tag
                server->RunScript(aConnection, "<#VORLANE>", "// empty but needs script\nbegin end.");
                return true;
            };
        }
        fServer->SetDocumentHandler(handler);
        // a wrong database URL or login, and a database without the
        // platform's tables, show before the server says that it runs
        CheckProjectDatabase(*fPool->GetDBPool("Default"), aConfig.DatabaseURL, fPageHandler != nullptr);
        fServer->Start();
        fLog("Server running on " + GetURL());
    } catch (...) {
        StopServer();
        throw;
    }
}

void TcWebServerProgram::StopServer() {
    if (fServer) {
        fServer->Stop();
        fServer.reset();
    }
    if (fMessageServer) {
        TcCachedQueryBoard::Instance().SetRelay(nullptr);
        fMessageServer->Stop();
        fMessageServer.reset();
    }
    if (fWebManager) {
        fWebManager->StopMaintenance();
        fWebManager->SaveSessions();
    }
    fPageHandler.reset();
    fWebManager.reset();
    fPool.reset();
    if (const TcWebVorLockStatistics lock = WebVorLockStatistics(); lock.Runs > 0)
        fLog(Format("Application pages: %d, in the session lock %.3f ms each, waiting for it %.3f ms each",
                    {lock.Runs,
                     static_cast<double>(lock.HeldNanoseconds) / 1e6 / static_cast<double>(lock.Runs),
                     static_cast<double>(lock.WaitedNanoseconds) / 1e6 / static_cast<double>(lock.Runs)}));
    if (fCaption != "WebVor Server") fLog("Server stopped");
    fCaption = "WebVor Server";
}

std::string TcWebServerProgram::GetURL() const {
    const int port = fServer ? static_cast<int>(fServer->Port()) : 0;
    // a server that listens on one outside address only is not reached on the loopback address
    const std::string address = fServer ? fServer->Settings().ListenAddress : std::string();
    const bool local = address.empty() || address == "0.0.0.0" || address == "::" ||
                       address.rfind("127.", 0) == 0 || address == "::1";
    if (local) return Format("http://127.0.0.1:%d", {port});
    return Format(address.find(':') != std::string::npos ? "http://[%s]:%d" : "http://%s:%d",
                  {address, port});
}

} // namespace vor
