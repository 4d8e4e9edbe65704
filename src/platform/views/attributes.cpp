/*
 * Turns the property lines a parser meets into checked, stored values, driven by a table of
 * attribute definitions. TcViewAttributes::ParseToken looks the name up in TcViewAttributesDef,
 * AddData finds or makes the holder, and the definition's SetValue reads from the parser, checks
 * the text and fills the holder. Several definitions cast the holder back to the class their own
 * CreateData made, so those two overrides must agree. Holders, aliases and the cached index lists
 * refer to definitions by position, so entries are appended and keep their index. With a parser at
 * hand a bad value becomes a message; without one the check raises.
 */
#include "platform/views/attributes.hpp"

#include <cstring>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"

namespace vor {

// Value holders.

void TcMethodAttributeData::SetValue(std::string aValue) {
    // The size test comes first so that front() and back() are not called on an empty string.
    // "(Foo)" is stored as "Foo" with the flag false, "Foo" is stored as it stands with the flag
    // true, and "()" gives an empty value with the flag false.
    if (aValue.size() >= 2 && aValue.front() == '(' && aValue.back() == ')') {
        fValue = aValue.substr(1, aValue.size() - 2);
        fIsCodeScriptMethod = false;
    } else {
        fValue = std::move(aValue);
        fIsCodeScriptMethod = true;
    }
}

// The base copies fValue directly and not through SetValue, so the flag has to be copied too: the
// parentheses it was derived from are no longer in the text. From a holder of another kind only
// the text is taken and the flag stays as it was.
void TcMethodAttributeData::Assign(const TcAttributeData& aData) {
    TcAttributeData::Assign(aData);
    if (auto* m = dynamic_cast<const TcMethodAttributeData*>(&aData))
        fIsCodeScriptMethod = m->fIsCodeScriptMethod;
}

// The list is copied only from a holder of the same kind; from another kind just fValue arrives.
// The other Assign overrides follow the same pattern.
void TcStringListAttributeData::Assign(const TcAttributeData& aData) {
    TcAttributeData::Assign(aData);
    if (auto* s = dynamic_cast<const TcStringListAttributeData*>(&aData)) fStringList.Assign(s->fStringList);
}

void TcVariablesAttributeData::Assign(const TcAttributeData& aData) {
    TcAttributeData::Assign(aData);
    if (auto* v = dynamic_cast<const TcVariablesAttributeData*>(&aData)) fVariables.Assign(v->fVariables);
}

// Callbacks of the source are appended to those already registered here, not put in their place,
// so assigning twice from one source makes each of its callbacks run twice.
void TcCallbackAttributeData::Assign(const TcAttributeData& aData) {
    TcAttributeData::Assign(aData);
    if (auto* c = dynamic_cast<const TcCallbackAttributeData*>(&aData))
        fOnSetValues.insert(fOnSetValues.end(), c->fOnSetValues.begin(), c->fOnSetValues.end());
}

// In contrast to the callbacks, which add up, the creator function is replaced, even by an empty
// one.
void TcSubDefAttributeDefData::Assign(const TcAttributeData& aData) {
    TcCallbackAttributeData::Assign(aData);
    if (auto* s = dynamic_cast<const TcSubDefAttributeDefData*>(&aData)) fOnCreateDef = s->fOnCreateDef;
}

// Copies the pointer and not the list, so both holders then write into the source's list, in place
// of the one AddData had set here. The list is not owned and must outlive both holders.
void TcFieldPropertiesAttributeData::Assign(const TcAttributeData& aData) {
    TcAttributeData::Assign(aData);
    if (auto* f = dynamic_cast<const TcFieldPropertiesAttributeData*>(&aData))
        fFieldProperties = f->fFieldProperties;
}

// The base definition.

TcSimpleAttributeDef::TcSimpleAttributeDef(std::string_view aName)
    : fName(aName), fIdentifier(UpperCase(aName)) {}

// Each subclass overrides this through VOR_ATTRIBUTE_CLONE; a subclass without it would be cut
// down to the class it inherits Clone from when a table is copied.
std::unique_ptr<TcSimpleAttributeDef> TcSimpleAttributeDef::Clone() const {
    return std::make_unique<TcSimpleAttributeDef>(*this);
}

// Passing the parser lets CheckValue record a problem as a message. The result is handed on as
// already checked, since a second check in AssignValue would run without a parser and raise
// instead.
void TcSimpleAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    AssignValue(aData, CheckValue(aParser.LastValue(), &aParser), true);
}

// With aChecked false the value is checked here without a parser, so an override that rejects it
// raises to the caller. This is the path for values set from code.
void TcSimpleAttributeDef::AssignValue(TcAttributeData& aData, std::string aValue, bool aChecked) const {
    if (aChecked)
        aData.SetValue(std::move(aValue));
    else
        aData.SetValue(CheckValue(aValue, nullptr));
}

std::string TcSimpleAttributeDef::CheckValue(const std::string& aValue, IViewParser*) const {
    return aValue;
}

// Judges by fValue alone: a missing holder and a holder with empty text both count as not given,
// and a default value does not satisfy a required attribute. A deprecated attribute is reported
// only when it has text.
void TcSimpleAttributeDef::Check(IViewParser& aParser, const TcAttributeData* aData) const {
    if (Has(saRequired) && (!aData || aData->fValue.empty()))
        aParser.AddMessage(fRequiredMessage, -1, fRequiredMessageType);
    if (Has(saDeprecated) && aData && !aData->fValue.empty())
        aParser.AddMessage(fDeprecatedMessage, -1, vpmDeprecated);
}

std::unique_ptr<TcAttributeData> TcSimpleAttributeDef::CreateData() const {
    return std::make_unique<TcAttributeData>();
}

namespace {
std::string HtmlLines(std::string_view aText) {
    return StringReplace(aText, "\r\n", "<br>");
}
} // namespace

// When suppressed, the base writes nothing at all, while overrides that call it still add their
// own lines. TcFieldPropertiesAttributeDef uses this to append the rules of its checking
// definition without a second heading.
void TcSimpleAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const {
    if (aSuppressNameAndDescription) return;
    aOutput << Format("<h3 class=\"unindent\">%s</h3>", {fName}) << "\n";
    aOutput << Format("<p>%s</p>", {HtmlLines(fDescription)}) << "\n";
    if (Has(saRequired)) aOutput << "<p>Required</p>\n";
    // An attribute that allows sub-properties gets both format lines; one that is purely a
    // sub-property gets only the dotted form.
    if (Has(saAllowSubProperty) || Has(saIsSubProperty)) {
        aOutput << "<p>Definition of a property of a subdefinition</p>\n";
        aOutput << Format("<p>Format: &lt;Identifier&gt;.%s = &lt;Value&gt;</p>", {fName}) << "\n";
    }
    if (Has(saAllowSubProperty))
        aOutput << Format("<p>Alternative format: %s = &lt;Identifier&gt; = &lt;Value&gt;</p>", {fName})
                << "\n";
    if (!fDefaultValue.empty()) aOutput << Format("<p>DefaultValue: %s</p>", {fDefaultValue}) << "\n";
}

TcSimpleAttributeDef& TcSimpleAttributeDef::SetRequired(std::string_view aMessage) {
    fOptions.set(saRequired);
    // The message is formatted now, with the name filled in for %s, so Check can pass it on
    // unchanged. An empty argument selects the standard text.
    fRequiredMessage = Format(aMessage.empty() ? std::string_view("%s is required.") : aMessage, {fName});
    fRequiredMessageType = vpmError;
    return *this;
}

TcSimpleAttributeDef& TcSimpleAttributeDef::SetDeprecated(std::string_view aMessage) {
    fOptions.set(saDeprecated);
    fDeprecatedMessage = Format(aMessage.empty() ? std::string_view("%s is deprecated.") : aMessage, {fName});
    return *this;
}

TcSimpleAttributeDef& TcSimpleAttributeDef::SetDescription(std::string_view aDescription) {
    fDescription = aDescription;
    return *this;
}

TcSimpleAttributeDef& TcSimpleAttributeDef::SetDefault(std::string_view aValue) {
    fDefaultValue = aValue;
    return *this;
}

TcSimpleAttributeDef& TcSimpleAttributeDef::SetInternal() {
    fOptions.set(saInternal);
    return *this;
}
TcSimpleAttributeDef& TcSimpleAttributeDef::SetDisabled() {
    fOptions.set(saDisabled);
    return *this;
}
TcSimpleAttributeDef& TcSimpleAttributeDef::SetHidden() {
    fOptions.set(saHidden);
    return *this;
}
TcSimpleAttributeDef& TcSimpleAttributeDef::SetAdvancedFeature() {
    fOptions.set(saAdvancedFeature);
    return *this;
}
TcSimpleAttributeDef& TcSimpleAttributeDef::SetAllowSubProperty() {
    fOptions.set(saAllowSubProperty);
    return *this;
}
TcSimpleAttributeDef& TcSimpleAttributeDef::SetIsSubProperty() {
    // The test keeps a second call from prefixing twice. Only the identifier changes, for example
    // WIDTH to SUB_WIDTH, while the name shown in messages and help stays as written. Call this
    // before the definition enters a table, because the table hashes the identifier on insertion.
    if (!Has(saIsSubProperty)) fIdentifier = "SUB_" + fIdentifier;
    fOptions.set(saIsSubProperty);
    return *this;
}

// Subclasses.

std::string TcUppercasedAttributeDef::CheckValue(const std::string& aValue, IViewParser*) const {
    return UpperCase(aValue);
}

// A valid number is kept as the text that was written, not normalised. With a parser, a bad one is
// reported and becomes an empty string; the holder still exists then, so Get returns that empty
// string and not the default.
std::string TcIntegerAttributeDef::CheckValue(const std::string& aValue, IViewParser* aParser) const {
    int32_t n;
    if (TryStrToInt(aValue, n)) return aValue;
    if (!aParser) RaiseUserErrorFmt("Invalid value for %s: %s.", {fName, aValue});
    aParser->AddMessage("Invalid value for %s: %s.", {fName, aValue}, -1, vpmError);
    return {};
}

void TcIntegerAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcSimpleAttributeDef::GetHelpText(aOutput, aSuppress);
    aOutput << "<p>Property must be an integer value.</p>\n";
}

std::unique_ptr<TcAttributeData> TcMethodAttributeDef::CreateData() const {
    return std::make_unique<TcMethodAttributeData>();
}

void TcMethodAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcSimpleAttributeDef::GetHelpText(aOutput, aSuppress);
    aOutput << Format("<p>Value is method of type: %s</p>", {RuleTypeProcedureHead(fRuleType, "", 5)})
            << "\n";
}

// The text comes from the parser's multi-line reader instead of LastValue, then goes through the
// same check and store as a single-line value.
void TcMultiLine_EnterSeparatedAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    std::string value;
    aParser.GetMultiLine_EnterSeparated(fCommentType, value);
    AssignValue(aData, CheckValue(value, &aParser), true);
}

void TcMultiLine_EnterSeparatedAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcSimpleAttributeDef::GetHelpText(aOutput, aSuppress);
    aOutput << "<p>Value can be multi-lined.<p>\n";
}

void TcMultiLine_SpaceSeparatedAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    std::string value;
    aParser.GetMultiLine_SpaceSeparated(ctAll, value);
    AssignValue(aData, CheckValue(value, &aParser), true);
}

void TcMultiLine_SpaceSeparatedAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcSimpleAttributeDef::GetHelpText(aOutput, aSuppress);
    aOutput << "<p>Value can be multi-lined.<p>\n";
}

// Fills the holder's list directly: fValue stays untouched and CheckValue is not called. The cast
// relies on CreateData below having made the holder.
void TcMultiLine_StringListAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    aParser.GetMultiLine_Stringlist(static_cast<TcStringListAttributeData&>(aData).fStringList, fSeparator,
                                    ctAll);
}

std::unique_ptr<TcAttributeData> TcMultiLine_StringListAttributeDef::CreateData() const {
    return std::make_unique<TcStringListAttributeData>();
}

void TcMultiLine_StringListAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcSimpleAttributeDef::GetHelpText(aOutput, aSuppress);
    aOutput << "<p>Value can contain multiple items, separated by a comma.</p>\n";
}

// Each line adds one item. AddData returns the existing holder for a repeated attribute, so
// several lines build up one list.
void TcStringListAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    static_cast<TcStringListAttributeData&>(aData).fStringList.Add(aParser.LastValue());
}

std::unique_ptr<TcAttributeData> TcStringListAttributeDef::CreateData() const {
    return std::make_unique<TcStringListAttributeData>();
}

std::string TcListAttributeDef::CheckValue(const std::string& aValue, IViewParser* aParser) const {
    return CheckListValue(aValue, aParser, fName);
}

// Accepts any letter case and returns the upper-cased member of the valid set, with aliases mapped
// to the member they stand for. TcListAttributeDef::CheckValue passes its own name; another caller
// can have a different name appear in the messages.
std::string TcListAttributeDef::CheckListValue(const std::string& aValue, IViewParser* aParser,
                                               std::string_view aName) const {
    // An empty value passes unchecked, even when the valid set itself is unusable.
    if (aValue.empty()) return aValue;
    const std::string upper = UpperCase(aValue);
    // Aliases come in complete rounds parallel to the valid set, so their number must be a
    // multiple of its size; no aliases at all is fine. Testing for an empty set first also avoids
    // a remainder by zero here and below.
    if (fValidSet.empty() || fValidAliases.size() % fValidSet.size() != 0)
        RaiseInternalErrorFmt("TcViewParser.CheckValue", "Invalid number of Aliases for %s", {aValue});
    for (const std::string& v : fValidSet)
        if (upper == v) return upper;
    // The remainder finds the member an alias belongs to. With the set Y, N and the aliases YES,
    // NO, the text "no" matches alias 1, and 1 % 2 = 1 yields "N". A third and fourth alias would
    // map to Y and N again.
    for (size_t i = 0; i < fValidAliases.size(); ++i)
        if (upper == fValidAliases[i]) return fValidSet[i % fValidSet.size()];
    // Without a parser there is nowhere to record the problem, so it raises. With one, the message
    // is added and the rejected text is still returned, upper-cased, for storing.
    if (!aParser) RaiseDeveloperErrorFmt("Invalid value %s for property %s.", {aValue, aName});
    aParser->AddMessage("Invalid value %s for property %s.", {aValue, aName}, -1, vpmError);
    return upper;
}

void TcListAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcSimpleAttributeDef::GetHelpText(aOutput, aSuppress);
    TStringList items;
    for (size_t i = 0; i < fValidSet.size(); ++i) {
        std::string item = fValidSet[i];
        // Steps through the aliases by the size of the set to collect those of member i: Y, N with
        // YES, NO gives "Y/YES" and "N/NO".
        for (size_t a = i; a < fValidAliases.size(); a += fValidSet.size())
            item += "/" + fValidAliases[a];
        items.Add(item);
    }
    std::string text;
    for (int i = 0; i < items.Count(); ++i) {
        // The last separator is " or ", the earlier ones are commas, as in "A, B or C"; a single
        // item gets none.
        if (i > 0) text += i == items.Count() - 1 ? " or " : ", ";
        text += items[i];
    }
    aOutput << Format("<p>Valid values: %s</p>", {text}) << "\n";
}

void TcYNPermissionAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    TcSimpleAttributeDef::SetValue(aData, aParser);
    std::string result;
    aParser.YesNoValueOrCheckPermission(aData.fValue, result);
    aData.SetValue(result);
}

// The permission form needs the parser to resolve it. Without one, only the plain list of Y, N,
// YES and NO is accepted and anything else that is not empty raises.
std::string TcYNPermissionAttributeDef::CheckValue(const std::string& aValue, IViewParser* aParser) const {
    if (!aParser) return TcListAttributeDef::CheckValue(aValue, nullptr);
    std::string result;
    aParser->YesNoValueOrCheckPermission(aValue, result);
    return result;
}

void TcYNPermissionAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcListAttributeDef::GetHelpText(aOutput, aSuppress);
    aOutput << "Alternative valid value: PERMISSION. If the user has the permission, the value will be YES\n";
}

// Each line adds one variable from its "name=value" text to the holder's set; fValue is not used.
void TcVariablesAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    static_cast<TcVariablesAttributeData&>(aData).fVariables.AddNameIsValue(aParser.LastValue());
}

std::unique_ptr<TcAttributeData> TcVariablesAttributeDef::CreateData() const {
    return std::make_unique<TcVariablesAttributeData>();
}

void TcVariablesAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcSimpleAttributeDef::GetHelpText(aOutput, aSuppress);
    aOutput << Format("<p>Format: %s = &lt;variable name&gt; = &lt;variable value&gt;</p>", {fName}) << "\n";
    aOutput << Format("<p>E.g. %s = KeyValue=1234</p>", {fName}) << "\n";
}

void TcCallbackAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    std::string value = aParser.LastValue();
    // The callbacks may add more; run the ones registered when the value
    // arrived, each from a copy, since adding may move the list.
    const auto& callbacks = static_cast<TcCallbackAttributeData&>(aData).fOnSetValues;
    // The count is fixed before the loop, so a callback registered by another callback does not
    // run for this value, only for later ones.
    const size_t count = callbacks.size();
    for (size_t i = 0; i < count; ++i) {
        // All callbacks share one value string by reference, so each sees what the ones before it
        // made of the text.
        const TCallbackAttribute cb = callbacks[i];
        cb(aParser, value);
    }
    // Stored as not yet checked, so the check runs on the text the callbacks left, not on the text
    // from the parser. It runs without a parser, so an override of CheckValue that rejects the
    // text would raise here.
    AssignValue(aData, std::move(value), false);
}

std::unique_ptr<TcAttributeData> TcCallbackAttributeDef::CreateData() const {
    return std::make_unique<TcCallbackAttributeData>();
}

std::unique_ptr<TcAttributeData> TcSubDefAttributeDef::CreateData() const {
    return std::make_unique<TcSubDefAttributeDefData>();
}

// Does not call the base, so the suppress argument has no effect and no lines about required or
// default values appear.
void TcSubDefAttributeDef::GetHelpText(std::ostream& aOutput, bool) const {
    aOutput << Format("<h2>%s</h2>", {fName}) << "\n";
    aOutput << Format("<p>%s</p>", {HtmlLines(fDescription)}) << "\n";
    // front() needs at least one opening token, hence the test for an empty list; a definition
    // given only as a property has no tag to show.
    if (fType != sdaProperty && fAttributesDef && !fAttributesDef->OpenTokens().empty())
        aOutput << Format("<p>Defintion tag: %s</p>",
                          {ViewTokenKeyword(fAttributesDef->OpenTokens().front())})
                << "\n";
    if (fType == sdaProperty) aOutput << "<p>Definition uses a one-line shorthand notation.\n";
    if (fType == sdaBoth)
        aOutput << "<p>Definition can also be specified using a one-line shorthand notation.\n";
}

// Written out because the unique_ptr member cannot be copied, and Clone relies on this
// constructor. The checking definition is cloned, so each copy owns its own.
TcFieldPropertiesAttributeDef::TcFieldPropertiesAttributeDef(const TcFieldPropertiesAttributeDef& aOther)
    : TcSimpleAttributeDef(aOther), fValueType(aOther.fValueType),
      fValueCheckingDef(aOther.fValueCheckingDef ? aOther.fValueCheckingDef->Clone() : nullptr) {}

TcFieldPropertiesAttributeDef&
TcFieldPropertiesAttributeDef::SetValueCheckingDef(std::unique_ptr<TcSimpleAttributeDef> aDef) {
    // Takes ownership and drops an earlier checking definition; passing null turns the check off.
    fValueCheckingDef = std::move(aDef);
    return *this;
}

// Splits the line at "=" into a field and its value: "AMOUNT=12" is written to the shared list
// under this attribute's name, with field AMOUNT and value 12. The holder's own fValue is not set.
void TcFieldPropertiesAttributeDef::SetValue(TcAttributeData& aData, IViewParser& aParser) const {
    std::string field, value;
    SplitString(aParser.LastValue(), "=", field, value);
    if (fValueType == vtMultiLine_EnterSeparated && aParser.MultiLine())
        aParser.GetMultiLine_EnterSeparated(ctAll, value);
    if (fValueCheckingDef) value = fValueCheckingDef->CheckValue(value, &aParser);
    auto& data = static_cast<TcFieldPropertiesAttributeData&>(aData);
    // The list is given to the holder when AddData creates it. If none had been set on the
    // container by then, the value is checked but written nowhere.
    if (data.fFieldProperties) data.fFieldProperties->WriteString(fName, field, value);
}

std::unique_ptr<TcAttributeData> TcFieldPropertiesAttributeDef::CreateData() const {
    return std::make_unique<TcFieldPropertiesAttributeData>();
}

void TcFieldPropertiesAttributeDef::GetHelpText(std::ostream& aOutput, bool aSuppress) const {
    TcSimpleAttributeDef::GetHelpText(aOutput, aSuppress);
    if (fValueCheckingDef) fValueCheckingDef->GetHelpText(aOutput, true);
}

// The table.

void TcViewAttributesDef::DoAdd(std::unique_ptr<TcSimpleAttributeDef> aDef) {
    // Taken before the push, so it is the position the new entry will get.
    const int index = Count();
    // The duplicate test comes before any change, so a raised error leaves the table as it was. It
    // ignores letter case.
    if (RawIndexOf(aDef->Identifier()) >= 0)
        RaiseInternalErrorFmt("TcViewAttributesDef.Add", "Attribute %s already defined.",
                              {aDef->Identifier()});
    fAttributesDef.push_back(std::move(aDef));
    // Keeps at least half of the slots empty, which ends every probe. The first entry creates 16
    // slots; the ninth finds 16 < 18 and doubles them to 32. The rebuild places all entries, the
    // new one included, because a slot depends on the table size.
    if (fSlots.size() < 2 * fAttributesDef.size()) {
        std::vector<TSlot>(std::max<size_t>(16, fSlots.size() * 2)).swap(fSlots);
        for (int i = 0; i < Count(); ++i)
            Place(i, TcIdentifierHash()(fAttributesDef[static_cast<size_t>(i)]->Identifier()));
    } else {
        Place(index, TcIdentifierHash()(fAttributesDef.back()->Identifier()));
    }
}

// Starts at the slot given by the low bits of the hash and moves on until one is free, wrapping at
// the end: in 16 slots, a taken slot 15 is followed by slot 0. The mask works only because the
// size is a power of two.
void TcViewAttributesDef::Place(int aIndex, size_t aHash) {
    const size_t mask = fSlots.size() - 1;
    for (size_t i = aHash & mask;; i = (i + 1) & mask)
        if (fSlots[i].Entry == 0) {
            // The upper half of the hash is kept so that a search can reject most other entries
            // without comparing text. The index is stored plus one because zero marks a free slot.
            fSlots[i] = {static_cast<uint32_t>(aHash >> 32), aIndex + 1};
            return;
        }
}

TcSimpleAttributeDef& TcViewAttributesDef::AddAlias(std::string_view aName, std::string_view aTargetName,
                                                    bool aSubProperty) {
    // The target must already be in the table, and a sub-property alias looks for its target under
    // the prefixed identifier too.
    const std::string target = (aSubProperty ? "SUB_" : "") + UpperCase(aTargetName);
    const int targetIndex = RawIndexOf(target);
    if (targetIndex < 0) RaiseDeveloperErrorFmt("Attribute %s not defined.", {aTargetName});
    auto def = std::make_unique<TcSimpleAttributeDef>(aName);
    // Has to happen before DoAdd, which hashes the identifier.
    if (aSubProperty) def->SetIsSubProperty();
    def->fOptions.set(TcSimpleAttributeDef::saIsAlias);
    def->fTargetIndex = targetIndex;
    TcSimpleAttributeDef& ref = *def;
    DoAdd(std::move(def));
    return ref;
}

void TcViewAttributesDef::Assign(const TcViewAttributesDef& aOther) {
    const int offset = Count();
    for (const auto& def : aOther.fAttributesDef) {
        auto copy = def->Clone();
        // Target indexes are relative to the source table, so they move by the number of entries
        // already here: with 10 entries present, an alias to index 3 must point to 13.
        if (copy->fTargetIndex >= 0) copy->fTargetIndex += offset;
        DoAdd(std::move(copy));
    }
}

// The number in each name is the index the entry receives: padding a table of 5 to 8 adds
// AppendedDef5, AppendedDef6 and AppendedDef7. A table already long enough is left alone. Being
// internal, the entries are refused by ParseToken.
void TcViewAttributesDef::PadAttributesDef(int aIndex) {
    while (Count() < aIndex)
        Add<TcSimpleAttributeDef>("AppendedDef" + IntToStr(Count())).SetInternal();
}

bool TcViewAttributesDef::OpenendBy(TViewTokenKind aToken) const {
    for (TViewTokenKind k : fOpenTokens)
        if (k == aToken) return true;
    return false;
}

bool TcViewAttributesDef::ClosedBy(TViewTokenKind aToken) const {
    for (TViewTokenKind k : fCloseTokens)
        if (k == aToken) return true;
    return false;
}

// Follows an alias one step. An index outside the table throws from at() in RawDef.
const TcSimpleAttributeDef& TcViewAttributesDef::GetDef(int aIndex) const {
    const TcSimpleAttributeDef& def = RawDef(aIndex);
    return def.fTargetIndex >= 0 ? RawDef(def.fTargetIndex) : def;
}

// Yields an alias itself, not its target. Do not change the identifier through this reference,
// since the slots are not rehashed, and set options before CheckedIndexes is first called, since
// its result is cached.
TcSimpleAttributeDef& TcViewAttributesDef::MutableDef(std::string_view aIdentifier) {
    const int i = RawIndexOf(aIdentifier);
    if (i < 0) RaiseDeveloperErrorFmt("Attribute %s not defined.", {aIdentifier});
    return *fAttributesDef[static_cast<size_t>(i)];
}

const TcSimpleAttributeDef& TcViewAttributesDef::GetDef(std::string_view aIdentifier) const {
    const int i = IndexOf(aIdentifier);
    if (i < 0) RaiseDeveloperErrorFmt("Attribute %s not defined.", {aIdentifier});
    return RawDef(i);
}

int TcViewAttributesDef::RawIndexOf(std::string_view aIdentifier) const {
    // An empty table has no slots, and the mask computed below would be meaningless.
    if (fSlots.empty()) return -1;
    const size_t hash = TcIdentifierHash()(aIdentifier);
    const uint32_t high = static_cast<uint32_t>(hash >> 32);
    const size_t mask = fSlots.size() - 1;
    // Follows the same probe path as Place. Entries are not removed, so reaching an empty slot
    // proves that the identifier is absent.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& slot = fSlots[i];
        if (slot.Entry == 0) return -1;
        // Equal hash halves only make a match likely; the text comparison decides.
        if (slot.Hash == high &&
            SameText(fAttributesDef[static_cast<size_t>(slot.Entry - 1)]->Identifier(), aIdentifier))
            return slot.Entry - 1;
    }
}

int TcViewAttributesDef::IndexOf(std::string_view aIdentifier) const {
    const int i = RawIndexOf(aIdentifier);
    if (i < 0) return -1;
    const int target = RawDef(i).fTargetIndex;
    return target >= 0 ? target : i;
}

// The values.

TcViewAttributes::TcViewAttributes(const TcViewAttributesDef& aDefs) : fDefs(&aDefs) {}

// A linear search over the holders made so far. It compares target indexes, so callers must
// resolve an alias first.
TcAttributeData* TcViewAttributes::Find(int aTarget) const noexcept {
    for (const auto& [index, data] : fData)
        if (index == aTarget) return data.get();
    return nullptr;
}

// Raises for an unknown name before Get can use the -1 that IndexOf would return, and hands the
// identifier back so that the call can be nested.
std::string_view TcViewAttributes::Checked(std::string_view aIdentifier) const {
    if (fDefs->IndexOf(aIdentifier) < 0) RaiseDeveloperErrorFmt("Attribute %s not defined.", {aIdentifier});
    return aIdentifier;
}

int TcViewAttributes::Target(int aIndex) const {
    const int target = fDefs->RawDef(aIndex).TargetIndex();
    return target >= 0 ? target : aIndex;
}

// A holder with empty text wins over the default, which applies only when there is no holder. The
// reference points into the holder or the definition and changes with it.
const std::string& TcViewAttributes::Get(int aIndex) const {
    const int t = Target(aIndex);
    const TcAttributeData* data = Find(t);
    return data ? data->fValue : fDefs->RawDef(t).DefaultValue();
}

bool TcViewAttributes::HasData(int aIndex) const {
    return Find(Target(aIndex)) != nullptr;
}

bool TcViewAttributes::HasData(std::string_view aIdentifier) const {
    const int i = fDefs->IndexOf(aIdentifier);
    return i >= 0 && HasData(i);
}

TcAttributeData& TcViewAttributes::GetData(int aIndex) const {
    const int t = Target(aIndex);
    TcAttributeData* data = Find(t);
    if (!data) RaiseDeveloperErrorFmt("No Data for attribute %s.", {fDefs->RawDef(t).Name()});
    return *data;
}

// Returns the existing holder or makes one, so repeated lines for an attribute, or for its alias,
// reach the same holder. The reference stays valid when fData grows, because the holders are
// allocated separately.
TcAttributeData& TcViewAttributes::AddData(int aIndex) {
    const int t = Target(aIndex);
    if (TcAttributeData* data = Find(t)) return *data;
    if (t < 0 || t >= fDefs->Count()) RaiseListIndexOutOfBounds();
    auto data = fDefs->RawDef(t).CreateData();
    // Does nothing for most holders; a field-properties holder remembers the list. It is set once,
    // at creation, so the container must know its list before the first such attribute is parsed.
    data->SetFieldProperties(fFieldProperties);
    // A definition holds a few values; one allocation serves the usual count.
    if (fData.empty()) fData.reserve(16);
    fData.emplace_back(t, std::move(data));
    return *fData.back().second;
}

// The value is checked without a parser, so an invalid one raises. The parser overload below
// records messages through the definition's SetValue instead.
void TcViewAttributes::Set_(int aIndex, const std::string& aValue) {
    TcAttributeData& data = AddData(aIndex);
    fDefs->GetDef(aIndex).AssignValue(data, aValue, false);
}

void TcViewAttributes::Set_(int aIndex, IViewParser& aParser) {
    TcAttributeData& data = AddData(aIndex);
    fDefs->GetDef(aIndex).SetValue(data, aParser);
}

// Returns true when the line was stored as an attribute and false when the name is unknown, not
// allowed in this form, internal or disabled. A sub-property line gets a second attempt: if WIDTH
// is missing or does not accept sub-properties, SUB_WIDTH is tried.
bool TcViewAttributes::ParseToken(IViewParser& aParser, const std::string& aIdentifier) {
    const bool sub = aParser.LastValueIsSubProperty();
    // A sub-property line (field.property) may name a "SUB_" attribute; the
    // prefixed name is built in a buffer on the stack for usual lengths.
    constexpr std::string_view kSub = "SUB_";
    // The buffer and longName live outside the loop because name still refers to them in the
    // second attempt.
    char buffer[128];
    std::string longName;
    std::string_view name = aIdentifier;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int raw = fDefs->RawIndexOf(name);
        if (raw >= 0) {
            // The options are those of the alias's target, since GetDef follows it; Set_ resolves
            // the raw index in the same way.
            const TcSimpleAttributeDef& def = fDefs->GetDef(raw);
            if (def.IsDefinedAsProperty() && (!sub || def.Has(TcSimpleAttributeDef::saAllowSubProperty) ||
                                              def.Has(TcSimpleAttributeDef::saIsSubProperty))) {
                // Ends the search at once, without trying the prefixed name.
                if (def.Has(TcSimpleAttributeDef::saInternal) || def.Has(TcSimpleAttributeDef::saDisabled))
                    return false;
                Set_(raw, aParser);
                return true;
            }
        }
        // Only a sub-property line without the prefix has another name to try.
        if (!sub || StartsText(kSub, name)) break;
        // With the four characters of the prefix, names of up to 124 characters fit in the buffer;
        // longer ones use the string.
        if (kSub.size() + name.size() <= sizeof buffer) {
            std::memcpy(buffer, kSub.data(), kSub.size());
            std::memcpy(buffer + kSub.size(), name.data(), name.size());
            name = std::string_view(buffer, kSub.size() + name.size());
        } else {
            longName = std::string(kSub) + std::string(name);
            name = longName;
        }
    }
    return false;
}

// Matches attributes by identifier, so the two containers may use different tables. Attributes
// without a holder in the source are skipped and keep what they have here, and aliases are skipped
// because their target is handled itself.
void TcViewAttributes::Assign(const TcViewAttributes& aOther) {
    for (int i = 0; i < fDefs->Count(); ++i) {
        if (fDefs->RawDef(i).TargetIndex() >= 0) continue;
        const int other = aOther.fDefs->IndexOf(fDefs->RawDef(i).Identifier());
        if (other < 0 || !aOther.HasData(other)) continue;
        AddData(i).Assign(aOther.GetData(other));
    }
}

void TcViewAttributes::Check(IViewParser& aParser) const {
    // These indexes exclude aliases, so Find can use them directly. It gives null for an attribute
    // without a holder, which is how a missing required one is noticed.
    for (int i : fDefs->CheckedIndexes())
        fDefs->RawDef(i).Check(aParser, Find(i));
}

const std::vector<int>& TcViewAttributesDef::MethodIndexes() const {
    // Computed once, on the first call, even when several threads ask at the same time. Entries
    // added later would not appear, so the table must be complete by then.
    std::call_once(fMethodsOnce, [this] {
        for (int i = 0; i < Count(); ++i)
            if (dynamic_cast<const TcMethodAttributeDef*>(&RawDef(i))) fMethodIndexes.push_back(i);
    });
    return fMethodIndexes;
}

const std::vector<int>& TcViewAttributesDef::CheckedIndexes() const {
    // The options are read on the first call only, so marking an attribute required or deprecated
    // afterwards has no effect on Check.
    std::call_once(fCheckedOnce, [this] {
        for (int i = 0; i < Count(); ++i) {
            const TcSimpleAttributeDef& d = RawDef(i);
            if (d.TargetIndex() < 0 &&
                (d.Has(TcSimpleAttributeDef::saRequired) || d.Has(TcSimpleAttributeDef::saDeprecated)))
                fCheckedIndexes.push_back(i);
        }
    });
    return fCheckedIndexes;
}

} // namespace vor
