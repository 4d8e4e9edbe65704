#include "platform/views/rule_types.hpp"

#include <array>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"

namespace vor {

namespace {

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

enum class TCodeClass {
    Action,
    Notify,
    CloseQuery,
    Dataset,
    DatasetError,
    FilterRecord,
    Field,
    FieldGetText,
    FieldSetText,
    Step,
    UpdateStep,
    StringListEvent,
    None
};

TCodeClass CodeClassOf(TRuleType t) {
    switch (t) {
    case rAction:
        return TCodeClass::Action;
    case frOnCloseQuery:
        return TCodeClass::CloseQuery;
    case frOnClose:
    case frBeforeDatasetActivate:
    case frAfterDatasetActivate:
    case frOnFinalize:
    case frBeforeViewDefInit:
        return TCodeClass::Notify;
    case drOnDeleteError:
    case drOnPostError:
    case drOnEditError:
        return TCodeClass::DatasetError;
    case drOnFilterRecord:
        return TCodeClass::FilterRecord;
    case crOnChange:
    case crOnValidate:
    case crOnDialogShow:
    case crOnLookupAdd:
    case crOnForeignKeyAdd:
    case crOnForeignKeySearch:
        return TCodeClass::Field;
    case crOnGetText:
        return TCodeClass::FieldGetText;
    case crOnSetText:
        return TCodeClass::FieldSetText;
    case wrStep:
        return TCodeClass::Step;
    case wrUpdateStep:
        return TCodeClass::UpdateStep;
    case frOnLinkEvent:
    case frOnSubmitEvent:
        return TCodeClass::StringListEvent;
    case wrBeforeViewDefInit:
        return TCodeClass::None;
    default:
        return TCodeClass::Dataset;
    }
}

//! The event name: the enumeration name without its prefix ("r", "dr", "cr", "fr").
std::string_view EventName(TRuleType t) {
    std::string_view n = RuleTypeName(t);
    return t == rAction ? n.substr(1) : n.substr(2);
}

} // namespace

std::string_view RuleTypeName(TRuleType aRuleType) {
    return kRuleTypeNames.at(aRuleType);
}

std::string_view RulePriorityName(TRulePriority aPriority) {
    return kPriorityNames.at(aPriority);
}

std::string ConvertRuleIdentifier(std::string_view aText, std::string_view aDefault) {
    return ConvertToIdentifier(aText.empty() ? aDefault : aText);
}

std::string RuleTypeRegistrationLine(TRuleType aRuleType, std::string_view aMethod,
                                     std::string_view aIdentifier, TRulePriority aPriority, int,
                                     TcRuleTypeContext aContext, std::string_view aParam) {
    const std::string_view name = EventName(aRuleType);
    const std::string method = ConvertRuleIdentifier(aMethod, name);
    const std::string_view priority = RulePriorityName(aPriority);
    switch (CodeClassOf(aRuleType)) {
    case TCodeClass::Action:
        return Format("RegisterHandlerWithPriority(r%s, '%s', '%s', %s);", {name, method, aMethod, priority});
    case TCodeClass::Notify:
    case TCodeClass::CloseQuery:
        return Format("RegisterHandlerWithPriority(fr%s, '%s', '', %s);", {name, method, priority});
    case TCodeClass::Dataset:
    case TCodeClass::DatasetError:
    case TCodeClass::FilterRecord:
        if (aContext == rtcDataset)
            return Format("RegisterHandlerWithPriority(dr%s, '%s', '', %s);", {name, method, priority});
        return Format("RegisterDatasetHandlerWithPriority('%s', dr%s, '%s', '', %s);",
                      {aIdentifier, name, method, priority});
    case TCodeClass::Field:
    case TCodeClass::FieldGetText:
    case TCodeClass::FieldSetText:
        if (aContext == rtcDataset)
            return Format("RegisterHandlerWithPriority(cr%s, '%s', '%s', %s);",
                          {name, method, aIdentifier, priority});
        return Format("RegisterDatasetHandlerWithPriority('%s', cr%s, '%s', '%s', %s);",
                      {aParam, name, method, aIdentifier, priority});
    case TCodeClass::Step:
        return Format("RegisterHandlerWithPriority(wrStep, '%s', '%s', %s);", {method, aMethod, priority});
    case TCodeClass::UpdateStep:
        return Format("RegisterHandlerWithPriority(wrUpdateStep, '%s', '%s', %s);",
                      {method, aMethod, priority});
    case TCodeClass::StringListEvent:
        return Format("RegisterHandlerWithPriority(fr%s, '%s', '%s', %s);",
                      {name, method, aMethod, priority});
    case TCodeClass::None:
        break;
    }
    RaiseInternalErrorFmt("TcRuleTypeCodeImplementations.Find", "Unable to find implementation for %s.",
                          {RuleTypeName(aRuleType)});
}

std::string RuleTypeProcedureHead(TRuleType aRuleType, std::string_view aMethod, int aScriptVersion) {
    const std::string method = ConvertRuleIdentifier(aMethod, EventName(aRuleType));
    const bool modern = aScriptVersion > 3;
    switch (CodeClassOf(aRuleType)) {
    case TCodeClass::Action:
    case TCodeClass::Notify:
        return Format(modern ? "procedure %s;" : "procedure %s(aSender: TObject);", {method});
    case TCodeClass::CloseQuery:
        return Format(modern ? "function %s(aFormCancelled: Boolean): Boolean;"
                             : "procedure %s(aSender: TObject; aFormCancelled: Boolean);",
                      {method});
    case TCodeClass::Dataset:
        return Format(modern ? "procedure %s;" : "procedure %s(aDataset: TDataset);", {method});
    case TCodeClass::DatasetError:
        return Format("procedure %s(aMessage: String; var aAction: TDataAction);", {method});
    case TCodeClass::FilterRecord:
        return Format("procedure %s(var aAccept: Boolean);", {method});
    case TCodeClass::Field:
        return Format("procedure %s(aField: TField);", {method});
    case TCodeClass::FieldGetText:
        return Format("procedure %s(aField: TField; var aText: string; aDisplayText: Boolean);", {method});
    case TCodeClass::FieldSetText:
        return Format("procedure %s(aField: TField; const aText: string);", {method});
    case TCodeClass::Step:
        return Format("procedure %s(var aNewFrame: TcFrameHandler);", {method});
    case TCodeClass::UpdateStep:
        return Format("procedure %s(var aState, aCacheState: Boolean);", {method});
    case TCodeClass::StringListEvent:
        return Format("procedure %s(aParams: TStringList);", {method});
    case TCodeClass::None:
        break;
    }
    RaiseInternalErrorFmt("TcRuleTypeCodeImplementations.Find", "Unable to find implementation for %s.",
                          {RuleTypeName(aRuleType)});
}

} // namespace vor
