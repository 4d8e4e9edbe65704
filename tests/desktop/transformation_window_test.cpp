// The transformation window on the demo project under the offscreen
// platform: forward engineering of a class added to the model backs the
// database up first (once per session), and its script runs through the
// client's scripter; a statement that fails is marked, the database and the
// model rows stay as they were; the modeler's Synchronize runs the window
// modally; an open screen with changes stops a script run.
#include <QDir>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "core/variables.hpp"
#include "demo_project_fixture.hpp"
#include "desktop/diagrams/information_modeler_window.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop/transformation_window.hpp"
#include "desktop_test_support.hpp"

namespace vor::test {
namespace {

//! The database administrator's logins the backup and the script run ask for.
class TLogins : public THeadlessDialogs {
public:
    TLogins() { SetDialogs(this); }
    ~TLogins() override { SetDialogs(nullptr); }
    bool LoginDialog(std::string_view aCaption, std::string& aUserName, std::string& aPassword) override {
        Asked.push_back(std::string(aCaption) + "|" + aUserName + "|" + aPassword);
        aPassword = kFixturePassword;
        return true;
    }
    std::vector<std::string> Asked;
};

class TransformationWindow : public DemoProjectTest {
protected:
    void SetUp() override {
        DemoProjectTest::SetUp();
        // the class the developer added to the model: Invoice with its number
        const std::string number =
            Column("SELECT ID FROM Orv$Class WHERE Model_ = 1 AND Type_ = 'S' AND IsSystem = 'N' ORDER BY ID")
                .front();
        CT().ExecSQL(
            "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName, IsLookup, "
            "GenerateKey, IsSystem) VALUES (99060, 99060, 1, 'C', 'Invoice', 'INVOICE', 'Invoices', "
            "'N', 'N', 'N')");
        CT().ExecSQL(
            "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, RefersTo, "
            "RefersToType, ORW_Indicator, ShortName) VALUES (99601, 99601, 1, 99060, 1, 'Invoice nr', "
            "'INVOICENR', " +
            number + ", 'S', 'R', 'Invoice nr')");
        CT().Commit(true);
    }
    //! A window of the action, its questions answered yes, shown and run.
    std::unique_ptr<TfTransformations> Run(TTransformationType aAction) {
        auto window = std::make_unique<TfTransformations>(nullptr, nullptr, *Session);
        Prepare(*window);
        window->fAction = aAction;
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->InitAfterShowDone(); }, 60000));
        return window;
    }
    void Prepare(TfTransformations& aWindow) {
        aWindow.Services.Confirm = [this](const std::string& aText) {
            Questions.push_back(aText);
            return true;
        };
        aWindow.Services.RebuildCache = [this] { ++CacheBuilds; };
    }
    //! The physical and conceptual model rows of the application, committed.
    std::vector<std::string> ModelRows() {
        std::vector<std::string> rows =
            Committed("SELECT Identifier FROM Orv$Table WHERE IsSystem = 'N' ORDER BY Identifier");
        for (const std::string& row :
             Committed("SELECT C.Identifier FROM Orv$Column C JOIN Orv$Table T ON T.ID = C.Orv$Table WHERE "
                       "T.IsSystem = 'N' ORDER BY T.Identifier, C.Identifier"))
            rows.push_back("column " + row);
        for (const std::string& row :
             Committed("SELECT Identifier FROM Orv$Class WHERE IsSystem = 'N' ORDER BY 1"))
            rows.push_back("class " + row);
        return rows;
    }
    bool TableExists(const std::string& aName) {
        return !Committed("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + aName +
                          "'")
                    .empty();
    }
    static std::string Text(TcSyntaxEditor* aEditor) { return aEditor->Text(); }

    std::vector<std::string> Questions;
    int CacheBuilds = 0;
    TLogins Logins;
};

TEST_F(TransformationWindow, ForwardEngineeringBacksUpFirstAndItsScriptMakesTheTable) {
    auto window = Run(taForwardEngineering);
    EXPECT_EQ(window->windowTitle(), "Transformation / Synchronization");
    // the backup came first, once per session
    EXPECT_TRUE(window->BackupTaken());
    EXPECT_TRUE(std::filesystem::exists(window->BackupFile())) << window->BackupFile();
    EXPECT_EQ(Session->Variables()->FindVariable("Modeler.BackupCreated")->AsString(), "true");
    const std::string log = Text(window->mLog);
    EXPECT_LT(log.find("Backup written to"), log.find("Forward Engineering")) << log;
    const std::string script = Text(window->mSQL);
    EXPECT_NE(script.find("CREATE TABLE INVOICE ("), std::string::npos) << script;
    EXPECT_EQ(window->pc->currentWidget(), window->tsSQLDDL);
    EXPECT_TRUE(window->acExecuteScriptEnabled());
    // the model rows wait for the script
    EXPECT_TRUE(Committed("SELECT ID FROM Orv$Table WHERE Identifier = 'INVOICE'").empty());

    window->acExecuteScriptExecute();
    EXPECT_TRUE(TableExists("INVOICE"));
    EXPECT_EQ(Committed("SELECT C.Identifier FROM Orv$Column C JOIN Orv$Table T ON T.ID = C.Orv$Table WHERE "
                        "T.Identifier = 'INVOICE'"),
              (std::vector<std::string>{"ID", "INVOICENR"}));
    EXPECT_TRUE(Trim(Text(window->mSQL)).empty());
    EXPECT_NE(Text(window->mLog).find("Script executed."), std::string::npos);
    EXPECT_EQ(CacheBuilds, 1);
    EXPECT_FALSE(window->acExecuteScriptEnabled());
    // the administrator logs in for the backup and for the script (not the developer account)
    EXPECT_EQ(Logins.Asked, (std::vector<std::string>{"User login for backups|SYSDBA|",
                                                      "User login for script execution|SYSDBA|"}));
    window.reset();

    // a second run in the session asks for no backup and finds nothing to do
    auto again = Run(taForwardEngineering);
    EXPECT_FALSE(again->BackupTaken());
    EXPECT_TRUE(Trim(Text(again->mSQL)).empty()) << Text(again->mSQL);
    EXPECT_TRUE(Questions.empty());
}

TEST_F(TransformationWindow, AFailingStatementIsMarkedAndTheModelRowsStayAsTheyWere) {
    const std::vector<std::string> before = ModelRows();
    auto window = Run(taForwardEngineering);
    std::string script = Text(window->mSQL);
    // a statement of the developer's that the database refuses, after the new table
    const size_t table = script.find("CREATE TABLE INVOICE (");
    ASSERT_NE(table, std::string::npos) << script;
    const size_t end = script.find(");", table);
    ASSERT_NE(end, std::string::npos);
    script.insert(end + 2, "\r\n\r\nCREATE TABLE NOWHERE (X NOSUCHTYPE);");
    window->mSQL->SetText(script);
    int32_t failingLine = 0;
    {
        TStringList lines;
        lines.SetText(script);
        for (int i = 0; i < lines.Count(); ++i)
            if (lines[i].rfind("CREATE TABLE NOWHERE", 0) == 0) failingLine = i + 1;
    }
    ASSERT_GT(failingLine, 0);
    try {
        window->acExecuteScriptExecute();
        FAIL() << "the script ran";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("NOSUCHTYPE"), std::string::npos) << e.what();
    }
    EXPECT_EQ(window->HighlightedSQLLine(), failingLine);
    EXPECT_TRUE(window->IsSpecialLine(failingLine));
    EXPECT_FALSE(window->IsSpecialLine(failingLine - 2));
    EXPECT_NE(window->mSQL->markersAtLine(failingLine - 1), 0u);
    const std::string log = Text(window->mLog);
    EXPECT_NE(log.find("NOWHERE"), std::string::npos) << log;
    EXPECT_NE(log.find("The failed statement has been marked on the SQL-DDL page."), std::string::npos)
        << log;
    // the script stays, but the run's model rows went with the database's changes
    EXPECT_NE(Text(window->mSQL).find("NOWHERE"), std::string::npos);
    EXPECT_FALSE(window->acExecuteScriptEnabled());
    EXPECT_FALSE(TableExists("INVOICE"));
    EXPECT_EQ(ModelRows(), before);
    // the session's transactions run again
    EXPECT_TRUE(CT().TA().InTransaction());
    window->grab().save(QString::fromStdString(QDir::currentPath().toStdString() +
                                               "/screenshots/transformation_window_failed.png"));
    window->pc->setCurrentWidget(window->tsSQLDDL);
    window->mSQL->setCursorPosition(failingLine - 1, 0);
    window->mSQL->ensureLineVisible(failingLine - 1);
    QTest::qWait(20);
    window->grab().save(QString::fromStdString(QDir::currentPath().toStdString() +
                                               "/screenshots/transformation_window_marked.png"));
    // closing with the script asks first; no keeps the window
    Questions.clear();
    window->Services.Confirm = [this](const std::string& aText) {
        Questions.push_back(aText);
        return false;
    };
    EXPECT_FALSE(window->close());
    EXPECT_EQ(Questions,
              std::vector<std::string>{
                  "The generated script is not executed. Are you sure you want to close the form?"});
}

TEST_F(TransformationWindow, AScreenWithChangesStopsTheScriptAndManualMarksKeepItFromRunning) {
    auto window = Run(taForwardEngineering);
    ASSERT_NE(Text(window->mSQL).find("CREATE TABLE INVOICE ("), std::string::npos);
    // another screen holds a change
    std::unique_ptr<TcVorTransaction> other = CT().Clone(true);
    if (!other->TA().InTransaction()) other->TA().StartTransaction();
    other->ExecSQL("INSERT INTO Orv$Module (ID, Name) VALUES (99, 'Pending')");
    other->AddAction(this, "Module added");
    try {
        window->acExecuteScriptExecute();
        FAIL() << "the script ran";
    } catch (const EUser& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Pending transaction: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("Module added"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(TableExists("INVOICE"));
    other->Rollback(true);
    // a manual mark keeps the script from running; the "**" lines are marked
    window->mSQL->SetText("** manual **\r\nALTER TABLE INVOICE DROP X;\r\n");
    EXPECT_TRUE(window->IsSpecialLine(1));
    EXPECT_FALSE(window->IsSpecialLine(2));
}

TEST_F(TransformationWindow, TheModelersSynchronizeRunsTheWindowModally) {
    Session->Variables()->AddOrUpdate("Modeler.BackupCreated", "true");
    TfInformationModeler modeler(nullptr, *Session);
    modeler.Commands.ExperimentalFeature = [](const std::string&, const std::string&, const std::string&) {
        return true;
    };
    modeler.Commands.ForwardEngineering = [this](bool aSketchMode) {
        RunForwardEngineering(*Session, aSketchMode);
    };
    std::string script;
    TransformationWindowSetup() = [this](TfTransformations& aWindow) { Prepare(aWindow); };
    WhenModal([&](QWidget& aDialog) {
        auto& window = dynamic_cast<TfTransformations&>(aDialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.InitAfterShowDone(); }, 60000));
        script = window.mSQL->Text();
        window.acExecuteScriptExecute();
        window.acCloseExecute();
    });
    modeler.acSynchronizeExecute();
    TransformationWindowSetup() = nullptr;
    EXPECT_NE(script.find("CREATE TABLE INVOICE ("), std::string::npos) << script;
    EXPECT_TRUE(TableExists("INVOICE"));
}

} // namespace
} // namespace vor::test
