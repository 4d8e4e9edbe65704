// Files of the sites the server tests serve.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace vor::test
