// The server-information pages rendered through the page engine: the
// administrator account, the token of their actions, escaping of what
// visitors sent.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "core/ini_string_list.hpp"
#include "page_fixture.hpp"
#include "platform/scripts/script_libraries.hpp"
#include "web/web_session.hpp"

namespace vor {
namespace {

// Sends requests for the server-information pages through the page engine and checks both the
// answers and what they change in fManager. Ask sends one request with the cookie held in fCookie;
// Admin does the same and then keeps the cookie of the answer, so that successive Admin calls
// continue one session. Token reads the form token out of a page rendered that way, and tests that
// change something post it back. As token and session belong together, a test fetches the token
// first and goes on through Admin.
class ServerInfo : public PageFixture {
protected:
    // The base is set up first because the lines after it already work on fManager and fRoot.
    void SetUp() override {
        PageFixture::SetUp();
        fManager->SetServerInfoAccount("default", "s3cret");
        fManager->SetConfigFileName((fRoot / "ServerSettings.ini").string());
        Write("info.hpas", "begin end."); // the pages run as the tag of an empty page script
    }
    // The defaults make a plain, correctly authenticated request that is no post. Tests fill the
    // members by position, so their order matters: {params, true} is a post, {{}, false, "", ""} a
    // request without credentials.
    struct Request {
        std::vector<std::pair<std::string, std::string>> Params;
        bool Post = false;
        std::string User = "default", Password = "s3cret";
        std::string ClientIP = "127.0.0.1";
    };
    //! One request of the administrator (who keeps the session cookie).
    std::unique_ptr<TcWebConnection> Ask(const Request& aRequest) {
        return Run("<#SERVERINFO>", "info.hpas", [&](TcWebConnection& c) {
            c.fClientIP = aRequest.ClientIP;
            c.fAuthUserName = aRequest.User;
            c.fAuthPassword = aRequest.Password;
            c.fFormSubmitted = aRequest.Post;
            // The first request of a test has no cookie to send and so gets a fresh session.
            if (!fCookie.empty()) c.fCookiesIn.Add("SESSION=" + fCookie);
            for (const auto& [name, value] : aRequest.Params)
                c.fParams.ByName(name).SetAsString(value);
        });
    }
    std::unique_ptr<TcWebConnection> Admin(const Request& aRequest) {
        auto c = Ask(aRequest);
        // An answer that sets no SESSION cookie leaves fCookie as it is, so the session carries
        // on.
        for (const auto& cookie : c->fCookiesOut)
            if (cookie.Name == "SESSION") fCookie = cookie.Value;
        return c;
    }
    //! The token the pages put into their forms.
    std::string Token() {
        std::string page = Admin({})->fContent;
        size_t at = page.find("name=\"Token\" value=\"");
        EXPECT_NE(at, std::string::npos);
        // The searched text is 20 characters long, so at + 20 is the first character of the value;
        // a token has 32.
        return page.substr(at + 20, 32);
    }
    std::string fCookie;
};

TEST_F(ServerInfo, TheAdministratorsLoginGivesTheSessionANewIdentifier) {
    Admin({{}, false, "", ""}); // asked without credentials: a session, no login
    const std::string before = fCookie;
    ASSERT_EQ(before.size(), 32u);
    // Sends the cookie of the first request, now with credentials. The identifier handed out
    // before the login must lead nowhere afterwards, which is why the old one is looked up as well
    // as compared.
    Admin({});
    EXPECT_NE(fCookie, before);
    EXPECT_EQ(fManager->FindSession(before), nullptr);
    ASSERT_NE(fManager->FindSession(fCookie), nullptr);
    const std::string after = fCookie;
    Admin({}); // logged in already: the identifier stays
    EXPECT_EQ(fCookie, after);
    EXPECT_NE(fManager->FindSession(after), nullptr);
}

TEST_F(ServerInfo, OnlyTheConfiguredAdministratorGetsIn) {
    struct Case {
        const char* name;
        std::string password; //!< configured
        std::string user, given;
        unsigned status;
        // Whether such a request counts towards the blocking of its address.
        bool costsAPoint;
    } cases[] = {
        {"no password configured", "", "default", "", 403, false},
        {"no password configured, one given", "", "default", "brimsol", 403, false},
        {"asked without credentials", "s3cret", "", "", 401, false},
        {"wrong password", "s3cret", "default", "brimsol", 401, true},
        {"wrong user", "s3cret", "admin", "s3cret", 401, true},
        {"the administrator", "s3cret", "DEFAULT", "s3cret", 200, false},
    };
    int address = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fManager->SetServerInfoAccount("default", c.password);
        std::string ip = "192.0.2." + std::to_string(++address);
        // Ask rather than Admin: fCookie stays empty, so no request arrives with the session of an
        // earlier one.
        auto page = Ask({{}, false, c.user, c.given, ip});
        // A page that sets no status leaves fStatusCode at 0, which counts as 200 here.
        EXPECT_EQ(page->fStatusCode == 0 ? 200u : page->fStatusCode, c.status);
        EXPECT_EQ(page->fContent.find("Requests") != std::string::npos, c.status == 200);
        if (c.status == 401) {
            EXPECT_EQ(page->fAuthRealm, "Access to serverinfo");
        }
        // ten wrong passwords block the address; asking without one does not
        for (int i = 0; i < 9; ++i)
            Ask({{}, false, c.user, c.given, ip});
        // The request above and the nine of the loop make ten. A wrong user name costs as much as
        // a wrong password, while a missing password or an unconfigured account costs nothing.
        EXPECT_EQ(fManager->IsAddressBlocked(ip), c.costsAPoint);
    }
}

TEST_F(ServerInfo, PagesRenderAndShowVisitorTextEscaped) {
    // a visitor who sent markup everywhere
    TcWebConnectionScriptable visit(*fManager, fManager->Site(0));
    visit.fClientIP = "192.0.2.44";
    visit.fUserAgent = "<script>alert('agent')</script>";
    visit.fReferer = "\"><img src=x onerror=alert(1)>";
    visit.fDocument = visit.fPath = "/news/<b>.html";
    ASSERT_TRUE(visit.InitSession(nullptr));
    visit.Session()->SetData("note", "<i>data</i>");
    visit.Session()->Hit(fManager->Site(0), visit.fPath);
    std::string id = visit.Session()->SessionID();
    fManager->AddLog(TWebLog::wlError, "failed <u>badly</u>");
    // The %s is filled with the markup too, so both the format and its argument have to come out
    // escaped in the log page below.
    visit.AddErrorLog("page failed <b>%s</b>", {std::string("<i>")});
    // a line that only looks like it ends with a session link keeps it as text
    fManager->AddLog(TWebLog::wlError, "fake <a href=\"?action=session&amp;id=x\">-&gt;</a>");

    std::string overview = Admin({{{"Message", "<b>done</b>"}}})->fContent;
    for (const char* part :
         {"<p class=\"header1_highlight\">Requests</p>", "Webserver started at: ",
          "Number of script requests: ", "<p class=\"header1_highlight\">&lt;b&gt;done&lt;/b&gt;</p>",
          "&lt;script&gt;alert(&apos;agent&apos;)",
          "<span class=\"body\">Back to the <a href=?>index</a>.</span>", "</body></html>",
          "font-family: Arial, Helvetica, sans-serif"})
        EXPECT_NE(overview.find(part), std::string::npos) << part;
    EXPECT_EQ(overview.find("<script>"), std::string::npos);

    // The data was stored as "note" and is listed as "NOTE": names are shown in upper case, values
    // as they were given.
    std::string session = Admin({{{"Action", "Session"}, {"ID", id}}})->fContent;
    for (const char* part :
         {"From: 192.0.2.44<br>", "NOTE=&lt;i&gt;data&lt;/i&gt;<br>", "/news/&lt;b&gt;.html",
          "Referer: &quot;&gt;&lt;img src=x onerror=alert(1)&gt;<br>"})
        EXPECT_NE(session.find(part), std::string::npos) << part;
    // Finding the escaped form is not enough, as the same text could also appear raw elsewhere on
    // the page.
    EXPECT_EQ(session.find("<img"), std::string::npos) << session;
    EXPECT_EQ(session.find("<i>"), std::string::npos);

    // action names ignore case; an unknown one shows the frame only
    std::string log = Admin({{{"Action", "LOG"}}})->fContent;
    EXPECT_NE(log.find("failed &lt;u&gt;badly&lt;/u&gt;<br>"), std::string::npos);
    // the line of a request ends with the link to its session
    EXPECT_NE(log.find("page failed &lt;b&gt;&lt;i&gt;&lt;/b&gt; (/news/&lt;b&gt;.html)<a "
                       "href=\"?action=session&amp;id=" +
                       id + "\">-&gt;</a><br>"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("fake &lt;a href="), std::string::npos);
    std::string unknown = Admin({{{"Action", "nothing"}}})->fContent;
    EXPECT_EQ(unknown.find("<p class"), std::string::npos);
    EXPECT_NE(unknown.find("Back to the"), std::string::npos);

    for (const char* action : {"Settings", "Maintenance", "Sites", "BlockedIPs", "Pools", "LoadedLibraries",
                               "SiteSessions", "404Log", "NotificationLog", "SiteInformation"}) {
        SCOPED_TRACE(action);
        // Every action gets the same parameters, whether it uses them or not; none may end in an
        // error status or a page cut short.
        auto page = Admin({{{"Action", action}, {"ID", "demo"}, {"Identifier", "demo"}, {"type", "a"}}});
        EXPECT_EQ(page->fStatusCode, 0u); // no error page
        EXPECT_NE(page->fContent.find("</body></html>"), std::string::npos);
    }
    EXPECT_NE(Admin({{{"Action", "SiteSessions"}, {"ID", "demo"}, {"type", "a"}}})
                  ->fContent.find("User agent: &lt;script&gt;"),
              std::string::npos);
}

TEST_F(ServerInfo, TimesAreWrittenWithTheirSlashes) {
    // a visitor last seen days ago, as a restarted server reads it from its saved sessions
    const TDateTime seen = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
    // The saved file is written by hand, field by field, in the order LoadFromStream reads it. A
    // field added to the format has to be added here at the same place, or everything after it is
    // read shifted.
    TMemoryStream saved;
    saved.WriteInt32(14);
    saved.WriteDouble(seen);
    saved.WriteInt32(0);
    saved.WriteInt32(1); // one live session
    WriteStringToStream(saved, std::string(32, 'a'));
    saved.WriteDouble(seen);
    for (const char* text : {"192.0.2.9", "host.example", "Old/1.0"})
        WriteStringToStream(saved, text);
    saved.WriteDouble(seen);
    // A list is saved as its count followed by its entries, so a 0 is a complete empty list.
    for (int list = 0; list < 4; ++list) // values, includes, initialisation methods, page hits
        saved.WriteInt32(0);
    // Times are counted in days, so this is about a hundred years.
    saved.WriteDouble(36500.0); // a time-out no maintenance pass reaches
    WriteStringToStream(saved, "");
    WriteStringToStream(saved, "");
    saved.WriteInt32(0);
    for (int field = 0; field < 8; ++field) // flushed sessions, three logs, sites, blocked, two counters
        saved.WriteInt32(0);
    // Writing left the position at the end; reading has to start at the first field.
    saved.Seek(0, TSeekOrigin::soBeginning);
    fManager->LoadFromStream(saved);
    std::string overview = Admin({})->fContent;
    // 4 March 2026 is written day first and without its year.
    EXPECT_NE(overview.find("<td>04/03 05:06:07</td>"), std::string::npos) << overview;
}

TEST_F(ServerInfo, ActionsNeedThePostedTokenOfTheirForm) {
    // The folder has to exist after this call, as std::ofstream creates a file but no folder.
    fManager->SetCacheFolder((fRoot / "cache").string());
    auto cached = fRoot / "cache" / "page.bin";
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // request looks at it.
    std::ofstream(cached) << "code";
    fManager->AddLog(TWebLog::wlError, "keep me");
    std::string token = Token();
    ASSERT_EQ(token.size(), 32u);

    struct Case {
        const char* name;
        bool post;
        std::string token;
        bool allowed;
    } cases[] = {
        {"a link", false, "", false},
        {"a link with the token", false, token, false},
        {"a post without token", true, "", false},
        {"a post with another token", true, std::string(32, '0'), false},
    };
    // Each of the four ways to ask is tried with each of four changing actions: 16 requests, all
    // to be refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto params : std::vector<std::vector<std::pair<std::string, std::string>>>{
                 {{"Action", "FlushScriptCache"}},
                 {{"Action", "Log"}, {"Clear", "Y"}},
                 {{"Action", "BlockedIPUpdate"}, {"type", "add"}, {"IP", "198.51.100.1"}},
                 {{"Action", "MaintenanceStore"}, {"MaintenanceStartMinutes", "0"}}}) {
            // An empty token means that the parameter is left out, not that it is sent empty.
            if (!c.token.empty()) params.push_back({"Token", c.token});
            auto page = Admin({params, c.post});
            EXPECT_EQ(page->fStatusCode, 403u) << params[0].second;
            EXPECT_TRUE(page->fRedirect.empty());
        }
        EXPECT_TRUE(fs::exists(cached));
        // Still the one line added above: the log was not cleared, and the refusals wrote no error
        // of their own.
        EXPECT_EQ(fManager->LogLines(TWebLog::wlError).size(), 1u);
        EXPECT_FALSE(fManager->IsAddressBlocked("198.51.100.1"));
        EXPECT_EQ(fManager->State(), TcServerState::ssRunning);
    }

    // The token fetched at the start still works after the refused requests, and it serves all
    // later posts of this session: a post does not use it up.
    auto flushed = Admin({{{"Action", "FlushScriptCache"}, {"Token", token}}, true});
    EXPECT_EQ(flushed->fRedirect, "?Message=Script+cache+flushed.");
    EXPECT_FALSE(fs::exists(cached));
    auto added = Admin({{{"Action", "BlockedIPUpdate"},
                         {"type", "add"},
                         {"IP", "198.51.100.1"},
                         {"Description", "<probe>"},
                         {"Token", token}},
                        true});
    EXPECT_EQ(added->fRedirect, "?action=blockedips&Message=Entry+added.");
    EXPECT_TRUE(fManager->IsAddressBlocked("198.51.100.1"));
    EXPECT_NE(Admin({{{"Action", "BlockedIPs"}}})->fContent.find("<td>&lt;probe&gt;</td>"),
              std::string::npos);

    // the settings form stores what it was given, with the fall-backs of bad input
    auto stored = Admin({{{"Action", "SettingsStore"},
                          {"Token", token},
                          {"SessionTimeout", "45"},
                          {"MaxConnectionsPerSession", "-3"},
                          {"ConnectionReadTimeoutSeconds", "soon"},
                          {"Ignored404URLs", "*.PHP\r\n\r\n/cgi-bin/*"},
                          {"EnableGZipCompression", "N"},
                          {"CookieSessionName", "  "}},
                         true});
    EXPECT_EQ(stored->fRedirect, "?action=settings");
    // The time-out is given in minutes and held in days: 45 / 1440 = 0.03125. The comparison
    // allows for rounding.
    EXPECT_NEAR(fManager->DefaultSessionTimeout() * 1440.0, 45.0, 1e-9);
    // "-3" falls back to 5, and "soon", which is no number, to 180 below.
    EXPECT_EQ(fManager->MaxConnectionsPerSession(), 5);
    EXPECT_EQ(fManager->ConnectionReadTimeoutSeconds(), 180);
    EXPECT_FALSE(fManager->EnableGZipCompression());
    // A blank name falls back to the default. The fixture relies on this name too: under another
    // one Admin would no longer pick up its cookie.
    EXPECT_EQ(fManager->CookieSessionName(), "SESSION");
    TStringList patterns = fManager->Ignored404URLs();
    // Three lines were sent; the blank one is dropped and the others are kept in lower case. The
    // count is asserted because the next line indexes the list.
    ASSERT_EQ(patterns.Count(), 2);
    EXPECT_EQ(patterns[0], "*.php");
    TcIniStringList ini;
    ini.LoadFromFile((fRoot / "ServerSettings.ini").string());
    // The file holds minutes as text, unlike the days in the manager.
    EXPECT_EQ(ini.ReadString("Settings", "DefaultSessionTimeoutMinutes", ""), "45");
    EXPECT_EQ(ini.ReadString("Settings", "ServerInfoUser", ""), "default");
    // The user name is stored readably, the password is not.
    EXPECT_EQ(LoadFileToString((fRoot / "ServerSettings.ini").string()).find("s3cret"), std::string::npos);

    // flushing all live sessions keeps the administrator's own; a flushed one is found as such
    TcWebConnectionScriptable visit(*fManager, fManager->Site(0));
    visit.fClientIP = "192.0.2.50";
    ASSERT_TRUE(visit.InitSession(nullptr));
    std::string visitor = visit.Session()->SessionID();
    visit.Session()->SetData("Basket", "3"); // a session in use is kept once flushed
    // Takes the session off the connection, since one still held by a request would not be
    // flushed.
    visit.SetSession(nullptr, false);
    // a session expires once its time-out has passed since its last action:
    // not within the millisecond of that action
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto flush = Admin({{{"Action", "FlushSessions"}, {"type", "a"}, {"Token", token}}, true});
    EXPECT_EQ(flush->fRedirect, "?Message=Session+timeout+set%2C+wait+for+flush.");
    // By default FindSession looks among the live sessions only. The flushed one still exists, as
    // its page below shows, and its form there carries type=f.
    EXPECT_EQ(fManager->FindSession(visitor), nullptr);
    EXPECT_NE(fManager->FindSession(fCookie), nullptr);
    std::string page = Admin({{{"Action", "Session"}, {"ID", visitor}}})->fContent;
    EXPECT_NE(page.find("action=flushsession&amp;type=f&amp;id=" + visitor), std::string::npos);

    auto cleared = Admin({{{"Action", "Log"}, {"Clear", "Y"}, {"Token", token}}, true});
    EXPECT_EQ(cleared->fRedirect, "?action=log&Message=Logs+cleared.");
    EXPECT_TRUE(fManager->LogLines(TWebLog::wlError).empty());
}

TEST_F(ServerInfo, ALibraryIsUnloadedOnlyWhenNoOtherPageRuns) {
    // an external library: its file is a shared object of the process
    TcScriptLibrary* library =
        GlobalScriptLibraries().RegisterLibrary("VORUNLOADTEST", 99, [](pascal::Registry&) {});
    // The handle is what the unload form refers to, so any loadable shared object will do. dlopen
    // gives null on failure, hence the assertion.
    library->fModuleHandle = dlopen("libz.so.1", RTLD_NOW);
    ASSERT_NE(library->fModuleHandle, nullptr);
    // The page writes the handle as a decimal number and takes it back the same way.
    std::string handle = std::to_string(reinterpret_cast<uintptr_t>(library->fModuleHandle));
    std::string token = Token();
    std::string list = Admin({{{"Action", "LoadedLibraries"}}})->fContent;
    EXPECT_NE(
        list.find("Library VORUNLOADTEST <form method=\"post\" action=\"?action=loadedlibraries&amp;type="
                  "unload&amp;handle=" +
                  handle + "\""),
        std::string::npos);
    EXPECT_NE(list.find("Library IFPS_DB<br>"), std::string::npos); // built in: listed only

    std::vector<std::pair<std::string, std::string>> unload = {
        {"Action", "LoadedLibraries"}, {"type", "unload"}, {"handle", handle}};
    EXPECT_EQ(Admin({unload})->fStatusCode, 403u); // a link does not unload
    unload.push_back({"Token", token});
    // Held in an optional so that the test can end this run at a moment of its choosing, with
    // reset().
    std::optional<TcPageRun> other(std::in_place, *fManager); // a page running on another thread
    std::unique_ptr<TcWebConnection> answer;
    // The request needs a thread of its own: it waits for the other run to end, and on this thread
    // it would block the very code that ends it.
    std::thread admin([&] { answer = Admin({unload, true}); });
    // Gives the request time to arrive and wait; the library has to be registered still.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(GlobalScriptLibraries().HasLibrary("VORUNLOADTEST"), nullptr);
    // Must come before the join, or both threads would wait for each other. The answer is read
    // only after the join, when the other thread has finished writing it.
    other.reset();
    admin.join();
    EXPECT_EQ(GlobalScriptLibraries().HasLibrary("VORUNLOADTEST"), nullptr);
    EXPECT_EQ(answer->fRedirect, "?action=loadedlibraries&Message=Library+unloaded.");
}

} // namespace
} // namespace vor
