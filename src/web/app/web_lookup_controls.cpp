/*
 * Writes the HTML of controls whose value comes from a lookup, a referenced record or a file, and
 * handles the requests they cause. A control is a table object; what the browser clicks or submits
 * is a separate web item, owned by the frame or parent, that points back to the control. A
 * control's destructor therefore tells its items that it is gone, and they test the pointer before
 * use. Uploads go through a dialog screen that fills the field and returns to the screen it came
 * from, while downloads are written straight into the connection.
 */
#include "web/app/web_lookup_controls.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_search.hpp"
#include "web/file_ranges.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {

//! The last part of a path, whichever separator the client's system uses.
std::string BaseFileName(const std::string& aPath) {
    // Both separators are searched because some browsers send the client's full path:
    // "C:\docs\a.pdf" gives "a.pdf". A path that ends in a separator gives an empty name.
    const size_t slash = aPath.find_last_of("/\\");
    return slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

TcTransaction* LookupTransaction(TcWebMetaDataset& aDataset) {
    // Null means that the dataset has no transaction of its own to run the lookup in.
    TcVorTransaction& ct = aDataset.Dataset().CT();
    return ct.HasTA() ? &ct.TA() : nullptr;
}

// Tests the state of the dataset as a whole, not of one column.
bool ColumnInEdit(const TcWebMetaDataset& aDataset) {
    return aDataset.Dataset().Active() && aDataset.Dataset().InEditMode();
}

} // namespace

// ---- combo update item ---------------------------------------------------------

TctoComboUpdateItem::TctoComboUpdateItem(TctoBaseCombo& aCombo, TcWebItem* aParent,
                                         TcBaseWebSession& aSession)
    : TcWebItem(nullptr, aParent, aSession), fCombo(&aCombo), fFrame(aCombo.Frame()) {}

// Runs when a choice in the combo submits the form: the posted values are stored first, so that
// field rules can react, and the same form is then shown again with the column in focus.
TcWebItem* TctoComboUpdateItem::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    TcWebItem* form = GetForm();
    if (!fFrame) return form ? form : this;
    // The column is read before the store, so nothing after StoreData has to go through fCombo.
    TcColumnInfo* column = fCombo && fCombo->ColumnInfo() ? fCombo->ColumnInfo()->Column : nullptr;
    try {
        fFrame->StoreData(aConnection);
    } catch (const std::exception& e) {
        // a refused value is shown in the frame's error list on the page that follows
        fFrame->Handler().AddError(e);
    }
    // Also reached after a refused value, so the user returns to the column that was changed.
    if (TcWebMetaDataset* web = fFrame->WebMDS(); web && column) web->FocusColumn(column);
    return form ? form : this;
}

// ---- combo -----------------------------------------------------------------------

TctoBaseCombo::TctoBaseCombo(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcwiBaseFrame* aFrame,
                             const std::string& aCustomClassNameEdit, double aHeight, double aWidth)
    : TctoEditableObject(aDataset, aColumnInfo, aHeight, aWidth), fFrame(aFrame),
      fCustomClassNameEdit(aCustomClassNameEdit) {
    // Custom items keep the order in which they were added.
    fCustomItems.SortValues = false;
}

TctoBaseCombo::~TctoBaseCombo() {
    if (fUpdateItem) fUpdateItem->ComboGone();
}

void TctoBaseCombo::CreateUpdateItem() {
    // The item needs a frame as its parent, and that frame owns it. A repeated call keeps the
    // existing item, so its identifier stays the same.
    if (!fFrame || fUpdateItem) return;
    fUpdateItem = NewWebItem<TctoComboUpdateItem>(*this, fFrame, fDataset->Session());
}

std::string TctoBaseCombo::GetEditClass() const {
    return fCustomClassNameEdit.empty() ? TctoEditableObject::GetEditClass() : fCustomClassNameEdit;
}

// Restricted means that only listed values may be chosen, which GetHTML writes as a select;
// otherwise it writes a text input with suggestions. Without a column or a cached query the combo
// counts as restricted.
bool TctoBaseCombo::Restricted() const {
    const TcColumnInfo* column = fColumnInfo ? fColumnInfo->Column : nullptr;
    if (!column || !column->CachedQuery()) return true;
    return column->CachedQuery()->Restricted();
}

// Custom items come before the column's lookup. The lookup is asked to initialize its values on
// each call, within the dataset's transaction. Without a lookup the empty custom list is returned,
// so the result is not null.
TcCachedQueryLookupItems* TctoBaseCombo::GetItems() const {
    if (fCustomItems.Count() > 0) return &fCustomItems;
    TcColumnInfo* column = fColumnInfo ? fColumnInfo->Column : nullptr;
    TcCachedQueryLookup* lookup = column ? column->CachedQueryLookup() : nullptr;
    if (!lookup) return &fCustomItems;
    lookup->InitializeValues(LookupTransaction(*fDataset));
    return &lookup->Items();
}

// An open list posts the display text, a restricted one the key. With an item of key "NL" and text
// "Netherlands", an open list turns "Netherlands" into "NL"; a text that matches no item is passed
// on as typed.
std::string TctoBaseCombo::ConvertValueToFieldValue(const std::string& aValue) const {
    if (Restricted()) return aValue;
    if (TcCachedQueryLookupItems* items = GetItems())
        if (const TcCachedQueryLookupItem* item = items->FindByDisplayValue(aValue)) return item->KeyValue;
    return aValue;
}

void TctoBaseCombo::GetHTML(std::string& aHTML) {
    if (!IsEditable()) {
        const bool opened = OpenClassDiv(aHTML);
        const std::string text = FieldText(false);
        aHTML += text.empty() ? std::string("&nbsp;") : HTMLEscape(text);
        if (opened) aHTML += "</div>";
        return;
    }
    const std::string value = GetSelectedValue();
    TcCachedQueryLookupItems* items = GetItems();
    // The open form ties an input to a datalist through the same identifier. The restricted form
    // is a select, which has no readonly attribute in HTML and is disabled instead; browsers do
    // not post a disabled control.
    const bool open = !Restricted();
    const std::string id = HTMLAttributeEscape(GetIdentifier());
    std::string onChange;
    // Changing the form's action makes the post address the update item instead of the form's
    // usual target.
    if (GetSubmitOnChange() && fUpdateItem)
        onChange = " onchange=\"document.form.action='?WI=" + fUpdateItem->WebIdentifier() +
                   "'; document.form.submit()\"";
    const std::string editClass = HTMLAttributeEscape(GetEditClass());
    if (open)
        aHTML += "<input type=\"text\" class=\"" + editClass + "\" name=\"" + id + "\"" +
                 GetReadonlyAttribute() + GetStyle() + " list=\"" + id + "\" value=\"" +
                 HTMLAttributeEscape(value) + "\"" + onChange + "/><datalist id=\"" + id + "\">";
    else
        aHTML += "<select class=\"" + editClass + "\" name=\"" + id + "\"" +
                 (IsReadonly() ? std::string(" disabled") : std::string()) + GetStyle() + onChange + ">";
    // An open input can simply be emptied, but a select needs an empty option to express "no
    // value".
    if (GetRequireNullValueOption() && !open) aHTML += "<option value=\"\"></option>";
    if (items) {
        // the display texts of the enabled items and the current one, equal texts told apart
        std::vector<std::string> texts;
        items->SetDisplayValues(texts, open ? std::string() : value, false);
        for (int32_t i = 0; i < items->Count(); ++i) {
            TcCachedQueryLookupItem& item = items->GetItem(i);
            // In a select the current value stays listed even when its item is disabled. Without
            // it the browser would show, and later post, another option. Trailing blanks do not
            // count, so "NL  " matches "NL".
            if (!item.Enabled && !SameText(TrimRight(item.KeyValue), TrimRight(value))) continue;
            const std::string text = item.DisplayText();
            if (open) {
                aHTML += "<option value=\"" + HTMLAttributeEscape(text) + "\">";
                continue;
            }
            const bool selected = SameText(TrimRight(item.KeyValue), TrimRight(value));
            aHTML += "<option value=\"" + HTMLAttributeEscape(item.KeyValue) + "\"" +
                     (selected ? " selected" : "") + ">" + (text.empty() ? "&nbsp;" : HTMLEscape(text)) +
                     "</option>";
        }
    }
    aHTML += open ? "</datalist>" : "</select>";
}

// ---- combo bound to the field ---------------------------------------------------

TctoComboMDS::TctoComboMDS(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcwiBaseFrame* aFrame,
                           double aHeight, double aWidth)
    : TctoBaseCombo(aDataset, aColumnInfo, aFrame, {}, aHeight, aWidth) {
    SubmitOnChange = true;
    // The item is made for every field-bound combo that has a frame; GetHTML decides through
    // GetSubmitOnChange whether the page refers to it.
    CreateUpdateItem();
}

// The result has the form GetHTML needs: the key for a restricted list, where it is compared with
// the items' keys, and the display text for an open one, where it fills the input. A key without
// an item is shown as it is.
std::string TctoComboMDS::GetSelectedValue() const {
    // a refused post keeps the choice that came with it (a key, or an open list's text)
    if (fColumnInfo && IsEditable())
        if (const std::string* refused = fDataset->RefusedText(fColumnInfo->Column)) return *refused;
    TField* field = Field();
    if (!field || !fDataset->Dataset().Active() || fDataset->Dataset().RecordCount() == 0) return {};
    const std::string key = field->AsString();
    if (Restricted()) return key;
    if (TcCachedQueryLookupItems* items = GetItems())
        if (const TcCachedQueryLookupItem* item = items->FindByKeyValue(key)) return item->DisplayText();
    return key;
}

bool TctoComboMDS::GetRequireNullValueOption() const {
    TField* field = Field();
    if (!field) return true;
    // The empty option is left out only for a required field that has a value and no change
    // handler. A required field that is still null keeps it, so the browser does not preselect the
    // first item as if the user had chosen it.
    return !(IsRequired() && !field->OnChange && !field->IsNull());
}

bool TctoComboMDS::GetSubmitOnChange() const {
    // A combo with custom items does not submit by itself, whatever handlers the field has.
    if (fCustomItems.Count() > 0) return false;
    TField* field = Field();
    // a rule or calculated field can react at once
    const TDataSet* dataset = fDataset->Dataset().Dataset();
    return field && (field->OnChange || (dataset && dataset->OnCalcFields));
}

// ---- reference control ---------------------------------------------------------

TctoFKEditSearchAction::TctoFKEditSearchAction(TctoFKEdit& aEdit, TcWebItem* aParent,
                                               TcBaseWebSession& aSession)
    : TcWebItem(nullptr, aParent, aSession), fEdit(&aEdit) {}

TcWebItem* TctoFKEditSearchAction::HandleRequest(TcWebConnection* aConnection,
                                                 TcWebItem* aRequestingWebItem) {
    (void)aConnection;
    (void)aRequestingWebItem;
    TcWebItem* fallback = GetScreen(false);
    // The state is tested again here because the link may come from a page written before the
    // editing ended.
    if (!fEdit || !fEdit->ColumnInfo() || !fEdit->SearchAllowed()) return fallback;
    fEdit->StartSearch(*this);
    // The search screen, when StartSearch made one the session's result, is found through the lock
    // result item; otherwise the current screen is shown again.
    return GetScreen(true);
}

// The action is made under aParent, which owns it, and stores only the address of this control,
// which is still being constructed at that point.
TctoFKEdit::TctoFKEdit(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcWebItem& aParent,
                       double aHeight, double aWidth)
    : TctoEditableObject(aDataset, aColumnInfo, aHeight, aWidth),
      fAction(NewWebItem<TctoFKEditSearchAction>(*this, &aParent, aDataset.Session())) {}

TctoFKEdit::~TctoFKEdit() {
    // The action must still exist here, so the control has to be destroyed before aParent frees
    // its children.
    fAction->EditGone();
}

bool TctoFKEdit::SearchAllowed() const {
    return ColumnInEdit(*fDataset);
}

// fColumnInfo is used without a test; HandleRequest of the action checks it before calling.
void TctoFKEdit::StartSearch(TcWebItem& aFrom) {
    StartReferenceSearch(*fDataset, *fColumnInfo->Column, aFrom);
}

// Splits the field into the key to post and the text to show. A field with key "42" whose record
// displays as "Sales" gives aValue "42" and aText "Sales". When the lookup returns no display
// value, aText stays the field's own text; an empty field skips the lookup.
void TctoFKEdit::GetValueAndText(std::string& aValue, std::string& aText) const {
    aValue = FieldText(IsEditable());
    aText = aValue;
    // the text shown is the referenced record's display value when the lookup gives one
    TcColumnInfo* column = fColumnInfo ? fColumnInfo->Column : nullptr;
    if (TcCachedQueryLookup* lookup = column ? column->CachedQueryLookup() : nullptr;
        lookup && !aValue.empty()) {
        TField* field = Field();
        const std::string key = field ? field->AsString() : aValue;
        aValue = key;
        const std::string display = lookup->KeyValueToDisplayValue(LookupTransaction(*fDataset), key);
        if (!display.empty()) aText = display;
    }
}

void TctoFKEdit::GetHTML(std::string& aHTML) {
    std::string value, text;
    GetValueAndText(value, text);
    std::string button;
    if (IsEditable()) {
        // The hidden input carries the key under the control's name. The visible input has no
        // name, so browsers do not post its text, and it is readonly because the value is changed
        // through the search link.
        aHTML += "<input type=\"hidden\" name=\"" + HTMLAttributeEscape(GetIdentifier()) + "\" value=\"" +
                 HTMLAttributeEscape(value) + "\">\n";
        aHTML += Indent() + "<input type=\"text\" class=\"" + HTMLAttributeEscape(GetEditClass()) + "\"" +
                 GetStyle() + " value=\"" + HTMLAttributeEscape(text) + "\" readonly>";
        button = "<a href=\"?WI=" + fAction->WebIdentifier() + "\"><div class=\"fkselect\"></div></a>";
    } else {
        const bool opened = OpenClassDiv(aHTML);
        aHTML += text.empty() ? std::string("&nbsp;") : HTMLEscape(text);
        if (opened) aHTML += "</div>";
        button = "<div class=\"fkselect\" disabled=\"disabled\"></div>";
    }
    aHTML += "\n" + Indent() + "<div class=\"fkselectbutton\">" + button + "</div>";
}

// ---- file control -----------------------------------------------------------------

TcColumnInfo* BlobFileNameColumn(TcMetadataset& aDataset, const TcColumnInfo& aBlobColumn) {
    // The name of a file is kept in a sibling column: the blob column "PHOTO" is paired with
    // "PHOTO_FILENAME". Callers must handle a null result, for a dataset without such a column.
    return aDataset.FindColumnByFieldName(aBlobColumn.Fieldname + "_FILENAME");
}

std::string SafeDownloadContentType(const std::string& aFileName, bool& aInline) {
    static const char* const kInlineTypes[] = {"image/png",  "image/jpeg", "image/gif",      "image/bmp",
                                               "image/webp", "text/plain", "application/pdf"};
    const std::string& type = MimeTypeOf(aFileName);
    // Only the listed types are shown inside the browser. A name of another type, such as
    // text/html, gets the general binary type and aInline false, which GenerateDownload turns into
    // an attachment.
    aInline = std::any_of(std::begin(kInlineTypes), std::end(kInlineTypes),
                          [&](const char* aSafe) { return SameText(type, aSafe); });
    return aInline ? type : std::string("application/octet-stream");
}

// The dataset and column are copied from the control, so GenerateDownload works without touching
// fEdit.
TctoBlobButton::TctoBlobButton(TctoBlob& aEdit, TbbType aType, TcWebItem* aParent, TcBaseWebSession& aSession)
    : TcWebItem(nullptr, aParent, aSession), fEdit(&aEdit), fType(aType), fDataset(&aEdit.WebMDS()),
      fColumn(aEdit.ColumnInfo() ? aEdit.ColumnInfo()->Column : nullptr) {}

TcWebItem* TctoBlobButton::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    // The save button answers with itself, as its result is the file that GenerateDownload writes,
    // not a screen.
    if (fType == bbSave) return this;
    TcWebItem* screen = GetScreen(false);
    if (!fEdit || !fColumn || !ColumnInEdit(*fDataset)) return screen;
    // The dialog is made under the root item, so it is not part of the subtree of the screen it
    // was opened from. As lock result item it is also what GetScreen(true) finds during this
    // request.
    auto* dialog = NewWebItem<TcwiBlobLoadSaveDialog>(
        aConnection, fType, *fDataset, *fColumn, aRequestingWebItem, &Session().RootWebItem(), Session());
    Session().SetLockResultWebItem(dialog);
    return dialog;
}

void TctoBlobButton::GenerateDownload(TcWebConnection* aConnection) {
    // Each early return leaves the connection untouched: wrong button type, no column, no record
    // or a null field.
    if (fType != bbSave || !aConnection || !fColumn) return;
    TcMetadataset& mds = fDataset->Dataset();
    TField* field = mds.Active() && mds.RecordCount() > 0 ? mds.ColumnField(*fColumn) : nullptr;
    if (!field || field->IsNull()) return;
    std::string name;
    if (TcColumnInfo* nameColumn = BlobFileNameColumn(mds, *fColumn))
        if (TField* nameField = mds.ColumnField(*nameColumn)) name = BaseFileName(nameField->AsString());
    // Without a stored name the field name serves, so "PHOTO" is offered as "photo".
    if (name.empty()) name = LowerCase(fColumn->Fieldname);
    // the stored name may hold anything: the header gets plain printable characters only
    std::string headerName;
    // Control characters could end the header line, and a quote or backslash would break the
    // quoted name: a"b.pdf becomes ab.pdf. The cast keeps bytes from 128 up, which a signed char
    // would make negative and drop.
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 32 && c != '"' && c != '\\' && c != 127) headerName += c;
    bool inlineType = false;
    // The type is derived from the filtered name, the same one the browser receives.
    aConnection->fContentType = SafeDownloadContentType(headerName, inlineType);
    aConnection->fContentDisposition =
        Format("%s; filename=\"%s\"", {std::string(inlineType ? "inline" : "attachment"), headerName});
    // Tells the browser to keep to the declared type instead of guessing one from the bytes.
    aConnection->SetCustomHeader("X-Content-Type-Options", "nosniff");
    // The value is held in a variable because bytes may refer to its contents until the write is
    // done.
    const Variant value = field->AsVariant();
    const std::string& bytes = value.RawString();
    // Earlier content is dropped first, and the position goes back to 0 afterwards so that reading
    // starts at the first byte. An empty value gives an empty file with status 200.
    aConnection->fContentStream.SetSize(0);
    if (!bytes.empty()) aConnection->fContentStream.Write(bytes.data(), bytes.size());
    aConnection->fContentStream.SetPosition(0);
    aConnection->fStatusCode = 200;
}

TctoBlob::TctoBlob(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcWebItem& aParent,
                   double aHeight, double aWidth)
    : TctoEditableObject(aDataset, aColumnInfo, aHeight, aWidth),
      fBtnLoad(NewWebItem<TctoBlobButton>(*this, bbLoad, &aParent, aDataset.Session())),
      fBtnSave(NewWebItem<TctoBlobButton>(*this, bbSave, &aParent, aDataset.Session())) {}

TctoBlob::~TctoBlob() {
    // Both buttons belong to aParent and must still exist here.
    fBtnLoad->EditGone();
    fBtnSave->EditGone();
}

std::string TctoBlob::GetValueText() const {
    TcMetadataset& mds = fDataset->Dataset();
    if (!fColumnInfo || !mds.Active() || mds.RecordCount() == 0) return {};
    // The stored file name is preferred over the field's own display text. The result is already
    // escaped, so GetHTML writes it into the text cell as it is.
    if (TcColumnInfo* nameColumn = BlobFileNameColumn(mds, *fColumnInfo->Column))
        if (TField* nameField = mds.ColumnField(*nameColumn)) return HTMLEscape(nameField->AsString());
    TField* field = Field();
    return field && !field->IsNull() ? HTMLEscape(field->DisplayText()) : std::string();
}

void TctoBlob::GetHTML(std::string& aHTML) {
    const std::string text = GetValueText();
    std::string load;
    if (IsEditable()) {
        aHTML += "<input type=\"text\" class=\"" + HTMLAttributeEscape(GetEditClass()) + "\" name=\"" +
                 HTMLAttributeEscape(GetIdentifier()) + "\"" + GetStyle() + " value=\"" + text +
                 "\" readonly>";
        load = "<a href=\"?WI=" + fBtnLoad->WebIdentifier() + "\"><div class=\"blobload\"></div></a>";
    } else {
        const bool opened = OpenClassDiv(aHTML);
        aHTML += text.empty() ? std::string("&nbsp;") : text;
        if (opened) aHTML += "</div>";
        load = "<div class=\"blobload\" disabled=\"disabled\"></div>";
    }
    TField* field = Field();
    // Saving depends on there being a value, not on the editing state, so a read-only record can
    // still be downloaded. These are the same conditions under which GenerateDownload writes
    // something.
    const bool empty =
        !field || !fDataset->Dataset().Active() || fDataset->Dataset().RecordCount() == 0 || field->IsNull();
    aHTML += "<div class=\"blobeditbuttons\">" + load;
    if (empty)
        aHTML += "<div class=\"blobsave\" disabled=\"disabled\"></div>";
    else
        aHTML += "<a href=\"webvorhandler.dat?WI=" + fBtnSave->WebIdentifier() +
                 "\"><div class=\"blobsave\"></div></a>";
    aHTML += "</div>";
}

// ---- upload dialog -----------------------------------------------------------------

TcwiBlobLoadSaveDialog::TcwiBlobLoadSaveDialog(TcWebConnection* aConnection, TbbType aType,
                                               TcWebMetaDataset& aDataset, TcColumnInfo& aColumn,
                                               TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                                               TcBaseWebSession& aSession)
    : TcwiScreen(aConnection, aRequestingWebItem, aParentWebItem, aSession, 8), fType(aType),
      fDataset(&aDataset), fColumn(&aColumn) {}

void TcwiBlobLoadSaveDialog::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                             std::string& aHTML) {
    // The base class handles the tag first; the dialog then adds its own title and content.
    TcwiScreen::GenerateContent(aConnection, aTagString, aHTML);
    if (SameText(aTagString, "Title")) {
        aHTML += HTMLEscape(fColumn->Name);
    } else if (SameText(aTagString, "Content")) {
        TcSpaces& spaces = Spaces();
        spaces.SetNrOfSpaces(GetInitialIndent());
        const bool dutch = Session().Language() == lNL;
        // The multipart encoding is required for a file input: with the default encoding browsers
        // send only the file's name. The form posts to the dialog itself, so HandleRequest
        // receives the upload.
        aHTML += spaces.TextInc() + "<form enctype=\"multipart/form-data\" action=\"?WI=" + WebIdentifier() +
                 "\" class=\"dialog\" name=\"form\" "
                 "method=\"post\">\n";
        aHTML += spaces.TextInc() + "<div class=\"blobloadsavedialog\">\n";
        // the file part first: the upload is read from the first part of the body
        aHTML += spaces.Text() + "<input name=\"blob\" type=\"file\"><br>\n";
        aHTML += spaces.Text() + Session().FormTokenInput() + "\n";
        aHTML += spaces.Text() + "<input type=\"submit\" value=\"" +
                 std::string(dutch ? "Opslaan" : "Submit") + "\">\n";
        // Cancelling is a plain page request, not a post, so no file is sent; HandleRequest tells
        // the two apart by this.
        aHTML += spaces.Text() + "<input type=\"button\" value=\"" +
                 std::string(dutch ? "Annuleren" : "Cancel") + "\" onclick=\"document.location.href='" +
                 HTMLAttributeEscape(GetURL()) + "&amp;action=cancel'\">\n";
        aHTML += spaces.DecText() + "</div>\n";
        aHTML += spaces.DecText() + "</form>\n";
    }
}

TcWebItem* TcwiBlobLoadSaveDialog::HandleRequest(TcWebConnection* aConnection,
                                                 TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    const bool posted = aConnection && aConnection->fFormSubmitted;
    const bool cancelled =
        aConnection && !posted && SameText(ParamText(aConnection->fParams, "Action"), "cancel");
    // A plain request without the cancel action, such as a reload, shows the dialog again.
    if (!posted && !cancelled) return this;
    // The dialog is queued instead of deleted because its members are still used below. As this
    // comes before any step that can fail, a failed upload also ends the dialog.
    Session().ItemsToDestroy().push_back(this);
    // One step back is the screen from which the dialog was opened.
    int depth = 1;
    TcWebItem* back = GetSpawnedScreen(depth);
    if (posted) {
        TMemoryStream data;
        std::string clientName;
        try {
            aConnection->SaveStreamFromRequest("blob", data, clientName);
        } catch (const EUser& e) {
            // a form without its file: the message on the form the dialog came from
            if (!fDataset->ControlFrame) throw;
            fDataset->ControlFrame->Handler().AddError(e);
            return back;
        }
        TcMetadataset& mds = fDataset->Dataset();
        // The dataset is checked again because the editing may have ended while the dialog was
        // open.
        if (!mds.Active() || !mds.InEditMode())
            RaiseUserError(Session().Language() == lNL ? "Het record wordt niet bewerkt."
                                                       : "The record is not being edited.");
        TField* field = mds.ColumnField(*fColumn);
        if (!field) RaiseInternalError("TcwiBlobLoadSaveDialog", "The column has no field.");
        std::string bytes(static_cast<size_t>(data.Size()), '\0');
        // An empty file skips the read and stores a value of zero bytes.
        if (!bytes.empty()) data.ReadBuffer(bytes.data(), bytes.size());
        // the bytes go into the field, and with the post into the database as a parameter
        field->SetAsVariant(Variant::FromBytes(std::move(bytes)));
        if (TcColumnInfo* nameColumn = BlobFileNameColumn(mds, *fColumn))
            if (TField* nameField = mds.ColumnField(*nameColumn)) {
                std::string name = BaseFileName(clientName);
                // A name that is too long loses its beginning, so the extension that later decides
                // the download type survives. With Length 8, "holiday.jpg" (11 bytes) becomes
                // "iday.jpg". A Length of 0 sets no limit.
                if (nameColumn->Length > 0 && name.size() > static_cast<size_t>(nameColumn->Length))
                    name = name.substr(name.size() - static_cast<size_t>(nameColumn->Length));
                nameField->SetAsString(name);
            }
    }
    return back;
}

} // namespace vor
