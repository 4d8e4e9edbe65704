// The grid over a form metadataset on a real embedded database: a table of a
// million rows opens without reading them, scrolls page by page, jumps to
// its end and edits a cell there; the current row's colours, the columns'
// stored widths and the Escape question.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls_fixture.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/style_guide_win.hpp"

namespace vor {
namespace {

//! Resident memory of this process in MB.
double ResidentMB() {
    std::ifstream lStatm("/proc/self/statm");
    long lPages = 0;
    long lResident = 0;
    lStatm >> lPages >> lResident;
    return static_cast<double>(lResident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

//! Records the questions and answers them as told.
class TAskingPresenter : public TcHeadlessPresenter {
public:
    bool MessageDialogConfirmation(const std::string& aMessage) override {
        Asked.push_back(aMessage);
        return Answer;
    }
    std::vector<std::string> Asked;
    bool Answer = false;
};

class GridTest : public test::ControlsFixture {
protected:
    std::vector<std::string> BigTableRows() const override {
        return {
            "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8004, 'BIGROWS', 'Big row', "
            "'Big rows')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8061, 8004, 1, 'ID', "
            "'Id')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8062, 8004, "
            "2, "
            "'NAME', 'Name', 'Y')",
            "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8024, "
            "'PK_BIGROWS', "
            "8004, 'Y', 'Y')",
            "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8034, 8024, 8061, 1)",
        };
    }
    //! BigRows with aCount rows: ID 1..aCount, NAME "Row <ID>".
    void MakeBigRows(int aCount) {
        auto lDb = Database->Connect();
        lDb->ExecSQL("CREATE TABLE BigRows (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20) NOT NULL)");
        lDb->ExecSQL("GRANT ALL ON BigRows TO Application");
        lDb->Transaction().Commit();
        lDb->ExecSQL(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(aCount) +
            ") DO BEGIN INSERT INTO BigRows (ID, Name) VALUES (:i, 'Row ' || :i); i = i + 1; END END");
        lDb->Transaction().Commit();
    }
    //! A grid over the dataset in a shown window.
    TcDBGrid& ShowGrid(TcFormMetaDataset& aDataset) {
        fGrid = new TcDBGrid(&fWindow, &aDataset, &Session->CT());
        int lDx = 0;
        int lDy = 0;
        aDataset.SetGridProperties(fWindow, *fGrid, nullptr, lDx, lDy);
        EXPECT_EQ(lDy, 0) << "without a frame definition the caller picks the height";
        fGrid->setGeometry(0, 0, std::max(lDx + 20, 300), 400);
        fWindow.resize(fGrid->size());
        fWindow.show();
        QApplication::setActiveWindow(&fWindow);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&fWindow));
        return *fGrid;
    }

    TAskingPresenter fPresenter;
    TcDBGrid* fGrid = nullptr;
};

TEST_F(GridTest, AMillionRowsOpenAtOnceScrollAndEditAtTheEnd) {
    constexpr int cRows = 1000000;
    MakeBigRows(cRows);
    auto lBig = FormDataset("BigRows", "SELECT ID, Name FROM BigRows");
    TcDBGrid& lGrid = ShowGrid(*lBig);
    const double lBefore = ResidentMB();
    const auto lStart = std::chrono::steady_clock::now();
    lBig->Open();
    QApplication::processEvents();
    const double lOpenMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lStart).count();
    const int lFirstRows = lGrid.Model().KnownRows();
    EXPECT_GT(lFirstRows, 10) << "the first page is there";
    EXPECT_LT(lFirstRows, 2000) << "not every row was read";
    EXPECT_EQ(lGrid.model()->index(0, 1).data().toString(), "Row 1");

    // Scrolling to the bottom reads the next page, and only that.
    lGrid.verticalScrollBar()->setValue(lGrid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    const int lScrolledRows = lGrid.Model().KnownRows();
    EXPECT_GT(lScrolledRows, lFirstRows);
    EXPECT_LE(lScrolledRows, lFirstRows + 2 * TcDBGridModel::cPageSize);
    const double lScrolledMB = ResidentMB();

    // Ctrl+End is the true end: the last of the million rows is current.
    lGrid.setFocus();
    QTest::keyClick(&lGrid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(lGrid.Model().KnownRows(), cRows);
    EXPECT_EQ(lGrid.Row(), cRows - 1);
    EXPECT_EQ(lBig->KeyValue(), std::to_string(cRows));
    const double lEndMB = ResidentMB();

    // The cell's editor is the column's control; Enter writes the field.
    lGrid.setCurrentIndex(lGrid.model()->index(cRows - 1, 1));
    QTest::keyClick(&lGrid, Qt::Key_F2);
    auto* lColumn = dynamic_cast<TcColumnInfoWin*>(lBig->FindColumnByFieldName("NAME"));
    ASSERT_NE(lColumn, nullptr);
    auto* lEditor = dynamic_cast<TmiEdit*>(lGrid.Control(*lColumn));
    ASSERT_NE(lEditor, nullptr);
    ASSERT_TRUE(lEditor->isVisible());
    EXPECT_EQ(lEditor->text(), "Row 1000000");
    lEditor->selectAll();
    QTest::keyClicks(lEditor, "Last one");
    EXPECT_EQ(lBig->State(), dsEdit);
    QTest::keyClick(lEditor, Qt::Key_Return);
    QApplication::processEvents(); // the view ends the edit through a queued call
    EXPECT_FALSE(lEditor->isVisible());
    EXPECT_EQ(lGrid.model()->index(cRows - 1, 1).data().toString(), "Last one");
    lBig->Post();
    lBig->CT().Commit();
    EXPECT_EQ(Rows("SELECT Name FROM BigRows WHERE ID = 1000000").front(), "Last one");
    std::cout << "[ NOTE     ] 1,000,000 rows: open " << lOpenMs << " ms with " << lFirstRows
              << " rows read; resident memory " << lBefore << " MB before open, " << lScrolledMB
              << " MB after a scroll (" << lScrolledRows << " rows), " << lEndMB
              << " MB with every row read\n";
}

TEST_F(GridTest, TheCurrentRowShowsTheColumnColoursAndEscapeAsksBeforeCancelling) {
    auto lProducts = Products();
    TcDBGrid& lGrid = ShowGrid(*lProducts);
    lProducts->Open();
    QApplication::processEvents();
    const TcStyleGuide& lSG = Session->SG();
    // Titles and widths from the columns; a memo column's title names its key.
    ASSERT_EQ(lGrid.ColumnInfos().size(), 5U);
    EXPECT_EQ(lGrid.model()->headerData(4, Qt::Horizontal).toString(), "Notes [F2]");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lGrid.columnWidth(i), lGrid.ColumnWidths()[static_cast<size_t>(i)]) << i;
    // Required NAME on the current row, no colour on the others.
    EXPECT_EQ(lGrid.model()->index(0, 2).data(Qt::BackgroundRole).value<QColor>(),
              DesktopColor(lSG.FieldRequiredColor()));
    EXPECT_FALSE(lGrid.model()->index(1, 2).data(Qt::BackgroundRole).isValid());
    lGrid.setCurrentIndex(lGrid.model()->index(2, 2));
    EXPECT_EQ(lProducts->RecNo(), 3) << "the view's row moves the dataset";
    fWindow.grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/grid.png"));
    EXPECT_EQ(lGrid.model()->index(2, 2).data(Qt::BackgroundRole).value<QColor>(),
              DesktopColor(lSG.FieldRequiredColor()));

    // A dragged width stays; reopening the dataset brings the stored one back.
    const int lStored = lGrid.columnWidth(2);
    lGrid.setColumnWidth(2, lStored + 40);
    lGrid.ApplySelected();
    EXPECT_EQ(lGrid.columnWidth(2), lStored + 40);
    lProducts->Close();
    lProducts->Open();
    EXPECT_EQ(lGrid.columnWidth(2), lStored);

    // Escape in browse state asks nothing; in edit mode No keeps the edit.
    Session->SetPresenter(&fPresenter);
    lGrid.setFocus();
    QTest::keyClick(&lGrid, Qt::Key_Escape);
    EXPECT_TRUE(fPresenter.Asked.empty());
    lProducts->Edit();
    lProducts->FieldByName("NAME").SetAsString("Changed");
    QTest::keyClick(&lGrid, Qt::Key_Escape);
    EXPECT_EQ(fPresenter.Asked, std::vector<std::string>{"Cancel modifications?"});
    EXPECT_EQ(lProducts->State(), dsEdit);
    fPresenter.Answer = true;
    QTest::keyClick(&lGrid, Qt::Key_Escape);
    EXPECT_EQ(lProducts->State(), dsBrowse);
    EXPECT_EQ(lProducts->FieldByName("NAME").AsString(), "Washer M6");
}

} // namespace
} // namespace vor
