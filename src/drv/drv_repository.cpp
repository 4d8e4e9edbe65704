#include "drv/drv_repository.hpp"

#include <array>
#include <utility>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::drv {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kElementKinds{{
    {"L", "Laag"},
    {"D", "Domein"},
    {"S", "Schema"},
    {"BT", "Basistype"},
    {"AT", "Attribuuttype"},
    {"OT", "Objecttype"},
    {"A", "Attribuut"},
    {"G", "Groep"},
    {"C", "Collectie"},
    {"R", "Regel"},
    {"M", "Melding"},
    {"W", "Waarderegel waarde"},
    {"T", "Tuple"},
    {"UC", "UseCase"},
    {"Q", "Requirement"},
    {"BS", "Berichtsjabloon"},
}};

constexpr std::array<std::pair<std::string_view, cdclassex::TcdRuleType>, 6> kRuleKinds{{
    {"ID", cdclassex::ctIdentification},
    {"UC", cdclassex::ctUnicity},
    {"LI", cdclassex::ctLogicalID},
    {"IX", cdclassex::ctIndex},
    {"AU", cdclassex::ctAnsiUnicity},
    {"IU", cdclassex::ctIndexUpper},
}};

//! The checks that keep an element that is still in use, in the order they
//! run: the table, the column that names the element, the message (%s: the
//! element's kind).
struct TDeleteCheck {
    const char* Table;
    const char* Column;
    const char* Message;
};
constexpr std::array<TDeleteCheck, 8> kDeleteChecks{{
    {"Element", "Finaal_Supertype",
     "Verwijderen onmogelijk. Het objecttype komt nog voor als finaal_supertype."},
    {"Element", "Type_", "Verwijderen onmogelijk. %s komt nog voor als type."},
    {"Element", "Kern_Schema", "Verwijderen onmogelijk. Schema is het kern schema van het domein."},
    {"Element", "Laag", "Verwijderen onmogelijk. De laag bevat nog elementen."},
    {"Element", "Schema_", "Verwijderen onmogelijk. Het schema bevat nog elementen."},
    {"Bron", "Objecttype", "Verwijderen onmogelijk. Objecttype komt nog voor in de schermdefinities."},
    {"Bronattribuut", "Attribuut", "Verwijderen onmogelijk. Attribuut komt nog voor in de schermdefinities."},
    {"Frameveld", "Attribuut", "Verwijderen onmogelijk. Attribuut komt nog voor in de schermdefinities."},
}};

//! The dependent rows deleted with an element, in order, before the
//! element's own row: the table and the column that names the element.
constexpr std::array<std::pair<const char*, const char*>, 11> kDependentRows{{
    {"Tekst", "Element"},
    {"Controle", "Element"},
    {"Extra_waarde", "Element"},
    {"Trace", "Van"},
    {"Trace", "Naar"},
    {"Type_Impl", "Type"},
    {"Type_Impl", "Basistype"},
    {"Regelattribuut", "Regel"},
    {"Regelattribuut", "Attribuut"},
    {"Regel_in_arch", "Regel"},
    {"Objecttype_Statistiek", "Objecttype_SyncID"}, // by the element's SyncID
}};

//! Kinds whose children (by `Ouder` and by `Groep`) go with them.
constexpr std::string_view kKindsWithChildren = "AT,OT,G,A,R,M,W,T";
//! Kinds whose siblings are renumbered after a delete.
constexpr std::string_view kKindsRenumbered = "S,A,W,G";

struct TElementRow {
    bool Found = false;
    std::string Soort;
    int32_t Ouder = 0;
    int32_t SyncID = 0;
    std::string Naam;
};

TElementRow ReadElement(TcVorTransaction& aCT, int32_t aID) {
    TElementRow row;
    auto qry = aCT.ExecQry("SELECT Soort, Ouder, SyncID, Naam FROM Element WHERE ID=%d", {aID});
    if (!qry->Eof()) {
        row.Found = true;
        row.Soort = qry->Fields(0).AsString();
        row.Ouder = qry->Fields(1).AsInteger();
        row.SyncID = qry->Fields(2).AsInteger();
        row.Naam = qry->Fields(3).AsString();
    }
    return row;
}

std::vector<int32_t> ReadIDs(TcVorTransaction& aCT, const char* aColumn, int32_t aID) {
    std::vector<int32_t> ids;
    auto qry = aCT.ExecQry(Format("SELECT ID FROM Element WHERE %s=%d", {std::string(aColumn), aID}));
    for (; !qry->Eof(); qry->Next())
        ids.push_back(qry->Fields(0).AsInteger());
    return ids;
}

//! The state of one cascade: set when the user said no, or when an element
//! below the one asked for was refused. Either ends the whole cascade, so
//! that no element is left whose parent or group was deleted.
struct TCascade {
    bool Cancelled = false;
    bool RefusedBelow = false;
    bool Stopped() const noexcept { return Cancelled || RefusedBelow; }
};

//! Runs every check in order (each failing one shows its message); true
//! when the element may go.
bool PassesDeleteChecks(TcVorTransaction& aCT, int32_t aID, const std::string& aKindName) {
    bool passes = true;
    for (const TDeleteCheck& check : kDeleteChecks) {
        const std::string sql = Format("SELECT COUNT(*) FROM %s WHERE %s=%d",
                                       {std::string(check.Table), std::string(check.Column), aID});
        if (!HasRows(aCT, sql)) continue;
        aCT.Session().ShowMessage(Format(check.Message, {aKindName}));
        passes = false;
    }
    return passes;
}

//! Deletes one element; false when it was kept (refused or the cascade stopped).
bool DeleteElementCascade(TcVorTransaction& aCT, int32_t aID, TCascade& aCascade, bool aTopLevel) {
    if (aCascade.Stopped()) return false;
    const TElementRow element = ReadElement(aCT, aID);
    // An element that is gone already (an attribute deleted with its group
    // before the object type's own list reached it) is not asked about again.
    if (!element.Found) return true;
    const std::string kindName = ElementSoortName(element.Soort);
    if (!aCT.Session().MessageDialogConfirmation(Format("%s: %s verwijderen?", {kindName, element.Naam}))) {
        aCascade.Cancelled = true;
        return false;
    }
    if (!PassesDeleteChecks(aCT, aID, kindName)) {
        // The element asked for is simply kept; one below it stops its
        // ancestors too, as their rows would then name a kept child.
        if (!aTopLevel) aCascade.RefusedBelow = true;
        return false;
    }
    if (IsInCommaList(element.Soort, kKindsWithChildren)) {
        for (const char* column : {"Ouder", "Groep"})
            for (int32_t child : ReadIDs(aCT, column, aID)) {
                DeleteElementCascade(aCT, child, aCascade, false);
                if (aCascade.Stopped()) return false;
            }
    }
    for (const auto& [table, column] : kDependentRows) {
        const bool bySyncID = std::string_view(column) == "Objecttype_SyncID";
        aCT.ExecSQL(Format("DELETE FROM %s WHERE %s=%d",
                           {std::string(table), std::string(column), bySyncID ? element.SyncID : aID}));
    }
    aCT.ExecSQL("DELETE FROM Element WHERE ID=%d", {aID});
    if (IsInCommaList(element.Soort, kKindsRenumbered)) RenumberElements(aCT, element.Ouder, element.Soort);
    return true;
}

} // namespace

std::string ElementSoortName(std::string_view aCode) {
    for (const auto& [code, name] : kElementKinds)
        if (code == aCode) return std::string(name);
    return Format("Onbekende soort. (Code = %s)", {std::string(aCode)});
}

bool IsInCommaList(std::string_view aCode, std::string_view aList) {
    size_t start = 0;
    while (true) {
        const size_t comma = aList.find(',', start);
        if (aList.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start) ==
            aCode)
            return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
}

bool HasRows(TcVorTransaction& aCT, const std::string& aSQL) {
    auto qry = aCT.ExecQry(aSQL);
    return !qry->Eof() && qry->Fields(0).AsInteger() > 0;
}

std::string JNToYN(std::string_view aValue) {
    return aValue == "J" ? "Y" : "N";
}

std::string VerplichtToORW(std::string_view aValue) {
    return aValue == "J" ? "R" : "O";
}

std::string DRVTypeToVorlaneType(std::string_view aKind) {
    if (aKind == "OT") return "C";
    if (aKind == "AT") return "S";
    RaiseInternalError("DRVTypeToVorlaneType", "Unknown type");
}

cdclassex::TcdRuleType StrToConstaintType(std::string_view aCode) {
    for (const auto& [code, type] : kRuleKinds)
        if (code == aCode) return type;
    RaiseInternalError("StrToConstaintType", "Unknown rule type");
}

bool IsDiagramRuleCode(std::string_view aCode) {
    for (const auto& [code, type] : kRuleKinds)
        if (code == aCode) return true;
    return false;
}

uint32_t ColorFromKleur(std::string_view aWaarde) {
    if (aWaarde.size() != 7) return kWhite;
    // marker, then blue, green and red: the integer reads as 0x00BBGGRR
    const std::string text{aWaarde[0], aWaarde[5], aWaarde[6], aWaarde[3],
                           aWaarde[4], aWaarde[1], aWaarde[2]};
    int32_t value = 0;
    if (!TryStrToInt(text, value)) return kWhite;
    return static_cast<uint32_t>(value);
}

std::vector<TDRVModule> ReadModules(TcVorTransaction& aCT) {
    std::vector<TDRVModule> modules;
    auto qry =
        aCT.ExecQry("SELECT    S.ID, S.Naam Name,    K.Waarde Color FROM    Schema_ S    LEFT OUTER JOIN "
                    "Kleur K ON (S.Kleur = K.ID) ORDER BY S.ID");
    for (; !qry->Eof(); qry->Next()) {
        TDRVModule module;
        module.ID = qry->Fields(0).AsInteger();
        module.Name = qry->Fields(1).AsString();
        module.Color = qry->Fields(2).IsNull() ? kWhite : ColorFromKleur(qry->Fields(2).AsString());
        modules.push_back(std::move(module));
    }
    return modules;
}

bool HasHistoriePatroonField(TcVorTransaction& aCT) {
    return HasRows(aCT, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='ELEMENT' AND "
                        "RDB$FIELD_NAME='HISTORIE_PATROON'");
}

TDeleteResult DeleteElement(TcVorTransaction& aCT, int32_t aID) {
    TCascade cascade;
    if (DeleteElementCascade(aCT, aID, cascade, true)) return TDeleteResult::Deleted;
    return cascade.Cancelled ? TDeleteResult::Cancelled : TDeleteResult::Refused;
}

void RenumberElements(TcVorTransaction& aCT, int32_t aParentID, const std::string& aSoort) {
    struct TRow {
        int32_t ID;
        int32_t Number;
    };
    const bool group = aSoort == "G";
    std::vector<TRow> rows;
    {
        auto qry =
            aCT.ExecQry(Format("SELECT ID, Soort, Volgnummer, VolgnummerG FROM Element WHERE Soort=%s AND "
                               "Ouder = %d ORDER BY Volgnummer",
                               {QuotedStr(aSoort), aParentID}));
        for (; !qry->Eof(); qry->Next())
            rows.push_back({qry->Fields(0).AsInteger(), qry->Fields(group ? 3 : 2).AsInteger()});
    }
    int32_t number = 0;
    for (const TRow& row : rows) {
        ++number;
        if (row.Number == number) continue;
        aCT.ExecSQL(group ? "UPDATE Element SET VolgnummerG = %d WHERE ID = %d"
                          : "UPDATE Element SET Volgnummer = %d WHERE ID = %d",
                    {number, row.ID});
    }
}

} // namespace vor::drv
