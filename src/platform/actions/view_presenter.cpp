/*
 * Opens each requested form, wizard or status view on a handler of its own and keeps it in fShown,
 * while memo and report requests leave only a record. The show methods differ in the kind they
 * list and in the modal flag, and all lead to Present. The record methods all lead to Record,
 * which starts no editor or report.
 */
#include "platform/actions/view_presenter.hpp"

#include "platform/views/action_defs.hpp"

namespace vor {

// The identifier is read before the definition is moved into the handler. The result is true
// whenever there is one, as a failing Open leaves by exception and its handler is freed with the
// local entry.
bool TcHeadlessViewPresenter::Present(const char* aKind, std::unique_ptr<TcViewDef> aViewDef, bool aModal,
                                      TcVariables& aVariables, TcVorTransaction* aParentCT) {
    TShown shown;
    shown.Kind = aKind;
    shown.Identifier = aViewDef->Identifier();
    shown.Modal = aModal;
    // MakeViewHandler chooses between wizard and form handler from the definition, not from aKind.
    // A null aParentCT puts the view on the session's own transaction.
    shown.Handler = MakeViewHandler(fSession, std::move(aViewDef), &aVariables, aParentCT);
    // Opened before it is listed: a view whose datasets fail to open is not shown.
    shown.Handler->Open();
    fShown.push_back(std::move(shown));
    return true;
}

// Handler stays null, so code walking the list must test it before use.
void TcHeadlessViewPresenter::Record(const char* aKind, const std::string& aIdentifier) {
    TShown shown;
    shown.Kind = aKind;
    shown.Identifier = aIdentifier;
    fShown.push_back(std::move(shown));
}

// The parent handler serves only to set the modal flag; it is not passed on to the new handler.
bool TcHeadlessViewPresenter::DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcFormHandler* aParentHandler,
                                         const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                                         TcVorTransaction* aParentCT) {
    (void)aResumeEvent;
    return Present("FORM", std::move(aViewDef), aParentHandler != nullptr, aVariables, aParentCT);
}

bool TcHeadlessViewPresenter::DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcFormHandler* aParentHandler,
                                           const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                                           TcVorTransaction* aParentCT) {
    (void)aResumeEvent;
    return Present("WIZARD", std::move(aViewDef), aParentHandler != nullptr, aVariables, aParentCT);
}

// Listed as not modal, whether or not a parent is given.
void TcHeadlessViewPresenter::DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef,
                                               TcFormHandler* aParentHandler, TcVariables& aVariables,
                                               TcVorTransaction* aParentCT) {
    (void)aParentHandler;
    Present("STATUSVIEW", std::move(aViewDef), false, aVariables, aParentCT);
}

void TcHeadlessViewPresenter::DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset,
                                         TcVorTransaction* aCT, TcFormHandler* aHandler) {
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
