// A wizard opened without a window: a form handler over a wizard definition
// whose frame handlers are its pages, one of them current. Its rules are
// wizard rules; its rule sets come with prefix "wz" and view type "WIZA".
#pragma once

#include "platform/actions/form_handler.hpp"

namespace vor {

class TcWizardDef;

class TcWizardHandler : public TcFormHandler {
public:
    using TcFormHandler::TcFormHandler;

    TcWizardDef* GetWizardDef() const noexcept;
    TcFrameHandler* CurrentFrameHandler() const noexcept override { return fCurrentHandler; }
    //! Leaves the current page for aNewFrameHandler, which becomes current.
    void ActivateFrame(TcFrameHandler& aNewFrameHandler) override;
    //! Opens the wizard on its first page.
    void Open() override;

protected:
    void RuleSetKind(std::string& aPrefix, std::string& aViewType) const override;

private:
    TcFrameHandler* fCurrentHandler = nullptr;
};

} // namespace vor
