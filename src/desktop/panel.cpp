/*
 * Builds a framed panel whose title bar and right title can be made and freed at run time, and a
 * widget that paints a captioned frame. Title texts, colour and the bold flag are kept in the
 * panel even while their widgets do not exist, and are applied when these are made. The text and
 * visibility setters and the resize event lead to PlaceTitleBar, which places the bar, its labels
 * and the client area from the current contents rectangle.
 */
#include "desktop/panel.hpp"

#include <QPainter>
#include <QResizeEvent>

namespace vor {

namespace {
constexpr int cTitleBorderWidth = 3;
constexpr int cRightTitleTop = 3;
constexpr int cRightTitleHeight = 13;
} // namespace

TmPanel::TmPanel(QWidget* aParent) : QFrame(aParent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    resize(250, 125);
    // The client must exist before SetUseTitle runs, since that ends in PlaceTitleBar, which uses
    // fClient without a null test.
    fClient = new QWidget(this);
    fClient->setObjectName(QStringLiteral("Client"));
    SetUseTitle(true);
}

void TmPanel::SetTitle(const QString& aValue) {
    fTitle = aValue;
    if (fTitleLabel) fTitleLabel->setText(aValue);
    PlaceTitleBar();
}

void TmPanel::SetUseTitle(bool aValue) {
    if (aValue == UseTitle()) return;
    if (aValue) {
        fTitleBar = new QFrame(this);
        fTitleBar->setObjectName(QStringLiteral("TitleBar"));
        fTitleBar->setFrameStyle(QFrame::Panel | QFrame::Raised);
        fTitleBar->setLineWidth(1);
        fTitleBar->setAutoFillBackground(fTitleColor.isValid());
        // A colour set while there was no bar was merely stored, so it is put on the new bar here.
        if (fTitleColor.isValid()) SetTitleColor(fTitleColor);
        fTitleLabel = new QLabel(fTitle, fTitleBar);
        fTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ApplyBold();
        fTitleBar->show();
    } else {
        // The right title is a child of the bar and would be deleted with it, leaving fRightTitle
        // dangling; removing it first also resets that pointer. fTitleLabel goes with the bar and
        // just needs clearing.
        SetUseRightTitle(false);
        delete fTitleBar;
        fTitleBar = nullptr;
        fTitleLabel = nullptr;
    }
    PlaceTitleBar();
}

void TmPanel::SetUseRightTitle(bool aValue) {
    // Without a bar the request is dropped, not remembered: a bar made later starts without a
    // right title, though its text is kept.
    if (aValue && !fTitleBar) return;
    if (aValue == UseRightTitle()) return;
    if (aValue) {
        fRightTitle = new QLabel(fTitleStrRight, fTitleBar);
        fRightTitle->setObjectName(QStringLiteral("RightTitle"));
        fRightTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Bold comes before PlaceTitleBar, which takes the label's width from a size hint that
        // depends on the font.
        ApplyBold();
        fRightTitle->show();
    } else {
        delete fRightTitle;
        fRightTitle = nullptr;
    }
    PlaceTitleBar();
}

void TmPanel::SetTitleStrRight(const QString& aValue) {
    fTitleStrRight = aValue;
    if (fRightTitle) fRightTitle->setText(aValue);
    PlaceTitleBar();
}

void TmPanel::SetBoldTitle(bool aValue) {
    fBoldTitle = aValue;
    ApplyBold();
}

QColor TmPanel::TitleColor() const {
    return fTitleColor.isValid() ? fTitleColor : palette().color(backgroundRole());
}

void TmPanel::SetTitleColor(const QColor& aValue) {
    fTitleColor = aValue;
    if (!fTitleBar) return;
    QPalette lPalette = fTitleBar->palette();
    lPalette.setColor(QPalette::Window, aValue);
    fTitleBar->setPalette(lPalette);
    fTitleBar->setAutoFillBackground(true);
}

int TmPanel::ClientHeightLeft() const {
    return contentsRect().height() - (fTitleBar ? cTitleHeight : 0);
}

// Inverse of ClientHeightLeft; the width stays. With a 1 pixel frame and a title bar, 101 gives
// 101 + 22 + 2 = 125.
void TmPanel::SetClientHeightLeft(int aValue) {
    const int lFrame = height() - contentsRect().height();
    resize(width(), aValue + (fTitleBar ? cTitleHeight : 0) + lFrame);
}

void TmPanel::resizeEvent(QResizeEvent* aEvent) {
    QFrame::resizeEvent(aEvent);
    PlaceTitleBar();
}

void TmPanel::PlaceTitleBar() {
    const QRect lContents = contentsRect();
    int lTop = lContents.top();
    if (fTitleBar) {
        fTitleBar->setGeometry(lContents.left(), lTop, lContents.width(), cTitleHeight);
        const int lClientWidth = fTitleBar->contentsRect().width();
        fTitleLabel->setGeometry(cTitleBorderWidth, 0, std::max(0, lClientWidth - 2 * cTitleBorderWidth),
                                 cTitleHeight);
        if (fRightTitle) {
            const int lWidth = fRightTitle->sizeHint().width();
            const int lRight = lClientWidth - cTitleBorderWidth;
            fRightTitle->setGeometry(lRight - lWidth, cRightTitleTop, lWidth,
                                     std::max(cRightTitleHeight, fRightTitle->sizeHint().height()));
            // The left label spans nearly the whole bar, so the right title has to lie above it to
            // stay visible.
            fRightTitle->raise();
        }
        lTop += cTitleHeight;
    }
    // QRect::bottom() is the last row inside, hence the + 1. Contents from y = 1 with height 123
    // end at row 123; below the bar the client starts at 23 and gets 123 + 1 - 23 = 101. A panel
    // lower than its bar gives height 0.
    fClient->setGeometry(lContents.left(), lTop, lContents.width(),
                         std::max(0, lContents.bottom() + 1 - lTop));
}

void TmPanel::ApplyBold() {
    for (QLabel* lLabel : {fTitleLabel, fRightTitle}) {
        if (!lLabel) continue;
        QFont lFont = lLabel->font();
        lFont.setBold(fBoldTitle);
        lLabel->setFont(lFont);
    }
}

TmContainerBorder::TmContainerBorder(QWidget* aParent) : QWidget(aParent) {
    resize(50, 50);
}

void TmContainerBorder::SetCaption(const QString& aValue) {
    fCaption = aValue;
    update();
}

void TmContainerBorder::paintEvent(QPaintEvent*) {
    QPainter lPainter(this);
    lPainter.setPen(Qt::gray);
    // the frame from y = 7 to the bottom, over the full width
    lPainter.drawRect(0, 7, width() - 1, height() - 8);
    // Short tick centred on the frame line at y = 7; its twin after the caption closes the gap. A
    // text 40 pixels wide fills x = 5 to 44 and puts that twin at x = 45.
    lPainter.drawLine(4, 4, 4, 10);
    QFont lFont = font();
    lFont.setBold(true);
    lPainter.setFont(lFont);
    const QString lText = QLatin1Char(' ') + fCaption + QLatin1Char(' ');
    const QFontMetrics lMetrics(lFont);
    const int lTextWidth = lMetrics.horizontalAdvance(lText);
    // the caption on the button face interrupts the frame
    const QRect lTextRect(5, 0, lTextWidth, lMetrics.height());
    lPainter.fillRect(lTextRect, palette().color(QPalette::Button));
    lPainter.setPen(palette().color(QPalette::WindowText));
    lPainter.drawText(lTextRect, Qt::AlignLeft | Qt::AlignTop, lText);
    lPainter.setPen(Qt::gray);
    lPainter.drawLine(lTextWidth + 5, 4, lTextWidth + 5, 10);
}

} // namespace vor
