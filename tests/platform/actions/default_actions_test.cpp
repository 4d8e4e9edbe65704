// Default actions on the order application in a real embedded platform
// database: the views they open through the headless presenter with the
// variables handed on, named actions in rules containers with their
// auto-commit, record locks, and the errors of each kind of action.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "platform/actions/actions_fixture.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script.hpp"
#include "platform/session/lan_str.hpp"
#include "platform/views/form_defs.hpp"

namespace vor::test {
namespace {

// Runs default actions against the fixture's database and checks what reaches the headless
// presenter. A test builds an action definition, hands it to Run and compares the error text that
// comes back. It may then read Result and Refresh, which Run fills, and the handler and variables
// of the last view shown. Actions that need a key take it from the current row of a dataset, which
// CustomerAt positions, or from the datasets of a calling handler.
class DefaultActionsTest : public ActionsFixture {
protected:
    //! Runs the action; the error text, or "" when it ran.
    std::string Run(TcActionDef& aAction, TcBaseHandler* aHandler = nullptr, TcMetadataset* aMaster = nullptr,
                    const std::vector<TcRules*>& aRules = {}, bool aAutoCommit = false) {
        try {
            // Set before each run, so a false afterwards was written by the action and is not left
            // over from an earlier one.
            Refresh = true;
            // a caller's action runs on the caller's transaction
            Result = Actions->ExecuteDefaultAction(aAction, aHandler ? &aHandler->CT() : &Session->CT(),
                                                   aHandler, aMaster, aRules, aAutoCommit, nullptr, Refresh);
            return {};
        } catch (const std::exception& e) {
            // The exception skips the assignment above, so Result still holds the value of the
            // previous run; check the returned text before relying on it.
            return e.what();
        }
    }
    //! Customers positioned on the row of that key.
    std::unique_ptr<TcMetadataset> CustomerAt(const std::string& aKey) {
        auto customers = Customers(Parts("SELECT ID, Code, Name, City FROM Customer", "ID"));
        customers->Open();
        // Keys are compared as text. A key that is not there leaves the dataset at its end without
        // an error.
        while (!customers->Eof() && customers->KeyValue() != aKey)
            customers->Next();
        return customers;
    }
    // Calls back() on the list, so at least one view must have been shown since the presenter was
    // last cleared.
    const TcHeadlessViewPresenter::TShown& LastShown() const { return Presenter->Shown().back(); }

    bool Refresh = true;
    bool Result = false;
};

TEST_F(DefaultActionsTest, AFormActionOpensTheViewWithItsDatasetsAndTheKeyOfTheLinkField) {
    auto customers = CustomerAt("2");
    auto action = Action("FORM", "OrderForm",
                         {{TcActionDef::idxLinkField, "ID"}, {TcActionDef::idxIcon, "customer.png"}});
    action->Variables().AddVariable("Mode").SetAsString("Edit");
    // Without a handler the action runs on the session's own transaction, and the customers
    // dataset alone supplies the key.
    EXPECT_EQ(Run(*action, nullptr, customers.get()), "");
    EXPECT_TRUE(Result);
    EXPECT_FALSE(Refresh); // opens on its own
    EXPECT_FALSE(Session->InExecuteAction());
    ASSERT_EQ(Presenter->Shown().size(), 1u);
    const auto& shown = LastShown();
    EXPECT_EQ(shown.Kind, "FORM");
    // The action was given OrderForm; the identifier arrives in upper case.
    EXPECT_EQ(shown.Identifier, "ORDERFORM");
    EXPECT_FALSE(shown.Modal);
    TcVariables& vars = shown.Handler->Variables();
    EXPECT_EQ(Var(vars, "KeyValue"), "2");
    EXPECT_EQ(Var(vars, "Icon"), "customer.png");
    EXPECT_EQ(Var(vars, "Mode"), "Edit");
    // With no calling handler there is no read-only state to pass on and no view to notify.
    EXPECT_EQ(Var(vars, "ReadOnly"), "<none>");
    EXPECT_EQ(Var(vars, "NotifyViewOnClose"), "<none>");

    // The view's datasets are open: the master on the key of the link
    // field, the detail on the orders of that customer.
    TcDBFormViewDef* form = shown.Handler->DBFormViewDef();
    // These assertions stop the test before the definitions at positions 0 and 1 are dereferenced.
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->DatasetDefs().size(), 2u);
    TcMetadataset* master = form->DatasetDefs()[0]->Dataset();
    TcMetadataset* detail = form->DatasetDefs()[1]->Dataset();
    ASSERT_TRUE(master && detail && master->Active() && detail->Active());
    EXPECT_EQ(Keys(*master), (std::vector<std::string>{"2"}));
    // The detail follows the master's current row, so the master is put on its single row first;
    // customer 2 has just order 3.
    master->First();
    EXPECT_EQ(Keys(*detail), (std::vector<std::string>{"3"}));
}

TEST_F(DefaultActionsTest, TheVariablesDependOnTheCallerAndTheKindOfForm) {
    // The caller: the form opened read-only.
    TcVariables readOnly;
    // Name and value differ in case from the ReadOnly and Y expected below; the IsReadOnly check
    // confirms that the form still understands them.
    readOnly.AddVariable("Readonly").SetAsString("y");
    auto caller = Actions->CreateFormHandler("ORDERFORM", &readOnly);
    caller->Open();
    TcMetadataset* callerMaster = caller->DBFormViewDef()->DatasetDefs()[0]->Dataset();
    ASSERT_TRUE(caller->IsReadOnly());

    // An unwritten ReadOnly attribute takes over the caller's state, while a written N overrides
    // it: FORM without the attribute hands on Y from this read-only caller, FORM with N hands on
    // nothing. Only the modal kinds also turn AllowSearch off, and only LOOKUPFORM sets
    // Scripttype.
    const struct {
        const char* Type;
        const char* ReadOnlyAttribute; // nullptr: not written
        const char* ExpectReadOnly;
        const char* ExpectAllowSearch;
        const char* ExpectScripttype;
        bool ExpectModal;
    } cases[] = {
        {"FORM", nullptr, "Y", "<none>", "<none>", false},
        {"FORM", "N", "<none>", "<none>", "<none>", false},
        {"FORM_MODAL", nullptr, "Y", "N", "<none>", true},
        {"MODALFORM", "Y", "Y", "N", "<none>", true},
        {"LOOKUPFORM", nullptr, "Y", "<none>", "Lookup", false},
        {"LOOKUPFORM", "N", "<none>", "<none>", "Lookup", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " ReadOnly=" + (c.ReadOnlyAttribute ? c.ReadOnlyAttribute : "-"));
        // Each case expects exactly one shown view, so those of the case before have to go.
        Presenter->Clear();
        // The link field carries its table name because no master dataset is passed; the field is
        // found among the datasets of the calling handler.
        auto action = Action(c.Type, "ORDERFORM", {{TcActionDef::idxLinkField, "Customer.ID"}});
        if (c.ReadOnlyAttribute) action->SetStringAttribute(TcActionDef::idxReadOnly, c.ReadOnlyAttribute);
        // Puts the caller on customer 1, the key expected below.
        callerMaster->First();
        ASSERT_EQ(Run(*action, caller.get(), nullptr), "");
        ASSERT_EQ(Presenter->Shown().size(), 1u);
        TcVariables& vars = LastShown().Handler->Variables();
        EXPECT_EQ(Var(vars, "KeyValue"), "1");
        EXPECT_EQ(Var(vars, "ReadOnly"), c.ExpectReadOnly);
        EXPECT_EQ(Var(vars, "AllowSearch"), c.ExpectAllowSearch);
        EXPECT_EQ(Var(vars, "Scripttype"), c.ExpectScripttype);
        EXPECT_EQ(LastShown().Modal, c.ExpectModal);
        // A modal form keeps its caller (who refreshes unless read-only);
        // the others tell their caller when they close.
        EXPECT_EQ(Var(vars, "NotifyViewOnClose"),
                  c.ExpectModal ? "<none>" : std::to_string(caller->ViewInstanceID()));
        // This holds for the modal cases too, because the caller is read-only and has nothing to
        // refresh.
        EXPECT_FALSE(Refresh);
    }
}

TEST_F(DefaultActionsTest, StatusViewsWizardsMemosAndReportsReachThePresenter) {
    auto customers = CustomerAt("3");
    auto status = Action("STATUSVIEW", "Dashboard", {{TcActionDef::idxLinkField, "ID"}});
    EXPECT_EQ(Run(*status, nullptr, customers.get()), "");
    EXPECT_EQ(LastShown().Kind, "STATUSVIEW");
    // A status view takes no key even though the action names a link field, and it leaves Refresh
    // as Run set it.
    EXPECT_EQ(Var(LastShown().Handler->Variables(), "KeyValue"), "<none>");
    EXPECT_TRUE(Refresh);

    auto wizard = Action("WIZARD", "NewOrder", {{TcActionDef::idxLinkField, "ID"}});
    EXPECT_EQ(Run(*wizard, nullptr, customers.get()), "");
    EXPECT_EQ(LastShown().Kind, "WIZARD");
    // Unlike the status view, the wizard receives the key of the current row, is told to open by
    // itself and clears Refresh.
    EXPECT_EQ(Var(LastShown().Handler->Variables(), "AutoOpen"), "Y");
    EXPECT_EQ(Var(LastShown().Handler->Variables(), "KeyValue"), "3");
    EXPECT_FALSE(Refresh);

    // These kinds get the customers dataset although no link field is set; a memo, for one,
    // refuses to run without a dataset.
    for (const char* type : {"MEMO", "REPORT", "REPORT_LINKED"}) {
        auto action = Action(type, "Notes");
        EXPECT_EQ(Run(*action, nullptr, customers.get()), "") << type;
        EXPECT_EQ(LastShown().Kind, type);
        EXPECT_EQ(LastShown().Identifier, "NOTES");
    }
}

TEST_F(DefaultActionsTest, ErrorsOfDefinitionsAndOfTheUsersSelection) {
    // No customer has a negative ID, so this dataset is open but empty, which gives other errors
    // than passing no dataset at all.
    auto empty = Customers(Parts("SELECT ID, Code, Name, City FROM Customer WHERE ID < 0"));
    empty->Open();
    auto customers = CustomerAt("1");
    // A container that defines nothing, so a named action looked up in it stays undefined.
    TcRules menu(&Session->CT());
    // The same action fails differently depending on its dataset: FORM with link field ID reports
    // a missing selection on the empty dataset, but an undeterminable link field on a null one. A
    // link field with a table name needs a calling handler, so Customer.ID fails here even with a
    // filled dataset.
    const struct {
        const char* Type;
        const char* Identifier;
        const char* LinkField;
        TcMetadataset* Master;
        const char* Expected;
    } cases[] = {
        {"FORM", "ORDERFORM", "ID", empty.get(), "You did not select a Customer."},
        {"FORM", "ORDERFORM", "ID", nullptr, "Linkfield cannot be determined without a dataset."},
        {"FORM", "ORDERFORM", "Nope", customers.get(),
         "Field Customer.Nope references by the LinkField property of action ORDERFORM is not found."},
        {"FORM", "ORDERFORM", "Customer.ID", customers.get(), "Invalid call to ExecuteAction."},
        // A form without a view of its own is the default form of its table.
        {"FORM", "NOSUCHFORM", "", nullptr, "Unknown view identifier NOSUCHFORM."},
        {"STATUSVIEW", "NOSUCH", "", nullptr, "Definition for statusview NOSUCH not found."},
        {"WIZARD_MODAL", "NEWORDER", "", nullptr, "Cannot show a wizard modal without a parent handler."},
        {"MEMO", "NOTES", "", nullptr, "MEMO cannot be executed without a dataset."},
        {"MEMO", "NOTES", "", empty.get(), "You did not select a Customer."},
        // Nobody defines the action: it did not run.
        {"ACTION", "NOBODY", "", nullptr, "Action NOBODY not defined."},
        {"INDICATOR", "NOBODY", "ID", empty.get(), "Action NOBODY not defined."},
        {"RESUMEWORKFLOW", "NEXT", "", nullptr, "Workflow engine cannot resume a workflow."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Identifier);
        auto action = Action(c.Type, c.Identifier);
        // An empty string in the table means that the attribute is not written at all.
        if (*c.LinkField) action->SetStringAttribute(TcActionDef::idxLinkField, c.LinkField);
        // The null entry ahead of the menu shows that the search for a named action passes over
        // missing containers.
        EXPECT_EQ(Run(*action, nullptr, c.Master, {nullptr, &menu}), c.Expected);
        // The flag must be down after a failure as well, not only after a run that succeeded.
        EXPECT_FALSE(Session->InExecuteAction());
    }
    EXPECT_TRUE(Presenter->Shown().empty());
    // A NULL key field names its column and table.
    auto nullCity = Action("FORM", "ORDERFORM", {{TcActionDef::idxLinkField, "City"}});
    // The dataset does have a current row, so the error concerns the empty field and not a missing
    // selection. The cast gives the NULL column a text type.
    auto noCity =
        Customers(Parts("SELECT ID, Code, Name, CAST(NULL AS VARCHAR(20)) City FROM Customer", "ID"));
    noCity->Open();
    EXPECT_EQ(Run(*nullCity, nullptr, noCity.get()), "The field City of Customer is not entered.");
}

TEST_F(DefaultActionsTest, NamedActionsRunInTheFirstContainerThatDefinesThemAndCommitTheirChanges) {
    int firstRan = 0, secondRan = 0;
    TcRules first(&Session->CT()), second(&Session->CT());
    // Defines only another name, so the search has to go past this container; firstRan staying 0
    // proves that it did.
    first.Add(rAction, "OTHER", rpNormal, TcEmptyMethod([&] { ++firstRan; }));
    second.Add(rAction, "RENAME", rpNormal, TcEmptyMethod([&] {
                   ++secondRan;
                   Session->CT().ExecQry("UPDATE Customer SET Name = 'Renamed' WHERE ID = 1");
               }));
    // Changes a row before raising, so that there is something to undo when the action fails.
    second.Add(rAction, "FAIL", rpNormal, TcEmptyMethod([&] {
                   Session->CT().ExecQry("UPDATE Customer SET Name = 'Lost' WHERE ID = 2");
                   RaiseUserError("Refused.");
               }));
    auto rename = Action("ACTION", "Rename");
    // The null entry is skipped, and Rename matches RENAME regardless of case. The last argument
    // turns auto-commit on.
    EXPECT_EQ(Run(*rename, nullptr, nullptr, {nullptr, &first, &second}, true), "");
    EXPECT_EQ(firstRan, 0);
    EXPECT_EQ(secondRan, 1);
    EXPECT_EQ(Rows("SELECT Name FROM Customer WHERE ID = 1"), (std::vector<std::string>{"Renamed"}));

    auto fail = Action("ACTION", "Fail");
    EXPECT_EQ(Run(*fail, nullptr, nullptr, {&second}, true), "Refused.");
    // If the failed action had left its update pending, this commit would store it, so the check
    // below shows that it was undone.
    Session->CT().Commit(true);
    EXPECT_NE(Rows("SELECT Name FROM Customer WHERE ID = 2"), (std::vector<std::string>{"Lost"}));
}

TEST_F(DefaultActionsTest, ALockedKeyOpensOnceUntilItsLockIsReleased) {
    auto customers = CustomerAt("4");
    auto action =
        Action("FORM", "ORDERFORM", {{TcActionDef::idxLinkField, "ID"}, {TcActionDef::idxLockKeyValue, "Y"}});
    ASSERT_EQ(Run(*action, nullptr, customers.get()), "");
    // The ID of the lock travels to the view as a variable, for the view to release when it
    // closes.
    const std::string lockID = Var(LastShown().Handler->Variables(), "ReleaseLockOnClose");
    ASSERT_NE(lockID, "<none>");
    // The lock also refuses the user who holds it: both runs come from the same session.
    EXPECT_EQ(
        Run(*action, nullptr, customers.get()),
        "This screen cannot be opened because VORTEST is currently editting the contents of this screen.");
    // No view is closed in this test, so the lock is released by hand, as the variable's text
    // turned back into a number.
    Session->ReleaseLock(std::stoll(lockID));
    EXPECT_EQ(Run(*action, nullptr, customers.get()), "");

    auto empty = Customers(Parts("SELECT ID, Code, Name, City FROM Customer WHERE ID < 0"));
    empty->Open();
    auto indicator =
        Action("INDICATOR", "X", {{TcActionDef::idxLinkField, "ID"}, {TcActionDef::idxLockKeyValue, "Y"}});
    // An indicator without LockKeyValue gets past an empty dataset, as the error table shows; with
    // it, the missing key is an error of its own.
    EXPECT_EQ(Run(*indicator, nullptr, empty.get()), "LockKeyValue called without a keyvalue.");
}

TEST_F(DefaultActionsTest, ShowViewOpensAViewByItsRowAndRefusesOtherTypes) {
    EXPECT_TRUE(Actions->ShowView(8501));
    EXPECT_EQ(LastShown().Kind, "FORM");
    EXPECT_TRUE(Actions->ShowView(8502));
    EXPECT_EQ(LastShown().Kind, "STATUSVIEW");
    EXPECT_TRUE(Actions->ShowView(8503));
    EXPECT_EQ(LastShown().Kind, "WIZARD");
    // Caught by hand and not with EXPECT_THROW, because the text of the message is checked as
    // well.
    try {
        Actions->ShowView(8504);
        ADD_FAILURE() << "a library view was shown";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Unsupported view type."), std::string::npos) << e.what();
    }
    EXPECT_THROW(Actions->ShowView(1), EDeveloper);
    EXPECT_THROW(Actions->ShowForm(
                     "ORDERFORM", nullptr, [](bool, TcVariables&) {}, nullptr, nullptr),
                 EDeveloper);
}

TEST_F(DefaultActionsTest, LibraryUnitsAndCaptions) {
    // Both are variables because the call writes to them: the name comes back in upper case,
    // together with the kind of the unit.
    std::string unit = "tools", kind;
    TStringList code;
    GetLibraryUnitCode(Session->CT().TA(), Session.get(), unit, code, kind);
    EXPECT_EQ(unit, "TOOLS");
    EXPECT_EQ(kind, "LIBR");
    ASSERT_EQ(code.Count(), 4);
    EXPECT_EQ(code[0], "function Greeting: String;");
    std::string missing = "nothere";
    EXPECT_THROW(GetLibraryUnitCode(Session->CT().TA(), Session.get(), missing, code, kind), EDeveloper);
    // A script includes the unit by its name in any case.
    TcScript script;
    script.SetIdentifier("APP");
    // Must come before Compile, which needs it to resolve the include of tools.
    UseLibraryUnits(script, *Session);
    script.Compile("{$I tools}\nfunction Run: String;\nbegin\n  Result := Greeting;\nend;\n", "LIBR");
    pascal::Arg result;
    std::vector<pascal::Arg> none;
    script.RunProcedure("Run", &none, &result);
    EXPECT_EQ(result.value.AsString(), "hello");
    // With the cache database the units and views come from it.
    {
        // A separate connection deletes and commits the rows of the library unit and the form, so
        // what is still found below cannot have been read from the table.
        auto db = Database->Connect();
        db->ExecSQL("DELETE FROM Orv$View WHERE ID IN (8501, 8504)");
        db->Transaction().Commit();
    }
    // Ends the session's running transaction, so that an older state of the table cannot answer
    // the calls below.
    Session->CT().Commit(true);
    std::string cachedUnit = "Tools";
    GetLibraryUnitCode(Session->CT().TA(), Session.get(), cachedUnit, code, kind);
    EXPECT_EQ(code[0], "function Greeting: String;");
    EXPECT_TRUE(Actions->ShowView(8501));

    EXPECT_EQ(LanStr(lNL, "wizard_cap_back"), "V&orige");
    EXPECT_EQ(LanStr(lEN, "Wizard_Cap_Back"), "&Back");
    // This caption reads the same in both languages, unlike the wizard caption above.
    EXPECT_EQ(LanStr(lNL, "SEARCH_CAP_RESET"), LanStr(lEN, "SEARCH_CAP_RESET"));
    EXPECT_EQ(LanStr(*Session, "BLOBLOADSAVEDIALOG_SUBMIT"), "Submit");
    // An unknown caption raises EUser, whereas a missing library unit raises EDeveloper.
    EXPECT_THROW(LanStr(lEN, "NO_SUCH_CAPTION"), EUser);
}

} // namespace
} // namespace vor::test
