/*
 * Turns rule types and priorities into text for generated view code scripts. The two name lookups
 * index fixed tables by enumeration value, so tables and enumerations must keep the same order.
 * The registration line and the procedure head hold no text of their own: both look up the rule
 * type's entry in the shared implementations and let that entry build the string.
 */
#include "platform/views/rule_types.hpp"

#include <array>

#include "core/text_routines.hpp"
#include "platform/views/code_heads.hpp"

namespace vor {

namespace {

// Indexed by the numeric value of TRuleType: drAfterPost is 7 and finds the eighth entry. A new
// rule type needs its name at the same position and a larger array size; with the size raised but
// a name left out, the tail is filled with empty names and still compiles.
constexpr std::array<std::string_view, 48> kRuleTypeNames{
    "rAction",
    "drAfterCancel",
    "drAfterClose",
    "drAfterDelete",
    "drAfterEdit",
    "drAfterInsert",
    "drAfterOpen",
    "drAfterPost",
    "drAfterRefresh",
    "drAfterScroll",
    "drBeforeCancel",
    "drBeforeClose",
    "drBeforeDelete",
    "drBeforeEdit",
    "drBeforeInsert",
    "drBeforeOpen",
    "drBeforePost",
    "drBeforeRefresh",
    "drBeforeScroll",
    "drCustomDelete",
    "drOnCalcFields",
    "drOnDeleteError",
    "drOnEditError",
    "drOnFilterRecord",
    "drOnNewRecord",
    "drOnPostError",
    "crOnChange",
    "crOnValidate",
    "crOnDialogShow",
    "frBeforeViewDefInit",
    "frBeforeDatasetActivate",
    "frAfterDatasetActivate",
    "frOnCloseQuery",
    "frOnClose",
    "frOnFinalize",
    "wrStep",
    "wrUpdateStep",
    "wrBeforeViewDefInit",
    "crOnLookupAdd",
    "crOnForeignKeyAdd",
    "crOnForeignKeySearch",
    "drCustomInsert",
    "drCustomEdit",
    "drOverrideDelete",
    "crOnGetText",
    "crOnSetText",
    "frOnLinkEvent",
    "frOnSubmitEvent",
};

constexpr std::array<std::string_view, 6> kPriorityNames{"rpHighest",  "rpCorrectData", "rpMeta",
                                                         "rpMetaDesc", "rpNormal",      "rpLow"};

} // namespace

std::string_view RuleTypeName(TRuleType aRuleType) {
    // `at` checks the bound, so a value cast from a number of 48 or more throws std::out_of_range
    // instead of reading past the table.
    return kRuleTypeNames.at(aRuleType);
}

std::string_view RulePriorityName(TRulePriority aPriority) {
    return kPriorityNames.at(aPriority);
}

std::string RuleTypeRegistrationLine(TRuleType aRuleType, std::string_view aMethod,
                                     std::string_view aIdentifier, TRulePriority aPriority,
                                     int aScriptVersion, TcRuleTypeContext aContext,
                                     std::string_view aParam) {
    return RuleTypeCodeImplementations().Find(aRuleType).GetInterface(aMethod, aIdentifier, aPriority,
                                                                      aScriptVersion, aContext, aParam);
}

std::string RuleTypeProcedureHead(TRuleType aRuleType, std::string_view aMethod, int aScriptVersion) {
    return RuleTypeCodeImplementations().Find(aRuleType).GetImplementation(aMethod, aScriptVersion);
}

} // namespace vor
