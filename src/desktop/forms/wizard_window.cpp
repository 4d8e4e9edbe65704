/*
 * Drives a wizard handler from a stack of page frames and three buttons. Clicks and shortcuts pass
 * through four actions into the handler, which answers through UpdateInterface, BeforePageChange
 * and AfterPageChange; these switch the visible page, the button state and the painting. The
 * constructor makes the handler, the widgets and the first page. FinishPages makes the remaining
 * pages, either at the end of the constructor or from the first InitAfterShow. fInitialized joins
 * the two halves: until FinishPages sets it, UpdateActions disables the actions without asking the
 * handler.
 */
#include "desktop/forms/wizard_window.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "desktop/config_pictures.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/frames/base_default_frame.hpp"
#include "desktop/frames/frame_registry.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_device.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/lan_str.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Client size of the window off a handheld; on a handheld the size comes from the main window's
// area instead.
constexpr int cWizardClientWidth = 640;
constexpr int cWizardClientHeight = 436;
//! A caption-bar button: its width, the step between two, the margin to the right.
constexpr int cCaptionButtonSize = 20;
// The step is counted from left edge to left edge, so buttons of 20 stand 8 pixels apart.
constexpr int cCaptionButtonStep = 28;
constexpr int cCaptionButtonMargin = 5;

// A picture that cannot be loaded gives a null icon rather than an error, so callers set the
// result without a check and the button then shows no picture.
QIcon ConfigIcon(TcBaseSession& aSession, const char* aName) {
    QPixmap lPicture;
    return LoadPixmapFromConfig(aSession, aName, lPicture) ? QIcon(lPicture) : QIcon();
}

} // namespace

TfBaseWizard::TfBaseWizard(QWidget* aOwner, TcBaseSession& aSession, std::unique_ptr<TcViewDef> aWizardDef,
                           TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT,
                           const TcVariables* aVariables, TResumeEvent aOnResume)
    : TfBaseDefault(aOwner, aSession, aParentHandler, aParentCT) {
    // the handler first: the window's parts are made for its pages
    SetViewHandler(std::make_unique<TcWizardHandler>(
        aSession, aParentHandler, aParentCT, std::move(aWizardDef), aVariables, this, std::move(aOnResume)));
    // The captions are read once and kept, because UpdateInterface switches the third button
    // between two of them on page changes.
    fBackBtnCaption = QStr(LanStr(aSession, "WIZARD_CAP_BACK"));
    fNextBtnCaption = QStr(LanStr(aSession, "WIZARD_CAP_NEXT"));
    fCloseBtnCaption = QStr(LanStr(aSession, "WIZARD_CAP_CLOSE"));
    fCancelBtnCaption = QStr(LanStr(aSession, "WIZARD_CAP_CANCEL"));
    // The registry value is optional: a failing read counts as "not set", and the remaining pages
    // then wait for the first show.
    try {
        fInitializeBeforeShow = aSession.GetRegistryValue("COMMON", "InitializeWizardsBeforeShow") == "Y";
    } catch (const std::exception&) {
        fInitializeBeforeShow = false;
    }
    // Stands until UpdateCaption finds a text; a wizard with an empty caption keeps it.
    setWindowTitle(QStringLiteral("Wizard"));
    // a dialog border without border icons
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->setSpacing(0);
    auto* lPnlWizard = new QWidget(this);
    lPnlWizard->setObjectName("pnlWizard");
    auto* lWizardLayout = new QVBoxLayout(lPnlWizard);
    lWizardLayout->setContentsMargins(0, 0, 0, 0);
    fPageList = new QStackedWidget(lPnlWizard);
    fPageList->setObjectName("PageList");
    lWizardLayout->addWidget(fPageList);
    lLayout->addWidget(lPnlWizard, 1);
    fPnlBottom = new QWidget(this);
    fPnlBottom->setObjectName("pnlBottom");
    auto* lBottom = new QHBoxLayout(fPnlBottom);
    lBottom->setContentsMargins(6, 6, 6, 6);
    lBottom->addStretch(1);
    fBtnBack = new QPushButton(fPnlBottom);
    fBtnBack->setObjectName("btnBack");
    fBtnNext = new QPushButton(fPnlBottom);
    fBtnNext->setObjectName("btnNext");
    fBtnCancelClose = new QPushButton(fPnlBottom);
    fBtnCancelClose->setObjectName("btnCancelClose");
    // Qt makes push buttons in a dialog auto-default, which would let Enter in a page field press
    // one of them. UpdateInterface alone decides when a button is the default.
    for (QPushButton* lButton : {fBtnBack, fBtnNext, fBtnCancelClose}) {
        lButton->setAutoDefault(false);
        lButton->setMinimumWidth(75);
        lBottom->addWidget(lButton);
    }
    lLayout->addWidget(fPnlBottom);

    fAcBack.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    fAcF12.setShortcut(QKeySequence(Qt::Key_F12));
    // An action's shortcut works only once the action is added to a widget, and the context limits
    // it to focus inside this window. The actions start disabled, so no key reaches the handler
    // before the pages exist.
    for (QAction* lAction : {&fAcBack, &fAcNext, &fAcCancelClose, &fAcF12}) {
        lAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        lAction->setEnabled(false);
        addAction(lAction);
    }
    fAcBack.setText(fBackBtnCaption);
    fAcNext.setText(fNextBtnCaption);
    fAcCancelClose.setText(fCancelBtnCaption);
    // Wraps a handler step for use as a slot. The step is captured by value because the connection
    // outlives this constructor. The step itself may end the wizard, so the button state is asked
    // again only when the window is not finalized.
    const auto lHandle = [this](const std::function<void()>& aStep) {
        return [this, aStep] {
            RunGuarded(aStep);
            // a refused step leaves the page as it was; the buttons follow it
            if (!Finalized()) RunGuarded([this] { UpdateActions(); });
        };
    };
    QObject::connect(&fAcBack, &QAction::triggered, this, lHandle([this] { WizardHandler().ExecuteBack(); }));
    QObject::connect(&fAcNext, &QAction::triggered, this, lHandle([this] { WizardHandler().ExecuteNext(); }));
    // Whether the click closes or cancels is decided at the moment it happens, from the current
    // page, and not from the caption on the button.
    QObject::connect(&fAcCancelClose, &QAction::triggered, this, lHandle([this] {
        TcWizardHandler& lHandler = WizardHandler();
        TcBaseFrameHandler* lPage = lHandler.CurrentFrameHandler();
        if (lPage && lPage->HasClose())
            lHandler.ExecuteClose();
        else
            lHandler.ExecuteCancel();
    }));
    // UpdateActions leaves F12 enabled on any page once the window is initialized, so the choice
    // falls here: go on when Next is enabled, otherwise close when the page has a close, otherwise
    // do nothing.
    QObject::connect(&fAcF12, &QAction::triggered, this, lHandle([this] {
        TcWizardHandler& lHandler = WizardHandler();
        TcBaseFrameHandler* lPage = lHandler.CurrentFrameHandler();
        if (fAcNext.isEnabled())
            lHandler.ExecuteNext();
        else if (lPage && lPage->HasClose())
            lHandler.ExecuteClose();
    }));
    // The buttons only trigger the actions, so click and shortcut share one path and one enabled
    // state.
    QObject::connect(fBtnBack, &QPushButton::clicked, &fAcBack, &QAction::trigger);
    QObject::connect(fBtnNext, &QPushButton::clicked, &fAcNext, &QAction::trigger);
    QObject::connect(fBtnCancelClose, &QPushButton::clicked, &fAcCancelClose, &QAction::trigger);
    // page checks may depend on what is typed: they are asked again while the window lives
    fUpdateTimer.setInterval(250);
    QObject::connect(&fUpdateTimer, &QTimer::timeout, this,
                     [this] { RunGuarded([this] { UpdateActions(); }); });

    // FinishPages does not switch painting off itself in this mode; it relies on this line.
    if (fInitializeBeforeShow) setUpdatesEnabled(false);
    try {
        // The order matters: Init and CreateFrames fill the handler's page list, from which the
        // first page frame is then made. PlaceOnHandheld and UpdateCaption follow because they
        // need the widgets and the handler.
        TcWizardHandler& lHandler = WizardHandler();
        lHandler.Init();
        lHandler.CreateFrames();
        if (!lHandler.Frames().empty()) CreatePageFrame(*lHandler.Frames().front());
        if (OnHandheldDevice()) {
            PlaceOnHandheld();
        } else {
            setFixedSize(cWizardClientWidth, cWizardClientHeight);
        }
        UpdateCaption();
        if (!OnHandheldDevice()) {
            fBtnBack->setText(fBackBtnCaption);
            fBtnNext->setText(fNextBtnCaption);
            fBtnCancelClose->setText(fCancelBtnCaption);
        }
        // Start state only. When the pages are made at once, FinishPages below ends in
        // UpdateActions, which replaces all three values.
        fBtnBack->setEnabled(false);
        fBtnCancelClose->setEnabled(false);
        fBtnNext->setEnabled(fInitializeBeforeShow);
        if (fInitializeBeforeShow) {
            FinishPages();
            // Keeps the first InitAfterShow from running FinishPages a second time.
            fFirstShowPending = false;
        }
    } catch (...) {
        // Painting is restored on failure as well, before the exception leaves the constructor.
        setUpdatesEnabled(true);
        throw;
    }
    setUpdatesEnabled(true);
    fUpdateTimer.start();
}

// Finalizing happens here and not only in a base destructor, because virtual calls still reach
// this class's overrides at this point and the timer, actions and page list still exist.
TfBaseWizard::~TfBaseWizard() {
    fUpdateTimer.stop();
    FinalizeOnce();
}

// Checks the type at each call, so callers get a reference that needs no null test; a missing or
// different handler raises an internal error.
TcWizardHandler& TfBaseWizard::WizardHandler() {
    auto* lHandler = dynamic_cast<TcWizardHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfBaseWizard.WizardHandler", "The window has no wizard handler.");
    return *lHandler;
}

// Pages are matched by the address of their handler. CreatePageFrame uses the null result to tell
// which pages it still has to make.
TfrBase* TfBaseWizard::PageFrame(const TcBaseFrameHandler& aPage) const {
    for (const auto& [lPage, lFrame] : fPageFrames)
        if (lPage == &aPage) return lFrame;
    return nullptr;
}

void TfBaseWizard::PlaceOnHandheld() {
    // the buttons leave the bottom row; the window fills the main window
    fPnlBottom->hide();
    TcBaseSession& lSession = *Session();
    fCancelIcon = ConfigIcon(lSession, "BMP_HANDHELD_WIZARD_CANCEL");
    fCloseIcon = ConfigIcon(lSession, "BMP_HANDHELD_WIZARD_CLOSE");
    fAcBack.setIcon(ConfigIcon(lSession, "BMP_HANDHELD_WIZARD_PREVIOUS"));
    fAcNext.setIcon(ConfigIcon(lSession, "BMP_HANDHELD_WIZARD_NEXT"));
    fAcCancelClose.setIcon(fCancelIcon);
    // The buttons must leave the hidden bottom row, since children of a hidden widget are not
    // shown. The captions move to tooltips and a 16 pixel picture goes into the 20 pixel button.
    for (QPushButton* lButton : {fBtnCancelClose, fBtnNext, fBtnBack}) {
        lButton->setParent(this);
        lButton->setText({});
        lButton->setFixedSize(cCaptionButtonSize, cCaptionButtonSize);
        lButton->setIconSize(QSize(cCaptionButtonSize - 4, cCaptionButtonSize - 4));
        lButton->setFlat(true);
    }
    fBtnBack->setIcon(fAcBack.icon());
    fBtnNext->setIcon(fAcNext.icon());
    fBtnCancelClose->setIcon(fCancelIcon);
    fBtnBack->setToolTip(fBackBtnCaption);
    fBtnNext->setToolTip(fNextBtnCaption);
    fBtnCancelClose->setToolTip(fCancelBtnCaption);
    // Without a main window area the window gets no fixed size here.
    if (QMdiArea* lArea = MainMdiArea()) setFixedSize(lArea->viewport()->size());
    PlaceCaptionButtons();
}

// Can be called again at any time: it picks the host from the present parent, the sub-window's
// caption bar or the wizard's own corner, and recomputes the positions from the host's width.
void TfBaseWizard::PlaceCaptionButtons() {
    QWidget* lHost = this;
    int lTop = cCaptionButtonMargin;
    if (auto* lSub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // the caption bar of the window inside the main window
        lHost = lSub;
        QStyleOptionTitleBar lOption;
        lOption.initFrom(lSub);
        const int lCaption = lSub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &lOption, lSub);
        // Centres the button in the caption: a caption 30 high gives (30 - 20) / 2 = 5, and one
        // lower than the button gives 0 instead of a negative top.
        lTop = std::max(0, (lCaption - cCaptionButtonSize) / 2);
    }
    int lPosition = 0;
    // Runs from right to left. With a host 640 wide the left edges are 640 - 5 - 20 = 615 for
    // Cancel/Close, 587 for Next and 559 for Back.
    for (QPushButton* lButton : {fBtnCancelClose, fBtnNext, fBtnBack}) {
        if (lButton->parentWidget() != lHost) lButton->setParent(lHost);
        lButton->move(lHost->width() - cCaptionButtonMargin - cCaptionButtonStep * lPosition -
                          cCaptionButtonSize,
                      lTop);
        lButton->raise();
        // Needed after setParent, which hides a widget in Qt.
        lButton->show();
        ++lPosition;
    }
}

// Does nothing while the wizard has no sub-window as parent, as when it is modal.
void TfBaseWizard::ShowCaptionButtons() {
    auto* lSub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!lSub) return;
    // a caption without the frame's own buttons: the wizard ends through its
    // own buttons, which on a handheld take the caption's place
    lSub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Changing window flags hides a widget, so the sub-window has to be shown again.
    lSub->show();
    if (!OnHandheldDevice()) return;
    if (QMdiArea* lArea = MainMdiArea()) {
        // the window with its frame covers the main window's area
        const QSize lFrame = lSub->size() - size();
        setFixedSize(lArea->viewport()->size() - lFrame);
        LockPlaceAt(QPoint(0, 0));
        lSub->setGeometry(QRect(QPoint(0, 0), lArea->viewport()->size()));
    }
    // Comes last because the positions depend on the sub-window's final width.
    PlaceCaptionButtons();
}

// Buttons in the caption bar belong to no layout, so they have to be moved by hand when the
// sub-window changes size. The parent test skips this while they still sit in the wizard itself.
// The event is passed on in either case.
bool TfBaseWizard::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == parentWidget() && aEvent->type() == QEvent::Resize &&
        fBtnBack->parentWidget() == parentWidget())
        PlaceCaptionButtons();
    return TfBaseDefault::eventFilter(aWatched, aEvent);
}

// Makes the sheet and frame for one page and links them to its handler. A page that already has a
// frame is skipped, which lets FinishPages walk the whole list although the constructor made the
// first page. An unknown frame type raises an internal error before any widget is made.
void TfBaseWizard::CreatePageFrame(TcBaseFrameHandler& aPage) {
    if (PageFrame(aPage)) return;
    TcBaseFrameDef& lDef = aPage.BaseFrameDef();
    const std::string lType = lDef.TypeIdentifier();
    const TcFrameClass* lClass = FrameManager().Find(lType);
    if (!lClass) RaiseInternalErrorFmt("TfDefaultWizard.InitSteps", "Unregistered frame type '%s'.", {lType});
    auto* lSheet = new QWidget;
    auto* lSheetLayout = new QVBoxLayout(lSheet);
    lSheetLayout->setContentsMargins(0, 0, 0, 0);
    // The stack takes ownership of the sheet, which was created without a parent.
    fPageList->addWidget(lSheet);
    TcFrameCreateArgs lArgs;
    lArgs.Form = this;
    lArgs.Parent = lSheet;
    lArgs.Session = Session();
    lArgs.CT = &CT();
    lArgs.Handler = &aPage;
    const bool lHandheld = OnHandheldDevice();
    lArgs.LeftMargin = lHandheld ? 0 : 20;
    lArgs.TopMargin = lHandheld ? 0 : 8;
    lArgs.CloseButtonRequired = false;
    TfrBase* lFrame = (*lClass)(lArgs);
    // Only frames derived from TfrBaseDefault are accepted. A null result from the factory fails
    // this test too, and deleting null is harmless.
    if (!dynamic_cast<TfrBaseDefault*>(lFrame)) {
        delete lFrame;
        RaiseInternalError("TfDefaultWizard.InitSteps", "Unsupported frame type");
    }
    lSheetLayout->addWidget(lFrame);
    lFrame->setObjectName(QStr(ConvertToIdentifier(lDef.Identifier())));
    lSheet->setObjectName(QStr("page_" + ConvertToIdentifier(lDef.Identifier())));
    // TfrBaseDefault hides itself in its constructor, so the creator has to show it.
    lFrame->show();
    AddFrame(*lFrame);
    // The link is kept in both directions: the window finds the frame by handler, and the handler
    // knows its frame.
    fPageFrames.emplace_back(&aPage, lFrame);
    aPage.SetFrame(lFrame);
}

// Completes the wizard: makes the missing pages, selects the current one, runs the handler's
// after-show step and only then opens the buttons. If making a page fails, painting and the page
// list are restored and fInitialized stays false, so the buttons stay disabled.
void TfBaseWizard::FinishPages() {
    if (!fInitializeBeforeShow) setUpdatesEnabled(false);
    try {
        // Hidden so that the sheets are not seen flashing by while they are added.
        fPageList->hide();
        for (const auto& lPage : WizardHandler().Frames())
            CreatePageFrame(*lPage);
        // This first call selects the page and sets the captions; with fInitialized still false,
        // its UpdateActions leaves the buttons disabled.
        UpdateInterface();
        fPageList->show();
    } catch (...) {
        fPageList->show();
        setUpdatesEnabled(true);
        throw;
    }
    setUpdatesEnabled(true);
    WizardHandler().InitAfterShow();
    // Set after InitAfterShow, so the handler's checks are not asked before its own initialization
    // has run.
    fInitialized = true;
    UpdateInterface();
    // UpdateInterface returns early when there is no current page and then skips its own
    // UpdateActions, so the state is asked here as well.
    UpdateActions();
}

void TfBaseWizard::InitAfterShow() {
    // Runs at each call, unlike the page creation below, which happens once.
    if (WizardHandler().HasRules()) WizardHandler().Rules().ReinitializeScripterVariables();
    if (!fFirstShowPending) return;
    // Cleared before the work, so a failing FinishPages is not started again by a later call.
    fFirstShowPending = false;
    FinishPages();
}

// Sets the title from the handler's caption with its fields filled in, and repeats it on a
// surrounding sub-window. When filling in changed the text, a rule on the master dataset sets the
// title again after each scroll.
void TfBaseWizard::UpdateCaption() {
    TcWizardHandler& lHandler = WizardHandler();
    const std::string lWritten = lHandler.Caption();
    std::string lCaption = lWritten;
    try {
        lCaption = lHandler.ResolveStringWithFieldVariables(lWritten, lHandler.MasterDataset());
    } catch (const std::exception&) {
        // a caption whose fields cannot be read yet stays as written
    }
    if (!lCaption.empty()) setWindowTitle(QStr(lCaption));
    if (QWidget* lWrapper = parentWidget(); lWrapper && lWrapper->inherits("QMdiSubWindow"))
        lWrapper->setWindowTitle(windowTitle());
    // a caption with fields follows the master's row
    if (lCaption != lWritten && lHandler.MasterDataset()) {
        // The rule belongs to the dataset and can outlive this window, so it holds a guarded
        // pointer and tests it before use.
        QPointer<TfBaseWizard> lSelf(this);
        lHandler.MasterDataset()->Rules().Add(drAfterScroll, rpNormal, TcEmptyMethod([lSelf] {
                                                  if (lSelf && !lSelf->Finalized()) {
                                                      TcWizardHandler& lH = lSelf->WizardHandler();
                                                      std::string lText = lH.Caption();
                                                      try {
                                                          lText = lH.ResolveStringWithFieldVariables(
                                                              lText, lH.MasterDataset());
                                                      } catch (const std::exception&) {
                                                      }
                                                      lSelf->setWindowTitle(QStr(lText));
                                                  }
                                              }));
    }
}

// Brings the window in line with the handler's current page: sheet, third button, focus and
// enabled state. It must not run on a finalized window and does nothing without a current page.
void TfBaseWizard::UpdateInterface() {
    if (Finalized()) return;
    TcWizardHandler& lHandler = WizardHandler();
    TcBaseFrameHandler* lPage = lHandler.CurrentFrameHandler();
    if (!lPage) return;
    int lIndex = 0;
    const auto& lPages = lHandler.Frames();
    while (lIndex < static_cast<int>(lPages.size()) && lPages[static_cast<size_t>(lIndex)].get() != lPage)
        ++lIndex;
    // The stack holds the sheets, not the frames, so the frame's parent is selected. A page
    // without a frame leaves the stack as it is.
    if (TfrBase* lFrame = PageFrame(*lPage))
        if (QWidget* lSheet = lFrame->parentWidget()) fPageList->setCurrentWidget(lSheet);
    (void)lIndex;
    const bool lHandheld = OnHandheldDevice();
    // Close appears only on a page that has a close and no next. A middle page with a next reads
    // Cancel, and so does a page with neither.
    const bool lCancel = lPage->HasNext() || !lPage->HasClose();
    const QString& lCaption = lCancel ? fCancelBtnCaption : fCloseBtnCaption;
    fAcCancelClose.setText(lCaption);
    fBtnCancelClose->setText(lHandheld ? QString() : lCaption);
    if (lHandheld) {
        // the picture of the button tells Cancel from Close
        fAcCancelClose.setIcon(lCancel ? fCancelIcon : fCloseIcon);
        fBtnCancelClose->setIcon(fAcCancelClose.icon());
        fBtnCancelClose->setToolTip(lCaption);
    }
    // Enter may press this button only when it reads Close; as Cancel it loses the default, so
    // Enter does not abandon the wizard.
    fBtnCancelClose->setDefault(!lCancel);
    if (lCancel) fBtnNext->setDefault(false);
    if (TfrBase* lFrame = PageFrame(*lPage)) lFrame->FocusFirstControl();
    // the page's after-show step runs once the page is on screen, when it still is current
    QPointer<TfBaseWizard> lSelf(this);
    // A delay of 0 runs the step after the pending events. By then the window may be gone or
    // another page current, so the stored page pointer is compared with the current handler before
    // it is used.
    QTimer::singleShot(0, this, [lSelf, lPage] {
        if (!lSelf || lSelf->Finalized()) return;
        RunGuarded([&] {
            TcWizardHandler& lH = lSelf->WizardHandler();
            if (lH.CurrentFrameHandler() != lPage) return;
            if (TfrBase* lFrame = lSelf->PageFrame(*lPage)) lFrame->FocusFirstControl();
            // DoAfterShow may replace the target with another page, which is then activated; an
            // unchanged or null target keeps the current page.
            TcBaseFrameHandler* lTarget = lPage;
            lPage->DoAfterShow(lTarget);
            if (lTarget && lTarget != lPage) lH.ActivateFrame(*lTarget);
        });
    });
    UpdateActions();
}

void TfBaseWizard::UpdateActions() {
    // the handler's checks may run page events that ask for the state again
    if (fInUpdateHandler || Finalized()) return;
    fInUpdateHandler = true;
    bool lBack = false;
    bool lNext = false;
    bool lClose = false;
    // The answers are collected first and applied together afterwards. If a check throws, the flag
    // has to be cleared, otherwise all later calls would return at once; the buttons then keep
    // their former state.
    try {
        if (fInitialized) {
            TcWizardHandler& lHandler = WizardHandler();
            lBack = lHandler.CanExecuteBack();
            lNext = lHandler.CanExecuteNext();
            lClose = lHandler.CanExecuteClose();
        }
    } catch (...) {
        fInUpdateHandler = false;
        throw;
    }
    fInUpdateHandler = false;
    fAcBack.setEnabled(lBack);
    fAcNext.setEnabled(lNext);
    fAcCancelClose.setEnabled(lClose);
    // Not tied to Next, because F12 also closes; its slot decides which applies.
    fAcF12.setEnabled(fInitialized);
    fBtnBack->setEnabled(lBack);
    fBtnNext->setEnabled(lNext);
    fBtnCancelClose->setEnabled(lClose);
}

void TfBaseWizard::BeforePageChange() {
    // an edit in the page is taken over before the page is left
    for (QWidget* lTarget : {static_cast<QWidget*>(fBtnNext), static_cast<QWidget*>(fBtnBack),
                             static_cast<QWidget*>(fBtnCancelClose), static_cast<QWidget*>(fPageList)})
        if (lTarget->isVisible() && lTarget->isEnabled() && lTarget->focusPolicy() != Qt::NoFocus) {
            // Moving the focus makes the editor in the page lose it, which is what completes the
            // edit. The first visible, enabled and focusable widget of the list is enough.
            lTarget->setFocus();
            break;
        }
    // Page changes can nest. Only the step from 0 to 1 sets the cursor and stops painting, so two
    // nested changes still put one cursor on Qt's override stack.
    if (fPageChangeDepth++ == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setUpdatesEnabled(false);
    }
}

// Counterpart of BeforePageChange: painting and cursor return when the outermost change ends. A
// surplus call at depth 0 is ignored, so it cannot remove a cursor set elsewhere.
void TfBaseWizard::AfterPageChange() {
    if (fPageChangeDepth == 0) return;
    if (--fPageChangeDepth == 0) {
        setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
    }
}

void TfBaseWizard::Finalize() {
    // Cleared first, so an UpdateActions call during the shutdown no longer asks the handler.
    fInitialized = false;
    fUpdateTimer.stop();
    for (QAction* lAction : {&fAcBack, &fAcNext, &fAcCancelClose, &fAcF12})
        lAction->setEnabled(false);
    // A wizard that ends in the middle of a page change would leave the wait cursor on the whole
    // application; unwinding the depth removes it.
    while (fPageChangeDepth > 0)
        AfterPageChange();
    TfBaseDefault::Finalize();
}

} // namespace vor
