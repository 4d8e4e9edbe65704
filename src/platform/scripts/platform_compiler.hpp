// `TVorlaneScriptCompiler`: the script of an application's views and
// libraries. Over `TcScript` it adds the product library "Vorlane" (the
// platform's classes, routines, types and constants), the context
// variables through which a script reaches its session, transaction,
// database, progress display, view handler and datasets, a check of the registration
// procedures' headers and the bookkeeping of custom-rule markers
// ("{@RULE n}" lines, kept in `Orv$RuleImplementation`).
//
// Context variables are declared by the compile step for the view type and
// definition at hand. Their objects are bound before every outermost run
// and let go of again when it ends: a script that kept one in a variable of
// its own finds a stale reference (a script error) in the next run rather
// than an object that may be gone.
//
//     auto script = MakeScriptCompiler();                 // gScriptCompilerClass
//     auto& compiler = dynamic_cast<TVorlaneScriptCompiler&>(*script);
//     compiler.Init(&session, viewVersion, "LIBR", nullptr);
//     compiler.Compile(text, "LIBR");
//     compiler.RunProcedure("Execute");
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/variables.hpp"
#include "platform/scripts/script.hpp"
#include "platform/views/rule_types.hpp"

namespace vor {

class IcCacheBuildScripts;
class TcBaseSession;
class TcDatabase;
class TcDef;
class TcFieldValues;
class TcMetadataset;
class TcVariable;
class TcScriptRuleSet;
class TcSessionRuleSet;
class TcVorTransaction;
class TcViewHandler;

//! A unit of a platform script; it behaves as every script unit does.
class TVorlaneScriptUnit : public TcScriptUnit {
public:
    using TcScriptUnit::TcScriptUnit;
};

//! A handler procedure named in a registration procedure of the main unit.
struct TcRegisterHandlerMethod {
    std::string Name;     //!< upper case
    int32_t LineNr = 0;   //!< line of the registration call in the author's text, from 1
    bool Checked = false; //!< a procedure of that name was met while compiling
    TRuleType RuleType = rAction;
};

//! A handler a script registered (RegisterHandler… routines) for its owner
//! to attach to the rules.
struct TcScriptHandlerRegistration {
    std::string Dataset; //!< the dataset named by RegisterDatasetHandler…, else empty
    TRuleType RuleType = rAction;
    std::string Handler;
    std::string Action;
    TRulePriority Priority = rpNormal;
};

class TVorlaneScriptCompiler : public TcScript {
public:
    TVorlaneScriptCompiler();
    ~TVorlaneScriptCompiler() override;

    //! Binds the compiler to its context and adds the defines "VORLANE" and
    //! the session's `CompilerDefines`. aSession and aDef may be null (a
    //! library script has no definition).
    void Init(TcBaseSession* aSession, int32_t aScriptVersion, std::string_view aViewType, TcDef* aDef);
    //! The script rule set that owns the compiler and the rule set its
    //! rules attach to (null for libraries); scripts reach them as
    //! `ScriptRuleset`, `SC` and `Rules`.
    void InitScriptRuleset(TcScriptRuleSet* aRuleset, TcSessionRuleSet* aLinkedRuleset) noexcept {
        fRuleset = aRuleset;
        fLinkedRuleset = aLinkedRuleset;
    }
    TcScriptRuleSet* Ruleset() const noexcept { return fRuleset; }
    TcSessionRuleSet* LinkedRuleset() const noexcept { return fLinkedRuleset; }
    TcViewHandler* Handler() const noexcept { return fHandler; }
    //! The dataset a dataset script ("DATA") works on.
    void InitMetaDataset(TcMetadataset* aMDS) noexcept { fMetaDataset = aMDS; }
    //! The metadataset of a dataset definition of the view, bound to its
    //! variable (the identifier made a valid identifier) before each run.
    void BindDataset(std::string_view aIdentifier, TcMetadataset* aMDS);
    //! The handler of the view, which a view script with datasets reaches as
    //! `Handler`; each dataset variable not bound by `BindDataset` is bound
    //! to the handler's metadataset of that dataset identifier.
    void BindHandler(TcViewHandler* aHandler) noexcept { fHandler = aHandler; }
    //! The handler's variables, which a view script with datasets reaches as `Variables`.
    void BindVariables(TcVariables* aVariables) noexcept { fVariables = aVariables; }

    //! The transaction wrapper the database routines of scripts work
    //! through: that of the linked rule set's rules, else the session's
    //! main one; null without either.
    TcVorTransaction* GetCT() const;
    //! A library script's database: only the session's active one.
    void ActivateDatabase(const std::string& aDatabaseName) const;

    TcBaseSession* Session() const noexcept { return fSession; }
    TcDef* Def() const noexcept { return fDef; }
    const std::string& ViewType() const noexcept { return fViewType; }
    TcMetadataset* MetaDataset() const noexcept { return fMetaDataset; }
    int32_t ScriptVersion() const noexcept { return fScriptVersion; }
    const std::vector<TcRegisterHandlerMethod>& HandlersMethods() const noexcept { return fHandlersMethods; }
    //! Calls the script procedure aMethod with the button a dialog answered
    //! once the run in progress has ended without failure.
    void ResumeAfterRun(const pascal::ScriptMethod& aMethod, int32_t aAnswer);
    //! Calls the script procedure aMethod with an answer given later (a
    //! question answered in another request); nothing once the compiler is gone.
    std::function<void(int)> DeferredResume(const pascal::ScriptMethod& aMethod);
    //! Keeps a database a script made (Session.CreateDatabase) until the
    //! run in progress ends; then it is disconnected and freed.
    TcDatabase* KeepForRun(std::unique_ptr<TcDatabase> aDatabase);
    //! What the script's registration routines registered, in call order.
    std::vector<TcScriptHandlerRegistration>& Registrations() noexcept { return fRegistrations; }
    //! The variable through which the script reads the old value aName of
    //! aValues; kept while the compiler lives, one per snapshot and name.
    TcVariable& OldValue(const TcFieldValues* aValues, const std::string& aName);

protected:
    void DoVerifyProc(const pascal::ProcInfo& aProc, bool& aError) override;
    void BeforeCompile() override;
    void AfterCompile() override;
    void DoBeforeExecute() override;
    void DoAfterExecute() override;
    std::unique_ptr<TcScriptUnit> CreateUnit(std::string_view aScript, std::string_view aIdentifier,
                                             std::string_view aViewType) override;

    //! Compile-time step of the library "Vorlane": the context variables and
    //! the routines bound to this compiler.
    virtual void OnCompileImport_Vorlane(pascal::Registry& aCompiler);

private:
    //! (upper-cased variable name, object) of every context variable a script may declare.
    std::vector<std::pair<std::string, void*>> ContextObjects() const;
    void UpdateCustomRuleMarkers();
    void EndContext();

    TcDef* fDef = nullptr;
    std::string fViewType;
    TcMetadataset* fMetaDataset = nullptr;
    TcVariables* fVariables = nullptr;
    TcViewHandler* fHandler = nullptr;
    TcScriptRuleSet* fRuleset = nullptr;
    TcSessionRuleSet* fLinkedRuleset = nullptr;
    std::vector<TcRegisterHandlerMethod> fHandlersMethods;
    int32_t fScriptVersion = -1;
    TcBaseSession* fSession = nullptr;
    //! Upper-cased variable name -> metadataset, for the dataset variables.
    std::vector<std::pair<std::string, TcMetadataset*>> fDatasets;
    //! Variables declared by the last compile step (upper case).
    std::vector<std::string> fDeclaredVariables;
    int32_t fRunDepth = 0;
    TcScriptLibrary* fVorlaneLibrary = nullptr;
    std::vector<TcScriptHandlerRegistration> fRegistrations;
    //! (procedure, answer) of the dialog resume events of the run in progress.
    std::vector<std::pair<std::string, int32_t>> fPendingResumes;
    std::vector<std::unique_ptr<TcDatabase>> fRunDatabases;
    //! The objects bound for the run in progress.
    std::vector<void*> fBoundObjects;
    std::map<std::pair<const TcFieldValues*, std::string>, std::unique_ptr<TcVariable>> fOldValues;
    //! Expires with the compiler: deferred resumes hold a weak reference.
    std::shared_ptr<TVorlaneScriptCompiler*> fAlive = std::make_shared<TVorlaneScriptCompiler*>(this);
};

//! The last meta version whose scripts see the definitions' Y/N attributes
//! as texts and export metadatasets without group fields.
constexpr int32_t kScriptTextFlagsMetaVersion = 32;

//! Makes a script of the class installed as the script compiler class.
using TScriptCompilerClass = std::function<std::unique_ptr<TcScript>()>;
extern TScriptCompilerClass& gScriptCompilerClass;
//! Installs `TVorlaneScriptCompiler` as the script compiler class, the
//! script steps of the cache build and the rule-set loader. Every program
//! that links the platform calls it before its main (platform_start_up.cpp);
//! a front end may install a subclass after.
void RegisterPlatformScriptCompiler();
//! The script steps of the cache build: the library checks and the compile
//! of every view's code (compile_view_scripts.cpp).
IcCacheBuildScripts& PlatformCacheBuildScripts();
//! A new script of the installed class; a plain `TcScript` when none is.
std::unique_ptr<TcScript> MakeScriptCompiler();
//! A new platform compiler: of the installed class when that is one (a
//! front end's subclass), else a plain `TVorlaneScriptCompiler`.
std::unique_ptr<TVorlaneScriptCompiler> MakePlatformScriptCompiler();

//! Makes the script ask the session's library units for the units it includes
//! (`GetLibraryUnitCode` on the session's transaction and cache).
void UseLibraryUnits(TcScript& aScript, TcBaseSession& aSession);

//! The declarations of the platform classes (session, user, device,
//! transaction wrapper, view definitions, metadataset, cache database, …),
//! made once and shared by every platform script. aYNAsBoolean gives the
//! Y/N attributes of definitions the type Boolean (meta version 33 and
//! higher) instead of String.
const pascal::Registry& PlatformClassDeclarations(bool aYNAsBoolean);
void DeclarePlatformClasses(pascal::Registry& r, bool aYNAsBoolean);

} // namespace vor
