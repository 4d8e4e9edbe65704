/*
 * Rebuilds the generated rows of Orv$RolePermission from joins over the process or the workflow
 * tables. Each Execute deletes the flagged rows, walks its role and permission pairs through
 * GeneratePair and reports the change to the cache database last. NrSteps stores fStepSize, which
 * Execute uses for its progress, so it has to run first.
 */
#include "platform/workflow/role_permissions.hpp"

#include "db/query.hpp"
#include "db/transaction.hpp"

namespace vor {

void TcRolePermissionAlgorithm::DeleteGeneratedRows() {
    Transaction().ExecSQL("DELETE FROM Orv$RolePermission WHERE IsGenerated='Y'");
}

// The lookup ignores IsGenerated, so a row made by hand also blocks a generated one. It absorbs
// repeats as well: the process query has no DISTINCT, and a pair reached through two processes is
// inserted by the first call and found by the second.
void TcRolePermissionAlgorithm::GeneratePair(int32_t aRole, int32_t aPermission, bool aPermissionIsNull) {
    if (aPermissionIsNull) return;
    std::unique_ptr<TcQuery> lFind = Transaction().CreateQry(
        "SELECT ID FROM Orv$RolePermission WHERE Orv$Role=:Orv$Role AND Orv$Permission=:Orv$Permission");
    lFind->ParamByName("Orv$Role").SetAsInteger(aRole);
    lFind->ParamByName("Orv$Permission").SetAsInteger(aPermission);
    lFind->Open();
    if (!lFind->Eof()) return;
    std::unique_ptr<TcQuery> lInsert =
        Transaction().CreateQry("INSERT INTO Orv$RolePermission (Orv$Role, Orv$Permission, IsGenerated) "
                                "VALUES (:Orv$role, :Orv$Permission, "
                                "'Y')");
    lInsert->ParamByName("Orv$role").SetAsInteger(aRole);
    lInsert->ParamByName("Orv$Permission").SetAsInteger(aPermission);
    lInsert->Execute();
}

int32_t TcUpdateProcesses::NrSteps() {
    std::unique_ptr<TcQuery> lCount = Transaction().ExecQry("SELECT Count(*) FROM RDB$RELATION_FIELDS");
    // A fifth of the field count serves as one unit: 1203 fields give 240 and a total of 1200.
    // Below five fields the maximum keeps the unit at 1 and the total at 5.
    fStepSize = std::max(1, lCount->Fields(0).AsInteger() / 5);
    return fStepSize * 5;
}

std::string TcUpdateProcesses::Title() {
    return fDevelopmentMode ? "Updating processes." : "Processing and distributing changes";
}

void TcUpdateProcesses::Execute(TShiftState) {
    DeleteGeneratedRows();
    for (auto lPairs = Transaction().ExecQry(
             "SELECT    PR.Orv$Role, V.Orv$Permission FROM    Orv$Process P    JOIN Orv$ProcessRole PR ON "
             "(P.ID=PR.Orv$Process)    JOIN Orv$ProcessView PV ON (P.ID=PV.Orv$Process)    JOIN Orv$View V "
             "ON "
             "(PV.Orv$View=V.ID) ");
         !lPairs->Eof(); lPairs->Next())
        GeneratePair(lPairs->Fields(0).AsInteger(), lPairs->Fields(1).AsInteger(),
                     lPairs->Fields(1).IsNull());
    NextStep(3 * fStepSize);
    // The WHERE clause keeps templates without a process document out of the update; the subselect
    // would otherwise set their names to NULL.
    Transaction().ExecSQL(
        "UPDATE    Orv$ReportTemplate RT SET    RT.Name = (SELECT CT.Name FROM Orv$ProcessDocument CT WHERE "
        "CT.Orv$ReportTemplate=RT.ID) WHERE    RT.ID IN (SELECT Orv$ReportTemplate FROM "
        "Orv$ProcessDocument) ");
    NextStep(fStepSize);
    CacheDBChanged();
}

int32_t TcUpdateWorkflowPermissions::NrSteps() {
    fStepSize = 1;
    std::unique_ptr<TcQuery> lCount = Transaction().ExecQry("SELECT Count(*) FROM Orv$AC_NodeRole");
    return lCount->Fields(0).AsInteger();
}

std::string TcUpdateWorkflowPermissions::Title() {
    return fDevelopmentMode ? "Updating workflow permissions." : "Processing and distributing changes";
}

void TcUpdateWorkflowPermissions::Execute(TShiftState) {
    DeleteGeneratedRows();
    // UNION joins the node's own view with the views listed for it in Orv$AC_NodeView and drops
    // duplicate pairs, so fewer lookups reach GeneratePair.
    for (auto lPairs = Transaction().ExecQry(
             "SELECT    NR.Role_ Orv$Role, V.Orv$Permission  FROM    Orv$AC_NodeRole NR    JOIN Orv$AC_Node "
             "N ON "
             "(N.ID=NR.Node)    JOIN Orv$View V ON (V.ID=N.View_) WHERE     V.Orv$Permission IS NOT NULL "
             "UNION    "
             "SELECT    NR.Role_, V.Orv$Permission  FROM    Orv$AC_NodeRole NR    JOIN Orv$AC_NodeView NV ON "
             "(NR.Node=NV.Node)    JOIN Orv$View V ON (V.ID=NV.View_) WHERE     V.Orv$Permission IS NOT "
             "NULL ");
         !lPairs->Eof(); lPairs->Next()) {
        GeneratePair(lPairs->Fields(0).AsInteger(), lPairs->Fields(1).AsInteger(),
                     lPairs->Fields(1).IsNull());
        NextStep(fStepSize);
    }
    CacheDBChanged();
}

} // namespace vor
