// The web grid: a page of rows of a metadataset as an HTML table. The grid
// is a data link on the dataset's data source, so its rows are the link's
// window of records around the current one, and the current record is the
// active row. A header row carries the column labels, each row an indicator
// cell (a link that makes the row current), optional selection cells, one
// cell per visible column and a scroll column with first, prior, next and
// last buttons. Rows, indicators, page buttons and header links are web
// items under the grid's own item; the cells are plain HTML writers.
//
// Only the current row while the dataset is being edited shows input
// controls; every other row is text. Reading a row moves the link's active
// record there for the read and puts it back afterwards, also on failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/dataset/data_source.hpp"
#include "web/app/web_item.hpp"

namespace vor {

class TcMetadataset;
class TcColumnInfo;
class TcWebMetaDataset;
class TcwiBaseFrame;
class TctoEditableObject;

enum TcGridOption : uint8_t { goMultiSelect = 1, goRowSelect = 2 };
using TcGridOptions = uint8_t;
enum TGridPageScrollType { gpsFirst, gpsLast, gpsPrior, gpsNext };

using TOnGridGetColorIdentifier =
    std::function<void(TcColumnInfo& aColumnInfo, bool aHighlight, std::string& aColorIdentifier)>;
using TOnGridHeaderClick = std::function<void(TcColumnInfo& aColumnInfo)>;

class TcWebGridDataLink : public TDataLink, public TITableObject {
public:
    //! The grid's web item is made under aParent; aFrame may be null.
    TcWebGridDataLink(TcWebItem& aParent, TcWebMetaDataset& aMDS, TcwiBaseFrame* aFrame);
    ~TcWebGridDataLink() override;

    //! Builds the table for the columns (null or hidden ones are skipped) and the page size.
    void InitFieldList(const std::vector<TcColumnInfo*>& aColumns, int aNrOfRows);
    void GetHTML(std::string& aHTML) override;
    void ClassNameCell(std::string& aResult) override { aResult.clear(); }
    void SetTableObject(TcTableObject* aTableObject) override { fTableObject = aTableObject; }
    //! Unlinks the table object and empties the table.
    void Clear();

    //! The text of a column in window row aRow (empty beyond the records present).
    std::string GetValue(TcColumnInfo& aColumnInfo, int aRow, bool aUnformattedFieldValue, bool aIsEditable);
    bool GetIsNull(TcColumnInfo& aColumnInfo, int aRow);
    bool IsCurrentRow(int aRow) const { return ActiveRecord() == aRow; }
    //! The dataset is being edited, the row is current and rows may be edited in place.
    bool IsEditableRow(int aRow) const;
    //! The dataset is not being edited: rows may be clicked.
    bool RowsSelectable() const;

    TcMetadataset& MDS() const;
    TcWebMetaDataset& WebMDS() const noexcept { return *fMDS; }
    TcwiBaseFrame* Frame() const noexcept { return fFrame; }
    TcWebItem* GridItem() const noexcept { return fParent; }
    TcTableGenerator& TG() noexcept { return fTG; }
    //! The control of a column on the row being edited; null for a column without one.
    TctoEditableObject* EditControl(TcColumnInfo& aColumn) const;
    int32_t TopRow() const noexcept { return fTopRow; }
    TcGridOptions Options = 0;
    TOnGridGetColorIdentifier OnGetColorIdentifier;
    TOnGridHeaderClick OnHeaderClick;
    //! Eight hexadecimal digits naming the grid's selection check boxes.
    const std::string& GridPrefix() const noexcept { return fGridPrefix; }
    //! The grid's own item was freed first.
    void ParentDestroyed() noexcept { fParent = nullptr; }

protected:
    void DataSetScrolled(int aDistance) override { fTopRow += aDistance; }

private:
    TcWebMetaDataset* fMDS;
    TcwiBaseFrame* fFrame;
    TcWebItem* fParent = nullptr;
    //! The grid's indentation, from its parent's when it was made.
    TcSpaces fSpaces;
    TcTableGenerator fTG;
    //! The controls of the editing row: kept here, written by the cells.
    TcTableGenerator fControls;
    std::map<const TcColumnInfo*, TctoEditableObject*> fEditControls;
    TcTableObject* fTableObject = nullptr;
    int32_t fTopRow = 0;
    std::string fGridPrefix;
};

//! Keeps a link's active record on a row for a scope.
class TcActiveRecordScope {
public:
    TcActiveRecordScope(TDataLink& aLink, int aRow) : fLink(aLink), fSaved(aLink.ActiveRecord()) {
        fLink.SetActiveRecord(aRow);
    }
    ~TcActiveRecordScope() { fLink.SetActiveRecord(fSaved); }
    TcActiveRecordScope(const TcActiveRecordScope&) = delete;
    TcActiveRecordScope& operator=(const TcActiveRecordScope&) = delete;

private:
    TDataLink& fLink;
    int fSaved;
};

class TctoGridRow : public TcWebItemTableObject {
public:
    TctoGridRow(TcWebGridDataLink& aGrid, int aRow);
    std::string RowURL() const { return "?WI=" + WebIdentifier() + "#" + WebIdentifier(); }
    bool Selectable() const { return fGrid->RowsSelectable(); }
    bool Editable() const { return fGrid->IsEditableRow(fRow); }
    void GetHTML(std::string& aHTML) override;
    bool AnswersLink() const override { return true; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    TcWebGridDataLink& Grid() const noexcept { return *fGrid; }
    int Row() const noexcept { return fRow; }

private:
    TcWebGridDataLink* fGrid;
    int fRow;
};

class TctoGridRowIndicator : public TcWebItemTableObject {
public:
    explicit TctoGridRowIndicator(TctoGridRow& aGridRow);
    void GetHTML(std::string& aHTML) override;

private:
    TctoGridRow* fGridRow;
};

class TctoGridPageScroll : public TcWebItemTableObject {
public:
    TctoGridPageScroll(TcWebGridDataLink& aGrid, TGridPageScrollType aType);
    bool Enabled() const;
    void GetHTML(std::string& aHTML) override;
    bool AnswersLink() const override { return true; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    TcWebGridDataLink* fGrid;
    TGridPageScrollType fType;
};

class TcTOGridHeader : public TcWebItemTableObject {
public:
    TcTOGridHeader(TcWebGridDataLink& aGrid, TcColumnInfo& aColumnInfo);
    void GetHTML(std::string& aHTML) override;
    bool AnswersLink() const override { return true; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    TcWebGridDataLink* fGrid;
    TcColumnInfo* fColumnInfo;
};

class TcTOGridSelectionCheckBoxUpdate : public TcWebItemTableObject {
public:
    TcTOGridSelectionCheckBoxUpdate(TcWebGridDataLink& aGrid, TcWebItem& aParent);
    void GetHTML(std::string& aHTML) override;
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    TcWebGridDataLink* fGrid;
};

class TcTOGridSelectionCheckBox : public TcTableObject {
public:
    TcTOGridSelectionCheckBox(TcWebGridDataLink& aGrid, int aRow) : fGrid(&aGrid), fRow(aRow) {}
    void GetHTML(std::string& aHTML) override;

private:
    TcWebGridDataLink* fGrid;
    int fRow;
};

class TcTOGridSelectionIndicator : public TcTableObject {
public:
    TcTOGridSelectionIndicator(TcWebGridDataLink& aGrid, int aRow) : fGrid(&aGrid), fRow(aRow) {}
    void GetHTML(std::string& aHTML) override;

private:
    TcWebGridDataLink* fGrid;
    int fRow;
};

//! Opens a cell and writes its value: the column's control on the row being
//! edited, else the value as text.
class TctoGridCell : public TcTableObject {
public:
    TctoGridCell(TcWebGridDataLink& aGrid, int aRow, TcColumnInfo* aColumnInfo)
        : fGrid(&aGrid), fRow(aRow), fColumnInfo(aColumnInfo) {}
    void GetHTML(std::string& aHTML) override;

private:
    TcWebGridDataLink* fGrid;
    int fRow;
    TcColumnInfo* fColumnInfo;
};

} // namespace vor
