/*
 * Extends the selection frame with deadline states, cell colours and position keeping. The
 * constructor checks which columns exist and registers rules on the data set: after an open the
 * fields are looked up and the position is restored, before a close the position is remembered and
 * the row caches are emptied. ActionLimit and StageLimit pass their deadlines to Derive, and
 * SetColorForField turns the resulting states into colours. ActivateFrame closes and reopens stale
 * data, so these rules run before the inherited activation looks at the selection.
 */
#include "platform/handlers/status_view_frame_handler.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Used when the registry value is absent or not a whole number.
constexpr int kDefaultRefreshDelayMinutes = 5;

bool HasColumn(const TcMetadataset* aMDS, const char* aName) {
    return aMDS && aMDS->FindColumnByFieldName(aName);
}

} // namespace

TcStatusViewFrameHandler::TcStatusViewFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcSelectionFrameHandler(aOwner, aBaseFrameDef), fNow([] { return Now(); }) {
    // A limit counts only when all its columns exist, the displayed days as well as the deadlines.
    // These flags come from the column definitions; the field pointers stay null until the first
    // open.
    fHasActionLimit = HasColumn(fMDS, "Days_Action") && HasColumn(fMDS, "Deadline_Action");
    fHasStageLimit = HasColumn(fMDS, "Days_Stage") && HasColumn(fMDS, "Deadline_Stage1") &&
                     HasColumn(fMDS, "Deadline_Stage2");
    const std::string priority = aBaseFrameDef.GetStringAttribute(TcBaseFrameDef::idxPriorityField);
    // A configured name that matches no column is an error, also when there is no data set at all.
    // Leaving the attribute empty simply turns the feature off.
    if (!priority.empty() && !(fMDS && fMDS->FindColumnByFieldName(priority)))
        RaiseDeveloperErrorFmt("Priority field %s not found.", {priority});
    ffldPriorityValue = aBaseFrameDef.GetStringAttribute(TcBaseFrameDef::idxPriorityFieldValue);
    const std::string moment = aBaseFrameDef.GetStringAttribute(TcBaseFrameDef::idxDateTimeActionField);
    if (!moment.empty() && !(fMDS && fMDS->FindColumnByFieldName(moment)))
        RaiseDeveloperErrorFmt("DateTime Action field %s not found.", {moment});
    int minutes = kDefaultRefreshDelayMinutes;
    // A failed parse sets the default again, so the result does not depend on what the attempt
    // left in minutes.
    if (!TryStrToInt(Trim(Session().GetRegistryValue("COMMON", "RefreshStatusViewsDelayMinutes")), minutes))
        minutes = kDefaultRefreshDelayMinutes;
    // TDateTime counts in days and a day has 1440 minutes, so 5 minutes become about 0.00347.
    fActivateRefreshDelay = minutes / 1440.0;
    if (!fMDS) return;
    TcDatasetRules& rules = fMDS->Rules();
    rules.Add(drAfterScroll, rpMeta, TcEmptyMethod([this] { fFetchedLast = fFetchedLast || fMDS->Eof(); }));
    // The two names are captured by value because they are locals of the constructor, while the
    // rule runs at every later open. Looking the fields up each time keeps the pointers in step
    // with the data set as it was last opened.
    rules.Add(drAfterOpen, rpHighest, TcEmptyMethod([this, priority, moment] {
                  auto field = [this](const char* aName) { return fMDS->FindField(aName); };
                  ffldDays_Action = field("Days_Action");
                  ffldDays_Stage = field("Days_Stage");
                  ffldDeadline_Action = field("Deadline_Action");
                  ffldDeadline_Stage1 = field("Deadline_Stage1");
                  ffldDeadline_Stage2 = field("Deadline_Stage2");
                  ffldPriority = priority.empty() ? nullptr : fMDS->FindField(priority);
                  ffldDateTimeAction = moment.empty() ? nullptr : fMDS->FindField(moment);
                  RestorePosition();
              }));
    // Has to run before the close, while the rows can still be read.
    rules.Add(drBeforeClose, rpLow, TcEmptyMethod([this] { RememberPosition(); }));
}

IStatusViewFrame* TcStatusViewFrameHandler::GetStatusViewFrame() const {
    return dynamic_cast<IStatusViewFrame*>(GetFrame());
}

// Returns the state for one row and stores it in the given cache, where -1 means not derived yet.
// Undetermined is 0 and therefore a cached result like the others. A null aSecond selects the rule
// for a single deadline.
int TcStatusViewFrameHandler::Derive(std::vector<int>& aCache, TField* aFirst, TField* aSecond) {
    // A grid painting another row makes the fields read that row.
    const int readRow = fMDS->Dataset()->ReadRow();
    // ReadRow counts from 0 and is negative when no row is being painted; RecNo counts from 1.
    // Painting row 4 thus gives row 5, stored at index 4.
    const int row = readRow >= 0 ? readRow + 1 : fMDS->RecNo();
    if (row <= 0) return lsUndetermined;
    if (aCache.size() < static_cast<size_t>(row)) aCache.resize(static_cast<size_t>(row), -1);
    int& entry = aCache[static_cast<size_t>(row) - 1];
    if (entry != -1) return entry;
    // The row's own action moment, when filled in, replaces the clock, so such a row is judged by
    // that moment and not by the time of viewing.
    const TDateTime reference =
        ffldDateTimeAction && !ffldDateTimeAction->IsNull() ? ffldDateTimeAction->AsDateTime() : fNow();
    const bool firstSet = aFirst && !aFirst->IsNull();
    if (!aSecond) { // one deadline
        entry = !firstSet ? lsUndetermined : reference <= aFirst->AsDateTime() ? lsOK : lsWrong;
    } else {
        // The second deadline is decisive: without it the state is undetermined even if the first
        // is set. With only the second there is no warning stage.
        const bool secondSet = !aSecond->IsNull();
        if (!secondSet)
            entry = lsUndetermined;
        else if (!firstSet)
            entry = reference <= aSecond->AsDateTime() ? lsOK : lsWrong;
        else
            entry = reference <= aFirst->AsDateTime()    ? lsOK
                    : reference <= aSecond->AsDateTime() ? lsWarning
                                                         : lsWrong;
    }
    return entry;
}

int TcStatusViewFrameHandler::ActionLimit() {
    return fHasActionLimit && ffldDeadline_Action ? Derive(fActionLimits, ffldDeadline_Action, nullptr)
                                                  : lsUndetermined;
}

int TcStatusViewFrameHandler::StageLimit() {
    return fHasStageLimit && ffldDeadline_Stage2
               ? Derive(fStageLimits, ffldDeadline_Stage1, ffldDeadline_Stage2)
               : lsUndetermined;
}

std::string TcStatusViewFrameHandler::LimitColorName(int aState) {
    switch (aState) {
    case lsOK:
        return "LIMIT_OK";
    case lsWarning:
        return "LIMIT_WARNING";
    case lsWrong:
        return "LIMIT_WRONG";
    default:
        return "LIMIT_UNKNOWN";
    }
}

// A configured value must match the field's text exactly. Without one, a text column marks
// priority with J or Y, and other columns with a number above zero, so null is no priority.
bool TcStatusViewFrameHandler::IsPriorityRow() const {
    if (!ffldPriority) return false;
    const std::string text = ffldPriority->AsString();
    if (!ffldPriorityValue.empty()) return text == ffldPriorityValue;
    const TcColumnInfo* column = fMDS->FindColumnByFieldName(ffldPriority->FieldName);
    if (column && IsTextDatatype(column->Datatype)) return text == "J" || text == "Y";
    return !ffldPriority->IsNull() && ffldPriority->AsInteger() > 0;
}

void TcStatusViewFrameHandler::SetColorForField(TField& aField, bool aHighlight,
                                                std::string& aColorIdentifier, TColor* aFont,
                                                TColor* aBrush) {
    aColorIdentifier.clear();
    // Plug-ins go first, and the first one that reports the cell as handled ends the method,
    // skipping the built-in colours.
    for (const auto& plugin : Plugins())
        if (auto* colouring = dynamic_cast<IStatusViewCellColouring*>(plugin.get()))
            if (colouring->SetColorForField(aField, aHighlight, aColorIdentifier, aFont, aBrush)) return;
    auto paint = [&](TColor aColor) {
        if (aHighlight && aFont)
            *aFont = aColor;
        else if (!aHighlight && aBrush)
            *aBrush = aColor;
    };
    // -1 means the cell is not a limit cell, which is different from a limit cell whose state is
    // undetermined.
    int state = -1;
    if (fHasActionLimit && &aField == ffldDays_Action)
        state = ActionLimit();
    else if (fHasStageLimit && &aField == ffldDays_Stage)
        state = StageLimit();
    if (state >= 0) {
        // An undetermined limit cell keeps its normal look and does not fall through to the
        // priority colour, even on a priority row.
        if (state == lsUndetermined) return;
        paint(fColors.State[state]);
        aColorIdentifier = LimitColorName(state);
        return;
    }
    if (IsPriorityRow()) {
        paint(fColors.Priority);
        aColorIdentifier = "PRIORITY";
    }
}

// Fills both caches by visiting every row. Controls are disabled during the walk so the display
// does not follow it, and both exits return to the original row before enabling them again.
void TcStatusViewFrameHandler::DeriveAllLimits() {
    if (!fMDS || !fMDS->Active()) return;
    TDataSet& dataset = *fMDS->Dataset();
    const std::string current = fMDS->KeyValue();
    dataset.DisableControls();
    try {
        for (fMDS->First(); !fMDS->Eof(); fMDS->Next()) {
            ActionLimit();
            StageLimit();
        }
    } catch (...) {
        fMDS->LocateKey(current);
        dataset.EnableControls();
        throw;
    }
    fMDS->LocateKey(current);
    dataset.EnableControls();
}

TcColumnInfo& TcStatusViewFrameHandler::GetSelectedColumnInfo() const {
    // The column last ordered by wins; otherwise the first visible one is used.
    if (fSelectedColumnInfo) return *fSelectedColumnInfo;
    for (TcColumnInfo* column : fFieldList)
        if (column && column->Visible) return *column;
    RaiseDeveloperError("Unable to determine selected column.");
}

void TcStatusViewFrameHandler::CheckEditMode() {
    if (fMDS && fMDS->Active() && fMDS->InEditMode()) fMDS->Post();
}

// The caches are indexed by row number, and a row number may denote another record after
// reopening. Keeping them would give rows the states of others.
void TcStatusViewFrameHandler::ResetDataset() {
    if (IStatusViewFrame* frame = GetStatusViewFrame()) frame->ClearSelected();
    fNrOfSelectedRecords = 0;
    fActionLimits.clear();
    fStageLimits.clear();
    fFetchedLast = false;
}

void TcStatusViewFrameHandler::RememberPosition() {
    fHasLastKeyValue = fMDS->Active() && fMDS->RecordCount() > 0;
    if (fHasLastKeyValue) {
        // The first field serves as the key here, so it should identify a row. The value of the
        // following row is kept as well, in case this one is gone after reopening.
        fLastKeyValue = fMDS->Dataset()->Fields(0).AsString();
        fMDS->Next();
        fLastNextKeyValue = fMDS->Dataset()->Fields(0).AsString();
    }
    // Comes after the Next above, whose scroll rule can set fFetchedLast again.
    ResetDataset();
}

void TcStatusViewFrameHandler::RestorePosition() {
    // Stamped before the early returns, so each open counts as a refresh even when there is no
    // position to restore.
    fLastRefresh = fNow();
    if (!fHasLastKeyValue || fMDS->RecordCount() == 0) return;
    const std::string firstField = fMDS->Dataset()->Fields(0).FieldName;
    if (fMDS->Dataset()->Fields(0).AsString() == fLastKeyValue) return;
    // Tries the remembered row, then its successor, then the last row. With 7 remembered and 9
    // following, a reopened set without 7 lands on 9, and one without either ends on the last row.
    if (fMDS->Locate(firstField, fLastKeyValue)) return;
    if (fMDS->Locate(firstField, fLastNextKeyValue)) return;
    fMDS->Last();
}

void TcStatusViewFrameHandler::OrderByFieldName(bool aAppendToCurrentOrderBy, bool aOrderDescending,
                                                const std::string& aFieldName) {
    // Remembered for GetSelectedColumnInfo; a name that is not found clears it, and the first
    // visible column applies again.
    if (fMDS) fSelectedColumnInfo = fMDS->FindColumnByFieldName(aFieldName);
    TcSelectionFrameHandler::OrderByFieldName(aAppendToCurrentOrderBy, aOrderDescending, aFieldName);
}

void TcStatusViewFrameHandler::ActivateFrame(TcBaseFrameHandler*& aNewFrameHandler) {
    // While the rules are inactive the data set is left as it is.
    if (fMDS && fMDS->RulesActive()) {
        // A pending edit is posted first, since the data set may be closed just below.
        CheckEditMode();
        // With a delay of 5 minutes, data opened 3 minutes ago is reused and data of 6 minutes ago
        // is read again. A closed data set is opened whatever its age.
        const bool fresh = fMDS->Active() && fNow() - fLastRefresh <= fActivateRefreshDelay;
        if (!fresh) {
            if (fMDS->Active()) fMDS->Close();
            fMDS->Open(false);
        }
    }
    TcSelectionFrameHandler::ActivateFrame(aNewFrameHandler);
}

void TcStatusViewFrameHandler::DeactivateFrame(TcBaseFrameHandler*& aNewFrameHandler,
                                               bool aDirectionIsForward) {
    // Posts before the inherited step, which may select the current row by its key.
    CheckEditMode();
    TcSelectionFrameHandler::DeactivateFrame(aNewFrameHandler, aDirectionIsForward);
}

void TcStatusViewFrameHandler::ExecuteActionDef(TcActionDef& aActionDef, bool& aRefreshDataset) {
    // Runs first, so an action that throws is not followed by a history entry.
    TcSelectionFrameHandler::ExecuteActionDef(aActionDef, aRefreshDataset);
    if (TcDBFormViewDef* view = Owner().DBFormViewDef())
        if (view->GetYNAttribute(TcDBFormViewDef::idxStoreInHistory)) Owner().AddToHistory();
}

} // namespace vor
