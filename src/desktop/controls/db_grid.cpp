/*
 * Shows a data set's rows in a Qt table view and keeps the view's current row and the data set's
 * current record on the same row. Data set events arrive through the model's link and mostly end
 * in Sync, which adjusts the row count and moves the view; moves in the view go the other way
 * through currentChanged and MoveDataSetTo. Both directions share fMovingDataSet, which stops one
 * move from setting off the other. The delegate lends a column's own control to a cell and returns
 * it afterwards, or makes a plain text editor. Columns, widths and titles are filled in from
 * outside and take effect through ApplySelected.
 */
#include "desktop/controls/db_grid.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "core/exceptions.hpp"
#include "db/dataset/data_set.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/form_metadataset.hpp"
#include "desktop/controls/memo_edit_dialog.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

// ---- the model ------------------------------------------------------------------------

class TcDBGridModel::TLink : public TDataLink {
public:
    explicit TLink(TcDBGridModel& aModel) : fModel(aModel) {}

protected:
    void ActiveChanged() override {
        // A closed dataset gets its stored widths back when it opens again.
        fModel.fGrid.ColumnsChanged();
        // Marks are row positions, which mean nothing once the data set is closed or opened again.
        fModel.fGrid.fMarks.clear();
        // The old rows are taken away before Sync, so that the rows of the reopened data set are
        // announced as new ones instead of being matched against the old count.
        if (fModel.fRows > 0) {
            fModel.beginRemoveRows({}, 0, fModel.fRows - 1);
            fModel.fRows = 0;
            fModel.endRemoveRows();
        }
        fModel.Sync();
        // ColumnsChanged above has set the flag, so the stored widths are applied here. While the
        // data set is closed the flag stays set, and the widths wait for the next opening.
        if (DataSet() && DataSet()->Active()) fModel.fGrid.ApplyWidths({});
    }
    void DataSetChanged() override {
        // Sync only adds or removes rows at the end, so the cells of the rows that stay are
        // announced as changed afterwards.
        fModel.Sync();
        if (fModel.fRows > 0)
            emit fModel.dataChanged(fModel.index(0, 0),
                                    fModel.index(fModel.fRows - 1, fModel.columnCount() - 1));
    }
    void DataSetScrolled(int) override { fModel.Sync(); }
    void RecordChanged(TField*) override {
        if (const TDataSet* lDataSet = DataSet()) fModel.RowChanged(lDataSet->CurrentIndex());
    }
    // Repainting the row also refreshes its header, where the marker differs between browsing and
    // editing.
    void EditingChanged() override { RecordChanged(nullptr); }

private:
    TcDBGridModel& fModel;
};

TcDBGridModel::TcDBGridModel(TcDBGrid& aGrid) : fGrid(aGrid), fLink(std::make_unique<TLink>(*this)) {}

TcDBGridModel::~TcDBGridModel() {
    fLink->SetDataSource(nullptr);
}

// A closed data set counts as none, so callers need to test for nullptr only.
TDataSet* TcDBGridModel::DataSet() const {
    TDataSet* lDataSet = fLink->DataSet();
    return lDataSet && lDataSet->Active() ? lDataSet : nullptr;
}

void TcDBGridModel::SetDataSource(TDataSource* aSource) {
    fLink->SetDataSource(aSource);
    Sync();
}

int TcDBGridModel::rowCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : fRows;
}

int TcDBGridModel::columnCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : static_cast<int>(fGrid.fColumnInfos.size());
}

QVariant TcDBGridModel::data(const QModelIndex& aIndex, int aRole) const {
    TDataSet* lDataSet = DataSet();
    // The view may still ask for a row that has just gone; rows past fRows have no record behind
    // them to read.
    if (!lDataSet || !aIndex.isValid() || aIndex.row() >= fRows) return {};
    TcColumnInfo* lColumn = fGrid.fColumnInfos.at(static_cast<size_t>(aIndex.column()));
    const bool lCurrentRow = aIndex.row() == lDataSet->CurrentIndex();
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        TField* lField = fGrid.fMDS ? fGrid.fMDS->ColumnField(*lColumn) : nullptr;
        if (!lField) return {};
        // The current row reads the edit buffer; the others their own row.
        lDataSet->SetReadRow(lCurrentRow ? -1 : aIndex.row());
        std::string lText;
        // A field has no row argument: the data set is pointed at the row for the time of the
        // read. Both ways out must set the read row back to -1, otherwise later reads of any field
        // would come from this row instead of the current record.
        try {
            lText = aRole == Qt::DisplayRole ? lField->DisplayText() : lField->Text();
        } catch (...) {
            lDataSet->SetReadRow(-1);
            throw;
        }
        lDataSet->SetReadRow(-1);
        return QStr(lText);
    }
    case Qt::TextAlignmentRole:
        // Relies on the order of the datatype enumeration: each type up to and including ldDecimal
        // is aligned right, the ones after it left.
        if (lColumn->Datatype <= ldDecimal) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // The handler is asked again for each of the two roles and gives both colours each time;
        // the one not asked for is dropped. A colour left invalid falls through to the grid's own
        // rules below.
        if (fGrid.OnCellColors) {
            QColor lFont;
            QColor lBrush;
            lDataSet->SetReadRow(lCurrentRow ? -1 : aIndex.row());
            try {
                fGrid.OnCellColors(aIndex.row(), *lColumn, lCurrentRow, lFont, lBrush);
            } catch (...) {
                lDataSet->SetReadRow(-1);
                // An exception from the handler costs the cell its colour and goes no further,
                // since it would otherwise leave through Qt's painting.
                return {};
            }
            lDataSet->SetReadRow(-1);
            const QColor& lColour = aRole == Qt::BackgroundRole ? lBrush : lFont;
            if (lColour.isValid()) return lColour;
        }
        if (aRole == Qt::BackgroundRole) {
            // The mark is tested before the current row, so a marked current row shows the mark's
            // colour and not the column's state colour.
            if (fGrid.IsMarked(aIndex.row()))
                return DesktopColor(fGrid.fMDS->Session().SG().GridFontHighlightBrush()).lighter(150);
            // The current row shows each column's state colour.
            if (lCurrentRow && fGrid.fVorTransaction && !fGrid.RowSelect && !fGrid.fMDS->Readonly())
                return DesktopColor(lColumn->EditColor);
            return {};
        }
        if (fGrid.fVorTransaction && !fGrid.RowSelect && fGrid.fMDS && !fGrid.fMDS->Readonly())
            return DesktopColor(fGrid.fMDS->Session().SG().GridFontColor());
        return {};
    }
    default:
        return {};
    }
}

QVariant TcDBGridModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    if (aRole != Qt::DisplayRole) return {};
    if (aOrientation == Qt::Horizontal) {
        if (aSection < 0 || aSection >= static_cast<int>(fGrid.fTitles.size())) return {};
        return QStr(fGrid.fTitles[static_cast<size_t>(aSection)]);
    }
    const TDataSet* lDataSet = DataSet();
    if (lDataSet && aSection == lDataSet->CurrentIndex())
        return lDataSet->State() == dsBrowse ? QStringLiteral("\u25B8") : QStringLiteral("I");
    if (fGrid.IsMarked(aSection)) return QStringLiteral("\u2713");
    return {};
}

Qt::ItemFlags TcDBGridModel::flags(const QModelIndex& aIndex) const {
    Qt::ItemFlags lFlags = QAbstractTableModel::flags(aIndex);
    // A cell can be edited when the grid is not in row-select mode, has a dataset that is not
    // read-only, and the column itself is not read-only. Without the editable flag Qt opens no
    // editor, so createEditor needs no such test.
    if (!aIndex.isValid() || fGrid.RowSelect || !fGrid.fMDS || fGrid.fMDS->Readonly()) return lFlags;
    const TcColumnInfo* lColumn = fGrid.fColumnInfos.at(static_cast<size_t>(aIndex.column()));
    if (!lColumn->Readonly()) lFlags |= Qt::ItemIsEditable;
    return lFlags;
}

bool TcDBGridModel::setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole) {
    if (aRole != Qt::EditRole || !aIndex.isValid() || !fGrid.fMDS) return false;
    TcColumnInfo* lColumn = fGrid.fColumnInfos.at(static_cast<size_t>(aIndex.column()));
    TField* lField = fGrid.fMDS->ColumnField(*lColumn);
    // The text goes into the current record, so the data set has to stand on this row first; if it
    // refuses to move, nothing is written.
    if (!lField || !fGrid.MoveDataSetTo(aIndex.row())) return false;
    const std::string lText = StdStr(aValue.toString());
    try {
        // Text that did not change must not put the dataset into edit mode. A null field counts as
        // unchanged when the editor is left empty, so walking through empty cells modifies
        // nothing.
        if (lField->IsNull() ? lText.empty() : lField->Text() == lText) return true;
        if (!fGrid.fMDS->InEditMode()) fGrid.fMDS->Edit();
        // Emptying a cell makes the field null through Clear; it does not store an empty text.
        if (lText.empty())
            lField->Clear();
        else
            lField->SetText(lText);
    } catch (const std::exception& e) {
        fGrid.ShowError(e);
        return false;
    }
    RowChanged(aIndex.row());
    return true;
}

bool TcDBGridModel::canFetchMore(const QModelIndex& aParent) const {
    const TDataSet* lDataSet = DataSet();
    return !aParent.isValid() && lDataSet && !lDataSet->AllFetched();
}

void TcDBGridModel::fetchMore(const QModelIndex& aParent) {
    TDataSet* lDataSet = DataSet();
    if (aParent.isValid() || !lDataSet) return;
    // Asks up to the index of the last row of the next page: with 256 rows known that is 256 + 256
    // - 1 = 511. Sync then announces the rows that really came, which may be fewer.
    lDataSet->EnsureRows(fRows + cPageSize - 1);
    Sync();
}

void TcDBGridModel::Sync() {
    // Reading rows and announcing them can lead back here through the link or the view. The inner
    // call returns at once, because the outer one is still changing fRows between the begin and
    // end calls.
    if (fSyncing) return;
    fSyncing = true;
    TDataSet* lDataSet = DataSet();
    // A data set opened again (a detail whose master moved) knows only its
    // first rows: the rows the grid can show are read at once, since the
    // view asks for more only as it is scrolled.
    if (lDataSet && !lDataSet->AllFetched()) lDataSet->EnsureRows(fGrid.VisibleRowCount());
    const int lKnown = lDataSet ? lDataSet->RecordCount() : 0;
    // The count is matched at the end of the table: growing from 256 to 400 inserts rows 256 to
    // 399, shrinking from 400 to 399 removes row 399, whichever record was deleted. The begin call
    // must come before fRows changes and the end call after it, as Qt requires.
    if (lKnown > fRows) {
        beginInsertRows({}, fRows, lKnown - 1);
        fRows = lKnown;
        endInsertRows();
    } else if (lKnown < fRows) {
        beginRemoveRows({}, lKnown, fRows - 1);
        fRows = lKnown;
        endRemoveRows();
    }
    fSyncing = false;
    const int lCurrent = lDataSet ? lDataSet->CurrentIndex() : -1;
    // The view follows the data set, unless the grid itself is moving it. The flag is set around
    // setCurrentIndex so that currentChanged does not send the same move back. The column is kept;
    // a view without a current cell (column -1) gets column 0.
    if (lCurrent >= 0 && lCurrent < fRows && fGrid.currentIndex().row() != lCurrent &&
        !fGrid.fMovingDataSet) {
        fGrid.fMovingDataSet = true;
        fGrid.setCurrentIndex(index(lCurrent, std::max(fGrid.currentIndex().column(), 0)));
        fGrid.fMovingDataSet = false;
    }
    // The row that carried the marker before is not known here, so the headers of all rows are
    // refreshed.
    emit headerDataChanged(Qt::Vertical, 0, std::max(fRows - 1, 0));
}

void TcDBGridModel::ResetColumns() {
    // The row count is kept; the reset makes the view ask for everything again. It also loses the
    // column widths, which ApplySelected therefore saves first.
    beginResetModel();
    endResetModel();
}

void TcDBGridModel::RowChanged(int aRow) {
    // CurrentIndex can be passed in directly: a negative row, or one the view has not been told
    // about yet, is ignored. Without columns there is no last cell to name.
    if (aRow < 0 || aRow >= fRows || columnCount() == 0) return;
    emit dataChanged(index(aRow, 0), index(aRow, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, aRow, aRow);
}

// ---- the editors ----------------------------------------------------------------------------

class TcDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TcDBGridDelegate(TcDBGrid& aGrid) : QStyledItemDelegate(&aGrid), fGrid(aGrid) {}

    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem& aOption,
                          const QModelIndex& aIndex) const override {
        TcColumnInfo* lColumn = fGrid.fColumnInfos.at(static_cast<size_t>(aIndex.column()));
        // An editor works on the current record, so the data set moves first. When it refuses,
        // nullptr tells Qt that the cell is not edited.
        if (!fGrid.MoveDataSetTo(aIndex.row())) return nullptr;
        if (TmiGenericEdit* lControl = fGrid.Control(*lColumn)) {
            QWidget& lWidget = lControl->Widget();
            // The control is borrowed: its parent is noted before it moves into the view, so that
            // destroyEditor can give it back. The entry in fOwners is also how the other methods
            // tell a column control from a TcInplaceEdit.
            fOwners[&lWidget] = lWidget.parentWidget();
            lWidget.setParent(aParent);
            lControl->SetDataSource(&fGrid.fMDS->DataSource());
            lControl->SetColor(lColumn->EditColor);
            // Enter, Tab and Escape in the control end the cell's edit.
            lWidget.installEventFilter(const_cast<TcDBGridDelegate*>(this));
            // Qt hides a widget when its parent changes, so it has to be shown again.
            lWidget.show();
            return &lWidget;
        }
        auto* lEdit = new TcInplaceEdit(aParent);
        QPalette lPalette = lEdit->palette();
        lPalette.setColor(QPalette::Base, DesktopColor(lColumn->EditColor));
        lEdit->setPalette(lPalette);
        (void)aOption;
        return lEdit;
    }

    void setEditorData(QWidget* aEditor, const QModelIndex& aIndex) const override {
        if (fOwners.count(aEditor)) return; // a column control follows its field itself
        if (auto* lEdit = dynamic_cast<TcInplaceEdit*>(aEditor))
            lEdit->setText(aIndex.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* aEditor, QAbstractItemModel* aModel,
                      const QModelIndex& aIndex) const override {
        // A column control does not go through the model's setData. The data set is asked to
        // update its record instead, and an error is shown here so that it does not escape into
        // Qt's event handling.
        if (fOwners.count(aEditor)) {
            try {
                if (TDataSet* lDataSet = fGrid.fMDS->Dataset()) lDataSet->UpdateRecord();
            } catch (const std::exception& e) {
                fGrid.ShowError(e);
            }
            fGrid.fModel->RowChanged(aIndex.row());
            return;
        }
        if (auto* lEdit = dynamic_cast<TcInplaceEdit*>(aEditor))
            aModel->setData(aIndex, lEdit->text(), Qt::EditRole);
    }

    void destroyEditor(QWidget* aEditor, const QModelIndex& aIndex) const override {
        auto lOwner = fOwners.find(aEditor);
        // The base class disposes of the editor, which is right for the TcInplaceEdit made for
        // this one edit but would destroy a column control.
        if (lOwner == fOwners.end()) {
            QStyledItemDelegate::destroyEditor(aEditor, aIndex);
            return;
        }
        // The column's control stays with its owner for the next edit.
        aEditor->hide();
        aEditor->setParent(lOwner->second);
        fOwners.erase(lOwner);
    }

    // Empties the records only: no widget is given back or freed. An editor still open must be
    // closed before this call.
    void Forget() { fOwners.clear(); }

private:
    TcDBGrid& fGrid;
    // From a lent control's widget to the parent it came from, for as long as the edit lasts. It
    // is mutable because Qt declares the delegate's editor methods const.
    mutable std::map<QWidget*, QWidget*> fOwners;
};

// ---- the grid ---------------------------------------------------------------------------------

TcDBGrid::TcDBGrid(QWidget* aOwner, TcMetadataset* aMDS, TcVorTransaction* aCT)
    : QTableView(aOwner), fVorTransaction(aCT), fModel(std::make_unique<TcDBGridModel>(*this)) {
    // Members are initialised in the order of declaration, so the model is built before
    // fDefaultRowHeight, fMovingDataSet and fMarks have values. Its constructor may keep the
    // reference to the grid but must not read those members.
    setModel(fModel.get());
    setItemDelegate(new TcDBGridDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setGridStyle(Qt::SolidLine);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fDefaultRowHeight);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setHighlightSections(false);
    QObject::connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int aSection) {
        if (OnTitleClick) {
            const Qt::KeyboardModifiers lModifiers = QApplication::keyboardModifiers();
            RunGuarded([&] { OnTitleClick(aSection, lModifiers); });
        }
    });
    // Comes last because it connects the data source and runs Sync, which measures the viewport
    // and moves the current cell; the model must be set on the view by then.
    SetMDS(aMDS);
}

// The form must not keep a pointer to a grid that is going away. The static_cast holds because
// SetMDS lets in nothing but a TcFormMetaDataset or nullptr. The model is then detached while all
// members still exist: fMarks is declared after fModel and so destroyed before it, yet the link's
// ActiveChanged clears it.
TcDBGrid::~TcDBGrid() {
    if (auto* lForm = static_cast<TcFormMetaDataset*>(fMDS); lForm && lForm->Grid() == this)
        lForm->SetActiveGrid(nullptr);
    // With no columns left, the model has no cells to look up or announce while its rows are taken
    // away.
    fColumnInfos.clear();
    fModel->SetDataSource(nullptr);
    setModel(nullptr);
}

void TcDBGrid::SetMDS(TcMetadataset* aMDS) {
    if (aMDS && !dynamic_cast<TcFormMetaDataset*>(aMDS))
        RaiseInternalError("TcDBGrid.Create", "MDS should be a TcFormMetaDataset.");
    // Set before the data source, because connecting it can make the view ask for cells, and
    // data() finds their fields through fMDS. With nullptr the grid is detached and shows no rows.
    fMDS = aMDS;
    fModel->SetDataSource(aMDS ? &aMDS->DataSource() : nullptr);
    if (aMDS) {
        const TcStyleGuide& lSG = aMDS->Session().SG();
        QPalette lPalette = palette();
        lPalette.setColor(QPalette::Highlight, DesktopColor(lSG.GridFontHighlightBrush()));
        lPalette.setColor(QPalette::HighlightedText, DesktopColor(lSG.GridFontHighlightColor()));
        setPalette(lPalette);
    }
}

TcColumnInfo* TcDBGrid::ActiveColumnInfo() const {
    const int lCol = currentIndex().column();
    // ColumnInfos() hands the list out for changes, so until the next layout the view's current
    // column can lie past its end.
    if (lCol < 0 || lCol >= static_cast<int>(fColumnInfos.size())) return nullptr;
    return fColumnInfos[static_cast<size_t>(lCol)];
}

int TcDBGrid::Col() const {
    return currentIndex().column();
}

int TcDBGrid::Row() const {
    return currentIndex().row();
}

void TcDBGrid::SetDefaultRowHeight(int aValue) {
    fDefaultRowHeight = aValue;
    verticalHeader()->setDefaultSectionSize(aValue);
}

void TcDBGrid::SetControl(TcColumnInfo& aColumnInfo, TmiGenericEdit* aControl) {
    if (aControl)
        fControls[&aColumnInfo] = aControl;
    else
        fControls.erase(&aColumnInfo);
}

TmiGenericEdit* TcDBGrid::Control(const TcColumnInfo& aColumnInfo) const {
    auto lFound = fControls.find(&aColumnInfo);
    return lFound == fControls.end() ? nullptr : lFound->second;
}

void TcDBGrid::ClearCurrentControl() {
    // The open editor is closed while the delegate still knows its owner, so that destroyEditor
    // hands a column control back. After Forget the same call would pass it to the base class to
    // be disposed of.
    if (state() == QAbstractItemView::EditingState) {
        if (QWidget* lEditor = indexWidget(currentIndex())) lEditor->hide();
        closePersistentEditor(currentIndex());
    }
    if (auto* lDelegate = dynamic_cast<TcDBGridDelegate*>(itemDelegate())) lDelegate->Forget();
    fControls.clear();
}

void TcDBGrid::InvalidateCurrentRow() {
    if (const TDataSet* lDataSet = fMDS ? fMDS->Dataset() : nullptr)
        fModel->RowChanged(lDataSet->CurrentIndex());
}

int TcDBGrid::VisibleRowCount() const {
    // A viewport of 300 pixels with rows of 24 gives 300 / 24 + 1 = 13. The lower bound of 1 keeps
    // a row height of 0 from dividing by zero. Sync uses the result as the number of rows to read
    // at once.
    return viewport()->height() / std::max(1, fDefaultRowHeight) + 1;
}

int TcDBGrid::GetHeightForNrOfRows(int aNrOfRows) const {
    // With a header of 26 pixels and rows of 24, ten rows need 26 + 10 * 25 + 2 = 278.
    return horizontalHeader()->sizeHint().height() + aNrOfRows * (fDefaultRowHeight + 1) + 2;
}

void TcDBGrid::ColumnsChanged() {
    fColumnsChanged = true;
}

int TcDBGrid::IndicatorWidth() const {
    return verticalHeader()->width();
}

void TcDBGrid::ApplySelected() {
    // Whole rows are selected in row-select mode; several of them (with
    // Ctrl and Shift) in multi-select mode.
    setSelectionBehavior(RowSelect || MultiSelect ? QAbstractItemView::SelectRows
                                                  : QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A new layout forgets the widths: those the user dragged come back
    // unless the stored ones are due.
    std::vector<int> lShown;
    // Read before the reset, which loses them. They are kept by position and not by column, so a
    // caller that puts other columns in these places should call ColumnsChanged first to get the
    // stored widths.
    for (int i = 0; i < fModel->columnCount(); ++i)
        lShown.push_back(columnWidth(i));
    fModel->ResetColumns();
    ApplyWidths(lShown);
}

void TcDBGrid::ApplyWidths(const std::vector<int>& aShown) {
    // The stored list may be shorter or longer than the columns; columns without a stored width
    // are left as the view has them.
    const int lCount = std::min<int>(static_cast<int>(fColumnWidths.size()), fModel->columnCount());
    for (int i = 0; i < lCount; ++i) {
        const auto lAt = static_cast<size_t>(i);
        const int lShown = lAt < aShown.size() ? aShown[lAt] : columnWidth(i);
        // With 80 stored and 120 shown, the column stays at 120 unless the flag is set; shown at
        // 2500 it goes back to 80 in either case.
        setColumnWidth(i, fColumnsChanged || lShown > 2000 ? fColumnWidths[lAt] : lShown);
    }
    fColumnsChanged = false;
}

void TcDBGrid::ShowError(const std::exception& aError) {
    // An EAbort ends an action without a message. Other errors are shown through the session,
    // which is reached through the dataset; without one they are dropped.
    if (dynamic_cast<const EAbort*>(&aError)) return;
    if (fMDS) fMDS->Session().Presenter().ShowMessage(aError.what());
}

bool TcDBGrid::MoveDataSetTo(int aRow) {
    TDataSet* lDataSet = fMDS ? fMDS->Dataset() : nullptr;
    if (!lDataSet || !lDataSet->Active() || aRow < 0) return false;
    if (lDataSet->CurrentIndex() == aRow) return true;
    // The former value is saved because this can run inside another move, whose flag must still be
    // set on return. While it is set, scroll events from the data set do not move the view.
    const bool lWasMoving = fMovingDataSet;
    fMovingDataSet = true;
    bool lMoved = true;
    try {
        // The move is relative: from row 3 to row 10 it is MoveBy(7).
        lDataSet->MoveBy(aRow - lDataSet->CurrentIndex());
    } catch (const std::exception& e) {
        lMoved = false;
        // Restored before the message, so that whatever runs while it is shown finds the flag as
        // it was.
        fMovingDataSet = lWasMoving;
        ShowError(e);
    }
    fMovingDataSet = lWasMoving;
    fModel->Sync();
    // MoveBy can end on another row than the one asked for without an exception, so the row
    // reached is compared as well.
    return lMoved && lDataSet->CurrentIndex() == aRow;
}

void TcDBGrid::currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious) {
    QTableView::currentChanged(aCurrent, aPrevious);
    // Nothing to do when the grid itself set the index, when there is no current cell any more, or
    // when only the column changed: the record stays the same.
    if (fMovingDataSet || !aCurrent.isValid() || aCurrent.row() == aPrevious.row()) return;
    if (!MoveDataSetTo(aCurrent.row())) {
        // The data set stayed (a post was refused): so does the view.
        const TDataSet* lDataSet = fMDS ? fMDS->Dataset() : nullptr;
        if (lDataSet && lDataSet->CurrentIndex() >= 0) {
            fMovingDataSet = true;
            setCurrentIndex(fModel->index(lDataSet->CurrentIndex(), aCurrent.column()));
            fMovingDataSet = false;
        }
    }
}

void TcDBGrid::resizeEvent(QResizeEvent* aEvent) {
    QTableView::resizeEvent(aEvent);
    // a taller grid shows more rows: they are read
    RunGuarded([this] { fModel->Sync(); });
}

void TcDBGrid::keyPressEvent(QKeyEvent* aEvent) {
    TDataSet* lDataSet = fMDS ? fMDS->Dataset() : nullptr;
    // Keys of the numeric keypad carry a modifier of their own; without it, Ctrl with the keypad's
    // Enter compares equal to ControlModifier.
    const Qt::KeyboardModifiers lMods = aEvent->modifiers() & ~Qt::KeypadModifier;
    TcColumnInfo* lColumn = ActiveColumnInfo();
    TmiGenericEdit* lControl = lColumn ? Control(*lColumn) : nullptr;
    try {
        if (aEvent->key() == Qt::Key_Escape && fMDS && fMDS->InEditMode()) {
            const bool lDutch = fMDS->Session().Language() == lNL;
            if (!fMDS->Session().MessageDialogConfirmation(lDutch ? "Bewerkingen ongedaan maken?"
                                                                  : "Cancel modifications?"))
                return;
            // There is no return here: once the modifications are cancelled, the key also goes to
            // the view at the end. A refused confirmation ends the key above.
            fMDS->Cancel();
        } else if ((aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) &&
                   lMods == Qt::ControlModifier && lControl) {
            // The control is brought into the cell first, then gets a copy of the key so that it
            // can react itself. The event can live on the stack because sendEvent returns only
            // after it was handled.
            edit(currentIndex());
            QKeyEvent lKey(QEvent::KeyPress, aEvent->key(), Qt::ControlModifier);
            QApplication::sendEvent(&lControl->Widget(), &lKey);
            return;
        } else if (aEvent->key() == Qt::Key_Down && lMods == Qt::AltModifier && lControl) {
            if (lDataSet && lDataSet->IsEmpty() && !fMDS->InEditMode()) return;
            edit(currentIndex());
            QKeyEvent lKey(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
            QApplication::sendEvent(&lControl->Widget(), &lKey);
            return;
        } else if (RowSelect && lMods == Qt::NoModifier &&
                   (aEvent->key() == Qt::Key_Left || aEvent->key() == Qt::Key_Right)) {
            QScrollBar* lBar = horizontalScrollBar();
            lBar->setValue(lBar->value() + (aEvent->key() == Qt::Key_Right ? 1 : -1) * lBar->singleStep());
            return;
        } else if (aEvent->matches(QKeySequence::Copy) && !RowSelect && lControl) {
            // The text as edited is copied, not the one displayed. Cells without a column control
            // leave the key to the view.
            QApplication::clipboard()->setText(currentIndex().data(Qt::EditRole).toString());
            return;
        } else if (lDataSet && lMods == Qt::ControlModifier &&
                   (aEvent->key() == Qt::Key_End || aEvent->key() == Qt::Key_Home)) {
            // The true first and last rows: the end reads the rest of the rows.
            aEvent->key() == Qt::Key_End ? lDataSet->Last() : lDataSet->First();
            fModel->Sync();
            scrollTo(currentIndex());
            return;
        }
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    QTableView::keyPressEvent(aEvent);
}

void TcDBGrid::mouseDoubleClickEvent(QMouseEvent* aEvent) {
    const QModelIndex lIndex = indexAt(aEvent->pos());
    if (!MultiSelect && lIndex.isValid() && lIndex.column() < static_cast<int>(fColumnInfos.size()) && fMDS) {
        TcColumnInfo* lColumn = fColumnInfos[static_cast<size_t>(lIndex.column())];
        // Memo and blob columns are edited in their own editors, not by a double click.
        if (lColumn->Datatype == ldMemo || lColumn->Datatype == ldBlob) {
            try {
                // Both cell editors read the field of the current record, so the data set must be
                // on the clicked row. When it refuses to move, the click is still used up and no
                // in-place editor opens.
                if (MoveDataSetTo(lIndex.row())) {
                    if (lColumn->Datatype == ldMemo)
                        EditMemoCell(*lColumn);
                    else
                        LoadOrSaveBlobCell(*lColumn);
                }
            } catch (const std::exception& e) {
                ShowError(e);
            }
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(aEvent);
}

void TcDBGrid::mousePressEvent(QMouseEvent* aEvent) {
    const QModelIndex lIndex = indexAt(aEvent->pos());
    const Qt::KeyboardModifiers lMods = aEvent->modifiers();
    if (MultiSelect && lIndex.isValid() && aEvent->button() == Qt::LeftButton &&
        (lMods & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Taken before the loop, since each move below changes the current row. With row 7
        // current, Shift and a click on row 3 mark rows 3 to 7 in ascending order.
        const int lFrom = currentIndex().isValid() ? currentIndex().row() : lIndex.row();
        RunGuarded([&] {
            if (lMods & Qt::ShiftModifier) {
                for (int lRow = std::min(lFrom, lIndex.row()); lRow <= std::max(lFrom, lIndex.row()); ++lRow)
                    if (!IsMarked(lRow)) {
                        // Each row becomes the current record before it is marked, so
                        // OnMarkChanged finds the data set on it. A refused move ends the loop;
                        // the marks set so far stay.
                        if (!MoveDataSetTo(lRow)) return;
                        SetMarked(lRow, true);
                    }
            } else if (MoveDataSetTo(lIndex.row())) {
                SetMarked(lIndex.row(), !IsMarked(lIndex.row()));
            }
        });
        return;
    }
    QTableView::mousePressEvent(aEvent);
}

bool TcDBGrid::IsMarked(int aRow) const {
    return std::find(fMarks.begin(), fMarks.end(), aRow) != fMarks.end();
}

void TcDBGrid::SetMarked(int aRow, bool aMarked) {
    // This test keeps a row from being listed twice and OnMarkChanged from hearing of a change
    // that was none. It also guarantees that the erase below finds the row.
    if (IsMarked(aRow) == aMarked) return;
    if (aMarked)
        fMarks.push_back(aRow);
    else
        fMarks.erase(std::find(fMarks.begin(), fMarks.end(), aRow));
    fModel->RowChanged(aRow);
    if (OnMarkChanged) OnMarkChanged(aRow, aMarked);
}

void TcDBGrid::ClearMarks() {
    std::vector<int> lMarked;
    // The list is emptied before the rows are announced, so IsMarked already answers false when
    // they are painted again.
    lMarked.swap(fMarks);
    for (int lRow : lMarked)
        fModel->RowChanged(lRow);
}

void TcDBGrid::EditMemoCell(TcColumnInfo& aColumn) {
    auto* lColumn = dynamic_cast<TcColumnInfoWin*>(&aColumn);
    TField* lField = fMDS->ColumnField(aColumn);
    if (!lColumn || !lField) return;
    // Outside edit mode the memo opens read-only; a double click does not start an edit.
    const bool lEditing = fMDS->InEditMode();
    const std::optional<std::string> lText =
        EditColumnMemo(*lColumn, lField->Text(), aColumn.Readonly() || !lEditing);
    // The mode is tested again because the edit may have ended while the dialog was open. Text
    // that did not change is not written.
    if (lText && lEditing && fMDS->InEditMode() && *lText != lField->Text()) lField->SetText(*lText);
}

void TcDBGrid::LoadOrSaveBlobCell(TcColumnInfo& aColumn) {
    // Files go in and out of blobs only for developers.
    if (!fMDS->Session().InDevelopmentMode()) return;
    TField* lField = fMDS->ColumnField(aColumn);
    if (!lField) return;
    // In edit mode a file is loaded into the field, otherwise a field that is not null is saved to
    // one. An empty file name leaves both untouched.
    if (fMDS->InEditMode()) {
        const std::string lFile = AskFileName()(*this, "Load blob", "All Files (*.*)", "", false);
        if (!lFile.empty()) LoadFieldFromFile(*lField, lFile);
    } else if (!lField->IsNull()) {
        const std::string lFile = AskFileName()(*this, "Save blob", "All Files (*.*)", "", true);
        if (!lFile.empty()) SaveFieldToFile(*lField, lFile);
    }
}

} // namespace vor
