/*
 * Turns form and wizard handlers into web pages, takes posted values back into their datasets and
 * ends the screens. A derived constructor hands its handler to Build, which opens it, lets
 * CreateFrames queue frames and buttons on the table generator, and adds the help page. A later
 * request enters through HandleRequest; a post goes on to HandlePost, which stores the values in
 * the datasets being edited before the pressed item does its work. GenerateContent then fills one
 * page tag per call, with the errors above the queued objects. A screen refers to its opener by
 * web identifier, and a closing form is put on the session's destroy list instead of being deleted
 * on the spot.
 */
#include "web/app/web_screens.hpp"

#include <algorithm>
#include <cmath>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/handlers/status_view_frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_dialogs.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_furniture.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {} // namespace

// ---- screen ------------------------------------------------------------------

TcwiScreen::TcwiScreen(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                       TcBaseWebSession& aSession, int aInitialIndent)
    : TcOwnSpaces(aInitialIndent), TcWebItem(aConnection, aParentWebItem, aSession, &fOwnSpaces),
      fTableGenerator(fOwnSpaces) {
    // Without a requesting item both identifiers stay empty, and SpawnedFrom and OpenedSubScreen
    // answer null.
    if (!aRequestingWebItem) return;
    // The identifier is kept instead of a pointer, so each use looks the item up in the session
    // again and no pointer is held to an item that may have been freed since.
    fSpawnedFrom = aRequestingWebItem->WebIdentifier();
    // An opener remembers one sub screen: opening a second one overwrites the identifier of the
    // first.
    if (TcwiScreen* opener = aRequestingWebItem->GetScreen(true); opener && opener != this)
        opener->fOpenedSubScreen = WebIdentifier();
}

TcwiScreen::~TcwiScreen() {
    // Clearing in the destructor body lets the queued objects go while fOwnSpaces, which the
    // generator works on, still exists. A TcwiBaseForm has already emptied the list in its own
    // destructor.
    fTableGenerator.Clear();
}

TcWebItem* TcwiScreen::SpawnedFrom() const {
    return fSpawnedFrom.empty() ? nullptr : Session().GetWebItemByWebID(fSpawnedFrom);
}

TcwiScreen* TcwiScreen::OpenedSubScreen() const {
    // The cast also turns an item that is not a screen into null, so callers have one case to
    // test.
    return fOpenedSubScreen.empty()
               ? nullptr
               : dynamic_cast<TcwiScreen*>(Session().GetWebItemByWebID(fOpenedSubScreen));
}

std::string TcwiScreen::GetBodyOnLoad() {
    // This is a reference to the session's own text: clearing it below is what makes the message
    // appear once. Work on the copy, and clear only after the result is built.
    std::string& text = Session().ShowMessageText();
    if (text.empty()) return {};
    std::string message = text;
    // Double quotes become single ones before the script escaping, as the script ends up in an
    // onload attribute that is itself written between double quotes. A message such as Row "A" is
    // shown as Row 'A'.
    std::replace(message.begin(), message.end(), '"', '\'');
    std::string result = "alert('" + ScriptStringEscape(message) + "');";
    text.clear();
    return result;
}

void TcwiScreen::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                 std::string& aHTML) {
    (void)aConnection;
    // A tag not listed here adds nothing and raises nothing. The derived classes rely on that:
    // they call this method first and then test for their own tags.
    if (SameText(aTagString, "Header")) {
        const std::string header = GetHeaderHTML();
        if (!header.empty()) aHTML += header + "\n";
    } else if (SameText(aTagString, "BodyTag")) {
        const std::string script = GetBodyOnLoad();
        // The message was escaped as a script string in GetBodyOnLoad; this second escaping is for
        // the HTML attribute around it. Both are needed, because the browser undoes the
        // attribute's layer before it runs the script.
        if (!script.empty()) aHTML += "onload=\"" + HTMLAttributeEscape(script) + "\"";
    } else if (SameText(aTagString, "ApplicationTitle")) {
        aHTML += HTMLEscape(Session().GetApplicationTitle());
    } else if (SameText(aTagString, "Footer")) {
        aHTML += Session().FooterHTML();
    }
}

// ---- base form -------------------------------------------------------------------

TcwiBaseForm::TcwiBaseForm(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem,
                           TcWebItem* aParentWebItem, TcBaseWebSession& aSession, int aInitialIndent)
    : TcwiScreen(aConnection, aRequestingWebItem, aParentWebItem, aSession, aInitialIndent) {}

TcwiBaseForm::~TcwiBaseForm() {
    // ForceClose returns at once when this flag is set, so the CloseForm call below cannot list a
    // form that is already being destroyed.
    fClosing = true; // a close from here on puts nothing on the session's list
    if (fHandler) {
        // An exception that left a destructor would end the program, so a failure here goes to the
        // debug log. After KeepUnfinished the Finalize call is skipped: that form has already
        // ended without being stored.
        try {
            // a form freed without being closed (a failed build, the end of the session) keeps nothing
            if (!fHandler->Closed()) fHandler->CloseForm(true, false);
            if (!fUnfinished) fHandler->Finalize();
        } catch (const std::exception& e) {
            Session().Debug("Finalizing a web form: " + std::string(e.what()), 1);
        }
    }
    // the frames and buttons go while the web datasets they show still exist,
    // and before the handler: a search frame's datasets work on its transaction
    TableGenerator().Clear();
    FreeChildren();
    fHandler.reset();
}

// Call this from the constructor of the derived class: only there does CreateFrames resolve to the
// derived version. The datasets are visited before Open so that their web rules are in place at
// activation, and again afterwards for datasets that opening added; those already known are simply
// found again. Null entries are skipped in both passes.
void TcwiBaseForm::Build(std::unique_ptr<TcBaseHandler> aHandler) {
    fHandler = std::move(aHandler);
    // a form's datasets exist already: their web side joins their rules before activation
    for (TcMetadataset* dataset : fHandler->Metadatasets())
        if (dataset) WebMDS(*dataset);
    fHandler->Open();
    for (TcMetadataset* dataset : fHandler->Metadatasets())
        if (dataset) WebMDS(*dataset);
    CreateFrames();
    // the help page of the form or wizard, a child that lives as long as it
    fHelp = NewWebItem<TcwiHelpForm>(nullptr, *fHandler, nullptr, this, Session());
}

std::string TcwiBaseForm::GetHeaderHTML() {
    // what the frames need in the page's head (the HTML editor's set-up)
    std::string header;
    for (TcwiBaseFrame* frame : fFrames)
        frame->GetHeaderHTML(header);
    return header;
}

// Finds or makes the web side of a dataset, keyed by the dataset's address. As the constructor of
// TcWebMetaDataset adds rules to the dataset, making it once also keeps those rules from being
// added twice. The returned reference stays valid while the map grows, since the map holds
// pointers to the objects.
TcWebMetaDataset& TcwiBaseForm::WebMDS(TcMetadataset& aDataset) {
    auto& slot = fWebDatasets[&aDataset];
    if (!slot) slot = std::make_unique<TcWebMetaDataset>(aDataset, Session());
    return *slot;
}

// Makes the web frame that is registered for the definition's type and links it with its handler.
// An unknown type is an internal error, reported under the caller's name in aLocation; the code
// after it relies on that call not returning. fFrames keeps the frames in the order of creation,
// which is also the order in which GetHeaderHTML asks them.
TcwiBaseFrame& TcwiBaseForm::AddFrame(TcBaseFrameHandler& aFrameHandler, const char* aLocation) {
    const TcBaseFrameDef& def = aFrameHandler.BaseFrameDef();
    const TcWebFrameFactory* factory = WebFrameKind(def.Type_());
    if (!factory)
        RaiseInternalError(aLocation, Format("Unregistered frame type '%s'.", {def.TypeIdentifier()}));
    TcwiBaseFrame* frame = (*factory)(aFrameHandler, &fHandler->CT(), *this, Session());
    aFrameHandler.SetFrame(frame->AsFrame());
    fFrames.push_back(frame);
    return *frame;
}

TcWebItem* TcwiBaseForm::PostedItem(const TcVariables& aParams) {
    // the last posted name that is an item of this screen, as the browser sends the pressed button last
    for (int32_t i = aParams.Count() - 1; i >= 0; --i) {
        std::string name = LowerCase(aParams.Variable(i).Name()); // the list may keep names in upper case
        // A browser posts an image button as two coordinates, name.x and name.y, so the suffix is
        // cut to find the item: save.x becomes save. A bare .x is too short for the test and stays
        // as it is.
        if (name.size() > 2 && name[name.size() - 2] == '.' && (name.back() == 'x' || name.back() == 'y'))
            name.resize(name.size() - 2);
        // The screen itself must not be returned: HandlePost would call its HandleRequest, which
        // for a post calls HandlePost again without end.
        if (!IsWebIdentifier(name) || name == WebIdentifier()) continue;
        TcWebItem* item = Session().GetWebItemByWebID(name);
        // The identifier may belong to an item of another screen in the same session. Walking up
        // the parents accepts the item only when this screen is above it; otherwise the search
        // goes on with the name posted before it.
        for (TcWebItem* up = item; up; up = up->Parent())
            if (up == this) return item;
    }
    return nullptr;
}

// Returns the item whose page is to be shown next. Refused values keep the user on this screen and
// the pressed item does nothing. An item that takes no posted values skips that step, so bad input
// cannot hold it back. A post without a recognised item stores the values and shows the screen
// again.
TcWebItem* TcwiBaseForm::HandlePost(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    TcWebItem* item = PostedItem(aConnection->fParams);
    const bool takes = !item || item->TakesPostedValues();
    if (takes && !SetDataInEditableMDS(aConnection->fParams)) return this;
    if (!item) return this;
    return item->HandleRequest(aConnection, aRequestingWebItem);
}

// Goes on after a refusal, so the page can show the errors of all edited datasets together. A
// refusal leaves the fields of its own dataset untouched, but another dataset may have taken its
// values in the same post. Exceptions other than EUser pass through to the caller.
bool TcwiBaseForm::SetDataInEditableMDS(const TcVariables& aParams) {
    bool ok = true;
    for (TcMetadataset* dataset : fHandler->Metadatasets()) {
        if (!dataset || !dataset->InEditMode()) continue;
        try {
            WebMDS(*dataset).SetPostData(aParams);
        } catch (const EUser&) {
            ok = false; // listed as field errors
        }
    }
    return ok;
}

bool TcwiBaseForm::CheckRequiredFields() {
    bool ok = true;
    for (TcMetadataset* dataset : fHandler->Metadatasets()) {
        if (!dataset || !dataset->InEditMode()) continue;
        TcWebMetaDataset& web = WebMDS(*dataset);
        for (const auto& column : dataset->Columns()) {
            // A column that already has an error is passed over, so it does not get a second
            // message. Read-only columns are skipped because the user could not fill them in.
            if (!column->Required() || web.Column(*column).Readonly() || web.HasError(column.get())) continue;
            TField* field = dataset->ColumnField(*column);
            // Text of blanks alone counts as empty: three spaces trim to nothing and are refused
            // just like null. A column without a field in the dataset is left out of the check.
            if (!field || (!field->IsNull() && !Trim(field->AsString()).empty())) continue;
            // Checking an empty text yields the same wording that a refused post would give for
            // this column.
            web.FieldError(column.get(), web.CheckPostedText(*column, {}));
            ok = false;
        }
    }
    return ok;
}

// Gathers the field errors of the datasets first and the errors of the frame handlers after them.
// An error listed with an empty text marks its column but gets no line here.
std::string TcwiBaseForm::ErrorsHTML() {
    std::vector<std::string> messages;
    for (TcMetadataset* dataset : fHandler->Metadatasets())
        if (dataset)
            for (const auto& [text, column] : WebMDS(*dataset).Errors())
                if (!text.empty()) messages.push_back(text);
    for (const auto& frame : fHandler->Frames())
        for (int i = 0; i < frame->Errors().Count(); ++i)
            messages.push_back(frame->Errors()[i]);
    // Without messages nothing is written, not even the div, and the indent is left as it was.
    if (messages.empty()) return {};
    // The two TextInc calls are matched by two DecText calls. Keep them in balance, as the rest of
    // the page is indented with the same object.
    TcSpaces& spaces = Spaces();
    std::string html = spaces.TextInc() + "<div class=\"errors\">\n" + spaces.TextInc() + "<ul>\n";
    for (const std::string& message : messages)
        html += spaces.Text() + "<li>" + HTMLEscape(message) + "</li>\n";
    html += spaces.DecText() + "</ul>\n";
    html += spaces.DecText() + "</div>\n";
    return html;
}

// Ends the form at the user's request: check, post, close, finalize. Each step can refuse, and the
// form then stays on screen with the reason. Cancelling skips the check and the posts, so
// incomplete input does not keep the user in the form.
void TcwiBaseForm::CloseByUser(bool aCancelled) {
    if (fHandler->Closed()) {
        // a close that failed to finish said why: this one leaves the ended form
        ForceClose();
        return;
    }
    if (!aCancelled && !CheckRequiredFields()) return;
    try {
        if (!aCancelled) {
            // the record being edited is posted as the desktop form posts it when it closes
            const std::vector<TcMetadataset*> datasets = fHandler->Metadatasets();
            // Posts from the last dataset to the first. The edit mode is tested just before each
            // post, so a dataset that an earlier post took out of edit mode is passed over.
            for (auto it = datasets.rbegin(); it != datasets.rend(); ++it)
                if (*it && (*it)->InEditMode()) (*it)->Post();
        }
        fHandler->CloseForm(aCancelled, !aCancelled);
        // CloseForm can return with the form still open, and then there is nothing to finalize.
        // Finalizing here matters because the same call in the destructor could report a failure
        // only to the debug log.
        if (fHandler->Closed()) fHandler->Finalize(); // a failing commit is the user's error, here
    } catch (const EAbort&) {
        // An abort leaves the method without adding a message.
        return;
    } catch (const std::exception& e) {
        // closed but not finished, the form ends unfinished as a desktop window
        // does rather than trying again; before that only the user's refusals stay
        const bool unfinished = fHandler->Closed() && !fHandler->Finalized();
        const bool user = dynamic_cast<const EUser*>(&e) != nullptr;
        // A commit that fails inside Finalize leaves Closed true and Finalized false, so it is
        // handled here whatever its class. An internal error raised by a Post, with the form still
        // open, goes on to the caller.
        if (!unfinished && !user) throw;
        if (unfinished)
            KeepUnfinished();
        else
            StayOpen();
        // the form stays, with the reason (an internal one as the session words it)
        TcBaseFrameHandler* first = fHandler->Frames().empty() ? nullptr : fHandler->Frames().front().get();
        if (!first) return;
        // The first frame's handler is passed along as the place for the reason. When the session
        // does not handle the exception, the bare throw sends the same object on with its own
        // type.
        if (!Session().HandleException(nullptr, e, first)) throw;
    }
}

std::string TcwiBaseForm::GetBodyOnLoad() {
    std::string script = TcwiScreen::GetBodyOnLoad();
    // The field name goes into the script unquoted, as a member of the form, so only a plain
    // identifier is accepted. A column NAME gives document.forms.form.NAME.focus(); the middle
    // part matches the name="form" that both GenerateContent methods write. The focus call follows
    // the alert, if there is one.
    if (TcColumnInfo* column = GetFocussedColumn(); column && IsPlainSqlIdentifier(column->Fieldname))
        script += "document.forms.form." + column->Fieldname + ".focus();";
    return script;
}

void TcwiBaseForm::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                   std::string& aHTML) {
    TcwiScreen::GenerateContent(aConnection, aTagString, aHTML);
    if (SameText(aTagString, "Title")) {
        std::string caption = fHandler->Caption();
        // A handler without a caption borrows the plural name of its master table. With no master
        // or main table the title stays empty.
        if (caption.empty())
            if (TcMetadataset* master = fHandler->MasterDataset(); master && master->MainTable())
                caption = master->MainTable()->PluralName;
        aHTML += HTMLEscape(caption);
    } else if (SameText(aTagString, "Help") && fHelp) {
        const std::string url = HTMLAttributeEscape(fHelp->GetURL());
        // Inside onclick the address is first escaped as a script string and then as an attribute,
        // the reverse of the order in which the browser undoes them. The plain href lets the link
        // work without script too.
        aHTML += "<a href=\"" + url + "\" onclick=\"return showHelpWindow('" +
                 HTMLAttributeEscape(ScriptStringEscape(fHelp->GetURL())) + "')\"></a>";
    }
}

// Undoes ForceClose, which a failing close may already have gone through: the form leaves the
// destroy list, a later close works again and no other screen is set as the result. If the form
// was not on the list, the erase changes nothing.
void TcwiBaseForm::StayOpen() {
    auto& list = Session().ItemsToDestroy();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    fClosing = false;
    Session().SetLockResultWebItem(nullptr);
}

// Keeps the form on screen after a close that could not finish. fUnfinished makes the destructor
// skip Finalize. The rollback is done only for a transaction of the form's own; an external one is
// left to whoever supplied it.
void TcwiBaseForm::KeepUnfinished() {
    StayOpen();
    fUnfinished = true;
    // what the screen changed is not kept waiting on an open transaction
    // while the page says why it was not stored
    if (fHandler->ExternalCT()) return;
    try {
        fHandler->CT().Rollback(false);
    } catch (const std::exception& e) {
        // the handler's end frees the transaction all the same
        Session().Debug("Rolling back an unfinished web form: " + std::string(e.what()), 1);
    }
}

bool TcwiBaseForm::CloseQuery() {
    return fHandler->CallCloseQueryEvents(fHandler->FormCancelled());
}

// Lists the form for destruction and names the screen to return to. It is not deleted here because
// callers such as CloseByUser are still running on it. The flag keeps a second call from listing
// it twice.
void TcwiBaseForm::ForceClose() {
    if (fClosing) return;
    fClosing = true;
    // The opener is looked up by its identifier, so it is null when there was none or when it has
    // gone in the meantime.
    TcWebItem* back = SpawnedFrom() ? SpawnedFrom()->GetScreen(false) : nullptr;
    Session().SetLockResultWebItem(back);
    Session().ItemsToDestroy().push_back(this);
}

// ---- form ----------------------------------------------------------------------

TcwiForm::TcwiForm(TcWebConnection* aConnection, const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                   TcVorTransaction* aParentCT, TcBaseHandler* aParentHandler,
                   std::unique_ptr<TcViewDef> aFormDef, TcWebItem* aRequestingWebItem,
                   TcWebItem* aParentWebItem, TcBaseWebSession& aSession)
    : TcwiBaseForm(aConnection, aRequestingWebItem, aParentWebItem, aSession, 8) {
    Build(std::make_unique<TcFormHandler>(aSession, aParentHandler, aParentCT, std::move(aFormDef), nullptr,
                                          &aVariables, static_cast<IForm*>(this), aResumeEvent));
}

TcFormHandler& TcwiForm::GetHandler() const {
    // The cast is unchecked; it holds because the constructor gives Build a TcFormHandler.
    return static_cast<TcFormHandler&>(*fHandler);
}

namespace {

//! Writes the tab bar of one location.
class TctoTabs : public TcTableObject {
public:
    explicit TctoTabs(std::vector<TcwiFormFrameSelection*> aTabs) : fTabs(std::move(aTabs)) {}
    // Writes the div and the list, while each tab writes its own entry. With fIndent 8 the div
    // stands at 8 spaces, the list at 10 and the entries at 12.
    void GetHTML(std::string& aHTML) override {
        const std::string& outer = Indent();
        const std::string inner = Spaces().Text(fIndent + 2);
        const std::string item = Spaces().Text(fIndent + 4);
        aHTML += outer + "<div class=\"tabs\">\n" + inner + "<ul>\n";
        for (TcwiFormFrameSelection* tab : fTabs) {
            aHTML += item;
            tab->WriteTab(aHTML);
        }
        aHTML += inner + "</ul>\n" + outer + "</div>\n";
    }

private:
    // Not owned: the tabs are web items made with the form as their parent.
    std::vector<TcwiFormFrameSelection*> fTabs;
};

} // namespace

void TcwiForm::AddTabs(const std::vector<TcwiBaseFrame*>& aFrames) {
    std::vector<TcwiFormFrameSelection*> tabs;
    for (TcwiBaseFrame* frame : aFrames)
        tabs.push_back(NewWebItem<TcwiFormFrameSelection>(Session(), frame->Handler(), *this, this));
    // Copy into fTabs before the move below, which hands the contents of the local list to the
    // TctoTabs object.
    fTabs.insert(fTabs.end(), tabs.begin(), tabs.end());
    TableGenerator().Make<TctoTabs>(std::move(tabs));
}

// Sorts the frames into the two locations and queues the page's parts. The order of the Make calls
// is the order on the page: tabs and container of location 1, those of location 2, then the button
// panel.
void TcwiForm::CreateFrames() {
    TcFormHandler& handler = GetHandler();
    int height1 = 0, height2 = 0;
    for (const auto& frameHandler : handler.Frames()) {
        TcwiBaseFrame& frame = AddFrame(*frameHandler, "TcwiForm.CreateFrames");
        // A frame that is not in the handler's list for location 1 counts as location 2.
        const bool location1 =
            std::find(handler.FramesInLocation1().begin(), handler.FramesInLocation1().end(),
                      frameHandler.get()) != handler.FramesInLocation1().end();
        // A container gets the largest height among its frames: heights 200 and 350 in one
        // location give 350. A frame whose definition is not a TcFrameDef counts as 0.
        int height = 0;
        if (auto* def = dynamic_cast<TcFrameDef*>(&frameHandler->BaseFrameDef())) height = def->Height();
        (location1 ? fFramesInLocation1 : fFramesInLocation2).push_back(&frame);
        int& largest = location1 ? height1 : height2;
        if (height > largest) largest = height;
    }
    // Location 1 may not be empty, since its first frame is taken below to receive the focus.
    if (fFramesInLocation1.empty())
        RaiseInternalError("TcwiForm.CreateFrames", "The form has no frame in location 1.");
    TcTableGenerator& tc = TableGenerator();
    if (fFramesInLocation1.size() > 1) AddTabs(fFramesInLocation1);
    tc.Make<TctoBaseFrameContainer>(true, *this, height1, 0.0);
    // This has to follow the loop above, because SetFocussedFrame looks the frame up in the two
    // location lists.
    SetFocussedFrame(fFramesInLocation1.front()->AsFrame(), true);
    if (fFramesInLocation2.empty()) {
        // With -1 ActiveFrame(false) answers null, which stands for no second location.
        fActiveFrameLocation2 = -1;
    } else {
        if (fFramesInLocation2.size() > 1) AddTabs(fFramesInLocation2);
        tc.Make<TctoBaseFrameContainer>(false, *this, height2, 0.0);
        // The first frame of location 2 is the one shown there, but the focus stays with location
        // 1.
        fActiveFrameLocation2 = 0;
    }
    const bool dutch = Session().Language() == lNL;
    std::string closeCaption = dutch ? "&Sluiten" : "&Close";
    bool withCancel = false;
    if (handler.FormParent() == TFormParent::fpWizard) {
        closeCaption = dutch ? "&Verder" : "&Continue";
        // In a wizard the form gets a cancel button unless the variable READONLY is Y. A missing
        // variable counts as not read-only.
        const TcVariable* readonly = handler.Variables().FindVariable("READONLY");
        withCancel = !(readonly && SameText(readonly->AsString(), "Y"));
    }
    // The indent is worked out now, while the object is queued, and not when the page is written.
    // The DecText at the end of this method brings it back.
    tc.Make<TctoEcho>(Spaces().TextInc() + "<div class=\"buttonpanel\">");
    tc.Make<TctoIndent>();
    tc.Make<TcTableObject>(static_cast<TITableObject*>(
        NewWebItem<TcwiFormCloseButton>(Session(), closeCaption, false, *this, this)));
    if (withCancel) {
        tc.Make<TctoIndent>();
        tc.Make<TcTableObject>(static_cast<TITableObject*>(
            NewWebItem<TcwiFormCloseButton>(Session(), dutch ? "&Annuleren" : "C&ancel", true, *this, this)));
    }
    tc.Make<TctoEcho>(Spaces().DecText() + "</div>");
}

TcwiBaseFrame* TcwiForm::ActiveFrame(bool aLocation1) const {
    const auto& frames = aLocation1 ? fFramesInLocation1 : fFramesInLocation2;
    const int index = aLocation1 ? fActiveFrameLocation1 : fActiveFrameLocation2;
    if (index < 0 || index >= static_cast<int>(frames.size())) return nullptr;
    return frames[static_cast<size_t>(index)];
}

void TcwiForm::SetFocussedFrame(IBaseFrame* aFrame, bool aFocusFirstControl) {
    (void)aFocusFirstControl;
    auto* frame = dynamic_cast<TcwiBaseFrame*>(aFrame);
    if (aFrame && !frame) RaiseInternalError("TcwiForm.SetFocussedFrame", "Unsupported frame.");
    if (!frame || aFrame == fFocussedFrame) return;
    // the frame left runs its checks (a frame with errors refuses), the
    // frame shown opens its dataset when that is still closed
    TcBaseFrameHandler* target = &frame->Handler();
    // When DeactivateFrame throws, the focus and the active indexes still point to the old frame,
    // as they are changed only after it.
    if (auto* old = dynamic_cast<TcwiBaseFrame*>(fFocussedFrame))
        old->Handler().DeactivateFrame(target, false);
    fFocussedFrame = aFrame;
    // Gives the position in the list, or the list's size when the frame is not in it. In a
    // location 1 of three frames the last one gives 2; a frame of location 2 gives 3, which fails
    // the test, and the second list is tried.
    auto at = [frame](const std::vector<TcwiBaseFrame*>& aList) {
        return static_cast<int>(std::find(aList.begin(), aList.end(), frame) - aList.begin());
    };
    if (const int i = at(fFramesInLocation1); i < static_cast<int>(fFramesInLocation1.size()))
        fActiveFrameLocation1 = i;
    else if (const int j = at(fFramesInLocation2); j < static_cast<int>(fFramesInLocation2.size()))
        fActiveFrameLocation2 = j;
    // Set again before activation, so whatever the variable holds after DeactivateFrame does not
    // decide which frame is activated.
    target = &frame->Handler();
    frame->Handler().ActivateFrame(target);
}

// A column focussed in a dataset, as a field error does, goes first. Failing that, the first
// column of the first frame whose dataset is being edited gets the cursor; with nothing in edit
// mode the answer is null.
TcColumnInfo* TcwiForm::GetFocussedColumn() {
    for (TcMetadataset* dataset : fHandler->Metadatasets())
        if (dataset)
            if (TcColumnInfo* column = WebMDS(*dataset).FocussedColumn()) return column;
    for (TcwiBaseFrame* frame : fFrames) {
        TcMetadataset* dataset = frame->Handler().MDS();
        if (dataset && dataset->InEditMode()) return frame->Handler().FirstColumnInfo();
    }
    return nullptr;
}

TcWebItem* TcwiForm::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    const bool posted = aConnection && aConnection->fFormSubmitted;
    if (!posted) {
        // The constructor has just opened the data, so the first showing does not read it again.
        if (fIsFirstRequest) {
            fIsFirstRequest = false;
            return this;
        }
        // a page shown again reads the data again; the rows a user selected stay selected
        std::vector<std::pair<TcSelectionFrameHandler*, std::vector<std::string>>> selections;
        for (const auto& frame : GetHandler().Frames())
            if (auto* selection = dynamic_cast<TcSelectionFrameHandler*>(frame.get())) {
                // The keys are copied before the refresh, because the handler's own list may not
                // survive it.
                std::vector<std::string> keys;
                for (int i = 0; i < selection->SelectedRecords().Count(); ++i)
                    keys.push_back(selection->SelectedRecords()[i]);
                selections.emplace_back(selection, std::move(keys));
            }
        GetHandler().RefreshContent();
        // Only keys that the refresh dropped are added back, so no key is restored twice.
        for (auto& [selection, keys] : selections)
            for (const std::string& key : keys)
                if (selection->SelectedRecords().IndexOf(key) < 0) selection->SelectedRecords().Add(key);
        return this;
    }
    // A post counts as the first request too: a plain request after it refreshes the data.
    fIsFirstRequest = false;
    return HandlePost(aConnection, aRequestingWebItem);
}

void TcwiForm::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                               std::string& aHTML) {
    TcwiBaseForm::GenerateContent(aConnection, aTagString, aHTML);
    if (!SameText(aTagString, "Content")) return;
    TcSpaces& spaces = Spaces();
    // The indent is set anew for each page, so it does not depend on what an earlier page left
    // behind. The constructor passes 8, and the form tag stands one level outside that, at 6.
    spaces.SetNrOfSpaces(GetInitialIndent() - 2);
    const std::string& id = WebIdentifier();
    // The anchor and the fragment in the action share the form's identifier, so after a post the
    // browser scrolls back to the form.
    aHTML += spaces.TextInc() + "<a name=\"" + id + "\"></a><form action=\"?WI=" + id + "#" + id +
             "\" name=\"form\" method=\"post\">\n";
    // The token has to stand inside the form element to be sent along with the values.
    aHTML += spaces.Text() + Session().FormTokenInput() + "\n";
    aHTML += ErrorsHTML();
    TableGenerator().GetHTML(aHTML);
    aHTML += spaces.DecText() + "</form>\n";
}

// ---- wizard ----------------------------------------------------------------------

TcwiWizard::TcwiWizard(TcWebConnection* aConnection, const TResumeEvent& aResumeEvent,
                       TcVariables& aVariables, TcVorTransaction* aParentCT, TcBaseHandler* aParentHandler,
                       std::unique_ptr<TcViewDef> aWizardDef, TcWebItem* aRequestingWebItem,
                       TcWebItem* aParentWebItem, TcBaseWebSession& aSession)
    : TcwiBaseForm(aConnection, aRequestingWebItem, aParentWebItem, aSession, 6) {
    Build(std::make_unique<TcWizardHandler>(aSession, aParentHandler, aParentCT, std::move(aWizardDef),
                                            &aVariables, static_cast<IWizard*>(this), aResumeEvent));
    GetHandler().DetermineHandlerStatus();
}

TcWizardHandler& TcwiWizard::GetHandler() const {
    // As in TcwiForm, the unchecked cast relies on the handler type that the constructor passes to
    // Build.
    return static_cast<TcWizardHandler&>(*fHandler);
}

// Makes the frames of all pages up front, though one container shows them. The form buttons sit in
// a div nested in the button panel, hence two TextInc and two DecText calls.
void TcwiWizard::CreateFrames() {
    for (const auto& page : fHandler->Frames())
        AddFrame(*page, "TcwiWizard.CreateFrames");
    TcTableGenerator& tc = TableGenerator();
    tc.Make<TctoBaseFrameContainer>(true, *this, 432.0, 648.0);
    // The 648 repeats the container's width above; change both together or the panel no longer
    // lines up.
    tc.Make<TctoEcho>(Spaces().TextInc() + "<div class=\"buttonpanel\" style=\"width: 648px\">");
    tc.Make<TcTableObject>(
        static_cast<TITableObject*>(NewWebItem<TcwiWizardNavigatorAndActions>(Session(), *this, this)));
    tc.Make<TctoEcho>(Spaces().TextInc() + "<div class=\"formbuttons\">");
    tc.Make<TcTableObject>(
        static_cast<TITableObject*>(NewWebItem<TcwiWizardNavigationButtonBack>(Session(), *this, this)));
    tc.Make<TcTableObject>(
        static_cast<TITableObject*>(NewWebItem<TcwiWizardNavigationButtonNext>(Session(), *this, this)));
    tc.Make<TcTableObject>(static_cast<TITableObject*>(
        NewWebItem<TcwiWizardNavigationButtonCancelClose>(Session(), *this, this)));
    tc.Make<TctoEcho>(Spaces().DecText() + "</div>");
    tc.Make<TctoEcho>(Spaces().DecText() + "</div>");
}

TcWebItem* TcwiWizard::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    // Unlike TcwiForm, the wizard does not refresh its data on a plain request: the page is shown
    // as it stands.
    if (!aConnection || !aConnection->fFormSubmitted) return this;
    return HandlePost(aConnection, aRequestingWebItem);
}

void TcwiWizard::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                 std::string& aHTML) {
    TcwiBaseForm::GenerateContent(aConnection, aTagString, aHTML);
    if (!SameText(aTagString, "Content")) return;
    TcSpaces& spaces = Spaces();
    spaces.SetNrOfSpaces(GetInitialIndent());
    aHTML +=
        spaces.TextInc() + "<form action=\"?WI=" + WebIdentifier() + "\" name=\"form\" method=\"post\">\n";
    aHTML += spaces.Text() + Session().FormTokenInput() + "\n";
    aHTML += ErrorsHTML();
    TableGenerator().GetHTML(aHTML);
    aHTML += spaces.DecText() + "</form>\n";
}

TcColumnInfo* TcwiWizard::GetFocussedColumn() {
    TcBaseFrameHandler* page = GetHandler().CurrentFrameHandler();
    if (!page || !page->MDS()) return nullptr;
    TcColumnInfo* column = WebMDS(*page->MDS()).FocussedColumn();
    if (!column && page->MDS()->InEditMode()) column = page->FirstColumnInfo();
    if (!column) return nullptr;
    const auto& list = page->FieldList();
    // The dataset's focussed column need not be on the current page, and a script that focusses a
    // missing control would fail. The first real entry of the page is taken instead: with a list
    // of null, A and B and a focussed column C, the answer is A. Null entries are separators; a
    // list of nothing else gives null.
    if (std::find(list.begin(), list.end(), column) == list.end()) {
        column = nullptr;
        for (TcColumnInfo* entry : list)
            if (entry) {
                column = entry;
                break;
            }
    }
    return column;
}

// ---- grid rows ----------------------------------------------------------------------

int GridRowCount(TcBaseWebSession& aSession, TcBaseFrameHandler& aFrameHandler) {
    // Takes the first source that decides: the definition's own row count, 20 for a status view,
    // 10 when the owner is not a form, then the frame's height or location, and finally the size
    // of the form. A row count of zero or less counts as not set.
    const TcBaseFrameDef& def = aFrameHandler.BaseFrameDef();
    const int rows = def.GetIntegerAttribute(TcBaseFrameDef::idxDisplayGridRows);
    if (rows > 0) return rows;
    if (dynamic_cast<TcStatusViewFrameHandler*>(&aFrameHandler)) return 20;
    if (!dynamic_cast<TcFormHandler*>(&aFrameHandler.Owner())) return 10;
    if (const auto* frame = dynamic_cast<const TcFrameDef*>(&def)) {
        // The value -1 means that neither height nor location has decided, which leaves the choice
        // to the form's size.
        int result = -1;
        if (frame->Height() > 0) {
            const TcStyleGuide& sg = aSession.SG();
            // The label height and a fixed 75 come off the frame's height, and the rest is divided
            // by the height of a row. With height 400, label 17 and row 22 that is 308 / 22 = 14
            // rows. nearbyint rounds to the nearest whole number, by default a half to the even
            // one, so 14.5 also gives 14.
            const double count = (frame->Height() - sg.HorzLabelCharHeight() - 75) / sg.EditCharHeight();
            result = static_cast<int>(std::nearbyint(count));
        } else if (frame->Location() == "2") {
            // This returns before the form's size is looked at, so a frame in location 2 without a
            // height gets 12 rows even on a form of size MAX.
            result = 12;
        }
        if (result != -1) return result;
    }
    TcDBFormViewDef* view = aFrameHandler.Owner().DBFormViewDef();
    // MAX may stand anywhere in the size text, in upper or lower case. An owner without a form
    // view definition gets the 12 rows of an ordinary form.
    const bool max =
        view && UpperCase(view->GetStringAttribute(TcFormViewDef::idxSize)).find("MAX") != std::string::npos;
    return max ? 24 : 12;
}

} // namespace vor
