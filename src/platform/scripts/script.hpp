// The platform's wrapper around the script engine. A `TcScript` owns one
// compiler run and one executer, the units that make up its program, and its
// own list of script libraries next to the process-wide one. It compiles a
// text (or loads compiled code), runs procedures by name, turns engine
// failures into the system's own exceptions with a position in the author's
// lines, and writes and reads its compiled code as a versioned stream.
//
// Script libraries (script_libraries.hpp) give the script its classes and
// routines: before a compile or a load the script gathers their
// declarations by key, process-wide before its own for each key.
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
#include "platform/scripts/script_libraries.hpp"
#include "platform/scripts/script_unit.hpp"

namespace vor {

//! The process-wide debug switch of the script layer.
extern std::atomic<bool> gScriptDebugInfo;

class TcScriptDebugger;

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
    //! An object as a value of the exported class aType, for a parameter
    //! list of RunProcedure; "%s is not exported." when no library of the
    //! loaded program declares that class.
    pascal::Arg InitHeapVariant(std::string_view aType, void* aAssignToObject = nullptr) const;
    //! Frees a parameter list made for RunProcedure (and clears the pointer).
    static void FreeList(std::vector<pascal::Arg>*& aParams) noexcept;
    //! Declares one routine during a compile-time import. A declaration the
    //! engine refuses fails the compile that imports it with "Invalid
    //! declaration " and the declaration.
    static void AddFunction(pascal::Registry& aCompiler, const std::string& aDecl, pascal::HostFn aFn = {});
    TcScriptUnit* GetUnit(std::string_view aIdentifier, std::string_view aScriptType = {}) const;

    std::string GetCompilerMessages() const;
    bool HasRunTimeError() const;
    std::string RunTimeErrorPosition() const;
    std::string RunTimeErrorText() const;
    pascal::Executer* GetScriptExecuter() noexcept { return fExecuter.get(); }
    //! The executer as debugger: null unless compiled with debug information.
    pascal::Executer* GetDebugCompExec() noexcept { return fDebugInfo ? fExecuter.get() : nullptr; }
    //! The debugger engine with the symbol table of the compiles; made on
    //! first use while the debug switch is on, else null.
    TcScriptDebugger* GetScriptDebugger();
    //! Run by the units' debugger steps before they act.
    virtual void BeforeDebugStep() {}

    //! Version 2, the required libraries of every unit, the compiled code;
    //! nothing when nothing is compiled.
    void GetCompiledData(TStream& aStream) const;
    void SetCompiledData(TStream& aStream);
    bool HasCompiledCode() const noexcept { return !fCompiledCode.empty(); }

    //! Makes a library available: an unregistered one is loaded from its
    //! file; an external one gets an instance for this script.
    void RequireLibrary(std::string_view aLibraryName);
    //! This script's instance of an external library, or null.
    TcExternalScriptLibrary* ExternalLibrary(std::string_view aLibraryName) const;
    //! Whether the script holds an instance of any external library.
    bool HasExternalLibraries() const noexcept { return !fExternalLibraries.empty(); }
    //! The script whose procedure runs on this thread, or null.
    static TcScript* Running() noexcept;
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
    //! The next run binds the script's variables again, as the first run
    //! after a compile or load does.
    void ReinitializeVariables() noexcept { fFirstExecution = true; }

    TNotifyEvent OnBeforeExecute;
    TNotifyEvent OnAfterExecute;
    TVerifyEvent OnVerify;
    TGetUnitScriptEvent OnGetUnitScript;

protected:
    virtual void DoBeforeExecute();
    virtual void DoAfterExecute();
    virtual void DoVerifyProc(const pascal::ProcInfo& aProc, bool& aError);
    virtual void InitDebug(bool aInitExec) { (void)aInitExec; }
    //! Makes the debugger engine (the window side makes its own kind).
    virtual std::unique_ptr<TcScriptDebugger> CreateCompExec();
    virtual void AfterCompile() {}
    virtual void BeforeCompile() {}
    virtual void InitVariables();
    //! A new unit; subclasses make their own kind.
    virtual std::unique_ptr<TcScriptUnit> CreateUnit(std::string_view aScript, std::string_view aIdentifier,
                                                     std::string_view aViewType);
    void DoGetUnitScript(std::string& aUnitIdentifier, TStringList& aScript, std::string& aScriptType);
    //! A message of the script's own checks at row aRow of the main unit's
    //! author text. Added while compiling (from `DoVerifyProc`), an error
    //! fails the compile; added in `AfterCompile`, it joins the messages.
    void AddCompilerMessage(pascal::Message::Kind aKind, int32_t aRow, const std::string& aText);

private:
    bool DoNeedFile(const std::string& aName, std::string& aUnitName, std::string& aText);
    //! Runs the compile-time steps of every library in key order and gives
    //! the registries a compile or an executer uses.
    std::vector<const pascal::Registry*> DoCompImport();
    void DoExecImport();
    void ClearExternalLibraries();
    void LoadExecuter();
    [[noreturn]] void AfterRunFailed(std::string_view aName);

    std::string fIdentifier;
    std::unique_ptr<pascal::Executer> fExecuter;
    std::unique_ptr<TcScriptDebugger> fDebugger;
    std::vector<pascal::Message> fMessages;
    std::vector<pascal::Message> fPendingMessages; //!< of the script's own checks, rows already translated
    std::string fCompilerMessages;
    std::string fCompiledCode; //!< the engine's module bytes
    bool fFirstExecution = true;
    bool fDebugInfo = false; //!< the loaded code carries line events for the debugger
    std::vector<std::unique_ptr<TcScriptUnit>> fUnits;
    TcScriptUnit* fMainUnit = nullptr;
    int32_t fMainScriptLineOffset = 0;
    TcScriptLibraries fScriptLibraries;
    TStringList fDefines;
    //! Name of an external library -> this script's instance of it.
    std::vector<std::pair<std::string, std::unique_ptr<TcExternalScriptLibrary>>> fExternalLibraries;
    //! What the compile-time steps declared for this script.
    std::vector<std::unique_ptr<pascal::Registry>> fImportRegistries;
    std::vector<const pascal::Registry*> fImports;
};

} // namespace vor
