// TClientDataSet and the plain row store.
#include "db/dataset/client_data_set.hpp"

#include "core/format.hpp"

namespace vor {

void TcRowStorage::CreateTable(const TFieldDefs& aFieldDefs) {
    fFieldDefs = TFieldDefs();
    for (int i = 0; i < aFieldDefs.Count(); ++i) {
        // Add takes only three properties; assigning the whole definition over the new entry
        // carries the others too, such as Precision.
        fFieldDefs.Add(aFieldDefs[i].Name, aFieldDefs[i].DataType, aFieldDefs[i].Size) = aFieldDefs[i];
    }
    fRows.clear();
    fHasTable = true;
}

std::vector<int64_t> TcRowStorage::Rows() const {
    std::vector<int64_t> rows;
    rows.reserve(fRows.size());
    // A std::map iterates by rising key and handles only grow, so this is the order of adding.
    for (const auto& [handle, values] : fRows) {
        rows.push_back(handle);
    }
    return rows;
}

const std::vector<Variant>& TcRowStorage::Row(int64_t aRow) const {
    auto it = fRows.find(aRow);
    if (it == fRows.end()) {
        throw EDatabaseError(Format("Record %d not found", {aRow}));
    }
    return it->second;
}

void TcRowStorage::Read(int64_t aRow, std::vector<Variant>& aValues) const {
    aValues = Row(aRow);
}

int64_t TcRowStorage::Append(const std::vector<Variant>& aValues) {
    // Handles start at 1 and are not reused, not even after Clear or CreateTable: with rows 1 to 3
    // stored and 3 removed, the next row gets 4. A stale handle therefore cannot hit another row.
    const int64_t handle = fNextRow++;
    fRows.emplace(handle, aValues);
    return handle;
}

void TcRowStorage::Update(int64_t aRow, const std::vector<Variant>& aValues) {
    // Called for its check alone: without it, operator[] below would insert a row under an unknown
    // handle.
    Row(aRow);
    fRows[aRow] = aValues;
}

void TcRowStorage::Remove(int64_t aRow) {
    Row(aRow);
    fRows.erase(aRow);
}

TClientDataSet::TClientDataSet() : fStorage(std::make_unique<TcRowStorage>()) {}

TClientDataSet::TClientDataSet(std::unique_ptr<IClientDataSetStorage> aStorage)
    : fStorage(std::move(aStorage)) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::CreateDataSet() {
    Close();
    // Existing definitions win; otherwise they are derived from the fields, and only those of kind
    // fkData get a column.
    if (FieldDefs.Count() == 0) {
        for (int i = 0; i < FieldCount(); ++i) {
            const TField& field = Fields(i);
            if (field.FieldKind == fkData) {
                TFieldDef& def = FieldDefs.Add(field.FieldName, field.DataType(), field.Size, field.Required);
                def.Precision = field.Precision;
            }
        }
    }
    if (FieldDefs.Count() == 0) {
        DatabaseError("Cannot create a dataset without field definitions");
    }
    fStorage->CreateTable(FieldDefs);
    Open();
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    fStorage->Clear();
    Refresh();
}

void TClientDataSet::InternalOpen() {
    if (!fStorage->HasTable()) {
        DatabaseError("Missing data provider or data packet");
    }
    const TFieldDefs& defs = fStorage->FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        FieldDefs.Add(defs[i].Name, defs[i].DataType, defs[i].Size) = defs[i];
    }
    // Only the handles are copied here, while InternalFetch reads the values later. A row appended
    // straight to the storage after this is not reached until the rows are listed again.
    fCursorRows = fStorage->Rows();
    fCursor = 0;
}

void TClientDataSet::InternalClose() {
    fCursorRows.clear();
    fCursor = 0;
}

bool TClientDataSet::InternalFetch(TRecord& aRecord) {
    if (fCursor >= fCursorRows.size()) {
        return false;
    }
    aRecord.RowId = fCursorRows[fCursor++];
    fStorage->Read(aRecord.RowId, aRecord.Values);
    return true;
}

// An edit writes back under the old record's handle, so the row keeps its place in the order.
// Without an old record the row is appended, and its new handle is kept in the record so that a
// later update or delete finds it.
void TClientDataSet::InternalPost(TRecord& aRecord, const TRecord* aOld) {
    if (aOld) {
        fStorage->Update(aOld->RowId, aRecord.Values);
        aRecord.RowId = aOld->RowId;
    } else {
        aRecord.RowId = fStorage->Append(aRecord.Values);
    }
}

void TClientDataSet::InternalDelete(const TRecord& aRecord) {
    fStorage->Remove(aRecord.RowId);
}

} // namespace vor
