// Reading the outside model repository as the second-generation class
// diagram shows it: a layer's ID and its lists of object types and attribute
// types, the refresh statements of the diagram, and one object type with its
// groups, attributes and rules as plain records (the diagram's class
// elements take their texts from these).
//
// The name of every element is its repository name (`Naam`) in a logical
// model diagram ("LGM") and its database name (`Ident_DB`) in any other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drv/drv_repository.hpp"

namespace vor {
class TcQuery;
class TcVorTransaction;
} // namespace vor

namespace vor::drv {

//! An entry of the modeler's lists: an element's `SyncID` and name.
struct TDRVListEntry {
    int32_t SyncID = 0;
    std::string Name;
};

//! The `Element` ID of the layer with that name (the database compares the
//! names); 0 when there is none.
int32_t FindLayerID(TcVorTransaction& aCT, const std::string& aLaagIdentifier);
//! The object types of a layer by name.
std::vector<TDRVListEntry> ReadObjectTypes(TcVorTransaction& aCT, int32_t aLaagID);
//! The attribute types of a layer by name.
std::vector<TDRVListEntry> ReadAttributeTypes(TcVorTransaction& aCT, int32_t aLaagID);

//! Where an element is used, as its repository flags give it.
struct TDRVUsage {
    std::string InSet, InLGM, InOGM, InCode, InBericht;
};
//! The four-position usage text: "S" (in a set), "D" (in the operational
//! model), "C" (in code), "X" (in messages), each position two spaces when
//! its condition fails. An empty operational, code or message flag falls back
//! to the logical-model flag (for messages not within an identity group).
std::string DeriveSDCX(const TDRVUsage& aUsage, bool aIdentityGroup);

//! The diagram's refresh statements, each with the parameter `:SyncID`.
enum class TRefreshStatement {
    Classes,
    Groups,
    Attributes,
    ReferencingClasses,
    Supertypes,
    Subtypes,
    Rules,
    RuleAttributes,
};
//! The text of a refresh statement for a diagram type and layer; the groups'
//! history column follows aHistoriePatroon (`HasHistoriePatroonField`).
std::string RefreshStatementSQL(TRefreshStatement aStatement, std::string_view aDiagramType, int32_t aLaagID,
                                bool aHistoriePatroon);
//! A refresh statement prepared on the caller's transaction; the caller sets
//! `:SyncID` and opens it (once per class of a batch).
std::unique_ptr<TcQuery> CreateRefreshQuery(TcVorTransaction& aCT, TRefreshStatement aStatement,
                                            std::string_view aDiagramType, int32_t aLaagID,
                                            bool aHistoriePatroon);

struct TDRVGroup {
    int32_t SyncID = 0;
    std::string Name, SDCX, Concept, HistoryPattern, VerantwoordingCategorie;
};
struct TDRVAttribute {
    int32_t SyncID = 0;
    int32_t GroupSyncID = -1; //!< −1 when ungrouped (or its group is not shown)
    std::string Name, SDCX, Concept, PatternCode;
    std::string ORWIndicator; //!< "R" required, "O" optional
    int32_t RefersTo = -1;    //!< `SyncID` of the type element, −1 when none
    std::string TypeName;
    std::string Type;      //!< "C" object type, "S" attribute type, empty when none
    std::string Derivable; //!< "Y" or "N"
};
struct TDRVRule {
    int32_t SyncID = 0;
    std::string Name;
    cdclassex::TcdRuleType Type = cdclassex::ctIdentification;
    int32_t RelativeID = 0;            //!< the number within its kind; 0 for a logical ID
    std::vector<int32_t> AttributeIDs; //!< in rule order
};
struct TDRVObjectType {
    bool Found = false; //!< false: the object type is not (or no longer) in the layer
    int32_t SyncID = 0;
    std::string Name, Derivable, SDCX, Concept, ContentType;
    int32_t ModuleID = 0; //!< the schema; 0 when none
    std::vector<TDRVGroup> Groups;
    std::vector<TDRVAttribute> Attributes;
    std::vector<TDRVRule> Rules; //!< ascending `SyncID`
    int32_t IdentityCount = 0, UnicityCount = 0;
};

//! Gives every rule (in ascending `SyncID` order) its number within its kind:
//! separate counters from 1 for identification, unicity, index, ANSI unicity
//! and upper index; logical IDs get none. Counts identification and unicity
//! rules. Any other kind is an internal error.
void DeriveRelativeIDs(std::vector<TDRVRule>& aRules, int32_t& aIdentityCount, int32_t& aUnicityCount);

//! One object type of a layer with its groups, attributes and rules. A
//! collapsed class shows none of them. A rule naming an attribute the class
//! does not show is an internal error.
TDRVObjectType ReadObjectType(TcVorTransaction& aCT, std::string_view aDiagramType, int32_t aLaagID,
                              int32_t aSyncID, bool aHistoriePatroon, bool aCollapsed = false);
//! The `SyncID`s the statement gives for one object type: the object types
//! referring to it (ReferencingClasses), its supertypes (Supertypes) or its
//! subtypes (Subtypes).
std::vector<int32_t> ReadRelatedObjectTypes(TcVorTransaction& aCT, TRefreshStatement aStatement,
                                            int32_t aLaagID, int32_t aSyncID);

} // namespace vor::drv
