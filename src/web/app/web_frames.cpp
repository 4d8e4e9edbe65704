/*
 * Builds the page content of one frame and keeps the factories that make frames by frame type. A
 * rebuild empties the two table generators, then runs the virtual steps CreateFrame, for the grid
 * or record view, and InitControls, for the buttons, so a derived kind replaces a step and leaves
 * the order alone. Posted values travel the other way, through StoreData into the web side of the
 * handler's dataset, and only while that dataset is being edited. The factory table is shared by
 * all sessions and guarded by one mutex.
 */
#include "web/app/web_frames.hpp"

#include <map>
#include <mutex>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/edit_controls.hpp"
#include "web/app/web_frame_bar.hpp"
#include "web/app/web_furniture.hpp"
#include "web/app/web_grid.hpp"
#include "web/app/web_menu.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_screens.hpp"
#include "web/web_connection.hpp"

namespace vor {

// ---- base frame -------------------------------------------------------------------

TcwiBaseFrame::TcwiBaseFrame(TcWebConnection* aConnection, TcBaseFrameHandler& aHandler,
                             TcVorTransaction* aCT, TcwiBaseForm& aForm, TcBaseWebSession& aSession)
    : TcOwnSpaces(aForm.GetInitialIndent() + 2),
      TcWebItemTableObject(aConnection, &aForm, aSession, &fOwnSpaces), fCT(aCT), fHandler(&aHandler),
      fForm(&aForm), fTGMain(std::make_unique<TcTableGenerator>(fOwnSpaces)),
      fTGButtons(std::make_unique<TcTableGenerator>(fOwnSpaces)) {}

// Both generators were built over the indentation counter in the TcOwnSpaces base, so they are
// dropped while that counter still exists.
TcwiBaseFrame::~TcwiBaseFrame() {
    fTGMain.reset();
    fTGButtons.reset();
}

TcBaseFrameDef& TcwiBaseFrame::FrameDef() const {
    return fHandler->BaseFrameDef();
}

// A handler without a dataset, or with one that is not active, counts as not editable, so callers
// need no null check of their own.
bool TcwiBaseFrame::IsEditable() const {
    TcMetadataset* mds = fHandler->MDS();
    return mds && mds->Active() && mds->InEditMode();
}

TcWebMetaDataset* TcwiBaseFrame::WebMDS() const {
    TcMetadataset* mds = fHandler->MDS();
    return mds ? &fForm->WebMDS(*mds) : nullptr;
}

// The order matters. The generators are emptied and fGridAction, which points to an item of the
// last build, is dropped before anything new is made. The indentation starts over at two more than
// the form's, and the frame bar is built before CreateFrame adds the content.
void TcwiBaseFrame::RebuildFrame(TcWebConnection* aConnection) {
    fTGMain->Clear();
    fTGButtons->Clear();
    fGridAction = nullptr;
    fOwnSpaces.SetNrOfSpaces(fForm->GetInitialIndent() + 2);
    if (TcWebMetaDataset* web = WebMDS()) web->ControlFrame = this;
    if (fHandler->FrameBar()) BuildFrameBar(*this);
    CreateFrame();
    InitControls(aConnection);
}

// Each action group becomes a menu of links, found by going through the whole action list once per
// group. Actions without a group follow as buttons, in the order of their definitions.
void TcwiBaseFrame::InitControls(TcWebConnection* aConnection) {
    TcBaseFrameDef& def = FrameDef();
    TcTableGenerator& tg = *fTGButtons;
    TcSpaces& spaces = tg.Spaces();
    const bool any = def.ActionDefs().Count() > 0;
    if (any) tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"frameactions\">");
    for (const auto& group : def.ActionGroupDefs()) {
        tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"popupmenu\">");
        tg.Make<TctoEcho>(spaces.TextInc() + "<ul>");
        tg.Make<TctoEcho>(spaces.TextInc() + "<li><input type=\"button\" class=\"button\" value=\"" +
                          HTMLAttributeEscape(StripHotkey(group->Caption())) +
                          "\"><!--[if gt IE 6]><!--></a><!--<![endif]--><!--[if lt IE 7]><table border=\"0\" "
                          "cellpadding=\"0\" cellspacing=\"0\"><tr><td><![endif]-->");
        tg.Make<TctoEcho>(spaces.TextInc() + "<ul class=\"leftbutton\">");
        for (const auto& action : def.ActionDefs()) {
            if (!SameText(action->Group(), group->Identifier())) continue;
            auto* item = NewWebItem<TcwiAction>(aConnection, *action, this, fCT, Session());
            tg.Make<TctoEcho>(spaces.Text() + "<li><a href=\"" + item->GetFileName() +
                              "?WI=" + item->WebIdentifier() + "\">&nbsp;" + HTMLEscape(item->Caption()) +
                              "</a></li>");
        }
        tg.Make<TctoEcho>(spaces.DecText() + "</ul>");
        tg.Make<TctoEcho>(spaces.DecText() + "<!--[if lte IE 6]></td></tr></table></a><![endif]-->");
        tg.Make<TctoEcho>(spaces.DecText() + "</li>");
        tg.Make<TctoEcho>(spaces.DecText() + "</ul>");
        tg.Make<TctoEcho>(spaces.DecText() + "</div>");
    }
    for (const auto& action : def.ActionDefs()) {
        if (!action->Group().empty()) continue;
        auto* item = NewWebItem<TcwiAction>(aConnection, *action, this, fCT, Session());
        // A grid action gets no button here; it is only kept for GridAction(). If several
        // ungrouped actions are marked so, the last one is kept.
        if (action->GridAction()) {
            fGridAction = item;
            continue;
        }
        tg.Make<TctoIndent>();
        tg.Make<TcTableObject>(static_cast<TITableObject*>(item));
    }
    if (any) tg.Make<TctoEcho>(spaces.DecText() + "</div>");
}

void TcwiBaseFrame::StoreData(TcWebConnection* aConnection) {
    // Without a connection or outside edit mode the post is ignored without an error, so callers
    // may call this on any request.
    if (!aConnection || !IsEditable()) return;
    if (TcWebMetaDataset* web = WebMDS()) web->SetPostData(aConnection->fParams);
}

void TcwiBaseFrame::TGMainHTML(std::string& aHTML) {
    fTGMain->GetHTML(aHTML);
}

// Joins the sizes of the definition with what GetFrameStyle adds. The width counts only at
// location "1": height 200 and width 300 there give "height: 200px; overflow: auto;width: 300px;
// overflow: auto;", while at another location only the height part remains.
std::string TcwiBaseFrame::FrameStyleAttribute() {
    std::string style;
    if (auto* def = dynamic_cast<TcFrameDef*>(&FrameDef())) {
        if (def->Height() > 0) style += Format("height: %dpx; overflow: auto;", {def->Height()});
        if (def->Width() > 0 && def->Location() == "1")
            style += Format("width: %dpx; overflow: auto;", {def->Width()});
    }
    GetFrameStyle(style);
    style = Trim(style);
    return style.empty() ? std::string() : " style=\"" + HTMLAttributeEscape(style) + "\"";
}

void TcwiBaseFrame::DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) {
    (void)aNewFrameHandler;
    // TctoBaseFrameContainer clears the errors once it has written them out, so the frame can be
    // left again after the page has been shown.
    if (fHandler->Errors().Count() > 0) throw EAbort();
}

// ---- DEFAULT frame -------------------------------------------------------------------

TcwiDefaultFrame::TcwiDefaultFrame(TcWebConnection* aConnection, TcBaseFrameHandler& aHandler,
                                   TcVorTransaction* aCT, TcwiBaseForm& aForm, TcBaseWebSession& aSession)
    : TcwiBaseFrame(aConnection, aHandler, aCT, aForm, aSession) {
    // While this constructor runs, virtual calls end at TcwiDefaultFrame. A class derived from it
    // gets its own CreateFrame or InitControls only from a rebuild made after this point.
    RebuildFrame(aConnection);
}

TcwiDefaultFrame::~TcwiDefaultFrame() {
    // The main generator still refers to the grid, which fGrid owns, so it is emptied before the
    // grid is freed.
    TGMain().Clear();
    fGrid.reset();
}

TcDefaultFrameHandler& TcwiDefaultFrame::GetHandler() const {
    return static_cast<TcDefaultFrameHandler&>(Handler());
}

bool TcwiDefaultFrame::IsGrid() const {
    auto* handler = dynamic_cast<TcDefaultFrameHandler*>(&Handler());
    return handler && handler->ViewType() == TDefaultFrameViewType::vtGrid;
}

// Drops the old grid in the same order as the destructor before the common steps run. Since only
// the grid branch of CreateFrame makes a new one, Grid() is null in record view.
void TcwiDefaultFrame::RebuildFrame(TcWebConnection* aConnection) {
    TGMain().Clear();
    fGrid.reset();
    TcwiBaseFrame::RebuildFrame(aConnection);
}

void TcwiDefaultFrame::CreateFrame() {
    TcWebMetaDataset* web = WebMDS();
    if (!web) return;
    // Only this frame's columns (those of its last build too, whose controls
    // go now) get new controls: the other frames on the same dataset (the
    // other pages of a wizard) keep theirs, which take their posts.
    for (const auto* list : {&Handler().FieldList(), &Handler().GridFieldList()})
        fBuiltColumns.insert(fBuiltColumns.end(), list->begin(), list->end());
    // A column can be in the list several times, from the last build, the field list and the grid
    // field list; setting its controls to null again does no harm.
    for (TcColumnInfo* column : fBuiltColumns)
        if (column) {
            web->Column(*column).fEdit = nullptr;
            web->Column(*column).fDisplayLabel = nullptr;
        }
    fBuiltColumns.clear();
    for (const auto* list : {&Handler().FieldList(), &Handler().GridFieldList()})
        fBuiltColumns.insert(fBuiltColumns.end(), list->begin(), list->end());
    // Record view: the fields go straight into the main generator, side by side or below each
    // other by the "H" of the definition, and no grid is made.
    if (!IsGrid()) {
        const bool horizontal = SameText(FrameDef().RecordViewType(), "H");
        web->CreateFieldView(Handler().FieldList(), horizontal ? fvHorizontal : fvVertical, TGMain());
        return;
    }
    fGrid = std::make_unique<TcWebGridDataLink>(*this, *web, this);
    fGrid->InitFieldList(Handler().GridFieldList(), GridRowCount(Session(), Handler()));
    TGMain().Make<TcTableObject>(static_cast<TITableObject*>(fGrid.get()));
}

void TcwiDefaultFrame::InitControls(TcWebConnection* aConnection) {
    TcDefaultFrameHandler* handler = dynamic_cast<TcDefaultFrameHandler*>(&Handler());
    TcTableGenerator& tg = TGButtons();
    TcSpaces& spaces = tg.Spaces();
    if (handler) {
        tg.Make<TctoEcho>(spaces.Text() + "<div></div>");
        tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"navigatorpanel\">");
        // Makes the button only if the handler offers the action, and tells whether it did, so
        // that a spacer follows only a group that has at least one button.
        auto button = [&](TDefaultFrameAction aAction) {
            if (!handler->ActionOffered(aAction)) return false;
            tg.Make<TcTableObject>(static_cast<TITableObject*>(
                NewWebItem<TcwiDefaultFrameAction>(Session(), aAction, *handler, *this)));
            return true;
        };
        auto spacer = [&] { tg.Make<TctoEcho>(spaces.Text() + "<div class=\"spacer\">&nbsp;</div>"); };
        const bool grid = IsGrid();
        bool written = button(dfaSearch);
        // The call stands left of the ||, here and below, because of short-circuiting: with
        // written already true, "written || button(...)" would skip the call and the button would
        // be missing.
        if (!grid) written = button(dfaGrid) || written;
        if (grid) written = button(dfaRecordView) || written;
        if (written) spacer();
        written = false;
        for (TDefaultFrameAction action : {dfaEdit, dfaPost, dfaCancel, dfaAdd, dfaDelete})
            written = button(action) || written;
        if (written) spacer();
        button(dfaPrior);
        button(dfaNext);
        tg.Make<TctoEcho>(spaces.DecText() + "</div>");
    }
    // The base adds the defined actions to the same generator, so they come after the navigator
    // panel.
    TcwiBaseFrame::InitControls(aConnection);
}

void TcwiDefaultFrame::UpdateNavigatorViewType() {
    RebuildFrame(Session().LockConnection());
}

void TcwiDefaultFrame::MetaDatasetRefresh() {
    RebuildFrame(Session().LockConnection());
}

// ---- frame kinds --------------------------------------------------------------------

namespace {

struct TcWebFrameKinds {
    std::mutex Lock;
    std::map<TFrameType, TcWebFrameFactory> Factories;
};

// The table is made at the first call, so kinds can register during program start in any order.
// DEFAULT is entered before the table is handed out, which means a later registration for
// ftDefault replaces it and is not overwritten.
TcWebFrameKinds& FrameKinds() {
    static TcWebFrameKinds kinds;
    static std::once_flag defaults;
    std::call_once(defaults, [] {
        kinds.Factories[TFrameType::ftDefault] = [](TcBaseFrameHandler& aHandler, TcVorTransaction* aCT,
                                                    TcwiBaseForm& aForm, TcBaseWebSession& aSession) {
            return static_cast<TcwiBaseFrame*>(
                NewWebItem<TcwiDefaultFrame>(nullptr, aHandler, aCT, aForm, aSession));
        };
    });
    return kinds;
}

} // namespace

void RegisterWebFrameKind(TFrameType aType, TcWebFrameFactory aFactory) {
    TcWebFrameKinds& kinds = FrameKinds();
    std::lock_guard<std::mutex> lock(kinds.Lock);
    // Registering a type a second time replaces its factory in place; a pointer handed out earlier
    // by WebFrameKind then leads to the new one.
    kinds.Factories[aType] = std::move(aFactory);
}

const TcWebFrameFactory* WebFrameKind(TFrameType aType) {
    TcWebFrameKinds& kinds = FrameKinds();
    std::lock_guard<std::mutex> lock(kinds.Lock);
    // Elements of a std::map keep their address when others are added, so the result may be used
    // after the lock is released.
    auto found = kinds.Factories.find(aType);
    // the factories are never removed: the pointer stays valid
    return found == kinds.Factories.end() ? nullptr : &found->second;
}

} // namespace vor
