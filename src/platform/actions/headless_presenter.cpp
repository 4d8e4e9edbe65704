/*
 * Opens each requested form, wizard or status view on a handler paired with a windowless view and
 * keeps the pair in fShown; memo and report requests leave only a kind and an identifier there.
 * Closing goes through the handler's CloseForm, and ReleaseClosed finalises and frees a screen
 * only once its view is marked closing. Clear frees entries without finalising them. The handler
 * is given a raw pointer to its view, so the handler has to be freed first on each path.
 */
#include "platform/actions/headless_presenter.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

// A view with no handler set has nothing to ask and may close.
bool TcHeadlessView::CloseQuery() {
    return !fHandler || fHandler->CallCloseQueryEvents(fHandler->FormCancelled());
}

// Does nothing once the handler reports itself closed, so a repeated call does not run the close
// again. The cancelled state is the one the handler already holds.
void TcHeadlessView::ForceClose() {
    if (!fHandler || fHandler->Closed()) return;
    fHandler->CloseForm(fHandler->FormCancelled(), false);
}

void TcHeadlessView::SetFocussedFrame(IBaseFrame* aFrame, bool aFocusFirstControl) {
    (void)aFrame;
    (void)aFocusFirstControl;
}

TcHeadlessViewPresenter::~TcHeadlessViewPresenter() {
    Clear();
}

void TcHeadlessViewPresenter::Clear() {
    // children first: freeing a silently cancelled child may close its parent
    while (!fShown.empty()) {
        // The entry leaves the list before its handler is freed, so code run by that destruction
        // finds fShown consistent.
        TShown shown = std::move(fShown.back());
        fShown.pop_back();
        shown.Handler.reset();
    }
}

// The class of the definition picks the handler; aKind is only recorded. The returned handler
// lives on the heap, so the reference survives growth of fShown and ends when the screen is
// released or cleared.
TcBaseHandler& TcHeadlessViewPresenter::Present(const char* aKind, std::unique_ptr<TcViewDef> aViewDef,
                                                TcBaseHandler* aParentHandler,
                                                const TResumeEvent& aResumeEvent,
                                                const TcVariables& aVariables, TcVorTransaction* aParentCT,
                                                bool aModal) {
    // Held locally until Open succeeds. If Open throws, Handler is destroyed before View, because
    // members go in reverse order of declaration.
    TShown shown;
    shown.Kind = aKind;
    shown.Identifier = aViewDef->Identifier();
    shown.Modal = aModal;
    shown.View = std::make_unique<TcHeadlessView>(*this);
    if (dynamic_cast<TcWizardDef*>(aViewDef.get()))
        shown.Handler =
            std::make_unique<TcWizardHandler>(fSession, aParentHandler, aParentCT, std::move(aViewDef),
                                              &aVariables, shown.View.get(), aResumeEvent);
    else
        shown.Handler =
            std::make_unique<TcFormHandler>(fSession, aParentHandler, aParentCT, std::move(aViewDef), nullptr,
                                            &aVariables, shown.View.get(), aResumeEvent);
    // Must come before Open: without a handler the view would answer a close query with yes and
    // ignore ForceClose.
    shown.View->SetHandler(shown.Handler.get());
    // Opened before it is listed: a view whose datasets fail to open is not shown.
    shown.Handler->Open();
    fShown.push_back(std::move(shown));
    return *fShown.back().Handler;
}

// Memo and report entries have a null Handler and never match. The pointer leads into fShown, so
// use it before the list changes again.
const TcHeadlessViewPresenter::TShown* TcHeadlessViewPresenter::Find(const TcBaseHandler& aHandler) const {
    for (const TShown& shown : fShown)
        if (shown.Handler.get() == &aHandler) return &shown;
    return nullptr;
}

void TcHeadlessViewPresenter::Close(TcBaseHandler& aHandler, bool aCancelled) {
    aHandler.CloseForm(aCancelled, true);
    ReleaseClosed();
}

// Scans from the newest entry down and starts over after each release, since erasing shifts the
// indexes and freeing a handler may close an older screen. With a parent at 0 and its closing
// child at 1, the first pass frees the child; if that closes the parent, the second pass frees
// entry 0 and the third ends the loop.
void TcHeadlessViewPresenter::ReleaseClosed() {
    for (bool again = true; again;) {
        again = false;
        for (size_t i = fShown.size(); i-- > 0;) {
            // Memo and report entries have no View, so they stay listed until Clear.
            if (!fShown[i].View || !fShown[i].View->Closing()) continue;
            TcBaseHandler* closing = fShown[i].Handler.get();
            closing->Finalize(); // a failed commit leaves the screen shown, its changes kept
            // finalising may have shown the next screen (a workflow resumed): find the entry again
            auto at = std::find_if(fShown.begin(), fShown.end(),
                                   [closing](const TShown& s) { return s.Handler.get() == closing; });
            // Both pointers are taken out before the erase, so the list is already settled when
            // the handler's destructor runs, and the view outlives the handler.
            std::unique_ptr<TcBaseHandler> handler = std::move(at->Handler);
            std::unique_ptr<TcHeadlessView> view = std::move(at->View);
            fShown.erase(at);
            handler.reset();
            again = true;
            break;
        }
    }
}

// A form with a parent handler is listed as modal. A view that fails to open leaves by exception,
// not by a false result.
bool TcHeadlessViewPresenter::DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                                         const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                                         TcVorTransaction* aParentCT) {
    Present("FORM", std::move(aViewDef), aParentHandler, aResumeEvent, aVariables, aParentCT,
            aParentHandler != nullptr);
    return true;
}

bool TcHeadlessViewPresenter::DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                                           const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                                           TcVorTransaction* aParentCT) {
    Present("WIZARD", std::move(aViewDef), aParentHandler, aResumeEvent, aVariables, aParentCT,
            aParentHandler != nullptr);
    return true;
}

// A status view opens on its own: no parent, an empty resume event and not modal.
void TcHeadlessViewPresenter::DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef,
                                               TcBaseHandler* aParentHandler, TcVariables& aVariables,
                                               TcVorTransaction* aParentCT) {
    (void)aParentHandler;
    Present("STATUSVIEW", std::move(aViewDef), nullptr, {}, aVariables, aParentCT);
}

void TcHeadlessViewPresenter::Record(const char* aKind, const std::string& aIdentifier) {
    TShown shown;
    shown.Kind = aKind;
    shown.Identifier = aIdentifier;
    fShown.push_back(std::move(shown));
}

void TcHeadlessViewPresenter::DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset,
                                         TcVorTransaction* aCT, TcBaseHandler* aHandler) {
    (void)aMasterDataset;
    (void)aCT;
    (void)aHandler;
    Record("MEMO", aActionDef.Identifier());
}

void TcHeadlessViewPresenter::DoExecuteReport(TcActionDef& aActionDef, TcVorTransaction* aCT) {
    (void)aCT;
    Record("REPORT", aActionDef.Identifier());
}

void TcHeadlessViewPresenter::DoExecuteLinkedReport(TcActionDef& aActionDef, TcVorTransaction* aCT) {
    (void)aCT;
    Record("REPORT_LINKED", aActionDef.Identifier());
}

} // namespace vor
