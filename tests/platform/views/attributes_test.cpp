/*
 * Parses short view scripts and checks what the resulting definition holds for its attributes:
 * normalised values, aliases, defaults, lists and the messages a bad value leaves. Scripts go
 * through Parse, which hands back the definition and, on request, its messages as text. The
 * remaining checks work without a parsed script, on an attribute table, a single list definition
 * or the line lookup of TcViewParser. Bad input surfaces in two ways: as a message in the
 * definition when it comes from a script, and as an exception when a value is set or checked
 * without a parser.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/exceptions.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"

namespace vor {
namespace {

// Parses without a catalog, under the identifier "V". The messages are appended to aMessages as
// "line:text" rows, so a caller that reuses a string sees the earlier rows too.
std::unique_ptr<TcViewDef> Parse(const std::string& aScript, std::string* aMessages = nullptr) {
    // Static, so the one session serves all calls and outlives the definitions handed back.
    static TcSimpleViewSession session;
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    ParseViewScript(&session, nullptr, aScript, def, false, false, type, true, "", "V", 1);
    if (aMessages)
        for (const auto& m : def->Messages())
            *aMessages += std::to_string(m->fLine) + ":" + m->fMessage + "\n";
    return def;
}

TEST(ViewAttributes, YesNoValuesAndAliases) {
    // "maybe" is rejected with a message, yet its upper-cased text is still stored. An empty value
    // is accepted as it is and does not turn into N.
    const struct {
        const char* Written;
        const char* Stored;
        bool Error;
    } cases[] = {{"YES", "Y", false}, {"yes", "Y", false},      {"No", "N", false},
                 {"n", "N", false},   {"maybe", "MAYBE", true}, {"", "", false}};
    for (const auto& c : cases) {
        std::string messages;
        auto def = Parse(std::string("Version = 5\nForm\n  LogShow = ") + c.Written + "\nEnd\n", &messages);
        EXPECT_EQ(def->GetStringAttribute(TcFormViewDef::idxLogShow), c.Stored) << c.Written;
        EXPECT_EQ(!messages.empty(), c.Error) << c.Written << messages;
    }
    // An alias writes its target; both names read the value.
    auto def = Parse(
        "Version = 5\nForm\n  RequiredPermission = admin\n  InvalidateDependantCachedQueries = N\nEnd\n");
    EXPECT_EQ(def->GetStringAttribute(TcFormViewDef::idxPermission), "ADMIN");
    EXPECT_EQ(def->GetStringAttribute(TcFormViewDef::idxRequiredPermission), "ADMIN");
    // The script writes InvalidateDependantCachedQueries; the value is read here under another
    // name of the same attribute.
    EXPECT_EQ(def->AttributeAsString("InvalidateDependingLookups"), "N");
    // Defaults of attributes never written; an integer never written is 0.
    EXPECT_EQ(def->GetStringAttribute(TcFormViewDef::idxLogChanges), "N");
    EXPECT_EQ(def->GetIntegerAttribute(TcFormViewDef::idxHeight), 0);
    EXPECT_THROW(def->AttributeAsString("NoSuchAttribute"), EDeveloper);
}

TEST(ViewAttributes, ListsRulesetsAndMethods) {
    auto def = Parse("Version = 5\nForm\n  Rulesets = First\n  Rulesets = None\n"
                     "  OnClose = (NotInScript)\n  OnCloseQuery = InScript\n  Name = Shown\nEnd\n");
    auto& form = dynamic_cast<TcFormDef&>(*def);
    // Repeated Rulesets lines add up in script order, and None is kept as an entry like First.
    EXPECT_EQ(form.Rulesets().CommaText(), "First,None");
    // The parentheses are not part of the stored name. They mark the method as one outside the
    // code script, which is why IsCodeScriptMethod tells the two handlers apart.
    EXPECT_EQ(form.GetStringAttribute(TcFormDef::idxOnClose), "NOTINSCRIPT");
    EXPECT_FALSE(form.IsCodeScriptMethod("OnClose"));
    EXPECT_TRUE(form.IsCodeScriptMethod("OnCloseQuery"));
    EXPECT_EQ(form.Name(), "Shown");
    // Without Name the view is named after its identifier, and that is its rule set.
    auto bare = Parse("Version = 5\nForm\nEnd\n");
    EXPECT_EQ(bare->Name(), "V");
    EXPECT_EQ(dynamic_cast<TcViewDef&>(*bare).Rulesets().CommaText(), "V");
}

TEST(ViewAttributes, InternalAttributesAreUnknownTokens) {
    std::string messages;
    Parse("Version = 5\nForm\n  AppendedDef5 = x\nEnd\n", &messages);
    EXPECT_EQ(messages, "3:Unknown token: APPENDEDDEF5. (Value: x).\n");
}

TEST(ViewAttributes, ValuesSetWithoutAParserRaise) {
    auto def = Parse("Version = 5\nForm\nEnd\n");
    // The two bad values raise different exceptions: a text outside the valid list gives
    // EDeveloper, a text that is no integer gives EUser.
    EXPECT_THROW(def->SetStringAttribute(TcFormViewDef::idxSize, "HUGE"), EDeveloper);
    EXPECT_THROW(def->SetStringAttribute(TcFormViewDef::idxHeight, "tall"), EUser);
    def->SetIntegerAttribute(TcFormViewDef::idxHeight, 300);
    EXPECT_EQ(def->GetIntegerAttribute(TcFormViewDef::idxHeight), 300);
    def->SetYNAttribute(TcFormViewDef::idxLogShow, true);
    EXPECT_TRUE(def->GetYNAttribute(TcFormViewDef::idxLogShow));
}

TEST(ViewAttributes, AListWhoseAliasesDoNotFormRowsIsAFaultOfTheTable) {
    // Three aliases cannot be split into rows of two values. The fault shows only when a value is
    // checked, and an empty value returns before that.
    const TcListAttributeDef broken("Broken", {"A", "B"}, {"X", "Y", "Z"});
    EXPECT_THROW(broken.CheckValue("A", nullptr), EInternal);
    EXPECT_EQ(broken.CheckValue("", nullptr), "");
}

TEST(ViewAttributes, HelpTexts) {
    const TcViewAttributesDef& table = TcFormDef::AttributesDefOf();
    std::ostringstream size, logShow, close, frame;
    // With false the text starts with a heading and the description; with true only the line about
    // the value remains.
    table.GetDef("Size").GetHelpText(size, false);
    EXPECT_EQ(size.str(), "<h3 class=\"unindent\">Size</h3>\n<p>Initial size of the form.</p>\n"
                          "<p>Valid values: MAX, MAX800, MAX1024, MAX-, MAX800- or MAX1024-</p>\n");
    table.GetDef("LogShow").GetHelpText(logShow, true);
    EXPECT_EQ(logShow.str(), "<p>Valid values: Y/YES or N/NO</p>\n");
    table.GetDef("OnClose").GetHelpText(close, true);
    EXPECT_EQ(close.str(), "<p>Value is method of type: procedure OnClose;</p>\n");
    table.GetDef("Frame").GetHelpText(frame, false);
    EXPECT_EQ(frame.str(), "<h2>Frame</h2>\n<p></p>\n<p>Defintion tag: FRAME</p>\n");
}

TEST(ViewParserLines, LineOfIdentifierForMessages) {
    const std::vector<std::string> lines = SplitScriptLines(
        "Version = 5\r\nWizard\r\n  Page\r\n    Identifier = One\r\n    NextPage = Two\r\n  End\r\n"
        "  Page\r\n    identifier = two\r\n    BackPage = Three\r\n  End\r\nEnd");
    TcSimpleViewSession session;
    TcViewParser parser(&session, false, lines, nullptr);
    // Results are zero-based: "identifier = two" is the eighth script line, so index 7. With an
    // attribute name, the line of that attribute in the same block is returned, here BackPage at
    // 8. Case is ignored in both arguments, and -1 means not found.
    EXPECT_EQ(parser.GetLineOfIdentifier("TWO", ""), 7);
    EXPECT_EQ(parser.GetLineOfIdentifier("two", "BACKPAGE"), 8);
    EXPECT_EQ(parser.GetLineOfIdentifier("One", "nextpage"), 4);
    EXPECT_EQ(parser.GetLineOfIdentifier("Four", ""), -1);
    EXPECT_EQ(parser.LineNr(), -1);
}

} // namespace
} // namespace vor
