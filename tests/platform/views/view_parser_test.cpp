/*
 * Runs view scripts given as text through ParseViewScript and compares what comes back: the view
 * type, the printed tree, the recorded messages, single attributes and the generated registration
 * code. Most tests go through ParseText, which parses with free-on-error off, so that mistakes end
 * up as messages on the returned definition. The tests that call ParseViewScript themselves need
 * free-on-error or the permission check, both of which can end in an exception. Session state such
 * as defines, permissions, language and development mode changes the result, so tests that need it
 * build their own session. The expected texts are exact, including line numbers, blanks and
 * attribute order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/exceptions.hpp"
#include "platform/session/permission_expression.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"
#include "platform/views/view_tree_printer.hpp"

namespace vor {
namespace {

// The outcome of one parse. Def owns the definition; Tree and Messages are printed copies, and
// both stay empty when the parser returns no definition, so a test should assert Def before it
// trusts an empty Messages.
struct Parsed {
    std::unique_ptr<TcViewDef> Def;
    TViewType Type = vtMenu;
    std::string Tree;
    std::string Messages;
};

// Without a session argument the calls share one static session that lives as long as the program.
// A test that adds defines or permissions must pass its own session, or its changes would reach
// the tests that run later.
Parsed ParseText(const std::string& aScript, TcSimpleViewSession* aSession = nullptr) {
    static TcSimpleViewSession defaultSession;
    Parsed p;
    // The second false switches free-on-error off: errors are recorded and parsing goes on where
    // it can. The true after the type overrules the permission check. ORDERS is the name of the
    // view, which is why the expected trees show ORDERS as root Identifier and Name although the
    // scripts set neither.
    ParseViewScript(aSession ? aSession : &defaultSession, nullptr, aScript, p.Def, false, false, p.Type,
                    true, "", "ORDERS", 12);
    if (p.Def) {
        std::ostringstream tree, messages;
        PrintViewTree(*p.Def, tree);
        PrintViewMessages(*p.Def, messages);
        p.Tree = tree.str();
        p.Messages = messages.str();
    }
    return p;
}

// Covers the normal path of a form: values are normalised, missing ones are filled in, and nothing
// is reported. The whole tree is compared, so a new printed attribute or a changed default breaks
// this test even when parsing itself is right.
TEST(ViewParser, FormScriptGivesTreeWithoutMessages) {
    const Parsed p = ParseText(R"(Version = 5
Form
  Caption = Orders  // shown in the title
  Size = max
  LogShow = yes
  OnClose = ORDERS_CLOSE
  Dataset
    Identifier = Orders
    SQL = [
      SELECT O.ID, O.Customer
      FROM Orders O
    ]
    Customer.Required = Y
    Customer.Name = Client
    RequiredFields = [
      ID,
      Customer
    ]
    AfterPost = (ORDERS_AFTERPOST)
  End
  Frame
    Dataset = Orders
    Location = top
  End
End
)");
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Type, vtForm);
    EXPECT_EQ(p.Messages, "");
    // Several values here are derived. Size becomes MAX and LogShow = yes becomes Y; Location =
    // top becomes 1. Table takes the dataset's identifier, and the frame without an identifier
    // takes that of its dataset. RequiredFields holds CUSTOMER first, from the earlier line
    // Customer.Required = Y, then ID and Customer from the list: the two spellings of the field
    // are both kept. The SQL line break is printed as a backslash and an n, so the attribute stays
    // on one line.
    EXPECT_EQ(p.Tree, "VERSION 5\n"
                      "FORM\n"
                      "  Rulesets = [ORDERS]\n"
                      "  Identifier = ORDERS\n"
                      "  Name = ORDERS\n"
                      "  Caption = Orders\n"
                      "  Size = MAX\n"
                      "  LogShow = Y\n"
                      "  OnClose = ORDERS_CLOSE\n"
                      "  DATASET\n"
                      "    Rulesets = [ORDERS]\n"
                      "    Identifier = ORDERS\n"
                      "    Table = ORDERS\n"
                      "    SQL = SELECT O.ID, O.Customer\\nFROM Orders O\n"
                      "    RequiredFields = [CUSTOMER,ID,Customer]\n"
                      "    AfterPost = (ORDERS_AFTERPOST)\n"
                      "    [Name] CUSTOMER=Client\n"
                      "  END\n"
                      "  FRAME\n"
                      "    TypeIdentifier = DEFAULT\n"
                      "    Identifier = ORDERS\n"
                      "    Dataset = ORDERS\n"
                      "    InitialLayout = R\n"
                      "    EnableGridLayout = Y\n"
                      "    LayoutStyle = H\n"
                      "    Navigator = Y\n"
                      "    RowSelect = N\n"
                      "    Location = 1\n"
                      "    (kind DEFAULT, handler TcDefaultFrameHandler)\n"
                      "  END\n"
                      "END\n");
}

// Checks the defaults that depend on the kind of view and frame. A wizard page gets LayoutStyle V
// and no navigator, while the status view's frame gets H and a navigator. Readonly = Yes on a
// dataset also turns AllowInsert, AllowDelete and AllowEdit to N. Rulesets follows the table
// rather than the identifier: dataset DETAIL on table ORDERS gets [ORDERS].
TEST(ViewParser, WizardAndStatusviewScriptsGiveTrees) {
    const struct {
        const char* Script;
        TViewType Type;
        const char* Tree;
    } cases[] = {
        {"Version = 5\nWizard\n  Caption = New customer\n  AllowCancel = No\n"
         "  Dataset\n    Identifier = Customer\n    AutoInsert = Y\n  End\n"
         "  Page\n    Identifier = Intro\n    Type = Text\n    Dataset = Customer\n    NextPage = Done\n"
         "    OnNext = INTRO_NEXT\n  End\n"
         "  Page\n    Identifier = Done\n    Dataset = Customer\n    BackPage = Intro\n    CheckRecord = Y\n"
         "  End\nEnd\n",
         vtWizard,
         "VERSION 5\nWIZARD\n  Rulesets = [ORDERS]\n  Identifier = ORDERS\n  Name = ORDERS\n"
         "  Caption = New customer\n  AllowCancel = N\n"
         "  DATASET\n    Rulesets = [CUSTOMER]\n    Identifier = CUSTOMER\n    Table = CUSTOMER\n"
         "    AutoOpen = N\n    AutoInsert = Y\n  END\n"
         "  PAGE\n    Type = TEXT\n    TypeIdentifier = TEXT\n    Identifier = INTRO\n    Dataset = "
         "CUSTOMER\n"
         "    InitialLayout = R\n    EnableGridLayout = N\n    LayoutStyle = V\n    Navigator = N\n"
         "    RowSelect = N\n    Image = VOR_IMG_WIZARD\n    CheckRecord = Y\n    AutoPostOnNext = Y\n"
         "    NextPage = DONE\n    OnNext = INTRO_NEXT\n    (kind TEXT, handler TcTextFrameHandler)\n  END\n"
         "  PAGE\n    TypeIdentifier = DEFAULT\n    Identifier = DONE\n    Dataset = CUSTOMER\n"
         "    InitialLayout = R\n    EnableGridLayout = N\n    LayoutStyle = V\n    Navigator = N\n"
         "    RowSelect = N\n    CheckRecord = Y\n    AutoPostOnNext = Y\n    BackPage = INTRO\n"
         "    (kind DEFAULT, handler TcDefaultFrameHandler)\n  END\nEND\n"},
        {"Version = 5\nStatusview\n  Caption = Open orders\n  Dataset\n    Identifier = Detail\n"
         "    Table = Orders\n    Readonly = Yes\n  End\n"
         "  Frame\n    Dataset = Detail\n    Location = Top\n    Type = StatusView\n  End\nEnd\n",
         vtStatusView,
         "VERSION 5\nSTATUSVIEW\n  Rulesets = [ORDERS]\n  Identifier = ORDERS\n  Name = ORDERS\n"
         "  Caption = Open orders\n"
         "  DATASET\n    Rulesets = [ORDERS]\n    Identifier = DETAIL\n    Table = ORDERS\n    ReadOnly = Y\n"
         "    AllowInsert = N\n    AllowDelete = N\n    AllowEdit = N\n  END\n"
         "  FRAME\n    Type = STATUSVIEW\n    TypeIdentifier = STATUSVIEW\n    Identifier = DETAIL\n"
         "    Dataset = DETAIL\n    InitialLayout = R\n    EnableGridLayout = Y\n    LayoutStyle = H\n"
         "    Navigator = Y\n    RowSelect = Y\n    Location = 1\n"
         "    (kind STATUSVIEW, handler TcStatusViewFrameHandler)\n  END\nEND\n"},
    };
    // The first ASSERT that fails leaves the whole test, so later cases are not run; a failed
    // EXPECT lets the loop go on.
    for (const auto& c : cases) {
        const Parsed p = ParseText(c.Script);
        ASSERT_TRUE(p.Def);
        EXPECT_EQ(p.Type, c.Type);
        EXPECT_EQ(p.Messages, "");
        EXPECT_EQ(p.Tree, c.Tree);
    }
}

TEST(ViewParser, BrokenScriptsRecordMessagesWithLinesAndGoOn) {
    const struct {
        const char* Name;
        const char* Script;
        const char* Messages;
    } cases[] = {
        {"unknown attribute ends the block; the parent reads on",
         "Version = 5\nForm\n  Dataset\n    Identifier = A\n    Colour = red\n  End\n  Caption = X\nEnd\n",
         "5: error: Unknown token: COLOUR. (Value: red).\n"},
        {"bad value is stored and reported", "Version = 5\nWizard\n  AllowCancel = maybe\nEnd\n",
         "3: error: Invalid value maybe for property AllowCancel.\n"},
        {"bad integer", "Version = 5\nForm\n  Height = tall\nEnd\n",
         "3: error: Invalid value for Height: tall.\n"},
        {"line that is neither pair nor keyword", "Version = 5\nStatusview\n  Nonsense\nEnd\n",
         "3: error: Unknown token: NONSENSE.\n3: error: Unknown token: NONSENSE. (Value: ).\n"},
        {"unclosed multi-line value runs to the end",
         "Version = 5\nForm\n  Dataset\n    Identifier = A\n    SQL = [\n      SELECT 1\nEnd\n",
         "7: error: Unexpected end of script.\n"},
        {"missing END", "Version = 5\nForm\n  Caption = X\n", "3: error: Unexpected end of script.\n"},
        {"required attribute at the END line", "Version = 5\nForm\n  Frame\n    Dataset = A\n  End\nEnd\n",
         "5: error: Location is required.\n"},
        {"disabled attribute in wizards", "Version = 5\nWizard\n  Size = MAX\nEnd\n",
         "3: error: Unknown token: SIZE. (Value: MAX).\n"},
        {"keywords and names in lower case", "version = 5\nform\n  caption = x\nend\n", ""},
        {"a negative version is accepted", "Version = -2\nForm\nEnd\n", ""},
        {"version 1 status views", "Version = 1\nStatusview\nEnd\n",
         "2: error: Version 1 statusview are no longer supported.\n"},
        {"version not a number", "Version = five\nForm\nEnd\n", "1: error: Invalid version.\n"},
        {"no version", "// comment\nForm\nEnd\n", "2: error: Version expected.\n"},
        {"deprecated attribute",
         "Version = 5\nWizard\n  Dataset\n    Identifier = A\n    AllowSearch = N\n  End\nEnd\n",
         "6: deprecated: AllowSearch is deprecated, use Frame.ShowSearch instead.\n"},
        {"field flag must be Y",
         "Version = 5\nForm\n  Dataset\n    Identifier = A\n    Customer.Required = N\n  End\nEnd\n",
         "5: error: Invalid value N for property CUSTOMER.Required.\n"},
        {"duplicate dataset",
         "Version = 5\nForm\n  Dataset\n    Identifier = A\n  End\n  Dataset\n    Identifier = a\n  "
         "End\nEnd\n",
         "8: error: Duplicate dataset A.\n"},
        {"AutoOpen only in wizards",
         "Version = 5\nForm\n  Dataset\n    Identifier = A\n    AutoOpen = Y\n  End\nEnd\n",
         "5: error: Unknown token: AUTOOPEN. (Value: Y).\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = ParseText(c.Script);
        // Even a script with a missing or invalid version must return a definition, because the
        // messages are stored in it. The case name is added to the output, since the loop gives no
        // other hint which script failed.
        ASSERT_TRUE(p.Def) << c.Name;
        EXPECT_EQ(p.Messages, c.Messages) << c.Name;
    }
}

// Parses nearly the same wizard twice, with and without the Height line, to show the difference
// between a bad value and an unknown attribute: the first is kept and reading goes on, the second
// ends the block.
TEST(ViewParser, BrokenWizardKeepsWhatFollowsItsBadLines) {
    const Parsed p = ParseText("Version = 5\nWizard\n  AllowCancel = perhaps\n  Height = x\n"
                               "  Page\n    Identifier = Only\n    CheckDataset = sure\n  End\n"
                               "  Caption = After the page\nEnd\n");
    EXPECT_EQ(p.Messages, "3: error: Invalid value perhaps for property AllowCancel.\n"
                          "4: error: Unknown token: HEIGHT. (Value: x).\n");
    // Height is disabled in wizards: the WIZARD block ended there, so the
    // page and the caption were not read into it.
    EXPECT_EQ(p.Tree, "VERSION 5\nWIZARD\n  Identifier = ORDERS\n  AllowCancel = PERHAPS\nEND\n");
    // Without the Height line the block is read to its END. The page and caption now appear, and
    // so do Rulesets and Name, which the first tree lacks. The invalid values stay in the tree in
    // upper case, as PERHAPS and SURE.
    const Parsed q = ParseText("Version = 5\nWizard\n  AllowCancel = perhaps\n"
                               "  Page\n    Identifier = Only\n    CheckDataset = sure\n  End\n"
                               "  Caption = After the page\nEnd\n");
    EXPECT_EQ(q.Messages, "3: error: Invalid value perhaps for property AllowCancel.\n"
                          "6: error: Invalid value sure for property CheckDataset.\n"
                          "7: error: Frame.Dataset required\n");
    EXPECT_EQ(q.Tree, "VERSION 5\nWIZARD\n  Rulesets = [ORDERS]\n  Identifier = ORDERS\n  Name = ORDERS\n"
                      "  Caption = After the page\n  AllowCancel = PERHAPS\n"
                      "  PAGE\n    TypeIdentifier = DEFAULT\n    Identifier = ONLY\n    InitialLayout = R\n"
                      "    EnableGridLayout = N\n    LayoutStyle = V\n    Navigator = N\n    RowSelect = N\n"
                      "    CheckDataset = SURE\n    CheckRecord = Y\n    AutoPostOnNext = Y\n"
                      "    (kind DEFAULT, handler TcDefaultFrameHandler)\n  END\nEND\n");
}

TEST(ViewParser, ParseGoesOnAfterAnUnknownTokenInTheEnclosingBlock) {
    const Parsed p = ParseText("Version = 5\nForm\n  Dataset\n    Identifier = A\n    Colour = red\n  End\n"
                               "  Caption = After\nEnd\n");
    // The cast to a reference throws std::bad_cast when the root is not a form, so a wrong root
    // type fails the test here instead of giving a null pointer to check.
    auto& form = dynamic_cast<TcFormDef&>(*p.Def);
    // The DATASET block ended at the bad line; its END closed the form, so
    // the caption line after it was never read.
    EXPECT_EQ(form.DatasetDefs().size(), 1u);
    EXPECT_EQ(form.GetStringAttribute(TcFormViewDef::idxCaption), "");
}

// With free-on-error on, an error arrives as an EDeveloper exception and def stays empty. A caller
// in this mode has no definition to read messages from; the exception text is all it gets.
TEST(ViewParser, FreeOnErrorRaisesTheFirstErrorAndReturnsNothing) {
    TcSimpleViewSession session;
    std::unique_ptr<TcViewDef> def;
    TViewType type = vtMenu;
    EXPECT_THROW(ParseViewScript(&session, nullptr, "Version = 5\nForm\n  Height = x\nEnd\n", def, false,
                                 true, type, true, "", "V", 1),
                 EDeveloper);
    EXPECT_FALSE(def);
    try {
        ParseViewScript(&session, nullptr, "Version = 5\nFrame\nEnd\n", def, false, true, type, true, "", "V",
                        1);
        // Reached only when the call above did not throw. FAIL records the failure and returns
        // from the test; it throws nothing itself, so the catch below does not swallow it.
        FAIL();
    } catch (const EDeveloper& e) {
        // The blank before the full stop is part of the message and is compared as well.
        EXPECT_EQ(e.Message(), "Unexpected keyword FRAME .");
    }
    // Without free-on-error an unexpected root keyword returns nothing and no message.
    ParseViewScript(&session, nullptr, "Version = 5\nFrame\nEnd\n", def, false, false, type, true, "", "V",
                    1);
    EXPECT_FALSE(def);
}

TEST(ViewParser, CommentsAndValuesThatHoldCommentMarkers) {
    // Each attribute carries one form of comment or marker. The brace and slash-star blocks run
    // over several lines and hide Height and Width, which must read as empty afterwards. The empty
    // message list also shows that no line inside a block was taken for a token.
    const Parsed p = ParseText("Version = 5\nForm // the form\n"
                               "  Caption = (* old *) New {kept?}\n"
                               "  HelpText = 'see http://example.org/x--y' -- note\n"
                               "  Variable = Url=[http://host/a]  // tail\n"
                               "  {\n  Height = 1\n  }\n"
                               "  /* Width = 2\n  */\n"
                               "  Icon = *) x (* y\n"
                               "End\n");
    auto& form = dynamic_cast<TcFormDef&>(*p.Def);
    EXPECT_EQ(p.Messages, "");
    // Only the first block comment of a line is removed.
    EXPECT_EQ(form.GetStringAttribute(TcFormViewDef::idxCaption), "New {kept?}");
    // "//" and "--" inside a quoted or bracketed value keep the value whole.
    EXPECT_EQ(form.GetStringAttribute(TcFormViewDef::idxHelpText), "'see http://example.org/x--y'");
    // The line has two equals signs: the first ends the attribute name, the second splits the
    // variable into Url and its value. The variable is found as URL, and the brackets stay part of
    // the value.
    EXPECT_EQ(form.GetVariablesAttribute(TcFormViewDef::idxVariable).ByName("URL").AsString(),
              "[http://host/a]");
    EXPECT_EQ(form.GetStringAttribute(TcFormViewDef::idxHeight), "");
    EXPECT_EQ(form.GetStringAttribute(TcFormViewDef::idxWidth), "");
    // A closing marker before the opening one opens no comment.
    EXPECT_EQ(form.GetStringAttribute(TcFormViewDef::idxIcon), "*) X (* Y");
}

TEST(ViewParser, UnquotedUrlIsStillCutAtItsDoubleSlash) {
    const Parsed p = ParseText("Version = 5\nForm\n  Caption = http://example.org\nEnd\n");
    EXPECT_EQ(p.Def->GetStringAttribute(TcFormViewDef::idxCaption), "http:");
}

TEST(ViewParser, DefinesKeepOrDropLines) {
    // The directives are written in three different cases, and the define is added as "web" while
    // the script asks for WEB. Both must match without regard to case, or the caption of the wrong
    // branch is read.
    const char* script = "Version = 5\nForm\n{$ifdef WEB}\n  Caption = Web\n{$Else}\n  Caption = Desktop\n"
                         "{$ENDIF}\nEnd\n";
    TcSimpleViewSession web;
    web.AddDefine("web");
    // The temporary Parsed, and the definition it owns, live until the end of this full
    // expression. Reading an attribute inside the macro is fine; keeping a pointer or reference to
    // the definition for a later line would not be.
    EXPECT_EQ(ParseText(script, &web).Def->GetStringAttribute(TcFormViewDef::idxCaption), "Web");
    TcSimpleViewSession desktop;
    EXPECT_EQ(ParseText(script, &desktop).Def->GetStringAttribute(TcFormViewDef::idxCaption), "Desktop");
    // An unterminated {$IFDEF} of an absent define skips to the end of the script.
    EXPECT_EQ(ParseText("Version = 5\nForm\n{$IFDEF X}\nEnd\n", &desktop).Messages,
              "4: error: Unexpected end of script.\n");
}

// Shows how a bracketed value is put together from its lines, and that this depends on the
// attribute: HelpText reads on to the closing bracket, Caption does not.
TEST(ViewParser, MultiLineValues) {
    TcSimpleViewSession dev;
    dev.fDevelopmentMode = true;
    const Parsed p = ParseText("Version = 5\nForm\n  HelpText = [\n    first\n\n  x second\n    third ]\n"
                               "  Caption = [\n    a\n      b ]\nEnd\n",
                               &dev);
    // The first line sets the indent, here four columns, which is cut from the lines after it. "
    // x second" has its x within those columns, so the x is lost and "second" remains, with a
    // message. The empty line becomes CR LF, while lines that follow each other directly are
    // joined by one blank: "second" and "third ]" give "second third".
    EXPECT_EQ(p.Def->GetStringAttribute(TcFormViewDef::idxHelpText), "first\r\nsecond third");
    // A plain attribute keeps "[" and reads the following lines as tokens.
    EXPECT_EQ(p.Def->GetStringAttribute(TcFormViewDef::idxCaption), "[");
    EXPECT_EQ(p.Messages, "6: error: Multi-line text not indented correctly. (  x second)\n"
                          "9: error: Unknown token: A.\n9: error: Unknown token: A. (Value: ).\n");
}

// The view session of the parser and the logged-in session read a
// permission expression alike: double blanks and malformed terms included.
TEST(ViewParser, PermissionExpressionsReadAsTheSessionReadsThem) {
    // The session and the list below must hold the same permissions, A and B. C is left out of
    // both on purpose, so that "!C" tests a permission the user lacks.
    TcSimpleViewSession user;
    user.AddPermission("A");
    user.AddPermission("B");
    TStringList granted;
    granted.SetSorted(true);
    granted.Add("A");
    granted.Add("B");
    for (const char* expression : {"A B", "a  b", "A !B", "!C", "", " ", "A !", "A=1", "A;B"}) {
        // A result and an exception text are both turned into a string, so one comparison covers
        // valid and malformed expressions. The test fixes no outcome for an expression; it demands
        // only that both readers agree, down to the wording of the error.
        std::string fromSession, fromViews;
        try {
            fromSession = EvaluatePermissionExpression(expression, granted) ? "Y" : "N";
        } catch (const EDeveloper& e) {
            fromSession = e.Message();
        }
        try {
            fromViews = user.UserHasPermission(expression) ? "Y" : "N";
        } catch (const EDeveloper& e) {
            fromViews = e.Message();
        }
        EXPECT_EQ(fromViews, fromSession) << expression;
    }
    // A malformed Y/N permission value is no; the parse goes on with a warning.
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    // Free-on-error is on here, so a filled def also proves that the malformed value did not count
    // as an error, which would have thrown.
    ParseViewScript(&user, nullptr, "Version = 5\nForm\n  ReadOnly = A=1\nEnd\n", def, false, true, type,
                    true, "", "V", 1);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->GetStringAttribute(TcFormDef::idxReadOnly), "N");
}

// The user holds CAN_EDIT but not ADMIN, which the form requires. The argument after the type
// decides: false applies the check and throws EUser, true skips it. A super user passes with the
// check on.
TEST(ViewParser, PermissionsAndTheSafeOverrule) {
    TcSimpleViewSession user;
    user.AddPermission("CAN_EDIT");
    const char* script = "Version = 5\nForm\n  Permission = ADMIN\n  ReadOnly = CAN_EDIT\nEnd\n";
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    EXPECT_THROW(ParseViewScript(&user, nullptr, script, def, false, true, type, false, "", "V", 1), EUser);
    try {
        // The text of the refusal follows the language of the session, so the language must be set
        // before the parse. That the call throws is checked above; this block compares the Dutch
        // wording.
        user.fLanguage = lNL;
        ParseViewScript(&user, nullptr, script, def, false, true, type, false, "", "V", 1);
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "U heeft onvoldoende rechten om dit scherm te openen.");
    }
    ParseViewScript(&user, nullptr, script, def, false, true, type, true, "", "V", 1);
    ASSERT_TRUE(def);
    // A permission name as a Y/N value becomes Y for a user who holds it.
    EXPECT_EQ(def->GetStringAttribute(TcFormDef::idxReadOnly), "Y");
    user.fSuperUser = true;
    ParseViewScript(&user, nullptr, script, def, false, true, type, false, "", "V", 1);
    EXPECT_TRUE(def);
}

TEST(ViewParser, ViewCodeScriptRegistrationLines) {
    // The placeholder takes the version, so the same script can be parsed as version 5 and as
    // version 2. Orders and orders_afterpost are in mixed and lower case to show that the
    // generated code uses upper case.
    const char* script = "Version = %s\nForm\n  OnClose = FORM_CLOSE\n  OnCloseQuery = (Skipped)\n"
                         "  Dataset\n    Identifier = Orders\n    AfterPost = orders_afterpost\n"
                         "    OnPostError = ORDERS_POSTERROR\n  End\n"
                         "  Frame\n    Location = 1\n    OnActivate = FRAME_ACTIVATE\n  End\nEnd\n";
    const Parsed p = ParseText(Format(script, {"5"}));
    // Form and frame events go to the first procedure, dataset events to the second, with the
    // dataset name in front. OnCloseQuery gives no line because its value stands in parentheses.
    // The order is not that of the script: OnPostError comes before AfterPost although it is
    // written after it. Lines end in CR LF, except the last.
    EXPECT_EQ(
        p.Def->ViewCodeScript(),
        "\r\nprocedure InternalRegisterHandlers;\r\nbegin\r\n"
        "  RegisterHandlerWithPriority(frOnClose, 'FORM_CLOSE', '', rpNormal);\r\n"
        "  RegisterHandlerWithPriority(wrStep, 'FRAME_ACTIVATE', 'FRAME_ACTIVATE', rpNormal);\r\n"
        "end;\r\n\r\nprocedure InternalRegisterDatasetHandlers;\r\nbegin\r\n"
        "  RegisterDatasetHandlerWithPriority('ORDERS', drOnPostError, 'ORDERS_POSTERROR', '', rpNormal);\r\n"
        "  RegisterDatasetHandlerWithPriority('ORDERS', drAfterPost, 'ORDERS_AFTERPOST', '', rpNormal);\r\n"
        "end;");
    // For version 2 the same events give no registration code at all.
    EXPECT_EQ(ParseText(Format(script, {"2"})).Def->ViewCodeScript(), "");
}

TEST(ViewParser, WizardPagesAndSubProperties) {
    // Mixes the two ways to set a field property: a line of its own such as Customer.TabStop, and
    // a list attribute such as Lookup that names the field in its value.
    const Parsed p =
        ParseText("Version = 5\nWizard\n  Dataset\n    Identifier = Main\n    Relation = FK_X\n"
                  "    Customer.HelpText = [\n      Who\n      orders ]\n"
                  "    Customer.TabStop = yes\n    Lookup = Customer = CQ_CUSTOMER\n"
                  "    Product.Lookup = CQ_PRODUCT\n  End\n"
                  "  Page\n    Identifier = Intro\n    Type = text\n    NextPage = Done\n  End\nEnd\n");
    ASSERT_EQ(p.Messages, "");
    auto& wizard = dynamic_cast<TcWizardDef&>(*p.Def);
    TcDatasetDef& ds = *wizard.DatasetDefs().front();
    // The script does not set AutoOpen. Here it becomes Y, whereas the wizard dataset with
    // AutoInsert = Y in the earlier test gets N.
    EXPECT_EQ(ds.GetStringAttribute(TcDatasetDef::idxAutoOpen), "Y");
    EXPECT_EQ(ds.FieldProperties().ReadString("HelpText", "CUSTOMER", ""), "Who orders");
    EXPECT_EQ(ds.FieldProperties().ReadString("TabStop", "CUSTOMER", ""), "Y");
    const TStringList& lookups = ds.FieldList(TcDatasetDef::idxLookup);
    // Both spellings end up in one list, but not in one format. The Lookup line is kept as
    // written, with its blanks and case; Product.Lookup is built into PRODUCT=CQ_PRODUCT without
    // blanks. Code that splits these entries has to cope with both.
    ASSERT_EQ(lookups.Count(), 2);
    EXPECT_EQ(lookups[0], "Customer = CQ_CUSTOMER");
    EXPECT_EQ(lookups[1], "PRODUCT=CQ_PRODUCT");
    EXPECT_EQ(wizard.PageDefs().front()->Type_(), TFrameType::ftText);
    EXPECT_EQ(wizard.GetStringAttribute(TcDBFormViewDef::idxAutoCommit), "N");
}

} // namespace
} // namespace vor
