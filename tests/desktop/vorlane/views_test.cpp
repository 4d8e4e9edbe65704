// The wizards, searches and status views of the demo application in the
// desktop client, driven as a user drives them: the wizard PLANVISIT
// through its search, choice and selection pages (forwards, backwards, the
// reroute of a phone call, the refused choice), the search dialog of FORM
// CUSTOMERSEARCH against the same query in SQL, and the status view JOBS
// (colours, sorting, the action on a row deleted meanwhile) with the status
// overview; the order approval wizard that starts a workflow case.
// Screenshots go to the build folder.
#include <QAbstractItemModel>
#include <QChartView>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <cmath>
#include <set>

#include "core/date_time.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/forms/default_form.hpp"
#include "desktop/forms/search_windows.hpp"
#include "desktop/forms/wizard_window.hpp"
#include "desktop/frames/default_frame.hpp"
#include "desktop/frames/search_frames.hpp"
#include "desktop/frames/status_view_frame.hpp"
#include "desktop/session/handheld_menu.hpp"
#include "desktop/session/status_overview.hpp"
#include "desktop/style_guide_win.hpp"
#include "desktop_client_fixture.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/handlers/status_view_frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/metadataset.hpp"

namespace vor::test {
namespace {

class ViewsTest : public DesktopClientTest {
protected:
    //! The keys an SQL query of the demo database answers, in its order.
    std::vector<std::string> Keys(const std::string& aSQL) {
        std::unique_ptr<TcDatabase> lDB = fMain->Session().CreateDatabase("Demo");
        auto lQuery = lDB->CreateQry(aSQL);
        lQuery->Open();
        std::vector<std::string> lKeys;
        for (; !lQuery->Eof(); lQuery->Next())
            lKeys.push_back(lQuery->Fields(0).AsString());
        return lKeys;
    }
    template <class T> T* OpenWindow(const QString& aMenu, const QString& aItem) {
        Activate();
        QAction* lOpen = MenuAction(aMenu, aItem);
        if (!lOpen) return nullptr;
        lOpen->trigger();
        T* lWindow = nullptr;
        WaitFor([&] {
            for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
                if (auto* lCandidate = dynamic_cast<T*>(lSub->widget());
                    lCandidate && lCandidate->InitAfterShowDone())
                    lWindow = lCandidate;
            return lWindow != nullptr;
        });
        return lWindow;
    }
    //! The value control of a condition row of a search.
    static TmiGenericEdit& Condition(TcSearchWin& aSearch, const char* aField) {
        for (const auto& lInfo : aSearch.SearchInfos())
            if (lInfo->ColumnInfo().Fieldname == aField)
                if (auto* lWin = dynamic_cast<TcSearchInfoWin*>(lInfo.get()); lWin && lWin->FromEdit)
                    return *lWin->FromEdit;
        throw std::runtime_error(std::string("no condition ") + aField);
    }
    static void Type(TmiGenericEdit& aEdit, const char* aText) {
        aEdit.Widget().setFocus();
        QTest::keyClicks(&aEdit.Widget(), aText);
    }
    //! The keys of the rows a data set shows, first to last.
    static std::vector<std::string> Rows(TcMetadataset& aMDS) {
        std::vector<std::string> lKeys;
        const std::string lCurrent = aMDS.KeyValue();
        for (aMDS.First(); !aMDS.Eof(); aMDS.Next())
            lKeys.push_back(aMDS.KeyValue());
        aMDS.LocateKey(lCurrent);
        return lKeys;
    }
};

TEST_F(ViewsTest, AWizardRunsForwardsAndBackwardsWithItsRerouteAndRefusesAPageWithoutAChoice) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfBaseWizard* lWizard = OpenWindow<TfBaseWizard>("Planning", "Plan a visit");
    ASSERT_NE(lWizard, nullptr);
    ASSERT_TRUE(WaitFor([&] { return lWizard->Initialized(); }));
    TcWizardHandler& lHandler = lWizard->WizardHandler();
    const auto lPage = [&] { return lHandler.CurrentFrameHandler()->Identifier(); };
    EXPECT_EQ(lWizard->windowTitle(), "Plan a visit");
    // a caption without border icons: the wizard ends through its own buttons
    const Qt::WindowFlags lFrame = lWizard->parentWidget()->windowFlags();
    EXPECT_FALSE(lFrame &
                 (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint))
        << lFrame;
    EXPECT_EQ(lPage(), "FIND");
    EXPECT_FALSE(lWizard->BackButton().isEnabled());
    EXPECT_EQ(lWizard->CancelCloseButton().text(), "&Cancel");
    EXPECT_EQ(lWizard->PageList().count(), 4);

    // the search page: two conditions find two customers; the first is chosen in the result list
    auto& lFind = dynamic_cast<TfrDefaultSearch&>(*lWizard->PageFrame(*lHandler.CurrentFrameHandler()));
    ASSERT_NE(lFind.EmbeddedSearchObj(), nullptr);
    Type(Condition(*lFind.EmbeddedSearchObj(), "NAME"), "customer 01");
    Type(Condition(*lFind.EmbeddedSearchObj(), "CITY"), "Utrecht");
    Screenshot(*lWizard->parentWidget(), "vorlane_wizard_search_page.png");
    int lResultRows = -1;
    WhenDialog<TfSearchResult>([&](TfSearchResult& aResult) {
        lResultRows = aResult.Grid().model()->rowCount();
        QTest::mouseClick(&aResult.SelectButton(), Qt::LeftButton);
    });
    QTest::mouseClick(&lWizard->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return lPage() == "KIND"; })) << lPage();
    EXPECT_EQ(lResultRows, 2);
    TcMetadataset& lCustomer = *lHandler.DatasetByIdentifier("Customer");
    EXPECT_EQ(lCustomer.KeyValue(), "11");

    // the choice page refuses Next without a choice and stays
    TMessageAnswerer lAnswers;
    lWizard->UpdateActions();
    QTest::mouseClick(&lWizard->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !lAnswers.Texts.empty(); }));
    EXPECT_EQ(lAnswers.Texts.front(), "Please make a choice.");
    EXPECT_EQ(lPage(), "KIND");
    auto& lKind = dynamic_cast<TfrDefaultChoice&>(*lWizard->PageFrame(*lHandler.CurrentFrameHandler()));
    ASSERT_EQ(lKind.Boxes().size(), 2u);
    EXPECT_NE(qobject_cast<QRadioButton*>(lKind.Boxes()[0]), nullptr);
    Screenshot(*lWizard->parentWidget(), "vorlane_wizard_choice_page.png");
    const auto lTick = [](QAbstractButton* aBox) {
        QTest::mouseClick(aBox, Qt::LeftButton, {}, QPoint(8, aBox->height() / 2));
    };
    lTick(lKind.Boxes()[1]); // a visit: the orders come next
    EXPECT_EQ(lHandler.Variables().ByName("Kind").AsString(), "V");
    lWizard->UpdateActions();
    QTest::mouseClick(&lWizard->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return lPage() == "ORDERS"; })) << lPage();

    // the selection page: Space marks rows, the handler's list follows
    auto& lOrders = dynamic_cast<TfrDefaultSelection&>(*lWizard->PageFrame(*lHandler.CurrentFrameHandler()));
    TcMetadataset& lOrderRows = *lOrders.Handler()->MDS();
    ASSERT_TRUE(WaitFor([&] { return lOrderRows.Active() && lOrderRows.RecordCount() == 3; }));
    lOrders.Grid().setFocus();
    QTest::keyClick(&lOrders.Grid(), Qt::Key_Space);
    lOrderRows.Next();
    QTest::keyClick(&lOrders.Grid(), Qt::Key_Space);
    auto& lSelection = dynamic_cast<TcSelectionFrameHandler&>(*lOrders.Handler());
    EXPECT_EQ(lSelection.SelectedRecords().Count(), 2);
    EXPECT_EQ(lOrders.Grid().Marks().size(), 2u);
    Screenshot(*lWizard->parentWidget(), "vorlane_wizard_selection_page.png");
    lWizard->UpdateActions();
    QTest::mouseClick(&lWizard->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return lPage() == "DONE"; })) << lPage();
    EXPECT_EQ(lWizard->CancelCloseButton().text(), "&Close");
    EXPECT_TRUE(lWizard->CancelCloseButton().isDefault());
    Screenshot(*lWizard->parentWidget(), "vorlane_wizard_last_page.png");

    // back to the choice; a phone call reroutes past the orders
    lWizard->UpdateActions();
    QTest::mouseClick(&lWizard->BackButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return lPage() == "KIND"; })) << lPage();
    EXPECT_EQ(lWizard->CancelCloseButton().text(), "&Cancel");
    lTick(lKind.Boxes()[0]);
    EXPECT_EQ(lHandler.Variables().ByName("Kind").AsString(), "P");
    const auto lF12 = [&] {
        Activate();
        lWizard->UpdateActions();
        lWizard->BackButton().setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
    };
    lF12(); // F12: next
    ASSERT_TRUE(WaitFor([&] { return lPage() == "DONE"; })) << lPage();
    // F12 on the last page closes the wizard
    lF12();
    EXPECT_TRUE(WaitFor([&] { return fMain->MdiArea().subWindowList().isEmpty(); }));
    EXPECT_EQ(lAnswers.Texts.size(), 1u) << lAnswers.Texts.back();
}

// The order approval: the wizard "Order for approval" starts a case of the
// demo's workflow; finishing it runs the decision on the amount, and the
// case's rows in the action table say which way it went.
TEST_F(ViewsTest, TheApprovalWizardStartsACaseThatTheWorkflowApprovesOrRefuses) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    const struct {
        int Amount;
        std::vector<std::string> Rows;
        const char* Remark;
    } lCases[] = {
        {500, {"98502", "98503", "98504", "98505"}, "Approved"},
        {5000, {"98502", "98503", "98506"}, "-"},
    };
    for (const auto& c : lCases) {
        SCOPED_TRACE(c.Amount);
        TfBaseWizard* lWizard = OpenWindow<TfBaseWizard>("Customers", "Order for approval");
        ASSERT_NE(lWizard, nullptr);
        ASSERT_TRUE(WaitFor([&] { return lWizard->Initialized(); }));
        TcMetadataset& lOrder = *lWizard->WizardHandler().DatasetByIdentifier("Orders");
        lOrder.FieldByName("CUSTOMER").SetAsInteger(7);
        lOrder.FieldByName("ORDERDATE").SetAsDateTime(EncodeDate(2026, 5, 4));
        lOrder.FieldByName("AMOUNT").SetAsInteger(c.Amount);
        lWizard->UpdateActions();
        EXPECT_EQ(lWizard->CancelCloseButton().text(), "&Close");
        QTest::mouseClick(&lWizard->CancelCloseButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return fMain->MdiArea().subWindowList().isEmpty(); }));
        const std::string lOrderID = Keys("SELECT MAX(ID) FROM Orders").front();
        EXPECT_EQ(Keys("SELECT WorkflowNode FROM OrderAction WHERE Case_ = '" + lOrderID +
                       "' AND DT_Exec IS NOT NULL ORDER BY ID"),
                  c.Rows);
        EXPECT_EQ(Keys("SELECT COALESCE(Remark, '-') FROM Orders WHERE ID = " + lOrderID).front(), c.Remark);
    }
}

TEST_F(ViewsTest, ASearchWithTwoConditionsFindsTheRowsOfTheSameQueryAndOneWithoutHitsSaysSo) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenWindow<TfDefault>("Customers", "Find customers");
    ASSERT_NE(lForm, nullptr);
    TfrDefault& lFound = Frame(*lForm, "FOUND");
    TcMetadataset& lCustomers = *lFound.Handler()->MDS();
    const std::vector<std::string> lExpected =
        Keys("SELECT ID FROM Customer WHERE UPPER(Name) LIKE 'CUSTOMER 1%' AND UPPER(City) LIKE 'LEI%' "
             "ORDER BY ID");
    ASSERT_GT(lExpected.size(), 2u);
    TMessageAnswerer lAnswers;

    std::vector<std::string> lListed;
    QString lCounter;
    WhenDialog<TfSearch>([&](TfSearch& aSearch) {
        TcSearchWin& lSearch = aSearch.SearchObj();
        Type(Condition(lSearch, "NAME"), "Customer 1");
        Type(Condition(lSearch, "CITY"), "lei");
        EXPECT_FALSE(aSearch.ShowSecondairyButton().isVisible()) << "all conditions are main ones";
        Screenshot(aSearch, "vorlane_search_dialog.png");
        WhenDialog<TfSearchResult>([&](TfSearchResult& aResult) {
            TcMetadataset& lResult = *lSearch.ResultMDS();
            lListed = Rows(lResult);
            aResult.UpdateCounter();
            lCounter = aResult.CounterText();
            Screenshot(aResult, "vorlane_search_result.png");
            QTest::mouseClick(&aResult.SelectAllButton(), Qt::LeftButton);
        });
        QTest::mouseClick(&aSearch.ExecButton(), Qt::LeftButton);
    });
    lFound.Nav()->UpdateActions();
    ClickNavigator(lFound, "Search");
    ASSERT_TRUE(WaitFor([&] { return !lListed.empty(); }));
    EXPECT_EQ(lListed, lExpected);
    EXPECT_EQ(lCounter, QString("1 / %1").arg(lExpected.size()));
    ASSERT_TRUE(WaitFor([&] { return lCustomers.Active() && Rows(lCustomers) == lExpected; }))
        << "the frame shows the rows chosen";

    // nothing found: the user is told
    EXPECT_TRUE(lAnswers.Texts.empty()) << lAnswers.Texts.front();
    WhenDialog<TfSearch>([&](TfSearch& aSearch) {
        TcSearchWin& lSearch = aSearch.SearchObj();
        Type(Condition(lSearch, "NAME"), "Nobody");
        QTest::mouseClick(&aSearch.ExecButton(), Qt::LeftButton);
    });
    ClickNavigator(lFound, "Search");
    ASSERT_TRUE(WaitFor([&] { return !lAnswers.Texts.empty(); }));
    EXPECT_EQ(lAnswers.Texts.front(), "No Customer found");
    EXPECT_EQ(Rows(lCustomers), lExpected) << "the rows shown stay";
}

TEST_F(ViewsTest, AStatusViewColoursALateRowSortsAndRefusesAnActionOnARowDeletedMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TMessageAnswerer lAnswers;
    TfDefault* lForm = OpenWindow<TfDefault>("Planning", "Jobs");
    ASSERT_NE(lForm, nullptr);
    ASSERT_EQ(lForm->Frames().size(), 1u);
    auto& lFrame = dynamic_cast<TfrStatusView&>(*lForm->Frames().front());
    TcStatusViewFrameHandler& lHandler = lFrame.StatusHandler();
    TcMetadataset& lJobs = *lHandler.MDS();
    ASSERT_TRUE(WaitFor([&] { return lJobs.Active() && lJobs.RecordCount() > 0; }));
    EXPECT_EQ(lFrame.CounterText().toStdString().substr(0, 5), "1 / (") << "not all rows read yet";
    lJobs.Last(); // every row read: the count is known
    lJobs.First();
    ASSERT_EQ(lJobs.RecordCount(), 40);
    TcDBGrid& lGrid = lFrame.Grid();
    const auto lColumn = [&](const char* aField) {
        for (size_t i = 0; i < lGrid.ColumnInfos().size(); ++i)
            if (lGrid.ColumnInfos()[i]->Fieldname == aField) return static_cast<int>(i);
        return -1;
    };
    const int lDays = lColumn("DAYS_ACTION");
    ASSERT_GE(lDays, 0);
    // job 5 is late (its deadline three days ago), job 3 on time, job 7 without deadline
    const auto lCellBrush = [&](int aRow) {
        return lGrid.model()->index(aRow, lDays).data(Qt::BackgroundRole).value<QColor>();
    };
    EXPECT_EQ(lCellBrush(4), DesktopColor(lHandler.Colors().State[lsWrong]));
    EXPECT_EQ(lCellBrush(2), DesktopColor(lHandler.Colors().State[lsOK]));
    EXPECT_FALSE(lCellBrush(6).isValid());
    EXPECT_EQ(lFrame.CounterText(), "1 / 40");
    Screenshot(*lForm->parentWidget(), "vorlane_status_view.png");

    // a title click sorts by the column, with Shift descending
    const int lSubject = lColumn("SUBJECT");
    const QHeaderView& lHeader = *lGrid.horizontalHeader();
    const QPoint lAt(lHeader.sectionViewportPosition(lSubject) + 5, lHeader.height() / 2);
    QTest::mouseClick(lHeader.viewport(), Qt::LeftButton, Qt::ShiftModifier, lAt);
    ASSERT_TRUE(WaitFor([&] { return lJobs.Active() && lJobs.RecordCount() > 0; }));
    EXPECT_EQ(Rows(lJobs).front(), "40");
    QTest::mouseClick(lHeader.viewport(), Qt::LeftButton, Qt::NoModifier, lAt);
    ASSERT_TRUE(WaitFor([&] { return lJobs.Active() && lJobs.RecordCount() > 0; }));
    EXPECT_EQ(Rows(lJobs).front(), "1");

    // Space selects; the title counts the selection
    lGrid.setFocus();
    QTest::keyClick(&lGrid, Qt::Key_Space);
    EXPECT_EQ(lFrame.CounterText(), QString("1 - %1 / 40").arg(lJobs.RecNo()));

    // another user deletes the current row: its action is refused with the reason
    ASSERT_TRUE(lJobs.LocateKey("12"));
    Execute("DELETE FROM Job WHERE ID = 12");
    QPushButton* lCheck = nullptr;
    for (QPushButton* lButton : lFrame.findChildren<QPushButton*>())
        if (lButton->text().remove('&') == "Check job") lCheck = lButton;
    ASSERT_NE(lCheck, nullptr);
    EXPECT_TRUE(lAnswers.Texts.empty()) << lAnswers.Texts.front();
    QTest::mouseClick(lCheck, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !lAnswers.Texts.empty(); }));
    EXPECT_EQ(lAnswers.Texts.front(),
              "The selected line has been removed from the statusview due to actions of other users.");
    EXPECT_EQ(lJobs.KeyValue(), "12") << "the window keeps its place";
    // on a row that still exists the action runs
    lAnswers.Texts.clear();
    ASSERT_TRUE(lJobs.LocateKey("13"));
    QTest::mouseClick(lCheck, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !lAnswers.Texts.empty(); }));
    EXPECT_EQ(lAnswers.Texts.front().substr(0, 28), "Job Job 13: its deadline is ") << lAnswers.Texts.front();
}

// The overview counts the rows of every marked status view by its deadlines
// as the same classification in SQL does, per stage and per action; a status
// view marked only for actions is not in the stage table.
TEST_F(ViewsTest, TheStatusOverviewCountsTheMarkedStatusViewsByTheirDeadlines) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TMessageAnswerer lAnswers;
    Activate();
    fMain->StatusOverviewAction().trigger();
    TfStatusViews* lWindow = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
            if (auto* lCandidate = dynamic_cast<TfStatusViews*>(lSub->widget());
                lCandidate && lCandidate->InitAfterShowDone())
                lWindow = lCandidate;
        return lWindow != nullptr;
    }));
    // noon today: the counts do not depend on the hour the test runs
    lWindow->SetClock([] { return std::floor(Now()) + 0.5; });
    lWindow->Refresh();
    const std::string lNoon = "(CAST(CURRENT_DATE AS TIMESTAMP) + 0.5)";
    const auto lCounts = [&](const std::string& aColumnOfRow, const std::string& aTable) {
        std::vector<std::string> lRow;
        for (int c = 0; c < 4; ++c)
            lRow.push_back(
                Keys("SELECT COUNT(*) FROM " + aTable + " WHERE " + aColumnOfRow + " = " + std::to_string(c))
                    .front());
        return lRow;
    };
    const auto lShown = [](QTableWidget& aTable, int aRow) {
        std::vector<std::string> lRow;
        for (int c = 1; c <= 4; ++c)
            lRow.push_back(aTable.item(aRow, c) ? aTable.item(aRow, c)->text().toStdString() : "<none>");
        return lRow;
    };
    const std::string lAction =
        "(CASE WHEN Deadline IS NULL THEN 0 WHEN " + lNoon + " <= Deadline + 1 THEN 1 ELSE 3 END)";
    const std::string lStage =
        "(CASE WHEN Stage1 IS NULL AND Stage2 IS NULL THEN 0 WHEN Stage2 IS NULL THEN 3 "
        "WHEN Stage1 IS NULL THEN IIF(" +
        lNoon + " <= Stage2 + 1, 1, 3) WHEN " + lNoon + " <= Stage1 + 1 THEN 1 WHEN " + lNoon +
        " <= Stage2 + 1 THEN 2 ELSE 3 END)";
    const std::string lOrders = "(IIF(" + lNoon + " <= OrderDate + 365, 1, 3))";
    QTableWidget& lStageTable = lWindow->StageTable();
    QTableWidget& lActionTable = lWindow->ActionTable();
    ASSERT_EQ(lWindow->StageItems().size(), 1u);
    ASSERT_EQ(lWindow->ActionItems().size(), 2u);
    EXPECT_EQ(lStageTable.item(1, 0)->text(), "Jobs");
    EXPECT_EQ(lShown(lStageTable, 1), lCounts(lStage, "Job"));
    EXPECT_EQ(lActionTable.item(1, 0)->text(), "Jobs");
    EXPECT_EQ(lShown(lActionTable, 1), lCounts(lAction, "Job"));
    EXPECT_EQ(lActionTable.item(2, 0)->text(), "Recent orders");
    EXPECT_EQ(lShown(lActionTable, 2), lCounts(lOrders, "Orders"));
    EXPECT_EQ(lStageTable.item(1, 4)->background().color(),
              DesktopColor(fMain->Session().SG().StateWrongColor()));
    Screenshot(*lWindow->parentWidget(), "vorlane_status_overview.png");
    lWindow->Pages().setCurrentIndex(3);
    QTest::qWait(50);
    Screenshot(*lWindow->parentWidget(), "vorlane_status_overview_chart.png");

    // the chart prints in landscape with the moment of printing after its
    // title, which it gets back afterwards; a table tab prints nothing
    const QString lPdf = QString(VOR_TEST_OUTPUT) + "/vorlane_status_overview_chart.pdf";
    QFile::remove(lPdf);
    {
        QPrinter lPrinter(QPrinter::HighResolution);
        lPrinter.setOutputFormat(QPrinter::PdfFormat);
        lPrinter.setOutputFileName(lPdf);
        ASSERT_TRUE(lWindow->PrintAction().isEnabled());
        ASSERT_TRUE(lWindow->PrintTo(lPrinter));
    }
    EXPECT_EQ(lWindow->ActionChart().chart()->title(), "Status overzicht (Actie)");
    const auto lRun = [](const QString& aProgram, const QStringList& aArguments) {
        QProcess lProcess;
        lProcess.start(aProgram, aArguments);
        lProcess.waitForFinished(30000);
        return QString::fromUtf8(lProcess.readAllStandardOutput());
    };
    const QString lText = lRun("pdftotext", {"-layout", lPdf, "-"}).simplified();
    const QString lPrinted = QStr(FormatDateTime("dd mmmm yyyy", std::floor(Now())));
    EXPECT_TRUE(lText.contains("Status overzicht (Actie) " + lPrinted + " 12:00")) << lText.toStdString();
    for (const char* lShown : {"Aantal", "1 - Jobs", "2 - Recent orders", "Te laat", "Kritiek", "Goed"})
        EXPECT_TRUE(lText.contains(QString::fromUtf8(lShown))) << lShown << ": " << lText.toStdString();
    const QString lInfo = lRun("pdfinfo", {lPdf});
    const QRegularExpressionMatch lSize =
        QRegularExpression(R"(Page size:\s+([0-9.]+) x ([0-9.]+))").match(lInfo);
    ASSERT_TRUE(lSize.hasMatch()) << lInfo.toStdString();
    EXPECT_GT(lSize.captured(1).toDouble(), lSize.captured(2).toDouble()) << "landscape";
    EXPECT_TRUE(lInfo.contains(QRegularExpression("Pages:\\s+1\\b"))) << lInfo.toStdString();
    lWindow->Pages().setCurrentIndex(0);
    EXPECT_FALSE(lWindow->PrintAction().isEnabled());
    {
        QPrinter lPrinter(QPrinter::HighResolution);
        lPrinter.setOutputFormat(QPrinter::PdfFormat);
        lPrinter.setOutputFileName(lPdf + ".table");
        EXPECT_FALSE(lWindow->PrintTo(lPrinter));
    }
    EXPECT_FALSE(QFile::exists(lPdf + ".table"));

    // a double click on a table row opens that status view
    lWindow->Pages().setCurrentIndex(1);
    lActionTable.setCurrentCell(2, 0);
    ASSERT_TRUE(lWindow->ActivateAction().isEnabled());
    lWindow->ActivateAction().trigger();
    EXPECT_TRUE(WaitFor([&] {
        for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
            if (auto* lForm = dynamic_cast<TfDefault*>(lSub->widget()); lForm && lForm->InitAfterShowDone())
                return lForm->windowTitle() == "Recent orders";
        return false;
    }));
    EXPECT_TRUE(lAnswers.Texts.empty()) << lAnswers.Texts.front();
    // the deadline itself still counts as on time
    const TDateTime lMoment = 46000.25;
    EXPECT_EQ(ActionStateColumn(&lMoment, lMoment), 1);
}

// The handheld menu: the application menu as pages of links; a sub-menu's
// page has its caption and a way back; a link of another kind is refused;
// the user cannot close it.
TEST_F(ViewsTest, TheHandheldMenuShowsTheMenuAsPagesOfLinks) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TMessageAnswerer lAnswers;
    TfHandHeldMenu* lMenu = ShowHandHeldMenu(fMain->Session(), nullptr);
    ASSERT_NE(lMenu, nullptr);
    const auto lPage = [&] { return lMenu->Lines().join("\n").toStdString(); };
    EXPECT_EQ(lMenu->Lines().front(), "<br><p class=\"menucaption\">");
    EXPECT_NE(lPage().find(">Planning</a>"), std::string::npos) << lPage();
    EXPECT_EQ(lPage().find("Terug"), std::string::npos) << "no way back at the top";
    EXPECT_NE(lMenu->CSS().find(".menuitem {font-family: "), std::string::npos);
    // a sub-menu's page
    QAction* lPlanning = nullptr;
    for (QAction* lTop : fMain->menuBar()->actions())
        if (lTop->menu() && lTop->menu()->title() == "Planning") lPlanning = lTop;
    ASSERT_NE(lPlanning, nullptr);
    const std::string lTopPage = lPage();
    const size_t lAt = lTopPage.find(">Planning</a>");
    const size_t lHref = lTopPage.rfind("MENUITEM:", lAt);
    const std::string lLink = lTopPage.substr(lHref, lTopPage.find('"', lHref) - lHref);
    lMenu->HandleLink(lLink);
    EXPECT_EQ(lMenu->Lines().value(1), "Planning");
    EXPECT_NE(lPage().find(">Plan a visit</a>"), std::string::npos) << lPage();
    EXPECT_NE(lPage().find(">Terug</a>"), std::string::npos) << lPage();
    Screenshot(*lMenu->parentWidget(), "vorlane_handheld_menu.png");
    // back to the top; a number of no item is ignored; another kind of link is refused
    lMenu->HandleLink("BACK:" + lLink.substr(9));
    EXPECT_EQ(lPage(), lTopPage);
    lMenu->HandleLink("MENUITEM:99999");
    EXPECT_EQ(lPage(), lTopPage);
    try {
        lMenu->HandleLink("HTTP://example.org");
        ADD_FAILURE() << "an unknown link was followed";
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Unhandled URL.");
    }
    lMenu->parentWidget()->close();
    QTest::qWait(20);
    EXPECT_EQ(fMain->MdiArea().subWindowList().size(), 1) << "the user cannot close the menu";
    EXPECT_TRUE(lAnswers.Texts.empty()) << lAnswers.Texts.front();
}

} // namespace
} // namespace vor::test
