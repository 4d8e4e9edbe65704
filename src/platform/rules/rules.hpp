// Rules containers: the handler lists of one owner (a metadataset, a form or
// wizard handler), created on first registration per rule type (and per
// upper-cased identifier for action, field and step rules), and the rule
// sets that fill them. A list once made stays until the container is freed.
//
// Each registration accepts the rule types whose handlers have its method's
// signature; any other type is refused with "Invalid ruletype".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/variables.hpp"
#include "platform/rules/event_handlers.hpp"

namespace vor {

class TcBaseHandler;
class TcBaseSession;
class TcVorTransaction;
class TcRules;

//! Fills a rules container with the rule sets of a view. The rule sets sit
//! above the metadatasets and handlers that call this; they install the
//! loader (RegisterPlatformScriptCompiler() at each program's start-up).
class IcRuleSetLoader {
public:
    virtual ~IcRuleSetLoader() = default;
    //! Appends the view's compiled class rule set and its script rule set to
    //! aRules; developer error "Ruleset %s not found." when neither exists
    //! while aMustExist.
    virtual void AddRuleSetToRules(TcBaseSession& aSession, TcRules& aRules, bool aMustExist,
                                   const std::string& aViewIdentifier, const std::string& aViewType,
                                   const std::string& aPrefix, void* aCustomData,
                                   TcBaseHandler* aHandler) = 0;
};
//! Installs the program's rule-set loader (null: none).
void InstallRuleSetLoader(IcRuleSetLoader* aLoader) noexcept;
//! The installed loader; internal error "No rule-set loader installed." without.
IcRuleSetLoader& RuleSetLoader();

//! What fills a rules container: registers its handlers, then initialises.
class TcRuleSet {
public:
    virtual ~TcRuleSet() = default;
    virtual void RegisterHandlers(TcRules& aRules) = 0;
    virtual void Init(TcRules& aRules) { (void)aRules; }
    //! Lets a script rule set initialise its script's variables again at the
    //! next run; a rule set without a script has nothing to do.
    virtual void ReinitializeVariables() noexcept {}
};

class TcRules {
public:
    explicit TcRules(TcVorTransaction* aCT) : fCT(aCT) {}
    virtual ~TcRules();
    TcRules(const TcRules&) = delete;
    TcRules& operator=(const TcRules&) = delete;

    void Add(std::unique_ptr<TcRuleSet> aRuleSet);
    //! rAction only.
    void Add(TRuleType aRuleType, const std::string& aActionIdentifier, TRulePriority aPriority,
             TcNotifyMethod aMethod);
    void Add(TRuleType aRuleType, const std::string& aActionIdentifier, TRulePriority aPriority,
             TcEmptyMethod aMethod);

    //! The rule sets' `RegisterHandlers`, also of rule sets appended meanwhile.
    virtual void RegisterHandlers();
    //! The rule sets' `Init`, over the rule sets present when it starts.
    virtual void Init();
    virtual void Activate() { fActivated = true; }
    //! Runs the notify list of the type with this object as Sender; no list,
    //! nothing happens; another kind of list is refused.
    virtual void CallEventHandler(TRuleType aRuleType);

    //! The first list of the type, or nullptr.
    TcEventHandler* FindEventHandler(TRuleType aRuleType) const;
    //! The first list of the type whose identifier equals aIdentifier exactly.
    TcEventHandler* FindEventHandler(TRuleType aRuleType, const std::string& aIdentifier) const;
    bool ActionDefined(const std::string& aIdentifier) const;
    //! Runs the action's list; "Action %s not defined" without one.
    void ExecuteAction(const std::string& aIdentifier);

    TcVorTransaction* CT() const noexcept { return fCT; }
    TcVariables& Variables() noexcept { return fVariables; }
    bool Activated() const noexcept { return fActivated; }
    const std::vector<std::unique_ptr<TcEventHandler>>& EventHandlers() const noexcept {
        return fEventHandlers;
    }
    const std::vector<std::unique_ptr<TcRuleSet>>& RuleSets() const noexcept { return fRuleSets; }

protected:
    [[noreturn]] static void InvalidRuleType();
    //! The list of the type (and upper-cased identifier), made when missing.
    template <class H, class... Args> H& HandlerFor(TRuleType aRuleType, Args&&... aArgs) {
        if (TcEventHandler* found = FindEventHandler(aRuleType)) return static_cast<H&>(*found);
        auto handler = std::make_unique<H>(aRuleType, std::forward<Args>(aArgs)...);
        H& result = *handler;
        fEventHandlers.push_back(std::move(handler));
        return result;
    }
    template <class H> H& IdentifierHandlerFor(TRuleType aRuleType, const std::string& aIdentifier) {
        const std::string identifier = UpperCaseIdentifier(aIdentifier);
        if (TcEventHandler* found = FindEventHandler(aRuleType, identifier)) return static_cast<H&>(*found);
        auto handler = std::make_unique<H>(aRuleType, identifier);
        H& result = *handler;
        fEventHandlers.push_back(std::move(handler));
        return result;
    }
    static std::string UpperCaseIdentifier(const std::string& aIdentifier);

private:
    TcVorTransaction* fCT;
    std::vector<std::unique_ptr<TcEventHandler>> fEventHandlers;
    std::vector<std::unique_ptr<TcRuleSet>> fRuleSets;
    TcVariables fVariables;
    bool fActivated = false;
};

//! The common base of form and wizard rules.
class TcFormViewRules : public TcRules {
public:
    using TcRules::TcRules;
    //! The wrStep list of the upper-cased step identifier, as a method;
    //! "Action %s not defined." (no context) or "%s not defined in %s.".
    TcFrameMethod FindFrameEvent(const std::string& aIdentifier, const std::string& aContext = {}) const;
    //! The same for wrUpdateStep: "Update action %s not defined" or "%s not defined in %s.".
    TcUpdateFrameMethod FindUpdateFrameEvent(const std::string& aIdentifier,
                                             const std::string& aContext = {}) const;
    //! Has every script rule set bind its script variables again on its
    //! next run (after the frames or pages of the view changed).
    void ReinitializeScripterVariables();
};

class TcFormRules : public TcFormViewRules {
public:
    using TcFormViewRules::TcFormViewRules;
    using TcRules::Add;
    //! frBeforeViewDefInit, frBeforeDatasetActivate, frAfterDatasetActivate, frOnClose, frOnFinalize.
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcNotifyMethod aMethod);
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcEmptyMethod aMethod);
    //! frOnCloseQuery only.
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcCloseQueryMethod aMethod);
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcCloseQuery4Method aMethod);
    //! frOnLinkEvent and frOnSubmitEvent.
    void Add(TRuleType aRuleType, const std::string& aActionIdentifier, TRulePriority aPriority,
             TcStringListMethod aMethod);
    //! Asks the frOnCloseQuery list; true without one.
    bool CloseQuery(bool aFormCancelled);
};

class TcWizardRules : public TcFormViewRules {
public:
    using TcFormViewRules::TcFormViewRules;
    using TcRules::Add;
    //! wrStep only.
    void Add(TRuleType aRuleType, const std::string& aStepIdentifier, TRulePriority aPriority,
             TcFrameMethod aMethod);
    //! wrUpdateStep only.
    void Add(TRuleType aRuleType, const std::string& aStepIdentifier, TRulePriority aPriority,
             TcUpdateFrameMethod aMethod);
    //! frOnClose and wrBeforeViewDefInit only.
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcNotifyMethod aMethod);
};

} // namespace vor
