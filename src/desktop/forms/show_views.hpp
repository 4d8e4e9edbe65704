// Turning loaded view definitions into windows: a form or status view as a
// default form window, modal or inside the main window, with the key value
// and variables in and the chosen key out; finding the windows that show a
// view; and the menus built from MENU views (`TcAction` runs its action
// definition through the session's default action).
#pragma once

#include <QAction>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

#include "platform/actions/view_presenter.hpp"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QWidget;

namespace vor {

class TcActionDef;
class TcBaseDBHandler;
class TcBaseSession;
class TcMenuDef;
class TcRules;
class TcSessionActions;
class TfBase;
class TfDefault;

//! The main window's MDI area, where non-modal screens open (null: none).
QMdiArea* MainMdiArea();
void SetMainMdiArea(QMdiArea* aArea);
//! Shows a window inside the main window, aSize (the window's, without the
//! sub-window's frame) at most the area's and centred in it; without a main
//! window on its own. Closing it frees it. The sub-window, or null.
QMdiSubWindow* ShowInMainWindow(TfBase& aWindow, QSize aSize);

//! Opens a form or status view definition as a default form window; modal
//! with a parent handler or `ShowModal` = "Y". Modal: true when it closed
//! with OK (then `LastKeyValue` is the master's key when it has rows); the
//! caller's variables take the handler's final ones. Non-modal: true, the
//! window stays open inside the main window.
bool ShowViewForm(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aFormDef, QWidget* aOwner,
                  TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT, const std::string& aKeyValue,
                  TcVariables* aVariables, const TResumeEvent& aResumeEvent);

//! Opens a wizard definition as a wizard window: modal with a parent
//! handler (true when it closed with OK; the caller's variables take the
//! handler's final ones), else inside the main window (true).
bool ShowViewWizard(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aWizardDef, QWidget* aOwner,
                    TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT, TcVariables* aVariables,
                    const TResumeEvent& aResumeEvent);

//! The first window inside the main window that shows the view (same ID).
TfDefault* FindOpenFormForView(const TcViewDef& aDef);
//! How many generated windows inside the main window show the view of that
//! type and identifier; aLast the last of them (null when none).
int FindWindowsOfView(TcBaseSession& aSession, const std::string& aViewType, const std::string& aIdentifier,
                      TfDefault*& aLast);

//! The rules a menu's named actions are looked up in, first to last (a null
//! entry is skipped); the session's library rules come after them.
using TMenuRules = std::vector<TcRules*>;

//! An entry of a menu built from a menu definition: runs its (owned) action
//! definition through the session's default action with its rules.
class TcAction : public QAction {
public:
    TcAction(QObject* aParent, TcBaseSession& aSession, TcSessionActions& aActions,
             std::unique_ptr<TcActionDef> aActionDef, TMenuRules aMenuRules);
    ~TcAction() override;
    TcActionDef* ActionDef() const noexcept { return fActionDef.get(); }
    const TMenuRules& MenuRules() const noexcept { return fMenuRules; }
    bool Execute();

private:
    TcBaseSession& fSession;
    TcSessionActions& fActions;
    std::unique_ptr<TcActionDef> fActionDef;
    TMenuRules fMenuRules;
};

//! Adds the menus of the MENU view to the menu bar; false when the view does not exist.
bool BuildMenuFromView(TcBaseSession& aSession, TcSessionActions& aActions, QMenuBar& aMenuBar,
                       const std::string& aIdentifier, const TMenuRules& aMenuRules);
//! Adds one menu definition (merged into a menu of the same caption).
void AddMenuDefToActionClients(TcBaseSession& aSession, TcSessionActions& aActions, QMenuBar& aMenuBar,
                               TcMenuDef& aMenuDef, const TMenuRules& aMenuRules);

//! What the desktop shows when an action opens a view: default form windows
//! for forms and status views, wizard windows for wizards, the memo editor
//! for a memo action; reports are not shown by this client and say so.
class TcDesktopViewPresenter : public IViewPresenter {
public:
    explicit TcDesktopViewPresenter(TcBaseSession& aSession) : fSession(aSession) {}
    bool DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                    const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                    TcVorTransaction* aParentCT) override;
    bool DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                      const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                      TcVorTransaction* aParentCT) override;
    void DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                          TcVariables& aVariables, TcVorTransaction* aParentCT) override;
    void DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset, TcVorTransaction* aCT,
                    TcBaseHandler* aHandler) override;
    void DoExecuteReport(TcActionDef& aActionDef, TcVorTransaction* aCT) override;
    void DoExecuteLinkedReport(TcActionDef& aActionDef, TcVorTransaction* aCT) override;

private:
    TcBaseSession& fSession;
};

} // namespace vor
