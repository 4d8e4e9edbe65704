// Failed logins per address and user name: the free failures, the doubling
// lock-outs and their caps, forgetting, and the bound of the tables.
#include <gtest/gtest.h>

#include "web/login_throttle.hpp"

namespace vor::test {
namespace {

using namespace std::chrono_literals;
using TClock = TcLoginThrottle::TClock;

TEST(LoginThrottle, LockOutsDoubleUpToTheirCapsAndAreForgotten) {
    const TClock::time_point t0 = TClock::now();
    struct TCase {
        const char* Name;
        int Failures; // of DEMO from 10.0.0.1, Step apart
        std::chrono::seconds Step;
        std::chrono::seconds AskedAfter; // after the last failure
        int Wait;                        // seconds the next login waits
    };
    const TCase cases[] = {
        {"free failures", 5, 0s, 0s, 0},
        {"the first lock-out", 6, 0s, 0s, 1},
        {"doubles", 8, 0s, 0s, 4},
        {"is over when its time is", 8, 0s, 4s, 0},
        {"an address is locked up to 15 minutes", 40, 0s, 0s, 900},
        {"forgotten an hour after its last failure", 40, 0s, 3600s, 0},
    };
    for (const TCase& c : cases) {
        TcLoginThrottle throttle;
        TClock::time_point now = t0;
        for (int i = 0; i < c.Failures; ++i, now += c.Step)
            throttle.Failed("10.0.0.1", "demo", now);
        EXPECT_EQ(throttle.WaitSeconds("10.0.0.1", "DEMO", now + c.AskedAfter), c.Wait) << c.Name;
    }
}

TEST(LoginThrottle, AUserNameTriedFromManyAddressesIsLockedOutForAMinuteAtMost) {
    TcLoginThrottle throttle;
    const TClock::time_point t0 = TClock::now();
    for (int i = 0; i < 40; ++i)
        throttle.Failed("10.0.1." + std::to_string(i), "Demo", t0);
    // an address without failures of its own: the user name's lock-out, capped
    EXPECT_EQ(throttle.WaitSeconds("10.9.9.9", "DEMO", t0), 60);
    EXPECT_EQ(throttle.WaitSeconds("10.9.9.9", "OTHER", t0), 0);
    EXPECT_EQ(throttle.WaitSeconds("10.9.9.9", "DEMO", t0 + 61s), 0) << "the real user gets in after it";
    // a success clears the user name and its address
    throttle.Failed("10.0.2.1", "OTHER", t0);
    throttle.Succeeded("10.9.9.9", "demo");
    EXPECT_EQ(throttle.WaitSeconds("10.0.1.1", "DEMO", t0), 0);
}

TEST(LoginThrottle, TheTablesKeepABoundedNumberOfKeys) {
    TcLoginThrottle throttle(100);
    const TClock::time_point t0 = TClock::now();
    for (int i = 0; i < 1000; ++i)
        throttle.Failed("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                        std::string(1000, 'x') + std::to_string(i), t0 + std::chrono::milliseconds(i));
    EXPECT_LE(throttle.KeyCount(), 200u);
    // the newest keys stay
    for (int i = 0; i < 5; ++i)
        throttle.Failed("10.1.3.231", "newest", t0 + 2s);
    EXPECT_EQ(throttle.WaitSeconds("10.1.3.231", "", t0 + 2s), 1);
}

} // namespace
} // namespace vor::test
