// Lookups between the models. A lookup exists in the conceptual model as a
// rule of Orv$Rule (a value rule "V" lists the allowed values of an attribute
// type; a display rule "D" names the attributes that show a referenced class)
// and in the physical model as a generated cached query of Orv$CachedQuery
// (fixed rows "F", a whole table "C" or "D" for a system table, or a live
// lookup of one key "L"). `TcCachedQuery` mirrors a cached query and
// `TcLookupRule` a rule; each creates or updates its counterpart in the other
// model through the engine's statements. The two are linked by the rule's
// SyncID.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/strings.hpp"

namespace vor {

class TcTransformations;

//! "ORV$VR" or "ORV$DR" + SyncID + "_" + name, cut to 31 characters.
std::string GeneratedLookupIdentifier(bool aValueRule, int32_t aSyncID, const std::string& aName);

class TcCachedQuery {
public:
    //! An object for an existing row; its fixed rows are added with AddFixedRow.
    TcCachedQuery(TcTransformations& aTransformations, int32_t aID, int32_t aSyncID, std::string aIdentifier,
                  std::string aType, std::string aSQL, int32_t aDisplayLength);

    //! A new display lookup of a table in the physical model.
    static std::unique_ptr<TcCachedQuery> CreateDisplayRuleInCSM(TcTransformations& aTransformations,
                                                                 const std::string& aTableIdentifier,
                                                                 const std::string& aPrimaryKeyIdentifier,
                                                                 const TStringList& aAlternateKeyColumns,
                                                                 bool aIsLookup, bool aIsSystem);
    //! A new fixed-row lookup of a domain's value list.
    static std::unique_ptr<TcCachedQuery> CreateValueRuleInCSM(TcTransformations& aTransformations,
                                                               const std::string& aDomainIdentifier,
                                                               const std::string& aValueRuleSQL,
                                                               bool aIsSystem, int32_t aDisplayLength);
    void UpdateDisplayRuleInCSM(const std::string& aTableIdentifier, const std::string& aPrimaryKeyIdentifier,
                                const TStringList& aAlternateKeyColumns, bool aIsLookup, bool aIsSystem);
    void UpdateValueRuleInCSM(const std::string& aIdentifier, const std::string& aValueRuleSQL);
    void DeleteFromCSM();

    void AddFixedRow(const std::string& aKeyValue, const std::string& aDisplayValue);
    void ClearFixedRows();
    void Mark() noexcept { fMarked = true; }

    int32_t ID() const noexcept { return fID; }
    int32_t SyncID() const noexcept { return fSyncID; }
    const std::string& Identifier() const noexcept { return fIdentifier; }
    const std::string& Type() const noexcept { return fType; }
    const std::string& SQL() const noexcept { return fSQL; }
    int32_t DisplayLength() const noexcept { return fDisplayLength; }
    const TStringList& KeyValues() const noexcept { return fKeyValues; }
    const TStringList& DisplayValues() const noexcept { return fDisplayValues; }
    bool Marked() const noexcept { return fMarked; }

private:
    friend class TcLookupRule;
    //! Inserts the row (ID from gOrv$CachedQuery) and returns its ID.
    static int32_t Insert(TcTransformations& aTransformations, int32_t aSyncID,
                          const std::string& aIdentifier, bool aIsSystem, const std::string& aType,
                          int32_t aDisplayLength, const std::string& aSQL);
    void UpdateRow();
    void InsertFixedRows();

    TcTransformations& fTransformations;
    int32_t fID, fSyncID;
    std::string fIdentifier, fType, fSQL;
    TStringList fKeyValues, fDisplayValues;
    bool fMarked = false;
    int32_t fDisplayLength;
};

class TcLookupRule {
public:
    //! Type "V" maps to cached-query type "F", "D" to "L"; any other raises
    //! the developer error "Unsupported LookupRule Type.".
    TcLookupRule(TcTransformations& aTransformations, int32_t aID, int32_t aSyncID, std::string aIdentifier,
                 const std::string& aType, int32_t aDisplayLength);

    void AddValuePair(const std::string& aKeyValue, const std::string& aDisplayValue);
    void AddAttribute(const std::string& aIdentifier, int32_t aDisplayLength);
    //! A display rule's cached-query type, query and display length.
    void DeriveTypeAndSQL(bool aIsLookup, bool aIsSystem, const std::string& aTableIdentifier,
                          const std::string& aPrimaryKeyIdentifier);
    std::unique_ptr<TcCachedQuery> CreateInCSM(const std::string& aIdentifier, bool aIsSystem);
    void CreateInCSM_FixedRows(TcCachedQuery& aCachedQuery);
    void UpdateInCSM(TcCachedQuery& aCachedQuery, const std::string& aIdentifier);
    //! A new value rule in the conceptual model from a physical lookup.
    static std::unique_ptr<TcLookupRule> CreateInPIM(TcTransformations& aTransformations,
                                                     const TcCachedQuery& aCachedQuery, bool aIsSystem);
    void UpdateInPIM(const TcCachedQuery& aCachedQuery);
    void DeleteFromPIM();
    void Mark() noexcept { fMarked = true; }

    int32_t ID() const noexcept { return fID; }
    int32_t SyncID() const noexcept { return fSyncID; }
    const std::string& Identifier() const noexcept { return fIdentifier; }
    const std::string& Type() const noexcept { return fType; }
    const std::string& CachedQueryType() const noexcept { return fCachedQueryType; }
    const std::string& SQL() const noexcept { return fSQL; }
    int32_t DisplayLength() const noexcept { return fDisplayLength; }
    const TStringList& KeyValues() const noexcept { return fKeyValues; }
    bool Marked() const noexcept { return fMarked; }

private:
    std::string GeneratedIdentifier(const std::string& aName) const;
    void InsertRuleValues(const TcCachedQuery& aCachedQuery);

    TcTransformations& fTransformations;
    int32_t fID, fSyncID;
    std::string fIdentifier, fType, fSQL, fCachedQueryType;
    int32_t fDisplayLength;
    TStringList fKeyValues, fDisplayValues;
    TStringList fAttributeIdentifiers; //!< objects: display lengths
    bool fMarked = false;
};

//! The generated cached queries (with their fixed rows) under their SyncID,
//! read on the engine's reading transaction; aCondition is added to the
//! WHERE clause of the queries (alias CC), e.g. " AND CC.Orv$CachedQueryType = 'F'".
std::map<int32_t, std::unique_ptr<TcCachedQuery>> LoadGeneratedLookups(TcTransformations& aTransformations,
                                                                       const std::string& aCondition = {});
//! The value and display rules of model 1 (with their values and attributes)
//! under their SyncID; aCondition is added to the WHERE clause (alias R).
//! aOnRule is told of each rule with the number of values or attributes
//! it got and the name of the class it serves.
std::map<int32_t, std::unique_ptr<TcLookupRule>> LoadLookupRules(
    TcTransformations& aTransformations, const std::string& aCondition = {},
    const std::function<void(const TcLookupRule&, int aCount, const std::string& aClassName)>& aOnRule = {});

} // namespace vor
