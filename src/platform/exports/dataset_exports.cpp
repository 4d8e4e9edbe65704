/*
 * Writes the records of a metadataset to a workbook, a CSV file or a fixed-width text file. The
 * three exports take the same path: TExportScope quiets and opens the dataset, SlotsOf turns the
 * requested fields into slots, and a loop from First to Eof reads the current record through them.
 * Slots hold plain pointers into the dataset, so its columns and fields must stay in place until
 * the loop ends. Output is collected in memory and goes to disk after the last record, so an error
 * while reading leaves an existing target file untouched.
 */
#include "platform/exports/dataset_exports.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/fixed_width.hpp"
#include "core/workbook.hpp"
#include "db/dataset/fields.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/metadataset.hpp"

namespace vor {

namespace {

//! The logical type of a field that no column metadata describes.
TLogicalDatatype TypeOfField(TFieldType aType) {
    // Field types without a case here end up as ldVarChar and are therefore exported as text.
    switch (aType) {
    case ftSmallint:
        return ldSmallInt;
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return ldInteger;
    case ftFloat:
    case ftCurrency:
        return ldDouble;
    case ftBCD:
    case ftFMTBcd:
        return ldDecimal;
    case ftDate:
        return ldDate;
    case ftTime:
        return ldTime;
    case ftDateTime:
    case ftTimeStamp:
        return ldTimeStamp;
    case ftMemo:
    case ftWideMemo:
        return ldMemo;
    case ftBlob:
        return ldBlob;
    default:
        return ldVarChar;
    }
}

//! One exported column: its metadata, its field, its header text and its
//! type (its domain's, or the field's for a column without metadata or domain).
struct TSlot {
    TcColumnInfo* Column;
    TField* Field;
    std::string Header;
    TLogicalDatatype Type;
};

// With a field list the slots follow its order; without one they follow the dataset's columns. A
// name that finds no column or no field raises an error, so callers can use both pointers of a
// slot without a null check.
std::vector<TSlot> SlotsOf(TcMetadataset& aMDS, const TStringList* aFieldList,
                           const TStringList* aDisplayNames) {
    std::vector<TcColumnInfo*> columns;
    if (aFieldList) {
        for (int i = 0; i < aFieldList->Count(); ++i) {
            TcColumnInfo* column = aMDS.FindColumnByFieldName(Trim((*aFieldList)[i]));
            if (!column) RaiseUserErrorFmt("Field %s not found.", {(*aFieldList)[i]});
            columns.push_back(column);
        }
    } else {
        for (const auto& column : aMDS.Columns())
            columns.push_back(column.get());
    }
    std::vector<TSlot> slots;
    for (size_t i = 0; i < columns.size(); ++i) {
        TField* field = aMDS.FindField(columns[i]->Fieldname);
        if (!field) RaiseUserErrorFmt("Field %s not found.", {columns[i]->Fieldname});
        std::string header;
        // Display names belong to columns by position, not by name. The list may be shorter than
        // the columns: a missing or empty entry falls back to the column's name, and then to its
        // field name.
        if (aDisplayNames && static_cast<int>(i) < aDisplayNames->Count())
            header = (*aDisplayNames)[static_cast<int>(i)];
        if (header.empty()) header = columns[i]->Name.empty() ? columns[i]->Fieldname : columns[i]->Name;
        // A negative ID or DomainID marks a column whose metadata type is not used: with DomainID
        // -1 over an ftCurrency field the slot becomes ldDouble.
        slots.push_back({columns[i], field, std::move(header),
                         columns[i]->ID < 0 || columns[i]->DomainID < 0 ? TypeOfField(field->DataType()) : columns[i]->Datatype});
    }
    return slots;
}

bool IsIntegerType(TLogicalDatatype aType) {
    return aType == ldSmallInt || aType == ldInteger;
}
// Relies on the order of the enumeration: whatever is declared up to ldDecimal counts as a number,
// so a type inserted before it would be exported as one.
bool IsNumericType(TLogicalDatatype aType) {
    return aType <= ldDecimal;
}
bool IsStringType(TLogicalDatatype aType) {
    return aType == ldChar || aType == ldVarChar || aType == ldMemo;
}
bool IsDateTimeType(TLogicalDatatype aType) {
    return aType == ldDate || aType == ldTime || aType == ldTimeStamp;
}

// TextOf and the workbook export depend on the last condition: they use the lookup without testing
// it again.
bool ShowsLookup(const TcColumnInfo& aColumn) {
    return aColumn.CachedQuery() && !aColumn.SuppressLookup && aColumn.CachedQueryLookup();
}

//! The text of a slot in the current record: the lookup's display text, or
//! the field's text; empty for NULL.
std::string TextOf(TcMetadataset& aMDS, const TSlot& aSlot) {
    if (aSlot.Field->IsNull()) return {};
    if (ShowsLookup(*aSlot.Column))
        return aSlot.Column->CachedQueryLookup()->KeyValueToDisplayValue(aMDS.LookupTransaction(),
                                                                         aSlot.Field->AsString());
    return aSlot.Field->AsString();
}

//! Disables the dataset's controls for the time of an export and opens it.
class TExportScope {
public:
    explicit TExportScope(TcMetadataset& aMDS) : fMDS(aMDS) {
        fMDS.DisableControls();
        // When a constructor throws, the destructor does not run, so the controls have to be
        // enabled here before the error goes on.
        try {
            if (!fMDS.Active()) fMDS.Open(false);
        } catch (...) {
            fMDS.EnableControls();
            throw;
        }
    }
    ~TExportScope() {
        try {
            fMDS.EnableControls();
        } catch (...) {
            // enabling only repaints; an error there must not hide the export's own
        }
    }
    TExportScope(const TExportScope&) = delete;
    TExportScope& operator=(const TExportScope&) = delete;

private:
    TcMetadataset& fMDS;
};

// The last line ends with a line break too. A file that already exists is replaced.
void SaveLines(const TStringList& aLines, const std::string& aFileName, bool aByteOrderMark) {
    std::string text;
    if (aByteOrderMark) text = "\xEF\xBB\xBF";
    for (int i = 0; i < aLines.Count(); ++i) {
        text += aLines[i];
        text += "\r\n";
    }
    // Binary mode keeps the line ends as they are; text mode on Windows would turn "\r\n" into
    // "\r\r\n".
    std::ofstream out(aFileName, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a disk that fills up at this point still shows in the stream
    // state tested next.
    if (out) out.close();
    if (!out) RaiseUserErrorFmt("Cannot write %s (%s).", {aFileName, std::string(std::strerror(errno))});
}

//! A sheet name the workbook format takes: no []:*?/\, at most 31 characters.
std::string SheetNameOf(const std::string& aName) {
    std::string name;
    // strchr also finds the terminating zero of its string; testing c as well keeps a zero byte
    // from being replaced.
    for (char c : aName)
        name += std::strchr("[]:*?/\\", c) && c ? '_' : c;
    // The limit is applied to bytes, so a name with multi-byte UTF-8 characters may end up shorter
    // than 31 characters. The cut moves back over continuation bytes: if a two-byte letter
    // occupies bytes 30 and 31, cut goes from 31 to 30 and the letter is dropped whole instead of
    // being split.
    if (name.size() > 31) {
        size_t cut = 31;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name.empty() ? std::string("Sheet1") : name;
}

// Means that a grouped column has nothing remembered. An empty string would not do, because a
// first value with empty text would then look like a repetition.
const char* kNoValue = "|xxxNVTxxx|";

} // namespace

// The guard puts an apostrophe before a leading character that a spreadsheet could read as the
// start of a formula. It comes before the quoting, so the apostrophe ends up inside the quotes:
// =A1,B1 becomes "'=A1,B1". Values with a space at either end are quoted as well, since some
// readers would trim them.
std::string CSVValue(const std::string& aValue, bool aFormulaGuard) {
    std::string value = aValue;
    if (aFormulaGuard && !value.empty() && value.front() != '\0' && std::strchr("=+-@\t\r", value.front()))
        value.insert(0, "'");
    const bool enclose = value.find_first_of(",\n\r\"") != std::string::npos ||
                         (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!enclose) return value;
    return "\"" + StringReplace(value, "\"", "\"\"") + "\"";
}

// The display length wins when it is set: (12, 30) gives 12 and (0, 30) gives 30. With neither, as
// in (0, 0), the column is still one character wide.
int FixedLengthWidth(int aDisplayLength, int aLength) {
    if (aDisplayLength > 0) return aDisplayLength;
    return std::max(aLength, 1);
}

void ExportMDSToXls(TcMetadataset& aMDS, const TStringList* aFieldList, const TStringList* aDisplayNames,
                    const std::string& aFileName, const std::string& aHeader, const TStringList* aGroupFields,
                    const std::string& aSheetName) {
    TExportScope scope(aMDS);
    const std::vector<TSlot> slots = SlotsOf(aMDS, aFieldList, aDisplayNames);

    TcWorkbook book;
    book.SetFileName(aFileName);
    TcWorkbookSheet& sheet =
        book.AddSheet(SheetNameOf(aSheetName.empty() ? aMDS.MainTableName() : aSheetName));
    const TFormatSettings& settings = FormatSettings();
    // The settings write minutes as "nn", workbook formats as "mm": "hh:nn:ss" becomes "hh:mm:ss".
    // The loop stops after the first pair.
    std::string time = settings.ShortTimeFormat;
    for (size_t at = 0; at + 1 < time.size(); ++at)
        if ((time[at] == 'n' || time[at] == 'N') && (time[at + 1] == 'n' || time[at + 1] == 'N')) {
            time.replace(at, 2, "mm");
            break;
        }
    book.AddFormat("Header", {"Arial", 12, true, "", false});
    book.AddFormat("QueryHeader", {"Arial", 10, true, "", true});
    book.AddFormat("QueryString", {});
    book.AddFormat("QueryNumeric", {"Arial", 10, false, "#,##0.00", false});
    book.AddFormat("QueryDate", {"Arial", 10, false, settings.ShortDateFormat, false});
    book.AddFormat("QueryTime", {"Arial", 10, false, time, false});
    book.AddFormat("QueryDateTime", {"Arial", 10, false, settings.ShortDateFormat + " " + time, false});
    book.AddFormat("QueryInt", {"Arial", 10, false, "0", false});

    // With a title, the title is in row 0, row 1 stays blank, the column headers are in row 2 and
    // the data starts in row 3. Without one, the headers are in row 0 and the data starts in row
    // 1.
    int32_t row = 0;
    if (!aHeader.empty()) {
        sheet.SetString(0, 0, aHeader, "Header");
        row += 2;
    }
    std::vector<std::string> styles;
    std::vector<bool> grouped;
    for (size_t c = 0; c < slots.size(); ++c) {
        const TLogicalDatatype type = slots[c].Type;
        // The first match decides, so ldDate has to be tested before IsDateTimeType, which would
        // accept it too and give it the style with a time.
        styles.push_back(IsIntegerType(type)    ? "QueryInt"
                         : IsStringType(type)   ? "QueryString"
                         : type == ldDate       ? "QueryDate"
                         : IsDateTimeType(type) ? "QueryDateTime"
                         : IsNumericType(type)  ? "QueryNumeric"
                                                : "QueryString");
        // Group fields are matched by field name, not by the header shown in the sheet.
        grouped.push_back(aGroupFields && aGroupFields->IndexOf(slots[c].Column->Fieldname) >= 0);
        const auto column = static_cast<int32_t>(c);
        if (slots[c].Column->DisplayLength() > 0)
            sheet.SetColumnWidth(column, slots[c].Column->DisplayLength());
        sheet.SetString(row, column, slots[c].Header, "QueryHeader");
    }
    ++row;

    std::vector<std::string> remembered(slots.size(), kNoValue);
    for (aMDS.First(); !aMDS.Eof(); aMDS.Next(), ++row) {
        for (size_t c = 0; c < slots.size(); ++c) {
            const TSlot& slot = slots[c];
            if (slot.Field->IsNull()) continue;
            const auto column = static_cast<int32_t>(c);
            // A grouped column shows a value once and stays blank while it repeats. A new value
            // also makes the grouped columns to its right forget theirs, so they are shown again
            // under the new group: with both columns grouped, the records (A, 1), (A, 1), (B, 1)
            // give A and 1, then a blank row, then B and 1.
            if (grouped[c]) {
                const std::string text = slot.Field->AsString();
                if (text == remembered[c]) continue;
                remembered[c] = text;
                for (size_t later = c + 1; later < slots.size(); ++later)
                    remembered[later] = kNoValue;
            }
            const TLogicalDatatype type = slot.Type;
            // The lookup is tested first because its key may be numeric, while the cell has to
            // show the display text.
            if (ShowsLookup(*slot.Column))
                sheet.SetString(row, column, TextOf(aMDS, slot), styles[c]);
            else if (IsNumericType(type))
                sheet.SetNumber(row, column, slot.Field->AsFloat(), styles[c]);
            else if (IsStringType(type))
                sheet.SetString(row, column, StringReplace(slot.Field->AsString(), "\r\n", "\n"), styles[c]);
            else if (IsDateTimeType(type))
                sheet.SetDateTime(row, column, slot.Field->AsDateTime(), styles[c]);
            else
                sheet.SetString(row, column, slot.Field->AsString(), styles[c]);
        }
    }
    // The workbook's own exception type is passed on as a user error with the same message.
    try {
        book.Write();
    } catch (const EWorkbook& e) {
        RaiseUserError(e.what());
    }
}

void ExportMDSToCSV(TcMetadataset& aMDS, const TStringList* aFieldList, const TStringList* aDisplayNames,
                    const std::string& aFileName) {
    TExportScope scope(aMDS);
    const std::vector<TSlot> slots = SlotsOf(aMDS, aFieldList, aDisplayNames);
    TcExportFixedLength lines;
    lines.SetFieldSeparator(",");
    // Field numbers start at 1, slot indexes at 0. Headers are guarded whatever the column's type,
    // since they are text.
    for (size_t c = 0; c < slots.size(); ++c)
        lines.Field(static_cast<int>(c) + 1, slots[c].Header, eflAlphaNumeric, 0, eflOptional,
                    CSVValue(slots[c].Header, true));
    lines.AddLine();
    // Plain numbers are left unguarded: otherwise -5 would be written as '-5 and no longer be read
    // as a number. A numeric key shown through its lookup is text, so it is guarded.
    std::vector<bool> guarded;
    for (const TSlot& slot : slots)
        guarded.push_back(!IsNumericType(slot.Type) || ShowsLookup(*slot.Column));
    for (aMDS.First(); !aMDS.Eof(); aMDS.Next()) {
        for (size_t c = 0; c < slots.size(); ++c)
            lines.Field(static_cast<int>(c) + 1, slots[c].Header, eflAlphaNumeric, 0, eflOptional,
                        CSVValue(TextOf(aMDS, slots[c]), guarded[c]));
        lines.AddLine();
    }
    // The byte order mark lets spreadsheet programs recognise the file as UTF-8.
    SaveLines(lines.Lines(), aFileName, true);
}

void ExportMDSToFixedLength(TcMetadataset& aMDS, const TStringList* aFieldList,
                            const TStringList* aDisplayNames, const std::string& aFileName) {
    TExportScope scope(aMDS);
    const std::vector<TSlot> slots = SlotsOf(aMDS, aFieldList, aDisplayNames);
    std::vector<int> widths;
    for (const TSlot& slot : slots)
        widths.push_back(FixedLengthWidth(slot.Column->DisplayLength(), slot.Column->Length));
    TcExportFixedLength lines;
    auto add = [&](size_t aSlot, const std::string& aText) {
        // A line break inside a value would split the record over two lines. The pair "\r\n" is
        // replaced first so that it becomes one space rather than two; lone "\n" and "\r" follow.
        std::string text = StringReplace(StringReplace(aText, "\r\n", " "), "\n", " ");
        std::replace(text.begin(), text.end(), '\r', ' ');
        lines.Field(static_cast<int>(aSlot) + 1, slots[aSlot].Header, eflAlphaNumeric, widths[aSlot],
                    eflOptional, text, true);
    };
    // The header line goes through the same lambda as the data, and so gets the same column
    // widths.
    for (size_t c = 0; c < slots.size(); ++c)
        add(c, slots[c].Header);
    lines.AddLine();
    for (aMDS.First(); !aMDS.Eof(); aMDS.Next()) {
        for (size_t c = 0; c < slots.size(); ++c)
            add(c, TextOf(aMDS, slots[c]));
        lines.AddLine();
    }
    // No byte order mark here: its three bytes would shift the columns of the first line for a
    // reader that counts positions.
    SaveLines(lines.Lines(), aFileName, false);
}

} // namespace vor
