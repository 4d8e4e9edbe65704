// A fresh database in a fresh temporary folder, dropped at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "firebird/fb_database.hpp"

namespace vor::test {

//! The connection settings of the test run: embedded by default; the
//! server test sets VOR_TEST_FB_HOST (e.g. "localhost") and the SYSDBA
//! password file in VOR_TEST_FB_PASSWORD_FILE.
struct TcFbTestTarget {
    std::string Host;
    std::string UserName = "SYSDBA";
    std::string Password;
    static TcFbTestTarget FromEnvironment();
    std::string ConnectString(const std::string& aPath) const {
        return Host.empty() ? aPath : Host + ":" + aPath;
    }
};

class TcTempDatabase {
public:
    explicit TcTempDatabase(const std::string& aCharacterSet = "UTF8");
    ~TcTempDatabase();

    const std::string& Path() const noexcept { return fPath; }
    std::string ConnectString() const { return fTarget.ConnectString(fPath); }
    const TcFbTestTarget& Target() const noexcept { return fTarget; }
    TcDatabase_IBX& DB() const noexcept { return *fDB; }
    //! A second connection to the same database.
    std::unique_ptr<TcDatabase_IBX> Connect() const;

private:
    TcFbTestTarget fTarget;
    std::filesystem::path fFolder;
    std::string fPath;
    std::string fCharacterSet;
    std::unique_ptr<TcDatabase_IBX> fDB;
};

} // namespace vor::test
