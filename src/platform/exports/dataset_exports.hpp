// The rows of an open metadataset written to a file: a workbook (.xlsx
// through the core's workbook writer), comma-separated text, or fixed-width
// text lines. All three take the same column choice: an optional list of
// field names that selects and orders the columns (without one every column
// of the dataset, hidden ones too), and an optional list of header texts by
// position (a missing or empty one: the column's name).
//
// Safe forms. A text value that begins with "=", "+", "-" or "@" (or a tab
// or carriage return) would become a formula when a spreadsheet program
// opens a CSV file; the CSV export puts an apostrophe in front of such a
// value of a text column (numbers keep their sign). In a workbook every text
// is a string cell, which is never a formula. CSV files are UTF-8 with a
// byte-order mark (so that every character survives and spreadsheet programs
// recognise the encoding), lines ended by CR LF.
//
// While an export runs the dataset's controls are disabled (enabled again on
// every way out); it opens the dataset when needed and leaves it after its
// last record. A listed name that is no column of the dataset raises the
// user error "Field %s not found."; a file that cannot be written raises.
#pragma once

#include <string>

#include "core/strings.hpp"

namespace vor {

class TcMetadataset;

//! The workbook: one sheet named aSheetName (empty: the main table's name),
//! aHeader (when given) in the first row with style "Header" and an empty
//! row under it, a row of column headers ("QueryHeader"), then one row per
//! record. Column widths are the columns' display lengths. A column named in
//! aGroupFields repeats no value equal to the one above it, until an
//! earlier group column changes.
void ExportMDSToXls(TcMetadataset& aMDS, const TStringList* aFieldList, const TStringList* aDisplayNames,
                    const std::string& aFileName, const std::string& aHeader, const TStringList* aGroupFields,
                    const std::string& aSheetName = {});

//! Comma-separated text: a header line, then one line per record. A value
//! with a comma, a line break, a double quote, or a space at either end is
//! enclosed in double quotes, its quotes doubled.
void ExportMDSToCSV(TcMetadataset& aMDS, const TStringList* aFieldList, const TStringList* aDisplayNames,
                    const std::string& aFileName);

//! Fixed-width text (UTF-8, lines ended by CR LF): each column as wide as
//! its display length (its length when it has none, at least 1), values
//! left-aligned, padded with blanks and cut to the width; a header line of
//! the column names the same way. A line break inside a value becomes a
//! blank, so that every record stays one line.
void ExportMDSToFixedLength(TcMetadataset& aMDS, const TStringList* aFieldList,
                            const TStringList* aDisplayNames, const std::string& aFileName);

//! The CSV form of one value: quoted as above and, when aFormulaGuard, an
//! apostrophe before a leading "=", "+", "-", "@", tab or carriage return.
std::string CSVValue(const std::string& aValue, bool aFormulaGuard);

//! The width of a column in a fixed-width export.
int FixedLengthWidth(int aDisplayLength, int aLength);

} // namespace vor
