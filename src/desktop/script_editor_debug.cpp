// The script editor's side of debugging that talks to the user and the
// session: which unit an editor debugs (and the question when it already
// debugs another), a run started from the editor inside the session's
// action and transaction, and the library actions (rebuild the session's
// library rules, unload a script library loaded from a file).
#include <QAction>
#include <QMessageBox>
#include <filesystem>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/script_editor.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_libraries.hpp"
#include "platform/scripts/script_unit.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/def.hpp"

namespace vor {

namespace {

std::string FileStem(const std::string& aIdentifier) {
    return std::filesystem::path(aIdentifier).stem().string();
}

} // namespace

bool TfScriptEditor::Confirm(const std::string& aQuestion) {
    if (OnConfirm) return OnConfirm(aQuestion);
    return QMessageBox::question(this, windowTitle(), QString::fromStdString(aQuestion)) == QMessageBox::Yes;
}

void TfScriptEditor::BuildDebugActions() {
    auto add = [this](const char* aName, const char* aCaption, std::function<void()> aDo) {
        auto* action = new QAction(aCaption, this);
        QObject::connect(action, &QAction::triggered, this, [aDo = std::move(aDo)] { RunGuarded(aDo); });
        addAction(action);
        fActions.emplace_back(aName, action);
        return action;
    };
    add("acReInitLibrary", "Reinitialize library rules", [this] {
        ReInitLibrary();
    })->setEnabled(SameText(fSource.ViewType, "LIBR"));
    add("acUnLoadScriptLibrary", "Unload Script Library", [this] { UnloadScriptLibrary(); });
}

bool TfScriptEditor::IsCurrentView(const std::string& aViewType, const std::string& aIdentifier) {
    const std::string id = FileStem(aIdentifier);
    bool current = SameText(fSource.ViewType, aViewType) && SameText(fSource.Identifier, id);
    if (current)
        for (TcScriptUnit* unit : fDebuggedScriptUnits)
            if (!SameText(unit->ViewType(), aViewType) && !SameText(FileStem(unit->Identifier()), id)) {
                BringToFront();
                current = Confirm(Format("The unit %s is already debugged, replace the current unit with the "
                                         "new unit for this editor?",
                                         {unit->Identifier()}));
                break;
            }
    if (current) return true;
    // a status view's editor also debugs the form of the same name
    return SameText(fSource.ViewType, "STAT") && SameText(aViewType, "FORM") &&
           SameText(fSource.Identifier, id);
}

void TfScriptEditor::RunScript() {
    if (fActiveScriptUnit) {
        fActiveScriptUnit->Resume();
        return;
    }
    if (fRunning) return;
    SaveAndCompile(true, false, false);
    std::unique_ptr<TcScript> script = PrepareScript(nullptr);
    if (!script) return;
    // the script version of the node's parsed view definition, -1 without one
    const auto* def = dynamic_cast<const TcViewDef*>(fSource.ViewDef ? fSource.ViewDef() : nullptr);
    if (auto* platform = dynamic_cast<TVorlaneScriptCompiler*>(script.get()))
        platform->Init(Session(), def ? def->Version() : -1, fSource.ViewType, nullptr);
    script->Compile(fCodeEditor->Text(), fSource.ViewType, false);
    TStringList methods;
    script->GetMethods(methods);
    if (methods.Count() == 0) return;
    std::string method = methods[0];
    if (methods.Count() > 1) {
        std::vector<std::string> options;
        for (int i = 0; i < methods.Count(); ++i)
            options.push_back(methods[i]);
        int chosen = 0;
        if (!InputComboQuery("Execute method", "Method", options, chosen, true)) return;
        method = options[static_cast<size_t>(chosen)];
    }
    fRunning = true;
    // the run's unit leaves the window however the run ends
    struct TEnd {
        TfScriptEditor& Editor;
        ~TEnd() {
            Editor.fRunning = false;
            Editor.InitDebug(nullptr, false);
        }
    } end{*this};
    TcBaseSession* session = Session();
    if (!session) {
        script->RunProcedure(method);
        return;
    }
    // the run is an action of the session and works in a transaction of its own
    // (the script's CT): committed when it ends, rolled back when it fails
    struct TAction {
        TcBaseSession& Session;
        explicit TAction(TcBaseSession& aSession) : Session(aSession) { Session.SetInExecuteAction(true); }
        ~TAction() { Session.SetInExecuteAction(false); }
    } action{*session};
    session->CT().Commit(true);
    try {
        script->RunProcedure(method);
    } catch (...) {
        session->CT().Rollback(true);
        throw;
    }
    session->CT().Commit(true);
}

void TfScriptEditor::ReInitLibrary() {
    SaveAndCompile(true, false, false);
    if (TcBaseSession* session = Session()) session->InitializeLibraryRules();
}

void TfScriptEditor::UnloadScriptLibrary() {
    std::vector<std::string> names;
    GlobalScriptLibraries().ForEach([&](const TcScriptLibrary& aLibrary) {
        if (aLibrary.fModuleHandle) names.push_back(aLibrary.Name());
    });
    if (names.empty()) {
        OnShowMessage("No script library was loaded from a file.");
        return;
    }
    int chosen = 0;
    if (!InputComboQuery("Library", "Unload library.", names, chosen, true)) return;
    if (chosen >= 0 && static_cast<size_t>(chosen) < names.size())
        GlobalScriptLibraries().DeleteLibrary(names[static_cast<size_t>(chosen)]);
}

} // namespace vor
