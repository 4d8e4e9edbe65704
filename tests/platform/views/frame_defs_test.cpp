/*
 * Parses small view scripts and compares the resulting frame, page and frame bar definitions,
 * together with the messages, against expected values. The first tests use just a simple session;
 * the later ones derive from the catalog fixture, because checking fields and finding default
 * captions takes table and column rows. A message has the form "line: severity: text", so expected
 * numbers follow from counting script lines. Parsing goes on after an error and still yields a
 * definition, which lets a test inspect both. Init is a separate step after parsing that binds a
 * frame to its dataset.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/statusview_defs.hpp"
#include "view_blocks_fixture.hpp"

namespace vor::test {
namespace {

using T = TFrameType;

// The view must hold a definition, since the pointer is dereferenced unchecked. A script with
// another root, such as a wizard, makes the reference cast throw std::bad_cast. The result refers
// into aView and must not outlive it.
TcFormDef& Form(ParsedView& aView) {
    return dynamic_cast<TcFormDef&>(*aView.Def);
}

std::string FrameScript(const std::string& aBody) {
    return "Version = 5\nForm\n  Dataset\n    Identifier = Orders\n  End\n  Frame\n" + aBody + "  End\nEnd\n";
}

TEST(FrameDefs, EveryTypeWordMapsToItsKind) {
    // The words are written in mixed case on purpose, as the parser takes them in either case. The
    // custom row expects an empty TypeIdentifier because its script does not set one. Kinds
    // without a script class of their own expect TcFrameHandler.
    const struct {
        const char* Word; // written in the Type line; nullptr: no Type line
        T Kind;
        const char* TypeIdentifier;
        const char* Handler;
        const char* ScriptClass;
        const char* Interface;
    } cases[] = {
        {nullptr, T::ftDefault, "DEFAULT", "TcDefaultFrameHandler", "TcFrameHandler", "IDefaultFrame"},
        {"default", T::ftDefault, "DEFAULT", "TcDefaultFrameHandler", "TcFrameHandler", "IDefaultFrame"},
        {"Memo", T::ftMemo, "MEMO", "TcMemoFrameHandler", "TcFrameHandler", "IMemoFrame"},
        {"up/down", T::ftUpDown, "UP/DOWN", "TcUpDownFrameHandler", "TcUpDownFrameHandler", "IUpDownFrame"},
        // ORDERED reroutes to the UP/DOWN kind, whose word comes first.
        {"ORDERED", T::ftUpDown, "UP/DOWN", "TcUpDownFrameHandler", "TcUpDownFrameHandler", "IUpDownFrame"},
        {"custom", T::ftCustom, "", "TcBaseFrameHandler", "TcFrameHandler", "IBaseFrame"},
        {"text", T::ftText, "TEXT", "TcTextFrameHandler", "TcTextFrameHandler", "IDefaultFrame"},
        {"search", T::ftSearch, "SEARCH", "TcSearchFrameHandler", "TcFrameHandler", "ISearchFrame"},
        {"choice", T::ftChoice, "CHOICE", "TcChoiceFrameHandler", "TcChoiceFrameHandler", "IChoiceFrame"},
        {"selection", T::ftSelection, "SELECTION", "TcSelectionFrameHandler", "TcSelectionFrameHandler",
         "ISelectionFrame"},
        {"log", T::ftLog, "LOG", "TcLogFrameHandler", "TcFrameHandler", "ILogFrame"},
        {"image", T::ftImage, "IMAGE", "TcImageFrameHandler", "TcFrameHandler", "IImageFrame"},
        {"logbar", T::ftLogBar, "LOGBAR", "TcBaseFrameHandler", "TcFrameHandler", "IBaseFrame"},
        {"statusview", T::ftStatusView, "STATUSVIEW", "TcStatusViewFrameHandler", "TcStatusViewFrameHandler",
         "IStatusViewFrame"},
        {"document", T::ftDocument, "DOCUMENT", "TcDocumentFrameHandler", "TcDocumentFrameHandler",
         "IDocumentFrame"},
        {"HtmlEdit", T::ftHTMLEdit, "HTMLEDIT", "TcHTMLEditFrameHandler", "TcHTMLEditFrameHandler",
         "IHTMLEditFrame"},
    };
    TcSimpleViewSession session;
    for (const auto& c : cases) {
        const std::string type = c.Word ? std::string("    Type = ") + c.Word + "\n" : "";
        // Frames and wizard pages share the base definition, so both must map a word to the same
        // kind, handler and interface.
        for (const char* block : {"Frame", "Page"}) {
            // Only the frame script has a Location line, which a frame of a form requires and a
            // page does not.
            const std::string script =
                block == std::string("Frame")
                    ? FrameScript(type + "    Dataset = Orders\n    Location = 1\n")
                    : "Version = 5\nWizard\n  Page\n" + type + "    Dataset = Orders\n  End\nEnd\n";
            // Messages are left unchecked here: some kinds lack a required setting, such as the
            // field list of a document frame, but their definition is still built with the right
            // kind.
            ParsedView p = ParseView(script, &session);
            ASSERT_TRUE(p.Def) << script;
            // The cast on the first branch gives both branches the common base pointer type. at(0)
            // throws if the block was dropped by the parser, instead of reading past the end.
            TcBaseFrameDef* frame = block == std::string("Frame")
                                        ? static_cast<TcBaseFrameDef*>(Form(p).FrameDefs().at(0).get())
                                        : dynamic_cast<TcWizardDef&>(*p.Def).PageDefs().at(0).get();
            SCOPED_TRACE(std::string(block) + " " + (c.Word ? c.Word : "(none)"));
            EXPECT_EQ(frame->Type_(), c.Kind);
            EXPECT_EQ(frame->TypeIdentifier(), c.TypeIdentifier);
            EXPECT_EQ(frame->GetFrameHandlerClass(), c.Handler);
            EXPECT_EQ(frame->GetFrameHandlerScriptClassName(), c.ScriptClass);
            EXPECT_EQ(frame->GetFrameInterface(), c.Interface);
        }
    }
    EXPECT_EQ(TcBaseFrameDef::FrameTypeIdentifier(T::ftUpDown), "UP/DOWN");
    // The unknown kind has no word, and asking for it gives an empty string rather than an error.
    EXPECT_EQ(TcBaseFrameDef::FrameTypeIdentifier(T::ftUnknown), "");
    // Adding or removing a row in the frame table fails here, a reminder to look at the cases
    // above as well.
    EXPECT_EQ(FrameInfoTable().size(), 16u);
}

TEST(FrameDefs, UnknownTypeIsReportedAtItsLineAndTheParseGoesOn) {
    TcSimpleViewSession session;
    ParsedView p =
        ParseView(FrameScript("    Type = Grid\n    Dataset = Orders\n    Location = 1\n") + "", &session);
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "7: error: Unknown frame/page type.\n");
    // The frame is read to its end and becomes a DEFAULT frame.
    const TcFrameDef& frame = *Form(p).FrameDefs().at(0);
    // The Location line stands after the bad type, so its value shows that reading continued
    // within the same frame.
    EXPECT_EQ(frame.Type_(), T::ftDefault);
    EXPECT_EQ(frame.Location(), "1");
    // Scripts may write the type in lower case, but a caller of this function has to pass the word
    // in upper case.
    EXPECT_THROW(TcBaseFrameDef::FrameTypeByIdentifier("up/down"), EDeveloper); // exact comparison
}

TEST(FrameDefs, DerivedIdentifiersLayoutsAndSelections) {
    TcSimpleViewSession session;
    // Six frames on one dataset, none with an Identifier line, so the names have to be derived.
    // The last one leaves out Location as well, which a status view may do without an error.
    ParsedView p = ParseView(
        "Version = 5\nForm\n  Dataset\n    Identifier = Orders\n    FullTableScan = Y\n  End\n"
        "  Frame\n    Dataset = Orders\n    Location = Top\n  End\n"
        "  Frame\n    Dataset = Orders\n    Location = 2\n  End\n"
        "  Frame\n    Dataset = Orders\n    Location = 2\n    Type = Selection\n"
        "    MultiSelect = N\n    RequireSelection = N\n  End\n"
        "  Frame\n    Dataset = Orders\n    Location = 2\n    Type = Selection\n"
        "    RequireSelection = Y\n  End\n"
        "  Frame\n    Dataset = Orders\n    Type = Memo\n    Fields = NOTE\n    Location = 2\n  End\n"
        "  Frame\n    Type = StatusView\n    Dataset = Orders\n  End\n"
        "End\n",
        &session);
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "");
    const auto& frames = Form(p).FrameDefs();
    ASSERT_EQ(frames.size(), 6u);
    // The first frame takes the dataset name and later ones add a number: ORDERS, ORDERS2, up to
    // ORDERS6. The third frame asks for MultiSelect = N and RequireSelection = N and ends up with
    // MultiSelect Y and at most 1 record, so that the user can also select nothing. With
    // RequireSelection = Y the result is N, and the limit stays 0.
    const struct {
        const char* Identifier;
        const char* InitialLayout;
        const char* Grid;
        const char* Navigator;
        const char* MultiSelect;
        int MaxRecords;
    } expected[] = {
        {"ORDERS", "G", "Y", "Y", "", 0},   // top frame of a full-table-scan dataset
        {"ORDERS2", "G", "Y", "Y", "", 0},  // bottom frame
        {"ORDERS3", "G", "Y", "Y", "Y", 1}, // optional single selection
        {"ORDERS4", "G", "Y", "Y", "N", 0}, // required single selection
        {"ORDERS5", "R", "N", "N", "", 0},  // memo: no grid, no navigator
        {"ORDERS6", "G", "Y", "Y", "", 0},
    };
    // The index in the trace is the position of the frame in the script, counted from 0.
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const TcFrameDef& f = *frames[i];
        EXPECT_EQ(f.Identifier(), expected[i].Identifier);
        EXPECT_EQ(f.InitialLayout(), expected[i].InitialLayout);
        EXPECT_EQ(f.GetStringAttribute(TcBaseFrameDef::idxEnableGridLayout), expected[i].Grid);
        EXPECT_EQ(f.GetStringAttribute(TcBaseFrameDef::idxNavigator), expected[i].Navigator);
        EXPECT_EQ(f.GetStringAttribute(TcBaseFrameDef::idxMultiSelect), expected[i].MultiSelect);
        EXPECT_EQ(f.SelectionMaxRecords(), expected[i].MaxRecords);
        EXPECT_TRUE(f.FocusFrameOnInsert());
    }
    // The setting survives the derivation of MultiSelect, so the frame still knows that a
    // selection is required.
    EXPECT_EQ(frames[3]->GetStringAttribute(TcBaseFrameDef::idxRequireSelection), "Y");
    // A status-view frame sits on top with whole-row selection.
    EXPECT_EQ(frames[5]->Location(), "1");
    EXPECT_TRUE(frames[5]->RowSelect());

    auto& form = Form(p);
    // The search ignores case and returns a pointer to the frame the form owns, so comparing
    // addresses proves it is the same object.
    EXPECT_EQ(FindByIdentifier(form.FrameDefs(), "orders2"), frames[1].get());
    EXPECT_EQ(FindByIdentifier(form.FrameDefs(), "ORDERS9"), nullptr);
    // Table and relation must both match. This dataset has no relation, so an empty one finds it
    // and FK_X does not.
    EXPECT_EQ(form.FindDatasetDefByTableAndRelation("orders", ""), form.DatasetDefs()[0].get());
    EXPECT_EQ(form.FindDatasetDefByTableAndRelation("orders", "FK_X"), nullptr);
    // Comes after the checks by index, because removing the second frame shifts those behind it.
    form.DeleteFrameDefByIdentifier("orders2");
    EXPECT_EQ(form.FrameDefs().size(), 5u);
    // Deleting the same frame again throws. The message repeats the name as the caller wrote it,
    // in lower case, and not the stored ORDERS2.
    try {
        form.DeleteFrameDefByIdentifier("orders2");
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "FrameDef orders2 not found.");
    }
}

TEST(FrameDefs, RequiredSettingsOfTheFrameKinds) {
    // A missing setting is known when the block closes, so these errors carry the line of the
    // frame's End: 8 after a body of one line, 10 after three. Text frames need no dataset. A
    // custom frame without one gets just the form's error, while a default frame gets the frame's
    // error too; the two texts differ by the final full stop.
    const struct {
        const char* Body;
        const char* Messages;
    } cases[] = {
        // No type and no dataset: the frame check and the form's own.
        {"    Location = 1\n", "8: error: Frame.Dataset required\n8: error: Frame.Dataset required.\n"},
        {"    Type = Text\n    Location = 1\n", ""},
        {"    Type = Document\n    Location = 1\n", "9: error: Frame.FieldList required\n"},
        {"    Type = Custom\n    Location = 1\n",
         "9: error: Frame.TypeIdentifier required for custom frames.\n9: error: Frame.Dataset required.\n"},
        {"    Type = Ordered\n    Dataset = Orders\n    Location = 1\n",
         "10: error: Frame.SequenceField required for sequence frames.\n"},
        {"    Dataset = Orders\n", "8: error: Location is required.\n"},
    };
    TcSimpleViewSession session;
    for (const auto& c : cases) {
        ParsedView p = ParseView(FrameScript(c.Body), &session);
        // Even with required settings missing the parser returns a definition.
        ASSERT_TRUE(p.Def);
        EXPECT_EQ(p.Messages, c.Messages) << c.Body;
    }
}

TEST(FrameDefs, CustomFramesKeepUnknownLinesAsParameters) {
    TcSimpleViewSession session;
    // Color is no frame attribute and becomes a parameter of the custom frame. Caption is one, so
    // it sets the frame's caption and is not counted as a parameter.
    ParsedView p = ParseView(FrameScript("    Type = Custom\n    TypeIdentifier = Chart\n    Location = 1\n"
                                         "    Dataset = Orders\n"
                                         "    Color = red\n    Caption = Sales\n"),
                             &session);
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "");
    TcFrameDef& frame = *Form(p).FrameDefs().at(0);
    EXPECT_EQ(frame.CustomParams().Count(), 1);
    // The parameter is found under its upper-case name, while its value keeps the spelling of the
    // script.
    EXPECT_EQ(frame.CustomParams().ByName("COLOR").AsString(), "red");
    EXPECT_EQ(frame.Caption(), "Sales");
    EXPECT_EQ(frame.TypeIdentifier(), "CHART");
    // Before the Type line the frame is no custom frame yet.
    ParsedView q = ParseView(FrameScript("    Color = red\n    Type = Custom\n"), &session);
    // The order of lines matters: Color stands before Type = Custom here and is reported as an
    // unknown token. Comparing the first 42 characters leaves the rest of the message, and later
    // messages, open.
    EXPECT_EQ(q.Messages.substr(0, 42), "7: error: Unknown token: COLOR. (Value: re");
}

TEST(FrameDefs, PagesDeriveTheirNavigationAndReroutes) {
    TcSimpleViewSession session;
    // Must be there before the parse, as the page without an Image line takes this picture as its
    // default.
    session.AddConfigData("IMG_WIZARD");
    // The reroutes are written with and without spaces around the equals sign and comma, and both
    // must be read alike.
    ParsedView p = ParseView("Version = 5\nWizard\n"
                             "  Page\n    Identifier = Ask\n    Type = Search\n    Dataset = Orders\n"
                             "    RerouteNext = KIND = B, Business\n    Reroute = KIND=P,Private\n"
                             "    RerouteBack = FROM = web, Start\n  End\n"
                             "  Page\n    Identifier = Hello\n    Type = Text\n  End\n"
                             "  Page\n    Identifier = Pic\n    Type = Image\n    Image = None\n  End\n"
                             "End\n",
                             &session);
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "");
    const auto& pages = dynamic_cast<TcWizardDef&>(*p.Def).PageDefs();
    const TcPageDef& ask = *pages[0];
    // A search page neither checks for a record nor posts when going on, whereas the text page
    // below does check.
    EXPECT_FALSE(ask.CheckRecord());
    EXPECT_FALSE(ask.AutoPostOnNext());
    // RerouteNext and Reroute fill the same list, in script order. "KIND = B, Business" splits
    // into identifier KIND, value B and page BUSINESS.
    ASSERT_EQ(ask.RerouteNextDefs().size(), 2u);
    EXPECT_EQ(ask.RerouteNextDefs()[0]->Identifier(), "KIND");
    EXPECT_EQ(ask.RerouteNextDefs()[0]->Value(), "B");
    EXPECT_EQ(ask.RerouteNextDefs()[0]->PageIdentifier(), "BUSINESS");
    EXPECT_EQ(ask.RerouteNextDefs()[1]->PageIdentifier(), "PRIVATE");
    ASSERT_EQ(ask.RerouteBackDefs().size(), 1u);
    // A value keeps its case, unlike the page names, which are turned into upper case.
    EXPECT_EQ(ask.RerouteBackDefs()[0]->Value(), "web");
    EXPECT_EQ(pages[1]->ImageIdentifier(), "IMG_WIZARD");
    EXPECT_TRUE(pages[1]->IsDefaultAssignedImage());
    EXPECT_TRUE(pages[1]->CheckRecord());
    // Image = None switches the default off: the identifier is empty and the image does not count
    // as assigned by default.
    EXPECT_EQ(pages[2]->ImageIdentifier(), "");
    EXPECT_FALSE(pages[2]->IsDefaultAssignedImage());
}

TEST(FrameDefs, FrameBarsAreReadAndASecondOneReplacesTheFirst) {
    TcSimpleViewSession session;
    // Set before parsing, because the name of the frame's own field list depends on the language.
    session.fLanguage = lNL;
    ParsedView p =
        ParseView(FrameScript("    Location = 1\n    Dataset = Orders\n    Fields = ID, CUSTOMER\n"
                              "    FrameBar\n      Location = B\n      Fields = Short = ID\n    End\n"
                              "    FrameBar\n      Fields = Short = ID\n      GridFields = Short = CUSTOMER\n"
                              "    End\n"),
                  &session);
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "14: error: Duplicate frame bar definition not allowed.\n");
    TcFrameBarDef* bar = Form(p).FrameDefs().at(0)->FrameBarDef();
    ASSERT_TRUE(bar);
    // The first bar asked for B and the second gives no location, so TOP shows that the second one
    // is in place and uses the default.
    EXPECT_EQ(bar->Location(), "TOP");
    ASSERT_EQ(bar->FieldListDefs().size(), 2u);
    // The frame puts its own list first, named in the session's language.
    EXPECT_EQ(bar->FieldListDefs()[0]->Name(), "Standaard");
    EXPECT_EQ(bar->FieldListDefs()[0]->FieldList(), "ID, CUSTOMER");
    // "Short = ID" is a list name followed by its fields. GridFields with the name Short adds to
    // that same list instead of making a third.
    EXPECT_EQ(bar->FieldListDefs()[1]->FieldList(), "ID");
    EXPECT_EQ(bar->FieldListDefs()[1]->GridFieldList(), "CUSTOMER");
}

TEST(FrameDefs, ViewCodeRegistersFrameEventsAndActions) {
    TcSimpleViewSession session;
    ParsedView p =
        ParseView(FrameScript("    Location = 1\n    Dataset = Orders\n    OnActivate = GO\n"
                              "    OnLinkEvent = (NOT_IN_CODE)\n    Action = action, none, do_it, Do it\n"
                              "    Action = form, none, CUSTOMER, Customers\n"),
                  &session);
    ASSERT_TRUE(p.Def);
    // The action of type action and the OnActivate event are registered, the action first although
    // its line comes later. The form action opens another view and has no method to register, and
    // the event name in parentheses is left out.
    EXPECT_EQ(p.Def->ViewCodeScript(),
              "\r\nprocedure InternalRegisterHandlers;\r\nbegin\r\n"
              "  RegisterHandlerWithPriority(rAction, 'DO_IT', 'DO_IT', rpNormal);\r\n"
              "  RegisterHandlerWithPriority(wrStep, 'GO', 'GO', rpNormal);\r\nend;");
}

using FrameChecksTest = CatalogTest;

TEST_F(FrameChecksTest, FieldListsAreCheckedAgainstTheDataset) {
    // The fixture gives ORDERS the columns ID, CUSTOMER and ORDERDATE. TOTAL is accepted because
    // the dataset defines it as a virtual column, while NOPE, GHOST and PRIO exist nowhere. ID is
    // listed twice, and the order by ORDERDATE conflicts with the sequence field ID. The warnings
    // carry the lines of the two frames' End, 20 and 24.
    const std::string script = "Version = 5\nForm\n"
                               "  Dataset\n    Identifier = Orders\n    OrderBy = ORDERDATE\n"
                               "    VirtualColumn\n      Identifier = Total\n      DataType = INT\n"
                               "      Name = Total\n    End\n  End\n"
                               "  Frame\n    Dataset = Orders\n    Location = 1\n"
                               "    Fields = ID, -, CUSTOMER, -, ID, TOTAL, NOPE\n"
                               "    GridFields = ID, GHOST\n    Type = Up/Down\n    SequenceField = ID\n"
                               "    PriorityField = PRIO\n  End\n"
                               "  Frame\n    Dataset = Missing\n    Location = 2\n  End\n"
                               "End\n";
    ParsedView p = ParseView(script, &fSession, fCatalog.get(), true);
    ASSERT_TRUE(p.Def);
    // The dashes may repeat; PrintFields equals Fields and is not checked twice.
    EXPECT_EQ(p.Messages, "20: warning: Priority field PRIO not found.\n"
                          "20: warning: Duplicate field ID.\n"
                          "20: warning: Field NOPE not found.\n"
                          "20: warning: Grid field GHOST not found.\n"
                          "20: warning: Dataset ORDERS isn't ordered by the SequenceField.\n"
                          "24: warning: Dataset MISSING not found.\n");
}

TEST_F(FrameChecksTest, InitTakesTheDatasetAndTheDefaultCaption) {
    ParsedView p = ParseView(FrameScript("    Dataset = Orders\n    Location = 1\n"
                                         "    Description = Order %Orders.ID% of %Orders.CUSTOMER%\n") +
                                 "",
                             &fSession, fCatalog.get());
    ASSERT_TRUE(p.Def);
    TcFrameDef& frame = *Form(p).FrameDefs().at(0);
    // The dataset and default caption are checked after this call, which links the frame to the
    // dataset definition.
    frame.Init();
    ASSERT_TRUE(frame.DatasetDef());
    // The text equals the plural name in the fixture, built from Order plus an s.
    EXPECT_EQ(frame.Caption(), "Orders");
    EXPECT_TRUE(frame.HasDefaultCaption());
    EXPECT_TRUE(frame.DescriptionHasParams());
    // The column's ID is looked up because the fixture does not set it. The row goes through the
    // transaction the catalog reads from, so it is visible without a commit, and it has to exist
    // before the memo frame asks for its caption.
    fConnection->Transaction().ExecSQL(
        "INSERT INTO ODB$DerivedColumn (ID, Name) SELECT ID, 'Order date' FROM "
        "Orv$Column WHERE Orv$Table = 9002 AND Identifier = 'ORDERDATE'");
    ParsedView memo = ParseView(FrameScript("    Dataset = Orders\n    Location = 1\n    Type = Memo\n"
                                            "    Fields = OrderDate\n"),
                                &fSession, fCatalog.get());
    TcFrameDef& memoFrame = *Form(memo).FrameDefs().at(0);
    memoFrame.Init();
    // A memo frame on one field takes the caption of that field and not of the dataset.
    EXPECT_EQ(memoFrame.Caption(), "Order date");
    ParsedView q =
        ParseView(FrameScript("    Dataset = Nowhere\n    Location = 1\n"), &fSession, fCatalog.get());
    // Parsing accepts a frame whose dataset is not defined; Init is where it throws. The frame has
    // no Identifier line, so its name in the message is the dataset's too.
    try {
        Form(q).FrameDefs().at(0)->Init();
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Cannot find dataset definition NOWHERE for frame NOWHERE.");
    }
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

using BrokenDefinitionsTest = CatalogTest;

// One script with an unknown frame type, an action without a name and a
// column of an unknown field: each is reported at its line and everything
// after it is still read.
TEST_F(BrokenDefinitionsTest, AreReportedAtTheirLinesAndTheParseGoesOn) {
    // The faults sit in three different blocks, each followed by valid lines, so stopping early at
    // one of them would lose something that is checked below.
    const std::string script = "Version = 5\nForm\n"
                               "  Dataset\n    Identifier = Orders\n"
                               "    Column\n      Identifier = Ghost\n      Name = Nobody\n    End\n"
                               "    Column\n      Identifier = Customer\n      Name = Client\n    End\n"
                               "  End\n"
                               "  Frame\n    Type = Spreadsheet\n    Dataset = Orders\n    Location = 1\n"
                               "    Action\n      Type = Form\n      Caption = Nameless\n    End\n"
                               "    Action = form, none, CUSTOMER, Customers\n"
                               "  End\n"
                               "  Caption = Read to the end\n"
                               "End\n";
    ParsedView p = ParseView(script, &fSession, fCatalog.get(), true);
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "13: warning: Unknown field GHOST in dataset ORDERS\n"
                          "15: error: Unknown frame/page type.\n"
                          "21: error: Action.Identifier required.\n");
    auto& form = dynamic_cast<TcFormDef&>(*p.Def);
    // The caption stands behind the frame, so it proves that the form was read on after the last
    // error.
    EXPECT_EQ(form.GetStringAttribute(TcFormDef::idxCaption), "Read to the end");
    // The Ghost column stays in the list in spite of its warning.
    EXPECT_EQ(form.DatasetDefs().at(0)->ColumnDefs().size(), 2u);
    TcFrameDef& frame = *form.FrameDefs().at(0);
    EXPECT_EQ(frame.Type_(), TFrameType::ftDefault);
    // The nameless action is kept at index 0, so the valid one is found at index 1. The assertion
    // on the count guards that access.
    ASSERT_EQ(frame.ActionDefs().Count(), 2);
    EXPECT_EQ(frame.ActionDefs().GetObject(1).Identifier(), "CUSTOMER");
}

} // namespace
} // namespace vor::test
