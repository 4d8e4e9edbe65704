// Files sent through the page engine's connection (whole and as one range,
// the statistics hit included) and the byte-range answer of a Range header.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "web/file_ranges.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

namespace fs = std::filesystem;

//! A connection whose client takes every byte at once.
class TcCountingConnection : public TcWebConnection {
public:
    using TcWebConnection::TcWebConnection;
    void WriteBuffer(const char*, size_t aCount) override { fBytes += aCount; }
    void WriteText(std::string_view aText) override { fBytes += aText.size(); }
    size_t fBytes = 0;
};

struct TFiles {
    fs::path Root = fs::temp_directory_path() / ("vorfilesbench-" + std::to_string(::getpid()));
    std::string File;
    std::unique_ptr<TcWebManager> Manager;
    TFiles() {
        fs::create_directories(Root);
        File = (Root / "data.bin").string();
        std::ofstream(File, std::ios::binary) << std::string(1 << 20, 'x');
        Manager = std::make_unique<TcWebManager>(nullptr, false);
        Manager->SetHostNameLookup([](const std::string&) { return std::string(); });
        Manager->AddSite(std::make_unique<TcWebSite>("bench", Root.string()));
    }
    ~TFiles() {
        Manager.reset();
        fs::remove_all(Root);
    }
};

void BM_SendFile(benchmark::State& aState) {
    static TFiles files;
    const bool ranged = aState.range(0) != 0;
    size_t bytes = 0;
    int sent = 0;
    for (auto _ : aState) {
        TcCountingConnection connection(*files.Manager, files.Manager->Site(0));
        connection.fClientIP = "192.0.2.1";
        connection.fDocument = "/data.bin";
        if (ranged) connection.fRanges = {TcWebRange{4096, 4096 + 65535, {}}};
        connection.SendFile(files.File, false);
        bytes += connection.fBytes;
        // the maintenance pass empties the statistics list once a minute
        if (++sent % 1000 == 0) files.Manager->StatsPageHits().Flush();
    }
    aState.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SendFile)->Arg(0)->Arg(1)->ArgName("range");

void BM_AnswerRanges(benchmark::State& aState) {
    for (auto _ : aState) {
        auto asked = ParseRangeHeader("bytes=0-99, 200-299, -500");
        TcFileRangeAnswer answer = AnswerRanges(*asked, 1000000, "application/pdf");
        benchmark::DoNotOptimize(answer.ContentLength);
    }
}
BENCHMARK(BM_AnswerRanges);

} // namespace
} // namespace vor

BENCHMARK_MAIN();
