/*
 * Puts a handler's dataset into a grid and passes what the user does there back to the handler,
 * which owns the list of selected keys, the sort order and the cell colours. The constructor hooks
 * the grid's callbacks and two dataset rules; InitControls later adds the buttons and the grid
 * modes. Marks travel both ways: a mark changed in the grid updates the handler, and
 * UpdateInterface sets the marks from the handler's keys. One flag, fUpdatingInterface, stops
 * these two directions from triggering each other. The search dialog is made on first use and kept
 * with the frame.
 */
#include "desktop/frames/status_view_frame.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/form_metadataset.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/frames/search_frames.hpp"
#include "desktop/panel.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/status_view_frame_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_device.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Dutch is used only when a session exists and its language is lNL; no session, or any other
// language, gives English.
bool English(const TcBaseSession* aSession) {
    return !aSession || aSession->Language() != lNL;
}

QString Text(const TcBaseSession* aSession, const char* aDutch, const char* aEnglish) {
    return QString::fromUtf8(English(aSession) ? aEnglish : aDutch);
}

//! A colour the handler did not set.
constexpr TColor cNoColour = 0xFF000000u;

} // namespace

// ---------------------------------------------------------------- TfStatusViewSearch

TfStatusViewSearch::TfStatusViewSearch(QWidget* aOwner, TcBaseSession* aSession) : TfBase(aOwner, aSession) {
    setObjectName("TfStatusViewSearch");
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(Text(aSession, "Zoeken", "Search"));
    setFixedSize(403, 184);
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    fPnlMain = new TmPanel(this);
    fPnlMain->setObjectName("pnlMain");
    fPnlMain->SetTitle(Text(aSession, "Zoeken naar", "Search for"));
    fPnlMain->SetBoldTitle(false);
    auto* lMainLayout = new QVBoxLayout(fPnlMain->Client());
    // Stays empty here: Execute fills it with the label and control of the column being searched,
    // so one dialog serves different columns.
    fPnlControls = new QWidget(fPnlMain->Client());
    fPnlControls->setObjectName("pnlControls");
    lMainLayout->addWidget(fPnlControls);
    lLayout->addWidget(fPnlMain, 1);
    auto* lBottom = new QWidget(this);
    auto* lBottomLayout = new QHBoxLayout(lBottom);
    lBottomLayout->addStretch(1);
    fBtnExec = new QPushButton(Text(aSession, "&Zoek", "&Search"), lBottom);
    fBtnExec->setObjectName("btnExec");
    fBtnExec->setDefault(true);
    lBottomLayout->addWidget(fBtnExec);
    lLayout->addWidget(lBottom);
    // Closes the modal loop with mrOk, the one result that Execute takes as confirmed.
    QObject::connect(fBtnExec, &QPushButton::clicked, this, [this] { done(mrOk); });
}

// Builds the controls anew for each call, as the column may differ from the last one, then runs
// the dialog modally. The earlier text is put into the new control, so a repeated search starts
// from what was typed before.
bool TfStatusViewSearch::Execute(TcFormMetaDataset& aMDS, TcColumnInfo& aColumn) {
    // Direct children only: deleting a widget also deletes its own children, so a recursive list
    // would hold pointers that are already gone.
    for (QWidget* lChild : fPnlControls->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete lChild;
    // The old control was among the widgets just deleted, so the pointer must not outlive them.
    fEdit = nullptr;
    int lDx = 0;
    int lDy = 0;
    aMDS.CreateAutoSizeLabel(*fPnlControls, aColumn, true, 8, 12, lDx, lDy);
    int lEditDx = 0;
    int lEditDy = 0;
    // Placed 20 pixels right of the label: a label 60 wide puts the control at 8 + 60 + 20 = 88.
    // The result may be null, and then the search text stays as it was.
    fEdit = aMDS.CreateEditControl(*fPnlControls, aColumn, ceUnbound, 8 + lDx + 20, 8, lEditDx, lEditDy);
    if (fEdit) {
        fEdit->Widget().setObjectName("SearchEdit");
        fEdit->SetAsString(fSearchText);
        fEdit->Widget().setFocus();
    }
    const bool lConfirmed = TfBase::Execute() == mrOk;
    if (fEdit) fSearchText = fEdit->AsString();
    return lConfirmed;
}

// ---------------------------------------------------------------------- TfrStatusView

TfrStatusView::TfrStatusView(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    auto* lLayout = new QVBoxLayout(MainArea());
    lLayout->setContentsMargins(0, 0, 0, 0);
    fPanel = new TmPanel(MainArea());
    fPanel->setObjectName("pnlStatusView");
    fPanel->SetUseRightTitle(true);
    fPanel->SetBoldTitle(false);
    auto* lPanelLayout = new QVBoxLayout(fPanel->Client());
    lPanelLayout->setContentsMargins(0, 0, 0, 0);
    // Fetched before the grid is built, so a handler of the wrong type ends the construction here
    // with an internal error.
    TcStatusViewFrameHandler& lHandler = StatusHandler();
    fGrid = new TcDBGrid(fPanel->Client(), lHandler.MDS(), &CT());
    fGrid->setObjectName("Grid");
    fGrid->setFrameShape(QFrame::NoFrame);
    lPanelLayout->addWidget(fGrid);
    lLayout->addWidget(fPanel);

    const bool lEnglish = English(Session());
    fAcSelectionToggle.setText(lEnglish ? "&Select" : "&Selecteren");
    fAcSearch.setText(lEnglish ? "&Search" : "&Zoeken");
    fAcSearch.setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works only while the focus is in this frame or one of its children. For that the action
    // must belong to the frame itself, hence the addAction below besides the menu entry.
    fAcSearch.setShortcutContext(Qt::WidgetWithChildrenShortcut);
    fAcPrint.setText(lEnglish ? "&Print" : "&Printen");
    fAcPrint.setVisible(false);
    addAction(&fAcSearch);
    fPmTasks.addAction(&fAcSearch);
    fPmTasks.addAction(&fAcPrint);
    QObject::connect(&fAcSearch, &QAction::triggered, this, [this] { RunGuarded([this] { Search(); }); });
    QObject::connect(&fAcSelectionToggle, &QAction::triggered, this,
                     [this] { RunGuarded([this] { SelectionToggle(); }); });

    // Both colours start at cNoColour, and the grid's own font or brush is replaced only when the
    // handler set that one. A column without a field keeps the grid's colours.
    fGrid->OnCellColors = [this](int, TcColumnInfo& aColumn, bool aHighlight, QColor& aFont, QColor& aBrush) {
        TcMetadataset* lMDS = Handler()->MDS();
        TField* lField = lMDS ? lMDS->ColumnField(aColumn) : nullptr;
        if (!lField) return;
        TColor lFont = cNoColour;
        TColor lBrush = cNoColour;
        std::string lName;
        StatusHandler().SetColorForField(*lField, aHighlight, lName, &lFont, &lBrush);
        if (lFont != cNoColour) aFont = DesktopColor(lFont);
        if (lBrush != cNoColour) aBrush = DesktopColor(lBrush);
    };
    fGrid->OnTitleClick = [this](int aColumn, Qt::KeyboardModifiers aModifiers) {
        if (aColumn < 0 || aColumn >= static_cast<int>(fGrid->ColumnInfos().size())) return;
        TcColumnInfo* lColumn = fGrid->ColumnInfos()[static_cast<size_t>(aColumn)];
        StatusHandler().OrderByFieldName(aModifiers & Qt::ControlModifier, aModifiers & Qt::ShiftModifier,
                                         lColumn->Fieldname);
        // Sorting can move the rows, while marks are set by row, so they are set again from the
        // selected keys.
        UpdateInterface();
        UpdateCounter();
    };
    // Carries a mark made in the grid over to the handler. Marks set by this class arrive here too
    // and are skipped by the flag; while the handler works the flag is up, so UpdateInterface
    // returns at once. It is lowered on an exception as well, or later marks would be ignored.
    fGrid->OnMarkChanged = [this](int, bool aMarked) {
        if (fUpdatingInterface) return;
        fUpdatingInterface = true;
        try {
            if (aMarked)
                StatusHandler().SelectCurrentRecord();
            else
                StatusHandler().UnSelectCurrentRecord();
        } catch (...) {
            fUpdatingInterface = false;
            throw;
        }
        fUpdatingInterface = false;
        UpdateCounter();
    };
    QObject::connect(fGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        RunGuarded([this] {
            // Multi-select takes precedence: the grid's action runs on a double click only in a
            // single-select frame, and without such an action nothing happens.
            if (Handler()->BaseFrameDef().MultiSelect())
                SelectionToggle();
            else if (TcActionDef* lAction = Handler()->BaseFrameDef().GridActionDef())
                ExecuteAction(*lAction);
        });
    });
    fGrid->installEventFilter(this);
    if (TcMetadataset* lMDS = lHandler.MDS()) {
        // The rules are stored with the dataset and may be called after the frame is gone. The
        // guarded pointer then reads null, and fDestroying covers the time in which destruction
        // has begun but the pointer is not yet cleared.
        QPointer<TfrStatusView> lSelf(this);
        lMDS->Rules().Add(drAfterScroll, rpLow, TcEmptyMethod([lSelf] {
                              if (lSelf && !lSelf->fDestroying) lSelf->UpdateCounter();
                          }));
        lMDS->Rules().Add(drAfterOpen, rpLow, TcEmptyMethod([lSelf] {
                              if (lSelf && !lSelf->fDestroying) lSelf->UpdateCounter();
                          }));
    }
    SetGridColumns();
    FinishConstruction();
}

// Raised first, so that a focus loss or dataset scroll during the teardown no longer reaches the
// handler or the counter.
TfrStatusView::~TfrStatusView() {
    fDestroying = true;
}

TcStatusViewFrameHandler& TfrStatusView::StatusHandler() const {
    auto* lHandler = dynamic_cast<TcStatusViewFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrStatusView.Create", "Status-view frame handler expected.");
    return *lHandler;
}

// Sets up the grid's columns and derives the size the frame asks for. Does nothing when the
// dataset is not a TcFormMetaDataset.
void TfrStatusView::SetGridColumns() {
    auto* lForm = dynamic_cast<TcFormMetaDataset*>(Handler()->MDS());
    if (!lForm) return;
    int lDx = 0;
    int lDy = 0;
    lForm->SetGridProperties(*this, *fGrid, Handler()->GridFieldList(), &Handler()->BaseFrameDef(), lDx, lDy);
    fGrid->ApplySelected();
    // Column width plus the vertical scroll bar and 3 pixels: 600 wide with a 16-pixel bar asks
    // for 619.
    fRequestedWidth = lDx + QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * 1 + 1;
    if (lDy > 0) {
        fRequestedHeight = lDy + TmPanel::cTitleHeight;
    } else {
        // Without a height from the columns both sizes, the width above included, come from the
        // MDI area, or from 1024 x 768 if there is none. That default gives 768 x 512; an area of
        // 800 x 600 gives 720 x 450. The division comes first, so remainders are dropped.
        QSize lMain(1024, 768);
        if (QMdiArea* lArea = MainMdiArea()) lMain = lArea->viewport()->size();
        if (lMain.width() <= 800) {
            fRequestedHeight = lMain.height() / 4 * 3;
            fRequestedWidth = lMain.width() / 10 * 9;
        } else {
            fRequestedHeight = lMain.height() / 3 * 2;
            fRequestedWidth = lMain.width() / 4 * 3;
        }
    }
}

// Applies the frame definition to the grid and places the buttons from aLeft on, which is moved
// past them before the base class adds its own.
void TfrStatusView::InitControls(int& aLeft) {
    TcBaseFrameDef& lDef = Handler()->BaseFrameDef();
    fPanel->SetTitle(QStr(lDef.Description()));
    fGrid->RowSelect = lDef.RowSelect();
    fGrid->MultiSelect = lDef.MultiSelect();
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->ApplySelected();
    fBtnTasks = new QPushButton(English(Session()) ? "Tasks" : "Taken", ButtonRow());
    fBtnTasks->setObjectName("btnTasks");
    fBtnTasks->setGeometry(aLeft, 5, 75, 25);
    InitPopupButton(*fBtnTasks, fPmTasks, Session());
    const bool lHandheld = Session() && Session()->Device().IsHandheld();
    fBtnTasks->setVisible(!lHandheld);
    fBtnSelectionToggle = new QPushButton(fAcSelectionToggle.text(), ButtonRow());
    fBtnSelectionToggle->setObjectName("btnSelectionToggle");
    fBtnSelectionToggle->setGeometry(fBtnTasks->geometry().right() + 5, 5, 75, 25);
    fBtnSelectionToggle->setVisible(lDef.MultiSelect());
    QObject::connect(fBtnSelectionToggle, &QPushButton::clicked, &fAcSelectionToggle, &QAction::trigger);
    // QRect's right() is the last pixel inside, hence the + 1. With aLeft 10, Tasks ends at 84,
    // Select runs from 89 to 163 and aLeft becomes 164. On a handheld without multi-select neither
    // button shows and aLeft stays.
    if (lDef.MultiSelect())
        aLeft = fBtnSelectionToggle->geometry().right() + 1;
    else if (!lHandheld)
        aLeft = fBtnTasks->geometry().right() + 1;
    TfrBaseDefault::InitControls(aLeft);
}

// Space is consumed even in a single-select frame, where SelectionToggle does nothing, so the grid
// never handles it itself. A focus loss lets the handler check its edit mode and then goes on to
// the base class.
bool TfrStatusView::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fGrid) {
        if (aEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(aEvent)->key() == Qt::Key_Space) {
            RunGuarded([this] { SelectionToggle(); });
            return true;
        }
        if (aEvent->type() == QEvent::FocusOut && !fDestroying)
            RunGuarded([this] { StatusHandler().CheckEditMode(); });
    }
    return TfrBaseDefault::eventFilter(aWatched, aEvent);
}

void TfrStatusView::ActivateFrame() {
    TfrBaseDefault::ActivateFrame();
    if (fGrid->isVisible() && fGrid->isEnabled()) fGrid->setFocus();
    UpdateInterface();
    UpdateCounter();
}

void TfrStatusView::Finalize() {
    TfrBaseDefault::Finalize();
    fGrid->ClearMarks();
}

QWidget* TfrStatusView::GetFirstControl() {
    return fGrid;
}

// The grid lets go of its current control before the refresh, and the columns are set up again
// after it, from the handler's field list as it then stands.
void TfrStatusView::MetaDatasetRefresh() {
    fGrid->ClearCurrentControl();
    TfrBaseDefault::MetaDatasetRefresh();
    SetGridColumns();
}

// Does nothing while a mark change is under way, since that change already comes from the grid or
// from SelectionToggle.
void TfrStatusView::UpdateInterface() {
    if (!Handler()->BaseFrameDef().MultiSelect() || fUpdatingInterface) return;
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS) return;
    fUpdatingInterface = true;
    try {
        MarkSelectedKeys(*fGrid, *lMDS, StatusHandler().SelectedRecords());
    } catch (...) {
        fUpdatingInterface = false;
        throw;
    }
    fUpdatingInterface = false;
}

void TfrStatusView::ClearSelected() {
    fGrid->ClearMarks();
}

QString TfrStatusView::CounterText() const {
    return fPanel->TitleStrRight();
}

// On row 3 of 50 with more to fetch the title reads "3 / (50)"; once all are fetched, "3 / 50";
// with two rows selected, "2 - 3 / 50". It is blank while the dataset is closed.
void TfrStatusView::UpdateCounter() {
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS || !lMDS->Active()) {
        fPanel->SetTitleStrRight({});
        return;
    }
    const bool lAll = lMDS->Dataset()->AllFetched();
    std::string lText = Format(lAll ? "%d / %d" : "%d / (%d)", {lMDS->RecNo(), lMDS->RecordCount()});
    const int lSelected = StatusHandler().SelectedRecords().Count();
    if (lSelected > 0) lText = Format("%d - %s", {lSelected, lText});
    fPanel->SetTitleStrRight(QStr(lText));
}

void TfrStatusView::SelectionToggle() {
    if (!Handler()->BaseFrameDef().MultiSelect()) return;
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS || !lMDS->Active() || lMDS->RecordCount() == 0) return;
    // Taken before the handler is called, so the mark goes to the row that was current when the
    // toggle began.
    const int lRow = lMDS->Dataset()->CurrentIndex();
    fUpdatingInterface = true;
    try {
        StatusHandler().ToggleCurrentRecordSelection();
        // The mark follows the handler's answer instead of being flipped, so the grid shows what
        // the handler really holds.
        fGrid->SetMarked(lRow, StatusHandler().CurrentRecordIsSelected());
    } catch (...) {
        fUpdatingInterface = false;
        throw;
    }
    fUpdatingInterface = false;
    UpdateCounter();
}

void TfrStatusView::ExecuteAction(TcActionDef& aActionDef) {
    if (SameText(aActionDef.Type_(), "PROCESS")) RaiseInternalError("TfrStatusView.ExecuteActionDef", "NYI");
    TcMetadataset* lMDS = Handler()->MDS();
    // The existence check needs a current row and a connection; with an empty or closed dataset
    // the action goes straight to the base class.
    if (lMDS && lMDS->Active() && lMDS->RecordCount() > 0 && lMDS->DatasetConnection() &&
        !lMDS->DatasetConnection()->CheckCurrentRowExistence(lMDS->KeyValue()))
        RaiseUserError(
            English(Session())
                ? "The selected line has been removed from the statusview due to actions of other users."
                : "De geselecteerde regel is uit het overzicht verwijderd door acties van andere "
                  "gebruikers.");
    TfrBaseDefault::ExecuteAction(aActionDef);
}

void TfrStatusView::Search() {
    TcStatusViewFrameHandler& lHandler = StatusHandler();
    lHandler.CheckEditMode();
    TcColumnInfo& lColumn = lHandler.GetSelectedColumnInfo();
    // Dates and times are refused before the dialog is built, leaving the current row where it is.
    if (lColumn.Datatype == ldDate || lColumn.Datatype == ldTime || lColumn.Datatype == ldTimeStamp) {
        lHandler.Session().ShowMessage(English(Session())
                                           ? "The search option is not supported for this field."
                                           : "Op dit veld kan niet gezocht worden.");
        return;
    }
    auto* lForm = dynamic_cast<TcFormMetaDataset*>(Handler()->MDS());
    if (!lForm || !lForm->Active()) return;
    if (!fSearchDialog) fSearchDialog = std::make_unique<TfStatusViewSearch>(window(), Session());
    const bool lConfirmed = fSearchDialog->Execute(*lForm, lColumn);
    if (!lConfirmed) return;
    const std::string lValue = Trim(fSearchDialog->SearchText());
    // A hit moves to the row and ends without a message. The value is trimmed first, so " 12 "
    // looks for "12", while the dialog keeps the text as typed.
    if (lForm->Locate(lColumn.Fieldname, lValue)) return;
    std::string lDisplay = lValue;
    // For a lookup column the value is a key, so the message shows the text belonging to it, which
    // is what the user knows.
    if (TcCachedQueryLookup* lLookup = lColumn.CachedQueryLookup())
        lDisplay = lLookup->KeyValueToDisplayValue(&lForm->CT().TA(), lValue);
    lHandler.Session().ShowMessage(
        "\"" + lDisplay + "\"" +
        (English(Session()) ? " could not be found." : " kon niet gevonden worden."));
}

} // namespace vor
