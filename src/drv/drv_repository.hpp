// The outside model repository ("DRV"): a separate set of tables in the
// application database (`Element`, `Objecttype`, `Attribuuttype`, `Groep`,
// `Attribuut`, `Regel`, `Schema_`, `Diagram` and their companions) that the
// second-generation class diagram shows and edits. The repository's schema
// belongs to the repository; this system only reads it, updates a few
// columns and deletes elements.
//
// Every element is an `Element` row; the rows of `Objecttype`,
// `Attribuuttype`, `Groep`, `Attribuut` and `Regel` carry the ID of their
// `Element` row. Within a layer (`Laag`, an element of kind L) an element is
// found by its `SyncID`, the same in every layer.
//
// Every statement runs on the caller's transaction wrapper; nothing here
// commits. Database errors propagate to the caller, which owns the
// transaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vor {
class TcVorTransaction;
}

namespace vor::cdclassex {

//! The rule kinds of the second-generation class diagram, in stream order
//! (the stream stores the value as one byte).
enum TcdRuleType : uint8_t {
    ctIdentification = 0,
    ctUnicity = 1,
    ctLogicalID = 2,
    ctIndex = 3,
    ctTotality = 4,
    ctAnsiUnicity = 5,
    ctIndexUpper = 6,
};

} // namespace vor::cdclassex

namespace vor::drv {

//! The layer names the modeler opens and their diagram types.
inline constexpr const char* kLayerLogicalModel = "Logisch Model";
inline constexpr const char* kLayerOperationalModel = "Operationeel Model";
inline constexpr const char* kDiagramTypeLogical = "LGM";
inline constexpr const char* kDiagramTypeOperational = "OGM";
//! The colour of a module whose repository colour is missing or unreadable.
inline constexpr uint32_t kWhite = 0xFFFFFF;

//! The display name of an element kind (column `Soort` of `Element`);
//! "Onbekende soort. (Code = X)" for any other code. Never raises.
std::string ElementSoortName(std::string_view aCode);
//! True when one item of the comma-separated aList equals aCode exactly.
bool IsInCommaList(std::string_view aCode, std::string_view aList);
//! True when the first column of the first row of aSQL, as integer, is above
//! 0 (no row counts as 0).
bool HasRows(TcVorTransaction& aCT, const std::string& aSQL);
//! "Y" for exactly "J", else "N".
std::string JNToYN(std::string_view aValue);
//! "R" (required) for exactly "J", else "O" (optional).
std::string VerplichtToORW(std::string_view aValue);
//! "C" for an object type ("OT"), "S" for an attribute type ("AT"); any
//! other kind is an internal error.
std::string DRVTypeToVorlaneType(std::string_view aKind);
//! The diagram's rule kind of a repository rule code (ID, UC, LI, IX, AU,
//! IU); any other code is an internal error.
cdclassex::TcdRuleType StrToConstaintType(std::string_view aCode);
//! True for the six rule codes the diagram reads.
bool IsDiagramRuleCode(std::string_view aCode);

//! A colour value 0x00BBGGRR from a repository colour text: seven
//! characters, a marker followed by red, green and blue as two hexadecimal
//! digits each, rearranged to marker + blue + green + red and converted as an
//! integer, in which the marker "$" introduces hexadecimal. White for a text
//! of another length or one that does not convert.
uint32_t ColorFromKleur(std::string_view aWaarde);

//! A schema of the repository as the diagram shows it: a module with a colour.
struct TDRVModule {
    int32_t ID = 0;
    std::string Name;
    uint32_t Color = kWhite;
};
//! Every schema with its colour, in `ID` order.
std::vector<TDRVModule> ReadModules(TcVorTransaction& aCT);
//! True when the repository's `Element` has the newer column
//! `HISTORIE_PATROON` (groups then read `Historie_patroon`, else the older
//! `Historie_vastleggen`).
bool HasHistoriePatroonField(TcVorTransaction& aCT);

//! How a deletion ended.
enum class TDeleteResult {
    Deleted,   //!< the element and everything below it are gone
    Refused,   //!< a check refused the element (or one below it); nothing of it was deleted
    Cancelled, //!< the user said no to an element
};

//! Deletes one element with everything below it. Each element is confirmed
//! through the session's question "<kind>: <name> verwijderen?"; each check
//! that finds the element still in use shows its message through the
//! session. A "no", or a refusal anywhere below the element, ends the whole
//! cascade: elements deleted before stay deleted in the transaction, and the
//! caller decides whether to commit. No element is left whose `Ouder` or
//! `Groep` names a deleted one.
TDeleteResult DeleteElement(TcVorTransaction& aCT, int32_t aID);
//! Numbers the siblings of one kind under one parent 1, 2, 3, … in their
//! `Volgnummer` order: `VolgnummerG` for groups (kind "G"), `Volgnummer` for
//! every other kind. Only rows whose number changes are written.
void RenumberElements(TcVorTransaction& aCT, int32_t aParentID, const std::string& aSoort);

} // namespace vor::drv
