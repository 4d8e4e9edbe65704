// src/memdb/memory_index.hpp
//
// A sorted index of a memory table: the table's records ordered by the
// comparison of their key columns. Positions are 0 .. Count-1.
//
// The records are held in runs of at most kRunSize entries, with the start
// position of every run beside them. A position is found by bisection over
// the run starts and a key by bisection over the runs' last keys, then inside
// the run; an insert moves at most one run's tail. This keeps inserts in the
// middle of a large table cheap where one flat array would move half of it
// every time.
//
// Each entry carries, beside the record, an order-preserving 4-byte prefix of
// the record's first key column (the part of `TcmRecord::OrderPrefix` that
// tells values of its type apart): a search compares prefixes held in the
// index and reads a record only when they are equal, so a look-up touches a
// few records instead of one per bisection step. The record is held as its
// 4-byte reference in its table's arena (`TcmRecordArena::RefOf`), so an entry
// takes 8 bytes; an index holds the records of one table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/lists.hpp"
#include "core/streams.hpp"
#include "memdb/memory_record.hpp"

namespace vor {

class TcmIndex {
public:
    static constexpr int32_t cMaxCapacity = 134217727;

    TcmIndex(std::string aIdentifier, bool aUnique, bool aVisible = true);
    virtual ~TcmIndex() = default;
    TcmIndex(const TcmIndex&) = delete;
    TcmIndex& operator=(const TcmIndex&) = delete;

    int32_t Count() const noexcept { return fCount; }
    //! The record at aPos; outside 0..Count-1 raises "Record not found.".
    TcmRecord* Records(int32_t aPos) const;
    TcmRecord* GetItem(int32_t aPos) const { return Records(aPos); }

    //! Bisection for aKeyRecord: the first equal record's position, or the
    //! insertion position when there is none.
    virtual bool Search(const TcmRecord& aKeyRecord, int32_t& aPos) const;
    //! The first record equal to aKeyRecord, nullptr when there is none.
    TcmRecord* Find(const TcmRecord& aKeyRecord) const;
    //! As `Search`, null columns of the key match everything.
    virtual bool PartialSearch(const TcmRecord& aKeyRecord, int32_t& aPos) const;
    //! The position of aRecord (by identity for an index with duplicates), -1 when absent.
    virtual int32_t PosOf(const TcmRecord& aRecord) const;

    //! Inserts in order; an equal key in a unique index raises the internal index violation.
    int32_t Add(TcmRecord* aRecord);
    void Insert(int32_t aPos, TcmRecord* aRecord);
    //! Appends without searching (loading, where the order is known).
    void QuickAdd(TcmRecord* aRecord);
    void KillAt(int32_t aPos);
    void RemoveAt(int32_t aPos);
    int32_t Kill(TcmRecord* aRecord);
    int32_t Remove(TcmRecord* aRecord);
    int32_t RemoveObject(TcmRecord* aRecord);
    void KillAll();
    void RemoveAll();
    void KillMarked();
    void Validate(bool aAtomicTransaction);

    int32_t Capacity() const noexcept { return fCapacity; }
    void SetCapacity(int32_t aValue);
    int32_t CustomDelta() const noexcept { return fCustomDelta; }
    void SetCustomDelta(int32_t aValue) noexcept {
        fCustomDelta = aValue;
        fGrowMethod = TcList_GrowMethod::lgmCustomDelta;
    }
    TcList_GrowMethod GrowMethod() const noexcept { return fGrowMethod; }
    //! Bytes the index holds for its entries and their runs.
    size_t MemoryUsed() const noexcept;

    const std::string& Identifier() const noexcept { return fIdentifier; }
    bool Unique() const noexcept { return fUnique; }
    bool Duplicates() const noexcept { return !fUnique; }
    bool Visible() const noexcept { return fVisible; }
    std::vector<int32_t>& ColumnNrs() noexcept { return fColumnNrs; }
    const std::vector<int32_t>& ColumnNrs() const noexcept { return fColumnNrs; }

    //! Calls aVisit for the records at positions aFrom .. aTo-1 in order; a
    //! visitor that returns bool ends the walk by returning false.
    template <class F> void ForEach(int32_t aFrom, int32_t aTo, F&& aVisit) const {
        if (aFrom < 0) aFrom = 0;
        if (aTo > fCount) aTo = fCount;
        if (aFrom >= aTo) return;
        size_t run = RunOf(aFrom);
        size_t offset = static_cast<size_t>(aFrom - StartOf(run));
        for (int32_t pos = aFrom; pos < aTo; ++pos) {
            if (offset == fRuns[run].size()) {
                ++run;
                offset = 0;
            }
            // the records lie anywhere in memory: ask for the next ones early
            if (offset + kPrefetchAhead < fRuns[run].size())
                PrefetchRecord(RecordOf(fRuns[run][offset + kPrefetchAhead]));
            TcmRecord* record = RecordOf(fRuns[run][offset++]);
            if constexpr (std::is_same_v<decltype(aVisit(record)), bool>) {
                if (!aVisit(record)) return;
            } else {
                aVisit(record);
            }
        }
    }

    //! An entry: the prefix of the record's first key column and the
    //! record's reference in its table's arena, 8 bytes as a save of the
    //! records' pages writes them.
    struct TEntry {
        uint32_t Prefix;
        uint32_t Ref;
    };
    //! Calls aVisit(const TEntry* aEntries, size_t aCount) for the runs of
    //! entries in order.
    template <class F> void ForEachRun(F&& aVisit) const {
        for (const TRun& run : fRuns)
            aVisit(run.data(), run.size());
    }
    //! Appends aCount entries of records in aArena, whose blocks take
    //! aBlockRoom bytes, as a save wrote them (loading, where the order is known).
    void AppendEntries(const TcmRecordArena& aArena, int32_t aBlockRoom, const uint8_t* aEntries,
                       size_t aCount);

private:
    //! Asks for the memory a visit reads: the block in front of the record
    //! (its start and its flags at the end) and the table's page head.
    void PrefetchRecord(const TcmRecord* aRecord) const noexcept {
        const char* object = reinterpret_cast<const char*>(aRecord);
        __builtin_prefetch(object - 1);
        __builtin_prefetch(object - fBlockRoom);
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(aRecord) &
                                                         ~uintptr_t(TcmRecordArena::kPageSize - 1)));
    }
    //! How many records ahead a walk asks for: enough to cover the time
    //! the memory takes to answer while the visits before run.
    static constexpr size_t kPrefetchAhead = 8;
    static constexpr size_t kRunSize = 512;
    //! A run keeps the prefix of the last entry of every block of kBlock
    //! entries, in one cache line, so that a search reads one block only.
    static constexpr size_t kBlock = 32;
    static constexpr size_t kSamples = kRunSize / kBlock;
    static constexpr size_t kGrowStep = 8;

    static_assert(sizeof(TEntry) == 8);

    //! The memory of the runs one load appends is one piece, mapped at once
    //! rather than page by page. A run gives its part back when it moves to
    //! memory of its own; once every part is back the pages go back to the
    //! kernel, and the piece itself goes with the last run made from it (its
    //! addresses stay taken until then, so no other memory is taken for a part).
    struct TRunBlock {
        TRunBlock(size_t aSize);
        ~TRunBlock();
        TRunBlock(const TRunBlock&) = delete;
        TRunBlock& operator=(const TRunBlock&) = delete;
        uint8_t* Memory;
        size_t Size;
        size_t Parts = 0; // parts handed out and not given back
        void GiveBack() noexcept;
    };
    //! Entries made without a value are left unfilled (a load copies them
    //! in); a run made by a load takes its first memory from the load's block.
    struct TRunAllocator {
        using value_type = TEntry;
        template <class U> struct rebind {
            static_assert(std::is_same_v<U, TEntry>);
            using other = TRunAllocator;
        };
        using propagate_on_container_copy_assignment = std::false_type;
        using propagate_on_container_move_assignment = std::true_type;
        using propagate_on_container_swap = std::true_type;
        using is_always_equal = std::false_type;
        TRunAllocator() = default;
        TRunAllocator(std::shared_ptr<TRunBlock> aBlock, TEntry* aPart, size_t aCount) noexcept
            : Block(std::move(aBlock)), Part(aPart), PartCount(aCount) {}
        TEntry* allocate(size_t aCount);
        void deallocate(TEntry* aPlace, size_t aCount) noexcept;
        template <class U> void construct(U* aPlace) noexcept { ::new (static_cast<void*>(aPlace)) U; }
        template <class U, class... A> void construct(U* aPlace, A&&... aArgs) {
            ::new (static_cast<void*>(aPlace)) U(std::forward<A>(aArgs)...);
        }
        // a copy of a run has memory of its own
        TRunAllocator select_on_container_copy_construction() const noexcept { return {}; }
        bool operator==(const TRunAllocator& aOther) const noexcept { return Block == aOther.Block; }
        std::shared_ptr<TRunBlock> Block;
        TEntry* Part = nullptr; // the part not handed out yet
        size_t PartCount = 0;
    };
    using TRun = std::vector<TEntry, TRunAllocator>;

    TcmRecord* RecordOf(const TEntry& aEntry) const noexcept { return fArena->RecordOf(aEntry.Ref); }
    const TEntry& EntryAt(int32_t aPos) const;
    //! The entry of aRecord; the first record of an empty index binds it to
    //! its table's arena, a record of another table is refused.
    TEntry EntryOf(TcmRecord* aRecord);

    uint32_t PrefixOf(const TcmRecord& aRecord) const;
    template <bool Partial> bool Bisect(const TcmRecord& aKeyRecord, int32_t& aPos) const;
    //! aFound, when given, gets the entry of the record found; aRun the run
    //! that holds aPos (unless aPos is the end).
    bool BisectByPrefix(const TcmRecord& aKeyRecord, bool aPartial, int32_t& aPos,
                        const TEntry** aFound = nullptr, size_t* aRun = nullptr) const;
    static constexpr size_t kNoRun = ~size_t(0);
    //! `Insert` into aRun, which holds aPos (kNoRun: not known).
    void InsertAt(int32_t aPos, TcmRecord* aRecord, size_t aRun);
    //! Refreshes the run's last prefix and its samples after a change at
    //! entry aFrom and beyond.
    void UpdateRunLast(size_t aRun, size_t aFrom = 0) noexcept;
    size_t RunOf(int32_t aPos) const noexcept;
    void Grow();
    void EraseAt(int32_t aPos);
    void AdjustStarts(size_t aFromRun, int32_t aDelta) noexcept;

    std::string fIdentifier;
    bool fUnique;
    bool fVisible;
    int32_t fCount = 0;
    int32_t fCapacity = 0;
    int32_t fCustomDelta = 100;
    TcList_GrowMethod fGrowMethod = TcList_GrowMethod::lgmQuarterOfCapacity;
    std::vector<int32_t> fColumnNrs;
    const TcmRecordArena* fArena = nullptr; // of the records' table
    int32_t fBlockRoom = 64;                // and the bytes of a block in front of a record
    std::vector<TRun> fRuns;
    // the start position of every run, from the start of its group of
    // kGroup runs, and the start of every group: an insert moves the starts
    // of the runs after it in its group and of the groups after it
    static constexpr size_t kGroup = 64;
    std::vector<int32_t> fStarts;
    std::vector<int32_t> fGroupStarts;
    int32_t StartOf(size_t aRun) const noexcept { return fGroupStarts[aRun / kGroup] + fStarts[aRun]; }
    void PushRunStart(int32_t aStart);
    //! Recomputes every start from the runs' sizes (after a run came or went).
    void RebuildStarts() noexcept;
    std::vector<uint32_t> fRunLast; // prefix of every run's last entry
    struct alignas(64) TSamples {
        uint32_t Prefix[kSamples];
    };
    std::vector<TSamples> fRunSamples;
};

} // namespace vor
