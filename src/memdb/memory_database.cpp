// src/memdb/memory_database.cpp
#include "memdb/memory_database.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "memdb/memdb_errors.hpp"
#include "memdb/radio_station.hpp"

namespace vor {

// ---------------------------------------------------------------- relations

TcmTableRelation::TcmTableRelation(int32_t aID, TcmDatabase* aDatabase, bool aIsForeignKey,
                                   std::string aIdentifier, int32_t aFromTableNr, int32_t aToTableNr,
                                   int32_t aToIndexNr)
    : fID(aID), fDatabase(aDatabase), fIdentifier(std::move(aIdentifier)), fFromTableNr(aFromTableNr),
      fToTableNr(aToTableNr), fToIndexNr(aToIndexNr), fIsForeignKey(aIsForeignKey) {}

// Both lists grow together, so position k in one belongs to position k in the other;
// `NrLinkedColumns` counts the from-list and serves for both. A reference map that was built
// before a couple was added is rebuilt on its next use, because its stored column lists no longer
// match.
void TcmTableRelation::AddColumnCouple(int32_t aFromColumnNr, int32_t aToColumnNr) {
    fFromColumnNrList.push_back(aFromColumnNr);
    fToColumnNrList.push_back(aToColumnNr);
}

// A record whose from-columns are all null points at nothing and passes. Otherwise the texts of
// its from-columns, in the order the couples were added, are looked up in index `fToIndexNr` of
// the target table. A relation with no couples passes too, since `allNull` then stays true.
void TcmTableRelation::CheckReference(TcmRecord& aRecord) const {
    const int32_t columns = NrLinkedColumns();
    bool allNull = true;
    for (int32_t k = 0; k < columns && allNull; ++k)
        allNull = aRecord.GetIsNULL(fFromColumnNrList[size_t(k)]);
    if (allNull) return;
    // `Tables` checks the range, so a relation with a bad to-table number raises here instead of
    // reading past the list.
    TcmTable* target = fDatabase->Tables(fToTableNr);
    std::vector<std::string> values;
    values.reserve(size_t(columns));
    for (int32_t k = 0; k < columns; ++k)
        values.push_back(aRecord.GetAsString(fFromColumnNrList[size_t(k)]));
    const TcmRecord* found =
        columns == 1 ? target->Find(fToIndexNr, values[0]) : target->Find(fToIndexNr, values);
    if (found) return;
    std::string text = target->Identifier() + " (";
    // The separator goes in front of every text but the first: with the values 12 and A and a
    // target table Orders, the message reads "Orders (12, A) is unknown."
    for (size_t k = 0; k < values.size(); ++k)
        text += (k ? ", " : "") + values[k];
    text += ") is unknown.";
    RaiseReferenceViolation(aRecord.Table(), &aRecord, text, const_cast<TcmTableRelation*>(this));
}

// ---------------------------------------------------------------- custom classes

const TcmCustomClassDefinition* TcmCustomClassDefinitions::Find(std::string_view aTableIdentifier) const {
    // A linear search without regard to case. The pointer leads into `fDefs`, so it holds only
    // until the next `AddDefinition`, which may move or erase entries.
    for (const auto& def : fDefs)
        if (SameText(def.TableIdentifier, aTableIdentifier)) return &def;
    return nullptr;
}

void TcmCustomClassDefinitions::AddDefinition(std::string_view aTableIdentifier, TcmTableClass aTableClass,
                                              TcmRecordClass aRecordClass) {
    // Since each add first removes the entry of the same name, there is at most one to find.
    // Stopping right after the erase is needed too, because the erase invalidates the iterator.
    for (auto it = fDefs.begin(); it != fDefs.end(); ++it) {
        if (SameText(it->TableIdentifier, aTableIdentifier)) {
            fDefs.erase(it);
            break;
        }
    }
    fDefs.push_back(TcmCustomClassDefinition{std::string(aTableIdentifier), aTableClass, aRecordClass});
}

// Null means either that the table has no definition or that its definition names no table class;
// callers cannot tell the two apart from this result.
TcmTableClass TcmCustomClassDefinitions::GetCustomTableClass(std::string_view aTableIdentifier) const {
    const TcmCustomClassDefinition* def = Find(aTableIdentifier);
    return def ? def->TableClass : nullptr;
}

TcmRecordClass TcmCustomClassDefinitions::GetCustomRecordClass(std::string_view aTableIdentifier) const {
    const TcmCustomClassDefinition* def = Find(aTableIdentifier);
    return def ? def->RecordClass : nullptr;
}

// ---------------------------------------------------------------- database

TcmDatabase::TcmDatabase() = default;

TcmDatabase::~TcmDatabase() {
    // Switched off first, so that nothing a table does while it is being destroyed goes out
    // through this database's broadcast methods.
    fBroadcastEnabled = false;
    fTableRelationList.clear();
    // tables go last to first; their records only point into their own table
    while (!fTableList.empty())
        fTableList.pop_back();
}

// `fTableIdentifiers` mirrors `fTableList` position by position, so each method here that adds or
// removes a table has to end with this call.
void TcmDatabase::RebuildTableIdentifiers() {
    fReferenceMaps.reset(); // tables came or went: the maps may name them
    fTableIdentifiers.clear();
    for (const auto& table : fTableList)
        fTableIdentifiers.push_back(table->Identifier());
}

void TcmDatabase::RebuildRelationIdentifiers() {
    // The maps are keyed by the address of a relation. A relation that is deleted would leave a
    // dangling key, and a new one could later be given the same address.
    fReferenceMaps.reset();
    fTableRelationIdentifiers.clear();
    for (const auto& relation : fTableRelationList)
        fTableRelationIdentifiers.push_back(relation->Identifier());
}

// Takes ownership. The name check comes before the list is touched, so a duplicate leaves the
// database as it was, and the rejected table is destroyed with the parameter. aTable must not be
// null.
void TcmDatabase::AddTable(std::unique_ptr<TcmTable> aTable) {
    for (const std::string& identifier : fTableIdentifiers)
        if (identifier == aTable->Identifier())
            throw Exception(Format("Table %s already present.", {identifier}));
    fTableList.push_back(std::move(aTable));
    RebuildTableIdentifiers();
}

TcmTable* TcmDatabase::CreateTable(std::string aIdentifier, TcmRecordClass aRecordClass) {
    // The ID is the position the table is about to get: with three tables present the new one gets
    // ID 3 and is then reached by `Tables(3)`. Relations refer to tables by such numbers.
    auto table = std::make_unique<TcmTable>(NrTables(), std::move(aIdentifier), this, aRecordClass);
    table->Init();
    // The plain pointer has to be fetched before the move, which leaves `table` empty. If
    // `AddTable` throws, the new table is gone and nothing is returned.
    TcmTable* result = table.get();
    AddTable(std::move(table));
    return result;
}

namespace {

//! Takes aItem out of an owning list and hands it back (nil when absent).
template <class T> std::unique_ptr<T> TakeOut(std::vector<std::unique_ptr<T>>& aList, T* aItem) {
    for (auto it = aList.begin(); it != aList.end(); ++it) {
        if (it->get() == aItem) {
            // The item is moved out before the erase; the erase then destroys an empty pointer and
            // not the object. The remaining items keep their order.
            std::unique_ptr<T> item = std::move(*it);
            aList.erase(it);
            return item;
        }
    }
    return nullptr;
}

} // namespace

// Ownership passes to the caller. A table that is not in this database gives null and leaves the
// identifiers and the reference maps untouched.
std::unique_ptr<TcmTable> TcmDatabase::RemoveTable(TcmTable* aTable) {
    std::unique_ptr<TcmTable> table = TakeOut(fTableList, aTable);
    if (table) RebuildTableIdentifiers();
    return table;
}

TcmTable* TcmDatabase::Tables(int32_t aTableNr) const {
    if (aTableNr < 0 || aTableNr >= NrTables()) RaiseListIndexOutOfBounds();
    return fTableList[size_t(aTableNr)].get();
}

TcmTable* TcmDatabase::TableByIdentifier(std::string_view aTableIdentifier) const {
    for (const auto& table : fTableList)
        if (SameText(table->Identifier(), aTableIdentifier)) return table.get();
    return nullptr;
}

void TcmDatabase::MakeEmpty() {
    // every table goes: references between them do not matter
    const bool suspended = fDeleteChecksSuspended;
    // The former value is put back on both ways out instead of a plain false, so a call made while
    // the checks are already suspended does not switch them on again.
    fDeleteChecksSuspended = true;
    try {
        for (auto& table : fTableList)
            table->KillAll();
    } catch (...) {
        fDeleteChecksSuspended = suspended;
        throw;
    }
    fDeleteChecksSuspended = suspended;
}

void TcmDatabase::Validate() {
    for (auto& table : fTableList)
        table->Validate(false);
}

void TcmDatabase::FlushBlobs() {
    for (auto& table : fTableList)
        table->FlushBlobs();
}

void TcmDatabase::AddTableRelation(std::unique_ptr<TcmTableRelation> aTableRelation) {
    fTableRelationList.push_back(std::move(aTableRelation));
    RebuildRelationIdentifiers();
}

// The caller owns the relation that comes back; null means it was not in the list, and then
// nothing changes.
std::unique_ptr<TcmTableRelation> TcmDatabase::DeleteTableRelation(TcmTableRelation* aTableRelation) {
    std::unique_ptr<TcmTableRelation> relation = TakeOut(fTableRelationList, aTableRelation);
    if (relation) RebuildRelationIdentifiers();
    return relation;
}

TcmTableRelation* TcmDatabase::Relations(int32_t aRelationNr) const {
    if (aRelationNr < 0 || aRelationNr >= NrRelations()) RaiseListIndexOutOfBounds();
    return fTableRelationList[size_t(aRelationNr)].get();
}

namespace {

template <class Match>
TcmTableRelation* SearchRelation(const std::vector<std::unique_ptr<TcmTableRelation>>& aRelations,
                                 TcmSearchResult& aSearchResult, Match aMatch) {
    // `fIgnore` set means start from the beginning; otherwise the search goes on behind `fPos`.
    // With matches at 1 and 3 of five relations, the first call starts at 0 and returns 1, the
    // second starts at 2 and returns 3, and the third starts at 4 and finds nothing.
    size_t start = aSearchResult.fIgnore ? 0 : size_t(aSearchResult.fPos) + 1;
    for (size_t i = start; i < aRelations.size(); ++i) {
        if (aMatch(*aRelations[i])) {
            aSearchResult.fPos = static_cast<int32_t>(i);
            aSearchResult.fIgnore = false;
            return aRelations[i].get();
        }
    }
    // The end of the search resets the state, so the next call with the same result object starts
    // over from the first relation.
    aSearchResult.fIgnore = true;
    return nullptr;
}

} // namespace

// Plain links are found as well as foreign keys. To step through all matches, pass the same search
// result and table number on each call until null comes back.
TcmTableRelation* TcmDatabase::SearchFromTableRelation(TcmSearchResult& aSearchResult,
                                                       int32_t aTableNr) const {
    return SearchRelation(fTableRelationList, aSearchResult,
                          [&](const TcmTableRelation& r) { return r.FromTableNr() == aTableNr; });
}

TcmTableRelation* TcmDatabase::SearchToTableRelation(TcmSearchResult& aSearchResult, int32_t aTableNr) const {
    return SearchRelation(fTableRelationList, aSearchResult,
                          [&](const TcmTableRelation& r) { return r.ToTableNr() == aTableNr; });
}

// Gives the first foreign key, in list order, that has this column among its from-columns; plain
// links are passed over. A column that belongs to several foreign keys yields just that first one.
TcmTableRelation* TcmDatabase::IsFromColumn(const TcmTable& aTable, int32_t aColumnNr) const {
    for (const auto& relation : fTableRelationList) {
        if (!relation->IsForeignKey() || relation->FromTableNr() != aTable.ID()) continue;
        for (int32_t k = 0; k < relation->NrLinkedColumns(); ++k)
            if (relation->FromColumnNr(k) == aColumnNr) return relation.get();
    }
    return nullptr;
}

namespace {

//! True when aFrom (of the referencing table) points at the key values of aTo.
bool PointsAt(const TcmTableRelation& aRelation, const TcmRecord& aFrom, const TcmRecord& aTo) {
    // Null from-columns are left out of the comparison: (5, null) points at a target (5, 7), while
    // (null, null) points at nothing. Whether case counts is decided by the referenced column, not
    // by the referencing one.
    bool allNull = true;
    for (int32_t k = 0; k < aRelation.NrLinkedColumns(); ++k) {
        const int32_t fromColumn = aRelation.FromColumnNr(k);
        if (aFrom.GetIsNULL(fromColumn)) continue;
        allNull = false;
        const int32_t toColumn = aRelation.ToColumnNr(k);
        const std::string fromText = aFrom.GetAsString(fromColumn);
        const std::string toText = aTo.GetAsString(toColumn);
        const bool caseInsensitive = aTo.Table()->GetColumn(toColumn)->CaseInsensitive;
        if (caseInsensitive ? !SameText(fromText, toText) : fromText != toText) return false;
    }
    return !allNull;
}

//! The key values of aRecord that the relation's to-columns hold, as texts.
std::vector<std::string> TargetKey(const TcmTableRelation& aRelation, const TcmRecord& aRecord) {
    std::vector<std::string> key;
    for (int32_t k = 0; k < aRelation.NrLinkedColumns(); ++k)
        key.push_back(aRecord.GetAsString(aRelation.ToColumnNr(k)));
    return key;
}

} // namespace

namespace {

//! An index of aFrom whose leading columns are the relation's from-columns.
TcmIndex* IndexOverFromColumns(const TcmTable& aFrom, const TcmTableRelation& aRelation) {
    // Order matters: for from-columns (3, 5) an index over (3, 5, 1) will do, but one over (5, 3)
    // will not. Further columns behind the leading ones do no harm, because the search compares
    // just the leading part.
    for (int32_t i = 0; i < aFrom.NrIndexes(); ++i) {
        TcmIndex* index = aFrom.Indexes(i);
        if (index->ColumnNrs().size() < size_t(aRelation.NrLinkedColumns())) continue;
        bool leading = true;
        for (int32_t k = 0; k < aRelation.NrLinkedColumns() && leading; ++k)
            leading = index->ColumnNrs()[size_t(k)] == aRelation.FromColumnNr(k);
        if (leading) return index;
    }
    return nullptr;
}

//! The key under which a referencing record is found: its from-column texts
//! (upper-cased where the referenced column compares without case), each
//! with its length in front so that no two keys run together.
std::string ReferenceKey(const TcmTableRelation& aRelation, const TcmTable& aTo, const TcmRecord& aRecord,
                         bool aFromSide) {
    // The texts "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc"; without the
    // lengths both would be "abc". The from-side and the to-side must build equal keys for records
    // that match, so both take the case rule from the referenced column.
    std::string key;
    for (int32_t k = 0; k < aRelation.NrLinkedColumns(); ++k) {
        const int32_t toColumn = aRelation.ToColumnNr(k);
        std::string text = aRecord.GetAsString(aFromSide ? aRelation.FromColumnNr(k) : toColumn);
        if (aTo.GetColumn(toColumn)->CaseInsensitive) text = UpperCase(text);
        key += std::to_string(text.size());
        key += ':';
        key += text;
    }
    return key;
}

} // namespace

struct TcmDatabase::TReferenceMaps {
    // The records built for one relation, together with the state they were built from.
    // `IsReferenced` compares that state on each use and rebuilds on a difference. The pointers
    // own nothing. A fresh map has a null `From`, matches no table and so is built on first use.
    struct TMap {
        const TcmTable* From = nullptr;
        const TcmTable* To = nullptr;
        uint64_t Version = 0;
        std::vector<int32_t> FromColumns, ToColumns;
        //! Records whose from-columns all hold a value, by their key.
        std::unordered_map<std::string, std::vector<TcmRecord*>> ByKey;
        //! Records of several from-columns of which some are null: these
        //! point at every target that matches their other columns.
        std::vector<TcmRecord*> Partial;
    };
    std::unordered_map<const TcmTableRelation*, TMap> Maps;
};

// Stops at the first referencing record. aExcept is the record about to go: if it points at
// itself, that does not keep it from being deleted.
bool TcmDatabase::IsReferenced(TcmTable& aFrom, const TcmTableRelation& aRelation, const TcmRecord& aTarget,
                               const TcmRecord* aExcept) const {
    if (TcmIndex* index = IndexOverFromColumns(aFrom, aRelation)) {
        // look the key up: the referencing records sit together in this index
        TcmRecordPtr key = aFrom.NewSearchRecord();
        // The search record belongs to the referencing table, so the target's key values are
        // written into the from-columns, where the index expects them.
        for (int32_t k = 0; k < aRelation.NrLinkedColumns(); ++k) {
            if (aTarget.GetIsNULL(aRelation.ToColumnNr(k))) return false;
            key->SetAsString(aRelation.FromColumnNr(k), aTarget.GetAsString(aRelation.ToColumnNr(k)));
        }
        int32_t pos;
        if (!index->PartialSearch(*key, pos)) return false;
        // The scan starts where the search ended up and stops at the first entry whose leading
        // columns differ from the key. `PointsAt` has the last word on each candidate, so text and
        // case are judged by the same rule as in the map below.
        for (; pos < index->Count(); ++pos) {
            TcmRecord* candidate = index->Records(pos);
            if (candidate->PartialCompare(*index, *key) != 0) return false;
            if (candidate != aExcept && PointsAt(aRelation, *candidate, aTarget)) return true;
        }
        return false;
    }
    // no index to search: a map of the referencing records by key, kept
    // while the referencing table does not change, so that a series of
    // deletes reads that table once and not once per delete
    const TcmTable& to = *aTarget.Table();
    if (!fReferenceMaps) fReferenceMaps = std::make_unique<TReferenceMaps>();
    TReferenceMaps::TMap& map = fReferenceMaps->Maps[&aRelation];
    std::vector<int32_t> fromColumns, toColumns;
    for (int32_t k = 0; k < aRelation.NrLinkedColumns(); ++k) {
        fromColumns.push_back(aRelation.FromColumnNr(k));
        toColumns.push_back(aRelation.ToColumnNr(k));
    }
    // Just the version of the referencing table is compared. Changes in the target table do not
    // matter, as the map holds no target values and the target's key is worked out anew for each
    // lookup.
    if (map.From != &aFrom || map.To != &to || map.Version != aFrom.ContentVersion() ||
        map.FromColumns != fromColumns || map.ToColumns != toColumns) {
        // The old content is dropped and `From` stays null until the scan is done. If the scan
        // throws, the half-filled map matches no table and is rebuilt on the next call.
        map = TReferenceMaps::TMap{};
        // The scan goes through index 0, so the referencing table must have one;
        // `CheckNotReferenced` passes over tables without indexes before it calls this.
        aFrom.Indexes(0)->ForEach(0, aFrom.GetNrRecords(), [&](TcmRecord* aCandidate) {
            // With two from-columns, (5, 7) has no nulls and goes under its key, (5, null) has one
            // and goes to `Partial`, and (null, null) has two and is left out because it points at
            // nothing. With a single from-column `Partial` stays empty.
            int32_t nulls = 0;
            for (int32_t column : fromColumns)
                nulls += aCandidate->GetIsNULL(column) ? 1 : 0;
            if (nulls == 0)
                map.ByKey[ReferenceKey(aRelation, to, *aCandidate, true)].push_back(aCandidate);
            else if (nulls < static_cast<int32_t>(fromColumns.size()))
                map.Partial.push_back(aCandidate);
        });
        map.From = &aFrom;
        map.To = &to;
        map.Version = aFrom.ContentVersion();
        map.FromColumns = std::move(fromColumns);
        map.ToColumns = std::move(toColumns);
    }
    auto referencing = [&](const TcmRecord* aCandidate) {
        return aCandidate != aExcept && PointsAt(aRelation, *aCandidate, aTarget);
    };
    if (auto it = map.ByKey.find(ReferenceKey(aRelation, to, aTarget, false)); it != map.ByKey.end())
        for (const TcmRecord* candidate : it->second)
            if (referencing(candidate)) return true;
    // A partly null record has no full key to be found by, so each of these is compared with the
    // target in turn.
    for (const TcmRecord* candidate : map.Partial)
        if (referencing(candidate)) return true;
    return false;
}

void TcmDatabase::ReferencingRecordLeaves(const TcmTable& aTable, const TcmRecord& aRecord) const noexcept {
    if (!fReferenceMaps) return;
    for (auto& [relation, map] : fReferenceMaps->Maps) {
        // A map that is already out of date is left alone; it will be rebuilt on its next use
        // anyway, and removing one record would not make it current.
        if (map.From != &aTable || map.Version != aTable.ContentVersion()) continue;
        try {
            auto take = [&](std::vector<TcmRecord*>& aRecords) {
                auto it = std::find(aRecords.begin(), aRecords.end(), &aRecord);
                if (it == aRecords.end()) return false;
                aRecords.erase(it);
                return true;
            };
            auto key = map.ByKey.find(ReferenceKey(*relation, *map.To, aRecord, true));
            // A record sits in one of the two places at most. It is looked for under its key first
            // and in `Partial` if it is not there; one whose from-columns are all null is in
            // neither, and nothing is removed.
            if (!(key != map.ByKey.end() && take(key->second))) take(map.Partial);
            if (key != map.ByKey.end() && key->second.empty()) map.ByKey.erase(key);
            // The record is already out of the map, so the map is marked with the version the
            // table will have after the removal: at version 41 it gets 42. This must therefore run
            // before the table raises its version. Should the table end up at another number, the
            // map is simply rebuilt.
            map.Version = aTable.ContentVersion() + 1; // the change the table notes next
        } catch (...) {
            // The method is noexcept, so a failure while building the key must not leave it. A
            // null `From` makes the map unusable until it is rebuilt.
            map.From = nullptr; // rebuilt on its next use
        }
    }
}

// Goes through the foreign keys that point at aTable, including one from the table to itself; for
// that case the record is passed as its own exception.
void TcmDatabase::CheckNotReferenced(const TcmTable& aTable, const TcmRecord& aRecord) const {
    for (const auto& relation : fTableRelationList) {
        if (!relation->IsForeignKey() || relation->ToTableNr() != aTable.ID()) continue;
        if (relation->FromTableNr() < 0 || relation->FromTableNr() >= NrTables()) continue;
        TcmTable* from = fTableList[size_t(relation->FromTableNr())].get();
        // An empty table cannot refer to anything, and one without indexes cannot be read through
        // index 0.
        if (from->GetNrRecords() == 0 || from->GetNrIndexes() == 0) continue;
        if (!IsReferenced(*from, *relation, aRecord, &aRecord)) continue;
        // another record with the same key keeps the references valid
        TcmTable* to = const_cast<TcmTable*>(&aTable);
        const std::vector<std::string> key = TargetKey(*relation, aRecord);
        // This full scan of the target table runs only once a reference has been found. If two
        // records hold the key 12, one of them may go, because the references still find the
        // other.
        int32_t duplicates = 0;
        to->Indexes(0)->ForEach(0, to->GetNrRecords(), [&](TcmRecord* aOther) {
            if (aOther != &aRecord && TargetKey(*relation, *aOther) == key) ++duplicates;
        });
        if (duplicates > 0) continue;
        std::string text = aTable.Identifier() + " (";
        for (size_t k = 0; k < key.size(); ++k)
            text += (k ? ", " : "") + key[k];
        text += ") is still referenced by " + from->Identifier() + ".";
        RaiseReferenceViolation(const_cast<TcmTable*>(&aTable), const_cast<TcmRecord*>(&aRecord), text,
                                relation.get());
    }
}

void TcmDatabase::CheckNotReferencedAfterChange(const TcmTable& aTable, const TcmRecord& aOld,
                                                const TcmRecord& aNew) const {
    for (const auto& relation : fTableRelationList) {
        if (!relation->IsForeignKey() || relation->ToTableNr() != aTable.ID()) continue;
        if (TargetKey(*relation, aOld) != TargetKey(*relation, aNew)) {
            // One changed key is enough to start the check, and one call is enough to finish it,
            // since `CheckNotReferenced` walks all foreign keys to the table itself. The old
            // record is passed because the references hold its key values.
            CheckNotReferenced(aTable, aOld);
            return;
        }
    }
}

// Works without looking up targets: one record with a value in a from-column is enough to raise,
// because when aTable is emptied that value would be left without a target.
void TcmDatabase::CheckTableNotReferenced(const TcmTable& aTable) const {
    if (aTable.GetNrRecords() == 0) return;
    for (const auto& relation : fTableRelationList) {
        if (!relation->IsForeignKey() || relation->ToTableNr() != aTable.ID()) continue;
        if (relation->FromTableNr() == aTable.ID()) continue; // a table pointing into itself goes as a whole
        if (relation->FromTableNr() < 0 || relation->FromTableNr() >= NrTables()) continue;
        TcmTable* from = fTableList[size_t(relation->FromTableNr())].get();
        TcmRecord* referencing = nullptr;
        from->Indexes(0)->ForEach(0, from->GetNrRecords(), [&](TcmRecord* aCandidate) {
            // `ForEach` goes on after a hit, so the remaining records are skipped here and the
            // first one found is kept.
            if (referencing) return;
            for (int32_t k = 0; k < relation->NrLinkedColumns(); ++k)
                if (!aCandidate->GetIsNULL(relation->FromColumnNr(k))) referencing = aCandidate;
        });
        if (!referencing) continue;
        RaiseReferenceViolation(const_cast<TcmTable*>(&aTable), nullptr,
                                aTable.Identifier() + " is still referenced by " + from->Identifier() + ".",
                                relation.get());
    }
}

// ---------------------------------------------------------------- notification

void TcmDatabase::BroadcastDirect(int aRadioEvent, void* aData) {
    // The flag is false in a new database, so nothing is sent until `BroadcastDatabaseUp` has been
    // called. The other two broadcast methods follow the same flag.
    if (fBroadcastEnabled) DirectRadioStation().BroadCast(aRadioEvent, aData);
}

void TcmDatabase::BroadcastProcessed(int aRadioEvent, void* aData) {
    if (fBroadcastEnabled) ProcessedRadioStation().BroadCast(aRadioEvent, aData);
}

void TcmDatabase::BroadcastDatabase(int aRadioEvent, void* aData) {
    if (fBroadcastEnabled) DatabaseRadioStation().BroadCast(aRadioEvent, aData);
}

void TcmDatabase::TableUpdated(int32_t aTableNr) {
    // Set before the number is checked, so the database counts as changed even when the table is
    // not in its list.
    ChangedSinceLastSave = true;
    if (aTableNr < 0 || aTableNr >= NrTables()) return;
    TcmTable* table = fTableList[size_t(aTableNr)].get();
    if (fDelayedBroadcast <= 0) {
        BroadcastDirect(cRadioTableChanged, table);
        BroadcastProcessed(cRadioTableChanged, table);
        BroadcastDirect(cRadioDatabaseChanged, this);
        BroadcastProcessed(cRadioDatabaseChanged, this);
    } else {
        // Between `StartProcessing` and `EndProcessing` direct listeners still hear of each change
        // at once, while the processed message is held back; the flag lets `EndProcessing` send it
        // once per table, however many changes there were.
        table->Changed = true;
        BroadcastDirect(cRadioTableChanged, table);
    }
}

void TcmDatabase::EndProcessing() {
    // Calls may be nested, and just the outermost one sends: after two `StartProcessing` calls the
    // first end finds 2 and merely counts down, the second finds 1 and sends. The count drops
    // after sending, so changes that listeners make meanwhile are still treated as delayed.
    if (fDelayedBroadcast == 1) {
        bool sent = false;
        for (auto& table : fTableList) {
            if (!table->Changed) continue;
            // Cleared before the message goes out, so that a change a listener makes to this table
            // marks it again and is not lost.
            table->Changed = false;
            BroadcastProcessed(cRadioTableChanged, table.get());
            sent = true;
        }
        if (sent) BroadcastProcessed(cRadioDatabaseChanged, this);
    }
    --fDelayedBroadcast;
}

void TcmDatabase::ForceUpdate() {
    for (auto& table : fTableList) {
        BroadcastDirect(cRadioTableChanged, table.get());
        BroadcastProcessed(cRadioTableChanged, table.get());
        // Listeners have now been told, so a later `EndProcessing` need not report this table
        // again.
        table->Changed = false;
    }
    BroadcastDirect(cRadioDatabaseChanged, this);
    BroadcastProcessed(cRadioDatabaseChanged, this);
}

void TcmDatabase::BroadcastDatabaseUp() {
    // Must come first, or the message would be held back by the flag itself.
    fBroadcastEnabled = true;
    BroadcastDatabase(cRadioDatabaseUp, this);
}

void TcmDatabase::BroadcastDatabaseDown() {
    BroadcastDatabase(cRadioDatabaseDown, this);
}

// ---------------------------------------------------------------- undo transactions

void TcmDatabase::TransactionStateChanged() {
    BroadcastDatabase(cRadioTransactionState, this);
}

int32_t TcmDatabase::StartTransaction(std::string_view aTransactionMsg) {
    // With undo switched off no transaction is opened, and the caller gets the current number
    // back. Otherwise numbers count from 1, and the message of transaction n stands at position n
    // - 1.
    if (!fRollBackEnabled) return fTransaction;
    ++fTransaction;
    fTransactionMsgs.emplace_back(aTransactionMsg);
    TransactionStateChanged();
    return fTransaction;
}

// Undoes the single transaction `fTransaction`, which must be above 0; `RollBack` and `RollBackTo`
// see to that. Listeners hear nothing of it, so the callers send the updates afterwards.
void TcmDatabase::RollBackLast() {
    struct TRestore {
        TcmDatabase& Database;
        bool Broadcast;
        // Done in a destructor so that broadcasting and delete checks come back even when a
        // table's rollback throws.
        ~TRestore() {
            Database.fDeleteChecksSuspended = false;
            Database.fBroadcastEnabled = Broadcast;
        }
    } restore{*this, fBroadcastEnabled};
    fBroadcastEnabled = false;
    fDeleteChecksSuspended = true;
    // later tables may point into earlier ones: undo them first
    for (auto it = fTableList.rbegin(); it != fTableList.rend(); ++it)
        (*it)->RollBack(fTransaction);
    if (!fTransactionMsgs.empty()) fTransactionMsgs.pop_back();
    --fTransaction;
}

void TcmDatabase::RollBack() {
    if (fTransaction == 0) return;
    RollBackLast();
    if (fDelayedBroadcast <= 0) ForceUpdate();
    // With every transaction undone and no commit in between, the database no longer counts as
    // changed. After a commit this does not hold, because the undo steps before it are gone.
    if (!fCommitCalledSinceLastSave && fTransaction == 0) ChangedSinceLastSave = false;
    TransactionStateChanged();
}

void TcmDatabase::RollBackTo(int32_t aTransactionID) {
    if (aTransactionID < 0 || aTransactionID > fTransaction) return;
    // The given transaction is undone as well: at 5, `RollBackTo(3)` undoes 5, 4 and 3 and ends at
    // 2. An ID of 0 undoes everything, and the second condition then ends the loop. The updates
    // are sent once afterwards and not for each step.
    while (fTransaction >= aTransactionID && fTransaction > 0)
        RollBackLast();
    if (fDelayedBroadcast <= 0) ForceUpdate();
    if (!fCommitCalledSinceLastSave && fTransaction == 0) ChangedSinceLastSave = false;
    TransactionStateChanged();
}

void TcmDatabase::Commit() {
    for (auto& table : fTableList)
        table->Commit();
    fTransactionMsgs.clear();
    fTransaction = 0;
    // Remembered so that a later rollback to 0 does not clear `ChangedSinceLastSave`, since it can
    // no longer undo what was committed here.
    fCommitCalledSinceLastSave = true;
    TransactionStateChanged();
}

void TcmDatabase::RenameLastTransaction(std::string_view aName) {
    if (!fTransactionMsgs.empty()) fTransactionMsgs.back() = std::string(aName);
    TransactionStateChanged();
}

void TcmDatabase::RenameTransaction(int32_t aID, std::string_view aName) {
    // IDs count from 1, so ID 1 is the first message in the list. An ID outside the list is
    // ignored and nothing is broadcast.
    if (aID < 1 || aID > static_cast<int32_t>(fTransactionMsgs.size())) return;
    fTransactionMsgs[size_t(aID - 1)] = std::string(aName);
    TransactionStateChanged();
}

void TcmDatabase::RenumberTransactions(int32_t aTransactionID) {
    for (auto& table : fTableList)
        table->RenumberTransactions(aTransactionID);
    fTransaction = aTransactionID;
    // Messages are dropped from the end: of five, renumbering to 2 keeps the first two. The check
    // for an empty list ends the loop if a negative number is passed.
    while (static_cast<int32_t>(fTransactionMsgs.size()) > aTransactionID && !fTransactionMsgs.empty())
        fTransactionMsgs.pop_back();
    TransactionStateChanged();
}

// A single table whose index 0 is not unique rules undo out for the whole database; tables without
// indexes do not count.
bool TcmDatabase::CanPerformUndo() const {
    for (const auto& table : fTableList)
        if (table->GetNrIndexes() > 0 && !table->Indexes(0)->Unique()) return false;
    return true;
}

void TcmDatabase::SetRollBackEnabled(bool aValue) {
    if (aValue == fRollBackEnabled) return;
    // Open transactions are committed before undo goes off, so the transaction number is back at 0
    // and no messages are left over while it is off.
    if (!aValue) Commit();
    fRollBackEnabled = aValue;
    TransactionStateChanged();
}

void TcmDatabase::EndAtomicMode(bool aDoValidate) {
    if (aDoValidate) {
        // Atomic mode ends before the validation, so that `ChecksDeletes` no longer holds back
        // delete checks while it runs, and the mode stays ended if `Validate` throws.
        fAtomicMode = false;
        Validate();
    }
    fAtomicMode = false;
}

} // namespace vor
