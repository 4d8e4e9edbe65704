/*
 * Extends the form handler's opening for wizards by supplying the wizard rule-set kind, then
 * activating the first page, and tracks the current page.
 */
#include "platform/actions/wizard_handler.hpp"

#include "platform/views/form_defs.hpp"

namespace vor {

TcWizardDef* TcWizardHandler::GetWizardDef() const noexcept {
    return dynamic_cast<TcWizardDef*>(DBFormViewDef());
}

// The pointer changes after the base call, so CurrentFrameHandler still gives the old page during
// it, and keeps it if the call throws.
void TcWizardHandler::ActivateFrame(TcFrameHandler& aNewFrameHandler) {
    TcBaseHandler::ActivateFrame(aNewFrameHandler);
    fCurrentHandler = &aNewFrameHandler;
}

// The base Open makes the frame handlers, so it has to run first. A wizard without frames keeps a
// null current page.
void TcWizardHandler::Open() {
    TcFormHandler::Open();
    if (!fFrames.empty()) ActivateFrame(*fFrames.front());
}

// "WIZA" also makes the base Open choose wizard rules and turn auto-commit off.
void TcWizardHandler::RuleSetKind(std::string& aPrefix, std::string& aViewType) const {
    aPrefix = "wz";
    aViewType = "WIZA";
}

// The handler is returned unopened; the caller runs Open.
std::unique_ptr<TcFormHandler> MakeViewHandler(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aViewDef,
                                               const TcVariables* aVariables, TcVorTransaction* aCT) {
    if (dynamic_cast<TcWizardDef*>(aViewDef.get()))
        return std::make_unique<TcWizardHandler>(aSession, std::move(aViewDef), aVariables, aCT);
    return std::make_unique<TcFormHandler>(aSession, std::move(aViewDef), aVariables, aCT);
}

} // namespace vor
