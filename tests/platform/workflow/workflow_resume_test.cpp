// The run-time resume on a real embedded database: cases of the sample's
// orders move through a workflow, and after every step the test reads the
// case's rows of the workflow's action table. The first group drives the
// engine directly (the views it reaches are recorded); the last test goes the
// whole road of a session: the case waits in a queue, its wizard opens
// through the session's screens, and finishing the wizard moves it on.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/handlers/handlers_fixture.hpp"
#include "platform/scripts/script_actions.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {
namespace {

// The action table of the workflows and the settings that name it.
constexpr const char* kActionTableDDL =
    "CREATE TABLE WF_Action (ID INTEGER NOT NULL PRIMARY KEY, Type_ VARCHAR(10), WorkflowNode INTEGER, "
    "Case_ VARCHAR(40), DT_Insert TIMESTAMP, User_Insert INTEGER, DT_Cancel TIMESTAMP, User_Cancel INTEGER, "
    "DT_Exec TIMESTAMP, User_Exec INTEGER)";

const std::vector<std::pair<const char*, const char*>>& Settings() {
    static const std::vector<std::pair<const char*, const char*>> cSettings{
        {"Case master table", ""},
        {"Case master table - Key column", ""},
        {"Case table - Master column", ""},
        {"Case table", "Customer"},
        {"Case table - Key column", "ID"},
        {"Action table", "WF_Action"},
        {"Action table - Key column", "ID"},
        {"Action table - Type column", "Type_"},
        {"Action table - WorkflowNode column", "WorkflowNode"},
        {"Action table - Case column", "Case_"},
        {"Action table - DT Insert column", "DT_Insert"},
        {"Action table - User Insert column", "User_Insert"},
        {"Action table - DT Cancel column", "DT_Cancel"},
        {"Action table - User Cancel column", "User_Cancel"},
        {"Action table - DT Exec column", "DT_Exec"},
        {"Action table - User Exec column", "User_Exec"},
        {"Action Type System", "SYS"},
    };
    return cSettings;
}

struct TNode {
    int32_t ID;
    TcActivityNodeType Type;
    const char* Name;
    int Subtype = 0;
    int32_t View = 0;
    const char* Code = nullptr;
};

//! Writes workflow 100 with its settings, its nodes and lines (from, to).
void WriteWorkflow(IcTransaction& aTA, const std::vector<TNode>& aNodes,
                   const std::vector<std::pair<int32_t, int32_t>>& aLines, bool aWithSettings = true) {
    aTA.ExecSQL(
        "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (100, 2, 0, NULL, 'Orders')");
    if (aWithSettings) {
        std::unique_ptr<TcQuery> lSetting = aTA.CreateQry(
            "INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (:ID, 100, :Name, :Value_)");
        int32_t lID = 100;
        for (const auto& [lName, lValue] : Settings()) {
            lSetting->ParamByName("ID").SetAsInteger(lID++);
            lSetting->ParamByName("Name").SetAsString(lName);
            lSetting->ParamByName("Value_").SetAsString(lValue);
            lSetting->Execute();
        }
    }
    std::unique_ptr<TcQuery> lNode =
        aTA.CreateQry("INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, View_, Code) "
                      "VALUES (:ID, :Type_, :Subtype_, 100, :Name, :View_, :Code)");
    for (const TNode& n : aNodes) {
        lNode->ParamByName("ID").SetAsInteger(n.ID);
        lNode->ParamByName("Type_").SetAsInteger(n.Type);
        lNode->ParamByName("Subtype_").SetAsInteger(n.Subtype);
        lNode->ParamByName("Name").SetAsString(n.Name);
        if (n.View)
            lNode->ParamByName("View_").SetAsInteger(n.View);
        else
            lNode->ParamByName("View_").Clear();
        if (n.Code)
            lNode->ParamByName("Code").SetAsString(n.Code);
        else
            lNode->ParamByName("Code").Clear();
        lNode->Execute();
    }
    std::unique_ptr<TcQuery> lLine =
        aTA.CreateQry("INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (:ID, :F, :T)");
    int32_t lLineID = 1000;
    for (const auto& [lFrom, lTo] : aLines) {
        lLine->ParamByName("ID").SetAsInteger(lLineID++);
        lLine->ParamByName("F").SetAsInteger(lFrom);
        lLine->ParamByName("T").SetAsInteger(lTo);
        lLine->Execute();
    }
}

//! The action rows of a case in the order they were made: "node state",
//! with the state pending, executed or cancelled; every row must carry the
//! system type and the user.
std::vector<std::string> CaseRows(IcTransaction& aTA, const std::string& aCase, int32_t aUser) {
    std::unique_ptr<TcQuery> lQuery = aTA.CreateQry(
        "SELECT WorkflowNode, Type_, User_Insert, DT_Insert, "
        "CASE WHEN DT_Cancel IS NOT NULL THEN 'cancelled' WHEN DT_Exec IS NOT NULL THEN 'executed' "
        "ELSE 'pending' END, COALESCE(User_Exec, User_Cancel, User_Insert) FROM WF_Action WHERE Case_ = :C "
        "ORDER BY ID");
    lQuery->ParamByName("C").SetAsString(aCase);
    std::vector<std::string> lRows;
    for (lQuery->Open(); !lQuery->Eof(); lQuery->Next()) {
        EXPECT_EQ(lQuery->Fields(1).AsString(), "SYS");
        EXPECT_EQ(lQuery->Fields(2).AsInteger(), aUser);
        EXPECT_EQ(lQuery->Fields(5).AsInteger(), aUser);
        EXPECT_FALSE(lQuery->Fields(3).IsNull());
        lRows.push_back(lQuery->Fields(0).AsString() + " " + Trim(lQuery->Fields(4).AsString()));
    }
    return lRows;
}

using TRows = std::vector<std::string>;

// ---------------------------------------------------------------- the engine on its own

// The fork, join, decision and reject net:
//
//   Init 1 > Enter 2 (view) > Split 3 (fork) > Pack 4 (view)    > Both 6 (join)
//                                            > Invoice 5 (view) >
//   Both 6 > Stamp 7 (code) > Paid? 8 (decision) > Done 9 (final) | Refused 10 (reject)
//
// Stamp marks the order and refuses order 3; the decision sends order 2 to
// the reject and the others to the final.
constexpr const char* kStampCode = R"(procedure Execute(aCaseKey: String);
begin
  TA.ExecSQLF('UPDATE Orders SET Remark = ''stamped'' WHERE ID = %s', [aCaseKey]);
  if aCaseKey = '3' then EUsr('No stamp for order 3');
end;
)";
constexpr const char* kPaidCode = R"(function Execute(aCaseKey: String): Integer;
begin
  if aCaseKey = '2' then Result := 10 else Result := 9;
end;
)";

class WorkflowResumeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sDatabase = new test::PlatformDatabase(true);
        auto lDB = sDatabase->Connect();
        lDB->Transaction().ExecSQL(kActionTableDDL);
        lDB->Transaction().ExecSQL("CREATE GENERATOR gWF_Action");
        lDB->Transaction().Commit();
        lDB->Transaction().ExecSQL("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name) VALUES "
                                   "(500, 'FORM', 'ENTRYFORM', 'Entry')");
        lDB->Transaction().ExecSQL("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name) VALUES "
                                   "(501, 'WIZA', 'INVOICEWIZARD', 'Invoice')");
        lDB->Transaction().ExecSQL("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name) VALUES "
                                   "(502, 'STAT', 'BOARD', 'Board')");
        lDB->Transaction().Commit();
    }
    static void TearDownTestSuite() {
        delete sDatabase;
        sDatabase = nullptr;
    }
    void SetUp() override {
        fDB = sDatabase->Connect();
        fTA = fDB->CreateTransaction();
        fEngine.UserID = 7;
        fEngine.OnOpenView = [this](const std::string& aType, const std::string& aIdentifier,
                                    TcVariables& aVariables) {
            std::string lText = aType + " " + aIdentifier;
            for (const char* lName : {"KeyValue", "AutoOpen", "CloseWorkflowAction", "NotifyViewOnClose"})
                if (const TcVariable* lVariable = aVariables.FindVariable(lName))
                    lText += std::string(" ") + lName + "=" + lVariable->AsString();
            EXPECT_EQ(aVariables.Count(), static_cast<int32_t>(std::count(lText.begin(), lText.end(), '=')));
            fViews.push_back(lText);
        };
    }
    void TearDown() override {
        fEngine.Clear();
        if (fTA) fTA->Rollback();
        fTA.reset();
        fDB.reset();
    }
    void ForkJoinNet() {
        WriteWorkflow(*fTA,
                      {{1, antInit, "Start"},
                       {2, antAction, "Enter", anstAView, 500},
                       {3, antFork, "Split"},
                       {4, antAction, "Pack", anstAView, 500},
                       {5, antAction, "Invoice", anstAView, 501},
                       {6, antJoin, "Both"},
                       {7, antAction, "Stamp", anstACode, 0, kStampCode},
                       {8, antDecision, "Paid?", 0, 0, kPaidCode},
                       {9, antFinal, "Done"},
                       {10, antReject, "Refused"}},
                      {{1, 2}, {2, 3}, {3, 4}, {3, 5}, {4, 6}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {8, 10}});
    }
    //! The views opened since the last call, sorted.
    TRows Views() {
        TRows lViews = std::move(fViews);
        fViews.clear();
        std::sort(lViews.begin(), lViews.end());
        return lViews;
    }
    TRows Rows(const std::string& aCase) { return CaseRows(*fTA, aCase, 7); }
    std::string Remark(int aOrder) {
        return fTA->GetDBStr("SELECT COALESCE(Remark, '-') FROM Orders WHERE ID = " + std::to_string(aOrder));
    }
    //! What resuming raises, "" when nothing.
    std::string ResumeError(int32_t aNode, const std::string& aCase, int32_t aNext = 0) {
        try {
            fEngine.Resume(*fTA, aNode, aCase, aNext, 0);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "";
    }

    static inline test::PlatformDatabase* sDatabase = nullptr;
    std::unique_ptr<TcDatabase> fDB;
    std::unique_ptr<TcTransaction> fTA;
    TcWorkflowEngine fEngine;
    std::vector<std::string> fViews;
};

// Order 1 through the fork, the join, the code action and the decision to
// the final: the fork opens both branches' screens; the first branch to
// reach the join writes nothing for it, the second goes on.
TEST_F(WorkflowResumeTest, ACaseGoesThroughForkJoinCodeAndDecisionToTheFinal) {
    ForkJoinNet();
    fEngine.Resume(*fTA, 2, "1", 0, 42);
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 executed"}));
    EXPECT_EQ(Views(), (TRows{"FORM ENTRYFORM KeyValue=1 AutoOpen=Y NotifyViewOnClose=42",
                              "WIZA INVOICEWIZARD KeyValue=1 AutoOpen=Y NotifyViewOnClose=42"}));
    EXPECT_EQ(fEngine.LastCaseKeyValue(), "1");

    fEngine.Resume(*fTA, 4, "1", 0, 0); // the packing screen is done
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 executed", "4 executed"}));

    fEngine.Resume(*fTA, 5, "1", 0, 0); // the invoice wizard is done
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 executed", "4 executed", "5 executed", "6 executed",
                                "7 executed", "8 executed", "9 executed"}));
    EXPECT_EQ(Remark(1), "stamped");
    EXPECT_TRUE(Views().empty());
}

// Order 2 is rejected: the reject's own row stays executed and every pending
// row of the case is cancelled, whichever node or workflow made it.
TEST_F(WorkflowResumeTest, TheRejectCancelsEveryPendingRowOfTheCase) {
    ForkJoinNet();
    // rows another workflow left pending for this case and for another one
    for (const char* lCase : {"2", "4"})
        fTA->ExecSQL(
            std::string("INSERT INTO WF_Action (ID, Type_, WorkflowNode, Case_, DT_Insert, User_Insert) "
                        "VALUES (GEN_ID(gWF_Action, 1), 'SYS', 555, '") +
            lCase + "', CURRENT_TIMESTAMP, 7)");
    fEngine.Resume(*fTA, 2, "2", 0, 0);
    fEngine.Resume(*fTA, 5, "2", 0, 0);
    EXPECT_EQ(Rows("2"), (TRows{"555 pending", "2 executed", "3 executed", "5 executed"}));
    fEngine.Resume(*fTA, 4, "2", 0, 0);
    EXPECT_EQ(Rows("2"), (TRows{"555 cancelled", "2 executed", "3 executed", "5 executed", "4 executed",
                                "6 executed", "7 executed", "8 executed", "10 executed"}));
    EXPECT_EQ(Rows("4"), (TRows{"555 pending"}));
}

// A failing code action is no half step: the rows of the resume and the
// script's own change are undone, no view opens, and the transaction goes on.
TEST_F(WorkflowResumeTest, AFailingCodeActionLeavesTheCaseWhereItWas) {
    ForkJoinNet();
    fEngine.Resume(*fTA, 2, "3", 0, 0);
    fEngine.Resume(*fTA, 4, "3", 0, 0);
    Views();
    const TRows lBefore = Rows("3");
    EXPECT_EQ(lBefore, (TRows{"2 executed", "3 executed", "4 executed"}));
    const std::string lRemark = Remark(3);
    EXPECT_NE(ResumeError(5, "3").find("No stamp for order 3"), std::string::npos);
    EXPECT_EQ(Rows("3"), lBefore);
    EXPECT_EQ(Remark(3), lRemark);
    EXPECT_TRUE(Views().empty());
    fEngine.Resume(*fTA, 2, "1", 0, 0);
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 executed"}));
}

// Queue, manual queue and manual action: the case waits in an automated
// queue; leaving it takes its pending row's ID to the view; a manual queue
// and a manual action pass it on without a row; a next node given moves it
// elsewhere.
TEST_F(WorkflowResumeTest, QueuesHandTheirPendingRowToTheNextView) {
    WriteWorkflow(*fTA,
                  {{1, antInit, "Start"},
                   {2, antAction, "Enter", anstAView, 500},
                   {3, antQueue, "Intake", anstQAutomated},
                   {4, antAction, "Review", anstAView, 501},
                   {5, antQueue, "Hand over", anstQManual},
                   {6, antAction, "Carry", anstAManual},
                   {7, antQueue, "Shipping", anstQAutomated},
                   {8, antAction, "Notify", anstAServer},
                   {9, antFinal, "Done"}},
                  {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 9}, {8, 9}});
    fEngine.Resume(*fTA, 2, "1", 0, 0);
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 pending"}));
    EXPECT_TRUE(fViews.empty());
    const int32_t lIntake = fEngine.GetActionID(*fTA, 3, "1");

    // the work list takes the case from the queue: its wizard gets the row
    fEngine.Resume(*fTA, 3, "1", 0, 0);
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 pending"}));
    EXPECT_EQ(fViews, (TRows{"WIZA INVOICEWIZARD KeyValue=1 AutoOpen=Y CloseWorkflowAction=" +
                             std::to_string(lIntake)}));

    // the wizard is done (as its finalisation does it)
    fEngine.CloseAction(*fTA, 4, lIntake);
    fEngine.Resume(*fTA, 4, "1", 0, 0);
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 executed", "4 executed", "7 pending"}));

    // a next node given leaves the queue there: a server action, whose row
    // waits for the worker that carries it out
    fViews.clear();
    fEngine.Resume(*fTA, 7, "1", 8, 0);
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 executed", "4 executed", "7 pending", "8 pending"}));
    fEngine.CloseAction(*fTA, 8, fEngine.GetActionID(*fTA, 8, "1"));
    EXPECT_EQ(Rows("1"), (TRows{"2 executed", "3 executed", "4 executed", "7 pending", "8 executed"}));
    EXPECT_TRUE(fViews.empty());

    // what a resume refuses, each leaving no row behind
    const TRows lBefore = Rows("1");
    const struct {
        int32_t Node;
        const char* Error;
    } lRefused[] = {
        {1, "Cannot resume from an init node. (Node 1 - Start)."},
        {5, "Cannot resume from a manual queue. (Node 5 - Hand over)."},
        {6, "Resume cannot close a manual action. (Node 6 - Carry)."},
        {9, "Resume cannot close a final. (Node 9 - Done)."},
        {8, "Resume is not allowed to close a server action. (Node 8 - Notify)."},
        {3, "Could not find WF_Action record for node 3 - Intake."},
        {77, "Resume: Unknown workflow node (Node: 77)."},
    };
    for (const auto& r : lRefused)
        EXPECT_EQ(ResumeError(r.Node, "1"), r.Error) << r.Node;
    EXPECT_EQ(Rows("1"), lBefore);
}

// Views that cannot open, decisions that choose nowhere, headers that do not
// fit and settings that do not link the workflow: each an error naming the
// node, and no row.
TEST_F(WorkflowResumeTest, BrokenNetsAndCodeAreReportedWithTheirNode) {
    const struct {
        const char* Name;
        TNode Node;
        const char* Error;
    } lCases[] = {
        {"no view",
         {3, antAction, "Look", anstAView, 0},
         "Cannot resume. Action is not linked to a view. (Node 3 - Look)."},
        {"status view",
         {3, antAction, "Look", anstAView, 502},
         "Cannot resume. Action is linked to an invalid view. (Node 3 - Look)."},
        {"decision to nowhere",
         {3, antDecision, "Where?", 0, 0,
          "function Execute(aKey: String): Integer;\nbegin\n  Result := 4242;\nend;\n"},
         "The decision chose the node 4242, which is not part of a workflow. (Node 3 - Where?)."},
        {"decision header",
         {3, antDecision, "Where?", 0, 0, "procedure Execute(aKey: String);\nbegin\nend;\n"},
         "Function 'Execute' has an invalid header declaration."},
        {"code header",
         {3, antAction, "Do", anstACode, 0, "procedure Execute(aKey: Integer);\nbegin\nend;\n"},
         "Function 'Execute' has an invalid header declaration."},
        {"no Execute",
         {3, antAction, "Do", anstACode, 0, "procedure Run(aKey: String);\nbegin\nend;\n"},
         "Cannot find function 'Execute'."},
    };
    for (const auto& c : lCases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        WriteWorkflow(
            *fTA,
            {{1, antInit, "Start"}, {2, antAction, "Enter", anstAView, 500}, c.Node, {4, antFinal, "Done"}},
            {{1, 2}, {2, 3}, {3, 4}});
        EXPECT_NE(ResumeError(2, "1").find(c.Error), std::string::npos) << ResumeError(2, "1");
        EXPECT_TRUE(Rows("1").empty());
        EXPECT_TRUE(fViews.empty());
    }
    TearDown();
    SetUp();
    WriteWorkflow(*fTA,
                  {{1, antInit, "Start"}, {2, antAction, "Enter", anstAView, 500}, {4, antFinal, "Done"}},
                  {{1, 2}, {2, 4}}, false);
    EXPECT_EQ(ResumeError(2, "1"), "Please define the link between the workflow and the database.");
    // a setting that is no name never reaches a statement
    TearDown();
    SetUp();
    WriteWorkflow(*fTA,
                  {{1, antInit, "Start"}, {2, antAction, "Enter", anstAView, 500}, {4, antFinal, "Done"}},
                  {{1, 2}, {2, 4}});
    fTA->ExecSQL("UPDATE Orv$AC_NodeSetting SET Value_ = 'Case_ = Case_ OR 1' "
                 "WHERE Name = 'Action table - Case column'");
    EXPECT_EQ(ResumeError(2, "1"), "The workflow setting \"Action table - Case column\" is not a table or "
                                   "column name: Case_ = Case_ OR 1.");
}

// Code actions that lead back to themselves never wait: the resume stops at
// its limit and undoes the rows it wrote.
TEST_F(WorkflowResumeTest, AWorkflowThatNeverWaitsIsStoppedAtTheLimit) {
    WriteWorkflow(*fTA,
                  {{1, antInit, "Start"},
                   {2, antAction, "Enter", anstAView, 500},
                   {3, antMerge, "Again"},
                   {4, antAction, "Spin", anstACode, 0, "procedure Execute(aKey: String);\nbegin\nend;\n"}},
                  {{1, 2}, {2, 3}, {3, 4}, {4, 3}});
    fEngine.ResumeMaxSteps = 50;
    EXPECT_NE(ResumeError(2, "1").find("Resume stopped after entering 50 nodes"), std::string::npos);
    EXPECT_TRUE(Rows("1").empty());
}

// ---------------------------------------------------------------- the session's road

// One wizard page on the case's customer; finishing it resumes the workflow
// from node 13.
constexpr const char* kReviewWizard = "Version = 5\n"
                                      "Wizard\n"
                                      "  AllowCancel = Y\n"
                                      "  WorkflowNode = 13\n"
                                      "  Dataset\n"
                                      "    Identifier = Customer\n"
                                      "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                      "    OrderBy = ID\n"
                                      "  End\n"
                                      "  Page\n"
                                      "    Identifier = One\n"
                                      "    Dataset = Customer\n"
                                      "  End\n"
                                      "End\n";

class WorkflowSessionTest : public test::HandlersFixture {
protected:
    void SetUp() override {
        RegisterWorkflowEngine();
        test::HandlersFixture::SetUp();
        {
            auto lDB = Database->Connect();
            lDB->Transaction().ExecSQL(kActionTableDDL);
            lDB->Transaction().ExecSQL("CREATE GENERATOR gWF_Action");
            lDB->Transaction().Commit();
            lDB->Transaction().ExecSQL("GRANT SELECT, INSERT, UPDATE, DELETE ON WF_Action TO Application");
            lDB->Transaction().ExecSQL("GRANT USAGE ON GENERATOR gWF_Action TO Application");
            lDB->Transaction().Commit();
            // Start 11 > Register 12 (form) > Intake 14 (queue) > Review 13 (wizard) > Split 18 (fork)
            //   > Shipping 15 (queue) and Confirm 17 (form)
            WriteWorkflowOfNodes(lDB->Transaction());
            lDB->Transaction().Commit();
        }
        SetView("NEWORDER", kReviewWizard, "");
    }
    static void WriteWorkflowOfNodes(TcTransaction& aTA) {
        WriteWorkflow(aTA,
                      {{11, antInit, "Start"},
                       {12, antAction, "Register", anstAView, 8501},
                       {14, antQueue, "Intake", anstQAutomated},
                       {13, antAction, "Review", anstAView, 8503},
                       {18, antFork, "Split"},
                       {15, antQueue, "Shipping", anstQAutomated},
                       {17, antAction, "Confirm", anstAView, 8501},
                       {16, antFinal, "Done"}},
                      {{11, 12}, {12, 14}, {14, 13}, {13, 18}, {18, 15}, {18, 17}, {15, 16}, {17, 16}});
    }
    TcWorkflowEngine& Engine() { return dynamic_cast<TcWorkflowEngine&>(*Session->WorkflowEngine()); }
};

// Queue > view > queue: the case waits in Intake; the work list resumes it
// from there and its wizard opens through the session's screens with the
// case and the queue's row; finishing the wizard closes that row, executes
// the view action and forks the case into the next queue and a form, which
// opens while the wizard is being closed.
TEST_F(WorkflowSessionTest, TheCaseGoesFromQueueThroughItsWizardToTheNextQueue) {
    const int32_t lUser = Session->User().ID;
    TScriptActionsScope lScope(Actions.get());
    TcVorTransaction& lCT = Session->CT();
    Engine().Resume(lCT, 12, "3", 0, 0); // the registration form is done
    EXPECT_EQ(CaseRows(lCT, "3", lUser), (TRows{"12 executed", "14 pending"}));
    const int32_t lIntake = Engine().GetActionID(lCT, 14, "3");
    lCT.Commit(true);

    Engine().Resume(lCT, 14, "3", 0, 0); // taken from the work list
    ASSERT_EQ(Presenter->Shown().size(), 1u);
    const auto& lShown = Presenter->Shown()[0];
    EXPECT_EQ(lShown.Kind, "WIZARD");
    EXPECT_EQ(lShown.Identifier, "NEWORDER");
    auto& lWizard = dynamic_cast<TcWizardHandler&>(*lShown.Handler);
    EXPECT_EQ(Var(lWizard.Variables(), "KeyValue"), "3");
    EXPECT_EQ(Var(lWizard.Variables(), "AutoOpen"), "Y");
    EXPECT_EQ(Var(lWizard.Variables(), "CloseWorkflowAction"), std::to_string(lIntake));
    EXPECT_EQ(Var(lWizard.Variables(), "NotifyViewOnClose"), "<none>");
    EXPECT_EQ(lWizard.DatasetByIdentifier("Customer")->KeyValue(), "3");
    EXPECT_EQ(CaseRows(lCT, "3", lUser), (TRows{"12 executed", "14 pending"}));
    lCT.Commit(true);

    // the user finishes the wizard: its finalisation resumes, its commit keeps the rows
    lWizard.ExecuteClose();
    Presenter->ReleaseClosed();
    ASSERT_EQ(Presenter->Shown().size(), 1u);
    EXPECT_EQ(Presenter->Shown()[0].Kind, "FORM");
    EXPECT_EQ(Presenter->Shown()[0].Identifier, "ORDERFORM");
    TcVariables& lForm = Presenter->Shown()[0].Handler->Variables();
    EXPECT_EQ(Var(lForm, "KeyValue"), "3");
    EXPECT_EQ(Var(lForm, "CloseWorkflowAction"), "<none>");
    lCT.Commit(true);
    EXPECT_EQ(CaseRows(lCT, "3", lUser),
              (TRows{"12 executed", "14 executed", "13 executed", "18 executed", "15 pending"}));
}

} // namespace
} // namespace vor

#ifdef VORWF_PROGRAM

#include "fixtures/run_program.hpp"

namespace vor {
namespace {

//! The workflows' action table with its generator, committed.
void CreateActionTable(TcTransaction& aTA) {
    aTA.ExecSQL(kActionTableDDL);
    aTA.ExecSQL("CREATE GENERATOR gWF_Action");
    aTA.Commit();
}

// vorwf resume on a project database: the screens a resume reaches, the
// case's rows after each step, its errors, and nothing written by a failure.
TEST(VorwfResumeTest, MovesACaseOnAndPrintsItsRows) {
    test::PlatformDatabase lDatabase(true);
    {
        auto lDB = lDatabase.Connect();
        CreateActionTable(lDB->Transaction());
        lDB->Transaction().ExecSQL("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name) VALUES (500, "
                                   "'FORM', 'ENTRYFORM', 'Entry')");
        WriteWorkflow(lDB->Transaction(),
                      {{1, antInit, "Start"},
                       {2, antAction, "Enter", anstAView, 500},
                       {3, antQueue, "Intake", anstQAutomated},
                       {4, antAction, "Review", anstAView, 500},
                       {5, antAction, "Stamp", anstACode, 0, kStampCode},
                       {6, antFinal, "Done"}},
                      {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}});
        lDB->Transaction().Commit();
    }
    const std::string lDB = "-d '" + lDatabase.Path() + "' -U " + test::kFirstUserName + " ";
    test::TRun lEnter = test::RunProgram(VORWF_PROGRAM, "resume " + lDB + "2 1");
    EXPECT_EQ(lEnter.ExitCode, 0) << lEnter.Output;
    EXPECT_EQ(lEnter.Output, "row 1: node 2 Enter executed\nrow 2: node 3 Intake pending\n");
    test::TRun lTake = test::RunProgram(VORWF_PROGRAM, "resume " + lDB + "3 1");
    EXPECT_EQ(lTake.ExitCode, 0) << lTake.Output;
    EXPECT_EQ(lTake.Output, "opens form ENTRYFORM KeyValue=1 AutoOpen=Y CloseWorkflowAction=2\n"
                            "row 1: node 2 Enter executed\nrow 2: node 3 Intake pending\n");
    test::TRun lDone = test::RunProgram(VORWF_PROGRAM, "resume " + lDB + "--close 2 4 1");
    EXPECT_EQ(lDone.ExitCode, 0) << lDone.Output;
    EXPECT_EQ(lDone.Output, "row 1: node 2 Enter executed\nrow 2: node 3 Intake executed\n"
                            "row 3: node 4 Review executed\nrow 4: node 5 Stamp executed\n"
                            "row 5: node 6 Done executed\n");
    // order 3 cannot be stamped: its step is not written
    test::TRun lRefused = test::RunProgram(VORWF_PROGRAM, "resume " + lDB + "4 3");
    EXPECT_EQ(lRefused.ExitCode, 1);
    EXPECT_NE(lRefused.Output.find("No stamp for order 3"), std::string::npos) << lRefused.Output;
    test::TRun lInit = test::RunProgram(VORWF_PROGRAM, "resume " + lDB + "1 3");
    EXPECT_EQ(lInit.ExitCode, 1);
    EXPECT_EQ(lInit.Output, "vorwf: Cannot resume from an init node. (Node 1 - Start).\n");
    EXPECT_EQ(test::RunProgram(VORWF_PROGRAM, "resume " + lDB + "4").ExitCode, 2);
    EXPECT_EQ(test::RunProgram(VORWF_PROGRAM, "resume " + lDB + "--next x 4 1").ExitCode, 2);
    test::TRun lNobody =
        test::RunProgram(VORWF_PROGRAM, "resume -d '" + lDatabase.Path() + "' -U NOBODY 4 1");
    EXPECT_EQ(lNobody.ExitCode, 1);
    EXPECT_EQ(lNobody.Output, "vorwf: no Orv$User with the login name NOBODY\n");
    auto lCheck = lDatabase.Connect();
    EXPECT_EQ(test::QueryRows(*lCheck, "SELECT COUNT(*) FROM WF_Action WHERE Case_ = '3'"), (TRows{"0"}));
    EXPECT_EQ(test::QueryRows(*lCheck, "SELECT COUNT(*) FROM WF_Action WHERE User_Insert <> "
                                       "(SELECT ID FROM Orv$User WHERE LoginName = 'VORTEST')"),
              (TRows{"0"}));
}

// A fork opens the screens of its branches in the order of their nodes.
TEST(VorwfResumeTest, AForkOpensItsBranchesInNodeOrder) {
    test::PlatformDatabase lDatabase(true);
    {
        auto lDB = lDatabase.Connect();
        CreateActionTable(lDB->Transaction());
        for (const char* lView :
             {"(500, 'FORM', 'PACKFORM', 'Pack')", "(501, 'FORM', 'INVOICEFORM', 'Invoice')",
              "(502, 'WIZA', 'CHECKWIZARD', 'Check')"})
            lDB->Transaction().ExecSQL(
                std::string("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name) VALUES ") + lView);
        WriteWorkflow(lDB->Transaction(),
                      {{1, antInit, "Start"},
                       {2, antAction, "Enter", anstAView, 500},
                       {3, antFork, "Split"},
                       {4, antAction, "Pack", anstAView, 500},
                       {5, antAction, "Invoice", anstAView, 501},
                       {6, antAction, "Check", anstAView, 502},
                       {7, antJoin, "All"},
                       {8, antFinal, "Done"}},
                      {{1, 2}, {2, 3}, {3, 4}, {3, 5}, {3, 6}, {4, 7}, {5, 7}, {6, 7}, {7, 8}});
        lDB->Transaction().Commit();
    }
    test::TRun lRun = test::RunProgram(VORWF_PROGRAM, "resume -d '" + lDatabase.Path() + "' -U " +
                                                          test::kFirstUserName + " 2 1");
    EXPECT_EQ(lRun.ExitCode, 0) << lRun.Output;
    EXPECT_EQ(lRun.Output, "opens form PACKFORM KeyValue=1 AutoOpen=Y\n"
                           "opens form INVOICEFORM KeyValue=1 AutoOpen=Y\n"
                           "opens wizard CHECKWIZARD KeyValue=1 AutoOpen=Y\n"
                           "row 1: node 2 Enter executed\nrow 2: node 3 Split executed\n");
}

} // namespace
} // namespace vor

#endif
