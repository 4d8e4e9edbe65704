// vorpage: runs one page (a template and its page script) the way the web
// server would and prints the response: status, headers and content.
//   vorpage [-database DB [-user USER]] [-cache FOLDER] [-debug] page.html [name=value ...]
// The page's folder is the site's root. The database is reached through a
// pool named DEFAULT (user from -user or ISC_USER, password from
// ISC_PASSWORD, never from the command line). The lines the webmaster's log
// gets (a failed page's error among them) go to standard error. Exit status 0
// when the page produced a response below 500.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/program_usage.hpp"
#include "core/streams.hpp"
#include "db/db_pools.hpp"
#include "firebird/fb_database.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_site.hpp"

using namespace vor;

namespace {

const TcProgramUsage kUsage{
    "vorpage",
    "runs one web page (a template and its page script) as the web server would and prints the response.",
    "usage: vorpage [-database DB [-user USER]] [-cache FOLDER] [-debug] page.html [name=value ...]\n"
    "  -debug shows a failed page's error in the page as a debug server does\n"};

std::string Env(const char* aName, const char* aDefault) {
    const char* value = std::getenv(aName);
    return value && *value ? value : aDefault;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    std::string database, user = Env("ISC_USER", "SYSDBA"), cache;
    bool debug = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string a = argv[i];
        if (a == "-database" && i + 1 < argc)
            database = argv[++i];
        else if (a == "-user" && i + 1 < argc)
            user = argv[++i];
        else if (a == "-cache" && i + 1 < argc)
            cache = argv[++i];
        else if (a == "-debug")
            debug = true;
        else
            return kUsage.Reject(a);
    }
    if (i >= argc) return kUsage.Refuse("no page given");
    namespace fs = std::filesystem;
    fs::path page = fs::absolute(argv[i++]);
    std::error_code error;
    if (!fs::is_regular_file(page, error)) {
        std::cerr << "vorpage: cannot open " << page.string() << "\n";
        return 1;
    }
    try {
        TcDBPools pools;
        if (!database.empty())
            pools.RegisterDBPool("DEFAULT", "", TcDatabase_IBX::Class(), 4, database, user,
                                 Env("ISC_PASSWORD", "masterkey"), "", 10);
        TcWebManager manager(&pools, debug);
        // what the webmaster's log gets, as it gets it (a page's error is handed
        // over when its connection ends)
        manager.OnLog = [](TWebLog aLog, const std::string& aLine) {
            if (aLog == TWebLog::wlError) std::cerr << aLine << "\n";
        };
        if (!cache.empty()) manager.SetCacheFolder(cache);
        manager.AddSite(std::make_unique<TcWebSite>("page", page.parent_path().string(), "DEFAULT"));
        auto owned = std::make_unique<TcWebConnectionScriptable>(manager, manager.Site(0));
        TcWebConnectionScriptable& connection = *owned;
        connection.fDocument = "/" + page.filename().string();
        connection.fPath = connection.fDocument;
        for (; i < argc; ++i) {
            std::string pair = argv[i];
            size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::cerr << "vorpage: a request parameter is name=value: " << pair << "\n";
                return 2;
            }
            connection.fParams.ByName(pair.substr(0, eq)).SetAsString(pair.substr(eq + 1));
        }
        fs::path script = page;
        script.replace_extension(".hpas");
        bool hasScript = page.extension() == ".hpas" || fs::is_regular_file(script, error);
        if (page.extension() == ".hpas") script = page;
        auto scripter = CreateWebScripter(page.stem().string(), connection, &pools);
        scripter->Init(hasScript ? script.string() : std::string());
        if (page.extension() != ".hpas") scripter->SetHTMLText(LoadFileToString(page.string()));
        if (hasScript) scripter->SetScriptText(LoadFileToString(script.string()));
        scripter->Execute();
        connection.SetResponseData();
        std::cout << "HTTP/1.1 " << connection.fStatusCode << "\n";
        std::cout << "Content-Type: " << connection.fContentType << "\n";
        if (!connection.fRedirect.empty()) std::cout << "Location: " << connection.fRedirect << "\n";
        for (int h = 0; h < connection.fCustomHeaders.Count(); ++h)
            std::cout << connection.fCustomHeaders.Names(h) << ": "
                      << connection.fCustomHeaders.ValueFromIndex(h) << "\n";
        std::cout << "\n" << connection.fContent << "\n" << std::flush;
        const unsigned status = connection.fStatusCode;
        owned.reset(); // hands the connection's log lines to the manager's log
        return status < 500 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "vorpage: " << e.what() << "\n";
        return 1;
    }
}
