// Delete cascades of the conceptual and physical models: a row goes with
// everything that refers to it. References are cleared first, child rows go
// next, the row itself last. Statements run on the engine's own transaction;
// look-ups on the caller's.
#include <algorithm>

#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/transformations.hpp"

namespace vor {

namespace {

// aKept has to be sorted in ascending order, since the ID is found by binary search; null means
// there is no list to update. With {3, 7, 9}, removing 7 leaves {3, 9}, while 8 lands on 9,
// differs and changes nothing.
void RemoveKept(std::vector<int32_t>* aKept, int32_t aID) {
    if (aKept == nullptr) return;
    auto it = std::lower_bound(aKept->begin(), aKept->end(), aID);
    if (it != aKept->end() && *it == aID) aKept->erase(it);
}

} // namespace

// ---- conceptual model ----------------------------------------------------------------

void TcTransformations::DeleteAttributeType(int32_t aClassID, const std::string& aName) {
    AddToLogVerboseFmt("Deleting attribute types %s", {aName});
    Exec("UPDATE Orv$Attribute SET RefersTo = NULL WHERE RefersTo=%d", {aClassID});
    // Rule values and rule attributes are found through Orv$Rule, so both deletes have to run
    // while the rules are still there.
    Exec("DELETE FROM Orv$RuleValue WHERE Rule_ IN (SELECT ID FROM Orv$Rule WHERE Class_=%d)", {aClassID});
    // Class and rule point at each other: ValueRule names a rule, and Class_ in a rule names the
    // class. Clearing ValueRule breaks the circle, so the rules can go before the class.
    Exec("UPDATE Orv$Class SET ValueRule = NULL WHERE ID=%d", {aClassID});
    Exec("DELETE FROM Orv$RuleAttribute WHERE Rule_ IN (SELECT ID FROM Orv$Rule WHERE Class_=%d)",
         {aClassID});
    Exec("DELETE FROM Orv$Rule WHERE Class_=%d", {aClassID});
    Exec("DELETE FROM Orv$Class WHERE ID=%d", {aClassID});
}

void TcTransformations::DeleteClass(int32_t aClassID, int32_t aClassSyncID, const std::string& aName) {
    AddToLogVerboseFmt("Deleting class %s", {aName});
    Exec("DELETE FROM Orv$SubtypeRelation WHERE Subtype_=%d OR Supertype_=%d", {aClassID, aClassID});
    Exec("UPDATE Orv$Class SET SuperType_ = NULL WHERE SuperType_=%d", {aClassID});
    // RefersTo is read together with RefersToType here, so an attribute that holds the same number
    // under another kind keeps its reference.
    Exec("UPDATE Orv$Attribute SET RefersToType = NULL, RefersTo = NULL WHERE RefersToType='C' AND "
         "RefersTo=%d",
         {aClassID});
    // The attributes that go with the class, as a subquery shared by the statements below. It has
    // two placeholders, so each statement built on it passes the class ID twice. It reads
    // Orv$Attribute itself, which is why the attributes are deleted only after the last of those
    // statements.
    const char* const owned = "SELECT ID FROM Orv$Attribute WHERE PartOf=%d OR ImplementedAs=%d";
    Exec(std::string("UPDATE Orv$Attribute SET LinkedAttribute = NULL WHERE LinkedAttribute IN (") + owned +
             ")",
         {aClassID, aClassID});
    Exec(std::string("DELETE FROM Orv$RuleAttribute WHERE Attribute_ IN (") + owned + ")",
         {aClassID, aClassID});
    // rules and classes that name one of those attributes let go of it first
    Exec(std::string("UPDATE Orv$Rule SET Attribute_ = NULL WHERE Attribute_ IN (") + owned + ")",
         {aClassID, aClassID});
    Exec(std::string("UPDATE Orv$Class SET SubtypeAttribute = NULL WHERE SubtypeAttribute IN (") + owned +
             ")",
         {aClassID, aClassID});
    Exec("DELETE FROM Orv$Attribute WHERE PartOf=%d OR ImplementedAs=%d", {aClassID, aClassID});
    // the class's own rule references and the rows of its rules go before the rules
    Exec("UPDATE Orv$Class SET DisplayRule = NULL, ValueRule = NULL WHERE ID=%d", {aClassID});
    // The earlier delete on this table went by attribute; this one goes by rule and also takes
    // rows in which a rule of this class names an attribute of another class.
    Exec("DELETE FROM Orv$RuleAttribute WHERE Rule_ IN (SELECT ID FROM Orv$Rule WHERE Class_=%d)",
         {aClassID});
    Exec("DELETE FROM Orv$RuleValue WHERE Rule_ IN (SELECT ID FROM Orv$Rule WHERE Class_=%d)", {aClassID});
    Exec("DELETE FROM Orv$Rule WHERE Class_=%d", {aClassID});
    DeleteTrafosOfTable(aClassSyncID);
    Exec("DELETE FROM Orv$Class WHERE ID=%d", {aClassID});
}

// Follows the same order as DeleteClass, for one attribute. Rules, classes and linked attributes
// that name it stay and get NULL in its place; its rows in Orv$RuleAttribute are removed.
void TcTransformations::DeleteAttribute(int32_t aAttributeID, const std::string& aName) {
    AddToLogVerboseFmt("Deleting attribute %s", {aName});
    Exec("UPDATE Orv$Attribute SET LinkedAttribute = NULL WHERE LinkedAttribute=%d", {aAttributeID});
    Exec("DELETE FROM Orv$RuleAttribute WHERE Attribute_=%d", {aAttributeID});
    Exec("UPDATE Orv$Rule SET Attribute_ = NULL WHERE Attribute_=%d", {aAttributeID});
    Exec("UPDATE Orv$Class SET SubtypeAttribute = NULL WHERE SubtypeAttribute=%d", {aAttributeID});
    Exec("DELETE FROM Orv$Attribute WHERE ID=%d", {aAttributeID});
}

void TcTransformations::DeleteRule(int32_t aRuleID) {
    // The description is built before the log call is made, so it is asked for only when verbose
    // logging is on, and ahead of the deletes.
    if (VerboseLogging) AddToLogVerboseFmt("Deleting index %s", {DescribeRule(aRuleID)});
    Exec("DELETE FROM Orv$RuleAttribute WHERE Rule_=%d", {aRuleID});
    Exec("DELETE FROM Orv$Rule WHERE ID=%d", {aRuleID});
}

void TcTransformations::DeleteRuleAttribute(int32_t aRuleID, int32_t aRuleAttributeID,
                                            const std::string& aAttributeName) {
    if (VerboseLogging)
        AddToLogVerboseFmt("Deleting rule attribute %s", {DescribeRule(aRuleID) + "." + aAttributeName});
    Exec("DELETE FROM Orv$RuleAttribute WHERE ID=%d", {aRuleAttributeID});
}

// ---- physical model ------------------------------------------------------------------

void TcTransformations::DeleteDomain(int32_t aDomainID, const std::string& aName) {
    AddToLogVerboseFmt("Deleting domain %s", {aName});
    Exec("UPDATE Orv$Column SET Orv$Domain = NULL WHERE Orv$Domain=%d", {aDomainID});
    Exec("DELETE FROM Orv$CustomDomain WHERE ID=%d", {aDomainID});
    Exec("DELETE FROM Orv$Domain WHERE ID=%d", {aDomainID});
    SetCacheDirty();
}

void TcTransformations::DeleteTable(int32_t aTableID, int32_t aClassSyncID, const std::string& aIdentifier) {
    AddToLogVerboseFmt("Deleting table %s", {aIdentifier});
    const char* const filters = "SELECT Orv$Filter FROM Orv$FilterDef WHERE Orv$Table=%d";
    Exec(std::string("DELETE FROM Orv$FilterFilterColumn WHERE Orv$Filter IN (") + filters + ")", {aTableID});
    Exec(std::string("DELETE FROM Orv$FilterResultColumn WHERE Orv$Filter IN (") + filters + ")", {aTableID});
    Exec("DELETE FROM Orv$FilterDef WHERE Orv$Table=%d", {aTableID});
    // The IDs are collected before the first delete. Empty names keep DeleteColumn from logging
    // each column, and null means no list is tracked. A column that already went as the partner of
    // an earlier one simply matches no rows.
    for (int32_t column : IDs("SELECT ID FROM Orv$Column WHERE Orv$Table=%d ORDER BY ID", {aTableID}))
        DeleteColumn(column, {}, nullptr, {});
    for (int32_t index : IDs("SELECT ID FROM Orv$Index WHERE Orv$Table=%d ORDER BY ID", {aTableID}))
        DeleteIndex(index);
    // An index of another table can name this one as its SubtypeTable; it goes entirely, index
    // columns first.
    Exec("DELETE FROM Orv$IndexColumn WHERE Orv$Index IN (SELECT ID FROM Orv$Index WHERE SubtypeTable=%d)",
         {aTableID});
    Exec("DELETE FROM Orv$Index WHERE SubtypeTable=%d", {aTableID});
    Exec("DELETE FROM Orv$CustomTable WHERE ID=%d", {aTableID});
    // the artificial key of the table's class has a domain of its own
    IncQueryCounter();
    std::vector<std::pair<int32_t, std::string>> domains;
    {
        // The trail runs from a GEN.ARTKEY action with this Table.SyncID to the Domain.ID stored
        // under the same action. The stored values are compared as text, hence the cast: domain 42
        // is matched as '42'.
        std::unique_ptr<TcQuery> query =
            fTAS->CreateQry("SELECT D.ID, D.Identifier FROM Orv$TrafoAction TA JOIN Orv$TrafoActionData TS "
                            "ON TS.Action_ = TA.ID AND "
                            "TS.Name = 'Table.SyncID' JOIN Orv$TrafoActionData TD ON TD.Action_ = TA.ID AND "
                            "TD.Name = 'Domain.ID' "
                            "JOIN Orv$Domain D ON CAST(D.ID AS VARCHAR(20)) = TD.Value_ WHERE TA.ActionType "
                            "= 'GEN.ARTKEY' AND "
                            "TS.Value_ = :SyncID");
        query->ParamByName("SyncID").SetAsString(IntToStr(aClassSyncID));
        for (query->Open(); !query->Eof(); query->Next())
            domains.emplace_back(query->Fields(0).AsInteger(), Trim(query->Fields(1).AsString()));
    }
    for (const auto& [id, name] : domains)
        DeleteDomain(id, name);
    DeleteTrafosOfTable(aClassSyncID);
    Exec("DELETE FROM Orv$Table WHERE ID=%d", {aTableID});
    SetCacheDirty();
}

// Deletes a column together with the column it is linked to. aKept, when given, is a sorted list
// that loses both IDs; erasing shifts its elements, so a caller must not hold iterators into it
// across this call. The two names serve the log line, which is left out when both are empty.
void TcTransformations::DeleteColumn(int32_t aColumnID, const std::string& aTableIdentifier,
                                     std::vector<int32_t>* aKept, const std::string& aColumnIdentifier) {
    if (!aTableIdentifier.empty() || !aColumnIdentifier.empty())
        AddToLogVerboseFmt("Deleting column %s", {aTableIdentifier + "." + aColumnIdentifier});
    const std::vector<int32_t> linked =
        IDs("SELECT LinkedColumn FROM Orv$Column WHERE ID=%d AND LinkedColumn IS NOT NULL", {aColumnID});
    if (!linked.empty() && linked.front() > 0) {
        const int32_t partner = linked.front();
        // Either row may point at the other, so both are unlinked in one statement. With 12 linked
        // to 30, the link is gone from both before 30 and then 12 are deleted.
        Exec("UPDATE Orv$Column SET LinkedColumn = NULL WHERE ID=%d OR ID=%d", {partner, aColumnID});
        DeleteTrafosOfColumn(aColumnID);
        // The partner's rows are removed directly and not through DeleteColumn, so a link is
        // followed one step only.
        DeleteColumnRows(partner);
        RemoveKept(aKept, partner);
    }
    DeleteColumnRows(aColumnID);
    RemoveKept(aKept, aColumnID);
    SetCacheDirty();
}

void TcTransformations::DeleteColumnRows(int32_t aColumnID) {
    Exec("UPDATE Orv$Column SET Orv$Index = NULL WHERE ID=%d", {aColumnID});
    Exec("DELETE FROM Orv$FilterFilterColumn WHERE Orv$Column=%d", {aColumnID});
    Exec("DELETE FROM Orv$FilterResultColumn WHERE Orv$Column=%d", {aColumnID});
    // An index does not outlive any of its columns. For an index on columns 5 and 6, deleting 5
    // removes the whole index; column 6 stays, with Orv$Index set to NULL if it pointed there.
    for (int32_t index :
         IDs("SELECT DISTINCT Orv$Index FROM Orv$IndexColumn WHERE Orv$Column=%d ORDER BY 1", {aColumnID})) {
        Exec("UPDATE Orv$Column SET Orv$Index = NULL WHERE Orv$Index=%d", {index});
        Exec("DELETE FROM Orv$IndexColumn WHERE Orv$Index=%d", {index});
        Exec("DELETE FROM Orv$Index WHERE ID=%d", {index});
    }
    // The column can be on the base or the referenced side of a key. Columns point at keys and
    // keys at columns, so the pointers are cleared before the keys go.
    const char* const keys = "SELECT ID FROM Orv$ForeignKey WHERE Orv$BaseColumn=%d OR Orv$RefColumn=%d";
    Exec(std::string("UPDATE Orv$Column SET Orv$ForeignKey = NULL WHERE Orv$ForeignKey IN (") + keys + ")",
         {aColumnID, aColumnID});
    Exec("DELETE FROM Orv$ForeignKey WHERE Orv$BaseColumn=%d OR Orv$RefColumn=%d", {aColumnID, aColumnID});
    Exec("DELETE FROM Orv$CustomColumn WHERE ID=%d", {aColumnID});
    Exec("DELETE FROM Orv$Column WHERE ID=%d", {aColumnID});
}

// DeleteColumn follows LinkedColumn and deletes the other side as well, which is why the link is
// cleared on both rows before the partner is deleted.
void TcTransformations::UnlinkColumns(std::vector<int32_t>* aKept, int32_t aColumnID, int32_t aPartnerID) {
    Exec("UPDATE Orv$Column SET LinkedColumn = NULL WHERE ID=%d OR ID=%d", {aColumnID, aPartnerID});
    DeleteColumn(aPartnerID, {}, aKept, {});
}

void TcTransformations::DeleteIndex(int32_t aIndexID) {
    if (VerboseLogging) AddToLogVerboseFmt("Deleting index %s", {DescribeIndex(aIndexID)});
    Exec("UPDATE Orv$Column SET Orv$Index = NULL WHERE Orv$Index=%d", {aIndexID});
    Exec("DELETE FROM Orv$IndexColumn WHERE Orv$Index=%d", {aIndexID});
    Exec("DELETE FROM Orv$Index WHERE ID=%d", {aIndexID});
    SetCacheDirty();
}

void TcTransformations::DeleteIndexColumn(int32_t aIndexID, int32_t aColumnID,
                                          const std::string& aColumnIdentifier, int32_t aIndexColumnID) {
    if (VerboseLogging)
        AddToLogVerboseFmt("Deleting index column %s", {DescribeIndex(aIndexID) + "." + aColumnIdentifier});
    // The pointer is cleared only if it names this index; one to another index is left alone. The
    // index itself and its other columns stay.
    Exec("UPDATE Orv$Column SET Orv$Index = NULL WHERE ID=%d AND Orv$Index=%d", {aColumnID, aIndexID});
    Exec("DELETE FROM Orv$IndexColumn WHERE ID=%d", {aIndexColumnID});
    SetCacheDirty();
}

void TcTransformations::DeleteForeignKey(int32_t aForeignKeyID, const std::string& aBaseTable,
                                         const std::string& aBaseColumn, const std::string& aRefTable,
                                         const std::string& aRefColumn) {
    AddToLogVerboseFmt("Deleting foreign key %s (%s) -> %s (%s)",
                       {Trim(aBaseTable), Trim(aBaseColumn), Trim(aRefTable), Trim(aRefColumn)});
    Exec("UPDATE Orv$Column SET Orv$ForeignKey = NULL WHERE Orv$ForeignKey=%d", {aForeignKeyID});
    Exec("DELETE FROM Orv$ForeignKey WHERE ID=%d", {aForeignKeyID});
    SetCacheDirty();
}

} // namespace vor
