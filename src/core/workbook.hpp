// A spreadsheet workbook held in memory: sheets of cells with their values and
// named cell formats. It is read from .xlsx (its XML parts through minizip and
// expat) or from the old binary .xls (FreeXL), and written as .xlsx
// (libxlsxwriter). Debian has no writer of the binary format, so a workbook is
// always written as .xlsx, also under a name ending in ".xls"; reading tells
// the two formats apart by their content, not by the name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/exceptions.hpp"

namespace vor {

//! A workbook that cannot be read or written: the file and the reason.
VOR_DECLARE_EXCEPTION(EWorkbook, Exception);

//! A cell format: font, size, bold, number format and a thin bottom
//! border; text is centred vertically.
struct TcCellFormat {
    std::string FontName = "Arial";
    double FontSize = 10;
    bool Bold = false;
    std::string NumberFormat; // empty: general
    bool BottomBorder = false;
    bool operator==(const TcCellFormat&) const = default;
};

struct TcWorkbookCell {
    enum class TKind { String, Number, DateTime, Formula };
    TKind Kind = TKind::String;
    std::string Text;   // a string's text, a formula without its "="
    double Number = 0;  // a number, or a date-time as days since 30 December 1899
    std::string Format; // the name of the cell's format, empty for the default
};

class TcWorkbookSheet {
public:
    explicit TcWorkbookSheet(std::string aName) : fName(std::move(aName)) {}

    const std::string& Name() const noexcept { return fName; }
    void SetName(std::string aName) { fName = std::move(aName); }

    //! Row and column are 0-based.
    void SetString(int32_t aRow, int32_t aColumn, const std::string& aText, const std::string& aFormat);
    void SetNumber(int32_t aRow, int32_t aColumn, double aNumber, const std::string& aFormat);
    void SetDateTime(int32_t aRow, int32_t aColumn, double aDateTime, const std::string& aFormat);
    void SetFormula(int32_t aRow, int32_t aColumn, const std::string& aFormula, const std::string& aFormat);
    //! The cell, or nullptr when it holds nothing.
    const TcWorkbookCell* Cell(int32_t aRow, int32_t aColumn) const;
    const std::map<std::pair<int32_t, int32_t>, TcWorkbookCell>& Cells() const noexcept { return fCells; }

    //! Sizes a column to the widest text in it (from aFirst to aLast).
    void AutoSizeColumns(int32_t aFirst, int32_t aLast);
    //! Sizes a column to at least the text of one cell.
    void AutoSizeCell(int32_t aRow, int32_t aColumn);
    //! Sets a column's width in characters.
    void SetColumnWidth(int32_t aColumn, double aWidth) { fColumnWidths[aColumn] = aWidth; }
    //! Column widths in characters, by 0-based column.
    const std::map<int32_t, double>& ColumnWidths() const noexcept { return fColumnWidths; }
    //! In points; 0: the writer's default.
    double DefaultRowHeight() const noexcept { return fDefaultRowHeight; }
    void SetDefaultRowHeight(double aPoints) { fDefaultRowHeight = aPoints; }

private:
    double TextWidth(const TcWorkbookCell& aCell) const;

    std::string fName;
    std::map<std::pair<int32_t, int32_t>, TcWorkbookCell> fCells;
    std::map<int32_t, double> fColumnWidths;
    double fDefaultRowHeight = 0;
};

class TcWorkbook {
public:
    TcWorkbook();
    ~TcWorkbook();
    TcWorkbook(TcWorkbook&&) noexcept;
    TcWorkbook& operator=(TcWorkbook&&) noexcept;

    const std::string& FileName() const noexcept { return fFileName; }
    void SetFileName(std::string aFileName) { fFileName = std::move(aFileName); }

    int32_t SheetCount() const noexcept { return int32_t(fSheets.size()); }
    TcWorkbookSheet& Sheet(int32_t aIndex) { return *fSheets.at(size_t(aIndex)); }
    const TcWorkbookSheet& Sheet(int32_t aIndex) const { return *fSheets.at(size_t(aIndex)); }
    //! The index of the sheet of that name (letter case ignored), or -1.
    int32_t IndexOfSheet(const std::string& aName) const;
    TcWorkbookSheet& AddSheet(const std::string& aName);

    //! Named formats: Find gives the name of an equal format or "", Add
    //! registers one under a name (replacing an earlier one of that name).
    std::string FindFormat(const TcCellFormat& aFormat) const;
    void AddFormat(const std::string& aName, const TcCellFormat& aFormat);
    const TcCellFormat* NamedFormat(const std::string& aName) const;

    //! Reads FileName; the sheets and cells replace the workbook's. Raises
    //! `EWorkbook`.
    void Read();
    //! Writes the workbook to FileName as .xlsx. Raises `EWorkbook`.
    void Write() const;

private:
    void ReadXlsx();
    void ReadXls();

    std::string fFileName;
    std::vector<std::unique_ptr<TcWorkbookSheet>> fSheets;
    std::map<std::string, TcCellFormat> fFormats;
};

//! Days since 30 December 1899 (the spreadsheet's date serial) of a date and time.
double WorkbookDateSerial(int aYear, int aMonth, int aDay, int aHour, int aMinute, double aSecond);

} // namespace vor
