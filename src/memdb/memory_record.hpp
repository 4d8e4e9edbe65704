// src/memdb/memory_record.hpp
//
// Columns and records of the memory database.
//
// A record's values live in one packed block right in front of the record's
// address, in the memory of its table's arena. Each column owns a region of the block,
// in column order, at `fOffset_Size` (its count, when it has one) and
// `fOffset_Data`:
//
//   SIZE        TYPE                 DESCRIPTION
//   4           mdtNumeric           int32
//   10          mdtDecimal           80-bit extended (see TExtended)
//   1 or 4      mdtChar              byte count (4 bytes above 255), then MaxLength bytes
//   1           mdtVarChar           byte count, then `VarCharRoom` bytes that hold the
//                                    text inline when it fits, else (count 255) a pointer
//                                    to a piece of the table's arena: int32 count, text
//   1           mdtLogical           value byte (the type is refused by TcmColumn)
//   8           mdtDateTime          double, days since 1899-12-30
//   4           mdtMemo, mdtBlob     count, then a pointer to the bytes
//
// The flags lie at the end of the block, right in front of the object, as a
// bit string counted from the last byte down: bits 0-2 are the record's
// indicators, then one null bit per column (1 = null) and one retrieved bit
// per memo or blob column, at `fNullBit` and `fRetrievedBit`. A block too large
// for one page has the page head (see `TcmRecordArena::kPageHead`) between the
// values and the flags, where it starts the object's page.
//
// Text is held as single-byte Windows-1252 (the system's ANSI code page); the
// accessors convert from and to UTF-8.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "core/streams.hpp"
#include "memdb/memdb_types.hpp"

namespace vor {

class TcmBaseTable;
class TcmTable;
class TcmIndex;
class TcmRecord;
class TcmStreamReader;
class TcmStreamWriter;
struct TcmRecordLayout;

//! The bytes of a fixed-width value of aDatatype (0 for the other types).
constexpr int32_t FixedValueSize(TmDatatype aDatatype) noexcept {
    switch (aDatatype) {
    case mdtNumeric:
        return 4;
    case mdtDecimal:
        return 10;
    case mdtLogical:
        return 1;
    case mdtDateTime:
        return 8;
    default:
        return 0;
    }
}

//! The definition of one column, owned by its table's column list.
class TcmColumn {
public:
    //! With the database's `SmartDataTypes` set, char and varchar become char
    //! up to its `MaxCharLength` and varchar above it. `mdtLogical` is refused.
    TcmColumn(TcmBaseTable* aBaseTable, TmDatatype aDatatype, std::string aIdentifier,
              std::string aFullName = {}, std::string aShortName = {}, bool aRequired = false,
              bool aReadOnly = false, bool aVisible = true, bool aUseInGrid = true, bool aDerivable = false,
              int32_t aDisplayLength = 0, int32_t aMaxLength = 0, int32_t aDecimalLength = 0,
              bool aCaseInsensitive = false, bool aDelayBlobRetrieval = false);

    //! An identical definition owned by aBaseTable.
    std::unique_ptr<TcmColumn> Clone(TcmBaseTable* aBaseTable) const;
    void SaveToStream(TcmStreamWriter& aWriter) const;
    //! Reads a column stream (its type as stored, without the smart type choice).
    static std::unique_ptr<TcmColumn> LoadFromStream(TcmBaseTable* aBaseTable, TcmStreamReader& aReader);
    //! True when both define the same column (identifier, names, type, flags, lengths).
    bool SameDefinition(const TcmColumn& aOther) const noexcept;
    //! The bytes a varchar region keeps for its text after the count: the
    //! declared length for short columns, whose values mostly come close to
    //! it (no pointer, no piece of its own), else room for the pointer, which
    //! also holds values of up to 8 bytes inline.
    int32_t VarCharRoom() const noexcept {
        return MaxLength > int32_t(sizeof(void*)) && MaxLength <= kMaxInlineVarChar ? MaxLength
                                                                                    : int32_t(sizeof(void*));
    }
    static constexpr int32_t kMaxInlineVarChar = 64;
    //! The width of the region's count: a char column's count fits one byte
    //! up to 255 bytes; a varchar's is one byte, 255 standing for a text out
    //! of line (its count then heads its piece); memos and blobs take 4.
    int32_t CountBytes() const noexcept {
        switch (Datatype) {
        case mdtChar:
            return MaxLength <= 255 ? 1 : 4;
        case mdtVarChar:
            return 1;
        case mdtMemo:
        case mdtBlob:
            return 4;
        default:
            return 0;
        }
    }

    std::string Identifier;
    std::string FullName;
    std::string ShortName;
    bool Required = false;
    bool DelayBlobRetrieval = false;
    bool ReadOnly_ = false;
    bool Visible = true;
    bool UseInGrid = true;
    bool Derivable = false;
    int32_t DisplayLength = 0;
    int32_t MaxLength = 0;
    bool CaseInsensitive = false;
    int32_t DecimalLength = 0;
    TmDatatype Datatype = mdtUnknown;

    TcmBaseTable* fBaseTable = nullptr;
    int32_t fNullBit = -1;
    int32_t fRetrievedBit = -1;
    int32_t fOffset_Size = -1;
    int32_t fOffset_Data = -1;
    //! The width of the count at `fOffset_Size`: 1 or 4 bytes.
    int32_t fCountBytes = 0;

private:
    TcmColumn() = default;
};

//! How a table makes records of a class: the size of an instance (0 for
//! `TcmRecord`, whose records are their blocks alone) and a constructor
//! that builds one in given memory. See `RecordClassOf`.
struct TcmRecordClassInfo {
    size_t InstanceSize;
    TcmRecord* (*Construct)(void* aMemory, TcmTable& aTable);
};
using TcmRecordClass = const TcmRecordClassInfo*;

class TcmCustomRecord;

//! The class reference of a record class T: `TcmRecord` itself, or a class
//! derived from `TcmCustomRecord` with a constructor taking the table.
template <class T> TcmRecordClass RecordClassOf();

//! One record of a table. Records are made by their table (`TcmTable::NewRecord`)
//! in the table's memory and given back with `Free`, never with delete.
//!
//! A record is not a polymorphic object: a record of the base class is its
//! block alone, and its address is where its block ends. Record classes with
//! values or hooks of their own derive from `TcmCustomRecord`; their objects
//! follow the block, and their table knows them (`Custom`).
class TcmRecord {
public:
    explicit TcmRecord(TcmTable& aTable);
    ~TcmRecord();
    TcmRecord(const TcmRecord&) = delete;
    TcmRecord& operator=(const TcmRecord&) = delete;

    //! Frees the owned values, runs the destructor and gives the memory back.
    void Free();

    // the hooks of the record's class (see `TcmCustomRecord`); a record of
    // the base class has none
    void Init();
    void Default();
    void Derive();
    void OnInsertFail();
    //! The record as an object of its custom class, nullptr for a record of the base class.
    TcmCustomRecord* Custom() const noexcept;

    bool GetIsNULL(int aColumnNr) const;
    std::string GetAsString(int aColumnNr) const;
    void SetAsString(int aColumnNr, std::string_view aFieldValueStr);
    void SaveToStream(TStream& aStream) const;
    //! A record of the base record class with a copy of every field.
    TcmRecord* Clone() const;
    //! Copies every field of aRecord (of the same table layout) and sets `Changed`.
    void Assign(const TcmRecord& aRecord);
    void Validate(bool aAtomicTransaction);
    void Clear();

    bool IsNull(int aColumnNr) const { return GetIsNULL(aColumnNr); }
    int32_t GetAsNumeric(int aColumnNr) const;
    void SetAsNumeric(int aColumnNr, int32_t aValue);
    double GetAsDecimal(int aColumnNr) const;
    void SetAsDecimal(int aColumnNr, double aValue);
    //! The decimal as stored, exact (also for 64-bit integers).
    TExtended GetAsExtended(int aColumnNr) const;
    void SetAsExtended(int aColumnNr, const TExtended& aValue);
    double GetAsDateTime(int aColumnNr) const;
    void SetAsDateTime(int aColumnNr, double aValue);
    [[noreturn]] bool GetAsLogical(int aColumnNr) const;
    [[noreturn]] void SetAsLogical(int aColumnNr, bool aValue);
    std::string GetOldAsString(int aColumnNr) const;

    int32_t Nvl(int aColumnNr, int32_t aNullValue) const;
    double Nvl(int aColumnNr, double aNullValue) const;
    TExtended Nvl(int aColumnNr, const TExtended& aNullValue) const;
    std::string Nvl(int aColumnNr, std::string_view aNullValue) const;
    std::string Nvl(int aColumnNr, const char* aNullValue) const {
        return Nvl(aColumnNr, std::string_view(aNullValue));
    }
    [[noreturn]] bool Nvl(int aColumnNr, bool aNullValue) const;

    std::string GetAsMemo(int aColumnNr, bool aStoreInField = true);
    void SetAsMemo(int aColumnNr, std::string_view aValue);
    //! Writes the blob into aStream (left at position 0).
    void GetAsBlob(int aColumnNr, TStream& aStream, bool aStoreInField = true);
    void SetAsBlob(int aColumnNr, TStream& aStream);
    void SetAsUnretrievedBlob(int aColumnNr, bool aNull);
    void FlushBlob(int aColumnNr);
    //! True when a memo or blob value is held (not waiting for retrieval).
    bool IsRetrieved(int aColumnNr) const;
    void ClearField(int aColumnNr);

    int ColumnNrByIdentifier(std::string_view aColumnIdentifier) const;
    std::string ColumnIdentifierByNr(int aColumnNr) const;

    void Edit();
    //! The record's new position in the main index, or -1.
    int Post();
    void CancelEdit();

    //! -1, 0, 1 over the index's columns; `PartialCompare` treats null columns
    //! of aRecord (the key) as equal.
    int Compare(const TcmIndex& aIndex, const TcmRecord& aRecord) const;
    int PartialCompare(const TcmIndex& aIndex, const TcmRecord& aRecord) const;
    int CompareColumn(int aColumnNr, const TcmRecord& aRecord) const;
    //! An 8-byte key of the column whose unsigned order agrees with
    //! `CompareColumn`: a smaller prefix means a smaller value (equal prefixes
    //! decide nothing). Null is 0; types without a cheap key give 0 always.
    uint64_t OrderPrefix(int aColumnNr) const;
    //! True when every field equals the other record's (blobs by their bytes).
    bool SameValues(const TcmRecord& aRecord) const;

    bool Changed() const noexcept { return Indicators() & 1; }
    void SetChanged(bool aValue) noexcept;
    bool IsSearchRecord() const noexcept { return Indicators() & 2; }
    void SetIsSearchRecord(bool aValue) noexcept { SetIndicator(2, aValue); }
    bool Marked() const noexcept { return Indicators() & 4; }
    void SetMarked(bool aValue) noexcept { SetIndicator(4, aValue); }
    TcmTable* Table() const noexcept;
    //! The record's position in its table's main index, -1 when it is not in it.
    int32_t Mapping() const;

    //! The stored single-byte text of a char or varchar field.
    std::string_view GetAnsiText(int aColumnNr) const;
    void SetAnsiText(int aColumnNr, std::string_view aAnsi);

    // stream form of the values (see memory_stream.hpp), with the layout of
    // the record's table
    void WriteValues(TcmStreamWriter& aWriter, const TcmRecordLayout& aLayout) const;
    //! Reads into a record just made, all of whose fields are null.
    void ReadValues(TcmStreamReader& aReader, const TcmRecordLayout& aLayout);

protected:
    friend class TcmTable;
    friend class TcmIndex;

    //! Starts a record whose block lies in front of its address already
    //! (records loaded as pages): writes nothing.
    struct TAdopt {};
    explicit TcmRecord(TAdopt) noexcept {}

    //! The block, in front of this object (see `TcmTable::NewLoadingRecord`).
    uint8_t* Block() const noexcept;
    //! The bit of the flags at the end of the block (see the top of this file).
    bool Flag(int32_t aBit) const noexcept { return (Self()[-1 - (aBit >> 3)] >> (aBit & 7)) & 1; }
    void SetFlag(int32_t aBit, bool aValue) noexcept {
        SetBits(Self()[-1 - (aBit >> 3)], static_cast<uint8_t>(1u << (aBit & 7)), aValue);
    }
    static void SetBits(uint8_t& aByte, uint8_t aMask, bool aValue) noexcept {
        aByte = static_cast<uint8_t>(aValue ? (aByte | aMask) : (aByte & ~aMask));
    }
    bool NullIn(const TcmColumn& aColumn) const noexcept { return Flag(aColumn.fNullBit); }
    static constexpr uint8_t kIndicatorBits = 7;
    uint8_t Indicators() const noexcept { return Self()[-1] & kIndicatorBits; }
    uint8_t* Self() const noexcept { return reinterpret_cast<uint8_t*>(const_cast<TcmRecord*>(this)); }
    const TcmColumn& CheckedColumn(int aColumnNr, TmDatatype aDatatype) const;
    //! Sets the field null and gives back the pieces its value held.
    void ReleaseField(int aColumnNr);
    void SetIndicator(uint8_t aBit, bool aValue) noexcept { SetBits(Self()[-1], aBit, aValue); }
    void CopyFieldsFrom(const TcmRecord& aRecord);
    void StoreBytes(const TcmColumn& aColumn, std::string_view aBytes, bool aRetrieved);
    //! Puts the text of a char or varchar field that holds no piece into aBlock.
    void StoreText(uint8_t* aBlock, const TcmColumn& aColumn, std::string_view aAnsi);

    // A record holds nothing. In front of its address, in the same piece of
    // its table's arena, lies its block, padded so that the address is on 8
    // bytes, with the flags at its end; the indicators (1 Changed,
    // 2 IsSearchRecord, 4 Marked) are the low bits of the byte right in front
    // of the address. The table is found in the first bytes of the record's
    // 4 KiB page (see `TcmRecordArena::AllocateRecord`), which holds the
    // address even of a record whose block ends the piece; it knows the size
    // of the block and of the objects of each custom record class.
};

//! The base of record classes with values or hooks of their own. Its object
//! follows the record's block, at the record's address.
class TcmCustomRecord : public TcmRecord {
public:
    explicit TcmCustomRecord(TcmTable& aTable) : TcmRecord(aTable) {}
    virtual ~TcmCustomRecord() = default;

    // hooks, run by the record's table (through `TcmRecord`'s)
    virtual void Init() {}
    virtual void Default() {}
    virtual void Derive() {}
    virtual void OnInsertFail() {}
};

template <class T> TcmRecordClass RecordClassOf() {
    static_assert(std::is_same_v<T, TcmRecord> || std::is_base_of_v<TcmCustomRecord, T>,
                  "a record class is TcmRecord or derives from TcmCustomRecord");
    if constexpr (std::is_same_v<T, TcmRecord>) {
        static const TcmRecordClassInfo info{0, [](void* aMemory, TcmTable& aTable) -> TcmRecord* {
                                                 return ::new (aMemory) TcmRecord(aTable);
                                             }};
        return &info;
    } else {
        static const TcmRecordClassInfo info{sizeof(T), [](void* aMemory, TcmTable& aTable) -> TcmRecord* {
                                                 T* object = ::new (aMemory) T(aTable);
                                                 TcmRecord* record = object;
                                                 // the record's address is the object's
                                                 if (static_cast<void*>(record) != aMemory) std::abort();
                                                 return record;
                                             }};
        return &info;
    }
}

//! aRecord as a record of the custom class T (or one derived from it),
//! nullptr when it is not one.
template <class T> T* RecordAs(TcmRecord* aRecord) noexcept {
    return aRecord ? dynamic_cast<T*>(aRecord->Custom()) : nullptr;
}

struct TcmRecordDeleter {
    void operator()(TcmRecord* aRecord) const noexcept { aRecord->Free(); }
};
using TcmRecordPtr = std::unique_ptr<TcmRecord, TcmRecordDeleter>;

//! The memory of one table's records and texts: blocks (4 KiB doubling up to
//! 2 MiB) cut into pieces, with a free list per size (multiples of 8 up to 1 KiB); larger
//! pieces come from the heap. This saves the heap's per-piece overhead.
class TcmRecordArena {
public:
    TcmRecordArena() = default;
    ~TcmRecordArena();
    TcmRecordArena(const TcmRecordArena&) = delete;
    TcmRecordArena& operator=(const TcmRecordArena&) = delete;

    void* Allocate(size_t aSize);
    void Release(void* aMemory, size_t aSize) noexcept;
    //! Memory for a record that never crosses a 4 KiB page whose first bytes
    //! hold aOwner (a record too large for a page gets pages of its own), so
    //! that `OwnerOf` finds aOwner from the record's address. A piece whose
    //! object would lie beyond its first page names aOwnerSlot: the offset of
    //! kPageHead bytes in the piece, in front of the object, that then start
    //! a page and hold aOwner.
    void* AllocateRecord(size_t aSize, const void* aOwner, size_t aOwnerSlot = kNoOwnerSlot);
    void ReleaseRecord(void* aMemory, size_t aSize, size_t aOwnerSlot = kNoOwnerSlot) noexcept;
    static constexpr size_t kNoOwnerSlot = ~size_t(0);
    static void* OwnerOf(const void* aRecord) noexcept {
        void* owner;
        std::memcpy(
            &owner,
            reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(aRecord) & ~uintptr_t(kPageSize - 1)),
            sizeof owner);
        return owner;
    }
    static constexpr size_t kPageSize = 4096;
    //! A record page starts with its owner and its number in the arena.
    static constexpr size_t kPageHead = 16;
    static constexpr size_t kLineSize = 64;
    //! A record's 4-byte reference: its page's number and its place in the
    //! page in 8 bytes. Records are 8-byte aligned, so every record has one.
    static uint32_t RefOf(const TcmRecord* aRecord) noexcept {
        const uintptr_t address = reinterpret_cast<uintptr_t>(aRecord);
        uint32_t number;
        std::memcpy(&number,
                    reinterpret_cast<const void*>((address & ~uintptr_t(kPageSize - 1)) + sizeof(void*)),
                    sizeof number);
        return (number << kRefSlotBits) | static_cast<uint32_t>((address & (kPageSize - 1)) >> 3);
    }
    TcmRecord* RecordOf(uint32_t aRef) const noexcept {
        return reinterpret_cast<TcmRecord*>(fPageTable[aRef >> kRefSlotBits] + ((aRef & kRefSlotMask) << 3));
    }
    //! Bytes taken from the heap for blocks and large pieces.
    size_t BytesReserved() const noexcept { return fReserved; }
    //! Pieces handed out by `Allocate` and not given back (the texts and
    //! large values the records hold).
    size_t PiecesOut() const noexcept { return fPiecesOut; }
    //! The record pages by number; a number given back has no page.
    size_t PageCount() const noexcept { return fPageTable.size(); }
    const uint8_t* PageAt(size_t aNumber) const noexcept { return fPageTable[aNumber]; }
    //! The last bytes of a record page, which no record takes: a record
    //! whose block ends its piece has its address there, in its page.
    static constexpr size_t kPageTail = 8;
    //! Where the pieces of a record page end.
    static constexpr size_t kPiecesEnd = kPageSize - kPageTail;
    //! Where the first record of a page of records of aSize bytes (a
    //! multiple of 8) starts, their pieces ending by aEnd: the bytes a page
    //! cannot fill with records go in front of them, up to the end of the
    //! head's cache line, so that records of 64 bytes take one line each.
    static size_t FirstPieceOffset(size_t aSize, size_t aEnd = kPiecesEnd) noexcept {
        return kPageHead + std::min(((aEnd - kPageHead) % aSize) & ~size_t(7), kLineSize - kPageHead);
    }
    //! The records of aSize bytes a record page holds.
    static size_t PiecesPerPage(size_t aSize, size_t aEnd = kPiecesEnd) noexcept {
        return (aEnd - FirstPieceOffset(aSize, aEnd)) / aSize;
    }
    //! Makes aCount pages lying one after the other at aPages (on a page
    //! boundary) the pages 0 .. aCount-1 of this arena, which has none yet:
    //! their heads get aOwner and their numbers. aKeeper holds their memory
    //! for as long as the arena lives.
    void AdoptPages(uint8_t* aPages, size_t aCount, const void* aOwner, std::shared_ptr<void> aKeeper);
    //! Memory that is written next, all of it: the kernel maps its whole
    //! pages in one go rather than one fault at a time (an older kernel
    //! refuses; nothing is lost).
    static void PrepareForWriting(void* aMemory, size_t aCount) noexcept;
    //! aCount bytes (a multiple of the page size) on a page, mapped for
    //! writing all of them next: large ones can be huge pages.
    static std::shared_ptr<uint8_t> MapPages(size_t aCount);
    //! Gives the whole pages among aCount bytes that are not needed any more
    //! back to the kernel (they read as zeros after).
    static void GiveBackPages(const void* aMemory, size_t aCount) noexcept;
    //! True when records come from the heap one by one (see `ReleasesAllAtOnce`).
    static bool RecordsFromHeap() noexcept { return !ReleasesAllAtOnce(); }
    //! True when dropping the arena frees every piece still handed out, so
    //! that records without destructors of their own need not be freed one
    //! by one. (Not under AddressSanitizer, where each piece is its own.)
    static bool ReleasesAllAtOnce() noexcept;

private:
    static constexpr size_t kFirstBlockSize = 4 * 1024;
    static constexpr size_t kHugeBlockSize = 2 * 1024 * 1024;
    static constexpr size_t kMaxSmall = 1024;
    size_t fNextBlockSize = kFirstBlockSize;
    struct TBlock {
        void* Memory;
        size_t Size;
    };
    static void FreeBlock(const TBlock& aBlock) noexcept;
    //! aSize bytes aligned to aAlign from the current block (or a new one).
    uint8_t* Carve(size_t aSize, size_t aAlign);
    //! Puts aSize bytes (a multiple of 8) on the free lists.
    void Recycle(uint8_t* aMemory, size_t aSize) noexcept;
    //! `Allocate` and `Release` without counting the pieces out.
    void* Take(size_t aSize);
    void GiveBack(void* aMemory, size_t aSize) noexcept;
    //! Numbers a page that starts with its owner (see `RefOf`).
    void ReservePageNumber();
    void NumberPage(uint8_t* aPage) noexcept;
    void ForgetPage(const uint8_t* aPage) noexcept;
    static constexpr uint32_t kRefSlotBits = 9; // 4096 / 8 places in a page
    static constexpr uint32_t kRefSlotMask = (1u << kRefSlotBits) - 1;
    std::vector<uint8_t*> fPageTable;   // the pages by number
    std::vector<uint32_t> fFreeNumbers; // numbers of pages given back
    std::vector<TBlock> fBlocks;
    std::unordered_set<void*> fLarge; // pieces above kMaxSmall, straight from the heap
    std::vector<void*> fFree = std::vector<void*>(kMaxSmall / 8 + 1, nullptr);
    std::vector<void*> fRecordFree = std::vector<void*>(kPageSize / 8, nullptr); // record pieces
    uint8_t* fPage = nullptr; // the rest of the current record page
    size_t fPageLeft = 0;
    uint8_t* fCurrent = nullptr;
    size_t fLeft = 0;
    size_t fReserved = 0;
    size_t fPiecesOut = 0;
    std::vector<std::shared_ptr<void>> fKept; // memory of adopted pages
};

inline TcmTable* TcmRecord::Table() const noexcept {
    return static_cast<TcmTable*>(TcmRecordArena::OwnerOf(this));
}

//! Handlers of delayed memo and blob values: table and column identifiers, the record.
using TmOnRetrieveMemoEvent = std::function<void(const std::string& aTable, const std::string& aColumn,
                                                 TcmRecord& aRecord, std::string& aMemo)>;
using TmOnRetrieveBlobEvent = std::function<void(const std::string& aTable, const std::string& aColumn,
                                                 TcmRecord& aRecord, TStream& aStream)>;

} // namespace vor
