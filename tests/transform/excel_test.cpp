// The spreadsheet export and import of the model: the export's sheets, the
// round trip of the sample application through a workbook into an empty
// project database, a workbook made by hand in a spreadsheet program's
// manner, the prepared layout's options and the sheets that are refused.
#include <xlsxwriter.h>

#include <filesystem>

#include "core/workbook.hpp"
#include "transform/trafo_excel.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// Gives the tests the steps that a developer takes around an import. The importer works in phases:
// each Execute does one phase and leaves a script, which the test has to run before it calls the
// next.
class ExcelTest : public TransformFixture {
protected:
    //! The physical and conceptual models of the database's own tables.
    void ReverseEngineer() {
        Operation([](TcTransformations& t) { t.ReverseEngineering(false); });
    }
    //! Exports the physical model of the database into aFile and answers the log.
    std::vector<std::string> Export(const std::string& aFile) {
        // The inner block destroys the exporter before the transaction it was built on is
        // committed. The listener writes into a local list by reference, so the exporter must not
        // outlive that list either.
        auto db = Database->Connect();
        std::vector<std::string> log;
        {
            TcTrafoExcelExport exporter(db->Transaction(), 33, aFile);
            exporter.OnAddToLog = [&](const std::string& aLine) { log.push_back(aLine); };
            exporter.Execute();
        }
        db->Transaction().Commit();
        return log;
    }
    //! One phase of an import on its connection; the script's lines.
    std::vector<std::string> Phase(TcTrafoExcelImport& aImport) {
        // Moves the importer on by one phase and returns a copy of its script. Nothing is executed
        // here; a caller that drops the result skips the statements but keeps what the phase
        // itself did, such as loading rows.
        aImport.Execute();
        std::vector<std::string> lines;
        for (const auto& item : aImport.Script())
            lines.push_back(item.Str);
        return lines;
    }
    //! A whole structure-and-data import with the developer's steps between
    //! the phases: each script executed, reverse engineering before the last.
    void ImportStructureAndData(const std::vector<std::string>& aFiles, bool aPrepared) {
        // One importer is kept across the phases, because it carries the current phase and the
        // sheets' layout from one call to the next.
        auto db = Database->Connect();
        TcTrafoExcelImport import(db->Transaction(), 33, TExcelImportType::eitStructureAndData, aPrepared,
                                  aFiles);
        // The first script creates the tables. It must run before the second phase, which loads
        // the rows into them.
        Execute(Phase(import));
        const std::vector<std::string> foreignKeys = Phase(import);
        // The flag would be set if a reference had a value without a row in its table. Such a
        // script needs changes by hand and could not be run as it is.
        EXPECT_FALSE(import.ManualInterventionRequired);
        Execute(foreignKeys);
        // The last script updates names in the model by identifier. The new tables must be in the
        // model by then, and the foreign keys must exist first so that the references are taken
        // over too.
        ReverseEngineer();
        Execute(Phase(import));
        EXPECT_EQ(import.Fase(), TExcelImportFase::eifDone);
        db->Transaction().Commit();
    }
    std::string File(const std::string& aName) const { return Database->Folder() + "/" + aName; }

    //! A prepared sheet: the five description rows of each column, then the data rows.
    static void PreparedSheet(TcWorkbookSheet& aSheet, const std::vector<std::vector<std::string>>& aColumns,
                              const std::vector<std::vector<std::string>>& aRows = {}) {
        // The columns are given one after another, so the indexes are swapped: aColumns[c][r] goes
        // to row r, column c. An empty text writes no cell at all, so the reader meets a missing
        // cell as in a real workbook.
        for (size_t c = 0; c < aColumns.size(); ++c)
            for (size_t r = 0; r < aColumns[c].size(); ++r)
                if (!aColumns[c][r].empty()) aSheet.SetString(int32_t(r), int32_t(c), aColumns[c][r], "");
        // Data starts at row index 5, below the five description rows. Here the outer index is the
        // row, unlike in aColumns.
        for (size_t r = 0; r < aRows.size(); ++r)
            for (size_t c = 0; c < aRows[r].size(); ++c)
                if (!aRows[r][c].empty()) aSheet.SetString(int32_t(r + 5), int32_t(c), aRows[r][c], "");
    }
};

// Reads the written workbook back and checks cells by position. CellText takes row and column
// counted from zero, so row 1 holds the identifiers, row 3 the types, row 4 the options and row 5
// the first data.
TEST_F(ExcelTest, ExportWritesOnePreparedSheetPerApplicationTable) {
    // With true the database comes with the sample application's tables and rows; with false it
    // has no application tables.
    Database = std::make_unique<PlatformDatabase>(true);
    ReverseEngineer();
    // Empties one table so that the export has a sheet without data rows to write.
    TransformFixture::Exec({"DELETE FROM OrderLine"});
    const std::vector<std::string> log = Export(File("model.xls"));
    EXPECT_EQ(log.front(), "Excel Export");
    EXPECT_EQ(log.back(), "Done");

    TcWorkbook book;
    book.SetFileName(File("model.xls"));
    book.Read();
    // The four application tables give four sheets; the model's own Orv$ tables are not exported.
    ASSERT_EQ(book.SheetCount(), 4);
    const TcWorkbookSheet& orders = book.Sheet(book.IndexOfSheet("Orders"));
    using trafoexcel::CellText;
    // the description rows of the key, the reference and an optional text
    EXPECT_EQ(CellText(orders, 1, 0), "ID");
    EXPECT_EQ(CellText(orders, 3, 0), "INT");
    EXPECT_EQ(CellText(orders, 1, 1), "CUSTOMER");
    // The blank at the end belongs to the text: options are written one after another, each
    // followed by a blank, and "OP " below ends the same way.
    EXPECT_EQ(CellText(orders, 4, 1), "FK CUSTOMER ");
    EXPECT_EQ(CellText(orders, 3, 4), "STR 200");
    EXPECT_EQ(CellText(orders, 4, 4), "OP ");
    // rows from row 6 in key order: integers as numbers, other values as text, nulls blank
    ASSERT_NE(orders.Cell(5, 0), nullptr);
    EXPECT_EQ(orders.Cell(5, 0)->Kind, TcWorkbookCell::TKind::Number);
    EXPECT_EQ(orders.Cell(5, 3)->Kind, TcWorkbookCell::TKind::String);
    // A null leaves no cell, which is more than an empty text: the pointer itself is null. The
    // next row has a value in the same column.
    EXPECT_EQ(orders.Cell(5, 4), nullptr);
    EXPECT_EQ(CellText(orders, 6, 4), "Deliver before noon");
    EXPECT_EQ(CellText(orders, 9, 0), "");

    // a table without rows: the five description rows only
    const TcWorkbookSheet& lines = book.Sheet(book.IndexOfSheet("Orderline"));
    EXPECT_EQ(CellText(lines, 1, 1), "ORDERS");
    // The cells are keyed by row and then column, so first.first is the row, and 5 or more would
    // be a data row.
    EXPECT_TRUE(std::none_of(lines.Cells().begin(), lines.Cells().end(),
                             [](const auto& aCell) { return aCell.first.first >= 5; }));

    const TcWorkbookSheet& product = book.Sheet(book.IndexOfSheet("Product"));
    // Length and scale follow the type code, divided by blanks: 15 digits, 2 of them decimals.
    EXPECT_EQ(CellText(product, 3, 3), "DEC 15 2");
    EXPECT_EQ(CellText(product, 4, 2), "");
}

// The workbook still gets one sheet when there is no table to export, and the file can be read
// back like any other.
TEST_F(ExcelTest, ExportOfAModelWithoutTablesWritesTheEmptyFirstSheet) {
    Export(File("empty.xls"));
    TcWorkbook book;
    book.SetFileName(File("empty.xls"));
    book.Read();
    ASSERT_EQ(book.SheetCount(), 1);
    EXPECT_TRUE(book.Sheet(0).Cells().empty());
}

// Exports the sample application, imports the file into a database without application tables and
// compares rows, columns and classes on both sides.
TEST_F(ExcelTest, ModelToWorkbookToModelGivesTheSameRows) {
    Database = std::make_unique<PlatformDatabase>(true);
    ReverseEngineer();
    const std::string file = File("model.xls");
    Export(file);
    const std::vector<std::string> tables{"CUSTOMER", "ORDERLINE", "ORDERS", "PRODUCT"};
    // Compares by identifiers and names and leaves out the IDs, which each database gives out for
    // itself. The outer joins keep the columns that have no foreign key in the result.
    const std::string columns =
        "SELECT T.Identifier, T.Name, C.SeqNr, C.Identifier, C.Name, C.Required, C.UseGenerator, D.DataType, "
        "D.Length_, D.Scale_, RT.Identifier FROM Orv$Column C JOIN Orv$Table T ON C.Orv$Table = T.ID JOIN "
        "Orv$Domain D ON C.Orv$Domain = D.ID LEFT JOIN Orv$ForeignKey FK ON FK.ID = C.Orv$ForeignKey LEFT "
        "JOIN "
        "Orv$Table RT ON RT.ID = FK.Orv$RefTable WHERE T.IsSystem = 'N' ORDER BY 1, 3";
    const std::string classes =
        "SELECT C.Identifier, C.Name, A.Identifier, A.Name, A.RefersToType FROM Orv$Class C JOIN "
        "Orv$Attribute A "
        "ON A.PartOf = C.ID WHERE C.Type_ = 'C' AND C.IsSystem = 'N' ORDER BY 1, A.SeqNr";
    std::map<std::string, std::vector<std::string>> before;
    // The rows are read while Database is still the source; after the switch below the same call
    // reads the target.
    for (const std::string& table : tables)
        before[table] = Rows("SELECT * FROM " + table + " ORDER BY 1");
    const std::vector<std::string> columnsBefore = Rows(columns);
    const std::vector<std::string> classesBefore = Rows(classes);

    // an empty project database takes the workbook
    auto source = std::move(Database);
    // The old database lives on in its own variable, since the workbook lies in its folder. The
    // path was taken before the switch, because File would now point into the new database's
    // folder.
    Database = std::make_unique<PlatformDatabase>(false);
    ImportStructureAndData({file}, true);
    for (const std::string& table : tables)
        EXPECT_EQ(Rows("SELECT * FROM " + table + " ORDER BY 1"), before[table]) << table;
    EXPECT_EQ(Rows(columns), columnsBefore);
    EXPECT_EQ(Rows(classes), classesBefore);
    // The import leaves two entries in the developer log, though it runs through three phases.
    EXPECT_EQ(Rows("SELECT Count(*) FROM Orv$Developerlog WHERE Action_ STARTING WITH 'Import Excel'"),
              std::vector<std::string>{"2"});
}

//! A sheet as a spreadsheet program leaves it: a merged heading, a date
//! column, non-ASCII names, an empty row in the data and empty formatted rows below.
void WriteHandmadeWorkbook(const std::string& aFile) {
    // Written with the spreadsheet library directly, since formats, merged cells and blank
    // formatted cells are what the test is about.
    lxw_workbook* book = workbook_new(aFile.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Städte");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    worksheet_write_string(sheet, 0, 0, "Nr", bold);
    worksheet_write_string(sheet, 0, 1, "Straße", bold);
    worksheet_write_string(sheet, 0, 2, "Gegründet", bold);
    // The merge covers columns 3 and 4, but the text belongs to column 3 alone. The texts written
    // into column 4 below therefore have no heading and are not imported.
    worksheet_merge_range(sheet, 0, 3, 0, 4, "Bemerkung", bold);
    const char* streets[] = {"Hauptstraße 1", "Am Markt 7", "Lindenallee 12"};
    lxw_datetime founded[] = {{1998, 3, 1, 0, 0, 0}, {2004, 12, 24, 0, 0, 0}, {2021, 7, 15, 0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        worksheet_write_number(sheet, lxw_row_t(1 + i), 0, 10 + i, nullptr);
        worksheet_write_string(sheet, lxw_row_t(1 + i), 1, streets[i], nullptr);
        // A date is stored as a number and is recognized as a date by its format; without the
        // format the import would see a plain number.
        worksheet_write_datetime(sheet, lxw_row_t(1 + i), 2, &founded[i], date);
        worksheet_write_string(sheet, lxw_row_t(1 + i), 4, "beside the heading", nullptr);
    }
    // Just the first of the three rows has a remark, which makes the column optional in the
    // created table.
    worksheet_write_string(sheet, 1, 3, "Ecke Kirchweg", nullptr);
    // after an empty row: not read
    worksheet_write_number(sheet, 5, 0, 99, nullptr);
    // These cells have a format but no value. They stretch the used range of the sheet down to row
    // 20 and must not count as data.
    for (lxw_row_t r = 6; r < 20; ++r)
        worksheet_write_blank(sheet, r, 0, bold);
    // ASSERT works here because the function returns nothing. It leaves this helper only, and the
    // calling test goes on.
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// Follows one plain sheet through the three phases and checks the script or the rows after each.
TEST_F(ExcelTest, HandmadeStandardSheetImportsByItsHeadingsAndFirstColumn) {
    const std::string file = File("handmade.xlsx");
    WriteHandmadeWorkbook(file);
    auto db = Database->Connect();
    TcTrafoExcelImport import(db->Transaction(), 33, TExcelImportType::eitStructureAndData, false, {file});
    // Letters outside the ASCII range drop out of identifiers, so Städte becomes STDTE and Straße
    // becomes STRAE. A domain is named after table and column. The keys 10 to 12 give an Integer,
    // the dates a Varchar(20), and the first column becomes the primary key.
    const std::vector<std::string> create = Phase(import);
    // the merged heading gives one column, the cell it covers ends the list
    EXPECT_EQ(Joined(create),
              "// Domains\n"
              "CREATE DOMAIN STDTENR AS Integer;\n"
              "CREATE DOMAIN STDTESTRAE AS Varchar(20);\n"
              "CREATE DOMAIN STDTEGEGRNDET AS Varchar(20);\n"
              "CREATE DOMAIN STDTEBEMERKUNG AS Varchar(20);\n"
              "\n"
              "// Städte\n"
              "CREATE TABLE STDTE (\n"
              "   NR                               STDTENR                          NOT NULL, \n"
              "   STRAE                            STDTESTRAE                       NOT NULL, \n"
              "   GEGRNDET                         STDTEGEGRNDET                    NOT NULL, \n"
              "   BEMERKUNG                        STDTEBEMERKUNG                   , \n"
              "\n"
              "   CONSTRAINT PK_STDTE PRIMARY KEY (NR)\n"
              ");\n"
              "\n"
              "GRANT ALL ON STDTE TO Application;\n"
              "GRANT ALL ON STDTE TO Development;\n"
              "\n");
    Execute(create);
    // Without references the second script is just its heading. The phase has loaded the rows all
    // the same, as the next check shows.
    EXPECT_EQ(Phase(import), std::vector<std::string>{"// Foreign keys"});
    // the rows above the empty one; the date as its text
    EXPECT_EQ(
        Rows("SELECT * FROM STDTE ORDER BY 1"),
        (std::vector<std::string>{"10|Hauptstraße 1|1998-03-01|Ecke Kirchweg",
                                  "11|Am Markt 7|2004-12-24|<null>", "12|Lindenallee 12|2021-07-15|<null>"}));
    // The classes updated by the third script come from reverse engineering; without it the UPDATE
    // statements would find no rows.
    ReverseEngineer();
    const std::vector<std::string> pim = Phase(import);
    // The identifiers have lost letters of the headings, so the last phase writes the original
    // text back as the name. A domain's class is named by sheet and heading together.
    EXPECT_NE(
        std::find(
            pim.begin(), pim.end(),
            "UPDATE Orv$Class SET Name = 'Städte Straße', PluralName = 'Städte Straße' WHERE Identifier = "
            "'STDTESTRAE' AND Type_ = 'S';"),
        pim.end());
    Execute(pim);
    EXPECT_EQ(
        Rows("SELECT C.Name, A.Name FROM Orv$Class C JOIN Orv$Attribute A ON A.PartOf = C.ID WHERE "
             "C.Identifier = 'STDTE' ORDER BY A.SeqNr"),
        (std::vector<std::string>{"Städte|Nr", "Städte|Straße", "Städte|Gegründet", "Städte|Bemerkung"}));
    db->Transaction().Commit();
}

// One workbook exercises the options of the prepared layout together: unique columns, references,
// generators, lookups and domains named by a dot.
TEST_F(ExcelTest, PreparedSheetsWithLookupsGeneratorsAndReferences) {
    const std::string file = File("prepared.xlsx");
    {
        TcWorkbook book;
        book.SetFileName(file);
        PreparedSheet(book.AddSheet("Customer"),
                      {{"Nr", "", "", "INT", ""}, {"Name", "", "", "STR 40", "UC"}},
                      {{"1", "Anders"}, {"2", "O'Neill"}});
        // FK without a table name takes the column's own name, so Customer refers to the sheet
        // Customer and, with its type left blank, gets the domain of that key, CUSTOMERNR. Colour
        // and Trim name the same lookup and share one table. Customer 7 is missing on the first
        // sheet, which the second phase has to notice.
        PreparedSheet(book.AddSheet("Order lines"),
                      {{"Line", "", "", "", ""},
                       {"Customer", "", "", "", "FK OP"},
                       {"Nr", "", "", "INT", "GEN / OP"},
                       {"Colour", "", "", "", "LOOKUP Colours"},
                       {"Trim", "", "", "", "lookup Colours"},
                       {"Delivered", "", ".", "DAT", "OP"}},
                      {{"5", "1", "3", "red", "Blue", "2024-03-01"},
                       {"6", "7", "", "Green", "red", ""},
                       {"7", "7", "9", "", "", "01.02.2025"}});
        book.Write();
    }
    auto db = Database->Connect();
    TcTrafoExcelImport import(db->Transaction(), 33, TExcelImportType::eitStructureAndData, true, {file});
    const std::string create = Joined(Phase(import));
    // The lookup table has no sheet of its own. It is made from the option, with a numeric ID and
    // a unique name.
    EXPECT_NE(create.find("CREATE DOMAIN COLOURSID AS Integer;\nCREATE DOMAIN COLOURSNAME AS VarChar(20);"),
              std::string::npos)
        << create;
    EXPECT_NE(create.find("   CONSTRAINT UC1_COLOURS UNIQUE (NAME)"), std::string::npos);
    EXPECT_NE(create.find("   CONSTRAINT UC1_CUSTOMER UNIQUE (NAME)"), std::string::npos);
    // options one after another as the export writes them: a reference without argument (the sheet
    // named as the column's identifier) and optional
    EXPECT_NE(create.find("   CUSTOMER                         CUSTOMERNR                       , "),
              std::string::npos);
    // a "." in row 3 names the domain after the table and the column
    EXPECT_NE(create.find("CREATE DOMAIN ORDERLINESDELIVERED AS Date;"), std::string::npos);
    // the generator serves the first column, whichever column carries GEN
    EXPECT_NE(create.find("CREATE GENERATOR GORDERLINES;\nSET TERM !! ;\nCREATE TRIGGER TGORDERLINES FOR "
                          "ORDERLINES BEFORE INSERT AS \n   BEGIN IF (NEW.LINE IS NULL) THEN NEW.LINE = "
                          "GEN_ID(GORDERLINES, 1); END!! \nSET TERM ; !!"),
              std::string::npos);
    // The script stays available until the next Execute, so it can be searched as joined text
    // above and collected here for execution.
    std::vector<std::string> lines;
    for (const auto& item : import.Script())
        lines.push_back(item.Str);
    Execute(lines);
    // the references' values are checked against the loaded rows: 7 is no customer
    const std::string foreignKeys = Joined(Phase(import));
    // Two rows refer to customer 7, but the value is listed once. The script still holds the ALTER
    // TABLE statement behind its manual mark; the test does not run it, since the key would fail
    // on those rows.
    EXPECT_TRUE(import.ManualInterventionRequired);
    EXPECT_NE(
        foreignKeys.find("\n** manual ** // Foreign key check failed. Values missing in referenced table: "
                         "\n   7\nALTER TABLE ORDERLINES \n   ADD CONSTRAINT FK1_ORDERLINES FOREIGN KEY "
                         "(CUSTOMER) REFERENCES CUSTOMER (NR);\n\n"),
        std::string::npos)
        << foreignKeys;
    // one lookup of both columns' values, each once whatever its case, keyed by sorted position
    EXPECT_EQ(Rows("SELECT * FROM COLOURS ORDER BY 1"),
              (std::vector<std::string>{"1|Blue", "2|Green", "3|red"}));
    // Colours are stored as the lookup's IDs: the line with red and Blue holds 3 and 1. The Date
    // column takes both ways of writing a date, so 2024-03-01 and 01.02.2025 arrive as 1 March and
    // 1 February.
    EXPECT_EQ(Rows("SELECT * FROM ORDERLINES ORDER BY 1"),
              (std::vector<std::string>{"5|1|3|3|1|01-03-2024", "6|7|<null>|2|3|<null>",
                                        "7|7|9|<null>|<null>|01-02-2025"}));
    // The lines were loaded with their own keys 5, 6 and 7, so the generator has to be moved to 7;
    // otherwise the next insert would be given a key already in use.
    EXPECT_EQ(Rows("SELECT GEN_ID(GORDERLINES, 0) FROM RDB$DATABASE"), std::vector<std::string>{"7"});
    // The apostrophe arrives unchanged, which a value pasted between quotes would not manage.
    EXPECT_EQ(Rows("SELECT Name FROM CUSTOMER WHERE NR = 2"), std::vector<std::string>{"O'Neill"});
    db->Transaction().Commit();
}

// The tables exist already, so the first phase has just foreign keys to drop, and the second
// replaces the rows. An edited city shows that the values come from the workbook.
TEST_F(ExcelTest, DataOnlyImportDropsTheForeignKeysAndReloadsTheRows) {
    Database = std::make_unique<PlatformDatabase>(true);
    ReverseEngineer();
    const std::string file = File("model.xls");
    Export(file);
    {
        // the user edits a city in the workbook
        TcWorkbook book;
        book.SetFileName(file);
        book.Read();
        TcWorkbookSheet& customer = book.Sheet(book.IndexOfSheet("Customer"));
        // ASSERT makes sure that the edit below hits the city of the first customer, at row index
        // 5 and column 3, before the cell is overwritten.
        ASSERT_EQ(trafoexcel::CellText(customer, 5, 3), "Rotterdam");
        customer.SetString(5, 3, "Delft", "");
        book.Write();
    }
    auto db = Database->Connect();
    TcTrafoExcelImport import(db->Transaction(), 33, TExcelImportType::eitData, true, {file});
    const std::vector<std::string> drop = Phase(import);
    EXPECT_EQ(Joined(drop), "// Orderline\n"
                            "ALTER TABLE ORDERLINE DROP CONSTRAINT FK1_ORDERLINE;\n"
                            "ALTER TABLE ORDERLINE DROP CONSTRAINT FK2_ORDERLINE;\n"
                            "// Orders\n"
                            "ALTER TABLE ORDERS DROP CONSTRAINT FK1_ORDERS;\n")
        << Joined(drop);
    // The keys have to be gone before the next phase, because rows that others refer to are
    // replaced while the order lines still point at them.
    Execute(drop);
    const std::vector<std::string> before = Rows("SELECT * FROM ORDERLINE ORDER BY 1");
    // The script is empty, but the call is needed: this phase loads the rows. The phase counter
    // then stands at the naming step, which a data import does not take.
    EXPECT_TRUE(Phase(import).empty());
    EXPECT_EQ(import.Fase(), TExcelImportFase::eifUpdatePIM);
    EXPECT_EQ(Rows("SELECT City FROM CUSTOMER WHERE ID = 1"), std::vector<std::string>{"Delft"});
    EXPECT_EQ(Rows("SELECT * FROM ORDERLINE ORDER BY 1"), before);
    db->Transaction().Commit();
    // the action's runs: no reverse engineering and no naming phase, forward engineering last
    using TStep = TExcelImportRun::TStep;
    EXPECT_EQ(ExcelImportRuns(TExcelImportType::eitData),
              (std::vector<TExcelImportRun>{
                  {TStep::Import}, {TStep::Import}, {TStep::ForwardEngineering, true, false}}));
    // Importing structure takes five runs against three for data alone.
    EXPECT_EQ(ExcelImportRuns(TExcelImportType::eitStructureAndData).size(), 5u);
    // Clearing first needs both the structure import and the flag; with data alone the flag has no
    // effect, since the tables have to stay.
    EXPECT_FALSE(ExcelImportClearsFirst(TExcelImportType::eitStructureAndData, false));
    EXPECT_TRUE(ExcelImportClearsFirst(TExcelImportType::eitStructureAndData, true));
    EXPECT_FALSE(ExcelImportClearsFirst(TExcelImportType::eitData, true));
}

TEST_F(ExcelTest, OldBinaryWorkbookImportsAsStandardSheets) {
    const std::string folder = File("workbooks");
    std::filesystem::create_directory(folder);
    // A folder without workbooks gives an empty list, not an error.
    EXPECT_TRUE(ExcelFilesInFolder(folder).empty());
    std::filesystem::copy_file(VOR_XLS_FIXTURE, folder + "/two_sheets.xls");
    const std::vector<std::string> files = ExcelFilesInFolder(folder);
    ASSERT_EQ(files, std::vector<std::string>{folder + "/two_sheets.xls"});
    auto db = Database->Connect();
    EXPECT_EQ(CountApplicationClasses(db->Transaction()), 0);
    TcTrafoExcelImport import(db->Transaction(), 33, TExcelImportType::eitStructureAndData, false, files);
    const std::vector<std::string> create = Phase(import);
    // 12.5 is no integer; the sheet without rows gives an optional integer column
    const std::vector<std::string> domains(create.begin() + 1, create.begin() + 5);
    // The first line of the script is a heading, so the domains start at the second. Amount holds
    // 12.5 and -3; one value that is no integer is enough to make the column a Varchar.
    EXPECT_EQ(domains, (std::vector<std::string>{"CREATE DOMAIN DATANAME AS Varchar(20);",
                                                 "CREATE DOMAIN DATAAMOUNT AS Varchar(20);",
                                                 "CREATE DOMAIN DATABORN AS Varchar(20);",
                                                 "CREATE DOMAIN NOTESNOTE AS Integer;"}));
    Execute(create);
    // The script is dropped on purpose, as the sheets have no references; the call is made to load
    // the rows.
    Phase(import);
    EXPECT_EQ(Rows("SELECT * FROM DATA ORDER BY 1"),
              (std::vector<std::string>{"Ann|12.5|2001-02-03", "Bob|-3|<null>"}));
    EXPECT_EQ(Rows("SELECT Count(*) FROM NOTES"), std::vector<std::string>{"0"});
    db->Transaction().Commit();
}

TEST_F(ExcelTest, TypesAndRequiredAreInferredFromTheDataAboveTheFirstEmptyKey) {
    const std::string file = File("inferred.xlsx");
    {
        TcWorkbook book;
        book.SetFileName(file);
        TcWorkbookSheet& sheet = book.AddSheet("T");
        // The empty key in the fifth line ends the data, so neither the 50 characters nor the x
        // under Ints counts. Above it Ints holds 12, 7 and a gap, which gives an optional Integer.
        // Mixed holds A7 and becomes a required Varchar(20). The 21 characters under Long do not
        // fit 20 and give Varchar(40). A column without values becomes an optional Integer.
        const std::vector<std::vector<std::string>> rows{
            {"Key", "Ints", "Mixed", "Long", "Empty"},
            {"1", "12", "12", std::string(21, 'x'), ""},
            {"2", "7", "A7", "y", ""},
            {"3", "", "3", "z", ""},
            {"", "x", "x", std::string(50, 'x'), "x"}, // ends the data
            {"5", "x", "x", "x", "x"}};
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].empty()) sheet.SetString(int32_t(r), int32_t(c), rows[r][c], "");
        // A second sheet shows that a text in the first column gives a Varchar key.
        TcWorkbookSheet& other = book.AddSheet("U");
        other.SetString(0, 0, "Code", "");
        other.SetString(1, 0, "abc", "");
        book.Write();
    }
    auto db = Database->Connect();
    TcTrafoExcelImport import(db->Transaction(), 33, TExcelImportType::eitStructureAndData, false, {file});
    const std::vector<std::string> lines = Phase(import);
    const std::string create = Joined(lines);
    for (const char* line : {"CREATE DOMAIN TKEY AS Integer;", "CREATE DOMAIN TINTS AS Integer;",
                             "CREATE DOMAIN TMIXED AS Varchar(20);", "CREATE DOMAIN TLONG AS Varchar(40);",
                             "CREATE DOMAIN TEMPTY AS Integer;", "CREATE DOMAIN UCODE AS Varchar(20);"})
        EXPECT_NE(create.find(line), std::string::npos) << line << "\n" << create;
    // reserved words stand quoted
    EXPECT_NE(create.find("CREATE TABLE T (\n   \"KEY\" "), std::string::npos);
    EXPECT_NE(create.find("   INTS                             TINTS                            , "),
              std::string::npos);
    EXPECT_NE(create.find("   MIXED                            TMIXED                           NOT NULL, "),
              std::string::npos);
    EXPECT_NE(create.find("   EMPTY                            TEMPTY                           , "),
              std::string::npos);
    Execute(lines);
    Phase(import);
    // Three rows arrive; the one with key 5 stands below the empty key and is left out.
    EXPECT_EQ(Rows("SELECT * FROM T ORDER BY 1"),
              (std::vector<std::string>{"1|12|12|xxxxxxxxxxxxxxxxxxxxx|<null>", "2|7|A7|y|<null>",
                                        "3|<null>|3|z|<null>"}));
    db->Transaction().Commit();
}

TEST_F(ExcelTest, OneDomainNameTakesTypeTextsThatDifferOnlyInCase) {
    const std::string file = File("shared.xlsx");
    {
        TcWorkbook book;
        book.SetFileName(file);
        // The third column spells the domain name in lower case and leaves its type blank. It has
        // to join the domain declared by the second column instead of declaring another.
        PreparedSheet(
            book.AddSheet("Items"),
            {{"Nr", "", "", "INT", ""}, {"Code", "", "Code", "STR 20", ""}, {"Alt", "", "code", "", ""}},
            {{"1", "a", "b"}});
        book.Write();
    }
    auto db = Database->Connect();
    TcTrafoExcelImport import(db->Transaction(), 33, TExcelImportType::eitStructureAndData, true, {file});
    import.Execute();
    // Two domains for three columns: one for Nr and one shared by Code and Alt.
    ASSERT_EQ(import.Domains().size(), 2u);
    EXPECT_EQ(import.Domains()[1]->CreateStr, "VarChar(20)");
    // Compares addresses, so it proves that the column uses the very same domain object and not an
    // equal one.
    EXPECT_EQ(import.Tables()[0]->Columns[2]->Domain, import.Domains()[1].get());
    db->Transaction().Commit();
}

// Describes a sheet with one mistake and the message it must give.
struct RefusedCase {
    // Becomes the end of the test's name, for which GoogleTest accepts letters, digits and
    // underscores.
    const char* Name;
    // One entry per column with its five description cells from top to bottom, as PreparedSheet
    // expects them.
    std::vector<std::vector<std::string>> Columns;
    // Stands without the final full stop, because the exception ends with one and the first log
    // line does not.
    const char* Message;
};

class RefusedSheet : public ExcelTest, public ::testing::WithParamInterface<RefusedCase> {};

// The refusal must come in the first phase, before a script exists or a log entry is stored. The
// one data row is the same for every layout, so just the description cells decide the outcome.
TEST_P(RefusedSheet, IsRefusedNamingTheCellAndNothingIsWritten) {
    const std::string file = File("refused.xlsx");
    {
        TcWorkbook book;
        book.SetFileName(file);
        PreparedSheet(book.AddSheet("Items"), GetParam().Columns, {{"1", "x"}});
        book.Write();
    }
    auto db = Database->Connect();
    std::vector<std::string> log;
    TcTrafoExcelImport import(db->Transaction(), 33, TExcelImportType::eitStructureAndData, true, {file});
    import.OnAddToLog = [&](const std::string& aLine) { log.push_back(aLine);
};
try {
    import.Execute();
    FAIL() << "not refused";
} catch (const EUser& e) {
    EXPECT_EQ(e.Message(), GetParam().Message + std::string("."));
}
// The phase has not moved on, so the importer still stands at creating the tables.
EXPECT_EQ(import.Fase(), TExcelImportFase::eifCreateTables);
EXPECT_NE(std::find(log.begin(), log.end(), std::string("  Error: ") + GetParam().Message), log.end());
// The message is logged twice: once as an error without a full stop and once as the closing fatal
// line with it. Both are indented by two blanks.
EXPECT_EQ(log.back(), std::string("  *** Fatal: ") + GetParam().Message + ". ***");
EXPECT_EQ(Rows("SELECT Count(*) FROM Orv$Developerlog"), std::vector<std::string>{"0"});
db->Transaction().Commit();
} // namespace

// Each layout differs from a valid one in its second column, hence the B in the cell names; B4 is
// the type and B5 the options. The last two mistakes concern more than one cell, so their messages
// name no cell.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RefusedSheet,
    ::testing::Values(RefusedCase{"UnknownTypeCode",
                                  {{"Nr", "", "", "INT", ""}, {"Name", "", "", "DBL", ""}},
                                  "Invalid datatype (sheet Items, cell B4)"},
                      RefusedCase{"LengthMissing",
                                  {{"Nr", "", "", "INT", ""}, {"Name", "", "", "STR", ""}},
                                  "Invalid datatype length (sheet Items, cell B4)"},
                      RefusedCase{"ScaleMissing",
                                  {{"Nr", "", "", "INT", ""}, {"Name", "", "", "DEC 10", ""}},
                                  "Invalid datatype scale (sheet Items, cell B4)"},
                      RefusedCase{"GeneratorOnText",
                                  {{"Nr", "", "", "INT", ""}, {"Name", "", "", "STR 10", "GEN"}},
                                  "Generator only applicable to integer columns (sheet Items, cell B5)"},
                      RefusedCase{"UnknownOption",
                                  {{"Nr", "", "", "INT", ""}, {"Name", "", "", "", "OP / INDEX"}},
                                  "Unknown command (sheet Items, cell B5)"},
                      RefusedCase{"IdentifierThatIsNoName",
                                  {{"Nr", "", "", "INT", ""}, {"Name", "X) ; DROP", "", "", ""}},
                                  "Invalid identifier (sheet Items, cell B2)"},
                      RefusedCase{"DomainRedeclared",
                                  {{"Nr", "", "Code", "INT", ""}, {"Name", "", "code", "STR 10", ""}},
                                  "Domain redeclared with different datatype"},
                      RefusedCase{"ReferenceToNoTable",
                                  {{"Nr", "", "", "INT", ""}, {"Name", "", "", "", "FK Nowhere"}},
                                  "Could not find reference to table Nowhere from Items.Name"}),
    [](const auto& aInfo) { return std::string(aInfo.param.Name); });

TEST(ExcelNames, CleanIdentifierAndCellNames) {
    using trafoexcel::CleanIdentifier;
    EXPECT_EQ(CleanIdentifier("Order lines"), "ORDERLINES");
    // An identifier may not start with a digit, so the 1 becomes an underscore. The umlaut in the
    // next check gives one underscore as well, though it takes two bytes in UTF-8.
    EXPECT_EQ(CleanIdentifier("1st quarter"), "_STQUARTER");
    EXPECT_EQ(CleanIdentifier("Überstunden"), "_BERSTUNDEN");
    // Longer names are cut after 31 characters, so two long headings that differ only behind that
    // point give the same identifier.
    EXPECT_EQ(CleanIdentifier(std::string(40, 'a')), std::string(31, 'A'));
    EXPECT_EQ(CleanIdentifier(""), "");
    // Takes row and column counted from zero and gives the name a user sees: row 3, column 1 is
    // B4. After Z, column 25, the letters go on with AA.
    EXPECT_EQ(trafoexcel::CellName(3, 1), "B4");
    EXPECT_EQ(trafoexcel::CellName(0, 26), "AA1");
}

} // namespace vor::test
} // namespace vor::test
