// `TfBaseMain`: the desktop client's main window and the owner of the
// desktop session. It asks for the login from the event loop, initialises
// the session, builds the application menu from the application's MENU
// view (and the System menu: log off, exit), runs the start-up macro queue,
// opens the auto-open views, reports exceptions, logs off (closing every
// screen and finalising the session) and closes.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <array>
#include <memory>
#include <vector>

class QMdiArea;
class QMenuBar;

namespace vor {

class TcBaseWinSession;
class TcRules;
class TScriptActionsScope;

//! Dispatch events of the main window.
inline constexpr int32_t cdeLoginRequest = 5;
inline constexpr int32_t cdeOpenViewByID = 13;
inline constexpr int32_t cdeReinitializeMenu = 17;

class TfBaseMain : public QMainWindow {
public:
    TfBaseMain();
    ~TfBaseMain() override;
    static TfBaseMain* Current() noexcept;

    TcBaseWinSession& Session() const noexcept { return *fSession; }
    QMdiArea& MdiArea() const noexcept { return *fMdiArea; }
    QAction& LogOffAction() const noexcept { return *fLogOff; }
    QAction& ExitAction() const noexcept { return *fExit; }
    //! The System menu's "Status overviews": the overview of the status views.
    QAction& StatusOverviewAction() const noexcept { return *fStatusOverview; }
    //! "Application Menu" and "Development Menu": the menu bar shows that menu.
    QAction& AppMenuAction() const noexcept { return *fAppMenu; }
    QAction& DevMenuAction() const noexcept { return *fDevMenu; }
    //! Stops the running script at its next line (development mode only, Alt+Pause).
    QAction& BreakScriptAction() const noexcept { return *fBreakScript; }
    //! The menu bar shows the application menu (not the development menu).
    bool ShowsApplicationMenu() const noexcept { return fShownMenu == 0; }
    //! The rules of a menu preview: while set, every menu item looks its
    //! named action up there first. The menus are built again at once (when
    //! logged in); null ends the preview.
    void SetPreviewMenuRules(TcRules* aRules);
    bool LoggedIn() const noexcept { return !fFirstLoginBox && fLoggedIn; }
    //! The status bar's panel: 0 user, 1 computer, 2 database, 3 hint, 4 indicators.
    QLabel& StatusPanel(int aIndex) const { return *fPanels.at(static_cast<size_t>(aIndex)); }
    void SetStatusPanel(int aIndex, const std::string& aText);

    void LoginApplication();
    void DoneLoginApplication();
    void InitControls();
    void DoAfterInit();
    //! Empties the menu bar and builds it again; true when no start-up
    //! menu was found in development mode.
    bool ReinitializeMenu();
    void OpenFirstScreen();
    //! Closes the screens (forced: each may refuse, which stops the rest);
    //! then finalises the session. True when the cleanup is complete.
    bool CleanupApplication(bool aForce);
    //! aExcept: a window that stays open (the one that asks).
    void CloseForms(bool aForce, const QWidget* aExcept = nullptr);
    //! Asks (unless a developer) and logs off to the login dialog.
    void LogOff();
    void HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage, bool& aHandled);
    //! Sends this client's information record (`CollectClientInfo`) to the
    //! message server, as the server asks of every client; false without a
    //! message-server client or when nothing could be sent.
    bool SendClientInfo(bool aMeasureSpeed);
    //! Ends the program on SIGINT or SIGTERM without asking anything: open
    //! dialogs are dismissed, every screen's unposted edits are cancelled and
    //! its transaction rolls back as for a cancelled close (nothing is
    //! committed that the user did not confirm), the session logs off and the
    //! window closes.
    void EndOnSignal(int aSignal);
    //! The report of an exception that reached the event loop.
    void ApplicationOnException(const std::exception& aException);

protected:
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;

private:
    std::unique_ptr<TcBaseWinSession> fSession;
    QMdiArea* fMdiArea = nullptr;
    std::array<QLabel*, 5> fPanels{};
    QAction* fLogOff = nullptr;
    QAction* fExit = nullptr;
    QAction* fStatusOverview = nullptr;
    QAction* fAppMenu = nullptr;
    QAction* fDevMenu = nullptr;
    QAction* fBreakScript = nullptr;
    //! The menus the menu bar shows: 0 the application menu, 1 the development menu.
    std::unique_ptr<QMenuBar> fMenus[2];
    int fShownMenu = 0;
    TcRules* fPreviewRules = nullptr;
    bool fDestroying = false;
    std::unique_ptr<TcRules> fMenuRules;
    std::unique_ptr<TScriptActionsScope> fActionsScope;
    bool fFirstLoginBox = true;
    bool fLoggedIn = false;
    bool fShown = false;
    bool fForcingClose = false;
    bool fCloseConfirmed = false;
    bool fEndingOnSignal = false;
    //! The part of `EndOnSignal` that runs once no dialog is open any more.
    void FinishEndOnSignal();
    //! Shows menu 0 (application) or 1 (development) in the menu bar.
    void ShowMenu(int aMenu);
    //! Empties the menu bar and both menus.
    void ClearMenus();
};

} // namespace vor
