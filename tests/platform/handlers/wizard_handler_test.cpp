// A wizard of three pages on a real embedded database: Next follows the
// next page, a reroute or the page's script event; a failing step keeps the
// page with the error in its description; Cancel on the second page rolls
// the wizard's work back; a wizard on a workflow node resumes the case when
// it finishes, through the workflow engine's resume interface.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/handlers_fixture.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor::test {
namespace {

// Each test installs a wizard definition with its script as view NEWORDER, opens it with a set of
// variables and drives it through the Execute calls, reading the current page's identifier between
// steps. The variables steer the run: Route = B matches the reroute on page One, and Fail = Y
// makes GoNext raise on page Two. Stored values are read with Committed only after the wizard has
// closed and ReleaseClosed has run. In the workflow test a recorder stands in for the engine and
// keeps its calls as text.
constexpr const char* kWizard = "Version = 5\n"
                                "Wizard\n"
                                "  AllowCancel = Y\n"
                                "  Dataset\n"
                                "    Identifier = Customer\n"
                                "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                "    OrderBy = ID\n"
                                "    AutoOpen = Y\n"
                                "  End\n"
                                "  Page\n"
                                "    Identifier = One\n"
                                "    Dataset = Customer\n"
                                "    NextPage = Two\n"
                                "    Reroute = Route = B, Three\n"
                                "  End\n"
                                "  Page\n"
                                "    Identifier = Two\n"
                                "    Dataset = Customer\n"
                                "    BackPage = One\n"
                                "    NextPage = code\n"
                                "    OnNext = GoNext\n"
                                "  End\n"
                                "  Page\n"
                                "    Identifier = Three\n"
                                "    Dataset = Customer\n"
                                "    BackPage = One\n"
                                "  End\n"
                                "End\n";

// The step event of page Two chooses page Three, or fails when told to.
constexpr const char* kWizardCode = R"(procedure RegisterHandlers;
begin
  RegisterHandler(wrStep, 'GoNext', 'GONEXT');
end;

procedure GoNext(var aNewFrame: TcFrameHandler);
begin
  if Variables.ByName['Fail'].AsString = 'Y' then EUsr('Not yet');
  aNewFrame := pThree;
end;
)";

class WizardHandlerTest : public HandlersFixture {
protected:
    void SetUp() override {
        // Hides the base version for gtest, which calls only the most derived SetUp, so the
        // fixture's own preparation has to be started here, ahead of SetView.
        HandlersFixture::SetUp();
        SetView("NEWORDER", kWizard, kWizardCode);
    }
    // Route and Fail go in under the names that the reroute and GoNext look up; the default for
    // Fail lets the step event succeed. The cast to a reference throws std::bad_cast if the view
    // opens as another kind of handler, which ends the test at once. The tests leave the returned
    // reference alone after ReleaseClosed.
    TcWizardHandler& OpenWizard(const char* aRoute, const char* aFail = "N", TResumeEvent aResume = {}) {
        TcVariables variables;
        variables.AddOrUpdate("Route", aRoute);
        variables.AddOrUpdate("Fail", aFail);
        return dynamic_cast<TcWizardHandler&>(
            Open("WIZA", "NEWORDER", nullptr, variables, std::move(aResume)));
    }
    static std::string Page(const TcWizardHandler& aWizard) {
        return aWizard.CurrentFrameHandler() ? aWizard.CurrentFrameHandler()->Identifier() : "<none>";
    }
};

// The step event hands back a page of the wizard: a frame handler as
// scripts know it ("TcFrameHandler").
TEST_F(WizardHandlerTest, NextFollowsThePageTheRerouteOrTheStepEventAndCloseCommits) {
    // Route = A does not match "Route = B, Three", so the first Next falls through to NextPage =
    // Two.
    TcWizardHandler& wizard = OpenWizard("A");
    EXPECT_EQ(Page(wizard), "ONE");
    EXPECT_FALSE(wizard.CanExecuteBack());
    EXPECT_TRUE(wizard.CanExecuteNext());
    wizard.ExecuteNext();
    EXPECT_EQ(Page(wizard), "TWO");
    EXPECT_TRUE(wizard.CanExecuteBack());
    // An edit made on page Two, before the wizard is finished; it is looked up in the database at
    // the end to prove that closing commits it.
    SetField(wizard, "Customer", "4", "CITY", "Cork");
    wizard.ExecuteNext(); // GoNext chooses Three
    EXPECT_EQ(Page(wizard), "THREE");
    // Page Three has no NextPage, which makes it the last page: Next is off and Close is on.
    EXPECT_FALSE(wizard.CanExecuteNext());
    EXPECT_TRUE(wizard.CanExecuteClose()); // the last page closes
    // Two steps forward may leave no page change open, while the edit of row 4 still has to
    // survive until the close.
    EXPECT_EQ(Presenter->Find(wizard)->View->OpenPageChanges(), 0);
    wizard.ExecuteClose();
    EXPECT_TRUE(wizard.Closed());
    EXPECT_FALSE(wizard.FormCancelled());
    Presenter->ReleaseClosed();
    EXPECT_TRUE(Presenter->Shown().empty());
    EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 4"), "Cork");

    // The reroute of page One goes straight to Three; Back returns to One.
    TcWizardHandler& rerouted = OpenWizard("B");
    rerouted.ExecuteNext();
    EXPECT_EQ(Page(rerouted), "THREE");
    rerouted.ExecuteBack();
    EXPECT_EQ(Page(rerouted), "ONE");
}

TEST_F(WizardHandlerTest, AFailingStepKeepsThePageWithItsErrorAndCancelOnThePageRollsBack) {
    // The resume callback captures these two locals by reference, so they are declared before the
    // wizard and outlive its release. A counter rather than a flag shows that the callback ran
    // exactly once.
    int resumed = 0;
    bool cancelled = false;
    TcWizardHandler& wizard = OpenWizard("A", "Y", [&](bool aCancelled, TcVariables&) {
        ++resumed;
        cancelled = aCancelled;
    });
    wizard.ExecuteNext();
    ASSERT_EQ(Page(wizard), "TWO");
    SetField(wizard, "Customer", "4", "CITY", "Cork");
    // A try block instead of EXPECT_THROW lets the message be checked too. The script raises 'Not
    // yet' and the message arrives with a full stop, as "Not yet."; ADD_FAILURE is reached only
    // when nothing was thrown.
    try {
        wizard.ExecuteNext();
        ADD_FAILURE() << "the failing step moved on";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "Not yet.");
    }
    EXPECT_EQ(Page(wizard), "TWO");
    EXPECT_NE(wizard.CurrentFrameHandler()->GetDescription().find("<h6>Error:</h6><h6>Not yet.</h6>"),
              std::string::npos)
        << wizard.CurrentFrameHandler()->GetDescription();
    // The failed step must not leave a page change open either, before Cancel takes back the work
    // of the whole wizard.
    EXPECT_EQ(Presenter->Find(wizard)->View->OpenPageChanges(), 0);
    wizard.ExecuteCancel();
    EXPECT_TRUE(wizard.FormCancelled());
    Presenter->ReleaseClosed();
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(cancelled);
    // Row 4 has no city again: "Cork" was set before the failing step and went with the rollback.
    EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 4"), "<null>");
}

//! Records what the wizard asks of the workflow engine.
class TRecordingWorkflow : public IWorkflowResume {
public:
    // The arguments become one line of text, such as "resume 9001 case 3 next 0 view 0", so a test
    // can compare values and order in one go. The transaction is left out of the record.
    void Resume(TcVorTransaction& aCT, int aWorkflowNodeID, const std::string& aCaseKeyvalue,
                int aNextWorkflowNodeID, int aCallingView) override {
        (void)aCT;
        Calls.push_back("resume " + std::to_string(aWorkflowNodeID) + " case " + aCaseKeyvalue + " next " +
                        std::to_string(aNextWorkflowNodeID) + " view " + std::to_string(aCallingView));
    }
    void CloseAction(TcVorTransaction& aCT, int aWorkflowNodeID, int aActionID) override {
        (void)aCT;
        Calls.push_back("close " + std::to_string(aWorkflowNodeID) + " action " + std::to_string(aActionID));
    }
    // Shared by both methods, so the order between a close and a resume is recorded as well.
    std::vector<std::string> Calls;
};

TEST_F(WizardHandlerTest, AWizardOnAWorkflowNodeResumesTheCaseWhenItFinishes) {
    {
        auto db = Database->Connect();
        // Node 9001 is the step the wizard belongs to, and 9000 is its parent. The setting that
        // names Customer as the case table is stored on the parent, not on the step itself.
        for (const char* sql :
             {"INSERT INTO Orv$AC_Node (ID, Type_, Parent, Name) VALUES (9000, 2, NULL, 'Flow')",
              "INSERT INTO Orv$AC_Node (ID, Type_, Parent, Name) VALUES (9001, 2, 9000, 'Step')",
              "INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (9100, 9000, "
              "'Case table', 'Customer')"})
            db->ExecSQL(sql);
        // The rows are committed so that they are visible outside this connection when the wizard
        // opens.
        db->Transaction().Commit();
    }
    // Same wizard with one line added below AllowCancel, which ties it to node 9001.
    SetView("NEWORDER",
            StringReplace(kWizard, "  AllowCancel = Y\n", "  AllowCancel = Y\n  WorkflowNode = 9001\n"),
            kWizardCode);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        // A new recorder for each round, so calls of one round cannot show up in the next. The
        // wizard gets only its address, and it is declared first so that it is still there when
        // ReleaseClosed runs.
        TRecordingWorkflow workflow;
        TcVariables variables;
        variables.AddOrUpdate("Route", "B");
        variables.AddOrUpdate("CloseWorkflowAction", "77");
        auto& wizard = dynamic_cast<TcWizardHandler&>(Open("WIZA", "NEWORDER", nullptr, variables));
        wizard.SetWorkflow(&workflow);
        // The current row supplies the case key: row 3 here becomes "case 3" in the recorded
        // resume.
        wizard.DatasetByIdentifier("Customer")->LocateKey("3");
        // Route = B leads straight from One to Three, where Close is allowed. GoNext is not run,
        // which is why Fail need not be set here.
        wizard.ExecuteNext();
        cancel ? wizard.ExecuteCancel() : wizard.ExecuteClose();
        Presenter->ReleaseClosed();
        // a cancelled wizard never touches the workflow
        const std::vector<std::string> expected =
            cancel ? std::vector<std::string>{}
                   : std::vector<std::string>{"close 9001 action 77", "resume 9001 case 3 next 0 view 0"};
        // When finished, the action from CloseWorkflowAction (77) is closed first and the case
        // resumed after it; swapping the two calls would fail here.
        EXPECT_EQ(workflow.Calls, expected);
    }
}

} // namespace
} // namespace vor::test
