// The editor a script node opens through the desktop's factory: the node's
// scripts in the script editor, stored back through the node, the edit lock
// released when the window closes; and the view-definition highlighter.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "desktop/forms/show_views.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/script_node_forms.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop_test_support.hpp"
#include "devtools/view_script_tree.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

// Tokens returns one kind for each byte of the text, so a kind can be looked up at the position of
// a word.
TEST(ViewDefinitionHighlighter, TokenKinds) {
    const QByteArray text("Form // note\n  Caption = 'A b' (* x\n y *) {z} 12\nEND");
    const auto kinds = TSynHighlighterViewDefinition::Tokens(text);
    // Gives the kind at the first byte of the first occurrence of aNeedle. The needle must occur
    // in the text, because indexOf returns -1 otherwise and that is no valid index.
    const auto at = [&](const char* aNeedle) { return kinds[size_t(text.indexOf(aNeedle))]; };
    using T = TSynHighlighterViewDefinition;
    EXPECT_EQ(at("Form"), T::tkKeyword);
    EXPECT_EQ(at("note"), T::tkComment);
    EXPECT_EQ(at("Caption"), T::tkIdentifier);
    EXPECT_EQ(at("="), T::tkSymbol);
    EXPECT_EQ(at("A b"), T::tkString);
    // The needle starts with the first character of the second line, so this shows that the
    // comment state is carried over the line end.
    EXPECT_EQ(at(" y *)"), T::tkComment) << "a comment over two lines";
    EXPECT_EQ(at("z}"), T::tkComment);
    EXPECT_EQ(at("12"), T::tkNumber);
    // "Form" and "END" are both keywords, so keywords are recognised regardless of case.
    EXPECT_EQ(at("END"), T::tkKeyword);
}

class ScriptNodeFormsTest : public SessionTest {};

// Follows one view through the life of its editor: opening takes the edit lock, saving writes both
// scripts to the row, and closing stores what is still modified and gives the lock back.
TEST_F(ScriptNodeFormsTest, AViewOpensInTheScriptEditorSavesAndReleasesItsLockOnClose) {
    // The row has to exist before CreateNodes builds the tree, or FindViewNode(951) would have no
    // node to return.
    Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, IsSystem, IsGenerated, IsHidden, "
         "ViewScript, CodeScript) VALUES (951, 'CUSTOMER', 'Customer', 'FORM', 'N', 'N', 'N', "
         "'Form\n  Caption = Customer\nEnd', 'procedure Foo;\nbegin\nend;')");
    LoginFirstUser("Development");
    RegisterDesktopScriptNodeForms();
    TcTreeNodes nodes;
    TcViewScriptNodeMaintainer tree(Session->CT(), nodes);
    tree.CreateNodes(false, nullptr);
    // Added before the editor opens, because the window's source takes its include lines from the
    // tree at that point.
    tree.ScriptInclude().Add("uses Tools;");
    TcScriptNode& node = *tree.FindViewNode(951)->Data();
    node.ShowEditor(0, 1, "customer");
    ASSERT_TRUE(node.EditorForm());
    EXPECT_GT(node.LockID(), 0);
    TfScriptEditor* window = nullptr;
    // The node's form is not used as the window directly; the editor is found among the open ones
    // by its identifier.
    for (TfScriptEditor* editor : TfScriptEditor::OpenEditors())
        if (editor->Source().Identifier == "CUSTOMER") window = editor;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Source().ViewType, "FORM");
    EXPECT_EQ(window->Source().IncludeLines, std::vector<std::string>{"uses Tools;"});
    EXPECT_EQ(window->Pages().currentIndex(), int(septView));
    EXPECT_EQ(window->ViewEditor().Text(), "Form\n  Caption = Customer\nEnd");
    EXPECT_EQ(window->ViewEditor().selectedText(), "Customer") << "the word in the caret line";
    EXPECT_EQ(window->HighlightLine(), 2) << "line 1 from 0 is the window's line 2";
    EXPECT_TRUE(dynamic_cast<TSynHighlighterViewDefinition*>(window->ViewEditor().lexer()));
    EXPECT_EQ(window->CodeEditor().Text(), "procedure Foo;\nbegin\nend;");
    // With line -1 and no word the call just changes the page. The node already has an editor, so
    // that window is reused.
    node.ShowEditor(1, -1, "");
    EXPECT_EQ(window->Pages().currentIndex(), int(septCode)) << "the open editor moves to the page";
    // Lets pending layout and paint events run before the window is grabbed for the screenshot.
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    window->grab().save(QStringLiteral("screenshots/script_node_editor.png"));

    // a save stores both scripts through the node
    window->ViewEditor().SetText("Form\n  Caption = Client\nEnd");
    window->CodeEditor().SetText("procedure Bar;\nbegin\nend;");
    window->SaveAndCompile(false, true, true);
    EXPECT_EQ(Rows("SELECT ViewScript || '|' || CodeScript FROM Orv$View WHERE ID = 951"),
              std::vector<std::string>{"Form\n  Caption = Client\nEnd|procedure Bar;\nbegin\nend;"});

    // a second session is refused the lock while the editor is open, and gets it once it closes
    std::unique_ptr<TTestSession> other = MakeSession();
    other->Login(kFirstUserName, "any", "Application");
    // The lock's key is made of the view's ID and identifier, so it has to agree with the row
    // inserted above.
    const std::string key = "951 - CUSTOMER";
    std::string lockedBy;
    int64_t lock = 0;
    EXPECT_FALSE(other->RequestLock("EDIT VIEW", key, lock, lockedBy));
    window->CodeEditor().SetText("procedure Baz;\nbegin\nend;");
    // Marks the code as modified, which is what makes the close below save it. The Baz text in the
    // row then comes from closing and not from an explicit save.
    window->CodeEditor().setModified(true);
    window->close();
    // The node lets go of the form and the lock during close itself, before the window object is
    // destroyed.
    EXPECT_FALSE(node.EditorForm());
    EXPECT_EQ(node.LockID(), 0);
    EXPECT_EQ(Rows("SELECT CodeScript FROM Orv$View WHERE ID = 951"),
              std::vector<std::string>{"procedure Baz;\nbegin\nend;"})
        << "closing stores the modified script";
    EXPECT_TRUE(other->RequestLock("EDIT VIEW", key, lock, lockedBy));
    other->ReleaseLock(lock);
    other->Finalize();
    // The closed window is deleted later through a DeferredDelete event. processEvents does not
    // deliver such events at this level, so they are sent explicitly before the list of open
    // editors is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TfScriptEditor::OpenEditors().empty()) << "the closed editor is freed";
}

// Opens the same view twice, with a main window area set, to check the placement of the window,
// the takeover of a generated script and the settings file that carries breakpoints and watches
// from one editor to the next.
TEST_F(ScriptNodeFormsTest, TreeEditorsOpenInTheMainWindowAndKeepTheirBreakpointsAndWatches) {
    const std::string settings = Database->Folder() + "/editor-settings";
    WriteIni("[Development]\nScriptEditorSettingsFolder=" + settings + "\n");
    Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, IsSystem, IsGenerated, IsHidden, "
         "ViewScript, CodeScript) VALUES (952, 'INVOICE', 'Invoice', 'FORM', 'N', 'Y', 'N', "
         "'Form\n  Caption = Invoice\nEnd', 'procedure Foo;\nvar x: Integer;\nbegin\n  x := 1;\nend;')");
    LoginFirstUser("Development");
    RegisterDesktopScriptNodeForms();
    QMdiArea area;
    area.resize(1200, 900);
    area.show();
    SetMainMdiArea(&area);
    // Resets the global area pointer when the test ends, also when an ASSERT leaves it early.
    // Being declared after area, it is destroyed first, so the pointer does not outlast the
    // widget.
    struct TNoArea {
        ~TNoArea() { SetMainMdiArea(nullptr); }
    } noArea;
    TcTreeNodes nodes;
    TcViewScriptNodeMaintainer tree(Session->CT(), nodes);
    tree.CreateNodes(false, nullptr);
    TcScriptNode& node = *tree.FindViewNode(952)->Data();
    // Looks the editor up anew at each use and gives null when none is open, so no pointer to a
    // closed window is kept across the reopening.
    auto window = [] {
        return TfScriptEditor::OpenEditors().empty() ? nullptr : TfScriptEditor::OpenEditors().back();
    };

    node.ShowEditor(1, -1, "");
    ASSERT_TRUE(window());
    auto* frame = qobject_cast<QMdiSubWindow*>(window()->parentWidget());
    ASSERT_TRUE(frame) << "inside the main window";
    EXPECT_EQ(frame->mdiArea(), &area);
    const QSize client = area.viewport()->size();
    // Five sixths of the width and seven eighths of the height, both capped at 800. For a viewport
    // of 1200 by 900 that is min(800, 1000) = 800 and min(800, 787) = 787.
    EXPECT_EQ(frame->width(), std::min(800, client.width() * 5 / 6));
    EXPECT_EQ(frame->height(), std::min(800, client.height() * 7 / 8));
    // QRect::right() is the last column inside the rectangle, left + width - 1, so 1 is added to
    // compare it with the width of the viewport.
    EXPECT_EQ(frame->geometry().right() + 1, client.width()) << "right-aligned at the top";
    EXPECT_EQ(frame->y(), 0);

    // the generated script is taken over: storage forgets that it was generated
    EXPECT_TRUE(window()->CodeEditor().isReadOnly());
    // Set up before the trigger, because the trigger opens the question and waits for its answer.
    test::WhenModal(
        [](QWidget& aModal) { qobject_cast<QMessageBox*>(&aModal)->button(QMessageBox::Yes)->click(); });
    window()->Action("acVorlaneGeneratedScript")->trigger();
    EXPECT_FALSE(window()->CodeEditor().isReadOnly());
    EXPECT_FALSE(node.IsGenerated);
    EXPECT_EQ(Rows("SELECT IsGenerated FROM Orv$View WHERE ID = 952"), std::vector<std::string>{"N"});

    window()->ToggleBreakPoint(4);
    window()->AddWatch("x");
    // Closing writes the breakpoints and watches to a file named after the view's identifier in
    // the configured folder.
    window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window());
    const std::string file = settings + "/INVOICE.xml";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;

    node.ShowEditor(1, -1, "");
    ASSERT_TRUE(window());
    EXPECT_NE(window()->BreakPoints().FindBreakPoint(4), nullptr) << "the breakpoint came back";
    ASSERT_EQ(window()->Watches().Count(), 1);
    EXPECT_EQ(window()->Watches()[0].Identifier, "x");
    // Toggling the same line again removes the breakpoint that was restored. With the watches
    // cleared too, closing has nothing to store and deletes the existing file.
    window()->ToggleBreakPoint(4);
    window()->Watches().Clear();
    window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing to keep: no file";
    EXPECT_FALSE(node.EditorForm());
}

// During a preview the session has its cache switched off and FORMPREVIEW defined; both are undone
// afterwards. The checks inside the callback see the state during the preview, those after it the
// restored state.
TEST_F(ScriptNodeFormsTest, APreviewRunsWithoutTheCacheAndWithTheFormPreviewDefine) {
    LoginFirstUser("Development");
    TcScriptEditorSource source;
    source.Identifier = "PREVIEWED";
    source.ViewType = "FORM";
    source.HasViewScript = true;
    source.ViewScript = "Form\nEnd";
    bool previewed = false;
    source.ShowPreview = [&] {
        previewed = true;
        EXPECT_FALSE(Session->UseCacheDB);
        EXPECT_GE(Session->CompilerDefines.IndexOf("FORMPREVIEW"), 0);
    };
    // Remembered beforehand, so the test asks for the former value and does not assume that the
    // cache was on.
    const bool useCache = Session->UseCacheDB;
    auto* editor = new TfScriptEditor(std::move(source), nullptr, Session.get());
    editor->Preview();
    // Without this check the test would pass even if the callback, and the expectations in it,
    // were never reached.
    EXPECT_TRUE(previewed);
    EXPECT_EQ(Session->UseCacheDB, useCache) << "as it was";
    EXPECT_LT(Session->CompilerDefines.IndexOf("FORMPREVIEW"), 0);
    // The editor has no parent and was not closed, so the test deletes it itself, while the
    // session it was given still exists.
    delete editor;
}

} // namespace
} // namespace vor::test
