// src/memdb/memory_database.hpp
//
// `TcmDatabase`: the container of memory tables and relations, with change
// broadcasting, numbered undo transactions and the stream form
// (memory_stream.hpp). It holds the cache of the system tables in every
// client and web process, next to private tables of other modules.
//
// Design notes:
// - Records and their texts live in their table's arena (memory_record.hpp):
//   one piece per record (object and value block together) and one per text,
//   without the heap's per-piece overhead; a record goes back with `Free`.
// - Indexes are runs of (key prefix, record) entries (memory_index.hpp), so
//   that searching reads the index and hardly any record.
// - Foreign keys are checked both ways: a record may not point at a missing
//   target, and a target that records still point at may not be deleted or
//   have its key changed (not while rolling back, nor in atomic mode; see
//   `CheckDeleteReferences`).
// - Decimals are stored as 80-bit extended floats, as the stream holds them,
//   so 64-bit integers (Firebird BIGINT) are kept exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams.hpp"
#include "memdb/memory_table.hpp"

namespace vor {

class TcmDatabase;

//! A foreign key (or a plain link) from columns of one table to an index of another.
class TcmTableRelation {
public:
    TcmTableRelation(int32_t aID, TcmDatabase* aDatabase, bool aIsForeignKey, std::string aIdentifier,
                     int32_t aFromTableNr, int32_t aToTableNr, int32_t aToIndexNr = 0);
    void AddColumnCouple(int32_t aFromColumnNr, int32_t aToColumnNr);
    int32_t GetFromLinkedColumn(int32_t k) const { return fFromColumnNrList.at(static_cast<size_t>(k)); }
    int32_t GetToLinkedColumn(int32_t k) const { return fToColumnNrList.at(static_cast<size_t>(k)); }
    int32_t FromColumnNr(int32_t k) const { return GetFromLinkedColumn(k); }
    int32_t ToColumnNr(int32_t k) const { return GetToLinkedColumn(k); }
    int32_t NrLinkedColumns() const noexcept { return static_cast<int32_t>(fFromColumnNrList.size()); }
    const std::string& Identifier() const noexcept { return fIdentifier; }
    int32_t ID() const noexcept { return fID; }
    int32_t FromTableNr() const noexcept { return fFromTableNr; }
    int32_t ToTableNr() const noexcept { return fToTableNr; }
    int32_t ToIndexNr() const noexcept { return fToIndexNr; }
    bool IsForeignKey() const noexcept { return fIsForeignKey; }
    //! Raises the reference violation when aRecord (of the from-table) points nowhere.
    void CheckReference(TcmRecord& aRecord) const;

    void SaveToStream(TcmStreamWriter& aWriter) const;
    static std::unique_ptr<TcmTableRelation> LoadFromStream(TcmStreamReader& aReader, TcmDatabase* aDatabase);

private:
    int32_t fID;
    TcmDatabase* fDatabase;
    std::string fIdentifier;
    int32_t fFromTableNr;
    int32_t fToTableNr;
    int32_t fToIndexNr;
    std::vector<int32_t> fFromColumnNrList;
    std::vector<int32_t> fToColumnNrList;
    bool fIsForeignKey;
};

//! How a loader makes tables and databases of derived classes.
struct TcmTableClassInfo {
    std::unique_ptr<TcmTable> (*Construct)(int32_t aID, std::string aIdentifier, TcmDatabase* aDataBase,
                                           TcmRecordClass aRecordClass);
};
using TcmTableClass = const TcmTableClassInfo*;
template <class T> TcmTableClass TableClassOf() {
    static const TcmTableClassInfo info{[](int32_t aID, std::string aIdentifier, TcmDatabase* aDataBase,
                                           TcmRecordClass aRecordClass) -> std::unique_ptr<TcmTable> {
        return std::make_unique<T>(aID, std::move(aIdentifier), aDataBase, aRecordClass);
    }};
    return &info;
}
struct TcmDatabaseClassInfo {
    std::unique_ptr<TcmDatabase> (*Construct)();
};
using TcmDatabaseClass = const TcmDatabaseClassInfo*;
template <class T> TcmDatabaseClass DatabaseClassOf() {
    static const TcmDatabaseClassInfo info{
        []() -> std::unique_ptr<TcmDatabase> { return std::make_unique<T>(); }};
    return &info;
}

struct TcmCustomClassDefinition {
    std::string TableIdentifier;
    TcmTableClass TableClass;
    TcmRecordClass RecordClass;
};

//! Derived classes a loader uses for named tables and for the database.
class TcmCustomClassDefinitions {
public:
    //! Replaces an earlier definition of the same table (case-insensitive).
    void AddDefinition(std::string_view aTableIdentifier, TcmTableClass aTableClass,
                       TcmRecordClass aRecordClass);
    void SetDatabaseClass(TcmDatabaseClass aDatabaseClass) noexcept { fDatabaseClass = aDatabaseClass; }
    TcmDatabaseClass DatabaseClass() const noexcept { return fDatabaseClass; }
    TcmTableClass GetCustomTableClass(std::string_view aTableIdentifier) const;
    TcmRecordClass GetCustomRecordClass(std::string_view aTableIdentifier) const;
    int32_t Count() const noexcept { return static_cast<int32_t>(fDefs.size()); }

private:
    const TcmCustomClassDefinition* Find(std::string_view aTableIdentifier) const;
    std::vector<TcmCustomClassDefinition> fDefs;
    TcmDatabaseClass fDatabaseClass = nullptr;
};

class TcmDatabase {
public:
    //! The version a save writes when a table's records go as pages; a
    //! save without such a table writes version 2, which loads too.
    static constexpr int32_t cOnDiskStructureVersion = 4;
    static constexpr int32_t cRecordsOnlyVersion = 2;
    //! The first version with records as pages, whose records still had
    //! 8-byte objects behind their blocks; it loads too.
    static constexpr int32_t cFirstPagesVersion = 3;

    TcmDatabase();
    virtual ~TcmDatabase();
    TcmDatabase(const TcmDatabase&) = delete;
    TcmDatabase& operator=(const TcmDatabase&) = delete;

    //! Reads a database stream into a database of the definitions' database
    //! class (else `TcmDatabase`), tables and records of their custom classes.
    static std::unique_ptr<TcmDatabase>
    LoadFromStream(TStream& aStream, const TcmCustomClassDefinitions* aCustomClassDefinitions = nullptr,
                   bool aStructureOnly = false);
    //! As `LoadFromStream`, from the stream's position, and takes over the
    //! stream's bytes: records saved as pages stay where they lie in them,
    //! so that nothing is copied. The stream is left empty.
    static std::unique_ptr<TcmDatabase>
    TakeFromStream(TMemoryStream& aStream, const TcmCustomClassDefinitions* aCustomClassDefinitions = nullptr,
                   bool aStructureOnly = false);
    void SaveToStream(TStream& aStream, bool aStructureOnly = false);

    virtual void BroadcastDirect(int aRadioEvent, void* aData);
    virtual void BroadcastProcessed(int aRadioEvent, void* aData);
    virtual void BroadcastDatabase(int aRadioEvent, void* aData);
    //! Hook of derived classes, called at the end of construction and of loading.
    virtual void Init() {}
    virtual void EndAtomicMode(bool aDoValidate);

    // tables
    void AddTable(std::unique_ptr<TcmTable> aTable);
    //! Creates a table with the next ID and adds it; returns it.
    TcmTable* CreateTable(std::string aIdentifier, TcmRecordClass aRecordClass = nullptr);
    std::unique_ptr<TcmTable> RemoveTable(TcmTable* aTable);
    int32_t NrTables() const noexcept { return static_cast<int32_t>(fTableList.size()); }
    TcmTable* Tables(int32_t aTableNr) const;
    TcmTable* TableByIdentifier(std::string_view aTableIdentifier) const;
    const std::vector<std::string>& TableIdentifiers() const noexcept { return fTableIdentifiers; }
    void MakeEmpty();
    void Validate();
    void FlushBlobs();

    // relations
    void AddTableRelation(std::unique_ptr<TcmTableRelation> aTableRelation);
    std::unique_ptr<TcmTableRelation> DeleteTableRelation(TcmTableRelation* aTableRelation);
    int32_t NrRelations() const noexcept { return static_cast<int32_t>(fTableRelationList.size()); }
    TcmTableRelation* Relations(int32_t aRelationNr) const;
    const std::vector<std::string>& TableRelationIdentifiers() const noexcept {
        return fTableRelationIdentifiers;
    }
    TcmTableRelation* SearchFromTableRelation(TcmSearchResult& aSearchResult, int32_t aTableNr) const;
    TcmTableRelation* SearchToTableRelation(TcmSearchResult& aSearchResult, int32_t aTableNr) const;
    TcmTableRelation* IsFromColumn(const TcmTable& aTable, int32_t aColumnNr) const;
    //! Raises when a record of aTable that is about to go is still referenced
    //! by a foreign key of another table (see `Kill`).
    void CheckNotReferenced(const TcmTable& aTable, const TcmRecord& aRecord) const;
    //! The same for an edit that changes the referenced key of aOld to that of aNew.
    void CheckNotReferencedAfterChange(const TcmTable& aTable, const TcmRecord& aOld,
                                       const TcmRecord& aNew) const;
    //! Raises when any record of another table still points into aTable (before emptying it).
    void CheckTableNotReferenced(const TcmTable& aTable) const;
    //! Called by a table just before aRecord leaves it: the kept maps of
    //! referencing records drop it instead of being rebuilt.
    void ReferencingRecordLeaves(const TcmTable& aTable, const TcmRecord& aRecord) const noexcept;
    //! True while deletes must be checked against the foreign keys pointing at them.
    bool ChecksDeletes() const noexcept {
        return CheckDeleteReferences && !fAtomicMode && !fDeleteChecksSuspended;
    }

    // change notification
    void TableUpdated(int32_t aTableNr);
    void StartProcessing() noexcept { ++fDelayedBroadcast; }
    void EndProcessing();
    void CancelProcessing() noexcept { --fDelayedBroadcast; }
    void ForceUpdate();
    void BroadcastDatabaseUp();
    void BroadcastDatabaseDown();
    bool BroadcastEnabled() const noexcept { return fBroadcastEnabled; }

    // undo transactions
    int32_t StartTransaction(std::string_view aTransactionMsg);
    void RollBack();
    void RollBackTo(int32_t aTransactionID);
    void Commit();
    void RenameLastTransaction(std::string_view aName);
    void RenameTransaction(int32_t aID, std::string_view aName);
    void RenumberTransactions(int32_t aTransactionID);
    bool CanPerformUndo() const;
    int32_t Transaction() const noexcept { return fTransaction; }
    const std::vector<std::string>& TransactionMsgs() const noexcept { return fTransactionMsgs; }
    bool RollBackEnabled() const noexcept { return fRollBackEnabled; }
    void SetRollBackEnabled(bool aValue);
    void StartAtomicMode() noexcept { fAtomicMode = true; }
    bool AtomicMode() const noexcept { return fAtomicMode; }

    // settings
    std::string ApplicationName;
    bool ChangedSinceLastSave = false;
    bool DoRestoreOldRecord = true;
    bool SmartDataTypes = false;
    int32_t MaxCharLength = 0;
    int32_t OnDiskStructureVersion = cOnDiskStructureVersion;
    TmOnRetrieveBlobEvent OnRetrieveBlob;
    TmOnRetrieveMemoEvent OnRetrieveMemo;

    //! Checks referential integrity on deletes too (on by default): a record
    //! that a foreign key of another table still points at cannot be removed.
    bool CheckDeleteReferences = true;

protected:
    friend class TcmRollBackList;
    void RollBackLast();
    void LoadContent(TcmStreamReader& aReader, const TcmCustomClassDefinitions* aDefinitions,
                     bool aStructureOnly);
    static std::unique_ptr<TcmDatabase> LoadWith(TcmStreamReader& aReader,
                                                 const TcmCustomClassDefinitions* aCustomClassDefinitions,
                                                 bool aStructureOnly);
    void RebuildTableIdentifiers();
    void RebuildRelationIdentifiers();
    void TransactionStateChanged();

    std::vector<std::unique_ptr<TcmTable>> fTableList;
    std::vector<std::string> fTableIdentifiers;
    std::vector<std::unique_ptr<TcmTableRelation>> fTableRelationList;
    std::vector<std::string> fTableRelationIdentifiers;
    int32_t fTransaction = 0;
    std::vector<std::string> fTransactionMsgs;
    bool fAtomicMode = false;
    bool fRollBackEnabled = true;
    int32_t fDelayedBroadcast = 0;
    bool fBroadcastEnabled = false;
    bool fCommitCalledSinceLastSave = false;
    bool fDeleteChecksSuspended = false;
    //! The referencing records of the foreign keys whose referencing table
    //! has no index over them, by key, built on the first delete check that
    //! needs one and rebuilt after the table changes (memory_database.cpp).
    struct TReferenceMaps;
    mutable std::unique_ptr<TReferenceMaps> fReferenceMaps;
    //! True when a record of aFrom other than aExcept points at aTarget.
    bool IsReferenced(TcmTable& aFrom, const TcmTableRelation& aRelation, const TcmRecord& aTarget,
                      const TcmRecord* aExcept) const;
};

} // namespace vor
