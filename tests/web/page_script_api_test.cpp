// The routines and objects page scripts reach, run through the scripter:
// output capture, form helpers, field errors, request data, response
// control, the session, cookies, streamed lines and mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "page_fixture.hpp"
#include "platform/scripts/script.hpp"
#include "smtp_peer.hpp"
#include "web/mail_library.hpp"
#include "web/page_script_api.hpp"
#include "web/web_script_engine.hpp"
#include "web/web_session.hpp"

namespace vor {
namespace {

// Runs small scripts as procedure X of page.hpas, called by a template that is just the tag <#X>.
// The connection's fContent then holds what X wrote and nothing of a surrounding page, which lets
// the tests compare it exactly.
class PageScript : public PageFixture {
protected:
    //! Runs procedure X with aBody as its statements (and aVars as its locals).
    std::unique_ptr<TcWebConnection> RunBody(const std::string& aBody,
                                             std::function<void(TcWebConnection&)> aPrepare = {},
                                             const std::string& aVars = "") {
        // A given aVars becomes a var line: "L: TStringList" gives "var L: TStringList;". An empty
        // one must leave the line out, since Pascal takes no var section without a declaration.
        // Each call overwrites page.hpas, so a second RunBody replaces the first script.
        Write("page.hpas", "procedure X;\n" + (aVars.empty() ? std::string() : "var " + aVars + ";\n") +
                               "begin\n" + aBody + "\nend;\n");
        return Run("<#X>", "page.hpas", std::move(aPrepare));
    }
    static std::function<void(TcWebConnection&)>
    WithParams(std::vector<std::pair<std::string, std::string>> aParams) {
        // The list is captured by copy, as the returned function outlives aParams; a capture by
        // reference would dangle by the time Run calls it.
        return [aParams](TcWebConnection& c) {
            for (const auto& [name, value] : aParams)
                c.fParams.ByName(name).SetAsString(value);
        };
    }
};

TEST_F(PageScript, NoBreakLinesJoinInThePageAndInACapture) {
    EXPECT_EQ(RunBody("EchoN('a'); EchoN('b'); Echo('c');")->fContent, "abc\r\n");
    // Between StartRedirect and EndRedirect the output goes to the capture, not to the page. In
    // the list the two EchoN texts join to the entry "ab", while Echo starts an entry of its own:
    // Count is 2, with "ab" and "c", where the page above gave "abc".
    auto c = RunBody("Echo('before'); StartRedirect; EchoN('a'); EchoN('b'); Echo('c');\n"
                     "  L := TStringList.Create; EndRedirect(L);\n"
                     "  Echo(IntToStr(L.Count) + ':' + L[0] + '|' + L[1]); L.Free;",
                     {}, "L: TStringList");
    EXPECT_EQ(c->fContent, "before\r\n2:ab|c\r\n");
}

TEST_F(PageScript, FormHelpersWriteTheRequestValueEscaped) {
    struct Case {
        const char* body;
        std::vector<std::pair<std::string, std::string>> params;
        const char* expected;
    };
    // In an attribute value the quotes and & are escaped but < and > stay, while a text area
    // escapes those too, or "</textarea>" in the value would close it early. A size of 0 leaves
    // the size attribute out. The text given to AddToInput lands in the input or select written
    // next. AddCheck compares with case, so "y" does not check "Y". The list entry "a=A" splits
    // into value a and label A; "b" gives a value with an empty label.
    const Case cases[] = {
        {"AddText('NAME', 20, 40);",
         {{"NAME", "say \"hi\" & <b>"}},
         "<input type=\"text\" id=\"NAME\" name=\"NAME\" value=\"say &quot;hi&quot; &amp; <b>\" size=\"20\" "
         "maxlength=\"40\">"},
        {"AddHidden('ID');", {{"ID", "7"}}, "<input type=\"hidden\" id=\"ID\" name=\"ID\" value=\"7\">"},
        {"AddToInput('class=\"x\"'); AddInputType('PW', 'password', 0, 8);",
         {},
         "<input type=\"password\" id=\"PW\" name=\"PW\" value=\"\" maxlength=\"8\" class=\"x\">"},
        {"AddRadio('C', 'red', 'Red'); AddRadio('C', 'blue', 'Blue');",
         {{"C", "red"}},
         "<input type=\"radio\" name=\"C\" value=\"red\" checked>Red"
         "<input type=\"radio\" name=\"C\" value=\"blue\">Blue"},
        {"AddCheck('OK', 'Y');", {{"OK", "Y"}}, "<input type=\"checkbox\" name=\"OK\" value=\"Y\" checked>"},
        {"AddCheck('OK', 'Y');", {{"OK", "y"}}, "<input type=\"checkbox\" name=\"OK\" value=\"Y\">"},
        {"AddTextArea('T', 30, 5);",
         {{"T", "</textarea><script>&"}},
         "<textarea name=\"T\" rows=\"5\" cols=\"30\">&lt;/textarea&gt;&lt;script&gt;&amp;</textarea>"},
        {"L := TStringList.Create; L.Add('a=A'); L.Add('b'); AddToInput('id=\"s\"'); AddSelect('S', L); "
         "L.Free;",
         {{"S", "b"}},
         "<select name=\"S\" id=\"s\"><option value=\"a\">A</option><option value=\"b\" "
         "selected></option></select>"},
    };
    for (const Case& test : cases) {
        auto c = RunBody(test.body, WithParams(test.params), "L: TStringList");
        EXPECT_EQ(c->fContent, test.expected) << test.body;
    }
}

TEST_F(PageScript, LongSelectsBreakTheSourceLineEveryFiftyOptions) {
    auto c = RunBody("L := TStringList.Create;\n  for i := 1 to 120 do L.Add(IntToStr(i));\n"
                     "  AddSelect('S', L); L.Free;",
                     {}, "L: TStringList; i: Integer");
    const std::string& page = c->fContent;
    // 120 options hold two full groups of fifty with more to follow, so breaks come after 50 and
    // 100, and none at the end of the select.
    ASSERT_EQ(std::count(page.begin(), page.end(), '\n'), 2) << page;
    EXPECT_NE(page.find("<option value=\"50\"></option>\r\n<option value=\"51\""), std::string::npos);
    EXPECT_NE(page.find("<option value=\"100\"></option>\r\n<option value=\"101\""), std::string::npos);
    EXPECT_TRUE(page.ends_with("<option value=\"120\"></option></select>"));
}

TEST_F(PageScript, FieldErrorsAreRecordedAndWrappedByTheSiteLayout) {
    // The second argument of ParamRequired is the value that counts as not filled in. CITY holds
    // "-" and is compared with "-", so its error is recorded; ZIP holds "1000" and is compared
    // with an empty text, so none is. The first HasParamError runs before any error is set, so
    // 'none yet' must not appear.
    const char* body =
        "Echo('[' + GetParamError('CITY') + ']');\n"
        "  if HasParamError then Echo('none yet');\n"
        "  ParamRequired('CITY', '-', 'City missing'); ParamRequired('ZIP', '', 'Zip missing');\n"
        "  SetParamError('AGE', 'Too young');\n"
        "  Echo('[' + GetParamError('NAME') + ']');\n"
        "  if HasParamError then EchoParamError('CITY', '<p>', '</p>');\n"
        "  EchoParamError('ZIP', '<p>', '</p>'); EchoParamError('NAME', '<p>', '</p>');\n"
        "  Echo(ParamErrors.Values['AGE']);";
    auto c = RunBody(body, WithParams({{"CITY", "-"}, {"ZIP", "1000"}}));
    // A field without an error gives an empty GetParamError, and EchoParamError writes nothing for
    // it, not even the <p> around the message. ParamErrors.Values returns the bare text without
    // the div.
    EXPECT_EQ(c->fContent,
              "[]\r\n[]\r\n<p><div class=\"fielderror\">City missing</div></p>\r\nToo young\r\n");
    fManager->Site(0)->Settings().SetAsString("ForumLayoutVersion", "1");
    auto old = RunBody(body, WithParams({{"CITY", "-"}, {"ZIP", "1000"}}));
    EXPECT_NE(old->fContent.find("<p><span class=\"fielderror\">City missing</span></p>"), std::string::npos);
}

TEST_F(PageScript, TheSiteInitialisationFillsTheSettingsPagesRead) {
    std::filesystem::create_directories(SitePath("System"));
    Write("System/WebsiteInitialization.hpas",
          "procedure WebInitialization;\nbegin\n  WebSite.Settings.SetAsString('ForumLayoutVersion', '1');\n"
          "  WebSite.Settings.SetAsInteger('Columns', 3);\nend;\n");
    fManager->Site(0)->Initialize(*fManager);
    auto c = RunBody("Echo(WebSite.Settings.GetAsString('ForumLayoutVersion') + ' ' +\n"
                     "    IntToStr(WebSite.Settings.GetAsInteger('Columns')));\n"
                     "  try\n    WebSite.Settings.SetAsString('Columns', '4');\n"
                     "  except\n    on E: Exception do Echo(E.Message);\n  end;");
    EXPECT_EQ(c->fContent, "1 3\r\nCannot modify settings.\r\n");
    // The connection has to end before the log is read, as its lines go to the manager then; a
    // check made earlier could miss an error.
    c.reset();
    for (const auto& line : fManager->LogLines(TWebLog::wlError))
        ADD_FAILURE() << line;
}

TEST_F(PageScript, APageRenewsItsSessionsIdentifier) {
    auto c = RunBody("Echo(WebSession.ID); WebSession.RenewID; Echo(WebSession.ID);",
                     [](TcWebConnection& aConnection) { aConnection.fClientIP = "192.0.2.40"; });
    TStringList lines;
    lines.SetText(c->fContent);
    ASSERT_EQ(lines.Count(), 2) << c->fContent;
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_EQ(fManager->FindSession(lines[0]), nullptr);
    EXPECT_NE(fManager->FindSession(lines[1]), nullptr);
    bool sent = false;
    for (const auto& cookie : c->fCookiesOut)
        sent |= cookie.Name == "SESSION" && cookie.Value == lines[1];
    EXPECT_TRUE(sent);
}

TEST_F(PageScript, TheWebServerProgramsGlobalsAndDebugSwitch) {
    RegisterWebVorScripterGlobals("/srv/project/Vorlane.ini", "Demo");
    // DEBUG is not named by the template. It runs ahead of X when gScriptDebugInfo is set; the
    // first Run, with the switch off, shows no trace of it.
    Write("page.hpas",
          "procedure DEBUG;\nbegin\n  EchoN('[debug]');\nend;\n"
          "procedure X;\nbegin\n  EchoN(gWebVorConfigFileName + ' ' + gWebVorDatabaseName);\nend;\n");
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "/srv/project/Vorlane.ini Demo");
    gScriptDebugInfo = true;
    const std::string debugged = Run("<#X>", "page.hpas")->fContent;
    gScriptDebugInfo = false;
    EXPECT_EQ(debugged, "[debug]/srv/project/Vorlane.ini Demo");
}

TEST_F(PageScript, RequestDataAndTexts) {
    // Reading a parameter that does not exist creates it empty: NEW is missing at first and found,
    // even in lower case, once Params['NEW'] was read. That is why Params.Count is 2 although the
    // request brought Q alone.
    auto c = RunBody("if ParamExists('NEW') then Echo('early');\n"
                     "  if Params['NEW'] = '' then Echo('empty');\n"
                     "  if ParamExists('new') then Echo('now there');\n"
                     "  Echo(ParamsEncode('a b&c=d/é~'));\n"
                     "  Echo(HTMLEncode('<a href=''x''>&\"é😀' + #9));\n"
                     "  Echo(iProcessUserText('<b>&amp;\"</b>'));\n"
                     "  SanitizeVariables; Echo(Params['Q'] + ' ' + Variables['Q']);\n"
                     "  Echo(IntToStr(Params.Count) + Params.Names[0] + Params.ValuesByIndex[0]);",
                     WithParams({{"Q", "<script>x</script>"}}));
    // ParamsEncode writes a space as + and é as its two UTF-8 bytes, but leaves ~ alone.
    // HTMLEncode writes the emoji as its two UTF-16 halves, 55357 and 56832. iProcessUserText
    // escapes the angle brackets yet keeps an existing &amp; and the quote. After
    // SanitizeVariables both Params and Variables return the escaped text.
    EXPECT_EQ(c->fContent, "empty\r\nnow there\r\n"
                           "a+b%26c%3Dd%2F%C3%A9~\r\n"
                           "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&#233;&#55357;&#56832;&#9;\r\n"
                           "&lt;b&gt;&amp;\"&lt;/b&gt;\r\n"
                           "&lt;script&gt;x&lt;/script&gt; &lt;script&gt;x&lt;/script&gt;\r\n"
                           "2Q&lt;script&gt;x&lt;/script&gt;\r\n");
}

TEST_F(PageScript, ResponseControl) {
    // A local time that is 14:07:09 UTC under the zone's present offset.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Dates count in days, so the offset in seconds is divided by 86400. At UTC+1 that adds 3600 /
    // 86400, one hour, giving 15:07:09 local time, which the conversion must turn back into
    // 14:07:09.
    TDateTime when = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0) + static_cast<double>(local.tm_gmtoff) / 86400.0;
    EXPECT_EQ(DateTimeToGMTInternetString(when), "Tue, 05 Mar 2024 14:07:09 GMT");
    // The 999 milliseconds are cut off, not rounded; rounding up would carry the date into the
    // year 2000.
    EXPECT_EQ(DateTimeToGMTInternetString(EncodeDateTime(1999, 12, 31, 23, 59, 59, 999) +
                                          static_cast<double>(local.tm_gmtoff) / 86400.0),
              "Fri, 31 Dec 1999 23:59:59 GMT");

    // The second SetLastModified brings an older date and must not replace 2020. EndTimer gives 0
    // when no timer runs, which holds before StartTimer and again after an EndTimer has read it.
    auto c = RunBody("SetStatusCode(404); Expires(EncodeDate(2030, 1, 2));\n"
                     "  SetLastModified(EncodeDate(2020, 5, 1)); SetLastModified(EncodeDate(2019, 1, 1));\n"
                     "  Echo(FloatToStr(EndTimer)); StartTimer; if EndTimer >= 0 then Echo('timed');\n"
                     "  Echo(FloatToStr(EndTimer));");
    EXPECT_EQ(c->fStatusCode, 404u);
    EXPECT_EQ(c->fExpires, EncodeDate(2030, 1, 2));
    EXPECT_EQ(c->fLastModified, EncodeDate(2020, 5, 1));
    EXPECT_EQ(c->fContent, "0\r\ntimed\r\n0\r\n");
}

TEST_F(PageScript, SessionServerAndConnection) {
    auto c =
        RunBody("WebSession['CART'] := '3 items'; Echo(WebSession.Data['CART']);\n"
                "  Echo(WebSession.ClientIP + ' ' + IntToStr(WebSession.HitCount));\n"
                "  if not WebSession.IsSearchEngine and not WebServer.IsDebugServer then Echo('plain');\n"
                "  WebSession.SetTimeOut(30); Echo(WebSession.ID);\n"
                "  Connection.AddErrorLog('bad %d <%s>', [3, Params['Q']]);\n"
                "  Connection.Add404Log('/gone.html', 'from %s', ['x']);\n"
                "  Connection.Settings.SetAsInteger('N', 4); Echo(Connection.Settings.GetAsString('N'));\n"
                "  WebServer.AddInvalidAccess(Connection, 2);\n"
                "  AddInitializationMethod('Prepare'); AddScriptInclude('const cShop = 1;');",
                [](TcWebConnection& conn) {
                    conn.fClientIP = "192.0.2.9";
                    conn.fParams.ByName("Q").SetAsString("q");
                });
    TcWebSession* session = c->Session();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->GetData("CART"), "3 items");
    // SetTimeOut takes minutes and TimeOut returns days: 30 / 1440 is about 0.0208.
    EXPECT_DOUBLE_EQ(session->TimeOut(), 30.0 / 1440.0);
    EXPECT_EQ(session->InitializationMethods().Text(), "PREPARE\r\n");
    EXPECT_EQ(session->ScriptIncludes().Text(), "const cShop = 1;\r\n");
    EXPECT_EQ(c->fContent, "3 items\r\n192.0.2.9 " + std::to_string(session->HitCount()) + "\r\nplain\r\n" +
                               session->SessionID() + "\r\n4\r\n");
    c.reset();
    auto logged = [&](TWebLog aLog, const std::string& aText) {
        for (const auto& line : fManager->LogLines(aLog))
            if (line.find(aText) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged(TWebLog::wlError, "bad 3 <q>"));
    EXPECT_TRUE(logged(TWebLog::wl404, "/gone.html: from x"));

    auto closed = RunBody("WebSession.Close;");
    ASSERT_NE(closed->Session(), nullptr);
    EXPECT_TRUE(closed->Session()->Closed());
}

TEST_F(PageScript, CachesOutliveThePage) {
    auto first =
        RunBody("WebServer.Cache.SetValue('A', 'K', 'server'); WebSite.Cache.SetValue('A', 'K', 'site');\n"
                "  WebSession.Cache.SetValue('A', 'K', 'visitor');");
    ASSERT_NE(first->Session(), nullptr);
    std::string id = first->Session()->SessionID();
    first.reset();
    // The first visitor's cookie brings its session back; without it 'new visitor' would be
    // written. The site lookup finds 'A' under 'a', so case does not matter there. V still holds
    // 'visitor' when the last GetValue fails, and "gone []" shows that the failed call empties it.
    auto c = RunBody(
        "if WebServer.Cache.GetValue('A', 'K', V) then Echo(V);\n"
        "  if WebSite.Cache.GetValue('a', 'K', V) then Echo(V);\n"
        "  if WebSession.Cache.GetValue('A', 'K', V) then Echo(V) else Echo('new visitor');\n"
        "  WebServer.Cache.DeleteKey('A', 'K');\n"
        "  if not WebServer.Cache.GetValue('A', 'K', V) then Echo('gone [' + V + ']');",
        [&](TcWebConnection& conn) { conn.fCookiesIn.Add("SESSION=" + id); }, "V: String");
    EXPECT_EQ(c->fContent, "server\r\nsite\r\nvisitor\r\ngone []\r\n");
}

TEST_F(PageScript, CookiesInAndOut) {
    // CookiesOut.Add appends a cookie that is filled in afterwards, while AddCookie replaces one
    // of the same name. THEME is added as dark and then becomes light in its first place, so the
    // list ends as THEME, OPEN, LANG.
    auto c = RunBody(
        "Echo(CookiesIn['LANG'].Value); if CookiesIn.Cookie['NONE'] = nil then Echo('nil');\n"
        "  C := CookiesOut.Add; C.Name := 'THEME'; C.Value := 'dark';\n"
        "  C := CookiesOut.Add; C.Name := 'OPEN'; C.HttpOnly := False; C.SameSite := 'Strict';\n"
        "  C := CookiesIn['LANG']; C.Value := 'de'; CookiesOut.AddCookie(C);\n"
        "  C := CookiesIn['THEME']; C.Value := 'light'; CookiesOut.AddCookie(C);",
        [](TcWebConnection& conn) {
            conn.fCookiesIn.Add("LANG=en");
            conn.fCookiesIn.Add("THEME=x");
        },
        "C: TcCookie");
    EXPECT_EQ(c->fContent, "en\r\nnil\r\n");
    std::vector<const TcCookie*> set;
    for (const TcCookie& cookie : c->fCookiesOut)
        if (cookie.Name != "SESSION") set.push_back(&cookie);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[0]->Name + "=" + set[0]->Value, "THEME=light");
    EXPECT_TRUE(set[0]->HttpOnly);
    EXPECT_EQ(set[0]->SameSite, "Lax");
    EXPECT_EQ(set[1]->Name, "OPEN");
    EXPECT_FALSE(set[1]->HttpOnly);
    EXPECT_EQ(set[1]->SameSite, "Strict");
    EXPECT_EQ(set[2]->Name + "=" + set[2]->Value, "LANG=de");
    EXPECT_TRUE(set[2]->HttpOnly);
}

//! A connection that keeps what is written to its client.
class TcRecordingConnection : public TcWebConnection {
public:
    using TcWebConnection::TcWebConnection;
    void WriteText(std::string_view aText) override { fSent += aText; }
    void SetResponseData() override {
        ++fHeaders;
        TcWebConnection::SetResponseData();
    }
    std::string fSent;
    int fHeaders = 0;
};

TEST_F(PageScript, LinesAreStreamedInChunks) {
    // Run builds its connection through this factory; it is what makes the static_cast below
    // valid.
    fConnectionFactory = [](TcWebManager& aManager, TcWebSite* aSite) {
        return std::make_unique<TcRecordingConnection>(aManager, aSite);
    };
    auto c = RunBody("SendLineToClient('abc', False); SendLineToClient('', False);\n"
                     "  SendLineToClient('0123456789abcdefg', False); SendLineToClient('', True);");
    auto& recorded = static_cast<TcRecordingConnection&>(*c);
    // Each chunk starts with its length in hexadecimal: 3 for "abc" and 11 for the 17 characters
    // of the second text. An empty line that is not the last sends nothing, because a chunk of
    // length 0 ends the body, as the final call does.
    EXPECT_EQ(recorded.fSent, "3;\r\nabc\r\n11;\r\n0123456789abcdefg\r\n0\r\n\r\n");
    EXPECT_TRUE(recorded.fScriptSendsHTMLByLine);
    EXPECT_EQ(recorded.fTransferEncoding, "chunked");
}

TEST_F(PageScript, MailGoesOutWithItsAttachments) {
    test::TcSmtpPeer peer;
    auto settings = fRoot / "postwick.ini";
    std::ofstream(settings) << "[SMTP]\nServer=smtp://127.0.0.1:" << peer.Port() << "\n";
    // The environment belongs to the whole process, so the variable is removed again after the run
    // to keep this peer's port out of later tests.
    setenv("VORLANE_POSTWICK_SETTINGS", settings.c_str(), 1);
    std::ofstream(fRoot / "note.txt") << "attached text";
    SetMailLibraryFolder(VOR_MAIL_LIBRARY_DIR);
    std::string note = (fRoot / "note.txt").string();
    RunBody("L := TStringList.Create; L.Add('" + note +
                "');\n"
                "  MailSendMessageCC('shop@example.org', 'Shop', 'ann@example.org', 'cc@example.org', "
                "'bcc@example.org', 'Order', 'Thanks', L); L.Free;",
            {}, "L: TStringList");
    unsetenv("VORLANE_POSTWICK_SETTINGS");
    auto commands = peer.Commands();
    // Copies and blind copies need an envelope recipient of their own. The exact lines are looked
    // for in any order.
    for (const char* line : {"MAIL FROM:<shop@example.org>", "RCPT TO:<ann@example.org>",
                             "RCPT TO:<cc@example.org>", "RCPT TO:<bcc@example.org>"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), line), commands.end()) << line;
    EXPECT_NE(peer.Message().find("note.txt"), std::string::npos);
}

} // namespace
} // namespace vor
