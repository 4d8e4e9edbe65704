// Screens that stand in for the desktop's modal windows: the question
// dialog with a row of buttons, the memo dialog that edits one long text
// column, and the help page of a form or wizard. A question is not answered
// at once: the caller's resume event gets the index of the pressed button
// later, in the request of the press.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "web/app/web_screens.hpp"

namespace vor {

class TcBaseDBHandler;
class TcHelp;
class TcwiDialog;

//! The answer of a question dialog: the index of the pressed button.
using TcWebDialogResume = std::function<void(int aButtonIndex)>;

//! The text of a request parameter; empty when there is none.
std::string ParamText(const TcVariables& aParams, std::string_view aName);
//! Every href="? (any letter case) of aHTML as a link to the page aWebIdentifier with its own parameters.
std::string LinksToPage(const std::string& aHTML, const std::string& aWebIdentifier);
//! Puts a screen on the session's list of items freed after the request (once).
void DestroyAfterRequest(TcWebItem& aItem);
//! The posted item (a submit button's name) among aScreen's descendants; null when none.
TcWebItem* PostedDescendant(TcWebItem& aScreen, const TcVariables& aParams);

class TcwiDialogButton : public TcWebItemTableObject {
public:
    TcwiDialogButton(TcwiDialog& aDialog, int aButtonIndex, const std::string& aCaption);
    void GetHTML(std::string& aHTML) override;
    void ClassNameCell(std::string& aResult) override { aResult = "label"; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    bool TakesPostedValues() const override { return false; }
    int ButtonIndex() const noexcept { return fButtonIndex; }

private:
    TcwiDialog* fDialog;
    int fButtonIndex;
    std::string fCaption;
};

class TcwiDialog : public TcwiScreen {
public:
    TcwiDialog(TcWebConnection* aConnection, TcWebDialogResume aResumeEvent,
               const std::vector<std::string>& aButtons, const std::string& aQuestion,
               const std::string& aCaption, TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
               TcBaseWebSession& aSession);
    std::string GetURL() const override { return "form.html?WI=" + WebIdentifier(); }
    int GetInitialIndent() const override { return 8; }
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;
    //! A post runs the pressed button; anything else shows the dialog again.
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    virtual void ButtonClicked(TcWebConnection* aConnection, TcwiDialogButton& aButton) {
        (void)aConnection;
        (void)aButton;
    }
    const TcWebDialogResume& ResumeEvent() const noexcept { return fResumeEvent; }
    const std::vector<TcwiDialogButton*>& Buttons() const noexcept { return fButtons; }

protected:
    //! The generator's content: the question; made by `Build`.
    virtual void CreateContent();
    //! Fills the generator: content, then the buttons.
    void Build(const std::vector<std::string>& aButtons);

    std::string fCaption;
    std::string fQuestion;
    TcWebDialogResume fResumeEvent;
    std::vector<TcwiDialogButton*> fButtons;
};

//! Edits one memo column of a dataset; Ok takes the text while the row is edited.
class TcwiMemoDialog : public TcwiDialog {
public:
    TcwiMemoDialog(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                   TcWebMetaDataset& aDataset, TcColumnInfo& aColumn, TcBaseWebSession& aSession);
    void ButtonClicked(TcWebConnection* aConnection, TcwiDialogButton& aButton) override;

protected:
    void CreateContent() override;

private:
    TcWebMetaDataset* fDataset;
    TcColumnInfo* fColumn;
};

//! The help page of a form or wizard: the handler's own help text, or a
//! page of its help object chosen by "type" (and "index" for a frame).
class TcwiHelpForm : public TcwiScreen {
public:
    TcwiHelpForm(TcWebConnection* aConnection, TcBaseDBHandler& aHandler, TcWebItem* aRequestingWebItem,
                 TcWebItem* aParentWebItem, TcBaseWebSession& aSession);
    std::string GetURL() const override { return "help.html?WI=" + WebIdentifier(); }
    int GetInitialIndent() const override { return 11; }
    bool AnswersLink() const override { return true; }
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    bool ShowDefaultHelp() const noexcept { return fShowDefaultHelp; }

private:
    TcBaseDBHandler* fHandler;
    bool fShowDefaultHelp = true;
};

} // namespace vor
