/*
 * Turns the view routines a script calls into calls on the thread's TcSessionActions. The
 * registered lambdas look the actions up when they run, so the routines can be declared before a
 * TScriptActionsScope installs any. A resume procedure goes the other way: it is kept by name and
 * run through the compiler when the event fires. View handlers cross the script boundary as
 * TcViewHandler pointers in both directions.
 */
#include "platform/scripts/script_actions.hpp"

#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script_bindings.hpp"

namespace vor {

void DeclareViewPresentationRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler);

using pascal::HostCall;
using namespace script_binding;

namespace {

// Looks the actions up afresh on each call and names the calling routine in the error, so callers
// can use the reference without a null check.
TcSessionActions& Actions(const char* aRoutine) {
    TcSessionActions* actions = CurrentScriptActions();
    if (!actions) RaiseDeveloperErrorFmt("%s: this program presents no views for scripts", {aRoutine});
    return *actions;
}

//! A handler argument as the screen handler it is; nil stays null.
TcBaseHandler* ParentHandler(HostCall& c, size_t aIndex) {
    // The untyped pointer must be cast to TcViewHandler first, the type CreateFormHandler hands
    // out; only then can dynamic_cast find the TcBaseHandler, giving null for any other kind.
    auto* handler = static_cast<TcViewHandler*>(c.Obj(aIndex));
    return handler ? dynamic_cast<TcBaseHandler*>(handler) : nullptr;
}

//! The script's resume event as the handler's: the procedure runs with
//! whether the view was cancelled and the view's variables.
TResumeEvent ResumeEventOf(TVorlaneScriptCompiler& aCompiler, const pascal::ScriptMethod& aMethod) {
    const pascal::Module* module = aMethod.exec ? aMethod.exec->GetModule() : nullptr;
    // Gives an empty event when the method names no procedure of its module: with 3 procedures,
    // index 3 is already out of range.
    if (!module || aMethod.proc < 0 || static_cast<size_t>(aMethod.proc) >= module->procs.size()) return {};
    TVorlaneScriptCompiler* compiler = &aCompiler;
    // The name is copied, so the event holds no reference into the module; the compiler is held by
    // pointer and must outlive the event.
    std::string procedure = module->procs[static_cast<size_t>(aMethod.proc)].name;
    return [compiler, procedure](bool aFormCancelled, TcVariables& aViewVariables) {
        std::vector<pascal::Arg> args{Variant(aFormCancelled),
                                      pascal::Arg::Object(&aViewVariables, "TcVariables")};
        compiler->RunProcedure(procedure, &args);
    };
}

} // namespace

TScriptActionsScope::TScriptActionsScope(TcSessionActions* aActions) noexcept : fScope(aActions) {}

TScriptActionsScope::~TScriptActionsScope() = default;

TcSessionActions* CurrentScriptActions() noexcept {
    // A runner of another kind gives nullptr, just as having no runner does.
    return dynamic_cast<TcSessionActions*>(CurrentActionRunner());
}

void DeclareViewPresentationRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler) {
    TVorlaneScriptCompiler* compiler = &aCompiler;
    // Both routines share one signature and one body; only the name and the action called differ.
    for (const bool wizard : {false, true}) {
        const std::string name = wizard ? "ShowWizard" : "ShowForm";
        r.AddRoutine(
            "FUNCTION " + name +
                "(aIdentifier: String; aParentHandler: TcBaseHandler; aParentCT: TcVorTransaction; "
                "aVariables: TcVariables; aResumeEvent: TResumeEvent): Boolean;",
            [compiler, wizard, name](HostCall& c) {
                pascal::ScriptMethod method = c.Method(4);
                // Checked before the view is shown, and only when a procedure was passed; a
                // library may still call with nil.
                if (method && compiler->ViewType() == "LIBR")
                    RaiseDeveloperError("Cannot use a ResumeEvent in a library.");
                TcSessionActions& actions = Actions(name.c_str());
                auto* variables = static_cast<TcVariables*>(c.Obj(3));
                TResumeEvent resume = method ? ResumeEventOf(*compiler, method) : nullptr;
                auto* parentCT = static_cast<TcVorTransaction*>(c.Obj(2));
                // The actions take the resume event before the variables and the transaction last,
                // unlike the script's argument order.
                const bool shown =
                    wizard ? actions.ShowWizard(c.Str(0), ParentHandler(c, 1), resume, variables, parentCT)
                           : actions.ShowForm(c.Str(0), ParentHandler(c, 1), resume, variables, parentCT);
                c.ReturnBool(shown);
            });
    }
    r.AddRoutine("PROCEDURE ShowStatusView(aIdentifier: String; aParentHandler: TcBaseHandler; aParentCT: "
                 "TcVorTransaction; aVariables: TcVariables);",
                 [](HostCall& c) {
                     Actions("ShowStatusView")
                         .ShowStatusView(c.Str(0), ParentHandler(c, 1), static_cast<TcVariables*>(c.Obj(3)),
                                         static_cast<TcVorTransaction*>(c.Obj(2)));
                 });
    // The script owns the handler it makes; it comes with its datasets and rules.
    r.AddRoutine("FUNCTION CreateFormHandler(aIdentifier: String; aVariables: TcVariables): TcFormHandler;",
                 [](HostCall& c) {
                     // The unique_ptr keeps the handler until Open has succeeded; if Open throws,
                     // the handler is freed and the script gets nothing.
                     std::unique_ptr<TcFormHandler> handler =
                         Actions("CreateFormHandler")
                             .CreateFormHandler(c.Str(0), static_cast<const TcVariables*>(c.Obj(1)));
                     handler->Open();
                     // Cast to TcViewHandler before it becomes an untyped pointer, because
                     // ParentHandler casts it back to exactly that type.
                     ReturnOwned(c, static_cast<TcViewHandler*>(handler.release()), "TcFormHandler");
                 });
}

} // namespace vor
