// Small helpers shared by the core tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vor::test {

//! Bytes as upper-case hex pairs separated by spaces ("01 A0").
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

//! A fresh folder below the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/vor_test_XXXXXX";
        fPath = ::mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& aName) const { return fPath + "/" + aName; }

private:
    std::string fPath;
};

} // namespace vor::test
