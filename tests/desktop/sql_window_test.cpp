// The SQL window as a developer meets it, on a real embedded database: a
// script that fails in the middle, running a selection, the recovery file,
// the remembered connect command across restarts, SET DISPLAY, and the copy
// and paste helpers.
#include <QApplication>
#include <QDir>
#include <QStatusBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "desktop/desktop_texts.hpp"
#include "desktop/sql_window.hpp"

namespace vor {
namespace {

// Runs the SQL window against a temporary folder that holds the database, the ini file and the
// recovery file. A test opens a window, puts a script in its input, runs it, and reads the outcome
// from the output lines, the database view, the history or the files. The window is given a
// program path in that folder, so windows opened one after another in a test act as restarts of
// the same installation. Scripts that need tables create the database first. The literal and
// clipboard helpers are tested without a window.
class SqlWindowTest : public ::testing::Test {
protected:
    SqlWindowTest() {
        std::string lPattern = (std::filesystem::temp_directory_path() / "teq-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer. It returns a pointer
        // into that buffer, which is copied into fFolder before lPattern goes away.
        fFolder = mkdtemp(lPattern.data());
        fProgram = fFolder + "/teq";
    }
    ~SqlWindowTest() override {
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code lIgnored;
        std::filesystem::remove_all(fFolder, lIgnored);
    }
    std::unique_ptr<TfOISQL> Open() {
        auto lWindow = std::make_unique<TfOISQL>(fProgram);
        lWindow->show();
        // Lets Qt handle the events that show() has queued, so that a test starts with a window
        // that is really shown.
        QApplication::processEvents();
        return lWindow;
    }
    std::string Database() const { return fFolder + "/test.fdb"; }
    std::string CreateDatabase() const {
        return "CREATE DATABASE '" + Database() + "' USER 'SYSDBA' PASSWORD 'masterkey';\n";
    }
    static std::vector<std::string> OutputLines(TfOISQL& aWindow) {
        std::vector<std::string> lLines;
        for (int32_t i = 0; i < aWindow.Output().OutputLineCount(); ++i)
            lLines.push_back(aWindow.Output().OutputLine(i));
        return lLines;
    }
    static bool HasLine(TfOISQL& aWindow, const std::string& aText) {
        for (const std::string& lLine : OutputLines(aWindow))
            if (lLine.find(aText) != std::string::npos) return true;
        return false;
    }

    std::string fFolder, fProgram;
};

TEST_F(SqlWindowTest, AScriptFailingInTheMiddleMarksItsStatementAndKeepsTheInput) {
    auto lWindow = Open();
    // SET TERM makes ^ the end of a statement, so the two inserts after it end with ^. The first
    // of them names a table that does not exist, the second must not be reached.
    const std::string lScript = CreateDatabase() +
                                "CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (1);\nSET TERM ^;\n"
                                "INSERT INTO NOPE VALUES (2)^\nINSERT INTO T VALUES (3)^\n";
    lWindow->SetInputText(lScript);
    // Runs the script through the Ctrl+E shortcut, where the other tests call Execute() directly.
    QTest::keyClick(&lWindow->Input(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(lWindow->GetInputText(), lScript) << "the input keeps its text";
    EXPECT_EQ(lWindow->DB().StatementSeparator(), ";") << "the failed script's SET TERM is undone";
    ASSERT_EQ(lWindow->History().Count(), 1);

    // The failing statement in red, then the database's message; the error's
    // first line is the current row.
    TmVirtualListbox& lOutput = lWindow->Output();
    const int32_t lRow = lOutput.ItemIndex();
    ASSERT_GE(lRow, 0);
    EXPECT_EQ(lOutput.DrawLine(lRow), "INSERT INTO NOPE VALUES (2)");
    auto* lLine = dynamic_cast<const TmTeqLine*>(lOutput.DrawLineObject(lRow));
    ASSERT_NE(lLine, nullptr);
    EXPECT_EQ(lLine->Color, QColor(255, 0, 0));
    std::string lMessage;
    // The message covers several rows. They are joined with line feeds so that the search below
    // can match text that runs from one row into the next.
    for (int32_t r = lRow + 1; r < lOutput.DrawLineCount(); ++r)
        lMessage += lOutput.DrawLine(r) + "\n";
    EXPECT_NE(lMessage.find("Table unknown\n-NOPE"), std::string::npos) << lMessage;

    // What ran before the error stays; the statement after it never ran.
    lWindow->SetInputText("SELECT COUNT(*) AS N FROM T;");
    EXPECT_TRUE(lWindow->Execute());
    lWindow->DB().View().First();
    // One row means that the insert of 1 was kept and the insert of 3 did not run. A count of 0
    // would mean the error undid the earlier work, 2 that the script went on.
    EXPECT_EQ(lWindow->DB().View().FieldByIndex(0), "1");
    EXPECT_EQ(lWindow->GetInputText(), "") << "a good run clears the input";

    // Previous brings the failed script back.
    lWindow->Previous();
    // The history now holds the failed script and the SELECT. The first step back gives the
    // SELECT, the second the script.
    lWindow->Previous();
    EXPECT_EQ(lWindow->GetInputText(), lScript);

    QDir().mkpath(QStringLiteral("screenshots"));
    lWindow->grab().save(QStringLiteral("screenshots/teq_sql_window.png"));
}

TEST_F(SqlWindowTest, ASelectionRunsAloneWithoutHistoryAndTheInputStays) {
    auto lWindow = Open();
    lWindow->SetInputText(CreateDatabase() + "CREATE TABLE T (ID INTEGER);");
    ASSERT_TRUE(lWindow->Execute());
    const std::string lText = "INSERT INTO T VALUES (5);\nINSERT INTO T VALUES (6);";
    lWindow->SetInputText(lText);
    lWindow->Input().setSelection(0, 0, 0, int(lText.find('\n')));
    EXPECT_TRUE(lWindow->Execute());
    EXPECT_EQ(lWindow->GetInputText(), lText);
    EXPECT_EQ(lWindow->History().Count(), 1) << "only the first run is in the history";
    lWindow->SetInputText("SELECT COUNT(*) FROM T");
    ASSERT_TRUE(lWindow->Execute());
    lWindow->DB().View().First();
    // Only the value 5 was inserted. A count of 2 would mean that the whole input ran in spite of
    // the selection.
    EXPECT_EQ(lWindow->DB().View().FieldByIndex(0), "1");
}

TEST_F(SqlWindowTest, AnInputThatARunDidNotSurviveComesBackOnce) {
    {
        auto lWindow = Open();
        lWindow->SetInputText("SELECT 1 FROM RDB$DATABASE");
        // No database was opened, so the result is not looked at. What counts is that the run came
        // to an end.
        lWindow->Execute();
        EXPECT_FALSE(std::filesystem::exists(lWindow->RecoveryFileName())) << "a finished run leaves no file";
    }
    { std::ofstream(fFolder + "/teq.qry") << "SELECT 'interrupted' FROM RDB$DATABASE"; }
    // The file written above stands for a run that never finished. Opening the window moves its
    // text to the input and deletes it, so a later start does not offer it again.
    auto lWindow = Open();
    EXPECT_EQ(lWindow->GetInputText(), "SELECT 'interrupted' FROM RDB$DATABASE");
    EXPECT_FALSE(std::filesystem::exists(fFolder + "/teq.qry"));
}

TEST_F(SqlWindowTest, TheConnectCommandIsRememberedAcrossRestartsWithoutThePassword) {
    {
        auto lWindow = Open();
        EXPECT_EQ(lWindow->GetInputText(), "CONNECT '");
        lWindow->SetInputText(CreateDatabase() + "SET STORE_CONNECT ON;");
        ASSERT_TRUE(lWindow->Execute());
        TcIniStringList lIni;
        lIni.LoadFromFile(fFolder + "/teq.ini");
        EXPECT_TRUE(lIni.ReadBool("Teq", "Store_Connect", false));
        EXPECT_EQ(lIni.ReadString("Teq", "LastConnectString", ""), "")
            << "written only at the next disconnect";
        // The first DISCONNECT closes the connection that CREATE DATABASE made. The CONNECT after
        // it is the command to remember, and the last DISCONNECT is what writes it to the ini
        // file.
        lWindow->SetInputText("DISCONNECT; CONNECT '" + Database() +
                              "' USER 'SYSDBA' PASSWORD 'masterkey'; DISCONNECT;");
        ASSERT_TRUE(lWindow->Execute());
    }
    TcIniStringList lIni;
    lIni.LoadFromFile(fFolder + "/teq.ini");
    const std::string lRemembered = lIni.ReadString("Teq", "LastConnectString", "");
    EXPECT_EQ(lRemembered, "CONNECT '" + Database() + "' USER 'SYSDBA'");
    EXPECT_EQ(lIni.Text().find("masterkey"), std::string::npos);

    auto lWindow = Open();
    EXPECT_EQ(lWindow->GetInputText(), lRemembered) << "the restarted window offers the last connect";
    // The password is asked for when the command lacks it.
    std::string lAskedUser;
    // The handler gets both values by reference: the user arrives filled in from the command, the
    // password is for the handler to supply.
    lWindow->OnAskLogin = [&](std::string& aUser, std::string& aPassword) {
        lAskedUser = aUser;
        aPassword = "masterkey";
    };
    ASSERT_TRUE(lWindow->Execute());
    EXPECT_EQ(lAskedUser, "SYSDBA");
    EXPECT_TRUE(lWindow->DB().Connected());
    lWindow->SetInputText("SET STORE_CONNECT OFF");
    ASSERT_TRUE(lWindow->Execute());
    lIni.LoadFromFile(fFolder + "/teq.ini");
    // The default "gone" comes back only when the key is absent, so this tells a removed key from
    // one left empty.
    EXPECT_EQ(lIni.ReadString("Teq", "Store_Connect", "gone"), "gone");
    EXPECT_EQ(lIni.ReadString("Teq", "LastConnectString", "gone"), "gone");
}

TEST_F(SqlWindowTest, DisplayOffShowsNothingButErrors) {
    auto lWindow = Open();
    lWindow->SetInputText(CreateDatabase() + "SET DISPLAY OFF; SELECT 'hidden' FROM RDB$DATABASE;");
    ASSERT_TRUE(lWindow->Execute());
    EXPECT_FALSE(HasLine(*lWindow, "hidden"));
    // Display is still off here, as the setting lasts from one run to the next. The error must
    // appear all the same.
    lWindow->SetInputText("SELECT * FROM NOWHERE;");
    EXPECT_FALSE(lWindow->Execute());
    EXPECT_TRUE(HasLine(*lWindow, "NOWHERE"));
    lWindow->SetInputText("SET DISPLAY ON; SELECT 'shown' FROM RDB$DATABASE;");
    ASSERT_TRUE(lWindow->Execute());
    EXPECT_TRUE(HasLine(*lWindow, "shown"));
}

TEST_F(SqlWindowTest, TheClientLibraryPanelComesOnceWithTheLoadedLibrary) {
    // Built directly, as Open() makes a TfOISQL and the client library panel is asked of a TfTeq.
    TfTeq lWindow(fProgram);
    lWindow.show();
    EXPECT_EQ(lWindow.ClientLibraryPanel(), nullptr);
    // Counted before the first library is loaded, so that the last check can prove that two loads
    // added one label together.
    const int lPanels = int(lWindow.statusBar()->findChildren<QLabel*>().size());
    lWindow.SetInputText("SET ECHO OFF; SET CLIENT_LIBRARY FBCLIENT;");
    ASSERT_TRUE(lWindow.Execute());
    QLabel* lPanel = lWindow.ClientLibraryPanel();
    ASSERT_NE(lPanel, nullptr);
    EXPECT_NE(lPanel->text().toStdString().find("fbclient"), std::string::npos)
        << lPanel->text().toStdString();
    lWindow.SetInputText("SET CLIENT_LIBRARY AUTO; SET ECHO ON;");
    ASSERT_TRUE(lWindow.Execute());
    EXPECT_EQ(lWindow.ClientLibraryPanel(), lPanel) << "a second one replaces the text";
    EXPECT_EQ(int(lWindow.statusBar()->findChildren<QLabel*>().size()), lPanels + 1);
}

TEST(SqlWindowHelpers, LiteralsCopyAndPaste) {
    struct TCase {
        std::string Value, Literal;
    };
    for (const TCase& c : {TCase{"42", "42"}, TCase{"O'Brien", "'O'Brien'"}, TCase{"'typed'", "'typed'"},
                           TCase{"abc", "'abc'"}, TCase{"", ""}})
        EXPECT_EQ(ParameterValueLiteral(c.Value), c.Literal) << c.Value;
    // On copying, a line gets a trailing space inside its literal, its quotes are doubled, and all
    // lines but the last end with a plus sign.
    EXPECT_EQ(DelphiCopyText("select 'a'\nfrom t", TQueryStyle::qsDelphi), "'select ''a'' ' +\n'from t '");
    EXPECT_EQ(DelphiCopyText("select 1", TQueryStyle::qsJava), "\"select 1 \"");
    // Pasting goes the other way: doubled quotes become single, the space before the closing quote
    // is dropped, a line without a literal becomes empty, and a tab becomes three spaces.
    EXPECT_EQ(DelphiPasteText("'select ''a'' ' +\nno quote here\n'from\tt ' +", TQueryStyle::qsDelphi),
              "select 'a'\n\nfrom   t");
}

} // namespace
} // namespace vor
