// The handler of a view as scripts see it: closing and cancelling the view,
// the commit-after-post setting (under both of its names), the view's
// dataset definitions, its metadatasets, the master among them, the
// caption, and the handlers of its frames or wizard pages; the wizard
// routines and InitLibrary of the product library.
#include <memory>
#include <vector>

#include "core/exceptions.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

void DeclareHandlerClasses(pascal::Registry& r);
void DeclareHandlerRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler);

using pascal::HostCall;
using namespace script_binding;

namespace {

//! The script's handler as the handler of a form or wizard; a view handler
//! of another kind has none of its operations.
TcBaseHandler& BaseHandler(TcViewHandler& aHandler) {
    // The pointer form of dynamic_cast yields null for another kind of handler, which becomes an
    // error the script can report.
    auto* handler = dynamic_cast<TcBaseHandler*>(&aHandler);
    if (!handler) throw pascal::EScriptError(pascal::ErrorCode::NilObject, "The view has no form handler");
    return *handler;
}
// Handlers reach scripts as TcViewHandler pointers, so the pointer must be read as that type first
// and only then narrowed to the form or wizard handler.
TcBaseHandler& SelfHandler(HostCall& c) {
    return BaseHandler(Self<TcViewHandler>(c));
}
//! Frame handlers go to scripts as the pointer they are bound as.
void ReturnFrame(HostCall& c, TcBaseFrameHandler* aFrame) {
    // The parameter type has already converted a derived frame pointer to TcBaseFrameHandler, the
    // type that the members of the frame classes read back.
    c.ReturnObj(aFrame, "TcFrameHandler");
}
// Taking a TcDef pointer converts any definition to that base before it loses its static type, so
// scripts see the same kind of pointer for each definition class. Null is passed through, which
// the callers using dynamic_cast rely on.
void ReturnDef(HostCall& c, TcDef* aDef, const char* aClass) {
    c.ReturnObj(aDef, aClass);
}

//! The frame kinds with behaviour of their own, each with its wizard-page
//! class below it. A frame of another kind is no such handler: a script
//! error, not a stray cast.
template <class T> T& Kind(HostCall& c) {
    // Reads the frame as the base type it was bound as, then asks for its real kind. A cast
    // straight to T would let a script run selection methods on a choice frame.
    auto* frame = dynamic_cast<T*>(&Self<TcBaseFrameHandler>(c));
    if (!frame) throw pascal::EScriptError(pascal::ErrorCode::NilObject, "The frame is of another kind");
    return *frame;
}

// The page classes add no members; they exist so that a script can use a page under its own type
// name with everything its frame class offers. TcFrameHandler must be registered before this runs,
// as the kinds descend from it.
void DeclareFrameKinds(pascal::Registry& r) {
    using S = TcSelectionFrameHandler;
    auto& selection = r.AddClass("TcSelectionFrameHandler", "TcFrameHandler");
    selection.AddMethod("FUNCTION CurrentRecordIsSelected: Boolean;",
                        [](HostCall& c) { c.ReturnBool(Kind<S>(c).CurrentRecordIsSelected()); });
    selection.AddMethod("PROCEDURE SelectCurrentRecord;",
                        [](HostCall& c) { Kind<S>(c).SelectCurrentRecord(); });
    selection.AddMethod("FUNCTION SelectedRecords: TStringList;",
                        [](HostCall& c) { c.ReturnObj(&Kind<S>(c).SelectedRecords(), "TStringList"); });
    selection.AddMethod("PROCEDURE UnSelectCurrentRecord;",
                        [](HostCall& c) { Kind<S>(c).UnSelectCurrentRecord(); });
    r.AddClass("TcSelectionPage", "TcSelectionFrameHandler");
    r.AddClass("TcStatusViewFrameHandler", "TcSelectionFrameHandler");
    r.AddClass("TcStatusViewPage", "TcStatusViewFrameHandler");
    // Registered ahead of TcChoiceFrameHandler, whose GetOption names this class in its
    // declaration.
    auto& option = r.AddClass("TcOptionDef", "TObject");
    option.AddProperty("Identifier: String", false,
                       [](HostCall& c) { c.ReturnStr(Self<TcOptionDef>(c).Identifier()); });
    option.AddProperty("CheckedValue: String", false,
                       [](HostCall& c) { c.ReturnStr(Self<TcOptionDef>(c).CheckedValue()); });
    option.AddProperty("UncheckedValue: String", false,
                       [](HostCall& c) { c.ReturnStr(Self<TcOptionDef>(c).UncheckedValue()); });
    option.AddProperty("Title: String", false,
                       [](HostCall& c) { c.ReturnStr(Self<TcOptionDef>(c).Title()); });
    option.AddProperty("Description: String", false,
                       [](HostCall& c) { c.ReturnStr(Self<TcOptionDef>(c).Description()); });
    using C = TcChoiceFrameHandler;
    auto& choice = r.AddClass("TcChoiceFrameHandler", "TcFrameHandler");
    choice.AddMethod("FUNCTION OptionSelected(aIdentifier, aCheckedValue: String): Boolean;",
                     [](HostCall& c) {
                         // Scripts name an option by identifier and checked value together, while
                         // the frame's own method wants the option itself, so it is looked up
                         // first.
                         C& frame = Kind<C>(c);
                         c.ReturnBool(frame.OptionSelected(frame.GetOption(c.Str(0), c.Str(1))));
                     });
    choice.AddMethod("PROCEDURE SelectOption(aIdentifier, aCheckedValue: String; aSelect: Boolean);",
                     [](HostCall& c) {
                         C& frame = Kind<C>(c);
                         frame.SelectOption(frame.GetOption(c.Str(0), c.Str(1)), c.Bool(2));
                     });
    choice.AddMethod("FUNCTION GetOption(aIdentifier, aCheckedValue: String): TcOptionDef;", [](HostCall& c) {
        c.ReturnObj(&Kind<C>(c).GetOption(c.Str(0), c.Str(1)), "TcOptionDef");
    });
    r.AddClass("TcChoicePage", "TcChoiceFrameHandler");
    r.AddClass("TcUpDownFrameHandler", "TcFrameHandler")
        .AddMethod("PROCEDURE MakeSequential;",
                   [](HostCall& c) { Kind<TcUpDownFrameHandler>(c).MakeSequential(); });
    r.AddClass("TcUpDownPage", "TcUpDownFrameHandler");
}

} // namespace

// Registers from the base downwards: frames and their list, the dataset list, then the chain from
// TcBaseDBHandler through TcBaseHandler to the form and wizard handlers. Members that
// TcViewHandler itself offers use Self and work for any view handler; those that need a
// TcBaseHandler go through SelfHandler and raise a script error when the view has another kind.
void DeclareHandlerClasses(pascal::Registry& r) {
    auto& frame = r.AddClass("TcFrameHandler", "TObject");
    frame.AddMethod("FUNCTION BaseFrameDef: TcBaseFrameDef;", [](HostCall& c) {
        ReturnDef(c, &Self<TcBaseFrameHandler>(c).BaseFrameDef(), "TcBaseFrameDef");
    });
    frame.AddMethod("PROCEDURE SetDescription(CONST aText: String);",
                    [](HostCall& c) { Self<TcBaseFrameHandler>(c).SetDescription(c.Str(0)); });
    frame.AddMethod("FUNCTION GetDescription: String;",
                    [](HostCall& c) { c.ReturnStr(Self<TcBaseFrameHandler>(c).GetDescription()); });
    frame.AddMethod("FUNCTION IsVisible: Boolean;",
                    [](HostCall& c) { c.ReturnBool(Self<TcBaseFrameHandler>(c).IsVisible()); });
    DeclareOwnedList<TcBaseFrameHandler>(r, "TcFrameHandlers", "TcFrameHandler");
    DeclareFrameKinds(r);

    // The view's metadatasets, read-only; the list does not own them.
    using TDatasets = std::vector<TcMetadataset*>;
    auto& datasets = r.AddClass("TcMetaDatasets", "TObject");
    datasets.AddProperty("Count: Integer", false,
                         [](HostCall& c) { c.Return(static_cast<int64_t>(Self<TDatasets>(c).size())); });
    datasets.AddProperty(
        "Objects[aIndex: Integer]: TcMetaDataset", false,
        [](HostCall& c) {
            auto& items = Self<TDatasets>(c);
            // Valid indexes run from 0 to Count - 1; the script's number passes through
            // CheckedIndex before it touches the vector.
            c.ReturnObj(items[CheckedIndex(c.Int(0), items.size())], "TcMetaDataset");
        },
        {}, true);

    // AutoCommit is read and set on the view handler directly, whereas closing and cancelling need
    // a form or wizard handler behind it.
    auto& dbHandler = r.AddClass("TcBaseDBHandler", "TObject");
    // One flag behind both names.
    for (const char* name : {"AutoCommit: Boolean", "AutoCommitAfterPost: Boolean"})
        dbHandler.AddProperty(
            name, true, [](HostCall& c) { c.ReturnBool(Self<TcViewHandler>(c).AutoCommit()); },
            [](HostCall& c) { Self<TcViewHandler>(c).SetAutoCommit(c.Bool(0)); });
    dbHandler.AddMethod("PROCEDURE CloseForm(aFormCancelled: Boolean; aCanAbort: Boolean);",
                        [](HostCall& c) { SelfHandler(c).CloseForm(c.Bool(0), c.Bool(1)); });
    dbHandler.AddMethod("PROCEDURE ForceSilentCancel;",
                        [](HostCall& c) { SelfHandler(c).ForceSilentCancel(); });
    dbHandler.AddProperty("FormCancelled: Boolean", false,
                          [](HostCall& c) { c.ReturnBool(SelfHandler(c).FormCancelled()); });

    auto& handler = r.AddClass("TcBaseHandler", "TcBaseDBHandler");
    handler.AddProperty("DatasetDefs: TcDatasetDefs", false, [](HostCall& c) {
        // A handler may have no view definition; the script then gets nil instead of a list.
        TcDBFormViewDef* view = Self<TcViewHandler>(c).ViewDef();
        c.ReturnObj(view ? const_cast<std::vector<std::unique_ptr<TcDatasetDef>>*>(&view->DatasetDefs())
                         : nullptr,
                    "TcDatasetDefs");
    });
    handler.AddProperty("Datasets: TcMetaDatasets", false, [](HostCall& c) {
        // Hands out the address of the handler's own vector, not a copy. Its type must remain the
        // TDatasets that the members of TcMetaDatasets read back, as nothing checks the match at
        // compile time.
        c.ReturnObj(&Self<TcViewHandler>(c).Metadatasets(), "TcMetaDatasets");
    });
    handler.AddProperty("Frames: TcFrameHandlers", false, [](HostCall& c) {
        // The const_cast only serves the pointer type that ReturnObj takes. The list stays the
        // handler's property and is valid no longer than the handler.
        c.ReturnObj(const_cast<std::vector<std::unique_ptr<TcBaseFrameHandler>>*>(&SelfHandler(c).Frames()),
                    "TcFrameHandlers");
    });
    handler.AddProperty("MasterDataset: TcMetaDataset", false, [](HostCall& c) {
        c.ReturnObj(Self<TcViewHandler>(c).MasterDataset(), "TcMetaDataset");
    });
    handler.AddProperty("Caption: String", false,
                        [](HostCall& c) { c.ReturnStr(Self<TcViewHandler>(c).Caption()); });

    // The destroy callback deletes through TcViewHandler, so each pointer bound under this class
    // must have been converted to that type.
    auto& form = r.AddClass("TcFormHandler", "TcBaseHandler");
    // Only handlers a script made itself (CreateFormHandler) are its own to free.
    form.SetDestroy([](void* p) { delete static_cast<TcViewHandler*>(p); });
    // Without a window a frame has no focus of its own: it becomes the active frame.
    form.AddMethod("PROCEDURE SetFocussedFrame(aFrameHandler: TcFrameHandler; aFocusFirstControl: Boolean);",
                   [](HostCall& c) { SelfHandler(c).ActivateFrame(Ref<TcBaseFrameHandler>(c, 0)); });
    // Has the same effect as SetFocussedFrame, whose second argument is not read.
    form.AddMethod("PROCEDURE ActivateFrame(aFrameHandler: TcFrameHandler);",
                   [](HostCall& c) { SelfHandler(c).ActivateFrame(Ref<TcBaseFrameHandler>(c, 0)); });
    form.AddProperty("FrameDefs: TcFrameDefs", false, [](HostCall& c) {
        // The definition is a form only for form views; for a wizard the cast gives null and the
        // script receives nil, with no error raised. FormDef below behaves alike.
        auto* form = dynamic_cast<TcFormDef*>(SelfHandler(c).DBFormViewDef());
        c.ReturnObj(form ? const_cast<std::vector<std::unique_ptr<TcFrameDef>>*>(&form->FrameDefs())
                         : nullptr,
                    "TcFrameDefs");
    });
    form.AddProperty("FormDef: TcFormDef", false, [](HostCall& c) {
        ReturnDef(c, dynamic_cast<TcFormDef*>(SelfHandler(c).DBFormViewDef()), "TcFormDef");
    });

    auto& wizard = r.AddClass("TcWizardHandler", "TcBaseHandler");
    // Pages are frame handlers too, so a wizard changes page by the same call that activates a
    // frame on a form.
    wizard.AddMethod("PROCEDURE ActivatePage(aPage: TcFrameHandler);",
                     [](HostCall& c) { SelfHandler(c).ActivateFrame(Ref<TcBaseFrameHandler>(c, 0)); });
    wizard.AddProperty("PageDefs: TcPageDefs", false, [](HostCall& c) {
        // The counterpart of FrameDefs: nil when the view's definition is not a wizard.
        auto* wizard = dynamic_cast<TcWizardDef*>(SelfHandler(c).DBFormViewDef());
        c.ReturnObj(wizard ? const_cast<std::vector<std::unique_ptr<TcPageDef>>*>(&wizard->PageDefs())
                           : nullptr,
                    "TcPageDefs");
    });
    wizard.AddProperty("CurrentPage: TcFrameHandler", false,
                       [](HostCall& c) { ReturnFrame(c, SelfHandler(c).CurrentFrameHandler()); });
    wizard.AddProperty("WizardDef: TcWizardDef", false, [](HostCall& c) {
        ReturnDef(c, dynamic_cast<TcWizardDef*>(SelfHandler(c).DBFormViewDef()), "TcWizardDef");
    });

    // Pascal numbers the values by position, so casUnknown is 0, casEnabled 1 and casDisabled 2;
    // reordering them would change what a stored number means.
    r.AddType("TCachedActionState = (casUnknown, casEnabled, casDisabled)");
}

// The lambdas keep a pointer to the compiler and ask it for rule set and handler when a script
// calls them, so these may be set after registration, but the compiler must outlive the registered
// routines.
void DeclareHandlerRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler) {
    TVorlaneScriptCompiler* compiler = &aCompiler;
    r.AddRoutine("PROCEDURE InitLibrary(aLibraryName: String);", [compiler](HostCall& c) {
        TcScriptRuleSet* ruleSet = compiler->Ruleset();
        // A script compiled without a rule set of its own has nothing to initialize the library
        // on, so the call ends in an error naming the library.
        if (!ruleSet) RaiseDeveloperErrorFmt("Library %s needs the script of a rule set.", {c.Str(0)});
        ruleSet->InitLibrary(c.Str(0));
    });
    // Unlike the rule set and the handler, the view type is read during registration and must be
    // set before. For other views the two routines below stay undeclared.
    if (compiler->ViewType() != "WIZA") return;
    r.AddRoutine("FUNCTION StepByIdentifier(aIdentifier: String): TcBaseFrameDef;", [compiler](HostCall& c) {
        // The cast gives null both when no rule set is linked and when it is not a wizard's, so
        // one check covers both cases.
        auto* wizard = dynamic_cast<TcWizardRuleSet*>(compiler->LinkedRuleset());
        if (!wizard) RaiseDeveloperErrorFmt("Could not find frame %s", {c.Str(0)});
        ReturnDef(c, &wizard->StepByIdentifier(c.Str(0)).BaseFrameDef(), "TcBaseFrameDef");
    });
    r.AddRoutine("PROCEDURE ActivateFrame(aNewFrame: TcFrameHandler);", [compiler](HostCall& c) {
        TcViewHandler* handler = compiler->Handler();
        if (!handler)
            throw pascal::EScriptError(pascal::ErrorCode::NilObject, "The view has no form handler");
        // The null check above has to come first, because BaseHandler takes a reference; it then
        // rejects a handler that is not a form's or wizard's.
        BaseHandler(*handler).ActivateFrame(Ref<TcBaseFrameHandler>(c, 0));
    });
}

} // namespace vor
