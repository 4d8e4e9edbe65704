/*
 * Lays out a dataset grid as an HTML table and handles the clicks on it. InitFieldList builds the
 * header, rows, cells and buttons once; they hold a row number or a column and read the dataset
 * only when GetHTML runs the generator. A request then reaches one of the web items by its
 * identifier, which moves the current record, pages, or changes the selection. The current row and
 * the dataset's edit mode are shared by them all: while a record is being edited, moving by row or
 * page is blocked and the current row shows edit controls. InitFieldList has to run again when
 * columns, row count or header click change.
 */
#include "web/app/web_grid.hpp"

#include <cstdio>

#include "core/format.hpp"
#include "db/dataset/fields.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/frame_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/edit_controls.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_menu.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {

//! The grid's own web item: tells the grid when it goes first.
class TcwiGridItem : public TcWebItem {
public:
    // The item works on the grid's own indentation counter, so what is written under it follows
    // the level the generator has reached.
    TcwiGridItem(TcWebItem& aParent, TcWebGridDataLink& aGrid, TcSpaces& aSpaces)
        : TcWebItem(nullptr, &aParent, aParent.Session(), &aSpaces), fGrid(&aGrid) {}
    ~TcwiGridItem() override {
        // Runs only when the item dies before the grid, for instance together with its parent;
        // after Forget the grid is left alone.
        if (fGrid) fGrid->ParentDestroyed();
    }
    void Forget() noexcept { fGrid = nullptr; }

private:
    // Null once the grid has begun its own destruction.
    TcWebGridDataLink* fGrid;
};

//! An opening line at the generator's indentation, which then rises by one level.
void Open(TcTableGenerator& aTG, const std::string& aLine) {
    // Each Open needs a matching Close, or everything laid out after it is indented wrongly.
    aTG.Make<TctoEcho>(aTG.Spaces().TextInc() + aLine);
}
//! The indentation falls by one level, then the closing line.
void Close(TcTableGenerator& aTG, const std::string& aLine) {
    aTG.Make<TctoEcho>(aTG.Spaces().DecText() + aLine);
}

// Puts an existing web item into the generator's sequence, so that it is written at this point and
// can still be found as a request target.
void Link(TcTableGenerator& aTG, TITableObject* aItem) {
    aTG.Make<TcTableObject>(aItem);
}

// Null without a frame, or when the frame's handler is not a selection handler; callers test for
// this before touching the selection.
TcSelectionFrameHandler* SelectionHandler(TcWebGridDataLink& aGrid) {
    return aGrid.Frame() ? dynamic_cast<TcSelectionFrameHandler*>(&aGrid.Frame()->Handler()) : nullptr;
}

//! The focused screen of an item: the screen made during this request, else its own.
TcWebItem* FocusedScreen(TcWebItem& aItem) {
    return aItem.GetScreen(true);
}

} // namespace

// ---- the grid ----------------------------------------------------------------------

TcWebGridDataLink::TcWebGridDataLink(TcWebItem& aParent, TcWebMetaDataset& aMDS, TcwiBaseFrame* aFrame)
    : fMDS(&aMDS), fFrame(aFrame), fSpaces(aParent.Spaces().NrOfSpaces()), fTG(fSpaces), fControls(fSpaces) {
    // The grid follows the dataset through this link; the destructor sets it back to null.
    SetDataSource(&aMDS.Dataset().DataSource());
    fParent = NewWebItem<TcwiGridItem>(aParent, *this, fSpaces);
    char prefix[9];
    // Eight hexadecimal digits and the closing zero fill the nine characters exactly. The prefix
    // comes from the grid's address, so the check boxes of two grids on one page get different
    // names.
    std::snprintf(prefix, sizeof prefix, "%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) * 2654435761u));
    fGridPrefix = prefix;
}

TcWebGridDataLink::~TcWebGridDataLink() {
    // The laid-out objects go first, while the grid item they were made under still exists.
    Clear();
    if (fParent) {
        // Without this the item's destructor would call back into a grid that is already being
        // destroyed.
        static_cast<TcwiGridItem*>(fParent)->Forget();
        delete fParent; // its items go with it; it leaves its parent's list itself
    }
    SetDataSource(nullptr);
}

TcMetadataset& TcWebGridDataLink::MDS() const {
    return fMDS->Dataset();
}

void TcWebGridDataLink::Clear() {
    if (fTableObject) {
        // The link is cut before the pointer is dropped, so the table object does not keep
        // referring to this grid.
        fTableObject->ClearLinkedInterface();
        fTableObject = nullptr;
    }
    fTG.Clear();
    // The map holds plain pointers to controls made in fControls, so it is emptied before they
    // are.
    fEditControls.clear();
    fControls.Clear();
}

TctoEditableObject* TcWebGridDataLink::EditControl(TcColumnInfo& aColumn) const {
    // Null for a column that got no control; the cell then shows the value as text, even in the
    // row being edited.
    auto it = fEditControls.find(&aColumn);
    return it == fEditControls.end() ? nullptr : it->second;
}

bool TcWebGridDataLink::RowsSelectable() const {
    // Holds for the whole grid: during an edit no row offers a link, since the record is left only
    // by post or cancel.
    return !MDS().InEditMode();
}

bool TcWebGridDataLink::IsEditableRow(int aRow) const {
    // At most the current row is editable, and with goRowSelect none is.
    return MDS().InEditMode() && IsCurrentRow(aRow) && !(Options & goRowSelect);
}

void TcWebGridDataLink::GetHTML(std::string& aHTML) {
    fTG.GetHTML(aHTML);
}

std::string TcWebGridDataLink::GetValue(TcColumnInfo& aColumnInfo, int aRow, bool aUnformattedFieldValue,
                                        bool aIsEditable) {
    // Rows below the last record exist in the layout but have no data; they give an empty string.
    if (!Active() || aRow >= RecordCount()) return {};
    // Makes the field read from row aRow for the length of this call, without moving the dataset's
    // current record for good.
    TcActiveRecordScope scope(*this, aRow);
    TField* field = MDS().ColumnField(aColumnInfo);
    if (!field) return {};
    const bool memo = aColumnInfo.Datatype == ldMemo;
    // Memos give their full text, and other non-blob fields give the raw value when it is to be
    // edited or asked for unformatted. Everything else, including a blob that is no memo, gives
    // its display text.
    if (!field->IsBlob() || memo)
        if (aIsEditable || memo || aUnformattedFieldValue) return field->AsString();
    return field->DisplayText();
}

bool TcWebGridDataLink::GetIsNull(TcColumnInfo& aColumnInfo, int aRow) {
    // A row without a record and a column without a field both count as null.
    if (!Active() || aRow >= RecordCount()) return true;
    TcActiveRecordScope scope(*this, aRow);
    TField* field = MDS().ColumnField(aColumnInfo);
    return !field || field->IsNull();
}

void TcWebGridDataLink::InitFieldList(const std::vector<TcColumnInfo*>& aColumns, int aNrOfRows) {
    // Everything from an earlier layout is dropped first, so a second call replaces the table
    // instead of adding to it.
    Clear();
    // At least one row is laid out, because the edit controls are made along with row 0.
    if (aNrOfRows < 1) aNrOfRows = 1;
    SetBufferCount(aNrOfRows);
    std::vector<TcColumnInfo*> columns;
    for (TcColumnInfo* column : aColumns)
        if (column && column->Visible) columns.push_back(column);
    // the header widths, one per shown column, in the order of the columns
    std::vector<double> headerWidths;
    TcTableGenerator& tg = fTG;
    Open(tg, "<table class=\"grid\">");
    Open(tg, "<tr>");
    if (Options & goMultiSelect) {
        tg.Make<TctoEcho>(tg.Spaces().Text() + "<th class=\"selectioncolumn\"></th>");
        Open(tg, "<th class=\"selectioncolumn\">");
        TcWebItem& under = fFrame ? static_cast<TcWebItem&>(*fFrame) : *fParent;
        Link(tg, NewWebItem<TcTOGridSelectionCheckBoxUpdate>(*this, under));
        Close(tg, "</th>");
    }
    tg.Make<TctoEcho>(tg.Spaces().Text() + "<th class=\"indicatorcolumn\"></th>");
    for (TcColumnInfo* column : columns) {
        TcColumnInfoWeb& web = fMDS->Column(*column);
        double width = WidthToEm(static_cast<double>(column->Name.size()) + 1);
        double controlWidth = 0;
        // Called for controlWidth alone; the result is dropped. The controls used for editing are
        // made further down, with false in place of true.
        fMDS->CreateEditControl(controlWidth, 0, true, web, tg);
        // The short name is used when the full name is wider than the control. A name of 19
        // characters asks for the width of 20; if the control is narrower and a short name of 4
        // exists, the header takes the width of 5.
        const bool narrow = controlWidth < width && !column->ShortName.empty();
        if (narrow) width = WidthToEm(static_cast<double>(column->ShortName.size()) + 1);
        headerWidths.push_back(width);
        Open(tg, "<th>");
        // Decided while laying out: OnHeaderClick must be set before InitFieldList, or the headers
        // become plain labels.
        TcTOGridHeader* header = OnHeaderClick ? NewWebItem<TcTOGridHeader>(*this, *column) : nullptr;
        if (header)
            Link(tg, header);
        else
            tg.Make<TctoIndent>();
        TctoLabel& label = fMDS->CreateFixedSizeLabel(tg, web, "", 0, narrow);
        (void)label;
        // Closes the link that the header item's GetHTML opens; the label made in between is its
        // text.
        if (header) tg.Make<TctoEchoN>("</a>");
        tg.Make<TctoNewLine>();
        Close(tg, "</th>");
    }
    tg.Make<TctoEcho>(tg.Spaces().Text() + "<th class=\"scrollbar scrollbartop\"></th>");
    Close(tg, "</tr>");
    for (int r = 0; r < aNrOfRows; ++r) {
        tg.Make<TctoIndent>();
        auto* row = NewWebItem<TctoGridRow>(*this, r);
        Link(tg, row);
        // The row item writes its own opening tag, so Open is not used here and the level is
        // raised by hand; the Close at the end of the row lowers it again.
        tg.Spaces().Inc();
        Open(tg, "<td class=\"indicatorcolumn\">");
        tg.Make<TctoIndent>();
        Link(tg, NewWebItem<TctoGridRowIndicator>(*row));
        tg.Make<TctoNewLine>();
        Close(tg, "</td>");
        if (Options & goMultiSelect) {
            Open(tg, "<td class=\"selectioncolumn\">");
            tg.Make<TcTOGridSelectionCheckBox>(*this, r);
            Close(tg, "</td>");
            Open(tg, "<td class=\"selectioncolumn\">");
            tg.Make<TcTOGridSelectionIndicator>(*this, r);
            Close(tg, "</td>");
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            TcColumnInfoWeb& web = fMDS->Column(*columns[c]);
            // the controls of the editing row: one set, made with row 0 and shown on the current row
            if (r == 0) {
                // Made in fControls and not in tg, so the generator does not write them in
                // sequence; the cell of the editing row looks its control up by column.
                double width = 0;
                if (TctoEditableObject* edit =
                        fMDS->CreateEditControl(width, headerWidths[c], false, web, fControls))
                    fEditControls[columns[c]] = edit;
            }
            tg.Make<TctoGridCell>(*this, r, columns[c]);
        }
        // A negative type gives an empty cell, which keeps the number of columns equal in every
        // row.
        auto scrollCell = [&](const char* aClass, int aType) {
            Open(tg, std::string("<td class=\"") + aClass + "\">");
            if (aType >= 0) {
                tg.Make<TctoIndent>();
                Link(tg, NewWebItem<TctoGridPageScroll>(*this, static_cast<TGridPageScrollType>(aType)));
            }
            Close(tg, "</td>");
        };
        // The order of the tests matters in short grids. Four rows hold first, prior, next and
        // last; with three, row 1 is taken by prior, so there is no next button.
        if (r == 0)
            scrollCell("scrollbar", gpsFirst);
        else if (r == 1)
            scrollCell("scrollbar", gpsPrior);
        else if (r == aNrOfRows - 2)
            scrollCell("scrollbar", gpsNext);
        else if (r == aNrOfRows - 1)
            scrollCell("scrollbar scrollbarbottom", gpsLast);
        else
            scrollCell("scrollbar", -1);
        Close(tg, "</tr>");
    }
    Close(tg, "</table>");
}

// ---- rows ------------------------------------------------------------------------------

TctoGridRow::TctoGridRow(TcWebGridDataLink& aGrid, int aRow)
    : TcWebItemTableObject(nullptr, aGrid.GridItem(), aGrid.GridItem()->Session()), fGrid(&aGrid),
      fRow(aRow) {}

void TctoGridRow::GetHTML(std::string& aHTML) {
    aHTML += "<tr";
    // A click anywhere in the row selects it, which is why links and boxes inside the row stop the
    // click from rising.
    if (Selectable()) aHTML += " onclick=\"document.location.href='" + RowURL() + "'\"";
    aHTML += ">\n";
}

TcWebItem* TctoGridRow::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    TcWebGridDataLink& grid = *fGrid;
    // The move is relative to the current record: with record 2 active, a click on row 5 moves by
    // 3. Rows without a record move nothing, nor does any row during an edit.
    if (grid.Active() && fRow < grid.RecordCount() && !grid.MDS().InEditMode())
        grid.MDS().Dataset()->MoveBy(fRow - grid.ActiveRecord());
    if (grid.Options & goMultiSelect)
        if (TcSelectionFrameHandler* selection = SelectionHandler(grid))
            selection->ToggleCurrentRecordSelection();
    const TcVariable* gridAction = aConnection ? aConnection->fParams.FindVariable("gridaction") : nullptr;
    // Sent by the indicator's double-click. The record has been moved by now, so the action works
    // on the clicked row.
    if (gridAction && gridAction->AsString() == "Y" && grid.Frame()) {
        if (TcwiAction* action = grid.Frame()->GridAction())
            return action->HandleRequest(aConnection, aRequestingWebItem);
    }
    return FocusedScreen(*this);
}

TctoGridRowIndicator::TctoGridRowIndicator(TctoGridRow& aGridRow)
    : TcWebItemTableObject(nullptr, aGridRow.Grid().GridItem(), aGridRow.Session()), fGridRow(&aGridRow) {}

void TctoGridRowIndicator::GetHTML(std::string& aHTML) {
    TctoGridRow& row = *fGridRow;
    aHTML += std::string("<div class=\"cell") + (row.Editable() ? " editcell" : "") + "\">";
    if (!row.Selectable()) {
        aHTML += "&nbsp;</div>";
        return;
    }
    const bool current =
        row.Grid().Active() && row.Grid().IsCurrentRow(row.Row()) && row.Row() < row.Grid().RecordCount();
    const std::string image =
        Session().StaticURL(current ? "/images/buttons/selectedrow.gif" : "/images/buttons/selectrow.gif");
    std::string dblclick;
    // The double-click is written only when the frame defines a grid action; it names the row
    // item, not the indicator, so the row's HandleRequest serves both.
    if (TcwiBaseFrame* frame = row.Grid().Frame(); frame && frame->FrameDef().GridActionDef())
        dblclick = " ondblclick=\"javascript:document.location.href='?WI=" + row.WebIdentifier() +
                   "&amp;gridaction=Y'; return false;\"";
    // the link goes alone: the row's own click under it would send the request a second time
    aHTML += "<a name=\"" + row.WebIdentifier() + "\"></a><a href=\"" + row.RowURL() + "\"" + dblclick +
             " onclick=\"event.stopPropagation()\"><img alt=\"\" src=\"" + HTMLAttributeEscape(image) +
             "\"></a></div>";
}

// ---- page buttons ------------------------------------------------------------------------

TctoGridPageScroll::TctoGridPageScroll(TcWebGridDataLink& aGrid, TGridPageScrollType aType)
    : TcWebItemTableObject(nullptr, aGrid.GridItem(), aGrid.GridItem()->Session()), fGrid(&aGrid),
      fType(aType) {}

bool TctoGridPageScroll::Enabled() const {
    TcMetadataset& mds = fGrid->MDS();
    if (!mds.Active() || mds.InEditMode() || mds.RecordCount() == 0) return false;
    const bool bof = mds.RecNo() <= 1;
    // Being on the last fetched record is not the end while more can be fetched: at record 50 of
    // 50 fetched, next and last stay enabled until AllFetched holds.
    const bool eof = mds.RecNo() >= mds.RecordCount() && mds.Dataset()->AllFetched();
    return fType == gpsFirst || fType == gpsPrior ? !bof : !eof;
}

void TctoGridPageScroll::GetHTML(std::string& aHTML) {
    // Both tables are indexed by fType, so their order must follow the values of
    // TGridPageScrollType: first, last, prior, next.
    static const char* const kNames[] = {"scrollfirst", "scrolllast", "scrollup", "scrolldown"};
    static const char* const kKeys[] = {"", "", "&lt;", "&gt;"};
    const std::string name = kNames[fType];
    aHTML += "<div class=\"" + name + "\">";
    const std::string base = HTMLAttributeEscape(Session().StaticURL("/images/buttons/" + name));
    // the button sits in a row whose own click selects that row: the click stops at the link,
    // else a second request would move the current record as well
    if (Enabled())
        aHTML += "<a href=\"?WI=" + WebIdentifier() + "\" accesskey=\"" + kKeys[fType] +
                 "\" onclick=\"event.stopPropagation()\"><img border=\"0\" alt=\"\" src=\"" + base +
                 ".gif\"></a>";
    else
        aHTML += "<img border=\"0\" alt=\"\" src=\"" + base + "_.gif\">";
    aHTML += "</div>\n";
}

TcWebItem* TctoGridPageScroll::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aConnection;
    (void)aRequestingWebItem;
    TcMetadataset& mds = fGrid->MDS();
    // a row being edited is left only through post or cancel
    if (mds.Active() && !mds.InEditMode()) {
        // Prior and next move by one less than the number of rows: with 10 rows, 9 records back or
        // forward.
        const int page = fGrid->BufferCount();
        switch (fType) {
        case gpsFirst:
            mds.First();
            break;
        case gpsLast:
            mds.Last();
            break;
        case gpsPrior:
            mds.Dataset()->MoveBy(1 - page);
            break;
        case gpsNext:
            mds.Dataset()->MoveBy(page - 1);
            break;
        }
    }
    return FocusedScreen(*this);
}

// ---- header and selection ------------------------------------------------------------------

TcTOGridHeader::TcTOGridHeader(TcWebGridDataLink& aGrid, TcColumnInfo& aColumnInfo)
    : TcWebItemTableObject(nullptr, aGrid.GridItem(), aGrid.GridItem()->Session()), fGrid(&aGrid),
      fColumnInfo(&aColumnInfo) {}

void TcTOGridHeader::GetHTML(std::string& aHTML) {
    // Leaves the link open; InitFieldList adds the label and the closing tag after it.
    aHTML += Indent() + "<a href=\"?WI=" + WebIdentifier() + "\">";
}

TcWebItem* TcTOGridHeader::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aConnection;
    if (fGrid->OnHeaderClick) fGrid->OnHeaderClick(*fColumnInfo);
    // The page shown next is the form of the item that made the request; the focused screen is
    // used only if there is no form.
    TcWebItem* from = aRequestingWebItem ? aRequestingWebItem : this;
    return from->GetForm() ? static_cast<TcWebItem*>(from->GetForm()) : FocusedScreen(*this);
}

TcTOGridSelectionCheckBoxUpdate::TcTOGridSelectionCheckBoxUpdate(TcWebGridDataLink& aGrid, TcWebItem& aParent)
    : TcWebItemTableObject(nullptr, &aParent, aParent.Session()), fGrid(&aGrid) {}

void TcTOGridSelectionCheckBoxUpdate::GetHTML(std::string& aHTML) {
    aHTML += Indent() + "<div class=\"header\"><input type=\"image\" name=\"" + WebIdentifier() +
             "\" alt=\"\" src=\"" + HTMLAttributeEscape(Session().StaticURL("/images/buttons/checked.gif")) +
             "\"></div>";
}

TcWebItem* TcTOGridSelectionCheckBoxUpdate::HandleRequest(TcWebConnection* aConnection,
                                                          TcWebItem* aRequestingWebItem) {
    TcSelectionFrameHandler* selection = SelectionHandler(*fGrid);
    if (aConnection && selection && fGrid->Active()) {
        // the rows of the page take the state of their boxes: ticked selected, the others not
        const std::string& prefix = fGrid->GridPrefix();
        const TcVariables& params = aConnection->fParams;
        std::vector<std::string> ticked;
        // Collects the key values of the ticked boxes. Browsers do not send unticked ones, so a
        // key missing here means its row is not ticked.
        for (int32_t i = 0; i < params.Count(); ++i)
            // the list may keep the names in upper case; the prefix is lower-case hexadecimal
            if (LowerCase(params.Variable(i).Name()).rfind(prefix, 0) == 0)
                ticked.push_back(params.Variable(i).AsString());
        for (int row = 0; row < fGrid->RecordCount(); ++row) {
            TcActiveRecordScope scope(*fGrid, row);
            // Compared by key and not by row number, so a tick stays with its record even if the
            // record now stands in another row.
            const bool wanted =
                std::find(ticked.begin(), ticked.end(), fGrid->MDS().KeyValue()) != ticked.end();
            // Toggling only on a difference sets the state outright: ticked and already selected
            // stays selected. Records outside the rows shown keep their selection.
            if (wanted != selection->CurrentRecordIsSelected()) selection->ToggleCurrentRecordSelection();
        }
    }
    TcWebItem* from = aRequestingWebItem ? aRequestingWebItem : this;
    return from->GetForm() ? static_cast<TcWebItem*>(from->GetForm()) : FocusedScreen(*this);
}

void TcTOGridSelectionCheckBox::GetHTML(std::string& aHTML) {
    aHTML += Indent() + "<div class=\"cell" + (fGrid->IsEditableRow(fRow) ? " editcell" : "") +
             " rowselectioncell\">";
    if (SelectionHandler(*fGrid) && fGrid->Active() && fRow < fGrid->RecordCount()) {
        std::string key;
        bool selected = false;
        {
            // The block ends the scope as soon as key and state are read, so the HTML below is
            // built with the active record restored.
            TcActiveRecordScope scope(*fGrid, fRow);
            key = fGrid->MDS().KeyValue();
            selected = SelectionHandler(*fGrid)->CurrentRecordIsSelected();
        }
        // The name is the grid prefix and the row, for row 3 the prefix followed by 3; the
        // header's button recognises the boxes by the prefix and reads the key from the value.
        aHTML += "<input type=\"checkbox\" name=\"" + fGrid->GridPrefix() + std::to_string(fRow) +
                 "\" value=\"" + HTMLAttributeEscape(key) + "\"" + (selected ? " checked" : "") +
                 // a tick is taken by the header's button, not by the row's click under it
                 " onclick=\"event.stopPropagation()\">";
    }
    aHTML += "</div>\n";
}

void TcTOGridSelectionIndicator::GetHTML(std::string& aHTML) {
    bool selected = false;
    if (TcSelectionFrameHandler* selection = SelectionHandler(*fGrid);
        selection && fGrid->Active() && fRow < fGrid->RecordCount()) {
        TcActiveRecordScope scope(*fGrid, fRow);
        selected = selection->SelectedRecords().IndexOf(fGrid->MDS().KeyValue()) >= 0;
    }
    aHTML += Indent() + "<div class=\"cell" + (fGrid->IsEditableRow(fRow) ? " editcell" : "") +
             " rowselectedindicator\"" + (selected ? " id=\"selected\"" : "") + ">&nbsp;</div>\n";
}

// ---- cells -------------------------------------------------------------------------------

void TctoGridCell::GetHTML(std::string& aHTML) {
    TcWebGridDataLink& grid = *fGrid;
    const bool editable = grid.IsEditableRow(fRow);
    std::string classes = editable ? " editcell" : "";
    // The colour is asked for only where a record exists; the handler's answer is added as a
    // further class name, and an empty answer adds nothing.
    if (fColumnInfo && grid.OnGetColorIdentifier && grid.Active() && fRow < grid.RecordCount()) {
        std::string color;
        {
            TcActiveRecordScope scope(grid, fRow);
            grid.OnGetColorIdentifier(*fColumnInfo, grid.IsCurrentRow(fRow), color);
        }
        if (!color.empty()) classes += " " + color;
    }
    aHTML += Indent() + "<td class=\"cell" + classes + "\">";
    // A cell without a column stays empty but still closes its tag.
    if (!fColumnInfo) {
        aHTML += "</td>\n";
        return;
    }
    // the row being edited shows the column's control, which reads the current record
    TctoEditableObject* edit = editable ? grid.EditControl(*fColumnInfo) : nullptr;
    if (edit) {
        edit->GetHTML(aHTML);
    } else {
        // Display text is escaped before it is written, and an empty value becomes a non-breaking
        // space so that the cell keeps its height.
        const std::string text = grid.GetValue(*fColumnInfo, fRow, false, false);
        aHTML += "<div class=\"field datatype_" + WebDatatypeCode(*fColumnInfo) + "\">" +
                 (text.empty() ? std::string("&nbsp;") : HTMLEscape(text)) + "</div>";
    }
    aHTML += "</td>\n";
}

} // namespace vor
