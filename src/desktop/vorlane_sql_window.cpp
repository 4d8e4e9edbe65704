/*
 * Keeps one SQL editor window for the process and runs it on a session's open database. The free
 * functions share the window pointer below: showing creates the window if needed, frames it in the
 * main window's MDI area and attaches the session's handle, while setting or executing text goes
 * through showing first when no window exists. Closing deletes the window together with its frame,
 * after which the pointer reads null and the next call builds a new one.
 */
#include "desktop/vorlane_sql_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "desktop/config_pictures.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/win_session.hpp"
#include "devtools/teq_vor.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

// A QPointer turns null when its widget is destroyed, even if the MDI frame deletes it as a child,
// so testing it is enough to know whether a window exists.
QPointer<TfVorlaneOISQL> gWindow;

// Both lambdas capture the session by reference and may run long after this function returns, so
// the session must outlive the window.
TfOISQL::TEmbedding Embedding(TcBaseSession& aSession) {
    TfOISQL::TEmbedding embedding;
    embedding.Caption = "SQL Editor";
    // Color_Scheme, CHARACTER_SET and CLIENT_LIBRARY come from the project configuration
    embedding.IniFile = [&aSession] { return aSession.GetIniFile(); };
    embedding.Scripter = [&aSession]() -> std::unique_ptr<TcDBScripter_IB> {
        auto scripter = std::make_unique<TcTeqVor>();
        scripter->SetStartTransactionMode(TcDBScripter_StartTransactionMode::stmImplicit);
        scripter->SetTransactionIsolationLevel(
            TcDBScripter_TransactionIsolationLevel::tiReadCommittedRecVersion);
        scripter->SetTransactionAccessMode(TcDBScripter_TransactionAccessMode::taReadWrite);
        scripter->SetTransactionLockingMode(TcDBScripter_TransactionLockingMode::tlNoWait);
        scripter->SetSuppressOrv_Tables(!aSession.Config().ShowSystem());
        scripter->SetCharacterSet(aSession.DBCharacterSet);
        return scripter;
    };
    return embedding;
}

// Initialized is tested first, so DB() is not asked on a session that is not set up yet.
bool SessionConnected(TcBaseSession& aSession) {
    return aSession.Initialized() && aSession.DB().Connected();
}

} // namespace

TfVorlaneOISQL::TfVorlaneOISQL(TcBaseSession& aSession, QWidget* aParent)
    : TfOISQL(QCoreApplication::applicationFilePath().toStdString(), Embedding(aSession), aParent),
      fSession(aSession) {
    QPixmap icon;
    if (LoadPixmapFromConfig(aSession, "VOR_ICON_SQLEDITOR", icon)) setWindowIcon(QIcon(icon));
    if (aSession.GetIniFile()->ReadBool("Development", "ClassicEditorLook", false))
        SetColorScheme(true, false);
    resize(640, 480);
}

TfVorlaneOISQL::~TfVorlaneOISQL() {
    // Clears the pointer before the base destructors run; the comparison keeps another window's
    // pointer intact.
    if (gWindow == this) gWindow = nullptr;
}

void TfVorlaneOISQL::AttachToSession() {
    DB().SetDatabaseFileName(fSession.ActiveDatabaseURL());
    DB().SetExternalDBHandle(fSession.ActiveDatabaseName(), fSession.DB().NativeHandle());
}

void TfVorlaneOISQL::closeEvent(QCloseEvent* aEvent) {
    // The base class may refuse the close by ignoring the event; the window and its frame then
    // stay. Deletion is deferred because this object is still handling its own event.
    TfOISQL::closeEvent(aEvent);
    if (!aEvent->isAccepted()) return;
    // the window goes with its frame inside the main window
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->deleteLater();
    deleteLater();
}

TfVorlaneOISQL* OISQLWindow() {
    return gWindow.data();
}

void ShowOISQLWindow(TcBaseSession& aSession) {
    if (!SessionConnected(aSession)) return;
    if (!gWindow) {
        gWindow = new TfVorlaneOISQL(aSession);
        TfBaseMain* main = TfBaseMain::Current();
        if (main) {
            // addSubWindow makes the frame the window's parent, which is what the parentWidget
            // casts here and in closeEvent rely on. Without a main window the editor stays a
            // top-level window.
            QMdiSubWindow* frame = main->MdiArea().addSubWindow(gWindow);
            // the bottom right of the main window's client area
            const QSize area = main->MdiArea().size();
            frame->resize(640, 480);
            // An area of 1000 by 700 puts the frame at 360, 220; a smaller area gives 0 rather
            // than a negative position that would hide the title bar.
            frame->move(std::max(0, area.width() - 640), std::max(0, area.height() - 480));
            frame->show();
        }
    }
    gWindow->show();
    gWindow->raise();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(gWindow->parentWidget())) {
        frame->show();
        frame->raise();
        if (auto* area = frame->mdiArea()) area->setActiveSubWindow(frame);
    }
    // Attached on every call, not just at creation, so an open window takes up the session's
    // present handle.
    gWindow->AttachToSession();
}

void SetOISQLWindowText(TcBaseSession& aSession, const std::string& aText) {
    if (!SessionConnected(aSession)) return;
    if (!gWindow) ShowOISQLWindow(aSession);
    if (gWindow) gWindow->SetInputText(aText);
}

void ExecuteInOISQLWindow(TcBaseSession& aSession, const std::string& aText) {
    if (!SessionConnected(aSession)) return;
    if (!gWindow) ShowOISQLWindow(aSession);
    if (gWindow) gWindow->SetInputTextAndExecute(aText);
}

void DisconnectOISQLWindow(TcBaseSession& aSession) {
    // Has to run while the session is still connected: ExecuteInOISQLWindow returns early
    // otherwise and the statement is not run.
    if (gWindow) ExecuteInOISQLWindow(aSession, "DISCONNECT");
}

} // namespace vor
