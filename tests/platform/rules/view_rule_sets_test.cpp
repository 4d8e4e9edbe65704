// The rule sets of forms, status views and wizards on the order application
// in a real embedded database: a view opened through a default action adds
// the rule sets of its Rulesets list, so its script's handlers fire on the
// view's datasets and events, and the script reaches the handler, its
// frames or pages and its rule sets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/rules/scripted_views_fixture.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/views/form_defs.hpp"

namespace vor::test {
namespace {

// Opens views of an order application through their default actions and checks which rule sets the
// handler then holds and what their scripts do. A test first stores a view definition and its
// code, which also replaces session, presenter and actions, then opens the view and takes the
// handler from the presenter. The scripts leave traces in two places: handler variables for form
// events, and rows in Orders for dataset events. Since storing a view discards the old session,
// references to a handler must be fetched after it.
constexpr const char* kOrderFormView = "Version = 5\n"
                                       "Form\n"
                                       "  Caption = Orders of %Customer.NAME%\n"
                                       "  Dataset\n"
                                       "    Identifier = Customer\n"
                                       "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                       "    OrderBy = ID\n"
                                       "  End\n"
                                       "  Frame\n"
                                       "    Identifier = Main\n"
                                       "    Dataset = Customer\n"
                                       "    Location = 1\n"
                                       "  End\n"
                                       "End\n";

// Version 5 handlers take no arguments; dataset handlers are registered
// once the view's datasets exist (Init).
constexpr const char* kOrderFormCode = R"(procedure RegisterHandlers;
begin
  RegisterHandler(frBeforeViewDefInit, 'BeforeInit', '');
  RegisterHandler(frAfterDatasetActivate, 'Activated', '');
  RegisterHandler(frOnClose, 'Closed', '');
end;

procedure Init;
begin
  RegisterDatasetHandler('Customer', drAfterPost, 'CustomerPosted', '');
end;

procedure BeforeInit;
begin
  Variables.Add('Order', 'before');
end;

procedure Activated;
begin
  Variables.AddOrUpdate('Order', Variables.ByName['Order'].AsString + ',activated');
  Variables.Add('Caption', Handler.Caption);
  frMain.SetDescription('Rows of ' + Handler.FormDef.Caption);
end;

procedure CustomerPosted;
begin
  if Customer.AsString('CITY') = 'Refused' then EUsr('The city is refused');
  ExecSQLF('INSERT INTO Orders (ID, Remark, Customer, OrderDate) VALUES (%d, %s, %s, CURRENT_DATE)',
           [700 + StrToInt(Customer.KeyValue), 'Form ' + Customer.AsString('CITY'), Customer.KeyValue]);
end;

procedure Closed;
begin
  if Handler.FormCancelled then Variables.Add('Closed', 'cancelled') else Variables.Add('Closed', 'ok');
end;
)";

// Adds the steps the tests share: opening a view with its error turned into text, reaching the
// handler shown last, and listing the order rows written by scripts. Shown relies on a view having
// been presented, so a test asserts that Open returned an empty text before it uses the handler.
class ViewRuleSetsTest : public ScriptedViewsFixture {
protected:
    //! Opens the view through its default action; the error text, or "".
    std::string Open(const std::string& aType, const std::string& aIdentifier) {
        auto action = Action(aType, aIdentifier);
        bool refresh = false;
        try {
            // The action runs on the session's own transaction. Errors are caught below and
            // returned as text, so a test can compare a failure just as it compares success.
            Actions->ExecuteDefaultAction(*action, &Session->CT(), nullptr, nullptr, {}, false, nullptr,
                                          refresh);
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    TcBaseHandler& Shown() { return *Presenter->Shown().back().Handler; }
    std::vector<std::string> OrdersInSession() {
        // Reads through the session's transaction, so rows that a script inserted there are
        // visible without a commit. The limit of 100 keeps the scripts' rows, numbered from 700
        // and 800 upwards, apart from orders with low IDs.
        auto query = Session->CT().CreateQry("SELECT ID, Remark FROM Orders WHERE ID > 100 ORDER BY ID");
        std::vector<std::string> rows;
        for (query->Open(); !query->Eof(); query->Next())
            rows.push_back(query->FieldByName("ID").AsString() + "|" +
                           query->FieldByName("REMARK").AsString());
        return rows;
    }
};

TEST_F(ViewRuleSetsTest, AFormsScriptHandlesItsDatasetsAndEventsOnceOpenedByItsAction) {
    // The row is addressed as ORDERFORM while the action below asks for OrderForm, so this also
    // relies on identifiers being matched without regard to case.
    SetView("ORDERFORM", kOrderFormView, kOrderFormCode);
    ASSERT_EQ(Open("FORM", "OrderForm"), "");
    TcBaseHandler& handler = Shown();
    // The script's rule set is linked to a form rule set of the handler.
    const auto& ruleSets = handler.Rules().RuleSets();
    // Position matters: the form rule set comes first and the script's rule set second.
    ASSERT_EQ(ruleSets.size(), 2u);
    auto* formRuleSet = dynamic_cast<TcFormRuleSet*>(ruleSets[0].get());
    ASSERT_NE(formRuleSet, nullptr);
    EXPECT_EQ(formRuleSet->FormDef(), handler.DBFormViewDef());
    EXPECT_EQ(formRuleSet->Variables(), &handler.Variables());
    // Lookup ignores case and answers null for an unknown dataset.
    EXPECT_NE(formRuleSet->DatasetByIdentifier("customer"), nullptr);
    EXPECT_EQ(formRuleSet->DatasetByIdentifier("Nothing"), nullptr);
    EXPECT_EQ(&formRuleSet->HandlerByIdentifier("MAIN"), handler.Frames().at(0).get());

    // Form events in their order; the caption, frame and definition reached from the script.
    EXPECT_EQ(Var(handler.Variables(), "Order"), "before,activated");
    // The caption has its placeholder filled from the current record, which is customer 1 because
    // the dataset is ordered by ID.
    EXPECT_EQ(Var(handler.Variables(), "Caption"),
              "Orders of " + Rows("SELECT Name FROM Customer WHERE ID = 1")[0]);
    // The script built this text from FormDef.Caption, and the definition keeps the raw
    // placeholder, unlike the handler's own caption.
    EXPECT_EQ(handler.FrameByIdentifier("main").GetDescription(), "Rows of Orders of %Customer.NAME%");

    // A post fires the scripted AfterPost, which writes through the session;
    // one that raises stops the post with its message.
    TcMetadataset& customer = *handler.DatasetByIdentifier("Customer");
    customer.LocateKey("2");
    customer.Edit();
    customer.FieldByName("CITY").SetAsString("Bonn");
    customer.Post();
    // The script adds 700 to the key, so customer 2 yields order 702, with the new city in its
    // remark.
    EXPECT_EQ(OrdersInSession(), std::vector<std::string>{"702|Form Bonn"});
    customer.LocateKey("3");
    customer.Edit();
    customer.FieldByName("CITY").SetAsString("Refused");
    try {
        // CustomerPosted tests the city before it inserts, so the exception leaves no order 703
        // behind; the unchanged list below confirms it.
        customer.Post();
        FAIL() << "posted";
    } catch (const EUser& e) {
        EXPECT_NE(e.Message().find("The city is refused"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(OrdersInSession(), std::vector<std::string>{"702|Form Bonn"});
    // Drops the refused edit, so that closing the form does not meet a pending change.
    customer.Cancel();

    // Closing runs the close events once; a forced silent cancel after it changes nothing.
    handler.CloseForm(true, true);
    EXPECT_EQ(Var(handler.Variables(), "Closed"), "cancelled");
    EXPECT_TRUE(handler.FormCancelled());
    handler.ForceSilentCancel();
    EXPECT_TRUE(handler.Closed());
}

// A dataset of the form gets the rule set of its table's DATA view, whose
// script sees the form's handler.
TEST_F(ViewRuleSetsTest, ADatasetsOwnRuleSetRunsBesideTheFormsAndSeesItsHandler) {
    // The view carries the identifier of the table, which is how the dataset finds it. Its handler
    // is registered by rule type alone, without naming a dataset, and reaches the record through
    // Dataset where the form's script uses Customer.
    AddDataView("CUSTOMER", R"(procedure RegisterHandlers;
begin
  RegisterHandler(drAfterPost, 'Posted', '');
end;

procedure Posted;
begin
  ExecSQLF('INSERT INTO Orders (ID, Remark, Customer, OrderDate) VALUES (%d, %s, %s, CURRENT_DATE)',
           [800 + StrToInt(Dataset.KeyValue), 'Data ' + Handler.Caption, Dataset.KeyValue]);
end;
)");
    SetView("ORDERFORM", kOrderFormView, kOrderFormCode);
    ASSERT_EQ(Open("FORM", "OrderForm"), "");
    TcMetadataset& customer = *Shown().DatasetByIdentifier("Customer");
    customer.LocateKey("2");
    customer.Edit();
    customer.FieldByName("CITY").SetAsString("Gent");
    customer.Post();
    const std::string caption = "Orders of " + Rows("SELECT Name FROM Customer WHERE ID = 2")[0];
    // One post fires both scripts: the form's writes 700 + 2 and the table's 800 + 2. The query
    // sorts by ID, so this does not tell which ran first. The caption names customer 2 because it
    // follows the record located above.
    EXPECT_EQ(OrdersInSession(), (std::vector<std::string>{"702|Form Gent", "802|Data " + caption}));
}

TEST_F(ViewRuleSetsTest, RuleSetsTheViewNamesMustExistAndItsDatasetsMustBeKnown) {
    // An empty Error means the view must open. The offset 17 used in the rows is the length of the
    // first two lines of the definition, 12 characters for the version line and 5 for Form, so the
    // Rulesets lines land directly inside the form; a change to those two lines must adjust it.
    // The scripts that register X also declare it, so the failure is due to the dataset or the
    // rule type and not to a missing procedure.
    struct TCase {
        const char* Name;
        std::string ViewScript;
        std::string Code;
        const char* Error;
    } cases[] = {
        {"another rule set named",
         std::string(kOrderFormView).insert(17, "  Rulesets = ORDERFORM\n  Rulesets = Missing\n"),
         kOrderFormCode, "Ruleset Missing not found."},
        {"none is skipped", std::string(kOrderFormView).insert(17, "  Rulesets = none\n"), "", ""},
        {"unknown dataset", kOrderFormView,
         "procedure Init;\nbegin\n  RegisterDatasetHandler('Ghost', drAfterPost, 'X', '');\nend;\n"
         "procedure X;\nbegin\nend;\n",
         "Unknown dataset Ghost in RegisterDatasetHandler."},
        {"form rule type on a dataset", kOrderFormView,
         "procedure Init;\nbegin\n  RegisterDatasetHandler('Customer', frOnClose, 'X', '');\nend;\n"
         "procedure X;\nbegin\nend;\n",
         "Unknown RuleType for X"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Logs in again for each case, so no handler or cached view is carried over from the case
        // before.
        SetView("ORDERFORM", c.ViewScript, c.Code);
        const std::string error = Open("FORM", "OrderForm");
        if (*c.Error) {
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        } else {
            ASSERT_EQ(error, "");
            EXPECT_TRUE(Shown().Rules().RuleSets().empty()); // "none" adds nothing
        }
    }
}

// The rule set a view's script is linked to: a class registered under
// prefix + identifier, else the installed class of the view's kind.
TEST_F(ViewRuleSetsTest, TheScriptIsLinkedToTheRegisteredClassOrTheClassOfTheViewsKind) {
    // Adds nothing to its base; the distinct type is what lets dynamic_cast tell an installed
    // class from the standard one.
    struct TOwnFormRules : TcFormRuleSet {
        using TcFormRuleSet::TcFormRuleSet;
    };
    struct TOwnStatusRules : TcStatusViewRuleSet {
        using TcStatusViewRuleSet::TcStatusViewRuleSet;
    };
    // Leaves a mark in the same variable as the form script does, so a single comparison of Order
    // serves both kinds of view.
    const std::string statusCode =
        "procedure RegisterHandlers;\nbegin\n  RegisterHandler(frAfterDatasetActivate, "
        "'Shown', '');\nend;\nprocedure Shown;\nbegin\n  Variables.Add('Order', "
        "'shown');\nend;\n";
    // Install changes registrations that outlast the case, and the loop does not take them back. A
    // case that must see the standard status view class therefore has to stand before the one that
    // installs another.
    struct TCase {
        const char* Name;
        std::function<void()> Install;
        const char* Type;
        const char* Identifier;
        std::string ViewScript;
        std::string Code;
        std::function<bool(TcSessionRuleSet*)> IsLinked;
        const char* Order;
    } cases[] = {
        {"status view", [] {}, "STATUSVIEW", "Dashboard", "Version = 5\nStatusview\nEnd\n", statusCode,
         [](TcSessionRuleSet* r) { return dynamic_cast<TcStatusViewRuleSet*>(r) != nullptr; }, "shown"},
        {"installed status-view class", [] { StatusViewRuleSetClass() = RuleSetClassOf<TOwnStatusRules>(); },
         "STATUSVIEW", "Dashboard", "Version = 5\nStatusview\nEnd\n", statusCode,
         [](TcSessionRuleSet* r) { return dynamic_cast<TOwnStatusRules*>(r) != nullptr; }, "shown"},
        {"registered form class", [] { RegisterRuleSet("foORDERFORM", RuleSetClassOf<TOwnFormRules>()); },
         "FORM", "OrderForm", kOrderFormView, kOrderFormCode,
         [](TcSessionRuleSet* r) { return dynamic_cast<TOwnFormRules*>(r) != nullptr; }, "before,activated"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Must come before the view is opened, since the rule set object is created then.
        c.Install();
        SetView(UpperCase(c.Identifier), c.ViewScript, c.Code);
        ASSERT_EQ(Open(c.Type, c.Identifier), "");
        const auto& ruleSets = Shown().Rules().RuleSets();
        ASSERT_EQ(ruleSets.size(), 2u);
        // If the first rule set were of an unrelated type, the cast would give null and IsLinked
        // would answer false, so the check fails without a crash.
        EXPECT_TRUE(c.IsLinked(dynamic_cast<TcSessionRuleSet*>(ruleSets[0].get())));
        auto* script = dynamic_cast<TcScriptRuleSet*>(ruleSets[1].get());
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->LinkedRuleSet(), ruleSets[0].get());
        // Shows that the script also ran, and not just that it was linked.
        EXPECT_EQ(Var(Shown().Variables(), "Order"), c.Order);
    }
}

} // namespace
} // namespace vor::test
