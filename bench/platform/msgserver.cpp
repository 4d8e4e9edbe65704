// Packages a second through the message-server client and a test peer on
// loopback, 1 KiB payloads, both directions; the stream to the client is
// also read by a plain socket, as the floor the client is measured against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench_smoke.hpp"
#include "core/main_loop.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "platform/msgserver/test_peer.hpp"

namespace vor {
namespace {

// The least a client needs from its host: where to connect, and a dispatch through which received
// packages are reported. The remaining calls do nothing. The client is handed this object, so the
// benchmarks declare the host first and it is destroyed last.
class THost : public ICEClientHost {
public:
    explicit THost(int aPort) : fPort(aPort) {}
    TcMessageDispatch Dispatch;
    TcMessageDispatch* MessageDispatch() override { return &Dispatch; }
    // Only the two connection keys are answered, compared with exact case; for any other key the
    // caller's default comes back, so the client runs on its own defaults.
    std::string CESetting(std::string_view aKey, std::string_view aDefault) override {
        if (aKey == "Server") return "127.0.0.1";
        if (aKey == "Port") return std::to_string(fPort);
        return std::string(aDefault);
    }
    std::string ActiveDatabaseURL() override { return {}; }
    void RefreshCachedQuery(const std::string&) override {}
    void LogLine(std::string_view, int32_t) override {}

private:
    int fPort;
};

constexpr int kPackages = 100000;

void BM_ClientToPeer(benchmark::State& state) {
    TManualMainLoop loop;
    // The loop is a local of this function, so the global pointer is cleared again before
    // returning.
    SetMainLoop(&loop);
    test::TcTestPeer peer;
    peer.SetAutoCountOnly(true);
    THost host(peer.Port());
    TcCEClient client(host, 3);
    TMemoryStream payload(std::string(1024, 'p'));
    // Gives the client something to send before the timing starts; the wait below then pumps until
    // the connection stands, so connecting is not measured.
    client.SendLine(0, "/NOOP");
    while (!client.ClientSocket().Connected()) {
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Starts at 1 for the /NOOP line, which the peer counts as well. It is never reset, as the
    // peer's count also runs on: after the first round both must stand at 100,001.
    size_t sent = 1;
    for (auto _ : state) {
        for (int i = 0; i < kPackages; ++i) {
            // a full queue refuses the package: the sender waits until the socket took some
            while (!client.SendStream(100, payload)) {
                loop.Pump();
                std::this_thread::yield();
            }
            ++sent;
            // Pumps at i = 0, 256, 512 and so on, 391 times a round, so that the main loop gets
            // its turn even when no package is refused.
            if ((i & 255) == 0) loop.Pump();
        }
        // The round ends when the peer has counted everything, so the time covers delivery and not
        // just queueing.
        while (peer.Count() < sent) {
            loop.Pump();
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPackages);
    SetMainLoop(nullptr);
}
// Real time is used because much of the work happens outside this thread, whose CPU time alone
// would miss it.
BENCHMARK(BM_ClientToPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(vor::bench::Count(5));

void BM_PeerToClient(benchmark::State& state) {
    TManualMainLoop loop;
    SetMainLoop(&loop);
    test::TcTestPeer peer;
    THost host(peer.Port());
    TcCEClient client(host, 3);
    int64_t received = 0;
    // The address of the counter serves as the listener's key and is used again to remove it. A
    // plain integer is enough, as the dispatch runs on this thread from within Pump.
    host.Dispatch.AddListener(&received, [&](const void*, int32_t aEvent, int32_t, bool&, int32_t&) {
        if (aEvent == kCECommandEventBase + 4242) ++received;
    });
    client.SendLine(0, "/NOOP");
    // Both ends must be ready: a batch sent before the peer knows its client would have no
    // receiver. The zero timeout makes this a poll, so the loop keeps being pumped.
    while (!client.ClientSocket().Connected() || !peer.WaitForClients(1, std::chrono::milliseconds(0))) {
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    TMemoryStream data(std::string(1024, 'q'));
    // Command 4242 is what the listener looks for, added to the event base. Framing once and
    // copying keeps this cost out of the timing.
    std::string one = FrameServerPackage(3, 1, 4242, data, false)->ToString();
    std::string batch;
    for (int i = 0; i < kPackages; ++i)
        batch += one;
    for (auto _ : state) {
        // The counter runs on across rounds, so the target is relative: 100,000 in the first
        // round, 200,000 in the second.
        int64_t target = received + kPackages;
        // A batch holds over 100 MB, far more than socket buffers take, so it is written from a
        // second thread while this one pumps and receives.
        std::thread writer([&] { peer.SendRaw(batch); });
        while (received < target) {
            loop.Pump();
            std::this_thread::yield();
        }
        writer.join();
    }
    state.SetItemsProcessed(state.iterations() * kPackages);
    // The listener refers to local variables, so it is removed before they go out of scope.
    host.Dispatch.RemoveListener(&received);
    SetMainLoop(nullptr);
}
BENCHMARK(BM_PeerToClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(vor::bench::Count(5));

// The peer of BM_PeerToClient: the same stream read by a plain blocking
// socket and taken apart with the same package reader, without the client's
// hand-off to the main thread and its dispatch.
void BM_PeerToPlainSocket(benchmark::State& state) {
    namespace asio = boost::asio;
    test::TcTestPeer peer;
    asio::io_context context;
    asio::ip::tcp::socket socket(context);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(peer.Port())});
    // Waits until the peer has taken the connection, so that the first batch has a receiver.
    peer.WaitForClients(1);
    TMemoryStream data(std::string(1024, 'q'));
    std::string one = FrameServerPackage(3, 1, 4242, data, false)->ToString();
    std::string batch;
    for (int i = 0; i < kPackages; ++i)
        batch += one;
    // Keeps bytes between reads, since a read can end in the middle of a package.
    TMemoryStream input;
    TMemoryStream package;
    char chunk[kClientSocketReadSize];
    for (auto _ : state) {
        std::thread writer([&] { peer.SendRaw(batch); });
        int received = 0;
        while (received < kPackages) {
            const size_t n = socket.read_some(asio::buffer(chunk));
            // New bytes go behind an unfinished package; the position was left elsewhere by the
            // last try to read one.
            input.Seek(0, TSeekOrigin::soEnd);
            input.WriteBuffer(chunk, n);
            int32_t version = 0;
            for (;;) {
                // Each try starts at the front, so the loop relies on ReadPackage taking a
                // complete package out of the stream. It ends when the rest is too short for
                // another, and the next read adds to that rest.
                input.SetPosition(0);
                if (!ReadPackage(input, package, version)) break;
                TcServerPackage taken = DecodeServerPackage(package, version);
                benchmark::DoNotOptimize(taken.Command);
                ++received;
            }
        }
        writer.join();
    }
    state.SetItemsProcessed(state.iterations() * kPackages);
}
BENCHMARK(BM_PeerToPlainSocket)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(vor::bench::Count(5));

} // namespace
} // namespace vor

BENCHMARK_MAIN();
