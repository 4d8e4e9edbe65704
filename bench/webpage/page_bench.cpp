// Pages a second through page production: a template with 20 tags and its
// page script, compiled code from the cache folder, on 1 and on 8 threads,
// each thread a visitor with its own address and session.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/streams.hpp"
#include "db/db_pools.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_script_engine.hpp"
#include "web/web_scripter.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

namespace fs = std::filesystem;

// Each benchmark thread is one visitor: an address of its own and, after its
// first page, the session cookie that page gave it. (Without them every page
// would come from one address without cookies: a new session each time, and
// the address limit of new sessions would block it.)
struct TVisitor {
    // Built once by ThisVisitor and never changed afterwards, so a thread's requests keep coming
    // from one address.
    std::string Address;
    // Empty until EndVisit has seen a SESSION cookie; StartVisit sends nothing while it is empty.
    std::string Cookie;
};

// The visitor lives as long as its thread. The atomic counter gives threads that start together
// different numbers, and the thread_local initializer draws a number only on a thread's first
// call.
TVisitor& ThisVisitor() {
    static std::atomic<int> visitors{0};
    thread_local TVisitor visitor = [] {
        const int n = visitors++;
        return TVisitor{"10." + std::to_string(n / 62500 % 250) + "." + std::to_string(n / 250 % 250) + "." +
                            std::to_string(n % 250 + 1),
                        {}};
    }();
    return visitor;
}

// Must run before the scripter executes, so that the page finds the address and the session cookie
// in place.
void StartVisit(TcWebConnection& aConnection) {
    const TVisitor& visitor = ThisVisitor();
    aConnection.fClientIP = visitor.Address;
    aConnection.fUserAgent = "bench";
    if (!visitor.Cookie.empty()) aConnection.fCookiesIn.Add("SESSION=" + visitor.Cookie);
}

// Must run after Execute on the thread that called StartVisit. A page that sets no SESSION cookie
// leaves the remembered one as it was.
void EndVisit(const TcWebConnection& aConnection) {
    for (const TcCookie& cookie : aConnection.fCookiesOut)
        if (cookie.Name == "SESSION") ThisVisitor().Cookie = cookie.Value;
}

struct TSite {
    fs::path Root;
    std::unique_ptr<TcWebManager> Manager;
    std::string Template;
    std::string ScriptFile;

    TSite() {
        Root = fs::temp_directory_path() / ("vorpagebench-" + std::to_string(::getpid()));
        fs::create_directories(Root / "site");
        std::string html = "<html><body><table>\n";
        std::string script = "var Rows: Integer;\n";
        for (int i = 0; i < 20; ++i) {
            // Tag and procedure are paired by name: for i = 3 the template gets <#Cell3 n=3> and
            // the script a procedure Cell3, which echoes that parameter and a number from the
            // counter Rows that all 20 procedures share.
            html += "<tr><#Cell" + std::to_string(i) + " n=" + std::to_string(i) + "></tr>\n";
            script += "procedure Cell" + std::to_string(i) +
                      ";\nbegin\n  Rows := Rows + 1;\n"
                      "  EchoF('<td>%s</td><td>%d</td>', [Params['N'], Rows * 7]);\nend;\n";
        }
        html += "</table></body></html>\n";
        Template = html;
        ScriptFile = (Root / "site" / "page.hpas").string();
        std::ofstream(ScriptFile) << script;
        Manager = std::make_unique<TcWebManager>(nullptr, false);
        // The cache lies beside the site folder but under the same Root, so the destructor's
        // remove_all takes it too.
        Manager->SetCacheFolder((Root / "cache").string());
        Manager->AddSite(std::make_unique<TcWebSite>("bench", (Root / "site").string()));
    }
    ~TSite() { fs::remove_all(Root); }

    // Each call builds its own connection and scripter and reads the script file again, so that
    // read is part of the measured time. Threads share only the manager and the strings set in the
    // constructor.
    size_t RunPage() {
        TcWebConnectionScriptable connection(*Manager, Manager->Site(0));
        connection.fDocument = "/page.html";
        StartVisit(connection);
        auto scripter = CreateWebScripter("page", connection, nullptr);
        scripter->Init(ScriptFile);
        scripter->SetHTMLText(Template);
        scripter->SetScriptText(LoadFileToString(ScriptFile));
        scripter->Execute();
        EndVisit(connection);
        // Nothing here catches this, so a failing page ends the benchmark instead of being timed
        // as a fast one.
        if (connection.fStatusCode >= 500) throw std::runtime_error(connection.fContent);
        return connection.fContent.size();
    }
};

// Built on the first call and kept until the program exits, so the runs with 1 and 8 threads use
// the same cache folder.
TSite& Site() {
    static TSite site;
    return site;
}

//! aTotal pages a round, spread over state.range(0) threads.
template <class TPages> void RunPages(benchmark::State& state, TPages& site, int aTotal) {
    const int threads = static_cast<int>(state.range(0));
    // 2000 pages on 8 threads make 250 each. A remainder is dropped, which is why the item count
    // below multiplies perThread again instead of using aTotal.
    const int perThread = aTotal / threads;
    for (auto _ : state) {
        // Threads are started and joined inside the timed loop, so their cost is included. Every
        // round also brings new visitors: each worker's first page carries no cookie, its later
        // ones do.
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < perThread; ++i)
                    benchmark::DoNotOptimize(site.RunPage());
            });
        // The workers hold references to locals of this function, so all must finish before the
        // round ends.
        for (auto& w : workers)
            w.join();
    }
    state.SetItemsProcessed(state.iterations() * threads * perThread);
}

void BM_Page(benchmark::State& state) {
    TSite& site = Site();
    site.RunPage(); // fills the cache
    RunPages(state, site, 2000);
}
// The argument is the thread count. Wall-clock time is used because the pages run in the workers
// while the benchmark's own thread mostly waits in join.
BENCHMARK(BM_Page)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

//! The same template with a page script that reads 20 rows of the database
//! through the site's pool (8 connections).
struct TDatabaseSite {
    // Members are destroyed in reverse order, so the database outlives the pools connected to it.
    test::PlatformDatabase Database;
    TcDBPools Pools;
    std::unique_ptr<TcWebManager> Manager;
    fs::path Root;
    std::string Template, ScriptFile, Script;

    TDatabaseSite() {
        RegisterFirebirdDataSetLayer();
        {
            auto connection = Database.Connect();
            connection->Transaction().ExecSQL(
                "CREATE TABLE Item (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40))");
            // Firebird lets statements use a new table only after its creation is committed, so
            // this comes before the inserts.
            connection->Transaction().Commit(true);
            for (int i = 1; i <= 100; ++i)
                connection->Transaction().ExecSQL("INSERT INTO Item VALUES (" + std::to_string(i) +
                                                  ", 'item " + std::to_string(i) + "')");
            connection->Transaction().Commit(false);
        }
        // The name must match the one given to the site below, and 8 connections equal the largest
        // thread count measured.
        Pools.RegisterDBPool("Default", "", TcDatabase_IBX::Class(), 8, Database.Path(), test::kFixtureLogin,
                             test::kFixturePassword, "", 10);
        Root = fs::path(Database.Folder()) / "site";
        fs::create_directories(Root);
        Template = "<html><body><table>\n<#Rows></table><p><#Count></p></body></html>\n";
        Script =
            "procedure Rows;\nvar ds: TDataSet;\nbegin\n"
            "  ds := OpenDS('SELECT FIRST 20 ID, Name FROM Item ORDER BY ID');\n"
            "  while not ds.EOF do\n  begin\n"
            "    EchoF('<tr><td>%s</td><td>%s</td></tr>', [ds.Fields[0].AsString, ds.Fields[1].AsString]);\n"
            "    ds.Next;\n  end;\n  ds.Free;\nend;\n"
            "procedure Count;\nbegin\n  EchoN('20 rows');\nend;\n";
        ScriptFile = (Root / "rows.hpas").string();
        std::ofstream(ScriptFile) << Script;
        Manager = std::make_unique<TcWebManager>(&Pools, false);
        Manager->SetCacheFolder((Root / "cache").string());
        Manager->AddSite(std::make_unique<TcWebSite>("bench", Root.string(), "Default"));
    }
    ~TDatabaseSite() {
        // The manager holds a pointer to Pools, so it goes before the pools are flushed.
        Manager.reset();
        Pools.CheckFlush(true);
    }
    // Works like TSite::RunPage, but creates the scripter directly and hands it the pools that
    // OpenDS in the script needs.
    size_t RunPage() {
        TcWebConnectionScriptable connection(*Manager, Manager->Site(0));
        connection.fDocument = "/rows.html";
        StartVisit(connection);
        TcWebServerScripter scripter("rows", connection, &Pools);
        scripter.Init(ScriptFile);
        scripter.SetHTMLText(Template);
        scripter.SetScriptText(LoadFileToString(ScriptFile));
        scripter.Execute();
        EndVisit(connection);
        if (connection.fStatusCode >= 500) throw std::runtime_error(connection.fContent);
        return connection.fContent.size();
    }
};

void BM_PageReadingRows(benchmark::State& state) {
    static TDatabaseSite site;
    // Runs one page on the benchmark's own thread first, so the script's first compilation stays
    // out of the timing.
    site.RunPage();
    RunPages(state, site, 800);
}
BENCHMARK(BM_PageReadingRows)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vor

BENCHMARK_MAIN();
