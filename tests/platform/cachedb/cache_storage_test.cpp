// Storing the cache in Orv$MemDB and the cache files, and refusing damaged
// or unproven copies.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "cachedb_fixture.hpp"
#include "core/exceptions.hpp"
#include "platform/cachedb/cache_storage.hpp"

namespace vor {
namespace {

using test::TempFolder;
using test::TestCacheSession;

class CacheStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        fDB = test::CacheFixtureDatabase().Connect();
        fDB->ExecSQL("DELETE FROM Orv$MemDB");
        fDB->Transaction().Commit(false);
        TestCacheSession session;
        test::BuildCache(*fDB, session); // meta version 33: zlib
        fFiles = {fFolder.File("target.cache"), fFolder.File("shared.cache")};
    }
    std::unique_ptr<TcmDatabase> Retrieve(bool aUseFiles, bool aUseDatabase, int32_t aTarget = 0) {
        auto transaction = fDB->CreateTransaction();
        const TcmCustomClassDefinitions definitions = TcCacheDB::ClassDefinitions();
        return RetrieveMemDBFromDatabaseOrFile(aUseFiles, aUseDatabase, fFiles, &definitions, false,
                                               "cachedb", transaction.get(), aTarget);
    }
    TDateTime NewestVersion() {
        return fDB->Transaction().ExecQry("SELECT MAX(Version) FROM Orv$MemDB")->Fields(0).AsDateTime();
    }
    static std::string Read(const std::string& aFile) {
        std::ifstream in(aFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& aFile, const std::string& aBytes, TDateTime aTime) {
        std::ofstream(aFile, std::ios::binary) << aBytes;
        SetCacheFileTime(aFile, aTime);
    }
    void SpoilBlob() {
        fDB->ExecSQL("UPDATE Orv$MemDB SET Data = 'spoilt'");
        fDB->Transaction().Commit(false);
    }

    TempFolder fFolder{"vor-cachefiles"};
    std::unique_ptr<TcDatabase> fDB;
    std::vector<std::string> fFiles;
};

TEST_F(CacheStorageTest, BlobIsCopiedToTheTargetFileAndTheFileIsUsedNextTime) {
    std::unique_ptr<TcmDatabase> first = Retrieve(true, true);
    ASSERT_NE(dynamic_cast<TcCacheDB*>(first.get()), nullptr);
    const std::string file = Read(fFiles[0]);
    ASSERT_FALSE(file.empty());
    EXPECT_LT(std::fabs(CacheFileTime(fFiles[0]) - NewestVersion()), 1.0 / 86400 / 100);
    // the next login reads the file: the blob is not needed any more
    SpoilBlob();
    std::unique_ptr<TcmDatabase> second = Retrieve(true, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->TableByIdentifier("ITEMS_C"), nullptr);
    // without the file, the spoilt blob is refused
    std::remove(fFiles[0].c_str());
    EXPECT_THROW(Retrieve(true, true), ECacheDBDamaged);
}

TEST_F(CacheStorageTest, AFileIsTrustedOnlyWhenItsContentMatchesTheRow) {
    std::unique_ptr<TcmDatabase> original = Retrieve(true, true);
    const std::string good = Read(fFiles[0]);
    const TDateTime version = NewestVersion();
    // the right time on other content (a valid stream of another database)
    TcmDatabase other;
    other.CreateTable("ORV$CACHEDQUERY")->AddColumn(mdtNumeric, "ID");
    TMemoryStream forged;
    other.SaveToStream(forged);
    struct Case {
        const char* Name;
        std::string Content;
    };
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 1;
    for (const Case& c : {Case{"forged", forged.ToString()}, Case{"flipped", flipped},
                          Case{"truncated", good.substr(0, good.size() - 1)}}) {
        SCOPED_TRACE(c.Name);
        Write(fFiles[0], c.Content, version);
        std::unique_ptr<TcmDatabase> loaded = Retrieve(true, true);
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(loaded->TableByIdentifier("ITEMS_C"), nullptr); // from the blob
        EXPECT_TRUE(Read(fFiles[0]) == good);                     // and the target rewritten
    }
    // a current copy elsewhere is taken and copied to the target with the row's time
    std::remove(fFiles[0].c_str());
    Write(fFiles[1], good, version);
    SpoilBlob();
    ASSERT_NE(Retrieve(true, true), nullptr);
    EXPECT_TRUE(Read(fFiles[0]) == good);
    EXPECT_LT(std::fabs(CacheFileTime(fFiles[0]) - version), 1.0 / 86400 / 100);
}

TEST_F(CacheStorageTest, WithoutDatabaseTheNewestFileIsUsed) {
    Retrieve(true, true);
    const std::string good = Read(fFiles[0]);
    std::remove(fFiles[0].c_str());
    Write(fFiles[1], good, 45000.5);
    ASSERT_NE(Retrieve(true, false), nullptr);
    EXPECT_TRUE(Read(fFiles[0]) == good);
    EXPECT_LT(std::fabs(CacheFileTime(fFiles[0]) - 45000.5), 1e-6); // keeps its own time
    // a newest file that does not load leaves no copy at the target, not even a half one
    std::remove(fFiles[0].c_str());
    Write(fFiles[1], good.substr(0, good.size() / 2), 45001.5);
    EXPECT_THROW(Retrieve(true, false), ECacheDBDamaged);
    EXPECT_EQ(CacheFileTime(fFiles[0]), 0);
    EXPECT_EQ(CacheFileTime(fFiles[0] + ".tmp"), 0);
    std::remove(fFiles[1].c_str());
    try {
        Retrieve(true, false);
        FAIL();
    } catch (const EInternal& error) {
        EXPECT_NE(std::string(error.what()).find("No database access allowed but no MemDB in file found."),
                  std::string::npos);
    }
    EXPECT_THROW(Retrieve(true, true, 2), EDeveloper); // "Store location index exceeds Store locations"
    // a target that cannot be written does not stop the load
    fFiles[0] = fFolder.File("missing/target.cache");
    EXPECT_NE(Retrieve(true, true), nullptr);
    fFiles[0] = fFolder.File("target.cache");
    // with target -1 nothing is written
    ASSERT_NE(Retrieve(true, true, -1), nullptr);
    EXPECT_EQ(CacheFileTime(fFiles[0]), 0);
}

TEST_F(CacheStorageTest, LaterRowWinsAndPruningKeepsThree) {
    TestCacheSession session;
    auto transaction = fDB->CreateTransaction();
    TcCacheDB small;
    small.CreateTable("MARKER")->AddColumn(mdtNumeric, "ID");
    for (int i = 0; i < 3; ++i)
        StoreMemDBInDatabase(*transaction, "CACHEDB", small, false, false);
    transaction->Commit(false);
    EXPECT_EQ(fDB->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$MemDB"), 4);
    std::unique_ptr<TcmDatabase> latest = Retrieve(false, true);
    EXPECT_NE(latest->TableByIdentifier("MARKER"), nullptr);
    PruneStoredMemDB(*transaction, "cachedb");
    transaction->Commit(false);
    EXPECT_EQ(fDB->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$MemDB"), 3);
    StoreMemDBInDatabase(*transaction, "CACHEDB", small, false, true);
    transaction->Commit(false);
    EXPECT_EQ(fDB->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$MemDB"), 1);
}

// Every prefix and thousands of single-bit flips of a stored cache are
// refused, in both blob forms, without a crash and without a half-loaded result.
TEST(StoredCacheDamage, EveryPrefixAndBitFlipIsRefused) {
    TcCacheDB db;
    TcmTable* table = db.CreateTable("T");
    table->AddColumn(mdtNumeric, "ID");
    table->AddColumn(mdtVarChar, "NAME", 40);
    table->AddColumn(mdtMemo, "NOTE");
    table->AddIndex("PK", true, {0});
    for (int i = 0; i < 40; ++i)
        table->Add({std::to_string(i), "name " + std::to_string(i), std::string(i, 'x')});
    TMemoryStream saved;
    db.SaveToStream(saved);
    const std::string stream = saved.ToString();
    const std::string digest = MemDBDigest(stream);
    std::mt19937 random(1234);
    for (const bool lzh : {true, false}) {
        SCOPED_TRACE(lzh ? "LZH" : "zlib");
        const std::string blob = PackMemDBStream(stream, lzh);
        std::string out;
        ASSERT_NE(LoadStoredMemDB(blob, lzh, digest, nullptr, out), nullptr);
        int refused = 0;
        for (size_t length = 0; length < blob.size(); ++length) {
            try {
                LoadStoredMemDB(blob.substr(0, length), lzh, digest, nullptr, out);
            } catch (const ECacheDBDamaged&) {
                ++refused;
            }
        }
        EXPECT_EQ(refused, static_cast<int>(blob.size()));
        // a flip either is refused or lies in bits the coder ignores (the
        // padding after the last code), and then the content is intact
        int intact = 0;
        refused = 0;
        for (int flip = 0; flip < 2000; ++flip) {
            std::string damaged = blob;
            const size_t bit = random() % (damaged.size() * 8);
            damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
            try {
                std::unique_ptr<TcmDatabase> loaded = LoadStoredMemDB(damaged, lzh, digest, nullptr, out);
                if (out == stream && loaded->TableByIdentifier("T")->Count() == 40) ++intact;
            } catch (const ECacheDBDamaged&) {
                ++refused;
            }
        }
        EXPECT_EQ(refused + intact, 2000);
        EXPECT_LT(intact, 100);
    }
    // the plain stream loader (rows stored without a digest) refuses every
    // prefix on its own, and survives flipped bits: a refusal or a database
    for (size_t length = 0; length < stream.size(); ++length)
        EXPECT_THROW(LoadMemDBStream(stream.substr(0, length), nullptr, "test"), ECacheDBDamaged) << length;
    for (int flip = 0; flip < 2000; ++flip) {
        std::string damaged = stream;
        const size_t bit = random() % (damaged.size() * 8);
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
        try {
            EXPECT_NE(LoadMemDBStream(damaged, nullptr, "test"), nullptr);
        } catch (const ECacheDBDamaged&) {
        }
    }
}

} // namespace
} // namespace vor
