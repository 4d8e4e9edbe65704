// The operations of the engine that the transformation window and the
// developer tools run: each is one unit of work over the two transactions,
// logged under its title, committed as a whole at the end or rolled back as
// a whole when any step fails.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/metadata_sync.hpp"
#include "transform/name_generation.hpp"
#include "transform/pim2csm.hpp"
#include "transform/transformations.hpp"

namespace vor {

// Runs a chosen chain of transformation steps over fTAS and fTAM, with one shared frame for
// logging, commit and failure. Each public operation hands its steps to RunOperation as a lambda;
// the frame settles what was pending, runs the steps so that they see each other's uncommitted
// rows, and then commits or rolls back both transactions together. The order inside a lambda
// matters, because a later step works from the rows an earlier one left. The Execute_ methods
// defined below contain no commit of their own, so they rely on being run inside this frame.
void TcTransformations::RunOperation(const std::string& aTitle, bool aClears,
                                     const std::function<void()>& aSteps) {
    // An operation that clears starts with the cache flagged as dirty. The others start with the
    // flag down, and a step such as Execute_ClearCSM may still raise it.
    SetCacheIsDirty(aClears);
    // Settles what was pending on both transactions, so that a rollback below undoes this
    // operation and nothing done before it. The retaining form keeps the transaction context open
    // for the steps.
    fTAS->CommitRetaining();
    fTAM->CommitRetaining();
    AddToLog(aTitle);
    IncIndent();
    // The two clearing operations pass true for aClears and so run without the out-of-sync
    // warning.
    ShowOutOfSyncWarning = !aClears;
    ResetQueryCounter();
    try {
        // every step reads what the steps before it wrote; nothing is
        // committed before the operation has run to its end
        TcOwnReadsScope ownReads(*this);
        aSteps();
    } catch (const Exception& e) {
        // Logged before the indent is taken back, so the failure stands among the lines of the
        // steps and the rollback line stands level with the title.
        AddToLogFmt("*** Fatal: %s ***", {e.Message()});
        DecIndent();
        AddToLog("Rollback performed");
        fTAS->RollbackRetaining();
        fTAM->RollbackRetaining();
        // Passes the same exception on after both rollbacks, so the caller learns of the failure
        // while neither transaction holds half of the work.
        throw;
    } catch (const std::exception& e) {
        // The same handling for standard exceptions, whose text comes from what() instead of
        // Message(). Keep the two branches alike.
        AddToLogFmt("*** Fatal: %s ***", {std::string(e.what())});
        DecIndent();
        AddToLog("Rollback performed");
        fTAS->RollbackRetaining();
        fTAM->RollbackRetaining();
        throw;
    }
    DecIndent();
    // With LeaveOpenAtEnd set, the work stays uncommitted in both transactions, and ending them
    // falls to the code that set it.
    if (LeaveOpenAtEnd) return;
    AddToLog("Commit performed");
    fTAS->CommitRetaining();
    fTAM->CommitRetaining();
}

void TcTransformations::ForwardEngineering(bool aSketchMode) {
    RunOperation("Forward Engineering", false, [&] {
        // Stands before the model steps, so a failure here ends the operation before they have
        // changed anything.
        CheckFirebirdDatabaseFormats();
        Execute_PIM2CSM(aSketchMode);
        Execute_CSM2DB();
        Execute_DeriveDefaults();
    });
}

void TcTransformations::ReverseEngineering(bool aSystemOnly) {
    RunOperation("Reverse Engineering", false, [&] {
        if (!DatabaseScriptFolder.empty()) {
            TcDictionaryBuilder builder(*fTAM);
            size_t start = 0;
            for (bool first = true; start <= DatabaseScriptFolder.size(); first = false) {
                // find gives npos for the last part, and min turns that into the text's size. For
                // "a;b" the passes take 0 to 1 and then 2 to 3; start becomes 4, which is past the
                // size of 3, and the loop ends.
                const size_t end =
                    std::min(DatabaseScriptFolder.find(';', start), DatabaseScriptFolder.size());
                // The flag is true for the first folder alone, so the builder can tell the start
                // of a scan from its continuation.
                builder.ScanFolder(DatabaseScriptFolder.substr(start, end - start), first);
                start = end + 1;
            }
        }
        // The scan above comes first and writes through fTAM. Execute_CSM2PIM follows because it
        // takes over what Execute_DB2CSM has just read in.
        Execute_DB2CSM(aSystemOnly);
        Execute_CSM2PIM(aSystemOnly);
        UpdateRuntimeCacheWhenScriptIsEmpty();
    });
}

void TcTransformations::ReverseForwardEngineering() {
    RunOperation("Reverse and Forward Engineering", false, [&] {
        Execute_DB2CSM(false);
        Execute_CSM2PIM(false);
        // Runs after the reverse steps, so that system classes they have just written are marked
        // too. The condition on IsLookup limits the update to rows that still need it, which makes
        // a second run change nothing.
        Exec(
            "UPDATE Orv$Class SET    IsLookup = 'Y' WHERE    IsLookup = 'N'  AND    IsSystem = 'Y' AND    "
            "Identifier "
            "IN    ('ORV$CACHEDQUERYTYPE', 'ORV$CLASSTYPE', 'ORV$CLUSTER', 'ORV$DATATYPE', "
            "'ORV$DEVICE','ORV$DEVICETYPE',     'ORV$DIAGRAMTYPE', 'ORV$DOCUMENTTYPE', 'ORV$FILTEROPERATOR', "
            "'ORV$LANGUAGE', 'ORV$LOCATION', 'ORV$MAILRECIPIENTSTATUS',     'ORV$MODEL', "
            "'ORV$NAMEGENERATIONRULETYPE', 'ORV$ORW_INDICATOR', 'ORV$PAGETYPE', 'ORV$PAPERTYPE', "
            "'ORV$PERMISSION', "
            "'ORV$PROCESSQUERYTYPE',     'ORV$ROLE', 'ORV$RULETYPE', 'ORV$TRAFOACTIONTYPE','ORV$TRAFOTYPE', "
            "'ORV$USER', 'ORV$VIEWCATEGORY','ORV$VIEWTYPE', 'ORV$MODULE',     'ORV$RULEENFORCEMENT', "
            "'ORV$RULEDATABASETRIGGERTYPE', 'ORV$TRAFOIGNORERELATION'); ");
        // Carries the mark from the classes to their tables through the shared SyncID, so it must
        // follow the update of Orv$Class. A table is touched when either of its two flags is still
        // 'N'.
        Exec("UPDATE Orv$Table SET    FullTableScanAllowed = 'Y',    IsLookup = 'Y' WHERE    IsSystem = 'Y' "
             "AND    "
             "(FullTableScanAllowed = 'N' OR     IsLookup = 'N') AND    SyncID IN (SELECT SyncID             "
             "  FROM "
             "Orv$Class               WHERE IsSystem = 'Y' AND                     IsLookup = 'Y') ");
        // The way back to the database starts only now, so it works from the lookup flags set
        // above.
        Execute_PIM2CSM(false);
        Execute_CSM2DB();
        Execute_DeriveDefaults();
        UpdateRuntimeCacheWhenScriptIsEmpty();
    });
}

void TcTransformations::PatchOldDatabase() {
    RunOperation("Patching models", false, [&] { Execute_PatchModels(); });
}

void TcTransformations::ClearCSM_CSM2DB() {
    RunOperation("Clearing CSM", true, [&] {
        // Empties the model first and then brings the database in line with it. Execute_ClearCSM
        // removes application objects only, so the system tables and domains stay.
        Execute_ClearCSM();
        Execute_CSM2DB();
        SyncDataViews();
    });
}

void TcTransformations::ClearPIMCSMDB() {
    RunOperation("Clearing CSM", true, [&] {
        Execute_ClearPIM();
        // Passes the emptied class model on to the next level before Execute_CSM2DB takes it to
        // the database. Swapping the two would leave the database step working from the old
        // tables.
        Execute_PIM2CSM(false);
        Execute_CSM2DB();
        SyncDataViews();
    });
}

void TcTransformations::Execute_PatchModels() {
    SourceModelName.clear();
    TargetModelName.clear();
    AddToLog("Patching models");
    IncIndent();
    AddToLog("Patching Calculated in background");
    struct TColumn {
        int32_t ID;
        bool HasCustom;
    };
    // The IDs are gathered before the first write, so the updates cannot disturb the cursor that
    // is being read.
    std::vector<TColumn> columns;
    IncQueryCounter();
    for (auto q = fTAS->ExecQry(
             "SELECT C.ID, CC.ID CustomColumnID FROM Orv$Column C LEFT OUTER JOIN Orv$CustomColumn "
             "CC ON CC.ID=C.ID WHERE Identifier IN ('ID', 'DATUMTIJD_INVOER', "
             "'DATUMTIJD_WIJZIGING', 'DATETIME_INSERTION', 'DATETIME_CREATION', "
             "'DATETIME_MODIFICATION')");
         !q->Eof(); q->Next())
        columns.push_back({q->Fields(0).AsInteger(), !q->Fields(1).IsNull()});
    // The outer join left CustomColumnID null where a column has no Orv$CustomColumn row yet. Such
    // a column gets an insert, the others an update, so an existing row keeps its remaining
    // fields.
    for (const TColumn& column : columns)
        Exec(column.HasCustom ? "UPDATE Orv$CustomColumn SET CalculatedInBackground='Y' WHERE ID=%d"
                              : "INSERT INTO Orv$CustomColumn (ID, CalculatedInBackground) VALUES (%d, 'Y')",
             {column.ID});
    AddToLog("Patching Edit formats");
    Exec("UPDATE Orv$Domain SET EditFormat='*!' WHERE Identifier='ORV$IDENTIFIER'");
    AddToLog("Patching Lookup tag");
    // Gathered first as well, because LooksLikeLookupTable runs a query of its own for each table.
    std::vector<std::pair<int32_t, int32_t>> tables;
    IncQueryCounter();
    for (auto q = fTAS->ExecQry("SELECT ID, SyncID  FROM Orv$Table "); !q->Eof(); q->Next())
        tables.emplace_back(q->Fields(0).AsInteger(), q->Fields(1).IsNull() ? 0 : q->Fields(1).AsInteger());
    // A null SyncID was stored as 0 and is skipped, since there is no class to find by it. The
    // test on 0 comes first and so saves the query for such tables.
    for (const auto& [id, syncID] : tables)
        if (syncID != 0 && LooksLikeLookupTable(id))
            Exec("UPDATE Orv$Class SET IsLookup='Y' WHERE SyncID=%d", {syncID});
    DecIndent();
}

// Splits the question in two: LookupCandidateColumns reads the table's columns from the database,
// and LooksLikeLookupColumns judges them without further access. Hence the count of one query.
bool TcTransformations::LooksLikeLookupTable(int32_t aTableID) {
    IncQueryCounter();
    return LooksLikeLookupColumns(LookupCandidateColumns(*fTAS, aTableID));
}

void TcTransformations::Execute_ClearCSM() {
    SourceModelName.clear();
    TargetModelName.clear();
    AddToLog("Clearing CSM");
    IncIndent();
    struct TRow {
        int32_t ID, SyncID;
        std::string Identifier;
    };
    // Returns a complete list rather than an open cursor, because the loops below delete from the
    // very tables that are read here. A null SyncID becomes 0.
    auto rows = [&](const char* aSQL) {
        std::vector<TRow> result;
        IncQueryCounter();
        for (auto q = fTAS->ExecQry(aSQL); !q->Eof(); q->Next())
            result.push_back({q->Fields(0).AsInteger(), q->Fields(1).IsNull() ? 0 : q->Fields(1).AsInteger(),
                              Trim(q->Fields(2).AsString())});
        return result;
    };
    // Tables go before domains, since their columns refer to domains through
    // Orv$Column.Orv$Domain.
    for (const TRow& table :
         rows("SELECT    ID, SyncID, Identifier FROM    Orv$Table WHERE    IsSystem='N' ORDER BY  "
              "  SyncIdentifier "))
        DeleteTable(table.ID, table.SyncID, table.Identifier);
    for (const TRow& domain :
         rows("SELECT    ID, SyncID, Identifier FROM    Orv$Domain WHERE    IsSystem='N' ORDER "
              "BY    SyncIdentifier "))
        DeleteDomain(domain.ID, domain.Identifier);
    for (int32_t id :
         IDs("SELECT    ID FROM    Orv$CachedQuery WHERE    IsSystem='N' AND    IsGenerated = 'Y' ")) {
        // The fixed rows refer to the cached query, so they are deleted before it.
        Exec("DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery=%d", {id});
        Exec("DELETE FROM Orv$CachedQuery WHERE ID=%d", {id});
    }
    DecIndent();
    SetCacheDirty();
}

void TcTransformations::Execute_ClearPIM() {
    SourceModelName.clear();
    TargetModelName.clear();
    AddToLog("Clearing PIM");
    IncIndent();
    struct TRow {
        int32_t ID, SyncID;
        std::string Name;
    };
    // Both lists are filled before the first deletion, so types are chosen from the model as it
    // stood at the start.
    std::vector<TRow> classes, types;
    IncQueryCounter();
    for (auto q = fTAS->ExecQry("SELECT    ID, SyncID, Name FROM    Orv$Class WHERE    Type_ = 'C' AND    "
                                "IsSystem='N' ORDER BY    SyncID ");
         !q->Eof(); q->Next())
        classes.push_back({q->Fields(0).AsInteger(), q->Fields(1).AsInteger(), q->Fields(2).AsString()});
    IncQueryCounter();
    for (auto q = fTAS->ExecQry("SELECT    ID, SyncID, Name FROM    Orv$Class WHERE    Type_ = 'S' AND    "
                                "IsSystem='N' ORDER BY    SyncID ");
         !q->Eof(); q->Next())
        types.push_back({q->Fields(0).AsInteger(), q->Fields(1).AsInteger(), q->Fields(2).AsString()});
    // Classes ('C') go before the types ('S'), so that the attributes using a type are gone before
    // the type itself.
    for (const TRow& each : classes)
        DeleteClass(each.ID, each.SyncID, each.Name);
    for (const TRow& each : types)
        DeleteAttributeType(each.ID, each.Name);
    // Tables, columns and domains may still point to a generated query. The statements run in
    // array order for each ID: three clear those references, the fourth removes the fixed rows,
    // and the last can then delete the query.
    for (int32_t id :
         IDs("SELECT    ID FROM    Orv$CachedQuery WHERE    IsSystem='N' AND    IsGenerated = 'Y' "))
        for (const char* sql : {"UPDATE Orv$Table SET Orv$CachedQuery = NULL WHERE Orv$CachedQuery=%d",
                                "UPDATE Orv$Column SET Orv$CachedQuery = NULL WHERE Orv$CachedQuery=%d",
                                "UPDATE Orv$Domain SET Orv$CachedQuery = NULL WHERE Orv$CachedQuery=%d",
                                "DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery=%d",
                                "DELETE FROM Orv$CachedQuery WHERE ID=%d"})
            Exec(sql, {id});
    DecIndent();
    SetCacheDirty();
}

void TcTransformations::Execute_DeriveDefaults() {
    SourceModelName.clear();
    TargetModelName.clear();
    AddToLog("Deriving default for the PSM");
    IncIndent();
    DecIndent();
}

void TcTransformations::UpdateRuntimeCacheWhenScriptIsEmpty() {
    // Text left in fScript, or SuppressCreateCache, keeps the cache from being rebuilt at this
    // point.
    if (fScript.Text().empty() && !SuppressCreateCache) Execute_UpdateRuntimeCache();
}

void TcTransformations::Execute_UpdateRuntimeCache() {
    SourceModelName.clear();
    TargetModelName.clear();
    AddToLog("Updating runtime cache of the PSM");
    IncIndent();
    // the rebuild belongs to the caller (the desktop's progress window); without one the flag stays
    if (OnUpdateRuntimeCache) {
        // The flag is lowered only after the callback has returned, so an exception from it leaves
        // the cache marked as dirty.
        OnUpdateRuntimeCache();
        SetCacheIsDirty(false);
    }
    DecIndent();
}

void TcTransformations::SyncDataViews() {
    // Data views are synchronised from metadata version 18 on; with an older version the call does
    // nothing.
    if (MetaVersion() > 17) TcPIM2CSMRun(*this).SyncDataViews();
}

} // namespace vor
