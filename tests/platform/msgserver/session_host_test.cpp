#include <gtest/gtest.h>

#include <thread>

#include "core/main_loop.hpp"
#include "platform/msgserver/session_ce_host.hpp"
#include "platform/msgserver/test_peer.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

class CEHostTest : public SessionTest {};

TEST_F(CEHostTest, TheSessionsIniConfiguresTheClient) {
    TcTestPeer peer;
    WriteIni("[CE]\nServer=127.0.0.1\nPort=" + std::to_string(peer.Port()) + "\nDimension=SALES\n");
    Session = MakeSession();
    TManualMainLoop loop;
    SetMainLoop(&loop);
    TcMessageDispatch dispatch;
    TcSessionCEHost host(*Session, dispatch);
    std::vector<std::string> refreshed;
    host.OnRefreshCachedQuery = [&](const std::string& aIdentifier) { refreshed.push_back(aIdentifier); };
    TcCEClient client(host, 3);
    EXPECT_EQ(client.Address(), "127.0.0.1");
    EXPECT_EQ(client.Dimension(), "SALES");
    EXPECT_EQ(client.Port(), peer.Port());
    ASSERT_TRUE(client.SendLine(100, "hello"));
    for (int i = 0; i < 500 && peer.Count() < 1; ++i) {
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(peer.Count(), 1u);
    EXPECT_EQ(TextOf(peer.Received()[0].Data), "hello");
    peer.SendText(10000300, "CQ_PEOPLE");
    for (int i = 0; i < 500 && refreshed.empty(); ++i) {
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(refreshed, std::vector<std::string>{"CQ_PEOPLE"});
    SetMainLoop(nullptr);
}

} // namespace
} // namespace vor::test
