// The bases of the desktop client's windows.
//
// `TfBase` is every window: it listens on the desktop's message dispatcher,
// does its first-show work from the event loop once it is visible
// (`InitAfterShow`), finalises once (its frames, last first), closes through
// one door (`done`: every close, by button, Escape, the window's close box
// or code, passes `CloseAllowed` first) and keeps its size and position per
// user. It sees every key before its controls do (the user is active; F1
// asks for help; Ctrl+F4 closes a modal window).
//
// `TfBaseDB` works on data: it owns a screen handler (made on first need, or
// given by a subclass) and implements `IView` for it. Closing asks the
// handler: a screen in edit mode cannot close; a cancelled close runs the
// close-query events and, when the transaction holds work, asks the user in
// the rollback warning whether that work may be lost. The handler's
// transaction ends when the window is finalised: committed after a normal
// close, rolled back after a cancelled one.
//
// `TfBaseDefault` is the base of generated views (`IForm`): its subclass
// gives it the handler of the view, and the window is named after the view.
//
// Windows shown inside the main window are wrapped by `ShowAsMDIChild`
// rather than derived: the wrapper frees the window when it closes.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/window_placement.hpp"
#include "platform/handlers/window_interfaces.hpp"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;

namespace vor {

class TcBaseDBHandler;
class TcBaseHandler;
class TcBaseSession;
class TcHelp;
class TcMessageDispatch;
class TcVorTransaction;
class TfrBase;

//! The dispatch events of the windows.
inline constexpr int32_t cdeFirstShow = 6;
inline constexpr int32_t cdeFormCloses = 7;
inline constexpr int32_t cdeForceSilentClose = 14;

//! The desktop's message dispatcher; its delayed events are delivered by
//! Qt's event loop (the Qt main loop is installed on first use).
TcMessageDispatch& DesktopMessageDispatch();

//! What the application does with an exception that reaches the event loop:
//! a silent abort is dropped, anything else goes to the handler installed
//! (the main window's report), by default a message box.
void HandleApplicationException(const std::exception& aException);
void SetApplicationExceptionHandler(std::function<void(const std::exception&)> aHandler);
//! The one door of every action a user starts (a menu item, a button, a
//! key, a grid edit, a close): an error it raises ends in the application's
//! report above and never reaches Qt's event loop, so the window stays as it
//! was and no other window's work is lost.
void RunGuarded(const std::function<void()>& aAction);

//! The hourglass for a scope, restored also when an error passes.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

//! Shows the help of a window (the help window installs itself here);
//! without one F1 does nothing.
using THelpWindowShow = std::function<void(class TfBase& aWindow)>;
void SetHelpWindowShow(THelpWindowShow aShow);

class TfBase : public QDialog {
public:
    TfBase(QWidget* aOwner, TcBaseSession* aSession);
    //! Finalises (when that did not happen yet) and leaves the dispatcher.
    ~TfBase() override;

    TcBaseSession* Session() const noexcept { return fSession; }
    TLanguage Language() const { return SessionLanguage(fSession); }
    virtual const char* ClassName() const { return "TfBase"; }

    //! The frames inside the window, in the order they came in.
    const std::vector<TfrBase*>& Frames() const noexcept { return fFrames; }
    void AddFrame(TfrBase& aFrame);
    void RemoveFrame(TfrBase& aFrame);

    //! Shows modally; the modal result.
    int Execute() { return exec(); }
    //! The result the last close ended with (mrNone while open).
    int ModalResult() const noexcept { return fModalResult; }
    bool Finalized() const noexcept { return fFinalized; }
    //! Has the first-show work been delivered.
    bool InitAfterShowDone() const noexcept { return fInitAfterShowDone; }

    virtual void HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                     bool& aHandled, int32_t& aReply);
    //! Once per window: the frames' `Finalize` (last first), the dispatch
    //! event "a form closes", a maximised window made normal.
    virtual void Finalize();
    //! "Information about "caption"".
    virtual QString GetHelpTitle();
    //! The base text (and the child help is switched off).
    virtual QString GetHelpText();
    //! Null: the window has no help pages of its own.
    virtual TcHelp* GetHelp() { return nullptr; }
    //! Wizard windows show their frames page by page themselves.
    virtual bool IsWizardWindow() const { return false; }
    //! On a handheld device a shown window stays where it is (moves of the
    //! window, or of its MDI wrapper, are undone).
    virtual bool IsPositionLocked();
    //! A locked window's place (or its MDI wrapper's) becomes aPlace.
    void LockPlaceAt(QPoint aPlace);
    //! The session's device is a handheld one.
    virtual bool OnHandheldDevice() const;
    //! A modal window ends with `ForcedModalResult`, another one closes.
    virtual void ForceClose();
    //! Under which key the size and position are kept per user (empty: not
    //! kept); the window's object name.
    virtual std::string PlacementKey() const;

    bool fExecuteInitAfterShow = true;
    bool fHelpEnabled = true;
    bool fChildHelpEnabled = true;
    //! Centre on the owner when shown (never past the main window's right
    //! or bottom edge).
    bool fSetPositionToOwnerFormCenter = false;
    //! A modal window shown as MDI child while debugging: it is not freed
    //! when it closes.
    bool fNonModalForDebugging = false;

protected:
    //! The first-show work, run from the event loop after the window is visible.
    virtual void InitAfterShow() {}
    //! May the window close with `ModalResult`; the base allows. An error
    //! is reported and keeps the window open.
    virtual bool CloseAllowed() { return true; }
    //! The close is allowed and about to happen (the window's close event).
    virtual void WindowClosing() {}
    virtual int ForcedModalResult() const;
    //! The close of a non-modal window through its close box or `close()`.
    bool CloseRequested() const noexcept { return fCloseRequested; }
    //! The widget that carries the window's place: its MDI wrapper, or itself.
    QWidget& PlacedWidget();

    //! Runs `Finalize` unless it ran; the destructor of every class that
    //! overrides `Finalize` calls it, so the most derived one runs it.
    void FinalizeOnce() noexcept;

    void done(int aResult) override;
    void reject() override;
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;
    void moveEvent(QMoveEvent* aEvent) override;
    //! Watches the moves of the MDI wrapper (a locked place holds there too).
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    friend class TKeyPreview;
    //! Keys the window answers before its controls; true when taken.
    bool PreviewKey(int aKey, Qt::KeyboardModifiers aModifiers);
    void CentreOnOwner();
    //! A locked window goes back to its place.
    void KeepPlace();

    TcBaseSession* fSession;
    std::vector<TfrBase*> fFrames;
    int fModalResult = 0;
    bool fFinalized = false;
    bool fFirstShown = false;
    bool fShowing = false;
    std::optional<QPoint> fLockedPos;
    bool fInitAfterShowDone = false;
    bool fClosing = false;
    bool fCloseRequested = false;
};

class TfBaseDB : public TfBase, public virtual IView {
public:
    //! aSession is required: the handler works on its database.
    TfBaseDB(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
             TcVorTransaction* aParentCT);
    //! Finalises the handler (ending its transaction) and frees it.
    ~TfBaseDB() override;
    const char* ClassName() const override { return "TfBaseDB"; }

    //! The handler, made on first need (a plain one unless a subclass gave one).
    TcBaseDBHandler* Handler();
    TcVorTransaction& CT();
    bool ForcingClose() const noexcept { return fForcingClose; }

    // IView
    //! The close check the handler asks for; the handler's cancelled mark decides.
    bool CloseQuery() override;
    void ForceClose() override;
    void ForceSilentFormClose() override;
    void BringToFront() override;
    void SetFormEnabled(bool aEnabled) override;
    TRect GetFormRect() override;
    void SetFormRect(const TRect& aRect) override;

    //! Whether the work of a cancelled screen may be lost: the rollback
    //! warning when the transaction (or the part this screen added to a
    //! shared one) holds work.
    bool AskCloseForm();

    void HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage, bool& aHandled,
                             int32_t& aReply) override;
    void Finalize() override;
    TcHelp* GetHelp() override;
    QString GetHelpText() override;

protected:
    //! The handler's close events, unless a silent close runs (they ran).
    virtual void CallHandlerCloseEvents();
    //! Shows the frame whose data is being edited.
    virtual void FocusEditedFrame() {}
    //! A subclass gives the window its handler (made with this window as view).
    void SetHandler(std::unique_ptr<TcBaseDBHandler> aHandler);
    //! A window that makes no plain handler of its own.
    void SetPlainHandlerAllowed(bool aValue) noexcept { fPlainHandlerAllowed = aValue; }
    bool HasHandler() const noexcept { return fHandler != nullptr; }

    bool CloseAllowed() override;
    void WindowClosing() override;
    int ForcedModalResult() const override;

private:
    //! The close check with the window's own idea of cancelled.
    bool CloseCheck(bool aCancelledByWindow);
    void RefuseClose();

    TcBaseSession& fDBSession;
    TcBaseDBHandler* fParentHandler;
    TcVorTransaction* fParentCT;
    std::unique_ptr<TcBaseDBHandler> fHandler;
    bool fPlainHandlerAllowed = true;
    bool fForcingClose = false;
    bool fForcingSilentFormClose = false;
};

class TfBaseDefault : public TfBaseDB, public virtual IForm {
public:
    TfBaseDefault(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                  TcVorTransaction* aParentCT);
    const char* ClassName() const override { return "TfBaseDefault"; }

    //! The view's handler; null for a bare window.
    TcBaseHandler* Handler();

    // IForm
    int GetActiveFrameIndex1() override { return 0; }
    int GetActiveFrameIndex2() override { return 0; }
    void SetFocussedFrame(IBaseFrame* aFrame, bool aFocusFirstControl) override;

    //! The view's identifier: every window of a view shares its place.
    std::string PlacementKey() const override;

protected:
    //! Takes the view's handler; the window is named after the view
    //! ("<identifier><hhmmssnnzzzz>", made unique among the open windows).
    void SetViewHandler(std::unique_ptr<TcBaseHandler> aHandler);

private:
    std::string fViewIdentifier;
};

//! Turns a button into a drop-down button: the configuration image
//! "BMP_MISC_ACTIONGROUP_COMBO" on its right (when the session has it), and
//! a click pops the menu up below the button's left corner, or, for a button
//! whose left corner lies beyond 80 % of the screen's width, right-aligned
//! below its right corner.
void InitPopupButton(QPushButton& aButton, QMenu& aMenu, TcBaseSession* aSession);
//! Where the menu of a drop-down button opens (global coordinates of its top left).
QPoint PopupButtonMenuPosition(const QPushButton& aButton, const QMenu& aMenu);

//! Shows a window as child of the main window's MDI area; closing the child
//! frees the window (unless it is `fNonModalForDebugging`).
QMdiSubWindow* ShowAsMDIChild(QMdiArea& aArea, TfBase& aWindow);
//! Places a window shown by `ShowAsMDIChild` at the top left of its MDI area
//! with the area's whole client size; a window outside an area stays where it is.
void FillMDIArea(TfBase& aWindow);

//! The window's component name of a view: the identifier made a valid
//! identifier (a leading non-letter becomes "_") and the time.
std::string ViewWindowName(const std::string& aViewIdentifier, TDateTime aNow);

} // namespace vor
