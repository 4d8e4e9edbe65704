// The rules containers on their own: handler lists in priority order,
// registrations refused for rule types of another signature, close queries,
// actions and wizard steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "platform/rules/rules.hpp"

namespace vor::test {
namespace {

template <class F> std::string DeveloperErrorOf(F&& aCall) {
    try {
        aCall();
    } catch (const EDeveloper& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(RulesTest, ListsRunByPriorityThenRegistrationOrder) {
    TcFormRules rules(nullptr);
    std::vector<std::string> calls;
    auto rule = [&](const char* aName) { return TcEmptyMethod([&calls, aName] { calls.push_back(aName); }); };
    rules.Add(frOnClose, rpLow, rule("low"));
    rules.Add(frOnClose, rpNormal, rule("normal 1"));
    rules.Add(frOnClose, rpHighest, rule("highest"));
    rules.Add(frOnClose, rpNormal, TcNotifyMethod([&](TcRules& aSender) {
                  EXPECT_EQ(&aSender, &rules);
                  calls.push_back("normal 2");
              }));
    rules.Add(frOnClose, rpMeta, rule("meta"));
    rules.CallEventHandler(frOnClose);
    EXPECT_EQ(calls, (std::vector<std::string>{"highest", "meta", "normal 1", "normal 2", "low"}));
    ASSERT_EQ(rules.EventHandlers().size(), 1u);
    EXPECT_EQ(rules.FindEventHandler(frOnClose)->Count(), 5);

    // An exception ends the walk: the rules behind it are not called.
    calls.clear();
    rules.Add(frOnClose, rpCorrectData, TcEmptyMethod([] { RaiseUserError("stop"); }));
    EXPECT_THROW(rules.CallEventHandler(frOnClose), EUser);
    EXPECT_EQ(calls, std::vector<std::string>{"highest"});

    // No list, nothing happens.
    rules.CallEventHandler(frOnFinalize);
}

TEST(RulesTest, RegistrationsRefuseRuleTypesOfAnotherSignature) {
    TcFormRules form(nullptr);
    TcWizardRules wizard(nullptr);
    const TcEmptyMethod empty = [] {};
    const std::vector<std::function<void()>> refused = {
        [&] { form.Add(drAfterPost, rpNormal, empty); },
        [&] { form.Add(frOnClose, rpNormal, TcCloseQuery4Method([](bool) { return true; })); },
        [&] { form.Add(frOnCloseQuery, rpNormal, empty); },
        [&] { form.Add(rAction, "A", rpNormal, TcStringListMethod([](TStringList&) {})); },
        [&] { form.Add(frOnClose, "A", rpNormal, empty); },
        [&] { wizard.Add(frOnFinalize, rpNormal, TcNotifyMethod([](TcRules&) {})); },
        [&] { wizard.Add(wrUpdateStep, "S", rpNormal, TcFrameMethod([](TcBaseFrameHandler*&) {})); },
        [&] { wizard.Add(wrStep, "S", rpNormal, TcUpdateFrameMethod([](uint8_t&, uint8_t&) {})); },
    };
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(DeveloperErrorOf(refused[i]), "Invalid ruletype.") << "case " << i;
    EXPECT_TRUE(form.EventHandlers().empty());
    EXPECT_TRUE(wizard.EventHandlers().empty());

    // A list of another kind cannot be called as a notification.
    form.Add(frOnCloseQuery, rpNormal, TcCloseQuery4Method([](bool) { return true; }));
    EXPECT_EQ(DeveloperErrorOf([&] { form.CallEventHandler(frOnCloseQuery); }),
              "Cannot call event handler: Unsupported type.");
}

TEST(RulesTest, CloseQueryStopsAskingAfterTheFirstRefusal) {
    TcFormRules rules(nullptr);
    std::vector<std::string> calls;
    rules.Add(frOnCloseQuery, rpNormal, TcCloseQuery4Method([&](bool aCancelled) {
                  calls.push_back(aCancelled ? "first cancelled" : "first");
                  return false;
              }));
    rules.Add(frOnCloseQuery, rpNormal, TcCloseQuery4Method([&](bool) {
                  calls.push_back("second");
                  return true;
              }));
    rules.Add(frOnCloseQuery, rpNormal,
              TcCloseQueryMethod([&](TcRules&, bool) { calls.push_back("plain"); }));
    EXPECT_FALSE(rules.CloseQuery(true));
    EXPECT_EQ(calls, (std::vector<std::string>{"first cancelled", "plain"}));
    TcFormRules none(nullptr);
    EXPECT_TRUE(none.CloseQuery(false));
}

TEST(RulesTest, ActionsAndStepsAreFoundByUpperCasedIdentifier) {
    TcWizardRules rules(nullptr);
    int runs = 0;
    rules.Add(rAction, "Print", rpNormal, TcEmptyMethod([&] { ++runs; }));
    rules.Add(rAction, "PRINT", rpHighest, TcNotifyMethod([&](TcRules&) { runs += 10; }));
    EXPECT_TRUE(rules.ActionDefined("print"));
    rules.ExecuteAction("pRiNt");
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(rules.EventHandlers().size(), 1u);
    EXPECT_EQ(DeveloperErrorOf([&] { rules.ExecuteAction("Export"); }), "Action Export not defined.");

    TcBaseFrameHandler* shown = nullptr;
    auto* const frame = reinterpret_cast<TcBaseFrameHandler*>(&runs);
    rules.Add(wrStep, "Start", rpNormal, TcFrameMethod([&](TcBaseFrameHandler*& aFrame) { aFrame = frame; }));
    rules.FindFrameEvent("START")(shown);
    EXPECT_EQ(shown, frame);
    uint8_t state = 0, cacheState = 0;
    rules.Add(wrUpdateStep, "start", rpNormal, TcUpdateFrameMethod([](uint8_t& aState, uint8_t& aCache) {
                  aState = 1;
                  aCache = 2;
              }));
    rules.FindUpdateFrameEvent("Start")(state, cacheState);
    EXPECT_EQ(state + cacheState, 3);

    const struct {
        std::function<void()> Call;
        const char* Message;
    } missing[] = {
        {[&] { rules.FindFrameEvent("Finish"); }, "Action Finish not defined."},
        {[&] { rules.FindFrameEvent("Finish", "Wizard W"); }, "Finish not defined in Wizard W."},
        {[&] { rules.FindUpdateFrameEvent("Finish"); }, "Update action Finish not defined."},
        {[&] { rules.FindUpdateFrameEvent("Finish", "Wizard W"); }, "Finish not defined in Wizard W."},
    };
    for (const auto& m : missing)
        EXPECT_EQ(DeveloperErrorOf(m.Call), m.Message);
}

TEST(RulesTest, RuleSetsRegisterIncludingThoseAddedMeanwhile) {
    struct TSet : TcRuleSet {
        TSet(std::vector<std::string>& aCalls, std::string aName, bool aAddAnother)
            : Calls(aCalls), Name(std::move(aName)), AddAnother(aAddAnother) {}
        void RegisterHandlers(TcRules& aRules) override {
            Calls.push_back("register " + Name);
            if (AddAnother) aRules.Add(std::make_unique<TSet>(Calls, Name + "+", false));
        }
        void Init(TcRules&) override { Calls.push_back("init " + Name); }
        std::vector<std::string>& Calls;
        std::string Name;
        bool AddAnother;
    };
    std::vector<std::string> calls;
    TcFormRules rules(nullptr);
    rules.Add(std::make_unique<TSet>(calls, "a", true));
    rules.RegisterHandlers();
    rules.Init();
    EXPECT_EQ(calls, (std::vector<std::string>{"register a", "register a+", "init a", "init a+"}));
}

} // namespace
} // namespace vor::test
