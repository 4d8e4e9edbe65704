/*
 * Stores a lookup in two forms and carries changes between them: a cached query with its fixed
 * rows, and a rule with its values or attributes, paired by sync ID. The load functions read both
 * forms into maps keyed by that ID. TcCachedQuery writes the cached query tables, and TcLookupRule
 * writes either its own rule tables or, through a TcCachedQuery, the cached query tables. The
 * update methods compare with the fields and lists held in memory, not with the database, so these
 * must mirror the stored rows. A display rule needs its attributes added and its SQL derived
 * before it is written as a cached query.
 */
#include "transform/lookups.hpp"

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/text_builders.hpp"
#include "transform/transformations.hpp"

namespace vor {

namespace {

// Compares position by position, so the same values in another order count as different and make
// the callers rewrite the stored rows.
bool SameLists(const TStringList& a, const TStringList& b) {
    if (a.Count() != b.Count()) return false;
    for (int k = 0; k < a.Count(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// A length of 0 or less and an empty SQL text leave their parameter unset. UpdateValueRuleInCSM
// relies on this to write a row without a length.
void SetOptional(TcQuery& aQuery, int32_t aDisplayLength, const std::string& aSQL) {
    if (aDisplayLength > 0) aQuery.ParamByName("DisplayLength").SetAsInteger(aDisplayLength);
    if (!aSQL.empty()) aQuery.ParamByName("Sql").SetAsString(aSQL);
}

} // namespace

// The sync ID stands before the name, so the cut to 31 characters only shortens the name and two
// lookups with different IDs keep different identifiers. A value rule with sync ID 12 and name
// "COLOR" gives "ORV$VR12_COLOR"; with the ID 1234 the first 11 characters are taken and 20 remain
// for the name.
std::string GeneratedLookupIdentifier(bool aValueRule, int32_t aSyncID, const std::string& aName) {
    return (std::string(aValueRule ? "ORV$VR" : "ORV$DR") + IntToStr(aSyncID) + "_" + aName).substr(0, 31);
}

// ---- TcCachedQuery ------------------------------------------------------------------

TcCachedQuery::TcCachedQuery(TcTransformations& aTransformations, int32_t aID, int32_t aSyncID,
                             std::string aIdentifier, std::string aType, std::string aSQL,
                             int32_t aDisplayLength)
    : fTransformations(aTransformations), fID(aID), fSyncID(aSyncID), fIdentifier(std::move(aIdentifier)),
      fType(std::move(aType)), fSQL(std::move(aSQL)), fDisplayLength(aDisplayLength) {}

// Writes only the cached query row and returns its ID. The caller builds the object with that ID
// and adds the fixed rows afterwards, because they refer to it. TcLookupRule::CreateInCSM uses
// this method too.
int32_t TcCachedQuery::Insert(TcTransformations& aTransformations, int32_t aSyncID,
                              const std::string& aIdentifier, bool aIsSystem, const std::string& aType,
                              int32_t aDisplayLength, const std::string& aSQL) {
    // The counter is raised by hand once before each statement run here, so a newly added
    // statement needs its own call.
    aTransformations.IncQueryCounter();
    TcQuery& query = aTransformations.Statement(TTrafoStatement::CSM_CreateCachedQuery);
    query.ParamByName("SyncID").SetAsInteger(aSyncID);
    query.ParamByName("Identifier").SetAsString(aIdentifier);
    query.ParamByName("IsSystem").SetAsString(aIsSystem ? "Y" : "N");
    query.ParamByName("Orv$CachedQueryType").SetAsString(aType);
    SetOptional(query, aDisplayLength, aSQL);
    const auto id = static_cast<int32_t>(query.GetIDAndExecute("gOrv$CachedQuery"));
    aTransformations.SetCacheDirty();
    return id;
}

// Derives type, SQL and display length from the table and its key columns, stores them, and
// returns an object holding the same values, so that a later UpdateDisplayRuleInCSM can tell
// whether anything changed.
std::unique_ptr<TcCachedQuery> TcCachedQuery::CreateDisplayRuleInCSM(TcTransformations& aTransformations,
                                                                     const std::string& aTableIdentifier,
                                                                     const std::string& aPrimaryKeyIdentifier,
                                                                     const TStringList& aAlternateKeyColumns,
                                                                     bool aIsLookup, bool aIsSystem) {
    // Drawn from the rule generator, not the one for cached queries, because
    // TcLookupRule::CreateInPIM later uses this number as the ID of the rule row as well. It is
    // needed first since the identifier contains it.
    const int32_t syncID = aTransformations.NewID("gOrv$Rule");
    const std::string identifier = GeneratedLookupIdentifier(false, syncID, aTableIdentifier);
    const TLookupSQL lookup =
        DeriveLookupSQL(aTableIdentifier, aIsLookup, aIsSystem, aPrimaryKeyIdentifier, aAlternateKeyColumns);
    const int32_t id = Insert(aTransformations, syncID, identifier, aIsSystem, lookup.Type,
                              lookup.DisplayLength, lookup.SQL);
    return std::make_unique<TcCachedQuery>(aTransformations, id, syncID, identifier, lookup.Type, lookup.SQL,
                                           lookup.DisplayLength);
}

// Creates a cached query of type "F" without SQL; its content is the list of values parsed from
// the rule text. Each value serves as both key and display text, so a parsed value "A" becomes the
// pair "A", "A".
std::unique_ptr<TcCachedQuery> TcCachedQuery::CreateValueRuleInCSM(TcTransformations& aTransformations,
                                                                   const std::string& aDomainIdentifier,
                                                                   const std::string& aValueRuleSQL,
                                                                   bool aIsSystem, int32_t aDisplayLength) {
    const int32_t syncID = aTransformations.NewID("gOrv$Rule");
    const std::string identifier = GeneratedLookupIdentifier(true, syncID, aDomainIdentifier);
    const int32_t id = Insert(aTransformations, syncID, identifier, aIsSystem, "F", aDisplayLength, {});
    auto result =
        std::make_unique<TcCachedQuery>(aTransformations, id, syncID, identifier, "F", "", aDisplayLength);
    TStringList values;
    ParseValueListCheck(aValueRuleSQL, values);
    for (const auto& value : values)
        result->AddFixedRow(value.Str, value.Str);
    // Runs after Insert, since every fixed row carries the ID of the cached query row.
    result->InsertFixedRows();
    return result;
}

// Changes memory only; InsertFixedRows does the storing. The two lists are parallel, entry k of
// one belonging to entry k of the other, so they must grow and shrink together.
void TcCachedQuery::AddFixedRow(const std::string& aKeyValue, const std::string& aDisplayValue) {
    fKeyValues.Add(aKeyValue);
    fDisplayValues.Add(aDisplayValue);
}

void TcCachedQuery::ClearFixedRows() {
    fKeyValues.Clear();
    fDisplayValues.Clear();
}

// Inserts every pair held in memory without removing stored ones. A caller that replaces rows must
// delete the old ones first, or they stay beside the new.
void TcCachedQuery::InsertFixedRows() {
    for (int k = 0; k < fKeyValues.Count(); ++k) {
        fTransformations.IncQueryCounter();
        TcQuery& query = fTransformations.Statement(TTrafoStatement::CSM_CreateCachedQueryFixedRow);
        query.ParamByName("Orv$CachedQuery").SetAsInteger(fID);
        query.ParamByName("KeyValue").SetAsString(fKeyValues[k]);
        query.ParamByName("DisplayValue").SetAsString(fDisplayValues[k]);
        query.Execute();
    }
    // Stands outside the loop so that an empty list marks the cache too: UpdateValueRuleInCSM may
    // just have deleted the last rows.
    fTransformations.SetCacheDirty();
}

// Writes the fields as they stand, without comparing. Callers decide whether a write is needed and
// set the fields beforehand.
void TcCachedQuery::UpdateRow() {
    fTransformations.IncQueryCounter();
    TcQuery& query = fTransformations.Statement(TTrafoStatement::CSM_UpdateCachedQuery);
    query.ParamByName("ID").SetAsInteger(fID);
    query.ParamByName("Identifier").SetAsString(fIdentifier);
    query.ParamByName("Orv$CachedQueryType").SetAsString(fType);
    SetOptional(query, fDisplayLength, fSQL);
    query.Execute();
    fTransformations.SetCacheDirty();
}

// The sync ID stays the same, so renaming a table changes only the name part: "ORV$DR7_ORDER" may
// become "ORV$DR7_ORDERS". When neither the identifier nor the derived values differ, no statement
// runs and the cache is not marked.
void TcCachedQuery::UpdateDisplayRuleInCSM(const std::string& aTableIdentifier,
                                           const std::string& aPrimaryKeyIdentifier,
                                           const TStringList& aAlternateKeyColumns, bool aIsLookup,
                                           bool aIsSystem) {
    const std::string identifier = GeneratedLookupIdentifier(false, fSyncID, aTableIdentifier);
    const TLookupSQL lookup =
        DeriveLookupSQL(aTableIdentifier, aIsLookup, aIsSystem, aPrimaryKeyIdentifier, aAlternateKeyColumns);
    if (identifier == fIdentifier && lookup.Type == fType && lookup.SQL == fSQL &&
        lookup.DisplayLength == fDisplayLength)
        return;
    fIdentifier = identifier;
    fType = lookup.Type;
    fSQL = lookup.SQL;
    fDisplayLength = lookup.DisplayLength;
    UpdateRow();
}

// Works in two independent steps, first the row and then its values, so a rename alone leaves the
// fixed rows untouched and a changed value list alone leaves the row untouched.
void TcCachedQuery::UpdateValueRuleInCSM(const std::string& aIdentifier, const std::string& aValueRuleSQL) {
    const std::string identifier = GeneratedLookupIdentifier(true, fSyncID, aIdentifier);
    if (identifier != fIdentifier || fType != "F" || !fSQL.empty()) {
        fIdentifier = identifier;
        fType = "F";
        fSQL.clear();
        // UpdateRow takes the length from the field, so the field is set to 0 for that one call
        // and then restored; the object keeps its length.
        const int32_t displayLength = fDisplayLength;
        fDisplayLength = 0; // left null in the row
        UpdateRow();
        fDisplayLength = displayLength;
    }
    TStringList values;
    ParseValueListCheck(aValueRuleSQL, values);
    // Comparing the keys is enough to decide here, because a rewrite fills keys and display values
    // from the same parsed list.
    if (SameLists(values, fKeyValues)) return;
    fTransformations.IncQueryCounter();
    fTransformations.TAM().ExecSQL("DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery=" +
                                   IntToStr(fID));
    // The lists must be replaced before InsertFixedRows, which reads them, and they then serve as
    // the basis of the next comparison.
    fKeyValues.Assign(values);
    fDisplayValues.Assign(values);
    InsertFixedRows();
}

// Fixed rows go first, so that none is left referring to a deleted cached query. The object keeps
// its ID and lists, but no row stands behind them any more.
void TcCachedQuery::DeleteFromCSM() {
    fTransformations.IncQueryCounter();
    fTransformations.TAM().ExecSQL("DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery=" +
                                   IntToStr(fID));
    fTransformations.IncQueryCounter();
    fTransformations.TAM().ExecSQL("DELETE FROM Orv$CachedQuery WHERE ID=" + IntToStr(fID));
    fTransformations.SetCacheDirty();
}

// ---- TcLookupRule ---------------------------------------------------------------------

TcLookupRule::TcLookupRule(TcTransformations& aTransformations, int32_t aID, int32_t aSyncID,
                           std::string aIdentifier, const std::string& aType, int32_t aDisplayLength)
    : fTransformations(aTransformations), fID(aID), fSyncID(aSyncID), fIdentifier(std::move(aIdentifier)),
      fType(aType), fDisplayLength(aDisplayLength) {
    // Sets the starting cached query type: "V" gives "F" and "D" gives "L". For a display rule
    // DeriveTypeAndSQL may replace it later. Any other type raises an error, so the remaining
    // methods need to tell only "V" from the rest.
    if (aType == "V") {
        fCachedQueryType = "F";
    } else if (aType == "D") {
        fCachedQueryType = "L";
    } else {
        RaiseDeveloperError("Unsupported LookupRule Type.");
    }
}

// Order matters, since UpdateInCSM and UpdateInPIM compare these lists by position.
// LoadLookupRules adds the pairs sorted by key.
void TcLookupRule::AddValuePair(const std::string& aKeyValue, const std::string& aDisplayValue) {
    fKeyValues.Add(aKeyValue);
    fDisplayValues.Add(aDisplayValue);
}

// The display length travels in the object slot of the list entry: a length of 20 is stored as the
// pointer value 20. It is a number, not an address, and must never be dereferenced or freed. The
// step through intptr_t widens it to pointer size.
void TcLookupRule::AddAttribute(const std::string& aIdentifier, int32_t aDisplayLength) {
    fAttributeIdentifiers.AddObject(aIdentifier,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(aDisplayLength)));
}

// Call this after the last AddAttribute and before CreateInCSM or UpdateInCSM, which write the
// type and SQL found here. Until then a display rule has an empty SQL text. Value rules are
// refused because their content is their pairs.
void TcLookupRule::DeriveTypeAndSQL(bool aIsLookup, bool aIsSystem, const std::string& aTableIdentifier,
                                    const std::string& aPrimaryKeyIdentifier) {
    if (fType == "V") RaiseInternalError("TcLookupRule.DeriveTypeAndSQL", "Illegal method invocation.");
    const TLookupSQL lookup =
        DeriveLookupSQL(aTableIdentifier, aIsLookup, aIsSystem, aPrimaryKeyIdentifier, fAttributeIdentifiers);
    fCachedQueryType = lookup.Type;
    fSQL = lookup.SQL;
    fDisplayLength = lookup.DisplayLength;
}

std::string TcLookupRule::GeneratedIdentifier(const std::string& aName) const {
    return GeneratedLookupIdentifier(fType == "V", fSyncID, aName);
}

std::unique_ptr<TcCachedQuery> TcLookupRule::CreateInCSM(const std::string& aIdentifier, bool aIsSystem) {
    const std::string identifier = GeneratedIdentifier(aIdentifier);
    // Replaces any length loaded or derived before. The 0 of a value rule means that Insert sets
    // no length; a display rule gets 20.
    fDisplayLength = fType == "V" ? 0 : 20;
    const int32_t id = TcCachedQuery::Insert(fTransformations, fSyncID, identifier, aIsSystem,
                                             fCachedQueryType, fDisplayLength, fSQL);
    auto result = std::make_unique<TcCachedQuery>(fTransformations, id, fSyncID, identifier, fCachedQueryType,
                                                  fSQL, fDisplayLength);
    // The new object starts without pairs, so a value rule hands over its own once the row and its
    // ID exist.
    if (fType == "V") CreateInCSM_FixedRows(*result);
    return result;
}

// Clears the pairs in memory first so that they are not doubled, but deletes no stored rows: for a
// new cached query there are none, and UpdateInCSM removes them before the call.
void TcLookupRule::CreateInCSM_FixedRows(TcCachedQuery& aCachedQuery) {
    aCachedQuery.ClearFixedRows();
    for (int k = 0; k < fKeyValues.Count(); ++k)
        aCachedQuery.AddFixedRow(fKeyValues[k], fDisplayValues[k]);
    aCachedQuery.InsertFixedRows();
}

// Carries this rule into an existing cached query. The fields are copied before UpdateRow because
// that method writes the cached query's own fields, and the copy makes an unchanged second call
// run no statement for the row.
void TcLookupRule::UpdateInCSM(TcCachedQuery& aCachedQuery, const std::string& aIdentifier) {
    const std::string identifier = GeneratedIdentifier(aIdentifier);
    if (identifier != aCachedQuery.fIdentifier || fCachedQueryType != aCachedQuery.fType ||
        fSQL != aCachedQuery.fSQL || fDisplayLength != aCachedQuery.fDisplayLength) {
        aCachedQuery.fIdentifier = identifier;
        aCachedQuery.fType = fCachedQueryType;
        aCachedQuery.fSQL = fSQL;
        aCachedQuery.fDisplayLength = fDisplayLength;
        aCachedQuery.UpdateRow();
    }
    if (fType != "V") return;
    // Both lists count, as a display text can change while its key stays: going from "1", "Open"
    // to "1", "Closed" must still rewrite the rows.
    if (SameLists(fKeyValues, aCachedQuery.fKeyValues) &&
        SameLists(fDisplayValues, aCachedQuery.fDisplayValues))
        return;
    fTransformations.IncQueryCounter();
    fTransformations.TAM().ExecSQL("DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery=" +
                                   IntToStr(aCachedQuery.fID));
    CreateInCSM_FixedRows(aCachedQuery);
}

// Adds the cached query's pairs as values of this rule, without deleting earlier ones; UpdateInPIM
// does that itself. The lists are copied at the end so that the next comparison finds them equal.
void TcLookupRule::InsertRuleValues(const TcCachedQuery& aCachedQuery) {
    for (int k = 0; k < aCachedQuery.KeyValues().Count(); ++k) {
        fTransformations.IncQueryCounter();
        TcQuery& query = fTransformations.Statement(TTrafoStatement::PIM_CreateRuleValue);
        query.ParamByName("Rule_").SetAsInteger(fID);
        query.ParamByName("KeyValue").SetAsString(aCachedQuery.KeyValues()[k]);
        query.ParamByName("DisplayValue").SetAsString(aCachedQuery.DisplayValues()[k]);
        query.Execute();
    }
    fKeyValues.Assign(aCachedQuery.KeyValues());
    fDisplayValues.Assign(aCachedQuery.DisplayValues());
}

std::unique_ptr<TcLookupRule> TcLookupRule::CreateInPIM(TcTransformations& aTransformations,
                                                        const TcCachedQuery& aCachedQuery, bool aIsSystem) {
    // Checked before any statement runs, so an unsupported type leaves no partial rule behind.
    if (aCachedQuery.Type() != "F" && aCachedQuery.Type() != "L")
        RaiseInternalError("TcLookupRule.CreateInPIM", "Cached query type not supported.");
    // The sync ID is passed twice, as the rule's ID and as its sync ID, so a rule created here has
    // the same number in both columns.
    auto rule = std::make_unique<TcLookupRule>(aTransformations, aCachedQuery.SyncID(), aCachedQuery.SyncID(),
                                               aCachedQuery.Identifier(), "V", aCachedQuery.DisplayLength());
    aTransformations.IncQueryCounter();
    TcQuery& query = aTransformations.Statement(TTrafoStatement::PIM_CreateRule);
    query.ParamByName("ID").SetAsInteger(rule->fID);
    query.ParamByName("SyncID").SetAsInteger(rule->fSyncID);
    query.ParamByName("Model_").SetAsInteger(1);
    query.ParamByName("Type_").SetAsString("V");
    query.ParamByName("IsSystem").SetAsString(aIsSystem ? "Y" : "N");
    query.ParamByName("Identifier").SetAsString(rule->fIdentifier);
    if (rule->fDisplayLength > 0) query.ParamByName("DisplayLength").SetAsInteger(rule->fDisplayLength);
    query.Execute();
    // The rule row must exist by now, since each value refers to it by ID.
    rule->InsertRuleValues(aCachedQuery);
    return rule;
}

// The counterpart of UpdateInCSM: here the cached query is the source and the rule is changed,
// again first the row and then the values, each only when different.
void TcLookupRule::UpdateInPIM(const TcCachedQuery& aCachedQuery) {
    if (aCachedQuery.Type() != fCachedQueryType || aCachedQuery.Identifier() != fIdentifier ||
        aCachedQuery.DisplayLength() != fDisplayLength) {
        // The type is taken over before the test for "V" below, so a rule that becomes a value
        // rule receives its values in the same call.
        fType = TcTransformations::ConvertCachedQueryTypeToLookupruleType(aCachedQuery.Type());
        fCachedQueryType = aCachedQuery.Type();
        fIdentifier = aCachedQuery.Identifier();
        fDisplayLength = aCachedQuery.DisplayLength();
        fTransformations.IncQueryCounter();
        TcQuery& query = fTransformations.Statement(TTrafoStatement::PIM_UpdateRule);
        query.ParamByName("ID").SetAsInteger(aCachedQuery.SyncID());
        query.ParamByName("Type_").SetAsString(fType);
        query.ParamByName("Identifier").SetAsString(fIdentifier);
        if (fDisplayLength > 0) query.ParamByName("DisplayLength").SetAsInteger(fDisplayLength);
        query.Execute();
    }
    if (fType != "V") return;
    if (SameLists(fKeyValues, aCachedQuery.KeyValues()) &&
        SameLists(fDisplayValues, aCachedQuery.DisplayValues()))
        return;
    fTransformations.IncQueryCounter();
    fTransformations.TAM().ExecSQL("DELETE FROM Orv$RuleValue WHERE Rule_=" + IntToStr(fID));
    InsertRuleValues(aCachedQuery);
}

// The order follows the references: classes let go of the rule first, then its attribute links and
// values are deleted, and the rule itself goes last. Each "%d" takes the rule's ID, not its sync
// ID.
void TcLookupRule::DeleteFromPIM() {
    for (const char* sql : {"UPDATE Orv$Class SET ValueRule = NULL WHERE ValueRule=%d",
                            "UPDATE Orv$Class SET DisplayRule = NULL WHERE DisplayRule=%d",
                            "DELETE FROM Orv$RuleAttribute WHERE Rule_=%d",
                            "DELETE FROM Orv$RuleValue WHERE Rule_=%d", "DELETE FROM Orv$Rule WHERE ID=%d"}) {
        fTransformations.IncQueryCounter();
        fTransformations.TAM().ExecSQL(Format(sql, {fID}));
    }
}

// Reads everything with two queries instead of one per lookup, by walking two results sorted by
// sync ID side by side. aCondition is appended to both WHERE clauses, so it must be empty or start
// with " AND", and may refer to the cached query as CC.
std::map<int32_t, std::unique_ptr<TcCachedQuery>> LoadGeneratedLookups(TcTransformations& aTransformations,
                                                                       const std::string& aCondition) {
    std::map<int32_t, std::unique_ptr<TcCachedQuery>> result;
    TcTransaction& ta = aTransformations.TAS();
    aTransformations.IncQueryCounter();
    auto rows =
        ta.ExecQry("SELECT CC.SyncID, FR.KeyValue, FR.DisplayValue FROM Orv$CachedQuery CC JOIN "
                   "Orv$CachedQueryFixedRow FR ON FR.Orv$CachedQuery = CC.ID WHERE CC.IsGenerated = 'Y'" +
                   aCondition + " ORDER BY CC.SyncID, FR.KeyValue");
    aTransformations.IncQueryCounter();
    for (auto q = ta.ExecQry(
             "SELECT CC.ID, CC.SyncID, CC.Identifier, CC.Orv$CachedQueryType, CC.SQL, CC.DisplayLength "
             "FROM Orv$CachedQuery CC WHERE CC.IsGenerated = 'Y' AND CC.SyncID IS NOT NULL" +
             aCondition + " ORDER BY CC.SyncID");
         !q->Eof(); q->Next()) {
        const int32_t syncID = q->Fields(1).AsInteger();
        auto query = std::make_unique<TcCachedQuery>(aTransformations, q->Fields(0).AsInteger(), syncID,
                                                     Trim(q->Fields(2).AsString()),
                                                     Trim(q->Fields(3).AsString()), q->Fields(4).AsString(),
                                                     q->Fields(5).IsNull() ? 0 : q->Fields(5).AsInteger());
        // With fixed rows for the sync IDs 3, 3, 5 and 8 and the current query at 5, this loop
        // skips both 3s, the next one takes the 5 and stops at 8, which waits for a later query.
        // It works only while both results are sorted by sync ID.
        while (!rows->Eof() && rows->Fields(0).AsInteger() < syncID)
            rows->Next();
        // The cursor also moves over the rows of a query that is not of type "F"; they are read
        // and dropped.
        for (; !rows->Eof() && rows->Fields(0).AsInteger() == syncID; rows->Next())
            if (query->Type() == "F")
                query->AddFixedRow(rows->Fields(1).AsString(), rows->Fields(2).AsString());
        result[syncID] = std::move(query);
    }
    return result;
}

// Uses the same side by side walk as LoadGeneratedLookups, but with two detail results, one for
// values and one for attributes. aCondition goes only into the rule query, with R as the rule's
// alias, so the details may include rules that are not loaded. Display rules come back without
// SQL, which DeriveTypeAndSQL must supply.
std::map<int32_t, std::unique_ptr<TcLookupRule>> LoadLookupRules(
    TcTransformations& aTransformations, const std::string& aCondition,
    const std::function<void(const TcLookupRule&, int aCount, const std::string& aClassName)>& aOnRule) {
    std::map<int32_t, std::unique_ptr<TcLookupRule>> result;
    TcTransaction& ta = aTransformations.TAS();
    aTransformations.IncQueryCounter();
    auto values =
        ta.ExecQry("SELECT R.SyncID, V.KeyValue, V.DisplayValue FROM Orv$Rule R JOIN Orv$RuleValue V ON "
                   "V.Rule_ = R.ID WHERE R.Type_ = 'V' ORDER BY R.SyncID, V.KeyValue");
    aTransformations.IncQueryCounter();
    // Sorted by SeqNr within a rule, because the order in which attributes are added is the order
    // DeriveTypeAndSQL passes on.
    auto attributes =
        ta.ExecQry("SELECT R.SyncID, A.Identifier, A.DisplayLength FROM Orv$Rule R JOIN "
                   "Orv$RuleAttribute RA ON RA.Rule_ = R.ID JOIN Orv$Attribute A ON A.ID = RA.Attribute_ "
                   "WHERE R.Type_ = 'D' ORDER BY R.SyncID, RA.SeqNr");
    aTransformations.IncQueryCounter();
    for (auto q = ta.ExecQry(
             "SELECT R.ID, R.SyncID, R.Identifier, R.Type_, R.DisplayLength, (SELECT FIRST 1 C.Name "
             "FROM Orv$Class C WHERE C.ValueRule = R.ID OR C.DisplayRule = R.ID) ClassName FROM "
             "Orv$Rule R WHERE R.Model_ = 1 AND R.Type_ IN ('D', 'V')" +
             aCondition + " ORDER BY R.SyncID");
         !q->Eof(); q->Next()) {
        const int32_t syncID = q->Fields(1).AsInteger();
        const std::string type = Trim(q->Fields(3).AsString());
        auto rule = std::make_unique<TcLookupRule>(aTransformations, q->Fields(0).AsInteger(), syncID,
                                                   Trim(q->Fields(2).AsString()), type,
                                                   q->Fields(4).IsNull() ? 0 : q->Fields(4).AsInteger());
        // Each result holds details of one rule type only, so the other cursor can stay where it
        // is until a rule of its type comes up.
        auto& cursor = type == "V" ? values : attributes;
        while (!cursor->Eof() && cursor->Fields(0).AsInteger() < syncID)
            cursor->Next();
        int count = 0;
        for (; !cursor->Eof() && cursor->Fields(0).AsInteger() == syncID; cursor->Next(), ++count) {
            if (type == "V") {
                rule->AddValuePair(cursor->Fields(1).AsString(), cursor->Fields(2).AsString());
            } else {
                rule->AddAttribute(Trim(cursor->Fields(1).AsString()),
                                   cursor->Fields(2).IsNull() ? 0 : cursor->Fields(2).AsInteger());
            }
        }
        // Called once the details are complete, with their number and the name of one class that
        // uses the rule. It must come before the move below, which leaves the local pointer empty.
        if (aOnRule) aOnRule(*rule, count, q->Fields(5).AsString());
        result[syncID] = std::move(rule);
    }
    return result;
}

} // namespace vor
