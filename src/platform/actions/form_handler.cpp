#include "platform/actions/form_handler.hpp"

#include "core/strings.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

TcFormHandler::TcFormHandler(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aViewDef,
                             const TcVariables* aVariables, TcVorTransaction* aCT)
    : TcViewHandler(aSession), fViewDef(std::move(aViewDef)), fCT(aCT) {
    if (aVariables) fVariables.AddVariables(*aVariables);
}

TcDBFormViewDef* TcFormHandler::DBFormViewDef() const noexcept {
    return dynamic_cast<TcDBFormViewDef*>(fViewDef.get());
}

bool TcFormHandler::IsFormHandler() const noexcept {
    return dynamic_cast<TcFormDef*>(fViewDef.get()) != nullptr &&
           dynamic_cast<TcStatusviewDef*>(fViewDef.get()) == nullptr;
}

bool TcFormHandler::IsReadOnly() const {
    if (!IsFormHandler()) return false;
    if (const TcVariable* readOnly = fVariables.FindVariable("Readonly"))
        if (SameText(readOnly->AsString(), "Y")) return true;
    return fViewDef->GetYNAttribute(TcFormDef::idxReadOnly);
}

TcVorTransaction& TcFormHandler::ViewCT() const {
    return fCT ? *fCT : Session().CT();
}

void TcFormHandler::Open() {
    TcDBFormViewDef* form = DBFormViewDef();
    if (!form) return;
    Init(*form);
    Activate(*form);
}

} // namespace vor
