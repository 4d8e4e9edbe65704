// A view opened on a session without a window: the loaded definition, the
// variables it was opened with and its metadatasets. The headless presenter
// keeps one per presented view; actions run from it see its definition,
// its variables and its view instance.
#pragma once

#include <memory>

#include "core/variables.hpp"
#include "platform/views/def.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

class TcDBFormViewDef;

class TcFormHandler : public TcViewHandler {
public:
    //! aCT: the transaction the view works in; null for the session's own.
    TcFormHandler(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aViewDef, const TcVariables* aVariables,
                  TcVorTransaction* aCT = nullptr);

    TcViewDef& ViewDef() const noexcept { return *fViewDef; }
    //! The definition as a form or wizard with datasets; null for other views.
    TcDBFormViewDef* DBFormViewDef() const noexcept;
    TcVariables& Variables() noexcept { return fVariables; }
    int ViewInstanceID() const noexcept { return fViewDef->InstanceID(); }
    //! The definition is a form (not a wizard or status view).
    bool IsFormHandler() const noexcept;
    //! A form opened read-only: variable Readonly is "Y" (any case) or the form's ReadOnly holds.
    bool IsReadOnly() const;
    TcVorTransaction& ViewCT() const;

    //! Initialises and activates the view's datasets (those that open with
    //! the view hold their rows).
    void Open();

private:
    std::unique_ptr<TcViewDef> fViewDef;
    TcVariables fVariables;
    TcVorTransaction* fCT;
};

} // namespace vor
