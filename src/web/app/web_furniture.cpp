/*
 * Writes the parts of a page around its frames and answers their requests: the frame container,
 * the tabs, the form's close buttons, the navigator and the wizard's buttons. Each item puts its
 * web identifier into a link or input name, and the request that comes back reaches its
 * HandleRequest. That usually stores the posted values first, then calls the platform handler, and
 * returns the item to show next: a screen the session has just made, else the current form or
 * wizard. Whether an action is allowed is checked when the button is written and mostly again when
 * it is pressed, since the page may be stale.
 */
#include "web/app/web_furniture.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/frame_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_screens.hpp"
#include "web/app/web_search.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {

// Button texts are Dutch for lNL; every other language gets the English ones.
bool Dutch(TcBaseWebSession& aSession) {
    return aSession.Language() == lNL;
}

// Null for a null handler, for a handler without a frame, and for a frame that is not a web frame;
// callers test only the result.
TcwiBaseFrame* WebFrameOf(TcBaseFrameHandler* aHandler) {
    return aHandler ? dynamic_cast<TcwiBaseFrame*>(aHandler->GetFrame()) : nullptr;
}

} // namespace

// aText comes back as HTML, so callers write it into the value attribute without escaping it
// again. aAccessKey is cleared first, so nothing the caller had in it can end up in the tag.
void CaptionAndAccessKey(const std::string& aCaption, std::string& aText, std::string& aAccessKey) {
    aText = aCaption;
    aAccessKey.clear();
    CaptionToHTML(aText, aAccessKey, false);
}

// ---- frame container ---------------------------------------------------------------

TctoBaseFrameContainer::TctoBaseFrameContainer(bool aIsLocation1, TcwiBaseForm& aForm, double aHeight,
                                               double aWidth)
    : TcTableObject({}, aHeight, aWidth), fIsLocation1(aIsLocation1), fForm(&aForm) {
    SizeUnit = suPixels;
}

// Picks the frame first: the current page of a wizard, or the active frame of a form at this
// container's location. Without a frame nothing is written, not even the surrounding div.
void TctoBaseFrameContainer::GetHTML(std::string& aHTML) {
    auto* wizard = dynamic_cast<TcwiWizard*>(fForm);
    TcwiBaseFrame* frame = nullptr;
    if (wizard) {
        TcBaseFrameHandler* current = wizard->Handler().CurrentFrameHandler();
        if (!current) {
            // a wizard whose close failed to finish has no page left: the page lists only why
            if (wizard->Handler().Closed()) return;
            RaiseDeveloperError("Currenthandler not assigned.");
        }
        frame = WebFrameOf(current);
    } else if (auto* form = dynamic_cast<TcwiForm*>(fForm)) {
        frame = form->ActiveFrame(fIsLocation1);
    }
    if (!frame) return;
    TcBaseFrameHandler& handler = frame->Handler();
    // A frame that shows its description itself gets none from the container, or the text would
    // appear twice.
    std::string description = handler.FrameDisplaysDescription() ? std::string() : handler.GetDescription();
    // the handler puts its errors before its description; the page lists them (escaped) above the frames
    if (handler.Errors().Count() > 0)
        if (const size_t end = description.find("</div>\r\n"); end != std::string::npos)
            description.erase(0, end + 8);
    // In a wizard the container's own height and width give the style; in a form the frame's
    // definition does.
    const std::string style = wizard ? GetStyle() : frame->FrameStyleAttribute();
    TcSpaces& spaces = Spaces();
    // The indentation counter belongs to more than this object, so its value is saved here and put
    // back at the end; otherwise whatever is written next would be indented wrongly.
    const int saved = spaces.NrOfSpaces();
    aHTML += Indent() + "<div class=\"frame\"" + style + ">\n";
    spaces.SetNrOfSpaces(fIndent + 2);
    if (!description.empty()) {
        aHTML += spaces.Text() + "<div class=\"framedescription\">\n";
        aHTML += spaces.Text(fIndent + 4) + HTMLEscape(description) + "\n";
        aHTML += spaces.Text() + "</div>\n";
    }
    frame->TGMainHTML(aHTML);
    // A wizard page's buttons are left out here because TcwiWizardNavigatorAndActions writes them
    // beside the navigation.
    if (!wizard) frame->TGButtons().GetHTML(aHTML);
    aHTML += Indent() + "</div>\n";
    spaces.SetNrOfSpaces(saved);
    // shown once: the page lists them above the frames
    handler.ClearErrors();
}

// ---- tabs ----------------------------------------------------------------------------

TcwiFormFrameSelection::TcwiFormFrameSelection(TcBaseWebSession& aSession, TcBaseFrameHandler& aFrameHandler,
                                               TcwiForm& aForm, TcWebItem* aParent)
    : TcWebItem(nullptr, aParent, aSession), fForm(&aForm), fFrameHandler(&aFrameHandler) {}

// Both locations are checked, as a form can have an active frame at each; two tabs can therefore
// be marked as selected at once.
bool TcwiFormFrameSelection::IsSelected() const {
    for (bool location1 : {true, false})
        if (TcwiBaseFrame* frame = fForm->ActiveFrame(location1); frame && &frame->Handler() == fFrameHandler)
            return true;
    return false;
}

// The href works as a plain link, while the onclick submits the form so that values being edited
// travel along. With id W7 the form's action becomes "?WI=W7#W7": the first part addresses this
// tab, the second makes the browser scroll back to the anchor of the same name. A frame without a
// caption shows its identifier.
void TcwiFormFrameSelection::WriteTab(std::string& aHTML) {
    const std::string& id = WebIdentifier();
    std::string caption = fFrameHandler->BaseFrameDef().Caption();
    if (caption.empty()) caption = fFrameHandler->BaseFrameDef().Identifier();
    aHTML += std::string("<li") + (IsSelected() ? " id=\"selected\"" : "") + ">";
    aHTML += "<a name=\"" + id + "\" href=\"?WI=" + id + "\" onclick=\"document.form.action='?WI=" + id +
             "#" + id + "'; javascript:document.form.submit(); return false;\"><span>" +
             HTMLEscape(StripHotkey(caption)) + "</span></a>";
    aHTML += "</li>\n";
}

TcWebItem* TcwiFormFrameSelection::HandleRequest(TcWebConnection* aConnection,
                                                 TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    // Edits are stored before the switch. If that fails, the form comes back with the old tab
    // still active, so the user can correct the values there.
    if (aConnection && aConnection->fFormSubmitted && fForm->Handler().InEditMode())
        if (!fForm->SetDataInEditableMDS(aConnection->fParams)) return fForm;
    fForm->Handler().ActivateFrame(*fFrameHandler);
    if (TcwiBaseFrame* frame = WebFrameOf(fFrameHandler)) fForm->SetFocussedFrame(frame, true);
    return fForm;
}

// ---- form buttons --------------------------------------------------------------------

TcwiFormCloseButton::TcwiFormCloseButton(TcBaseWebSession& aSession, const std::string& aCaption,
                                         bool aIsCancel, TcwiScreen& aForm, TcWebItem* aParent)
    : TcWebItemTableObject(nullptr, aParent, aSession), fForm(&aForm), fIsCancel(aIsCancel),
      fCaption(aCaption) {}

// Besides its answer this sets fAutoPostFormDataset, which GetHTML and HandleRequest read. A form
// that is not being edited can be closed. One that is being edited can be closed only if a dataset
// in edit mode has the auto post attribute, and then the flag is set as well.
bool TcwiFormCloseButton::Enabled() {
    fAutoPostFormDataset = false;
    auto* form = dynamic_cast<TcwiBaseForm*>(fForm);
    if (!form || !form->Handler().InEditMode()) return true;
    for (TcMetadataset* mds : form->Handler().Metadatasets())
        if (mds && mds->Active() && mds->InEditMode() && mds->DatasetDef() &&
            mds->DatasetDef()->GetYNAttribute(TcDatasetDef::idxAutoPost)) {
            fAutoPostFormDataset = true;
            return true;
        }
    return false;
}

void TcwiFormCloseButton::GetHTML(std::string& aHTML) {
    std::string caption, accessKey;
    CaptionAndAccessKey(fCaption, caption, accessKey);
    aHTML += Indent();
    // Enabled must run before the flag is read below, because it sets it. The result is one of
    // three buttons: a disabled one, a submit button that carries the edits along, or a script
    // button that only loads a link.
    if (!Enabled()) {
        aHTML += "<input type=\"button\" disabled=\"disabled\" class=\"button\" value=\"" + caption + "\">\n";
        return;
    }
    if (fAutoPostFormDataset) {
        aHTML += "<input type=\"submit\" class=\"button\" name=\"" + WebIdentifier() + "\" value=\"" +
                 caption + "\" " + accessKey + ">\n";
        return;
    }
    std::string prefix = "webvorhandler.dat?";
    // The link goes to the address of the screen this one was opened from, with its old WI
    // parameter cut off together with the character before it. "a.dat?WI=12" becomes "a.dat" and
    // then gets "?"; "a.dat?X=1&WI=12" becomes "a.dat?X=1" and gets an ampersand, written as an
    // entity because it ends up inside an onclick attribute.
    if (TcWebItem* spawned = fForm->SpawnedFrom())
        if (TcwiScreen* screen = spawned->GetScreen(false)) {
            std::string url = screen->GetURL();
            const size_t wi = url.find("WI");
            if (wi != std::string::npos) url = url.substr(0, wi == 0 ? 0 : wi - 1);
            prefix = url + (url.find('?') != std::string::npos ? "&amp;" : "?");
        }
    const std::string target = "document.location.href='" + prefix + "WI=" + WebIdentifier() + "';";
    std::string script;
    if (fIsCancel) {
        const std::string question =
            Dutch(Session()) ? "Weet u zeker dat u wilt annuleren?" : "Are you sure you want to cancel?";
        script = "if (confirm('" + question + "')) {" + target + " } return false;";
    } else {
        script = target + " return false;";
    }
    aHTML += "<input type=\"button\" class=\"button\" value=\"" + caption + "\" onclick=\"" + script + "\"" +
             accessKey + ">\n";
}

TcWebItem* TcwiFormCloseButton::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    // The screen behind this one is returned only if the button's screen is not a form; otherwise
    // the session's result decides.
    TcWebItem* back = fForm->SpawnedFrom() ? fForm->SpawnedFrom()->GetScreen(false) : nullptr;
    auto* form = dynamic_cast<TcwiBaseForm*>(fForm);
    if (!form) return back;
    // For a posted request Enabled is not called, so the flag tested below is the one its last
    // call left, usually from writing the page.
    const bool posted = aConnection && aConnection->fFormSubmitted;
    // the link of the button is written only while the form is not being edited
    if (!posted && !Enabled()) return form;
    if (fAutoPostFormDataset && posted && !form->SetDataInEditableMDS(aConnection->fParams)) return form;
    // Reached only once the posted values were taken, if there were any to take. The close can
    // still be turned down or open another screen, so the next item is asked from the session, and
    // the form is shown again if there is none.
    form->CloseByUser(fIsCancel);
    if (TcWebItem* next = Session().LockResultWebItem()) return next;
    return form;
}

// ---- navigator -----------------------------------------------------------------------

namespace {

// Image serves both as the element's id and as the name of the picture file; an empty AccessKey
// means that no accesskey attribute is written.
struct TNavigatorButton {
    const char* Image;
    const char* AccessKey;
};
// GetHTML indexes this table with the action itself, so the entries must stay in the order of
// TDefaultFrameAction. A new action needs its entry at the same position.
constexpr TNavigatorButton kNavigator[] = {
    {"search", "5"}, {"grid", ""}, {"recordview", ""}, {"edit", "2"},  {"post", "3"},
    {"cancel", "4"}, {"add", ""},  {"delete", ""},     {"prior", ","}, {"next", "."},
};

} // namespace

TcwiDefaultFrameAction::TcwiDefaultFrameAction(TcBaseWebSession& aSession, TDefaultFrameAction aAction,
                                               TcDefaultFrameHandler& aHandler, TcwiBaseFrame& aParent)
    : TcWebItemTableObject(nullptr, &aParent, aSession), fAction(aAction), fHandler(&aHandler),
      fFrame(&aParent) {}

bool TcwiDefaultFrameAction::TakesPostedValues() const {
    // only a post writes the posted values; cancel and delete drop the row's edits
    return fAction == dfaPost;
}

// An enabled action is an image input named after this item, so a click submits the whole form. A
// disabled one is a plain picture that cannot be submitted, taken from the variant with an
// underscore: "edit.gif" becomes "edit_.gif".
void TcwiDefaultFrameAction::GetHTML(std::string& aHTML) {
    const TNavigatorButton& button = kNavigator[fAction];
    const std::string image =
        HTMLAttributeEscape(Session().StaticURL(std::string("/images/buttons/") + button.Image));
    std::string confirm;
    // Deleting asks first, naming the main table by its name or, if that is empty, by its
    // identifier. A table "ORDER" is put in lower case, gets a capital and gives "Remove Order?";
    // without either name the question is just "Remove?".
    if (fAction == dfaDelete) {
        TcMetadataset* mds = fHandler->MDS();
        std::string name = mds && mds->MainTable() ? mds->MainTable()->Name : std::string();
        if (name.empty() && mds && mds->MainTable()) name = mds->MainTable()->Identifier;
        std::string text;
        if (name.empty()) {
            text = Dutch(Session()) ? "verwijderen?" : "Remove?";
        } else {
            name = LowerCase(name);
            // The name is not empty in this branch, so its first character exists. The cast is
            // needed because toupper is undefined for negative char values.
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            text = Format(Dutch(Session()) ? "%s verwijderen?" : "Remove %s?", {name});
        }
        // Escaped for the script string first and for the attribute second, because the browser
        // undoes them in the reverse order.
        confirm = " onclick=\"return confirm('" + HTMLAttributeEscape(ScriptStringEscape(text)) + "')\"";
    }
    const std::string accessKey =
        *button.AccessKey ? std::string(" accesskey=\"") + button.AccessKey + "\"" : std::string();
    aHTML += Indent();
    if (fHandler->ActionEnabled(fAction))
        aHTML += std::string("<input id=\"") + button.Image + "\" class=\"button\" type=\"image\" name=\"" +
                 WebIdentifier() + "\" alt=\"\" src=\"" + image + ".gif\"" + accessKey + confirm + ">";
    else
        aHTML += std::string("<img id=\"") + button.Image +
                 "\" disabled=\"disabled\" class=\"button\" alt=\"\" src=\"" + image + "_.gif\">";
    aHTML += "\n";
}

void TcwiDefaultFrameAction::Run(TcWebConnection* aConnection) {
    TcDefaultFrameHandler& handler = *fHandler;
    TcMetadataset* mds = handler.MDS();
    // a button of a stale page whose action is no longer allowed does nothing
    if (!handler.ActionEnabled(fAction)) return;
    switch (fAction) {
    case dfaSearch:
        StartFrameSearch(handler, *fFrame);
        break;
    case dfaEdit:
        handler.ExecuteEdit();
        break;
    case dfaPost:
        if (mds) {
            // The posted values must be in the dataset before Post, which would otherwise store
            // the row without them.
            fFrame->StoreData(aConnection);
            mds->Post();
        }
        break;
    case dfaCancel:
        if (mds) mds->Cancel();
        break;
    case dfaAdd:
        handler.ExecuteInsert();
        break;
    case dfaDelete:
        handler.ExecuteDelete();
        break;
    case dfaPrior:
        if (mds) mds->Prior();
        break;
    case dfaNext:
        if (mds) mds->Next();
        break;
    case dfaGrid:
    case dfaRecordView: {
        const auto wanted =
            fAction == dfaGrid ? TDefaultFrameViewType::vtGrid : TDefaultFrameViewType::vtRecordView;
        // Asking for the view already shown, as a stale page can, ends here without a rebuild or a
        // redirect.
        if (handler.ViewType() == wanted) break;
        handler.SetViewType(wanted);
        if (auto* frame = dynamic_cast<TcwiDefaultFrame*>(fFrame)) frame->UpdateNavigatorViewType();
        Session().ForceRedirect = true; // the browser loads the page again
        break;
    }
    }
}

TcWebItem* TcwiDefaultFrameAction::HandleRequest(TcWebConnection* aConnection,
                                                 TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    TcwiBaseForm& form = fFrame->Form(); // this button may be freed by a rebuild
    // Session and handler are copied for the same reason as the form: after Run no member of this
    // button may be touched, not even in the catch block.
    TcBaseWebSession& session = Session();
    TcBaseFrameHandler* handler = fHandler;
    try {
        Run(aConnection);
    } catch (const std::exception& e) {
        // The session decides whether the exception can be shown with this handler; if not, it is
        // thrown on unchanged. Once handled, the form is shown again with the messages.
        if (!session.HandleException(aConnection, e, handler)) throw;
    }
    if (TcWebItem* next = session.LockResultWebItem()) return next;
    return &form;
}

// ---- wizard buttons ------------------------------------------------------------------

TcwiWizardNavigationButton::TcwiWizardNavigationButton(TcBaseWebSession& aSession, TcwiWizard& aForm,
                                                       TcWebItem* aParent)
    : TcWebItemTableObject(nullptr, aParent, aSession), fForm(&aForm) {}

// Having no current page is treated as a programming error. The frame's own StoreData does the
// work, so each frame kind takes its post in its own way; an EUser it throws is caught by the
// buttons and put on the page.
void TcwiWizardNavigationButton::StoreCurrentPage(TcWebConnection* aConnection) {
    TcBaseFrameHandler* current = fForm->Handler().CurrentFrameHandler();
    if (!current) RaiseDeveloperError("Currenthandler not assigned.");
    if (TcwiBaseFrame* frame = WebFrameOf(current)) frame->StoreData(aConnection);
}

namespace {

// The caption is already HTML when it goes into the value. A disabled button gets no access key.
std::string SubmitButton(const std::string& aID, const std::string& aCaption, bool aEnabled) {
    std::string caption, accessKey;
    CaptionAndAccessKey(aCaption, caption, accessKey);
    return std::string("<input ") + (aEnabled ? "" : "disabled=\"disabled\" ") +
           "type=\"submit\" class=\"button\" name=\"" + aID + "\" value=\"" + caption + "\"" +
           (aEnabled ? accessKey : std::string()) + ">\n";
}

//! The focused screen of a wizard button: the screen made now, else the wizard.
TcWebItem* Focused(TcWebItem& aItem, TcwiWizard& aWizard) {
    if (TcWebItem* next = aItem.Session().LockResultWebItem()) return next;
    return &aWizard;
}

} // namespace

void TcwiWizardNavigationButtonBack::GetHTML(std::string& aHTML) {
    aHTML += Indent() + SubmitButton(WebIdentifier(), Dutch(Session()) ? "V&orige" : "&Back",
                                     fForm->GetHandler().CanExecuteBack());
}

TcWebItem* TcwiWizardNavigationButtonBack::HandleRequest(TcWebConnection* aConnection, TcWebItem*) {
    TcwiWizard& wizard = *fForm;
    TcWizardHandler& handler = wizard.GetHandler();
    try {
        // The page's values are stored before the wizard leaves it. If that fails with an EUser,
        // the message is added to the page and the wizard stays where it is.
        StoreCurrentPage(aConnection);
    } catch (const EUser& e) {
        if (TcBaseFrameHandler* current = handler.CurrentFrameHandler()) current->AddError(e);
        return &wizard;
    }
    try {
        // Checked again here, because the button may come from a page written before the wizard
        // moved. EUser and EAbort end quietly and the current page is shown again; other
        // exceptions go on to the caller.
        if (handler.CanExecuteBack()) handler.ExecuteBack();
    } catch (const EUser&) {
        // the wizard's own checks put their messages on the page
    } catch (const EAbort&) {
    }
    return Focused(*this, wizard);
}

void TcwiWizardNavigationButtonNext::GetHTML(std::string& aHTML) {
    aHTML += Indent() + SubmitButton(WebIdentifier(), Dutch(Session()) ? "&Volgende" : "&Next",
                                     fForm->GetHandler().CanExecuteNext());
}

TcWebItem* TcwiWizardNavigationButtonNext::HandleRequest(TcWebConnection* aConnection,
                                                         TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    TcwiWizard& wizard = *fForm;
    TcWizardHandler& handler = wizard.GetHandler();
    try {
        StoreCurrentPage(aConnection);
    } catch (const EUser& e) {
        TcBaseFrameHandler* current = handler.CurrentFrameHandler();
        // Without a page there is nowhere to put the message, so the exception goes on.
        if (!current) throw;
        current->AddError(e);
        return &wizard;
    }
    try {
        if (handler.CanExecuteNext()) handler.ExecuteNext();
    } catch (const std::exception& e) {
        // The current page is asked for after the failure, so the message goes to the page the
        // wizard is on now, which need not be the one the request began with.
        if (!Session().HandleException(aConnection, e, handler.CurrentFrameHandler())) throw;
    }
    return Focused(*this, wizard);
}

// Close is shown only on a page that has a close and no next; a page with both still shows Cancel.
// HandleRequest makes the same choice with the opposite condition, so the two must be changed
// together, or the button would do something other than its caption says.
bool TcwiWizardNavigationButtonCancelClose::ShowsCancel() const {
    TcBaseFrameHandler* current = fForm->Handler().CurrentFrameHandler();
    return !current || current->HasNext() || !current->HasClose();
}

void TcwiWizardNavigationButtonCancelClose::GetHTML(std::string& aHTML) {
    const bool dutch = Dutch(Session());
    aHTML += Indent();
    std::string caption, accessKey;
    if (ShowsCancel()) {
        CaptionAndAccessKey(dutch ? "&Annuleren" : "&Cancel", caption, accessKey);
        const std::string question =
            dutch ? "Weet u zeker dat u wilt annuleren?" : "Are you sure you want to cancel?";
        // Answering no makes the onclick return false, which keeps the browser from submitting, so
        // no request arrives.
        aHTML += "<input type=\"submit\" class=\"button\" name=\"" + WebIdentifier() +
                 "\" onclick=\"javascript:return confirm('" + question + "')\" value=\"" + caption + "\"" +
                 accessKey + ">\n";
        return;
    }
    CaptionAndAccessKey(dutch ? "&Sluiten" : "&Close", caption, accessKey);
    if (fForm->GetHandler().CanExecuteClose())
        aHTML += "<input type=\"submit\" class=\"button\" name=\"" + WebIdentifier() + "\" value=\"" +
                 caption + "\"" + accessKey + ">\n";
    else
        aHTML += "<input type=\"submit\" class=\"button\" name=\"" + WebIdentifier() + "\" value=\"" +
                 caption + "\" disabled=\"disabled\">\n";
}

TcWebItem* TcwiWizardNavigationButtonCancelClose::HandleRequest(TcWebConnection* aConnection,
                                                                TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    TcwiWizard& wizard = *fForm;
    TcWizardHandler& handler = wizard.GetHandler();
    TcBaseWebSession& session = Session();
    // Looked up before anything is closed, as the screen to go back to; it is null if the wizard
    // was not opened from another item.
    TcWebItem* back = wizard.SpawnedFrom() ? wizard.SpawnedFrom()->GetScreen(false) : nullptr;
    // This test comes first because an ended wizard may have no current page, and the code below
    // would then take the request for a cancel.
    if (handler.Closed()) {
        // a close that failed to finish: the page's one way on leaves the ended wizard
        wizard.ForceClose();
        if (TcWebItem* next = session.LockResultWebItem()) return next;
        return back;
    }
    TcBaseFrameHandler* current = handler.CurrentFrameHandler();
    if (current && current->HasClose() && !current->HasNext()) {
        try {
            StoreCurrentPage(aConnection);
        } catch (const EUser& e) {
            current->AddError(e);
            return &wizard;
        }
        try {
            // Closing and finishing are separate steps: Finalize runs only if the close went
            // through and the handler has not finished itself already. If closing is not allowed,
            // neither runs and the wizard is shown again.
            if (handler.CanExecuteClose()) handler.ExecuteClose();
            if (handler.Closed() && !handler.Finalized()) handler.Finalize();
        } catch (const std::exception& e) {
            // closed but not finished: nothing is stored, and the page says so
            // rather than giving way to the screen behind it
            if (handler.Closed() && !handler.Finalized()) wizard.KeepUnfinished();
            if (!session.HandleException(aConnection, e, current)) throw;
            return &wizard;
        }
    } else {
        // A cancel stores nothing from the page, so invalid input cannot keep the user from
        // leaving.
        handler.ExecuteCancel();
    }
    if (TcWebItem* next = session.LockResultWebItem()) return next;
    // A wizard that is still open after the close or cancel is shown again; only a closed one
    // gives way to the screen behind it.
    return handler.Closed() ? back : &wizard;
}

TcwiWizardNavigatorAndActions::TcwiWizardNavigatorAndActions(TcBaseWebSession& aSession, TcwiWizard& aForm,
                                                             TcWebItem* aParent)
    : TcWebItemTableObject(nullptr, aParent, aSession), fForm(&aForm) {}

// The counterpart of the container, which leaves these buttons out for a wizard. The page is
// looked up at each writing, so the buttons follow the wizard from page to page; without a web
// frame nothing is written.
void TcwiWizardNavigatorAndActions::GetHTML(std::string& aHTML) {
    if (TcwiBaseFrame* frame = WebFrameOf(fForm->Handler().CurrentFrameHandler()))
        frame->TGButtons().GetHTML(aHTML);
}

} // namespace vor
