// The web-page tree over a folder of pages, and the page preview that runs
// them: links, a form post with a cookie, a redirect and the back history.
#include "devtools/web_script_tree.hpp"

#include <filesystem>

#include "core/text_routines.hpp"
#include "devtools/page_preview.hpp"
#include "devtools_fixture.hpp"
#include "platform/scripts/script.hpp"

namespace fs = std::filesystem;

namespace vor::test {

namespace {

// Writes a small site to disk, points the user's root folder setting at it and builds the tree
// from the folders and files. The pages are chosen to work together: index links to detail and
// posts to thanks, which sets a cookie and redirects to welcome, and welcome greets the visitor
// from that cookie. A change to one page can therefore break the preview test of another.
class WebScriptTreeTest : public DevtoolsTest {
protected:
    void SetUp() override {
        DevtoolsTest::SetUp();
        Root = Database->Folder() + "/site";
        fs::create_directories(Root + "/shop");
        fs::create_directories(Root + "/System");
        Write("Index.HTML",
              "<html><head><title>Start</title></head><body><a href=\"./shop/detail.html?id=5\">"
              "detail</a><form action=\"thanks.html?from=index\" method=\"post\"><input "
              "name=\"visitor\"></form></body></html>");
        // The names of template and script differ in case, yet they form one page. The text file
        // next to them gets no node.
        Write("index.hpas", "procedure Nothing;\nbegin\nend;\n");
        Write("notes.txt", "not a page");
        Write("shop/detail.html", "<html><head><title>Detail</title></head><body><#Id></body></html>");
        // The tag in the template is replaced by what the procedure of the same name echoes, so
        // the page shows the id of its query.
        Write("shop/detail.hpas", "procedure Id;\nbegin\n  EchoN('id ' + Params['id']);\nend;\n");
        Write("thanks.html", "<html><body>thanks</body></html>");
        Write("thanks.hpas", "procedure WebInitialization;\nvar C: TcCookie;\nbegin\n"
                             "  C := CookiesOut.Add; C.Name := 'VISITOR'; C.Value := Params['visitor'];\n"
                             "  Redirect('welcome.html');\nend;\n");
        Write("welcome.html", "<html><head><title>Welcome</title></head><body><#Hello></body></html>");
        Write("welcome.hpas",
              "procedure Hello;\nvar C: TcCookie;\nbegin\n  C := CookiesIn['VISITOR'];\n"
              "  if C <> nil then EchoN('Welcome back, ' + C.Value) else EchoN('Who?');\nend;\n");
        // This script is evaluated while the tree is built; the include it adds can be read from
        // the maintainer afterwards.
        Write("System/SessionInitialization.hpas", "begin\n  AddScriptInclude('Common\\Lib.hpas');\nend.\n");
        LoginFirstUser();
        // The root folder is a user setting, so it is stored after the login and before the
        // maintainer reads the folder.
        Session->SetUserSetting("WebScript.RootFolder", Root);
        Maintainer = std::make_unique<TcWebScriptNodeMaintainer>(Session->CT(), Nodes);
        Maintainer->CreateNodes(false, nullptr);
    }
    void TearDown() override {
        // The maintainer was built on the session's transaction and must go before the base class
        // closes the session.
        Maintainer.reset();
        DevtoolsTest::TearDown();
    }
    void Write(const std::string& aName, const std::string& aText) {
        SaveStringAsUTF8(aText, Root + "/" + aName, false);
    }
    std::vector<std::string> Tree() const {
        std::vector<std::string> list;
        for (TcTreeNode* node : Nodes.All())
            list.push_back(std::string(size_t(node->Level()) * 2, ' ') + node->Text);
        return list;
    }
    std::string Root;
    TcTreeNodes Nodes;
    std::unique_ptr<TcWebScriptNodeMaintainer> Maintainer;
};

TEST_F(WebScriptTreeTest, FoldersAreCategoriesAndAPagesTwoFilesOneNode) {
    // listed in name order, upper case first; a page script alone is a page too
    const std::vector<std::string> expected{
        "system", "  sessioninitialization", "shop", "  detail", "index", "thanks", "welcome"};
    EXPECT_EQ(Tree(), expected);
    EXPECT_EQ(Presenter.Messages.back(), "Opened folder: " + Root);
    ASSERT_EQ(Maintainer->ScriptInclude().Count(), 1);
    EXPECT_EQ(Maintainer->ScriptInclude()[0], "Common\\Lib.hpas");
    TcWebScriptNode* index = Maintainer->FindPage(Root + "/index.html");
    ASSERT_TRUE(index);
    // The ID is a hash of the lower-case path without its extension. Template and script therefore
    // lead to the same node, and the case of the path asked for does not matter.
    EXPECT_EQ(index->ID, GetPathHash(LowerCase(Root) + "/index"));
    // the template is found under its own name
    EXPECT_NE(index->ViewScript().find("<title>Start</title>"), std::string::npos);
    EXPECT_FALSE(index->FocusViewScript());
}

TEST_F(WebScriptTreeTest, NewRenameMoveAndDeleteWorkOnTheFiles) {
    // A page has no type to choose, so the name is the single answer. With no folder given, both
    // files are made in the root.
    Dialogs.Answers = {"Contact"};
    TcTreeNode* created = Maintainer->AddNewNode(nullptr, nullptr);
    ASSERT_TRUE(created);
    EXPECT_EQ(LoadFileToString(Root + "/Contact.html"), "<html>\r\n<body>\r\n</body>\r\n</html>");
    EXPECT_TRUE(
        LoadFileToString(Root + "/Contact.hpas").starts_with("PROCEDURE WebInitialization;\r\n   BEGIN"));
    Dialogs.Answers = {"About"};
    ASSERT_TRUE(Maintainer->RenameNode(created, *created->Data()));
    EXPECT_TRUE(fs::exists(Root + "/About.html") && fs::exists(Root + "/About.hpas"));
    EXPECT_FALSE(fs::exists(Root + "/Contact.html"));
    // Folder nodes are found by the hash of their lower-case path too, so the root has to be
    // lowered before hashing.
    Maintainer->MoveNode(created, Maintainer->FindCategoryNode(GetPathHash(LowerCase(Root) + "/shop")));
    EXPECT_TRUE(fs::exists(Root + "/shop/About.html") && fs::exists(Root + "/shop/About.hpas"));
    Maintainer->DeleteNode(created, *created->Data());
    EXPECT_FALSE(fs::exists(Root + "/shop/About.html"));
    // a deleted category's folder stays
    TcTreeNode* shop = Maintainer->FindCategoryNode(GetPathHash(LowerCase(Root) + "/shop"));
    Maintainer->DeleteCategory(shop, *shop->Data());
    EXPECT_EQ(Presenter.Messages.back(), "Please delete the folder manually.");
    EXPECT_TRUE(fs::exists(Root + "/shop/detail.html"));
}

TEST_F(WebScriptTreeTest, OptionalUnitsMayBeMissing) {
    TcWebScriptNode* index = Maintainer->FindPage(Root + "/index.html");
    TStringList lines;
    // The leading @ marks a unit as optional: when its file is missing, lines stays empty and no
    // error is raised. The same name without the mark raises one.
    std::string unit = "@extra", type;
    index->GetUnitScript(nullptr, unit, type, lines);
    EXPECT_EQ(lines.Count(), 0);
    unit = "extra";
    EXPECT_NE(ErrorOf([&] { index->GetUnitScript(nullptr, unit, type, lines); }), "");
    Write("extra.hpas", "procedure X;\nbegin\nend;\n");
    // A leading slash starts at the root folder. On success unit is overwritten with the full path
    // of the file found, so it has to be set again before another call.
    unit = "/extra";
    index->GetUnitScript(nullptr, unit, type, lines);
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(unit, fs::path(Root + "/extra.hpas").lexically_normal().string());
}

TEST_F(WebScriptTreeTest, APageScriptCompilesWithThePageRoutines) {
    TcWebScriptNode* detail = Maintainer->FindPage(Root + "/shop/detail.html");
    std::unique_ptr<TcScript> compiler = detail->PrepareForCompile();
    ASSERT_TRUE(compiler);
    EXPECT_NO_THROW(compiler->Compile(detail->CodeScript(), "WEBS"));
    // This shows that unknown routines are rejected, so the success above means that EchoN and
    // Params are known to the compiler.
    EXPECT_NE(ErrorOf([&] { compiler->Compile("procedure Id;\nbegin\n  NoSuchRoutine;\nend;\n", "WEBS"); }),
              "");
}

TEST_F(WebScriptTreeTest, PreviewFollowsLinksAPostWithACookieAndGoesBack) {
    TcPagePreview preview(*Maintainer->FindPage(Root + "/index.html"));
    // The caption is made of the page title, the node name and the query; the query is still empty
    // here.
    EXPECT_EQ(preview.Caption(), "Start / index - ");
    preview.Navigate("./shop/detail.html?id=5", false);
    EXPECT_NE(preview.HTML().find("id 5"), std::string::npos);
    EXPECT_EQ(preview.Caption(), "Detail / detail - id=5");
    preview.Back();
    EXPECT_EQ(preview.CurrentPage().fScriptNode->Identifier, "index");

    // the post's fields come after the action's query; the cookie the page
    // sets before it redirects reaches the target page
    TStringList fields;
    fields.Add("visitor=Ann");
    // The form field arrives as Params['visitor'] in thanks.hpas, which stores Ann in the cookie
    // VISITOR and redirects. The preview has to pass the cookie on to welcome.html, whose script
    // would otherwise answer with its question.
    preview.Navigate("thanks.html?from=index", true, fields);
    EXPECT_NE(preview.HTML().find("Welcome back, Ann"), std::string::npos) << preview.HTML();
    const TcPreviewCookies& cookies = preview.Cookies();
    EXPECT_NE(
        std::find(cookies.begin(), cookies.end(), std::pair<std::string, std::string>{"VISITOR", "Ann"}),
        cookies.end());
    // The post went through two pages, thanks and welcome. After two steps back the start page is
    // current and nothing is left in the history.
    preview.Back();
    preview.Back();
    EXPECT_EQ(preview.CurrentPage().fScriptNode->Identifier, "index");
    EXPECT_FALSE(preview.CanGoBack());
    // pictures come from pages and files of the site, never from outside it
    Write("shop/logo.txt", "LOGO");
    std::string bytes;
    EXPECT_TRUE(preview.Resource("shop/logo.txt", bytes));
    EXPECT_TRUE(bytes.starts_with("LOGO"));
    // A page asked for as a resource is run with its query and not returned as a raw template, so
    // the bytes hold id 7 where the tag stood.
    EXPECT_TRUE(preview.Resource("/shop/detail.html?id=7", bytes));
    EXPECT_NE(bytes.find("id 7"), std::string::npos);
    EXPECT_FALSE(preview.Resource("../../../../../../etc/passwd", bytes));
    // Navigate raises an error for a missing page, whereas Resource reports failure by returning
    // false. The message shows the root path in lower case.
    EXPECT_EQ(ErrorOf([&] { preview.Navigate("/nowhere.html", false); }),
              "Cannot find link to " + LowerCase(Root) + "/nowhere.html.");
}

} // namespace

} // namespace vor::test
