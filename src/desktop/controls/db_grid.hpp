// `TcDBGrid`: the data grid of the desktop screens, a Qt table view over one
// form metadataset. The model reads rows from the data set on demand: it
// knows only the rows the data set fetched so far and asks for the next page
// when the view scrolls to the bottom, so a data set of a million rows opens
// at once. The view's current row is the data set's current record in both
// directions; cells of the current row take their column's colour (required,
// read-only, error); the columns' grid editors (made by the dataset's
// `SetGridProperties`) edit in place, a plain `TcInplaceEdit` elsewhere.
// A multi-select grid keeps marks on rows (the list of marks, in the order
// they were set): Ctrl+click toggles a row's mark, Shift+click marks the rows
// from the current one; the current row itself is never marked by moving.
// The owner may colour cells (`OnCellColors`, asked with the data set's
// fields reading that row) and answer title clicks (`OnTitleClick`).
#pragma once

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/dataset/data_source.hpp"

namespace vor {

class TcColumnInfo;
class TcMetadataset;
class TcVorTransaction;
class TcDBGrid;
class TmiGenericEdit;

//! The grid's columns over the data set's rows.
class TcDBGridModel : public QAbstractTableModel {
public:
    explicit TcDBGridModel(TcDBGrid& aGrid);
    ~TcDBGridModel() override;

    int rowCount(const QModelIndex& aParent = {}) const override;
    int columnCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;
    bool setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole) override;
    bool canFetchMore(const QModelIndex& aParent) const override;
    void fetchMore(const QModelIndex& aParent) override;

    //! Rows read from the data set at a time.
    static constexpr int cPageSize = 256;
    //! The data source the model follows (the dataset's).
    void SetDataSource(TDataSource* aSource);
    //! Brings the row count and the current row in line with the data set.
    void Sync();
    //! The columns changed: the model is laid out again.
    void ResetColumns();
    //! The cells of one row changed.
    void RowChanged(int aRow);
    int KnownRows() const noexcept { return fRows; }

private:
    class TLink;
    TDataSet* DataSet() const;
    TcDBGrid& fGrid;
    std::unique_ptr<TLink> fLink;
    int fRows = 0;
    bool fSyncing = false;
};

//! The text editor of grid cells without a column control: it takes the
//! column's colour.
class TcInplaceEdit : public QLineEdit {
public:
    explicit TcInplaceEdit(QWidget* aParent) : QLineEdit(aParent) {}
};

//! The grid: `ColumnInfos` (not owned) in grid order with their pixel
//! widths, the dataset, the transaction wrapper of the screen.
class TcDBGrid : public QTableView {
public:
    TcDBGrid(QWidget* aOwner, TcMetadataset* aMDS, TcVorTransaction* aCT);
    ~TcDBGrid() override;

    TcMetadataset* MDS() const noexcept { return fMDS; }
    //! The dataset must be a form metadataset (internal error otherwise).
    void SetMDS(TcMetadataset* aMDS);
    TcVorTransaction* CT() const noexcept { return fVorTransaction; }
    void SetCT(TcVorTransaction* aCT) noexcept { fVorTransaction = aCT; }

    std::vector<TcColumnInfo*>& ColumnInfos() noexcept { return fColumnInfos; }
    std::vector<int>& ColumnWidths() noexcept { return fColumnWidths; }
    //! The title of each entry of `ColumnInfos`.
    std::vector<std::string>& Titles() noexcept { return fTitles; }
    //! The entry of `ColumnInfos` for the current column; nullptr when none.
    TcColumnInfo* ActiveColumnInfo() const;
    //! The current grid column (the data columns count from 0) and row.
    int Col() const;
    int Row() const;
    int DefaultRowHeight() const noexcept { return fDefaultRowHeight; }
    void SetDefaultRowHeight(int aValue);
    //! Whole rows are selected (no in-place editors, Left/Right scroll).
    bool RowSelect = false;
    //! Several rows can be marked.
    bool MultiSelect = false;

    //! The marked rows (visible-row indexes) in the order they were marked.
    const std::vector<int>& Marks() const noexcept { return fMarks; }
    bool IsMarked(int aRow) const;
    //! Marks or unmarks a row; `OnMarkChanged` hears of a change.
    void SetMarked(int aRow, bool aMarked);
    //! Unmarks every row without telling `OnMarkChanged`.
    void ClearMarks();
    //! A row's mark changed by the user or by `SetMarked`.
    std::function<void(int aRow, bool aMarked)> OnMarkChanged;
    //! Asked for every painted cell, the data set's fields reading aRow;
    //! leaves aFont and aBrush invalid for the grid's own colours.
    std::function<void(int aRow, TcColumnInfo& aColumn, bool aHighlight, QColor& aFont, QColor& aBrush)>
        OnCellColors;
    //! A click on a column's title (the column counts from 0 in `ColumnInfos`).
    std::function<void(int aColumn, Qt::KeyboardModifiers aModifiers)> OnTitleClick;

    //! The column of that field is edited in the grid by aControl.
    void SetControl(TcColumnInfo& aColumnInfo, TmiGenericEdit* aControl);
    TmiGenericEdit* Control(const TcColumnInfo& aColumnInfo) const;
    //! Forgets the custom editors (before the controls are destroyed).
    void ClearCurrentControl();
    void InvalidateCurrentRow();
    //! The rows the view shows at its present height (one partly).
    int VisibleRowCount() const;
    //! The height that shows that many rows.
    int GetHeightForNrOfRows(int aNrOfRows) const;
    //! The stored widths are applied again at the next layout.
    void ColumnsChanged();
    //! Lays the columns out from `ColumnInfos` and `Titles` (applying the
    //! stored widths when marked or the column is wider than 2000 pixels).
    void ApplySelected();
    int IndicatorWidth() const;
    TcDBGridModel& Model() noexcept { return *fModel; }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;

private:
    friend class TcDBGridModel;
    friend class TcDBGridDelegate;
    //! Moves the data set to the view's row; false when it refused (a post failed).
    bool MoveDataSetTo(int aRow);
    void ShowError(const std::exception& aError);
    //! A double click in a memo cell: the memo editor, its result into the
    //! field while the row is being edited.
    void EditMemoCell(TcColumnInfo& aColumn);
    //! A double click in a blob cell (developers only): a file loaded into
    //! the field while the row is being edited, else the field saved to one.
    void LoadOrSaveBlobCell(TcColumnInfo& aColumn);
    //! The stored widths where due (marked, or a column wider than 2000
    //! pixels), aShown (the widths before a new layout) elsewhere.
    void ApplyWidths(const std::vector<int>& aShown);

    TcMetadataset* fMDS = nullptr;
    TcVorTransaction* fVorTransaction = nullptr;
    std::vector<TcColumnInfo*> fColumnInfos;
    std::vector<int> fColumnWidths;
    std::vector<std::string> fTitles;
    std::map<const TcColumnInfo*, TmiGenericEdit*> fControls;
    std::unique_ptr<TcDBGridModel> fModel;
    int fDefaultRowHeight = 24;
    bool fColumnsChanged = true;
    bool fMovingDataSet = false;
    std::vector<int> fMarks;
};

} // namespace vor
