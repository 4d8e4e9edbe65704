// src/sqlscript/output_sqlda.cpp
#include "sqlscript/output_sqlda.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "firebird/fb_charsets.hpp"
#include "firebird/fb_client.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor {

// Splits at CR LF, a lone CR or a lone LF, and keeps blank lines in between: "a\r\n\r\nb" gives
// "a", "" and "b". Empty text adds nothing.
void AddTextLines(TStringList& aList, const std::string& aText) {
    size_t start = 0;
    while (start <= aText.size()) {
        size_t end = aText.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            // After a break at the very end of the text, start equals the size and nothing is
            // left, so a closing line break adds no blank entry.
            if (start < aText.size()) {
                aList.Add(aText.substr(start));
            }
            return;
        }
        aList.Add(aText.substr(start, end - start));
        // CR LF must be stepped over as one break; stepping by 1 would find the LF again and add a
        // blank line after each line.
        start = end + (aText[end] == '\r' && end + 1 < aText.size() && aText[end + 1] == '\n' ? 2 : 1);
    }
}

// --- the store --------------------------------------------------------------------

void TcOutputSQLDA::AllocateStructure(const ib::TcIBStatement& aStatement) {
    if (!fCurrent) {
        Initialize();
    }
    // The table is reused for each statement, so the rows of the previous result end here, and
    // with them every pointer that CurrentValue handed out.
    fCurrent->Rows.clear();
    fCurrent->Columns.clear();
    for (const auto& c : aStatement.Columns()) {
        TcResultColumn column;
        column.Name = c.Name;
        switch (c.Type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            column.Kind = c.Scale == 0 ? TcResultColumnKind::rkInteger : TcResultColumnKind::rkDecimal;
            // The scale arrives as a negative power of ten and is stored as a count of decimals:
            // -2 becomes 2, and the column counts as decimal although its storage type is an
            // integer.
            column.Scale = c.Scale == 0 ? 0 : -c.Scale;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            column.Kind = TcResultColumnKind::rkDecimal;
            break;
        case SQL_TIMESTAMP:
            column.Kind = TcResultColumnKind::rkDateTime;
            break;
        case SQL_TYPE_TIME:
            column.Kind = TcResultColumnKind::rkTime;
            break;
        case SQL_TYPE_DATE:
            column.Kind = TcResultColumnKind::rkDate;
            break;
        case SQL_BLOB:
            column.Kind = TcResultColumnKind::rkBlob;
            break;
        case SQL_BOOLEAN:
        case 590:
            column.Kind = TcResultColumnKind::rkBoolean;
            break;
        default:
            column.Kind = TcResultColumnKind::rkText;
            column.Size = static_cast<int>(c.Length);
            break;
        }
        fCurrent->Columns.push_back(std::move(column));
    }
}

// Appends one row with a value per column, in column order, so that one index serves both Columns
// and Rows. AllocateStructure must have run for the same statement first, since fCurrent is used
// here without a test.
void TcOutputSQLDA::InitRecord(ib::TcIBStatement& aStatement) {
    const size_t count = aStatement.Columns().size();
    std::vector<TcResultValue> row;
    row.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        // The second argument is true for the last column only, with three columns at k = 2.
        row.push_back(aStatement.Value(k, k + 1 == count));
    }
    fCurrent->Rows.push_back(std::move(row));
}

// --- the view ------------------------------------------------------------------------

namespace {

//! Widths count characters, so that columns of UTF-8 text line up.
int TextWidth(const std::string& aText) {
    return static_cast<int>(Utf8CharacterCount(aText));
}

} // namespace

int TcDBScripter_IBView::FieldCount() const {
    const TcResultTable* table = fDB.OutputSQLDA().Current();
    return table == nullptr ? 0 : static_cast<int>(table->Columns.size());
}

// Needs a current table. Loops bounded by FieldCount() meet this, because the count is 0 without
// one. An index out of range throws from at().
std::string TcDBScripter_IBView::GetFieldName(int aIndex) const {
    return fDB.OutputSQLDA().Current()->Columns.at(static_cast<size_t>(aIndex)).Name;
}

// The first match wins when a result has several columns of the same name. An unknown name raises,
// and so does a missing table, so the lookups by name fail loudly where those by index can return
// an empty value.
int TcDBScripter_IBView::IndexOfField(const std::string& aName) const {
    const TcResultTable* table = fDB.OutputSQLDA().Current();
    if (table != nullptr) {
        for (size_t k = 0; k < table->Columns.size(); ++k) {
            if (SameText(table->Columns[k].Name, aName)) {
                return static_cast<int>(k);
            }
        }
    }
    throw Exception(Format("Field '%s' not found", {aName}));
}

// Returns null when there is no table or the position is outside the rows, which callers treat
// like a NULL value. A wrong column index on a valid row throws instead. The pointer refers into
// the stored table and is not owned by the caller.
const TcResultValue* TcDBScripter_IBView::CurrentValue(int aIndex) const {
    const TcResultTable* table = fDB.OutputSQLDA().Current();
    if (table == nullptr || fRecNo < 0 || fRecNo >= static_cast<int>(table->Rows.size())) {
        return nullptr;
    }
    return &table->Rows[static_cast<size_t>(fRecNo)].at(static_cast<size_t>(aIndex));
}

// Also true when there is no current record, so only EOF_() tells a NULL value from the end of the
// rows.
bool TcDBScripter_IBView::IsNull(int aIndex) const {
    const TcResultValue* v = CurrentValue(aIndex);
    return v == nullptr || v->Null;
}

bool TcDBScripter_IBView::IsNull(const std::string& aName) const {
    return IsNull(IndexOfField(aName));
}

// NULL, a missing record and an empty text all come back as an empty string; ask IsNull where the
// difference matters.
std::string TcDBScripter_IBView::FieldByIndex(int aIndex) const {
    const TcResultValue* v = CurrentValue(aIndex);
    return v == nullptr || v->Null ? std::string() : v->Text;
}

std::string TcDBScripter_IBView::FieldByName(const std::string& aName) const {
    return FieldByIndex(IndexOfField(aName));
}

bool TcDBScripter_IBView::EOF_() const {
    const TcResultTable* table = fDB.OutputSQLDA().Current();
    return table == nullptr || fRecNo >= static_cast<int>(table->Rows.size());
}

int TcDBScripter_IBView::RecordCount() const {
    const TcResultTable* table = fDB.OutputSQLDA().Current();
    return table == nullptr ? 0 : static_cast<int>(table->Rows.size());
}

// Stops one position past the last row: with 3 rows fRecNo reaches 3 and stays there, and Prior
// then leads back to row 2, the last one.
void TcDBScripter_IBView::Next() {
    if (!EOF_()) {
        ++fRecNo;
    }
}

void TcDBScripter_IBView::Prior() {
    if (fRecNo > 0) {
        --fRecNo;
    }
}

// Measures the whole result before anything is printed, so the cost grows with rows times columns.
// It has to run again after a new result, since the widths belong to the table they were measured
// on.
void TcDBScripter_IBView::InitFieldWidths() {
    fFieldWidths.clear();
    fFieldLeftAlign.clear();
    const TcResultTable* table = fDB.OutputSQLDA().Current();
    if (table == nullptr) {
        return;
    }
    for (const auto& column : table->Columns) {
        // The minimum of 6 is the length of "<NULL>", which GetRecordString prints for a NULL
        // value. A column "ID" starts at 6 and grows to 8 if a row holds "12345678".
        fFieldWidths.push_back(std::max<int>(6, TextWidth(column.Name)));
        fFieldLeftAlign.push_back(true);
    }
    for (const auto& row : table->Rows) {
        for (size_t k = 0; k < row.size() && k < fFieldWidths.size(); ++k) {
            // A NULL can count as 0 here because the minimum width already has room for its
            // marker.
            const int width = row[k].Null ? 0 : TextWidth(row[k].Text);
            fFieldWidths[k] = std::max(fFieldWidths[k], width);
        }
    }
    // Measuring also moves the view to the first row, so a caller in the middle of a loop would
    // lose its place.
    fRecNo = 0;
}

std::string TcDBScripter_IBView::GetRecordString() const {
    std::string line;
    const int count = FieldCount();
    for (int k = 0; k < count; ++k) {
        const std::string text = IsNull(k) ? std::string("<NULL>") : FieldByIndex(k);
        // The last value is not padded, which keeps one long text from widening every line. The
        // separating space still follows it: "7" and "abc" at width 6 give "7", six spaces, "abc"
        // and a space.
        line += k + 1 < count ? Utf8PadRight(text, FieldWidth(k)) : text;
        line += ' ';
    }
    return line;
}

// Returns two lines joined by CR LF, which AppendOutput splits again with AddTextLines. The names
// use the same widths and single spaces as the records, so InitFieldWidths must have run before.
std::string TcDBScripter_IBView::GetRecordHeader() const {
    std::string names, underline;
    const int count = FieldCount();
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            names += ' ';
            underline += ' ';
        }
        names += Utf8PadRight(GetFieldName(k), FieldWidth(k));
        underline += std::string(static_cast<size_t>(FieldWidth(k)), '=');
    }
    return names + "\r\n" + underline;
}

// Describes the field in the current row, which must come from a query that selects the RDB$
// columns named here; a missing one raises in IndexOfField.
void TcDBScripter_IBView::GetFieldInfo(std::string& aFieldName, std::string& aDataType,
                                       std::string& aAllowNull, std::string& aDomain) const {
    const int type = StrToIntDef(FieldByName("RDB$Field_Type"), 0);
    aDomain = FieldByName("RDB$Field_Source");
    const std::string length = FieldByName("RDB$Field_Length");
    aAllowNull = FieldByName("RDB$Null_Flag") == "1" ? "NN" : "";
    aFieldName = FieldByName("RDB$Field_Name");
    const std::string subType = FieldByName("RDB$Field_Sub_Type");
    const int scale = StrToIntDef(FieldByName("RDB$Field_Scale"), 0);
    // The catalogue holds the scale as a negative number. The precision shown follows from the
    // storage type, not from the declaration: a NUMERIC(5,2) kept as type 8 with scale -2 is shown
    // as "Numeric(9,2)".
    const int decimals = scale < 0 ? -scale : scale;
    switch (type) {
    case 7:
        aDataType = scale == 0 ? "Smallint" : Format("Numeric(4,%d)", {decimals});
        break;
    case 8:
        aDataType = scale == 0 ? "Integer" : Format("Numeric(9,%d)", {decimals});
        break;
    case 9:
        aDataType = "Quad";
        break;
    case 10:
        aDataType = "Float";
        break;
    case 11:
        aDataType = "Double float";
        break;
    case 12:
        aDataType = "Date";
        break;
    case 13:
        aDataType = "Time";
        break;
    case 14:
        aDataType = "Char(" + length + ")";
        break;
    case 16:
        aDataType = scale == 0 ? "Int64" : Format("Numeric(16,%d)", {decimals});
        break;
    case 27:
        aDataType = scale == 0 ? "Double" : Format("Numeric(15,%d)", {decimals});
        break;
    case 35:
        aDataType = "Timestamp";
        break;
    case 37:
        aDataType = "Varchar(" + length + ")";
        break;
    case 40:
        aDataType = "Cstring(" + length + ")";
        break;
    case 261:
        // Sub type 1 is text; any other, including a null one, is shown as "Blob".
        aDataType = subType == "1" ? "Memo" : "Blob";
        break;
    default:
        aDataType = "Unknown";
        break;
    }
}

// Writes the statement, plan, header, rows, messages and statistics in that order. An internal
// execution leaves out the statement, plan and statistics but still lists its rows and messages.
// The view ends past the last row, so it must be moved back before the records are read again.
void TcDBScripter_IBView::AppendOutput(TStringList& aStrLst) {
    First();
    InitFieldWidths();
    const bool internal = fDB.ExecuteInternal();
    if (!internal && fDB.ShowEcho() && !fDB.LastStatement().empty()) {
        AddTextLines(aStrLst, fDB.LastStatement());
    }
    if (!internal && fDB.ShowPlan() != TcDBScripter_ShowPlan::spOff && !fDB.LastPlan().empty()) {
        AddTextLines(aStrLst, fDB.LastPlan());
    }
    // An empty result gets no header, and the test has to come before the loop below, which runs
    // the view to its end.
    if (!EOF_() && fDB.ShowRecordHeader()) {
        AddTextLines(aStrLst, GetRecordHeader());
    }
    while (!EOF_()) {
        aStrLst.Add(GetRecordString());
        Next();
    }
    if (!fDB.LastOutput().empty()) {
        AddTextLines(aStrLst, fDB.LastOutput());
    }
    if (!internal && !fDB.LastStats().empty()) {
        AddTextLines(aStrLst, fDB.LastStats());
    }
}

} // namespace vor
