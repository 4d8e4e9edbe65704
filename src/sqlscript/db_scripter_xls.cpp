/*
 * Lets a Firebird script build an Excel workbook and copies query results into it. Each XLS
 * statement is a small class whose Execute works on the scripter it is given: its workbook, active
 * sheet, cursor or capture switch. After a statement, DoAfterStatement decides whether the result
 * goes to the sheet; CaptureResult, WriteValue and WriteFormula then turn it into cells. The XLS
 * statements use a one-shot flag to keep their own outcome out of the sheet. A script has to open
 * or read a workbook before it can write cells, and closing it writes the file.
 */
#include "sqlscript/db_scripter_xls.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <unistd.h>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/processes.hpp"
#include "core/strings.hpp"
#include "sqlscript/preparsed_statement.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {

namespace {

// The named cell formats every new or read workbook gets.
struct TNamedFormat {
    // The key by which the SetString, SetNumber, SetDateTime and SetFormula calls below pick a
    // format. Renaming an entry here means changing those literals too.
    const char* Name;
    double Size;
    bool Bold;
    // An Excel number format code; empty for the formats that serve titles, free texts and plain
    // strings.
    const char* NumberFormat;
};
constexpr TNamedFormat cNamedFormats[] = {
    {"Header", 12, true, ""},
    {"Echo", 10, false, ""},
    {"QueryHeader", 10, true, ""},
    {"QueryString", 10, false, ""},
    {"QueryNumeric", 10, false, "#,##0.00"},
    {"QueryDate", 10, false, "dd/mm/yyyy"},
    {"QueryDateTime", 10, false, "dd/mm/yyyy hh:mm:ss"},
    {"QueryInt", 10, false, "0"},
    {"QueryTime", 10, false, "hh:mm:ss"},
};

// The last 0-based row of an .xls sheet, which holds 65536 rows. CaptureResult tests the cursor
// against it while it copies result rows.
constexpr int32_t cMaxRowIndex = 65535;
// The default row height the workbook gets at close: 255 twips.
constexpr double cDefaultRowHeightPoints = 255 / 20.0;

// The cast is unchecked, so the statements that use it may only be registered with a
// TcDBScripter_IBXLS or a class derived from it.
TcDBScripter_IBXLS& XlsOf(TcDBBaseScripter& aDB) {
    return static_cast<TcDBScripter_IBXLS&>(aDB);
}

//! Skips the capture of the command itself while capturing.
void SkipOwnCapture(TcDBScripter_IBXLS& aDB) {
    if (aDB.Capture()) aDB.SetDelayCaptureForOneCommand(true);
}

// Turns the 1-based number a script gives into the 0-based index the sheet uses: "1" becomes 0 and
// "3" becomes 2. Zero and negative numbers raise aError, so a cursor set through this function is
// never negative.
int32_t PositiveIndex(const std::string& aValue, const char* aError) {
    const int32_t lValue = StrToInt(Trim(aValue));
    if (lValue < 1) RaiseUserError(aError);
    return lValue - 1;
}

class TpsXLSOpenFile : public TcPreparsedStatement {
public:
    TpsXLSOpenFile() {
        Define("XLS OPEN", "XLS CREATE", {"$"}, "'<filename>'", "'<filename>'",
               "Creates a new Excel file with the filename <filename>.",
               "Maakt een nieuw excel bestand met de naam <filename>.");
    }
    // Replaces the scripter's workbook by an empty one that will be saved under the given name. A
    // file that already has this name is deleted here, not at close, so its contents are gone even
    // if the script never reaches XLS CLOSE.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        const std::string lFileName = RemoveQuoteChars(FirstArgValue(aArgs));
        // A file another program holds (its lock) or that cannot go is locked:
        // nothing changes then.
        const int lFile = ::open(lFileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (lFile >= 0) {
            // LOCK_NB makes flock fail at once instead of waiting for the other holder. The lock
            // taken here is only a probe: closing the descriptor gives it back.
            const bool lHeld = ::flock(lFile, LOCK_EX | LOCK_NB) != 0;
            ::close(lFile);
            // The test for a holder comes first, so a file that is in use is never unlinked.
            if (lHeld || ::unlink(lFileName.c_str()) != 0)
                RaiseUserErrorFmt("File %s is locked.", {lFileName});
        } else if (errno != ENOENT) {
            RaiseUserErrorFmt("File %s is locked.", {lFileName});
        }
        // Reached only after the old file is gone or turned out not to exist. An error above
        // therefore leaves the current workbook, its cursor and the capture switch as they were.
        lDB.NewWorkbook();
        lDB.SetCapture(true);
        lDB.XLS()->SetFileName(lFileName);
        if (lFileName.size() >= 4 && SameText(lFileName.substr(lFileName.size() - 4), ".xls")) {
            lDB.XLS()->Sheet(0).SetName("Sheet 1");
            lDB.SetActiveSheet(0);
        }
        // Capture was switched on a moment ago, so without the flag DoAfterStatement would write
        // the outcome of this very statement into the new sheet.
        lDB.SetDelayCaptureForOneCommand(true);
    }
};

class TpsXLSReadFile : public TcPreparsedStatement {
public:
    TpsXLSReadFile() {
        Define("XLS READ", "", {"$"}, "'<filename>'", "'<filename>'",
               "Opens a existing Excel file with the filename <filename>.",
               "Opent een bestaand Excel bestand met de naam <filename>.");
    }
    // Loads an existing workbook in steps that depend on each other: NewWorkbook gives an empty
    // object with state for one sheet, Read fills it from the file, and ResetCursors then fits the
    // per-sheet lists to the number of sheets found.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        lDB.NewWorkbook();
        // Marks the first sheet as already named. Otherwise the first XLS SHEET would rename the
        // first sheet of the file instead of looking for the requested one.
        lDB.SetSheetAdded(true);
        lDB.SetCapture(true);
        lDB.XLS()->SetFileName(RemoveQuoteChars(FirstArgValue(aArgs)));
        lDB.XLS()->Read();
        lDB.ResetCursors();
        // NewWorkbook added these before the file was read; adding them again makes sure that the
        // workbook as read knows the names that captures and free texts use.
        lDB.AddNamedFormats();
        lDB.SetDelayCaptureForOneCommand(true);
    }
};

class TpsXLSSheet : public TcPreparsedStatement {
public:
    TpsXLSSheet() {
        Define("XLS SHEET", "", {"$"}, "'<sheet name>'", "'<sheet name>'",
               "Activates the sheet with name <sheet name>.",
               "Activeert het werkblad met de naam <sheet name>");
    }
    // The first XLS SHEET after XLS OPEN renames "Sheet 1"; later ones look the name up and add a
    // sheet if there is none. So 'A', 'B', 'A' renames sheet 0, adds sheet 1 and goes back to
    // sheet 0, where writing resumes at the cursor SetActiveSheet had saved.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        const std::string lName = RemoveQuoteChars(FirstArgValue(aArgs));
        lDB.SetDelayCaptureForOneCommand(true);
        TcWorkbookSheet& lActive = lDB.RequireSheet();
        if (!lDB.SheetAdded()) {
            lActive.SetName(lName); // the first sheet of a new file takes the name
        } else {
            int32_t lIndex = lDB.XLS()->IndexOfSheet(lName);
            if (lIndex < 0) lIndex = lDB.AddSheet(lName);
            lDB.SetActiveSheet(lIndex);
        }
        // From here on a sheet name is looked up, also when this call only renamed the first
        // sheet.
        lDB.SetSheetAdded(true);
    }
};

class TpsXLSClose : public TcPreparsedStatement {
public:
    TpsXLSClose() {
        Define("XLS CLOSE", "", {}, "", "", "Closes the Excel file.", "Sluit het Excel bestand.");
    }
    // RequireSheet comes first, so a close without an open file raises "File not open" before any
    // state changes. CloseWorkbook also turns capture off, so statements that follow no longer
    // reach a sheet.
    void Execute(TcDBBaseScripter& aDB, TStringList&, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        lDB.RequireSheet();
        lDB.SetDelayCaptureForOneCommand(true);
        lDB.CloseWorkbook();
    }
};

//! XLS HEADER and XLS ECHO: the rest of the statement at the cursor.
class TpsXLSWriteLine : public TcPreparsedStatement {
public:
    TpsXLSWriteLine(const char* aStatement, const char* aFormat, bool aSizeCell, const char* aHelpEn,
                    const char* aHelpNl)
        : fFormat(aFormat), fSizeCell(aSizeCell) {
        Define(aStatement, "", {"$"}, "'<string>'", "'<string>'", aHelpEn, aHelpNl);
    }
    // Writes one cell and moves the cursor one row down in the same column, so successive headers
    // and echoes form a block and a captured result continues below it.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        TcWorkbookSheet& lSheet = lDB.RequireSheet();
        lSheet.SetString(lDB.Row(), lDB.Column(), FirstArgValue(aArgs), fFormat);
        if (fSizeCell) lSheet.AutoSizeCell(lDB.Row(), lDB.Column());
        lDB.SetRow(lDB.Row() + 1);
        // Takes the sheet out of the sizing at close, where one long free text would stretch its
        // whole column. A script that still wants fitted columns asks for them with XLS
        // AUTOSIZECOLUMN.
        lDB.SetSheetAutoSizeColumns(lDB.ActiveSheet(), false);
        lDB.SetDelayCaptureForOneCommand(true);
    }

private:
    // The named format of the cell, "Header" or "Echo"; it has to occur in cNamedFormats.
    std::string fFormat;
    // True for XLS HEADER, which sizes the cell it has just written; XLS ECHO leaves the size
    // alone.
    bool fSizeCell;
};

class TpsXLSCapture : public TcPreparsedStatement {
public:
    TpsXLSCapture() {
        Define("XLS CAPTURE", "", {"|ON|OFF"}, "<ON|OFF>", "<ON|OFF>",
               "By default capturing is turned on. When capturing is turned on the result of \r\nselect "
               "statements is stored in the Excel file.",
               "Standaard staat CAPTURE aan. Als capturing aan staat wordt het resultaat van \r\nalle select "
               "statements opgeslagen in de Excel file.");
    }
    // Switching on needs the one-shot flag, because DoAfterStatement for this statement already
    // finds capture on. Switching off needs none: the same check then finds capture off. The
    // cursor stays where it is, so a later ON continues there.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        lDB.RequireSheet();
        const bool lOn = FirstArgIsOn(aArgs);
        lDB.SetCapture(lOn);
        if (lOn) lDB.SetDelayCaptureForOneCommand(true);
    }
};

class TpsXLSColumn : public TcPreparsedStatement {
public:
    TpsXLSColumn() {
        Define(
            "XLS COLUMN", "", {"$"}, "'<column number>'", "'<column number>'",
            "Sets the cursor in Excel to the specified <column number>. Column A corresponds to number 1.",
            "Zet de cursor in Excel op het opgegeven <column number>. Kolom A correspondeert met nummer 1.");
    }
    // Moves only the column of the cursor: '3' gives index 2, which is column C. The row stays, so
    // a script can place a second result beside the first by setting the row back as well.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        lDB.RequireSheet();
        lDB.SetColumn(PositiveIndex(RemoveQuoteChars(FirstArgValue(aArgs)), "Invalid column."));
        SkipOwnCapture(lDB);
    }
};

class TpsXLSRow : public TcPreparsedStatement {
public:
    TpsXLSRow() {
        Define("XLS ROW", "", {"$"}, "'<row number>'", "'<row number>'",
               "Sets the cursor in Excel to the specified <row number>. Row 1 corresponds to number 1.",
               "Zet de cursor in Excel op het opgegeven <row number>. Rij 1 correspondeert met nummer 1.");
    }
    // Moves only the row of the cursor: '10' gives index 9. Cells already there are not cleared,
    // so later output overwrites them where it lands.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        lDB.RequireSheet();
        lDB.SetRow(PositiveIndex(RemoveQuoteChars(FirstArgValue(aArgs)), "Invalid row."));
        SkipOwnCapture(lDB);
    }
};

class TpsXLSMoveRow : public TcPreparsedStatement {
public:
    TpsXLSMoveRow() {
        Define(
            "XLS MOVE ROW", "", {"$"}, "'<number>'", "'<number>'",
            "Moves the cursor in Excel with <number> rows down. \r\nWhen the <number> is negative the cursor "
            "moves up.",
            "Verplaatst de cursor in Excel met <number> rijen naar beneden. \r\n Een negatief <number> "
            "verplaatst de cursor omhoog.");
    }
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        lDB.RequireSheet();
        // The sum is made in 64 bits, so a large number cannot overflow before it is limited to
        // what the int32_t cursor can hold. With the cursor at index 5, '-2' gives index 3.
        const int64_t lRow = int64_t(lDB.Row()) + StrToInt(Trim(RemoveQuoteChars(FirstArgValue(aArgs))));
        lDB.SetRow(int32_t(std::clamp<int64_t>(lRow, 1, INT32_MAX)));
        SkipOwnCapture(lDB);
    }
};

class TpsXLSEchoPosition : public TcPreparsedStatement {
public:
    TpsXLSEchoPosition() {
        Define("XLS POSITION", "", {"COLUMN", "ROW", "&ADDCOLUMN", "&ADDROW"}, "", "", "", "");
        SetAddToHelp(false);
    }
    // Writes a text built from a position into the cell at that position, without using or moving
    // the cursor. ADDCOLUMN shifts both the cell and the letters in the text, ADDROW only the
    // number in the text. On a sheet named Data, COLUMN 2, ROW 5 and ADDROW 1 give c = 1 and r =
    // 4, so cell B5 gets "Data|BData|5".
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        TcWorkbookSheet& lSheet = lDB.RequireSheet();
        // The two additions may be left out: a missing or blank value counts as 0.
        auto lNumber = [&](const char* aName) {
            const std::string lValue = Trim(RemoveQuoteChars(aArgs.Values(aName)));
            return lValue.empty() ? 0 : StrToInt(lValue);
        };
        const int32_t lAddColumn = lNumber("ADDCOLUMN");
        const int32_t lAddRow = lNumber("ADDROW");
        const int32_t c = StrToInt(Trim(RemoveQuoteChars(aArgs.Values("COLUMN")))) - 1 + lAddColumn;
        const int32_t r = StrToInt(Trim(RemoveQuoteChars(aArgs.Values("ROW")))) - 1;
        // Tested after ADDCOLUMN is added, so COLUMN 1 with ADDCOLUMN -1 is refused too. If both
        // are out of range, the column is reported.
        if (c < 0 || r < 0) RaiseUserError(c < 0 ? "Invalid column." : "Invalid row.");
        lSheet.SetString(r, c,
                         lSheet.Name() + "|" + SpreadsheetColumnLetters(c) + lSheet.Name() + "|" +
                             std::to_string(r + lAddRow),
                         "Echo");
        SkipOwnCapture(lDB);
    }
};

class TpsXLSFormulaPrefix : public TcPreparsedStatement {
public:
    TpsXLSFormulaPrefix() {
        Define("XLS FORMULAPREFIX", "", {"$"}, "'<prefix>'", "'<prefix>'",
               "Sets the prefix to recognize a formula.", "Sets the prefix to recognize a formula.");
    }
    // Needs no open workbook, and NewWorkbook does not reset the prefix, so it holds for all files
    // the script opens afterwards. An empty prefix turns formula recognition off, because
    // WriteValue tests for that first.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        lDB.SetFormulaPrefix(FirstArgValue(aArgs));
        SkipOwnCapture(lDB);
    }
};

class TpsXLSAutoSizeColumn : public TcPreparsedStatement {
public:
    TpsXLSAutoSizeColumn() {
        Define("XLS AUTOSIZECOLUMN", "", {"$"}, "'<columnnumber> [<columnnumber]'",
               "'<columnnumber> [<columnnumber]'",
               "Autosizes the given column (0 based). Not needed if no 'header' or 'echo' is used.",
               "Autosizes the given column (0 based). Not needed if no 'header' or 'echo' is used.");
    }
    // Takes several columns separated by blanks. They are 0-based, unlike those of XLS COLUMN: '0
    // 3' sizes columns A and D.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&, std::string&) override {
        TcDBScripter_IBXLS& lDB = XlsOf(aDB);
        TcWorkbookSheet& lSheet = lDB.RequireSheet();
        const std::string lValue = RemoveQuoteChars(FirstArgValue(aArgs));
        size_t lAt = 0;
        while (lAt < lValue.size()) {
            // Without a further blank, find returns npos and min turns it into the end of the
            // text. For "0 3" the parts end at 1 and 3, and lAt then becomes 4, which ends the
            // loop.
            const size_t lEnd = std::min(lValue.find(' ', lAt), lValue.size());
            const std::string lPart = lValue.substr(lAt, lEnd - lAt);
            lAt = lEnd + 1;
            // Two blanks in a row give an empty part; it is skipped rather than refused as a
            // number.
            if (lPart.empty()) continue;
            int32_t lColumn = -1;
            // Columns before the bad part have already been sized when this raises.
            if (!TryStrToInt(lPart, lColumn) || lColumn < 0)
                RaiseUserErrorFmt("Invalid columnnumber %s.", {lPart});
            lSheet.AutoSizeColumns(lColumn, lColumn);
        }
        SkipOwnCapture(lDB);
    }
};

class TPSExecuteProgram : public TcPreparsedStatement {
public:
    TPSExecuteProgram() {
        Define("EXECUTE PROGRAM", "", {"$"}, "'<program name>'", "'<programmanaam>'",
               "Runs the program <program name> and waits until the program finishes.",
               "Start het programma <programmanaam> en wacht totdat deze gestopt is.");
    }
    // Leaves the scripter alone and does not set the one-shot flag, so with capture on
    // DoAfterStatement goes on to CaptureResult for this statement.
    void Execute(TcDBBaseScripter&, TStringList& aArgs, const std::string&, std::string&) override {
        // The whole text is the program's file name: it is started directly,
        // with no shell and no arguments, so a path with blanks stays one path.
        const std::string lProgram = Trim(RemoveQuoteChars(FirstArgValue(aArgs)));
        int lExitCode = 0;
        ExecuteApplicationAndWait(lProgram, "", 1, "", lExitCode);
    }
};

} // namespace

// Works for 0 to 701, one or two letters. 25 gives "Z"; 26 gives 26 / 26 - 1 = 0 and 26 % 26 = 0,
// so "AA"; 701 gives "ZZ". The - 1 is needed because the first letter has no zero: one-letter
// columns take its place.
std::string SpreadsheetColumnLetters(int32_t aColumn) {
    if (aColumn < 26) return std::string(1, char('A' + aColumn));
    return std::string(1, char('A' + aColumn / 26 - 1)) + char('A' + aColumn % 26);
}

// ORDER_DATE becomes "order date" and then "Order Date". Only a blank starts a new word, and only
// the letters a to z are raised, so a digit or another character at the start of a word stays as
// it is.
std::string SpreadsheetTitle(const std::string& aColumnName) {
    std::string lTitle = LowerCase(StringReplace(aColumnName, "_", " "));
    bool lWordStart = true;
    for (char& c : lTitle) {
        if (lWordStart && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        lWordStart = c == ' ';
    }
    return lTitle;
}

// Hands each statement object over to the table, which owns it from then on. XLS HEADER and XLS
// ECHO are two objects of one class that differ in name, format and cell sizing.
void RegisterSpreadsheetCommands(TcPreparsedStatements& aTable) {
    aTable.Add(std::make_unique<TpsXLSOpenFile>());
    aTable.Add(std::make_unique<TpsXLSReadFile>());
    aTable.Add(std::make_unique<TpsXLSSheet>());
    aTable.Add(std::make_unique<TpsXLSClose>());
    aTable.Add(std::make_unique<TpsXLSWriteLine>("XLS HEADER", "Header", true,
                                                 "Writes a header to the Excel file.",
                                                 "Schrijft een kop/titel naar het Excel bestand."));
    aTable.Add(std::make_unique<TpsXLSWriteLine>("XLS ECHO", "Echo", false,
                                                 "Writes the <string> to the Excel file.",
                                                 "Schrijft de text <string> naar het Excel bestand."));
    aTable.Add(std::make_unique<TpsXLSCapture>());
    aTable.Add(std::make_unique<TpsXLSColumn>());
    aTable.Add(std::make_unique<TpsXLSRow>());
    aTable.Add(std::make_unique<TpsXLSMoveRow>());
    aTable.Add(std::make_unique<TpsXLSEchoPosition>());
    aTable.Add(std::make_unique<TpsXLSFormulaPrefix>());
    aTable.Add(std::make_unique<TpsXLSAutoSizeColumn>());
}

// ---------------------------------------------------------------- the scripter

TcDBScripter_IBXLS::TcDBScripter_IBXLS() {
    RegisterSpreadsheetCommands(PreparsedStatements());
}

TcDBScripter_IBXLS::~TcDBScripter_IBXLS() = default;

// Puts every per-sheet list back to one entry, in step with the single sheet. The active sheet is
// set directly: SetActiveSheet would first save the cursor of the old workbook into the new lists.
// Capture and the formula prefix are left alone, so the callers switch capture on themselves.
void TcDBScripter_IBXLS::NewWorkbook() {
    fXLS = std::make_unique<TcWorkbook>();
    fXLS->AddSheet("Sheet 1");
    fRows.assign(1, 0);
    fColumns.assign(1, 0);
    fRow = fColumn = 0;
    fSheetAutoSizeColumns.assign(1, true);
    fActiveSheet = 0;
    fSheetAdded = false;
    AddNamedFormats();
}

// Needs a workbook in fXLS; it is called from NewWorkbook and again after a file has been read.
void TcDBScripter_IBXLS::AddNamedFormats() {
    for (const TNamedFormat& lNamed : cNamedFormats) {
        TcCellFormat lFormat;
        lFormat.FontSize = lNamed.Size;
        lFormat.Bold = lNamed.Bold;
        lFormat.NumberFormat = lNamed.NumberFormat;
        fXLS->AddFormat(lNamed.Name, lFormat); // equal formats are written once
    }
}

// Starts all sheets at the top left with column sizing on, and makes the first one active. In a
// read file, output therefore begins at A1 unless the script moves the cursor first.
void TcDBScripter_IBXLS::ResetCursors() {
    const auto lCount = size_t(fXLS->SheetCount());
    fRows.assign(lCount, 0);
    fColumns.assign(lCount, 0);
    fSheetAutoSizeColumns.assign(lCount, true);
    fRow = fColumn = 0;
    fActiveSheet = 0;
}

// Adds one entry to each per-sheet list, which keeps list index and sheet index equal. The new
// sheet is not made active; the caller passes the returned index to SetActiveSheet.
int32_t TcDBScripter_IBXLS::AddSheet(const std::string& aName) {
    fXLS->AddSheet(aName);
    fRows.push_back(0);
    fColumns.push_back(0);
    fSheetAutoSizeColumns.push_back(true);
    return fXLS->SheetCount() - 1;
}

// fRow and fColumn hold the live cursor, the lists those of the sheets not in use, so the old one
// must be stored before the new one is loaded. Leaving sheet 0 at row 12 for a new sheet gives row
// 0, and coming back gives 12 again. With -1 the cursor is stored and nothing is loaded.
void TcDBScripter_IBXLS::SetActiveSheet(int32_t aIndex) {
    if (fActiveSheet >= 0 && size_t(fActiveSheet) < fRows.size()) {
        fRows[size_t(fActiveSheet)] = fRow;
        fColumns[size_t(fActiveSheet)] = fColumn;
    }
    fActiveSheet = aIndex;
    if (aIndex >= 0 && size_t(aIndex) < fRows.size()) {
        fRow = fRows[size_t(aIndex)];
        fColumn = fColumns[size_t(aIndex)];
    }
}

// An index outside the list reads as false, and the setter ignores it, so both can be called while
// no sheet is active.
bool TcDBScripter_IBXLS::SheetAutoSizeColumns(int32_t aSheet) const {
    return aSheet >= 0 && size_t(aSheet) < fSheetAutoSizeColumns.size() &&
           fSheetAutoSizeColumns[size_t(aSheet)];
}

void TcDBScripter_IBXLS::SetSheetAutoSizeColumns(int32_t aSheet, bool aValue) {
    if (aSheet >= 0 && size_t(aSheet) < fSheetAutoSizeColumns.size())
        fSheetAutoSizeColumns[size_t(aSheet)] = aValue;
}

// The guard for code that writes cells. It raises before the first open, after a close, when the
// active sheet is -1 although fXLS still holds the old workbook, and when a read file has no
// sheets.
TcWorkbookSheet& TcDBScripter_IBXLS::RequireSheet() {
    if (!fXLS || fActiveSheet < 0 || fActiveSheet >= fXLS->SheetCount()) RaiseUserError("File not open");
    return fXLS->Sheet(fActiveSheet);
}

// Sizing has to come before Write to end up in the file. The state is reset only after Write
// returns, so if that raises, the workbook stays open and XLS CLOSE can be given again.
void TcDBScripter_IBXLS::CloseWorkbook() {
    RequireSheet();
    // Sizes columns 0 to 100 of the sheets on which no header or echo was written.
    for (int32_t i = 0; i < fXLS->SheetCount(); ++i)
        if (SheetAutoSizeColumns(i)) fXLS->Sheet(i).AutoSizeColumns(0, 100);
    fXLS->Sheet(fActiveSheet).SetDefaultRowHeight(cDefaultRowHeightPoints);
    fXLS->Write();
    SetActiveSheet(-1);
    fCapture = false;
}

// Statements the scripter runs internally return before the flag is looked at, so they cannot use
// up the skip meant for the script's own statement. The flag is cleared before capture is tested,
// so it does not linger while capture is off.
void TcDBScripter_IBXLS::DoAfterStatement(const std::string& aStatement, bool& aSucces) {
    TcDBScripter_IB::DoAfterStatement(aStatement, aSucces);
    if (ExecuteInternal()) return;
    if (fDelayCaptureForOneCommand) {
        fDelayCaptureForOneCommand = false;
        return;
    }
    if (!fCapture) return;
    CaptureResult();
}

// Writes from the cursor down and leaves it on the row after the last one written; the column does
// not move. The next result therefore follows directly, with no blank row between.
void TcDBScripter_IBXLS::CaptureResult() {
    TcWorkbookSheet& lSheet = RequireSheet();
    const TcResultTable* lTable = OutputSQLDA().Current();
    if (!lTable) {
        // A client command: its output lines.
        TStringList lLines;
        AddTextLines(lLines, LastOutput());
        for (int i = 0; i < lLines.Count(); ++i)
            lSheet.SetString(fRow++, fColumn, lLines[i], "Echo");
        return;
    }
    static thread_local std::mt19937 sRandom{std::random_device{}()};
    // One number for the whole capture. WriteFormula puts it in its format names, which keeps
    // formats of different captures apart while the rows of one capture share theirs.
    const uint32_t lRandom = sRandom() % 1000000;
    for (size_t i = 0; i < lTable->Columns.size(); ++i)
        lSheet.SetString(fRow, fColumn + int32_t(i), SpreadsheetTitle(lTable->Columns[i].Name),
                         "QueryHeader");
    ++fRow;
    for (const std::vector<TcResultValue>& lValues : lTable->Rows) {
        // A null leaves its cell untouched, while an empty text does get a cell, from WriteValue.
        // The second bound skips values that have no column definition.
        for (size_t i = 0; i < lValues.size() && i < lTable->Columns.size(); ++i)
            if (!lValues[i].Null)
                WriteValue(fRow, fColumn + int32_t(i), lTable->Columns[i], lValues[i].Text, lRandom);
        ++fRow;
        if (fRow > cMaxRowIndex) RaiseUserError("Maximum number of rows exceeded.");
    }
}

// Relies on CaptureResult having called RequireSheet, since it takes the active sheet without a
// check. The column kind picks both the conversion and the named format.
void TcDBScripter_IBXLS::WriteValue(int32_t aRow, int32_t aColumn, const TcResultColumn& aColumnDef,
                                    const std::string& aText, uint32_t aRandom) {
    TcWorkbookSheet& lSheet = fXLS->Sheet(fActiveSheet);
    // Handled before the switch, so an empty text never reaches the number and date conversions.
    if (aText.empty()) {
        lSheet.SetString(aRow, aColumn, "", "QueryString");
        return;
    }
    switch (aColumnDef.Kind) {
    case TcResultColumnKind::rkInteger:
    case TcResultColumnKind::rkDecimal:
        // A column with decimals gets "#,##0.00", one with scale 0 gets "0".
        lSheet.SetNumber(aRow, aColumn, StrToFloat(aText),
                         aColumnDef.Scale != 0 ? "QueryNumeric" : "QueryInt");
        return;
    case TcResultColumnKind::rkDateTime:
        lSheet.SetDateTime(aRow, aColumn, StrToDateTime(aText), "QueryDateTime");
        return;
    case TcResultColumnKind::rkTime:
        lSheet.SetDateTime(aRow, aColumn, StrToTime(aText), "QueryTime");
        return;
    case TcResultColumnKind::rkDate:
        lSheet.SetDateTime(aRow, aColumn, StrToDate(aText), "QueryDate");
        return;
    default:
        break;
    }
    // Only kinds without a case of their own get here, so a number or date is never taken for a
    // formula. With the default prefix "==", the text "==A1+B1" passes "A1+B1" on to WriteFormula.
    if (!fFormulaPrefix.empty() && aText.compare(0, fFormulaPrefix.size(), fFormulaPrefix) == 0)
        WriteFormula(aRow, aColumn, aText.substr(fFormulaPrefix.size()), aRandom);
    else
        lSheet.SetString(aRow, aColumn, aText, "QueryString");
}

// Example for row index 4: "0.00"=A%row%*2, with its quotes, first becomes "0.00"=A5*2. The
// closing quote is at 5, so the number format is 0.00 and the rest is =A5*2; without its equals
// sign, A5*2 goes to the cell.
void TcDBScripter_IBXLS::WriteFormula(int32_t aRow, int32_t aColumn, const std::string& aText,
                                      uint32_t aRandom) {
    TcWorkbookSheet& lSheet = fXLS->Sheet(fActiveSheet);
    // The placeholders become 1-based numbers, as Excel counts rows; %col% too gives a number, not
    // a letter.
    std::string lFormula = StringReplace(aText, "%row%", std::to_string(aRow + 1), true, true);
    lFormula = StringReplace(lFormula, "%col%", std::to_string(aColumn + 1), true, true);
    std::string lFormatName = "QueryString";
    // "<number format>"<formula>: the cell gets a format of its own.
    if (!lFormula.empty() && lFormula[0] == '"') {
        const size_t lClose = lFormula.find('"', 1);
        TcCellFormat lFormat;
        // Without a closing quote the cell gets "@", Excel's text format, and all that follows the
        // opening quote is the formula.
        lFormat.NumberFormat = lClose == std::string::npos ? "@" : lFormula.substr(1, lClose - 1);
        lFormula = lClose == std::string::npos ? lFormula.substr(1) : lFormula.substr(lClose + 1);
        lFormatName = Format("%s_%d_%s", {lSheet.Name(), aColumn, std::to_string(aRandom)});
        // The name is made of sheet, column and capture number, so the first cell of a column that
        // carries a format sets it for the later rows of that capture.
        if (!fXLS->NamedFormat(lFormatName)) fXLS->AddFormat(lFormatName, lFormat);
    }
    if (!lFormula.empty() && lFormula[0] == '=') lFormula.erase(0, 1);
    lSheet.SetFormula(aRow, aColumn, lFormula, lFormatName);
}

// The base constructor has already registered the XLS statements, so EXECUTE PROGRAM comes after
// them in the table.
TcTeq::TcTeq() {
    PreparsedStatements().Add(std::make_unique<TPSExecuteProgram>());
}

} // namespace vor
