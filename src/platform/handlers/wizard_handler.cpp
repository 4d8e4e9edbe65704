/*
 * Drives a wizard from its definition: it builds a frame handler per page, keeps one of them
 * current and moves between them. Init and CreateFrames must come before InitAfterShow, which
 * opens the datasets and activates the first page; Open runs the three in that order. A Back or
 * Next step deactivates the old page, lets its reroutes and events replace the target, and then
 * has DetermineHandlerStatus activate the new page and read which buttons it offers. The shared
 * state is fCurrentHandler, a plain pointer into fFrames that is null before the pages exist and
 * after a normal close.
 */
#include "platform/handlers/wizard_handler.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/session/workflow_engine.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

//! Runs the window's AfterPageChange when the scope ends, unless released.
class TPageChange {
public:
    // The window may be null, as in a wizard that runs without one; the page change then notifies
    // nobody.
    explicit TPageChange(IWizard* aWizard) : fWizard(aWizard) {
        if (fWizard) fWizard->BeforePageChange();
    }
    ~TPageChange() { Finish(); }
    // Nulling fWizard makes a second call do nothing, so a method can end the page change early
    // and still let the destructor run.
    void Finish() {
        if (fWizard) fWizard->AfterPageChange();
        fWizard = nullptr;
    }

private:
    IWizard* fWizard;
};

} // namespace

TcWizardHandler::TcWizardHandler(TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                                 TcVorTransaction* aParentCT, std::unique_ptr<TcViewDef> aViewDef,
                                 const TcVariables* aVariables, IWizard* aWizard, TResumeEvent aOnResume)
    : TcBaseHandler(aSession, aParentHandler, aParentCT, aWizard, std::move(aViewDef), aVariables,
                    std::move(aOnResume)),
      fWizard(aWizard) {
    TcWizardDef* wizard = GetWizardDef();
    // The other methods use GetWizardDef() without a null check, so a definition of another type
    // must be refused here.
    if (!wizard) RaiseDeveloperError("A wizard handler needs a wizard definition.");
    SetRules(std::make_unique<TcWizardRules>(&CT()));
    for (const auto& entry : wizard->Rulesets()) {
        const std::string name = Trim(entry.Str);
        // An empty entry and the word "none" load nothing, so a list that holds just "none" adds
        // no rule set.
        if (name.empty() || SameText(name, "none")) continue;
        RuleSetLoader().AddRuleSetToRules(Session(), Rules(), !SameText(name, wizard->Identifier()), name,
                                          "WIZA", "wz", nullptr, this);
    }
}

TcWizardHandler::~TcWizardHandler() {
    // An exception must not leave a destructor, so a std::exception raised while the page is
    // deactivated goes to the session instead.
    if (fCurrentHandler) {
        TcBaseFrameHandler* target = nullptr;
        try {
            fCurrentHandler->DeactivateFrame(target, false);
        } catch (const std::exception& e) {
            Session().HandleException(e);
        }
        fCurrentHandler = nullptr;
    }
    // The rules are released while the page handlers still exist. The handlers are owned by
    // fFrames, and fCurrentHandler was nulled above so that it never points at a freed page.
    ReleaseRules();
    fFrames.clear();
}

TcWizardDef* TcWizardHandler::GetWizardDef() const noexcept {
    return dynamic_cast<TcWizardDef*>(DBFormViewDef());
}

void TcWizardHandler::Init() {
    TcBaseHandler::Init();
    Rules().RegisterHandlers();
    // Both events fire before CreateMetadatasets, so their handlers run ahead of the datasets this
    // call creates.
    FireEvent(wrBeforeViewDefInit);
    FireEvent(frBeforeViewDefInit);
    CreateMetadatasets();
    Rules().Init();
    // Before CreateFrames there is no current page, so this call just sets all four buttons to
    // disabled.
    DetermineHandlerStatus();
    SetAutoCommit(false);
}

void TcWizardHandler::CreateFrames() {
    // Cleared before fFrames, because it points at a handler that fFrames owns.
    fCurrentHandler = nullptr;
    fFrames.clear();
    for (const auto& page : GetWizardDef()->PageDefs())
        fFrames.push_back(MakeFrameHandler(*this, *page));
    InitFilters();
    // The first page becomes current but is not activated yet; the DetermineHandlerStatus call in
    // InitAfterShow does that.
    if (!fFrames.empty()) fCurrentHandler = fFrames.front().get();
}

void TcWizardHandler::Open() {
    Init();
    CreateFrames();
    Rules().ReinitializeScripterVariables();
    InitAfterShow();
}

void TcWizardHandler::InitAfterShow() {
    InitFrames();
    // The value must be exactly "Y". With an empty KeyValue no record is opened here and the
    // master is left to OpenDatasets.
    if (const TcVariable* autoOpen = fVariables.FindVariable("AutoOpen");
        autoOpen && autoOpen->AsString() == "Y") {
        const std::string key = fVariables.ByName("KeyValue").AsString();
        if (!key.empty())
            if (TcMetadataset* master = MasterDataset()) master->OpenKey(key);
    }
    for (TcMetadataset* mds : Metadatasets())
        if (mds) mds->ActivateRules();
    // Comes after OpenKey: a master that is already active on its key is skipped, so a plain open
    // does not replace that record.
    OpenDatasets();
    TcViewHandler::Activate(*GetWizardDef());
    Rules().Activate();
    Rules().ReinitializeScripterVariables();
    // Comes last, so that the first page is activated with the datasets opened and the rules
    // active.
    DetermineHandlerStatus();
}

void TcWizardHandler::OpenDatasets() {
    for (const auto& def : GetWizardDef()->DatasetDefs()) {
        TcMetadataset* mds = def->Dataset();
        // A dataset with a master is left out here even when its AutoOpen attribute is set.
        if (mds && !mds->Active() && def->GetYNAttribute(TcDatasetDef::idxAutoOpen) && !mds->MasterDataset())
            mds->Open(false);
    }
}

void TcWizardHandler::Reset() {
    fCachedBackState = fCachedNextState = fCachedCloseState = fCachedCancelState = casUnknown;
}

// Activates the current page and repeats while activation names another one. Example: A is current
// and its ActivateFrame sets target to B; the two differ, so B becomes current, the flags are read
// again from B and B is activated in turn. The loop ends when a page leaves target at itself, or
// when target comes back null, which disables all four buttons. Pages must therefore not send the
// wizard to each other in a circle.
void TcWizardHandler::DetermineHandlerStatus() {
    for (;;) {
        // Cached answers belong to the previous activation and must not outlive it.
        Reset();
        if (!fCurrentHandler) {
            fBackEnabled = fNextEnabled = fCloseEnabled = fCancelEnabled = false;
            return;
        }
        fBackEnabled = fCurrentHandler->HasBack();
        fNextEnabled = fCurrentHandler->HasNext();
        fCloseEnabled = fCurrentHandler->HasClose();
        fCancelEnabled = fCurrentHandler->HasCancel();
        TcBaseFrameHandler* target = fCurrentHandler;
        fCurrentHandler->ActivateFrame(target);
        if (target == fCurrentHandler) {
            if (fWizard) fWizard->UpdateInterface();
            return;
        }
        fCurrentHandler = target; // the page sent the wizard elsewhere on activation
    }
}

bool TcWizardHandler::FrameIsActive(const TcBaseFrameHandler& aFrameHandler) const {
    return !Closed() && fCurrentHandler == &aFrameHandler;
}

// Answers from the cache when it is filled; otherwise a button the page does not offer is refused
// and the page's update routine decides. Example: the routine sets enabled to false and cache to
// true, so aCache becomes casDisabled and later calls return false without asking the page until
// Reset. With cache left false the page is asked again at the next call.
bool TcWizardHandler::CanExecute(TCachedActionState& aCache, bool aDefault,
                                 void (TcBaseFrameHandler::*aUpdate)(bool&, bool&)) {
    if (!fCurrentHandler) return false;
    if (aCache != casUnknown) return aCache == casEnabled;
    if (!aDefault) return false;
    bool enabled = true;
    bool cache = false;
    (fCurrentHandler->*aUpdate)(enabled, cache);
    if (cache) aCache = enabled ? casEnabled : casDisabled;
    return enabled;
}

bool TcWizardHandler::CanExecuteBack() {
    return CanExecute(fCachedBackState, fBackEnabled, &TcBaseFrameHandler::DoBackUpdate);
}

bool TcWizardHandler::CanExecuteNext() {
    return CanExecute(fCachedNextState, fNextEnabled, &TcBaseFrameHandler::DoNextUpdate);
}

bool TcWizardHandler::CanExecuteClose() {
    if (!fCurrentHandler) return false;
    if (fCurrentHandler->HasClose())
        return CanExecute(fCachedCloseState, fCloseEnabled, &TcBaseFrameHandler::DoCloseUpdate);
    return CanExecute(fCachedCancelState, fCancelEnabled, &TcBaseFrameHandler::DoCancelUpdate);
}

void TcWizardHandler::ExecuteBack() {
    Step(false);
}

void TcWizardHandler::ExecuteNext() {
    Step(true);
}

// The target is settled in layers, each able to override the one before: NextFrame or BackFrame,
// the first reroute whose value matches, the container event, the page's own event. Example:
// NextFrame gives B and a matching reroute names C; if neither event changes target, the wizard
// goes to C.
void TcWizardHandler::Step(bool aForward) {
    TPageChange change(fWizard);
    if (aForward ? !CanExecuteNext() : !CanExecuteBack())
        RaiseDeveloperError(aForward ? "Cannot execute next." : "Cannot execute back.");
    TcBaseFrameHandler* oldPage = fCurrentHandler;
    oldPage->ClearErrors();
    TcBaseFrameHandler* target = aForward ? oldPage->NextFrame() : oldPage->BackFrame();
    // A page that is its own next page has no successor, so the events start with an empty target.
    if (aForward && target == oldPage) target = nullptr;
    try {
        oldPage->DeactivateFrame(target, aForward);
        // This block begins after DeactivateFrame has succeeded, so the old page is reactivated
        // here only if it was really deactivated.
        try {
            const TcPageDef* page = oldPage->PageDef();
            for (const auto& reroute : aForward ? page->RerouteNextDefs() : page->RerouteBackDefs())
                if (oldPage->GetFieldOrVariableValue(reroute->Identifier()) == reroute->Value()) {
                    TcBaseFrameHandler* routed = FindFrame(reroute->PageIdentifier());
                    if (!routed)
                        RaiseDeveloperErrorFmt("Page %s in reroute definition not found",
                                               {reroute->PageIdentifier()});
                    target = routed;
                    break;
                }
            const TFrameEvent& container = aForward ? oldPage->fOnNextContainer : oldPage->fOnBackContainer;
            if (container) container(target);
            const TFrameEvent& event = aForward ? oldPage->fOnNext : oldPage->fOnBack;
            if (event) event(target);
        } catch (...) {
            TcBaseFrameHandler* back = oldPage;
            oldPage->ActivateFrame(back);
            throw;
        }
    } catch (const std::exception& e) {
        // An event may have moved the wizard through ActivateFrame, so the old page is put back
        // explicitly before it receives the error.
        fCurrentHandler = oldPage;
        oldPage->AddError(e);
        if (oldPage->Errors().Count() > 0 && oldPage->GetFrame()) oldPage->GetFrame()->DescriptionUpdated();
        throw;
    }
    if (oldPage->Errors().Count() > 0 && oldPage->GetFrame()) oldPage->GetFrame()->DescriptionUpdated();
    fCurrentHandler = target;
    try {
        DetermineHandlerStatus();
    } catch (...) {
        // The new page could not be activated: the old one becomes current again and the buttons
        // are worked out for it before the error goes on to the caller.
        fCurrentHandler = oldPage;
        TcBaseFrameHandler* back = oldPage;
        oldPage->ActivateFrame(back);
        DetermineHandlerStatus();
        throw;
    }
}

void TcWizardHandler::ExecuteClose() {
    TPageChange change(fWizard);
    if (!CanExecuteClose()) RaiseDeveloperError("Cannot execute close.");
    TcBaseFrameHandler* page = fCurrentHandler;
    TcBaseFrameHandler* target = nullptr;
    page->ClearErrors();
    try {
        page->DeactivateFrame(target, true);
        // Pending edits are posted before the close event, so fOnClose runs after they have been
        // accepted.
        for (TcMetadataset* mds : Metadatasets())
            if (mds && mds->Active() && mds->InEditMode()) mds->Post();
        try {
            if (fCloseSupressed)
                RaiseInternalError("TcWizardHandler.ExecuteClose", "Close called with CloseSuppressed");
            if (page->fOnClose) page->fOnClose(target);
        } catch (const std::exception& e) {
            TcBaseFrameHandler* again = page;
            page->ActivateFrame(again);
            fCurrentHandler = again;
            again->AddError(e);
            throw;
        }
    } catch (...) {
        fCloseSupressed = true;
        DetermineHandlerStatus();
        throw;
    }
    // A close event that names a page keeps the wizard open and moves it there.
    if (target) {
        fCurrentHandler = target;
        DetermineHandlerStatus();
        return;
    }
    // Nulled before CloseForm so that the destructor does not deactivate this page a second time.
    // The page change ends first, so the window gets no AfterPageChange once it has been told to
    // close.
    fCurrentHandler = nullptr;
    change.Finish();
    CloseForm(false, false);
}

void TcWizardHandler::ExecuteCancel() {
    TPageChange change(fWizard);
    if (fCurrentHandler) {
        fCurrentHandler->ClearErrors();
        TcBaseFrameHandler* ignored = nullptr;
        if (fCurrentHandler->fOnCancel) fCurrentHandler->fOnCancel(ignored);
    }
    // If fOnCancel throws, this line is not reached and the destructor of change ends the page
    // change instead.
    change.Finish();
    CloseForm(true, true);
    fCurrentHandler = nullptr;
}

// Unlike Step, this runs no reroutes and no Back or Next events. The target may come back empty
// from deactivation, hence the null check.
void TcWizardHandler::ActivateFrame(TcBaseFrameHandler& aNewFrameHandler) {
    TcBaseFrameHandler* target = &aNewFrameHandler;
    if (fCurrentHandler) fCurrentHandler->DeactivateFrame(target, true);
    if (target) target->ActivateFrame(target);
    fCurrentHandler = target;
    fActiveFrame = target;
    DetermineHandlerStatus();
    if (fWizard) fWizard->UpdateInterface();
}

void TcWizardHandler::ForceClose() {
    if (fCurrentHandler) {
        fCurrentHandler->ClearErrors();
        TcBaseFrameHandler* ignored = nullptr;
        if (fCurrentHandler->fOnCancel) fCurrentHandler->fOnCancel(ignored);
    }
    TcBaseHandler::ForceClose();
}

// Does nothing for a wizard without a workflow node. Otherwise the name of the case table is a
// setting of the node's parent, and the case to resume is the current key of the wizard's dataset
// with that identifier.
void TcWizardHandler::ResumeWorkflow() {
    const std::string node = Trim(GetWizardDef()->GetStringAttribute(TcFormViewDef::idxWorkflowNode));
    if (node.empty()) return;
    const int nodeID = StrToInt(node);
    std::unique_ptr<TcQuery> query =
        CT().CreateQry("SELECT S.Value_ FROM Orv$AC_Node N JOIN Orv$AC_NodeSetting S ON S.Node = N.Parent "
                       "WHERE N.ID = :Node AND S.Name = 'Case table'");
    query->ParamByName("Node").SetAsInteger(nodeID);
    query->Open();
    if (query->Eof())
        RaiseUserError("Cannot resume workflow. Please specify the Case table for the workflow.");
    TcMetadataset* caseDataset = DatasetByIdentifier(Trim(query->Fields(0).AsString()));
    if (!caseDataset) RaiseDeveloperError("Cannot resume workflow. Case table is missing or closed.");
    // An engine given through SetWorkflow takes precedence. The cast yields null when the
    // session's engine does not implement IWorkflowResume, which is then reported as an error.
    IWorkflowResume* engine =
        fWorkflow ? fWorkflow : dynamic_cast<IWorkflowResume*>(Session().WorkflowEngine());
    if (!engine) RaiseDeveloperError("Workflow engine cannot resume a workflow.");
    if (const TcVariable* action = fVariables.FindVariable("CloseWorkflowAction"))
        engine->CloseAction(CT(), nodeID, StrToInt(action->AsString()));
    engine->Resume(CT(), nodeID, caseDataset->KeyValue(), 0, 0);
}

// A second call returns at once. The resume needs the wizard's datasets and transaction, so it
// runs before the base is finalized.
void TcWizardHandler::Finalize() {
    if (Finalized()) return;
    if (!FormCancelled()) {
        if (GetWizardDef()->GetYNAttribute(TcDBFormViewDef::idxStoreInHistory)) AddToHistory();
        ResumeWorkflow();
    }
    TcBaseHandler::Finalize();
    fCurrentHandler = nullptr;
}

} // namespace vor
