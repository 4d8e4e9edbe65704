// The script editor on the demo project: a breakpoint set in the editor on
// the rule of the demo's Customers form stops the rule when the user runs
// it from the form; the editor shows the line and the watch, and resuming
// lets the rule end as it does without a debugger.
#include <QMdiSubWindow>

#include "desktop/script_editor.hpp"
#include "desktop/script_node_forms.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop_client_fixture.hpp"
#include "devtools/view_script_tree.hpp"
#include "platform/scripts/script.hpp"

namespace vor::test {
namespace {

// the CodeScript of the demo's CUSTOMERS form
const char* const kCustomersCode =
    "procedure RegisterHandlers;\n"
    "begin\n"
    "  RegisterHandler(rAction, 'CheckCustomer', 'CHECKCUSTOMER');\n"
    "end;\n"
    "\n"
    "procedure CheckCustomer;\n"
    "begin\n"
    "  EUsr('Customer ' + Handler.MasterDataset.AsString('NAME') + ' cannot be checked: the check is not "
    "configured.');\n"
    "end;\n";

TEST_F(DesktopClientTest, ABreakpointSetInTheEditorStopsTheRuleOfTheDemoForm) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    // the editor opens before the form, so the form's rules are compiled to be debugged
    TcScriptEditorSource source;
    source.Identifier = "CUSTOMERS";
    source.Name = "Customers";
    source.ViewType = "FORM";
    source.CodeScript = kCustomersCode;
    std::unique_ptr<TfScriptEditor> editor(new TfScriptEditor(source, nullptr, &fMain->Session()));
    editor->show();
    editor->ToggleBreakPoint(8);
    editor->AddWatch("Handler");

    TMessageAnswerer answers;
    TfDefault* form = OpenCustomers();
    ASSERT_TRUE(answers.Texts.empty()) << answers.Texts[0];
    ASSERT_NE(form, nullptr);
    TfrDefault& frame = Frame(*form, "CUSTOMERS");
    TcMetadataset& customers = *frame.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return customers.Active() && customers.RecordCount() > 0; }));

    int pausedAt = 0;
    std::string title, watch;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TcScriptUnit* unit = editor->ActiveScriptUnit();
        TcScriptDebugger* debugger = unit ? unit->ScriptCompiler()->GetScriptDebugger() : nullptr;
        if (pausedAt || !debugger || !debugger->Paused() || editor->ActiveDebugLine() == 0) return;
        pausedAt = editor->ActiveDebugLine();
        title = editor->windowTitle().toStdString();
        watch = editor->Watches()[0].Value;
        Screenshot(*editor, "script_editor_demo_breakpoint.png");
        editor->Action("acRunScript")->trigger(); // resume
    });
    driver.start();
    QPushButton* check = nullptr;
    for (QPushButton* button : frame.findChildren<QPushButton*>())
        if (button->text() == "Check customer") check = button;
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return answers.Texts.size() == 1; }));
    driver.stop();
    EXPECT_EQ(pausedAt, 8);
    EXPECT_EQ(title, "Customers [FORM] (paused)");
    EXPECT_FALSE(watch.empty());
    EXPECT_NE(watch, "Not running");
    EXPECT_EQ(answers.Texts[0], "Customer Customer 001 cannot be checked: the check is not configured.");
    EXPECT_EQ(editor->ActiveDebugLine(), 0);
    // the editor lets the form's unit go only with the form
    fMain->Session().SilentMode = true;
    fMain->CloseForms(true);
    editor.reset();
}

TEST_F(DesktopClientTest, TheDemoFormsEditorOpensInTheMainWindowAndWritesFieldListsAndHandlers) {
    // a developer may store views
    LoginWhenAsked("DEMO", kDemoPassword, [](TfBaseLogin& aLogin) {
        const int development = aLogin.RoleCombo().findText("Development");
        ASSERT_GE(development, 0);
        aLogin.RoleCombo().setCurrentIndex(development);
    });
    ASSERT_TRUE(WaitFor([&] { return fMain->LoggedIn(); }));
    TcBaseWinSession& session = fMain->Session();
    RegisterDesktopScriptNodeForms();
    TcTreeNodes nodes;
    TcViewScriptNodeMaintainer tree(session.CT(), nodes);
    tree.CreateNodes(false, nullptr);
    TcScriptNode& node = *tree.FindViewNode(90401)->Data();
    TMessageAnswerer answers; // a failing command ends in a message, which the test reads
    node.ShowEditor(0, -1, "");
    ASSERT_FALSE(TfScriptEditor::OpenEditors().empty());
    TfScriptEditor& editor = *TfScriptEditor::OpenEditors().back();
    auto* frame = qobject_cast<QMdiSubWindow*>(editor.parentWidget());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->mdiArea(), &fMain->MdiArea()) << "a child window of the main window";

    // the Orders frame asks for the fields of its dataset
    TcSyntaxEditor& view = editor.ViewEditor();
    int ordersFrame = -1;
    for (int i = 0; i < view.lines() && ordersFrame < 0; ++i)
        if (view.text(i).trimmed() == "Identifier = Orders" && i > 20) ordersFrame = i;
    ASSERT_GT(ordersFrame, 0);
    view.insertAt("    Fields =\n", ordersFrame + 2, 0); // below "Dataset = Orders"
    view.setCursorPosition(ordersFrame + 2, 12);
    editor.Action("acGenerateHandler")->trigger();
    EXPECT_EQ(view.text(ordersFrame + 2).toStdString(),
              "    Fields =Id, Customer, Orderdate, Amount, Remark\n");
    ASSERT_TRUE(answers.Texts.empty()) << answers.Texts[0];

    // an event line of the Customer dataset writes its handler into the code
    int customer = -1;
    for (int i = 0; i < view.lines() && customer < 0; ++i)
        if (view.text(i).trimmed() == "Identifier = Customer") customer = i;
    ASSERT_GT(customer, 0);
    view.insertAt("    AfterPost =\n", customer + 1, 0);
    view.setCursorPosition(customer + 1, 15);
    editor.Action("acGenerateHandler")->trigger();
    EXPECT_EQ(view.text(customer + 1).toStdString(), "    AfterPost =Customer_AfterPost\n");
    const std::string code = editor.CodeEditor().Text();
    EXPECT_NE(code.find("\n\nprocedure Customer_AfterPost;\nbegin\n  \nend;\n"), std::string::npos) << code;
    EXPECT_EQ(editor.Pages().currentIndex(), int(septCode));
    ASSERT_TRUE(answers.Texts.empty()) << answers.Texts[0];
    Screenshot(*fMain, "script_editor_demo_mdi.png");
    editor.Action("acCancel")->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(node.EditorForm());
}

TEST_F(DesktopClientTest, ASecondPreviewOfTheDemoFormReplacesTheFirst) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    RegisterDesktopScriptNodeForms();
    TcTreeNodes nodes;
    TcViewScriptNodeMaintainer tree(fMain->Session().CT(), nodes);
    tree.CreateNodes(false, nullptr);
    auto& node = static_cast<TcViewScriptNode&>(*tree.FindViewNode(90401)->Data());
    // parsed here: the application user may not store views, which a first compile would
    node.SetLastViewDef(tree.ViewLoader().ParseView(node.ViewScript(), node.Name, node.Identifier, node.ID));
    TMessageAnswerer answers;
    node.ShowEditor(0, -1, "");
    ASSERT_FALSE(TfScriptEditor::OpenEditors().empty());
    TfScriptEditor& editor = *TfScriptEditor::OpenEditors().back();
    auto previews = [&] {
        int count = 0;
        for (QMdiSubWindow* sub : fMain->MdiArea().subWindowList())
            count += dynamic_cast<TfDefault*>(sub->widget()) != nullptr;
        return count;
    };
    editor.Action("acPreview")->trigger();
    ASSERT_TRUE(WaitFor([&] { return previews() == 1 || !answers.Texts.empty(); }));
    ASSERT_TRUE(answers.Texts.empty()) << answers.Texts[0];
    EXPECT_TRUE(node.PreviewForm());
    editor.Action("acPreview")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(previews(), 1) << "the first preview went";
    ASSERT_TRUE(answers.Texts.empty()) << answers.Texts[0];
    node.CloseForms();
    QApplication::processEvents();
    EXPECT_EQ(previews(), 0) << "the node's preview closes with its forms";
}

} // namespace
} // namespace vor::test
