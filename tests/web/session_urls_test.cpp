// Links of a page for a visitor whose cookies are not known to work carry
// the session identifier; links to other hosts, other schemes and inside
// the page never do.
#include <gtest/gtest.h>

#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

using State = TcSessionCookieState;

class SessionUrls : public ::testing::Test {
protected:
    void SetUp() override {
        fManager = std::make_unique<TcWebManager>(nullptr, false);
        // the first matching site wins: the sites below a base URL come first
        fManager->AddSite(
            std::make_unique<TcWebSite>("shop", "www.example.com", "/shop", "", "/tmp", 0, false, true));
        fManager->AddSite(
            std::make_unique<TcWebSite>("closed", "www.example.com", "/closed", "", "/tmp", 0, false, false));
        fManager->AddSite(
            std::make_unique<TcWebSite>("other", "other.example", "", "", "/tmp", 0, false, true));
        fMain = &fManager->AddSite(std::make_unique<TcWebSite>("main", "www.example.com", "", "", "/tmp"));
    }

    //! The connection's content and redirect after the response data were set.
    std::unique_ptr<TcWebConnectionScriptable> Respond(State aState, const std::string& aContent,
                                                       const std::string& aRedirect = {},
                                                       bool aSearchEngine = false) {
        auto connection = std::make_unique<TcWebConnectionScriptable>(*fManager, fMain);
        connection->fHost = "www.example.com";
        connection->fDocument = "/page.html";
        connection->fContent = aContent;
        connection->fRedirect = aRedirect;
        auto* session = new TcWebSession(fManager.get(), "10.0.0.1", "ID");
        session->SetCookieState(aState);
        if (aSearchEngine) {
            TStringList agents;
            agents.Add("crawler");
            fManager->SetSearchEngineUserAgents(agents);
            session->SetUserAgent("Some Crawler 1.0");
        }
        connection->SetSession(session, true);
        connection->SetResponseData();
        return connection;
    }

    std::unique_ptr<TcWebManager> fManager;
    TcWebSite* fMain = nullptr;
};

TEST_F(SessionUrls, LinksAsATableOfCases) {
    struct Case {
        State CookieState;
        const char* In;
        const char* Out;
    };
    const State init = State::scsCookieInit, active = State::scsCookiesActive,
                off = State::scsCookiesDisabled;
    const Case cases[] = {
        // until cookies are known to work: relative links, forms and pop-ups, not style sheets or images
        {init, R"(<a href="page.html#top">)", R"(<a href="page.html?session=ID#top">)"},
        {init, R"(<a href="list.html?a=1">)", R"(<a href="list.html?a=1&amp;session=ID">)"},
        {init, R"(<A HREF="up.html">)", R"(<A HREF="up.html?session=ID">)"},
        {init, R"(<link href="style.css">)", R"(<link href="style.css">)"},
        {init, R"x(<a href="javascript:go()"><a href="mailto:a@b.c">)x",
         R"x(<a href="javascript:go()"><a href="mailto:a@b.c">)x"},
        {init, R"(<form action="post.html">)", R"(<form action="post.html?session=ID">)"},
        {init, R"(window.open('pop.html'))", R"(window.open('pop.html?session=ID'))"},
        {init, R"(<img src="a.png"><td background="b.png">)", R"(<img src="a.png"><td background="b.png">)"},
        {init, R"(<a href="a.html"> and <a href="b.html">)",
         R"(<a href="a.html?session=ID"> and <a href="b.html?session=ID">)"},
        {init, "<a href=\"broken\n<a href=\"ok.html\">", "<a href=\"broken\n<a href=\"ok.html?session=ID\">"},
        // a link inside the page stays inside it
        {init, R"(<a href="#top">)", R"(<a href="#top">)"},
        // another site of this host that takes sessions from other sites
        {init, R"(<a href="http://www.example.com/shop/x.html">)",
         R"(<a href="http://www.example.com/shop/x.html?session=ID">)"},
        {init, R"(<a href="HTTPS://WWW.EXAMPLE.COM:8080/shop/">)",
         R"(<a href="HTTPS://WWW.EXAMPLE.COM:8080/shop/?session=ID">)"},
        {init, R"(<a href="http://www.example.com/closed/x.html">)",
         R"(<a href="http://www.example.com/closed/x.html">)"},
        {init, R"(<a href="http://www.example.com/main.html">)",
         R"(<a href="http://www.example.com/main.html">)"},
        // never to another host, whatever the site there accepts, and never to other schemes
        {init, R"(<a href="http://other.example/x.html">)", R"(<a href="http://other.example/x.html">)"},
        {init, R"(<a href="https://other.example/x.html">)", R"(<a href="https://other.example/x.html">)"},
        {init, R"(<a href="//other.example/x.html">)", R"(<a href="//other.example/x.html">)"},
        // a backslash is a slash to a browser, which also skips blanks and drops tabs
        {init, R"(<a href="/\other.example/x.html">)", R"(<a href="/\other.example/x.html">)"},
        {init, R"(<a href="\/other.example/x.html">)", R"(<a href="\/other.example/x.html">)"},
        {init, R"(<a href=" /	/other.example/x.html">)", R"(<a href=" /	/other.example/x.html">)"},
        {init, R"(<a href="http:/\other.example/x.html">)", R"(<a href="http:/\other.example/x.html">)"},
        {init, R"(<a href="http://www.example.com@other.example/shop/">)",
         R"(<a href="http://www.example.com@other.example/shop/">)"},
        {init, R"(<a href="ftp://www.example.com/shop/f">)", R"(<a href="ftp://www.example.com/shop/f">)"},
        // cookies work: only links to the other sites
        {active, R"(<a href="page.html"><img src="a.png">)", R"(<a href="page.html"><img src="a.png">)"},
        {active, R"(<img src="http://www.example.com/shop/a.png">)",
         R"(<img src="http://www.example.com/shop/a.png?session=ID">)"},
        // cookies refused: every relative link, style sheets and images too
        {off, R"(<link href="style.css"><img src="a.png">)",
         R"(<link href="style.css?session=ID"><img src="a.png?session=ID">)"},
        {off, R"(<td background="b.png">)", R"(<td background="b.png?session=ID">)"},
    };
    for (const Case& c : cases) {
        auto connection = Respond(c.CookieState, c.In);
        EXPECT_EQ(connection->fContent, c.Out) << c.In;
        EXPECT_EQ(connection->fExpires == -1.0, std::string(c.In) != c.Out)
            << "expired when rewritten: " << c.In;
    }
}

TEST_F(SessionUrls, RedirectsSearchEnginesAndExtensions) {
    EXPECT_EQ(Respond(State::scsCookieInit, {}, "next.html?x=1#a")->fRedirect, "next.html?x=1&session=ID#a");
    EXPECT_EQ(Respond(State::scsCookiesActive, {}, "next.html")->fRedirect, "next.html");
    EXPECT_EQ(Respond(State::scsCookiesActive, {}, "http://www.example.com/shop/")->fRedirect,
              "http://www.example.com/shop/?session=ID");
    EXPECT_EQ(Respond(State::scsCookieInit, {}, "https://other.example/")->fRedirect,
              "https://other.example/");
    EXPECT_EQ(Respond(State::scsCookieInit, {}, "/\\evil.example/x")->fRedirect, "/\\evil.example/x");
    // a search engine shares one session: it never gets the identifier
    EXPECT_EQ(Respond(State::scsCookiesDisabled, R"(<a href="a.html">)", "b.html", true)->fContent,
              R"(<a href="a.html">)");

    fManager->RewriteURLExtensions().Add(".html");
    EXPECT_EQ(
        Respond(State::scsCookiesDisabled, R"(<a href="A.HTML"><img src="a.png"><a href="docs/">)")->fContent,
        R"(<a href="A.HTML?session=ID"><img src="a.png"><a href="docs/?session=ID">)");
}

} // namespace
} // namespace vor
