// The workflow engine on nets stored in a real platform database: loading
// with fake nodes, the token game, the route crawler and validation.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/exceptions.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {
namespace {

// Writes small workflow nets as rows, lets the engine load them and compares what it makes of
// them: the linked nodes, the tokens after firing, the routes, the validation messages and the
// generated use case. The tests with the database fixtures describe a net as nodes and lines,
// store it with Net under the workflow node 100 and then call Init, which reads it back through
// the same transaction. The last part runs the vorwf program on committed nets and compares its
// output and exit code. One test checks the workflow settings without a database.
constexpr int32_t cWorkflow = 100;

// One row for Orv$AC_Node, written by Net with the workflow as its parent. A null fCode is stored
// as SQL NULL.
struct TNode {
    int32_t fID;
    TcActivityNodeType fType;
    const char* fName;
    int fSubtype = 0;
    const char* fCode = nullptr;
};
// One row for Orv$AC_NodeCon. A null fCondition is stored as NULL, which is not the same row as
// one with a condition of blanks.
struct TLine {
    int32_t fID, fFrom, fTo;
    const char* fCondition = nullptr;
};

// One platform database for the whole suite; every test writes its net and
// takes it out again.
class WorkflowEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() { sDatabase = new test::PlatformDatabase(); }
    static void TearDownTestSuite() {
        delete sDatabase;
        sDatabase = nullptr;
    }
    // Runs before each test and, through Fresh, between the cases of a table. The deletes stay in
    // the open transaction, so a test that rolls back brings older committed rows back, and the
    // next SetUp has to delete them again.
    void SetUp() override {
        fDB = sDatabase->Connect();
        fTA = fDB->CreateTransaction();
        // the use-case generation commits: take out what an earlier test left
        fTA->ExecSQL("UPDATE Orv$UC_Scenario SET BranchStep = NULL");
        // A scenario points to a step through BranchStep and a step points to its scenario. With
        // BranchStep cleared above, the tables can be emptied from the referring ones to those
        // referred to; Orv$UC comes last because nodes and scenarios both name a use case.
        for (const char* lTable : {"Orv$UC_ScenarioStep", "Orv$UC_Scenario", "Orv$AC_NodeCon",
                                   "Orv$AC_NodeSetting", "Orv$AC_Node", "Orv$UC"})
            fTA->ExecSQL(std::string("DELETE FROM ") + lTable);
    }
    // The test for fTA matters when SetUp fails before it has made a transaction, as GoogleTest
    // calls TearDown then too. The transaction is released before its connection.
    void TearDown() override {
        if (fTA) fTA->Rollback();
        fTA.reset();
        fDB.reset();
    }
    //! A new connection with an empty net, for the next case of a table.
    void Fresh() {
        // The cases of a table use the same IDs again, 100 for the workflow and 1, 2, 3 for its
        // nodes, so the rows of the case before must be gone before Net inserts new ones.
        TearDown();
        SetUp();
    }
    // The workflow node (an action, ID 100) and its nodes and lines.
    void Net(const std::vector<TNode>& aNodes, const std::vector<TLine>& aLines, int32_t aDefaultOption = 0,
             int32_t aDefaultOptionOf = 0) {
        // The workflow goes in first, then the nodes that name it as parent, then the lines that
        // name the nodes.
        fTA->ExecSQL(
            "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (100, 2, 0, NULL, 'Order')");
        for (const TNode& n : aNodes) {
            std::unique_ptr<TcQuery> lInsert = fTA->CreateQry(
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name, Code, DefaultOption) "
                "VALUES (:ID, :Type_, :Subtype_, 100, :Name, :Code, :DefaultOption)");
            lInsert->ParamByName("ID").SetAsInteger(n.fID);
            lInsert->ParamByName("Type_").SetAsInteger(n.fType);
            lInsert->ParamByName("Subtype_").SetAsInteger(n.fSubtype);
            lInsert->ParamByName("Name").SetAsString(n.fName);
            if (n.fCode)
                lInsert->ParamByName("Code").SetAsString(n.fCode);
            else
                lInsert->ParamByName("Code").Clear();
            if (n.fID == aDefaultOptionOf)
                lInsert->ParamByName("DefaultOption").SetAsInteger(aDefaultOption);
            else
                lInsert->ParamByName("DefaultOption").Clear();
            lInsert->Execute();
        }
        for (const TLine& l : aLines) {
            std::unique_ptr<TcQuery> lInsert = fTA->CreateQry(
                "INSERT INTO Orv$AC_NodeCon (ID, From_, To_, Condition) VALUES (:ID, :F, :T, :C)");
            lInsert->ParamByName("ID").SetAsInteger(l.fID);
            lInsert->ParamByName("F").SetAsInteger(l.fFrom);
            lInsert->ParamByName("T").SetAsInteger(l.fTo);
            if (l.fCondition)
                lInsert->ParamByName("C").SetAsString(l.fCondition);
            else
                lInsert->ParamByName("C").Clear();
            lInsert->Execute();
        }
    }
    // Validates the stored net with an engine of its own and returns the messages in the order
    // they were reported. An empty result means that the net has no faults the validation knows
    // of.
    std::vector<std::string> Validate() {
        TcWorkflowEngine lEngine;
        lEngine.Init(*fTA, cWorkflow, true);
        lEngine.Validate();
        EXPECT_TRUE(lEngine.Nodes().Empty()); // a crawl leaves no net behind
        return lEngine.ValidationMessages().Items().empty() ? std::vector<std::string>{} : Lines(lEngine);
    }
    static std::vector<std::string> Lines(const TcWorkflowEngine& aEngine) {
        std::vector<std::string> lLines;
        for (const auto& lItem : aEngine.ValidationMessages())
            lLines.push_back(lItem.Str);
        return lLines;
    }
    // Joins the names along a route as "Start > Do > End"; an empty path gives an empty text.
    static std::string PathText(const TWorkflowPath& aPath) {
        std::string lText;
        for (const TcWorkflowNode* n : aPath)
            lText += (lText.empty() ? "" : " > ") + n->Name();
        return lText;
    }

    // Static, so it is shared by the tests of a suite. GoogleTest calls SetUpTestSuite again for
    // the derived UseCaseTest suite, which thus gets a database of its own after this one is
    // deleted.
    static inline test::PlatformDatabase* sDatabase = nullptr;
    std::unique_ptr<TcDatabase> fDB;
    std::unique_ptr<TcTransaction> fTA;
};

// In the loaded net, places such as init, queue, decision and final alternate with transitions
// such as actions and forks. Where a line joins two of the same kind, the engine puts a fake node
// of the other kind between them, named after the IDs of both ends. The net here has such lines as
// well as lines that alternate already.
TEST_F(WorkflowEngineTest, LinesBecomeAlternatingArcsWithFakeNodes) {
    Net({{1, antInit, "Start"},
         {2, antAction, "Register", 1},
         {3, antQueue, "Waiting", 5},
         {4, antQueue, "Second", 5},
         {5, antDecision, "Paid?"},
         {6, antFinal, "Done"},
         {7, antAction, "Ship", 2},
         {8, antFork, "Split"},
         {9, antAction, "Invoice", 2},
         {10, antReject, "Refused"}},
        {{20, 1, 2},
         {21, 2, 3},
         {22, 3, 4},
         {23, 4, 5},
         {24, 5, 6, "   "},
         {25, 5, 7, "  paid  "},
         {26, 5, 10},
         {27, 7, 8},
         {28, 8, 9}},
        25, 5);
    TcWorkflowEngine lEngine;
    lEngine.Init(*fTA, cWorkflow, false);
    auto lNames = [](const TcWorkflowNodeList& aList) {
        std::vector<std::string> lNames;
        for (const TcWorkflowNode* n : aList)
            lNames.push_back(n->Name());
        return lNames;
    };
    // Init > Action: no fake node
    EXPECT_EQ(lNames(lEngine.Find(1)->NodesOut()), std::vector<std::string>{"Register"});
    // Queue > Queue: a fake transition; Decision > Final too
    EXPECT_EQ(lNames(lEngine.Find(3)->NodesOut()), std::vector<std::string>{"Transition 3 -> 4"});
    EXPECT_EQ(lNames(lEngine.Find(6)->NodesIn()), std::vector<std::string>{"Transition 5 -> 6"});
    // Action > Fork and Fork > Action: fake places
    EXPECT_EQ(lNames(lEngine.Find(7)->NodesOut()), std::vector<std::string>{"Place 7 -> 8"});
    // Fork and action are both transitions, so the place between them is fake, as it is for the
    // line into the fork.
    EXPECT_EQ(lNames(lEngine.Find(8)->NodesOut()), std::vector<std::string>{"Place 8 -> 9"});
    // the decision's arcs: fake transitions first (the latest added first), then by ID
    EXPECT_EQ(lNames(lEngine.Find(5)->NodesOut()),
              (std::vector<std::string>{"Transition 5 -> 10", "Transition 5 -> 6", "Ship"}));
    // only the default option's line is marked; conditions trimmed, blanks none
    int lDefaults = 0;
    // Counts over the whole net, fake nodes included, so a mark on a second option would show.
    for (TcWorkflowNode* n : lEngine.Nodes())
        lDefaults += n->IsDefaultOption();
    EXPECT_EQ(lDefaults, 1);
    EXPECT_TRUE(lEngine.Find(7)->IsDefaultOption());
    EXPECT_EQ(lEngine.Find(7)->Condition(), "paid");
    EXPECT_EQ(lEngine.Find(6)->Condition(), "");
    // every node of the workflow has the workflow as parent, fake ones too
    auto* lWorkflow = static_cast<TcWorkflowNodeAction*>(lEngine.Find(cWorkflow));
    EXPECT_TRUE(lWorkflow->IsWorkflow());
    // The list of nodes contains the workflow too, which is left out here because it is the
    // parent.
    for (TcWorkflowNode* n : lEngine.Nodes())
        if (n != lWorkflow) {
            EXPECT_EQ(n->Parent(), lWorkflow) << n->Name();
        }
    // one token on the Init node; the first action can fire
    EXPECT_EQ(static_cast<TcWorkflowNodePlace*>(lEngine.Find(1))->NrOfTokens(), 1);
    // Only "Register" takes its token from the Init node; the other transitions wait for places
    // that are still empty.
    EXPECT_EQ(lEngine.CrawlerTransitionsReadyToFire().Count(), 1);
    EXPECT_EQ(lEngine.CrawlerTransitionsReadyToFire().Objects(0)->Name(), "Register");
}

// Fires two actions by hand along Start, A, M, B, End and follows the token through the merge. M
// is a place, so no fake node comes between the actions.
TEST_F(WorkflowEngineTest, FiringMovesTokensAndMarksTheLastFired) {
    Net({{1, antInit, "Start"},
         {2, antAction, "A"},
         {3, antMerge, "M"},
         {4, antAction, "B"},
         {5, antFinal, "End"}},
        {{10, 1, 2}, {11, 2, 3}, {12, 3, 4}, {13, 4, 5}});
    TcWorkflowEngine lEngine;
    lEngine.Init(*fTA, cWorkflow, false);
    auto& a = static_cast<TcWorkflowNodeTransition&>(*lEngine.Find(2));
    auto& b = static_cast<TcWorkflowNodeTransition&>(*lEngine.Find(4));
    auto& m = static_cast<TcWorkflowNodePlace&>(*lEngine.Find(3));
    // Takes the token from Start and puts one in M, which is all B needs to become ready.
    a.Fire();
    EXPECT_EQ(a.State(), tsJustFired);
    EXPECT_EQ(m.NrOfTokens(), 1);
    EXPECT_EQ(m.TokenKind(), stkAutomated); // an action that is not manual gives automated tokens
    EXPECT_EQ(b.State(), tsCanFire);
    // Only the latest firing is marked tsJustFired, so A falls back to tsDefault when B fires.
    b.Fire();
    EXPECT_EQ(a.State(), tsDefault);
    EXPECT_EQ(b.State(), tsJustFired);
    // Gives M its token back, so the count is 1 again. The record that a token was taken from M
    // remains, and so does the mark that B has fired.
    b.UndoFire();
    EXPECT_EQ(m.NrOfTokens(), 1);
    EXPECT_TRUE(b.Fired()); // undoing keeps the marks
    EXPECT_TRUE(m.TokenDeleted());
}

TEST_F(WorkflowEngineTest, TheCrawlerFindsEveryRouteTheDefaultOptionFirst) {
    struct TCase {
        const char* fName;
        std::vector<TNode> fNodes;
        std::vector<TLine> fLines;
        int32_t fDefault;
        std::vector<std::string> fRoutes;
        size_t fLoops = 0;
    };
    const std::vector<TCase> cCases = {
        {"linear",
         {{1, antInit, "Start"}, {2, antAction, "Do"}, {3, antFinal, "End"}},
         {{10, 1, 2}, {11, 2, 3}},
         0,
         {"Start > Do > End"}},
        {"decision with a default",
         {{1, antInit, "Start"},
          {2, antAction, "Check"},
          {3, antDecision, "OK?"},
          {4, antAction, "Accept"},
          {5, antAction, "Refuse"},
          {6, antFinal, "Accepted"},
          {7, antReject, "Refused"}},
         {{10, 1, 2}, {11, 2, 3}, {12, 3, 4}, {13, 3, 5}, {14, 4, 6}, {15, 5, 7}},
         13,
         {"Start > Check > OK? > Refuse > Refused", "Start > Check > OK? > Accept > Accepted"}},
        {"decision without a default",
         {{1, antInit, "Start"},
          {2, antAction, "Check"},
          {3, antDecision, "OK?"},
          {4, antAction, "Accept"},
          {5, antAction, "Refuse"},
          {6, antFinal, "Accepted"},
          {7, antReject, "Refused"}},
         {{10, 1, 2}, {11, 2, 3}, {12, 3, 4}, {13, 3, 5}, {14, 4, 6}, {15, 5, 7}},
         0,
         {"Start > Check > OK? > Accept > Accepted", "Start > Check > OK? > Refuse > Refused"}},
        {"a loop without an exit",
         {{1, antInit, "Start"}, {2, antAction, "In"}, {3, antMerge, "Round"}, {4, antAction, "Again"}},
         {{10, 1, 2}, {11, 2, 3}, {12, 3, 4}, {13, 4, 3}},
         0,
         {},
         1},
    };
    for (const TCase& c : cCases) {
        Fresh();
        // The decision has ID 3 in both cases that have one, so a default line is stored on node
        // 3. A fDefault of 0 stores none.
        Net(c.fNodes, c.fLines, c.fDefault, c.fDefault ? 3 : 0);
        TcWorkflowEngine lEngine;
        lEngine.Init(*fTA, cWorkflow, false);
        // Set by hand, because RunCrawler is called directly here and not through Validate.
        lEngine.CrawlerRunning = true;
        std::vector<TWorkflowPath> lRoutes, lLoops;
        lEngine.RunCrawler(lRoutes, lLoops);
        std::vector<std::string> lTexts;
        // The paths hold pointers to the engine's nodes, so their names are read before EndCrawl.
        for (const TWorkflowPath& r : lRoutes)
            lTexts.push_back(PathText(r));
        EXPECT_EQ(lTexts, c.fRoutes) << c.fName;
        EXPECT_EQ(lLoops.size(), c.fLoops) << c.fName;
        // The loop is reported with its second turn written out: the path ends when "Again" comes
        // by for the second time.
        if (!lLoops.empty()) {
            EXPECT_EQ(PathText(lLoops[0]), "Start > In > Round > Again > Round > Again");
        }
        lEngine.EndCrawl();
    }
}

// Each case gives a net and the exact messages in their order; an empty list stands for a valid
// net. The messages about actions that never execute come before those about start nodes, and
// those before the ones about end nodes. In the net with "Orphan" the merge "After" is expected as
// a start and as an end, although lines run in and out of it, since no token from Start can get
// there.
TEST_F(WorkflowEngineTest, ValidationMessagesOfNetsAsTheyStand) {
    struct TCase {
        const char* fName;
        std::vector<TNode> fNodes;
        std::vector<TLine> fLines;
        std::vector<std::string> fMessages;
    };
    const std::vector<TCase> cCases = {
        {"clean",
         {{1, antInit, "Start"}, {2, antAction, "Do"}, {3, antFinal, "End"}},
         {{10, 1, 2}, {11, 2, 3}},
         {}},
        {"a line out of a final",
         {{1, antInit, "Start"}, {2, antAction, "Do"}, {3, antFinal, "End"}, {4, antAction, "Again"}},
         {{10, 1, 2}, {11, 2, 3}, {12, 3, 4}},
         // the final's token reaches the action behind it, so that one executes
         {"- \"Final\" cannot be followed by \"Action \"Again\"\".",
          "- \"Final\" does not accept outgoing lines."}},
        {"two lines out of an action",
         {{1, antInit, "Start"}, {2, antAction, "Do"}, {3, antFinal, "End"}, {4, antReject, "Other"}},
         {{10, 1, 2}, {11, 2, 3}, {12, 2, 4}},
         {"- \"Action \"Do\"\" accepts exactly one outgoing line."}},
        {"an action no line reaches",
         {{1, antInit, "Start"},
          {2, antAction, "Do"},
          {3, antFinal, "End"},
          {4, antAction, "Orphan"},
          {5, antMerge, "After"},
          {6, antAction, "Then"},
          {7, antReject, "Stop"}},
         {{10, 1, 2}, {11, 2, 3}, {12, 4, 5}, {13, 5, 6}, {14, 6, 7}},
         {"- \"Action \"Orphan\"\" can never execute.", "- \"Action \"Then\"\" can never execute.",
          "- \"Merge \"After\"\" acts as an start node (init).",
          "- \"Reject \"Stop\"\" acts as an start node (init).",
          "- \"Merge \"After\"\" acts as an end node (final/reject)."}},
        // a loop without an exit breaks no rule of the drawing: the crawler
        // reports it as a loop (see the crawler's cases)
        {"a loop without an exit",
         {{1, antInit, "Start"}, {2, antAction, "In"}, {3, antMerge, "Round"}, {4, antAction, "Again"}},
         {{10, 1, 2}, {11, 2, 3}, {12, 3, 4}, {13, 4, 3}},
         {}},
        {"a queue that ends an option",
         {{1, antInit, "Start"},
          {2, antAction, "Check"},
          {3, antDecision, "OK?"},
          {4, antAction, "Accept"},
          {5, antQueue, "Parked", 5},
          {6, antFinal, "Done"}},
         {{10, 1, 2}, {11, 2, 3}, {12, 3, 4}, {13, 3, 5}, {14, 4, 6}},
         {"- \"Queue \"Parked\"\" acts as an end node (final/reject)."}},
    };
    for (const TCase& c : cCases) {
        Fresh();
        Net(c.fNodes, c.fLines);
        EXPECT_EQ(Validate(), c.fMessages) << c.fName;
    }
}

// The two lists run parallel: the node at a position is the one the message at that position is
// about. "Park" has no line into it and never executes, so "Parked" gets no token. It is named
// twice, and its ID 4 therefore stands twice in the list.
TEST_F(WorkflowEngineTest, EachValidationMessageNamesTheNodeItIsAbout) {
    Net({{1, antInit, "Start"},
         {2, antAction, "Do"},
         {3, antFinal, "End"},
         {4, antQueue, "Parked", 5},
         {5, antAction, "Park"}},
        {{10, 1, 2}, {11, 2, 3}, {12, 5, 4}});
    TcWorkflowEngine lEngine;
    lEngine.Init(*fTA, cWorkflow, true);
    lEngine.Validate();
    EXPECT_EQ(Lines(lEngine),
              (std::vector<std::string>{"- \"Action \"Park\"\" can never execute.",
                                        "- \"Queue \"Parked\"\" acts as an start node (init).",
                                        "- \"Queue \"Parked\"\" acts as an end node (final/reject)."}));
    EXPECT_EQ(lEngine.ValidationMessageNodes(), (std::vector<int32_t>{5, 4, 4}));
}

TEST_F(WorkflowEngineTest, ARouteExplosionStopsAtTheLimitAndSaysSo) {
    // twelve decisions one after the other: 4096 routes
    std::vector<TNode> lNodes{{1, antInit, "Start"}};
    std::vector<TLine> lLines;
    int32_t lID = 2, lLine = 1000, lPrevious = 1;
    // Each round adds a step, a decision, two options and the merge that joins them, and doubles
    // the number of routes: 2 to the power 12 is 4096. The first round takes the IDs 2 to 6 and
    // the twelfth ends at 61, so "Last" gets 62 and "End" 63.
    for (int i = 0; i < 12; ++i) {
        const int32_t a = lID++, d = lID++, yes = lID++, no = lID++, m = lID++;
        lNodes.push_back({a, antAction, "Step"});
        lNodes.push_back({d, antDecision, "Choice"});
        lNodes.push_back({yes, antAction, "Yes"});
        lNodes.push_back({no, antAction, "No"});
        lNodes.push_back({m, antMerge, "Join"});
        // The first pair is written out to give the list its element type; the others take theirs
        // from it. lPrevious is the Init node in the first round and the merge of the round before
        // in the later ones.
        for (auto [f, t] : {std::pair{lPrevious, a}, {a, d}, {d, yes}, {d, no}, {yes, m}, {no, m}})
            lLines.push_back({lLine++, f, t});
        lPrevious = m;
    }
    const int32_t lLast = lID++, lEnd = lID++;
    lNodes.push_back({lLast, antAction, "Last"});
    lNodes.push_back({lEnd, antFinal, "End"});
    lLines.push_back({lLine++, lPrevious, lLast});
    lLines.push_back({lLine++, lLast, lEnd});
    Net(lNodes, lLines);
    TcWorkflowEngine lEngine;
    lEngine.Init(*fTA, cWorkflow, false);
    lEngine.CrawlerRunning = true;
    lEngine.CrawlerAllPermutations = true;
    // Far below the 4096 routes of the net, so the limit is certain to be met.
    lEngine.CrawlerMaxRoutes = 100;
    std::vector<TWorkflowPath> lRoutes, lLoops;
    lEngine.RunCrawler(lRoutes, lLoops);
    // The routes found before the stop are kept, exactly as many as the limit allows. The stop
    // shows in the flag and also as a validation message, though Validate was not called.
    EXPECT_EQ(lRoutes.size(), 100u);
    EXPECT_TRUE(lEngine.CrawlerLimitReached());
    EXPECT_EQ(Lines(lEngine),
              std::vector<std::string>{"- The route crawler stopped after 100 routes: the workflow has "
                                       "more routes than it can follow."});
    lEngine.EndCrawl();
}

// Each case starts from settings that all have the value "X" and then blanks or removes a few. The
// error text tells which rule was broken: a link that is not defined, or a case master without the
// columns that go with it.
TEST(WorkflowSettings, TheLinkToTheDatabaseMustBeComplete) {
    const std::string cDefine = "Please define the link between the workflow and the database.";
    const std::string cCorrect =
        "Please correct the link between the workflow and the database. When a case master "
        "is specified, it's 'key column' and the case tables 'master column' must be defined.";
    struct TCase {
        const char* fName;
        std::vector<std::pair<std::string, std::string>> fChanges; // value "<drop>" removes the setting
        std::string fError;
    };
    // A blank case master is allowed, but its key column setting must still exist: removing it
    // gives the first error. A needed value of blanks counts as not filled in. With a case master
    // in place, a blank master column gives the second error.
    const std::vector<TCase> cCases = {
        {"complete without a case master", {{"Case master table", ""}}, ""},
        {"blank master and missing key column",
         {{"Case master table", ""}, {"Case master table - Key column", "<drop>"}},
         cDefine},
        {"a needed value blank", {{"Action table", "  "}}, cDefine},
        {"case master with a blank master column", {{"Case table - Master column", ""}}, cCorrect},
        {"complete with a case master", {}, ""},
    };
    for (const TCase& c : cCases) {
        TcVariables lSettings;
        // Filling the settings by the engine's own list of names keeps the case without changes
        // complete when a name is added.
        for (const std::string& lName : WorkflowSettingNames())
            lSettings.Add(lName, "X");
        for (const auto& [lName, lValue] : c.fChanges)
            if (lValue == "<drop>")
                lSettings.Delete(lName);
            else
                lSettings.ByName(lName).SetAsString(lValue);
        // Both outcomes are compared with fError. Without an exception it must be empty, and with
        // one it must equal the message, so a missing error fails as well as an unexpected one.
        try {
            CheckWorkflowSettings(lSettings);
            EXPECT_EQ(c.fError, "") << c.fName;
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), c.fError) << c.fName;
        }
    }
}

} // namespace
} // namespace vor

namespace vor {
namespace {

// Generates use cases from nets and reads the scenarios back as text. A test first sets the
// templates per node type, then stores a net, then generates, because the steps are made from the
// templates found at that moment.
class UseCaseTest : public WorkflowEngineTest {
protected:
    // Clears the templates of all node types first, so a type that is not in the list has none and
    // nothing from the platform's own rows gets into the expected steps. The number is the ID of
    // the node type, for example 2 for an action.
    void Templates(std::vector<std::pair<int, const char*>> aTemplates) {
        fTA->ExecSQL("UPDATE Orv$AC_NodeType SET UseCaseFormatStr = NULL");
        for (const auto& [lType, lTemplate] : aTemplates) {
            std::unique_ptr<TcQuery> lUpdate =
                fTA->CreateQry("UPDATE Orv$AC_NodeType SET UseCaseFormatStr = :T WHERE ID = :ID");
            lUpdate->ParamByName("T").SetAsString(lTemplate);
            lUpdate->ParamByName("ID").SetAsInteger(lType);
            lUpdate->Execute();
        }
    }
    // The use case as text: each scenario with its type, condition and branch
    // step's text, then its steps.
    std::vector<std::string> UseCase() {
        // Reads through the database and not through fTA, which works because the generation
        // commits. A main scenario has no branch step and shows "-" there. A scenario without
        // steps would not appear at all, because the steps are joined with an inner join.
        std::vector<std::string> lRows;
        for (const std::string& lRow : test::QueryRows(
                 fTA->Database(),
                 "SELECT S.Type_, S.SeqNr, COALESCE(S.Condition, ''), COALESCE(B.Description, '-'), "
                 "T.SeqNr, T.Description FROM Orv$UC_Scenario S JOIN Orv$AC_Node N ON N.UseCase = "
                 "S.UseCase LEFT JOIN Orv$UC_ScenarioStep B ON B.ID = S.BranchStep JOIN "
                 "Orv$UC_ScenarioStep T ON T.Scenario = S.ID WHERE N.ID = 100 ORDER BY S.SeqNr, T.SeqNr"))
            lRows.push_back(lRow);
        return lRows;
    }
    // Loads the net into a new engine each time, as a generation leaves no nodes behind. Without
    // aConfirm the engine has no one to ask and overwrites an existing use case.
    void Generate(std::function<bool(const std::string&)> aConfirm = {}) {
        TcWorkflowEngine lEngine;
        lEngine.Init(*fTA, cWorkflow, false);
        lEngine.OnConfirm = std::move(aConfirm);
        lEngine.CreateOrUpdateUseCase();
        EXPECT_TRUE(lEngine.Nodes().Empty());
    }
};

TEST_F(UseCaseTest, ALinearWorkflowIsOneMainScenarioFromTheTemplates) {
    // %Newline% cuts one template into several steps, so the single final node gives the steps 3
    // and 4. Net stores no description for "Ship the order", and %Description% then shows the
    // name.
    Templates({{1, "Start"}, {2, "%Description%"}, {8, "End%Newline%Done"}});
    Net({{1, antInit, "Start"}, {2, antAction, "Ship the order"}, {3, antFinal, "End"}},
        {{10, 1, 2}, {11, 2, 3}});
    Generate();
    EXPECT_EQ(UseCase(), (std::vector<std::string>{"MS|1||-|1|Start", "MS|1||-|2|Ship the order",
                                                   "MS|1||-|3|End", "MS|1||-|4|Done"}));
    // The use case takes the name of the workflow node, "Order", which Net gives it.
    EXPECT_EQ(test::QueryRows(fTA->Database(),
                              "SELECT U.Level_, U.Name FROM Orv$UC U JOIN Orv$AC_Node N ON N.UseCase = U.ID"),
              std::vector<std::string>{"2|Order"});
}

TEST_F(UseCaseTest, AnotherOptionOfADecisionIsAnExtensionFromTheDecisionsStep) {
    Templates({{1, "Start"},
               {2, "%Name%"},
               {4, "Decide: %Condition%"},
               {3, "Wait in %Name%"},
               {8, "End"},
               {9, "Stop"}});
    Net({{1, antInit, "Start"},
         {2, antAction, "Check"},
         {3, antDecision, "OK?"},
         {4, antAction, "Accept"},
         {5, antQueue, "Parked", 5},
         {6, antFinal, "Done"},
         {7, antAction, "Release"},
         {8, antReject, "Dropped"}},
        {{10, 1, 2},
         {11, 2, 3},
         {12, 3, 4, "paid"},
         {13, 3, 5, "unpaid"},
         {14, 4, 6},
         {15, 5, 7},
         {16, 7, 8}},
        12, 3);
    Generate();
    const std::vector<std::string> lExpected{"MS|1||-|1|Start",
                                             "MS|1||-|2|Check",
                                             "MS|1||-|3|Decide: paid",
                                             "MS|1||-|4|Accept",
                                             "MS|1||-|5|End",
                                             "EX|2|unpaid|Decide: paid|1|Wait in Parked",
                                             "EX|2|unpaid|Decide: paid|2|Release",
                                             "EX|2|unpaid|Decide: paid|3|Stop"};
    EXPECT_EQ(UseCase(), lExpected);
    // again: the same use case, its row kept; a refused overwrite changes nothing
    Generate();
    EXPECT_EQ(UseCase(), lExpected);
    // The second generation must use the existing row again and not add one.
    EXPECT_EQ(test::QueryRows(fTA->Database(), "SELECT COUNT(*) FROM Orv$UC"), std::vector<std::string>{"1"});
    // The templates are changed first, so that an overwrite in spite of the refusal would show in
    // the steps.
    Templates({{1, "Begin"}, {2, "%Name%"}, {4, "Decide"}, {3, "Queue"}, {8, "End"}, {9, "Stop"}});
    // Answering false ends the generation with EAbort, which leaves Generate before its own check
    // on the nodes.
    EXPECT_THROW(Generate([](const std::string& aQuestion) {
                     EXPECT_EQ(aQuestion, "This will overwrite the existing Use Case? Continue?");
                     return false;
                 }),
                 EAbort);
    EXPECT_EQ(UseCase(), lExpected);
}

} // namespace
} // namespace vor

#ifdef VORWF_PROGRAM

#include <chrono>

#include "fixtures/run_program.hpp"

namespace vor {
namespace {

// vorwf on project databases as a developer runs it: the nets are written
// and committed first, the program reads them as they stand.
class VorwfTest : public testing::Test {
protected:
    //! Runs statements on a connection of its own and commits them.
    void Exec(const std::vector<std::string>& aStatements) {
        // The commit is needed because vorwf opens the database itself and cannot see the rows of
        // an open transaction.
        auto lDB = fDatabase.Connect();
        for (const std::string& lSQL : aStatements)
            lDB->Transaction().ExecSQL(lSQL);
        lDB->Transaction().Commit();
    }
    //! A workflow node (an action without parent) with its nodes and lines;
    //! nodes are "ID,Type_,Name", lines "From_,To_" (their IDs are numbered).
    void Workflow(int32_t aID, const std::string& aName, const std::vector<std::string>& aNodes,
                  const std::vector<std::pair<int32_t, int32_t>>& aLines) {
        std::vector<std::string> lSQL{"INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (" +
                                      std::to_string(aID) + ", 2, 0, NULL, '" + aName + "')"};
        // The node text goes into the statement as it stands, so names bring their own quotes: "1,
        // 1, 'Start'" under workflow 100 becomes VALUES (1, 1, 'Start', 100).
        for (const std::string& n : aNodes)
            lSQL.push_back("INSERT INTO Orv$AC_Node (ID, Type_, Name, Parent) VALUES (" + n + ", " +
                           std::to_string(aID) + ")");
        // fLine counts on over the calls in a test, because line IDs are unique in the table and
        // not per workflow. In the first test below, workflow 100 takes 1 to 4 and workflow 200
        // goes on with 5 to 7.
        for (const auto& [f, t] : aLines)
            lSQL.push_back("INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (" + std::to_string(fLine++) +
                           ", " + std::to_string(f) + ", " + std::to_string(t) + ")");
        Exec(lSQL);
    }
    test::TRun Vorwf(const std::string& aCommand, int32_t aWorkflow) {
        return test::RunProgram(VORWF_PROGRAM,
                                aCommand + " -d '" + fDatabase.Path() + "' " + std::to_string(aWorkflow));
    }

    // Not static, unlike in the fixtures above: the nets are committed, so no rollback could take
    // them out, and each test gets a new database.
    test::PlatformDatabase fDatabase;
    int32_t fLine = 1;
};

TEST_F(VorwfTest, ValidatesTheWorkflowItIsGivenAndOnlyThat) {
    // Two starts and two ends in one workflow, as parallel cases have them.
    Workflow(100, "Order",
             {"1, 1, 'Start'", "2, 2, 'Approve'", "3, 8, 'Done'", "4, 1, 'Start again'", "5, 2, 'Check'",
              "6, 8, 'Checked'"},
             {{1, 2}, {2, 3}, {4, 5}, {5, 6}});
    // Another workflow with an action of two outgoing lines.
    Workflow(200, "Return", {"11, 1, 'Start'", "12, 2, 'Split'", "13, 8, 'Done'", "14, 9, 'Refused'"},
             {{11, 12}, {12, 13}, {12, 14}});
    // The exit code tells the outcome, 0 for a valid workflow and 1 for one with messages. The
    // fault in workflow 200 must not show up here.
    test::TRun lValid = Vorwf("validate", 100);
    EXPECT_EQ(lValid.ExitCode, 0) << lValid.Output;
    EXPECT_EQ(lValid.Output, "The workflow is valid.\n");
    test::TRun lFaulty = Vorwf("validate", 200);
    EXPECT_EQ(lFaulty.ExitCode, 1) << lFaulty.Output;
    EXPECT_EQ(lFaulty.Output, "- \"Action \"Split\"\" accepts exactly one outgoing line.\n");
    // One token on each start: both branches are one route.
    test::TRun lCrawl = Vorwf("crawl", 100);
    EXPECT_EQ(lCrawl.ExitCode, 0) << lCrawl.Output;
    // The crawler goes on with the second start after the first branch. The route names the final
    // "Checked" at its end but not "Done", the final of the first branch.
    EXPECT_EQ(lCrawl.Output, "route 1: Start > Approve > Start again > Check > Checked\n");
    // A node that is not a workflow is refused, whatever the command.
    for (const char* lCommand : {"validate", "crawl", "usecase"}) {
        // Node 2 exists but is an action inside workflow 100. Each command must name it and its
        // workflow instead of running on it.
        test::TRun lAction = Vorwf(lCommand, 2);
        EXPECT_EQ(lAction.ExitCode, 1) << lCommand << ": " << lAction.Output;
        EXPECT_EQ(lAction.Output,
                  "vorwf: node 2 is not a workflow: it is the Action \"Approve\" of workflow 100\n");
    }
    // No net above uses ID 7, so this is the message for a node that does not exist.
    EXPECT_EQ(Vorwf("validate", 7).Output, "vorwf: no workflow node 7\n");
}

// A chain of 20,000 steps is one crawler level per step: it runs through.
TEST_F(VorwfTest, CrawlsALongChain) {
    Workflow(100, "Chain", {"1, 1, 'Start'", "2, 8, 'Done'"}, {});
    // Builds the chain inside the database. Step i is node 1000 + i and its line comes from the
    // step before: step 1 from the Start node 1, step 2 from 1001. The last statement joins step
    // 20000, node 21000, to "Done". Its line ID 99999 lies just below those of the loop, which
    // start at 100001.
    Exec({"EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN "
          "WHILE (i <= 20000) DO BEGIN "
          "INSERT INTO Orv$AC_Node (ID, Type_, Name, Parent) VALUES (1000 + :i, 2, 'Step ' || :i, 100); "
          "INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (100000 + :i, "
          "IIF(:i = 1, 1, 999 + :i), 1000 + :i); "
          "i = i + 1; END "
          "INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (99999, 21000, 2); END"});
    test::TRun lChain = Vorwf("crawl", 100);
    ASSERT_EQ(lChain.ExitCode, 0) << lChain.Output.substr(0, 2000);
    // Steps follow each other without a place between them, so each pair gets a fake one, shown in
    // parentheses in the route.
    EXPECT_TRUE(lChain.Output.starts_with("route 1: Start > Step 1 > (Place 1001 -> 1002) > Step 2 > "))
        << lChain.Output.substr(0, 200);
    EXPECT_TRUE(lChain.Output.ends_with(" > (Place 20999 -> 21000) > Step 20000 > Done\n"));
    // A route takes one line of output, so one line end means one route.
    EXPECT_EQ(std::count(lChain.Output.begin(), lChain.Output.end(), '\n'), 1);
}

// A decision of 2,000 options plays its token game once per option, each
// firing touching every option once: seconds, where it took minutes.
TEST_F(VorwfTest, CrawlsAWideDecisionInSeconds) {
    Workflow(200, "Choice", {"201, 1, 'Start'", "202, 2, 'Ask'", "203, 4, 'Which?'", "204, 8, 'Done'"},
             {{201, 202}, {202, 203}});
    // Option i is node 200000 + i, with a line from the decision 203 and one to the shared final
    // 204. The separate ranges for the line IDs keep clear of each other and of the 1 and 2 that
    // Workflow has given out.
    Exec({"EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN "
          "WHILE (i <= 2000) DO BEGIN "
          "INSERT INTO Orv$AC_Node (ID, Type_, Name, Parent) VALUES (200000 + :i, 2, 'Option ' || :i, 200); "
          "INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (300000 + :i, 203, 200000 + :i); "
          "INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (400000 + :i, 200000 + :i, 204); "
          "i = i + 1; END END"});
    // Started after the net is stored, so the time covers the program's run and not the inserts. A
    // steady clock does not jump when the system time is set.
    const auto lStart = std::chrono::steady_clock::now();
    test::TRun lChoice = Vorwf("crawl", 200);
    const auto lSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - lStart).count();
    ASSERT_EQ(lChoice.ExitCode, 0) << lChoice.Output.substr(0, 2000);
    // One line for each option, so none is left out or reported twice over the count.
    EXPECT_EQ(std::count(lChoice.Output.begin(), lChoice.Output.end(), '\n'), 2000);
    // the first route first, the others in reverse order of discovery
    EXPECT_TRUE(lChoice.Output.starts_with("route 1: Start > Ask > Which? > Option 1 > Done\n"
                                           "route 2: Start > Ask > Which? > Option 2000 > Done\n"))
        << lChoice.Output.substr(0, 200);
    EXPECT_TRUE(lChoice.Output.ends_with("route 2000: Start > Ask > Which? > Option 2 > Done\n"));
    // The seconds are cut off, not rounded, so the limit is a run of less than a full minute.
    EXPECT_LT(lSeconds, 60) << "the sanitizer build needs a few seconds";
}

} // namespace
} // namespace vor

#endif
