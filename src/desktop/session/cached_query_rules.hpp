// The rule sets of the lookup queries (`Orv$CachedQuery`) and their fixed
// rows (`Orv$CachedQueryFixedRow`): before a query is stored its SQL is
// checked by its type (prepared, its parameters counted, run); after a post
// or a delete the session's running cache database is brought up to date:
// a query no screen uses gets a new record and a new result table (built
// from the query, or from its fixed rows), a query that a screen uses is
// updated in place and says that the cache should be recreated when its
// structure changed, and the tables the query reads are recorded as its
// dependencies. The cache is marked as to be rebuilt either way.
#pragma once

#include "platform/scripts/rule_sets.hpp"

namespace vor {

class TcCacheDB;
class TcmCachedQuery;

class TcrdsOrv_CachedQuery : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
    //! Raises the user error of the first check that fails.
    void CheckSQL();

private:
    void AfterPost();
    void AfterDelete();
    //! The last statement of the SQL text.
    std::string Statement() const;
    //! The record takes the row's values.
    void Fill(TcmCachedQuery& aQuery) const;
    //! The query's result table in the cache database, by its type.
    void BuildResultTable(TcCacheDB& aCache, TcmCachedQuery& aQuery);
    //! The tables the statement reads, recorded for the query of aID.
    void UpdateDependancies(TcCacheDB& aCache, int32_t aID);
};

class TcrdsOrv_CachedQueryFixedRow : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
};

void RegisterCachedQueryRuleSets();

} // namespace vor
