/*
 * Owns the session and leads it from login through work to log off and close. showEvent posts a
 * login request to the window itself; HandleDispatchEvent first lets CleanupApplication take down
 * an earlier login and then runs LoginApplication, and on success DoneLoginApplication initialises
 * the session, builds the menus and opens the first screens. Log off posts the same request, while
 * closing and ending on a signal use CleanupApplication too. The flags fFirstLoginBox, fLoggedIn,
 * fCloseConfirmed and fDestroying tell the methods how far this has come. Steps that would destroy
 * menus or windows still in use go through the event loop.
 */
#include "desktop/session/main_window.hpp"
#include "desktop/vorlane_sql_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/named_mutex.hpp"
#include "core/strings.hpp"
#include "desktop/about_splash.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/diagrams/information_modeler_window.hpp"
#include "desktop/forms/default_form.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/idle_handler.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/script_compiler_win.hpp"
#include "desktop/session/handheld_menu.hpp"
#include "desktop/session/login_dialog.hpp"
#include "desktop/session/status_overview.hpp"
#include "desktop/session/system_info.hpp"
#include "desktop/session/win_session.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/msgserver/client_info.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/script_actions.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

namespace {

// Holds the current window without owning it; returned by reference so that constructor and
// destructor can write it.
TfBaseMain*& CurrentMain() {
    static TfBaseMain* sMain = nullptr;
    return sMain;
}

//! Cancels the edit or insert of every dataset of the window's view, details
//! first (an ending program keeps nothing the user did not post).
void CancelDatasets(TfBaseDB& aWindow) {
    // A window without a handler, with a handler of another kind or without a view has nothing to
    // cancel.
    auto* lHandler = dynamic_cast<TcBaseHandler*>(aWindow.Handler());
    TcDBFormViewDef* lView = lHandler ? lHandler->DBFormViewDef() : nullptr;
    if (!lView) return;
    const auto& lDefs = lView->DatasetDefs();
    for (auto lIt = lDefs.rbegin(); lIt != lDefs.rend(); ++lIt)
        if (TcMetadataset* lMDS = (*lIt)->Dataset(); lMDS && lMDS->Active() && lMDS->InEditMode())
            lMDS->Cancel();
}

// Languages other than Dutch get the English text.
QString Lang(const TcBaseSession& aSession, const char* aEnglish, const char* aDutch) {
    return QString::fromUtf8(aSession.Language() == lNL ? aDutch : aEnglish);
}

} // namespace

// Builds the frame without a login: the session object exists but is not connected, and menus and
// development actions wait until a login has succeeded.
TfBaseMain::TfBaseMain() {
    CurrentMain() = this;
    setObjectName("TfBaseMain");
    std::unique_ptr<TcBaseSession> lSession = TcBaseSession::Create();
    // The factory returns the base type, so the cast checks that the desktop class was made.
    // lSession keeps ownership until the check has passed; an error raised before release()
    // therefore still frees the session.
    auto* lWinSession = dynamic_cast<TcBaseWinSession*>(lSession.get());
    if (!lWinSession) RaiseInternalError("TfBaseMain.Create", "The desktop session class is not registered.");
    lSession.release();
    fSession.reset(lWinSession);
    SetMainWindowSession(fSession.get());
    // the menus stay in the window on every platform
    menuBar()->setNativeMenuBar(false);
    fMdiArea = new QMdiArea(this);
    fMdiArea->setObjectName("MdiArea");
    fMdiArea->setBackground(QColor(128, 128, 128));
    setCentralWidget(fMdiArea);
    SetMainMdiArea(fMdiArea);
    // the maintenance launchers close the screens or refuse while they are open
    fSession->OnOpenFormCount = [this] { return static_cast<int>(fMdiArea->subWindowList().size()); };
    fSession->OnCloseAllForms = [this](bool aForce) { CloseForms(aForce); };
    for (size_t i = 0; i < fPanels.size(); ++i) {
        // Panel 3 has stretch 1 and takes the width the others leave; those are as wide as their
        // text.
        fPanels[i] = new QLabel(this);
        fPanels[i]->setObjectName(QString("Panel%1").arg(i));
        statusBar()->addWidget(fPanels[i], i == 3 ? 1 : 0);
    }
    fLogOff = new QAction(Lang(*fSession, "Log off", "Afmelden"), this);
    fLogOff->setObjectName("acLogOff");
    fExit = new QAction(Lang(*fSession, "Exit", "Afsluiten"), this);
    fExit->setObjectName("acExit");
    fStatusOverview = new QAction(Lang(*fSession, "Status overviews", "Status overzichten"), this);
    fStatusOverview->setObjectName("acStatusViews");
    fAppMenu = new QAction(QStringLiteral("Application Menu"), this);
    fAppMenu->setObjectName("acAppMenu");
    fDevMenu = new QAction(QStringLiteral("Development Menu"), this);
    fDevMenu->setObjectName("acDevMenu");
    // Hidden until DoAfterInit knows whether the session is in development mode.
    fAppMenu->setVisible(false);
    fDevMenu->setVisible(false);
    QObject::connect(fAppMenu, &QAction::triggered, this, [this] { ShowMenu(0); });
    QObject::connect(fDevMenu, &QAction::triggered, this, [this] { ShowMenu(1); });
    // a script's run handles the window's messages now and then: the break reaches it there
    fBreakScript = new QAction(QStringLiteral("Break script"), this);
    fBreakScript->setObjectName("acBreakScript");
    fBreakScript->setShortcutContext(Qt::ApplicationShortcut);
    fBreakScript->setEnabled(false);
    // The action is put on the window itself, so its shortcut works without a menu item. The
    // application-wide context lets it work from other windows too.
    addAction(fBreakScript);
    // Sets a flag and nothing more; the running script has to look at it.
    QObject::connect(fBreakScript, &QAction::triggered, this, [] { gScriptBreakRequested = true; });
    QObject::connect(fStatusOverview, &QAction::triggered, this,
                     [this] { RunGuarded([this] { ShowStatusOverview(*fSession); }); });
    QObject::connect(fLogOff, &QAction::triggered, this, [this] { RunGuarded([this] { LogOff(); }); });
    // Closing clears the menus and the menu rules. The timer lets the menu item or rule that
    // triggered the exit return before they are destroyed.
    QObject::connect(fExit, &QAction::triggered, this,
                     [this] { QTimer::singleShot(0, this, [this] { close(); }); });
    // the upgrade tool refuses to run while a client has these
    CreateGlobalMutexes("Orvelle Vorlane");
    setWindowTitle(QStr(fSession->GetApplicationTitle()));
    SetStatusPanel(1, System().Computername());
    // The handler and the listener below capture this window, so the destructor has to remove
    // both.
    SetApplicationExceptionHandler([this](const std::exception& e) { ApplicationOnException(e); });
    DesktopMessageDispatch().AddListener(
        this, [this](const void* aSender, int32_t aEvent, int32_t aMessage, bool& aHandled, int32_t&) {
            HandleDispatchEvent(aSender, aEvent, aMessage, aHandled);
        });
    resize(1024, 740);
}

// Takes things down in the reverse of their dependence: callbacks first, then windows, menus and
// rules, and the session last.
TfBaseMain::~TfBaseMain() {
    // Windows deleted below may still call ShowMenu or SetPreviewMenuRules; the flag makes these
    // return without building menus again.
    fDestroying = true;
    DesktopMessageDispatch().RemoveListener(this);
    SetApplicationExceptionHandler(nullptr);
    // The scope holds a pointer to the session's actions, so it goes while the session still
    // exists.
    fActionsScope.reset();
    // every window of the session goes before the session
    for (QMdiSubWindow* lSub : fMdiArea->findChildren<QMdiSubWindow*>())
        delete lSub;
    // The second pass takes windows that are children of the main window but stood in no MDI
    // subwindow.
    for (TfBase* lWindow : findChildren<TfBase*>())
        delete lWindow;
    ClearMenus();
    fMenuRules.reset();
    SetMainMdiArea(nullptr);
    SetMainWindowSession(nullptr);
    // Reset here and not left to the member's own destruction, so that the session ends while the
    // window's other members still exist.
    fSession.reset();
    if (CurrentMain() == this) CurrentMain() = nullptr;
}

TfBaseMain* TfBaseMain::Current() noexcept {
    return CurrentMain();
}

// An empty text hides the panel, so clearing a text also frees its room in the bar.
void TfBaseMain::SetStatusPanel(int aIndex, const std::string& aText) {
    QLabel& lPanel = StatusPanel(aIndex);
    lPanel.setText(QStr(aText));
    lPanel.setVisible(!aText.empty());
}

// Qt sends this event again when a hidden window is shown once more; fShown lets the login request
// go out the first time only.
void TfBaseMain::showEvent(QShowEvent* aEvent) {
    QMainWindow::showEvent(aEvent);
    if (fShown) return;
    fShown = true;
    // the login runs from the event loop, once the window is up
    if (!fForcingClose && fFirstLoginBox)
        DesktopMessageDispatch().BroadcastDelayed(this, cdeLoginRequest, 0, {eoSendOnlyToSender});
}

// A login request counts only when this window sent it; the other events are taken from any
// sender.
void TfBaseMain::HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                     bool& aHandled) {
    if (aSender != this && aDispatchEvent == cdeLoginRequest) return;
    switch (aDispatchEvent) {
    case cdeLoginRequest: {
        aHandled = true;
        // Message 1 asks for a forced cleanup, in which windows may refuse to close. If the
        // cleanup fails, an ordinary request ends here and the user stays logged in; a forced one
        // also sets fForcingClose, which keeps showEvent from asking for a login.
        const bool lForced = aMessage == 1;
        if (CleanupApplication(lForced))
            LoginApplication();
        else if (lForced)
            fForcingClose = true;
        break;
    }
    case cdeOpenViewByID:
        aHandled = true;
        // The message carries the view's ID. Without a login the event still counts as handled but
        // opens nothing.
        if (fLoggedIn) fSession->Actions().ShowView(aMessage);
        break;
    case cdeReinitializeMenu:
        aHandled = true;
        if (fLoggedIn) ReinitializeMenu();
        break;
    case kCECommandEventBase + cecmd::RequestClientInfo:
        aHandled = true;
        SendClientInfo(false);
        break;
    default:
        break;
    }
}

// Collects the client's data, writes it to a stream in memory and sends that as one message. False
// means that the message server is absent or of another kind, or that sending failed.
bool TfBaseMain::SendClientInfo(bool aMeasureSpeed) {
    auto* lServer = dynamic_cast<TcSessionCEClient*>(fSession->MessageServer());
    if (!lServer) return false;
    TcCEClient& lClient = lServer->Client();
    const TcClientInfo lInfo = CollectClientInfo(*fSession, lClient.LocalAddress(), aMeasureSpeed);
    TMemoryStream lRecord;
    lInfo.SaveToStream(lRecord);
    return lClient.SendStream(cecmd::ClientInfo, lRecord);
}

// Ends in one of three ways: an error is reported and a new login request posted, a dialog closed
// by the user closes the program, and a login goes on to DoneLoginApplication.
void TfBaseMain::LoginApplication() {
    fSession->Debug("TfBaseMain.LoginApplication", 8);
    SetStatusPanel(0, "");
    SetStatusPanel(2, "");
    setWindowTitle(QStr(fSession->GetApplicationTitle()));
    bool lTerminate = false;
    try {
        // The idle handler rests while the dialog is open. TEnable is declared before the dialog,
        // so the dialog is gone when the handler starts again, also after an exception.
        TcIdleHandler::Instance().SetEnabled(false);
        struct TEnable {
            ~TEnable() { TcIdleHandler::Instance().SetEnabled(true); }
        } lEnable;
        TfBaseLogin lLogin(this, *fSession);
        // The computer's user name is proposed in the dialog; an automatic login replaces it with
        // its own name.
        std::string lName = System().Username();
        std::string lPassword;
        lLogin.RequestLogin(lName, lPassword, lTerminate);
        TcIdleHandler::Instance().ActionPerformed();
    } catch (const std::exception& e) {
        try {
            fSession->DisconnectFromDatabase();
        } catch (const std::exception&) {
            // the login failed already
        }
        // An automatic login that was refused arrives here as EAbort and shows no second message.
        // RequestLogin has switched AutoLogin off by then, so the request posted below brings up
        // the dialog.
        ApplicationOnException(e);
        DesktopMessageDispatch().BroadcastDelayed(this, cdeLoginRequest, 0, {eoSendOnlyToSender});
        return;
    }
    if (lTerminate) {
        // Silent mode keeps closeEvent from asking for confirmation.
        fSession->SilentMode = true;
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    DoneLoginApplication();
}

// Brings the session up after a login. Errors before fLoggedIn is set lead back to the login
// dialog; errors after it are reported and leave the user logged in.
void TfBaseMain::DoneLoginApplication() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // the application's splash while the session initialises, shown for at
    // least a second; none with a fast login or when the database says so
    std::unique_ptr<TfBaseSplash> lSplash;
    QElapsedTimer lSplashShown;
    try {
        if (!fSession->FastLogin && fSession->GetRegistryValue("VORLANE", "DONOTSHOWSPLASH") != "Y") {
            lSplash = CreateSplash(this, *fSession);
            if (lSplash) {
                lSplash->show();
                QApplication::processEvents();
            }
        }
        lSplashShown.start();
        fSession->Debug("TfBaseMain.DoneLoginApplication", 8);
        // From here on CleanupApplication has something to undo. The error path sets the flag back
        // once it has cleaned up itself.
        fFirstLoginBox = false;
        fSession->Initialize();
        fLoggedIn = true;
        fActionsScope = std::make_unique<TScriptActionsScope>(&fSession->Actions());
        fMenuRules = std::make_unique<TcRules>(&fSession->CT());
        // Gives the rules an action that runs the same exit as the menu item, with its
        // confirmation and delayed close.
        fMenuRules->Add(rAction, "CLOSEAPPLICATION", rpNormal, TcEmptyMethod([this] { fExit->trigger(); }));
        fMenuRules->Activate();
        // Painting is off while the menus change. It has to come back on the error path too, or
        // the window would stay frozen.
        setUpdatesEnabled(false);
        try {
            InitControls();
        } catch (...) {
            setUpdatesEnabled(true);
            throw;
        }
        setUpdatesEnabled(true);
        setWindowTitle(QStr(fSession->GetApplicationTitle()));
        DoAfterInit();
        // Restored before the first screens open, so that these work with the normal cursor.
        QApplication::restoreOverrideCursor();
        OpenFirstScreen();
        // Waits out the rest of the second with events still handled: if 300 ms have passed since
        // the timer started the loop runs about 700 ms more, after 1500 ms not at all. Without a
        // splash there is no wait.
        while (lSplash && lSplashShown.elapsed() < 1000) {
            QApplication::processEvents(QEventLoop::AllEvents, 100);
            QThread::msleep(20);
        }
        lSplash.reset();
    } catch (const std::exception& e) {
        // Splash and wait cursor go first, so that neither is in the way of the message box.
        lSplash.reset();
        QApplication::restoreOverrideCursor();
        ApplicationOnException(e);
        if (!fLoggedIn) {
            // the session did not come up: back to the login dialog
            try {
                // Finalize runs before the disconnect, and both are tested because the failure may
                // have come before either state was reached.
                if (fSession->Initialized()) fSession->Finalize();
                if (fSession->DB().Connected()) fSession->DisconnectFromDatabase();
            } catch (const std::exception&) {
                // reported above
            }
            // The session has been taken down here, so the next login request has to pass
            // CleanupApplication without doing it again.
            fFirstLoginBox = true;
            // a failed automatic login is not tried again: the dialog shows
            fSession->AutoLogin = false;
            DesktopMessageDispatch().BroadcastDelayed(this, cdeLoginRequest, 0, {eoSendOnlyToSender});
        }
    }
}

void TfBaseMain::InitControls() {
    fSession->Debug("TfBaseMain.InitControls", 8);
    SetStatusPanel(0, fSession->User().Username);
    SetStatusPanel(2, fSession->InDevelopmentMode() ? fSession->ActiveDatabaseName() : std::string());
    const std::string lTimeout = fSession->GetRegistryValue("Common", "LockTimeout");
    // The idle limit is 900 seconds unless the registry gives a number. "600" gives 600, "abc"
    // makes stoi throw and gives 900, and "15 min" gives 15 because stoi stops at the first
    // character that is no digit.
    int lSeconds = 900;
    try {
        if (!lTimeout.empty()) lSeconds = std::stoi(lTimeout);
    } catch (const std::exception&) {
        lSeconds = 900;
    }
    TcIdleHandler::Instance().MaxIdleSeconds = lSeconds;
    if (fSession->Device().IsHandheld()) {
        // a handheld's screen is the window's
        menuBar()->hide();
        // The available geometry leaves out the room that the system keeps for its own bars. The
        // method then returns without building menus, as OpenFirstScreen shows them as a page.
        if (QScreen* lScreen = screen()) setGeometry(lScreen->availableGeometry());
        return;
    }
    ReinitializeMenu();
}

// Sets what depends on the mode and the database that the login chose. It runs after each login,
// so it also takes back what an earlier one switched on.
void TfBaseMain::DoAfterInit() {
    fSession->Debug("TfBaseMain.DoAfterInit", 8);
    fAppMenu->setVisible(fSession->InDevelopmentMode());
    fDevMenu->setVisible(fSession->InDevelopmentMode());
    fBreakScript->setEnabled(fSession->InDevelopmentMode());
    fBreakScript->setShortcut(fSession->InDevelopmentMode() ? QKeySequence(Qt::ALT | Qt::Key_Pause)
                                                            : QKeySequence());
    // The first match wins: dark red for development on a live database, green for a test
    // database, then the configured colour as "#RRGGBB". Black counts as not set, so "#000000"
    // keeps the grey, as does a text that is no valid colour.
    QColor lColour(128, 128, 128);
    if (fSession->InDevelopmentMode() && fSession->IsLiveDatabase())
        lColour = QColor(128, 0, 0);
    else if (SameText(fSession->GetRegistryValue("Common", "DatabaseType"), "Test"))
        lColour = QColor(0, 128, 0);
    else if (fSession->MainFormColor.size() == 7 && fSession->MainFormColor[0] == '#') {
        const QColor lGiven(QStr(fSession->MainFormColor));
        if (lGiven.isValid() && lGiven != QColor(0, 0, 0)) lColour = lGiven;
    }
    fMdiArea->setBackground(lColour);
    // A device identifier, once known, takes the place of the computer name that the constructor
    // showed.
    SetStatusPanel(1, fSession->Device().Identifier.empty() ? System().Computername()
                                                            : fSession->Device().Identifier);
}

// The bar lets go of the actions before the menus that own them are deleted. Log off, Exit and the
// window's other actions have the window as parent and survive for the next build.
void TfBaseMain::ClearMenus() {
    menuBar()->clear();
    // the menus' own actions go with them
    for (auto& lMenu : fMenus)
        lMenu.reset();
}

// Index 0 is the application menu and 1 the development menu. The visible bar only borrows the
// actions of the chosen one; if that menu has not been built, the bar stays empty.
void TfBaseMain::ShowMenu(int aMenu) {
    if (fDestroying) return;
    fShownMenu = aMenu;
    QMenuBar* lBar = menuBar();
    lBar->clear();
    if (fMenus[aMenu]) lBar->addActions(fMenus[aMenu]->actions());
    lBar->show();
}

// The rules are held as a plain pointer and not owned, so the caller has to replace it before they
// are destroyed. The pointer is stored ahead of the early returns, so that a later build does not
// use the old rules.
void TfBaseMain::SetPreviewMenuRules(TcRules* aRules) {
    fPreviewRules = aRules;
    if (fDestroying) return;
    // no menu item keeps rules that are about to go
    if (!fLoggedIn || fSession->CleaningUp || fSession->ClosingDown) {
        ClearMenus();
        return;
    }
    ReinitializeMenu();
}

// Builds both menus anew and shows the one for the current mode. The result is true only if
// development mode found no startup menu and went on without it; outside development mode that
// case raises an error.
bool TfBaseMain::ReinitializeMenu() {
    ClearMenus();
    // the menus are built apart and shown by attaching one of them to the bar
    for (auto& lMenu : fMenus)
        lMenu = std::make_unique<QMenuBar>();
    QMenuBar& lApplication = *fMenus[0];
    QMenuBar& lDevelopment = *fMenus[1];
    if (!fSession->Device().IsHandheld()) {
        QMenu* lSystem = lApplication.addMenu(Lang(*fSession, "&System", "&Systeem"));
        lSystem->addAction(fStatusOverview);
        lSystem->addAction(fDevMenu);
        lSystem->addSeparator();
        lSystem->addAction(fLogOff);
        lSystem->addAction(fExit);
        if (fSession->MetaVersionScripts() < 6) {
            QMenu* lDevSystem = lDevelopment.addMenu(Lang(*fSession, "&System", "&Systeem"));
            lDevSystem->addAction(fAppMenu);
            lDevSystem->addAction(fLogOff);
            lDevSystem->addAction(fExit);
        }
    }
    const TMenuRules lRules{fPreviewRules, fMenuRules.get()};
    bool lResult = false;
    try {
        TcSessionActions& lActions = fSession->Actions();
        const std::string& lIdentifier = fSession->ApplicationIdentifier();
        // The application's own menu view is tried first, then the general one named
        // "APPLICATION".
        bool lFound = BuildMenuFromView(*fSession, lActions, lApplication, lIdentifier, lRules);
        if (!lFound) lFound = BuildMenuFromView(*fSession, lActions, lApplication, "APPLICATION", lRules);
        if (!lFound) {
            if (!fSession->InDevelopmentMode())
                RaiseDeveloperError("Error initializing menu: No startup menu defined.");
            fSession->ShowMessage("Error initializing menu: No startup menu defined.");
            lResult = true;
        }
        if (fSession->InDevelopmentMode()) {
            // The same order for the development menu: an identifier "SALES" looks for "SALESDEV"
            // and then for "DEVELOPMENT".
            if (!BuildMenuFromView(*fSession, lActions, lDevelopment, lIdentifier + "DEV", lRules))
                BuildMenuFromView(*fSession, lActions, lDevelopment, "DEVELOPMENT", lRules);
            ShowMenu(1);
        } else {
            ShowMenu(0);
        }
    } catch (const EDeveloper&) {
        // The application menu is attached before the error goes on. Its System menu was filled
        // ahead of the try, so on a desktop Log off and Exit stay within reach. Developer errors
        // are passed on in both modes, others in development mode are only shown.
        ShowMenu(0);
        throw;
    } catch (const std::exception& e) {
        ShowMenu(0);
        if (!fSession->InDevelopmentMode()) throw;
        fSession->ShowMessage(std::string("Fatal error: ") + e.what());
    }
    return lResult;
}

// Runs the startup macro line by line and then, unless the program is to close, opens the user's
// own screens and runs the user's actions. Lines with an unknown command are passed over.
void TfBaseMain::OpenFirstScreen() {
    fSession->Debug("TfBaseMain.OpenFirstScreen", 8);
    const std::vector<std::string> lQueue = fSession->StartupMacroScript();
    bool lClose = false;
    for (const std::string& lLine : lQueue) {
        // The first blank parts command and argument: "cachedb create" gives "CACHEDB" and
        // "create". A line without a blank is a command with an empty argument.
        const size_t lBlank = lLine.find(' ');
        const std::string lCommand = UpperCase(lLine.substr(0, lBlank));
        const std::string lArgument =
            lBlank == std::string::npos ? std::string() : Trim(lLine.substr(lBlank + 1));
        if (lCommand == "CACHEDB" && SameText(lArgument, "CREATE")) {
            QApplication::processEvents();
            try {
                BuildSessionCacheDB(*fSession);
            } catch (const std::exception& e) {
                // In silent mode a failed build is logged and the macro goes on; otherwise the
                // error ends the startup. The lines run in order, so a SILENTMODE line affects
                // only the lines after it.
                if (!fSession->SilentMode) throw;
                fSession->Debug(std::string("CACHEDB CREATE: ") + e.what(), 1);
            }
        } else if (lCommand == "VORLANE" && SameText(lArgument, "CLOSE")) {
            // The close is only noted, so the lines after this one still run.
            lClose = true;
        } else if (lCommand == "SILENTMODE") {
            fSession->SilentMode = true;
        } else if (lCommand == "INFORMATIONMODELER") {
            // a modeler of its own runs the rest of the line, then goes
            TfInformationModeler lModeler(nullptr, *fSession);
            lModeler.show();
            lModeler.ExecuteMacro(lArgument);
        } else if (lCommand == "EXECUTESQLFILE") {
            try {
                std::ifstream lFile(lArgument, std::ios::binary);
                // This error is caught just below and raised again with the macro's text in front,
                // as are errors from the script itself.
                if (!lFile) RaiseUserErrorFmt("File %s not found.", {lArgument});
                std::ostringstream lText;
                lText << lFile.rdbuf();
                fSession->DBVor().ExecuteSQLScript(lText.str());
            } catch (const std::exception& e) {
                RaiseUserError(std::string("Error executing ExecuteSQLFile from Startup Macro\r\n\r\n") +
                               e.what());
            }
        }
    }
    // A macro in silent mode closes the program when its lines are done, even without a CLOSE
    // line. The timer lets DoneLoginApplication finish before the window closes.
    if ((!lQueue.empty() && fSession->SilentMode) || lClose) {
        fSession->SilentMode = true;
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (fSession->FailedLoadingCacheDB) return;
    if (!fSession->FastLogin && !fSession->Device().IsHandheld())
        for (int32_t lViewID : fSession->User().AutoOpenViews) {
            // Each view has its own guard, so one that fails is reported and the following ones
            // still open.
            try {
                fSession->Actions().ShowView(lViewID);
            } catch (const std::exception& e) {
                ApplicationOnException(e);
            }
            QApplication::processEvents();
        }
    if (TcRules* lRules = fSession->Actions().LibraryRules())
        for (const auto& lAction : fSession->User().AutoExecuteActions)
            lRules->ExecuteAction(lAction.Str);
    // a handheld device shows the menu as a page of links
    if (fSession->Device().IsHandheld()) ShowHandHeldMenu(*fSession, fMenuRules.get());
}

// Closes the modal windows and then the MDI windows, except aExcept. With aForce a window is asked
// through CloseQuery and may refuse, which ends the whole run with EAbort; without aForce that
// question is left out.
void TfBaseMain::CloseForms(bool aForce, const QWidget* aExcept) {
    // the SQL editor lets go of the session's connection first
    DisconnectOISQLWindow(*fSession);
    // Modal windows go first, as they block the windows beneath them.
    for (QWidget* lTop : QApplication::topLevelWidgets())
        if (auto* lWindow = dynamic_cast<TfBase*>(lTop); lWindow && lWindow != aExcept && lWindow->isModal())
            static_cast<QDialog*>(lWindow)->reject();
    // Works on a copy of the list, which closing does not change. It is in order of creation, so
    // walking it backwards closes the newest window first.
    const QList<QMdiSubWindow*> lSubs = fMdiArea->subWindowList();
    for (auto lIt = lSubs.rbegin(); lIt != lSubs.rend(); ++lIt) {
        if ((*lIt)->widget() == aExcept) continue;
        auto* lWindow = dynamic_cast<TfBaseDB*>((*lIt)->widget());
        if (!lWindow) {
            (*lIt)->close();
            continue;
        }
        TcBaseDBHandler* lHandler = lWindow->Handler();
        // Windows closed before a refusal stay closed; the refusing one and those not yet reached
        // stay open.
        if (aForce && !lWindow->CloseQuery()) throw EAbort("");
        if (lHandler && !lHandler->Closed()) lHandler->CloseForm(true, false);
        // ForceClose takes the windows that closing through the handler did not finish, among them
        // those without a handler.
        if (!lWindow->Finalized()) lWindow->ForceClose();
        QApplication::processEvents();
    }
}

// Undoes DoneLoginApplication. False means that windows are still open; menus, rules and the login
// are then left as they were. Before the first login there is nothing to undo, and the result is
// true at once.
bool TfBaseMain::CleanupApplication(bool aForce) {
    fSession->Debug("TfBaseMain.CleanupApplication", 8);
    if (fFirstLoginBox) return true;
    // While this is set, SetPreviewMenuRules clears the menus and builds none. TClear takes it
    // back on every way out, also when CloseForms throws EAbort.
    fSession->CleaningUp = true;
    struct TClear {
        bool& fFlag;
        ~TClear() { fFlag = false; }
    } lClear{fSession->CleaningUp};
    CloseForms(aForce);
    QApplication::processEvents();
    if (!fMdiArea->subWindowList().isEmpty()) return false;
    // The scope, the menus and the rules refer to the session's objects, so they go before
    // Finalize. Finalize in turn runs while the connection is still open.
    fActionsScope.reset();
    ClearMenus();
    fMenuRules.reset();
    fLoggedIn = false;
    if (fSession->Initialized()) fSession->Finalize();
    if (fSession->DB().Connected()) fSession->DisconnectFromDatabase();
    fMdiArea->setBackground(QColor(128, 128, 128));
    return true;
}

// Users with the role DEVELOPMENT are not asked. The request goes through the event loop, because
// its cleanup destroys the menu from which this call came.
void TfBaseMain::LogOff() {
    if (!fSession->User().HasRole("DEVELOPMENT") &&
        !fSession->MessageDialogConfirmation(StdStr(
            Lang(*fSession, "Are you sure you want to log off?", "Weet u zeker dat u zich wilt afmelden?"))))
        return;
    DesktopMessageDispatch().BroadcastDelayed(this, cdeLoginRequest, 0, {eoSendOnlyToSender});
}

// Asks once, cleans up and then lets the window close. A window that refuses turns the whole close
// back; other errors are reported and do not stop it.
void TfBaseMain::closeEvent(QCloseEvent* aEvent) {
    const bool lConnected = fSession->DB().Connected();
    // There is no question in silent mode, without a connection or after an earlier close went
    // through.
    if (!fCloseConfirmed && !fSession->SilentMode && lConnected &&
        !fSession->MessageDialogConfirmation(
            Format(StdStr(Lang(*fSession, "Are you sure you want to close %s?",
                               "Weet u zeker dat u %s wilt afsluiten?")),
                   {fSession->ApplicationName}))) {
        aEvent->ignore();
        return;
    }
    // Set before the cleanup, because methods that run during it read the flag. It is taken back
    // wherever the close is refused, since the session then goes on.
    fSession->ClosingDown = true;
    fSession->Debug("Application close", 4);
    try {
        if (lConnected && !CleanupApplication(true)) {
            fSession->ClosingDown = false;
            aEvent->ignore();
            return;
        }
    } catch (const EAbort&) {
        // EAbort means that a window's CloseQuery refused, so the program stays open.
        fSession->ClosingDown = false;
        aEvent->ignore();
        return;
    } catch (const std::exception& e) {
        ApplicationOnException(e);
    }
    fCloseConfirmed = true;
    QMainWindow::closeEvent(aEvent);
}

// A further signal is logged but does not start a second ending. Silent mode is set at once, so
// that closing asks nothing.
void TfBaseMain::EndOnSignal(int aSignal) {
    fSession->Debug(Format("Signal %d: the application ends", {aSignal}), 4);
    fSession->SilentMode = true;
    if (fEndingOnSignal) return;
    fEndingOnSignal = true;
    FinishEndOnSignal();
}

// Calls itself again through the timer until no modal window is left. Each round closes the top
// one, so three nested dialogs take three rounds, and the code that opened them can return in
// between.
void TfBaseMain::FinishEndOnSignal() {
    // a dialog's own event loop returns first to the code that opened it
    if (QWidget* lModal = QApplication::activeModalWidget()) {
        if (auto* lDialog = qobject_cast<QDialog*>(lModal))
            lDialog->reject();
        else
            lModal->close();
        QTimer::singleShot(10, this, [this] { FinishEndOnSignal(); });
        return;
    }
    if (fLoggedIn) {
        // Edits are cancelled before the windows close, so that closing them meets no dataset
        // still in edit or insert.
        for (TfBaseDB* lWindow : findChildren<TfBaseDB*>())
            CancelDatasets(*lWindow);
        try {
            // Without force no window is asked, so none can hold up the ending through CloseQuery.
            // An error is only logged, as the program closes all the same.
            CleanupApplication(false);
        } catch (const std::exception& e) {
            fSession->Debug(std::string("Ending on a signal: ") + e.what(), 1);
        }
    }
    // If the cleanup above has disconnected the database, closeEvent finds no connection and does
    // not clean up again.
    fCloseConfirmed = true;
    close();
}

// EAbort is a silent stop and shows nothing. EUser errors get the message box alone; others are
// first written to the debug log with class, message and the focused control.
void TfBaseMain::ApplicationOnException(const std::exception& aException) {
    if (dynamic_cast<const EAbort*>(&aException)) return;
    if (!dynamic_cast<const EUser*>(&aException)) {
        std::string lReport =
            Format("Exception class: %s\r\nException message: %s",
                   {std::string(typeid(aException).name()), std::string(aException.what())});
        if (QWidget* lActive = QApplication::focusWidget()) {
            lReport += "\r\n\r\nActive controls hierarchy:";
            // Walks from the focused control up through its parents. With the focus in the login's
            // password edit the first lines are QLineEdit "ePassword" and QWidget "pnlEdits".
            for (QWidget* w = lActive; w; w = w->parentWidget())
                lReport += Format("\r\n%s \"%s\"",
                                  {std::string(w->metaObject()->className()), StdStr(w->objectName())});
        }
        fSession->Debug(lReport, 1);
    }
    // An open modal window becomes the parent, so that the box stands in front of it and not
    // behind.
    QMessageBox::critical(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this,
                          QStr(fSession->ApplicationTitle), QString::fromUtf8(aException.what()));
}

} // namespace vor
