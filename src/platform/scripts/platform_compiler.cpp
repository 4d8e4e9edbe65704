/*
 * Builds the platform's script compiler and runs its scripts inside a session's context. A compile
 * scans the main unit for handler registrations, declares the context variables that suit the view
 * type and definition, checks each procedure head against the registrations and then brings the
 * custom-rule rows in the database into line with the text. A run binds objects to the declared
 * variables by upper-case name when the outermost call starts and releases them when it ends, so
 * nested calls share one context. Init and the binding calls must come before the compile or run
 * that relies on them.
 */
#include "platform/scripts/platform_compiler.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "db/database.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

namespace {

// made on first use: the program's start-up installs it before main runs
// (platform_start_up.cpp), when other globals may not be made yet
TScriptCompilerClass& CompilerClass() {
    static TScriptCompilerClass compilerClass;
    return compilerClass;
}

} // namespace

// Bound to the static inside CompilerClass, so both names reach the same object. The functions
// here call CompilerClass() instead, because this reference may still be unbound while globals of
// other units are being made.
TScriptCompilerClass& gScriptCompilerClass = CompilerClass();

void RegisterPlatformScriptCompiler() {
    // Each call of the installed function makes a new compiler. Assigning another function later
    // replaces this one for all later calls.
    CompilerClass() = [] { return std::make_unique<TVorlaneScriptCompiler>(); };
    InstallCacheBuildScripts(&PlatformCacheBuildScripts());
    RegisterRuleSetLoader();
}

std::unique_ptr<TcScript> MakeScriptCompiler() {
    const TScriptCompilerClass& compilerClass = CompilerClass();
    // An empty std::function tests false, and calling it would throw, so the plain script is the
    // fallback before anything is installed.
    return compilerClass ? compilerClass() : std::make_unique<TcScript>();
}

void UseLibraryUnits(TcScript& aScript, TcBaseSession& aSession) {
    // The session is captured by reference and its transaction is fetched anew for each unit asked
    // for. The session must therefore outlive every compile of this script.
    aScript.OnGetUnitScript = [&aSession](TcScript*, std::string& aUnitIdentifier, TStringList& aLines,
                                          std::string& aScriptType) {
        GetLibraryUnitCode(aSession.CT().TA(), &aSession, aUnitIdentifier, aLines, aScriptType);
    };
}

std::unique_ptr<TVorlaneScriptCompiler> MakePlatformScriptCompiler() {
    std::unique_ptr<TcScript> installed = MakeScriptCompiler();
    if (auto* compiler = dynamic_cast<TVorlaneScriptCompiler*>(installed.get())) {
        // The cast pointer and the unique_ptr name the same object, so ownership is given up here
        // before the new pointer takes it. Without the release the object would be deleted twice.
        // When the cast fails, the installed script is simply destroyed on return.
        installed.release();
        return std::unique_ptr<TVorlaneScriptCompiler>(compiler);
    }
    return std::make_unique<TVorlaneScriptCompiler>();
}

void DeclareVorlaneRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler);
void DeclareHandlerRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler);
void DeclareViewPresentationRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler);

namespace {

constexpr const char* kRegistrationProcedures[] = {"REGISTERHANDLERS", "INTERNALREGISTERHANDLERS",
                                                   "INTERNALREGISTERDATASETHANDLERS"};

bool IsRegistrationProcedure(std::string_view aName) {
    for (const char* name : kRegistrationProcedures)
        if (SameText(aName, name)) return true;
    return false;
}

bool StartsWith(std::string_view aText, std::string_view aPrefix) {
    // substr clips at the end of the text, so a text shorter than the prefix compares unequal
    // instead of failing. The comparison is exact, which is why callers change the case of the
    // text first.
    return aText.substr(0, aPrefix.size()) == aPrefix;
}

//! The arguments of a call line "Name(a, 'b', c);", quotes removed.
std::vector<std::string> CallArguments(const std::string& aLine) {
    // Commas and brackets inside quotes belong to the argument: "Name(a, 'b,c', d);" gives "a",
    // "b,c" and "d". The first unquoted closing bracket ends the list. An argument still open at
    // the end of the line is dropped, so a call spread over lines yields only the arguments
    // completed on this one.
    std::vector<std::string> args;
    size_t open = aLine.find('(');
    if (open == std::string::npos) return args;
    std::string current;
    bool quoted = false;
    for (size_t i = open + 1; i < aLine.size(); ++i) {
        char ch = aLine[i];
        if (ch == '\'') {
            // Inside quotes a doubled quote stands for one quote character, so 'It''s' becomes
            // It's. The extra step of i skips the second of the pair, which would otherwise close
            // the text.
            if (quoted && i + 1 < aLine.size() && aLine[i + 1] == '\'') {
                current += ch;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (ch == ',' || ch == ')')) {
            args.push_back(Trim(current));
            current.clear();
            if (ch == ')') break;
        } else {
            current += ch;
        }
    }
    return args;
}

bool RuleTypeByName(const std::string& aName, TRuleType& aRuleType) {
    // Walks the enum by number, so it relies on every value from rAction to frOnSubmitEvent having
    // a name. When no name fits, aRuleType keeps its old value.
    for (int i = rAction; i <= frOnSubmitEvent; ++i)
        if (SameText(RuleTypeName(static_cast<TRuleType>(i)), aName)) {
            aRuleType = static_cast<TRuleType>(i);
            return true;
        }
    return false;
}

struct TExpectedParam {
    std::string Name;
    pascal::ParamMode Mode;
    std::string Type;
};

std::vector<std::string> Pieces(const std::string& aText, char aSeparator) {
    // Starts with one empty piece, so the result is never empty: "" gives one empty piece and
    // "a,,b" gives three, the middle one empty.
    std::vector<std::string> pieces(1);
    for (char ch : aText)
        if (ch == aSeparator)
            pieces.emplace_back();
        else
            pieces.back() += ch;
    return pieces;
}

//! The parameters of a procedure head "procedure X(var a, b: T; c: U);".
std::vector<TExpectedParam> HeadParameters(const std::string& aHead) {
    // "procedure X(var a, b: T; c: U);" splits at the semicolon into two groups and gives a and b
    // as Var of type T, then c as Value of type U. A head without brackets has no parameters.
    std::vector<TExpectedParam> params;
    size_t open = aHead.find('('), close = aHead.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return params;
    for (const std::string& group : Pieces(aHead.substr(open + 1, close - open - 1), ';')) {
        std::string text = Trim(group);
        pascal::ParamMode mode = pascal::ParamMode::Value;
        // The blank at the end of each word keeps a parameter called "variant" from being read as
        // "var" plus a name. Without one of these words the mode stays Value.
        for (auto [word, m] :
             {std::pair{"var ", pascal::ParamMode::Var}, std::pair{"const ", pascal::ParamMode::Const},
              std::pair{"out ", pascal::ParamMode::Out}})
            if (StartsWith(LowerCase(text), word)) {
                mode = m;
                text = Trim(text.substr(std::string_view(word).size()));
            }
        size_t colon = text.find(':');
        // Skips a group without a type, including the single empty group that "()" produces.
        if (colon == std::string::npos) continue;
        std::string type = Trim(text.substr(colon + 1));
        for (const std::string& name : Pieces(text.substr(0, colon), ','))
            params.push_back({Trim(name), mode, type});
    }
    return params;
}

bool ParametersMatch(const pascal::ProcInfo& aProc, const std::vector<TExpectedParam>& aExpected) {
    // Order, names, modes and types must all agree; a handler that only renames a parameter does
    // not match.
    if (aProc.params.size() != aExpected.size()) return false;
    for (size_t i = 0; i < aExpected.size(); ++i) {
        const auto& p = aProc.params[i];
        if (!SameText(p.name, aExpected[i].Name) || p.mode != aExpected[i].Mode ||
            !SameText(p.typeName, aExpected[i].Type))
            return false;
    }
    return true;
}

} // namespace

TVorlaneScriptCompiler::TVorlaneScriptCompiler() {
    // The callback holds this compiler's address, so the context variables and routines it
    // declares belong to this one instance.
    fVorlaneLibrary = ScriptLibraries().RegisterLibrary(
        "Vorlane", 26, [this](TcScript&, pascal::Registry& aCompiler) { OnCompileImport_Vorlane(aCompiler); },
        {});
    // A first choice that holds until Init knows the session and picks the declarations by its
    // meta version.
    fVorlaneLibrary->fSharedDeclarations = &PlatformClassDeclarations(true);
}

TVorlaneScriptCompiler::~TVorlaneScriptCompiler() = default;

void TVorlaneScriptCompiler::Init(TcBaseSession* aSession, int32_t aScriptVersion, std::string_view aViewType,
                                  TcDef* aDef) {
    AddDefine("VORLANE");
    if (aSession)
        for (int i = 0; i < aSession->CompilerDefines.Count(); ++i)
            AddDefine(aSession->CompilerDefines[i]);
    fSession = aSession;
    // Without a session the declarations of the newest meta version apply.
    fVorlaneLibrary->fSharedDeclarations =
        &PlatformClassDeclarations(!aSession || aSession->MetaVersion() > kScriptTextFlagsMetaVersion);
    fDef = aDef;
    // Stored in upper case because the later tests against "DATA", "WEBS" and "WIZA" are exact.
    fViewType = UpperCase(aViewType);
    fScriptVersion = aScriptVersion;
}

void TVorlaneScriptCompiler::BindDataset(std::string_view aIdentifier, TcMetadataset* aMDS) {
    // The same conversion is used when the dataset variables are declared; a different one here
    // would leave the name without a matching variable and the binding without effect.
    std::string name = UpperCase(ConvertToIdentifier(aIdentifier));
    for (auto& [key, mds] : fDatasets)
        if (key == name) {
            // mds is a reference into the list, so binding a name again replaces its dataset and
            // adds no second entry.
            mds = aMDS;
            return;
        }
    fDatasets.emplace_back(name, aMDS);
}

TcVorTransaction* TVorlaneScriptCompiler::GetCT() const {
    // A linked rule set without rules, or whose rules have no transaction wrapper, falls through
    // to the session's own.
    if (fLinkedRuleset && fLinkedRuleset->Rules())
        if (TcVorTransaction* ct = fLinkedRuleset->Rules()->CT()) return ct;
    return fSession ? &fSession->CT() : nullptr;
}

void TVorlaneScriptCompiler::ActivateDatabase(const std::string& aDatabaseName) const {
    TcVorTransaction* ct = GetCT();
    // Nothing is switched: the call succeeds only when the named database is already the active
    // one, and raises also when there is no transaction wrapper to ask.
    if (ct && SameText(aDatabaseName, ct->Session().ActiveDatabaseName())) return;
    RaiseUserErrorFmt("Database %s not supported from this environment.", {aDatabaseName});
}

TcVariable& TVorlaneScriptCompiler::OldValue(const TcFieldValues* aValues, const std::string& aName) {
    // Keyed by the address of the snapshot as well as the name, so equal names in two snapshots
    // stay apart. The variable is held by pointer, so the returned reference stays good as the map
    // grows.
    auto& slot = fOldValues[{aValues, aName}];
    if (!slot) slot = std::make_unique<TcVariable>(aName);
    return *slot;
}

std::unique_ptr<TcScriptUnit> TVorlaneScriptCompiler::CreateUnit(std::string_view aScript,
                                                                 std::string_view aIdentifier,
                                                                 std::string_view aViewType) {
    return std::make_unique<TVorlaneScriptUnit>(this, aScript, aIdentifier, aViewType);
}

// ---- context variables ------------------------------------------------------

std::vector<std::pair<std::string, void*>> TVorlaneScriptCompiler::ContextObjects() const {
    // Lists candidates only; DoBeforeExecute drops the names the last compile did not declare.
    // Null objects stay in the list so that their variables are set to nil.
    std::vector<std::pair<std::string, void*>> objects;
    TcVorTransaction* ct = GetCT();
    objects.emplace_back("CT", ct);
    objects.emplace_back("PROGRESS", fSession ? fSession->Progress() : nullptr);
    if (fSession) {
        objects.emplace_back("SESSION", fSession);
        objects.emplace_back("DB", &fSession->DB());
    }
    if (fViewType == "DATA") objects.emplace_back("DATASET", fMetaDataset);
    // HasTA is asked first, so a wrapper without a transaction gives nil and TA() is not called.
    if (fViewType == "WEBS") objects.emplace_back("TRANSACTION", ct && ct->HasTA() ? &ct->TA() : nullptr);
    objects.emplace_back("SCRIPTRULESET", fRuleset);
    objects.emplace_back("SC", fLinkedRuleset);
    // The cast must come before the pointer is stored as void*: after that the class is lost, and
    // the script, which declares Rules as TcRules, needs the address of exactly that base.
    objects.emplace_back("RULES", fLinkedRuleset ? static_cast<TcRules*>(fLinkedRuleset->Rules()) : nullptr);
    if (fHandler) {
        objects.emplace_back("HANDLER", fHandler);
        if (auto* view = dynamic_cast<TcDBFormViewDef*>(fDef))
            for (const auto& dataset : view->DatasetDefs())
                objects.emplace_back(UpperCase(ConvertToIdentifier(dataset->Identifier())),
                                     fHandler->DatasetByIdentifier(dataset->Identifier()));
        // The frames of a form as "fr…", the pages of a wizard as "p…".
        if (auto* handler = dynamic_cast<TcBaseHandler*>(fHandler)) {
            // Upper-case forms of the "p" and "fr" prefixes used when the variables are declared;
            // the two places must stay in step or the frames are not bound.
            const char* prefix = dynamic_cast<TcWizardDef*>(fDef) ? "P" : "FR";
            for (const auto& frame : handler->Frames())
                objects.emplace_back(prefix + UpperCase(ConvertToIdentifier(frame->Identifier())),
                                     frame.get());
        }
    }
    // Bound after the handler's, so that an explicit binding wins.
    for (const auto& [name, mds] : fDatasets)
        objects.emplace_back(name, mds);
    objects.emplace_back("VARIABLES", fVariables);
    return objects;
}

void TVorlaneScriptCompiler::OnCompileImport_Vorlane(pascal::Registry& aCompiler) {
    // A later compile may have another definition or view type, so names from the last one must
    // not be bound again.
    fDeclaredVariables.clear();
    // Declares the variable for the script and records its upper-case name, which is how
    // ContextObjects spells it. A variable added without this helper would be neither bound nor
    // cleared.
    auto declare = [&](const std::string& aName, const std::string& aClass) {
        aCompiler.AddVariable(aName + ": " + aClass);
        fDeclaredVariables.push_back(UpperCase(aName));
    };
    declare("Rules", "TcRules");
    // The datasets of a view with datasets, by their identifiers.
    if (auto* view = dynamic_cast<TcDBFormViewDef*>(fDef)) {
        for (const auto& dataset : view->DatasetDefs())
            declare(ConvertToIdentifier(dataset->Identifier()), "TcMetaDataset");
        declare("Variables", "TcVariables");
    }
    // Forms and wizards are tested before the general view with datasets, so that Handler gets its
    // most specific class and is declared once in this chain.
    if (auto* form = dynamic_cast<TcFormDef*>(fDef)) {
        declare("Handler", "TcFormHandler");
        for (const auto& frame : form->FrameDefs())
            declare("fr" + ConvertToIdentifier(frame->Identifier()), FrameHandlerScriptClass(*frame, false));
    } else if (auto* wizard = dynamic_cast<TcWizardDef*>(fDef)) {
        declare("Handler", "TcWizardHandler");
        for (const auto& page : wizard->PageDefs())
            declare("p" + ConvertToIdentifier(page->Identifier()), FrameHandlerScriptClass(*page, true));
    } else if (dynamic_cast<TcDBFormViewDef*>(fDef)) {
        declare("Handler", "TcBaseHandler");
    }
    if (fViewType == "WIZA") declare("SC", "TcWizardRuleset");
    if (fViewType == "DATA") {
        declare("Handler", "TcBaseHandler");
        declare("SC", "TcDatasetRuleset");
        declare("Dataset", "TcMetaDataset");
    }
    declare("ScriptRuleset", "TcScriptRuleset");
    if (fViewType == "WEBS") declare("Transaction", "TcTransaction");
    declare("CT", "TcVorTransaction");
    // Session and DB are declared under the same condition by which ContextObjects lists them;
    // without a session a script that names them does not compile.
    if (fSession) {
        declare("Session", "TcBaseSession");
        declare("DB", "TcDatabase");
    }
    declare("Progress", "TcProgress");
    DeclareVorlaneRoutines(aCompiler, *this);
    DeclareHandlerRoutines(aCompiler, *this);
    DeclareViewPresentationRoutines(aCompiler, *this);
}

void TVorlaneScriptCompiler::DoBeforeExecute() {
    // Only the step from 0 to 1 binds. A run started within another finds the depth above 0 and
    // keeps the objects already bound.
    if (fRunDepth++ == 0) {
        fBoundObjects.clear();
        for (const auto& [name, object] : ContextObjects()) {
            if (std::find(fDeclaredVariables.begin(), fDeclaredVariables.end(), name) ==
                fDeclaredVariables.end())
                continue;
            SetVarToInstance(name, object);
            // Remembered so that EndContext can make the executer forget exactly these objects;
            // nil needs no such step.
            if (object) fBoundObjects.push_back(object);
        }
    }
    TcScript::DoBeforeExecute();
}

void TVorlaneScriptCompiler::DoAfterExecute() {
    TcScript::DoAfterExecute();
    // Lowers the depth when the method is left, by return or by exception, so a failing resume
    // event still ends the context. As a destructor it runs after the resume loop, which therefore
    // works at depth 1 with everything still bound.
    struct TEnd {
        TVorlaneScriptCompiler& Compiler;
        ~TEnd() {
            if (--Compiler.fRunDepth == 0) Compiler.EndContext();
        }
    } end{*this};
    // Resume events of dialogs answered in the run are called once it has
    // ended well, still inside the run's context.
    if (fRunDepth != 1 || HasRunTimeError()) {
        // A failed outermost run drops its waiting answers. An inner run leaves them for the
        // outermost one to call.
        if (fRunDepth == 1) fPendingResumes.clear();
        return;
    }
    while (!fPendingResumes.empty()) {
        // The entry is copied and removed before the call, since the called procedure may open a
        // dialog that queues another resume and so changes the list. Such a new entry is handled
        // by the same loop.
        auto [procedure, answer] = fPendingResumes.front();
        fPendingResumes.erase(fPendingResumes.begin());
        std::vector<pascal::Arg> args{Variant(int32_t(answer))};
        RunProcedure(procedure, &args);
    }
}

void TVorlaneScriptCompiler::EndContext() {
    // Let go of the context: the variables read nil and any copy a script
    // kept is a stale reference until the next run binds them again.
    for (const std::string& name : fDeclaredVariables)
        SetVarToInstance(name, nullptr);
    pascal::Executer* executer = GetScriptExecuter();
    if (executer)
        for (void* object : fBoundObjects)
            executer->ForgetObject(object);
    fBoundObjects.clear();
    for (auto& database : fRunDatabases) {
        // The executer must forget the database before it is destroyed, or a reference kept by the
        // script would lead to freed memory.
        if (executer) executer->ForgetObject(database.get());
        database.reset();
    }
    fRunDatabases.clear();
}

TcDatabase* TVorlaneScriptCompiler::KeepForRun(std::unique_ptr<TcDatabase> aDatabase) {
    fRunDatabases.push_back(std::move(aDatabase));
    // The pointer stays good when the list grows, because only the owning pointers move. It ends
    // with the outermost run.
    return fRunDatabases.back().get();
}

void TVorlaneScriptCompiler::ResumeAfterRun(const pascal::ScriptMethod& aMethod, int32_t aAnswer) {
    const pascal::Module* module = aMethod.exec ? aMethod.exec->GetModule() : nullptr;
    // A method without a module, or with a number outside its procedure table, is passed over
    // silently.
    if (!module || aMethod.proc < 0 || static_cast<size_t>(aMethod.proc) >= module->procs.size()) return;
    fPendingResumes.emplace_back(module->procs[static_cast<size_t>(aMethod.proc)].name, aAnswer);
}

std::function<void(int)> TVorlaneScriptCompiler::DeferredResume(const pascal::ScriptMethod& aMethod) {
    const pascal::Module* module = aMethod.exec ? aMethod.exec->GetModule() : nullptr;
    if (!module || aMethod.proc < 0 || static_cast<size_t>(aMethod.proc) >= module->procs.size()) return {};
    // The name is copied now because the answer may come much later, when the method's executer
    // and module may no longer be there to ask.
    std::string procedure = module->procs[static_cast<size_t>(aMethod.proc)].name;
    std::weak_ptr<TVorlaneScriptCompiler*> alive = fAlive;
    return [alive, procedure](int aAnswer) {
        const auto compiler = alive.lock();
        // The lock fails once the compiler has been destroyed, since fAlive goes with it. A
        // successful lock keeps only the stored pointer alive, not the compiler itself.
        if (!compiler) return;
        std::vector<pascal::Arg> args{Variant(int32_t(aAnswer))};
        (*compiler)->RunProcedure(procedure, &args);
    };
}

// ---- header check and custom-rule markers --------------------------------------

void TVorlaneScriptCompiler::DoVerifyProc(const pascal::ProcInfo& aProc, bool& aError) {
    TcScript::DoVerifyProc(aProc, aError);
    if (IsRegistrationProcedure(aProc.name)) {
        if (!aProc.params.empty() || aProc.isFunction)
            RaiseDeveloperError("Function header for RegisterHandlers does not match.");
        return;
    }
    // The loop goes on after a match because one procedure may be registered several times, under
    // different rule types, and each registration needs its own check.
    for (auto& method : fHandlersMethods) {
        if (!SameText(method.Name, aProc.name)) continue;
        // Set before the parameters are compared, so a wrong head gives the error alone and not
        // also the warning about a missing implementation.
        method.Checked = true;
        std::string head = RuleTypeProcedureHead(method.RuleType, aProc.name, fScriptVersion);
        if (!ParametersMatch(aProc, HeadParameters(head)))
            AddCompilerMessage(pascal::Message::Kind::Error, method.LineNr,
                               Format("Invalid parameters for method %s (%s).", {aProc.name, head}));
    }
}

void TVorlaneScriptCompiler::BeforeCompile() {
    fHandlersMethods.clear();
    fRegistrations.clear();
    // Ends every reference that OldValue has handed out so far.
    fOldValues.clear();
    // Without debug info the handler list stays empty, so neither the parameter check nor the
    // warnings about missing implementations apply.
    if (!gScriptDebugInfo || !MainUnit()) return;
    TStringList lines;
    lines.SetText(MainUnit()->GetScript());
    bool inBlock = false;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = UpperCase(Trim(lines[i]));
        if (StartsWith(line, "PROCEDURE REGISTERHANDLERS") ||
            StartsWith(line, "PROCEDURE INTERNALREGISTERHANDLERS") ||
            StartsWith(line, "PROCEDURE INTERNALREGISTERDATASETHANDLERS")) {
            inBlock = true;
            continue;
        }
        if (!inBlock) continue;
        if (StartsWith(line, "END;")) {
            inBlock = false;
            continue;
        }
        bool datasetHandler = StartsWith(line, "REGISTERDATASETHANDLER");
        if (!datasetHandler && !StartsWith(line, "REGISTERHANDLER")) continue;
        std::vector<std::string> args = CallArguments(lines[i]);
        // A dataset registration names its dataset first, so the rule type and procedure move one
        // place: in RegisterDatasetHandler(ds, type, proc) they are arguments 1 and 2, otherwise 0
        // and 1.
        size_t first = datasetHandler ? 1 : 0;
        TcRegisterHandlerMethod method;
        // A call with too few arguments on its line, or with a rule type that is not known by
        // name, is left out of the checks.
        if (args.size() < first + 2 || !RuleTypeByName(args[first], method.RuleType)) continue;
        method.Name = UpperCase(args[first + 1]);
        int32_t row = MainUnit()->TranslateLineFromCodeToScript(i + 1) - MainScriptLineOffset();
        method.LineNr = std::max(row, 1);
        fHandlersMethods.push_back(std::move(method));
    }
}

void TVorlaneScriptCompiler::AfterCompile() {
    for (const auto& method : fHandlersMethods)
        if (!method.Checked)
            AddCompilerMessage(pascal::Message::Kind::Warning, method.LineNr,
                               Format("Implementation for method %s does not exist.", {method.Name}));
    // The cast test also protects UpdateCustomRuleMarkers, which takes fDef as a TcViewDef without
    // testing it again.
    if (gScriptDebugInfo && fSession && fSession->MetaVersion() >= 18 && dynamic_cast<TcViewDef*>(fDef))
        UpdateCustomRuleMarkers();
}

void TVorlaneScriptCompiler::UpdateCustomRuleMarkers() {
    TcVorTransaction* ct = GetCT();
    if (!ct || !MainUnit()) return;
    const int32_t viewID = static_cast<TcViewDef*>(fDef)->ID();
    // Rows of the view by "rule-line".
    std::vector<std::pair<std::string, int32_t>> rows;
    {
        auto query =
            ct->CreateQry("SELECT ID, Rule_, StartLine FROM Orv$RuleImplementation WHERE View_ = :View_");
        query->ParamByName("View_").SetAsInteger(viewID);
        for (query->Open(); !query->Eof(); query->Next())
            rows.emplace_back(Format("%d-%d", {query->FieldByName("Rule_").AsInteger(),
                                               query->FieldByName("StartLine").AsInteger()}),
                              query->FieldByName("ID").AsInteger());
    }
    TStringList lines;
    lines.SetText(MainUnit()->GetScript());
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = UpperCase(Trim(lines[i]));
        if (!StartsWith(line, "{@RULE")) continue;
        // The digits start at index 7, after "{@RULE" and one more character. In "{@RULE 42}" end
        // stops at 9, which gives rule 42.
        size_t end = 7;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        if (end == 7 || end >= line.size()) continue; // no number, or nothing after it
        int32_t rule = static_cast<int32_t>(StrToInt(line.substr(7, end - 7)));
        int32_t row = std::max(MainUnit()->TranslateLineFromCodeToScript(i + 1) - MainScriptLineOffset(), 1);
        std::string key = Format("%d-%d", {rule, row});
        auto known = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == key; });
        if (known != rows.end()) {
            // Taken off the list so that the final loop does not delete it. The rule itself is
            // looked up only for markers that have no row yet.
            rows.erase(known);
            continue;
        }
        auto query = ct->CreateQry("SELECT ID, Type_ FROM Orv$Rule WHERE ID = :ID");
        query->ParamByName("ID").SetAsInteger(rule);
        query->Open();
        if (query->Eof()) {
            AddCompilerMessage(pascal::Message::Kind::Warning, row, Format("Unknown rule %d.", {rule}));
            continue;
        }
        if (query->FieldByName("Type_").AsString() != "C") {
            AddCompilerMessage(pascal::Message::Kind::Warning, row,
                               Format("Rule %d is not a custom role.", {rule}));
            continue;
        }
        auto insert = ct->CreateQry("INSERT INTO ORV$RuleImplementation(Rule_, View_, StartLine) VALUES "
                                    "(:Rule_, :View_, :StartLine)");
        insert->ParamByName("Rule_").SetAsInteger(rule);
        insert->ParamByName("View_").SetAsInteger(viewID);
        insert->ParamByName("StartLine").SetAsInteger(row);
        insert->Execute();
    }
    // Whatever is still listed has no marker at its line any more.
    for (const auto& [key, id] : rows) {
        auto remove = ct->CreateQry("DELETE FROM Orv$RuleImplementation WHERE ID = :ID");
        remove->ParamByName("ID").SetAsInteger(id);
        remove->Execute();
    }
}

} // namespace vor
