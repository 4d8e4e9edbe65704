/*
 * Screens that ask or explain: a question dialog, a memo editor built on it, and a help page. A
 * dialog writes a form that posts to its own identifier; its HandleRequest finds the pressed
 * button among the parameters, and the button runs ButtonClicked and then the resume event. The
 * memo editor puts its own content in the dialog and saves in ButtonClicked. The help page
 * rewrites links so that they lead back to itself, and its HandleRequest picks the text that
 * GenerateContent writes next.
 */
#include "web/app/web_dialogs.hpp"

#include <algorithm>

#include "core/strings.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/help/help.hpp"
#include "platform/metadata/metadataset.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/web_connection.hpp"

namespace vor {

// A missing parameter and an empty one both give an empty string, so a caller that must tell them
// apart asks HasVariable first.
std::string ParamText(const TcVariables& aParams, std::string_view aName) {
    const TcVariable* variable = aParams.FindVariable(aName);
    return variable ? variable->AsString() : std::string();
}

// Only notes the item, once however often it is called, so the item can still be used afterwards,
// as a dialog button does with its dialog.
void DestroyAfterRequest(TcWebItem& aItem) {
    std::vector<TcWebItem*>& list = aItem.Session().ItemsToDestroy();
    if (std::find(list.begin(), list.end(), &aItem) == list.end()) list.push_back(&aItem);
}

TcWebItem* PostedDescendant(TcWebItem& aScreen, const TcVariables& aParams) {
    // the browser sends the pressed submit button's name; the last one that is ours counts
    for (int32_t i = aParams.Count() - 1; i >= 0; --i) {
        // Lower-cased first because IsWebIdentifier accepts only lower-case digits. The screen's
        // own identifier is passed over, as only items below it count.
        const std::string name = LowerCase(aParams.Variable(i).Name());
        if (!IsWebIdentifier(name) || name == aScreen.WebIdentifier()) continue;
        TcWebItem* item = aScreen.Session().GetWebItemByWebID(name);
        // Climbs the parents to make sure that the item belongs to this screen; a null item or one
        // under another screen leads on to the next parameter.
        for (TcWebItem* up = item; up; up = up->Parent())
            if (up == &aScreen) return item;
    }
    return nullptr;
}

// ---- question dialog ------------------------------------------------------------

TcwiDialogButton::TcwiDialogButton(TcwiDialog& aDialog, int aButtonIndex, const std::string& aCaption)
    : TcWebItemTableObject(nullptr, &aDialog, aDialog.Session()), fDialog(&aDialog),
      fButtonIndex(aButtonIndex), fCaption(aCaption) {}

void TcwiDialogButton::GetHTML(std::string& aHTML) {
    std::string caption = fCaption, accessKey;
    CaptionToHTML(caption, accessKey, false);
    // CaptionToHTML has escaped the caption already, so it goes into the value as it is;
    // underlining is off because an attribute value cannot hold an element. The identifier used as
    // the name is what PostedDescendant looks for.
    aHTML += Indent() + "<input type=\"submit\" class=\"button\" name=\"" + WebIdentifier() + "\" value=\"" +
             caption + "\"" + accessKey + ">\n";
}

TcWebItem* TcwiDialogButton::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    TcwiDialog& dialog = *fDialog;
    DestroyAfterRequest(dialog);
    dialog.ButtonClicked(aConnection, *this);
    // the resume event may open another screen, which is then the one shown
    if (dialog.ResumeEvent()) dialog.ResumeEvent()(fButtonIndex);
    int depth = 1;
    return dialog.GetSpawnedScreen(depth);
}

TcwiDialog::TcwiDialog(TcWebConnection* aConnection, TcWebDialogResume aResumeEvent,
                       const std::vector<std::string>& aButtons, const std::string& aQuestion,
                       const std::string& aCaption, TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                       TcBaseWebSession& aSession)
    : TcwiScreen(aConnection, aRequestingWebItem, aParentWebItem, aSession, 8), fCaption(aCaption),
      fQuestion(aQuestion), fResumeEvent(std::move(aResumeEvent)) {
    Build(aButtons);
}

// Fills the table generator in writing order: content, a new line, then the button panel. TextInc
// and DecText must stay paired, so that the panel's closing tag lines up with its opening one.
void TcwiDialog::Build(const std::vector<std::string>& aButtons) {
    TcTableGenerator& tg = TableGenerator();
    TcSpaces& spaces = tg.Spaces();
    spaces.SetNrOfSpaces(GetInitialIndent() + 2);
    tg.Make<TctoIndent>();
    CreateContent();
    tg.Make<TctoNewLine>();
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"buttonpanel\">");
    for (size_t i = 0; i < aButtons.size(); ++i) {
        auto* button = NewWebItem<TcwiDialogButton>(*this, static_cast<int>(i), aButtons[i]);
        fButtons.push_back(button);
        tg.Make<TcTableObject>(static_cast<TITableObject*>(button));
    }
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
}

void TcwiDialog::CreateContent() {
    TableGenerator().Make<TctoText>("text", fQuestion);
}

void TcwiDialog::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                 std::string& aHTML) {
    TcwiScreen::GenerateContent(aConnection, aTagString, aHTML);
    if (SameText(aTagString, "Title")) {
        aHTML += HTMLEscape(fCaption);
    } else if (SameText(aTagString, "Content")) {
        const std::string indent = Spaces().Text(GetInitialIndent());
        aHTML += indent + "<form action=\"?WI=" + WebIdentifier() +
                 "\" class=\"dialog\" name=\"form\" method=\"post\">\n";
        aHTML += indent + "  " + Session().FormTokenInput() + "\n";
        TableGenerator().GetHTML(aHTML);
        aHTML += indent + "</form>\n";
    }
}

TcWebItem* TcwiDialog::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    // Shows the dialog again unless a form was sent with one of its buttons, so a plain reload
    // answers nothing.
    if (!aConnection || !aConnection->fFormSubmitted) return this;
    TcWebItem* button = PostedDescendant(*this, aConnection->fParams);
    if (!button) return this;
    return button->HandleRequest(aConnection, aRequestingWebItem);
}

// ---- memo dialog ---------------------------------------------------------------------

TcwiMemoDialog::TcwiMemoDialog(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem,
                               TcWebItem* aParentWebItem, TcWebMetaDataset& aDataset, TcColumnInfo& aColumn,
                               TcBaseWebSession& aSession)
    : TcwiDialog(aConnection, {}, {}, {},
                 (aColumn.Table
                      ? (aColumn.Table->Name.empty() ? aColumn.Table->Identifier : aColumn.Table->Name)
                      : std::string()) +
                     " - " + aColumn.Name,
                 aRequestingWebItem, aParentWebItem, aSession),
      fDataset(&aDataset), fColumn(&aColumn) {
    // the base made no content yet (the members were not set): build now
    TableGenerator().Clear();
    // Calls made while the base constructor runs reach TcwiDialog's own CreateContent, not the
    // memo one, so the generator is cleared and filled a second time here, now with fDataset and
    // fColumn set. The base was given no buttons, so fButtons holds just these two.
    Build({"Ok", aSession.Language() == lNL ? "Annuleren" : "Cancel"});
}

void TcwiMemoDialog::CreateContent() {
    if (!fColumn) return; // the base's build, before the members are set
    TcColumnInfoWeb& web = fDataset->Column(*fColumn);
    TctoMemo& memo = TableGenerator().Make<TctoMemo>(*fDataset, &web, 10.0, 50.0);
    memo.fIdentifier = fColumn->Fieldname;
}

void TcwiMemoDialog::ButtonClicked(TcWebConnection* aConnection, TcwiDialogButton& aButton) {
    // Index 0 is "Ok"; the other button leaves the dataset as it is.
    if (aButton.ButtonIndex() != 0 || !aConnection) return;
    TcMetadataset& mds = fDataset->Dataset();
    // The dataset may have been closed or have left edit mode while the dialog was open; the text
    // entered is then not taken over.
    if (!mds.Active() || !mds.InEditMode()) return;
    fDataset->SetPostData(aConnection->fParams);
}

// ---- help page -------------------------------------------------------------------------

TcwiHelpForm::TcwiHelpForm(TcWebConnection* aConnection, TcBaseDBHandler& aHandler,
                           TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                           TcBaseWebSession& aSession)
    : TcwiScreen(aConnection, aRequestingWebItem, aParentWebItem, aSession, 11), fHandler(&aHandler) {}

// Puts the page's identifier first in each link that starts with "?": href="?type=back" becomes
// href="?WI=id&amp;type=back" for the identifier "id". Other links and the rest of the text are
// copied unchanged.
std::string LinksToPage(const std::string& aHTML, const std::string& aWebIdentifier) {
    static const std::string kLink = "href=\"?";
    const std::string target = "href=\"?WI=" + aWebIdentifier + "&amp;";
    std::string result;
    size_t from = 0;
    while (true) {
        size_t at = from;
        while (at + kLink.size() <= aHTML.size() && !SameText(aHTML.substr(at, kLink.size()), kLink))
            ++at;
        if (at + kLink.size() > aHTML.size()) break;
        result.append(aHTML, from, at - from);
        result += target;
        from = at + kLink.size();
    }
    result.append(aHTML, from, std::string::npos);
    return result;
}

void TcwiHelpForm::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                   std::string& aHTML) {
    TcwiScreen::GenerateContent(aConnection, aTagString, aHTML);
    const bool dutch = Session().Language() == lNL;
    if (SameText(aTagString, "Title")) {
        aHTML +=
            fShowDefaultHelp ? std::string(dutch ? "Help" : "Help") : HTMLEscape(fHandler->Help().Caption());
    } else if (SameText(aTagString, "Content")) {
        const std::string indent = Spaces().Text(GetInitialIndent());
        const std::string text = fShowDefaultHelp ? fHandler->GetHelpText() : fHandler->Help().HTML();
        aHTML += indent + "<div class=\"help\">\n";
        aHTML += indent + LinksToPage(text, WebIdentifier()) + "\n";
        // The back link goes through the same rewriting as the links in the text, so it returns to
        // this page with type=back.
        aHTML += indent +
                 LinksToPage(std::string("<a href=\"?type=back\">") + (dutch ? "Terug" : "Back") + "</a>",
                             WebIdentifier()) +
                 "\n";
        aHTML += indent + "</div>\n";
    }
}

TcWebItem* TcwiHelpForm::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    if (!aConnection || !aConnection->fParams.HasVariable("type")) return this;
    const std::string type = UpperCase(ParamText(aConnection->fParams, "type"));
    TcHelp& help = fHandler->Help();
    // Cleared before the choice: only "BACK" and a failed "FRAME" set it again, so an unknown type
    // shows what Help holds at the time.
    fShowDefaultHelp = false;
    if (type == "WIZARD")
        help.PrepareDefaultWizardHelp();
    else if (type == "FRAME") {
        // An index that is missing, not a number or refused by PrepareBaseFrameHandler falls back
        // to the default help.
        int index = -1;
        if (!TryStrToInt(ParamText(aConnection->fParams, "index"), index) ||
            !help.PrepareBaseFrameHandler(index))
            fShowDefaultHelp = true;
    } else if (type == "SEARCH")
        help.PrepareDefaultSearch_Help();
    else if (type == "SEARCHRESULT")
        help.PrepareDefaultSearchResult_Help();
    else if (type == "SEARCHOPERATORS")
        help.PrepareDefaultSearchOperators_Help();
    else if (type == "BACK")
        fShowDefaultHelp = true;
    return this;
}

} // namespace vor
