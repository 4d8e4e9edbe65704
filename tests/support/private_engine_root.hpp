// A private configuration folder of the embedded engine for a test program
// that changes the users of a security database: the system's engine files
// linked, its firebird.conf plus "SecurityDatabase" naming a database of the
// folder, so the machine's own security database is never touched. Made by
// a global object before main() runs (before the engine loads); nothing is
// made when FIREBIRD is set, a server is under test (VOR_TEST_FB_HOST) or the
// engine is not installed where expected (then `Root` stays empty).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "firebird/fb_database.hpp"
#include "firebird/services/fb_services.hpp"

namespace vor::test {

inline const char* const kSystemEngineRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

struct PrivateEngineRoot {
    std::filesystem::path Root;
    PrivateEngineRoot() {
        namespace fs = std::filesystem;
        if (std::getenv("FIREBIRD") || std::getenv("VOR_TEST_FB_HOST") || !fs::exists(kSystemEngineRoot))
            return;
        std::string pattern = (fs::temp_directory_path() / "vor_fbroot_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        Root = pattern;
        for (const char* entry : {"plugins", "intl", "UDF", "firebird.msg", "plugins.conf"}) {
            std::error_code ignored;
            fs::create_symlink(fs::path(kSystemEngineRoot) / entry, Root / entry, ignored);
        }
        std::ifstream system(fs::path(kSystemEngineRoot) / "firebird.conf");
        std::ofstream conf(Root / "firebird.conf");
        conf << system.rdbuf() << "\nSecurityDatabase = " << (Root / "security3.fdb").string() << "\n";
        std::ofstream(Root / "databases.conf").close();
        setenv("FIREBIRD", Root.c_str(), 1);
    }
    ~PrivateEngineRoot() {
        if (!Root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(Root, ignored);
        }
    }
    std::string SecurityDatabase() const { return (Root / "security3.fdb").string(); }
    //! Makes the security database once, with its user tables.
    void MakeSecurityDatabase() const {
        if (Root.empty() || std::filesystem::exists(SecurityDatabase())) return;
        auto security = TcDatabase::CreateInstance<TcDatabase_IBX>();
        security->CreateDatabase(SecurityDatabase(), "SYSDBA", "");
        security.reset();
        // The first user added makes the user tables of a new security
        // database (an installed one has them).
        TcFbServiceManager service("", "SYSDBA", "");
        TcFbUser first;
        first.UserName = "VOR_SETUP";
        service.AddUser(first, "setup-only");
        service.DeleteUser(first.UserName);
    }
};

} // namespace vor::test
