// What web forms, wizards and DEFAULT frames place around the frames: the
// container that writes the shown frame of a form location or the current
// wizard page, the tabs of a location, the form's close and cancel
// buttons, the navigator image buttons of a DEFAULT frame, and the Back,
// Next and Cancel/Close buttons of a wizard. Each button is a web item
// linked into a table generator: it writes its HTML when the generator
// writes, and handles the request that names its identifier (a post names
// it as a submit or image input, a link through WI).
#pragma once

#include <string>

#include "platform/handlers/default_frame_handlers.hpp"
#include "web/app/web_item.hpp"

namespace vor {

class TcwiBaseForm;
class TcwiForm;
class TcwiScreen;
class TcwiWizard;
class TcwiBaseFrame;
class TcBaseFrameHandler;

//! Writes the frame shown in one location of a form, or the wizard's current page.
class TctoBaseFrameContainer : public TcTableObject {
public:
    TctoBaseFrameContainer(bool aIsLocation1, TcwiBaseForm& aForm, double aHeight, double aWidth);
    void GetHTML(std::string& aHTML) override;

private:
    bool fIsLocation1;
    TcwiBaseForm* fForm;
};

//! A tab of a form location.
class TcwiFormFrameSelection : public TcWebItem {
public:
    TcwiFormFrameSelection(TcBaseWebSession& aSession, TcBaseFrameHandler& aFrameHandler, TcwiForm& aForm,
                           TcWebItem* aParent);
    bool IsSelected() const;
    void WriteTab(std::string& aHTML);
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    TcBaseFrameHandler& FrameHandler() const noexcept { return *fFrameHandler; }

private:
    TcwiForm* fForm;
    TcBaseFrameHandler* fFrameHandler;
};

//! The close or cancel button of a form.
class TcwiFormCloseButton : public TcWebItemTableObject {
public:
    TcwiFormCloseButton(TcBaseWebSession& aSession, const std::string& aCaption, bool aIsCancel,
                        TcwiScreen& aForm, TcWebItem* aParent);
    void ClassNameCell(std::string& aResult) override { aResult = "label"; }
    void GetHTML(std::string& aHTML) override;
    bool AnswersLink() const override { return true; }
    bool TakesPostedValues() const override { return !fIsCancel; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    bool IsCancel() const noexcept { return fIsCancel; }
    //! Whether the button, as last written, is enabled.
    bool Enabled();

private:
    TcwiScreen* fForm;
    bool fIsCancel;
    std::string fCaption;
    bool fAutoPostFormDataset = false;
};

//! A navigator image button of a DEFAULT frame.
class TcwiDefaultFrameAction : public TcWebItemTableObject {
public:
    TcwiDefaultFrameAction(TcBaseWebSession& aSession, TDefaultFrameAction aAction,
                           TcDefaultFrameHandler& aHandler, TcwiBaseFrame& aParent);
    void GetHTML(std::string& aHTML) override;
    bool TakesPostedValues() const override;
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    TDefaultFrameAction Action() const noexcept { return fAction; }

private:
    void Run(TcWebConnection* aConnection);

    TDefaultFrameAction fAction;
    TcDefaultFrameHandler* fHandler;
    TcwiBaseFrame* fFrame;
};

class TcwiWizardNavigationButton : public TcWebItemTableObject {
public:
    TcwiWizardNavigationButton(TcBaseWebSession& aSession, TcwiWizard& aForm, TcWebItem* aParent);

protected:
    //! The current page's frame stores the posted data; raises without a current page.
    void StoreCurrentPage(TcWebConnection* aConnection);
    TcwiWizard* fForm;
};

class TcwiWizardNavigationButtonBack : public TcwiWizardNavigationButton {
public:
    using TcwiWizardNavigationButton::TcwiWizardNavigationButton;
    void GetHTML(std::string& aHTML) override;
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
};

class TcwiWizardNavigationButtonNext : public TcwiWizardNavigationButton {
public:
    using TcwiWizardNavigationButton::TcwiWizardNavigationButton;
    void GetHTML(std::string& aHTML) override;
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
};

class TcwiWizardNavigationButtonCancelClose : public TcwiWizardNavigationButton {
public:
    using TcwiWizardNavigationButton::TcwiWizardNavigationButton;
    //! Cancel while the page has a next page or offers no closing, else Close.
    bool ShowsCancel() const;
    void GetHTML(std::string& aHTML) override;
    bool TakesPostedValues() const override { return !ShowsCancel(); }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
};

//! The action buttons of the wizard's current page.
class TcwiWizardNavigatorAndActions : public TcWebItemTableObject {
public:
    TcwiWizardNavigatorAndActions(TcBaseWebSession& aSession, TcwiWizard& aForm, TcWebItem* aParent);
    void GetHTML(std::string& aHTML) override;

private:
    TcwiWizard* fForm;
};

//! The caption without its marker and the access-key attribute of the marked character.
void CaptionAndAccessKey(const std::string& aCaption, std::string& aText, std::string& aAccessKey);

} // namespace vor
