// The conceptual-to-physical run, first half: the work records of the
// classes, artificial keys, the acceptance of artificial keys, the rules and
// lookups, domains, tables, supertypes and key domains.
#include "transform/pim2csm.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/memdb_types.hpp"
#include "platform/session/base_session.hpp"
#include "transform/lookups.hpp"
#include "transform/pim2csm_values.hpp"
#include "transform/transformations.hpp"

namespace vor {

using namespace pim2csm;

// ---- row writer ---------------------------------------------------------------------

TcRowWriter::TcRowWriter(TcTransformations& aTransformations, std::string aTable, std::string aGenerator)
    : fTransformations(aTransformations), fTable(std::move(aTable)), fGenerator(std::move(aGenerator)) {}

// A value without content becomes SQL NULL, while an empty string stays an empty string. Numbers
// are bound as text too, so callers pass them through IntToStr.
void TcRowWriter::Bind(TcQuery& aQuery, const TRowValues& aValues) {
    for (const auto& [name, value] : aValues) {
        TcQueryParam& param = aQuery.ParamByName(name);
        if (value) {
            param.SetAsString(*value);
        } else {
            param.Clear();
        }
    }
}

// The text also serves as the key of the statement caches, so the same columns in another order
// get a statement of their own.
std::string TcRowWriter::ColumnList(const TRowValues& aValues) {
    std::string list;
    for (const auto& value : aValues)
        list += (list.empty() ? "" : ", ") + value.first;
    return list;
}

// Prepares one statement per column list and reuses it. For the columns SeqNr and Name the text
// ends in "(ID, SeqNr, Name) VALUES (:ID, :SeqNr, :Name)". The ID parameter is left unset here;
// InsertAs must fill it before it executes.
TcQuery& TcRowWriter::InsertStatement(const TRowValues& aValues) {
    const std::string list = ColumnList(aValues);
    std::unique_ptr<TcQuery>& insert = fInserts[list];
    if (!insert) {
        std::string params = ":ID";
        for (const auto& value : aValues)
            params += ", :" + value.first;
        insert =
            fTransformations.TAM().CreateQry("INSERT INTO " + fTable + " (ID" +
                                             (list.empty() ? "" : ", " + list) + ") VALUES (" + params + ")");
    }
    fTransformations.IncQueryCounter();
    Bind(*insert, aValues);
    return *insert;
}

// The ID is drawn from the generator before the insert, so the caller can use it at once as a
// reference in dependent rows.
int32_t TcRowWriter::Insert(const TRowValues& aValues) {
    const int32_t id = fTransformations.NewID(fGenerator);
    InsertAs(id, aValues);
    return id;
}

void TcRowWriter::InsertAs(int32_t aID, const TRowValues& aValues) {
    TcQuery& insert = InsertStatement(aValues);
    insert.ParamByName("ID").SetAsInteger(aID);
    insert.Execute();
}

// Writes just the columns in the list and leaves the others of the row alone. The list must not be
// empty, because the SET clause would then have no assignment.
void TcRowWriter::Update(int32_t aID, const TRowValues& aValues) {
    // each list of columns has a statement of its own: a statement prepared
    // for another list would miss parameters or write values of an earlier row
    std::unique_ptr<TcQuery>& update = fUpdates[ColumnList(aValues)];
    if (!update) {
        std::string assignments;
        for (const auto& value : aValues)
            assignments += (assignments.empty() ? "" : ", ") + value.first + " = :" + value.first;
        update =
            fTransformations.TAM().CreateQry("UPDATE " + fTable + " SET " + assignments + " WHERE ID = :ID");
    }
    fTransformations.IncQueryCounter();
    Bind(*update, aValues);
    update->ParamByName("ID").SetAsInteger(aID);
    update->Execute();
}

// ---- work records ---------------------------------------------------------------------

TcPIM2CSM_Class::TcPIM2CSM_Class(int32_t aSyncID, std::vector<int32_t> aSupertypeSyncIDList,
                                 const std::string& aDatatype, const std::string& aRefersToType,
                                 int32_t aRefersToSyncID, int32_t aRefersToID,
                                 int32_t aIdentifyingAttributeSyncID,
                                 const std::string& aIdentifyingAttributeIdentifier, std::string aIdentifier,
                                 std::string aType)
    : fSyncID(aSyncID), fIdentifier(std::move(aIdentifier)), fType(std::move(aType)), fDataType(aDatatype),
      fIdentifyingAttributeIdentifier(aIdentifyingAttributeIdentifier),
      fIdentifyingAttributeSyncID(aIdentifyingAttributeSyncID),
      fSupertypeSyncIDList(std::move(aSupertypeSyncIDList)) {
    std::sort(fSupertypeSyncIDList.begin(), fSupertypeSyncIDList.end());
    // a subtype lives in its root's table and never gets a key of its own
    if (fType != "C" || !fSupertypeSyncIDList.empty()) return;
    // A SyncID of 0 means that no single-attribute identification rule was found, and the class is
    // then flagged for an artificial key. When the identifying attribute refers to another class,
    // the datatype stays empty, since it is known only after DeriveSupertypesAndKeyDomains has
    // followed the reference.
    if (aIdentifyingAttributeSyncID != 0) {
        fRefersToID = aRefersToID;
        fRefersToSyncID = aRefersToSyncID;
        fRefersToType = aRefersToType;
        fDataType = aRefersToType == "C" ? std::string() : aDatatype;
    } else {
        fArtificialKey = true;
    }
}

TcPIM2CSM_Attribute& TcPIM2CSM_Class::AddAttribute(const std::string& aIdentifier, int32_t aSyncID,
                                                   int32_t aLinkedAttributeSyncID, int32_t aLinkedClassSyncID,
                                                   int32_t aColumnID) {
    // Each attribute is allocated separately so that its address survives growth of the vector;
    // the links between attributes are plain pointers. The order of adding matters as well,
    // because GetSeqNrOfAttribute derives its number from the position.
    fAttributes.push_back(std::make_unique<TcPIM2CSM_Attribute>(
        this, aLinkedAttributeSyncID, aLinkedClassSyncID, aColumnID, aSyncID, aIdentifier));
    return *fAttributes.back();
}

// Copies what the other class refers to, not a reference to that class, and so shortens a chain of
// references by one step. The identifying attribute of this class stays its own.
void TcPIM2CSM_Class::SetRefersTo(const TcPIM2CSM_Class& aClass) {
    fRefersToID = aClass.fRefersToID;
    fRefersToSyncID = aClass.fRefersToSyncID;
    fRefersToType = aClass.fRefersToType;
    fDataType = aClass.fDataType;
}

// The two RefersTo numbers are those of the generated domain. Type "S" makes the class an end
// point for the reference chains that DeriveSupertypesAndKeyDomains resolves.
void TcPIM2CSM_Class::SetArtificialKey(const std::string& aIdentifyingAttributeIdentifier,
                                       int32_t aIdentifyingAttributeSyncID, int32_t aRefersToSyncID,
                                       int32_t aRefersToID) {
    fIdentifyingAttributeIdentifier = aIdentifyingAttributeIdentifier;
    fIdentifyingAttributeSyncID = aIdentifyingAttributeSyncID;
    fRefersToSyncID = aRefersToSyncID;
    fRefersToID = aRefersToID;
    fRefersToType = "S";
    fDataType = "INT";
}

// Climbs recursively to the root of the hierarchy and stores it in fSupertype; a class without
// supertypes returns itself and leaves its fSupertype untouched. Several supertypes are accepted
// if they lead to one root: D under B and C, both under A, gives A. Different roots raise a user
// error.
TcPIM2CSM_Class* TcPIM2CSM_Class::DeriveSupertype(const TcPIM2CSM_ClassList& aClassList) {
    // The lock marks the classes on the current path. If A is a subtype of B and B of A, the climb
    // comes back to A while it is locked and stops with an error instead of recursing forever.
    if (fLocked) RaiseUserErrorFmt("Could not derive supertype of %s", {fIdentifier});
    if (fSupertypeSyncIDList.empty()) return this;
    fLocked = true;
    fSupertype = nullptr;
    for (int32_t syncID : fSupertypeSyncIDList) {
        auto found = aClassList.find(syncID);
        if (found == aClassList.end()) {
            fLocked = false;
            RaiseInternalError("TcPIM2CSM_Class.DeriveSupertype", "Unexpected condition.");
        }
        TcPIM2CSM_Class* root;
        try {
            root = found->second->DeriveSupertype(aClassList);
        } catch (...) {
            // Each way out has to release the lock, or a later call for this class would report a
            // cycle that is not there.
            fLocked = false;
            throw;
        }
        if (fSupertype == nullptr) {
            fSupertype = root;
        } else if (root != fSupertype) {
            fLocked = false;
            RaiseUserErrorFmt("Could not derive supertype of %s", {fIdentifier});
        }
    }
    fLocked = false;
    return fSupertype;
}

// Turns linked SyncIDs into pointers and writes the link on both sides. The partner's SyncIDs are
// set too, because its own turn clears its pointer and looks it up again: if attribute 5 of class
// 10 links to attribute 7 of class 20, attribute 7 receives 10 and 5 and finds its way back. A
// link whose class or attribute is not found leaves the linked attribute null.
void TcPIM2CSM_Class::DeriveLinkedClassAndAttribute(const TcPIM2CSM_ClassList& aClassList) {
    for (auto& attribute : fAttributes) {
        attribute->fLinkedAttribute = nullptr;
        if (attribute->fLinkedClassSyncID == 0) {
            attribute->fLinkedClass = nullptr;
            continue;
        }
        auto found = aClassList.find(attribute->fLinkedClassSyncID);
        if (found == aClassList.end()) continue;
        TcPIM2CSM_Attribute* partner =
            found->second->FindAttributeBySyncID(attribute->fLinkedAttributeSyncID);
        if (partner == nullptr) continue;
        attribute->fLinkedClass = found->second.get();
        attribute->fLinkedAttribute = partner;
        partner->fLinkedClassSyncID = fSyncID;
        partner->fLinkedAttributeSyncID = attribute->fSyncID;
        partner->fLinkedClass = this;
        partner->fLinkedAttribute = attribute.get();
    }
}

TcPIM2CSM_Attribute* TcPIM2CSM_Class::FindAttributeBySyncID(int32_t aSyncID) const {
    for (const auto& attribute : fAttributes)
        if (attribute->fSyncID == aSyncID) return attribute.get();
    return nullptr;
}

// Counts from 1 in the order in which the attributes were added, and gives -1 for an unknown
// SyncID.
int32_t TcPIM2CSM_Class::GetSeqNrOfAttribute(int32_t aSyncID) const {
    for (size_t k = 0; k < fAttributes.size(); ++k)
        if (fAttributes[k]->fSyncID == aSyncID) return static_cast<int32_t>(k) + 1;
    return -1;
}

void TcPIM2CSM_Class::UpdateAttributeBySyncID(int32_t aSyncID, int32_t aUpdatedColumnID) {
    if (TcPIM2CSM_Attribute* attribute = FindAttributeBySyncID(aSyncID))
        attribute->fColumnID = aUpdatedColumnID;
}

// ---- the run --------------------------------------------------------------------------

TcPIM2CSMRun::TcPIM2CSMRun(TcTransformations& aTransformations)
    : T(aTransformations), fTAS(aTransformations.TAS()), fTAM(aTransformations.TAM()) {}

TcPIM2CSMRun::~TcPIM2CSMRun() = default;

// Commits between the phases, because much is written through fTAM and read back through fTAS:
// LoadAttributeRecords, for one, reads the table rows that SyncTables wrote. It also means that a
// failure in a later phase does not undo the phases before it.
void TcPIM2CSMRun::NextPhase() {
    T.CommitRetainingBoth();
}

// The order of the phases carries dependencies. Rules and lookups are cached first because domains
// and tables point to them. BuildClassList reads domain IDs, so new domains must have been written
// and committed. SyncTables creates the artificial keys at which reference chains may end, so the
// key domains are derived after it. Attribute records need the table rows, and their links are
// resolved once the columns have been handled.
void TcPIM2CSMRun::Execute() {
    if (T.MetaVersion() > 17) AcceptArtificialKeys();
    CacheRulesAndLookups();
    NextPhase();
    SyncDomains();
    NextPhase();
    BuildClassList();
    SyncTables();
    NextPhase();
    DeriveSupertypesAndKeyDomains();
    LoadAttributeRecords();
    NextPhase();
    SyncColumns();
    for (auto& [syncID, record] : fClasses)
        record->DeriveLinkedClassAndAttribute(fClasses);
    NextPhase();
    SyncIndexes();
    NextPhase();
    SyncIndexColumns();
    NextPhase();
    SyncForeignKeys();
    DeleteUnusedLookups();
    NextPhase();
    if (T.MetaVersion() > 17) SyncDataViews();
}

// For references that the user's model may have wrong: the missing class gives a readable error
// that starts with aWhat, instead of an exception from the map.
TcPIM2CSM_Class& TcPIM2CSMRun::Record(int32_t aSyncID, const std::string& aWhat) const {
    auto found = fClasses.find(aSyncID);
    if (found == fClasses.end())
        RaiseUserErrorFmt("Cannot transform model. %s refers to a class that has no table.", {aWhat});
    return *found->second;
}

// Makes room for an identifier that another row still carries, as when two tables swap names. The
// holders in memory are asked first, so no statement runs when the text is free or already belongs
// to the row aExceptID. Pass 0 for a row that is yet to be inserted.
void TcPIM2CSMRun::FreeIdentifier(const std::string& aTable, const std::string& aText, int32_t aExceptID,
                                  int32_t aScope, const std::string& aField) {
    auto holder = fHolders.find({aTable, aScope, aField, aText});
    if (holder == fHolders.end() || holder->second == aExceptID) return;
    T.FreeModelIdentifier(aTable, aText, aExceptID, aScope, aField);
    fHolders.erase(holder);
}

// Call this for each row read before a phase starts writing and again after each insert or update.
// FreeIdentifier looks nowhere else for a conflict, so an identifier that was not registered would
// go unnoticed.
void TcPIM2CSMRun::Hold(const std::string& aTable, const std::string& aText, int32_t aID, int32_t aScope,
                        const std::string& aField) {
    fHolders[{aTable, aScope, aField, aText}] = aID;
}

// Collects the rows the engine generated itself, which have no counterpart in the conceptual model
// and would otherwise look like leftovers to delete. Columns come from both action types, domains
// and indexes from artificial keys alone. The lists reflect the state at the time of the call;
// keys created later in the run are not in them.
void TcPIM2CSMRun::ReadGeneratedIDs() {
    fGeneratedDomains.clear();
    fGeneratedColumns.clear();
    fGeneratedIndexes.clear();
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT A.ActionType, D.Name, D.Value_ FROM Orv$TrafoAction A JOIN Orv$TrafoActionData "
             "D ON D.Action_ = A.ID WHERE A.TrafoType = 'PIM2CSM' AND A.ActionType IN "
             "('GEN.ARTKEY', 'GEN.SUPCOL')");
         !q->Eof(); q->Next()) {
        const std::string name = Trim(q->Fields(1).AsString());
        const int32_t value = StrToIntDef(Trim(q->Fields(2).AsString()), 0);
        const bool artificialKey = Trim(q->Fields(0).AsString()) == "GEN.ARTKEY";
        if (name == "Column.ID") fGeneratedColumns.push_back(value);
        if (artificialKey && name == "Domain.ID") fGeneratedDomains.push_back(value);
        if (artificialKey && name == "Index.ID") fGeneratedIndexes.push_back(value);
    }
    // SyncDomains looks up its list with a binary search, which needs sorted input.
    for (auto* list : {&fGeneratedDomains, &fGeneratedColumns, &fGeneratedIndexes})
        std::sort(list->begin(), list->end());
}

// Gives the cached query that belongs to a rule, matched by SyncID: it is created on first need
// and brought up to date otherwise. A new one goes into fCachedQueries, so a later call for the
// same rule updates it instead of inserting a second row. The mark records that this run still
// uses the lookup.
TcCachedQuery& TcPIM2CSMRun::RuleLookup(TcLookupRule& aRule, const std::string& aIdentifier, bool aIsSystem) {
    auto found = fCachedQueries.find(aRule.SyncID());
    if (found == fCachedQueries.end()) {
        found = fCachedQueries.emplace(aRule.SyncID(), aRule.CreateInCSM(aIdentifier, aIsSystem)).first;
    } else {
        aRule.UpdateInCSM(*found->second, aIdentifier);
    }
    found->second->Mark();
    return *found->second;
}

namespace {

//! Classes of model 1 (alias C) whose table the database already has with a
//! key of several columns, or with none, and never had an artificial key
//! from this engine: a table brought in from a schema. It keeps its key as
//! it is; an artificial key would add a column to it.
const char* const kKeepsItsOwnKey =
    "EXISTS (SELECT 1 FROM Orv$Table KT WHERE KT.SyncID = C.SyncID AND KT.IsVirtual = 'N' AND (EXISTS "
    "(SELECT 1 FROM Orv$Rule KR WHERE KR.Class_ = C.ID AND KR.Type_ = 'I' AND KR.NrOfAttributes > 1) OR (NOT "
    "EXISTS (SELECT 1 FROM Orv$Rule KR WHERE KR.Class_ = C.ID AND KR.Type_ = 'I') AND NOT EXISTS (SELECT 1 "
    "FROM Orv$Index KI WHERE KI.Orv$Table = KT.ID AND KI.Primary_ = 'Y')))) AND NOT EXISTS (SELECT 1 FROM "
    "Orv$TrafoAction KA JOIN Orv$TrafoActionData KD ON KD.Action_ = KA.ID WHERE KA.ActionType = "
    "'GEN.ARTKEY' AND KD.Name = 'Table.SyncID' AND KD.Value_ = CAST(C.SyncID AS VARCHAR(20)))";

} // namespace

// Settles, before any domain or table is touched, which classes may get an artificial key.
// Candidates are classes without a supertype and without a single-attribute identification rule
// whose permission is null or 'N'; tables that keep their own key are left out. An approval is
// stored as 'Y', so the next run does not ask again.
void TcPIM2CSMRun::AcceptArtificialKeys() {
    struct TCandidate {
        int32_t ID;
        std::string Name;
        TNullableText Accept;
        int32_t Rules;
    };
    // The candidates are read completely before the first question, so that no cursor stays open
    // while the user answers and the classes are updated.
    std::vector<TCandidate> candidates;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT C.ID, C.Name, C.AcceptArtificialKey, (SELECT COUNT(*) FROM Orv$Rule R WHERE R.Class_ = "
             "C.ID "
             "AND R.Type_ = 'I') FROM Orv$Class C WHERE C.Model_ = 1 AND C.Type_ = 'C' AND NOT EXISTS "
             "(SELECT 1 "
             "FROM Orv$SubtypeRelation S WHERE S.Subtype_ = C.ID) AND (C.AcceptArtificialKey IS NULL OR "
             "C.AcceptArtificialKey = 'N') AND NOT EXISTS (SELECT 1 FROM Orv$Rule R WHERE R.Class_ = C.ID "
             "AND "
             "R.Type_ = 'I' AND R.NrOfAttributes = 1) AND NOT " +
             std::string(kKeepsItsOwnKey) + " ORDER BY C.SyncID");
         !q->Eof(); q->Next())
        candidates.push_back({q->Fields(0).AsInteger(), q->Fields(1).AsString(),
                              Value(*q, "AcceptArtificialKey"), q->Fields(3).AsInteger()});
    // Either the user setting or the flag on the engine replaces the question. Neither overrides a
    // stored 'N', which is tested first in the loop and raises an error.
    const bool always = T.Session() != nullptr &&
                        T.Session()->GetUserSetting("TRANSFORMATIONS.ACCEPTARTIFICIALEKEY", "N") == "Y";
    for (const TCandidate& each : candidates) {
        if (each.Accept == "N")
            RaiseUserErrorFmt("The class %s has no valid identification constraint.", {each.Name});
        if (!always && !T.AcceptArtificialKeys) {
            // A class can have identification rules and still be a candidate, namely when they all
            // span several attributes or none. The two texts tell that case from a class without
            // such a rule.
            const std::string question =
                each.Rules > 0
                    ? Format("Vorlane requires a single column identification rule for class %s. If you "
                             "continue, "
                             "Vorlane will create an artificial key. Are you sure you want to continue?",
                             {each.Name})
                    : Format(
                          "The class %s has no identification rule. If you continue, Vorlane will create an "
                          "artificial key. Are you sure you want to continue?",
                          {each.Name});
            // The callback takes precedence over the session's dialog. With neither of them the
            // answer is no, so an unattended run needs the flag or the setting.
            const bool yes = T.OnConfirm
                                 ? T.OnConfirm(question)
                                 : T.Session() != nullptr && T.Session()->MessageDialogConfirmation(question);
            // Declining one class ends the whole run, not just the handling of that class.
            if (!yes) throw EAbort("");
        }
        T.IncQueryCounter();
        fTAM.ExecSQL(Format("UPDATE Orv$Class SET AcceptArtificialKey = 'Y' WHERE ID = %d", {each.ID}));
    }
}

void TcPIM2CSMRun::CacheRulesAndLookups() {
    T.AddToLog("Caching Rules and Lookups");
    T.IncIndent();
    fCachedQueries = LoadGeneratedLookups(T);
    fLookupRules =
        LoadLookupRules(T, {}, [](const TcLookupRule& aRule, int aCount, const std::string& aClassName) {
            // Every loaded rule is checked here, before the first domain or table is written, so
            // an empty rule stops the run early. A count of 0 means values for type "V" and
            // attributes for the other type.
            if (aCount > 0) return;
            RaiseUserErrorFmt(aRule.Type() == "V" ? "Value rule of %s has no values."
                                                  : "Display rule of %s has no attributes.",
                              {aClassName});
        });
    T.DecIndent();
}

// Matches simple classes with physical domains by SyncID. Each class takes its row out of the map
// and updates it where a value differs, or inserts a new row; what is left in the map afterwards
// has no class any more and is deleted, apart from generated key domains.
void TcPIM2CSMRun::SyncDomains() {
    T.AddToLog("Synchronizing Attribute types with Domains");
    T.IncIndent();
    ReadGeneratedIDs();
    std::map<int32_t, TPhysicalRow> domains;
    std::vector<TPhysicalRow> withoutSyncID;
    ReadPhysicalRows(T,
                     "SELECT ID, SyncID, " + JoinNames(kDomainColumns) + " FROM Orv$Domain ORDER BY SyncID",
                     kDomainColumns, domains, withoutSyncID);
    if (!withoutSyncID.empty()) T.ConfirmOutOfSync("domains");
    // All present identifiers are registered before the first write. A domain early in the loop
    // can then detect that its new identifier is held by a row whose turn comes later.
    for (const auto* rows : {&withoutSyncID})
        for (const TPhysicalRow& row : *rows)
            Hold("Orv$Domain", row.Values.at("Identifier").value_or(""), row.ID);
    for (const auto& [syncID, row] : domains)
        Hold("Orv$Domain", row.Values.at("Identifier").value_or(""), row.ID);
    TcRowWriter writer(T, "Orv$Domain", "gOrv$Domain");
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT SyncID, Name, Identifier, IsSystem, Datatype_, Length_, Scale_, Defaultvalue_, "
             "Description, ORW_Indicator, DisplayLength, DisplayHeight, DisplayFormat, EditFormat, "
             "Visible, TabStop, SearchOperator, ValueRule, (SELECT SyncID FROM Orv$Rule R WHERE "
             "R.ID = C.ValueRule) ValueRuleSyncID FROM Orv$Class C WHERE Model_ = 1 AND Type_ = "
             "'S' ORDER BY SyncID");
         !q->Eof(); q->Next()) {
        const int32_t syncID = q->FieldByName("SyncID").AsInteger();
        const std::string name = q->FieldByName("Name").AsString();
        const std::string identifier = Limit31(Trim(q->FieldByName("Identifier").AsString()));
        // a name the domain has already is legal in the database (quoted where it must be)
        auto existing = domains.find(syncID);
        if (T.IsReservedKeyword(identifier) &&
            (existing == domains.end() || existing->second.Values.at("Identifier") != identifier))
            RaiseUserErrorFmt("Identifier (%s) of domain %s is reserved.", {identifier, name});
        const TNullableText orw = Value(*q, "ORW_Indicator");
        T.CheckModelInformation(!orw, Format("ORW indicator of type %s is unknown.", {name}));
        const auto [required, warning] = RequiredFromORW(orw);
        const TNullableText datatype = Value(*q, "Datatype_");
        const TNullableText length = Value(*q, "Length_"), scale = Value(*q, "Scale_");
        const TDisplayDefaults defaults =
            DeriveDisplayDefaults(StrToLogicalDatatype(datatype.value_or("")),
                                  length ? StrToIntDef(*length, 0) : 0, scale ? StrToIntDef(*scale, 0) : 0);
        TNullableText lookup;
        if (!q->FieldByName("ValueRule").IsNull()) {
            // The rule was loaded by CacheRulesAndLookups. Its lookup is created or updated even
            // if the domain row itself turns out unchanged, since the values of the rule can
            // change on their own.
            auto rule = fLookupRules.find(q->FieldByName("ValueRuleSyncID").AsInteger());
            if (rule == fLookupRules.end()) RaiseUserErrorFmt("Value rule of %s has no values.", {name});
            TcCachedQuery& cached =
                RuleLookup(*rule->second, identifier, YNToBool(q->FieldByName("IsSystem").AsString()));
            lookup = IntToStr(cached.ID());
            const TNullableText defaultValue = Value(*q, "Defaultvalue_");
            // A default outside the allowed values is refused here. The comparison is with the key
            // values of the rule, not with the texts displayed for them. A missing default passes.
            if (defaultValue && rule->second->KeyValues().IndexOf(*defaultValue) < 0)
                RaiseUserErrorFmt("Default value of simple class %s violates its value rule.", {name});
        }
        // Display settings stated on the class win over the defaults derived from its datatype,
        // length and scale. An empty format is stored as null. The list is compared with the
        // existing row as a whole, so an added column must also be among those read into that row.
        TRowValues values = {
            {"SyncID", IntToStr(syncID)},
            {"Name", name},
            {"Identifier", identifier},
            {"IsSystem", Value(*q, "IsSystem")},
            {"Datatype", datatype},
            {"Length_", length},
            {"Scale_", scale},
            {"Defaultvalue", Value(*q, "Defaultvalue_")},
            {"Description", Value(*q, "Description")},
            {"Required", required},
            {"RequiredWarning", warning},
            {"DisplayLength", Value(*q, "DisplayLength").value_or(IntToStr(defaults.DisplayLength))},
            {"DisplayHeight", Value(*q, "DisplayHeight").value_or(IntToStr(defaults.DisplayHeight))},
            {"DisplayFormat", OrNullWhenEmpty(Value(*q, "DisplayFormat").value_or(defaults.DisplayFormat))},
            {"EditFormat", OrNullWhenEmpty(Value(*q, "EditFormat").value_or(defaults.EditFormat))},
            {"Visible", Value(*q, "Visible")},
            {"TabStop", Value(*q, "TabStop")},
            {"Orv$FilterOperator", Value(*q, "SearchOperator")},
            {"Orv$CachedQuery", lookup},
        };
        auto found = domains.find(syncID);
        if (found != domains.end()) {
            TPhysicalRow row = std::move(found->second);
            // The row leaves the map before the comparison. If it stayed there for an unchanged
            // domain, the clean-up after the loop would delete a domain that is still in use.
            domains.erase(found);
            if (SameValues(row, values)) continue;
            T.AddToLogVerboseFmt("Updating domain %s", {identifier});
            // The order matters: the other holder gives up the identifier first, then this row
            // takes it, and only then is the row registered as the holder.
            FreeIdentifier("Orv$Domain", identifier, row.ID);
            writer.Update(row.ID, values);
            Hold("Orv$Domain", identifier, row.ID);
            const std::string old = row.Values.at("Identifier").value_or("");
            // The views follow the identifier, so they are renamed only when that changed; a new
            // display length, for example, leaves them alone.
            if (old != identifier) RenameViews(T, "DOMA", old, identifier);
        } else {
            T.AddToLogVerboseFmt("Creating domain %s", {identifier});
            FreeIdentifier("Orv$Domain", identifier, 0);
            // These two columns are set at creation only. They are added after the shared list was
            // built, so they take no part in comparing or updating existing rows.
            values.emplace_back("SyncIdentifier", identifier);
            values.emplace_back("Deltastate", "N");
            Hold("Orv$Domain", identifier, writer.Insert(values));
        }
        T.SetCacheDirty();
    }
    // The domain of an artificial key has no simple class and therefore always ends up among the
    // leftovers. It is spared here; SyncArtificialKey removes it when the key itself goes.
    auto remove = [&](const TPhysicalRow& aRow) {
        if (!std::binary_search(fGeneratedDomains.begin(), fGeneratedDomains.end(), aRow.ID))
            T.DeleteDomain(aRow.ID, aRow.Values.at("Identifier").value_or(""));
    };
    for (const TPhysicalRow& row : withoutSyncID)
        remove(row);
    for (const auto& [syncID, row] : domains)
        remove(row);
    T.DecIndent();
}

// Builds one work record per class under its SyncID from three readings: supertypes,
// identification rules and the classes themselves. The domain ID behind an identifying attribute
// is looked up by SyncID, which is why SyncDomains and its commit have to come first.
void TcPIM2CSMRun::BuildClassList() {
    std::map<int32_t, std::vector<int32_t>> supertypes;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT S.SyncID, P.SyncID FROM Orv$SubtypeRelation R JOIN Orv$Class S ON S.ID = "
             "R.Subtype_ JOIN Orv$Class P ON P.ID = R.Supertype_ WHERE S.Model_ = 1 AND S.Type_ = "
             "'C' ORDER BY 1, 2");
         !q->Eof(); q->Next())
        supertypes[q->Fields(0).AsInteger()].push_back(q->Fields(1).AsInteger());
    // the first single-attribute identification rule of each class (by rule SyncID)
    struct TIdentification {
        std::string Attribute, RefersToType, RefersToDatatype;
        int32_t AttributeSyncID = 0, RefersToSyncID = 0, RefersToID = 0;
    };
    std::map<int32_t, TIdentification> identifications;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT R.Class_, IA.Identifier, IA.SyncID, RC.SyncID, RC.Type_, RC.Datatype_, "
             "(SELECT FIRST 1 D.ID FROM Orv$Domain D WHERE D.SyncID = RC.SyncID) FROM Orv$Rule R "
             "JOIN Orv$RuleAttribute RA ON RA.Rule_ = R.ID JOIN Orv$Attribute IA ON IA.ID = "
             "RA.Attribute_ LEFT JOIN Orv$Class RC ON RC.ID = IA.RefersTo WHERE R.Model_ = 1 AND "
             "R.Type_ = 'I' AND R.NrOfAttributes = 1 ORDER BY R.Class_, R.SyncID");
         !q->Eof(); q->Next()) {
        // The rows arrive in order of rule SyncID and only the first insertion for a class
        // succeeds. With single-attribute rules 12 and 15 on one class, rule 12 identifies it and
        // rule 15 is passed over.
        auto [entry, added] = identifications.try_emplace(q->Fields(0).AsInteger());
        if (!added) continue;
        entry->second = {Limit31(Trim(q->Fields(1).AsString())),
                         Trim(q->Fields(4).AsString()),
                         Trim(q->Fields(5).AsString()),
                         q->Fields(2).AsInteger(),
                         q->Fields(3).IsNull() ? 0 : q->Fields(3).AsInteger(),
                         q->Fields(6).IsNull() ? 0 : q->Fields(6).AsInteger()};
    }
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT ID, SyncID, Identifier, Type_ FROM Orv$Class WHERE Model_ = 1 AND Type_ = 'C' "
             "ORDER BY SyncID");
         !q->Eof(); q->Next()) {
        const int32_t syncID = q->Fields(1).AsInteger();
        auto found = supertypes.find(syncID);
        // A class without an entry gets an empty one here. Its AttributeSyncID of 0 is what makes
        // the constructor flag a root class for an artificial key.
        const TIdentification identification = identifications[q->Fields(0).AsInteger()];
        fClasses[syncID] = std::make_unique<TcPIM2CSM_Class>(
            syncID, found != supertypes.end() ? found->second : std::vector<int32_t>{},
            identification.RefersToDatatype, identification.RefersToType, identification.RefersToSyncID,
            identification.RefersToID, identification.AttributeSyncID, identification.Attribute,
            Limit31(Trim(q->Fields(2).AsString())), Trim(q->Fields(3).AsString()));
    }
    T.IncQueryCounter();
    // Takes back the flag that the constructor set for tables with an established key, or with
    // none, that should stay as they are. This has to happen before SyncTables, which creates the
    // keys according to the flag.
    for (auto q = fTAS.ExecQry("SELECT C.SyncID FROM Orv$Class C WHERE C.Model_ = 1 AND C.Type_ = 'C' AND " +
                               std::string(kKeepsItsOwnKey));
         !q->Eof(); q->Next())
        fClasses.at(q->Fields(0).AsInteger())->fArtificialKey = false;
}

// Matches classes with physical tables by SyncID in the same way as SyncDomains does for domains.
// For each class it first settles the lookup, then writes the table row if it differs, and then
// synchronizes the artificial key, which needs the ID of the table. Tables left without a class
// are deleted at the end.
void TcPIM2CSMRun::SyncTables() {
    T.AddToLog("Synchronizing Classes with Tables");
    T.IncIndent();
    fArtificialKeys.clear();
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT A.ID, D.Name, D.Value_, (SELECT FIRST 1 S.Value_ FROM Orv$TrafoActionData S "
             "WHERE S.Action_ = A.ID AND S.Name = 'Table.SyncID') FROM Orv$TrafoAction A JOIN "
             "Orv$TrafoActionData D ON D.Action_ = A.ID WHERE A.TrafoType = 'PIM2CSM' AND "
             "A.ActionType = 'GEN.ARTKEY' ORDER BY A.ID");
         !q->Eof(); q->Next()) {
        // Each action is stored as several name and value rows; they are folded into one entry
        // under the SyncID of the class. The values stay text and are converted where they are
        // used.
        TArtificialKeyAction& key = fArtificialKeys[StrToIntDef(Trim(q->Fields(3).AsString()), 0)];
        key.ActionID = q->Fields(0).AsInteger();
        const std::string name = Trim(q->Fields(1).AsString()), value = Trim(q->Fields(2).AsString());
        if (name == "Domain.ID") key.DomainID = value;
        if (name == "Domain.SyncID") key.DomainSyncID = value;
        if (name == "Column.ID") key.ColumnID = value;
        if (name == "Column.SyncID") key.ColumnSyncID = value;
        if (name == "Index.ID") key.IndexID = value;
    }
    // the first unique rule of each class is its alternate key
    std::map<int32_t, TStringList> alternateKeys;
    std::map<int32_t, int32_t> alternateKeyRule;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT C.SyncID, R.SyncID, A.Identifier, A.DisplayLength FROM Orv$Rule R JOIN "
             "Orv$Class C ON C.ID = R.Class_ JOIN Orv$RuleAttribute RA ON RA.Rule_ = R.ID JOIN "
             "Orv$Attribute A ON A.ID = RA.Attribute_ WHERE R.Model_ = 1 AND R.Type_ = 'U' ORDER BY "
             "C.SyncID, R.SyncID, RA.SeqNr");
         !q->Eof(); q->Next()) {
        const int32_t classSyncID = q->Fields(0).AsInteger(), ruleSyncID = q->Fields(1).AsInteger();
        // The insertion leaves an existing entry alone, so the map keeps the first rule of each
        // class. If class 7 has unique rules 31 and 40, the attributes of 31 are collected and the
        // rows of 40 are skipped.
        auto [rule, added] = alternateKeyRule.emplace(classSyncID, ruleSyncID);
        if (rule->second != ruleSyncID) continue;
        // The display length travels as a plain number in the object slot of the list, with 0 for
        // null. It is not a pointer to anything.
        const intptr_t length = q->Fields(3).IsNull() ? 0 : q->Fields(3).AsInteger();
        alternateKeys[classSyncID].AddObject(Trim(q->Fields(2).AsString()), reinterpret_cast<void*>(length));
    }
    std::map<int32_t, TPhysicalRow> tables;
    std::vector<TPhysicalRow> withoutSyncID;
    ReadPhysicalRows(T,
                     "SELECT T.ID, T.SyncID, " + JoinNames(kTableColumns, "T.") +
                         ", (SELECT IsGenerated FROM Orv$CachedQuery CQ WHERE CQ.ID = T.Orv$CachedQuery) "
                         "LookupIsGenerated FROM Orv$Table T ORDER BY T.SyncID",
                     kTableColumns, tables, withoutSyncID, {"LookupIsGenerated"});
    if (!withoutSyncID.empty()) T.ConfirmOutOfSync("tables");
    for (const TPhysicalRow& row : withoutSyncID)
        Hold("Orv$Table", row.Values.at("Identifier").value_or(""), row.ID);
    for (const auto& [syncID, row] : tables)
        Hold("Orv$Table", row.Values.at("Identifier").value_or(""), row.ID);
    TcRowWriter writer(T, "Orv$Table", "gOrv$Table");
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT C.ID, C.SyncID, C.Name, C.Identifier, C.IsSystem, C.Description, C.PluralName, "
             "C.IsLookup, C.GenerateKey, (SELECT SyncID FROM Orv$Rule R WHERE R.ID = C.DisplayRule) "
             "DisplayRuleSyncID, (SELECT COUNT(*) FROM Orv$SubtypeRelation S WHERE S.Subtype_ = "
             "C.ID) Supertypes FROM Orv$Class C WHERE C.Model_ = 1 AND C.Type_ = 'C' ORDER BY "
             "C.SyncID");
         !q->Eof(); q->Next()) {
        const int32_t syncID = q->FieldByName("SyncID").AsInteger();
        TcPIM2CSM_Class& record = *fClasses.at(syncID);
        const std::string name = q->FieldByName("Name").AsString();
        const std::string identifier = Limit31(Trim(q->FieldByName("Identifier").AsString()));
        auto existing = tables.find(syncID);
        if (T.IsReservedKeyword(identifier) &&
            (existing == tables.end() || existing->second.Values.at("Identifier") != identifier))
            RaiseUserErrorFmt("Identifier (%s) of class %s is reserved.", {identifier, name});
        const TNullableText plural = Value(*q, "PluralName");
        T.CheckModelInformation(!plural, Format("Plural name of class %s is unknown.", {name}));
        const bool isSystem = YNToBool(q->FieldByName("IsSystem").AsString());
        const bool isLookup = YNToBool(q->FieldByName("IsLookup").AsString());
        // Any supertype makes the table virtual, because the data of a subtype lives in the table
        // of its root.
        const bool isVirtual = q->FieldByName("Supertypes").AsInteger() > 0;
        const std::string useGenerator =
            record.fArtificialKey || Trim(q->FieldByName("GenerateKey").AsString()) == "Y" ? "Y" : "N";
        auto found = tables.find(syncID);
        // the lookup of the table
        TNullableText lookup;
        const std::string key = record.GetOrDeriveIdentifyingAttributeIdentifier();
        // Without a display rule, the lookup is composed from the key and the first unique rule of
        // the class. A table that already names a cached query keeps it.
        if (q->FieldByName("DisplayRuleSyncID").IsNull()) {
            const TNullableText current =
                found != tables.end() ? found->second.Values.at("Orv$CachedQuery") : TNullableText();
            const TStringList& alternate = alternateKeys[syncID];
            if (!current) {
                auto created =
                    TcCachedQuery::CreateDisplayRuleInCSM(T, identifier, key, alternate, isLookup, isSystem);
                created->Mark();
                // The ID has to be read before the next line moves the object into the map.
                // Storing it there makes the new lookup known to the later phases under its
                // SyncID.
                lookup = IntToStr(created->ID());
                fCachedQueries[created->SyncID()] = std::move(created);
            } else {
                lookup = current;
                // The map holds generated lookups under their SyncID while the table stores the
                // ID, hence the search. If nothing matches, the table uses a lookup that was not
                // generated, and its query is left as it is.
                for (auto& [querySyncID, cached] : fCachedQueries)
                    if (IntToStr(cached->ID()) == *current) {
                        cached->UpdateDisplayRuleInCSM(identifier, key, alternate, isLookup, isSystem);
                        cached->Mark();
                        break;
                    }
            }
        } else {
            auto rule = fLookupRules.find(q->FieldByName("DisplayRuleSyncID").AsInteger());
            if (rule == fLookupRules.end())
                RaiseUserErrorFmt("Display rule of %s has no attributes.", {name});
            // Type, query and display length depend on the table and key identifiers, so they are
            // derived now, before RuleLookup writes them to the cached query.
            rule->second->DeriveTypeAndSQL(isLookup, isSystem, identifier, key);
            lookup = IntToStr(RuleLookup(*rule->second, identifier, isSystem).ID());
        }
        // A class without a plural name gets its own name in that column. The flag that allows a
        // full table scan simply follows the lookup flag of the class.
        TRowValues values = {
            {"SyncID", IntToStr(syncID)},
            {"Name", name},
            {"Identifier", identifier},
            {"IsSystem", BoolToYN(isSystem)},
            {"IsVirtual", BoolToYN(isVirtual)},
            {"Description", Value(*q, "Description")},
            {"PluralName", plural.value_or(name)},
            {"FullTableScanAllowed", Value(*q, "IsLookup")},
            {"IsLookup", Value(*q, "IsLookup")},
            {"UseGenerator", useGenerator},
            {"Orv$CachedQuery", lookup},
        };
        // A class without a recorded action gets an empty entry, so the call below works for
        // classes with and without a generated key.
        const TArtificialKeyAction& artificialKey = fArtificialKeys[syncID];
        if (found != tables.end()) {
            TPhysicalRow row = std::move(found->second);
            tables.erase(found);
            // The name from before the update is kept because SyncArtificialKey compares it with
            // the class name to notice a renamed class.
            const std::string oldName = row.Values.at("Name").value_or("");
            if (!SameValues(row, values)) {
                T.AddToLogVerboseFmt("Updating table %s", {identifier});
                FreeIdentifier("Orv$Table", identifier, row.ID);
                writer.Update(row.ID, values);
                Hold("Orv$Table", identifier, row.ID);
                const std::string old = row.Values.at("Identifier").value_or("");
                if (old != identifier) RenameViews(T, "DATA", old, identifier);
                T.SetCacheDirty();
            }
            // Called even when the table row is unchanged: for a key from an earlier run, this
            // call is what puts the key column and its domain into the work record.
            SyncArtificialKey(row.ID, oldName, artificialKey, identifier, name, syncID);
        } else {
            T.AddToLogVerboseFmt("Creating table %s", {identifier});
            FreeIdentifier("Orv$Table", identifier, 0);
            values.emplace_back("SyncIdentifier", identifier);
            values.emplace_back("Deltastate", "N");
            values.emplace_back("Orv$Language", "EN");
            const int32_t id = writer.Insert(values);
            Hold("Orv$Table", identifier, id);
            SyncArtificialKey(id, {}, artificialKey, identifier, name, syncID);
            T.SetCacheDirty();
        }
    }
    // Leftovers go after the loop, when the remaining classes have claimed their rows. Any other
    // order would delete tables whose class had not had its turn.
    for (const TPhysicalRow& row : withoutSyncID)
        T.DeleteTable(row.ID, 0, row.Values.at("Identifier").value_or(""));
    for (const auto& [syncID, row] : tables)
        T.DeleteTable(row.ID, syncID, row.Values.at("Identifier").value_or(""));
    T.DecIndent();
}

// Handles three cases. A class that needs a key and has no recorded action gets a domain, a
// column, an index and the action. One that has both gets its work record filled and, after a
// rename, its domain renamed. One that no longer needs the key loses the column, the domain and
// the action.
void TcPIM2CSMRun::SyncArtificialKey(int32_t aTableID, const std::string& aTableName,
                                     const TArtificialKeyAction& aKey, const std::string& aClassIdentifier,
                                     const std::string& aClassName, int32_t aClassSyncID) {
    TcPIM2CSM_Class& record = *fClasses.at(aClassSyncID);
    // Class identifier "Customer" gives the domain CUSTOMERID. The cut comes after the suffix, so
    // an identifier of 30 characters keeps only the "I" of "ID".
    const std::string domainIdentifier = Limit31(UpperCase(aClassIdentifier) + "ID");
    const std::string domainName = aClassName + "ID";
    if (record.fArtificialKey && !aKey.Exists()) {
        T.AddToLogVerboseFmt("Creating artificial key for table %s", {aClassIdentifier});
        T.IncIndent();
        T.AddToLogVerboseFmt("Creating domain %s", {domainIdentifier});
        T.IncQueryCounter();
        // The domain is created without a simple class behind it, so a simple class found under
        // the same identifier or name stops the run before anything of the key is inserted.
        TcQuery& check = T.Statement(TTrafoStatement::CheckSimpleClassExistence);
        check.ParamByName("Identifier").SetAsString(domainIdentifier);
        check.ParamByName("Name").SetAsString(domainName);
        check.Open();
        if (!check.Eof())
            RaiseUserErrorFmt("Could not create artificial key for table %s. Domain %s already present.",
                              {aClassIdentifier, domainIdentifier});
        const TDisplayDefaults defaults = DeriveDisplayDefaults(StrToLogicalDatatype("INT"), 0, 0);
        // The SyncID comes from the generator for classes because domains otherwise carry the
        // SyncID of their simple class. Drawing from the same sequence keeps generated domains
        // apart from modelled ones; the key column does likewise with the generator for
        // attributes.
        const int32_t domainSyncID = T.NewID("gOrv$Class");
        TcRowWriter domains(T, "Orv$Domain", "gOrv$Domain");
        const int32_t domainID = domains.Insert({
            {"SyncID", IntToStr(domainSyncID)},
            {"Name", domainName},
            {"Identifier", domainIdentifier},
            {"SyncIdentifier", domainIdentifier},
            {"IsSystem", "N"},
            {"Datatype", "INT"},
            {"DisplayLength", IntToStr(defaults.DisplayLength)},
            {"DisplayHeight", IntToStr(defaults.DisplayHeight)},
            {"DisplayFormat", OrNullWhenEmpty(defaults.DisplayFormat)},
            {"EditFormat", OrNullWhenEmpty(defaults.EditFormat)},
            {"Deltastate", "N"},
        });
        T.AddToLogVerboseFmt("Creating column %s", {aClassIdentifier + ".ID"});
        T.IncQueryCounter();
        TcQuery& attribute = T.Statement(TTrafoStatement::CheckAttributeExistence);
        attribute.ParamByName("ClassID").SetAsInteger(aClassSyncID);
        attribute.ParamByName("Identifier").SetAsString("ID");
        attribute.ParamByName("Name").SetAsString("ID");
        attribute.Open();
        if (!attribute.Eof())
            RaiseUserErrorFmt("Could not create column %s for table %s. Column is already present.",
                              {std::string("ID"), aClassIdentifier});
        const int32_t columnSyncID = T.NewID("gOrv$Attribute");
        TcRowWriter columns(T, "Orv$Column", "gOrv$Column");
        // The rows are inserted in the order of their references: the column needs the ID of the
        // domain, and the index column needs those of the index and the column.
        const int32_t columnID = columns.Insert({
            {"SyncID", IntToStr(columnSyncID)},
            {"Orv$Table", IntToStr(aTableID)},
            {"SeqNr", IntToStr(T.GetNextColumnSeqNr(aTableID))},
            {"Name", "ID"},
            {"Identifier", "ID"},
            {"SyncIdentifier", "ID"},
            {"ShortName", "ID"},
            {"Orv$Domain", IntToStr(domainID)},
            {"IsVirtual", "N"},
            {"CalculatedInBackground", "Y"},
            {"Required", "Y"},
            {"RequiredWarning", "N"},
            {"Deltastate", "N"},
        });
        // The later phases work from the record, so it must learn of the new key at once. The two
        // zeros say that the column is linked to no class or attribute.
        record.AddAttribute("ID", columnSyncID, 0, 0, columnID);
        record.SetArtificialKey("ID", columnSyncID, domainSyncID, domainID);
        T.AddToLogVerboseFmt("Creating index %s (%s)", {aClassIdentifier, std::string("ID")});
        const int32_t indexSyncID = T.NewID("gOrv$Rule");
        // The number serves only to build a distinct name and is not stored as the SyncID of the
        // row. With number 57 and class ORDER the index is called PK57_ORDER.
        const std::string indexIdentifier = Limit31("PK" + IntToStr(indexSyncID) + "_" + aClassIdentifier);
        TcRowWriter indexes(T, "Orv$Index", "gOrv$Index");
        const int32_t indexID = indexes.Insert({
            {"Identifier", indexIdentifier},
            {"SyncIdentifier", indexIdentifier},
            {"IsSystem", "N"},
            {"Primary_", "Y"},
            {"Unique_", "Y"},
            {"Orv$Table", IntToStr(aTableID)},
            {"NrColumns", "1"},
            {"Deltastate", "N"},
        });
        T.IncQueryCounter();
        // The column points back to its index, which did not exist when the column was inserted,
        // so the reference is filled in afterwards.
        fTAM.ExecSQL(Format("UPDATE Orv$Column SET Orv$Index = %d WHERE ID = %d", {indexID, columnID}));
        T.AddToLogVerboseFmt("Creating index column %s (%s).%s",
                             {aClassIdentifier, std::string("ID"), std::string("ID")});
        TcRowWriter indexColumns(T, "Orv$IndexColumn", "gOrv$IndexColumn");
        indexColumns.Insert(
            {{"Orv$Index", IntToStr(indexID)}, {"SeqNr", "1"}, {"Orv$Column", IntToStr(columnID)}});
        // This action is the sole trace that the rows belong to an artificial key. The next run
        // reads it to spare the domain from deletion and to recognise the key; without it, that
        // run would set out to create the key again.
        T.CreateTrafo("PIM2CSM", "GEN.ARTKEY",
                      {"Table.SyncID", IntToStr(aClassSyncID), "Domain.ID", IntToStr(domainID),
                       "Domain.SyncID", IntToStr(domainSyncID), "Column.ID", IntToStr(columnID),
                       "Column.SyncID", IntToStr(columnSyncID), "Index.ID", IntToStr(indexID)});
        T.SetCacheDirty();
        T.DecIndent();
    } else if (record.fArtificialKey) {
        // The key exists already, so its numbers are taken from the action and no row is inserted.
        record.AddAttribute("ID", StrToIntDef(aKey.ColumnSyncID, 0), 0, 0, StrToIntDef(aKey.ColumnID, 0));
        record.SetArtificialKey("ID", StrToIntDef(aKey.ColumnSyncID, 0), StrToIntDef(aKey.DomainSyncID, 0),
                                StrToIntDef(aKey.DomainID, 0));
        if (aClassName != aTableName) {
            T.IncQueryCounter();
            auto q = fTAS.ExecQry(
                Format("SELECT Name FROM Orv$Domain WHERE ID = %d", {StrToIntDef(aKey.DomainID, 0)}));
            // A difference in case alone does not cause a rename. An action whose domain is no
            // longer found is passed over as well.
            if (!q->Eof() && LowerCase(q->Fields(0).AsString()) != LowerCase(domainName)) {
                T.AddToLogVerboseFmt("Updating artificial key for table %s", {aClassIdentifier});
                T.IncIndent();
                T.AddToLogVerboseFmt("Updating domain %s", {domainIdentifier});
                T.DecIndent();
                TcRowWriter domains(T, "Orv$Domain", "gOrv$Domain");
                domains.Update(StrToIntDef(aKey.DomainID, 0),
                               {{"Name", domainName}, {"Identifier", domainIdentifier}});
                T.SetCacheDirty();
            }
        }
    } else if (aKey.Exists()) {
        // Reached when the class has since received an identification rule of its own or has
        // become a subtype, either of which leaves its artificial key flag unset.
        T.AddToLogVerboseFmt("Deleting artificial key for table %s", {aClassIdentifier});
        // the column goes first: the domain it uses can go only then
        T.DeleteColumn(StrToIntDef(aKey.ColumnID, 0), aClassIdentifier + "ID", &fGeneratedColumns, {});
        T.DeleteDomain(StrToIntDef(aKey.DomainID, 0), {});
        T.SetCacheDirty();
        // The action goes together with the rows it describes; if it stayed, the next run would
        // try to delete the same column and domain again.
        T.DeleteTrafosOfTable(aClassSyncID);
    }
}

// First finds the root of every class, then resolves the keys. The roots are needed first because
// a reference to a subtype must lead to the key of its root.
void TcPIM2CSMRun::DeriveSupertypesAndKeyDomains() {
    for (auto& [syncID, record] : fClasses)
        record->DeriveSupertype(fClasses);
    // classes identified by a reference take the key of the class referred to,
    // until every chain ends at a simple type or an artificial key
    for (size_t pass = 0;; ++pass) {
        bool changed = false;
        for (auto& [syncID, record] : fClasses) {
            if (record->fRefersToType != "C" || record->fSupertype != nullptr) continue;
            auto referred = fClasses.find(record->fRefersToSyncID);
            // Classes that identify each other would go round forever. More passes than there are
            // classes cannot be needed for a proper chain, so the count exposes such a circle.
            if (referred == fClasses.end() || pass > fClasses.size())
                RaiseUserErrorFmt(
                    "The identification of class %s refers to a class without a key of its own.",
                    {record->fIdentifier});
            TcPIM2CSM_Class& target = *referred->second;
            const TcPIM2CSM_Class& source = target.fSupertype != nullptr ? *target.fSupertype : target;
            record->SetRefersTo(source);
            changed = true;
        }
        if (!changed) break;
    }
}

// Completes the work records with the IDs of tables and columns, then stores the supertype of each
// table. Tables without a class are passed over, as are attributes whose class has no table row.
void TcPIM2CSMRun::LoadAttributeRecords() {
    std::map<int32_t, int32_t> tableOfClass;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry("SELECT ID, SyncID, SuperType_ FROM Orv$Table WHERE SyncID IS NOT NULL");
         !q->Eof(); q->Next()) {
        auto found = fClasses.find(q->Fields(1).AsInteger());
        if (found == fClasses.end()) continue;
        found->second->fTableID = q->Fields(0).AsInteger();
        // Remembers the supertype now stored, with 0 for null, so that the last loop can tell
        // which tables need an update.
        tableOfClass[found->first] = q->Fields(2).IsNull() ? 0 : q->Fields(2).AsInteger();
    }
    // the columns under (table ID, column SyncID), with the class and attribute behind their link;
    // read apart from the attributes, so every join goes by primary key
    struct TColumnLink {
        int32_t ID, LinkedClassSyncID, LinkedAttributeSyncID;
    };
    std::map<std::pair<int32_t, int32_t>, TColumnLink> columns;
    T.IncQueryCounter();
    for (auto q = fTAS.ExecQry(
             "SELECT COL.Orv$Table, COL.SyncID, COL.ID, LT.SyncID, LC.SyncID FROM Orv$Column COL "
             "LEFT JOIN Orv$Column LC ON LC.ID = COL.LinkedColumn LEFT JOIN Orv$Table LT ON LT.ID = "
             "LC.Orv$Table WHERE COL.SyncID IS NOT NULL");
         !q->Eof(); q->Next())
        columns[{q->Fields(0).AsInteger(), q->Fields(1).AsInteger()}] = {
            q->Fields(2).AsInteger(), q->Fields(3).IsNull() ? 0 : q->Fields(3).AsInteger(),
            q->Fields(4).IsNull() ? 0 : q->Fields(4).AsInteger()};
    T.IncQueryCounter();
    // The sequence order fixes the positions that GetSeqNrOfAttribute reports. SyncTables has
    // already added the ID of an artificial key, so that attribute comes first. Attributes that
    // refer to nothing are left out.
    for (auto q = fTAS.ExecQry(
             "SELECT C.SyncID, A.SyncID, A.Identifier FROM Orv$Attribute A JOIN Orv$Class C ON C.ID = "
             "A.PartOf WHERE C.Model_ = 1 AND C.Type_ = 'C' AND A.RefersTo IS NOT NULL ORDER BY "
             "C.SyncID, A.SeqNr, A.SyncID");
         !q->Eof(); q->Next()) {
        auto found = fClasses.find(q->Fields(0).AsInteger());
        if (found == fClasses.end() || found->second->fTableID == 0) continue;
        const int32_t syncID = q->Fields(1).AsInteger();
        auto column = columns.find({found->second->fTableID, syncID});
        // An attribute that has no column row yet is added with zeros for its column and its link.
        const TColumnLink link = column != columns.end() ? column->second : TColumnLink{0, 0, 0};
        found->second->AddAttribute(Limit31(Trim(q->Fields(2).AsString())), syncID,
                                    link.LinkedAttributeSyncID, link.LinkedClassSyncID, link.ID);
    }
    for (auto& [syncID, record] : fClasses) {
        if (record->fTableID == 0) continue;
        // This is the table of the root, not of the direct supertype. It can be settled only now,
        // because the root may come after the subtype in the map and its table ID must have been
        // filled in.
        const int32_t expected = record->fSupertype != nullptr ? record->fSupertype->fTableID : 0;
        if (tableOfClass[syncID] == expected) continue;
        T.IncQueryCounter();
        fTAM.ExecSQL(
            expected == 0
                ? Format("UPDATE Orv$Table SET SuperType_ = NULL WHERE ID = %d", {record->fTableID})
                : Format("UPDATE Orv$Table SET SuperType_ = %d WHERE ID = %d", {expected, record->fTableID}));
    }
}

} // namespace vor
