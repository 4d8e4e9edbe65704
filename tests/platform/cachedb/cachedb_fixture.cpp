/*
 * Supplies the cache tests with one shared database holding a tiny fruit application, and runs the
 * real cache build against it. The first request creates the database and fills it; later requests
 * get the same object, so rows changed by one test are seen by the next unless they are put back.
 * A test connects to that database, then passes the connection and its session to the build, which
 * leaves the finished cache in the session. A test environment registered with GoogleTest drops
 * the database when the run ends.
 */
#include "cachedb_fixture.hpp"
#include "platform/scripts/platform_compiler.hpp"

namespace vor::test {

namespace {

// Works in two committed steps, tables first and rows second, on a connection the caller owns.
void AddApplication(TcDatabase& aDB) {
    for (const char* sql : {
             "CREATE TABLE T_KIND (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))",
             "CREATE TABLE T_ITEM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), KIND INTEGER)",
             "GRANT SELECT ON T_KIND TO Application",
             "GRANT SELECT ON T_ITEM TO Application",
         })
        aDB.ExecSQL(sql);
    // Firebird makes new tables usable to other statements only after the commit, so the inserts
    // below depend on it.
    aDB.Transaction().Commit(false);
    // Order matters to a reader adding rows: tables, domains, indexes and queries come before the
    // columns and fixed rows that name their IDs. The tests rely on details here. Item 1 is 'pear'
    // and item 2 'apple', so ITEMS_C, ordered by name, starts with ID 2 and not ID 1. T_SUBKIND
    // exists only as metadata; its row makes 9002 (T_KIND) a supertype, which the table change
    // test needs. The last insert selects from Orv$User, so it adds no role if VORTEST is absent.
    for (const char* sql : {
             "INSERT INTO T_KIND (ID, NAME) VALUES (1, 'fruit')",
             "INSERT INTO T_ITEM (ID, NAME, KIND) VALUES (1, 'pear', 1)",
             "INSERT INTO T_ITEM (ID, NAME, KIND) VALUES (2, 'apple', 1)",
             "INSERT INTO Orv$Table (ID, Identifier, Name, UseGenerator) VALUES (9001, 'T_ITEM', 'Item', "
             "'Y')",
             "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (9002, 'T_KIND', 'Kind')",
             "INSERT INTO Orv$Table (ID, Identifier, Name, SuperType_) VALUES (9003, 'T_SUBKIND', 'Sub', "
             "9002)",
             "INSERT INTO Orv$Domain (ID, Identifier, Name, DisplayLength) VALUES (9201, 'D_NAME', 'Name', "
             "30)",
             "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (9401, "
             "'PK_T_ITEM', 9001, "
             "'Y', 'Y')",
             "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9101, "
             "'ITEMS_C', 'C', "
             "'SELECT ID, NAME FROM T_ITEM ORDER BY NAME')",
             "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9102, "
             "'ITEMS_D', 'D', "
             "'SELECT ID, NAME FROM T_ITEM')",
             "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9103, "
             "'ITEMS_Z', 'Z', "
             "'SELECT ID, NAME FROM T_ITEM')",
             "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9104, "
             "'ITEMS_L', 'L', "
             "'SELECT NAME FROM T_ITEM WHERE ID = ?')",
             "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9105, "
             "'KINDS_F', 'F', "
             "NULL)",
             "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9106, "
             "'SYS_KIND', 'C', "
             "'SELECT ID, NAME FROM T_KIND')",
             "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9107, "
             "'KEYS_ONLY', 'C', "
             "'SELECT DISTINCT I.ID FROM T_ITEM I JOIN T_KIND K ON K.ID = I.KIND, T_ITEM I2')",
             "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9108, "
             "'SYS_ON_DEMAND', "
             "'D', 'SELECT ID, NAME FROM T_KIND')",
             "INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES "
             "(9501, 9105, "
             "'2', 'b two')",
             "INSERT INTO Orv$CachedQueryFixedRow (ID, Orv$CachedQuery, KeyValue, DisplayValue) VALUES "
             "(9502, 9105, "
             "'1', 'a one')",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index) VALUES (9301, 9001, "
             "1, "
             "'ID', 'Id', 9401)",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain, Orv$CachedQuery) "
             "VALUES "
             "(9302, 9001, 2, 'NAME', 'Model name', 9201, 9101)",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (9303, "
             "9001, 3, "
             "'KIND', 'Kind', 9201)",
             "INSERT INTO Orv$CustomColumn (ID, Name) VALUES (9302, 'Custom name')",
             "INSERT INTO Orv$Role (ID, Identifier, Name, Rank) VALUES (9701, 'CLERK', 'Clerk', 1)",
             "INSERT INTO Orv$UserRole (ID, Orv$User, Orv$Role) SELECT 9702, ID, 9701 FROM Orv$User WHERE "
             "LoginName = 'VORTEST'",
         })
        aDB.ExecSQL(sql);
    // Makes the rows visible to the separate connections the tests open.
    aDB.Transaction().Commit(false);
}

// Empty until CacheFixtureDatabase is first called, and again after the environment's TearDown.
std::unique_ptr<PlatformDatabase> gDatabase;

//! Drops the shared database before the program ends, while the engine runs.
class TFixtureEnvironment : public ::testing::Environment {
public:
    // Runs inside RUN_ALL_TESTS, before static destructors; if no test asked for the database, the
    // reset does nothing.
    void TearDown() override { gDatabase.reset(); }
};
// The variable exists so that registration happens during static initialisation, before main runs
// the tests. GoogleTest owns the environment and deletes it.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TFixtureEnvironment);

} // namespace

PlatformDatabase& CacheFixtureDatabase() {
    if (!gDatabase) {
        gDatabase = std::make_unique<PlatformDatabase>(false);
        // This connection serves only the filling and closes at the end of the block; callers open
        // their own.
        auto db = gDatabase->Connect();
        AddApplication(*db);
    }
    return *gDatabase;
}

void BuildCache(TcDatabase& aDB, TestCacheSession& aSession) {
    RegisterPlatformScriptCompiler(); // the build compiles the views' code
    // Declared before the algorithms, so it is destroyed after them and outlives the build step
    // that was given a reference to it.
    auto transaction = aDB.CreateTransaction();
    TcAlgorithms algorithms;
    algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, aSession));
    algorithms.Run();
    // A failed ASSERT returns from this helper only, not from the calling test, so callers that
    // need the cache must check it themselves. Here it guards the dereference below.
    ASSERT_NE(aSession.Cache, nullptr);
    // Passes the connection's own transaction, because the local one used for the build ends when
    // this function returns.
    aSession.Cache->InitSession(&aSession, &aDB.Transaction());
}

} // namespace vor::test
