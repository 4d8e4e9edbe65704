// The cache database at login: a non-development user's session takes the
// stored cache, from the cache file once it has one, and a damaged copy is
// built again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cachedb_fixture.hpp"
#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/session_cache_db.hpp"

namespace vor {
namespace {

// Keeps the shown messages in the order they came, so a test can check what the user was told
// without a window.
class TRecordingPresenter : public TcHeadlessPresenter {
public:
    void ShowMessage(const std::string& aMessage) override { Messages.push_back(aMessage); }
    std::vector<std::string> Messages;
};

class TTestSession : public TcBaseSession {
public:
    // The folder comes into being when the session first asks for it. A login that stops earlier
    // leaves no folder, which the refused login below accepts as well as an empty one.
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

class SessionCacheTest : public ::testing::Test {
protected:
    // The platform database is shared by the tests while the folder is the fixture's own. The
    // stored cache is therefore deleted and committed before a new one is built, so a row spoilt
    // by one test cannot reach the next.
    void SetUp() override {
        RegisterFirebirdSession();
        RegisterCacheDB();
        test::PlatformDatabase& platform = test::CacheFixtureDatabase();
        fIni = fFolder.File("project.ini");
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + platform.Path() +
                             "\n[Cache]\nCacheInFile=1\n",
                         fIni, false);
        auto db = platform.Connect();
        db->ExecSQL("DELETE FROM Orv$MemDB");
        db->Transaction().Commit(false);
        test::TestCacheSession builder;
        test::BuildCache(*db, builder);
    }
    // Folder, presenter and ini settings have to be in place before the session's Login runs. The
    // session gets a pointer to the fixture's presenter, so it must end before the fixture does;
    // an exception of the login passes through to the test.
    std::unique_ptr<TTestSession> Login() {
        auto session = std::make_unique<TTestSession>();
        session->CacheFolder = fFolder.File("cache");
        session->SetPresenter(&fPresenter);
        session->SetIniFileName(fIni);
        session->LoadIniSettings();
        session->Login(test::kFirstUserName, "any", "Application");
        return session;
    }
    // Works on a connection of its own and commits, so a session that logs in afterwards sees the
    // change.
    void Exec(const std::string& aSQL) {
        auto db = test::CacheFixtureDatabase().Connect();
        db->ExecSQL(aSQL);
        db->Transaction().Commit(false);
    }
    // Dereferences the session's cache, so callers check CacheDB() for null first. A cache of
    // another class raises std::bad_cast.
    static TcCacheDB& CacheOf(TcBaseSession& aSession) {
        return dynamic_cast<TcSessionCacheDB&>(*aSession.CacheDB()).CacheDatabase();
    }

    test::TempFolder fFolder{"vor-sessioncache"};
    std::string fIni;
    TRecordingPresenter fPresenter;
};

// The first session ends with its block, before the tables are changed, and the second login then
// has three possible sources that differ: the file, the spoilt blob and the edited system tables.
TEST_F(SessionCacheTest, NextLoginTakesTheCacheFileWithoutReadingTheSystemTables) {
    {
        auto first = Login();
        ASSERT_NE(first->CacheDB(), nullptr);
        EXPECT_FALSE(first->InDevelopmentMode());
        EXPECT_EQ(CacheOf(*first).GetCachedQueryByIdentifier("ITEMS_C")->GetValue("2", nullptr), "apple");
        EXPECT_EQ(first->GetRegistryValue("VORLANE", "METAVERSION", false, true), "34");
    }
    // The file is named after the running program: /bin/cache_tests would give cache_tests.dat in
    // the cache folder.
    const std::string file =
        fFolder.File("cache") + "/" +
        std::filesystem::path(ProgramFileName()).filename().replace_extension(".dat").string();
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // the system tables and the blob change, the stored version does not:
    // what the second login sees comes from the file
    Exec("UPDATE Orv$CachedQueryFixedRow SET DisplayValue = 'changed' WHERE ID = 9502");
    Exec("UPDATE Orv$MemDB SET Data = 'spoilt'");
    auto second = Login();
    ASSERT_NE(second->CacheDB(), nullptr);
    // A cache built again from the tables would say "changed" here, and the spoilt blob could not
    // answer at all.
    EXPECT_EQ(CacheOf(*second).GetValue("KINDS_F", "1"), "a one");
    // the session's look-ups answer from it
    int32_t section = 0;
    // Starts as true, so the false expected below must have been written by the look-up. The
    // section is stored as VORLANE and asked for in small letters.
    bool live = true;
    EXPECT_TRUE(second->CacheDB()->FindRegistrySection("vorlane", section, live));
    EXPECT_FALSE(live);
    EXPECT_EQ(second->CacheDB()->UserRoles(second->User().ID),
              (std::vector<std::pair<std::string, int32_t>>{{"CLERK", 9701}}));
    // SetUp renews the stored cache but not the system tables, so the old text has to be put back
    // for later tests.
    Exec("UPDATE Orv$CachedQueryFixedRow SET DisplayValue = 'a one' WHERE ID = 9502");
}

// No cache file exists yet in the fixture's folder, so this login meets the spoilt blob itself.
TEST_F(SessionCacheTest, DamagedStoredCacheIsRefusedAndBuiltAgain) {
    Exec("UPDATE Orv$MemDB SET Data = 'spoilt'");
    auto session = Login();
    ASSERT_NE(session->CacheDB(), nullptr);
    EXPECT_EQ(CacheOf(*session).GetValue("KINDS_F", "2"), "b two");
    // Stops the test here when nothing was shown, since front() of an empty vector is undefined.
    ASSERT_FALSE(fPresenter.Messages.empty());
    EXPECT_NE(fPresenter.Messages.front().find("damaged"), std::string::npos) << fPresenter.Messages.front();
    EXPECT_NE(fPresenter.Messages.front().find("built again"), std::string::npos);
}

} // namespace
} // namespace vor

namespace vor {
namespace {

TEST_F(SessionCacheTest, ACommittedChangeOfATableFetchesItsCachedQueriesAgain) {
    auto session = Login();
    ASSERT_NE(session->CacheDB(), nullptr);
    TcmCachedQuery* items = CacheOf(*session).GetCachedQueryByIdentifier("ITEMS_C");
    ASSERT_NE(items, nullptr);
    // After this read the query counts as fetched, the state that the rollback must keep and the
    // commit must end.
    EXPECT_EQ(items->GetValue("2", nullptr), "apple");
    EXPECT_TRUE(items->Fetched());
    // A change that is rolled back changes nothing; a committed one does.
    session->CT().Log(0, 9001, TLogItemAction::liaEdit, "2");
    session->CT().Rollback(true);
    EXPECT_TRUE(items->Fetched());
    session->CT().Log(0, 9001, TLogItemAction::liaEdit, "2");
    session->CT().Commit(true);
    // The commit just marks the query as stale; the next GetValue fetches it again. The edit was
    // logged without changing a row, so the text is still "apple".
    EXPECT_FALSE(items->Fetched());
    EXPECT_EQ(items->GetValue("2", nullptr), "apple");
    EXPECT_TRUE(items->Fetched());
}

} // namespace
} // namespace vor

namespace vor::test {
namespace {

// A database newer than the program is refused before the cache is
// looked at: nothing is built, stored or written to a file.
TEST_F(SessionCacheTest, ALoginRefusedForItsMetaVersionWritesNothing) {
    // Opens a new connection for each count, so it sees what others have committed.
    auto count = [] {
        auto db = test::CacheFixtureDatabase().Connect();
        auto q = db->Transaction().CreateQry("SELECT COUNT(*) FROM Orv$MemDB");
        q->Execute();
        return q->Fields(0).AsInteger();
    };
    // SetUp has stored a cache; without this delete the count of 0 below could not show that the
    // login stored nothing.
    Exec("DELETE FROM Orv$MemDB");
    const std::string setVersion = "UPDATE Orv$RegistryKey SET Value2 = '%s' WHERE Name = 'METAVERSION' AND "
                                   "Orv$RegistrySection IN (SELECT ID FROM Orv$RegistrySection WHERE Name = "
                                   "'VORLANE')";
    Exec(Format(setVersion, {"35"}));
    // The destructor sets the version back however the test is left. Otherwise the shared database
    // would keep 35 and later logins would be refused.
    struct TRestore {
        std::function<void()> Run;
        ~TRestore() { Run(); }
    } restore{[&] { Exec(Format(setVersion, {"34"})); }};
    EXPECT_THROW(Login(), EUser);
    EXPECT_EQ(count(), 0);
    const std::string folder = fFolder.File("cache");
    // The existence test comes first because is_empty throws for a path that does not exist.
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

} // namespace
} // namespace vor::test
