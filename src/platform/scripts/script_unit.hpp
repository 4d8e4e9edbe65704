// One unit of a compiled script: the main text or an included one. Before the
// engine sees a unit's text, the unit's own small preprocessor removes the
// `{$CACHE-}` line (the unit's compiled code must not be cached) and the
// stand-alone `USES` directive (the external script libraries the unit
// needs), and keeps a map from the lines the engine compiles back to the
// lines the author wrote. Conditional directives stay for the engine; the
// preprocessor only follows them to know whether a `USES` lies in an
// excluded block.
#pragma once

#include <string>
#include <string_view>

#include "core/lists.hpp"
#include "core/strings.hpp"
#include "pascal/executer.hpp"

namespace vor {

class TcScript;

class TcScriptUnit {
public:
    TcScriptUnit(TcScript* aScriptCompiler, std::string_view aScript, std::string_view aIdentifier,
                 std::string_view aViewType);
    virtual ~TcScriptUnit() = default;
    TcScriptUnit(const TcScriptUnit&) = delete;
    TcScriptUnit& operator=(const TcScriptUnit&) = delete;

    //! The preprocessed text; the preprocessor runs once, then the unit's
    //! libraries are required from its script.
    std::string GetScript();
    //! Entry aLine of the line map, 0 outside it.
    int32_t TranslateLineFromCodeToScript(int32_t aLine);
    //! The code line that comes from author line aLine (the main unit first
    //! adds the script's line offset); 0 when none does.
    int32_t TranslateLineFromScriptToCode(int32_t aLine);
    TcIntegerList& GetCodeToScriptLines();

    //! Debugger steps: the script's BeforeDebugStep, then the engine's step.
    //! They need a script compiled while gScriptDebugInfo was on.
    virtual void StepOver();
    virtual void StepInto();
    virtual void Resume();
    virtual void Reset();
    //! Copies an editor's breakpoints into the unit; nothing here.
    virtual void UpdateBreakPoints() {}

    const std::string& Identifier() const noexcept { return fIdentifier; }
    //! The script the unit belongs to.
    TcScript* ScriptCompiler() const noexcept { return fScriptCompiler; }
    const std::string& ViewType() const noexcept { return fViewType; }
    bool StoreCompiledInCache() const noexcept { return fStoreCompiledInCache; }
    const TStringList& RequiredLibraries() const noexcept { return fRequiredLibraries; }
    bool Preparsed() const noexcept { return fPreparsed; }

protected:
    virtual void Preparse();

private:
    pascal::Executer& Debugger();

    std::string fIdentifier;
    std::string fViewType;
    TcIntegerList fCodeToScriptLines;
    bool fStoreCompiledInCache = true;
    TStringList fRequiredLibraries;
    bool fPreparsed = false;
    bool fLineMapMade = false;
    TStringList fScript;
    TcScript* fScriptCompiler;
};

} // namespace vor
