// A metadataset's own rule sets on the fixture application: the rule sets of
// its main table are optional, those of any other DATA view must exist, and
// a view's code script attached this way fires on a post.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/scripts/platform_compiler.hpp"

namespace vor::test {
namespace {

// Attaches rule sets to a Customer dataset by identifier and checks which may be missing and what
// the attached ones do. The fixture stores no views, so the first test sees every lookup fail; the
// second adds two through AddDataView, which replaces the session. The dataset must therefore be
// created afterwards, and its rule sets attached, initialized and activated before the post. The
// scripts leave their trace as rows in Orders, which Remarks reads back.
class MetadatasetRuleSetsTest : public MetadatasetFixture {
protected:
    void SetUp() override {
        MetadatasetFixture::SetUp();
        RegisterPlatformScriptCompiler();
        RegisterFirebirdDataSetLayer();
    }
    //! A DATA view whose AfterPost writes an order remark naming the view;
    //! the session logs in again so that its cache holds the row.
    void AddDataView(int aID, const std::string& aIdentifier) {
        // For 9101 and CUSTOMER the script's arguments become [9101, 'CUSTOMER ' +
        // AsString('CITY'), Dataset.KeyValue]. The view's ID doubles as the order's ID, so it must
        // lie above 9000 for Remarks to find it, and a second post would insert the same ID again.
        // The identifier is placed inside a script literal and must not contain a single quote.
        const std::string code = "procedure RegisterHandlers;\nbegin\n  RegisterHandler(drAfterPost, "
                                 "'AfterPost', '');\nend;\n\nprocedure AfterPost;\nbegin\n  "
                                 "ExecSQLF('INSERT INTO Orders (ID, Remark, Customer, OrderDate) VALUES (%d, "
                                 "%s, %s, CURRENT_DATE)', [" +
                                 std::to_string(aID) + ", '" + aIdentifier +
                                 " ' + AsString('CITY'), Dataset.KeyValue]);\nend;\n";
        auto db = Database->Connect();
        auto query = db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, "
                                                 "CodeScript, Version_) VALUES (:ID, 'DATA', :Identifier, "
                                                 ":Code, 4)");
        query->ParamByName("ID").SetAsInteger(aID);
        query->ParamByName("Identifier").SetAsString(aIdentifier);
        query->ParamByName("Code").SetAsString(code);
        query->Execute();
        db->Transaction().Commit();
        // Reset first, because a plain assignment would keep the old session open until the new
        // login had finished.
        Session.reset();
        Session = LoginAs(kFirstUserName);
    }
    std::vector<std::string> Remarks() {
        // Reads in the session's own transaction, since the post is not committed and Rows would
        // miss it. The limit leaves out the orders with low IDs that were there before.
        auto query = Session->CT().CreateQry("SELECT ID, Remark FROM Orders WHERE ID > 9000 ORDER BY ID");
        std::vector<std::string> rows;
        for (query->Open(); !query->Eof(); query->Next())
            rows.push_back(query->FieldByName("ID").AsString() + "|" +
                           query->FieldByName("REMARK").AsString());
        return rows;
    }
};

TEST_F(MetadatasetRuleSetsTest, OnlyTheMainTablesOwnRuleSetMayBeMissing) {
    struct Case {
        const char* Name;
        std::function<void(TcMetadataset&)> Use;
        const char* Error; //!< empty: no error
    };
    const std::vector<Case> cases = {
        {"the main table's identifier", [](TcMetadataset& m) { m.UseRuleSet("CUSTOMER"); }, ""},
        {"in another case", [](TcMetadataset& m) { m.UseRuleSet("customer"); }, ""},
        {"the default rule set", [](TcMetadataset& m) { m.UseDefaultRuleSet(); }, ""},
        {"another identifier", [](TcMetadataset& m) { m.UseRuleSet("Orders"); }, "Ruleset Orders not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto mds = Customers(Parts({}, "ID"));
        if (*c.Error) {
            try {
                c.Use(*mds);
                // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave
                // the test.
                ADD_FAILURE() << "no error";
            } catch (const EDeveloper& e) {
                EXPECT_EQ(e.Message(), c.Error);
            }
        } else {
            EXPECT_NO_THROW(c.Use(*mds));
            // A missing optional rule set adds no entry at all, not an empty one.
            EXPECT_TRUE(mds->Rules().RuleSets().empty());
        }
    }
}

TEST_F(MetadatasetRuleSetsTest, AttachedViewScriptsFireTheirAfterPostOnAPost) {
    AddDataView(9101, "CUSTOMER");
    AddDataView(9102, "CUSTOMERCHECKS");
    auto mds = Customers(Parts({}, "ID"));
    mds->UseDefaultRuleSet();
    // The view is stored as CUSTOMERCHECKS, so this also shows that the lookup ignores case.
    mds->UseRuleSet("CustomerChecks");
    mds->InitRules();
    mds->ActivateRules();
    mds->DefaultSQL();
    mds->Open();
    mds->LocateKey("2");
    mds->Edit();
    mds->FieldByName("CITY").SetAsString("Bonn");
    mds->Post();
    // Both remarks carry Bonn, so the scripts read the newly posted value. Remarks sorts by ID, so
    // this says nothing about which script fired first.
    EXPECT_EQ(Remarks(), (std::vector<std::string>{"9101|CUSTOMER Bonn", "9102|CUSTOMERCHECKS Bonn"}));
}

} // namespace
} // namespace vor::test
