// The metadataset's field states, field errors and warnings, focus, lookups,
// required checks and rules as scripts see them, and the rules container
// class. One table serves two forms: the members of `TcMetaDataset` and the
// free routines of a dataset script ("DATA"), which act on the dataset the
// script works on without naming it.
#include <functional>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/views/dataset_def.hpp"

namespace vor {

void DeclareRuleClasses(pascal::Registry& r);
void DeclareMetadatasetStates(pascal::HostClass& aClass);
void DeclareDatasetStateRoutines(pascal::Registry& r, std::function<TcMetadataset&()> aDataset);

using pascal::HostCall;
using namespace script_binding;

namespace {

using M = TcMetadataset;

// Scripts hand over the state as a plain integer. Checking it against the first and last
// enumerator before the cast keeps a stray number from reaching the dataset as a state that does
// not exist; the script gets a range error instead.
TRequiredState RequiredStateArg(HostCall& c, size_t aIndex) {
    const int64_t value = c.Int(aIndex);
    if (value < frsOptional || value > frsRequired)
        throw pascal::EScriptError(pascal::ErrorCode::RangeError, "Invalid required state");
    return static_cast<TRequiredState>(value);
}

// One script operation, written once for both forms. The dataset comes in as a parameter, so the
// same function serves whether the script names the dataset or not.
struct TStateMember {
    const char* Declaration;
    //! Also a routine of dataset scripts.
    bool InDatasetScripts;
    // A plain function pointer, so the lambdas in the table can capture nothing and must take all
    // they need from the two parameters.
    void (*Call)(M& aDataset, HostCall& c);
};

// Argument indexes start at 0 with the first declared parameter in both forms, because the dataset
// is never one of the script's arguments. The variants ending in F build their text first and then
// call the same method as the plain ones: FieldErrorF formats argument 1 with the array in
// argument 2 and passes the result to FieldError. A new entry becomes a class member at once, and
// a free routine too if its flag is true.
const TStateMember kStateMembers[] = {
    {"PROCEDURE FieldInSubtype(aFieldname: String; aState: Boolean; aRequiredState: TRequiredState);", true,
     [](M& d, HostCall& c) { d.FieldInSubtype(c.Str(0), c.Bool(1), RequiredStateArg(c, 2)); }},
    {"PROCEDURE SetFieldState(aFieldname: String; aState: Boolean; aRequiredState: TRequiredState);", true,
     [](M& d, HostCall& c) { d.SetFieldState(c.Str(0), c.Bool(1), RequiredStateArg(c, 2)); }},
    {"PROCEDURE SetFieldReadonly(aFieldname: String; aEnabled: Boolean);", true,
     [](M& d, HostCall& c) { d.SetFieldReadonly(c.Str(0), c.Bool(1)); }},
    {"PROCEDURE SetFieldRequired(aFieldname: String; aEnabled: Boolean);", true,
     [](M& d, HostCall& c) { d.SetFieldRequired(c.Str(0), c.Bool(1)); }},
    {"PROCEDURE SetFieldColor (aFieldname: String; aColor: TColor);", true,
     [](M& d, HostCall& c) { d.SetFieldColor(c.Str(0), static_cast<uint32_t>(c.Int(1))); }},
    {"PROCEDURE SetDefaultFieldColor(aFieldname: String);", true,
     [](M& d, HostCall& c) { d.SetDefaultFieldColor(c.Str(0)); }},
    {"PROCEDURE FieldError(aFieldName: String; aErrorMessage: String);", true,
     [](M& d, HostCall& c) { d.FieldError(c.Str(0), c.Str(1)); }},
    {"PROCEDURE FieldErrorF(aFieldName: String; aErrorMessage: String; CONST aParams: ARRAY OF CONST);",
     false, [](M& d, HostCall& c) { d.FieldError(c.Str(0), Format(c.Str(1), c.Array(2))); }},
    {"PROCEDURE FieldWarning(aFieldName: String; aAbortOnYes: Boolean; aWarningMessage: String);", true,
     [](M& d, HostCall& c) { d.FieldWarning(c.Str(0), c.Bool(1), c.Str(2)); }},
    {"PROCEDURE FieldWarningF(aFieldName: String; aAbortOnYes: Boolean; aWarningMessage: String; "
     "CONST aParams: ARRAY OF CONST);",
     false, [](M& d, HostCall& c) { d.FieldWarning(c.Str(0), c.Bool(1), Format(c.Str(2), c.Array(3))); }},
    {"PROCEDURE FocusField(aFieldName: String);", true, [](M& d, HostCall& c) { d.FocusField(c.Str(0)); }},
    {"PROCEDURE SetCachedQuery(aFieldName: String; aCachedQuery: String);", false,
     [](M& d, HostCall& c) { d.SetCachedQuery(c.Str(0), c.Str(1)); }},
    {"PROCEDURE CheckRequiredFieldsInRecord;", false,
     [](M& d, HostCall&) { d.CheckRequiredFieldsInRecord(); }},
};

} // namespace

void DeclareRuleClasses(pascal::Registry& r) {
    auto& rules = r.AddClass("TcRules", "TObject");
    rules.AddMethod("PROCEDURE ExecuteAction(aIdentifier: String);",
                    [](HostCall& c) { Self<TcRules>(c).ExecuteAction(c.Str(0)); });
    rules.AddProperty("Variables: TcVariables", false,
                      [](HostCall& c) { c.ReturnObj(&Self<TcRules>(c).Variables(), "TcVariables"); });
    // The rule sets are types only: scripts pass them on, they call nothing on them.
    r.AddClass("TcRuleset", "TObject");
    // A ruleset class that serves as a parent is added before its descendants, as TcViewRuleset is
    // before TcWizardRuleset; keep that order when adding one.
    r.AddClass("TcViewRuleset", "TcRuleset");
    r.AddClass("TcDatasetRuleset", "TcRuleset");
    r.AddClass("TcWizardRuleset", "TcViewRuleset");
    r.AddClass("TcScriptRuleset", "TObject");
}

// Adds the whole table, whatever the flag says, to the given class; here the dataset is the object
// the script calls the member on.
void DeclareMetadatasetStates(pascal::HostClass& aClass) {
    for (const TStateMember& member : kStateMembers) {
        auto call = member.Call;
        aClass.AddMethod(member.Declaration, [call](HostCall& c) { call(Self<M>(c), c); });
    }
    aClass.AddProperty("Rules: TcRules", false, [](HostCall& c) {
        // The pointer travels with only a class name beside it, and the members of TcRules read it
        // back as TcRules. It therefore has to be converted to that base here, since a derived
        // pointer may hold a different address.
        c.ReturnObj(static_cast<TcRules*>(&Self<M>(c).Rules()), "TcRules");
    });
    // Definitions go to scripts as their TcDef part, as the view classes take them.
    aClass.AddProperty("DatasetDef: TcDatasetDef", false, [](HostCall& c) {
        // The cast keeps a null definition null.
        c.ReturnObj(static_cast<TcDef*>(Self<M>(c).DatasetDef()), "TcDatasetDef");
    });
    aClass.AddProperty(
        "NavigatorReadOnly: Boolean", true, [](HostCall& c) { c.ReturnBool(Self<M>(c).NavigatorReadOnly); },
        [](HostCall& c) { Self<M>(c).NavigatorReadOnly = c.Bool(0); });
}

// Adds the flagged entries as free routines. aDataset is called anew each time a routine runs, not
// during registration, so the routine acts on the dataset current at that moment. Each lambda
// holds its own copy of the function, and whatever that function refers to must outlive the
// registry.
void DeclareDatasetStateRoutines(pascal::Registry& r, std::function<TcMetadataset&()> aDataset) {
    for (const TStateMember& member : kStateMembers) {
        if (!member.InDatasetScripts) continue;
        auto call = member.Call;
        r.AddRoutine(member.Declaration, [call, aDataset](HostCall& c) { call(aDataset(), c); });
    }
}

} // namespace vor
