/*
 * Checks the definitions nested in forms and status views: order clauses, field lists, filter
 * fields, columns and virtual columns. Some objects are built directly from their one-line
 * notation; the others come from a script given to ParseView, whose result carries the definition,
 * its messages and a printed tree. Typed parts are reached by casting the definition to its
 * concrete class, so each test first asserts that there is one. Tests on the catalog fixture also
 * pass a catalog, which lets base columns, lookups and default statements be resolved against
 * database rows; where a test inserts rows of its own, it does so before parsing.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.hpp"
#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/transaction.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/statusview_defs.hpp"
#include "view_blocks_fixture.hpp"

namespace vor::test {
namespace {

TEST(FrameBarDefs, OneLineFormsOfOrdersAndFieldLists) {
    // The name ends at the first comma or equals sign, and quotes let it contain a comma itself.
    // The rest becomes the clause in upper case: "CODE, DESCRIPTION" loses the blank after its
    // comma, while "date desc" keeps the blank between its words.
    const struct {
        const char* Line;
        const char* Name;
        const char* Clause;
    } orders[] = {
        {"Name, CODE, DESCRIPTION", "Name", "CODE,DESCRIPTION"},
        {"Newest = date desc", "Newest", "DATE DESC"},
        {"\"By code, then name\", CODE, NAME", "By code, then name", "CODE,NAME"},
    };
    for (const auto& o : orders) {
        TcOrderByDef order(nullptr, o.Line);
        EXPECT_EQ(order.Name(), o.Name) << o.Line;
        EXPECT_EQ(order.Clause(), o.Clause) << o.Line;
    }
    // A name with nothing after it has no clause to sort by and is refused.
    EXPECT_THROW(TcOrderByDef(nullptr, "Name"), EDeveloper);
    TcFieldListDef list(nullptr, "Short, id, name", "Field");
    EXPECT_EQ(list.Name(), "Short");
    EXPECT_EQ(list.FieldList(), "ID,NAME");
    // The last argument picks the list that is filled, whatever its case: "grid" sets the grid
    // list and leaves the plain field list empty.
    TcFieldListDef grid(nullptr, "Wide = a, b", "grid");
    EXPECT_EQ(grid.GridFieldList(), "A,B");
    EXPECT_EQ(grid.FieldList(), "");
    try {
        TcFieldListDef(nullptr, "X = A", "Print");
        // Reached only when the constructor accepts the type; FAIL then ends the test.
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Invalid type for fieldlist Print.");
    }
}

// Lists are merged by name. Short takes its fields from one line and its grid fields from another,
// Twice keeps D from its first line and drops the second without a message, and Only grid uses its
// grid fields for both parts. The frame's own Fields line becomes the list named Default, placed
// before the others.
TEST(FrameBarDefs, ABarMergesItsListsAndReadsItsFilters) {
    TcSimpleViewSession session;
    ParsedView p =
        ParseView("Version = 5\nForm\n  Dataset\n    Identifier = Orders\n  End\n"
                  "  Frame\n    Dataset = Orders\n    Location = 1\n    Fields = ID, STATUS\n"
                  "    FrameBar\n      Position = b\n"
                  "      OrderBy = Newest = date desc\n"
                  "      Fields = Short = A, B\n      GridFields = Short = C\n"
                  "      Fields = Twice = D\n      Fields = twice = E\n"
                  "      GridFields = Only grid = F\n"
                  "      FilterFields = [\n        status,\n        owner\n      ]\n"
                  "      FilterField\n        Name = Kind\n"
                  "        Option = Open, STATUS = 'O'\n        Option = Closed, STATUS = 'C'\n"
                  "        InitialValue = open\n      End\n"
                  "      FilterField\n        Identifier = Prio\n        DefaultValue = 1\n      End\n"
                  "    End\n  End\nEnd\n",
                  &session);
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "27: warning: InitialValue open is not an option.\n");
    // Only the part from the bar onwards is compared. The tree shows normalised forms: Position =
    // b prints as Location = BOTTOM, and DefaultValue prints as InitialValue. If the bar were
    // absent, find would return npos and substr would throw.
    EXPECT_EQ(p.Tree.substr(p.Tree.find("    FRAMEBAR")), "    FRAMEBAR\n"
                                                          "      Location = BOTTOM\n"
                                                          "      ORDERBY\n"
                                                          "        Name = Newest\n"
                                                          "        Clause = DATE DESC\n"
                                                          "      END\n"
                                                          "      FIELDLIST\n"
                                                          "        Name = Default\n"
                                                          "        Field = ID, STATUS\n"
                                                          "        Grid = ID, STATUS\n"
                                                          "      END\n"
                                                          "      FIELDLIST\n"
                                                          "        Name = Short\n"
                                                          "        Field = A,B\n"
                                                          "        Grid = C\n"
                                                          "      END\n"
                                                          "      FIELDLIST\n"
                                                          "        Name = Twice\n"
                                                          "        Field = D\n"
                                                          "      END\n"
                                                          "      FIELDLIST\n"
                                                          "        Name = Only grid\n"
                                                          "        Field = F\n"
                                                          "        Grid = F\n"
                                                          "      END\n"
                                                          "      FILTERFIELD\n"
                                                          "        FieldName = STATUS\n"
                                                          "      END\n"
                                                          "      FILTERFIELD\n"
                                                          "        FieldName = OWNER\n"
                                                          "      END\n"
                                                          "      FILTERFIELD\n"
                                                          "        FieldName = KIND\n"
                                                          "        Name = Kind\n"
                                                          "        InitialValue = open\n"
                                                          "        (option Open: STATUS = 'O')\n"
                                                          "        (option Closed: STATUS = 'C')\n"
                                                          "      END\n"
                                                          "      FILTERFIELD\n"
                                                          "        FieldName = PRIO\n"
                                                          "        InitialValue = 1\n"
                                                          "      END\n"
                                                          "    END\n"
                                                          "  END\n"
                                                          "END\n");
    TcFrameBarDef* bar = dynamic_cast<TcFormDef&>(*p.Def).FrameDefs().at(0)->FrameBarDef();
    // The names in the FilterFields block come first, at 0 and 1, so Kind is at 2 and Prio at 3.
    // Kind has Option lines and is therefore a custom filter; Prio has none and stays a default
    // one.
    EXPECT_EQ(bar->FilterFieldDefs()[2]->Type_(), TFilterFieldDefType::ffdCustomOptions);
    EXPECT_EQ(bar->FilterFieldDefs()[3]->Type_(), TFilterFieldDefType::ffdDefault);
}

TEST(ColumnDefs, VirtualColumnsCheckTheirDataTypes) {
    // DEC needs a length, INT refuses one, and STR refuses a scale with the message that names the
    // length. A column with neither type nor name gets the two messages for the required
    // attributes and then the one for the invalid, empty type.
    const struct {
        const char* Body;
        const char* Messages;
    } cases[] = {
        {"DataType = dec\n", "12: error: VirtualField.Length required for datatype.\n"},
        {"DataType = DEC\n      Length = 10\n      Scale = 2\n", ""},
        {"DataType = INT\n      Length = 10\n", "13: error: VirtualField.Length invalid for datatype.\n"},
        {"DataType = STR\n      Length = 20\n      Scale = 2\n",
         "14: error: VirtualField.Length invalid for datatype.\n"},
        {"DataType = TXT\n", "12: error: Invalid VirtualField.DataType TXT.\n"},
        {"Name = \n", "12: error: DataType is required.\n12: error: Name is required.\n"
                      "12: error: Invalid VirtualField.DataType .\n"},
    };
    TcSimpleViewSession session;
    for (const auto& c : cases) {
        std::string body = c.Body;
        // The last case brings its own empty Name line. The other bodies get a valid name here, so
        // that their messages concern the data type alone.
        if (body.rfind("Name = ", 0) != 0) body += "      Name = Total\n";
        ParsedView p = ParseView("Version = 5\nForm\n  Dataset\n    Identifier = Orders\n"
                                 "    VirtualField\n      Identifier = Total\n      " +
                                     body + "    End\n  End\nEnd\n",
                                 &session);
        ASSERT_TRUE(p.Def);
        // The message lines depend on the body's length: compare without them.
        std::string expected = c.Messages, actual = p.Messages;
        // Cuts each message line up to its first colon, so "12: error: X" becomes ": error: X".
        // The line numbers written in the table are therefore not compared. A message line without
        // a colon would make substr throw.
        auto strip = [](std::string aText) {
            std::string out;
            for (const auto& line : StringToStringList(aText, "\n"))
                if (!line.Str.empty()) out += line.Str.substr(line.Str.find(':')) + "\n";
            return out;
        };
        EXPECT_EQ(strip(actual), strip(expected)) << c.Body;
    }
    // No catalog is given, so X.Y is not looked up and leaves no message. The column falls back to
    // the type STR with length 30 and takes both of its names from the part after the dot.
    ParsedView base = ParseView("Version = 5\nForm\n  Dataset\n    Identifier = Orders\n"
                                "    VirtualColumn\n      Identifier = Copy\n      BaseColumn = X.Y\n"
                                "    End\n  End\nEnd\n",
                                &session);
    ASSERT_TRUE(base.Def);
    EXPECT_EQ(base.Messages, "");
    const auto& column = *dynamic_cast<TcFormDef&>(*base.Def).DatasetDefs().at(0)->VirtualColumnDefs().at(0);
    EXPECT_EQ(column.DataType(), "STR");
    EXPECT_EQ(column.Name(), "Y");
    EXPECT_EQ(column.ShortName(), "Y");
    EXPECT_EQ(column.Length_(), 30);
}

TEST(ColumnDefs, ColumnsOfFormDatasetsRefuseTableSettings) {
    TcSimpleViewSession session;
    ParsedView p = ParseView("Version = 5\nForm\n  Dataset\n    Identifier = Orders\n"
                             "    Column\n      Identifier = Customer\n      Name = Client\n"
                             "      OnGetText = SHOW_CLIENT\n    End\n"
                             "    Field\n      Identifier = Status\n      FilterValue = O\n    End\n"
                             "  End\nEnd\n",
                             &session);
    ASSERT_TRUE(p.Def);
    // The unknown attribute is reported on its own line and does not discard its block: the
    // dataset still ends up with two columns, one opened by Column and one by Field.
    EXPECT_EQ(p.Messages, "12: error: Unknown token: FILTERVALUE. (Value: O).\n");
    const auto& dataset = *dynamic_cast<TcFormDef&>(*p.Def).DatasetDefs().at(0);
    ASSERT_EQ(dataset.ColumnDefs().size(), 2u);
    // No short name is written, so the written Name stands in for it.
    EXPECT_EQ(dataset.ColumnDefs()[0]->ShortName(), "Client");
    TcColumnDef withTable(&session, false, 9002, nullptr);
    EXPECT_EQ(withTable.TableID(), 9002);
    // The OnGetText handler of a column becomes a registration call in the generated code, with
    // the dataset and column identifiers in upper case. Lines end in CR LF, except the closing
    // end.
    EXPECT_EQ(p.Def->ViewCodeScript(), "\r\nprocedure InternalRegisterDatasetHandlers;\r\nbegin\r\n"
                                       "  RegisterDatasetHandlerWithPriority('ORDERS', crOnGetText, "
                                       "'SHOW_CLIENT', 'CUSTOMER', rpNormal);\r\n"
                                       "end;");
}

// Below version 3 a status view counts as a stage without saying so and then needs a SummarySQL.
// From version 3 on, the statement is asked for only once UseAsAction is switched on.
TEST(StatusviewDefs, OlderVersionsShowInTheOverviewAndNeedASummary) {
    const struct {
        int Version;
        const char* Lines;
        const char* Messages;
    } cases[] = {
        {2, "", "2: error: Statusview.SummarySQL required.\n"},
        {3, "", ""},
        {3, "  UseAsAction = Y\n", "3: error: Statusview.SummarySQL required.\n"},
        {2, "  SummarySQL = SELECT COUNT(*) FROM ORDERS\n", ""},
    };
    TcSimpleViewSession session;
    for (const auto& c : cases) {
        ParsedView p = ParseView(
            "Version = " + std::to_string(c.Version) + "\nStatusview\n" + c.Lines + "End\n", &session);
        ASSERT_TRUE(p.Def);
        auto& view = dynamic_cast<TcStatusviewDef&>(*p.Def);
        // The END line is the script's last one.
        std::string expected = c.Messages;
        // Replaces the single digit in front of the table's message with the real line of End: 3
        // for a script with no extra line, 4 with one. It relies on Lines holding at most one line
        // and on the number in the table having one digit.
        if (!expected.empty()) expected = std::to_string(3 + (*c.Lines ? 1 : 0)) + expected.substr(1);
        EXPECT_EQ(p.Messages, expected) << c.Version << c.Lines;
        EXPECT_EQ(view.UseAsStage(), c.Version < 3);
        // None of the cases writes a sort key, so this is the default.
        EXPECT_EQ(view.SortKey(), "999");
    }
}

using ColumnCatalogTest = CatalogTest;

TEST_F(ColumnCatalogTest, ColumnsOfUnknownFieldsAndBaseColumns) {
    TcTransaction& ta = fConnection->Transaction();
    // Gives the CUSTOMER column a domain with type CHR and length 40, which the virtual column
    // based on it should take over.
    ta.ExecSQL(
        "INSERT INTO Orv$Domain (ID, Identifier, Datatype, Length_) VALUES (9201, 'D_CUSTOMER', 'CHR', 40)");
    ta.ExecSQL("UPDATE Orv$Column SET Orv$Domain = 9201 WHERE Orv$Table = 9002 AND Identifier = 'CUSTOMER'");
    // The derived row takes over the ID of the column it belongs to. It supplies the short name,
    // display length and tab stop expected at the end of the test.
    ta.ExecSQL("INSERT INTO ODB$DerivedColumn (ID, Name, ShortName, DisplayLength, TabStop) "
               "SELECT ID, 'Client', 'Cl.', 12, 'N' FROM Orv$Column WHERE Orv$Table = 9002 AND Identifier = "
               "'CUSTOMER'");
    ta.ExecSQL("INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9301, "
               "'CQ_CUSTOMERS', 'F', NULL)");
    ParsedView p =
        ParseView("Version = 5\nForm\n  Dataset\n    Identifier = Orders\n"
                  "    VirtualColumn\n      Identifier = Buyer\n      BaseColumn = Orders.Customer\n"
                  "      Name = Buyer\n      DataType = INT\n      TabStop =\n    End\n"
                  "    VirtualColumn\n      Identifier = Lost\n      BaseColumn = Orders.Nothing\n"
                  "      DataType = INT\n      Name = Lost\n    End\n"
                  "    Column\n      Identifier = Buyer\n      Lookup = cq_customers\n    End\n"
                  "    Column\n      Identifier = Nope\n      Lookup = CQ_NONE\n      UseGenerator = Y\n"
                  "    End\n  End\nEnd\n",
                  &fSession, fCatalog.get(), true);
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "17: error: Table.Column ORDERS.NOTHING unknown.\n"
                          "26: warning: Lookup CQ_NONE unknown.\n"
                          "26: warning: Generator is not specified.\n"
                          "27: warning: Unknown field NOPE in dataset ORDERS\n");
    const auto& columns = dynamic_cast<TcFormDef&>(*p.Def).DatasetDefs().at(0)->ColumnDefs();
    // The lookup was written in lower case and is still found. An unknown lookup leaves the ID at
    // 0 beside its warning.
    EXPECT_EQ(columns.at(0)->CachedQueryID(), 9301);
    EXPECT_EQ(columns.at(1)->CachedQueryID(), 0);
    const auto& buyer = *dynamic_cast<TcFormDef&>(*p.Def).DatasetDefs().at(0)->VirtualColumnDefs().at(0);
    EXPECT_GT(buyer.BaseColumnID(), 0);
    EXPECT_EQ(buyer.DataType(), "CHR"); // the domain's type replaces the written one
    EXPECT_EQ(buyer.Name(), "Buyer");   // a written name stays
    // No ShortName is written, so the one of the derived row is used and not the written Name.
    EXPECT_EQ(buyer.ShortName(), "Cl.");
    EXPECT_EQ(buyer.Length_(), 40);
    EXPECT_EQ(buyer.GetStringAttribute(TcViewVirtualColumnDef::idxDisplayLength), "12");
    // The script has "TabStop =" with nothing after it. An empty value counts as not written, so
    // the N of the derived row fills it.
    EXPECT_EQ(buyer.GetStringAttribute(TcViewVirtualColumnDef::idxTabStop), "N");
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

using DefaultValueSQLTest = CatalogTest;

TEST_F(DefaultValueSQLTest, TheStatementsFirstValueBecomesTheDefault) {
    // The statement spans two lines and has a comment at the end of the first. The line break has
    // to reach the database: on a single line the comment would swallow the FROM clause. Its
    // result, 'V' joined to 42, becomes the default V42.
    ParsedView p =
        ParseView("Version = 5\nForm\n  Dataset\n    Identifier = Orders\n"
                  "    VirtualColumn\n      Identifier = Stamp\n      DataType = STR\n      Length = 10\n"
                  "      Name = Stamp\n      DefaultValueSQL = [\n        SELECT 'V' || 42 -- the answer\n"
                  "        FROM RDB$DATABASE\n      ]\n    End\n"
                  "    Column\n      Identifier = OrderDate\n"
                  "      DefaultValueSQL = SELECT MAX(Identifier) FROM Orv$Table WHERE ID > 9000\n"
                  "    End\n  End\nEnd\n",
                  &fSession, fCatalog.get());
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Messages, "");
    const auto& dataset = *dynamic_cast<TcFormDef&>(*p.Def).DatasetDefs().at(0);
    EXPECT_EQ(dataset.VirtualColumnDefs().at(0)->GetStringAttribute(TcViewVirtualColumnDef::idxDefaultValue),
              "V42");
    // MAX over a text column yields the identifier that sorts last among the tables with an ID
    // above 9000.
    EXPECT_EQ(dataset.ColumnDefs().at(0)->GetStringAttribute(TcColumnDef::idxDefaultValue), "ORDERS");
    // A failing statement raises its database error into the parse.
    ParsedView q = ParseView("Version = 5\nForm\n  Dataset\n    Identifier = Orders\n"
                             "    Column\n      Identifier = OrderDate\n      DefaultValueSQL = SELECT FROM\n"
                             "    End\n  End\nEnd\n",
                             &fSession, fCatalog.get());
    ASSERT_TRUE(q.Def);
    EXPECT_EQ(q.Messages.substr(0, 10), "7: error: ");
}

} // namespace
} // namespace vor::test
