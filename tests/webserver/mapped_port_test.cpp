// The TCP relay: clients are forwarded only to targets of the server's own list.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "http_client.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"
#include "webserver/page_document_handler.hpp"
#include "webserver/web_server.hpp"

namespace vor::test {
namespace {

// A loopback server that echoes what one client sends, in upper case.
class EchoServer {
public:
    // Binds and listens before the thread starts, so the port is known and a client can connect as
    // soon as the constructor returns. The thread serves a single client and then ends.
    EchoServer() {
        fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fListen, 4);
        // The port was left at 0 for the system to choose, so it has to be read back from the
        // socket.
        socklen_t length = sizeof address;
        ::getsockname(fListen, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
        fThread = std::thread([this] {
            pollfd entry{fListen, POLLIN, 0};
            // The time limit lets the thread end by itself when no client is ever forwarded.
            if (::poll(&entry, 1, 5000) <= 0) return;
            const int client = ::accept(fListen, nullptr, nullptr);
            // Counted before anything is echoed, so a test that has its echo back is sure to see
            // the new count.
            ++fAccepted;
            char block[256];
            ssize_t n;
            // Ends at 0, when the other side has closed, and at a negative result, when the
            // connection failed.
            while ((n = ::recv(client, block, sizeof block, 0)) > 0) {
                for (ssize_t k = 0; k < n; ++k)
                    block[k] = static_cast<char>(std::toupper(block[k]));
                ::send(client, block, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
            ::close(client);
        });
    }
    // The socket is closed after the join, as the thread may still use it. Reading from a client
    // has no time limit, so the join waits until that connection is over; the tests declare the
    // server first, so their clients are gone before it.
    ~EchoServer() {
        ::shutdown(fListen, SHUT_RDWR);
        fThread.join();
        ::close(fListen);
    }
    uint16_t Port() const { return fPort; }
    int Accepted() const { return fAccepted; }

private:
    int fListen = -1;
    uint16_t fPort = 0;
    // Atomic because the thread counts while the test reads.
    std::atomic<int> fAccepted{0};
    std::thread fThread;
};

TEST(MappedPortTest, ForwardsOnlyToTargetsOfItsOwnList) {
    EchoServer echo;
    const TcMappedPortTarget allowed{"127.0.0.1", echo.Port()};
    // The port next to the echo server's, so it differs from the allowed one; after 65535 it goes
    // to 1 and does not wrap to 0.
    const TcMappedPortTarget other{"127.0.0.1",
                                   static_cast<uint16_t>(echo.Port() == 65535 ? 1 : echo.Port() + 1)};
    std::optional<TcMappedPortTarget> chosen;
    // Guards hits, which the callback fills while the server runs and the test reads at the end.
    std::mutex lock;
    std::vector<std::string> hits;

    TcHostSite site;
    site.RootFolder = "/tmp";
    TcWebHostSettings settings;
    settings.Port = 0;
    TcWebServer server({site}, settings);
    // a port of the list where nothing listens
    const TcMappedPortTarget closed{"127.0.0.1", FreeLoopbackPort()};
    // The list says what is allowed and the callback what is asked for, so each client below can
    // ask for another target without restarting the relay.
    server.StartMappedPort(0, {allowed, closed}, [&](const std::string&) { return chosen; });
    // Set before the first client connects, so no line is missed.
    server.MappedPort()->fOnHit = [&](const std::string& aClient, const std::string& aLine) {
        std::lock_guard guard(lock);
        hits.push_back(aClient + " " + aLine);
    };
    const uint16_t port = server.MappedPort()->Port();

    // no session names a target, and one names a target outside the list: both are cut off at once
    for (const std::optional<TcMappedPortTarget>& target :
         {std::optional<TcMappedPortTarget>(), std::optional(other)}) {
        chosen = target;
        HttpClient client(port);
        EXPECT_TRUE(client.WaitClosed(2000));
    }
    EXPECT_EQ(echo.Accepted(), 0);

    chosen = allowed;
    HttpClient client(port);
    // Two rounds on one connection: the relay must stay open after the first answer. The upper
    // case proves that the bytes came back from the echo server.
    client.Send("ping");
    EXPECT_EQ(client.ReadBytes(4), "PING");
    client.Send("pong");
    EXPECT_EQ(client.ReadBytes(4), "PONG");
    EXPECT_EQ(echo.Accepted(), 1);

    // This target is on the list but nothing answers there, so the client is cut off because
    // connecting fails, not because of the list.
    chosen = closed;
    HttpClient refused(port);
    EXPECT_TRUE(refused.WaitClosed(3000));
    std::lock_guard guard(lock);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0], "127.0.0.1 Mappedport connection.");
    EXPECT_EQ(hits[1], "127.0.0.1 Mappedport connection.");
    // Compares the beginning only, as the error text after it depends on the system.
    EXPECT_EQ(hits[2].rfind("127.0.0.1 Mappedport exception: ", 0), 0u) << hits[2];
}

TEST(MappedPortTest, TheTargetComesFromTheSessionOfTheClientsAddress) {
    EchoServer echo;
    TcWebManager manager(nullptr, false);
    // Answers each lookup with an empty name, so the test does not depend on a name server.
    manager.SetHostNameLookup([](const std::string&) { return std::string(); });
    manager.AddSite(std::make_unique<TcWebSite>("DEFAULT", "/tmp"));
    // Stands for an earlier visit to the site from 127.0.0.1. It creates the session that the
    // relay later finds, since the clients below come from the same address.
    TcWebConnectionScriptable visit(manager, manager.Site(0));
    visit.fClientIP = "127.0.0.1";
    TcWebSession* session = manager.GetSession(visit);
    ASSERT_NE(session, nullptr);

    TcHostSite site;
    site.RootFolder = "/tmp";
    TcWebHostSettings settings;
    settings.Port = 0;
    // the only target the server forwards to, whatever a session names
    settings.MappedPortTargets = {{"127.0.0.1", echo.Port()}};
    TcPageDocumentHandler pages(manager);
    TcWebServer server({site}, settings);
    server.SetDocumentHandler(&pages);
    // Without a list and a callback, the targets come from the settings and the choice from the
    // session, by way of the page handler.
    server.StartMappedPort(0);
    const uint16_t port = server.MappedPort()->Port();
    // not enabled, a target outside the server's list, no port, no port number: cut off at once
    session->SetData("MappedPortRedirectHost", "127.0.0.1");
    session->SetData("MappedPortRedirectPort", std::to_string(echo.Port()));
    // One value is wrong at a time. The entry with Y only switches forwarding on for those after
    // it and is skipped, because the target is valid then. The last one, for port 40000, would be
    // 105536, which cut to 16 bits is 40000 again.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"MappedPortRedirectEnabled", "N"},
             {"MappedPortRedirectEnabled", "Y"},
             {"MappedPortRedirectHost", "192.0.2.1"},
             {"MappedPortRedirectPort", "x"},
             // would wrap round to the allowed port
             {"MappedPortRedirectPort", std::to_string(65536 + echo.Port())}}) {
        session->SetData(name, value);
        if (name == "MappedPortRedirectEnabled" && value == "Y") continue;
        SCOPED_TRACE(name + "=" + value);
        HttpClient client(port);
        EXPECT_TRUE(client.WaitClosed(2000));
        // Puts host and port right again, so the next entry fails for its own value alone, and the
        // connection after the loop finds a valid target.
        session->SetData("MappedPortRedirectHost", "127.0.0.1");
        session->SetData("MappedPortRedirectPort", std::to_string(echo.Port()));
    }
    EXPECT_EQ(echo.Accepted(), 0);
    {
        HttpClient client(port);
        client.Send("ping");
        EXPECT_EQ(client.ReadBytes(4), "PING");
    }
    EXPECT_EQ(echo.Accepted(), 1);
    EXPECT_EQ(session->PageHits().back().fPath, "Mappedport connection.");
}

} // namespace
} // namespace vor::test
