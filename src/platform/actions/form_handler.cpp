#include "platform/actions/form_handler.hpp"

#include "core/strings.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rule_sets.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

TcFormHandler::TcFormHandler(TcBaseSession& aSession, std::unique_ptr<TcViewDef> aViewDef,
                             const TcVariables* aVariables, TcVorTransaction* aCT)
    : TcBaseHandler(aSession, aVariables), fViewDef(std::move(aViewDef)), fCT(aCT) {
    // Until the definition is read: a handler on its own transaction commits.
    SetAutoCommit(!ExternalCT());
}

TcFormHandler::~TcFormHandler() {
    ReleaseRules();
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

void TcFormHandler::RuleSetKind(std::string& aPrefix, std::string& aViewType) const {
    if (dynamic_cast<TcStatusviewDef*>(fViewDef.get())) {
        aPrefix = "sv";
        aViewType = "STAT";
    } else {
        aPrefix = "fo";
        aViewType = "FORM";
    }
}

void TcFormHandler::Open() {
    TcDBFormViewDef* form = DBFormViewDef();
    if (!form) return;
    std::string prefix, viewType;
    RuleSetKind(prefix, viewType);
    if (viewType == "WIZA")
        SetRules(std::make_unique<TcWizardRules>(&ViewCT()));
    else
        SetRules(std::make_unique<TcFormRules>(&ViewCT()));
    TcFormViewRules& rules = Rules();
    // The view's own rule set may be missing; any other one it names must exist.
    for (const auto& entry : form->Rulesets()) {
        const std::string name = Trim(entry.Str);
        if (name.empty() || SameText(name, "none")) continue;
        RuleSetManager().AddRuleSetToRules(Session(), rules, !SameText(name, form->Identifier()), name,
                                           viewType, prefix, nullptr, this);
    }
    rules.RegisterHandlers();
    rules.CallEventHandler(viewType == "WIZA" ? wrBeforeViewDefInit : frBeforeViewDefInit);
    // The definition says whether posts and deletes commit; a handler on a
    // transaction it was given leaves committing to its owner. The datasets
    // made next take the setting.
    SetAutoCommit(form->GetYNAttribute(TcDBFormViewDef::idxAutoCommit) && !ExternalCT());
    // every dataset's Init binds the rule sets its definition names, with this handler
    Init(*form);
    CreateFrameHandlers();
    rules.Init();
    // A wizard never commits on its own while it runs.
    if (viewType == "WIZA") SetAutoCommit(false);
    // The handlers the rule sets registered on the datasets take effect now.
    for (TcMetadataset* mds : Metadatasets())
        if (mds) mds->ActivateRules();
    rules.CallEventHandler(frBeforeDatasetActivate);
    Activate(*form);
    rules.CallEventHandler(frAfterDatasetActivate);
    rules.Activate();
    // What a window does when it is first shown, on the open datasets.
    InitFrameHandlers();
}

} // namespace vor
