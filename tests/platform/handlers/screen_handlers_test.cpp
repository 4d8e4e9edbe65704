// Screens without a window on a real embedded database: a form works on a
// transaction of its own, committed when it closes and rolled back when it
// is cancelled; a screen opened from another shares the opener's
// transaction and never commits or rolls back the opener's work; wizards
// move over their pages with reroutes, stop on failing steps, cancel, and
// resume a workflow case when they finish.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/handlers_fixture.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/form_defs.hpp"

namespace vor::test {
namespace {

class ScreenHandlersTest : public HandlersFixture {
protected:
    void SetUp() override {
        HandlersFixture::SetUp();
        SetView("ORDERFORM", kCustomerOrdersForm, "");
    }
};

TEST_F(ScreenHandlersTest, AFormEditsItsMasterAndDetailsAndCommitsOnCloseOrRollsBackOnCancel) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "closed");
        int resumed = 0;
        bool resumedCancelled = !cancel;
        TcVariables variables;
        variables.AddOrUpdate("KeyValue", "1");
        TcBaseHandler& form =
            Open("FORM", "ORDERFORM", nullptr, variables, [&](bool aCancelled, TcVariables& aVars) {
                ++resumed;
                resumedCancelled = aCancelled;
                EXPECT_EQ(aVars.ByName("KeyValue").AsString(), "1");
            });
        ASSERT_FALSE(form.ExternalCT());
        EXPECT_NE(&form.CT(), &Session->CT());
        TcMetadataset& customer = *form.DatasetByIdentifier("Customer");
        TcMetadataset& orders = *form.DatasetByIdentifier("Orders");
        TcMetadataset& open = *form.DatasetByIdentifier("OpenOrders");
        // the master on the key it was opened with, the detail of the frame
        // shown on its orders; the second detail frame is not shown yet, so
        // its dataset stays closed until it is
        EXPECT_EQ(customer.KeyValue(), "1");
        auto rows = [](TcMetadataset& aDataset) {
            int count = 0;
            for (aDataset.First(); !aDataset.Eof(); aDataset.Next())
                ++count;
            return count;
        };
        EXPECT_EQ(rows(orders), 2);
        EXPECT_FALSE(open.Active());
        form.ActivateFrame(form.FrameByIdentifier("Open"));
        ASSERT_TRUE(open.Active());
        EXPECT_EQ(rows(open), 1);
        EXPECT_TRUE(form.FrameIsActive(form.FrameByIdentifier("Open")));
        EXPECT_FALSE(form.FrameIsActive(form.FrameByIdentifier("Orders")));
        SetField(form, "Customer", "1", "CITY", "Utrecht");
        SetField(form, "Orders", "1", "REMARK", "First");
        SetField(form, "OpenOrders", "2", "REMARK", "Open one");
        // nothing is committed while the screen is open
        EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 1"), "Rotterdam");
        Presenter->Close(form, cancel);
        EXPECT_TRUE(Presenter->Shown().empty());
        EXPECT_EQ(resumed, 1);
        EXPECT_EQ(resumedCancelled, cancel);
        EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 1"), cancel ? "Rotterdam" : "Utrecht");
        EXPECT_EQ(Committed("SELECT Remark FROM Orders WHERE ID = 1"), cancel ? "<null>" : "First");
        EXPECT_EQ(Committed("SELECT Remark FROM Orders WHERE ID = 2"),
                  cancel ? "Deliver before noon" : "Open one");
    }
}

// A form reads a detail only once its frame is shown: the second detail tab
// stays closed while the master moves, opens on the master's row when it is
// shown, and from then on follows the master like the first.
TEST_F(ScreenHandlersTest, ADetailOpensWhenItsFrameIsShownAndThenFollowsItsMaster) {
    TcBaseHandler& form = Open("FORM", "ORDERFORM");
    TcMetadataset& customer = *form.DatasetByIdentifier("Customer");
    TcMetadataset& orders = *form.DatasetByIdentifier("Orders");
    TcMetadataset& open = *form.DatasetByIdentifier("OpenOrders");
    using TKeys = std::vector<std::string>;
    ASSERT_EQ(customer.KeyValue(), "1");
    EXPECT_EQ(Keys(orders), (TKeys{"1", "2"}));
    EXPECT_FALSE(open.Active());
    customer.Next();
    EXPECT_EQ(Keys(orders), (TKeys{"3"}));
    EXPECT_FALSE(open.Active()) << "a detail nobody shows is not read when its master moves";

    form.ActivateFrame(form.FrameByIdentifier("Open"));
    ASSERT_TRUE(open.Active());
    EXPECT_EQ(Keys(open), (TKeys{"3"}));
    customer.First();
    EXPECT_EQ(Keys(open), (TKeys{"2"}));
    EXPECT_EQ(Keys(orders), (TKeys{"1", "2"}));
    // back on the first tab: both stay open and follow the master
    form.ActivateFrame(form.FrameByIdentifier("Orders"));
    customer.Next();
    customer.Next();
    EXPECT_EQ(Keys(orders), (TKeys{"4"}));
    EXPECT_EQ(Keys(open), TKeys{});

    // DetailKeyValue positions the first detail even when its tab is not the one shown
    std::string script = kCustomerOrdersForm;
    const std::string ordersFrame =
        "  Frame\n    Identifier = Orders\n    Dataset = Orders\n    Location = 2\n  End\n";
    script.erase(script.find(ordersFrame), ordersFrame.size());
    script.insert(script.rfind("End\n"), ordersFrame);
    SetView("ORDERFORM", script, "");
    TcVariables variables;
    variables.AddOrUpdate("KeyValue", "1");
    variables.AddOrUpdate("DetailKeyValue", "2");
    TcBaseHandler& located = Open("FORM", "ORDERFORM", nullptr, variables);
    TcMetadataset& firstDetail = *located.DatasetByIdentifier("Orders");
    EXPECT_TRUE(located.DatasetByIdentifier("OpenOrders")->Active()) << "the first tab's detail";
    ASSERT_TRUE(firstDetail.Active());
    EXPECT_EQ(firstDetail.KeyValue(), "2");
}

// Own or shared transaction, closed or cancelled, with the opener's
// changes before the child and with another child still open.
TEST_F(ScreenHandlersTest, TheCommitAndRollbackMatrix) {
    struct TCase {
        const char* Name;
        bool Child;       // the screen closed is a child on its parent's transaction
        bool ParentEdits; // the parent changed data before the child opened
        bool SecondChild; // another child stays open on the same transaction
        bool Cancel;
        const char* ChildCity;     // customer 2 after the close, committed
        const char* ParentCity;    // customer 1 after the close, committed
        bool ParentOpen;           // the parent is still shown afterwards
        const char* ChildCityInTA; // customer 2 as the parent's transaction sees it
    } cases[] = {
        {"own, OK", false, true, false, false, "Köln", "Parent", false, nullptr},
        {"own, cancel", false, true, false, true, "Köln", "Rotterdam", false, nullptr},
        {"shared, OK: left to the parent", true, false, false, false, "Köln", "Rotterdam", true, "Child"},
        {"shared, OK with the parent's changes", true, true, false, false, "Köln", "Rotterdam", true,
         "Child"},
        {"shared, cancel, parent unchanged: only the child's work undone", true, false, false, true, "Köln",
         "Rotterdam", true, "Köln"},
        {"shared, cancel after the parent's changes: the parent is cancelled too", true, true, false, true,
         "Köln", "Rotterdam", false, nullptr},
        {"shared, OK with another child open: no commit yet", true, false, true, false, "Köln", "Rotterdam",
         true, "Child"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Presenter->Clear();
        TcBaseHandler& parent = Open("FORM", "ORDERFORM");
        // the parent commits its children's work as soon as the last one closed
        parent.SetAutoCommit(c.SecondChild);
        if (c.ParentEdits) SetField(parent, "Customer", "1", "CITY", "Parent");
        TcBaseHandler* closed = &parent;
        TcBaseHandler* second = nullptr;
        if (c.Child) {
            closed = &Open("FORM", "ORDERFORM", &parent);
            ASSERT_TRUE(closed->ExternalCT());
            EXPECT_EQ(&closed->CT(), &parent.CT());
            EXPECT_FALSE(closed->AutoCommit());
            if (c.SecondChild) second = &Open("FORM", "ORDERFORM", &parent);
            SetField(*closed, "Customer", "2", "CITY", "Child");
        }
        Presenter->Close(*closed, c.Cancel);
        EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 2"), c.ChildCity);
        EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 1"), c.ParentCity);
        const bool parentShown = Presenter->Find(parent) != nullptr;
        EXPECT_EQ(parentShown, c.ParentOpen);
        if (parentShown && c.ChildCityInTA) {
            EXPECT_EQ(parent.CT().GetDBStr("SELECT City FROM Customer WHERE ID = 2"), c.ChildCityInTA);
        }
        if (second) {
            // the last child closing normally commits the auto-committing parent's transaction
            Presenter->Close(*second, false);
            EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 2"), "Child");
            {
                auto db = Database->Connect();
                db->ExecSQL("UPDATE Customer SET City = 'Köln' WHERE ID = 2");
                db->Transaction().Commit();
            }
        }
        if (parentShown && c.ParentEdits && !c.Cancel) {
            // the parent's own close commits what its child left in the transaction
            Presenter->Close(parent, false);
            EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 2"), "Child");
            EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 1"), "Parent");
            auto db = Database->Connect();
            db->ExecSQL("UPDATE Customer SET City = CASE ID WHEN 1 THEN 'Rotterdam' ELSE 'Köln' END WHERE ID "
                        "IN (1, 2)");
            db->Transaction().Commit();
        }
        if (!c.Child && !c.Cancel) {
            auto db = Database->Connect();
            db->ExecSQL("UPDATE Customer SET City = 'Rotterdam' WHERE ID = 1");
            db->Transaction().Commit();
        }
    }
}

TEST_F(ScreenHandlersTest, AParentCTThatIsNotTheParentsIsRefused) {
    TcBaseHandler& parent = Open("FORM", "ORDERFORM");
    auto def = Actions->LoadView("FORM", "ORDERFORM", nullptr);
    try {
        TcFormHandler child(*Session, &parent, &Session->CT(), std::move(def), nullptr, nullptr, nullptr);
        ADD_FAILURE() << "a foreign parent transaction was accepted";
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "ParentHandler.CT is not the ParentCT.");
    }
}

// A commit that fails (here: the change log cannot be written) leaves the
// screen open with its change and passes the reason on; nothing of it is
// committed, and the user may still cancel.
TEST_F(ScreenHandlersTest, AFailedCommitKeepsTheScreenOpenWithItsChanges) {
    SetView("ORDERFORM",
            StringReplace(kCustomerOrdersForm, "  AutoCommit = N\n", "  AutoCommit = N\n  LogChanges = Y\n"),
            "");
    TcBaseHandler& form = Open("FORM", "ORDERFORM");
    SetField(form, "Customer", "3", "CITY", "Galway");
    {
        auto db = Database->Connect();
        db->ExecSQL("REVOKE INSERT ON Orv$Log FROM Application");
        db->Transaction().Commit();
    }
    try {
        Presenter->Close(form, false);
        ADD_FAILURE() << "the screen closed";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("ORV$LOG"), std::string::npos) << e.Message();
    }
    ASSERT_NE(Presenter->Find(form), nullptr);
    EXPECT_FALSE(form.Closed());
    EXPECT_EQ(form.CT().GetDBStr("SELECT City FROM Customer WHERE ID = 3"), "Galway");
    EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 3"), "Dublin");
    Presenter->Close(form, true);
    EXPECT_TRUE(Presenter->Shown().empty());
    EXPECT_EQ(Committed("SELECT City FROM Customer WHERE ID = 3"), "Dublin");
}

// The variables a form is opened with: "Y" exactly, in any name case, sets
// the definition; a frame named by "<frame>_focus" = "Y" becomes active.
TEST_F(ScreenHandlersTest, VariablesShapeTheDefinitionAndFocusAFrame) {
    const struct {
        const char* Name;
        const char* Value;
        bool ReadOnly;
    } cases[] = {
        {"Readonly", "Y", true}, {"READONLY", "Y", true}, {"Readonly", "y", false}, {"Other", "Y", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
        TcVariables variables;
        variables.AddOrUpdate(c.Name, c.Value);
        variables.AddOrUpdate("Orders_focus", "Y");
        TcBaseHandler& form = Open("FORM", "ORDERFORM", nullptr, variables);
        EXPECT_EQ(form.DatasetByIdentifier("Customer")->Readonly(), c.ReadOnly);
        EXPECT_EQ(form.DatasetByIdentifier("OpenOrders")->Readonly(), c.ReadOnly);
        ASSERT_NE(form.ActiveFrame(), nullptr);
        EXPECT_EQ(form.ActiveFrame()->Identifier(), "ORDERS");
        EXPECT_FALSE(form.Variables().HasVariable("Orders_focus"));
        auto& formHandler = dynamic_cast<TcFormHandler&>(form);
        EXPECT_EQ(formHandler.FramesInLocation1().size(), 1u);
        EXPECT_EQ(formHandler.FramesInLocation2().size(), 2u);
        // the form's help reaches the help page of each of its frames
        const std::string help = form.GetHelpText();
        EXPECT_NE(help.find("<h2><a name=\"LINK0\">Customers</a></h2>"), std::string::npos) << help;
        EXPECT_NE(help.find("<a href=\"?type=frame&index=2\">"), std::string::npos) << help;
        EXPECT_TRUE(form.Help().PrepareBaseFrameHandler(2));
        EXPECT_FALSE(form.Help().HTML().empty());
        EXPECT_FALSE(form.Help().PrepareBaseFrameHandler(3));
        Presenter->Clear();
    }
}

TEST_F(ScreenHandlersTest, TheFourTextRoutines) {
    EXPECT_EQ(HTMLEscapeText("a&b <c> \"d\" 'e'"), "a&amp;b &lt;c&gt; &quot;d&quot; 'e'");
    EXPECT_EQ(XMLEscapeText("&amp; 'x'"), "&amp;amp; &apos;x&apos;");
    EXPECT_EQ(HTMLUnescapeText("&quot;&lt;b&gt;&amp;lt;"), "\"<b>&lt;");
    std::string before, after;
    SplitAtSubString("key==value==x", "==", before, after);
    EXPECT_EQ(before + "|" + after, "key|value==x");
    SplitAtSubString(" none ", "=", before, after);
    EXPECT_EQ(before + "|" + after, " none |");
}

TEST_F(ScreenHandlersTest, FieldParametersAndHistory) {
    SetView(
        "ORDERFORM",
        StringReplace(kCustomerOrdersForm, "  AutoCommit = N\n",
                      "  AutoCommit = N\n  StoreInHistory = Y\n  HistoryParameters = ReadOnly=Y,SubForm=N\n"
                      "  Caption = %Customer.NAME% in %CITY% and %Nothing.NAME% %%\n"),
        "");
    TcVariables variables;
    variables.AddOrUpdate("KeyValue", "2");
    TcBaseHandler& form = Open("FORM", "ORDERFORM", nullptr, variables);
    TcMetadataset* customer = form.DatasetByIdentifier("Customer");
    EXPECT_EQ(form.Caption(), "Bäckerei Müller in %CITY% and %Nothing.NAME% %%");
    EXPECT_EQ(form.ResolveStringWithFieldVariables("%customer.name% in %CITY%", customer),
              "Bäckerei Müller in Köln");
    EXPECT_EQ(form.ResolveStringWithFieldVariables("100% sure"), "100% sure");
    // opening the master on its key stored the view in the history
    ASSERT_FALSE(Session->ViewHistory().empty());
    EXPECT_FALSE(form.Variables().HasVariable("SubForm"));
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

constexpr const char* kLinkedByParameterForm =
    "Version = 5\n"
    "Form\n"
    "  AutoCommit = N\n"
    "  Dataset\n"
    "    Identifier = Customer\n"
    "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
    "    OrderBy = ID\n"
    "    FullTableScan = Y\n"
    "  End\n"
    "  Dataset\n"
    "    Identifier = Orders\n"
    "    SQL = SELECT ID, Customer, Remark FROM Orders WHERE Customer = :CUSTOMER$$ID\n"
    "    OrderBy = ID\n"
    "  End\n"
    "  Dataset\n"
    "    Identifier = Notes\n"
    "    Handler = VIRTUAL\n"
    "    Name = Note\n"
    "    PluralName = Notes\n"
    "    VirtualColumn\n"
    "      Identifier = Line\n"
    "      Name = Line\n"
    "      DataType = STR\n"
    "      Length = 40\n"
    "    End\n"
    "    VirtualColumn\n"
    "      Identifier = Amount\n"
    "      Name = Amount\n"
    "      DataType = INT\n"
    "    End\n"
    "  End\n"
    "  Frame\n    Identifier = Main\n    Dataset = Customer\n    Location = 1\n  End\n"
    "  Frame\n    Identifier = Orders\n    Dataset = Orders\n    Location = 2\n  End\n"
    "  Frame\n    Identifier = Notes\n    Dataset = Notes\n    Location = 2\n  End\n"
    "End\n";

using ParameterLinkedFormTest = HandlersFixture;

// A detail whose statement names DATASET$$FIELD follows that dataset of the
// view; a VIRTUAL dataset keeps its rows in memory.
TEST_F(ParameterLinkedFormTest, ADetailFollowsTheDatasetItsParameterNamesAndAVirtualDatasetOpens) {
    SetView("ORDERFORM", kLinkedByParameterForm, "");
    TcVariables variables;
    variables.AddOrUpdate("KeyValue", "1");
    TcBaseHandler& form = Open("FORM", "ORDERFORM", nullptr, variables);
    TcMetadataset& customer = *form.DatasetByIdentifier("Customer");
    TcMetadataset& orders = *form.DatasetByIdentifier("Orders");
    EXPECT_EQ(customer.KeyValue(), "1");
    EXPECT_EQ(orders.MasterDataset(), &customer);
    EXPECT_EQ(Keys(orders), (std::vector<std::string>{"1", "2"}));
    customer.DefaultSQL();
    customer.Open(false);
    ASSERT_TRUE(customer.LocateKey("3"));
    EXPECT_EQ(Keys(orders), std::vector<std::string>{"4"});

    TcMetadataset& notes = *form.DatasetByIdentifier("Notes");
    notes.Open(false);
    EXPECT_TRUE(notes.Active());
    notes.Insert();
    notes.FieldByName("LINE").SetAsString("Call back");
    notes.FieldByName("AMOUNT").SetAsInteger(3);
    notes.Post();
    notes.First();
    EXPECT_EQ(notes.FieldByNameAsString("LINE"), "Call back");
    EXPECT_EQ(notes.RecordCount(), 1);
    Presenter->Close(form, true);
}

} // namespace
} // namespace vor::test
