// The page engine over the real server as clients that never keep a cookie,
// ask for made-up folders or carry another site's link meet it: what they
// make the server keep stays bounded, and a malformed link costs nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "http_client.hpp"
#include "site_files.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"
#include "webserver/page_document_handler.hpp"
#include "webserver/web_server.hpp"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

// Runs the real server over a temporary site with one scripted page and one static file. The
// requests travel over loopback, and the tests look into fManager afterwards to see what was kept.
class EngineBounds : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a string constant.
        char pattern[] = "/tmp/vor-enginebounds-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        WriteFile(fRoot / "hello.html", "<p><#Hello></p>");
        WriteFile(fRoot / "hello.hpas", "procedure Hello; begin EchoN('hello'); end;\nbegin end.");
        WriteFile(fRoot / "static.txt", "static");
        fManager = std::make_unique<TcWebManager>(nullptr, false);
        // Host names are answered with an empty string, which keeps the tests independent of a
        // name server.
        fManager->SetHostNameLookup([](const std::string&) { return std::string(); });
        // Loopback is declared the reversed proxy, so that X-Forwarded-For can give a request the
        // address of another visitor.
        fManager->SetReversedProxyIP4Hostname("127.0.0.1");
        fManager->ResolveReversedProxyIP();
        fManager->AddSite(std::make_unique<TcWebSite>("DEFAULT", fRoot.string()));
        fHandler = std::make_unique<TcPageDocumentHandler>(*fManager);
        TcWebHostSettings settings;
        // Port 0 leaves the choice to the system; Get asks the running server for the real one.
        settings.Port = 0;
        settings.Threads = 2;
        TcHostSite site;
        site.RootFolder = fRoot.string();
        fServer = std::make_unique<TcWebVorServer>(std::vector<TcHostSite>{site}, settings);
        fServer->SetDocumentHandler(fHandler.get());
        fServer->Start();
    }
    void TearDown() override {
        // The server holds a pointer to the handler and the handler was built on the manager, so
        // they go in this order.
        fServer.reset();
        fHandler.reset();
        fManager.reset();
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }
    HttpResponse Get(const std::string& aTarget, const std::string& aHeaders = {}) {
        return GetOnce(fServer->Port(), aTarget, aHeaders);
    }

    fs::path fRoot;
    std::unique_ptr<TcWebManager> fManager;
    std::unique_ptr<TcPageDocumentHandler> fHandler;
    std::unique_ptr<TcWebVorServer> fServer;
};

TEST_F(EngineBounds, MissingFilesInMadeUpFoldersDoNotGrowTheAccessListCache) {
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(Get("/made-up-" + std::to_string(i) + "/deeper/x.html").Status, 404);
    // A cache with an entry for each requested folder would hold at least 300 here.
    EXPECT_LE(fManager->Site(0)->CachedAccessListCount(), 4u);
    EXPECT_EQ(Get("/static.txt").Status, 200);
}

TEST_F(EngineBounds, AClientThatNeverKeepsItsCookieGetsBoundedSessions) {
    // each request with an agent of its own, never bringing the cookie back
    for (int i = 0; i < 300; ++i) {
        // A different agent each time keeps a request from being taken for an earlier client,
        // while the address stays the same, so the limit for one address has to hold.
        HttpResponse page = Get("/hello.html", "User-Agent: NoCookies/" + std::to_string(i) + "\r\n");
        ASSERT_EQ(page.Status, 200);
    }
    EXPECT_LE(fManager->SessionCount(), static_cast<int>(kMaxUnconfirmedSessionsPerAddress));
    // parallel first requests of one browser share one session and one cookie
    const int before = fManager->SessionCount();
    std::string cookie;
    for (int i = 0; i < 3; ++i) {
        HttpResponse page = Get("/hello.html", "User-Agent: Browser/1.0\r\n");
        const std::string set = page.Header("set-cookie");
        ASSERT_FALSE(set.empty());
        // Only the part before the first semicolon, name and value, is compared; the cookie's
        // attributes do not matter.
        if (cookie.empty()) cookie = set.substr(0, set.find(';'));
        EXPECT_EQ(set.substr(0, set.find(';')), cookie);
    }
    EXPECT_LE(fManager->SessionCount(), before + 1);
}

TEST_F(EngineBounds, AMalformedSessionParameterIsIgnoredAndCostsNothing) {
    // another site's <img src="http://this/hello.html?session=http://x"> for a visitor
    const std::string visitor = "X-Forwarded-For: 192.0.2.9\r\n";
    for (const char* target : {"/hello.html?session=http://x", "/hello.html?session=HTTP://evil.example/",
                               "/static.txt?session=%0d%0a", "/hello.html?session=zz"}) {
        SCOPED_TRACE(target);
        HttpResponse page = Get(target, visitor);
        EXPECT_EQ(page.Status, 200);
        EXPECT_FALSE(fManager->IsAddressBlocked("192.0.2.9"));
    }
    EXPECT_EQ(Get("/hello.html", visitor).Status, 200);
    EXPECT_EQ(Get("/static.txt", visitor).Status, 200);
}

TEST_F(EngineBounds, ASessionIdentifierFromALinkIsNeverSetAsTheVisitorsCookie) {
    HttpResponse first = Get("/hello.html", "User-Agent: Attacker/1.0\r\nX-Forwarded-For: 198.51.100.1\r\n");
    const std::string set = first.Header("set-cookie");
    ASSERT_EQ(set.rfind("SESSION=", 0), 0u);
    // "SESSION=" is 8 characters long, so the identifier is the 32 characters after it.
    const std::string id = set.substr(8, 32);
    HttpResponse victim =
        Get("/hello.html?session=" + id, "User-Agent: Victim/1.0\r\nX-Forwarded-For: 198.51.100.2\r\n");
    EXPECT_EQ(victim.Status, 200);
    // A cookie with another identifier, or none at all, would both pass; only the one from the
    // link must not come back.
    EXPECT_EQ(victim.Header("set-cookie").find(id), std::string::npos) << victim.Header("set-cookie");
}

} // namespace
} // namespace vor::test
