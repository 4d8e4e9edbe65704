// The script editor's tools on the offscreen platform: printing the current
// page to a PDF file, the preview after a save, the switch that makes a
// generated script editable, the keystroke recorder, view-script jumps,
// writing handlers, template completion, and the popup menus with the watch
// list's commands.
#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/script_compiler_win.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop/virtual_listbox.hpp"
#include "desktop_test_support.hpp"
#include "devtools/script_node_services.hpp"
#include "platform/scripts/script.hpp"
#include "platform/views/def.hpp"

namespace vor {
namespace {

using test::WhenModal;

// Arms a click on aButton for the next modal window. It has to be called before the step that
// opens the message box, because that step does not return until the box has been answered.
void Answer(QMessageBox::StandardButton aButton) {
    WhenModal([aButton](QWidget& aModal) {
        auto* box = qobject_cast<QMessageBox*>(&aModal);
        // ASSERT_NE returns from this lambda, not from the test, so a modal window of another kind
        // is reported without a null box being used in the next statement.
        ASSERT_NE(box, nullptr);
        box->button(aButton)->click();
    });
}

// The fixture owns the editor through the raw pointer fEditor. A test that deletes the editor
// itself has to set fEditor to null or open another one, since TearDown deletes whatever the
// pointer still holds.
struct TToolsFixture : ::testing::Test {
    void SetUp() override { RegisterDesktopScriptCompiler(); }
    void TearDown() override {
        delete fEditor;
        // This switch is a global, so it is put back to false here; otherwise a test that turned
        // it on would change how later tests in the process run.
        gScriptDebugInfo = false;
    }
    // Builds the source an editor is opened with. An empty aView stands for a script without a
    // view part, as the LIBR tests use it. The save callback captures the fixture, so the source
    // must not outlive it.
    TcScriptEditorSource Source(const std::string& aViewType, const std::string& aView,
                                const std::string& aCode) {
        TcScriptEditorSource source;
        source.Identifier = "ORDERS";
        source.Name = "Orders";
        source.ViewType = aViewType;
        source.HasViewScript = !aView.empty();
        source.ViewScript = aView;
        source.CodeScript = aCode;
        source.ViewSyntax = TSyntax::synViewDefinition;
        // Records a save as "view|code" instead of storing it, so the number of entries in fSaves
        // is the number of saves the editor made.
        source.OnSave = [this](const std::string& aViewScript, const std::string& aCodeScript) {
            fSaves.push_back(aViewScript + "|" + aCodeScript);
        };
        // Turns the jump entries of the view script into plain caption and line pairs, the form in
        // which the editor takes them.
        source.ViewJumpEntries = [](const std::string& aScript) {
            TcJumpEntries items;
            ViewScriptJumpEntries(aScript, items);
            std::vector<std::pair<std::string, int>> entries;
            for (const TcJumpEntry& e : items)
                entries.emplace_back(e.Caption, e.Line);
            return entries;
        };
        return source;
    }
    // Replaces fEditor without deleting the former editor, so a test that opens several has to
    // delete the previous one first. The last constructor argument is the session; these tests run
    // without one.
    TfScriptEditor& Open(TcScriptEditorSource aSource) {
        fEditor = new TfScriptEditor(std::move(aSource), nullptr, nullptr);
        fEditor->OnShowMessage = [this](const std::string& aText) { fMessages.push_back(aText); };
        fEditor->show();
        return *fEditor;
    }
    // Returns the caret as line and index, both counted from 0 as QScintilla does.
    static std::pair<int, int> Caret(TcSyntaxEditor& aEditor) {
        int line = 0, index = 0;
        aEditor.getCursorPosition(&line, &index);
        return {line, index};
    }
    TfScriptEditor* fEditor = nullptr;
    std::vector<std::string> fSaves, fMessages;
};

// Reads a PDF back as text through the external program pdftotext, where "-" sends the output to
// stdout. If the program is not installed or takes longer than 20 seconds, the text is empty or
// cut short and the searches for expected words fail.
std::string PdfText(const QString& aFile) {
    QProcess process;
    process.start("pdftotext", {"-layout", aFile, "-"});
    process.waitForFinished(20000);
    return process.readAllStandardOutput().toStdString();
}

TEST_F(TToolsFixture, PrintingWritesTheCurrentPageWithTitleAndPageNumbers) {
    std::string code = "procedure Post;\nbegin\n  ShowMessage('printed');\nend;\n";
    for (int i = 0; i < 150; ++i)
        code += "// line " + std::to_string(i + 5) + "\n";
    TfScriptEditor& editor = Open(Source("FORM", "Form\n  Caption = Orders printed\nEnd", code));
    const QString dir = QDir::current().filePath("script_editor_print");
    QDir().mkpath(dir);
    // Prints whichever page is current and returns its text. PdfText reads the file while the
    // printer still exists, so PrintTo must have ended its painting by the time it returns.
    auto print = [&](const char* aName) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir + "/" + aName);
        editor.PrintTo(printer);
        return PdfText(dir + "/" + aName);
    };
    editor.Pages().setCurrentIndex(septView);
    const std::string view = print("view.pdf");
    EXPECT_NE(view.find("Caption = Orders printed"), std::string::npos) << view;
    EXPECT_NE(view.find("ORDERS"), std::string::npos) << "the title";
    EXPECT_NE(view.find("1/1"), std::string::npos) << view;
    // ShowMessage occurs in the code script and not in the view, so finding it here would mean
    // that both pages were printed.
    EXPECT_EQ(view.find("ShowMessage"), std::string::npos) << "only the current page";

    editor.Pages().setCurrentIndex(septCode);
    const std::string text = print("code.pdf");
    EXPECT_NE(text.find("ShowMessage('printed');"), std::string::npos) << text;
    EXPECT_NE(text.find("// line 154"), std::string::npos) << "the last line is printed";
    EXPECT_NE(text.find("1/2"), std::string::npos) << "154 lines take two pages";
    EXPECT_NE(text.find("2/2"), std::string::npos);
}

// Covers both sides of the preview: a modified script is saved before the callback runs, and the
// action is disabled for the type DOMA and for a source without a callback.
TEST_F(TToolsFixture, PreviewSavesFirstAndIsOffOnlyForDomainsAndWithoutAPreview) {
    int previews = 0;
    TcScriptEditorSource source = Source("FORM", "Form\nEnd", "procedure P;\nbegin\nend;\n");
    source.ShowPreview = [&] {
        ++previews;
        // Holds in both previews. The first trigger saves the modified view, which makes one
        // entry; the second finds nothing modified and adds none, so the count is still 1.
        EXPECT_EQ(fSaves.size(), 1u) << "the modified view is saved before it is shown";
    };
    TfScriptEditor& editor = Open(std::move(source));
    editor.ViewEditor().SetText("Form\n  Caption = X\nEnd");
    // The flag is set explicitly, so the save does not depend on what SetText does to the modified
    // state.
    editor.ViewEditor().setModified(true);
    editor.Action("acPreview")->trigger();
    editor.Action("acPreview")->trigger();
    EXPECT_EQ(previews, 2);
    // Open is about to overwrite fEditor, so the first editor has to be deleted here or it would
    // leak.
    delete fEditor;

    // Each case lacks one condition: DOMA has a callback but the wrong type, FORM has the right
    // type but no callback.
    for (auto [type, hasPreview] : {std::pair{"DOMA", true}, std::pair{"FORM", false}}) {
        TcScriptEditorSource other = Source(type, "Domain\nEnd", "");
        if (hasPreview) other.ShowPreview = [&] { ++previews; };
        fEditor = &Open(std::move(other));
        EXPECT_FALSE(fEditor->Action("acPreview")->isEnabled()) << type;
        // Calls the method directly, past the disabled action, to show that Preview itself also
        // refuses; the counter must still be 2 at the end.
        fEditor->Preview();
        delete fEditor;
    }
    // The loop has deleted the last editor, and TearDown would delete it a second time through the
    // old pointer.
    fEditor = nullptr;
    EXPECT_EQ(previews, 2);
}

// A generated script opens with both editors read-only and a checked menu action. Triggering the
// action asks for confirmation: No leaves everything as it was, Yes calls OnOverruleGenerated and
// unlocks both editors.
TEST_F(TToolsFixture, AGeneratedScriptIsReadOnlyUntilTheDeveloperTakesItOver) {
    int overruled = 0;
    TcScriptEditorSource source = Source("FORM", "Form\nEnd", "procedure P;\nbegin\nend;\n");
    source.IsGenerated = true;
    source.OnOverruleGenerated = [&] { ++overruled; };
    TfScriptEditor& editor = Open(std::move(source));
    QAction* action = editor.Action("acVorlaneGeneratedScript");
    EXPECT_TRUE(action->isVisible() && action->isChecked());
    EXPECT_TRUE(editor.ViewEditor().isReadOnly() && editor.CodeEditor().isReadOnly());
    ASSERT_EQ(editor.ViewMessages().OutputLineCount(), 1);
    EXPECT_EQ(editor.ViewMessages().OutputLine(0),
              "This is a generated script. The editors are readonly. Use the popup menu to overrule.");
    EXPECT_TRUE(editor.PopupMenu(TfScriptEditor::ppView).actions().contains(action));

    Answer(QMessageBox::No);
    action->trigger();
    EXPECT_EQ(overruled, 0);
    // Triggering a checkable action flips its check mark before the handler runs, so after No the
    // editor has to set the mark again. That is why isChecked is tested here and not just the
    // read-only state.
    EXPECT_TRUE(editor.CodeEditor().isReadOnly() && action->isVisible() && action->isChecked());

    Answer(QMessageBox::Yes);
    action->trigger();
    // The counter goes from 0 to 1, so the refused attempt did not reach the callback.
    EXPECT_EQ(overruled, 1);
    EXPECT_FALSE(editor.ViewEditor().isReadOnly() || editor.CodeEditor().isReadOnly());
    EXPECT_FALSE(action->isVisible());
    // The editor clears the flag in its own source as well, so its state agrees with the unlocked
    // editors.
    EXPECT_FALSE(editor.Source().IsGenerated);
}

// The same action starts and stops recording. The recording holds the characters and the Down key,
// not positions, so playing it back works from wherever the caret is then.
TEST_F(TToolsFixture, TheRecorderPlaysKeystrokesBackIntoTheEditorItRecordedIn) {
    TfScriptEditor& editor = Open(Source("LIBR", "", "a\nb\n"));
    TcSyntaxEditor& code = editor.CodeEditor();
    code.setFocus();
    // Puts the caret behind "a". Typing "xy" gives "axy" with the caret at index 3, and Down moves
    // it to the end of the shorter line "b", which is where the playback starts.
    code.setCursorPosition(0, 1);
    editor.Action("acRecord")->trigger();
    EXPECT_TRUE(editor.windowTitle().endsWith("(recording)")) << editor.windowTitle().toStdString();
    QTest::keyClicks(&code, "xy");
    QTest::keyClick(&code, Qt::Key_Down);
    editor.Action("acRecord")->trigger();
    EXPECT_FALSE(editor.windowTitle().contains("recording"));
    EXPECT_EQ(code.Text(), "axy\nb\n");
    editor.Action("acPlayBack")->trigger();
    EXPECT_EQ(code.Text(), "axy\nbxy\n") << "typed at the caret, then one line down";
    EXPECT_FALSE(editor.windowTitle().contains("playing"));
}

const char* const kView = "Form\n"                       // 0
                          "  Identifier = OrderForm\n"   // 1
                          "  Page\n"                     // 2
                          "    Identifier = Main\n"      // 3
                          "  End\n"                      // 4
                          "  Dataset\n"                  // 5
                          "    Identifier = Orders\n"    // 6
                          "    BeforePost =\n"           // 7
                          "    AfterPost = CheckTotal\n" // 8
                          "  End\n"                      // 9
                          "  Frame\n"                    // 10
                          "    Identifier = Lines\n"     // 11
                          "    Dataset = Orders\n"       // 12
                          "    Fields = \n"              // 13
                          "  End\n"                      // 14
                          "  Action\n"                   // 15
                          "    Caption = Print order\n"  // 16
                          "  End\n"                      // 17
                          "End\n";                       // 18

TEST_F(TToolsFixture, ViewJumpsLeadFromABlockToTheBlocksItNames) {
    TfScriptEditor& editor = Open(Source("FORM", kView, ""));
    editor.Pages().setCurrentIndex(septView);
    TcSyntaxEditor& view = editor.ViewEditor();
    view.setCursorPosition(12, 4); // "Dataset = Orders" of the frame
    ASSERT_TRUE(editor.Action("acJumpUp")) << "Ctrl+Shift+Up";
    editor.Action("acJumpUp")->trigger();
    EXPECT_EQ(Caret(view), std::pair(5, 0)) << "the dataset block";
    // The frame's own identifier, Lines, leads back to the frame's entry, so the line stays 10 and
    // just the index changes, from 2 to 0.
    view.setCursorPosition(10, 2); // the Frame line: its identifier names the frame entry
    editor.Action("acJumpDown")->trigger();
    EXPECT_EQ(Caret(view), std::pair(10, 0));
    view.setCursorPosition(1, 2); // the search starts at the block of the line below: the page
    EXPECT_TRUE(editor.JumpInScript(true));
    EXPECT_EQ(Caret(view), std::pair(2, 0));
    // A failed jump has to return false and leave the caret where it was, index included.
    view.setCursorPosition(16, 4); // an action names no frame or page: nothing happens
    EXPECT_FALSE(editor.JumpInScript(true));
    EXPECT_EQ(Caret(view), std::pair(16, 4));
}

// Writing a handler takes the event under the caret in the view, adds a routine to the code script
// and moves to the code page. Because of that move, the test returns to the view page before the
// next handler.
TEST_F(TToolsFixture, AViewLineWritesItsHandlerOnceAndCompletesTheLine) {
    TfScriptEditor& editor = Open(Source("FORM", kView, "procedure Existing;\nbegin\nend;"));
    editor.Pages().setCurrentIndex(septView);
    TcSyntaxEditor& view = editor.ViewEditor();
    TcSyntaxEditor& code = editor.CodeEditor();
    // Index 16 is the end of the line: four spaces plus the twelve characters of "BeforePost =".
    // With no name after the sign, one is made from the dataset identifier and the event,
    // Orders_BeforePost, and put directly behind the sign.
    view.setCursorPosition(7, 16); // "BeforePost =" in the dataset Orders of a form
    editor.Action("acGenerateHandler")->trigger();
    EXPECT_EQ(view.text(7).toStdString(), "    BeforePost =Orders_BeforePost\n") << "the line gets the name";
    EXPECT_EQ(editor.Pages().currentIndex(), int(septCode));
    const std::string written = code.Text();
    // The existing script has no line end after its last "end;". These 32 characters show that the
    // line end is added first, then an empty line, before the new routine.
    EXPECT_EQ(written.substr(0, 32), "procedure Existing;\nbegin\nend;\n\n");
    EXPECT_NE(written.find("procedure Orders_BeforePost("), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - 14), "begin\n  \nend;\n");
    // The text ends with a line end, so the last line, lines() - 1, is empty, "end;" is lines() -
    // 2 and the body is lines() - 3. Index 2 is behind the body's two spaces.
    EXPECT_EQ(Caret(code), std::pair(code.lines() - 3, 2)) << "inside the new body";
    EXPECT_TRUE(code.isModified());

    // a second time only finds it
    editor.Pages().setCurrentIndex(septView);
    // This line already names its handler, so the routine is called CheckTotal and no name is
    // derived from the dataset.
    view.setCursorPosition(8, 5); // "AfterPost = CheckTotal"
    editor.Action("acGenerateHandler")->trigger();
    const std::string twice = code.Text();
    EXPECT_NE(twice.find("procedure CheckTotal("), std::string::npos);
    editor.Pages().setCurrentIndex(septView);
    view.setCursorPosition(8, 5);
    editor.Action("acGenerateHandler")->trigger();
    EXPECT_EQ(code.Text(), twice) << "nothing written again";
    // rfind with position 0 compares at the start of the line alone, so the caret must stand on
    // the head line of the routine that was found.
    EXPECT_EQ(code.text(Caret(code).first).toStdString().rfind("procedure CheckTotal(", 0), 0u);

    // a line that names no event writes an action handler
    editor.Pages().setCurrentIndex(septView);
    // The caption "Print order" supplies the name, with the space replaced by an underscore so
    // that it is a valid identifier.
    view.setCursorPosition(16, 6);
    editor.Action("acGenerateHandler")->trigger();
    EXPECT_NE(code.Text().find("Print_order"), std::string::npos) << code.Text();
}

// With a view definition of version 2, a handler also needs a line in RegisterHandlers. The first
// pass starts from an empty script, where that procedure has to be created; the second finds it
// there and has to insert into it.
TEST_F(TToolsFixture, BelowScriptVersionThreeAHandlerIsRegisteredToo) {
    // The sources hold a pointer to this definition, so it is declared outside the loop and
    // outlives both editors.
    TcViewDef def(nullptr, nullptr);
    def.SetVersion(2);
    for (bool hasRegistration : {false, true}) {
        const std::string existing = hasRegistration ? "procedure RegisterHandlers;\nbegin\nend;\n" : "";
        TcScriptEditorSource source = Source("FORM", kView, existing);
        source.ViewDef = [&def]() -> const TcDef* { return &def; };
        // The flag does double duty: the pass with an existing procedure also uses the classic
        // look, so the capitals are checked on the new routine while the existing lines keep their
        // lower case.
        source.ClassicLook = hasRegistration;
        TfScriptEditor& editor = Open(std::move(source));
        editor.Pages().setCurrentIndex(septView);
        editor.ViewEditor().setCursorPosition(8, 5); // "AfterPost = CheckTotal" in the dataset Orders
        editor.Action("acGenerateHandler")->trigger();
        // Takes the code as trimmed lines, so the checks below compare the order and wording of
        // the lines but not their indentation.
        const std::vector<std::string> lines = [&] {
            std::vector<std::string> l;
            for (int i = 0; i < editor.CodeEditor().lines(); ++i)
                l.push_back(editor.CodeEditor().text(i).trimmed().toStdString());
            return l;
        }();
        // Lines up to index 7, the new body, are looked at below, so at least eight are needed
        // before indexing is valid.
        ASSERT_GE(lines.size(), 8u) << editor.CodeEditor().Text();
        EXPECT_EQ(lines[0], "procedure RegisterHandlers;");
        EXPECT_EQ(lines[1], "begin");
        EXPECT_NE(lines[2].find("'CheckTotal'"), std::string::npos) << "the registration: " << lines[2];
        EXPECT_EQ(lines[3], "end;");
        const std::string head = hasRegistration ? "PROCEDURE CheckTotal(" : "procedure CheckTotal(";
        EXPECT_EQ(lines[5].rfind(head, 0), 0u) << lines[5];
        EXPECT_EQ(lines[6], hasRegistration ? "BEGIN" : "begin") << "the classic look in capitals";
        // The indentation that the trimmed lines hide shows up in the caret: the body is indented
        // by three spaces in the classic look and by two otherwise.
        EXPECT_EQ(Caret(editor.CodeEditor()), std::pair(7, hasRegistration ? 3 : 2));
        delete fEditor;
        fEditor = nullptr;
    }
}

TEST_F(TToolsFixture, TemplatesExpandTheWordBeforeTheCaret) {
    TcScriptEditorSource source = Source("LIBR", "", "begin\n  fo\n  x\nend;\n");
    // A template starts with its name in brackets, optionally followed by a bar and a description.
    // In the body, a bar marks where the caret goes after the expansion.
    source.CodeTemplates = "[for | loop]\nfor | := 0 to  do\nbegin\nend;\n[forin]\nfor x in y "
                           "do\n[try]\ntry\n  |\nfinally\nend;\n";
    TfScriptEditor& editor = Open(std::move(source));
    const TcScriptTemplates& templates = editor.Templates(true);
    ASSERT_EQ(templates.Entries.size(), 3u);
    EXPECT_EQ(templates.Entries[0].Description, "loop");
    // Matching ignores case and compares beginnings: "FOR" fits for and forin, but not try.
    EXPECT_EQ(templates.Matching("FOR").size(), 2u);
    EXPECT_EQ(templates.Matching("FOR")[0]->Name, "for") << "the exact match first";

    TcSyntaxEditor& code = editor.CodeEditor();
    code.setCursorPosition(1, 4);
    EXPECT_TRUE(editor.CompleteTemplate()); // "fo": two fit, the list is shown
    EXPECT_TRUE(code.isListActive());
    code.cancelList();
    // Completes the word to "for". It is still the beginning of forin, but an exact name wins, so
    // the template is expanded without a list.
    code.insertAt("r", 1, 4);
    code.setCursorPosition(1, 5);
    EXPECT_TRUE(editor.CompleteTemplate()); // "for" is exact
    // The word is replaced by the template's body, and the following lines get the two spaces that
    // stand before the word. Removing the bar leaves two spaces between "for" and ":=".
    EXPECT_EQ(code.Text(), "begin\n  for  := 0 to  do\n  begin\n  end;\n  x\nend;\n")
        << "indented to the word";
    // Two spaces of indentation plus "for " make index 6, the place where the bar stood.
    EXPECT_EQ(Caret(code), std::pair(1, 6));
    code.setCursorPosition(4, 3);
    EXPECT_FALSE(editor.CompleteTemplate()) << "no template is called x";
}

TEST_F(TToolsFixture, PopupMenusAndTheWatchListCommands) {
    TfScriptEditor& editor = Open(Source("FORM", "Form\nEnd", "procedure P;\nbegin\nend;\n"));
    // Collects the texts of a popup menu in menu order without its separators. The view and watch
    // menus are compared whole, the code menu just for the entries listed.
    auto captions = [&](TfScriptEditor::TPopup aWhich) {
        std::vector<std::string> list;
        for (QAction* a : editor.PopupMenu(aWhich).actions())
            if (!a->isSeparator()) list.push_back(a->text().toStdString());
        return list;
    };
    EXPECT_EQ(captions(TfScriptEditor::ppView),
              (std::vector<std::string>{"&Preview", "&Save", "Print", "Vorlane generated script", "Goto line",
                                        "Cancel unsaved changes", "Close"}));
    const auto code = captions(TfScriptEditor::ppCode);
    for (const char* c : {"Jump to", "Search again", "Add Watch", "Toggle breakpoint", "Run to Cursor",
                          "Step into", "Reset script"})
        EXPECT_NE(std::find(code.begin(), code.end(), c), code.end()) << c;
    EXPECT_EQ(captions(TfScriptEditor::ppWatches),
              (std::vector<std::string>{"Add Watch", "Delete Watch", "Disable Watch", "Enable Watch",
                                        "Copy watch value"}));

    // The watch commands are enabled on the code page, so it has to be current before they are
    // triggered.
    editor.Pages().setCurrentIndex(septCode);
    editor.AddWatch("gCount");
    editor.AddWatch("gTotal");
    TmVirtualListbox& list = editor.CodeMessages();
    // Index 1 is gTotal, the second watch added. The commands act on the selected line, whose
    // index is also the index in Watches.
    list.SetItemIndex(1);
    editor.Action("acDisableWatch")->trigger();
    EXPECT_TRUE(editor.Watches()[0].Enabled);
    EXPECT_FALSE(editor.Watches()[1].Enabled);
    EXPECT_EQ(list.OutputLine(1), "gTotal: Not running") << "not running comes first";
    // Selects the line again, so the copy does not depend on the selection surviving the previous
    // command.
    list.SetItemIndex(1);
    editor.Action("acCopyWatchValue")->trigger();
    // The copy holds the value alone, without the "gTotal: " in front of it in the list.
    EXPECT_EQ(QApplication::clipboard()->text(), "Not running");
    editor.Action("acEnableWatch")->trigger();
    EXPECT_TRUE(editor.Watches()[1].Enabled);
    list.SetItemIndex(0);
    editor.Action("acDeleteWatch")->trigger();
    ASSERT_EQ(editor.Watches().Count(), 1);
    EXPECT_EQ(editor.Watches()[0].Identifier, "gTotal");
    // without a selected watch line the commands do nothing
    list.ClearLines();
    editor.Action("acDeleteWatch")->trigger();
    EXPECT_EQ(editor.Watches().Count(), 1);
    // the watch commands belong to the code page
    editor.Pages().setCurrentIndex(septView);
    EXPECT_FALSE(editor.Action("acDeleteWatch")->isEnabled());
}

// Completion inside Post has to offer routines from the unit named in the include line as well as
// those of the script itself, which means the unit's text must be fetched while the proposal is
// built.
TEST_F(TToolsFixture, CompletionOffersTheRoutinesOfAnIncludedUnit) {
    TcScriptEditorSource source = Source("LIBR", "", "{$I Tools}\nprocedure Post;\nbegin\n  \nend;\n");
    std::vector<std::string> asked;
    source.PrepareForCompile = [&asked] {
        auto script = std::make_unique<TcScript>();
        // Answers a request for any unit with the same small library and notes the name asked for,
        // so the test can tell that the include was followed.
        script->OnGetUnitScript = [&asked](TcScript*, std::string& aUnit, TStringList& aScript,
                                           std::string& aType) {
            asked.push_back(aUnit);
            aType = "LIBR";
            aScript.SetText(
                "function ToolsGreeting(aName: String): String;\nbegin\n  Result := aName;\nend;\n");
        };
        return script;
    };
    TfScriptEditor& editor = Open(std::move(source));
    editor.CodeEditor().setCursorPosition(3, 2);
    TcCompletionProposal proposal;
    ASSERT_TRUE(editor.MethodProposal(proposal));
    EXPECT_FALSE(asked.empty()) << "the unit was compiled along";
    const auto& list = proposal.InsertList;
    EXPECT_NE(std::find(list.begin(), list.end(), "ToolsGreeting"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), "Post"), list.end());
}

} // namespace
} // namespace vor
