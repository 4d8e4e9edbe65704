// The script texts of every rule type: the registration line that binds a
// handler procedure to its event in a generated view code script, the
// procedure head a developer writes, and the head (with the parameters'
// modes, types and class names) the script compiler checks a handler
// against. One implementation per rule type and event name, in one
// program-wide list.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/views/rule_types.hpp"

namespace vor {

//! Parameter modes and base-type codes of the script engine.
enum : int { pmByValue = 0, pmVar = 2 };
enum : int { btNone = 0, btClass = 25, btUnicodeString = 28, btEnum = 129 };

//! The head the script compiler expects of a handler: the head as text
//! without name and semicolon, the class name of each class-typed parameter
//! (empty for the others), each parameter's mode, and the types (the
//! result's first, then one per parameter).
struct TcCompilerVerification {
    std::string CorrectHeader;
    std::vector<std::string> ClassNames;
    std::vector<int> Modes;
    std::vector<int> Types;
};

class TcRuleTypeCodeImplementation {
public:
    TcRuleTypeCodeImplementation(TRuleType aRuleType, std::string_view aName);
    virtual ~TcRuleTypeCodeImplementation() = default;

    //! The registration line. aIdentifier names the dataset (dataset events
    //! outside dataset code), the field or the step; aParam the dataset of a
    //! field event outside dataset code.
    virtual std::string GetInterface(std::string_view aMethod, std::string_view aIdentifier,
                                     TRulePriority aPriority, int aScriptVersion, TcRuleTypeContext aContext,
                                     std::string_view aParam) const = 0;
    //! The procedure head a developer writes.
    virtual std::string GetImplementation(std::string_view aMethod, int aScriptVersion) const = 0;
    //! aIdentifier, or the event name when it is empty, made a valid identifier.
    std::string ConvertIdentifier(std::string_view aIdentifier) const;
    virtual TcCompilerVerification GetCompilerVerification(TcRuleTypeContext aContext,
                                                           int aScriptVersion) const = 0;
    //! A registration needs an identifier (field, dataset or step name).
    virtual bool NeedsIdentifier(TcRuleTypeContext aContext) const;

    TRuleType RuleType() const noexcept { return fRuleType; }
    const std::string& Name() const noexcept { return fName; }
    TcRuleTypeContext Context() const noexcept { return fContext; }

protected:
    TRuleType fRuleType;
    std::string fName;
    bool fNeedsIdentifier = false;
    TcRuleTypeContext fContext = rtcDontCare;
};

class TcRuleTypeCodeImplementations {
public:
    TcRuleTypeCodeImplementations();
    //! The first implementation of the rule type in list order; none raises
    //! "Unable to find implementation for %s.".
    const TcRuleTypeCodeImplementation& Find(TRuleType aRuleType) const;
    //! The first of that name (case ignored) and context, else the last of
    //! that name without a context; nullptr when neither exists.
    const TcRuleTypeCodeImplementation* FindByName(std::string_view aName, TcRuleTypeContext aContext) const;
    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    const TcRuleTypeCodeImplementation& Get(int aIndex) const {
        return *fItems.at(static_cast<size_t>(aIndex));
    }

private:
    std::vector<std::unique_ptr<TcRuleTypeCodeImplementation>> fItems;
};

//! The program-wide list, built on first use.
const TcRuleTypeCodeImplementations& RuleTypeCodeImplementations();

} // namespace vor
