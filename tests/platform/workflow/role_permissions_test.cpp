// The role-permission algorithms on a real platform database: generated rows
// made again on every run, rows made by hand kept.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "db/database.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/workflow/maintenance_launchers.hpp"
#include "platform/workflow/role_permissions.hpp"

namespace vor {
namespace {

// Checks how rows in Orv$RolePermission are derived from the views of workflow nodes and of
// processes, and how that work is started from a session. The first test runs the algorithms
// directly on a transaction and compares the whole table after each run. The second goes through
// the launcher functions, with callbacks that play the open screens, and reads the result over a
// separate connection.
TEST(RolePermissions, GeneratedRowsAreMadeAgainAndHandMadeOnesSurvive) {
    test::PlatformDatabase lDatabase;
    std::unique_ptr<TcDatabase> lDB = lDatabase.Connect();
    std::unique_ptr<TcTransaction> lTA = lDB->CreateTransaction();
    // Role 900 is tied to node 2, which has view 700 itself and views 701 and 702 through
    // Orv$AC_NodeView. Role 901 is tied to process 600 with views 701 and 702. View 702 has no
    // permission, so it must not give a row in either algorithm.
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
    // Committed first, because lRows reads through lDB and not through lTA.
    lTA->Commit();

    auto lRows = [&] {
        return test::QueryRows(
            *lDB, "SELECT Orv$Role, Orv$Permission, IsGenerated FROM Orv$RolePermission ORDER BY "
                  "Orv$Role, Orv$Permission");
    };
    // The callback is set before the algorithm is moved into the list, as aAlgorithm is empty
    // afterwards. Each run must report the changed cache database exactly once.
    auto lRun = [&](auto aAlgorithm) {
        int lCacheChanges = 0;
        TcAlgorithms lAlgorithms;
        aAlgorithm->OnCacheDBChanged = [&] { ++lCacheChanges; };
        lAlgorithms.AddAlgorithm(std::move(aAlgorithm));
        lAlgorithms.Run();
        EXPECT_EQ(lCacheChanges, 1);
    };

    // View 701 gives role 901 permission 801. The row for 900 and 800 has "N" and is left alone.
    lRun(std::make_unique<TcUpdateProcesses>(*lTA, true));
    // the process's role gets the permission of the process's view that has one
    EXPECT_EQ(lRows(), (std::vector<std::string>{"900|800|N", "901|801|Y"}));

    // The row of the process run, 901 with 801, disappears because it was generated. Node 2 gives
    // role 900 permission 800 through its own view and 801 through the extra view, but 800 is
    // there already by hand and gets no second row.
    lRun(std::make_unique<TcUpdateWorkflowPermissions>(*lTA, true));
    // only the workflow's rows stay generated; the hand-made pair stays single and "N"
    EXPECT_EQ(lRows(), (std::vector<std::string>{"900|800|N", "900|801|Y"}));

    // With the other value of the flag the rows come out the same, also when the run starts from
    // its own earlier result.
    lRun(std::make_unique<TcUpdateWorkflowPermissions>(*lTA, false));
    EXPECT_EQ(lRows(), (std::vector<std::string>{"900|800|N", "900|801|Y"}));
    EXPECT_EQ(TcUpdateWorkflowPermissions(*lTA, false).Title(), "Processing and distributing changes");
    EXPECT_EQ(TcUpdateProcesses(*lTA, true).Title(), "Updating processes.");
    // The transaction is released before the connection it was made on.
    lTA.reset();
    lDB.reset();
}

// The launchers in a logged-in session: the work is done in the session's
// main transaction and committed; open screens refuse the cache build
// (outside development mode) and are closed for the process algorithm.
class MaintenanceLaunchersTest : public test::MetadatasetFixture {
protected:
    // Role 900 reaches permission 800 along two ways, through the workflow node and through the
    // process. Either algorithm alone therefore gives the row 900|800, until one of the ways is
    // removed.
    std::vector<std::string> ExtraRows() const override {
        return {"INSERT INTO Orv$Role (ID, Identifier) VALUES (900, 'CLERKS')",
                "INSERT INTO Orv$Permission (ID, Identifier) VALUES (800, 'ORDERS')",
                "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Orv$Permission) VALUES (700, 'FORM', "
                "'ORDERFORM', 800)",
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Name) VALUES (100, 2, 0, 'Order')",
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, View_) VALUES (2, 2, 2, 100, "
                "'Enter', 700)",
                "INSERT INTO Orv$AC_NodeRole (ID, Node, Role_) VALUES (1, 2, 900)",
                "INSERT INTO Orv$Process (ID, Name) VALUES (600, 'Ordering')",
                "INSERT INTO Orv$ProcessRole (ID, Orv$Process, Orv$Role) VALUES (1, 600, 900)",
                "INSERT INTO Orv$ProcessView (ID, Orv$Process, Orv$View) VALUES (1, 600, 700)"};
    }
    // A connection of its own sees only what the launcher has committed, not what is still open in
    // the session's transaction.
    std::vector<std::string> Generated() {
        auto lDB = Database->Connect();
        return test::QueryRows(*lDB, "SELECT Orv$Role, Orv$Permission FROM Orv$RolePermission WHERE "
                                     "IsGenerated = 'Y'");
    }
};

TEST_F(MaintenanceLaunchersTest, RunInTheMainTransactionAndCloseOrRefuseOpenScreens) {
    int lOpen = 1, lClosed = 0;
    // The callbacks hold lOpen and lClosed by reference, so one pair of counters serves both
    // sessions. Closing sets lOpen to 0, as real screens would be gone, and a test step that needs
    // an open screen must set it to 1 again.
    const auto lScreens = [&](TcBaseSession& aSession) {
        aSession.OnOpenFormCount = [&] { return lOpen; };
        aSession.OnCloseAllForms = [&](bool aForce) {
            EXPECT_TRUE(aForce);
            ++lClosed;
            lOpen = 0;
        };
        aSession.SilentMode = false;
    };
    // Outside development mode an open screen refuses the build, before anything is made.
    lScreens(*Session);
    // The same refusal is tried in both languages; the text follows the language set on the
    // session just before.
    for (const auto& [lLanguage, lText] : {std::pair{lEN, "Please close all screens before continuing."},
                                           std::pair{lNL, "Sluit u s.v.p. eerst alle schermen."}}) {
        Session->SetLanguage(lLanguage);
        try {
            RunCreateCacheDB(*Session, true);
            ADD_FAILURE() << "built with a screen open";
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), lText);
        }
    }
    EXPECT_EQ(lClosed, 0);
    Session.reset();

    // A developer's build closes the screens and the session takes the new cache.
    auto lDeveloper = std::make_unique<test::TTestSession>();
    lDeveloper->CacheFolder = Database->Folder() + "/cache";
    lDeveloper->SetIniFileName(Database->Folder() + "/project.ini");
    lDeveloper->LoadIniSettings();
    lDeveloper->Login(test::kFirstUserName, "any", "Development");
    ASSERT_TRUE(lDeveloper->InDevelopmentMode());
    lScreens(*lDeveloper);
    // The old pointer is kept only to compare it; it is not followed after the build.
    const ISessionCacheDB* lBefore = lDeveloper->CacheDB();
    RunCreateCacheDB(*lDeveloper, true);
    EXPECT_EQ(lClosed, 1);
    EXPECT_NE(lDeveloper->CacheDB(), lBefore);
    ASSERT_NE(lDeveloper->CacheDB(), nullptr);

    // A screen is opened again, and the flag is cleared so that the check below can only be met by
    // this launcher.
    lOpen = 1;
    lDeveloper->CacheDBChanged = false;
    RunUpdateWorkflowPermissions(*lDeveloper);
    EXPECT_EQ(lClosed, 1) << "the workflow permissions leave the screens open";
    EXPECT_EQ(Generated(), std::vector<std::string>{"900|800"}) << "committed";
    EXPECT_TRUE(lDeveloper->CacheDBChanged);

    // With the node's role gone, only the process still leads to 900|800. The process run
    // therefore gives the row, and the workflow run after it deletes that row and finds nothing to
    // put back.
    lDeveloper->CT().TA().ExecSQL("DELETE FROM Orv$AC_NodeRole");
    RunUpdateProcesses(*lDeveloper);
    EXPECT_EQ(lClosed, 2);
    EXPECT_EQ(Generated(), std::vector<std::string>{"900|800"});
    RunUpdateWorkflowPermissions(*lDeveloper);
    EXPECT_TRUE(Generated().empty()) << "each run deletes the generated rows first";
}

} // namespace
} // namespace vor
