/*
 * Decides which navigator actions a frame offers and when they can be used, runs the search
 * dialog, and keeps a hand-ordered list numbered through a sequence column. The base constructor
 * settles the offered actions and the master and detail datasets; ActionEnabled later weighs them
 * against the current state of those datasets. The up/down handler builds on this with dataset
 * rules that number new rows and repair the numbering after a delete or a cancelled insert. Its
 * renumbering writes straight to the main table, so the open dataset holds old numbers until it is
 * reopened. ExecuteInsert leaves fInsertedAtEOF and fInsertedAtKeyValue behind for the rules that
 * run after post and cancel.
 */
#include "platform/handlers/default_frame_handlers.hpp"

#include "platform/help/frame_page_help.hpp"

#include <map>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "db/dataset/params.hpp"
#include "db/query.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/search.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/framebar_defs.hpp"

namespace vor {

namespace {

// The enum value is the bit position, so an action with value 3 becomes mask 8. The values must
// therefore stay distinct and within the width of TDefaultFrameActions.
constexpr TDefaultFrameActions Bit(TDefaultFrameAction aAction) {
    return static_cast<TDefaultFrameActions>(1u << aAction);
}
// Table and column names cannot be bound as query parameters and end up in the SQL text itself, so
// an invalid name raises an error before a statement is built with it.
const std::string& CheckedName(const std::string& aName) {
    if (!IsValidObjectName(aName))
        RaiseInternalErrorFmt("TcUpDownFrameHandler", "Invalid object name %s.", {aName});
    return aName;
}

} // namespace

// ------------------------------------------------------------------ default

TcDefaultFrameHandler::TcDefaultFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    TcBaseFrameDef& def = aBaseFrameDef;
    const bool hasMaster = fMDS && fMDS->MasterDataset();
    auto* frameDef = dynamic_cast<TcFrameDef*>(&def);
    // the buttons the definition offers: the same rule the frame's help page describes
    const TcNavigatorButtons offered =
        NavigatorButtonsOfDefinition(def, !fMDS || fMDS->Readonly(), hasMaster);
    // Starts from an empty set and adds one bit for an offered button. ActionEnabled refuses an
    // action that was not offered, whatever the dataset's state.
    fFrameActions = 0;
    for (const auto& [on, action] : {std::pair{offered.Search, dfaSearch},
                                     {offered.Grid, dfaGrid},
                                     {offered.RecordView, dfaRecordView},
                                     {offered.Edit, dfaEdit},
                                     {offered.Post, dfaPost},
                                     {offered.Cancel, dfaCancel},
                                     {offered.Add, dfaAdd},
                                     {offered.Delete, dfaDelete},
                                     {offered.Prior, dfaPrior},
                                     {offered.Next, dfaNext}})
        if (on) fFrameActions |= Bit(action);

    // Without fNavigatorMaster, ActionEnabled neither waits for edits in the master nor asks for a
    // master row. A definition that is not a TcFrameDef does get the master.
    if (hasMaster && !(frameDef && frameDef->Location() == "1")) fNavigatorMaster = fMDS->MasterDataset();
    if (fMDS) fNavigatorDetails = fMDS->DetailDatasets();
    fViewType =
        def.InitialLayout() == "G" ? TDefaultFrameViewType::vtGrid : TDefaultFrameViewType::vtRecordView;
    // A frame at location 2 that shares its dataset with the owner's first frame leans on that
    // frame's navigator. Its own actions are dropped unless the definition sets a navigator
    // explicitly; this has to come after the bits are collected above.
    if (frameDef && frameDef->Location() == "2" && !aOwner.Frames().empty()) {
        auto* first = dynamic_cast<TcDefaultFrameHandler*>(aOwner.Frames().front().get());
        if (first && first->MDS() == fMDS) {
            fNavigatorUseMasterNavigator = true;
            if (!def.NavigatorSetInView()) fFrameActions = 0;
        }
    }
    BuildFieldList();
    if (FrameBar() && fMDS)
        fMDS->Rules().Add(drOnNewRecord, rpMetaDesc, TcEmptyMethod([this] { FillNewRowFromFilter(); }));
}

// Takes a plain int, so values outside dfaSearch to dfaNext are turned away before the cast. The
// range test relies on these two being the first and last enum values.
bool TcDefaultFrameHandler::ActionEnabled(int aAction) const {
    if (aAction < dfaSearch || aAction > dfaNext) return false;
    const auto action = static_cast<TDefaultFrameAction>(aAction);
    if (!ActionOffered(action) || !fMDS) return false;
    TcMetadataset& mds = *fMDS;
    auto editing = [](TcMetadataset* aDataset) {
        return aDataset && aDataset->Active() && aDataset->InEditMode();
    };
    // An edit in the master, in this dataset or in one of the details counts as editing, so
    // moving, adding or deleting has to wait until it is posted or cancelled.
    bool inEdit = editing(fNavigatorMaster) || editing(fMDS);
    for (TcMetadataset* detail : fNavigatorDetails)
        inEdit = inEdit || editing(detail);
    // Without a navigator master this is true. With one, it must be open and have a row, as a new
    // detail row would otherwise have nothing to belong to.
    const bool masterHasRows =
        !fNavigatorMaster || (fNavigatorMaster->Active() && fNavigatorMaster->RecordCount() > 0);
    const bool writable = !mds.Readonly() && mds.Active() && !mds.NavigatorReadOnly;
    const bool hasRows = mds.Active() && mds.RecordCount() > 0;
    switch (action) {
    case dfaSearch:
        return !inEdit;
    case dfaGrid:
    case dfaRecordView:
        return true;
    case dfaEdit:
        return writable && !inEdit && hasRows && masterHasRows;
    case dfaPost:
    case dfaCancel:
        // Looks at this frame's dataset alone: an edit in the master or a detail does not enable
        // Post or Cancel here.
        return editing(fMDS);
    case dfaAdd:
        return writable && !inEdit && masterHasRows;
    // A row with loaded detail rows cannot be deleted, unless the dataset has its own delete
    // handler, which is then left to deal with the details.
    case dfaDelete: {
        if (!writable || inEdit || !hasRows || !masterHasRows) return false;
        if (mds.HasOverrideDeleteHandler()) return true;
        for (TcMetadataset* detail : fNavigatorDetails)
            if (detail->Active() && detail->RecordCount() > 0) return false;
        return true;
    }
    case dfaPrior:
        return !inEdit && mds.Active() && mds.RecNo() > 1;
    // The record count may cover just the rows fetched so far: at row 50 of 50 with more still to
    // fetch, Next stays enabled.
    case dfaNext:
        return !inEdit && mds.Active() && (mds.RecNo() < mds.RecordCount() || !mds.Dataset()->AllFetched());
    }
    return false;
}

void TcDefaultFrameHandler::ExecuteSearch() {
    TcMetadataset& mds = Metadataset();
    const bool dutch = Session().Language() == lNL;
    const std::string tableName = mds.MainTable() ? mds.MainTable()->Name : std::string();
    const std::string caption = Trim((dutch ? "Zoek " : "Search ") + tableName);
    // The columns the dialog shows come from the dataset definition; with a custom filter, or
    // without a definition, the list stays empty.
    std::vector<TcColumnInfo*> resultColumns;
    if (const TcDatasetDef* def = mds.DatasetDef(); def && !def->CustomFilter())
        for (const std::string& name :
             SplitPropertyValues(def->GetStringAttribute(TcDatasetDef::idxSearchResultFields)))
            resultColumns.push_back(mds.FindColumnByFieldName(name));
    TStringList keys;
    bool locate = false, append = false;
    // The dialog reports back through locate, append and keys as well as its result. A result that
    // none of the branches below names leaves the dataset as it is.
    const TSearchDialogResult result =
        ExecuteSearchDialog(&Owner(), nullptr, nullptr, locate, append, keys, true, false, resultColumns,
                            &mds, mds, std::string(), caption);
    const bool found = result == sdrFound || result == sdrFoundMultiple;
    // In locate mode the open dataset is tried first, so a row that is already there is reached
    // without a reopen. If this fails, the last branch below takes over.
    if (locate && found && keys.Count() > 0 && mds.Active() && mds.LocateKey(keys[0])) return;
    if (found && !locate) {
        mds.DisableControls();
        try {
            mds.OpenKeys(keys, append);
        } catch (...) {
            // Controls have to be enabled again on the failing path too, or the screen would stay
            // frozen after an error in OpenKeys.
            mds.EnableControls();
            throw;
        }
        mds.EnableControls();
        // More than one hit is easier to choose from in a grid, so the view switches if the
        // definition allows it, and the frame's navigator is told of the change.
        if (keys.Count() > 1 && BaseFrameDef().EnableGridLayout()) {
            fViewType = TDefaultFrameViewType::vtGrid;
            if (IDefaultFrame* frame = GetDefaultFrame()) frame->UpdateNavigatorViewType();
        }
    } else if (result == sdrNotFound) {
        Session().ShowMessage(Format(dutch ? "Geen %s gevonden" : "No %s found", {tableName}));
    } else if (result == sdrResetSearch || (found && locate)) {
        // Reached after a reset, or when the wanted key was not in the open rows. The dataset goes
        // back to its default SQL, and in locate mode the key is looked up once more.
        mds.DefaultSQL();
        mds.Open(!locate);
        if (locate && keys.Count() > 0) mds.LocateKey(keys[0]);
    }
}

void TcDefaultFrameHandler::EnableShortCuts(bool aEnable) {
    if (IDefaultFrame* frame = GetDefaultFrame()) frame->EnableShortCuts(aEnable);
}

// Gives null when there is no frame or when it does not implement IDefaultFrame, so callers must
// test the result.
IDefaultFrame* TcDefaultFrameHandler::GetDefaultFrame() const {
    return dynamic_cast<IDefaultFrame*>(GetFrame());
}

// Gives a new row the values the frame bar is filtering on, so that it matches the filter it was
// added under. Read-only columns and filters without a value are skipped.
void TcDefaultFrameHandler::FillNewRowFromFilter() {
    TcMetadataset& mds = *fMDS;
    for (const auto& filter : FrameBar()->Def().FilterFieldDefs()) {
        TcColumnInfo* column = mds.FindColumnByFieldName(filter->FieldName());
        if (!column || column->Readonly()) continue;
        TParam* param = mds.DatasetConnection()->FindParam("FrameBarFilter_" + column->Identifier);
        if (!param || param->IsNull()) continue;
        TField* field = mds.FindField(column->Fieldname);
        // A value that something else already filled in is kept; an empty field or one still at
        // its default gives way. With default "N" and filter "J" the row gets "J".
        if (field && (field->IsNull() || field->AsString() == column->DefaultValue))
            field->SetValue(param->Value());
    }
}

// ------------------------------------------------------------------ up/down

TcUpDownFrameHandler::TcUpDownFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcDefaultFrameHandler(aOwner, aBaseFrameDef) {
    fSeqFieldName = aBaseFrameDef.SequenceField();
    fSeqMasterFieldName = aBaseFrameDef.GetStringAttribute(TcBaseFrameDef::idxSequenceMasterField);
    if (!fMDS) return;
    // The direction is read from the order text, ignoring case: for a sequence field Nr, "Nr DESC"
    // gives descending and "Nr" ascending.
    fOrderedAscending =
        LowerCase(fMDS->BaseOrderBy()).find(LowerCase(fSeqFieldName) + " desc") == std::string::npos;
    // Renumbering walks the list to its end and the button tests compare RecNo with RecordCount,
    // so a partly fetched dataset would give wrong results.
    fMDS->SetFetchAll(true);
    TcDatasetRules& rules = fMDS->Rules();
    rules.Add(drOnNewRecord, rpLow, TcEmptyMethod([this] { NextSequenceNumber(false); }));
    // Deleting leaves a hole that MakeSequential closes. It counts just the rows in the dataset,
    // so with search keys active it would number a selection as if it were the whole list.
    rules.Add(drAfterDelete, rpMetaDesc, TcEmptyMethod([this] {
                  if (IsOrderedBySequence() && !fMDS->HasSearchKeyValues()) MakeSequential();
              }));
    // ExecuteInsert has already moved the following rows up by the time the user cancels, so the
    // number set aside must be closed again. An insert at the end moved nothing and needs no
    // repair.
    rules.Add(drAfterCancel, rpMetaDesc, TcEmptyMethod([this] {
                  if (fMDS->LastState() != dsInsert || fInsertedAtEOF || !IsOrderedBySequence() ||
                      fMDS->HasSearchKeyValues())
                      return;
                  // MakeSequential returns to the row that is current when it starts, so the row
                  // at the insert position is selected first.
                  if (!fInsertedAtKeyValue.empty()) fMDS->LocateKey(fInsertedAtKeyValue);
                  fInsertedAtKeyValue.clear();
                  fInsertedAtEOF = true;
                  MakeSequential();
              }));
    rules.Add(drAfterPost, rpLow, TcEmptyMethod([this] {
                  if (fMDS->LastState() != dsInsert || fInsertedAtEOF) return;
                  // Cleared before the reopen, so the rule does not repeat the work for the same
                  // insert.
                  fInsertedAtEOF = true;
                  const std::string key = fMDS->KeyValue();
                  Guarded([&] { Reopen(key); });
              }));
    // Moving a row to another master value gives it the next number within that group; its old
    // number belonged to the previous one.
    if (!fSeqMasterFieldName.empty())
        rules.Add(crOnChange, fSeqMasterFieldName, rpMetaDesc,
                  TcFieldNotifyMethod([this](TField&) { NextSequenceNumber(true); }));
    if (aBaseFrameDef.FieldList().empty())
        if (TcColumnInfo* sequence = fMDS->FindColumnByFieldName(fSeqFieldName)) sequence->Visible = false;
}

// True when the order is exactly the sequence field, preceded by the master field if there is one,
// in either direction. "Groep, Nr DESC" is reduced to "Groep,Nr" before comparing; a further sort
// column makes it false.
bool TcUpDownFrameHandler::IsOrderedBySequence() const {
    if (!fMDS) return false;
    std::string order = StringReplace(fMDS->BaseOrderBy(), " DESC", "", true, true);
    order = StringReplace(order, " ", "", true, false);
    const std::string expected =
        fSeqMasterFieldName.empty() ? fSeqFieldName : fSeqMasterFieldName + "," + fSeqFieldName;
    return SameText(order, expected);
}

// Without a master field the answer is empty for every row, so comparisons between rows hold and
// the whole list counts as one group.
std::string TcUpDownFrameHandler::MasterValue() const {
    return fSeqMasterFieldName.empty() ? std::string() : fMDS->FieldByNameAsString(fSeqMasterFieldName);
}

// An empty sequence reads as 0.
int32_t TcUpDownFrameHandler::SequenceNumber() const {
    TField& field = fMDS->FieldByName(fSeqFieldName);
    return field.IsNull() ? 0 : field.AsInteger();
}

// Numbers the current row one above the highest in its group: 1, 2 and 5 give 6, an empty group
// gives 1. The group is the master dataset's row when there is a relation, else the master field's
// value, else the whole table. aByMasterField skips the relation.
void TcUpDownFrameHandler::NextSequenceNumber(bool aByMasterField) {
    TcMetadataset& mds = Metadataset();
    if (!mds.MainTable()) return;
    const std::string table = CheckedName(mds.MainTable()->Identifier);
    const std::string sequence = CheckedName(fSeqFieldName);
    std::unique_ptr<TcQuery> query;
    const TcRelationInfo* relation = mds.Relation();
    if (!aByMasterField && mds.MasterDataset() && relation) {
        query = mds.CT().CreateQry(Format("SELECT Max(%s) FROM %s WHERE %s=:MasterKeyValue",
                                          {sequence, table, CheckedName(relation->BaseColumnIdentifier)}));
        query->ParamByName("MasterKeyValue").SetAsString(mds.MasterDataset()->KeyValue());
    } else if (!fSeqMasterFieldName.empty()) {
        query = mds.CT().CreateQry(Format("SELECT Max(%s) FROM %s WHERE %s=:MasterKeyValue",
                                          {sequence, table, CheckedName(fSeqMasterFieldName)}));
        // the master column's own value, of its own type: a new row's empty
        // master (no text for a number) finds no row and starts at 1
        query->ParamByName("MasterKeyValue").SetAsVariant(mds.FieldByName(fSeqMasterFieldName).Value());
    } else {
        query = mds.CT().CreateQry(Format("SELECT Max(%s) FROM %s", {sequence, table}));
    }
    query->Open();
    const int32_t maximum = query->Eof() || query->Fields(0).IsNull() ? 0 : query->Fields(0).AsInteger();
    // The sequence is the frame's own write, also to a read-only column.
    TField& seq = mds.FieldByName(fSeqFieldName);
    const TFieldOwnWrite own(seq);
    seq.SetAsInteger(maximum + 1);
}

// Runs a batch of cursor moves and updates with rules delayed and controls disabled. The previous
// delay setting is put back rather than switched off, so a call made while rules were already
// delayed leaves them so, also after an exception.
template <class F> void TcUpDownFrameHandler::Guarded(F&& aWork) {
    TcMetadataset& mds = Metadataset();
    TDataSet& dataset = *mds.Dataset();
    const bool delayed = mds.DelayRules();
    dataset.DisableControls();
    mds.SetDelayRules(true);
    try {
        aWork();
    } catch (...) {
        mds.SetDelayRules(delayed);
        dataset.EnableControls();
        throw;
    }
    mds.SetDelayRules(delayed);
    dataset.EnableControls();
}

// Updates the table directly, without putting the dataset in edit mode. The loaded row keeps its
// old number until the dataset is reopened. Needs a main table and a key column.
void TcUpDownFrameHandler::SetSequence(const std::string& aKeyValue, int32_t aNumber) {
    TcMetadataset& mds = *fMDS;
    auto query =
        mds.CT().CreateQry(Format("UPDATE %s SET %s=:SeqNr WHERE %s=:KeyValue",
                                  {CheckedName(mds.MainTable()->Identifier), CheckedName(fSeqFieldName),
                                   CheckedName(mds.KeyColumn()->Identifier)}));
    query->ParamByName("SeqNr").SetAsInteger(aNumber);
    query->ParamByName("KeyValue").SetAsString(aKeyValue);
    query->Execute();
}

void TcUpDownFrameHandler::Reopen(const std::string& aKeyValue) {
    fMDS->Open(false);
    if (!aKeyValue.empty()) fMDS->LocateKey(aKeyValue);
}

// Inserts next to the current row, on the side where the numbers go up. The neighbour's number is
// freed by shifting rows first; at the end of the list, or under another sort order, nothing is
// shifted.
void TcUpDownFrameHandler::ExecuteInsert() {
    TcMetadataset& mds = Metadataset();
    if (!mds.MainTable() || !mds.KeyColumn()) {
        TcDefaultFrameHandler::ExecuteInsert();
        return;
    }
    const bool ascending = fOrderedAscending;
    int32_t a = 0;
    bool insertInMiddle = false;
    Guarded([&] {
        fInsertedAtKeyValue.clear();
        if (mds.RecordCount() == 0) {
            fInsertedAtEOF = true;
            return;
        }
        const std::string master = MasterValue();
        a = SequenceNumber();
        ascending ? mds.Next() : mds.Prior();
        const bool off = ascending ? mds.Eof() : mds.Bof();
        fInsertedAtEOF = !IsOrderedBySequence() || off;
        if (fInsertedAtEOF) return;
        if (fSeqMasterFieldName.empty() || MasterValue() == master) a = SequenceNumber();
        fInsertedAtKeyValue = mds.KeyValue();
        // the contiguously numbered run from here moves up by one, from its
        // end back, so no two rows ever share a number
        const std::string runMaster = MasterValue();
        std::vector<std::string> run;
        // Collects the neighbour and the rows after it until a gap in the numbers. With a = 3 and
        // rows 3, 4, 6 the run is 3 and 4, which become 4 and 5; 6 stays.
        for (int32_t i = a;
             !(ascending ? mds.Eof() : mds.Bof()) && SequenceNumber() <= i && MasterValue() == runMaster;
             ++i) {
            run.push_back(mds.KeyValue());
            ascending ? mds.Next() : mds.Prior();
        }
        for (size_t j = run.size(); j-- > 0;)
            SetSequence(run[j], a + 1 + static_cast<int32_t>(j));
        Reopen(fInsertedAtKeyValue);
        // Insert places the new row before the current one. In a descending list the neighbour
        // stands above the gap, so the cursor steps down to the row the user started from.
        if (!ascending) mds.Next();
        insertInMiddle = true;
    });
    if (!insertInMiddle) {
        // The highest number stands at the bottom when ascending and at the top when descending,
        // hence append or insert. The number itself comes from the new-record rule.
        ascending ? mds.Append() : mds.Insert();
        return;
    }
    // Done after Guarded has ended, so the rules for a new record run normally. The number they
    // assign is then replaced by the freed one.
    mds.Insert();
    TField& seq = mds.FieldByName(fSeqFieldName);
    const TFieldOwnWrite own(seq);
    seq.SetAsInteger(a);
}

// Renumbers the rows from 1 within their master value, writing just those that differ: 1, 2, 4
// needs one update, 4 to 3. Raises an error on a read-only dataset or one without a main table or
// key column.
void TcUpDownFrameHandler::MakeSequential() {
    TcMetadataset& mds = Metadataset();
    if (mds.Readonly() || !mds.MainTable() || !mds.KeyColumn())
        RaiseInternalError("TcUpDownFrameHandler.MakeSequential", "Dataset readonly");
    const std::string current = mds.KeyValue();
    Guarded([&] {
        bool changed = false;
        std::map<std::string, int32_t> counters; // per master value
        // Counting has to begin at the lowest number, which is the last row of a descending list.
        fOrderedAscending ? mds.First() : mds.Last();
        while (fOrderedAscending ? !mds.Eof() : !mds.Bof()) {
            int32_t& counter = counters[MasterValue()];
            ++counter;
            TField& sequence = mds.FieldByName(fSeqFieldName);
            if (sequence.IsNull() || sequence.AsInteger() != counter) {
                SetSequence(mds.KeyValue(), counter);
                changed = true;
            }
            fOrderedAscending ? mds.Next() : mds.Prior();
        }
        if (changed) {
            if (Owner().AutoCommit()) mds.CT().CommitRetaining();
            mds.Open(false);
        }
        mds.LocateKey(current);
    });
}

// Exchanges numbers with the row of the same master value that holds aTarget. If there is none,
// the current row still takes aTarget and the result is false.
bool TcUpDownFrameHandler::SwapWith(int32_t aTarget) {
    TcMetadataset& mds = *fMDS;
    const std::string key = mds.KeyValue();
    const std::string master = MasterValue();
    const int32_t a = SequenceNumber();
    std::string other;
    // The search moves the cursor, which is why key, master and number were read beforehand;
    // Reopen returns to the row at the end.
    for (mds.First(); !mds.Eof(); mds.Next())
        if (SequenceNumber() == aTarget && MasterValue() == master) {
            other = mds.KeyValue();
            break;
        }
    // The other row is parked at -1, so the two never share a number. Swapping 2 with 3 goes 3 to
    // -1, 2 to 3, -1 to 2.
    if (!other.empty()) SetSequence(other, -1);
    SetSequence(key, aTarget);
    if (!other.empty()) SetSequence(other, a);
    Reopen(key);
    return !other.empty();
}

void TcUpDownFrameHandler::MoveItem(TUpDownDirection aDirection) {
    Metadataset();
    Guarded([&] {
        const bool up = (aDirection == TUpDownDirection::dUp) == fOrderedAscending;
        SwapWith(SequenceNumber() + (up ? 1 : -1));
        if (Owner().AutoCommit()) fMDS->CT().CommitRetaining();
    });
}

void TcUpDownFrameHandler::MoveItemTo(int32_t aNewSeqNr) {
    Metadataset();
    if (!IsOrderedBySequence())
        RaiseUserError(Session().Language() == lNL ? "Verplaatsen kan niet als de sortering aangepast is."
                                                   : "Cannot move item with a custom sort order.");
    Guarded([&] {
        // Moves one place at a time, so the rows passed each shift by one: from 5 to 2, the rows
        // at 4, 3 and 2 end at 5, 4 and 3. SwapWith reopens the dataset, so the next step reads
        // the new number; a missing neighbour ends the loop.
        for (int32_t current = SequenceNumber(); current != aNewSeqNr; current = SequenceNumber())
            if (!SwapWith(current + (aNewSeqNr > current ? 1 : -1))) break;
        if (Owner().AutoCommit()) fMDS->CT().CommitRetaining();
    });
}

bool TcUpDownFrameHandler::UpActionEnabled() const {
    if (!fMDS || !fMDS->Active() || fMDS->Readonly() || fMDS->RecordCount() <= 1 || fMDS->InEditMode())
        return false;
    if (fMDS->RecNo() <= 1 || !ActionEnabled(dfaPrior)) return false;
    // With a master field, a row of another group can stand above this one, so a row numbered 1 is
    // refused even when it is not the first record.
    return fSeqMasterFieldName.empty() || SequenceNumber() > 1;
}

bool TcUpDownFrameHandler::DownActionEnabled() const {
    if (!fMDS || !fMDS->Active() || fMDS->Readonly() || fMDS->RecordCount() < 2 || fMDS->InEditMode())
        return false;
    // ActionEnabled adds what is not tested here: that Next is offered and that no master or
    // detail is being edited.
    return fMDS->RecNo() < fMDS->RecordCount() && ActionEnabled(dfaNext);
}

} // namespace vor
