/*
 * Checks how a request is matched to a site, how name and address masks compare, and how the
 * access files of a folder tree decide who gets a file. The first two tests work on bare objects;
 * the others on a temporary folder tree that the fixture writes and then registers as a site. Each
 * request is played by a new connection whose client fields are set before CheckAccess, which
 * answers through its return value and through the redirect, realm and expiry it leaves on that
 * connection. Refusals are counted by the manager, so they outlast a connection but not a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

namespace fs = std::filesystem;

TEST(Sites, RequestsFindTheirSiteByHostAndPath) {
    TcWebSites sites;
    // One host field may name several hosts. The cases show that the blank after the comma, the
    // letter case and a port in the request make no difference.
    sites.Add(std::make_unique<TcWebSite>("intranet", "intranet, Intranet.example.org", "", "", "/srv/a"));
    sites.Add(std::make_unique<TcWebSite>("shop", "shop", "/shop", "", "/srv/b"));
    sites.Add(std::make_unique<TcWebSite>("shopadmin", "shop", "/admin", "", "/srv/c"));
    // Stored without brackets, yet a request for [::1]:80 must find it, so the port cannot be
    // split off at the first colon.
    sites.Add(std::make_unique<TcWebSite>("local", "::1", "", "", "/srv/d", 0, false));
    // Two sites without host and path fit every request; the later one must win as the fallback.
    // It also takes shop/other.html, whose host is known but whose path fits neither /shop nor
    // /admin.
    sites.Add(std::make_unique<TcWebSite>("first-default", "", "", "", "/srv/e"));
    sites.Add(std::make_unique<TcWebSite>("last-default", "", "", "", "/srv/f"));
    struct TCase {
        const char* Host;
        const char* Document;
        const char* Site; // nullptr: none
    } cases[] = {
        {"intranet:8080", "/x.html", "intranet"},
        {"INTRANET.example.org", "/", "intranet"},
        {"[::1]:80", "/", "local"},
        {"shop", "/SHOP/index.html", "shop"},
        {"shop", "/admin/users.html", "shopadmin"},
        {"shop", "/other.html", "last-default"},
        {"unknown", "/", "last-default"},
    };
    for (const auto& c : cases) {
        TcWebSite* site = sites.Find(c.Host, c.Document, true);
        ASSERT_NE(site, nullptr) << c.Host;
        EXPECT_EQ(site->Identifier(), c.Site) << c.Host << c.Document;
    }
    // With the last argument false the fallback sites do not count, so an unknown host finds
    // nothing.
    EXPECT_EQ(sites.Find("unknown", "/", false), nullptr);
    EXPECT_EQ(sites.FindIdentifier("SHOP")->Identifier(), "shop");

    TcWebSite& counted = *sites.Site(0);
    // Starts 10 below the restart mark: adding 5 leaves it 5 below, adding 6 more would pass the
    // mark by 1 and gives 0, so the excess is dropped, not carried over.
    counted.SetDataTransferTotalBytes(kDataTransferRestart - 10);
    counted.AddDataTransferTotalBytes(5);
    EXPECT_EQ(counted.DataTransferTotalBytes(), kDataTransferRestart - 5);
    counted.AddDataTransferTotalBytes(6);
    EXPECT_EQ(counted.DataTransferTotalBytes(), 0);
}

TEST(Sites, MasksMatchFileNamesAndAddresses) {
    // The rows hold the special cases: "*." takes only names without a dot, "*.*" takes noext
    // although it has none, and an empty mask takes x. A "?" stands for exactly one character, so
    // "?.css" refuses ab.css.
    struct TCase {
        const char* Mask;
        const char* Name;
        bool File; // file mask (case ignored) or address mask
        bool Matches;
    } cases[] = {
        {"*.html", "INDEX.HTML", true, true}, {"*.", "README", true, true},
        {"*.", "a.txt", true, false},         {"", "x", true, true},
        {"*.*", "noext", true, true},         {"report*.pdf", "report12.pdf", true, true},
        {"?.css", "ab.css", true, false},     {"127.0.0.*", "127.0.0.9", false, true},
        {"10.*", "127.0.0.1", false, false},  {"*", "::1", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.File ? MatchesFileMask(c.Mask, c.Name) : MatchesAddressMask(c.Mask, c.Name), c.Matches)
            << c.Mask << " " << c.Name;
}

class Access : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test runs at the same time out of each other's
        // folders.
        fRoot = fs::temp_directory_path() / ("voraccess-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fRoot);
        // The empty name creates the root itself.
        for (const char* folder : {"", "open", "private", "reports", "listed", "sub"})
            fs::create_directories(fRoot / folder);
        Write(".access", "[AllowedIPs]\n127.0.0.1=Y\n10.0.0.*=N\n");
        // Without inheritance the root's address list does not apply here, so a client that the
        // root would refuse gets in.
        Write("open/.access", "[Settings]\nInheritFromParent=N\n[Expire]\n*.html=0\n*.css=abc\n");
        // A redirect and a realm are both set, and after a failed login the realm takes
        // precedence.
        Write("private/.access", "[Settings]\nRedirectTo=/login.html\nRealm=Members\n[HTTP Authentication]\n"
                                 "ann=Secret\n");
        // The order of the masks matters: report1.pdf also fits *.pdf=N, but the line above it
        // decides and asks for Role=Admin. other.pdf falls to N, and page.html is left to *=Y.
        Write("reports/.access",
              "[Settings]\nRedirectTo=/denied.html\n[AllowedFiles]\nreport*.pdf=Role=Admin\n"
              "*.pdf=N\n*=Y\n[Redirect]\nold.html=/new.html\n");
        Write("listed/.access", "[Settings]\nBrowseDirectory=Y\n");
        fManager = std::make_unique<TcWebManager>(nullptr, false);
        fManager->AddSite(std::make_unique<TcWebSite>("demo", fRoot.string()));
    }
    void TearDown() override { fs::remove_all(fRoot); }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything reads it.
    void Write(const std::string& aName, const std::string& aText) { std::ofstream(fRoot / aName) << aText; }

    fs::path fRoot;
    std::unique_ptr<TcWebManager> fManager;
};

TEST_F(Access, RulesAsATableOfCases) {
    struct TCase {
        const char* File;
        const char* Client;
        const char* User;
        const char* Password;
        const char* Role; // session value Role, "" for none
        bool Allowed;
        const char* Redirect;
        const char* Realm;
    } cases[] = {
        {"index.html", "127.0.0.1", "", "", "", true, "", ""},
        {"index.html", "10.0.0.7", "", "", "", false, "", ""},
        {"sub/page.html", "127.0.0.1", "", "", "", true, "", ""},  // the root's address rule is inherited
        {"sub/page.html", "192.0.2.1", "", "", "", false, "", ""}, // nothing says Y for it
        {"open/page.html", "192.0.2.1", "", "", "", true, "", ""}, // InheritFromParent=N
        {"private/a.html", "127.0.0.1", "ann", "Secret", "", true, "", ""},
        {"private/a.html", "127.0.0.1", "ANN", "secret", "", false, "", "Members"}, // no redirect, realm set
        {"reports/report1.pdf", "127.0.0.1", "", "", "Admin", true, "", ""},
        {"reports/report1.pdf", "127.0.0.1", "", "", "Guest", false, "/denied.html", ""},
        {"reports/other.pdf", "127.0.0.1", "", "", "Admin", false, "/denied.html", ""},
        {"reports/page.html", "127.0.0.1", "", "", "", true, "", ""},
        {"reports/old.html", "127.0.0.1", "", "", "", false, "/new.html", ""},
        {"listed/", "127.0.0.1", "", "", "", true, "", ""},
        {"sub/", "127.0.0.1", "", "", "", false, "", ""},
    };
    for (const auto& c : cases) {
        // A new connection for each row, so that no redirect or realm is left over from the row
        // before.
        TcWebConnectionScriptable connection(*fManager, fManager->Site(0));
        connection.fClientIP = c.Client;
        connection.fAuthUserName = c.User;
        connection.fAuthPassword = c.Password;
        if (*c.Role) {
            auto* session = new TcWebSession(fManager.get(), c.Client, TcWebSession::NewSessionID());
            session->SetData("Role", c.Role);
            connection.SetSession(session, true);
        }
        std::string file = (fRoot / c.File).string();
        // A trailing slash asks for the folder itself: listed/ is allowed by BrowseDirectory=Y,
        // sub/ has no such setting and is refused.
        bool directory = file.back() == '/';
        EXPECT_EQ(connection.CheckAccess(file, directory), c.Allowed) << c.File << " " << c.Client;
        EXPECT_EQ(connection.fRedirect, c.Redirect) << c.File;
        EXPECT_EQ(connection.fAuthRealm, c.Realm) << c.File;
    }
}

TEST_F(Access, ExpiryComesFromTheFirstMatchingMask) {
    TcWebConnectionScriptable html(*fManager, fManager->Site(0));
    html.fClientIP = "127.0.0.1";
    EXPECT_TRUE(html.CheckAccess((fRoot / "open" / "a.html").string(), false));
    // Zero days gives the fixed date value 1.0, not the current time plus nothing.
    EXPECT_EQ(html.fExpires, 1.0); // already expired
    TcWebConnectionScriptable css(*fManager, fManager->Site(0));
    // No client address is needed, because the open folder does not inherit the address list.
    EXPECT_TRUE(css.CheckAccess((fRoot / "open" / "a.css").string(), false));
    // Dates count in days, so the tolerance of 0.001 is about 86 seconds.
    EXPECT_NEAR(css.fExpires - Now(), 1.0, 0.001); // "abc" counts as one day
    // The root inherits the default access text: pages for a day, the rest for a week.
    TcWebConnectionScriptable root(*fManager, fManager->Site(0));
    root.fClientIP = "127.0.0.1";
    EXPECT_TRUE(root.CheckAccess((fRoot / "logo.png").string(), false));
    EXPECT_NEAR(root.fExpires - Now(), 7.0, 0.001);
}

TEST_F(Access, RefusalsCountAgainstTheAddress) {
    for (int i = 0; i < 10; ++i) {
        // Asked before each refusal, so 0 to 9 refusals are shown not to block; the tenth, made in
        // the last pass, does.
        EXPECT_FALSE(fManager->IsAddressBlocked("10.0.0.9")) << i;
        TcWebConnectionScriptable c(*fManager, fManager->Site(0));
        c.fClientIP = "10.0.0.9";
        EXPECT_FALSE(c.CheckAccess((fRoot / "index.html").string(), false));
    }
    EXPECT_TRUE(fManager->IsAddressBlocked("10.0.0.9"));
    // A blocked address is refused before its rules are read.
    TcWebConnectionScriptable blocked(*fManager, fManager->Site(0));
    blocked.fClientIP = "10.0.0.9";
    // The open folder has no address rules, so only the block can explain this refusal.
    EXPECT_FALSE(blocked.CheckAccess((fRoot / "open" / "a.html").string(), false));
    fManager->AddInvalidAccess("127.0.0.1", 500);
    EXPECT_FALSE(fManager->IsAddressBlocked("127.0.0.1")); // this machine is never blocked
}

} // namespace
} // namespace vor
