// The platform's main road without a window, on the order application in a
// real embedded database: a developer builds the cache, a user logs in with
// it, a menu's FORM action opens the order form through the headless
// presenter, its datasets open with their composed statements, and a post
// fires the orders' scripted AfterPost, which writes through the session;
// the change log holds the rows. The user's session runs the code compiled
// into the cache and compiles nothing; a cache built for another version is
// built again and its code never runs.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "platform/mainroad/main_road_app.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"

namespace vor::test {
namespace {

class MainRoadTest : public ::testing::Test {
protected:
    //! Opens the order form as a menu entry would; the form the presenter got.
    TcDBFormViewDef& OpenOrderForm(TcBaseSession& aSession) {
        Presenter = std::make_unique<TcHeadlessViewPresenter>(aSession);
        Actions = std::make_unique<TcSessionActions>(aSession, *Presenter);
        auto action = TMainRoadApp::FormAction("OrderForm");
        bool refresh = true;
        EXPECT_TRUE(Actions->ExecuteDefaultAction(*action, &aSession.CT(), nullptr, nullptr, {}, false,
                                                  nullptr, refresh));
        EXPECT_EQ(Presenter->Shown().size(), 1u);
        const auto& shown = Presenter->Shown().back();
        EXPECT_EQ(shown.Kind, "FORM");
        EXPECT_EQ(shown.Identifier, "ORDERFORM");
        TcDBFormViewDef* form = shown.Handler ? shown.Handler->DBFormViewDef() : nullptr;
        if (!form) throw std::runtime_error("the presenter got no form");
        return *form;
    }
    //! Runs a FORM action on the view; the error text, or "" when it opened.
    std::string OpenForm(TcBaseSession& aSession, const std::string& aIdentifier) {
        Presenter = std::make_unique<TcHeadlessViewPresenter>(aSession);
        Actions = std::make_unique<TcSessionActions>(aSession, *Presenter);
        auto action = TMainRoadApp::FormAction(aIdentifier);
        bool refresh = true;
        try {
            Actions->ExecuteDefaultAction(*action, &aSession.CT(), nullptr, nullptr, {}, false, nullptr,
                                          refresh);
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    //! The order's remark changed and posted; the error text, or "" when it posted.
    static std::string PostRemark(TcMetadataset& aOrders, const std::string& aKey,
                                  const std::string& aRemark) {
        aOrders.LocateKey(aKey);
        aOrders.Edit();
        aOrders.FieldByName("REMARK").SetAsString(aRemark);
        try {
            aOrders.Post();
            return {};
        } catch (const EUser& e) {
            aOrders.Cancel();
            return e.Message();
        }
    }
    static std::string CityInSession(TcBaseSession& aSession, int aCustomer) {
        return CityIn(aSession.CT(), aCustomer);
    }
    static std::string CityIn(TcVorTransaction& aCT, int aCustomer) {
        return aCT.GetDBStr("SELECT City FROM Customer WHERE ID = " + std::to_string(aCustomer));
    }
    void TearDown() override {
        Actions.reset();
        Presenter.reset();
        Session.reset();
    }

    TMainRoadApp App;
    std::unique_ptr<TMainRoadSession> Session;
    std::unique_ptr<TcHeadlessViewPresenter> Presenter;
    std::unique_ptr<TcSessionActions> Actions;
};

TEST_F(MainRoadTest, AUserOpensTheFormAndPostsThroughTheScriptedRuleOfTheCachedCode) {
    // A developer's login finds no cache and builds it.
    {
        auto developer = App.Login("Development");
        ASSERT_TRUE(developer->InDevelopmentMode());
        EXPECT_EQ(developer->CacheDB(), nullptr);
        gMainRoadCompiles = 0;
        TMainRoadApp::BuildCache(*developer);
        ASSERT_NE(developer->CacheDB(), nullptr);
        EXPECT_GT(gMainRoadCompiles, 0); // the build compiles the views' code
    }
    EXPECT_EQ(App.Rows("SELECT COUNT(*) FROM Orv$MemDB"), std::vector<std::string>{"1"});
    // the dataset view was made persistent by the build
    EXPECT_EQ(App.Rows("SELECT PluralName FROM Orv$CustomTable WHERE ID = 8002"),
              std::vector<std::string>{"Order book"});

    // A user's login takes the stored cache; from here on nothing compiles.
    App.Presenter.Messages.clear();
    gMainRoadCompiles = 0;
    Session = App.Login("Application");
    TcBaseSession* session = Session.get();
    ASSERT_FALSE(session->InDevelopmentMode());
    ASSERT_NE(session->CacheDB(), nullptr);
    EXPECT_TRUE(App.Presenter.Messages.empty()) << App.Presenter.Messages.front();

    TcDBFormViewDef& form = OpenOrderForm(*session);
    EXPECT_EQ(form.Caption(), "Order book");
    ASSERT_EQ(form.DatasetDefs().size(), 2u);
    TcMetadataset* orders = form.DatasetDefs()[0]->Dataset();
    TcMetadataset* lines = form.DatasetDefs()[1]->Dataset();
    ASSERT_TRUE(orders && lines && orders->Active() && lines->Active());
    EXPECT_EQ(orders->SQL(), "SELECT ID, Customer, OrderDate, Remark FROM Orders\r\nORDER BY\r\n   ID");
    // the detail reads the lines of the master's current order
    EXPECT_EQ(lines->SQL(), "SELECT ID, Orders, SeqNr, Product, Quantity FROM OrderLine \r\nWHERE "
                            "(ORDERS=:ID)\r\nORDER BY\r\n   SeqNr");
    EXPECT_EQ(lines->MasterDataset(), orders);
    // the master searches through a temporary definition in the cache (the
    // orders table has none of its own); the detail follows its master
    EXPECT_GT(orders->FilterID(), 0);
    EXPECT_TRUE(orders->FilterIsTempFilter());
    EXPECT_EQ(lines->FilterID(), -1);
    const TcColumnInfo* customer = orders->FindColumnByFieldName("CUSTOMER");
    ASSERT_TRUE(customer && customer->CachedQuery());
    EXPECT_EQ(customer->CachedQuery()->Identifier(), "CUSTOMERS");
    orders->LocateKey("1");
    std::vector<std::string> lineKeys;
    for (lines->First(); !lines->Eof(); lines->Next())
        lineKeys.push_back(lines->KeyValue());
    EXPECT_EQ(lineKeys, (std::vector<std::string>{"1", "2", "3"}));

    // The post fires the scripted AfterPost, whose write is in the session.
    EXPECT_EQ(PostRemark(*orders, "2", "Deliver at noon"), "");
    EXPECT_EQ(CityInSession(*session, 1), "Order 2");
    // A rule that raises stops the post with its message and leaves nothing.
    const std::string refused = PostRemark(*orders, "3", "Refused");
    EXPECT_NE(refused.find("This order is refused"), std::string::npos) << refused;
    EXPECT_EQ(CityInSession(*session, 2), "Köln");
    session->CT().Commit(true);

    EXPECT_EQ(App.Rows("SELECT ID, Remark FROM Orders WHERE ID IN (2, 3) ORDER BY ID"),
              (std::vector<std::string>{"2|Deliver at noon", "3|<null>"}));
    EXPECT_EQ(App.Rows("SELECT City FROM Customer WHERE ID IN (1, 2) ORDER BY ID"),
              (std::vector<std::string>{"Order 2", "Köln"}));
    EXPECT_EQ(
        App.Rows("SELECT L.Orv$Table, L.Action_, L.Keyvalue, CAST(L.Info AS VARCHAR(500)), U.LoginName "
                 "FROM Orv$Log L JOIN Orv$User U ON U.ID = L.Orv$User ORDER BY L.ID"),
        (std::vector<std::string>{"8002|E|2|ID=2\r\nCUSTOMER=1\r\nORDERDATE=10-02-2026\r\nREMARK=Deliver "
                                  "before noon -> Deliver at noon\r\n|VORTEST"}));
    EXPECT_EQ(gMainRoadCompiles, 0);
}

// The rule sets a dataset definition names are bound when the form opens:
// by default the table's own, "none" binds none, another view's replaces
// it, and a named one that does not exist stops the form.
TEST_F(MainRoadTest, TheFormsDatasetsBindTheRuleSetsTheirDefinitionsName) {
    App.AddView(8503, "DATA", "ORDERCHECKS", "", OrdersCode("Checked"));
    App.Exec("UPDATE Orv$View SET Version_ = 5 WHERE ID = 8503"); // code only: the row gives its version
    struct Case {
        const char* Form;
        const char* RuleSets; //!< the Rulesets line of the orders' dataset; "" for none
        const char* City;     //!< the customer's city after the post
        const char* Error;
    };
    const Case cases[] = {
        {"BYDEFAULT", "", "Order 2", ""},
        {"WITHOUTRULES", "none", "Rotterdam", ""},
        {"CHECKED", "OrderChecks", "Checked 2", ""},
        {"MISSING", "OrderChecks\n    Rulesets = Missing", "", "Ruleset Missing not found."},
    };
    int id = 8510;
    for (const Case& c : cases) {
        // Posts stay uncommitted, so each case starts from the same rows.
        std::string script = StringReplace(kOrderFormScript, "Form\n", "Form\n  AutoCommit = N\n");
        if (*c.RuleSets)
            script = StringReplace(script, "    LogChanges = Y\n",
                                   std::string("    LogChanges = Y\n    Rulesets = ") + c.RuleSets + "\n");
        App.AddView(++id, "FORM", c.Form, script, "");
    }
    {
        auto developer = App.Login("Development");
        TMainRoadApp::BuildCache(*developer);
    }
    Session = App.Login("Application");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Form);
        ASSERT_EQ(OpenForm(*Session, c.Form), c.Error);
        if (*c.Error) continue;
        TcMetadataset* orders =
            Presenter->Shown().back().Handler->DBFormViewDef()->DatasetDefs()[0]->Dataset();
        EXPECT_EQ(PostRemark(*orders, "2", std::string("Posted by ") + c.Form), "");
        // the form works on a transaction of its own
        EXPECT_EQ(CityIn(orders->CT(), 1), c.City);
        Actions.reset();
        Presenter.reset();
        Session->CT().Rollback(true);
    }
}

// A stored cache built for another meta version is built again at the
// user's login: the code of the views as they are now runs, not the code the
// old cache held, and the user's build writes the dataset view's new settings.
TEST_F(MainRoadTest, ACacheOfAnotherVersionIsBuiltAgainAndItsOldCodeNeverRuns) {
    {
        auto developer = App.Login("Development");
        // the developer's build as an older program made it
        class TOlderBuild : public TcSessionBuildContext {
        public:
            using TcSessionBuildContext::TcSessionBuildContext;
            int32_t MetaVersion() const override { return 32; }
        } older(*developer);
        auto transaction = developer->DB().CreateTransaction();
        TcAlgorithms algorithms;
        algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, older));
        algorithms.Run();
    }
    App.Exec("UPDATE Orv$View SET CodeScript = '" + StringReplace(OrdersCode("New"), "'", "''") +
             "', ViewScript = 'Version = 5\nDataset\n  PluralName = Orders to ship\nEnd\n' WHERE ID = 8502");

    App.Presenter.Messages.clear();
    Session = App.Login("Application");
    TcBaseSession* session = Session.get();
    ASSERT_NE(session->CacheDB(), nullptr);
    ASSERT_FALSE(App.Presenter.Messages.empty());
    EXPECT_EQ(App.Presenter.Messages.front(),
              "The stored cache was built for meta version 32, the database is at 34. The cache is built "
              "again from the database.");
    gMainRoadCompiles = 0;
    TcDBFormViewDef& form = OpenOrderForm(*session);
    EXPECT_EQ(form.Caption(), "Orders to ship");
    TcMetadataset* orders = form.DatasetDefs()[0]->Dataset();
    EXPECT_EQ(PostRemark(*orders, "2", "Deliver at noon"), "");
    EXPECT_EQ(CityInSession(*session, 1), "New 2");
    EXPECT_EQ(gMainRoadCompiles, 0);
    session->CT().Commit(true);
    EXPECT_EQ(App.Rows("SELECT PluralName FROM Orv$CustomTable WHERE ID = 8002"),
              std::vector<std::string>{"Orders to ship"});
}

} // namespace
} // namespace vor::test
