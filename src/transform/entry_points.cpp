// The operations of the engine that the transformation window and the
// developer tools run: each is one unit of work over the two transactions,
// logged under its title, committed as a whole at the end or rolled back as
// a whole when any step fails.
#include <algorithm>

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/name_generation.hpp"
#include "transform/transformations.hpp"

namespace vor {

void TcTransformations::RunOperation(const std::string& aTitle, bool aClears,
                                     const std::function<void()>& aSteps) {
    SetCacheIsDirty(aClears);
    fTAS->CommitRetaining();
    fTAM->CommitRetaining();
    AddToLog(aTitle);
    IncIndent();
    ShowOutOfSyncWarning = !aClears;
    ResetQueryCounter();
    try {
        // every step reads what the steps before it wrote; nothing is
        // committed before the operation has run to its end
        TcOwnReadsScope ownReads(*this);
        aSteps();
    } catch (const Exception& e) {
        AddToLogFmt("*** Fatal: %s ***", {e.Message()});
        DecIndent();
        AddToLog("Rollback performed");
        fTAS->RollbackRetaining();
        fTAM->RollbackRetaining();
        throw;
    } catch (const std::exception& e) {
        AddToLogFmt("*** Fatal: %s ***", {std::string(e.what())});
        DecIndent();
        AddToLog("Rollback performed");
        fTAS->RollbackRetaining();
        fTAM->RollbackRetaining();
        throw;
    }
    DecIndent();
    AddToLog("Commit performed");
    fTAS->CommitRetaining();
    fTAM->CommitRetaining();
}

void TcTransformations::ForwardEngineering(bool aSketchMode) {
    RunOperation("Forward Engineering", false, [&] {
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
                const size_t end =
                    std::min(DatabaseScriptFolder.find(';', start), DatabaseScriptFolder.size());
                builder.ScanFolder(DatabaseScriptFolder.substr(start, end - start), first);
                start = end + 1;
            }
        }
        Execute_DB2CSM(aSystemOnly);
        Execute_CSM2PIM(aSystemOnly);
        UpdateRuntimeCacheWhenScriptIsEmpty();
    });
}

void TcTransformations::ReverseForwardEngineering() {
    RunOperation("Reverse and Forward Engineering", false, [&] {
        Execute_DB2CSM(false);
        Execute_CSM2PIM(false);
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
        Exec("UPDATE Orv$Table SET    FullTableScanAllowed = 'Y',    IsLookup = 'Y' WHERE    IsSystem = 'Y' "
             "AND    "
             "(FullTableScanAllowed = 'N' OR     IsLookup = 'N') AND    SyncID IN (SELECT SyncID             "
             "  FROM "
             "Orv$Class               WHERE IsSystem = 'Y' AND                     IsLookup = 'Y') ");
        Execute_PIM2CSM(false);
        Execute_CSM2DB();
        Execute_DeriveDefaults();
        UpdateRuntimeCacheWhenScriptIsEmpty();
    });
}

void TcTransformations::Execute_DeriveDefaults() {
    SourceModelName.clear();
    TargetModelName.clear();
    AddToLog("Deriving default for the PSM");
    IncIndent();
    DecIndent();
}

void TcTransformations::UpdateRuntimeCacheWhenScriptIsEmpty() {
    if (fScript.Text().empty() && !SuppressCreateCache) Execute_UpdateRuntimeCache();
}

void TcTransformations::Execute_UpdateRuntimeCache() {
    SourceModelName.clear();
    TargetModelName.clear();
    AddToLog("Updating runtime cache of the PSM");
    IncIndent();
    // the rebuild belongs to the caller (the desktop's progress window); without one the flag stays
    if (OnUpdateRuntimeCache) {
        OnUpdateRuntimeCache();
        SetCacheIsDirty(false);
    }
    DecIndent();
}

} // namespace vor
