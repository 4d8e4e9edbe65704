// A database made by the demo application's scripts, once per test suite,
// with the first user in the demo's sales role; each test works in a
// transaction of its own that is rolled back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/database.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {

class DemoDatabaseTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sDatabase = new PlatformDatabase(false);
        auto engine = ConnectScriptEngine(sDatabase->Path(), true);
        RunDemoApplicationScripts(*engine);
        auto db = sDatabase->Connect();
        db->Transaction().ExecSQL(
            std::string("INSERT INTO Orv$UserRole (ID, Orv$User, Orv$Role) SELECT 98533, ID, "
                        "98530 FROM Orv$User WHERE LoginName = '") +
            kFirstUserName + "'");
        db->Transaction().Commit();
    }
    static void TearDownTestSuite() {
        delete sDatabase;
        sDatabase = nullptr;
    }
    void SetUp() override {
        fDB = sDatabase->Connect();
        fTA = fDB->CreateTransaction();
    }
    void TearDown() override { fTA->Rollback(); }

    static inline PlatformDatabase* sDatabase = nullptr;
    std::unique_ptr<TcDatabase> fDB;
    std::unique_ptr<TcTransaction> fTA;
};

} // namespace vor::test
