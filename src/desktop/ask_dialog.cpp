/*
 * Builds a question dialog whose size follows from its buttons and then its text. CreateButtons
 * fixes the width, the text is laid out at that width, and its height sets the dialog's height. A
 * pressed button ends the dialog with a result offset by cFirstButtonResult, which ButtonIndex
 * turns back into an index for the callback and the caller.
 */
#include "desktop/ask_dialog.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "core/text_routines.hpp"
#include "desktop/input_dialogs.hpp"

namespace vor {

namespace {
constexpr int cMargin = 8;
} // namespace

TfAskDialog::TfAskDialog(QWidget* aOwner, TcBaseSession* aSession, const std::string& aCaption,
                         const std::string& aText, const std::vector<std::string>& aButtonCaptions,
                         TDialogResumeEvent aResumeEvent)
    : TfBaseDialogBox(aOwner, aSession), fButtonCaptions(aButtonCaptions),
      fDialogResumeEvent(std::move(aResumeEvent)) {
    setObjectName(QStringLiteral("fAskDialog"));
    setWindowTitle(QStr(aCaption));
    fHTML = new THtmlView(pnlMain()->Client());
    fHTML->setObjectName(QStringLiteral("HTML"));
    // Must precede the text's layout: it sets the dialog's width, on which the height of the
    // wrapped text depends.
    CreateButtons();
    fHTML->setGeometry(cMargin, cMargin, std::max(10, width() - 2 * cMargin), 10);
    fHTML->setHtml(QStr(aText));
    const int lHeight = std::max(1, fHTML->ContentHeight());
    fHTML->resize(fHTML->width(), lHeight);
    resize(width(), 2 * cMargin + lHeight + pnlButtons()->height());
    pnlButtons()->installEventFilter(this);
}

void TfAskDialog::CreateButtons() {
    double lAverage = 0;
    int lTextHeight = 0;
    MeasureFont(font(), lAverage, lTextHeight);
    const QFontMetrics lMetrics(font());
    // Every button gets the width of the widest caption. With an average character width of 6 the
    // minimum is 75; a caption 80 wide needs 92, so all become 92.
    fButtonWidth = static_cast<int>(50 * lAverage / 4);
    for (const std::string& lCaption : fButtonCaptions) {
        const int lWidth = lMetrics.horizontalAdvance(StripAmpersand(QStr(lCaption))) + 12;
        fButtonWidths.push_back(lWidth);
        fButtonWidth = std::max(fButtonWidth, lWidth);
    }
    fButtonHeight = 15 * lTextHeight / 8;
    fGap = static_cast<int>(4 * lAverage / 6);
    const int n = static_cast<int>(fButtonCaptions.size());
    const int lTotal = n == 0 ? 0 : n * fButtonWidth + (n - 1) * fGap;
    const QScreen* lScreen = QGuiApplication::primaryScreen();
    const int lScreenWidth = lScreen ? lScreen->geometry().width() : 1024;
    // Three buttons of 92 with gaps of 4 total 284, giving a width of 400; five total 476, giving
    // 496. Three quarters of the screen width is the upper limit.
    const int lClientWidth = std::min(lTotal >= 380 ? lTotal + 20 : 400, lScreenWidth / 4 * 3);
    resize(lClientWidth, height());
    for (int i = 0; i < n; ++i) {
        auto* lButton = new QPushButton(QStr(fButtonCaptions[static_cast<size_t>(i)]), pnlButtons());
        lButton->setObjectName(
            QStr(ConvertToIdentifier(StdStr(StripAmpersand(QStr(fButtonCaptions[static_cast<size_t>(i)]))))));
        // Keeps Enter from pressing a button just because Qt made it the default.
        lButton->setAutoDefault(false);
        const int lResult = cFirstButtonResult + i;
        QObject::connect(lButton, &QPushButton::clicked, this, [this, lResult] { done(lResult); });
        lButton->show();
        fAskButtons.push_back(lButton);
    }
    PlaceAskButtons();
}

void TfAskDialog::PlaceAskButtons() {
    const int n = static_cast<int>(fAskButtons.size());
    const int lTotal = n == 0 ? 0 : n * fButtonWidth + (n - 1) * fGap;
    // Centres the row: 284 in a panel 400 wide starts at 58, and the next button at 154.
    int lLeft = (pnlButtons()->width() - lTotal) / 2;
    const int lTop = (pnlButtons()->height() - fButtonHeight) / 2;
    for (QPushButton* lButton : fAskButtons) {
        lButton->setGeometry(lLeft, lTop, fButtonWidth, fButtonHeight);
        lLeft += fButtonWidth + fGap;
    }
}

bool TfAskDialog::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == pnlButtons() && aEvent->type() == QEvent::Resize) PlaceAskButtons();
    return TfBaseDialogBox::eventFilter(aWatched, aEvent);
}

void TfAskDialog::done(int aResult) {
    TfBaseDialogBox::done(aResult);
    if (fDialogResumeEvent && !fResumed) {
        // Set before the call, so a callback that reaches done again is not run twice.
        fResumed = true;
        fDialogResumeEvent(ButtonIndex(aResult));
    }
}

int TfAskDialog::ExecuteAsk() {
    return ButtonIndex(Execute());
}

int ShowAskDialog(const std::string& aCaption, const std::string& aText,
                  const std::vector<std::string>& aButtons, TDialogResumeEvent aResumeEvent) {
    // The callback runs from done, while the dialog still exists and before this returns.
    TfAskDialog lDialog(nullptr, MainWindowSession(), aCaption, aText, aButtons, std::move(aResumeEvent));
    return lDialog.ExecuteAsk();
}

} // namespace vor
