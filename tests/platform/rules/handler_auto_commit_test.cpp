// A view's AutoCommit on the order application in a real embedded database:
// the handler takes it from the definition, leaves it off on a transaction
// it was given and for a wizard, scripts read and write it under both of
// its names, and with it each post and delete of the view's datasets is
// committed (retaining) so that another connection sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/metadata/metadataset.hpp"
#include "platform/rules/scripted_views_fixture.hpp"

namespace vor::test {
namespace {

std::string CustomerForm(const char* aAutoCommit) {
    return std::string("Version = 5\nForm\n") + aAutoCommit +
           "  Dataset\n"
           "    Identifier = Customer\n"
           "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
           "    OrderBy = ID\n"
           "  End\n"
           "End\n";
}

// Writes the flag under one name in Init, once the datasets exist, and
// notes what the other name reads.
std::string SetInInit(const char* aName, const char* aValue, const char* aOther) {
    return std::string("procedure Init;\nbegin\n  Handler.") + aName + " := " + aValue + ";\n  if Handler." +
           aOther + " then Variables.Add('Seen', 'Y') else Variables.Add('Seen', 'N');\nend;\n";
}

class HandlerAutoCommitTest : public ScriptedViewsFixture {};

TEST_F(HandlerAutoCommitTest, PostsAndDeletesCommitAsTheHandlersAutoCommitSays) {
    struct TCase {
        const char* Name;
        const char* Type;
        std::string ViewScript;
        std::string Code;
        bool AutoCommit;
        const char* Seen;
    } cases[] = {
        {"off in the definition", "FORM", CustomerForm("  AutoCommit = N\n"), "", false, "<none>"},
        {"on a given transaction", "FORM_MODAL", CustomerForm(""), "", false, "<none>"},
        {"switched off by the script", "FORM", CustomerForm(""),
         SetInInit("AutoCommit", "False", "AutoCommitAfterPost"), false, "N"},
        {"switched on by the script under its other name", "FORM", CustomerForm("  AutoCommit = N\n"),
         SetInInit("AutoCommitAfterPost", "True", "AutoCommit"), true, "Y"},
        {"on by default", "FORM", CustomerForm(""), "", true, "<none>"},
    };
    int round = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++round;
        SetView("ORDERFORM", c.ViewScript, c.Code);
        auto action = Action(c.Type, "OrderForm");
        bool refresh = false;
        Actions->ExecuteDefaultAction(*action, &Session->CT(), nullptr, nullptr, {}, false, nullptr, refresh);
        TcBaseHandler& handler = *Presenter->Shown().back().Handler;
        EXPECT_EQ(handler.AutoCommit(), c.AutoCommit);
        EXPECT_EQ(Var(handler.Variables(), "Seen"), c.Seen);

        const std::string city = "Round " + std::to_string(round);
        TcMetadataset& customer = *handler.DatasetByIdentifier("Customer");
        customer.LocateKey("2");
        customer.Edit();
        customer.FieldByName("CITY").SetAsString(city);
        customer.Post();
        EXPECT_EQ(Rows("SELECT City FROM Customer WHERE ID = 2")[0] == city, c.AutoCommit);
        ASSERT_TRUE(customer.LocateKey("5"));
        customer.Delete();
        EXPECT_EQ(Rows("SELECT ID FROM Customer WHERE ID = 5").empty(), c.AutoCommit);
        if (!c.AutoCommit) {
            Session->CT().Rollback();
        } else {
            auto db = Database->Connect();
            db->ExecSQL("INSERT INTO Customer (ID, Code, Name, City) VALUES (5, 'C005', 'Five', 'Delft')");
            db->Transaction().Commit();
        }
    }
}

TEST_F(HandlerAutoCommitTest, AWizardNeverCommitsOnItsOwn) {
    SetView("NEWORDER", "Version = 5\nWizard\n  AutoCommit = Y\nEnd\n", "");
    auto action = Action("WIZARD", "NewOrder");
    bool refresh = false;
    Actions->ExecuteDefaultAction(*action, &Session->CT(), nullptr, nullptr, {}, false, nullptr, refresh);
    EXPECT_FALSE(Presenter->Shown().back().Handler->AutoCommit());
}

} // namespace
} // namespace vor::test
