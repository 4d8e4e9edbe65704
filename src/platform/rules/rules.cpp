/*
 * Registers rules under their event and finds them again when the event fires. Each Add overload
 * checks that the rule type fits the method's signature, then adds a rule info to the handler list
 * for that type, or for that type and an identifier. Firing goes the other way: FindEventHandler
 * searches by the same key, and a dynamic_cast to the list class gives access to the Run with the
 * right arguments. Rule sets are owned here and contribute their rules through RegisterHandlers,
 * which therefore has to run before their events can be served.
 */
#include "platform/rules/rules.hpp"

#include <atomic>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"

namespace vor {

namespace {

// Shared by the whole process and not owned. It is atomic so that one thread can install a loader
// while another reads the pointer.
std::atomic<IcRuleSetLoader*> gRuleSetLoader{nullptr};

} // namespace

// Replaces the previous loader without deleting it; passing null makes RuleSetLoader raise again.
// The caller keeps the loader alive while it is installed.
void InstallRuleSetLoader(IcRuleSetLoader* aLoader) noexcept {
    gRuleSetLoader = aLoader;
}

IcRuleSetLoader& RuleSetLoader() {
    // Read once into a local, so the pointer that is checked is also the one returned, even if
    // another thread installs a different loader in between.
    IcRuleSetLoader* loader = gRuleSetLoader.load();
    if (!loader) RaiseInternalError("TcRules.RuleSetLoader", "No rule-set loader installed.");
    return *loader;
}

TcRules::~TcRules() = default;

// The Add overloads carry on right after calling this, so it must raise and not return; otherwise
// the rule would be registered under the wrong type.
void TcRules::InvalidRuleType() {
    RaiseDeveloperError("Invalid ruletype");
}

// FindEventHandler compares identifiers exactly, so callers convert them here first. "Save" and
// "SAVE" then reach the same list.
std::string TcRules::UpperCaseIdentifier(const std::string& aIdentifier) {
    return UpperCase(aIdentifier);
}

void TcRules::Add(std::unique_ptr<TcRuleSet> aRuleSet) {
    fRuleSets.push_back(std::move(aRuleSet));
}

void TcRules::Add(TRuleType aRuleType, const std::string& aActionIdentifier, TRulePriority aPriority,
                  TcNotifyMethod aMethod) {
    // This overload serves actions only; the form and wizard classes check their own rule types.
    if (aRuleType != rAction) InvalidRuleType();
    IdentifierHandlerFor<TcAction_EventHandler>(aRuleType, aActionIdentifier)
        .Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcRules::Add(TRuleType aRuleType, const std::string& aActionIdentifier, TRulePriority aPriority,
                  TcEmptyMethod aMethod) {
    if (aRuleType != rAction) InvalidRuleType();
    IdentifierHandlerFor<TcAction_EventHandler>(aRuleType, aActionIdentifier)
        .Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcRules::RegisterHandlers() {
    // By index: a rule set may append further rule sets while it registers.
    for (size_t i = 0; i < fRuleSets.size(); ++i)
        fRuleSets[i]->RegisterHandlers(*this);
}

void TcRules::Init() {
    // The count is fixed before the loop, unlike in RegisterHandlers: with two rule sets, a third
    // one added during Init is not initialised by this call.
    const size_t count = fRuleSets.size();
    for (size_t i = 0; i < count; ++i)
        fRuleSets[i]->Init(*this);
}

void TcRules::CallEventHandler(TRuleType aRuleType) {
    TcEventHandler* handler = FindEventHandler(aRuleType);
    // An event without a list simply has no rules, which is not an error.
    if (!handler) return;
    if (auto* notify = dynamic_cast<TcNotify_EventHandler*>(handler)) {
        notify->Run(*this);
        return;
    }
    // Reached by lists whose Run needs more than the sender, such as the close-query list.
    RaiseDeveloperError("Cannot call event handler: Unsupported type.");
}

// Answers the first list of the type, or null. Types that keep one list per identifier need the
// overload below.
TcEventHandler* TcRules::FindEventHandler(TRuleType aRuleType) const {
    for (const auto& handler : fEventHandlers)
        if (handler->RuleType() == aRuleType) return handler.get();
    return nullptr;
}

// Expects an identifier that is already upper-cased. Lists of the same type that carry no
// identifier fail the cast and are passed over.
TcEventHandler* TcRules::FindEventHandler(TRuleType aRuleType, const std::string& aIdentifier) const {
    for (const auto& handler : fEventHandlers)
        if (handler->RuleType() == aRuleType)
            if (auto* identified = dynamic_cast<TcIdentifierEventHandler*>(handler.get());
                identified && identified->Identifier() == aIdentifier)
                return handler.get();
    return nullptr;
}

bool TcRules::ActionDefined(const std::string& aIdentifier) const {
    return FindEventHandler(rAction, UpperCaseIdentifier(aIdentifier)) != nullptr;
}

void TcRules::ExecuteAction(const std::string& aIdentifier) {
    auto* handler =
        dynamic_cast<TcAction_EventHandler*>(FindEventHandler(rAction, UpperCaseIdentifier(aIdentifier)));
    // A missing action is an error here, while CallEventHandler ignores a missing list. The
    // message shows the identifier as the caller spelled it.
    if (!handler) RaiseDeveloperErrorFmt("Action %s not defined", {aIdentifier});
    handler->Run(*this);
}

// ------------------------------------------------------------ form and wizard

TcFrameMethod TcFormViewRules::FindFrameEvent(const std::string& aIdentifier,
                                              const std::string& aContext) const {
    // Looks up the step list that TcWizardRules::Add fills for wrStep.
    auto* handler =
        dynamic_cast<TcFrame_EventHandler*>(FindEventHandler(wrStep, UpperCaseIdentifier(aIdentifier)));
    if (!handler) {
        // The context only selects the message. The first call raises, so the second is reached
        // only with a context.
        if (aContext.empty()) RaiseDeveloperErrorFmt("Action %s not defined.", {aIdentifier});
        RaiseDeveloperErrorFmt("%s not defined in %s.", {aIdentifier, aContext});
    }
    // The method returned refers to the list and does not copy its rules: rules added later run
    // too, and it may be called only while this object still holds the list.
    return [handler](TcBaseFrameHandler*& aFrameHandler) { handler->Run(aFrameHandler); };
}

TcUpdateFrameMethod TcFormViewRules::FindUpdateFrameEvent(const std::string& aIdentifier,
                                                          const std::string& aContext) const {
    // Works like FindFrameEvent on the wrUpdateStep lists, and the method returned is bound to its
    // list in the same way.
    auto* handler = dynamic_cast<TcUpdateFrameEvent_EventHandler*>(
        FindEventHandler(wrUpdateStep, UpperCaseIdentifier(aIdentifier)));
    if (!handler) {
        if (aContext.empty()) RaiseDeveloperErrorFmt("Update action %s not defined", {aIdentifier});
        RaiseDeveloperErrorFmt("%s not defined in %s.", {aIdentifier, aContext});
    }
    return [handler](uint8_t& aState, uint8_t& aCacheState) { handler->Run(aState, aCacheState); };
}

namespace {

// The events that both notify overloads of TcFormRules::Add accept. frOnCloseQuery is not among
// them, because its rules go through the close-query overloads.
bool IsFormNotifyType(TRuleType aRuleType) {
    switch (aRuleType) {
    case frBeforeViewDefInit:
    case frBeforeDatasetActivate:
    case frAfterDatasetActivate:
    case frOnClose:
    case frOnFinalize:
        return true;
    default:
        return false;
    }
}

} // namespace

void TcFormRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcNotifyMethod aMethod) {
    if (!IsFormNotifyType(aRuleType)) InvalidRuleType();
    HandlerFor<TcNotify_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcFormRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcEmptyMethod aMethod) {
    if (!IsFormNotifyType(aRuleType)) InvalidRuleType();
    HandlerFor<TcNotify_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcFormRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcCloseQueryMethod aMethod) {
    if (aRuleType != frOnCloseQuery) InvalidRuleType();
    HandlerFor<TcCloseQuery_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

// Shares one list with the overload above, so both kinds of close-query method run interleaved by
// priority.
void TcFormRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcCloseQuery4Method aMethod) {
    if (aRuleType != frOnCloseQuery) InvalidRuleType();
    HandlerFor<TcCloseQuery_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcFormRules::Add(TRuleType aRuleType, const std::string& aActionIdentifier, TRulePriority aPriority,
                      TcStringListMethod aMethod) {
    // The rule type is part of the key, so a link event and a submit event with the same
    // identifier have separate lists.
    if (aRuleType != frOnLinkEvent && aRuleType != frOnSubmitEvent) InvalidRuleType();
    IdentifierHandlerFor<TcStringListEvent_EventHandler>(aRuleType, aActionIdentifier)
        .Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

bool TcFormRules::CloseQuery(bool aFormCancelled) {
    auto* handler = dynamic_cast<TcCloseQuery_EventHandler*>(FindEventHandler(frOnCloseQuery));
    // Without any close-query rule the form may close.
    return !handler || handler->Run(*this, aFormCancelled);
}

void TcWizardRules::Add(TRuleType aRuleType, const std::string& aStepIdentifier, TRulePriority aPriority,
                        TcFrameMethod aMethod) {
    if (aRuleType != wrStep) InvalidRuleType();
    IdentifierHandlerFor<TcFrame_EventHandler>(aRuleType, aStepIdentifier)
        .Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcWizardRules::Add(TRuleType aRuleType, const std::string& aStepIdentifier, TRulePriority aPriority,
                        TcUpdateFrameMethod aMethod) {
    if (aRuleType != wrUpdateStep) InvalidRuleType();
    IdentifierHandlerFor<TcUpdateFrameEvent_EventHandler>(aRuleType, aStepIdentifier)
        .Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcWizardRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcNotifyMethod aMethod) {
    // frOnClose is also a form event, but wrBeforeViewDefInit is accepted only here, and the other
    // form notifications are refused.
    if (aRuleType != frOnClose && aRuleType != wrBeforeViewDefInit) InvalidRuleType();
    HandlerFor<TcNotify_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcFormViewRules::ReinitializeScripterVariables() {
    // This loop uses iterators and not an index as RegisterHandlers does, so a rule set must not
    // add further rule sets from ReinitializeVariables.
    for (const auto& ruleSet : RuleSets())
        ruleSet->ReinitializeVariables();
}

} // namespace vor
