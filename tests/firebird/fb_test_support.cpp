/*
 * Gives the Firebird tests their connection settings and a throwaway database. The settings come
 * from environment variables; when these are missing the defaults stay, and an empty host makes
 * the connect string a plain file path. The constructor of TcTempDatabase makes a folder, creates
 * the database in it and keeps that first connection open, and Connect opens further ones with the
 * same settings. The destructor drops the database before it removes the folder, so further
 * connections should be gone by then.
 */
#include "fb_test_support.hpp"

#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>

#include "core/strings.hpp"

namespace vor::test {

TcFbTestTarget TcFbTestTarget::FromEnvironment() {
    TcFbTestTarget target;
    if (const char* host = std::getenv("VOR_TEST_FB_HOST")) target.Host = host;
    if (const char* file = std::getenv("VOR_TEST_FB_PASSWORD_FILE")) {
        // The package writes ISC_PASSWORD="..." (and ISC_USER) into the file.
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = Trim(line.substr(0, eq));
            std::string value = Trim(line.substr(eq + 1));
            // Takes one pair of quotes off: "abc" with its quotes has five characters, and the
            // three from index 1 stay. The size check keeps a lone quote from underflowing the
            // length.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            if (key == "ISC_PASSWORD") target.Password = value;
            if (key == "ISC_USER") target.UserName = value;
        }
    }
    return target;
}

TcTempDatabase::TcTempDatabase(const std::string& aCharacterSet)
    : fTarget(TcFbTestTarget::FromEnvironment()), fCharacterSet(aCharacterSet) {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // afterwards it holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vor_fb_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    fFolder = pattern;
    // The server runs as its own user and must be able to write here.
    chmod(fFolder.c_str(), 0777);
    fPath = (fFolder / "test.fdb").string();
    fDB = TcDatabase::CreateInstance<TcDatabase_IBX>();
    fDB->SetCharacterSet(fCharacterSet);
    fDB->CreateDatabase(ConnectString(), fTarget.UserName, fTarget.Password, fCharacterSet);
}

TcTempDatabase::~TcTempDatabase() {
    try {
        // An exception must not leave a destructor, so a failed drop is reported as a test failure
        // instead.
        if (fDB->Connected()) fDB->DropDatabase();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "dropping the test database failed: " << e.what();
    }
    // The connection object goes before its folder, so the files are no longer in use through it
    // when they are removed.
    fDB.reset();
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
}

std::unique_ptr<TcDatabase_IBX> TcTempDatabase::Connect() const {
    auto db = TcDatabase::CreateInstance<TcDatabase_IBX>();
    db->SetCharacterSet(fCharacterSet);
    db->Connect(ConnectString(), fTarget.UserName, fTarget.Password, {});
    return db;
}

} // namespace vor::test
