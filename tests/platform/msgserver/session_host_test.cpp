/*
 * These tests drive a message-server client against a TcTestPeer on loopback: first a TcCEClient
 * built directly on a session host, then the client that TcSessionCEClient::Install puts into the
 * session. The settings travel from the project ini through MakeSession to the client, so each ini
 * is written before its session is made. A manual main loop is registered for the length of a test
 * and pumped by hand where the test waits for traffic. The peer counts packages over its whole
 * life, and the lock test scripts its answers by that running count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/main_loop.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/msgserver/session_ce_host.hpp"
#include "platform/msgserver/test_peer.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

class CEHostTest : public SessionTest {};

TEST_F(CEHostTest, TheSessionsIniConfiguresTheClient) {
    TcTestPeer peer;
    // The peer binds to port 0 and learns its real port from the system, so it has to exist before
    // the ini can name it.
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
    // Up to 500 rounds of 5 ms give the package at least 2.5 seconds to arrive; the peer counts it
    // on a thread of its own while this one pumps.
    for (int i = 0; i < 500 && peer.Count() < 1; ++i) {
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(peer.Count(), 1u);
    EXPECT_EQ(TextOf(peer.Received()[0].Data), "hello");
    // The peer sends to its newest connection and drops the text when it has none, so this must
    // follow the package that proved the client connected.
    peer.SendText(10000300, "CQ_PEOPLE");
    // The vector has no lock, so this check relies on the callback running on this thread, inside
    // Pump.
    for (int i = 0; i < 500 && refreshed.empty(); ++i) {
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(refreshed, std::vector<std::string>{"CQ_PEOPLE"});
    SetMainLoop(nullptr);
}

// The session's client speaks the stream version of its project ini; a
// version the server does not speak is refused and the session keeps none.
TEST_F(CEHostTest, TheSessionsClientSpeaksTheConfiguredStreamVersion) {
    TManualMainLoop loop;
    SetMainLoop(&loop);
    TcMessageDispatch dispatch;
    // A null Setting leaves the StreamVersion line out of the ini altogether. The " 3 " case shows
    // that blanks around the number do no harm.
    struct TCase {
        const char* Setting;
        int32_t Version; // -1: refused
    } cases[] = {{nullptr, 0}, {"", 0}, {"1", 1}, {" 3 ", 3}, {"7", -1}, {"-1", -1}, {"two", -1}};
    for (const auto& c : cases) {
        WriteIni(c.Setting ? "[CE]\nServer=127.0.0.1\nStreamVersion=" + std::string(c.Setting) + "\n"
                           : "[CE]\nServer=127.0.0.1\n");
        Session = MakeSession();
        if (c.Version < 0) {
            // Each refused case has a Setting, so it can be streamed as it is; the accepted cases
            // include the null one and need the "absent" text below.
            EXPECT_THROW(TcSessionCEClient::Install(*Session, dispatch), ECEClientSocket) << c.Setting;
            EXPECT_EQ(Session->MessageServer(), nullptr);
            continue;
        }
        TcSessionCEClient& ce = TcSessionCEClient::Install(*Session, dispatch);
        EXPECT_EQ(ce.Client().ClientSocket().StreamVersion(), c.Version)
            << (c.Setting ? c.Setting : "absent");
        // The session owns the client, so ce must not be used after this; the next round makes a
        // new session.
        Session->SetMessageServer(nullptr);
    }
    // The session still has the ini of the last case, "two", which was just refused. Installing
    // with an explicit 2 succeeds, so the argument takes the place of the setting.
    EXPECT_EQ(TcSessionCEClient::Install(*Session, dispatch, 2).Client().ClientSocket().StreamVersion(), 2);
    Session->SetMessageServer(nullptr);

    // the version reaches the wire: a version-1 server reads the command right after the header
    TcTestPeer peer(1);
    WriteIni("[CE]\nServer=127.0.0.1\nPort=" + std::to_string(peer.Port()) + "\nStreamVersion=1\n");
    Session = MakeSession();
    TcSessionCEClient& ce = TcSessionCEClient::Install(*Session, dispatch);
    ASSERT_TRUE(ce.Client().SendLine(100, "hello"));
    for (int i = 0; i < 500 && peer.Count() < 1; ++i) {
        loop.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(peer.Count(), 1u);
    // A version-1 peer reads the command from the first payload byte. Were a zero flag byte sent
    // ahead of it, a little-endian machine would read 100 as 25600.
    EXPECT_EQ(peer.Received()[0].Command, 100);
    EXPECT_EQ(TextOf(peer.Received()[0].Data), "hello");
    Session->SetMessageServer(nullptr);
    SetMainLoop(nullptr);
}

// The session owns its client: its locks go through the message server
// (granted, released, refused and asked for again while the wait goes on)
// and its change log has the server's way out.
TEST_F(CEHostTest, TheSessionsLocksAndChangeLogGoThroughItsOwnClient) {
    TcTestPeer peer;
    WriteIni("[CE]\nServer=127.0.0.1\nPort=" + std::to_string(peer.Port()) + "\n");
    Session = MakeSession();
    TManualMainLoop loop;
    SetMainLoop(&loop);
    TcMessageDispatch dispatch;
    TcSessionCEClient& ce = TcSessionCEClient::Install(*Session, dispatch);
    EXPECT_EQ(Session->MessageServer(), &ce);
    EXPECT_EQ(Session->ChangeLogSender, ce.ChangeLogSender());
    ce.WaitMilliseconds = 2000;
    ce.RetryMilliseconds = 50;
    // Received returns a copy made under the peer's lock, and at() throws on a missing package
    // instead of reading past the end.
    auto textAt = [&](size_t aIndex) { return TextOf(peer.Received().at(aIndex).Data); };

    // RequestLock does not return before it has an answer, so the answer must come from a second
    // thread. WaitForPackages gives up after 5 seconds, which keeps the join from hanging.
    std::thread grant([&] {
        if (peer.WaitForPackages(1)) peer.SendText(10000307, "31");
    });
    int64_t lockID = 0;
    std::string holder;
    EXPECT_TRUE(Session->RequestLock("ORDERS", "5", lockID, holder));
    grant.join();
    EXPECT_EQ(lockID, 31);
    EXPECT_EQ(textAt(0), "\"ORDERS\" \"5\"");
    Session->ReleaseLock(31);
    // Nothing answers a release, so the test waits for the package itself before looking at it.
    ASSERT_TRUE(peer.WaitForPackages(2));
    EXPECT_EQ(peer.Received()[1].Command, 10000308);
    EXPECT_EQ(textAt(1), "31");

    // refused, then granted on the next try while the wait goes on
    std::thread later([&] {
        if (peer.WaitForPackages(3)) peer.SendText(10000306, "ALICE");
        if (peer.WaitForPackages(4)) peer.SendText(10000307, "32");
    });
    std::vector<std::string> shown;
    // Returning true keeps the wait going; returning false, as further down, gives it up.
    ce.OnLockWait = [&](const std::string& aLockedBy) {
        shown.push_back(aLockedBy);
        return true;
    };
    int32_t id = 0;
    EXPECT_TRUE(ce.RequestCELock("ORDERS", "6", true, holder, id));
    later.join();
    EXPECT_EQ(id, 32);
    ASSERT_FALSE(shown.empty());
    // How often the callback runs depends on timing, so the test checks that every call named
    // ALICE, not how many there were.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "ALICE"), static_cast<ptrdiff_t>(shown.size()));

    // the session does not wait: refused with the holder; a given-up wait refuses too
    std::thread refuse([&] {
        // Two answers for two requests: package 5 is the session's single ask, package 6 the ask
        // whose wait the callback gives up.
        if (peer.WaitForPackages(5)) peer.SendText(10000306, "BOB");
        if (peer.WaitForPackages(6)) peer.SendText(10000306, "BOB");
    });
    EXPECT_FALSE(Session->RequestLock("ORDERS", "7", lockID, holder));
    EXPECT_EQ(holder, "BOB");
    ce.OnLockWait = [](const std::string&) { return false; };
    EXPECT_FALSE(ce.RequestCELock("ORDERS", "7", true, holder, id));
    refuse.join();
    // The refused request left lockID alone: it still has the 31 of the first grant.
    EXPECT_EQ(lockID, 31);

    // a wait given up between two asks ends then, not at the next ask
    std::thread refuseAgain([&] {
        if (peer.WaitForPackages(7)) peer.SendText(10000306, "CAROL");
    });
    // The retry is now longer than the 2000 ms wait, so a second ask cannot fall within it.
    ce.RetryMilliseconds = 5000;
    const auto start = std::chrono::steady_clock::now();
    ce.OnLockWait = [&](const std::string& aLockedBy) {
        EXPECT_EQ(aLockedBy, "CAROL");
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300);
    };
    EXPECT_FALSE(ce.RequestCELock("ORDERS", "8", true, holder, id));
    refuseAgain.join();
    // The callback gives up after 300 ms. The bound of 1500 ms lies below both the 2000 ms wait
    // and the 5000 ms retry, so only the callback can have ended the wait in time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(peer.Count(), 7u); // asked once

    // Taking the message server away also clears the change log sender, and it happens while the
    // peer and the loop still exist.
    Session->SetMessageServer(nullptr);
    EXPECT_EQ(Session->ChangeLogSender, nullptr);
    SetMainLoop(nullptr);
}

} // namespace
} // namespace vor::test
