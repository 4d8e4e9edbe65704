// src/memdb/table_view.cpp
#include "memdb/table_view.hpp"

#include "core/strings.hpp"
#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"

namespace vor {

// Keeps a cursor on the records of a table, in the order of a chosen index, with at most one edit
// pending. Edit or AddEmpty opens the edit; Post, or any real move of the cursor, stores it, and
// CancelEdit drops it. A new record stays with the view, behind the stored ones, until Post adds a
// copy to the table. Change broadcasts from a radio station make the view apply its position
// again, and data links are told after moves and edits. At the end, column references in text
// templates are filled in from the cursor record.
TcmTableView::TcmTableView(std::string aIdentifier, TcmBaseTable* aBaseTable)
    : fBaseTable(aBaseTable), fRealTable(aBaseTable->GetRealTable()) {
    fID = 0;
    fIdentifier = std::move(aIdentifier);
    fDataBase = aBaseTable->DataBase();
    fRecordClass = aBaseTable->RecordClass();
    for (int32_t i = 0; i < fRealTable->NrColumns(); ++i)
        fColumnList.push_back(fRealTable->Columns(i)->Clone(this));
    if (GetNrIndexes() > 0) fIndexIdentifier = GetIndexIdentifiers()[0];
    Register();
    if (GetNrRecords() > 0) SetCursorPos(0);
}

TcmTableView::~TcmTableView() {
    Station().ChangeNotification(this, false);
    ForgetKilledCursor();
    try {
        Post();
    } catch (const std::exception&) {
        // a pending edit that cannot be posted is dropped with the view
        if (InEditMode() && !IsNewRecord() && fRealTable->fOldRecord && fCursor) fCursor->CancelEdit();
    }
    // Data links hear of the destruction after the pending record and the columns are gone, so a
    // listener must not read either from the view.
    fNewRecord.reset();
    fColumnList.clear();
    NotifyDataLinks(cDataLinkDestroy);
    fDataLinks.clear();
    // The registered procedure holds a plain pointer to this view, so it has to leave the station
    // before the view's memory goes.
    Station().RemoveRadio(this);
}

void TcmTableView::Register() {
    Station().AddRadio(this, [this](TcmRadioStation* aSender, int& aRadioEvent, void* aData) {
        ListenToRadio(aSender, aRadioEvent, aData);
    });
}

// The radio is taken off before the flag changes and registered after it, so each Station() call
// sees the flag that belongs to it. The new registration goes to the end of the list and starts
// with notification on.
void TcmTableView::SetDirectNotify(bool aValue) {
    if (aValue == fDirectNotify) return;
    Station().RemoveRadio(this);
    fDirectNotify = aValue;
    Register();
}

// Holds the position, not the record: with no edit pending, a cursor at 2 stays at 2 when another
// record sorts in ahead of it, and then points to a different record.
void TcmTableView::ListenToRadio(TcmRadioStation*, int& aRadioEvent, void* aData) {
    if (aRadioEvent == cRadioTableChanged && aData == static_cast<void*>(fBaseTable)) ResetCursorPos();
}

TcmIndex* TcmTableView::ViewIndex() const {
    return fBaseTable->Indexes(fIndexNr);
}

// With 5 stored records, positions 0 to 4 come from the index and a pending new record answers at
// 5. GetNrRecords and PosOf follow the same numbering and must change together with this.
TcmRecord* TcmTableView::GetRecord(int32_t aPos) const {
    const int32_t baseCount = fBaseTable->Count();
    if (IsNewRecord() && aPos == baseCount) return fNewRecord.get();
    return ViewIndex()->Records(aPos);
}

int32_t TcmTableView::GetNrRecords() const {
    return fBaseTable->Count() + (IsNewRecord() ? 1 : 0);
}

TcmColumn* TcmTableView::GetColumn(int32_t aColumnNr) const {
    if (aColumnNr < 0 || static_cast<size_t>(aColumnNr) >= fColumnList.size()) RaiseListIndexOutOfBounds();
    return fColumnList[size_t(aColumnNr)].get();
}

// Edit notes the table's EditsKilled count; a different count now means the edited record may no
// longer exist. The pointer is therefore dropped without being followed. A new record is exempt
// because the view itself owns it.
void TcmTableView::ForgetKilledCursor() noexcept {
    if (!InEditMode() || IsNewRecord() || fRealTable->EditsKilled() == fEditsKilledAtEdit) return;
    fState &= ~tvsInEditMode;
    fCursor = nullptr;
}

void TcmTableView::SetCursorPos(int32_t aValue) {
    ForgetKilledCursor();
    if (aValue == fCursorPos) return;
    const bool wasEditing = InEditMode();
    // Posting comes before the count and the record are read, since it can add a record or move
    // one in the index. The nested SetCursorPos finds edit mode already off, so it does not post
    // again.
    Post();
    const int32_t count = GetNrRecords();
    // With 3 records, Next from position 2 asks for 3 and ends at -1 with no cursor; another Next
    // then starts again at 0.
    if (aValue < -1 || count == 0 || aValue >= count) aValue = -1;
    fCursorPos = aValue;
    if (aValue >= 0)
        fCursor = GetRecord(aValue);
    else
        fCursor = IsNewRecord() ? fNewRecord.get() : nullptr;
    // Edit mode travels with the cursor: leaving a record under edit opens the next one for
    // editing too.
    if (wasEditing && fCursor) Edit();
    NotifyDataLinks(cDataLinkRefresh);
}

void TcmTableView::ResetCursorPos() {
    const int32_t pos = fCursorPos < 0 ? 0 : fCursorPos;
    fCursorPos = -2; // forces the position to be applied again
    SetCursorPos(pos);
}

// An unchanged position is still applied again, because a different record may now stand there or
// fCursor may be out of date.
void TcmTableView::SetCursor(TcmRecord* aRecord) {
    const int32_t pos = aRecord ? PosOf(*aRecord) : -1;
    if (pos == fCursorPos) {
        fCursorPos = -2;
    }
    SetCursorPos(pos);
}

TcmRecord* TcmTableView::First() {
    SetCursorPos(0);
    return Cursor();
}
TcmRecord* TcmTableView::Prior() {
    SetCursorPos(fCursorPos - 1);
    return Cursor();
}
TcmRecord* TcmTableView::Next() {
    SetCursorPos(fCursorPos + 1);
    return Cursor();
}
TcmRecord* TcmTableView::Last() {
    SetCursorPos(GetNrRecords() - 1);
    return Cursor();
}

void TcmTableView::SetIndexNr(int32_t aIndexNr) {
    GetIndex(aIndexNr); // an unknown index raises here
    TcmRecord* record = IsNewRecord() ? nullptr : fCursor;
    fIndexNr = aIndexNr;
    fIndexIdentifier = GetIndexIdentifiers()[size_t(aIndexNr)];
    // PosOf looks through ViewIndex(), so fIndexNr must already be the new one. The cursor thus
    // stays on its record although its number may change; without a stored record the view goes to
    // the first.
    const int32_t pos = record ? PosOf(*record) : -1;
    if (pos >= 0) {
        fCursorPos = -2;
        SetCursorPos(pos);
    } else {
        fCursorPos = -2;
        First();
    }
}

void TcmTableView::SetIndexIdentifier(const std::string& aIdentifier) {
    const std::vector<std::string>& identifiers = GetIndexIdentifiers();
    for (size_t i = 0; i < identifiers.size(); ++i) {
        if (UpperCase(identifiers[i]) != aIdentifier) continue;
        TcmRecord* record = IsNewRecord() ? nullptr : fCursor;
        fIndexNr = static_cast<int32_t>(i);
        fIndexIdentifier = identifiers[i];
        // A position of -1 is turned into 0 by ResetCursorPos, so without a stored cursor record
        // the view asks for the first one.
        fCursorPos = record ? PosOf(*record) : -1;
        ResetCursorPos();
        return;
    }
    RaiseMemDBInternalError();
}

void TcmTableView::AddEmpty() {
    Post();
    fNewRecord.reset(fRealTable->NewRecord());
    fState |= tvsNewRecord;
    // The flag set above makes GetNrRecords count the new record: 5 stored ones give 6 - 1 = 5,
    // the place where GetRecord finds it.
    fCursorPos = GetNrRecords() - 1;
    fCursor = fNewRecord.get();
    if (fDataBase) fDataBase->TableUpdated(fRealTable->ID());
    Edit();
}

void TcmTableView::Edit() {
    if (!fCursor || InEditMode()) return;
    // If the record refuses the edit by throwing, the view's state is still untouched. A new
    // record is not in the table yet and skips this step.
    if (!IsNewRecord()) fCursor->Edit();
    fEditsKilledAtEdit = fRealTable->EditsKilled();
    fState |= tvsInEditMode;
    NotifyDataLinks(cDataLinkRefresh);
}

// Returns the position of the stored record, or -1 if there was nothing to post. When storing
// fails with EMemDB, the edit is opened again before the exception goes on, so the values can be
// corrected or cancelled.
int32_t TcmTableView::Post() {
    ForgetKilledCursor();
    if (!fCursor || !InEditMode()) return -1;
    Station().ChangeNotification(this, false);
    // The radio is silent meanwhile, as a table change would otherwise reset the cursor halfway
    // through. The destructor switches it on again on every way out, exceptions included.
    struct TRadioOn {
        TcmTableView& View;
        ~TRadioOn() { View.Station().ChangeNotification(&View, true); }
    } radioOn{*this};
    PostDatalinks();
    int32_t result;
    if (IsNewRecord()) {
        // The state is cleared before Add, whose cursor move would otherwise call Post again and
        // count the pending record as well as the stored one.
        fState = 0;
        // A copy goes into the table, so fNewRecord is still there to return to if the insert
        // fails. The smart pointer owns the copy until Add has succeeded.
        TcmRecordPtr copy(fRealTable->NewRecord());
        copy->Assign(*fNewRecord);
        try {
            result = Add(copy.get());
            copy.release();
        } catch (const EMemDB&) {
            fState = tvsNewRecord;
            fCursor = fNewRecord.get();
            fNewRecord->OnInsertFail();
            Edit();
            throw;
        }
        fNewRecord.reset();
    } else {
        fState &= ~tvsInEditMode;
        try {
            fCursor->Post();
        } catch (const EMemDB&) {
            Edit();
            throw;
        }
        // A changed key can move the record in the index, say from 4 to 1, so its position is
        // looked up afresh.
        SetCursor(fCursor);
        result = fCursorPos;
    }
    NotifyDataLinks(cDataLinkRefresh);
    return result;
}

void TcmTableView::CancelEdit() {
    ForgetKilledCursor();
    if (!InEditMode()) return;
    if (IsNewRecord()) {
        fNewRecord.reset();
        fCursor = nullptr;
        fState = 0;
    } else {
        if (fCursor) fCursor->CancelEdit();
        fState &= ~tvsInEditMode;
    }
    // After a dropped new record the old position lies one past the end: with 5 stored records, 5
    // is out of range and becomes -1, leaving no cursor.
    ResetCursorPos();
}

// Only a pending new record can come back through the result, and only if aFree is false. For a
// stored record the result is empty, whether it was killed or removed.
TcmRecordPtr TcmTableView::DropCursor(bool aFree) {
    TcmRecordPtr pending;
    if (IsNewRecord()) {
        pending = std::move(fNewRecord);
        fState = 0;
        fCursor = nullptr;
        // With state and cursor cleared, Last finds no edit to post. In an empty table it asks for
        // -1, which is already set, and returns at once.
        fCursorPos = -1;
        if (fDataBase) fDataBase->TableUpdated(fRealTable->ID());
        Last();
        if (aFree) pending.reset();
        return pending;
    }
    ForgetKilledCursor();
    if (!fCursor) return pending;
    if (InEditMode()) {
        // The edit has to end before Kill or Remove, which reset the cursor and would otherwise
        // post the record just taken out.
        fCursor->CancelEdit();
        fState &= ~tvsInEditMode;
    }
    if (aFree)
        Kill(fCursor);
    else
        Remove(fCursor);
    return pending;
}

void TcmTableView::KillCursor() {
    DropCursor(true);
}

TcmRecordPtr TcmTableView::RemoveCursor() {
    return DropCursor(false);
}

int32_t TcmTableView::Add(TcmRecord* aRecord) {
    fBaseTable->Add(aRecord);
    SetCursor(aRecord);
    return fCursorPos;
}

// Fewer values than columns are allowed; the rest stay as NewRecord made them. The record is
// released only after Add returns, so an exception before that frees it.
int32_t TcmTableView::Add(const std::vector<std::string>& aValues) {
    if (aValues.size() > fColumnList.size()) RaiseListIndexOutOfBounds();
    TcmRecordPtr record(fRealTable->NewRecord());
    for (size_t i = 0; i < aValues.size(); ++i)
        record->SetAsString(static_cast<int>(i), aValues[i]);
    const int32_t pos = Add(record.get());
    record.release();
    return pos;
}

void TcmTableView::KillAt(int32_t aPos) {
    fBaseTable->Kill(GetRecord(aPos));
    ResetCursorPos();
}

// The result is the position reported by the base table, not the view's cursor position after the
// reset.
int32_t TcmTableView::Kill(TcmRecord* aRecord) {
    const int32_t pos = fBaseTable->Kill(aRecord);
    ResetCursorPos();
    return pos;
}

void TcmTableView::RemoveAt(int32_t aPos) {
    fBaseTable->Remove(GetRecord(aPos));
    ResetCursorPos();
}

int32_t TcmTableView::Remove(TcmRecord* aRecord) {
    const int32_t pos = fBaseTable->Remove(aRecord);
    ResetCursorPos();
    return pos;
}

void TcmTableView::KillAll() {
    fBaseTable->KillAll();
    ResetCursorPos();
}

void TcmTableView::RemoveAll() {
    fBaseTable->RemoveAll();
    ResetCursorPos();
}

int32_t TcmTableView::PosOf(const TcmRecord& aRecord) const {
    if (IsNewRecord() && &aRecord == fNewRecord.get()) return fBaseTable->Count();
    return ViewIndex()->PosOf(aRecord);
}

bool TcmTableView::Search(const TcmRecord& aKeyRecord, int32_t& aPos) const {
    return ViewIndex()->Search(aKeyRecord, aPos);
}

void TcmTableView::Assign(const TcmRecord& aRecord) {
    if (fCursor) fCursor->Assign(aRecord);
}

int32_t TcmTableView::StartTransaction(std::string_view aTransactionMsg) {
    return fDataBase ? fDataBase->StartTransaction(aTransactionMsg) : 0;
}

void TcmTableView::RollBack() {
    if (fDataBase) fDataBase->RollBack();
}

void TcmTableView::AddDataLink(void* aOwner, TmDataLinkNotifyProcedure aNotifyProcedure) {
    fDataLinks.push_back(
        std::make_unique<TcmDataLink>(TcmDataLink{aOwner, std::move(aNotifyProcedure), true}));
}

// Removes only the first link of this owner; an owner added twice must be removed twice.
void TcmTableView::RemoveDataLink(void* aOwner) {
    for (auto it = fDataLinks.begin(); it != fDataLinks.end(); ++it) {
        if ((*it)->fOwner == aOwner) {
            fDataLinks.erase(it);
            return;
        }
    }
}

void TcmTableView::ChangeDataLink(void* aOwner, bool aWantNotification) {
    for (auto& link : fDataLinks) {
        if (link->fOwner == aOwner) {
            link->fWantNotification = aWantNotification;
            return;
        }
    }
}

void TcmTableView::NotifyDataLinks(int aDataLinkEvent) {
    size_t i = 0;
    while (i < fDataLinks.size()) {
        TcmDataLink* link = fDataLinks[i].get();
        if (link->fNotifyProcedure && link->fWantNotification) {
            // The copy keeps the procedure alive while it runs, even if the listener removes its
            // own link and so destroys the original.
            TmDataLinkNotifyProcedure procedure = link->fNotifyProcedure;
            procedure(this, aDataLinkEvent);
        }
        // a call that removed links leaves the position where it is
        if (i < fDataLinks.size() && fDataLinks[i].get() == link) ++i;
    }
}

// ---------------------------------------------------------------- expression types

void TcmTableExpressionTypes::Update(TcmTableView& aTableView) {
    // templates are held in their stored single-byte form, where the
    // character 255 and the two characters of a column number cannot clash
    // with text
    fExpressions.clear();
    TcmRecord* cursor = aTableView.Cursor();
    for (const std::string& pattern : fExpressionTypes) {
        std::string text, literal;
        for (size_t i = 0; i < pattern.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(pattern[i]);
            if (c != 255) {
                literal += pattern[i];
                continue;
            }
            if (i + 2 >= pattern.size()) break; // a reference cut short ends the template
            const int columnNr =
                static_cast<unsigned char>(pattern[i + 1]) / 256 + static_cast<unsigned char>(pattern[i + 2]);
            i += 2;
            // Only the literal text is converted; column values are appended as GetAsString
            // returns them.
            text += AnsiToUtf8(literal);
            literal.clear();
            if (columnNr >= aTableView.NrColumns()) continue;
            std::string value = cursor ? cursor->GetAsString(columnNr) : std::string();
            // An empty value, or no cursor at all, shows the column's name instead: "Hi " followed
            // by a reference to an empty column City gives "Hi <City>".
            text += value.empty() ? "<" + aTableView.Columns(columnNr)->FullName + ">" : value;
        }
        // Adds the text after the last reference, and also what was collected before a reference
        // that was cut short.
        text += AnsiToUtf8(literal);
        fExpressions.push_back(std::move(text));
    }
}

} // namespace vor
