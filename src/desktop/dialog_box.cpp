/*
 * Builds the frame of a modal dialog: a main panel that takes the free height above a strip of
 * buttons. Initialize turns a bit set of button kinds into push buttons of one common size and
 * remembers which of them Escape clicks. PlaceButtons lines them up in the strip, and does so
 * again whenever the event filter sees the strip resized. A click ends the dialog through done
 * with the result from the kind table, and the key handler routes Escape and Enter to the same
 * clicks. Until Initialize has run the strip is empty.
 */
#include "desktop/dialog_box.hpp"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "desktop/idle_handler.hpp"

namespace vor {

namespace {

// fEnglish names the button object, so the name is the same in every language; mrNone as the
// result marks a button whose click does not end the dialog.
struct TButtonKindInfo {
    TDeskText fText;
    const char* fEnglish;
    int fModalResult;
};

// In the order of TMsgDlgBtn.
constexpr std::array<TButtonKindInfo, 12> cButtonKinds{{
    {TDeskText::btnYes, "&Yes", mrYes},
    {TDeskText::btnNo, "&No", mrNo},
    {TDeskText::btnOK, "&OK", mrOk},
    {TDeskText::btnCancel, "&Cancel", mrCancel},
    {TDeskText::btnAbort, "&Abort", mrAbort},
    {TDeskText::btnRetry, "&Retry", mrRetry},
    {TDeskText::btnIgnore, "&Ignore", mrIgnore},
    {TDeskText::btnAll, "&All", mrAll},
    {TDeskText::btnNoToAll, "NoToAll", mrNoToAll},
    {TDeskText::btnYesToAll, "YesToAll", mrYesToAll},
    {TDeskText::btnHelp, "Help", mrNone},
    {TDeskText::btnClose, "Close", mrOk},
}};

constexpr int cButtonPanelHeight = 31;

// The caption width of a kind is measured once per language and kept for the
// rest of the run (at most 24 entries).
int CaptionWidth(TMsgDlgBtn aKind, TLanguage aLanguage, const QFont& aFont) {
    // The map is shared by all dialogs, so lookup and insertion happen under one lock.
    static std::mutex sLock;
    static std::map<std::pair<int, int>, int> sWidths;
    const std::lock_guard lGuard(sLock);
    const auto lKey = std::make_pair(static_cast<int>(aKind), static_cast<int>(aLanguage));
    auto lIt = sWidths.find(lKey);
    if (lIt == sWidths.end()) {
        // Measured without the mnemonic mark, which is not drawn as a character: "&Yes" counts as
        // "Yes".
        const QString lCaption =
            StripAmpersand(DeskText(cButtonKinds[static_cast<size_t>(aKind)].fText, aLanguage));
        lIt = sWidths.emplace(lKey, QFontMetrics(aFont).horizontalAdvance(lCaption)).first;
    }
    return lIt->second;
}

} // namespace

int ModalResultOf(TMsgDlgBtn aKind) {
    return cButtonKinds.at(static_cast<size_t>(aKind)).fModalResult;
}

// Later marks stay, so "A && B" becomes "A & B"; a caption without one comes back unchanged.
QString StripAmpersand(const QString& aCaption) {
    QString lText = aCaption;
    const qsizetype lPos = lText.indexOf(QLatin1Char('&'));
    if (lPos >= 0) lText.remove(lPos, 1);
    return lText;
}

THtmlView::THtmlView(QWidget* aParent) : QTextBrowser(aParent) {
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setOpenLinks(false);
    // Without focus the view leaves the keys to the dialog and its buttons.
    setFocusPolicy(Qt::NoFocus);
    document()->setDocumentMargin(0);
    // the dialog look: the text stands on the window's own colour
    QPalette lPalette = palette();
    lPalette.setColor(QPalette::Base, lPalette.color(QPalette::Window));
    setPalette(lPalette);
}

int THtmlView::ContentHeight() {
    // The viewport may not have a width yet; the widget's own width then decides the line breaks.
    document()->setTextWidth(viewport()->width() > 0 ? viewport()->width() : width());
    // Rounded up so that a fraction of a pixel does not cut the last line: 40.2 gives 41.
    return static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
}

TfBaseDialogBox::TfBaseDialogBox(QWidget* aOwner, TcBaseSession* aSession)
    : QDialog(aOwner), fSession(aSession) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->setSpacing(0);
    fMain = new TmPanel(this);
    fMain->setObjectName(QStringLiteral("pnlMain"));
    fMain->SetUseTitle(false);
    fMain->setFrameStyle(QFrame::NoFrame);
    fButtonPanel = new QWidget(this);
    fButtonPanel->setObjectName(QStringLiteral("pnlButtons"));
    fButtonPanel->setFixedHeight(cButtonPanelHeight);
    fButtonPanel->installEventFilter(this);
    lLayout->addWidget(fMain, 1);
    lLayout->addWidget(fButtonPanel, 0);
    resize(384, 244);
}

void TfBaseDialogBox::MeasureFont(const QFont& aFont, double& aAverageWidth, int& aTextHeight) {
    static const QString cLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics lMetrics(aFont);
    // The mean over the 52 letters: a row 364 pixels wide gives 7.0.
    aAverageWidth = lMetrics.horizontalAdvance(cLetters) / 52.0;
    aTextHeight = lMetrics.height();
}

void TfBaseDialogBox::Initialize(TMsgDlgButtons aButtons, TButtonAlignment aAlignment) {
    fButtonAlignment = aAlignment;
    // A repeated call starts afresh; fButtons and fCancelButton would otherwise keep pointers to
    // deleted buttons.
    for (QPushButton* lButton : fButtons)
        delete lButton;
    fButtons.clear();
    fButtonKinds.clear();
    fCancelButton = nullptr;

    double lAverage = 0;
    int lTextHeight = 0;
    MeasureFont(font(), lAverage, lTextHeight);
    const TLanguage lLanguage = Language();
    // An average width of 7 gives 87 pixels; a requested caption that needs more, with 8 pixels to
    // spare, widens all buttons alike.
    fButtonWidth = static_cast<int>(50 * lAverage / 4);
    for (int lKind = mbYes; lKind <= mbClose; ++lKind)
        if (aButtons & (1u << lKind))
            fButtonWidth = std::max(fButtonWidth, CaptionWidth(TMsgDlgBtn(lKind), lLanguage, font()) + 8);
    // A text height of 16 gives 30, which just fits the strip of 31.
    fButtonHeight = 15 * lTextHeight / 8;
    fButtonSpacing = static_cast<int>(4 * lAverage / 4);

    auto lHas = [aButtons](TMsgDlgBtn aKind) { return (aButtons & (1u << aKind)) != 0; };
    const TMsgDlgBtn lDefault = lHas(mbOK) ? mbOK : lHas(mbYes) ? mbYes : mbRetry;
    // With OK alone, OK is also the cancel button and Escape ends with mrOk. For Abort, Retry and
    // Ignore no candidate is present: fCancelButton stays null and Escape calls reject.
    const TMsgDlgBtn lCancel = lHas(mbCancel) ? mbCancel : lHas(mbNo) ? mbNo : mbOK;

    for (int lKind = mbYes; lKind <= mbClose; ++lKind) {
        if (!lHas(TMsgDlgBtn(lKind))) continue;
        const TButtonKindInfo& lInfo = cButtonKinds[static_cast<size_t>(lKind)];
        auto* lButton = new QPushButton(DeskText(lInfo.fText, lLanguage), fButtonPanel);
        lButton->setObjectName(StripAmpersand(QString::fromUtf8(lInfo.fEnglish)));
        // An auto-default button would become the default on getting the focus, in place of the
        // one chosen above.
        lButton->setAutoDefault(false);
        lButton->setDefault(lKind == lDefault);
        const int lResult = lInfo.fModalResult;
        if (lResult != mrNone)
            QObject::connect(lButton, &QPushButton::clicked, this, [this, lResult] { done(lResult); });
        if (lKind == lCancel) fCancelButton = lButton;
        // A child added to a parent that is already visible stays hidden until it is shown.
        lButton->show();
        fButtons.push_back(lButton);
        fButtonKinds.push_back(TMsgDlgBtn(lKind));
    }
    // a dialog is never narrower than its row of buttons
    const int lCount = static_cast<int>(fButtons.size());
    // Three buttons of 87 with gaps of 7 need 261 + 14 + 8 = 283 pixels; the 8 is a margin of 4 on
    // either side.
    const int lRowWidth = lCount * fButtonWidth + (lCount - 1) * fButtonSpacing + 8;
    if (lCount > 0 && width() < lRowWidth) resize(lRowWidth, height());
    // New buttons alone cause no resize event of the strip, so they are placed here directly.
    PlaceButtons();
}

QPushButton* TfBaseDialogBox::Button(TMsgDlgBtn aKind) const {
    for (size_t i = 0; i < fButtons.size(); ++i)
        if (fButtonKinds[i] == aKind) return fButtons[i];
    return nullptr;
}

void TfBaseDialogBox::PlaceButtons() {
    const int lCount = static_cast<int>(fButtons.size());
    if (lCount == 0) return;
    const int lTotal = lCount * fButtonWidth + (lCount - 1) * fButtonSpacing;
    const int lClientWidth = fButtonPanel->width();
    // In a strip of 384 with a row of 275, left starts at 4, right at 384 - 275 - 4 = 105 and
    // centred at 54.
    int lLeft = 4;
    if (fButtonAlignment == TButtonAlignment::baRight)
        lLeft = lClientWidth - lTotal - 4;
    else if (fButtonAlignment == TButtonAlignment::baCenter)
        lLeft = (lClientWidth - lTotal) / 2;
    const int lTop = (fButtonPanel->height() - fButtonHeight) / 2;
    for (QPushButton* lButton : fButtons) {
        lButton->setGeometry(lLeft, lTop, fButtonWidth, fButtonHeight);
        lLeft += fButtonWidth + fButtonSpacing;
    }
}

void TfBaseDialogBox::keyPressEvent(QKeyEvent* aEvent) {
    // Comes first because the Escape and Enter branches return early.
    TcIdleHandler::Instance().ActionPerformed();
    if (aEvent->key() == Qt::Key_Escape && aEvent->modifiers() == Qt::NoModifier) {
        // click() does nothing on a disabled button, so Escape then has no effect.
        if (fCancelButton)
            fCancelButton->click();
        else
            reject();
        return;
    }
    // Enter on the numeric keypad carries KeypadModifier, fails this test and is left to QDialog.
    if ((aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) &&
        aEvent->modifiers() == Qt::NoModifier) {
        for (QPushButton* lButton : fButtons)
            if (lButton->isDefault() && lButton->isEnabled()) {
                lButton->click();
                return;
            }
    }
    QDialog::keyPressEvent(aEvent);
}

bool TfBaseDialogBox::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fButtonPanel && aEvent->type() == QEvent::Resize) PlaceButtons();
    return QDialog::eventFilter(aWatched, aEvent);
}

// QDialog's own version would end with 0, which is mrNone here.
void TfBaseDialogBox::reject() {
    done(mrCancel);
}

} // namespace vor
