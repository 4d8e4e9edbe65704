// src/memdb/memory_stream.cpp
//
// Saving and loading the memory database (the format is in memory_stream.hpp).
#include "memdb/memory_stream.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"

namespace vor {

// ---------------------------------------------------------------- writer and reader

void TcmStreamWriter::WriteString(std::string_view aText) {
    if (HasMultiByteUtf8(aText))
        WriteAnsiString(Utf8ToAnsi(aText));
    else
        WriteAnsiString(aText);
}

void TcmStreamWriter::Flush() {
    if (fBuffer.empty()) return;
    fStream.WriteBuffer(fBuffer.data(), fBuffer.size());
    fBuffer.clear();
}

void TcmStreamReader::RaiseShort() {
    throw EReadError("Stream read error");
}

int32_t TcmStreamReader::ReadCount(size_t aMinBytesEach) {
    const int32_t count = ReadInt32();
    if (count < 0) RaiseShort();
    if (aMinBytesEach > 0 && static_cast<size_t>(count) > Remaining() / aMinBytesEach) RaiseShort();
    return count;
}

std::string TcmStreamReader::ReadString() {
    // the core reader handles the count checks and the encoding marks
    TBytesStream view(fPos, Remaining());
    std::string text = ReadStringFromStream(view, 0);
    fPos += view.Position();
    return text;
}

std::string_view TcmStreamReader::ReadAnsiString() {
    const int32_t count = ReadCount(1);
    return {reinterpret_cast<const char*>(ReadRaw(size_t(count))), size_t(count)};
}

// ---------------------------------------------------------------- columns

void TcmColumn::SaveToStream(TcmStreamWriter& aWriter) const {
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

void TcmRecord::WriteValues(TcmStreamWriter& aWriter) const {
    const int columns = Table()->GetNrColumns();
    const uint8_t* block = Block();
    for (int i = 0; i < columns; ++i) {
        const TcmColumn& column = *Table()->GetColumn(i);
        const uint8_t isNull = NullIn(column) ? 1 : 0;
        switch (column.Datatype) {
        case mdtUnknown:
            break;
        case mdtNumeric:
            aWriter.WriteByte(isNull);
            aWriter.WriteRaw(block + column.fOffset_Data, 4);
            break;
        case mdtDecimal:
            aWriter.WriteByte(isNull);
            aWriter.WriteRaw(block + column.fOffset_Data, 10);
            break;
        case mdtLogical:
            aWriter.WriteByte(isNull);
            aWriter.WriteRaw(block + column.fOffset_Data, 1);
            break;
        case mdtDateTime:
            aWriter.WriteByte(isNull);
            aWriter.WriteRaw(block + column.fOffset_Data, 8);
            break;
        case mdtChar:
        case mdtVarChar:
            aWriter.WriteByte(isNull);
            if (!isNull) aWriter.WriteAnsiString(GetAnsiText(i));
            break;
        case mdtMemo:
        case mdtBlob: {
            aWriter.WriteByte(isNull);
            if (isNull) break;
            int32_t count;
            std::memcpy(&count, block + column.fOffset_Size, 4);
            const bool retrieved = Flag(column.fRetrievedBit);
            aWriter.WriteInt32(retrieved ? count : 0);
            aWriter.WriteBool(retrieved);
            if (retrieved && count > 0) {
                const uint8_t* data;
                std::memcpy(&data, block + column.fOffset_Data, sizeof data);
                aWriter.WriteRaw(data, size_t(count));
            }
            break;
        }
        }
    }
}

void TcmRecord::SaveToStream(TStream& aStream) const {
    TcmStreamWriter writer(aStream);
    WriteValues(writer);
    writer.Flush();
}

void TcmRecord::ReadValues(TcmStreamReader& aReader) {
    const int columns = Table()->GetNrColumns();
    uint8_t* block = Block();
    for (int i = 0; i < columns; ++i) {
        const TcmColumn& column = *Table()->GetColumn(i);
        switch (column.Datatype) {
        case mdtUnknown:
            break;
        case mdtNumeric:
        case mdtDecimal:
        case mdtLogical:
        case mdtDateTime: {
            const size_t size = static_cast<size_t>(FixedValueSize(column.Datatype));
            const uint8_t isNull = aReader.ReadByte();
            std::memcpy(block + column.fOffset_Data, aReader.ReadRaw(size), size);
            SetFlag(column.fNullBit, isNull != 0);
            break;
        }
        case mdtChar:
        case mdtVarChar:
            if (aReader.ReadByte() == 0) SetAnsiText(i, aReader.ReadAnsiString());
            break;
        case mdtMemo:
        case mdtBlob: {
            if (aReader.ReadByte() != 0) break;
            const int32_t count = aReader.ReadCount(0);
            const bool retrieved = aReader.ReadBool();
            if (retrieved)
                StoreBytes(column,
                           {reinterpret_cast<const char*>(aReader.ReadRaw(size_t(count))), size_t(count)},
                           true);
            else
                StoreBytes(column, {}, false);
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

constexpr int32_t kMaxLoadedRecordSize = 4 * 1024 * 1024;

[[noreturn]] void RaiseDamaged(std::string_view aWhat) {
    throw EReadError(Format("Damaged memory database stream: %s", {aWhat}));
}

} // namespace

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
    aCount = aReader.ReadCount(0);
    aReader.ReadInt32(); // the capacity when written
    auto index = std::make_unique<TcmIndex>(std::move(identifier), unique, visible);
    index->ColumnNrs() = ReadIntList(aReader);
    for (int32_t nr : index->ColumnNrs())
        if (nr < 0 || nr >= aTable.NrColumns()) RaiseDamaged("index " + index->Identifier());
    if (aCount > TcmIndex::cMaxCapacity) RaiseMemDBCapacityError();
    return index;
}

//! The fewest bytes one record of the table takes in a stream.
size_t MinRecordBytes(const TcmTable& aTable) {
    size_t bytes = 0;
    for (int32_t i = 0; i < aTable.NrColumns(); ++i) {
        switch (aTable.Columns(i)->Datatype) {
        case mdtUnknown:
            break;
        case mdtNumeric:
            bytes += 5;
            break;
        case mdtDecimal:
            bytes += 11;
            break;
        case mdtLogical:
            bytes += 2;
            break;
        case mdtDateTime:
            bytes += 9;
            break;
        default:
            bytes += 1;
        }
    }
    return bytes;
}

} // namespace

void TcmTable::SaveToStream(TcmStreamWriter& aWriter, bool aStructureOnly) {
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
        main.ForEach(0, main.Count(),
                     [&](TcmRecord* aRecord) { positions.emplace_back(aRecord, position++); });
        std::sort(positions.begin(), positions.end());
    }
    auto positionOf = [&](const TcmRecord* aRecord) {
        auto it = std::lower_bound(positions.begin(), positions.end(), TPosition(aRecord, INT32_MIN));
        if (it == positions.end() || it->first != aRecord) RaiseMemDBInternalError(); // not in the main index
        return it->second;
    };
    WriteIndexHead(aWriter, main, withData);
    if (withData) main.ForEach(0, main.Count(), [&](TcmRecord* aRecord) { aRecord->WriteValues(aWriter); });
    for (size_t i = 1; i < fIndexList.size(); ++i) {
        const TcmIndex& index = *fIndexList[i];
        WriteIndexHead(aWriter, index, withData);
        if (withData)
            index.ForEach(0, index.Count(),
                          [&](TcmRecord* aRecord) { aWriter.WriteInt32(positionOf(aRecord)); });
    }
}

void TcmTable::LoadBody(TcmStreamReader& aReader, const TcmCustomClassDefinitions* aDefinitions,
                        bool aStructureOnly) {
    fState = tsInitializing;
    fID = aReader.ReadInt32();
    fIdentifier = aReader.ReadString();
    TcmRecordClass recordClass = aDefinitions ? aDefinitions->GetCustomRecordClass(fIdentifier) : nullptr;
    if (recordClass) fRecordClass = recordClass;
    fDisableNotification = aReader.ReadBool();
    fSuppressNotification = fDisableNotification;
    SetDisableRollBack(aReader.ReadBool());
    StoreTableData = aReader.ReadBool();
    StoreTable = true;
    const int32_t columns = aReader.ReadCount(1);
    for (int32_t i = 0; i < columns; ++i)
        fColumnList.push_back(TcmColumn::LoadFromStream(this, aReader));
    fRecordDataSize = -1;
    // char values are held inline: a block beyond this is no real table
    if (RecordDataSize() > kMaxLoadedRecordSize)
        RaiseDamaged("record of table " + fIdentifier + " too large");
    if (aReader.ReadBool()) {
        TcmTableExpressionTypes& types = EnsureExpressionTypes();
        const int32_t count = aReader.ReadCount(4);
        for (int32_t i = 0; i < count; ++i)
            types.fExpressionTypes.emplace_back(aReader.ReadAnsiString());
    }
    const int32_t indexes = aReader.ReadCount(1);
    for (int32_t i = 0; i < indexes; ++i) {
        int32_t count;
        std::unique_ptr<TcmIndex> index = ReadIndexHead(aReader, *this, count);
        if (aStructureOnly && count != 0) RaiseDamaged("records in a structure-only stream");
        if (i == 0) {
            const size_t minBytes = MinRecordBytes(*this);
            if (minBytes > 0 && size_t(count) > aReader.Remaining() / minBytes) TcmStreamReader::RaiseShort();
            index->SetCapacity(count);
            fIndexList.push_back(std::move(index));
            TcmIndex& main = *fIndexList[0];
            // records read so far belong to the index, which frees them on an error
            for (int32_t r = 0; r < count; ++r) {
                TcmRecord* record = NewLoadingRecord(fRecordClass);
                try {
                    record->ReadValues(aReader);
                    record->SetChanged(false);
                    record->Init();
                } catch (...) {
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
                    index->RemoveAll();
                    RaiseRecordNotFound();
                }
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

// ---------------------------------------------------------------- database

void TcmDatabase::SaveToStream(TStream& aStream, bool aStructureOnly) {
    TcmStreamWriter writer(aStream);
    writer.WriteInt32(OnDiskStructureVersion);
    writer.WriteString(ApplicationName);
    writer.WriteBool(fRollBackEnabled);
    int32_t stored = 0;
    for (const auto& table : fTableList)
        if (table->StoreTable) ++stored;
    writer.WriteInt32(stored);
    for (const auto& table : fTableList) {
        if (!table->StoreTable) continue;
        writer.WriteString(table->Identifier());
        table->SaveToStream(writer, aStructureOnly);
    }
    writer.WriteInt32(NrRelations());
    for (const auto& relation : fTableRelationList)
        relation->SaveToStream(writer);
    writer.Flush();
    if (auto* memory = dynamic_cast<TMemoryStream*>(&aStream)) memory->SetSize(memory->Position());
    ChangedSinceLastSave = false;
    fCommitCalledSinceLastSave = false;
}

void TcmDatabase::LoadContent(TcmStreamReader& aReader, const TcmCustomClassDefinitions* aDefinitions,
                              bool aStructureOnly) {
    const int32_t version = aReader.ReadInt32();
    if (version != cOnDiskStructureVersion)
        throw Exception(Format("Invalid on disk structure. [Version=%d]", {version}));
    OnDiskStructureVersion = version;
    ApplicationName = aReader.ReadString();
    fRollBackEnabled = aReader.ReadBool();
    const int32_t tables = aReader.ReadCount(4);
    for (int32_t i = 0; i < tables; ++i) {
        std::string identifier = aReader.ReadString();
        TcmTableClass tableClass = aDefinitions ? aDefinitions->GetCustomTableClass(identifier) : nullptr;
        std::unique_ptr<TcmTable> table = tableClass
                                              ? tableClass->Construct(0, identifier, this, nullptr)
                                              : std::make_unique<TcmTable>(0, identifier, this, nullptr);
        table->LoadBody(aReader, aDefinitions, aStructureOnly);
        // the table numbers of relations are positions in the table list
        if (table->ID() != NrTables()) table->SetID(NrTables());
        fTableList.push_back(std::move(table));
    }
    RebuildTableIdentifiers();
    fTransaction = 0;
    fTransactionMsgs.clear();
    fBroadcastEnabled = false;
    const int32_t relations = aReader.ReadCount(4);
    for (int32_t i = 0; i < relations; ++i)
        fTableRelationList.push_back(TcmTableRelation::LoadFromStream(aReader, this));
    RebuildRelationIdentifiers();
    fAtomicMode = false;
    ChangedSinceLastSave = false;
    fCommitCalledSinceLastSave = false;
    DoRestoreOldRecord = true;
    Init();
}

std::unique_ptr<TcmDatabase>
TcmDatabase::LoadFromStream(TStream& aStream, const TcmCustomClassDefinitions* aCustomClassDefinitions,
                            bool aStructureOnly) {
    const int64_t start = aStream.Position();
    const int64_t remaining = aStream.Size() - start;
    std::string copy;
    const uint8_t* data;
    if (auto* memory = dynamic_cast<TMemoryStream*>(&aStream)) {
        data = memory->Data() + start;
    } else {
        copy.resize(size_t(remaining > 0 ? remaining : 0));
        if (!copy.empty()) aStream.ReadBuffer(copy.data(), copy.size());
        data = reinterpret_cast<const uint8_t*>(copy.data());
    }
    TcmStreamReader reader(data, size_t(remaining > 0 ? remaining : 0));
    TcmDatabaseClass databaseClass =
        aCustomClassDefinitions ? aCustomClassDefinitions->DatabaseClass() : nullptr;
    std::unique_ptr<TcmDatabase> database =
        databaseClass ? databaseClass->Construct() : std::make_unique<TcmDatabase>();
    database->fTableList.clear();
    database->LoadContent(reader, aCustomClassDefinitions, aStructureOnly);
    aStream.SetPosition(start + static_cast<int64_t>(reader.Consumed()));
    return database;
}

} // namespace vor
