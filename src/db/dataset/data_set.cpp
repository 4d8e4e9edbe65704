// TDataSet: position, state machine, events, fields' buffers.
#include "db/dataset/data_set.hpp"

#include <algorithm>

#include "core/strings.hpp"
#include "db/dataset/data_source.hpp"

namespace vor {

TDataSet::TDataSet() = default;

// Close is not called here. InternalClose is pure virtual in this class and the subclass part is
// already destroyed by now, so a subclass that needs its source closed has to call Close in its
// own destructor.
TDataSet::~TDataSet() {
    // Links and sources outlive nothing of ours: detach them first.
    for (TDataSource* source : std::vector<TDataSource*>(fDataSources)) {
        // The pointer is cleared before the event goes out, so a source reacting to deUpdateState
        // already sees that it has no data set.
        source->fDataSet = nullptr;
        source->DataEvent(deUpdateState, 0);
    }
    fDataSources.clear();
}

// With Name "Orders" the text becomes "Orders: Field index 7 out of range"; without a name the
// message goes out as it is.
void TDataSet::DatabaseError(const std::string& aMessage) const {
    if (Name.empty()) {
        throw EDatabaseError(aMessage);
    }
    throw EDatabaseError(Name + ": " + aMessage);
}

void TDataSet::CheckActive() const {
    if (!Active()) {
        DatabaseError("Cannot perform this operation on a closed dataset");
    }
}

// An unset handler is skipped, since calling an empty std::function throws. What a handler throws
// passes on to the caller, so a Before... handler can stop an operation that way.
void TDataSet::DoEvent(const TDataSetNotifyEvent& aEvent) {
    if (aEvent) {
        aEvent(*this);
    }
}

// Setting the state it already has sends no event and leaves fModified alone. A real change clears
// fModified, which is how entering and leaving edit mode reset it.
void TDataSet::SetState(TDataSetState aState) {
    if (fState == aState) {
        return;
    }
    fState = aState;
    fModified = false;
    DataEvent(deUpdateState, 0);
}

// ---------------------------------------------------------------- fields

TField& TDataSet::Fields(int aIndex) const {
    if (aIndex < 0 || aIndex >= FieldCount()) {
        DatabaseError(Format("Field index %d out of range", {aIndex}));
    }
    return *fFields[static_cast<size_t>(aIndex)];
}

TField* TDataSet::FindField(std::string_view aName) const {
    for (const auto& field : fFields) {
        if (SameText(field->FieldName, aName)) {
            return field.get();
        }
    }
    return nullptr;
}

// DatabaseError does not return, so the pointer is non-null at the dereference below.
TField& TDataSet::FieldByName(std::string_view aName) const {
    TField* field = FindField(aName);
    if (!field) {
        DatabaseError(Format("Field \"%s\" not found", {std::string(aName)}));
    }
    return *field;
}

// Calculated and lookup fields may be added while the data set is open, because their values live
// in TRecord::Calc. A data field needs a source column, and those are bound during Open.
TField& TDataSet::AddField(std::unique_ptr<TField> aField) {
    if (Active() && !aField->Calculated() && !aField->Lookup()) {
        DatabaseError("Cannot add a data field to an open dataset");
    }
    if (FindField(aField->FieldName)) {
        DatabaseError(Format("Duplicate field name \"%s\"", {aField->FieldName}));
    }
    TField& field = *aField;
    field.fDataSet = this;
    field.fIndex = FieldCount();
    fFields.push_back(std::move(aField));
    if (field.Calculated() || field.Lookup()) {
        // For these fields fSlot indexes TRecord::Calc, while for data fields it indexes
        // TRecord::Values. The first calculated field gets slot 0 whatever its fIndex is.
        field.fSlot = static_cast<int>(fCalcFields.size());
        fCalcFields.push_back(&field);
        // Rows already read get room for the new value.
        for (auto& record : fRecords) {
            record->Calc.resize(fCalcFields.size());
            record->CalcValid = false;
        }
    } else if (Active()) {
        BindFields();
    }
    return field;
}

TField& TDataSet::CreateField(std::string aName, TFieldType aType, int32_t aSize, TFieldKind aKind) {
    auto field = NewField(aType, aSize);
    field->FieldName = std::move(aName);
    field->FieldKind = aKind;
    return AddField(std::move(field));
}

// Both lists go together because fCalcFields holds plain pointers to fields that fFields owns.
void TDataSet::ClearFields() {
    if (Active()) {
        DatabaseError("Cannot perform this operation on an open dataset");
    }
    fFields.clear();
    fCalcFields.clear();
}

// Fills in the definitions that have no field yet. The new fields have no slot until BindFields
// runs, so they cannot be read before that.
void TDataSet::CreateFields() {
    for (int i = 0; i < FieldDefs.Count(); ++i) {
        const TFieldDef& def = FieldDefs[i];
        // A field that already has this name wins, even a calculated one, and the column then gets
        // no field of its own.
        if (FindField(def.Name)) {
            continue;
        }
        auto field = NewField(def.DataType, def.Size);
        field->FieldName = def.Name;
        field->Precision = def.Precision;
        field->Required = def.Required();
        field->ReadOnly = (def.Attributes & faReadonly) != 0;
        TField& added = *field;
        added.fDataSet = this;
        added.fIndex = FieldCount();
        fFields.push_back(std::move(field));
    }
}

// Ties data fields to source columns by name. A field for the third definition gets fSlot 2, its
// index in TRecord::Values, and fFieldNo 3. It must run again whenever FieldDefs is refilled,
// since the columns may have moved.
void TDataSet::BindFields() {
    for (auto& field : fFields) {
        if (field->Calculated() || field->Lookup()) {
            continue;
        }
        const int def = FieldDefs.IndexOf(field->FieldName);
        // A data field without a matching column makes the whole open or refresh fail.
        if (def < 0) {
            DatabaseError(Format("Field \"%s\" not found", {field->FieldName}));
        }
        field->fSlot = def;
        field->fFieldNo = def + 1;
    }
}

// ------------------------------------------------------------ open/close

void TDataSet::SetActive(bool aActive) {
    if (aActive) {
        Open();
    } else {
        Close();
    }
}

// fState stays dsInactive until the first rows are in, so an error on the way leaves the data set
// closed. Handlers of AfterOpen see a bound data set standing on its first row.
void TDataSet::Open() {
    if (Active()) {
        return;
    }
    DoEvent(BeforeOpen);
    FieldDefs.Clear();
    try {
        InternalOpen();
        // Default fields are made when there is no fkData field, so a data set given just
        // calculated fields beforehand still gets its columns.
        fDefaultFields = FieldCount() == 0 || std::none_of(fFields.begin(), fFields.end(), [](const auto& f) {
                             return f->FieldKind == fkData;
                         });
        if (fDefaultFields) {
            CreateFields();
        }
        // Binding comes before the first fetch because a filter handler reads fields, and an
        // unbound field reads as Null.
        BindFields();
        fSourceDone = false;
        fBOF = true;
        fEOF = true;
        fCurrent = -1;
        // A filtered data set reads the whole source at once; an unfiltered one reads the first
        // row and leaves the rest to EnsureRows.
        if (fFiltered) {
            // Not FetchAll: the data set is not active yet.
            while (FetchOne()) {
            }
        } else {
            EnsureRows(0);
        }
        fCurrent = fRows.empty() ? -1 : 0;
        fEOF = fRows.empty();
    } catch (...) {
        // The half-open source is closed again. An error from that InternalClose is swallowed so
        // that the caller gets the one that made the open fail.
        ClearRecords();
        try {
            InternalClose();
        } catch (...) {
        }
        throw;
    }
    // The state is set directly instead of through SetState, so that DoAfterOpenInternal runs on
    // an active data set before the sources hear of it.
    fState = dsBrowse;
    fModified = false;
    DoAfterOpenInternal();
    DataEvent(deUpdateState, 0);
    DoEvent(AfterOpen);
    DoEvent(AfterScroll);
}

// A pending edit or insert is dropped without being posted and without the cancel events.
// InternalClose still runs in the old state; the sources are told once the source is closed.
void TDataSet::Close() {
    if (!Active()) {
        return;
    }
    DoEvent(BeforeClose);
    // The insert record belongs to fInsertRecord and not to fRecords, so ClearRecords alone would
    // not free it.
    RemoveInsertRecord();
    fEditBuffer.reset();
    ClearRecords();
    fCurrent = -1;
    fReadRow = -1;
    fBOF = fEOF = true;
    fSourceDone = true;
    InternalClose();
    SetState(dsInactive);
    DoEvent(AfterClose);
}

// fRows points into the records that fRecords owns, so the pointers go first.
void TDataSet::ClearRecords() noexcept {
    fRows.clear();
    fRecords.clear();
}

// The default rereads by closing and opening the source. FieldDefs is emptied because InternalOpen
// fills it, and the fields are bound anew to the resulting columns.
void TDataSet::InternalRefresh() {
    InternalClose();
    FieldDefs.Clear();
    InternalOpen();
    BindFields();
}

// Reloaded rows get new Ids, since fNextId simply counts on, so bookmarks taken before a refresh
// no longer match. The position is restored by key values or record number instead.
void TDataSet::Refresh() {
    CheckActive();
    DoEvent(BeforeRefresh);
    CheckBrowseMode();
    // Key values are copied out now, while the old current record still exists; ClearRecords frees
    // it.
    std::vector<TField*> keys = KeyFields.empty() ? std::vector<TField*>{} : FieldList(KeyFields);
    std::vector<Variant> keyValues;
    for (TField* key : keys) {
        keyValues.push_back(key->AsVariant());
    }
    const int oldRecNo = fCurrent;
    ClearRecords();
    fCurrent = -1;
    fSourceDone = false;
    InternalRefresh();
    int target = -1;
    if (!keys.empty() && oldRecNo >= 0) {
        target = FindRow(keys, keyValues, 0);
    }
    // Falls back to the old index, cut to the rows there are. With old index 9 and 6 rows left,
    // EnsureRows(9) answers 6 and the target becomes 5.
    if (target < 0 && oldRecNo >= 0) {
        target = std::min(oldRecNo, EnsureRows(oldRecNo) - 1);
    }
    if (fFiltered) {
        FetchAll();
    }
    EnsureRows(0);
    // A target still at -1 means there was no current record before; the first row is taken if the
    // refresh brought one.
    fCurrent = fRows.empty() ? -1 : std::max(target, 0);
    fBOF = fCurrent <= 0;
    fEOF = fRows.empty();
    DataEvent(deDataSetChange, 0);
    DoEvent(AfterRefresh);
}

// ---------------------------------------------------------------- fetching

bool TDataSet::AcceptRecord(TRecord& aRecord) {
    if (!fFiltered || !OnFilterRecord) {
        return true;
    }
    const TDataSetState saved = fState;
    fState = dsFilter;
    fCalcRecord = &aRecord;
    bool accept = true;
    try {
        OnFilterRecord(*this, accept);
    } catch (...) {
        // State and record are restored here too, or later reads would still go to the record
        // being filtered.
        fState = saved;
        fCalcRecord = nullptr;
        throw;
    }
    fState = saved;
    fCalcRecord = nullptr;
    return accept;
}

// Answers whether the source gave a record, not whether a visible row was added: a record the
// filter rejects still returns true. Callers that need a visible row therefore loop and check the
// size of fRows.
bool TDataSet::FetchOne() {
    if (fSourceDone) {
        return false;
    }
    auto record = std::make_unique<TRecord>();
    record->Values.resize(static_cast<size_t>(FieldDefs.Count()));
    if (!InternalFetch(*record)) {
        // Remembering the end keeps InternalFetch from being called again on an exhausted source.
        fSourceDone = true;
        return false;
    }
    record->Calc.resize(fCalcFields.size());
    // Ids start at 1, which leaves 0 free to mean no bookmark.
    record->Id = fNextId++;
    TRecord* raw = record.get();
    // A pending insert stays the last row while rows are appended behind it
    // only when it was appended; otherwise rows go at the end.
    fRecords.push_back(std::move(record));
    if (AcceptRecord(*raw)) {
        if (fInsertRecord && fInsertedAt == static_cast<int>(fRows.size()) - 1 &&
            fRows.back() == fInsertRecord.get()) {
            fRows.insert(fRows.end() - 1, raw);
        } else {
            fRows.push_back(raw);
        }
    }
    return true;
}

// With a filter, getting one more visible row may read several records. The answer can be larger
// than aIndex + 1 when more rows are known, or smaller when the source ended.
int TDataSet::EnsureRows(int aIndex) {
    while (static_cast<int>(fRows.size()) <= aIndex && FetchOne()) {
    }
    return static_cast<int>(fRows.size());
}

void TDataSet::FetchAll() {
    CheckActive();
    while (FetchOne()) {
    }
}

// Applies the current filter to the records already read, including those rejected earlier, which
// stay in fRecords. It moves rows without touching fCurrent, so the caller has to set a valid
// position afterwards. A pending insert is not in fRecords and would drop out of view.
void TDataSet::RebuildVisible() {
    fRows.clear();
    for (auto& record : fRecords) {
        if (AcceptRecord(*record)) {
            fRows.push_back(record.get());
        }
    }
}

// On a closed data set this just stores the flag, and Open applies it.
void TDataSet::SetFiltered(bool aFiltered) {
    if (fFiltered == aFiltered) {
        return;
    }
    if (!Active()) {
        fFiltered = aFiltered;
        return;
    }
    // A pending edit is settled first, while the old filter setting still holds.
    CheckBrowseMode();
    fFiltered = aFiltered;
    // The remaining rows are read before rebuilding, because the filtered view is built from
    // fRecords alone.
    FetchAll();
    RebuildVisible();
    fCurrent = fRows.empty() ? -1 : 0;
    fBOF = true;
    fEOF = fRows.empty();
    DataEvent(deDataSetChange, 0);
}

// --------------------------------------------------------------- position

bool TDataSet::IsEmpty() const {
    CheckActive();
    return fRows.empty();
}

int TDataSet::RecNo() const {
    if (!Active() || fCurrent < 0) {
        return 0;
    }
    return fCurrent + 1;
}

// A pending insert sits in fRows and is counted as well.
int TDataSet::RecordCount() const {
    if (!Active()) {
        return 0;
    }
    return static_cast<int>(fRows.size());
}

// Tells the sources when the index really changes. The scroll events and the fBOF and fEOF flags
// are left to the caller.
void TDataSet::MoveTo(int aIndex) {
    if (aIndex != fCurrent) {
        fCurrent = aIndex;
        DataEvent(deDataSetScroll, 0);
    }
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    EnsureRows(0);
    MoveTo(fRows.empty() ? -1 : 0);
    fBOF = true;
    fEOF = fRows.empty();
    DoEvent(AfterScroll);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    FetchAll();
    // With no rows this gives -1, the value for no current record.
    MoveTo(static_cast<int>(fRows.size()) - 1);
    fEOF = true;
    fBOF = fRows.empty();
    DoEvent(AfterScroll);
}

void TDataSet::Next() {
    MoveBy(1);
}
void TDataSet::Prior() {
    MoveBy(-1);
}

// Clamps the move to the known rows and reports the real distance. From index 3 with 6 rows,
// MoveBy(5) aims at 8, lands on 5 and returns 2; from index 2, MoveBy(-5) lands on 0 and returns
// -2.
int TDataSet::MoveBy(int aDistance) {
    CheckActive();
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    // Once a flag is set, moving further in that direction does nothing and returns 0.
    if (aDistance == 0 || (aDistance > 0 && fEOF) || (aDistance < 0 && fBOF) || fRows.empty()) {
        return 0;
    }
    fBOF = false;
    fEOF = false;
    int target = fCurrent + aDistance;
    if (aDistance > 0) {
        const int known = EnsureRows(target);
        // fEOF is set by trying to pass the last row, not by reaching it. A loop of Next until Eof
        // thus still visits the last row.
        if (target >= known) {
            target = known - 1;
            fEOF = true;
        }
    } else if (target < 0) {
        target = 0;
        fBOF = true;
    }
    const int moved = target - fCurrent;
    MoveTo(target);
    DoEvent(AfterScroll);
    return moved;
}

// An absolute number becomes a relative move: from record 4, number 10 is MoveBy(6). Numbers
// beyond the end stop at the last row, and numbers below 1 are ignored.
void TDataSet::SetRecNo(int aRecNo) {
    CheckActive();
    const int current = RecNo();
    if (aRecNo < 1 || aRecNo == current) {
        return;
    }
    MoveBy(aRecNo - current);
}

// -------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const {
    if (!Active() || fCurrent < 0 || fState == dsInsert) {
        return 0;
    }
    return fRows[static_cast<size_t>(fCurrent)]->Id;
}

// Looks at visible rows already fetched, so the bookmark of a row hidden by the filter counts as
// invalid.
bool TDataSet::BookmarkValid(TBookmark aBookmark) const {
    if (aBookmark == 0 || !Active()) {
        return false;
    }
    return std::any_of(fRows.begin(), fRows.end(), [&](const TRecord* r) { return r->Id == aBookmark; });
}

void TDataSet::GotoBookmark(TBookmark aBookmark) {
    CheckActive();
    auto it = std::find_if(fRows.begin(), fRows.end(), [&](const TRecord* r) { return r->Id == aBookmark; });
    if (it == fRows.end()) {
        DatabaseError("Record not found");
    }
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    MoveTo(static_cast<int>(it - fRows.begin()));
    fBOF = fEOF = false;
    DoEvent(AfterScroll);
}

// ---------------------------------------------------------------- search

std::vector<TField*> TDataSet::FieldList(std::string_view aNames) const {
    std::vector<TField*> fields;
    for (const std::string& name : SplitFieldNames(aNames)) {
        fields.push_back(&FieldByName(name));
    }
    return fields;
}

// Null matches nothing but Null. If either side is text, both are compared as text; the options
// have no effect on other types.
bool TDataSet::MatchValue(const Variant& aFieldValue, const Variant& aValue, TLocateOptions aOptions) {
    if (aFieldValue.IsNull() || aValue.IsNull()) {
        return aFieldValue.IsNull() && aValue.IsNull();
    }
    if (aFieldValue.IsText() || aValue.IsText()) {
        std::string fieldText = aFieldValue.AsString();
        std::string valueText = aValue.AsString();
        if (aOptions & loCaseInsensitive) {
            fieldText = UpperCase(fieldText);
            valueText = UpperCase(valueText);
        }
        // The search value must be a prefix: "Sm" finds "Smith" but not "S". An empty search text
        // matches every text.
        if (aOptions & loPartialKey) {
            return fieldText.compare(0, valueText.size(), valueText) == 0;
        }
        return fieldText == valueText;
    }
    // Values that cannot be compared count as different instead of ending the search.
    try {
        return aFieldValue.Compare(aValue) == 0;
    } catch (const EVariantError&) {
        return false;
    }
}

// Points fReadRow at one row after another, so that the fields' normal read path delivers the
// values, calculated ones included. The current record does not move and no events fire. The rest
// of the source is read first, which can be slow on a large one.
int TDataSet::FindRow(const std::vector<TField*>& aFields, const std::vector<Variant>& aValues,
                      TLocateOptions aOptions) {
    if (aFields.size() != aValues.size()) {
        DatabaseError("Number of key values does not match the key fields");
    }
    FetchAll();
    const int saved = fReadRow;
    try {
        for (int row = 0; row < static_cast<int>(fRows.size()); ++row) {
            fReadRow = row;
            bool match = true;
            for (size_t i = 0; i < aFields.size() && match; ++i) {
                match = MatchValue(aFields[i]->AsVariant(), aValues[i], aOptions);
            }
            if (match) {
                // fReadRow is put back on each way out, or fields would go on reading the row
                // where the search stopped.
                fReadRow = saved;
                return row;
            }
        }
    } catch (...) {
        fReadRow = saved;
        throw;
    }
    fReadRow = saved;
    return -1;
}

// A pending edit is posted or cancelled before the search, even if nothing is found afterwards.
// The scroll events fire just on a hit.
bool TDataSet::Locate(std::string_view aKeyFields, const std::vector<Variant>& aValues,
                      TLocateOptions aOptions) {
    CheckActive();
    CheckBrowseMode();
    const int row = FindRow(FieldList(aKeyFields), aValues, aOptions);
    if (row < 0) {
        return false;
    }
    DoEvent(BeforeScroll);
    MoveTo(row);
    fBOF = fEOF = false;
    DoEvent(AfterScroll);
    return true;
}

bool TDataSet::Locate(std::string_view aKeyFields, const Variant& aValue, TLocateOptions aOptions) {
    return Locate(aKeyFields, std::vector<Variant>{aValue}, aOptions);
}

// Unlike Locate this leaves edit mode and position alone, so it can be used while a row is being
// edited. The result field is resolved before the search, so a wrong name raises even when no row
// matches.
Variant TDataSet::Lookup(std::string_view aKeyFields, const std::vector<Variant>& aValues,
                         std::string_view aResultField) {
    CheckActive();
    std::vector<TField*> result = FieldList(aResultField);
    const int row = FindRow(FieldList(aKeyFields), aValues, 0);
    if (row < 0 || result.empty()) {
        return Variant::Null();
    }
    const int saved = fReadRow;
    fReadRow = row;
    Variant value;
    try {
        value = result.front()->AsVariant();
    } catch (...) {
        fReadRow = saved;
        throw;
    }
    fReadRow = saved;
    return value;
}

// ---------------------------------------------------------------- editing

bool TDataSet::CanModify() const {
    return !ReadOnly;
}

// Runs the operation until it succeeds or the handler gives up. Without a handler the action stays
// daFail and the original exception goes on. daRetry calls the operation again from its start, so
// it must not leave half its work done when it throws.
void TDataSet::CheckOperation(const std::function<void()>& aOperation,
                              const TDataSetErrorEvent& aErrorEvent) {
    for (;;) {
        try {
            aOperation();
            return;
        } catch (EDatabaseError& error) {
            TDataAction action = daFail;
            if (aErrorEvent) {
                aErrorEvent(*this, error, action);
            }
            if (action == daFail) {
                throw;
            }
            if (action == daAbort) {
                throw EAbort();
            }
        }
    }
}

// The steps before an insert, kept apart from EndInsertAppend so that Append can fetch the
// remaining rows in between. Nothing has been added yet, so a handler that throws here leaves the
// rows as they were.
void TDataSet::BeginInsertAppend() {
    CheckActive();
    CheckBrowseMode();
    if (!CanModify()) {
        DatabaseError("Cannot modify a read-only dataset");
    }
    DoEvent(BeforeInsert);
    DoEvent(BeforeScroll);
}

// Puts a row of Nulls into the view at aPosition. fRows gets a plain pointer while fInsertRecord
// keeps ownership until Post moves it into fRecords.
void TDataSet::EndInsertAppend(int aPosition) {
    fInsertRecord = std::make_unique<TRecord>();
    fInsertRecord->Values.assign(static_cast<size_t>(FieldDefs.Count()), Variant::Null());
    fInsertRecord->Calc.resize(fCalcFields.size());
    fInsertedAt = aPosition;
    fRows.insert(fRows.begin() + aPosition, fInsertRecord.get());
    fCurrent = aPosition;
    fBOF = fEOF = false;
    // The state must be dsInsert before OnNewRecord runs, or the handler could not assign default
    // values.
    SetState(dsInsert);
    try {
        DoEvent(OnNewRecord);
    } catch (...) {
        RemoveInsertRecord();
        SetState(dsBrowse);
        DataEvent(deDataSetChange, 0);
        throw;
    }
    // Defaults set by OnNewRecord do not count as changes, so leaving the new row untouched
    // cancels it instead of posting it.
    fModified = false;
    DataEvent(deDataSetChange, 0);
    DoEvent(AfterInsert);
    DoEvent(AfterScroll);
}

void TDataSet::RemoveInsertRecord() noexcept {
    if (!fInsertRecord) {
        return;
    }
    auto it = std::find(fRows.begin(), fRows.end(), fInsertRecord.get());
    if (it != fRows.end()) {
        const int index = static_cast<int>(it - fRows.begin());
        fRows.erase(it);
        // A row inserted at index 2 leaves fCurrent at 2, which is again the record it stood
        // before. After an append at index 5 the five remaining rows end at 4, so fCurrent steps
        // back to 4.
        if (fCurrent >= static_cast<int>(fRows.size())) {
            fCurrent = static_cast<int>(fRows.size()) - 1;
        } else if (fCurrent > index) {
            --fCurrent;
        }
    }
    fInsertRecord.reset();
    fInsertedAt = -1;
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // The position is read after BeginInsertAppend, which may have posted or cancelled an earlier
    // edit and moved it. The new row takes the current row's index and pushes that row down.
    EndInsertAppend(fCurrent < 0 ? 0 : fCurrent);
}

void TDataSet::Append() {
    BeginInsertAppend();
    // Reading to the end first makes the new row really the last one.
    FetchAll();
    EndInsertAppend(static_cast<int>(fRows.size()));
}

void TDataSet::Edit() {
    CheckActive();
    if (fState == dsEdit || fState == dsInsert) {
        return;
    }
    if (fRows.empty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!CanModify()) {
        DatabaseError("Cannot modify a read-only dataset");
    }
    DoEvent(BeforeEdit);
    // InternalEdit comes before the buffer is made, so when it refuses, the data set stays in
    // browse state.
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    // Editing works on a copy. The row in fRows keeps the old values for GetOldFieldValue, for
    // InternalPost and for Cancel, which just drops the copy.
    fEditBuffer = std::make_unique<TRecord>(*fRows[static_cast<size_t>(fCurrent)]);
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoEvent(AfterEdit);
}

// Stops at the first empty required field and focuses its control before raising. Read-only fields
// are passed over.
void TDataSet::CheckRequiredFields() {
    for (auto& field : fFields) {
        if (field->FieldKind == fkData && field->Required && !field->ReadOnly && field->IsNull()) {
            field->FocusControl();
            DatabaseError(Format("Field \"%s\" must have a value", {field->DisplayLabel()}));
        }
    }
}

void TDataSet::Post() {
    // Controls hand over their pending values first, so that BeforePost and the required-field
    // check see them.
    UpdateRecord();
    if (fState != dsEdit && fState != dsInsert) {
        if (!Active()) {
            CheckActive();
        }
        return;
    }
    DataEvent(deCheckBrowseMode, 0);
    DoEvent(BeforePost);
    if (fState == dsEdit) {
        TRecord& current = *fRows[static_cast<size_t>(fCurrent)];
        CheckOperation(
            [&] {
                // The check is part of the operation: a missing value also reaches OnPostError,
                // and daRetry checks again.
                CheckRequiredFields();
                InternalPost(*fEditBuffer, &current);
            },
            OnPostError);
        // The buffer is emptied only after the write succeeded, so a failed post stays in edit
        // state with its values intact. Moving just the values keeps the record object and its Id,
        // and bookmarks to it stay valid.
        current.Values = std::move(fEditBuffer->Values);
        current.Calc = std::move(fEditBuffer->Calc);
        ResetCalc(current);
        fEditBuffer.reset();
    } else {
        CheckOperation(
            [&] {
                CheckRequiredFields();
                InternalPost(*fInsertRecord, nullptr);
            },
            OnPostError);
        fInsertRecord->Id = fNextId++;
        ResetCalc(*fInsertRecord);
        // The posted row becomes one of the data set's own records, in front
        // of the record it was inserted before.
        TRecord* posted = fInsertRecord.get();
        // Indexes in fRows and fRecords differ once a filter hides records, so the neighbour is
        // looked up by pointer. With records A, B, C and B hidden, inserting before C gives pos 1;
        // fRows[2] is C, and the new record goes between B and C.
        const size_t pos = static_cast<size_t>(fInsertedAt);
        auto before = pos + 1 < fRows.size()
                          ? std::find_if(fRecords.begin(), fRecords.end(),
                                         [&](const auto& r) { return r.get() == fRows[pos + 1]; })
                          : fRecords.end();
        // Moving the owner does not move the record itself, so the pointer already in fRows stays
        // good.
        fRecords.insert(before, std::move(fInsertRecord));
        fInsertedAt = -1;
        // A new row that fails the filter leaves the view at once, and the position is cut back to
        // the rows that remain.
        if (fFiltered && !AcceptRecord(*posted)) {
            RebuildVisible();
            fCurrent = std::min(fCurrent, static_cast<int>(fRows.size()) - 1);
        }
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    DoEvent(AfterPost);
}

void TDataSet::Cancel() {
    if (fState != dsEdit && fState != dsInsert) {
        return;
    }
    InternalBeforeCancel();
    DataEvent(deCheckBrowseMode, 0);
    DoEvent(BeforeCancel);
    if (fState == dsInsert) {
        // Removing the row also corrects fCurrent, so the flags below are computed after it.
        RemoveInsertRecord();
    }
    fEditBuffer.reset();
    fBOF = fCurrent <= 0;
    fEOF = fRows.empty();
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    DoEvent(AfterCancel);
}

// In insert state there is nothing in the source to delete, so the row is cancelled and no delete
// events fire. Deleting during an edit drops the buffer without the cancel events.
void TDataSet::Delete() {
    CheckActive();
    if (fState == dsInsert) {
        Cancel();
        return;
    }
    if (fRows.empty()) {
        DatabaseError("Cannot perform this operation on an empty dataset");
    }
    if (!CanModify()) {
        DatabaseError("Cannot modify a read-only dataset");
    }
    DataEvent(deCheckBrowseMode, 0);
    DoEvent(BeforeDelete);
    DoEvent(BeforeScroll);
    // This is the stored row, not the edit buffer, so InternalDelete gets the values from before
    // an edit.
    TRecord* record = fRows[static_cast<size_t>(fCurrent)];
    CheckOperation([&] { InternalDelete(*record); }, OnDeleteError);
    fEditBuffer.reset();
    // The view loses its pointer before fRecords frees the record. If InternalDelete failed, this
    // point is not reached and both lists are unchanged.
    fRows.erase(fRows.begin() + fCurrent);
    auto it =
        std::find_if(fRecords.begin(), fRecords.end(), [&](const auto& r) { return r.get() == record; });
    if (it != fRecords.end()) {
        fRecords.erase(it);
    }
    // The next record becomes current; at the end the one before it.
    EnsureRows(fCurrent);
    // Deleting index 4 of 5 rows makes 3 current; deleting the sole row gives -1.
    if (fCurrent >= static_cast<int>(fRows.size())) {
        fCurrent = static_cast<int>(fRows.size()) - 1;
    }
    fBOF = fCurrent <= 0;
    fEOF = fRows.empty();
    if (fState != dsBrowse) {
        SetState(dsBrowse);
    }
    DataEvent(deDataSetChange, 0);
    DoEvent(AfterDelete);
    DoEvent(AfterScroll);
}

// Called before a move, search, insert or refresh. When Post fails here its exception stops that
// operation, and the user stays on the row being edited.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (fState == dsEdit || fState == dsInsert) {
        // Pending control values are collected before fModified is tested; otherwise a change
        // still sitting in a control would be cancelled.
        UpdateRecord();
        if (fModified) {
            Post();
        } else {
            Cancel();
        }
    }
}

void TDataSet::UpdateRecord() {
    if (fState == dsEdit || fState == dsInsert) {
        DataEvent(deUpdateRecord, 0);
    }
}

// --------------------------------------------------------- field buffers

const TRecord* TDataSet::ActiveRecord() const noexcept {
    if (fState == dsCalcFields || fState == dsFilter) {
        return fCalcRecord;
    }
    // When the read row is the current one, the code falls through, so that an edit in progress
    // shows its buffer and not the stored row.
    if (fReadRow >= 0 && fReadRow < static_cast<int>(fRows.size()) && fReadRow != fCurrent) {
        return fRows[static_cast<size_t>(fReadRow)];
    }
    if (fCurrent < 0 || fCurrent >= static_cast<int>(fRows.size())) {
        return nullptr;
    }
    if (fState == dsEdit) {
        return fEditBuffer.get();
    }
    return fRows[static_cast<size_t>(fCurrent)];
}

// Null means that the state allows no writing, which SetFieldValue turns into an error. In
// dsCalcFields the handler writes into the record being calculated.
TRecord* TDataSet::WriteRecord() noexcept {
    switch (fState) {
    case dsEdit:
        return fEditBuffer.get();
    case dsInsert:
        return fInsertRecord.get();
    case dsCalcFields:
        return const_cast<TRecord*>(fCalcRecord);
    default:
        return nullptr;
    }
}

// Drops calculated values so that the next read computes them again; fields that keep their value
// are spared. The slot is checked because Calc may be shorter than the field list.
void TDataSet::ResetCalc(TRecord& aRecord) const noexcept {
    aRecord.CalcValid = false;
    for (TField* field : fCalcFields) {
        const auto slot = static_cast<size_t>(field->fSlot);
        if (slot < aRecord.Calc.size() && !field->KeepsValue()) {
            aRecord.Calc[slot] = Variant();
        }
    }
}

// Works for any record, current or not, by switching to dsCalcFields and pointing fCalcRecord at
// it. It is const because it runs from field reads, while OnCalcFields needs a non-const data set.
void TDataSet::CalculateFields(TRecord& aRecord) const {
    aRecord.CalcValid = true;
    aRecord.Calc.resize(fCalcFields.size());
    auto* self = const_cast<TDataSet*>(this);
    const TDataSetState saved = fState;
    // The previous record is saved as well, since a filter handler reading a calculated field gets
    // here with fCalcRecord already in use.
    const TRecord* savedCalc = fCalcRecord;
    self->fState = dsCalcFields;
    fCalcRecord = &aRecord;
    try {
        for (TField* field : fCalcFields) {
            if (!field->KeepsValue()) {
                aRecord.Calc[static_cast<size_t>(field->fSlot)] = Variant::Null();
            }
        }
        // Lookup values first, so that OnCalcFields may use them.
        for (TField* field : fCalcFields) {
            // Without an open lookup data set the value stays as prepared above: Null, or the kept
            // value.
            if (!field->Lookup() || !field->LookupDataSet || !field->LookupDataSet->Active()) {
                continue;
            }
            std::vector<Variant> keys;
            // Keys are read from the row being calculated. A key that is itself a lookup field
            // must come earlier in fCalcFields, as values are filled in that order.
            for (TField* key : FieldList(field->KeyFields)) {
                keys.push_back(key->AsVariant());
            }
            aRecord.Calc[static_cast<size_t>(field->fSlot)] =
                field->LookupDataSet->Lookup(field->LookupKeyFields, keys, field->LookupResultField);
        }
        if (OnCalcFields) {
            OnCalcFields(*self);
        }
    } catch (...) {
        self->fState = saved;
        fCalcRecord = savedCalc;
        throw;
    }
    self->fState = saved;
    fCalcRecord = savedCalc;
}

Variant TDataSet::GetFieldValue(const TField& aField) const {
    const TRecord* record = ActiveRecord();
    if (!record || aField.fSlot < 0) {
        return Variant::Null();
    }
    // The subclass is asked first, but only when there is a row to read and the field is bound.
    if (Variant kept; InternalGetFieldData(aField, kept)) {
        return kept;
    }
    if (aField.Calculated() || aField.Lookup()) {
        // Calculation is delayed until the first read. Within dsCalcFields it is not started
        // again, so OnCalcFields can read other calculated fields without recursion.
        if (!record->CalcValid && fState != dsCalcFields) {
            CalculateFields(const_cast<TRecord&>(*record));
        }
        if (static_cast<size_t>(aField.fSlot) >= record->Calc.size()) {
            return Variant::Null();
        }
        const Variant& value = record->Calc[static_cast<size_t>(aField.fSlot)];
        // An empty Variant marks a value not computed; callers get Null for it.
        return value.IsEmpty() ? Variant::Null() : value;
    }
    return record->Values[static_cast<size_t>(aField.fSlot)];
}

// Reads the stored row, which an edit does not touch until Post. It follows fCurrent and ignores
// SetReadRow.
Variant TDataSet::GetOldFieldValue(const TField& aField) const {
    if (fState == dsInsert || fCurrent < 0 || aField.fSlot < 0 || aField.Calculated() || aField.Lookup()) {
        return Variant::Null();
    }
    return fRows[static_cast<size_t>(fCurrent)]->Values[static_cast<size_t>(aField.fSlot)];
}

void TDataSet::SetFieldValue(TField& aField, const Variant& aValue) {
    TRecord* record = WriteRecord();
    if (!record) {
        DatabaseError("Dataset not in edit or insert mode");
    }
    if (aField.fSlot < 0) {
        DatabaseError(Format("Field \"%s\" is not bound", {aField.FieldName}));
    }
    // The subclass hook runs before the value is stored, so if it throws, the record is unchanged.
    InternalSetFieldData(aField, aValue);
    if (aField.Calculated() || aField.Lookup()) {
        record->Calc.resize(fCalcFields.size());
        record->Calc[static_cast<size_t>(aField.fSlot)] = aValue;
        // Values written by OnCalcFields are not user changes: they neither set fModified nor send
        // deFieldChange.
        if (fState == dsCalcFields) {
            return;
        }
        // Marks the values as valid so that the next read does not calculate over the one just
        // written.
        record->CalcValid = true;
    } else {
        record->Values[static_cast<size_t>(aField.fSlot)] = aValue;
        // Calculated values follow the edit (they are recalculated on read).
        record->CalcValid = false;
    }
    fModified = true;
    // The field pointer travels as an integer, and DataEvent casts it back to call OnChange.
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&aField));
}

// ----------------------------------------------------- sources and links

void TDataSet::AddDataSource(TDataSource* aSource) {
    // A source is listed once, so it gets each event once. The list does not own its sources.
    if (std::find(fDataSources.begin(), fDataSources.end(), aSource) == fDataSources.end()) {
        fDataSources.push_back(aSource);
    }
}

void TDataSet::RemoveDataSource(TDataSource* aSource) noexcept {
    fDataSources.erase(std::remove(fDataSources.begin(), fDataSources.end(), aSource), fDataSources.end());
}

// OnChange fires even while controls are disabled, so rules on fields keep working.
void TDataSet::DataEvent(TDataEvent aEvent, intptr_t aInfo) {
    if (aEvent == deFieldChange) {
        auto* field = reinterpret_cast<TField*>(aInfo);
        if (field && field->OnChange) {
            field->OnChange(*field);
        }
    }
    if (fDisableCount > 0) {
        // Only the state and the change flag are remembered while controls
        // are disabled; EnableControls tells the links once.
        if (aEvent != deUpdateState && aEvent != deCheckBrowseMode && aEvent != deUpdateRecord) {
            fDisableChange = true;
            return;
        }
        if (aEvent == deUpdateState) {
            fDisableChange = true;
            return;
        }
    }
    // Iterates over a copy, so a source may be added or removed during the event without
    // invalidating the loop.
    for (TDataSource* source : std::vector<TDataSource*>(fDataSources)) {
        source->DataEvent(aEvent, aInfo);
    }
}

// Calls nest; the outermost one records the state that EnableControls compares with.
void TDataSet::DisableControls() {
    if (fDisableCount++ == 0) {
        fDisableState = fState;
        fDisableChange = false;
    }
}

void TDataSet::EnableControls() {
    if (fDisableCount == 0) {
        return;
    }
    // The count reaches zero before the events are sent, or DataEvent would hold them back again.
    if (--fDisableCount == 0) {
        if (fDisableState != fState) {
            DataEvent(deUpdateState, 0);
        }
        // Many changes end in one deDataSetChange. An Edit and Post while disabled return to
        // dsBrowse, so no state event goes out, but fDisableChange still triggers the refresh. A
        // data set closed meanwhile sends just the state event.
        if (fState != dsInactive && (fDisableChange || fDisableState != fState)) {
            DataEvent(deDataSetChange, 0);
        }
        fDisableChange = false;
    }
}

} // namespace vor
