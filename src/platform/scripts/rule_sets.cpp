/*
 * Builds the rule sets that react to events of datasets, forms, wizards and libraries, from
 * registered C++ classes and from scripts, and hooks their handlers into the rules objects.
 * AddRuleSetToRules creates the class first and then the script, loaded from compiled code or
 * compiled from text, and keeps the compiled form in the session's cache. A script rule set runs
 * its registration procedures, and Register wraps each named handler in a callable that fits its
 * rule type. Handlers are registered before Init, and DONE runs at destruction only after Init has
 * succeeded. One process-wide manager serves these steps, including the assembly of a session's
 * library rules.
 */
#include "platform/scripts/rule_sets.hpp"

#include <exception>
#include <string>
#include <utility>

#include "core/exceptions.hpp"
#include "core/finalization.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "memdb/memory_record.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

// ---- library rules ------------------------------------------------------------

void TcLibraryRules::RunProcedure(const std::string& aName, std::vector<pascal::Arg>* aParams) {
    // Only script rule sets take part; compiled classes are passed over. The same aParams goes to
    // each script in turn, so a value one script changes in it is what the next one sees.
    for (const auto& ruleSet : RuleSets())
        if (auto* script = dynamic_cast<TcScriptRuleSet*>(ruleSet.get()))
            script->Scripter().RunProcedure(aName, aParams);
}

// ---- the base and the registered kinds -------------------------------------------

TcVorTransaction* TcSessionRuleSet::CT() const {
    return fRules ? fRules->CT() : nullptr;
}

void TcSessionRuleSet::Error(const std::string& aMessage) {
    RaiseUserError(aMessage);
}

void TcSessionRuleSet::ErrorP(const std::string& aFormat, FormatArgs aArgs) {
    RaiseUserErrorFmt(aFormat, aArgs);
}

TcDatasetRuleSet::TcDatasetRuleSet(TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler,
                                   TcBaseSession& aSession)
    : TcSessionRuleSet(aSession, aHandler), fMetaDataset(static_cast<TcMetadataset*>(aCustomData)) {
    (void)aRules;
    // aCustomData arrives as an untyped pointer and static_cast cannot check it, so the caller
    // must pass a TcMetadataset and nothing else; null is the one mistake caught here. The rules
    // come from the metadataset itself, which is why aRules is ignored.
    if (!fMetaDataset) RaiseInternalError("TcDatasetRuleSet.Create", "Metadataset expected.");
    fRules = &fMetaDataset->Rules();
}

TcMetadataset& TcDatasetRuleSet::Mds(const char* aMethod) const {
    if (!fMetaDataset)
        RaiseInternalError(std::string("TcDatasetRuleSet.") + aMethod, "Metadataset expected.");
    return *fMetaDataset;
}

// Looks a field up in one of the definition's name lists, ignoring case and blanks around the
// listed name: an entry " Amount" matches "AMOUNT". Without a dataset definition nothing is
// listed, and the setters below then pass the rule's wish on unchanged.
bool TcDatasetRuleSet::Listed(int aList, const std::string& aFieldName) const {
    TcDatasetDef* def = fMetaDataset ? fMetaDataset->DatasetDef() : nullptr;
    if (!def) return false;
    const TStringList& fields = def->GetStringListAttribute(aList);
    for (int i = 0; i < fields.Count(); ++i)
        if (SameText(Trim(fields[i]), aFieldName)) return true;
    return false;
}

void TcDatasetRuleSet::CommitRetaining() {
    Mds("CommitRetaining").CT().CommitRetaining();
}

void TcDatasetRuleSet::SetFieldEnabled(const std::string& aFieldName, bool aEnabled) {
    TcMetadataset& mds = Mds("SetFieldEnabled");
    // A rule can disable any field but cannot enable one that the definition lists as read-only:
    // for such a field aEnabled true is passed on as false.
    mds.SetFieldEnabled(aFieldName, aEnabled && !Listed(TcDatasetDef::idxReadOnlyFields, aFieldName));
}

void TcDatasetRuleSet::SetFieldRequired(const std::string& aFieldName, bool aValue) {
    TcMetadataset& mds = Mds("SetFieldRequired");
    // Rules can only tighten the definition. For a field in the required list, aValue false still
    // gives true; for one outside the list aValue goes through as it is. The warning and read-only
    // setters below work the same way.
    mds.SetFieldRequired(aFieldName, aValue || Listed(TcDatasetDef::idxRequiredFields, aFieldName));
}

void TcDatasetRuleSet::SetFieldRequiredWarning(const std::string& aFieldName, bool aValue) {
    TcMetadataset& mds = Mds("SetFieldRequiredWarning");
    mds.SetFieldRequiredWarning(aFieldName,
                                aValue || Listed(TcDatasetDef::idxRequiredWarningFields, aFieldName));
}

void TcDatasetRuleSet::SetFieldReadonly(const std::string& aFieldName, bool aValue) {
    TcMetadataset& mds = Mds("SetFieldReadonly");
    mds.SetFieldReadonly(aFieldName, aValue || Listed(TcDatasetDef::idxReadOnlyFields, aFieldName));
}

void TcDatasetRuleSet::SetFieldState(const std::string& aFieldName, bool aEnabled,
                                     TRequiredState aRequiredState) {
    TcMetadataset& mds = Mds("SetFieldState");
    if (!aEnabled) {
        mds.SetFieldState(aFieldName, false, aRequiredState);
        return;
    }
    // The definition can raise the asked state but not lower it. frsOptional becomes frsRequired
    // for a field in the required list and frsWarning for one in the warning list alone;
    // frsRequired asked for a warning field stays frsRequired.
    TRequiredState state = aRequiredState;
    if (Listed(TcDatasetDef::idxRequiredFields, aFieldName))
        state = frsRequired;
    else if (state == frsOptional && Listed(TcDatasetDef::idxRequiredWarningFields, aFieldName))
        state = frsWarning;
    mds.SetFieldState(aFieldName, true, state);
    // A field the definition makes read-only stays so, with the value it holds.
    if (Listed(TcDatasetDef::idxReadOnlyFields, aFieldName)) mds.SetFieldReadonly(aFieldName, true);
}

void TcDatasetRuleSet::SetFieldColor(const std::string& aFieldName, uint32_t aColor) {
    Mds("SetFieldColor").SetFieldColor(aFieldName, aColor);
}

void TcDatasetRuleSet::SetDefaultFieldColor(const std::string& aFieldName) {
    Mds("SetDefaultFieldColor").SetDefaultFieldColor(aFieldName);
}

bool TcDatasetRuleSet::InEditMode() const {
    return Mds("InEditMode").InEditMode();
}

bool TcDatasetRuleSet::IsEmpty(const TField& aField) const {
    (void)Mds("IsEmpty");
    return aField.IsNull() || aField.AsString().empty();
}

bool TcDatasetRuleSet::IsEmpty(const std::string& aFieldName) const {
    return Mds("IsEmpty").FieldByNameIsEmpty(aFieldName);
}

TField& TcDatasetRuleSet::FieldByName(const std::string& aFieldName) const {
    return Mds("FieldByName").FieldByName(aFieldName);
}

TField* TcDatasetRuleSet::FindField(const std::string& aFieldName) const {
    return Mds("FindField").FindField(aFieldName);
}

void TcDatasetRuleSet::FieldError(const std::string& aFieldName, const std::string& aMessage) const {
    Mds("FieldError").FieldError(aFieldName, aMessage);
}

bool TcDatasetRuleSet::NewRecord() const {
    return Mds("NewRecord").NewRecord();
}

std::string TcDatasetRuleSet::KeyValue() const {
    return Mds("KeyValue").KeyValue();
}

TcDatasetRules& TcDatasetRuleSet::Rules() const {
    return Mds("Rules").Rules();
}

TcLibraryRuleSet::TcLibraryRuleSet(TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler,
                                   TcBaseSession& aSession)
    : TcSessionRuleSet(aSession, aHandler) {
    (void)aCustomData;
    if (!dynamic_cast<TcLibraryRules*>(&aRules))
        RaiseInternalError("TcLibraryRuleSet.Create", "Library rules expected.");
    fRules = &aRules;
}

// ---- view rule sets ---------------------------------------------------------------

TcViewRuleSet::TcViewRuleSet(TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler,
                             TcBaseSession& aSession)
    : TcSessionRuleSet(aSession, aHandler) {
    (void)aCustomData;
    // When the handler has rules of its own they take precedence over aRules, and the view
    // definition and variables come from the same handler. Otherwise fViewDef and fVariables are
    // not set here, so the lookups below test for null.
    if (aHandler && aHandler->HasRules()) {
        fViewDef = aHandler->DBFormViewDef();
        fVariables = &aHandler->Variables();
        fRules = &aHandler->Rules();
    } else {
        fRules = &aRules;
    }
}

TcMetadataset* TcViewRuleSet::DatasetByIdentifier(std::string_view aIdentifier) const {
    if (!fViewDef) return nullptr;
    TcDatasetDef* def = fViewDef->FindDatasetDef(aIdentifier);
    return def ? def->Dataset() : nullptr;
}

TcBaseFrameHandler& TcViewRuleSet::HandlerByIdentifier(std::string_view aIdentifier) const {
    if (!fHandler) RaiseDeveloperErrorFmt("Could not find frame %s", {std::string(aIdentifier)});
    return fHandler->FrameByIdentifier(aIdentifier);
}

std::string TcViewRuleSet::Permission() const {
    return fViewDef ? fViewDef->Permission() : std::string();
}

TcFormRules& TcFormRuleSet::Rules() const {
    auto* rules = dynamic_cast<TcFormRules*>(fRules);
    if (!rules) RaiseInternalError("TcFormRuleSet.Rules", "Form rules expected.");
    return *rules;
}

TcFormDef* TcFormRuleSet::FormDef() const noexcept {
    return dynamic_cast<TcFormDef*>(fViewDef);
}

TcWizardRuleSet::TcWizardRuleSet(TcRules& aRules, void* aCustomData, TcBaseHandler* aHandler,
                                 TcBaseSession& aSession)
    : TcViewRuleSet(aRules, aCustomData, aHandler, aSession) {
    // Overrides the choice of the base constructor, which may have taken the handler's rules: a
    // wizard rule set belongs to the rules it was created for.
    fRules = &aRules;
}

TcWizardRules& TcWizardRuleSet::Rules() const {
    auto* rules = dynamic_cast<TcWizardRules*>(fRules);
    if (!rules) RaiseInternalError("TcWizardRuleSet.Rules", "Wizard rules expected.");
    return *rules;
}

TcWizardDef* TcWizardRuleSet::WizardDef() const noexcept {
    return dynamic_cast<TcWizardDef*>(fViewDef);
}

TcBaseFrameHandler* TcWizardRuleSet::CurrentFrameHandler() const noexcept {
    return fHandler ? fHandler->CurrentFrameHandler() : nullptr;
}

void TcWizardRuleSet::ForceSilentCancel() {
    if (fHandler) fHandler->ForceSilentCancel();
}

// Answers a reference to a static, so assigning to it changes the class that AddRuleSetToRules
// creates from then on for form scripts without a registered class. The status view and wizard
// variants work alike.
TcRuleSetClass& FormRuleSetClass() {
    static TcRuleSetClass cls = RuleSetClassOf<TcFormRuleSet>();
    return cls;
}

TcRuleSetClass& StatusViewRuleSetClass() {
    static TcRuleSetClass cls = RuleSetClassOf<TcStatusViewRuleSet>();
    return cls;
}

TcRuleSetClass& WizardRuleSetClass() {
    static TcRuleSetClass cls = RuleSetClassOf<TcWizardRuleSet>();
    return cls;
}

// ---- script rule sets ------------------------------------------------------------

namespace {

std::unique_ptr<TVorlaneScriptCompiler> NewCompiler() {
    std::unique_ptr<TcScript> script = MakeScriptCompiler();
    // The type is tested while script still owns the object, so a failed cast frees it as the
    // error unwinds. Ownership passes to the new pointer only after the test.
    auto* compiler = dynamic_cast<TVorlaneScriptCompiler*>(script.get());
    if (!compiler)
        RaiseInternalError("TcScriptRuleSet.Create", "The script compiler class is no platform compiler.");
    script.release();
    return std::unique_ptr<TVorlaneScriptCompiler>(compiler);
}

} // namespace

TcScriptRuleSet::TcScriptRuleSet(TcRules& aRules, int32_t aScriptVersion, TcBaseHandler* aHandler,
                                 TcBaseSession& aSession)
    : TcSessionRuleSet(aSession, aHandler), fScripter(NewCompiler()), fScriptVersion(aScriptVersion) {
    (void)aRules;
    // The callback captures the session, not this, and asks for the transaction at each call, so
    // it uses the one current when a unit is requested. The session has to outlive the scripter.
    TcBaseSession* session = &aSession;
    fScripter->OnGetUnitScript = [session](TcScript*, std::string& aUnitIdentifier, TStringList& aScript,
                                           std::string& aScriptType) {
        GetLibraryUnitCode(session->CT().TA(), session, aUnitIdentifier, aScript, aScriptType);
    };
}

TcScriptRuleSet::TcScriptRuleSet(TcRules& aRules, const std::string& aCodeText, int32_t aScriptVersion,
                                 TcBaseHandler* aHandler, TcSessionRuleSet* aLinkedRuleSet,
                                 TcBaseSession& aSession, const std::string& aIdentifier)
    : TcScriptRuleSet(aRules, aScriptVersion, aHandler, aSession) {
    // InitData must run before Compile: it sets fViewType, which Compile takes, and tells the
    // compiler about the handler, dataset or variables.
    const std::string name = InitData(aHandler, aLinkedRuleSet);
    fIdentifier = name.empty() ? aIdentifier : name;
    fScripter->SetIdentifier(UpperCase(aIdentifier));
    try {
        fScripter->Compile(aCodeText, fViewType);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        RaiseInternalErrorFmt("TcScriptRuleSet.Create", "Failed when compiling %s (%s)",
                              {fIdentifier, e.Message()});
    }
    fRules = &aRules;
}

TcScriptRuleSet::TcScriptRuleSet(TcRules& aRules, TStream& aCompiledCode, int32_t aScriptVersion,
                                 TcBaseHandler* aHandler, TcSessionRuleSet* aLinkedRuleSet,
                                 TcBaseSession& aSession, const std::string& aIdentifier)
    : TcScriptRuleSet(aRules, aScriptVersion, aHandler, aSession) {
    const std::string name = InitData(aHandler, aLinkedRuleSet);
    fIdentifier = name.empty() ? aIdentifier : name;
    fScripter->SetIdentifier(fIdentifier);
    try {
        fScripter->SetCompiledData(aCompiledCode);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // The internal error matters to AddRuleSetToRules, which catches that kind to fall back on
        // compiling the script's text.
        RaiseInternalErrorFmt("TcScriptRuleSet.Create", "Failed loading data %s (%s)", {name, e.Message()});
    }
    fRules = &aRules;
}

TcScriptRuleSet::~TcScriptRuleSet() {
    // DONE pairs with a completed Init. The destructor also runs when one of the two longer
    // constructors throws in its body, because the constructor it delegates to has finished by
    // then; Init has not run, so DONE is skipped.
    if (!fInitialized || !fScripter->HasProcedure("DONE")) return;
    try {
        fScripter->RunProcedure("DONE");
    } catch (const Exception& e) {
        // A destructor cannot raise: the failure goes to the session's log.
        fSession->Debug("%s: DONE failed: %s", {fIdentifier, e.Message()}, 1);
    }
}

void TcScriptRuleSet::ReinitializeVariables() noexcept {
    fScripter->ReinitializeVariables();
}

// Chooses the view type the compiler works with and answers the name of what the script belongs
// to. A linked dataset rule set is tested first and gives DATA even when there is a handler; then
// a handler's definition gives FORM or WIZA; otherwise it is LIBR with an empty name, for which
// the constructors use aIdentifier. The scripter's Init comes before the calls that bind the
// handler and variables.
std::string TcScriptRuleSet::InitData(TcBaseHandler* aHandler, TcSessionRuleSet* aLinkedRuleSet) {
    fLinkedRuleSet = aLinkedRuleSet;
    fScripter->InitScriptRuleset(this, aLinkedRuleSet);
    if (auto* datasetRuleSet = dynamic_cast<TcDatasetRuleSet*>(aLinkedRuleSet)) {
        fMetaDataset = datasetRuleSet->MetaDataset();
        fViewType = "DATA";
        fScripter->Init(fSession, fScriptVersion, fViewType, nullptr);
        fScripter->InitMetaDataset(fMetaDataset);
        fScripter->BindHandler(aHandler);
        TcTableInfo* mainTable = fMetaDataset->MainTable();
        return mainTable ? mainTable->Identifier : "Unknown";
    }
    if (aHandler && aHandler->DBFormViewDef()) {
        fDBFormViewDef = aHandler->DBFormViewDef();
        fVariables = &aHandler->Variables();
        if (dynamic_cast<TcFormDef*>(fDBFormViewDef))
            fViewType = "FORM";
        else if (dynamic_cast<TcWizardDef*>(fDBFormViewDef))
            fViewType = "WIZA";
        else
            RaiseInternalError("TcScriptRuleSet.InitData", "Unhandled DBFormViewDef.");
        fScripter->Init(fSession, fScriptVersion, fViewType, fDBFormViewDef);
        fScripter->BindHandler(aHandler);
        fScripter->BindVariables(fVariables);
        return fDBFormViewDef->Identifier();
    }
    fViewType = "LIBR";
    fScripter->Init(fSession, fScriptVersion, fViewType, nullptr);
    return {};
}

// Runs one of the script's registration procedures, if it has it, and turns the requests it lists
// into registrations. It is used for four procedures, with fRegistered remembering what the
// earlier ones asked for.
void TcScriptRuleSet::RunRegistering(const char* aProcedure) {
    if (!fScripter->HasProcedure(aProcedure)) return;
    fScripter->Registrations().clear();
    fScripter->RunProcedure(aProcedure);
    // The script's registration routines only list what it asked for.
    std::vector<TcScriptHandlerRegistration> registrations = std::move(fScripter->Registrations());
    fScripter->Registrations().clear();
    for (const TcScriptHandlerRegistration& r : registrations) {
        // The key filters out repeated requests: "CheckDate" listed in REGISTERHANDLERS and
        // "CHECKDATE" in INIT with the same dataset, type, action and priority give one key, and
        // the second is skipped. With another priority the key differs and the handler is
        // registered again.
        const std::string key = UpperCase(r.Dataset) + "|" + IntToStr(static_cast<int>(r.RuleType)) + "|" +
                                UpperCase(r.Handler) + "|" + UpperCase(r.Action) + "|" +
                                IntToStr(static_cast<int>(r.Priority));
        if (!fRegistered.insert(key).second) continue;
        if (r.Dataset.empty())
            RegisterHandlerWithPriority(r.RuleType, r.Handler, r.Action, r.Priority);
        else
            RegisterDatasetHandlerWithPriority(r.Dataset, r.RuleType, r.Handler, r.Action, r.Priority);
    }
}

void TcScriptRuleSet::RegisterHandlers(TcRules& aRules) {
    (void)aRules;
    RunRegistering("INTERNALREGISTERHANDLERS");
    RunRegistering("REGISTERHANDLERS");
}

void TcScriptRuleSet::Init(TcRules& aRules) {
    (void)aRules;
    // Without a view definition the compiler binds the rule set's dataset as DATASET.
    if (fDBFormViewDef)
        for (const auto& dataset : fDBFormViewDef->DatasetDefs())
            fScripter->BindDataset(dataset->Identifier(), dataset->Dataset());
    RunRegistering("INTERNALREGISTERDATASETHANDLERS");
    RunRegistering("INIT");
    // Set last: when INIT raises, the flag is not set and the destructor does not run DONE.
    fInitialized = true;
}

// Versions above 3 use the new handler signatures. The view definition's version goes before that
// of the script: a script of version 3 in a form definition of version 5 is new style.
bool TcScriptRuleSet::NewStyle() const {
    return (fDBFormViewDef ? fDBFormViewDef->Version() : fScriptVersion) > 3;
}

// Prefers the transaction of the view's master dataset, then that of the dataset the rule set is
// linked to. A library script has neither, so asking for it raises, where the base class answers
// null for missing rules.
TcVorTransaction* TcScriptRuleSet::CT() const {
    if (fDBFormViewDef)
        if (TcDatasetDef* master = fDBFormViewDef->MasterDatasetDef())
            if (master->Dataset()) return &master->Dataset()->CT();
    if (fMetaDataset) return &fMetaDataset->CT();
    RaiseInternalError("TcScriptRuleSet.CT", "No CT found.");
}

// Adds a library to the same rules this script belongs to. The library must exist, so an unknown
// name raises, and it gets no handler.
void TcScriptRuleSet::InitLibrary(const std::string& aLibraryName) {
    RuleSetManager().AddRuleSetToRules(*fSession, *fRules, true, aLibraryName, "LIBR", "rsl", nullptr,
                                       nullptr);
}

void TcScriptRuleSet::RegisterHandlerWithPriority(TRuleType aRuleType, const std::string& aHandlerIdentifier,
                                                  const std::string& aActionIdentifier,
                                                  TRulePriority aPriority) {
    if (aHandlerIdentifier.empty())
        RaiseUserErrorFmt("A handler must have a HandlerIdentifier. (ActionIdentifier %s)",
                          {aActionIdentifier});
    // The caller is stored before it is registered because the callables hold only a raw pointer
    // to it. Each one sits in its own unique_ptr, so its address stays the same when
    // fScriptCallers grows.
    fScriptCallers.push_back(std::make_unique<TcScriptCaller>(*fScripter, aHandlerIdentifier, fSession));
    if (aRuleType >= 48) RaiseDeveloperError("Unlinked RuleType.");
    Register(*fRules, aRuleType, aActionIdentifier, aPriority, *fScriptCallers.back());
}

void TcScriptRuleSet::RegisterDatasetHandlerWithPriority(const std::string& aDatasetIdentifier,
                                                         TRuleType aRuleType,
                                                         const std::string& aHandlerIdentifier,
                                                         const std::string& aActionIdentifier,
                                                         TRulePriority aPriority) {
    if (aHandlerIdentifier.empty())
        RaiseUserErrorFmt("A handler must have a HandlerIdentifier. (MDS %s, ActionIdentifier %s)",
                          {aDatasetIdentifier, aActionIdentifier});
    fScriptCallers.push_back(std::make_unique<TcScriptCaller>(*fScripter, aHandlerIdentifier, fSession));
    // Datasets are found through the handler, so a rule set without one cannot register dataset
    // handlers and ends in the error below.
    TcMetadataset* mds = fHandler ? fHandler->DatasetByIdentifier(aDatasetIdentifier) : nullptr;
    if (!mds) RaiseDeveloperErrorFmt("Unknown dataset %s in RegisterDatasetHandler.", {aDatasetIdentifier});
    const uint8_t t = aRuleType;
    // Admits dataset and field rule types and turns away actions and form or wizard types, some of
    // which Register would accept for dataset rules. The ranges rely on the order of the TRuleType
    // enumerators: a new one placed between two bounds joins the range here and in Register.
    const bool datasetType =
        (t >= drAfterCancel && t <= drOnCalcFields) || t == drOnNewRecord ||
        (t >= drCustomInsert && t <= drOverrideDelete) || t == drOnDeleteError || t == drOnEditError ||
        t == drOnPostError || t == drOnFilterRecord || (t >= crOnChange && t <= crOnDialogShow) ||
        (t >= crOnLookupAdd && t <= crOnForeignKeySearch) || t == crOnGetText || t == crOnSetText;
    if (!datasetType) RaiseDeveloperErrorFmt("Unknown RuleType for %s", {aHandlerIdentifier});
    Register(mds->Rules(), aRuleType, aActionIdentifier, aPriority, *fScriptCallers.back());
}

void TcScriptRuleSet::Register(TcRules& aRules, TRuleType aRuleType, const std::string& aActionIdentifier,
                               TRulePriority aPriority, TcScriptCaller& aCaller) {
    // The callables made here outlive this call, so they capture the pointer by value. It points
    // to an object owned by fScriptCallers, which means they must not be invoked after the script
    // rule set is gone.
    TcScriptCaller* caller = &aCaller;
    const bool newStyle = NewStyle();
    auto empty = [caller] { return TcEmptyMethod([caller] { caller->Handle_EmptyEvent(); }); };
    auto notify = [caller] {
        return TcNotifyMethod([caller](TcRules& aSender) { caller->Handle_NotifyEvent(aSender); });
    };
    auto* datasetRules = dynamic_cast<TcDatasetRules*>(&aRules);
    auto* formRules = dynamic_cast<TcFormRules*>(&aRules);
    auto* wizardRules = dynamic_cast<TcWizardRules*>(&aRules);
    // Tests at the point of use, so a dataset rule type raises with the handler's name when the
    // rules are of another kind, and the remaining types are not affected.
    auto needDataset = [&]() -> TcDatasetRules& {
        if (!datasetRules) RaiseDeveloperErrorFmt("Unknown RuleType for %s", {aCaller.HandlerIdentifier()});
        return *datasetRules;
    };
    const uint8_t t = aRuleType;
    if (t == rAction) {
        if (newStyle)
            aRules.Add(aRuleType, aActionIdentifier, aPriority, empty());
        else
            aRules.Add(aRuleType, aActionIdentifier, aPriority, notify());
    } else if ((t >= drAfterCancel && t <= drOnCalcFields) || t == drOnNewRecord ||
               (t >= drCustomInsert && t <= drOverrideDelete)) {
        // Add gets no action identifier for dataset events, so aActionIdentifier is dropped here.
        // An old-style handler is given the dataset, a new-style one nothing.
        if (newStyle)
            needDataset().Add(aRuleType, aPriority, empty());
        else
            needDataset().Add(aRuleType, aPriority, TcDatasetNotifyMethod([caller](TDataSet& aDataSet) {
                                  caller->Handle_DatasetEvent(aDataSet);
                              }));
    } else if (t == drOnDeleteError || t == drOnEditError || t == drOnPostError) {
        // aAction is a reference, as is aAccept in the filter event below, so a value set by the
        // handler can reach whoever fired the event.
        needDataset().Add(aRuleType, aPriority,
                          TcDatasetErrorMethod([caller](EDatabaseError& aError, TDataAction& aAction) {
                              caller->Handle_DatasetErrorEvent(aError, aAction);
                          }));
    } else if (t == drOnFilterRecord) {
        needDataset().Add(aRuleType, aPriority, TcFilterRecordMethod([caller](bool& aAccept) {
                              caller->Handle_FilterRecordEvent(aAccept);
                          }));
    } else if ((t >= crOnChange && t <= crOnDialogShow) ||
               (t >= crOnLookupAdd && t <= crOnForeignKeySearch)) {
        needDataset().Add(
            aRuleType, aActionIdentifier, aPriority,
            TcFieldNotifyMethod([caller](TField& aField) { caller->Handle_FieldEvent(aField); }));
    } else if (t == crOnGetText) {
        needDataset().Add(
            aRuleType, aActionIdentifier, aPriority,
            TcFieldGetTextMethod([caller](TField& aField, std::string& aText, bool aDisplayText) {
                caller->Handle_FieldGetTextEvent(aField, aText, aDisplayText);
            }));
    } else if (t == crOnSetText) {
        needDataset().Add(aRuleType, aActionIdentifier, aPriority,
                          TcFieldSetTextMethod([caller](TField& aField, const std::string& aText) {
                              caller->Handle_FieldSetTextEvent(aField, aText);
                          }));
    } else if ((t >= frBeforeViewDefInit && t <= frAfterDatasetActivate) || t == frOnClose ||
               t == frOnFinalize) {
        // The same form event can sit on form, wizard or dataset rules, tested in that order.
        // Style matters for form and dataset rules only: with version 5 a form handler is called
        // without a sender, while a wizard handler still gets the sender.
        if (formRules) {
            if (newStyle)
                formRules->Add(aRuleType, aPriority, empty());
            else
                formRules->Add(aRuleType, aPriority, notify());
        } else if (wizardRules) {
            wizardRules->Add(aRuleType, aPriority, notify());
        } else if (newStyle) {
            needDataset().Add(aRuleType, aPriority, empty());
        } else {
            needDataset().Add(aRuleType, aPriority, notify());
        }
    } else if (t == frOnCloseQuery) {
        if (!formRules) RaiseDeveloperErrorFmt("Unknown RuleType for %s", {aCaller.HandlerIdentifier()});
        // The new-style callable answers a value to whoever asks, the old-style one returns
        // nothing and gets the sender as well.
        if (newStyle)
            formRules->Add(aRuleType, aPriority, TcCloseQuery4Method([caller](bool aFormCancelled) {
                               return caller->Handle_CloseQuery4Event(aFormCancelled);
                           }));
        else
            formRules->Add(aRuleType, aPriority,
                           TcCloseQueryMethod([caller](TcRules& aSender, bool aFormCancelled) {
                               caller->Handle_CloseQueryEvent(aSender, aFormCancelled);
                           }));
    } else if (t == wrStep || t == wrUpdateStep || t == wrBeforeViewDefInit) {
        // These three are for wizard rules, so other kinds are refused. wrStep and wrUpdateStep
        // carry the action identifier and take their arguments by reference; wrBeforeViewDefInit
        // has neither and gets the old-style call whatever the version.
        if (!wizardRules) RaiseDeveloperErrorFmt("Unknown RuleType for %s", {aCaller.HandlerIdentifier()});
        if (t == wrStep)
            wizardRules->Add(
                aRuleType, aActionIdentifier, aPriority,
                TcFrameMethod([caller](TcBaseFrameHandler*& aFrame) { caller->Handle_FrameEvent(aFrame); }));
        else if (t == wrUpdateStep)
            wizardRules->Add(aRuleType, aActionIdentifier, aPriority,
                             TcUpdateFrameMethod([caller](uint8_t& aState, uint8_t& aCacheState) {
                                 caller->Handle_UpdateFrameEvent(aState, aCacheState);
                             }));
        else
            wizardRules->Add(aRuleType, aPriority, notify());
    } else if (t == frOnLinkEvent || t == frOnSubmitEvent) {
        if (!formRules) RaiseDeveloperErrorFmt("Unknown RuleType for %s", {aCaller.HandlerIdentifier()});
        formRules->Add(
            aRuleType, aActionIdentifier, aPriority,
            TcStringListMethod([caller](TStringList& aParams) { caller->Handle_StringListEvent(aParams); }));
    } else {
        RaiseDeveloperError("Unlinked RuleType.");
    }
}

// ---- the manager -----------------------------------------------------------------

namespace {

// Reads a whole number from a cache row by column name. A missing column or a null gives aDefault.
// Otherwise std::stol takes the leading digits, so "12.0" gives 12, and text without a number in
// front makes it throw.
int32_t RecordInteger(TcmRecord& aRecord, const TcmTable& aTable, const char* aColumn, int32_t aDefault) {
    const int column = aTable.ColumnByIdentifier(aColumn);
    if (column < 0 || aRecord.IsNull(column)) return aDefault;
    // Key columns come over as integers or as decimals without a fraction.
    return static_cast<int32_t>(std::stol(aRecord.GetAsString(column)));
}

// Finds a view row by type and identifier. The key values must come in the order of the index
// columns, type first. Without a matching index the answer is null, the same as for an unknown
// view, and AddRuleSetToRules then reads the database.
TcmRecord* FindCachedView(TcmTable& aViews, const std::string& aViewType, const std::string& aIdentifier) {
    const int32_t index = IndexByIdentifierOrKey(aViews, "UC1_ORV$VIEW", "ORV$VIEWTYPE,IDENTIFIER");
    return index < 0 ? nullptr
                     : aViews.Find(index, std::vector<std::string>{aViewType, UpperCase(aIdentifier)});
}

} // namespace

namespace {
//! The version a view script starts with ("Version = 5"); aDefault without one.
int32_t ViewScriptVersion(const std::string& aViewScript, int32_t aDefault) {
    TStringList lines;
    lines.SetText(aViewScript);
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        // Only the first line that is not blank decides. "Version = 5" gives 5; a first line such
        // as "Caption = Orders" gives aDefault even if a version line follows, and so does
        // "Version = x", because StrToIntDef falls back on the default.
        if (eq == std::string::npos || !SameText(Trim(line.substr(0, eq)), "VERSION")) return aDefault;
        return StrToIntDef(Trim(line.substr(eq + 1)), aDefault);
    }
    return aDefault;
}
} // namespace

TcViewCode ReadViewCode(TcVorTransaction& aCT, int32_t aMetaVersion, const std::string& aViewType,
                        const std::string& aIdentifier) {
    const int32_t meta = aMetaVersion;
    std::string sql = "SELECT ID, CodeScript, ViewScript, ";
    // Constants under the same alias stand in for columns at lower metadata versions, so the reads
    // below need no second form. For aMetaVersion 5, ViewCodeScript comes from the table and
    // Version_ is the constant 3; for 1, ViewCodeScript is NULL too.
    sql += meta >= 2 ? "ViewCodeScript" : "NULL ViewCodeScript";
    sql += meta >= 8 ? ", Version_" : ", 3 Version_";
    sql += " FROM Orv$View WHERE Orv$ViewType=:ViewType AND Identifier= :Identifier";
    auto query = aCT.CreateQry(sql);
    query->ParamByName("ViewType").SetAsString(aViewType);
    query->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
    query->Open();
    TcViewCode code;
    if (query->Eof()) return code;
    code.ID = query->FieldByName("ID").AsInteger();
    // The two scripts become one text with nothing put between them, the code script first.
    code.Text = query->FieldByName("CODESCRIPT").AsString() + query->FieldByName("VIEWCODESCRIPT").AsString();
    // a row whose version a developer's cache build never wrote has the version of its view script
    code.Version = query->FieldByName("VERSION_").IsNull()
                       ? ViewScriptVersion(query->FieldByName("VIEWSCRIPT").AsString(), 3)
                       : query->FieldByName("VERSION_").AsInteger();
    return code;
}

// Finds the compiled code of a view: first in the session's cache, then, if the session allows it,
// in the BINARYCODE column of the cached view row, from where it is stored in the session's cache
// for the next call. Null means that nothing is known; an entry with an empty stream tells the
// caller that the view has no code.
TcPrecompiledRuleCode* TcRuleSetManager::FindPrecompiledCode(TcBaseSession& aSession, int32_t aViewID) {
    auto& cache = aSession.CompiledScriptCache();
    auto found = cache.find(aViewID);
    if (found == cache.end() && aSession.LoadPrecompiledCodeScriptsFromCache()) {
        TcmTable* views = CachedViews(aSession);
        TcmRecord* record = views ? views->Find(aViewID) : nullptr;
        const int column = views ? views->ColumnByIdentifier("BINARYCODE") : -1;
        // A row without compiled code says nothing: its script is compiled here.
        if (record && column >= 0 && !record->IsNull(column)) {
            TcPrecompiledRuleCode code;
            code.ViewID = aViewID;
            code.Code = std::make_unique<TMemoryStream>();
            record->GetAsBlob(column, *code.Code);
            // Up to metadata version 7 the script version is taken as 3, the same value and the
            // same limit as in ReadViewCode.
            code.ScriptVersion =
                aSession.MetaVersion() > 7 ? RecordInteger(*record, *views, "VERSION_", 3) : 3;
            StorePrecompiledCode(aSession, std::move(code));
            found = cache.find(aViewID);
        }
    }
    if (found == cache.end()) return nullptr;
    // The stream belongs to the cache entry and is used again and again; an earlier reader may
    // have left it at its end.
    if (found->second.Code) found->second.Code->SetPosition(0);
    return &found->second;
}

void TcRuleSetManager::StorePrecompiledCode(TcBaseSession& aSession, TcPrecompiledRuleCode aCode) {
    // Copied first, because the next statement moves from aCode. An entry already stored for the
    // view is replaced.
    const int32_t id = aCode.ViewID;
    aSession.CompiledScriptCache()[id] = std::move(aCode);
}

void TcRuleSetManager::Add(const std::string& aIdentifier, TcRuleSetClass aClass) {
    // Keys are in upper case, and FindRuleSet converts likewise, so identifiers match in any case.
    // A second class under the same identifier replaces the first.
    fRuleSets[UpperCase(aIdentifier)] = std::move(aClass);
}

bool TcRuleSetManager::RuleSetExists(const std::string& aIdentifier) const {
    return FindRuleSet(aIdentifier) != nullptr;
}

const TcRuleSetClass* TcRuleSetManager::FindRuleSet(const std::string& aIdentifier) const {
    auto found = fRuleSets.find(UpperCase(aIdentifier));
    return found == fRuleSets.end() ? nullptr : &found->second;
}

// Attaches to aRules what is known for a view: a registered class, a script, or both. The class
// comes first and becomes the rule set the script is linked to. aPrefix takes part in the class
// lookup only; the script is found by aViewType and aViewIdentifier. With aMustExist false,
// finding nothing is no error.
void TcRuleSetManager::AddRuleSetToRules(TcBaseSession& aSession, TcRules& aRules, bool aMustExist,
                                         const std::string& aViewIdentifier, const std::string& aViewType,
                                         const std::string& aPrefix, void* aCustomData,
                                         TcBaseHandler* aHandler) {
    bool found = false;
    TcSessionRuleSet* linked = nullptr;
    // 1. A compiled class registered under prefix + identifier.
    if (const TcRuleSetClass* cls = FindRuleSet(aPrefix + aViewIdentifier)) {
        std::unique_ptr<TcSessionRuleSet> ruleSet = cls->Create(aRules, aCustomData, aHandler, aSession);
        ruleSet->SetIdentifier(aViewIdentifier);
        linked = ruleSet.get();
        aRules.Add(std::move(ruleSet));
        found = true;
    }
    // 2. The view's code script. A form, status view or wizard has one only
    // when its handler's definition has a stored row.
    const bool formLike = aViewType == "FORM" || aViewType == "STAT" || aViewType == "WIZA";
    const bool stored = aHandler && aHandler->DBFormViewDef() && aHandler->DBFormViewDef()->ID() > 0;
    if (!formLike || stored) {
        std::unique_ptr<TcScriptRuleSet> script;
        bool answered = false; // the precompiled entry said the view has no code
        // Supplies the rule set a script is linked to when step 1 gave none. It is called just
        // before a script is created, so a view without code gets no empty rule set. A second
        // call, after compiled code was refused, finds linked already set and does nothing. LIBR
        // scripts get none.
        auto makeLinked = [&] {
            if (linked || aViewType == "LIBR") return;
            std::unique_ptr<TcSessionRuleSet> ruleSet;
            if (aViewType == "FORM")
                ruleSet = FormRuleSetClass().Create(aRules, aCustomData, aHandler, aSession);
            else if (aViewType == "STAT")
                ruleSet = StatusViewRuleSetClass().Create(aRules, aCustomData, aHandler, aSession);
            else if (aViewType == "WIZA")
                ruleSet = WizardRuleSetClass().Create(aRules, aCustomData, aHandler, aSession);
            else if (aViewType == "MENU")
                ruleSet = std::make_unique<TcLibraryRuleSet>(aRules, aCustomData, aHandler, aSession);
            else if (aViewType == "DATA")
                ruleSet = std::make_unique<TcDatasetRuleSet>(aRules, aCustomData, aHandler, aSession);
            else
                RaiseInternalError("TcRuleSetManager.AddRuleSetToRules", "Unknown Viewtype.");
            ruleSet->SetIdentifier(aViewIdentifier);
            linked = ruleSet.get();
            aRules.Add(std::move(ruleSet));
        };
        // With gScriptDebugInfo set, the cached views are passed over: row stays null, and the
        // text is read from the database and compiled afresh.
        TcmTable* views = gScriptDebugInfo ? nullptr : CachedViews(aSession);
        TcmRecord* row = views ? FindCachedView(*views, aViewType, aViewIdentifier) : nullptr;
        if (row) {
            if (TcPrecompiledRuleCode* code =
                    FindPrecompiledCode(aSession, RecordInteger(*row, *views, "ID", 0))) {
                // Empty code is an answer in itself. When a view's text is blank, the part below
                // stores an entry with an empty stream; the next call that gets here sets answered
                // and neither queries nor compiles.
                if (code->Code && code->Code->Size() > 0) {
                    makeLinked();
                    try {
                        script =
                            std::make_unique<TcScriptRuleSet>(aRules, *code->Code, code->ScriptVersion,
                                                              aHandler, linked, aSession, aViewIdentifier);
                    } catch (const EInternal& e) {
                        // Compiled code that does not load (damaged, of another
                        // engine) is compiled again from its text below, and
                        // the new code replaces it.
                        aSession.Debug("%s: compiled code refused, compiling its text: %s",
                                       {aViewIdentifier, e.Message()}, 1);
                        aSession.CompiledScriptCache().erase(code->ViewID);
                    }
                } else {
                    answered = true;
                }
            }
        }
        if (!script && !answered) {
            TcViewCode code;
            // Above metadata version 29 the text comes from the cached row: 30 reads the row, 29
            // queries the database. A view missing from the cache is queried as well.
            if (row && aSession.MetaVersion() > 29) {
                code.ID = RecordInteger(*row, *views, "ID", 0);
                code.Text = RecordText(*row, *views, "CODESCRIPT", true);
                code.Version = RecordInteger(*row, *views, "VERSION_", 3);
            } else {
                code = ReadViewCode(aSession.CT(), aSession.MetaVersion(), aViewType, aViewIdentifier);
            }
            if (code.ID > 0) {
                TcPrecompiledRuleCode compiled;
                compiled.ViewID = code.ID;
                compiled.ScriptVersion = code.Version;
                compiled.Code = std::make_unique<TMemoryStream>();
                if (!Trim(code.Text).empty()) {
                    makeLinked();
                    script = std::make_unique<TcScriptRuleSet>(aRules, code.Text, code.Version, aHandler,
                                                               linked, aSession, aViewIdentifier);
                    // Keeps the compiled form for the session, so that a later rule set for this
                    // view can be loaded instead of compiled.
                    script->Scripter().GetCompiledData(*compiled.Code);
                }
                StorePrecompiledCode(aSession, std::move(compiled));
            }
        }
        if (script) {
            aRules.Add(std::move(script));
            found = true;
        }
    }
    // Only a class or a script counts as found. A stored view with blank code and no class raises
    // here when aMustExist is true.
    if (!found && aMustExist) RaiseDeveloperErrorFmt("Ruleset %s not found.", {aViewIdentifier});
}

void TcRuleSetManager::LinkLibraryRules(TcBaseSession& aSession, TcLibraryRules& aLibraryRules) {
    // The names are collected first, so that fRuleSets is not being walked while rule sets are
    // created, whose constructors might register further classes.
    std::vector<std::string> identifiers;
    for (const auto& [identifier, cls] : fRuleSets)
        if (cls.IsLibraryRuleSet) identifiers.push_back(identifier);
    for (const std::string& identifier : identifiers)
        AddRuleSetToRules(aSession, aLibraryRules, true, identifier, "MENU", {}, nullptr, nullptr);
}

TcClassOverride<TcRuleSetManager>& RuleSetManagerClass() {
    static TcClassOverride<TcRuleSetManager> cls;
    return cls;
}

namespace {

TcRuleSetManager* gRuleSetManager = nullptr;

//! Owns the global manager on the finalization list; freeing it forgets the
//! manager, so a later registration starts a new one.
struct TcRuleSetManagerHolder {
    std::unique_ptr<TcRuleSetManager> Manager;
    ~TcRuleSetManagerHolder() { gRuleSetManager = nullptr; }
};

} // namespace

TcRuleSetManager& RuleSetManager() {
    if (!gRuleSetManager) {
        auto holder = std::make_unique<TcRuleSetManagerHolder>();
        holder->Manager = RuleSetManagerClass().Create();
        if (!holder->Manager)
            RaiseInternalError("TcRuleSetManager.Create", "No rule-set manager class installed.");
        gRuleSetManager = holder->Manager.get();
        RegisterForFinalization(std::move(holder));
    }
    return *gRuleSetManager;
}

namespace {

//! The loader the metadatasets and handlers call: the process-wide manager,
//! made on first use so a front end's manager class installed later counts.
class TcManagerRuleSetLoader : public IcRuleSetLoader {
public:
    void AddRuleSetToRules(TcBaseSession& aSession, TcRules& aRules, bool aMustExist,
                           const std::string& aViewIdentifier, const std::string& aViewType,
                           const std::string& aPrefix, void* aCustomData, TcBaseHandler* aHandler) override {
        RuleSetManager().AddRuleSetToRules(aSession, aRules, aMustExist, aViewIdentifier, aViewType, aPrefix,
                                           aCustomData, aHandler);
    }
};

} // namespace

void RegisterRuleSetLoader() {
    static TcManagerRuleSetLoader loader;
    InstallRuleSetLoader(&loader);
}

void RegisterRuleSet(const std::string& aIdentifier, TcRuleSetClass aClass) {
    RuleSetManager().Add(aIdentifier, std::move(aClass));
}

// ---- the session's library rules ---------------------------------------------------

std::unique_ptr<IcLibraryRules> TcLibraryRulesLoader::InitializeLibraryRules(TcBaseSession& aSession) {
    auto rules = std::make_unique<TcLibraryRules>(&aSession.CT());
    TcRuleSetManager& manager = RuleSetManager();
    // Holds back an error from linking. The rule sets added before it are still registered and
    // initialized, and only then does the error go on to the caller. rules is released on the way,
    // so the caller gets no half-linked rules.
    std::exception_ptr failure;
    try {
        manager.LinkLibraryRules(aSession, *rules);
        // The order is fixed: registered library classes, then INITIALIZATION, then APPLICATION as
        // library and as menu, then the session's own application. aMustExist is false from here
        // on, so each of these may be absent.
        manager.AddRuleSetToRules(aSession, *rules, false, "INITIALIZATION", "LIBR", "rsl", nullptr, nullptr);
        manager.AddRuleSetToRules(aSession, *rules, false, "APPLICATION", "LIBR", "rsl", nullptr, nullptr);
        manager.AddRuleSetToRules(aSession, *rules, false, "APPLICATION", "MENU", "rsm", nullptr, nullptr);
        const std::string& application = aSession.ApplicationIdentifier();
        // Without this test an application named APPLICATION would have its two rule sets added
        // twice. For an application SALES the classes looked up are rslSALES and then rsmSALES,
        // after the general ones.
        if (!application.empty() && !SameText(application, "APPLICATION")) {
            manager.AddRuleSetToRules(aSession, *rules, false, application, "LIBR", "rsl", nullptr, nullptr);
            manager.AddRuleSetToRules(aSession, *rules, false, application, "MENU", "rsm", nullptr, nullptr);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    rules->RegisterHandlers();
    rules->Init();
    if (failure) std::rethrow_exception(failure);
    return rules;
}

void RegisterLibraryRulesLoader() {
    static TcLibraryRulesLoader loader;
    SessionClasses().RegisterLibraryRulesLoader(&loader);
}

// ---- registration lines ------------------------------------------------------------

bool ParseRegisterHandlerLine(const std::string& aTextLine, TRuleType& aRuleType,
                              std::string& aProcedureName) {
    // For example, RegisterDatasetHandler('Orders', drOnNewRecord, 'CheckIt', '') is put in upper
    // case, cut after the bracket and, being a dataset line, after the first comma. The type name
    // is then DRONNEWRECORD and the first quoted text CHECKIT, so the procedure name comes back in
    // upper case.
    std::string line = Trim(UpperCase(aTextLine));
    const bool dataset = StartsStr("REGISTERDATASETHANDLER", line);
    // Only the start is compared, so a call whose name goes on, such as
    // RegisterHandlerWithPriority, is accepted too.
    if (!dataset && !StartsStr("REGISTERHANDLER", line)) return false;
    size_t pos = line.find('(');
    if (pos == std::string::npos) return false;
    line.erase(0, pos + 1);
    if (dataset) {
        // The dataset argument is removed so that both forms begin with the type and the first
        // quoted text left is the handler.
        pos = line.find(',');
        if (pos == std::string::npos) return false;
        line.erase(0, pos + 1);
    }
    pos = line.find(',');
    const std::string typeName = Trim(line.substr(0, pos));
    bool known = false;
    // A type numbered above frOnSubmitEvent would not be recognised, so the upper bound has to
    // follow the enumeration. The comparison ignores case because typeName is in upper case by
    // now.
    for (int t = rAction; t <= frOnSubmitEvent; ++t)
        if (SameText(RuleTypeName(static_cast<TRuleType>(t)), typeName)) {
            // Written as soon as the type is known, so it may have changed even when a missing
            // handler name makes the function answer false.
            aRuleType = static_cast<TRuleType>(t);
            known = true;
            break;
        }
    if (!known) return false;
    const size_t open = line.find('\'');
    // Without an opening quote npos is carried over to close, so the one test below covers both a
    // missing text and an unclosed one.
    const size_t close = open == std::string::npos ? open : line.find('\'', open + 1);
    if (close == std::string::npos) return false;
    aProcedureName = Trim(line.substr(open + 1, close - open - 1));
    return true;
}

} // namespace vor
