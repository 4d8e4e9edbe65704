// The script editor's debugging questions and library actions: an editor
// that already debugs a unit of another kind asks before it takes a new one;
// a breakpoint reached while a modal window is open is passed; the library
// actions rebuild nothing without a session and unload a library loaded
// from a file.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "desktop/script_compiler_win.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop_test_support.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_libraries.hpp"
#include "platform/scripts/script_unit.hpp"

namespace vor {
namespace {

// Checks what a script editor asks and reports while scripts are compiled, run and debugged beside
// it. Open builds one editor on a given text and hooks its messages and questions: the texts are
// collected in fMessages and fQuestions, and a question gets the value fAnswer has at that moment.
// A script is tied to the editor by carrying the same identifier, after which compiling or running
// it reaches the editor. The fixture owns the editor through fEditor and deletes it in TearDown,
// so a test that wants a second one must delete the first before it calls Open again.
struct TDebugEditorFixture : ::testing::Test {
    // Comes before any test body, since the tests create their scripts through
    // gScriptCompilerClass.
    void SetUp() override { RegisterDesktopScriptCompiler(); }
    void TearDown() override {
        delete fEditor;
        // The flag is global and outlives the editor, so it is put back for the next test.
        gScriptDebugInfo = false;
    }
    TfScriptEditor& Open(const std::string& aViewType, const std::string& aIdentifier,
                         const std::string& aCode) {
        TcScriptEditorSource source;
        source.Identifier = aIdentifier;
        source.Name = aIdentifier;
        source.ViewType = aViewType;
        source.CodeScript = aCode;
        source.OnSave = [](const std::string&, const std::string&) {};
        fEditor = new TfScriptEditor(std::move(source), nullptr, nullptr);
        fEditor->OnShowMessage = [this](const std::string& aText) { fMessages.push_back(aText); };
        fEditor->OnConfirm = [this](const std::string& aQuestion) {
            fQuestions.push_back(aQuestion);
            return fAnswer;
        };
        fEditor->show();
        return *fEditor;
    }
    TfScriptEditor* fEditor = nullptr;
    std::vector<std::string> fMessages, fQuestions;
    bool fAnswer = false;
};

TEST_F(TDebugEditorFixture, AnEditorDebuggingAnotherKindOfUnitAsksBeforeItTakesANewOne) {
    TfScriptEditor& editor = Open("FORM", "CUSTOMERS", "procedure P;\nbegin\nend;\n");
    struct TCase {
        const char* DebuggedType;
        const char* DebuggedIdentifier;
        const char* AskedType;
        const char* AskedIdentifier;
        bool Answer;
        bool Asked;
        bool Current;
    };
    // The editor shows FORM CUSTOMERS throughout. A question comes only if the asked unit is this
    // one and the debugged unit differs in both type and name. Customers.pas in the first row
    // still counts as CUSTOMERS, so neither the letter case nor the extension matters.
    const TCase cases[] = {
        // a unit of another type and name is debugged: the answer decides
        {"LIBR", "ORDERRULES", "FORM", "Customers.pas", false, true, false},
        {"LIBR", "ORDERRULES", "FORM", "CUSTOMERS", true, true, true},
        // the same type or the same name is no other unit: no question
        {"FORM", "ORDERS", "FORM", "CUSTOMERS", false, false, true},
        {"LIBR", "CUSTOMERS", "FORM", "CUSTOMERS", false, false, true},
        // a unit this editor does not show is never asked about
        {"LIBR", "ORDERRULES", "FORM", "ORDERS", true, false, false},
    };
    for (const TCase& c : cases) {
        TcScriptUnit debugged(nullptr, "", c.DebuggedIdentifier, c.DebuggedType);
        editor.InitDebug(&debugged, false);
        // Emptied after InitDebug, so that only questions raised by IsCurrentView are counted.
        fQuestions.clear();
        fAnswer = c.Answer;
        EXPECT_EQ(editor.IsCurrentView(c.AskedType, c.AskedIdentifier), c.Current) << c.DebuggedIdentifier;
        if (c.Asked)
            EXPECT_EQ(fQuestions, std::vector<std::string>{"The unit " + std::string(c.DebuggedIdentifier) +
                                                           " is already debugged, replace the current unit "
                                                           "with the new unit for this editor?"});
        else
            EXPECT_TRUE(fQuestions.empty()) << c.DebuggedIdentifier << " " << c.AskedIdentifier;
        // Detached while it still exists: the unit is local to this pass and the next case brings
        // its own.
        editor.DoneDebug(&debugged);
    }
    EXPECT_EQ(editor.ActiveScriptUnit(), nullptr);
}

TEST_F(TDebugEditorFixture, AModifiedScriptRunsOnlyWhenTheUserKeepsThePreviousVersion) {
    TfScriptEditor& editor =
        Open("LIBR", "ORDERRULES", "var gRuns: Integer;\nprocedure P;\nbegin\n  gRuns := 1;\nend;\n");
    std::unique_ptr<TcScript> script = gScriptCompilerClass();
    // The identifier equals the one given to Open, which is how the compile finds this editor.
    script->SetIdentifier("ORDERRULES");
    script->Compile(editor.CodeEditor().Text(), "LIBR", false);
    // a script compiled with the editor's text attaches without a question
    EXPECT_TRUE(fQuestions.empty());
    editor.CodeEditor().append("\n"); // an unsaved change
    fAnswer = false;
    std::unique_ptr<TcScript> second = gScriptCompilerClass();
    second->SetIdentifier("ORDERRULES");
    // The text handed over is the changed one, but the editor still counts as modified, so it
    // asks; the answer no ends the compile with EAbort.
    EXPECT_THROW(second->Compile(editor.CodeEditor().Text(), "LIBR", false), EAbort);
    EXPECT_EQ(fQuestions, std::vector<std::string>{"The script is modified. Continue execution and use the "
                                                   "previous version of the script?"});
    // Both scripts go before the check, as the editor must let go of a unit when its script is
    // destroyed.
    second.reset();
    script.reset();
    EXPECT_EQ(editor.ActiveScriptUnit(), nullptr);
}

TEST_F(TDebugEditorFixture, TheLibraryActionsFollowTheViewTypeAndUnloadAChosenFileLibrary) {
    TfScriptEditor& editor = Open("FORM", "CUSTOMERS", "procedure P;\nbegin\nend;\n");
    EXPECT_FALSE(editor.Action("acReInitLibrary")->isEnabled());
    ASSERT_NE(editor.Action("acUnLoadScriptLibrary"), nullptr);
    // without a library from a file there is nothing to choose
    GlobalScriptLibraries().RegisterLibrary("VORBUILTINTEST", 98, [](pascal::Registry&) {});
    // VORBUILTINTEST is registered without a module handle, so it does not count as loaded from a
    // file and no choice is offered.
    editor.Action("acUnLoadScriptLibrary")->trigger();
    EXPECT_EQ(fMessages, std::vector<std::string>{"No script library was loaded from a file."});
    TcScriptLibrary* library =
        GlobalScriptLibraries().RegisterLibrary("VOREDITORUNLOADTEST", 99, [](pascal::Registry&) {});
    // Some real shared library is needed to get a valid handle; a set fModuleHandle is what makes
    // the entry one that can be unloaded.
    library->fModuleHandle = dlopen("libz.so.1", RTLD_NOW);
    ASSERT_NE(library->fModuleHandle, nullptr);
    std::vector<std::string> offered;
    std::string caption;
    test::WhenModal([&](QWidget& aModal) {
        caption = aModal.windowTitle().toStdString();
        auto* combo = aModal.findChild<QComboBox*>("eCombo");
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i)
            offered.push_back(combo->itemText(i).toStdString());
        combo->setCurrentIndex(0);
        test::Child<QPushButton>(aModal, "OK").click();
    });
    // Returns after the dialog has closed, so caption and offered are filled by the time they are
    // checked.
    editor.Action("acUnLoadScriptLibrary")->trigger();
    EXPECT_EQ(caption, "Library");
    EXPECT_EQ(offered, std::vector<std::string>{"VOREDITORUNLOADTEST"});
    EXPECT_EQ(GlobalScriptLibraries().HasLibrary("VOREDITORUNLOADTEST"), nullptr);
    EXPECT_NE(GlobalScriptLibraries().HasLibrary("VORBUILTINTEST"), nullptr);
    // The library list is global; the entry is taken out so that later tests do not find it.
    GlobalScriptLibraries().DeleteLibrary("VORBUILTINTEST");
    delete fEditor;
    fEditor = nullptr;
    EXPECT_TRUE(
        Open("LIBR", "ORDERRULES", "procedure P;\nbegin\nend;\n").Action("acReInitLibrary")->isEnabled());
}

TEST_F(TDebugEditorFixture, ABreakpointReachedWhileAModalWindowIsOpenIsPassed) {
    TfScriptEditor& editor =
        Open("LIBR", "ORDERRULES",
             "var gDone: Integer;\nprocedure P;\nbegin\n  gDone := 1;\n  gDone := 2;\nend;\n");
    editor.ToggleBreakPoint(4);
    std::unique_ptr<TcScript> script = gScriptCompilerClass();
    script->SetIdentifier("ORDERRULES");
    script->Compile(editor.CodeEditor().Text(), "LIBR", false);
    QDialog modal;
    modal.setModal(true);
    // Fires once exec has started its event loop, so the procedure runs with the modal window
    // open. A pause in the run would hold up the accept after it; the script has to go through to
    // its end for exec to return.
    QTimer::singleShot(0, [&] {
        script->RunProcedure("P");
        modal.accept();
    });
    modal.exec();
    EXPECT_EQ(fMessages, std::vector<std::string>{"Breakpoint ignored due to modal form."});
    EXPECT_EQ(editor.ActiveDebugLine(), 0);
    EXPECT_NE(editor.BreakPoints().FindBreakPoint(4), nullptr) << "the permanent breakpoint stays";
}

} // namespace
} // namespace vor
