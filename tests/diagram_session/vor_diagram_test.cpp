// The session-bound diagram: the variables a form is opened with, modal
// in the diagram's transaction or on its own, the commit and the refresh
// that follow it, the key a form leaves, and an unknown form's error.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/variables.hpp"
#include "diagram_session/vor_diagram.hpp"
#include "platform/handlers/base_handler.hpp"
#include "session_fixture.hpp"

namespace vor::test {
namespace {

// Launches forms from a diagram bound to a session and checks what the form is given and what
// LaunchSubForm does once it returns. The fixture replaces the global form presenter with a lambda
// that records its arguments and then runs Answer, through which a test plays the form's part. The
// diagram class swaps the refresh for a counter, so a test can tell whether LaunchSubForm got that
// far. The lambda captures the fixture, so the former presenter must be back in place before the
// fixture ends.
class TcdCountingDiagram : public TcdVorDiagram {
public:
    using TcdVorDiagram::TcdVorDiagram;
    void RefreshFromData() override { ++Refreshes; }
    int Refreshes = 0;
};

class VorDiagram : public DiagramSessionTest {
protected:
    void SetUp() override {
        DiagramSessionTest::SetUp();
        Handler = std::make_unique<TcBaseDBHandler>(*Session, nullptr, nullptr, nullptr);
        d = std::make_unique<TcdCountingDiagram>(nullptr, "Default");
        d->Init(*Handler);
        fKeep = DiagramFormPresenter();
        DiagramFormPresenter() = [this](const std::string& aIdentifier, TcBaseHandler* aParent,
                                        TcVariables& aVariables, TcVorTransaction* aParentCT) {
            Shown = aIdentifier;
            // The parent transaction is how a modal launch is recognised: it is passed for a modal
            // form and null for one on its own.
            Modal = aParentCT != nullptr;
            (void)aParent;
            Variables.clear();
            for (int i = 0; i < aVariables.Count(); ++i)
                Variables.push_back(aVariables.Variable(i).Name() + "=" + aVariables.Variable(i).AsString());
            // Runs after the recording, so what Answer adds, such as LastKeyValue, does not show
            // up in Variables.
            if (Answer) Answer(aVariables);
        };
    }
    void TearDown() override {
        DiagramFormPresenter() = fKeep;
        // The diagram goes before the handler because it works on the handler's transaction.
        d.reset();
        Handler.reset();
        DiagramSessionTest::TearDown();
    }
    std::unique_ptr<TcBaseDBHandler> Handler;
    std::unique_ptr<TcdCountingDiagram> d;
    std::string Shown;
    bool Modal = false;
    std::vector<std::string> Variables;
    std::function<void(TcVariables&)> Answer;
    TcdShowForm fKeep;
};

TEST_F(VorDiagram, AFormGetsTheItemsAndTheNumberToReportAndItsWorkIsCommitted) {
    EXPECT_EQ(&d->CT(), &Handler->CT());
    // Left uncommitted here, so the later Committed query finds row 31 only if LaunchSubForm
    // commits this same transaction.
    d->CT().ExecSQL("INSERT INTO Orv$Process (ID, Name) VALUES (31, 'Made before the form')");
    // The text is split at the comma, the blanks after it are dropped and names become upper case:
    // "Mode=NEW" arrives as MODE=NEW.
    d->LaunchSubForm("ORV$PROCESS", true, "ID=5,  Mode=NEW");
    EXPECT_EQ(Shown, "ORV$PROCESS");
    EXPECT_TRUE(Modal);
    EXPECT_EQ(Variables, (std::vector<std::string>{"ID=5", "MODE=NEW",
                                                   "NOTIFYVIEWONCLOSE=" + std::to_string(d->Identity())}));
    EXPECT_TRUE(IsDiagramIdentity(d.get(), d->Identity()));
    // committed at once, refreshed, and the modelers are told (event 16)
    EXPECT_EQ(Committed("SELECT Name FROM Orv$Process WHERE ID = 31"),
              (std::vector<std::string>{"Made before the form"}));
    EXPECT_EQ(d->Refreshes, 1);
    ASSERT_EQ(Session->Broadcasts.size(), 1u);
    EXPECT_EQ(Session->Broadcasts[0].Event, cdeRefreshModeler);
    EXPECT_EQ(Session->Broadcasts[0].Sender, d.get());
    EXPECT_EQ(Session->Broadcasts[0].Message, 0);

    // a form on its own: no parent transaction, the commit and refresh follow all the same
    d->LaunchSubForm("ORV$PROCESS", false, "");
    EXPECT_FALSE(Modal);
    EXPECT_EQ(Variables, (std::vector<std::string>{"NOTIFYVIEWONCLOSE=" + std::to_string(d->Identity())}));
    EXPECT_EQ(d->Refreshes, 2);
}

TEST_F(VorDiagram, TheKeyAFormLeavesIsAnswered) {
    int32_t key = 0;
    // This overload returns a key and adds no NOTIFYVIEWONCLOSE. When the form leaves no
    // LastKeyValue the key becomes -1, replacing the 0 it started with.
    d->LaunchSubForm("ORV$CLASS", "", true, key);
    EXPECT_TRUE(Variables.empty());
    EXPECT_EQ(key, -1);
    Answer = [](TcVariables& aVariables) { aVariables.AddOrUpdate("LastKeyValue", "42"); };
    d->LaunchSubForm("ORV$CLASS", "Model=1", true, key);
    EXPECT_EQ(Variables, (std::vector<std::string>{"MODEL=1"}));
    EXPECT_EQ(key, 42);
}

TEST_F(VorDiagram, AFormThatCannotBeShownStopsBeforeTheCommit) {
    d->CT().ExecSQL("INSERT INTO Orv$Process (ID, Name) VALUES (32, 'Not committed')");
    Answer = [](TcVariables&) {
        // Thrown from inside the presenter, so the error passes through LaunchSubForm before its
        // commit and refresh: row 32 stays uncommitted and Refreshes stays 0.
        RaiseDeveloperErrorFmt("Definition for form %s not found.", {"NOSUCHFORM"});
    };
    try {
        d->LaunchSubForm("NOSUCHFORM", true, "");
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_STREQ(e.what(), "Definition for form NOSUCHFORM not found.");
    }
    EXPECT_EQ(d->Refreshes, 0);
    EXPECT_TRUE(Committed("SELECT Name FROM Orv$Process WHERE ID = 32").empty());
    // without the session's actions the default presenter says the same
    DiagramFormPresenter() = fKeep;
    EXPECT_THROW(d->LaunchSubForm("NOSUCHFORM", true, ""), EDeveloper);
}

} // namespace
} // namespace vor::test
