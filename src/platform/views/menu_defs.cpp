/*
 * Turns a menu script into a tree of sub-menus and actions and keeps both in one list that
 * preserves script order. While a script is parsed, the callbacks set in the constructor create
 * the entries: an owning container takes the object and fItems takes a plain pointer to it, so the
 * two must be changed together. An Include loads another menu and moves its entries over. After
 * parsing, Derive fills in a missing caption, Check warns about icons, and Init drops actions the
 * user lacks permission for and then the pointers to them.
 */
#include "platform/views/menu_defs.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "platform/views/view_loading.hpp"

namespace vor {

const TcViewAttributesDef& TcMenuDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenMenu},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcRulesetDef::AttributesDefOf());
        // As in every view, but hidden and not required: a sub-menu may name itself.
        t->Add<TcCallbackAttributeDef>("Identifier").SetHidden();
        t->Add<TcSimpleAttributeDef>("Name");
        // Moves the next index up to idxCaption (10), so that Caption gets 10, KeepEmpty 11 and so
        // on up to Action at 16. The additions below must stay in the order of the enum, as the
        // getters and callbacks find attributes by those numbers.
        t->PadAttributesDef(idxCaption);
        t->Add<TcCallbackAttributeDef>("Caption").SetDescription(
            "Menu caption.\r\nDefault: the menu's Identifier");
        t->Add<TcYNAttributeDef>("KeepEmpty")
            .SetDefault("N")
            .SetDescription("Keep the menu when it stays empty.");
        t->Add<TcYNAttributeDef>("WindowMenu")
            .SetDefault("N")
            .SetDescription("This menu is the main window's window menu.");
        t->Add<TcUppercasedAttributeDef>("Icon").SetDescription("Icon identifier from the configuration.");
        t->Add<TcCallbackAttributeDef>("Include").SetDescription(
            "Identifier of another MENU view whose items are inserted here.");
        // The sub-menu attribute refers to the table still being built, which lets menus nest. The
        // pointer stays good after the return because only the unique_ptr moves, not the table.
        t->Add<TcSubDefAttributeDef>("Menu", t.get(), TcSubDefAttributeDef::sdaSubDef)
            .SetDescription("Sub-menu.");
        t->Add<TcSubDefAttributeDef>("Action", &TcActionDef::AttributesDefOf(), TcSubDefAttributeDef::sdaBoth)
            .SetDescription("Action entry: type, identifier, caption[, shortcut[, permission[, icon]]].");
        return t;
    }();
    return *table;
}

TcMenuDef::TcMenuDef(IViewSession* aCT, IViewCatalog* aCacheDB)
    : TcViewDef(aCT, aCacheDB, AttributesDefOf()) {
    // Identifier() is non-empty when the menu already has a name; the line is then reported and
    // the present name put back into aValue, so it cannot rename the menu. A sub-menu starts
    // without a name and may take one.
    AddSetValueCallback(idxIdentifier, [this](IViewParser& aParser, std::string& aValue) {
        if (Identifier().empty()) return;
        aParser.AddMessage("Do not specify the identifier clause in the top most menu.", -1, vpmError);
        aValue = Identifier();
    });
    AddSetValueCallback(idxCaption, [this](IViewParser& aParser, std::string& aValue) {
        if (Caption().empty()) return;
        aParser.AddMessage("Do not specify the caption clause in the top most menu.", -1, vpmError);
        aValue = Caption();
    });
    AddSetValueCallback(idxInclude,
                        [this](IViewParser& aParser, std::string& aValue) { IncludeMenu(aParser, aValue); });
    // fMenuDefs owns the sub-menu and fItems records its place among the entries. Action blocks
    // are allowed in menus made here, while a top menu reports them.
    SetCreateDefCallback(idxMenu, [this](IViewParser&) -> IViewDef* {
        auto menu = std::make_unique<TcMenuDef>(fCT, fCacheDB);
        menu->fActionsAllowed = true;
        menu->SetVersion(fVersion);
        fMenuDefs.push_back(std::move(menu));
        fItems.push_back(fMenuDefs.back().get());
        return fMenuDefs.back().get();
    });
    SetCreateDefCallback(idxAction, [this](IViewParser& aParser) -> IViewDef* {
        if (!fActionsAllowed)
            aParser.AddMessage("The 'wrapper' menu will not be displayed, therefore no actions are allowed.",
                               -1, vpmError);
        TcActionDef& action = fActionDefs.Add(std::make_unique<TcActionDef>(fCT, aParser.ViewVersion()));
        fItems.push_back(&action);
        return &action;
    });
    // The one-line form is complete once its value is read, so the action is derived and checked
    // here, before it is added; an exception in either leaves the menu unchanged.
    AddSetValueCallback(idxAction, [this](IViewParser& aParser, std::string& aValue) {
        aParser.GetMultiLine_SpaceSeparated(ctAll, aValue);
        auto action = TcActionDef::CreateMenuAction(fCT, aValue, aParser.ViewVersion());
        action->Derive(aParser.CacheDB());
        action->Check(aParser);
        fItems.push_back(&fActionDefs.Add(std::move(action)));
    });
}

void TcMenuDef::IncludeMenu(IViewParser& aParser, const std::string& aValue) {
    IViewSession* session = aParser.Session();
    IViewCatalog* catalog = aParser.CacheDB();
    if (!session || !catalog) return;
    std::string identifier = aValue;
    // The search runs on an upper-case copy, while the replacement is made in the original text;
    // 13 is the length of %APPLICATION%. With application SALES, MENU_%Application% becomes
    // MENU_SALES.
    const size_t at = UpperCase(identifier).find("%APPLICATION%");
    if (at != std::string::npos) identifier.replace(at, 13, session->ApplicationIdentifier());
    // Menus being included on this thread: a menu that includes itself,
    // directly or through others, is included once and the cycle ends there.
    thread_local std::vector<std::string> including;
    auto load = [&](const std::string& aIdentifier) -> std::unique_ptr<TcViewDef> {
        const std::string upper = UpperCase(aIdentifier);
        if (aIdentifier.empty() || std::find(including.begin(), including.end(), upper) != including.end())
            return nullptr;
        // The name must come off again on both ways out, or a later Include of the same menu on
        // this thread would be taken for a cycle and yield nothing.
        including.push_back(upper);
        try {
            auto view = LoadViewDef(*session, *catalog, "MENU", aIdentifier, nullptr);
            including.pop_back();
            return view;
        } catch (...) {
            including.pop_back();
            throw;
        }
    };
    std::unique_ptr<TcViewDef> loaded = load(identifier);
    if (!loaded && SameText(aValue, "%APPLICATION%")) loaded = load("Application");
    auto* menu = dynamic_cast<TcMenuDef*>(loaded.get());
    // A developer's application menu that is missing or empty is the
    // generated one of the custom views and the default forms.
    const bool generated =
        (SameText(aValue, "APPLICATION") || SameText(aValue, "%APPLICATION%")) && session->DevelopmentMode();
    if (generated && (!menu || menu->fItems.empty())) {
        loaded = BuildCustomFormsMenuScript(*session, catalog, {}, session->ApplicationIdentifier());
        menu = dynamic_cast<TcMenuDef*>(loaded.get());
    }
    if (!menu) return;
    // The included items now belong to this menu.
    for (TcDef* item : menu->fItems)
        fItems.push_back(item);
    for (auto& m : menu->fMenuDefs)
        fMenuDefs.push_back(std::move(m));
    for (auto& a : menu->fActionDefs.RemoveAll())
        fActionDefs.Add(std::move(a));
    menu->fMenuDefs.clear();
    menu->fItems.clear();
}

void TcMenuDef::Derive(IViewCatalog* aCacheDB) {
    // A sub-menu without an identifier has no rule set of its own.
    if (Identifier().empty())
        TcRulesetDef::Derive(aCacheDB);
    else
        TcViewDef::Derive(aCacheDB);
    if (Caption().empty()) SetStringAttribute(idxCaption, Identifier());
}

void TcMenuDef::Check(IViewParser& aParser) {
    TcViewDef::Check(aParser);
    const std::string icon = Icon();
    // Without a session no icon can be confirmed, so a named icon is then reported as well.
    if (aParser.CheckForWarnings() && !icon.empty() && !(fCT && fCT->HasConfigData(icon)))
        aParser.AddMessage("Icon %s unknown.", {icon}, -1, vpmWarning);
}

void TcMenuDef::Init() {
    TcViewDef::Init();
    for (const auto& m : fMenuDefs)
        m->Init();
    fActionDefs.Init();
    fActionDefs.InitPermissions(fCT);
    // InitPermissions may have destroyed actions that fItems still points to, so this has to come
    // after it. The pointers are only compared with those the two owners hold, never followed, and
    // an entry found in neither is dropped.
    std::erase_if(fItems, [this](TcDef* aItem) {
        if (std::any_of(fMenuDefs.begin(), fMenuDefs.end(), [&](const auto& m) { return m.get() == aItem; }))
            return false;
        return std::none_of(fActionDefs.begin(), fActionDefs.end(),
                            [&](const auto& a) { return a.get() == aItem; });
    });
}

void TcMenuDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                       TStringList& aDeclarations) {
    for (const auto& m : fMenuDefs)
        m->GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
    fActionDefs.GenerateViewCodeScript(aHandlerLines, aDatasetHandlerLines, aDeclarations);
}

} // namespace vor
