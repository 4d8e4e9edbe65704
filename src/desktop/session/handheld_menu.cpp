/*
 * Shows a menu as HTML pages and turns clicks on their links back into menu actions. The
 * constructor builds the menu into a menu bar of its own, numbers the items depth-first and
 * renders the top level. ShowLevel writes these numbers into the links, and HandleLink looks them
 * up again to open a sub-page, go back or trigger an action. The numbering must therefore be
 * complete before the first page is rendered, and the menu must not change afterwards.
 */
#include "desktop/session/handheld_menu.hpp"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/session/style_guide.hpp"

namespace vor {

namespace {

// Takes out the marks that menus use for keyboard access, which a page would show as text: "&File"
// becomes "File".
std::string WithoutAmpersands(const QString& aText) {
    std::string lText = StdStr(aText);
    std::erase(lText, '&');
    return lText;
}

} // namespace

TfHandHeldMenu::TfHandHeldMenu(QWidget* aOwner, TcBaseWinSession& aSession, TcRules* aMenuRules)
    : TfBase(aOwner, &aSession), fWinSession(aSession) {
    setObjectName("TfHandHeldMenu");
    setWindowTitle(QStr(aSession.GetApplicationTitle()));
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    fHTML = new QTextBrowser(this);
    fHTML->setObjectName("HTML");
    // The links are no documents to load. With opening switched off the browser only emits
    // anchorClicked, and HandleLink decides what happens.
    fHTML->setOpenLinks(false);
    fHTML->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    fHTML->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lLayout->addWidget(fHTML);
    // the style guide's sheet, then the rules of the menu in the guide's text font and colour
    const TcStyleGuide& lSG = aSession.SG();
    const std::string lFont = lSG.HTMLTextFontName();
    const uint32_t lColour = lSG.HTMLTextColorDefault();
    // The guide's colour has red in its lowest byte while HTML wants red first, so the outer bytes
    // are swapped: 0x003366CC becomes cc6633. The six-digit format keeps leading zeros, without
    // which a dark colour would be cut short.
    const std::string lRGB = Format(
        "%.6x",
        {static_cast<int64_t>(((lColour & 0xFF) << 16) | (lColour & 0xFF00) | ((lColour >> 16) & 0xFF))});
    fCSS = aSession.SG().HTMLCSSText();
    fCSS += ".menuitem {font-family: " + lFont +
            "; font-size: 14px; font-style: normal; font-weight: normal; color: #" + lRGB +
            "; margin-left:0.2cm; margin-bottom:0.2cm}\r\n";
    fCSS += ".menucaption {font-family: " + lFont +
            "; font-size: 16px; font-style: normal; font-weight: bold; color: #" + lRGB +
            "; margin:0.2cm}\r\n";
    fCSS += "a { text-decoration: none; color: maroon; }\r\n";
    // Must come before the first setHtml, because Qt applies the default sheet only to HTML that
    // is set after it.
    fHTML->document()->setDefaultStyleSheet(QStr(fCSS));
    QObject::connect(fHTML, &QTextBrowser::anchorClicked, this, [this](const QUrl& aLink) {
        // Exceptions must not pass through Qt's signal delivery, so errors from HandleLink or from
        // the action it runs are caught here.
        RunGuarded([&] { HandleLink(StdStr(aLink.toString())); });
    });
    const std::string lApplication = aSession.ApplicationIdentifier();
    const TMenuRules lRules{aMenuRules};
    // The names are tried from the most specific to the general one, and the first view that can
    // be built ends the search.
    if (!BuildMenuFromView(aSession, aSession.Actions(), fActionManager, lApplication + "_HandHeld",
                           lRules) &&
        !BuildMenuFromView(aSession, aSession.Actions(), fActionManager, lApplication, lRules))
        BuildMenuFromView(aSession, aSession.Actions(), fActionManager, "APPLICATION", lRules);
    // Numbers first, page second: ShowLevel asks ItemNumber for its links and would get -1 for an
    // item not yet collected. A menu without items leaves the page blank.
    CollectItems(fActionManager.actions());
    if (!fItems.empty()) ShowLevel(nullptr, fActionManager.actions());
}

TfHandHeldMenu::~TfHandHeldMenu() {
    // Called here because this class's members still exist at this point; they are gone when the
    // destructor of TfBase starts.
    FinalizeOnce();
}

void TfHandHeldMenu::CollectItems(const QList<QAction*>& aItems) {
    for (QAction* lItem : aItems) {
        // A parent is added before its sub-items: File with Open and Exit, followed by Help, gives
        // 0, 1, 2 and 3. Separators take a number too, although no link is made for them.
        fItems.push_back(lItem);
        if (lItem->menu()) CollectItems(lItem->menu()->actions());
    }
}

int TfHandHeldMenu::ItemNumber(const QAction* aItem) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i] == aItem) return static_cast<int>(i);
    return -1;
}

void TfHandHeldMenu::ShowLevel(QAction* aParent, const QList<QAction*>& aItems) {
    fLines.clear();
    fLines << "<br><p class=\"menucaption\">";
    if (aParent) fLines << QStr(WithoutAmpersands(aParent->text()));
    for (QAction* lItem : aItems) {
        // An item with the text "-" counts as a separator as well. Both give a line break and no
        // link.
        if (lItem->isSeparator() || lItem->text() == "-") {
            fLines << "<br>";
            continue;
        }
        // The ampersands go before the escaping; the other way round this would also strip those
        // of the escapes, turning "&lt;" into "lt;".
        fLines << QStr(Format("<p class=\"menuitem\"><a href=\"MENUITEM:%d\">%s</a></p>",
                              {ItemNumber(lItem), HTMLEscapeText(WithoutAmpersands(lItem->text()))}));
    }
    fLines << "</p>";
    // The link back carries the number of the item whose page this is, not of the page to return
    // to; HandleLink works that one out. The top level has no parent and so no such link.
    if (aParent)
        fLines << QStr(
            Format("<br><p class=\"menuitem\"><a href=\"BACK:%d\">Terug</a></p>", {ItemNumber(aParent)}));
    fHTML->setHtml(fLines.join("\n"));
}

// Searches depth-first for the list that directly holds aItem. aOwner becomes null when that is
// the top level, which ShowLevel takes as a page without heading and link back. When nothing is
// found the output parameters keep their values.
bool TfHandHeldMenu::FindCollection(const QList<QAction*>& aItems, QAction* aParent, const QAction* aItem,
                                    QAction*& aOwner, QList<QAction*>& aCollection) const {
    for (QAction* lItem : aItems) {
        if (lItem == aItem) {
            aOwner = aParent;
            aCollection = aItems;
            return true;
        }
        if (lItem->menu() && FindCollection(lItem->menu()->actions(), lItem, aItem, aOwner, aCollection))
            return true;
    }
    return false;
}

void TfHandHeldMenu::HandleLink(const std::string& aTarget) {
    std::string lKind;
    std::string lNumber;
    SplitAtSubString(aTarget, ":", lKind, lNumber);
    int lIndex = -1;
    // Only worked out here and tested per kind below, so a link of an unknown kind raises the
    // error whatever its number is.
    const bool lValid =
        TryStrToInt(lNumber, lIndex) && lIndex >= 0 && lIndex < static_cast<int>(fItems.size());
    // QUrl turns the scheme to lower case, so a click arrives as "menuitem:3"; the comparison has
    // to ignore case.
    if (SameText(lKind, "MENUITEM")) {
        if (!lValid) return;
        QAction* lItem = fItems[static_cast<size_t>(lIndex)];
        if (lItem->menu())
            ShowLevel(lItem, lItem->menu()->actions());
        else
            lItem->trigger();
    } else if (SameText(lKind, "BACK")) {
        if (!lValid) return;
        QAction* lOwner = nullptr;
        QList<QAction*> lCollection;
        // With File (0) holding Recent (1), the page of Recent links to "BACK:1". Recent is found
        // in File's menu, so File's page is shown; "BACK:0" from there finds the top level.
        if (FindCollection(fActionManager.actions(), nullptr, fItems[static_cast<size_t>(lIndex)], lOwner,
                           lCollection))
            ShowLevel(lOwner, lCollection);
    } else {
        RaiseDeveloperError("Unhandled URL");
    }
}

bool TfHandHeldMenu::CloseAllowed() {
    // The flags are read at the moment of closing, so the session must have set one of them before
    // it closes its windows.
    return fWinSession.ClosingDown || fWinSession.CleaningUp;
}

TfHandHeldMenu* ShowHandHeldMenu(TcBaseWinSession& aSession, TcRules* aMenuRules) {
    QMdiArea* lArea = MainMdiArea();
    auto* lMenu = new TfHandHeldMenu(lArea ? lArea->window() : nullptr, aSession, aMenuRules);
    // Without an MDI area the menu has no owner and is shown as a window of its own.
    if (!lArea) {
        lMenu->show();
        return lMenu;
    }
    QMdiSubWindow* lSub = ShowAsMDIChild(*lArea, *lMenu);
    // Done after the menu has become an MDI child, since only then is there a subwindow to size.
    // The size is that of the viewport at this moment.
    lSub->setGeometry(QRect(QPoint(0, 0), lArea->viewport()->size()));
    return lMenu;
}

} // namespace vor
