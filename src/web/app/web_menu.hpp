// The application menu and the web actions. The menu screen is the user's
// start page after login: nested lists of links built once from the menu
// definition the session loaded, each link a web action. Frames' action
// buttons are web actions too. Requesting a web action runs its definition
// through the session's default-action operation, as a menu item or a
// button of the desktop client does; a screen it opens is where the
// browser goes next.
#pragma once

// CleanViewNameForMenu, shared with the desktop menus
#include "platform/actions/menu_actions.hpp"

#include <string>
#include <vector>

#include "platform/rules/rules.hpp"
#include "web/app/web_screens.hpp"

namespace vor {

class TcActionDef;
class TcMenuDef;
class TcRules;
class TcVorTransaction;
class TcVariables;

class TcwiMenu : public TcwiScreen {
public:
    TcwiMenu(TcWebConnection* aConnection, TcWebItem* aParentWebItem, TcBaseWebSession& aSession);
    int GetInitialIndent() const override { return 0; }
    std::string GetURL() const override { return "main.html?WI=" + WebIdentifier(); }
    //! The screen's tags, then Menu (the lists) and Title (the menu's name).
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;

private:
    //! For a FORM, WIZARD or STATUSVIEW action: whether the user may open its view (a
    //! view without permission needs the action's own or a super user); an action
    //! without caption takes the view's name, cleaned for menus.
    bool ViewAllowed(TcActionDef& aAction);
    //! Writes (aGenerate) or only looks for (not aGenerate) the visible items of aMenuDef.
    bool BuildMenuItems(TcMenuDef& aMenuDef, bool aGenerate);

    TcWebConnection* fCreatingConnection;
};

class TcwiAction : public TcWebItemTableObject {
public:
    TcwiAction(TcWebConnection* aConnection, TcActionDef& aActionDef, TcWebItem* aParent,
               TcVorTransaction* aCT, TcBaseWebSession& aSession);
    //! The page that requests the action, by the definition's type.
    std::string GetFileName() const;
    const std::string& Caption() const noexcept { return fCaption; }
    TcActionDef& ActionDef() const noexcept { return *fActionDef; }
    //! Its button.
    void GetHTML(std::string& aHTML) override;
    bool AnswersLink() const override { return true; }
    //! Runs the action; the answer is the screen it opened, else the requesting item's form.
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    virtual void ExecuteAction(TcBaseHandler* aHandler, TcMetadataset* aMasterDataset, bool& aRefresh,
                               const TcVariables* aVariables, bool aAutoCommit,
                               const std::vector<TcRules*>& aRules);

protected:
    TcActionDef* fActionDef;
    TcVorTransaction* fCT;
    std::string fCaption;
};

//! The action of a menu link: always on the session's own transaction.
class TcwiActionMenu : public TcwiAction {
public:
    using TcwiAction::TcwiAction;
    void ExecuteAction(TcBaseHandler* aHandler, TcMetadataset* aMasterDataset, bool& aRefresh,
                       const TcVariables* aVariables, bool aAutoCommit,
                       const std::vector<TcRules*>& aRules) override;
};

//! The library rules of the web server: the action "CLOSEAPPLICATION" marks
//! the application session as not logged in, which ends it at its next page.
class TcrliWebVor : public TcRuleSet {
public:
    explicit TcrliWebVor(TcBaseWebSession& aSession) : fSession(aSession) {}
    void RegisterHandlers(TcRules& aRules) override;

private:
    TcBaseWebSession& fSession;
};

//! The session's web-server rules (`TcrliWebVor`), made on first use.
TcRules& WebVorRules(TcBaseWebSession& aSession);

} // namespace vor
