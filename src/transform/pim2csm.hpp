// The conceptual-to-physical run: simple classes become domains, complex
// classes tables, attributes columns, identification, unique and search
// rules indexes, references between classes foreign keys, value and display
// rules generated lookups, and every real table gets a hidden "DATA" view.
//
// Every phase reads the conceptual side and the physical side once, on the
// session's transaction, and walks them together by SyncID: a source row
// without a target is created, a pair is updated when a mapped value
// differs, a target without a source is deleted unless the trafo log marks
// it as generated. The run reads and writes on the engine's own
// transaction, so a phase sees the writes of the phases before it and a
// failure rolls the whole run back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/strings.hpp"
#include "transform/text_builders.hpp"

namespace vor {

class TcTransformations;
class TcTransaction;
class TcQuery;
class TcCachedQuery;
class TcLookupRule;
class TcPIM2CSM_Class;

//! The column values one row is written with, in statement order.
using TRowValues = std::vector<std::pair<std::string, TNullableText>>;

//! Writes rows of one table with statements prepared once for a column list.
class TcRowWriter {
public:
    TcRowWriter(TcTransformations& aTransformations, std::string aTable, std::string aGenerator);
    //! Inserts with a new ID from the generator and returns it.
    int32_t Insert(const TRowValues& aValues);
    //! Inserts with the given ID.
    void InsertAs(int32_t aID, const TRowValues& aValues);
    void Update(int32_t aID, const TRowValues& aValues);

private:
    static void Bind(TcQuery& aQuery, const TRowValues& aValues);
    TcQuery& InsertStatement(const TRowValues& aValues);
    //! The names of the values, the key of their prepared statement.
    static std::string ColumnList(const TRowValues& aValues);
    TcTransformations& fTransformations;
    std::string fTable, fGenerator;
    //! Prepared once per list of columns: callers write a few fixed lists.
    std::map<std::string, std::unique_ptr<TcQuery>> fInserts, fUpdates;
};

class TcPIM2CSM_Attribute {
public:
    TcPIM2CSM_Attribute(TcPIM2CSM_Class* aClass, int32_t aLinkedAttributeSyncID, int32_t aLinkedClassSyncID,
                        int32_t aColumnID, int32_t aSyncID, std::string aIdentifier)
        : fSyncID(aSyncID), fColumnID(aColumnID), fLinkedClassSyncID(aLinkedClassSyncID),
          fLinkedAttributeSyncID(aLinkedAttributeSyncID), fIdentifier(std::move(aIdentifier)),
          fClass(aClass) {}

    int32_t fSyncID, fColumnID, fLinkedClassSyncID, fLinkedAttributeSyncID;
    std::string fIdentifier;
    TcPIM2CSM_Class* fClass;
    TcPIM2CSM_Class* fLinkedClass = nullptr;
    TcPIM2CSM_Attribute* fLinkedAttribute = nullptr;
};

class TcPIM2CSM_Class;
//! The work records of a run under their SyncID.
using TcPIM2CSM_ClassList = std::map<int32_t, std::unique_ptr<TcPIM2CSM_Class>>;

//! What the later phases need about one complex class of the conceptual model.
class TcPIM2CSM_Class {
public:
    TcPIM2CSM_Class(int32_t aSyncID, std::vector<int32_t> aSupertypeSyncIDList, const std::string& aDatatype,
                    const std::string& aRefersToType, int32_t aRefersToSyncID, int32_t aRefersToID,
                    int32_t aIdentifyingAttributeSyncID, const std::string& aIdentifyingAttributeIdentifier,
                    std::string aIdentifier, std::string aType);

    TcPIM2CSM_Attribute& AddAttribute(const std::string& aIdentifier, int32_t aSyncID,
                                      int32_t aLinkedAttributeSyncID, int32_t aLinkedClassSyncID,
                                      int32_t aColumnID);
    void SetRefersTo(const TcPIM2CSM_Class& aClass);
    void SetArtificialKey(const std::string& aIdentifyingAttributeIdentifier,
                          int32_t aIdentifyingAttributeSyncID, int32_t aRefersToSyncID, int32_t aRefersToID);
    std::string GetOrDeriveIdentifyingAttributeIdentifier() const {
        return fArtificialKey ? "ID" : fIdentifyingAttributeIdentifier;
    }
    //! The root of the class's hierarchy (nullptr without supertypes); a
    //! cycle or two roots raise "Could not derive supertype of %s".
    TcPIM2CSM_Class* DeriveSupertype(const TcPIM2CSM_ClassList& aClassList);
    void DeriveLinkedClassAndAttribute(const TcPIM2CSM_ClassList& aClassList);
    TcPIM2CSM_Attribute* FindAttributeBySyncID(int32_t aSyncID) const;
    //! 1-based, -1 when absent.
    int32_t GetSeqNrOfAttribute(int32_t aSyncID) const;
    int32_t GetNextAttributeSeqNr() const { return static_cast<int32_t>(fAttributes.size()) + 1; }
    void UpdateAttributeBySyncID(int32_t aSyncID, int32_t aUpdatedColumnID);

    int32_t fSyncID;
    std::string fIdentifier;
    int32_t fTableID = 0;
    std::string fType;
    std::vector<std::unique_ptr<TcPIM2CSM_Attribute>> fAttributes;
    int32_t fRefersToID = 0;
    int32_t fRefersToSyncID = 0;
    std::string fRefersToType;
    std::string fDataType;
    bool fArtificialKey = false;
    std::string fIdentifyingAttributeIdentifier;
    int32_t fIdentifyingAttributeSyncID = 0;
    TcPIM2CSM_Class* fSupertype = nullptr;
    std::vector<int32_t> fSupertypeSyncIDList;
    bool fLocked = false;
};

//! The values recorded by a class's "GEN.ARTKEY" trafo action.
struct TArtificialKeyAction {
    int32_t ActionID = 0;
    std::string DomainID, DomainSyncID, ColumnID, ColumnSyncID, IndexID;
    bool Exists() const { return !DomainID.empty(); }
};

//! One conceptual-to-physical run; see `TcTransformations::Execute_PIM2CSM`.
class TcPIM2CSMRun {
public:
    explicit TcPIM2CSMRun(TcTransformations& aTransformations);
    ~TcPIM2CSMRun();
    void Execute();
    //! The data-view step alone (the clear operations run it after the script).
    void SyncDataViews();

private:
    void NextPhase();
    void AcceptArtificialKeys();
    void CacheRulesAndLookups();
    void SyncDomains();
    void BuildClassList();
    void SyncTables();
    void SyncArtificialKey(int32_t aTableID, const std::string& aTableName, const TArtificialKeyAction& aKey,
                           const std::string& aClassIdentifier, const std::string& aClassName,
                           int32_t aClassSyncID);
    void DeriveSupertypesAndKeyDomains();
    void LoadAttributeRecords();
    void SyncColumns();
    void SyncIndexes();
    void SyncIndexColumns();
    void SyncForeignKeys();
    void DeleteUnusedLookups();

    TcPIM2CSM_Class& Record(int32_t aSyncID, const std::string& aWhat) const;
    //! The cached query of a value or display rule, made or refreshed, marked as used.
    TcCachedQuery& RuleLookup(TcLookupRule& aRule, const std::string& aIdentifier, bool aIsSystem);
    //! Any other row of the table holding the text in the field (within
    //! the Orv$Table of aScope, -1 for none) gets a temporary one. The
    //! statement runs only when the run knows of a holder: every row of the
    //! phase was read at its start and every write is recorded (Hold).
    void FreeIdentifier(const std::string& aTable, const std::string& aText, int32_t aExceptID,
                        int32_t aScope = -1, const std::string& aField = "Identifier");
    void Hold(const std::string& aTable, const std::string& aText, int32_t aID, int32_t aScope = -1,
              const std::string& aField = "Identifier");
    void ReadGeneratedIDs();
    //! A foreign key of the physical model that refers to a column with a
    //! unique index of its own: one brought in from a schema that refers to
    //! a unique column other than the key. Read once, by base column.
    struct TUniqueReference {
        int32_t RefTable = 0, RefColumn = 0;
    };
    const TUniqueReference* UniqueReferenceOf(int32_t aBaseColumnID);

    TcTransformations& T;
    //! The engine's reading transaction: its own one during the run.
    TcTransaction& fTAS;
    TcTransaction& fTAM;
    TcPIM2CSM_ClassList fClasses;
    std::vector<int32_t> fGeneratedDomains, fGeneratedColumns, fGeneratedIndexes;
    std::map<int32_t, std::unique_ptr<TcCachedQuery>> fCachedQueries;
    std::map<int32_t, std::unique_ptr<TcLookupRule>> fLookupRules;
    std::map<int32_t, TArtificialKeyAction> fArtificialKeys;
    //! (table, scope, field, text) -> the row holding it, as far as the run knows.
    std::map<std::tuple<std::string, int32_t, std::string, std::string>, int32_t> fHolders;
    std::optional<std::map<int32_t, TUniqueReference>> fUniqueReferences;
};

} // namespace vor
