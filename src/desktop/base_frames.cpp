/*
 * Keeps a visual frame registered with the nearest `TfBase` window above it and moves the focus
 * into the frame. Construction and every later parent change run the same lookup, which leaves the
 * old window's list before joining the new one. Window and session may both be null and are tested
 * before use. When the first control cannot take the focus, the nearest tab page is brought
 * forward instead, except in a wizard window.
 */
#include "desktop/base_frames.hpp"

#include <QEvent>
#include <QStackedWidget>
#include <QTabWidget>

#include "desktop/base_windows.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

TfrBase::TfrBase(QWidget* aOwner, TcBaseSession* aSession, TcBaseFrameHandler* aHandler, int aLeftMargin,
                 int aTopMargin)
    : QFrame(aOwner), fSession(aSession), fHandler(aHandler), fLeftMargin(aLeftMargin),
      fTopMargin(aTopMargin) {
    // While the base class is being constructed its parent change cannot reach the override of
    // `event`, so the first registration is made here.
    FollowWindow();
}

TfrBase::~TfrBase() {
    if (fWindow) fWindow->RemoveFrame(*this);
}

void TfrBase::FollowWindow() {
    TfBase* lWindow = nullptr;
    for (QWidget* lParent = parentWidget(); lParent && !lWindow; lParent = lParent->parentWidget())
        lWindow = dynamic_cast<TfBase*>(lParent);
    // Leaving early keeps the frame's position in the window's list, which sets the order of
    // finalisation.
    if (lWindow == fWindow) return;
    if (fWindow) fWindow->RemoveFrame(*this);
    fWindow = lWindow;
    if (fWindow) fWindow->AddFrame(*this);
}

bool TfrBase::event(QEvent* aEvent) {
    if (aEvent->type() == QEvent::ParentChange) FollowWindow();
    return QFrame::event(aEvent);
}

void TfrBase::Finalize() {
    if (fSession) fSession->Debug("TfrBase." + std::string(ClassName()) + ".Finalize", 5);
}

void TfrBase::FocusFirstControl() {
    QWidget* lControl = GetFirstControl();
    // `isVisibleTo` also holds while the window itself is still hidden; only a control hidden
    // inside the window fails here.
    const bool lCanFocus = lControl && lControl->isEnabled() && lControl->focusPolicy() != Qt::NoFocus &&
                           lControl->isVisibleTo(window());
    if (!lCanFocus) {
        MakeSureFrameIsVisible();
        return;
    }
    const QWidget* lForm = window();
    if (!lForm || (lForm->isVisible() && lForm->isEnabled())) lControl->setFocus(Qt::OtherFocusReason);
}

void TfrBase::MakeSureFrameIsVisible() {
    if (fWindow && fWindow->IsWizardWindow()) return;
    // a tab page is a child of the tab widget's page stack
    for (QWidget* lPage = this; lPage && lPage->parentWidget(); lPage = lPage->parentWidget()) {
        auto* lStack = dynamic_cast<QStackedWidget*>(lPage->parentWidget());
        auto* lTabs = lStack ? dynamic_cast<QTabWidget*>(lStack->parentWidget()) : nullptr;
        if (lTabs && lTabs->indexOf(lPage) >= 0) {
            lTabs->setCurrentWidget(lPage);
            return;
        }
    }
}

TfrBaseDB::TfrBaseDB(QWidget* aOwner, TcBaseSession* aSession, TcBaseFrameHandler* aHandler, int aLeftMargin,
                     int aTopMargin, TcVorTransaction& aCT)
    : TfrBase(aOwner, aSession, aHandler, aLeftMargin, aTopMargin), fVorTransaction(aCT) {}

} // namespace vor
