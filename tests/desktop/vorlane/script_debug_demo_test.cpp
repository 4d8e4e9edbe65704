// Debugging the demo project's scripts in the script editor: a breakpoint on
// the rule that runs when a customer is posted stops the post; step over and
// step into move the execution point as the engine runs; watches on a local
// variable and on a record field show the engine's values; the form takes no
// input while paused; continue finishes the post and reset offers to roll
// the form's transaction back. A run started from the editor is an action of
// the session in a transaction of its own, and one that never ends is
// stopped by the main window's break-script action while the client goes on.
#include "desktop/script_compiler_win.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop_client_fixture.hpp"
#include "platform/scripts/script.hpp"

namespace vor::test {
namespace {

// the CodeScript of the demo's POSTCHECK form (desktop-script-debug.sql)
const char* const kPostCheckCode = "type TCityCheck = record\n"
                                   "  City: String;\n"
                                   "  Letters: Integer;\n"
                                   "end;\n"
                                   "\n"
                                   "procedure Init;\n"
                                   "begin\n"
                                   "  RegisterDatasetHandler('Customer', drBeforePost, 'CheckCity', '');\n"
                                   "end;\n"
                                   "\n"
                                   "function LettersOf(const aText: String): Integer;\n"
                                   "begin\n"
                                   "  Result := Length(Trim(aText));\n" // 13
                                   "end;\n"
                                   "\n"
                                   "procedure CheckCity;\n"
                                   "var lCheck: TCityCheck;\n"
                                   "    lName: String;\n"
                                   "begin\n"
                                   "  lName := Handler.MasterDataset.AsString('NAME');\n"       // 20
                                   "  lCheck.City := Handler.MasterDataset.AsString('CITY');\n" // 21
                                   "  lCheck.Letters := LettersOf(lCheck.City);\n"              // 22
                                   "  if lCheck.Letters > 40 then\n"                            // 23
                                   "    EUsr('The city of ' + lName + ' is too long.');\n"
                                   "end;\n";

class ScriptDebugDemoTest : public DesktopClientTest {
protected:
    std::unique_ptr<TfScriptEditor> OpenEditor(const char* aIdentifier, const char* aViewType,
                                               const std::string& aCode) {
        TcScriptEditorSource source;
        source.Identifier = aIdentifier;
        source.Name = aIdentifier;
        source.ViewType = aViewType;
        source.CodeScript = aCode;
        source.OnSave = [](const std::string&, const std::string&) {};
        std::unique_ptr<TfScriptEditor> editor(new TfScriptEditor(source, nullptr, &fMain->Session()));
        editor->show();
        return editor;
    }
    //! Calls aAtPause with the editor's line each time the engine pauses; aAtPause steps on.
    void DrivePauses(TfScriptEditor& aEditor, QTimer& aDriver, std::function<void(int)> aAtPause) {
        aDriver.setInterval(10);
        QObject::connect(&aDriver, &QTimer::timeout, [&aEditor, aAtPause] {
            TcScriptUnit* unit = aEditor.ActiveScriptUnit();
            TcScriptDebugger* debugger = unit ? unit->ScriptCompiler()->GetScriptDebugger() : nullptr;
            if (!debugger || !debugger->Paused() || aEditor.ActiveDebugLine() == 0) return;
            aAtPause(aEditor.ActiveDebugLine());
        });
        aDriver.start();
    }
};

TEST_F(ScriptDebugDemoTest, ABreakpointOnThePostRuleStopsThePostAndStepsMoveThroughIt) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    // the editor opens before the form, so the form's rules are compiled to be debugged
    std::unique_ptr<TfScriptEditor> editor = OpenEditor("POSTCHECK", "FORM", kPostCheckCode);
    editor->ToggleBreakPoint(20);
    editor->AddWatch("lName");
    editor->AddWatch("lCheck.City");

    TMessageAnswerer answers;
    TfDefault* form = OpenView([this] { fMain->Session().Actions().ShowView(98650); });
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(answers.Texts.empty()) << answers.Texts[0];
    TfrDefault& frame = Frame(*form, "CUSTOMERS");
    TcMetadataset& customers = *frame.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return customers.Active() && customers.RecordCount() > 0; }));
    const std::string key = customers.KeyValue();
    const std::string name = customers.FieldByName("NAME").AsString();
    const std::string city = Committed("SELECT City FROM Customer WHERE ID = " + key);

    struct TPause {
        int Line;
        std::vector<std::string> Watches;
        bool FormEnabled;
    };
    std::vector<TPause> pauses;
    const char* const steps[] = {"acScriptStepOver", "acScriptStepOver", "acScriptStepInto", "acRunScript"};
    QTimer driver;
    DrivePauses(*editor, driver, [&](int aLine) {
        if (pauses.size() >= std::size(steps)) return;
        TPause p{aLine, {}, form->isEnabled()};
        for (int32_t i = 0; i < editor->Watches().Count(); ++i)
            p.Watches.push_back(editor->Watches()[i].Value);
        pauses.push_back(p);
        if (pauses.size() == 1) Screenshot(*editor, "script_debug_post_breakpoint.png");
        editor->Action(steps[pauses.size() - 1])->trigger();
    });
    ClickNavigator(frame, "Edit");
    customers.FieldByName("CITY").SetAsString("Zwolle");
    ClickNavigator(frame, "Post"); // returns when the post has ended
    driver.stop();

    ASSERT_EQ(pauses.size(), 4u);
    EXPECT_EQ(pauses[0].Line, 20);
    EXPECT_EQ(pauses[0].Watches, (std::vector<std::string>{"", ""}));
    EXPECT_FALSE(pauses[0].FormEnabled) << "the form takes no input while its rule is paused";
    EXPECT_EQ(pauses[1].Line, 21);
    EXPECT_EQ(pauses[1].Watches, (std::vector<std::string>{name, ""}));
    EXPECT_EQ(pauses[2].Line, 22);
    EXPECT_EQ(pauses[2].Watches, (std::vector<std::string>{name, "Zwolle"}));
    EXPECT_EQ(pauses[3].Line, 13) << "step into enters LettersOf";
    EXPECT_EQ(pauses[3].Watches[0], "Unknown in current context");
    // continue finished the post
    EXPECT_TRUE(answers.Texts.empty()) << answers.Texts[0];
    EXPECT_FALSE(customers.InEditMode());
    EXPECT_EQ(customers.FieldByName("CITY").AsString(), "Zwolle");
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(editor->ActiveDebugLine(), 0);
    EXPECT_TRUE(frame.Handler()->Owner().IsDirtyTransaction()) << "posted, not committed";

    // reset stops the next post; the form's transaction holds the first one, which the user rolls back
    pauses.clear();
    QTimer resetDriver;
    DrivePauses(*editor, resetDriver, [&](int aLine) {
        if (!pauses.empty()) return;
        pauses.push_back({aLine, {}, form->isEnabled()});
        editor->Action("acScriptReset")->trigger();
    });
    ClickNavigator(frame, "Edit");
    customers.FieldByName("CITY").SetAsString("Deventer");
    ClickNavigator(frame, "Post");
    resetDriver.stop();
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(answers.Texts, std::vector<std::string>{"Rollback form transaction?"});
    EXPECT_TRUE(form->isEnabled());
    if (customers.InEditMode()) ClickNavigator(frame, "Cancel");
    // the rollback follows once the stopped post has unwound
    EXPECT_TRUE(WaitFor([&] { return !frame.Handler()->Owner().IsDirtyTransaction(); }));
    EXPECT_EQ(answers.Texts.size(), 1u) << answers.Texts.back();
    EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = " + key), city);
    fMain->Session().SilentMode = true;
    fMain->CloseForms(true);
    editor.reset();
}

TEST_F(ScriptDebugDemoTest, ARunFromTheEditorIsAnActionOfTheSessionCommittedOrRolledBack) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    const std::string city = Committed("SELECT City FROM Customer WHERE ID = 1");
    const std::string code = "procedure SetCity;\n"
                             "begin\n"
                             "  ExecSQL('UPDATE Customer SET City = ''Run city'' WHERE ID = 1');\n"
                             "end;\n";
    std::unique_ptr<TfScriptEditor> editor = OpenEditor("RUNCITY", "LIBR", code);
    editor->ToggleBreakPoint(3);
    bool inAction = false;
    QTimer driver;
    DrivePauses(*editor, driver, [&](int) {
        inAction = fMain->Session().InExecuteAction();
        editor->Action("acRunScript")->trigger();
    });
    TMessageAnswerer answers;
    editor->Action("acRunScript")->trigger();
    driver.stop();
    EXPECT_TRUE(inAction);
    EXPECT_FALSE(fMain->Session().InExecuteAction());
    EXPECT_TRUE(answers.Texts.empty()) << answers.Texts[0];
    EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 1"), "Run city") << "committed at the end";

    // a failing run is rolled back and its error shown
    editor->ToggleBreakPoint(3);
    editor->CodeEditor().SetText("procedure Fails;\n"
                                 "begin\n"
                                 "  ExecSQL('UPDATE Customer SET City = ''Failed city'' WHERE ID = 1');\n"
                                 "  EUsr('The run fails.');\n"
                                 "end;\n");
    editor->Action("acRunScript")->trigger();
    ASSERT_TRUE(WaitFor([&] { return answers.Texts.size() == 1; }));
    EXPECT_NE(answers.Texts[0].find("The run fails."), std::string::npos) << answers.Texts[0];
    EXPECT_FALSE(fMain->Session().InExecuteAction());
    EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 1"), "Run city");
    Execute("UPDATE Customer SET City = '" + city + "' WHERE ID = 1");
    editor.reset();
}

TEST_F(ScriptDebugDemoTest, AScriptThatNeverEndsIsStoppedFromTheMainWindowAndTheClientGoesOn) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    QAction& breakScript = fMain->BreakScriptAction();
    EXPECT_FALSE(breakScript.isEnabled()) << "outside development mode";
    EXPECT_TRUE(breakScript.shortcut().isEmpty());
    breakScript.setEnabled(true); // the demo user is no developer
    std::unique_ptr<TfScriptEditor> editor =
        OpenEditor("FOREVER", "LIBR",
                   "procedure Forever;\nvar i: Integer;\nbegin\n  while True do\n    i := i + 1;\nend;\n");
    TMessageAnswerer answers;
    QTimer::singleShot(300, [&] { breakScript.trigger(); });
    editor->Action("acRunScript")->trigger(); // returns once the break stopped it
    EXPECT_TRUE(answers.Texts.empty()) << "the break is silent: " << answers.Texts[0];
    EXPECT_EQ(editor->ActiveScriptUnit(), nullptr);
    EXPECT_FALSE(fMain->Session().InExecuteAction());
    EXPECT_FALSE(gScriptBreakRequested);
    // the client keeps working: a form opens and shows its rows
    TfDefault* form = OpenCustomers();
    ASSERT_NE(form, nullptr);
    TcMetadataset& customers = *Frame(*form, "CUSTOMERS").Handler()->MDS();
    EXPECT_TRUE(WaitFor([&] { return customers.Active() && customers.RecordCount() > 0; }));
    fMain->Session().SilentMode = true;
    fMain->CloseForms(true);
    editor.reset();
}

} // namespace
} // namespace vor::test
