// The rule sets of the lookup queries (`Orv$CachedQuery`) and their fixed
// rows (`Orv$CachedQueryFixedRow`): before a query is stored its SQL is
// checked by its type (prepared, its parameters counted, run); after a post
// or a delete the session's cache database is told: the query's cached
// record is brought up to date in place (and re-fetched on its next use),
// the cache is marked as to be rebuilt, and a query that a screen uses says
// that the cache should be recreated when its structure changed.
#pragma once

#include "platform/scripts/rule_sets.hpp"

namespace vor {

class TcrdsOrv_CachedQuery : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
    //! Raises the user error of the first check that fails.
    void CheckSQL();

private:
    void AfterPost();
    void AfterDelete();
    std::string Statement() const;
};

class TcrdsOrv_CachedQueryFixedRow : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
};

void RegisterCachedQueryRuleSets();

} // namespace vor
