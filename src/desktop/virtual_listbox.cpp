/*
 * Keeps program output as lines of text and shows them as rows, drawing only those in view. An
 * added text is split into output lines, and WrapLine turns each into one or more draw lines,
 * which hold an output index, a start and a length instead of text. The selection has one flag per
 * draw line, so it must be resized or reset whenever the rows change. UpdateRows queues one
 * FlushRows, which brings the scroll bar up to date and follows the end unless scrolling is
 * locked. Once the line limit is passed, the oldest lines are dropped and all rows are built
 * again.
 */
#include "desktop/virtual_listbox.hpp"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "desktop/desktop_texts.hpp"

namespace vor {

// The base line has no data of its own to copy.
void TmVirtualListBoxLine::Assign(const TmVirtualListBoxLine&) {}

// The new object is a plain TmVirtualListBoxLine and is filled by its own Assign, which copies
// nothing.
std::unique_ptr<TmVirtualListBoxLine> TmVirtualListBoxLine::Clone() const {
    auto lLine = std::make_unique<TmVirtualListBoxLine>();
    lLine->Assign(*this);
    return lLine;
}

namespace {

// The size is in pixels, so it doesn't depend on the screen's dots per inch as a point size would.
QFont OutputFont() {
    QFont lFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lFont.setPixelSize(12);
    return lFont;
}

//! Splits at CR LF, LF or CR; a break at the very end adds no empty line, and
//! an empty text has no lines.
std::vector<QString> SplitLines(const std::string& aText) {
    std::vector<QString> lLines;
    size_t lStart = 0;
    while (lStart < aText.size()) {
        size_t lEnd = lStart;
        while (lEnd < aText.size() && aText[lEnd] != '\n' && aText[lEnd] != '\r')
            ++lEnd;
        lLines.push_back(QString::fromUtf8(aText.data() + lStart, qsizetype(lEnd - lStart)));
        // CR LF is skipped as one break. "a\r\n\r\nb" gives "a", an empty line and "b"; after "b"
        // the start lies past the end and the loop stops.
        if (lEnd < aText.size() && aText[lEnd] == '\r' && lEnd + 1 < aText.size() && aText[lEnd + 1] == '\n')
            ++lEnd;
        lStart = lEnd + 1;
    }
    return lLines;
}

} // namespace

TmVirtualListbox::TmVirtualListbox(QWidget* aParent) : QAbstractScrollArea(aParent), fMetrics(OutputFont()) {
    // Must come before UpdateMeasures, which measures whatever font() returns.
    setFont(OutputFont());
    UpdateMeasures();
    fSelectColorBackground = palette().color(QPalette::Highlight);
    fSelectColorText = palette().color(QPalette::HighlightedText);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(10);
}

TmVirtualListbox::~TmVirtualListbox() = default;

// The text is split on the calling thread. A call from another thread then only queues the append,
// so its lines appear once the window's event loop runs.
void TmVirtualListbox::AddOutputLine(const std::string& aLine,
                                     std::unique_ptr<TmVirtualListBoxLine> aObject) {
    std::vector<QString> lLines = SplitLines(aLine);
    if (QThread::currentThread() != thread()) {
        // Appended on the window's thread, in the order the calls came.
        struct TPending {
            std::vector<QString> Lines;
            std::unique_ptr<TmVirtualListBoxLine> Object;
        };
        // The object can only be moved, so both parts sit behind a shared pointer, which keeps the
        // lambda copyable. With this as the context, Qt drops the queued call if the list is
        // destroyed first.
        auto lPending = std::make_shared<TPending>(TPending{std::move(lLines), std::move(aObject)});
        QMetaObject::invokeMethod(
            this, [this, lPending] { AppendLines(std::move(lPending->Lines), std::move(lPending->Object)); },
            Qt::QueuedConnection);
        return;
    }
    AppendLines(std::move(lLines), std::move(aObject));
}

// Each entry gets its own break, so empty entries survive: "a", "" and "b" become "a\n\nb\n" and
// three lines, whereas AddOutputLine with an empty text adds none. An entry with breaks inside is
// split further.
void TmVirtualListbox::AddOutputLines(const std::vector<std::string>& aLines,
                                      std::unique_ptr<TmVirtualListBoxLine> aObject) {
    std::string lText;
    for (const std::string& lLine : aLines) {
        lText += lLine;
        lText += '\n';
    }
    AddOutputLine(lText, std::move(aObject));
}

void TmVirtualListbox::AppendLines(std::vector<QString> aLines,
                                   std::unique_ptr<TmVirtualListBoxLine> aObject) {
    if (aLines.empty()) return; // the object goes with the call
    const size_t lFirst = fOutputLines.size();
    // The first line carries the given object, every further line a copy.
    const TmVirtualListBoxLine* lSource = aObject.get();
    // lSource stays valid after the object has moved into the first line, because growing the
    // vector moves the pointers and not the objects they own. Without an object all lines get
    // null.
    for (size_t i = 0; i < aLines.size(); ++i) {
        std::unique_ptr<TmVirtualListBoxLine> lObject = i == 0    ? std::move(aObject)
                                                        : lSource ? lSource->Clone()
                                                                  : nullptr;
        fOutputLines.push_back(TOutputLine{std::move(aLines[i]), std::move(lObject)});
    }
    // When CheckMaxLines trims, it has already rebuilt the rows of all remaining lines, the new
    // ones included; wrapping them here as well would show them twice.
    if (!CheckMaxLines())
        for (size_t i = lFirst; i < fOutputLines.size(); ++i)
            WrapLine(uint32_t(i));
    UpdateRows();
}

int32_t TmVirtualListbox::TextWidth(const QString& aText, qsizetype aStart, qsizetype aLength) const {
    // Plain characters are summed from their advances (never narrower than the
    // shaped text, which can only kern closer): program output is measured
    // without shaping each line.
    const QChar* lText = aText.constData() + aStart;
    double lWidth = 0;
    for (qsizetype i = 0; i < aLength; ++i) {
        const char16_t c = lText[i].unicode();
        // One character outside 32 to 126, such as a tab or an accented letter, makes the whole
        // piece go through the font metrics.
        if (c < 32 || c >= 127) return fMetrics.horizontalAdvance(aText.mid(aStart, aLength));
        lWidth += fAsciiAdvance[c - 32];
    }
    // Rounded up so that a piece is not taken as narrower than it is: three advances of 7.2 sum to
    // 21.6 and return 22.
    return int32_t(std::ceil(lWidth));
}

// Appends the rows of one output line to fDrawLines without removing old ones. Call it once per
// line and in line order, or start from an empty list as RebuildRows does.
void TmVirtualListbox::WrapLine(uint32_t aOutput) {
    const QString& lText = fOutputLines[aOutput].Text;
    if (!fWrapLines) {
        fDrawLines.push_back(TDrawLine{aOutput, 0, uint32_t(lText.size())});
        return;
    }
    qsizetype lStart = 0;
    qsizetype lLength = lText.size();
    bool lFirst = true;
    // The first pass runs even for an empty text, so an empty output line still takes up one row.
    while (lFirst || lLength > 0) {
        lFirst = false;
        if (TextWidth(lText, lStart, lLength) < fMaxTextWidth) {
            fDrawLines.push_back(TDrawLine{aOutput, uint32_t(lStart), uint32_t(lLength)});
            break;
        }
        // Break after a blank in the second half of the estimated row, else
        // hard; narrower by one character until the piece fits.
        qsizetype i = std::min<qsizetype>(fMaxNrOfChars, lLength);
        // With an estimate of 10 characters, "hello world again" is searched from position 10 back
        // to 5; the blank at position 6 gives "hello ", with the blank kept. "world again" then
        // gives "world ", and "again" fits as the last row. Without a blank in that range the
        // piece is cut at i.
        qsizetype lPiece;
        for (;;) {
            lPiece = i;
            for (qsizetype b = i; b >= std::max<qsizetype>(1, i / 2); --b)
                if (lText[lStart + b - 1] == QLatin1Char(' ')) {
                    lPiece = b;
                    break;
                }
            // A single character is accepted even when it is too wide, so the outer loop moves on
            // in a very narrow window.
            if (TextWidth(lText, lStart, lPiece) < fMaxTextWidth || i <= 1) break;
            --i;
        }
        fDrawLines.push_back(TDrawLine{aOutput, uint32_t(lStart), uint32_t(lPiece)});
        lStart += lPiece;
        lLength -= lPiece;
        // Further blanks at the break belong to no row, so the next row starts with text. If only
        // blanks were left, the length drops to 0 and no extra row is made.
        while (lLength > 0 && lText[lStart] == QLatin1Char(' '))
            ++lStart, --lLength;
        while (lLength > 0 && lText[lStart + lLength - 1] == QLatin1Char(' '))
            --lLength;
    }
}

// Returns true when lines were dropped and the rows rebuilt; the caller still has to call
// UpdateRows. A limit below 1 means no limit.
bool TmVirtualListbox::CheckMaxLines() {
    if (fMaxLines < 1 || int32_t(fOutputLines.size()) <= fMaxLines) return false;
    const size_t lKeep = size_t(std::max(0, fMaxLines - fMaxLinesThreshold));
    const size_t lRemove = fOutputLines.size() - lKeep;
    // The handler runs before the erase because the entries point to objects the lines still own;
    // those pointers are good only during the call.
    if (OnClearLines) {
        std::vector<TSelectedLine> lRemoved;
        lRemoved.reserve(lRemove);
        for (size_t i = 0; i < lRemove; ++i)
            lRemoved.push_back(TSelectedLine{StdStr(fOutputLines[i].Text), fOutputLines[i].Object.get()});
        OnClearLines(*this, lRemoved);
    }
    fOutputLines.erase(fOutputLines.begin(), fOutputLines.begin() + std::ptrdiff_t(lRemove));
    // The indexes stored in the draw lines have shifted, so all rows are made anew.
    RebuildRows();
    return true;
}

// The selection is lost, since its flags belong to row numbers that may now show other text.
// fCurrent keeps its number where it can and is 0 for an empty list.
void TmVirtualListbox::RebuildRows() {
    fDrawLines.clear();
    for (size_t i = 0; i < fOutputLines.size(); ++i)
        WrapLine(uint32_t(i));
    fSelected.assign(fDrawLines.size(), false);
    fCurrent = std::clamp(fCurrent, 0, std::max(0, DrawLineCount() - 1));
}

// Does nothing between BeginUpdate and EndUpdate; the last EndUpdate calls it again.
void TmVirtualListbox::UpdateRows() {
    if (fUpdateCount > 0) return;
    // The flags grow at once, not with the queued flush, so there is one for each row; new rows
    // start unselected.
    fSelected.resize(fDrawLines.size(), false);
    // The scroll bar follows once the caller is done adding: a line at a
    // time would otherwise cost more in the scroll bar than in the list.
    if (!fRowsPending) {
        fRowsPending = true;
        QMetaObject::invokeMethod(
            this, [this] { FlushRows(); }, Qt::QueuedConnection);
    }
}

// Does the queued work early when TopRow, MoveTo or painting needs the scroll bar right; the
// queued call then finds nothing pending. The flag is cleared first because moving the bar can
// call back into this class.
void TmVirtualListbox::FlushRows() const {
    if (!fRowsPending) return;
    fRowsPending = false;
    QScrollBar* lBar = verticalScrollBar();
    const int lVisible = VisibleRowCount();
    lBar->setPageStep(std::max(1, lVisible));
    // The value is the top row: 100 rows with 20 visible give a range of 0 to 80, and at 80 the
    // last row is at the bottom.
    lBar->setRange(0, std::max(0, DrawLineCount() - lVisible));
    if (!fScrollLocked) lBar->setValue(lBar->maximum());
    viewport()->update();
}

void TmVirtualListbox::ClearLines() {
    // Called before the lines go, also for an empty list; the object pointers are good only during
    // the call.
    if (OnClearLines) {
        std::vector<TSelectedLine> lLines;
        lLines.reserve(fOutputLines.size());
        for (const TOutputLine& lLine : fOutputLines)
            lLines.push_back(TSelectedLine{StdStr(lLine.Text), lLine.Object.get()});
        OnClearLines(*this, lLines);
    }
    fOutputLines.clear();
    fCurrent = 0;
    RebuildRows();
    UpdateRows();
}

// Returns the number of rows that were selected, not of output lines. The current row stays and
// OnSelect isn't called.
int32_t TmVirtualListbox::ClearSelected() {
    const auto lCount = int32_t(std::count(fSelected.begin(), fSelected.end(), true));
    std::fill(fSelected.begin(), fSelected.end(), false);
    if (lCount > 0) viewport()->update();
    return lCount;
}

std::vector<TSelectedLine> TmVirtualListbox::SelectedLines() const {
    std::vector<TSelectedLine> lLines;
    // Without multiple selection the current row counts as the selection, even if it was never
    // picked.
    if (!fMultiSelect) {
        if (!fDrawLines.empty())
            lLines.push_back(TSelectedLine{DrawLine(fCurrent), DrawLineObject(fCurrent)});
        return lLines;
    }
    for (int32_t lRow = 0; lRow < DrawLineCount(); ++lRow) {
        if (!fSelected[size_t(lRow)]) continue;
        // Each output line has its own object, so equal pointers mean the same line. Selected rows
        // "hello " and "world " come back as "hello world ". Lines without an object come back row
        // by row.
        const TmVirtualListBoxLine* lObject = DrawLineObject(lRow);
        // The rows of one wrapped line carry its object and come back as one.
        if (lObject && !lLines.empty() && lLines.back().Line == lObject)
            lLines.back().Text += DrawLine(lRow);
        else
            lLines.push_back(TSelectedLine{DrawLine(lRow), lObject});
    }
    return lLines;
}

// Calls nest. Until the matching last EndUpdate nothing is painted and the scroll bar stays as it
// is.
void TmVirtualListbox::BeginUpdate() {
    ++fUpdateCount;
}

void TmVirtualListbox::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored. The outermost one flushes directly instead of
    // waiting for the event loop.
    if (fUpdateCount > 0 && --fUpdateCount == 0) {
        UpdateRows();
        FlushRows();
    }
}

void TmVirtualListbox::UpdateMeasures() {
    fMetrics = QFontMetrics(font());
    const QFontMetricsF lMetricsF(font());
    // Fills the 95 advances TextWidth sums, index 0 being the blank.
    for (char16_t c = 32; c < 127; ++c)
        fAsciiAdvance[c - 32] = lMetricsF.horizontalAdvance(QChar(c));
    fRowHeight = 3 + fMetrics.height();
    // A viewport of 2 pixels or less keeps the former measures. The 2 pixels are the margins
    // paintEvent leaves: a width of 602 gives 600 for text and, at 7 pixels per average character,
    // an estimate of 85.
    if (viewport()->width() > 2) {
        fMaxTextWidth = viewport()->width() - 2;
        fMaxNrOfChars = std::max(1, fMaxTextWidth / std::max(1, fMetrics.averageCharWidth()));
    }
}

void TmVirtualListbox::ReInitializeDrawText() {
    UpdateMeasures();
    RebuildRows();
    UpdateRows();
}

int32_t TmVirtualListbox::ItemIndex() const {
    return fDrawLines.empty() ? -1 : fCurrent;
}

// Goes through MoveTo, so the row is clamped and OnSelect fires: -1 picks row 0 and doesn't clear
// the selection.
void TmVirtualListbox::SetItemIndex(int32_t aRow) {
    std::fill(fSelected.begin(), fSelected.end(), false);
    MoveTo(aRow, Qt::NoModifier);
}

// All selecting by mouse, key or code ends here. Rows outside the list are clamped, so callers may
// pass the current row minus 1 at the top.
void TmVirtualListbox::MoveTo(int32_t aRow, Qt::KeyboardModifiers aModifiers) {
    if (fDrawLines.empty()) return;
    aRow = std::clamp(aRow, 0, DrawLineCount() - 1);
    // The pending range must be set first: the bar could not reach new rows, and a later flush
    // could jump to the end and undo this move.
    FlushRows();
    const bool lCtrl = aModifiers & Qt::ControlModifier;
    const bool lShift = aModifiers & Qt::ShiftModifier;
    // Ctrl flips the one row and wins over Shift when both are held.
    if (!fMultiSelect || (!lCtrl && !lShift)) {
        std::fill(fSelected.begin(), fSelected.end(), false);
        fSelected[size_t(aRow)] = true;
    } else if (lCtrl) {
        fSelected[size_t(aRow)] = !fSelected[size_t(aRow)];
    } else {
        // Shift gives the whole range the opposite of the target's state. From current row 2, an
        // unselected row 5 selects 2 to 5, and a selected one clears them. The target then becomes
        // the start of the next range.
        const bool lValue = !fSelected[size_t(aRow)];
        for (int32_t r = std::min(fCurrent, aRow); r <= std::max(fCurrent, aRow); ++r)
            fSelected[size_t(r)] = lValue;
    }
    fCurrent = aRow;
    QScrollBar* lBar = verticalScrollBar();
    const int lVisible = std::max(1, VisibleRowCount());
    // Scrolls only as far as needed: with 20 rows visible from row 0, going to row 25 makes 6 the
    // top row.
    if (aRow < lBar->value())
        lBar->setValue(aRow);
    else if (aRow >= lBar->value() + lVisible)
        lBar->setValue(aRow - lVisible + 1);
    viewport()->update();
    if (OnSelect) OnSelect(*this, aRow);
}

void TmVirtualListbox::SetWrapLines(bool aWrap) {
    if (fWrapLines == aWrap) return;
    fWrapLines = aWrap;
    UpdateWidth();
    ReInitializeDrawText();
}

// The value is a width in pixels, as UpdateWidth and paintEvent use it, and matters only while
// lines aren't wrapped. Zero or less is ignored.
void TmVirtualListbox::SetColumns(int32_t aColumns) {
    if (aColumns <= 0) return;
    fColumns = aColumns;
    UpdateWidth();
}

void TmVirtualListbox::SetMaxLines(int32_t aMaxLines) {
    fMaxLines = aMaxLines;
    if (CheckMaxLines()) UpdateRows();
}

void TmVirtualListbox::SetSelectColorBackground(const QColor& aColor) {
    fSelectColorBackground = aColor;
    viewport()->update();
}

void TmVirtualListbox::SetSelectColorText(const QColor& aColor) {
    fSelectColorText = aColor;
    viewport()->update();
}

void TmVirtualListbox::UpdateWidth() {
    QScrollBar* lBar = horizontalScrollBar();
    if (fWrapLines) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lBar->setRange(0, 0);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A width of 1000 in a viewport of 600 leaves 400 pixels to scroll; the page step of a
        // quarter, here 250, is what Ctrl+Left and Ctrl+Right use.
        lBar->setRange(0, std::max(0, fColumns - viewport()->width()));
        lBar->setPageStep(std::max(1, fColumns / 4));
    }
}

int32_t TmVirtualListbox::OutputLineCount() const {
    return int32_t(fOutputLines.size());
}

std::string TmVirtualListbox::OutputLine(int32_t aIndex) const {
    // The at() call throws std::out_of_range for a bad index, negative ones included; DrawLine and
    // DrawLineObject do the same.
    return StdStr(fOutputLines.at(size_t(aIndex)).Text);
}

QString TmVirtualListbox::RowText(const TDrawLine& aRow) const {
    return fOutputLines[aRow.Output].Text.mid(aRow.Start, aRow.Length);
}

std::string TmVirtualListbox::DrawLine(int32_t aRow) const {
    return StdStr(RowText(fDrawLines.at(size_t(aRow))));
}

// The line keeps ownership; the pointer is null if none was given and ends when the line is
// trimmed or cleared.
const TmVirtualListBoxLine* TmVirtualListbox::DrawLineObject(int32_t aRow) const {
    return fOutputLines[fDrawLines.at(size_t(aRow)).Output].Object.get();
}

bool TmVirtualListbox::RowSelected(int32_t aRow) const {
    return aRow >= 0 && size_t(aRow) < fSelected.size() && fSelected[size_t(aRow)];
}

// Flushes first, or the value could still belong to the rows before the last addition.
int32_t TmVirtualListbox::TopRow() const {
    FlushRows();
    return verticalScrollBar()->value();
}

// Counts whole rows only and is 0 when the viewport is lower than one row, so callers that need a
// step raise it to 1.
int32_t TmVirtualListbox::VisibleRowCount() const {
    return viewport()->height() / std::max(1, fRowHeight);
}

// While locked, FlushRows leaves the scroll position alone when lines are added. The handler hears
// of real changes only.
void TmVirtualListbox::SetScrollLocked(bool aLocked) {
    if (fScrollLocked == aLocked) return;
    fScrollLocked = aLocked;
    if (OnScrollLockChange) OnScrollLockChange(*this);
}

void TmVirtualListbox::paintEvent(QPaintEvent*) {
    if (fUpdateCount > 0) return;
    FlushRows();
    QPainter lPainter(viewport());
    lPainter.setFont(font());
    const int lWidth = fWrapLines ? viewport()->width() : fColumns;
    const int lLeft = fWrapLines ? 0 : -horizontalScrollBar()->value();
    const int32_t lTop = TopRow();
    // One row more than fits whole, for the part row at the bottom edge.
    const int lRows = viewport()->height() / std::max(1, fRowHeight) + 1;
    const QColor lBase = palette().color(QPalette::Base);
    const QColor lTextColor = palette().color(QPalette::Text);
    for (int i = 0; i < lRows; ++i) {
        const int32_t lRow = lTop + i;
        const QRect lCell(lLeft, i * fRowHeight, lWidth, fRowHeight);
        if (lRow >= DrawLineCount()) {
            lPainter.fillRect(lCell, lBase);
            continue;
        }
        QColor lBack = lBase, lFore = lTextColor;
        if (fSelected[size_t(lRow)]) {
            lBack = fSelectColorBackground;
            lFore = fSelectColorText;
        } else if (OnGetItemColor) {
            OnGetItemColor(*this, lRow, lBack, lFore, DrawLineObject(lRow));
        }
        lPainter.fillRect(lCell, lBack);
        lPainter.setPen(lFore);
        const QRect lTextRect = lCell.adjusted(1, 0, -1, 0);
        lPainter.drawText(
            lTextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            fMetrics.elidedText(RowText(fDrawLines[size_t(lRow)]), Qt::ElideRight, lTextRect.width()));
    }
}

void TmVirtualListbox::resizeEvent(QResizeEvent* aEvent) {
    QAbstractScrollArea::resizeEvent(aEvent);
    const int32_t lOldWidth = fMaxTextWidth;
    UpdateMeasures();
    UpdateWidth();
    // Rebuilding clears the selection, so it is done only when the text width changed; a new
    // height alone leaves the rows as they are.
    if (fWrapLines && lOldWidth != fMaxTextWidth) RebuildRows();
    UpdateRows();
}

void TmVirtualListbox::changeEvent(QEvent* aEvent) {
    QAbstractScrollArea::changeEvent(aEvent);
    if (aEvent->type() == QEvent::FontChange) ReInitializeDrawText();
}

// Up, Down, paging, Home and End pass their modifiers on, so Shift and Ctrl select as with the
// mouse. Left and Right move the view by 10 pixels, which has no effect on wrapped lines because
// their range is 0 to 0.
void TmVirtualListbox::keyPressEvent(QKeyEvent* aEvent) {
    const bool lCtrl = aEvent->modifiers() & Qt::ControlModifier;
    QScrollBar* lBar = horizontalScrollBar();
    switch (aEvent->key()) {
    case Qt::Key_Up:
        MoveTo(fCurrent - 1, aEvent->modifiers());
        break;
    case Qt::Key_Down:
        MoveTo(fCurrent + 1, aEvent->modifiers());
        break;
    case Qt::Key_PageUp:
        MoveTo(fCurrent - std::max(1, VisibleRowCount()), aEvent->modifiers());
        break;
    case Qt::Key_PageDown:
        MoveTo(fCurrent + std::max(1, VisibleRowCount()), aEvent->modifiers());
        break;
    case Qt::Key_Home:
        MoveTo(0, aEvent->modifiers());
        break;
    case Qt::Key_End:
        MoveTo(DrawLineCount() - 1, aEvent->modifiers());
        break;
    case Qt::Key_Left:
        lBar->setValue(lBar->value() - (lCtrl ? lBar->pageStep() : 10));
        break;
    case Qt::Key_Right:
        lBar->setValue(lBar->value() + (lCtrl ? lBar->pageStep() : 10));
        break;
    default:
        QAbstractScrollArea::keyPressEvent(aEvent);
        return;
    }
    aEvent->accept();
}

void TmVirtualListbox::mousePressEvent(QMouseEvent* aEvent) {
    if (aEvent->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(aEvent);
    // With a row height of 18 and top row 5, a click at y 40 is 2 rows down and hits row 7. Clicks
    // below the last row change nothing.
    const int32_t lRow = TopRow() + int32_t(aEvent->position().y()) / std::max(1, fRowHeight);
    if (lRow < DrawLineCount()) MoveTo(lRow, aEvent->modifiers());
}

void TmVirtualListbox::mouseReleaseEvent(QMouseEvent* aEvent) {
    aEvent->accept(); // the press selected
}

// The first press of the double click has already moved the selection, so only the handler is
// called.
void TmVirtualListbox::mouseDoubleClickEvent(QMouseEvent* aEvent) {
    if (aEvent->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(aEvent);
    const int32_t lRow = TopRow() + int32_t(aEvent->position().y()) / std::max(1, fRowHeight);
    if (lRow < DrawLineCount() && OnDblClick) OnDblClick(*this, lRow);
}

// Runs for every move of the bars, also those made by MoveTo and FlushRows, so choosing a row far
// up stops the following too. Scrolling back to the end starts it again; sideways scrolling
// doesn't touch the lock.
void TmVirtualListbox::scrollContentsBy(int, int aDy) {
    viewport()->update();
    if (aDy != 0) {
        // Scrolled away from the end: stop following the output.
        QScrollBar* lBar = verticalScrollBar();
        SetScrollLocked(lBar->value() != lBar->maximum());
    }
}

} // namespace vor
