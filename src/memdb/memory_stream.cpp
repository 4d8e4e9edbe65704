// src/memdb/memory_stream.cpp
//
// Saving and loading the memory database (the format is in memory_stream.hpp).
#include "memdb/memory_stream.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/record_block.hpp"

namespace vor {

using namespace record_block;

namespace {

// the forms of a table's records in version 3
constexpr uint8_t kRecordsForm = 0;
constexpr uint8_t kPagesForm = 1;

} // namespace

//! What a load of pages keeps from the main index for the other indexes.
struct TcmTable::TPageLoad {
    // Set by ReadPages. ReadPageEntries holds the page number of each reference against it before
    // it looks up a bit.
    size_t PageCount = 0;
    std::vector<int16_t> Places; // see RecordPlaces
    // A multiple of 64, so that the bits of page p start at p * BitsPerPage, on a word of their
    // own in Live.
    size_t BitsPerPage = 0;
    std::vector<uint64_t> Live;                    // a bit per record place: a record of the main index
    size_t PiecesEnd = TcmRecordArena::kPiecesEnd; // where the pieces of a page end
    bool OneByOne = false;                         // records made one by one, not taken as they lie
    std::unordered_map<uint32_t, TcmRecord*> Made; // one by one: the record of each reference
};

// ---------------------------------------------------------------- writer and reader

void TcmStreamReader::GiveBackUnkept() noexcept {
    // nothing kept: the bytes go with the reader
    if (fKept.empty()) return;
    // The gaps between the kept ranges are given back, then the tail up to fEnd. The walk only
    // moves forward, so the ranges must lie in ascending order without overlap. ReadPages notes
    // them in the order in which the tables are read, which gives that order.
    const uint8_t* from = fData;
    for (const auto& [place, count] : fKept) {
        TcmRecordArena::GiveBackPages(from, static_cast<size_t>(place - from));
        from = place + count;
    }
    TcmRecordArena::GiveBackPages(from, static_cast<size_t>(fEnd - from));
}

// Text goes out as ANSI bytes. It is converted only when it holds multi-byte UTF-8, since plain
// ASCII is the same in both encodings and can be written as it stands.
void TcmStreamWriter::WriteString(std::string_view aText) {
    if (HasMultiByteUtf8(aText))
        WriteAnsiString(Utf8ToAnsi(aText));
    else
        WriteAnsiString(aText);
}

// The kind of the stream decides how the writer works. A memory stream is written in place, with
// fCursor running through its own memory, while for another stream the bytes gather in a buffer
// that MakeRoom and Flush hand on.
TcmStreamWriter::TcmStreamWriter(TStream& aStream)
    : fStream(aStream), fMemory(dynamic_cast<TMemoryStream*>(&aStream)) {
    if (fMemory) {
        // writing starts at the position, over what lies there (a position
        // beyond the end leaves zeros in between)
        const int64_t position = fMemory->Position();
        if (position > fMemory->Size()) fMemory->SetSize(position);
        // The size before writing is remembered because GrowMemory makes the stream larger than
        // what is really written. Flush needs it to tell old content from unused room.
        fKeptSize = static_cast<size_t>(fMemory->Size());
        fBase = fMemory->GrowUnfilled(0);
        // fBase is the start of the whole stream, not the place where writing began, so fCursor -
        // fBase counts the fOrigin bytes in front as well. That makes it directly usable as a
        // stream position in Flush.
        fOrigin = static_cast<size_t>(fMemory->Position());
        fCursor = fBase + fOrigin;
        fLimit = fBase + fMemory->Size();
    } else {
        UseBuffer(kBufferSize);
    }
}

// Starts again at the front of the buffer, so what it held must have been written out before. A
// buffer that is large enough is used again, and a larger request replaces it without copying the
// old content.
void TcmStreamWriter::UseBuffer(size_t aSize) {
    if (aSize > fBufferSize || !fBuffer) {
        fBufferSize = aSize;
        fBuffer = std::make_unique<uint8_t[]>(fBufferSize);
    }
    fBase = fCursor = fBuffer.get();
    fLimit = fBase + fBufferSize;
}

// Makes at least aCount bytes available behind the cursor. In a memory stream the memory may move,
// and in the buffer the cursor goes back to the start, so a pointer taken before the call must not
// be used after it.
void TcmStreamWriter::MakeRoom(size_t aCount) {
    const size_t used = static_cast<size_t>(fCursor - fBase);
    if (fMemory) {
        // the room the stream holds already, else twice as much: a large
        // save then copies what it wrote only a few times
        const size_t capacity = fMemory->Buffer().capacity();
        // With 100 bytes used and 50 wanted, a capacity of 200 is simply taken whole. With a
        // capacity of 120 the stream grows to the largest of 150, 240 and kBufferSize.
        const size_t size = used + aCount <= capacity
                                ? capacity
                                : std::max({used + aCount, capacity * 2, size_t(kBufferSize)});
        GrowMemory(size);
        return;
    }
    // The gathered bytes must leave before UseBuffer, which puts the cursor back and may replace
    // the buffer. fFlushed keeps the count of those that have gone.
    if (used > 0) fStream.WriteBuffer(fBase, used);
    fFlushed += used;
    UseBuffer(aCount);
}

void TcmStreamWriter::GrowMemory(size_t aSize) {
    // The place is kept as a distance, because growing may move the memory and would leave fCursor
    // pointing into the old block.
    const size_t used = static_cast<size_t>(fCursor - fBase);
    fMemory->Reserve(aSize);
    fBase = fMemory->GrowUnfilled(aSize);
    fCursor = fBase + used;
    fLimit = fBase + fMemory->Size();
}

// Tells the writer roughly how much is coming, so that a large save grows the memory once instead
// of step by step. It is only a hint: a guess that is too low is made up by MakeRoom, and for
// streams written through the buffer the call does nothing.
void TcmStreamWriter::Expect(size_t aCount) {
    if (!fMemory || static_cast<size_t>(fLimit - fCursor) >= aCount) return;
    // with room beyond for what follows, so that a close guess needs no copy
    GrowMemory(static_cast<size_t>(fCursor - fBase) + aCount + aCount / 8 + kBufferSize);
    // This has to follow GrowMemory, since only then does fCursor point into the memory that will
    // be written. Smaller amounts go without the preparation.
    if (aCount >= kPrefaultFrom) TcmRecordArena::PrepareForWriting(fCursor, aCount);
}

// Ends a run of writing and has to be called after the last value. For a memory stream it cuts off
// the unfilled room and sets the position, and for another stream it writes out what is still in
// the buffer.
void TcmStreamWriter::Flush() {
    const size_t used = static_cast<size_t>(fCursor - fBase);
    if (fMemory) {
        // what lay beyond the bytes written stays
        fMemory->SetSize(static_cast<int64_t>(std::max(used, fKeptSize)));
        // If the stream held 500 bytes and writing ended at 300, the size stays 500 and the
        // position becomes 300. If writing ended at 700, both are 700.
        fMemory->SetPosition(static_cast<int64_t>(used));
        fBase = fMemory->GrowUnfilled(0);
        // The cursor and the limit meet here, so no room is left over from before the size was
        // set, and a later write has to ask for new room.
        fCursor = fLimit = fBase + used;
        return;
    }
    if (used > 0) fStream.WriteBuffer(fBase, used);
    fFlushed += used;
    fCursor = fBase;
}

void TcmStreamReader::RaiseShort() {
    throw EReadError("Stream read error");
}

// Reads a count and refuses it when the rest of the stream cannot hold that many items, before a
// caller reserves memory for them. With 10 bytes left and 4 bytes each, 2 passes and 3 raises.
// Dividing instead of multiplying keeps a huge count from overflowing. With aMinBytesEach of 0
// only a negative count is refused, and the caller has to check the size itself.
int32_t TcmStreamReader::ReadCount(size_t aMinBytesEach) {
    const int32_t count = ReadInt32();
    if (count < 0) RaiseShort();
    if (aMinBytesEach > 0 && static_cast<size_t>(count) > Remaining() / aMinBytesEach) RaiseShort();
    return count;
}

std::string TcmStreamReader::ReadString() {
    // the core reader handles the count checks and the encoding marks
    TBytesStream view(fPos, Remaining());
    // The view begins at the reader's place and ends with its data. How far the core reader got is
    // then added to fPos, so that the next value is read from directly behind the text.
    std::string text = ReadStringFromStream(view, 0);
    fPos += view.Position();
    return text;
}

// The result points into the reader's own bytes and is not a copy. It holds only as long as they
// do, so callers have to store the text before the data goes away.
std::string_view TcmStreamReader::ReadAnsiString() {
    const int32_t count = ReadCount(1);
    return {reinterpret_cast<const char*>(ReadRaw(size_t(count))), size_t(count)};
}

// ---------------------------------------------------------------- columns

void TcmColumn::SaveToStream(TcmStreamWriter& aWriter) const {
    // The order and width of these values are the format itself, and LoadFromStream reads them in
    // the same order. The places of a column in the record block are not written, because
    // RecordDataSize works them out again after a load.
    aWriter.WriteByte(Datatype);
    aWriter.WriteString(Identifier);
    aWriter.WriteString(FullName);
    aWriter.WriteString(ShortName);
    aWriter.WriteBool(Required);
    aWriter.WriteBool(DelayBlobRetrieval);
    aWriter.WriteBool(ReadOnly_);
    aWriter.WriteBool(Visible);
    aWriter.WriteBool(UseInGrid);
    aWriter.WriteBool(Derivable);
    aWriter.WriteInt32(DisplayLength);
    aWriter.WriteBool(CaseInsensitive);
    aWriter.WriteInt32(MaxLength);
    aWriter.WriteInt32(DecimalLength);
}

std::unique_ptr<TcmColumn> TcmColumn::LoadFromStream(TcmBaseTable* aBaseTable, TcmStreamReader& aReader) {
    std::unique_ptr<TcmColumn> column(new TcmColumn());
    column->fBaseTable = aBaseTable;
    const uint8_t datatype = aReader.ReadByte();
    // The byte is checked before the cast. The switches over the datatype in this file have no
    // default branch, so an unknown value would pass through them without an error and put reading
    // out of step.
    if (datatype >= cmDatatypeCount || datatype == mdtLogical)
        throw EReadError(Format("Invalid column type %d in stream", {int(datatype)}));
    column->Datatype = static_cast<TmDatatype>(datatype);
    column->Identifier = aReader.ReadString();
    column->FullName = aReader.ReadString();
    column->ShortName = aReader.ReadString();
    column->Required = aReader.ReadBool();
    column->DelayBlobRetrieval = aReader.ReadBool();
    column->ReadOnly_ = aReader.ReadBool();
    column->Visible = aReader.ReadBool();
    column->UseInGrid = aReader.ReadBool();
    column->Derivable = aReader.ReadBool();
    column->DisplayLength = aReader.ReadInt32();
    column->CaseInsensitive = aReader.ReadBool();
    column->MaxLength = aReader.ReadInt32();
    column->DecimalLength = aReader.ReadInt32();
    // a char column keeps MaxLength bytes inline in every record
    if (column->MaxLength < 0 || (column->Datatype == mdtChar && column->MaxLength > 0xFFFF))
        throw EReadError(
            Format("Invalid length %d of column %s in stream", {column->MaxLength, column->Identifier}));
    return column;
}

// ---------------------------------------------------------------- records

// A record's bytes are written and read column by column with the layout
// found once for its table, straight between the block and the stream.

void TcmRecord::WriteValues(TcmStreamWriter& aWriter, const TcmRecordLayout& aLayout) const {
    // The block lies directly in front of the record object, so going back BlockRoom bytes from
    // the object gives its start. ReadValues finds it the same way.
    const uint8_t* block = Self() - aLayout.BlockRoom;
    // One request covers the fixed parts of all columns: flags, counts and fixed-width values. The
    // loop can therefore write through out without asking for room at each column.
    uint8_t* start = aWriter.Room(aLayout.MostFixedBytes);
    uint8_t* out = start;
    // the variable part of a value goes out through the writer, which may
    // move its room: what was written so far is counted first
    auto writeBytes = [&](const void* aData, size_t aCount) {
        aWriter.Advance(static_cast<size_t>(out - start));
        aWriter.WriteRaw(aData, aCount);
        // After a variable part the full MostFixedBytes are asked for again. That is more than the
        // columns left can need, but it saves working out the rest, and only bytes counted by
        // Advance become part of the stream.
        start = out = aWriter.Room(aLayout.MostFixedBytes);
    };
    for (const TcmColumn* column : aLayout.Columns) {
        const uint8_t isNull = NullIn(*column) ? 1 : 0;
        const TmDatatype datatype = column->Datatype;
        switch (datatype) {
        // Such a column writes nothing at all, not even a null byte. StreamLayout counts it as 0
        // bytes and ReadValues skips it, and the three have to agree.
        case mdtUnknown:
            break;
        case mdtNumeric:
        case mdtDecimal:
        case mdtLogical:
        case mdtDateTime: {
            // fixed-width values are written whether null or not
            const size_t size = static_cast<size_t>(FixedValueSize(datatype));
            *out = isNull;
            std::memcpy(out + 1, block + column->fOffset_Data, size);
            out += 1 + size;
            break;
        }
        case mdtChar:
        case mdtVarChar: {
            *out++ = isNull;
            // A null text takes one byte in the stream: the flag alone, without a count.
            if (isNull) break;
            // A varchar may lie outside the block, so VarCharText has to find it, while a char is
            // always inline with its count beside it.
            const std::string_view text =
                datatype == mdtVarChar
                    ? VarCharText(block, *column)
                    : std::string_view(reinterpret_cast<const char*>(block + column->fOffset_Data),
                                       static_cast<size_t>(LoadCount(block, *column)));
            StoreInt32(out, static_cast<int32_t>(text.size()));
            // The count must be included in out before writeBytes runs, because that advances the
            // writer by out - start. Flag and count are the 5 bytes which StreamLayout reserves
            // for a text.
            out += 4;
            writeBytes(text.data(), text.size());
            break;
        }
        case mdtMemo:
        case mdtBlob: {
            *out++ = isNull;
            if (isNull) break;
            // A blob that was never fetched is written as not null, with count 0 and the retrieved
            // byte 0. ReadValues can so tell it from a blob that is really empty, which has the
            // retrieved byte 1.
            const bool retrieved = Flag(column->fRetrievedBit);
            const int32_t count = retrieved ? LoadInt32(block + column->fOffset_Size) : 0;
            StoreInt32(out, count);
            out[4] = retrieved ? 1 : 0;
            out += 5;
            if (count > 0) writeBytes(LoadPointer(block + column->fOffset_Data), size_t(count));
            break;
        }
        }
    }
    // Counts the fixed parts written since the last variable part. Without this step the columns
    // at the end of the record would be missing from the stream.
    aWriter.Advance(static_cast<size_t>(out - start));
}

void TcmRecord::SaveToStream(TStream& aStream) const {
    TcmStreamWriter writer(aStream);
    // The bare values go out, with no head or version in front, so a reader must already know the
    // columns of the table.
    WriteValues(writer, Table()->StreamLayout());
    writer.Flush();
}

// Reads what WriteValues wrote into a record that was just made. For a null text or blob nothing
// is stored and the null flag is left alone, so the record has to start with those values null.
void TcmRecord::ReadValues(TcmStreamReader& aReader, const TcmRecordLayout& aLayout) {
    uint8_t* block = Self() - aLayout.BlockRoom;
    // every record takes this many bytes at least: one check for them all
    aReader.Need(aLayout.LeastBytes);
    for (const TcmColumn* column : aLayout.Columns) {
        switch (column->Datatype) {
        case mdtUnknown:
            break;
        case mdtNumeric:
        case mdtDecimal:
        case mdtLogical:
        case mdtDateTime: {
            const size_t size = static_cast<size_t>(FixedValueSize(column->Datatype));
            const uint8_t* in = aReader.ReadRaw(1 + size);
            // The value is copied even when the flag says null, since the writer puts its bytes
            // there in both cases and the reader must pass over them anyway.
            std::memcpy(block + column->fOffset_Data, in + 1, size);
            SetFlag(column->fNullBit, in[0] != 0);
            break;
        }
        case mdtChar:
        case mdtVarChar:
            if (aReader.ReadByte() == 0) {
                StoreText(block, *column, aReader.ReadAnsiString());
                SetFlag(column->fNullBit, false);
            }
            break;
        case mdtMemo:
        case mdtBlob: {
            if (aReader.ReadByte() != 0) break;
            const int32_t count = aReader.ReadCount(0);
            const bool retrieved = aReader.ReadBool();
            // The count is followed by the retrieved byte, in the order of WriteValues. A blob not
            // yet retrieved gets empty content and the mark false, which leaves it not null but
            // still to be fetched.
            if (retrieved)
                StoreBytes(*column,
                           {reinterpret_cast<const char*>(aReader.ReadRaw(size_t(count))), size_t(count)},
                           true);
            else
                StoreBytes(*column, {}, false);
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- relations

void TcmTableRelation::SaveToStream(TcmStreamWriter& aWriter) const {
    aWriter.WriteString(fIdentifier);
    aWriter.WriteBool(fIsForeignKey);
    aWriter.WriteInt32(fFromTableNr);
    aWriter.WriteInt32(fToTableNr);
    aWriter.WriteInt32(static_cast<int32_t>(fFromColumnNrList.size()));
    for (int32_t nr : fFromColumnNrList)
        aWriter.WriteInt32(nr);
    aWriter.WriteInt32(static_cast<int32_t>(fToColumnNrList.size()));
    for (int32_t nr : fToColumnNrList)
        aWriter.WriteInt32(nr);
}

namespace {

std::vector<int32_t> ReadIntList(TcmStreamReader& aReader) {
    // Each number takes 4 bytes, so the count is checked against the rest of the stream before the
    // vector is allocated.
    const int32_t count = aReader.ReadCount(4);
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int32_t& value : values)
        value = aReader.ReadInt32();
    return values;
}

void WriteIntList(TcmStreamWriter& aWriter, const std::vector<int32_t>& aValues) {
    aWriter.WriteInt32(static_cast<int32_t>(aValues.size()));
    for (int32_t value : aValues)
        aWriter.WriteInt32(value);
}

// 4 MiB, or 4194304 bytes, for the block of one record. LoadBody compares it with the size that
// the loaded columns add up to, before any record is made.
constexpr int32_t kMaxLoadedRecordSize = 4 * 1024 * 1024;

// Used where the bytes can be read but contradict each other. The exception has the same type as
// the one for a stream that ends too early.
[[noreturn]] void RaiseDamaged(std::string_view aWhat) {
    throw EReadError(Format("Damaged memory database stream: %s", {aWhat}));
}

} // namespace

// The tables must be loaded before, because the table and column numbers are checked against them.
// The relation is built first, and if it does not fit, the unique_ptr destroys it when the error
// is raised.
std::unique_ptr<TcmTableRelation> TcmTableRelation::LoadFromStream(TcmStreamReader& aReader,
                                                                   TcmDatabase* aDatabase) {
    std::string identifier = aReader.ReadString();
    const bool isForeignKey = aReader.ReadBool();
    const int32_t fromTable = aReader.ReadInt32();
    const int32_t toTable = aReader.ReadInt32();
    auto relation = std::make_unique<TcmTableRelation>(0, aDatabase, isForeignKey, std::move(identifier),
                                                       fromTable, toTable, 0);
    relation->fFromColumnNrList = ReadIntList(aReader);
    relation->fToColumnNrList = ReadIntList(aReader);
    // a relation is only used when it fits the loaded tables
    if (fromTable < 0 || fromTable >= aDatabase->NrTables() || toTable < 0 ||
        toTable >= aDatabase->NrTables() ||
        relation->fFromColumnNrList.size() != relation->fToColumnNrList.size())
        RaiseDamaged("relation " + relation->fIdentifier);
    // The table numbers and the equal length of both lists were checked above. Only for that
    // reason can Tables() and the second list be used with k here.
    for (size_t k = 0; k < relation->fFromColumnNrList.size(); ++k) {
        if (relation->fFromColumnNrList[k] < 0 ||
            relation->fFromColumnNrList[k] >= aDatabase->Tables(fromTable)->NrColumns() ||
            relation->fToColumnNrList[k] < 0 ||
            relation->fToColumnNrList[k] >= aDatabase->Tables(toTable)->NrColumns())
            RaiseDamaged("relation " + relation->fIdentifier);
    }
    return relation;
}

// ---------------------------------------------------------------- tables

namespace {

// Without data the count is written as 0, so a loader finds no records behind the head.
// Identifier, flags and columns are the same in both cases.
void WriteIndexHead(TcmStreamWriter& aWriter, const TcmIndex& aIndex, bool aWithData) {
    aWriter.WriteString(aIndex.Identifier());
    aWriter.WriteBool(aIndex.Visible());
    aWriter.WriteBool(aIndex.Unique());
    aWriter.WriteInt32(aWithData ? aIndex.Count() : 0);
    aWriter.WriteInt32(aIndex.Capacity());
    WriteIntList(aWriter, aIndex.ColumnNrs());
}

std::unique_ptr<TcmIndex> ReadIndexHead(TcmStreamReader& aReader, const TcmTable& aTable, int32_t& aCount) {
    std::string identifier = aReader.ReadString();
    const bool visible = aReader.ReadBool();
    const bool unique = aReader.ReadBool();
    // How many bytes an entry takes depends on the form of the records, which is not known here.
    // LoadBody and ReadPages therefore check the count against the data that is left.
    aCount = aReader.ReadCount(0);
    aReader.ReadInt32(); // the capacity when written
    auto index = std::make_unique<TcmIndex>(std::move(identifier), unique, visible);
    index->ColumnNrs() = ReadIntList(aReader);
    for (int32_t nr : index->ColumnNrs())
        if (nr < 0 || nr >= aTable.NrColumns()) RaiseDamaged("index " + index->Identifier());
    // Checked before the callers set a capacity, so that a damaged count cannot lead to an
    // allocation beyond what an index may hold.
    if (aCount > TcmIndex::cMaxCapacity) RaiseMemDBCapacityError();
    return index;
}

} // namespace

// Works out once per table what WriteValues and ReadValues need for each record. The columns are
// held as plain pointers into fColumnList, so a layout must not be used after columns have been
// added or removed.
TcmRecordLayout TcmTable::StreamLayout() const {
    TcmRecordLayout layout;
    RecordDataSize(); // places the columns in the block
    layout.BlockRoom = fBlockRoom;
    for (const auto& column : fColumnList) {
        layout.Columns.push_back(column.get());
        // The least is what the column takes when null, the most is its part without the text or
        // blob, and likely is a guess for the text. A char column of length 40 adds 1 to
        // LeastBytes, 5 to MostFixedBytes and 45 to LikelyBytes. A blob adds 1, 6 and 6.
        size_t least = 1, most = 1, likely = 0;
        switch (column->Datatype) {
        case mdtUnknown:
            least = most = 0;
            break;
        case mdtNumeric:
        case mdtDecimal:
        case mdtLogical:
        case mdtDateTime:
            least = most = 1 + static_cast<size_t>(FixedValueSize(column->Datatype));
            break;
        case mdtChar:
        case mdtVarChar:
            most = 5;
            // Long columns are seldom full, so a text counts with at most 256 bytes. The number
            // only feeds the hint given to Expect and limits nothing.
            likely = static_cast<size_t>(std::min(column->MaxLength, 256));
            break;
        case mdtMemo:
        case mdtBlob:
            most = 6;
            break;
        }
        layout.LeastBytes += least;
        layout.MostFixedBytes += most;
        layout.LikelyBytes += most + likely;
    }
    return layout;
}

void TcmTable::SaveToStream(TcmStreamWriter& aWriter, bool aStructureOnly, int32_t aVersion) {
    // Without data the structure and the index heads are still written, with counts of 0.
    const bool withData = !aStructureOnly && StoreTableData;
    aWriter.WriteInt32(fID);
    aWriter.WriteString(fIdentifier);
    aWriter.WriteBool(fDisableNotification);
    aWriter.WriteBool(fDisableRollBack);
    aWriter.WriteBool(StoreTableData);
    aWriter.WriteInt32(GetNrColumns());
    for (const auto& column : fColumnList)
        column->SaveToStream(aWriter);
    aWriter.WriteBool(fExpressionTypes != nullptr);
    if (fExpressionTypes) {
        aWriter.WriteInt32(static_cast<int32_t>(fExpressionTypes->fExpressionTypes.size()));
        for (const std::string& text : fExpressionTypes->fExpressionTypes)
            aWriter.WriteAnsiString(text);
    }
    aWriter.WriteInt32(GetNrIndexes());
    // Records are reached only through the main index. A table without indexes therefore ends
    // here, and LoadBody reads nothing more after an index count of 0.
    if (fIndexList.empty()) return;
    TcmIndex& main = *fIndexList[0];
    // number the records so that the other indexes can refer to them (a
    // pass over every record: only when there are other indexes)
    // (16 bytes a record while saving, sorted by address)
    using TPosition = std::pair<const TcmRecord*, int32_t>;
    std::vector<TPosition> positions;
    if (withData && fIndexList.size() > 1) {
        positions.reserve(static_cast<size_t>(main.Count()));
        int32_t position = 0;
        // The number of a record is its place in the main index, which is also the order in which
        // the records are written below. A loader can so find it again by that number.
        main.ForEach(0, main.Count(),
                     [&](TcmRecord* aRecord) { positions.emplace_back(aRecord, position++); });
        std::sort(positions.begin(), positions.end());
    }
    auto positionOf = [&](const TcmRecord* aRecord) {
        // INT32_MIN sorts before any position, so the search for (A, INT32_MIN) stops at (A, 3)
        // when that is the pair of A. If A is not there, it stops at another record or at the end,
        // which the next line detects.
        auto it = std::lower_bound(positions.begin(), positions.end(), TPosition(aRecord, INT32_MIN));
        if (it == positions.end() || it->first != aRecord) RaiseMemDBInternalError(); // not in the main index
        return it->second;
    };
    WriteIndexHead(aWriter, main, withData);
    // A reader of the older version does not expect a form byte, so it is written only from this
    // version on. WritePages returns false only before its first byte is written, which lets the
    // records form follow here as if nothing had been tried.
    if (aVersion >= TcmDatabase::cOnDiskStructureVersion) {
        // the pages write every index
        if (withData && FitsPages() && WritePages(aWriter)) return;
        aWriter.WriteByte(kRecordsForm);
    }
    if (withData) {
        const TcmRecordLayout layout = StreamLayout();
        // Each further index takes 4 bytes per record for the position. With 1000 records,
        // LikelyBytes of 50 and three indexes this gives 1000 * 58 bytes.
        aWriter.Expect(static_cast<size_t>(main.Count()) *
                       (layout.LikelyBytes + 4 * (fIndexList.size() - 1)));
        main.ForEach(0, main.Count(), [&](TcmRecord* aRecord) { aRecord->WriteValues(aWriter, layout); });
    }
    for (size_t i = 1; i < fIndexList.size(); ++i) {
        const TcmIndex& index = *fIndexList[i];
        WriteIndexHead(aWriter, index, withData);
        if (withData)
            index.ForEach(0, index.Count(),
                          [&](TcmRecord* aRecord) { aWriter.WriteInt32(positionOf(aRecord)); });
    }
}

// Reads a table in the order in which SaveToStream wrote it. Columns come before indexes because
// index heads, record layout and page checks all depend on them. The state stays at tsInitializing
// until all is read and changes only in the last step.
void TcmTable::LoadBody(TcmStreamReader& aReader, const TcmCustomClassDefinitions* aDefinitions,
                        bool aStructureOnly, int32_t aVersion) {
    fState = tsInitializing;
    fID = aReader.ReadInt32();
    fIdentifier = aReader.ReadString();
    // The record class must be set before the first record is made. It also decides whether
    // ReadPages may take records where they lie.
    TcmRecordClass recordClass = aDefinitions ? aDefinitions->GetCustomRecordClass(fIdentifier) : nullptr;
    if (recordClass) fRecordClass = recordClass;
    fDisableNotification = aReader.ReadBool();
    fSuppressNotification = fDisableNotification;
    SetDisableRollBack(aReader.ReadBool());
    StoreTableData = aReader.ReadBool();
    // The flag is not in the stream. A table found there was stored, so it is set here.
    StoreTable = true;
    const int32_t columns = aReader.ReadCount(1);
    for (int32_t i = 0; i < columns; ++i)
        fColumnList.push_back(TcmColumn::LoadFromStream(this, aReader));
    // The columns were put straight into the list, so the size found for an earlier set of columns
    // must not be used. The call below works out the size and the offsets anew.
    fRecordDataSize = -1;
    // char values are held inline: a block beyond this is no real table
    if (RecordDataSize() > kMaxLoadedRecordSize)
        RaiseDamaged("record of table " + fIdentifier + " too large");
    if (aReader.ReadBool()) {
        TcmTableExpressionTypes& types = EnsureExpressionTypes();
        // Each text takes at least the 4 bytes of its own count.
        const int32_t count = aReader.ReadCount(4);
        for (int32_t i = 0; i < count; ++i)
            types.fExpressionTypes.emplace_back(aReader.ReadAnsiString());
    }
    const int32_t indexes = aReader.ReadCount(1);
    TPageLoad pages;
    // version 3 filled its pages up to their end
    if (aVersion == TcmDatabase::cFirstPagesVersion) pages.PiecesEnd = TcmRecordArena::kPageSize;
    bool asPages = false;
    for (int32_t i = 0; i < indexes; ++i) {
        int32_t count;
        std::unique_ptr<TcmIndex> index = ReadIndexHead(aReader, *this, count);
        if (aStructureOnly && count != 0) RaiseDamaged("records in a structure-only stream");
        // The form byte stands only once per table, directly behind the head of the main index,
        // and holds for the other indexes too.
        if (i == 0 && aVersion >= TcmDatabase::cFirstPagesVersion) {
            const uint8_t form = aReader.ReadByte();
            if (form != kRecordsForm && form != kPagesForm) RaiseDamaged("form of table " + fIdentifier);
            asPages = form == kPagesForm;
        }
        if (asPages) {
            // The equal count is half of the proof that the index covers the table.
            // ReadPageEntries gives the other half by refusing repeated and unknown records.
            if (i > 0 && count != fIndexList[0]->Count())
                RaiseDamaged("index " + index->Identifier() + " does not cover the table");
            // The index goes into the list before its entries are read, because ReadPages works on
            // fIndexList[0].
            TcmIndex& added = *fIndexList.emplace_back(std::move(index));
            if (i == 0)
                ReadPages(aReader, count, pages);
            else
                ReadPageEntries(aReader, added, count, pages);
            continue;
        }
        if (i == 0) {
            const TcmRecordLayout layout = StreamLayout();
            const size_t minBytes = layout.LeastBytes;
            // Without this check a damaged count would first reserve a large index and fail only
            // later. LeastBytes is 0 when no column writes anything, and then there is nothing to
            // divide by.
            if (minBytes > 0 && size_t(count) > aReader.Remaining() / minBytes) TcmStreamReader::RaiseShort();
            index->SetCapacity(count);
            fIndexList.push_back(std::move(index));
            TcmIndex& main = *fIndexList[0];
            // records read so far belong to the index, which frees them on an error
            for (int32_t r = 0; r < count; ++r) {
                TcmRecord* record = NewLoadingRecord(fRecordClass);
                try {
                    record->ReadValues(aReader, layout);
                    // Storing the values is part of loading and no change by a user, so the mark
                    // is cleared before Init gives the record class its turn.
                    record->SetChanged(false);
                    record->Init();
                } catch (...) {
                    // Until QuickAdd the record belongs to nobody, so it has to be freed here when
                    // its bytes cannot be read.
                    record->Free();
                    throw;
                }
                main.QuickAdd(record);
            }
        } else {
            if (fIndexList.empty()) RaiseDamaged("index without main index");
            TcmIndex& main = *fIndexList[0];
            if (size_t(count) > aReader.Remaining() / 4) TcmStreamReader::RaiseShort();
            if (count != main.Count())
                RaiseDamaged("index " + index->Identifier() + " does not cover the table");
            index->SetCapacity(count);
            for (int32_t r = 0; r < count; ++r) {
                const int32_t pos = aReader.ReadInt32();
                if (pos < 0 || pos >= main.Count()) {
                    // The records belong to the main index. The index filled halfway is emptied
                    // first, so that it holds none of them when the exception destroys it.
                    index->RemoveAll();
                    RaiseRecordNotFound();
                }
                // The entries are taken over in the order of the stream, without comparing keys.
                index->QuickAdd(main.Records(pos));
            }
            fIndexList.push_back(std::move(index));
        }
    }
    RebuildIndexIdentifiers();
    NoteContentChange();
    Init();
    fState = tsBrowseEdit;
}

// ---------------------------------------------------------------- records as pages

namespace {

constexpr size_t kPage = TcmRecordArena::kPageSize;
// The entries go to the stream as they lie in memory. The readers below take the reference from
// the 4 bytes at offset 4 of an entry, so a change to TEntry changes the format.
constexpr size_t kEntryBytes = sizeof(TcmIndex::TEntry);
// a reference is a page number times 512 and a place of 8 bytes in it
constexpr uint32_t kPlaceBits = 9;
// 9 of the 32 bits name one of 512 places of 8 bytes, which covers 4096 bytes. The other 23 bits
// leave 8388608 page numbers.
constexpr size_t kMaxPages = size_t(1) << (32 - kPlaceBits);

//! The char and varchar columns, whose regions may hold bytes beyond their text.
struct TTextRegion {
    int32_t SizeAt;
    int32_t DataAt;
    int32_t Room; // bytes for the text
    int32_t NullBit;
    // RegionCount reads the count as one byte when this is 1 and as a 32-bit number otherwise.
    int32_t CountBytes;
};

// The offsets are copied from the columns, so RecordDataSize must have placed them before. The
// regions let the page code check and clean a block without a record object.
std::vector<TTextRegion> TextRegions(const std::vector<std::unique_ptr<TcmColumn>>& aColumns) {
    std::vector<TTextRegion> regions;
    for (const auto& column : aColumns) {
        if (column->Datatype != mdtChar && column->Datatype != mdtVarChar) continue;
        regions.push_back(
            TTextRegion{column->fOffset_Size, column->fOffset_Data,
                        column->Datatype == mdtVarChar ? column->VarCharRoom() : column->MaxLength,
                        column->fNullBit, column->fCountBytes});
    }
    return regions;
}

//! A flag of a block of aRoom bytes (see memory_record.hpp).
bool BlockFlag(const uint8_t* aBlock, int32_t aRoom, int32_t aBit) noexcept {
    // The flags are counted backwards from the last byte of the block. With a room of 32, bit 10
    // is bit 2 of byte 30, since 32 - 1 - 1 = 30.
    return (aBlock[aRoom - 1 - (aBit >> 3)] >> (aBit & 7)) & 1;
}

//! The count of a text region; -1 when it does not fit the region.
int64_t RegionCount(const uint8_t* aBlock, const TTextRegion& aRegion) noexcept {
    // A count beyond the room means that the text does not lie in the region. The callers treat
    // the -1 as an error, because the bytes there are then not text.
    const int64_t count =
        aRegion.CountBytes == 1 ? aBlock[aRegion.SizeAt] : LoadInt32(aBlock + aRegion.SizeAt);
    return count >= 0 && count <= aRegion.Room ? count : -1;
}

//! For each 8-byte place of a page of records of aPiece bytes with aRoom
//! bytes of block, the number of the record whose object lies there, or -1.
std::vector<int16_t> RecordPlaces(size_t aPiece, size_t aRoom, size_t aEnd = TcmRecordArena::kPiecesEnd) {
    // A record is named by the place of its object, which comes room bytes after the start of its
    // piece. If the first piece starts at 64 and the room is 40, record 0 has place (64 + 40) / 8
    // = 13. When a piece is just its block, the object of the last piece lies at aEnd itself, so
    // aEnd must then be less than the page size to stay inside the vector.
    std::vector<int16_t> places(kPage / 8, -1);
    const size_t first = TcmRecordArena::FirstPieceOffset(aPiece, aEnd);
    int16_t number = 0;
    for (size_t at = first; at + aPiece <= aEnd; at += aPiece)
        places[(at + aRoom) / 8] = number++;
    return places;
}

//! The bits of a page in a bit set of record places: its records, rounded up to a word.
size_t BitsPerPage(size_t aPerPage) noexcept {
    // 100 records take 128 bits and 64 records take 64. Each page so begins with a new word, and
    // the size of a bit set is pages * bits / 64 without a remainder.
    return (aPerPage + 63) & ~size_t(63);
}

//! The bit of the record place aRef names, -1 when it names none.
int64_t PlaceBit(const std::vector<int16_t>& aPlaces, size_t aBitsPerPage, uint32_t aRef) noexcept {
    // Reference 1549 is page 3, place 13, as 3 * 512 + 13 = 1549. If place 13 holds record 0 and a
    // page has 128 bits, the result is bit 384. The page number is not checked here, so a
    // reference from a stream must be held against the page count before the bit is used.
    const int16_t number = aPlaces[aRef & ((1u << kPlaceBits) - 1)];
    return number < 0 ? -1 : int64_t(aRef >> kPlaceBits) * int64_t(aBitsPerPage) + number;
}

void SetBit(std::vector<uint64_t>& aBits, size_t aBit) noexcept {
    aBits[aBit >> 6] |= uint64_t(1) << (aBit & 63);
}
bool TestBit(const std::vector<uint64_t>& aBits, size_t aBit) noexcept {
    return (aBits[aBit >> 6] >> (aBit & 63)) & 1;
}

} // namespace

size_t TcmTable::RecordPieceSize() const noexcept {
    return static_cast<size_t>(fBlockRoom); // a record of the base class is its block
}

// Whether the blocks can be stored as they are. A piece has to fit between the head of a page and
// the end of the pieces. Memo and blob columns rule pages out, because their block holds a
// pointer, which means nothing after a load.
bool TcmTable::ColumnsFitPages() const {
    RecordDataSize();
    if (fOwnerSlot >= 0 || RecordPieceSize() > TcmRecordArena::kPiecesEnd - TcmRecordArena::kPageHead)
        return false;
    for (const auto& column : fColumnList)
        if (column->Datatype == mdtMemo || column->Datatype == mdtBlob) return false;
    return true;
}

// The table is asked twice in a save, by the database to choose the version and by SaveToStream to
// choose the form. An empty table answers no and is written as records.
bool TcmTable::FitsPages() const {
    return !fIndexList.empty() && fIndexList[0]->Count() > 0 && fOnlyBaseRecords &&
           fRecordClass == RecordClassOf<TcmRecord>() && ColumnsFitPages() && fArena.PiecesOut() == 0;
}

// Writes the page form behind the head of the main index: sizes, padding, page images, the entries
// of the main index, then head and entries of each further index. All reasons to refuse are tested
// before the first byte, so false means that the stream is untouched.
bool TcmTable::WritePages(TcmStreamWriter& aWriter) {
    const TcmIndex& main = *fIndexList[0];
    const size_t piece = RecordPieceSize();
    const size_t room = static_cast<size_t>(fBlockRoom);
    const size_t first = TcmRecordArena::FirstPieceOffset(piece);
    const size_t perPage = TcmRecordArena::PiecesPerPage(piece);
    const size_t count = static_cast<size_t>(main.Count());
    // records from the heap have no pages: they go on pages made here, in
    // main-index order, and the references change
    const bool fromHeap = TcmRecordArena::RecordsFromHeap();
    std::unordered_map<uint32_t, uint32_t> placed;
    std::vector<uint64_t> live;
    // Rounded up: 250 records at 100 a page need 3 pages. This holds for records from the heap,
    // while below the number comes from the arena.
    size_t pages = (count + perPage - 1) / perPage;
    if (!fromHeap) {
        // All pages of the arena count, also those with few records. The references contain page
        // numbers and are written unchanged, so no page may be left out.
        pages = fArena.PageCount();
        live.assign(pages * BitsPerPage(perPage) / 64, 0);
        // every record must lie where a page of records of its size has one
        // (a table whose columns changed may hold pages of another size)
        const std::vector<int16_t> places = RecordPlaces(piece, room);
        const size_t bitsPerPage = BitsPerPage(perPage);
        bool onPlaces = true;
        // A record off its place turns onPlaces off. The runs cannot be broken off from inside, so
        // the condition in the loop makes the remaining ones pass without work.
        main.ForEachRun([&](const TcmIndex::TEntry* aEntries, size_t aCount) {
            for (size_t i = 0; i < aCount && onPlaces; ++i) {
                const int64_t bit = PlaceBit(places, bitsPerPage, aEntries[i].Ref);
                onPlaces = bit >= 0;
                if (onPlaces) SetBit(live, size_t(bit));
            }
        });
        if (!onPlaces) return false;
    }
    if (pages > kMaxPages) return false;
    const std::vector<TTextRegion> texts = TextRegions(fColumnList);
    // the indicators go, and so do the bytes beyond each text
    auto clean = [&](uint8_t* aBlock) {
        // This works on the copy in the stream's room, so the records of the table keep their
        // indicators and bytes.
        aBlock[room - 1] &= static_cast<uint8_t>(~TcmRecord::kIndicatorBits);
        for (const TTextRegion& text : texts) {
            if (BlockFlag(aBlock, fBlockRoom, text.NullBit)) {
                // For a null text the count goes as well, so that nothing of an earlier value is
                // left in the region.
                std::memset(aBlock + text.SizeAt, 0, static_cast<size_t>(text.CountBytes + text.Room));
                continue;
            }
            const int64_t used = RegionCount(aBlock, text);
            if (used < 0) RaiseMemDBInternalError(); // a text out of line, which FitsPages excluded
            if (used < text.Room)
                std::memset(aBlock + text.DataAt + used, 0, static_cast<size_t>(text.Room - used));
        }
    };
    aWriter.WriteByte(kPagesForm);
    aWriter.WriteInt32(static_cast<int32_t>(piece));
    aWriter.WriteInt32(fBlockRoom);
    aWriter.WriteInt32(static_cast<int32_t>(pages));
    // Puts the page images at a stream offset that is a multiple of the page size, so that
    // ReadPages may use them in place. The 4 is for the pad count itself. With pages of 4096 bytes
    // and an offset of 1000, the pad is 4096 - 1004 = 3092, and the last remainder turns a full
    // page of padding into 0.
    const size_t pad = (kPage - (aWriter.Offset() + 4) % kPage) % kPage;
    aWriter.WriteInt32(static_cast<int32_t>(pad));
    // The sum covers padding, images and the entries of all indexes, and the 1024 leaves some
    // space for the heads in between.
    aWriter.Expect(pad + pages * kPage + count * kEntryBytes * fIndexList.size() + 1024);
    std::memset(aWriter.Room(pad), 0, pad);
    aWriter.Advance(pad);
    if (!fromHeap) {
        // the pages as they lie, then what is no record goes
        for (size_t p = 0; p < pages; ++p) {
            uint8_t* out = aWriter.Room(kPage);
            // A page number without a page is written as zeros. It has no live records, but it
            // keeps the numbers of the pages behind it right.
            const uint8_t* page = fArena.PageAt(p);
            if (!page) {
                std::memset(out, 0, kPage);
                aWriter.Advance(kPage);
                continue;
            }
            std::memcpy(out, page, kPage);
            // The page was copied whole, so whatever stands in front of the first piece is cleared
            // here, and the rest behind the last piece further down.
            std::memset(out, 0, first);
            const size_t base = p * BitsPerPage(perPage);
            for (size_t k = 0; k < perPage; ++k) {
                uint8_t* block = out + first + k * piece;
                if (TestBit(live, base + k)) {
                    clean(block);
                } else {
                    // A piece without a live record may still hold old values. It is zeroed, and
                    // ReadPages gives it to the arena as free.
                    std::memset(block, 0, piece);
                }
            }
            std::memset(out + first + perPage * piece, 0, kPage - first - perPage * piece);
            aWriter.Advance(kPage);
        }
    } else {
        placed.reserve(count);
        size_t made = 0;
        uint8_t* out = nullptr;
        main.ForEach(0, main.Count(), [&](TcmRecord* aRecord) {
            // k is the piece within the current page. When it comes back to 0, the full page is
            // counted with Advance before Room is asked for the next one, since out is not valid
            // beyond that call.
            const size_t k = made % perPage;
            if (k == 0) {
                if (out) aWriter.Advance(kPage);
                out = aWriter.Room(kPage);
                std::memset(out, 0, kPage);
            }
            uint8_t* block = out + first + k * piece;
            // Only the block is copied and not the object behind it. The loader makes the objects
            // anew.
            std::memcpy(block, aRecord->Block(), room);
            clean(block);
            // The new reference is built as the loader will read it. With the first piece at 64,
            // piece and room of 40 and 100 records a page, record 101 is piece 1 of page 1. Its
            // object lies at 64 + 40 + 40 = 144, place 18, which gives 512 + 18 = 530.
            placed.emplace(
                TcmRecordArena::RefOf(aRecord),
                static_cast<uint32_t>(((made / perPage) << kPlaceBits) | ((first + k * piece + room) / 8)));
            ++made;
        });
        // The last page is still open, whether full or not, and must be counted too.
        if (out) aWriter.Advance(kPage);
    }
    auto writeEntries = [&](const TcmIndex& aIndex) {
        aIndex.ForEachRun([&](const TcmIndex::TEntry* aEntries, size_t aCount) {
            if (!fromHeap) {
                // The images keep page numbers and places, so the references in the entries still
                // hold and a run can go out in one piece.
                aWriter.WriteRaw(aEntries, aCount * kEntryBytes);
                return;
            }
            uint8_t* out = aWriter.Room(aCount * kEntryBytes);
            for (size_t i = 0; i < aCount; ++i) {
                // The prefix stays and only the reference is replaced by the new place. A record
                // that is not in the main index has none, and at() then throws.
                const TcmIndex::TEntry entry{aEntries[i].Prefix, placed.at(aEntries[i].Ref)};
                std::memcpy(out + i * kEntryBytes, &entry, kEntryBytes);
            }
            aWriter.Advance(aCount * kEntryBytes);
        });
    };
    // SaveToStream has already written the head of the main index, so only its entries follow. The
    // other indexes get their heads here, as LoadBody reads one for each.
    writeEntries(main);
    for (size_t i = 1; i < fIndexList.size(); ++i) {
        WriteIndexHead(aWriter, *fIndexList[i], true);
        writeEntries(*fIndexList[i]);
    }
    return true;
}

// Checks the sizes and the entries of the main index first and only then makes records. It fills
// aLoad, which ReadPageEntries needs for the further indexes, so the main index has to be read
// before them.
void TcmTable::ReadPages(TcmStreamReader& aReader, int32_t aCount, TPageLoad& aLoad) {
    const size_t room = static_cast<size_t>(fBlockRoom);
    // version 3 kept 8 bytes of object behind each block
    const bool withObjects = aLoad.PiecesEnd == kPage;
    const size_t piece = RecordPieceSize() + (withObjects ? 8 : 0);
    // The sizes in the stream must equal those worked out from the loaded columns, since otherwise
    // the offsets would point at wrong bytes. The operators run from left to right, so the piece
    // size is read before the room, as written.
    if (!ColumnsFitPages() || static_cast<size_t>(aReader.ReadInt32()) != piece ||
        static_cast<size_t>(aReader.ReadInt32()) != room)
        RaiseDamaged("record pages of table " + fIdentifier);
    const size_t first = TcmRecordArena::FirstPieceOffset(piece, aLoad.PiecesEnd);
    const size_t perPage = TcmRecordArena::PiecesPerPage(piece, aLoad.PiecesEnd);
    const size_t pages = static_cast<size_t>(aReader.ReadCount(0));
    const int32_t pad = aReader.ReadInt32();
    // The bound on pages comes first, so that the products below stay small. There must be at
    // least as many places as records, and the padding is less than one page.
    if (pages > kMaxPages || pad < 0 || size_t(pad) >= kPage || pages * perPage < size_t(aCount))
        RaiseDamaged("record pages of table " + fIdentifier);
    aReader.ReadRaw(size_t(pad));
    const uint8_t* image = aReader.ReadRaw(pages * kPage);
    const uint8_t* entries = aReader.ReadRaw(size_t(aCount) * kEntryBytes);
    // each entry names a place of a record, once
    aLoad.PageCount = pages;
    aLoad.Places = RecordPlaces(piece, room, aLoad.PiecesEnd);
    aLoad.BitsPerPage = BitsPerPage(perPage);
    aLoad.Live.assign(pages * aLoad.BitsPerPage / 64, 0);
    for (size_t i = 0; i < size_t(aCount); ++i) {
        uint32_t ref;
        // Copied instead of read through a pointer, because the entries need not be aligned in the
        // stream.
        std::memcpy(&ref, entries + i * kEntryBytes + 4, 4);
        const int64_t bit = PlaceBit(aLoad.Places, aLoad.BitsPerPage, ref);
        // The page number is tested first, because TestBit with a page beyond the end would read
        // outside Live. A bit that is set already means that two entries name the same record.
        if ((ref >> kPlaceBits) >= pages || bit < 0 || TestBit(aLoad.Live, size_t(bit)))
            RaiseDamaged("record pages of table " + fIdentifier);
        SetBit(aLoad.Live, size_t(bit));
    }
    const std::vector<TTextRegion> texts = TextRegions(fColumnList);
    // a text that does not fit its region would be read as a pointer
    auto check = [&](const uint8_t* aBlock) {
        for (const TTextRegion& text : texts)
            if (!BlockFlag(aBlock, fBlockRoom, text.NullBit) && RegionCount(aBlock, text) < 0)
                RaiseDamaged("record pages of table " + fIdentifier);
    };
    TcmIndex& main = *fIndexList[0];
    // records of another class, and records from the heap, are made one by
    // one; base records are taken where they lie
    aLoad.OneByOne =
        TcmRecordArena::RecordsFromHeap() || fRecordClass != RecordClassOf<TcmRecord>() || withObjects;
    // Pages of version 3 take this way because their pieces are 8 bytes longer than those the
    // table uses now. Each block is copied into a record of its own, and Made remembers which
    // reference it had.
    if (aLoad.OneByOne) {
        main.SetCapacity(aCount);
        aLoad.Made.reserve(size_t(aCount));
        for (size_t i = 0; i < size_t(aCount); ++i) {
            uint32_t ref;
            std::memcpy(&ref, entries + i * kEntryBytes + 4, 4);
            // The place gives the object, and the block begins room bytes before it. Reference 530
            // with a room of 40 is page 1, byte 18 * 8 - 40 = 104.
            const uint8_t* block =
                image + size_t(ref >> kPlaceBits) * kPage + size_t(ref & ((1u << kPlaceBits) - 1)) * 8 - room;
            check(block);
            TcmRecord* record = NewLoadingRecord(fRecordClass);
            try {
                std::memcpy(record->Block(), block, room);
                // The byte before the object is the last one of its block, which holds the
                // indicators. They describe a state of the record while it was in use and must not
                // come in from the stream.
                record->SetBits(record->Self()[-1], TcmRecord::kIndicatorBits, false);
                record->Init();
            } catch (...) {
                record->Free();
                throw;
            }
            main.QuickAdd(record);
            // Kept by the reference from the stream, because the further indexes name the records
            // by it, while the new record lies elsewhere.
            aLoad.Made.emplace(ref, record);
        }
        return;
    }
    // Without records there is no page to take over, and the further indexes have no entries
    // either.
    if (aCount == 0) return;
    // in the stream's memory when the reader may keep it and the pages lie
    // on pages there, else in a copy
    uint8_t* memory;
    // TakeFromStream gives the reader a keeper, which owns the bytes and lets them outlive the
    // load. LoadFromStream gives none, so its pages are copied.
    std::shared_ptr<void> keeper = aReader.Keeper();
    if (keeper && reinterpret_cast<uintptr_t>(image) % kPage == 0) {
        // The pages become the table's own memory and are written to from here on, which is why
        // the const goes. The range is noted so that GiveBackUnkept leaves it alone.
        memory = const_cast<uint8_t*>(image);
        aReader.NoteKept(image, pages * kPage);
    } else {
        std::shared_ptr<uint8_t> copy = TcmRecordArena::MapPages(pages * kPage);
        memory = copy.get();
        // The keeper now owns the copy, so in both cases the arena receives the memory together
        // with what keeps it alive.
        keeper = std::move(copy);
        std::memcpy(memory, image, pages * kPage);
    }
    // The arena must know the pages before pieces of them are released or records are made there.
    fArena.AdoptPages(memory, pages, this, std::move(keeper));
    for (size_t p = 0; p < pages; ++p) {
        uint8_t* page = memory + p * kPage;
        const size_t base = p * aLoad.BitsPerPage;
        // Goes over each piece of the page once. A free one is released to the arena, and a live
        // one is checked, loses its indicators and gets its object built behind the block, without
        // moving any values.
        for (size_t k = 0; k < perPage; ++k) {
            uint8_t* block = page + first + k * piece;
            if (!TestBit(aLoad.Live, base + k)) {
                fArena.ReleaseRecord(block, piece);
                continue;
            }
            check(block);
            block[room - 1] &= static_cast<uint8_t>(~TcmRecord::kIndicatorBits);
            ::new (static_cast<void*>(block + room)) TcmRecord(TcmRecord::TAdopt{});
            // The records were not made by NewLoadingRecord, so they are counted here.
            ++fLiveRecords;
        }
    }
    // (the entries' bytes in the stream's memory go back after the load: see GiveBackUnkept)
    main.AppendEntries(fArena, fBlockRoom, entries, size_t(aCount));
}

// The count equals that of the main index, as LoadBody has checked. If each entry names a live
// record and none comes twice, the index must hold exactly the records of the main index.
void TcmTable::ReadPageEntries(TcmStreamReader& aReader, TcmIndex& aIndex, int32_t aCount, TPageLoad& aLoad) {
    const uint8_t* entries = aReader.ReadRaw(size_t(aCount) * kEntryBytes);
    // every record of the main index, once
    std::vector<uint64_t> seen(aLoad.Live.size(), 0);
    for (size_t i = 0; i < size_t(aCount); ++i) {
        uint32_t ref;
        std::memcpy(&ref, entries + i * kEntryBytes + 4, 4);
        const int64_t bit = PlaceBit(aLoad.Places, aLoad.BitsPerPage, ref);
        // As in ReadPages, the page number is tested before the bits. Live refuses a place without
        // a record, and seen refuses a record named twice.
        if ((ref >> kPlaceBits) >= aLoad.PageCount || bit < 0 || !TestBit(aLoad.Live, size_t(bit)) ||
            TestBit(seen, size_t(bit)))
            RaiseDamaged("index " + aIndex.Identifier() + " of table " + fIdentifier);
        SetBit(seen, size_t(bit));
    }
    if (!aLoad.OneByOne) {
        // The records lie where the stream had them, so the entries can be taken over with their
        // references unchanged.
        aIndex.AppendEntries(fArena, fBlockRoom, entries, size_t(aCount));
        return;
    }
    for (size_t i = 0; i < size_t(aCount); ++i) {
        uint32_t ref;
        std::memcpy(&ref, entries + i * kEntryBytes + 4, 4);
        // The records were copied to new places, so each reference is translated through Made. The
        // check above makes sure that it is found there.
        aIndex.QuickAdd(aLoad.Made.at(ref));
    }
}

// ---------------------------------------------------------------- database

void TcmDatabase::SaveToStream(TStream& aStream, bool aStructureOnly) {
    // version 3 only when it is needed, so that version-2 readers keep
    // reading what they can
    int32_t version = cRecordsOnlyVersion;
    // One table that fits pages is enough for the new version. It must be settled before anything
    // is written, because the version is the first value in the stream and decides whether each
    // table writes a form byte.
    if (!aStructureOnly)
        for (const auto& table : fTableList)
            if (table->StoreTable && table->StoreTableData && table->FitsPages())
                version = cOnDiskStructureVersion;
    TcmStreamWriter writer(aStream);
    OnDiskStructureVersion = version;
    writer.WriteInt32(version);
    writer.WriteString(ApplicationName);
    writer.WriteBool(fRollBackEnabled);
    int32_t stored = 0;
    for (const auto& table : fTableList)
        if (table->StoreTable) ++stored;
    writer.WriteInt32(stored);
    for (const auto& table : fTableList) {
        if (!table->StoreTable) continue;
        // The name is written here and once more by the table itself. LoadContent needs it to
        // choose the table class before there is a table that could read its own body.
        writer.WriteString(table->Identifier());
        table->SaveToStream(writer, aStructureOnly, version);
    }
    writer.WriteInt32(NrRelations());
    for (const auto& relation : fTableRelationList)
        relation->SaveToStream(writer);
    writer.Flush();
    // Flush keeps old bytes behind the position, so a shorter save over a longer one would leave a
    // rest of the old content. After it the stream is cut: with 500 old bytes and 300 written, 300
    // remain. This has to come after Flush, which sets the position.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&aStream)) memory->SetSize(memory->Position());
    // Reached only when all was written. If an exception ends the save, the database still counts
    // as changed.
    ChangedSinceLastSave = false;
    fCommitCalledSinceLastSave = false;
}

void TcmDatabase::LoadContent(TcmStreamReader& aReader, const TcmCustomClassDefinitions* aDefinitions,
                              bool aStructureOnly) {
    const int32_t version = aReader.ReadInt32();
    if (version != cOnDiskStructureVersion && version != cFirstPagesVersion && version != cRecordsOnlyVersion)
        throw Exception(Format("Invalid on disk structure. [Version=%d]", {version}));
    OnDiskStructureVersion = version;
    ApplicationName = aReader.ReadString();
    fRollBackEnabled = aReader.ReadBool();
    const int32_t tables = aReader.ReadCount(4);
    for (int32_t i = 0; i < tables; ++i) {
        std::string identifier = aReader.ReadString();
        // Null without definitions, and then the plain table class is used. The class must be
        // chosen before LoadBody fills the table.
        TcmTableClass tableClass = aDefinitions ? aDefinitions->GetCustomTableClass(identifier) : nullptr;
        std::unique_ptr<TcmTable> table = tableClass
                                              ? tableClass->Construct(0, identifier, this, nullptr)
                                              : std::make_unique<TcmTable>(0, identifier, this, nullptr);
        table->LoadBody(aReader, aDefinitions, aStructureOnly, version);
        // the table numbers of relations are positions in the table list
        if (table->ID() != NrTables()) table->SetID(NrTables());
        // The table joins the list only after it has been read completely. Until then NrTables()
        // is the position it will get, which is what the ID above is set to.
        fTableList.push_back(std::move(table));
    }
    RebuildTableIdentifiers();
    fTransaction = 0;
    fTransactionMsgs.clear();
    fBroadcastEnabled = false;
    const int32_t relations = aReader.ReadCount(4);
    // The relations come last because they are checked against the tables and columns already in
    // the list.
    for (int32_t i = 0; i < relations; ++i)
        fTableRelationList.push_back(TcmTableRelation::LoadFromStream(aReader, this));
    RebuildRelationIdentifiers();
    fAtomicMode = false;
    // The content now equals what was saved, so loading leaves no change to be saved.
    ChangedSinceLastSave = false;
    fCommitCalledSinceLastSave = false;
    DoRestoreOldRecord = true;
    Init();
}

std::unique_ptr<TcmDatabase>
TcmDatabase::LoadFromStream(TStream& aStream, const TcmCustomClassDefinitions* aCustomClassDefinitions,
                            bool aStructureOnly) {
    const int64_t start = aStream.Position();
    // A position beyond the end makes this negative. It is then taken as 0, and reading the
    // version fails as in a stream that is too short.
    const int64_t remaining = aStream.Size() - start;
    std::string copy;
    const uint8_t* data;
    // A memory stream is read where it lies. From another stream all remaining bytes are read
    // first, which moves its position to the end until it is set again below.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&aStream)) {
        data = memory->Data() + start;
    } else {
        copy.resize(size_t(remaining > 0 ? remaining : 0));
        if (!copy.empty()) aStream.ReadBuffer(copy.data(), copy.size());
        data = reinterpret_cast<const uint8_t*>(copy.data());
    }
    TcmStreamReader reader(data, size_t(remaining > 0 ? remaining : 0));
    std::unique_ptr<TcmDatabase> database = LoadWith(reader, aCustomClassDefinitions, aStructureOnly);
    // The position ends directly behind the database, so that a caller can go on reading what
    // follows it. When the load raises, this line is not reached.
    aStream.SetPosition(start + static_cast<int64_t>(reader.Consumed()));
    return database;
}

std::unique_ptr<TcmDatabase>
TcmDatabase::TakeFromStream(TMemoryStream& aStream, const TcmCustomClassDefinitions* aCustomClassDefinitions,
                            bool aStructureOnly) {
    const size_t start = static_cast<size_t>(aStream.Position());
    // The buffer leaves the stream, so the content is no longer there afterwards, even when the
    // load fails. The position is read before, while it still belongs to that content.
    auto bytes = std::make_shared<TMemoryStream::TBuffer>(aStream.TakeBuffer());
    const size_t size = bytes->size() > start ? bytes->size() - start : 0;
    TcmStreamReader reader(bytes->data() + (size > 0 ? start : 0), size);
    // From here the reader shares the ownership of the bytes, and tables that use their pages in
    // place take a share too. The data does not move, so the pointer given to the reader above
    // stays valid.
    reader.SetKeeper(std::move(bytes));
    std::unique_ptr<TcmDatabase> database = LoadWith(reader, aCustomClassDefinitions, aStructureOnly);
    // Only after the load is it known which ranges the tables kept. The entries and everything
    // else around them can then be given back.
    reader.GiveBackUnkept();
    return database;
}

std::unique_ptr<TcmDatabase> TcmDatabase::LoadWith(TcmStreamReader& aReader,
                                                   const TcmCustomClassDefinitions* aCustomClassDefinitions,
                                                   bool aStructureOnly) {
    TcmDatabaseClass databaseClass =
        aCustomClassDefinitions ? aCustomClassDefinitions->DatabaseClass() : nullptr;
    std::unique_ptr<TcmDatabase> database =
        databaseClass ? databaseClass->Construct() : std::make_unique<TcmDatabase>();
    // A database made by a custom class may bring tables of its own. They go, since the loaded
    // tables have to start at position 0 for the numbers in the relations to fit.
    database->fTableList.clear();
    database->LoadContent(aReader, aCustomClassDefinitions, aStructureOnly);
    return database;
}

} // namespace vor
