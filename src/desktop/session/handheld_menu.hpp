// `TfHandHeldMenu`: the application menu of a handheld device as a page of
// large links, one per menu item, filling the main window. A link of an item
// with sub-items shows their page (with the item's caption as heading and a
// link "Terug" back to the page that holds it); a link of any other item runs
// its action. Links carry the item's number among the window's own items
// ("MENUITEM:n", "BACK:n"); a number of no item of this window is ignored and
// any other link is an error. The menu is the MENU view named by the
// application identifier + "_HandHeld", else the application identifier,
// else "APPLICATION". The user cannot close the window; it closes when the
// session logs off or the program ends.
#pragma once

#include <QMenuBar>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "desktop/base_windows.hpp"

class QAction;
class QTextBrowser;
class QUrl;

namespace vor {

class TcBaseWinSession;
class TcRules;

class TfHandHeldMenu : public TfBase {
public:
    TfHandHeldMenu(QWidget* aOwner, TcBaseWinSession& aSession, TcRules* aMenuRules);
    ~TfHandHeldMenu() override;
    const char* ClassName() const override { return "TfHandHeldMenu"; }

    QTextBrowser& HTML() const noexcept { return *fHTML; }
    //! The HTML of the page shown now, one string per line.
    const QStringList& Lines() const noexcept { return fLines; }
    //! The page's style sheet: the style guide's, then the menu's own rules.
    const std::string& CSS() const noexcept { return fCSS; }
    //! Follows a link of the page (as a click on it does).
    void HandleLink(const std::string& aTarget);
    //! The number of an item among the window's items; -1 for another.
    int ItemNumber(const QAction* aItem) const;

protected:
    bool CloseAllowed() override;

private:
    //! Renders the items of aItems with aParent's caption as heading (none at the top).
    void ShowLevel(QAction* aParent, const QList<QAction*>& aItems);
    void CollectItems(const QList<QAction*>& aItems);
    //! The collection of the item's parent menu and the item owning it.
    bool FindCollection(const QList<QAction*>& aItems, QAction* aParent, const QAction* aItem,
                        QAction*& aOwner, QList<QAction*>& aCollection) const;

    TcBaseWinSession& fWinSession;
    QTextBrowser* fHTML = nullptr;
    QMenuBar fActionManager;
    std::vector<QAction*> fItems;
    QStringList fLines;
    std::string fCSS;
};

//! Shows the handheld menu inside the main window.
TfHandHeldMenu* ShowHandHeldMenu(TcBaseWinSession& aSession, TcRules* aMenuRules);

} // namespace vor
