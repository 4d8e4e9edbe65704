/*
 * Puts a search on screen: a criteria dialog with a label, an operator button and up to two value
 * edits per condition, and a grid window in which the user picks from the found records.
 * TcSearchWin owns both windows; SearchKey builds the dialog, runs it, executes the search and
 * starts again while the outcome is sdrUnknown. Both windows refer back to the search object and
 * write the user's choices (append, locate, order, reset) into its fields, so they must not
 * outlive it. An edit in a row calls ContentChanged and then UpdateActions, which decides whether
 * searching is allowed. The rows can also be built inside another container, without the dialog.
 */
#include "desktop/forms/search_windows.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/form_metadataset.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/panel.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/help/help.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/search_cache.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/lan_str.hpp"

namespace vor {

namespace {

//! The operator rows of the cache database in table order.
std::vector<TcmRecord*> OperatorRows(TcVorTransaction& aCT) {
    // The list is empty when the session's cache is not a TcSessionCacheDB or lacks the table, so
    // the callers loop over it without a check. The pointers belong to the table.
    std::vector<TcmRecord*> lRows;
    auto* lCache = dynamic_cast<TcSessionCacheDB*>(aCT.Session().CacheDB());
    TcmTable* lTable = lCache ? lCache->CacheDatabase().Tables(tblFilterOperator) : nullptr;
    if (!lTable) return lRows;
    for (int32_t i = 0; i < lTable->Count(); ++i)
        lRows.push_back(lTable->Records(i));
    return lRows;
}

QString Caption(TcBaseSession& aSession, const char* aIdentifier) {
    return QStr(LanStr(aSession, aIdentifier));
}

// A null session counts as not Dutch, which gives the English texts.
bool Dutch(const TcBaseSession* aSession) {
    return aSession && aSession->Language() == lNL;
}

} // namespace

// ----------------------------------------------------------------- TcSearchInfoWin

TcSearchInfoWin::~TcSearchInfoWin() = default;

// Fits the row to the operator in fOperator: soBetween shows both edits, soIsNull and soIsNotNull
// show neither, and the other operators show the From edit alone. The caption is set before the
// checks, so operator 0 still updates the button but leaves the visibility of the edits as it was.
void TcSearchInfoWin::OperatorChanged(const std::string& aCaption) {
    if (OperatorBtn) OperatorBtn->setText(QStr(aCaption));
    const int32_t lOperator = fOperator;
    if (lOperator > cLastSearchOperator)
        RaiseInternalErrorFmt("TcSearchInfoWin.SetOperator", "Unknown operator value %d.", {lOperator});
    if (lOperator == 0) return;
    const bool lFrom = lOperator != soIsNull && lOperator != soIsNotNull;
    const bool lTo = lOperator == soBetween;
    if (FromEdit) FromEdit->Widget().setVisible(lFrom);
    if (ToEdit) ToEdit->Widget().setVisible(lTo);
}

// Tells whether the row is filled in far enough to act as a condition. soBetween needs both
// values, the two null tests need none, and the other operators need the From value. A row without
// a From edit has no data, even under soIsNull.
bool TcSearchInfoWin::HasData() const {
    if (!FromEdit || fOperator == 0 || fOperator > cLastSearchOperator) return false;
    if (fOperator == soBetween) return !GetFromValue().empty() && !GetToValue().empty();
    if (fOperator == soIsNull || fOperator == soIsNotNull) return true;
    return !GetFromValue().empty();
}

// Shows in the label whether the row has data (bold) and recomputes fContentIsValid. A row without
// data is valid, so a half-filled soBetween does not make the row invalid.
void TcSearchInfoWin::ContentChanged() {
    const bool lData = HasData();
    if (Lbl) {
        QFont lFont = Lbl->font();
        lFont.setBold(lData);
        Lbl->setFont(lFont);
    }
    // The To edit counts under soBetween alone; under another operator it is hidden, and a value
    // left in it must not invalidate the row.
    if (lData)
        fContentIsValid = (!FromEdit || FromEdit->ContentIsValid()) &&
                          (!ToEdit || fOperator != soBetween || ToEdit->ContentIsValid());
    else
        fContentIsValid = true;
}

std::string TcSearchInfoWin::GetFromValue() const {
    return FromEdit ? FromEdit->AsString() : std::string();
}

std::string TcSearchInfoWin::GetToValue() const {
    return ToEdit ? ToEdit->AsString() : std::string();
}

// ------------------------------------------------------------------------ TfSearch

TfSearch::TfSearch(QWidget* aOwner, TcBaseSession* aSession, TcSearchWin& aSearchObj)
    : TfBase(aOwner, aSession), fSearchObj(aSearchObj) {
    // The session may be null: captions that need its language strings then stay empty, and the
    // panel keeps its default colour.
    setObjectName("TfSearch");
    fSetPositionToOwnerFormCenter = true;
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
    resize(439, 566);
    const bool lDutch = Dutch(aSession);
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->setSpacing(0);
    fPnlConditions = new TmPanel(this);
    fPnlConditions->setObjectName("pnlConditions");
    fPnlConditions->SetTitle(lDutch ? QStringLiteral("Condities") : QStringLiteral("Conditions"));
    auto* lConditions = new QVBoxLayout(fPnlConditions->Client());
    lConditions->setContentsMargins(0, 0, 0, 0);
    fSp = new QSplitter(Qt::Vertical, fPnlConditions->Client());
    fSp->setObjectName("sp");
    fSp->setHandleWidth(3);
    QColor lPanel = aSession ? DesktopColor(aSession->SG().PanelColor()) : QColor();
    // Both scroll areas are built alike. As children of the splitter they are stacked in order of
    // creation, so the main conditions come above the extra ones.
    for (QScrollArea** lArea : {&fSb, &fSbex}) {
        *lArea = new QScrollArea(fSp);
        (*lArea)->setFrameShape(QFrame::NoFrame);
        (*lArea)->setWidgetResizable(false);
        // Has no layout: the rows are placed at absolute positions. Because the scroll area does
        // not resize its widget, BuildSearchInterface has to give it its size, or the rows would
        // not show.
        auto* lInner = new QWidget;
        if (lPanel.isValid()) {
            QPalette lPalette = lInner->palette();
            lPalette.setColor(QPalette::Window, lPanel);
            lInner->setPalette(lPalette);
            lInner->setAutoFillBackground(true);
        }
        (*lArea)->setWidget(lInner);
    }
    fSb->setObjectName("sb");
    fSbex->setObjectName("sbex");
    fMainArea = fSb->widget();
    fExtraArea = fSbex->widget();
    lConditions->addWidget(fSp);
    lLayout->addWidget(fPnlConditions, 1);
    fPnlBottom = new QWidget(this);
    fPnlBottom->setObjectName("pnlBottom");
    fPnlBottom->setFixedHeight(35);
    fBtnExec = new QPushButton(fPnlBottom);
    fBtnExec->setObjectName("btnExec");
    fBtnExec->setGeometry(3, 5, 75, 25);
    fBtnExec->setDefault(true);
    fBtnShowSecondairy = new QPushButton(fPnlBottom);
    fBtnShowSecondairy->setObjectName("btnShowSecondairy");
    fBtnShowSecondairy->setGeometry(84, 5, 75, 25);
    lLayout->addWidget(fPnlBottom);

    fAcExec = new QAction(lDutch ? QStringLiteral("&Zoek") : QStringLiteral("&Search"), this);
    fAcExec->setShortcut(QKeySequence(Qt::Key_F12));
    fAcShowSecondairy =
        new QAction(lDutch ? QStringLiteral("&Extra opties") : QStringLiteral("&Extra options"), this);
    fAcResetSearch = new QAction(aSession ? Caption(*aSession, "SEARCH_CAP_RESET") : QString(), this);
    fAcResetSearch->setShortcut(QKeySequence(Qt::Key_F4));
    fAcLocateSearch = new QAction(aSession ? Caption(*aSession, "SEARCH_CAP_LOCATE") : QString(), this);
    fAcLocateSearch->setShortcut(QKeySequence(Qt::Key_F5));
    fAcLocateSearch->setCheckable(true);
    fAcAppendSearch = new QAction(aSession ? Caption(*aSession, "SEARCH_CAP_APPEND") : QString(), this);
    fAcAppendSearch->setShortcut(QKeySequence(Qt::Key_F9));
    fAcAppendSearch->setCheckable(true);
    // The check marks are set before the toggled handlers are connected, so taking over the stored
    // flags does not write them back or run UpdateActions on a half-built window.
    fAcAppendSearch->setChecked(aSearchObj.fAppendSearch);
    fAcLocateSearch->setChecked(aSearchObj.fLocateSearch);
    for (QAction* lAction : {fAcExec, fAcShowSecondairy, fAcResetSearch, fAcLocateSearch, fAcAppendSearch}) {
        // A shortcut works once its action belongs to a widget. Without addAction the F-keys would
        // do nothing, since the buttons merely trigger the actions.
        lAction->setShortcutContext(Qt::WindowShortcut);
        addAction(lAction);
    }
    fExecMenu = new QMenu(this);
    fExecMenu->addAction(fAcAppendSearch);
    fExecMenu->addAction(fAcLocateSearch);
    fExecMenu->addSeparator();
    fExecMenu->addAction(fAcResetSearch);
    fBtnExec->setText(fAcExec->text());
    fBtnShowSecondairy->setText(fAcShowSecondairy->text());
    fBtnExec->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(fBtnExec, &QPushButton::customContextMenuRequested, this,
                     [this](const QPoint& aAt) { fExecMenu->popup(fBtnExec->mapToGlobal(aAt)); });

    QObject::connect(fBtnExec, &QPushButton::clicked, fAcExec, &QAction::trigger);
    QObject::connect(fBtnShowSecondairy, &QPushButton::clicked, fAcShowSecondairy, &QAction::trigger);
    // The state is worked out again right before closing, because the values may have changed
    // since the last UpdateActions. The window closes with mrOk if the search is still allowed at
    // that moment.
    QObject::connect(fAcExec, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            UpdateActions();
            if (fAcExec->isEnabled()) done(mrOk);
        });
    });
    QObject::connect(fAcShowSecondairy, &QAction::triggered, this,
                     [this] { RunGuarded([this] { SetShowSecondairy(!ShowSecondairy()); }); });
    // Closes with the same code as a cancel. SearchKey tells the two apart by fResetSearch, so the
    // flag has to be set before done.
    QObject::connect(fAcResetSearch, &QAction::triggered, this, [this] {
        fSearchObj.fResetSearch = true;
        done(mrCancel);
    });
    QObject::connect(fAcLocateSearch, &QAction::toggled, this, [this](bool aOn) {
        fSearchObj.fLocateSearch = aOn;
        UpdateActions();
    });
    QObject::connect(fAcAppendSearch, &QAction::toggled, this, [this](bool aOn) {
        fSearchObj.fAppendSearch = aOn;
        UpdateActions();
    });
    UpdateActions();
}

// Is also false while the whole window is hidden, because isVisible looks at the parents too.
bool TfSearch::ShowSecondairy() const {
    return fSbex->isVisible();
}

// Compares with isVisibleTo, which gives the area's own state even when the window is not on
// screen. The height follows the area: with 300 for the main part, 120 for the extra part and 35
// for the button bar, the window becomes 455 high with the extra conditions and 335 without.
void TfSearch::SetShowSecondairy(bool aValue) {
    if (aValue == fSbex->isVisibleTo(this)) return;
    fSbex->setVisible(aValue);
    const int lBottom = fPnlBottom->height();
    resize(width(), (aValue ? fMaxHeight + fMaxHeightEx : fMaxHeight) + lBottom);
}

// Stores the two heights that SetShowSecondairy and showEvent calculate with, so it has to be
// called before the window is shown. The width does not go below 200.
void TfSearch::SetSizes(int aMaxHeight, int aMaxHeightEx, int aClientWidth) {
    fMaxHeight = aMaxHeight;
    fMaxHeightEx = aMaxHeightEx;
    fSbex->setFixedHeight(std::max(aMaxHeightEx, 0));
    resize(std::max(aClientWidth, 200), aMaxHeight + aMaxHeightEx + fPnlBottom->height());
}

// Brings buttons and actions in line with the search object. Append and locate exclude each other:
// checking one disables the other, including its shortcut. Call it after a change to a value, an
// operator or fExtraOptions, as nothing here watches those by itself.
void TfSearch::UpdateActions() {
    fAcExec->setEnabled(fSearchObj.AllowExecSearch());
    fBtnExec->setEnabled(fAcExec->isEnabled());
    fAcLocateSearch->setEnabled(!fAcAppendSearch->isChecked());
    fAcAppendSearch->setEnabled(!fAcLocateSearch->isChecked());
    fAcShowSecondairy->setVisible(fSearchObj.fExtraOptions);
    fBtnShowSecondairy->setVisible(fSearchObj.fExtraOptions);
}

// The window opens with the extra conditions folded away. SearchKey shows the same window again
// for another round, so an area that was unfolded before starts closed then too.
void TfSearch::showEvent(QShowEvent* aEvent) {
    fSbex->setVisible(false);
    resize(width(), fMaxHeight + fPnlBottom->height());
    UpdateActions();
    TfBase::showEvent(aEvent);
}

QString TfSearch::GetHelpText() {
    if (!Session()) return TfBase::GetHelpText();
    TcHelp lHelp(*Session());
    lHelp.PrepareDefaultSearchForm_Help(&fSearchObj);
    return QStr(lHelp.HTML());
}

// ------------------------------------------------------------------ TfSearchResult

TfSearchResult::TfSearchResult(QWidget* aOwner, TcBaseSession* aSession, TcSearchWin& aSearchObj,
                               bool aAllowMultiple, bool aRetryAllowed)
    : TfBase(aOwner, aSession), fSearchObj(aSearchObj) {
    // Expects the result to be prepared already: the grid, its columns and the title are taken
    // from ResultMDS here, once. With no result the window stays an empty grid.
    setObjectName("TfSearchResult");
    fSetPositionToOwnerFormCenter = true;
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
    resize(689, 467);
    setWindowTitle(aSession ? Caption(*aSession, "SEARCHRESULT_CAP") : QString());
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->setSpacing(0);
    fPnlGrid = new TmPanel(this);
    fPnlGrid->setObjectName("pnlGrid");
    fPnlGrid->SetUseRightTitle(true);
    auto* lGridLayout = new QVBoxLayout(fPnlGrid->Client());
    lGridLayout->setContentsMargins(0, 0, 0, 0);
    fGrid = new TcDBGrid(fPnlGrid->Client(), nullptr, &aSearchObj.CT());
    fGrid->setObjectName("Grid");
    fGrid->setFrameShape(QFrame::NoFrame);
    fGrid->RowSelect = true;
    // Locating works towards a single record, so marking several rows is off then, even if the
    // caller allows it. The Select all button is hidden on the same condition.
    fGrid->MultiSelect = aAllowMultiple && !aSearchObj.fLocateSearch;
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lGridLayout->addWidget(fGrid);
    lLayout->addWidget(fPnlGrid, 1);
    auto* lBottom = new QWidget(this);
    lBottom->setObjectName("pnlBottom");
    lBottom->setFixedHeight(32);
    fBtnAgain = new QPushButton(lBottom);
    fBtnAgain->setObjectName("btnAgain");
    fBtnAgain->setGeometry(3, 4, 75, 25);
    fCbAppendSearch = new QCheckBox(lBottom);
    fCbAppendSearch->setObjectName("cbAppendSearch");
    fCbAppendSearch->setGeometry(84, 8, 97, 17);
    auto* lRight = new QWidget(lBottom);
    lRight->setObjectName("pnlRight");
    lRight->setFixedWidth(249);
    fBtnSelectAll = new QPushButton(lRight);
    fBtnSelectAll->setObjectName("btnSelectAll");
    fBtnSelectAll->setGeometry(0, 4, 85, 25);
    fBtnSelect = new QPushButton(lRight);
    fBtnSelect->setObjectName("btnSelect");
    fBtnSelect->setGeometry(90, 4, 75, 25);
    fBtnSelect->setDefault(true);
    fBtnCancel = new QPushButton(lRight);
    fBtnCancel->setObjectName("btnCancel");
    fBtnCancel->setGeometry(170, 4, 75, 25);
    // Holds just the right-hand buttons, which the stretch keeps at the right edge when the window
    // is resized. The Again button and the check box stay at their fixed places on the left.
    auto* lBottomLayout = new QHBoxLayout(lBottom);
    lBottomLayout->setContentsMargins(0, 0, 0, 0);
    lBottomLayout->addStretch(1);
    lBottomLayout->addWidget(lRight);
    lLayout->addWidget(lBottom);
    if (aSession) {
        fBtnAgain->setText(Caption(*aSession, "SEARCHRESULT_CAP_AGAIN"));
        fBtnSelect->setText(Caption(*aSession, "SEARCHRESULT_CAP_SELECT"));
        fBtnCancel->setText(Caption(*aSession, "SEARCHRESULT_CAP_CANCEL"));
        fBtnSelectAll->setText(Caption(*aSession, "SEARCHRESULT_CAP_SELECTALL"));
        fCbAppendSearch->setText(Caption(*aSession, "SEARCH_CAP_APPEND"));
    }
    fBtnSelectAll->setVisible(aAllowMultiple && !aSearchObj.fLocateSearch);
    fBtnAgain->setVisible(aRetryAllowed);
    fCbAppendSearch->setChecked(aSearchObj.fAppendSearch);
    fCbAppendSearch->setEnabled(!aSearchObj.fLocateSearch);
    fBtnSelectAll->setEnabled(!aSearchObj.fLocateSearch);
    // These two actions have no button or menu item; they exist for the F12 and F9 keys.
    auto* lSelect = new QAction(this);
    lSelect->setShortcut(QKeySequence(Qt::Key_F12));
    auto* lAppend = new QAction(this);
    lAppend->setShortcut(QKeySequence(Qt::Key_F9));
    // Disabling the check box is not enough, because toggle also works on a disabled box; without
    // this line F9 could still switch on append while locating.
    lAppend->setEnabled(!aSearchObj.fLocateSearch);
    addAction(lSelect);
    addAction(lAppend);
    QObject::connect(lSelect, &QAction::triggered, this, [this] { RunGuarded([this] { Select(); }); });
    QObject::connect(lAppend, &QAction::triggered, fCbAppendSearch, &QCheckBox::toggle);
    QObject::connect(fBtnSelect, &QPushButton::clicked, this, [this] { RunGuarded([this] { Select(); }); });
    // The code given to done is the window's answer to ShowSearchResult: mrOk takes the marked
    // rows, mrAll collects the keys of the whole result, mrCancel stops, and mrRetry matches none
    // of its cases and so leaves sdrUnknown.
    QObject::connect(fBtnAgain, &QPushButton::clicked, this, [this] { done(mrRetry); });
    QObject::connect(fBtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    QObject::connect(fBtnSelectAll, &QPushButton::clicked, this, [this] { done(mrAll); });
    QObject::connect(fCbAppendSearch, &QCheckBox::toggled, this,
                     [this](bool aOn) { fSearchObj.fAppendSearch = aOn; });
    QObject::connect(fGrid, &QAbstractItemView::doubleClicked, this,
                     [this](const QModelIndex&) { RunGuarded([this] { Select(); }); });
    TcMetadataset* lResult = aSearchObj.ResultMDS();
    if (lResult) {
        fGrid->SetMDS(lResult);
        // The cast is not checked, so the result metadataset of a search shown in this window has
        // to be a TcFormMetaDataset.
        auto& lForm = static_cast<TcFormMetaDataset&>(*lResult);
        int lDx = 0;
        int lDy = 0;
        if (!aSearchObj.ResultFieldList().empty())
            lForm.SetGridProperties(*this, *fGrid, aSearchObj.ResultFieldList(), nullptr, lDx, lDy);
        else
            lForm.SetGridProperties(*this, *fGrid, nullptr, lDx, lDy);
        if (lResult->MainTable()) fPnlGrid->SetTitle(QStr(lResult->MainTable()->PluralName));
        fGrid->OnTitleClick = [this](int aColumn, Qt::KeyboardModifiers) {
            // the result reopens ordered by the column (twice: descending)
            const std::string lOrder = std::to_string(aColumn + 1);
            // The order is the column's index plus one, as text. Clicking column 2 gives "3",
            // clicking it again "3 DESC", and a third time "3" once more; another column starts
            // ascending.
            fSearchObj.fOrderBy = fSearchObj.fOrderBy == lOrder ? lOrder + " DESC" : lOrder;
            fSearchObj.OpenSearchDataset();
            // The reopened dataset may have rows still to be fetched, so the remembered end of the
            // old one no longer holds.
            fFetchedLast = false;
            UpdateCounter();
        };
    }
    fGrid->setFocus();
    UpdateCounter();
}

// Finalizing from this destructor, not from the base's, matters: here the members still exist and
// virtual calls still reach this class.
TfSearchResult::~TfSearchResult() {
    FinalizeOnce();
}

QString TfSearchResult::CounterText() const {
    return fPnlGrid->TitleStrRight();
}

// Shows the position and the number of rows. While more rows may follow, the count is in brackets:
// "3 / (50)" turns into "3 / 120" once the last row is fetched. fFetchedLast stays true until the
// grid is sorted again. Without an active result the old text remains.
void TfSearchResult::UpdateCounter() {
    TcMetadataset* lResult = fSearchObj.ResultMDS();
    if (!lResult || !lResult->Active()) return;
    TDataSet* lDataSet = lResult->Dataset();
    fFetchedLast = fFetchedLast || lDataSet->AllFetched();
    const int lNo = lResult->RecNo();
    const int lCount = lResult->RecordCount();
    fPnlGrid->SetTitleStrRight(QStr(Format(fFetchedLast ? "%d / %d" : "%d / (%d)", {lNo, lCount})));
}

// Collects the keys of the marked rows and closes with mrOk. With nothing marked the list stays
// empty, and ShowSearchResult then falls back on GetResult.
void TfSearchResult::Select() {
    TcMetadataset* lResult = fSearchObj.ResultMDS();
    fKeyValues.Clear();
    if (lResult && lResult->Active()) {
        TDataSet* lDataSet = lResult->Dataset();
        const int lCurrent = lDataSet->CurrentIndex();
        for (int lRow : fGrid->Marks()) {
            // MoveBy is relative, so the distance is taken from the present position at each step:
            // from row 4 to marked row 7 is +3, and from there to marked row 2 is -5.
            lDataSet->MoveBy(lRow - lDataSet->CurrentIndex());
            const std::string lKey = lResult->KeyValue();
            // Several rows of a result can carry the same key; it is taken once.
            if (fKeyValues.IndexOf(lKey) < 0) fKeyValues.Add(lKey);
        }
        // Puts the dataset back on the row where the user was, since reading the keys moved it. A
        // negative index means there was no current row to return to.
        if (lCurrent >= 0) lDataSet->MoveBy(lCurrent - lDataSet->CurrentIndex());
    }
    done(mrOk);
}

QString TfSearchResult::GetHelpText() {
    if (!Session()) return TfBase::GetHelpText();
    TcHelp lHelp(*Session());
    lHelp.PrepareDefaultSearchResultForm_Help(&fSearchObj);
    return QStr(lHelp.HTML());
}

// ---------------------------------------------------------------------- TcSearchWin

TcSearchWin::TcSearchWin(const TcSearchArgs& aArgs) : TcSearch(aArgs) {
    // One menu serves the buttons of all rows, so its items are filtered each time it opens, by
    // the column of the row in fMenuInfo. That field must be set before popup; while it is null,
    // every item is hidden.
    QObject::connect(&fMenuOperators, &QMenu::aboutToShow, &fMenuOperators, [this] {
        for (QAction* lItem : fMenuOperators.actions())
            lItem->setVisible(fMenuInfo && OperatorIsValid(fMenuInfo->ColumnInfo(), lItem->data().toInt()));
    });
}

TcSearchWin::~TcSearchWin() {
    // The windows go first because they refer to this object, and the result window's destructor
    // still finalizes.
    fSearchResult.reset();
    fSearch.reset();
    // the rows' controls go before the filter metadataset's columns
    if (auto* lForm = dynamic_cast<TcFormMetaDataset*>(FilterMDS())) lForm->DestroyControls();
}

// Can return null, when no window is active and there is no main area; the dialog then has no
// owner.
QWidget* TcSearchWin::DialogOwner() {
    if (QWidget* lActive = QApplication::activeWindow()) return lActive;
    return MainMdiArea() ? MainMdiArea()->window() : nullptr;
}

// Fills the menu from the operator table. The ID is kept in the item's data, where the aboutToShow
// handler reads it to decide whether the item fits the column. A missing ID becomes 0.
void TcSearchWin::RebuildOperatorMenu() {
    fMenuOperators.clear();
    for (TcmRecord* lRow : OperatorRows(CT())) {
        const auto lID = static_cast<int32_t>(lRow->Nvl(fldFilterOperator_ID, int32_t(0)));
        QAction* lItem = fMenuOperators.addAction(QStr(lRow->Nvl(fldFilterOperator_Description, "")));
        lItem->setData(lID);
        // The handler captures the ID by value and looks up fMenuInfo when the item is chosen, so
        // the same item works for whichever row opened the menu.
        QObject::connect(lItem, &QAction::triggered, &fMenuOperators, [this, lID] {
            RunGuarded([this, lID] {
                if (fMenuInfo) fMenuInfo->SetOperator(lID);
                if (fSearch) fSearch->UpdateActions();
            });
        });
    }
}

// Matches by address, not by field name: a copy of the column finds nothing. Also gives null when
// the info is not a TcSearchInfoWin.
TcSearchInfoWin* TcSearchWin::InfoOf(const TcColumnInfo& aColumn) const {
    for (const auto& lInfo : SearchInfos())
        if (&lInfo->ColumnInfo() == &aColumn) return dynamic_cast<TcSearchInfoWin*>(lInfo.get());
    return nullptr;
}

// Lets a key choose the operator while the row has no data yet; in a filled row the same key is
// ordinary input. Under soBetween with one value entered the row still counts as empty, so hot
// keys keep working there.
void TcSearchWin::HotKey(TcSearchInfoWin& aInfo, int aKey, Qt::KeyboardModifiers aModifiers, bool& aHandled) {
    if (aInfo.HasData()) return;
    const bool lShift = aModifiers & Qt::ShiftModifier;
    for (TcmRecord* lRow : OperatorRows(CT())) {
        const std::string lHotKey = Trim(lRow->Nvl(fldFilterOperator_HotKey, ""));
        // The table holds the key as the decimal text of Qt's key code, so key 61 matches "61". An
        // empty text is no hot key.
        if (lHotKey.empty() || lHotKey != std::to_string(aKey)) continue;
        // "Y" requires Shift and any other value requires that it is not pressed. The first row
        // that fits both key and Shift wins.
        if ((lRow->Nvl(fldFilterOperator_SHIFTPRESSED, "") == "Y") != lShift) continue;
        aInfo.SetOperator(static_cast<int32_t>(lRow->Nvl(fldFilterOperator_ID, int32_t(0))));
        fClearKey = true;
        aHandled = true;
        return;
    }
}

// Builds the rows of one set: the conditions whose Flag equals aDefaultFields, limited to aColumns
// and in its order when that is not empty. aY returns the first free height below the rows. aMaxX
// is raised but not lowered, so two calls with the same variable give the width needed for both
// sets. aFirstControl is filled if it is still null.
void TcSearchWin::BuildSearchInterface(QWidget& aParent, bool aDefaultFields, TmiGenericEdit*& aFirstControl,
                                       int& aY, int& aMaxX, int aTop, int aLeft,
                                       const std::vector<TcColumnInfo*>& aColumns) {
    auto* lForm = dynamic_cast<TcFormMetaDataset*>(FilterMDS());
    if (!lForm) RaiseInternalError("TcSearchWin.BuildSearchInterface", "No filter metadataset.");
    // The menu is shared by both sets and is filled with the main one, so that set has to be built
    // for the buttons to offer operators.
    if (aDefaultFields) RebuildOperatorMenu();
    const auto& lColumns = lForm->Columns();
    const auto lInSet = [&](size_t k) {
        return k < Definition().Conditions.size() && Definition().Conditions[k].Flag == aDefaultFields;
    };
    const auto lWanted = [&](const TcColumnInfo* aColumn) {
        return aColumns.empty() || std::find(aColumns.begin(), aColumns.end(), aColumn) != aColumns.end();
    };
    // the widest name of the set in the bold vertical-label font
    QFont lLabelFont = DesktopFont(Session().SG().VertLabelFont());
    // Measured in bold because ContentChanged makes the label bold once the row has data; a width
    // taken from the normal font could cut the name off then.
    lLabelFont.setBold(true);
    const QFontMetrics lMetrics(lLabelFont);
    int lLabelWidth = 0;
    for (size_t k = 0; k < lColumns.size(); ++k) {
        if (!lInSet(k) || !lWanted(lColumns[k].get())) continue;
        // The name from the definition replaces the column's own name. This has to come before the
        // measuring and before the labels are created from the column.
        if (!Definition().Conditions[k].Name.empty()) lColumns[k]->Name = Definition().Conditions[k].Name;
        lLabelWidth = std::max(lLabelWidth, lMetrics.horizontalAdvance(QStr(lColumns[k]->Name + ":")));
    }
    lLabelWidth += 4;
    // rows in the order of aColumns, else in sequence order
    std::vector<size_t> lOrder;
    // Here the outer loop runs over aColumns, so the caller's order decides. Columns outside the
    // set or the metadataset are left out.
    if (!aColumns.empty()) {
        for (TcColumnInfo* lWantedColumn : aColumns)
            for (size_t k = 0; k < lColumns.size(); ++k)
                if (lColumns[k].get() == lWantedColumn && lInSet(k)) lOrder.push_back(k);
    } else {
        for (size_t k = 0; k < lColumns.size(); ++k)
            if (lInSet(k)) lOrder.push_back(k);
    }
    int lY = aTop + 10;
    for (size_t k : lOrder) {
        // Conditions, columns and search infos share the index k, so their lists must stay in the
        // same order.
        auto* lInfo = dynamic_cast<TcSearchInfoWin*>(SearchInfo(static_cast<int>(k)));
        if (!lInfo) continue;
        TcColumnInfo& lColumn = *lColumns[k];
        int lRowHeight = 0;
        lInfo->Lbl =
            lForm->CreateFixedSizeLabel(aParent, lColumn, true, aLeft + 8, lY, lLabelWidth, lRowHeight);
        // The button and edits sit 4 higher than the label, to line up with its text. With aTop 0
        // and a label no higher than 24, the first label is at 10 and its controls at 6; the next
        // label follows at 6 + 24 + 8 = 38, so rows are 28 apart.
        lY -= 4;
        auto* lButton = new QToolButton(&aParent);
        lButton->setObjectName(QStr("OperatorBtn_" + lColumn.Fieldname));
        // With aLeft 0 and a label width of 80, the button starts at 89 and the From edit at 127;
        // if that is 100 wide, the To edit starts at 239.
        lButton->setGeometry(aLeft + lLabelWidth + 9, lY, 36, 22);
        lButton->setAutoRaise(true);
        lButton->show();
        lInfo->OperatorBtn = lButton;
        int lDx = 0;
        int lDy = 0;
        const int lFromX = lButton->x() + 38;
        lInfo->FromEdit =
            lForm->CreateEditControl(aParent, lColumn, ceUnbound | ceSearch, lFromX, lY, lDx, lDy);
        int lRight = lFromX + lDx;
        if (lInfo->FromEdit) {
            lInfo->FromEdit->Widget().setObjectName(QStr("From_" + lColumn.Fieldname));
            if (!aFirstControl) aFirstControl = lInfo->FromEdit;
            aMaxX = std::max(aMaxX, lRight);
            int lToDx = 0;
            int lToDy = 0;
            lInfo->ToEdit = lForm->CreateEditControl(aParent, lColumn, ceUnbound | ceSearch, lRight + 12, lY,
                                                     lToDx, lToDy);
            if (lInfo->ToEdit) lInfo->ToEdit->Widget().setObjectName(QStr("To_" + lColumn.Fieldname));
        }
        lY += std::max(lRowHeight, 24) + 8;
        // the initial operator shows its caption and the value controls it needs
        lInfo->InitOperator(lInfo->Operator());
        TcSearchInfoWin* lRowInfo = lInfo;
        QObject::connect(lButton, &QToolButton::clicked, lButton, [this, lRowInfo, lButton] {
            // Set before popup, as the menu's aboutToShow handler and its items both work on this
            // row.
            fMenuInfo = lRowInfo;
            fMenuOperators.popup(lButton->mapToGlobal(QPoint(0, lButton->height())));
        });
        for (TmiGenericEdit* lEdit : {lInfo->FromEdit, lInfo->ToEdit}) {
            if (!lEdit) continue;
            lEdit->SetOnKeyDown([this, lRowInfo](QKeyEvent& aKey, bool& aHandled) {
                // The hot key goes first, because a new operator changes what ContentChanged has
                // to judge. fSearch is tested for null since embedded rows have no dialog.
                HotKey(*lRowInfo, aKey.key(), aKey.modifiers(), aHandled);
                lRowInfo->ContentChanged();
                if (fSearch) fSearch->UpdateActions();
            });
            lEdit->SetOnChange([this, lRowInfo] {
                lRowInfo->ContentChanged();
                if (fSearch) fSearch->UpdateActions();
            });
        }
    }
    aY = lY;
    // The minimum grows but does not shrink below what the parent already had. The resize is
    // needed because the dialog's scroll areas leave the size of their widget alone.
    aParent.setMinimumSize(std::max(aParent.minimumWidth(), aMaxX + 24),
                           std::max(aParent.minimumHeight(), lY));
    aParent.resize(aParent.minimumSize());
}

void TcSearchWin::CreateSearchDialog() {
    TcSearch::CreateSearchDialog();
    // Destroys the previous dialog before a new one is made, so two dialogs for one search do not
    // exist side by side.
    fSearch.reset();
    fSearch = std::make_unique<TfSearch>(DialogOwner(), &Session(), *this);
    fSearch->setWindowTitle(QStr(Caption()));
    int lMaxX = 0;
    int lMainY = 0;
    int lExtraY = 0;
    TmiGenericEdit* lFirst = nullptr;
    TmiGenericEdit* lFirstExtra = nullptr;
    BuildSearchInterface(fSearch->MainConditions(), true, lFirst, lMainY, lMaxX, 0, 0, {});
    BuildSearchInterface(fSearch->ExtraConditions(), false, lFirstExtra, lExtraY, lMaxX, 0, 0, {});
    bool lHasExtra = false;
    for (const TcSearchColumnDef& lCondition : Definition().Conditions)
        lHasExtra = lHasExtra || !lCondition.Flag;
    fExtraOptions = lHasExtra;
    // A set without rows still returns the top margin of 10 as its height; without this line the
    // window would reckon with an empty strip.
    if (!lHasExtra) lExtraY = 0;
    // Used when there is no primary screen. The main part takes at most two thirds of the height,
    // so 512 here and 720 on a screen with 1080 available; further rows are reached by scrolling.
    int lScreenHeight = 768;
    if (const QScreen* lScreen = QGuiApplication::primaryScreen())
        lScreenHeight = lScreen->availableSize().height();
    // the rows, the panel's title and the splitter between the two areas
    const int lMainHeight = std::min(lMainY + TmPanel::cTitleHeight + 30, lScreenHeight * 2 / 3);
    fSearch->SetSizes(lMainHeight, lExtraY, lMaxX + 24);
    if (lFirst) lFirst->Widget().setFocus();
    FilterMDS()->ActivateRules();
    // Needed again at the end: the constructor's call ran before the rows existed and before
    // fExtraOptions was set.
    fSearch->UpdateActions();
}

// Builds the main rows directly in aContainer. It calls the base CreateSearchDialog by name, as
// the override would make a window. Conditions of the extra set are not shown here. Returns the
// first edit, or null if there are no rows with one.
TmiGenericEdit* TcSearchWin::CreateEmbeddedSearchControls(QWidget& aContainer, int aLeftMargin,
                                                          int aTopMargin,
                                                          const std::vector<TcColumnInfo*>& aColumns) {
    TcSearch::CreateSearchDialog();
    // Runs before the frame's field list is read below; a list that is not empty takes precedence
    // over aColumns.
    AssignEmbeddedFieldList();
    const std::vector<TcColumnInfo*> lColumns =
        Frame() && !Frame()->SearchFieldList().empty() ? Frame()->SearchFieldList() : aColumns;
    TmiGenericEdit* lFirst = nullptr;
    int lY = 0;
    int lMaxX = 0;
    BuildSearchInterface(aContainer, true, lFirst, lY, lMaxX, aTopMargin + 10, aLeftMargin, lColumns);
    FilterMDS()->ActivateRules();
    return lFirst;
}

void TcSearchWin::OpenSearchDataset() {
    TWaitCursor lCursor;
    TcSearch::OpenSearchDataset();
}

// Without a message no question is asked and the answer is no.
bool TcSearchWin::ConfirmContinue() {
    if (ContinueMessage().empty()) return false;
    return Session().MessageDialogConfirmation(ContinueMessage());
}

// Copies the keys, because the list passed in belongs to the result window, which the next
// PrepareResult destroys.
void TcSearchWin::TakeKeys(const TStringList& aKeys) {
    fKeyValues.Clear();
    for (int i = 0; i < aKeys.Count(); ++i)
        fKeyValues.Add(aKeys[i]);
}

// The base goes first, since the constructor of the result window reads the prepared metadataset.
// An earlier result window is destroyed before the new one is created.
void TcSearchWin::PrepareResult(bool aRetryAllowed) {
    TcSearch::PrepareResult(aRetryAllowed);
    fSearchResult.reset();
    fSearchResult = std::make_unique<TfSearchResult>(DialogOwner(), &Session(), *this,
                                                     ResultAsDatasetAllowed(), aRetryAllowed);
    // The rule is added once, though this method may run for several searches; otherwise each new
    // window would add another counter update per scroll. The rule looks up fSearchResult when it
    // fires, so it serves later windows too and does nothing when there is none.
    if (!fCounterRuleAdded && ResultMDS()) {
        fCounterRuleAdded = true;
        ResultMDS()->Rules().Add(drAfterScroll, rpLow, TcEmptyMethod([this] {
                                     if (fSearchResult) fSearchResult->UpdateCounter();
                                 }));
    }
}

// Runs the result window and turns its closing code into a search result, with the chosen keys in
// fKeyValues. A window already prepared is used as it is; if there is none, one is made that
// allows a retry.
TSearchDialogResult TcSearchWin::ShowSearchResult() {
    if (!fSearchResult) PrepareResult(true);
    // Runs after a normal close and after an exception alike. The grid lets go of its current
    // control before the metadataset destroys the controls.
    const auto lDestroy = [this] {
        if (fSearchResult) fSearchResult->Grid().ClearCurrentControl();
        if (auto* lForm = dynamic_cast<TcFormMetaDataset*>(ResultMDS())) lForm->DestroyControls();
    };
    TSearchDialogResult lResult = sdrUnknown;
    try {
        const int lClose = fSearchResult->Execute();
        if (lClose == mrOk) {
            TakeKeys(fSearchResult->SelectedKeys());
            // No marked rows means that the current record is the choice.
            if (fKeyValues.Count() == 0) fKeyValues.Add(GetResult());
            lResult = sdrFound;
        } else if (lClose == mrCancel) {
            lResult = sdrCancelled;
        } else if (lClose == mrAll) {
            // Collecting all keys needs the base dataset, so its absence is reported before the
            // key list is cleared.
            if (!BaseDataset()) RaiseInternalError("TcSearch.ExecuteSearch", "BaseMetadataset expected.");
            fKeyValues.Clear();
            CollectAllKeyValues();
            lResult = sdrFoundMultiple;
        }
    } catch (...) {
        lDestroy();
        throw;
    }
    lDestroy();
    return lResult;
}

// Loops until a round gives something other than sdrUnknown. The dialog is created once, before
// the loop, so the user finds the entered conditions again after a retry.
TSearchDialogResult TcSearchWin::SearchKey() {
    if (Definition().Conditions.empty())
        RaiseInternalError("TcSearchWin.SearchKey", "Search has no filtercolumns");
    CreateSearchDialog();
    for (;;) {
        // Cleared in each round, so that a plain cancel is not taken for an earlier reset.
        fResetSearch = false;
        if (fSearch->Execute() != mrOk) return fResetSearch ? sdrResetSearch : sdrCancelled;
        const TSearchDialogResult lResult = ExecuteSearch();
        if (lResult != sdrUnknown) return lResult;
    }
}

// The two overrides belong together: BuildSearchInterface skips a condition whose info is not a
// TcSearchInfoWin, so without the second one the dialog would show no rows.
void RegisterDesktopSearchClasses() {
    SearchClasses().Search.ResolveClassOverride<TcSearchWin>();
    SearchClasses().SearchInfo.ResolveClassOverride<TcSearchInfoWin>();
}

} // namespace vor
