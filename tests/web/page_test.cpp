/*
 * Runs templates together with their page scripts and checks what is left on the connection:
 * content, status, parameters and cookies. Write puts script files below the site root, and Run
 * fills the tags of a template from the procedures of the named script; an empty script name
 * leaves the template unscripted. The runs of a test share fManager, so sessions, logs, the time
 * limit and the cache folder carry over from one run to the next. The thread keeps page engines
 * too, and the last test checks that no state of a run comes along.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/streams.hpp"
#include "page_fixture.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

namespace fs = std::filesystem;

class Page : public PageFixture {};

TEST_F(Page, AnUnscriptedTemplateComesBackAsItIs) {
    auto c = Run("<html><#SERVERINFO> <#Tag a=1></html>", "");
    EXPECT_EQ(c->fContent, "<html><#SERVERINFO> <#Tag a=1></html>");
    // a template handed over as a whole text (as the server does) comes back byte for byte
    fWholeTexts = true;
    for (const char* text : {"<p>a</p>\n<p>b</p>\n\n", "a\r\nb\rc\n", "no break", ""})
        EXPECT_EQ(Run(text, "")->fContent, text);
}

// A new visitor's session first runs the site's System/SessionInitialization.hpas
// (the look for it is made before the session list is locked); a visitor back
// with its cookie does not run it again, and one that brings the cookie of a
// session that is gone gets a new session, which runs it.
TEST_F(Page, ANewSessionRunsTheSitesInitializationScript) {
    fs::create_directories(fRoot / "site" / "System");
    // Each run of this script adds one x to the session's data, so the length of Runs counts the
    // runs; a second one would give "xx".
    Write("System/SessionInitialization.hpas",
          "procedure WebInitialization;\nbegin\n  WebSession.Data['Runs'] := WebSession.Data['Runs'] + 'x';\n"
          "end;\n");
    Write("page.hpas", "procedure Runs;\nbegin\n  EchoN(WebSession.Data['Runs']);\nend;\n");
    // Every visit comes from the same address and browser, so the visits differ in their cookie
    // alone. The result pairs the page's content with the SESSION cookie sent out, which is empty
    // when none was.
    const auto visit = [&](const std::string& aCookie) {
        auto c = Run("<#Runs>", "page.hpas", [&](TcWebConnection& aConnection) {
            aConnection.fClientIP = "10.4.4.4";
            aConnection.fUserAgent = "Browser/1.0";
            if (!aCookie.empty()) aConnection.fCookiesIn.Add("SESSION=" + aCookie);
        });
        std::string cookie;
        for (const TcCookie& out : c->fCookiesOut)
            if (out.Name == "SESSION") cookie = out.Value;
        return std::make_pair(c->fContent, cookie);
    };
    const auto [first, cookie] = visit("");
    EXPECT_EQ(first, "x");
    ASSERT_EQ(cookie.size(), 32u);
    EXPECT_EQ(visit(cookie).first, "x");
    const auto [gone, newCookie] = visit(std::string(32, '0'));
    EXPECT_EQ(gone, "x");
    EXPECT_NE(newCookie, cookie);
    EXPECT_EQ(newCookie.size(), 32u);
}

TEST_F(Page, TagsAreFilledByTheirProcedures) {
    // The attributes of a tag become parameters, whose names ignore case: currency=EUR is read as
    // Params['CURRENCY']. Quotes keep "US D" together as one value. The IMAGE tag writes nothing
    // although a procedure Image exists, so 'never' must not show. EchoF ends its line as Echo
    // does, and a tag without a procedure leaves a message in the page but does not make it fail.
    Write("page.hpas", "procedure Price;\nbegin\n  EchoN(Params['CURRENCY'] + ' 10');\nend;\n"
                       "procedure Image;\nbegin\n  Echo('never');\nend;\n"
                       "procedure Lines;\nbegin\n  Echo('a');\n  EchoF('%d-%s', [2, 'b']);\nend;\n");
    auto c = Run("<p><#Price currency=EUR></p><#Price currency=\"US D\"><#IMAGE src=x><#Lines><#Missing>",
                 "page.hpas");
    EXPECT_EQ(c->fContent, "<p>EUR 10</p>US D 10a\r\n2-b\r\nProcedure Missing not found.\r\n");
    EXPECT_EQ(c->fParams.ByName("currency").AsString(), "US D");
    EXPECT_EQ(c->fStatusCode, 0u);
    EXPECT_EQ(c->fExpires, -1);
}

TEST_F(Page, ReparseRunsAtMostNinePasses) {
    // The procedure writes its own tag again and asks for another pass, which would never end by
    // itself. N is a global of the script and counts on over the passes; after the ninth the tag
    // stays in the page as text and the parameter N holds 9.
    Write("page.hpas",
          "var N: Integer;\nprocedure Count;\nbegin\n  N := N + 1;\n  Params['N'] := IntToStr(N);\n"
          "  Reparse;\n  EchoN('<#Count>');\nend;\n");
    auto c = Run("<#Count>", "page.hpas");
    EXPECT_EQ(c->fContent, "<#Count>");
    EXPECT_EQ(c->fParams.ByName("N").AsString(), "9");
}

TEST_F(Page, EntryProceduresRunInTheirOrder) {
    // StopParse drops what was written so far and skips WebFinalization as well, so FINAL stays
    // empty.
    Write("stop.hpas", "procedure WebInitialization;\nbegin\n  Echo('lost');\n  StopParse;\nend;\n"
                       "procedure WebFinalization;\nbegin\n  Params['FINAL'] := 'Y';\nend;\n");
    auto stopped = Run("<#X>", "stop.hpas");
    EXPECT_EQ(stopped->fContent, "");
    EXPECT_EQ(stopped->fParams.ByName("FINAL").AsString(), "");

    // OnSubmit runs because fFormSubmitted is set. Unlike StopParse, an error raised here still
    // lets WebFinalization run, so FINAL is Y although the status is 500.
    Write("submit.hpas", "procedure OnSubmit;\nbegin\n  EUsr('Name <missing>');\nend;\n"
                         "procedure WebFinalization;\nbegin\n  Params['FINAL'] := 'Y';\nend;\n");
    auto failed = Run("<#X>", "submit.hpas", [](TcWebConnection& c) { c.fFormSubmitted = true; });
    EXPECT_EQ(failed->fParams.ByName("FINAL").AsString(), "Y");
    EXPECT_EQ(failed->fStatusCode, 500u);
    // A user error is shown, escaped; the page is padded to 512 characters.
    EXPECT_NE(failed->fContent.find("<h1>Error processing page</h1><p>Name &lt;missing&gt;.</p>"),
              std::string::npos);
    size_t end = failed->fContent.rfind("</body></html>");
    ASSERT_NE(end, std::string::npos);
    EXPECT_GE(end, 512u);
}

TEST_F(Page, InternalTextsReachOnlyTheLog) {
    Write("dev.hpas", "procedure X;\nbegin\n  EDev('secret detail');\nend;\n");
    auto c = Run("<#X>", "dev.hpas");
    EXPECT_EQ(c->fStatusCode, 500u);
    EXPECT_EQ(c->fContent.find("secret"), std::string::npos);
    EXPECT_NE(c->fContent.find("<h1>Internal error</h1>"), std::string::npos);
    c.reset(); // the request's log goes to the manager when it ends
    bool logged = false;
    for (const auto& line : fManager->LogLines(TWebLog::wlError))
        logged |= line.find("Exception: secret detail") != std::string::npos;
    EXPECT_TRUE(logged);

    // The loops stand on either side of the output limit: 50,001 calls of Echo fail the page,
    // while 50,000 calls of EchoN with an empty text do not.
    Write("lines.hpas",
          "procedure X;\nvar i: Integer;\nbegin\n  for i := 1 to 50001 do\n    Echo('x');\nend;\n"
          "procedure Y;\nvar i: Integer;\nbegin\n  for i := 1 to 50000 do\n    EchoN('');\nend;\n");
    auto many = Run("<#X>", "lines.hpas");
    EXPECT_EQ(many->fStatusCode, 500u);
    auto enough = Run("<#Y>", "lines.hpas");
    EXPECT_EQ(enough->fStatusCode, 0u);
}

TEST_F(Page, APageThatRunsTooLongIsStopped) {
    fManager->SetPageTimeLimitSeconds(1);
    // The loop sits in a try block that would catch an ordinary exception. The stop must pass
    // through it: 'caught' in the page would mean that a script can go on past its limit.
    Write("loop.hpas", "procedure X;\nvar i: Integer;\nbegin\n  try\n    while True do\n      i := i + 1;\n"
                       "  except\n    Echo('caught');\n  end;\nend;\n");
    auto start = std::chrono::steady_clock::now();
    auto c = Run("<#X>", "loop.hpas");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(c->fStatusCode, 500u);
    EXPECT_EQ(c->fContent.find("caught"), std::string::npos);
    bool logged = false;
    for (const auto& line : fManager->LogLines(TWebLog::wlError))
        logged |= line.find("Page page was stopped after its time limit of 1 seconds.") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(Page, TheTimeLimitHoldsInsideHostCalls) {
    fManager->SetPageTimeLimitSeconds(1);
    // a text of 131,072 nested "[b]" without a close
    for (const char* body : {"Sleep(31000);", "S := '[b]';\n    for i := 1 to 17 do S := S + S;\n"
                                              "    Echo(iProcessDatabaseText(S));"}) {
        SCOPED_TRACE(body);
        Write("host.hpas", std::string("procedure X;\nvar S: String; i: Integer;\nbegin\n  try\n    ") +
                               body + "\n  except\n    Echo('caught');\n  end;\n  Echo('after');\nend;\n");
        auto start = std::chrono::steady_clock::now();
        auto c = Run("<#X>", "host.hpas");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(c->fStatusCode, 500u);
        EXPECT_EQ(c->fContent.find("after"), std::string::npos);
    }
}

TEST_F(Page, WithoutASessionTheVisitorGetsTheServiceUnavailablePage) {
    Write("page.hpas", "procedure X;\nbegin\n  Echo('x');\nend;\n");
    // Run brings no session cookie, so the page needs a new session, which this state refuses. The
    // visitor gets the fixed page in place of X's output.
    fManager->SetState(TcServerState::ssDenyNewSessions);
    auto c = Run("<#X>", "page.hpas");
    EXPECT_EQ(c->fStatusCode, 503u);
    EXPECT_EQ(c->fContent, kServiceUnavailablePage);
    EXPECT_EQ(c->fExpires, -1);
}

TEST_F(Page, UnitsAreFilesBelowTheSiteRoot) {
    Write("news/common.hpas", "function NewsTitle: String;\nbegin\n  Result := 'news';\nend;\n");
    Write("lib/common.hpas", "function LibTitle: String;\nbegin\n  Result := 'lib';\nend;\n");
    // A plain unit name is looked up next to the page, here in news, and one with a leading slash
    // from the site's root. Both files are called common.hpas, so "newslib" also shows that units
    // are told apart by their path and not by their name. The test writes nothing for @extras, and
    // the page compiles all the same.
    Write("news/page.hpas", "{$I common}\n{$I /lib/common}\n{$I @extras}\n"
                            "procedure X;\nbegin\n  EchoN(NewsTitle + LibTitle);\nend;\n");
    EXPECT_EQ(Run("<#X>", "news/page.hpas")->fContent, "newslib");
    // a unit whose name starts with the page's identifier ("page") keeps its whole name
    Write("pagefeed.hpas", "function Feed: String;\nbegin\n  Result := 'feed';\nend;\n");
    // This file is a trap: it is what would be loaded if "page" were cut off the front of
    // pagefeed.
    Write("feed.hpas", "function Feed: String;\nbegin\n  Result := 'wrong file';\nend;\n");
    Write("page.hpas", "{$I pagefeed}\nprocedure X;\nbegin\n  EchoN(Feed);\nend;\n");
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "feed");

    // a name from the site's root is found as GetFullFilePath finds it; nothing outside it
    Write("index.html", "home");
    Write("exists.hpas", "procedure X;\nbegin\n  if WebFileExists('/index.html') then EchoN('root ');\n"
                         "  if WebFileExists('index.html') then EchoN('plain ');\n"
                         "  if WebFileExists('/news/common.hpas') then EchoN('sub ');\n"
                         "  if WebFileExists('/../outside/evil.hpas') then EchoN('outside');\nend;\n");
    EXPECT_EQ(Run("<#X>", "exists.hpas")->fContent, "root plain sub ");
    fs::create_directories(fRoot / "outside");
    std::ofstream(fRoot / "outside" / "evil.hpas") << "procedure Evil;\nbegin\nend;\n";
    Write("escape.hpas", "{$I ../outside/evil}\nprocedure X;\nbegin\nend;\n");
    fManager = std::make_unique<TcWebManager>(nullptr, true); // a debug server shows the reason
    fManager->AddSite(std::make_unique<TcWebSite>("demo", (fRoot / "site").string()));
    auto c = Run("<#X>", "escape.hpas");
    EXPECT_EQ(c->fStatusCode, 500u);
    EXPECT_NE(c->fContent.find("No permission to load file"), std::string::npos) << c->fContent;
}

TEST_F(Page, CompiledCodeIsCachedAndCheckedAgainstItsSource) {
    fManager->SetCacheFolder((fRoot / "cache").string());
    Write("page.hpas", "procedure X;\nbegin\n  EchoN('one');\nend;\n");
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "one");
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fRoot / "cache"))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("demo-", 0), 0u);
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "one");

    // A damaged cache file is refused, logged, and the page compiled again.
    std::string bytes = LoadFileToString(files[0].string());
    auto time = fs::last_write_time(files[0]);
    // XOR with a value other than 0 changes every byte it touches, here each ninth from index 8
    // on. The file keeps its length and its first eight bytes, and its old time is put back below,
    // so the contents alone can give the damage away.
    for (size_t i = 8; i < bytes.size(); i += 9)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x21);
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << bytes;
    fs::last_write_time(files[0], time);
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "one");
    bool logged = false;
    for (const auto& line : fManager->LogLines(TWebLog::wlError))
        logged |= line.find("Error loading cached file") != std::string::npos;
    EXPECT_TRUE(logged);

    // Cached code of another source is never run, whatever its time says.
    std::string cached = LoadFileToString(files[0].string());
    Write("page.hpas", "procedure X;\nbegin\n  EchoN('two');\nend;\n");
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << cached;
    // The old code gets the very time of the new source, so a comparison of times would accept it
    // and the page would print "one".
    fs::last_write_time(files[0], fs::last_write_time(SitePath("page.hpas")));
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "two");

    // The cached code holds only while the units it was compiled from are as they were.
    Write("unit.hpas", "function UnitText: String;\nbegin\n  Result := 'first';\nend;\n");
    Write("uses.hpas", "{$I unit}\nprocedure X;\nbegin\n  EchoN(UnitText);\nend;\n");
    EXPECT_EQ(Run("<#X>", "uses.hpas")->fContent, "first");
    EXPECT_EQ(Run("<#X>", "uses.hpas")->fContent, "first");
    Write("unit.hpas", "function UnitText: String;\nbegin\n  Result := 'second unit text';\nend;\n");
    EXPECT_EQ(Run("<#X>", "uses.hpas")->fContent, "second unit text");
    // also when the unit's file keeps its size and time
    const auto unitTime = fs::last_write_time(SitePath("unit.hpas"));
    // Both unit texts are 16 characters long, so the file keeps its size, and its old time is set
    // back below. A check by size and time alone would go on running the old code.
    Write("unit.hpas", "function UnitText: String;\nbegin\n  Result := 'third unit text!';\nend;\n");
    fs::last_write_time(SitePath("unit.hpas"), unitTime);
    EXPECT_EQ(Run("<#X>", "uses.hpas")->fContent, "third unit text!");
}

TEST_F(Page, SixteenThreadsShareOneCacheAndGiveTheSameOutput) {
    fManager->SetCacheFolder((fRoot / "cache").string());
    Write("page.hpas", "var N: Integer;\nprocedure Row;\nvar i: Integer;\nbegin\n  for i := 1 to 20 do\n"
                       "    EchoF('<td>%d</td>', [i * 3]);\nend;\n");
    std::string expected = Run("<table><#Row></table>", "page.hpas")->fContent;
    ASSERT_NE(expected.find("<td>60</td>"), std::string::npos);
    // The run above has filled the cache. Emptying it lets the threads start without a compiled
    // file, so that they can compile and store the same page at the same time.
    fs::remove_all(fRoot / "cache");
    fManager->SetCacheFolder((fRoot / "cache").string());
    std::vector<std::thread> threads;
    // Sixteen threads add to this count, so it must be atomic; with ten runs each, 160 means that
    // no output differed. The joins have to come before it is read and before the locals the
    // threads hold by reference go away.
    std::atomic<int> same{0};
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (Run("<table><#Row></table>", "page.hpas")->fContent == expected) ++same;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(same, 160);
}

} // namespace
} // namespace vor

namespace vor {
namespace {

// A template and a script handed over as whole texts give the page that
// their lists of lines give (line breaks of every kind become CR LF), except
// that an unscripted template comes back as it is.
TEST_F(Page, WholeTextsGiveWhatTheirListsOfLinesGive) {
    // The empty break puts the whole script on one line, which Pascal allows. The last template
    // mixes LF, CR LF and lone CR, where a pair counted as two breaks would show as a line too
    // many.
    for (const std::string breaks : {"\r\n", "\n", "\r", ""}) {
        for (const std::string& html : {std::string(), "a" + breaks + "b" + breaks,
                                        "<#X>" + breaks + breaks + "c", "\n\r\n\r<#X>\r\r\n" + breaks}) {
            Write("page.hpas",
                  "procedure X;" + breaks + "begin" + breaks + "  Echo('x');" + breaks + "end;" + breaks);
            for (const std::string& script : {std::string(), std::string("page.hpas")}) {
                SCOPED_TRACE(::testing::PrintToString(html) + " " + script);
                fWholeTexts = false;
                auto lines = Run(html, script);
                fWholeTexts = true;
                auto whole = Run(html, script);
                // an unscripted whole template is the page byte for byte
                EXPECT_EQ(whole->fContent, script.empty() ? html : lines->fContent);
                EXPECT_EQ(whole->fStatusCode, lines->fStatusCode);
            }
        }
    }
}

// The thread keeps the page's engine between runs: whatever a run leaves
// behind (its variables, an object it never freed, an exception it raised,
// the stop of its time limit) is gone before the next run of the page.
TEST_F(Page, ARunLeavesNothingForTheNextRunOfThePage) {
    fManager->SetPageTimeLimitSeconds(1);
    // Count and Kept are globals, so a clean start prints "count 1". A left-over variable would
    // give "count 2", and a left-over object would add " kept old". The output is written before
    // the mode is looked at, so even the run that creates the object prints "count 1" itself.
    Write("page.hpas", "var Count: Integer;\n    Kept: TStringList;\n"
                       "procedure X;\nvar i: Integer;\nbegin\n  Count := Count + 1;\n"
                       "  if Kept = nil then EchoN('count ' + IntToStr(Count))\n"
                       "  else EchoN('count ' + IntToStr(Count) + ' kept ' + Kept.Text);\n"
                       "  if Params['mode'] = 'object' then\n  begin\n"
                       "    Kept := TStringList.Create;\n    Kept.Add('old');\n  end;\n"
                       "  if Params['mode'] = 'raise' then raise Exception.Create('left');\n"
                       "  if Params['mode'] = 'stop' then\n    while True do\n      i := i + 1;\nend;\n");
    struct TCase {
        std::string Mode;
        unsigned Status;
    };
    // One more than before: the first run adds an engine, and later runs take it and give it back.
    // The number must hold after an exception or the time limit as well, or the second run would
    // get a fresh engine and prove nothing.
    const size_t kept = KeptPageEngineCount() + 1;
    for (const TCase& first :
         {TCase{"global", 0u}, TCase{"object", 0u}, TCase{"raise", 500u}, TCase{"stop", 500u}}) {
        SCOPED_TRACE(first.Mode);
        auto leaving = Run("<#X>", "page.hpas",
                           [&](TcWebConnection& c) { c.fParams.ByName("mode").SetAsString(first.Mode); });
        EXPECT_EQ(leaving->fStatusCode, first.Status);
        // The runs that fail show an error page in place of their output, so the text is compared
        // for the others alone.
        if (first.Status == 0) {
            EXPECT_EQ(leaving->fContent, "count 1");
        }
        ASSERT_EQ(KeptPageEngineCount(), kept); // the next run takes this engine
        auto next = Run("<#X>", "page.hpas");
        EXPECT_EQ(next->fStatusCode, 0u);
        EXPECT_EQ(next->fContent, "count 1");
    }
}

} // namespace
} // namespace vor
