// Field properties and field states of the metadata dataset on the sample
// application: properties from the session's cache database, states that
// follow the dataset definition as the logged-in user's permissions decide
// it, the state switches and their colours, required warnings, values set or
// proposed by rules, lookups, and the defaults of a new row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "db/db_errors.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"

namespace vor::test {
namespace {

//! Answers the questions as told and keeps what was asked.
class TAnsweringPresenter : public TcHeadlessPresenter {
public:
    bool MessageDialogWarning(const std::string& aMessage) override {
        Asked.push_back(aMessage);
        return WarningAnswer;
    }
    bool MessageDialogConfirmation(const std::string& aMessage) override {
        Asked.push_back(aMessage);
        return ConfirmationAnswer;
    }
    std::vector<std::string> Asked;
};

//! The view session of a logged-in user: permission names are the user's.
class TUserViewSession : public TcSimpleViewSession {
public:
    explicit TUserViewSession(TcBaseSession& aSession) : fSession(aSession) {
        fTransaction = &aSession.CT().TA();
    }
    bool UserHasPermission(std::string_view aPermission) override {
        return fSession.User().HasPermission(std::string(aPermission));
    }

private:
    TcBaseSession& fSession;
};

using FieldStatesTest = MetadatasetFixture;

// One definition, two users: VORTEST holds EDIT_CUSTOMER, CLERK holds
// nothing; neither holds DELETE_CUSTOMER.
TEST_F(FieldStatesTest, StatesFollowTheDefinitionAsTheUsersPermissionsDecide) {
    const std::string script = "Version = 5\n"
                               "Form\n"
                               "  Dataset\n"
                               "    Identifier = Customer\n"
                               "    Table = Customer\n"
                               "    SQL = SELECT ID, Code, Name, City, Email FROM Customer\n"
                               "    OrderBy = ID\n"
                               "    ReadOnly = !EDIT_CUSTOMER\n"
                               "    AllowDelete = DELETE_CUSTOMER\n"
                               "  End\n"
                               "End\n";
    struct Case {
        std::string User;
        bool ReadOnly;
    };
    for (const Case& c : {Case{kFirstUserName, false}, Case{"CLERK", true}}) {
        SCOPED_TRACE(c.User);
        Session.reset();
        Session = LoginAs(c.User);
        TUserViewSession viewSession(*Session);
        TcDatabaseViewCatalog catalog(Session->CT().TA());
        std::unique_ptr<TcViewDef> def;
        TViewType type;
        ParseViewScript(&viewSession, &catalog, script, def, false, false, type, true, "", "CUSTOMERS", 1);
        ASSERT_TRUE(def);
        TcDatasetDef* datasetDef = dynamic_cast<TcDBFormViewDef&>(*def).FindDatasetDef("CUSTOMER");
        ASSERT_NE(datasetDef, nullptr);
        auto mds = TcMetadataset::CreateIn(Session->CT(), *datasetDef);
        EXPECT_EQ(mds->Readonly(), c.ReadOnly);
        const TcStyleGuide& sg = Session->SG();
        // The definition's state decides; the metadata's required flag and
        // visibility stay as they are, a read-only column shows normal in a
        // read-only dataset.
        for (const char* field : {"CODE", "NAME", "CITY"}) {
            TcColumnInfo* column = mds->FindColumnByFieldName(field);
            EXPECT_EQ(column->Readonly(), c.ReadOnly) << field;
        }
        EXPECT_FALSE(mds->FindColumnByFieldName("EMAIL")->Visible);
        mds->SetFieldReadonly("CITY", false);
        EXPECT_EQ(mds->FindColumnByFieldName("CITY")->Readonly(), c.ReadOnly);
        mds->SetDefaultFieldColor("NAME");
        EXPECT_EQ(mds->FindColumnByFieldName("NAME")->EditColor,
                  c.ReadOnly ? sg.FieldNormalColor() : sg.FieldRequiredColor());

        mds->DefaultSQL();
        mds->Open();
        mds->LocateKey("2");
        if (c.ReadOnly) {
            // A read-only dataset refuses every change.
            EXPECT_THROW(mds->Edit(), EDatabaseError);
            EXPECT_THROW(mds->Delete(), EDatabaseError);
            EXPECT_EQ(mds->State(), dsBrowse);
        } else {
            mds->Edit();
            mds->FieldByName("CITY").SetAsString("Bonn");
            mds->Post();
            // Without DELETE_CUSTOMER the delete is refused silently.
            EXPECT_THROW(mds->Delete(), EAbort);
        }
        EXPECT_EQ(mds->KeyValue(), "2");
        Session->CT().Commit(true);
        EXPECT_EQ(Rows("SELECT City FROM Customer WHERE ID = 2"),
                  std::vector<std::string>{c.ReadOnly ? "Köln" : "Bonn"});
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM Customer"), std::vector<std::string>{"5"});
        if (!c.ReadOnly) {
            auto db = Database->Connect();
            db->ExecSQL("UPDATE Customer SET City = 'Köln' WHERE ID = 2");
            db->Transaction().Commit();
        }
    }
}

// Properties come from the cache database, not from the rows of the moment.
TEST_F(FieldStatesTest, PropertiesComeFromTheCacheDatabase) {
    {
        auto db = Database->Connect();
        db->ExecSQL("UPDATE Orv$Column SET Name = 'Town' WHERE ID = 8014");
        db->Transaction().Commit();
    }
    auto mds = Customers(Parts("SELECT ID, Code, Name, City, Email, Blocked FROM Customer", "ID"));
    EXPECT_EQ(mds->FindColumnByFieldName("CITY")->Name, "City");
    EXPECT_EQ(mds->MainTable()->PluralName, "Customers");
    TcColumnInfo* email = mds->FindColumnByFieldName("EMAIL");
    EXPECT_FALSE(email->Visible);
    EXPECT_EQ(email->ShortName, "Mail");
    EXPECT_EQ(email->DomainIdentifier, "LONGTEXT");
    EXPECT_EQ(email->Datatype, ldMemo) << "a text of 256 characters or more is a memo";

    // A Yes/No column shows and takes the texts of its list.
    TcColumnInfo* blocked = mds->FindColumnByFieldName("BLOCKED");
    ASSERT_NE(blocked->CachedQuery(), nullptr);
    EXPECT_EQ(blocked->CachedQuery()->Identifier(), "ORV$YESNO");
    mds->LinkCachedQueryToField(*blocked);
    mds->DefaultSQL();
    mds->Open();
    EXPECT_EQ(mds->FieldByName("BLOCKED").DisplayText(), "No");
    mds->Edit();
    mds->FieldByName("BLOCKED").SetText("Yes");
    EXPECT_EQ(mds->FieldByNameAsString("BLOCKED"), "Y");
    mds->Cancel();

    // Binding by name, unbinding, and the errors.
    mds->SetCachedQuery("CITY", "orv$yesno");
    EXPECT_EQ(mds->FindColumnByFieldName("CITY")->CachedQueryID, blocked->CachedQueryID);
    mds->SetCachedQuery("CITY", "");
    EXPECT_EQ(mds->FindColumnByFieldName("CITY")->CachedQuery(), nullptr);
    const struct {
        std::function<void()> Call;
        const char* Message;
    } errors[] = {
        {[&] { mds->SetCachedQuery("CITY", "NO_SUCH_LOOKUP"); }, "Cannot find lookup NO_SUCH_LOOKUP."},
        {[&] { mds->SetCachedQuery("NOPE", "ORV$YESNO"); }, "Cannot find field NOPE for SetCachedQuery."},
        {[&] { mds->FocusField("NOPE"); }, "Field NOPE not found in FocusField."},
        {[&] { mds->SetFields({"NOPE"}, {"x"}); }, "Column NOPE not found in SetFields."},
    };
    for (const auto& e : errors) {
        try {
            e.Call();
            ADD_FAILURE() << "no error: " << e.Message;
        } catch (const EDeveloper& error) {
            EXPECT_EQ(error.Message(), e.Message);
        }
    }
}

// A session without a cache database reads the model rows themselves; lookups need the cache.
TEST_F(FieldStatesTest, WithoutACacheDatabaseTheModelRowsAreRead) {
    {
        auto db = Database->Connect();
        db->ExecSQL("UPDATE Orv$Column SET Name = 'Town', Required = 'Y' WHERE ID = 8014");
        db->Transaction().Commit();
    }
    Session.reset();
    Session = LoginAs(kFirstUserName, false);
    auto mds = Customers(Parts("SELECT ID, Code, Name, City, Email FROM Customer"));
    TcColumnInfo* city = mds->FindColumnByFieldName("CITY");
    EXPECT_EQ(city->Name, "Town");
    EXPECT_TRUE(city->Required());
    EXPECT_FALSE(mds->FindColumnByFieldName("EMAIL")->Visible);
    EXPECT_EQ(mds->FindColumnByFieldName("EMAIL")->Datatype, ldMemo);
    EXPECT_EQ(mds->MainTable()->PluralName, "Customers");
    try {
        mds->SetCachedQuery("CITY", "ORV$YESNO");
        FAIL() << "a lookup without cache database";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("No cachedb assigned."), std::string::npos) << e.Message();
    }
}

TEST_F(FieldStatesTest, StateSwitchesAndTheirColours) {
    auto mds = Customers(Parts("SELECT ID, Code, Name, City FROM Customer"));
    const TcStyleGuide& sg = Session->SG();
    TcColumnInfo* city = mds->FindColumnByFieldName("CITY");
    city->DefaultValue = "Gouda";
    mds->OpenKey("2");
    mds->Edit();
    EXPECT_EQ(mds->FieldByNameAsString("CITY"), "Köln");

    mds->SetFieldState("CITY", true, frsWarning);
    EXPECT_TRUE(city->RequiredWarning);
    EXPECT_FALSE(city->Required());
    EXPECT_EQ(city->EditColor, sg.FieldRequiredColor());
    mds->SetFieldState("CITY", true, frsRequired);
    EXPECT_TRUE(city->Required());
    EXPECT_FALSE(city->RequiredWarning);

    // Switched off in edit mode: back to the default, nothing required.
    mds->SetFieldState("CITY", false, frsRequired);
    EXPECT_EQ(mds->FieldByNameAsString("CITY"), "Gouda");
    EXPECT_TRUE(city->Readonly());
    EXPECT_FALSE(city->Required());
    EXPECT_EQ(city->EditColor, sg.FieldReadOnlyColor());
    // Without a default the value is cleared.
    mds->SetFieldState("NAME", false, frsOptional);
    EXPECT_TRUE(mds->FieldByName("NAME").IsNull());
    mds->Cancel();

    mds->SetFieldEnabled("CITY", true);
    EXPECT_FALSE(city->Readonly());
    EXPECT_EQ(city->EditColor, sg.FieldNormalColor());
    // A column forced read-only stays disabled.
    city->SetForcedReadOnly(true);
    mds->SetFieldEnabled("CITY", true);
    EXPECT_TRUE(city->Readonly());
    mds->SetReadonly(false);
    EXPECT_TRUE(city->Readonly());
    EXPECT_FALSE(mds->FindColumnByFieldName("CODE")->Readonly());
    mds->SetFieldState("NO_SUCH_FIELD", false, frsRequired);
}

// A column with a required warning asks; "yes, enter a value" stops the
// post silently, "no" posts the empty value.
TEST_F(FieldStatesTest, RequiredWarningAsksBeforeThePost) {
    TAnsweringPresenter presenter;
    Session->SetPresenter(&presenter);
    auto mds = Customers();
    mds->SetFieldRequiredWarning("CITY", true);
    mds->OpenKey("3");
    mds->Edit();
    mds->FieldByName("CITY").Clear();
    presenter.WarningAnswer = true;
    EXPECT_THROW(mds->Post(), EAbort);
    EXPECT_EQ(mds->State(), dsEdit);
    presenter.WarningAnswer = false;
    mds->Post();
    EXPECT_EQ(mds->State(), dsBrowse);
    EXPECT_EQ(presenter.Asked,
              (std::vector<std::string>(2, "A value has to be entered for field City. Enter a value?")));
    EXPECT_TRUE(mds->FieldByName("CITY").IsNull());

    // The same check over every row, ending where it started.
    mds->DefaultSQL();
    mds->Open();
    mds->LocateKey("1");
    presenter.WarningAnswer = true;
    EXPECT_THROW(mds->CheckRequiredFieldsInDataset({mds->FindColumnByFieldName("CITY")}), EAbort);
    EXPECT_EQ(mds->KeyValue(), "3") << "the failing row is current";
    presenter.WarningAnswer = false;
    mds->LocateKey("1");
    mds->CheckRequiredFieldsInDataset({mds->FindColumnByFieldName("CITY"), nullptr});
    EXPECT_EQ(mds->KeyValue(), "1");
    Session->SetPresenter(nullptr);
}

TEST_F(FieldStatesTest, SetFieldsAndAskFieldsChangeOnlyWhatDiffers) {
    TAnsweringPresenter presenter;
    Session->SetPresenter(&presenter);
    auto mds = Customers();
    mds->OpenKey("4");
    presenter.ConfirmationAnswer = false;
    mds->AskFields("Change?\r\n%s", {"CODE", "CITY", "NAME"}, {"C004", "Gent", "Dijk"});
    ASSERT_EQ(presenter.Asked.size(), 1u);
    EXPECT_EQ(presenter.Asked[0], "Change?\r\n   Field \"City\" was changed from \"\" to \"Gent\"\r\n"
                                  "   Field \"Name\" was changed from \"Dormant Ltd\" to \"Dijk\"");
    EXPECT_EQ(mds->State(), dsBrowse) << "not confirmed: nothing changes";

    presenter.ConfirmationAnswer = true;
    mds->AskFields("Change?\r\n%s", {"CITY"}, {"Gent"});
    EXPECT_EQ(mds->State(), dsEdit);
    EXPECT_EQ(mds->FieldByNameAsString("CITY"), "Gent");
    mds->Post();
    // Nothing differs: nothing is asked and no edit starts.
    mds->AskFields("Change?\r\n%s", {"CITY", "CODE"}, {"Gent", "C004"});
    EXPECT_EQ(presenter.Asked.size(), 2u);
    mds->SetFields({"CITY"}, {"Gent"});
    EXPECT_EQ(mds->State(), dsBrowse);
    Session->SetPresenter(nullptr);
}

// A new row gets the column defaults (today for a date column defaulting to
// CURRENT_DATE), in a detail the master's key, and generated keys.
TEST_F(FieldStatesTest, ANewRowTakesItsDefaultsAndTheMastersKey) {
    auto master = Customers(Parts({}, "ID"));
    auto detail = OrdersOf(*master, "SELECT ID, Customer, OrderDate, Remark FROM Orders");
    master->DefaultSQL();
    master->Open();
    master->LocateKey("3");
    detail->Insert();
    EXPECT_EQ(detail->FieldByNameAsString("CUSTOMER"), "3");
    EXPECT_EQ(detail->FieldByName("ORDERDATE").AsDateTime(), Date());
    detail->Cancel();

    // A key column that uses its generator gets the generator's next value.
    {
        auto db = Database->Connect();
        db->ExecSQL("UPDATE Orv$Column SET IBGenerator = 'GCUSTOMER', UseGenerator = 'Y' WHERE ID = 8011");
        db->ExecSQL("SET GENERATOR gCustomer TO 41");
        db->Transaction().Commit();
    }
    detail.reset();
    master.reset();
    Session.reset();
    Session = LoginAs(kFirstUserName);
    auto customers = Customers();
    customers->Insert();
    EXPECT_EQ(customers->FieldByNameAsString("ID"), "42");
    customers->Cancel();
}

} // namespace
} // namespace vor::test
