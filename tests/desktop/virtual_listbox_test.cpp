// The output list as program output and a user meet it: long lines cut into
// rows, a length limit, following the end, selecting and copying rows.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

#include "desktop/desktop_texts.hpp"
#include "desktop/virtual_listbox.hpp"

namespace vor {
namespace {

// Feeds text to a virtual list box and checks what comes out: the stored output lines, the rows
// they are drawn as, and the state left by scrolling, selecting and key presses. Lines and rows
// are counted apart, since one wrapped line takes several rows. Each test makes its own list,
// sized and shown first, because the row width, the visible row count and the scroll range depend
// on the laid-out widget. User input is played through the scroll bar and through mouse and key
// events, and results are read from the list, its callbacks or a grabbed image.
struct TShownList {
    TmVirtualListbox List;
    TShownList(int aWidth = 420, int aHeight = 200) {
        List.resize(aWidth, aHeight);
        List.show();
        // Lets the pending show and resize events be handled, so that the geometry is settled
        // before a test adds lines.
        QApplication::processEvents();
    }
};

// Measures in the list's own font, so the result is in the same pixels as MaxTextWidth.
int RowWidth(TmVirtualListbox& aList, int32_t aRow) {
    return QFontMetrics(aList.font()).horizontalAdvance(QStr(aList.DrawLine(aRow)));
}

TEST(VirtualListbox, ALineOfWordsBreaksAfterABlankInTheSecondHalfOfARow) {
    TShownList lShown;
    TmVirtualListbox& lList = lShown.List;
    std::string lLine;
    // One round of the three words is 6 + 3 + 12 = 21 characters. Fourteen rounds make 294 and the
    // next "alpha " brings it to exactly 300, so the line ends in a blank.
    for (int i = 0; lLine.size() < 300; ++i)
        lLine += (i % 3 == 0 ? "alpha " : i % 3 == 1 ? "be " : "gamma-delta ");
    lLine.resize(300);
    lList.AddOutputLine(lLine);
    ASSERT_EQ(lList.OutputLineCount(), 1);
    ASSERT_GT(lList.DrawLineCount(), 2);
    std::string lJoined;
    for (int32_t r = 0; r < lList.DrawLineCount(); ++r) {
        const std::string lRow = lList.DrawLine(r);
        EXPECT_LT(RowWidth(lList, r), lList.MaxTextWidth()) << lRow;
        EXPECT_NE(lRow.front(), ' ') << "a row starts after the blanks it was cut at";
        if (r + 1 < lList.DrawLineCount()) {
            // Each full row ends after a blank: the words here are short
            // enough for one to lie in the second half of every row.
            EXPECT_EQ(lRow.back(), ' ') << lRow;
        }
        lJoined += lRow;
    }
    // The line's last character is a blank, so 299 of the 300 are expected back: blanks at a cut
    // stay at the end of their row, and only the trailing one is dropped.
    EXPECT_EQ(lJoined, lLine.substr(0, lLine.find_last_not_of(' ') + 1));
}

TEST(VirtualListbox, ALineWithoutBlanksIsCutHardWhereItStillFits) {
    TShownList lShown;
    TmVirtualListbox& lList = lShown.List;
    const std::string lLine(500, 'x');
    lList.AddOutputLine(lLine);
    ASSERT_GT(lList.DrawLineCount(), 1);
    size_t lTotal = 0;
    for (int32_t r = 0; r < lList.DrawLineCount(); ++r) {
        const std::string lRow = lList.DrawLine(r);
        EXPECT_LT(RowWidth(lList, r), lList.MaxTextWidth());
        EXPECT_LE(int32_t(lRow.size()), lList.MaxNrOfChars());
        lTotal += lRow.size();
    }
    EXPECT_EQ(lTotal, lLine.size());
    // The first row is as long as fits: one character more would not.
    const std::string lFirst = lList.DrawLine(0);
    const int lOneMore = QFontMetrics(lList.font()).horizontalAdvance(QStr(lFirst + "x"));
    // Either limit may end the row, the number of characters or the width. A row must stay below
    // MaxTextWidth, so reaching it exactly already counts as not fitting.
    EXPECT_TRUE(int32_t(lFirst.size()) == lList.MaxNrOfChars() || lOneMore >= lList.MaxTextWidth());
}

TEST(VirtualListbox, WithoutWrappingALineIsOneRowAndNewLinesSplit) {
    TShownList lShown;
    TmVirtualListbox& lList = lShown.List;
    lList.SetWrapLines(false);
    // Both "\r\n" and "\n" end a line, and the newline at the very end opens no fourth one.
    lList.AddOutputLine(std::string(500, 'y') + "\r\nsecond\nthird\n");
    EXPECT_EQ(lList.OutputLineCount(), 3);
    EXPECT_EQ(lList.DrawLineCount(), 3);
    EXPECT_EQ(lList.DrawLine(2), "third");
    lList.AddOutputLine("");
    EXPECT_EQ(lList.OutputLineCount(), 3) << "an empty text has no lines";
    // Switching wrapping on lays out the lines already stored: the 500 characters now need several
    // rows, though no text was added.
    lList.SetWrapLines(true);
    EXPECT_GT(lList.DrawLineCount(), 3);
}

TEST(VirtualListbox, TheLengthLimitCutsBackBelowItAndHandsOverTheRemovedLines) {
    TShownList lShown;
    TmVirtualListbox& lList = lShown.List;
    lList.SetMaxLines(1000);
    // The threshold is how far below the limit a cut goes: 1000 - 100 leaves 900 lines.
    lList.SetMaxLinesThreshold(100);
    std::vector<std::string> lCleared;
    // The texts are copied here, because they are compared after the call that hands them over has
    // returned.
    lList.OnClearLines = [&](TmVirtualListbox&, const std::vector<TSelectedLine>& aLines) {
        for (const TSelectedLine& lLine : aLines)
            lCleared.push_back(lLine.Text);
    };
    for (int i = 1; i <= 1000; ++i)
        lList.AddOutputLine("line " + std::to_string(i));
    EXPECT_EQ(lList.OutputLineCount(), 1000);
    EXPECT_TRUE(lCleared.empty());
    lList.AddOutputLine("line 1001");
    EXPECT_EQ(lList.OutputLineCount(), 900);
    ASSERT_EQ(lCleared.size(), 101u);
    EXPECT_EQ(lCleared.front(), "line 1");
    EXPECT_EQ(lCleared.back(), "line 101");
    EXPECT_EQ(lList.OutputLine(0), "line 102");
    EXPECT_EQ(lList.DrawLineCount(), 900);
}

TEST(VirtualListbox, ScrollingUpStopsFollowingTheEndAndScrollingBackResumesIt) {
    TShownList lShown;
    TmVirtualListbox& lList = lShown.List;
    int lChanges = 0;
    lList.OnScrollLockChange = [&](TmVirtualListbox&) { ++lChanges; };
    for (int i = 0; i < 200; ++i)
        lList.AddOutputLine("output " + std::to_string(i));
    QScrollBar* lBar = lList.verticalScrollBar();
    EXPECT_EQ(lList.TopRow(), 200 - lList.VisibleRowCount()) << "the newest output is in view";
    EXPECT_FALSE(lList.ScrollLocked());

    lBar->setValue(lBar->value() - 5);
    EXPECT_TRUE(lList.ScrollLocked());
    // The callback reports changes of the lock, not scrolling: the 200 lines added before moved
    // the view without a call.
    EXPECT_EQ(lChanges, 1);
    const int32_t lTop = lList.TopRow();
    lList.AddOutputLine("more");
    EXPECT_EQ(lList.TopRow(), lTop) << "a locked list stays where the user looks";

    lBar->setValue(lBar->maximum());
    EXPECT_FALSE(lList.ScrollLocked());
    EXPECT_EQ(lChanges, 2);
    lList.AddOutputLine("and more");
    EXPECT_EQ(lList.TopRow(), lList.DrawLineCount() - lList.VisibleRowCount());
}

// A line object with a number by which a test recognises it. Clone hands the caller a new object
// of its own with the same number.
class TTaggedLine : public TmVirtualListBoxLine {
public:
    explicit TTaggedLine(int aTag = 0) : Tag(aTag) {}
    void Assign(const TmVirtualListBoxLine& aSource) override {
        // The cast is unchecked, so the source has to be a TTaggedLine too.
        Tag = static_cast<const TTaggedLine&>(aSource).Tag;
    }
    std::unique_ptr<TmVirtualListBoxLine> Clone() const override {
        return std::make_unique<TTaggedLine>(Tag);
    }
    int Tag;
};

TEST(VirtualListbox, TheWrappedRowsOfOneLineAreCopiedAsTheLine) {
    TShownList lShown;
    TmVirtualListbox& lList = lShown.List;
    lList.SetMultiSelect(true);
    lList.AddOutputLine("before");
    std::string lLong;
    for (int i = 0; i < 40; ++i)
        lLong += "word" + std::to_string(i) + " ";
    lLong.pop_back();
    lList.AddOutputLine(lLong, std::make_unique<TTaggedLine>(7));
    lList.AddOutputLine("after");
    // "before" and "after" take a row each, so five rows mean that the long line wrapped into at
    // least three.
    ASSERT_GE(lList.DrawLineCount(), 5);
    const int32_t lLast = lList.DrawLineCount() - 2; // the long line's last row

    // Click the long line's first row, shift-click its last: all of them.
    auto lRowPoint = [&](int32_t aRow) {
        // Rows are counted from the top row in view, and half a row height aims at the middle.
        // TopRow is read at each call, so the point stays right after scrolling.
        return QPoint(5, (aRow - lList.TopRow()) * lList.RowHeight() + lList.RowHeight() / 2);
    };
    // The list followed the end while lines were added; the rows to be clicked must be in view
    // first.
    lList.verticalScrollBar()->setValue(0);
    QTest::mouseClick(lList.viewport(), Qt::LeftButton, Qt::NoModifier, lRowPoint(1));
    QTest::mouseClick(lList.viewport(), Qt::LeftButton, Qt::ShiftModifier, lRowPoint(lLast));
    for (int32_t r = 1; r <= lLast; ++r)
        EXPECT_TRUE(lList.RowSelected(r)) << r;
    EXPECT_FALSE(lList.RowSelected(0));

    std::vector<TSelectedLine> lCopied = lList.SelectedLines();
    ASSERT_EQ(lCopied.size(), 1u);
    // This compares only as much as was copied, so a copy that is too short would pass here; the
    // comparison without blanks below catches it.
    EXPECT_EQ(lCopied[0].Text, lLong.substr(0, lCopied[0].Text.size()));
    std::string lWithoutBlanks = lLong, lCopiedWithout = lCopied[0].Text;
    std::erase(lWithoutBlanks, ' ');
    std::erase(lCopiedWithout, ' ');
    EXPECT_EQ(lCopiedWithout, lWithoutBlanks);
    EXPECT_EQ(static_cast<const TTaggedLine*>(lCopied[0].Line)->Tag, 7);

    // Ctrl toggles one row; lines without an object are copied row by row.
    QTest::mouseClick(lList.viewport(), Qt::LeftButton, Qt::ControlModifier, lRowPoint(0));
    lCopied = lList.SelectedLines();
    ASSERT_EQ(lCopied.size(), 2u);
    EXPECT_EQ(lCopied[0].Text, "before");
    // The count is in rows, not lines: rows 0 to lLast are selected by now.
    EXPECT_EQ(lList.ClearSelected(), lLast + 1);
    EXPECT_TRUE(lList.SelectedLines().empty());
}

TEST(VirtualListbox, TheCurrentRowIsHeldToTheRows) {
    TShownList lShown;
    TmVirtualListbox& lList = lShown.List;
    EXPECT_EQ(lList.ItemIndex(), -1);
    for (int i = 0; i < 5; ++i)
        lList.AddOutputLine("row " + std::to_string(i));
    lList.SetItemIndex(10);
    EXPECT_EQ(lList.ItemIndex(), 4);
    EXPECT_TRUE(lList.RowSelected(4));
    QTest::keyClick(&lList, Qt::Key_Home);
    EXPECT_EQ(lList.ItemIndex(), 0);
    EXPECT_FALSE(lList.RowSelected(4)) << "without multi-select the selection is the new row alone";
    QTest::keyClick(&lList, Qt::Key_End);
    EXPECT_EQ(lList.ItemIndex(), 4);
    lList.ClearLines();
    EXPECT_EQ(lList.ItemIndex(), -1);
    EXPECT_EQ(lList.DrawLineCount(), 0);
}

TEST(VirtualListbox, LinesFromOtherThreadsArriveWholeAndInOrder) {
    TShownList lShown;
    TmVirtualListbox& lList = lShown.List;
    std::vector<std::thread> lThreads;
    for (int t = 0; t < 4; ++t)
        lThreads.emplace_back([&lList, t] {
            // Each call brings two lines, so 4 x 100 x 2 = 800 in all. If another thread's text
            // got in between, an "a" line would not be followed by its "b" line.
            for (int i = 0; i < 100; ++i)
                lList.AddOutputLine("t" + std::to_string(t) + " a" + std::to_string(i) + "\nt" +
                                    std::to_string(t) + " b" + std::to_string(i));
        });
    // This thread handles no events while it joins, so AddOutputLine must not wait for it, or
    // neither would go on.
    for (std::thread& lThread : lThreads)
        lThread.join();
    QApplication::processEvents();
    ASSERT_EQ(lList.OutputLineCount(), 800);
    // Holds the next number expected of each thread. The order is checked within a thread only;
    // how the threads mix is left open.
    std::vector<int> lNext(4, 0);
    for (int32_t i = 0; i < 800; i += 2) {
        const std::string lA = lList.OutputLine(i), lB = lList.OutputLine(i + 1);
        const int t = lA[1] - '0';
        EXPECT_EQ(lA, "t" + std::to_string(t) + " a" + std::to_string(lNext[size_t(t)]));
        EXPECT_EQ(lB, "t" + std::to_string(t) + " b" + std::to_string(lNext[size_t(t)]));
        ++lNext[size_t(t)];
    }
}

TEST(VirtualListbox, RowsAreColouredByTheirLineUnlessSelected) {
    TShownList lShown(200, 100);
    TmVirtualListbox& lList = lShown.List;
    lList.OnGetItemColor = [](TmVirtualListbox&, int32_t, QColor& aBack, QColor&,
                              const TmVirtualListBoxLine* aLine) {
        if (aLine) aBack = Qt::red;
    };
    lList.AddOutputLine("plain");
    lList.AddOutputLine("tagged", std::make_unique<TTaggedLine>(1));
    lList.SetItemIndex(0);
    lList.verticalScrollBar()->setValue(0);
    const QImage lImage = lList.viewport()->grab().toImage();
    const int lMiddle = lList.RowHeight() / 2;
    // Three pixels from the right edge lies beyond these short texts, so the pixel shows the row's
    // background.
    EXPECT_EQ(QColor(lImage.pixel(lImage.width() - 3, lMiddle)), lList.SelectColorBackground());
    EXPECT_EQ(QColor(lImage.pixel(lImage.width() - 3, lList.RowHeight() + lMiddle)), QColor(Qt::red));
}

} // namespace
} // namespace vor
