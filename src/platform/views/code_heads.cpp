/*
 * Produces the script text that ties a handler to an event: the registration line, the head a
 * developer writes and the head the compiler compares with. Each family of events has a class
 * derived from TcHeadImplementation, which keeps two heads and picks one by script version, while
 * the family class supplies the registration line. The list constructor creates the entries, and
 * callers reach them by rule type through Find or by name and context through FindByName. Both
 * searches run from front to back, so the order in which the constructor adds entries decides
 * which one wins when several match.
 */
#include "platform/views/code_heads.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"

namespace vor {

namespace {

//! What one kind of head says: the parameters as written in the head, and
//! for the compiler their modes, types and class names. Heads differ from
//! script version 4 on only where a second form is given.
struct THead {
    // The three texts are views that own nothing, so whatever they point to must outlive every
    // copy of the head. The heads here are written with string literals, which last as long as the
    // program.
    std::string_view Keyword;    // "procedure" or "function"
    std::string_view Parameters; // "(…)" or empty
    std::string_view Result;     // ": Boolean" or empty
    // Holds one entry more than Modes and ClassNames because the result comes first. (aSender:
    // TObject) gives two types, btNone and btClass, but one mode and one class name. A procedure
    // has btNone as its result.
    std::vector<int> Types;
    std::vector<int> Modes;
    // Has a slot for each parameter, with an empty string where the type is not a class, so that
    // the same position means the same parameter here and in Modes.
    std::vector<std::string> ClassNames;
};

// Builds both kinds of head from THead data. GetInterface stays pure virtual, so each family has
// to say how its events are registered.
class TcHeadImplementation : public TcRuleTypeCodeImplementation {
public:
    // The current head comes first and the one for older scripts second. Both have the same type,
    // so swapping them still compiles.
    TcHeadImplementation(TRuleType aRuleType, std::string_view aName, THead aHead, THead aOldHead)
        : TcRuleTypeCodeImplementation(aRuleType, aName), fHead(std::move(aHead)),
          fOldHead(std::move(aOldHead)) {}
    // For events whose head does not depend on the script version: the one head is copied into
    // both fields, so HeadOf needs no special case.
    TcHeadImplementation(TRuleType aRuleType, std::string_view aName, const THead& aHead)
        : TcHeadImplementation(aRuleType, aName, aHead, aHead) {}

    // Joins the pieces without further checks: Parameters brings its own brackets and Result its
    // own colon. With the sender head and a method DoIt that conversion leaves as it is, the text
    // is "procedure DoIt(aSender: TObject);".
    std::string GetImplementation(std::string_view aMethod, int aScriptVersion) const override {
        const THead& h = HeadOf(aScriptVersion);
        return std::string(h.Keyword) + " " + ConvertIdentifier(aMethod) + std::string(h.Parameters) +
               std::string(h.Result) + ";";
    }
    // The context plays no part here; only the script version selects the head.
    TcCompilerVerification GetCompilerVerification(TcRuleTypeContext, int aScriptVersion) const override {
        const THead& h = HeadOf(aScriptVersion);
        std::string header(h.Keyword);
        // The blank is added only in front of parameters, so a bare head is exactly "procedure",
        // while the newer close query gives "function (aFormCancelled: Boolean): Boolean".
        if (!h.Parameters.empty()) header += " " + std::string(h.Parameters);
        header += std::string(h.Result);
        // Follows the field order of TcCompilerVerification, which is not that of THead. Modes and
        // Types are both lists of int, so exchanging them would compile and give the compiler
        // wrong data.
        return {header, h.ClassNames, h.Modes, h.Types};
    }

protected:
    // The limit lies between 3 and 4: version 3 still gets the old head, version 4 the new one.
    const THead& HeadOf(int aScriptVersion) const { return aScriptVersion > 3 ? fHead : fOldHead; }

private:
    THead fHead;
    THead fOldHead;
};

// The name goes into the registration line without quotes, unlike the other arguments, so the
// script reads it as an identifier.
std::string_view Priority(TRulePriority aPriority) {
    return RulePriorityName(aPriority);
}

// The pair used by the action, the form events and, for its newer form, the dataset events:
// scripts from version 4 on take no parameters, older ones receive the sender. The entries copy
// these heads when the list is built.
const THead kNoParameters{"procedure", "", "", {btNone}, {}, {}};
const THead kSender{"procedure", "(aSender: TObject)", "", {btNone, btClass}, {pmByValue}, {"TObject"}};

// The action passes its method twice, once converted to an identifier and once as written.
class TcRuleTypeCI_Action : public TcHeadImplementation {
public:
    TcRuleTypeCI_Action(TRuleType aRuleType, std::string_view aName)
        : TcHeadImplementation(aRuleType, aName, kNoParameters, kSender) {}
    std::string GetInterface(std::string_view aMethod, std::string_view, TRulePriority aPriority, int,
                             TcRuleTypeContext, std::string_view) const override {
        // For a method DoIt the line starts with RegisterHandlerWithPriority(rAction, 'DoIt',
        // 'DoIt'. With an empty method the first name falls back to the event name, while the
        // second stays empty.
        return Format("RegisterHandlerWithPriority(r%s, '%s', '%s', %s);",
                      {fName, ConvertIdentifier(aMethod), aMethod, Priority(aPriority)});
    }
};

//! The form events registered by name alone.
class TcRuleTypeCI_Notify : public TcHeadImplementation {
public:
    using TcHeadImplementation::TcHeadImplementation;
    // Gives the usual pair of heads. The inherited constructors stay available so that a derived
    // class can pass heads of its own, as the close query does.
    TcRuleTypeCI_Notify(TRuleType aRuleType, std::string_view aName)
        : TcHeadImplementation(aRuleType, aName, kNoParameters, kSender) {}
    std::string GetInterface(std::string_view aMethod, std::string_view, TRulePriority aPriority, int,
                             TcRuleTypeContext, std::string_view) const override {
        // The third argument is always an empty string here, because a form event has no field or
        // other part to be bound to. The rule constant is rebuilt as "fr" plus the event name.
        return Format("RegisterHandlerWithPriority(fr%s, '%s', '', %s);",
                      {fName, ConvertIdentifier(aMethod), Priority(aPriority)});
    }
};

class TcRuleTypeCI_CloseQuery : public TcRuleTypeCI_Notify {
public:
    // The two forms differ in kind, not just in parameters: the newer one is a function, so its
    // first type is btEnum for the Boolean result, while the older one is a procedure starting
    // with btNone and carries the sender as well.
    TcRuleTypeCI_CloseQuery(TRuleType aRuleType, std::string_view aName)
        : TcRuleTypeCI_Notify(
              aRuleType, aName,
              THead{
                  "function", "(aFormCancelled: Boolean)", ": Boolean", {btEnum, btEnum}, {pmByValue}, {""}},
              THead{"procedure",
                    "(aSender: TObject; aFormCancelled: Boolean)",
                    "",
                    {btNone, btClass, btEnum},
                    {pmByValue, pmByValue},
                    {"TObject", ""}}) {}
};

//! Dataset events: bound to their own dataset in dataset code, named by
//! their dataset elsewhere.
class TcRuleTypeCI_Dataset : public TcHeadImplementation {
public:
    using TcHeadImplementation::TcHeadImplementation;
    // Older scripts receive the dataset as a parameter, newer ones take none. Events with other
    // parameters use the inherited constructors instead.
    TcRuleTypeCI_Dataset(TRuleType aRuleType, std::string_view aName)
        : TcHeadImplementation(
              aRuleType, aName, kNoParameters,
              THead{"procedure", "(aDataset: TDataset)", "", {btNone, btClass}, {pmByValue}, {"TDataSet"}}) {}
    std::string GetInterface(std::string_view aMethod, std::string_view aIdentifier, TRulePriority aPriority,
                             int, TcRuleTypeContext aContext, std::string_view) const override {
        // Inside dataset code the dataset is implied and aIdentifier is ignored. Elsewhere a
        // different script routine is called, with aIdentifier as its first argument.
        if (aContext == rtcDataset)
            return Format("RegisterHandlerWithPriority(dr%s, '%s', '', %s);",
                          {fName, ConvertIdentifier(aMethod), Priority(aPriority)});
        return Format("RegisterDatasetHandlerWithPriority('%s', dr%s, '%s', '', %s);",
                      {aIdentifier, fName, ConvertIdentifier(aMethod), Priority(aPriority)});
    }
    // Must agree with GetInterface: the identifier is required in exactly the contexts where the
    // registration line uses it.
    bool NeedsIdentifier(TcRuleTypeContext aContext) const override { return aContext != rtcDataset; }
};

class TcRuleTypeCI_DatasetError : public TcRuleTypeCI_Dataset {
public:
    // One head for all script versions. aAction is a var parameter and therefore pmVar, so the
    // handler can hand back its choice.
    TcRuleTypeCI_DatasetError(TRuleType aRuleType, std::string_view aName)
        : TcRuleTypeCI_Dataset(aRuleType, aName,
                               THead{"procedure",
                                     "(aMessage: String; var aAction: TDataAction)",
                                     "",
                                     {btNone, btUnicodeString, btEnum},
                                     {pmByValue, pmVar},
                                     {"", ""}}) {}
};

class TcRuleTypeCI_FilterRecord : public TcRuleTypeCI_Dataset {
public:
    // The handler answers through the var parameter aAccept, not through a result, so the head
    // remains a procedure with btNone first.
    TcRuleTypeCI_FilterRecord(TRuleType aRuleType, std::string_view aName)
        : TcRuleTypeCI_Dataset(
              aRuleType, aName,
              THead{"procedure", "(var aAccept: Boolean)", "", {btNone, btEnum}, {pmVar}, {""}}) {}
};

//! Field events: bound to a field of their own dataset in dataset code,
//! to a field of a named dataset elsewhere.
class TcRuleTypeCI_Field : public TcHeadImplementation {
public:
    // The default head suits events that only receive the field. Derived classes replace it when
    // text has to pass in or out, and one head serves all script versions.
    TcRuleTypeCI_Field(TRuleType aRuleType, std::string_view aName,
                       const THead& aHead = THead{"procedure",
                                                  "(aField: TField)",
                                                  "",
                                                  {btNone, btClass},
                                                  {pmByValue},
                                                  {"TField"}})
        : TcHeadImplementation(aRuleType, aName, aHead) {
        // A field event needs its field name in either context, so the plain flag is enough and
        // NeedsIdentifier is not overridden.
        fNeedsIdentifier = true;
    }
    std::string GetInterface(std::string_view aMethod, std::string_view aIdentifier, TRulePriority aPriority,
                             int, TcRuleTypeContext aContext, std::string_view aParam) const override {
        // aIdentifier is the field in both branches. The dataset, needed only outside dataset
        // code, comes in aParam and moves to the front: for field CITY of dataset ORDERS the line
        // begins with 'ORDERS' and has 'CITY' as its fourth argument.
        if (aContext == rtcDataset)
            return Format("RegisterHandlerWithPriority(cr%s, '%s', '%s', %s);",
                          {fName, ConvertIdentifier(aMethod), aIdentifier, Priority(aPriority)});
        return Format("RegisterDatasetHandlerWithPriority('%s', cr%s, '%s', '%s', %s);",
                      {aParam, fName, ConvertIdentifier(aMethod), aIdentifier, Priority(aPriority)});
    }
};

class TcRuleTypeCI_FieldGetText : public TcRuleTypeCI_Field {
public:
    // Only aText is pmVar, as the handler writes the text to show into it; the field and
    // aDisplayText are inputs.
    TcRuleTypeCI_FieldGetText(TRuleType aRuleType, std::string_view aName)
        : TcRuleTypeCI_Field(aRuleType, aName,
                             THead{"procedure",
                                   "(aField: TField; var aText: string; aDisplayText: Boolean)",
                                   "",
                                   {btNone, btClass, btUnicodeString, btEnum},
                                   {pmByValue, pmVar, pmByValue},
                                   {"TField", "", ""}}) {}
};

class TcRuleTypeCI_FieldSetText : public TcRuleTypeCI_Field {
public:
    // The const parameter aText is recorded as pmByValue; pmVar is kept for parameters the handler
    // may change.
    TcRuleTypeCI_FieldSetText(TRuleType aRuleType, std::string_view aName)
        : TcRuleTypeCI_Field(aRuleType, aName,
                             THead{"procedure",
                                   "(aField: TField; const aText: string)",
                                   "",
                                   {btNone, btClass, btUnicodeString},
                                   {pmByValue, pmByValue},
                                   {"TField", ""}}) {}
};

//! Wizard steps and the other events registered with the method as written.
class TcRuleTypeCI_Raw : public TcHeadImplementation {
public:
    // aPrefix is the complete rule constant, not just its first letters. It is passed separately
    // because the names of the step events, such as OnBack, do not spell their constant wrStep.
    TcRuleTypeCI_Raw(TRuleType aRuleType, std::string_view aName, std::string_view aPrefix,
                     const THead& aHead)
        : TcHeadImplementation(aRuleType, aName, aHead), fPrefix(aPrefix) {}
    std::string GetInterface(std::string_view aMethod, std::string_view, TRulePriority aPriority, int,
                             TcRuleTypeContext, std::string_view) const override {
        return Format("RegisterHandlerWithPriority(%s, '%s', '%s', %s);",
                      {fPrefix, ConvertIdentifier(aMethod), aMethod, Priority(aPriority)});
    }

private:
    // An owned string, because the string list events pass a view of a temporary that is gone once
    // construction ends.
    std::string fPrefix;
};

class TcRuleTypeCI_Step : public TcRuleTypeCI_Raw {
public:
    // All step events share the rule type wrStep and differ only in name, so a search by rule type
    // cannot tell them apart; FindByName can.
    TcRuleTypeCI_Step(std::string_view aName)
        : TcRuleTypeCI_Raw(wrStep, aName, "wrStep",
                           THead{"procedure",
                                 "(var aNewFrame: TcFrameHandler)",
                                 "",
                                 {btNone, btClass},
                                 {pmVar},
                                 {"TcFrameHandler"}}) {
        fNeedsIdentifier = true;
    }
};

class TcRuleTypeCI_UpdateStep : public TcRuleTypeCI_Raw {
public:
    // The single var in the head covers both names, hence two pmVar entries.
    TcRuleTypeCI_UpdateStep(std::string_view aName)
        : TcRuleTypeCI_Raw(wrUpdateStep, aName, "wrUpdateStep",
                           THead{"procedure",
                                 "(var aState, aCacheState: Boolean)",
                                 "",
                                 {btNone, btEnum, btEnum},
                                 {pmVar, pmVar},
                                 {"", ""}}) {
        fNeedsIdentifier = true;
        // Ties these names to the wizard: FindByName returns them for rtcWizard only, and gives
        // nullptr for OnBackUpdate in another context.
        fContext = rtcWizard;
    }
};

class TcRuleTypeCI_StringListEvent : public TcRuleTypeCI_Raw {
public:
    TcRuleTypeCI_StringListEvent(TRuleType aRuleType, std::string_view aName)
        : TcRuleTypeCI_Raw(aRuleType, aName, "fr" + std::string(aName),
                           THead{"procedure",
                                 "(aParams: TStringList)",
                                 "",
                                 {btNone, btClass},
                                 {pmByValue},
                                 {"TStringList"}}) {}
    // Required whatever the context, although the registration line itself is built from the
    // method alone.
    bool NeedsIdentifier(TcRuleTypeContext) const override { return true; }
};

//! The event name: the rule type's name without its "r", "dr", "cr" or "fr".
std::string EventNameOf(TRuleType aRuleType) {
    // rAction has a prefix of one letter and the others passed here have two: frOnClose becomes
    // OnClose. The result is an owned copy, which the entry copies again into fName.
    const std::string_view n = RuleTypeName(aRuleType);
    return std::string(aRuleType == rAction ? n.substr(1) : n.substr(2));
}

} // namespace

TcRuleTypeCodeImplementation::TcRuleTypeCodeImplementation(TRuleType aRuleType, std::string_view aName)
    : fRuleType(aRuleType), fName(aName) {}

// Used for the head as well as the registration line, so both end up with the same procedure name.
// Changing the conversion in one place only would register a handler that the script does not
// contain.
std::string TcRuleTypeCodeImplementation::ConvertIdentifier(std::string_view aIdentifier) const {
    return ConvertToIdentifier(aIdentifier.empty() ? std::string_view(fName) : aIdentifier);
}

bool TcRuleTypeCodeImplementation::NeedsIdentifier(TcRuleTypeContext) const {
    return fNeedsIdentifier;
}

// Adding a rule type means adding an entry here; without one, Find raises an error for it. Place
// it with care, since the position settles ties between entries of equal rule type or name.
TcRuleTypeCodeImplementations::TcRuleTypeCodeImplementations() {
    auto add = [this](std::unique_ptr<TcRuleTypeCodeImplementation> aItem) {
        fItems.push_back(std::move(aItem));
    };
    add(std::make_unique<TcRuleTypeCI_Action>(rAction, "Action"));
    add(std::make_unique<TcRuleTypeCI_CloseQuery>(frOnCloseQuery, "OnCloseQuery"));
    for (TRuleType t :
         {frOnClose, frBeforeDatasetActivate, frAfterDatasetActivate, frOnFinalize, frBeforeViewDefInit})
        add(std::make_unique<TcRuleTypeCI_Notify>(t, EventNameOf(t)));
    for (TRuleType t :
         {drBeforeCancel,   drBeforeClose,   drBeforeDelete, drBeforeEdit,   drBeforeInsert, drBeforeOpen,
          drBeforePost,     drBeforeRefresh, drBeforeScroll, drCustomDelete, drCustomInsert, drCustomEdit,
          drOverrideDelete, drOnCalcFields,  drOnNewRecord,  drAfterCancel,  drAfterClose,   drAfterDelete,
          drAfterEdit,      drAfterInsert,   drAfterOpen,    drAfterPost,    drAfterRefresh, drAfterScroll})
        add(std::make_unique<TcRuleTypeCI_Dataset>(t, EventNameOf(t)));
    for (TRuleType t : {drOnDeleteError, drOnPostError, drOnEditError})
        add(std::make_unique<TcRuleTypeCI_DatasetError>(t, EventNameOf(t)));
    add(std::make_unique<TcRuleTypeCI_FilterRecord>(drOnFilterRecord, "OnFilterRecord"));
    for (TRuleType t :
         {crOnChange, crOnValidate, crOnDialogShow, crOnLookupAdd, crOnForeignKeyAdd, crOnForeignKeySearch})
        add(std::make_unique<TcRuleTypeCI_Field>(t, EventNameOf(t)));
    add(std::make_unique<TcRuleTypeCI_FieldGetText>(crOnGetText, "OnGetText"));
    add(std::make_unique<TcRuleTypeCI_FieldSetText>(crOnSetText, "OnSetText"));
    for (const char* n :
         {"OnActivate", "OnDeactivate", "OnAfterShow", "OnBack", "OnNext", "OnCancel", "OnClose"})
        add(std::make_unique<TcRuleTypeCI_Step>(n));
    for (const char* n : {"OnBackUpdate", "OnNextUpdate", "OnCancelUpdate", "OnCloseUpdate"})
        add(std::make_unique<TcRuleTypeCI_UpdateStep>(n));
    add(std::make_unique<TcRuleTypeCI_StringListEvent>(frOnLinkEvent, "OnLinkEvent"));
    add(std::make_unique<TcRuleTypeCI_StringListEvent>(frOnSubmitEvent, "OnSubmitEvent"));
}

// Several entries may share a rule type: wrStep gives the OnActivate entry, the first step added.
// The result is never null, as a miss raises an error, and the reference stays valid as long as
// the list does.
const TcRuleTypeCodeImplementation& TcRuleTypeCodeImplementations::Find(TRuleType aRuleType) const {
    for (const auto& i : fItems)
        if (i->RuleType() == aRuleType) return *i;
    RaiseInternalErrorFmt("TcRuleTypeCodeImplementations.Find", "Unable to find implementation for %s.",
                          {RuleTypeName(aRuleType)});
}

const TcRuleTypeCodeImplementation*
TcRuleTypeCodeImplementations::FindByName(std::string_view aName, TcRuleTypeContext aContext) const {
    // Later matches overwrite earlier ones. OnClose exists as a form event and as a step, both
    // without a context, so a search with rtcWizard ends with the step, while one with rtcDontCare
    // returns the form event at once.
    const TcRuleTypeCodeImplementation* fallback = nullptr;
    for (const auto& i : fItems) {
        if (!SameText(i->Name(), aName)) continue;
        if (i->Context() == aContext) return i.get();
        if (i->Context() == rtcDontCare) fallback = i.get();
    }
    return fallback;
}

const TcRuleTypeCodeImplementations& RuleTypeCodeImplementations() {
    // Built by the first caller, with the language making sure that concurrent first calls build
    // it once. Callers may keep references to its entries, because the list is const and lives
    // until the program ends.
    static const TcRuleTypeCodeImplementations list;
    return list;
}

} // namespace vor
