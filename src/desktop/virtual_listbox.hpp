// The output list of the SQL window, the script editor's messages, the script
// search, the comparison and the upgrade log. It keeps the text lines as they
// were added (output lines), cuts them into display rows that fit the width
// (draw lines), lets the user select rows, follows the end of the output
// unless the user scrolled away, and can limit its length.
//
// Only the rows in view are painted, and a draw line is a piece of its output
// line (position and length), not a copy: a million lines cost their text and
// a few words each.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vor {

//! What a caller attaches to an output line (the SQL window's coloured lines
//! derive from it). A line added as several lines gives each of them a copy.
class TmVirtualListBoxLine {
public:
    virtual ~TmVirtualListBoxLine() = default;
    //! Takes the values of another line object; the base has none.
    virtual void Assign(const TmVirtualListBoxLine& aSource);
    //! A new object of the same class with this one's values.
    virtual std::unique_ptr<TmVirtualListBoxLine> Clone() const;
};

//! A selected line as SelectedLines hands it out.
struct TSelectedLine {
    std::string Text;
    const TmVirtualListBoxLine* Line = nullptr;
};

class TmVirtualListbox : public QAbstractScrollArea {
public:
    explicit TmVirtualListbox(QWidget* aParent = nullptr);
    ~TmVirtualListbox() override;

    //! Splits aLine at its line breaks and appends the lines. The list box
    //! takes aLine's object (none: the lines carry none). Safe from any thread:
    //! off the window's thread the lines are appended there, whole and in order.
    void AddOutputLine(const std::string& aLine, std::unique_ptr<TmVirtualListBoxLine> aObject = nullptr);
    void AddOutputLines(const std::vector<std::string>& aLines,
                        std::unique_ptr<TmVirtualListBoxLine> aObject = nullptr);
    //! Hands every output line to OnClearLines, then empties the list and the
    //! selection.
    void ClearLines();
    //! Clears every selection bit; returns how many were set.
    int32_t ClearSelected();
    //! The selection: with multi-select the selected rows in order, the rows of
    //! one line object joined into one line; without, the current row.
    std::vector<TSelectedLine> SelectedLines() const;
    //! Nested; ending the outermost recounts the rows and repaints. Rows are
    //! neither recounted nor painted in between.
    void BeginUpdate();
    void EndUpdate();
    //! Measures the width again and cuts every line into rows anew.
    void ReInitializeDrawText();

    int32_t ItemIndex() const;
    //! Clears the selection and moves to aRow, held to the first and last row.
    void SetItemIndex(int32_t aRow);

    bool WrapLines() const noexcept { return fWrapLines; }
    void SetWrapLines(bool aWrap);
    int32_t Columns() const noexcept { return fColumns; }
    void SetColumns(int32_t aColumns);
    int32_t MaxLines() const noexcept { return fMaxLines; }
    void SetMaxLines(int32_t aMaxLines);
    int32_t MaxLinesThreshold() const noexcept { return fMaxLinesThreshold; }
    void SetMaxLinesThreshold(int32_t aThreshold) { fMaxLinesThreshold = aThreshold; }
    bool ScrollLocked() const noexcept { return fScrollLocked; }
    bool MultiSelect() const noexcept { return fMultiSelect; }
    void SetMultiSelect(bool aMultiSelect) { fMultiSelect = aMultiSelect; }
    QColor SelectColorBackground() const { return fSelectColorBackground; }
    void SetSelectColorBackground(const QColor& aColor);
    QColor SelectColorText() const { return fSelectColorText; }
    void SetSelectColorText(const QColor& aColor);

    int32_t OutputLineCount() const;
    std::string OutputLine(int32_t aIndex) const;
    int32_t DrawLineCount() const noexcept { return int32_t(fDrawLines.size()); }
    std::string DrawLine(int32_t aRow) const;
    const TmVirtualListBoxLine* DrawLineObject(int32_t aRow) const;
    bool RowSelected(int32_t aRow) const;
    //! The first row in view (the scroll bar brought up to date first), and
    //! how many whole rows the client area holds.
    int32_t TopRow() const;
    int32_t VisibleRowCount() const;
    int32_t RowHeight() const noexcept { return fRowHeight; }
    int32_t MaxTextWidth() const noexcept { return fMaxTextWidth; }
    int32_t MaxNrOfChars() const noexcept { return fMaxNrOfChars; }

    //! Asked for every unselected row that exists.
    std::function<void(TmVirtualListbox&, int32_t aRow, QColor& aBackground, QColor& aText,
                       const TmVirtualListBoxLine* aLine)>
        OnGetItemColor;
    //! Receives output lines, with their objects, just before they are freed.
    std::function<void(TmVirtualListbox&, const std::vector<TSelectedLine>& aLines)> OnClearLines;
    std::function<void(TmVirtualListbox&)> OnScrollLockChange;
    //! The current row changed by a click or a key.
    std::function<void(TmVirtualListbox&, int32_t aRow)> OnSelect;
    //! A row was double-clicked.
    std::function<void(TmVirtualListbox&, int32_t aRow)> OnDblClick;

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void scrollContentsBy(int aDx, int aDy) override;

private:
    struct TOutputLine {
        QString Text;
        std::unique_ptr<TmVirtualListBoxLine> Object;
    };
    //! A row: a piece of an output line (index into fOutputLines).
    struct TDrawLine {
        uint32_t Output;
        uint32_t Start;
        uint32_t Length;
    };

    void AppendLines(std::vector<QString> aLines, std::unique_ptr<TmVirtualListBoxLine> aObject);
    void WrapLine(uint32_t aOutput);
    bool CheckMaxLines();
    void RebuildRows();
    void UpdateRows();
    //! Brings the scroll bar to the rows (the end unless locked) and repaints.
    void FlushRows() const;
    void UpdateWidth();
    void UpdateMeasures();
    void MoveTo(int32_t aRow, Qt::KeyboardModifiers aModifiers);
    int32_t TextWidth(const QString& aText, qsizetype aStart, qsizetype aLength) const;
    QString RowText(const TDrawLine& aRow) const;
    void SetScrollLocked(bool aLocked);

    QFontMetrics fMetrics;
    std::deque<TOutputLine> fOutputLines;
    std::deque<TDrawLine> fDrawLines;
    std::vector<bool> fSelected;
    int32_t fMaxTextWidth = 100;
    int32_t fMaxNrOfChars = 100;
    double fAsciiAdvance[95] = {}; // the advance of each printable ASCII character
    int32_t fRowHeight = 15;
    bool fWrapLines = true;
    int32_t fColumns = 4096;
    int32_t fMaxLines = 0;
    int32_t fMaxLinesThreshold = 0;
    bool fScrollLocked = false;
    bool fMultiSelect = false;
    int32_t fCurrent = 0;
    QColor fSelectColorBackground;
    QColor fSelectColorText;
    int32_t fUpdateCount = 0;
    mutable bool fRowsPending = false;
};

} // namespace vor
