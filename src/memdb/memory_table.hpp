// src/memdb/memory_table.hpp
//
// Tables of the memory database: the abstract `TcmBaseTable` (shared with
// table views), the stored `TcmTable` with its columns, indexes and undo log,
// search results and expression types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/strings.hpp"
#include "memdb/memory_index.hpp"
#include "memdb/memory_record.hpp"

namespace vor {

class TcmDatabase;
class TcmTableView;
class TcmCustomClassDefinitions;

//! The cursor of `FindFirst`/`FindNext` and of the relation searches.
class TcmSearchResult {
public:
    TcmSearchResult() = default;
    TcmSearchResult(TcmRecordPtr aRecord, int32_t aIndexNr)
        : fRecord_(std::move(aRecord)), fIndexNr(aIndexNr) {}
    void Reset() noexcept { fIgnore = true; }
    bool Ignore() const noexcept { return fIgnore; }
    int32_t Pos() const noexcept { return fPos; }
    TcmRecord* Record_() const noexcept { return fRecord_.get(); }
    int32_t IndexNr() const noexcept { return fIndexNr; }

    bool fIgnore = true;
    int32_t fPos = 0;
    TcmRecordPtr fRecord_;
    int32_t fIndexNr = 0;
};

//! Text templates of a table; a character 255 starts a column reference of
//! two further characters ((first div 256) + second = the column number).
class TcmTableExpressionTypes {
public:
    //! aExpressionType in its stored single-byte form (at most 255 characters).
    void Add(std::string_view aExpressionType) {
        fExpressionTypes.emplace_back(aExpressionType.substr(0, 255));
    }
    //! Renders every template with the view's cursor values.
    void Update(TcmTableView& aTableView);
    std::vector<std::string> fExpressionTypes;
    std::vector<std::string> fExpressions;
};

enum TcmAtomicAction_Code : uint8_t { trAddRecord, trDeleteRecord };

//! One logged change: the transaction number, what happened, and a copy of the record.
struct TcmAtomicAction {
    int32_t fID;
    TcmAtomicAction_Code fCode;
    TcmRecordPtr fRecord;
    TcmRecord* Record_() const noexcept { return fRecord.get(); }
};

class TcmTable;

//! The undo log of one table: a stack of actions.
class TcmRollBackList {
public:
    explicit TcmRollBackList(TcmTable& aTable) : fTable(aTable) {}
    void RegisterModification(TcmAtomicAction_Code aAtomicActionCode, const TcmRecord& aRecord);
    void UnRegisterLastModification();
    void RollBack(int32_t aTransactionID);
    void Commit() { fActions.clear(); }
    void RenumberTransactions(int32_t aTransactionID);
    int32_t Count() const noexcept { return static_cast<int32_t>(fActions.size()); }
    bool Disabled() const noexcept { return fDisabled; }
    void SetDisabled(bool aValue) noexcept { fDisabled = aValue; }
    const TcmAtomicAction& Items(int32_t aPos) const { return fActions.at(static_cast<size_t>(aPos)); }

private:
    TcmTable& fTable;
    bool fDisabled = false;
    std::vector<TcmAtomicAction> fActions;
};

//! What tables and table views share.
class TcmBaseTable {
public:
    virtual ~TcmBaseTable() = default;

    virtual TcmRecord* GetRecord(int32_t aPos) const = 0;
    virtual int32_t GetNrRecords() const = 0;
    virtual const std::vector<std::string>& GetIndexIdentifiers() const = 0;
    virtual TcmColumn* GetColumn(int32_t aColumnNr) const = 0;
    virtual TcmIndex* GetIndex(int32_t aIndexNr) const = 0;
    virtual int32_t GetNrIndexes() const = 0;
    virtual int32_t GetNrColumns() const = 0;
    virtual int32_t Add(TcmRecord* aRecord) = 0;
    virtual int32_t Add(const std::vector<std::string>& aValues) = 0;
    virtual void KillAt(int32_t aPos) = 0;
    virtual int32_t Kill(TcmRecord* aRecord) = 0;
    virtual void RemoveAt(int32_t aPos) = 0;
    virtual int32_t Remove(TcmRecord* aRecord) = 0;
    virtual void KillAll() = 0;
    virtual void RemoveAll() = 0;
    virtual int32_t PosOf(const TcmRecord& aRecord) const = 0;
    virtual bool Search(const TcmRecord& aKeyRecord, int32_t& aPos) const = 0;

    TcmRecord* Records(int32_t aPos) const { return GetRecord(aPos); }
    TcmColumn* Columns(int32_t aColumnNr) const { return GetColumn(aColumnNr); }
    TcmIndex* Indexes(int32_t aIndexNr) const { return GetIndex(aIndexNr); }
    int32_t Count() const { return GetNrRecords(); }
    int32_t NrColumns() const { return GetNrColumns(); }
    int32_t NrIndexes() const { return GetNrIndexes(); }
    const std::vector<std::string>& IndexIdentifiers() const { return GetIndexIdentifiers(); }

    int32_t ID() const noexcept { return fID; }
    void SetID(int32_t aID) noexcept { fID = aID; }
    const std::string& Identifier() const noexcept { return fIdentifier; }
    TcmDatabase* DataBase() const noexcept { return fDataBase; }
    TcmRecordClass RecordClass() const noexcept { return fRecordClass; }
    void SetRecordClass(TcmRecordClass aRecordClass) noexcept { fRecordClass = aRecordClass; }

    //! The stored table under any number of views.
    TcmTable* GetRealTable();
    bool IsVisible() const;
    //! Case-insensitive; -1 when absent.
    int32_t ColumnByIdentifier(std::string_view aIdentifier) const;
    int32_t IndexByIdentifier(std::string_view aIdentifier) const;
    //! Validates every record once per index.
    void Validate(bool aAtomicTransaction);

protected:
    int32_t fID = 0;
    std::string fIdentifier;
    TcmDatabase* fDataBase = nullptr;
    TcmRecordClass fRecordClass = nullptr;
};

enum TcmTable_State { tsInitializing, tsBrowseEdit, tsDestroying };

class TcmTable : public TcmBaseTable {
public:
    TcmTable(int32_t aID, std::string aIdentifier, TcmDatabase* aDataBase,
             TcmRecordClass aRecordClass = nullptr);
    ~TcmTable() override;
    TcmTable(const TcmTable&) = delete;
    TcmTable& operator=(const TcmTable&) = delete;

    //! Hook of derived table classes, called at the end of construction and loading.
    virtual void Init() {}

    // structure
    void AddColumn(std::unique_ptr<TcmColumn> aColumn);
    //! Creates and appends a column; returns it.
    TcmColumn* AddColumn(TmDatatype aDatatype, std::string aIdentifier, int32_t aMaxLength = 0,
                         bool aRequired = false, bool aCaseInsensitive = false, int32_t aDecimalLength = 0);
    std::unique_ptr<TcmColumn> RemoveColumn(TcmColumn* aColumn);
    void AddIndex(std::unique_ptr<TcmIndex> aIndex, bool aIsPrimary = false);
    //! Creates and adds an index over the given columns; returns it.
    TcmIndex* AddIndex(std::string aIdentifier, bool aUnique, std::vector<int32_t> aColumnNrs,
                       bool aIsPrimary = false);
    std::unique_ptr<TcmIndex> RemoveIndex(TcmIndex* aIndex);
    void KillIndex(TcmIndex* aIndex);
    void KillDuplicateIndexes();
    std::vector<std::unique_ptr<TcmIndex>> DropIndexes();
    void EnableIndexes(std::vector<std::unique_ptr<TcmIndex>> aIndexList);
    std::vector<TcmRecord*>* ViolationList() noexcept { return fViolationList.get(); }
    //! Frees the refused records and the list.
    void ClearViolationList();

    // records
    TcmRecord* GetRecord(int32_t aPos) const override { return fMainIndex()->Records(aPos); }
    int32_t GetNrRecords() const override { return fIndexList.empty() ? 0 : fIndexList[0]->Count(); }
    const std::vector<std::string>& GetIndexIdentifiers() const override { return fIndexIdentifiers; }
    // final: records reach their columns on every access, without a virtual call
    TcmColumn* GetColumn(int32_t aColumnNr) const final {
        if (aColumnNr < 0 || static_cast<size_t>(aColumnNr) >= fColumnList.size()) RaiseColumnNrOutOfBounds();
        return fColumnList[static_cast<size_t>(aColumnNr)].get();
    }
    TcmIndex* GetIndex(int32_t aIndexNr) const override;
    int32_t GetNrIndexes() const override { return static_cast<int32_t>(fIndexList.size()); }
    int32_t GetNrColumns() const final { return static_cast<int32_t>(fColumnList.size()); }
    //! Derives, validates and inserts into every index; returns the main-index
    //! position. The table owns the record once added; when Add raises, the
    //! caller still does.
    int32_t Add(TcmRecord* aRecord) override;
    //! A new record with column i set from value i as text, then `Add`.
    int32_t Add(const std::vector<std::string>& aValues) override;
    void KillAt(int32_t aPos) override;
    int32_t Kill(TcmRecord* aRecord) override;
    void RemoveAt(int32_t aPos) override;
    int32_t Remove(TcmRecord* aRecord) override;
    void KillAll() override;
    void RemoveAll() override;
    int32_t PosOf(const TcmRecord& aRecord) const override;
    bool Search(const TcmRecord& aKeyRecord, int32_t& aPos) const override;
    int32_t InternalAdd(TcmRecord* aRecord);
    void QuickAdd(TcmRecord* aRecord);
    void KillMarked();
    bool SearchOnIndex(const TcmRecord& aRecord, int32_t aIndexNr, int32_t& aPos) const;
    bool PartialSearchOnIndex(const TcmRecord& aRecord, int32_t aIndexNr, int32_t& aPos) const;

    //! A new record of the table's record class (or aRecordClass): all fields null, `Changed` set.
    TcmRecord* NewRecord(TcmRecordClass aRecordClass = nullptr);
    //! A record ready to be read from a stream (no `Default`, `Init` after reading).
    TcmRecord* NewLoadingRecord(TcmRecordClass aRecordClass);
    //! A key record for searching: all fields null, `IsSearchRecord` set.
    TcmRecordPtr NewSearchRecord();

    // finding
    TcmRecord* Find(int32_t aFieldValue);
    TcmRecord* Find(std::string_view aFieldValue);
    TcmRecord* Find(int32_t aIndexNr, std::string_view aFieldValue);
    TcmRecord* Find(int32_t aIndexNr, const std::vector<std::string>& aFieldValues);
    TcmRecord* Find(int32_t aIndexNr, const TStringList& aFieldValues);
    TcmRecord* FindFirst(int32_t aIndexNr, std::unique_ptr<TcmSearchResult>& aSearchResult,
                         int32_t aFieldValue);
    TcmRecord* FindFirst(int32_t aIndexNr, std::unique_ptr<TcmSearchResult>& aSearchResult,
                         std::string_view aFieldValue);
    TcmRecord* FindFirst(int32_t aIndexNr, std::unique_ptr<TcmSearchResult>& aSearchResult,
                         const std::vector<std::string>& aFieldValues);
    TcmRecord* FindNext(TcmSearchResult* aSearchResult);
    void FindClose(std::unique_ptr<TcmSearchResult>& aSearchResult);
    int32_t NewID();

    // settings
    int32_t Capacity() const { return fIndexList.empty() ? 0 : fIndexList[0]->Capacity(); }
    void SetCapacity(int32_t aValue);
    void SetCustomDelta(int32_t aValue);
    bool DisableNotification() const noexcept { return fDisableNotification; }
    void SetDisableNotification(bool aValue) noexcept;
    bool SuppressNotification() const noexcept { return fSuppressNotification; }
    void SetSuppressNotification(bool aValue) noexcept {
        fSuppressNotification = aValue || fDisableNotification;
    }
    bool DisableRollBack() const noexcept { return fDisableRollBack; }
    void SetDisableRollBack(bool aValue) noexcept;
    bool StoreTable = true;
    bool StoreTableData = true;
    bool Changed = false;
    TcmTable_State State() const noexcept { return fState; }
    TcmRecord* OldRecord() const noexcept { return fOldRecord.get(); }
    //! The record whose edit `OldRecord` keeps the stored values of, nullptr when none.
    const TcmRecord* EditRecord() const noexcept { return fEditRecord; }
    //! Counts the edits that ended because their record was killed: a view
    //! that is editing sees from it that its cursor record is gone.
    uint64_t EditsKilled() const noexcept { return fEditsKilled; }
    //! Changes with every record added or taken out and every value written
    //! to a record of this table: what is built from the records holds while
    //! it stays the same.
    uint64_t ContentVersion() const noexcept { return fContentVersion; }
    void NoteContentChange() noexcept { ++fContentVersion; }
    TcmTableExpressionTypes* ExpressionTypes() const noexcept { return fExpressionTypes.get(); }
    //! Creates the expression-type list when there is none.
    TcmTableExpressionTypes& EnsureExpressionTypes();
    TcmRollBackList& RollBackList() noexcept { return fRollBackList; }
    void FlushBlobs();

    // undo (the database drives these)
    void RollBack(int32_t aTransactionID) { fRollBackList.RollBack(aTransactionID); }
    void Commit() { fRollBackList.Commit(); }
    void RenumberTransactions(int32_t aTransactionID) { fRollBackList.RenumberTransactions(aTransactionID); }

    //! Block size of a record, computed on first need and then fixed.
    int32_t RecordDataSize() const;
    TcmRecordArena& Arena() noexcept { return fArena; }
    //! The bytes of a record's block in front of its object.
    int32_t BlockRoom() const {
        RecordDataSize();
        return fBlockRoom;
    }
    //! Bytes of memory held by the records, texts and indexes (approximate).
    size_t MemoryUsed() const;

    // stream form (memory_stream.cpp) in version aVersion
    void SaveToStream(TcmStreamWriter& aWriter, bool aStructureOnly, int32_t aVersion = 2);
    void LoadBody(TcmStreamReader& aReader, const TcmCustomClassDefinitions* aDefinitions,
                  bool aStructureOnly, int32_t aVersion = 2);
    TcmRecordLayout StreamLayout() const;
    //! True when the table's records can be saved as their pages: base
    //! records, each holding all its values in its block (record_pages.cpp).
    bool FitsPages() const;

protected:
    friend class TcmRecord;
    friend class TcmRollBackList;
    friend class TcmDatabase;
    friend class TcmTableView;

    TcmIndex* fMainIndex() const;
    [[noreturn]] static void RaiseColumnNrOutOfBounds();
    void ComputeLayout() const;
    void RebuildIndexIdentifiers();
    void AnnounceChange();
    void RemoveFromIndexes(TcmRecord* aRecord, int32_t aMainPos, bool aFree);
    struct TStoredValues;
    void ReinsertAll(std::vector<TcmRecord*>& aRecords);
    TcmRecord* FindExact(int32_t aIndexNr, TcmRecord& aKey);
    // the records as pages (record_pages.cpp)
    struct TPageLoad;
    size_t RecordPieceSize() const noexcept;
    bool ColumnsFitPages() const;
    bool WritePages(TcmStreamWriter& aWriter);
    void ReadPages(TcmStreamReader& aReader, int32_t aCount, TPageLoad& aLoad);
    void ReadPageEntries(TcmStreamReader& aReader, TcmIndex& aIndex, int32_t aCount, TPageLoad& aLoad);
    TcmRecord* StartFind(int32_t aIndexNr, std::unique_ptr<TcmSearchResult>& aSearchResult,
                         TcmRecordPtr aKey);

    // the arena is declared first so that it is destroyed after everything holding records
    TcmRecordArena fArena;
    std::vector<std::unique_ptr<TcmColumn>> fColumnList;
    std::unique_ptr<std::vector<TcmRecord*>> fViolationList;
    TcmRollBackList fRollBackList{*this};
    std::vector<std::string> fIndexIdentifiers;
    std::unique_ptr<TcmTableExpressionTypes> fExpressionTypes;
    bool fDisableNotification = false;
    bool fSuppressNotification = false;
    bool fDisableRollBack = false;
    TcmTable_State fState = tsInitializing;
    TcmRecordPtr fOldRecord;
    TcmRecord* fEditRecord = nullptr;
    uint64_t fEditsKilled = 0;
    uint64_t fContentVersion = 0;
    void EndEdit() noexcept {
        fOldRecord.reset();
        fEditRecord = nullptr;
    }
    //! Ends the edit of a record that is about to be freed.
    void KillEdit() noexcept {
        if (!fEditRecord) return;
        EndEdit();
        ++fEditsKilled;
    }
    mutable int32_t fRecordDataSize = -1;
    // the block (values and flags) in front of a record object
    mutable int32_t fBlockRoom = 0;
    mutable int32_t fFlagBytes = 0;
    // for blocks beyond a page: the offset of the table's pointer in the block
    mutable int32_t fOwnerSlot = -1;
    size_t OwnerSlot() const noexcept {
        return fOwnerSlot < 0 ? TcmRecordArena::kNoOwnerSlot : static_cast<size_t>(fOwnerSlot);
    }
    // the records of custom classes (see `TcmRecord::Custom`)
    std::unordered_set<const TcmRecord*> fCustomRecords;
    // the object size of each custom record class made by this table, so
    // that a record gives back exactly its piece (mostly one entry)
    struct TObjectSize {
        const std::type_info* Class;
        size_t Size;
    };
    std::vector<TObjectSize> fObjectSizes;
    TcmRecordClass fLastMadeClass = nullptr;
    const TObjectSize* FindObjectSize(const std::type_info& aClass) const noexcept;
    size_t ObjectSizeOf(const std::type_info& aClass) const noexcept;
    bool fPosting = false; // a post takes the record out and puts it back: no delete check
    // records made by this table and not yet freed (in it or not): their
    // blocks have the current layout, so the columns cannot change
    int64_t fLiveRecords = 0;
    // every record made so far is of the base class, which owns nothing but
    // arena memory: the table can drop them all with its arena (and no
    // record is of a custom class)
    bool fOnlyBaseRecords = true;
    std::vector<std::unique_ptr<TcmIndex>> fIndexList;
};

inline uint8_t* TcmRecord::Block() const noexcept {
    return Self() - Table()->fBlockRoom;
}

} // namespace vor
