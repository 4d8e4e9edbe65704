/*
 * Reads object types and what belongs to them from the repository tables and turns the rows into
 * plain records. One function builds the text of each refresh statement, with the layer number
 * written into it and `:SyncID` left as a parameter. The readers here and the prepared queries
 * handed to callers share those texts, so both see the same columns and row order. Reading one
 * object type goes from the class row to groups, attributes, rules and rule attributes, and each
 * step leans on the records built before it. All queries run on the transaction the caller passes
 * in.
 */
#include "drv/drv_model_reader.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::drv {

namespace {

// The six codes are the ones StrToConstaintType can map; another code let through here would raise
// there. The fragment carries its own %d for the layer and ends in AND, so a condition must follow
// it. Rules and RuleAttributes share it so that both select the same rules.
constexpr const char* kRuleKindsInSQL =
    "R.Soort IN ('ID', 'UC', 'LI', 'IX', 'IU', 'AU') AND    R.Laag = %d AND ";

bool IsLogical(std::string_view aDiagramType) {
    return aDiagramType == kDiagramTypeLogical;
}

// The relation name is written into the text because a query parameter cannot stand for a table
// name; the callers pass fixed literals.
std::vector<TDRVListEntry> ReadList(TcVorTransaction& aCT, const char* aRelation, int32_t aLaagID) {
    std::vector<TDRVListEntry> entries;
    auto qry = aCT.ExecQry(Format("SELECT SyncID, Naam FROM %s WHERE Laag = %d ORDER BY Naam",
                                  {std::string(aRelation), aLaagID}));
    for (; !qry->Eof(); qry->Next())
        entries.push_back({qry->Fields(0).AsInteger(), qry->Fields(1).AsString()});
    return entries;
}

std::string Str(const TcQuery& aQry, std::string_view aField) {
    return aQry.FieldByName(aField).AsString();
}

// The values must follow the member order of TDRVUsage: all five are strings, so a swap would
// still compile. The query must select all five In_ columns, as the Classes, Groups and Attributes
// statements do.
TDRVUsage UsageOf(const TcQuery& aQry) {
    return {Str(aQry, "In_Set"), Str(aQry, "In_LGM"), Str(aQry, "In_OGM"), Str(aQry, "In_Code"),
            Str(aQry, "In_Bericht")};
}

//! The concept flag of a group or an attribute: never in an operational
//! diagram; else its own when set, else the one it lies in.
std::string ConceptOf(std::string_view aDiagramType, const std::string& aOwn, const std::string& aInherited) {
    if (!IsLogical(aDiagramType)) return "N";
    return aOwn.empty() ? aInherited : aOwn;
}

// Hands back an opened query that stands on its first row or at Eof, so callers test Eof before
// reading a field. The statement must contain `:SyncID`.
std::unique_ptr<TcQuery> OpenFor(TcVorTransaction& aCT, const std::string& aSQL, int32_t aSyncID) {
    auto qry = aCT.CreateQry(aSQL);
    qry->ParamByName("SyncID").SetAsInteger(aSyncID);
    qry->Open();
    return qry;
}

} // namespace

int32_t FindLayerID(TcVorTransaction& aCT, const std::string& aLaagIdentifier) {
    auto qry = aCT.CreateQry("SELECT ID FROM Element WHERE Soort='L' AND Naam=:Naam");
    qry->ParamByName("Naam").SetAsString(aLaagIdentifier);
    qry->Open();
    return qry->Eof() ? 0 : qry->Fields(0).AsInteger();
}

std::vector<TDRVListEntry> ReadObjectTypes(TcVorTransaction& aCT, int32_t aLaagID) {
    return ReadList(aCT, "Objecttype", aLaagID);
}

std::vector<TDRVListEntry> ReadAttributeTypes(TcVorTransaction& aCT, int32_t aLaagID) {
    return ReadList(aCT, "Attribuuttype", aLaagID);
}

// For example, a set flag "J", logical "J", operational empty, code "N" and message empty give
// "S", "D", two spaces and "X". Within an identity group the last position becomes two spaces as
// well. A failed position is one character wider than a letter, so the length of the text varies.
std::string DeriveSDCX(const TDRVUsage& aUsage, bool aIdentityGroup) {
    const bool logical = aUsage.InLGM == "J";
    const auto position = [](bool aOn, const char* aLetter) { return std::string(aOn ? aLetter : "  "); };
    return position(aUsage.InSet == "J", "S") +
           position(aUsage.InOGM.empty() ? logical : aUsage.InOGM == "J", "D") +
           position(aUsage.InCode.empty() ? logical : aUsage.InCode == "J", "C") +
           position(aUsage.InBericht.empty() ? !aIdentityGroup && logical : aUsage.InBericht == "J", "X");
}

// The arguments of each Format call must stand in the order of the placeholders in its text. The
// column aliases are the names by which ReadObjectType fetches the fields, so the two change
// together.
std::string RefreshStatementSQL(TRefreshStatement aStatement, std::string_view aDiagramType, int32_t aLaagID,
                                bool aHistoriePatroon) {
    const bool logical = IsLogical(aDiagramType);
    const std::string name = logical ? "Naam" : "Ident_DB";
    switch (aStatement) {
    case TRefreshStatement::Classes:
        return Format(
            "SELECT ID, SyncID, %s Name, Afleidbaar IsDerivable, Concept, Soort_Inhoud ContentType, "
            "Schema_ ModuleID,    In_Set, In_LGM, In_OGM, In_Code, In_Bericht FROM Objecttype WHERE "
            "Laag=%d AND SyncID = :SyncID ORDER BY SyncID ",
            {name, aLaagID});
    // The two history columns share one alias, so readers need not know which one exists. The
    // choice is made in the text because naming a column the table lacks would make the statement
    // fail.
    case TRefreshStatement::Groups:
        return Format(
            "SELECT    O.SyncID ClassSyncID, G.SyncID, %s Name, G.Concept, " +
                std::string(aHistoriePatroon ? "G.Historie_patroon" : "G.Historie_vastleggen") +
                " HistoryPattern, G.Verantwoording_categorie,    G.In_Set, G.In_LGM, G.In_OGM, "
                "G.In_Code, G.In_Bericht FROM    Objecttype O    JOIN Groep G ON (O.ID=G.Objecttype) "
                "WHERE O.Laag = %d AND O.SyncID = :SyncID ORDER BY O.SyncID, G.Volgnummer ",
            {"G." + name, aLaagID});
    // The inner join on Element leaves out an attribute whose Type_ matches no element. The outer
    // join on Groep keeps an ungrouped attribute, with a null GroupSyncID.
    case TRefreshStatement::Attributes:
        return Format(
            "SELECT    O.SyncID ClassSyncID, A.SyncID, %s Name, A.Concept, A.PatroonCode PatternCode, "
            "E.SyncID RefersTo, %s RefersToName,    E.Soort RefersToType, A.Verplicht ORW_Indicator, "
            "A.Afleidbaar IsDerivable, G.SyncID GroupSyncID,    A.In_Set, A.In_LGM, A.In_OGM, A.In_Code, "
            "A.In_Bericht FROM    Objecttype O    JOIN Attribuut A ON (O.ID=A.Objecttype)    JOIN "
            "Element E ON (A.Type_=E.ID)    LEFT OUTER JOIN Groep G ON (A.Groep=G.ID) WHERE O.Laag = %d "
            "AND O.SyncID=:SyncID ORDER BY O.SyncID, A.Volgnummer ",
            {"A." + name, "E." + name, aLaagID});
    // DISTINCT yields one row for an object type that refers to the asked one through several
    // attributes.
    case TRefreshStatement::ReferencingClasses:
        return Format(
            "SELECT    DISTINCT O.SyncID ReferencingClassSyncID FROM     Objecttype O    JOIN Attribuut "
            "A ON (O.ID=A.Objecttype)    JOIN Objecttype RO ON (A.Type_=RO.ID) WHERE    O.Laag = %d AND "
            "RO.SyncID = :SyncID ",
            {aLaagID});
    case TRefreshStatement::Supertypes:
        return Format(
            "SELECT    O.SyncID SubtypeSyncID, S.SyncID SupertypeSyncID FROM     Objecttype O    JOIN "
            "Objecttype S ON (O.Supertype=S.ID) WHERE    O.Laag = %d AND O.SyncID = :SyncID ORDER BY "
            "O.SyncID ",
            {aLaagID});
    case TRefreshStatement::Subtypes:
        return Format("SELECT    O.SyncID SubtypeSyncID FROM     Objecttype O    JOIN Objecttype S ON "
                      "(O.Supertype=S.ID) WHERE    O.Laag = %d AND    S.SyncID = :SyncID ",
                      {aLaagID});
    // The order by R.SyncID matters twice: it fixes the numbers DeriveRelativeIDs hands out, and
    // ReadObjectType matches these rows with the RuleAttributes rows in one pass.
    case TRefreshStatement::Rules:
        return Format(
            "SELECT    O.SyncID ClassSyncID, R.SyncID, R.Naam Name, R.Soort Type_,     (SELECT Count( * ) "
            "FROM RegelAttribuut RA WHERE RA.Regel=R.ID) NrOfAttributes  FROM     Regel R    JOIN "
            "Objecttype O ON (R.Element=O.ID) WHERE    " +
                std::string(kRuleKindsInSQL) + "O.SyncID = :SyncID ORDER BY     O.SyncID, R.SyncID ",
            {aLaagID});
    // Sorted by rule first, as the Rules statement is, and by VolgNummer within a rule, which
    // gives the attributes their rule order.
    case TRefreshStatement::RuleAttributes:
        return Format(
            "SELECT    O.SyncID ClassSyncID, R.SyncID RuleSyncID, A.SyncID  FROM     Regel R    JOIN "
            "RegelAttribuut RA ON (R.ID=RA.Regel)    JOIN Attribuut A ON (RA.Attribuut=A.ID)    JOIN "
            "Objecttype O ON (R.Element=O.ID) WHERE    " +
                std::string(kRuleKindsInSQL) +
                "O.SyncID = :SyncID ORDER BY     O.SyncID, R.SyncID, RA.VolgNummer ",
            {aLaagID});
    }
    // Reached only with a value outside the enumeration, as every case returns.
    RaiseInternalError("RefreshStatementSQL", "Unknown statement");
}

std::unique_ptr<TcQuery> CreateRefreshQuery(TcVorTransaction& aCT, TRefreshStatement aStatement,
                                            std::string_view aDiagramType, int32_t aLaagID,
                                            bool aHistoriePatroon) {
    auto qry = aCT.CreateQry(RefreshStatementSQL(aStatement, aDiagramType, aLaagID, aHistoriePatroon));
    qry->Prepare();
    return qry;
}

void DeriveRelativeIDs(std::vector<TDRVRule>& aRules, int32_t& aIdentityCount, int32_t& aUnicityCount) {
    using namespace cdclassex;
    // Indexed by the rule type's own value, 0 to 6, so a new kind with a higher value needs a
    // larger array. Rules of the kinds ID, UC, IX, UC get the numbers 1, 1, 1, 2, with an identity
    // count of 1 and a unicity count of 2.
    int32_t counters[7] = {};
    for (TDRVRule& rule : aRules) {
        switch (rule.Type) {
        case ctIdentification:
        case ctUnicity:
        case ctIndex:
        case ctAnsiUnicity:
        case ctIndexUpper:
            rule.RelativeID = ++counters[rule.Type];
            break;
        case ctLogicalID:
            rule.RelativeID = 0;
            break;
        default:
            // ctTotality ends up here too; it has no repository code in StrToConstaintType.
            RaiseInternalError("TcdAttribute.DeriveRuleStr", "Unknown rule type");
        }
    }
    // ANSI unicity rules have a counter of their own and are not part of the unicity count.
    aIdentityCount = counters[ctIdentification];
    aUnicityCount = counters[ctUnicity];
}

TDRVObjectType ReadObjectType(TcVorTransaction& aCT, std::string_view aDiagramType, int32_t aLaagID,
                              int32_t aSyncID, bool aHistoriePatroon, bool aCollapsed) {
    // Binds the arguments the statements have in common, so that every step reads the same layer
    // and diagram type.
    const auto sql = [&](TRefreshStatement aStatement) {
        return RefreshStatementSQL(aStatement, aDiagramType, aLaagID, aHistoriePatroon);
    };
    const bool logical = IsLogical(aDiagramType);
    TDRVObjectType type;
    {
        auto qry = OpenFor(aCT, sql(TRefreshStatement::Classes), aSyncID);
        // An unknown SyncID is no error: the record goes back with its defaults and Found false.
        if (qry->Eof()) return type;
        type.Found = true;
        type.SyncID = qry->FieldByName("SyncID").AsInteger();
        type.Name = Str(*qry, "Name");
        type.Derivable = JNToYN(Str(*qry, "IsDerivable"));
        type.SDCX = DeriveSDCX(UsageOf(*qry), false);
        // an empty concept flag counts as a concept
        type.Concept = logical && Str(*qry, "Concept") != "N" ? "J" : "N";
        type.ContentType = Str(*qry, "ContentType");
        type.ModuleID = qry->FieldByName("ModuleID").AsInteger();
    }
    // A collapsed class has its own fields filled, but its lists stay empty and its rule counts 0.
    if (aCollapsed) return type;

    for (auto qry = OpenFor(aCT, sql(TRefreshStatement::Groups), aSyncID); !qry->Eof(); qry->Next()) {
        TDRVGroup group;
        group.SyncID = qry->FieldByName("SyncID").AsInteger();
        group.Name = Str(*qry, "Name");
        // The test uses the name the diagram shows, which is Ident_DB outside a logical diagram.
        group.SDCX = DeriveSDCX(UsageOf(*qry), SameText(group.Name, "Identiteit"));
        group.Concept = ConceptOf(aDiagramType, Str(*qry, "Concept"), type.Concept);
        group.HistoryPattern = Str(*qry, "HistoryPattern");
        group.VerantwoordingCategorie = Str(*qry, "Verantwoording_categorie");
        type.Groups.push_back(std::move(group));
    }
    // The pointer it returns points into type.Groups, so that vector must not grow while one is in
    // use; the group loop has finished by now.
    const auto findGroup = [&type](int32_t aGroupSyncID) -> const TDRVGroup* {
        for (const TDRVGroup& group : type.Groups)
            if (group.SyncID == aGroupSyncID) return &group;
        return nullptr;
    };

    for (auto qry = OpenFor(aCT, sql(TRefreshStatement::Attributes), aSyncID); !qry->Eof(); qry->Next()) {
        TDRVAttribute attribute;
        attribute.SyncID = qry->FieldByName("SyncID").AsInteger();
        const TcQueryField& groupField = qry->FieldByName("GroupSyncID");
        // A null group and one missing from type.Groups are treated alike: GroupSyncID stays -1
        // and the object type supplies the inherited concept flag.
        const TDRVGroup* group = groupField.IsNull() ? nullptr : findGroup(groupField.AsInteger());
        if (group != nullptr) attribute.GroupSyncID = group->SyncID;
        attribute.Name = Str(*qry, "Name");
        attribute.SDCX = DeriveSDCX(UsageOf(*qry), group != nullptr && SameText(group->Name, "Identiteit"));
        // The group's flag is already resolved, so inheritance runs down two levels: with "J" on
        // the type and nothing on group or attribute, the attribute gets "J". A group with its own
        // "N" passes "N" on instead.
        attribute.Concept =
            ConceptOf(aDiagramType, Str(*qry, "Concept"), group != nullptr ? group->Concept : type.Concept);
        attribute.PatternCode = Str(*qry, "PatternCode");
        attribute.ORWIndicator = VerplichtToORW(Str(*qry, "ORW_Indicator"));
        const TcQueryField& refersTo = qry->FieldByName("RefersTo");
        // Without a type element the stored derivable flag is not consulted, and RefersTo and Type
        // keep their defaults. The kind is not converted either, since DRVTypeToVorlaneType raises
        // for anything but "OT" and "AT".
        if (refersTo.IsNull()) {
            attribute.Derivable = "N";
        } else {
            attribute.RefersTo = refersTo.AsInteger();
            attribute.TypeName = Str(*qry, "RefersToName");
            attribute.Type = DRVTypeToVorlaneType(Str(*qry, "RefersToType"));
            attribute.Derivable = JNToYN(Str(*qry, "IsDerivable"));
        }
        type.Attributes.push_back(std::move(attribute));
    }

    for (auto qry = OpenFor(aCT, sql(TRefreshStatement::Rules), aSyncID); !qry->Eof(); qry->Next()) {
        TDRVRule rule;
        rule.SyncID = qry->FieldByName("SyncID").AsInteger();
        rule.Name = Str(*qry, "Name");
        rule.Type = StrToConstaintType(Str(*qry, "Type_"));
        type.Rules.push_back(std::move(rule));
    }
    {
        // One query serves all rules in a single forward pass, which works only because both lists
        // ascend by rule SyncID. With rules 10 and 20 and rows for 10, 15 and 20, rule 10 takes
        // the first row and stops at 15; rule 20 skips 15 and takes the last.
        auto qry = OpenFor(aCT, sql(TRefreshStatement::RuleAttributes), aSyncID);
        for (TDRVRule& rule : type.Rules)
            for (; !qry->Eof() && qry->FieldByName("RuleSyncID").AsInteger() <= rule.SyncID; qry->Next()) {
                // The continue still runs qry->Next(), so a row that belongs to no listed rule is
                // passed over.
                if (qry->FieldByName("RuleSyncID").AsInteger() < rule.SyncID) continue;
                const int32_t attributeID = qry->FieldByName("SyncID").AsInteger();
                bool shown = false;
                // Needs type.Attributes to be complete, hence the attributes are read before the
                // rules.
                for (const TDRVAttribute& attribute : type.Attributes)
                    shown = shown || attribute.SyncID == attributeID;
                if (!shown) RaiseInternalError("TcdConstaint.LoadFromData", "Illegal rule definition");
                rule.AttributeIDs.push_back(attributeID);
            }
    }
    // Runs once the rule list is complete, as the counts cover the whole object type.
    DeriveRelativeIDs(type.Rules, type.IdentityCount, type.UnicityCount);
    return type;
}

std::vector<int32_t> ReadRelatedObjectTypes(TcVorTransaction& aCT, TRefreshStatement aStatement,
                                            int32_t aLaagID, int32_t aSyncID) {
    // The column choice below fits only these three statements; the others return rows of a
    // different shape.
    if (aStatement != TRefreshStatement::ReferencingClasses && aStatement != TRefreshStatement::Supertypes &&
        aStatement != TRefreshStatement::Subtypes)
        RaiseInternalError("ReadRelatedObjectTypes", "Unexpected statement");
    // A Supertypes row holds the subtype first, which is the object type asked about, and the
    // supertype second. The other two statements return a single column.
    const int column = aStatement == TRefreshStatement::Supertypes ? 1 : 0;
    std::vector<int32_t> ids;
    // The diagram type and the history flag have no effect here, because these three statements
    // select neither a name nor a history column.
    for (auto qry =
             OpenFor(aCT, RefreshStatementSQL(aStatement, kDiagramTypeLogical, aLaagID, false), aSyncID);
         !qry->Eof(); qry->Next())
        ids.push_back(qry->Fields(column).AsInteger());
    return ids;
}

} // namespace vor::drv
