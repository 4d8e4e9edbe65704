// src/memdb/memory_record.hpp
//
// Columns and records of the memory database.
//
// A record's values live in one packed block right behind the record object,
// in the memory of its table's arena. Each column owns a region of the block,
// in column order, that starts with its null flag (1 = null, 0 = value):
//
//   OFFSET  SIZE        TYPE                 DESCRIPTION
//   +0      1           every type           null flag
//   +1      4           mdtNumeric           int32
//   +1      10          mdtDecimal           80-bit extended (see TExtended)
//   +1      4           mdtChar              byte count, then MaxLength bytes inline at +5
//   +1      4           mdtVarChar           byte count, then at +5 a pointer to the text
//                                            (arena memory of the table; none for count 0)
//   +1      1           mdtLogical           value byte (the type is refused by TcmColumn)
//   +1      8           mdtDateTime          double, days since 1899-12-30
//   +1      1           mdtMemo, mdtBlob     retrieved flag, count at +2, pointer at +6
//
// Text is held as single-byte Windows-1252 (the system's ANSI code page); the
// accessors convert from and to UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
    int32_t fOffset_NullFlag = -1;
    int32_t fOffset_RetrievedFlag = -1;
    int32_t fOffset_Size = -1;
    int32_t fOffset_Data = -1;

private:
    TcmColumn() = default;
};

//! How a table makes records of a class: the size of an instance and a
//! constructor that builds one in given memory. See `RecordClassOf`.
struct TcmRecordClassInfo {
    size_t InstanceSize;
    TcmRecord* (*Construct)(void* aMemory, TcmTable& aTable);
};
using TcmRecordClass = const TcmRecordClassInfo*;

//! The class reference of a record class T (T derives from TcmRecord and has
//! a constructor taking the table).
template <class T> TcmRecordClass RecordClassOf() {
    static const TcmRecordClassInfo info{
        sizeof(T), [](void* aMemory, TcmTable& aTable) -> TcmRecord* { return ::new (aMemory) T(aTable); }};
    return &info;
}

//! One record of a table. Records are made by their table (`TcmTable::NewRecord`)
//! in the table's memory and given back with `Free`, never with delete.
class TcmRecord {
public:
    explicit TcmRecord(TcmTable& aTable) : fTable(&aTable) {}
    virtual ~TcmRecord();
    TcmRecord(const TcmRecord&) = delete;
    TcmRecord& operator=(const TcmRecord&) = delete;

    //! Frees the owned values, runs the destructor and gives the memory back.
    void Free();

    // hooks for derived record classes
    virtual void Init() {}
    virtual void Default() {}
    virtual void Derive() {}
    virtual void OnInsertFail() {}

    virtual bool GetIsNULL(int aColumnNr) const;
    virtual std::string GetAsString(int aColumnNr) const;
    virtual void SetAsString(int aColumnNr, std::string_view aFieldValueStr);
    virtual void SaveToStream(TStream& aStream) const;
    //! A record of the base record class with a copy of every field.
    virtual TcmRecord* Clone() const;
    //! Copies every field of aRecord (of the same table layout) and sets `Changed`.
    virtual void Assign(const TcmRecord& aRecord);
    virtual void Validate(bool aAtomicTransaction);
    virtual void Clear();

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

    bool Changed() const noexcept { return fIndicators & 1; }
    void SetChanged(bool aValue) noexcept { SetIndicator(1, aValue); }
    bool IsSearchRecord() const noexcept { return fIndicators & 2; }
    void SetIsSearchRecord(bool aValue) noexcept { SetIndicator(2, aValue); }
    bool Marked() const noexcept { return fIndicators & 4; }
    void SetMarked(bool aValue) noexcept { SetIndicator(4, aValue); }
    TcmTable* Table() const noexcept { return fTable; }
    int32_t Mapping() const noexcept { return fMapping; }

    //! The stored single-byte text of a char or varchar field.
    std::string_view GetAnsiText(int aColumnNr) const;
    void SetAnsiText(int aColumnNr, std::string_view aAnsi);

    // stream form of the values (see memory_stream.hpp)
    void WriteValues(TcmStreamWriter& aWriter) const;
    void ReadValues(TcmStreamReader& aReader);

protected:
    friend class TcmTable;
    friend class TcmIndex;

    uint8_t* Block() const noexcept {
        return reinterpret_cast<uint8_t*>(const_cast<TcmRecord*>(this)) + fDataOffset;
    }
    const TcmColumn& CheckedColumn(int aColumnNr, TmDatatype aDatatype) const;
    void SetIndicator(uint8_t aBit, bool aValue) noexcept {
        fIndicators = aValue ? (fIndicators | aBit) : (fIndicators & ~aBit);
    }
    void CopyFieldsFrom(const TcmRecord& aRecord);
    void StoreBytes(const TcmColumn& aColumn, std::string_view aBytes, bool aRetrieved);

    // 24 bytes with the table pointer: the block follows right after
    TcmTable* fTable;
    int32_t fMapping = 0;
    uint16_t fDataOffset = 0; // where the block starts, from this object
    uint8_t fIndicators = 0;
};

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
    //! Bytes taken from the heap for blocks and large pieces.
    size_t BytesReserved() const noexcept { return fReserved; }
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
    std::vector<TBlock> fBlocks;
    std::unordered_set<void*> fLarge; // pieces above kMaxSmall, straight from the heap
    std::vector<void*> fFree = std::vector<void*>(kMaxSmall / 8 + 1, nullptr);
    uint8_t* fCurrent = nullptr;
    size_t fLeft = 0;
    size_t fReserved = 0;
};

//! Handlers of delayed memo and blob values: table and column identifiers, the record.
using TmOnRetrieveMemoEvent = std::function<void(const std::string& aTable, const std::string& aColumn,
                                                 TcmRecord& aRecord, std::string& aMemo)>;
using TmOnRetrieveBlobEvent = std::function<void(const std::string& aTable, const std::string& aColumn,
                                                 TcmRecord& aRecord, TStream& aStream)>;

} // namespace vor
