#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "core/main_loop.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "platform/msgserver/chat_client.hpp"
#include "platform/msgserver/debug_log_ce.hpp"
#include "platform/msgserver/lock_wait.hpp"
#include "platform/msgserver/package.hpp"
#include "platform/msgserver/test_peer.hpp"

namespace vor {
namespace {

using test::TcTestPeer;
using test::TextOf;
using namespace std::chrono_literals;

//! A session as far as the client needs one: settings, a dispatcher, a log.
class TTestHost : public ICEClientHost {
public:
    TcMessageDispatch Dispatch;
    std::map<std::string, std::string> Settings;
    std::vector<std::string> Log;
    std::vector<std::string> Refreshed;
    std::string DatabaseURL = "/tmp/app.fdb";

    TcMessageDispatch* MessageDispatch() override { return &Dispatch; }
    std::string CESetting(std::string_view aKey, std::string_view aDefault) override {
        auto it = Settings.find(std::string(aKey));
        return it == Settings.end() ? std::string(aDefault) : it->second;
    }
    std::string ActiveDatabaseURL() override { return DatabaseURL; }
    void RefreshCachedQuery(const std::string& aIdentifier) override { Refreshed.push_back(aIdentifier); }
    void LogLine(std::string_view aText, int32_t) override { Log.emplace_back(aText); }
};

class MsgClient : public ::testing::Test {
protected:
    void SetUp() override { SetMainLoop(&fLoop); }
    void TearDown() override { SetMainLoop(nullptr); }

    //! Pumps the main loop until aDone or the time is up.
    template <class F> bool PumpUntil(F aDone, std::chrono::milliseconds aTimeout = 5s) {
        auto end = std::chrono::steady_clock::now() + aTimeout;
        while (std::chrono::steady_clock::now() < end) {
            fLoop.Pump();
            if (aDone()) return true;
            std::this_thread::sleep_for(1ms);
        }
        fLoop.Pump();
        return aDone();
    }
    void Configure(TTestHost& aHost, const TcTestPeer& aPeer) {
        aHost.Settings["Server"] = "127.0.0.1";
        aHost.Settings["Port"] = std::to_string(aPeer.Port());
    }
    //! A server on this machine at a port nobody listens on: connects fail.
    void ConfigureUnreachable(TTestHost& aHost) {
        TcTestPeer gone;
        Configure(aHost, gone);
    }

    TManualMainLoop fLoop;
};

TEST_F(MsgClient, QueuedPackagesLeaveInOrderAndCommandsArriveAsEvents) {
    TcTestPeer peer;
    TTestHost host;
    Configure(host, peer);
    TcCEClient client(host, 0);
    std::vector<std::pair<int32_t, std::string>> events;
    host.Dispatch.AddListener(&events, [&](const void* aSender, int32_t aEvent, int32_t, bool&, int32_t&) {
        if (aEvent >= kCECommandEventBase) {
            auto* c = static_cast<TcCEClient*>(const_cast<void*>(aSender));
            events.emplace_back(aEvent, ReadStringFromStream(*c->CurrentData()));
        }
    });
    // Sending while connecting queues; everything leaves in order on connect.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(client.SendLine(100, "line " + std::to_string(i)));
    EXPECT_TRUE(client.Active());
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == 5; }));
    auto received = peer.Received();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(received[i].Command, 100);
        EXPECT_EQ(TextOf(received[i].Data), "line " + std::to_string(i));
    }
    // Two packages from the server, one of them a cached-query notice.
    peer.SendText(10000300, "CQ_ORDERS");
    peer.SendText(12345, "hello");
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[0], std::make_pair(kCECommandEventBase + 10000300, std::string("CQ_ORDERS")));
    EXPECT_EQ(events[1], std::make_pair(kCECommandEventBase + 12345, std::string("hello")));
    EXPECT_EQ(host.Refreshed, std::vector<std::string>{"CQ_ORDERS"});
    // A server error disconnects the client and is still broadcast.
    peer.SendText(20005, "go away");
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[2].first, kCECommandEventBase + 20005);
    EXPECT_FALSE(client.Active());
    host.Dispatch.RemoveListener(&events);
}

TEST_F(MsgClient, AFullQueueReportsTheDropAndAReconnectSendsWhatWaited) {
    TTestHost host;
    ConfigureUnreachable(host); // the connect fails, the queue waits
    TcCEClient client(host, 3);
    for (size_t i = 0; i < kClientSocketQueueLimit; ++i)
        ASSERT_TRUE(client.SendLine(100, std::to_string(i)));
    EXPECT_FALSE(client.SendLine(100, "one too many"));
    ASSERT_EQ(host.Log.size(), 1u);
    EXPECT_NE(host.Log[0].find("dropped"), std::string::npos);
    ASSERT_TRUE(PumpUntil([&] { return !client.Active(); }));
    EXPECT_EQ(client.ClientSocket().QueuedCount(), kClientSocketQueueLimit);

    // Now a server is there: on the next connect everything that waited leaves, in order.
    TcTestPeer peer;
    client.ClientSocket().ConnectTo("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == kClientSocketQueueLimit; }));
    ASSERT_TRUE(client.SendLine(100, "after"));
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == kClientSocketQueueLimit + 1; }));
    auto received = peer.Received();
    EXPECT_EQ(TextOf(received.front().Data), "0");
    EXPECT_EQ(TextOf(received[kClientSocketQueueLimit - 1].Data),
              std::to_string(kClientSocketQueueLimit - 1));
    EXPECT_EQ(TextOf(received.back().Data), "after");
}

TEST_F(MsgClient, LocksAreGrantedRefusedAndNeverGrantedWithoutAnAnswer) {
    TcTestPeer peer;
    TTestHost host;
    Configure(host, peer);
    TcCEClient client(host, 3);
    TcLockWait wait(client, host.Dispatch);
    wait.SetWaitMilliseconds(400);
    int32_t lockID = -5;
    std::string holder;

    // Granted: the server answers with the lock ID.
    std::thread answer([&] {
        if (peer.WaitForPackages(1)) peer.SendText(10000307, "17");
    });
    EXPECT_TRUE(wait.RequestLock("ORDERS", "12", holder, lockID));
    answer.join();
    EXPECT_EQ(lockID, 17);
    EXPECT_EQ(TextOf(peer.Received()[0].Data), "\"ORDERS\" \"12\"");

    // Refused: the holder is reported, and the wait ends at once.
    std::thread refuse([&] {
        if (peer.WaitForPackages(2)) peer.SendText(10000306, "ALICE");
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait.RequestLock("ORDERS", "", holder, lockID));
    refuse.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 350ms);
    EXPECT_EQ(holder, "ALICE");
    EXPECT_EQ(TextOf(peer.Received()[1].Data), "\"ORDERS\"");

    // No answer: refused after the wait, with the reason, no holder.
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait.RequestLock("ORDERS", "13", holder, lockID));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_EQ(holder, "");
    EXPECT_NE(wait.ErrorText().find("did not answer"), std::string::npos);

    // The connection drops: a lock is still not granted without an answer.
    peer.DropClients();
    ASSERT_TRUE(PumpUntil([&] { return !client.Active(); }));
    EXPECT_FALSE(wait.RequestLock("ORDERS", "14", holder, lockID));

    // Releasing sends the ID; a negative ID sends nothing.
    size_t before = peer.Count();
    wait.ReleaseLock(-1);
    wait.ReleaseLock(17);
    ASSERT_TRUE(peer.WaitForPackages(before + 1));
    PumpUntil([&] { return false; }, 100ms);
    auto received = peer.Received();
    EXPECT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.back().Command, 10000308);
    EXPECT_EQ(TextOf(received.back().Data), "17");
}

TEST_F(MsgClient, WithoutAServerEveryLockIsGrantedAndNothingIsSent) {
    TTestHost host;
    TcCEClient client(host, 3);
    EXPECT_FALSE(client.CanConnect());
    TcLockWait wait(client, host.Dispatch);
    int32_t lockID = 5;
    EXPECT_TRUE(wait.RequestLock("ORDERS", "1", lockID));
    EXPECT_EQ(lockID, -1);
    EXPECT_FALSE(client.SendLine(100, "nobody"));
    EXPECT_FALSE(client.Active());
}

TEST_F(MsgClient, PasswordsGoOnlyToLoopbackOrAProtectedConnection) {
    struct TCase {
        const char* Location;
        bool Loopback;
    } cases[] = {{"127.0.0.1", true}, {"127.1.2.3", true},  {"::1", true},          {"localhost", true},
                 {"LOCALHOST", true}, {"192.0.2.1", false}, {"example.org", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsLoopbackLocation(c.Location), c.Loopback) << c.Location;

    TTestHost host;
    host.Settings["Server"] = "192.0.2.1"; // never contacted: the login is refused first
    TcCEClient remote(host, 3);
    EXPECT_FALSE(remote.SendLogin("ALICE", "secret"));
    EXPECT_FALSE(remote.Active());
    EXPECT_NE(remote.LastError().find("protected"), std::string::npos);
    for (const auto& line : host.Log)
        EXPECT_EQ(line.find("secret"), std::string::npos);
    host.Settings["Protected"] = "Y";
    TcCEClient tunnelled(host, 3);
    EXPECT_TRUE(tunnelled.MaySendPassword());

    TcTestPeer peer;
    TTestHost local;
    Configure(local, peer);
    local.Settings["Dimension"] = "SALES";
    TcCEClient client(local, 3);
    EXPECT_TRUE(client.SendLogin("ALICE", "secret"));
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == 1; }));
    EXPECT_EQ(peer.Received()[0].Command, 1);
    EXPECT_EQ(TextOf(peer.Received()[0].Data), "ALICE secret SALES");
}

TEST_F(MsgClient, TheDatabaseAddressTakesTheHostOfTheActiveDatabase) {
    TTestHost host;
    host.Settings["Server"] = "Database";
    host.Settings["Port"] = "1"; // nothing listens; only the address matters here
    host.DatabaseURL = "127.0.0.1:/data/app.fdb";
    TcCEClient client(host, 3);
    client.SendLine(100, "x");
    EXPECT_EQ(client.ConnectedAddress(), "127.0.0.1");
    PumpUntil([&] { return !client.Active(); });

    // the chat finds the same server before the session's client has connected
    TcTestPeer peer;
    TTestHost fresh;
    fresh.Settings = {{"Server", "database"}, {"Port", std::to_string(peer.Port())}};
    fresh.DatabaseURL = "127.0.0.1:/data/app.fdb";
    TcCEClient idle(fresh, 3);
    TcChatClient chat(&fresh.Dispatch);
    ASSERT_TRUE(chat.Connect(idle, "ALICE", "pw", "SALES", "Vorlane"));
    EXPECT_TRUE(PumpUntil([&] { return peer.Count() == 3; }));
    EXPECT_TRUE(chat.Lines().empty()) << chat.Lines().front().Text;
    EXPECT_FALSE(idle.Active());
}

TEST_F(MsgClient, TheDebugChannelLogsInFirstThenSendsItsLines) {
    TcTestPeer peer;
    TcMessageDispatch dispatch;
    TcDebugLogWriterCE writer;
    writer.Initialize("HOST1", "vorlane", 8, "ALICE");
    writer.InitializeCE("127.0.0.1", peer.Port(), &dispatch);
    writer.Write("first line", 2);
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == 4; }));
    auto received = peer.Received();
    EXPECT_EQ(received[0].Command, 0);
    EXPECT_EQ(TextOf(received[0].Data), "/OUTPUTPARSER MOORHENS");
    EXPECT_EQ(TextOf(received[1].Data), "/INPUTPARSER MOORHENS");
    EXPECT_EQ(TextOf(received[2].Data), "/LOGIN MOORHENS MOORHENS SYSTEM");
    EXPECT_EQ(received[3].Command, 10000011);
    TMemoryStream data(received[3].Data);
    EXPECT_EQ(ReadStringFromStream(data), "HOST1");
    EXPECT_EQ(ReadStringFromStream(data), "vorlane");
    EXPECT_EQ(ReadStringFromStream(data), "ALICE");
    EXPECT_EQ(data.ReadInt32(), 2);
    EXPECT_EQ(ReadStringFromStream(data), "first line");
    // A server error on the channel closes it with the server's text.
    peer.SendText(20001, "bad login");
    try {
        PumpUntil([&] { return false; }, 300ms);
        ADD_FAILURE() << "no error raised";
    } catch (const ECEClientSocket& e) {
        EXPECT_STREQ(e.what(), "Received a CE debuglog error: bad login");
    }
    writer.Finalize();
}

//! Records the commands the client broadcasts, with their text.
struct TCommandLog {
    explicit TCommandLog(TcMessageDispatch& aDispatch) : Dispatch(aDispatch) {
        Dispatch.AddListener(this, [this](const void* aSender, int32_t aEvent, int32_t, bool&, int32_t&) {
            if (aEvent < kCECommandEventBase) return;
            auto* client = static_cast<TcCEClient*>(const_cast<void*>(aSender));
            Events.emplace_back(aEvent - kCECommandEventBase, ReadStringFromStream(*client->CurrentData()));
        });
    }
    ~TCommandLog() { Dispatch.RemoveListener(this); }
    TcMessageDispatch& Dispatch;
    std::vector<std::pair<int32_t, std::string>> Events;
};

//! A client whose connection to a test peer is established, with the
//! commands it broadcast.
class MsgConnected : public MsgClient {
protected:
    void SetUp() override {
        MsgClient::SetUp();
        ASSERT_TRUE(client.SendLine(100, "hello"));
        ASSERT_TRUE(PumpUntil([&] { return peer.Count() == 1; }));
    }

    TcTestPeer peer;
    TTestHost host;
    bool configured = (Configure(host, peer), true); // before the client reads the settings
    TcCEClient client{host, 3};
    TCommandLog log{host.Dispatch};
};

std::string RawHeader(int32_t aMagic, int32_t aLength) {
    TMemoryStream stream;
    stream.WriteInt32(aMagic);
    stream.WriteInt32(aLength);
    return stream.ToString();
}

std::string RawPackage(int32_t aMagic, const std::string& aPayload) {
    return RawHeader(aMagic, static_cast<int32_t>(aPayload.size())) + aPayload;
}

// A package that cannot be read is dropped and the client goes on: later
// commands arrive, and a closed connection is noticed.
TEST_F(MsgConnected, AMalformedPackageIsDroppedAndTheClientGoesOn) {

    // version 3 with the encryption flag set: its header is sound, it alone is dropped
    TMemoryStream payload;
    payload.WriteByte(1);
    payload.WriteInt32(7);
    payload.WriteInt32(12345);
    payload.WriteByte(0);
    WriteStringToStream(payload, "secret");
    peer.SendRaw(RawPackage(kPackageMagicBase + 3, payload.ToString()));
    peer.SendText(12346, "after the flag");
    ASSERT_TRUE(PumpUntil([&] { return log.Events.size() == 1; }));
    EXPECT_EQ(log.Events[0], std::make_pair(12346, std::string("after the flag")));

    // a bad magic: what was received goes, the next package is read again
    peer.SendRaw(RawPackage(999, "junk"));
    ASSERT_TRUE(PumpUntil([&] { return host.Log.size() == 2; }));
    peer.SendText(12347, "after the magic");
    ASSERT_TRUE(PumpUntil([&] { return log.Events.size() == 2; }));
    EXPECT_EQ(log.Events[1], std::make_pair(12347, std::string("after the magic")));
    EXPECT_NE(host.Log[0].find("Encrypted stream no longer supported."), std::string::npos) << host.Log[0];
    EXPECT_NE(host.Log[1].find("Invalid package version"), std::string::npos) << host.Log[1];

    // a command the event numbers cannot carry is dropped, the next one arrives
    peer.SendText(2000000000, "too far");
    peer.SendText(12348, "in range");
    ASSERT_TRUE(PumpUntil([&] { return log.Events.size() == 3; }));
    EXPECT_EQ(log.Events[2].first, 12348);
    EXPECT_NE(host.Log.back().find("out of range"), std::string::npos) << host.Log.back();

    peer.DropClients();
    EXPECT_TRUE(PumpUntil([&] { return !client.Active(); }));
}

std::string ServerText(int32_t aCommand, const std::string& aText) {
    TMemoryStream data;
    WriteStringToStream(data, aText);
    return FrameServerPackage(3, 7, aCommand, data, false)->ToString();
}

// A bad package in a stream that does not pause costs that package only: the
// packages written right behind it arrive, whether its header makes no sense
// (longer than one read) or announces more than the client holds.
TEST_F(MsgConnected, ABadPackageInABusyStreamCostsOnlyThatPackage) {
    struct TCase {
        const char* Name;
        std::string Bad;
        const char* Reason;
    } cases[] = {
        {"bad magic", RawPackage(kPackageMagicBase + 9, std::string(10000, 'j')), "Invalid package version"},
        {"negative length", RawHeader(kPackageMagicBase + 3, -1), "exceeds maximum size"},
        {"too large", RawPackage(kPackageMagicBase + 3, std::string(kDefaultMaxPackageSize + 1, 'z')),
         "exceeds maximum size"},
    };
    for (const auto& c : cases) {
        log.Events.clear();
        host.Log.clear();
        std::string stream = ServerText(13001, "before");
        stream += c.Bad;
        for (int i = 0; i < 200; ++i)
            stream += ServerText(13002, std::to_string(i));
        std::thread send([&] { peer.SendRaw(stream); });
        PumpUntil([&] { return log.Events.size() == 201; }, 10s);
        send.join();
        ASSERT_EQ(log.Events.size(), 201u) << c.Name;
        EXPECT_EQ(log.Events[0].second, "before") << c.Name;
        EXPECT_EQ(log.Events[200], std::make_pair(13002, std::string("199"))) << c.Name;
        ASSERT_EQ(host.Log.size(), 1u) << c.Name; // one notice, not one per read
        EXPECT_NE(host.Log[0].find(c.Reason), std::string::npos) << host.Log[0];
    }
}

// A listener that raises on one command: the error reaches the main loop
// once, and the command behind it in the same read still arrives.
TEST_F(MsgConnected, ACommandBehindOneWhoseHandlerRaisedStillArrives) {
    host.Dispatch.AddListener(&peer, [&](const void*, int32_t aEvent, int32_t, bool&, int32_t&) {
        if (aEvent == kCECommandEventBase + 13003) throw Exception("handler failed");
    });
    peer.SendRaw(ServerText(13003, "raise") + ServerText(13004, "behind"));
    int raised = 0;
    for (int i = 0; i < 200 && log.Events.size() < 2; ++i) {
        try {
            PumpUntil([&] { return log.Events.size() == 2; }, 10ms);
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "handler failed");
            ++raised;
        }
    }
    EXPECT_EQ(raised, 1);
    ASSERT_EQ(log.Events.size(), 2u);
    EXPECT_EQ(log.Events[1], std::make_pair(13004, std::string("behind")));
    host.Dispatch.RemoveListener(&peer);
}

// The announcement of a connect that was replaced before it was handled is
// not taken for the connect started since, which is still under way.
TEST_F(MsgClient, AConnectAnnouncedLateIsNotTakenForTheNextOne) {
    namespace asio = boost::asio;
    // a server whose queue of connections is full: a further connect stays under way
    asio::io_context context;
    asio::ip::tcp::acceptor full(context, {asio::ip::make_address("127.0.0.1"), 0});
    full.listen(0);
    std::vector<asio::ip::tcp::socket> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.emplace_back(context);
        waiting.back().async_connect(full.local_endpoint(), [](boost::system::error_code) {});
    }
    context.poll(); // the connects start; the context is not run again
    TcTestPeer peer;
    TcMessageDispatch dispatch;
    TmcClientSocket socket(&dispatch, 3, false);
    socket.ConnectTo("127.0.0.1", peer.Port());
    // the connect is reported; only the socket's own events are handled, its announcement waits
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (fLoop.Pending() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    socket.ProcessSocketEvents();
    EXPECT_FALSE(socket.Connected());
    socket.Disconnect();
    socket.ConnectTo("127.0.0.1", full.local_endpoint().port());
    std::this_thread::sleep_for(100ms);
    fLoop.Pump();
    EXPECT_FALSE(socket.Connected());
    EXPECT_TRUE(socket.Connecting());
}

// A lock asked for after the connect was reported and before its notice
// came round on the dispatcher: the wait, which holds the main loop, takes
// the connection itself, and the request leaves.
TEST_F(MsgClient, ALockWaitTakesAConnectionWhoseNoticeIsStillQueued) {
    TcTestPeer peer;
    TTestHost host;
    Configure(host, peer);
    TcCEClient client(host, 3);
    ASSERT_TRUE(client.SendLine(100, "hello")); // connects
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (fLoop.Pending() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    client.ClientSocket().ProcessSocketEvents(); // the notice is queued, the loop does not run
    ASSERT_FALSE(client.ClientSocket().Connected());
    TcLockWait wait(client, host.Dispatch);
    wait.SetWaitMilliseconds(1000);
    std::thread grant([&] {
        if (peer.WaitForPackages(2)) peer.SendText(10000307, "44");
    });
    int32_t lockID = -5;
    EXPECT_TRUE(wait.RequestLock("ORDERS", "10", lockID)) << wait.ErrorText();
    grant.join();
    EXPECT_EQ(lockID, 44);
    fLoop.Pump(); // the notice, late: nothing more happens
    EXPECT_TRUE(client.ClientSocket().Connected());
    EXPECT_EQ(peer.Count(), 2u);
}

// A grant that comes after its request's wait ended is not taken for the
// next request: it is released, and the next request gets its own answer.
TEST_F(MsgClient, ALateLockGrantIsReleasedAndNotTakenForTheNextRequest) {
    TcTestPeer peer;
    TTestHost host;
    Configure(host, peer);
    TcCEClient client(host, 3);
    TcLockWait wait(client, host.Dispatch);
    wait.SetWaitMilliseconds(200);
    int32_t lockID = -5;
    std::string holder;
    EXPECT_FALSE(wait.RequestLock("ORDERS", "1", holder, lockID)); // no answer in time
    EXPECT_EQ(client.GivenUpLockRequests(), 1u);

    // the server answers the first request late, then refuses the second
    std::thread answer([&] {
        if (!peer.WaitForPackages(2)) return;
        peer.SendText(10000307, "21");
        peer.SendText(10000306, "BOB");
    });
    EXPECT_FALSE(wait.RequestLock("ORDERS", "2", holder, lockID));
    answer.join();
    EXPECT_EQ(holder, "BOB");
    EXPECT_EQ(lockID, -5);
    EXPECT_EQ(client.GivenUpLockRequests(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == 3; }));
    EXPECT_EQ(peer.Received()[2].Command, 10000308);
    EXPECT_EQ(TextOf(peer.Received()[2].Data), "21");

    // a request that went with a failed connect is answered by nobody: the
    // next connection's answer is the next request's own
    TcTestPeer next;
    {
        TcTestPeer probe;
        client.ClientSocket().Disconnect();
        client.ClientSocket().ConnectTo("127.0.0.1", probe.Port());
    }
    EXPECT_FALSE(wait.RequestLock("ORDERS", "3", holder, lockID));
    ASSERT_TRUE(PumpUntil([&] { return !client.Active(); }));
    EXPECT_EQ(client.GivenUpLockRequests(), 0u);
    client.ClientSocket().ConnectTo("127.0.0.1", next.Port());
    std::thread grant([&] {
        if (next.WaitForPackages(1)) next.SendText(10000307, "22");
    });
    EXPECT_TRUE(wait.RequestLock("ORDERS", "4", holder, lockID));
    grant.join();
    EXPECT_EQ(lockID, 22);
}

// A lock asked for while the server cannot be reached is refused when the
// connect fails, not after the whole wait.
TEST_F(MsgClient, ALockIsRefusedAsSoonAsTheServerCannotBeReached) {
    TTestHost host;
    ConfigureUnreachable(host);
    TcCEClient client(host, 3);
    TcLockWait wait(client, host.Dispatch);
    int32_t lockID = -5;
    std::string holder = "X";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait.RequestLock("ORDERS", "1", holder, lockID));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(holder, "");
    EXPECT_EQ(lockID, -5);
    EXPECT_NE(wait.ErrorText().find("could not be reached"), std::string::npos) << wait.ErrorText();
    EXPECT_EQ(client.GivenUpLockRequests(), 0u);
}

// Listeners before the lock wait that read the command's data (the log of
// this fixture does) do not spoil the grant it reads.
TEST_F(MsgConnected, ALockGrantIsReadWhateverListenersReadBeforeIt) {
    TcLockWait wait(client, host.Dispatch);
    std::thread grant([&] {
        if (peer.WaitForPackages(2)) peer.SendText(10000307, "43");
    });
    int32_t lockID = -5;
    bool granted = false;
    EXPECT_NO_THROW(granted = wait.RequestLock("ORDERS", "8", lockID));
    grant.join();
    EXPECT_TRUE(granted);
    EXPECT_EQ(lockID, 43);
    ASSERT_EQ(log.Events.size(), 1u);
    EXPECT_EQ(log.Events[0], std::make_pair(10000307, std::string("43")));
}

// A wait that ends by an error of another command's handler leaves no lock
// held: a grant that comes after the error is released when it comes, one
// that came just before it at once.
TEST_F(MsgConnected, AWaitEndedByAnErrorLeavesNoLockHeld) {
    host.Dispatch.AddListener(&peer, [&](const void*, int32_t aEvent, int32_t, bool&, int32_t&) {
        if (aEvent == kCECommandEventBase + 13005) throw Exception("handler failed");
    });
    TcLockWait wait(client, host.Dispatch);
    struct TCase {
        bool GrantFirst;
        const char* LockID;
    } cases[] = {{false, "41"}, {true, "42"}};
    for (const auto& c : cases) {
        const size_t before = peer.Count();
        std::thread answer([&] {
            if (!peer.WaitForPackages(before + 1)) return;
            if (c.GrantFirst) {
                peer.SendRaw(ServerText(10000307, c.LockID) + ServerText(13005, "raise"));
                return;
            }
            peer.SendText(13005, "raise");
            std::this_thread::sleep_for(50ms);
            peer.SendText(10000307, c.LockID);
        });
        int32_t lockID = -5;
        EXPECT_THROW(wait.RequestLock("ORDERS", "9", lockID), Exception) << c.LockID;
        bool released = false;
        EXPECT_NO_THROW(released = PumpUntil([&] { return peer.Count() == before + 2; })) << c.LockID;
        answer.join();
        ASSERT_TRUE(released) << c.LockID;
        EXPECT_EQ(lockID, -5);
        EXPECT_EQ(peer.Received()[before + 1].Command, 10000308);
        EXPECT_EQ(TextOf(peer.Received()[before + 1].Data), c.LockID);
        EXPECT_EQ(client.GivenUpLockRequests(), 0u);
    }
    host.Dispatch.RemoveListener(&peer);
}

// While the main thread does not take what arrives, the reader holds a
// bounded amount; everything arrives once the main thread goes on.
TEST_F(MsgConnected, TheReaderWaitsForABusyMainThread) {
    constexpr int kPackages = 96;
    std::thread flood([&] {
        for (int i = 0; i < kPackages; ++i)
            peer.SendText(13000, std::string(64 * 1024, 'x'));
    });
    std::this_thread::sleep_for(600ms); // the main thread is busy elsewhere
    EXPECT_LE(client.ClientSocket().PendingReadBytes(),
              kClientSocketPendingReadLimit + kClientSocketReadSize);
    const bool all = PumpUntil([&] { return log.Events.size() == kPackages; }, 20s);
    EXPECT_TRUE(all) << log.Events.size() << " arrived, " << client.ClientSocket().PendingReadBytes()
                     << " bytes pending";
    peer.DropClients();
    flood.join();
}

// A connection that dies with output unwritten: that output does not go out
// on the next connection, which begins with its own login line.
TEST_F(MsgClient, TheUnwrittenOutputOfADeadConnectionIsNotSentOnTheNextOne) {
    test::TcDeafPeer deaf;
    TTestHost host;
    host.Settings["Server"] = "127.0.0.1";
    host.Settings["Port"] = std::to_string(deaf.Port());
    TcCEClient client(host, 3);
    ASSERT_TRUE(client.SendLine(100, "first"));
    deaf.Accepted();
    ASSERT_TRUE(PumpUntil([&] { return client.ClientSocket().Connected(); }));
    // a peer that reads nothing: the socket's write gets stuck, and what is
    // sent after that waits behind it, unwritten
    const std::string block(256 * 1024, 'y');
    for (int i = 0; i < 12; ++i)
        client.SendLine(100, block);
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 2; ++i)
        client.SendLine(100, block);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(client.ClientSocket().QueuedCount(), 0u); // handed to the socket, none waits in the queue
    deaf.Reset();
    ASSERT_TRUE(PumpUntil([&] { return !client.Active(); }));

    TcTestPeer peer;
    client.ClientSocket().SendAfterConnect().Add("/LOGIN NEXT");
    client.ClientSocket().ConnectTo("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() >= 1; }));
    ASSERT_TRUE(client.SendLine(100, "second"));
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() >= 2; }));
    PumpUntil([&] { return false; }, 200ms);
    auto received = peer.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(TextOf(received[0].Data), "/LOGIN NEXT");
    EXPECT_EQ(TextOf(received[1].Data), "second");
}

// The chat: its login lines first, the input by its first character, the
// server's lines with who sent them, and a closed connection noticed.
TEST_F(MsgClient, TheChatLogsInSendsItsInputAndShowsTheServersLines) {
    TcTestPeer peer;
    TTestHost host;
    Configure(host, peer);
    TcCEClient session(host, 3);
    TcChatClient chat(&host.Dispatch);
    bool closed = false;
    chat.OnClosed = [&] { closed = true; };
    ASSERT_TRUE(chat.Connect(session, "ALICE", "pw", "SALES", "Vorlane"));
    EXPECT_FALSE(chat.SendInput(""));
    ASSERT_TRUE(chat.SendInput("/WHO"));
    ASSERT_TRUE(chat.SendInput("hello"));
    ASSERT_TRUE(PumpUntil([&] { return peer.Count() == 5; }));
    const auto received = peer.Received();
    const std::vector<std::pair<int32_t, std::string>> expected = {{0, "/LOGIN ALICE pw SALES"},
                                                                   {0, "/CLIENTVERSION CEClient Vorlane"},
                                                                   {0, "/NOOP"},
                                                                   {0, "/WHO"},
                                                                   {100, "hello"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[i].Command, expected[i].first) << i;
        EXPECT_EQ(TextOf(received[i].Data), expected[i].second) << i;
    }
    peer.SendText(1, "");
    TMemoryStream data;
    WriteStringToStream(data, "from the operator");
    peer.Send(100, data.ToString(), false, 0);
    ASSERT_TRUE(PumpUntil([&] { return chat.Lines().size() == 1; }));
    EXPECT_EQ(chat.Lines()[0].InvokedBy, 0);
    EXPECT_EQ(chat.Lines()[0].Text, "from the operator");
    EXPECT_EQ(ChatLineColor(-1), TChatLineColor::clcGrey);
    EXPECT_EQ(ChatLineColor(0), TChatLineColor::clcBlue);
    EXPECT_EQ(ChatLineColor(7), TChatLineColor::clcBlack);
    peer.DropClients();
    EXPECT_TRUE(PumpUntil([&] { return closed; }));

    // nobody listens: a notice line
    TTestHost gone;
    ConfigureUnreachable(gone);
    TcCEClient offline(gone, 3);
    TcChatClient lonely(&gone.Dispatch);
    ASSERT_TRUE(lonely.Connect(offline, "ALICE", "pw", "SALES", "Vorlane"));
    ASSERT_TRUE(PumpUntil([&] { return !lonely.Lines().empty(); }));
    EXPECT_EQ(lonely.Lines()[0].InvokedBy, -1);
    EXPECT_EQ(lonely.Lines()[0].Text, "Could not connect to server.");

    // a password goes to no other server
    TTestHost remote;
    remote.Settings["Server"] = "192.0.2.1";
    TcCEClient far(remote, 3);
    TcChatClient refused(&remote.Dispatch);
    EXPECT_FALSE(refused.Connect(far, "ALICE", "pw", "SALES", "Vorlane"));
    EXPECT_FALSE(refused.ClientSocket().Active());
}

} // namespace
} // namespace vor
