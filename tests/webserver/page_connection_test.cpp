// Pages produced by the page engine on the host's own connections: what a
// page script reads of the request and what it leaves in the response
// (status, cookies, the session cookie, headers, chunked lines) reaches the
// client through the one response model.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "http_client.hpp"
#include "web/web_manager.hpp"
#include "web/web_site.hpp"
#include "webserver/page_document_handler.hpp"
#include "webserver/web_server.hpp"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

class PageConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vor-pageconn-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        fManager = std::make_unique<TcWebManager>(nullptr, false);
        fManager->AddSite(std::make_unique<TcWebSite>("demo", fRoot.string()));
        fHandler = std::make_unique<TcPageDocumentHandler>(*fManager);
    }
    void TearDown() override {
        fServer.reset();
        fHandler.reset();
        fManager.reset();
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }

    void Page(const std::string& aName, const std::string& aTemplate, const std::string& aScript) {
        std::ofstream(fRoot / (aName + ".html")) << aTemplate;
        std::ofstream(fRoot / (aName + ".hpas")) << aScript;
    }

    TcWebVorServer& Start(TcWebHostSettings aSettings = {}) {
        aSettings.Port = 0;
        if (aSettings.Threads == 0) aSettings.Threads = 2;
        TcHostSite site;
        site.RootFolder = fRoot.string();
        fServer = std::make_unique<TcWebVorServer>(std::vector<TcHostSite>{site}, aSettings);
        fServer->SetDocumentHandler(fHandler.get());
        fServer->Start();
        return *fServer;
    }

    fs::path fRoot;
    std::unique_ptr<TcWebManager> fManager;
    std::unique_ptr<TcPageDocumentHandler> fHandler;
    std::unique_ptr<TcWebVorServer> fServer;
};

TEST_F(PageConnectionTest, TheRequestReachesTheScriptAndItsResponseTheClient) {
    Page("page", "<html><#X></html>",
         "procedure X;\nvar C: TcCookie;\nbegin\n"
         "  C := CookiesOut.Add; C.Name := 'THEME'; C.Value := 'dark';\n"
         "  SetStatusCode(201);\n"
         "  EchoN(Params['name'] + '|' + Params['part'] + '|' + CookiesIn['LANG'].Value);\n"
         "end;\n");
    Start();
    HttpClient client(fServer->Port());
    auto response = client.Get("/page.html?name=a+b%26c&part=12%23top", "Cookie: LANG=de; X=1\r\n");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 201);
    // a GET value is cut at its '#'
    EXPECT_EQ(response->Body, "<html>a b&c|12|de</html>");
    EXPECT_EQ(response->Header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(response->Header("cache-control"), "no-cache");
    EXPECT_FALSE(response->Header("date").empty());
    const std::string cookies = response->Header("set-cookie");
    EXPECT_NE(cookies.find("THEME=dark; Path=/; HttpOnly; SameSite=Lax"), std::string::npos) << cookies;
    EXPECT_NE(cookies.find("SESSION="), std::string::npos) << cookies;
    // the date is written once, by the host, not again from the engine's headers
    EXPECT_EQ(response->Header("date").find('\n'), std::string::npos);

    // a POSTed form field keeps its '#'; its session came back by cookie
    const std::string session = cookies.substr(
        cookies.find("SESSION="), cookies.find(';', cookies.find("SESSION=")) - cookies.find("SESSION="));
    const std::string body = "name=x%23y&part=1";
    client.Send("POST /page.html HTTP/1.1\r\nHost: localhost\r\nCookie: LANG=fr; " + session +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    auto posted = client.Read();
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->Body, "<html>x#y|1|fr</html>");
    EXPECT_EQ(posted->Header("set-cookie").find("SESSION="), std::string::npos)
        << posted->Header("set-cookie");
}

TEST_F(PageConnectionTest, LinesSentByTheScriptGoOutChunkedAfterTheHeader) {
    Page("lines", "<#X>",
         "procedure X;\nbegin\n"
         "  SendLineToClient('abc', False);\n"
         "  SendLineToClient('0123456789abcdefg', True);\n"
         "end;\n");
    Start();
    HttpClient client(fServer->Port());
    client.Send(
        "GET /lines.html HTTP/1.1\r\nHost: localhost\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n");
    const std::string raw = client.ReadBytes(4096);
    const size_t end = raw.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << raw;
    const std::string header = raw.substr(0, end);
    EXPECT_NE(header.find("Transfer-Encoding: chunked"), std::string::npos) << header;
    EXPECT_EQ(header.find("Content-Length"), std::string::npos) << header;
    EXPECT_EQ(header.find("Content-Encoding"), std::string::npos) << header;
    EXPECT_EQ(raw.substr(end + 4), "3;\r\nabc\r\n11;\r\n0123456789abcdefg\r\n0\r\n\r\n");
}

TEST_F(PageConnectionTest, LinesReachTheClientWhileThePageStillRuns) {
    Page("stream", "<#X>",
         "procedure X;\nbegin\n"
         "  SendLineToClient('abc', False);\n"
         "  Sleep(1500);\n"
         "  SendLineToClient('def', True);\n"
         "end;\n");
    Page("unended", "<#X>", "procedure X;\nbegin\n  SendLineToClient('abc', False);\nend;\n");
    Start();
    HttpClient client(fServer->Port());
    const auto asked = std::chrono::steady_clock::now();
    client.Send("GET /stream.html HTTP/1.1\r\nHost: localhost\r\n\r\n");
    std::string first = client.ReadBytes(4096, 700);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1400));
    ASSERT_NE(first.find("\r\n\r\n"), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.find("\r\n\r\n") + 4), "3;\r\nabc\r\n");
    const std::string rest = "3;\r\ndef\r\n0\r\n\r\n";
    EXPECT_EQ(client.ReadBytes(rest.size(), 3000), rest);
    // the answer ended: the connection serves the next request
    client.Send("GET /unended.html HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const std::string unended = client.ReadBytes(4096, 500);
    EXPECT_NE(unended.find("3;\r\nabc\r\n"), std::string::npos) << unended;
    // a page that never sent its last chunk: the end of the answer is the end of the connection
    EXPECT_TRUE(client.WaitClosed(3000));
}

TEST_F(PageConnectionTest, AnEditedPageIsServedAtOnce) {
    // the page files and their compiled code are kept between requests: an
    // edit of the same size in the same second must still show
    fManager->SetCacheFolder((fRoot / "cache").string());
    Page("edit", "<p><#X></p>", "procedure X;\nbegin\n  EchoN('one');\nend;\n");
    Start();
    HttpClient client(fServer->Port());
    for (const char* word : {"one", "two", "six"}) {
        std::ofstream(fRoot / "edit.hpas") << "procedure X;\nbegin\n  EchoN('" << word << "');\nend;\n";
        for (int k = 0; k < 2; ++k) {
            auto response = client.Get("/edit.html");
            ASSERT_TRUE(response);
            EXPECT_EQ(response->Body, std::string("<p>") + word + "</p>");
        }
    }
    std::ofstream(fRoot / "edit.html") << "<b><#X></b>";
    auto response = client.Get("/edit.html");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Body, "<b>six</b>");
}

TEST_F(PageConnectionTest, ASlowPageDoesNotHoldUpTheOtherConnectionsOfItsIOThread) {
    Page("slow", "<#X>", "procedure X;\nbegin\n  Sleep(1500);\n  EchoN('slept');\nend;\n");
    std::ofstream(fRoot / "style.css") << "body { color: black; }";
    TcWebHostSettings settings;
    settings.Threads = 1;
    Start(settings);

    HttpClient slow(fServer->Port());
    const auto started = std::chrono::steady_clock::now();
    slow.Send("GET /slow.html HTTP/1.1\r\nHost: localhost\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // the page sleeps on a page thread; the one I/O thread answers the others meanwhile
    for (int k = 0; k < 3; ++k) {
        HttpClient other(fServer->Port());
        const auto asked = std::chrono::steady_clock::now();
        auto css = other.Get("/style.css");
        ASSERT_TRUE(css);
        EXPECT_EQ(css->Body, "body { color: black; }");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    }
    auto page = slow.Read();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Body, "slept");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    // the connection of the slow page goes on with keep-alive
    auto again = slow.Get("/style.css");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Status, 200);
}

} // namespace
} // namespace vor::test
