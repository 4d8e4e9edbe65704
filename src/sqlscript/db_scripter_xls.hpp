// The Firebird scripter with the spreadsheet statements: a script opens or
// creates a workbook, places a cursor, writes headers and free texts, and
// every following statement's result (the rows of a SELECT, or the message of
// any other statement) is copied into the active sheet at the cursor, until
// the workbook is closed and saved. TcTeq adds EXECUTE PROGRAM; the SQL
// windows run their scripts on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlscript/db_scripter_ib.hpp"
#include "core/workbook.hpp"

namespace vor {

class TcDBScripter_IBXLS : public TcDBScripter_IB {
public:
    TcDBScripter_IBXLS();
    ~TcDBScripter_IBXLS() override;

    TcWorkbook* XLS() const noexcept { return fXLS.get(); }
    bool Capture() const noexcept { return fCapture; }
    void SetCapture(bool aValue) { fCapture = aValue; }
    int32_t Row() const noexcept { return fRow; }
    void SetRow(int32_t aValue) { fRow = aValue; }
    int32_t Column() const noexcept { return fColumn; }
    void SetColumn(int32_t aValue) { fColumn = aValue; }
    //! The sheet written to; -1 when no file is open.
    int32_t ActiveSheet() const noexcept { return fActiveSheet; }
    //! Saves the cursor of the sheet that was active and takes the new one's.
    void SetActiveSheet(int32_t aIndex);
    bool SheetAdded() const noexcept { return fSheetAdded; }
    void SetSheetAdded(bool aValue) { fSheetAdded = aValue; }
    void SetDelayCaptureForOneCommand(bool aValue) { fDelayCaptureForOneCommand = aValue; }
    bool SheetAutoSizeColumns(int32_t aSheet) const;
    void SetSheetAutoSizeColumns(int32_t aSheet, bool aValue);
    const std::string& FormulaPrefix() const noexcept { return fFormulaPrefix; }
    void SetFormulaPrefix(std::string aValue) { fFormulaPrefix = std::move(aValue); }

    //! The sheet written to; raises "File not open" without one.
    TcWorkbookSheet& RequireSheet();
    //! A new workbook in place of the old one (discarded unsaved), its first
    //! sheet "Sheet 1" active at row 0, column 0, and the named formats.
    void NewWorkbook();
    //! Adds the named cell formats to the workbook.
    void AddNamedFormats();
    //! Adds a sheet with its cursor at 0, 0 and its columns sized at close.
    int32_t AddSheet(const std::string& aName);
    //! Sets a cursor list entry for every sheet of a read workbook.
    void ResetCursors();
    //! Writes and closes the workbook.
    void CloseWorkbook();

protected:
    void DoAfterStatement(const std::string& aStatement, bool& aSucces) override;

private:
    void CaptureResult();
    void WriteValue(int32_t aRow, int32_t aColumn, const TcResultColumn& aColumnDef, const std::string& aText,
                    uint32_t aRandom);
    void WriteFormula(int32_t aRow, int32_t aColumn, const std::string& aText, uint32_t aRandom);

    std::unique_ptr<TcWorkbook> fXLS;
    int32_t fActiveSheet = -1;
    bool fCapture = false;
    std::vector<int32_t> fRows, fColumns;
    int32_t fRow = 0, fColumn = 0;
    std::vector<bool> fSheetAutoSizeColumns;
    bool fSheetAdded = false;
    bool fDelayCaptureForOneCommand = false;
    std::string fFormulaPrefix = "==";
};

//! The query utility's scripter: the spreadsheet scripter with EXECUTE
//! PROGRAM, which starts a program and waits until it ends.
class TcTeq : public TcDBScripter_IBXLS {
public:
    TcTeq();
};

//! Registers the spreadsheet statements after all others, in their order.
void RegisterSpreadsheetCommands(TcPreparsedStatements& aTable);

//! The column letters of a 0-based column as XLS POSITION writes them.
std::string SpreadsheetColumnLetters(int32_t aColumn);
//! A result column's name as a title: "_" as blanks, words capitalised.
std::string SpreadsheetTitle(const std::string& aColumnName);

} // namespace vor
