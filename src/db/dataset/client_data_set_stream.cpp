/*
 * Turns the table of a client data set into bytes and back. Saving reads the storage directly, so
 * the data set's cursor does not move. WriteValue and ReadValue mirror each other: a kind byte
 * selects the form of the value, and a change to one needs the same change in the other. Loading
 * first parses the whole stream into local definitions and rows, then rebuilds the table from
 * them. The checks made here end in Invalid, which does not return.
 */
#include "db/dataset/client_data_set_stream.hpp"

#include <cstring>

#include "core/exceptions.hpp"

namespace vor {

namespace {

constexpr char cMagic[4] = {'V', 'C', 'D', 'S'};
constexpr int32_t cVersion = 1;
constexpr int32_t cMaxColumns = 4096;
constexpr int32_t cMaxText = 64 * 1024 * 1024;

// The position is the number written to the stream, so a new kind belongs at the end; inserting
// one earlier would change the meaning of the later ones.
enum TValueKind : uint8_t { vkNull, vkText, vkInteger, vkFloat, vkDateTime, vkBoolean, vkBytes, vkCurrency };

[[noreturn]] void Invalid() {
    RaiseUserError("Invalid client data set stream.");
}

void WriteValue(TStream& aStream, const Variant& aValue) {
    switch (aValue.Type()) {
    case VarType::Empty:
    case VarType::Null:
        aStream.WriteByte(vkNull);
        break;
    case VarType::Boolean:
        aStream.WriteByte(vkBoolean);
        aStream.WriteBool(aValue.AsBoolean());
        break;
    case VarType::Integer:
    // Both integer types go out as eight bytes under one kind, so the reader cannot tell which of
    // them it was.
    case VarType::Int64:
        aStream.WriteByte(vkInteger);
        aStream.WriteInt64(aValue.AsInt64());
        break;
    case VarType::Double:
        aStream.WriteByte(vkFloat);
        aStream.WriteDouble(aValue.AsDouble());
        break;
    case VarType::Currency:
        aStream.WriteByte(vkCurrency);
        // Written as the integer AsCurrency gives, which FromCurrency takes back, so no rounding
        // through a double occurs.
        aStream.WriteInt64(aValue.AsCurrency());
        break;
    case VarType::DateTime:
        aStream.WriteByte(vkDateTime);
        aStream.WriteDouble(aValue.AsDateTime());
        break;
    case VarType::Bytes: {
        aStream.WriteByte(vkBytes);
        const std::string bytes = aValue.AsString();
        aStream.WriteInt32(static_cast<int32_t>(bytes.size()));
        aStream.WriteBuffer(bytes.data(), bytes.size());
        break;
    }
    case VarType::String:
        aStream.WriteByte(vkText);
        WriteStringToStream(aStream, aValue.AsString(), TStreamEncoding::seUtf8);
        break;
    }
}

//! Fixed-size reads: too few bytes left are a broken stream.
void Need(TStream& aStream, int64_t aBytes) {
    if (aStream.Remaining() < aBytes) Invalid();
}

Variant ReadValue(TStream& aStream) {
    Need(aStream, 1);
    switch (aStream.ReadByte()) {
    case vkNull:
        return Variant::Null();
    case vkText:
        return Variant(ReadStringFromStream(aStream, cMaxText));
    case vkInteger:
        Need(aStream, 8);
        return Variant(aStream.ReadInt64());
    case vkFloat:
        Need(aStream, 8);
        return Variant(aStream.ReadDouble());
    case vkDateTime:
        Need(aStream, 8);
        return Variant::FromDateTime(aStream.ReadDouble());
    case vkBoolean:
        Need(aStream, 1);
        return Variant(aStream.ReadBool());
    case vkCurrency:
        Need(aStream, 8);
        return Variant::FromCurrency(aStream.ReadInt64());
    case vkBytes: {
        Need(aStream, 4);
        const int32_t count = aStream.ReadInt32();
        // Checked before the string is allocated, so a damaged count can neither turn into a huge
        // size nor read past the end.
        if (count < 0 || count > aStream.Remaining()) Invalid();
        std::string bytes(static_cast<size_t>(count), '\0');
        aStream.ReadBuffer(bytes.data(), bytes.size());
        return Variant::FromBytes(std::move(bytes));
    }
    default:
        Invalid();
    }
}

} // namespace

void SaveClientDataSetToStream(const TClientDataSet& aDataSet, TStream& aStream) {
    const IClientDataSetStorage& storage = aDataSet.Storage();
    // A data set whose table is not created yet is saved with its own definitions and zero rows.
    const TFieldDefs& defs = storage.HasTable() ? storage.FieldDefs() : aDataSet.FieldDefs;
    aStream.WriteBuffer(cMagic, 4);
    aStream.WriteInt32(cVersion);
    aStream.WriteInt32(defs.Count());
    for (int i = 0; i < defs.Count(); ++i) {
        WriteStringToStream(aStream, defs[i].Name, TStreamEncoding::seUtf8);
        aStream.WriteInt32(defs[i].DataType);
        aStream.WriteInt32(defs[i].Size);
        aStream.WriteInt32(defs[i].Precision);
    }
    const std::vector<int64_t> rows = storage.HasTable() ? storage.Rows() : std::vector<int64_t>{};
    aStream.WriteInt32(static_cast<int32_t>(rows.size()));
    std::vector<Variant> values;
    for (int64_t row : rows) {
        storage.Read(row, values);
        // The loader expects one value per column in every row, so a row with fewer values than
        // columns is filled up with nulls: two values under three columns give one null at the
        // end.
        for (int i = 0; i < defs.Count(); ++i)
            WriteValue(aStream, i < static_cast<int>(values.size()) ? values[static_cast<size_t>(i)]
                                                                    : Variant::Null());
    }
}

void LoadClientDataSetFromStream(TClientDataSet& aDataSet, TStream& aStream) {
    // everything is read and checked before the data set changes
    Need(aStream, 12);
    // The 12 bytes asked for above are the magic, the version and the column count, four each.
    char magic[4];
    aStream.ReadBuffer(magic, 4);
    if (std::memcmp(magic, cMagic, 4) != 0 || aStream.ReadInt32() != cVersion) Invalid();
    const int32_t columns = aStream.ReadInt32();
    if (columns < 0 || columns > cMaxColumns) Invalid();
    TFieldDefs defs;
    for (int32_t i = 0; i < columns; ++i) {
        std::string name = ReadStringFromStream(aStream, 1024);
        // Three int32 values follow the name: type, size and precision.
        Need(aStream, 12);
        const int32_t type = aStream.ReadInt32();
        const int32_t size = aStream.ReadInt32();
        const int32_t precision = aStream.ReadInt32();
        // The type must lie after ftUnknown and no later than ftWideMemo before it is cast to the
        // enum. An empty name or one already in defs is refused too.
        if (name.empty() || type <= ftUnknown || type > ftWideMemo || size < 0 || defs.IndexOf(name) >= 0)
            Invalid();
        defs.Add(std::move(name), static_cast<TFieldType>(type), size).Precision = precision;
    }
    Need(aStream, 4);
    // The bytes left limit the row count before memory is reserved: with 3 columns and 30 bytes
    // left, 10 rows can follow at most, so 11 is refused. Dividing, rather than multiplying rows
    // by columns, cannot overflow.
    const int32_t rowCount = aStream.ReadInt32();
    // every value takes at least its kind byte
    if (rowCount < 0 || (columns > 0 && rowCount > aStream.Remaining() / columns)) Invalid();
    std::vector<std::vector<Variant>> rows(static_cast<size_t>(rowCount));
    for (auto& row : rows) {
        row.reserve(static_cast<size_t>(columns));
        for (int32_t i = 0; i < columns; ++i)
            row.push_back(ReadValue(aStream));
    }
    // Bytes after the last row count as a broken stream, so the table must be the last thing in
    // it.
    if (aStream.Remaining() != 0) Invalid();
    if (columns == 0) Invalid();

    aDataSet.Close();
    aDataSet.ClearFields();
    // Set before CreateDataSet, which builds the table from these definitions and would turn to
    // the fields if there were none.
    aDataSet.FieldDefs = defs;
    aDataSet.CreateDataSet();
    for (const auto& row : rows)
        aDataSet.Storage().Append(row);
    // CreateDataSet opened the data set while the table was still empty, and the rows went to the
    // storage behind its cursor. Closing and opening again makes InternalOpen list their handles.
    aDataSet.Close();
    aDataSet.Open();
}

} // namespace vor
