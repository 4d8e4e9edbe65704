// The first phase of the physical-model-to-database script: the live
// catalogue (the RDB$ tables) is read into a fresh schema picture. Nothing is
// written here. Every lookup by name is a binary search in the picture's
// sorted lists, so reading is linear in the catalogue apart from those.
#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/schema_picture.hpp"
#include "transform/transformations.hpp"

namespace vor {

namespace {

// Keeps NULL apart from an empty text, so a domain or column without a default or check clause
// stays distinguishable from one with an empty clause.
TNullableText NullableText(const TcQueryField& aField) {
    if (aField.IsNull()) return std::nullopt;
    return aField.AsString();
}

// Catalogue names are stored in fixed-width columns and come back padded with blanks. Untrimmed
// they would miss in the picture's lists, so each name read below passes through here.
std::string Name(const TcQuery& aQuery, const char* aField) {
    return TrimRight(aQuery.FieldByName(aField).AsString());
}

//! The dependency end of a catalogue type and name (and column), created
//! when it is another construct; nullptr when it does not resolve.
TcfsConstruct* ResolveConstruct(TcfsDatabase& aPicture, int32_t aType, const std::string& aName,
                                bool aMustExist, const std::string& aColumnName) {
    // Tables, columns, domains and indexes are only looked up, so they must have been read before;
    // the other kinds have no reading step of their own and enter the picture here on first
    // mention.
    TcfsConstruct* result = nullptr;
    if (aType == cfsTable) {
        TcfsTable* table = aPicture.Tables.Find(aName);
        result = table;
        if (table != nullptr && !aColumnName.empty()) result = table->Columns.Find(aColumnName);
    } else if (aType == cfsDomain) {
        result = aPicture.Domains.Find(aName);
    } else if (aType == cfsIndex) {
        result = aPicture.Indexes.Find(aName);
    } else if (aType >= 1 && aType <= cfsLastOtherConstructType) {
        // Constructs of different types can share a name, so the type is part of the key: type 5
        // with the name CALC is kept as "5-CALC".
        const std::string key = IntToStr(aType) + "-" + aName;
        TcfsOtherConstruct* other = aPicture.OtherConstructs.Find(key);
        if (other == nullptr) {
            other = aPicture.OtherConstructs.Add(std::make_unique<TcfsOtherConstruct>(aType, key, aName));
            // A trigger named "TG" plus a table name is tied to that table, in both directions:
            // TGORDERS belongs to ORDERS. Without a table of that name it stays an ordinary
            // construct.
            if (aType == cfsTrigger && StartsStr("TG", aName)) {
                if (TcfsTable* table = aPicture.Tables.Find(aName.substr(2))) {
                    table->Trigger = other;
                    other->Table = table;
                }
            } else if (aType == cfsGenerator && StartsStr("G", aName)) {
                // The same tie for generators, with the prefix "G": GORDERS belongs to ORDERS.
                if (TcfsTable* table = aPicture.Tables.Find(aName.substr(1))) {
                    table->Generator = other;
                    other->Table = table;
                }
            }
        }
        result = other;
    } else if (aType > cfsLastOtherConstructType) {
        // A type number above the known range stops the run, even when the caller allows an
        // unresolved name.
        RaiseInternalErrorFmt("ResolveConstruct", "Unsupported construct type %d", {aType});
    }
    // With aMustExist false the caller gets nullptr and has to test for it, as ReadCatalogue does
    // for both ends of a dependency.
    if (result == nullptr && aMustExist)
        RaiseInternalErrorFmt(
            "ResolveConstruct", "Could not resolve %s %s",
            {ConstructTypeToStr(aType), aColumnName.empty() ? aName : aName + "." + aColumnName});
    return result;
}

} // namespace

// Reads in the order domains, tables, columns, indexes, foreign keys, dependencies. Each step
// links its rows to objects found by name among those already read, so moving a step forward would
// silently lose links. The caller receives ownership of the picture.
std::unique_ptr<TcfsDatabase> TcTransformations::ReadCatalogue() {
    auto picture = std::make_unique<TcfsDatabase>(*fTAS, *fTAM);
    // From meta version 29 on, the names listed in Orv$TrafoIgnoreRelation are kept out of the
    // picture. Below that the filters are omitted and the table is not queried.
    const bool ignore = fMetaVersion >= 29;
    // The filter is set between the query and its ORDER BY, so each base text must end in a blank
    // and in a place where the filter can follow: most filters go on with AND, the one for the
    // dependencies starts the WHERE itself.
    auto open = [&](const std::string& aBase, const char* aFilter, const char* aOrder) {
        IncQueryCounter();
        return fTAS->ExecQry(aBase + (ignore ? aFilter : "") + "ORDER BY " + aOrder);
    };
    AddToLog("Reading database structure");
    IncIndent();

    // Domains that serve procedure parameters are left out unless a relation's column uses them
    // too.
    AddToLog("Reading domains");
    // a text length counts characters: the byte length of a multi-byte character set is not the declared one
    for (auto q = open(
             "SELECT    RDB$Field_Name SyncIdentifier, RDB$Field_Type Datatype_, "
             "COALESCE(RDB$Character_Length, RDB$Field_Length) Length_, "
             "RDB$Field_Scale Scale_,    RDB$Field_Precision Precision_, RDB$Field_Sub_Type BlobSubtype, "
             "RDB$Default_source DefaultClause,    RDB$Validation_Source ValueRuleSQL, RDB$NULL_FLAG "
             "Required FROM    RDB$Fields WHERE    RDB$System_Flag<>1 AND    (     RDB$Field_Name NOT IN "
             "(SELECT DISTINCT RDB$Field_Source FROM RDB$Procedure_Parameters) OR     RDB$Field_Name IN "
             "(SELECT DISTINCT RDB$Field_Source FROM RDB$Relation_Fields)    ) ",
             "AND RDB$Field_Name NOT IN (SELECT Identifier FROM Orv$TrafoIgnoreRelation) ",
             "   RDB$Field_Name ");
         !q->Eof(); q->Next()) {
        // The length of a VARCHAR(20) in UTF8 arrives as 20, though the catalogue's byte length is
        // 80. Types without a character length, such as integers, fall back to the byte length.
        picture->Domains.Add(std::make_unique<TcfsDomain>(
            Name(*q, "SyncIdentifier"), q->FieldByName("Datatype_").AsInteger(),
            q->FieldByName("Length_").AsInteger(), q->FieldByName("Scale_").AsInteger(),
            q->FieldByName("Precision_").AsInteger(), q->FieldByName("BlobSubtype").AsInteger(),
            NullableText(q->FieldByName("DefaultClause")), NullableText(q->FieldByName("ValueRuleSQL")),
            q->FieldByName("Required").AsInteger() == 1));
    }

    AddToLog("Reading tables");
    // The generator and trigger of a table are found by name, cut to the 31 characters an
    // identifier may have: for a table name of 30 characters, "TG" plus the name makes 32 and
    // loses its last one. The trigger must also sit on the same table. Relations with a view
    // definition are excluded.
    for (auto q = open(
             "SELECT    R.RDB$Relation_Name SyncIdentifier,    G.RDB$Generator_Name GeneratorIdentifier,    "
             "T.RDB$Trigger_Name TriggerIdentifier,    T.RDB$Trigger_Source TriggerSource FROM    "
             "RDB$Relations R    LEFT OUTER JOIN RDB$Generators G ON SUBSTRING('G'||R.RDB$Relation_Name FROM "
             "1 FOR "
             "31)=G.RDB$Generator_Name    LEFT OUTER JOIN RDB$Triggers T ON "
             "SUBSTRING('TG'||R.RDB$Relation_Name FROM 1 FOR "
             "31)=T.RDB$Trigger_Name AND R.RDB$Relation_Name=T.RDB$Relation_Name WHERE    "
             "R.RDB$System_Flag<>1 AND    R.RDB$VIEW_BLR IS NULL ",
             "AND R.RDB$Relation_Name NOT IN (SELECT Identifier FROM Orv$TrafoIgnoreRelation) ",
             "   R.RDB$Relation_Name ");
         !q->Eof(); q->Next()) {
        const std::string name = Name(*q, "SyncIdentifier");
        // The catalogue knows a single name for a table, so it is passed for both name arguments.
        // The trigger source is kept for ValidateTrigger, which judges it at the end.
        picture->Tables.Add(std::make_unique<TcfsTable>(
            name, name, !q->FieldByName("GeneratorIdentifier").IsNull(),
            !q->FieldByName("TriggerIdentifier").IsNull(), Trim(q->FieldByName("TriggerSource").AsString())));
    }

    AddToLog("Reading columns");
    TcfsTable* table = nullptr;
    for (auto q =
             open("SELECT    RDB$Field_Name ColumnSyncIdentifier, RDB$Relation_Name TableSyncIdentifier, "
                  "RDB$Field_Source DomainSyncIdentifier,    RDB$Null_flag Required, RDB$Default_Source "
                  "DefaultClause, RDB$Field_Position FieldPosition FROM    RDB$Relation_Fields WHERE    "
                  "RDB$System_Flag<>1 AND    RDB$VIEW_CONTEXT IS NULL ",
                  "AND RDB$Relation_Name NOT IN (SELECT Identifier FROM Orv$TrafoIgnoreRelation) ",
                  "   RDB$Relation_Name, RDB$Field_Position ");
         !q->Eof(); q->Next()) {
        const std::string tableName = Name(*q, "TableSyncIdentifier");
        // Rows arrive sorted by table, so the search runs once per table and its columns reuse the
        // result. For a relation that was not found, the search is repeated on each row.
        if (table == nullptr || table->SyncIdentifier != tableName) table = picture->Tables.Find(tableName);
        // columns of relations that are not tables read here (views) are skipped
        if (table == nullptr) continue;
        // The domain may be missing, for instance when it is on the ignore list. The column is
        // then still added, with a null domain, and code that uses it must allow for that.
        TcfsDomain* domain = picture->Domains.Find(Name(*q, "DomainSyncIdentifier"));
        const std::string name = Name(*q, "ColumnSyncIdentifier");
        TcfsColumn* column = table->Columns.Add(std::make_unique<TcfsColumn>(
            table, name, name, domain, q->FieldByName("Required").AsInteger() == 1,
            NullableText(q->FieldByName("DefaultClause")), true));
        // Columns serves the search by name, while this list keeps the order of the field
        // positions, which the ORDER BY supplies.
        table->OrderedColumns.push_back(column);
        if (domain != nullptr) domain->Columns.Add(column);
    }

    AddToLog("Reading indexes");
    // Shared by both index queries, so that they leave out the same tables.
    const char* const indexFilter =
        "AND I.RDB$Relation_Name NOT IN (SELECT Identifier FROM Orv$TrafoIgnoreRelation) ";
    // An index behind a constraint goes by the constraint's name, any other by its own. Indexes of
    // foreign keys are left out, as those keys are read in a later step. The IS NULL tests are
    // needed because an index without a constraint has no type, and a comparison with NULL would
    // drop its row.
    for (auto q = open(
             "SELECT    Coalesce(C.RDB$Constraint_Name, I.RDB$Index_Name) IndexSyncIdentifier,    "
             "I.RDB$Relation_Name TableSyncIdentifier,    C.RDB$Constraint_Type Type_,    I.RDB$Unique_Flag "
             "Unique_flag,    I.RDB$Segment_Count Nr_fields, I.RDB$Index_Type IndexType FROM    RDB$Indices "
             "I    "
             "LEFT OUTER JOIN "
             "RDB$Relation_Constraints C ON I.RDB$Index_Name=C.RDB$Index_Name WHERE    "
             "(I.RDB$System_Flag<>1 OR I.RDB$System_Flag IS NULL) AND    (C.RDB$Constraint_Type<>'FOREIGN "
             "KEY' OR C.RDB$Constraint_Type IS NULL) ",
             indexFilter, "   1 ");
         !q->Eof(); q->Next()) {
        TcfsTable* owner = picture->Tables.Find(Name(*q, "TableSyncIdentifier"));
        if (owner == nullptr) continue;
        // The picture owns the index; the table's list only refers to it.
        TcfsIndex* index = picture->Indexes.Add(
            std::make_unique<TcfsIndex>(owner, Name(*q, "IndexSyncIdentifier"), Name(*q, "Type_"),
                                        q->FieldByName("Unique_flag").AsInteger()));
        // the model has no order of an index: the picture keeps it for writing the index again
        index->Descending =
            !q->FieldByName("IndexType").IsNull() && q->FieldByName("IndexType").AsInteger() == 1;
        owner->Indexes.Add(index);
    }
    // A second pass adds the columns. Its name expression and conditions have to match those of
    // the first query, or the search by name would miss indexes that were read there.
    for (auto q = open(
             "SELECT    Coalesce(C.RDB$Constraint_Name, I.RDB$Index_Name) IndexSyncIdentifier,    "
             "I.RDB$Relation_Name TableSyncIdentifier,    IC.RDB$Field_Name ColumnSyncIdentifier FROM    "
             "RDB$Indices I    JOIN RDB$Index_Segments IC ON IC.RDB$Index_Name=I.RDB$Index_Name    LEFT "
             "OUTER JOIN RDB$Relation_Constraints C ON I.RDB$Index_Name=C.RDB$Index_Name WHERE    "
             "(I.RDB$System_Flag<>1 OR I.RDB$System_Flag IS NULL) AND    (C.RDB$Constraint_Type<>'FOREIGN "
             "KEY' OR C.RDB$Constraint_Type IS Null) ",
             indexFilter, "   1, IC.RDB$Field_Position ");
         !q->Eof(); q->Next()) {
        TcfsTable* owner = picture->Tables.Find(Name(*q, "TableSyncIdentifier"));
        if (owner == nullptr) continue;
        TcfsIndex* index = owner->Indexes.Find(Name(*q, "IndexSyncIdentifier"));
        TcfsColumn* column = owner->Columns.Find(Name(*q, "ColumnSyncIdentifier"));
        if (index == nullptr || column == nullptr) continue;
        // The rows come in segment order, so an index on (A, B) stays distinct from one on (B, A).
        index->Columns.push_back(column);
        column->Indexes.Add(index);
        // The primary key column becomes known only here, as the row of the index itself names no
        // columns.
        if (index->Primary) owner->SetPrimaryKeyColumnIdentifier(column->Identifier, false);
    }

    AddToLog("Reading foreign keys");
    // Only keys of a single column are read, because a reference is held by one column and points
    // to one other. The referred table comes from the constraint named in RDB$Const_Name_UQ, the
    // referred column from the index in RDB$Foreign_Key.
    for (
        auto q = open(
            "SELECT    C.RDB$Constraint_Name SyncIdentifier,    I.RDB$Relation_Name BaseTableSyncIdentifier, "
            "   ISB.RDB$Field_Name BaseColumnSyncIdentifier,    C2.RDB$Relation_Name RefTableSyncIdentifier, "
            "   ISR.RDB$Field_Name RefColumnSyncIdentifier, RC.RDB$Update_Rule UpdateRule, "
            "RC.RDB$Delete_Rule DeleteRule FROM    RDB$Indices I    JOIN "
            "RDB$Relation_Constraints C ON I.RDB$Index_Name=C.RDB$Index_Name    JOIN RDB$Index_Segments ISB "
            "ON ISB.RDB$Index_Name=I.RDB$Index_Name    JOIN RDB$Ref_Constraints RC ON "
            "C.RDB$Constraint_Name=RC.RDB$Constraint_Name    JOIN RDB$Relation_Constraints C2 ON "
            "C2.RDB$Constraint_Name=RC.RDB$Const_Name_UQ    JOIN RDB$Index_Segments ISR ON "
            "ISR.RDB$Index_Name=I.RDB$Foreign_Key WHERE    I.RDB$Segment_Count = 1 AND    "
            "(I.RDB$System_Flag<>1 OR I.RDB$System_Flag IS NULL) AND    C.RDB$Constraint_Type='FOREIGN KEY' ",
            "AND I.RDB$Relation_Name NOT IN (SELECT Identifier FROM Orv$TrafoIgnoreRelation) AND "
            "C2.RDB$Relation_Name NOT IN (SELECT Identifier FROM Orv$TrafoIgnoreRelation) ",
            "   C.RDB$Constraint_Name ");
        !q->Eof(); q->Next()) {
        TcfsTable* base = picture->Tables.Find(Name(*q, "BaseTableSyncIdentifier"));
        TcfsTable* referred = picture->Tables.Find(Name(*q, "RefTableSyncIdentifier"));
        // A key is skipped when either end is not in the picture, here for the tables and below
        // for the columns.
        if (base == nullptr || referred == nullptr) continue;
        TcfsColumn* baseColumn = base->Columns.Find(Name(*q, "BaseColumnSyncIdentifier"));
        TcfsColumn* referredColumn = referred->Columns.Find(Name(*q, "RefColumnSyncIdentifier"));
        if (baseColumn == nullptr || referredColumn == nullptr) continue;
        // The link is made on both sides, so a change to the referred column can find the columns
        // that depend on it.
        baseColumn->SetReference(referredColumn, Name(*q, "SyncIdentifier"));
        referredColumn->ReferencingColumns.Add(baseColumn);
        // the key's actions come back with it when it is written again
        for (const auto& [field, clause] :
             {std::pair{"UpdateRule", " ON UPDATE "}, {"DeleteRule", " ON DELETE "}}) {
            const std::string rule = Name(*q, field);
            // RESTRICT is what the catalogue stores when no action was declared, so it adds
            // nothing. An update rule CASCADE with a delete rule SET NULL gives " ON UPDATE
            // CASCADE ON DELETE SET NULL".
            if (!rule.empty() && rule != "RESTRICT") baseColumn->ForeignKeyActions += clause + rule;
        }
    }

    AddToLog("Reading dependencies");
    for (auto q = open(
             "SELECT    D.RDB$Dependent_Name FromSyncIdentifier, D.RDB$Dependent_Type FromType,    "
             "D.RDB$Depended_On_Name ToSyncIdentifier, D.RDB$Field_Name ToColumnSyncIdentifier, "
             "D.RDB$Depended_On_Type ToType FROM    RDB$Dependencies D ",
             "WHERE D.RDB$Dependent_Name NOT IN (SELECT Identifier FROM Orv$TrafoIgnoreRelation)       AND "
             "D.RDB$Depended_On_Name NOT IN (SELECT Identifier FROM Orv$TrafoIgnoreRelation) ",
             "   1, 3, 4 ");
         !q->Eof(); q->Next()) {
        // Resolving has a side effect: a trigger, procedure or similar construct enters the
        // picture here even when the other end is not found and no link is made.
        TcfsConstruct* from = ResolveConstruct(*picture, q->FieldByName("FromType").AsInteger(),
                                               Name(*q, "FromSyncIdentifier"), false, {});
        // With a column name the link goes to the column and not to its table, so a trigger that
        // uses two columns of a table is listed at both.
        TcfsConstruct* to =
            ResolveConstruct(*picture, q->FieldByName("ToType").AsInteger(), Name(*q, "ToSyncIdentifier"),
                             false, Name(*q, "ToColumnSyncIdentifier"));
        auto* dependant = dynamic_cast<TcfsOtherConstruct*>(from);
        // Only dependants of the other kinds are recorded, so a row whose dependant is a table, a
        // domain or an index is passed over. So is a construct that depends on itself, such as a
        // recursive procedure.
        if (dependant == nullptr || to == nullptr || to == from) continue;
        // Several catalogue rows can lead to the same pair; the dependant is listed once.
        if (!to->OtherConstructs.Contains(dependant)) to->OtherConstructs.Add(dependant);
    }

    // Every table is checked and each message logged before the run stops, so the log shows all
    // the triggers to correct and not just the first.
    bool incompatible = false;
    for (const TcfsTable* each : picture->Tables) {
        const std::string message = each->ValidateTrigger();
        if (message.empty()) continue;
        AddToLog(message);
        incompatible = true;
    }
    // Raising here gives up the whole picture, so no script is built on tables whose generator
    // triggers do not fit.
    if (incompatible) RaiseUserError("Cannot continue due to incompatible generator triggers.");
    DecIndent();
    return picture;
}

} // namespace vor
