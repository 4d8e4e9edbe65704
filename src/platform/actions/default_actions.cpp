/*
 * Carries out an action definition: its type text picks whether a named rule runs, a form, wizard
 * or status view opens, a memo or report goes to the presenter, or a workflow resumes.
 * ExecuteDefaultAction first settles what the branches share (key value, refresh flag, logging)
 * and then enters one branch. The view branches gather a set of variables, may take a lock whose
 * ID joins that set, and go through the Show operations, which load a definition and hand it to
 * the presenter. Named actions and workflow steps run inside a helper that can commit or roll
 * back. Errors leave as exceptions, so the order of checks decides what has already happened when
 * one is raised.
 */
#include "platform/actions/default_actions.hpp"

#include <optional>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/permission_expression.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/definition_tables.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/view_loading.hpp"

namespace vor {

namespace {

//! Raises the in-action count for one call.
class TInExecuteAction {
public:
    explicit TInExecuteAction(TcBaseSession& aSession) : fSession(aSession) {
        fSession.SetInExecuteAction(true);
    }
    // Runs on an exception too, so each call with true is matched by one with false, however the
    // action ends.
    ~TInExecuteAction() { fSession.SetInExecuteAction(false); }
    // A copy would call SetInExecuteAction(false) once more than it was called with true.
    TInExecuteAction(const TInExecuteAction&) = delete;
    TInExecuteAction& operator=(const TInExecuteAction&) = delete;

private:
    TcBaseSession& fSession;
};

// A dataset without a main table gives an empty name; the messages built from it then show nothing
// in that place.
std::string TableName(const TcMetadataset& aDataset) {
    return aDataset.MainTable() ? aDataset.MainTable()->Name : std::string();
}

// Callers put no return after this call and rely on it never coming back. Dutch is used for lNL,
// English for every other language.
[[noreturn]] void RaiseNotSelected(TLanguage aLanguage, const std::string& aTableName) {
    RaiseUserErrorFmt(aLanguage == lNL ? "U heeft geen %s geselecteerd" : "You did not select a %s",
                      {aTableName});
}

//! The text of a "Dataset.Field" or "Field" reference of the action; empty
//! when there is no value. With aRequired an empty value raises.
std::string ResolveLinkField(TcBaseSession& aSession, const TcActionDef& aActionDef,
                             const std::string& aLinkField, TcBaseHandler* aHandler,
                             TcMetadataset* aMasterDataset, bool aRequired) {
    std::string datasetPart;
    std::string fieldName = aLinkField;
    // Splits at the first dot: "Orders.CustomerID" gives "Orders" and "CustomerID", while
    // "CustomerID" leaves the dataset part empty and so refers to the master dataset.
    if (const size_t dot = aLinkField.find('.'); dot != std::string::npos) {
        datasetPart = aLinkField.substr(0, dot);
        fieldName = aLinkField.substr(dot + 1);
    }
    TcMetadataset* dataset = aMasterDataset;
    if (!datasetPart.empty()) {
        // A dataset name is looked up in the handler's form definition, and the master dataset is
        // then not consulted at all. Without a handler or a form definition there is nowhere to
        // look, which counts as a mistake of the caller.
        TcDBFormViewDef* form = aHandler ? aHandler->DBFormViewDef() : nullptr;
        if (!form) RaiseDeveloperError("Invalid call to ExecuteAction");
        TcDatasetDef* def = form->FindDatasetDef(datasetPart);
        if (!def || !def->Dataset())
            RaiseDeveloperErrorFmt(
                "Dataset %s references by the LinkField property of action %s is not found.",
                {datasetPart, aActionDef.Identifier()});
        dataset = def->Dataset();
    } else if (!dataset) {
        RaiseDeveloperError("Linkfield cannot be determined without a dataset.");
    }
    const std::string shownDataset = datasetPart.empty() ? TableName(*dataset) : datasetPart;
    // With no record there is no value to read. An active dataset is still checked for the field
    // first, so that a wrong name in the definition is reported as such and not as a missing
    // selection; an inactive one skips that check.
    if (!dataset->Active() || dataset->RecordCount() == 0) {
        if (dataset->Active() && !dataset->FindField(fieldName))
            RaiseDeveloperErrorFmt(
                "Field %s.%s references by the LinkField property of action %s is not found.",
                {shownDataset, fieldName, aActionDef.Identifier()});
        if (aRequired) RaiseNotSelected(aSession.Language(), TableName(*dataset));
        return {};
    }
    TField* field = dataset->FindField(fieldName);
    if (!field)
        RaiseDeveloperErrorFmt("Field %s.%s references by the LinkField property of action %s is not found.",
                               {shownDataset, fieldName, aActionDef.Identifier()});
    std::string value = field->AsString();
    // A null field gets a message naming the column, as the user can fill it in. An empty value
    // that is not null gets the general "did not select" message. When no value is required, the
    // empty text is returned.
    if (value.empty() && aRequired) {
        if (field->IsNull()) {
            const TcColumnInfo* column = dataset->FindColumnByFieldName(fieldName);
            // The field name stands in when the metadata has no column for it or the column has no
            // name.
            const std::string columnName = column && !column->Name.empty() ? column->Name : fieldName;
            RaiseUserErrorFmt(aSession.Language() == lNL ? "Het veld %s van %s is niet ingevuld."
                                                         : "The field %s of %s is not entered.",
                              {columnName, TableName(*dataset)});
        }
        RaiseNotSelected(aSession.Language(), TableName(*dataset));
    }
    return value;
}

void CopyVariables(TcActionDef& aActionDef, const TcVariables* aAdditionalVariables,
                   TcVariables& aVariables) {
    // The action's own variables go in first and the caller's are merged after them. Values the
    // caller of this function computes, such as KeyValue, are set later and so replace either.
    aVariables.AddVariables(aActionDef.Variables());
    if (aAdditionalVariables) aVariables.Merge(*aAdditionalVariables);
}

void SetVariable(TcVariables& aVariables, std::string_view aName, const std::string& aValue) {
    // Overwrites a variable that is already there, so that setting a name does not add a second
    // entry beside the one copied from the definition.
    if (TcVariable* found = aVariables.FindVariable(aName))
        found->SetAsString(aValue);
    else
        aVariables.AddVariable(aName).SetAsString(aValue);
}

//! Commits (or on failure rolls back) the retained transaction of a named
//! action when it has modifications.
template <class F> void RunWithAutoCommit(TcVorTransaction* aCT, bool aAutoCommit, F&& aRun) {
    // Without auto-commit or without a transaction the action simply runs, and its changes stay
    // with whoever owns the transaction.
    if (!aAutoCommit || !aCT) {
        aRun();
        return;
    }
    try {
        aRun();
    } catch (...) {
        // The transaction is examined after the run, so it is the state the action left behind
        // that counts; one without modifications is left alone. The rethrow passes the original
        // error on to the caller.
        if (aCT->HasTA() && aCT->TA().IsDirty()) aCT->RollbackRetaining();
        throw;
    }
    if (aCT->HasTA() && aCT->TA().IsDirty()) aCT->CommitRetaining();
}

} // namespace

TcSessionActions::TcSessionActions(TcBaseSession& aSession, IViewPresenter& aPresenter)
    : fSession(aSession), fPresenter(aPresenter) {
    StartViewDefinitions();
}

TcSessionActions::~TcSessionActions() = default;

// Null both when the session has no rules and when its rules are of another type. It is asked
// again at each call, so rules the session receives later are found without rebuilding this
// object.
TcRules* TcSessionActions::LibraryRules() const {
    return dynamic_cast<TcRules*>(fSession.Rules());
}

// Raises here only when there are no library rules; whether they define the name is left to their
// own ExecuteAction.
void TcSessionActions::ExecuteLibraryAction(const std::string& aAction) {
    TcRules* rules = LibraryRules();
    if (!rules) RaiseDeveloperErrorFmt("Action %s not defined.", {aAction});
    rules->ExecuteAction(aAction);
}

void TcSessionActions::RunNamedAction(TcActionDef& aActionDef, const std::vector<TcRules*>& aRules,
                                      bool aAutoCommitAction) {
    const std::string identifier = aActionDef.Identifier();
    TcRules* runner = nullptr;
    // The first container that defines the action wins and null entries are skipped. The library
    // is tried last: if a form's rules and the library both define "Print", the form's version
    // runs.
    for (TcRules* rules : aRules)
        if (rules && rules->ActionDefined(identifier)) {
            runner = rules;
            break;
        }
    if (!runner)
        if (TcRules* library = LibraryRules(); library && library->ActionDefined(identifier))
            runner = library;
    // Nobody defines it: the action did not run, whether or not the session
    // has library rules yet.
    if (!runner) RaiseDeveloperErrorFmt("Action %s not defined.", {identifier});
    // The transaction that is committed or rolled back is that of the container picked above,
    // which need not be the one passed to ExecuteDefaultAction.
    RunWithAutoCommit(runner->CT(), aAutoCommitAction, [&] { runner->ExecuteAction(identifier); });
}

void TcSessionActions::ResumeWorkflow(TcActionDef& aActionDef, TcVorTransaction* aCT, TcBaseHandler* aHandler,
                                      const std::string& aKeyValue, bool aAutoCommitAction) {
    // The current node comes from the form definition; no handler, an empty attribute or text that
    // is no number all give 0.
    int node = 0;
    if (aHandler) {
        const std::string text =
            aHandler->ViewDefinition().GetStringAttribute(TcFormViewDef::idxWorkflowNode);
        node = text.empty() ? 0 : StrToIntDef(text, 0);
    }
    int nextNode = 0;
    // The next node is treated more strictly than the current one: a missing variable leaves 0,
    // but one that is present and is not a whole number raises.
    if (const TcVariable* next = aActionDef.Variables().FindVariable("WorkflowNode")) {
        const std::string text = Trim(next->AsString());
        if (!TryStrToInt(text, nextNode))
            RaiseDeveloperError(
                "The WorkflowNode of the action should be a the ID of the next node in the workflow.");
    }
    auto* engine = dynamic_cast<IWorkflowResume*>(fSession.WorkflowEngine());
    if (!engine) RaiseDeveloperError("Workflow engine cannot resume a workflow.");
    // Falls back on the session's transaction, so the engine has one to work in and auto-commit
    // applies to that same one.
    TcVorTransaction& ct = aCT ? *aCT : fSession.CT();
    RunWithAutoCommit(&ct, aAutoCommitAction, [&] {
        engine->Resume(ct, node, aKeyValue, nextNode, aHandler ? aHandler->ViewInstanceID() : 0);
    });
}

// The lock is requested for the action identifier and key value together. Its ID travels with the
// view's variables: lock 17 becomes ReleaseLockOnClose = "17". It therefore has to be called
// before the variables are handed to a Show operation, and after the checks that can still refuse
// the view.
void TcSessionActions::Lock(TcActionDef& aActionDef, const std::string& aKeyValue, TcVariables& aVariables) {
    if (!aActionDef.LockKeyValue()) return;
    int64_t lockID = -1;
    std::string lockedBy;
    if (!fSession.RequestLock(aActionDef.Identifier(), aKeyValue, lockID, lockedBy)) {
        // Locks the session grants itself are all held by its own user.
        if (lockedBy.empty()) lockedBy = fSession.CurrentUserName();
        RaiseUserErrorFmt(
            fSession.Language() == lNL
                ? "Het scherm kan niet geopend worden omdat deze gegevens momenteel bewerkt worden "
                  "door %s."
                : "This screen cannot be opened because %s is currently editting the contents of "
                  "this screen.",
            {lockedBy});
    }
    SetVariable(aVariables, "ReleaseLockOnClose", IntToStr(lockID));
}

bool TcSessionActions::ExecuteDefaultAction(TcActionDef& aActionDef, TcVorTransaction* aCT,
                                            TcBaseHandler* aHandler, TcMetadataset* aMasterDataset,
                                            const std::vector<TcRules*>& aRules, bool aAutoCommitAction,
                                            const TcVariables* aAdditionalVariables, bool& aRefresh) {
    // Has to stay a named local: a temporary would be destroyed at the end of this statement,
    // before the action has run.
    TInExecuteAction inAction(fSession);
    bool result = true;
    // Trimmed and in capitals, so " form " in a definition matches "FORM" below.
    const std::string type = UpperCase(Trim(aActionDef.Type_()));
    const std::string identifier = aActionDef.Identifier();

    std::string keyValue;
    // INDICATOR and MEMO may go on without a value: an indicator does not use it, and a memo falls
    // back on the key of the master dataset. Every other type raises here when the linked field is
    // empty.
    if (!aActionDef.LinkField().empty())
        keyValue = ResolveLinkField(fSession, aActionDef, aActionDef.LinkField(), aHandler, aMasterDataset,
                                    type != "INDICATOR" && type != "MEMO");
    const bool readOnlyCaller = aHandler && aHandler->IsReadOnly();
    // A first answer only: the branches for non-modal views and workflows set it back to false. A
    // read-only caller or a read-only action never asks for a refresh.
    aRefresh = aActionDef.Refresh() && !readOnlyCaller && !aActionDef.Readonly();
    if (aActionDef.LockKeyValue() && keyValue.empty())
        RaiseDeveloperError("LockKeyValue called without a keyvalue.");
    // Logged before the action runs, so the entry is requested even for an action that fails
    // later. It goes through the session's transaction, not aCT, with view ID 0 when there is no
    // handler.
    if (aActionDef.LogExecute())
        fSession.CT().Log(aHandler ? aHandler->ViewDefinition().ID() : 0, 0,
                          TcLogItem::TLogItemAction::liaExecute, identifier);
    TcRules* library = LibraryRules();
    // A menu call is recognised by the library rules being the first container given. Modal views
    // are refused for such a call.
    const bool fromMenu = library && !aRules.empty() && aRules.front() == library;

    if (type == "ACTION" || type == "INDICATOR") {
        RunNamedAction(aActionDef, aRules, aAutoCommitAction);
    } else if (type == "MEMO") {
        // An inactive dataset counts as having no key, which ends in the "did not select" message.
        if (keyValue.empty()) {
            if (!aMasterDataset) RaiseDeveloperError(type + " cannot be executed without a dataset.");
            keyValue = aMasterDataset->Active() ? aMasterDataset->KeyValue() : std::string();
            if (keyValue.empty()) RaiseNotSelected(fSession.Language(), TableName(*aMasterDataset));
        }
        // Still needed after the block above: a link field such as "Orders.ID" can yield a key
        // value through the handler's form while no master dataset was given, and the next line
        // dereferences it.
        if (!aMasterDataset) RaiseDeveloperError(type + " cannot be executed without a dataset.");
        fPresenter.DoEditMemo(aActionDef, *aMasterDataset, aCT, aHandler);
    } else if (type == "FORM" || type == "FORM_MODAL" || type == "MODALFORM" || type == "LOOKUPFORM" ||
               type == "LOOKUP") {
        const bool modal = type == "FORM_MODAL" || type == "MODALFORM";
        TcVariables variables;
        CopyVariables(aActionDef, aAdditionalVariables, variables);
        if (!keyValue.empty()) SetVariable(variables, "KeyValue", keyValue);
        if (!aActionDef.DetailLinkField().empty()) {
            const std::string detail = ResolveLinkField(fSession, aActionDef, aActionDef.DetailLinkField(),
                                                        aHandler, aMasterDataset, false);
            // Set even when the detail value is empty, unlike KeyValue, which is left out in that
            // case.
            SetVariable(variables, "DetailKeyValue", detail);
        }
        // Comes down to this: a read-only action always opens the view read-only, while a
        // read-only caller does so only if ReadOnlyIsDefaultValue is set. With a read-only caller
        // and both action flags off, ReadOnly is not touched.
        if ((readOnlyCaller || aActionDef.Readonly()) &&
            (aActionDef.Readonly() || aActionDef.ReadOnlyIsDefaultValue()))
            SetVariable(variables, "ReadOnly", "Y");
        if (modal && fromMenu) RaiseDeveloperError("Cannot show a modal form from a menu.");
        if (type == "LOOKUPFORM" || type == "LOOKUP") SetVariable(variables, "Scripttype", "Lookup");
        TcBaseHandler* parent = aHandler;
        TcVorTransaction* parentCT = aCT;
        // A modal form keeps its parent handler and works in the caller's transaction. Any other
        // form is cut loose from both; it gets the caller's view instance ID in NotifyViewOnClose
        // instead, and no refresh is reported.
        if (modal) {
            SetVariable(variables, "AllowSearch", "N");
        } else {
            aRefresh = false;
            if (aHandler) SetVariable(variables, "NotifyViewOnClose", IntToStr(aHandler->ViewInstanceID()));
            parent = nullptr;
            parentCT = nullptr;
        }
        // An icon already among the copied variables takes precedence over the one of the
        // definition.
        if (!aActionDef.Icon().empty() && !variables.HasVariable("Icon"))
            SetVariable(variables, "Icon", aActionDef.Icon());
        // Taken after the modal check, so a refused form leaves no lock behind, and before
        // ShowForm, which passes the lock ID along in the variables.
        Lock(aActionDef, keyValue, variables);
        result = ShowForm(identifier, parent, nullptr, &variables, parentCT);
    } else if (type == "STATUSVIEW") {
        TcVariables variables;
        CopyVariables(aActionDef, aAdditionalVariables, variables);
        // Opened without a parent handler, yet with the caller's transaction.
        ShowStatusView(identifier, nullptr, &variables, aCT);
    } else if (type == "WIZARD" || type == "WIZARD_MODAL" || type == "MODALWIZARD") {
        // Only three spellings reach this branch, so whatever is not plain WIZARD is modal.
        const bool modal = type != "WIZARD";
        TcVariables variables;
        CopyVariables(aActionDef, aAdditionalVariables, variables);
        if (!keyValue.empty()) {
            SetVariable(variables, "AutoOpen", "Y");
            SetVariable(variables, "KeyValue", keyValue);
        }
        if (modal && fromMenu) RaiseDeveloperError("Cannot show a modal wizard from a menu.");
        if (aHandler) SetVariable(variables, "NotifyViewOnClose", IntToStr(aHandler->ViewInstanceID()));
        TcBaseHandler* parent = aHandler;
        TcVorTransaction* parentCT = aCT;
        // Same split as for forms, except that a modal wizard must have a handler. That is checked
        // before the lock is requested.
        if (!modal) {
            aRefresh = false;
            parent = nullptr;
            parentCT = nullptr;
        } else if (!aHandler) {
            RaiseDeveloperError("Cannot show a wizard modal without a parent handler.");
        }
        Lock(aActionDef, keyValue, variables);
        ShowWizard(identifier, parent, nullptr, &variables, parentCT);
    } else if (type == "REPORT") {
        fPresenter.DoExecuteReport(aActionDef, aCT);
    } else if (type == "REPORT_LINKED") {
        fPresenter.DoExecuteLinkedReport(aActionDef, aCT);
    } else if (type == "RESUMEWORKFLOW") {
        aRefresh = false;
        ResumeWorkflow(aActionDef, aCT, aHandler, keyValue, aAutoCommitAction);
    } else {
        RaiseDeveloperErrorFmt("Unknown action type: %s.", {aActionDef.Type_()});
    }
    return result;
}

std::unique_ptr<TcViewDef> TcSessionActions::LoadView(const std::string& aViewType,
                                                      const std::string& aIdentifier,
                                                      const TcVariables* aVariables) {
    // Made at the first load and then shared by LoadView and ParseView. Either may come first, so
    // both have this test.
    if (!fViewLoader) fViewLoader = std::make_unique<TcSessionViewLoader>(fSession);
    return fViewLoader->Load(aViewType, aIdentifier, aVariables);
}

std::unique_ptr<TcViewDef> TcSessionActions::ParseView(const std::string& aScript,
                                                       const std::string& aIdentifier) {
    if (!fViewLoader) fViewLoader = std::make_unique<TcSessionViewLoader>(fSession);
    return fViewLoader->Parse(aScript, aIdentifier);
}

bool TcSessionActions::ShowFormOrWizard(bool aWizard, const std::string& aIdentifier,
                                        TcBaseHandler* aParentHandler, const TResumeEvent& aResumeEvent,
                                        TcVariables* aVariables, TcVorTransaction* aParentCT) {
    // A resume event is accepted only together with a parent handler. This is tested before the
    // definition is loaded.
    if (aResumeEvent && !aParentHandler)
        RaiseDeveloperError(
            aWizard ? "Cannot show a wizard without a handler (non-showmodal) and an assigned resume "
                      "event."
                    : "Cannot show a form without a handler (non-showmodal) and an assigned resume "
                      "event.");
    std::unique_ptr<TcViewDef> def = LoadView(aWizard ? "WIZA" : "FORM", aIdentifier, aVariables);
    if (!def)
        RaiseDeveloperErrorFmt(aWizard ? "Definition for wizard %s not found."
                                       : "Definition for form %s not found.",
                               {aIdentifier});
    // The presenter takes a reference, so a caller without variables gets an empty set. That set
    // is local and gone once this function returns.
    TcVariables empty;
    TcVariables& variables = aVariables ? *aVariables : empty;
    // Ownership of the definition moves to the presenter; def is empty afterwards.
    return aWizard
               ? fPresenter.DoShowWizard(std::move(def), aParentHandler, aResumeEvent, variables, aParentCT)
               : fPresenter.DoShowForm(std::move(def), aParentHandler, aResumeEvent, variables, aParentCT);
}

bool TcSessionActions::ShowForm(const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                                const TResumeEvent& aResumeEvent, TcVariables* aVariables,
                                TcVorTransaction* aParentCT) {
    return ShowFormOrWizard(false, aIdentifier, aParentHandler, aResumeEvent, aVariables, aParentCT);
}

bool TcSessionActions::ShowWizard(const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                                  const TResumeEvent& aResumeEvent, TcVariables* aVariables,
                                  TcVorTransaction* aParentCT) {
    return ShowFormOrWizard(true, aIdentifier, aParentHandler, aResumeEvent, aVariables, aParentCT);
}

void TcSessionActions::ShowStatusView(const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                                      TcVariables* aVariables, TcVorTransaction* aParentCT) {
    std::unique_ptr<TcViewDef> def = LoadView("STAT", aIdentifier, aVariables);
    if (!def) RaiseDeveloperErrorFmt("Definition for statusview %s not found.", {aIdentifier});
    TcVariables empty;
    fPresenter.DoShowStatusView(std::move(def), aParentHandler, aVariables ? *aVariables : empty, aParentCT);
}

int TcSessionActions::ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                                 const std::vector<std::string>& aButtons) {
    return fSession.Presenter().ShowDialog(aTitle, aQuestion, aButtons);
}

bool TcSessionActions::ShowView(int aID) {
    std::string viewType;
    std::string identifier;
    // Uses the cached view table when there is one and queries the database otherwise. Both paths
    // must yield the same two values, with the type trimmed and in capitals and the identifier as
    // stored, because the choice below compares the type exactly.
    if (TcmTable* views = CachedViews(fSession, "IDENTIFIER")) {
        TcmRecord* record = views->Find(static_cast<int32_t>(aID));
        if (!record) RaiseDeveloperErrorFmt("View definition for view %d not found.", {aID});
        viewType = UpperCase(Trim(RecordText(*record, *views, "ORV$VIEWTYPE")));
        identifier = RecordText(*record, *views, "IDENTIFIER");
    } else {
        std::unique_ptr<TcQuery> query =
            fSession.CT().CreateQry("SELECT Orv$ViewType, Identifier FROM Orv$View WHERE ID = :ID");
        query->ParamByName("ID").SetAsInteger(aID);
        query->Open();
        if (query->Eof()) RaiseDeveloperErrorFmt("View definition for view %d not found.", {aID});
        viewType = UpperCase(Trim(query->Fields(0).AsString()));
        identifier = query->Fields(1).AsString();
    }
    // Opened on its own: no parent, resume event, variables or transaction.
    if (viewType == "FORM") return ShowForm(identifier, nullptr, nullptr, nullptr, nullptr);
    if (viewType == "STAT") {
        ShowStatusView(identifier, nullptr, nullptr, nullptr);
        // ShowStatusView reports no result, so having got this far counts as success.
        return true;
    }
    if (viewType == "WIZA") return ShowWizard(identifier, nullptr, nullptr, nullptr, nullptr);
    // No return follows, so this call must not come back.
    RaiseInternalError("_cBaseSesion.ShowView", "Unsupported view type.");
}

// Bypasses the presenter: the definition goes straight into a handler that the caller owns.
std::unique_ptr<TcFormHandler> TcSessionActions::CreateFormHandler(const std::string& aIdentifier,
                                                                   const TcVariables* aVariables) {
    std::unique_ptr<TcViewDef> def = LoadView("FORM", aIdentifier, aVariables);
    if (!def) RaiseDeveloperErrorFmt("Definition for form %s not found.", {aIdentifier});
    return std::make_unique<TcFormHandler>(fSession, nullptr, nullptr, std::move(def), nullptr, aVariables,
                                           nullptr);
}

} // namespace vor
