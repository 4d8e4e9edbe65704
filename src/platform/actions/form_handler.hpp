// A view opened on a session without a window: the loaded definition, the
// variables it was opened with, its metadatasets, its rules container with
// the rule sets of the definition's Rulesets list, and the handlers of its
// frames. The headless presenter keeps one per presented view; actions run
// from it see its definition, its variables and its view instance.
#pragma once

#include <memory>

#include "core/variables.hpp"
#include "platform/rules/base_handler.hpp"
#include "platform/views/def.hpp"

namespace vor {

class TcDBFormViewDef;

class TcFormHandler : public TcBaseHandler {
public:
    //! aCT: the transaction the view works in; null for the session's own.
    TcFormHandler(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aViewDef, const TcVariables* aVariables,
                  TcVorTransaction* aCT = nullptr);
    //! The rules go first: their scripts' DONE still sees the view.
    ~TcFormHandler() override;

    TcViewDef& ViewDef() const noexcept { return *fViewDef; }
    //! The definition as a form or wizard with datasets; null for other views.
    TcDBFormViewDef* DBFormViewDef() const noexcept override;
    using TcBaseHandler::Variables;
    int ViewInstanceID() const noexcept { return fViewDef->InstanceID(); }
    //! The definition is a form (not a wizard or status view).
    bool IsFormHandler() const noexcept;
    //! A form opened read-only: variable Readonly is "Y" (any case) or the form's ReadOnly holds.
    bool IsReadOnly() const;
    TcVorTransaction& ViewCT() const;
    //! The view works on a transaction it was given, not on the session's own.
    bool ExternalCT() const noexcept { return fCT != nullptr; }

    //! Adds the rule sets of the definition's Rulesets list to a new rules
    //! container and registers their handlers, runs BeforeViewDefInit,
    //! takes AutoCommit from the definition (off on a given transaction,
    //! and for a wizard once its rules are initialised),
    //! initialises the datasets (with their own rule sets) and the view,
    //! makes the frame handlers,
    //! initialises the rules and hooks them onto the datasets, and
    //! activates the view between the BeforeDatasetActivate and
    //! AfterDatasetActivate events (the datasets that open with the view
    //! hold their rows).
    virtual void Open();

protected:
    //! The rule-set prefix and view type of the definition: "fo"/"FORM",
    //! "sv"/"STAT" for a status view, "wz"/"WIZA" for a wizard.
    virtual void RuleSetKind(std::string& aPrefix, std::string& aViewType) const;

private:
    std::unique_ptr<TcViewDef> fViewDef;
    TcVorTransaction* fCT;
};

//! The handler for a presented view: a `TcWizardHandler` for a wizard,
//! else a `TcFormHandler`.
std::unique_ptr<TcFormHandler> MakeViewHandler(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aViewDef,
                                               const TcVariables* aVariables,
                                               TcVorTransaction* aCT = nullptr);

} // namespace vor
