// The order application of the action tests: the metadataset tests' sample
// (Customer 1-5, Orders) with the foreign key of the orders, a FORM view of
// customers with their orders as detail, a status view, a wizard and a
// library unit, and a logged-in session with its cache database.
#pragma once

#include "platform/actions/default_actions.hpp"
#include "platform/actions/headless_presenter.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/views/action_defs.hpp"

namespace vor::test {

// Relation must name the foreign key that SetUp inserts, which is stored there in upper case. It
// ties the second dataset, Orders, to the first as its detail.
inline const char* kOrderFormScript = "Version = 5\n"
                                      "Form\n"
                                      "  Dataset\n"
                                      "    Identifier = Customer\n"
                                      "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                      "    OrderBy = ID\n"
                                      "  End\n"
                                      "  Dataset\n"
                                      "    Identifier = Orders\n"
                                      "    SQL = SELECT ID, Customer, Remark FROM Orders\n"
                                      "    OrderBy = ID\n"
                                      "    Relation = FK_Orders_Customer\n"
                                      "  End\n"
                                      "End\n";

// Base for the action tests. SetUp adds the foreign key and four views to the sample database,
// logs in, and then builds the presenter and the actions on that session. A derived class that
// overrides SetUp has to call this one first.
class ActionsFixture : public MetadatasetFixture {
protected:
    void SetUp() override {
        MetadatasetFixture::SetUp();
        // Drops the session left by the base set-up. The one the tests use is opened further down,
        // after the new rows are committed.
        Session.reset();
        {
            // The inner block closes this connection before the login.
            auto db = Database->Connect();
            // The four table and column ids must match the rows of the base fixture: column 8017
            // of table 8002 refers to column 8011 of table 8001.
            db->ExecSQL(
                "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
                "Orv$RefColumn) VALUES (8041, 'FK_ORDERS_CUSTOMER', 8002, 8017, 8001, 8011)");
            auto add =
                db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                            "ViewScript, CodeScript) VALUES (:ID, :T, :I, :N, :S, :C)");
            const struct {
                int ID;
                const char *Type, *Identifier, *Script, *Code;
            } views[] = {
                {8501, "FORM", "ORDERFORM", kOrderFormScript, ""},
                {8502, "STAT", "DASHBOARD", "Version = 5\nStatusview\nEnd\n", ""},
                {8503, "WIZA", "NEWORDER", "Version = 5\nWizard\nEnd\n", ""},
                {8504, "LIBR", "TOOLS", "",
                 "function Greeting: String;\nbegin\n  Result := 'hello';\nend;\n"},
            };
            // One prepared statement serves all the rows, so each pass must set every parameter
            // again. The identifier is used as the name too.
            for (const auto& v : views) {
                add->ParamByName("ID").SetAsInteger(v.ID);
                add->ParamByName("T").SetAsString(v.Type);
                add->ParamByName("I").SetAsString(v.Identifier);
                add->ParamByName("N").SetAsString(v.Identifier);
                add->ParamByName("S").SetAsString(v.Script);
                add->ParamByName("C").SetAsString(v.Code);
                add->Execute();
            }
            db->Transaction().Commit();
        }
        Session = LoginAs(kFirstUserName);
        // The order matters: the presenter needs the session, and the actions need both.
        Presenter = std::make_unique<TcHeadlessViewPresenter>(*Session);
        Actions = std::make_unique<TcSessionActions>(*Session, *Presenter);
    }
    void TearDown() override {
        // Releases in reverse order, because the actions refer to the presenter and both refer to
        // the session. The base tear-down follows last.
        Actions.reset();
        Presenter.reset();
        MetadatasetFixture::TearDown();
    }

    //! An action of the type on the identifier with attributes "Name=value".
    static std::unique_ptr<TcActionDef>
    Action(const std::string& aType, const std::string& aIdentifier,
           std::initializer_list<std::pair<int, std::string>> aAttributes = {}) {
        auto action = std::make_unique<TcActionDef>(nullptr, 5);
        action->SetStringAttribute(TcActionDef::idxType, aType);
        action->SetStringAttribute(TcActionDef::idxIdentifier, aIdentifier);
        // Applied after the type and identifier, so an entry with one of those two indexes
        // replaces the argument.
        for (const auto& [index, value] : aAttributes)
            action->SetStringAttribute(index, value);
        return action;
    }
    // Gives a marker for a missing variable, so that a test can tell it from one that holds an
    // empty text.
    static std::string Var(const TcVariables& aVariables, const char* aName) {
        const TcVariable* v = aVariables.FindVariable(aName);
        return v ? v->AsString() : "<none>";
    }

    std::unique_ptr<TcHeadlessViewPresenter> Presenter;
    std::unique_ptr<TcSessionActions> Actions;
};

} // namespace vor::test
