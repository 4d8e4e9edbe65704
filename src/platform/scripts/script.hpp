// The platform's wrapper around the script engine. A `TcScript` owns one
// compiler run and one executer, the units that make up its program, and its
// own list of script libraries next to the process-wide one. It compiles a
// text (or loads compiled code), runs procedures by name, turns engine
// failures into the system's own exceptions with a position in the author's
// lines, and writes and reads its compiled code as a versioned stream.
//
// Script libraries: each is a named set of host declarations (an engine
// registry) with a priority key; the compiler sees the process-wide
// libraries first, then the script's own, each list in key order. A
// library may set up script variables before the first run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams.hpp"
#include "core/strings.hpp"
#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"
#include "pascal/host.hpp"
#include "platform/scripts/script_unit.hpp"

namespace vor {

class TcScript;

//! One script library: its declarations and its variable set-up.
struct TcScriptLibrary {
    std::string Name;
    std::string Key; //!< priority key, "%.4d%.3d" of priority and registration number
    std::unique_ptr<pascal::Registry> Registry;
    std::function<void(TcScript& aScript)> InitVariables;
};

class TcScriptLibraries {
public:
    TcScriptLibraries() = default;
    TcScriptLibraries(const TcScriptLibraries&) = delete;
    TcScriptLibraries& operator=(const TcScriptLibraries&) = delete;

    //! Registers a library; aDeclare fills its registry. A name already
    //! registered is replaced.
    void RegisterLibrary(std::string_view aName, int aPriority,
                         const std::function<void(pascal::Registry&)>& aDeclare,
                         std::function<void(TcScript&)> aInitVariables = {});
    bool HasLibrary(std::string_view aName) const;
    void DeleteLibrary(std::string_view aName);
    //! The registries in key order, for a compile or an executer.
    std::vector<const pascal::Registry*> Registries() const;
    void InitVariables(TcScript& aScript) const;

private:
    mutable std::shared_mutex fLock;
    std::vector<std::unique_ptr<TcScriptLibrary>> fLibraries; // sorted by key
    int fCount = 0;
};

//! The libraries every script sees; the base library "IFPS" is registered on first use.
TcScriptLibraries& GlobalScriptLibraries();

//! The process-wide debug switch of the script layer.
extern std::atomic<bool> gScriptDebugInfo;

class TcScript {
public:
    using TNotifyEvent = std::function<void(TcScript* aSender)>;
    //! (compiler, var unit identifier, script lines, var script type).
    using TGetUnitScriptEvent = std::function<void(TcScript* aScriptCompiler, std::string& aUnitIdentifier,
                                                   TStringList& aScript, std::string& aScriptType)>;
    using TVerifyEvent = std::function<void(TcScript* aSender, const pascal::ProcInfo& aProc, bool& aError)>;

    TcScript();
    virtual ~TcScript();
    TcScript(const TcScript&) = delete;
    TcScript& operator=(const TcScript&) = delete;

    //! Replaces the program by aScript and compiles it; `EDeveloper` with
    //! the compiler messages on failure. aDoNotInitExec compiles without
    //! loading the code into the executer (only the compiled code is wanted).
    void Compile(const std::string& aScript, std::string_view aScriptType, bool aDoNotInitExec = false);
    bool HasProcedure(std::string_view aName) const;
    //! Runs one procedure (aParams may be null); see the source for how a
    //! failure comes back to the caller.
    void RunProcedure(std::string_view aName, std::vector<pascal::Arg>* aParams = nullptr,
                      pascal::Arg* aResult = nullptr);
    void CallProcedureIfExists(std::string_view aName);
    void GetMethods(TStringList& aList) const;
    bool SetVarToInstance(std::string_view aVarName, void* aInstance);
    TcScriptUnit* GetUnit(std::string_view aIdentifier, std::string_view aScriptType = {}) const;

    std::string GetCompilerMessages() const;
    bool HasRunTimeError() const;
    std::string RunTimeErrorPosition() const;
    std::string RunTimeErrorText() const;
    pascal::Executer* GetScriptExecuter() noexcept { return fExecuter.get(); }

    //! Version 2, the required libraries of every unit, the compiled code;
    //! nothing when nothing is compiled.
    void GetCompiledData(TStream& aStream) const;
    void SetCompiledData(TStream& aStream);
    bool HasCompiledCode() const noexcept { return !fCompiledCode.empty(); }

    //! Makes a library available: registered ones are used as they are.
    void RequireLibrary(std::string_view aLibraryName);
    void ClearUnits();

    const std::string& Identifier() const noexcept { return fIdentifier; }
    void SetIdentifier(std::string_view aIdentifier) { fIdentifier = aIdentifier; }
    int32_t MainScriptLineOffset() const noexcept { return fMainScriptLineOffset; }
    void SetMainScriptLineOffset(int32_t aOffset) noexcept { fMainScriptLineOffset = aOffset; }
    TcScriptUnit* MainUnit() const noexcept { return fMainUnit; }
    const std::vector<std::unique_ptr<TcScriptUnit>>& Units() const noexcept { return fUnits; }
    //! Compiler defines, upper case.
    const TStringList& Defines() const noexcept { return fDefines; }
    void AddDefine(std::string_view aName);
    TcScriptLibraries& ScriptLibraries() noexcept { return fScriptLibraries; }

    TNotifyEvent OnBeforeExecute;
    TNotifyEvent OnAfterExecute;
    TVerifyEvent OnVerify;
    TGetUnitScriptEvent OnGetUnitScript;

protected:
    virtual void DoBeforeExecute();
    virtual void DoAfterExecute();
    virtual void DoVerifyProc(const pascal::ProcInfo& aProc, bool& aError);
    virtual void InitDebug(bool aInitExec) { (void)aInitExec; }
    virtual void AfterCompile() {}
    virtual void BeforeCompile() {}
    virtual void InitVariables();
    //! A new unit; subclasses make their own kind.
    virtual std::unique_ptr<TcScriptUnit> CreateUnit(std::string_view aScript, std::string_view aIdentifier,
                                                     std::string_view aViewType);
    void DoGetUnitScript(std::string& aUnitIdentifier, TStringList& aScript, std::string& aScriptType);

private:
    bool DoNeedFile(const std::string& aName, std::string& aUnitName, std::string& aText);
    std::vector<const pascal::Registry*> AllRegistries() const;
    void LoadExecuter();
    [[noreturn]] void AfterRunFailed(std::string_view aName);

    std::string fIdentifier;
    std::unique_ptr<pascal::Executer> fExecuter;
    std::vector<pascal::Message> fMessages;
    std::string fCompilerMessages;
    std::string fCompiledCode; //!< the engine's module bytes
    bool fFirstExecution = true;
    std::vector<std::unique_ptr<TcScriptUnit>> fUnits;
    TcScriptUnit* fMainUnit = nullptr;
    int32_t fMainScriptLineOffset = 0;
    TcScriptLibraries fScriptLibraries;
    TStringList fDefines;
};

} // namespace vor
