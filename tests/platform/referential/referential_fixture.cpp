/*
 * The fixture gives each test a connection to one shared platform database, a session with a newly
 * built cache database, and a transaction wrapper. The first SetUp creates the database and
 * commits the schema and its metadata; later ones reuse them. The cache is built from the system
 * tables, moved from the builder into the session, and the wrapper then joins the connection's own
 * transaction. TearDown rolls that transaction back, so uncommitted changes do not reach the next
 * test.
 */
#include "referential_fixture.hpp"

#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/session_classes.hpp"

namespace vor::test {

namespace {

void AddSchema(TcDatabase& aDB) {
    // The tables declare no foreign keys; the references exist only as Orv$ForeignKey rows below.
    // That lets a test set R_ITEM.KIND to 7 although R_KIND has no such row.
    for (const char* sql : {
             "CREATE TABLE R_KIND (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))",
             "CREATE TABLE R_ITEM (ID INTEGER NOT NULL PRIMARY KEY, KIND INTEGER, ALTKIND INTEGER)",
             "CREATE TABLE R_NOTE (ID INTEGER NOT NULL PRIMARY KEY, KIND INTEGER)",
             "CREATE TABLE R_LONELY (ID INTEGER NOT NULL PRIMARY KEY)",
             "CREATE TABLE R_LOOSE (ID INTEGER)",
         })
        aDB.ExecSQL(sql);
    // Firebird makes new tables usable only once their creation is committed, so the inserts need
    // a transaction after this one.
    aDB.Transaction().Commit(false);
    // The IDs are grouped by kind: 91xx tables, 92xx indexes, 93xx columns, 94xx foreign keys.
    // Foreign key 9401, for example, leads from column 9312 (R_ITEM.KIND) to column 9301
    // (R_KIND.ID). R_LOOSE has only the non-primary index 9204, and R_LONELY has a primary index
    // but no foreign key to it; tests depend on both.
    for (const char* sql : {
             "INSERT INTO R_KIND (ID, NAME) VALUES (1, 'one')",
             "INSERT INTO R_KIND (ID, NAME) VALUES (2, 'two')",
             "INSERT INTO R_KIND (ID, NAME) VALUES (3, 'three')",
             "INSERT INTO R_ITEM (ID, KIND, ALTKIND) VALUES (10, 1, 2)",
             "INSERT INTO R_ITEM (ID, KIND, ALTKIND) VALUES (11, 1, 1)",
             "INSERT INTO R_NOTE (ID, KIND) VALUES (20, 3)",
             "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (9101, 'R_KIND', 'Kind')",
             "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (9102, 'R_ITEM', 'Item')",
             "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (9103, 'R_NOTE', 'Note')",
             "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (9104, 'R_LOOSE', 'Loose')",
             "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (9105, 'R_LONELY', 'Lonely')",
             "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES "
             "(9201, 'PK_R_KIND', 9101, 'Y', 'Y')",
             "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES "
             "(9202, 'PK_R_ITEM', 9102, 'Y', 'Y')",
             "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES "
             "(9203, 'PK_R_NOTE', 9103, 'Y', 'Y')",
             "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES "
             "(9204, 'IX_R_LOOSE', 9104, 'N', 'N')",
             "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES "
             "(9205, 'PK_R_LONELY', 9105, 'Y', 'Y')",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index) VALUES "
             "(9301, 9101, 1, 'ID', 'Id', 9201)",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES "
             "(9302, 9101, 2, 'NAME', 'Name')",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index) VALUES "
             "(9311, 9102, 1, 'ID', 'Id', 9202)",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES "
             "(9312, 9102, 2, 'KIND', 'Kind')",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES "
             "(9313, 9102, 3, 'ALTKIND', 'Other kind')",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index) VALUES "
             "(9321, 9103, 1, 'ID', 'Id', 9203)",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES "
             "(9322, 9103, 2, 'KIND', 'Kind')",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index) VALUES "
             "(9331, 9104, 1, 'ID', 'Id', 9204)",
             "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index) VALUES "
             "(9341, 9105, 1, 'ID', 'Id', 9205)",
             "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
             "Orv$RefColumn) VALUES (9401, 'FK_R_ITEM_KIND', 9102, 9312, 9101, 9301)",
             "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
             "Orv$RefColumn) VALUES (9402, 'FK_R_ITEM_ALTKIND', 9102, 9313, 9101, 9301)",
             "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
             "Orv$RefColumn) VALUES (9403, 'FK_R_NOTE_KIND', 9103, 9322, 9101, 9301)",
         })
        aDB.ExecSQL(sql);
    // Only committed rows are visible to the connections opened later, and they survive the
    // rollback after each test.
    aDB.Transaction().Commit(false);
}

// The least a cache build needs from a session: it receives the finished cache through SetCacheDB
// and holds it until SetUp moves it out.
class TBuildSession : public IcCacheDBBuildSession {
public:
    bool CacheDBChanged() const override { return fChanged; }
    void SetCacheDBChanged(bool aValue) override { fChanged = aValue; }
    void HandleLookupDefinitionChange(const std::string&) override {}
    // The pointer stays owned by Cache and is null until SetCacheDB was called.
    TcCacheDB* CacheDB() override { return Cache.get(); }
    bool DevelopmentMode() const override { return false; }
    // SetUp passes the same 33 to CreateCacheDBMapping; the two have to change together.
    int32_t MetaVersion() const override { return 33; }
    void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) override { Cache = std::move(aCacheDB); }
    bool fChanged = false;
    std::unique_ptr<TcCacheDB> Cache;
};

// Lives across tests; a null pointer tells SetUp that the database is still to be made.
std::unique_ptr<PlatformDatabase> gDatabase;
std::unique_ptr<TcCacheDB> gCache; // built once, handed to each test's session

class TFixtureEnvironment : public ::testing::Environment {
public:
    // Runs after the last test, so the database goes while main is still running and not during
    // static destruction.
    void TearDown() override {
        gCache.reset();
        gDatabase.reset();
    }
};
// GoogleTest takes ownership of the environment and deletes it. Registering in a static
// initialiser puts it in place before the tests run.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TFixtureEnvironment);

} // namespace

void ReferentialTest::SetUp() {
    RegisterFirebirdSession();
    RegisterPlatformScriptCompiler(); // the cache build compiles the views' code
    const bool first = !gDatabase;
    if (first) {
        gDatabase = std::make_unique<PlatformDatabase>(false);
        // This connection serves only to fill the schema and ends with the block, before the
        // test's own one is opened.
        auto db = gDatabase->Connect();
        AddSchema(*db);
    }
    DB = gDatabase->Connect();
    // the cache is built fresh for each test: a test may change its records
    TBuildSession builder;
    {
        // The build has a transaction of its own. The algorithms refer to it and are declared
        // after it, so they are destroyed first.
        auto transaction = DB->CreateTransaction();
        TcAlgorithms algorithms;
        algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, builder));
        algorithms.Run();
    }
    // A failed assertion leaves SetUp here, before the null cache would be dereferenced.
    ASSERT_NE(builder.Cache, nullptr);
    // The mapping must be made before the next lines move the cache out of the builder.
    CreateCacheDBMapping(33, *builder.Cache);
    Session = std::make_unique<TcBaseSession>();
    Session->SetCacheDB(std::make_unique<TcSessionCacheDB>(std::move(builder.Cache)));
    CT = std::make_unique<TcVorTransaction>(*Session, false);
    // The wrapper shares the connection's transaction, so Rows sees what a tested routine wrote
    // without a commit.
    CT->Init(DB->Transaction());
}

void ReferentialTest::TearDown() {
    // DB is null when SetUp failed before connecting, and a test may already have ended the
    // transaction itself.
    if (DB && DB->Transaction().InTransaction()) DB->Transaction().Rollback(false);
    // The wrapper goes first because it refers to the session and to the connection's transaction.
    CT.reset();
    Session.reset();
    DB.reset();
}

TcCacheDB& ReferentialTest::Cache() {
    // The reference cast throws std::bad_cast for another kind of cache. The result is the live
    // cache, so edits to its records affect what the test's later calls see.
    return dynamic_cast<TcSessionCacheDB&>(*Session->CacheDB()).CacheDatabase();
}

std::vector<std::string> ReferentialTest::Rows(const std::string& aSQL) {
    return QueryRows(*DB, aSQL);
}

} // namespace vor::test
