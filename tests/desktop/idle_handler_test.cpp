// The idle handler on a clock the test moves.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "desktop/idle_handler.hpp"

namespace vor {
namespace {

// Runs a TcIdleHandler without waiting for real time: fNow returns fClock, so a test moves time by
// assigning a number, and fCalls keeps the order in which the handler called out.
struct IdleHandlerTest : testing::Test {
    IdleHandlerTest() {
        fIdle.fNow = [this] { return fClock; };
        fIdle.fProcessMessages = [this] { fCalls.push_back("messages"); };
        // Comes after fNow is set, so that the last action is recorded on the test's clock.
        fIdle.ActionPerformed();
        // the first disable/enable pair starts the timer (the first login)
        fIdle.SetEnabled(false);
        fIdle.SetEnabled(true);
    }
    void TickAt(int64_t aMilliseconds) {
        fClock = aMilliseconds;
        fIdle.Tick();
    }
    int64_t fClock = 1'000'000;
    TcIdleHandler fIdle;
    std::vector<std::string> fCalls;
};

TEST_F(IdleHandlerTest, ListenersAreCalledAtTheFirstTickPastTheMaximum) {
    fIdle.MaxIdleSeconds = 900;
    fIdle.AddIdleListener(this, [this](TcIdleHandler&) { fCalls.push_back("listener"); });
    const int64_t lStart = fClock;
    // Ticks every 5 seconds, from 5,000 to 900,000 ms after the start. The last one stands at
    // exactly 900 s, the boundary that must not fire yet.
    for (int64_t t = lStart + 5000; t <= lStart + 900'000; t += 5000)
        TickAt(t);
    EXPECT_TRUE(fCalls.empty()); // 900 s exactly is not more than the maximum
    TickAt(lStart + 905'000);
    EXPECT_EQ(fCalls, (std::vector<std::string>{"listener", "messages"}));
    EXPECT_EQ(fIdle.GetIdleSeconds(), 0); // enabling again recorded an action
    EXPECT_TRUE(fIdle.TimerActive());
}

TEST_F(IdleHandlerTest, ABeforeEventCanCancelAndTheIdleTimeStartsAgain) {
    fIdle.MaxIdleSeconds = 10;
    fIdle.AddIdleListener(this, [this](TcIdleHandler&) { fCalls.push_back("listener"); });
    fIdle.OnBeforeMaxIdleTime = [](TcIdleHandler&, bool& aCancel) { aCancel = true; };
    // 11 s is past the maximum of 10, so the event runs, and its cancel keeps both the listener
    // and the messages call from happening.
    TickAt(fClock + 11'000);
    EXPECT_TRUE(fCalls.empty());
    EXPECT_EQ(fIdle.GetIdleSeconds(), 0);
}

TEST_F(IdleHandlerTest, PlainListenersLastFirstThenDataModulesThenTheMainWindow) {
    int lMain = 0, lModule = 0, a = 0, b = 0;
    fIdle.AddIdleListener(
        &lMain, [this](TcIdleHandler&) { fCalls.push_back("main"); }, TIdleListenerKind::ilMainWindow);
    fIdle.AddIdleListener(
        &lModule, [this](TcIdleHandler&) { fCalls.push_back("module"); }, TIdleListenerKind::ilDataModule);
    fIdle.AddIdleListener(&a, [this](TcIdleHandler&) { fCalls.push_back("A"); });
    fIdle.AddIdleListener(&b, [this, &a](TcIdleHandler& aSender) {
        fCalls.push_back("B");
        aSender.RemoveIdleListener(&a); // the walk goes over a copy
    });
    // Called directly, so no clock movement is needed here. B removes A during the walk, yet A
    // still appears in the expected calls.
    fIdle.DoMaxIdleTime(false);
    EXPECT_EQ(fCalls, (std::vector<std::string>{"B", "A", "messages", "module", "main"}));
    fIdle.RemoveIdleListener(&b);
    fIdle.RemoveIdleListener(&b); // a second time: nothing
    EXPECT_EQ(fIdle.ListenerCount(), 2);
}

TEST_F(IdleHandlerTest, TheCountedSwitchRefusesAnUnpairedEnable) {
    // 4,999 ms gives 4, since part seconds are cut off and not rounded.
    fClock += 4999;
    EXPECT_EQ(fIdle.GetIdleSeconds(), 4);
    // Two disables need two enables: the first brings the count from 2 to 1 and the timer stays
    // off, the second reaches 0 and starts it.
    fIdle.SetEnabled(false);
    fIdle.SetEnabled(false);
    EXPECT_FALSE(fIdle.GetEnabled());
    EXPECT_FALSE(fIdle.TimerActive());
    fIdle.SetEnabled(true);
    EXPECT_FALSE(fIdle.GetEnabled()); // disables nest
    fIdle.SetEnabled(true);
    EXPECT_TRUE(fIdle.TimerActive());
    try {
        fIdle.SetEnabled(true);
        FAIL() << "an unpaired enable was accepted";
    } catch (const EInternal& e) {
        EXPECT_NE(std::string(e.what()).find("fEnabledCount > 0."), std::string::npos) << e.what();
    }
    TcIdleHandler lWithout;
    lWithout.DropTimerForTest();
    EXPECT_THROW(lWithout.SetEnabled(false), EInternal);
}

} // namespace
} // namespace vor
