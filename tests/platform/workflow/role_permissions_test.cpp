// The role-permission algorithms on a real platform database: generated rows
// made again on every run, rows made by hand kept.
#include <gtest/gtest.h>

#include "db/database.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/workflow/role_permissions.hpp"

namespace vor {
namespace {

TEST(RolePermissions, GeneratedRowsAreMadeAgainAndHandMadeOnesSurvive) {
    test::PlatformDatabase lDatabase;
    std::unique_ptr<TcDatabase> lDB = lDatabase.Connect();
    std::unique_ptr<TcTransaction> lTA = lDB->CreateTransaction();
    for (const char* lSQL : {
             "INSERT INTO Orv$Role (ID, Identifier) VALUES (900, 'CLERK')",
             "INSERT INTO Orv$Role (ID, Identifier) VALUES (901, 'MANAGER')",
             "INSERT INTO Orv$Permission (ID, Identifier) VALUES (800, 'ORDERS')",
             "INSERT INTO Orv$Permission (ID, Identifier) VALUES (801, 'INVOICES')",
             "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Orv$Permission) VALUES (700, 'FORM', "
             "'ORDERFORM', 800)",
             "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Orv$Permission) VALUES (701, 'FORM', "
             "'INVOICEFORM', 801)",
             "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier) VALUES (702, 'FORM', 'FREEFORM')",
             "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Name) VALUES (100, 2, 0, 'Order')",
             "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, View_) VALUES (2, 2, 2, 100, "
             "'Enter', 700)",
             "INSERT INTO Orv$AC_NodeView (ID, Node, View_) VALUES (1, 2, 701)",
             "INSERT INTO Orv$AC_NodeView (ID, Node, View_) VALUES (2, 2, 702)",
             "INSERT INTO Orv$AC_NodeRole (ID, Node, Role_) VALUES (1, 2, 900)",
             "INSERT INTO Orv$Process (ID, Name) VALUES (600, 'Invoicing')",
             "INSERT INTO Orv$ProcessRole (ID, Orv$Process, Orv$Role) VALUES (1, 600, 901)",
             "INSERT INTO Orv$ProcessView (ID, Orv$Process, Orv$View) VALUES (1, 600, 701)",
             "INSERT INTO Orv$ProcessView (ID, Orv$Process, Orv$View) VALUES (2, 600, 702)",
             // made by hand for a pair the workflow algorithm also derives
             "INSERT INTO Orv$RolePermission (Orv$Role, Orv$Permission, IsGenerated) VALUES (900, 800, 'N')",
         })
        lTA->ExecSQL(lSQL);
    lTA->Commit();

    auto lRows = [&] {
        return test::QueryRows(
            *lDB, "SELECT Orv$Role, Orv$Permission, IsGenerated FROM Orv$RolePermission ORDER BY "
                  "Orv$Role, Orv$Permission");
    };
    auto lRun = [&](auto aAlgorithm) {
        int lCacheChanges = 0;
        TcAlgorithms lAlgorithms;
        aAlgorithm->OnCacheDBChanged = [&] { ++lCacheChanges; };
        lAlgorithms.AddAlgorithm(std::move(aAlgorithm));
        lAlgorithms.Run();
        EXPECT_EQ(lCacheChanges, 1);
    };

    lRun(std::make_unique<TcUpdateProcesses>(*lTA, true));
    // the process's role gets the permission of the process's view that has one
    EXPECT_EQ(lRows(), (std::vector<std::string>{"900|800|N", "901|801|Y"}));

    lRun(std::make_unique<TcUpdateWorkflowPermissions>(*lTA, true));
    // only the workflow's rows stay generated; the hand-made pair stays single and "N"
    EXPECT_EQ(lRows(), (std::vector<std::string>{"900|800|N", "900|801|Y"}));

    lRun(std::make_unique<TcUpdateWorkflowPermissions>(*lTA, false));
    EXPECT_EQ(lRows(), (std::vector<std::string>{"900|800|N", "900|801|Y"}));
    EXPECT_EQ(TcUpdateWorkflowPermissions(*lTA, false).Title(), "Processing and distributing changes");
    EXPECT_EQ(TcUpdateProcesses(*lTA, true).Title(), "Updating processes.");
    lTA.reset();
    lDB.reset();
}

} // namespace
} // namespace vor
