// The page preview on the demo site: the visitor page runs at once, its
// form posts a name that a cookie keeps across the redirect, a link opens
// another page with its parameter, and Back returns to the first page.
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "desktop/preview_html_window.hpp"
#include "desktop/script_node_forms.hpp"
#include "devtools/web_script_tree.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

class PreviewHTMLTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        LoginFirstUser("Development");
        Session->SetUserSetting("WebScript.RootFolder", VOR_DEMO_SITE);
        Maintainer = std::make_unique<TcWebScriptNodeMaintainer>(Session->CT(), Nodes);
        Maintainer->CreateNodes(false, nullptr);
    }
    void TearDown() override {
        Maintainer.reset();
        SessionTest::TearDown();
    }
    TcTreeNodes Nodes;
    std::unique_ptr<TcWebScriptNodeMaintainer> Maintainer;
};

TEST_F(PreviewHTMLTest, AFormPostKeepsACookieAndBackReturnsToTheFirstPage) {
    TcWebScriptNode* visitor = Maintainer->FindPage(std::string(VOR_DEMO_SITE) + "/visitor.html");
    ASSERT_TRUE(visitor);
    TfPreviewHTML window(nullptr, *visitor, *Session);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Visitor / visitor - ");
    EXPECT_NE(window.HTML().HTML().find("Tell us your name."), std::string::npos);
    EXPECT_FALSE(window.acBack->isEnabled());

    // the visitor types a name and presses the form's button
    const std::vector<THTMLControl>& controls = window.HTML().Controls();
    auto name =
        std::find_if(controls.begin(), controls.end(), [](auto& c) { return c.Name == "visitorname"; });
    auto submit =
        std::find_if(controls.begin(), controls.end(), [](auto& c) { return c.Name == "remember"; });
    ASSERT_TRUE(name != controls.end() && submit != controls.end());
    static_cast<QLineEdit*>(name->Widget)->setText("Ann & Bob");
    QTest::mouseClick(submit->Widget, Qt::LeftButton);
    EXPECT_NE(window.HTML().HTML().find("Welcome back, Ann &amp; Bob."), std::string::npos)
        << window.HTML().HTML();
    EXPECT_TRUE(window.acBack->isEnabled());
    QDir().mkpath(QStringLiteral("screenshots"));
    QApplication::processEvents();
    window.grab().save(QStringLiteral("screenshots/page_preview.png"));

    window.HTML().OnLinkClick("/hello.html?name=Eve");
    EXPECT_NE(window.HTML().HTML().find("Hello, Eve!"), std::string::npos);
    EXPECT_EQ(window.windowTitle(), "Hello / hello - name=Eve");
    window.acBack->trigger();
    window.acBack->trigger();
    EXPECT_EQ(window.Preview().CurrentPage().fScriptNode, visitor);
    EXPECT_FALSE(window.acBack->isEnabled());
}

} // namespace
} // namespace vor::test
