// The rows of a client data set in a table of a memory database: one
// column per field definition behind a hidden row number (column 0, the
// table's primary index), so that the table stays a plain memory-database
// table that the rest of the system can read and stream.
//
// Header only: the data-set layer does not link the memory database; a
// program that uses this storage links both.
#pragma once

#include <memory>
#include <string>

#include "core/streams.hpp"
#include "db/dataset/client_data_set.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/memory_table.hpp"

namespace vor {

// Keeps rows as records of one memory table and exchanges them with the caller as variant vectors
// holding one entry per field. CreateTable must come first, since it builds the columns and the
// copy of the field definitions that Read and Write walk in step, field i sitting in column i + 1.
// Append gives out row numbers, and Read, Update and Remove pass such a number to Find to reach
// the record again. ColumnType picks the column for a field type, and Write and Read convert to
// and from it. The table stays in the database when this object goes, and the database has to
// outlive it.
class TcmTableStorage : public IClientDataSetStorage {
public:
    //! The table is made in aDatabase under aIdentifier by `CreateTable`
    //! (replacing a table of that identifier).
    TcmTableStorage(TcmDatabase& aDatabase, std::string aIdentifier)
        : fDatabase(aDatabase), fIdentifier(std::move(aIdentifier)) {}

    // Null until CreateTable has run; a later CreateTable replaces the pointer.
    TcmTable* Table() const noexcept { return fTable; }

    // aFieldDefs must not be the list that FieldDefs returns, because that copy is emptied before
    // aFieldDefs is read. Row numbers from an earlier table mean nothing afterwards.
    void CreateTable(const TFieldDefs& aFieldDefs) override {
        if (TcmTable* old = fDatabase.TableByIdentifier(fIdentifier)) {
            fDatabase.RemoveTable(old);
        }
        fFieldDefs = TFieldDefs();
        fTable = fDatabase.CreateTable(fIdentifier);
        // Has to be added first: Rows and Append address the row number as column 0, which puts
        // field 0 in column 1 and field 1 in column 2.
        fTable->AddColumn(mdtNumeric, "ROW$NR", 0, true);
        for (int i = 0; i < aFieldDefs.Count(); ++i) {
            const TFieldDef& def = aFieldDefs[i];
            // Add is given just name, type and size; the assignment brings over the precision and
            // attributes as well.
            fFieldDefs.Add(def.Name, def.DataType, def.Size) = def;
            fTable->AddColumn(ColumnType(def.DataType), def.Name, def.Size, false, false, def.Precision);
        }
        fTable->AddIndex("ROW$NR", true, {0}, true);
        fNextRow = 1;
    }
    bool HasTable() const override { return fTable != nullptr; }
    const TFieldDefs& FieldDefs() const override { return fFieldDefs; }

    // Numbers come in the table's record order and can have gaps after a Remove or a failed
    // Append. Without a table the list is empty.
    std::vector<int64_t> Rows() const override {
        std::vector<int64_t> rows;
        for (int32_t i = 0; fTable && i < fTable->Count(); ++i) {
            rows.push_back(fTable->Records(i)->GetAsNumeric(0));
        }
        return rows;
    }

    // Resizes aValues to the field count and overwrites each entry, so one vector can be reused
    // from row to row. The switch goes by field type because one column type serves several: a
    // numeric 1 reads back as 1 for ftInteger but as true for ftBoolean.
    void Read(int64_t aRow, std::vector<Variant>& aValues) const override {
        TcmRecord& record = Find(aRow);
        aValues.resize(static_cast<size_t>(fFieldDefs.Count()));
        for (int i = 0; i < fFieldDefs.Count(); ++i) {
            const int column = i + 1;
            Variant& value = aValues[static_cast<size_t>(i)];
            // Tested before the switch so that null stays distinct from 0 or empty text, and so
            // that std::stoll, which throws on text without digits, is not given a null column.
            if (record.IsNull(column)) {
                value = Variant::Null();
                continue;
            }
            switch (fFieldDefs[i].DataType) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
                value = Variant(record.GetAsNumeric(column));
                break;
            case ftBoolean:
                value = Variant(record.GetAsNumeric(column) != 0);
                break;
            case ftLargeint:
                value = Variant(static_cast<int64_t>(std::stoll(record.GetAsString(column))));
                break;
            case ftFloat:
                value = Variant(record.GetAsDecimal(column));
                break;
            case ftCurrency:
            case ftBCD:
            case ftFMTBcd:
                // Going through AsCurrency makes the decimal a currency variant again, where
                // ftFloat keeps the plain number.
                value = Variant::FromCurrency(Variant(record.GetAsDecimal(column)).AsCurrency());
                break;
            case ftDate:
            case ftTime:
            case ftDateTime:
            case ftTimeStamp:
                value = Variant::FromDateTime(record.GetAsDateTime(column));
                break;
            case ftMemo:
            case ftWideMemo:
            case ftFmtMemo:
                value = Variant(record.GetAsMemo(column));
                break;
            case ftBlob:
            case ftGraphic:
            case ftBytes:
            case ftVarBytes: {
                TMemoryStream stream;
                record.GetAsBlob(column, stream);
                value = Variant::FromBytes(stream.ToString());
                break;
            }
            default:
                value = Variant(record.GetAsString(column));
                break;
            }
        }
    }

    // Needs a table and one value per field. The number is taken before anything is written, so a
    // failure leaves a gap: if row 4 throws, the next append gets 5.
    int64_t Append(const std::vector<Variant>& aValues) override {
        TcmRecord* record = fTable->NewRecord();
        const int64_t row = fNextRow++;
        try {
            record->SetAsNumeric(0, static_cast<int32_t>(row));
            Write(*record, aValues);
            fTable->Add(record);
        } catch (...) {
            // Frees the new record when filling or adding it throws, then passes the same
            // exception on.
            delete record;
            throw;
        }
        return row;
    }

    // Overwrites the fields in place; the row number survives because Write starts at column 1.
    void Update(int64_t aRow, const std::vector<Variant>& aValues) override { Write(Find(aRow), aValues); }

    void Remove(int64_t aRow) override { fTable->Kill(&Find(aRow)); }

    // fNextRow is left alone: after rows 1 to 3 are cleared the next Append returns 4, so an old
    // number cannot come to mean a new row.
    void Clear() override {
        if (fTable) {
            fTable->KillAll();
        }
    }

private:
    // Write switches on this result but Read on the field type, so moving a type to another column
    // here needs its Read case changed too.
    static TmDatatype ColumnType(TFieldType aType) {
        switch (aType) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftBoolean:
            return mdtNumeric;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
            return mdtDecimal;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            return mdtDateTime;
        case ftMemo:
        case ftWideMemo:
        case ftFmtMemo:
            return mdtMemo;
        case ftBlob:
        case ftGraphic:
        case ftBytes:
        case ftVarBytes:
            return mdtBlob;
        default:
            return mdtVarChar; // text, and 64-bit integers as their digits
        }
    }

    // Turns both a missing table and an unknown number into EDatabaseError, so callers use the
    // reference without a test.
    TcmRecord& Find(int64_t aRow) const {
        TcmRecord* record = fTable ? fTable->Find(static_cast<int32_t>(aRow)) : nullptr;
        if (!record) {
            throw EDatabaseError(Format("Record %d not found", {aRow}));
        }
        return *record;
    }

    // Expects the values in field order, as Read delivers them. Column 0 is left to Append.
    void Write(TcmRecord& aRecord, const std::vector<Variant>& aValues) const {
        for (int i = 0; i < fFieldDefs.Count(); ++i) {
            const int column = i + 1;
            const Variant& value = aValues[static_cast<size_t>(i)];
            if (value.IsNull()) {
                // On an update the record still holds its previous value, so a null has to clear
                // it explicitly.
                aRecord.ClearField(column);
                continue;
            }
            switch (ColumnType(fFieldDefs[i].DataType)) {
            case mdtNumeric:
                aRecord.SetAsNumeric(column, fFieldDefs[i].DataType == ftBoolean ? (value.AsBoolean() ? 1 : 0)
                                                                                 : value.AsInteger());
                break;
            case mdtDecimal:
                aRecord.SetAsDecimal(column, value.AsDouble());
                break;
            case mdtDateTime:
                aRecord.SetAsDateTime(column, value.AsDateTime());
                break;
            case mdtMemo:
                aRecord.SetAsMemo(column, value.AsString());
                break;
            case mdtBlob: {
                TMemoryStream stream(value.RawString());
                aRecord.SetAsBlob(column, stream);
                break;
            }
            default:
                aRecord.SetAsString(column, value.AsString());
                break;
            }
        }
    }

    TcmDatabase& fDatabase;
    std::string fIdentifier;
    TcmTable* fTable = nullptr;
    TFieldDefs fFieldDefs;
    int64_t fNextRow = 1;
};

} // namespace vor
