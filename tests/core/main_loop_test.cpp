/*
 * Checks that a manually pumped loop runs callbacks in posting order, across threads, and that one
 * Pump call also runs work posted while it drains.
 */
#include "core/main_loop.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vor;

TEST(MainLoop, PumpRunsPostedWorkInOrderIncludingWorkPostedMeanwhile) {
    TManualMainLoop loop;
    std::vector<int> ran;
    loop.Post([&] {
        ran.push_back(1);
        loop.Post([&] { ran.push_back(3); });
    });
    std::thread other([&] { loop.Post([&] { ran.push_back(2); }); });
    other.join();
    EXPECT_EQ(loop.Pump(), 3);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop.Pump(), 0);
}
