/*
 * Builds the web form of several frame kinds and registers a factory for each under its frame
 * type. A factory call constructs the frame, and the constructor ends in RebuildFrame, which leads
 * to the kind's CreateFrame; that fills the main table generator with controls, and their GetHTML
 * writes the markup. Input comes back through StoreData or a web item's HandleRequest and is
 * passed on to the frame's handler or search, where the state lives. A grid or search belongs to
 * its frame while the generator merely refers to it, so the generator is emptied before either is
 * freed.
 */
#include "web/app/web_frame_kinds.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/handlers/status_view_frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/search.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/edit_controls.hpp"
#include "web/app/web_dialogs.hpp"
#include "web/app/web_grid.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_screens.hpp"
#include "web/app/web_search.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {

//! The handler of the kind the frame was registered for.
template <class T> T& HandlerAs(TcBaseFrameHandler& aHandler) {
    // The cast is checked because the pairing of frame type and frame class is made by hand in
    // RegisterWebFrameKinds; a mismatch raises an internal error here instead of using a handler
    // of the wrong type.
    auto* handler = dynamic_cast<T*>(&aHandler);
    if (!handler) RaiseInternalError("RegisterWebFrameKinds", "The frame's handler is not of its kind.");
    return *handler;
}

} // namespace

// ---- MEMO ------------------------------------------------------------------------

TcwiMemoFrame::TcwiMemoFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                             TcBaseWebSession& aSession)
    : TcwiDefaultFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr); // the base built itself as a DEFAULT frame
}

// Shows the first field of the handler's list alone; further fields are ignored. Without a
// dataset, with an empty list or with a null first entry the frame stays empty.
void TcwiMemoFrame::CreateFrame() {
    TcWebMetaDataset* web = WebMDS();
    if (!web || Handler().FieldList().empty() || !Handler().FieldList().front()) return;
    TcTableGenerator& tg = TGMain();
    TcSpaces& spaces = tg.Spaces();
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"memoframe\">");
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"fieldview\">");
    tg.Make<TctoIndent>();
    TcColumnInfoWeb& column = web->Column(*Handler().FieldList().front());
    // The column's display height counts only above a minimum of 12: a height of 5 gives 12, a
    // height of 20 stays 20.
    const double height = std::max(12.0, static_cast<double>(column.Column->DisplayHeight));
    auto& memo = tg.Make<TctoMemo>(*web, &column, height, 25.0);
    // The column keeps a plain pointer to the memo, which the table generator made, so the pointer
    // is good only as long as the generator keeps its contents.
    column.fEdit = &memo;
    if (Handler().IsWizardPage()) {
        // on a wizard page the memo fills the page
        memo.SetWidth(0);
        memo.SetHeight(0);
        memo.Style = "width: 100%; height: 100%";
    }
    // The two DecText calls below undo the two TextInc calls above; an early return between them
    // would leave the indentation of later markup shifted.
    tg.Make<TctoNewLine>();
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
}

// ---- UP/DOWN -------------------------------------------------------------------------

TcwiUpDownAction::TcwiUpDownAction(TcUpDownFrameHandler& aHandler, bool aIsUp, TcwiBaseFrame& aFrame)
    : TcWebItemTableObject(nullptr, &aFrame, aFrame.Session()), fHandler(&aHandler), fIsUp(aIsUp) {}

// The dataset is tested before the handler is asked: without one, with an inactive one or during
// an edit no move is possible. GetHTML and HandleRequest both rely on this test, so the button
// shown and the move accepted follow the same rule.
bool TcwiUpDownAction::Enabled() const {
    TcMetadataset* mds = fHandler->MDS();
    if (!mds || !mds->Active() || mds->InEditMode()) return false;
    return fIsUp ? fHandler->UpActionEnabled() : fHandler->DownActionEnabled();
}

// An enabled button is an image input carrying the web identifier as its name, so a click posts
// that name and the request finds its way back to this item. A disabled one is a plain image with
// the "_.gif" picture, which posts nothing.
void TcwiUpDownAction::GetHTML(std::string& aHTML) {
    const std::string image = fIsUp ? "up" : "down";
    const std::string url = Session().StaticURL("/images/buttons/" + image);
    if (Enabled())
        aHTML += Indent() + "<input type=\"image\" class=\"" + image + "\" name=\"" + WebIdentifier() +
                 "\" alt=\"\" src=\"" + HTMLAttributeEscape(url) + ".gif\">\n";
    else
        aHTML += Indent() + "<img class=\"" + image + "\" alt=\"\" src=\"" + HTMLAttributeEscape(url) +
                 "_.gif\">\n";
}

TcWebItem* TcwiUpDownAction::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aConnection;
    (void)aRequestingWebItem;
    // a button of a stale page whose move is no longer possible does nothing
    // the handler's dDown moves a row towards the top of the list as shown: the up button's move
    if (Enabled()) fHandler->MoveItem(fIsUp ? TUpDownDirection::dDown : TUpDownDirection::dUp);
    return GetScreen(true);
}

TcwiUpDownFrame::TcwiUpDownFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                                 TcBaseWebSession& aSession)
    : TcwiDefaultFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr);
}

// The buttons are added after the base has set up its controls, the up button first. A handler of
// another type is no error here: the frame then simply has no buttons.
void TcwiUpDownFrame::InitControls(TcWebConnection* aConnection) {
    TcwiDefaultFrame::InitControls(aConnection);
    auto* handler = dynamic_cast<TcUpDownFrameHandler*>(&Handler());
    if (!handler) return;
    TcTableGenerator& tg = TGMain();
    TcSpaces& spaces = tg.Spaces();
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"updown\">");
    for (const bool up : {true, false})
        tg.Make<TcTableObject>(
            static_cast<TITableObject*>(NewWebItem<TcwiUpDownAction>(*handler, up, *this)));
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
}

// ---- TEXT ------------------------------------------------------------------------------

TcwiTextFrameEvent::TcwiTextFrameEvent(TcTextFrameHandler& aHandler, bool aIsSubmit, TcWebItem& aParent)
    : TcWebItem(nullptr, &aParent, aParent.Session()), fHandler(&aHandler), fIsSubmit(aIsSubmit) {}

// Collects the request's parameters as name=value entries and hands them to the handler: a submit
// gets the list, a link gets one string. The screen is returned afterwards, also when the session
// has dealt with an exception.
TcWebItem* TcwiTextFrameEvent::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    TStringList params;
    if (aConnection)
        for (int32_t i = 0; i < aConnection->fParams.Count(); ++i) {
            const TcVariable& variable = aConnection->fParams.Variable(i);
            // The web item's identifier and the form token serve the request itself and are kept
            // from the application's handler.
            if (SameText(variable.Name(), "WI") ||
                SameText(variable.Name(), TcBaseWebSession::kFormTokenField))
                continue;
            params.Add(variable.Name() + "=" + variable.AsString());
        }
    try {
        if (fIsSubmit) {
            fHandler->OnSubmitEvent(params);
        } else {
            // The separator goes before each entry but the first, so the entries a=1 and b=2
            // become "a=1&b=2".
            std::string joined;
            for (int i = 0; i < params.Count(); ++i)
                joined += (i ? "&" : "") + params[i];
            fHandler->OnLinkEvent(joined);
        }
    } catch (const std::exception& e) {
        // False from HandleException means the exception was not dealt with; the bare throw then
        // passes on the original exception with its own type.
        if (!Session().HandleException(aConnection, e, fHandler)) throw;
    }
    return GetScreen(true);
}

void TctoTextFrame::GetHTML(std::string& aHTML) {
    const std::string indent = Indent();
    aHTML += indent + "<div class=\"textframeimage\">";
    // The image's div is written even without an image, so the markup has the same structure
    // either way. The name is first encoded as a URL value and then escaped for the attribute it
    // stands in; the two steps cannot be swapped.
    if (fHandler->ImageVisible())
        aHTML += "<img alt=\"\" src=\"vorimage.bmp?name=" +
                 HTMLAttributeEscape(URLEncode(fHandler->BaseFrameDef().ImageIdentifier())) + "\">";
    aHTML += "</div>\n";
    aHTML += indent + "<div class=\"textframedescription\">\n";
    // the description is the application's own HTML
    aHTML += indent + fHandler->GetDescription() + "\n";
    aHTML += indent + "</div>\n";
}

TcwiTextFrame::TcwiTextFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                             TcBaseWebSession& aSession)
    : TcwiBaseFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr);
}

TcTextFrameHandler& TcwiTextFrame::TextHandler() const {
    return HandlerAs<TcTextFrameHandler>(Handler());
}

void TcwiTextFrame::CreateFrame() {
    TcwiBaseFrame::CreateFrame();
    TGMain().Make<TctoTextFrame>(TextHandler(), Session());
    if (Handler().IsWizardPage()) return;
    // Only a height or width that is zero or negative gets a default, written into the frame
    // definition itself: a height of 0 becomes 432, a height of 300 is kept. Wizard pages have
    // returned before this and keep their definition unchanged.
    if (auto* def = dynamic_cast<TcFrameDef*>(&FrameDef())) {
        if (def->Height() <= 0) def->SetIntegerAttribute(TcFrameDef::idxHeight, 432);
        if (def->Width() <= 0) def->SetIntegerAttribute(TcFrameDef::idxWidth, 648);
    }
}

// The event item is made on the first call and shared by all links of this frame; what tells the
// links apart is their parameters. Submits need an item of their own because the kind of event is
// fixed when the item is constructed.
std::string TcwiTextFrame::GetLink(const std::string& aLinkText, TStringList& aParams) {
    if (!fLinkEvent) fLinkEvent = NewWebItem<TcwiTextFrameEvent>(TextHandler(), false, *this);
    return "<a href=\"?WI=" + fLinkEvent->WebIdentifier() + "&" + TcTextFrameHandler::GetLinkParams(aParams) +
           "\">" + aLinkText + "</a>";
}

// Gives the script for an onclick attribute. It points the form at the submit event before sending
// it, so the form's fields arrive together with aParams; the closing "return false" keeps the
// browser from also carrying out the element's own click action.
std::string TcwiTextFrame::GetSubmitOnClickValue(TStringList& aParams) {
    if (!fSubmitEvent) fSubmitEvent = NewWebItem<TcwiTextFrameEvent>(TextHandler(), true, *this);
    return "document.form.action='?WI=" + fSubmitEvent->WebIdentifier() + "&" +
           TcTextFrameHandler::GetLinkParams(aParams) + "'; document.form.submit(); return false;";
}

// ---- CHOICE ------------------------------------------------------------------------------

void TctoChoiceFrameEdit::GetHTML(std::string& aHTML) {
    TcSpaces& spaces = Spaces();
    const int base = spaces.NrOfSpaces();
    // The checked value is part of the id because radio options of one group share their
    // identifier: COLOR with the values R and G gives the ids COLOR_R and COLOR_G under the one
    // name COLOR. Each label needs a distinct id to point at.
    const std::string id = HTMLAttributeEscape(fOptionDef->Identifier() + "_" + fOptionDef->CheckedValue());
    std::string caption = fOptionDef->Title(), accessKey;
    // Turns the caption into HTML in place and fills in the access key, so neither is escaped
    // again below. The key's text is appended directly behind the preceding attribute and has to
    // bring its own leading space.
    CaptionToHTML(caption, accessKey, true);
    const bool selected = fHandler->OptionSelected(*fOptionDef);
    const std::string name = HTMLAttributeEscape(fOptionDef->Identifier());
    aHTML += spaces.Text(base) + "<div class=\"choiceoption\">\n";
    const std::string inner = spaces.Text(base + 2);
    // The checkbox has no value attribute, so a browser posts "on" for a ticked one, which is the
    // text StoreData compares with. A radio button posts its checked value instead.
    if (fHandler->MultipleChoice())
        aHTML += inner + "<input type=\"checkbox\" id=\"" + id + "\" name=\"" + name + "\"" +
                 (selected ? " checked" : "") + accessKey + ">\n";
    else
        aHTML += inner + "<input type=\"radio\" id=\"" + id + "\" name=\"" + name + "\" value=\"" +
                 HTMLAttributeEscape(fOptionDef->CheckedValue()) + "\"" + (selected ? " checked" : "") +
                 accessKey + ">\n";
    aHTML += inner + "<div class=\"choicetexts\">\n";
    const std::string texts = spaces.Text(base + 4);
    aHTML += texts + "<div class=\"choicetext\"><label for=\"" + id + "\">" + caption + "</label></div>\n";
    if (!fOptionDef->Description().empty())
        aHTML +=
            texts + "<div class=\"choicedescription\">" + HTMLEscape(fOptionDef->Description()) + "</div>\n";
    aHTML += inner + "</div>\n";
    aHTML += spaces.Text(base) + "</div>\n";
}

TcwiChoiceFrame::TcwiChoiceFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                                 TcBaseWebSession& aSession)
    : TcwiBaseFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr);
}

void TcwiChoiceFrame::CreateFrame() {
    TcwiBaseFrame::CreateFrame();
    auto& handler = HandlerAs<TcChoiceFrameHandler>(Handler());
    for (const auto& option : FrameDef().OptionDefs())
        TGMain().Make<TctoChoiceFrameEdit>(handler, *option);
}

// Carries the posted choices over to the handler, option by option. Without a connection only the
// base's part runs and the selection stays as it is.
void TcwiChoiceFrame::StoreData(TcWebConnection* aConnection) {
    TcwiBaseFrame::StoreData(aConnection);
    if (!aConnection) return;
    auto& handler = HandlerAs<TcChoiceFrameHandler>(Handler());
    for (const auto& option : FrameDef().OptionDefs()) {
        const std::string posted = ParamText(aConnection->fParams, option->Identifier());
        // Browsers do not post an unticked checkbox, so with multiple choice each option is set or
        // cleared explicitly. For radio buttons only the option whose checked value was posted is
        // selected; if none matches, the earlier selection stands.
        if (handler.MultipleChoice())
            handler.SelectOption(*option, SameText(posted, "on"));
        else if (posted == option->CheckedValue())
            handler.SelectOption(*option, true);
    }
}

// ---- frames with a grid of their own --------------------------------------------------

TcwiGridFrame::~TcwiGridFrame() {
    // The generator holds a table object that points at the grid, so it has to be emptied while
    // the grid still exists.
    TGMain().Clear();
    fGrid.reset();
}

// Drops the old table and then the old grid, in the destructor's order, before the base builds the
// frame anew. References obtained from MakeGrid are invalid from here on.
void TcwiGridFrame::RebuildFrame(TcWebConnection* aConnection) {
    TGMain().Clear();
    fGrid.reset();
    TcwiBaseFrame::RebuildFrame(aConnection);
}

// The frame owns the grid, and the reference returned lasts until the next rebuild. A missing
// dataset raises an internal error, which is why the CreateFrame methods test WebMDS() before they
// call this.
TcWebGridDataLink& TcwiGridFrame::MakeGrid(uint8_t aOptions) {
    TcWebMetaDataset* web = WebMDS();
    if (!web) RaiseInternalError("TcwiGridFrame", "The frame has no dataset.");
    fGrid = std::make_unique<TcWebGridDataLink>(*this, *web, this);
    fGrid->Options = aOptions;
    return *fGrid;
}

TcwiSelectionFrame::TcwiSelectionFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT,
                                       TcwiBaseForm& aForm, TcBaseWebSession& aSession)
    : TcwiGridFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr);
}

void TcwiSelectionFrame::CreateFrame() {
    if (!WebMDS()) return;
    // Row selection is always on; multiple selection is added as a further flag when the frame
    // definition asks for it.
    TcWebGridDataLink& grid = MakeGrid(goRowSelect | (FrameDef().MultiSelect() ? goMultiSelect : 0));
    grid.InitFieldList(Handler().GridFieldList(), GridRowCount(Session(), Handler()));
    TGMain().Make<TcTableObject>(static_cast<TITableObject*>(&grid));
    TcwiGridFrame::CreateFrame();
}

void TcwiSelectionFrame::InitControls(TcWebConnection* aConnection) {
    TGButtons().Make<TctoEcho>(TGButtons().Spaces().Text() + "<br>");
    TcwiGridFrame::InitControls(aConnection);
}

TcwiStatusViewFrame::TcwiStatusViewFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT,
                                         TcwiBaseForm& aForm, TcBaseWebSession& aSession)
    : TcwiGridFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr);
}

void TcwiStatusViewFrame::CreateFrame() {
    if (!WebMDS()) return;
    TcWebGridDataLink& grid = MakeGrid(0);
    // Capturing this is sound because the grid, and the callback with it, belongs to the frame and
    // is freed no later than the frame.
    grid.OnHeaderClick = [this](TcColumnInfo& aColumn) { HeaderClicked(aColumn); };
    // The colour callback is set only for a status view handler; with any other the grid keeps its
    // default. The dataset is looked up on each call, not captured, and a column without a field
    // leaves aColor untouched.
    if (auto* handler = dynamic_cast<TcStatusViewFrameHandler*>(&Handler()))
        grid.OnGetColorIdentifier = [handler](TcColumnInfo& aColumn, bool aHighlight, std::string& aColor) {
            TcMetadataset* mds = handler->MDS();
            TField* field = mds ? mds->ColumnField(aColumn) : nullptr;
            if (!field) return;
            // SetColorForField also reports a font and a brush colour, which are dropped here; the
            // grid takes only the identifier in aColor.
            TColor font = 0, brush = 0;
            handler->SetColorForField(*field, aHighlight, aColor, &font, &brush);
        };
    grid.InitFieldList(Handler().GridFieldList(), GridRowCount(Session(), Handler()));
    TGMain().Make<TcTableObject>(static_cast<TITableObject*>(&grid));
    TcwiGridFrame::CreateFrame();
}

// Orders by the clicked column and tells the handler whether the same header was clicked twice
// running. Forgetting the header after a repeat makes the flag alternate: clicks on X, X, X pass
// false, true, false, while X, Y, X pass false each time. The stored pointer is only compared,
// never followed.
void TcwiStatusViewFrame::HeaderClicked(TcColumnInfo& aColumn) {
    const bool again = fLastClickedHeader == &aColumn;
    Handler().OrderByFieldName(false, again, aColumn.Fieldname);
    fLastClickedHeader = again ? nullptr : &aColumn;
}

void TcwiStatusViewFrame::InitControls(TcWebConnection* aConnection) {
    TGButtons().Make<TctoEcho>(TGButtons().Spaces().Text() + "<br>");
    TcwiGridFrame::InitControls(aConnection);
}

TcwiLogFrame::TcwiLogFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                           TcBaseWebSession& aSession)
    : TcwiGridFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr);
}

// Unlike the other grid frames, the base's CreateFrame runs first here, and runs even when there
// is no dataset.
void TcwiLogFrame::CreateFrame() {
    TcwiGridFrame::CreateFrame();
    if (!WebMDS()) return;
    TcTableGenerator& tg = TGMain();
    TcSpaces& spaces = tg.Spaces();
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"logframe\">");
    TcWebGridDataLink& grid = MakeGrid(0);
    grid.InitFieldList(Handler().GridFieldList(), GridRowCount(Session(), Handler()));
    tg.Make<TcTableObject>(static_cast<TITableObject*>(&grid));
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
}

void TcwiLogFrame::InitControls(TcWebConnection* aConnection) {
    TcTableGenerator& tg = TGButtons();
    TcSpaces& spaces = tg.Spaces();
    tg.Make<TctoEcho>(spaces.Text() + "<div></div>");
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"navigatorpanel\">");
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
    TcwiGridFrame::InitControls(aConnection);
}

// ---- SEARCH ---------------------------------------------------------------------------------

TcwiSearchFrame::TcwiSearchFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                                 TcBaseWebSession& aSession)
    : TcwiBaseFrame(nullptr, aHandler, aCT, aForm, aSession) {
    auto& handler = HandlerAs<TcSearchFrameHandler>(aHandler);
    TcMetadataset* mds = handler.MDS();
    // A negative filter ID means there is no search to embed. fSearch then stays null, and the
    // methods below test for that before using it.
    if (mds && handler.FilterID() >= 0) {
        // The web classes have to be registered before Create is called, since the cast below
        // accepts nothing but a TcSearchWeb.
        RegisterWebSearchClasses();
        TcSearchArgs args;
        args.Handler = &handler.Owner();
        args.CT = &mds->CT();
        args.ActiveDataset = mds;
        args.BaseDataset = mds;
        args.FilterID = handler.FilterID();
        std::unique_ptr<TcSearch> made = SearchClasses().Search.Create(args);
        // Ownership moves to fSearch only once the cast has succeeded. A search of another class
        // stays with "made", is destroyed at the end of the block, and the frame goes on without a
        // search.
        if (auto* web = dynamic_cast<TcSearchWeb*>(made.get())) {
            made.release();
            fSearch.reset(web);
            fSearch->SetEmbeddingFrame(this);
            fSearch->CreateSearchDialog();
            fFilterWeb = std::make_unique<TcWebMetaDataset>(*fSearch->FilterMDS(), aSession);
            fSearch->FilterMDS()->ActivateRules();
        }
    }
    // Has to come last: CreateFrame uses both fSearch and fFilterWeb.
    RebuildFrame(nullptr);
}

// The generator's controls and the child items were built over the search and the filter dataset's
// web wrapper, so they go before the two objects they refer to.
TcwiSearchFrame::~TcwiSearchFrame() {
    TGMain().Clear();
    FreeChildren();
    fSearch.reset();
    fFilterWeb.reset();
}

void TcwiSearchFrame::CreateFrame() {
    if (!fSearch) return;
    // CreateFrame runs again on each rebuild; without clearing, the fields of the previous run
    // would still be in the list.
    fSearch->FilterFieldList().clear();
    fSearch->BuildSearchInterface(TGMain(), *this, *fFilterWeb, false);
}

void TcwiSearchFrame::StoreData(TcWebConnection* aConnection) {
    if (fSearch && aConnection) fSearch->SetPostData(aConnection->fParams);
}

// Sets aNewHandler to null to hold the step back, and otherwise leaves it as the caller passed it.
// That happens when there is no search or when HandleSearchResult returns 0; when the search lets
// the step pass by itself, its result is not handled at all.
void TcwiSearchFrame::EmbeddedSearch(TcBaseFrameHandler*& aNewHandler) {
    // a record chosen from the result list or added after the question: the step goes on
    if (fSearch && fSearch->StepsWithoutSearch()) return;
    if (!fSearch || fSearch->HandleSearchResult() == 0) aNewHandler = nullptr;
}

// ---- registration ---------------------------------------------------------------------------

namespace {

// The lambda passes its arguments straight to the constructor, so a frame class registered this
// way needs a constructor with these four parameters in this order.
template <class T> TcWebFrameFactory Factory() {
    return [](TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
              TcBaseWebSession& aSession) -> TcwiBaseFrame* {
        return NewWebItem<T>(aHandler, aCT, aForm, aSession);
    };
}

} // namespace

// May be called repeatedly and from several threads: call_once lets one call register while
// concurrent ones wait for it. Should the registration throw, the flag stays unset and the next
// call tries again.
void RegisterWebFrameKinds() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        RegisterWebFrameKind(TFrameType::ftMemo, Factory<TcwiMemoFrame>());
        RegisterWebFrameKind(TFrameType::ftUpDown, Factory<TcwiUpDownFrame>());
        RegisterWebFrameKind(TFrameType::ftText, Factory<TcwiTextFrame>());
        RegisterWebFrameKind(TFrameType::ftChoice, Factory<TcwiChoiceFrame>());
        RegisterWebFrameKind(TFrameType::ftSelection, Factory<TcwiSelectionFrame>());
        RegisterWebFrameKind(TFrameType::ftStatusView, Factory<TcwiStatusViewFrame>());
        RegisterWebFrameKind(TFrameType::ftLog, Factory<TcwiLogFrame>());
        RegisterWebFrameKind(TFrameType::ftSearch, Factory<TcwiSearchFrame>());
    });
}

} // namespace vor
