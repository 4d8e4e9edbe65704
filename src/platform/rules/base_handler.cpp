#include "platform/rules/base_handler.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/rules/frame_handlers.hpp"
#include "platform/rules/rules.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

std::string TcFrameHandler::Identifier() const {
    return fBaseFrameDef->Identifier();
}

void TcFrameHandler::SetDescription(const std::string& aText) {
    fDescription = aText;
    fDescriptionChanged = true;
}

bool TcFrameHandler::IsVisible() const {
    return fOwner->FrameIsVisible(*this);
}

TcBaseHandler::TcBaseHandler(TcBaseSession& aSession, const TcVariables* aVariables)
    : TcViewHandler(aSession) {
    if (aVariables) fVariables.AddVariables(*aVariables);
}

TcFormViewRules& TcBaseHandler::Rules() const {
    if (!fRules) RaiseInternalError("TcBaseHandler.Rules", "The handler has no rules yet.");
    return *fRules;
}

void TcBaseHandler::SetRules(std::unique_ptr<TcFormViewRules> aRules) {
    fRules = std::move(aRules);
}

void TcBaseHandler::ReleaseRules() noexcept {
    fRules.reset();
}

TcFrameHandler* TcBaseHandler::FindFrame(std::string_view aIdentifier) const {
    for (const auto& frame : fFrames)
        if (SameText(frame->Identifier(), aIdentifier)) return frame.get();
    return nullptr;
}

TcFrameHandler& TcBaseHandler::FrameByIdentifier(std::string_view aIdentifier) const {
    TcFrameHandler* frame = FindFrame(aIdentifier);
    if (!frame) RaiseDeveloperErrorFmt("Could not find frame %s", {std::string(aIdentifier)});
    return *frame;
}

bool TcBaseHandler::FrameIsVisible(const TcFrameHandler& aFrame) const {
    (void)aFrame;
    return !fClosed;
}

void TcBaseHandler::ActivateFrame(TcFrameHandler& aFrame) {
    fActiveFrame = &aFrame;
}

void TcBaseHandler::CreateFrameHandlers() {
    fFrames.clear();
    fActiveFrame = nullptr;
    TcDBFormViewDef* view = DBFormViewDef();
    if (auto* form = dynamic_cast<TcFormDef*>(view))
        for (const auto& frame : form->FrameDefs())
            fFrames.push_back(MakeFrameHandler(*this, *frame));
    else if (auto* wizard = dynamic_cast<TcWizardDef*>(view))
        for (const auto& page : wizard->PageDefs())
            fFrames.push_back(MakeFrameHandler(*this, *page));
}

void TcBaseHandler::InitFrameHandlers() {
    for (const auto& frame : fFrames)
        frame->Init();
}

bool TcBaseHandler::CloseQuery(bool aFormCancelled) {
    auto* formRules = dynamic_cast<TcFormRules*>(fRules.get());
    return !formRules || formRules->CloseQuery(aFormCancelled);
}

void TcBaseHandler::CloseForm(bool aFormCancelled, bool aCanAbort) {
    if (fClosed) return;
    fFormCancelled = aFormCancelled;
    if (aCanAbort && !CloseQuery(aFormCancelled)) {
        fFormCancelled = false;
        throw EAbort();
    }
    Close();
}

void TcBaseHandler::ForceSilentCancel() {
    if (fSilentCancelForced) return;
    fSilentCancelForced = true;
    fSilentCancel = true;
    if (fClosed) return;
    fFormCancelled = true;
    Close();
}

void TcBaseHandler::Close() {
    fClosed = true;
    if (fRules) fRules->CallEventHandler(frOnClose);
}

} // namespace vor
