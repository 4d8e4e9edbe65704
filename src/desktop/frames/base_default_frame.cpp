/*
 * Builds a frame from its definition: a title, a main area, an HTML description and a row of
 * buttons. The constructor makes these parts; FinishConstruction, run after it, lets InitControls
 * place the buttons and then derives the requested and minimal sizes from the parts that are not
 * hidden. Clicks go to the handler through ExecuteAction, or end the form through CloseClick and
 * CancelClick. The description's height follows from the frame's width and is computed again on
 * new text and on resize.
 */
#include "desktop/frames/base_default_frame.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/html_view.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Used both as the fixed height of the button row and as its share in the requested height, so the
// two stay equal.
constexpr int cButtonRowHeight = 34;
constexpr int cRefreshViewInstance = 9;

// Dutch is chosen only for the language lNL; other languages get the English text.
QString LangText(const TcBaseSession* aSession, const char* aEnglish, const char* aDutch) {
    return QString::fromUtf8(SessionLanguage(aSession) == lNL ? aDutch : aEnglish);
}

// Looks at the parent itself and all its ancestors, so a frame nested deeper inside a tab sheet
// counts too.
bool InsideTabSheet(const QWidget* aParent) {
    for (const QWidget* w = aParent; w; w = w->parentWidget())
        if (qobject_cast<const QTabWidget*>(w)) return true;
    return false;
}

} // namespace

// Needs a handler and a transaction: both are dereferenced without a test, while the session may
// be null for the log line. Whether the frame is on a tab sheet is fixed here from the parent
// given, so a later change of parent is not noticed.
TfrBaseDefault::TfrBaseDefault(const TcFrameCreateArgs& aArgs)
    : TfrBaseDB(aArgs.Parent, aArgs.Session, aArgs.Handler, aArgs.LeftMargin, aArgs.TopMargin, *aArgs.CT),
      fForm(aArgs.Form), fCloseButtonRequired(aArgs.CloseButtonRequired),
      fOnTabSheet(InsideTabSheet(aArgs.Parent)) {
    // Stays hidden until its creator shows it, so a half-built frame is not seen.
    hide();
    if (Session()) Session()->Debug(Format("TfrBaseDefault.%s.Create", {std::string(ClassName())}), 5);
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->setSpacing(0);
    fTitle = new QLabel(this);
    fTitle->setObjectName("pnlTitle");
    QFont lBold = fTitle->font();
    lBold.setBold(true);
    fTitle->setFont(lBold);
    fTitle->setContentsMargins(4, 2, 4, 2);
    fTitle->setAutoFillBackground(true);
    lLayout->addWidget(fTitle);
    fMain = new QWidget(this);
    fMain->setObjectName("pnlMain");
    // Only the main area has a stretch factor, so it takes the spare height while the description
    // keeps its computed height.
    lLayout->addWidget(fMain, 1);
    fDescription = new TcHTMLView(this);
    fDescription->setObjectName("HTMLDescription");
    fDescription->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off, text that does not fit would be cut; FitDescription therefore
    // sizes the view to its text.
    fDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fDescription->SetMargins(4, 2);
    fDescription->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lLayout->addWidget(fDescription);
    fControlsPanel = new QWidget(this);
    fControlsPanel->setObjectName("pnlControls");
    fControlsPanel->setFixedHeight(cButtonRowHeight);
    lLayout->addWidget(fControlsPanel);
    fBottomRight = new QWidget(fControlsPanel);
    fBottomRight->setObjectName("pnlBottomRight");
    fCloseButton = new QPushButton(LangText(Session(), "&Close", "&Sluit"), fBottomRight);
    fCloseButton->setObjectName("btnClose");
    fCancelButton = new QPushButton(LangText(Session(), "Cancel", "&Annuleren"), fBottomRight);
    fCancelButton->setObjectName("btnCancel");
    fModalIndicatorClose = new QWidget(fBottomRight);
    fModalIndicatorCancel = new QWidget(fBottomRight);
    for (QWidget* lShape : {fModalIndicatorClose, fModalIndicatorCancel}) {
        lShape->setStyleSheet("background: #3060c0;");
        lShape->setFixedSize(4, 25);
        lShape->hide();
    }
    QObject::connect(fCloseButton, &QPushButton::clicked, this,
                     [this] { RunGuarded([this] { CloseClick(); }); });
    QObject::connect(fCancelButton, &QPushButton::clicked, this,
                     [this] { RunGuarded([this] { CancelClick(); }); });

    // the caption shows when the definition asks for it and has one
    TcBaseFrameDef& lDef = Handler()->BaseFrameDef();
    const std::string lCaption = lDef.Caption();
    if (lDef.UseCaption() && !lCaption.empty()) {
        std::string lText = lCaption;
        // A label needs no access key, so the marks are removed: "&Orders" shows as "Orders".
        std::erase(lText, '&');
        fTitle->setText(QStr(lText));
    } else {
        fTitle->hide();
    }
    SetTitleColour(false);
    if (Handler()->GetDescription().empty())
        fDescription->hide();
    else
        DescriptionUpdated();
}

TfrBaseDefault::~TfrBaseDefault() {
    if (Session()) Session()->Debug(Format("TfrBaseDefault.%s.Destroy", {std::string(ClassName())}), 5);
}

// Asks for the explicit hidden state. isVisible would be false for each part as long as the frame
// itself is not shown, and the size computation runs on such frames too; the other checks here use
// isHidden for the same reason.
bool TfrBaseDefault::TitleShown() const {
    return !fTitle->isHidden();
}

// To be run once after construction, since the height is added to the requested height. With a
// title, no description and a button row, the added height is 20 + 2 + 34 = 56 and the minimal
// height 112. The width is at least what the buttons need.
void TfrBaseDefault::FinishConstruction() {
    // Buttons start at 2, or at 4 on a tab sheet outside a wizard.
    int lLeft = 2 + (fOnTabSheet && !Handler()->IsWizardPage() ? 2 : 0);
    fRequestedWidth = std::max(fRequestedWidth, lLeft);
    InitControls(lLeft);
    fMinimalWidth = std::max(fRequestedWidth, lLeft);
    int lHeight = (TitleShown() ? 20 : 0) + 2;
    if (!fDescription->isHidden()) lHeight += fDescription->height();
    if (!fControlsPanel->isHidden()) lHeight += cButtonRowHeight;
    fRequestedHeight += lHeight;
    fMinimalHeight = 2 * lHeight;
}

// Places one button and moves aLeft past it. From a start of 2 with widths of 75, the first stands
// at 2 and leaves aLeft at 81; the second gets 4 more and stands at 85, so the gap is 8. The first
// button gets no extra space.
void TfrBaseDefault::PlaceButton(QPushButton& aButton, int& aLeft, int aStart) {
    if (aLeft > aStart) aLeft += 4;
    aButton.move(aLeft, 5);
    aLeft += aButton.width() + 4;
}

// Fills the button row from left to right: group menus, plain actions, then Close and Cancel. On
// return aLeft is the width used, from which FinishConstruction takes the frame's width.
void TfrBaseDefault::InitControls(int& aLeft) {
    const int lStart = aLeft;
    TcBaseFrameDef& lDef = Handler()->BaseFrameDef();
    const QFontMetrics lMetrics(font());
    // action groups: a drop-down button per group with the group's actions
    for (const auto& lGroup : lDef.ActionGroupDefs()) {
        auto* lMenu = new QMenu(this);
        lMenu->setObjectName(QStr("PM" + lGroup->Identifier()));
        for (const auto& lActionPtr : lDef.ActionDefs()) {
            TcActionDef* lAction = lActionPtr.get();
            if (!SameText(lAction->Group(), lGroup->Identifier())) continue;
            QAction* lItem = lMenu->addAction(QStr(lAction->Caption()));
            // The slot keeps a plain pointer to the action definition, so the definition has to
            // outlive the frame's buttons.
            QObject::connect(lItem, &QAction::triggered, this,
                             [this, lAction] { RunGuarded([this, lAction] { ExecuteAction(*lAction); }); });
        }
        auto* lButton = new QPushButton(QStr(lGroup->Caption()), fControlsPanel);
        lButton->resize(std::max(75, lMetrics.horizontalAdvance(QStr(lGroup->Caption())) + 32), 25);
        InitPopupButton(*lButton, *lMenu, Session());
        PlaceButton(*lButton, aLeft, lStart);
    }
    // plain actions: a button each
    for (const auto& lActionPtr : lDef.ActionDefs()) {
        TcActionDef* lAction = lActionPtr.get();
        // Grouped actions belong in the menus above, and the grid's own action gets no button
        // here.
        if (!lAction->Group().empty() || lAction == lDef.GridActionDef()) continue;
        const QString lCaption = QStr(lAction->Caption());
        auto* lButton = new QPushButton(lCaption, fControlsPanel);
        lButton->setObjectName(QStr("btn" + lAction->Identifier()));
        const std::string lType = UpperCase(lAction->Type_());
        const int lText = lMetrics.horizontalAdvance(lCaption);
        // A caption 100 wide gives a button of 116, and one of 50 gives the minimum of 75. MEMO
        // adds 32 instead of 16; INDICATOR adds 32 too but has no minimum, so a caption of 20
        // gives 52.
        int lWidth = std::max(75, lText + 16);
        if (lType == "MEMO") lWidth = std::max(75, lText + 32);
        if (lType == "INDICATOR") lWidth = lText + 32;
        lButton->resize(lWidth, 25);
        if (lType == "MEMO" || lType == "INDICATOR") fButtonControls.push_back(lButton);
        QObject::connect(lButton, &QPushButton::clicked, this,
                         [this, lAction] { RunGuarded([this, lAction] { ExecuteAction(*lAction); }); });
        PlaceButton(*lButton, aLeft, lStart);
    }
    // Close and Cancel: Cancel only on a screen opened from a wizard
    const bool lFromWizard = Handler()->Owner().FormParent() == TFormParent::fpWizard;
    if (lFromWizard) {
        fCloseButton->setText(LangText(Session(), "&Continue", "&Verder"));
        // A screen opened read-only from a wizard has nothing to cancel, so only Continue remains.
        const TcVariable* lReadOnly = Handler()->Owner().Variables().FindVariable("READONLY");
        fCancelButton->setVisible(!(lReadOnly && lReadOnly->AsString() == "Y"));
    } else {
        fCancelButton->hide();
    }
    // Placed by hand, each with its 4 pixel indicator to the left: indicator at 0, Close from 6 to
    // 81, indicator at 81, Cancel from 87 to 162. The panel is 166 wide with Cancel and 84
    // without, or 86 on a tab sheet.
    fCloseButton->setGeometry(6, 5, 75, 25);
    fCancelButton->setGeometry(87, 5, 75, 25);
    fModalIndicatorClose->move(0, 5);
    fModalIndicatorCancel->move(81, 5);
    fBottomRight->resize(fCancelButton->isHidden() ? 84 + (fOnTabSheet ? 2 : 0) : 166, cButtonRowHeight);
    fBottomRight->setVisible(fCloseButtonRequired);
    // An aLeft still at 2 means that no action button was placed. A wizard page without a required
    // close button hides the row in any case.
    if (((aLeft == 2 && !fOnTabSheet) || Handler()->IsWizardPage()) && !fCloseButtonRequired)
        fControlsPanel->hide();
    if (!fControlsPanel->isHidden() && !fBottomRight->isHidden()) {
        // The panel follows the last action button, and its width is added so that the frame's
        // width includes it.
        fBottomRight->move(aLeft, 0);
        aLeft += fBottomRight->width();
    }
}

// The handler reports through lRefresh whether the action calls for a refresh; only then is a
// delayed message sent for the owner's view instance.
void TfrBaseDefault::ExecuteAction(TcActionDef& aActionDef) {
    bool lRefresh = false;
    Handler()->ExecuteActionDef(aActionDef, lRefresh);
    if (lRefresh)
        DesktopMessageDispatch().BroadcastDelayed(this, cRefreshViewInstance,
                                                  Handler()->Owner().ViewInstanceID(), {});
}

QWidget* TfrBaseDefault::GetFirstControl() {
    TcColumnInfo* lFirst = Handler()->FirstColumnInfo();
    (void)lFirst;
    return nullptr;
}

void TfrBaseDefault::SetShowModalIndicator(bool aValue) {
    fModalIndicatorClose->setVisible(aValue);
    // Cancel exists only on screens opened from a wizard, so its indicator is limited to those as
    // well.
    fModalIndicatorCancel->setVisible(aValue && Handler()->Owner().FormParent() == TFormParent::fpWizard);
}

void TfrBaseDefault::DescriptionUpdated() {
    const std::string lText = Handler()->GetDescription();
    // Unchanged text is not set again, which spares the view a new layout.
    if (lText != fDescription->HTML()) fDescription->SetHTML(lText);
    // Visibility comes before the fit, because FitDescription returns at once for a hidden view.
    fDescription->setVisible(!lText.empty());
    FitDescription();
}

void TfrBaseDefault::FitDescription() {
    if (fDescription->isHidden()) return;
    // Before the first layout the width is not meaningful. At 50 or less the requested width is
    // used, with at least 300, so the text then wraps at 292 or more.
    const int lWidth = width() > 50 ? width() : std::max(fRequestedWidth, 300);
    QTextDocument* lDocument = fDescription->document();
    lDocument->setTextWidth(lWidth - 8);
    fDescription->setFixedHeight(static_cast<int>(lDocument->size().height()) + 6);
}

// A new width wraps the text differently and so changes the height it needs. The fit sets only the
// height, so the width it depends on stays the same.
void TfrBaseDefault::resizeEvent(QResizeEvent* aEvent) {
    TfrBaseDB::resizeEvent(aEvent);
    FitDescription();
}

// The colour shows only because the constructor turned on the title's background fill. Without
// focus it takes the frame's own window colour.
void TfrBaseDefault::SetTitleColour(bool aFocussed) {
    QPalette lPalette = fTitle->palette();
    lPalette.setColor(QPalette::Window,
                      aFocussed ? QColor(0xc8, 0xdc, 0xf8) : palette().color(QPalette::Window));
    fTitle->setPalette(lPalette);
}

void TfrBaseDefault::ActivateFrame() {
    SetTitleColour(true);
}

void TfrBaseDefault::DeactivateFrame(TcBaseFrameHandler*) {
    SetTitleColour(false);
}

// Ends the form with mrOk. In development mode, Ctrl with the click calls ForceClose instead and
// skips that path. A frame without a form ignores the click.
void TfrBaseDefault::CloseClick() {
    if (!fForm) return;
    // a memo's edit is taken over before the window closes
    if (QWidget* lFocus = QApplication::focusWidget()) lFocus->clearFocus();
    if (Session() && Session()->InDevelopmentMode() &&
        (QApplication::keyboardModifiers() & Qt::ControlModifier)) {
        fForm->ForceClose();
        return;
    }
    static_cast<QDialog*>(fForm)->done(mrOk);
}

void TfrBaseDefault::CancelClick() {
    // Cancel needs a caller waiting for the result, so a missing form, or one that is neither
    // modal nor marked as non-modal for debugging, raises an internal error.
    if (!fForm || (!fForm->isModal() && !fForm->fNonModalForDebugging))
        RaiseInternalError("TfrBaseDefault.btnCancelClick", "Unexpected condition, form not modal.");
    static_cast<QDialog*>(fForm)->done(mrCancel);
}

} // namespace vor
