// src/memdb/memory_stream.hpp
//
// The stream form of a memory database, version 3 (version 2 is read too).
// Integers are little-endian;
// "int32" is signed; booleans are bytes 0 or 1; "string" is a stream string
// (int32 byte count, 0 for the empty string with nothing after it, then the
// bytes in Windows-1252; a reader also accepts a UTF-8 or UTF-16 mark);
// "int list" is an int32 count n, then n int32 values.
//
// Database
//   SIZE      DESCRIPTION
//   4         version: 3 when a table's records are stored as pages, else 2
//   string    application name
//   1         roll-back enabled
//   4         number of stored tables (StoreTable set)
//   ...       per stored table, in table order: identifier (string), table stream
//   4         number of relations
//   ...       relation streams in relation order
//
// Table
//   4 ID | string identifier | 1 disable notification | 1 disable roll-back |
//   1 store table data | 4 column count | column streams |
//   1 has expression types | (when 1) 4 count, that many strings |
//   4 index count (with the main index) | main index stream with records |
//   mapping streams of the other indexes, in index order
//
// Column
//   1 datatype ordinal | string identifier | string full name | string short name |
//   1 required | 1 delay blob retrieval | 1 read only | 1 visible | 1 use in grid |
//   1 derivable | 4 display length | 1 case insensitive | 4 max length | 4 decimal length
//
// Index and mapping stream
//   string identifier | 1 visible | 1 unique | 4 record count (0 when structure only) |
//   4 capacity (ignored when read) | int list of key column numbers |
//   version 3, main index only: 1 form (0 records, 1 pages) |
//   main index, records: one record stream per record in index order;
//   mapping, records: one int32 per record in this index's order, its main-index position
//
// The records of a table as pages (version 3, form 1): the record pages of
// the table's memory as they lie, so that a load takes them as they are.
//   4 record bytes (block and object) | 4 block bytes | 4 page count |
//   4 n | n zero bytes, so that the pages start at a multiple of 4096 from
//   the start of the stream | the pages, 4096 bytes each |
//   main index: one 8-byte entry per record in index order;
//   mapping: the same, in this index's order
// A page holds records one after the other from `TcmRecordArena::
// FirstPieceOffset`; its head (16 bytes), the object part of each record
// and the bytes of no record are zero. A record's block is as in memory
// (see memory_record.hpp), its indicators 0, no text beyond its count. An
// entry is the 4-byte order prefix of the record's first key column and the
// record's reference: page number * 512 + offset of its object in the page / 8.
// Only tables of base records whose values all lie in their blocks (no
// memo or blob column, no text out of line) are stored as pages.
//
// Record: the columns in order, each starting with its null flag (1 = null)
//   mdtUnknown            nothing
//   mdtNumeric            1 flag, 4 int32                     (5 bytes, value always present)
//   mdtDecimal            1 flag, 10 x87 extended             (11 bytes)
//   mdtChar, mdtVarChar   1 flag; when 0: 4 count n, n bytes
//   mdtLogical            1 flag, 1 value
//   mdtDateTime           1 flag, 8 double                    (9 bytes)
//   mdtMemo, mdtBlob      1 flag; when 0: 4 count n, 1 retrieved flag, n bytes when retrieved
//
// Relation
//   string identifier | 1 is foreign key | 4 from table | 4 to table |
//   int list from columns | int list to columns
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams.hpp"

namespace vor {

class TcmColumn;
class TcmTable;

//! What writing and reading the records of one table needs, found once for
//! all its records (see `TcmTable::StreamLayout`).
struct TcmRecordLayout {
    std::vector<const TcmColumn*> Columns;
    int32_t BlockRoom = 0;     // the bytes in front of a record object
    size_t MostFixedBytes = 0; // a record's bytes in a stream, texts and large values left out
    size_t LeastBytes = 0;     // the fewest bytes a record takes in a stream
    size_t LikelyBytes = 0;    // about what a record takes, texts at their usual length
};

//! Writes the bytes of a save. Into a memory stream it writes in place,
//! growing the stream ahead and cutting it to what was written at `Flush`;
//! into any other stream through a buffer handed over in large pieces.
class TcmStreamWriter {
public:
    explicit TcmStreamWriter(TStream& aStream);
    ~TcmStreamWriter() = default;
    TcmStreamWriter(const TcmStreamWriter&) = delete;
    TcmStreamWriter& operator=(const TcmStreamWriter&) = delete;

    //! Room for aCount bytes at the cursor; `Advance` then moves past the
    //! bytes written there.
    uint8_t* Room(size_t aCount) {
        if (static_cast<size_t>(fLimit - fCursor) < aCount) MakeRoom(aCount);
        return fCursor;
    }
    void Advance(size_t aCount) noexcept { fCursor += aCount; }
    //! Makes room for about aCount more bytes at once, so that a memory
    //! stream does not grow step by step (room it does not use costs no memory).
    void Expect(size_t aCount);

    void WriteByte(uint8_t aValue) {
        *Room(1) = aValue;
        ++fCursor;
    }
    void WriteBool(bool aValue) { WriteByte(aValue ? 1 : 0); }
    void WriteInt32(int32_t aValue) {
        std::memcpy(Room(4), &aValue, 4);
        fCursor += 4;
    }
    void WriteRaw(const void* aData, size_t aCount) {
        if (aCount == 0) return;
        std::memcpy(Room(aCount), aData, aCount);
        fCursor += aCount;
    }
    //! A stream string of program text (converted to Windows-1252).
    void WriteString(std::string_view aText);
    //! A stream string of bytes that are stored single-byte already.
    void WriteAnsiString(std::string_view aAnsi) {
        WriteInt32(static_cast<int32_t>(aAnsi.size()));
        WriteRaw(aAnsi.data(), aAnsi.size());
    }
    //! Hands everything written to the stream, which is then at its end.
    void Flush();
    //! The bytes written so far, from where writing began.
    size_t Offset() const noexcept { return fFlushed + static_cast<size_t>(fCursor - fBase) - fOrigin; }

private:
    void MakeRoom(size_t aCount);
    //! Writes from the start of the buffer, made at least aSize bytes large.
    void UseBuffer(size_t aSize);
    //! Makes the memory stream aSize bytes long, the bytes beyond those written unfilled.
    void GrowMemory(size_t aSize);

    static constexpr size_t kBufferSize = 256 * 1024;
    static constexpr size_t kPrefaultFrom = 1024 * 1024;
    TStream& fStream;
    TMemoryStream* fMemory; // written in place
    size_t fKeptSize = 0;   // its size before: the bytes beyond those written stay
    size_t fOrigin = 0;     // where in the memory stream writing began
    size_t fFlushed = 0;    // bytes handed to another stream so far
    std::unique_ptr<uint8_t[]> fBuffer;
    size_t fBufferSize = 0;
    uint8_t* fBase = nullptr; // the memory stream's bytes, or the buffer
    uint8_t* fCursor = nullptr;
    uint8_t* fLimit = nullptr;
};

//! Reads a stream held in memory; every read is checked against the end, so
//! a short or damaged stream raises instead of reading past it.
class TcmStreamReader {
public:
    TcmStreamReader(const uint8_t* aData, size_t aSize) : fData(aData), fEnd(aData + aSize), fPos(aData) {}

    size_t Remaining() const noexcept { return static_cast<size_t>(fEnd - fPos); }
    size_t Consumed() const noexcept { return static_cast<size_t>(fPos - fData); }
    void Need(size_t aCount) const {
        if (Remaining() < aCount) RaiseShort();
    }
    uint8_t ReadByte() {
        Need(1);
        return *fPos++;
    }
    bool ReadBool() { return ReadByte() != 0; }
    int32_t ReadInt32() {
        Need(4);
        int32_t value;
        std::memcpy(&value, fPos, 4);
        fPos += 4;
        return value;
    }
    //! A count that must be 0 or more and leave at least aMinBytesEach bytes per item.
    int32_t ReadCount(size_t aMinBytesEach);
    const uint8_t* ReadRaw(size_t aCount) {
        Need(aCount);
        const uint8_t* place = fPos;
        fPos += aCount;
        return place;
    }
    //! A stream string as program text (UTF-8).
    std::string ReadString();
    //! The bytes of a stream string as stored.
    std::string_view ReadAnsiString();
    [[noreturn]] static void RaiseShort();
    //! The owner of the bytes read, when the reader may keep parts of them
    //! (see `TcmDatabase::TakeFromStream`); else nullptr.
    const std::shared_ptr<void>& Keeper() const noexcept { return fKeeper; }
    void SetKeeper(std::shared_ptr<void> aKeeper) noexcept { fKeeper = std::move(aKeeper); }
    //! Notes aCount bytes at aPlace, among those read, that a table keeps.
    void NoteKept(const uint8_t* aPlace, size_t aCount) { fKept.emplace_back(aPlace, aCount); }
    //! Gives the whole pages among the bytes read that no table keeps back
    //! to the kernel (the bytes are kept, so that they need not be copied:
    //! the rest of them is not needed).
    void GiveBackUnkept() noexcept;

private:
    std::shared_ptr<void> fKeeper;
    std::vector<std::pair<const uint8_t*, size_t>> fKept; // in the order read
    const uint8_t* fData;
    const uint8_t* fEnd;
    const uint8_t* fPos;
};

} // namespace vor
