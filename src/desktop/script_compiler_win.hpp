// The window-side script compiler of the desktop client: every script the
// client compiles is one of these (installed as the script compiler class).
// It adds what only the desktop has (input dialogs, file and folder
// prompts, the clipboard) and connects running scripts to open script
// editors: each unit is attached to the editor that shows it, the editor's
// breakpoints are applied before every run, a pause shows its line there,
// and while paused the window messages are handled one at a time so that the
// editor stays usable.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script_watches.hpp"

namespace vor {

class TcBaseDBHandler;
class TfScriptEditor;

//! Set by the main window's break command: the running script stops at its next line.
extern std::atomic<bool> gScriptBreakRequested;

class TVorlaneScriptUnitWin : public TVorlaneScriptUnit {
public:
    using TVorlaneScriptUnit::TVorlaneScriptUnit;
    void UpdateBreakPoints() override;
    //! The engine's step, then the linked form is usable again (Resume also raises it).
    void StepOver() override;
    void StepInto() override;
    void Resume() override;
    //! Stops the run; the linked form is usable again, and when its transaction holds
    //! changes the user may roll them back ("Rollback form transaction?").
    void Reset() override;
    //! The handler of the form whose script this is, or null.
    TcBaseDBHandler* LinkedHandler() const;
    //! While paused the linked form takes no input: its data stays as the script sees it.
    void DisableLinkedForm();
    void EnableLinkedForm();
    void BringLinkedFormToFront();
    //! Re-applies the breakpoints of every unit of its script.
    void ReInitBreakPoints();
    //! The unit forgets its editor.
    void ScriptEditorClosed() noexcept { fScriptEditor = nullptr; }
    TfScriptEditor* ScriptEditor() const noexcept { return fScriptEditor; }
    void SetScriptEditor(TfScriptEditor* aEditor) noexcept { fScriptEditor = aEditor; }
    TcScriptBreakPoints& GetBreakPoints() noexcept { return fBreakPoints; }

private:
    TfScriptEditor* fScriptEditor = nullptr;
    TcScriptBreakPoints fBreakPoints;
};

class TVorlaneScriptCompilerWin : public TVorlaneScriptCompiler {
public:
    TVorlaneScriptCompilerWin();
    ~TVorlaneScriptCompilerWin() override;
    //! Clears the engine's breakpoints and sets each unit's editor breakpoints at their code lines.
    void ApplyBreakPoints();
    //! The script procedure aMethodIdentifier runs, with the command's data as a TStream,
    //! each time the message server sends command aCommandNr (after those registered before).
    void RegisterCEHandler(int32_t aCommandNr, const std::string& aMethodIdentifier);

protected:
    void DoBeforeExecute() override;
    void DoAfterExecute() override;
    void BeforeDebugStep() override;
    void InitDebug(bool aInitExec) override;
    void InitVariables() override;
    void OnCompileImport_Vorlane(pascal::Registry& aCompiler) override;
    std::unique_ptr<TcScriptUnit> CreateUnit(std::string_view aScript, std::string_view aIdentifier,
                                             std::string_view aViewType) override;

private:
    //! The routines that reach the session (script_routines_win.cpp).
    void DeclareDesktopRoutines(pascal::Registry& aCompiler);
    void DispatchCECommand(const void* aSender, int32_t aEvent, bool& aHandled);
    void ShowDebugLine(const std::string& aUnitName, bool aPaused, int aCol, int aRow);
    template <class F> void ForEachEditorUnit(F&& aVisit);

    int64_t fLastProcessMessages = 0;
    TVorlaneScriptUnitWin* fLastUnit = nullptr;
    //! The message-server command handlers: script procedure, command number.
    std::vector<std::pair<std::string, int32_t>> fCEScriptHandlers;
    bool fCEListening = false;
};

//! Installs `TVorlaneScriptCompilerWin` as the script compiler class.
void RegisterDesktopScriptCompiler();

} // namespace vor
