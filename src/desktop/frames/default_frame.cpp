/*
 * Shows one dataset as a grid or a record view, with a button bar that works on it. A timer in the
 * bar asks again and again which buttons may run, and the frame passes that question to its
 * handler. Post, cancel, prior and next act on the dataset directly; the frame sends add, edit and
 * delete through the handler. A view switch goes from the bar by callback to the frame, which
 * swaps its panels and tells the handler. The panels must exist before the bar does, and
 * `Finalize` must detach bar and grid before the dataset goes.
 */
#include "desktop/frames/default_frame.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/form_metadataset.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// The table below is indexed by the value of `TcDBNavigatorButton`, so its rows must keep the
// order of that enum. `Hint` serves twice: as the tool tip and, without its spaces, as the object
// name of the button, so "Record view" gives "Recordview".
struct TNavigatorButtonInfo {
    const char* Name;
    const char* Glyph;
    const char* Hint;
};

// the built-in glyphs stand in for the configuration images of the same name
constexpr std::array<TNavigatorButtonInfo, cNavigatorButtonCount> cButtonInfo{{
    {"BMP_NAVIGATOR_SEARCH", "?", "Search"},
    {"BMP_NAVIGATOR_GRID", "#", "Grid"},
    {"BMP_NAVIGATOR_RECORDVIEW", "=", "Record view"},
    {"BMP_NAVIGATOR_EDIT", "E", "Edit"},
    {"BMP_NAVIGATOR_POST", "\u2713", "Post"},
    {"BMP_NAVIGATOR_CANCEL", "\u2717", "Cancel"},
    {"BMP_NAVIGATOR_ADD", "+", "Add"},
    {"BMP_NAVIGATOR_DELETE", "\u2212", "Delete"},
    {"BMP_NAVIGATOR_PRIOR", "\u25c0", "Prior"},
    {"BMP_NAVIGATOR_NEXT", "\u25b6", "Next"},
}};

// Bit n of the mask stands for the button with enum value n: `nbEdit` is 3, so a mask of 8 holds
// just that button.
bool Has(TcDBNavigatorButtons aButtons, TcDBNavigatorButton aButton) {
    return (aButtons >> aButton) & 1u;
}

// A null or inactive dataset counts as not editing, so callers can pass an absent master.
bool Editing(const TcMetadataset* aDataset) {
    return aDataset && aDataset->Active() && aDataset->InEditMode();
}

} // namespace

// ------------------------------------------------------------------ TcDBNavigator

TcDBNavigator::TcDBNavigator(QWidget* aParent, QWidget* aShortCutScope, int aLeft, int aTop,
                             TcDBNavigatorButtons aButtons, TcMetadataset* aDataset, bool aEnableShortCuts)
    : QWidget(aParent), fShortCutScope(aShortCutScope ? aShortCutScope : this), fDataset(aDataset),
      fEnableShortCuts(aEnableShortCuts) {
    setObjectName("Navigator");
    move(aLeft, aTop);
    // Zero is turned into (1 << 10) - 1 = 1023, the ten lowest bits. A caller that wants no
    // buttons must therefore pass a bit above those ten, as `TfrDefault::InitControls` does.
    SetButtons(aButtons == 0 ? TcDBNavigatorButtons((1u << cNavigatorButtonCount) - 1) : aButtons);
    // the buttons follow the data as the toolkit's idle update of actions would
    fUpdateTimer.setInterval(150);
    QObject::connect(&fUpdateTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
    fUpdateTimer.start();
}

// Rebuilding drops what was attached to the former buttons: actions put in by `SetAction` and
// connections made to the navigator's own actions have to be set up again afterwards.
void TcDBNavigator::SetButtons(TcDBNavigatorButtons aButtons) {
    fButtonOptions = aButtons;
    Rebuild();
}

void TcDBNavigator::Rebuild() {
    for (int i = 0; i < cNavigatorButtonCount; ++i) {
        delete fButtons[i];
        fButtons[i] = nullptr;
        // Only actions made here are deleted; one that came in through `SetAction` still belongs
        // to its supplier.
        if (fOwnAction[i]) delete fActions[i];
        fActions[i] = nullptr;
        fOwnAction[i] = false;
    }
    int lX = 0;
    auto lMake = [this](TcDBNavigatorButton aButton, int aX) {
        // The action hangs on the scope widget, not on the button. Together with the shortcut
        // context below, its key works while the focus is in the scope widget or one of its
        // children.
        auto* lAction = new QAction(QString::fromUtf8(cButtonInfo[aButton].Glyph), fShortCutScope);
        lAction->setToolTip(QString::fromUtf8(cButtonInfo[aButton].Hint));
        lAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Stays disabled until the first `UpdateActions` has asked whether the button may run.
        lAction->setEnabled(false);
        fShortCutScope->addAction(lAction);
        // The navigator is named as the receiver, which lets `SetAction` and
        // `TfrDefault::InitControls` cut exactly this connection later.
        QObject::connect(lAction, &QAction::triggered, this,
                         [this, aButton] { DefaultActionExecute(aButton); });
        auto* lButton = new QToolButton(this);
        lButton->setObjectName(QString::fromUtf8(cButtonInfo[aButton].Hint).remove(' '));
        lButton->setDefaultAction(lAction);
        lButton->setGeometry(aX + 1, 1, 24, 24);
        lButton->setAutoRaise(true);
        if (aButton == nbPrior || aButton == nbNext) lButton->setAutoRepeat(true);
        fButtons[aButton] = lButton;
        fActions[aButton] = lAction;
        fOwnAction[aButton] = true;
    };
    if (Has(fButtonOptions, nbSearch)) {
        lMake(nbSearch, lX);
        lX += 24;
    }
    // The two view buttons exist only as a pair. They share one position because just the one
    // leading to the other view is visible, so the pair takes 24 pixels, not 48.
    const bool lViewPair = Has(fButtonOptions, nbGrid) && Has(fButtonOptions, nbRecordView);
    if (lViewPair) {
        lMake(nbGrid, lX);
        lMake(nbRecordView, lX);
        lX += 24;
    }
    // Assigned directly, without `OnViewChange`: the owner is not told about the view that a
    // rebuild picks.
    fView = Has(fButtonOptions, nbRecordView) ? TcDBNavigatorView::nvRecordview : TcDBNavigatorView::nvGrid;
    if (Has(fButtonOptions, nbSearch) || lViewPair) lX += 10;
    for (TcDBNavigatorButton lButton : {nbEdit, nbPost, nbCancel, nbAdd, nbDelete})
        if (Has(fButtonOptions, lButton)) {
            lMake(lButton, lX);
            lX += 24;
        }
    if (Has(fButtonOptions, nbPost)) lX += 10;
    for (TcDBNavigatorButton lButton : {nbPrior, nbNext})
        if (Has(fButtonOptions, lButton)) {
            lMake(lButton, lX);
            lX += 24;
        }
    // With all ten buttons lX runs 24, 48, 58 after the gap, 178 after the five edit buttons, 188
    // after the second gap and 236 at the end, giving a width of 238. Without a button the width
    // is 2, by which `InitControls` recognises an empty bar.
    resize(lX + 2, 26);
    if (fButtons[nbGrid]) fButtons[nbGrid]->setVisible(fView == TcDBNavigatorView::nvRecordview);
    if (fButtons[nbRecordView]) fButtons[nbRecordView]->setVisible(fView == TcDBNavigatorView::nvGrid);
    ApplyShortCuts();
}

void TcDBNavigator::SetDatasetMaster(TcMetadataset* aMaster) {
    fDatasetMaster = aMaster;
    ApplyShortCuts();
}

void TcDBNavigator::SetEnableShortCuts(bool aValue) {
    fEnableShortCuts = aValue;
    ApplyShortCuts();
}

void TcDBNavigator::SetUseMasterShortCutsForDetail(bool aValue) {
    fUseMasterShortCutsForDetail = aValue;
    ApplyShortCuts();
}

void TcDBNavigator::SetUseDetailShortCuts(bool aValue) {
    fUseDetailShortCuts = aValue;
    ApplyShortCuts();
}

// Derives every key afresh from the current flags, master and view, so each setter that changes
// one of them simply calls it again.
void TcDBNavigator::ApplyShortCuts() {
    const auto lSet = [this](TcDBNavigatorButton aButton, const QKeySequence& aKey) {
        if (fActions[aButton]) fActions[aButton]->setShortcut(fEnableShortCuts ? aKey : QKeySequence());
    };
    // Ctrl keeps the keys of a detail navigator apart from those of its master: with a master and
    // both flags off, edit is Ctrl+F2 instead of F2. Post and cancel keep plain F3 and F4, and
    // next and prior carry Ctrl in any case.
    const int lM =
        ((fDatasetMaster && !fUseMasterShortCutsForDetail) || fUseDetailShortCuts) ? int(Qt::CTRL) : 0;
    const bool lGridView = fView == TcDBNavigatorView::nvGrid;
    lSet(nbPost, QKeySequence(Qt::Key_F3));
    lSet(nbCancel, QKeySequence(Qt::Key_F4));
    lSet(nbEdit, QKeySequence(lM | Qt::Key_F2));
    lSet(nbAdd, QKeySequence(lM | Qt::Key_F9));
    lSet(nbSearch, QKeySequence(lM | Qt::Key_F5));
    // Only the action that leads to the other view holds F8, so the key toggles. If both held it,
    // Qt would treat the shortcut as ambiguous and trigger neither.
    lSet(nbGrid, lGridView ? QKeySequence() : QKeySequence(lM | Qt::Key_F8));
    lSet(nbRecordView, lGridView ? QKeySequence(lM | Qt::Key_F8) : QKeySequence());
    lSet(nbNext, QKeySequence(Qt::CTRL | Qt::Key_Period));
    lSet(nbPrior, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    lSet(nbDelete, QKeySequence());
}

void TcDBNavigator::SetView(TcDBNavigatorView aValue) {
    fView = aValue;
    if (fButtons[nbGrid]) fButtons[nbGrid]->setVisible(fView == TcDBNavigatorView::nvRecordview);
    if (fButtons[nbRecordView]) fButtons[nbRecordView]->setVisible(fView == TcDBNavigatorView::nvGrid);
    ApplyShortCuts();
    // Called even when the view has not changed, and after `fView` is set, so the callback can
    // read the new view from `View`.
    if (OnViewChange) OnViewChange();
}

// The caller keeps ownership of aAction, which must not be null, and connects its work itself. Its
// text, tool tip, shortcut and enabled state are from now on governed by the navigator.
void TcDBNavigator::SetAction(TcDBNavigatorButton aButton, QAction* aAction) {
    if (!fButtons[aButton]) return;
    // The navigator's own action remains a child of the scope widget, so it is silenced here: left
    // with its key, it would compete with the new action for the same shortcut.
    if (fOwnAction[aButton]) {
        QObject::disconnect(fActions[aButton], nullptr, this, nullptr);
        fActions[aButton]->setShortcut(QKeySequence());
        fActions[aButton]->setVisible(false);
    }
    fOwnAction[aButton] = false;
    aAction->setText(QString::fromUtf8(cButtonInfo[aButton].Glyph));
    aAction->setToolTip(QString::fromUtf8(cButtonInfo[aButton].Hint));
    aAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (!fShortCutScope->actions().contains(aAction)) fShortCutScope->addAction(aAction);
    fButtons[aButton]->setDefaultAction(aAction);
    fActions[aButton] = aAction;
    ApplyShortCuts();
}

void TcDBNavigator::DefaultActionExecute(TcDBNavigatorButton aButton) {
    if (!fDataset) return;
    // Asks again instead of relying on the button's look, which can lag behind the data until the
    // next timer tick.
    if (!DefaultActionUpdate(aButton) || (fActions[aButton] && !fActions[aButton]->isEnabled())) return;
    const bool lHourglass = aButton != nbGrid;
    // Qt stacks override cursors, so this call and the restore below must hang on the same
    // condition.
    if (lHourglass) QApplication::setOverrideCursor(Qt::WaitCursor);
    // a refused post or delete is reported; the data set stays as it was
    RunGuarded([this, aButton] {
        switch (aButton) {
        case nbEdit:
            // The default rule enables edit only when there are rows, so the insert for an empty
            // dataset is reached only when `OnDefaultActionUpdate` allows it.
            if (fDataset->RecordCount() > 0)
                fDataset->Edit();
            else
                fDataset->Insert();
            break;
        case nbPost:
            fDataset->Post();
            break;
        case nbCancel:
            fDataset->Cancel();
            break;
        case nbAdd:
            fDataset->Append();
            break;
        case nbDelete:
            fDataset->Delete();
            break;
        case nbNext:
            fDataset->Next();
            break;
        case nbPrior:
            fDataset->Prior();
            break;
        case nbGrid:
            SetView(TcDBNavigatorView::nvGrid);
            break;
        case nbRecordView:
            SetView(TcDBNavigatorView::nvRecordview);
            break;
        case nbSearch:
            if (fOnSearch) fOnSearch();
            break;
        }
    });
    if (lHourglass) QApplication::restoreOverrideCursor();
    UpdateActions();
}

// A set `OnDefaultActionUpdate` decides alone, even without a dataset; the rules below are only
// the fallback.
bool TcDBNavigator::DefaultActionUpdate(TcDBNavigatorButton aButton) const {
    if (OnDefaultActionUpdate) return OnDefaultActionUpdate(aButton);
    if (!fDataset || !fDataset->Active()) return false;
    // An edit under way in the master or in the dataset itself blocks search, new edits, adding,
    // deleting and moving, until it is posted or cancelled.
    const bool lBusy = Editing(fDatasetMaster) || Editing(fDataset);
    // A detail needs a current master record: an inactive or empty master rules out edit, add and
    // delete. Without a master the condition holds.
    const bool lMasterOK = !fDatasetMaster || (fDatasetMaster->Active() && fDatasetMaster->RecordCount() > 0);
    const bool lCanModify = !fDataset->Readonly();
    const bool lHasRows = fDataset->RecordCount() > 0;
    switch (aButton) {
    case nbEdit:
        return lCanModify && !lBusy && lHasRows && lMasterOK;
    case nbPost:
    case nbCancel:
        return Editing(fDataset);
    case nbAdd:
        return lCanModify && !lBusy && lMasterOK;
    case nbDelete:
        return lCanModify && !lBusy && lHasRows && lMasterOK;
    case nbSearch:
        return !lBusy;
    case nbGrid:
    case nbRecordView:
        return true;
    case nbPrior:
        // Record numbers are taken to start at 1: of 3 records, the first allows only next, the
        // second both and the third only prior.
        return !lBusy && fDataset->RecNo() > 1;
    case nbNext:
        return !lBusy && fDataset->RecNo() < fDataset->RecordCount();
    }
    return false;
}

void TcDBNavigator::UpdateActions() {
    for (int i = 0; i < cNavigatorButtonCount; ++i) {
        if (!fActions[i]) continue;
        bool lEnabled = false;
        // Caught per button, so one failing query does not keep the others from being updated, and
        // no exception leaves the timer's slot, which Qt does not support.
        try {
            lEnabled = DefaultActionUpdate(static_cast<TcDBNavigatorButton>(i));
        } catch (const std::exception&) {
            lEnabled = false; // a data set that cannot tell is not operated on
        }
        fActions[i]->setEnabled(lEnabled);
    }
}

// ------------------------------------------------------------------ TfrDefault

TfrDefault::TfrDefault(const TcFrameCreateArgs& aArgs) : TfrDefault(aArgs, true) {}

TfrDefault::TfrDefault(const TcFrameCreateArgs& aArgs, bool aShowDataset)
    : TfrBaseDefault(aArgs), fShowDataset(aShowDataset) {
    auto* lMainLayout = new QVBoxLayout(MainArea());
    lMainLayout->setContentsMargins(0, 0, 0, 0);
    fGridPanel = new QWidget(MainArea());
    fGridPanel->setObjectName("pnlGrid");
    auto* lGridLayout = new QHBoxLayout(fGridPanel);
    lGridLayout->setContentsMargins(0, 0, 0, 0);
    lGridLayout->setSpacing(0);
    fGrid = new TcDBGrid(fGridPanel, Handler()->MDS(), &CT());
    fGrid->setObjectName("Grid");
    lGridLayout->addWidget(fGrid, 1);
    fGrid->installEventFilter(this);
    fScrollBox = new QScrollArea(MainArea());
    fScrollBox->setObjectName("sbMain");
    fScrollBox->setFrameShape(QFrame::NoFrame);
    fRecordView = new QWidget;
    fRecordView->setObjectName("RecordView");
    // The scroll area takes ownership of the parentless record view. It does not resize the widget
    // by default, so `BuildLayout` sets the size itself.
    fScrollBox->setWidget(fRecordView);
    lMainLayout->addWidget(fGridPanel);
    lMainLayout->addWidget(fScrollBox);
    if (fShowDataset) BuildLayout();
    // the first control takes the focus on an insert when the definition asks
    if (TcMetadataset* lMDS = Handler()->MDS()) {
        // The dataset's rules hold these closures. Once the frame is destroyed the `QPointer` is
        // null, and a rule that still fires does nothing.
        QPointer<TfrDefault> lSelf(this);
        lMDS->Rules().Add(drAfterInsert, rpNormal, TcEmptyMethod([lSelf] {
                              if (lSelf && lSelf->Handler()->BaseFrameDef().FocusFrameOnInsert() &&
                                  lSelf->isVisible())
                                  lSelf->FocusFirstControl();
                          }));
        lMDS->Rules().Add(drAfterEdit, rpNormal, TcEmptyMethod([lSelf] {
                              if (!lSelf || !lSelf->isVisible()) return;
                              // Focus already inside the grid or record view stays, so a user who
                              // starts typing in the third field is not thrown back to the first.
                              // From elsewhere, such as a button, it moves to the first control.
                              QWidget* lFocus = QApplication::focusWidget();
                              if (lFocus && (lSelf->fScrollBox->isAncestorOf(lFocus) ||
                                             lSelf->fGrid == lFocus || lSelf->fGrid->isAncestorOf(lFocus)))
                                  return;
                              lSelf->FocusFirstControl();
                          }));
    }
    FinishConstruction();
    // Added once, here. A later `MetaDatasetRefresh` recomputes the content size but leaves the
    // requested size alone. When the dataset is not shown, both content sizes are 0.
    fRequestedWidth += fContentWidth;
    fRequestedHeight += fContentHeight;
    OnNavViewChange();
}

TcDefaultFrameHandler& TfrDefault::DefaultHandler() const {
    auto* lHandler = dynamic_cast<TcDefaultFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDefault.Handler", "Default frame handler expected.");
    return *lHandler;
}

// Runs at construction and again on each refresh, which destroys the column controls first. With a
// dataset of another type it leaves everything as it is.
void TfrDefault::BuildLayout() {
    auto* lMDS = dynamic_cast<TcFormMetaDataset*>(Handler()->MDS());
    if (!lMDS) return;
    TcBaseFrameDef& lDef = Handler()->BaseFrameDef();
    int lRecordWidth = 0;
    int lRecordHeight = 0;
    if (lDef.EnableFormLayout()) {
        int lDx = 0;
        int lDy = 0;
        lMDS->CreateFieldView(*fRecordView, lDef.RecordViewType() == "H" ? fvHorizontal : fvVertical,
                              LeftMargin(), TopMargin(), Handler()->FieldList(), lDx, lDy);
        fRecordView->resize(lDx, lDy);
        lRecordWidth = lDx;
        lRecordHeight = lDy;
    }
    int lGridWidth = 0;
    int lGridHeight = 0;
    if (lDef.EnableGridLayout()) {
        int lDx = 0;
        int lDy = 0;
        lMDS->SetGridProperties(*fGridPanel, *fGrid, Handler()->GridFieldList(), &lDef, lDx, lDy);
        // Adds room for the vertical scroll bar, the indicator and both frame edges to the
        // columns: 400 for columns, 16 scroll bar, 12 indicator and a frame of 1 give 16 + 400 + 1
        // + 12 + 2 + 4 = 435.
        lGridWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + lDx + 1 + fGrid->IndicatorWidth() +
                     2 * fGrid->frameWidth() + 4;
        // When no height comes back, the grid asks for twelve rows.
        lGridHeight = lDy > 0 ? lDy : fGrid->GetHeightForNrOfRows(12);
        fGrid->RowSelect = lDef.RowSelect();
        lMDS->SetActiveGrid(fGrid);
    }
    // The size follows the layout shown first: the record view's if that layout is enabled and the
    // initial one is not "G", else the grid's.
    const bool lRecord = lDef.EnableFormLayout() && lDef.InitialLayout() != "G";
    fContentWidth = lRecord ? lRecordWidth : lGridWidth;
    fContentHeight = lRecord ? lRecordHeight : lGridHeight;
}

void TfrDefault::InitControls(int& aLeft) {
    TcDefaultFrameHandler& lHandler = DefaultHandler();
    TcDBNavigatorButtons lButtons = 0;
    // Bit i is set for action i, so the handler's action enum and `TcDBNavigatorButton` must
    // number the same buttons alike.
    for (int i = dfaSearch; i <= dfaNext; ++i)
        if (lHandler.ActionOffered(static_cast<TDefaultFrameAction>(i)))
            lButtons |= TcDBNavigatorButtons(1u << i);
    // Bit 15 matches none of the ten buttons and avoids 0, which would mean all of them. The
    // shortcuts act across the whole form but start switched off; `ActivateFrame` turns them on,
    // so frames on one form do not compete for the same keys.
    fNav =
        new TcDBNavigator(ButtonRow(), Form() ? static_cast<QWidget*>(Form()) : this, LeftMargin(), 4,
                          lButtons == 0 ? TcDBNavigatorButtons(1u << 15) : lButtons, lHandler.MDS(), false);
    fNav->SetDatasetMaster(lHandler.NavigatorMaster());
    fNav->OnDefaultActionUpdate = [this](TcDBNavigatorButton aButton) {
        return DefaultHandler().ActionEnabled(aButton);
    };
    fNav->OnViewChange = [this] { OnNavViewChange(); };
    fNav->fOnSearch = [this] { DefaultHandler().ExecuteSearch(); };
    // Drops the Ctrl prefix even when there is a master, since only the active frame has its keys
    // switched on.
    fNav->SetUseMasterShortCutsForDetail(true);
    fNav->SetUseDetailShortCuts(false);
    for (auto [lButton, lRun] : {std::pair<TcDBNavigatorButton, void (TcBaseFrameHandler::*)()>{
                                     nbAdd, &TcBaseFrameHandler::ExecuteInsert},
                                 {nbEdit, &TcBaseFrameHandler::ExecuteEdit},
                                 {nbDelete, &TcBaseFrameHandler::ExecuteDelete}}) {
        QAction* lAction = fNav->Action(lButton);
        if (!lAction) continue;
        // Without this the default work on the dataset would run as well as the handler's method,
        // and one click would add or delete twice.
        QObject::disconnect(lAction, &QAction::triggered, fNav, nullptr);
        QObject::connect(lAction, &QAction::triggered, this, [this, lButton, lRun] {
            RunGuarded([this, lButton, lRun] {
                if (fNav->DefaultActionUpdate(lButton)) (DefaultHandler().*lRun)();
            });
            fNav->UpdateActions();
        });
    }
    // Must follow the assignment of `OnViewChange`, so that the handler's view also reaches the
    // panels; until here the view was the one `Rebuild` derived from the buttons.
    fNav->SetView(lHandler.ViewType() == TDefaultFrameViewType::vtGrid ? TcDBNavigatorView::nvGrid
                                                                       : TcDBNavigatorView::nvRecordview);
    fNav->UpdateActions();
    // A bar with even one button is at least 26 wide, so only the empty one, 2 wide, is hidden;
    // aLeft then stays where it was.
    if (fNav->width() < 5)
        fNav->hide();
    else
        aLeft = fNav->x() + fNav->width();
    const int lNavRight = fNav->x() + fNav->width();
    TfrBaseDefault::InitControls(aLeft);
    if (lButtons == 0 && lNavRight == aLeft) ButtonRow()->hide();
}

void TfrDefault::OnNavViewChange() {
    if (!fNav) return;
    const bool lGrid = fNav->View() == TcDBNavigatorView::nvGrid;
    // One panel shows at a time, or neither when a derived frame displays the dataset in its own
    // control.
    fGridPanel->setVisible(lGrid && fShowDataset);
    fScrollBox->setVisible(!lGrid && fShowDataset);
    DefaultHandler().SetViewType(lGrid ? TDefaultFrameViewType::vtGrid : TDefaultFrameViewType::vtRecordView);
    if (!fShowDataset) return;
    // The focus moves only on a visible frame, so building one in the background does not take it
    // from the user.
    if (isVisible() && window()->isVisible()) {
        if (lGrid)
            fGrid->setFocus();
        else
            FocusFirstControl();
    }
}

void TfrDefault::UpdateNavigatorViewType() {
    if (!fNav) return;
    const TcDBNavigatorView lView = DefaultHandler().ViewType() == TDefaultFrameViewType::vtGrid
                                        ? TcDBNavigatorView::nvGrid
                                        : TcDBNavigatorView::nvRecordview;
    // The comparison ends the round trip: `SetView` leads to `OnNavViewChange`, which sets the
    // handler's view type in turn.
    if (fNav->View() != lView) fNav->SetView(lView);
}

void TfrDefault::EnableShortCuts(bool aEnable) {
    if (fNav) fNav->SetEnableShortCuts(aEnable);
}

// Null when the record view has no first column with an edit control.
QWidget* TfrDefault::GetFirstControl() {
    if (fNav && fNav->View() == TcDBNavigatorView::nvGrid) return fGrid;
    auto* lFirst = dynamic_cast<TcColumnInfoWin*>(Handler()->FirstColumnInfo());
    if (!lFirst) return nullptr;
    for (TmiGenericEdit* lEdit : lFirst->Edits())
        if (lEdit) return &lEdit->Widget();
    return nullptr;
}

void TfrDefault::FocusFirstControl() {
    if (fNav && fNav->View() == TcDBNavigatorView::nvGrid) {
        fGrid->setFocus();
        return;
    }
    // In the record view the dataset is asked to focus the column; the base frame's way is the
    // fallback when there is no column or no dataset.
    if (TcColumnInfo* lFirst = Handler()->FirstColumnInfo())
        if (TcMetadataset* lMDS = Handler()->MDS()) {
            lMDS->FocusColumn(*lFirst);
            return;
        }
    TfrBaseDefault::FocusFirstControl();
}

void TfrDefault::MetaDatasetRefresh() {
    auto* lMDS = dynamic_cast<TcFormMetaDataset*>(Handler()->MDS());
    if (!lMDS) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    try {
        // The grid lets go of its current control before the columns destroy theirs.
        fGrid->ClearCurrentControl();
        if (fShowDataset) {
            for (TcColumnInfo* lColumn : Handler()->FieldList())
                if (auto* lWin = dynamic_cast<TcColumnInfoWin*>(lColumn)) lWin->DestroyControls();
            BuildLayout();
        }
        // Follows `BuildLayout`, so that the newly created controls are there to be connected.
        lMDS->SetEditDatasources();
    } catch (...) {
        // The cursor and the suspended painting must be undone on this path too, or the frame
        // would stay frozen under a wait cursor.
        setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
        throw;
    }
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TfrDefault::ActivateFrame() {
    EnableShortCuts(true);
    // Claims the dataset's active grid again, in case another grid was set since this frame was
    // built.
    if (auto* lMDS = dynamic_cast<TcFormMetaDataset*>(Handler()->MDS()); lMDS && fShowDataset)
        lMDS->SetActiveGrid(fGrid);
    TfrBaseDefault::ActivateFrame();
}

void TfrDefault::DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) {
    TfrBaseDefault::DeactivateFrame(aNewFrameHandler);
    EnableShortCuts(false);
}

void TfrDefault::Finalize() {
    // the grid lets go of the dataset, which goes with the handler before the widgets
    fGrid->ClearCurrentControl();
    fGrid->ColumnInfos().clear();
    fGrid->SetMDS(nullptr);
    // The timer keeps ticking while the widgets live. With the callback and the dataset cleared,
    // `DefaultActionUpdate` answers false before it looks at the master, so neither handler nor
    // dataset is touched again.
    if (fNav) {
        fNav->OnDefaultActionUpdate = nullptr;
        fNav->OnViewChange = nullptr;
        fNav->SetDataset(nullptr);
    }
    TfrBaseDefault::Finalize();
}

// Guarded because it is called from the event filter, and an exception must not pass through Qt's
// event dispatch.
void TfrDefault::RunGridAction() {
    RunGuarded([this] {
        if (TcActionDef* lAction = Handler()->BaseFrameDef().GridActionDef()) ExecuteAction(*lAction);
    });
}

// Returning true consumes the event, so the grid does not also act on a Return or double click
// that ran the action. Without a grid action both reach the grid as usual, as does Return with
// Ctrl or Shift.
bool TfrDefault::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fGrid && aEvent->type() == QEvent::KeyPress) {
        auto* lKey = static_cast<QKeyEvent*>(aEvent);
        if ((lKey->key() == Qt::Key_Return || lKey->key() == Qt::Key_Enter) &&
            lKey->modifiers() == Qt::NoModifier && Handler()->BaseFrameDef().GridActionDef()) {
            RunGridAction();
            return true;
        }
    }
    if (aWatched == fGrid && aEvent->type() == QEvent::MouseButtonDblClick &&
        Handler()->BaseFrameDef().GridActionDef()) {
        RunGridAction();
        return true;
    }
    return TfrBaseDefault::eventFilter(aWatched, aEvent);
}

} // namespace vor
