// The change log through the message server: items the server takes leave
// as change-log packages; without a server, without a connection or with a
// full queue they are written to Orv$Log in the same commit.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "core/main_loop.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "platform/msgserver/change_log_sender.hpp"
#include "platform/msgserver/client_socket.hpp"
#include "platform/msgserver/test_peer.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {
namespace {

using test::TcTestPeer;
using namespace std::chrono_literals;

class TLogHost : public ICEClientHost {
public:
    TcMessageDispatch Dispatch;
    std::map<std::string, std::string> Settings;
    std::vector<std::string> Log;
    TcMessageDispatch* MessageDispatch() override { return &Dispatch; }
    std::string CESetting(std::string_view aKey, std::string_view aDefault) override {
        auto it = Settings.find(std::string(aKey));
        return it == Settings.end() ? std::string(aDefault) : it->second;
    }
    std::string ActiveDatabaseURL() override { return {}; }
    void RefreshCachedQuery(const std::string&) override {}
    void LogLine(std::string_view aText, int32_t) override { Log.emplace_back(aText); }
};

class ChangeLog : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainLoop(&fLoop);
        fDB = fDatabase.Connect();
        fCT = std::make_unique<TcVorTransaction>(fSession, false);
        fCT->Init(fDB->Transaction());
    }
    void TearDown() override {
        fSession.ChangeLogSender = nullptr;
        fCT.reset();
        fDB.reset();
        SetMainLoop(nullptr);
    }
    template <class F> bool PumpUntil(F aDone, std::chrono::milliseconds aTimeout = 5s) {
        auto end = std::chrono::steady_clock::now() + aTimeout;
        while (std::chrono::steady_clock::now() < end) {
            fLoop.Pump();
            if (aDone()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return aDone();
    }
    //! Queues two items and commits them.
    void LogAndCommit() {
        fCT->ExecSQL("UPDATE Orv$User SET LoginName = LoginName");
        fCT->Log(7, 3, TLogItemAction::liaEdit, "K1");
        fCT->Log(8, 4, TLogItemAction::liaDelete, "K2");
        fCT->Commit(true);
        EXPECT_TRUE(fCT->Logs().empty());
    }
    std::vector<std::string> StoredKeys() {
        auto rows = test::QueryRows(*fDB, "SELECT Keyvalue FROM Orv$Log ORDER BY ID");
        fDB->Transaction().Commit(true);
        return rows;
    }

    //! The session's classes are registered before the members below are made.
    struct TRegistered {
        TRegistered() { RegisterFirebirdSession(); }
    } fRegistered;
    TManualMainLoop fLoop;
    test::PlatformDatabase fDatabase;
    std::unique_ptr<TcDatabase> fDB;
    TcBaseSession fSession;
    std::unique_ptr<TcVorTransaction> fCT;
    TLogHost fHost;
};

TEST_F(ChangeLog, ItemsTheServerTakesLeaveAsPackagesNotRows) {
    TcTestPeer peer;
    fHost.Settings["Server"] = "127.0.0.1";
    fHost.Settings["Port"] = std::to_string(peer.Port());
    TcCEClient client(fHost, 3);
    ASSERT_TRUE(client.SendLine(cecmd::Chat, "hello")); // connects
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == 1; }));
    TcCEChangeLogSender sender(client);
    fSession.ChangeLogSender = &sender;
    LogAndCommit();
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == 3; }));
    auto received = peer.Received();
    std::vector<std::string> keys;
    for (size_t i = 1; i < received.size(); ++i) {
        EXPECT_EQ(received[i].Command, cecmd::ChangeLogItem);
        TMemoryStream data(received[i].Data);
        TcLogItem item;
        item.LoadFromStream(data);
        keys.push_back(item.KeyValue);
        EXPECT_EQ(item.TableID, i == 1 ? 3 : 4);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"K1", "K2"}));
    EXPECT_TRUE(StoredKeys().empty());
}

TEST_F(ChangeLog, WithoutServerOrConnectionTheItemsAreWrittenToTheDatabase) {
    TcCEClient unconfigured(fHost, 3);
    TcCEChangeLogSender noServer(unconfigured);
    fSession.ChangeLogSender = &noServer;
    LogAndCommit();
    EXPECT_EQ(StoredKeys(), (std::vector<std::string>{"K1", "K2"}));

    // a server is configured but the client never connected
    TcTestPeer peer;
    TLogHost host;
    host.Settings["Server"] = "127.0.0.1";
    host.Settings["Port"] = std::to_string(peer.Port());
    TcCEClient idle(host, 3);
    TcCEChangeLogSender notConnected(idle);
    fSession.ChangeLogSender = &notConnected;
    LogAndCommit();
    EXPECT_EQ(StoredKeys().size(), 4u);
    EXPECT_EQ(peer.Count(), 0u);
}

// An item is not taken while a connect is under way: that connect may fail,
// and the item would wait in a queue that nothing may ever send.
TEST_F(ChangeLog, ItemsWhileAConnectIsUnderWayAreWrittenToTheDatabase) {
    {
        TcTestPeer probe; // a port nobody listens on afterwards: the connect fails
        fHost.Settings["Port"] = std::to_string(probe.Port());
    }
    fHost.Settings["Server"] = "127.0.0.1";
    TcCEClient client(fHost, 3);
    ASSERT_TRUE(client.SendLine(cecmd::Chat, "hello"));
    ASSERT_TRUE(client.Active()); // still connecting
    TcCEChangeLogSender sender(client);
    fSession.ChangeLogSender = &sender;
    LogAndCommit();
    EXPECT_EQ(StoredKeys(), (std::vector<std::string>{"K1", "K2"}));
    EXPECT_EQ(client.ClientSocket().QueuedCount(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return !client.Active(); }));
}

// An item is not taken while the connection does not take what it is given
// (its queue backs up behind a slow server): queued behind that, it would be
// lost with the connection.
TEST_F(ChangeLog, ItemsWhileTheConnectionIsBackedUpAreWrittenToTheDatabase) {
    test::TcDeafPeer deaf;
    fHost.Settings["Server"] = "127.0.0.1";
    fHost.Settings["Port"] = std::to_string(deaf.Port());
    TcCEClient client(fHost, 3);
    ASSERT_TRUE(client.SendLine(cecmd::Chat, "hello"));
    deaf.Accepted();
    ASSERT_TRUE(PumpUntil([&] { return client.ClientSocket().Connected(); }));
    const std::string block(1024 * 1024, 'y');
    for (int i = 0; i < 16 && client.ClientSocket().QueuedCount() == 0; ++i) {
        client.SendLine(cecmd::Chat, block);
        std::this_thread::sleep_for(20ms);
    }
    const size_t backlog = client.ClientSocket().QueuedCount();
    ASSERT_GT(backlog, 0u);
    TcCEChangeLogSender sender(client);
    fSession.ChangeLogSender = &sender;
    LogAndCommit();
    EXPECT_EQ(StoredKeys(), (std::vector<std::string>{"K1", "K2"}));
    EXPECT_EQ(client.ClientSocket().QueuedCount(), backlog);
    deaf.Reset();
    ASSERT_TRUE(PumpUntil([&] { return !client.Active(); }));
}

} // namespace
} // namespace vor
