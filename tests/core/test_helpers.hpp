// Small helpers shared by the core tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vor::test {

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
