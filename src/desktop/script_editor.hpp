// The script editor window: the view script and the code script of one
// script source on the desktop's one syntax editor, saved through the
// source's callback, compiled with the messages at their lines, and debugged
// in place: breakpoints in the margin, the execution point, stepping,
// watches, run to cursor. Navigation (jump to, go to line, handler jumps),
// completion and parameter hints from the compile's symbol table, search and
// replace, and the help page of the view's definition attributes.
//
// Tools open an editor with `TfScriptEditor::Open` on a `TcScriptEditorSource`
// (one window per identifier; a second open raises the first). Running
// scripts reach open editors through the window-side script compiler
// (script_compiler_win.hpp), which asks `IsCurrentView`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/base_windows.hpp"
#include "desktop/syntax_editor.hpp"
#include "platform/scripts/script_debugger.hpp"
#include "platform/scripts/script_watches.hpp"
#include "platform/views/rule_types.hpp"

class QAction;
class QLabel;
class QMenu;
class QsciMacro;
class QPrinter;
class QTabWidget;

namespace vor {

class TcDef;
class TcRuleTypeCodeImplementation;
class TcScript;
class TcScriptUnit;
class TcSyntaxEditor;
class TmVirtualListbox;
class TmVirtualListBoxLine;

enum TScriptEditorPageType { septView = 0, septCode = 1 };

//! What an editor edits and how it stores it.
struct TcScriptEditorSource {
    std::string Identifier; //!< the node's identifier: debugging and the settings file go by it
    std::string Name;       //!< the title
    std::string ViewType;   //!< "FORM", "LIBR", …
    bool HasViewScript = false;
    bool FocusViewScript = false;
    bool IsGenerated = false; //!< both editors open read-only
    std::string ViewScript;
    std::string CodeScript;
    TSyntax ViewSyntax = TSyntax::synNone; //!< the view page's highlighter
    TSyntax CodeSyntax = TSyntax::synPascal;
    //! Lines compiled in front of the code (the tree's include list), top first.
    std::vector<std::string> IncludeLines;
    //! Stores both scripts; raises to refuse.
    std::function<void(const std::string& aViewScript, const std::string& aCodeScript)> OnSave;
    //! A script to compile the code with; the registered compiler class when not set.
    std::function<std::unique_ptr<TcScript>()> PrepareForCompile;
    //! The view's parsed definition for the help page (null: none).
    std::function<const TcDef*()> ViewDef;
    //! Folder of the settings files (breakpoints, watches); empty: none kept.
    std::string SettingsFolder;
    //! Called once when the window closes, after its closing save.
    std::function<void()> OnClosed;
    //! Shows the view's preview, replacing one the source has open (null: no preview).
    std::function<void()> ShowPreview;
    //! A generated script taken over for hand editing: its generated flag cleared in storage.
    std::function<void()> OnOverruleGenerated;
    //! The view script's jump entries ("name (kind)", line index) for the view page.
    std::function<std::vector<std::pair<std::string, int>>(const std::string& aViewScript)> ViewJumpEntries;
    //! The template lists of the two editors (see `TcScriptTemplates`).
    std::string ViewTemplates, CodeTemplates;
    //! The classic look of the code editors: written handlers in its capitals and indents.
    bool ClassicLook = false;
};

//! The templates of one editor: each entry starts with a line "[name]" (or
//! "[name | description]"); the lines up to the next entry are its text, in
//! which a "|" marks where the caret goes.
struct TcScriptTemplates {
    struct TEntry {
        std::string Name, Description, Text;
    };
    std::vector<TEntry> Entries;
    static TcScriptTemplates Parse(const std::string& aText);
    //! The entries whose name begins with aPrefix (case ignored), exact matches first.
    std::vector<const TEntry*> Matching(const std::string& aPrefix) const;
};

class TfScriptEditor : public TfBase {
public:
    //! Opens (or raises) the editor of aSource.Identifier: inside the main window's MDI area
    //! when there is one, at aLeftTop (x < 0: at the top, right-aligned).
    static TfScriptEditor* Open(TcScriptEditorSource aSource, QWidget* aOwner = nullptr,
                                TcBaseSession* aSession = nullptr, QPoint aLeftTop = QPoint(-1, -1));
    //! Shows the window (first time) and brings it to the front, inside the MDI area when in one.
    void BringToFront();
    //! The open editors, oldest first.
    static const std::vector<TfScriptEditor*>& OpenEditors();

    TfScriptEditor(TcScriptEditorSource aSource, QWidget* aOwner, TcBaseSession* aSession);
    ~TfScriptEditor() override;
    const char* ClassName() const override { return "TfScriptEditor"; }

    TcSyntaxEditor& ViewEditor() const noexcept { return *fViewEditor; }
    TcSyntaxEditor& CodeEditor() const noexcept { return *fCodeEditor; }
    TcSyntaxEditor& GetCurrentEditor() const;
    //! The view page (septView) and the code page (septCode).
    QTabWidget& Pages() const noexcept { return *fPages; }
    TmVirtualListbox& CodeMessages() const noexcept { return *fCodeMessages; }
    TmVirtualListbox& ViewMessages() const noexcept { return *fViewMessages; }
    QAction* Action(const std::string& aName) const;
    const TcScriptEditorSource& Source() const noexcept { return fSource; }

    //! Stores the scripts (forced, or when modified) and, with aCompile, compiles the code.
    void SaveAndCompile(bool aCompile, bool aForceView, bool aForceCode);
    void SetHighlightLine(int aLine);
    int HighlightLine() const noexcept { return fHighlightLine; }
    //! Reloads scripts that changed elsewhere into editors that are not modified.
    void CheckForUpdatedScripts(const std::string& aViewScript, const std::string& aCodeScript);
    QString GetHelpText() override;

    // ---- debugging (called by the window-side script compiler)
    bool IsCurrentView(const std::string& aViewType, const std::string& aIdentifier);
    //! Attaches a unit; false when the user kept the unsaved script from running.
    bool InitDebug(TcScriptUnit* aUnit, bool aInitExec);
    void DoneDebug(TcScriptUnit* aUnit);
    //! An executed line of aUnit (script line aLine); aPaused: the engine stops there.
    void OnDebugLineInfo(TcScriptUnit* aUnit, int aLine, int aCol, bool& aPaused);
    void OnDebugBeforeExecute();
    void OnDebugAfterExecute();
    void ClearDebugInfo();
    void SetActiveDebugLine(int aLine);
    int ActiveDebugLine() const noexcept { return fActiveDebugLine; }
    TcScriptUnit* ActiveScriptUnit() const noexcept { return fActiveScriptUnit; }
    TcScriptBreakPoints& BreakPoints() noexcept { return fBreakPoints; }
    TcScriptWatches& Watches() noexcept { return fWatches; }
    //! Works out every watch's value and lists them.
    void RefreshWatches();

    // ---- commands (also the actions')
    void ToggleBreakPoint(int aLine);
    void RunScript();
    void RunToCursor();
    void StepOver();
    void StepInto();
    void StepOut();
    void ResetScript();
    void AddWatch(const std::string& aExpression);
    //! The symbol table for completion, compiled from the code when there is none (or aForce).
    TcScriptDebugInfo* RefreshSymbols(bool aForce = false);
    //! Fills the method proposal for the caret of the code editor; false when nothing is offered.
    bool MethodProposal(TcCompletionProposal& aProposal);
    //! The parameter hint at the caret; empty when the caret is in no call.
    std::string ParameterHint();
    //! Jumps between a handler's registration and its routine (aDown: to the routine).
    bool JumpToHandler(bool aDown);
    //! Runs one search or replace in the current editor with the remembered options.
    void DoSearchReplaceText(bool aReplace, bool aBackwards);
    void ShowSearchReplaceDialog(bool aReplace);
    //! The routines of the code as jump-to entries ("Name (procedure)", line index).
    std::vector<std::pair<std::string, int>> JumpToEntries() const;
    void JumpTo();
    void GotoLine();

    // ---- view page, printing and the recorder (script_editor_view.cpp)
    //! Saves and compiles, then shows the view's preview with "FORMPREVIEW" defined.
    void Preview();
    //! Prints the current page's script: the source's identifier on top, page numbers below.
    void PrintTo(QPrinter& aPrinter);
    void Print();
    //! Asks, then makes a generated script editable (false when the developer said no).
    bool OverruleGenerated();
    //! Ctrl+Shift+R: starts or ends recording the current editor's keystrokes.
    void ToggleRecording();
    //! Ctrl+Shift+P: plays the recorded keystrokes back into the current editor.
    void PlayRecording();
    //! The popup menus of the two editors and of the code message list (built on first use).
    enum TPopup { ppView, ppCode, ppWatches };
    QMenu& PopupMenu(TPopup aWhich);
    //! The watch of the selected code message line (-1: none).
    int SelectedWatch() const;

    // ---- writing code (script_editor_code.cpp)
    //! View page: jumps to the frame or page of the current block's identifier (aDown) or to
    //! its dataset; code page: `JumpToHandler`.
    bool JumpInScript(bool aDown);
    //! Ctrl+Shift+C on the view page: writes the handler the caret line names, or inserts a
    //! dataset's field list for a FIELDLIST or FIELDS line.
    void GenerateHandler();
    //! Writes (or finds) the handler procedure of an implementation in the code script.
    void WriteHandler(const TcRuleTypeCodeImplementation& aImplementation, TcRuleTypeContext aContext,
                      const std::string& aIdentifier, const std::string& aMethod);
    //! Ctrl+J: expands the template named left of the caret (a list when several fit).
    bool CompleteTemplate();
    TcScriptTemplates& Templates(bool aCode) noexcept { return aCode ? fCodeTemplates : fViewTemplates; }

    //! The search memory of every script editor of the process.
    struct TSearchMemory {
        bool Backwards = false, CaseSensitive = false, FromCaret = false, SelectionOnly = false,
             WholeWords = false, RegularExpression = false;
        std::string SearchText, SearchHistory, ReplaceText, ReplaceHistory;
    };
    static TSearchMemory& SearchMemory();
    //! Tells the units still attached that their editor goes (the window-side compiler installs it).
    static inline std::function<void(TfScriptEditor&, const std::vector<TcScriptUnit*>&)> OnEditorDestroyed;
    //! Shows a message of the window (a message box unless replaced).
    std::function<void(const std::string& aText)> OnShowMessage;

    // ---- debugging questions and library actions (script_editor_debug.cpp)
    //! Asks a yes/no question of the window (a message box unless replaced).
    std::function<bool(const std::string& aQuestion)> OnConfirm;
    //! Saves and compiles, then the session builds its library rules anew.
    void ReInitLibrary();
    //! The developer picks a script library loaded from a file; it is unloaded.
    void UnloadScriptLibrary();

protected:
    //! Refused while a linked form runs; stores the modified scripts unless the changes
    //! are cancelled (a save that fails keeps the window open).
    bool CloseAllowed() override;
    void WindowClosing() override;
    void Finalize() override;

private:
    void BuildWindow();
    void BuildActions();
    //! The actions of the view page, printing, the recorder, the popups and the watch list.
    void BuildToolActions();
    //! Shows a new window sized to the main window's client area, at aLeftTop or top right.
    void ShowPlaced(QPoint aLeftTop);
    //! Several templates fit: the one picked from the editor's list is expanded.
    void BindTemplateList(TcSyntaxEditor& aEditor, bool aCode);
    static constexpr int kTemplateList = 2; //!< the user-list id of templates (1: completion)
    void AddAction(const char* aName, const char* aCaption, std::vector<QKeySequence> aKeys,
                   std::function<void()> aDo);
    void BuildDebugActions();
    //! Run to cursor, the steps and Reset: enabled while a unit is being
    //! debugged and the code page is current.
    void UpdateStepActions();
    bool Confirm(const std::string& aQuestion);
    void BindEditor(TcSyntaxEditor& aEditor, bool aCode);
    void UpdateTitle(const std::string& aState = {});
    void UpdateStatusBar();
    void PaintLines();
    void ReInitBreakPoints();
    void CompileCode();
    //! A double-clicked line of the code list: a watch is edited, a message of this script shown.
    void CodeMessageChosen(const TmVirtualListBoxLine* aLine);
    //! A script to compile the code with (the source's, else the registered class's), named
    //! after the source; aSourceWithIncludes receives the code with the include lines on top.
    std::unique_ptr<TcScript> PrepareScript(std::string* aSourceWithIncludes) const;
    void AddCodeMessage(const std::string& aText, int aLine, int aCol, bool aError, bool aOwnUnit);
    std::string SettingsFileName() const;
    void LoadSettings();
    void SaveSettings();
    TcScriptDebugger* ActiveDebugger() const;
    std::string WordAtCaret() const;

    TcScriptEditorSource fSource;
    bool fSaveScriptOnClose = true;
    TcScriptUnit* fActiveScriptUnit = nullptr;
    int fActiveDebugLine = 0;
    TcScriptBreakPoints fBreakPoints;
    TcScriptWatches fWatches;
    std::vector<TcScriptUnit*> fDebuggedScriptUnits;
    int fHighlightLine = 0;
    std::unique_ptr<TcScriptDebugInfo> fDebugInfo;
    bool fRunning = false;
    int fLastJumpUpFromPosition = 0;
    TcScriptTemplates fViewTemplates, fCodeTemplates;
    //! The keystroke recorder of each page's editor; the one recording (null: none).
    QsciMacro* fRecorders[2] = {nullptr, nullptr};
    QsciMacro* fRecording = nullptr;
    QMenu* fMenus[3] = {nullptr, nullptr, nullptr};

    QTabWidget* fPages = nullptr;
    TcSyntaxEditor* fViewEditor = nullptr;
    TcSyntaxEditor* fCodeEditor = nullptr;
    TmVirtualListbox* fViewMessages = nullptr;
    TmVirtualListbox* fCodeMessages = nullptr;
    QLabel* fStatusPosition = nullptr;
    QLabel* fStatusModified = nullptr;
    std::vector<std::pair<std::string, QAction*>> fActions;
};

//! The help page of a view definition's attributes, grouped and nested by
//! sub-definition, and the note on the CSS headings (aDef null: the note only).
std::string ScriptEditorHelpText(const TcDef* aDef);

} // namespace vor
