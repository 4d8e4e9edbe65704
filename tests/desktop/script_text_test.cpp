// The window a script node opens until the script editor registers its
// own: the node's texts in the syntax editor with the view-definition
// highlighter, saved back through the node, the edit lock released when
// the window closes.
#include <QApplication>
#include <QDir>
#include <QTest>

#include "desktop/script_node_forms.hpp"
#include "devtools/view_script_tree.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

TEST(ViewDefinitionHighlighter, TokenKinds) {
    const QByteArray text("Form // note\n  Caption = 'A b' (* x\n y *) {z} 12\nEND");
    const auto kinds = TSynHighlighterViewDefinition::Tokens(text);
    // Looks up the kind of the byte where aNeedle first occurs; a needle missing from the text
    // would give the index -1.
    const auto at = [&](const char* aNeedle) { return kinds[size_t(text.indexOf(aNeedle))]; };
    using T = TSynHighlighterViewDefinition;
    EXPECT_EQ(at("Form"), T::tkKeyword);
    EXPECT_EQ(at("note"), T::tkComment);
    EXPECT_EQ(at("Caption"), T::tkIdentifier);
    EXPECT_EQ(at("="), T::tkSymbol);
    EXPECT_EQ(at("A b"), T::tkString);
    // Starts at the leading space of the second line, which belongs to the comment opened on the
    // line before.
    EXPECT_EQ(at(" y *)"), T::tkComment) << "a comment over two lines";
    EXPECT_EQ(at("z}"), T::tkComment);
    EXPECT_EQ(at("12"), T::tkNumber);
    EXPECT_EQ(at("END"), T::tkKeyword);
}

class ScriptTextTest : public SessionTest {};

// Opens a stored view through its node, changes the code, saves, and checks that closing the
// window frees both the node's form and its edit lock.
TEST_F(ScriptTextTest, AViewOpensInTheSyntaxEditorSavesAndReleasesItsLockOnClose) {
    Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, IsSystem, IsGenerated, IsHidden, "
         "ViewScript, "
         "CodeScript) VALUES (951, 'CUSTOMER', 'Customer', 'FORM', 'N', 'N', 'N', 'Form\n  Caption = "
         "Customer\nEnd', "
         "'procedure Foo;\nbegin\nend;')");
    LoginFirstUser("Development");
    RegisterDesktopScriptNodeForms();
    TcTreeNodes nodes;
    TcViewScriptNodeMaintainer tree(Session->CT(), nodes);
    tree.CreateNodes(false, nullptr);
    TcScriptNode& node = *tree.FindViewNode(951)->Data();
    node.ShowEditor(0, 1, "customer");
    ASSERT_TRUE(node.EditorForm());
    EXPECT_GT(node.LockID(), 0);
    TfScriptText* window = nullptr;
    // The window is a top-level widget, so it is searched for among all of them; comparing the
    // node makes sure it is the one opened for this view.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* text = dynamic_cast<TfScriptText*>(top); text && text->Node() == &node) window = text;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Pages().currentIndex(), 0);
    EXPECT_EQ(window->Editor(0).Text(), "Form\n  Caption = Customer\nEnd");
    EXPECT_EQ(window->Editor(0).selectedText(), "Customer") << "the word in the caret line";
    EXPECT_TRUE(dynamic_cast<TSynHighlighterViewDefinition*>(window->Editor(0).lexer()));
    EXPECT_EQ(window->Editor(1).Text(), "procedure Foo;\nbegin\nend;");
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    window->grab().save(QStringLiteral("screenshots/script_text.png"));

    window->Editor(1).SetText("procedure Bar;\nbegin\nend;");
    // Saves through the window directly. The new code must be in the row before the close, so the
    // check that follows does not depend on closing.
    window->Save();
    EXPECT_EQ(Rows("SELECT CodeScript FROM Orv$View WHERE ID = 951"),
              std::vector<std::string>{"procedure Bar;\nbegin\nend;"});
    window->close();
    EXPECT_FALSE(node.EditorForm());
    EXPECT_EQ(node.LockID(), 0);
    QApplication::processEvents();
}

} // namespace
} // namespace vor::test
