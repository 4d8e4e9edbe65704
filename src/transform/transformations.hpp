// `TcTransformations`: the transformation engine of one run. It keeps the
// conceptual model (Orv$Class, Orv$Attribute, Orv$Rule, ...), the physical
// model (Orv$Domain, Orv$Table, Orv$Column, Orv$Index, Orv$ForeignKey,
// Orv$CachedQuery, ...) and the Firebird schema in step. Physical rows carry
// the SyncID of their conceptual rows; physical rows meet database objects
// through SyncIdentifier, the name the object has in the database now.
//
// It reads on the caller's transaction and writes on its own (the base
// class); every statement it runs counts one step of the query counter. The
// trafo log (Orv$TrafoAction, Orv$TrafoActionData) remembers what the
// engine generated itself, so later runs recognise it.
//
// This file holds the core shared by every direction, the delete cascades
// of both models (delete_cascades.cpp), the name rules (name_generation.cpp)
// and the physical-model-to-database script (catalogue_reader.cpp, csm2db.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "transform/base_transformation.hpp"
#include "transform/name_generation.hpp"
#include "transform/text_builders.hpp"

namespace vor {

class TcQuery;
class TcfsDatabase;
class TcfsTable;
class TcfsDomain;

//! The statements the engine prepares once per run.
enum class TTrafoStatement {
    CSM_GetNextSeqNrForColumn,
    CreateTrafo,
    CreateTrafoData,
    SelectTrafosForTableBySyncID,
    SelectTrafosForColumnByID,
    CheckSimpleClassExistence,
    CheckAttributeExistence,
    CSM_CreateCachedQuery,
    CSM_UpdateCachedQuery,
    CSM_CreateCachedQueryFixedRow,
    PIM_CreateRule,
    PIM_UpdateRule,
    PIM_CreateRuleValue,
};
constexpr int cTrafoStatementCount = 13;

class TcTransformations : public TcBaseTransformation {
public:
    TcTransformations(TcTransaction& aTA, TcBaseSession& aSession);
    TcTransformations(TcTransaction& aTA, int32_t aMetaVersion);
    ~TcTransformations() override;

    //! The prepared statement of that kind, made on first use on its
    //! transaction (reads on TAS, writes on TAM) with its parameters cleared.
    TcQuery& Statement(TTrafoStatement aKind);

    // ---- trafo log -------------------------------------------------------
    //! aParams holds name, value, name, value ...
    void CreateTrafo(const std::string& aTrafoType, const std::string& aActionType,
                     const std::vector<std::string>& aParams);
    void DeleteTrafosOfTable(int32_t aClassSyncID);
    void DeleteTrafosOfColumn(int32_t aColumnID);
    void DeleteTrafo(int32_t aActionID);

    // ---- out of sync -------------------------------------------------------
    //! Asked a question, true for Yes; unset: the session's confirmation, or
    //! (without a session) Yes, which cancels.
    std::function<bool(const std::string& aQuestion)> OnConfirm;
    bool ShowOutOfSyncWarning = true;
    std::string SourceModelName, TargetModelName;
    //! Asks once per run whether rows without a source key may be deleted;
    //! any answer but No aborts the run silently.
    void ConfirmOutOfSync(const std::string& aWhat);
    //! Kept as an entry point; the format limit is applied by the script writer.
    void CheckFirebirdDatabaseFormats() {}

    // ---- descriptions and mappings ------------------------------------------
    std::string DescribeRule(int32_t aRuleID);
    std::string DescribeIndex(int32_t aIndexID);
    std::string DescribeIndexByName(int32_t aIndexID);
    int32_t GetNextColumnSeqNr(int32_t aTableID);

    struct TClassCodes {
        std::string ORWIndicator, Datatype;
    };
    static TClassCodes ConvertDomainToClassCodes(const std::string& aRequired,
                                                 const std::string& aRequiredWarning,
                                                 const std::string& aDatatype);
    struct TColumnToAttributeInput {
        TNullableInt ComplexClassID, LinkedComplexClassID, OriginalComplexClassID, SimpleClassID;
        std::string ForeignKeyIdentifier, LinkedForeignKeyIdentifier, Required, RequiredWarning;
    };
    struct TAttributeCodes {
        std::string RefersToType;
        TNullableInt RefersTo;
        std::string RefersToIdentifier, ORWIndicator;
    };
    static TAttributeCodes ConvertColumnToAttributeCodes(const TColumnToAttributeInput& aColumn);
    static std::string ConvertIndexToRuleType(const std::string& aPrimary, const std::string& aUnique);
    static std::string ConvertCachedQueryTypeToLookupruleType(const std::string& aCachedQueryType);
    struct TIndexOfRule {
        bool Unique, Primary;
        std::string Identifier;
    };
    //! The index of an identification ("I"), unique ("U") or search ("S")
    //! rule; aNoPrimaryKey for a class with an artificial key or a virtual table.
    static TIndexOfRule ConvertRuleToIndex(int32_t aRuleSyncID, const std::string& aRuleType,
                                           bool aNoPrimaryKey, const std::string& aClassIdentifier);

    // ---- delete cascades (delete_cascades.cpp) ---------------------------------
    void DeleteAttributeType(int32_t aClassID, const std::string& aName);
    void DeleteClass(int32_t aClassID, int32_t aClassSyncID, const std::string& aName);
    void DeleteAttribute(int32_t aAttributeID, const std::string& aName);
    void DeleteRule(int32_t aRuleID);
    void DeleteRuleAttribute(int32_t aRuleID, int32_t aRuleAttributeID, const std::string& aAttributeName);
    void DeleteDomain(int32_t aDomainID, const std::string& aName);
    void DeleteTable(int32_t aTableID, int32_t aClassSyncID, const std::string& aIdentifier);
    //! aKept: the sorted IDs of generated columns kept from deletion (may be
    //! null); the deleted columns leave it. Names empty: no log line.
    void DeleteColumn(int32_t aColumnID, const std::string& aTableIdentifier, std::vector<int32_t>* aKept,
                      const std::string& aColumnIdentifier);
    void DeleteColumnRows(int32_t aColumnID);
    void UnlinkColumns(std::vector<int32_t>* aKept, int32_t aColumnID, int32_t aPartnerID);
    void DeleteIndex(int32_t aIndexID);
    void DeleteIndexColumn(int32_t aIndexID, int32_t aColumnID, const std::string& aColumnIdentifier,
                           int32_t aIndexColumnID);
    void DeleteForeignKey(int32_t aForeignKeyID, const std::string& aBaseTable,
                          const std::string& aBaseColumn, const std::string& aRefTable,
                          const std::string& aRefColumn);

    // ---- names ------------------------------------------------------------------
    void PrepareIdentifierToName();
    void PrepareReservedKeywords();
    bool IsReservedKeyword(const std::string& aIdentifier);
    std::string IdentifierToName(const std::string& aIdentifier, bool aUseSynonyms, bool aUseAbbreviations);
    std::string DomainIdentifierToName(const std::string& aIdentifier) {
        return IdentifierToName(aIdentifier, false, false);
    }
    std::string TableIdentifierToName(const std::string& aIdentifier) {
        return IdentifierToName(aIdentifier, true, false);
    }
    std::string TableIdentifierToPluralName(const std::string& aIdentifier) {
        return IdentifierToName(aIdentifier, true, false);
    }
    std::string ColumnIdentifierToName(const std::string& aIdentifier) {
        return IdentifierToName(aIdentifier, true, false);
    }
    std::string ColumnIdentifierToShortName(const std::string& aIdentifier) {
        return IdentifierToName(aIdentifier, true, true);
    }
    //! ";"-separated folders whose SQL files feed the dictionary builder.
    std::string DatabaseScriptFolder;

    // ---- operations (entry_points.cpp): each one unit of work ----------------------
    //! A caller that runs the script itself within the same unit of work: an
    //! operation that succeeds leaves both transactions open, and the caller
    //! commits them after the script has run, or rolls them back.
    bool LeaveOpenAtEnd = false;
    //! Conceptual model to physical model to database script.
    void ForwardEngineering(bool aSketchMode);
    //! Database to physical model to conceptual model (no script).
    void ReverseEngineering(bool aSystemOnly);
    //! Reverse engineering, then forward engineering of the whole database.
    void ReverseForwardEngineering();
    //! Brings models of older databases up to the current conventions.
    void PatchOldDatabase();
    //! The physical model emptied of its application part, then the script that drops it.
    void ClearCSM_CSM2DB();
    //! The conceptual model emptied of its application part, then physical model and script follow.
    void ClearPIMCSMDB();
    void Execute_PatchModels();
    void Execute_ClearCSM();
    void Execute_ClearPIM();
    //! The first two columns are a unique CODE/ID/NAAM/NAME and a unique NAME/NAAM/DESCRIPTION/... column.
    bool LooksLikeLookupTable(int32_t aTableID);
    //! The hidden "DATA" views follow the real tables (meta version above 17).
    void SyncDataViews();
    void Execute_DeriveDefaults();
    //! Rebuilds the run-time cache through OnUpdateRuntimeCache; without one the cache stays dirty.
    void Execute_UpdateRuntimeCache();
    std::function<void()> OnUpdateRuntimeCache;

    // ---- conceptual to physical model (pim2csm.cpp, pim2csm_columns.cpp) -----------
    //! Brings the physical model to the conceptual model (model 1); in
    //! sketch mode missing information takes its fallback.
    void Execute_PIM2CSM(bool aSketchMode);
    //! Artificial keys are accepted without asking (the user setting
    //! TRANSFORMATIONS.ACCEPTARTIFICIALEKEY of a session does the same).
    bool AcceptArtificialKeys = false;

    // ---- reverse engineering (db2csm.cpp, csm2pim.cpp) -----------------------------
    //! The physical model made an image of the database's schema; with
    //! aSystemOnly only the system part (ORV$, ODB$ names and IsSystem rows).
    void Execute_DB2CSM(bool aSystemOnly);
    //! Reverse engineering leaves the system part (ORV$, ODB$ names, IsSystem
    //! rows and the database's own domains of system columns) out.
    bool ApplicationOnly = false;
    //! The conceptual model (model 1) made to follow the physical model.
    void Execute_CSM2PIM(bool aSystemOnly);
    //! Any other row of the table holding the text in aField ("Identifier" or
    //! "Name") gets a temporary identifier (a GUID text for a name); with
    //! aScopeTableID >= 0 only rows of that Orv$Table are looked at.
    void FreeModelIdentifier(const std::string& aTable, const std::string& aIdentifier, int32_t aExceptID,
                             int32_t aScopeTableID = -1, const std::string& aField = "Identifier");

    // ---- physical model to database (catalogue_reader.cpp, csm2db.cpp) ------------
    //! Writes into `Script` the script that brings the database's schema to
    //! the physical model; nothing is executed and no model row is changed.
    void Execute_CSM2DB();
    //! The catalogue read into a new schema picture (the first phase).
    std::unique_ptr<TcfsDatabase> ReadCatalogue();
    //! The second phase: the physical model compared with the picture, the
    //! picture's DDL and checks assembled into `Script`.
    void CompareAndWriteScript(TcfsDatabase& aPicture);
    //! Tables and domains of the system (ORV$, ODB$) that the physical model
    //! does not hold are left alone by the script.
    static bool LeftAlone(const TcfsTable& aTable);
    static bool LeftAlone(const TcfsDomain& aDomain);
    //! The derived query texts of business rules and their trigger conditions.
    void SyncDerivedRuleSQL();
    //! The database triggers ORV$RULEDBTRIGGER_n of the business rules, into the picture's script.
    void SyncBusinessRuleTriggers(TcfsDatabase& aPicture);

private:
    //! The frame of every operation: commit, log, run, commit (or log the
    //! failure, roll both transactions back and raise again).
    void RunOperation(const std::string& aTitle, bool aClears, const std::function<void()>& aSteps);
    void UpdateRuntimeCacheWhenScriptIsEmpty();
    //! Deletes the trafo actions the select finds for the value.
    void DeleteTrafosFound(TTrafoStatement aSelect, const char* aParam, int32_t aValue);
    //! Runs a statement on TAM after one step of the query counter.
    void Exec(const std::string& aSQL, std::initializer_list<int32_t> aIDs = {});
    //! The integers of the first column of a query on TAS.
    std::vector<int32_t> IDs(const std::string& aSQL, std::initializer_list<int32_t> aIDs = {});
    std::string Describe(int32_t aID, bool aRule, bool aByName);
    void SyncDomains(TcfsDatabase& aPicture);
    void SyncTables(TcfsDatabase& aPicture);
    void SyncColumns(TcfsDatabase& aPicture);
    void SyncColumnOrder(TcfsDatabase& aPicture);
    void ResetRelationFormats(TcfsDatabase& aPicture);
    void RecreateDisabledKeys(TcfsDatabase& aPicture);
    void SyncIndexes(TcfsDatabase& aPicture);
    void SyncForeignKeys(TcfsDatabase& aPicture);
    void DropMarkedDomains(TcfsDatabase& aPicture);
    void AssembleScript(TcfsDatabase& aPicture);
    void BeginStage(const std::string& aTitle);
    void EndStage() { DecIndent(); }

    std::unique_ptr<TcQuery> fStatements[cTrafoStatementCount];
    //! The renaming statements of FreeModelIdentifier, one per table, field and scope (a handful).
    std::map<std::string, std::unique_ptr<TcQuery>> fFreeStatements;
    std::unique_ptr<TcWordPairList> fAbbreviations, fSynonyms, fCorrectWordCases;
    std::unique_ptr<TStringList> fReservedKeywords;
    bool fIdentifierToName_Prepared = false;
    bool fReservedKeywords_Prepared = false;
};

//! The relation-format limit of Firebird: a table with more formats than
//! this is recreated before anything else.
constexpr int32_t cMaxRelationFormats = 205;

} // namespace vor
