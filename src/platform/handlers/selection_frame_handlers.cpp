/*
 * Implements three page handlers that turn a user's pick into state the wizard can act on. The
 * search page ties a filter definition to its own lifetime and lets its frame decide which page
 * Next leads to. The choice page keeps no selection of its own: it writes option values into
 * fields or variables and reads them back to see what is selected. The selection page holds a list
 * of key values, passes its own changes through SelectedRecordsChange, and reconciles the list
 * with the data set on activation and on leaving forward.
 */
#include "platform/handlers/selection_frame_handlers.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Gives an empty string without a data set or main table, so message texts can be built without a
// null check.
std::string TableName(const TcMetadataset* aMDS) {
    return aMDS && aMDS->MainTable() ? aMDS->MainTable()->Name : std::string();
}

} // namespace

// ------------------------------------------------------------------ search

TcSearchFrameHandler::TcSearchFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    BuildFieldList();
    // Leaving here keeps fFilterID at -1, which the destructor reads as nothing to remove.
    if (!fMDS || !Session().CacheDB()) return;
    TStringList columns;
    for (TcColumnInfo* column : fFieldList)
        if (column) columns.AddObject(column->Fieldname, column);
    // The last two arguments receive the filter's id and whether it is temporary; the destructor
    // relies on both.
    GetFilterOrCreateFilterForMDS(&aOwner, *fMDS, &columns, fFilterIsTempFilter, fFilterID);
}

TcSearchFrameHandler::~TcSearchFrameHandler() {
    if (fFilterID < 0 || !fFilterIsTempFilter) return;
    // An exception leaving a destructor would end the program, so a failed removal is handed to
    // the session instead.
    try {
        DestroyFilterDefinition(Owner().CT(), fFilterID);
    } catch (const std::exception& e) {
        Session().HandleException(e);
    }
}

// Null when there is no frame yet or the frame cannot search; callers have to test for it.
ISearchFrame* TcSearchFrameHandler::GetSearchFrame() const {
    return dynamic_cast<ISearchFrame*>(GetFrame());
}

void TcSearchFrameHandler::Init() {
    TcBaseFrameHandler::Init();
    fOnNextContainer = [this](TcBaseFrameHandler*& aNewHandler) { SearchNext(aNewHandler); };
    fOnNextUpdateContainer = [this](bool& aState, bool& aCacheState) {
        SearchNextUpdate(aState, aCacheState);
    };
}

void TcSearchFrameHandler::SearchNextUpdate(bool& aState, bool& aCacheState) {
    aState = fAdvancedSearch || GetSearchFrame() != nullptr;
    aCacheState = false;
}

// The candidate starts as the page the caller asked for, or as this handler when none was given.
// The frame may replace it, or clear it to report that nothing was found.
void TcSearchFrameHandler::SearchNext(TcBaseFrameHandler*& aNewHandler) {
    const bool targetGiven = aNewHandler != nullptr;
    TcBaseFrameHandler* candidate = aNewHandler ? aNewHandler : this;
    if (ISearchFrame* frame = GetSearchFrame()) {
        if (fAdvancedSearch)
            frame->AdvancedSearch(candidate);
        else
            frame->EmbeddedSearch(candidate);
    } else {
        candidate = nullptr; // nothing searched, nothing found
    }
    // Reset before the abort below, so an advanced search without result does not make the
    // following Next advanced too.
    fAdvancedSearch = false;
    if (!candidate) throw EAbort();
    // Without a given target, a candidate that is still this handler means the search named no
    // other page. aNewHandler then stays null rather than pointing back to the current page.
    if (candidate != this || targetGiven) aNewHandler = candidate;
}

// ------------------------------------------------------------------ choice

TcChoiceFrameHandler::TcChoiceFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    // One identifier that differs from the first, ignoring case, makes the page multiple choice:
    // "Size" and "size" stay a single choice, "Size" and "Colour" do not. With no options the loop
    // body never runs, so front() is not called on an empty list.
    const auto& options = aBaseFrameDef.OptionDefs();
    for (const auto& option : options)
        if (!SameText(option->Identifier(), options.front()->Identifier())) fMultipleChoice = true;
}

// Identifiers match in any case, but the checked value must match exactly. An empty checked value
// accepts the first option with the identifier.
TcOptionDef& TcChoiceFrameHandler::GetOption(const std::string& aIdentifier,
                                             const std::string& aCheckedValue) const {
    for (const auto& option : BaseFrameDef().OptionDefs())
        if (SameText(option->Identifier(), aIdentifier) &&
            (aCheckedValue.empty() || option->CheckedValue() == aCheckedValue))
            return *option;
    RaiseDeveloperErrorFmt("Option %s not found.", {aIdentifier});
}

bool TcChoiceFrameHandler::OptionSelected(TcOptionDef& aOption) const {
    return GetFieldOrVariableValue(aOption.Identifier()) == aOption.CheckedValue();
}

bool TcChoiceFrameHandler::OptionSelected(const std::string& aIdentifier,
                                          const std::string& aCheckedValue) const {
    return OptionSelected(GetOption(aIdentifier, aCheckedValue));
}

// Deselecting also writes a value. Options that share an identifier share its storage, so
// deselecting one overwrites whatever a sibling stored there.
void TcChoiceFrameHandler::SelectOption(TcOptionDef& aOption, bool aSelect) {
    SetFieldOrVariableValue(aOption.Identifier(),
                            aSelect ? aOption.CheckedValue() : aOption.UncheckedValue());
    if (auto* frame = dynamic_cast<IChoiceFrame*>(GetFrame())) frame->UpdateInterface();
}

void TcChoiceFrameHandler::SelectOption(const std::string& aIdentifier, const std::string& aCheckedValue,
                                        bool aSelect) {
    SelectOption(GetOption(aIdentifier, aCheckedValue), aSelect);
}

void TcChoiceFrameHandler::Init() {
    TcBaseFrameHandler::Init();
    const std::string defaultOption = BaseFrameDef().GetStringAttribute(TcBaseFrameDef::idxDefaultOption);
    for (const auto& option : BaseFrameDef().OptionDefs()) {
        // A default is compared with the checked value, not with the identifier, and takes
        // precedence over the stored values.
        const bool selected =
            option->CheckedValue() ==
            (defaultOption.empty() ? GetFieldOrVariableValue(option->Identifier()) : defaultOption);
        // Check boxes are written in both states so each variable gets a defined value. For a
        // single choice only the match is written: with options A and B and default A, also
        // deselecting B would replace the A just stored.
        if (selected || fMultipleChoice) SelectOption(*option, selected);
    }
}

void TcChoiceFrameHandler::CheckChoiceMade(bool aDirectionIsForward) const {
    // Going back needs no choice, and check boxes may all stay empty.
    if (!aDirectionIsForward || fMultipleChoice) return;
    for (const auto& option : BaseFrameDef().OptionDefs())
        if (OptionSelected(*option)) return;
    RaiseUserError(Session().Language() == lNL ? "Maak s.v.p. een keuze." : "Please make a choice.");
}

void TcChoiceFrameHandler::DeactivateFrame(TcBaseFrameHandler*& aNewFrameHandler, bool aDirectionIsForward) {
    // Checked before the inherited step, so the error keeps the user on this page.
    CheckChoiceMade(aDirectionIsForward);
    TcBaseFrameHandler::DeactivateFrame(aNewFrameHandler, aDirectionIsForward);
}

// ------------------------------------------------------------------ selection

TcSelectionFrameHandler::TcSelectionFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    BuildFieldList();
    if (fMDS)
        fMDS->Rules().Add(drAfterOpen, rpHighest, TcEmptyMethod([this] {
                              // Clears the keys of the previous open and notifies the frame, which
                              // would otherwise still show them as selected.
                              fSelectedRecords.Clear();
                              SelectedRecordsChange();
                          }));
}

// Call this after every change to the list: it enforces at most one key without multi selection
// and refreshes the frame. Code that edits the list through SelectedRecords() bypasses both.
void TcSelectionFrameHandler::SelectedRecordsChange() {
    if (!BaseFrameDef().MultiSelect() && fSelectedRecords.Count() > 1)
        RaiseInternalError("TcSelectionFrameHandler.SelectedRecordsChange",
                           "Non multi selection has multiple records.");
    if (auto* frame = dynamic_cast<ISelectionFrame*>(GetFrame())) frame->UpdateInterface();
}

bool TcSelectionFrameHandler::CurrentRecordIsSelected() const {
    return fSelectedRecords.IndexOf(Metadataset().KeyValue()) >= 0;
}

void TcSelectionFrameHandler::ToggleCurrentRecordSelection() {
    CurrentRecordIsSelected() ? UnSelectCurrentRecord() : SelectCurrentRecord();
}

// A row without a key cannot be selected, and selecting a row twice changes nothing. Where only
// one record is allowed the old key goes first: with 12 selected, picking 15 leaves just 15.
void TcSelectionFrameHandler::SelectCurrentRecord() {
    const std::string key = Metadataset().KeyValue();
    if (key.empty() || fSelectedRecords.IndexOf(key) >= 0) return;
    if (!BaseFrameDef().MultiSelect() || BaseFrameDef().SelectionMaxRecords() == 1) fSelectedRecords.Clear();
    fSelectedRecords.Add(key);
    SelectedRecordsChange();
}

void TcSelectionFrameHandler::UnSelectCurrentRecord() {
    const int index = fSelectedRecords.IndexOf(Metadataset().KeyValue());
    if (index < 0) return;
    fSelectedRecords.Delete(index);
    SelectedRecordsChange();
}

void TcSelectionFrameHandler::ActivateFrame(TcBaseFrameHandler*& aNewFrameHandler) {
    TcBaseFrameHandler::ActivateFrame(aNewFrameHandler);
    if (!fMDS || !fMDS->Active() || fSelectedRecords.Count() == 0) return;
    const std::string current = fMDS->KeyValue();
    bool dropped = false;
    // Runs from the end because Delete shifts the later entries down; a forward loop would skip
    // the key after each deleted one.
    for (int i = fSelectedRecords.Count() - 1; i >= 0; --i)
        if (!fMDS->LocateKey(fSelectedRecords[i])) {
            fSelectedRecords.Delete(i);
            dropped = true;
        }
    // LocateKey moves the data set's cursor, so the row the user was on is found again after the
    // checks.
    if (!current.empty()) fMDS->LocateKey(current);
    if (dropped) SelectedRecordsChange();
}

void TcSelectionFrameHandler::DeactivateFrame(TcBaseFrameHandler*& aNewFrameHandler,
                                              bool aDirectionIsForward) {
    if (aDirectionIsForward && fMDS) {
        // Must come before the required check, so that a single selection page can be left without
        // an explicit pick. A row with an empty key adds nothing, and a required selection then
        // still fails.
        if (!BaseFrameDef().MultiSelect() && fMDS->Active() && !CurrentRecordIsSelected())
            SelectCurrentRecord();
        if (BaseFrameDef().RequireSelection() && fSelectedRecords.Count() == 0) {
            // The error is attached to the first usable column; it stays null if the field list
            // has none.
            TcColumnInfo* first = nullptr;
            for (TcColumnInfo* column : fFieldList)
                if (column && !first) first = column;
            const std::string table = TableName(fMDS);
            fMDS->FieldError(first, Session().Language() == lNL ? "U heeft geen " + table + " geselecteerd."
                                                                : "You did not select a " + table + ".");
        }
    }
    TcBaseFrameHandler::DeactivateFrame(aNewFrameHandler, aDirectionIsForward);
}

} // namespace vor
