/*
 * Turns loaded view definitions into windows and menus for the desktop. The presenter passes a
 * definition to `ShowViewForm` or `ShowViewWizard`, which build the window, then either run it
 * modally and merge its variables back, or release it into the MDI area. That area is one
 * process-wide pointer, which has to be set before windows can open inside the main window;
 * without it they open on their own. On the menu side a MENU view is walked recursively into
 * `TcAction` entries, and triggering one hands its definition to the session's default action.
 */
#include "desktop/forms/show_views.hpp"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/memo_edit_dialog.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/forms/default_form.hpp"
#include "desktop/forms/wizard_window.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/actions/menu_actions.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/menu_defs.hpp"

namespace vor {

namespace {

// The static sits in a function and comes back by reference, so `SetMainMdiArea` can assign
// through it. It is null until then.
QMdiArea*& MdiAreaSlot() {
    static QMdiArea* sArea = nullptr;
    return sArea;
}

// Collects the open form windows in the order they were created, the default order of
// `subWindowList`. Sub-windows with another kind of widget, such as wizards, fail the cast and are
// left out, and so are windows already finalized.
std::vector<TfDefault*> OpenDefaultWindows() {
    std::vector<TfDefault*> lWindows;
    if (QMdiArea* lArea = MainMdiArea())
        for (QMdiSubWindow* lSub : lArea->subWindowList())
            if (auto* lWindow = dynamic_cast<TfDefault*>(lSub->widget()); lWindow && !lWindow->Finalized())
                lWindows.push_back(lWindow);
    return lWindows;
}

} // namespace

QMdiArea* MainMdiArea() {
    return MdiAreaSlot();
}

QMdiSubWindow* ShowInMainWindow(TfBase& aWindow, QSize aSize) {
    QMdiArea* lArea = MainMdiArea();
    // No main window: the form becomes a top-level window that deletes itself when closed. Callers
    // must therefore have given up ownership before they come here.
    if (!lArea) {
        aWindow.setAttribute(Qt::WA_DeleteOnClose);
        aWindow.show();
        return nullptr;
    }
    QMdiSubWindow* lSub = ShowAsMDIChild(*lArea, aWindow);
    // the window's own size, with the frame of the sub-window around it, centred
    const QSize lFrame = lSub->size() - aWindow.size();
    const QSize lClient = lArea->viewport()->size();
    // Example: a window of 800x600 with a frame of 16x39 asks for 816x639; in a viewport of
    // 1000x620 it becomes 816x620 and is placed at x = 92, y = 0.
    lSub->resize((aSize + lFrame).boundedTo(lClient));
    // The lower bound of 0 keeps the title bar and left edge in view should the sub-window end up
    // larger than the viewport.
    lSub->move(std::max(0, (lClient.width() - lSub->width()) / 2),
               std::max(0, (lClient.height() - lSub->height()) / 2));
    return lSub;
}

// Stores the pointer without taking ownership. Null switches back to windows that open on their
// own.
void SetMainMdiArea(QMdiArea* aArea) {
    MdiAreaSlot() = aArea;
}

bool ShowViewForm(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aFormDef, QWidget* aOwner,
                  TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT, const std::string& aKeyValue,
                  TcVariables* aVariables, const TResumeEvent& aResumeEvent) {
    TWaitCursor lCursor;
    // Stands in when the caller passes no variables but a key or the modal flag has to reach the
    // window. With variables given, both are written into the caller's own set.
    TcVariables lTemporary;
    TcVariables* lVariables = aVariables;
    const TcVariable* lShowModal = aVariables ? aVariables->FindVariable("ShowModal") : nullptr;
    // A parent handler forces a modal window whatever `ShowModal` says; without one just the exact
    // value "Y" does.
    const bool lModal = aParentHandler || (lShowModal && lShowModal->AsString() == "Y");
    // An empty key leaves a `KeyValue` already among the variables as it is. The presenter relies
    // on this: it passes no key and lets the variables carry it.
    if (!aKeyValue.empty()) {
        if (!lVariables) lVariables = &lTemporary;
        lVariables->AddOrUpdate("KeyValue", aKeyValue);
    }
    if (lModal) {
        if (!lVariables) lVariables = &lTemporary;
        lVariables->AddOrUpdate("ShowModal", "Y");
    }
    QWidget* lOwner = aOwner ? aOwner : (MainMdiArea() ? MainMdiArea()->window() : nullptr);
    auto lWindow = std::make_unique<TfDefault>(lOwner, aSession, aParentHandler, aParentCT,
                                               std::move(aFormDef), lVariables, aResumeEvent);
    if (!lModal) {
        // The window has to outlive this call, so the unique_ptr lets go; from here closing the
        // window frees it.
        TfDefault* lShown = lWindow.release();
        ShowInMainWindow(*lShown, lShown->DesiredSize());
        return true;
    }
    // One override cursor is taken off for the time the dialog runs, so the user does not work
    // under a wait cursor. Pushing one afterwards keeps Qt's cursor stack at the depth `lCursor`
    // expects.
    QApplication::restoreOverrideCursor();
    const bool lAccepted = lWindow->Execute() == mrOk;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The handler belongs to the window, which `lWindow` keeps alive until this function returns,
    // so its dataset and variables can still be read after the dialog has closed.
    TcFormHandler& lHandler = lWindow->FormHandler();
    if (lAccepted && aVariables)
        if (TcMetadataset* lMaster = lHandler.MasterDataset();
            lMaster && lMaster->Active() && lMaster->RecordCount() > 0)
            aVariables->AddOrUpdate("LastKeyValue", lMaster->KeyValue());
    // Not tied to `lAccepted`: the caller also receives the handler's variables after a cancel.
    if (aVariables) aVariables->Merge(lHandler.Variables());
    return lAccepted;
}

bool ShowViewWizard(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aWizardDef, QWidget* aOwner,
                    TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT, TcVariables* aVariables,
                    const TResumeEvent& aResumeEvent) {
    TWaitCursor lCursor;
    QWidget* lOwner = aOwner ? aOwner : (MainMdiArea() ? MainMdiArea()->window() : nullptr);
    auto lWindow = std::make_unique<TfBaseWizard>(lOwner, aSession, std::move(aWizardDef), aParentHandler,
                                                  aParentCT, aVariables, aResumeEvent);
    // Only the parent handler decides here; unlike a form, a wizard does not look at `ShowModal`.
    if (!aParentHandler) {
        TfBaseWizard* lShown = lWindow.release();
        ShowInMainWindow(*lShown, lShown->size());
        lShown->ShowCaptionButtons();
        return true;
    }
    QApplication::restoreOverrideCursor();
    const bool lAccepted = lWindow->Execute() == mrOk;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (aVariables) aVariables->Merge(lWindow->WizardHandler().Variables());
    return lAccepted;
}

// Compares view IDs, so a definition loaded a second time still finds the window of the first.
// With several matches the one created earliest is returned.
TfDefault* FindOpenFormForView(const TcViewDef& aDef) {
    for (TfDefault* lWindow : OpenDefaultWindows())
        if (lWindow->Handler() && lWindow->Handler()->HasViewDefinition() &&
            lWindow->Handler()->ViewDefinition().ID() == aDef.ID())
            return lWindow;
    return nullptr;
}

int FindWindowsOfView(TcBaseSession& aSession, const std::string& aViewType, const std::string& aIdentifier,
                      TfDefault*& aLast) {
    aLast = nullptr;
    // -1 means the view was not found in the database; the windows are then compared by identifier
    // instead of by ID.
    int lViewID = -1;
    {
        auto lQuery =
            aSession.CT().CreateQry("SELECT ID FROM Orv$View WHERE Orv$ViewType = :T AND Identifier = :I");
        lQuery->ParamByName("T").SetAsString(aViewType);
        lQuery->ParamByName("I").SetAsString(UpperCase(aIdentifier));
        lQuery->Open();
        if (!lQuery->Eof()) lViewID = lQuery->Fields(0).AsVariant().AsInteger();
    }
    int lCount = 0;
    for (TfDefault* lWindow : OpenDefaultWindows()) {
        if (!lWindow->Handler() || !lWindow->Handler()->HasViewDefinition()) continue;
        const TcViewDef& lDef = lWindow->Handler()->ViewDefinition();
        const bool lMatch = lViewID >= 0 ? lDef.ID() == lViewID : lDef.Identifier() == aIdentifier;
        if (!lMatch) continue;
        ++lCount;
        // Overwritten at each match, so it ends as the most recently created window of the view.
        aLast = lWindow;
    }
    return lCount;
}

// ------------------------------------------------------------------ menus

TcAction::TcAction(QObject* aParent, TcBaseSession& aSession, TcSessionActions& aActions,
                   std::unique_ptr<TcActionDef> aActionDef, TMenuRules aMenuRules)
    : QAction(aParent), fSession(aSession), fActions(aActions), fActionDef(std::move(aActionDef)),
      fMenuRules(std::move(aMenuRules)) {
    // Runs through `RunGuarded` because an exception must not travel through Qt's signal delivery.
    // With the action itself as context, the connection ends when the action is destroyed.
    QObject::connect(this, &QAction::triggered, this, [this] { RunGuarded([this] { Execute(); }); });
}

// Defined here because the header only forward-declares `TcActionDef`, and the unique_ptr needs
// the complete type to delete it.
TcAction::~TcAction() = default;

bool TcAction::Execute() {
    if (!fActionDef) return true;
    // a screen opened many times: the user is told where the others are
    if (SameText(fActionDef->Type_(), "FORM")) {
        TfDefault* lLast = nullptr;
        const int lCount = FindWindowsOfView(fSession, "FORM", fActionDef->Identifier(), lLast);
        // Counted before the new window opens: with 9 open nothing is said, with 10 the message
        // names 10. It is just a warning, and the action still runs.
        if (lCount > 9)
            fSession.ShowMessage(Format(fSession.Language() == lNL
                                            ? "Let op, dit scherm is al %d keer geopend. Gebruikt de "
                                              "vensterlijst (alt-0) om de schermen "
                                              "naar voren te halen."
                                            : "Warning: this screen has been opened %d times. Use the 'open "
                                              "window' list (alt-0) to bring "
                                              "screens to the foreground.",
                                        {lCount}));
    }
    bool lRefresh = false;
    // Works on a copy, since appending to `fMenuRules` itself would add the library rules again at
    // every click. They go last, so the menu's own rules are found first.
    TMenuRules lRules = fMenuRules;
    lRules.push_back(fActions.LibraryRules());
    fActions.ExecuteDefaultAction(*fActionDef, nullptr, nullptr, nullptr, lRules, true, nullptr, lRefresh);
    return true;
}

// Also returns false for an empty identifier and for a view that is not a menu definition. Errors
// other than `EUser` while loading go on to the caller.
bool BuildMenuFromView(TcBaseSession& aSession, TcSessionActions& aActions, QMenuBar& aMenuBar,
                       const std::string& aIdentifier, const TMenuRules& aMenuRules) {
    if (aIdentifier.empty()) return false;
    std::unique_ptr<TcViewDef> lDef;
    try {
        lDef = aActions.LoadView("MENU", aIdentifier, nullptr);
    } catch (const EUser&) {
        return false;
    }
    auto* lMenu = dynamic_cast<TcMenuDef*>(lDef.get());
    if (!lMenu) return false;
    lMenu->Init();
    // The loaded definition is freed on return. The menus stay usable because each entry gets its
    // own clone of its action definition.
    for (const auto& lSub : lMenu->MenuDefs())
        AddMenuDefToActionClients(aSession, aActions, aMenuBar, *lSub, aMenuRules);
    return true;
}

namespace {

// Appends the items in order and calls itself for submenus. Permissions are checked while
// building, so a later change of rights does not alter a menu that already exists.
void AddMenuItems(TcBaseSession& aSession, TcSessionActions& aActions, QMenu& aMenu, TcMenuDef& aMenuDef,
                  const TMenuRules& aMenuRules) {
    bool lLastWasSeparator = true; // no separator opens a menu
    for (TcDef* lItem : aMenuDef.Items()) {
        if (auto* lSub = dynamic_cast<TcMenuDef*>(lItem)) {
            QMenu* lChild = nullptr;
            // A submenu with the same caption, ignoring case, is extended rather than added twice,
            // which lets several definitions fill one menu.
            for (QAction* lAction : aMenu.actions())
                if (lAction->menu() && SameText(StdStr(lAction->menu()->title()), lSub->Caption()))
                    lChild = lAction->menu();
            if (!lChild) lChild = aMenu.addMenu(QStr(lSub->Caption()));
            AddMenuItems(aSession, aActions, *lChild, *lSub, aMenuRules);
            // A submenu can end up empty because the user may see none of its entries. Deleting
            // the QMenu also takes its entry out of the parent menu.
            if (lChild->actions().isEmpty() && !lSub->KeepEmpty()) delete lChild;
            lLastWasSeparator = false;
            continue;
        }
        auto* lActionDef = dynamic_cast<TcActionDef*>(lItem);
        if (!lActionDef) RaiseInternalError("_lDefault.CreateDefaultMenuFromMenuDef", "Unknown item.");
        const bool lSeparator = lActionDef->Caption() == "-";
        // An empty permission means the entry is open to everyone. Separators pass this test too,
        // but skip the view check below.
        if (!lActionDef->Permission().empty() && !aSession.User().HasPermission(lActionDef->Permission()))
            continue;
        if (!lSeparator && !MenuActionViewAllowed(aSession, *lActionDef)) continue;
        if (lSeparator) {
            // Hidden entries leave the flag alone, so separators around them collapse: A, -,
            // hidden, -, B becomes A, -, B.
            if (lLastWasSeparator) continue;
            aMenu.addSeparator();
            lLastWasSeparator = true;
            continue;
        }
        // The menu is the action's parent and destroys it. The action keeps references to the
        // session and its actions, so both must outlive the menu.
        auto* lAction = new TcAction(&aMenu, aSession, aActions, lActionDef->Clone(), aMenuRules);
        QString lCaption = QStr(lActionDef->Caption());
        const std::string lShortcut = lActionDef->GetStringAttribute(TcActionDef::idxShortcut);
        if (!lShortcut.empty()) {
            const QKeySequence lKey = QKeySequence::fromString(QStr(lShortcut), QKeySequence::PortableText);
            // A shortcut that cannot be read is reported, but the entry is still added, without a
            // shortcut.
            if (lKey.isEmpty() || lKey[0] == QKeyCombination())
                aSession.ShowMessage(Format("Invalid shortcut for menuitem %s, shortcut %s.",
                                            {lActionDef->Caption(), lShortcut}));
            else {
                lCaption += QStringLiteral("      ");
                lAction->setShortcut(lKey);
            }
        }
        lAction->setText(lCaption);
        aMenu.addAction(lAction);
        lLastWasSeparator = false;
    }
    // a trailing separator and a menu of nothing but separators go
    while (!aMenu.actions().isEmpty() && aMenu.actions().back()->isSeparator())
        aMenu.removeAction(aMenu.actions().back());
}

} // namespace

void AddMenuDefToActionClients(TcBaseSession& aSession, TcSessionActions& aActions, QMenuBar& aMenuBar,
                               TcMenuDef& aMenuDef, const TMenuRules& aMenuRules) {
    QMenu* lMenu = nullptr;
    for (QAction* lAction : aMenuBar.actions())
        if (lAction->menu() && SameText(StdStr(lAction->menu()->title()), aMenuDef.Caption()))
            lMenu = lAction->menu();
    // Remembered before filling, because only a menu created here may be removed again; one that
    // was already on the bar stays, even when empty.
    const bool lNew = !lMenu;
    if (lNew) lMenu = aMenuBar.addMenu(QStr(aMenuDef.Caption()));
    AddMenuItems(aSession, aActions, *lMenu, aMenuDef, aMenuRules);
    if (lNew && lMenu->actions().isEmpty() && !aMenuDef.KeepEmpty()) {
        aMenuBar.removeAction(lMenu->menuAction());
        delete lMenu;
    }
}

// ------------------------------------------------------------------ presenter

bool TcDesktopViewPresenter::DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                                        const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                                        TcVorTransaction* aParentCT) {
    // The dialog is owned by the parent handler's view if that is a widget; otherwise
    // `ShowViewForm` falls back to the main window.
    QWidget* lOwner = nullptr;
    if (aParentHandler)
        if (auto* lWindow = dynamic_cast<QWidget*>(aParentHandler->View())) lOwner = lWindow;
    return ShowViewForm(fSession, std::move(aViewDef), lOwner, aParentHandler, aParentCT, {}, &aVariables,
                        aResumeEvent);
}

bool TcDesktopViewPresenter::DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                                          const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                                          TcVorTransaction* aParentCT) {
    QWidget* lOwner = nullptr;
    if (aParentHandler)
        if (auto* lWindow = dynamic_cast<QWidget*>(aParentHandler->View())) lOwner = lWindow;
    return ShowViewWizard(fSession, std::move(aViewDef), lOwner, aParentHandler, aParentCT, &aVariables,
                          aResumeEvent);
}

void TcDesktopViewPresenter::DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef,
                                              TcBaseHandler* aParentHandler, TcVariables& aVariables,
                                              TcVorTransaction* aParentCT) {
    // A status view is reused: an open window of the same view moves to the requested key and
    // comes to the front, and the newly loaded definition is dropped.
    if (TfDefault* lOpen = FindOpenFormForView(*aViewDef)) {
        if (const TcVariable* lKey = aVariables.FindVariable("KeyValue"))
            if (TcMetadataset* lMaster = lOpen->FormHandler().MasterDataset())
                lMaster->LocateKey(lKey->AsString());
        lOpen->BringToFront();
        return;
    }
    // The parent handler is not passed on, as it would make the window modal; `ShowModal` = "Y" in
    // the variables still does.
    ShowViewForm(fSession, std::move(aViewDef), nullptr, nullptr, aParentCT, {}, &aVariables, {});
    (void)aParentHandler;
}

void TcDesktopViewPresenter::DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset,
                                        TcVorTransaction* aCT, TcBaseHandler* aHandler) {
    // the action names the memo column of the dataset
    TcColumnInfo* lColumn = aMasterDataset.FindColumnByFieldName(aActionDef.Identifier());
    // Raised before the dialog is built, so a wrong column name in the action definition shows up
    // as a developer error.
    if (!lColumn) RaiseDeveloperErrorFmt("Field %s not found in dataset.", {aActionDef.Identifier()});
    QWidget* lOwner = aHandler ? dynamic_cast<QWidget*>(aHandler->View()) : nullptr;
    TfMemoEditDialog lDialog(lOwner, fSession, aHandler, aCT);
    lDialog.Execute(*lColumn);
}

// Raises instead of returning quietly, so an action that asks for a report does not seem to have
// succeeded.
void TcDesktopViewPresenter::DoExecuteReport(TcActionDef&, TcVorTransaction*) {
    RaiseDeveloperError("Reports not supported.");
}

void TcDesktopViewPresenter::DoExecuteLinkedReport(TcActionDef&, TcVorTransaction*) {
    RaiseDeveloperError("Reports not supported.");
}

} // namespace vor
