/*
 * Turns the session's menu definition into an HTML list of links and runs the action behind a
 * clicked link or button. The menu's constructor walks the definition and creates a web item for
 * the actions the user may see; generating the page later just outputs what was built then. A
 * request to an action item gathers rule sets and context from its parent frame, or the posted key
 * when there is no frame, and passes them to the virtual ExecuteAction. The answer is the result
 * item the session holds, else the form the request came from. Both kinds of request share one set
 * of library rules per session.
 */
#include "web/app/web_menu.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/actions/menu_actions.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/menu_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/edit_controls.hpp"
#include "web/app/web_frames.hpp"
#include "web/web_connection.hpp"

namespace vor {

// ---- library rules ----------------------------------------------------------------

void TcrliWebVor::RegisterHandlers(TcRules& aRules) {
    // The handler captures the session's address rather than this rules object; the session owns
    // the rule set, so the pointer outlives the handler's registration there.
    TcBaseWebSession* session = &fSession;
    aRules.Add(rAction, "CLOSEAPPLICATION", rpNormal,
               TcEmptyMethod([session] { session->SetLoggedIn(false); }));
}

// Built on the first call and reused afterwards. The session receives the set only after Activate,
// so an exception during setup leaves nothing half built behind and the next call starts over.
TcRules& WebVorRules(TcBaseWebSession& aSession) {
    if (!aSession.fWebVorRules) {
        auto rules = std::make_unique<TcRules>(&aSession.CT());
        rules->Add(std::make_unique<TcrliWebVor>(aSession));
        rules->RegisterHandlers();
        rules->Init();
        rules->Activate();
        aSession.fWebVorRules = std::move(rules);
    }
    return *aSession.fWebVorRules;
}

// ---- menu --------------------------------------------------------------------------

TcwiMenu::TcwiMenu(TcWebConnection* aConnection, TcWebItem* aParentWebItem, TcBaseWebSession& aSession)
    : TcwiScreen(aConnection, nullptr, aParentWebItem, aSession, 0), fCreatingConnection(aConnection) {
    TcMenuDef* menu = aSession.MenuDef();
    if (!menu) return;
    TcSpaces& spaces = Spaces();
    spaces.SetNrOfSpaces(10);
    TcTableGenerator& tg = TableGenerator();
    tg.Make<TctoEcho>(spaces.TextInc() + "<ul>");
    BuildMenuItems(*menu, true);
    tg.Make<TctoEcho>(spaces.DecText() + "</ul>");
}

bool TcwiMenu::ViewAllowed(TcActionDef& aAction) {
    return MenuActionViewAllowed(Session(), aAction);
}

// Works in two modes. With aGenerate false it is a probe that creates nothing and returns true at
// the first visible action; with true it writes the entries and returns whether there were any.
// Submenus are passed over in the probe, so just a menu's own actions count.
bool TcwiMenu::BuildMenuItems(TcMenuDef& aMenuDef, bool aGenerate) {
    TcTableGenerator& tg = TableGenerator();
    TcSpaces& spaces = Spaces();
    TcBaseWebSession& session = Session();
    bool result = false;
    bool spacer = false;
    for (TcDef* def : aMenuDef.Items()) {
        if (auto* submenu = dynamic_cast<TcMenuDef*>(def)) {
            // Probing first keeps a submenu without visible actions from leaving a caption over an
            // empty list.
            if (!aGenerate || !BuildMenuItems(*submenu, false)) continue;
            std::string caption = submenu->Caption();
            if (caption.empty()) caption = submenu->Identifier();
            tg.Make<TctoEcho>(spaces.TextInc() + "<li>" + HTMLEscape(StripHotkey(caption)));
            tg.Make<TctoEcho>(spaces.TextInc() + "<ul>");
            BuildMenuItems(*submenu, true);
            tg.Make<TctoEcho>(spaces.DecText() + "</ul>");
            tg.Make<TctoEcho>(spaces.DecText() + "</li>");
            result = true;
            continue;
        }
        auto* action = dynamic_cast<TcActionDef*>(def);
        if (!action) continue;
        // An action without a permission name skips this check but must still pass ViewAllowed.
        // Both tests come before the separator test, so a hidden separator leaves no gap.
        if (!action->Permission().empty() && !session.User().HasPermission(action->Permission())) continue;
        if (!ViewAllowed(*action)) continue;
        // A separator is only remembered here and written in front of the next shown action, so a
        // trailing one disappears: "-", A, "-", "-", B, "-" gives blank, A, blank, B.
        if (action->Caption() == "-") {
            spacer = true; // also before the first shown action; several in a row give one
            continue;
        }
        // Separators have already been skipped, so a menu holding nothing else does not count as
        // visible.
        if (!aGenerate) return true;
        if (spacer) tg.Make<TctoEcho>(spaces.Text() + "<li>&nbsp;</li>");
        spacer = false;
        auto* item = NewWebItem<TcwiActionMenu>(fCreatingConnection, *action, this, nullptr, session);
        action->SetLinkedObject(item);
        tg.Make<TctoEcho>(spaces.Text() + "<li><a href=\"" + item->GetFileName() +
                          "?WI=" + item->WebIdentifier() + "\">" + HTMLEscape(item->Caption()) + "</a></li>");
        result = true;
    }
    return result;
}

// The list dates from construction, so it shows the permissions that applied then, not those at
// the time of this request.
void TcwiMenu::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                               std::string& aHTML) {
    TcwiScreen::GenerateContent(aConnection, aTagString, aHTML);
    if (SameText(aTagString, "Menu")) {
        TableGenerator().GetHTML(aHTML);
    } else if (SameText(aTagString, "Title")) {
        if (TcMenuDef* menu = Session().MenuDef()) aHTML += HTMLEscape(StripHotkey(menu->Name()));
    }
}

// ---- actions -----------------------------------------------------------------------

TcwiAction::TcwiAction(TcWebConnection* aConnection, TcActionDef& aActionDef, TcWebItem* aParent,
                       TcVorTransaction* aCT, TcBaseWebSession& aSession)
    : TcWebItemTableObject(aConnection, aParent, aSession), fActionDef(&aActionDef), fCT(aCT),
      fCaption(StripHotkey(aActionDef.Caption())) {
    if (fCaption.empty()) fCaption = aActionDef.Identifier();
}

// The page name for the action's type, in lower case and reduced to letters, digits and
// underscores: "My-Form 2" gives "myform2.html". That keeps quotes and slashes out of links where
// callers insert it unescaped. The first group returns an empty name, so the link becomes
// "?WI=..." and the browser stays on the current page's path.
std::string TcwiAction::GetFileName() const {
    const std::string type = UpperCase(fActionDef->Type_());
    if (type == "ACTION" || type == "INDICATOR" || type == "RESUMEWORKFLOW" || type == "MEMO") return {};
    if (type == "LOOKUPFORM" || type == "LOOKUP") return "form.html";
    std::string file;
    for (char c : LowerCase(type))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') file += c;
    return file + ".html";
}

void TcwiAction::GetHTML(std::string& aHTML) {
    std::string style;
    if (auto* frame = dynamic_cast<TcwiBaseFrame*>(Parent())) {
        // The icon is asked for at each rendering, so it can follow the handler's state. Its name
        // is URL-encoded for the query here, and the whole style is escaped again for the
        // attribute below.
        const std::string icon = frame->Handler().GetIndicatorIcon(*fActionDef);
        if (!icon.empty())
            style = ";background-image: url(VorImage.bmp?Name=" + URLEncode(icon) +
                    ");background-color: transparent;background-repeat: no-repeat;background-position: 0px "
                    "0px;" +
                    (fCaption.empty() ? "" : "padding-left: 16px;");
    }
    aHTML += "<input type=\"button\" class=\"button\" value=\"" + HTMLAttributeEscape(fCaption) +
             "\" style=\"" + HTMLAttributeEscape(style) + "\" onclick=\"document.location.href='" +
             GetFileName() + "?WI=" + WebIdentifier() + "'\">\n";
}

void TcwiAction::ExecuteAction(TcBaseHandler* aHandler, TcMetadataset* aMasterDataset, bool& aRefresh,
                               const TcVariables* aVariables, bool aAutoCommit,
                               const std::vector<TcRules*>& aRules) {
    Session().Actions().ExecuteDefaultAction(*fActionDef, fCT, aHandler, aMasterDataset, aRules, aAutoCommit,
                                             aVariables, aRefresh);
}

// A menu action runs without handler, master dataset or transaction and always commits by itself,
// whatever the caller passed; the rules and variables still go through.
void TcwiActionMenu::ExecuteAction(TcBaseHandler* aHandler, TcMetadataset* aMasterDataset, bool& aRefresh,
                                   const TcVariables* aVariables, bool aAutoCommit,
                                   const std::vector<TcRules*>& aRules) {
    (void)aHandler;
    (void)aMasterDataset;
    (void)aAutoCommit;
    Session().Actions().ExecuteDefaultAction(*fActionDef, nullptr, nullptr, nullptr, aRules, true, aVariables,
                                             aRefresh);
}

TcWebItem* TcwiAction::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    TcBaseWebSession& session = Session();
    TcBaseHandler* owner = nullptr;
    TcMetadataset* master = nullptr;
    TcBaseFrameHandler* frameHandler = nullptr;
    std::vector<TcRules*> rules;
    bool autoCommit = true;
    TcVariables variables;
    if (auto* frame = dynamic_cast<TcwiBaseFrame*>(Parent())) {
        frameHandler = &frame->Handler();
        master = frameHandler->MDS();
        owner = &frameHandler->Owner();
        // The order is owner, dataset, session library. A missing set is entered as null, so the
        // others keep their positions in the list.
        rules.push_back(owner->HasRules() ? &owner->Rules() : nullptr);
        rules.push_back(master ? &master->Rules() : nullptr);
        rules.push_back(&WebVorRules(session));
        // Inside a wizard the action does not commit by itself, even when the owner has AutoCommit
        // set.
        autoCommit = owner->AutoCommit() && !dynamic_cast<TcWizardHandler*>(owner);
    } else {
        rules.push_back(session.Actions().LibraryRules());
        rules.push_back(&WebVorRules(session));
        if (aConnection)
            if (const TcVariable* key = aConnection->fParams.FindVariable("KeyValue"))
                variables.AddOrUpdate("KeyValue", key->AsString());
    }
    TcWebItem* requesting = aRequestingWebItem ? aRequestingWebItem : this;
    // Looked up before the action runs, so nothing is asked of the requesting item afterwards.
    TcwiBaseForm* form = requesting->GetForm();
    bool refresh = false;
    try {
        ExecuteAction(owner, master, refresh, variables.Count() > 0 ? &variables : nullptr, autoCommit,
                      rules);
    } catch (const std::exception& e) {
        // When the session handles the exception, the request continues and still gets an answer
        // below; otherwise the original exception is passed on. Outside a frame the handler given
        // here is null.
        if (!session.HandleException(aConnection, e, frameHandler)) throw;
    }
    TcWebItem* answer = session.LockResultWebItem();
    if (!answer) answer = form;
    // A form that was already requested may show data from before the action, so its content is
    // refreshed; one still awaiting its first request is left alone. The cast also copes with a
    // null answer.
    if (auto* shown = dynamic_cast<TcwiForm*>(answer); shown && !shown->IsFirstRequest())
        shown->GetHandler().RefreshContent();
    return answer;
}

} // namespace vor
