/*
 * Builds and runs a window that shows a form's frames in two stacked panels, with tabs in a panel
 * that holds more than one frame. The constructor sets the handler first, then has CreateFrames
 * build the frames and measure them and LayOut size the window; data is not initialized until
 * InitAfterShow. From then on SetFocussedFrame is the one place that switches the active frame,
 * whether the change starts from a mouse click, a tab or a shortcut key. fFocussedFrame holds the
 * current frame, and several methods compare against it to avoid activating a frame twice.
 */
#include "desktop/forms/default_form.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/frames/base_default_frame.hpp"
#include "desktop/frames/frame_registry.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// The dispatch event that HandleDispatchEvent answers with a refresh when its message equals this
// window's view instance ID.
constexpr int cRefreshViewInstance = 9;

//! Characters other than letters, digits and "_" become "_", a leading non-letter too.
std::string ValidIdentifier(const std::string& aText) {
    // The character tests go through unsigned char because a negative char is not a valid argument
    // for them. Examples: "1-abc" becomes "_1_abc", "_x" becomes "__x" and an empty text becomes
    // "_".
    std::string lName = aText;
    for (char& c : lName)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    if (lName.empty() || !std::isalpha(static_cast<unsigned char>(lName.front()))) lName.insert(0, "_");
    return lName;
}

// The space a window may fill: the MDI area if there is one, else the primary screen, else a fixed
// size so that the layout always has numbers to work with.
QSize MainClientSize() {
    if (QMdiArea* lArea = MainMdiArea()) return lArea->viewport()->size();
    if (const QScreen* lScreen = QApplication::primaryScreen()) return lScreen->availableSize();
    return QSize(1024, 768);
}

TfrBase* FrameOf(IBaseFrame* aFrame) {
    return dynamic_cast<TfrBase*>(aFrame);
}

} // namespace

TfDefault::TfDefault(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                     TcVorTransaction* aParentCT, std::unique_ptr<TcViewDef> aViewDef,
                     const TcVariables* aVariables, TResumeEvent aOnResume)
    : TfBaseDefault(aOwner, aSession, aParentHandler, aParentCT) {
    // Must come first: FormHandler, used throughout the rest of the constructor, raises an error
    // without it.
    SetViewHandler(std::make_unique<TcFormHandler>(aSession, aParentHandler, aParentCT, std::move(aViewDef),
                                                   nullptr, aVariables, this, std::move(aOnResume)));
    try {
        const QSize lMain = MainClientSize();
        // Limits for the computed size, rounded to the nearest pixel: a main area of 1366 by 768
        // gives 1339 by 614.
        fMaxWidth = static_cast<int>(lMain.width() * 0.98 + 0.5);
        fMaxHeight = static_cast<int>(lMain.height() * 0.8 + 0.5);
        auto* lLayout = new QVBoxLayout(this);
        lLayout->setContentsMargins(0, 0, 0, 0);
        lLayout->setSpacing(0);
        fDescription = new QLabel(this);
        fDescription->setObjectName("pnlDescription");
        fDescription->setTextFormat(Qt::RichText);
        fDescription->setWordWrap(true);
        fDescription->setContentsMargins(6, 4, 6, 4);
        lLayout->addWidget(fDescription);
        const TcVariable* lDescription = FormHandler().Variables().FindVariable("Description");
        if (lDescription && !lDescription->AsString().empty())
            fDescription->setText(QStr(lDescription->AsString()));
        else
            fDescription->hide();
        fSplitter = new QSplitter(Qt::Vertical, this);
        fSplitter->setChildrenCollapsible(false);
        fPanel1 = new QWidget(fSplitter);
        fPanel1->setObjectName("pnl1");
        fPanel2 = new QWidget(fSplitter);
        fPanel2->setObjectName("pnl2");
        for (QWidget* lPanel : {fPanel1, fPanel2}) {
            auto* lPanelLayout = new QVBoxLayout(lPanel);
            lPanelLayout->setContentsMargins(0, 0, 0, 0);
        }
        lLayout->addWidget(fSplitter, 1);
        CreateFrames();
        // A window opened from a parent handler counts as modal, as does one whose ShowModal
        // variable is "Y". The frames are told afterwards, so CreateFrames must have run.
        const bool lModal = [&] {
            const TcVariable* lShowModal = FormHandler().Variables().FindVariable("ShowModal");
            return aParentHandler || (lShowModal && lShowModal->AsString() == "Y");
        }();
        for (TfrBase* lFrame : Frames())
            lFrame->SetShowModalIndicator(lModal);
        UpdateCaption();
    } catch (...) {
        // With the flag cleared InitAfterShow skips its first-time work, which a half-built window
        // could not support.
        fFirstShowPending = false;
        throw;
    }
    // Connected last, so focus changes during construction do not reach FollowFocus.
    fFocusConnection = QObject::connect(qApp, &QApplication::focusChanged, this,
                                        [this](QWidget*, QWidget* aNow) { FollowFocus(aNow); });
}

TfDefault::~TfDefault() {
    // The application object outlives the window, and Qt itself would drop the connection only in
    // the QObject destructor, when the members used by FollowFocus are already gone.
    QObject::disconnect(fFocusConnection);
    // While this body runs, virtual calls still reach the overrides of TfDefault; in the base
    // destructors they no longer would.
    FinalizeOnce();
}

TcFormHandler& TfDefault::FormHandler() {
    auto* lHandler = dynamic_cast<TcFormHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfDefault.FormHandler", "The window has no form handler.");
    return *lHandler;
}

// Creates a widget for each frame definition, then derives the sizes of both locations from what
// the frames request and what their definitions prescribe. The handler must create its frames
// first, because their number per location decides whether tabs are needed.
void TfDefault::CreateFrames() {
    TcFormHandler& lHandler = FormHandler();
    lHandler.CreateFrames();
    const size_t lCount1 = lHandler.FramesInLocation1().size();
    const size_t lCount2 = lHandler.FramesInLocation2().size();
    if (lCount1 > 1) {
        fPageControl1 = new QTabWidget(fPanel1);
        fPageControl1->setObjectName("PageControl1");
        fPanel1->layout()->addWidget(fPageControl1);
    }
    if (lCount2 > 1) {
        fPageControl2 = new QTabWidget(fPanel2);
        fPageControl2->setObjectName("PageControl2");
        fPanel2->layout()->addWidget(fPageControl2);
    }
    // Connected before any page exists, so adding the first page already fires the signal;
    // ShowLocationPage ignores it while the first show is pending.
    for (QTabWidget* lTabs : {fPageControl1, fPageControl2})
        if (lTabs)
            QObject::connect(lTabs, &QTabWidget::currentChanged, this, [this, lTabs](int aIndex) {
                RunGuarded(
                    [&] { ShowLocationPage(lTabs == fPageControl1 ? fLocation1 : fLocation2, aIndex); });
            });
    if (lCount1 == 0) fPanel1->hide();
    if (lCount2 == 0) fPanel2->hide();
    int lWidth1 = 0;
    int lHeight1 = 0;
    int lWidth2 = 0;
    int lHeight2 = 0;
    int lMinimal1 = 0;
    int lMinimal2 = 0;
    int lMinimalWidth = 0;
    int lExplicitHeight1 = 0;
    std::vector<int> lExplicitWidths2;
    std::vector<int> lExplicitHeights2;
    std::vector<const TcMetadataset*> lDatasetsShown;
    int lIndex = 0;
    const int lTabAllowance = 30;
    for (const auto& lFrameHandler : lHandler.Frames()) {
        auto* lFrameDef = dynamic_cast<TcFrameDef*>(&lFrameHandler->BaseFrameDef());
        if (!lFrameDef) continue;
        // A tab carries the caption of its frame, so the frame itself shows none. Only a frame
        // alone in the second location gets its own caption, switched on below.
        lFrameDef->SetUseCaption(false);
        const bool lInLocation1 = lFrameDef->Location() == "1";
        QTabWidget* lTabs = lInLocation1 ? fPageControl1 : fPageControl2;
        QWidget* lParent = lInLocation1 ? fPanel1 : fPanel2;
        QWidget* lSheet = nullptr;
        if (lTabs) {
            lSheet = new QWidget;
            // The running number keeps sheet names apart when two frames share an identifier.
            lSheet->setObjectName(
                QStr(ValidIdentifier(lFrameDef->Identifier() + "_" + std::to_string(lIndex))));
            auto* lSheetLayout = new QVBoxLayout(lSheet);
            lSheetLayout->setContentsMargins(0, 0, 0, 0);
            // Pages and the entries of fLocation1 or fLocation2 are added in the same order.
            // ShowLocationPage and FocusLocationPage rely on this, since they use the tab index to
            // find the frame.
            lTabs->addTab(lSheet, QStr(lFrameDef->Caption()));
            lParent = lSheet;
        } else if (!lInLocation1) {
            lFrameDef->SetUseCaption(true);
        }
        const std::string lType = lFrameDef->TypeIdentifier();
        const TcFrameClass* lClass = FrameManager().Find(lType);
        // a frame type the definitions know whose desktop frame is not built yet
        if (!lClass)
            RaiseUserErrorFmt(Session() && Session()->Language() == lNL
                                  ? "Deze client toont nog geen %s-frames (frame %s van %s)."
                                  : "This client does not show %s frames yet (frame %s of %s).",
                              {LowerCase(lType),
                               lFrameDef->Caption().empty() ? lFrameDef->Identifier() : lFrameDef->Caption(),
                               FormHandler().Caption()});
        TcFrameCreateArgs lArgs;
        lArgs.Form = this;
        lArgs.Parent = lParent;
        lArgs.Session = Session();
        lArgs.CT = &CT();
        lArgs.Handler = lFrameHandler.get();
        // The close button belongs to the lower location, or to the first when the second has no
        // frames.
        lArgs.CloseButtonRequired = (lCount2 == 0 && lInLocation1) || lFrameDef->Location() == "2";
        TfrBase* lFrame = (*lClass)(lArgs);
        lParent->layout()->addWidget(lFrame);
        lFrame->setObjectName(QStr(ValidIdentifier(lFrameDef->Identifier())));
        lFrame->show();
        AddFrame(*lFrame);
        lFrameHandler->SetFrame(lFrame);
        // The first frame that has a control supplies it; InitAfterShow gives it the focus.
        if (!fFirstControl) fFirstControl = lFrame->GetFirstControl();
        (lInLocation1 ? fLocation1 : fLocation2).push_back(lFrame);
        const int lTab = lTabs ? lTabAllowance : 0;
        const int lW = lFrame->RequestedWidth() + 16 + (lTabs ? 12 : 0);
        int lH = lFrame->RequestedHeight() + lTab;
        // A frame wider than the window may become needs a horizontal scroll bar, and its height
        // is added here. With a limit of 980, a tabbed frame requesting 1000 comes to 1000 + 16 +
        // 12 = 1028 and gets the extra height.
        if (fMaxWidth < lW) lH += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int lM = lFrame->MinimalHeight() + lTab;
        lMinimalWidth = std::max(lMinimalWidth, lFrame->MinimalWidth());
        if (lInLocation1) {
            lWidth1 = std::max(lWidth1, lW);
            lHeight1 = std::max(lHeight1, lH);
            // With several prescribed heights in this location the last one wins, unlike the
            // second location, where the values are collected and weighed below.
            if (lFrameDef->Height() > 0) lExplicitHeight1 = lFrameDef->Height();
            lMinimal1 = std::max(lMinimal1, lM);
        } else {
            if (lFrameDef->Height() < 1)
                lHeight2 = std::max(lHeight2, lH);
            else
                lExplicitHeights2.push_back(lFrameDef->Height());
            if (lFrameDef->Width() < 1)
                lWidth2 = std::max(lWidth2, lW);
            else
                lExplicitWidths2.push_back(lFrameDef->Width());
            lMinimal2 = std::max(lMinimal2, lM);
        }
        ++lIndex;
    }
    const QSize lScreen =
        QApplication::primaryScreen() ? QApplication::primaryScreen()->size() : QSize(1024, 768);
    const int lMinWidth = lScreen.width() <= 850 ? 200 : 250;
    const int lMinHeight = lScreen.height() <= 650 ? 75 : 100;
    if (!fLocation1.empty()) {
        lWidth1 = std::max(lWidth1, lMinWidth);
        lHeight1 = std::max(lHeight1, lMinHeight);
    }
    if (!fLocation2.empty()) {
        lWidth2 = std::max(lWidth2, lMinWidth);
        lHeight2 = std::max(lHeight2, lMinHeight);
    }
    // Applied after the minimum, so a prescribed height may also be smaller than it.
    if (lExplicitHeight1 > 0) lHeight1 = lExplicitHeight1;
    // Caps only the computed height; a prescribed one is taken after this and may exceed it.
    lHeight2 = std::min(lHeight2, lScreen.height() <= 650 ? 250 : 400);
    // Prescribed values count if all frames of the location have one, or if they exceed the
    // computed size; the largest is taken and 0 means keep the computed size. With two frames and
    // 400 computed, {300, 350} gives 350, {300} alone gives 0 and {500} alone gives 500.
    auto lExplicit = [](const std::vector<int>& aValues, size_t aFrames, int aComputed) {
        int lResult = 0;
        for (int v : aValues)
            if (aValues.size() == aFrames || v > aComputed) lResult = std::max(lResult, v);
        return lResult;
    };
    if (int lW = lExplicit(lExplicitWidths2, fLocation2.size(), lWidth2); lW > 0) lWidth2 = lW;
    if (int lH = lExplicit(lExplicitHeights2, fLocation2.size(), lHeight2); lH > 0) lHeight2 = lH;
    setMinimumWidth(lMinimalWidth + 16);
    // Capped so that the frames' minimum heights together cannot force the window beyond the
    // height limit.
    setMinimumHeight(std::min(lMinimal1 + lMinimal2, fMaxHeight));
    // LayOut reads this when it divides the splitter, so it has to be set before the call.
    fMinimalLocation2Height = lMinimal2;
    LayOut(lWidth1, lHeight1, lWidth2, lHeight2);
}

// Sizes the window from the form's size attribute or else from its width and height, falling back
// to the given sizes of the locations, and then divides the height between the two panels.
void TfDefault::LayOut(int aWidth1, int aHeight1, int aWidth2, int aHeight2) {
    TcFormDef& lForm = *FormHandler().FormDef();
    std::string lSize = UpperCase(lForm.GetStringAttribute(TcFormViewDef::idxSize));
    // A trailing "-" asks for a margin of 50 pixels on each side: "max800-" is read as "MAX800"
    // and shrunk by 100 in both directions.
    const bool lShrunk = !lSize.empty() && lSize.back() == '-';
    if (lShrunk) lSize.pop_back();
    const QSize lMain = MainClientSize();
    if (lSize == "MAX" || lSize == "MAX800" || lSize == "MAX1024") {
        int lW = lMain.width();
        int lH = lMain.height();
        if (lSize == "MAX800") {
            lW = std::min(lW, 788);
            lH = std::min(lH, 531);
        } else if (lSize == "MAX1024") {
            lW = std::min(lW, 1012);
            lH = std::min(lH, 699);
        }
        QRect lRect(0, 0, lW, lH);
        if (lShrunk) lRect = QRect(50, 50, lW - 100, lH - 100);
        // Centres only when there is clearly room left. A width of 1012 in an area of 1400 moves
        // to (1400 - 1012) / 2 = 194, as 1113.2 is below 1400; in an area of 1100 it stays where
        // it is.
        if (1.1 * lRect.width() < lMain.width()) lRect.moveLeft((lMain.width() - lRect.width()) / 2);
        if (1.1 * lRect.height() < lMain.height()) lRect.moveTop((lMain.height() - lRect.height()) / 2);
        setGeometry(lRect);
        fDesiredSize = lRect.size();
    } else {
        const int lFormWidth = lForm.GetIntegerAttribute(TcFormViewDef::idxWidth);
        const int lFormHeight = lForm.GetIntegerAttribute(TcFormViewDef::idxHeight);
        const int lWidth = lFormWidth > 0 ? lFormWidth : std::min(std::max(aWidth1, aWidth2), fMaxWidth);
        int lHeight = lFormHeight;
        // An empty location arrives with height 0, so the sum needs no test for it. The splitter
        // handle counts only when both panels are in use.
        if (lHeight <= 0) {
            lHeight = aHeight1 + aHeight2 +
                      (fPanel1->isHidden() || fPanel2->isHidden() ? 0 : fSplitter->handleWidth());
            if (!fDescription->isHidden()) lHeight += fDescription->sizeHint().height();
            lHeight = std::min(lHeight, lMain.height());
        }
        resize(std::max(lWidth, minimumWidth()), std::max(lHeight, minimumHeight()));
        fDesiredSize = size();
    }
    if (!fPanel1->isHidden() && !fPanel2->isHidden()) {
        const int lClient = height() - (fDescription->isHidden() ? 0 : fDescription->sizeHint().height());
        // The upper panel gets its full height if both fit. Otherwise it gets half when it wants
        // more than that, else its share: in 600 pixels without a description, wishes of 200 and
        // 600 give 600 * 200 / 800 = 150, while 400 and 300 give 300.
        int lTop = aHeight1;
        if (height() < aHeight1 + aHeight2)
            lTop = aHeight1 > lClient / 2
                       ? lClient / 2
                       : static_cast<int>(0.5 + double(lClient) * aHeight1 / (aHeight1 + aHeight2));
        fSplitter->setSizes({lTop, std::max(lClient - lTop, fMinimalLocation2Height)});
        fSplitTop = lTop;
    }
}

// Also 0 when the location has no tabs, so the result does not prove that a frame is there.
int TfDefault::GetActiveFrameIndex1() {
    return fPageControl1 ? fPageControl1->currentIndex() : 0;
}

int TfDefault::GetActiveFrameIndex2() {
    return fPageControl2 ? fPageControl2->currentIndex() : 0;
}

void TfDefault::UpdateCaption() {
    TcFormHandler& lHandler = FormHandler();
    std::string lCaption = lHandler.Caption();
    try {
        lCaption = lHandler.ResolveStringWithFieldVariables(lCaption, lHandler.MasterDataset());
    } catch (const std::exception&) {
        // a caption whose fields cannot be read yet stays as written
    }
    setWindowTitle(QStr(lCaption));
    // Inside an MDI area the subwindow draws the title bar, so it needs the title as well.
    if (QWidget* lWrapper = parentWidget(); lWrapper && lWrapper->inherits("QMdiSubWindow"))
        lWrapper->setWindowTitle(windowTitle());
}

void TfDefault::InitAfterShow() {
    TcFormHandler& lHandler = FormHandler();
    // Runs on each call, whereas everything below the pending test happens once.
    if (lHandler.HasRules()) lHandler.Rules().ReinitializeScripterVariables();
    if (!fFirstShowPending) return;
    // Cleared before the handler starts, so a nested call does not initialize again and
    // ShowLocationPage begins to respond to the tabs.
    fFirstShowPending = false;
    if (TcMetadataset* lMaster = lHandler.MasterDataset()) {
        // The rules are stored with the dataset and could be called after the window is gone; the
        // guarded pointer then turns the call into nothing.
        QPointer<TfDefault> lSelf(this);
        const auto lCaption = TcEmptyMethod([lSelf] {
            if (lSelf) lSelf->UpdateCaption();
        });
        lMaster->Rules().Add(drAfterPost, rpLow, lCaption);
        lMaster->Rules().Add(drAfterScroll, rpLow, lCaption);
    }
    // The caption rules are in place by now, so a scroll while the data opens can update the
    // title. The explicit UpdateCaption afterwards covers the case where neither event occurs.
    lHandler.Init();
    lHandler.InitFrames();
    UpdateCaption();
    if (fFirstControl && fFirstControl->isEnabled() && fFirstControl->isVisible()) fFirstControl->setFocus();
    // Setting the focus above may already have activated a frame through FollowFocus. Only if it
    // did not is the first frame activated, without moving the keyboard focus.
    if (!fFocussedFrame && !Frames().empty()) {
        auto* lFirst = dynamic_cast<IBaseFrame*>(Frames().front());
        SetFocussedFrame(lFirst, false);
    }
}

// Makes aFrame the active frame, with null meaning none. The old frame is deactivated before
// fFocussedFrame changes, so if it refuses with an exception it remains the current one.
void TfDefault::SetFocussedFrame(IBaseFrame* aFrame, bool aFocusFirstControl) {
    TfrBase* lNew = FrameOf(aFrame);
    if (aFrame && !lNew) RaiseInternalError("TfDefault.SetFocussedFrame", "Unsupported frame.");
    TfrBase* lOld = FrameOf(fFocussedFrame);
    // Two frames with the same handler count as the same, so nothing is deactivated or activated;
    // at most the keyboard focus moves.
    if (lOld && lNew && lOld->Handler() == lNew->Handler()) {
        if (aFocusFirstControl) {
            lNew->FocusFirstControl();
            fFirstControl = nullptr;
        }
        return;
    }
    TcBaseFrameHandler* lTarget = lNew ? lNew->Handler() : nullptr;
    if (lOld) {
        if (lOld->Handler()) lOld->Handler()->DeactivateFrame(lTarget, false);
        lOld->DeactivateFrame(lTarget);
    }
    // Set before any control gets the focus, because that triggers FollowFocus, which would
    // otherwise see a different frame and call back into this method.
    fFocussedFrame = aFrame;
    if (!lNew) return;
    if (aFocusFirstControl) {
        lNew->FocusFirstControl();
        fFirstControl = nullptr;
    } else {
        lNew->MakeSureFrameIsVisible();
    }
    TcBaseFrameHandler* lHandlerTarget = lNew->Handler();
    lNew->Handler()->ActivateFrame(lHandlerTarget);
    lNew->ActivateFrame();
}

void TfDefault::FollowFocus(QWidget* aNow) {
    if (Finalized() || !aNow || !isAncestorOf(aNow)) return;
    // Climbs from the focused control to the nearest enclosing frame. The focus stays on the
    // control the user chose, hence false for aFocusFirstControl.
    for (QWidget* w = aNow; w && w != this; w = w->parentWidget())
        if (auto* lFrame = dynamic_cast<TfrBaseDefault*>(w)) {
            if (static_cast<IBaseFrame*>(lFrame) != fFocussedFrame) SetFocussedFrame(lFrame, false);
            return;
        }
}

void TfDefault::FocusEditedFrame() {
    TfrBase* lFocussed = FrameOf(fFocussedFrame);
    // A focused frame that is being edited keeps the focus, even if others are in edit mode too.
    // Otherwise the first edited frame in creation order gets it.
    if (lFocussed && lFocussed->Handler() && lFocussed->Handler()->MDS() &&
        lFocussed->Handler()->MDS()->InEditMode())
        return;
    for (TfrBase* lFrame : Frames()) {
        TcMetadataset* lMDS = lFrame->Handler() ? lFrame->Handler()->MDS() : nullptr;
        if (lMDS && lMDS->Active() && lMDS->InEditMode()) {
            SetFocussedFrame(dynamic_cast<IBaseFrame*>(lFrame), true);
            return;
        }
    }
}

void TfDefault::ShowLocationPage(const std::vector<TfrBase*>& aFrames, int aIndex) {
    // The tabs change while the window is built, before its handler runs:
    // only a shown window's frames take the focus (and open their data).
    if (fFirstShowPending || Finalized() || !isVisible()) return;
    // QTabWidget reports -1 when it has no current page.
    if (aIndex < 0 || static_cast<size_t>(aIndex) >= aFrames.size()) return;
    auto* lFrame = dynamic_cast<IBaseFrame*>(aFrames[static_cast<size_t>(aIndex)]);
    // Also stops a page change that SetFocussedFrame itself brings about, since it stores the
    // frame first.
    if (!lFrame || lFrame == fFocussedFrame) return;
    try {
        SetFocussedFrame(lFrame, true);
    } catch (const std::exception& e) {
        // a signal cannot carry the exception on: the frame left refused, or the data did not open
        HandleApplicationException(e);
    }
}

void TfDefault::FocusLocationPage(QTabWidget* aTabs, const std::vector<TfrBase*>& aFrames, int aIndex) {
    // A location without tabs holds at most one frame, so only index 0 can lead anywhere.
    if (!aTabs) {
        if (aIndex == 0 && aFrames.size() == 1) SetFocussedFrame(dynamic_cast<IBaseFrame*>(aFrames[0]), true);
        return;
    }
    if (aIndex < 0 || aIndex >= aTabs->count()) return;
    // Selecting the page that is already current would send no signal, so the frame is focused
    // directly. For another page the change of tab reaches ShowLocationPage, which moves the
    // focus.
    if (aTabs->currentIndex() == aIndex)
        SetFocussedFrame(dynamic_cast<IBaseFrame*>(aFrames[static_cast<size_t>(aIndex)]), true);
    else
        aTabs->setCurrentIndex(aIndex);
}

void TfDefault::keyPressEvent(QKeyEvent* aEvent) {
    const int lKey = aEvent->key();
    // The keypad flag is removed so that digits on the numeric keypad work too.
    const Qt::KeyboardModifiers lMods = aEvent->modifiers() & ~Qt::KeypadModifier;
    if (lKey >= Qt::Key_1 && lKey <= Qt::Key_9) {
        // Digits count from 1 and pages from 0, so Ctrl+3 goes to index 2 of the first location.
        // Alt or Ctrl+Shift addresses the second location. These keys are consumed even when no
        // such page exists.
        const int lIndex = lKey - Qt::Key_1;
        if (lMods == Qt::ControlModifier) {
            FocusLocationPage(fPageControl1, fLocation1, lIndex);
            return;
        }
        if (lMods == Qt::AltModifier || lMods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            FocusLocationPage(fPageControl2, fLocation2, lIndex);
            return;
        }
    }
    TfBaseDefault::keyPressEvent(aEvent);
}

void TfDefault::HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                    bool& aHandled, int32_t& aReply) {
    // HasHandler is tested before FormHandler, which raises an error when there is no handler.
    // aHandled and aReply keep the values they came with.
    if (aDispatchEvent == cRefreshViewInstance && HasHandler() && !Finalized() &&
        aMessage == FormHandler().ViewInstanceID()) {
        FormHandler().RefreshContent();
        return;
    }
    TfBaseDefault::HandleDispatchEvent(aSender, aDispatchEvent, aMessage, aHandled, aReply);
}

void TfDefault::Finalize() {
    // Focus changes during teardown must not activate a frame again, so the connection goes first
    // and the frame pointer is cleared before the base class cleans up. Disconnecting again after
    // the destructor has done so has no effect.
    QObject::disconnect(fFocusConnection);
    fFocussedFrame = nullptr;
    TfBaseDefault::Finalize();
}

} // namespace vor
