// Page-hit statistics written to a real statistics database, the host-name
// resolver's time limit, and the limit on new sessions per address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "db/db_pools.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

//! Waits until aDone holds (at most 10 s).
template <typename T> bool WaitFor(T aDone) {
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class PageHits : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFirebirdDataSetLayer();
        fDatabase = std::make_unique<test::PlatformDatabase>();
        auto connection = fDatabase->Connect();
        connection->Transaction().ExecSQL(
            "CREATE TABLE PageHit (Pagename VARCHAR(80), DateTime_Insertion TIMESTAMP, Website INTEGER, "
            "RemoteAddress VARCHAR(80), RemoteHost VARCHAR(250), Referer VARCHAR(1024), Useragent "
            "VARCHAR(250), "
            "Session_ VARCHAR(60), IsSearchEngine CHAR(1))");
        connection->Transaction().Commit(false);
        fPools.RegisterDBPool("Stats", "", TcDatabase_IBX::Class(), 1, fDatabase->Path(), test::kFixtureLogin,
                              test::kFixturePassword, "", 10);
        fRoot = fs::path(fDatabase->Folder()) / "site";
        fs::create_directories(fRoot);
        std::ofstream(fRoot / "data.bin") << std::string(100, 'x');
        std::ofstream(fRoot / "photo.JPG") << std::string(100, 'x');
        fManager = std::make_unique<TcWebManager>(&fPools, false);
        fManager->SetHostNameLookup([](const std::string& aAddress) {
            return aAddress == "192.0.2.1" ? std::string("visitor.example") : std::string();
        });
        fManager->AddSite(
            std::make_unique<TcWebSite>("counted", "counted.example", "", "", fRoot.string(), 7));
        fManager->AddSite(
            std::make_unique<TcWebSite>("uncounted", "other.example", "", "", fRoot.string(), 0));
        fManager->SetStatsDBPoolName("Stats");
    }
    void TearDown() override {
        fManager.reset();
        fPools.CheckFlush(true);
    }
    std::unique_ptr<TcWebConnection> Connection(int aSite, const std::string& aAddress) {
        auto connection = std::make_unique<TcWebConnectionScriptable>(*fManager, fManager->Site(aSite));
        connection->fClientIP = aAddress;
        connection->fUserAgent = "Mozilla/5.0";
        connection->fDocument = connection->fPath = "/page.html";
        return connection;
    }
    //! Waits for the resolver to hand on aCount hits, then writes them.
    void Flush(int aCount) {
        EXPECT_TRUE(WaitFor([&] { return fManager->StatsPageHits().Count() >= aCount; }));
        fManager->StatsPageHits().Flush();
    }
    std::vector<std::string> Rows() {
        auto connection = fDatabase->Connect();
        return test::QueryRows(*connection, "SELECT Pagename, Website, RemoteAddress, RemoteHost, "
                                            "CHAR_LENGTH(Referer), Useragent, IsSearchEngine FROM PageHit "
                                            "ORDER BY Pagename");
    }

    std::unique_ptr<test::PlatformDatabase> fDatabase;
    TcDBPools fPools;
    fs::path fRoot;
    std::unique_ptr<TcWebManager> fManager;
};

TEST_F(PageHits, HitsOfPagesAndWholeFilesAreWrittenToTheStatisticsDatabase) {
    TStringList ignored;
    ignored.Add(".jpg");
    fManager->SetIgnorePageHitFileExtensions(ignored);

    auto visitor = Connection(0, "192.0.2.1");
    visitor->fReferer = std::string(2000, 'r');
    fManager->StatsPageHit(*visitor, "news");
    fManager->StatsPageHit(*Connection(1, "192.0.2.1"), "not counted"); // its site has no number
    auto unknown = Connection(0, "192.0.2.2");
    unknown->fUserAgent = std::string(300, 'a');
    fManager->StatsPageHit(*unknown, std::string(100, 'p'));
    // a page run counts under its identifier, a whole file under its name
    auto page = Connection(0, "192.0.2.1");
    auto scripter = CreateWebScripter("shop", *page, nullptr);
    scripter->HTML().SetText("<html></html>");
    scripter->Execute();
    Connection(0, "192.0.2.1")->SendFile((fRoot / "data.bin").string(), false);
    Connection(0, "192.0.2.1")->SendFile((fRoot / "photo.JPG").string(), false);
    auto part = Connection(0, "192.0.2.1");
    part->fRanges = *ParseRangeHeader("bytes=0-9");
    part->SendFile((fRoot / "data.bin").string(), false);
    Flush(5);

    std::string agent = "Mozilla/5.0";
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "data.bin|7|192.0.2.1|visitor.example|0|" + agent + "|N",
                          "news|7|192.0.2.1|visitor.example|1024|" + agent + "|N",
                          std::string(80, 'p') + "|7|192.0.2.2|<null>|0|" + std::string(250, 'a') + "|N",
                          "shop|7|192.0.2.1|visitor.example|0|" + agent + "|N",
                      }));
    EXPECT_EQ(fManager->StatsPageHits().Count(), 0);
}

TEST_F(PageHits, WithoutAStatisticsPoolTheHitsAreDropped) {
    for (const char* pool : {"", "NoSuchPool"}) {
        SCOPED_TRACE(pool);
        fManager->SetStatsDBPoolName(pool);
        fManager->StatsPageHit(*Connection(0, "192.0.2.1"), "news");
        if (*pool) {
            Flush(1);
        } else {
            // without a pool a hit is not even kept until the next flush
            EXPECT_TRUE(WaitFor([&] { return fManager->PageHitDNSResolver().Pending() == 0; }));
            std::this_thread::sleep_for(100ms); // the resolver hands a hit on after it left its queue
        }
        EXPECT_EQ(fManager->StatsPageHits().Count(), 0);
    }
    EXPECT_TRUE(Rows().empty());
}

TEST_F(PageHits, TheResolverTimeLimitHoldsWhenDNSDoesNotAnswer) {
    // a resolver that never answers until the test ends
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto asked = std::make_shared<std::atomic<int>>(0);
    fManager->SetHostNameLookup([released, asked](const std::string&) {
        ++*asked;
        released.wait();
        return std::string("too.late");
    });
    fManager->SetResolveTimeLimit(300ms);

    auto start = std::chrono::steady_clock::now();
    auto first = Connection(0, "198.51.100.7");
    TcWebSession* session = fManager->GetSession(*first); // a new session asks for its host name
    ASSERT_NE(session, nullptr);
    fManager->StatsPageHit(*first, "news");
    fManager->StatsPageHit(*Connection(0, "198.51.100.7"), "more");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms); // the request never waited
    Flush(2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"more|7|198.51.100.7|<null>|0|Mozilla/5.0|N",
                                                "news|7|198.51.100.7|<null>|0|Mozilla/5.0|N"}));
    EXPECT_EQ(asked->load(), 1); // an address that did not answer is not asked again
    EXPECT_EQ(session->GetClientHost(), "unknown");

    // a flood of new addresses fills the queue to its limit, and no further
    auto flood = Connection(0, "");
    for (size_t i = 0; i < kMaxQueuedHits + 50; ++i) {
        flood->fClientIP = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                           std::to_string(i % 256);
        fManager->StatsPageHit(*flood, "flood");
    }
    EXPECT_LE(fManager->PageHitDNSResolver().Pending(), static_cast<int>(kMaxQueuedHits));
    EXPECT_GE(fManager->StatsPageHits().Count(), 40); // what did not fit went on without a look-up
    fManager->SetStatsDBPoolName("");                 // the flood is not written
    release->set_value();
}

TEST(AddressLimits, AFloodOfAddressesKeepsABoundedTableAndTheRefusedStayRefused) {
    TcWebManager manager(nullptr, false);
    for (int i = 0; i < 10; ++i)
        manager.AddInvalidAccess("203.0.113.9");
    ASSERT_TRUE(manager.IsAddressBlocked("203.0.113.9"));
    // one point from each of ever new addresses (a client rotating through a network)
    for (size_t i = 0; i < kMaxPenaltyAddresses + 1000; ++i)
        manager.AddInvalidAccess("2001:db8::" + std::to_string(i));
    EXPECT_LE(manager.PenaltyAddressCount(), static_cast<int>(kMaxPenaltyAddresses));
    EXPECT_TRUE(manager.IsAddressBlocked("203.0.113.9"));
    for (int i = 0; i < 10; ++i) // a new abuser is still counted and refused
        manager.AddInvalidAccess("198.51.100.4");
    EXPECT_TRUE(manager.IsAddressBlocked("198.51.100.4"));

    // the counters of new sessions per address likewise
    TcIPAddressConnections counters;
    for (int i = 0; i < 25; ++i)
        counters.CanStartNewSession("203.0.113.7");
    for (size_t i = 0; i < kMaxCountedAddresses + 1000; ++i)
        EXPECT_TRUE(counters.CanStartNewSession("2001:db8::" + std::to_string(i)));
    EXPECT_LE(counters.Count(), static_cast<int>(kMaxCountedAddresses));
    EXPECT_FALSE(counters.CanStartNewSession("203.0.113.7")); // over its limit, it stays counted
}

TEST(AddressLimits, TheTwentiethNewSessionBlocksTheAddressFromItsNextRequest) {
    TcWebManager manager(nullptr, false);
    manager.SetHostNameLookup([](const std::string&) { return std::string(); });
    manager.AddSite(std::make_unique<TcWebSite>("demo", fs::temp_directory_path().string()));
    int agent = 0; // another agent each time: one browser's first requests would share a session
    auto request = [&](const std::string& aAddress) {
        TcWebConnectionScriptable connection(manager, manager.Site(0));
        connection.fClientIP = aAddress;
        connection.fUserAgent = "Mozilla/5.0 " + std::to_string(++agent);
        return manager.GetSession(connection);
    };
    std::set<TcWebSession*> sessions;
    for (int i = 1; i <= 20; ++i) {
        TcWebSession* session = request("203.0.113.5");
        ASSERT_NE(session, nullptr);
        EXPECT_FALSE(session->IsBlockedAccessSession()) << i;
        sessions.insert(session);
        EXPECT_EQ(manager.IsAddressBlocked("203.0.113.5"), i == 20) << i;
    }
    EXPECT_EQ(sessions.size(), 20u);
    TcWebSession* blocked = request("203.0.113.5");
    EXPECT_TRUE(blocked->IsBlockedAccessSession());
    // a blocked address is refused everything
    TcWebConnectionScriptable refused(manager, manager.Site(0));
    refused.fClientIP = "203.0.113.5";
    EXPECT_FALSE(refused.CheckAccess(manager.Site(0)->RootFolder() + "/index.html", false));
    // other addresses go on, and the machine itself is never blocked
    EXPECT_FALSE(request("203.0.113.6")->IsBlockedAccessSession());
    for (int i = 0; i < 25; ++i)
        EXPECT_FALSE(request("127.0.0.1")->IsBlockedAccessSession());
    EXPECT_FALSE(manager.IsAddressBlocked("127.0.0.1"));
    // the windows of 2 minutes are still open: a flush keeps them
    manager.IPAddressConnections().Flush();
    EXPECT_EQ(manager.IPAddressConnections().Count(), 3);
}

} // namespace
} // namespace vor
