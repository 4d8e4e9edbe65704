// Files of the sites the server tests serve, and one request for them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "http_client.hpp"

namespace vor::test {

//! Writes aText to aPath as it is, making the folders on the way.
inline void WriteFile(const std::filesystem::path& aPath, const std::string& aText) {
    std::filesystem::create_directories(aPath.parent_path());
    std::ofstream(aPath, std::ios::binary) << aText;
}

//! "0123456789012…" of aSize characters: every byte tells its position.
inline std::string Numbers(size_t aSize) {
    std::string text;
    for (size_t k = 0; text.size() < aSize; ++k)
        text += static_cast<char>('0' + k % 10);
    return text;
}

//! One request on a connection of its own; a failed exchange fails the test
//! and answers an empty response.
inline HttpResponse GetOnce(uint16_t aPort, const std::string& aTarget, const std::string& aHeaders = {}) {
    HttpClient client(aPort);
    auto response = client.Get(aTarget, aHeaders);
    EXPECT_TRUE(response.has_value()) << aTarget;
    return response.value_or(HttpResponse{});
}

} // namespace vor::test
