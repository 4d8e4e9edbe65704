// The message dispatcher: immediate and delayed delivery, options, handled
// and reply, removal during delivery, suspension and the event registry.
#include <gtest/gtest.h>

#include <thread>

#include "core/main_loop.hpp"
#include "core/message_dispatch.hpp"
#include "test_support.hpp"

using namespace vor;

namespace {

// Installs fLoop as the main loop for each test, so delayed broadcasts wait until the test calls
// Pump. TearDown clears the pointer before fLoop is destroyed, otherwise later code could reach a
// dead loop.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainLoop(&fLoop); }
    void TearDown() override { SetMainLoop(nullptr); }

    //! Registers a listener that appends "name:event/message" to fLog.
    void Listen(const void* aWho, std::string aName, bool aHandle = false) {
        // The callback captures this and must not outlive the fixture, while aName is copied
        // because the parameter is gone when the callback runs. Adding 1 to reply makes the final
        // reply count the listeners reached.
        fDispatch.AddListener(
            aWho, [this, aName, aHandle](const void*, int32_t e, int32_t m, bool& handled, int32_t& reply) {
                fLog += aName + ":" + std::to_string(e) + "/" + std::to_string(m) + " ";
                reply += 1;
                if (aHandle) handled = true;
            });
    }

    TManualMainLoop fLoop;
    TcMessageDispatch fDispatch;
    std::string fLog;
    // Only the addresses matter. Each one serves as a key for AddListener and RemoveListener, and
    // the values are not read.
    int a = 0, b = 0, c = 0; // listener identities
};

} // namespace

TEST_F(DispatchTest, ImmediateDeliveryHandledAndReply) {
    Listen(&a, "a", true);
    Listen(&b, "b");
    Listen(&a, "a-again"); // the same object keeps its first record
    EXPECT_EQ(fDispatch.ListenerCount(), 2);
    bool seenHandled = false;
    fDispatch.SetOnBroadCast(
        [&](const void* sender, int32_t, int32_t, const std::string& d, bool h, int32_t r) {
            // The broadcast below passes a null sender, and the hook is expected to see the
            // dispatcher itself in its place.
            EXPECT_EQ(sender, &fDispatch);
            EXPECT_EQ(d, "");
            // The reply starts at 10 and only listener a adds 1 before its handled flag ends
            // delivery. Had b been reached too, the hook would see 12.
            EXPECT_EQ(r, 11);
            seenHandled = h;
        });
    int32_t reply = 10;
    EXPECT_TRUE(fDispatch.Broadcast(nullptr, 7, 3, reply));
    EXPECT_EQ(fLog, "a:7/3 ");
    EXPECT_EQ(reply, 11);
    EXPECT_TRUE(seenHandled);
}

TEST_F(DispatchTest, SenderOptions) {
    Listen(&a, "a");
    Listen(&b, "b");
    Listen(&c, "c");
    struct Case {
        TcMessageDispatch_EventOptionSet options;
        const char* log;
    } cases[] = {
        {{eoSendOnlyToSender}, "b:1/0 "},
        {{eoDoNotSendToSender}, "a:1/0 c:1/0 "},
        {{}, "a:1/0 b:1/0 c:1/0 "},
    };
    // Listening objects double as senders here, so &b as sender selects or excludes b's own
    // record. The result is false in each case because no listener sets handled.
    for (const auto& cs : cases) {
        fLog.clear();
        EXPECT_FALSE(fDispatch.Broadcast(&b, 1, 0, cs.options));
        EXPECT_EQ(fLog, cs.log);
    }
    // Without options a nil sender reaches everyone, a listening sender itself too.
    fLog.clear();
    fDispatch.Broadcast(&b, 1, 0);
    EXPECT_EQ(fLog, "a:1/0 b:1/0 c:1/0 ");
}

TEST_F(DispatchTest, ListenerRemovedDuringDeliveryIsSafeAndSkipped) {
    // Delivery works on a snapshot of the listeners, but a record removed meanwhile must still be
    // skipped. So b stays silent although it was in the snapshot, and c, added during event 1,
    // first hears event 2.
    fDispatch.AddListener(&a, [&](const void*, int32_t, int32_t, bool&, int32_t&) {
        fLog += "a ";
        fDispatch.RemoveListener(&a); // itself, while its callback runs
        fDispatch.RemoveListener(&b); // a later one in the same broadcast
        Listen(&c, "c");              // not in this broadcast's snapshot
    });
    Listen(&b, "b");
    fDispatch.Broadcast(nullptr, 1, 0);
    EXPECT_EQ(fLog, "a ");
    fLog.clear();
    fDispatch.Broadcast(nullptr, 2, 0);
    EXPECT_EQ(fLog, "c:2/0 ");
}

TEST_F(DispatchTest, NestedBroadcastCompletesFirstAndExceptionsPropagate) {
    fDispatch.AddListener(&a, [&](const void*, int32_t e, int32_t, bool&, int32_t&) {
        fLog += "a" + std::to_string(e) + " ";
        if (e == 1) fDispatch.Broadcast(nullptr, 2, 0);
    });
    Listen(&b, "b");
    fDispatch.Broadcast(nullptr, 1, 0);
    // Event 1 reaches a, whose nested broadcast of event 2 runs through a and b completely. Only
    // then does the outer broadcast go on to b with event 1.
    EXPECT_EQ(fLog, "a1 a2 b:2/0 b:1/0 ");

    TcMessageDispatch d;
    int notified = 0;
    d.SetOnBroadCast([&](const void*, int32_t, int32_t, const std::string&, bool, int32_t) { ++notified; });
    d.AddListener(&a, [](const void*, int32_t, int32_t, bool&, int32_t&) { throw EUser("boom"); });
    EXPECT_THROW(d.Broadcast(nullptr, 1, 0), EUser);
    // The broadcast hook is notified once even though the listener threw and the exception went on
    // to the caller.
    EXPECT_EQ(notified, 1);
    d.RemoveListener(&a);
    EXPECT_FALSE(d.Broadcast(nullptr, 1, 0)); // the lock was released
}

TEST_F(DispatchTest, DelayedDeliveryOnThePumpInOrder) {
    Listen(&a, "a");
    fDispatch.AddListener(&b, [&](const void*, int32_t e, int32_t, bool&, int32_t&) {
        if (e == 2) fDispatch.BroadcastDelayed(nullptr, 9, 0); // delivered in the same drain
    });
    fDispatch.BroadcastDelayed(nullptr, 1, 10);
    fDispatch.BroadcastDelayed(nullptr, 2, 20);
    // Nothing is delivered at the call itself. The messages stay queued until the loop is pumped.
    EXPECT_EQ(fLog, "");
    fLoop.Pump();
    EXPECT_EQ(fLog, "a:1/10 a:2/20 a:9/0 ");
    EXPECT_EQ(fDispatch.QueuedCount(), 0);
}

TEST_F(DispatchTest, SuspensionDefersUntilTheLastEnable) {
    Listen(&a, "a");
    // Suspension is counted: two disables need two enables, so the pump after the first enable
    // still delivers nothing and the three messages stay queued.
    fDispatch.DisableDelayedBroadcasts();
    fDispatch.DisableDelayedBroadcasts();
    for (int i = 1; i <= 3; ++i)
        fDispatch.BroadcastDelayed(nullptr, i, 0);
    fLoop.Pump();
    EXPECT_EQ(fLog, "");
    fDispatch.EnableDelayedBroadcasts();
    fLoop.Pump();
    EXPECT_EQ(fLog, "");
    fDispatch.EnableDelayedBroadcasts();
    fLoop.Pump();
    EXPECT_EQ(fLog, "a:1/0 a:2/0 a:3/0 ");
    // A surplus enable must raise without lowering the depth below zero. A negative depth would
    // unbalance the next disable and enable pair.
    ExpectRaises<Exception>([&] { fDispatch.EnableDelayedBroadcasts(); },
                            "EnableDelayedBroadcasts called too many times.");
    fDispatch.BroadcastDelayed(nullptr, 4, 0); // depth stayed at 0: delivering
    fLoop.Pump();
    EXPECT_EQ(fLog, "a:1/0 a:2/0 a:3/0 a:4/0 ");
}

TEST_F(DispatchTest, DrainStopsAtAnExceptionAndTheRestWaits) {
    fDispatch.AddListener(&a, [&](const void*, int32_t e, int32_t, bool&, int32_t&) {
        if (e == 2) throw EUser("bad event");
        fLog += std::to_string(e) + " ";
    });
    fDispatch.DisableDelayedBroadcasts();
    for (int i = 1; i <= 3; ++i)
        fDispatch.BroadcastDelayed(nullptr, i, 0);
    fDispatch.EnableDelayedBroadcasts();
    EXPECT_THROW(fLoop.Pump(), EUser);
    EXPECT_EQ(fLog, "1 ");
    // Message 2 left the queue before its listener threw, so it is not retried. Message 1 was
    // delivered, which leaves only message 3.
    EXPECT_EQ(fDispatch.QueuedCount(), 1);
    // The waiting message 3 goes out together with this new one and ahead of it, so queue order
    // survives the failed drain.
    fDispatch.BroadcastDelayed(nullptr, 4, 0);
    fLoop.Pump();
    EXPECT_EQ(fLog, "1 3 4 ");
}

TEST_F(DispatchTest, DrainAfterDestructionDoesNothing) {
    auto d = std::make_unique<TcMessageDispatch>();
    d->BroadcastDelayed(nullptr, 1, 0);
    d.reset();
    // The posted drain outlives the dispatcher. Pump still runs it and counts it as 1, but it must
    // notice that its target is gone and not touch it.
    EXPECT_EQ(fLoop.Pump(), 1);
}

TEST_F(DispatchTest, EventRegistry) {
    fDispatch.RegisterEvent(7, "Closing a form.");
    // A second registration of the same id raises, and the text names both the refused and the
    // existing description. The first registration stays in force.
    ExpectRaises<Exception>([&] { fDispatch.RegisterEvent(7, "Other."); },
                            "Messagedispatch 7 (Other.) exists for Closing a form.!");
    EXPECT_TRUE(fDispatch.EventRegistered(7));
    EXPECT_FALSE(fDispatch.EventRegistered(8));
    EXPECT_FALSE(fDispatch.EventRegistered(999999999));
    // This id counts as registered although the test never registers it, while 999999999 does not.
    EXPECT_TRUE(fDispatch.EventRegistered(1000000005));
}

TEST_F(DispatchTest, ThreadsBroadcastQueueAndListenAtOnce) {
    std::atomic<int> delivered{0};
    fDispatch.AddListener(&a, [&](const void*, int32_t, int32_t, bool&, int32_t&) { ++delivered; });
    constexpr int kThreads = 4, kRounds = 200;
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each &ids[t] remains a stable and
    // distinct listener key.
    std::vector<int> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                fDispatch.AddListener(&ids[t], [](const void*, int32_t, int32_t, bool&, int32_t&) {});
                fDispatch.Broadcast(nullptr, 1, i);
                fDispatch.BroadcastDelayed(nullptr, 2, i);
                fDispatch.RemoveListener(&ids[t]);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Listener a is never removed, so it receives all 4 * 200 = 800 immediate broadcasts. The 800
    // delayed ones wait for the pump after the joins, which brings the total to 1600.
    EXPECT_EQ(delivered.load(), kThreads * kRounds);
    fLoop.Pump();
    EXPECT_EQ(delivered.load(), 2 * kThreads * kRounds);
    EXPECT_EQ(fDispatch.ListenerCount(), 1);
}
