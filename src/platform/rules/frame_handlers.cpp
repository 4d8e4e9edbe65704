/*
 * Implements the frame handlers that work on a frame's dataset without a window, and picks the
 * handler for a frame's type. Choice frames read and write their options through the
 * field-or-variable pair of the dataset handler, which prefers a dataset field and falls back to
 * the owner's variables. Selection frames keep a list of record keys next to the dataset, while
 * the up/down frame walks the dataset and updates its table directly. MakeFrameHandler and
 * FrameHandlerScriptClass switch over the same frame types, so a new kind has to be added to both.
 */
#include "platform/rules/frame_handlers.hpp"

#include <map>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "db/query.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/dataset_rules.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

TcMetadataset& TcDatasetFrameHandler::Metadataset() const {
    TcDatasetDef* def = BaseFrameDef().DatasetDef();
    if (!def || !def->Dataset()) RaiseDeveloperErrorFmt("Frame %s has no dataset.", {Identifier()});
    return *def->Dataset();
}

// Answers null instead of raising when the frame has no dataset, which lets the two callers below
// fall back to a variable.
TField* TcDatasetFrameHandler::Field(const std::string& aIdentifier) const {
    TcDatasetDef* def = BaseFrameDef().DatasetDef();
    TcMetadataset* mds = def ? def->Dataset() : nullptr;
    return mds && mds->Dataset() ? mds->FindField(aIdentifier) : nullptr;
}

std::string TcDatasetFrameHandler::GetFieldOrVariableValue(const std::string& aIdentifier) const {
    TField* field = Field(aIdentifier);
    // A field of a closed dataset does not count here: the value then comes from the owner's
    // variable.
    if (field && Metadataset().Active()) return field->AsString();
    return Owner().Variables().ByName(aIdentifier).AsString();
}

void TcDatasetFrameHandler::SetFieldOrVariableValue(const std::string& aIdentifier,
                                                    const std::string& aValue) {
    if (TField* field = Field(aIdentifier)) {
        TcMetadataset& mds = Metadataset();
        // On a closed dataset the value is dropped, not redirected to a variable of the same name.
        if (!mds.Active()) return;
        if (!mds.InEditMode()) mds.Edit();
        field->SetAsString(aValue);
        return;
    }
    Owner().Variables().AddOrUpdate(aIdentifier, aValue);
}

// ---- choices ------------------------------------------------------------------

TcChoiceFrameHandler::TcChoiceFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcDatasetFrameHandler(aOwner, aBaseFrameDef) {
    // With no options the loop body never runs, so front() is not reached and the frame counts as
    // single choice. Identifiers that differ only in case count as one.
    const auto& options = aBaseFrameDef.OptionDefs();
    for (const auto& option : options)
        if (!SameText(option->Identifier(), options.front()->Identifier())) fMultipleChoice = true;
}

TcOptionDef& TcChoiceFrameHandler::GetOption(const std::string& aIdentifier,
                                             const std::string& aCheckedValue) const {
    // An empty checked value matches any option of the identifier, so among several radio buttons
    // the first one is returned.
    for (const auto& option : BaseFrameDef().OptionDefs())
        if (SameText(option->Identifier(), aIdentifier) &&
            (aCheckedValue.empty() || option->CheckedValue() == aCheckedValue))
            return *option;
    RaiseDeveloperErrorFmt("Option %s not found.", {aIdentifier});
}

bool TcChoiceFrameHandler::OptionSelected(TcOptionDef& aOption) const {
    return GetFieldOrVariableValue(aOption.Identifier()) == aOption.CheckedValue();
}

void TcChoiceFrameHandler::SelectOption(TcOptionDef& aOption, bool aSelect) {
    SetFieldOrVariableValue(aOption.Identifier(),
                            aSelect ? aOption.CheckedValue() : aOption.UncheckedValue());
}

void TcChoiceFrameHandler::Init() {
    // For radio buttons with checked values A and B, a default of B writes only B. Without a
    // default, the field or variable decides, and its matching value is written back.
    const std::string defaultOption = BaseFrameDef().GetStringAttribute(TcBaseFrameDef::idxDefaultOption);
    for (const auto& option : BaseFrameDef().OptionDefs()) {
        const bool selected =
            option->CheckedValue() ==
            (defaultOption.empty() ? GetFieldOrVariableValue(option->Identifier()) : defaultOption);
        if (selected || fMultipleChoice) SelectOption(*option, selected);
    }
}

// ---- selection ----------------------------------------------------------------

TcSelectionFrameHandler::TcSelectionFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcDatasetFrameHandler(aOwner, aBaseFrameDef) {
    // The clearing rule is added only if the frame definition already has its dataset when the
    // handler is constructed.
    if (TcDatasetDef* def = aBaseFrameDef.DatasetDef())
        if (TcMetadataset* mds = def->Dataset())
            mds->Rules().Add(drAfterOpen, rpHighest, TcEmptyMethod([this] { fSelectedRecords.Clear(); }));
}

bool TcSelectionFrameHandler::CurrentRecordIsSelected() const {
    return fSelectedRecords.IndexOf(Metadataset().KeyValue()) >= 0;
}

void TcSelectionFrameHandler::SelectCurrentRecord() {
    const std::string key = Metadataset().KeyValue();
    // This return comes before the clearing below, so selecting the already selected record again
    // leaves the list as it is.
    if (key.empty() || fSelectedRecords.IndexOf(key) >= 0) return;
    // In a frame limited to one record, a list holding key 10 becomes just 20 when record 20 is
    // selected.
    if (!BaseFrameDef().MultiSelect() || BaseFrameDef().SelectionMaxRecords() == 1) fSelectedRecords.Clear();
    fSelectedRecords.Add(key);
}

void TcSelectionFrameHandler::UnSelectCurrentRecord() {
    const int index = fSelectedRecords.IndexOf(Metadataset().KeyValue());
    if (index >= 0) fSelectedRecords.Delete(index);
}

// ---- renumbering ---------------------------------------------------------------

namespace {

// Table and column names cannot be bound as query parameters, so they are put into the SQL text
// and checked here first. The reference returned is the argument itself, usable only as long as
// that string lives.
const std::string& CheckedName(const std::string& aName) {
    if (!IsValidObjectName(aName))
        RaiseInternalErrorFmt("TcUpDownFrameHandler.MakeSequential", "Invalid object name %s.", {aName});
    return aName;
}

} // namespace

void TcUpDownFrameHandler::MakeSequential() {
    TcMetadataset& mds = Metadataset();
    if (mds.Readonly() || !mds.MainTable() || !mds.KeyColumn())
        RaiseInternalError("TcUpDownFrameHandler.MakeSequential", "Dataset readonly");
    const std::string sequenceField = BaseFrameDef().SequenceField();
    const std::string masterField = BaseFrameDef().GetStringAttribute(TcBaseFrameDef::idxSequenceMasterField);
    const std::string orderBy = BaseFrameDef().DatasetDef()->GetStringAttribute(TcDatasetDef::idxOrderBy);
    // A descending order is walked from the last row to the first, so number 1 goes to the bottom
    // row and the displayed order is kept. Rows shown as 5, 3, 1 become 3, 2, 1.
    const bool ascending = LowerCase(orderBy).find(LowerCase(sequenceField) + " desc") == std::string::npos;
    const std::string sql = Format("UPDATE %s SET %s=:Sequence WHERE %s=:KeyValue",
                                   {CheckedName(mds.MainTable()->Identifier), CheckedName(sequenceField),
                                    CheckedName(mds.KeyColumn()->Identifier)});

    TDataSet& dataset = *mds.Dataset();
    // The earlier setting is remembered because rules may already be delayed by the caller; both
    // exits restore it rather than switching the delay off.
    const bool delayed = mds.DelayRules();
    // Taken before the walk moves the cursor, so that LocateKey can return to this row afterwards.
    const std::string current = mds.KeyValue();
    dataset.DisableControls();
    mds.SetDelayRules(true);
    bool changed = false;
    try {
        // Counters are kept per master value for the whole walk, so the rows of one master need
        // not be adjacent: masters A, B, A get 1, 1, 2. Without a master field all rows share one
        // counter.
        std::map<std::string, int32_t> counters; // per master value
        auto query = mds.CT().CreateQry(sql);
        ascending ? mds.First() : mds.Last();
        while (ascending ? !mds.Eof() : !mds.Bof()) {
            int32_t& counter =
                counters[masterField.empty() ? std::string() : mds.FieldByNameAsString(masterField)];
            ++counter;
            TField& sequence = mds.FieldByName(sequenceField);
            // Rows numbered 1, 2, 4 cause a single update, of the third row to 3. A null is tested
            // separately so that it is always replaced by a number.
            if (sequence.IsNull() || sequence.AsInteger() != counter) {
                query->ParamByName("Sequence").SetAsInteger(counter);
                query->ParamByName("KeyValue").SetAsString(mds.KeyValue());
                query->Execute();
                changed = true;
            }
            ascending ? mds.Next() : mds.Prior();
        }
        if (changed) {
            // Without AutoCommit the updates stay uncommitted in the current transaction.
            if (mds.AutoCommit) mds.CT().CommitRetaining();
            // The updates went through a separate query and not through the dataset's fields,
            // hence the Open after a change.
            mds.Open();
        }
        mds.LocateKey(current);
    } catch (...) {
        // Restores the rule delay and the controls only; updates already executed are not rolled
        // back here.
        mds.SetDelayRules(delayed);
        dataset.EnableControls();
        throw;
    }
    mds.SetDelayRules(delayed);
    dataset.EnableControls();
}

// ---- kinds -------------------------------------------------------------------------

std::unique_ptr<TcFrameHandler> MakeFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef) {
    switch (aBaseFrameDef.Type_()) {
    case TFrameType::ftSelection:
        return std::make_unique<TcSelectionFrameHandler>(aOwner, aBaseFrameDef);
    case TFrameType::ftStatusView:
        return std::make_unique<TcStatusViewFrameHandler>(aOwner, aBaseFrameDef);
    case TFrameType::ftUpDown:
        return std::make_unique<TcUpDownFrameHandler>(aOwner, aBaseFrameDef);
    case TFrameType::ftChoice:
        return std::make_unique<TcChoiceFrameHandler>(aOwner, aBaseFrameDef);
    default:
        return std::make_unique<TcFrameHandler>(aOwner, aBaseFrameDef);
    }
}

// The page flag matters only for the four named kinds: an up/down frame gives "TcUpDownPage" as a
// page, while any other type gives "TcFrameHandler" either way.
std::string FrameHandlerScriptClass(const TcBaseFrameDef& aBaseFrameDef, bool aPage) {
    const char* kind = nullptr;
    switch (aBaseFrameDef.Type_()) {
    case TFrameType::ftSelection:
        kind = "Selection";
        break;
    case TFrameType::ftStatusView:
        kind = "StatusView";
        break;
    case TFrameType::ftUpDown:
        kind = "UpDown";
        break;
    case TFrameType::ftChoice:
        kind = "Choice";
        break;
    default:
        return "TcFrameHandler";
    }
    return std::string("Tc") + kind + (aPage ? "Page" : "FrameHandler");
}

} // namespace vor
