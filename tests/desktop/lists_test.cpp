// The quick-find selection and the exchange lists, as a user types, clicks
// and drags in them.
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

#include "desktop/desktop_test_support.hpp"
#include "desktop/exchange_lists.hpp"
#include "desktop/quick_find.hpp"

namespace vor {
namespace {

using test::Child;
using test::WhenModal;

// Drives the quick-find dialog and the two-list exchange panel with key presses, clicks and drops,
// and checks what they list and hand back. A dialog that runs modally blocks its caller, so those
// tests register a WhenModal callback first; it acts on the open window and ends it, and the
// checks on the result follow the call. The panel tests work on a TmExchangePanel directly. Listed
// reads the rows through the list's model, so it returns what the current filter leaves, in
// display order, and an empty vector for no rows.
std::vector<std::string> Listed(TfQuickFindSelection& aDialog) {
    std::vector<std::string> lTexts;
    QAbstractItemModel* lModel = aDialog.lbSelection()->model();
    for (int i = 0; i < lModel->rowCount(); ++i)
        lTexts.push_back(StdStr(lModel->index(i, 0).data().toString()));
    return lTexts;
}

TEST(QuickFind, TypedLettersMatchAnywhereWithoutRegardToCase) {
    TfQuickFindSelection lDialog(nullptr, nullptr);
    WhenModal([&](QWidget&) {
        // With the list held back, the title shows the total in brackets; once a filter has run it
        // shows the number of matches without them.
        EXPECT_EQ(lDialog.pnlMain()->TitleStrRight(), QStringLiteral("(4)"));
        EXPECT_TRUE(Listed(lDialog).empty()); // nothing listed before a filter
        QTest::keyClicks(lDialog.eSelection(), "AM");
        QTest::keyClick(lDialog.eSelection(), Qt::Key_Return);
        EXPECT_EQ(Listed(lDialog), (std::vector<std::string>{"Amsterdam", "Rotterdam"}));
        EXPECT_EQ(lDialog.pnlMain()->TitleStrRight(), QStringLiteral("2"));
        lDialog.eSelection()->setText("ERP");
        QTest::keyClick(lDialog.eSelection(), Qt::Key_Return);
        EXPECT_EQ(Listed(lDialog), (std::vector<std::string>{"Antwerp"}));
        lDialog.eSelection()->clear();
        QTest::keyClick(lDialog.eSelection(), Qt::Key_Return); // an empty filter lists all
        EXPECT_EQ(Listed(lDialog).size(), 4u);
        // All four rows are listed here, so one step down lands on Antwerp, row 1, and Return in
        // the list accepts it.
        QTest::keyClick(lDialog.eSelection(), Qt::Key_Down); // to the list, one down
        QTest::keyClick(lDialog.lbSelection(), Qt::Key_Return);
    });
    // The false keeps the list empty until a filter is applied; the next test passes true and
    // finds its rows at once. The strings carry no keys, so each one's position stands in as its
    // value: Antwerp gives 1.
    EXPECT_TRUE(lDialog.Execute("Cities", "City", false,
                                std::vector<std::string>{"Amsterdam", "Antwerp", "Gent", "Rotterdam"}));
    EXPECT_EQ(lDialog.SelectedValue(), "1"); // the string's index
}

TEST(QuickFind, ACancelledDialogSelectsNothing) {
    TfQuickFindSelection lDialog(nullptr, nullptr);
    WhenModal([&](QWidget&) {
        EXPECT_EQ(Listed(lDialog).size(), 2u); // shown at once
        EXPECT_TRUE(lDialog.acOK()->isEnabled());
        lDialog.acCancel()->click();
    });
    EXPECT_FALSE(lDialog.Execute("Cities", "City", true, std::vector<std::string>{"Amsterdam", "Gent"}));
    EXPECT_EQ(lDialog.SelectedValue(), "");
}

TEST(QuickFind, TenThousandRowsNarrowAsLettersAreTyped) {
    TfQuickFindSelection lDialog(nullptr, nullptr);
    for (int i = 0; i < 10000; ++i)
        lDialog.AddEntry(std::to_string(i), "Customer " + std::to_string(i));
    lDialog.Prepare("Customers", "Customer", true);
    EXPECT_EQ(Listed(lDialog).size(), 10000u);
    // The prefix holds no digit, so only the number can match. Of the 10000 numbers, padded to
    // four digits, 9^4 = 6561 hold no 9, which leaves 3439; 999 occurs in ten of the form 999x and
    // ten of the form x999, with 9999 in both, so 19.
    const std::pair<const char*, size_t> cSteps[] = {{"9", 3439}, {"99", 280}, {"999", 19}, {"9999", 1}};
    std::string lTyped;
    for (const auto& [lKey, lCount] : cSteps) {
        lDialog.eSelection()->setText(QString::fromUtf8(lKey));
        lDialog.Filter();
        EXPECT_EQ(Listed(lDialog).size(), lCount) << lKey;
    }
    EXPECT_EQ(Listed(lDialog), std::vector<std::string>{"Customer 9999"});
}

TEST(ExchangeLists, SelectedItemsMoveOverInOrderAndTheLastIsSelected) {
    TmExchangePanel lPanel;
    lPanel.SetAvailableItems(TStringList{"one", "two", "three", "four", "five"});
    lPanel.lbAvailable->item(1)->setSelected(true);
    lPanel.lbAvailable->item(3)->setSelected(true);
    lPanel.btnAddItem->click();
    EXPECT_EQ(lPanel.UsedItems().CommaText(), "two,four");
    EXPECT_EQ(lPanel.AvailableItems().CommaText(), "one,three,five");
    // two lands on row 0 and four on row 1; the last one moved becomes current, and the state of
    // the up and down buttons follows from that row.
    EXPECT_EQ(lPanel.lbUsed->currentRow(), 1);
    EXPECT_TRUE(lPanel.lbUsed->item(1)->isSelected());
    // the last item current: down is disabled, up enabled; the first: the other way round
    EXPECT_FALSE(lPanel.btnDown->isEnabled());
    EXPECT_TRUE(lPanel.btnUp->isEnabled());
    lPanel.btnUp->click();
    EXPECT_EQ(lPanel.UsedItems().CommaText(), "four,two");
    EXPECT_FALSE(lPanel.btnUp->isEnabled());
    EXPECT_TRUE(lPanel.btnDown->isEnabled());
    lPanel.btnRemoveAll->click();
    EXPECT_EQ(lPanel.UsedItems().Count(), 0);
    // Items taken back are appended in the order they had in the used list, not returned to their
    // old places.
    EXPECT_EQ(lPanel.AvailableItems().CommaText(), "one,three,five,four,two");
    EXPECT_FALSE(lPanel.btnRemoveAll->isEnabled());
    EXPECT_THROW(lPanel.GetItems(2), EInternal);
}

TEST(ExchangeLists, DroppingWithinTheUsedListReorders) {
    TmExchangePanel lPanel;
    lPanel.SetUsedItems(TStringList{"a", "b", "c", "d", "e"});
    lPanel.lbUsed->item(1)->setSelected(true); // b
    lPanel.lbUsed->item(3)->setSelected(true); // d
    // The drop position counts rows as they stand before the move: 5 is behind e, and once b and d
    // are taken out they go in after the three items left.
    lPanel.lbUsed->DropSelected(*lPanel.lbUsed, 5);
    EXPECT_EQ(lPanel.UsedItems().CommaText(), "a,c,e,b,d");
    lPanel.lbUsed->SelectItem(4); // d
    lPanel.lbUsed->DropSelected(*lPanel.lbUsed, 0);
    EXPECT_EQ(lPanel.UsedItems().CommaText(), "d,a,c,e,b");
    EXPECT_EQ(lPanel.lbUsed->currentRow(), 0);
    // from the other list, onto an item's place
    lPanel.SetAvailableItems(TStringList{"x"});
    lPanel.lbAvailable->SelectItem(0);
    lPanel.lbUsed->DropSelected(*lPanel.lbAvailable, 2);
    EXPECT_EQ(lPanel.UsedItems().CommaText(), "d,a,x,c,e,b");
}

TEST(ExchangeLists, WithoutTransferButtonsTheListsTakeTheirColumn) {
    TmExchangePanel lPanel;
    lPanel.resize(340, 160);
    const int lWith = lPanel.lbUsed->width();
    lPanel.SetHasTransfer(false);
    EXPECT_EQ(lWith, 149);                  // (340 - 41) / 2
    EXPECT_EQ(lPanel.lbUsed->width(), 170); // (340 - 41 + 41) / 2
    EXPECT_EQ(lPanel.lbAvailable->x(), 0);
    EXPECT_EQ(lPanel.lbUsed->x() + lPanel.lbUsed->width(), 340);
    const int lHeightWithUpDown = lPanel.lbUsed->height();
    lPanel.SetHasUpDown(false);
    EXPECT_EQ(lPanel.lbUsed->height(), lHeightWithUpDown + 25 + 8);
}

TEST(ExchangeLists, TheDialogHandsBackWhatWasChosenOrEverythingOnCancel) {
    int lFirst = 1, lSecond = 2;
    TStringList lOptions;
    lOptions.AddObject("Name", &lFirst);
    lOptions.AddObject("City", &lSecond);
    TStringList lSelected{"Code"};
    WhenModal([](QWidget& aModal) {
        auto& lPanel = Child<TmExchangePanel>(aModal, "ExchangePanel");
        EXPECT_EQ(lPanel.CaptionUsed(), QStringLiteral("Selected"));
        // Row 1 of the available list is City; it is added behind Code, which was selected from
        // the start.
        lPanel.lbAvailable->SelectItem(1);
        lPanel.btnAddItem->click();
        Child<QPushButton>(aModal, "OK").click();
    });
    EXPECT_TRUE(InputExchangeList("Columns", "Choose the columns", lOptions, lSelected));
    EXPECT_EQ(lSelected.CommaText(), "Code,City");
    EXPECT_EQ(lSelected.Objects(1), &lSecond); // objects travel with their items
    EXPECT_EQ(lOptions.CommaText(), "Name");

    WhenModal([](QWidget& aModal) { QTest::keyClick(&aModal, Qt::Key_Escape); });
    EXPECT_FALSE(InputExchangeList("Columns", "Choose", lOptions, lSelected));
    // Cancelling does not restore the lists passed in: the selected list is emptied and its items
    // are appended to the options.
    EXPECT_EQ(lSelected.Count(), 0);
    EXPECT_EQ(lOptions.CommaText(), "Name,Code,City");
}

} // namespace
} // namespace vor
