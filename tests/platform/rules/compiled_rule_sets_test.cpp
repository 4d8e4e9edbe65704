// Compiled rule sets on the order application in a real embedded database:
// a dataset rule set class registered by name works on the metadataset of a
// form's dataset through its helpers, which keep the field states the
// dataset definition fixes; and the process-wide manager is made from its
// replaceable class.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/scripted_views_fixture.hpp"
#include "platform/scripts/rule_sets.hpp"

namespace vor::test {
namespace {

// The form's customers name the compiled rule set; the definition fixes
// CODE read-only, CITY required and a required warning on NAME. Posts are
// left uncommitted, so CommitRetaining is what another connection sees.
constexpr const char* kStatesFormView = "Version = 5\n"
                                        "Form\n"
                                        "  AutoCommit = N\n"
                                        "  Dataset\n"
                                        "    Identifier = Customer\n"
                                        "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                        "    OrderBy = ID\n"
                                        "    Rulesets = CustomerStates\n"
                                        "    ReadOnlyFields = CODE\n"
                                        "    RequiredFields = CITY\n"
                                        "    RequiredWarningFields = NAME\n"
                                        "  End\n"
                                        "End\n";

class TStateRules : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
};

class CompiledRuleSetsTest : public ScriptedViewsFixture {
protected:
    //! Opens ORDERFORM with the states view; the compiled rule set of its customers.
    TStateRules& OpenStates() {
        RegisterRuleSet("dsCustomerStates", RuleSetClassOf<TStateRules>());
        SetView("ORDERFORM", kStatesFormView, "");
        auto action = Action("FORM", "OrderForm");
        bool refresh = false;
        Actions->ExecuteDefaultAction(*action, &Session->CT(), nullptr, nullptr, {}, false, nullptr, refresh);
        TcMetadataset& customer = *Presenter->Shown().back().Handler->DatasetByIdentifier("Customer");
        for (const auto& ruleSet : customer.Rules().RuleSets())
            if (auto* states = dynamic_cast<TStateRules*>(ruleSet.get())) return *states;
        throw std::runtime_error("no compiled rule set on the customers");
    }
    static std::string State(TcMetadataset& aMds, const char* aField) {
        const TcColumnInfo& c = *aMds.FindColumnByFieldName(aField);
        return std::string(c.Readonly() ? "readonly" : "editable") + (c.Required() ? ",required" : "") +
               (c.RequiredWarning ? ",warning" : "");
    }
};

TEST_F(CompiledRuleSetsTest, StateHelpersKeepWhatTheDatasetDefinitionFixes) {
    TStateRules& rules = OpenStates();
    TcMetadataset& mds = *rules.MetaDataset();
    EXPECT_EQ(&rules.Rules(), &mds.Rules());
    mds.LocateKey("2");
    mds.Edit();
    const std::string code = mds.FieldByName("CODE").AsString();
    struct TCase {
        const char* Name;
        std::function<void(TcDatasetRuleSet&)> Call;
        const char* Field;
        const char* State;
    } cases[] = {
        {"a listed read-only field is not enabled", [](auto& r) { r.SetFieldEnabled("code", true); }, "CODE",
         "readonly,required"},
        {"clearing its read-only sets it", [](auto& r) { r.SetFieldReadonly("CODE", false); }, "CODE",
         "readonly,required"},
        {"enabling it through its state keeps it read-only",
         [](auto& r) { r.SetFieldState("CODE", true, frsOptional); }, "CODE", "readonly"},
        {"clearing Required of a listed field sets it", [](auto& r) { r.SetFieldRequired("City", false); },
         "CITY", "editable,required"},
        {"an optional state of a listed field stays required",
         [](auto& r) { r.FieldInSubtype("CITY", true, frsOptional); }, "CITY", "editable,required"},
        {"clearing a listed required warning sets it",
         [](auto& r) { r.SetFieldRequiredWarning("NAME", false); }, "NAME", "editable,required,warning"},
        {"an optional state of a listed warning field warns",
         [](auto& r) { r.SetFieldState("NAME", true, frsOptional); }, "NAME", "editable,warning"},
        {"a field off the lists is disabled", [](auto& r) { r.SetFieldEnabled("ID", false); }, "ID",
         "readonly"},
        {"and enabled again", [](auto& r) { r.SetFieldEnabled("ID", true); }, "ID", "editable"},
        {"a disabled listed field is not required",
         [](auto& r) { r.SetFieldState("CITY", false, frsRequired); }, "CITY", "readonly"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Call(rules);
        EXPECT_EQ(State(mds, c.Field), c.State);
    }
    // Kept read-only through its state, the field kept its value too.
    EXPECT_EQ(mds.FieldByName("CODE").AsString(), code);
    mds.Cancel();
}

TEST_F(CompiledRuleSetsTest, RecordHelpersForwardToTheMetadataset) {
    TStateRules& rules = OpenStates();
    TcMetadataset& mds = *rules.MetaDataset();
    mds.LocateKey("4");
    EXPECT_EQ(rules.KeyValue(), "4");
    EXPECT_TRUE(rules.IsEmpty("City")); // null
    EXPECT_FALSE(rules.IsEmpty(rules.FieldByName("NAME")));
    EXPECT_EQ(rules.FindField("Nothing"), nullptr);
    EXPECT_EQ(rules.FindField("code"), &rules.FieldByName("CODE"));
    EXPECT_FALSE(rules.InEditMode());
    mds.Edit();
    rules.FieldByName("CITY").SetAsString("");
    EXPECT_TRUE(rules.IsEmpty(rules.FieldByName("CITY"))); // empty text
    EXPECT_TRUE(rules.InEditMode());
    EXPECT_FALSE(rules.NewRecord());
    try {
        rules.FieldError("CITY", "The city is needed");
        ADD_FAILURE() << "no error";
    } catch (const EUser& e) {
        EXPECT_NE(e.Message().find("The city is needed"), std::string::npos) << e.Message();
    }
    rules.FieldByName("CITY").SetAsString("Utrecht");
    mds.Post();
    // The form leaves the post uncommitted; the helper commits it.
    EXPECT_EQ(Rows("SELECT City FROM Customer WHERE ID = 4"), std::vector<std::string>{"<null>"});
    rules.CommitRetaining();
    EXPECT_EQ(Rows("SELECT City FROM Customer WHERE ID = 4"), std::vector<std::string>{"Utrecht"});
    mds.Insert();
    EXPECT_TRUE(rules.NewRecord());
    mds.Cancel();
}

class TOwnRuleSetManager : public TcRuleSetManager {};

// The manager is made once per process, by the first registration: the
// check runs in a new run of this program (the "threadsafe" style starts
// one), where no manager exists yet.
TEST(RuleSetManagerClassTest, TheFirstRegistrationMakesTheInstalledManagerClass) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto check = [] {
        RuleSetManagerClass().ResolveClassOverride<TOwnRuleSetManager>();
        RegisterRuleSet("dsManaged", RuleSetClassOf<TStateRules>());
        TcRuleSetManager& manager = RuleSetManager();
        bool ok = dynamic_cast<TOwnRuleSetManager*>(&manager) && manager.RuleSetExists("DSMANAGED");
        // Installing the base class afterwards does not replace the subclass.
        RuleSetManagerClass().ResolveClassOverride<TcRuleSetManager>();
        ok = ok && RuleSetManagerClass().ClassType() == typeid(TOwnRuleSetManager) &&
             &RuleSetManager() == &manager;
        std::fprintf(stderr, ok ? "made by the installed class\n" : "made by another class\n");
        std::exit(0);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "made by the installed class");
}

} // namespace
} // namespace vor::test
