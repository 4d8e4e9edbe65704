// Rule types and priorities, and the registration line that binds a script
// procedure to one of them in a generated view code script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vor {

enum TRuleType : uint8_t {
    rAction = 0,
    drAfterCancel,
    drAfterClose,
    drAfterDelete,
    drAfterEdit,
    drAfterInsert,
    drAfterOpen,
    drAfterPost,
    drAfterRefresh,
    drAfterScroll,
    drBeforeCancel,
    drBeforeClose,
    drBeforeDelete,
    drBeforeEdit,
    drBeforeInsert,
    drBeforeOpen,
    drBeforePost,
    drBeforeRefresh,
    drBeforeScroll,
    drCustomDelete,
    drOnCalcFields,
    drOnDeleteError,
    drOnEditError,
    drOnFilterRecord,
    drOnNewRecord,
    drOnPostError,
    crOnChange,
    crOnValidate,
    crOnDialogShow,
    frBeforeViewDefInit,
    frBeforeDatasetActivate,
    frAfterDatasetActivate,
    frOnCloseQuery,
    frOnClose,
    frOnFinalize,
    wrStep,
    wrUpdateStep,
    wrBeforeViewDefInit,
    crOnLookupAdd,
    crOnForeignKeyAdd,
    crOnForeignKeySearch,
    drCustomInsert,
    drCustomEdit,
    drOverrideDelete,
    crOnGetText,
    crOnSetText,
    frOnLinkEvent,
    frOnSubmitEvent,
};

enum TRulePriority : uint8_t { rpHighest = 0, rpCorrectData, rpMeta, rpMetaDesc, rpNormal, rpLow };

enum TcRuleTypeContext : uint8_t { rtcDontCare, rtcDataset, rtcForm, rtcWizard };

//! The enumeration name of a rule type ("drAfterPost").
std::string_view RuleTypeName(TRuleType aRuleType);
std::string_view RulePriorityName(TRulePriority aPriority);

//! The registration line of a handler procedure aMethod for the rule type:
//! aIdentifier names the dataset (dataset events outside dataset code), the
//! field or the step; aParam the dataset of a field event outside dataset code.
//! Raises an internal error for a rule type that has no registration form
//! (the implementations are in code_heads.hpp).
std::string RuleTypeRegistrationLine(TRuleType aRuleType, std::string_view aMethod,
                                     std::string_view aIdentifier, TRulePriority aPriority,
                                     int aScriptVersion, TcRuleTypeContext aContext, std::string_view aParam);

//! The procedure head a developer writes for a handler of the rule type.
std::string RuleTypeProcedureHead(TRuleType aRuleType, std::string_view aMethod, int aScriptVersion);

} // namespace vor
