/*
 * Holds the handlers that run when a system table record is validated, changed, scrolled to,
 * posted or deleted. Each rule set adds lambdas to its dataset's rules, or named actions to the
 * rules it is given, and these use the rule set's session and transaction at the moment they fire.
 * Handlers before a post can refuse the record or fill derived fields that go along with it, while
 * those after a post or delete bring the logged-in user's permissions up to date. One function at
 * the end ties the classes to their identifiers.
 */
#include "desktop/session/system_table_rules.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "db/dataset/fields.hpp"
#include "db/query.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/session/cached_query_rules.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/constraint_code.hpp"
#include "platform/session/base_device.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/workflow_engine.hpp"
#include "transform/text_builders.hpp"

namespace vor {

namespace {

// The engine belongs to the session, so it is pointed at the caller's transaction on every use;
// otherwise it would go on with the one set before. A session without an engine, or with one of
// another class, ends in the internal error.
TcWorkflowEngine& EngineOn(TcBaseSession& aSession, TcVorTransaction* aCT) {
    auto* engine = dynamic_cast<TcWorkflowEngine*>(aSession.WorkflowEngine());
    if (!engine) RaiseInternalError("TcrdsOrv_AC_Node.Engine", "The session has no workflow engine.");
    engine->SetCT(aCT);
    return *engine;
}

//! The meta version from which rules keep their derived SQL.
constexpr int32_t kDerivedSQLMetaVersion = 25;

} // namespace

// ---------------------------------------------------------------- workflow nodes

bool TcrdsOrv_AC_Node::IsDecision() const {
    // A missing or null type counts as an ordinary node, so its code is checked and run as plain
    // workflow code.
    const TField* type = FindField("Type_");
    return type && !type->IsNull() && type->AsString() == "4";
}

void TcrdsOrv_AC_Node::RegisterHandlers(TcRules&) {
    TcDatasetRules& rules = Rules();
    // The node type is read when the code is validated, not at registration, so the check follows
    // the type the record has by then.
    rules.Add(crOnValidate, "Code", rpNormal, TcFieldNotifyMethod([this](TField& aField) {
                  CheckWorkflowCode(EngineOn(Session(), CT()), aField.AsString(), IsDecision());
              }));
    // Runs the text now in the field for one case key; cancelling the prompt runs nothing. A
    // decision node also reports the node number its code chose, while other code has no result to
    // show.
    rules.Add(crOnDialogShow, "Code", rpNormal, TcFieldNotifyMethod([this](TField& aField) {
                  std::string key;
                  if (!InputQuery("Code test", "Enter a Case key value", key)) return;
                  TcWorkflowEngine& engine = EngineOn(Session(), CT());
                  if (IsDecision()) {
                      int32_t next = 0;
                      RunWorkflowDecisionCode(engine, aField.AsString(), key, next);
                      Session().ShowMessage(Format("New node: %d", {next}));
                  } else {
                      RunWorkflowCode(engine, aField.AsString(), key);
                  }
              }));
}

// ---------------------------------------------------------------- constraint code

void TcrdsOrv_Constraint::RegisterHandlers(TcRules&) {
    TcDatasetRules& rules = Rules();
    // Reads the message when a handler calls it, so a message edited after registration is the one
    // used; a missing or null field gives an empty text. Each handler keeps its own copy of this
    // lambda.
    auto message = [this] {
        const TField* field = FindField("ConstraintMessage");
        return field && !field->IsNull() ? field->AsString() : std::string();
    };
    rules.Add(crOnValidate, "ConstraintCode", rpNormal, TcFieldNotifyMethod([this, message](TField& aField) {
                  CheckConstraintCode(*CT(), aField.AsString(), message());
              }));
    // The code and its message share this handler, as a change to either one has to mark the
    // cached database as changed.
    const TcFieldNotifyMethod changed = [this](TField&) { Session().CacheDBChanged = true; };
    rules.Add(crOnChange, "ConstraintCode", rpNormal, changed);
    rules.Add(crOnChange, "ConstraintMessage", rpNormal, changed);
    rules.Add(crOnDialogShow, "ConstraintCode", rpNormal,
              TcFieldNotifyMethod([this, message](TField& aField) {
                  TestConstraintCode(*CT(), aField.AsString(), message());
              }));
}

// ---------------------------------------------------------------- permissions

bool TcrdsOrv_DevicePermission::Concerns(int32_t aID) const {
    return aID == Session().Device().ID;
}
// A user can hold several roles, so this asks for membership where the device and user variants
// compare a single ID.
bool TcrdsOrv_RolePermission::Concerns(int32_t aID) const {
    return Session().User().HasRoleID(aID);
}
bool TcrdsOrv_UserRole::Concerns(int32_t aID) const {
    return aID == Session().User().ID;
}

// Looks at the row's value after and before the change, since either can touch the current user.
// If user 7 is logged in and a row moves from user 7 to user 9, the current value 9 does not match
// but the old value 7 does, so the permissions are read again. Two matches still cause one reload.
void TcrdsOrv_Permission::Reload(bool aWithCurrentValue) {
    bool concerns = false;
    auto test = [&](const std::string& aText) {
        // Empty text or text that is not a number names nobody and leaves the result as it was.
        int64_t id = 0;
        if (!aText.empty() && TryStrToInt64(aText, id) && Concerns(static_cast<int32_t>(id))) concerns = true;
    };
    if (aWithCurrentValue)
        if (const TField* field = FindField(Column()); field && !field->IsNull()) test(field->AsString());
    // Two things can be absent here: the column among the old values, and the value itself when it
    // was null.
    if (const auto* old = MetaDataset()->OldFieldValues().FieldByName(Column()); old && old->has_value())
        test(**old);
    if (concerns) Session().User().InitializeRolesAndPermissions(*CT());
}

// Subclasses supply only the column and the test. Both handlers run after the change, because
// Reload reads the permissions back through the transaction. After a delete only the old value
// identifies the row, hence the false.
void TcrdsOrv_Permission::RegisterHandlers(TcRules&) {
    Rules().Add(drAfterPost, rpNormal, TcEmptyMethod([this] { Reload(true); }));
    Rules().Add(drAfterDelete, rpNormal, TcEmptyMethod([this] { Reload(false); }));
}

// ---------------------------------------------------------------- process flow

void TcrdsOrv_ProcessFlow::UpdateStates() {
    // Should setting a state raise a change on one of the two fields, the nested call stops here
    // instead of recursing.
    if (fInHandler) return;
    fInHandler = true;
    try {
        // Each field's state hangs on the other being empty: with a target process filled in, the
        // description gets false, and with both empty both get true.
        SetFieldState("Orv$ToProcess", IsEmpty("ToDescription"), frsOptional);
        SetFieldState("ToDescription", IsEmpty("Orv$ToProcess"), frsOptional);
    } catch (...) {
        // Without this reset an exception would leave the flag set and block every later update.
        fInHandler = false;
        throw;
    }
    fInHandler = false;
}

void TcrdsOrv_ProcessFlow::RegisterHandlers(TcRules&) {
    TcDatasetRules& rules = Rules();
    // A record needs at least one of the three values; the error is attached to the condition
    // field whichever of them the user meant to fill.
    rules.Add(drBeforePost, rpNormal, TcEmptyMethod([this] {
                  const TField& condition = FieldByName("Condition");
                  if (condition.IsNull() && FieldByName("Orv$ToProcess").IsNull() &&
                      FieldByName("ToDescription").IsNull())
                      FieldError("Condition", "One of the fields must have a value.");
              }));
    // The states belong to the current record, so they are worked out again after each move as
    // well as after each edit.
    rules.Add(drAfterScroll, rpNormal, TcEmptyMethod([this] { UpdateStates(); }));
    const TcFieldNotifyMethod changed = [this](TField&) { UpdateStates(); };
    rules.Add(crOnChange, "Orv$ToProcess", rpNormal, changed);
    rules.Add(crOnChange, "ToDescription", rpNormal, changed);
}

// ---------------------------------------------------------------- roles and rules

void TcrdsOrv_Role::RegisterHandlers(TcRules&) {
    Rules().Add(drOnNewRecord, rpNormal, TcEmptyMethod([this] {
                    // With 7 as the highest rank the new role gets 8. On a table without rows the
                    // query yields NULL, and a result of 0 becomes rank 1.
                    const int32_t rank = CT()->GetDBInt("SELECT Max(Rank)+1 FROM Orv$Role");
                    FieldByName("Rank").SetAsInteger(rank == 0 ? 1 : rank);
                }));
}

void TcrdsOrv_RuleImplementation::RegisterHandlers(TcRules& aRules) {
    // Named actions go into the rules passed in, unlike the record handlers, which go into the
    // dataset's own Rules().
    aRules.Add(rAction, "Open ScriptEditor", rpNormal, TcEmptyMethod([this] {
                   if (KeyValue().empty()) RaiseUserError("No implementation selected.");
                   // the interface browser shows or says that it is missing; finding the
                   // view's node and opening its editor follows with the browser
                   auto* library = dynamic_cast<TcRules*>(Session().Rules());
                   if (!library) RaiseUserErrorFmt("Action %s not defined", {"INTERFACEBROWSER"});
                   library->ExecuteAction("INTERFACEBROWSER");
               }));
}

void TcrdsOrv_Rule::RegisterHandlers(TcRules&) {
    Rules().Add(drBeforePost, rpNormal, TcEmptyMethod([this] {
                    // Version 25 itself still returns here, so the derived text is filled only
                    // above it.
                    if (Session().MetaVersion() <= kDerivedSQLMetaVersion) return;
                    TField* type = FindField("TYPE_");
                    TField* sql = FindField("SQL");
                    TField* derived = FindField("SQL_Derived");
                    // Other rule types, and datasets that lack one of the three fields, are posted
                    // with the derived text untouched.
                    if (!type || !sql || !derived || type->AsString() != "R") return;
                    derived->SetAsString(DeriveRuleSQL(sql->AsString(), Session().DB()));
                }));
}

void TcrdsOrv_RuleDatabaseTrigger::RegisterHandlers(TcRules&) {
    Rules().Add(drBeforePost, rpNormal, TcEmptyMethod([this] {
                    // The same version limit as for rules, but without a type test: each trigger
                    // row that has both fields gets its text converted.
                    if (Session().MetaVersion() <= kDerivedSQLMetaVersion) return;
                    TField* where = FindField("WhereClause");
                    TField* derived = FindField("WhereClause_Derived");
                    if (!where || !derived) return;
                    derived->SetAsString(ConvertTriggerConditionToText(where->AsString()));
                }));
}

// ---------------------------------------------------------------- the process form

void TcrfoORV_Process::RegisterHandlers(TcRules& aRules) {
    aRules.Add(rAction, "Copy Process", rpNormal, TcEmptyMethod([this] { CopyProcess(); }));
}

void TcrfoORV_Process::CopyProcess() {
    TcMetadataset* process = DatasetByIdentifier("Orv$Process");
    // At the end of the dataset there is no current record to copy from.
    if (!process || process->Eof()) RaiseUserError("No process selected.");
    // The current name is the prompt's starting text, and the answer replaces it in the same
    // variable.
    std::string name = process->FieldByNameAsString("Name");
    if (!InputQuery("Copy Process", "New process:", name)) return;
    static const char* const kCopied[] = {
        "DESCRIPTIONTIMING",       "DESCRIPTIONACTIONS",   "DESCRIPTIONAPPLICATION", "DESCRIPTIONEXCEPTIONS",
        "DESCRIPTIONORGANISATION", "DESCRIPTIONTECHNICAL", "DESCRIPTIONREMARKS"};
    // Both lists grow from the same array, so columns and parameters stay in step: "NAME,
    // DESCRIPTIONTIMING, ..." beside ":NAME, :DESCRIPTIONTIMING, ...". The typed name travels as a
    // parameter and never becomes part of the SQL text.
    std::string columns = "NAME", values = ":NAME";
    for (const char* column : kCopied) {
        columns += std::string(", ") + column;
        values += std::string(", :") + column;
    }
    auto insert = CT()->CreateQry("INSERT INTO Orv$Process (" + columns + ") VALUES (" + values + ")");
    insert->ParamByName("NAME").SetAsString(name);
    for (const char* column : kCopied) {
        const TField& field = process->FieldByName(column);
        // A null description is passed on as null rather than as an empty text.
        if (field.IsNull())
            insert->ParamByName(column).Clear();
        else
            insert->ParamByName(column).SetAsString(field.AsString());
    }
    insert->Execute();
    // The insert goes around the dataset, which has to read its rows again to show the new
    // process.
    process->Refresh();
}

// A rule set class added to this group needs its own line here, under the identifier of its table
// or form.
void RegisterSystemTableRuleSets() {
    RegisterRuleSet("dsOrv$AC_Node", RuleSetClassOf<TcrdsOrv_AC_Node>());
    RegisterRuleSet("dsOrv$Attribute", RuleSetClassOf<TcrdsOrv_Attribute>());
    RegisterRuleSet("dsOrv$Class", RuleSetClassOf<TcrdsOrv_Class>());
    RegisterRuleSet("dsOrv$Column", RuleSetClassOf<TcrdsOrv_Column>());
    RegisterRuleSet("dsOrv$DevicePermission", RuleSetClassOf<TcrdsOrv_DevicePermission>());
    RegisterRuleSet("dsOrv$ProcessFlow", RuleSetClassOf<TcrdsOrv_ProcessFlow>());
    RegisterRuleSet("dsOrv$Role", RuleSetClassOf<TcrdsOrv_Role>());
    RegisterRuleSet("dsOrv$RolePermission", RuleSetClassOf<TcrdsOrv_RolePermission>());
    RegisterRuleSet("dsOrv$RuleImplementation", RuleSetClassOf<TcrdsOrv_RuleImplementation>());
    RegisterRuleSet("dsOrv$UserRole", RuleSetClassOf<TcrdsOrv_UserRole>());
    RegisterRuleSet("dsOrv$UserPermission", RuleSetClassOf<TcrdsOrv_UserPermission>());
    RegisterRuleSet("dsOrv$Rule", RuleSetClassOf<TcrdsOrv_Rule>());
    RegisterRuleSet("dsOrv$RuleDatabaseTrigger", RuleSetClassOf<TcrdsOrv_RuleDatabaseTrigger>());
    RegisterRuleSet("foORV$Process", RuleSetClassOf<TcrfoORV_Process>());
    RegisterCachedQueryRuleSets();
}

} // namespace vor
