// Actions called from a menu, whose first rules container is the session's
// library rules: the library runs the named actions nobody else defines,
// and modal views cannot open from it.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "platform/actions/actions_fixture.hpp"
#include "platform/rules/rules.hpp"

namespace vor::test {
namespace {

// Checks that library rules run named actions the given containers do not define, and that modal
// views are refused when those rules are the first container. The loader builds rules with one
// action and counts its runs; it is registered before the base fixture sets up. RunFromMenu passes
// the library rules unless a test names other containers.
class TTestLibraryRules : public TcRules, public IcLibraryRules {
public:
    using TcRules::TcRules;
};

class TTestLibraryRulesLoader : public ILibraryRulesLoader {
public:
    std::unique_ptr<IcLibraryRules> InitializeLibraryRules(TcBaseSession& aSession) override {
        auto rules = std::make_unique<TTestLibraryRules>(&aSession.CT());
        // The action captures the loader, so the loader has to outlive the rules it hands out.
        rules->Add(rAction, "GREET", rpNormal, TcEmptyMethod([this] { ++Greeted; }));
        return rules;
    }
    int Greeted = 0;
};

class LibraryRulesTest : public ActionsFixture {
protected:
    void SetUp() override {
        SessionClasses().RegisterLibraryRulesLoader(&Loader);
        ActionsFixture::SetUp();
    }
    void TearDown() override {
        // The base fixture goes first, while the loader is still registered; then the pointer to
        // this object's member is cleared before the member dies.
        ActionsFixture::TearDown();
        SessionClasses().RegisterLibraryRulesLoader(nullptr);
    }
    std::string RunFromMenu(const char* aType, const char* aIdentifier, std::vector<TcRules*> aRules = {}) {
        if (aRules.empty()) aRules = {Actions->LibraryRules()};
        auto action = Action(aType, aIdentifier);
        bool refresh = false;
        try {
            Actions->ExecuteDefaultAction(*action, &Session->CT(), nullptr, nullptr, aRules, false, nullptr,
                                          refresh);
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    TTestLibraryRulesLoader Loader;
};

TEST_F(LibraryRulesTest, TheLibraryRunsWhatNobodyElseDefinesAndRefusesModalViewsFromAMenu) {
    ASSERT_NE(Actions->LibraryRules(), nullptr);
    TcRules form(&Session->CT());
    // The form's container is empty, so the action falls through to the library although the list
    // does not contain it.
    EXPECT_EQ(RunFromMenu("ACTION", "Greet", {&form}), "");
    EXPECT_EQ(Loader.Greeted, 1);
    Actions->ExecuteLibraryAction("greet");
    EXPECT_EQ(Loader.Greeted, 2);
    EXPECT_EQ(RunFromMenu("ACTION", "Wave"), "Action WAVE not defined.");

    EXPECT_EQ(RunFromMenu("FORM_MODAL", "ORDERFORM"), "Cannot show a modal form from a menu.");
    EXPECT_EQ(RunFromMenu("WIZARD_MODAL", "NEWORDER"), "Cannot show a modal wizard from a menu.");
    EXPECT_TRUE(Presenter->Shown().empty());
    // The same action from a form's button opens (modal without a parent handler).
    EXPECT_EQ(RunFromMenu("FORM_MODAL", "ORDERFORM", {&form}), "");
    EXPECT_EQ(RunFromMenu("FORM", "ORDERFORM"), "");
    // One modal form from the button and one plain form from the menu; the refused views added
    // nothing.
    EXPECT_EQ(Presenter->Shown().size(), 2u);
}

} // namespace
} // namespace vor::test
