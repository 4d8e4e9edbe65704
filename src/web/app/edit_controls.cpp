/*
 * Turns the columns of a metadataset into page HTML and carries posted text back into their
 * fields. While the dataset is in edit mode a control writes an input filled with the field's edit
 * text; otherwise it writes the display text inside the div that `OpenClassDiv` may open. Both
 * texts come through `FieldText`, which prefers a refused entry over the field's value while
 * editing. On the way back `TcColumnInfoWeb::SetValueToField` lets the column's control convert
 * the posted text before it is stored. Text is escaped at the point where it is written, so the
 * getters return it raw.
 */
#include "web/app/edit_controls.hpp"

#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/metadataset.hpp"
#include "web/app/web_metadataset.hpp"

namespace vor {

namespace {

//! Puts line ends back where escaping wrote "<br>" (text-area content).
std::string BreaksToLineEnds(std::string aText) {
    // Runs on text that `HTMLEscape` has already treated: a "<br>" typed by the user is
    // "&lt;br&gt;" by then, so only real line ends match. The position moves past the two
    // characters just put in.
    size_t position = 0;
    while ((position = aText.find("<br>", position)) != std::string::npos) {
        aText.replace(position, 4, "\r\n");
        position += 2;
    }
    return aText;
}

} // namespace

// A lookup column shows the looked-up text, not its key, so an integer column with a cached query
// lookup still gives "STR".
std::string WebDatatypeCode(const TcColumnInfo& aColumn) {
    if (aColumn.CachedQueryLookup()) return "STR";
    return LogicalDatatypeToStr(aColumn.Datatype);
}

// Without a column there is nothing to write to, so that counts as read-only; the test must come
// first because the others dereference it.
bool TcColumnInfoWeb::Readonly() const {
    if (!Column) return true;
    if (Column->Readonly()) return true;
    return Column->CachedQuery() && Column->CachedQuery()->Type() == 'L';
}

// Without a control the posted text goes to the field unconverted.
void TcColumnInfoWeb::SetValueToField(TField& aField, const std::string& aValue) const {
    const std::string value = fEdit ? fEdit->ConvertValueToFieldValue(aValue) : aValue;
    // a key goes in as it is: the field's own text conversion would read it as a display text
    if (fEdit && fEdit->PostsStoredValue()) {
        // An empty choice clears the field instead of storing an empty key.
        if (value.empty())
            aField.Clear();
        else
            aField.SetAsString(value);
        return;
    }
    aField.SetText(value);
}

// ---- layout objects --------------------------------------------------------

void TctoText::GetHTML(std::string& aHTML) {
    const bool opened = OpenClassDiv(aHTML);
    aHTML += HTMLEscape(fText);
    if (opened) aHTML += "</div>";
    aHTML += '\n';
}

// Outside a table context there is no indentation to write, only the break.
void TctoLineBreak::GetHTML(std::string& aHTML) {
    aHTML += TC() ? TC()->Spaces().Text() : std::string();
    aHTML += "<br>\n";
}

TctoLabel::TctoLabel(const std::string& aClassName, TcColumnInfoWeb& aColumnInfo, double aHeight,
                     double aWidth)
    : TcTableObject({}, aHeight, aWidth), fColumnInfo(&aColumnInfo) {
    ClassnameCell = aClassName.empty() ? "label" : aClassName;
}

// The short name is used only when asked for and not empty, so a column without one still gets its
// full name as label.
void TctoLabel::GetHTML(std::string& aHTML) {
    OpenClassDiv(aHTML);
    const TcColumnInfo* column = fColumnInfo->Column;
    aHTML += HTMLEscape(fUseShortName && !column->ShortName.empty() ? column->ShortName : column->Name);
    aHTML += ":</div>";
}

// ---- editable objects ------------------------------------------------------

TctoEditableObject::TctoEditableObject(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo,
                                       double aHeight, double aWidth)
    : TcTableObject({}, aHeight, aWidth), fDataset(&aDataset), fColumnInfo(aColumnInfo) {}

// Null when the control has no column; callers must check before using the result.
TField* TctoEditableObject::Field() const {
    if (!fColumnInfo || !fColumnInfo->Column) return nullptr;
    return fDataset->Dataset().ColumnField(*fColumnInfo->Column);
}

std::string TctoEditableObject::FieldText(bool aEditable) const {
    // a refused text stays in its box, so that the user can correct what was typed
    if (aEditable && fColumnInfo)
        if (const std::string* refused = fDataset->RefusedText(fColumnInfo->Column)) return *refused;
    // An inactive or empty dataset has no current record to read, so the control shows nothing.
    TField* field = Field();
    if (!field || !fDataset->Dataset().Active() || fDataset->Dataset().RecordCount() == 0) return {};
    return aEditable ? field->Text() : field->DisplayText();
}

// Looks at the dataset's mode only. A read-only column in edit mode is therefore still an input,
// held by its readonly attribute. A control without a column is always editable.
bool TctoEditableObject::IsEditable() const {
    if (!fColumnInfo) return true;
    return fDataset->Dataset().InEditMode();
}

bool TctoEditableObject::IsRequired() const {
    return fColumnInfo && fColumnInfo->Column->Required();
}

bool TctoEditableObject::IsReadonly() const {
    return fColumnInfo && fColumnInfo->Readonly();
}

std::string TctoEditableObject::GetDatatypeClass() const {
    return "datatype_" + (fColumnInfo ? WebDatatypeCode(*fColumnInfo->Column) : std::string("STR"));
}

// One state wins, in the order error, read-only, required: a required column whose entry was
// refused gets "edit error", not "edit required". The datatype class follows in each case with a
// column.
std::string TctoEditableObject::GetEditClass() const {
    if (!fColumnInfo) return "field";
    if (!IsEditable()) return "field " + GetDatatypeClass();
    std::string kind = "edit";
    if (fDataset->HasError(fColumnInfo->Column))
        kind = "edit error";
    else if (IsReadonly())
        kind = "edit readonly";
    else if (IsRequired())
        kind = "edit required";
    return kind + " " + GetDatatypeClass();
}

void TctoEditableObject::ClassNameCell(std::string& aResult) {
    if (!IsEditable())
        aResult = "field " + GetDatatypeClass();
    else
        TcTableObject::ClassNameCell(aResult);
}

// A set identifier wins over the field name; without a column it is returned even when empty.
std::string TctoEditableObject::GetIdentifier() const {
    if (!fIdentifier.empty() || !fColumnInfo) return fIdentifier;
    return fColumnInfo->Column->Fieldname;
}

// ---- inputs ------------------------------------------------------------------

int TctoBaseEdit::GetMaxLength() const {
    if (!fColumnInfo) return 0;
    const TcColumnInfo& column = *fColumnInfo->Column;
    if (column.Datatype != ldChar && column.Datatype != ldVarChar) return 0;
    return column.Length > 0 ? column.Length : 0;
}

void TctoBaseEdit::GetHTML(std::string& aHTML) {
    const bool editable = IsEditable();
    // The div is opened only for plain text, since an input carries class and style itself;
    // `opened` remembers whether a closing tag is due.
    const bool opened = !editable && OpenClassDiv(aHTML);
    const std::string text = GetText();
    if (editable) {
        const int maxLength = GetMaxLength();
        aHTML += "<input type=\"text\" class=\"" + HTMLAttributeEscape(GetEditClass()) + "\"" + GetStyle() +
                 " name=\"" + HTMLAttributeEscape(GetIdentifier()) + "\" value=\"" +
                 HTMLAttributeEscape(text) + "\"" + GetReadonlyAttribute() +
                 (maxLength >= 1 ? " maxlength=\"" + IntToStr(maxLength) + "\"" : "") + GetExtraAttributes() +
                 ">";
    } else {
        // A blank keeps an empty value from collapsing its cell.
        aHTML += text.empty() ? std::string("&nbsp;") : HTMLEscape(text);
    }
    if (opened) aHTML += "</div>";
}

void TctoMemo::GetHTML(std::string& aHTML) {
    const bool editable = IsEditable();
    const bool opened = !editable && OpenClassDiv(aHTML);
    // Escaped once for both branches: plain text keeps the "<br>" breaks, while the text area
    // needs them turned back into line ends because it would show the tag literally.
    const std::string text = HTMLEscape(FieldText(editable));
    if (editable) {
        aHTML += "<textarea" + GetStyle() + " class=\"" + HTMLAttributeEscape(GetEditClass()) + "\" name=\"" +
                 HTMLAttributeEscape(GetIdentifier()) + "\"" + GetReadonlyAttribute() + ">" +
                 BreaksToLineEnds(text) + "</textarea>";
    } else {
        aHTML += text.empty() ? std::string("&nbsp;") : text;
    }
    if (opened) aHTML += "</div>";
}

void TcTOBaseDateTimeEdit::GetHTML(std::string& aHTML) {
    const bool editable = IsEditable();
    const bool opened = !editable && OpenClassDiv(aHTML);
    const std::string text = GetText();
    if (editable) {
        const std::string identifier = HTMLAttributeEscape(GetIdentifier());
        aHTML += "<input type=\"text\" class=\"" + HTMLAttributeEscape(GetEditClass()) + "\" id=\"" +
                 identifier + "\" name=\"" + identifier + "\"" + GetStyle() + " value=\"" +
                 HTMLAttributeEscape(text) + "\"" + GetReadonlyAttribute() + ">";
        // Each variant starts with a comma because it follows the identifier in the `NewCal` call;
        // for another datatype, or without a column, the identifier is the only argument.
        std::string arguments;
        switch (fColumnInfo ? fColumnInfo->Column->Datatype : ldVarChar) {
        case ldDate:
            arguments = ",'ddmmyyyy',false,12,'arrow'";
            break;
        case ldTime:
            arguments = ",'',true,24,'arrow',true";
            break;
        case ldTimeStamp:
            arguments = ",'ddmmyyyy',true,24,'arrow',true";
            break;
        default:
            break;
        }
        // the identifier is a script string inside an attribute: escaped for both
        aHTML += "<a href=\"javascript:NewCal('" + HTMLAttributeEscape(ScriptStringEscape(GetIdentifier())) +
                 "'" + arguments + ")\"><div class=\"dateselect\"></div></a>";
    } else {
        aHTML += text.empty() ? std::string("&nbsp;") : HTMLEscape(text);
    }
    if (opened) aHTML += "</div>";
}

} // namespace vor
