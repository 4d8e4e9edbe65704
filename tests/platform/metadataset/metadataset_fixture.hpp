// The sample application of the metadataset tests in a real embedded
// platform database, with its metadata rows and a logged-in session.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::test {

class TTestSession : public TcBaseSession {
public:
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

//! Customer (1-5) and Orders described in Orv$Table, Orv$Column and the
//! primary index of each; CODE and NAME of Customer are required.
inline TcMetadatasetParts Parts(std::string aSQL, std::string aOrderBy = {}, std::string aGroupBy = {},
                                std::string aHaving = {}, std::string aPlan = {}) {
    TcMetadatasetParts parts;
    parts.SQL = std::move(aSQL);
    parts.OrderBy = std::move(aOrderBy);
    parts.GroupBy = std::move(aGroupBy);
    parts.Having = std::move(aHaving);
    parts.Plan = std::move(aPlan);
    return parts;
}

class MetadatasetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFirebirdSession();
        Database = std::make_unique<PlatformDatabase>(true);
        {
            auto db = Database->Connect();
            for (
                const char* sql : {
                    "INSERT INTO Customer (ID, Code, Name, City) VALUES (5, 'C005', 'Five', 'Delft')",
                    "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8001, 'CUSTOMER', "
                    "'Customer', 'Customers')",
                    "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8002, 'ORDERS', 'Order')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                    "'ID', 'Id')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8012, "
                    "8001, 2, 'CODE', 'Code', 'Y')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8013, "
                    "8001, 3, 'NAME', 'Name', 'Y')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8014, 8001, 4, "
                    "'CITY', 'City')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8015, 8002, 1, "
                    "'ID', 'Id')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8016, "
                    "8002, 2, 'REMARK', 'Remark', 'Y')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8017, 8002, 3, "
                    "'CUSTOMER', 'Customer')",
                    "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                    "'PK_CUSTOMER', 8001, 'Y', 'Y')",
                    "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                    "8011, 1)",
                    "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8022, "
                    "'PK_ORDERS', 8002, 'Y', 'Y')",
                    "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8032, 8022, "
                    "8015, 1)",
                })
                db->ExecSQL(sql);
            db->Transaction().Commit();
        }
        const std::string ini = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n",
                         ini, false);
        Session = std::make_unique<TTestSession>();
        Session->CacheFolder = Database->Folder() + "/cache";
        Session->SetIniFileName(ini);
        Session->LoadIniSettings();
        Session->Login(kFirstUserName, "any", "Application");
        // The cache database of the fixture's metadata, as a login that finds none builds it.
        Session->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*Session)));
    }
    void TearDown() override {
        Session.reset();
        Database.reset();
    }

    std::unique_ptr<TcMetadataset> Customers(TcMetadatasetParts aParts = {}) {
        if (aParts.SQL.empty()) aParts.SQL = "SELECT ID, Code, Name, City FROM Customer";
        aParts.MainTableIdentifier = "Customer";
        return TcMetadataset::CreateIn(Session->CT(), aParts);
    }
    std::vector<std::string> Keys(TcMetadataset& aDataset) {
        std::vector<std::string> keys;
        for (aDataset.First(); !aDataset.Eof(); aDataset.Next())
            keys.push_back(aDataset.KeyValue());
        return keys;
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto db = Database->Connect();
        std::vector<std::string> rows = QueryRows(*db, aSQL);
        db->Transaction().Commit();
        return rows;
    }

    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TTestSession> Session;
};

} // namespace vor::test
