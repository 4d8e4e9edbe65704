// Cached queries of a built cache: fetching by type, invalidation by table
// changes, the live cache of L queries and the cache's value look-ups.
#include <gtest/gtest.h>

#include "cachedb_fixture.hpp"
#include "core/exceptions.hpp"

namespace vor {
namespace {

using test::TestCacheSession;

class CachedQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sDB = test::CacheFixtureDatabase().Connect().release();
        sSession = new TestCacheSession;
        test::BuildCache(*sDB, *sSession);
    }
    static void TearDownTestSuite() {
        delete sSession;
        delete sDB;
    }
    void TearDown() override {
        // leave the fixture's rows as they were
        sDB->ExecSQL("DELETE FROM T_ITEM WHERE ID > 2");
        sDB->ExecSQL("UPDATE T_ITEM SET NAME = 'pear' WHERE ID = 1");
        sDB->Transaction().Commit(false);
    }
    static void Run(const std::string& aSQL) {
        sDB->ExecSQL(aSQL);
        sDB->Transaction().Commit(false);
    }
    TcCacheDB& Cache() { return *sSession->Cache; }
    TcmCachedQuery& Query(const char* aIdentifier) {
        TcmCachedQuery* query = Cache().GetCachedQueryByIdentifier(aIdentifier);
        if (!query) throw std::runtime_error(std::string("no query ") + aIdentifier);
        return *query;
    }
    // a transaction that sees what was committed so far
    std::unique_ptr<TcTransaction> Fresh() {
        auto transaction = sDB->CreateTransaction();
        transaction->StartTransaction();
        return transaction;
    }

    static TcDatabase* sDB;
    static TestCacheSession* sSession;
};
TcDatabase* CachedQueryTest::sDB = nullptr;
TestCacheSession* CachedQueryTest::sSession = nullptr;

TEST_F(CachedQueryTest, OnDemandQueryIsFetchedOnceUntilItsTableChanges) {
    TcmCachedQuery& query = Query("ITEMS_D");
    EXPECT_FALSE(query.Fetched());
    auto first = Fresh();
    EXPECT_EQ(query.GetValue("1", first.get()), "pear");
    EXPECT_TRUE(query.Fetched());
    const int32_t version = query.FetchVersion();
    Run("INSERT INTO T_ITEM (ID, NAME) VALUES (3, 'cherry')");
    auto second = Fresh();
    EXPECT_EQ(query.GetValue("3", second.get()), ""); // still the first fetch
    EXPECT_EQ(query.FetchVersion(), version);
    Cache().TableChanged("t_item");
    EXPECT_FALSE(query.Fetched());
    EXPECT_EQ(query.GetValue("3", second.get()), "cherry");
    EXPECT_EQ(query.FetchVersion(), version + 1);
}

TEST_F(CachedQueryTest, LiveQueryRunsOnEveryUseAndCountsItsFetches) {
    TcmCachedQuery& query = Query("ITEMS_Z");
    auto transaction = Fresh();
    const int32_t version = query.FetchVersion();
    EXPECT_EQ(query.GetValue("2", transaction.get()), "apple");
    EXPECT_EQ(query.GetValue("2", transaction.get(), "ID"), "2");
    EXPECT_EQ(query.FetchVersion(), version + 2);
    EXPECT_FALSE(query.Fetched());
    EXPECT_THROW(query.GetValue("2", transaction.get(), "NO_COLUMN"), EDeveloper);
}

TEST_F(CachedQueryTest, ChangeOfAStoredLookupMarksTheSessionExceptForSupertypeTables) {
    sSession->fChanged = false;
    sSession->Changes.clear();
    Cache().TableChanged(9002); // T_KIND is a supertype: SYS_KIND stays, SYS_ON_DEMAND (D) is invalidated
    EXPECT_FALSE(sSession->CacheDBChanged());
    EXPECT_TRUE(Query("SYS_KIND").Fetched());
    EXPECT_FALSE(Query("SYS_ON_DEMAND").Fetched());
    Cache().TableChanged(9001);
    EXPECT_TRUE(sSession->CacheDBChanged());
    EXPECT_EQ(sSession->Changes, (std::vector<std::string>{"ITEMS_C", "KEYS_ONLY"}));
    EXPECT_FALSE(Query("ITEMS_C").Fetched());
    // the next read takes the rows again; F queries never fetch
    auto transaction = Fresh();
    EXPECT_EQ(Query("ITEMS_C").GetValue("2", transaction.get()), "apple");
    EXPECT_TRUE(Query("ITEMS_C").Fetched());
    EXPECT_EQ(Query("KINDS_F").GetValue("2", transaction.get()), "b two");
    EXPECT_THROW(Cache().TableChanged("NO_TABLE"), EDeveloper);
}

TEST_F(CachedQueryTest, ValueLookupsAndTheirErrors) {
    auto transaction = Fresh();
    // only a key column: the key is the value; a missing record gives nothing
    EXPECT_EQ(Query("KEYS_ONLY").GetValue("1", transaction.get()), "1");
    EXPECT_EQ(Query("KEYS_ONLY").GetValue("7", transaction.get()), "");
    EXPECT_TRUE(Cache().IsLookupTable("ITEMS_C"));
    EXPECT_FALSE(Cache().IsLookupTable("ITEMS_L"));
    EXPECT_FALSE(Cache().IsLookupTable("NO_QUERY"));
    EXPECT_EQ(Cache().GetValue("SYS_KIND", "1"), "fruit");
    std::string value = "x";
    EXPECT_FALSE(Cache().FindValue("SYS_KIND", "9", value));
    EXPECT_EQ(value, "");
    struct Case {
        const char* Table;
        const char* Key;
        const char* Column;
        const char* Message;
    };
    for (const Case& c : {Case{"NO_TABLE", "1", "", "Table NO_TABLE not found."},
                          Case{"SYS_KIND", "9", "", "Record 9 not found."},
                          Case{"SYS_KIND", "1", "NOPE", "Column NOPE not found."}}) {
        try {
            Cache().GetValue(c.Table, c.Key, c.Column);
            ADD_FAILURE() << c.Message;
        } catch (const EInternal& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("TcCacheDB.GetValue"), std::string::npos)
                << error.what();
        }
    }
    bool custom = false;
    auto view = CreateCachedQueryTableView(*Cache().TableByIdentifier("ITEMS_C"), custom);
    EXPECT_TRUE(custom);
    ASSERT_NE(view->First(), nullptr);
    EXPECT_EQ(view->First()->GetAsString(1), "apple"); // the query's ORDER BY
}

// An L query keeps an answer for 10 minutes after its last use and at most
// 30 minutes after it was fetched (checked when 5 minutes passed since the
// last check).
TEST_F(CachedQueryTest, LiveCacheKeepsAnswersForTenMinutesOfDisuseAndThirtyAtMost) {
    TcmCachedQuery& query = Query("ITEMS_L");
    auto transaction = Fresh();
    EXPECT_EQ(query.GetValue("", transaction.get()), "");
    ASSERT_NE(query.LiveCache(), nullptr);
    TDateTime now = Now();
    query.LiveCache()->fNow = [&] { return now; };
    const TDateTime minute = 1.0 / 1440;
    EXPECT_EQ(query.GetValue("1", transaction.get()), "pear");
    Run("UPDATE T_ITEM SET NAME = 'PEAR' WHERE ID = 1");
    auto later = Fresh();
    for (int step = 1; step <= 3; ++step) {
        now += 9 * minute; // used again within ten minutes: the remembered answer
        EXPECT_EQ(query.GetValue("1", later.get()), "pear") << step;
    }
    now += 6 * minute; // 33 minutes after the fetch, and the entries are pruned every 5 minutes
    EXPECT_EQ(query.GetValue("1", later.get()), "PEAR");
    Run("UPDATE T_ITEM SET NAME = 'pear' WHERE ID = 1");
    auto last = Fresh();
    now += 11 * minute; // unused for more than ten minutes
    EXPECT_EQ(query.GetValue("1", last.get()), "pear");
    // a freed transaction leaves the live cache without a query until the next use
    last.reset();
    EXPECT_EQ(query.LiveCache()->Transaction(), nullptr);
    auto again = Fresh();
    EXPECT_EQ(query.GetValue("2", again.get()), "apple");
}

} // namespace
} // namespace vor
