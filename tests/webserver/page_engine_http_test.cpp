// The page engine over the real HTTP server (plugged in as the server's
// document handler, asked through a raw client): files sent and received by
// page scripts, and the administrator's login of the server information.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/streams.hpp"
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

class PageEngineOverHttp : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vor-pagefiles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        Write("data.bin", Numbers(1000));
        Write("get.hpas", "procedure WebInitialization; begin SendFile('data.bin'); end;\nbegin end.");
        Write("pdf.hpas", "procedure WebInitialization; begin SendFileAs('data.bin', 'report.pdf'); end;\n"
                          "begin end.");
        Write("hello.html", "<p><#Hello></p>");
        Write("hello.hpas", "procedure Hello; begin EchoN('hello'); end;\nbegin end.");
        Write("upload.html", "<#Done>");
        Write("upload.hpas",
              "procedure WebInitialization; begin SaveFileFromRequest('file', 'uploads'); end;\n"
              "procedure Done; begin EchoN('stored'); end;\nbegin end.");
        fManager = std::make_unique<TcWebManager>(nullptr, false);
        fManager->AddSite(std::make_unique<TcWebSite>("DEFAULT", fRoot.string()));
        fHandler = std::make_unique<TcPageDocumentHandler>(*fManager);
        TcWebHostSettings settings;
        settings.Port = 0;
        settings.Threads = 2;
        TcHostSite site;
        site.RootFolder = fRoot.string();
        fServer = std::make_unique<TcWebVorServer>(std::vector<TcHostSite>{site}, settings);
        fServer->SetDocumentHandler(fHandler.get());
        fServer->Start();
    }
    void TearDown() override {
        fServer.reset();
        fHandler.reset();
        fManager.reset();
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }
    //! Requests come through a proxy on this machine, which names the client
    //! (X-Forwarded-For); no host name is looked up.
    void BehindTheProxy() {
        fManager->SetHostNameLookup([](const std::string&) { return std::string(); });
        fManager->SetReversedProxyIP4Hostname("127.0.0.1");
        fManager->ResolveReversedProxyIP();
    }
    void Write(const std::string& aName, const std::string& aText) {
        std::ofstream(fRoot / aName, std::ios::binary) << aText;
    }
    HttpResponse Get(const std::string& aTarget, const std::string& aHeaders = {}) {
        return GetOnce(fServer->Port(), aTarget, aHeaders);
    }
    HttpResponse Upload(const std::string& aFileName, const std::string& aData) {
        std::string body = "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                           aFileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + aData +
                           "\r\n--b0undary\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n"
                           "--b0undary--\r\n";
        HttpClient client(fServer->Port());
        client.Send("POST /upload.html HTTP/1.1\r\nHost: localhost\r\n"
                    "Content-Type: multipart/form-data; boundary=b0undary\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
        auto response = client.Read();
        EXPECT_TRUE(response.has_value());
        return response.value_or(HttpResponse{});
    }

    fs::path fRoot;
    std::unique_ptr<TcWebManager> fManager;
    std::unique_ptr<TcPageDocumentHandler> fHandler;
    std::unique_ptr<TcWebVorServer> fServer;
};

TEST_F(PageEngineOverHttp, RangesOfASentFileAsATableOfCases) {
    const std::string data = Numbers(1000);
    struct Case {
        std::string Range;
        int Status;
        std::string ContentRange;
        std::string Body;
    } cases[] = {
        {"", 200, "", data},
        {"bytes=0-", 206, "bytes 0-999/1000", data},
        {"bytes=100-199", 206, "bytes 100-199/1000", data.substr(100, 100)},
        {"bytes=-500", 206, "bytes 500-999/1000", data.substr(500)},
        {"bytes=100-100", 206, "bytes 100-100/1000", data.substr(100, 1)},
        {"bytes=0-0", 206, "bytes 0-0/1000", data.substr(0, 1)},
        {"bytes=900-5000", 206, "bytes 900-999/1000", data.substr(900)},
        {"bytes=1000-", 416, "bytes */1000", ""},
        {"bytes=-0", 416, "bytes */1000", ""},
        {"bytes=9-3", 200, "", data}, // not a well-formed range: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Range);
        HttpResponse response = Get("/get.hpas", c.Range.empty() ? "" : "Range: " + c.Range + "\r\n");
        EXPECT_EQ(response.Status, c.Status);
        EXPECT_EQ(response.Header("content-range"), c.ContentRange);
        EXPECT_EQ(response.Body, c.Body);
        EXPECT_EQ(response.Header("content-length"), std::to_string(c.Body.size()));
        EXPECT_EQ(response.Header("accept-ranges"), "bytes");
        EXPECT_EQ(response.Header("content-disposition"), "attachment; filename=\"data.bin\"");
    }

    HttpResponse multi = Get("/get.hpas", "Range: bytes=0-9, 20-29\r\n");
    EXPECT_EQ(multi.Status, 206);
    EXPECT_EQ(multi.Header("content-type"), "multipart/byteranges; boundary=G5kf3aDd3aah7k673dhknd4sds43");
    const std::string part =
        "\r\n--G5kf3aDd3aah7k673dhknd4sds43\r\nContent-Type: application/octet-stream\r\n";
    const std::string expected = part + "Content-Range: bytes 0-9/1000\r\n\r\n" + data.substr(0, 10) + part +
                                 "Content-Range: bytes 20-29/1000\r\n\r\n" + data.substr(20, 10) +
                                 "\r\n--G5kf3aDd3aah7k673dhknd4sds43--\r\n";
    EXPECT_EQ(multi.Body, expected);
    EXPECT_EQ(multi.Header("content-length"), std::to_string(expected.size()));

    HttpClient client(fServer->Port());
    client.Send("HEAD /get.hpas HTTP/1.1\r\nHost: localhost\r\n\r\n");
    auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 200);
    EXPECT_EQ(head->Header("content-length"), "1000");
    // nothing follows the header: the next answer on the connection is the next request's
    auto next = client.Get("/get.hpas", "Range: bytes=0-1\r\n");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Body, "01");
}

TEST_F(PageEngineOverHttp, ADownloadKeepsItsOwnName) {
    HttpResponse response = Get("/pdf.hpas");
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Header("content-type"), "application/pdf");
    EXPECT_EQ(response.Header("content-disposition"), "attachment; filename=\"report.pdf\"");
    EXPECT_EQ(response.Body, Numbers(1000));
}

TEST_F(PageEngineOverHttp, UploadsAreStoredAndPageScriptsRefused) {
    const std::string data = std::string("line\r\n--b0und\0ary\r\n", 20) + Numbers(5000);
    HttpResponse stored = Upload("C:\\temp\\notes.txt", data);
    EXPECT_EQ(stored.Status, 200);
    EXPECT_EQ(stored.Body, "stored");
    EXPECT_EQ(LoadFileToString((fRoot / "uploads" / "notes.txt").string()), data);

    for (const char* name : {"evil.hpas", "../.access"}) {
        SCOPED_TRACE(name);
        HttpResponse refused = Upload(name, "procedure WebInitialization; begin end; begin end.");
        EXPECT_EQ(refused.Status, 500);
        EXPECT_FALSE(fs::exists(fRoot / "uploads" / fs::path(name).filename()));
        EXPECT_FALSE(fs::exists(fRoot / fs::path(name).filename()));
    }
}

TEST_F(PageEngineOverHttp, TheServerInformationAsksForTheAdministrator) {
    HttpResponse refused = Get("/SERVERINFO");
    EXPECT_EQ(refused.Status, 403); // no password configured
    fManager->SetServerInfoAccount("default", "s3cret");
    HttpResponse asked = Get("/SERVERINFO");
    EXPECT_EQ(asked.Status, 401);
    EXPECT_EQ(asked.Header("www-authenticate"), "Basic realm=\"Access to serverinfo\"");
    // default:s3cret
    HttpResponse shown = Get("/SERVERINFO", "Authorization: Basic ZGVmYXVsdDpzM2NyZXQ=\r\n");
    EXPECT_EQ(shown.Status, 200);
    EXPECT_NE(shown.Body.find("<p class=\"header1_highlight\">Requests</p>"), std::string::npos);
    EXPECT_NE(shown.Header("set-cookie").find("SESSION="), std::string::npos);

    // an action is posted from the page's form, with the session's token
    std::string cookie = shown.Header("set-cookie").substr(0, shown.Header("set-cookie").find(';'));
    size_t at = shown.Body.find("name=\"Token\" value=\"");
    ASSERT_NE(at, std::string::npos);
    std::string token = shown.Body.substr(at + 20, 32);
    auto post = [&](const std::string& aBody, const std::string& aAction = "ResetHits") {
        HttpClient client(fServer->Port());
        client.Send("POST /SERVERINFO?action=" + aAction +
                    " HTTP/1.1\r\nHost: localhost\r\n"
                    "Authorization: Basic ZGVmYXVsdDpzM2NyZXQ=\r\nCookie: " +
                    cookie + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(aBody.size()) + "\r\n\r\n" + aBody);
        return client.Read().value_or(HttpResponse{});
    };
    EXPECT_EQ(post("Token=" + std::string(32, '0')).Status, 403);
    HttpResponse done = post("Token=" + token);
    EXPECT_EQ(done.Status, 302);
    EXPECT_EQ(done.Header("location"), "?Message=Hits+reset.");
    // a link to the action changes nothing
    EXPECT_EQ(Get("/SERVERINFO?action=ResetHits&Token=" + token,
                  "Authorization: Basic ZGVmYXVsdDpzM2NyZXQ=\r\nCookie: " + cookie + "\r\n")
                  .Status,
              403);

    // settings stored from the pages change the host's answers at once
    Write("notes.txt", Numbers(1000));
    EXPECT_EQ(Get("/notes.txt", "Accept-Encoding: gzip\r\n").Header("content-encoding"), "gzip");
    EXPECT_EQ(post("Token=" + token + "&EnableGZipCompression=N", "SettingsStore").Status, 302);
    HttpResponse plain = Get("/notes.txt", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(plain.Header("content-encoding"), "");
    EXPECT_EQ(plain.Body, Numbers(1000));
}

// Clients that never keep a cookie, ask for made-up folders or carry another
// site's link: what they make the server keep stays bounded, and a malformed
// link costs nothing.
TEST_F(PageEngineOverHttp, MissingFilesInMadeUpFoldersDoNotGrowTheAccessListCache) {
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(Get("/made-up-" + std::to_string(i) + "/deeper/x.html").Status, 404);
    EXPECT_LE(fManager->Site(0)->CachedAccessListCount(), 4u);
    EXPECT_EQ(Get("/data.bin").Status, 200);
}

TEST_F(PageEngineOverHttp, AVisitorsSessionKeepsABoundedRecordOfItsRequests) {
    fManager->SetMaxPageHitsLog(20);
    const std::string set = Get("/hello.html").Header("set-cookie");
    ASSERT_EQ(set.rfind("SESSION=", 0), 0u);
    const std::string cookie = "Cookie: " + set.substr(0, set.find(';')) + "\r\n";
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Get("/hello.html?n=" + std::to_string(i), cookie).Status, 200);
    TcWebSession* session = fManager->FindSession(set.substr(8, 32));
    ASSERT_NE(session, nullptr);
    EXPECT_LE(session->HitCount(), 20);
    EXPECT_EQ(fManager->StatsPageHits().Count(), 0); // no statistics pool: no hit kept for it
}

TEST_F(PageEngineOverHttp, AClientThatNeverKeepsItsCookieGetsBoundedSessions) {
    BehindTheProxy();
    // each request with an agent of its own, never bringing the cookie back
    for (int i = 0; i < 300; ++i) {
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
        if (cookie.empty()) cookie = set.substr(0, set.find(';'));
        EXPECT_EQ(set.substr(0, set.find(';')), cookie);
    }
    EXPECT_LE(fManager->SessionCount(), before + 1);
}

TEST_F(PageEngineOverHttp, AMalformedSessionParameterIsIgnoredAndCostsNothing) {
    BehindTheProxy();
    // another site's <img src="http://this/hello.html?session=http://x"> for a visitor
    const std::string visitor = "X-Forwarded-For: 192.0.2.9\r\n";
    for (const char* target : {"/hello.html?session=http://x", "/hello.html?session=HTTP://evil.example/",
                               "/data.bin?session=%0d%0a", "/hello.html?session=zz"}) {
        SCOPED_TRACE(target);
        HttpResponse page = Get(target, visitor);
        EXPECT_EQ(page.Status, 200);
        EXPECT_FALSE(fManager->IsAddressBlocked("192.0.2.9"));
    }
    EXPECT_EQ(Get("/hello.html", visitor).Status, 200);
    EXPECT_EQ(Get("/data.bin", visitor).Status, 200);
}

TEST_F(PageEngineOverHttp, ASessionIdentifierFromALinkIsNeverSetAsTheVisitorsCookie) {
    BehindTheProxy();
    HttpResponse first = Get("/hello.html", "User-Agent: Attacker/1.0\r\nX-Forwarded-For: 198.51.100.1\r\n");
    const std::string set = first.Header("set-cookie");
    ASSERT_EQ(set.rfind("SESSION=", 0), 0u);
    const std::string id = set.substr(8, 32);
    HttpResponse victim =
        Get("/hello.html?session=" + id, "User-Agent: Victim/1.0\r\nX-Forwarded-For: 198.51.100.2\r\n");
    EXPECT_EQ(victim.Status, 200);
    EXPECT_EQ(victim.Header("set-cookie").find(id), std::string::npos) << victim.Header("set-cookie");
}

TEST_F(PageEngineOverHttp, AStaticFileWhoseRuleNeedsTheSessionGetsIt) {
    fs::create_directories(fRoot / "reports");
    Write("reports/report1.pdf", "PDF of the report");
    Write("reports/.access", "[AllowedFiles]\r\nreport*.pdf=Role=Admin\r\n");
    const std::string set = Get("/hello.html").Header("set-cookie");
    ASSERT_EQ(set.rfind("SESSION=", 0), 0u);
    const std::string cookie = "Cookie: " + set.substr(0, set.find(';')) + "\r\n";
    TcWebSession* session = fManager->FindSession(set.substr(8, 32));
    ASSERT_NE(session, nullptr);
    // a member without the value is refused, again and again, and never blocked for it
    for (int i = 0; i < 15; ++i) {
        HttpClient member(fServer->Port(), "127.0.0.2");
        ASSERT_EQ(member.Get("/reports/report1.pdf", cookie)->Status, 403);
    }
    HttpClient member(fServer->Port(), "127.0.0.2");
    EXPECT_EQ(member.Get("/data.bin", cookie)->Status, 200);
    session->SetData("Role", "Admin");
    const HttpResponse allowed = Get("/reports/report1.pdf", cookie);
    EXPECT_EQ(allowed.Status, 200);
    EXPECT_EQ(allowed.Body, "PDF of the report");
}

} // namespace
} // namespace vor::test
