/*
 * Builds three frames in which the user picks what to go on with: search controls, a list of
 * options, and a grid of records to mark. Each casts its handler to the kind it needs and raises
 * when it is another. A search opens the keys it found in the handler's dataset and hands back the
 * next frame handler through a reference, which stays null when there is nothing to go on with.
 * Choices and marked records are kept by the handler; the widgets are set from it on activation,
 * and flags stop those updates from being taken for user input.
 */
#include "desktop/frames/search_frames.hpp"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/form_metadataset.hpp"
#include "desktop/forms/search_windows.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/lan_str.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

// Makes the grid's marks agree with the key list: all marks go, then each key is looked up and the
// row it is found on is marked. A key without a record in the dataset is skipped. An inactive
// dataset or an empty list leaves the grid without marks.
void MarkSelectedKeys(TcDBGrid& aGrid, TcMetadataset& aMDS, const TStringList& aKeys) {
    aGrid.ClearMarks();
    if (!aMDS.Active() || aKeys.Count() == 0) return;
    TDataSet& lDataSet = *aMDS.Dataset();
    // LocateKey moves the dataset's current record, so the old position is kept to return to at
    // the end.
    const int lCurrent = lDataSet.CurrentIndex();
    // Keeps the attached controls from following every move of the lookup. It must be paired with
    // EnableControls, so the catch below calls that as well before passing the exception on.
    aMDS.DisableControls();
    try {
        for (int i = 0; i < aKeys.Count(); ++i)
            if (aMDS.LocateKey(aKeys[i])) aGrid.SetMarked(lDataSet.CurrentIndex(), true);
        // MoveBy takes a distance, not a row: from row 7 back to row 2 it gets 2 - 7 = -5. A
        // negative start means there was no current record to return to.
        if (lCurrent >= 0 && lDataSet.CurrentIndex() != lCurrent)
            lDataSet.MoveBy(lCurrent - lDataSet.CurrentIndex());
    } catch (...) {
        aMDS.EnableControls();
        throw;
    }
    aMDS.EnableControls();
}

// ------------------------------------------------------------------ TfrDefaultSearch

TfrDefaultSearch::TfrDefaultSearch(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    // Ctrl+F11 answers while the focus is in this frame or in a control inside it. The action must
    // also be added to the widget, or Qt would not listen for its shortcut.
    fAcOpenActiveForm.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F11));
    fAcOpenActiveForm.setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(&fAcOpenActiveForm);
    QObject::connect(&fAcOpenActiveForm, &QAction::triggered, this,
                     [this] { RunGuarded([this] { OpenActiveForm(); }); });
    // Null when the handler has no dataset or no filter; the frame is then built without search
    // controls.
    fEmbedded = MakeSearch();
    if (fEmbedded) {
        fFirstSearchControl = fEmbedded->CreateEmbeddedSearchControls(*MainArea(), LeftMargin(), TopMargin(),
                                                                      Handler()->FieldList());
        // The frame's size is measured from where the search controls ended up. Only direct
        // children count, because the geometry of deeper ones is relative to their own parent.
        // With the furthest right edge at 411 and the lowest at 191, the area becomes 419 by 199.
        int lBottom = 0;
        int lRight = 0;
        for (QWidget* lChild : MainArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            lBottom = std::max(lBottom, lChild->geometry().bottom());
            lRight = std::max(lRight, lChild->geometry().right());
        }
        MainArea()->setMinimumSize(lRight + 8, lBottom + 8);
        fRequestedWidth = lRight + 8;
        fRequestedHeight = lBottom + 8;
    }
    FinishConstruction();
}

// The searches were given a pointer to this frame, so they go first, while the frame and its child
// widgets still exist. After Finalize both are already null and this does nothing.
TfrDefaultSearch::~TfrDefaultSearch() {
    fAdvanced.reset();
    fEmbedded.reset();
}

TcSearchFrameHandler& TfrDefaultSearch::SearchHandler() const {
    auto* lHandler = dynamic_cast<TcSearchFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDefaultSearch.Create", "Search frame handler expected.");
    return *lHandler;
}

std::string TfrDefaultSearch::DefinitionFieldList() const {
    return Handler()->BaseFrameDef().FieldList();
}

// Makes a search over the handler's dataset through the registered search class; the embedded and
// the advanced search both come from here. Returns null without a dataset or with a negative
// filter number, and raises when the registered class is not a desktop search. The caller owns the
// result.
std::unique_ptr<TcSearchWin> TfrDefaultSearch::MakeSearch() {
    TcSearchFrameHandler& lHandler = SearchHandler();
    TcMetadataset* lMDS = lHandler.MDS();
    if (!lMDS || lHandler.FilterID() < 0) return nullptr;
    TcSearchArgs lArgs;
    lArgs.Handler = &lHandler.Owner();
    lArgs.CT = &lMDS->CT();
    lArgs.ActiveDataset = lMDS;
    lArgs.BaseDataset = lMDS;
    lArgs.FilterID = lHandler.FilterID();
    lArgs.Frame = this;
    lArgs.ValidateSingleRecord = true;
    lArgs.ResultAsDatasetAllowed = false;
    std::unique_ptr<TcSearch> lMade = SearchClasses().Search.Create(lArgs);
    auto* lWin = dynamic_cast<TcSearchWin*>(lMade.get());
    if (!lWin) RaiseInternalError("TfrDefaultSearch.Create", "The desktop search is not installed.");
    // Ownership passes over only once the cast has succeeded; had the line above raised, lMade
    // would still delete the object.
    lMade.release();
    return std::unique_ptr<TcSearchWin>(lWin);
}

// aLeft is the next free position in the button row, read and then moved on. Starting at 0, a
// button of the least width 75 stands at 2 and leaves aLeft at 2 + 75 + 4 = 81, where the base
// class goes on with its own controls.
void TfrDefaultSearch::InitControls(int& aLeft) {
    const QString lCaption = Session() ? QStr(LanStr(*Session(), "SEARCH_CAP_ADVANCEDSEARCH")) : QString();
    fAdvancedButton = new QPushButton(lCaption, ButtonRow());
    fAdvancedButton->setObjectName("btnAdvancedSearch");
    const int lLeft = aLeft < 3 ? 2 : aLeft + 4;
    const int lWidth = std::max(fAdvancedButton->fontMetrics().horizontalAdvance(lCaption) + 8, 75);
    fAdvancedButton->setGeometry(lLeft, 5, lWidth, 25);
    fAdvancedButton->show();
    aLeft = lLeft + lWidth + 4;
    QObject::connect(fAdvancedButton, &QPushButton::clicked, this,
                     [this] { RunGuarded([this] { Handle_AdvancedSearch(); }); });
    TfrBaseDefault::InitControls(aLeft);
}

QWidget* TfrDefaultSearch::GetFirstControl() {
    return fFirstSearchControl ? &fFirstSearchControl->Widget() : nullptr;
}

void TfrDefaultSearch::FocusFirstControl() {
    if (fFirstSearchControl && fFirstSearchControl->Widget().isEnabled())
        fFirstSearchControl->Widget().setFocus();
    else
        TfrBaseDefault::FocusFirstControl();
}

// The pointer to the first control came from the embedded search, so it is cleared before that
// search goes; GetFirstControl returns null from then on.
void TfrDefaultSearch::Finalize() {
    TfrBaseDefault::Finalize();
    // the searches work on the window's transaction: they go while it exists
    fFirstSearchControl = nullptr;
    fAdvanced.reset();
    fEmbedded.reset();
}

// Does not search itself: it sets the handler's flag and then asks the wizard for its next step.
// The flag has to be set first to be seen during that step.
void TfrDefaultSearch::Handle_AdvancedSearch() {
    auto* lWizard = dynamic_cast<TcWizardHandler*>(&Handler()->Owner());
    if (!lWizard) RaiseInternalError("TfrDefaultSearch.Handle_AdvancedSearch", "No wizard page");
    SearchHandler().SetAdvancedSearch(true);
    lWizard->ExecuteNext();
}

// Takes the record of another open window as if it had been searched for. It looks for a window
// whose dataset has the same main table and at least one record, opens that key here and moves the
// wizard on. Nothing happens unless this frame is the wizard's current one, or when no window
// matches.
void TfrDefaultSearch::OpenActiveForm() {
    auto* lWizard = dynamic_cast<TcWizardHandler*>(&Handler()->Owner());
    if (!lWizard || lWizard->CurrentFrameHandler() != Handler()) return;
    TcMetadataset* lMine = Handler()->MDS();
    QMdiArea* lArea = MainMdiArea();
    if (!lMine || !lMine->MainTable() || !lArea) return;
    for (QMdiSubWindow* lSub : lArea->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        auto* lWindow = dynamic_cast<TfBaseDefault*>(lSub->widget());
        if (!lWindow || lWindow == Form() || !lWindow->Handler()) continue;
        for (TcMetadataset* lMDS : lWindow->Handler()->Metadatasets()) {
            if (!lMDS || !lMDS->Active() || !lMDS->MainTable() ||
                !SameText(lMDS->MainTable()->Identifier, lMine->MainTable()->Identifier) ||
                lMDS->RecordCount() == 0)
                continue;
            lMine->OpenKey(lMDS->KeyValue());
            // Tells EmbeddedSearch to accept the key just opened instead of searching. Both flags
            // are taken back on success and on failure alike; left on, fManualOpen would make the
            // next ordinary step skip its search.
            fManualOpen = true;
            if (fEmbedded) fEmbedded->fForceAllowExecSearch = true;
            try {
                lWizard->ExecuteNext();
            } catch (...) {
                fManualOpen = false;
                if (fEmbedded) fEmbedded->fForceAllowExecSearch = false;
                throw;
            }
            fManualOpen = false;
            if (fEmbedded) fEmbedded->fForceAllowExecSearch = false;
            return;
        }
    }
}

// aNewHandler comes in as the frame handler to go to and is set to null at once, so each way out
// without a record leaves it null. Only a manual open or a successful SearchDone puts the target
// back.
void TfrDefaultSearch::EmbeddedSearch(TcBaseFrameHandler*& aNewHandler) {
    TcBaseFrameHandler* lTarget = aNewHandler;
    aNewHandler = nullptr;
    if (fManualOpen) {
        aNewHandler = lTarget;
        return;
    }
    if (!fEmbedded) return;
    const TSearchDialogResult lResult = fEmbedded->ExecuteSearch();
    SearchDone(lResult, *fEmbedded, lTarget, aNewHandler);
}

void TfrDefaultSearch::AdvancedSearch(TcBaseFrameHandler*& aNewHandler) {
    TcBaseFrameHandler* lTarget = aNewHandler;
    aNewHandler = nullptr;
    // Made at first use and kept, so later advanced searches, also those started from SearchDone,
    // use the same object until Finalize.
    if (!fAdvanced) fAdvanced = MakeSearch();
    if (!fAdvanced) return;
    const TSearchDialogResult lResult = fAdvanced->SearchKey();
    SearchDone(lResult, *fAdvanced, lTarget, aNewHandler);
}

// Turns a search result into an open dataset and a next handler. Found keys are opened and the
// target is passed on. After nothing found or a cancel the user is asked how to go on. Other
// results return with aNewHandler as the caller left it, which is null.
void TfrDefaultSearch::SearchDone(TSearchDialogResult aResult, TcSearchWin& aSearch,
                                  TcBaseFrameHandler* aTarget, TcBaseFrameHandler*& aNewHandler) {
    TcMetadataset& lMDS = Handler()->Metadataset();
    if (aResult == sdrFound || aResult == sdrFoundMultiple) {
        lMDS.OpenKeys(aSearch.KeyValues(), false);
        aNewHandler = aTarget;
        return;
    }
    if (aResult != sdrNotFound && aResult != sdrCancelled) return;
    const TcDatasetDef* lDef = lMDS.DatasetDef();
    const bool lAllowInsert = lDef && lDef->GetYNAttribute(TcDatasetDef::idxAllowInsert);
    const std::vector<std::string> lButtons = aSearch.GetSearchButtons(lAllowInsert);
    const bool lDutch = Session() && Session()->Language() == lNL;
    const std::string lName = lMDS.MainTable() ? lMDS.MainTable()->Name : std::string();
    const std::string lPlural = lMDS.MainTable() ? lMDS.MainTable()->PluralName : std::string();
    // With the table name "order" and plural "orders", the English dialog is titled "Search order"
    // and reads "No orders found". Without a main table both names are empty.
    const std::string lTitle = Format(lDutch ? "Zoek %s" : "Search %s", {lName});
    const std::string lText = Format(lDutch ? "Geen %s gevonden" : "No %s found", {lPlural});
    // The answer is the index of the button pressed. Button 0 runs the advanced search, and if
    // that finds nothing the dialog comes back; a find or a cancel ends the loop. Button 1 returns
    // to the search controls and button 2 starts a new record.
    for (;;) {
        const int lAnswer = Handler()->Session().ShowDialog(lTitle, lText, lButtons);
        if (lAnswer == 0) {
            if (!fAdvanced) fAdvanced = MakeSearch();
            const TSearchDialogResult lAdvanced = fAdvanced->SearchKey();
            if (lAdvanced == sdrFound || lAdvanced == sdrFoundMultiple) {
                lMDS.OpenKeys(fAdvanced->KeyValues(), false);
                aNewHandler = aTarget;
                return;
            }
            if (lAdvanced == sdrCancelled) return;
        } else if (lAnswer == 1) {
            FocusFirstControl();
            return;
        } else if (lAnswer == 2) {
            // The dataset is opened without records first, so that the inserted record is the only
            // one the next frame gets.
            lMDS.OpenEmpty();
            lMDS.Insert();
            aNewHandler = aTarget;
            return;
        }
    }
}

// ------------------------------------------------------------------ TfrDefaultChoice

TfrDefaultChoice::TfrDefaultChoice(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    // The options are placed by hand from top to bottom, with lY as the top of the next widget.
    // Each box moves it down by its height, a description by its own height, and 14 pixels
    // separate the options.
    TcChoiceFrameHandler& lHandler = ChoiceHandler();
    const int lLeft = LeftMargin();
    const int lFormWidth = Form() ? Form()->width() : 640;
    int lY = TopMargin() + 12;
    int lIndex = 0;
    for (const auto& lOption : Handler()->BaseFrameDef().OptionDefs()) {
        // Radio buttons under one parent exclude each other in Qt, so giving them all the main
        // area as parent makes them one group.
        QAbstractButton* lBox = nullptr;
        if (lHandler.MultipleChoice())
            lBox = new QCheckBox(MainArea());
        else
            lBox = new QRadioButton(MainArea());
        lBox->setObjectName(QStr("Option" + std::to_string(lIndex++)));
        std::string lTitle = lOption->Title();
        lBox->setText(QStr(lTitle));
        QFont lBold = lBox->font();
        lBold.setBold(true);
        lBox->setFont(lBold);
        const int lWidth = std::max(lFormWidth - 2 * lLeft - 8, 100);
        lBox->setGeometry(lLeft, lY, lWidth, lBox->sizeHint().height());
        // The box carries a bare pointer to its option, which BoxClick and UpdateInterface read
        // back under the same name and type. The definition owns the option, so it must outlive
        // the boxes.
        lBox->setProperty("vorOption", QVariant::fromValue(static_cast<void*>(lOption.get())));
        QAbstractButton* lClicked = lBox;
        // Qt sends clicked for the user's clicks but not for setChecked, so filling the boxes from
        // the handler does not come back as a choice.
        QObject::connect(lBox, &QAbstractButton::clicked, this,
                         [this, lClicked] { RunGuarded([this, lClicked] { BoxClick(*lClicked); }); });
        fBoxes.push_back(lBox);
        lY += lBox->height();
        const std::string lDescription = lOption->Description();
        if (!lDescription.empty()) {
            auto* lLabel = new QLabel(QStr(lDescription), MainArea());
            lLabel->setWordWrap(true);
            lLabel->setBuddy(lBox);
            const int lLabelWidth = std::max(lFormWidth - 2 * lLeft - 28, 80);
            const QFontMetrics lMetrics(lLabel->font());
            // Estimates the wrapped lines from the width of the text on one line. With a form of
            // 640 and a margin of 10 the label is 640 - 20 - 28 = 592 wide, so a text of 1300
            // gives 2.2, rounded up to 3 lines. The division must be in double; whole numbers
            // would lose the part line before ceil saw it.
            const int lLines = static_cast<int>(
                std::ceil(double(lMetrics.horizontalAdvance(QStr(lDescription))) / lLabelWidth));
            const int lHeight = std::max(lLines, 1) * lMetrics.lineSpacing();
            lLabel->setGeometry(lLeft + 20, lY, lLabelWidth, lHeight);
            lY += lHeight + 14;
        } else {
            lY += 14;
        }
    }
    MainArea()->setMinimumHeight(lY);
    fRequestedWidth = lFormWidth - 2 * lLeft;
    fRequestedHeight = lY;
    FinishConstruction();
    UpdateInterface();
}

TcChoiceFrameHandler& TfrDefaultChoice::ChoiceHandler() const {
    auto* lHandler = dynamic_cast<TcChoiceFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDefaultChoice.Create", "Choice frame handler expected.");
    return *lHandler;
}

// Passes the click to the handler, which keeps the selection; the frame stores nothing itself.
// Clicks during UpdateInterface are ignored.
void TfrDefaultChoice::BoxClick(QAbstractButton& aBox) {
    if (fUpdatingInterface) return;
    if (!qobject_cast<QCheckBox*>(&aBox) && !qobject_cast<QRadioButton*>(&aBox))
        RaiseInternalError("TfrDefaultChoice.BoxClick", "Unknown control");
    auto* lOption = static_cast<TcOptionDef*>(aBox.property("vorOption").value<void*>());
    if (lOption) ChoiceHandler().SelectOption(*lOption, aBox.isChecked());
}

// Sets each box from the handler's selection; a box without an option is unticked. The flag also
// makes a nested call return at once.
void TfrDefaultChoice::UpdateInterface() {
    if (fUpdatingInterface) return;
    fUpdatingInterface = true;
    try {
        for (QAbstractButton* lBox : fBoxes) {
            auto* lOption = static_cast<TcOptionDef*>(lBox->property("vorOption").value<void*>());
            const bool lChecked = lOption && ChoiceHandler().OptionSelected(*lOption);
            if (auto* lRadio = qobject_cast<QRadioButton*>(lBox)) {
                // radio buttons are exclusive only while one is on: unticking needs a pause
                lRadio->setAutoExclusive(false);
                lRadio->setChecked(lChecked);
                lRadio->setAutoExclusive(true);
            } else {
                lBox->setChecked(lChecked);
            }
        }
    } catch (...) {
        // A flag left on would make BoxClick ignore every later click.
        fUpdatingInterface = false;
        throw;
    }
    fUpdatingInterface = false;
}

void TfrDefaultChoice::ActivateFrame() {
    TfrBaseDefault::ActivateFrame();
    UpdateInterface();
}

// Any check box will do, so the first one is taken. Radio buttons count only when ticked, and with
// none ticked the result is null.
QWidget* TfrDefaultChoice::GetFirstControl() {
    for (QAbstractButton* lBox : fBoxes)
        if (qobject_cast<QCheckBox*>(lBox)) return lBox;
    for (QAbstractButton* lBox : fBoxes)
        if (lBox->isChecked()) return lBox;
    return nullptr;
}

// --------------------------------------------------------------- TfrDefaultSelection

TfrDefaultSelection::TfrDefaultSelection(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    auto* lLayout = new QVBoxLayout(MainArea());
    lLayout->setContentsMargins(0, 0, 0, 0);
    TcSelectionFrameHandler& lHandler = SelectionHandler();
    fGrid = new TcDBGrid(MainArea(), lHandler.MDS(), &CT());
    fGrid->setObjectName("Grid");
    fGrid->setFrameShape(QFrame::NoFrame);
    fGrid->RowSelect = true;
    fGrid->MultiSelect = Handler()->BaseFrameDef().MultiSelect();
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lLayout->addWidget(fGrid);
    // Only a desktop dataset can set up the grid's columns. It reports the size they need, which
    // can raise the requested size but not lower it.
    if (auto* lForm = dynamic_cast<TcFormMetaDataset*>(lHandler.MDS())) {
        int lDx = 0;
        int lDy = 0;
        lForm->SetGridProperties(*this, *fGrid, lHandler.GridFieldList(), &Handler()->BaseFrameDef(), lDx,
                                 lDy);
        fRequestedWidth = std::max(fRequestedWidth, lDx);
        fRequestedHeight = std::max(fRequestedHeight, lDy);
    }
    fGrid->ApplySelected();
    fGrid->installEventFilter(this);
    fAcSelectionToggle.setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(&fAcSelectionToggle, &QAction::triggered, this,
                     [this] { RunGuarded([this] { SelectionToggle(); }); });
    QObject::connect(fGrid, &QAbstractItemView::doubleClicked, this,
                     [this](const QModelIndex&) { RunGuarded([this] { SelectionToggle(); }); });
    // Passes on marks the user changes in the grid itself. The row number is not used: the handler
    // works on the dataset's current record. While either flag is on the frame is setting the
    // marks itself, and the handler already knows.
    fGrid->OnMarkChanged = [this](int, bool aMarked) {
        if (fUpdatingInterface || fSuppressSelectionUpdate) return;
        if (aMarked)
            SelectionHandler().SelectCurrentRecord();
        else
            SelectionHandler().UnSelectCurrentRecord();
    };
    FinishConstruction();
}

TcSelectionFrameHandler& TfrDefaultSelection::SelectionHandler() const {
    auto* lHandler = dynamic_cast<TcSelectionFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDefaultSelection.Create", "Selection frame handler expected.");
    return *lHandler;
}

// Sees keys before the grid does. Returning true keeps the space bar from the grid, which would
// otherwise handle it as well.
bool TfrDefaultSelection::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fGrid && aEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(aEvent)->key() == Qt::Key_Space) {
        RunGuarded([this] { SelectionToggle(); });
        return true;
    }
    return TfrBaseDefault::eventFilter(aWatched, aEvent);
}

// Turns the selection of the current record over, in the handler first and then in the grid, so an
// exception from the handler leaves the mark as it was. Does nothing without multiple selection or
// without records.
void TfrDefaultSelection::SelectionToggle() {
    if (!Handler()->BaseFrameDef().MultiSelect()) return;
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS || !lMDS->Active() || lMDS->RecordCount() == 0) return;
    const int lRow = lMDS->Dataset()->CurrentIndex();
    TcSelectionFrameHandler& lHandler = SelectionHandler();
    const int lBefore = lHandler.SelectedRecords().Count();
    fSuppressSelectionUpdate = true;
    try {
        lHandler.ToggleCurrentRecordSelection();
        fGrid->SetMarked(lRow, !fGrid->IsMarked(lRow));
    } catch (...) {
        fSuppressSelectionUpdate = false;
        throw;
    }
    fSuppressSelectionUpdate = false;
    // A row that is now marked should have made the handler's list longer. If it had 3 records and
    // still has 3, grid and handler disagree, and the marks are rebuilt from the list. The
    // suppress flag must be off by now, as UpdateInterface returns at once while it is on.
    if (fGrid->IsMarked(lRow) && lHandler.SelectedRecords().Count() <= lBefore) UpdateInterface();
}

// Rebuilds all marks from the handler's list. The flag keeps OnMarkChanged from sending them back
// as new selections, and is cleared on an exception too.
void TfrDefaultSelection::UpdateInterface() {
    if (fUpdatingInterface || fSuppressSelectionUpdate) return;
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS) return;
    fUpdatingInterface = true;
    try {
        MarkSelectedKeys(*fGrid, *lMDS, SelectionHandler().SelectedRecords());
    } catch (...) {
        fUpdatingInterface = false;
        throw;
    }
    fUpdatingInterface = false;
}

void TfrDefaultSelection::ActivateFrame() {
    TfrBaseDefault::ActivateFrame();
    UpdateInterface();
}

void TfrDefaultSelection::DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) {
    TfrBaseDefault::DeactivateFrame(aNewFrameHandler);
}

void TfrDefaultSelection::Finalize() {
    TfrBaseDefault::Finalize();
    fGrid->ClearMarks();
}

// A hidden or disabled grid leaves the choice of control to the base class.
void TfrDefaultSelection::FocusFirstControl() {
    if (fGrid->isEnabled() && fGrid->isVisible())
        fGrid->setFocus();
    else
        TfrBaseDefault::FocusFirstControl();
}

QWidget* TfrDefaultSelection::GetFirstControl() {
    return fGrid;
}

} // namespace vor
