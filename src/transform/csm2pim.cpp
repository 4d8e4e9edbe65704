// Physical to conceptual model: attribute types follow the domains, classes
// the tables, attributes the columns, identification, unique and search
// rules the indexes with their columns, and value rules the generated value
// lookups. The physical model is the master; rows meet by SyncID, and a
// conceptual row made here takes the physical row's SyncID as its ID too.
// Artificial keys and supertype copies that the forward direction made on
// its own get no conceptual rows.
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/lookups.hpp"
#include "transform/pim2csm.hpp"
#include "transform/pim2csm_values.hpp"
#include "transform/transformations.hpp"

namespace vor {

using namespace pim2csm;

namespace {

// Null and text that is no number both give 0.
int32_t IntOf(const TNullableText& aValue) {
    return aValue ? StrToIntDef(*aValue, 0) : 0;
}

TNullableText IntOrNull(const TNullableInt& aValue) {
    if (!aValue) return std::nullopt;
    return IntToStr(*aValue);
}

} // namespace

// Runs in stages that build on each other: attribute types and classes come first, since
// attributes find them through their SyncID, then attributes and rules, and last the attributes of
// the rules. The first four stages share one pattern. The conceptual rows are read into a map by
// SyncID, the physical rows are walked and take their partner out of the map, equal rows are left
// alone, others are updated or inserted, and what remains in the map has no physical partner and
// is deleted.
void TcTransformations::Execute_CSM2PIM(bool aSystemOnly) {
    SourceModelName = "CSM";
    TargetModelName = "PIM";
    AddToLog("Reverse engineering the PSM into the PIM");
    IncIndent();
    TcOwnReadsScope ownReads(*this);
    // With neither flag set no filter applies and system and application rows are handled
    // together. The 'N' filter thus takes effect only through ApplicationOnly.
    const bool filtered = aSystemOnly || ApplicationOnly;
    const std::string system = aSystemOnly ? "IsSystem = 'Y' " : "IsSystem = 'N' ";
    // Builds the filter for the end of a query. With ApplicationOnly set, where("T", true) gives "
    // AND T.IsSystem = 'N' ", and an empty alias leaves out the "T.". Conceptual and physical
    // reads of a stage both need it, or rows outside the filter would look like leftovers and be
    // deleted.
    auto where = [&](const char* aAlias, bool aAnd) {
        if (!filtered) return std::string();
        return std::string(aAnd ? " AND " : " WHERE ") + (aAlias[0] != 0 ? std::string(aAlias) + "." : "") +
               system;
    };

    // the generated lookups and the lookup rules
    AddToLog("Caching Rules and Lookups");
    // Lookups and rules are both keyed by SyncID, which is how a generated lookup meets its rule.
    std::map<int32_t, std::unique_ptr<TcCachedQuery>> lookups =
        LoadGeneratedLookups(*this, where("CC", true));
    std::map<int32_t, std::unique_ptr<TcLookupRule>> rules = LoadLookupRules(*this, where("R", true));
    // the lookup rule of a generated lookup, refreshed or (fixed rows) made
    auto ruleOfLookup = [&](const TNullableText& aLookupSyncID, bool aIsSystem) -> TNullableText {
        // Gives the ID of the rule, not its SyncID, or null if there is no lookup, it was not
        // loaded, or it has no rule and is not of type "F". Calling it also has an effect: the
        // rule is refreshed and marked, and unmarked rules are deleted at the end of the run.
        if (!aLookupSyncID) return std::nullopt;
        const int32_t syncID = IntOf(aLookupSyncID);
        auto lookup = lookups.find(syncID);
        if (lookup == lookups.end()) return std::nullopt;
        auto rule = rules.find(syncID);
        if (rule != rules.end()) {
            rule->second->UpdateInPIM(*lookup->second);
        } else if (lookup->second->Type() == "F") {
            // Only lookups of type "F" get a new rule here. For another type without a rule the
            // caller receives null and the attribute type has no value rule.
            rule = rules.emplace(syncID, TcLookupRule::CreateInPIM(*this, *lookup->second, aIsSystem)).first;
        } else {
            return std::nullopt;
        }
        // Without the mark a rule still in use would be removed by the last loop of the method.
        rule->second->Mark();
        return IntToStr(rule->second->ID());
    };
    // the artificial keys and supertype copies of the forward direction
    std::vector<int32_t> artificialDomains, artificialIndexes, artificialTables;
    // A column the forward direction added on its own, with its table and position, so that it can
    // be skipped and the numbers of the columns behind it corrected.
    struct TSpecialColumn {
        int32_t TableSyncID, SeqNr, ColumnID;
    };
    std::vector<TSpecialColumn> specialColumns;
    IncQueryCounter();
    // The actions are stored as name and value pairs. Domains and indexes are recorded by ID but
    // tables by SyncID, so the later tests must pass the matching kind of number.
    for (auto q =
             fTAS->ExecQry("SELECT D.Name, D.Value_ FROM Orv$TrafoAction A JOIN Orv$TrafoActionData D ON "
                           "D.Action_ = A.ID WHERE A.TrafoType = 'PIM2CSM' AND A.ActionType = 'GEN.ARTKEY'");
         !q->Eof(); q->Next()) {
        const std::string name = Trim(q->Fields(0).AsString());
        const int32_t value = StrToIntDef(Trim(q->Fields(1).AsString()), 0);
        if (name == "Domain.ID") artificialDomains.push_back(value);
        if (name == "Index.ID") artificialIndexes.push_back(value);
        if (name == "Table.SyncID") artificialTables.push_back(value);
    }
    // The binary search in contains needs sorted lists.
    for (auto* list : {&artificialDomains, &artificialIndexes, &artificialTables})
        std::sort(list->begin(), list->end());
    auto contains = [](const std::vector<int32_t>& aList, int32_t aValue) {
        return std::binary_search(aList.begin(), aList.end(), aValue);
    };
    IncQueryCounter();
    // The query delivers table SyncID, column ID and SeqNr, while the struct wants SeqNr before
    // the ID; this is why the fields are taken in the order 0, 2, 1.
    for (auto q = fTAS->ExecQry(
             "SELECT T.SyncID, C.ID, C.SeqNr FROM Orv$TrafoAction A JOIN Orv$TrafoActionData AD ON "
             "A.ID = AD.Action_ JOIN Orv$Column C ON AD.Value_ = C.ID JOIN Orv$Table T ON T.ID = "
             "C.Orv$Table WHERE A.TrafoType = 'PIM2CSM' AND A.ActionType IN ('GEN.ARTKEY', "
             "'GEN.SUPCOL') AND AD.Name = 'Column.ID'");
         !q->Eof(); q->Next())
        specialColumns.push_back(
            {q->Fields(0).AsInteger(), q->Fields(2).AsInteger(), q->Fields(1).AsInteger()});
    auto isSpecial = [&](int32_t aColumnID) {
        return std::any_of(specialColumns.begin(), specialColumns.end(),
                           [&](const TSpecialColumn& aColumn) { return aColumn.ColumnID == aColumnID; });
    };
    // Counts the added columns that stand ahead of a position in the same table, which is the gap
    // to close when columns become attributes.
    auto columnsBefore = [&](int32_t aTableSyncID, int32_t aSeqNr) {
        return static_cast<int32_t>(
            std::count_if(specialColumns.begin(), specialColumns.end(), [&](const auto& aColumn) {
                return aColumn.TableSyncID == aTableSyncID && aColumn.SeqNr < aSeqNr;
            }));
    };
    // Gives other rows holding the name a temporary unique one, so that names can be swapped. If A
    // is to become B and B to become A, the row B first gets a GUID, A is written as B, and B's
    // own turn writes A. That turn does come, as the comparison uses the values read before the
    // stage began, where B still differs from what is wanted. aScope is appended to the WHERE
    // clause and must start with AND.
    auto freeName = [&](const std::string& aScope, const std::string& aName, int32_t aExcept,
                        const char* aTable) {
        IncQueryCounter();
        auto q = fTAM->CreateQry(std::string("UPDATE ") + aTable +
                                 " SET Name = :Temporary WHERE Name = :Name AND ID <> "
                                 ":ID" +
                                 aScope);
        q->ParamByName("Temporary").SetAsString(NewGUIDText());
        q->ParamByName("Name").SetAsString(aName);
        q->ParamByName("ID").SetAsInteger(aExcept);
        q->Execute();
    };

    // ---- domains to attribute types
    BeginStage("Synchronizing Domains with Attribute types");
    {
        // Names the same columns as the values built further down, because the rows read here are
        // compared with those values. A column added to one list belongs in the other too.
        const std::vector<std::string> kClass = {
            "Name",          "Identifier",    "IsSystem",      "Datatype_",     "Length_",
            "Scale_",        "Defaultvalue_", "ORW_Indicator", "DisplayLength", "DisplayHeight",
            "DisplayFormat", "EditFormat",    "ValueRule"};
        std::map<int32_t, TPhysicalRow> classes;
        std::vector<TPhysicalRow> unused;
        // Attribute types and classes share the table Orv$Class and are told apart by Type_, 'S'
        // here and 'C' in the next stage.
        ReadPhysicalRows(*this, "SELECT * FROM Orv$Class WHERE Model_ = 1 AND Type_ = 'S'" + where("", true),
                         kClass, classes, unused);
        TcRowWriter writer(*this, "Orv$Class", "gOrv$Class");
        IncQueryCounter();
        // The left join keeps domains without a generated lookup; their LookupSyncID is null and
        // they get no value rule.
        for (auto q = fTAS->ExecQry(
                 "SELECT D.*, CQ.SyncID LookupSyncID FROM Orv$Domain D LEFT JOIN Orv$CachedQuery CQ "
                 "ON CQ.ID = D.Orv$CachedQuery AND CQ.IsGenerated = 'Y' WHERE D.SyncID IS NOT NULL" +
                 where("D", true) + " ORDER BY D.SyncID");
             !q->Eof(); q->Next()) {
            const int32_t syncID = q->FieldByName("SyncID").AsInteger();
            // The row is skipped before the map is touched, so a conceptual row with this SyncID
            // counts as a leftover and is deleted.
            if (contains(artificialDomains, q->FieldByName("ID").AsInteger())) continue;
            const auto codes = ConvertDomainToClassCodes(Trim(q->FieldByName("Required").AsString()),
                                                         Trim(q->FieldByName("RequiredWarning").AsString()),
                                                         Trim(q->FieldByName("Datatype").AsString()));
            // A domain without a name takes its identifier as the name of the attribute type.
            const std::string name = q->FieldByName("Name").AsString().empty()
                                         ? Trim(q->FieldByName("Identifier").AsString())
                                         : q->FieldByName("Name").AsString();
            // Must run before the comparison, also for rows that turn out equal, because it marks
            // the rule as used.
            const TNullableText valueRule =
                ruleOfLookup(Value(*q, "LookupSyncID"), Trim(q->FieldByName("IsSystem").AsString()) == "Y");
            TRowValues values = {{"Name", name},
                                 {"Identifier", Value(*q, "Identifier")},
                                 {"IsSystem", Value(*q, "IsSystem")},
                                 {"Datatype_", codes.Datatype},
                                 {"Length_", Value(*q, "Length_")},
                                 {"Scale_", Value(*q, "Scale_")},
                                 {"Defaultvalue_", Value(*q, "Defaultvalue")},
                                 {"ORW_Indicator", codes.ORWIndicator},
                                 {"DisplayLength", Value(*q, "DisplayLength")},
                                 {"DisplayHeight", Value(*q, "DisplayHeight")},
                                 {"DisplayFormat", Value(*q, "DisplayFormat")},
                                 {"EditFormat", Value(*q, "EditFormat")},
                                 {"ValueRule", valueRule}};
            auto found = classes.find(syncID);
            // A new row is inserted with its SyncID as ID; an existing one keeps the ID it has,
            // which may differ.
            int32_t classID = syncID;
            if (found != classes.end()) {
                // ID and comparison are taken before the erase, which makes the iterator invalid.
                // The erase has to happen for equal rows as well, since whatever stays in the map
                // is deleted.
                classID = found->second.ID;
                const bool same = SameValues(found->second, values);
                classes.erase(found);
                if (same) continue;
                AddToLogVerboseFmt("Updating attribute types %s", {name});
                freeName(" AND Type_ = 'S'", name, classID, "Orv$Class");
                writer.Update(classID, values);
            } else {
                AddToLogVerboseFmt("Creating attribute type %s", {name});
                // There is no row to spare yet, so 0 stands in for the ID and any attribute type
                // holding the name gives way.
                freeName(" AND Type_ = 'S'", name, 0, "Orv$Class");
                // These columns are set once on insertion and take no part in the comparison.
                values.insert(values.end(), {{"SyncID", IntToStr(syncID)}, {"Model_", "1"}, {"Type_", "S"}});
                writer.InsertAs(syncID, values);
            }
            // The rule is made without knowing its class, so the link back is written once the
            // class row exists. An unchanged row does not get here, but a newly made rule changes
            // ValueRule and so always does.
            if (valueRule) Exec("UPDATE Orv$Rule SET Class_=%d WHERE ID=%d", {classID, IntOf(valueRule)});
        }
        // Attribute types whose domain is gone or was made by the forward direction.
        for (auto& [syncID, row] : classes)
            DeleteAttributeType(row.ID, row.Values["Name"].value_or(""));
    }
    EndStage();

    // ---- tables to classes
    BeginStage("Synchronizing Tables with Classes");
    {
        const std::vector<std::string> kClass = {"Name", "PluralName", "Identifier", "IsSystem",
                                                 "GenerateKey"};
        std::map<int32_t, TPhysicalRow> classes;
        std::vector<TPhysicalRow> unused;
        ReadPhysicalRows(*this, "SELECT * FROM Orv$Class WHERE Model_ = 1 AND Type_ = 'C'" + where("", true),
                         kClass, classes, unused);
        TcRowWriter writer(*this, "Orv$Class", "gOrv$Class");
        IncQueryCounter();
        for (auto q = fTAS->ExecQry(
                 "SELECT T.*, CQ.SyncID LookupSyncID FROM Orv$Table T LEFT JOIN Orv$CachedQuery CQ ON "
                 "CQ.ID = T.Orv$CachedQuery AND CQ.IsGenerated = 'Y' WHERE T.SyncID IS NOT NULL" +
                 where("T", true) + " ORDER BY T.SyncID");
             !q->Eof(); q->Next()) {
            const int32_t syncID = q->FieldByName("SyncID").AsInteger();
            // Called for its effect alone: the rule of the table's lookup is refreshed or made,
            // and marked so that it survives the end of the run.
            ruleOfLookup(Value(*q, "LookupSyncID"), Trim(q->FieldByName("IsSystem").AsString()) == "Y");
            const std::string name = q->FieldByName("Name").AsString();
            // GenerateKey must stay the last entry, since it is taken off with pop_back for a
            // table with an artificial key. Left out of the values, it is neither compared nor
            // overwritten in an existing class.
            TRowValues values = {{"Name", name},
                                 {"PluralName", Value(*q, "PluralName")},
                                 {"Identifier", Value(*q, "Identifier")},
                                 {"IsSystem", Value(*q, "IsSystem")},
                                 {"GenerateKey", Value(*q, "UseGenerator")}};
            // an artificial key of the forward direction is its own, not the class's wish
            if (contains(artificialTables, syncID)) values.pop_back();
            auto found = classes.find(syncID);
            if (found != classes.end()) {
                const int32_t classID = found->second.ID;
                const bool same = SameValues(found->second, values);
                classes.erase(found);
                if (same) continue;
                AddToLogVerboseFmt("Updating Class %s", {name});
                freeName(" AND Type_ = 'C'", name, classID, "Orv$Class");
                writer.Update(classID, values);
            } else {
                AddToLogVerboseFmt("Creating Class %s", {name});
                freeName(" AND Type_ = 'C'", name, 0, "Orv$Class");
                // Four values mean that GenerateKey was taken off. A new class has no earlier
                // setting to preserve, so here it does take the table's value.
                if (values.size() == 4) values.emplace_back("GenerateKey", Value(*q, "UseGenerator"));
                values.insert(values.end(), {{"SyncID", IntToStr(syncID)}, {"Model_", "1"}, {"Type_", "C"}});
                writer.InsertAs(syncID, values);
            }
        }
        // Classes without a table go before the attributes are read in the next stage.
        for (auto& [syncID, row] : classes)
            DeleteClass(row.ID, syncID, row.Values["Name"].value_or(""));
    }
    EndStage();

    // ---- columns to attributes
    BeginStage("Synchronizing Columns with Attributes ");
    {
        const std::vector<std::string> kAttribute = {
            "Name",     "Identifier",         "PartOf",        "SeqNr",         "RefersToType",
            "RefersTo", "RefersToIdentifier", "ORW_Indicator", "Defaultvalue_", "ShortName",
            "IsVirtual"};
        std::map<int32_t, TPhysicalRow> attributes;
        std::vector<TPhysicalRow> unused;
        ReadPhysicalRows(
            *this,
            "SELECT A.* FROM Orv$Attribute A JOIN Orv$Class PO ON PO.ID = A.PartOf WHERE A.Model_ = 1" +
                where("PO", true),
            kAttribute, attributes, unused);
        TcRowWriter writer(*this, "Orv$Attribute", "gOrv$Attribute");
        IncQueryCounter();
        // Relies on the class rows written by the two stages before. The joins find, by SyncID,
        // the owning class, the attribute type of the domain, the class a foreign key refers to
        // and the class the linked column's foreign key refers to; the last join adds the class
        // the present attribute refers to. A column whose table has no class is dropped by the
        // inner join, the other targets may be null.
        for (auto q = fTAS->ExecQry(
                 "SELECT C.ID, C.SyncID, C.SeqNr, C.Name, C.ShortName, C.Identifier, C.Required, "
                 "C.RequiredWarning, "
                 "C.DefaultValue, C.IsVirtual, T.SyncID TableSyncID, POC.ID ClassID, DC.ID SimpleClassID, "
                 "RTC.ID "
                 "ComplexClassID, FK.Identifier ForeignKeyIdentifier, ORTC.ID OriginalComplexClassID, "
                 "LCFK.Identifier "
                 "LinkedForeignKeyIdentifier, LC_RTC.ID LinkedComplexClassID FROM Orv$Column C JOIN "
                 "Orv$Table T ON "
                 "T.ID = C.Orv$Table JOIN Orv$Class POC ON POC.SyncID = T.SyncID AND POC.Model_ = 1 JOIN "
                 "Orv$Domain D "
                 "ON D.ID = C.Orv$Domain LEFT JOIN Orv$Class DC ON DC.SyncID = D.SyncID AND DC.Type_ = 'S' "
                 "LEFT JOIN "
                 "Orv$ForeignKey FK ON FK.Orv$BaseColumn = C.ID LEFT JOIN Orv$Table RTT ON RTT.ID = "
                 "FK.Orv$RefTable "
                 "LEFT JOIN Orv$Class RTC ON RTC.SyncID = RTT.SyncID LEFT JOIN Orv$ForeignKey LCFK ON "
                 "LCFK.Orv$BaseColumn = C.LinkedColumn LEFT JOIN Orv$Table LC_RTT ON LC_RTT.ID = "
                 "LCFK.Orv$RefTable "
                 "LEFT JOIN Orv$Class LC_RTC ON LC_RTC.SyncID = LC_RTT.SyncID LEFT JOIN Orv$Attribute A ON "
                 "C.SyncID = "
                 "A.SyncID LEFT JOIN Orv$Class ORTC ON ORTC.ID = A.RefersTo AND ORTC.Type_ = 'C' WHERE "
                 "C.SyncID IS "
                 "NOT NULL" +
                 where("T", true) + " ORDER BY T.SyncID, C.SyncID");
             !q->Eof(); q->Next()) {
            const int32_t syncID = q->FieldByName("SyncID").AsInteger();
            // Key columns and supertype copies made by the forward direction get no attribute. One
            // that exists under this SyncID stays in the map for the deletion loop.
            if (isSpecial(q->FieldByName("ID").AsInteger())) continue;
            // Keeps null apart from 0, so that a missing class does not reach the conversion as an
            // ID.
            auto nullable = [&](const char* aField) -> TNullableInt {
                if (q->FieldByName(aField).IsNull()) return std::nullopt;
                return q->FieldByName(aField).AsInteger();
            };
            TColumnToAttributeInput input;
            input.ComplexClassID = nullable("ComplexClassID");
            input.LinkedComplexClassID = nullable("LinkedComplexClassID");
            input.OriginalComplexClassID = nullable("OriginalComplexClassID");
            input.SimpleClassID = nullable("SimpleClassID");
            input.ForeignKeyIdentifier = Trim(q->FieldByName("ForeignKeyIdentifier").AsString());
            input.LinkedForeignKeyIdentifier = Trim(q->FieldByName("LinkedForeignKeyIdentifier").AsString());
            input.Required = Trim(q->FieldByName("Required").AsString());
            input.RequiredWarning = Trim(q->FieldByName("RequiredWarning").AsString());
            // The type of reference, its target and the ORW indicator depend on each other and are
            // therefore decided together from the foreign keys, classes and required flags
            // gathered above.
            const TAttributeCodes codes = ConvertColumnToAttributeCodes(input);
            const int32_t classID = q->FieldByName("ClassID").AsInteger();
            // Closes the gaps left by skipped columns. With an artificial key at SeqNr 1, the
            // column at SeqNr 3 has one such column ahead of it and becomes attribute number 2.
            const int32_t seqNr =
                q->FieldByName("SeqNr").AsInteger() -
                columnsBefore(q->FieldByName("TableSyncID").AsInteger(), q->FieldByName("SeqNr").AsInteger());
            const std::string name = q->FieldByName("Name").AsString();
            TRowValues values = {{"Name", name},
                                 {"Identifier", Value(*q, "Identifier")},
                                 {"PartOf", IntToStr(classID)},
                                 {"SeqNr", IntToStr(seqNr)},
                                 {"RefersToType", codes.RefersToType},
                                 {"RefersTo", IntOrNull(codes.RefersTo)},
                                 {"RefersToIdentifier", OrNullWhenEmpty(codes.RefersToIdentifier)},
                                 {"ORW_Indicator", codes.ORWIndicator},
                                 {"Defaultvalue_", Value(*q, "DefaultValue")},
                                 {"ShortName", Value(*q, "ShortName")},
                                 {"IsVirtual", Value(*q, "IsVirtual")}};
            // Attribute names only have to give way within the same class, so the renaming is
            // limited to it.
            const std::string scope = Format(" AND PartOf = %d", {classID});
            auto found = attributes.find(syncID);
            if (found != attributes.end()) {
                const int32_t id = found->second.ID;
                const bool same = SameValues(found->second, values);
                attributes.erase(found);
                if (same) continue;
                AddToLogVerboseFmt("Updating attribute %s", {name});
                freeName(scope, name, id, "Orv$Attribute");
                writer.Update(id, values);
            } else {
                AddToLogVerboseFmt("Creating attribute %s", {name});
                freeName(scope, name, 0, "Orv$Attribute");
                // IsDerivable is set on insertion only; an update leaves the value in the model as
                // it is.
                values.insert(values.end(),
                              {{"SyncID", IntToStr(syncID)}, {"Model_", "1"}, {"IsDerivable", "N"}});
                writer.InsertAs(syncID, values);
            }
        }
        // Virtual attributes may exist without a column, so they stay. A null IsVirtual counts as
        // not virtual, and the attribute is deleted.
        for (auto& [syncID, row] : attributes)
            if (row.Values["IsVirtual"] != TNullableText("Y"))
                DeleteAttribute(row.ID, row.Values["Name"].value_or(""));
    }
    EndStage();

    // ---- indexes to rules
    BeginStage("Synchronizing Indexes with Rules");
    {
        // There is no Name among these columns, which is why this stage does without freeName.
        const std::vector<std::string> kRule = {"Type_", "Identifier", "IsSystem", "Class_",
                                                "NrOfAttributes"};
        std::map<int32_t, TPhysicalRow> conceptual;
        std::vector<TPhysicalRow> unused;
        // Limited to the three rule types that come from indexes. Value rules live in the same
        // table and would be taken for leftovers without the Type_ condition.
        ReadPhysicalRows(
            *this,
            "SELECT R.* FROM Orv$Rule R JOIN Orv$Class C ON C.ID = R.Class_ WHERE R.Model_ = 1 AND "
            "R.Type_ IN ('I', 'U', 'S')" +
                where("C", true),
            kRule, conceptual, unused);
        TcRowWriter writer(*this, "Orv$Rule", "gOrv$Rule");
        IncQueryCounter();
        for (auto q = fTAS->ExecQry(
                 "SELECT I.ID, I.SyncID, I.Identifier, I.IsSystem, I.Primary_, I.Unique_, "
                 "I.NrColumns, C.ID ClassID, SC.ID SubtypeClassID FROM Orv$Index I JOIN Orv$Table T "
                 "ON I.Orv$Table = T.ID JOIN Orv$Class C ON C.SyncID = T.SyncID AND C.Model_ = 1 "
                 "LEFT JOIN Orv$Table ST ON I.SubtypeTable = ST.ID LEFT JOIN Orv$Class SC ON "
                 "SC.SyncID = ST.SyncID WHERE I.SyncID IS NOT NULL" +
                 where("I", true) + " ORDER BY I.SyncID");
             !q->Eof(); q->Next()) {
            const int32_t id = q->FieldByName("ID").AsInteger(),
                          syncID = q->FieldByName("SyncID").AsInteger();
            if (contains(artificialIndexes, id)) continue;
            // An index that names a subtype table gives its rule to the class of that subtype, not
            // to the class of the table it is built on.
            const std::string classID = q->FieldByName("SubtypeClassID").IsNull()
                                            ? q->FieldByName("ClassID").AsString()
                                            : q->FieldByName("SubtypeClassID").AsString();
            TRowValues values = {
                {"Type_", ConvertIndexToRuleType(Trim(q->FieldByName("Primary_").AsString()),
                                                 Trim(q->FieldByName("Unique_").AsString()))},
                {"Identifier", Value(*q, "Identifier")},
                {"IsSystem", Value(*q, "IsSystem")},
                {"Class_", classID},
                {"NrOfAttributes", Value(*q, "NrColumns")}};
            auto found = conceptual.find(syncID);
            if (found != conceptual.end()) {
                const int32_t ruleID = found->second.ID;
                const bool same = SameValues(found->second, values);
                conceptual.erase(found);
                if (same) continue;
                AddToLogVerboseFmt("Updating index %s", {DescribeIndexByName(id)});
                writer.Update(ruleID, values);
            } else {
                AddToLogVerboseFmt("Creating index %s", {DescribeIndexByName(id)});
                values.insert(values.end(), {{"SyncID", IntToStr(syncID)}, {"Model_", "1"}});
                writer.InsertAs(syncID, values);
            }
        }
        // Goes by rule, so indexes that are gone and artificial ones that were skipped lose their
        // rule here.
        for (auto& [syncID, row] : conceptual)
            DeleteRule(row.ID);
    }
    EndStage();

    // ---- index columns to rule attributes
    CommitRetainingBoth();
    {
        struct TRuleAttribute {
            int32_t ID, Attribute;
        };
        // Read without the system filter, as is the wanted list below. The two must cover the same
        // rules, because what is left in this map afterwards is deleted.
        std::map<int32_t, std::vector<TRuleAttribute>> have; // rule ID -> its attributes in order
        IncQueryCounter();
        for (auto q = fTAS->ExecQry(
                 "SELECT RA.Rule_, RA.ID, RA.Attribute_ FROM Orv$RuleAttribute RA JOIN Orv$Rule R ON "
                 "R.ID = RA.Rule_ WHERE R.Model_ = 1 AND R.Type_ IN ('I', 'U', 'S') ORDER BY "
                 "RA.Rule_, RA.SeqNr");
             !q->Eof(); q->Next())
            have[q->Fields(0).AsInteger()].push_back({q->Fields(1).AsInteger(), q->Fields(2).AsInteger()});
        std::map<int32_t, std::vector<int32_t>> wanted;
        IncQueryCounter();
        // For a linked column the attribute of the column it links to takes its place, if there is
        // one. Columns without an attribute of their own fall out by the inner join. Rules are
        // found by SyncID, so the rule stage must have run.
        for (auto q = fTAS->ExecQry(
                 "SELECT R.ID RuleID, COALESCE(LA.ID, A.ID) AttributeID, I.ID IndexID FROM Orv$Index "
                 "I JOIN Orv$Rule R ON R.SyncID = I.SyncID AND R.Model_ = 1 JOIN Orv$IndexColumn IC "
                 "ON I.ID = IC.Orv$Index JOIN Orv$Column C ON C.ID = IC.Orv$Column JOIN "
                 "Orv$Attribute A ON C.SyncID = A.SyncID LEFT JOIN Orv$Column LC ON LC.ID = "
                 "C.LinkedColumn LEFT JOIN Orv$Attribute LA ON LA.SyncID = LC.SyncID ORDER BY "
                 "I.SyncID, IC.SeqNr");
             !q->Eof(); q->Next()) {
            if (contains(artificialIndexes, q->Fields(2).AsInteger())) continue;
            wanted[q->Fields(0).AsInteger()].push_back(q->Fields(1).AsInteger());
        }
        TcRowWriter writer(*this, "Orv$RuleAttribute", "gOrv$RuleAttribute");
        for (auto& [ruleID, attributesOfRule] : wanted) {
            // A rule without attributes so far gets an empty entry here, and the loops below then
            // create its whole list.
            auto& current = have[ruleID];
            size_t same = 0;
            // Finds the common start of both lists, and everything behind it is rewritten. With 5,
            // 7, 9 present and 5, 8, 9 wanted, same ends at 1: the rows for 7 and 9 are deleted,
            // then 8 is created as SeqNr 2 and 9 as SeqNr 3. Unchanged lists lead to no writes.
            while (same < current.size() && same < attributesOfRule.size() &&
                   current[same].Attribute == attributesOfRule[same])
                ++same;
            for (size_t k = same; k < current.size(); ++k)
                DeleteRuleAttribute(ruleID, current[k].ID, {});
            for (size_t k = same; k < attributesOfRule.size(); ++k) {
                AddToLogVerboseFmt("Creating rule attribute %s", {IntToStr(attributesOfRule[k])});
                writer.Insert({{"Rule_", IntToStr(ruleID)},
                               {"SeqNr", IntToStr(static_cast<int32_t>(k) + 1)},
                               {"Attribute_", IntToStr(attributesOfRule[k])}});
            }
            // Ends the life of the reference current, so it has to be the last step for this rule.
            have.erase(ruleID);
        }
        // Rules with no index column left to name an attribute lose the attributes they had.
        for (auto& [ruleID, current] : have)
            for (const TRuleAttribute& each : current)
                DeleteRuleAttribute(ruleID, each.ID, {});
    }

    // Comes last because a rule is known to be unused only after the domains and tables have been
    // walked. By then the attribute types that changed have also been given their new ValueRule.
    for (auto& [syncID, rule] : rules)
        if (!rule->Marked()) rule->DeleteFromPIM();
    DecIndent();
}

} // namespace vor
