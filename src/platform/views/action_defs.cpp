/*
 * Turns the script text of actions, action groups and options into definition objects and keeps
 * the lists a frame or menu works with. Each definition class has one shared attribute table, and
 * its values are set and read by position in that table. The one-line forms are split at commas
 * and stored at those positions, after which `Derive` fills in values that depend on the type and
 * `Check` reports what is still inconsistent. The list classes own their entries and drop those
 * that do not apply: actions by permission, groups by whether a remaining action names them.
 */
#include "platform/views/action_defs.hpp"

#include <algorithm>
#include <set>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"

namespace vor {

namespace {

using A = TcSimpleAttributeDef;

//! The items of a one-line definition, split at "," (quotes allowed) and trimmed.
TStringList SplitParams(const std::string& aParams) {
    // Trimming follows the split, so blanks around the commas do not reach the stored values. That
    // matters for types and identifiers, which are later compared exactly.
    TStringList items = DelimitedTextToStringList(aParams, ',');
    for (int i = 0; i < items.Count(); ++i)
        items.Put(i, Trim(items[i]));
    return items;
}

bool IsOneOf(const std::string& aValue, std::initializer_list<std::string_view> aValues) {
    return std::find(aValues.begin(), aValues.end(), aValue) != aValues.end();
}

} // namespace

const TcViewAttributesDef& TcActionDef::AttributesDefOf() {
    // Built once, on the first call, and shared by every action; the returned reference stays
    // valid until the program ends. The `Add` calls follow the order of the `idx` constants in the
    // header, through which the getters read, so a new attribute needs its constant at the same
    // place.
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenAction},
                                                       std::vector<TViewTokenKind>{tkClose});
        // The two lists are matched by position: the eleventh alias, MODALFORM, stands for the
        // eleventh type, FORM_MODAL. A type inserted in one list only would shift every alias
        // after it.
        t->Add<TcListAttributeDef>(
             "Type",
             std::vector<std::string>{"ACTION", "FORM", "STATUSVIEW", "WIZARD", "REPORT", "REPORT_LINKED",
                                      "MEMO", "INDICATOR", "PROCESS", "SEPARATOR", "FORM_MODAL",
                                      "WIZARD_MODAL", "LOOKUPFORM", "RESUMEWORKFLOW"},
             // Aliases are given per position of the valid set; only two
             // positions have one, the others repeat their own word.
             std::vector<std::string>{"ACTION", "FORM", "STATUSVIEW", "WIZARD", "REPORT", "REPORT_LINKED",
                                      "MEMO", "INDICATOR", "PROCESS", "SEPARATOR", "MODALFORM", "MODALWIZARD",
                                      "LOOKUPFORM", "RESUMEWORKFLOW"})
            .SetRequired("Action.%s required.")
            .SetDescription("What the action does.");
        t->Add<TcMethodAttributeDef>("Identifier", rAction)
            .SetRequired("Action.%s required.")
            .SetDescription("For ACTION and INDICATOR the script procedure run, for the view types the "
                            "identifier of the view.");
        t->Add<TcUppercasedAttributeDef>("Group").SetDescription("Identifier of the action group.");
        t->Add<A>("Caption").SetDescription("Caption in menus and buttons.");
        t->Add<TcMultiLine_EnterSeparatedAttributeDef>("HelpText", ctAll);
        // `ReadOnlyIsDefaultValue` tells a missing value from a written N, so the default here
        // does not settle the question for the opener.
        t->Add<TcYNAttributeDef>("ReadOnly").SetDefault("N").SetDescription("Open the view read-only.");
        t->Add<TcYNAttributeDef>("GridAction")
            .SetDefault("N")
            .SetDescription("The action of the frame's grid.");
        // Unlike the other yes/no attributes of an action, this one is on unless the script turns
        // it off.
        t->Add<TcYNAttributeDef>("Refresh").SetDefault("Y").SetDescription("Refresh after the action.");
        t->Add<A>("Shortcut").SetDescription("Keyboard shortcut.");
        t->Add<TcUppercasedAttributeDef>("Permission").SetDescription("Permission needed to see the action.");
        t->Add<A>("LinkField").SetDescription("Field whose value is passed as the primary key.");
        t->Add<A>("DetailLinkField").SetDeprecated();
        t->Add<TcYNAttributeDef>("LockKeyValue")
            .SetDefault("N")
            .SetDescription("Lock the view and key value the action opens (FORM and WIZARD types only).");
        t->Add<A>("Icon").SetDescription("Icon in menus.");
        t->Add<TcVariablesAttributeDef>("Variable")
            .SetDescription("Variables passed to the opened view (Variable = name = value).");
        t->Add<TcYNAttributeDef>("LogExecute").SetDefault("N").SetDescription("Log each execution.");
        return t;
    }();
    return *table;
}

TcActionDef::TcActionDef(IViewSession* aCT, int aViewVersion)
    : TcDef(aCT, AttributesDefOf()), fViewVersion(aViewVersion) {}

// The items do not come in attribute order: the group precedes the identifier here but follows it
// in the table, hence the separate assignments. "form, none, orders, Orders" gives Type FORM, an
// empty Group, Identifier ORDERS and Caption "Orders". Fewer than four items raise a developer
// error, and items after the fifth are ignored.
std::unique_ptr<TcActionDef> TcActionDef::CreateAction(IViewSession* aCT, const std::string& aParams,
                                                       int aViewVersion) {
    const TStringList items = SplitParams(aParams);
    if (items.Count() < 4) RaiseDeveloperErrorFmt("Invalid number of params for action %s.", {aParams});
    auto action = std::make_unique<TcActionDef>(aCT, aViewVersion);
    action->SetStringAttribute(idxType, UpperCase(items[0]));
    // The group is a required position in the line, so NONE in any case is the way to leave it
    // out; it is stored as an empty string.
    const std::string group = UpperCase(items[1]);
    action->SetStringAttribute(idxGroup, group == "NONE" ? std::string() : group);
    action->SetStringAttribute(idxIdentifier, UpperCase(items[2]));
    action->SetStringAttribute(idxCaption, items[3]);
    if (items.Count() > 4) action->SetStringAttribute(idxHelpText, items[4]);
    return action;
}

std::unique_ptr<TcActionDef> TcActionDef::CreateMenuAction(IViewSession* aCT, const std::string& aParams,
                                                           int aViewVersion) {
    const TStringList items = SplitParams(aParams);
    if (items.Empty()) RaiseDeveloperErrorFmt("Invalid number of params for menu action %s.", {aParams});
    auto action = std::make_unique<TcActionDef>(aCT, aViewVersion);
    const std::string type = UpperCase(items[0]);
    action->SetStringAttribute(idxType, type);
    // Handled before the check for two items because a separator may stand alone. Its second item
    // is a permission, not an identifier, so the general path would store it in the wrong
    // attribute.
    if (type == "SEPARATOR") {
        action->SetStringAttribute(idxIdentifier, "SEPARATOR");
        action->SetStringAttribute(idxCaption, "-");
        if (items.Count() > 1) action->SetStringAttribute(idxPermission, UpperCase(items[1]));
        return action;
    }
    if (items.Count() < 2) RaiseDeveloperErrorFmt("Invalid number of params for menu action %s.", {aParams});
    action->SetStringAttribute(idxIdentifier, UpperCase(items[1]));
    // Maps the items from the third on to their attributes; only the permission is upper-cased.
    const struct {
        int Index;
        bool Upper;
    } rest[] = {{idxCaption, false}, {idxShortcut, false}, {idxPermission, true}, {idxIcon, false}};
    // Item 2 goes to `rest[0]` (caption) and item 5 to `rest[3]` (icon). The second condition
    // keeps the index inside the four entries, so a seventh item is ignored. Missing items leave
    // their attributes unset.
    for (int i = 2; i < items.Count() && i - 2 < 4; ++i)
        action->SetStringAttribute(rest[i - 2].Index, rest[i - 2].Upper ? UpperCase(items[i]) : items[i]);
    return action;
}

// Copies the attribute values and keeps the session and view version. The linked object is not
// carried over: it is nullptr in the clone.
std::unique_ptr<TcActionDef> TcActionDef::Clone() const {
    auto clone = std::make_unique<TcActionDef>(fCT, fViewVersion);
    clone->fAttributes.Assign(fAttributes);
    return clone;
}

void TcActionDef::Derive(IViewCatalog* aCacheDB) {
    TcDef::Derive(aCacheDB);
    const std::string type = Type_();
    // Repeats what `CreateMenuAction` does, for separators that were created another way. It also
    // gives them the caption that `Check` demands.
    if (type == "SEPARATOR") {
        SetStringAttribute(idxIdentifier, "SEPARATOR");
        SetStringAttribute(idxCaption, "-");
    } else if ((type == "INDICATOR" || type == "MEMO") && LinkField().empty()) {
        // An indicator or memo without a link field uses its own identifier as the field; a link
        // field given in the script is kept.
        SetStringAttribute(idxLinkField, Identifier());
    }
}

void TcActionDef::Check(IViewParser& aParser) {
    TcDef::Check(aParser);
    const std::string type = Type_();
    // A grid action, memo or indicator may go without a caption; every other type needs one.
    if (Caption().empty() && !GridAction() && type != "MEMO" && type != "INDICATOR")
        aParser.AddMessage("Action.Caption required.", -1, vpmError);
    if (LockKeyValue() && !IsOneOf(type, {"FORM", "FORM_MODAL", "WIZARD", "WIZARD_MODAL"}))
        aParser.AddMessage("Action.LockKeyValue, unsupported type.", -1, vpmError);
    const std::string permission = Permission();
    // An unknown permission is only a warning, and it is looked up only when the parser wants
    // warnings and a permission is given.
    if (aParser.CheckForWarnings() && !permission.empty() && !aParser.IsValidPermission(permission))
        aParser.AddMessage("Permission %s unknown.", {permission}, -1, vpmWarning);
}

// Only these two types name a script procedure in Identifier, so only they register a method. The
// other two lists are left untouched.
void TcActionDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList&, TStringList&) {
    const std::string type = Type_();
    if (type == "ACTION" || type == "INDICATOR")
        AddMethodRegistrations(aHandlerLines, "", rpNormal, fViewVersion, rtcDontCare, "");
}

// The reference stays valid while the list grows, because the vector moves only the pointers. It
// ends when the action is deleted or dropped.
TcActionDef& TcActionDefs::Add(std::unique_ptr<TcActionDef> aAction) {
    fItems.push_back(std::move(aAction));
    return *fItems.back();
}

std::vector<std::unique_ptr<TcActionDef>> TcActionDefs::RemoveAll() {
    return std::exchange(fItems, {});
}

// Only the argument is upper-cased, so an action stored with a lower-case identifier would not be
// found. Both one-line forms store it in upper case.
TcActionDef* TcActionDefs::ByIdentifier(std::string_view aIdentifier) const {
    const std::string upper = UpperCase(aIdentifier);
    for (const auto& a : fItems)
        if (a->Identifier() == upper) return a.get();
    return nullptr;
}

bool TcActionDefs::Contains(const TcActionDef* aAction) const {
    return std::any_of(fItems.begin(), fItems.end(), [&](const auto& a) { return a.get() == aAction; });
}

// Compares addresses, not contents. After a true result the caller's pointer is dangling.
bool TcActionDefs::Delete(const TcActionDef* aAction) {
    auto it = std::find_if(fItems.begin(), fItems.end(), [&](const auto& a) { return a.get() == aAction; });
    if (it == fItems.end()) return false;
    fItems.erase(it);
    return true;
}

void TcActionDefs::GenerateViewCodeScript(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                          TStringList& aDeclarations) {
    for (const auto& a : fItems)
        a->GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
}

void TcActionDefs::Init() {
    for (const auto& a : fItems)
        a->Init();
}

// Actions without a permission stay for everyone. References to dropped actions become invalid.
void TcActionDefs::InitPermissions(IViewSession* aCT) {
    // Runs backwards so that an erase moves only entries already examined: with three actions,
    // erasing index 1 moves the last one there, and the loop goes on with index 0. Testing before
    // decrementing also ends the loop at once for an empty list, although the index is unsigned.
    for (size_t i = fItems.size(); i-- > 0;) {
        const std::string permission = fItems[i]->Permission();
        if (permission.empty()) continue;
        if (HoldsPermission(aCT, permission)) continue;
        fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

const TcViewAttributesDef& TcActionGroupDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{});
        t->Add<TcUppercasedAttributeDef>("Identifier").SetRequired("ActionGroupDef.%s required.");
        t->Add<A>("Caption").SetRequired("ActionGroupDef.%s required.");
        t->Add<TcMultiLine_EnterSeparatedAttributeDef>("HelpText", ctAll);
        return t;
    }();
    return *table;
}

TcActionGroupDef::TcActionGroupDef(IViewSession* aCT, const std::string& aParams)
    : TcDef(aCT, AttributesDefOf()) {
    const TStringList items = SplitParams(aParams);
    // The items come in the order of the attributes, so the item number serves as the attribute
    // index. Items after the third are ignored.
    for (int i = 0; i < items.Count() && i < 3; ++i)
        SetStringAttribute(i, items[i]);
}

TcActionGroupDef& TcActionGroupDefs::Add(std::unique_ptr<TcActionGroupDef> aGroup) {
    fItems.push_back(std::move(aGroup));
    return *fItems.back();
}

// Ignores case on both sides, unlike `TcActionDefs::ByIdentifier`.
TcActionGroupDef* TcActionGroupDefs::FindByIdentifier(std::string_view aIdentifier) const {
    for (const auto& g : fItems)
        if (SameText(g->Identifier(), aIdentifier)) return g.get();
    return nullptr;
}

// Judges by the actions in the list at the time of the call. A group whose last action is dropped
// by `InitPermissions` is therefore removed only if this runs afterwards.
void TcActionGroupDefs::RemoveUnusedGroups() {
    // Upper-cased on both sides so that the lookup ignores case. Actions without a group add an
    // empty string.
    std::set<std::string> used;
    for (const auto& a : fActionDefs)
        used.insert(UpperCase(a->Group()));
    for (size_t i = fItems.size(); i-- > 0;)
        if (!used.count(UpperCase(fItems[i]->Identifier())))
            fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
}

const TcViewAttributesDef& TcOptionDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{});
        t->Add<TcUppercasedAttributeDef>("Identifier")
            .SetRequired()
            .SetDescription("Field or variable name.");
        t->Add<A>("CheckedValue").SetRequired().SetDescription("Value stored when the option is selected.");
        t->Add<A>("UncheckedValue")
            .SetRequired()
            .SetDescription("Value stored when the option is not selected; ignored for radio buttons.");
        t->Add<A>("Title").SetRequired();
        t->Add<A>("Description");
        return t;
    }();
    return *table;
}

TcOptionDef::TcOptionDef(IViewSession* aCT, const std::string& aParams) : TcDef(aCT, AttributesDefOf()) {
    const TStringList items = SplitParams(aParams);
    // As with groups, item number and attribute index are the same, so the order of the table, the
    // constants and the script line must change together. A short line leaves the later attributes
    // unset; items after the fifth are ignored.
    for (int i = 0; i < items.Count() && i < 5; ++i)
        SetStringAttribute(i, items[i]);
}

} // namespace vor
