// The conceptual-to-physical run, second half: attributes become columns
// (with real copies of subtype columns in the root's table), rules indexes
// with their columns, references foreign keys; generated lookups no class
// uses any more go, and every real table keeps one hidden "DATA" view.
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/views/view_loading.hpp"
#include "transform/lookups.hpp"
#include "transform/pim2csm.hpp"
#include "transform/pim2csm_values.hpp"
#include "transform/transformations.hpp"

namespace vor {

using namespace pim2csm;

namespace {

// The mapped columns of Orv$Column. The names build the SELECT of SyncColumns and key the values
// of each physical row read there, so a newly mapped value belongs both here and in the value list
// SyncColumns builds per attribute.
const std::vector<std::string> kColumnColumns = {
    "SeqNr",         "Orv$Table",          "Name",          "Identifier", "Orv$Domain",
    "IsVirtual",     "Defaultvalue",       "Description",   "Required",   "RequiredWarning",
    "DisplayLength", "DisplayHeight",      "DisplayFormat", "EditFormat", "Visible",
    "TabStop",       "Orv$FilterOperator", "ShortName",     "ReadOnly"};

// Replaces the value in place when the name is present and appends it otherwise. A column name so
// occurs once in a value list, which matters because the same list becomes the column list of the
// INSERT or UPDATE.
void Set(TRowValues& aValues, const std::string& aName, const TNullableText& aValue) {
    for (auto& value : aValues)
        if (value.first == aName) {
            value.second = aValue;
            return;
        }
    aValues.emplace_back(aName, aValue);
}

// Binary search, so the list must be in ascending order. Whoever adds an ID has to insert it at
// its sorted position, as insertCopy does in SyncColumns.
bool Contains(const std::vector<int32_t>& aSorted, int32_t aID) {
    return std::binary_search(aSorted.begin(), aSorted.end(), aID);
}

} // namespace

// Loads the physical columns into a map by table SyncID and column SyncID, then walks the
// attributes and takes each matched column out of the map; what remains at the end is removed
// unless it is generated. An attribute of a subtype yields two rows: a virtual column in the
// subtype's own table and a real copy in the root's table, linked to each other through
// LinkedColumn. The column IDs end up in the class records, where SyncIndexColumns and
// SyncForeignKeys look them up.
void TcPIM2CSMRun::SyncColumns() {
    T.AddToLog("Synchronizing Attributes with Columns");
    T.IncIndent();
    ReadGeneratedIDs();
    const bool readOnly = T.MetaVersion() >= 11;
    // Domain ID by the SyncID of the simple class it was made from. A class that is missing here
    // reads as 0, which the check for a missing domain further down turns into an error.
    std::map<int32_t, int32_t> domainOfClass;
    T.IncQueryCounter();
    // Data type, length and scale joined into one text, so two domains can be compared by
    // definition: VARCHAR with length 30 and scale 0 gives "VARCHAR|30|0".
    std::map<int32_t, std::string> definitionOfDomain;
    for (auto q = fTAS.ExecQry("SELECT SyncID, ID, Datatype, Length_, Scale_ FROM Orv$Domain"); !q->Eof();
         q->Next()) {
        if (!q->Fields(0).IsNull()) domainOfClass[q->Fields(0).AsInteger()] = q->Fields(1).AsInteger();
        definitionOfDomain[q->Fields(1).AsInteger()] =
            Trim(q->Fields(2).AsString()) + "|" + q->Fields(3).AsString() + "|" + q->Fields(4).AsString();
    }
    // the physical columns under (table SyncID, column SyncID)
    std::map<std::pair<int32_t, int32_t>, TPhysicalRow> columns;
    // Rows without a SyncID cannot be keyed by the map. They match no attribute and are removed at
    // the end unless generated.
    std::vector<TPhysicalRow> withoutSyncID;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT C.ID, C.SyncID, " + JoinNames(kColumnColumns, "C.") +
             ", C.LinkedColumn, T.SyncID TableSyncID, T.Identifier TableIdentifier, LC.Orv$Table "
             "LinkedTable, LC.SyncID LinkedSyncID FROM Orv$Column C JOIN Orv$Table T ON T.ID = "
             "C.Orv$Table LEFT JOIN Orv$Column LC ON LC.ID = C.LinkedColumn ORDER BY T.SyncID, "
             "C.SyncID");
         !q->Eof(); q->Next()) {
        TPhysicalRow row;
        row.ID = q->FieldByName("ID").AsInteger();
        for (const auto& name : kColumnColumns)
            row.Values[name] = Value(*q, name);
        // These are read beside the mapped values: the link and its table decide whether a subtype
        // column still has its copy in the right root table, and TableIdentifier serves the log
        // and the deletion.
        for (const char* name :
             {"SyncID", "LinkedColumn", "TableSyncID", "TableIdentifier", "LinkedTable", "LinkedSyncID"})
            row.Values[name] = Value(*q, name);
        // Below meta version 11 ReadOnly takes no part: it is dropped from the row here and not
        // added to the wanted values below, so both sides of the comparison cover the same names.
        if (!readOnly) row.Values.erase("ReadOnly");
        if (!row.Values["SyncID"]) {
            withoutSyncID.push_back(std::move(row));
            continue;
        }
        // std::move is just a cast here; the row is emptied by the assignment itself, after the
        // key has been read from it. A table without a SyncID is filed under 0.
        columns[{StrToIntDef(row.Values["TableSyncID"].value_or("0"), 0),
                 q->FieldByName("SyncID").AsInteger()}] = std::move(row);
    }
    // Asked before the first column is written, as the rows set aside above are deleted at the end
    // of the phase.
    if (!withoutSyncID.empty()) T.ConfirmOutOfSync("columns");
    TcRowWriter writer(T, "Orv$Column", "gOrv$Column");
    // Rows that are going to be deleted are registered as well: they stay in the table until the
    // end of the phase and occupy their identifier and name until then.
    for (const auto* rows : {&withoutSyncID})
        for (const TPhysicalRow& row : *rows) {
            const int32_t table = StrToIntDef(row.Values.at("Orv$Table").value_or("0"), 0);
            Hold("Orv$Column", row.Values.at("Identifier").value_or(""), row.ID, table);
            Hold("Orv$Column", row.Values.at("Name").value_or(""), row.ID, table, "Name");
        }
    for (const auto& [key, row] : columns) {
        const int32_t table = StrToIntDef(row.Values.at("Orv$Table").value_or("0"), 0);
        Hold("Orv$Column", row.Values.at("Identifier").value_or(""), row.ID, table);
        Hold("Orv$Column", row.Values.at("Name").value_or(""), row.ID, table, "Name");
    }
    // Has to run before the row is written, with the row's own ID as aExcept, or 0 for a row not
    // inserted yet. Example: columns 11 and 12 of one table swap the identifiers A and B. Before
    // 11 is written as B, 12 gets a temporary identifier; 12 then becomes A on its own turn.
    // Identifier and Name are freed separately, each within the one table.
    auto freeNames = [&](int32_t aTableID, const std::string& aIdentifier, const std::string& aName,
                         int32_t aExcept) {
        FreeIdentifier("Orv$Column", aIdentifier, aExcept, aTableID);
        FreeIdentifier("Orv$Column", aName, aExcept, aTableID, "Name");
    };
    // the column now holds its identifier and name
    auto holdNames = [&](int32_t aTableID, const std::string& aIdentifier, const std::string& aName,
                         int32_t aID) {
        // Must follow each write of a column's names, since FreeIdentifier goes by the holders
        // recorded and would otherwise miss a name given out during this phase.
        Hold("Orv$Column", aIdentifier, aID, aTableID);
        Hold("Orv$Column", aName, aID, aTableID, "Name");
    };
    // Raises the given message as soon as the statement returns a row for the root class. The
    // message needs two placeholders, filled with the column identifier and the root's identifier
    // in that order.
    auto checkRoot = [&](const TcPIM2CSM_Class& aRoot, const std::string& aIdentifier,
                         const std::string& aName, const char* aMessage) {
        T.IncQueryCounter();
        TcQuery& check = T.Statement(TTrafoStatement::CheckAttributeExistence);
        check.ParamByName("ClassID").SetAsInteger(aRoot.fSyncID);
        check.ParamByName("Identifier").SetAsString(aIdentifier);
        check.ParamByName("Name").SetAsString(aName);
        check.Open();
        if (!check.Eof()) RaiseUserErrorFmt(aMessage, {aIdentifier, aRoot.fIdentifier});
    };
    // the copy of a subtype column in the root's table
    auto copyValues = [&](const TRowValues& aValues, const TcPIM2CSM_Class& aRoot, int32_t aSeqNr) {
        // Starts from the subtype column's values and changes what differs in the root's table.
        // The copy is real, hence IsVirtual N. It is neither required nor given a default, because
        // the root's table also holds rows of classes that do not have the attribute.
        TRowValues copy = aValues;
        Set(copy, "Orv$Table", IntToStr(aRoot.fTableID));
        Set(copy, "SeqNr", IntToStr(aSeqNr));
        Set(copy, "IsVirtual", "N");
        Set(copy, "Defaultvalue", std::nullopt);
        Set(copy, "Required", "N");
        Set(copy, "RequiredWarning", "N");
        Set(copy, "Visible", "N");
        return copy;
    };
    // the number of identification and unique rules of each attribute, counted once
    std::map<int32_t, int32_t> rulesOfAttribute;
    // Stands in for a missing ORW indicator: an attribute that takes part in at least one
    // identification or unique rule then counts as required.
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT RA.Attribute_, COUNT(*) FROM Orv$RuleAttribute RA JOIN Orv$Rule R ON R.ID = "
             "RA.Rule_ WHERE R.Type_ IN ('I', 'U') GROUP BY RA.Attribute_");
         !q->Eof(); q->Next())
        rulesOfAttribute[q->Fields(0).AsInteger()] = q->Fields(1).AsInteger();
    // Both carry state from one attribute row to the next and depend on the query delivering the
    // attributes of a class one after another.
    int32_t previousClass = -1, copyOffset = 0;
    T.IncQueryCounter();
    // The order by class SyncID and then attribute SyncID is needed by the class change test
    // below. The inner join on RefersTo means that an attribute without a referred class yields no
    // row, so a column it had stays in the map and is removed like that of a deleted attribute.
    for (auto q = fTAS.ExecQry(
             "SELECT A.SyncID, A.Name, A.Identifier, A.RefersToType, A.ORW_Indicator, A.Defaultvalue_, "
             "A.Description, "
             "A.DisplayLength, A.DisplayHeight, A.DisplayFormat, A.EditFormat, A.Visible, A.TabStop, "
             "A.SearchOperator, A.ShortName, A.IsDerivable, C.SyncID ClassSyncID, C.Name ClassName, "
             "RC.SyncID "
             "RefersToSyncID, A.ID AttributeID FROM Orv$Attribute A JOIN Orv$Class "
             "C ON "
             "C.ID = A.PartOf JOIN Orv$Class RC ON RC.ID = A.RefersTo WHERE C.Model_ = 1 AND C.Type_ = 'C' "
             "ORDER "
             "BY C.SyncID, A.SyncID");
         !q->Eof(); q->Next()) {
        const int32_t classSyncID = q->FieldByName("ClassSyncID").AsInteger();
        const int32_t syncID = q->FieldByName("SyncID").AsInteger();
        auto found = fClasses.find(classSyncID);
        // Columns of a class without a record or a table stay in the map and fall to the removal
        // at the end.
        if (found == fClasses.end() || found->second->fTableID == 0) continue;
        TcPIM2CSM_Class& record = *found->second;
        TcPIM2CSM_Class* root = record.fSupertype;
        const std::string name = q->FieldByName("Name").AsString();
        const std::string className = q->FieldByName("ClassName").AsString();
        const std::string identifier = Limit31(Trim(q->FieldByName("Identifier").AsString()));
        // a name the column has already is legal in the database (quoted where it must be)
        auto existingColumn = columns.find({classSyncID, syncID});
        if (T.IsReservedKeyword(identifier) &&
            (existingColumn == columns.end() || existingColumn->second.Values.at("Identifier") != identifier))
            RaiseUserErrorFmt("Identifier (%s) of column %s.%s is reserved.", {identifier, className, name});
        // The comparison is made in upper case, so new_price is refused like NEW_PRICE. Unlike the
        // keyword check above, this one makes no exception for a column that already has the
        // identifier.
        const std::string upper = UpperCase(identifier);
        if (upper.rfind("NEW_", 0) == 0 || upper.rfind("OLD_", 0) == 0)
            RaiseUserErrorFmt("NEW_ or OLD_ prefix of identifier (%s) of column %s.%s is reserved.",
                              {identifier, className, name});
        // The offset is taken once per class, before any of its copies is added to the root.
        // Example: the root has 3 attributes and the subtype 2, so the copies get SeqNr 1+3=4 and
        // 2+3=5. Reading the size again for the second attribute would count the first copy too
        // and give 2+4=6. The next subtype of the same root starts from 5.
        if (classSyncID != previousClass)
            copyOffset = root != nullptr ? static_cast<int32_t>(root->fAttributes.size()) : 0;
        previousClass = classSyncID;
        // the domain
        const std::string refersToType = Trim(q->FieldByName("RefersToType").AsString());
        const int32_t refersToSyncID = q->FieldByName("RefersToSyncID").AsInteger();
        int32_t domainID = 0;
        if (refersToType == "S") {
            // For an unknown simple class the map yields 0, which is reported below as a type
            // without a domain.
            domainID = domainOfClass[refersToSyncID];
        } else {
            const TcPIM2CSM_Class& referred =
                Record(refersToSyncID, Format("The attribute %s of class %s", {name, className}));
            // A reference to a subtype takes the key domain of its root, since the foreign key
            // will point into the root's table as well.
            domainID = (referred.fSupertype != nullptr ? *referred.fSupertype : referred).fRefersToID;
            // a reference column keeps a domain of the key's definition it has already
            // (one the database made, or one of a schema brought in): changing it would
            // only rebuild the column
            auto existing = columns.find({classSyncID, syncID});
            if (existing != columns.end()) {
                // Example: the column uses domain 12, the key domain 40, and both are defined as
                // "INTEGER|0|0"; the column stays on 12. If the definitions differ it moves to 40,
                // unless it refers to a unique column of the very table the attribute refers to
                // now.
                const int32_t current = StrToIntDef(existing->second.Values["Orv$Domain"].value_or("0"), 0);
                const TUniqueReference* unique = UniqueReferenceOf(existing->second.ID);
                const int32_t refTable =
                    (referred.fSupertype != nullptr ? *referred.fSupertype : referred).fTableID;
                // a column that refers to another unique column keeps the domain it has
                if (current != 0 && (definitionOfDomain[current] == definitionOfDomain[domainID] ||
                                     (unique != nullptr && unique->RefTable == refTable)))
                    domainID = current;
            }
        }
        // Catches both ways of ending up without a domain: a simple class that no domain was made
        // from and a referred class whose key domain is still 0.
        if (domainID == 0)
            RaiseUserErrorFmt("Cannot transform model. The type of attribute %s of class %s has no domain.",
                              {name, className});
        // required, short name
        const TNullableText orw = Value(*q, "ORW_Indicator");
        T.CheckModelInformation(
            !orw, Format("ORW indicator of attribute %s of class %s is unknown.", {name, className}));
        std::pair<std::string, std::string> required = RequiredFromORW(orw);
        // Without an indicator the rules decide: Y when the attribute is in one or more
        // identification or unique rules, otherwise N, and no warning in either case. An attribute
        // without such rules reads as 0 from the map.
        if (!orw)
            required = {rulesOfAttribute[q->FieldByName("AttributeID").AsInteger()] > 0 ? "Y" : "N", "N"};
        const TNullableText shortName = Value(*q, "ShortName");
        T.CheckModelInformation(
            !shortName, Format("Short name of attribute %s of class %s is unknown.", {name, className}));
        // The wanted state of the column, used for the comparison as well as for the write.
        // LinkedColumn is left out because the link is checked and maintained separately below.
        // SeqNr is the attribute's 1-based position in its class record, so the record must hold
        // the attributes before this phase starts.
        TRowValues values = {
            {"SyncID", IntToStr(syncID)},
            {"SeqNr", IntToStr(record.GetSeqNrOfAttribute(syncID))},
            {"Orv$Table", IntToStr(record.fTableID)},
            {"Name", name},
            {"Identifier", identifier},
            {"Orv$Domain", IntToStr(domainID)},
            {"IsVirtual", BoolToYN(root != nullptr)},
            {"Defaultvalue", Value(*q, "Defaultvalue_")},
            {"Description", Value(*q, "Description")},
            {"Required", required.first},
            {"RequiredWarning", required.second},
            {"DisplayLength", Value(*q, "DisplayLength")},
            {"DisplayHeight", Value(*q, "DisplayHeight")},
            {"DisplayFormat", Value(*q, "DisplayFormat")},
            {"EditFormat", Value(*q, "EditFormat")},
            {"Visible", Value(*q, "Visible")},
            {"TabStop", Value(*q, "TabStop")},
            {"Orv$FilterOperator", Value(*q, "SearchOperator")},
            {"ShortName", shortName.value_or(name)},
        };
        // An attribute that is not derivable gets null here, not N.
        if (readOnly)
            values.emplace_back("ReadOnly", Trim(q->FieldByName("IsDerivable").AsString()) == "Y"
                                                ? TNullableText("Y")
                                                : TNullableText());
        // Position within the root's table: behind everything the root held when this class began.
        const int32_t copySeqNr = record.GetSeqNrOfAttribute(syncID) + copyOffset;
        // Call it only with a root. It inserts the copy under a SyncID of its own, logs it as
        // generated so that later runs do not take it for a column without a source, links both
        // rows to each other and enters the copy in the root's record for the index and foreign
        // key phases.
        auto insertCopy = [&](int32_t aColumnID) {
            const int32_t copySyncID = T.NewID("gOrv$Attribute");
            TRowValues copy = copyValues(values, *root, copySeqNr);
            Set(copy, "SyncID", IntToStr(copySyncID));
            // Set is used instead of appending because a newly created column already carries
            // SyncIdentifier and Deltastate in its values, while an updated one does not.
            Set(copy, "SyncIdentifier", identifier);
            Set(copy, "Deltastate", "N");
            Set(copy, "LinkedColumn", IntToStr(aColumnID));
            TcRowWriter copies(T, "Orv$Column", "gOrv$Column");
            const int32_t copyID = copies.Insert(copy);
            holdNames(root->fTableID, identifier, name, copyID);
            T.CreateTrafo("PIM2CSM", "GEN.SUPCOL", {"Column.ID", IntToStr(copyID)});
            // Inserting at the upper bound keeps the list sorted, which the binary search in
            // Contains relies on.
            fGeneratedColumns.insert(
                std::upper_bound(fGeneratedColumns.begin(), fGeneratedColumns.end(), copyID), copyID);
            T.IncQueryCounter();
            // The link back from the subtype column can be written only now, as the copy's ID
            // comes from the insert above.
            fTAM.ExecSQL(
                Format("UPDATE Orv$Column SET LinkedColumn = %d WHERE ID = %d", {copyID, aColumnID}));
            root->AddAttribute(identifier, copySyncID, syncID, classSyncID, copyID);
        };
        auto current = columns.find({classSyncID, syncID});
        if (current != columns.end()) {
            // The row is moved out before its entry is erased. Erasing marks the column as
            // matched: whatever is still in the map after the walk counts as having no source.
            TPhysicalRow row = std::move(current->second);
            columns.erase(current);
            const int32_t linked = StrToIntDef(row.Values["LinkedColumn"].value_or("0"), 0);
            // A link counts only if the copy lies in the table of the present root. Example: the
            // class moved from a root with table 7 to one with table 9; LinkedTable is still 7, so
            // the old link is dissolved and a new copy made in table 9.
            const bool linkedInRoot = root != nullptr && linked != 0 &&
                                      row.Values["LinkedTable"] == TNullableText(IntToStr(root->fTableID));
            // A subtype column without a usable copy goes through the update even when all its own
            // values are equal, since this is where the copy gets made.
            if (!SameValues(row, values) || (root != nullptr && !linkedInRoot)) {
                T.AddToLogVerboseFmt("Updating column %s",
                                     {row.Values["TableIdentifier"].value_or("") + "." + identifier});
                // The order is free, write, hold: the names must be available before the update,
                // and the new holder is recorded once the row has them.
                freeNames(record.fTableID, identifier, name, row.ID);
                writer.Update(row.ID, values);
                holdNames(record.fTableID, identifier, name, row.ID);
                if (root != nullptr) {
                    checkRoot(
                        *root, identifier, name,
                        "Could not update subtype column %s in supertype table %s. The column is already "
                        "present.");
                    // The old link is dissolved before insertCopy overwrites LinkedColumn with the
                    // new copy.
                    if (linked != 0 && !linkedInRoot) T.UnlinkColumns(&fGeneratedColumns, row.ID, linked);
                    if (!linkedInRoot) {
                        freeNames(root->fTableID, identifier, name, 0);
                        insertCopy(row.ID);
                    } else {
                        // The existing copy is exempt, because it normally holds these very names
                        // itself and must not lose them to a temporary one.
                        freeNames(root->fTableID, identifier, name, linked);
                        TcRowWriter copies(T, "Orv$Column", "gOrv$Column");
                        copies.Update(linked, copyValues(values, *root, copySeqNr));
                        holdNames(root->fTableID, identifier, name, linked);
                        root->AddAttribute(identifier,
                                           StrToIntDef(row.Values["LinkedSyncID"].value_or("0"), 0), syncID,
                                           classSyncID, linked);
                    }
                } else if (linked != 0) {
                    // The class has no root any more. Its IsVirtual changes from Y to N, so the
                    // values differ and such a column does reach this branch.
                    T.UnlinkColumns(&fGeneratedColumns, row.ID, linked);
                }
                T.SetCacheDirty();
            } else if (root != nullptr) {
                // Nothing is written, but the root's record still needs the copy: the next
                // subtype's offset counts it, and the later phases find the physical column
                // through it.
                root->AddAttribute(identifier, StrToIntDef(row.Values["LinkedSyncID"].value_or("0"), 0),
                                   syncID, classSyncID, linked);
            }
            // The index and foreign key phases skip an attribute whose column ID is 0, so the ID
            // is recorded for unchanged columns too.
            record.UpdateAttributeBySyncID(syncID, row.ID);
        } else {
            T.AddToLogVerboseFmt("Creating column %s", {record.fIdentifier + "." + identifier});
            freeNames(record.fTableID, identifier, name, 0);
            // SyncIdentifier and Deltastate are set when the row is created and are not part of
            // the comparison or of later updates of this column.
            values.emplace_back("SyncIdentifier", identifier);
            values.emplace_back("Deltastate", "N");
            const int32_t id = writer.Insert(values);
            holdNames(record.fTableID, identifier, name, id);
            record.UpdateAttributeBySyncID(syncID, id);
            if (root != nullptr) {
                // The subtype column is inserted first because its copy has to point to it. If the
                // check then raises, the rollback of the run takes the inserted column away again.
                checkRoot(*root, identifier, name,
                          "Could not create subtype column %s in supertype table %s. The column is already "
                          "present.");
                freeNames(root->fTableID, identifier, name, 0);
                insertCopy(id);
            }
            T.SetCacheDirty();
        }
    }
    // Copies in a root's table sit in the map under their own SyncID, which belongs to no
    // attribute. The list of generated columns is what keeps them from being deleted here.
    auto remove = [&](const TPhysicalRow& aRow) {
        if (Contains(fGeneratedColumns, aRow.ID)) return;
        auto table = aRow.Values.find("TableIdentifier");
        T.DeleteColumn(aRow.ID, table != aRow.Values.end() ? table->second.value_or("") : "",
                       &fGeneratedColumns, aRow.Values.at("Identifier").value_or(""));
    };
    for (const TPhysicalRow& row : withoutSyncID)
        remove(row);
    for (const auto& [key, row] : columns)
        remove(row);
    T.DecIndent();
}

// Turns identification, unique and search rules into indexes, matched by SyncID in the same way as
// the columns. It writes the index rows alone; SyncIndexColumns fills them afterwards and finds
// the new ones by reading Orv$Index again.
void TcPIM2CSMRun::SyncIndexes() {
    T.AddToLog("Synchronizing Rules with Indexes");
    T.IncIndent();
    ReadGeneratedIDs();
    const std::vector<std::string> kIndexColumns = {"Identifier", "IsSystem",     "Primary_", "Unique_",
                                                    "Orv$Table",  "SubtypeTable", "NrColumns"};
    std::map<int32_t, TPhysicalRow> indexes;
    std::vector<TPhysicalRow> withoutSyncID;
    ReadPhysicalRows(T, "SELECT ID, SyncID, " + JoinNames(kIndexColumns) + " FROM Orv$Index ORDER BY SyncID",
                     kIndexColumns, indexes, withoutSyncID);
    TcRowWriter writer(T, "Orv$Index", "gOrv$Index");
    // Rules whose stored identifier differs from that of their index, collected here and written
    // back after the rule query has been read to its end.
    std::vector<std::pair<int32_t, std::string>> ruleIdentifiers;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT R.ID, R.SyncID, R.Identifier, R.IsSystem, R.Type_, R.NrOfAttributes, "
             "C.SyncID ClassSyncID, C.Identifier ClassIdentifier, C.Name ClassName FROM Orv$Rule R "
             "JOIN Orv$Class C ON C.ID = R.Class_ WHERE R.Model_ = 1 AND R.Type_ IN ('I', 'U', 'S') "
             "ORDER BY R.SyncID");
         !q->Eof(); q->Next()) {
        const int32_t syncID = q->FieldByName("SyncID").AsInteger();
        auto found = fClasses.find(q->FieldByName("ClassSyncID").AsInteger());
        if (found == fClasses.end() || found->second->fTableID == 0) continue;
        const TcPIM2CSM_Class& record = *found->second;
        const std::string ruleIdentifier = Trim(q->FieldByName("Identifier").AsString());
        const std::string classIdentifier = Limit31(Trim(q->FieldByName("ClassIdentifier").AsString()));
        // Null and 0 are treated alike: an index needs at least one column, so the run stops
        // instead of creating an empty one.
        if (q->FieldByName("NrOfAttributes").IsNull() || q->FieldByName("NrOfAttributes").AsInteger() == 0)
            RaiseUserErrorFmt("Rule %s of class %s has no attributes.",
                              {ruleIdentifier, q->FieldByName("ClassName").AsString()});
        // A class with a root has a virtual table. Its index is placed on the root's table, and
        // SubtypeTable remembers which subtype it came from.
        const bool isVirtual = record.fSupertype != nullptr;
        // The third result is an identifier derived from the SyncID and the class identifier. It
        // is used below when the rule has none of its own.
        const auto [unique, primary, derived] =
            TcTransformations::ConvertRuleToIndex(syncID, Trim(q->FieldByName("Type_").AsString()),
                                                  isVirtual || record.fArtificialKey, classIdentifier);
        const std::string identifier = Limit31(ruleIdentifier.empty() ? derived : ruleIdentifier);
        const TcPIM2CSM_Class& owner = isVirtual ? *record.fSupertype : record;
        TRowValues values = {
            {"SyncID", IntToStr(syncID)},
            {"Identifier", identifier},
            {"IsSystem", Value(*q, "IsSystem")},
            {"Primary_", BoolToYN(primary)},
            {"Unique_", BoolToYN(unique)},
            {"Orv$Table", IntToStr(owner.fTableID)},
            {"SubtypeTable", isVirtual ? TNullableText(IntToStr(record.fTableID)) : TNullableText()},
            {"NrColumns", Value(*q, "NrOfAttributes")},
        };
        auto current = indexes.find(syncID);
        if (current != indexes.end()) {
            TPhysicalRow row = std::move(current->second);
            indexes.erase(current);
            // An unchanged index is neither written nor does it mark the cache dirty, so a run
            // over a model in sync leaves it alone.
            if (!SameValues(row, values)) {
                T.AddToLogVerboseFmt("Updating index %s", {identifier});
                writer.Update(row.ID, values);
                T.SetCacheDirty();
            }
        } else {
            T.AddToLogVerboseFmt("Create index %s", {identifier});
            values.emplace_back("SyncIdentifier", identifier);
            values.emplace_back("Deltastate", "N");
            writer.Insert(values);
            T.SetCacheDirty();
        }
        // True for a rule without an identifier, which gets the derived one, and for one that
        // Limit31 changed. Writing the result back makes both models show the same identifier, and
        // the next run finds nothing to do here.
        if (identifier != ruleIdentifier)
            ruleIdentifiers.emplace_back(q->FieldByName("ID").AsInteger(), identifier);
    }
    for (const auto& [ruleID, identifier] : ruleIdentifiers) {
        T.AddToLogVerboseFmt("Updating index identifier %s", {identifier});
        T.IncQueryCounter();
        auto update = fTAM.CreateQry("UPDATE Orv$Rule SET Identifier = :Identifier WHERE ID = :ID");
        update->ParamByName("Identifier").SetAsString(identifier);
        update->ParamByName("ID").SetAsInteger(ruleID);
        update->Execute();
    }
    // Generated indexes, such as those of artificial keys, have no rule behind them and are kept.
    auto remove = [&](const TPhysicalRow& aRow) {
        if (Contains(fGeneratedIndexes, aRow.ID)) return;
        T.DeleteIndex(aRow.ID);
    };
    for (const TPhysicalRow& row : withoutSyncID)
        remove(row);
    for (const auto& [syncID, row] : indexes)
        remove(row);
    T.DecIndent();
}

// Compares the columns each rule wants with those its index has and rewrites the part that
// differs. It has to follow SyncColumns and SyncIndexes: the wanted column IDs come from the class
// records, the index IDs from Orv$Index, and the generated indexes from the list SyncIndexes
// loaded.
void TcPIM2CSMRun::SyncIndexColumns() {
    std::map<int32_t, int32_t> indexOfRule;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry("SELECT SyncID, ID FROM Orv$Index WHERE SyncID IS NOT NULL"); !q->Eof();
         q->Next())
        indexOfRule[q->Fields(0).AsInteger()] = q->Fields(1).AsInteger();
    // the index columns the database holds now, per index in SeqNr order
    struct TIndexColumn {
        int32_t ID, Column;
    };
    std::map<int32_t, std::vector<TIndexColumn>> current;
    T.IncQueryCounter();
    // Sorting by SeqNr lets the position in the vector stand for the sequence number, so the two
    // sides can be compared place by place.
    for (auto q =
             fTAS.ExecQry("SELECT Orv$Index, ID, Orv$Column FROM Orv$IndexColumn ORDER BY Orv$Index, SeqNr");
         !q->Eof(); q->Next())
        current[q->Fields(0).AsInteger()].push_back({q->Fields(1).AsInteger(), q->Fields(2).AsInteger()});
    // the columns each rule wants, in rule-attribute order
    struct TWanted {
        int32_t Index;
        std::vector<int32_t> Columns;
        int32_t RuleID;
    };
    std::map<int32_t, TWanted> wanted;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT R.SyncID, R.ID, C.SyncID ClassSyncID, A.SyncID AttributeSyncID FROM Orv$Rule R "
             "JOIN Orv$Class C ON C.ID = R.Class_ JOIN Orv$RuleAttribute RA ON RA.Rule_ = R.ID JOIN "
             "Orv$Attribute A ON A.ID = RA.Attribute_ WHERE R.Model_ = 1 AND R.Type_ IN ('I', 'U', "
             "'S') ORDER BY R.SyncID, RA.SeqNr");
         !q->Eof(); q->Next()) {
        const int32_t ruleSyncID = q->Fields(0).AsInteger();
        auto index = indexOfRule.find(ruleSyncID);
        auto record = fClasses.find(q->Fields(2).AsInteger());
        // An attribute that cannot be resolved is passed over here and below. A rule for which
        // this holds for every attribute gets no entry in wanted, so the columns of its index are
        // removed by the last loop unless the index is generated.
        if (index == indexOfRule.end() || record == fClasses.end()) continue;
        TcPIM2CSM_Attribute* attribute = record->second->FindAttributeBySyncID(q->Fields(3).AsInteger());
        if (attribute == nullptr) continue;
        // on a virtual table the index lies on the copies in the root's table
        if (record->second->fSupertype != nullptr) attribute = attribute->fLinkedAttribute;
        if (attribute == nullptr || attribute->fColumnID == 0) continue;
        // The entry is made with the first column found, so each entry has at least one column.
        // Index and RuleID are the same for all rows of a rule.
        TWanted& rule = wanted[ruleSyncID];
        rule.Index = index->second;
        rule.Columns.push_back(attribute->fColumnID);
        rule.RuleID = q->Fields(1).AsInteger();
    }
    // the single-column index each column names now
    std::map<int32_t, int32_t> indexOfColumn;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry("SELECT ID, Orv$Index FROM Orv$Column WHERE Orv$Index IS NOT NULL"); !q->Eof();
         q->Next())
        indexOfColumn[q->Fields(0).AsInteger()] = q->Fields(1).AsInteger();
    TcRowWriter columns(T, "Orv$Column", "gOrv$Column");
    TcRowWriter writer(T, "Orv$IndexColumn", "gOrv$IndexColumn");
    for (const auto& [ruleSyncID, rule] : wanted) {
        // A new index has no entry yet and gets an empty list, so all its columns are inserted.
        std::vector<TIndexColumn>& have = current[rule.Index];
        // Length of the common beginning. Example: the index has columns 11, 12, 13 and the rule
        // wants 11, 13. The first place agrees, so same is 1; 12 and 13 are deleted and 13 is
        // inserted again with SeqNr 2.
        size_t same = 0;
        while (same < have.size() && same < rule.Columns.size() && have[same].Column == rule.Columns[same])
            ++same;
        // once one position differs every later one is written anew
        for (size_t k = same; k < have.size(); ++k)
            T.DeleteIndexColumn(rule.Index, have[k].Column, {}, have[k].ID);
        for (size_t k = same; k < rule.Columns.size(); ++k) {
            // Tested here because DescribeRule is an argument and would otherwise be evaluated for
            // each column even with verbose logging off.
            if (T.VerboseLogging)
                T.AddToLogVerboseFmt("Creating index column %s", {T.DescribeRule(rule.RuleID)});
            writer.Insert({{"Orv$Index", IntToStr(rule.Index)},
                           {"SeqNr", IntToStr(static_cast<int32_t>(k) + 1)},
                           {"Orv$Column", IntToStr(rule.Columns[k])},
                           {"DeltaState", "N"}});
            T.SetCacheDirty();
        }
        // A column also names its single-column index directly. One that names no index reads as 0
        // and therefore gets written.
        if (rule.Columns.size() == 1 && indexOfColumn[rule.Columns[0]] != rule.Index)
            columns.Update(rule.Columns[0], {{"Orv$Index", IntToStr(rule.Index)}});
        // Takes the index out of the leftovers handled below. This has to be the last step, as
        // have refers to the erased entry.
        current.erase(rule.Index);
    }
    // index columns of indexes without rule attributes go, unless the index is generated
    for (const auto& [index, have] : current) {
        if (Contains(fGeneratedIndexes, index)) continue;
        for (const TIndexColumn& column : have)
            T.DeleteIndexColumn(index, column.Column, {}, column.ID);
    }
}

// Reads all such foreign keys on the first call and answers from that snapshot for the rest of the
// run. SyncForeignKeys depends on this: it deletes and rebuilds keys, yet still has to know which
// unique column they referred to. The result is null when there is none; otherwise it points into
// the map, which does not change after loading.
const TcPIM2CSMRun::TUniqueReference* TcPIM2CSMRun::UniqueReferenceOf(int32_t aBaseColumnID) {
    if (!fUniqueReferences) {
        fUniqueReferences.emplace();
        T.IncQueryCounter();
        // Only an index with exactly one column qualifies, since uniqueness of a combination says
        // nothing about the single column. If a base column has several such keys, the one read
        // last remains.
        for (auto q = fTAS.ExecQry(
                 "SELECT FK.Orv$BaseColumn, FK.Orv$RefTable, FK.Orv$RefColumn FROM Orv$ForeignKey FK WHERE "
                 "EXISTS (SELECT 1 FROM Orv$Index I JOIN Orv$IndexColumn IC ON IC.Orv$Index = I.ID WHERE "
                 "I.Unique_ = 'Y' AND I.NrColumns = 1 AND I.Orv$Table = FK.Orv$RefTable AND IC.Orv$Column = "
                 "FK.Orv$RefColumn)");
             !q->Eof(); q->Next())
            (*fUniqueReferences)[q->Fields(0).AsInteger()] = {q->Fields(1).AsInteger(),
                                                              q->Fields(2).AsInteger()};
    }
    auto found = fUniqueReferences->find(aBaseColumnID);
    return found != fUniqueReferences->end() ? &found->second : nullptr;
}

// Matches foreign keys to referencing attributes by SyncID. A key whose tables or columns changed
// is deleted and inserted anew instead of being updated, and keys left without an attribute go at
// the end. Needs the column IDs that SyncColumns put into the class records.
void TcPIM2CSMRun::SyncForeignKeys() {
    T.AddToLog("Synchronizing Referencing attributes with Foreign Keys");
    T.IncIndent();
    const std::vector<std::string> kKeyColumns = {"Identifier", "Orv$BaseTable", "Orv$BaseColumn",
                                                  "Orv$RefTable", "Orv$RefColumn"};
    std::map<int32_t, TPhysicalRow> keys;
    std::vector<TPhysicalRow> withoutSyncID;
    ReadPhysicalRows(T,
                     "SELECT ID, SyncID, " + JoinNames(kKeyColumns) + " FROM Orv$ForeignKey ORDER BY SyncID",
                     kKeyColumns, keys, withoutSyncID);
    // Asked before any key is changed, because keys without a SyncID are deleted at the end of the
    // phase.
    if (!withoutSyncID.empty()) T.ConfirmOutOfSync("Foreign keys");
    TcRowWriter writer(T, "Orv$ForeignKey", "gOrv$ForeignKey");
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT A.SyncID, A.RefersToIdentifier, A.Name, C.SyncID ClassSyncID, C.Identifier "
             "ClassIdentifier, RC.SyncID RefSyncID FROM Orv$Attribute A JOIN Orv$Class C ON C.ID = "
             "A.PartOf JOIN Orv$Class RC ON RC.ID = A.RefersTo WHERE A.RefersToType = 'C' AND "
             "C.Model_ = 1 AND C.Type_ = 'C' ORDER BY A.SyncID");
         !q->Eof(); q->Next()) {
        const int32_t syncID = q->Fields(0).AsInteger();
        auto found = fClasses.find(q->Fields(3).AsInteger());
        if (found == fClasses.end() || found->second->fTableID == 0) continue;
        TcPIM2CSM_Class& record = *found->second;
        TcPIM2CSM_Attribute* base = record.FindAttributeBySyncID(syncID);
        const TcPIM2CSM_Class* baseClass = &record;
        // The table of a subtype is virtual, so its key is placed on the copy in the root's table.
        // Base column and base table have to change together.
        if (record.fSupertype != nullptr && base != nullptr) {
            base = base->fLinkedAttribute;
            baseClass = record.fSupertype;
        }
        const TcPIM2CSM_Class& referred =
            Record(q->Fields(5).AsInteger(), Format("The attribute %s", {q->Fields(2).AsString()}));
        // A reference to a subtype points to the root's table and the root's identifying column,
        // matching the domain chosen in SyncColumns.
        const TcPIM2CSM_Class& refClass = referred.fSupertype != nullptr ? *referred.fSupertype : referred;
        const TcPIM2CSM_Attribute* refColumn =
            refClass.FindAttributeBySyncID(refClass.fIdentifyingAttributeSyncID);
        // An attribute skipped here leaves a key it already has in the map, so that key is deleted
        // at the end.
        if (base == nullptr || refColumn == nullptr || base->fColumnID == 0 || refColumn->fColumnID == 0)
            continue;
        const std::string refersTo = Trim(q->Fields(1).AsString());
        // Example: attribute SyncID 42 in class ORDERS without an identifier of its own for the
        // reference gives FK42_ORDERS. The outer limit is needed although the class identifier is
        // limited already, because the prefix adds to the length.
        const std::string identifier =
            Limit31(refersTo.empty() ? "FK" + IntToStr(syncID) + "_" + Limit31(Trim(q->Fields(4).AsString()))
                                     : refersTo);
        // a key that refers to another unique column of the referred table keeps it
        int32_t refColumnID = refColumn->fColumnID;
        // If the attribute now refers to a class with another table, the remembered column does
        // not belong to that table and the identifying column is used.
        if (const TUniqueReference* unique = UniqueReferenceOf(base->fColumnID);
            unique != nullptr && unique->RefTable == refClass.fTableID)
            refColumnID = unique->RefColumn;
        // These four values alone decide whether a key is rebuilt. The identifier is left out, so
        // a changed identifier does not cause a rebuild by itself.
        TRowValues values = {
            {"Orv$BaseTable", IntToStr(baseClass->fTableID)},
            {"Orv$BaseColumn", IntToStr(base->fColumnID)},
            {"Orv$RefTable", IntToStr(refClass.fTableID)},
            {"Orv$RefColumn", IntToStr(refColumnID)},
        };
        const std::string description = baseClass->fIdentifier + " (" + base->fIdentifier + ") -> " +
                                        refClass.fIdentifier + " (" + refColumn->fIdentifier + ")";
        auto current = keys.find(syncID);
        std::string keyIdentifier = identifier;
        if (current != keys.end()) {
            TPhysicalRow row = std::move(current->second);
            // Erased before the comparison, so that an unchanged key is not deleted with the
            // leftovers.
            keys.erase(current);
            if (SameValues(row, values)) continue;
            T.AddToLogVerboseFmt("Updating foreign key %s", {description});
            // the identifier stays what it was
            keyIdentifier = row.Values["Identifier"].value_or(identifier);
            // The old key has to go first, because the new row is inserted with the same SyncID
            // and, where there was one, the same identifier.
            T.DeleteForeignKey(row.ID, {}, {}, {}, {});
        } else {
            T.AddToLogVerboseFmt("Creating foreign key %s", {description});
        }
        // Added after the comparison, as they are needed for the insert only.
        values.emplace_back("SyncID", IntToStr(syncID));
        values.emplace_back("Identifier", keyIdentifier);
        values.emplace_back("SyncIdentifier", keyIdentifier);
        values.emplace_back("Deltastate", "N");
        const int32_t id = writer.Insert(values);
        T.IncQueryCounter();
        // A rebuilt key has a new ID, so the base column is pointed to it in both cases, new and
        // rebuilt.
        fTAM.ExecSQL(
            Format("UPDATE Orv$Column SET Orv$ForeignKey = %d WHERE ID = %d", {id, base->fColumnID}));
        T.SetCacheDirty();
    }
    for (const TPhysicalRow& row : withoutSyncID)
        T.DeleteForeignKey(row.ID, {}, {}, {}, {});
    for (const auto& [syncID, row] : keys)
        T.DeleteForeignKey(row.ID, {}, {}, {}, {});
    T.DecIndent();
}

// Goes by the mark RuleLookup sets on each lookup it hands out, so it has to run after the phases
// that ask for lookups; one they have not asked for yet would be deleted.
void TcPIM2CSMRun::DeleteUnusedLookups() {
    for (auto& [syncID, cached] : fCachedQueries)
        if (!cached->Marked()) cached->DeleteFromCSM();
}

// Works from the database alone and uses no class records, which is why it can also run by itself.
// Views and tables are matched by identifier, not by SyncID: a renamed table gets a new view, and
// the hidden one under the old identifier is removed as an orphan.
void TcPIM2CSMRun::SyncDataViews() {
    T.IncQueryCounter();
    std::vector<std::string> missing;
    // Any DATA view with the table's identifier is enough, hidden or not. A visible one therefore
    // prevents a hidden one from being added.
    for (auto q = fTAS.ExecQry(
             "SELECT T.Identifier FROM Orv$Table T WHERE T.IsSystem = 'N' AND T.IsVirtual = 'N' AND "
             "NOT EXISTS (SELECT 1 FROM Orv$View V WHERE V.Orv$ViewType = 'DATA' AND V.Identifier = "
             "T.Identifier) ORDER BY T.Identifier");
         !q->Eof(); q->Next())
        missing.push_back(Trim(q->Fields(0).AsString()));
    if (!missing.empty()) {
        auto insert =
            fTAM.CreateQry("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, ViewScript, IsHidden) "
                           "VALUES (:ID, :Identifier, :Name, 'DATA', :ViewScript, 'Y')");
        // The script has the same minimal text for each table: a version line that depends on the
        // meta version, and an empty dataset block.
        const std::string script =
            Format("version = %d", {GetViewScriptVersion(T.MetaVersion())}) + "\r\ndataset\r\nend";
        for (const std::string& identifier : missing) {
            T.IncQueryCounter();
            insert->ParamByName("Identifier").SetAsString(identifier);
            insert->ParamByName("Name").SetAsString(identifier);
            insert->ParamByName("ViewScript").SetAsString(script);
            // The ID parameter is not set in this loop; it is filled here from the generator. The
            // other parameters are bound anew for each table.
            insert->GetIDAndExecute("gOrv$View");
            T.SetCacheDirty();
        }
    }
    // reads on the own transaction see the views just written
    T.IncQueryCounter();
    std::vector<int32_t> orphans;
    // Restricted to hidden views, so a visible DATA view stays even without a table. System tables
    // are not excluded here, so a hidden view that exists for one is kept too.
    for (auto q = fTAM.ExecQry(
             "SELECT V.ID FROM Orv$View V WHERE V.IsHidden = 'Y' AND V.Orv$ViewType = 'DATA' AND "
             "NOT EXISTS (SELECT 1 FROM Orv$Table T WHERE T.IsVirtual = 'N' AND T.Identifier = "
             "V.Identifier)");
         !q->Eof(); q->Next())
        orphans.push_back(q->Fields(0).AsInteger());
    // The IDs were collected first, so nothing is deleted while the query is still being read.
    // Each deletion has its own try block: one that fails does not stop the others or the run, and
    // the cache is marked dirty only after a deletion that succeeded.
    for (int32_t id : orphans) {
        try {
            T.IncQueryCounter();
            fTAM.ExecSQL(Format("DELETE FROM Orv$View WHERE ID = %d", {id}));
            T.SetCacheDirty();
        } catch (const Exception&) {
            // a view other rows still refer to stays
        }
    }
}

} // namespace vor
