// Small helpers shared by the core tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/exceptions.hpp"

namespace vor {

//! Bytes as upper-case hex pairs separated by spaces ("03 00 00 00 61").
inline std::string Hex(const std::string& aBytes) {
    std::string r;
    char buf[4];
    for (unsigned char c : aBytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        r += buf;
    }
    if (!r.empty()) r.pop_back();
    return r;
}

//! Runs aAction and expects an exception of class E with exactly aMessage.
template <class E, class F> void ExpectRaises(F&& aAction, const std::string& aMessage) {
    try {
        aAction();
        ADD_FAILURE() << "no exception, expected: " << aMessage;
    } catch (const E& e) {
        EXPECT_EQ(e.what(), aMessage);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what() << ", expected: " << aMessage;
    }
}

} // namespace vor
