// The generated views of a workflow: all of them at once after the question
// whether to overwrite, with one database backup per session before an
// overwrite (a failed backup asks whether to go on), the check of the
// workflow's link settings that every generation runs, and the hints of the
// nodes as the scroll box's tooltips.
#include <gtest/gtest.h>

#include "diagram/scroll_box.hpp"
#include "platform/workflow/workflow_engine.hpp"
#include "workflow_fixture.hpp"

namespace vor::test {
namespace {

class WorkflowGeneration : public WorkflowDiagramTest {
protected:
    void SetUp() override {
        WorkflowDiagramTest::SetUp();
        d->OnConfirm = [this](const std::string& aQuestion) {
            Questions.push_back(aQuestion);
            const bool answer = !Answers.empty() && Answers.front();
            if (!Answers.empty()) Answers.erase(Answers.begin());
            return answer;
        };
        d->OnMessage = [this](const std::string& aText) { Messages.push_back(aText); };
        d->OnCreateBackup = [this] {
            ++Backups;
            if (!BackupError.empty()) RaiseUserError(BackupError);
        };
    }
    //! Every link setting of the workflow, so that its check passes.
    void LinkSettings() {
        int id = 1;
        for (const std::string& name : WorkflowSettingNames())
            CT().ExecSQL(
                Format("INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (%d, 100, '%s', "
                       "'ORDERS')",
                       {id++, name}));
        d->SetWorkflow(100);
    }
    bool BackupCreated() { return Session->Variables()->ByName("Modeler.BackupCreated").AsBoolean(); }

    std::vector<bool> Answers;
    std::vector<std::string> Questions, Messages;
    int Backups = 0;
    std::string BackupError;
};

TEST_F(WorkflowGeneration, AnOverwriteIsBackedUpOncePerSession) {
    LinkSettings();
    Place(2, antAction, "Enter order", 0, 0, ", Subtype_", ", 2");
    Place(3, antQueue, "Waiting", 0, 400, ", Subtype_", ", 6");
    Place(4, antAction, "Phone the customer", 0, 800, ", Subtype_", ", 1");
    // no overwrite: no backup
    Answers = {false};
    d->GenerateAllViews();
    EXPECT_EQ(Backups, 0);
    EXPECT_FALSE(BackupCreated());
    EXPECT_EQ(Questions, std::vector<std::string>{"Do you want to overrite existing views?"});
    EXPECT_EQ(Messages, std::vector<std::string>{"All forms, wizards and statusviews have been generated."});
    // the first overwrite backs up, the second does not
    Answers = {true};
    d->GenerateAllViews();
    Answers = {true};
    d->GenerateAllViews();
    EXPECT_EQ(Backups, 1);
    EXPECT_TRUE(BackupCreated());
    EXPECT_EQ(Messages.size(), 3u);
}

TEST_F(WorkflowGeneration, AFailedBackupAsksAndNoStopsTheGeneration) {
    LinkSettings();
    BackupError = "The backup folder is full";
    Answers = {true, false};
    d->GenerateAllViews();
    EXPECT_EQ(Backups, 1);
    ASSERT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Questions[1], "Error creating backup (The backup folder is full.). Continue without a backup?");
    EXPECT_TRUE(Messages.empty());
    // the session had its one try: the next overwrite goes on without asking
    Questions.clear();
    Answers = {true};
    d->GenerateAllViews();
    EXPECT_EQ(Backups, 1);
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(WorkflowGeneration, EveryGenerationChecksTheLinkToTheDatabase) {
    TcdActivityNode* action = Place(2, antAction, "Enter order", 0, 0, ", Subtype_", ", 2");
    const std::string error = "Please define the link between the workflow and the database.";
    ExpectUserError([&] { d->Create_Wizard(action, false); }, error);
    ExpectUserError([&] { d->Recreate_StatusView(action); }, error);
    ExpectUserError([&] { d->Create_MasterForm(false); }, error);
    Answers = {false};
    ExpectUserError([&] { d->GenerateAllViews(); }, error);
    EXPECT_TRUE(Messages.empty());
    LinkSettings();
    d->Create_Wizard(action, false);
    d->Recreate_MasterForm();
    d->Create_CaseForm(false);
}

TEST_F(WorkflowGeneration, ANodesHintIsTheTooltipOfTheScrollBox) {
    TcdScrollBox box;
    box.resize(800, 600);
    std::unique_ptr<TcdWorkflowDiagram> shown = NewDiagram(&box);
    TcdActivityNode* action =
        Place(2, antAction, "Enter order", 100, 100, ", Description", ", 'Types the order in'", shown.get());
    TcdActivityNode* final = Place(3, antFinal, "Final", 100, 1000, "", "", shown.get());
    EXPECT_EQ(box.HintAt(QPoint(action->Left() + 5, action->Top() + 5)), "2 - Types the order in");
    EXPECT_EQ(box.HintAt(QPoint(final->Left() + final->Width() / 2, final->Top() + final->Height() / 2)),
              "3");
    EXPECT_EQ(box.HintAt(QPoint(790, 590)), "");
    shown.reset();
}

} // namespace
} // namespace vor::test
