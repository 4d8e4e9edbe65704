// The demo application's order approval on a database made by the demo
// application's scripts: an order the wizard entered goes through the
// decision on its amount, to the final (the code action marks it approved)
// or to the reject, and the case's rows in the action table say which way.
#include <gtest/gtest.h>

#include "db/query.hpp"
#include "demo_database.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {
namespace {

class DemoWorkflowTest : public test::DemoDatabaseTest {
protected:
    void SetUp() override {
        DemoDatabaseTest::SetUp();
        fEngine.UserID = 3;
        fEngine.OnOpenView = [this](const std::string& aType, const std::string& aIdentifier, TcVariables&) {
            fViews.push_back(aType + " " + aIdentifier);
        };
    }
    void TearDown() override {
        fEngine.Clear();
        DemoDatabaseTest::TearDown();
    }
    //! "node state" of the case's rows, in the order they were made.
    std::vector<std::string> Rows(const std::string& aCase) {
        std::unique_ptr<TcQuery> lQuery = fTA->CreateQry(
            "SELECT WorkflowNode, CASE WHEN DT_Cancel IS NOT NULL THEN 'cancelled' WHEN DT_Exec IS NOT NULL "
            "THEN 'executed' ELSE 'pending' END, Type_, User_Insert FROM OrderAction WHERE Case_ = :C ORDER "
            "BY ID");
        lQuery->ParamByName("C").SetAsString(aCase);
        std::vector<std::string> lRows;
        for (lQuery->Open(); !lQuery->Eof(); lQuery->Next()) {
            EXPECT_EQ(lQuery->Fields(2).AsString(), "SYS");
            EXPECT_EQ(lQuery->Fields(3).AsInteger(), 3);
            lRows.push_back(lQuery->Fields(0).AsString() + " " + Trim(lQuery->Fields(1).AsString()));
        }
        return lRows;
    }
    std::string Remark(const std::string& aOrder) {
        return fTA->GetDBStr("SELECT COALESCE(Remark, '-') FROM Orders WHERE ID = " + aOrder);
    }

    TcWorkflowEngine fEngine;
    std::vector<std::string> fViews;
};

// Order 11 (amount 8) is approved, order 2011 (amount 1408) refused; both
// leave the wizard's node executed and open no further screen.
TEST_F(DemoWorkflowTest, AnOrderIsApprovedOrRefusedByItsAmount) {
    using TRows = std::vector<std::string>;
    fEngine.Resume(*fTA, 98502, "11", 0, 0);
    EXPECT_EQ(Rows("11"), (TRows{"98502 executed", "98503 executed", "98504 executed", "98505 executed"}));
    EXPECT_EQ(Remark("11"), "Approved");

    fEngine.Resume(*fTA, 98502, "2011", 0, 0);
    EXPECT_EQ(Rows("2011"), (TRows{"98502 executed", "98503 executed", "98506 executed"}));
    EXPECT_EQ(Remark("2011"), "-");
    EXPECT_TRUE(fViews.empty());
}

// The demo's net is sound: the validation over it finds nothing to report,
// and the wizard that starts a case names the workflow's first action.
TEST_F(DemoWorkflowTest, TheDemoWorkflowValidatesAndItsWizardResumesIt) {
    fEngine.Init(*fTA, 98500, true);
    fEngine.Validate();
    EXPECT_TRUE(fEngine.ValidationMessages().Empty()) << fEngine.ValidationMessages().Text();
    const std::string lScript =
        fTA->GetDBStr("SELECT ViewScript FROM Orv$View WHERE Identifier = 'APPROVEORDER'");
    EXPECT_NE(lScript.find("WorkflowNode = 98502"), std::string::npos);
    EXPECT_NE(
        fTA->GetDBStr("SELECT ViewScript FROM Orv$View WHERE Identifier = 'DEMO' AND Orv$ViewType = 'MENU'")
            .find("Action = wizard, ApproveOrder, Order for approval"),
        std::string::npos);
}

} // namespace
} // namespace vor
