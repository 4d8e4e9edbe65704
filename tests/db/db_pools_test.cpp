// Connection pools on a real embedded database, used from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/db_pools.hpp"
#include "db/query.hpp"
#include "firebird/fb_test_support.hpp"

namespace vor::test {
namespace {

using namespace std::chrono_literals;

// Each test gets its own temporary database with an empty table HITS, and builds its pools on it.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp = std::make_unique<TcTempDatabase>();
        temp->DB().ExecSQL("CREATE TABLE HITS (N INTEGER)");
        // The table must be committed before the pooled connections, which have their own
        // transactions, can see it.
        temp->DB().Transaction().Commit();
    }
    // GetCon waits in cycles of the given sleep time and gives up after ten. The short default
    // keeps a test that runs into the timeout at about 200 ms.
    std::unique_ptr<TcNamedDBPool> MakePool(int aSize, int aSleepMSec = 20) {
        auto pool =
            std::make_unique<TcNamedDBPool>("Test", "", aSize, TcDatabase_IBX::Class(), temp->ConnectString(),
                                            temp->Target().UserName, temp->Target().Password, "");
        pool->SetPoolSleepMSec(aSleepMSec);
        return pool;
    }
    std::unique_ptr<TcTempDatabase> temp;
};

TEST_F(PoolTest, HandsOutAtMostItsSizeAndTimesOut) {
    auto pool = MakePool(2);
    TcPooledDB& a = pool->GetCon();
    TcPooledDB& b = pool->GetCon();
    EXPECT_NE(&a, &b);
    EXPECT_TRUE(a.DB().Connected()) << "connected on hand-out";
    EXPECT_EQ(a.DB().Transaction().TransactionMode(), tmSerializable);
    const auto start = std::chrono::steady_clock::now();
    try {
        pool->GetCon();
        FAIL() << "a third connection was handed out";
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Unable to get pooleditem.");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms) << "ten cycles of 20 ms";
    // Waits is indexed by the number of cycles a caller waited. A request that timed out got no
    // connection and is not counted.
    EXPECT_EQ(pool->Waits()[10], 0);
    pool->ReturnCon(a);
    pool->ReturnCon(b);
    // Places are reused lowest first.
    EXPECT_EQ(&pool->GetCon(), &a);
    // Place 0 has been handed out twice and place 1 once.
    EXPECT_EQ(pool->Used(), (std::vector<int32_t>{2, 1}));
    pool->ReturnCon(a);
}

TEST_F(PoolTest, AReturnLetsAWaiterThroughAtOnce) {
    // With cycles of five seconds, finishing within two shows that the return itself woke the
    // waiter and not the end of a cycle.
    auto pool = MakePool(1, 5000);
    TcPooledDB& first = pool->GetCon();
    std::atomic<TcPooledDB*> got{nullptr};
    const auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] { got = &pool->GetCon(); });
    // Gives the other thread time to start and reach its wait before the connection is returned.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(got.load(), nullptr) << "the waiter waits while the place is taken";
    pool->ReturnCon(first);
    waiter.join();
    EXPECT_EQ(got.load(), &first) << "the returned connection is reused";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "within the same cycle";
    // The waiter got through during its first cycle, so it is counted under 1. The request that
    // found a free place counts under 0.
    EXPECT_EQ(pool->Waits()[1], 1);
    pool->ReturnCon(*got);
}

// Eight threads make five inserts each through three connections, so 40 rows must arrive and no
// more than three connections may be in use at once.
TEST_F(PoolTest, ManyThreadsShareTheConnections) {
    auto pool = MakePool(3, 1000);
    std::atomic<int> inUse{0}, maxInUse{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                try {
                    TcPooledDB& con = pool->GetCon();
                    const int now = ++inUse;
                    int seen = maxInUse;
                    // Raises the maximum without a lock. When another thread changed it in
                    // between, the exchange fails and loads the current value into seen, and the
                    // loop ends once that value is no lower than now.
                    while (now > seen && !maxInUse.compare_exchange_weak(seen, now)) {
                    }
                    con.StartTransaction();
                    con.DB().ExecSQL("INSERT INTO HITS VALUES (%d)", {t * 100 + i});
                    std::this_thread::sleep_for(2ms);
                    // Counted down before the return. In the other order another thread could take
                    // the connection and count itself while this one is still counted, giving more
                    // than 3.
                    --inUse;
                    pool->ReturnCon(con); // commits
                } catch (const std::exception&) {
                    // An exception must not leave the thread function, which would end the whole
                    // program, so it is counted and checked after the join.
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_LE(maxInUse, 3);
    EXPECT_LE(pool->ItemCount(), 3);
    // A separate connection sees only committed rows, which shows that the returns did commit.
    auto reader = temp->Connect();
    EXPECT_EQ(reader->Transaction().GetDBInt("SELECT COUNT(*) FROM HITS"), 40) << "every return committed";
    reader->Transaction().Commit();
}

TEST_F(PoolTest, FlushFreesIdleConnectionsAndFlagsActiveOnes) {
    auto pool = MakePool(3);
    TcPooledDB& a = pool->GetCon();
    TcPooledDB& b = pool->GetCon();
    TcPooledDB& c = pool->GetCon();
    pool->ReturnCon(a);
    pool->ReturnCon(b);
    pool->Flush(false);
    EXPECT_EQ(pool->ItemCount(), 3) << "not idle long enough";
    // With a flush time of zero, the short pause below is enough for the returned connections to
    // count as idle too long.
    pool->SetPoolFlushTime(0);
    std::this_thread::sleep_for(5ms);
    pool->Flush(false);
    EXPECT_EQ(pool->ItemCount(), 1) << "idle ones are freed, the active one stays";
    TcPooledDB& d = pool->GetCon();
    // The flush time is in days, so 1.0 keeps d from being idle long enough. Only the forced flush
    // can free it, while c, still in use, is flagged.
    pool->SetPoolFlushTime(1.0);
    pool->ReturnCon(d);
    pool->Flush(true);
    EXPECT_EQ(pool->ItemCount(), 1) << "a forced flush frees inactive ones and flags active ones";
    pool->ReturnCon(c);
    EXPECT_EQ(pool->ItemCount(), 0) << "the flagged connection goes when it comes back";
}

TEST_F(PoolTest, AFailedCommitOnReturnSurfacesAndDropsTheConnection) {
    TcDatabase_IBX& db = temp->DB();
    db.ExecSQL("CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
    // The trigger runs at every commit in this database but refuses only those transactions that
    // set FAIL to '1'. Other commits, such as the next one here, go through.
    db.ExecSQL("CREATE TRIGGER TR_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
               "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'FAIL') = '1') THEN EXCEPTION E_NO_COMMIT; END");
    db.Transaction().Commit();
    auto pool = MakePool(1);
    TcPooledDB& con = pool->GetCon();
    con.DB().ExecSQL("INSERT INTO HITS VALUES (1)");
    // The variable belongs to the transaction, so it is set through the same connection and
    // transaction as the insert. The commit in ReturnCon then fails.
    con.DB().Transaction().GetDBStr(
        "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'FAIL', '1') FROM RDB$DATABASE");
    try {
        pool->ReturnCon(con);
        FAIL() << "the failed commit was swallowed";
    } catch (const EDeveloper& e) {
        EXPECT_NE(e.Message().find("commit refused"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(pool->ItemCount(), 0) << "the connection is dropped";
    EXPECT_EQ(db.Transaction().GetDBInt("SELECT COUNT(*) FROM HITS"), 0) << "its work was rolled back";
    db.Transaction().Commit();
    // The pool has a single place, so this succeeds only if dropping the connection also freed it.
    TcPooledDB& fresh = pool->GetCon(); // the place is free again
    pool->ReturnCon(fresh);
}

// With one place in the pool, the second call can reach the connect only if the first gave its
// place back after failing.
TEST_F(PoolTest, ConnectFailureReturnsThePlace) {
    TcNamedDBPool pool("Bad", "", 1, TcDatabase_IBX::Class(), temp->Path() + ".missing", "", "", "");
    pool.SetPoolSleepMSec(10);
    EXPECT_THROW(pool.GetCon(), EDatabaseError);
    EXPECT_THROW(pool.GetCon(), EDatabaseError) << "the place was given back, not kept taken";
    EXPECT_EQ(pool.ItemCount(), 1) << "the unconnected item stays and connects again next time";
}

TEST_F(PoolTest, UnknownReturnsAndLoweringAreRefused) {
    auto pool = MakePool(2);
    // This item was never handed out by the pool, so the pool must refuse to take it in.
    TcPooledDB stranger(TcDatabase_IBX::Class(), "", "", "", "");
    try {
        pool->ReturnCon(stranger);
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Returning unknown item to pool.");
    }
    // The maximum can be raised while the pool exists, but not lowered.
    EXPECT_THROW(pool->SetMaxConnections(1), EDeveloper);
    pool->SetMaxConnections(4);
    EXPECT_EQ(pool->MaxConnections(), 4);
}

TEST_F(PoolTest, StatisticsText) {
    auto pool = MakePool(2);
    TcPooledDB& a = pool->GetCon();
    TStringList stats;
    // Taken while a connection is out, so the last line can show it as active.
    pool->GetStats(stats);
    ASSERT_GE(stats.Count(), 14);
    EXPECT_EQ(stats[0], "Max connections: 2");
    EXPECT_EQ(stats[1], "Flush time: 00:10:00");
    // The sleep time is shown in whole seconds, so 20 ms appears as 0.
    EXPECT_EQ(stats[2], "Sleep seconds: 0");
    EXPECT_EQ(stats[3], "Pool uses:");
    EXPECT_EQ(stats[4], "Item - Hits");
    EXPECT_EQ(stats[5], "0    - 1");
    EXPECT_EQ(stats[6], "");
    EXPECT_EQ(stats[7], "Pool waits:");
    EXPECT_EQ(stats[8], "Waits - Cycles");
    EXPECT_EQ(stats[9], "0     - 1");
    EXPECT_EQ(stats[10], "");
    EXPECT_EQ(stats[11], "Connections");
    EXPECT_EQ(stats[12], "Item - Active - Last action");
    // The time of the last action differs from run to run, so only the start of the line is
    // compared.
    EXPECT_TRUE(stats[13].starts_with("0      V        ")) << stats[13];
    pool->ReturnCon(a);
}

TEST_F(PoolTest, RegistryFindsPoolsByNameAndAlias) {
    TcDBPools pools;
    // The second argument is a list of aliases separated by commas. Spaces around an alias do not
    // count, and neither does case when a pool is looked up.
    IcDBPool& web =
        pools.RegisterDBPool("Default", "web, intranet", TcDatabase_IBX::Class(), 2, temp->ConnectString(),
                             temp->Target().UserName, temp->Target().Password, "", 0);
    EXPECT_EQ(pools.GetDBPool("default"), &web);
    EXPECT_EQ(pools.GetDBPool("Intranet"), &web);
    EXPECT_EQ(pools.GetDBPool("other"), nullptr);
    try {
        // The name is refused because it equals an alias of the first pool: names and aliases
        // share one set.
        pools.RegisterDBPool("WEB", "", TcDatabase_IBX::Class(), 1, "", "", "", "", 0);
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Pool WEB already registered.");
    }
    TcPooledDB& con = web.GetCon();
    EXPECT_EQ(con.DB().Transaction().GetDBInt("SELECT COUNT(*) FROM HITS"), 0);
    web.ReturnCon(con);
    pools.CheckFlush(true);
    // LockList keeps the list locked until UnlockList, so the two must come in pairs.
    EXPECT_EQ(pools.LockList().front()->ItemCount(), 0);
    pools.UnlockList();
    // Unregistering by an alias removes the whole pool, after which its main name is unknown too.
    pools.UnRegisterDBPool("intranet");
    EXPECT_EQ(pools.GetDBPool("Default"), nullptr);
    EXPECT_THROW(pools.UnRegisterDBPool("Default"), EDeveloper);
}

TEST_F(PoolTest, SettingsTextRegistersThePools) {
    TStringList settings;
    // NrOfItems tells how many numbered sections to read. The first has an empty identifier, and
    // the third is written in lower case to show that case does not matter.
    settings.SetText("[DB Pools]\nNrOfItems=3\n"
                     "[DB Pool 1]\nIdentifier=\nPoolSize=9\n"
                     "[DB Pool 2]\nIdentifier=Main\nAliases=web\nPoolSize=4\nDatabaseConnection=enc:" +
                     temp->ConnectString() +
                     "\nDatabasePassword=enc:secret\nFlushMinutes=0\n"
                     "[db pool 3]\nidentifier=Reports\n");
    std::vector<std::string> decoded;
    TcDBPools pools;
    // The caller supplies the decoding, here the removal of the four characters "enc:". It is
    // called for the connection text first and then for the password.
    pools.InitializePools(settings, TcDatabase_IBX::Class(),
                          [&](const std::string& aValue, std::string& aResult) {
                              decoded.push_back(aValue);
                              aResult = aValue.substr(4);
                          });
    EXPECT_EQ(decoded, (std::vector<std::string>{"enc:" + temp->ConnectString(), "enc:secret"}))
        << "only non-empty values are decoded";
    const auto& list = pools.LockList();
    ASSERT_EQ(list.size(), 2u) << "the section without an identifier registers nothing";
    EXPECT_EQ(list[0]->Name(), "Main");
    EXPECT_EQ(list[0]->MaxConnections(), 4);
    EXPECT_EQ(list[0]->DatabaseConnectString(), temp->ConnectString());
    EXPECT_DOUBLE_EQ(list[0]->PoolFlushTime(), 10.0 / 1440) << "FlushMinutes 0 keeps the default";
    // The third section gives neither size nor flush time and gets 5 connections and 5 minutes.
    // This differs from an explicit FlushMinutes of 0, which leaves the pool at its own 10
    // minutes.
    EXPECT_EQ(list[1]->MaxConnections(), 5);
    EXPECT_DOUBLE_EQ(list[1]->PoolFlushTime(), 5.0 / 1440);
    pools.UnlockList();
    EXPECT_EQ(pools.GlobalLock(), &TcDatabase::GlobalLock());
    EXPECT_NE(pools.GetDBPool("WEB"), nullptr);
}

} // namespace
} // namespace vor::test
