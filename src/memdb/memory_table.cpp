// src/memdb/memory_table.cpp
#include "memdb/memory_table.hpp"

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "core/exceptions.hpp"
#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/table_view.hpp"

namespace vor {

namespace {

// Keeps an in-memory table's records in step across its arena, its indexes and its undo log. The
// columns are turned into offsets and bit numbers first, and each record is then one arena piece:
// a block of values and flags with the object behind it. The ordinary add and removal paths work
// through the index list, log a copy of the record for rollback and raise the content version.
// Index 0, the main index, gives the positions and frees the records, so removals leave it for
// last. Searches fill a key record and hand it to an index. Columns can change only while no
// record is alive, because live blocks depend on the layout.
constexpr size_t RoundUp8(size_t aSize) noexcept {
    return (aSize + 7) & ~size_t(7);
}

//! The bytes of a column's region in the block (count and data; its flags
//! lie at the block's end).
int64_t RegionSize(const TcmColumn& aColumn) {
    // The sums are made in 64 bits, so a large MaxLength cannot overflow before ComputeLayout
    // checks the total. An mdtUnknown column takes no room, so the next column starts at the same
    // offset.
    switch (aColumn.Datatype) {
    case mdtUnknown:
        return 0;
    case mdtNumeric:
    case mdtDecimal:
    case mdtLogical:
    case mdtDateTime:
        return FixedValueSize(aColumn.Datatype);
    case mdtChar:
        return int64_t(aColumn.CountBytes()) + int64_t(aColumn.MaxLength);
    case mdtVarChar:
        return 1 + int64_t(aColumn.VarCharRoom());
    case mdtMemo:
    case mdtBlob:
        // The region has a fixed size whatever the length of the content: 4 + 8 = 12 bytes where
        // pointers take eight.
        return 4 + static_cast<int32_t>(sizeof(void*));
    }
    // Reached only by a Datatype value that none of the cases names.
    RaiseMemDBInternalError();
}

} // namespace

// ---------------------------------------------------------------- TcmBaseTable

TcmTable* TcmBaseTable::GetRealTable() {
    // Views can be stacked, hence the loop. The cast at the end relies on every base table that is
    // not a view being a TcmTable.
    TcmBaseTable* table = this;
    while (auto* view = dynamic_cast<TcmTableView*>(table))
        table = view->BaseTable();
    return static_cast<TcmTable*>(table);
}

bool TcmBaseTable::IsVisible() const {
    for (int32_t i = 0; i < GetNrColumns(); ++i)
        if (GetColumn(i)->UseInGrid) return true;
    return false;
}

// The first match wins when two columns have the same identifier.
int32_t TcmBaseTable::ColumnByIdentifier(std::string_view aIdentifier) const {
    for (int32_t i = 0; i < GetNrColumns(); ++i)
        if (SameText(GetColumn(i)->Identifier, aIdentifier)) return i;
    return -1;
}

// The position in the identifier list serves as the index number, which holds as long as the list
// is rebuilt after every change to the indexes.
int32_t TcmBaseTable::IndexByIdentifier(std::string_view aIdentifier) const {
    const std::vector<std::string>& identifiers = GetIndexIdentifiers();
    for (size_t i = 0; i < identifiers.size(); ++i)
        if (SameText(identifiers[i], aIdentifier)) return static_cast<int32_t>(i);
    return -1;
}

void TcmBaseTable::Validate(bool aAtomicTransaction) {
    for (int32_t i = 0; i < GetNrIndexes(); ++i)
        GetIndex(i)->Validate(aAtomicTransaction);
}

// ---------------------------------------------------------------- TcmRollBackList

void TcmRollBackList::RegisterModification(TcmAtomicAction_Code aAtomicActionCode, const TcmRecord& aRecord) {
    TcmDatabase* database = fTable.DataBase();
    // Only changes inside an open transaction (a number above 0) are logged. RollBack sets the
    // number to 0 to make use of this.
    if (fDisabled || !database || database->Transaction() <= 0) return;
    // A clone is logged because the record itself may be edited or freed before the rollback.
    fActions.push_back(
        TcmAtomicAction{database->Transaction(), aAtomicActionCode, TcmRecordPtr(aRecord.Clone())});
}

void TcmRollBackList::UnRegisterLastModification() {
    TcmDatabase* database = fTable.DataBase();
    // The same conditions as in RegisterModification, so that a call that logged nothing is not
    // answered by dropping an older action.
    if (fDisabled || !database || database->Transaction() <= 0 || fActions.empty()) return;
    fActions.pop_back();
}

void TcmRollBackList::RollBack(int32_t aTransactionID) {
    if (fActions.empty() || fDisabled) return;
    TcmDatabase& database = *fTable.DataBase();
    // Undoes from the newest action back and stops at the first one with another number: with
    // actions numbered 1, 2, 2, RollBack(2) undoes two and leaves the first.
    while (!fActions.empty() && fActions.back().fID == aTransactionID) {
        TcmAtomicAction& action = fActions.back();
        const int32_t transaction = database.fTransaction;
        database.fTransaction = 0; // the undo step itself is not logged
        try {
            if (action.fCode == trDeleteRecord) {
                // The log still owns its record here, so the table gets a copy of its own. The
                // release waits until InternalAdd has succeeded; if that raises, the copy is freed
                // and the action stays logged.
                TcmRecordPtr copy(action.fRecord->Clone());
                fTable.InternalAdd(copy.get());
                copy.release();
            } else if (action.fCode == trAddRecord) {
                // The logged clone serves as a key: Kill looks up the position by values and frees
                // the table's own record, not this one.
                fTable.Kill(action.fRecord.get());
            } else {
                RaiseMemDBInternalError();
            }
        } catch (...) {
            database.fTransaction = transaction;
            throw;
        }
        database.fTransaction = transaction;
        // Dropped only after the step has succeeded. The reference `action` is invalid from here
        // on.
        fActions.pop_back();
    }
}

// Folds later transactions into the given one: with 2, the numbers 1, 2, 3 become 1, 2, 2, and a
// RollBack(2) then undoes the last two together.
void TcmRollBackList::RenumberTransactions(int32_t aTransactionID) {
    for (TcmAtomicAction& action : fActions)
        if (action.fID > aTransactionID) action.fID = aTransactionID;
}

// ---------------------------------------------------------------- TcmTable

TcmTable::TcmTable(int32_t aID, std::string aIdentifier, TcmDatabase* aDataBase,
                   TcmRecordClass aRecordClass) {
    fID = aID;
    fIdentifier = std::move(aIdentifier);
    fDataBase = aDataBase;
    fRecordClass = aRecordClass ? aRecordClass : RecordClassOf<TcmRecord>();
    fState = tsBrowseEdit;
}

TcmTable::~TcmTable() {
    fState = tsDestroying;
    // Refused records are in no index, so KillAll below would not reach them. They, the old record
    // of an edit and the logged clones are freed while the table can still take their memory back.
    ClearViolationList();
    EndEdit();
    fRollBackList.Commit();
    // The other indexes only let go of their pointers, so that each record is freed once, by the
    // main index.
    for (size_t i = 1; i < fIndexList.size(); ++i)
        fIndexList[i]->RemoveAll();
    if (fIndexList.empty()) return;
    // One custom record ever made clears fOnlyBaseRecords and sends the table down the KillAll
    // path, since such a record may own things outside the arena.
    if (fOnlyBaseRecords && TcmRecordArena::ReleasesAllAtOnce())
        fIndexList[0]->RemoveAll(); // the arena takes them all, without a visit to each
    else
        fIndexList[0]->KillAll();
}

// Raises instead of returning null, so callers use the result without a check.
TcmIndex* TcmTable::fMainIndex() const {
    if (fIndexList.empty()) RaiseRecordNotFound();
    return fIndexList[0].get();
}

void TcmTable::RaiseColumnNrOutOfBounds() {
    RaiseListIndexOutOfBounds();
}

TcmIndex* TcmTable::GetIndex(int32_t aIndexNr) const {
    if (aIndexNr < 0 || static_cast<size_t>(aIndexNr) >= fIndexList.size()) RaiseListIndexOutOfBounds();
    return fIndexList[static_cast<size_t>(aIndexNr)].get();
}

// Assigns offsets and flag bits in column order. Two memo columns, with 12-byte regions, start at
// 0 and 12 and take bits 3 and 4, then 5 and 6. That leaves bit = 7, so one flag byte, a data size
// of 24 and a block room of RoundUp8(25) = 32.
void TcmTable::ComputeLayout() const {
    int64_t offset = 0;
    int32_t bit = 3; // after the indicators
    for (const auto& column : fColumnList) {
        // Checked before the narrowing below; the offset itself is kept in 64 bits so that it can
        // pass the limit without overflowing.
        if (offset > 0x7FFF0000) RaiseMemDBCapacityError(); // the block would not fit an int32
        const int32_t at = static_cast<int32_t>(offset);
        column->fNullBit = bit++;
        column->fRetrievedBit = -1;
        column->fOffset_Size = -1;
        column->fCountBytes = 0;
        column->fOffset_Data = at;
        switch (column->Datatype) {
        case mdtChar:
        case mdtVarChar:
        case mdtMemo:
        case mdtBlob:
            column->fCountBytes = column->CountBytes();
            column->fOffset_Size = at;
            column->fOffset_Data = at + column->fCountBytes;
            // Memo and blob columns take a second bit, so the null bits of later columns do not
            // simply follow from the column number.
            if (column->Datatype == mdtMemo || column->Datatype == mdtBlob) column->fRetrievedBit = bit++;
            break;
        default:
            break;
        }
        offset += RegionSize(*column);
    }
    // Bits count from 0, so `bit` is also their number: 8 bits need (8 + 7) / 8 = 1 byte, 9 bits
    // need 2.
    const int64_t flagBytes = (bit + 7) / 8;
    if (offset + flagBytes > 0x7FFF0000) RaiseMemDBCapacityError();
    fRecordDataSize = static_cast<int32_t>(offset);
    fFlagBytes = static_cast<int32_t>(flagBytes);
    // Rounding up puts the object behind the block at a multiple of 8. The padding falls between
    // the values and the flags, as the flags are placed from the block's end.
    fBlockRoom = static_cast<int32_t>(RoundUp8(static_cast<size_t>(offset + flagBytes)));
    fOwnerSlot = -1;
    if (size_t(fBlockRoom) + TcmRecordArena::kPageHead >= TcmRecordArena::kPageSize) {
        // the object would lie beyond the first page of its piece: the page
        // head (the table, the page's number) lies between the values and the
        // flags, where it starts the object's page (see AllocateRecord)
        fOwnerSlot = static_cast<int32_t>(RoundUp8(static_cast<size_t>(offset)));
        // Values and flags are rounded separately, so the page head between them starts at a
        // multiple of 8: 70001 bytes of values put it at 70008, and 2 flag bytes take 8 after it.
        fBlockRoom = fOwnerSlot + static_cast<int32_t>(TcmRecordArena::kPageHead) +
                     static_cast<int32_t>(RoundUp8(static_cast<size_t>(flagBytes)));
    }
}

int32_t TcmTable::RecordDataSize() const {
    // A negative size means that the columns changed since the last layout. Computing it also sets
    // fBlockRoom, fFlagBytes and fOwnerSlot, so this call must come before any of them is read.
    if (fRecordDataSize < 0) ComputeLayout();
    return fRecordDataSize;
}

// Compares the type_info objects by value, not by address. The returned pointer holds only until
// fObjectSizes grows.
const TcmTable::TObjectSize* TcmTable::FindObjectSize(const std::type_info& aClass) const noexcept {
    for (const TObjectSize& entry : fObjectSizes)
        if (*entry.Class == aClass) return &entry;
    return nullptr;
}

size_t TcmTable::ObjectSizeOf(const std::type_info& aClass) const noexcept {
    const TObjectSize* entry = FindObjectSize(aClass);
    // The arena needs the exact size of the piece back, so there is no fallback value, and a
    // noexcept function cannot raise.
    if (!entry) std::abort(); // a record this table did not make
    return entry->Size;
}

// Makes the block and the object as one piece of the arena, with the object constructed right
// behind its block, so that a record finds its values by stepping back fBlockRoom bytes. A null
// class means the table's own.
TcmRecord* TcmTable::NewLoadingRecord(TcmRecordClass aRecordClass) {
    TcmRecordClass recordClass = aRecordClass ? aRecordClass : fRecordClass;
    const bool custom = recordClass != RecordClassOf<TcmRecord>();
    const size_t objectSize = RoundUp8(recordClass->InstanceSize);
    // Must come before fBlockRoom is read on the next line: this call computes the layout when it
    // is stale.
    const size_t dataSize = static_cast<size_t>(RecordDataSize());
    const size_t room = static_cast<size_t>(fBlockRoom);
    // the class of the last record made has its size noted: a load makes
    // all its records of one class
    const bool noted = !custom || recordClass == fLastMadeClass;
    // room for the size of a class not made before and for the record among
    // the custom ones, so that noting them cannot fail
    if (!noted) fObjectSizes.reserve(fObjectSizes.size() + 1);
    if (custom) fCustomRecords.reserve(fCustomRecords.size() + 1);
    // the piece: the block (values 1, every flag but the indicators set, so
    // that every field is null), then the object
    uint8_t* memory = static_cast<uint8_t*>(fArena.AllocateRecord(room + objectSize, this, OwnerSlot()));
    std::memset(memory, 1, dataSize);
    // The flags are counted back from the object: with a room of 32 and one flag byte, this sets
    // byte 31, and the next line clears the indicators in that same byte.
    std::memset(memory + room - size_t(fFlagBytes), 0xFF, size_t(fFlagBytes));
    memory[room - 1] &= static_cast<uint8_t>(~TcmRecord::kIndicatorBits);
    TcmRecord* record;
    try {
        record = recordClass->Construct(memory + room, *this);
    } catch (...) {
        // No object exists yet, so Free cannot be used; the piece goes back with the same size and
        // owner slot it was allocated with.
        fArena.ReleaseRecord(memory, room + objectSize, OwnerSlot());
        throw;
    }
    if (custom) {
        fCustomRecords.insert(record);
        fOnlyBaseRecords = false;
        if (!noted) {
            // The C++ class is known only once an object exists, because the record class is just
            // a means to construct one.
            const std::type_info& made = typeid(*static_cast<TcmCustomRecord*>(record));
            // Two record classes may construct the same C++ class, hence the check before adding
            // an entry.
            if (!FindObjectSize(made)) fObjectSizes.push_back(TObjectSize{&made, objectSize});
            fLastMadeClass = recordClass;
        }
    }
    // Counted last, when the record is complete. While the count is above 0, columns can be
    // neither added nor removed.
    ++fLiveRecords;
    return record;
}

// Adds to a bare record the steps that a loaded one must not get here, Default and Init among
// them. The caller owns the result until an Add succeeds.
TcmRecord* TcmTable::NewRecord(TcmRecordClass aRecordClass) {
    TcmRecord* record = NewLoadingRecord(aRecordClass);
    try {
        record->SetIsSearchRecord(false);
        record->Default();
        // Set after Default, so the flag stands whatever Default does to it.
        record->SetChanged(true);
        record->Init();
    } catch (...) {
        record->Free();
        throw;
    }
    return record;
}

TcmRecordPtr TcmTable::NewSearchRecord() {
    // A key is of the base class even when the table has a custom one, so searching makes no
    // custom objects.
    TcmRecordPtr record(NewLoadingRecord(RecordClassOf<TcmRecord>()));
    record->SetIsSearchRecord(true);
    return record;
}

void TcmTable::AddColumn(std::unique_ptr<TcmColumn> aColumn) {
    // Both counts matter: a record outside the indexes, such as a search key or a logged clone,
    // also has a block in the current layout.
    if (GetNrRecords() > 0 || fLiveRecords > 0) RaiseCannotChangeStructure();
    aColumn->fBaseTable = this;
    fColumnList.push_back(std::move(aColumn));
    fRecordDataSize = -1;
}

TcmColumn* TcmTable::AddColumn(TmDatatype aDatatype, std::string aIdentifier, int32_t aMaxLength,
                               bool aRequired, bool aCaseInsensitive, int32_t aDecimalLength) {
    // Copied beforehand because the call below moves from aIdentifier, and the order in which its
    // arguments are evaluated is not fixed.
    std::string fullName = aIdentifier;
    auto column = std::make_unique<TcmColumn>(this, aDatatype, std::move(aIdentifier), fullName, fullName,
                                              aRequired, false, true, true, false, aMaxLength, aMaxLength,
                                              aDecimalLength, aCaseInsensitive, false);
    TcmColumn* result = column.get();
    AddColumn(std::move(column));
    return result;
}

std::unique_ptr<TcmColumn> TcmTable::RemoveColumn(TcmColumn* aColumn) {
    if (GetNrRecords() > 0 || fLiveRecords > 0) RaiseCannotChangeStructure();
    for (auto it = fColumnList.begin(); it != fColumnList.end(); ++it) {
        if (it->get() == aColumn) {
            // Taken out before the erase, which would otherwise destroy the column that the caller
            // is to own.
            std::unique_ptr<TcmColumn> column = std::move(*it);
            fColumnList.erase(it);
            fRecordDataSize = -1;
            return column;
        }
    }
    return nullptr;
}

// Has to follow every change to fIndexList, since IndexByIdentifier returns positions in this list
// as index numbers.
void TcmTable::RebuildIndexIdentifiers() {
    fIndexIdentifiers.clear();
    for (const auto& index : fIndexList)
        fIndexIdentifiers.push_back(index->Identifier());
}

// Puts the records into every index again, one by one. A record that one index refuses is in none
// afterwards: if the third refuses, `added` is 2 and the first two let it go. The table still owns
// it through the violation list.
void TcmTable::ReinsertAll(std::vector<TcmRecord*>& aRecords) {
    NoteContentChange(); // records that no longer fit go to the violation list
    if (!fViolationList) fViolationList = std::make_unique<std::vector<TcmRecord*>>();
    for (TcmRecord* record : aRecords) {
        size_t added = 0;
        try {
            for (; added < fIndexList.size(); ++added)
                fIndexList[added]->Add(record);
        } catch (const EMemDB&) {
            for (size_t i = 0; i < added; ++i)
                fIndexList[i]->Remove(record);
            fViolationList->push_back(record);
        }
    }
    // No list at all means that nothing was refused, so callers can test ViolationList() for null.
    if (fViolationList->empty()) fViolationList.reset();
}

// Empties and refills all the indexes, since the new one may refuse records that the others hold,
// and such a record must then leave them all.
void TcmTable::AddIndex(std::unique_ptr<TcmIndex> aIndex, bool aIsPrimary) {
    // Done before anything is touched, so an unknown column leaves the table as it was.
    for (int32_t columnNr : aIndex->ColumnNrs())
        GetColumn(columnNr); // an unknown column raises here
    std::vector<TcmRecord*> records;
    if (!fIndexList.empty()) {
        records.reserve(static_cast<size_t>(fIndexList[0]->Count()));
        // The pointers are gathered first, because RemoveAll lets the records go without freeing
        // them and the table would lose track of them.
        fIndexList[0]->ForEach(0, fIndexList[0]->Count(),
                               [&](TcmRecord* aRecord) { records.push_back(aRecord); });
        for (auto& index : fIndexList)
            index->RemoveAll();
    }
    // The front place makes it index 0, which from then on gives the positions and frees the
    // records.
    if (aIsPrimary)
        fIndexList.insert(fIndexList.begin(), std::move(aIndex));
    else
        fIndexList.push_back(std::move(aIndex));
    ReinsertAll(records);
    RebuildIndexIdentifiers();
}

TcmIndex* TcmTable::AddIndex(std::string aIdentifier, bool aUnique, std::vector<int32_t> aColumnNrs,
                             bool aIsPrimary) {
    auto index = std::make_unique<TcmIndex>(std::move(aIdentifier), aUnique, true);
    index->ColumnNrs() = std::move(aColumnNrs);
    TcmIndex* result = index.get();
    AddIndex(std::move(index), aIsPrimary);
    return result;
}

std::unique_ptr<TcmIndex> TcmTable::RemoveIndex(TcmIndex* aIndex) {
    // The main index cannot be removed, as it holds the table's records; the request gets the same
    // null as an unknown index.
    if (fIndexList.empty() || fIndexList[0].get() == aIndex) return nullptr;
    for (auto it = fIndexList.begin() + 1; it != fIndexList.end(); ++it) {
        if (it->get() == aIndex) {
            std::unique_ptr<TcmIndex> index = std::move(*it);
            // Emptied before it is handed out, so the caller's index keeps no pointers to records
            // that the table may free later.
            index->RemoveAll();
            fIndexList.erase(it);
            RebuildIndexIdentifiers();
            return index;
        }
    }
    return nullptr;
}

// Dropping the returned pointer destroys the index. A main index stays, since RemoveIndex refuses
// it.
void TcmTable::KillIndex(TcmIndex* aIndex) {
    RemoveIndex(aIndex);
}

void TcmTable::KillDuplicateIndexes() {
    for (size_t i = 0; i < fIndexList.size(); ++i) {
        // Runs backwards so that an erase does not shift an index not yet compared. The earlier of
        // two equals stays, so index 0 is never the one erased. With column lists A, B, A the
        // third goes.
        for (size_t j = fIndexList.size() - 1; j > i; --j) {
            if (fIndexList[j]->ColumnNrs() == fIndexList[i]->ColumnNrs()) {
                fIndexList[j]->RemoveAll();
                fIndexList.erase(fIndexList.begin() + static_cast<ptrdiff_t>(j));
            }
        }
    }
    RebuildIndexIdentifiers();
}

// Leaves the table with a single temporary index and gives the real ones, emptied, to the caller,
// who hands them back through EnableIndexes. In between, QuickAdd and KillMarked have just one
// index to deal with.
std::vector<std::unique_ptr<TcmIndex>> TcmTable::DropIndexes() {
    std::vector<TcmRecord*> records;
    if (!fIndexList.empty())
        fIndexList[0]->ForEach(0, fIndexList[0]->Count(),
                               [&](TcmRecord* aRecord) { records.push_back(aRecord); });
    std::vector<std::unique_ptr<TcmIndex>> dropped = std::move(fIndexList);
    fIndexList.clear();
    for (auto& index : dropped)
        index->RemoveAll();
    // Not unique, so duplicates are not refused while the real indexes are away.
    fIndexList.push_back(std::make_unique<TcmIndex>("Temp Index", false, true));
    for (TcmRecord* record : records)
        fIndexList[0]->QuickAdd(record);
    RebuildIndexIdentifiers();
    return dropped;
}

// Takes over the given indexes in place of the current ones and fills them anew. Records that
// break one of them do not raise here but end up in the violation list.
void TcmTable::EnableIndexes(std::vector<std::unique_ptr<TcmIndex>> aIndexList) {
    std::vector<TcmRecord*> records;
    if (!fIndexList.empty())
        fIndexList[0]->ForEach(0, fIndexList[0]->Count(),
                               [&](TcmRecord* aRecord) { records.push_back(aRecord); });
    fIndexList = std::move(aIndexList);
    for (auto& index : fIndexList)
        index->RemoveAll();
    ReinsertAll(records);
    RebuildIndexIdentifiers();
}

void TcmTable::ClearViolationList() {
    if (!fViolationList) return;
    for (TcmRecord* record : *fViolationList)
        record->Free();
    fViolationList.reset();
}

void TcmTable::AnnounceChange() {
    if (!fSuppressNotification && fDataBase) fDataBase->TableUpdated(fID);
}

// Inserts into all indexes or into none, and returns the position in index 0. It neither derives
// nor validates, which suits RollBack, where the record was in the table before.
int32_t TcmTable::InternalAdd(TcmRecord* aRecord) {
    if (fIndexList.empty()) RaiseMemDBInternalError();
    int32_t result = -1;
    size_t added = 0;
    try {
        for (; added < fIndexList.size(); ++added) {
            const int32_t pos = fIndexList[added]->Add(aRecord);
            if (added == 0) result = pos;
        }
    } catch (const EMemDB_IndexViolation&) {
        for (size_t i = 0; i < added; ++i)
            fIndexList[i]->Remove(aRecord);
        // `added` is the number of the index that refused, so the new error can name it together
        // with the table: the table's identifier, a dot, the index's identifier.
        RaiseIndexViolation(fIdentifier + "." + fIndexList[added]->Identifier());
    } catch (...) {
        for (size_t i = 0; i < added; ++i)
            fIndexList[i]->Remove(aRecord);
        throw;
    }
    NoteContentChange();
    // Logged only once every index has taken the record, so a refused add leaves nothing to undo.
    fRollBackList.RegisterModification(trAddRecord, *aRecord);
    AnnounceChange();
    return result;
}

int32_t TcmTable::Add(TcmRecord* aRecord) {
    // Derive comes first so that Validate sees the derived values.
    aRecord->Derive();
    aRecord->Validate(fDataBase && fDataBase->AtomicMode());
    return InternalAdd(aRecord);
}

int32_t TcmTable::Add(const std::vector<std::string>& aValues) {
    // Too many values raise; with fewer, the remaining columns keep what NewRecord gave them.
    if (aValues.size() > fColumnList.size()) RaiseListIndexOutOfBounds();
    TcmRecordPtr record(NewRecord());
    for (size_t i = 0; i < aValues.size(); ++i)
        record->SetAsString(static_cast<int>(i), aValues[i]);
    const int32_t pos = Add(record.get());
    // Given up only after Add has succeeded; when a value or the add raises, the smart pointer
    // frees the record.
    record.release();
    return pos;
}

// Reaches the main index only, without validation, undo log or notification. Other indexes would
// not learn of the record, so it belongs to phases in which there are none.
void TcmTable::QuickAdd(TcmRecord* aRecord) {
    NoteContentChange();
    fMainIndex()->QuickAdd(aRecord);
}

//! While a record that is being edited is killed, it holds its stored
//! values again, so that the indexes find it and the check and the undo log
//! see what the table holds; when the kill fails, the edit's values return.
struct TcmTable::TStoredValues {
    TStoredValues(TcmTable& aTable, TcmRecord* aRecord) {
        // For any record but the one being edited, fRecord stays null and the destructor does
        // nothing.
        if (!aRecord || aRecord != aTable.fEditRecord || !aTable.fOldRecord) return;
        fRecord = aRecord;
        // The edit's values are saved before the stored ones overwrite them on the next line.
        fEdited.reset(aRecord->Clone());
        aRecord->CopyFieldsFrom(*aTable.fOldRecord);
    }
    ~TStoredValues() {
        if (fRecord && fEdited) fRecord->CopyFieldsFrom(*fEdited);
    }
    TStoredValues(const TStoredValues&) = delete;
    TStoredValues& operator=(const TStoredValues&) = delete;
    // Must be called once the kill has succeeded: the record is freed by then, and the destructor
    // would otherwise write to it.
    void Done() noexcept {
        fRecord = nullptr;
        fEdited.reset();
    }
    TcmRecord* fRecord = nullptr;
    TcmRecordPtr fEdited;
};

// The common end of the Kill and Remove calls for one record. aMainPos must be its position in
// index 0; aFree decides whether the record is freed or left to the caller.
void TcmTable::RemoveFromIndexes(TcmRecord* aRecord, int32_t aMainPos, bool aFree) {
    // Comes before any change, so a refused delete leaves indexes and log untouched.
    if (fDataBase && fDataBase->ChecksDeletes() && !fPosting) fDataBase->CheckNotReferenced(*this, *aRecord);
    // Logged before the removal, because the log clones the record and KillAt below frees it.
    fRollBackList.RegisterModification(trDeleteRecord, *aRecord);
    try {
        for (size_t i = 1; i < fIndexList.size(); ++i)
            fIndexList[i]->Remove(aRecord);
        // a record killed while it is edited ends its edit with it
        if (aFree && aRecord == fEditRecord) KillEdit();
        if (fDataBase) fDataBase->ReferencingRecordLeaves(*this, *aRecord);
        NoteContentChange();
        // The main index comes last since the steps above still read the record.
        if (aFree)
            fIndexList[0]->KillAt(aMainPos);
        else
            fIndexList[0]->RemoveAt(aMainPos);
    } catch (const EMemDB&) {
        // Takes back the entry made above, so that a rollback does not add a record that never
        // left.
        fRollBackList.UnRegisterLastModification();
        throw;
    }
    AnnounceChange();
}

void TcmTable::KillAt(int32_t aPos) {
    TcmRecord* record = fMainIndex()->Records(aPos);
    TStoredValues stored(*this, record);
    RemoveFromIndexes(record, aPos, true);
    stored.Done();
}

// Frees nothing and returns nothing: the caller must have fetched the pointer before, and owns the
// record from here on.
void TcmTable::RemoveAt(int32_t aPos) {
    RemoveFromIndexes(fMainIndex()->Records(aPos), aPos, false);
}

// Accepts any record with matching values, not just the stored one; the table's own record at the
// position found is the one freed.
int32_t TcmTable::Kill(TcmRecord* aRecord) {
    // Precedes the lookup, because an edit may have changed key values that PosOf needs to find
    // the record.
    TStoredValues stored(*this, aRecord);
    const int32_t pos = fIndexList.empty() ? -1 : fIndexList[0]->PosOf(*aRecord);
    if (pos < 0) RaiseRecordNotFound();
    RemoveFromIndexes(fIndexList[0]->Records(pos), pos, true);
    stored.Done();
    return pos;
}

int32_t TcmTable::Remove(TcmRecord* aRecord) {
    const int32_t pos = fIndexList.empty() ? -1 : fIndexList[0]->PosOf(*aRecord);
    if (pos < 0) RaiseRecordNotFound();
    RemoveFromIndexes(fIndexList[0]->Records(pos), pos, false);
    return pos;
}

// Logs every record first and only then empties the indexes, so a failure while logging leaves the
// records in place.
void TcmTable::KillAll() {
    if (fIndexList.empty()) return;
    if (fDataBase && fDataBase->ChecksDeletes()) fDataBase->CheckTableNotReferenced(*this);
    TStoredValues stored(*this, fEditRecord);
    int32_t registered = 0;
    try {
        fIndexList[0]->ForEach(0, fIndexList[0]->Count(), [&](TcmRecord* aRecord) {
            fRollBackList.RegisterModification(trDeleteRecord, *aRecord);
            ++registered;
        });
    } catch (const EMemDB&) {
        // Takes back exactly what was logged: if the fourth record raises, three entries go.
        while (registered-- > 0)
            fRollBackList.UnRegisterLastModification();
        throw;
    }
    for (size_t i = 1; i < fIndexList.size(); ++i)
        fIndexList[i]->RemoveAll();
    // Has to come before KillAll frees the edited record, which the destructor would otherwise
    // write to.
    stored.Done();
    if (fEditRecord) KillEdit();
    NoteContentChange();
    fIndexList[0]->KillAll();
    AnnounceChange();
}

// Unlike KillAll, frees no record: the caller must already hold the pointers and owns the records
// afterwards.
void TcmTable::RemoveAll() {
    if (fIndexList.empty()) return;
    if (fDataBase && fDataBase->ChecksDeletes()) fDataBase->CheckTableNotReferenced(*this);
    fIndexList[0]->ForEach(0, fIndexList[0]->Count(), [&](TcmRecord* aRecord) {
        fRollBackList.RegisterModification(trDeleteRecord, *aRecord);
    });
    for (size_t i = 1; i < fIndexList.size(); ++i)
        fIndexList[i]->RemoveAll();
    NoteContentChange();
    fIndexList[0]->RemoveAll();
    AnnounceChange();
}

void TcmTable::KillMarked() {
    // Any further index would keep pointers to the freed records. Nothing is logged for undo and
    // no change is announced.
    if (fIndexList.size() != 1) RaiseMemDBInternalError();
    // The edit ends first, while the record can still be asked whether it is marked.
    if (fEditRecord && fEditRecord->Marked()) KillEdit();
    NoteContentChange();
    fIndexList[0]->KillMarked();
}

int32_t TcmTable::PosOf(const TcmRecord& aRecord) const {
    return fIndexList.empty() ? -1 : fIndexList[0]->PosOf(aRecord);
}

bool TcmTable::Search(const TcmRecord& aKeyRecord, int32_t& aPos) const {
    return fMainIndex()->Search(aKeyRecord, aPos);
}

bool TcmTable::SearchOnIndex(const TcmRecord& aRecord, int32_t aIndexNr, int32_t& aPos) const {
    return GetIndex(aIndexNr)->Search(aRecord, aPos);
}

bool TcmTable::PartialSearchOnIndex(const TcmRecord& aRecord, int32_t aIndexNr, int32_t& aPos) const {
    return GetIndex(aIndexNr)->PartialSearch(aRecord, aPos);
}

// ---------------------------------------------------------------- finding

TcmRecord* TcmTable::FindExact(int32_t aIndexNr, TcmRecord& aKey) {
    return GetIndex(aIndexNr)->Find(aKey);
}

// The value goes into column 0 while the search runs on index 0, so this suits tables whose main
// index is keyed on their first column.
TcmRecord* TcmTable::Find(int32_t aFieldValue) {
    TcmRecordPtr key = NewSearchRecord();
    key->SetAsNumeric(0, aFieldValue);
    return FindExact(0, *key);
}

TcmRecord* TcmTable::Find(std::string_view aFieldValue) {
    TcmRecordPtr key = NewSearchRecord();
    key->SetAsString(0, aFieldValue);
    return FindExact(0, *key);
}

TcmRecord* TcmTable::Find(int32_t aIndexNr, std::string_view aFieldValue) {
    TcmIndex* index = GetIndex(aIndexNr);
    TcmRecordPtr key = NewSearchRecord();
    // The column comes from the index: for one over columns 3 and 1, the value goes into column 3
    // and column 1 stays null.
    if (!index->ColumnNrs().empty()) key->SetAsString(index->ColumnNrs()[0], aFieldValue);
    return FindExact(aIndexNr, *key);
}

TcmRecord* TcmTable::Find(int32_t aIndexNr, const std::vector<std::string>& aFieldValues) {
    TcmIndex* index = GetIndex(aIndexNr);
    TcmRecordPtr key = NewSearchRecord();
    // Value i belongs to the i-th key column, not to column i: over columns 3 and 1, "A" and "B"
    // go into 3 and 1. Surplus values are ignored.
    for (size_t i = 0; i < aFieldValues.size() && i < index->ColumnNrs().size(); ++i)
        key->SetAsString(index->ColumnNrs()[i], aFieldValues[i]);
    return FindExact(aIndexNr, *key);
}

TcmRecord* TcmTable::Find(int32_t aIndexNr, const TStringList& aFieldValues) {
    std::vector<std::string> values;
    for (int i = 0; i < aFieldValues.Count(); ++i)
        values.push_back(aFieldValues.Get(i));
    return Find(aIndexNr, values);
}

// Sets the cursor on the first record that matches the key's leading columns. The cursor owns the
// key, since FindNext compares against it.
TcmRecord* TcmTable::StartFind(int32_t aIndexNr, std::unique_ptr<TcmSearchResult>& aSearchResult,
                               TcmRecordPtr aKey) {
    TcmIndex* index = GetIndex(aIndexNr);
    aSearchResult = std::make_unique<TcmSearchResult>(std::move(aKey), aIndexNr);
    int32_t pos;
    if (!index->PartialSearch(*aSearchResult->fRecord_, pos)) {
        // The cursor exists even without a match, but is marked as ended, so a FindNext on it
        // raises.
        aSearchResult->fIgnore = true;
        return nullptr;
    }
    // The search may hit any record of a run of matches: with matches at 4, 5 and 6 and a hit at
    // 5, this steps back to 4.
    while (pos > 0 && index->Records(pos - 1)->PartialCompare(*index, *aSearchResult->fRecord_) == 0)
        --pos;
    aSearchResult->fPos = pos;
    aSearchResult->fIgnore = false;
    return index->Records(pos);
}

TcmRecord* TcmTable::FindFirst(int32_t aIndexNr, std::unique_ptr<TcmSearchResult>& aSearchResult,
                               int32_t aFieldValue) {
    // The temporary text lives until the call returns, and the overload called copies it.
    return FindFirst(aIndexNr, aSearchResult, std::string_view(IntToStr(aFieldValue)));
}

TcmRecord* TcmTable::FindFirst(int32_t aIndexNr, std::unique_ptr<TcmSearchResult>& aSearchResult,
                               std::string_view aFieldValue) {
    return FindFirst(aIndexNr, aSearchResult, std::vector<std::string>{std::string(aFieldValue)});
}

TcmRecord* TcmTable::FindFirst(int32_t aIndexNr, std::unique_ptr<TcmSearchResult>& aSearchResult,
                               const std::vector<std::string>& aFieldValues) {
    TcmIndex* index = GetIndex(aIndexNr);
    TcmRecordPtr key = NewSearchRecord();
    for (size_t i = 0; i < aFieldValues.size() && i < index->ColumnNrs().size(); ++i)
        key->SetAsString(index->ColumnNrs()[i], aFieldValues[i]);
    return StartFind(aIndexNr, aSearchResult, std::move(key));
}

// Matches lie next to each other in the index, so one step and one comparison suffice. The first
// miss returns null and marks the cursor as ended; a further call raises. The cursor keeps a
// position, not a record, so adding or removing records between calls shifts what it points to.
TcmRecord* TcmTable::FindNext(TcmSearchResult* aSearchResult) {
    if (!aSearchResult) RaiseInternalError("TcmTable.FindNext", "Searchresult expected.");
    if (aSearchResult->fIgnore) RaiseRecordNotFound();
    TcmIndex* index = GetIndex(aSearchResult->fIndexNr);
    const int32_t pos = aSearchResult->fPos + 1;
    if (pos < index->Count() && index->Records(pos)->PartialCompare(*index, *aSearchResult->fRecord_) == 0) {
        aSearchResult->fPos = pos;
        return index->Records(pos);
    }
    aSearchResult->fIgnore = true;
    return nullptr;
}

void TcmTable::FindClose(std::unique_ptr<TcmSearchResult>& aSearchResult) {
    if (!aSearchResult) RaiseInternalError("TcmTable.FindClose", "Searchresult expected.");
    aSearchResult.reset();
}

// Takes the last record of the main index and adds 1: after 3, 7, 12 it gives 13, and an empty
// table gives 1. The result is unused only if that index sorts by column 0 in ascending order.
int32_t TcmTable::NewID() {
    if (fColumnList.empty()) RaiseInternalError("TcmTable.NewID", "Columns expected.");
    if (fColumnList[0]->Datatype != mdtNumeric)
        RaiseInternalError("TcmTable.NewID", "Numeric datatype expected.");
    const int32_t count = GetNrRecords();
    if (count == 0) return 1;
    return GetRecord(count - 1)->GetAsNumeric(0) + 1;
}

// ---------------------------------------------------------------- settings

void TcmTable::SetCapacity(int32_t aValue) {
    for (auto& index : fIndexList)
        index->SetCapacity(aValue);
}

void TcmTable::SetCustomDelta(int32_t aValue) {
    for (auto& index : fIndexList)
        index->SetCustomDelta(aValue);
}

void TcmTable::SetDisableNotification(bool aValue) noexcept {
    fDisableNotification = aValue;
    if (fDisableNotification || fSuppressNotification) fSuppressNotification = true;
}

void TcmTable::SetDisableRollBack(bool aValue) noexcept {
    fDisableRollBack = aValue;
    // The undo log checks a flag of its own, so both must change together. While it is set,
    // RollBack does nothing either.
    fRollBackList.SetDisabled(aValue);
}

TcmTableExpressionTypes& TcmTable::EnsureExpressionTypes() {
    if (!fExpressionTypes) fExpressionTypes = std::make_unique<TcmTableExpressionTypes>();
    return *fExpressionTypes;
}

void TcmTable::FlushBlobs() {
    for (int32_t c = 0; c < GetNrColumns(); ++c) {
        const TcmColumn& column = *fColumnList[static_cast<size_t>(c)];
        // Only memo and blob columns with delayed retrieval have anything to flush; for the others
        // the walk over all records is spared.
        if ((column.Datatype != mdtMemo && column.Datatype != mdtBlob) || !column.DelayBlobRetrieval)
            continue;
        for (int32_t r = 0; r < GetNrRecords(); ++r)
            GetRecord(r)->FlushBlob(c);
    }
}

size_t TcmTable::MemoryUsed() const {
    size_t bytes = fArena.BytesReserved();
    for (const auto& index : fIndexList)
        bytes += index->MemoryUsed();
    return bytes;
}

} // namespace vor
