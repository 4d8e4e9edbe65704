// The web server's one connection to the message server, against the test
// peer: notices of this process go out, those of others come in, a page never
// waits (no server, a full queue), and a lost connection comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/msgserver/test_peer.hpp"
#include "web/app/web_message_server.hpp"

namespace vor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class WebMessageServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder =
            fs::temp_directory_path() / ("vor_webce_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(fFolder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(fFolder, ignored);
    }
    std::string Config(const std::string& aCE) {
        const std::string file = (fFolder / "Vorlane.ini").string();
        std::ofstream(file) << "[Database]\nActive=Demo\nDemo=/nowhere/demo.fdb\n\n[CE]\n" << aCE;
        return file;
    }
    //! A connection whose received notices and log lines are kept here.
    std::unique_ptr<TcWebMessageServer> Make(const std::string& aCE) {
        auto server = std::make_unique<TcWebMessageServer>(Config(aCE), "/nowhere/demo.fdb",
                                                           [this](const std::string& aLine) {
                                                               std::lock_guard lock(fLock);
                                                               fLog.push_back(aLine);
                                                           });
        server->OnCachedQueryChanged = [this](const std::string& aIdentifier) {
            std::lock_guard lock(fLock);
            fReceived.push_back(aIdentifier);
        };
        server->OnRefreshAll = [this] { ++fRefreshAll; };
        return server;
    }
    template <typename F> static bool Eventually(F aCondition, std::chrono::milliseconds aTimeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + aTimeout;
        while (std::chrono::steady_clock::now() < until) {
            if (aCondition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return aCondition();
    }
    std::vector<std::string> Received() {
        std::lock_guard lock(fLock);
        return fReceived;
    }

    fs::path fFolder;
    std::mutex fLock;
    std::vector<std::string> fLog;
    std::vector<std::string> fReceived;
    std::atomic<int> fRefreshAll{0};
};

TEST_F(WebMessageServerTest, NoticesGoOutAndComeInAndALostConnectionComesBack) {
    test::TcTestPeer peer;
    auto server = Make("Server=127.0.0.1\nPort=" + std::to_string(peer.Port()) + "\n");
    server->Start();
    ASSERT_TRUE(peer.WaitForClients(1)) << "it connects at start, before anything is sent";
    server->CachedQueryChanged("CUSTOMERS");
    ASSERT_TRUE(peer.WaitForPackages(1));
    EXPECT_EQ(peer.Received()[0].Command, cecmd::CachedQueryChanged);
    EXPECT_EQ(test::TextOf(peer.Received()[0].Data), "CUSTOMERS");

    peer.SendText(cecmd::CachedQueryChanged, "PRODUCTS");
    EXPECT_TRUE(Eventually([&] { return Received() == std::vector<std::string>{"PRODUCTS"}; }));
    EXPECT_EQ(fRefreshAll, 1) << "sessions made before the connection refresh everything once";

    // the server goes away: the connection is made again by itself, and what
    // may have been missed meanwhile is refreshed everywhere
    peer.DropClients();
    ASSERT_TRUE(peer.WaitForClients(2, 15s)) << "connected again";
    EXPECT_TRUE(Eventually([&] { return fRefreshAll == 2; }));
    server->CachedQueryChanged("ORDERS");
    ASSERT_TRUE(peer.WaitForPackages(2));
    EXPECT_EQ(test::TextOf(peer.Received()[1].Data), "ORDERS");
    server->Stop();
}

TEST_F(WebMessageServerTest, APageNeverWaitsWhenTheServerIsAway) {
    // a port where nobody listens
    int port = 0;
    {
        test::TcTestPeer gone;
        port = gone.Port();
    }
    auto server = Make("Server=127.0.0.1\nPort=" + std::to_string(port) + "\n");
    server->Start();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i)
        server->CachedQueryChanged("Q" + std::to_string(i));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "a notice is only queued";
    // it keeps trying (after 1 s, then 2 s), and says so once
    std::this_thread::sleep_for(3500ms);
    server->Stop();
    std::lock_guard lock(fLock);
    ASSERT_EQ(fLog.size(), 1u) << ::testing::PrintToString(fLog);
    EXPECT_EQ(fLog[0].find("Message server 127.0.0.1: "), 0u) << fLog[0];
}

TEST_F(WebMessageServerTest, WaitingNoticesAreBoundedAndNotRepeated) {
    // not started: nothing takes the notices out of the queue
    auto server = Make("Server=127.0.0.1\n");
    for (size_t i = 0; i < TcWebMessageServer::kMaxWaitingNotices + 10; ++i)
        server->CachedQueryChanged("Q" + std::to_string(i));
    for (int i = 0; i < 100; ++i)
        server->CachedQueryChanged("Q1");
    EXPECT_EQ(server->DroppedNotices(), 10u);
}

TEST_F(WebMessageServerTest, ConfiguredByTheCESection) {
    EXPECT_TRUE(TcWebMessageServer::Configured(Config("Server=msg.example\n")));
    EXPECT_FALSE(TcWebMessageServer::Configured(Config("Port=8888\n")));
    EXPECT_THROW(Make("Server=127.0.0.1\nStreamVersion=7\n"), Exception);
}

} // namespace
} // namespace vor
