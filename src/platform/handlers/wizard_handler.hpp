// The run-time controller of a wizard: its pages (one frame handler per
// page definition), which page is current, whether Back, Next, Close and
// Cancel are available, the page events in their fixed order, the reroutes,
// and at the end the view history and the resume of a workflow case. A
// failing step never leaves the wizard without a valid current page: the
// old page stays current with the error in its description.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/handlers/base_handler.hpp"
#include "platform/rules/rules.hpp"

namespace vor {

class TcWizardDef;
class TcWizardRules;
class IWorkflowResume;

//! What a front end remembers of an action's enabled state.
enum TCachedActionState : uint8_t { casUnknown, casEnabled, casDisabled };

class TcWizardHandler : public TcBaseHandler {
public:
    //! As the base, then wizard rules with the rule sets of the Rulesets list.
    TcWizardHandler(TcBaseSession& aSession, TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT,
                    std::unique_ptr<TcViewDef> aViewDef, const TcVariables* aVariables, IWizard* aWizard,
                    TResumeEvent aOnResume = {});
    //! A page still current is deactivated backwards first.
    ~TcWizardHandler() override;

    TcWizardDef* GetWizardDef() const noexcept;
    IWizard* Wizard() const noexcept { return fWizard; }
    TcBaseFrameHandler* CurrentFrameHandler() const noexcept override { return fCurrentHandler; }
    bool CloseSuppressed() const noexcept override { return fCloseSupressed; }

    //! Rules, the BeforeViewDefInit events, the metadatasets, the
    //! definition's and the rules' Init, the status; a wizard never commits
    //! on its own while it runs.
    void Init() override;
    //! One page handler per page definition; the first is current.
    void CreateFrames() override;
    //! After the window showed the pages: InitFrames, AutoOpen on KeyValue,
    //! the AutoOpen datasets, activation, the scripts' variables, the status.
    void InitAfterShow();
    void OpenDatasets();
    void DetermineHandlerStatus();
    //! The wizard's help page: links to the wizards' general help and to the
    //! current page's help, the view's work instructions and workflow tasks,
    //! then the current page's help text, fields and buttons.
    std::string GetHelpText() override;
    //! Moves directly to a page (scripts: ActivatePage).
    void ActivateFrame(TcBaseFrameHandler& aNewFrameHandler) override;
    bool FrameIsActive(const TcBaseFrameHandler& aFrameHandler) const override;
    bool CanExecuteBack();
    bool CanExecuteNext();
    //! Close on a page that can close, else Cancel.
    bool CanExecuteClose();
    void ExecuteBack();
    void ExecuteNext();
    void ExecuteClose();
    void ExecuteCancel();
    //! Clears the current page's errors and runs its OnCancel; then the window closes.
    void ForceClose() override;
    //! History, the workflow resume (both only when not cancelled), then the base.
    void Finalize() override;
    //! The windowless life: Init, the pages, InitAfterShow.
    void Open() override;

    //! The workflow engine used when the wizard finishes on a workflow node;
    //! without one the session's engine must offer it.
    void SetWorkflow(IWorkflowResume* aWorkflow) noexcept { fWorkflow = aWorkflow; }

private:
    void Step(bool aForward);
    bool CanExecute(TCachedActionState& aCache, bool aDefault,
                    void (TcBaseFrameHandler::*aUpdate)(bool&, bool&));
    void ResumeWorkflow();
    void Reset();

    IWizard* fWizard;
    TcBaseFrameHandler* fCurrentHandler = nullptr;
    bool fBackEnabled = false, fNextEnabled = false, fCloseEnabled = false, fCancelEnabled = false;
    TCachedActionState fCachedBackState = casUnknown;
    TCachedActionState fCachedNextState = casUnknown;
    TCachedActionState fCachedCloseState = casUnknown;
    TCachedActionState fCachedCancelState = casUnknown;
    bool fCloseSupressed = false;
    IWorkflowResume* fWorkflow = nullptr;
};

} // namespace vor
