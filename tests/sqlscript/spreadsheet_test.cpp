// The spreadsheet statements on a real embedded database: query results
// written into a workbook at the cursor and read back cell for cell, the
// cursor and sheet commands, formulas, the limits, and EXECUTE PROGRAM.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "fb_fixture.hpp"
#include "sqlscript/db_scripter_xls.hpp"
#include "core/workbook.hpp"

namespace vor::test {
namespace {

using TKind = TcWorkbookCell::TKind;

// Checks that query results and command texts land in the right workbook cells, with the right
// type, number format and cursor position. The constructor swaps the base fixture's engine for one
// with spreadsheet commands, and SetUp fills a small table of mixed column types. Most tests run a
// script that opens and closes a workbook, then load the saved file into a separate workbook
// object and inspect its cells. Script rows and columns count from one in the cursor commands,
// while the cell lookups count from zero.
class SpreadsheetTest : public ScriptTest {
protected:
    SpreadsheetTest() {
        // The text host was built on the base class's engine, so it must go before that engine is
        // replaced.
        runner.reset();
        engine = std::make_unique<TcTeq>();
        engine->SetDatabaseRootDir(folder.Path());
        runner = std::make_unique<TcScriptTextRunner>(*engine);
    }
    void SetUp() override {
        CreateDatabase();
        // Row 1 has a null NOTE and row 2 an empty one, to tell the two apart in the sheet. The
        // FULL_NAME of row 2 is written as a formula.
        Run("CREATE TABLE T (ID INTEGER NOT NULL, AMOUNT NUMERIC(15,2), RATE DOUBLE PRECISION, "
            "FULL_NAME VARCHAR(30), BORN DATE, SEEN TIMESTAMP, AT_TIME TIME, NOTE VARCHAR(10));"
            "INSERT INTO T VALUES (1, 1234.5, 0.25, 'Ann Smith', '2001-02-03', '2001-02-03 04:05:06', "
            "'07:08:09', NULL);"
            "INSERT INTO T VALUES (2, -7, 2, '==A%row%*2', '1999-12-31', '2000-01-01 00:00:00', '23:59:59', "
            "'');"
            "INSERT INTO T VALUES (3, 0, 1.5, 'Bob', '2024-02-29', '2024-02-29 12:00:00', '12:00:00', 'x');"
            "COMMIT;");
    }
    // The cast is unchecked and holds only because the constructor put a spreadsheet engine here;
    // a test that replaces the engine must keep to that type.
    TcDBScripter_IBXLS& Xls() { return static_cast<TcDBScripter_IBXLS&>(*engine); }
    // A new workbook object reads the file from disk, so the tests see what was saved and not what
    // the engine holds in memory.
    TcWorkbook ReadBack(const std::string& aFile) {
        TcWorkbook lBook;
        lBook.SetFileName(aFile);
        lBook.Read();
        return lBook;
    }
    //! The user error a statement raises.
    std::string ErrorOf(const std::string& aStatement) {
        // The statement goes straight to the engine, so the bare message comes back without the
        // lines the text host adds. Exceptions of other types pass through and fail the test.
        try {
            engine->Execute(aStatement);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "(no error)";
    }
};

const TcWorkbookCell& CellAt(const TcWorkbookSheet& aSheet, int32_t aRow, int32_t aColumn) {
    static const TcWorkbookCell cNone{TKind::String, "(none)", 0, ""};
    const TcWorkbookCell* lCell = aSheet.Cell(aRow, aColumn);
    return lCell ? *lCell : cNone;
}

TEST_F(SpreadsheetTest, AQueryIsWrittenAtTheCursorAndReadBackCellForCell) {
    const std::string lFile = folder.File("out.xlsx");
    // Column 2 in the script is index 1 in the lookups below, so column A stays empty.
    Run("XLS OPEN '" + lFile + "'; XLS COLUMN 2; SELECT * FROM T ORDER BY ID; XLS CLOSE;");
    const TcWorkbook lBook = ReadBack(lFile);
    ASSERT_EQ(lBook.SheetCount(), 1);
    const TcWorkbookSheet& lSheet = lBook.Sheet(0);
    EXPECT_EQ(lSheet.Name(), "Sheet 1");
    // Titles in row 1 from the cursor's column B, then the three rows.
    const char* cTitles[] = {"Id", "Amount", "Rate", "Full Name", "Born", "Seen", "At Time", "Note"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(CellAt(lSheet, 0, 1 + c).Text, cTitles[c]);
    EXPECT_EQ(lSheet.Cell(0, 0), nullptr);
    EXPECT_EQ(lSheet.Cell(4, 1), nullptr) << "three rows after the titles, nothing more";

    const TcWorkbookCell& lId = CellAt(lSheet, 1, 1);
    EXPECT_EQ(lId.Kind, TKind::Number);
    EXPECT_EQ(lId.Number, 1);
    EXPECT_EQ(lBook.NamedFormat(lId.Format)->NumberFormat, "0");
    const TcWorkbookCell& lAmount = CellAt(lSheet, 1, 2);
    EXPECT_EQ(lAmount.Number, 1234.5);
    EXPECT_EQ(lBook.NamedFormat(lAmount.Format)->NumberFormat, "#,##0.00");
    // The format comes from the column's scale, not from the value: 0.25 is stored in full
    // although the cell is formatted as a whole number.
    EXPECT_EQ(lBook.NamedFormat(CellAt(lSheet, 1, 3).Format)->NumberFormat, "0") << "a DOUBLE has scale 0";
    EXPECT_EQ(CellAt(lSheet, 1, 3).Number, 0.25);
    EXPECT_EQ(CellAt(lSheet, 1, 4).Kind, TKind::String);
    EXPECT_EQ(CellAt(lSheet, 1, 4).Text, "Ann Smith");
    const TcWorkbookCell& lBorn = CellAt(lSheet, 1, 5);
    EXPECT_EQ(lBorn.Kind, TKind::DateTime);
    EXPECT_DOUBLE_EQ(lBorn.Number, EncodeDate(2001, 2, 3));
    EXPECT_EQ(lBook.NamedFormat(lBorn.Format)->NumberFormat, "dd/mm/yyyy");
    // Times are fractions of a day and pick up rounding on the way through the file. The tolerance
    // of 1e-6 day is about 0.09 seconds.
    EXPECT_NEAR(CellAt(lSheet, 1, 6).Number, EncodeDateTime(2001, 2, 3, 4, 5, 6, 0), 1e-6);
    EXPECT_NEAR(CellAt(lSheet, 1, 7).Number, EncodeTime(7, 8, 9, 0), 1e-6);
    EXPECT_EQ(lSheet.Cell(1, 8), nullptr) << "a null writes nothing";
    // An empty text is an empty string in the workbook; the file format keeps
    // it as a blank cell, which reads back as nothing.
    EXPECT_EQ(Xls().XLS()->Sheet(0).Cell(2, 8)->Text, "");
    EXPECT_EQ(lSheet.Cell(2, 8), nullptr);
    EXPECT_EQ(CellAt(lSheet, 2, 2).Number, -7);

    // A text that starts with the prefix is a formula; %row% is its own row.
    const TcWorkbookCell& lFormula = CellAt(lSheet, 2, 4);
    EXPECT_EQ(lFormula.Kind, TKind::Formula);
    // The record with ID 2 is at index 2, which is row 3 of the sheet, so %row% becomes 3 and both
    // equals signs are gone.
    EXPECT_EQ(lFormula.Text, "A3*2");
}

TEST_F(SpreadsheetTest, StatementsWithoutRowsAndClientCommandsWriteWhatTheyLeave) {
    const std::string lFile = folder.File("log.xlsx");
    // Four statements leave a row each: the UPDATE an empty one, SET its completion message, then
    // the ECHO and HEADER texts, which are taken as written, quotes included.
    Run("XLS OPEN '" + lFile +
        "'; UPDATE T SET NOTE = 'y' WHERE ID = 3; SET ECHO OFF; XLS ECHO free text;"
        "XLS HEADER Title 'quoted'; XLS CLOSE;");
    const TcWorkbook lBook = ReadBack(lFile);
    const TcWorkbookSheet& lSheet = lBook.Sheet(0);
    EXPECT_EQ(lSheet.Cell(0, 0), nullptr) << "an UPDATE leaves an empty title row and no message";
    EXPECT_EQ(CellAt(lSheet, 1, 0).Text, "Done.");
    EXPECT_EQ(CellAt(lSheet, 2, 0).Text, "free text");
    EXPECT_EQ(CellAt(lSheet, 3, 0).Text, "Title 'quoted'");
    EXPECT_EQ(lSheet.Cell(4, 0), nullptr) << "the XLS commands' own completion is not captured";
}

TEST_F(SpreadsheetTest, TheCursorCommandsKeepToTheSheetAndRefuseBadNumbers) {
    const std::string lFile = folder.File("cursor.xlsx");
    EXPECT_EQ(ErrorOf("XLS ECHO nothing open"), "File not open.");
    EXPECT_EQ(ErrorOf("XLS AUTOSIZECOLUMN 1"), "File not open.");
    Run("XLS OPEN '" + lFile + "'");
    EXPECT_EQ(ErrorOf("XLS COLUMN 0"), "Invalid column.");
    EXPECT_EQ(ErrorOf("XLS ROW -2"), "Invalid row.");
    EXPECT_EQ(ErrorOf("XLS ROW two"), "'two' is not a valid integer value");
    EXPECT_EQ(ErrorOf("XLS AUTOSIZECOLUMN 1 x"), "Invalid columnnumber x.");
    Run("XLS ROW 10; XLS MOVE ROW -1000");
    // Row() counts from zero, so 1 is the second row.
    EXPECT_EQ(Xls().Row(), 1) << "moving up stops at the second row";
    // The titles take row 65534, index 65533. IDs 1 and 2 fill indexes 65534 and 65535, and the
    // third record finds no row left.
    Run("XLS ROW 65534");
    EXPECT_EQ(ErrorOf("SELECT ID FROM T ORDER BY ID"), "Maximum number of rows exceeded.");
    Run("XLS POSITION COLUMN 3 ROW 5 ADDCOLUMN 25 ADDROW 2; XLS CLOSE");
    const TcWorkbook lBook = ReadBack(lFile);
    const TcWorkbookSheet& lSheet = lBook.Sheet(0);
    EXPECT_EQ(CellAt(lSheet, 65534, 0).Number, 1) << "the rows written up to the limit stay";
    EXPECT_EQ(CellAt(lSheet, 65535, 0).Number, 2);
    // Column 3 plus 25 is column 28, index 27, with the letters AB. The text lands there in row 5,
    // index 4.
    EXPECT_EQ(CellAt(lSheet, 4, 27).Text, "Sheet 1|ABSheet 1|6");
}

TEST_F(SpreadsheetTest, SheetsAreRenamedAddedAndKeepTheirCursors) {
    const std::string lFile = folder.File("sheets.xlsx");
    // The first XLS SHEET renames the sheet that OPEN made, the second adds one and the third only
    // switches back, so two sheets result. AUTOSIZECOLUMN counts columns from zero, unlike XLS
    // COLUMN.
    Run("XLS OPEN '" + lFile +
        "'; XLS SHEET 'Orders'; SELECT ID FROM T WHERE ID = 1;"
        "XLS SHEET 'Totals'; XLS ECHO on totals; XLS AUTOSIZECOLUMN 0; XLS SHEET 'Orders';"
        "SELECT ID FROM T WHERE ID = 2; XLS CLOSE");
    EXPECT_FALSE(Xls().SheetAutoSizeColumns(1)) << "an echo line stops the sizing of its sheet";
    EXPECT_TRUE(Xls().SheetAutoSizeColumns(0));
    EXPECT_EQ(Xls().XLS()->Sheet(1).ColumnWidths().count(0), 1u) << "AUTOSIZECOLUMN sized column 0";
    const TcWorkbook lBook = ReadBack(lFile);
    ASSERT_EQ(lBook.SheetCount(), 2);
    EXPECT_EQ(lBook.Sheet(0).Name(), "Orders");
    EXPECT_EQ(lBook.Sheet(1).Name(), "Totals");
    // Back on Orders the cursor was where it stopped: below the first result.
    EXPECT_EQ(CellAt(lBook.Sheet(0), 1, 0).Number, 1);
    // The first result used indexes 0 and 1, so the second puts its title at 2 and its value at 3.
    EXPECT_EQ(CellAt(lBook.Sheet(0), 2, 0).Text, "Id");
    EXPECT_EQ(CellAt(lBook.Sheet(0), 3, 0).Number, 2);
    EXPECT_EQ(CellAt(lBook.Sheet(1), 0, 0).Text, "on totals");

    // A read workbook goes on where the script puts the cursor.
    Run("XLS READ '" + lFile +
        "'; XLS SHEET 'Totals'; XLS ROW 3; SELECT FULL_NAME FROM T WHERE ID = 3; XLS CLOSE");
    const TcWorkbook lAgain = ReadBack(lFile);
    EXPECT_EQ(CellAt(lAgain.Sheet(1), 0, 0).Text, "on totals");
    // XLS ROW 3 puts the title at index 2 and the value at index 3, clear of the echoed line at
    // index 0.
    EXPECT_EQ(CellAt(lAgain.Sheet(1), 3, 0).Text, "Bob");
    EXPECT_EQ(CellAt(lAgain.Sheet(0), 3, 0).Number, 2);
}

TEST_F(SpreadsheetTest, AnOldBinaryWorkbookIsReadAndWrittenBackAsXlsx) {
    const std::string lFile = folder.File("old.xls");
    // The script saves under the name it read, so it works on a copy and the fixture file stays as
    // it is.
    std::filesystem::copy_file(VOR_SQLSCRIPT_FIXTURE_DIR "/two_sheets.xls", lFile);
    const TcWorkbook lOld = ReadBack(lFile);
    ASSERT_EQ(lOld.SheetCount(), 2);
    EXPECT_EQ(lOld.Sheet(0).Name(), "Data");
    EXPECT_EQ(CellAt(lOld.Sheet(0), 1, 0).Text, "Ann");
    EXPECT_EQ(CellAt(lOld.Sheet(0), 2, 1).Number, -3);
    EXPECT_EQ(CellAt(lOld.Sheet(0), 1, 2).Kind, TKind::DateTime);
    EXPECT_DOUBLE_EQ(CellAt(lOld.Sheet(0), 1, 2).Number, EncodeDate(2001, 2, 3));
    EXPECT_EQ(CellAt(lOld.Sheet(1), 0, 0).Text, "Note");

    Run("XLS READ '" + lFile + "'; XLS SHEET 'Notes'; XLS ROW 2; SELECT ID FROM T WHERE ID = 2; XLS CLOSE");
    const TcWorkbook lNew = ReadBack(lFile); // now .xlsx content under the old name
    EXPECT_EQ(CellAt(lNew.Sheet(0), 1, 0).Text, "Ann");
    EXPECT_EQ(CellAt(lNew.Sheet(1), 0, 0).Text, "Note");
    EXPECT_EQ(CellAt(lNew.Sheet(1), 2, 0).Number, 2);
}

TEST_F(SpreadsheetTest, AFormulaMayCarryItsNumberFormat) {
    const std::string lFile = folder.File("formula.xlsx");
    Run("XLS OPEN '" + lFile +
        "'; XLS FORMULAPREFIX #;"
        "SELECT '#\"0.0%\"B%row%/%col%' AS F, '#\"@B1' AS G FROM RDB$DATABASE; XLS CLOSE");
    const TcWorkbook lBook = ReadBack(lFile);
    // The quoted part after the prefix # becomes the number format and the rest the formula. In
    // row 2, column A, B%row%/%col% gives B2/1: the column is inserted as a number, not a letter.
    const TcWorkbookCell& lF = CellAt(lBook.Sheet(0), 1, 0);
    EXPECT_EQ(lF.Kind, TKind::Formula);
    EXPECT_EQ(lF.Text, "B2/1");
    EXPECT_EQ(lBook.NamedFormat(lF.Format)->NumberFormat, "0.0%");
    EXPECT_EQ(CellAt(lBook.Sheet(0), 1, 1).Text, "@B1") << "without a second quote the format is text";
}

TEST_F(SpreadsheetTest, AFileAnotherProgramHoldsIsLockedAndNothingChanges) {
    const std::string lFile = folder.File("held.xlsx");
    { std::ofstream(lFile) << "old"; }
    const int lHeld = ::open(lFile.c_str(), O_RDONLY);
    // A flock lock belongs to the open file description, so a second open conflicts with it even
    // within one process. This lets the test play the other program.
    ASSERT_EQ(::flock(lHeld, LOCK_EX), 0);
    EXPECT_EQ(ErrorOf("XLS OPEN '" + lFile + "'"), "File " + lFile + " is locked.");
    ::close(lHeld);
    EXPECT_EQ(Xls().XLS(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(lFile));
    // Closing the descriptor released the lock, so the same statement now succeeds and a readable
    // workbook replaces the old text.
    Run("XLS OPEN '" + lFile + "'; XLS CLOSE");
    EXPECT_EQ(ReadBack(lFile).SheetCount(), 1);
}

TEST_F(SpreadsheetTest, ExecuteProgramWaitsForAProgramOnAPathWithBlanks) {
    std::filesystem::create_directories(folder.File("with blanks"));
    const std::string lProgram = folder.File("with blanks/run me.sh");
    const std::string lMarker = folder.File("ran");
    {
        // The inner block closes the stream before the program starts; Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream lScript(lProgram);
        lScript << "#!/bin/sh\nsleep 0.3\necho done > '" << lMarker << "'\n";
    }
    std::filesystem::permissions(lProgram, std::filesystem::perms::owner_all);
    const auto lStart = std::chrono::steady_clock::now();
    Run("EXECUTE PROGRAM \"" + lProgram + "\"; SELECT ID FROM T WHERE ID = 1;");
    // The script sleeps 0.3 seconds before it writes the marker, so a shorter run would mean that
    // the engine did not wait.
    EXPECT_GE(std::chrono::steady_clock::now() - lStart, std::chrono::milliseconds(300));
    EXPECT_TRUE(std::filesystem::exists(lMarker)) << "the program ended before the next statement";
    EXPECT_EQ(engine->View().RecordCount(), 1);
    EXPECT_NE(ErrorOf("EXECUTE PROGRAM '" + folder.File("missing") + "'"), "(no error)");
}

} // namespace
} // namespace vor::test
