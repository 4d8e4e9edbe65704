/*
 * Builds the bar above a frame, with its sort order, field list and filters, and carries out what
 * the user picks there. BuildFrameBar gives each control an update item; a change posts to that
 * item, whose HandleRequest reads the value under the control's name and returns the form to show.
 * The choice is stored outside the controls, in the dataset's base order, the active field list or
 * the filter's fValue, and the controls read it back from there at each drawing. Order and filters
 * take effect through UpdateMDS, which is held back while a record is edited; failures land in the
 * handler's error list.
 */
#include "web/app/web_frame_bar.hpp"

#include <algorithm>
#include <functional>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/framebar_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {

constexpr const char* kOrderByName = "FrameBar_OrderBy";
constexpr const char* kFieldListName = "FrameBar_FieldLists";

bool Dutch(const TcBaseSession& aSession) {
    return aSession.Language() == lNL;
}

// A missing connection or parameter gives the same empty text as an empty input, so callers cannot
// tell the two apart.
std::string Posted(TcWebConnection* aConnection, const std::string& aName) {
    const TcVariable* value = aConnection ? aConnection->fParams.FindVariable(aName) : nullptr;
    return value ? value->AsString() : std::string();
}

//! The posted index of one of aCount definitions; -1 when it is none.
int PostedIndex(TcWebConnection* aConnection, const std::string& aName, size_t aCount) {
    // With three definitions "2" gives 2, while "3", "-1" and "abc" give -1. Callers use the
    // result directly as a vector index, so nothing outside the list may get through.
    int32_t index = -1;
    if (!TryStrToInt(Trim(Posted(aConnection, aName)), index)) return -1;
    return index >= 0 && static_cast<size_t>(index) < aCount ? index : -1;
}

//! The dataset may be opened again: not while a record is edited (its changes would go).
bool MayReopen(TcwiBaseFrame& aFrame) {
    // A true result also promises that the dataset and the frame bar exist; callers dereference
    // both without another test. When one of them is missing the answer is false without a
    // message, and only the edit mode adds an error.
    TcMetadataset* mds = aFrame.Handler().MDS();
    if (!mds || !aFrame.Handler().FrameBar()) return false;
    if (!mds->InEditMode()) return true;
    aFrame.Handler().AddError(Dutch(aFrame.Session()) ? "Sla de wijzigingen eerst op of annuleer ze."
                                                      : "Save or cancel the changes first.");
    return false;
}

//! The filter's new value, applied: a date in the request's format as its day
//! number (the frame bar's parameter takes that); errors go to the frame's list.
void ApplyFilterValue(TcwiBaseFrame& aFrame, TcFilterFieldDef& aDef, const std::string& aText) {
    // Tested before anything changes, so a refused request leaves fValue as it was.
    if (!MayReopen(aFrame)) return;
    TcBaseFrameHandler& handler = aFrame.Handler();
    std::string value = Trim(aText);
    const TcColumnInfo* column = handler.MDS()->FindColumnByFieldName(aDef.FieldName());
    // Converts only a filled value of a default filter on a date column without a cached query. An
    // empty text skips this and clears the filter, and custom options stay the text they are.
    if (!value.empty() && aDef.Type_() == TFilterFieldDefType::ffdDefault && column &&
        IsDateTimeDatatype(column->Datatype) && !column->CachedQuery()) {
        TDateTime day = 0;
        // A text that is no date ends here with a message that shows the expected format; the
        // filter keeps its former value and the dataset is not opened again.
        if (!TryStrToDate(value, day)) {
            handler.AddError(Format(Dutch(aFrame.Session()) ? "%s is geen geldige datum; schrijf hem als %s."
                                                            : "%s is not a valid date; write it as %s.",
                                    {value, FormatSettings().ShortDateFormat}));
            return;
        }
        value = FloatToStr(day);
    }
    // a text longer than its column can hold starts no value of it: said so, rather than
    // an engine error
    if (column && aDef.Type_() == TFilterFieldDefType::ffdDefault && !column->CachedQuery() &&
        (column->Datatype == ldChar || column->Datatype == ldVarChar) && column->Length > 0 &&
        std::count_if(value.begin(), value.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }) >
            column->Length) {
        // Length is compared in characters: the count leaves out UTF-8 continuation bytes, those
        // of the form 10xxxxxx. For a column of length 3, "één" takes five bytes but counts 3 and
        // passes, while "vier" counts 4 and is refused here.
        handler.AddError(
            Format(Dutch(aFrame.Session()) ? "%s is langer dan %s kan zijn." : "%s is longer than %s can be.",
                   {value, column->Name}));
        return;
    }
    // Kept for the way back. The new value is stored before UpdateMDS so that the update runs with
    // it.
    const std::string before = aDef.fValue;
    aDef.fValue = value;
    try {
        handler.FrameBar()->UpdateMDS();
    } catch (const std::exception& e) {
        // the dataset back on the filter it had
        handler.AddError(e);
        // The old value must be back before the second UpdateMDS, which is there to reopen the
        // dataset with it. If that fails too, the error is only added to the list: the request
        // still ends with a page, and fValue holds the old value.
        aDef.fValue = before;
        try {
            handler.FrameBar()->UpdateMDS();
        } catch (const std::exception& again) {
            handler.AddError(again);
        }
    }
}

//! The filter value as the user wrote it (a date as a date text).
std::string FilterText(TcwiBaseFrame& aFrame, const TcFilterFieldDef& aDef) {
    // The reverse of the date step in ApplyFilterValue: a day number in fValue turns into a date
    // text again. A value that is not a number, as well as that of another kind of column, comes
    // back unchanged.
    const TcColumnInfo* column =
        aFrame.Handler().MDS() ? aFrame.Handler().MDS()->FindColumnByFieldName(aDef.FieldName()) : nullptr;
    double day = 0;
    if (column && IsDateTimeDatatype(column->Datatype) && !column->CachedQuery() &&
        TryStrToFloat(aDef.fValue, day))
        return DateToStr(day);
    return aDef.fValue;
}

// Gives the item itself when it has no form, so HandleRequest always has something to return.
TcWebItem* FormOf(TcWebItem& aItem) {
    TcWebItem* form = aItem.GetForm();
    return form ? form : &aItem;
}

//! The item an unbound filter edit posts to when Enter is pressed.
class TctoEditUnboundedUpdateItem : public TcWebItem {
public:
    // Keeps a pointer to the definition, not a copy, because ApplyFilterValue has to change the
    // fValue that the bar reads. The definition must therefore outlive this item.
    TctoEditUnboundedUpdateItem(TcwiBaseFrame& aFrame, const std::string& aName, TcFilterFieldDef& aDef)
        : TcWebItem(nullptr, &aFrame, aFrame.Session()), fFrame(&aFrame), fName(aName), fDef(&aDef) {}
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override {
        (void)aRequestingWebItem;
        // The parameter is looked up under the edit's name, not under this item's identifier: the
        // item is only the target of the post, and the text comes from the input.
        ApplyFilterValue(*fFrame, *fDef, Posted(aConnection, fName));
        return FormOf(*this);
    }

private:
    TcwiBaseFrame* fFrame;
    std::string fName;
    TcFilterFieldDef* fDef;
};

//! A combo of the bar: what it shows selected is read from the bar's state at
//! every page (the dataset's order, the active field list, the filter's value),
//! so it follows changes made elsewhere, e.g. a search that clears the filters.
class TctoFrameBarCombo : public TctoBaseCombo {
public:
    // The function is kept and called again for every drawing, so what it captures, such as the
    // definitions and the dataset, must live as long as the combo.
    TctoFrameBarCombo(TcWebMetaDataset& aDataset, TcwiBaseFrame& aFrame,
                      std::function<std::string()> aSelected)
        : TctoBaseCombo(aDataset, nullptr, &aFrame, "edit", 0.0, 0.0), fSelected(std::move(aSelected)) {}
    std::string GetSelectedValue() const override { return fSelected(); }

private:
    std::function<std::string()> fSelected;
};

//! A label line "<div class="label">text</div>" at the indentation.
void Label(TcTableGenerator& aTG, const std::string& aText) {
    // Names come from definitions and columns, so they are escaped: a "<" in a column name shows
    // as text.
    aTG.Make<TctoEcho>(aTG.Spaces().Text() + "<div class=\"label\">" + HTMLEscape(aText) + "</div>");
}

} // namespace

// ---- update items --------------------------------------------------------------------

TctoComboUpdateItemFrameBarOrderBy::TctoComboUpdateItemFrameBarOrderBy(TctoBaseCombo& aCombo,
                                                                       TcWebItem* aParent,
                                                                       TcBaseWebSession& aSession)
    : TctoComboUpdateItem(aCombo, aParent, aSession), fName(aCombo.GetIdentifier()) {}

TcWebItem* TctoComboUpdateItemFrameBarOrderBy::HandleRequest(TcWebConnection* aConnection,
                                                             TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    // After this test the frame bar and the dataset are known to exist, which the two dereferences
    // below rely on.
    if (!fFrame || !MayReopen(*fFrame)) return FormOf(*this);
    TcBaseFrameFrameBar& bar = *fFrame->Handler().FrameBar();
    const auto& defs = bar.Def().OrderByDefs();
    const int index = PostedIndex(aConnection, fName, defs.size());
    // An unknown index changes nothing and just shows the form again, with the current order still
    // selected.
    if (index < 0) return FormOf(*this);
    if (fCombo) fCombo->SelectedKeyValue = IntToStr(index);
    TcMetadataset& mds = *fFrame->Handler().MDS();
    // The order is set first because UpdateMDS is what applies it. When that throws, the former
    // clause is put back, and since the combo finds its selection by BaseOrderBy, it shows the old
    // choice again.
    const std::string before = mds.BaseOrderBy();
    mds.SetBaseOrderBy(defs[static_cast<size_t>(index)]->Clause());
    try {
        bar.UpdateMDS();
    } catch (const std::exception& e) {
        mds.SetBaseOrderBy(before);
        fFrame->Handler().AddError(e);
    }
    return FormOf(*this);
}

TctoComboUpdateItemFrameBarFieldList::TctoComboUpdateItemFrameBarFieldList(TctoBaseCombo& aCombo,
                                                                           TcWebItem* aParent,
                                                                           TcBaseWebSession& aSession)
    : TctoComboUpdateItem(aCombo, aParent, aSession), fName(aCombo.GetIdentifier()) {}

TcWebItem* TctoComboUpdateItemFrameBarFieldList::HandleRequest(TcWebConnection* aConnection,
                                                               TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    // MayReopen is not asked: this path does not call UpdateMDS itself, and BuildFrameBar leaves
    // it out while a record is edited.
    if (!fFrame || !fFrame->Handler().FrameBar()) return FormOf(*this);
    TcWebItem* form = FormOf(*this); // the frame's items of this build may go with the rebuild
    // Taken as a reference to the frame because this item itself may be gone after the rebuild.
    // From SetFieldListDef on, only locals may be used, no members.
    TcwiBaseFrame& frame = *fFrame;
    const auto& defs = frame.Handler().FrameBar()->Def().FieldListDefs();
    const int index = PostedIndex(aConnection, fName, defs.size());
    if (index < 0) return form;
    if (fCombo) fCombo->SelectedKeyValue = IntToStr(index);
    // the DEFAULT frame rebuilds itself when its handler's field list changes
    const bool rebuildsItself = dynamic_cast<TcwiDefaultFrame*>(&frame) != nullptr;
    frame.Handler().SetFieldListDef(*defs[static_cast<size_t>(index)]);
    // Other frames have to be rebuilt here for the new columns to show. Doing it for the DEFAULT
    // frame as well would build it twice.
    if (!rebuildsItself) frame.RebuildFrame(aConnection);
    return form;
}

TctoComboUpdateItemFrameBarFilterField::TctoComboUpdateItemFrameBarFilterField(
    TctoBaseCombo& aCombo, TcWebItem* aParent, TcBaseWebSession& aSession, TcFilterFieldDef& aFilterFieldDef)
    : TctoComboUpdateItem(aCombo, aParent, aSession), fName(aCombo.GetIdentifier()),
      fFilterFieldDef(&aFilterFieldDef) {}

TcWebItem* TctoComboUpdateItemFrameBarFilterField::HandleRequest(TcWebConnection* aConnection,
                                                                 TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    if (!fFrame) return FormOf(*this);
    // This is the key of a lookup value or the name of a custom option. For custom options
    // ApplyFilterValue skips its date and length checks, as both ask for ffdDefault.
    const std::string value = Posted(aConnection, fName);
    if (fCombo) fCombo->SelectedKeyValue = value;
    ApplyFilterValue(*fFrame, *fFilterFieldDef, value);
    return FormOf(*this);
}

// ---- unbound filter edit --------------------------------------------------------------

TctoEditUnbounded::TctoEditUnbounded(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo,
                                     TcwiBaseFrame& aFrame, TcFilterFieldDef& aFilterFieldDef,
                                     const std::string& aName, double aWidth)
    : TctoBaseEdit(aDataset, aColumnInfo, 0, aWidth), fFrame(&aFrame), fFilterFieldDef(&aFilterFieldDef) {
    // The identifier has to be set before the update item is made, because that item copies it and
    // later looks for the posted text under it.
    fIdentifier = aName;
    fUpdateItem = NewWebItem<TctoEditUnboundedUpdateItem>(aFrame, fIdentifier, aFilterFieldDef);
}

// Read from the definition at each drawing, so a filter that was refused or cleared elsewhere
// shows its actual value and not the text last typed.
std::string TctoEditUnbounded::GetText() const {
    return FilterText(*fFrame, *fFilterFieldDef);
}

std::string TctoEditUnbounded::GetExtraAttributes() const {
    // Key code 13 is Enter. The script points the form at the update item before submitting, and
    // "return false" stops the browser's own submit on Enter, which would press a button of the
    // form instead.
    return " onkeypress=\"if (event.keyCode == 13) { document.form.action='?WI=" +
           fUpdateItem->WebIdentifier() + "'; document.form.submit(); return false; } \"";
}

// ---- the bar --------------------------------------------------------------------------

void BuildFrameBar(TcwiBaseFrame& aFrame) {
    // A frame without a bar or a web dataset gets no output at all; this return comes before the
    // first TextInc, so the indentation stays even.
    TcBaseFrameFrameBar* bar = aFrame.Handler().FrameBar();
    TcWebMetaDataset* web = aFrame.WebMDS();
    if (!bar || !web) return;
    TcFrameBarDef& def = bar->Def();
    TcMetadataset& mds = web->Dataset();
    TcBaseWebSession& session = aFrame.Session();
    const bool dutch = Dutch(session);
    TcTableGenerator& tg = aFrame.TGMain();
    TcSpaces& spaces = tg.Spaces();
    TcStyleGuideWeb& sg = session.WebSG();
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"framebar\">");

    // Leaves its div open and returns the combo, so the caller can add items and set the width;
    // each use must end with close(). The identifier is set here because the update items copy it
    // in their constructors, which run afterwards.
    const auto choice = [&](const char* aClass, const std::string& aLabel, const std::string& aName,
                            std::function<std::string()> aSelected) -> TctoBaseCombo& {
        tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"" + aClass + "\">");
        Label(tg, aLabel);
        tg.Make<TctoIndent>();
        auto& combo = tg.Make<TctoFrameBarCombo>(*web, aFrame, std::move(aSelected));
        combo.fIdentifier = aName;
        combo.SubmitOnChange = true;
        return combo;
    };
    const auto close = [&] {
        tg.Make<TctoNewLine>();
        tg.Make<TctoEcho>(spaces.DecText() + "</div>");
    };
    // Takes the width from the longest entry, so it has to run after the items are added: entries
    // of 4 and 8 characters give 8 for EditWidthEm.
    const auto widthOf = [&](TctoBaseCombo& aCombo, float aCharWidth) {
        size_t longest = 0;
        for (int32_t i = 0; i < aCombo.CustomItems().Count(); ++i)
            longest = std::max(longest, aCombo.CustomItems().GetItem(i).DisplayValue.size());
        aCombo.SetWidth(sg.EditWidthEm(static_cast<int>(longest), 1, aCharWidth));
    };

    if (!def.OrderByDefs().empty()) {
        // The definition's index serves as the key, and PostedIndex turns it back into one. The
        // selection is found by comparing clauses without regard to case; the first match wins,
        // and an order that fits no definition selects nothing.
        TctoBaseCombo& combo = choice("orderby", StripHotkey(dutch ? "S&ortering:" : "S&ort by:"),
                                      kOrderByName, [&def, &mds]() -> std::string {
                                          for (size_t i = 0; i < def.OrderByDefs().size(); ++i)
                                              if (SameText(def.OrderByDefs()[i]->Clause(), mds.BaseOrderBy()))
                                                  return IntToStr(static_cast<int32_t>(i));
                                          return {};
                                      });
        for (size_t i = 0; i < def.OrderByDefs().size(); ++i)
            combo.CustomItems().AddItem(IntToStr(static_cast<int32_t>(i)), def.OrderByDefs()[i]->Name(),
                                        true);
        widthOf(combo, sg.EditCharWidth());
        combo.SetUpdateItem(NewWebItem<TctoComboUpdateItemFrameBarOrderBy>(combo, &aFrame, session));
        close();
    }
    if (!def.FieldListDefs().empty()) {
        // Compares addresses, not names, so two lists with the same name stay apart. When the
        // active list is not among the definitions, the first one, "0", shows as selected.
        TctoBaseCombo& combo = choice("fieldlist", StripHotkey(dutch ? "&Velden:" : "&Fields:"),
                                      kFieldListName, [&def, bar]() -> std::string {
                                          for (size_t i = 0; i < def.FieldListDefs().size(); ++i)
                                              if (def.FieldListDefs()[i].get() == bar->ActiveFieldListDef())
                                                  return IntToStr(static_cast<int32_t>(i));
                                          return "0";
                                      });
        for (size_t i = 0; i < def.FieldListDefs().size(); ++i)
            combo.CustomItems().AddItem(IntToStr(static_cast<int32_t>(i)), def.FieldListDefs()[i]->Name(),
                                        true);
        widthOf(combo, sg.EditCharWidth());
        combo.SetUpdateItem(NewWebItem<TctoComboUpdateItemFrameBarFieldList>(combo, &aFrame, session));
        close();
    }
    const auto& filters = def.FilterFieldDefs();
    for (size_t i = 0; i < filters.size(); ++i) {
        TcFilterFieldDef& filter = *filters[i];
        // A column is needed for everything but custom options, which bring their own values.
        // Further down, column may therefore be null only when options is true.
        TcColumnInfo* column = mds.FindColumnByFieldName(filter.FieldName());
        const bool options = filter.Type_() == TFilterFieldDefType::ffdCustomOptions;
        if (!column && !options)
            RaiseDeveloperErrorFmt("Filterfield %s not found in dataset.", {filter.FieldName()});
        // The definition's own name goes before the column's short name, then the column's name;
        // without a column the field name is left.
        std::string label =
            column ? (column->ShortName.empty() ? column->Name : column->ShortName) : filter.FieldName();
        if (!filter.Name().empty()) label = filter.Name();
        // Done before the control is made and before UpdateMDS at the end, so the page and the
        // data start from the same value. A filter that already has a value keeps it when the bar
        // is rebuilt.
        if (filter.fValue.empty() && !filter.InitialValue().empty()) filter.fValue = filter.InitialValue();
        // The frame's identifier and the filter's position keep the names apart when several
        // frames stand in one form: the second filter of a frame ORDERS posts as
        // "FilterField_ORDERS_1".
        const std::string name =
            "FilterField_" + aFrame.FrameDef().Identifier() + "_" + IntToStr(static_cast<int32_t>(i));
        const float charWidth =
            column ? sg.AdjustCharWidth(column->Datatype, column->EditFormat) : sg.EditCharWidth();
        TcColumnInfoWeb* columnWeb = column ? &web->Column(*column) : nullptr;
        // Custom options and columns with a lookup that is not suppressed get a combo; the others
        // get a text edit. In that last branch column is certainly set, so it can be dereferenced
        // there.
        if (options || (column && column->CachedQueryLookup() && !column->SuppressLookup)) {
            TctoBaseCombo& combo =
                choice("filterfield", label + ":", name, [&filter]() { return filter.fValue; });
            // An empty fValue is a normal state of a filter, so the list needs an entry for it
            // besides the real values.
            combo.RequireNullValueOption = true;
            if (options) {
                // The name is both key and text, so fValue holds the option's name itself.
                for (const TcFilterFieldDefOption& option : filter.Options())
                    combo.CustomItems().AddItem(option.Name, option.Name, true);
            } else {
                // the lookup's values, so that the filter posts a key
                TcCachedQueryLookup& lookup = *column->CachedQueryLookup();
                TcVorTransaction& ct = mds.CT();
                // The items are read right after this call, so the values have to be loaded first.
                // The dataset's transaction is passed only if there is one; otherwise the lookup
                // gets null.
                lookup.InitializeValues(ct.HasTA() ? &ct.TA() : nullptr);
                for (int32_t k = 0; k < lookup.Items().Count(); ++k) {
                    const TcCachedQueryLookupItem& item = lookup.Items().GetItem(k);
                    combo.CustomItems().AddItem(item.KeyValue, item.DisplayText(), true);
                }
            }
            widthOf(combo, charWidth);
            combo.SetUpdateItem(
                NewWebItem<TctoComboUpdateItemFrameBarFilterField>(combo, &aFrame, session, filter));
        } else {
            // Opens the same kind of div as choice does, but without a combo, so the close()
            // shared by both branches fits here too.
            tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"filterfield\">");
            Label(tg, label + ":");
            tg.Make<TctoIndent>();
            const double width = sg.EditWidthEm(mds.EditDisplayLength(*column), 0, charWidth);
            // The edit makes its own update item in its constructor, so no SetUpdateItem follows
            // as it does for the combos.
            tg.Make<TctoEditUnbounded>(*web, columnWeb, aFrame, filter, name, width);
        }
        close();
    }
    // (not while a record is edited: the re-open would drop its changes)
    if (!filters.empty() && !mds.InEditMode()) bar->UpdateMDS();
    // Ends the div opened before the first control and brings the indentation back to where the
    // bar began.
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
    tg.Make<TctoLineBreak>();
}

} // namespace vor
