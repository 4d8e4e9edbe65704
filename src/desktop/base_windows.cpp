/*
 * Runs the life of the desktop's windows: first show, key preview, closing, finalisation and
 * placement, with a data layer that ties a window to a handler and its transaction. Closes of a
 * visible window meet in `done`, which asks `CloseAllowed`, stores the placement, tells the
 * subclass and only then lets Qt hide the dialog. First-show work and silent closes travel as
 * delayed events through one shared dispatcher, and each window reacts only to those it sent
 * itself. Errors in these steps go to `HandleApplicationException`, so a failing step does not
 * escape into Qt's event loop.
 */
#include "desktop/base_windows.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <stdexcept>

#include "core/exceptions.hpp"
#include "core/message_dispatch.hpp"
#include "core/text_routines.hpp"
#include "desktop/base_frames.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/idle_handler.hpp"
#include "desktop/qt_main_loop.hpp"
#include "desktop/rollback_warning.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/def.hpp"

namespace vor {

namespace {

std::function<void(const std::exception&)>& ExceptionHandler() {
    static std::function<void(const std::exception&)> sHandler;
    return sHandler;
}

THelpWindowShow& HelpWindowShow() {
    static THelpWindowShow sShow;
    return sShow;
}

void WindowDebug(TcBaseSession* aSession, const char* aStep, const TfBase& aWindow, int32_t aLevel) {
    if (!aSession) return;
    aSession->Debug(Format("TfBase.%s.%s.%s", {aWindow.ClassName(), StdStr(aWindow.objectName()), aStep}),
                    aLevel);
}

} // namespace

// Every key reaches the window it is typed in before its controls: the user
// is active, and the window may take the key (help, closing).
class TKeyPreview : public QObject {
public:
    // One filter serves the whole application. Before the application object exists nothing is
    // installed, and the next window constructed tries again.
    static void Install() {
        static TKeyPreview* sPreview = nullptr;
        if (sPreview || !qApp) return;
        sPreview = new TKeyPreview(qApp);
        qApp->installEventFilter(sPreview);
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        // Qt also offers key presses to objects that are not widgets, such as the native window;
        // skipping those makes the cast below valid.
        if (aEvent->type() != QEvent::KeyPress || !aWatched->isWidgetType()) return false;
        // Counted before the window is looked up, so typing in a window that is not a `TfBase`
        // also marks the user as active.
        TcIdleHandler::Instance().ActionPerformed();
        // the window of the receiver, also inside an MDI area
        for (QWidget* lWidget = static_cast<QWidget*>(aWatched); lWidget; lWidget = lWidget->parentWidget()) {
            if (auto* lWindow = dynamic_cast<TfBase*>(lWidget)) {
                const auto* lKey = static_cast<QKeyEvent*>(aEvent);
                // Returning true swallows the key: the control that was to receive it never sees
                // it.
                return lWindow->PreviewKey(lKey->key(), lKey->modifiers());
            }
        }
        return false;
    }

private:
    using QObject::QObject;
};

// The main loop is installed before the dispatcher is made, and both happen once. The dispatcher
// is never deleted, so a window destroyed late in the shutdown can still remove its listener.
TcMessageDispatch& DesktopMessageDispatch() {
    static TcMessageDispatch* sDispatch = [] {
        InstallQtMainLoop();
        return new TcMessageDispatch;
    }();
    return *sDispatch;
}

void HandleApplicationException(const std::exception& aException) {
    if (dynamic_cast<const EAbort*>(&aException)) return;
    if (ExceptionHandler()) {
        ExceptionHandler()(aException);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          QString::fromUtf8(aException.what()));
}

void RunGuarded(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    } catch (...) {
        // Something thrown that is not a `std::exception` has no text to show, so it is turned
        // into one the report can handle.
        HandleApplicationException(std::runtime_error("Unknown error."));
    }
}

void SetApplicationExceptionHandler(std::function<void(const std::exception&)> aHandler) {
    ExceptionHandler() = std::move(aHandler);
}

void SetHelpWindowShow(THelpWindowShow aShow) {
    HelpWindowShow() = std::move(aShow);
}

// ------------------------------------------------------------------ TfBase

TfBase::TfBase(QWidget* aOwner, TcBaseSession* aSession) : QDialog(aOwner), fSession(aSession) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    TKeyPreview::Install();
    // A virtual call during construction stays in this class, so the log names `TfBase` here
    // whatever the derived class is. The same holds for the line in the destructor.
    WindowDebug(fSession, "Create", *this, 5);
    // The listener is registered under `this`, the key the destructor removes it by. The call
    // inside is virtual, so events delivered later reach the override in `TfBaseDB`.
    DesktopMessageDispatch().AddListener(
        this, [this](const void* aSender, int32_t aEvent, int32_t aMessage, bool& aHandled, int32_t& aReply) {
            HandleDispatchEvent(aSender, aEvent, aMessage, aHandled, aReply);
        });
    if (fSession) setFont(DesktopFont(fSession->SG().DefaultFont()));
}

TfBase::~TfBase() {
    WindowDebug(fSession, "Destroy", *this, 5);
    FinalizeOnce();
    DesktopMessageDispatch().RemoveListener(this);
    // Child frames are deleted by the `QWidget` destructor, after this body. Without a null window
    // their own destructors would call `RemoveFrame` on a list that no longer exists.
    for (TfrBase* lFrame : fFrames)
        lFrame->fWindow = nullptr;
}

void TfBase::AddFrame(TfrBase& aFrame) {
    // Adding a frame twice has no effect, so it is finalised once and keeps its first position.
    if (std::find(fFrames.begin(), fFrames.end(), &aFrame) == fFrames.end()) fFrames.push_back(&aFrame);
}

void TfBase::RemoveFrame(TfrBase& aFrame) {
    std::erase(fFrames, &aFrame);
}

void TfBase::HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t, bool&, int32_t&) {
    // Events of other windows arrive here as well, hence the test of the sender.
    if (aDispatchEvent != cdeFirstShow || aSender != this || fInitAfterShowDone) return;
    // Set before the call, so first-show work that fails is reported once and not run again.
    fInitAfterShowDone = true;
    try {
        InitAfterShow();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TfBase::FinalizeOnce() noexcept {
    if (fFinalized) return;
    // Set before `Finalize` runs: a nested or later call returns at once, and a failed
    // finalisation is not repeated.
    fFinalized = true;
    WindowDebug(fSession, "InternalFinalize", *this, 8);
    try {
        Finalize();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TfBase::Finalize() {
    WindowDebug(fSession, "Finalize", *this, 8);
    // A frame's `Finalize` must not add or remove frames of this window, as that would invalidate
    // the iterators of this loop.
    for (auto lIt = fFrames.rbegin(); lIt != fFrames.rend(); ++lIt)
        (*lIt)->Finalize();
    DesktopMessageDispatch().Broadcast(this, cdeFormCloses, 0);
    if (isMaximized()) setWindowState(windowState() & ~Qt::WindowMaximized);
}

QString TfBase::GetHelpTitle() {
    return DeskText(TDeskText::bwHelpTitle, Language(), windowTitle());
}

QString TfBase::GetHelpText() {
    fChildHelpEnabled = false;
    return DeskText(TDeskText::bwHelpText, Language(), windowTitle());
}

bool TfBase::OnHandheldDevice() const {
    return fSession && fSession->Initialized() && fSession->Device().IsHandheld();
}

// The lock starts after the first show. `fShowing` lifts it while `showEvent` places the window,
// otherwise the restored position would count as a move to undo.
bool TfBase::IsPositionLocked() {
    return OnHandheldDevice() && fFirstShown && !fShowing;
}

void TfBase::LockPlaceAt(QPoint aPlace) {
    if (IsPositionLocked()) fLockedPos = aPlace;
}

void TfBase::KeepPlace() {
    if (!fLockedPos || !IsPositionLocked()) return;
    QWidget& lPlaced = PlacedWidget();
    // Moving only on a difference ends the recursion: the move raises another move event, which
    // then finds the window in its place.
    if (lPlaced.pos() != *fLockedPos) lPlaced.move(*fLockedPos);
}

void TfBase::moveEvent(QMoveEvent* aEvent) {
    QDialog::moveEvent(aEvent);
    // Inside an MDI wrapper the locked place is the wrapper's, in other coordinates than this
    // window's own. Those moves are handled in `eventFilter`.
    if (&PlacedWidget() == this) KeepPlace();
}

bool TfBase::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() == QEvent::Move && aWatched == parentWidget() && &PlacedWidget() != this) KeepPlace();
    return QDialog::eventFilter(aWatched, aEvent);
}

int TfBase::ForcedModalResult() const {
    return mrCancel;
}

void TfBase::ForceClose() {
    WindowDebug(fSession, "ForceClose", *this, 8);
    // A modal window ends with a result chosen by the subclass. `close()` would instead arrive at
    // `reject` and always give `mrCancel`.
    if (isModal() && isVisible())
        done(ForcedModalResult());
    else
        close();
}

std::string TfBase::PlacementKey() const {
    return StdStr(objectName());
}

QWidget& TfBase::PlacedWidget() {
    if (auto* lWrapper = dynamic_cast<QMdiSubWindow*>(parentWidget())) return *lWrapper;
    return *this;
}

bool TfBase::PreviewKey(int aKey, Qt::KeyboardModifiers aModifiers) {
    // F1 is taken even when no help window is installed or showing it fails, so the control never
    // gets it. With `fHelpEnabled` off the key passes on.
    if (aKey == Qt::Key_F1 && aModifiers == Qt::NoModifier && fHelpEnabled) {
        try {
            if (HelpWindowShow()) HelpWindowShow()(*this);
        } catch (const std::exception& e) {
            HandleApplicationException(e);
        }
        return true;
    }
    if (aKey == Qt::Key_F4 && aModifiers == Qt::ControlModifier && isModal()) {
        close();
        return true;
    }
    return false;
}

// Works in screen coordinates, which fit only a top-level window; an embedded one is left alone.
// Example: an owner at x 700, 300 wide, and a window 400 wide give 700 + (300 - 400) / 2 = 650. If
// the main window spans 0 to 999, the limit is 999 + 1 - 400 = 600, so x becomes 600.
void TfBase::CentreOnOwner() {
    QWidget* lOwner = parentWidget();
    if (!lOwner || !isWindow()) return;
    QWidget* lMain = lOwner->window();
    const QRect lOwnerRect(lOwner->mapToGlobal(QPoint(0, 0)), lOwner->size());
    QPoint lPos(lOwnerRect.left() + (lOwnerRect.width() - width()) / 2,
                lOwnerRect.top() + (lOwnerRect.height() - height()) / 2);
    const QRect lMainRect(lMain->mapToGlobal(QPoint(0, 0)), lMain->size());
    lPos.setX(std::min(lPos.x(), lMainRect.right() + 1 - width()));
    lPos.setY(std::min(lPos.y(), lMainRect.bottom() + 1 - height()));
    move(lPos);
}

void TfBase::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    // Later shows skip everything below, so a window hidden and shown again keeps its place and
    // does not repeat its first-show work.
    if (fFirstShown) return;
    fFirstShown = true;
    fShowing = true;
    fModalResult = mrNone;
    const TcWindowPlacementKeeper lKeeper(fSession, PlacementKey());
    bool lPlaced = false;
    try {
        // A failed restore is reported and counts as not placed, so centring on the owner still
        // applies when it was asked for.
        lPlaced = lKeeper.Restore(PlacedWidget());
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    if (!lPlaced && fSetPositionToOwnerFormCenter) CentreOnOwner();
    fShowing = false;
    // Taken after restoring and centring, so the place that is locked is the final one.
    if (IsPositionLocked()) fLockedPos = PlacedWidget().pos();
    if (fExecuteInitAfterShow)
        DesktopMessageDispatch().BroadcastDelayed(this, cdeFirstShow, 0, {eoSendOnlyToSender});
}

void TfBase::closeEvent(QCloseEvent* aEvent) {
    // the close box of a window that is not modal: read by the close check
    fCloseRequested = !isModal();
    // For a visible dialog Qt's handler calls `reject`, so the close passes through `done` while
    // the flag is set. If `done` refuses, the dialog is still visible and Qt ignores the close
    // event.
    QDialog::closeEvent(aEvent);
    fCloseRequested = false;
}

void TfBase::reject() {
    done(mrCancel);
}

// The order matters: check, store, notify, hide. A refusal changes nothing but the result, which
// goes back to `mrNone`; errors after the check no longer stop the close.
void TfBase::done(int aResult) {
    // The close check may open a message with its own event loop. A second close arriving
    // meanwhile is dropped here instead of starting a second check.
    if (fClosing) return;
    fClosing = true;
    struct TClosingGuard {
        bool& fFlag;
        // Runs after `QDialog::done` has returned, so the window must still exist then. Whoever
        // reacts to `finished` has to delete it later, not directly.
        ~TClosingGuard() { fFlag = false; }
    } lGuard{fClosing};
    // Set before the check because `CloseAllowed` reads it through `ModalResult` to tell a
    // confirmed close from a cancelled one.
    fModalResult = aResult;
    bool lAllowed = false;
    try {
        lAllowed = CloseAllowed();
    } catch (const std::exception& e) {
        HandleApplicationException(e); // a close check that fails keeps the window open
    }
    if (!lAllowed) {
        fModalResult = mrNone;
        return;
    }
    try {
        // Stored while the window is still on the screen, since `QDialog::done` below hides it.
        TcWindowPlacementKeeper(fSession, PlacementKey()).Store(PlacedWidget());
    } catch (const std::exception& e) {
        HandleApplicationException(e); // the window closes all the same
    }
    try {
        WindowClosing();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    QDialog::done(aResult);
}

// ------------------------------------------------------------------ TfBaseDB

TfBaseDB::TfBaseDB(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                   TcVorTransaction* aParentCT)
    : TfBase(aOwner, &aSession), fDBSession(aSession), fParentHandler(aParentHandler), fParentCT(aParentCT) {}

TfBaseDB::~TfBaseDB() {
    // Must happen in this destructor: in the one of `TfBase` the virtual call would reach only
    // `TfBase::Finalize`, and the handler would be freed without being finalised.
    FinalizeOnce();
}

TcBaseDBHandler* TfBaseDB::Handler() {
    // After finalisation no new handler is made, so a late call gets null rather than a fresh
    // handler that nobody would finalise. The closing code reads `fHandler` directly and thus
    // never creates one just to close.
    if (!fHandler && fPlainHandlerAllowed && !Finalized())
        fHandler = std::make_unique<TcBaseDBHandler>(fDBSession, fParentHandler, fParentCT, this);
    return fHandler.get();
}

TcVorTransaction& TfBaseDB::CT() {
    TcBaseDBHandler* lHandler = Handler();
    // Reached when the window is finalised, or when it may not make a plain handler and was given
    // none.
    if (!lHandler) RaiseInternalError("TfBaseDB.CT", "The window has no handler.");
    return lHandler->CT();
}

void TfBaseDB::SetHandler(std::unique_ptr<TcBaseDBHandler> aHandler) {
    fHandler = std::move(aHandler);
}

bool TfBaseDB::CloseQuery() {
    return CloseCheck(false);
}

bool TfBaseDB::CloseAllowed() {
    bool lCancelled;
    // A modal window counts as cancelled unless it ends with `mrOk`, `mrYes` or `mrAll`. Another
    // window is cancelled only when the close came through `closeEvent`; calling `done` from code
    // is not a cancel.
    if (isModal())
        lCancelled = ModalResult() != mrOk && ModalResult() != mrYes && ModalResult() != mrAll;
    else
        lCancelled = CloseRequested();
    try {
        return CloseCheck(lCancelled);
    } catch (...) {
        // The marks are cleared before the error goes on to `TfBase::done`, which reports it and
        // keeps the window open.
        RefuseClose();
        throw;
    }
}

// Without a handler there is nothing to lose and the window may close. Otherwise the steps run
// from hard to soft: edit mode refuses, a forced close passes, then the events and the user
// decide.
bool TfBaseDB::CloseCheck(bool aCancelledByWindow) {
    TcBaseDBHandler* lHandler = fHandler.get();
    if (!lHandler) return true;
    // Comes before the edit-mode test, so that the test sees the state left after posting.
    if (auto* lBase = dynamic_cast<TcBaseHandler*>(lHandler)) lBase->AutoPostDatasets();
    if (lHandler->InEditMode()) {
        // Edit mode stops a forced close as well, but without a message or a change of focus.
        if (!fForcingClose) {
            BringToFront();
            FocusEditedFrame();
            fDBSession.ShowMessage(StdStr(DeskText(TDeskText::bwEditMode, Language())));
        }
        RefuseClose();
        return false;
    }
    if (fForcingClose) return true;
    const bool lCancelled = aCancelledByWindow || lHandler->FormCancelled();
    // The events run for a confirmed close too and are told which kind it is. Only a cancelled
    // close that they allow goes on to the question about lost work.
    bool lAllowed = lHandler->CallCloseQueryEvents(lCancelled);
    if (lAllowed && lCancelled) lAllowed = AskCloseForm();
    if (!lAllowed) RefuseClose();
    return lAllowed;
}

// Both marks belong to one attempt. If they stayed, the next close would skip the checks as
// forced, or count as cancelled although the user confirmed it.
void TfBaseDB::RefuseClose() {
    fForcingClose = false;
    if (fHandler) fHandler->CancelFormCancelled();
}

// True means the window may close. No question is asked without a handler or when the transaction
// holds no work.
bool TfBaseDB::AskCloseForm() {
    if (!fHandler) return true;
    TcBaseDBHandler& lHandler = *fHandler;
    if (!lHandler.IsDirtyTransaction()) return true;
    const TLanguage lLanguage = Language();
    // With a transaction from outside, work that this screen did not add is no reason to ask. A
    // handler that is not a `TcBaseHandler` still goes on to the question.
    if (lHandler.ExternalCT() && !lHandler.IsDirtyTransactionComparedToParent(false) &&
        dynamic_cast<TcBaseHandler*>(&lHandler))
        return true;
    const TDeskText lText =
        lHandler.IsDirtyTransactionComparedToParent(true) ? TDeskText::rbTextShared : TDeskText::rbText;
    return ShowRollBackWarning(&fDBSession, DeskText(TDeskText::rbCaption, lLanguage),
                               DeskText(lText, lLanguage), lHandler.CT(),
                               DeskText(TDeskText::rbQuestion, lLanguage));
}

void TfBaseDB::WindowClosing() {
    CallHandlerCloseEvents();
}

void TfBaseDB::CallHandlerCloseEvents() {
    // `Closed` keeps the events from running a second time for a handler that has already been
    // closed.
    if (fHandler && !fForcingSilentFormClose && !fHandler->Closed()) fHandler->CallCloseEvents();
}

int TfBaseDB::ForcedModalResult() const {
    // A forced close counts as confirmed unless the handler carries the cancelled mark.
    return fHandler && fHandler->FormCancelled() ? mrCancel : mrOk;
}

void TfBaseDB::ForceClose() {
    // Set first, because the close check runs inside the call below and reads it. A refusal clears
    // it again.
    fForcingClose = true;
    TfBase::ForceClose();
}

void TfBaseDB::ForceSilentFormClose() {
    fForcingSilentFormClose = true;
    // The flag holds from now on, but the close itself waits for the event loop, so the caller can
    // return before the window goes.
    DesktopMessageDispatch().BroadcastDelayed(this, cdeForceSilentClose, 0, {eoSendOnlyToSender});
}

void TfBaseDB::HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                   bool& aHandled, int32_t& aReply) {
    if (aDispatchEvent == cdeForceSilentClose && aSender == this) {
        ForceClose();
        return;
    }
    TfBase::HandleDispatchEvent(aSender, aDispatchEvent, aMessage, aHandled, aReply);
}

void TfBaseDB::BringToFront() {
    PlacedWidget().raise();
    activateWindow();
}

void TfBaseDB::SetFormEnabled(bool aEnabled) {
    if (isVisible()) setEnabled(aEnabled);
}

TRect TfBaseDB::GetFormRect() {
    const QRect lRect = PlacedWidget().geometry();
    // Right and bottom lie one past the last pixel, whereas `QRect::right()` is the last pixel
    // itself. Example: left 10 and width 200 give Right 210, and `SetFormRect` gets the width back
    // as 210 - 10 = 200.
    return TRect{lRect.left(), lRect.top(), lRect.left() + lRect.width(), lRect.top() + lRect.height()};
}

void TfBaseDB::SetFormRect(const TRect& aRect) {
    PlacedWidget().setGeometry(aRect.Left, aRect.Top, aRect.Right - aRect.Left, aRect.Bottom - aRect.Top);
}

void TfBaseDB::Finalize() {
    // The base goes first: frames finalise and listeners hear that the form closes while the
    // handler still exists.
    TfBase::Finalize();
    // Moved out before it is finalised, so `Handler` already returns null to anything called back
    // from there.
    std::unique_ptr<TcBaseDBHandler> lHandler = std::move(fHandler);
    // A handler whose screen never closed is freed without finalisation: its
    // own transaction rolls back, nothing is committed that nobody confirmed.
    if (lHandler && lHandler->Closed()) lHandler->Finalize();
}

TcHelp* TfBaseDB::GetHelp() {
    return fHandler ? &fHandler->Help() : nullptr;
}

QString TfBaseDB::GetHelpText() {
    if (!fHandler) return TfBase::GetHelpText();
    const std::string lText = fHandler->GetHelpText();
    // The base text is fetched only when the handler has none, because fetching it also switches
    // the child help off.
    return lText.empty() ? TfBase::GetHelpText() : QStr(lText);
}

// ------------------------------------------------------------------ TfBaseDefault

TfBaseDefault::TfBaseDefault(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                             TcVorTransaction* aParentCT)
    : TfBaseDB(aOwner, aSession, aParentHandler, aParentCT) {
    // No plain handler is made in its place, so `Handler` stays null until a subclass calls
    // `SetViewHandler`.
    SetPlainHandlerAllowed(false);
}

// Hides the base method, which is not virtual: a call through a `TfBaseDB` reference gets the
// untyped handler. Null also when the handler is of another type.
TcBaseHandler* TfBaseDefault::Handler() {
    return dynamic_cast<TcBaseHandler*>(TfBaseDB::Handler());
}

void TfBaseDefault::SetFocussedFrame(IBaseFrame*, bool) {}

std::string TfBaseDefault::PlacementKey() const {
    // The object name of a view window contains the time and differs at each opening, so the
    // identifier is the key that lets a stored place be found again.
    return fViewIdentifier.empty() ? TfBaseDB::PlacementKey() : fViewIdentifier;
}

TWaitCursor::TWaitCursor() {
    // Qt keeps override cursors on a stack, so these scopes may be nested; each must be undone
    // exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    QApplication::restoreOverrideCursor();
}

std::string ViewWindowName(const std::string& aViewIdentifier, TDateTime aNow) {
    std::string lName = ConvertToIdentifier(aViewIdentifier);
    const auto lLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The first character is replaced, not preceded: "1Orders" becomes "_Orders". An empty name
    // stays empty and the result is the time alone.
    if (!lName.empty() && !lLetter(lName.front())) lName.front() = '_';
    return lName + FormatDateTime("hhmmssnnzzzz", aNow);
}

void TfBaseDefault::SetViewHandler(std::unique_ptr<TcBaseHandler> aHandler) {
    if (aHandler && aHandler->HasViewDefinition()) {
        fViewIdentifier = aHandler->ViewDefinition().Identifier();
        // two windows of a view opened within one millisecond still differ
        const QString lBase = QStr(ViewWindowName(fViewIdentifier, Now()));
        QString lName = lBase;
        auto lTaken = [](const QString& aName) {
            for (const QWidget* lWidget : QApplication::allWidgets())
                if (lWidget->objectName() == aName) return true;
            return false;
        };
        // The first free name wins: if the base name is taken, "_2" is tried, then "_3" and so on.
        // Every widget of the application is compared, not just windows.
        for (int i = 2; lTaken(lName); ++i)
            lName = lBase + QLatin1Char('_') + QString::number(i);
        setObjectName(lName);
    }
    // Comes last because the lines above still read the handler. Without a view definition the
    // window keeps its name and identifier.
    SetHandler(std::move(aHandler));
}

// ------------------------------------------------------------------ drop-down buttons

QPoint PopupButtonMenuPosition(const QPushButton& aButton, const QMenu& aMenu) {
    const QScreen* lScreen = aButton.screen();
    const int lScreenWidth = lScreen ? lScreen->geometry().width() : 1024;
    const QPoint lLeft = aButton.mapToGlobal(QPoint(0, aButton.height()));
    // On a screen 1920 wide the limit is 1920 * 8 / 10 = 1536. A button at x 1536 still opens its
    // menu from the left corner; one at 1600, 100 wide, with a menu of 180, opens it at 1700 - 180
    // = 1520.
    if (lLeft.x() <= lScreenWidth * 8 / 10) return lLeft;
    const QPoint lRight = aButton.mapToGlobal(QPoint(aButton.width(), aButton.height()));
    return QPoint(lRight.x() - aMenu.sizeHint().width(), lRight.y());
}

void InitPopupButton(QPushButton& aButton, QMenu& aMenu, TcBaseSession* aSession) {
    if (aSession && aSession->Initialized()) {
        std::string lType;
        if (std::unique_ptr<TStream> lImage = aSession->GetConfigData("BMP_MISC_ACTIONGROUP_COMBO", lType)) {
            QByteArray lBytes(static_cast<qsizetype>(lImage->Size()), '\0');
            lImage->SetPosition(0);
            lImage->Read(lBytes.data(), static_cast<size_t>(lBytes.size()));
            QPixmap lPixmap;
            // Data that is no readable image leaves the button without the icon; the menu works
            // all the same.
            if (lPixmap.loadFromData(lBytes)) aButton.setIcon(QIcon(lPixmap));
        }
    }
    aButton.setLayoutDirection(Qt::RightToLeft); // the image on the right of the caption
    // The menu is the context object, so Qt drops the connection when either the button or the
    // menu is destroyed, and the captured references are not used after that.
    QObject::connect(&aButton, &QPushButton::clicked, &aMenu,
                     [&aButton, &aMenu] { aMenu.popup(PopupButtonMenuPosition(aButton, aMenu)); });
}

// ------------------------------------------------------------------ MDI

QMdiSubWindow* ShowAsMDIChild(QMdiArea& aArea, TfBase& aWindow) {
    auto* lWrapper = new QMdiSubWindow;
    // Makes the window a child of the wrapper, so `PlacedWidget` finds the wrapper from now on and
    // deleting the wrapper deletes the window too.
    lWrapper->setWidget(&aWindow);
    lWrapper->setWindowTitle(aWindow.windowTitle());
    if (!aWindow.fNonModalForDebugging) lWrapper->setAttribute(Qt::WA_DeleteOnClose);
    // Feeds the wrapper's moves to `TfBase::eventFilter`, which holds a locked place.
    lWrapper->installEventFilter(&aWindow);
    // the window's own close decides; the wrapper follows it
    QObject::connect(&aWindow, &QDialog::finished, lWrapper, [lWrapper] { lWrapper->close(); });
    aArea.addSubWindow(lWrapper);
    lWrapper->show();
    return lWrapper;
}

void FillMDIArea(TfBase& aWindow) {
    auto* lSub = qobject_cast<QMdiSubWindow*>(aWindow.parentWidget());
    // The viewport is the inner area without frame and scroll bars. The wrapper is resized, and
    // the window inside follows it.
    if (QMdiArea* lArea = lSub ? lSub->mdiArea() : nullptr)
        lSub->setGeometry(QRect(QPoint(0, 0), lArea->viewport()->size()));
}

} // namespace vor
