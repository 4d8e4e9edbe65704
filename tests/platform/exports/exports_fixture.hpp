// The demo application's customers and orders in an embedded platform
// database, with two customers whose names hold what an export must carry
// through: non-ASCII letters, double quotes, commas and a line break, and a
// text that a spreadsheet program would take for a formula. A session of the
// first user is logged in with the cache database built.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {

// The literal is split before the d because a hex escape takes in every hex digit that follows: B3
// and d together would be read as one number.
inline constexpr const char* kTrickyName = "\xC5\x81\xC3\xB3"
                                           "d\xC5\xBA \"Quote\", Ltd\nsecond line";
inline constexpr const char* kFormulaName = "=HYPERLINK(\"http://evil.example\")";

// A session whose cache folder is chosen by the test. CacheFolder must be set before anything asks
// for the folder.
class TExportSession : public TcBaseSession {
public:
    std::string GetCacheFolder() override {
        // An existing folder is no error here, so the method may be called repeatedly.
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

class ExportsFixture : public ::testing::Test {
protected:
    // The steps build on each other: the database is filled over connections of its own, the ini
    // file then points to it, and the session reads that file, logs in and gets its cache
    // database.
    void SetUp() override {
        RegisterFirebirdSession();
        RegisterPlatformScriptCompiler();
        Database = std::make_unique<PlatformDatabase>(false);
        {
            // The block ends the script engine's life before the next connection is made.
            auto engine = ConnectScriptEngine(Database->Path(), true);
            RunScript(*engine, ReadTextFile(VOR_DEMO_APPLICATION), "demo-application.sql");
        }
        {
            auto db = Database->Connect();
            auto insert =
                db->CreateQry("INSERT INTO Customer (ID, Name, City, Status) VALUES (:ID, :Name, :City, :S)");
            // The values carry the edge cases for the exports: blanks around the first city, and a
            // leading plus sign in the second, which the CSV export must guard like a formula.
            const char* rows[][4] = {{"301", kTrickyName, " Z\xC3\xBCrich ", "A"},
                                     {"302", kFormulaName, "+31 10", "B"}};
            for (const auto& row : rows) {
                insert->ParamByName("ID").SetAsString(row[0]);
                insert->ParamByName("Name").SetAsString(row[1]);
                insert->ParamByName("City").SetAsString(row[2]);
                insert->ParamByName("S").SetAsString(row[3]);
                insert->Execute();
            }
            insert.reset();
            // The session works over its own connection and would not see the two customers
            // without this commit.
            db->Transaction().Commit();
        }
        const std::string ini = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=Demo\n[Database]\nMain=" + Database->Path() + "\n",
                         ini, false);
        Session = std::make_unique<TExportSession>();
        Session->CacheFolder = Database->Folder() + "/cache";
        Session->SetIniFileName(ini);
        Session->LoadIniSettings();
        Session->Login(kFirstUserName, "any", "Application");
        // The cache database is built from the logged-in session and then handed over to it, so
        // this has to come last.
        Session->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*Session)));
    }
    // The session goes before the database it works on. Datasets are created in the session, so a
    // derived fixture that keeps some must release them before calling this.
    void TearDown() override {
        Session.reset();
        Database.reset();
    }
    // Gives an opened dataset that the caller owns; it must not outlive the session.
    std::unique_ptr<TcMetadataset> Dataset(const std::string& aTable, const std::string& aSQL) {
        TcMetadatasetParts parts;
        parts.SQL = aSQL;
        parts.MainTableIdentifier = aTable;
        auto mds = TcMetadataset::CreateIn(Session->CT(), parts);
        mds->Open();
        return mds;
    }
    std::unique_ptr<TcMetadataset> Customers() {
        // The tests find records by their position, which depends on this sort order.
        return Dataset("Customer", "SELECT ID, Name, City, Status FROM Customer ORDER BY ID");
    }

    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TExportSession> Session;
};

} // namespace vor::test
