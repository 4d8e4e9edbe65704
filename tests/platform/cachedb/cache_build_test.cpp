// Building the cache database from a platform database, storing it in both
// blob forms and loading it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cachedb_fixture.hpp"
#include "core/compress.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/cache_storage.hpp"
#include "platform/scripts/platform_compiler.hpp"

namespace vor {
namespace {

using test::TestCacheSession;

class CacheBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        fDB = test::CacheFixtureDatabase().Connect();
        RegisterPlatformScriptCompiler(); // the build compiles the views' code
    }
    std::unique_ptr<TcDatabase> fDB;
};

// A program that never installed the script steps cannot store a cache
// without compiled code: its build stops before it starts.
TEST_F(CacheBuildTest, ABuildWithoutScriptStepsRefusesAndStoresNothing) {
    auto rows = [&] { return fDB->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$MemDB"); };
    const int32_t before = rows();
    InstallCacheBuildScripts(nullptr);
    TestCacheSession session;
    {
        auto transaction = fDB->CreateTransaction();
        TcAlgorithms algorithms;
        algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, session));
        try {
            algorithms.Run();
            ADD_FAILURE() << "the build ran without script steps";
        } catch (const Exception& error) {
            EXPECT_NE(error.Message().find("No script steps are installed for the cache build."),
                      std::string::npos)
                << error.Message();
        }
    }
    RegisterPlatformScriptCompiler();
    fDB->Transaction().Commit(true);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(session.Cache, nullptr);
}

TEST_F(CacheBuildTest, BuildsMirroredTablesResultTablesDependenciesAndDerivedRows) {
    TestCacheSession session;
    std::vector<std::string> labels;
    {
        auto transaction = fDB->CreateTransaction();
        TcAlgorithms algorithms;
        algorithms.OnLabel = [&](const std::string& aText) { labels.push_back(aText); };
        algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, session));
        algorithms.Run();
        EXPECT_EQ(algorithms.Maximum(), 10);
        EXPECT_EQ(algorithms.Position(), 10);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Initializing...", "The base information is being published.",
                                                "Saving changes", "Done"}));
    ASSERT_NE(session.Cache, nullptr);
    TcCacheDB& cache = *session.Cache;
    // mapping bound after loading
    CreateCacheDBMapping(33, cache);
    EXPECT_EQ(cache.Tables(tblCachedQuery)->Identifier(), "ORV$CACHEDQUERY");
    EXPECT_EQ(cache.Tables(tblView)->ColumnByIdentifier("VIEWCODESCRIPT"), -1);
    EXPECT_EQ(cache.Tables(tblUser)->ColumnByIdentifier("PASSWORD_"), -1);
    EXPECT_EQ(cache.Tables(tblTable)->ColumnByIdentifier("DELTASTATE"), -1);
    EXPECT_EQ(cache.Tables(tblTable)->ColumnByIdentifier("ORV$SYNC"), -1);
    EXPECT_TRUE(cache.Tables(tblRegistryKey)->Columns(fldRegistryKey_Name)->CaseInsensitive);

    // result tables: C rows stored, a SYS_ C query as a lookup, a SYS_ D query as an ordinary table
    TcmTable* itemsC = cache.TableByIdentifier("ITEMS_C");
    ASSERT_NE(itemsC, nullptr);
    EXPECT_EQ(itemsC->Count(), 2);
    EXPECT_EQ(itemsC->Indexes(0)->Identifier(), "Key");
    EXPECT_EQ(cache.TableByIdentifier("SYS_KIND")->Indexes(0)->Identifier(), "ORV$KEYORDER");
    EXPECT_EQ(cache.TableByIdentifier("SYS_ON_DEMAND")->Indexes(0)->Identifier(), "Key");
    EXPECT_EQ(cache.TableByIdentifier("ITEMS_L"), nullptr);
    // an F query gets its fixed rows, ordered by display text
    TcmTable* fixed = cache.TableByIdentifier("KINDS_F");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->Find("1")->GetAsString(1), "a one");
    EXPECT_EQ(cache.GetCachedQueryByIdentifier("items_c")->Type(), 'C');
    EXPECT_TRUE(cache.GetCachedQueryByIdentifier("ITEMS_C")->HasCustomOrder()); // known once loaded
    EXPECT_FALSE(cache.GetCachedQueryByIdentifier("ITEMS_D")->HasCustomOrder());
    EXPECT_NE(dynamic_cast<TcmCachedQuery*>(cache.GetCachedQueryByID(9102)), nullptr);

    // dependencies: numbered in order of discovery, one row per (table, query)
    TcmTable& dependencies = *cache.Tables(tblCachedQueryDependancy);
    std::vector<std::string> rows;
    for (int32_t i = 0; i < dependencies.Count(); ++i) {
        TcmRecord& row = *dependencies.Records(i);
        rows.push_back(row.GetAsString(fldCachedQueryDependancy_ID) + ":" +
                       row.GetAsString(fldCachedQueryDependancy_Orv_Table) + ":" +
                       row.GetAsString(fldCachedQueryDependancy_Orv_CachedQuery));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1:9001:9101", "2:9001:9102", "3:9001:9103", "4:9001:9104",
                                              "5:9002:9106", "6:9001:9107", "7:9002:9107", "8:9002:9108"}));
    EXPECT_TRUE(cache.GetCachedQueryByID(9107)->DependsOnTable(9002));
    EXPECT_FALSE(cache.GetCachedQueryByID(9101)->DependsOnTable(9002));

    // derived rows: custom over model over domain; the generated key
    TcmTable& derived = *cache.Tables(tblDerivedColumn);
    EXPECT_EQ(derived.Find(9302)->GetAsString(fldDerivedColumn_Name), "Custom name");
    EXPECT_EQ(derived.Find(9303)->GetAsString(fldDerivedColumn_Name), "Kind");
    EXPECT_EQ(derived.Find(9303)->GetAsString(fldDerivedColumn_DisplayLength), "30");
    EXPECT_EQ(derived.Find(9301)->GetAsString(fldDerivedColumn_UseGenerator), "Y");
    EXPECT_EQ(derived.Find(9301)->GetAsString(fldDerivedColumn_IBGenerator), "GT_ITEM");
    EXPECT_EQ(derived.Find(9301)->GetAsString(fldDerivedColumn_CalculatedInBackground), "Y");
    EXPECT_EQ(cache.GetCachedQueryForColumn("t_item", "name")->Identifier(), "ITEMS_C");
    EXPECT_EQ(cache.GetCachedQueryForColumn("T_ITEM", "KIND"), nullptr);
    EXPECT_TRUE(cache.IsSuperTypeTable(9002));
    EXPECT_FALSE(cache.IsSuperTypeTable(9001));
}

// The tables a cached query depends on are those the query analyzer reads
// from its statement: a name in a text is no table, a join and a FROM list
// are, a table without metadata has no ID; a statement the analyzer cannot
// read stops the build with the query's identifier.
TEST_F(CacheBuildTest, DependenciesAreTheTablesTheQueryAnalyzerReads) {
    TestCacheSession session;
    test::BuildCache(*fDB, session);
    TcCacheDB& cache = *session.Cache;
    const struct {
        const char* SQL;
        std::vector<int32_t> Tables;
    } cases[] = {
        {"SELECT ID, NAME FROM T_ITEM WHERE NAME <> 'FROM T_KIND'", {9001}},
        {"SELECT I.ID FROM T_ITEM I LEFT OUTER JOIN T_KIND K ON K.ID = I.KIND", {9001, 9002}},
        {"SELECT I.ID, I.NAME FROM T_KIND K, T_ITEM I, RDB$DATABASE", {9002, 9001}},
        {"SELECT ID FROM T_ITEM\tWHERE ID > 0", {9001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SQL);
        std::vector<int32_t> tables;
        EXPECT_NO_THROW(tables = TcCreateCacheDB::TablesReadBy(c.SQL, cache));
        EXPECT_EQ(tables, c.Tables);
    }
    EXPECT_THROW(TcCreateCacheDB::TablesReadBy("SELECT I.NOSUCH FROM T_ITEM I", cache), EDeveloper);

    // In the build the error names the query.
    auto db = test::CacheFixtureDatabase().Connect();
    db->ExecSQL("INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9199, "
                "'BROKEN_C', 'C', 'SELECT I.NOSUCH FROM T_ITEM I')");
    db->Transaction().Commit();
    TestCacheSession again;
    try {
        test::BuildCache(*db, again);
        ADD_FAILURE() << "the build went through";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message().find("NOSUCH"), std::string::npos) << error.Message();
        EXPECT_NE(error.Message().find(" (BROKEN_C)"), std::string::npos) << error.Message();
    }
    db->ExecSQL("DELETE FROM Orv$CachedQuery WHERE ID = 9199");
    db->Transaction().Commit();
}

// The blob form follows the meta version: LZH below 30, zlib from 30; both
// hold exactly the memory-database stream of the built cache.
TEST_F(CacheBuildTest, StoredBlobFormFollowsTheMetaVersion) {
    for (const int32_t meta : {29, 30}) {
        SCOPED_TRACE(meta);
        TestCacheSession session;
        session.Meta = meta;
        test::BuildCache(*fDB, session);
        TMemoryStream saved;
        session.Cache->SaveToStream(saved);
        auto rows = fDB->Transaction().ExecQry(
            "SELECT FIRST 1 Data, Digest FROM Orv$MemDB WHERE Identifier = 'CACHEDB' ORDER BY Version DESC");
        TMemoryStream blob;
        rows->Fields(0).SaveToStream(blob);
        const std::string bytes = blob.ToString();
        ASSERT_GT(bytes.size(), 4u);
        std::string stream;
        if (meta == 29) {
            stream = LZHUnpack(bytes);
            int32_t size;
            std::memcpy(&size, bytes.data(), 4);
            EXPECT_EQ(size, static_cast<int32_t>(stream.size()));
        } else {
            EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x78); // RFC 1950 header, deflate, 32 KiB window
            EXPECT_EQ((static_cast<uint8_t>(bytes[0]) * 256 + static_cast<uint8_t>(bytes[1])) % 31, 0);
            stream = UnpackMemDBStream(bytes, false);
        }
        EXPECT_EQ(rows->Fields(1).AsString(), MemDBDigest(stream));
        // the unpacked blob is a plain memory-database stream
        TBytesStream input(stream);
        std::unique_ptr<TcmDatabase> plain = TcmDatabase::LoadFromStream(input);
        TMemoryStream again;
        plain->SaveToStream(again);
        EXPECT_TRUE(again.ToString() == saved.ToString());
        // the reader must follow the same rule
        rows->Close();
        EXPECT_THROW(RetrieveMemDBFromDatabaseOrFile(false, true, {}, nullptr, meta >= 30, "cachedb",
                                                     &fDB->Transaction(), -1),
                     ECacheDBDamaged);
    }
}

// In development mode a build with Ctrl and Alt held writes the system
// mapping unit; either key alone does not.
TEST_F(CacheBuildTest, CtrlAndAltWriteTheMappingUnitInDevelopmentMode) {
    test::TempFolder folder("vor-mapping");
    const std::string unit = folder.File("_lCacheDBMapping.hpp");
    for (const TShiftState keys : {TShiftState(ssCtrl), TShiftState(ssAlt), TShiftState(ssCtrl | ssAlt)}) {
        TestCacheSession session;
        session.Development = true;
        auto transaction = fDB->CreateTransaction();
        auto build = std::make_unique<TcCreateCacheDB>(*transaction, session);
        build->MappingFolder = folder.Path();
        TcAlgorithms algorithms;
        algorithms.AddAlgorithm(std::move(build));
        algorithms.Run(keys);
        EXPECT_EQ(std::filesystem::exists(unit), keys == (ssCtrl | ssAlt)) << int(keys);
    }
    std::ifstream file(unit);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("inline int32_t tblCACHEDQUERY = -1;"), std::string::npos);
    EXPECT_EQ(text.find("ITEMS_C"), std::string::npos); // cached-query tables stay out
}

// Check messages of the session: fatal ones stop a user's build with a message,
// others are put as a question; stopping rolls everything back.
TEST_F(CacheBuildTest, CheckMessagesStopTheBuildAndNothingIsStored) {
    struct TCheckingSession : TestCacheSession {
        bool Silent() const override { return false; }
        void CreateAppCache_ExecuteChecks(TcTransaction&, std::vector<std::string>& aMessages,
                                          bool& aFatal) override {
            aMessages = {"first", "second"};
            aFatal = Fatal;
        }
        bool Confirm(const std::string& aQuestion) override {
            Asked = aQuestion;
            return Answer;
        }
        void ShowMessage(const std::string& aText) override { Shown = aText; }
        bool Fatal = false;
        bool Answer = false;
        std::string Asked, Shown;
    };
    auto rows = [&] { return fDB->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$MemDB"); };
    const int32_t before = rows();
    auto run = [&](TCheckingSession& aSession) {
        auto transaction = fDB->CreateTransaction();
        TcAlgorithms algorithms;
        algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, aSession));
        EXPECT_THROW(algorithms.Run(), EAbort);
        EXPECT_TRUE(algorithms.Finished());
    };
    TCheckingSession fatal;
    fatal.Fatal = true;
    run(fatal);
    EXPECT_EQ(fatal.Shown, "Cannot continue before these errors are removed:\r\nfirst\r\nsecond\r\n");
    TCheckingSession question;
    run(question);
    EXPECT_EQ(question.Asked, "first\r\nsecond\r\nContinue?");
    fDB->Transaction().Commit(true);
    EXPECT_EQ(rows(), before);
    TCheckingSession yes;
    yes.Answer = true;
    test::BuildCache(*fDB, yes);
    fDB->Transaction().Commit(true);
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(BuildTableSelect(yes.Cache.get(), "T_ITEM"), "SELECT ID, NAME, KIND FROM T_ITEM");
    EXPECT_EQ(BuildTableSelect(yes.Cache.get(), "NO_TABLE"), "");
    EXPECT_EQ(BuildTableSelect(nullptr, "T_ITEM"), "");
}

TEST(MetadataUtilities, DisplayDefaultsAndNames) {
    EXPECT_EQ(DefaultDisplayFormat(ldDecimal, 10, 2), "##,###,##0.00");
    EXPECT_EQ(DefaultDisplayFormat(ldDecimal, 3, 2), "0.00");
    EXPECT_EQ(LimitIdentifierLength(std::string(40, 'A')), std::string(31, 'A'));
    EXPECT_EQ(LanguageCode(lNL), "NL");
    EXPECT_EQ(LanguageFromCode("nl"), lNL);
    EXPECT_EQ(LanguageFromCode("DE"), lEN);
}

} // namespace
} // namespace vor
