// The record rule sets of the system tables: compiled rule sets that the
// rule engine attaches to every metadataset whose main table they are
// registered for ("ds" + table identifier; the process form under
// "foORV$Process"), next to the application's scripted rules. They check
// workflow and constraint code while it is typed, keep the logged-in user's
// roles and permissions current when their rows change, derive the SQL
// texts of rules before they are stored, number new roles and copy a
// process. The cached-query rule sets are in cached_query_rules.
#pragma once

#include "platform/scripts/rule_sets.hpp"

namespace vor {

class TcrdsOrv_AC_Node : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;

private:
    bool IsDecision() const;
};

//! The constraint code of attributes and classes.
class TcrdsOrv_Constraint : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
};
class TcrdsOrv_Attribute : public TcrdsOrv_Constraint {
public:
    using TcrdsOrv_Constraint::TcrdsOrv_Constraint;
};
class TcrdsOrv_Class : public TcrdsOrv_Constraint {
public:
    using TcrdsOrv_Constraint::TcrdsOrv_Constraint;
};

//! Registered without handlers: screens on the table behave as without it.
class TcrdsOrv_Column : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
};

//! A permission row: after a post or delete that concerns the logged-in
//! user (the row's value of aColumn before or after the change), the user's
//! roles and permissions are read again.
class TcrdsOrv_Permission : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;

protected:
    virtual const char* Column() const = 0;
    //! The value names the current user (its device, role or user ID).
    virtual bool Concerns(int32_t aID) const = 0;

private:
    void Reload(bool aWithCurrentValue);
};
class TcrdsOrv_DevicePermission : public TcrdsOrv_Permission {
public:
    using TcrdsOrv_Permission::TcrdsOrv_Permission;

protected:
    const char* Column() const override { return "Orv$Device"; }
    bool Concerns(int32_t aID) const override;
};
class TcrdsOrv_RolePermission : public TcrdsOrv_Permission {
public:
    using TcrdsOrv_Permission::TcrdsOrv_Permission;

protected:
    const char* Column() const override { return "Orv$Role"; }
    bool Concerns(int32_t aID) const override;
};
class TcrdsOrv_UserRole : public TcrdsOrv_Permission {
public:
    using TcrdsOrv_Permission::TcrdsOrv_Permission;

protected:
    const char* Column() const override { return "Orv$User"; }
    bool Concerns(int32_t aID) const override;
};
class TcrdsOrv_UserPermission : public TcrdsOrv_UserRole {
public:
    using TcrdsOrv_UserRole::TcrdsOrv_UserRole;
};

class TcrdsOrv_ProcessFlow : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;

private:
    //! A target process and a target description exclude each other.
    void UpdateStates();
    bool fInHandler = false;
};

class TcrdsOrv_Role : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
};

class TcrdsOrv_RuleImplementation : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
};

class TcrdsOrv_Rule : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
};

class TcrdsOrv_RuleDatabaseTrigger : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
};

class TcrfoORV_Process : public TcFormRuleSet {
public:
    using TcFormRuleSet::TcFormRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
    //! "Copy Process": a new process named as the user answers, with the
    //! current one's descriptions.
    void CopyProcess();
};

//! Registers the rule sets above and the cached-query rule sets.
void RegisterSystemTableRuleSets();

} // namespace vor
