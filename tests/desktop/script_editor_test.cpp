// The script editor on the offscreen platform: a breakpoint set in the
// editor stops the script it runs, stepping moves the execution point,
// watches show the engine's values; compile errors at their line; completion
// and handler jumps; search and replace over a long script; a script that
// never ends is stopped from the editor.
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "desktop/script_compiler_win.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop/virtual_listbox.hpp"
#include "desktop_test_support.hpp"
#include "platform/scripts/script.hpp"

namespace vor {
namespace {

using test::WhenModal;

// Runs scripts in a script editor and checks debugging, compile messages, completion, jumps,
// search and stopping. Open gives every editor the same identity, so only the text and include
// lines differ between tests; saved code lands in fSaved and messages in fMessages. Triggering
// acRunScript does not return until the script ends, so whatever has to happen meanwhile, a timer
// or a WhenModal callback, is set up before the trigger. Breakpoints, highlighted lines and
// compile messages count lines from 1, while cursor positions and jump entries count from 0. The
// fixture owns the one editor and deletes it in TearDown.
struct TEditorFixture : ::testing::Test {
    void SetUp() override { RegisterDesktopScriptCompiler(); }
    void TearDown() override {
        delete fEditor;
        gScriptDebugInfo = false;
    }
    TfScriptEditor& Open(const std::string& aCode, std::vector<std::string> aIncludes = {}) {
        TcScriptEditorSource source;
        source.Identifier = "ORDERRULES";
        source.Name = "Order rules";
        source.ViewType = "LIBR";
        source.CodeScript = aCode;
        source.IncludeLines = std::move(aIncludes);
        // This aCode is the text being saved and hides Open's parameter of the same name.
        source.OnSave = [this](const std::string&, const std::string& aCode) { fSaved = aCode; };
        fEditor = new TfScriptEditor(std::move(source), nullptr, nullptr);
        fEditor->OnShowMessage = [this](const std::string& aText) { fMessages.push_back(aText); };
        fEditor->show();
        return *fEditor;
    }
    std::vector<std::string> CodeMessages() const {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < fEditor->CodeMessages().OutputLineCount(); ++i)
            lines.push_back(fEditor->CodeMessages().OutputLine(i));
        return lines;
    }
    TfScriptEditor* fEditor = nullptr;
    std::string fSaved;
    std::vector<std::string> fMessages;
};

// The numbers at the right are the lines breakpoints and pauses refer to. A line added or taken
// out here shifts the 10, 11, 4 and 12 expected by the test below.
const char* const kRules = "var gTotal: Integer;\n"              // 1
                           "procedure AddLine(aQty: Integer);\n" // 2
                           "begin\n"                             // 3
                           "  gTotal := gTotal + aQty;\n"        // 4
                           "end;\n"                              // 5
                           "procedure Post;\n"                   // 6
                           "var lQty: Integer;\n"                // 7
                           "    lList: TStringList;\n"           // 8
                           "begin\n"                             // 9
                           "  lQty := 3;\n"                      // 10
                           "  AddLine(lQty);\n"                  // 11
                           "  lList := TStringList.Create;\n"    // 12
                           "  lList.Add('x');\n"                 // 13
                           "  gTotal := gTotal + lList.Count;\n" // 14
                           "  lList.Free;\n"                     // 15
                           "end;\n";                             // 16

TEST_F(TEditorFixture, ABreakpointStopsTheRunAndStepsMoveTheExecutionPoint) {
    TfScriptEditor& editor = Open(kRules);
    editor.CodeEditor().setCursorPosition(9, 0);
    editor.CodeEditor().setFocus();
    editor.Action("acScriptBreakPoint")->trigger(); // F5 on line 10
    ASSERT_NE(editor.BreakPoints().FindBreakPoint(10), nullptr);
    editor.AddWatch("lQty");
    editor.AddWatch("gTotal");
    EXPECT_EQ(editor.Watches()[0].Value, "Not running");
    // nothing is being debugged yet: the steps wait for a paused unit
    for (const char* name : {"acScriptStepOver", "acScriptStepInto", "acScriptReset", "acScriptRunToCursor"})
        EXPECT_FALSE(editor.Action(name)->isEnabled()) << name;

    struct TPause {
        int Line;
        std::string Title;
        std::vector<std::string> Watches;
    };
    std::vector<TPause> pauses;
    std::vector<std::function<void()>> steps = {
        [&] {
            const QString file = QDir::current().filePath("script_editor_breakpoint.png");
            EXPECT_TRUE(editor.grab().save(file)) << file.toStdString();
            EXPECT_TRUE(editor.Action("acScriptStepOver")->isEnabled());
            editor.Action("acScriptStepOver")->trigger();
        },
        [&] { editor.Action("acScriptStepInto")->trigger(); },
        [&] { editor.Action("acScriptStepOut")->trigger(); },
        [&] { editor.Action("acRunScript")->trigger(); }, // resumes the paused unit
    };
    size_t next = 0;
    QTimer driver;
    driver.setInterval(10);
    // The run does not return while the script is paused, so the timer plays the user: at each
    // tick that finds a pause it records the state and then triggers the next action.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TcScriptUnit* unit = editor.ActiveScriptUnit();
        TcScriptDebugger* debugger = unit ? unit->ScriptCompiler()->GetScriptDebugger() : nullptr;
        // Ticks that come before a unit is attached, while the script is running or before the
        // editor shows the line are skipped; once the steps are used up nothing more is triggered.
        if (!debugger || !debugger->Paused() || editor.ActiveDebugLine() == 0 || next >= steps.size()) return;
        TPause p{editor.ActiveDebugLine(), editor.windowTitle().toStdString(), {}};
        for (int32_t i = 0; i < editor.Watches().Count(); ++i)
            p.Watches.push_back(editor.Watches()[i].Value);
        pauses.push_back(p);
        // next is raised before the action is called, so a tick that arrives during the action
        // cannot repeat it.
        steps[next++]();
    });
    driver.start();
    WhenModal([](QWidget& aModal) { // two procedures: which one runs
        auto* combo = aModal.findChild<QComboBox*>("eCombo");
        ASSERT_NE(combo, nullptr);
        // MatchFixedString ignores case unless told otherwise, so POST finds the entry in whatever
        // case it is listed.
        combo->setCurrentIndex(combo->findText("POST", Qt::MatchFixedString));
        test::Child<QPushButton>(aModal, "OK").click();
    });
    editor.Action("acRunScript")->trigger();
    driver.stop();

    ASSERT_EQ(pauses.size(), 4u);
    EXPECT_EQ(pauses[0].Line, 10);
    EXPECT_EQ(pauses[0].Title, "Order rules [LIBR] (paused)");
    EXPECT_EQ(pauses[0].Watches, (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(pauses[1].Line, 11);
    EXPECT_EQ(pauses[1].Watches, (std::vector<std::string>{"3", "0"}));
    EXPECT_EQ(pauses[2].Line, 4); // inside AddLine
    // lQty is local to Post, so it has no value inside AddLine.
    EXPECT_EQ(pauses[2].Watches[0], "Unknown in current context");
    EXPECT_EQ(pauses[3].Line, 12); // back in Post after the call
    // AddLine has added aQty to gTotal by now: 0 + 3 = 3.
    EXPECT_EQ(pauses[3].Watches, (std::vector<std::string>{"3", "3"}));
    // the run went to its end: no execution point, no state in the title
    EXPECT_EQ(editor.ActiveDebugLine(), 0);
    EXPECT_EQ(editor.ActiveScriptUnit(), nullptr);
    EXPECT_EQ(editor.windowTitle().toStdString(), "Order rules [LIBR]");
    EXPECT_EQ(editor.Watches()[0].Value, "Not running");
}

TEST_F(TEditorFixture, ACompileErrorIsMarkedAtItsLineAndColumn) {
    TfScriptEditor& editor = Open("procedure P;\nbegin\n  Undeclared := 1;\nend;\n",
                                  {"// one", "// two", "// three"}); // the tree's include lines
    editor.CodeEditor().setModified(true);
    editor.Action("acSave")->trigger();
    EXPECT_EQ(fSaved, "procedure P;\nbegin\n  Undeclared := 1;\nend;\n");
    std::vector<std::string> lines = CodeMessages();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Failed when compiling.");
    EXPECT_EQ(lines[1].rfind("(3:3): ", 0), 0u) << lines[1];
    int line = 0, index = 0;
    editor.CodeEditor().getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(editor.HighlightLine(), 3);
    // a double-click on the message leads back to it
    editor.CodeEditor().setCursorPosition(0, 0);
    // Cursor and highlight are both moved away, so that the values checked next can come only from
    // the double-click.
    editor.SetHighlightLine(0);
    TmVirtualListbox& list = editor.CodeMessages();
    // Aims at the middle of the second row, where the error stands: with rows of 20 pixels, y is
    // 20 + 10 = 30.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                       QPoint(5, list.RowHeight() + list.RowHeight() / 2));
    editor.CodeEditor().getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(editor.HighlightLine(), 3);

    editor.CodeEditor().SetText("procedure P;\nbegin\nend;\n");
    editor.Action("acSave")->trigger();
    EXPECT_EQ(CodeMessages(), (std::vector<std::string>{"Successfully compiled."}));
}

TEST_F(TEditorFixture, CompletionOffersMembersAndJumpsLeadToTheRoutine) {
    TfScriptEditor& editor = Open("var gList: TStringList;\n"
                                  "procedure RegisterHandlers;\n"
                                  "begin\n"
                                  "  RegisterHandler(drAfterPost, 'Orders_AfterPost', '');\n"
                                  "end;\n"
                                  "procedure Orders_AfterPost;\n"
                                  "begin\n"
                                  "  gList.\n"
                                  "  x := TStringList.\n"
                                  "  s := 'gList.\n"
                                  "end;\n");
    // MethodProposal takes its context from the cursor, so the cursor is placed first; line and
    // column count from 0.
    auto proposal = [&](int aLine, int aCol) {
        editor.CodeEditor().setCursorPosition(aLine, aCol);
        TcCompletionProposal p;
        editor.MethodProposal(p);
        return p.InsertList;
    };
    auto has = [](const std::vector<std::string>& aList, const char* aName) {
        return std::find(aList.begin(), aList.end(), aName) != aList.end();
    };
    // Right behind the dot: two spaces, the five letters of gList and the dot make column 8. The
    // variable's declared type decides the members offered.
    std::vector<std::string> members = proposal(7, 8);
    EXPECT_TRUE(has(members, "Add") && has(members, "Count") && has(members, "Sorted"));
    // After a class name instead of a variable only Create is offered; the loop allows it to
    // appear more than once.
    std::vector<std::string> constructors = proposal(8, 19);
    ASSERT_FALSE(constructors.empty());
    for (const std::string& c : constructors)
        EXPECT_EQ(c, "Create");
    EXPECT_TRUE(proposal(9, 13).empty()); // inside a string
    // a unit's routines at the top level
    std::vector<std::string> top = proposal(7, 2);
    EXPECT_TRUE(has(top, "Orders_AfterPost") && has(top, "IntToStr"));

    // Within the RegisterHandler call, whose string names the routine to jump to.
    editor.CodeEditor().setCursorPosition(3, 4);
    ASSERT_TRUE(editor.JumpToHandler(true));
    int line = 0, index = 0;
    editor.CodeEditor().getCursorPosition(&line, &index);
    EXPECT_EQ(line, 5);
    ASSERT_TRUE(editor.JumpToHandler(false)); // back to the registration
    editor.CodeEditor().getCursorPosition(&line, &index);
    EXPECT_EQ(line, 3);
    auto entries = editor.JumpToEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], (std::pair<std::string, int>{"Orders_AfterPost (procedure)", 5}));
}

TEST_F(TEditorFixture, SearchAndReplaceOverALongScriptAskForEachOccurrence) {
    // Each line holds four spellings, of which only the first is the whole word in the given case;
    // Orders fails on whole words, order and ORDER on case.
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "  Order := order + Orders + ORDER; // " + std::to_string(i) + "\n";
    TfScriptEditor& editor = Open(text);
    TfScriptEditor::TSearchMemory& memory = TfScriptEditor::SearchMemory();
    // The memory belongs to the class, not to one editor, so leftovers of another search are
    // cleared first.
    memory = {};
    memory.SearchText = "Order";
    memory.ReplaceText = "Item";
    memory.CaseSensitive = true;
    memory.WholeWords = true;
    memory.FromCaret = false;
    // the first occurrence is kept, then all the others are replaced
    WhenModal([](QWidget& aModal) {
        // Registered before the click on confirm2, because answering the first question brings up
        // the second one. confirm4 then answers for all the rest.
        WhenModal([](QWidget& aNext) { aNext.findChild<QPushButton*>("confirm4")->click(); });
        aModal.findChild<QPushButton*>("confirm2")->click();
    });
    editor.DoSearchReplaceText(true, false);
    const std::string result = editor.CodeEditor().Text();
    auto count = [&](const std::string& aWord) {
        size_t n = 0;
        for (size_t at = result.find(aWord); at != std::string::npos; at = result.find(aWord, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Item :="), 9999u);
    EXPECT_EQ(count("  Order :="), 1u);
    EXPECT_EQ(count("order +"), 10000u);
    EXPECT_EQ(count("Orders"), 10000u);
    EXPECT_EQ(count("ORDER;"), 10000u);

    memory.SearchText = "NoSuchWord";
    editor.DoSearchReplaceText(false, false);
    EXPECT_EQ(fMessages, std::vector<std::string>{"Search string 'NoSuchWord' not found."});
    EXPECT_FALSE(editor.CodeEditor().hasSelectedText());
}

TEST_F(TEditorFixture, AScriptThatNeverEndsIsStoppedFromTheEditor) {
    TfScriptEditor& editor =
        Open("procedure Forever;\nvar i: Integer;\nbegin\n  while True do\n    i := i + 1;\nend;\n");
    // Armed before the run, since the trigger below comes back only after the reset. It can fire
    // because the running script lets events through.
    QTimer::singleShot(200, [&] { editor.Action("acScriptReset")->trigger(); });
    editor.Action("acRunScript")->trigger(); // returns once the reset stopped it
    EXPECT_EQ(editor.ActiveScriptUnit(), nullptr);
    EXPECT_EQ(editor.windowTitle().toStdString(), "Order rules [LIBR]");
    // the editor keeps working: it compiles and runs again
    editor.CodeEditor().SetText("var gDone: Integer;\nprocedure Once;\nbegin\n  gDone := 1;\nend;\n");
    // Once is the only procedure, so no choice is asked for and the run returns by itself.
    editor.Action("acRunScript")->trigger();
    EXPECT_EQ(CodeMessages().size(), 0u);
}

// Needs no editor, hence no fixture: the text is built from the node alone, and a null node is
// allowed.
TEST(ScriptEditorHelp, ANodeWithoutAViewDefinitionGetsOnlyTheCSSNote) {
    std::string help = ScriptEditorHelpText(nullptr);
    EXPECT_EQ(help.rfind("<h2>CSS Usage in scripts:</h2>", 0), 0u);
    EXPECT_NE(help.find("Ephasize text (red):<br>"), std::string::npos);
}

} // namespace
} // namespace vor
