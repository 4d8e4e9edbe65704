// Data sources and data links.
#include "db/dataset/data_source.hpp"

#include <algorithm>

namespace vor {

// ------------------------------------------------------------ data source

TDataSource::~TDataSource() {
    // The links aren't owned here, only detached. The loop walks a copy because UpdateState runs
    // virtual hooks that may change fLinks, and each pointer is cleared first so that UpdateState
    // finds no source and turns the link inactive.
    for (TDataLink* link : std::vector<TDataLink*>(fLinks)) {
        link->fDataSource = nullptr;
        link->UpdateState();
    }
    fLinks.clear();
    if (fDataSet) {
        fDataSet->RemoveDataSource(this);
    }
}

void TDataSource::SetDataSet(TDataSet* aDataSet) {
    if (fDataSet == aDataSet) {
        return;
    }
    if (fDataSet) {
        fDataSet->RemoveDataSource(this);
    }
    fDataSet = aDataSet;
    if (fDataSet) {
        fDataSet->AddDataSource(this);
    }
    // Sent even when the new data set is in the same state as the old one: OnStateChange then
    // stays quiet, but links that remain active still recompute their window and run
    // DataSetChanged.
    DataEvent(deUpdateState, 0);
}

void TDataSource::SetEnabled(bool aEnabled) {
    if (fEnabled != aEnabled) {
        fEnabled = aEnabled;
        DataEvent(deUpdateState, 0);
    }
}

TDataSetState TDataSource::State() const noexcept {
    return (fDataSet && fEnabled) ? fDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
    // An edit or insert already under way is left alone. State() answers dsBrowse only with a data
    // set present, so the call below needs no null check.
    if (AutoEdit && State() == dsBrowse) {
        fDataSet->Edit();
    }
}

void TDataSource::AddDataLink(TDataLink* aLink) {
    if (std::find(fLinks.begin(), fLinks.end(), aLink) == fLinks.end()) {
        fLinks.push_back(aLink);
    }
}

void TDataSource::RemoveDataLink(TDataLink* aLink) noexcept {
    fLinks.erase(std::remove(fLinks.begin(), fLinks.end(), aLink), fLinks.end());
}

int TDataSource::MaxBufferCount() const noexcept {
    int count = 1;
    for (const TDataLink* link : fLinks) {
        count = std::max(count, link->BufferCount());
    }
    return count;
}

// Brings the state up to date first, then tells the links, then the source's own handlers, so a
// handler finds the links already adjusted. While disabled, only deUpdateState gets through;
// without that exception the links would never learn that the source was switched off.
void TDataSource::DataEvent(TDataEvent aEvent, intptr_t aInfo) {
    bool opened = false;
    if (aEvent == deUpdateState) {
        const TDataSetState state = State();
        if (state != fLastState) {
            // Must be worked out before fLastState is overwritten. Going from dsInactive to
            // dsBrowse counts as opened and later fires OnDataChange; going from dsBrowse to
            // dsEdit fires only OnStateChange.
            opened = fLastState == dsInactive;
            fLastState = state;
            if (OnStateChange) {
                OnStateChange(*this);
            }
        }
    } else if (!fEnabled) {
        return;
    }
    // A link's handler may add or remove links, so the loop runs over a copy and looks each link
    // up again: one removed by an earlier handler is skipped, one added meanwhile misses this
    // event.
    for (TDataLink* link : std::vector<TDataLink*>(fLinks)) {
        if (std::find(fLinks.begin(), fLinks.end(), link) != fLinks.end()) {
            link->HandleDataEvent(aEvent, aInfo);
        }
    }
    switch (aEvent) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange && fEnabled && State() != dsInactive) {
            // Only deFieldChange carries a field pointer in aInfo; the other events report null,
            // meaning the whole record.
            TField* field = aEvent == deFieldChange ? reinterpret_cast<TField*>(aInfo) : nullptr;
            OnDataChange(*this, field);
        }
        break;
    case deUpdateState:
        // A state change tells of new data only when the data set opened.
        if (OnDataChange && opened) {
            OnDataChange(*this, nullptr);
        }
        break;
    case deUpdateRecord:
        if (OnUpdateData) {
            OnUpdateData(*this);
        }
        break;
    default:
        break;
    }
}

// -------------------------------------------------------------- data link

TDataLink::~TDataLink() {
    // Only unregisters. The derived part is already destroyed here, so UpdateState could reach no
    // more than the base hooks.
    if (fDataSource) {
        fDataSource->RemoveDataLink(this);
    }
}

void TDataLink::SetDataSource(TDataSource* aSource) {
    if (fDataSource == aSource) {
        return;
    }
    if (fDataSource) {
        fDataSource->RemoveDataLink(this);
    }
    fDataSource = aSource;
    if (fDataSource) {
        fDataSource->AddDataLink(this);
    }
    UpdateState();
}

// Recomputes both flags from the source and calls a hook only when its flag changed. A ReadOnly
// link never counts as editing, whatever the data set does.
void TDataLink::UpdateState() {
    const bool active = fDataSource && fDataSource->State() != dsInactive;
    const bool editing =
        active && (fDataSource->State() == dsEdit || fDataSource->State() == dsInsert) && !ReadOnly;
    if (active != fActive) {
        fActive = active;
        // The window restarts at the top and is placed before ActiveChanged, so an override can
        // already rely on FirstRecord. With 5 rows and current index 7 it opens at row 3 if the
        // data reaches that far.
        fFirstRecord = 0;
        if (fActive) {
            UpdateRange();
        }
        ActiveChanged();
    }
    if (editing != fEditing) {
        fEditing = editing;
        EditingChanged();
    }
}

void TDataLink::SetBufferCount(int aCount) {
    // RecordCount clamps to the range 0 to fBufferCount, so the count must not become negative.
    fBufferCount = std::max(1, aCount);
    if (fActive) {
        UpdateRange();
        DataSetChanged();
    }
}

int TDataLink::UpdateRange() {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) {
        return 0;
    }
    const int old = fFirstRecord;
    // A negative index, when there is no current record, is treated as row 0.
    const int current = std::max(dataSet->CurrentIndex(), 0);
    if (current < fFirstRecord) {
        fFirstRecord = current;
    } else if (current >= fFirstRecord + fBufferCount) {
        fFirstRecord = current - fBufferCount + 1;
    }
    // Keep the window filled at the end of the data when there are rows
    // enough above it.
    const int known = dataSet->EnsureRows(fFirstRecord + fBufferCount - 1);
    // With 5 rows, a first row of 8 and 10 known rows, the window would end at 13, so it is pulled
    // back to row 5 and the method answers -3. Data shorter than the window starts at 0.
    if (fFirstRecord + fBufferCount > known) {
        fFirstRecord = std::max(0, known - fBufferCount);
    }
    return fFirstRecord - old;
}

int TDataLink::RecordCount() const {
    TDataSet* dataSet = DataSet();
    if (!fActive || !dataSet) {
        return 0;
    }
    const int known = dataSet->EnsureRows(fFirstRecord + fBufferCount - 1);
    return std::clamp(known - fFirstRecord, 0, fBufferCount);
}

int TDataLink::ActiveRecord() const {
    TDataSet* dataSet = DataSet();
    if (!fActive || !dataSet) {
        return 0;
    }
    // A read row of 0 or more means SetActiveRecord has redirected reading, and that row is
    // answered instead of the current record's.
    const int row = dataSet->ReadRow() >= 0 ? dataSet->ReadRow() : dataSet->CurrentIndex();
    return std::max(row - fFirstRecord, 0);
}

void TDataLink::SetActiveRecord(int aRow) {
    TDataSet* dataSet = DataSet();
    if (!fActive || !dataSet) {
        return;
    }
    const int row = fFirstRecord + aRow;
    // -1 ends the redirection. With first row 3 and current index 7, window row 1 reads row 4,
    // while window row 4 is the current record and restores normal reading.
    dataSet->SetReadRow(row == dataSet->CurrentIndex() ? -1 : row);
}

int TDataLink::MoveBy(int aDistance) {
    TDataSet* dataSet = DataSet();
    return (fActive && dataSet) ? dataSet->MoveBy(aDistance) : 0;
}

bool TDataLink::Edit() {
    if (!ReadOnly && fDataSource) {
        fDataSource->Edit();
    }
    return fEditing;
}

void TDataLink::UpdateRecord() {
    // Values written by UpdateData can come back as deFieldChange events; while the flag is set
    // HandleDataEvent doesn't pass them to RecordChanged. It must also be cleared on an exception,
    // or later field changes would be ignored.
    fUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        fUpdating = false;
        throw;
    }
    fUpdating = false;
}

void TDataLink::HandleDataEvent(TDataEvent aEvent, intptr_t aInfo) {
    // Runs before the fActive check, so a link that has just become active goes on to refresh
    // below, and one that has just gone inactive stops after its ActiveChanged.
    if (aEvent == deUpdateState) {
        UpdateState();
    }
    if (!fActive) {
        return;
    }
    switch (aEvent) {
    case deFieldChange:
    case deRecordChange:
        if (!fUpdating) {
            RecordChanged(reinterpret_cast<TField*>(aInfo));
        }
        break;
    case deDataSetChange:
    case deUpdateState: {
        UpdateRange();
        DataSetChanged();
        break;
    }
    case deDataSetScroll: {
        // Zero when the current record moved inside the window without shifting it.
        const int distance = UpdateRange();
        DataSetScrolled(distance);
        break;
    }
    case deLayoutChange:
        UpdateRange();
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField*>(aInfo));
        break;
    }
}

// -------------------------------------------------------- field data link

void TFieldDataLink::SetFieldName(std::string aName) {
    if (fFieldName != aName) {
        fFieldName = std::move(aName);
        UpdateField();
    }
}

void TFieldDataLink::UpdateField() {
    TField* field = nullptr;
    // An inactive link resolves to null, so closing the data set drops the field pointer.
    if (Active() && !fFieldName.empty()) {
        field = DataSet()->FindField(fFieldName);
    }
    if (field != fField) {
        fField = field;
        fModified = false;
        if (OnDataChange) {
            OnDataChange();
        }
    }
}

void TFieldDataLink::Reset() {
    fModified = false;
    if (OnDataChange) {
        OnDataChange();
    }
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly && fField && fField->CanModify();
}

void TFieldDataLink::ActiveChanged() {
    // The field is looked up first so that OnActiveChange already sees the right Field().
    UpdateField();
    if (OnActiveChange) {
        OnActiveChange();
    }
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* aField) {
    // A null field stands for the whole record. Changes to other fields are ignored and leave the
    // pending input alone.
    if (aField == nullptr || aField == fField) {
        fModified = false;
        if (OnDataChange) {
            OnDataChange();
        }
    }
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) {
        OnEditingChange();
    }
}

void TFieldDataLink::UpdateData() {
    if (fModified) {
        if (fField && OnUpdateData) {
            OnUpdateData();
        }
        // Cleared only after the handler returns: if it throws, the change stays pending and the
        // next UpdateRecord tries again.
        fModified = false;
    }
}

void TFieldDataLink::FocusControl(TField* aField) {
    if (aField && aField == fField && OnFocusControl) {
        OnFocusControl();
    }
}

} // namespace vor
