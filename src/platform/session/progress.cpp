/*
 * Counts nested users of one progress display and forwards its changes to the session's presenter.
 * Captions go through whatever the count is. A derived class can draw differently by overriding
 * the Do methods while the counting stays here.
 */
#include "platform/session/progress.hpp"

#include "core/exceptions.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

void TcProgress::Show() {
    // Counted after DoShow, so a display that throws leaves the count at 0.
    if (fUseCount == 0) DoShow();
    ++fUseCount;
}

bool TcProgress::Hide() {
    --fUseCount;
    if (fUseCount < 0) {
        // Reset before raising, so the next Show starts a fresh display.
        fUseCount = 0;
        RaiseInternalError("TcProgress.Hide", "Progress use counter < 0");
    }
    if (fUseCount == 0) DoHide();
    return fUseCount == 0;
}

void TcProgress::ForceHide() {
    while (fUseCount > 0)
        Hide();
}

void TcProgress::SetState(const std::string& aCaption1, const std::string& aCaption2) {
    DoSetState(aCaption1, aCaption2);
}

void TcProgress::SetSubState(const std::string& aCaption2) {
    DoSetSubState(aCaption2);
}

void TcProgress::DoShow() {
    fSession.Presenter().ProgressShow();
}

void TcProgress::DoHide() {
    fSession.Presenter().ProgressHide();
}

void TcProgress::DoSetState(const std::string& aCaption1, const std::string& aCaption2) {
    fSession.Presenter().ProgressState(aCaption1, aCaption2);
}

void TcProgress::DoSetSubState(const std::string& aCaption2) {
    fSession.Presenter().ProgressSubState(aCaption2);
}

} // namespace vor
