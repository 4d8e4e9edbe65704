/*
 * Defines what a form or wizard block may contain and gathers its parts. The attribute tables are
 * layered: form view, then database form view with its datasets, then form with frames or wizard
 * with pages, each starting from the layer below. The constructors register callbacks that create
 * the nested blocks and keep them in script order. Checks and handler lines run up the classes in
 * the same way, the base first and then the class's own parts. CreateRootViewDef picks the class
 * from the token that opens a view.
 */
#include "platform/views/form_defs.hpp"

#include <algorithm>

#include "platform/views/persistent_view_defs.hpp"

#include "core/exceptions.hpp"
#include "platform/views/menu_defs.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

namespace {
using A = TcSimpleAttributeDef;
} // namespace

const TcViewAttributesDef& TcFormViewDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcViewDef::AttributesDefOf());
        // The inherited attributes end with Name at index 2. The padding gives the ones below a
        // fixed start, and since they are read by index, a new attribute belongs where it does not
        // shift the others.
        t->PadAttributesDef(10);
        t->Add<A>("Caption").SetDescription(
            "Text to be shown in the caption of the form.\r\nDefault: The plural name of the master dataset "
            "(=first "
            "dataset).\r\nCaptions can contain parameters (Format: %dataset.fieldname%).");
        t->Add<TcUppercasedAttributeDef>("Icon").SetDescription(
            "Icon used for the form. Use an ICO from the Configuration Editor.");
        t->Add<TcMultiLine_EnterSeparatedAttributeDef>("HelpText", ctAll);
        t->Add<TcListAttributeDef>(
             "Size", std::vector<std::string>{"MAX", "MAX800", "MAX1024", "MAX-", "MAX800-", "MAX1024-"})
            .SetDescription("Initial size of the form.");
        t->Add<TcIntegerAttributeDef>("Height").SetDescription(
            "Used to override the default height of the form.");
        t->Add<TcIntegerAttributeDef>("Width").SetDescription(
            "Used to override the default width of the form.");
        t->Add<TcUppercasedAttributeDef>("Permission")
            .SetDescription(
                "Required permission to open the form. Even if user tries to open the form by an Action, "
                "this permission is always required.");
        // Both spellings reach one attribute, so Check and CheckPermission have a single value to
        // read.
        t->AddAlias("RequiredPermission", "Permission");
        t->Add<TcUppercasedAttributeDef>("WorkflowNode").SetAdvancedFeature();
        t->Add<TcVariablesAttributeDef>("Variable").SetDescription("Add custom variabes to the Handler.");
        t->Add<TcYNAttributeDef>("LogChanges")
            .SetDefault("N")
            .SetDescription("Logs the edit/insert/delete changes made to every dataset in the form.");
        t->Add<TcYNAttributeDef>("InvalidateDependingLookups")
            .SetDefault("Y")
            .SetDescription(
                "Invalidate the lookups which depend on the datasets in this form when the closes.");
        t->AddAlias("InvalidateDependantCachedQueries", "InvalidateDependingLookups");
        t->Add<TcYNAttributeDef>("LogShow").SetDefault("N").SetDescription("Logs the opening of the form.");
        t->Add<TcMethodAttributeDef>("BeforeViewDefInit", frBeforeViewDefInit);
        t->Add<TcMethodAttributeDef>("BeforeDatasetActivate", frBeforeDatasetActivate);
        t->AddAlias("BeforeMetaDatasetActivate", "BeforeDatasetActivate");
        t->Add<TcMethodAttributeDef>("AfterDatasetActivate", frAfterDatasetActivate);
        t->AddAlias("AfterMetaDatasetActivate", "AfterDatasetActivate");
        t->Add<TcMethodAttributeDef>("OnFinalize", frOnFinalize);
        return t;
    }();
    return *table;
}

TcFormViewDef::TcFormViewDef(IViewSession* aCT, IViewCatalog* aCacheDB,
                             const TcViewAttributesDef& aAttributesDef)
    : TcViewDef(aCT, aCacheDB, aAttributesDef) {}

void TcFormViewDef::Check(IViewParser& aParser) {
    TcViewDef::Check(aParser);
    // The tests below look names up through the parser, the session and the catalog and yield
    // warnings alone, so a parser that wants none skips them; the base check has run by then in
    // both cases.
    if (!aParser.CheckForWarnings()) return;
    const std::string permission = Permission();
    if (!permission.empty() && !aParser.IsValidPermission(permission))
        aParser.AddMessage("Permission %s unknown.", {permission}, -1, vpmWarning);
    const std::string icon = GetStringAttribute(idxIcon);
    if (!icon.empty() && !(fCT && fCT->HasConfigData(icon)))
        aParser.AddMessage("Icon %s unknown.", {icon}, -1, vpmWarning);
    const std::string node = GetStringAttribute(idxWorkflowNode);
    // Text that is not a number turns into -1 instead of raising, so a mistyped node goes through
    // the same lookup as a wrong one.
    if (!node.empty() && !aParser.CacheDB()->WorkflowNodeExists(StrToIntDef(node, -1)))
        aParser.AddMessage("Workflow node %s unknown.", {node}, -1, vpmWarning);
}

void TcFormViewDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                           TStringList& aDeclarations) {
    TcViewDef::GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
    AddMethodRegistrations(aHandlerLines, "", rpNormal, fVersion, rtcForm, "");
}

const TcViewAttributesDef& TcDBFormViewDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcFormViewDef::AttributesDefOf());
        t->PadAttributesDef(50);
        t->Add<TcYNAttributeDef>("AutoCommit").SetDefault("Y");
        t->Add<TcYNAttributeDef>("StoreInHistory")
            .SetDefault("N")
            .SetDescription(
                "Store the keyvalue of the maindataset in the history. This form can be reopened using "
                "the HistoryForm.");
        t->Add<A>("HistoryCaption");
        t->Add<TcUppercasedAttributeDef>("HistoryViewIdentifier");
        t->AddAlias("HistoryForm", "HistoryViewIdentifier");
        t->Add<TcUppercasedAttributeDef>("HistoryDataset");
        t->Add<A>("HistoryParameters");
        // The argument is the dataset table itself, so this call builds that table first if
        // nothing has used it yet.
        t->Add<TcSubDefAttributeDef>("Dataset", &TcDatasetDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaSubDef);
        return t;
    }();
    return *table;
}

TcDBFormViewDef::TcDBFormViewDef(IViewSession* aCT, IViewCatalog* aCacheDB,
                                 const TcViewAttributesDef& aAttributesDef)
    : TcFormViewDef(aCT, aCacheDB, aAttributesDef) {
    // Parses the dataset here rather than leaving it to ParseToken, because the identifier is
    // known only after parsing and has to be compared before the dataset is kept. The captured
    // this stays valid, as definitions cannot be copied and the callback lives in the definition's
    // own attributes.
    SetCreateDefCallback(idxDataset, [this](IViewParser& aParser) -> IViewDef* {
        auto def = std::make_unique<TcDatasetDef>(*this, IsWizard());
        def->Parse(aParser);
        // The set holds upper-cased names, so Orders after ORDERS raises; the new definition is
        // then freed by its unique_ptr and the list keeps the first.
        if (!fDatasetIdentifiers.insert(UpperCase(def->Identifier())).second)
            RaiseDeveloperErrorFmt("Duplicate dataset %s.", {def->Identifier()});
        // Added after its own parse, so while a dataset derives and checks itself it is not in the
        // list yet, and neither are the datasets written below it.
        fDatasetDefs.push_back(std::move(def));
        return fDatasetDefs.back().get();
    });
}

TcDatasetDef* TcDBFormViewDef::FindDatasetDef(std::string_view aIdentifier) const {
    if (!fDatasetIdentifiers.count(UpperCase(aIdentifier))) return nullptr;
    for (const auto& d : fDatasetDefs)
        if (SameText(d->Identifier(), aIdentifier)) return d.get();
    return nullptr;
}

// Takes the first match in script order. With two datasets on table LINES, related through R1 and
// R2, an empty relation gives the first and R2 the second.
TcDatasetDef* TcDBFormViewDef::FindDatasetDefByTableAndRelation(std::string_view aTable,
                                                                std::string_view aRelation) const {
    for (const auto& d : fDatasetDefs)
        if (SameText(d->Table(), aTable) &&
            (aRelation.empty() || SameText(d->GetStringAttribute(TcDatasetDef::idxRelation), aRelation)))
            return d.get();
    return nullptr;
}

void TcDBFormViewDef::CheckPermission() {
    const std::string permission = Permission();
    if (permission.empty() || !fCT) return;
    // A malformed permission expression makes HoldsPermission answer false, so the user gets the
    // message below and not a developer error.
    if (HoldsPermission(fCT, permission)) return;
    RaiseUserError(fCT->Language() == lEN ? "You have insufficient rights to open this screen."
                                          : "U heeft onvoldoende rechten om dit scherm te openen.");
}

void TcDBFormViewDef::Check(IViewParser& aParser) {
    TcFormViewDef::Check(aParser);
    if (!aParser.CheckForWarnings()) return;
    // Links are checked here and not in the dataset, because a dataset may link to one written
    // further down, and the list is complete once the form closes.
    for (const auto& d : fDatasetDefs) {
        const std::string link = d->GetStringAttribute(TcDatasetDef::idxLinkDataset);
        if (!link.empty() && !FindDatasetDef(link))
            aParser.AddMessage("LinkDataset %s unknown.", {link}, -1, vpmWarning);
    }
    const std::string history = GetStringAttribute(idxHistoryDataset);
    if (!history.empty() && !FindDatasetDef(history))
        aParser.AddMessage("HistoryDataset %s unknown.", {history}, -1, vpmWarning);
    const std::string view = GetStringAttribute(idxHistoryViewIdentifier);
    // This name is looked up in the catalog as a FORM, whereas the two above have to be datasets
    // of this same view.
    if (!view.empty() && !aParser.CacheDB()->FindView("FORM", view))
        aParser.AddMessage("HistoryViewIdentifier %s unknown.", {view}, -1, vpmWarning);
}

void TcDBFormViewDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                             TStringList& aDeclarations) {
    TcFormViewDef::GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
    for (const auto& d : fDatasetDefs)
        d->GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
}

namespace {
std::unique_ptr<TcViewAttributesDef> BuildFormTable(TViewTokenKind aOpen) {
    auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{aOpen},
                                                   std::vector<TViewTokenKind>{tkClose});
    t->Assign(TcDBFormViewDef::AttributesDefOf());
    // A form's own attributes start at 70, as those of a wizard do, so an index from 70 up means
    // something different in the two classes: AutoCreateDetails here, AllowCancel there.
    t->PadAttributesDef(70);
    t->Add<TcYNAttributeDef>("AutoCreateDetails")
        .SetDefault("N")
        .SetDescription(
            "If AutoCreateDetails is enabled, the form automatically search for detail tables and create "
            "datasets and frames for these tables.");
    t->Add<TcYNPermissionAttributeDef>("ReadOnly").SetDefault("N");
    t->Add<TcMethodAttributeDef>("OnCloseQuery", frOnCloseQuery);
    t->Add<TcMethodAttributeDef>("OnClose", frOnClose);
    t->Add<TcSubDefAttributeDef>("Frame", &TcFrameDef::AttributesDefOf(), TcSubDefAttributeDef::sdaSubDef);
    return t;
}
} // namespace

const TcViewAttributesDef& TcFormDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = BuildFormTable(tkOpenForm);
    return *table;
}

TcFormDef::TcFormDef(IViewSession* aCT, IViewCatalog* aCacheDB, const TcViewAttributesDef& aAttributesDef)
    : TcDBFormViewDef(aCT, aCacheDB, aAttributesDef) {
    // Stored before it is parsed, since ParseToken parses the returned frame; unlike a dataset, a
    // frame is therefore in the list while it derives and checks itself.
    SetCreateDefCallback(idxFrame, [this](IViewParser&) -> IViewDef* {
        fFrameDefs.push_back(std::make_unique<TcFrameDef>(*this));
        return fFrameDefs.back().get();
    });
}

void TcFormDef::DeleteFrameDefByIdentifier(std::string_view aIdentifier) {
    TcFrameDef* frame = FindByIdentifier(fFrameDefs, aIdentifier);
    if (!frame) RaiseDeveloperErrorFmt("FrameDef %s not found.", {aIdentifier});
    // Frees the definition, so pointers to the frame taken earlier are no longer valid. Comparing
    // addresses removes just the one that was found, even if another has the same identifier.
    std::erase_if(fFrameDefs, [frame](const auto& f) { return f.get() == frame; });
}

void TcFormDef::Check(IViewParser& aParser) {
    TcDBFormViewDef::Check(aParser);
    if (!aParser.CheckForWarnings()) return;
    std::set<std::string> frames;
    // The first frame of a name is accepted and later ones each get a warning: three frames called
    // A give two.
    for (const auto& f : fFrameDefs)
        if (!frames.insert(f->Identifier()).second)
            aParser.AddMessage("Duplicate frame %s.", {f->Identifier()}, 0, vpmWarning);
    if (!fFrameDefs.empty() && !fDatasetDefs.empty()) {
        const std::string first = fDatasetDefs.front()->Identifier();
        const std::string shown = fFrameDefs.front()->DatasetIdentifier();
        bool firstShown = false;
        for (const auto& f : fFrameDefs)
            firstShown = firstShown || SameText(f->DatasetIdentifier(), first);
        // With datasets ORDERS and CUSTOMERS, a first frame on CUSTOMERS and a later one on ORDERS
        // give the warning for CUSTOMERS. If no frame shows ORDERS, or the first frame names no
        // dataset, nothing is reported.
        if (!shown.empty() && !SameText(shown, first) && firstShown)
            aParser.AddMessage(
                "Move the dataset %s to the top for optimal performance during opening of the form.", {shown},
                0, vpmWarning);
    }
}

void TcFormDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                       TStringList& aDeclarations) {
    TcDBFormViewDef::GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
    for (const auto& f : fFrameDefs)
        f->GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
}

const TcViewAttributesDef& TcWizardDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenWizard},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcDBFormViewDef::AttributesDefOf());
        // Has to follow Assign, which brings AutoCommit in; its default is Y in the inherited
        // table.
        t->MutableDef("AutoCommit").SetDefault("N");
        // Disabling leaves the entries in the table, so the indexes of the inherited attributes
        // after them stay the same.
        for (const char* a : {"Size", "Height", "Width", "Icon"})
            t->MutableDef(a).SetDisabled();
        t->PadAttributesDef(70);
        t->Add<TcYNAttributeDef>("AllowCancel")
            .SetDefault("Y")
            .SetDescription("Allows the wizard to be canceled.");
        t->Add<TcSubDefAttributeDef>("Page", &TcPageDef::AttributesDefOf(), TcSubDefAttributeDef::sdaSubDef);
        return t;
    }();
    return *table;
}

TcWizardDef::TcWizardDef(IViewSession* aCT, IViewCatalog* aCacheDB)
    : TcDBFormViewDef(aCT, aCacheDB, AttributesDefOf()) {
    SetCreateDefCallback(idxPage, [this](IViewParser&) -> IViewDef* {
        fPageDefs.push_back(std::make_unique<TcPageDef>(*this));
        return fPageDefs.back().get();
    });
}

void TcWizardDef::Check(IViewParser& aParser) {
    TcDBFormViewDef::Check(aParser);
    if (!aParser.CheckForWarnings()) return;
    std::set<std::string> pages;
    for (const auto& p : fPageDefs)
        if (!pages.insert(p->Identifier()).second)
            aParser.AddMessage("Duplicate page %s.", {p->Identifier()}, 0, vpmWarning);
    auto findPage = [&](const std::string& aIdentifier) { return pages.count(aIdentifier) > 0; };
    // A second pass, because page 1 may name page 3 as its next: the set of names has to be
    // complete before a target is looked up.
    for (const auto& p : fPageDefs) {
        const std::string next = p->NextPage();
        // The words code and none are accepted in upper or lower case and do not count as page
        // names; an empty value is not checked. The message is given the line of the property
        // within the page.
        if (!next.empty() && !SameText(next, "code") && !SameText(next, "none") && !findPage(next))
            aParser.AddMessage("Next page %s not found for page %s.", {next, p->Identifier()},
                               aParser.GetLineOfIdentifier(p->Identifier(), "nextpage"), vpmWarning);
        const std::string back = p->BackPage();
        if (!back.empty() && !SameText(back, "code") && !SameText(back, "none") && !findPage(back))
            aParser.AddMessage("Back page %s not found for page %s.", {back, p->Identifier()},
                               aParser.GetLineOfIdentifier(p->Identifier(), "backpage"), vpmWarning);
        // Shared by both directions; aProperty serves to find the line for the message.
        auto checkReroutes = [&](const TcRerouteDefs& aReroutes, const char* aProperty) {
            for (const auto& reroute : aReroutes) {
                const std::string page = Trim(reroute->PageIdentifier());
                // Walks the pages instead of using the set, since a target is matched here without
                // regard to case.
                const bool found = std::any_of(fPageDefs.begin(), fPageDefs.end(), [&](const auto& aPage) {
                    return SameText(aPage->Identifier(), page);
                });
                if (!found)
                    aParser.AddMessage("Reroutedef page %s not found for page %s.", {page, p->Identifier()},
                                       aParser.GetLineOfIdentifier(p->Identifier(), aProperty), vpmWarning);
            }
        };
        checkReroutes(p->RerouteNextDefs(), "ReRouteNext");
        checkReroutes(p->RerouteBackDefs(), "RerouteBack");
    }
}

void TcWizardDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                         TStringList& aDeclarations) {
    TcDBFormViewDef::GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
    for (const auto& p : fPageDefs)
        p->GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
}

// The result is owned by the caller and comes back unparsed for a form or wizard; the kind of view
// goes out through aViewType.
std::unique_ptr<TcViewDef> CreateRootViewDef(TViewTokenKind aToken, IViewSession* aCT, IViewCatalog* aCacheDB,
                                             TViewType& aViewType) {
    switch (aToken) {
    case tkOpenForm:
        aViewType = vtForm;
        return std::make_unique<TcFormDef>(aCT, aCacheDB);
    case tkOpenStatusview:
        aViewType = vtStatusView;
        return std::make_unique<TcStatusviewDef>(aCT, aCacheDB);
    case tkOpenWizard:
        aViewType = vtWizard;
        return std::make_unique<TcWizardDef>(aCT, aCacheDB);
    case tkOpenMenu:
        aViewType = vtMenu;
        return std::make_unique<TcMenuDef>(aCT, aCacheDB);
    default:
        // Other tokens are left to the persistent views, which get aViewType by reference, so what
        // an unknown token yields is decided there.
        return CreatePersistentViewDef(aToken, aCT, aCacheDB, aViewType);
    }
}

} // namespace vor
