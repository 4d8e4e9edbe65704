// The process and workflow browsers on the demo application (its order
// approval workflow, roles, use case, processes and stored diagram), under
// the offscreen platform: the tree of page kinds, a page per item in the
// HTML view, the stored diagram with its zoom, printing one page, a branch
// and all pages, and a browser opened at one process or action. Screenshots
// of both go to the build folder (screenshots/).
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "core/format.hpp"
#include "desktop/diagrams/browser_windows.hpp"
#include "desktop/help_window.hpp"
#include "desktop/html_view.hpp"
#include "diagram_session/session_fixture.hpp"
#include "diagram_session/workflow_diagram.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {
namespace {

std::string Shot(const std::string& aName) {
    const std::string folder = QDir::currentPath().toStdString() + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return folder + "/" + aName;
}

class BrowserWindows : public DiagramSessionTest {
protected:
    void SetUp() override {
        DiagramSessionTest::SetUp();
        {
            auto engine = ConnectScriptEngine(Database->Path(), true);
            RunDemoApplicationScripts(*engine);
        }
        CT().Commit(true);
    }
    //! The first user in a role DEVELOPMENT and with the permission VIEW_EXTRA_PROCESS_INFO.
    void MakeDeveloperWithExtraInfo() {
        const int32_t user = Session->User().ID;
        CT().ExecSQL("INSERT INTO Orv$Role (ID, Identifier, Name, Rank) VALUES (98534, 'DEVELOPMENT', "
                     "'Development', 9)");
        CT().ExecSQL(
            Format("INSERT INTO Orv$UserRole (ID, Orv$User, Orv$Role) VALUES (98535, %d, 98534)", {user}));
        CT().ExecSQL(Format("INSERT INTO Orv$UserPermission (Orv$User, Orv$Permission) SELECT %d, ID FROM "
                            "Orv$Permission WHERE Identifier = 'VIEW_EXTRA_PROCESS_INFO'",
                            {user}));
        CT().Commit(true);
        Session->User().InitializeRolesAndPermissions(CT());
    }
    //! Records what the window prints instead of printing it.
    void Record(TfBaseBrowser& aWindow) {
        aWindow.OnPrintHTML = [this](QTextDocument&, const std::string& aTitle) {
            Printed.push_back(aTitle);
        };
        aWindow.OnPrintDiagram = [this](TcdDiagram&, const std::string& aTitle) {
            Printed.push_back("diagram " + aTitle);
        };
    }
    //! "text" of each item below aParent (or the top level), children in brackets.
    static std::string Tree(QTreeWidget& aTree) {
        std::string s;
        std::function<void(QTreeWidgetItem*)> add = [&](QTreeWidgetItem* aItem) {
            s += aItem->text(0).toStdString();
            if (aItem->childCount()) {
                s += " [";
                for (int i = 0; i < aItem->childCount(); ++i) {
                    if (i) s += ", ";
                    add(aItem->child(i));
                }
                s += "]";
            }
        };
        for (int i = 0; i < aTree.topLevelItemCount(); ++i) {
            if (i) s += " | ";
            add(aTree.topLevelItem(i));
        }
        return s;
    }
    static QTreeWidgetItem* Find(QTreeWidget& aTree, const std::string& aText) {
        const auto items =
            aTree.findItems(QString::fromStdString(aText), Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.front();
    }
    std::vector<std::string> Printed;
};

// A user without the role DEVELOPMENT sees no check page, without the
// permission VIEW_EXTRA_PROCESS_INFO no users page and no remarks.
TEST_F(BrowserWindows, TheCheckAndUsersPagesAreForDevelopersAndExtraInfo) {
    {
        TfProcessBrowser w(nullptr, 0, *Session);
        EXPECT_EQ(Tree(*w.TreeView), "Instructions [(1) Take orders, (2) Approve orders] | Function related "
                                     "instructions [(1) Sales [(1) Take orders], (2) Management [(2) Approve "
                                     "orders]] | Documents | Diagrams");
        w.TreeView->setCurrentItem(Find(*w.TreeView, "(1) Take orders"));
        EXPECT_EQ(w.HTML->HTML().find("Overige opmerkingen:"), std::string::npos);
        TfWorkflowBrowser wf(nullptr, 0, *Session);
        EXPECT_EQ(Find(*wf.TreeView, "Users and functions"), nullptr);
    }
    MakeDeveloperWithExtraInfo();
    TfWorkflowBrowser wf(nullptr, 0, *Session);
    EXPECT_NE(Find(*wf.TreeView, "Users and functions"), nullptr);
}

TEST_F(BrowserWindows, TheProcessBrowserShowsEveryPageAndPrintsThemAll) {
    MakeDeveloperWithExtraInfo();
    TfProcessBrowser w(nullptr, 0, *Session);
    Record(w);
    w.resize(900, 600);
    w.show();
    EXPECT_EQ(w.windowTitle().toStdString(), "Instructions");
    EXPECT_EQ(Tree(*w.TreeView),
              "Instructions [(1) Take orders, (2) Approve orders] | Function related instructions "
              "[(1) Sales [(1) Take orders], (2) Management [(2) Approve orders]] | Documents | "
              "Workflow check | Users and functions | Diagrams");
    // the first item is shown
    EXPECT_EQ(w.HTML->HTML().substr(0, 30), "<TITLE>Instructions</TITLE><FO");
    // a process: its page, with the remarks the first user may see
    w.TreeView->setCurrentItem(Find(*w.TreeView, "(1) Take orders"));
    EXPECT_EQ(w.nb->currentIndex(), 0);
    const std::string page = w.HTML->HTML();
    EXPECT_NE(page.find("<B>Take orders</B>"), std::string::npos);
    EXPECT_NE(page.find("Overige opmerkingen:"), std::string::npos);
    EXPECT_NE(w.HTML->toPlainText().toStdString().find("Enter the order in the wizard."), std::string::npos);
    QTest::qWait(50);
    EXPECT_TRUE(w.grab().save(QString::fromStdString(Shot("process_browser.png"))));
    // a role group shows nothing new
    w.TreeView->setCurrentItem(Find(*w.TreeView, "(1) Sales"));
    EXPECT_EQ(w.HTML->HTML(), page);

    // all: the list and its processes, then the pages of the other kinds
    // (not the role group's processes again); the selection comes back
    w.acPrintAllExecute();
    EXPECT_EQ(Printed, (std::vector<std::string>{"Instructions", "(1) Take orders", "(2) Approve orders",
                                                 "Function related instructions", "Documents",
                                                 "Workflow check", "Users and functions"}));
    EXPECT_EQ(w.TreeView->currentItem()->text(0).toStdString(), "(1) Sales");
    // one page, and the selected branch
    Printed.clear();
    w.TreeView->setCurrentItem(Find(*w.TreeView, "(2) Approve orders"));
    w.acPrintSelectedExecute();
    w.TreeView->setCurrentItem(w.TreeView->topLevelItem(0));
    w.acPrintSelectedExecute();
    EXPECT_EQ(Printed, (std::vector<std::string>{"(2) Approve orders", "Instructions", "(1) Take orders",
                                                 "(2) Approve orders"}));
    // a level-2 item (a process under its role) cannot be printed as a branch
    w.TreeView->setCurrentItem(Find(*w.TreeView, "(1) Sales")->child(0));
    EXPECT_FALSE(w.acPrintSelected->isEnabled());
    EXPECT_TRUE(w.acPrint->isEnabled());
}

TEST_F(BrowserWindows, TheWorkflowBrowserShowsTasksAndTheStoredDiagram) {
    MakeDeveloperWithExtraInfo();
    TfWorkflowBrowser w(nullptr, 0, *Session);
    Record(w);
    w.resize(900, 600);
    w.show();
    EXPECT_EQ(w.windowTitle().toStdString(), "Workflow Documentation");
    EXPECT_EQ(Tree(*w.TreeView),
              "Tasks [Confirm order, Enter order, Order approval] | Tasks per Function [(1) Sales "
              "[Enter order], (2) Management [Enter order]] | Documents | Users and functions | "
              "Diagrams [Order approval]");
    w.TreeView->setCurrentItem(Find(*w.TreeView, "Enter order"));
    EXPECT_NE(w.HTML->HTML().find("Main scenario:"), std::string::npos);
    QTest::qWait(50);
    EXPECT_TRUE(w.grab().save(QString::fromStdString(Shot("workflow_browser_action.png"))));

    // the stored diagram: every node of the workflow, read once however often it is chosen
    QTreeWidgetItem* diagram = Find(*w.TreeView, "Diagrams")->child(0);
    w.TreeView->setCurrentItem(diagram);
    EXPECT_EQ(w.nb->currentIndex(), 1);
    auto& d = dynamic_cast<TcdWorkflowDiagram&>(*w.Diagram());
    EXPECT_EQ(d.Workflow(), 98500);
    EXPECT_EQ(d.Nodes().Count(), 6u);
    EXPECT_TRUE(d.ReadOnly());
    w.TreeViewChange(diagram);
    EXPECT_EQ(w.DiagramLoads(), 1);
    EXPECT_EQ(w.cbZoom->currentText().toStdString(), std::to_string(d.ScalePercentage()));
    // zoom: a number above 0 becomes the scale, anything else changes nothing
    w.cbZoom->setEditText("150");
    EXPECT_EQ(d.ScalePercentage(), 150);
    for (const char* text : {"abc", "0", "-20"}) {
        w.cbZoom->setEditText(text);
        EXPECT_EQ(d.ScalePercentage(), 150) << text;
    }
    w.cbZoom->setEditText("100");
    QTest::qWait(50);
    EXPECT_TRUE(w.grab().save(QString::fromStdString(Shot("workflow_browser_diagram.png"))));
    // printing the diagram page prints the diagram under its name
    w.acPrintExecute();
    EXPECT_EQ(Printed, (std::vector<std::string>{"diagram Order approval"}));
    Printed.clear();
    w.acPrintAllExecute();
    EXPECT_EQ(Printed, (std::vector<std::string>{"Tasks", "Confirm order", "Enter order", "Order approval",
                                                 "Tasks per Function", "Documents", "Users and functions",
                                                 "diagram Order approval"}));
}

// Opened at one item (a help page's link): no tree and no "Print all"; an
// ID that matches nothing shows the first page.
TEST_F(BrowserWindows, OpenedAtOneItemTheBrowserShowsThatPage) {
    TfWorkflowBrowser w(nullptr, 98502, *Session);
    w.OpenAction();
    EXPECT_TRUE(w.pnlTree->isHidden());
    EXPECT_FALSE(w.acPrintAll->isVisible());
    EXPECT_EQ(w.RequestedNode(), w.TreeView->currentItem());
    EXPECT_EQ(w.HTML->HTML().substr(0, 26), "<TITLE>Enter order</TITLE>");

    TfProcessBrowser p(nullptr, 4242, *Session);
    p.OpenProcess();
    EXPECT_TRUE(p.pnlTree->isHidden());
    EXPECT_EQ(p.RequestedNode(), nullptr);
    EXPECT_EQ(p.HTML->HTML().substr(0, 27), "<TITLE>Instructions</TITLE>");

    // the help window's links open them
    RegisterBrowserWindows();
    TfDefaultHelp help(nullptr, Session.get(), nullptr, "Help", "", false);
    EXPECT_TRUE(help.HTMLHotSpotClick("?Type=WORKFLOW&id=98502"));
    bool opened = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* b = dynamic_cast<TfWorkflowBrowser*>(top); b && b != &w && b->RequestedNode()) {
            opened = b->RequestedNode()->text(0) == "Enter order";
            delete b; // now, while the session it reads is there
            break;
        }
    EXPECT_TRUE(opened);
    SetProcessBrowserShow({});
}

} // namespace
} // namespace vor::test
