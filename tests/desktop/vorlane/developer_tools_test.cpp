// The developer tools inside the client on the demo project: the SQL editor
// on the session's own connection, the view tree of the demo application
// and the metadata export of its views.
#include "core/xml_node.hpp"
#include <QMdiSubWindow>

#include "desktop/export_meta_window.hpp"
#include "desktop/session/menu_preview.hpp"
#include "desktop/vorlane_sql_window.hpp"
#include "desktop_client_fixture.hpp"
#include "devtools/view_script_tree.hpp"

namespace vor::test {
namespace {

// Two tests drive the developer tools through a logged-in client and judge them by what can be
// read back: rows in the database, coloured output lines, open subwindows and an exported file.
// The first keeps uncommitted work open on the session and in the editor at once, so that a commit
// reaching the wrong connection shows up as a row that should not be there. The second takes the
// list of views from a query and expects the same list from the tree and from the export. Both
// need the demo login before a tool can do its work.
class DeveloperToolsTest : public DesktopClientTest {
protected:
    // The comparison adds 1 for each match; a subwindow without a widget adds 0, because
    // dynamic_cast of a null pointer gives null.
    int MenuPreviews() const {
        int count = 0;
        for (QMdiSubWindow* sub : fMain->MdiArea().subWindowList())
            count += dynamic_cast<TfDefaultMenuPreview*>(sub->widget()) != nullptr;
        return count;
    }
};

// Collects the text of the lines drawn in pure red, which is how the test recognises a failed
// statement. Line objects of another type fail the cast and are skipped.
std::vector<std::string> RedLines(TfOISQL& aWindow) {
    std::vector<std::string> lines;
    TmVirtualListbox& output = aWindow.Output();
    for (int32_t r = 0; r < output.DrawLineCount(); ++r)
        if (auto* line = dynamic_cast<const TmTeqLine*>(output.DrawLineObject(r));
            line && line->Color == QColor(255, 0, 0))
            lines.push_back(output.DrawLine(r));
    return lines;
}

TEST_F(DeveloperToolsTest, TheSQLEditorRunsOnTheSessionsConnectionAndLeavesItsTransactionAlone) {
    EXPECT_EQ(OISQLWindow(), nullptr);
    ShowOISQLWindow(fMain->Session());
    EXPECT_EQ(OISQLWindow(), nullptr) << "nothing before the session's database is connected";
    // A fatal assertion inside a helper only leaves that helper, so the macro is needed to stop
    // the test when the login fails.
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TcBaseWinSession& session = fMain->Session();
    ShowOISQLWindow(session);
    TfVorlaneOISQL* window = OISQLWindow();
    ASSERT_TRUE(window);
    ShowOISQLWindow(session);
    EXPECT_EQ(OISQLWindow(), window) << "one window";
    EXPECT_EQ(window->windowTitle(), "SQL Editor");
    EXPECT_EQ(window->GetInputText(), "") << "no connect command";
    EXPECT_NE(window->Output().OutputLine(0).find("Transaction mode"), std::string::npos);
    EXPECT_EQ(window->DB().CharacterSet(), "") << "the project configuration names no CHARACTER_SET";
    EXPECT_TRUE(window->DB().Connected());

    // the session's own work, not committed
    session.CT().ExecSQL("INSERT INTO Customer (ID, Name) VALUES (99000, 'Session')");
    // The middle statement fails because its table does not exist. The first insert stays pending
    // in the editor's transaction and the third must not run at all.
    window->SetInputText("INSERT INTO Customer (ID, Name) VALUES (99001, 'Editor');\n"
                         "INSERT INTO NOPE VALUES (1);\n"
                         "INSERT INTO Customer (ID, Name) VALUES (99002, 'Never');\n");
    EXPECT_FALSE(window->Execute());
    EXPECT_EQ(RedLines(*window), std::vector<std::string>{"INSERT INTO NOPE VALUES (1)"});
    // The failure in the editor must neither end the session's transaction nor lose its row 99000,
    // and row 99001 must not be committed yet.
    EXPECT_TRUE(session.CT().TA().InTransaction());
    EXPECT_EQ(session.CT().GetDBStr("SELECT Name FROM Customer WHERE ID = 99000"), "Session");
    EXPECT_EQ(Committed("SELECT Name FROM Customer WHERE ID = 99001"), "<none>");
    Screenshot(*window, "sql-editor.png");

    // the editor's COMMIT ends its own transaction only
    window->SetInputText("COMMIT;");
    EXPECT_TRUE(window->Execute());
    EXPECT_EQ(Committed("SELECT Name FROM Customer WHERE ID = 99001"), "Editor");
    // Row 99002 is missing even after the commit, so execution stopped at the error instead of
    // going on past it.
    EXPECT_EQ(Committed("SELECT Name FROM Customer WHERE ID = 99002"), "<none>");
    EXPECT_EQ(Committed("SELECT Name FROM Customer WHERE ID = 99000"), "<none>");
    EXPECT_EQ(session.CT().GetDBStr("SELECT Name FROM Customer WHERE ID = 99000"), "Session");
    session.CT().Rollback(true);

    // a disconnect with work of its own asks first; Cancel keeps it attached
    window->SetInputText("DELETE FROM Customer WHERE ID = 99001;");
    EXPECT_TRUE(window->Execute());
    // The answer is set up before the call, because the box opens while the disconnect is running.
    WhenDialog<QMessageBox>([](QMessageBox& aBox) { aBox.button(QMessageBox::Cancel)->click(); });
    DisconnectOISQLWindow(session);
    EXPECT_TRUE(window->DB().Connected());
    WhenDialog<QMessageBox>([](QMessageBox& aBox) { aBox.button(QMessageBox::Yes)->click(); });
    DisconnectOISQLWindow(session);
    EXPECT_FALSE(window->DB().Connected());
    // Row 99001 was committed above, so its absence now shows that Yes commits the pending DELETE
    // before detaching.
    EXPECT_EQ(Committed("SELECT Name FROM Customer WHERE ID = 99001"), "<none>");
    // the session's connection stays; the next show attaches again
    EXPECT_TRUE(session.DB().Connected());
    ShowOISQLWindow(session);
    EXPECT_TRUE(window->DB().Connected());
    // (its transaction ends here: closing the client would ask about it)
    ExecuteInOISQLWindow(session, "SELECT COUNT(*) FROM Customer;\nCOMMIT;");
    // The output keeps earlier lines: the single red one is still the failed insert into NOPE, and
    // a failing SELECT would make it two.
    EXPECT_EQ(RedLines(*window).size(), 1u) << "the SELECT ran without an error";
    EXPECT_FALSE(window->DB().TransactionStarted());
}

TEST_F(DeveloperToolsTest, TheViewTreeListsEveryViewOfTheDemoApplicationAndTheExportWritesThem) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TcBaseWinSession& session = fMain->Session();
    std::vector<std::string> views;
    for (auto q =
             session.CT().ExecQry("SELECT Identifier FROM Orv$View WHERE IsSystem = 'N' AND IsHidden = 'N' "
                                  "ORDER BY Identifier");
         !q->Eof(); q->Next())
        views.push_back(q->Fields(0).AsString());
    // With no views at all, the list comparisons below would pass without proving anything.
    ASSERT_FALSE(views.empty());
    TcTreeNodes nodes;
    std::vector<std::string> listed;
    {
        // The inner block ends the life of the tree while the test goes on, which is what should
        // close the preview. The nodes are declared outside it and so outlive the tree.
        TcViewScriptNodeMaintainer tree(session.CT(), nodes);
        tree.CreateNodes(false, nullptr);
        TcScriptNode* menu = nullptr;
        for (TcTreeNode* node : nodes.All())
            if (node->Data() && node->Data()->Type_() == snScript) {
                // Only script nodes count; nodes without data or of another type would otherwise
                // add entries that are not views.
                listed.push_back(node->Data()->Identifier);
                if (node->Data()->ViewType == "MENU" && node->Data()->Identifier == "DEMO")
                    menu = node->Data();
            }
        // a MENU view previews as the menu preview, which goes with its node
        ASSERT_NE(menu, nullptr);
        menu->ShowPreviewForm();
        EXPECT_EQ(MenuPreviews(), 1);
    }
    // The preview need not be gone the moment the tree is destroyed, so the count is polled until
    // it drops to 0.
    EXPECT_TRUE(WaitFor([&] { return MenuPreviews() == 0; }));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, views);

    TfExportMeta dialog(session, fMain.get());
    EXPECT_FALSE(dialog.btnExport->isEnabled());
    dialog.cbViews->setChecked(true);
    dialog.cbExportAll->setChecked(true);
    EXPECT_TRUE(dialog.btnExport->isEnabled());
    const std::string file = Project().Folder() + "/demo-meta.xml";
    // Passing the path directly means that no file has to be chosen in a dialog.
    dialog.ExportTo(file);
    std::unique_ptr<TcXMLNode> document = LoadXMLFromFile(file, xrmNoSimplify);
    TcXMLNode* data = document->FindNodeByName("Data");
    ASSERT_TRUE(data);
    std::vector<std::string> exported;
    // Each child of Data counts as one view, so a missing, extra or doubled entry makes the
    // comparison fail.
    for (int i = 0; i < data->NodeCount(); ++i)
        exported.push_back(data->GetNode(i)->Values().Values("Identifier"));
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(exported, views);
}

} // namespace
} // namespace vor::test
