/*
 * Turns the frame blocks of a form script and the page blocks of a wizard script into definitions
 * with their gaps filled in and their mistakes reported. Static attribute tables say which
 * properties a block may hold, and callbacks set up in the constructors turn nested items such as
 * actions, options and reroute rules into objects owned by the frame. Derive then computes what
 * the script left out, Check adds messages to the parser, and Init ties the frame to its dataset
 * definition and settles its caption. Frames and pages share one base and extend its table and its
 * Derive, reaching datasets and siblings through the owning view.
 */
#include "platform/views/frame_defs.hpp"

#include <set>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

namespace {

using A = TcSimpleAttributeDef;
using T = TFrameType;

} // namespace

// Both lookups below scan this table from the top and take the first match, so row order matters.
// The up/down type has two rows: the words UP/DOWN and ORDERED both lead to it, while a lookup by
// type yields the UP/DOWN row.
const std::vector<TFrameInfo>& FrameInfoTable() {
    static const std::vector<TFrameInfo> table{
        {T::ftUnknown, "", "TcBaseFrameHandler", "TcFrameHandler", "IBaseFrame"},
        {T::ftDefault, "DEFAULT", "TcDefaultFrameHandler", "TcFrameHandler", "IDefaultFrame"},
        {T::ftMemo, "MEMO", "TcMemoFrameHandler", "TcFrameHandler", "IMemoFrame"},
        {T::ftUpDown, "UP/DOWN", "TcUpDownFrameHandler", "TcUpDownFrameHandler", "IUpDownFrame"},
        {T::ftUpDown, "ORDERED", "TcUpDownFrameHandler", "TcUpDownFrameHandler", "IUpDownFrame"},
        {T::ftCustom, "CUSTOM", "TcBaseFrameHandler", "TcFrameHandler", "IBaseFrame"},
        // A text frame carries the default frame's interface.
        {T::ftText, "TEXT", "TcTextFrameHandler", "TcTextFrameHandler", "IDefaultFrame"},
        {T::ftSearch, "SEARCH", "TcSearchFrameHandler", "TcFrameHandler", "ISearchFrame"},
        {T::ftChoice, "CHOICE", "TcChoiceFrameHandler", "TcChoiceFrameHandler", "IChoiceFrame"},
        {T::ftSelection, "SELECTION", "TcSelectionFrameHandler", "TcSelectionFrameHandler",
         "ISelectionFrame"},
        {T::ftLog, "LOG", "TcLogFrameHandler", "TcFrameHandler", "ILogFrame"},
        {T::ftImage, "IMAGE", "TcImageFrameHandler", "TcFrameHandler", "IImageFrame"},
        {T::ftLogBar, "LOGBAR", "TcBaseFrameHandler", "TcFrameHandler", "IBaseFrame"},
        {T::ftStatusView, "STATUSVIEW", "TcStatusViewFrameHandler", "TcStatusViewFrameHandler",
         "IStatusViewFrame"},
        {T::ftDocument, "DOCUMENT", "TcDocumentFrameHandler", "TcDocumentFrameHandler", "IDocumentFrame"},
        {T::ftHTMLEdit, "HTMLEDIT", "TcHTMLEditFrameHandler", "TcHTMLEditFrameHandler", "IHTMLEditFrame"},
    };
    return table;
}

// The comparison is case-sensitive, so callers pass the word in upper case, as the Type callback
// does. An empty word matches the first row and gives ftUnknown instead of an error.
TFrameType TcBaseFrameDef::FrameTypeByIdentifier(std::string_view aWord) {
    for (const TFrameInfo& w : FrameInfoTable())
        if (w.Identifier == aWord) return w.Enum;
    // There is no return after this call, so it must not come back. The EDeveloper it raises is
    // what the Type callback catches and turns into a parser message.
    RaiseDeveloperError("Unknown frame/page type.");
}

const TFrameInfo& TcBaseFrameDef::GetFrameInfo(TFrameType aType) {
    for (const TFrameInfo& w : FrameInfoTable())
        if (w.Enum == aType) return w;
    RaiseDeveloperError("Unknown frame/page type.");
}

// The table is built once, on the first call, and the same object is handed out from then on.
// Attributes are addressed by position through the idx constants, so a new one has to fit into a
// gap before the next padding, or the entries after it shift away from their constants.
const TcViewAttributesDef& TcBaseFrameDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{});
        t->Add<TcCallbackAttributeDef>("Type");
        t->Add<TcUppercasedAttributeDef>("TypeIdentifier");
        t->Add<TcUppercasedAttributeDef>("Identifier");
        t->Add<TcUppercasedAttributeDef>("Dataset");
        t->Add<A>("Caption");
        t->Add<TcMultiLine_EnterSeparatedAttributeDef>("Description", ctAll);
        t->Add<TcMultiLine_EnterSeparatedAttributeDef>("HelpText", ctAll);
        t->Add<TcMultiLine_SpaceSeparatedAttributeDef>("Fields");
        t->AddAlias("FieldList", "Fields");
        t->Add<TcMultiLine_SpaceSeparatedAttributeDef>("GridFields");
        t->AddAlias("GridFieldList", "GridFields");
        t->Add<TcMultiLine_SpaceSeparatedAttributeDef>("PrintFields");
        // Derive works with the short forms G and R. GRID appears twice in the list of long words
        // so that the pairs stay aligned: GRID and RECORD, then GRID and FORM, for G and R.
        t->Add<TcListAttributeDef>("InitialLayout", std::vector<std::string>{"G", "R"},
                                   std::vector<std::string>{"GRID", "RECORD", "GRID", "FORM"});
        t->AddAlias("InitialView", "InitialLayout");
        // No default is declared here, nor for Navigator, RowSelect, MultiSelect and
        // RequireSelection. Derive recognises an unset value by its being empty and then computes
        // it from the frame type, the view version and other attributes.
        t->Add<TcYNAttributeDef>("EnableGridLayout");
        t->AddAlias("Grid", "EnableGridLayout");
        t->Add<TcIntegerAttributeDef>("DisplayGridRows");
        t->PadAttributesDef(20);
        t->Add<TcYNAttributeDef>("EnableFormLayout").SetDefault("Y");
        for (const char* a : {"RecordView", "FormView", "Form"})
            t->AddAlias(a, "EnableFormLayout");
        t->Add<TcListAttributeDef>("LayoutStyle", std::vector<std::string>{"H", "V"},
                                   std::vector<std::string>{"HORIZONTAL", "VERTICAL"});
        for (const char* a : {"RecordViewType", "FormViewType"})
            t->AddAlias(a, "LayoutStyle");
        t->Add<TcVariablesAttributeDef>("Variable");
        t->PadAttributesDef(30);
        t->Add<TcYNAttributeDef>("Navigator");
        for (const char* a : {"ShowInsert", "ShowDelete", "ShowEdit", "ShowSearch", "ShowScroll"})
            t->Add<TcYNPermissionAttributeDef>(a).SetDefault("Y");
        for (const char* a : {"RowSelect", "MultiSelect", "RequireSelection"})
            t->Add<TcYNAttributeDef>(a);
        t->PadAttributesDef(41);
        t->Add<TcUppercasedAttributeDef>("SequenceField");
        t->Add<TcUppercasedAttributeDef>("SequenceMasterField");
        t->Add<A>("DefaultOption");
        t->PadAttributesDef(45);
        for (const char* a : {"LogNewAction", "LogEditAction", "LogActionDone", "LogFieldNameType",
                              "LogSubLogAction", "LogTypeNote", "LogNewNote", "LogEditNote", "LogDeleteNote",
                              "LogNewFile", "LogNewCallAction", "LogCallAgainAction", "LogBar"})
            t->Add<TcMethodAttributeDef>(a, rAction);
        t->PadAttributesDef(60);
        t->Add<TcUppercasedAttributeDef>("PriorityField");
        t->Add<A>("PriorityFieldValue");
        t->Add<TcUppercasedAttributeDef>("DateTimeActionField");
        t->Add<TcUppercasedAttributeDef>("Image");
        t->PadAttributesDef(65);
        t->Add<TcYNAttributeDef>("DirectImageAccess");
        t->Add<TcYNAttributeDef>("AutoFocusImage").SetDefault("Y");
        t->Add<TcListAttributeDef>("Zoom", std::vector<std::string>{"PAGE", "WIDTH"});
        t->Add<TcListAttributeDef>("Syntax", std::vector<std::string>{"TEXT", "SQL", "PASCAL", "HTML"});
        t->Add<TcYNAttributeDef>("WordWrap").SetDefault("Y");
        t->Add<TcYNPermissionAttributeDef>("SpellCheck").SetDefault("N");
        t->Add<TcIntegerAttributeDef>("MarginWidth");
        t->Add<TcIntegerAttributeDef>("MarginHeight");
        t->Add<TcYNPermissionAttributeDef>("CanSelectText").SetDefault("Y");
        t->PadAttributesDef(77);
        for (const char* a : {"OnActivate", "OnDeactivate", "OnAfterShow"})
            t->Add<TcMethodAttributeDef>(a, wrStep);
        t->Add<TcMethodAttributeDef>("OnLinkEvent", frOnLinkEvent);
        t->Add<TcMethodAttributeDef>("OnSubmitEvent", frOnSubmitEvent);
        // Padding to the constant itself ties Action to idxAction, the index under which the
        // constructor registers its callbacks.
        t->PadAttributesDef(idxAction);
        t->Add<TcSubDefAttributeDef>("Action", &TcActionDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaBoth);
        t->Add<TcSubDefAttributeDef>("ActionGroup", &TcActionGroupDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaProperty)
            .SetDescription("Identifier, caption and optional help text, separated by commas.");
        t->Add<TcSubDefAttributeDef>("Option", &TcOptionDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaProperty);
        t->Add<TcSubDefAttributeDef>("FrameBar", &TcFrameBarDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaSubDef);
        return t;
    }();
    return *table;
}

// The callbacks capture this, so the object has to stay at the address where it was built. The
// view is held by reference and has to outlive the frame.
TcBaseFrameDef::TcBaseFrameDef(TcDBFormViewDef& aViewDef, const TcViewAttributesDef& aAttributesDef)
    : TcDef(aViewDef.CT(), aAttributesDef), fViewDef(aViewDef) {
    // Lets ParseToken store a custom parameter by asking for a name that is not there yet.
    fCustomParams.SetAddOnNonExistence(true);
    AddSetValueCallback(idxType, [this](IViewParser& aParser, std::string& aValue) {
        aValue = UpperCase(aValue);
        // An unknown word is reported at its line; the frame stays of an
        // unknown type (a DEFAULT frame once derived) and the parse goes on.
        try {
            // When the lookup raises, the assignment does not take place and fType keeps its
            // former value.
            fType = FrameTypeByIdentifier(aValue);
        } catch (const EDeveloper& e) {
            aParser.AddMessage(e.Message(), -1, vpmError);
        }
    });
    // Handles an action written as a block. The list owns the action and fGridActionDef merely
    // points into it; if several blocks are grid actions, the last one read wins.
    SetCreateDefCallback(idxAction, [this](IViewParser& aParser) -> IViewDef* {
        // Parsed here, so that a grid action is known once its block is read.
        TcActionDef& action = fActionDefs.Add(std::make_unique<TcActionDef>(fCT, aParser.ViewVersion()));
        action.Parse(aParser);
        if (action.GridAction()) fGridActionDef = &action;
        return &action;
    });
    // Handles an action written as a property, whose text may run over several lines. No block
    // follows that would be read later, so the action is derived and checked on the spot, before
    // the list takes it over. This path does not set fGridActionDef.
    AddSetValueCallback(idxAction, [this](IViewParser& aParser, std::string& aValue) {
        aParser.GetMultiLine_SpaceSeparated(ctAll, aValue);
        auto action = TcActionDef::CreateAction(fCT, aValue, aParser.ViewVersion());
        action->Derive(aParser.CacheDB());
        action->Check(aParser);
        fActionDefs.Add(std::move(action));
    });
    AddSetValueCallback(idxActionGroup, [this](IViewParser& aParser, std::string& aValue) {
        // The group is in the list before it is derived and checked, so it stays there even when
        // its check reports an error.
        auto& group = fActionGroupDefs.Add(std::make_unique<TcActionGroupDef>(fCT, aValue));
        group.Derive(aParser.CacheDB());
        group.Check(aParser);
    });
    AddSetValueCallback(idxOption, [this](IViewParser& aParser, std::string& aValue) {
        aParser.GetMultiLine_SpaceSeparated(ctAll, aValue);
        fOptionDefs.push_back(std::make_unique<TcOptionDef>(fCT, aValue));
    });
    SetCreateDefCallback(idxFrameBar, [this](IViewParser& aParser) -> IViewDef* {
        // A second frame bar is an error, yet it still replaces the first, which is freed by the
        // assignment. Parsing can thus go on and report further mistakes.
        if (fFrameBarDef) aParser.AddMessage("Duplicate frame bar definition not allowed.", -1, vpmError);
        fFrameBarDef = std::make_unique<TcFrameBarDef>(fCT);
        return fFrameBarDef.get();
    });
}

bool TcBaseFrameDef::ParseToken(IViewParser& aParser, TViewTokenKind aToken, const std::string& aValue,
                                const std::string& aIdentifier) {
    // This branch needs fType to be set already, so the Type line has to come before any custom
    // parameter in the block. Lines read earlier, and tokens other than properties, take the
    // normal route and are held to the attribute table.
    if (fType == TFrameType::ftCustom && aToken == tkProperty) {
        // A custom frame keeps the lines its table does not know as parameters.
        if (!fAttributes.ParseToken(aParser, aIdentifier))
            fCustomParams.ByName(aIdentifier).SetAsString(aValue);
        return false;
    }
    return TcDef::ParseToken(aParser, aToken, aValue, aIdentifier);
}

// Decided by the run-time class of the owning view, not by a flag on the frame.
bool TcBaseFrameDef::InWizard() const {
    return dynamic_cast<const TcWizardDef*>(&fViewDef) != nullptr;
}

// Returns the pages of a wizard or the frames of a form, in list order, and an empty list for any
// other view. The frame itself is included once the view's list holds it, so callers have to skip
// it. The pointers are not owned and last as long as the view keeps those frames.
std::vector<const TcBaseFrameDef*> TcBaseFrameDef::Siblings() const {
    std::vector<const TcBaseFrameDef*> result;
    if (auto* wizard = dynamic_cast<const TcWizardDef*>(&fViewDef))
        for (const auto& p : wizard->PageDefs())
            result.push_back(p.get());
    else if (auto* form = dynamic_cast<const TcFormDef*>(&fViewDef))
        for (const auto& f : form->FrameDefs())
            result.push_back(f.get());
    return result;
}

void TcBaseFrameDef::SetFieldList(const std::string& aValue) {
    // The comparison has to come before idxFields is written, since it asks whether the grid still
    // follows the old list. With both at "A,B", setting "A,B,C" changes both; a grid list of "A"
    // stays as it is. The print list is not touched.
    if (GridFieldList() == FieldList()) SetStringAttribute(idxGridFields, aValue);
    SetStringAttribute(idxFields, aValue);
}

// Fills in what the script left empty and keeps what it set. The order of steps matters: the type
// is settled first because most defaults depend on it, and the grid setting comes before the
// layout style and the navigator, which are worked out from it.
void TcBaseFrameDef::Derive(IViewCatalog* aCacheDB) {
    TcDef::Derive(aCacheDB);
    const int version = fViewDef.Version();
    const bool wizard = InWizard();
    if (fType == T::ftUnknown) fType = T::ftDefault;
    if (fType != T::ftCustom && TypeIdentifier().empty())
        SetStringAttribute(idxTypeIdentifier, FrameTypeIdentifier(fType));
    // A frame without an identifier takes the name of its dataset. If another frame already has
    // that name, the number of frames in the view is appended: with three frames in the list, a
    // second one on ORDERS becomes ORDERS3.
    if (Identifier().empty()) {
        const std::string dataset = DatasetIdentifier();
        const auto siblings = Siblings();
        bool taken = false;
        for (const TcBaseFrameDef* f : siblings)
            taken = taken || (f != this && f->Identifier() == dataset);
        SetStringAttribute(idxIdentifier,
                           taken ? dataset + IntToStr(static_cast<int>(siblings.size())) : dataset);
    }
    // Grids are on by default except for memo frames and for wizard pages above version 1 that
    // allow the form layout and do not start as a grid. For example, a version 2 page with nothing
    // set gets no grid, hence style V and no navigator, while a default frame on a form gets a
    // grid, style H and a navigator.
    if (GetStringAttribute(idxEnableGridLayout).empty()) {
        std::string grid = "Y";
        if (fType == T::ftMemo)
            grid = "N";
        else if (wizard && version > 1 && InitialLayout() != "G" && EnableFormLayout())
            grid = "N";
        SetStringAttribute(idxEnableGridLayout, grid);
    }
    const bool plainLayout = version <= 1 || !wizard || EnableGridLayout();
    if (GetStringAttribute(idxLayoutStyle).empty())
        SetStringAttribute(idxLayoutStyle, plainLayout ? "H" : "V");
    if (GridFieldList().empty()) SetStringAttribute(idxGridFields, FieldList());
    // The attribute is filled in either way, so afterwards this flag is what tells a navigator
    // setting from the script apart from a computed one.
    if (!GetStringAttribute(idxNavigator).empty())
        fNavigatorSetInView = true;
    else
        SetStringAttribute(idxNavigator, fType != T::ftMemo && plainLayout ? "Y" : "N");
    if (GetStringAttribute(idxRowSelect).empty())
        SetStringAttribute(idxRowSelect, fType == T::ftStatusView ? "Y" : "N");
    // With neither attribute set, the frame asks for exactly one record: MultiSelect N and
    // RequireSelection Y. With MultiSelect Y alone, RequireSelection becomes N. RequireSelection
    // is computed from MultiSelect, so MultiSelect has to be settled first.
    if (fType == T::ftSelection) {
        if (GetStringAttribute(idxMultiSelect).empty()) SetStringAttribute(idxMultiSelect, "N");
        if (GetStringAttribute(idxRequireSelection).empty())
            SetYNAttribute(idxRequireSelection, !MultiSelect());
        // Reached when the script sets RequireSelection to N without multi-select. After this step
        // MultiSelect reads Y, so code that needs to know about the one-record limit has to look
        // at fSelectionMaxRecords, which is 0 in the other cases.
        if (!MultiSelect() && !RequireSelection()) {
            // An optional single selection is a multi-select limited to one record.
            SetStringAttribute(idxMultiSelect, "Y");
            fSelectionMaxRecords = 1;
        } else {
            fSelectionMaxRecords = 0;
        }
    }
    if (PrintFields().empty()) SetStringAttribute(idxPrintFields, FieldList());
    if (fType == T::ftStatusView && !fActionGroupDefs.FindByIdentifier("TASKS"))
        fActionGroupDefs.Add(std::make_unique<TcActionGroupDef>(fCT, "TASKS,TASKS"));
    fFocusFrameOnInsert = true;
    fActionDefs.InitPermissions(fCT);
    // The permission step can take actions out of the list, so the pointer to the grid action is
    // dropped if its action is no longer there.
    if (fGridActionDef && !fActionDefs.Contains(fGridActionDef)) fGridActionDef = nullptr;
    fActionGroupDefs.RemoveUnusedGroups();
}

// Problems are added as messages instead of being raised, so one run can report several. The type
// rules rely on the values that Derive has filled in.
void TcBaseFrameDef::Check(IViewParser& aParser) {
    TcDef::Check(aParser);
    const std::string dataset = DatasetIdentifier();
    if (fType == T::ftCustom && TypeIdentifier().empty())
        aParser.AddMessage("Frame.TypeIdentifier required for custom frames.", -1, vpmError);
    if (fType == T::ftUpDown && SequenceField().empty())
        aParser.AddMessage("Frame.SequenceField required for sequence frames.", -1, vpmError);
    switch (fType) {
    case T::ftDefault:
    case T::ftMemo:
    case T::ftUpDown:
    case T::ftSearch:
    case T::ftSelection:
    case T::ftLog:
    case T::ftLogBar:
    case T::ftStatusView:
        if (dataset.empty()) aParser.AddMessage("Frame.Dataset required", -1, vpmError);
        break;
    // Choice, text, image, custom, document and HTML edit frames may lack a dataset as far as this
    // check goes. TcFrameDef::Check is stricter for frames on a form.
    default:
        break;
    }
    if ((fType == T::ftMemo || fType == T::ftDocument || fType == T::ftHTMLEdit) && FieldList().empty())
        aParser.AddMessage("Frame.FieldList required", -1, vpmError);
    // The comparison with the catalog runs just when the parser asks for warnings, although one of
    // its messages is an error.
    if (aParser.CheckForWarnings()) CheckAgainstDataset(aParser);
}

// Compares the field names of the frame with the columns of its dataset. A missing dataset
// definition ends the check with a warning here, whereas Init raises an error for it.
void TcBaseFrameDef::CheckAgainstDataset(IViewParser& aParser) {
    const std::string dataset = DatasetIdentifier();
    TcDatasetDef* def = fViewDef.FindDatasetDef(dataset);
    if (!def) {
        if (!dataset.empty()) aParser.AddMessage("Dataset %s not found.", {dataset}, -1, vpmWarning);
        return;
    }
    IViewCatalog* catalog = aParser.CacheDB();
    // Stays empty for a dataset with the VIRTUAL handler, without a catalog, when the table is
    // unknown or when there is no SQL. In those cases a field counts as existing only if it is a
    // virtual column of the dataset.
    std::set<std::string> fields;
    if (def->GetStringAttribute(TcDatasetDef::idxHandler) != "VIRTUAL" && catalog) {
        if (!catalog->FindTable(def->Table())) {
            aParser.AddMessage("Dataset %s not found in cachedb.", {dataset}, -1, vpmError);
        } else if (!def->SQL().empty()) {
            for (const auto& f : def->GetFieldList(*catalog))
                fields.insert(UpperCase(f.Str));
        }
    }
    auto exists = [&](const std::string& aField) {
        return fields.count(UpperCase(aField)) > 0 || def->IsVirtualColumn(aField);
    };
    const struct {
        int Index;
        const char* Message;
    } single[] = {{idxSequenceField, "Sequence field %s not found."},
                  {idxPriorityField, "Priority field %s not found."},
                  {idxDateTimeActionField, "DateTime Action field %s not found."}};
    for (const auto& s : single) {
        const std::string field = GetStringAttribute(s.Index);
        if (!field.empty() && !exists(field)) aParser.AddMessage(s.Message, {field}, -1, vpmWarning);
    }
    // Search frames are left out of the list checks, but their single fields above are still
    // looked up.
    if (fType != T::ftSearch) {
        auto checkList = [&](const std::string& aList, const char* aUnknown, const char* aDuplicate) {
            // The set is local to one call, so a field may appear in both the field list and the
            // grid list. Names are compared in upper case: "Name,-,NAME" gives one duplicate
            // warning, and "-" entries are skipped and may repeat. An unknown name is reported as
            // unknown each time and not as a duplicate.
            std::set<std::string> seen;
            for (const auto& item : StringToStringListTrimmed(aList, ",")) {
                if (item.Str == "-") continue;
                if (!exists(item.Str))
                    aParser.AddMessage(aUnknown, {item.Str}, -1, vpmWarning);
                else if (!seen.insert(UpperCase(item.Str)).second)
                    aParser.AddMessage(aDuplicate, {item.Str}, -1, vpmWarning);
            }
        };
        const std::string fieldList = FieldList();
        checkList(fieldList, "Field %s not found.", "Duplicate field %s.");
        // Derive copies the field list into an empty grid or print list. Checking an equal list
        // again would repeat the same warnings under another name.
        if (GridFieldList() != fieldList)
            checkList(GridFieldList(), "Grid field %s not found.", "Duplicate grid field %s.");
        if (PrintFields() != fieldList)
            checkList(PrintFields(), "Print field %s not found.", "Duplicate print field %s.");
    }
    if (fType == T::ftUpDown) {
        const std::string orderBy = UpperCase(def->GetStringAttribute(TcDatasetDef::idxOrderBy));
        if (orderBy.empty())
            aParser.AddMessage(
                "Dataset %s doesn't have an Order By specified. Sequence frames must be ordered "
                "by the sequence field.",
                {dataset}, -1, vpmWarning);
        // The sequence field may stand anywhere in the order, so "PARENT,SEQNO" satisfies SEQNO.
        // The test for an empty order is needed because searching for an empty field name in an
        // empty string succeeds at position 0. A missing order gives this warning as well as the
        // one above.
        if (orderBy.find(UpperCase(SequenceField())) == std::string::npos || orderBy.empty())
            aParser.AddMessage("Dataset %s isn't ordered by the SequenceField.", {dataset}, -1, vpmWarning);
    }
}

// Needs the dataset definitions of the view to be in place, since the frame looks its own up by
// identifier and keeps a pointer that it does not own.
void TcBaseFrameDef::Init() {
    TcDef::Init();
    fActionDefs.Init();
    const std::string dataset = DatasetIdentifier();
    if (!dataset.empty()) {
        fDatasetDef = fViewDef.FindDatasetDef(dataset);
        if (!fDatasetDef)
            RaiseDeveloperErrorFmt("Cannot find dataset definition %s for frame %s.",
                                   {dataset, Identifier()});
        // This changes the dataset definition itself, so other frames on the same dataset see the
        // setting too.
        if (fType == T::ftStatusView) fDatasetDef->SetStringAttribute(TcDatasetDef::idxFullTableScan, "Y");
    }
    const std::string caption = Caption();
    if (!caption.empty()) {
        // "none" in any case is how a script asks for no caption. It is cleared in this branch, so
        // the default below does not fill it in again.
        if (SameText(caption, "none")) SetStringAttribute(idxCaption, "");
    } else if (fDatasetDef && fViewDef.CacheDB()) {
        if (auto table = fViewDef.CacheDB()->FindTable(fDatasetDef->Table());
            table && !table->PluralName.empty()) {
            SetStringAttribute(idxCaption, table->PluralName);
            // Stays set when a memo frame then takes the column's name, so the flag means that the
            // caption did not come from the script.
            fHasDefaultCaption = true;
            // A memo frame shows one field: its name says more than the table's.
            if (fType == T::ftMemo)
                if (auto column = fViewDef.CacheDB()->FindBaseColumn(fDatasetDef->Table(), FieldList());
                    column && column->Name && !column->Name->empty())
                    SetStringAttribute(idxCaption, *column->Name);
        }
    }
    const std::string description = Description();
    // Two percent signs are taken as the mark of a parameter: "Order %ID%" sets the flag, "50%
    // done" does not.
    const size_t first = description.find('%');
    fDescriptionHasParams =
        first != std::string::npos && description.find('%', first + 1) != std::string::npos;
}

// An unknown identifier raises an error and leaves the list as it was. After a removal the grid
// action pointer has to be cleared if it named that action, or it would point at something the
// list no longer holds.
void TcBaseFrameDef::DeleteActionDefByIdentifier(std::string_view aIdentifier) {
    TcActionDef* action = fActionDefs.ByIdentifier(aIdentifier);
    if (!fActionDefs.Delete(action)) RaiseDeveloperErrorFmt("ActionDef %s not found.", {aIdentifier});
    if (fGridActionDef == action) fGridActionDef = nullptr;
}

// Registrations from the actions come first and may fill all three lists. The frame's own event
// methods follow and go to the handler lines.
void TcBaseFrameDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                            TStringList& aDeclarations) {
    fActionDefs.GenerateViewCodeScript(aHandlerLines, aDatasetHandlerLines, aDeclarations);
    AddMethodRegistrations(aHandlerLines, "", rpNormal, fViewDef.Version(), rtcForm, "");
}

const TcViewAttributesDef& TcFrameDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenFrame},
                                                       std::vector<TViewTokenKind>{tkClose});
        // The base table is copied first, so the base class finds its attributes at the same
        // positions here. The frame's own attributes start at 100, clear of the shared ones.
        t->Assign(TcBaseFrameDef::AttributesDefOf());
        t->PadAttributesDef(100);
        t->Add<TcListAttributeDef>("Location", std::vector<std::string>{"1", "2"},
                                   std::vector<std::string>{"TOP", "BOTTOM", "T", "B"})
            .SetRequired();
        t->Add<TcIntegerAttributeDef>("Height");
        t->Add<TcIntegerAttributeDef>("Width");
        return t;
    }();
    return *table;
}

// The base step has to run first, because the default field list and the layout below use the grid
// fields and the grid setting it computes. Derive is meant to run once per frame: a second run
// would insert another default list into the frame bar.
void TcFrameDef::Derive(IViewCatalog* aCacheDB) {
    TcBaseFrameDef::Derive(aCacheDB);
    if (fFrameBarDef && !fFrameBarDef->FieldListDefs().empty()) {
        // When the frame bar offers field lists, the frame's own fields are put in front as the
        // first choice. The caption is Dutch unless the session's language is English; without a
        // session it is "Default".
        auto& lists = fFrameBarDef->FieldListDefs();
        lists.insert(lists.begin(), std::make_unique<TcFieldListDef>(
                                        fCT, fCT && fCT->Language() != lEN ? "Standaard" : "Default",
                                        FieldList(), GridFieldList()));
    }
    // Comes before the layout choice, which reads the location. On other frame types a missing
    // location stays empty.
    if (Location().empty() && fType == T::ftStatusView) SetStringAttribute(idxLocation, "1");
    // Without a grid the frame starts as a record; without a form layout, or anywhere but at
    // location 1, it starts as a grid. A top frame that allows both starts as a grid if its
    // dataset has FullTableScan Y and as a record otherwise, also when the dataset is not found.
    if (InitialLayout().empty()) {
        std::string layout;
        if (!EnableGridLayout())
            layout = "R";
        else if (!EnableFormLayout() || Location() != "1")
            layout = "G";
        else {
            const TcDatasetDef* dataset = fViewDef.FindDatasetDef(DatasetIdentifier());
            layout =
                dataset && dataset->GetStringAttribute(TcDatasetDef::idxFullTableScan) == "Y" ? "G" : "R";
        }
        SetStringAttribute(idxInitialLayout, layout);
    }
}

void TcFrameDef::Check(IViewParser& aParser) {
    TcBaseFrameDef::Check(aParser);
    // Widens the base rule to the other types, such as choice and image frames; text and document
    // frames remain free to have no dataset.
    if (DatasetIdentifier().empty() && fType != T::ftText && fType != T::ftDocument)
        aParser.AddMessage("Frame.Dataset required.", -1, vpmError);
}

const TcViewAttributesDef& TcRerouteDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{});
        t->Add<TcUppercasedAttributeDef>("Identifier")
            .SetRequired()
            .SetDescription("A field or variable name.");
        t->Add<A>("Value").SetRequired().SetDescription(
            "When the field or variable has this value the page is rerouted.");
        t->Add<TcUppercasedAttributeDef>("PageIdentifier")
            .SetRequired()
            .SetDescription("The page to activate.");
        return t;
    }();
    return *table;
}

// Takes a rule such as "STATUS=A,PAGE2" apart into the field STATUS, the value A and the page
// PAGE2. The equals sign is split off first, so the comma is looked for in the part after it.
TcRerouteDef::TcRerouteDef(IViewSession* aCT, const std::string& aParams) : TcDef(aCT, AttributesDefOf()) {
    std::string identifier, rest, value, page;
    SplitString(aParams, "=", identifier, rest);
    SplitString(rest, ",", value, page);
    SetStringAttribute(idxIdentifier, identifier);
    SetStringAttribute(idxValue, value);
    SetStringAttribute(idxPageIdentifier, page);
}

// Each reroute line appends a rule to its list, so the rules keep the order of the script, with
// Next and Back held apart.
TcPageDef::TcPageDef(TcDBFormViewDef& aViewDef) : TcBaseFrameDef(aViewDef, AttributesDefOf()) {
    AddSetValueCallback(idxRerouteNext, [this](IViewParser&, std::string& aValue) {
        fRerouteNextDefs.push_back(std::make_unique<TcRerouteDef>(fCT, aValue));
    });
    AddSetValueCallback(idxRerouteBack, [this](IViewParser&, std::string& aValue) {
        fRerouteBackDefs.push_back(std::make_unique<TcRerouteDef>(fCT, aValue));
    });
}

void TcPageDef::Derive(IViewCatalog* aCacheDB) {
    TcBaseFrameDef::Derive(aCacheDB);
    // Has to follow the base step, which reads an empty InitialLayout to choose the grid setting.
    // A version 2 page with nothing set thus gets no grid and starts as a record; under version 1
    // a default page starts as a grid.
    if (InitialLayout().empty()) SetStringAttribute(idxInitialLayout, EnableGridLayout() ? "G" : "R");
    // Record checking is on by default above version 1, automatic posting at any version. Search
    // pages get neither unless the script sets them.
    if (GetStringAttribute(idxCheckRecord).empty())
        SetYNAttribute(idxCheckRecord, fViewDef.Version() > 1 && fType != T::ftSearch);
    if (GetStringAttribute(idxAutoPostOnNext).empty())
        SetYNAttribute(idxAutoPostOnNext, fType != T::ftSearch);
    // A text page without an image gets the configured wizard picture if the session has one,
    // otherwise the built-in name. The early return keeps the flag that marks the image as a
    // default from being reset below.
    if (fType == T::ftText && ImageIdentifier().empty()) {
        SetStringAttribute(idxImage,
                           fCT && fCT->HasConfigData("IMG_WIZARD") ? "IMG_WIZARD" : "VOR_IMG_WIZARD");
        fIsDefaultAssignedImage = true;
        return;
    }
    fIsDefaultAssignedImage = false;
    // "none" counts as an image name in the test above, so a text page that says it skips the
    // default picture and ends up here with no image.
    if (SameText(ImageIdentifier(), "none")) SetStringAttribute(idxImage, "");
}

const TcViewAttributesDef& TcPageDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenPage},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcBaseFrameDef::AttributesDefOf());
        t->PadAttributesDef(100);
        t->Add<TcYNAttributeDef>("CheckDataset").SetDefault("N");
        // CheckRecord and AutoPostOnNext carry no default, because TcPageDef::Derive computes them
        // from the version and the page type when they are empty.
        t->Add<TcYNAttributeDef>("CheckRecord");
        t->Add<TcYNAttributeDef>("AutoPostOnNext");
        t->Add<TcMultiLine_StringListAttributeDef>("RequiredFields", ',');
        t->Add<TcUppercasedAttributeDef>("BackPage");
        t->Add<TcUppercasedAttributeDef>("NextPage");
        for (const char* a : {"OnBack", "OnNext", "OnCancel", "OnClose", "OnExec"})
            t->Add<TcMethodAttributeDef>(a, wrStep);
        for (const char* a : {"OnBackUpdate", "OnNextUpdate", "OnCancelUpdate", "OnCloseUpdate"})
            t->Add<TcMethodAttributeDef>(a, wrUpdateStep);
        t->Add<TcSubDefAttributeDef>("RerouteNext", &TcRerouteDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaProperty)
            .SetDescription("Reroute rule for Next: identifier = value, page (one per line).");
        // The plain word Reroute means the Next direction; a rule for Back has to be written as
        // RerouteBack.
        t->AddAlias("Reroute", "RerouteNext");
        t->Add<TcSubDefAttributeDef>("RerouteBack", &TcRerouteDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaProperty)
            .SetDescription("Reroute rule for Back: identifier = value, page (one per line).");
        return t;
    }();
    return *table;
}

} // namespace vor
