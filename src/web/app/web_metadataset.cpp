/*
 * Puts a metadataset on a web page and takes the posted values back. The style guide supplies
 * sizes in em, which the field views use to lay out a label and an edit control per visible
 * column, each tied to its TcColumnInfoWeb. SetPostData checks the posted texts before it touches
 * the dataset and then writes them all or puts the row back. Refusals are held in fErrors,
 * fRefusedTexts and fFocussedColumn until ClearErrors; while fErrors has entries, the before-post
 * rule set up in the constructor blocks the post. That rule also compares the row with the
 * database, so that a concurrent change is not overwritten.
 */
#include "web/app/web_metadataset.hpp"

#include <algorithm>
#include <cmath>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_lookup_controls.hpp"

namespace vor {

// ---- style guide -------------------------------------------------------------

void TcStyleGuideWeb::InitFonts() {
    TcStyleGuide::InitFonts();
    ReInitFonts();
    InitColors();
}

// Widths here count characters instead of measuring a font: a character is 1.0 wide and a button
// fComboArrowWidth, which is 4 characters. The base call comes first because the values after it
// replace what it set.
void TcStyleGuideWeb::ReInitFonts() {
    fMemoFont = fEditFont;
    TcStyleGuide::ReInitFonts();
    fEditCharWidth = 1.0F;
    fEditCharHeight = 1.0F;
    fMemoCharWidth = 1.0F;
    fVertLabelCharWidth = 1.0F;
    // capitals count as one character too, so that a "*!" column is as wide as another
    fCapitalEditCharWidth = 1.0F;
    fMemoCharHeight = 1.2F;
    fComboArrowWidth = 4;
    fComboExtraWidth = 0;
    fTextMargin = TPoint{};
}

// The base sets its colours first, so that the ones assigned here are the ones that stay.
void TcStyleGuideWeb::InitColors() {
    TcStyleGuide::InitColors();
    fFieldNormalColor = 0xFFFFFF;
    fHTMLTextColorDefault = 0x003300;
    fPanelColor = 0xC1CAD7;
    fFrameDefocusColor = 0xC1CAD7;
}

// Made empty on first use and owned here. It is rewound at each call, so two users of the stream
// share one position and must not interleave.
TStream& TcStyleGuideWeb::GetHTMLCSSStream() {
    if (!fHTMLCSSStream) fHTMLCSSStream = std::make_unique<TMemoryStream>();
    fHTMLCSSStream->SetPosition(0);
    return *fHTMLCSSStream;
}

double TcStyleGuideWeb::EditWidthEm(int aLength, int aButtons, float aCharWidth) const {
    double charWidth = aCharWidth;
    // Short fields get 15% extra, as a few wide letters would not average out. The order of sizes
    // holds: length 6 gives 6.9 units and length 7 gives 7, so a longer field is never narrower at
    // the same character width.
    if (aLength <= 6) charWidth *= 1.15;
    // The sum is in character units and is turned into em at the end. Length 10 with one button
    // and a character width of 1.0 gives 10 + 4 = 14 units; the margin and fComboExtraWidth are
    // zero after ReInitFonts.
    double width = aLength * charWidth + aButtons * fComboArrowWidth + 2 * fTextMargin.X;
    if (aButtons > 1) width += fComboExtraWidth;
    return WidthToEm(width);
}

double TcStyleGuideWeb::EditHeightEm(int aLines, float aCharHeight) const {
    // Line heights are rounded to whole units before the margin is added: at 1.2 a line, 2 lines
    // give 2.4 and count as 2, while 3 lines give 3.6 and count as 4.
    return HeightToEm(std::nearbyint(aLines * static_cast<double>(aCharHeight)) + 2 * fTextMargin.Y);
}

int TcStyleGuideWeb::CalcEditWidth(int aLength, int aButtons, float aCharWidth) const {
    return static_cast<int>(std::lround(EditWidthEm(aLength, aButtons, aCharWidth)));
}

int TcStyleGuideWeb::CalcEditHeight(int aLines, float aCharHeight) const {
    return static_cast<int>(std::lround(EditHeightEm(aLines, aCharHeight)));
}

// ---- web metadataset -----------------------------------------------------------

namespace {

TcWebItem& WebItemOf(TcwiBaseFrame& aFrame) {
    return aFrame;
}

// Counts code points instead of bytes by skipping UTF-8 continuation bytes, which have the bits 10
// on top. An accented letter stored in two bytes counts once, so widths and length limits are in
// characters.
size_t Utf8Length(std::string_view aText) {
    size_t count = 0;
    for (const char c : aText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

} // namespace

TcWebMetaDataset::TcWebMetaDataset(TcMetadataset& aDataset, TcBaseWebSession& aSession)
    : fDataset(&aDataset), fSession(&aSession) {
    TcDatasetRules& rules = aDataset.Rules();
    // The rules capture this object, so it has to exist for as long as the dataset can fire them.
    // Raising here stops the post: first for refusals still open, then for a row that changed
    // underneath.
    rules.Add(drBeforePost, rpLow, TcDatasetNotifyMethod([this](TDataSet&) {
                  if (!fErrors.empty())
                      RaiseInternalError("TcWebMetaDataset.Handle_BeforePost", "Errors encountered.");
                  CheckRowUnchangedSinceEdit();
              }));
    // Messages and refused texts belong to one row and one edit; once the dataset cancels, closes
    // or moves they no longer apply. SetPostData has to allow for this when it cancels by itself.
    for (const TRuleType type : {drAfterCancel, drAfterClose, drAfterScroll})
        rules.Add(type, rpLow, TcDatasetNotifyMethod([this](TDataSet&) { ClearErrors(); }));
}

// Compares the values the edit began with to a fresh read of the row, and raises a user error if
// the row is gone or a column differs. An insert has no earlier row and is skipped, as is a
// dataset whose key is not a column of its main table.
void TcWebMetaDataset::CheckRowUnchangedSinceEdit() {
    TcMetadataset& mds = *fDataset;
    TcTableInfo* table = mds.MainTable();
    TcColumnInfo* key = mds.KeyColumn();
    // The identifiers go into the SQL text as they are, so names that are not plain are left out;
    // the key value goes in as a parameter.
    if (mds.State() != dsEdit || !table || !key || key->Table != table ||
        !IsPlainSqlIdentifier(table->Identifier) || !IsPlainSqlIdentifier(key->Identifier))
        return;
    TField* keyField = mds.ColumnField(*key);
    if (!keyField) return;
    std::vector<std::pair<TcColumnInfo*, TField*>> columns;
    std::string select;
    for (const auto& owned : mds.Columns()) {
        TcColumnInfo& column = *owned;
        TField* field = mds.ColumnField(column);
        // Columns joined from other tables are not part of this row, and blobs are not compared.
        // Memos are.
        if (column.Table != table || column.Datatype == ldBlob || !field ||
            !IsPlainSqlIdentifier(column.Identifier))
            continue;
        // Filled in step with the select list, so that index i below means the same column in
        // both.
        columns.emplace_back(&column, field);
        select += (select.empty() ? "" : ", ") + column.Identifier;
    }
    if (columns.empty()) return;
    // the row as committed now: another user's change since this edit began would be overwritten
    auto query = mds.CT().CreateQry("SELECT " + select + " FROM " + table->Identifier + " WHERE " +
                                    key->Identifier + " = :KeyValue");
    // The old value finds the row even when the user has changed the key itself in this edit.
    query->ParamByName("KeyValue").SetAsVariant(keyField->OldValue());
    query->Open();
    const bool dutch = fSession->Language() == lNL;
    const std::string name = table->Name.empty() ? table->Identifier : table->Name;
    if (query->Eof())
        RaiseUserError(dutch ? "Deze " + name + " is verwijderd door een andere gebruiker."
                             : "This " + name + " was deleted by another user.");
    for (size_t i = 0; i < columns.size(); ++i) {
        const Variant before = columns[i].second->OldValue();
        const TcQueryField& now = query->Fields(static_cast<int>(i));
        // NULL equals only NULL, so a change from NULL to an empty string counts as a change.
        // Other values are compared as text: "10" before and "12" now raises the error.
        const bool same =
            before.IsNull() ? now.IsNull() : !now.IsNull() && before.AsString() == now.AsVariant().AsString();
        if (!same)
            RaiseUserError(
                dutch ? "Deze " + name +
                            " is gewijzigd door een andere gebruiker sinds u begon te bewerken. Annuleer "
                            "en bewerk opnieuw."
                      : "This " + name +
                            " was changed by another user since you began editing it. Cancel and edit "
                            "it again.");
    }
}

// Makes the web side of a column when it is first asked for. Each is allocated on its own, so the
// references and pointers that controls and labels keep stay good while the map grows.
TcColumnInfoWeb& TcWebMetaDataset::Column(TcColumnInfo& aColumn) {
    auto& slot = fColumns[&aColumn];
    if (!slot) {
        slot = std::make_unique<TcColumnInfoWeb>();
        slot->Column = &aColumn;
    }
    return *slot;
}

// Picks the control by the column's kind and reports its width in aControlWidth. With
// aDetermineSizeOnly it makes nothing and returns null, which lets a caller learn the width first.
// A null result in the other mode means a blob column without a ControlFrame. The lookup test
// precedes the datatype tests, so a date or number column with a lookup gets a lookup control.
TctoEditableObject* TcWebMetaDataset::CreateEditControl(double& aControlWidth, double aMinimalWidth,
                                                        bool aDetermineSizeOnly, TcColumnInfoWeb& aColumnInfo,
                                                        TcTableGenerator& aTableGenerator) {
    TcStyleGuideWeb& sg = fSession->WebSG();
    const TcColumnInfo& column = *aColumnInfo.Column;
    const float charWidth = sg.AdjustCharWidth(column.Datatype, column.EditFormat);
    const int length = fDataset->EditDisplayLength(column);
    aControlWidth = 0;
    if (column.Datatype == ldBlob) {
        aControlWidth = sg.EditWidthEm(length, 1, charWidth);
        if (aDetermineSizeOnly || !ControlFrame) return nullptr; // its buttons need a frame
        return &aTableGenerator.Make<TctoBlob>(*this, &aColumnInfo, WebItemOf(*ControlFrame), 0.0,
                                               aControlWidth);
    }
    int buttons = 0;
    if (column.CachedQueryLookup() && !column.SuppressLookup) {
        const TcmCachedQuery* query = column.CachedQuery();
        const bool reference = query && query->Type() == 'L';
        // A list is as wide as its own display values, unless the column sets a length itself. A
        // reference shows the column's value, so it takes the column's length.
        const int length = reference || column.DisplayLengthOverridden()
                               ? fDataset->EditDisplayLength(column)
                               : column.CachedQueryLookup()->GetDisplayLength();
        // A list that allows adding has a second button, which EditWidthEm counts as another 4
        // characters.
        const int lookupButtons = !reference && query && query->AddAllowed() ? 2 : 1;
        aControlWidth = std::max(sg.EditWidthEm(length, lookupButtons, charWidth), aMinimalWidth);
        if (aDetermineSizeOnly) return nullptr;
        if (reference) {
            // The reference control needs a frame as its web item; without one the column falls
            // back to a plain edit box of the same width.
            if (!ControlFrame)
                return &aTableGenerator.Make<TctoEdit>(*this, &aColumnInfo, 0.0, aControlWidth);
            return &aTableGenerator.Make<TctoFKEdit>(*this, &aColumnInfo, WebItemOf(*ControlFrame), 0.0,
                                                     aControlWidth);
        }
        return &aTableGenerator.Make<TctoComboMDS>(*this, &aColumnInfo, ControlFrame, 0.0, aControlWidth);
    }
    if (column.Datatype == ldDate || column.Datatype == ldTime || column.Datatype == ldTimeStamp) buttons = 1;
    aControlWidth = std::max(sg.EditWidthEm(length, buttons, charWidth), aMinimalWidth);
    if (aDetermineSizeOnly) return nullptr;
    TctoEditableObject* control = nullptr;
    if (column.Datatype == ldMemo) {
        // A DisplayHeight of 1 or less is passed as 0.0, so the memo gets an explicit height from
        // two lines on.
        const int lines = column.DisplayHeight;
        control =
            &aTableGenerator.Make<TctoMemo>(*this, &aColumnInfo, lines > 1 ? lines : 0.0, aControlWidth);
    } else if (column.Datatype == ldDate || column.Datatype == ldTime || column.Datatype == ldTimeStamp) {
        control = &aTableGenerator.Make<TctoDateTimeEdit>(*this, &aColumnInfo, 0.0, aControlWidth);
    } else {
        control = &aTableGenerator.Make<TctoEdit>(*this, &aColumnInfo, 0.0, aControlWidth);
    }
    return control;
}

TctoLabel& TcWebMetaDataset::CreateFixedSizeLabel(TcTableGenerator& aTableGenerator,
                                                  TcColumnInfoWeb& aColumnInfo, const std::string& aClassName,
                                                  double aWidth, bool aUseShortName) {
    TctoLabel& label = aTableGenerator.Make<TctoLabel>(aClassName, aColumnInfo, 0.0, aWidth);
    label.fUseShortName = aUseShortName;
    // The column remembers the label made last, so building a second view of the same column
    // replaces the link to the first.
    aColumnInfo.fDisplayLabel = &label;
    return label;
}

void TcWebMetaDataset::CreateFieldView(const std::vector<TcColumnInfo*>& aColumns, TFieldViewType aType,
                                       TcTableGenerator& aTableGenerator) {
    TcSpaces& spaces = aTableGenerator.Spaces();
    // TextInc here and DecText at the end are a pair, as they are around each div below. If one is
    // left out, the indentation of all that follows shifts.
    aTableGenerator.Make<TctoEcho>(spaces.TextInc() + "<div class=\"fieldview\">");
    if (aType == fvVertical)
        CreateVerticalView(aColumns, aTableGenerator);
    else
        CreateHorizontalView(aColumns, aTableGenerator);
    aTableGenerator.Make<TctoEcho>(spaces.DecText() + "</div>");
}

// Puts one column on each row, with all labels equally wide so that the controls line up. Null
// entries, which end a row in the horizontal view, are passed over here.
void TcWebMetaDataset::CreateVerticalView(const std::vector<TcColumnInfo*>& aColumns,
                                          TcTableGenerator& aTableGenerator) {
    TcStyleGuideWeb& sg = fSession->WebSG();
    size_t longest = 0;
    for (const TcColumnInfo* column : aColumns)
        if (column) longest = std::max(longest, Utf8Length(column->Name));
    // For a longest name of 5 characters this is 5 * 1.15 = 5.75 units, turned into em, plus 0.8
    // em of space.
    const double labelWidth = sg.EditWidthEm(static_cast<int>(longest), 0, sg.VertLabelCharWidth()) + 0.8;
    TcSpaces& spaces = aTableGenerator.Spaces();
    for (TcColumnInfo* column : aColumns) {
        if (!column || !column->Visible) continue;
        TcColumnInfoWeb& web = Column(*column);
        aTableGenerator.Make<TctoEcho>(spaces.TextInc() + "<div class=\"row\">");
        aTableGenerator.Make<TctoIndent>();
        CreateFixedSizeLabel(aTableGenerator, web, {}, labelWidth, false);
        double width = 0;
        web.fEdit = CreateEditControl(width, 0, false, web, aTableGenerator);
        // A blob without a frame yields no control; the space keeps the row from being left
        // without content beside its label.
        if (!web.fEdit) aTableGenerator.Make<TctoEchoN>("&nbsp;");
        aTableGenerator.Make<TctoNewLine>();
        aTableGenerator.Make<TctoEcho>(spaces.DecText() + "</div>");
    }
}

// Puts groups of a label above its control next to each other until a null entry ends the row. A
// row is opened by the first visible column that needs it, so leading or repeated nulls and rows
// of hidden columns leave no empty div.
void TcWebMetaDataset::CreateHorizontalView(const std::vector<TcColumnInfo*>& aColumns,
                                            TcTableGenerator& aTableGenerator) {
    TcSpaces& spaces = aTableGenerator.Spaces();
    bool rowOpen = false;
    for (TcColumnInfo* column : aColumns) {
        if (!column) {
            if (rowOpen) {
                aTableGenerator.Make<TctoLineBreak>();
                aTableGenerator.Make<TctoEcho>(spaces.DecText() + "</div>");
                rowOpen = false;
            }
            continue;
        }
        if (!column->Visible) continue;
        if (!rowOpen) {
            aTableGenerator.Make<TctoEcho>(spaces.TextInc() + "<div class=\"row\">");
            rowOpen = true;
        }
        TcColumnInfoWeb& web = Column(*column);
        double width = 0;
        // Measures only: the width has to be in the group's opening tag, which is written before
        // the control is made by the second call.
        CreateEditControl(width, 0, true, web, aTableGenerator);
        aTableGenerator.Make<TctoEcho>(
            spaces.TextInc() +
            "<div class=\"horizontalfieldgroup\" style=\"min-width: " + FormatNumberHTML(1, width) + "em\">");
        aTableGenerator.Make<TctoIndent>();
        // Reckons 0.45 em per character plus one spare. A name of 19 characters needs 20 * 9 / 20
        // = 9 em, so over a narrower control the short name is used.
        const bool shortName = width < static_cast<double>(Utf8Length(column->Name) + 1) * 9 / 20;
        TctoLabel& label = aTableGenerator.Make<TctoLabel>(std::string(), web, 0.0, 0.0);
        label.fUseShortName = shortName;
        web.fDisplayLabel = &label;
        aTableGenerator.Make<TctoLineBreak>();
        aTableGenerator.Make<TctoIndent>();
        web.fEdit = CreateEditControl(width, 0, false, web, aTableGenerator);
        aTableGenerator.Make<TctoNewLine>();
        aTableGenerator.Make<TctoEcho>(spaces.DecText() + "</div>");
    }
    // The last row has no null entry after it, so it is closed here.
    if (rowOpen) {
        aTableGenerator.Make<TctoNewLine>();
        aTableGenerator.Make<TctoEcho>(spaces.DecText() + "</div>");
    }
}

// Returns the message that refuses the text, or an empty string when it may be written. It changes
// no field, so SetPostData can check a whole post before it starts an edit. Blank text is judged
// by Required alone and skips the checks below.
std::string TcWebMetaDataset::CheckPostedText(const TcColumnInfo& aColumn, const std::string& aText) const {
    const bool dutch = fSession->Language() == lNL;
    const std::string text = Trim(aText);
    if (text.empty()) {
        if (aColumn.Required())
            return Format(dutch ? "Er dient een waarde voor veld %s ingevuld te worden."
                                : "A value has to be entered for field %s.",
                          {aColumn.Name});
        return {};
    }
    if (TcCachedQueryLookup* lookup = aColumn.CachedQueryLookup(); lookup && !aColumn.SuppressLookup) {
        // A restricted list takes only its own enabled values, whatever a
        // forged post sends; an open list resolves its texts itself.
        const TcmCachedQuery* query = aColumn.CachedQuery();
        if (!query || !query->Restricted() || query->Type() == 'L') return {};
        TcVorTransaction& ct = fDataset->CT();
        // The list has to be loaded before the search. It is read inside the running transaction
        // if there is one, otherwise without.
        lookup->InitializeValues(ct.HasTA() ? &ct.TA() : nullptr);
        // Looks up the text as posted, untrimmed, so surrounding blanks make it a different value.
        // A value that is in the list but disabled is refused as well.
        const TcCachedQueryLookupItem* item = lookup->Items().FindByKeyValue(aText);
        if (!item || !item->Enabled)
            return Format(dutch ? "\"%s\" is geen keuze uit de lijst van veld %s."
                                : "\"%s\" is not a choice of the list of field %s.",
                          {aText, aColumn.Name});
        return {};
    }
    auto notValid = [&](const char* aEnglish, const char* aDutch) {
        return Format(dutch ? aDutch : aEnglish, {aText, aColumn.Name});
    };
    switch (aColumn.Datatype) {
    case ldSmallInt:
    case ldInteger: {
        int64_t value = 0;
        const int64_t limit = aColumn.Datatype == ldSmallInt ? 32767 : 2147483647;
        // The negative side reaches one further than the positive: a small integer takes -32768 to
        // 32767. The value is parsed in 64 bits, so that a number just outside the range is seen
        // as too large and does not wrap.
        if (!TryStrToInt64(text, value) || value > limit || value < -limit - 1)
            return notValid("\"%s\" is not a valid number for field %s.",
                            "\"%s\" is geen geldig getal voor veld %s.");
        return {};
    }
    case ldFloat:
    case ldDouble:
    case ldDecimal: {
        double value = 0;
        // A text that parses to infinity or to not-a-number is refused too, since a field could
        // not hold it as a number.
        if (!TryStrToFloat(text, value) || !std::isfinite(value))
            return notValid("\"%s\" is not a valid number for field %s.",
                            "\"%s\" is geen geldig getal voor veld %s.");
        return {};
    }
    case ldDate:
    case ldTime:
    case ldTimeStamp: {
        TDateTime value = 0;
        const bool ok = aColumn.Datatype == ldDate   ? TryStrToDate(text, value)
                        : aColumn.Datatype == ldTime ? TryStrToTime(text, value)
                                                     : TryStrToDateTime(text, value);
        if (!ok)
            return notValid("\"%s\" is not a valid date for field %s.",
                            "\"%s\" is geen geldige datum voor veld %s.");
        return {};
    }
    case ldChar:
    case ldVarChar:
        // The untrimmed text is measured, in characters. A Length of 0 sets no limit.
        if (aColumn.Length > 0 && Utf8Length(aText) > static_cast<size_t>(aColumn.Length))
            return Format(dutch ? "De waarde voor veld %s is langer dan %d tekens."
                                : "The value for field %s is longer than %d characters.",
                          {aColumn.Name, aColumn.Length});
        return {};
    default:
        return {};
    }
}

// Works in two stages. First each posted text that differs from its field is checked and
// collected, and any refusal ends the call before the dataset is touched. Then the changes are
// written, and if a field refuses one, all fields get their old texts back. Either way the
// refusals are raised as one EUser, one message per line. Success leaves the dataset in edit mode;
// posting is up to the caller.
void TcWebMetaDataset::SetPostData(const TcVariables& aParams) {
    ClearErrors();
    struct TChange {
        TcColumnInfoWeb* Column;
        TField* Field;
        std::string Text;
        std::string Old;
    };
    std::vector<TChange> changes;
    for (const auto& owned : fDataset->Columns()) {
        TcColumnInfo& column = *owned;
        TcColumnInfoWeb& web = Column(column);
        // a hidden column is on no page: no post may write it
        if (web.Readonly() || !column.Visible || column.Datatype == ldBlob) continue;
        const TcVariable* posted = aParams.FindVariable(column.Fieldname);
        // A column missing from the post keeps its value; it is not cleared.
        if (!posted) continue;
        TField* field = fDataset->ColumnField(column);
        if (!field) continue;
        const std::string text = posted->AsString();
        const std::string current = field->Text();
        // Boxes that come back unchanged are no change, so a post without any leaves the dataset
        // out of edit mode.
        if (current == text) continue;
        const std::string refusal = CheckPostedText(column, text);
        if (!refusal.empty()) FieldError(&column, refusal);
        // Collected even when refused, because keepTexts has to hold on to the good texts as well
        // as the bad ones.
        changes.push_back({&web, field, text, current});
    }
    // A refused post changes no field: every box keeps what was typed in it
    // beside the messages, so that nothing typed is lost.
    auto keepTexts = [this, &changes] {
        for (const TChange& change : changes)
            fRefusedTexts[change.Column->Column] = change.Text;
    };
    auto raiseErrors = [this] {
        std::string message;
        for (const auto& [text, column] : fErrors)
            message += (message.empty() ? "" : "\n") + text;
        throw EUser(message);
    };
    if (!fErrors.empty()) {
        keepTexts();
        raiseErrors();
    }
    if (changes.empty()) return;
    // Remembered so that a failure cancels just an edit begun here, and not one the user already
    // had open.
    const bool wasEditing = fDataset->InEditMode();
    if (!wasEditing) fDataset->Edit();
    size_t written = 0;
    for (; written < changes.size(); ++written) {
        TChange& change = changes[written];
        try {
            change.Column->SetValueToField(*change.Field, change.Text);
        } catch (const EAbort&) {
            // An abort carries no message of its own, but an entry with an empty text still makes
            // the post count as refused. The loop goes on after a failure, so that one post
            // reports all refused fields.
            FieldError(change.Column->Column, {});
        } catch (const std::exception& e) {
            FieldError(change.Column->Column, e.what());
        }
    }
    if (fErrors.empty()) return;
    // a refusal by the field itself: the row goes back to what it was
    for (TChange& change : changes) {
        try {
            change.Field->SetText(change.Old);
        } catch (const std::exception&) {
        }
    }
    if (!wasEditing) {
        // the cancel empties the list (a rule of this class): the refusals stay
        auto errors = fErrors;
        TcColumnInfo* focus = fFocussedColumn;
        fDataset->Cancel();
        fErrors = std::move(errors);
        fFocussedColumn = focus;
    }
    keepTexts();
    raiseErrors();
}

void TcWebMetaDataset::FieldError(TcColumnInfo* aColumn, const std::string& aErrorMessage) {
    fErrors.emplace_back(aErrorMessage, aColumn);
    // The first column with an error keeps the focus, whatever is reported after it. An error
    // without a column leaves the focus alone.
    if (aColumn && !fFocussedColumn) fFocussedColumn = aColumn;
}

// The three go together: texts or a focus left behind without their messages would show on the
// next row or edit.
void TcWebMetaDataset::ClearErrors() noexcept {
    fErrors.clear();
    fRefusedTexts.clear();
    fFocussedColumn = nullptr;
}

// Null means that nothing was refused for this column, which differs from a refused empty text.
// The pointer goes into the map and holds until the next ClearErrors, so use it at once.
const std::string* TcWebMetaDataset::RefusedText(const TcColumnInfo* aColumn) const noexcept {
    auto it = fRefusedTexts.find(aColumn);
    return it == fRefusedTexts.end() ? nullptr : &it->second;
}

// Asking with a null column tells whether there is an error that belongs to no column.
bool TcWebMetaDataset::HasError(const TcColumnInfo* aColumn) const noexcept {
    return std::any_of(fErrors.begin(), fErrors.end(),
                       [aColumn](const auto& e) { return e.second == aColumn; });
}

} // namespace vor
