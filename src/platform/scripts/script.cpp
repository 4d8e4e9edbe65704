#include "platform/scripts/script.hpp"

#include <algorithm>
#include <mutex>
#include <typeinfo>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "pascal/compiler.hpp"
#include "pascal/module.hpp"
#include "platform/cachedb/cache_compiled_code.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/scripts/script_debugger.hpp"
#include "platform/scripts/script_external.hpp"
#include "platform/scripts/script_libraries.hpp"

namespace vor {

std::atomic<bool> gScriptDebugInfo{false};

namespace {

thread_local int32_t ScriptRunDepth = 0;

struct TRunDepth {
    TRunDepth() { ++ScriptRunDepth; }
    ~TRunDepth() { --ScriptRunDepth; }
};

std::string FileNameOnly(const std::string& aName) {
    size_t slash = aName.find_last_of("/\\");
    return slash == std::string::npos ? aName : aName.substr(slash + 1);
}

//! The script whose procedure is running on this thread, for the base
//! library's CallProcedureIfExists.
thread_local TcScript* RunningScript = nullptr;

} // namespace

// ---- the script -------------------------------------------------------------

TcScript::TcScript() {
    fDefines.SetSorted(true);
}

TcScript::~TcScript() {
    ClearUnits();
    fExecuter.reset();
    fDebugger.reset();
    ClearExternalLibraries();
}

void TcScript::AddDefine(std::string_view aName) {
    std::string name = UpperCase(aName);
    if (fDefines.IndexOf(name) < 0) fDefines.Add(name);
}

void TcScript::ClearUnits() {
    fMainUnit = nullptr;
    fUnits.clear();
}

std::unique_ptr<TcScriptUnit> TcScript::CreateUnit(std::string_view aScript, std::string_view aIdentifier,
                                                   std::string_view aViewType) {
    return std::make_unique<TcScriptUnit>(this, aScript, aIdentifier, aViewType);
}

std::unique_ptr<TcScriptDebugger> TcScript::CreateCompExec() {
    return std::make_unique<TcScriptDebugger>(*this);
}

TcScriptDebugger* TcScript::GetScriptDebugger() {
    if (!fDebugger && gScriptDebugInfo) fDebugger = CreateCompExec();
    return fDebugger.get();
}

TcScript* TcScript::Running() noexcept {
    return RunningScript;
}

namespace {
// A failing library step carries the library's name at the end of its text.
template <class F> void RunLibraryStep(const TcScriptLibrary& aLibrary, F&& aStep) {
    try {
        aStep();
    } catch (Exception& e) {
        e.SetMessage(e.Message() + Format(" (library %s)", {aLibrary.Name()}));
        throw;
    } catch (const std::exception& e) {
        RaiseDeveloperError(std::string(e.what()) + Format(" (library %s)", {aLibrary.Name()}));
    }
}
} // namespace

std::vector<const pascal::Registry*> TcScript::DoCompImport() {
    fImportRegistries.clear();
    std::vector<const pascal::Registry*> result;
    std::vector<std::string> keys = GlobalScriptLibraries().Keys();
    std::vector<std::string> own = fScriptLibraries.Keys();
    keys.insert(keys.end(), own.begin(), own.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    auto import = [&](const TcScriptLibrary& aLibrary) {
        if (!aLibrary.AppliesTo(*this)) return;
        if (aLibrary.fSharedDeclarations) result.push_back(aLibrary.fSharedDeclarations);
        result.push_back(&aLibrary.Declarations());
        if (!aLibrary.fCompile && !aLibrary.IsExternal()) return;
        TcExternalScriptLibrary* instance =
            aLibrary.IsExternal() ? ExternalLibrary(aLibrary.Name()) : nullptr;
        if (!aLibrary.fCompile && !instance) return;
        auto registry = std::make_unique<pascal::Registry>();
        RunLibraryStep(aLibrary, [&] {
            if (aLibrary.fCompile)
                aLibrary.fCompile(*this, *registry);
            else
                instance->OnCompileImport(*this, *registry);
        });
        result.push_back(registry.get());
        fImportRegistries.push_back(std::move(registry));
    };
    for (const std::string& key : keys) {
        GlobalScriptLibraries().ForEachWithKey(key, import);
        fScriptLibraries.ForEachWithKey(key, import);
    }
    fImports = result;
    return result;
}

void TcScript::DoExecImport() {
    auto execute = [&](const TcScriptLibrary& aLibrary) {
        if (!aLibrary.AppliesTo(*this)) return;
        if (aLibrary.fExecute) {
            RunLibraryStep(aLibrary, [&] { aLibrary.fExecute(*this, *fExecuter); });
        } else if (aLibrary.IsExternal()) {
            if (TcExternalScriptLibrary* instance = ExternalLibrary(aLibrary.Name()))
                RunLibraryStep(aLibrary, [&] { instance->OnExecuteImport(*fExecuter); });
        }
    };
    GlobalScriptLibraries().ForEach(execute);
    fScriptLibraries.ForEach(execute);
}

TcExternalScriptLibrary* TcScript::ExternalLibrary(std::string_view aLibraryName) const {
    for (const auto& [name, instance] : fExternalLibraries)
        if (SameText(name, aLibraryName)) return instance.get();
    return nullptr;
}

void TcScript::ClearExternalLibraries() {
    fExternalLibraries.clear();
}

void TcScript::DoGetUnitScript(std::string& aUnitIdentifier, TStringList& aScript, std::string& aScriptType) {
    if (!OnGetUnitScript)
        RaiseInternalError("TcScript.DoGetUnitScript", "Cannot get script, no handler defined");
    OnGetUnitScript(this, aUnitIdentifier, aScript, aScriptType);
}

bool TcScript::DoNeedFile(const std::string& aName, std::string& aUnitName, std::string& aText) {
    std::string name = aName;
    // Names are relative to the folder of the including script unless they
    // start with "@" or "\".
    std::string including = fIdentifier;
    std::replace(including.begin(), including.end(), '/', '\\');
    size_t slash = including.find_last_of('\\');
    if (!name.empty() && name[0] != '@' && name[0] != '\\' && slash != std::string::npos)
        name = including.substr(0, slash + 1) + name;
    TStringList lines;
    std::string scriptType;
    DoGetUnitScript(name, lines, scriptType);
    aUnitName = name;
    if (GetUnit(name, scriptType)) {
        aText.clear(); // every unit is compiled once per program
        return true;
    }
    auto unit = CreateUnit(lines.Text(), name, scriptType);
    TcScriptUnit* added = unit.get();
    fUnits.push_back(std::move(unit));
    aText = added->GetScript();
    return true;
}

void TcScript::Compile(const std::string& aScript, std::string_view aScriptType, bool aDoNotInitExec) {
    fFirstExecution = true;
    fExecuter.reset();
    ClearExternalLibraries();
    ClearUnits();
    fCompiledCode.clear();
    fMessages.clear();
    fPendingMessages.clear();
    fCompilerMessages.clear();
    auto main = CreateUnit(aScript, fIdentifier, aScriptType);
    fMainUnit = main.get();
    fUnits.push_back(std::move(main));
    std::string text = fMainUnit->GetScript();

    pascal::CompileOptions options;
    options.mainUnit = fIdentifier.empty() ? "Main" : fIdentifier;
    for (int i = 0; i < fDefines.Count(); ++i)
        options.defines.insert(fDefines[i]);
    options.include = [this](const std::string& aName, std::string& aUnitName, std::string& aText) {
        return DoNeedFile(aName, aUnitName, aText);
    };
    options.unitSource = [this](const std::string& aName, std::string& aText) {
        std::string unitName;
        return DoNeedFile(aName, unitName, aText);
    };
    options.registries = DoCompImport();
    options.debugInfo = gScriptDebugInfo && !aDoNotInitExec;
    fDebugInfo = options.debugInfo;
    options.verify = [this](const pascal::ProcInfo& aProc, std::string& aError) {
        bool error = false;
        try {
            DoVerifyProc(aProc, error);
        } catch (const std::exception& e) {
            aError = e.what();
            return false;
        }
        if (error && aError.empty()) aError = "Procedure " + aProc.name + " refused.";
        return !error;
    };
    if (gScriptDebugInfo) InitDebug(!aDoNotInitExec);
    BeforeCompile();

    TcScriptDebugger* debugger = GetScriptDebugger();
    if (debugger) options.symbols = &debugger->SymbolSink();
    pascal::Compiler compiler;
    pascal::Module module;
    bool ok = compiler.Compile(text, options, module);
    if (debugger) debugger->LoadFromCompiler();
    fMessages = compiler.Messages();
    for (auto& m : fMessages) {
        // Rows of the author's text, not of the preprocessed one.
        if (TcScriptUnit* unit = GetUnit(m.unit)) {
            int32_t row = unit->TranslateLineFromCodeToScript(static_cast<int32_t>(m.row));
            if (unit == fMainUnit) row -= fMainScriptLineOffset;
            m.row = static_cast<uint32_t>(std::max(row, 0));
        }
        fCompilerMessages += m.Full() + "\r\n";
    }
    for (auto& m : fPendingMessages) {
        if (m.kind == pascal::Message::Kind::Error) ok = false;
        fCompilerMessages += m.Full() + "\r\n";
        fMessages.push_back(std::move(m));
    }
    fPendingMessages.clear();
    if (!ok) RaiseDeveloperError(fCompilerMessages);
    // A declaration a library made that the engine refused fails the compile:
    // the scripts would otherwise miss what the library promised.
    for (const auto& m : fMessages)
        if (m.text.rfind("Invalid declaration ", 0) == 0) RaiseDeveloperError(m.text);
    fCompiledCode = module.Save();
    if (!aDoNotInitExec) LoadExecuter();
    AfterCompile();
    for (auto& m : fPendingMessages) {
        fCompilerMessages += m.Full() + "\r\n";
        fMessages.push_back(std::move(m));
    }
    fPendingMessages.clear();
    if (gScriptDebugInfo) InitDebug(!aDoNotInitExec);
}

pascal::Arg TcScript::InitHeapVariant(std::string_view aType, void* aAssignToObject) const {
    const pascal::HostClass* cls = fExecuter ? fExecuter->FindClass(aType) : nullptr;
    if (!cls) RaiseDeveloperErrorFmt("%s is not exported.", {std::string(aType)});
    return pascal::Arg::Object(aAssignToObject, cls->Name());
}

void TcScript::FreeList(std::vector<pascal::Arg>*& aParams) noexcept {
    delete aParams;
    aParams = nullptr;
}

void TcScript::AddFunction(pascal::Registry& aCompiler, const std::string& aDecl, pascal::HostFn aFn) {
    aCompiler.AddRoutine(aDecl, std::move(aFn));
}

void TcScript::AddCompilerMessage(pascal::Message::Kind aKind, int32_t aRow, const std::string& aText) {
    pascal::Message m;
    m.kind = aKind;
    m.unit = fMainUnit ? fMainUnit->Identifier() : fIdentifier;
    if (m.unit.empty()) m.unit = "Main";
    m.row = static_cast<uint32_t>(std::max(aRow, 0));
    m.text = aText;
    fPendingMessages.push_back(std::move(m));
}

void TcScript::LoadExecuter() {
    fExecuter = std::make_unique<pascal::Executer>(fImports);
    fExecuter->SetExternalResolver([](const pascal::ImportRef& aImport) {
        return BindExternalRoutine(GlobalScriptLibraries(), aImport);
    });
    if (!fExecuter->LoadBytes(fCompiledCode)) {
        std::string text = RunTimeErrorText();
        fExecuter.reset();
        RaiseDeveloperError(text);
    }
    if (fDebugger && fDebugInfo) fDebugger->Attach(*fExecuter);
    DoExecImport();
}

bool TcScript::HasProcedure(std::string_view aName) const {
    return fExecuter && fExecuter->HasProcedure(UpperCase(aName));
}

void TcScript::GetMethods(TStringList& aList) const {
    if (!fExecuter) return;
    for (const auto& name : fExecuter->Procedures())
        if (name != "!MAIN") aList.Add(name);
}

bool TcScript::SetVarToInstance(std::string_view aVarName, void* aInstance) {
    return fExecuter && fExecuter->SetVarToInstance(aVarName, aInstance);
}

TcScriptUnit* TcScript::GetUnit(std::string_view aIdentifier, std::string_view aScriptType) const {
    for (const auto& unit : fUnits)
        if (SameText(unit->Identifier(), aIdentifier) &&
            (aScriptType.empty() || unit->ViewType() == aScriptType))
            return unit.get();
    return nullptr;
}

std::string TcScript::GetCompilerMessages() const {
    return fCompilerMessages;
}

bool TcScript::HasRunTimeError() const {
    return fExecuter && fExecuter->LastError() != pascal::ErrorCode::None;
}

std::string TcScript::RunTimeErrorPosition() const {
    if (!fExecuter) return {};
    const pascal::ErrorPosition& position = fExecuter->LastErrorPosition();
    if (position.unit.empty() && position.row == 0) return {};
    int64_t row = position.row;
    if (TcScriptUnit* unit = GetUnit(position.unit)) {
        row = unit->TranslateLineFromCodeToScript(static_cast<int32_t>(position.row));
        if (unit == fMainUnit) row -= fMainScriptLineOffset;
    }
    return Format(" at %d:%d in %s", {row, static_cast<int64_t>(position.col), FileNameOnly(position.unit)});
}

std::string TcScript::RunTimeErrorText() const {
    if (!fExecuter) return {};
    std::string text = fExecuter->LastErrorMessage() + RunTimeErrorPosition();
    if (const Exception* e = fExecuter->LastExceptionObject())
        if (e->Message() != fExecuter->LastErrorMessage()) text += ": " + e->Message();
    return text;
}

void TcScript::InitVariables() {
    auto init = [&](const TcScriptLibrary& aLibrary) {
        if (aLibrary.fInitVariables) RunLibraryStep(aLibrary, [&] { aLibrary.fInitVariables(*this); });
    };
    GlobalScriptLibraries().ForEach(init);
    fScriptLibraries.ForEach(init);
}

void TcScript::DoBeforeExecute() {
    if (OnBeforeExecute) OnBeforeExecute(this);
}

void TcScript::DoAfterExecute() {
    if (OnAfterExecute) OnAfterExecute(this);
}

void TcScript::DoVerifyProc(const pascal::ProcInfo& aProc, bool& aError) {
    if (OnVerify) OnVerify(this, aProc, aError);
}

void TcScript::CallProcedureIfExists(std::string_view aName) {
    if (HasProcedure(aName)) {
        std::vector<pascal::Arg> none;
        RunProcedure(aName, &none);
    }
}

void TcScript::RunProcedure(std::string_view aName, std::vector<pascal::Arg>* aParams, pascal::Arg* aResult) {
    if (!HasProcedure(aName)) RaiseDeveloperErrorFmt("Method %s not found in script.", {aName});
    TRunDepth depth;
    TcScript* outerScript = RunningScript;
    RunningScript = this;
    struct TRestore {
        TcScript* Value;
        ~TRestore() { RunningScript = Value; }
    } restore{outerScript};
    if (fFirstExecution) {
        fFirstExecution = false;
        InitVariables();
    }
    ClearLastException();
    // Each external library's instance holds its lock for the whole run.
    size_t locked = 0;
    struct TUnlock {
        TcScript* Script;
        size_t& Count;
        ~TUnlock() {
            for (size_t i = Count; i-- > 0;)
                Script->fExternalLibraries[i].second->DoneExecution();
        }
    } unlock{this, locked};
    for (; locked < fExternalLibraries.size(); ++locked)
        fExternalLibraries[locked].second->InitExecution();
    DoBeforeExecute();
    std::vector<pascal::Arg> none;
    bool ok;
    try {
        ok = fExecuter->Run(UpperCase(aName), aParams ? *aParams : none, aResult);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        try {
            AfterRunFailed(aName);
        } catch (...) {
            DoAfterExecute();
            throw;
        }
    }
    DoAfterExecute();
}

void TcScript::AfterRunFailed(std::string_view aName) {
    std::string name(aName);
    if (fExecuter->LastError() == pascal::ErrorCode::None)
        RaiseDeveloperErrorFmt("%s: %s: the run failed.", {fIdentifier, name});
    // A bound routine's silent abort (a warning answered with the abort
    // answer, a field error without message) stays silent for the caller.
    if (std::exception_ptr last = fExecuter->LastException()) {
        try {
            std::rethrow_exception(last);
        } catch (const EAbort&) {
            throw EAbort();
        } catch (...) {
        }
    }
    if (!HasLastException()) {
        // The error arose inside the engine or in code outside the family.
        std::string text = RunTimeErrorText();
        if (text.rfind("Operation aborted", 0) == 0 || text.rfind("Exception: Operation aborted", 0) == 0)
            throw EAbort();
        RaiseDeveloperErrorFmt("%s: %s: %s", {fIdentifier, name, text});
    }
    std::string position = Format("\r\n(%s: %s: %s)", {fIdentifier, name, RunTimeErrorPosition()});
    bool outermost = ScriptRunDepth == 1;
    // Raised anew, an exception leaves its copy in the thread's store again,
    // so the caller can raise it once more; in the outermost run a subclass
    // keeps its own class instead.
    try {
        ReraiseLastException();
    } catch (EDeveloper& e) {
        if (outermost && typeid(e) != typeid(EDeveloper)) {
            e.SetMessage(e.Message() + position);
            throw;
        }
        throw EDeveloper(e.Message() + position);
    } catch (EInternal& e) {
        if (outermost && typeid(e) != typeid(EInternal)) {
            e.SetMessage(e.Message() + position);
            throw;
        }
        throw EInternal(e.Message() + position);
    } catch (EUser& e) {
        if (outermost && typeid(e) != typeid(EUser)) throw;
        throw EUser(e.Message());
    }
    // A record without a copy: report what the engine knows.
    RaiseDeveloperErrorFmt("%s: %s: %s", {fIdentifier, name, RunTimeErrorText()});
}

void TcScript::RequireLibrary(std::string_view aLibraryName) {
    TcScriptLibrary* library = fScriptLibraries.HasLibrary(aLibraryName);
    if (!library) library = GlobalScriptLibraries().HasLibrary(aLibraryName);
    try {
        if (!library)
            library = GlobalScriptLibraries().LoadExternalLibrary(ExternalLibraryFileName(aLibraryName));
        if (library->IsExternal() && !ExternalLibrary(library->Name()))
            fExternalLibraries.emplace_back(library->Name(), library->fExternalScriptLibraryClass());
    } catch (const std::exception& e) {
        RaiseDeveloperErrorFmt("Library %s is not loaded (%s).", {aLibraryName, std::string(e.what())});
    }
}

void TcScript::GetCompiledData(TStream& aStream) const {
    if (fCompiledCode.empty()) return;
    aStream.WriteInt32(kCompiledStreamVersion);
    TStringList libraries;
    for (const auto& unit : fUnits)
        libraries.AddStrings(unit->RequiredLibraries());
    WriteStringlistToStream(aStream, libraries);
    // The code goes byte for byte: a stream string without a preamble.
    aStream.WriteInt32(static_cast<int32_t>(fCompiledCode.size()));
    aStream.WriteBuffer(fCompiledCode.data(), fCompiledCode.size());
}

void TcScript::SetCompiledData(TStream& aStream) {
    fDebugInfo = false;
    ClearUnits();
    fFirstExecution = true;
    fExecuter.reset();
    fCompiledCode.clear();
    if (aStream.Remaining() < 4) RaiseUserError("Error reading stream");
    int32_t version = aStream.ReadInt32();
    if (version != kCompiledStreamVersion)
        RaiseDeveloperErrorFmt("Invalid TcScript compiled stream version (%d found, %d supported).",
                               {version, kCompiledStreamVersion});
    TStringList libraries;
    ReadStringlistFromStream(aStream, libraries);
    if (aStream.Remaining() < 4) RaiseUserError("Error reading stream");
    int32_t size = aStream.ReadInt32();
    if (size < 0 || size > aStream.Remaining()) RaiseUserError("Error reading stream");
    std::string code(static_cast<size_t>(size), '\0');
    if (size > 0) aStream.ReadBuffer(code.data(), code.size());
    for (int i = 0; i < libraries.Count(); ++i)
        RequireLibrary(libraries[i]);
    fCompiledCode = std::move(code);
    try {
        DoCompImport();
        LoadExecuter();
    } catch (...) {
        fCompiledCode.clear();
        throw;
    }
}

} // namespace vor
