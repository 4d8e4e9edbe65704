// Rule sets: what fills a rules container with handlers. A rule set is
// either a class compiled into the program and registered by name, or the
// compiled code script of a view (`Orv$View` CodeScript followed by the
// generated ViewCodeScript), whose procedures become handlers through
// script callers.
//
// `TcRuleSetManager` is the process-wide registry of rule-set classes by
// upper-cased identifier and the loader that attaches a view's rule sets to
// a rules container. Compiled view code is kept per view ID in the
// session's `CompiledScriptCache`; a view without code is remembered by an
// entry with an empty stream, so it is neither queried nor compiled again.
//
//     RegisterRuleSet("dsCUSTOMER", RuleSetClassOf<TcMyCustomerRules>());
//     RuleSetManager().AddRuleSetToRules(session, mds.Rules(), false, "CUSTOMER",
//                                        "DATA", "ds", &mds, nullptr);
//     mds.InitRules();
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/class_override.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "pascal/executer.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/script_caller.hpp"
#include "platform/session/session_hooks.hpp"

namespace vor {

class TcBaseHandler;
class TcBaseSession;
class TcDatasetRules;
class TcDBFormViewDef;
class TcFormDef;
class TcBaseFrameHandler;
class TcWizardDef;
class TcMetadataset;
class TcVorTransaction;
class TField;
class TVorlaneScriptCompiler;
struct TcPrecompiledRuleCode;
enum TRequiredState : uint8_t;

//! The session's application-wide rules.
class TcLibraryRules : public TcRules, public IcLibraryRules {
public:
    using TcRules::TcRules;
    //! Runs the procedure in the compiler of every script rule set, in list
    //! order; aParams may be null.
    void RunProcedure(const std::string& aName, std::vector<pascal::Arg>* aParams = nullptr);
};

//! The base of the registered and the script rule sets: the session, the
//! view handler (none for dataset and library rule sets) and the rules
//! container it registers into.
class TcSessionRuleSet : public TcRuleSet {
public:
    TcSessionRuleSet(TcBaseSession& aSession, TcBaseHandler* aHandler)
        : fSession(&aSession), fHandler(aHandler) {}

    void RegisterHandlers(TcRules& aRules) override { (void)aRules; }

    //! The rules container's transaction wrapper.
    virtual TcVorTransaction* CT() const;
    [[noreturn]] static void Error(const std::string& aMessage);
    [[noreturn]] static void ErrorP(const std::string& aFormat, FormatArgs aArgs);

    TcBaseSession& Session() const noexcept { return *fSession; }
    TcBaseHandler* Handler() const noexcept { return fHandler; }
    TcRules* Rules() const noexcept { return fRules; }
    const std::string& Identifier() const noexcept { return fIdentifier; }
    void SetIdentifier(std::string aIdentifier) { fIdentifier = std::move(aIdentifier); }

protected:
    TcBaseSession* fSession;
    TcBaseHandler* fHandler;
    TcRules* fRules = nullptr;
    std::string fIdentifier;
};

//! The rule set of a metadataset; its custom data is the metadataset.
//!
//! The helpers below serve compiled dataset rule sets; they forward to the
//! metadataset. The state setters keep what the dataset definition fixes:
//! a field listed in ReadOnlyFields is not enabled, and clearing Required
//! (RequiredWarning, ReadOnly) of a field in RequiredFields
//! (RequiredWarningFields, ReadOnlyFields) sets it instead.
class TcDatasetRuleSet : public TcSessionRuleSet {
public:
    //! Internal error "Metadataset expected." without a metadataset.
    TcDatasetRuleSet(TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler, TcBaseSession& aSession);
    TcMetadataset* MetaDataset() const noexcept { return fMetaDataset; }

    //! Commits the metadataset's transaction, keeping its context.
    void CommitRetaining();
    void SetFieldEnabled(const std::string& aFieldName, bool aEnabled);
    void SetFieldRequired(const std::string& aFieldName, bool aValue);
    void SetFieldRequiredWarning(const std::string& aFieldName, bool aValue);
    void SetFieldReadonly(const std::string& aFieldName, bool aValue);
    //! Enabled: required as aRequiredState says (at least what the
    //! definition's lists ask); disabled: see `TcMetadataset::SetFieldState`.
    void SetFieldState(const std::string& aFieldName, bool aEnabled, TRequiredState aRequiredState);
    void FieldInSubtype(const std::string& aFieldName, bool aEnabled, TRequiredState aRequiredState) {
        SetFieldState(aFieldName, aEnabled, aRequiredState);
    }
    void SetFieldColor(const std::string& aFieldName, uint32_t aColor);
    void SetDefaultFieldColor(const std::string& aFieldName);
    bool InEditMode() const;
    //! The field is null or its text is empty.
    bool IsEmpty(const TField& aField) const;
    bool IsEmpty(const std::string& aFieldName) const;
    TField& FieldByName(const std::string& aFieldName) const;
    //! Null for an unknown field.
    TField* FindField(const std::string& aFieldName) const;
    [[noreturn]] void FieldError(const std::string& aFieldName, const std::string& aMessage) const;
    bool NewRecord() const;
    std::string KeyValue() const;
    //! The metadataset's rules.
    TcDatasetRules& Rules() const;

protected:
    //! The metadataset; internal error "Metadataset expected." at
    //! "TcDatasetRuleSet." + aMethod without one.
    TcMetadataset& Mds(const char* aMethod) const;
    //! The field is in that list of the metadataset's dataset definition.
    bool Listed(int aList, const std::string& aFieldName) const;

    TcMetadataset* fMetaDataset;
};

//! A rule set of the session's library rules.
class TcLibraryRuleSet : public TcSessionRuleSet {
public:
    //! Internal error "Library rules expected." for another container.
    TcLibraryRuleSet(TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler, TcBaseSession& aSession);
    TcLibraryRules& LibraryRules() const noexcept { return static_cast<TcLibraryRules&>(*fRules); }
};

//! The rule set of a form, status view or wizard: the view definition,
//! rules and variables of its handler. Without a handler it keeps the rules
//! it is given and has no definition.
class TcViewRuleSet : public TcSessionRuleSet {
public:
    TcViewRuleSet(TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler, TcBaseSession& aSession);

    //! The metadataset of the view's dataset definition; null when none.
    TcMetadataset* DatasetByIdentifier(std::string_view aIdentifier) const;
    //! The handler's frame handler; developer error "Could not find frame %s".
    TcBaseFrameHandler& HandlerByIdentifier(std::string_view aIdentifier) const;
    TcBaseFrameHandler& StepByIdentifier(std::string_view aIdentifier) const {
        return HandlerByIdentifier(aIdentifier);
    }
    TcDBFormViewDef* ViewDef() const noexcept { return fViewDef; }
    TcVariables* Variables() const noexcept { return fVariables; }
    //! The view definition's Permission attribute; empty without one.
    std::string Permission() const;

protected:
    TcDBFormViewDef* fViewDef = nullptr;
    TcVariables* fVariables = nullptr;
};

class TcFormRuleSet : public TcViewRuleSet {
public:
    using TcViewRuleSet::TcViewRuleSet;
    //! Internal error "Form rules expected." for another container.
    TcFormRules& Rules() const;
    TcFormDef* FormDef() const noexcept;
};

class TcStatusViewRuleSet : public TcFormRuleSet {
public:
    using TcFormRuleSet::TcFormRuleSet;
};

class TcWizardRuleSet : public TcViewRuleSet {
public:
    //! Keeps the rules it is given.
    TcWizardRuleSet(TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler, TcBaseSession& aSession);
    //! Internal error "Wizard rules expected." for another container.
    TcWizardRules& Rules() const;
    TcWizardDef* WizardDef() const noexcept;
    //! The wizard handler's current page; null without one.
    TcBaseFrameHandler* CurrentFrameHandler() const noexcept;
    //! The wizard handler's silent cancel.
    void ForceSilentCancel();
};

//! A class reference of a rule set: makes an instance for (rules, custom
//! data, handler, session).
struct TcRuleSetClass {
    std::function<std::unique_ptr<TcSessionRuleSet>(TcRules& aRules, void* aCustomData,
                                                    TcBaseHandler* aHandler, TcBaseSession& aSession)>
        Create;
    //! The class descends from `TcLibraryRuleSet`.
    bool IsLibraryRuleSet = false;
};

//! The replaceable classes of the rule sets a view's script is linked to
//! when no compiled class is registered for the view: a front end installs
//! its own subclasses here at start-up.
TcRuleSetClass& FormRuleSetClass();
TcRuleSetClass& StatusViewRuleSetClass();
TcRuleSetClass& WizardRuleSetClass();

template <class T> TcRuleSetClass RuleSetClassOf() {
    static_assert(std::is_base_of_v<TcSessionRuleSet, T>);
    return {[](TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler, TcBaseSession& aSession) {
                return std::unique_ptr<TcSessionRuleSet>(
                    std::make_unique<T>(aRules, aCustomData, aHandler, aSession));
            },
            std::is_base_of_v<TcLibraryRuleSet, T>};
}

//! The compiled code script of a view.
class TcScriptRuleSet : public TcSessionRuleSet {
public:
    //! Compiles aCodeText; internal error "Failed when compiling %s (%s)".
    TcScriptRuleSet(TcRules& aRules, const std::string& aCodeText, int32_t aScriptVersion,
                    TcBaseHandler* aHandler, TcSessionRuleSet* aLinkedRuleSet, TcBaseSession& aSession,
                    const std::string& aIdentifier);
    //! Loads compiled code; internal error "Failed loading data %s (%s)".
    TcScriptRuleSet(TcRules& aRules, TStream& aCompiledCode, int32_t aScriptVersion, TcBaseHandler* aHandler,
                    TcSessionRuleSet* aLinkedRuleSet, TcBaseSession& aSession,
                    const std::string& aIdentifier);
    //! Runs "DONE" of an initialised script when it has one.
    ~TcScriptRuleSet() override;

    //! "INTERNALREGISTERHANDLERS", then "REGISTERHANDLERS", each when present.
    void RegisterHandlers(TcRules& aRules) override;
    //! Binds the dataset variables, then "InternalRegisterDatasetHandlers" and "INIT".
    void Init(TcRules& aRules) override;
    void ReinitializeVariables() noexcept override;

    void RegisterHandler(TRuleType aRuleType, const std::string& aHandlerIdentifier,
                         const std::string& aActionIdentifier) {
        RegisterHandlerWithPriority(aRuleType, aHandlerIdentifier, aActionIdentifier, rpNormal);
    }
    void RegisterHandlerWithPriority(TRuleType aRuleType, const std::string& aHandlerIdentifier,
                                     const std::string& aActionIdentifier, TRulePriority aPriority);
    void RegisterDatasetHandler(const std::string& aDatasetIdentifier, TRuleType aRuleType,
                                const std::string& aHandlerIdentifier, const std::string& aActionIdentifier) {
        RegisterDatasetHandlerWithPriority(aDatasetIdentifier, aRuleType, aHandlerIdentifier,
                                           aActionIdentifier, rpNormal);
    }
    void RegisterDatasetHandlerWithPriority(const std::string& aDatasetIdentifier, TRuleType aRuleType,
                                            const std::string& aHandlerIdentifier,
                                            const std::string& aActionIdentifier, TRulePriority aPriority);
    //! The metadataset's transaction wrapper; internal error "No CT found.".
    TcVorTransaction* CT() const override;

    //! Adds the rule set of the library view aLibraryName ("LIBR", prefix
    //! "rsl") to this rule set's rules; it must exist.
    void InitLibrary(const std::string& aLibraryName);
    //! The rule set the script's rules attach to; null for libraries.
    TcSessionRuleSet* LinkedRuleSet() const noexcept { return fLinkedRuleSet; }
    TcDBFormViewDef* DBFormViewDef() const noexcept { return fDBFormViewDef; }

    TVorlaneScriptCompiler& Scripter() const noexcept { return *fScripter; }
    int32_t ScriptVersion() const noexcept { return fScriptVersion; }
    const std::string& ViewType() const noexcept { return fViewType; }
    TcMetadataset* MetaDataset() const noexcept { return fMetaDataset; }
    bool Initialized() const noexcept { return fInitialized; }

private:
    TcScriptRuleSet(TcRules& aRules, int32_t aScriptVersion, TcBaseHandler* aHandler,
                    TcBaseSession& aSession);
    //! Binds the compiler to its context; answers the rule set's name.
    std::string InitData(TcBaseHandler* aHandler, TcSessionRuleSet* aLinkedRuleSet);
    //! Runs the procedure when present, then registers what it registered.
    void RunRegistering(const char* aProcedure);
    //! Whether the handlers of the view take the new (version 4) headings.
    bool NewStyle() const;
    //! Puts one handler of aCaller into aRules by its rule type.
    void Register(TcRules& aRules, TRuleType aRuleType, const std::string& aActionIdentifier,
                  TRulePriority aPriority, TcScriptCaller& aCaller);

    std::unique_ptr<TVorlaneScriptCompiler> fScripter;
    int32_t fScriptVersion;
    std::string fViewType;
    TcDBFormViewDef* fDBFormViewDef = nullptr;
    TcMetadataset* fMetaDataset = nullptr;
    TcVariables* fVariables = nullptr;
    TcSessionRuleSet* fLinkedRuleSet = nullptr;
    std::vector<std::unique_ptr<TcScriptCaller>> fScriptCallers;
    //! What the registration procedures registered (dataset, rule type, handler, action,
    //! priority; names upper-cased): the definition's generated registration and the
    //! script's own may name the same handler, which then runs once.
    std::set<std::string> fRegistered;
    bool fInitialized = false;
};

class TcRuleSetManager {
public:
    virtual ~TcRuleSetManager() = default;

    //! The compiled code of the view, its stream rewound; null when none is known.
    virtual TcPrecompiledRuleCode* FindPrecompiledCode(TcBaseSession& aSession, int32_t aViewID);
    //! Keeps aCode under its view ID, replacing an older entry.
    virtual void StorePrecompiledCode(TcBaseSession& aSession, TcPrecompiledRuleCode aCode);

    void Add(const std::string& aIdentifier, TcRuleSetClass aClass);
    bool RuleSetExists(const std::string& aIdentifier) const;
    const TcRuleSetClass* FindRuleSet(const std::string& aIdentifier) const;

    //! Appends the view's compiled class rule set and its script rule set
    //! (with the rule set it is linked to) to aRules; developer error
    //! "Ruleset %s not found." when neither exists while aMustExist.
    void AddRuleSetToRules(TcBaseSession& aSession, TcRules& aRules, bool aMustExist,
                           const std::string& aViewIdentifier, const std::string& aViewType,
                           const std::string& aPrefix, void* aCustomData, TcBaseHandler* aHandler);
    //! Every registered library rule set, as a MENU view that must exist.
    void LinkLibraryRules(TcBaseSession& aSession, TcLibraryRules& aLibraryRules);

private:
    std::map<std::string, TcRuleSetClass> fRuleSets; //!< by upper-cased identifier
};

//! The code of a view: its `Orv$View` ID (0: no row), CodeScript followed
//! by ViewCodeScript, and the script version.
struct TcViewCode {
    int32_t ID = 0;
    std::string Text;
    int32_t Version = 3;
};
//! The view's code from the database, with the columns of aMetaVersion
//! (no ViewCodeScript below 2, version 3 below 8).
TcViewCode ReadViewCode(TcVorTransaction& aCT, int32_t aMetaVersion, const std::string& aViewType,
                        const std::string& aIdentifier);

//! The replaceable class of the process-wide manager: a front end installs
//! its subclass at start-up, before the first rule set is registered.
TcClassOverride<TcRuleSetManager>& RuleSetManagerClass();
//! The process-wide manager, made from `RuleSetManagerClass` on first use
//! (the first registration) and freed with the program's finalization list.
TcRuleSetManager& RuleSetManager();
//! Installs the manager as the rule-set loader of the metadatasets and
//! handlers; RegisterPlatformScriptCompiler() calls it.
void RegisterRuleSetLoader();
//! Called from each program's start-up for every compiled rule-set class.
void RegisterRuleSet(const std::string& aIdentifier, TcRuleSetClass aClass);

//! Builds the session's library rules at the end of its initialisation:
//! the linked library classes, the LIBR views INITIALIZATION and
//! APPLICATION, the MENU view APPLICATION, and the LIBR and MENU views of
//! the application identifier when it is another one; then, also when one
//! of these failed, the handlers are registered and initialised (and the
//! failure goes on to the session).
class TcLibraryRulesLoader : public ILibraryRulesLoader {
public:
    std::unique_ptr<IcLibraryRules> InitializeLibraryRules(TcBaseSession& aSession) override;
};
//! Installs the library rules' loader with the session classes.
void RegisterLibraryRulesLoader();

//! Reads one line of a registration procedure: true with the rule type and
//! the upper-cased procedure name for a RegisterHandler… or
//! RegisterDatasetHandler… call.
bool ParseRegisterHandlerLine(const std::string& aTextLine, TRuleType& aRuleType,
                              std::string& aProcedureName);

} // namespace vor
