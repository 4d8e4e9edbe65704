#include "platform/views/frame_defs.hpp"

#include <array>

#include "core/exceptions.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

namespace {

struct TFrameWord {
    std::string_view Identifier;
    TFrameType Type;
};

constexpr std::array<TFrameWord, 16> kFrameWords{{
    {"", TFrameType::ftUnknown},
    {"DEFAULT", TFrameType::ftDefault},
    {"MEMO", TFrameType::ftMemo},
    {"UP/DOWN", TFrameType::ftUpDown},
    {"ORDERED", TFrameType::ftUpDown},
    {"CUSTOM", TFrameType::ftCustom},
    {"TEXT", TFrameType::ftText},
    {"SEARCH", TFrameType::ftSearch},
    {"CHOICE", TFrameType::ftChoice},
    {"SELECTION", TFrameType::ftSelection},
    {"LOG", TFrameType::ftLog},
    {"IMAGE", TFrameType::ftImage},
    {"LOGBAR", TFrameType::ftLogBar},
    {"STATUSVIEW", TFrameType::ftStatusView},
    {"DOCUMENT", TFrameType::ftDocument},
    {"HTMLEDIT", TFrameType::ftHTMLEdit},
}};

using A = TcSimpleAttributeDef;

} // namespace

TFrameType TcBaseFrameDef::FrameTypeByIdentifier(std::string_view aWord) {
    for (const TFrameWord& w : kFrameWords)
        if (w.Identifier == aWord) return w.Type;
    RaiseDeveloperError("Unknown frame/page type.");
}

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
        t->Add<TcListAttributeDef>("InitialLayout", std::vector<std::string>{"G", "R"},
                                   std::vector<std::string>{"GRID", "RECORD", "GRID", "FORM"});
        t->AddAlias("InitialView", "InitialLayout");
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
        return t;
    }();
    return *table;
}

TcBaseFrameDef::TcBaseFrameDef(TcDBFormViewDef& aViewDef, const TcViewAttributesDef& aAttributesDef)
    : TcDef(aViewDef.CT(), aAttributesDef), fViewDef(aViewDef) {
    AddSetValueCallback(idxType, [this](IViewParser&, std::string& aValue) {
        aValue = UpperCase(aValue);
        fType = FrameTypeByIdentifier(aValue);
    });
}

void TcBaseFrameDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList&, TStringList&) {
    AddMethodRegistrations(aHandlerLines, "", rpNormal, fViewDef.Version(), rtcForm, "");
}

const TcViewAttributesDef& TcFrameDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenFrame},
                                                       std::vector<TViewTokenKind>{tkClose});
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

const TcViewAttributesDef& TcPageDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenPage},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcBaseFrameDef::AttributesDefOf());
        t->PadAttributesDef(100);
        t->Add<TcYNAttributeDef>("CheckDataset").SetDefault("N");
        t->Add<TcYNAttributeDef>("CheckRecord");
        t->Add<TcYNAttributeDef>("AutoPostOnNext");
        t->Add<TcMultiLine_StringListAttributeDef>("RequiredFields", ',');
        t->Add<TcUppercasedAttributeDef>("BackPage");
        t->Add<TcUppercasedAttributeDef>("NextPage");
        for (const char* a : {"OnBack", "OnNext", "OnCancel", "OnClose", "OnExec"})
            t->Add<TcMethodAttributeDef>(a, wrStep);
        for (const char* a : {"OnBackUpdate", "OnNextUpdate", "OnCancelUpdate", "OnCloseUpdate"})
            t->Add<TcMethodAttributeDef>(a, wrUpdateStep);
        return t;
    }();
    return *table;
}

} // namespace vor
