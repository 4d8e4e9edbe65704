// The session of a request as the web manager finds it: by its cookie
// (peer: a request of an address the store has no session of, which makes
// one), a crawler's shared session, and the markup converter on an 896 KB
// forum text beside HTML escaping of the same text (one linear pass).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/text_routines.hpp"
#include "web/markup_converter.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

struct TStore {
    std::unique_ptr<TcWebManager> Manager;
    std::string Cookie;
    TStore() {
        Manager = std::make_unique<TcWebManager>(nullptr, false);
        Manager->SetHostNameLookup([](const std::string&) { return std::string(); });
        Manager->AddSite(std::make_unique<TcWebSite>("bench", "/tmp"));
        TStringList agents;
        agents.Add("examplebot");
        Manager->SetSearchEngineUserAgents(agents);
        // a store with a thousand visitors, one of them the measured one
        for (int i = 0; i < 1000; ++i) {
            TcWebConnectionScriptable c(*Manager, Manager->Site(0));
            c.fClientIP = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
            c.fUserAgent = "Browser/1.0";
            TcWebSession* session = Manager->GetSession(c);
            if (i == 500) Cookie = session->SessionID();
        }
    }
    TcWebSession* Request(const std::string& aIP, const std::string& aAgent, const std::string& aCookie) {
        TcWebConnectionScriptable c(*Manager, Manager->Site(0));
        c.fClientIP = aIP;
        c.fUserAgent = aAgent;
        if (!aCookie.empty()) c.fCookiesIn.Add("SESSION=" + aCookie);
        return Manager->GetSession(c);
    }
};

void BM_SessionByCookie(benchmark::State& aState) {
    TStore store;
    for (auto _ : aState)
        benchmark::DoNotOptimize(store.Request("10.0.2.0", "Browser/1.0", store.Cookie));
}
BENCHMARK(BM_SessionByCookie);

// the peer: every request a new visitor (a new session each, the oldest unused dropped)
void BM_SessionOfANewVisitor(benchmark::State& aState) {
    TStore store;
    int64_t n = 0;
    for (auto _ : aState) {
        ++n;
        benchmark::DoNotOptimize(store.Request(
            "10.9." + std::to_string(n / 250 % 250) + "." + std::to_string(n % 250), "Browser/1.0", ""));
    }
}
BENCHMARK(BM_SessionOfANewVisitor);

// Cookie-less clients of one address (a proxy, or a load test) on several page
// threads at once, another agent each request: a new session a request, all of
// them filed under the same address; at 8 threads against 1 it shows what the
// session list lets run in parallel.
void BM_NewSessionsOfOneAddress(benchmark::State& aState) {
    static TStore store;
    const std::string prefix = "Client/" + std::to_string(aState.thread_index()) + "/";
    int64_t n = 0;
    for (auto _ : aState)
        benchmark::DoNotOptimize(store.Request("127.0.0.1", prefix + std::to_string(++n), ""));
}
BENCHMARK(BM_NewSessionsOfOneAddress)->Threads(1)->Threads(8)->UseRealTime();

void BM_SessionOfACrawler(benchmark::State& aState) {
    TStore store;
    for (auto _ : aState)
        benchmark::DoNotOptimize(store.Request("198.51.100.7", "ExampleBot/2.1", ""));
}
BENCHMARK(BM_SessionOfACrawler);

std::string ForumText() {
    const std::string line = "**bold** //italic// [b]x[/b] [link href=\"/a\"]a[/link] __u__ plain text\r\n";
    std::string text;
    while (text.size() < 896 * 1024)
        text += line;
    return text;
}

void BM_MarkupOf896KB(benchmark::State& aState) {
    const std::string text = ForumText();
    for (auto _ : aState)
        benchmark::DoNotOptimize(ProcessDatabaseText(text, TMarkupLayout::mlNew));
    aState.SetBytesProcessed(aState.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MarkupOf896KB)->Unit(benchmark::kMillisecond);

// the peer: one escaping pass over the same text
void BM_HtmlEscapeOf896KB(benchmark::State& aState) {
    const std::string text = ForumText();
    for (auto _ : aState)
        benchmark::DoNotOptimize(HtmlEscape(text));
    aState.SetBytesProcessed(aState.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HtmlEscapeOf896KB)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vor

BENCHMARK_MAIN();
