// The desktop client on the demo project: the program from the command line,
// then the whole path in this process as a user takes it.
#include <QAbstractItemModel>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "db/database.hpp"
#include "db/query.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/forms/default_form.hpp"
#include "desktop/frames/default_frame.hpp"
#include "desktop/rollback_warning.hpp"
#include "desktop/session/login_dialog.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/win_session.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "vorlane_fixture.hpp"

namespace vor::test {
namespace {

//! Pumps the event loop until aCondition holds; false after aMs.
bool WaitFor(const std::function<bool()>& aCondition, int aMs = 20000) {
    for (int lWaited = 0; lWaited < aMs; lWaited += 10) {
        if (aCondition()) return true;
        QTest::qWait(10);
    }
    return aCondition();
}

template <class T> T* ModalOf() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

//! Runs aAction on the first modal dialog of class T shown from now on (the
//! event loop is polled); the action must end it.
template <class T> void WhenDialog(std::function<void(T&)> aAction) {
    auto* lTimer = new QTimer;
    lTimer->setInterval(5);
    QObject::connect(lTimer, &QTimer::timeout, [lTimer, aAction] {
        auto* lDialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!lDialog || !lDialog->isVisible()) return;
        lTimer->stop();
        lTimer->deleteLater();
        aAction(*lDialog);
    });
    lTimer->start();
}

void Screenshot(QWidget& aWidget, const char* aName) {
    const QString lFile = QString(VOR_TEST_OUTPUT) + "/" + aName;
    EXPECT_TRUE(aWidget.grab().save(lFile)) << lFile.toStdString();
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Project().Ready()) << "see " << Project().Folder() << "/make.log"; }
    DemoProject& Project() { return DemoProject::Instance(); }
};

TEST_F(ProgramTest, AMissingConfigurationFileIsNamedAndEndsTheProgram) {
    EXPECT_EQ(Project().RunVorlane({"CONFIGFILE", "/nowhere/none.ini"}), 1) << Project().fOutput;
    EXPECT_NE(Project().fOutput.find("Config file /nowhere/none.ini not found."), std::string::npos)
        << Project().fOutput;
}

// A mistyped switch, a switch without its value and a missing macro file are
// named before any window opens.
TEST_F(ProgramTest, ABadCommandLineIsNamedAndEndsTheProgram) {
    const struct {
        QStringList Arguments;
        int ExitCode;
        const char* Text;
    } kCases[] = {
        {{"--bogus"}, 2, "vorlane: unknown argument --bogus"},
        {{"CONFIGFILE"}, 2, "vorlane: CONFIGFILE needs a value"},
        {{"AUTOLOGIN", "DEMO", "secret"}, 2, "vorlane: AUTOLOGIN needs a value"},
        {{"STARTUPMACRO", "/nowhere/macro.txt"},
         1,
         "vorlane: Start-up macro file /nowhere/macro.txt not found."},
    };
    for (const auto& lCase : kCases) {
        EXPECT_EQ(Project().RunVorlane(lCase.Arguments), lCase.ExitCode) << Project().fOutput;
        EXPECT_NE(Project().fOutput.find(lCase.Text), std::string::npos) << Project().fOutput;
    }
}

TEST_F(ProgramTest, TheStartupMacroVorlaneCloseEndsTheProgramWithExitCodeZero) {
    const std::string lMacro = Project().Folder() + "/close.txt";
    std::ofstream(lMacro) << "VORLANE CLOSE\n";
    EXPECT_EQ(
        Project().RunVorlane({"CONFIGFILE", QString::fromStdString(Project().Ini()), "-AUTOLOGIN", "DEMO",
                              kDemoPassword, "APPLICATION", "/STARTUPMACRO", QString::fromStdString(lMacro)}),
        0)
        << Project().fOutput;
}

TEST_F(ProgramTest, CreateCacheBuildsTheCacheAndEndsWithoutAQuestion) {
    EXPECT_EQ(Project().RunVorlane({"configfile", QString::fromStdString(Project().Ini()), "autologin",
                                    "DEMO", kDemoPassword, "APPLICATION", "-CREATECACHE"}),
              0)
        << Project().fOutput;
}

//! The user's whole road through the client, in this process.
class DesktopClientTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        SetDesktopCommandLine({"CONFIGFILE", Project().Ini()});
        fMain = std::make_unique<TfBaseMain>();
        fMain->show();
    }
    void TearDown() override {
        if (fMain) {
            fMain->Session().SilentMode = true;
            fMain->close();
            fMain.reset();
        }
    }

    //! Logs in with the login dialog once it shows (its work runs inside
    //! the dialog's own event loop, from a timer).
    void LoginWhenAsked(const char* aName, const char* aPassword,
                        std::function<void(TfBaseLogin&)> aBefore = {}) {
        WhenDialog<TfBaseLogin>([aName, aPassword, aBefore](TfBaseLogin& aLogin) {
            if (aBefore) aBefore(aLogin);
            aLogin.LoginNameEdit().setText(aName);
            aLogin.PasswordEdit().setText(aPassword);
            QTest::mouseClick(&aLogin.LoginButton(), Qt::LeftButton);
        });
    }
    QAction* MenuAction(const QString& aMenu, const QString& aAction) {
        for (QAction* lTop : fMain->menuBar()->actions())
            if (lTop->menu() && lTop->menu()->title() == aMenu)
                for (QAction* lItem : lTop->menu()->actions())
                    if (lItem->text() == aAction) return lItem;
        return nullptr;
    }
    //! The main window is the active one (shortcuts answer only there).
    void Activate() {
        fMain->activateWindow();
        QApplication::setActiveWindow(fMain.get());
        QTest::qWait(20);
    }
    TfDefault* OpenCustomers() {
        Activate();
        QAction* lOpen = MenuAction("Customers", "Customers");
        if (!lOpen) return nullptr;
        lOpen->trigger();
        TfDefault* lForm = nullptr;
        WaitFor([&] {
            for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
                if (auto* lWindow = dynamic_cast<TfDefault*>(lSub->widget());
                    lWindow && lWindow->InitAfterShowDone())
                    lForm = lWindow;
            return lForm != nullptr;
        });
        return lForm;
    }
    TfrDefault& Frame(TfDefault& aForm, const char* aIdentifier) {
        for (TfrBase* lFrame : aForm.Frames())
            if (lFrame->Handler()->Identifier() == aIdentifier) return dynamic_cast<TfrDefault&>(*lFrame);
        throw std::runtime_error(std::string("no frame ") + aIdentifier);
    }
    std::string Committed(const std::string& aSQL) {
        std::unique_ptr<TcDatabase> lDB = fMain->Session().CreateDatabase("Demo");
        auto lQuery = lDB->CreateQry(aSQL);
        lQuery->Open();
        return lQuery->Eof() ? std::string("<none>") : lQuery->Fields(0).AsString();
    }
    QWidget& EditOf(TfrDefault& aFrame, const char* aColumn) {
        for (TcColumnInfo* lColumn : aFrame.Handler()->FieldList())
            if (lColumn && lColumn->Identifier == aColumn)
                if (auto* lWin = dynamic_cast<TcColumnInfoWin*>(lColumn); lWin && !lWin->Edits().empty())
                    return lWin->Edits().front()->Widget();
        throw std::runtime_error(std::string("no control of ") + aColumn);
    }

    std::unique_ptr<TfBaseMain> fMain;
};

TEST_F(DesktopClientTest, AUserLogsInEditsInGridAndRecordViewCommitsAndLogsOff) {
    // a wrong password: the dialog says why and stays open; then the right one
    QString lRefusal;
    bool lStayedOpen = false;
    LoginWhenAsked("DEMO", kDemoPassword, [&](TfBaseLogin& aLogin) {
        Screenshot(aLogin, "vorlane_login.png");
        WhenDialog<QMessageBox>([&](QMessageBox& aBox) {
            lRefusal = aBox.text();
            aBox.accept();
        });
        aLogin.LoginNameEdit().setText("DEMO");
        aLogin.PasswordEdit().setText("not the password");
        QTest::mouseClick(&aLogin.LoginButton(), Qt::LeftButton);
        lStayedOpen = aLogin.isVisible();
    });
    ASSERT_TRUE(WaitFor([&] { return fMain->LoggedIn(); }));
    EXPECT_TRUE(
        lRefusal.startsWith("Cannot connect to the database, please check your username and password."))
        << lRefusal.toStdString();
    EXPECT_TRUE(lStayedOpen);
    EXPECT_EQ(fMain->StatusPanel(0).text(), "DEMO");
    ASSERT_NE(MenuAction("Customers", "Customers"), nullptr);
    EXPECT_NE(MenuAction("Session", "Log off"), nullptr);
    EXPECT_TRUE(WaitFor([&] { return fMain->menuBar()->isVisible() && fMain->menuBar()->height() > 10; }));
    Screenshot(*fMain, "vorlane_main_window.png");

    // the form from the menu: customers in the grid, details in a tab, orders below
    TfDefault* lForm = OpenCustomers();
    ASSERT_NE(lForm, nullptr);
    EXPECT_EQ(lForm->windowTitle(), "Customers");
    ASSERT_EQ(lForm->Location1Frames().size(), 2u);
    ASSERT_EQ(lForm->Location2Frames().size(), 1u);
    TfrDefault& lGridFrame = Frame(*lForm, "CUSTOMERS");
    TcMetadataset& lCustomers = *lGridFrame.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return lCustomers.Active() && lCustomers.RecordCount() > 0; }));
    Screenshot(*lForm->parentWidget(), "vorlane_demo_form.png");
    ASSERT_EQ(lGridFrame.Nav()->View(), TcDBNavigatorView::nvGrid);

    // the grid: F2 edits the current row, the cell is typed, F3 posts
    TcDBGrid& lGrid = *lGridFrame.Grid();
    lGrid.setFocus();
    ASSERT_TRUE(WaitFor([&] { return lForm->FocussedFrame() == static_cast<IBaseFrame*>(&lGridFrame); }));
    // only the active frame's navigator answers its keys
    EXPECT_TRUE(Frame(*lForm, "ORDERS").Nav()->Action(nbAdd)->shortcut().isEmpty());
    EXPECT_TRUE(Frame(*lForm, "DETAILS").Nav()->Action(nbEdit)->shortcut().isEmpty());
    const std::string lKey = lCustomers.KeyValue();
    int lNameColumn = -1;
    for (size_t i = 0; i < lGrid.ColumnInfos().size(); ++i)
        if (lGrid.ColumnInfos()[i]->Identifier == "NAME") lNameColumn = static_cast<int>(i);
    ASSERT_GE(lNameColumn, 0);
    QAction* lEdit = lGridFrame.Nav()->Action(nbEdit);
    ASSERT_NE(lEdit, nullptr);
    ASSERT_TRUE(WaitFor([&] { return lEdit->isEnabled(); }));
    EXPECT_EQ(lEdit->shortcut(), QKeySequence(Qt::Key_F2));
    QTest::keyClick(&lGrid, Qt::Key_F2);
    ASSERT_TRUE(lCustomers.InEditMode());
    // the cell's editor is the column's own control; Enter writes the field
    const QModelIndex lCell = lGrid.model()->index(lGrid.currentIndex().row(), lNameColumn);
    lGrid.setCurrentIndex(lCell);
    lGrid.edit(lCell);
    auto* lEditor =
        dynamic_cast<TmiEdit*>(lGrid.Control(*lGrid.ColumnInfos()[static_cast<size_t>(lNameColumn)]));
    ASSERT_NE(lEditor, nullptr);
    ASSERT_TRUE(lEditor->isVisible());
    lEditor->selectAll();
    QTest::keyClicks(lEditor, "Edited in the grid");
    QTest::keyClick(lEditor, Qt::Key_Return);
    QApplication::processEvents();
    QTest::keyClick(&lGrid, Qt::Key_F3);
    ASSERT_FALSE(lCustomers.InEditMode());
    EXPECT_EQ(lCustomers.FieldByNameAsString("NAME"), "Edited in the grid");

    // the record view on the second tab (Ctrl+2): City typed, F3 posts
    QTest::keyClick(lForm, Qt::Key_2, Qt::ControlModifier);
    TfrDefault& lDetails = Frame(*lForm, "DETAILS");
    ASSERT_TRUE(WaitFor([&] { return lForm->FocussedFrame() == static_cast<IBaseFrame*>(&lDetails); }));
    EXPECT_EQ(lDetails.Nav()->View(), TcDBNavigatorView::nvRecordview);
    QWidget& lCity = EditOf(lDetails, "CITY");
    lCity.setFocus();
    QTest::keyClick(&lCity, Qt::Key_F2);
    ASSERT_TRUE(lCustomers.InEditMode());
    QTest::keyClick(&lCity, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&lCity, "Zwolle");
    QTest::keyClick(&lCity, Qt::Key_F3);
    ASSERT_FALSE(lCustomers.InEditMode());
    EXPECT_EQ(lCustomers.FieldByNameAsString("CITY"), "Zwolle");
    EXPECT_EQ(Committed("SELECT Name FROM Customer WHERE ID = " + lKey),
              "Customer " + std::string(3 - lKey.size(), '0') + lKey)
        << "posted, not committed yet";

    // Close commits the form's work
    QTest::mouseClick(lDetails.CloseButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return fMain->MdiArea().subWindowList().isEmpty(); }));
    EXPECT_EQ(Committed("SELECT Name || '/' || City FROM Customer WHERE ID = " + lKey),
              "Edited in the grid/Zwolle");

    // log off (System menu) asks, closes everything and shows the login dialog again
    WhenDialog<QMessageBox>([](QMessageBox& aBox) { aBox.button(QMessageBox::Yes)->click(); });
    bool lLoginAgain = false;
    WhenDialog<TfBaseLogin>([&](TfBaseLogin& aLogin) {
        lLoginAgain = !fMain->LoggedIn();
        QTest::mouseClick(&aLogin.CloseButton(), Qt::LeftButton);
    });
    fMain->LogOffAction().trigger();
    ASSERT_TRUE(WaitFor([&] { return !fMain->isVisible(); }));
    EXPECT_TRUE(lLoginAgain) << "the login dialog came back after the log off";
}

TEST_F(DesktopClientTest, AFormClosedWithWorkNotCommittedAsksFirst) {
    LoginWhenAsked("DEMO", kDemoPassword);
    ASSERT_TRUE(WaitFor([&] { return fMain->LoggedIn(); }));
    TfDefault* lForm = OpenCustomers();
    ASSERT_NE(lForm, nullptr);
    TfrDefault& lGridFrame = Frame(*lForm, "CUSTOMERS");
    TcMetadataset& lCustomers = *lGridFrame.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return lCustomers.Active() && lCustomers.RecordCount() > 0; }));
    const std::string lKey = lCustomers.KeyValue();
    const std::string lBefore = Committed("SELECT Name FROM Customer WHERE ID = " + lKey);
    lCustomers.Edit();
    lCustomers.FieldByName("NAME").SetAsString("Not to be kept");
    // in edit mode the window refuses and says so
    QString lMessage;
    WhenDialog<QMessageBox>([&](QMessageBox& aBox) {
        lMessage = aBox.text();
        aBox.accept();
    });
    lForm->close();
    ASSERT_TRUE(WaitFor([&] { return !lMessage.isEmpty(); }));
    EXPECT_FALSE(lForm->Finalized());
    lCustomers.Post();
    // posted work not committed: the window asks before it throws it away
    bool lAsked = false;
    WhenDialog<TfRollBackWarning>([&](TfRollBackWarning& aBox) {
        lAsked = true;
        static_cast<QDialog&>(aBox).done(mrNo);
    });
    lForm->close();
    ASSERT_TRUE(WaitFor([&] { return lAsked; }));
    QTest::qWait(50);
    ASSERT_EQ(fMain->MdiArea().subWindowList().size(), 1) << "No keeps the window and its work";
    lAsked = false;
    WhenDialog<TfRollBackWarning>([&](TfRollBackWarning& aBox) {
        lAsked = true;
        static_cast<QDialog&>(aBox).done(mrYes);
    });
    lForm->close();
    ASSERT_TRUE(WaitFor([&] { return lAsked && fMain->MdiArea().subWindowList().isEmpty(); }));
    EXPECT_EQ(Committed("SELECT Name FROM Customer WHERE ID = " + lKey), lBefore) << "rolled back";
}

// Two detail tabs under one master: the tab not shown is not read; choosing
// it shows the current customer's tasks, and it follows the customer.
TEST_F(DesktopClientTest, ChoosingTheSecondDetailTabShowsItsRowsForTheCurrentMaster) {
    LoginWhenAsked("DEMO", kDemoPassword);
    ASSERT_TRUE(WaitFor([&] { return fMain->LoggedIn(); }));
    Activate();
    QAction* lOpen = MenuAction("Tasks", "Orders and tasks");
    ASSERT_NE(lOpen, nullptr);
    lOpen->trigger();
    TfDefault* lForm = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
            if (auto* lWindow = dynamic_cast<TfDefault*>(lSub->widget());
                lWindow && lWindow->InitAfterShowDone())
                lForm = lWindow;
        return lForm != nullptr;
    }));
    ASSERT_EQ(lForm->Location2Frames().size(), 2u);
    TcMetadataset& lCustomers = *Frame(*lForm, "CUSTOMERS").Handler()->MDS();
    TfrDefault& lOrdersFrame = Frame(*lForm, "ORDERS");
    TfrDefault& lTasksFrame = Frame(*lForm, "TASKS");
    TcMetadataset& lOrders = *lOrdersFrame.Handler()->MDS();
    TcMetadataset& lTasks = *lTasksFrame.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return lCustomers.Active() && lOrders.Active(); }));
    EXPECT_EQ(lCustomers.KeyValue(), "1");
    EXPECT_FALSE(lTasks.Active()) << "the tab not shown is not read";
    // the texts a grid shows in the column of that identifier, row by row
    auto lCells = [](TfrDefault& aFrame, const char* aColumn) {
        std::vector<std::string> lTexts;
        TcDBGrid& lGrid = *aFrame.Grid();
        for (size_t i = 0; i < lGrid.ColumnInfos().size(); ++i) {
            if (lGrid.ColumnInfos()[i]->Identifier != aColumn) continue;
            for (int lRow = 0; lRow < lGrid.model()->rowCount(); ++lRow)
                lTexts.push_back(
                    lGrid.model()->index(lRow, static_cast<int>(i)).data().toString().toStdString());
        }
        return lTexts;
    };
    EXPECT_EQ(lCells(lOrdersFrame, "ID"), std::vector<std::string>{"11"});

    // the user chooses the second tab
    auto& lTabs = Child<QTabWidget>(*lForm, "PageControl2");
    QTest::mouseClick(lTabs.tabBar(), Qt::LeftButton, {}, lTabs.tabBar()->tabRect(1).center());
    ASSERT_TRUE(WaitFor([&] { return lTabs.currentIndex() == 1 && lTasks.Active(); }));
    EXPECT_EQ(lForm->FocussedFrame(), static_cast<IBaseFrame*>(&lTasksFrame));
    ASSERT_TRUE(WaitFor([&] { return lTasksFrame.Grid()->model()->rowCount() == 1; }));
    EXPECT_EQ(lCells(lTasksFrame, "TITLE"), std::vector<std::string>{"Call the bank"});
    Screenshot(*lForm->parentWidget(), "vorlane_second_detail_tab.png");
    // from now on it follows the master
    lCustomers.Next();
    const std::vector<std::string> lSecond{"Send the invoices"};
    EXPECT_TRUE(WaitFor([&] { return lCells(lTasksFrame, "TITLE") == lSecond; }))
        << testing::PrintToString(lCells(lTasksFrame, "TITLE"));
    EXPECT_EQ(lOrders.KeyValue(), "21");
}

TEST_F(DesktopClientTest, TheEleventhWindowOfAFormWarnsWithTheCountOfTen) {
    LoginWhenAsked("DEMO", kDemoPassword);
    ASSERT_TRUE(WaitFor([&] { return fMain->LoggedIn(); }));
    QString lWarning;
    for (int i = 1; i <= 11; ++i) {
        if (i == 11)
            WhenDialog<QMessageBox>([&](QMessageBox& aBox) {
                lWarning = aBox.text();
                aBox.accept();
            });
        MenuAction("Customers", "Customers")->trigger();
        ASSERT_TRUE(WaitFor([&] { return fMain->MdiArea().subWindowList().size() == i; })) << i;
        if (i < 11) {
            EXPECT_TRUE(lWarning.isEmpty()) << i;
        }
    }
    EXPECT_EQ(lWarning,
              "Warning: this screen has been opened 10 times. Use the 'open window' list (alt-0) to bring "
              "screens to the foreground.");
}

TEST_F(DesktopClientTest, AMetaScriptVersionOutOfRangeStopsAUsersLogin) {
    // the project's scripts are of a version this client does not know; the
    // registry reaches the client through the cache database, which is built
    // again (by the tools, before this process opens the database)
    const std::string lScript = Project().Folder() + "/scripts18.sql";
    std::ofstream(lScript)
        << "UPDATE Orv$RegistryKey SET Value2 = '18' WHERE Name = 'METAVERSION_SCRIPTS';\nCOMMIT;\n";
    const std::string lTools = std::string(VOR_BUILD_DIR) + "/tools/";
    const std::string lDatabase = Project().Folder() + "/demo.fdb";
    ASSERT_EQ(std::system(("'" + lTools + "vorsql/vorsql' -d '" + lDatabase + "' -u SYSDBA --quiet '" +
                           lScript + "' >/dev/null 2>&1 && VOR_PASSWORD=masterkey '" + lTools +
                           "vorcache/vorcache' '" + lDatabase + "' build >/dev/null 2>&1")
                              .c_str()),
              0);
    // the error is reported, then the login dialog comes back (and is closed)
    QString lError;
    bool lAskedAgain = false;
    WhenDialog<QMessageBox>([&](QMessageBox& aBox) {
        lError = aBox.text();
        WhenDialog<TfBaseLogin>([&](TfBaseLogin& aLogin) {
            lAskedAgain = true;
            QTest::mouseClick(&aLogin.CloseButton(), Qt::LeftButton);
        });
        aBox.accept();
    });
    LoginWhenAsked("DEMO", kDemoPassword);
    ASSERT_TRUE(WaitFor([&] { return lAskedAgain && !fMain->isVisible(); }));
    // (user errors end with the full stop the system adds)
    EXPECT_EQ(lError, "Internal error. Please get technial assistance. (Unsupported script version).");
    EXPECT_FALSE(fMain->LoggedIn());
}

} // namespace
} // namespace vor::test
