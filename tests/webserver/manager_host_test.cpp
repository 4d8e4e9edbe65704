// The HTTP host with the page engine behind it, over the real server: the
// web manager's settings and sites are the host's, requests are judged by the
// access rules of their folders, and the byte limit per second holds the
// answers back without holding up the I/O thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/date_time.hpp"
#include "http_client.hpp"
#include "site_files.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"
#include "web/web_util.hpp"
#include "webserver/page_document_handler.hpp"
#include "webserver/web_server.hpp"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

// Runs every test against a real server on a loopback port, with a throwaway site folder, a
// manager and a page handler made afresh for each test. A test writes its files and sets the
// manager up, then calls Start, which gives the manager a site if it has none and hands the server
// the handler; requests go over sockets from there on. Some settings and files are changed after
// Start on purpose, to see them take hold while the server runs. The server holds the handler by
// raw pointer and the handler works on the manager, so the three are torn down in that order.
class ManagerHost : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/vor-managerhost-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fBase = pattern;
        fRoot = fBase / "site";
        WriteFile(fRoot / "index.html", "<html><body>home</body></html>");
        // The run of spaces gives compression something to gain, and the end mark lets a test see
        // that a plain body arrived up to its last line.
        WriteFile(fRoot / "style.css", "body { color: black; }\n" + std::string(300, ' ') + "/* end */\n");
        fManager = std::make_unique<TcWebManager>(nullptr, false);
        fHandler = std::make_unique<TcPageDocumentHandler>(*fManager);
    }
    void TearDown() override {
        // Reverse order of creation: the server goes first, as its threads may still call the
        // handler, and the folder goes last, when nothing serves from it any more.
        fServer.reset();
        fHandler.reset();
        fManager.reset();
        // With an error code remove_all reports a failure here instead of raising it, so a
        // leftover folder does not fail the test.
        std::error_code ignored;
        fs::remove_all(fBase, ignored);
    }
    //! A server whose only site of its own list is a decoy: the manager's sites must be served.
    TcWebVorServer& Start(int aThreads = 2, int aStopTimeoutSeconds = 30) {
        // Skipped when the test has loaded sites of its own; adding DEFAULT then would change the
        // list under test.
        if (fManager->SiteCount() == 0)
            fManager->AddSite(std::make_unique<TcWebSite>("DEFAULT", fRoot.string()));
        TcWebHostSettings settings;
        // Port 0 lets the system pick a free port; tests ask the running server for it through
        // Port().
        settings.Port = 0;
        settings.Threads = aThreads;
        settings.StopTimeoutSeconds = aStopTimeoutSeconds;
        TcHostSite decoy;
        decoy.RootFolder = (fBase / "decoy").string();
        // The decoy folder exists but stays empty, so an answer taken from it could not hold the
        // texts the tests look for.
        fs::create_directories(decoy.RootFolder);
        fServer = std::make_unique<TcWebVorServer>(std::vector<TcHostSite>{decoy}, settings);
        // Set before Start, so that no request can arrive while the handler is missing. The
        // fixture keeps the ownership.
        fServer->SetDocumentHandler(fHandler.get());
        fServer->Start();
        return *fServer;
    }
    // Needs Start to have run, as the port is read from the server.
    HttpResponse Get(const std::string& aTarget, const std::string& aHeaders = {}) {
        return GetOnce(fServer->Port(), aTarget, aHeaders);
    }

    fs::path fBase, fRoot;
    // Declared in order of dependence: members are destroyed in reverse, so the server would still
    // go before the handler and the manager.
    std::unique_ptr<TcWebManager> fManager;
    std::unique_ptr<TcPageDocumentHandler> fHandler;
    std::unique_ptr<TcWebVorServer> fServer;
};

// The first block takes the answers under the default settings; the same requests are then
// repeated with the settings switched off on the running server, without a restart.
TEST_F(ManagerHost, TheManagersSettingsChangedAtRunTimeChangeTheAnswers) {
    Start();
    const std::string gzip = "Accept-Encoding: gzip\r\n";
    {
        // One client for the whole block, because the block also checks that the connection stays
        // open between requests.
        HttpClient client(fServer->Port());
        auto first = client.Get("/style.css", gzip);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Header("content-encoding"), "gzip");
        // the default access text lets files other than pages be kept for a week
        const int64_t week = static_cast<int64_t>(std::time(nullptr)) + 10080 * 60;
        const std::string expires = first->Header("expires");
        // The server read its clock a moment before the test did, so the second may have changed
        // in between; one second either way is accepted.
        EXPECT_TRUE(expires == HttpDateText(week - 1) || expires == HttpDateText(week) ||
                    expires == HttpDateText(week + 1))
            << expires;
        const std::string control = first->Header("cache-control");
        ASSERT_EQ(control.rfind("max-age=", 0), 0u) << control;
        // substr(8) skips the eight characters of "max-age="; 604800 is the same week in seconds,
        // 10080 minutes times 60.
        EXPECT_NEAR(std::stol(control.substr(8)), 604800, 5);
        EXPECT_EQ(first->Header("connection"), "");
        // Sending the tag back must give 304, also for the compressed form of the file, as the
        // request again accepts gzip.
        auto again = client.Get("/style.css", gzip + "If-None-Match: " + first->Header("etag") + "\r\n");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Status, 304) << first->Header("etag") << " / " << again->Header("etag");
        // the same connection serves the next request
        auto second = client.Get("/robots.txt");
        ASSERT_TRUE(second);
        EXPECT_EQ(second->Status, 200);
        EXPECT_NE(second->Body.find("User-agent: *"), std::string::npos);
    }

    // The requests below repeat those of the first block, so a changed answer can come from these
    // four calls alone.
    fManager->SetEnableGZipCompression(false);
    fManager->SetConnectionKeepAliveTimeoutSeconds(0);
    fManager->SetGenerateAllowAllRobotsTxtOn404(false);
    fManager->SetGenerateEmptyFavIconIcoOn404(false);
    HttpClient client(fServer->Port());
    auto plain = client.Get("/style.css", gzip);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Status, 200);
    EXPECT_EQ(plain->Header("content-encoding"), "");
    EXPECT_NE(plain->Body.find("/* end */"), std::string::npos);
    // With a keep-alive time of 0 the answer has to announce the close, and the server then has to
    // carry it out.
    EXPECT_EQ(plain->Header("connection"), "Close");
    EXPECT_TRUE(client.WaitClosed(2000));
    // The site folder has no such file: the 200 in the first block was a generated answer, which
    // is now switched off.
    EXPECT_EQ(Get("/robots.txt").Status, 404);
    EXPECT_EQ(Get("/favicon.ico").Status, 404);

    // the forwarded address is believed from the manager's reverse proxy only
    WriteFile(fRoot / "office/.access", "[AllowedIPs]\n10.0.0.9=Y\n");
    WriteFile(fRoot / "office/memo.txt", "memo");
    const std::string forwarded = "X-Forwarded-For: 10.0.0.9\r\n";
    EXPECT_EQ(Get("/office/memo.txt", forwarded).Status, 403);
    fManager->SetReversedProxyIP4Hostname("127.0.0.1");
    fManager->ResolveReversedProxyIP();
    // Resolved a second time, so the answer below also shows that repeating the call keeps the
    // proxy's address in force.
    fManager->ResolveReversedProxyIP();
    EXPECT_EQ(Get("/office/memo.txt", forwarded).Body, "memo");
}

TEST_F(ManagerHost, TheSitesOfTheManagersSitesFileAreTheHostsSites) {
    WriteFile(fBase / "shop/index.html", "shop home");
    WriteFile(fBase / "blog/index.html", "blog home");
    TStringList sites;
    // DefaultSiteNr counts from 1, so 2 makes BLOG the site for hosts that no entry names.
    sites.SetText("[Websites]\nNrOfItems=2\nDefaultSiteNr=2\n"
                  "[Website 1]\nIdentifier=SHOP\nHosts=shop.example\nRootFolder=" +
                  (fBase / "shop").string() +
                  "\n"
                  "[Website 2]\nIdentifier=BLOG\nHosts=blog.example\nRootFolder=" +
                  (fBase / "blog").string() + "\n");
    // Has to come before Start, which adds the DEFAULT site when the manager's list is still
    // empty.
    fManager->InitializeWebSites(sites);
    Start();
    // Sends the request by hand on a connection of its own, because each call needs its own Host
    // line. A missing answer becomes a text that matches none of the expected bodies.
    const auto body = [this](const std::string& aHost) {
        HttpClient client(fServer->Port());
        client.Send("GET / HTTP/1.1\r\nHost: " + aHost + "\r\n\r\n");
        auto response = client.Read();
        return response ? response->Body : std::string("(no answer)");
    };
    EXPECT_EQ(body("shop.example"), "shop home");
    EXPECT_EQ(body("blog.example:10080"), "blog home");
    // an unknown host gets the default site, never the host's own list
    EXPECT_EQ(body("other.example"), "blog home");
}

TEST_F(ManagerHost, ProtectedFoldersAsATableOfCases) {
    WriteFile(fRoot / "members/.access",
              "[Settings]\nRealm=Members only\n[HTTP Authentication]\nann=s3cret\n");
    WriteFile(fRoot / "members/report.txt", "the report");
    // The tag X in the page is filled by procedure X of the script with the same base name, so the
    // text "members page" in an answer proves that the script ran.
    WriteFile(fRoot / "members/page.html", "<p><#X></p>");
    WriteFile(fRoot / "members/page.hpas", "procedure X;\nbegin\n  EchoN('members page');\nend;\nbegin end.");
    WriteFile(fRoot / "intranet/.access", "[AllowedIPs]\n10.*=Y\n");
    WriteFile(fRoot / "intranet/plan.txt", "the plan");
    WriteFile(fRoot / "moved/.access", "[Redirect]\n*.txt=/new/place.html\n");
    WriteFile(fRoot / "moved/old.txt", "old");
    WriteFile(fRoot / "open/.access", "[Settings]\nBrowseDirectory=Y\n");
    WriteFile(fRoot / "open/a.txt", "a");
    // No rules and no index page here: asking for the folder gives 403, while a file asked for by
    // name is still served.
    WriteFile(fRoot / "closed/b.txt", "b");
    Start();
    // The two logins differ in the case of one letter, so a comparison of passwords that ignored
    // case would let the second one in.
    const std::string login = "Authorization: Basic YW5uOnMzY3JldA==\r\n"; // ann:s3cret
    const std::string wrong = "Authorization: Basic YW5uOlMzY3JldA==\r\n"; // ann:S3cret
    struct Case {
        std::string Target, Headers;
        int Status;
        std::string BodyPart; //!< "" = not checked
    };
    // Each protected target is asked with and without the login. The missing file shows why the
    // order matters: 401 comes before 404, so a stranger can't learn which names exist. The rules
    // file itself is 404 even for someone logged in.
    const Case cases[] = {
        {"/members/report.txt", "", 401, ""},
        {"/members/report.txt", wrong, 401, ""},
        {"/members/report.txt", login, 200, "the report"},
        // a page script is judged before it runs
        {"/members/page.html", "", 401, ""},
        {"/members/page.html", login, 200, "members page"},
        // a missing file of a protected folder tells nothing
        {"/members/missing.txt", "", 401, ""},
        {"/members/missing.txt", login, 404, ""},
        {"/members/.access", login, 404, ""},
        {"/intranet/plan.txt", "", 403, ""},
        {"/moved/old.txt", "", 302, ""},
        {"/open/", "", 200, "a.txt"},
        {"/closed/", "", 403, ""},
        {"/closed/b.txt", "", 200, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target + " " + c.Headers);
        const HttpResponse response = Get(c.Target, c.Headers);
        EXPECT_EQ(response.Status, c.Status);
        if (!c.BodyPart.empty()) {
            EXPECT_NE(response.Body.find(c.BodyPart), std::string::npos) << response.Body;
        }
        // The status alone is not enough: the body of the refusal must not carry the file's text
        // or the output of the page script either.
        if (c.Status == 401) {
            EXPECT_EQ(response.Header("www-authenticate"), "Basic realm=\"Members only\"");
            EXPECT_EQ(response.Body.find("the report"), std::string::npos);
            EXPECT_EQ(response.Body.find("members page"), std::string::npos);
        }
        if (c.Status == 302) {
            EXPECT_EQ(response.Header("location"), "/new/place.html");
        }
        if (c.Status == 403) {
            EXPECT_EQ(response.Body.find("the plan"), std::string::npos);
        }
    }
}

TEST_F(ManagerHost, AThrottledDownloadTakesItsTimeWhileOthersAreServed) {
    // Bytes per second. At this rate the 100000 bytes of big.bin take about 2.5 s, long enough to
    // fit other requests in between.
    constexpr int kRate = 40000;
    const std::string big = Numbers(100000);
    WriteFile(fRoot / "big.bin", big);
    // a page whose session holds the limit (a static file has none: its connection does)
    WriteFile(fRoot / "long.html", "<html><#Text></html>");
    WriteFile(fRoot / "long.hpas", "procedure Text; begin Echo(StringOfChar('x', 60000)); end;\nbegin end.");
    // lines a page streams while it runs are held back on its page thread
    WriteFile(fRoot / "lines.html", "<#Text>");
    WriteFile(fRoot / "lines.hpas",
              "procedure Text;\nvar i: Integer;\nbegin\n  for i := 1 to 20 do\n"
              "    SendLineToClient(StringOfChar('y', 2000), i = 20);\nend;\nbegin end.");
    // Set before Start, so the limit holds from the first byte of the first transfer.
    fManager->SetMaxBytesPerSecondPerSession(kRate);
    Start(1); // one I/O thread: a blocked one would hold up the small requests
    // Taken after Start, because Start is what adds the site. Its counter is read before the
    // downloads, so that the check at the end compares a difference.
    const TcWebSite* site = fManager->Site(0);
    const int32_t siteBytesBefore = site->DataTransferTotalBytes();

    struct Case {
        std::string Target;
        size_t Size; //!< the body's (the page adds a line break)
        size_t Payload;
    };
    // 60015 is made up of 60000 characters from the script, 13 of the html tags and 2 of the line
    // break.
    for (const Case& c : {Case{"/big.bin", big.size(), big.size()}, Case{"/long.html", 60015, 60000}}) {
        SCOPED_TRACE(c.Target);
        const auto start = std::chrono::steady_clock::now();
        // Read blocks until the whole body is in, so the download gets a thread of its own.
        // Capturing c by reference holds because get() is called before the loop moves on.
        auto download = std::async(std::launch::async, [this, &c] {
            HttpClient client(fServer->Port());
            client.Send("GET " + c.Target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
            return client.Read(false, 10000);
        });
        // Gives the transfer time to start and to run into its limit, so the small requests fall
        // in the middle of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int k = 0; k < 5; ++k) {
            const auto asked = std::chrono::steady_clock::now();
            EXPECT_EQ(Get("/style.css").Status, 200);
            // After the 300 ms the larger file still needs about two seconds and the page about
            // one. If the only I/O thread slept through a wait, a small request could not be done
            // in 700 ms.
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(700));
        }
        auto response = download.get();
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 200);
        if (c.Size != 0) {
            EXPECT_EQ(response->Body.size(), c.Size);
        }
        if (c.Target == "/big.bin") {
            EXPECT_EQ(response->Body, big);
        }
        // all but the last block wait for the rate
        const double least = static_cast<double>(c.Payload - 2048) / kRate;
        EXPECT_GE(std::chrono::duration<double>(took).count(), least * 0.95);
    }
    {
        // the first half of the streamed lines already comes at the rate
        HttpClient client(fServer->Port());
        const auto start = std::chrono::steady_clock::now();
        client.Send("GET /lines.html HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        // These are raw bytes, response header included, hence the further 500 taken off in the
        // time check: (20000 - 2048 - 500) / 40000 * 0.95 is about 0.41 s.
        const std::string half = client.ReadBytes(20000, 5000);
        EXPECT_EQ(half.size(), 20000u);
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  (20000.0 - 2048 - 500) / kRate * 0.95);
        // Asks for more than can still come, so the call runs on to the end of the stream and not
        // just to a count.
        const std::string all = half + client.ReadBytes(100000, 5000);
        const std::string body = all.substr(all.find("\r\n\r\n") + 4);
        // Counts the letter and not the length, so anything sent between the lines does not
        // matter: 20 lines of 2000 make 40000. The header was cut off first, as it may hold a y
        // too.
        EXPECT_EQ(std::count(body.begin(), body.end(), 'y'), 40000);
    }
    {
        // a request body is read at the rate too, while others are served
        const std::string body(60000, 'u');
        HttpClient client(fServer->Port());
        const uint64_t receivedBefore = fServer->BytesReceived();
        const auto start = std::chrono::steady_clock::now();
        // Send can block once the socket buffers are full and the server holds back its reading,
        // so it runs beside the checks below.
        auto sent = std::async(std::launch::async, [&client, &body] {
            client.Send(
                "POST /style.css HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: 60000\r\nConnection: close\r\n\r\n" +
                body);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // not read ahead of the limit: about 0.3 s worth and the first pieces
        EXPECT_LT(fServer->BytesReceived() - receivedBefore, 30000u);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(Get("/style.css").Status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(700));
        // Waits for the sending thread before the same client is used for reading, so two threads
        // never work on it at once.
        sent.get();
        auto response = client.Read(false, 10000);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 200);
        // (60000 - 16384) / 40000 is about 1.09 s, measured from before the first byte was sent.
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  (60000.0 - 16384) / kRate);
    }
    EXPECT_GE(fServer->BytesReceived(), 60000u);
    // 100000 for big.bin, 60000 for the long page and 40000 for the streamed lines; headers and
    // the small files come on top.
    EXPECT_GE(fServer->BytesSent(), big.size() + 100000);
    EXPECT_GT(fServer->BytesReceived(), 0u);
    EXPECT_GE(site->DataTransferTotalBytes() - siteBytesBefore, static_cast<int32_t>(big.size() + 100000));
}

// Calls the counting methods directly, without a request over the wire, so the waiting times can
// be checked as numbers. Start is still needed: it makes the server and the site that the
// connection is built on.
TEST_F(ManagerHost, TransferWindowsOfSessionsAndConnections) {
    fManager->SetMaxBytesPerSecondPerSession(10000);
    Start();
    using std::chrono::milliseconds;
    // without a session: the client connection's window
    TcIndyWebConnection connection(*fServer, nullptr, fManager.get(), fManager->Site(0));
    TcTransferWindow window;
    // 50000 bytes at 10000 per second fill 5 s. The wait may be up to 100 ms shorter, for the time
    // already gone since the window began.
    const auto first = connection.OnTransferData(50000, window);
    EXPECT_GE(first, milliseconds(4900));
    EXPECT_LE(first, milliseconds(5000));
    EXPECT_EQ(fManager->Site(0)->DataTransferTotalBytes(), 50000);

    // with one: 50,000 bytes in one window may go on 5 s after its start
    TcWebSession session(fManager.get(), "10.1.2.3", "s1");
    const TDateTime start = Now();
    const TDateTime earliest = session.CountTransferData(50000);
    // A TDateTime counts in days, so the difference times 86400 gives seconds.
    EXPECT_NEAR((earliest - start) * 86400.0, 5.0, 0.1);
    EXPECT_EQ(session.DataTransferTotalBytes(), 50000);
    // a session with the permission is neither counted nor held back
    fManager->SetIgnoreMaxConnectionsPerSessionPermission("Role=admin");
    // Matches the permission set above by name and value. From here on the session gets 0, meaning
    // no wait, and its total stays at the earlier 50000.
    session.SetData("Role", "admin");
    EXPECT_EQ(session.CountTransferData(50000), 0);
    EXPECT_EQ(session.DataTransferTotalBytes(), 50000);

    // A rate of 0 lifts the limit altogether, so the same 50000 bytes give no wait.
    fManager->SetMaxBytesPerSecondPerSession(0);
    TcTransferWindow free;
    EXPECT_EQ(connection.OnTransferData(50000, free), milliseconds(0));
}

TEST_F(ManagerHost, AProtectedFileIsProtectedUnderEverySpellingOfItsPath) {
    WriteFile(fRoot / "members/.access",
              "[Settings]\nRealm=Members only\n[HTTP Authentication]\nann=s3cret\n");
    WriteFile(fRoot / "members/report.txt", "the report");
    WriteFile(fRoot / "open/a.txt", "a");
    Start();
    // another spelling of the folder asked first must not leave its (empty) rules for the real one
    EXPECT_EQ(Get("/MEMBERS/missing.txt").Status, 404);
    struct Case {
        std::string Target, Headers;
        int Status;
    };
    // Doubled slashes, dot segments, encoded dots, an encoded m (%6d) and a slash at the end all
    // lead to the same file, so all must ask for the login. An encoded slash is refused with 400.
    // The last two show that access is judged before Range and If-None-Match: neither a part of
    // the file nor a 304 may slip out.
    const Case cases[] = {
        {"/members/report.txt", "", 401},
        {"//members/report.txt", "", 401},
        {"/members//report.txt", "", 401},
        {"/members/./report.txt", "", 401},
        {"/open/../members/report.txt", "", 401},
        {"/open/%2e%2e/members/report.txt", "", 401},
        {"/%6dembers/report.txt", "", 401},
        {"/members/report.txt/", "", 401},
        {"/members%2freport.txt", "", 400},
        {"/members/report.txt", "Range: bytes=0-3\r\n", 401},
        {"/members/report.txt", "If-None-Match: *\r\n", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target + " " + c.Headers);
        const HttpResponse response = Get(c.Target, c.Headers);
        EXPECT_EQ(response.Status, c.Status);
        EXPECT_EQ(response.Body.find("the report"), std::string::npos);
    }
    HttpClient client(fServer->Port());
    // Sent by hand, as the client's own Get can send no other method.
    client.Send("HEAD /MEMBERS/../members/report.txt HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // Passing true tells Read that no body follows; a HEAD answer may name a length without
    // sending those bytes.
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 401);
}

TEST_F(ManagerHost, RequestTextInARedirectOrAListingStaysText) {
    WriteFile(fRoot / "sub/index.html", "<p>sub</p>");
    WriteFile(fRoot / "open/.access", "[Settings]\nBrowseDirectory=Y\n");
    // Characters that are legal in a file name here but would be markup in the listing if they
    // were written out as they are.
    WriteFile(fRoot / "open/<b>bold<i>.txt", "b");
    Start();
    // the folder's redirect keeps the browser on this host
    const HttpResponse moved = Get("//evil.example/..//sub");
    EXPECT_TRUE(moved.Status == 301 || moved.Status == 302) << moved.Status;
    EXPECT_EQ(moved.Header("location"), "/evil.example/..//sub/");
    // The path resolves to /open/ while the listing's heading repeats the text of the request, so
    // the tag in it must come back escaped.
    const HttpResponse listing = Get("/open/%3Cimg%20src=x%20onerror=alert(1)%3E/..");
    ASSERT_EQ(listing.Status, 200);
    EXPECT_EQ(listing.Body.find("<img"), std::string::npos) << listing.Body;
    EXPECT_NE(listing.Body.find("Contents of /open/&lt;img src=x onerror=alert(1)&gt;/.."), std::string::npos)
        << listing.Body;
    EXPECT_EQ(listing.Body.find("<b>bold"), std::string::npos) << listing.Body;
    EXPECT_NE(listing.Body.find("&lt;b&gt;bold&lt;i&gt;.txt</a>"), std::string::npos) << listing.Body;
}

TEST_F(ManagerHost, AClientThatReadsNothingIsDroppedAfterTheReadTimeOut) {
    // larger than what the socket buffers of both ends take in
    WriteFile(fRoot / "big.bin", std::string(48u << 20, 'x'));
    // One second, so the drop falls well inside the 15 s that the loops below allow.
    fManager->SetConnectionReadTimeoutSeconds(1);
    Start();
    HttpClient stuck(fServer->Port());
    stuck.Send("GET /big.bin HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Waits for the connection to be counted first. Without this the second loop could find 0
    // before the server had accepted anything and the test would pass without a stuck client.
    while (fServer->OpenConnections() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Get("/open.txt").Status, 404); // others are served meanwhile
    // The stuck client stays open until the end of the test, so a count of 0 means that the server
    // ended the connection.
    while (fServer->OpenConnections() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fServer->OpenConnections(), 0);
}

TEST_F(ManagerHost, TheAddressAProxyForwardsIsJudgedWithoutItsSeparator) {
    WriteFile(fRoot / "intranet/.access", "[AllowedIPs]\n10.*=Y\n");
    WriteFile(fRoot / "intranet/plan.txt", "the plan");
    // The test's own address plays the proxy; from any other address the forwarded header would
    // not be believed.
    fManager->SetReversedProxyIP4Hostname("127.0.0.1");
    fManager->ResolveReversedProxyIP();
    Start();
    // what the client claimed comes first, the address the proxy saw last
    EXPECT_EQ(Get("/intranet/plan.txt", "X-Forwarded-For: 6.6.6.6, 10.1.2.3\r\n").Status, 200);
    EXPECT_EQ(Get("/intranet/plan.txt", "X-Forwarded-For: 10.1.2.3, 6.6.6.6\r\n").Status, 403);
}

TEST_F(ManagerHost, TheServerStopsWithThrottledTransfersUnderWay) {
    // 400000 bytes at 4000 per second would take 100 s, and so would the 200 lines of 2000 below.
    // A quick stop can't come from transfers that simply finished.
    WriteFile(fRoot / "big.bin", Numbers(400000));
    WriteFile(fRoot / "lines.html", "<#Text>");
    WriteFile(fRoot / "lines.hpas",
              "procedure Text;\nvar i: Integer;\nbegin\n  for i := 1 to 200 do\n"
              "    SendLineToClient(StringOfChar('y', 2000), i = 200);\nend;\nbegin end.");
    // each transfer would take well over a minute at this rate
    fManager->SetMaxBytesPerSecondPerSession(4000);
    // A stop time-out of 1 s, so the limit of 5 s checked after Stop leaves a good margin.
    Start(2, 1);
    std::vector<std::unique_ptr<HttpClient>> clients;
    // Files and pages alternate, as a file is held back by the server's I/O side and a streaming
    // page on its page thread; Stop has to end both kinds.
    for (const char* target : {"/big.bin", "/lines.html", "/big.bin", "/lines.html"}) {
        clients.push_back(std::make_unique<HttpClient>(fServer->Port()));
        clients.back()->Send(std::string("GET ") + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }
    for (auto& client : clients)
        EXPECT_FALSE(client->ReadBytes(100, 3000).empty()); // every transfer is under way
    const auto stopping = std::chrono::steady_clock::now();
    fServer->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    EXPECT_FALSE(fServer->Active());
    // Bytes sent before the stop may still wait in the socket, so they are read away before the
    // end of the stream is looked for.
    for (auto& client : clients) {
        // whatever was under way is cut off: the connection ends
        client->ReadBytes(1u << 20, 200);
        EXPECT_TRUE(client->WaitClosed(3000));
    }
    fServer.reset();
}

TEST_F(ManagerHost, ALineBreakInAHeaderValueStartsNoHeaderOfItsOwn) {
    WriteFile(fRoot / "go.html", "<#Go>");
    WriteFile(fRoot / "go.hpas",
              "procedure Go;\nbegin\n  Redirect('/next' + #13#10 + 'Set-Cookie: planted=1');\nend;\n"
              "begin end.");
    Start();
    HttpClient client(fServer->Port());
    client.Send("GET /go.html HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    // Read raw and not as a parsed response, because the check is about where the lines of the
    // header begin.
    const std::string answer = client.ReadBytes(1u << 16, 3000);
    // The 2 keeps the line break of the last header line, so each line ends in one.
    const std::string header = answer.substr(0, answer.find("\r\n\r\n") + 2);
    EXPECT_EQ(header.rfind("HTTP/1.1 302", 0), 0u) << answer;
    // The two control characters are dropped and the rest runs on in the same line, so the planted
    // text stays part of the Location value.
    EXPECT_NE(header.find("\r\nLocation: /nextSet-Cookie: planted=1"), std::string::npos) << header;
    EXPECT_EQ(header.find("\r\nSet-Cookie: planted"), std::string::npos) << header;
}

TEST_F(ManagerHost, AChangedAccessFileHoldsOnEveryThreadFromTheFlush) {
    WriteFile(fRoot / "members/report.txt", "the report");
    // Rules without any login, so the file is open at first and each thread that is asked keeps
    // that state.
    WriteFile(fRoot / "members/.access", "[Expire]\n*=5\n");
    Start(4);
    // connections are spread over the I/O threads: each thread keeps the rules it read
    const auto statuses = [this] {
        std::vector<int> result;
        // Eight requests for four I/O threads, so that one thread with old rules would show up in
        // the list.
        for (int k = 0; k < 8; ++k)
            result.push_back(Get("/members/report.txt").Status);
        return result;
    };
    EXPECT_EQ(statuses(), std::vector<int>(8, 200));
    WriteFile(fRoot / "members/.access", "[HTTP Authentication]\nann=s3cret\n");
    // a changed file takes effect at the flush, not before
    EXPECT_EQ(statuses(), std::vector<int>(8, 200));
    // No restart and no new connection settings: this call alone has to reach the rules kept by
    // all threads.
    fManager->Sites().FlushAccessLists();
    EXPECT_EQ(statuses(), std::vector<int>(8, 401));
}

// A folder that is not there has its parent's rules; once it is made with
// rules of its own, those hold within a second on every thread.
TEST_F(ManagerHost, AFolderMadeAfterA404HasItsOwnRulesWithinASecond) {
    Start(4);
    const auto statuses = [this] {
        std::vector<int> result;
        for (int k = 0; k < 8; ++k)
            result.push_back(Get("/made/later/report.txt").Status);
        return result;
    };
    // These requests make the threads look up a folder that does not exist yet, which is the state
    // that has to give way later.
    EXPECT_EQ(statuses(), std::vector<int>(8, 404));
    WriteFile(fRoot / "made/later/report.txt", "the report");
    // The rules lie one level above the file, so made/later, which has none of its own, must take
    // them over from made.
    WriteFile(fRoot / "made/.access", "[HTTP Authentication]\nann=s3cret\n");
    // A little over the promised second. No flush is called here, unlike after a change to an
    // existing rules file.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(statuses(), std::vector<int>(8, 401));
}

TEST_F(ManagerHost, TheServers404sReachTheManagersLogAsOneLineEach) {
    TStringList ignored;
    // A 404 that fits this pattern is counted but gets no line in the log.
    ignored.Add("*.php");
    fManager->SetIgnored404URLs(ignored);
    Start();
    EXPECT_EQ(Get("/missing.html").Status, 404);
    // an encoded line break in the path forges no line of its own
    EXPECT_EQ(Get("/a%0D%0A01/01/2030%2000:00:00%20-%20forged").Status, 404);
    EXPECT_EQ(Get("/wp-login.php").Status, 404);
    const std::vector<std::string> lines = fManager->LogLines(TWebLog::wl404);
    // Three requests failed but one was ignored, so two lines remain. Asserted, because the lines
    // are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("File /missing.html not found for site DEFAULT."), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].find_first_of("\r\n"), std::string::npos) << lines[1];
    // The decoded line break is written out as visible text, \x0D\x0A, so the whole path stays on
    // one line.
    EXPECT_NE(lines[1].find("/a\\x0D\\x0A01/01/2030"), std::string::npos) << lines[1];
    EXPECT_EQ(fManager->Ignored404Count(), 1u);
}

TEST_F(ManagerHost, AStreamingPageToAClientThatReadsNothingEndsAtThePageLimit) {
    // Doubling 10 characters 12 times gives 40960, and 20000 such lines are about 819 MB, far more
    // than the socket buffers take. The page is therefore sure to be stuck in sending when its
    // time runs out.
    WriteFile(fRoot / "stream.hpas", "procedure WebInitialization;\nvar i: Integer; s: String;\nbegin\n"
                                     "  s := 'xxxxxxxxxx';\n  for i := 1 to 12 do s := s + s;\n"
                                     "  for i := 1 to 20000 do SendLineToClient(s, False);\n"
                                     "  SendLineToClient('', True);\nend;\nbegin end.");
    fManager->SetPageTimeLimitSeconds(2);
    Start();
    HttpClient stuck(fServer->Port());
    stuck.Send("GET /stream.hpas HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const auto begin = std::chrono::steady_clock::now();
    // As long as the count is 0 the server may not have accepted the client yet; going on too
    // early would make the next loop end at once.
    while (fServer->OpenConnections() == 0 &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (fServer->OpenConnections() > 0 &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fServer->OpenConnections(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    // The closed connection is not enough: the request itself must be over too, with no page left
    // running behind it.
    EXPECT_EQ(fServer->ActiveRequests(), 0);
}

} // namespace
} // namespace vor::test
