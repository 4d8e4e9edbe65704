// End-to-end tests of the HTTP host: a server on a free loopback port serves
// a small site from a temporary folder and is asked through a raw client.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "http_client.hpp"
#include "site_files.hpp"
#include "webserver/web_server.hpp"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

// A page engine stand-in that records its calls and answers with what it was given.
class RecordingHandler : public IcWebDocumentHandler {
public:
    void ProcessScriptFile(TcIndyWebConnection& aConnection, const std::string& aHTMLFileName,
                           const std::string& aScriptFileName) override {
        std::lock_guard guard(fLock);
        Calls.push_back(fs::path(aHTMLFileName).filename().string() + "|" +
                        fs::path(aScriptFileName).filename().string());
        if (DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
        aConnection.fContent = "client=" + aConnection.fClientIP +
                               " script=" + fs::path(aScriptFileName).filename().string() +
                               (aConnection.fIsSecure ? " https" : "");
        aConnection.fContentType = "text/plain";
        LastParamCount = aConnection.fParams.Count();
    }
    void ProcessScript(TcIndyWebConnection& aConnection, const std::string& aHTML,
                       const std::string& aScript) override {
        std::lock_guard guard(fLock);
        Calls.push_back(aHTML + "|" + aScript);
        aConnection.fContent = "serverinfo";
    }
    std::mutex fLock;
    std::vector<std::string> Calls;
    int DelayMs = 0;
    std::atomic<int> LastParamCount{0};
};

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vor-webserver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fBase = pattern;
        fRoot = fBase / "site";
        WriteFile(fRoot / "index.html", "<html><body>home</body></html>");
        WriteFile(fRoot / "data.bin", Numbers(1000));
        WriteFile(fRoot / "style.css", "body { color: black; }\n" + std::string(300, ' ') + "/* end */\n");
        WriteFile(fRoot / "docs/index.html", "docs index");
        WriteFile(fRoot / "files/sub/x.txt", "x");
        WriteFile(fRoot / "files/two-k.txt", std::string(2048, 'k'));
        WriteFile(fRoot / "files/.access", "secret rules");
        WriteFile(fRoot / ".access", "secret rules");
        WriteFile(fRoot / "pages/404.hpas", "begin end.");
        WriteFile(fRoot / "page.html", "<html><#tag></html>");
        WriteFile(fRoot / "page.hpas", "begin end.");
        WriteFile(fRoot / "plain.html", "<html><#tag> plain</html>");
        // a sibling folder whose name begins with the root's name, and a link out of the root
        WriteFile(fBase / "site-secret/secret.txt", "TOP SECRET");
        WriteFile(fBase / "outside.txt", "TOP SECRET");
        fs::create_symlink(fBase / "outside.txt", fRoot / "link.txt");
    }

    void TearDown() override {
        fServer.reset();
        std::error_code ignored;
        fs::remove_all(fBase, ignored);
    }

    TcWebVorServer& Start(TcWebHostSettings aSettings = {}, bool aBrowsing = false) {
        aSettings.Port = 0;
        if (aSettings.Threads == 0) aSettings.Threads = 4;
        TcHostSite site;
        site.RootFolder = fRoot.string();
        site.AllowDirectoryBrowsing = aBrowsing;
        fServer = std::make_unique<TcWebVorServer>(std::vector<TcHostSite>{site}, aSettings);
        fServer->fOn404Log = [this](const std::string& aLine) {
            std::lock_guard guard(fLogLock);
            fLog.push_back(aLine);
        };
        fServer->Start();
        return *fServer;
    }

    HttpResponse Get(const std::string& aTarget, const std::string& aHeaders = {}) {
        return GetOnce(fServer->Port(), aTarget, aHeaders);
    }

    fs::path fBase, fRoot;
    // the server calls its document handler until it is gone: the handler outlives it
    RecordingHandler fHandler;
    std::unique_ptr<TcWebVorServer> fServer;
    std::mutex fLogLock;
    std::vector<std::string> fLog;
};

TEST_F(WebServerTest, StaticFileIsCompressedAndRevalidatedByETag) {
    Start();
    const std::string css = Numbers(0) + "body { color: black; }\n" + std::string(300, ' ') + "/* end */\n";
    HttpResponse packed = Get("/style.css", "Accept-Encoding: gzip, deflate\r\n");
    EXPECT_EQ(packed.Status, 200);
    EXPECT_EQ(packed.Header("content-encoding"), "gzip");
    EXPECT_EQ(packed.Header("vary"), "accept-encoding");
    EXPECT_EQ(packed.Header("content-type"), "text/css");
    EXPECT_EQ(Gunzip(packed.Body), css);
    EXPECT_LT(packed.Body.size(), css.size());
    EXPECT_EQ(packed.Header("server"), "OrvelleWebServer/1.5 OrvelleWebScripter/1.93 OrvelleWebVor/1.22");

    HttpResponse plain = Get("/style.css");
    EXPECT_EQ(plain.Header("content-encoding"), "");
    EXPECT_EQ(plain.Body, css);
    const std::string etag = plain.Header("etag");
    ASSERT_EQ(etag.size(), 34u); // quoted MD5
    EXPECT_FALSE(plain.Header("last-modified").empty());
    EXPECT_EQ(plain.Header("accept-ranges"), "bytes");

    HttpResponse again = Get("/style.css", "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(again.Status, 304);
    EXPECT_EQ(again.Body, "");
    EXPECT_EQ(Get("/style.css", "If-None-Match: \"other\"\r\n").Status, 200);

    // a changed file has another tag
    WriteFile(fRoot / "style.css", "changed");
    EXPECT_EQ(Get("/style.css", "If-None-Match: " + etag + "\r\n").Status, 200);
    // a short text is not worth compressing
    EXPECT_EQ(Get("/docs/", "Accept-Encoding: gzip\r\n").Header("content-encoding"), "");
}

// Small files are kept in memory; whatever changes a file or the way to it,
// the next request gets the file as it is now.
TEST_F(WebServerTest, AKeptFileIsNeverServedAfterItChanged) {
    TcWebHostSettings settings;
    // room for two of the files below: a third starts the cache again
    settings.OpenFileCacheBytes = 2500;
    Start(settings);
    const auto body = [this](const std::string& aTarget) { return Get(aTarget).Body; };
    EXPECT_EQ(body("/data.bin"), Numbers(1000));
    EXPECT_EQ(body("/data.bin"), Numbers(1000));
    // written in place, the same length
    std::string changed = Numbers(1000);
    changed[500] = '#';
    WriteFile(fRoot / "data.bin", changed);
    EXPECT_EQ(body("/data.bin"), changed);
    // a new file renamed over it
    WriteFile(fBase / "new.bin", "renamed over");
    fs::rename(fBase / "new.bin", fRoot / "data.bin");
    EXPECT_EQ(body("/data.bin"), "renamed over");
    // only its time changes: the answer names the new time
    const std::string before = Get("/data.bin").Header("last-modified");
    fs::last_write_time(fRoot / "data.bin", fs::file_time_type::clock::now() - std::chrono::hours(48));
    const std::string after = Get("/data.bin").Header("last-modified");
    EXPECT_NE(after, before);
    EXPECT_FALSE(after.empty());
    // its folder replaced by another
    WriteFile(fRoot / "docs/a.txt", "first folder");
    EXPECT_EQ(body("/docs/a.txt"), "first folder");
    fs::rename(fRoot / "docs", fBase / "old-docs");
    WriteFile(fRoot / "docs/a.txt", "second folder");
    EXPECT_EQ(body("/docs/a.txt"), "second folder");
    // gone
    fs::remove(fRoot / "data.bin");
    EXPECT_EQ(Get("/data.bin").Status, 404);
    // a name known to be missing: made, renamed into place, or its folder made
    EXPECT_EQ(Get("/late.txt").Status, 404);
    EXPECT_EQ(Get("/late.txt").Status, 404);
    WriteFile(fRoot / "late.txt", "late");
    EXPECT_EQ(body("/late.txt"), "late");
    EXPECT_EQ(Get("/moved.txt").Status, 404);
    WriteFile(fBase / "moved.txt", "moved in");
    fs::rename(fBase / "moved.txt", fRoot / "moved.txt");
    EXPECT_EQ(body("/moved.txt"), "moved in");
    EXPECT_EQ(Get("/new/x.txt").Status, 404);
    WriteFile(fRoot / "new/x.txt", "new folder");
    EXPECT_EQ(body("/new/x.txt"), "new folder");
    // below folders that are not there, made one at a time
    EXPECT_EQ(Get("/deep/er/y.txt").Status, 404);
    EXPECT_EQ(Get("/deep/er/y.txt").Status, 404);
    fs::create_directories(fRoot / "deep");
    EXPECT_EQ(Get("/deep/er/y.txt").Status, 404);
    WriteFile(fRoot / "deep/er/y.txt", "deep");
    EXPECT_EQ(body("/deep/er/y.txt"), "deep");
    // written again and again, each version asked for at once, beside other files
    for (int k = 0; k < 200; ++k) {
        const std::string version =
            "version " + std::to_string(k) + std::string(static_cast<size_t>(k % 7), '.');
        WriteFile(fRoot / "data.bin", version);
        ASSERT_EQ(body("/data.bin"), version) << k;
        ASSERT_EQ(body("/files/two-k.txt"), std::string(2048, 'k'));
        ASSERT_EQ(Get("/data.bin", "Range: bytes=0-6\r\n").Body, "version");
    }
}

// Many clients at once while the file is written again and again: every answer
// is one whole version, and once the last write returned, only the last one.
TEST_F(WebServerTest, KeptFilesUnderLoadAreWholeVersionsAndTheLastWriteWins) {
    Start();
    const auto version = [](int aK) {
        return std::string(200 + static_cast<size_t>(aK % 5) * 100, 'a' + aK % 26);
    };
    WriteFile(fBase / "v.tmp", version(0));
    fs::rename(fBase / "v.tmp", fRoot / "v.txt");
    std::atomic<bool> writing{true};
    std::atomic<int> bad{0}, answers{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&] {
            HttpClient client(fServer->Port());
            while (writing) {
                auto response = client.Get("/v.txt");
                if (!response) {
                    ++bad;
                    return;
                }
                const std::string& body = response->Body;
                // one version: a run of one letter, of a length a version has
                const bool whole = !body.empty() &&
                                   body.find_first_not_of(body.front()) == std::string::npos &&
                                   body.size() % 100 == 0;
                if (!whole) ++bad;
                ++answers;
            }
        });
    int k = 1;
    for (; k < 300; ++k) {
        // replaced whole, as a site's files are published
        WriteFile(fBase / "v.tmp", version(k));
        fs::rename(fBase / "v.tmp", fRoot / "v.txt");
    }
    writing = false;
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(answers, 0);
    EXPECT_EQ(Get("/v.txt").Body, version(k - 1));
}

TEST_F(WebServerTest, ByteRanges) {
    Start();
    const std::string data = Numbers(1000);
    struct Case {
        std::string Range;
        int Status;
        std::string ContentRange;
        std::string Body;
    } cases[] = {
        {"bytes=0-", 206, "bytes 0-999/1000", data},
        {"bytes=100-199", 206, "bytes 100-199/1000", data.substr(100, 100)},
        {"bytes=100-100", 206, "bytes 100-100/1000", data.substr(100, 1)},
        {"bytes=-500", 206, "bytes 500-999/1000", data.substr(500)},
        {"bytes=990-5000", 206, "bytes 990-999/1000", data.substr(990)},
        {"bytes=1000-", 416, "bytes */1000", ""},
        {"bytes=-0", 416, "bytes */1000", ""},
        {"bytes=200-100", 200, "", data}, // malformed: ignored
        {"pages=1-2", 200, "", data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Range);
        HttpResponse response = Get("/data.bin", "Range: " + c.Range + "\r\n");
        EXPECT_EQ(response.Status, c.Status);
        EXPECT_EQ(response.Header("content-range"), c.ContentRange);
        EXPECT_EQ(response.Body, c.Body);
    }

    HttpResponse multi = Get("/data.bin", "Range: bytes=0-9, 20-29\r\n");
    EXPECT_EQ(multi.Status, 206);
    EXPECT_EQ(multi.Header("content-type"), "multipart/byteranges; boundary=G5kf3aDd3aah7k673dhknd4sds43");
    const std::string expected =
        "\r\n--G5kf3aDd3aah7k673dhknd4sds43\r\nContent-Type: application/octet-stream\r\n"
        "Content-Range: bytes 0-9/1000\r\n\r\n" +
        data.substr(0, 10) +
        "\r\n--G5kf3aDd3aah7k673dhknd4sds43\r\nContent-Type: application/octet-stream\r\n"
        "Content-Range: bytes 20-29/1000\r\n\r\n" +
        data.substr(20, 10) + "\r\n--G5kf3aDd3aah7k673dhknd4sds43--\r\n";
    EXPECT_EQ(multi.Body, expected);

    // files larger than one block of the sender, whole and in parts, on one connection
    std::string big;
    for (int k = 0; big.size() < 200000; ++k)
        big += std::to_string(k * 7919 % 100003) + ",";
    WriteFile(fRoot / "big.bin", big);
    HttpClient bigClient(fServer->Port());
    EXPECT_EQ(bigClient.Get("/big.bin")->Body, big);
    EXPECT_EQ(bigClient.Get("/big.bin", "Range: bytes=30000-99999\r\n")->Body, big.substr(30000, 70000));
    const std::string parts = bigClient.Get("/big.bin", "Range: bytes=1-40000,150000-\r\n")->Body;
    EXPECT_NE(parts.find(big.substr(1, 40000) + "\r\n--G5kf"), std::string::npos);
    EXPECT_NE(parts.find(big.substr(150000) + "\r\n--G5kf3aDd3aah7k673dhknd4sds43--\r\n"), std::string::npos);

    HttpClient client(fServer->Port());
    client.Send("HEAD /data.bin HTTP/1.1\r\nHost: localhost\r\n\r\n");
    auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 200);
    EXPECT_EQ(head->Header("content-length"), "1000");
    // nothing follows the header: the next answer on the connection is the next request's
    auto next = client.Get("/docs/");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Body, "docs index");
}

TEST_F(WebServerTest, DocumentsFoldersAndRedirects) {
    Start();
    EXPECT_EQ(Get("/").Body, "<html><body>home</body></html>");
    HttpResponse redirect = Get("/docs");
    EXPECT_EQ(redirect.Status, 302);
    EXPECT_EQ(redirect.Header("location"), "/docs/");
    EXPECT_EQ(Get("/docs/").Body, "docs index");
    // a template without page script is sent unchanged, its tags untouched
    EXPECT_EQ(Get("/plain.html").Body, "<html><#tag> plain</html>");
    // a folder without index.html is not listed unless the site allows it
    EXPECT_EQ(Get("/files/").Status, 403);
    EXPECT_EQ(Get("/.access").Status, 404);
    EXPECT_EQ(Get("/files/.access").Status, 404);
    HttpClient client(fServer->Port());
    client.Send("DELETE /index.html HTTP/1.1\r\nHost: localhost\r\n\r\n");
    auto refused = client.Read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, 405);
    EXPECT_EQ(refused->Header("allow"), "GET, HEAD, POST");
    // a folder redirect keeps the query
    EXPECT_EQ(Get("/docs?a=1&b=2").Header("location"), "/docs/?a=1&b=2");
}

TEST_F(WebServerTest, DirectoryListingShowsFoldersFirstAndHidesAccessFiles) {
    Start({}, true);
    const std::string page = Get("/files/").Body;
    const size_t folder = page.find("<a href=\"/files/sub/\">sub</a>");
    const size_t file = page.find("<a href=\"/files/two-k.txt\">two-k.txt</a>");
    ASSERT_NE(folder, std::string::npos) << page;
    ASSERT_NE(file, std::string::npos) << page;
    EXPECT_LT(folder, file);
    EXPECT_EQ(page.find(".access"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"item file txt\">"), std::string::npos);
    EXPECT_NE(page.find("<td>         2.0 KB</td>"), std::string::npos) << page;
    EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n<title>Contents of /files/</title>\r\n</head>", 0), 0u) << page;
}

TEST_F(WebServerTest, NotFoundRunsTheFolders404PageOrTheBuiltInAnswers) {
    Start();
    HttpResponse missing = Get("/missing.txt", "Referer: http://example.org/\r\n");
    EXPECT_EQ(missing.Status, 404);
    EXPECT_EQ(missing.Body,
              "<html><head><title>Error 404</title></head><body><h1>Not Found</h1></body></html>");
    EXPECT_EQ(missing.Header("cache-control"), "no-cache");

    // without a page engine the 404 page cannot run: a clear answer, not a fake page
    EXPECT_EQ(Get("/pages/gone.html").Status, 501);
    RecordingHandler& handler = fHandler;
    fServer->SetDocumentHandler(&handler);
    HttpResponse hook = Get("/pages/gone.html");
    EXPECT_EQ(hook.Status, 200);
    EXPECT_EQ(hook.Body, "client=127.0.0.1 script=404.hpas");
    EXPECT_EQ(handler.Calls.back(), "404.html|404.hpas");

    EXPECT_EQ(Get("/robots.txt").Body,
              "# robots.txt for http://localhost\r\n\r\nUser-agent: *\r\nDisallow:\r\n");
    HttpResponse icon = Get("/favicon.ico");
    EXPECT_EQ(icon.Status, 200);
    EXPECT_EQ(icon.Header("content-type"), "image/x-icon");
    EXPECT_EQ(icon.Body, "");

    // an own error page of the site replaces the built-in one
    WriteFile(fRoot / "System/Error/404.html", "our own 404");
    HttpResponse own = Get("/nothing");
    EXPECT_EQ(own.Status, 404);
    EXPECT_EQ(own.Body, "our own 404");

    std::lock_guard guard(fLogLock);
    ASSERT_GE(fLog.size(), 2u);
    EXPECT_EQ(fLog[0], "File /missing.txt not found for site DEFAULT, referenced from http://example.org/.");
    EXPECT_EQ(fLog[2], "File /pages/gone.html not found for site DEFAULT, executed 404.hpas.");
}

TEST_F(WebServerTest, PagesGoToThePageEngine) {
    Start();
    EXPECT_EQ(Get("/page.html").Status, 501);
    EXPECT_EQ(Get("/page.hpas").Status, 501);
    RecordingHandler& handler = fHandler;
    fServer->SetDocumentHandler(&handler);
    EXPECT_EQ(Get("/page.html").Body, "client=127.0.0.1 script=page.hpas");
    EXPECT_EQ(Get("/page.hpas").Status, 200);
    HttpClient client(fServer->Port());
    client.Send("POST /page.html HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n\r\na=1");
    EXPECT_EQ(client.Read()->Status, 200);
    // a client that waits for "100 Continue" before it sends its body
    client.Send(
        "POST /page.html HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(client.ReadBytes(25), "HTTP/1.1 100 Continue\r\n\r\n");
    client.Send("a=2");
    EXPECT_EQ(client.Read()->Status, 200);
    EXPECT_EQ(Get("/SERVERINFO").Body, "serverinfo");
    EXPECT_EQ(handler.Calls,
              (std::vector<std::string>{"page.html|page.hpas", "|page.hpas", "page.html|page.hpas",
                                        "page.html|page.hpas", "<#SERVERINFO>|begin end."}));
}

TEST_F(WebServerTest, APageThatFailsGets500AndTheServerGoesOn) {
    class FailingHandler : public RecordingHandler {
    public:
        void ProcessScriptFile(TcIndyWebConnection& aConnection, const std::string&,
                               const std::string&) override {
            aConnection.AddHeader("X-Half", "done");
            aConnection.fContent = "half a page";
            throw std::runtime_error("the script failed with a secret detail");
        }
    } handler;
    Start().SetDocumentHandler(&handler);
    HttpClient client(fServer->Port());
    auto failed = client.Get("/page.html");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Status, 500);
    EXPECT_EQ(failed->Body, TcBaseWebserver::BuiltInErrorPage(500));
    EXPECT_EQ(failed->Header("x-half"), "");
    EXPECT_EQ(client.Get("/data.bin")->Status, 200);
    fServer.reset(); // before its handler goes
}

TEST_F(WebServerTest, ForwardedAddressesAreBelievedOnlyFromTheProxy) {
    RecordingHandler& handler = fHandler;
    TcWebHostSettings settings;
    settings.ReverseProxyAddresses = {"127.0.0.1"};
    Start(settings).SetDocumentHandler(&handler);
    EXPECT_EQ(Get("/page.html", "X-Forwarded-For: 10.0.0.1, 10.0.0.2\r\n").Body,
              "client=10.0.0.2 script=page.hpas");
    EXPECT_EQ(Get("/page.html", "X-Forwarded-Proto: https\r\n").Body,
              "client=127.0.0.1 script=page.hpas https");
    // the server-info pages answer the machine itself only
    EXPECT_EQ(Get("/SERVERINFO", "X-Forwarded-For: 10.0.0.1\r\n").Status, 403);

    fServer.reset();
    Start().SetDocumentHandler(&handler);
    EXPECT_EQ(Get("/page.html", "X-Forwarded-For: 10.0.0.1\r\nX-Forwarded-Proto: https\r\n").Body,
              "client=127.0.0.1 script=page.hpas");
}

TEST_F(WebServerTest, NothingOutsideTheRootIsRead) {
    Start();
    struct Case {
        std::string Target;
        int Status;
    } cases[] = {
        {"/../outside.txt", 404},
        {"/docs/../../outside.txt", 404},
        {"/%2e%2e/outside.txt", 404},
        {"/%2E%2E/site-secret/secret.txt", 404},
        {"/../site-secret/secret.txt", 404},
        {"/link.txt", 404},
        {"/..%2foutside.txt", 400},
        {"/..%5coutside.txt", 400},
        {"/index.html%00.txt", 400},
        {"/bad%zz", 400},
        {"http://localhost/../outside.txt", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        HttpResponse response = Get(c.Target);
        EXPECT_EQ(response.Status, c.Status);
        EXPECT_EQ(response.Body.find("SECRET"), std::string::npos);
    }
}

// A client that goes away in the middle of a large file (reset, or closed
// with the answer unread) ends only its connection: the failed write is an
// error of that connection, never a signal that ends the process.
TEST_F(WebServerTest, AClientGoneInTheMiddleOfALargeFileLeavesTheServerUp) {
    WriteFile(fRoot / "large.bin", std::string(size_t{8} << 20, 'L'));
    Start();
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(fServer->Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = "GET /large.bin HTTP/1.1\r\nHost: localhost\r\n\r\n";
        ASSERT_EQ(::send(s, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        // the answer has begun
        std::array<char, 4096> first{};
        ASSERT_GT(::recv(s, first.data(), first.size(), 0), 0);
        if (k % 2 == 0) {
            const linger reset{1, 0};
            ::setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Get("/data.bin").Status, 200);
}

TEST_F(WebServerTest, KeepAliveServesManyRequestsOnOneConnection) {
    Start();
    HttpClient client(fServer->Port());
    for (int k = 0; k < 100; ++k) {
        auto response = client.Get(k % 2 == 0 ? "/data.bin" : "/docs/");
        ASSERT_TRUE(response) << k;
        ASSERT_EQ(response->Status, 200);
        ASSERT_EQ(response->Header("connection"), "");
    }
    auto last = client.Get("/docs/", "Connection: close\r\n");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Header("connection"), "Close");
    EXPECT_TRUE(client.WaitClosed(2000));

    HttpClient old(fServer->Port());
    old.Send("GET /docs/ HTTP/1.0\r\n\r\n");
    EXPECT_EQ(old.Read()->Body, "docs index");
    EXPECT_TRUE(old.WaitClosed(2000));

    HttpClient oldKept(fServer->Port());
    oldKept.Send("GET /docs/ HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    auto kept = oldKept.Read();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Header("connection"), "Keep-Alive");
    EXPECT_FALSE(oldKept.WaitClosed(300));
}

// However the bytes of requests arrive (several in one packet, one in pieces
// with pauses, the next begun in the packet of the last, a header larger than
// one read takes), each request gets its answer, in order, and the connection
// then serves the next request. A read that waits for bytes already there
// would leave an answer missing (Read gives up after 5 s).
TEST_F(WebServerTest, RequestsAreReadHoweverTheirBytesArrive) {
    Start();
    const std::string missing = "GET /missing.txt HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const std::string docs = "GET /docs/ HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const std::string large =
        "GET /docs/ HTTP/1.1\r\nHost: localhost\r\nX-Filler: " + std::string(6000, 'f') + "\r\n\r\n";
    struct Case {
        const char* Name;
        std::vector<std::string> Pieces; //!< sent one after the other, a pause between
        std::vector<int> Statuses;
    } cases[] = {
        {"three at once", {missing + docs + missing}, {404, 200, 404}},
        {"one in pieces", {"GET /do", "cs/ HTTP/1.1\r\nHo", "st: localhost\r\n", "\r\n"}, {200}},
        {"the next begun with the last",
         {docs + "GET /missing.txt HT", "TP/1.1\r\nHost: localhost\r\n\r\n"},
         {200, 404}},
        {"larger than a read", {large + missing}, {200, 404}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HttpClient client(fServer->Port());
        for (const std::string& piece : c.Pieces) {
            client.Send(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        for (const int status : c.Statuses) {
            const auto response = client.Read();
            ASSERT_TRUE(response);
            EXPECT_EQ(response->Status, status);
        }
        const auto next = client.Get("/docs/");
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Body, "docs index");
    }
}

// Answers one after the other on one connection (so on one I/O thread), each
// differing from the one before in something its header shows: every header
// is the answer's own, never the one before's.
TEST_F(WebServerTest, EachAnswerHasTheHeaderOfItsOwn) {
    Start();
    HttpClient client(fServer->Port());
    struct Step {
        std::string Target, Headers;
        std::map<std::string, std::string> Expected; //!< header values ("" = absent)
    } steps[] = {
        {"/missing.txt", "", {{"content-length", "81"}, {"connection", ""}, {"last-modified", ""}}},
        {"/data.bin", "", {{"content-length", "1000"}, {"content-encoding", ""}}},
        {"/files/two-k.txt", "", {{"content-length", "2048"}}},
        {"/style.css",
         "Accept-Encoding: gzip\r\n",
         {{"content-encoding", "gzip"}, {"vary", "accept-encoding"}}},
        {"/style.css", "", {{"content-encoding", ""}, {"vary", "accept-encoding"}}},
        {"/missing.txt", "", {{"vary", ""}, {"etag", ""}, {"accept-ranges", ""}}},
    };
    std::set<std::string> tags;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Target + " " + step.Headers);
        const auto response = client.Get(step.Target, step.Headers);
        ASSERT_TRUE(response);
        for (const auto& [name, value] : step.Expected)
            EXPECT_EQ(response->Header(name), value) << name;
        if (response->Status == 200) tags.insert(response->Header("etag"));
    }
    // each file's tag, the packed answer's its own
    EXPECT_EQ(tags.size(), 4u);
    // what changes with the time: the file's, and the answer's date
    const std::string modified = client.Get("/data.bin")->Header("last-modified");
    fs::last_write_time(fRoot / "data.bin", fs::file_time_type::clock::now() - std::chrono::hours(48));
    EXPECT_NE(client.Get("/data.bin")->Header("last-modified"), modified);
    const std::string date = client.Get("/missing.txt")->Header("date");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_NE(client.Get("/missing.txt")->Header("date"), date);
    // and the last one closes
    const auto last = client.Get("/missing.txt", "Connection: close\r\n");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Header("connection"), "Close");
}

// Raw exchanges: what is sent, the status line and header that must come
// back, and whether the server closes the connection afterwards.
TEST_F(WebServerTest, RequestsAsTheRfcsHaveThem) {
    Start();
    struct Case {
        std::string Request;
        std::string StatusLine;
        bool Closes;
        std::string MustHold; //!< a header line of the answer ("" = none checked)
    } cases[] = {
        // an unknown transfer coding: the body must not be read as the next request
        {"POST /page.html HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: foo\r\n\r\n"
         "GET /docs/ HTTP/1.1\r\nHost: localhost\r\n\r\n",
         "HTTP/1.1 501 ", true, "Date: "},
        {"POST /page.html HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         "HTTP/1.1 501 ", true, ""},
        {"POST /page.html HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc",
         "HTTP/1.1 400 ", true, ""},
        {"POST /page.html HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3, 4\r\n\r\nabc", "HTTP/1.1 400 ",
         true, ""},
        {"GET /docs/ HTTP/1.1\r\n\r\n", "HTTP/1.1 400 ", true, ""},
        {"GET /docs/ HTTP/1.1\r\nHost: localhost\r\nHost: other\r\n\r\n", "HTTP/1.1 400 ", true, ""},
        {"GET /docs/ HTTP/1.1\r\nHost: local/host\r\n\r\n", "HTTP/1.1 400 ", true, ""},
        {"GET /docs/ HTTP/1.1\r\nHost: [::1]:80\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 ", true, ""},
        // HTTP/1.0 needs no Host; the answer speaks the server's version
        {"GET /docs/ HTTP/1.0\r\n\r\n", "HTTP/1.1 200 ", true, ""},
        {"GET /docs/ HTTP/1.2\r\nHost: localhost\r\n\r\n", "HTTP/1.1 200 ", false, ""},
        {"GET /docs/ HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive, close\r\n\r\n", "HTTP/1.1 200 ",
         true, ""},
        {"get /docs/ HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 501 ", false, ""},
        {"OPTIONS /index.html HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 405 ", false,
         "Allow: GET, HEAD, POST"},
        {"BREW /index.html HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 501 ", false, "Date: "},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 414 ", true,
         "Date: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Request.substr(0, 80));
        HttpClient client(fServer->Port());
        client.Send(c.Request);
        const std::string answer = client.ReadBytes(1 << 16, 1500);
        EXPECT_EQ(answer.substr(0, c.StatusLine.size()), c.StatusLine);
        if (!c.MustHold.empty()) {
            EXPECT_NE(answer.find("\r\n" + c.MustHold), std::string::npos) << answer;
        }
        // one answer only: a smuggled request would give a second one
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
        EXPECT_EQ(client.WaitClosed(c.Closes ? 2000 : 300), c.Closes);
    }
}

TEST_F(WebServerTest, ConditionalRequestsETagsAndGzip) {
    Start();
    const HttpResponse plain = Get("/data.bin");
    const std::string etag = plain.Header("etag");
    const std::string modified = plain.Header("last-modified");
    ASSERT_EQ(etag.size(), 34u);
    ASSERT_FALSE(modified.empty());
    const std::string data = Numbers(1000);
    // the same time in the two obsolete forms that clients may still send:
    // "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"
    ASSERT_EQ(modified.size(), 29u);
    const std::string weekday = modified.substr(0, 3), day = modified.substr(5, 2),
                      month = modified.substr(8, 3), year = modified.substr(12, 4),
                      time = modified.substr(17, 8);
    const std::map<std::string, std::string> fullDays{
        {"Mon", "Monday"}, {"Tue", "Tuesday"},  {"Wed", "Wednesday"}, {"Thu", "Thursday"},
        {"Fri", "Friday"}, {"Sat", "Saturday"}, {"Sun", "Sunday"}};
    const std::string rfc850 =
        fullDays.at(weekday) + ", " + day + "-" + month + "-" + year.substr(2) + " " + time + " GMT";
    const std::string asctime =
        weekday + " " + month + " " + (day[0] == '0' ? " " + day.substr(1) : day) + " " + time + " " + year;
    struct Case {
        std::string Headers;
        int Status;
        size_t BodySize;
    } cases[] = {
        {"If-Modified-Since: " + modified + "\r\n", 304, 0},
        {"If-Modified-Since: " + rfc850 + "\r\n", 304, 0},
        {"If-Modified-Since: " + asctime + "\r\n", 304, 0},
        // a two-digit year is the one within 50 years from now
        {"If-Modified-Since: Friday, 31-Dec-49 23:59:59 GMT\r\n", 304, 0},
        {"If-Modified-Since: Saturday, 01-Jan-00 00:00:00 GMT\r\n", 200, 1000},
        {"If-Modified-Since: Sat Jan  1 00:00:00 2000\r\n", 200, 1000},
        {"If-Modified-Since: Someday, 31-Dec-49 23:59:59 GMT\r\n", 200, 1000},
        {"Range: bytes=10-19\r\nIf-Range: " + rfc850 + "\r\n", 206, 10},
        {"If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n", 200, 1000},
        {"If-Unmodified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n", 412, std::string::npos},
        {"If-Unmodified-Since: " + modified + "\r\n", 200, 1000},
        {"If-Match: \"other\"\r\n", 412, std::string::npos},
        {"If-Match: " + etag + "\r\n", 200, 1000},
        {"If-Match: W/" + etag + "\r\n", 412, std::string::npos},
        // a resumed download of another version gets the whole new file
        {"Range: bytes=10-19\r\nIf-Range: \"old\"\r\n", 200, 1000},
        {"Range: bytes=10-19\r\nIf-Range: Sat, 01 Jan 2000 00:00:00 GMT\r\n", 200, 1000},
        {"Range: bytes=10-19\r\nIf-Range: " + etag + "\r\n", 206, 10},
        {"Range: bytes=10-19\r\nIf-Range: " + modified + "\r\n", 206, 10},
        {"Range: bytes=5000-\r\n", 416, 0},
        // overlapping ranges are merged: never more than the file
        {"Range: bytes=0-999,0-999,0-999,0-999,0-999,0-999,0-999,0-999\r\n", 206, 1000},
        {"Range: bytes=0-499,400-999\r\n", 206, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Headers);
        const HttpResponse response = Get("/data.bin", c.Headers);
        EXPECT_EQ(response.Status, c.Status);
        if (c.BodySize != std::string::npos) {
            EXPECT_EQ(response.Body.size(), c.BodySize);
        }
        if (c.Status != 412) {
            EXPECT_EQ(response.Header("etag"), etag);
        }
    }
    EXPECT_EQ(Get("/data.bin", "Range: bytes=0-499,400-999\r\n").Header("content-range"), "bytes 0-999/1000");

    // binary data is not packed; text is, with a weak tag of its own and Vary
    EXPECT_EQ(Get("/data.bin", "Accept-Encoding: gzip\r\n").Header("content-encoding"), "");
    const HttpResponse css = Get("/style.css");
    const HttpResponse packed = Get("/style.css", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(css.Header("vary"), "accept-encoding");
    EXPECT_EQ(packed.Header("content-encoding"), "gzip");
    EXPECT_EQ(packed.Header("etag"), "W/" + css.Header("etag"));
    EXPECT_EQ(Get("/style.css", "If-None-Match: " + packed.Header("etag") + "\r\n").Status, 304);
    for (const std::string refused : {"gzip;q=0", "gzip; q=0.000, deflate", "*;q=0", "identity"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(Get("/style.css", "Accept-Encoding: " + refused + "\r\n").Header("content-encoding"), "");
    }
    EXPECT_EQ(Get("/style.css", "Accept-Encoding: deflate, gzip;q=0.5\r\n").Header("content-encoding"),
              "gzip");
}

TEST_F(WebServerTest, LargeFormsAreDecodedInLinearTimeOffTheIOThreads) {
    TcWebHostSettings settings;
    settings.Threads = 1; // every connection shares the one I/O thread
    Start(settings);
    fServer->SetDocumentHandler(&fHandler);
    const auto post = [this](int aFields) {
        std::string body;
        for (int k = 0; k < aFields; ++k)
            body += "f" + std::to_string(k) + "=1&";
        HttpClient client(fServer->Port());
        client.Send("POST /page.html HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
                    "application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
        return client.Read(false, 60000);
    };
    const auto begin = std::chrono::steady_clock::now();
    auto small = post(80000);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->Status, 200);
    EXPECT_EQ(fHandler.LastParamCount.load(), 80000);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));

    // while a million fields are decoded, the other connections are served
    std::thread big([&] {
        auto answer = post(1000000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 200);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int k = 0; k < 5; ++k) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Get("/data.bin").Status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
    big.join();
    EXPECT_EQ(fHandler.LastParamCount.load(), 1000000);
}

TEST_F(WebServerTest, LimitsHaveClearAnswers) {
    TcWebHostSettings settings;
    settings.MaxHeaderBytes = 4096;
    settings.MaxBodyBytes = 1000;
    Start(settings);
    {
        HttpClient client(fServer->Port());
        auto response = client.Get("/docs/", "X-Big: " + std::string(8000, 'a') + "\r\n");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 431);
        EXPECT_TRUE(client.WaitClosed(2000));
    }
    {
        HttpClient client(fServer->Port());
        auto response = client.Get("/" + std::string(8000, 'a'));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 414);
    }
    {
        HttpClient client(fServer->Port());
        client.Send("POST /page.html HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5000\r\n\r\n");
        auto response = client.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 413);
    }
    {
        HttpClient client(fServer->Port());
        client.Send("GARBAGE\r\n\r\n");
        auto response = client.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 400);
    }
}

TEST_F(WebServerTest, ConnectionsBeyondTheLimitGet503) {
    TcWebHostSettings settings;
    settings.MaxConnections = 2;
    Start(settings);
    HttpClient first(fServer->Port()), second(fServer->Port());
    ASSERT_EQ(first.Get("/docs/")->Status, 200);
    ASSERT_EQ(second.Get("/docs/")->Status, 200);
    HttpClient third(fServer->Port());
    auto refused = third.Read(false, 2000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, 503);
    EXPECT_EQ(first.Get("/docs/")->Status, 200);
}

TEST_F(WebServerTest, SlowClientIsDroppedWhileOthersAreServed) {
    TcWebHostSettings settings;
    settings.ConnectionReadTimeoutSeconds = 1;
    Start(settings);
    HttpClient slow(fServer->Port());
    const auto begin = std::chrono::steady_clock::now();
    slow.Send("GET /docs/ HTTP/1.1\r\nHost: local");
    // it keeps trickling bytes: the deadline is for the whole request, not per byte
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int k = 0; k < 30 && !done; ++k) {
            try {
                slow.Send("h");
            } catch (...) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Get("/docs/").Body, "docs index");
    EXPECT_TRUE(slow.WaitClosed(2500));
    done = true;
    trickle.join();
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
}

TEST_F(WebServerTest, OneClientsSlowConnectionsLeaveRoomForOthers) {
    TcWebHostSettings settings;
    settings.MaxConnections = 64;
    settings.MaxConnectionsPerAddress = 16;
    settings.HeaderTimeoutSeconds = 3;
    settings.ConnectionReadTimeoutSeconds = 0; // no read time-out: the header deadline still holds
    Start(settings);
    std::vector<std::unique_ptr<HttpClient>> slow;
    for (int k = 0; k < 64; ++k) {
        slow.push_back(std::make_unique<HttpClient>(fServer->Port(), "127.0.0.2"));
        slow.back()->Send("GET /docs/ HTTP/1.1\r\nHost: loc");
    }
    // those beyond the client's share are refused at once
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<HttpClient*> kept;
    for (auto& client : slow) {
        if (!client->WaitClosed(10)) kept.push_back(client.get());
    }
    EXPECT_EQ(kept.size(), 16u);
    // another client is served meanwhile
    EXPECT_EQ(Get("/docs/").Body, "docs index");
    // a trickle does not hold the rest beyond the header deadline
    const auto begin = std::chrono::steady_clock::now();
    std::vector<bool> closed(kept.size(), false);
    size_t closedCount = 0;
    while (closedCount < kept.size() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(8)) {
        for (size_t k = 0; k < kept.size(); ++k) {
            if (closed[k]) continue;
            try {
                kept[k]->Send("a");
            } catch (...) {
            }
            if (kept[k]->WaitClosed(1)) {
                closed[k] = true;
                ++closedCount;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(closedCount, kept.size());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

TEST_F(WebServerTest, StopFinishesRequestsInProgress) {
    RecordingHandler& handler = fHandler;
    handler.DelayMs = 400;
    Start().SetDocumentHandler(&handler);
    HttpClient idle(fServer->Port());
    HttpClient busy(fServer->Port());
    busy.Send("GET /page.html HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // stop once the page runs (a loaded machine may take a while to get there)
    for (int k = 0; k < 500; ++k) {
        {
            // the handler holds its lock while the page runs
            std::unique_lock guard(handler.fLock, std::try_to_lock);
            if (!guard.owns_lock() || !handler.Calls.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread stopper([this] { fServer->Stop(); });
    auto response = busy.Read();
    stopper.join();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 200);
    EXPECT_EQ(response->Header("connection"), "Close");
    EXPECT_TRUE(idle.WaitClosed(1000));
    EXPECT_TRUE(busy.WaitClosed(1000));
    EXPECT_FALSE(fServer->Active());
}

TEST_F(WebServerTest, BusyPortIsReported) {
    Start();
    TcWebHostSettings settings;
    settings.Port = fServer->Port();
    TcHostSite site;
    site.RootFolder = fRoot.string();
    TcWebServer second({site}, settings);
    EXPECT_THROW(second.Start(), EWebServerBind);
}

} // namespace
} // namespace vor::test
