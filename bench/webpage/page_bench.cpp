// Pages a second through page production: a template with 20 tags and its
// page script, compiled code from the cache folder, on 1 and on 8 threads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/streams.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

namespace fs = std::filesystem;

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
        Manager->SetCacheFolder((Root / "cache").string());
        Manager->AddSite(std::make_unique<TcWebSite>("bench", (Root / "site").string()));
    }
    ~TSite() { fs::remove_all(Root); }

    size_t RunPage() {
        TcWebConnectionScriptable connection(*Manager, Manager->Site(0));
        connection.fDocument = "/page.html";
        auto scripter = CreateWebScripter("page", connection, nullptr);
        scripter->Init(ScriptFile);
        scripter->HTML().SetText(Template);
        scripter->Script().SetText(LoadFileToString(ScriptFile));
        scripter->Execute();
        if (connection.fStatusCode >= 500) throw std::runtime_error(connection.fContent);
        return connection.fContent.size();
    }
};

TSite& Site() {
    static TSite site;
    return site;
}

void BM_Page(benchmark::State& state) {
    TSite& site = Site();
    site.RunPage(); // fills the cache
    const int threads = static_cast<int>(state.range(0));
    const int perThread = 2000 / threads;
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < perThread; ++i)
                    benchmark::DoNotOptimize(site.RunPage());
            });
        for (auto& w : workers)
            w.join();
    }
    state.SetItemsProcessed(state.iterations() * threads * perThread);
}
BENCHMARK(BM_Page)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vor

BENCHMARK_MAIN();
