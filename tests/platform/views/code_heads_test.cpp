/*
 * Pins down the text that ties view events to script methods: the registration line of a rule
 * type, the procedure head its method must have, and the types, modes and class names the compiler
 * compares that head with. The tests read one shared list of implementations, looked up by rule
 * type or by event name, and need no database or parsed view. The last test runs the start-up step
 * first and then compares attribute positions with the index constants that definitions use to
 * read their values. Strings are compared exactly, so a changed space or quote fails.
 */
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "platform/views/code_heads.hpp"
#include "platform/views/definition_tables.hpp"
#include "platform/views/menu_defs.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {
namespace {

const TcRuleTypeCodeImplementations& List() {
    return RuleTypeCodeImplementations();
}

// For each class of rule type, the registration line of the method ORDERS_X
// in dataset code and in form code (dataset ORDERS, field CUSTOMER).
TEST(CodeHeads, RegistrationLinesOfEveryRuleTypeThatHasAHead) {
    // A null FormCode means that form code registers the method with the same line as dataset
    // code. In these rows the third quoted argument is empty for form and dataset events, the
    // field for column events, and the method name again for actions, steps and submit events.
    const struct {
        TRuleType Type;
        const char* DatasetCode;
        const char* FormCode;
    } cases[] = {
        {rAction, "RegisterHandlerWithPriority(rAction, 'ORDERS_X', 'ORDERS_X', rpNormal);", nullptr},
        {frOnCloseQuery, "RegisterHandlerWithPriority(frOnCloseQuery, 'ORDERS_X', '', rpNormal);", nullptr},
        {frOnClose, "RegisterHandlerWithPriority(frOnClose, 'ORDERS_X', '', rpNormal);", nullptr},
        {frBeforeViewDefInit, "RegisterHandlerWithPriority(frBeforeViewDefInit, 'ORDERS_X', '', rpNormal);",
         nullptr},
        {drAfterPost, "RegisterHandlerWithPriority(drAfterPost, 'ORDERS_X', '', rpNormal);",
         "RegisterDatasetHandlerWithPriority('ORDERS', drAfterPost, 'ORDERS_X', '', rpNormal);"},
        {drOverrideDelete, "RegisterHandlerWithPriority(drOverrideDelete, 'ORDERS_X', '', rpNormal);",
         "RegisterDatasetHandlerWithPriority('ORDERS', drOverrideDelete, 'ORDERS_X', '', rpNormal);"},
        {drOnPostError, "RegisterHandlerWithPriority(drOnPostError, 'ORDERS_X', '', rpNormal);",
         "RegisterDatasetHandlerWithPriority('ORDERS', drOnPostError, 'ORDERS_X', '', rpNormal);"},
        {drOnFilterRecord, "RegisterHandlerWithPriority(drOnFilterRecord, 'ORDERS_X', '', rpNormal);",
         "RegisterDatasetHandlerWithPriority('ORDERS', drOnFilterRecord, 'ORDERS_X', '', rpNormal);"},
        {crOnValidate, "RegisterHandlerWithPriority(crOnValidate, 'ORDERS_X', 'CUSTOMER', rpNormal);",
         "RegisterDatasetHandlerWithPriority('ORDERS', crOnValidate, 'ORDERS_X', 'CUSTOMER', rpNormal);"},
        {crOnGetText, "RegisterHandlerWithPriority(crOnGetText, 'ORDERS_X', 'CUSTOMER', rpNormal);",
         "RegisterDatasetHandlerWithPriority('ORDERS', crOnGetText, 'ORDERS_X', 'CUSTOMER', rpNormal);"},
        {crOnSetText, "RegisterHandlerWithPriority(crOnSetText, 'ORDERS_X', 'CUSTOMER', rpNormal);",
         "RegisterDatasetHandlerWithPriority('ORDERS', crOnSetText, 'ORDERS_X', 'CUSTOMER', rpNormal);"},
        {wrStep, "RegisterHandlerWithPriority(wrStep, 'ORDERS_X', 'ORDERS_X', rpNormal);", nullptr},
        {wrUpdateStep, "RegisterHandlerWithPriority(wrUpdateStep, 'ORDERS_X', 'ORDERS_X', rpNormal);",
         nullptr},
        {frOnSubmitEvent, "RegisterHandlerWithPriority(frOnSubmitEvent, 'ORDERS_X', 'ORDERS_X', rpNormal);",
         nullptr},
    };
    // The rows share the same assertions, so the trace is what tells a reader which rule type
    // failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(RuleTypeName(c.Type));
        // The range test relies on the enum order from crOnChange to crOnDialogShow, and
        // crOnGetText and crOnSetText are tested by name beside it. These column rules pass the
        // field, the others pass ORDERS. For crOnValidate that puts 'CUSTOMER' in the line, while
        // drAfterPost receives ORDERS and still prints ''.
        const std::string identifier = c.Type >= crOnChange && c.Type <= crOnDialogShow ? "CUSTOMER"
                                       : c.Type == crOnGetText || c.Type == crOnSetText ? "CUSTOMER"
                                                                                        : "ORDERS";
        EXPECT_EQ(RuleTypeRegistrationLine(c.Type, "ORDERS_X", identifier, rpNormal, 5, rtcDataset, "ORDERS"),
                  c.DatasetCode);
        // Form code can hold several datasets, so dataset and column events gain the dataset name
        // as first argument and use RegisterDatasetHandlerWithPriority. Here the name comes in as
        // the last argument. In the call after the loop that argument is empty, and 'ORDERS' is
        // taken from the identifier instead.
        EXPECT_EQ(RuleTypeRegistrationLine(c.Type, "ORDERS_X", identifier, rpNormal, 5, rtcForm, "ORDERS"),
                  c.FormCode ? c.FormCode : c.DatasetCode);
    }
    // The example of the form code of dataset ORDERS, and another priority.
    EXPECT_EQ(RuleTypeRegistrationLine(drAfterPost, "ORDERS_AFTERPOST", "ORDERS", rpNormal, 5, rtcForm, ""),
              "RegisterDatasetHandlerWithPriority('ORDERS', drAfterPost, 'ORDERS_AFTERPOST', '', rpNormal);");
    // The priority is written by its name, so rpMeta shows up as rpMeta and not as a number.
    // Dataset code does not need the identifier for this event, which is why an empty one is
    // accepted.
    EXPECT_EQ(RuleTypeRegistrationLine(drAfterPost, "X", "", rpMeta, 5, rtcDataset, ""),
              "RegisterHandlerWithPriority(drAfterPost, 'X', '', rpMeta);");
    // A rule type without an implementation must raise an error instead of giving an empty line.
    // FAIL is reached when nothing is thrown, and it leaves the test by returning, so the handler
    // below does not swallow it.
    try {
        RuleTypeRegistrationLine(wrBeforeViewDefInit, "X", "", rpNormal, 5, rtcForm, "");
        FAIL();
    } catch (const EInternal& e) {
        // Searching for the sentence leaves room for other text around it in the message.
        EXPECT_NE(e.Message().find("Unable to find implementation for wrBeforeViewDefInit."),
                  std::string::npos);
    }
}

TEST(CodeHeads, ProcedureHeadsAndWhatTheCompilerChecks) {
    // Types starts with an entry for the result, 0 for a procedure, followed by one entry per
    // parameter. Modes and Classes have entries for the parameters alone. For crOnGetText at
    // version 5, Types is {0, 25, 28, 129} for three parameters, Modes is {0, 2, 0} because the
    // middle one is var, and just TField has a class name. A const parameter has mode 0, like a
    // plain one.
    const struct {
        TRuleType Type;
        int Version;
        const char* Head;
        const char* Expected;
        std::vector<int> Types;
        std::vector<int> Modes;
        std::vector<std::string> Classes;
    } cases[] = {
        {rAction, 4, "procedure Go;", "procedure", {0}, {}, {}},
        {rAction,
         3,
         "procedure Go(aSender: TObject);",
         "procedure (aSender: TObject)",
         {0, 25},
         {0},
         {"TObject"}},
        {frOnCloseQuery,
         5,
         "function Go(aFormCancelled: Boolean): Boolean;",
         "function (aFormCancelled: Boolean): Boolean",
         {129, 129},
         {0},
         {""}},
        {frOnCloseQuery,
         3,
         "procedure Go(aSender: TObject; aFormCancelled: Boolean);",
         "procedure (aSender: TObject; aFormCancelled: Boolean)",
         {0, 25, 129},
         {0, 0},
         {"TObject", ""}},
        {drBeforePost, 5, "procedure Go;", "procedure", {0}, {}, {}},
        {drBeforePost,
         3,
         "procedure Go(aDataset: TDataset);",
         "procedure (aDataset: TDataset)",
         {0, 25},
         {0},
         {"TDataSet"}},
        {drOnEditError,
         5,
         "procedure Go(aMessage: String; var aAction: TDataAction);",
         "procedure (aMessage: String; var aAction: TDataAction)",
         {0, 28, 129},
         {0, 2},
         {"", ""}},
        {drOnFilterRecord,
         5,
         "procedure Go(var aAccept: Boolean);",
         "procedure (var aAccept: Boolean)",
         {0, 129},
         {2},
         {""}},
        {crOnChange,
         5,
         "procedure Go(aField: TField);",
         "procedure (aField: TField)",
         {0, 25},
         {0},
         {"TField"}},
        {crOnGetText,
         5,
         "procedure Go(aField: TField; var aText: string; aDisplayText: Boolean);",
         "procedure (aField: TField; var aText: string; aDisplayText: Boolean)",
         {0, 25, 28, 129},
         {0, 2, 0},
         {"TField", "", ""}},
        {crOnSetText,
         5,
         "procedure Go(aField: TField; const aText: string);",
         "procedure (aField: TField; const aText: string)",
         {0, 25, 28},
         {0, 0},
         {"TField", ""}},
        {wrStep,
         5,
         "procedure Go(var aNewFrame: TcFrameHandler);",
         "procedure (var aNewFrame: TcFrameHandler)",
         {0, 25},
         {2},
         {"TcFrameHandler"}},
        {wrUpdateStep,
         5,
         "procedure Go(var aState, aCacheState: Boolean);",
         "procedure (var aState, aCacheState: Boolean)",
         {0, 129, 129},
         {2, 2},
         {"", ""}},
        {frOnLinkEvent,
         5,
         "procedure Go(aParams: TStringList);",
         "procedure (aParams: TStringList)",
         {0, 25},
         {0},
         {"TStringList"}},
    };
    // The script version is part of the key: rAction takes aSender at version 3 and nothing at
    // version 4, so a row is identified by type and version together.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(RuleTypeName(c.Type)) + " " + std::to_string(c.Version));
        const TcRuleTypeCodeImplementation& i = List().Find(c.Type);
        // The list entry and the free function must give the same head, complete with method name
        // and semicolon.
        EXPECT_EQ(i.GetImplementation("Go", c.Version), c.Head);
        EXPECT_EQ(RuleTypeProcedureHead(c.Type, "Go", c.Version), c.Head);
        const TcCompilerVerification v = i.GetCompilerVerification(rtcForm, c.Version);
        // The compiler's form of the head drops the name and the closing semicolon: "procedure
        // Go;" becomes "procedure".
        EXPECT_EQ(v.CorrectHeader, c.Expected);
        EXPECT_EQ(v.Types, c.Types);
        EXPECT_EQ(v.Modes, c.Modes);
        EXPECT_EQ(v.ClassNames, c.Classes);
    }
}

TEST(CodeHeads, FindingImplementationsAndTheirIdentifiers) {
    // By name the wizard step wins over the form's OnClose; by type the form's.
    const TcRuleTypeCodeImplementation* byName = List().FindByName("onclose", rtcForm);
    // Stops here on a null result, because the next line dereferences the pointer.
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->RuleType(), wrStep);
    EXPECT_EQ(List().Find(frOnClose).Name(), "OnClose");
    EXPECT_EQ(List().Find(wrStep).Name(), "OnActivate");
    EXPECT_EQ(List().Find(wrUpdateStep).Name(), "OnBackUpdate");
    // One implementation can answer to several event names: this one calls itself OnBackUpdate,
    // yet OnNextUpdate finds it in wizard code. The code kind limits the search, so the same name
    // gives null for a form.
    EXPECT_EQ(List().FindByName("OnNextUpdate", rtcWizard)->RuleType(), wrUpdateStep);
    EXPECT_EQ(List().FindByName("OnNextUpdate", rtcForm), nullptr);
    EXPECT_EQ(List().FindByName("AfterPost", rtcDataset)->RuleType(), drAfterPost);
    EXPECT_EQ(List().FindByName("NoSuchEvent", rtcDontCare), nullptr);

    const TcRuleTypeCodeImplementation& post = List().Find(drAfterPost);
    // An empty identifier falls back to the event's own name, which also supplies the procedure
    // name two lines below.
    EXPECT_EQ(post.ConvertIdentifier(""), "AfterPost");
    // Characters that cannot stand in a script name become underscores: the leading digit and the
    // dash in 1A-B give _A_B.
    EXPECT_EQ(post.ConvertIdentifier("1A-B"), "_A_B");
    EXPECT_EQ(post.GetImplementation("", 5), "procedure AfterPost;");
    // A dataset event needs an identifier in form code, where the dataset has to be named, but not
    // in dataset code. Column and link events need one even there.
    EXPECT_FALSE(post.NeedsIdentifier(rtcDataset));
    EXPECT_TRUE(post.NeedsIdentifier(rtcForm));
    EXPECT_TRUE(List().Find(crOnChange).NeedsIdentifier(rtcDataset));
    EXPECT_TRUE(List().Find(frOnLinkEvent).NeedsIdentifier(rtcDataset));
    EXPECT_FALSE(List().Find(rAction).NeedsIdentifier(rtcForm));
    // 1 + 1 + 5 notify + 24 dataset + 3 error + 1 filter + 6 field + 2 text + 7 steps + 4 updates + 2 lists
    EXPECT_EQ(List().Count(), 56);
}

TEST(CodeHeads, StartUpBuildsTheTablesAtTheirIndexes) {
    // Has to run before the rows below are built, since they bind references to the attribute
    // tables.
    StartViewDefinitions();
    // Definitions read their values by index: the padding keeps each group where the readers expect it.
    const struct {
        // The first rows look up base frame constants in the table of TcFrameDef, so the
        // attributes of the base must keep their positions in the derived table.
        const TcViewAttributesDef& Table;
        const char* Attribute;
        int Index;
    } cases[] = {
        {TcFrameDef::AttributesDefOf(), "ENABLEFORMLAYOUT", TcBaseFrameDef::idxEnableFormLayout},
        {TcFrameDef::AttributesDefOf(), "ONSUBMITEVENT", TcBaseFrameDef::idxOnSubmitEvent},
        {TcFrameDef::AttributesDefOf(), "FRAMEBAR", TcBaseFrameDef::idxFrameBar},
        {TcFrameDef::AttributesDefOf(), "WIDTH", TcFrameDef::idxWidth},
        {TcPageDef::AttributesDefOf(), "REROUTEBACK", TcPageDef::idxRerouteBack},
        {TcActionDef::AttributesDefOf(), "LOGEXECUTE", TcActionDef::idxLogExecute},
        {TcMenuDef::AttributesDefOf(), "ACTION", TcMenuDef::idxAction},
        {TcColumnDef::AttributesDefOf(), "ONSETTEXT", TcColumnDef::idxOnSetText},
        {TcViewVirtualColumnDef::AttributesDefOf(), "ONLOOKUPADD", TcViewVirtualColumnDef::idxOnLookupAdd},
        {TcFrameBarDef::AttributesDefOf(), "FILTERFIELD", TcFrameBarDef::idxFilterField},
        {TcDatasetDef::AttributesDefOf(), "COLUMN", TcDatasetDef::idxColumn},
        {TcStatusviewDef::AttributesDefOf(), "SORTKEY", TcStatusviewDef::idxSortKey},
    };
    // An attribute inserted or removed ahead of one of these moves its position away from the
    // constant, and readers would then fetch a neighbour's value.
    for (const auto& c : cases)
        EXPECT_EQ(c.Table.RawIndexOf(c.Attribute), c.Index) << c.Attribute;
}

} // namespace
} // namespace vor
