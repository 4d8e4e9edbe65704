#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "page_fixture.hpp"
#include "web/page_engines.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"

namespace vor {
namespace {

class KeptEngine : public PageFixture {};

// A page keeps its engine between runs on a thread; a unit or include file
// it was compiled with that changes (or appears) on disk makes the next run
// compile the page again, as it would without a kept engine.
TEST_F(KeptEngine, AChangedUnitOrIncludeFileIsCompiledAgain) {
    const std::string title = "function Title: String;\nbegin\n  Result := 'old';\nend;\n";
    const std::string newTitle = "function Title: String;\nbegin\n  Result := 'brand new';\nend;\n";
    struct TCase {
        std::string Name, Page, File, Before, After, Template, Expected;
    };
    for (const TCase& c :
         {TCase{"include", "{$I common}\n", "common.hpas", title, newTitle, "<#X>", "brand new"},
          TCase{"uses", "uses common;\n", "common.hpas", title, newTitle, "<#X>", "brand new"},
          TCase{"optional include", "{$I @extras}\n" + title, "extras.hpas", "",
                "procedure Y;\nbegin\n  EchoN(' extra');\nend;\n", "<#X><#Y>", "old extra"}}) {
        SCOPED_TRACE(c.Name);
        fs::remove(SitePath("extras.hpas"));
        fs::remove(SitePath("common.hpas"));
        if (!c.Before.empty()) Write(c.File, c.Before);
        Write("page.hpas", c.Page + "procedure X;\nbegin\n  EchoN(Title);\nend;\n");
        EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "old");
        EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "old");
        Write(c.File, c.After);
        EXPECT_EQ(Run(c.Template, "page.hpas")->fContent, c.Expected);
    }
}

// A page script handed over as a text (no file) keeps its engine under the
// digest of that text: the same text runs on the kept engine, another text
// never does.
TEST_F(KeptEngine, AnInlineScriptIsKeptUnderItsDigest) {
    auto run = [&](const std::string& aScript) {
        TcWebConnectionScriptable connection(*fManager, fManager->Site(0));
        connection.fDocument = connection.fPath = "/inline.html";
        auto scripter = CreateWebScripter("", connection, nullptr);
        scripter->Init("");
        scripter->SetHTMLText("<#X>");
        scripter->SetScriptText(aScript);
        scripter->Execute();
        return connection.fContent;
    };
    const std::string one = "procedure X;\nbegin\n  EchoN('one');\nend;\n";
    const std::string two = "procedure X;\nbegin\n  EchoN('two');\nend;\n";
    const size_t before = KeptPageEngineCount();
    EXPECT_EQ(run(one), "one");
    EXPECT_EQ(KeptPageEngineCount(), before + 1);
    EXPECT_EQ(run(one), "one");
    EXPECT_EQ(KeptPageEngineCount(), before + 1); // taken and kept again
    EXPECT_EQ(run(two), "two");
    EXPECT_EQ(KeptPageEngineCount(), before + 2);
    EXPECT_EQ(run(one), "one");
}

// The cache is flushed while a run compiles the page with a unit the
// webmaster has just changed: the code of the old unit is not left in the
// cache for the runs after the flush.
TEST_F(KeptEngine, CodeCompiledWhileTheCacheIsFlushedIsNotCached) {
    fManager->SetCacheFolder((fRoot / "cache").string());
    Write("common.hpas", "function Title: String;\nbegin\n  Result := 'old';\nend;\n");
    Write("page.hpas", "{$I common}\nprocedure X;\nbegin\n  EchoN(Title);\nend;\n");
    TcWebConnectionScriptable connection(*fManager, fManager->Site(0));
    connection.fDocument = "/page.html";
    auto scripter = CreateWebScripter("page", connection, nullptr);
    scripter->Init(SitePath("page.hpas"));
    scripter->HTML().SetText("<#X>");
    scripter->Script().SetText(LoadFileToString(SitePath("page.hpas")));
    auto readUnit = scripter->OnGetUnitScript;
    scripter->OnGetUnitScript = [&](TcScript* aScript, std::string& aUnit, TStringList& aText,
                                    std::string& aType) {
        readUnit(aScript, aUnit, aText, aType);
        Write("common.hpas", "function Title: String;\nbegin\n  Result := 'brand new';\nend;\n");
        fManager->FlushScriptCache();
    };
    scripter->Execute();
    EXPECT_EQ(connection.fContent, "old");
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "brand new");
}

} // namespace
} // namespace vor
