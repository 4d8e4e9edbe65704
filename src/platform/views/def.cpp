/*
 * Reads one block of the view-definition language into an attribute table and lets nested blocks
 * do the same. Parse pulls tokens until ParseToken reports the end of the block; a nested block is
 * made by a callback its owner registered and reads on from the same parser. On the closing token
 * Derive fills in defaults and Check reports problems, in that order. The root class adds an
 * instance number, defaults taken from its identifier and a script of handler registrations built
 * on first request.
 */
#include "platform/views/def.hpp"

#include "core/exceptions.hpp"

namespace vor {

namespace {
std::atomic<int> gViewDefInstanceCounter{0};
} // namespace

TcDef::TcDef(IViewSession* aCT, const TcViewAttributesDef& aAttributesDef)
    : fAttributes(aAttributesDef), fCT(aCT) {}

void TcDef::Parse(IViewParser& aParser) {
    // Set before the first token is read: a create-callback may parse its child itself, and the
    // flag keeps ParseToken from parsing that child a second time.
    fParsed = true;
    TViewTokenKind kind = tkOpenForm;
    std::string name, value;
    do {
        aParser.GetNextToken(kind, name, value);
    } while (!ParseToken(aParser, kind, value, name)); // names arrive upper-cased
}

bool TcDef::ParseToken(IViewParser& aParser, TViewTokenKind aToken, const std::string& aValue,
                       const std::string& aIdentifier) {
    if (aToken == tkProperty) {
        if (fAttributes.ParseToken(aParser, aIdentifier)) return false;
    } else {
        const int index = AttributesDef().IndexOf(aIdentifier);
        if (index >= 0 && AttributesDef().GetDef(index).IsDefinedAsSubDef()) {
            TOnCreateDef* create = fAttributes.AddData(index).CreateDefCallback();
            if (create && *create) {
                IViewDef* child = (*create)(aParser);
                // The dataset callback in form_defs.cpp returns a parsed child, the frame and page
                // callbacks an unparsed one; both kinds end up parsed exactly once.
                if (child && !child->Parsed()) child->Parse(aParser);
                return false;
            }
        } else if (AttributesDef().ClosedBy(aToken)) {
            // Derive goes first so that Check sees the defaults as well as the written values.
            Derive(aParser.CacheDB());
            Check(aParser);
            return true;
        }
    }
    // A rejected property also ends up here. Returning true stops the loop in Parse, so a block
    // that fails gets neither Derive nor Check.
    aParser.AddMessage("Unknown token: %s. (Value: %s).", {aIdentifier, aValue}, -1, vpmError);
    return true;
}

void TcDef::Check(IViewParser& aParser) {
    fAttributes.Check(aParser);
}

void TcDef::GetViewCodeScriptLines(TStringList&, TStringList&, TStringList&) {}

int TcDef::GetIntegerAttribute(int aIndex) const {
    const std::string& v = GetStringAttribute(aIndex);
    return v.empty() ? 0 : StrToInt(v);
}

int TcDef::AttributeAsInteger(std::string_view aIdentifier) const {
    return StrToInt(AttributeAsString(aIdentifier));
}

TStringList& TcDef::GetStringListAttribute(int aIndex) {
    TStringList* list = fAttributes.AddData(aIndex).StringList();
    if (!list) RaiseDeveloperErrorFmt("No Data for attribute %s.", {AttributesDef().GetDef(aIndex).Name()});
    return *list;
}

TcVariables& TcDef::GetVariablesAttribute(int aIndex) {
    TcVariables* vars = fAttributes.AddData(aIndex).Variables();
    if (!vars) RaiseDeveloperErrorFmt("No Data for attribute %s.", {AttributesDef().GetDef(aIndex).Name()});
    return *vars;
}

bool TcDef::IsCodeScriptMethod(std::string_view aIdentifier) const {
    const int i = AttributesDef().IndexOf(aIdentifier);
    if (i < 0 || !fAttributes.HasData(i)) return false;
    // The name may belong to an attribute of another kind, hence the checked cast; such an
    // attribute gives false.
    auto* m = dynamic_cast<const TcMethodAttributeData*>(&fAttributes.GetData(i));
    return m && m->fIsCodeScriptMethod;
}

void TcDef::AddMethodRegistrations(TStringList& aLines, std::string_view aIdentifier, TRulePriority aPriority,
                                   int aVersion, TcRuleTypeContext aContext, std::string_view aOwner) const {
    const TcViewAttributesDef& table = AttributesDef();
    for (int i : table.MethodIndexes()) {
        if (!fAttributes.HasData(i)) continue;
        // These casts are unchecked and rely on MethodIndexes listing method attributes alone.
        const auto& def = static_cast<const TcMethodAttributeDef&>(table.RawDef(i));
        const auto& m = static_cast<const TcMethodAttributeData&>(fAttributes.GetData(i));
        if (!m.fIsCodeScriptMethod) continue;
        aLines.Add(RuleTypeRegistrationLine(def.RuleType(), m.fValue, aIdentifier, aPriority, aVersion,
                                            aContext, aOwner));
    }
}

// Takes off one outer pair and tells whether it did: "((X))" becomes "(X)", "()" becomes empty,
// and a lone "(" is too short and stays as it is.
bool TcDef::StripParentheses(std::string& aText) {
    if (aText.size() >= 2 && aText.front() == '(' && aText.back() == ')') {
        aText = aText.substr(1, aText.size() - 2);
        return true;
    }
    return false;
}

// Also changes its argument: "(A)" gives false and leaves "A", while "A" gives true and stays.
// Empty text gives false too, so a caller has to look at the text to tell the two apart.
bool TcDef::HasPlainValue(std::string& aText) {
    if (aText.empty()) return false;
    return !StripParentheses(aText);
}

void TcDef::AddSetValueCallback(int aIndex, TCallbackAttribute aCallback) {
    if (auto* callbacks = fAttributes.AddData(aIndex).Callbacks()) callbacks->push_back(std::move(aCallback));
}

void TcDef::SetCreateDefCallback(int aIndex, TOnCreateDef aCallback) {
    if (auto* create = fAttributes.AddData(aIndex).CreateDefCallback()) *create = std::move(aCallback);
}

bool HoldsPermission(IViewSession* aCT, std::string_view aPermission) {
    if (!aCT) return false;
    // Tested before the expression is evaluated, so a malformed permission does not shut out a
    // super user.
    if (aCT->UserIsSuperUser()) return true;
    try {
        return aCT->UserHasPermission(aPermission);
    } catch (const EDeveloper&) {
        return false;
    }
}

int SearchDefinitionID(std::string_view aIdentifier, IViewCatalog& aCacheDB, IViewParser* aParser) {
    if (aIdentifier.empty()) return 0;
    const std::string identifier = UpperCase(aIdentifier);
    const int id = aCacheDB.FilterID(identifier);
    if (id == 0 && aParser)
        aParser->AddMessage("Search definition %s unknown.", {identifier}, -1, vpmWarning);
    return id;
}

int SearchOperatorID(std::string_view aIdentifier, IViewCatalog& aCacheDB, IViewParser* aParser) {
    if (aIdentifier.empty()) return 0;
    const int id = aCacheDB.FilterOperatorID(aIdentifier);
    if (id == 0 && aParser) aParser->AddMessage("Search operator %s unknown.", {aIdentifier}, -1, vpmWarning);
    return id;
}

const TcViewAttributesDef& TcRulesetDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{});
        t->Add<TcStringListAttributeDef>("Rulesets")
            .SetDescription(
                "Can be used to specify a custom RuleSet.\r\nDefault: RuleSet with identifier matching "
                "the identifier of the view.\r\nUse 'none' to disable the ruleset.")
            .SetAdvancedFeature();
        return t;
    }();
    return *table;
}

const TcViewAttributesDef& TcViewDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{tkClose});
        // Brings in Rulesets at index 0, so Identifier lands on 1 and Name on 2 as the constants
        // in def.hpp say; another order here would make the getters read the wrong attribute.
        t->Assign(TcRulesetDef::AttributesDefOf());
        t->Add<TcCallbackAttributeDef>("Identifier").SetRequired().SetHidden();
        t->Add<TcSimpleAttributeDef>("Name");
        return t;
    }();
    return *table;
}

TcViewDef::TcViewDef(IViewSession* aCT, IViewCatalog* aCacheDB, const TcViewAttributesDef& aAttributesDef)
    : TcRulesetDef(aCT, aAttributesDef), fInstanceID(++gViewDefInstanceCounter), fCacheDB(aCacheDB) {
    AddSetValueCallback(idxIdentifier, [](IViewParser&, std::string& aValue) { aValue = UpperCase(aValue); });
}

void TcViewDef::Derive(IViewCatalog* aCacheDB) {
    TcRulesetDef::Derive(aCacheDB);
    // A list the script filled is left alone, so writing 'none' there also keeps this default out.
    // With just the identifier ORDERS given, ruleset and name both become ORDERS.
    if (Rulesets().Empty()) Rulesets().Add(Identifier());
    if (Name().empty()) SetStringAttribute(idxName, Identifier());
}

const std::string& TcViewDef::ViewCodeScript() {
    // The flag, not the text, marks the work as done, since an empty script is a valid result. The
    // version is read on the first call, so SetVersion has to come before it.
    if (fViewCodeScriptFetched) return fViewCodeScript;
    fViewCodeScriptFetched = true;
    fViewCodeScript.clear();
    if (fVersion == 1 || fVersion == 2) return fViewCodeScript;
    TStringList handlers, datasetHandlers, declarations;
    GetViewCodeScriptLines(handlers, datasetHandlers, declarations);
    if (handlers.Empty() && datasetHandlers.Empty()) return fViewCodeScript;
    TStringList lines;
    lines.AddStrings(declarations);
    // One handler line H becomes an empty line, the procedure head, begin, H indented by two
    // spaces, and end;.
    auto addProcedure = [&](std::string_view aName, const TStringList& aBody) {
        lines.Add("");
        lines.Add(Format("procedure %s;", {aName}));
        lines.Add("begin");
        for (const auto& l : aBody)
            lines.Add("  " + l.Str);
        lines.Add("end;");
    };
    if (!handlers.Empty()) addProcedure("InternalRegisterHandlers", handlers);
    if (!datasetHandlers.Empty()) addProcedure("InternalRegisterDatasetHandlers", datasetHandlers);
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) fViewCodeScript += "\r\n";
        fViewCodeScript += lines[i];
    }
    return fViewCodeScript;
}

} // namespace vor
