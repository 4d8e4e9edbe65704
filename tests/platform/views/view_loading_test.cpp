/*
 * Exercises finding, loading, checking and generating view scripts. The catalog tests store rows
 * with AddView and read them back through FindViewID and LoadViewDef, or hand a script straight to
 * ParseViewScript and compare its complete list of messages. Where no usable form is stored, the
 * loader builds one from the table's metadata, and the menu test follows the same default forms
 * into a generated menu. The NewViewScripts tests need no catalog and compare generated text
 * character by character. Rows, variables and session switches act on the calls after them, so the
 * order of steps within a test matters.
 */
#include <sstream>

#include "catalog_fixture.hpp"
#include "core/exceptions.hpp"
#include "core/variables.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/menu_defs.hpp"
#include "platform/views/view_loading.hpp"
#include "platform/views/view_parser.hpp"
#include "platform/views/view_tree_printer.hpp"

namespace vor::test {
namespace {

using ViewLoadingTest = CatalogTest;

// Printing the messages to one string lets a single comparison cover their number, order, line,
// severity and text.
std::string Messages(const TcViewDef& aDef) {
    std::ostringstream out;
    PrintViewMessages(aDef, out);
    return out.str();
}

TEST_F(ViewLoadingTest, FindsRowsByTypeAndIdentifier) {
    AddView("FORM", "ORDERS", "Version = 5\nForm\nEnd\n", "Orders");
    // The row is stored as ORDERS and asked for as orders, so the search must not depend on case.
    EXPECT_GT(FindViewID(*fCatalog, "FORM", "orders"), 0);
    // Type and identifier must both match; a miss is reported as -1, not as an exception.
    EXPECT_EQ(FindViewID(*fCatalog, "WIZA", "ORDERS"), -1);
    // An identifier of 200 characters is an ordinary miss too, and must not surface as a database
    // error.
    EXPECT_EQ(FindViewID(*fCatalog, "FORM", std::string(200, 'X')), -1);
}

TEST_F(ViewLoadingTest, LoadsAStoredForm) {
    AddView("FORM", "ORDERS", "Version = 5\nForm\n  Caption = All orders\nEnd\n", "Orders");
    auto def = LoadViewDef(fSession, *fCatalog, "FORM", "orders", nullptr);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->Identifier(), "ORDERS");
    // The name comes from the row, while the caption checked below comes from the script's text,
    // so the two can differ.
    EXPECT_EQ(def->Name(), "Orders");
    EXPECT_EQ(def->ID(), FindViewID(*fCatalog, "FORM", "ORDERS"));
    EXPECT_EQ(def->GetStringAttribute(TcFormViewDef::idxCaption), "All orders");
}

TEST_F(ViewLoadingTest, FallsBackToTheDefaultFormOfATable) {
    // A script of nothing but blanks counts as empty, so this row must not stop the default form
    // from being generated.
    AddView("FORM", "CUSTOMER", "   ");
    AddView("STAT", "CUSTOMER", "");
    for (const char* identifier : {"CUSTOMER", "ORDERS"}) { // an empty row, and no row at all
        auto def = LoadViewDef(fSession, *fCatalog, "FORM", identifier, nullptr);
        ASSERT_TRUE(def) << identifier;
        auto& form = dynamic_cast<TcFormDef&>(*def);
        EXPECT_EQ(form.GetStringAttribute(TcFormDef::idxAutoCreateDetails), "Y");
        ASSERT_EQ(form.DatasetDefs().size(), 1u);
        EXPECT_EQ(form.DatasetDefs()[0]->Table(), identifier);
        // The select is built from the columns the metadata lists for the table, written out one
        // by one instead of with an asterisk.
        EXPECT_EQ(form.DatasetDefs()[0]->SQL(), std::string(identifier) == "ORDERS"
                                                    ? "SELECT ID, CUSTOMER, ORDERDATE FROM ORDERS"
                                                    : "SELECT ID, NAME, CITY, COUNTRY FROM CUSTOMER");
        ASSERT_EQ(form.FrameDefs().size(), 1u);
        EXPECT_EQ(form.FrameDefs()[0]->GetStringAttribute(TcFrameDef::idxLocation), "1");
    }
    // The fallback exists for forms only: an empty status view gives a null pointer, neither a
    // generated view nor an exception.
    EXPECT_FALSE(LoadViewDef(fSession, *fCatalog, "STAT", "CUSTOMER", nullptr));
    // FullTableScan, when not written, comes from the table's derived metadata.
    fConnection->Transaction().ExecSQL(
        "INSERT INTO ODB$DerivedTable (ID, FullTableScanAllowed) VALUES (9001, 'Y')");
    // The two rows cover both outcomes: 9001 carries Y and the CUSTOMER form then reports Y, while
    // 9002 carries NULL and the ORDERS form reports N, so an unset value means not allowed.
    fConnection->Transaction().ExecSQL(
        "INSERT INTO ODB$DerivedTable (ID, FullTableScanAllowed) VALUES (9002, NULL)");
    auto scanned = LoadViewDef(fSession, *fCatalog, "FORM", "CUSTOMER", nullptr);
    EXPECT_EQ(dynamic_cast<TcFormDef&>(*scanned).DatasetDefs()[0]->GetStringAttribute(
                  TcDatasetDef::idxFullTableScan),
              "Y");
    auto notScanned = LoadViewDef(fSession, *fCatalog, "FORM", "ORDERS", nullptr);
    EXPECT_EQ(dynamic_cast<TcFormDef&>(*notScanned)
                  .DatasetDefs()[0]
                  ->GetStringAttribute(TcDatasetDef::idxFullTableScan),
              "N");
    // A lookup table gets the lookup form: full table scan, first column order, grid only.
    auto lookup = LoadViewDef(fSession, *fCatalog, "FORM", "COUNTRY", nullptr);
    auto& form = dynamic_cast<TcFormDef&>(*lookup);
    EXPECT_EQ(form.DatasetDefs()[0]->GetStringAttribute(TcDatasetDef::idxFullTableScan), "Y");
    EXPECT_EQ(form.DatasetDefs()[0]->GetStringAttribute(TcDatasetDef::idxOrderBy), "1");
    EXPECT_EQ(form.FrameDefs()[0]->GetStringAttribute(20), "N");
    // With neither a view row nor a table of that name there is nothing to generate from, and the
    // user gets an error that quotes the identifier.
    try {
        LoadViewDef(fSession, *fCatalog, "FORM", "NO_SUCH_TABLE", nullptr);
        FAIL();
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "Unknown view identifier NO_SUCH_TABLE.");
    }
}

TEST_F(ViewLoadingTest, PermissionSkippingVariablesOnlyFromTheDefinitions) {
    AddView("FORM", "ORDERS", "Version = 5\nForm\n  Permission = SEE_ORDERS\nEnd\n");
    // Each set of variables can change what the permission check means: the first skips it, the
    // second avoids the stored script altogether.
    TcVariables overrule;
    overrule.Add("OverrulePermissions", "Y");
    TcVariables defaultForm;
    defaultForm.Add("DefaultForm", "Y");
    defaultForm.Add("AutoCreateDetails", "N");
    // The session has not been given SEE_ORDERS, so loading the stored form must fail. The later
    // calls are measured against this.
    EXPECT_THROW(LoadViewDef(fSession, *fCatalog, "FORM", "ORDERS", nullptr), EUser);
    EXPECT_TRUE(LoadViewDef(fSession, *fCatalog, "FORM", "ORDERS", &overrule));
    // DefaultForm passes over the stored row although it has a script, so the permission written
    // there no longer applies. The AutoCreateDetails variable also replaces the Y that a default
    // form otherwise gets.
    auto generated = LoadViewDef(fSession, *fCatalog, "FORM", "ORDERS", &defaultForm);
    EXPECT_EQ(generated->GetStringAttribute(TcFormViewDef::idxPermission), "");
    EXPECT_EQ(generated->GetStringAttribute(TcFormDef::idxAutoCreateDetails), "N");
    // The same variables from outside input are ignored.
    for (const TcVariables* v : {&overrule, &defaultForm})
        EXPECT_THROW(
            LoadViewDef(fSession, *fCatalog, "FORM", "ORDERS", v, TViewVariablesOrigin::vvoOutsideInput),
            EUser);
}

TEST_F(ViewLoadingTest, ChecksAgainstTheMetadataGiveWarnings) {
    // One script collects many faults so that their order can be checked too. ORDERDATE is listed
    // twice and O.ID selected twice to provoke the duplicate checks, and the comment inside the
    // SQL must not disturb the reading of its fields.
    const std::string script = "Version = 5\n"
                               "Form\n"
                               "  Permission = SEE_ORDERS NOPE\n"
                               "  Icon = ICO_X\n"
                               "  HistoryDataset = MISSING\n"
                               "  Dataset\n"
                               "    Identifier = Orders\n"
                               "    SQL = [\n"
                               "      SELECT O.ID, O.ORDERDATE, O.ID -- the key again\n"
                               "      FROM ORDERS O ORDER BY 1\n"
                               "    ]\n"
                               "    RequiredFields = ORDERDATE, NOPE, ORDERDATE\n"
                               "    Nope.Name = Nobody\n"
                               "    Lookup = ORDERDATE = CQ_NONE\n"
                               "    Relation = FK_NONE\n"
                               "    AutoEdit = Y\n"
                               "    AllowEdit = N\n"
                               "  End\n"
                               "  Dataset\n"
                               "    Identifier = Ghost\n"
                               "  End\n"
                               "  Frame\n    Identifier = F\n    Dataset = Ghost\n    Location = 1\n  End\n"
                               "  Frame\n    Identifier = F\n    Dataset = Orders\n    Location = 2\n  End\n"
                               "End\n";
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    // The fifth argument switches the metadata checks on; they need the catalog passed as the
    // second.
    ParseViewScript(&fSession, fCatalog.get(), script, def, true, false, type, true, "", "ORDERS", 1);
    // Even messages marked as errors do not stop the parser from delivering a definition.
    ASSERT_TRUE(def);
    EXPECT_EQ(Messages(*def),
              "18: error: Duplicate field ID.\n"
              "18: warning: RequiredFields: Field NOPE unknown.\n"
              "18: warning: RequiredFields: Duplicate field ORDERDATE.\n"
              "18: warning: Name: Field NOPE unknown.\n"
              "18: warning: Lookup CQ_NONE unknown.\n"
              "18: warning: The SQL statement of this dataset contains an ORDER BY clause. Specify "
              "this clause using the OrderBy property\n"
              "18: warning: Relation FK_NONE unknown.\n"
              "18: warning: Settings of AutoEdit and AllowEdit conflict.\n"
              "21: warning: Table GHOST unknown.\n"
              "26: error: Dataset GHOST not found in cachedb.\n"
              "32: warning: Permission SEE_ORDERS NOPE unknown.\n"
              "32: warning: Icon ICO_X unknown.\n"
              "32: warning: HistoryDataset MISSING unknown.\n"
              "1: warning: Duplicate frame F.\n"
              "1: warning: Move the dataset GHOST to the top for optimal performance during opening "
              "of the form.\n");
}

TEST_F(ViewLoadingTest, SearchDefinitionsAndOperatorsOfFields) {
    // customer_search exists and so gives no message, although it is written in lower case. The
    // other three names are unknown, one for each way of naming a search definition or operator.
    const std::string script = "Version = 5\nWizard\n  Dataset\n    Identifier = Customer\n"
                               "    Name.SearchDefinition = customer_search\n    City.Filter = NONE_SUCH\n"
                               "    City.FilterOperator = zz\n    SearchDefinition = Nope\n  End\nEnd\n";
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    ParseViewScript(&fSession, fCatalog.get(), script, def, true, false, type, true, "", "C", 1);
    EXPECT_EQ(Messages(*def), "9: warning: Search definition NONE_SUCH unknown.\n"
                              "9: warning: Search operator zz unknown.\n"
                              "9: warning: Searchdefinition NOPE unknown.\n");
    EXPECT_EQ(SearchDefinitionID("customer_search", *fCatalog, nullptr), 9101);
    EXPECT_EQ(SearchDefinitionID("", *fCatalog, nullptr), 0);
    // The new-project rows: "=" is operator 1, "<" operator 2.
    EXPECT_EQ(SearchOperatorID("=", *fCatalog, nullptr), 1);
    // Operators are looked up by their sign, and the result is the ID of the row.
    EXPECT_EQ(SearchOperatorID("<", *fCatalog, nullptr), 2);
}

TEST_F(ViewLoadingTest, WizardPageChecksPointAtTheirLines) {
    // Page names are compared without regard to case: the reroute to two finds Two, and one
    // collides with One. NextPage = code and NextPage = None name no existing page and yet give no
    // warning, so both are accepted as special values.
    const std::string script =
        "Version = 5\nWizard\n"
        "  Page\n    Identifier = One\n    NextPage = Two\n"
        "    RerouteNext = Route = B, Three\n    RerouteNext = Route = C, two\n  End\n"
        "  Page\n    Identifier = Two\n    NextPage = code\n    BackPage = Zero\n  End\n"
        "  Page\n    Identifier = one\n    NextPage = None\n  End\n"
        "  Dataset\n    Identifier = Customer\n    Name = Client\n    LinkDataset = Missing\n"
        "  End\nEnd\n";
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    ParseViewScript(&fSession, fCatalog.get(), script, def, true, false, type, true, "", "W", 1);
    // The pages name no dataset: each gets the frame check's error at its END line.
    EXPECT_EQ(Messages(*def), "8: error: Frame.Dataset required\n"
                              "13: error: Frame.Dataset required\n"
                              "17: error: Frame.Dataset required\n"
                              "19: error: Specify both the name and pluralname for dataset CUSTOMER.\n"
                              "23: warning: LinkDataset MISSING unknown.\n"
                              "1: warning: Duplicate page ONE.\n"
                              "6: warning: Reroutedef page THREE not found for page ONE.\n"
                              "12: warning: Back page ZERO not found for page TWO.\n");
}

TEST(NewViewScripts, TemplatesLineByLine) {
    TcSimpleViewSession session;
    // The metadata version decides the script version that is written: 8 gives Version = 5, and
    // the 7 set further down gives Version = 3.
    session.fMetaVersion = 8;
    // Section lines are filled up to 79 characters: the text before the dashes takes 18 here,
    // leaving 61. The Frames and Pages headings are 16 and 15 long, hence their 63 and 64 dashes.
    const std::string comment = "  // --- Datasets " + std::string(61, '-');
    EXPECT_EQ(comment.size(), 79u);
    EXPECT_EQ(NewFormViewScript(session, "CUSTOMER", "", true),
              "Version = 5\r\n\r\nForm\r\n  AutoCreateDetails = Yes\r\n\r\n" + comment +
                  "\r\n\r\n  Dataset\r\n    Identifier = CUSTOMER\r\n  End\r\n\r\n  // --- Frames " +
                  std::string(63, '-') +
                  "\r\n\r\n  Frame\r\n    Dataset = CUSTOMER\r\n    Location = Top\r\n    LayoutStyle = "
                  "Vertical\r\n"
                  "  End\r\n\r\nEnd");
    // Stays in force for the rest of the test, so each later template, and the parse loop at the
    // end, expects version 3.
    session.fMetaVersion = 7;
    // The lookup kind adds FullTableScan, an order on the first column and EnableFormLayout = No.
    // With the last argument false the AutoCreateDetails line is absent.
    EXPECT_EQ(
        NewFormViewScript(session, "COUNTRY", "lookup", false),
        "Version = 3\r\n\r\nForm\r\n\r\n" + comment +
            "\r\n\r\n  Dataset\r\n    Identifier = COUNTRY\r\n    FullTableScan = Yes\r\n    OrderBy = 1\r\n"
            "  End\r\n\r\n  // --- Frames " +
            std::string(63, '-') +
            "\r\n\r\n  Frame\r\n    Dataset = COUNTRY\r\n    Location = Top\r\n    EnableFormLayout = No\r\n"
            "  End\r\n\r\nEnd");
    EXPECT_EQ(
        NewStatusViewScript(session),
        "Version = 3\r\n\r\nStatusview\r\n  Caption = \r\n\r\n\r\n  Dataset\r\n    Identifier = Detail\r\n"
        "    Table = \r\n    Readonly = Yes\r\n    SQL = [\r\n    ]\r\n  End\r\n\r\n  Frame\r\n"
        "    Dataset = Detail\r\n    Location = Top\r\n    Type = StatusView\r\n    Description = \r\n\r\n"
        "  End\r\n\r\nEnd");
    // The two placeholders are the page's identifier and the property that points to its
    // neighbour. The first page gets NextPage and the last BackPage, both left blank for the
    // developer to fill in.
    const std::string page = "  Page\r\n    Identifier = %s\r\n    Type = Text\r\n    Description = [\r\n"
                             "      <h1></h1>\r\n      <h2></h2>\r\n      <h5></h5>\r\n    ]\r\n    %s = \r\n"
                             "  End\r\n\r\n";
    EXPECT_EQ(NewWizardViewScript(session),
              "Version = 3\r\n\r\nWizard\r\n  Caption = \r\n\r\n" + comment +
                  "\r\n\r\n  Dataset\r\n    Identifier = \r\n  End\r\n\r\n  // --- Pages " +
                  std::string(64, '-') + "\r\n\r\n  // Intro\r\n" + Format(page, {"Intro", "NextPage"}) +
                  "  // Finalize\r\n" + Format(page, {"Finalize", "BackPage"}) + "End\r\n");
    EXPECT_EQ(NewMenuViewScript(session), "Version = 3\r\n\r\nMenu\r\n\r\nEnd");
    EXPECT_EQ(NewDatasetViewScript(session), "Version = 3\r\n\r\nDataset\r\nEnd");
    EXPECT_EQ(NewDomainViewScript(session), "Version = 3\r\n\r\nDomain\r\nEnd");
    EXPECT_EQ(NewFormCodeScript(), "");
    // The generated scripts of forms, status views and wizards parse.
    for (const std::string& s :
         {NewFormViewScript(session, "A", "", true), NewFormViewScript(session, "A", "Lookup", true),
          NewStatusViewScript(session), NewWizardViewScript(session)}) {
        // A template that matches its expected text could still be rejected by the parser, so the
        // generated scripts are also parsed.
        std::unique_ptr<TcViewDef> def;
        TViewType type;
        // No catalog is given, and the metadata checks are off to match: placeholder names such as
        // A describe no real table.
        ParseViewScript(&session, nullptr, s, def, false, false, type, true, "", "NEW", 0);
        ASSERT_TRUE(def);
        EXPECT_EQ(def->Version(), 3);
    }
}

TEST(NewViewScripts, CaptionHelpers) {
    // Parts between percent signs and between square brackets are dropped first and the blanks
    // trimmed afterwards, which also removes the spaces those parts leave behind.
    EXPECT_EQ(StripActionCaption("  Orders of %CUSTOMER.NAME% [beta] "), "Orders of");
    // With the same mark for start and end, the marks pair up from the left: |b| goes, and then
    // |d, which has no closing mark, goes up to the end of the text, leaving ac.
    EXPECT_EQ(RemoveBetween("a|b|c|d", '|', '|'), "ac");
    // The opening mark alone is enough to cut the rest. The blank before it stays, since this
    // helper does not trim.
    EXPECT_EQ(RemoveBetween("keep (drop", '(', ')'), "keep ");
}

TEST(NewViewScripts, RowPermission) {
    TcSimpleViewSession session;
    TcViewRow row;
    // For a row without a permission, the last argument is the answer an ordinary user gets.
    EXPECT_TRUE(HasViewRowPermission(session, row, true));
    EXPECT_FALSE(HasViewRowPermission(session, row, false));
    session.fSuperUser = true;
    // A superuser may use a row without a permission even when that default answer is no.
    EXPECT_TRUE(HasViewRowPermission(session, row, false));
    row.Permission = 7;
    // Once a row names a permission, neither superuser status nor the default answer helps; only
    // holding that permission does, as the last check shows.
    EXPECT_FALSE(HasViewRowPermission(session, row, true));
    session.AddPermissionID(7);
    EXPECT_TRUE(HasViewRowPermission(session, row, false));
}

// The generated menu: the views not marked system by kind, then the default
// forms of the tables and of the lookup tables; a developer's application
// menu that is empty is the generated one.
TEST_F(ViewLoadingTest, TheGeneratedMenuListsTheCustomViewsAndTheDefaultForms) {
    AddView("FORM", "ORDERS", "Version = 5\nForm\nEnd\n", "Orders");
    AddView("FORM", "ZZSYSTEM", "Version = 5\nForm\nEnd\n", "System one");
    // Marks the second form as system after it has been added. The exact comparison of the first
    // submenu below would fail if it were still listed.
    fConnection->Transaction().ExecSQL("UPDATE Orv$View SET IsSystem = 'Y' WHERE Identifier = 'ZZSYSTEM'");
    AddView("WIZA", "NEWORDER", "Version = 5\nWizard\nEnd\n", "New order");
    // The generated menu refers to these icons, and an icon the session does not know leads to a
    // warning, while this test expects no messages.
    for (const char* icon :
         {"VOR_ICON_CUSTOMFORMS", "VOR_ICON_DEFAULTMAINFORMS", "VOR_ICON_DEFAULTLOOKUPFORMS"})
        fSession.AddConfigData(icon);
    std::unique_ptr<TcMenuDef> menu = BuildCustomFormsMenuScript(fSession, fCatalog.get(), {}, "TESTDB");
    ASSERT_TRUE(menu);
    EXPECT_EQ(Messages(*menu), "");
    // Writes a submenu as its identifier, a colon, and then type, identifier and caption of each
    // action. A star marks an action that carries the DefaultForm variable and so opens the
    // generated form instead of a stored one.
    auto summary = [](TcMenuDef& aMenu) {
        std::string text = aMenu.Identifier() + ":";
        for (const auto& action : aMenu.ActionDefs()) {
            text += " " + action->Type_() + " " + action->Identifier() + "/" + action->Caption();
            if (action->Variables().FindVariable("DefaultForm")) text += "*";
        }
        return text;
    };
    std::vector<std::string> menus;
    for (const auto& sub : menu->MenuDefs())
        menus.push_back(summary(*sub));
    // Fatal, because the checks below index five submenus.
    ASSERT_EQ(menus.size(), 5u);
    EXPECT_EQ(menus[0], "CUSTOM FORMS: FORM ORDERS/Orders");
    EXPECT_EQ(menus[1], "CUSTOM WIZARDS: WIZARD NEWORDER/New order");
    // A kind without views keeps its submenu, so the positions of those after it do not shift.
    EXPECT_EQ(menus[2], "CUSTOM STATUS VIEWS:");
    // Searches for a part of the text, so other tables of the fixture may be listed around these
    // two. ORDERS appears here as well as among the custom forms, this time under the table's
    // name, Order.
    EXPECT_NE(menus[3].find("FORM CUSTOMER/Customer* FORM ORDERS/Order*"), std::string::npos) << menus[3];
    // A lookup table must appear only in the last submenu, where its action has the type
    // LOOKUPFORM.
    EXPECT_EQ(menus[3].find("COUNTRY"), std::string::npos) << menus[3];
    EXPECT_NE(menus[4].find("LOOKUPFORM COUNTRY/Country*"), std::string::npos) << menus[4];

    // Included as the application menu: in development mode only.
    AddView("MENU", "MAIN", "Version = 5\nMenu\n  Include = %APPLICATION%\nEnd\n", "Main");
    // The same stored menu is loaded twice. Outside development mode the include adds nothing and
    // the menu stays empty; in development mode it brings in the five submenus counted above.
    for (const bool development : {false, true}) {
        SCOPED_TRACE(development);
        fSession.fDevelopmentMode = development;
        auto main = LoadViewDef(fSession, *fCatalog, "MENU", "MAIN", nullptr);
        ASSERT_TRUE(main);
        EXPECT_EQ(dynamic_cast<TcMenuDef&>(*main).MenuDefs().size(), development ? 5u : 0u);
    }
    fSession.fDevelopmentMode = false;

    // At this metadata version no menu is generated: the result is a null pointer, which a caller
    // has to expect.
    fSession.fMetaVersion = 6;
    EXPECT_FALSE(BuildCustomFormsMenuScript(fSession, fCatalog.get(), {}, "TESTDB"));
}

} // namespace
} // namespace vor::test
