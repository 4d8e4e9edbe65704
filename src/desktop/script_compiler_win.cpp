/*
 * Joins the script compiler to the desktop, so that scripts can be debugged in open editors and
 * can use desktop dialogs. InitDebug attaches editors to units and installs two debugger hooks:
 * one runs as lines are reached, the other while the script is held. A pause goes through
 * ShowDebugLine, which marks the line and disables the linked form; the unit's step, resume and
 * reset methods enable it again. Editors and units refer to each other, so whichever goes first
 * must tell the other. RegisterDesktopScriptCompiler puts all this in place.
 */
#include "desktop/script_compiler_win.hpp"

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "core/dialogs.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/session/win_session.hpp"
#include "pascal/executer.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/scripts/script_debugger.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

// A request to end the running script. The line hook in InitDebug consumes it, so it takes effect
// when the script reaches its next line.
std::atomic<bool> gScriptBreakRequested{false};

namespace {

// Uses the steady clock, so a change of the system time can't upset the interval measured in the
// line hook.
int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---- the unit ---------------------------------------------------------------------

void TVorlaneScriptUnitWin::UpdateBreakPoints() {
    // Without an editor the unit keeps the break points it already has.
    if (fScriptEditor) fBreakPoints.Assign(fScriptEditor->BreakPoints());
}

// Gives null when the unit's compiler is of another kind or its handler is not a database handler.
// The form methods below then do nothing, so they can be called for any unit.
TcBaseDBHandler* TVorlaneScriptUnitWin::LinkedHandler() const {
    auto* compiler = dynamic_cast<TVorlaneScriptCompiler*>(ScriptCompiler());
    return compiler ? dynamic_cast<TcBaseDBHandler*>(compiler->Handler()) : nullptr;
}

void TVorlaneScriptUnitWin::DisableLinkedForm() {
    if (TcBaseDBHandler* handler = LinkedHandler()) handler->SetFormEnabled(false);
}

void TVorlaneScriptUnitWin::EnableLinkedForm() {
    if (TcBaseDBHandler* handler = LinkedHandler()) handler->SetFormEnabled(true);
}

void TVorlaneScriptUnitWin::BringLinkedFormToFront() {
    if (TcBaseDBHandler* handler = LinkedHandler()) handler->BringFormToFront();
}

// Undoes the disabling done by ShowDebugLine at the pause. If the next line pauses again, the form
// is disabled anew.
void TVorlaneScriptUnitWin::StepOver() {
    TVorlaneScriptUnit::StepOver();
    EnableLinkedForm();
}

void TVorlaneScriptUnitWin::StepInto() {
    TVorlaneScriptUnit::StepInto();
    EnableLinkedForm();
}

void TVorlaneScriptUnitWin::Resume() {
    TVorlaneScriptUnit::Resume();
    EnableLinkedForm();
    BringLinkedFormToFront();
}

// Stops the script and frees the form first, then offers a rollback if the script left the form's
// transaction dirty. With a clean transaction, or on a refusal, the data stays as it is.
void TVorlaneScriptUnitWin::Reset() {
    TVorlaneScriptUnit::Reset();
    EnableLinkedForm();
    TcBaseDBHandler* handler = LinkedHandler();
    if (!handler || !handler->IsDirtyTransaction()) return;
    // a linked handler means the compiler is the platform's
    TcBaseSession* session = static_cast<TVorlaneScriptCompiler*>(ScriptCompiler())->Session();
    if (!session || !session->MessageDialogConfirmation("Rollback form transaction?")) return;
    // The stopped script unwinds first: the form's own work around it (a post's
    // savepoint) ends before the transaction is rolled back, once the event loop
    // is reached again; a session or transaction gone by then is left alone.
    TcVorTransaction* ct = &handler->CT();
    // The captured pointers may be stale when this runs, so they are compared before use: session
    // is dereferenced only after it proved to be the current one, and ct only after it was found
    // in that session's list. Changing the order of these checks would read freed memory.
    QTimer::singleShot(0, qApp, [session, ct] {
        if (static_cast<TcBaseSession*>(TcBaseWinSession::Current()) != session) return;
        const std::vector<TcVorTransaction*>& live = session->VorTransactions();
        if (std::find(live.begin(), live.end(), ct) == live.end()) return;
        RunGuarded([ct] { ct->RollbackRetaining(); });
    });
}

void TVorlaneScriptUnitWin::ReInitBreakPoints() {
    if (auto* compiler = dynamic_cast<TVorlaneScriptCompilerWin*>(ScriptCompiler()))
        compiler->ApplyBreakPoints();
}

// ---- the compiler -----------------------------------------------------------------

TVorlaneScriptCompilerWin::TVorlaneScriptCompilerWin() {
    // Drops a break requested earlier, which would otherwise stop the next script at its first
    // line.
    gScriptBreakRequested = false;
    if (gScriptDebugInfo) AddDefine("DEBUG");
}

// The editors can outlive this compiler, so they are told to let go of its units here, while the
// units still exist. DoneDebug comes first because the editor is reached through the unit.
TVorlaneScriptCompilerWin::~TVorlaneScriptCompilerWin() {
    if (fCEListening) DesktopMessageDispatch().RemoveListener(this);
    ForEachEditorUnit([](TVorlaneScriptUnitWin& aUnit) {
        aUnit.ScriptEditor()->DoneDebug(&aUnit);
        aUnit.ScriptEditorClosed();
    });
}

// Visits only units that have an editor, so the callbacks may use ScriptEditor() without a check
// of their own.
template <class F> void TVorlaneScriptCompilerWin::ForEachEditorUnit(F&& aVisit) {
    for (const auto& unit : Units())
        if (auto* win = dynamic_cast<TVorlaneScriptUnitWin*>(unit.get()); win && win->ScriptEditor())
            aVisit(*win);
}

// Makes units of the desktop kind, which the casts to TVorlaneScriptUnitWin throughout this class
// look for. Units of another kind would be passed over.
std::unique_ptr<TcScriptUnit> TVorlaneScriptCompilerWin::CreateUnit(std::string_view aScript,
                                                                    std::string_view aIdentifier,
                                                                    std::string_view aViewType) {
    return std::make_unique<TVorlaneScriptUnitWin>(this, aScript, aIdentifier, aViewType);
}

// Clears the debugger's break points and sets them again from the units, so one removed in an
// editor disappears here too. It can be called repeatedly, and does nothing without a debugger or
// outside a debug run.
void TVorlaneScriptCompilerWin::ApplyBreakPoints() {
    TcScriptDebugger* debugger = GetScriptDebugger();
    if (!debugger || !GetDebugCompExec()) return;
    debugger->ClearBreakPoints();
    for (const auto& unit : Units()) {
        auto* win = dynamic_cast<TVorlaneScriptUnitWin*>(unit.get());
        if (!win) continue;
        win->UpdateBreakPoints();
        // the engine names the main unit by the script's identifier, else "Main"
        std::string name = win->Identifier().empty() ? "Main" : win->Identifier();
        for (int32_t i = 0; i < win->GetBreakPoints().Count(); ++i) {
            // The editor counts lines of the script, the engine lines of the generated code, hence
            // the translation. A result of 0 or less names no code line, and that break point is
            // not set.
            int32_t code = win->TranslateLineFromScriptToCode(win->GetBreakPoints()[i].Line);
            if (code > 0) debugger->SetBreakPoint(name, static_cast<uint32_t>(code));
        }
    }
}

void TVorlaneScriptCompilerWin::DoBeforeExecute() {
    if (GetDebugCompExec()) {
        ApplyBreakPoints();
        // Starts the interval of the line hook with the run, so time that passed before it does
        // not count.
        fLastProcessMessages = NowMilliseconds();
    }
    // Editors are told before the base class does its part, and DoAfterExecute keeps the same
    // order at the end of the run.
    ForEachEditorUnit([](TVorlaneScriptUnitWin& aUnit) { aUnit.ScriptEditor()->OnDebugBeforeExecute(); });
    TVorlaneScriptCompiler::DoBeforeExecute();
    // the run's Session is the desktop's: scripts may cast it to TcBaseWinSession
    if (dynamic_cast<TcBaseWinSession*>(Session()))
        if (pascal::Executer* executer = GetScriptExecuter())
            if (const pascal::HostClass* cls = executer->FindClass("TcBaseWinSession"))
                executer->HandleFor(Session(), cls, false);
}

void TVorlaneScriptCompilerWin::DoAfterExecute() {
    ForEachEditorUnit([](TVorlaneScriptUnitWin& aUnit) { aUnit.ScriptEditor()->OnDebugAfterExecute(); });
    TVorlaneScriptCompiler::DoAfterExecute();
}

void TVorlaneScriptCompilerWin::BeforeDebugStep() {
    ForEachEditorUnit([](TVorlaneScriptUnitWin& aUnit) { aUnit.ScriptEditor()->SetActiveDebugLine(0); });
}

// The base class goes first, since the debugger used here is fetched after it. Then the units
// without an editor are matched with the open ones, and the hooks are installed.
void TVorlaneScriptCompilerWin::InitDebug(bool aInitExec) {
    TVorlaneScriptCompiler::InitDebug(aInitExec);
    TcScriptDebugger* debugger = GetScriptDebugger();
    // a compile that loads nothing to run (completion, a syntax check) has nothing to debug
    if (!debugger || !aInitExec) return;
    for (const auto& unit : Units()) {
        auto* win = dynamic_cast<TVorlaneScriptUnitWin*>(unit.get());
        if (!win || win->ScriptEditor()) continue;
        for (TfScriptEditor* editor : TfScriptEditor::OpenEditors())
            if (editor->IsCurrentView(win->ViewType(), win->Identifier())) {
                // The unit is linked only if the editor accepts the session. The search ends at
                // the first editor showing this script, even when that one declines.
                if (editor->InitDebug(win, aInitExec)) win->SetScriptEditor(editor);
                break;
            }
    }
    // Called by the debugger as the script reaches a line. It shows a pause, carries out a
    // requested break and now and then lets the user interface breathe. The hook holds this
    // compiler by plain pointer, so it must not be called after the compiler is gone.
    debugger->OnLineInfo = [this, debugger](const std::string& aUnit, uint32_t aRow, uint16_t aCol,
                                            bool aPaused) {
        if (aPaused) ShowDebugLine(aUnit, true, aCol, static_cast<int>(aRow));
        // the break ends the run at its next line as an abort, which shows no message
        if (gScriptBreakRequested.exchange(false))
            if (pascal::Executer* executer = debugger->Executer()) executer->Stop();
        const int64_t now = NowMilliseconds();
        // Handling events at every line would slow the script badly, so it happens only after more
        // than 2000 ms: with the last time at 10000, a line at 11500 goes straight on and one at
        // 12001 handles events.
        if (now - fLastProcessMessages > 2000) {
            QCoreApplication::processEvents();
            // The clock is read again, because handling the events may itself have taken long; the
            // older value would shorten the next interval.
            fLastProcessMessages = NowMilliseconds();
        }
    };
    debugger->OnIdle = [debugger] {
        // a script cannot be held inside a modal form
        if (QApplication::activeModalWidget()) {
            // The modal form would keep the user from reaching the editor to step or resume, so
            // the script runs on instead of waiting without end.
            debugger->Resume();
            return;
        }
        // Sleeps until an event arrives, so a held script uses no processor time while the windows
        // still react. The click that resumes the script comes in through here.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
}

// Finds the unit by name. The main unit may be reported as "Main" or with no name, so both fall
// back to MainUnit() when no unit is found under the name.
void TVorlaneScriptCompilerWin::ShowDebugLine(const std::string& aUnitName, bool aPaused, int aCol,
                                              int aRow) {
    auto* unit = dynamic_cast<TVorlaneScriptUnitWin*>(GetUnit(aUnitName));
    if (!unit && (SameText(aUnitName, "Main") || aUnitName.empty()))
        unit = dynamic_cast<TVorlaneScriptUnitWin*>(MainUnit());
    // Execution has moved to another unit, so the marks in the previous editor are removed;
    // otherwise two editors would show a current line.
    if (unit != fLastUnit && fLastUnit && fLastUnit->ScriptEditor())
        fLastUnit->ScriptEditor()->ClearDebugInfo();
    // Stored before the early return, so a unit without an editor, or none at all, also counts as
    // the last one.
    fLastUnit = unit;
    if (!unit || !unit->ScriptEditor()) return;
    int line = unit->TranslateLineFromCodeToScript(aRow);
    if (unit == MainUnit() && line > 0) line -= MainScriptLineOffset();
    bool paused = aPaused;
    unit->ScriptEditor()->OnDebugLineInfo(unit, line, aCol, paused);
    // the form stays disabled until the script is stepped, resumed or reset
    if (paused) unit->DisableLinkedForm();
}

void TVorlaneScriptCompilerWin::InitVariables() {
    TVorlaneScriptCompiler::InitVariables();
    // Fills the variable that OnCompileImport_Vorlane declares; the two names must agree. Qt owns
    // the clipboard object.
    SetVarToInstance("Clipboard", QGuiApplication::clipboard());
}

// Declares the desktop dialogs and the clipboard to scripts, on top of the base routines. Argument
// numbers count from 0 in the order of the Pascal declaration, so a changed declaration needs its
// indexes changed too. VAR parameters are read into a local, given to the dialog and written back,
// whether or not the user confirmed.
void TVorlaneScriptCompilerWin::OnCompileImport_Vorlane(pascal::Registry& aCompiler) {
    TVorlaneScriptCompiler::OnCompileImport_Vorlane(aCompiler);
    using pascal::HostCall;
    // Shared by the three text queries, whose first three parameters are the same. They differ
    // only in the mask and in whether the input is a password.
    auto query = [](HostCall& c, const std::string& aMask, bool aPassword) {
        std::string value = c.Str(2);
        bool ok = InputQuery(c.Str(0), c.Str(1), value, aMask, aPassword);
        c.SetStr(2, value);
        c.ReturnBool(ok);
    };
    AddFunction(aCompiler, "FUNCTION InputQuery(aCaption, aQuestion: String; VAR lResult: String): Boolean",
                [query](HostCall& c) { query(c, {}, false); });
    AddFunction(
        aCompiler,
        "FUNCTION InputQueryMasked(aCaption, aQuestion: String; VAR lResult: String; aEditMask: String): "
        "Boolean;",
        [query](HostCall& c) { query(c, c.Str(3), false); });
    AddFunction(aCompiler,
                "FUNCTION InputQueryPassword(aCaption, aQuestion: String; VAR lResult: String): Boolean;",
                [query](HostCall& c) { query(c, {}, true); });
    AddFunction(aCompiler,
                "FUNCTION InputComboQuery(aCaption, aTitle: String; aOptions: TStringList; aOptionRequired: "
                "Boolean; VAR aOption: Integer): Boolean;",
                [](HostCall& c) {
                    std::vector<std::string> options;
                    // A script may pass NIL for the list; the dialog then gets no options.
                    if (auto* list = static_cast<TStringList*>(c.Obj(2)))
                        for (int i = 0; i < list->Count(); ++i)
                            options.push_back((*list)[i]);
                    int option = static_cast<int>(c.Int(4));
                    // The C++ function takes the required flag last, while the Pascal declaration
                    // has it before the VAR parameter, so argument 3 is passed after option.
                    bool ok = InputComboQuery(c.Str(0), c.Str(1), options, option, c.Bool(3));
                    c.SetInt(4, option);
                    c.ReturnBool(ok);
                });
    AddFunction(aCompiler,
                "FUNCTION InputDate(CONST aCaption, aDescription: String; VAR aDate: TDateTime): Boolean;",
                [](HostCall& c) {
                    TDateTime date = c.Float(2);
                    bool ok = InputDate(c.Str(0), c.Str(1), date);
                    c.SetFloat(2, date);
                    c.ReturnBool(ok);
                });
    AddFunction(aCompiler,
                "FUNCTION InputMemo(CONST aCaption, aDescription: String; VAR aText: String; aTextRequired: "
                "Boolean; aMaxLength: Integer): Boolean;",
                [](HostCall& c) {
                    std::string text = c.Str(2);
                    bool ok = InputMemo(c.Str(0), c.Str(1), text, c.Bool(3), static_cast<int>(c.Int(4)));
                    c.SetStr(2, text);
                    c.ReturnBool(ok);
                });
    // Builds the handler for either file dialog. Both declarations have the same five parameters,
    // with the file name as argument 4.
    auto prompt = [](bool aSave) {
        return [aSave](HostCall& c) {
            std::string file = c.Str(4);
            bool ok = aSave ? PromptForSaveFileName(c.Str(0), c.Str(1), c.Str(2), c.Str(3), file)
                            : PromptForOpenFileName(c.Str(0), c.Str(1), c.Str(2), c.Str(3), file);
            c.SetStr(4, file);
            c.ReturnBool(ok);
        };
    };
    AddFunction(
        aCompiler,
        "FUNCTION PromptForSaveFileName(aTitle, aDefaultExt, aInitialDir, aFilter: String; VAR aFileName: "
        "String): Boolean;",
        prompt(true));
    AddFunction(
        aCompiler,
        "FUNCTION PromptForOpenFileName(aTitle, aDefaultExt, aInitialDir, aFilter: String; VAR aFileName: "
        "String): Boolean;",
        prompt(false));
    AddFunction(aCompiler, "FUNCTION PromptForFolder(CONST aCaption: String; VAR aFolder: String): Boolean;",
                [](HostCall& c) {
                    std::string folder = c.Str(1);
                    bool ok = PromptForFolder(c.Str(0), folder);
                    c.SetStr(1, folder);
                    c.ReturnBool(ok);
                });
    auto& clipboard = aCompiler.AddClass("TClipboard", "TPersistent");
    // Both accessors cast Self to QClipboard without a check. This holds because InitVariables
    // binds the variable to Qt's clipboard object.
    clipboard.AddProperty(
        "AsText: String", true,
        [](HostCall& c) { c.ReturnStr(static_cast<QClipboard*>(c.Self())->text().toStdString()); },
        [](HostCall& c) { static_cast<QClipboard*>(c.Self())->setText(QString::fromStdString(c.Str(0))); });
    aCompiler.AddVariable("Clipboard: TClipboard");
    DeclareDesktopRoutines(aCompiler);
}

// From here on the factory creates desktop compilers. The editor hook covers the opposite case to
// the compiler's destructor: an editor closed first tells its units, so they don't keep a pointer
// to it.
void RegisterDesktopScriptCompiler() {
    gScriptCompilerClass = [] { return std::make_unique<TVorlaneScriptCompilerWin>(); };
    TfScriptEditor::OnEditorDestroyed = [](TfScriptEditor&, const std::vector<TcScriptUnit*>& aUnits) {
        for (TcScriptUnit* unit : aUnits)
            if (auto* win = dynamic_cast<TVorlaneScriptUnitWin*>(unit)) win->ScriptEditorClosed();
    };
}

} // namespace vor
