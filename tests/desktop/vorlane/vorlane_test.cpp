// The desktop client on the demo project: the program from the command line,
// then the whole path in this process as a user takes it.
#include <QAbstractItemModel>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "core/date_time.hpp"
#include "core/dialogs.hpp"
#include "core/workbook.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/lookup_controls.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/diagrams/browser_windows.hpp"
#include "desktop/diagrams/information_modeler_window.hpp"
#include "desktop/diagrams/structure_diagram_window.hpp"
#include "desktop/diagrams/workflow_modeler.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/export_dialog.hpp"
#include "desktop/forms/default_form.hpp"
#include "desktop/forms/search_windows.hpp"
#include "desktop/frames/default_frame.hpp"
#include "desktop/rollback_warning.hpp"
#include "desktop/session/command_library.hpp"
#include "desktop/session/login_dialog.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/system_info.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/vorlane_sql_window.hpp"
#include "desktop_client_fixture.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "vorlane_fixture.hpp"
#include <iostream>

namespace vor::test {
namespace {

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

//! Whether the process holds the file open.
bool HoldsFile(qint64 aPid, const std::string& aFile) {
    std::error_code lError;
    for (const auto& lEntry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(aPid) + "/fd", lError))
        if (std::filesystem::read_symlink(lEntry.path(), lError) == aFile) return true;
    return false;
}

// SIGTERM and SIGINT end a logged-in client, its connections open, at once
// and without a question.
TEST_F(ProgramTest, ATerminationSignalEndsALoggedInClientCleanly) {
    for (int lSignal : {SIGTERM, SIGINT}) {
        QProcess lProcess;
        lProcess.setProcessChannelMode(QProcess::MergedChannels);
        lProcess.start(VOR_VORLANE, {"CONFIGFILE", QString::fromStdString(Project().Ini()), "AUTOLOGIN",
                                     "DEMO", kDemoPassword, "APPLICATION"});
        ASSERT_TRUE(lProcess.waitForStarted(30000));
        // logged in: the embedded engine holds the database
        const std::string lDatabase = Project().Folder() + "/demo.fdb";
        bool lOpen = false;
        for (int lWaited = 0; lWaited < 90000 && !lOpen; lWaited += 50) {
            lOpen = HoldsFile(lProcess.processId(), lDatabase);
            if (!lOpen) QTest::qWait(50);
        }
        ASSERT_TRUE(lOpen) << lProcess.readAll().toStdString();
        QTest::qWait(1000);
        ::kill(static_cast<pid_t>(lProcess.processId()), lSignal);
        const bool lEnded = lProcess.waitForFinished(60000);
        if (!lEnded) {
            lProcess.kill();
            lProcess.waitForFinished();
        }
        ASSERT_TRUE(lEnded) << "signal " << lSignal << " left the client running";
        EXPECT_EQ(lProcess.exitStatus(), QProcess::NormalExit) << lSignal;
        EXPECT_EQ(lProcess.exitCode(), 0) << lSignal << ": " << lProcess.readAll().toStdString();
    }
}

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
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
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
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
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

// A refused post, a failed rule and a refused delete are each reported in a
// message; the window stays as it was, with the work posted before them.
TEST_F(DesktopClientTest, AnErrorOfAUsersActionIsReportedAndTheWindowKeepsItsWork) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenCustomers();
    ASSERT_NE(lForm, nullptr);
    TfrDefault& lFrame = Frame(*lForm, "CUSTOMERS");
    TcMetadataset& lCustomers = *lFrame.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return lCustomers.Active() && lCustomers.RecordCount() > 0; }));
    Execute("INSERT INTO Task (ID, SeqNr, Title, Customer) VALUES (50, 50, 'Keeps customer 4', 4)");
    TMessageAnswerer lAnswers;
    // posted, not committed
    ClickNavigator(lFrame, "Edit");
    lCustomers.FieldByName("NAME").SetAsString("Posted before the errors");
    ClickNavigator(lFrame, "Post");
    ASSERT_FALSE(lCustomers.InEditMode());
    const std::string lPostedKey = lCustomers.KeyValue();

    // the second customer: a required name left empty is refused
    ClickNavigator(lFrame, "Next");
    ClickNavigator(lFrame, "Edit");
    lCustomers.FieldByName("NAME").Clear();
    ClickNavigator(lFrame, "Post");
    ASSERT_TRUE(WaitFor([&] { return lAnswers.Texts.size() == 1; }));
    EXPECT_TRUE(lCustomers.InEditMode()) << "the edit stays to be mended";
    ClickNavigator(lFrame, "Cancel");

    // a rule of the view that fails
    QPushButton* lCheck = nullptr;
    for (QPushButton* lButton : lFrame.findChildren<QPushButton*>())
        if (lButton->text() == "Check customer") lCheck = lButton;
    ASSERT_NE(lCheck, nullptr);
    QTest::mouseClick(lCheck, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return lAnswers.Texts.size() == 2; }));
    EXPECT_EQ(lAnswers.Texts[1], "Customer Customer 002 cannot be checked: the check is not configured.");

    // the fourth customer has no orders but a task: the database refuses the
    // delete (after the question)
    ClickNavigator(lFrame, "Next");
    ClickNavigator(lFrame, "Next");
    ASSERT_EQ(lCustomers.KeyValue(), "4");
    ClickNavigator(lFrame, "Delete");
    ASSERT_TRUE(WaitFor([&] { return lAnswers.Texts.size() == 4; }));
    EXPECT_EQ(lAnswers.Texts[2], "Remove Customer?");
    EXPECT_EQ(lAnswers.Texts[3].rfind("Customer cannot be removed. The table TASK contains data", 0), 0u)
        << lAnswers.Texts[3];
    Screenshot(*fMain, "vorlane_refused_delete.png");

    // the window and its work are still there: Close commits it
    ASSERT_EQ(fMain->MdiArea().subWindowList().size(), 1);
    EXPECT_EQ(lCustomers.KeyValue(), "4");
    QPushButton* lClose = nullptr;
    for (TfrBase* lEach : lForm->Frames())
        if (auto* lDefault = dynamic_cast<TfrDefault*>(lEach);
            lDefault && lDefault->CloseButton() && lDefault->CloseButton()->isVisible())
            lClose = lDefault->CloseButton();
    ASSERT_NE(lClose, nullptr);
    QTest::mouseClick(lClose, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return fMain->MdiArea().subWindowList().isEmpty(); }));
    EXPECT_EQ(Committed("SELECT Name FROM Customer WHERE ID = " + lPostedKey), "Posted before the errors");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM Customer WHERE ID = 4"), "1");
    Execute("DELETE FROM Task WHERE ID = 50");
}

// The detail grid shows all the orders of the customer the master moves to,
// without the detail's navigator being touched.
TEST_F(DesktopClientTest, TheDetailGridShowsEveryRowOfTheNewMaster) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenCustomers();
    ASSERT_NE(lForm, nullptr);
    TfrDefault& lMaster = Frame(*lForm, "CUSTOMERS");
    TfrDefault& lOrders = Frame(*lForm, "ORDERS");
    ASSERT_TRUE(WaitFor([&] { return lOrders.Handler()->MDS()->Active(); }));
    ASSERT_TRUE(WaitFor([&] { return lOrders.Grid()->model()->rowCount() == 1; }));
    // customer n has n mod 4 orders
    for (int lRows : {2, 3}) {
        ClickNavigator(lMaster, "Next");
        EXPECT_TRUE(WaitFor([&] { return lOrders.Grid()->model()->rowCount() == lRows; }, 5000))
            << lRows << " orders expected, the grid shows " << lOrders.Grid()->model()->rowCount();
    }
    Screenshot(*lForm->parentWidget(), "vorlane_detail_rows.png");
}

// The search button of a reference searches the referenced table in the
// search dialog; the row chosen in the result list becomes the field's value.
TEST_F(DesktopClientTest, TheSearchButtonOfAReferenceSearchesTheReferencedTable) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenGallery();
    ASSERT_NE(lForm, nullptr);
    TfrDefault& lItem = Frame(*lForm, "ITEM");
    TcMetadataset& lItems = *lItem.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return lItems.Active() && lItems.RecordCount() > 0; }));
    TMessageAnswerer lAnswers;
    lItems.Edit();
    int lListed = 0;
    WhenDialog<TfSearch>([&](TfSearch& aSearch) {
        TcSearchWin& lSearch = aSearch.SearchObj();
        TmiGenericEdit* lName = nullptr;
        for (const auto& lInfo : lSearch.SearchInfos())
            if (lInfo->ColumnInfo().Fieldname == "NAME")
                lName = dynamic_cast<TcSearchInfoWin&>(*lInfo).FromEdit;
        ASSERT_NE(lName, nullptr);
        lName->Widget().setFocus();
        QTest::keyClicks(&lName->Widget(), "customer 005");
        WhenDialog<TfSearchResult>([&](TfSearchResult& aResult) {
            lListed = aResult.Grid().model()->rowCount();
            Screenshot(aResult, "vorlane_reference_pick.png");
            QTest::mouseClick(&aResult.SelectButton(), Qt::LeftButton);
        });
        QTest::mouseClick(&aSearch.ExecButton(), Qt::LeftButton);
    });
    auto& lControl = ControlOf<TmiForeignKey>(lItem, "CONTACT");
    QTest::mouseClick(&lControl.SearchButton(), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return lItems.FieldByNameAsString("CONTACT") == "5"; }, 5000))
        << lItems.FieldByNameAsString("CONTACT");
    EXPECT_EQ(lListed, 1);
    EXPECT_TRUE(lAnswers.Texts.empty()) << lAnswers.Texts.front();
    lItems.Cancel();
}

// What the client does on SIGTERM: no question, the unposted edit cancelled
// and the posted work rolled back with the screen, the window closed.
TEST_F(DesktopClientTest, EndingOnASignalAsksNothingAndCommitsNothing) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenCustomers();
    ASSERT_NE(lForm, nullptr);
    TfrDefault& lFrame = Frame(*lForm, "CUSTOMERS");
    TcMetadataset& lCustomers = *lFrame.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return lCustomers.Active() && lCustomers.RecordCount() > 1; }));
    const std::string lBefore = Committed("SELECT LIST(Name) FROM Customer WHERE ID IN (1, 2)");
    ClickNavigator(lFrame, "Edit");
    lCustomers.FieldByName("NAME").SetAsString("Posted, never committed");
    ClickNavigator(lFrame, "Post");
    ClickNavigator(lFrame, "Next");
    ClickNavigator(lFrame, "Edit");
    lCustomers.FieldByName("NAME").SetAsString("Not even posted");
    // any question (a message box, the rollback warning) is noted and dismissed
    bool lAsked = false;
    QTimer lWatch;
    lWatch.setInterval(5);
    QObject::connect(&lWatch, &QTimer::timeout, [&] {
        if (auto* lDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            lAsked = true;
            lDialog->reject();
        }
    });
    lWatch.start();
    fMain->EndOnSignal(SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !fMain->isVisible(); }));
    EXPECT_FALSE(lAsked);
    EXPECT_FALSE(fMain->LoggedIn());
    EXPECT_EQ(Committed("SELECT LIST(Name) FROM Customer WHERE ID IN (1, 2)"), lBefore);
}

// A date or time typed as it is shown is stored as typed, in a grid cell and
// in the record view; what is no date or time is refused with a message.
TEST_F(DesktopClientTest, ADateOrTimeTypedAsShownIsStoredAsTyped) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenGallery();
    ASSERT_NE(lForm, nullptr);
    TfrDefault& lItems = Frame(*lForm, "ITEMS");
    TfrDefault& lItem = Frame(*lForm, "ITEM");
    TcMetadataset& lGallery = *lItems.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return lGallery.Active() && lGallery.RecordCount() > 0; }));
    TMessageAnswerer lAnswers;
    const struct {
        bool InGrid;
        const char* Column;
        const char* Typed;
        const char* Stored; // the field's text afterwards ("" when refused)
        bool Refused;
    } kCases[] = {
        {true, "DELIVERYDATE", "07-07-2026", "07-07-2026", false},
        {false, "DELIVERYDATE", "07-07-2026", "07-07-2026", false},
        {false, "DELIVERYDATE", "7-7-2026", "07-07-2026", false},
        {true, "DELIVERYTIME", "07:07", "07:07:00", false},
        {true, "DELIVERYTIME", "7072026", "", true},
    };
    for (const auto& lCase : kCases) {
        const std::string lBefore = lGallery.FieldByNameAsString(lCase.Column);
        const size_t lMessages = lAnswers.Texts.size();
        lGallery.Edit();
        QWidget* lEditor = nullptr;
        if (lCase.InGrid) {
            TcDBGrid& lGrid = *lItems.Grid();
            int lColumn = -1;
            for (size_t i = 0; i < lGrid.ColumnInfos().size(); ++i)
                if (lGrid.ColumnInfos()[i]->Identifier == lCase.Column) lColumn = static_cast<int>(i);
            ASSERT_GE(lColumn, 0) << lCase.Column;
            const QModelIndex lCell = lGrid.model()->index(lGrid.currentIndex().row(), lColumn);
            lGrid.setFocus();
            lGrid.setCurrentIndex(lCell);
            lGrid.edit(lCell);
            lEditor = &lGrid.Control(*lGrid.ColumnInfos()[static_cast<size_t>(lColumn)])->Widget();
        } else {
            lEditor = &EditOf(lItem, lCase.Column);
            lEditor->setFocus(Qt::TabFocusReason);
        }
        ASSERT_TRUE(WaitFor([&] { return lEditor->hasFocus(); }, 5000)) << lCase.Typed;
        QTest::keyClicks(lEditor, lCase.Typed);
        QTest::keyClick(lEditor, Qt::Key_Return);
        QApplication::processEvents();
        // posted as the navigator posts (these frames show no post button)
        if (lGallery.InEditMode()) RunGuarded([&] { lGallery.Post(); });
        if (lCase.Refused) {
            EXPECT_GT(lAnswers.Texts.size(), lMessages) << lCase.Typed << " was taken without a word";
            EXPECT_EQ(lGallery.FieldByNameAsString(lCase.Column), lBefore) << lCase.Typed;
        } else {
            EXPECT_EQ(lAnswers.Texts.size(), lMessages) << lCase.Typed << ": " << lAnswers.Texts.back();
            EXPECT_EQ(lGallery.FieldByName(lCase.Column).Text(), lCase.Stored)
                << lCase.Typed << (lCase.InGrid ? " in the grid" : " in the record view");
        }
        if (lGallery.InEditMode()) lGallery.Cancel();
    }
}

// Every control shows its text whole: the longest entry of a list, the value
// of an edit beside its buttons, a grid cell of a short text, a date or a lookup.
TEST_F(DesktopClientTest, ControlsShowTheirTextWhole) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    // the widest text a control of the frame's record view shows, against the room it has
    auto lCheckRecordView = [](TfrDefault& aFrame) {
        for (TcColumnInfo* lColumn : aFrame.Handler()->FieldList()) {
            auto* lWin = dynamic_cast<TcColumnInfoWin*>(lColumn);
            if (!lWin || lWin->Edits().empty()) continue;
            QWidget& lWidget = lWin->Edits().front()->Widget();
            const QFontMetrics lMetrics(lWidget.font());
            if (auto* lCombo = dynamic_cast<QComboBox*>(&lWidget)) {
                QStyleOptionComboBox lOption;
                lOption.initFrom(lCombo);
                int lRoom =
                    lCombo->style()
                        ->subControlRect(QStyle::CC_ComboBox, &lOption, QStyle::SC_ComboBoxEditField, lCombo)
                        .width();
                if (auto* lAdd = dynamic_cast<TmiLookupComboAdd*>(lCombo)) lRoom -= lAdd->AddButton().width();
                QString lWidest;
                for (int i = 0; i < lCombo->count(); ++i)
                    if (lMetrics.horizontalAdvance(lCombo->itemText(i)) > lMetrics.horizontalAdvance(lWidest))
                        lWidest = lCombo->itemText(i);
                EXPECT_LE(lMetrics.horizontalAdvance(lWidest), lRoom)
                    << lColumn->Identifier << ": " << lWidest.toStdString();
            } else if (auto* lEdit = dynamic_cast<QLineEdit*>(&lWidget)) {
                QStyleOptionFrame lOption;
                lOption.initFrom(lEdit);
                const QMargins lMargins = lEdit->textMargins();
                const int lRoom =
                    lEdit->style()->subElementRect(QStyle::SE_LineEditContents, &lOption, lEdit).width() -
                    lMargins.left() - lMargins.right() - 4;
                EXPECT_LE(lMetrics.horizontalAdvance(lEdit->text()), lRoom)
                    << lColumn->Identifier << ": " << lEdit->text().toStdString();
            }
        }
    };
    TfDefault* lGallery = OpenGallery();
    ASSERT_NE(lGallery, nullptr);
    TfrDefault& lItem = Frame(*lGallery, "ITEM");
    ASSERT_TRUE(WaitFor([&] { return lItem.Handler()->MDS()->Active(); }));
    QTest::qWait(100);
    Screenshot(*lGallery->parentWidget(), "vorlane_gallery.png");
    lCheckRecordView(lItem);
    // the grid's cells of the first row, long texts (memos, blobs) aside
    TcDBGrid& lGrid = *Frame(*lGallery, "ITEMS").Grid();
    const int lMargins = 2 * (lGrid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &lGrid) + 1);
    for (size_t i = 0; i < lGrid.ColumnInfos().size(); ++i) {
        if (lGrid.ColumnInfos()[i]->Datatype == ldMemo || lGrid.ColumnInfos()[i]->Datatype == ldBlob)
            continue;
        const QString lText = lGrid.model()->index(0, static_cast<int>(i)).data().toString();
        EXPECT_LE(QFontMetrics(lGrid.font()).horizontalAdvance(lText) + lMargins,
                  lGrid.columnWidth(static_cast<int>(i)))
            << lGrid.ColumnInfos()[i]->Identifier << ": " << lText.toStdString();
    }
    // the priorities' list ("Medium") in the tasks' record view
    TfDefault* lTasks = OpenView([this] { MenuAction("Tasks", "Tasks")->trigger(); });
    ASSERT_NE(lTasks, nullptr);
    ClickNavigator(Frame(*lTasks, "TASKS"), "Recordview");
    QTest::qWait(100);
    Screenshot(*lTasks->parentWidget(), "vorlane_tasks_record.png");
    lCheckRecordView(Frame(*lTasks, "TASKS"));
}

TEST_F(DesktopClientTest, TheEleventhWindowOfAFormWarnsWithTheCountOfTen) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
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

//! Rejects every modal dialog but a message box while it lives (the
//! calculator, an input prompt): the answerer above takes the message boxes.
class TDialogCloser {
public:
    TDialogCloser() {
        fTimer.setInterval(5);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            auto* lDialog = dynamic_cast<QDialog*>(QApplication::activeModalWidget());
            if (!lDialog || !lDialog->isVisible() || dynamic_cast<QMessageBox*>(lDialog)) return;
            Closed.push_back(lDialog->metaObject()->className());
            lDialog->reject();
        });
        fTimer.start();
    }
    std::vector<std::string> Closed;

private:
    QTimer fTimer;
};

// Every action of the command library, run by name as a menu or a script
// runs it: it runs on the demo project or says which window it waits for,
// and none raises. Logging off and closing end the session: they run last.
TEST_F(DesktopClientTest, EveryCommandLibraryActionRunsOrNamesItsMissingWindow) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TcRules* lRules = fMain->Session().Actions().LibraryRules();
    ASSERT_NE(lRules, nullptr);
    EXPECT_EQ(TcrliVorlane::ActionNames().size(), 51u);
    for (const std::string& lName : TcrliVorlane::ActionNames()) {
        ASSERT_TRUE(lRules->ActionDefined(lName)) << lName;
        if (lName == "LogOff" || lName == "CloseApplication") continue;
        TMessageAnswerer lAnswers;
        TDialogCloser lCloser;
        if (lName == "ABOUT_VORLANE") {
            // the about box stands on the configuration's LOGIN picture, which
            // the demo project has not: the main window reports it
            RunGuarded([&] { fMain->Session().Actions().ExecuteLibraryAction(lName); });
            ASSERT_EQ(lAnswers.Texts.size(), 1u);
            EXPECT_NE(lAnswers.Texts.front().find("LOGIN not found."), std::string::npos)
                << lAnswers.Texts.front();
            continue;
        }
        if (lName == "UPDATE_PROCESSES") {
            // a developer's algorithm: the demo user's role may not rewrite the
            // role permissions, which the main window reports
            RunGuarded([&] { fMain->Session().Actions().ExecuteLibraryAction(lName); });
            ASSERT_EQ(lAnswers.Texts.size(), 1u);
            EXPECT_NE(
                lAnswers.Texts.front().find("no permission for DELETE access to TABLE ORV$ROLEPERMISSION"),
                std::string::npos)
                << lAnswers.Texts.front();
            continue;
        }
        if (lName == "InformationModeler") {
            // a developer's window: on a model without a diagram it makes the
            // first, which the demo user's role may not; the main window says so
            RunGuarded([&] { fMain->Session().Actions().ExecuteLibraryAction(lName); });
            ASSERT_EQ(lAnswers.Texts.size(), 1u);
            EXPECT_NE(lAnswers.Texts.front().find("no permission for INSERT access to TABLE ORV$DIAGRAM"),
                      std::string::npos)
                << lAnswers.Texts.front();
            EXPECT_EQ(TfInformationModeler::Instance(), nullptr);
            continue;
        }
        EXPECT_NO_THROW(fMain->Session().Actions().ExecuteLibraryAction(lName)) << lName;
        const std::string lMissing = TcrliVorlane::MissingWindow(lName);
        if (!lMissing.empty()) {
            EXPECT_EQ(lAnswers.Texts, std::vector<std::string>{"This client does not have the window \"" +
                                                               lMissing + "\" yet."})
                << lName;
        } else {
            std::cout << lName << " ran: messages " << lAnswers.Texts.size() << ", dialogs "
                      << lCloser.Closed.size() << std::endl;
        }
        if (lName == "Teq" || lName == "OISQL") {
            // the SQL editor opens inside the main window, on the session's connection
            TfVorlaneOISQL* lEditor = OISQLWindow();
            ASSERT_NE(lEditor, nullptr) << lName;
            EXPECT_TRUE(lEditor->DB().Connected());
            lEditor->close();
            EXPECT_TRUE(WaitFor([] { return OISQLWindow() == nullptr; })) << lName;
        }
        if (lName == "PROCESSBROWSER" || lName == "WORKFLOWBROWSER") {
            // the browser opens in the main window at its first page
            const auto lBrowser = [this]() -> TfBaseBrowser* {
                for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
                    if (auto* lWindow = dynamic_cast<TfBaseBrowser*>(lSub->widget())) return lWindow;
                return nullptr;
            };
            ASSERT_NE(lBrowser(), nullptr) << lName;
            EXPECT_EQ(std::string(lBrowser()->ClassName()),
                      lName == "PROCESSBROWSER" ? "TfProcessBrowser" : "TfWorkflowBrowser");
            EXPECT_EQ(lBrowser()->TreeView->currentItem(), lBrowser()->TreeView->topLevelItem(0));
            lBrowser()->close();
            EXPECT_TRUE(WaitFor([&] { return lBrowser() == nullptr; })) << lName;
        }
        if (lName == "WorkflowModeler") {
            // the modeler opens inside the main window; closed, it goes
            TfWorkflowModeler* lModeler = TfWorkflowModeler::Instance();
            ASSERT_NE(lModeler, nullptr);
            EXPECT_TRUE(lModeler->isVisible());
            fMain->MdiArea().closeAllSubWindows();
            EXPECT_TRUE(WaitFor([] { return TfWorkflowModeler::Instance() == nullptr; }));
        }
        if (lName == "CSMDiagram") {
            // the structure diagram opens inside the main window; it is closed
            // again, as an open screen stops the rebuild of the cache database
            TfStructureDiagram* lDiagram = TfStructureDiagram::Instance();
            ASSERT_NE(lDiagram, nullptr);
            lDiagram->close();
            EXPECT_TRUE(WaitFor([] { return TfStructureDiagram::Instance() == nullptr; }));
        }
        if (lName == "TOGGLEHIGHCONTRAST") {
            EXPECT_EQ(lAnswers.Texts, std::vector<std::string>{"Color settings: High contrast"});
        }
        // each of these opens its window (or, for the backup, its question)
        // and the closer ends it
        static const std::vector<std::string> sWindows = {
            "CALCULATOR", "DEFAULTACTION", "USER_MAINTENANCE", "CLIENTINFO",    "ASCIICHART",
            "WINDOWLIST", "VIEWHISTORY",   "PictureMaskTest",  "BackupDatabase"};
        if (std::find(sWindows.begin(), sWindows.end(), lName) != sWindows.end()) {
            EXPECT_EQ(lCloser.Closed.size(), 1u) << lName;
        }
    }
    {
        // names are matched without regard to case
        TMessageAnswerer lAnswers;
        fMain->Session().Actions().ExecuteLibraryAction("sqllog");
        EXPECT_EQ(lAnswers.Texts,
                  std::vector<std::string>{"This client does not have the window \"SQL monitor\" yet."});
    }
    // log off: the login dialog comes back (and is closed, which ends the program)
    bool lAskedAgain = false;
    WhenDialog<TfBaseLogin>([&](TfBaseLogin& aLogin) {
        lAskedAgain = true;
        QTest::mouseClick(&aLogin.CloseButton(), Qt::LeftButton);
    });
    {
        TMessageAnswerer lAnswers;
        RunGuarded([&] { fMain->Session().Actions().ExecuteLibraryAction("LogOff"); });
        EXPECT_TRUE(WaitFor([&] { return lAskedAgain; }));
    }
    EXPECT_FALSE(fMain->LoggedIn());
}

TEST(CommandLibraryTest, VersionNumbersCountEachPartByThousands) {
    EXPECT_EQ(VersionNumber("1.5.2.31"), 1005002031);
    EXPECT_GT(VersionNumber("1.5.10.0"), VersionNumber("1.5.9.999"));
    EXPECT_GT(VersionNumber("1.6.0.0"), VersionNumber("1.5.9.999"));
    EXPECT_LT(VersionNumber("1.6"), VersionNumber("1.5.9.999"));
    EXPECT_EQ(VersionNumber("1.x.3"), 1000003);
}

TEST(CommandLibraryTest, AnUpdateFeedOffersANewerVersionAndAChangedManual) {
    TempFolder lFolder("vor-feed");
    std::ofstream(lFolder.File("manual.pdf")) << "12345";
    const std::string lFolderPath = lFolder.Path() + "/";
    const struct {
        const char* Feed;
        const char* Program;
        std::vector<std::string> Questions;
        bool Found;
    } kCases[] = {
        {R"(<Vorlane URL="https://x.example/"><Vorlane Version="1.6.0.0"/></Vorlane>)",
         "1.5.9.999",
         {"Version 1.6.0.0 is released, go to the website?"},
         true},
        {R"(<Vorlane URL="u"><Vorlane Version="1.5.9.999"/></Vorlane>)", "1.5.10.0", {}, true},
        {R"(<Vorlane URL="u"><Vorlane Version="1.6"/></Vorlane>)", "1.5.9.999", {}, true},
        {R"(<Vorlane URL="u"><Manual Size="99" Name="manual.pdf"/><Manual Size="0" Name="manual.pdf"/>)"
         R"(<Manual Size="5" Name="manual.pdf"/><Manual Size="9" Name="missing.pdf"/></Vorlane>)",
         "1.0",
         {"The manual has been updated, go to the website?"},
         true},
        {R"(<Other URL="u"><Vorlane Version="9.0"/></Other>)", "1.0", {}, false},
        {R"(<Vorlane URL="u"><Other/></Vorlane>)", "1.0", {}, false},
    };
    for (const auto& lCase : kCases) {
        const TcUpdateFeedOffer lOffer = EvaluateUpdateFeed(lCase.Feed, lCase.Program, lFolderPath);
        EXPECT_EQ(lOffer.Questions, lCase.Questions) << lCase.Feed;
        EXPECT_EQ(lOffer.Found, lCase.Found) << lCase.Feed;
    }
    EXPECT_ANY_THROW(EvaluateUpdateFeed("<Vorlane", "1.0", lFolderPath));
}

//! Answers the save prompt with a file of the test's folder.
class TSaveTo : public THeadlessDialogs {
public:
    explicit TSaveTo(std::string aFile) : fFile(std::move(aFile)) { SetDialogs(this); }
    ~TSaveTo() override { SetDialogs(nullptr); }
    bool PromptForSaveFileName(std::string_view, std::string_view, std::string_view, std::string_view,
                               std::string& aFileName) override {
        aFileName = fFile;
        return true;
    }

private:
    std::string fFile;
};

TEST_F(DesktopClientTest, TheExportDialogExportsTheChosenColumnsInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TcMetadatasetParts lParts;
    lParts.SQL = "SELECT ID, Name, City, Status FROM Customer";
    lParts.OrderBy = "ID";
    lParts.MainTableIdentifier = "Customer";
    auto lCustomers = TcMetadataset::CreateIn(fMain->Session().CT(), lParts);
    lCustomers->Open();

    TfExportMDS lDialog(fMain.get(), &fMain->Session());
    lDialog.Prepare(*lCustomers, "City, Name ,Nope");
    // a name that is no column is dropped; the others keep their order
    const TStringList lUsed = lDialog.mItems->UsedItems();
    ASSERT_EQ(lUsed.Count(), 2);
    EXPECT_EQ(lUsed[0], "City");
    EXPECT_EQ(lUsed[1], "Name");
    EXPECT_EQ(lDialog.mItems->AvailableItems().Count(), 0);
    EXPECT_FALSE(lDialog.rgExportPrinter->isEnabled());
    // without an output chosen, OK keeps the dialog open and says why
    lDialog.show();
    {
        TMessageAnswerer lAnswers;
        QTest::mouseClick(lDialog.Button(mbOK), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !lAnswers.Texts.empty(); }));
        EXPECT_EQ(lAnswers.Texts.front(), "No option selected.");
        EXPECT_TRUE(lDialog.isVisible());
    }
    lDialog.rgExportCSV->setChecked(true);
    lDialog.resize(560, 420);
    QTest::qWait(50);
    Screenshot(lDialog, "export-dialog.png");
    lDialog.hide();

    TempFolder lFolder("vor-export-dialog");
    TSaveTo lSave(lFolder.File("customers.csv"));
    lDialog.Export();
    const std::string lText = ReadTextFile(lFolder.File("customers.csv"));
    EXPECT_EQ(lText.substr(0, 3 + 22), "\xEF\xBB\xBF"
                                       "City,Name\r\nUtrecht,Cus");

    // Excel by mail: the workbook goes into the outbox to the user, named by
    // the year, the month, two zeros and the plural name; the file is gone
    lDialog.rgExportExcelEmail->setChecked(true);
    {
        TMessageAnswerer lAnswers;
        lDialog.Export();
        EXPECT_EQ(lAnswers.Texts, std::vector<std::string>{
                                      "Het kan enkele minuten duren voordat het bericht ontvangen wordt."});
    }
    TcVorTransaction& lCT = lCustomers->CT();
    const TcTableInfo* lTable = lCustomers->MainTable();
    ASSERT_NE(lTable, nullptr);
    const std::string lPlural = lTable->PluralName.empty() ? lTable->Name : lTable->PluralName;
    const int32_t lMail = lCT.GetDBInt("SELECT MAX(ID) FROM Orv$Mailoutgoing");
    const std::string lSubject = FormatDateTime("yyyymm", Date()) + "00 - " + lPlural;
    EXPECT_EQ(lCT.GetDBStr(Format("SELECT Subject FROM Orv$Mailoutgoing WHERE ID = %d", {lMail})), lSubject);
    EXPECT_EQ(
        lCT.GetDBStr(Format("SELECT Recipient FROM Orv$Mailrecipient WHERE Mailoutgoing = %d", {lMail})),
        fMain->Session().User().Username);
    auto lAttachment = lCT.ExecQry(
        Format("SELECT Filename, Data_ FROM Orv$Mailattachment WHERE Mailoutgoing = %d", {lMail}));
    ASSERT_FALSE(lAttachment->Eof());
    EXPECT_EQ(lAttachment->Fields(0).AsString(), lSubject + ".xlsx");
    EXPECT_FALSE(std::filesystem::exists(TcSystem().TempFolder() + lSubject + ".xlsx"));
    {
        const std::string lBytes = lAttachment->Fields(1).AsString();
        std::ofstream(lFolder.File("mailed.xlsx"), std::ios::binary)
            .write(lBytes.data(), static_cast<std::streamsize>(lBytes.size()));
    }
    TcWorkbook lBook;
    lBook.SetFileName(lFolder.File("mailed.xlsx"));
    lBook.Read();
    const TcWorkbookCell* lTitle = lBook.Sheet(0).Cell(0, 0);
    const TcWorkbookCell* lFirst = lBook.Sheet(0).Cell(2, 0);
    ASSERT_TRUE(lTitle && lFirst);
    EXPECT_EQ(lTitle->Text, lPlural);
    EXPECT_EQ(lFirst->Text, "City");

    // hidden columns are not offered when no fields are named
    lCustomers->FindColumnByFieldName("STATUS")->Visible = false;
    EXPECT_EQ(TfExportMDS::OfferedColumns(*lCustomers, "").Count(), 3);
}

} // namespace
} // namespace vor::test
