// A platform database with the metadata rows the view tests read: tables
// CUSTOMER, ORDERS (a detail of CUSTOMER) and the lookup table COUNTRY with
// their columns, a permission, a cached query, a foreign key and view rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "db/database.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/simple_view_session.hpp"

namespace vor::test {

//! What building the cache database needs of a session; it keeps the cache built.
class TCacheBuildSession : public IcCacheDBBuildSession {
public:
    bool CacheDBChanged() const override { return false; }
    void SetCacheDBChanged(bool) override {}
    void HandleLookupDefinitionChange(const std::string&) override {}
    TcCacheDB* CacheDB() override { return fCache.get(); }
    bool DevelopmentMode() const override { return fDevelopmentMode; }
    int32_t MetaVersion() const override { return 33; }
    void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) override { fCache = std::move(aCacheDB); }
    std::unique_ptr<TcCacheDB> fCache;
    bool fDevelopmentMode = false;
};

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        fDatabase = std::make_unique<PlatformDatabase>(false);
        fConnection = fDatabase->Connect();
        TcTransaction& ta = fConnection->Transaction();
        auto table = [&](int aID, const char* aIdentifier, const char* aName, const char* aLookup,
                         std::initializer_list<const char*> aColumns) {
            ta.ExecSQL(Format("INSERT INTO Orv$Table (ID, Identifier, Name, PluralName, IsLookup) "
                              "VALUES (%d, '%s', '%s', '%ss', '%s')",
                              {aID, aIdentifier, aName, aName, aLookup}));
            int seq = 0;
            for (const char* c : aColumns)
                ta.ExecSQL(Format(
                    "INSERT INTO Orv$Column (Orv$Table, SeqNr, Identifier, Name) VALUES (%d, %d, '%s', '%s')",
                    {aID, seq++, c, c}));
        };
        table(9001, "CUSTOMER", "Customer", "N", {"ID", "NAME", "CITY", "COUNTRY"});
        table(9002, "ORDERS", "Order", "N", {"ID", "CUSTOMER", "ORDERDATE"});
        table(9003, "COUNTRY", "Country", "Y", {"ID", "NAME"});
        ta.ExecSQL("INSERT INTO Orv$Permission (Identifier) VALUES ('SEE_ORDERS')");
        ta.ExecSQL("INSERT INTO Orv$Filter (ID, Identifier) VALUES (9101, 'CUSTOMER_SEARCH')");
        fSession.fTransaction = &ta;
        fCatalog = std::make_unique<TcDatabaseViewCatalog>(ta);
    }

    void AddView(const char* aType, const char* aIdentifier, const std::string& aScript,
                 const char* aName = "") {
        auto q = fConnection->Transaction().CreateQry(
            "INSERT INTO Orv$View (Orv$ViewType, Identifier, Name, ViewScript) VALUES (:T, :I, :N, :S)");
        q->ParamByName("T").SetAsString(aType);
        q->ParamByName("I").SetAsString(aIdentifier);
        q->ParamByName("N").SetAsString(aName);
        q->ParamByName("S").SetAsString(aScript);
        q->Execute();
    }

    //! Builds the cache database from the committed rows and stores it in
    //! the project (a new Orv$MemDB row); fBuild keeps the cache built.
    void BuildCache() {
        RegisterPlatformScriptCompiler(); // the build compiles the views' code
        auto build = fConnection->CreateTransaction();
        TcAlgorithms algorithms;
        algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*build, fBuild));
        algorithms.Run();
        build->Commit(false);
        ASSERT_NE(fBuild.fCache, nullptr);
    }

    TCacheBuildSession fBuild;
    std::unique_ptr<PlatformDatabase> fDatabase;
    std::unique_ptr<TcDatabase> fConnection;
    TcSimpleViewSession fSession;
    std::unique_ptr<TcDatabaseViewCatalog> fCatalog;
};

} // namespace vor::test
