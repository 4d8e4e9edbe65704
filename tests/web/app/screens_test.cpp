// Wizards, tabs, the horizontal record view and the bound of the item
// table, on the order application.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "web/app/web_dialogs.hpp"
#include "web/app/web_furniture.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/webapp_fixture.hpp"

namespace vor::test {
namespace {

// Drives screens the way a browser would: a test opens a wizard or form in a logged-in session,
// renders it to HTML, presses a button by dispatching a post and looks at the next screen and the
// handler behind it. Screens are opened under a session lock, which also hands back the screen
// that was opened. Most checks compare parts of the HTML with the state of the handler, the item
// table or the stored rows. Closed screens are freed by the session, so tests keep the identifier
// and look it up instead of using the old pointer.
class WebScreensTest : public WebAppFixture {
protected:
    void SetUp() override {
        WebAppFixture::SetUp();
        Session = Login();
    }
    void TearDown() override {
        // The session is released while the base fixture it was logged in on is still whole.
        Session.reset();
        WebAppFixture::TearDown();
    }
    //! The screen's children of class T, in the order they were made.
    template <class T> static std::vector<T*> Buttons(TcWebItem& aScreen) {
        std::vector<T*> result;
        // The cast also accepts classes derived from T, so asking for a base button class returns
        // the whole family. Callers rely on the order when they pick buttons by index.
        for (TcWebItem* child : aScreen.Children())
            if (auto* button = dynamic_cast<T*>(child)) result.push_back(button);
        return result;
    }
    TcWebDispatchResult Press(TcWebItem& aScreen, TcWebItem& aButton) {
        // A button is pressed by posting a field named after its identifier; the value "x" only
        // fills the place. The form token goes along, because a post without it is refused before
        // it reaches the button.
        TRequest request(
            {{aButton.WebIdentifier(), "x"}, {TcBaseWebSession::kFormTokenField, Session->FormToken()}});
        return Session->Dispatch(request.Connection, aScreen.WebIdentifier());
    }
    static size_t Count(const std::string& aText, const std::string& aPart) {
        size_t n = 0;
        // The search goes on one character after the last hit, so overlapping hits would count
        // too; the tags counted here cannot overlap.
        for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<TcBaseWebSession> Session;
};

TEST_F(WebScreensTest, AWizardStepsThroughItsPagesByItsButtons) {
    TcwiWizard& wizard = OpenOrderWizard(*Session);
    // Taken as a copy, because the wizard is freed by the cancel at the end and the identifier is
    // still needed to look it up.
    const std::string id = wizard.WebIdentifier();
    EXPECT_EQ(wizard.GetURL(), "wizard.html?WI=" + id);
    std::string html = Content(wizard);
    EXPECT_NE(html.find("      <form action=\"?WI=" + id + "\" name=\"form\" method=\"post\">\n"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<div class=\"frame\" style=\"width: 648px; height: 432px; overflow: auto;\">"),
              std::string::npos);
    EXPECT_NE(html.find("<div class=\"buttonpanel\" style=\"width: 648px\">"), std::string::npos);
    EXPECT_NE(html.find("<input disabled=\"disabled\" type=\"submit\" class=\"button\" name=\""),
              std::string::npos)
        << "back on the first page: disabled, no access key\n"
        << html;
    EXPECT_NE(html.find("value=\"Back\">"), std::string::npos);
    EXPECT_NE(html.find("value=\"Next\" accesskey=\"N\">"), std::string::npos);
    EXPECT_NE(html.find("onclick=\"javascript:return confirm('Are you sure you want to cancel?')\" "
                        "value=\"Cancel\" accesskey=\"C\">"),
              std::string::npos)
        << "a page with a next page offers cancel";
    // The order is back, next, cancel, so the indexes 0, 1 and 2 below mean these. The vector is
    // filled once and used across page changes, so the test also needs the button items to survive
    // a step.
    const std::vector<TcwiWizardNavigationButton*> buttons = Buttons<TcwiWizardNavigationButton>(wizard);
    ASSERT_EQ(buttons.size(), 3u);
    TcWizardHandler& handler = wizard.GetHandler();
    EXPECT_EQ(handler.CurrentFrameHandler()->Identifier(), "ONE");
    // A step stays on the same screen: Next is the wizard itself, and only the handler's current
    // frame tells which page is shown.
    EXPECT_EQ(Press(wizard, *buttons[1]).Next, &wizard);
    EXPECT_EQ(handler.CurrentFrameHandler()->Identifier(), "TWO");
    EXPECT_EQ(Press(wizard, *buttons[0]).Next, &wizard);
    EXPECT_EQ(handler.CurrentFrameHandler()->Identifier(), "ONE");
    Press(wizard, *buttons[2]); // cancel
    EXPECT_EQ(Session->GetWebItemByWebID(id), nullptr) << "cancelled and freed";
}

//! A wizard whose first page searches the orders by their remark.
const char* kFindOrderWizard =
    "Version = 5\n"
    "Wizard\n"
    "  AllowCancel = Y\n"
    "  Dataset\n    Identifier = Orders\n"
    "    SQL = SELECT ID, Customer, OrderDate, Remark FROM Orders\n"
    "    OrderBy = ID\n    FullTableScan = Y\n  End\n"
    "  Page\n    Identifier = One\n    Type = SEARCH\n    Dataset = Orders\n"
    "    Fields = REMARK\n    NextPage = Two\n  End\n"
    "  Page\n    Identifier = Two\n    Dataset = Orders\n    BackPage = One\n  End\n"
    "End\n";

TEST_F(WebScreensTest, ASearchPageThatFindsNothingAsksAndAddGoesOnWithANewRecord) {
    {
        // The wizard definition is written over a connection of its own and committed before the
        // session is asked to show it, and the block closes that connection again.
        auto db = Database().Connect();
        auto view = db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                                "ViewScript, CodeScript) VALUES (8510, 'WIZA', 'FINDORDER', "
                                                "'Find', :S, '')");
        view->ParamByName("S").SetAsString(kFindOrderWizard);
        view->Execute();
        db->Transaction().Commit();
    }
    TcwiWizard* wizard = nullptr;
    {
        TcVariables none;
        // The root item is given as the screen the wizard is opened from. The result must be read
        // while the lock lives, and the block ends the lock before the posts below are dispatched.
        TcWebSessionLock lock(*Session, nullptr, &Session->RootWebItem(), &Session->RootWebItem());
        Session->Actions().ShowWizard("FINDORDER", nullptr, {}, &none, nullptr);
        wizard = dynamic_cast<TcwiWizard*>(Session->LockResultWebItem());
    }
    ASSERT_NE(wizard, nullptr);
    TcWizardHandler& handler = wizard->GetHandler();
    TcwiWizardNavigationButton* next = nullptr;
    // The next button is found by its class and not by its position, so the test does not depend
    // on which other buttons this page has.
    for (TcWebItem* item : Buttons<TcwiWizardNavigationButton>(*wizard))
        if (dynamic_cast<TcwiWizardNavigationButtonNext*>(item))
            next = static_cast<TcwiWizardNavigationButton*>(item);
    ASSERT_NE(next, nullptr);
    // Posts the next button together with the search text, as the page's own form would. The
    // lambda uses the same button for both searches, since the wizard stays on page ONE between
    // them.
    const auto search = [&](const std::string& aRemark) {
        TRequest request({{next->WebIdentifier(), "Next"},
                          {TcBaseWebSession::kFormTokenField, Session->FormToken()},
                          {"REMARK", aRemark}});
        return Session->Dispatch(request.Connection, wizard->WebIdentifier());
    };
    // Presses a button of the dialog by its index: 0 is advanced search, 1 search again and 2 add.
    // The post goes to the dialog's identifier, not the wizard's.
    const auto answer = [&](TcwiDialog& aDialog, size_t aButton) {
        TRequest request({{aDialog.Buttons()[aButton]->WebIdentifier(), "x"},
                          {TcBaseWebSession::kFormTokenField, Session->FormToken()}});
        return Session->Dispatch(request.Connection, aDialog.WebIdentifier());
    };
    // If the search went straight on to a page, Next would be the wizard and the cast would give
    // null, which the assertion below catches.
    auto* dialog = dynamic_cast<TcwiDialog*>(search("no order says this").Next);
    ASSERT_NE(dialog, nullptr) << "the question is the next screen";
    EXPECT_EQ(handler.CurrentFrameHandler()->Identifier(), "ONE");
    std::string title;
    dialog->GenerateContent(nullptr, "Title", title);
    EXPECT_EQ(title, "Search Order");
    const std::string content = Content(*dialog);
    EXPECT_NE(content.find("No orders found"), std::string::npos) << content;
    ASSERT_EQ(dialog->Buttons().size(), 3u) << "advanced search, search again and add (inserts are allowed)";
    EXPECT_NE(content.find("value=\"Search again\""), std::string::npos) << content;
    EXPECT_EQ(answer(*dialog, 1).Next, wizard) << "search again: back on the page";
    EXPECT_EQ(handler.CurrentFrameHandler()->Identifier(), "ONE");
    // The first dialog has been answered, so the pointer is replaced by the one from a new search
    // before it is used again.
    dialog = dynamic_cast<TcwiDialog*>(search("no order says this").Next);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(answer(*dialog, 2).Next, wizard);
    EXPECT_EQ(handler.CurrentFrameHandler()->Identifier(), "TWO") << "add goes on to the next page";
    // The dataset is taken from the frame that is current after the answer, page TWO, as that is
    // where the new record must be waiting.
    TcMetadataset& orders = *handler.CurrentFrameHandler()->MDS();
    EXPECT_TRUE(orders.InEditMode()) << "with a new record";
    EXPECT_TRUE(orders.FieldByName("REMARK").IsNull());
    // The new record is dropped, so the session is not torn down with an edit still open.
    orders.Cancel();
}

//! A one-page order wizard that resumes a workflow node when it closes.
const char* kResumingWizard = "Version = 5\n"
                              "Wizard\n"
                              "  AllowCancel = Y\n"
                              "  WorkflowNode = %s\n"
                              "  Dataset\n    Identifier = Orders\n"
                              "    SQL = SELECT ID, Customer, OrderDate, Remark FROM Orders\n"
                              "    OrderBy = ID\n    AutoOpen = Y\n  End\n"
                              "  Page\n    Identifier = One\n    Dataset = Orders\n  End\n"
                              "End\n";

TEST_F(WebScreensTest, AWizardWhoseCloseFailsToFinishShowsWhyAndStoresNothing) {
    // node 8702's workflow names no case table; node 8712's names one but not
    // the rest of its link to the database; node 8722's names a table the
    // wizard has no dataset for
    {
        auto db = Database().Connect();
        // Each workflow is a pair: a top node and a child node that points to it as Parent. The
        // wizards name the child, such as 8712, while the case table is set on the top node, 8710,
        // so resuming has to go from the child to its parent to find it.
        for (
            const char* sql : {
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (8700, 2, 0, NULL, 'W1')",
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (8702, 2, 2, 8700, 'E1')",
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (8710, 2, 0, NULL, 'W2')",
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (8712, 2, 2, 8710, 'E2')",
                "INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (8713, 8710, 'Case table', "
                "'Orders')",
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (8720, 2, 0, NULL, 'W3')",
                "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (8722, 2, 2, 8720, 'E3')",
                "INSERT INTO Orv$AC_NodeSetting (ID, Node, Name, Value_) VALUES (8723, 8720, 'Case table', "
                "'OrderLine')",
            })
            db->ExecSQL(sql);
        auto view =
            db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                        "ViewScript, CodeScript) VALUES (:ID, 'WIZA', :I, :I, :S, '')");
        for (const auto& [id, identifier, node] :
             {std::tuple{8520, "NOCASETABLE", "8702"}, std::tuple{8521, "NOLINK", "8712"},
              std::tuple{8522, "NOCASEDATASET", "8722"}}) {
            view->ParamByName("ID").SetAsInteger(id);
            view->ParamByName("I").SetAsString(identifier);
            // The node number replaces %s in the script, so the three wizards differ only in the
            // workflow node they resume.
            view->ParamByName("S").SetAsString(Format(kResumingWizard, {std::string(node)}));
            view->Execute();
        }
        db->Transaction().Commit();
    }
    const struct {
        const char* Wizard;
        std::string Shown;
    } cases[] = {{"NOCASETABLE", "Cannot resume workflow. Please specify the Case table for the workflow."},
                 {"NOLINK", "Please define the link between the workflow and the database."},
                 {"NOCASEDATASET", "Internal error"}};
    // All three cases run in one session, so each round must also leave that session fit for the
    // next wizard.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Wizard);
        TcwiWizard* wizard = nullptr;
        {
            TcVariables variables;
            // The wizard is opened on order 2, the same row that is updated and queried below.
            variables.AddOrUpdate("KeyValue", "2");
            TcWebSessionLock lock(*Session, nullptr, &Session->RootWebItem(), &Session->RootWebItem());
            Session->Actions().ShowWizard(c.Wizard, nullptr, {}, &variables, nullptr);
            wizard = dynamic_cast<TcwiWizard*>(Session->LockResultWebItem());
        }
        ASSERT_NE(wizard, nullptr);
        // Kept apart from the wizard, because the last press of the round frees it.
        const std::string id = wizard->WebIdentifier();
        // what the page changed sits in the wizard's transaction until it is finished
        wizard->GetHandler()
            .CT()
            .CreateQry("UPDATE Orders SET Remark = 'by the wizard' WHERE ID = 2")
            ->Execute();
        // The wizard has a single page, so its one cancel or close button reads "Close" at once
        // and pressing it starts the finish that is meant to fail.
        std::vector<TcwiWizardNavigationButtonCancelClose*> close =
            Buttons<TcwiWizardNavigationButtonCancelClose>(*wizard);
        ASSERT_EQ(close.size(), 1u);
        EXPECT_NE(Content(*wizard).find("value=\"Close\""), std::string::npos) << "the last page closes";
        EXPECT_EQ(Press(*wizard, *close[0]).Next, wizard) << "the wizard's page stays to say why";
        ASSERT_EQ(Session->GetWebItemByWebID(id), wizard);
        const std::string html = Content(*wizard);
        EXPECT_NE(html.find("<div class=\"errors\">"), std::string::npos) << html;
        EXPECT_NE(html.find(c.Shown), std::string::npos) << html;
        // The query asks for the changed remark itself, so no rows means that the update never
        // reached the table, whatever the old remark was.
        EXPECT_EQ(Rows("SELECT Remark FROM Orders WHERE ID = 2 AND Remark = 'by the wizard'").size(), 0u)
            << "an unfinished close stores nothing";
        EXPECT_FALSE(wizard->GetHandler().CT().TA().InTransaction())
            << "and holds no transaction open while the page says why";
        // the page's one way on leaves the ended wizard, and nothing is stored after all
        close = Buttons<TcwiWizardNavigationButtonCancelClose>(*wizard);
        ASSERT_EQ(close.size(), 1u);
        const TcWebDispatchResult left = Press(*wizard, *close[0]);
        EXPECT_EQ(left.Status, 200);
        // The wizard may already be freed here, so its address is only compared and never
        // followed.
        EXPECT_NE(left.Next, wizard);
        EXPECT_EQ(Session->GetWebItemByWebID(id), nullptr) << "ended and freed";
        EXPECT_EQ(Rows("SELECT Remark FROM Orders WHERE ID = 2 AND Remark = 'by the wizard'").size(), 0u);
    }
}

TEST_F(WebScreensTest, AFormOpenedFromAWizardContinuesAndMayCancelUnlessReadOnly) {
    TcwiWizard& wizard = OpenOrderWizard(*Session);
    // Both rounds open the form from the same wizard, so the wizard must still be there and be
    // returned to after the first form is closed.
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "READONLY" : "editable");
        TcwiForm* form = nullptr;
        {
            // The last argument is the screen the form is opened from. With the wizard there, the
            // form offers "Continue" and closing it leads back to the wizard.
            TcWebSessionLock lock(*Session, nullptr, &Session->RootWebItem(), &wizard);
            TcVariables variables;
            variables.AddOrUpdate("KeyValue", "2");
            if (readOnly) variables.AddOrUpdate("READONLY", "Y");
            Session->Actions().ShowForm(
                "ORDERFORM", &wizard.Handler(), [](bool, TcVariables&) {}, &variables, nullptr);
            form = dynamic_cast<TcwiForm*>(Session->LockResultWebItem());
        }
        ASSERT_NE(form, nullptr);
        const std::string html = Content(*form);
        EXPECT_NE(html.find("value=\"Continue\" onclick=\"document.location.href='wizard.html?WI="),
                  std::string::npos)
            << html;
        // Two truth values are compared: a cancel button must be found exactly when the form is
        // not read-only.
        EXPECT_EQ(html.find("value=\"Cancel\"") != std::string::npos, !readOnly);
        std::vector<TcwiFormCloseButton*> buttons = Buttons<TcwiFormCloseButton>(*form);
        EXPECT_EQ(buttons.size(), readOnly ? 1u : 2u);
        // back() is the only button of the read-only form and the last of two on the editable one;
        // either way the press must return to the wizard.
        EXPECT_EQ(Press(*form, *buttons.back()).Next, &wizard);
    }
}

TEST_F(WebScreensTest, ThreeFramesInLocationOneGetOneTabBarAndOneContainer) {
    TcwiForm& form = OpenOrderForm(*Session, "1", "TABSFORM");
    // All three frames are in location one, so the second location has no active frame and gives
    // -1, while the first starts at its frame 0.
    EXPECT_EQ(form.GetActiveFrameIndex2(), -1);
    EXPECT_EQ(form.GetActiveFrameIndex1(), 0);
    std::string html = Content(form);
    EXPECT_EQ(Count(html, "<div class=\"tabs\">"), 1u) << html;
    // Each tab caption stands in a span of its own, so three spans mean three tabs, while the
    // single frame container shows that the inactive frames are not written at all.
    EXPECT_EQ(Count(html, "<span>"), 3u);
    EXPECT_EQ(Count(html, "<div class=\"frame\""), 1u);
    EXPECT_NE(html.find("<li id=\"selected\"><a name=\""), std::string::npos);
    EXPECT_NE(html.find("<span>First</span>"), std::string::npos) << "the caption without its marker";
    EXPECT_NE(html.find("Customer:"), std::string::npos);
    EXPECT_EQ(html.find("Remark:"), std::string::npos) << "only the active frame is shown";
    std::vector<TcwiFormFrameSelection*> tabs = Buttons<TcwiFormFrameSelection>(form);
    ASSERT_EQ(tabs.size(), 3u);
    // The tabs come in frame order, so index 1 is the second frame. The press changes only which
    // frame is active; the page has to be rendered again to show it.
    Press(form, *tabs[1]);
    EXPECT_EQ(form.GetActiveFrameIndex1(), 1);
    html = Content(form);
    EXPECT_NE(html.find("Remark:"), std::string::npos);
    EXPECT_EQ(html.find("Customer:"), std::string::npos);
}

TEST_F(WebScreensTest, TheHorizontalViewBreaksRowsAtSeparatorsAndSkipsHiddenColumns) {
    TcwiForm& form = OpenOrderForm(*Session);
    TcMetadataset& orders = *form.Handler().DatasetByIdentifier("Orders");
    TcWebMetaDataset& web = form.WebMDS(orders);
    TcColumnInfo* customer = orders.FindColumnByFieldName("CUSTOMER");
    TcColumnInfo* remark = orders.FindColumnByFieldName("REMARK");
    TcColumnInfo* status = orders.FindColumnByFieldName("STATUS");
    // Every call has its own indentation and generator, so the counts below see the output of one
    // column list only.
    auto render = [&](const std::vector<TcColumnInfo*>& aColumns) {
        TcSpaces spaces;
        TcTableGenerator tc(spaces);
        web.CreateFieldView(aColumns, fvHorizontal, tc);
        std::string html;
        tc.GetHTML(html);
        return html;
    };
    // A null pointer in the list is the separator. Customer, null, remark gives two rows with one
    // field group each.
    std::string html = render({customer, nullptr, remark});
    EXPECT_EQ(Count(html, "<div class=\"row\">"), 2u) << html;
    EXPECT_EQ(Count(html, "<div class=\"horizontalfieldgroup\""), 2u);
    // The flag belongs to the shared column, so status stays hidden for the render after this one
    // too. Alone it must not leave an empty row behind.
    status->Visible = false;
    EXPECT_EQ(Count(render({status}), "<div class=\"row\">"), 0u);
    // The hidden status stands where the separator stood before, but now both visible fields stay
    // together: one row with two groups.
    html = render({customer, status, remark});
    EXPECT_EQ(Count(html, "<div class=\"row\">"), 1u) << "a hidden column does not close the row";
    EXPECT_EQ(Count(html, "<div class=\"horizontalfieldgroup\""), 2u);
}

TEST_F(WebScreensTest, AScreenClosedGoesBackToTheScreenItWasOpenedFrom) {
    TcwiForm& first = OpenOrderForm(*Session);
    TcwiForm* second = nullptr;
    {
        // an action of the first form opens the second
        TcWebSessionLock lock(*Session, nullptr, &Session->RootWebItem(), &first);
        TcVariables variables;
        variables.AddOrUpdate("KeyValue", "2");
        Session->Actions().ShowForm("ORDERFORM", nullptr, {}, &variables, nullptr);
        second = dynamic_cast<TcwiForm*>(Session->LockResultWebItem());
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->SpawnedFrom(), &first);
    EXPECT_EQ(first.OpenedSubScreen(), second);
    TcwiFormCloseButton* close = nullptr;
    // The editable form also has a cancel button of the same class, so the one that closes is told
    // apart by IsCancel.
    for (TcwiFormCloseButton* button : Buttons<TcwiFormCloseButton>(*second))
        if (!button->IsCancel()) close = button;
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(Press(*second, *close).Next, &first);
    // The link to the closed form must be cleared, or the first form would go on naming a screen
    // that has ended.
    EXPECT_EQ(first.OpenedSubScreen(), nullptr);
}

// Requests of one user arrive on several threads at once; the session's
// lock lets one at a time work on the items and datasets.
TEST_F(WebScreensTest, ParallelRequestsOfOneSessionAreSerialised) {
    TcwiForm& form = OpenOrderForm(*Session);
    // The order is put in edit mode once, before the threads start, so that the posts all write to
    // the same open record.
    form.Handler().DatasetByIdentifier("Orders")->Edit();
    const std::string id = form.WebIdentifier();
    // Raised by four threads after Dispatch has returned, when the session's lock no longer covers
    // them, so the counter has to be atomic itself.
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // The customer stays within 1 to 4 and differs between threads at the same step:
                // thread 3 at step 2 sends 1 + 5 % 4 = 2.
                TRequest request({{"CUSTOMER", std::to_string(1 + (t + i) % 4)},
                                  {TcBaseWebSession::kFormTokenField, Session->FormToken()}});
                if (Session->Dispatch(request.Connection, id).Status == 200) ++ok;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with 25 posts each make 100, so a single refused or failed request shows.
    EXPECT_EQ(ok.load(), 100);
}

TEST_F(WebScreensTest, GridRowsByFrameKindAndDefinition) {
    TcwiWizard& wizard = OpenOrderWizard(*Session);
    // The row count depends on the kind of frame first: a wizard page gets 10, a form frame
    // without a height gets 12, and a frame whose definition sets DisplayGridRows gets that
    // number, here 20.
    EXPECT_EQ(GridRowCount(*Session, *wizard.Handler().Frames().front()), 10) << "a wizard page";
    TcwiForm& tabs = OpenOrderForm(*Session, "1", "TABSFORM");
    EXPECT_EQ(GridRowCount(*Session, *tabs.Handler().Frames().front()), 12) << "no height, not MAX";
    TcwiForm& orders = OpenOrderForm(*Session);
    EXPECT_EQ(GridRowCount(*Session, *orders.Handler().Frames().back()), 20) << "DisplayGridRows";
}

TEST_F(WebScreensTest, TheItemTableIsBounded) {
    // The root item owns the new items; the vector only notes their addresses and must not be used
    // after FreeChildren.
    std::vector<TcWebItem*> made;
    try {
        // The loop tries one item more than the limit, so it must hit the bound even if the table
        // were empty at the start. The root item already takes a place, so the exception comes
        // earlier.
        for (size_t i = 0; i <= TcBaseWebSession::kMaxWebItems; ++i)
            made.push_back(new TcWebItem(nullptr, &Session->RootWebItem(), *Session));
        FAIL() << "no bound";
    } catch (const EUser&) {
    }
    // The item whose constructor threw must not be counted, so the table is exactly full and not
    // one over.
    EXPECT_EQ(Session->WebItemCount(), TcBaseWebSession::kMaxWebItems);
    Session->RootWebItem().FreeChildren();
    // Freeing the children gives their places back; the one item left is the root itself.
    EXPECT_EQ(Session->WebItemCount(), 1u);
}

} // namespace
} // namespace vor::test
