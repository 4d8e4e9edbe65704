// The import of workbooks as tables: reading and checking the sheets, the
// scripts of the phases and the loading of the rows.
#include <algorithm>
#include <cmath>

#include "core/exceptions.hpp"
#include "core/file_iterator.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"
#include "platform/session/base_session.hpp"
#include "transform/text_builders.hpp"
#include "transform/trafo_excel.hpp"

namespace vor {

namespace trafoexcel {

namespace {

//! The byte length of the UTF-8 sequence that starts with aLead.
size_t SequenceLength(unsigned char aLead) noexcept {
    // The high bits of the lead byte tell the length: 0xC3, which starts "é", matches the second
    // pattern and gives 2, while 0xE2, which starts the euro sign, gives 3.
    if (aLead < 0x80) return 1;
    if ((aLead & 0xE0) == 0xC0) return 2;
    if ((aLead & 0xF0) == 0xE0) return 3;
    if ((aLead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte or another invalid lead counts as one byte, so loops that advance
    // by this length keep moving.
    return 1;
}

//! Characters, not bytes: a VARCHAR length counts characters.
size_t CharacterCount(std::string_view aText) noexcept {
    // Steps from lead byte to lead byte: "Café" has five bytes, the last step covers two of them,
    // and the count is 4. A sequence cut off at the end counts once, as the step past the size
    // ends the loop.
    size_t count = 0;
    for (size_t i = 0; i < aText.size(); i += SequenceLength(static_cast<unsigned char>(aText[i])))
        ++count;
    return count;
}

bool IsAsciiLetter(char c) noexcept {
    // Plain ASCII ranges do not depend on the locale, and they refuse the bytes of multi-byte
    // characters whether char is signed or not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

//! Decimal digits with an optional sign that fit 32 bits (no hexadecimal
//! forms: the text goes to an integer column as it stands).
bool IsInt32Text(std::string_view aText) noexcept {
    size_t i = (!aText.empty() && (aText[0] == '-' || aText[0] == '+')) ? 1 : 0;
    // Refuses an empty text and a lone sign, and caps the digits at ten so that stoll cannot
    // overflow below. Leading zeros count towards the ten.
    if (i == aText.size() || aText.size() - i > 10) return false;
    for (size_t k = i; k < aText.size(); ++k)
        if (!IsAsciiDigit(aText[k])) return false;
    // Ten digits fit 64 bits, which makes the range test exact: "2147483647" passes and
    // "2147483648" does not.
    const long long value = std::stoll(std::string(aText));
    return value >= INT32_MIN && value <= INT32_MAX;
}

//! Rounds a text length up to the next multiple of 20.
int32_t RoundedLength(size_t aLength) {
    // Adding 19 before the integer division rounds up: 20 gives 39 / 20 = 1 and so 20, while 21
    // gives 40 / 20 = 2 and so 40.
    return int32_t((aLength + 19) / 20 * 20);
}

std::string Text2(int aValue) {
    // Pads months, days and times to two digits, so 7 becomes "07".
    return (aValue < 10 ? "0" : "") + std::to_string(aValue);
}

} // namespace

TcDomain::TcDomain(std::string aName) : Name(std::move(aName)), Identifier(CleanIdentifier(Name)) {}
TcColumn::TcColumn(std::string aName) : Name(std::move(aName)), Identifier(CleanIdentifier(Name)) {}
TcTable::TcTable(std::string aName) : Name(std::move(aName)), Identifier(CleanIdentifier(Name)) {
    // The list is sorted because a value's position serves as its key: InsertData stores position
    // + 1 in the lookup table and in the columns that refer to it.
    LookupData.SetSorted(true);
}

TcColumn& TcTable::CreateColumn(const std::string& aName) {
    // Columns are held by pointer, so the returned reference, and the pointers kept in UCs, stay
    // valid while the vector grows. Their order is that of the sheet, and the first one becomes
    // the primary key.
    Columns.push_back(std::make_unique<TcColumn>(aName));
    return *Columns.back();
}

// Turns a free name into an unquoted database identifier. "Order Date" becomes "ORDERDATE",
// because characters that do not fit are dropped. An empty name gives an empty identifier.
std::string CleanIdentifier(std::string_view aName) {
    std::string r;
    for (size_t i = 0; i < aName.size();) {
        const size_t length = SequenceLength(static_cast<unsigned char>(aName[i]));
        const char c = aName[i];
        // The first character is replaced rather than dropped, so "2nd" becomes "_ND" and the
        // result starts with a letter or "_". Later characters must be ASCII letters, digits or
        // "_".
        if (i == 0)
            r += (length == 1 && (IsAsciiLetter(c) || c == '_')) ? c : '_';
        else if (length == 1 && (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'))
            r += c;
        // Advances by whole sequences, so the trailing bytes of a multi-byte character are never
        // looked at on their own.
        i += length;
    }
    // At this point the text is pure ASCII, so cutting at 31 bytes cannot split a character.
    return UpperCase(r.substr(0, 31));
}

std::string CellName(int32_t aRow, int32_t aColumn) {
    std::string letters;
    // Column letters have no zero digit, hence the c - 1 in both places. Column index 26 starts as
    // 27: 26 % 26 gives 'A', 26 / 26 leaves 1, which gives another 'A', so row 0 is named "AA1".
    for (int32_t c = aColumn + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(aRow + 1);
}

// Gives the one text form of a cell that the type detection, the lookup values and the inserts all
// work from, so a value looks the same in each of them. A cell that is not there reads as empty.
std::string CellText(const TcWorkbookSheet& aSheet, int32_t aRow, int32_t aColumn) {
    const TcWorkbookCell* cell = aSheet.Cell(aRow, aColumn);
    if (cell == nullptr) return {};
    switch (cell->Kind) {
    case TcWorkbookCell::TKind::String:
    case TcWorkbookCell::TKind::Formula:
        return cell->Text;
    case TcWorkbookCell::TKind::Number:
        // Whole numbers are printed without a decimal point or exponent, so 42.0 reads "42" and
        // can pass IsInt32Text. The limit of 1e15 keeps the value well within long long; larger
        // ones go through FloatToStr.
        if (cell->Number == std::floor(cell->Number) && std::fabs(cell->Number) < 1e15)
            return std::to_string(static_cast<long long>(cell->Number));
        return FloatToStr(cell->Number);
    case TcWorkbookCell::TKind::DateTime: {
        // The date is always written, the time only when it is not midnight: "2024-03-01" or
        // "2024-03-01 08:05:00". Milliseconds are left out of the text.
        int y, m, d, h, n, s, ms;
        DecodeDate(cell->Number, y, m, d);
        DecodeTime(cell->Number, h, n, s, ms);
        std::string text = std::to_string(y) + "-" + Text2(m) + "-" + Text2(d);
        if (h != 0 || n != 0 || s != 0) text += " " + Text2(h) + ":" + Text2(n) + ":" + Text2(s);
        return text;
    }
    }
    return {};
}

} // namespace trafoexcel

using namespace trafoexcel;

namespace {

// Columns of these kinds are bound from the cell by DateCell instead of from its text.
bool IsDateKind(TLogicalDatatype aDatatype) noexcept {
    return aDatatype == ldDate || aDatatype == ldTime || aDatatype == ldTimeStamp;
}

//! Identifiers of a prepared sheet's row 2 as the database keeps them
//! unquoted: a letter or "_", then letters, digits, "_" or "$", at most 31.
bool IsIdentifierText(std::string_view aText) noexcept {
    // Unlike CleanIdentifier, which repairs a name, this only judges it: ReadFile reports an
    // identifier that does not fit instead of changing it.
    if (aText.empty() || aText.size() > 31 || !(IsAsciiLetter(aText[0]) || aText[0] == '_')) return false;
    for (const char c : aText)
        if (!IsAsciiLetter(c) && c != '_' && !(c >= '0' && c <= '9') && c != '$') return false;
    return true;
}

} // namespace

// A prepared file keeps rows 0 to 4 for the description of its columns and starts its data at
// index 5. A plain one has headings in row 0 and data from index 1. The session's language picks
// the word used for the name column of generated lookup tables.
TcTrafoExcelImport::TcTrafoExcelImport(TcTransaction& aTA, TcBaseSession& aSession,
                                       TExcelImportType aImportType, bool aIsPreparedFile,
                                       const std::vector<std::string>& aFileNames)
    : TcBaseTransformation(aTA, aSession), fFileNames(aFileNames), fIsVorlanePreparedFile(aIsPreparedFile),
      fDataStartRow(aIsPreparedFile ? 5 : 1), fImportType(aImportType), fEnglish(aSession.Language() == lEN) {
}

// For use without a session, so the metadata version and the language come in as arguments.
TcTrafoExcelImport::TcTrafoExcelImport(TcTransaction& aTA, int32_t aMetaVersion, TExcelImportType aImportType,
                                       bool aIsPreparedFile, const std::vector<std::string>& aFileNames,
                                       bool aEnglish)
    : TcBaseTransformation(aTA, aMetaVersion), fFileNames(aFileNames),
      fIsVorlanePreparedFile(aIsPreparedFile), fDataStartRow(aIsPreparedFile ? 5 : 1),
      fImportType(aImportType), fEnglish(aEnglish) {}

// Carries out one phase per call and then moves on, so the same object has to be called again for
// the next phase: fTables, fDomains and the open workbooks pass from one to the other. Each phase
// is a unit of work of its own, and the script it leaves in fScript has to be run by the caller
// before the next call.
void TcTrafoExcelImport::Execute() {
    TExcelImportFase next = fFase;
    RunUnitOfWork(
        *this, "Excel Import",
        [&] {
            switch (fFase) {
            case TExcelImportFase::eifCreateTables:
                // Starts from nothing, so that repeating this phase after a failure does not find
                // the tables of the first attempt. The tables are dropped before the workbooks,
                // because they point to sheets inside them.
                fTables.clear();
                fDomains.clear();
                fXLSFiles.clear();
                for (const std::string& fileName : fFileNames)
                    ReadFile(fileName);
                // Runs once all files are read, because a column may refer to a table in a later
                // sheet or file.
                DeriveAndCheck();
                // An import of data alone expects the tables to exist: it only drops their foreign
                // keys, so the rows can be loaded in any table order. Otherwise the script creates
                // domains and tables.
                if (fImportType == TExcelImportType::eitData) {
                    WriteDropForeignKeysScript();
                } else {
                    WriteCreateScript();
                    AddToDeveloperLog("Import Excel create tables.", fScript.Text());
                }
                next = TExcelImportFase::eifInsertData;
                break;
            case TExcelImportFase::eifInsertData:
                InsertData();
                // Foreign keys come after the rows, when the values can be checked against the
                // referenced tables.
                if (fImportType == TExcelImportType::eitStructureAndData) WriteForeignKeysScript();
                next = TExcelImportFase::eifUpdatePIM;
                break;
            case TExcelImportFase::eifUpdatePIM:
                WriteUpdatePIMScript();
                AddToDeveloperLog("Import Excel create relations and update PIM.", fScript.Text());
                next = TExcelImportFase::eifDone;
                break;
            case TExcelImportFase::eifDone:
                break;
            }
        },
        "Commit performed", nullptr);
    // Reached only when the unit of work was committed. An exception passes this line by, so the
    // next call tries the same phase again.
    fFase = next;
}

std::string TcTrafoExcelImport::Name(const std::string& aIdentifier) {
    // The reserved words are read once, on first use. They are trimmed and put in upper case, the
    // form CleanIdentifier gives an identifier, so that Find can match them.
    if (!fReservedKeywordsRead) {
        fReservedKeywords.SetSorted(true);
        std::unique_ptr<TcQuery> query = fTAS->ExecQry("SELECT Keyword FROM Orv$Keyword");
        for (; !query->Eof(); query->Next())
            fReservedKeywords.Add(UpperCase(Trim(query->Fields(0).AsString())));
        fReservedKeywordsRead = true;
    }
    int index = -1;
    // a reserved word (a column "Date" or "Key") stands quoted, which names the same object
    return fReservedKeywords.Find(aIdentifier, index) ? QuotedSqlName(aIdentifier) : SqlName(aIdentifier);
}

void TcTrafoExcelImport::ImportError(const std::string& aMessage) {
    // Logs the message before raising it, so the reason also stands in the log of the phase that
    // is rolled back. The call does not return.
    AddToLog("Error: " + aMessage);
    RaiseUserError(aMessage);
}

void TcTrafoExcelImport::CellError(const std::string& aMessage, const TcTable& aTable, int32_t aRow,
                                   int32_t aColumn) {
    // Adds the place as a user sees it in the workbook: row index 4 and column index 2 are
    // reported as cell C5.
    ImportError(Format("%s (sheet %s, cell %s)", {aMessage, aTable.Name, CellName(aRow, aColumn)}));
}

void TcTrafoExcelImport::CheckInteger(const std::string& aText, const std::string& aMessage,
                                      const TcTable& aTable, int32_t aRow, int32_t aColumn) {
    if (!IsInt32Text(aText)) CellError(aMessage, aTable, aRow, aColumn);
}

TcTable* TcTrafoExcelImport::FindTable(std::string_view aName) const {
    // Matches the name or the identifier, ignoring case, so a reference may say "Order Line" as
    // well as "ORDERLINE". The first match in reading order wins.
    for (const auto& table : fTables)
        if (SameText(table->Name, aName) || SameText(table->Identifier, aName)) return table.get();
    return nullptr;
}

TcTable& TcTrafoExcelImport::GetTable(const std::string& aName) {
    // A table may be made by a LOOKUP option before its own sheet is read, or by the sheet first.
    // Looking it up here makes both end in one entry, whose address stays the same because the
    // vector holds pointers.
    if (TcTable* table = FindTable(aName)) return *table;
    fTables.push_back(std::make_unique<TcTable>(aName));
    return *fTables.back();
}

TcDomain& TcTrafoExcelImport::GetDomain(const std::string& aName, TLogicalDatatype aDatatype,
                                        const std::string& aCreateStr) {
    // Columns that name the same domain share one entry, provided they agree on its datatype. The
    // comparison ignores case, so "Varchar(20)" from detection equals "VarChar(20)" from a
    // description.
    for (const auto& domain : fDomains)
        if (SameText(domain->Name, aName)) {
            if (!SameText(domain->CreateStr, aCreateStr))
                ImportError("Domain redeclared with different datatype");
            return *domain;
        }
    fDomains.push_back(std::make_unique<TcDomain>(aName));
    fDomains.back()->Datatype = aDatatype;
    fDomains.back()->CreateStr = aCreateStr;
    return *fDomains.back();
}

std::string TcTrafoExcelImport::DescriptionCell(const TcWorkbookSheet& aSheet, int32_t aRow,
                                                int32_t aColumn) const {
    const std::string text = CellText(aSheet, aRow, aColumn);
    // A description that starts with "." counts as not filled in, just like a blank one, and the
    // caller keeps its default.
    if (Trim(text).empty() || text[0] == '.') return {};
    return Trim(text);
}

void TcTrafoExcelImport::ReadFile(const std::string& aFileName) {
    AddToLog("Reading file: " + aFileName);
    auto workbook = std::make_unique<TcWorkbook>();
    workbook->SetFileName(aFileName);
    workbook->Read();
    // The workbook is kept as a member because each table holds a pointer to its sheet, which
    // ApplyOptions and InsertData read again later.
    fXLSFiles.push_back(std::move(workbook));
    const TcWorkbook& book = *fXLSFiles.back();
    for (int32_t s = 0; s < book.SheetCount(); ++s) {
        const TcWorkbookSheet& sheet = book.Sheet(s);
        AddToLog("   Reading table (sheet): " + sheet.Name());
        TcTable& table = GetTable(sheet.Name());
        // a second sheet of one table would give it its columns twice
        if (table.Sheet != nullptr) ImportError(Format("Table %s is read from two sheets", {table.Name}));
        table.Sheet = &sheet;
        // The first row whose first cell is empty ends the data, so rows below a gap are not read.
        // Without data MaxRow is one less than fDataStartRow, and the loops over the rows do
        // nothing.
        int32_t last = fDataStartRow;
        while (!CellText(sheet, last, 0).empty())
            ++last;
        table.MaxRow = last - 1;

        for (int32_t c = 0;; ++c) {
            const std::string heading = CellText(sheet, 0, c);
            // The first empty heading ends the columns; what stands to the right of it is ignored.
            if (heading.empty()) break;
            TcColumn& column = table.CreateColumn(heading);
            AddToLog("   Reading column: " + column.Name);
            // The default domain belongs to this one column. A name in row index 2 of a prepared
            // sheet replaces it, which lets several columns share a domain.
            std::string domainName = table.Name + " " + column.Name;
            if (fIsVorlanePreparedFile) {
                const std::string identifier = DescriptionCell(sheet, 1, c);
                if (!identifier.empty()) {
                    if (!IsIdentifierText(identifier)) CellError("Invalid identifier", table, 1, c);
                    column.Identifier = UpperCase(identifier);
                }
                const std::string name = DescriptionCell(sheet, 2, c);
                if (!name.empty()) domainName = name;
            }

            // Looks at each data cell of the column to find whether it is optional, whether it
            // holds more than integers, and how long its longest text is. One blank cell is enough
            // to make the column optional.
            bool isText = false;
            size_t longest = 0;
            for (int32_t r = fDataStartRow; r <= table.MaxRow; ++r) {
                const TcWorkbookCell* cell = sheet.Cell(r, c);
                if (cell != nullptr && cell->Kind == TcWorkbookCell::TKind::Formula)
                    CellError("A formula cannot be imported, only its value", table, r, c);
                const std::string text = CellText(sheet, r, c);
                if (Trim(text).empty()) {
                    column.Required = false;
                    continue;
                }
                // One value outside 32-bit integers turns the whole column into text, so "12.5" or
                // "3000000000" does so as well as a word.
                if (!IsInt32Text(Trim(text))) isText = true;
                // Measured without trimming, because InsertData binds the text with its outer
                // spaces.
                longest = std::max(longest, CharacterCount(text));
            }

            std::string createStr = "Integer";
            TLogicalDatatype datatype = ldInteger;
            const std::string code = fIsVorlanePreparedFile ? DescriptionCell(sheet, 3, c) : std::string();
            // A datatype code in row index 3 takes precedence over what the data looks like. The
            // detected type serves plain files and prepared columns without a code.
            if (!code.empty()) {
                std::string kind, argument;
                SplitString(code, " ", kind, argument);
                kind = UpperCase(kind);
                if (kind == "INT") {
                } else if (kind == "STR" || kind == "CHR") {
                    // The argument becomes part of the script text, so it has to be a plain
                    // integer. "STR 40" gives VarChar(40).
                    CheckInteger(argument, "Invalid datatype length", table, 3, c);
                    createStr = (kind == "STR" ? "VarChar(" : "Char(") + argument + ")";
                    datatype = kind == "STR" ? ldVarChar : ldChar;
                } else if (kind == "DAT") {
                    createStr = "Date", datatype = ldDate;
                } else if (kind == "TIM") {
                    createStr = "Time", datatype = ldTime;
                } else if (kind == "STA") {
                    createStr = "Timestamp", datatype = ldTimeStamp;
                } else if (kind == "MEM") {
                    createStr = "Blob Sub_type Text", datatype = ldMemo;
                } else if (kind == "DEC") {
                    std::string precision, scale;
                    // The argument is split once more: "DEC 10 2" gives precision 10 and scale 2,
                    // and so Decimal(10,2). A missing scale is an empty text and is refused.
                    SplitString(argument, " ", precision, scale);
                    CheckInteger(precision, "Invalid datatype length", table, 3, c);
                    CheckInteger(scale, "Invalid datatype scale", table, 3, c);
                    createStr = "Decimal(" + precision + "," + scale + ")";
                    datatype = ldDecimal;
                } else {
                    CellError("Invalid datatype", table, 3, c);
                }
            } else if (isText) {
                // For a longest value of 23 characters this gives Varchar(40).
                createStr = "Varchar(" + std::to_string(RoundedLength(longest)) + ")";
                datatype = ldVarChar;
            }
            if (fIsVorlanePreparedFile) {
                const std::string options = DescriptionCell(sheet, 4, c);
                // Must come after the datatype is known, since GEN is checked against it, and
                // after MaxRow is set, since LOOKUP reads the data rows.
                if (!options.empty()) ApplyOptions(table, column, datatype, options, c);
            }
            // A column with a reference gets no domain here. DeriveAndCheck gives it that of the
            // key it refers to, once all tables are known.
            if (column.RefTableName.empty()) column.Domain = &GetDomain(domainName, datatype, createStr);
        }
    }
}

void TcTrafoExcelImport::ApplyOptions(TcTable& aTable, TcColumn& aColumn, TLogicalDatatype aDatatype,
                                      const std::string& aOptions, int32_t aColumnIndex) {
    // Items are "/" separated; within an item a command without argument
    // may be followed by further commands ("OP FK CUSTOMER GEN", as the
    // export writes them), and the argument of FK and LOOKUP runs up to the
    // next command word.
    static const char* const kCommands[] = {"OP", "UC", "GEN", "FK", "LOOKUP"};
    const auto isCommand = [](const std::string& aWord) {
        return std::any_of(std::begin(kCommands), std::end(kCommands),
                           [&](const char* aCommand) { return SameText(aWord, aCommand); });
    };
    const TStringList items = StringToStringListTrimmed(aOptions, "/");
    // "OP FK CUSTOMER GEN" is one item with four words: OP makes the column optional, FK takes
    // CUSTOMER as its argument and stops at GEN, and GEN is then read as a command of its own.
    for (const auto& item : items) {
        const TStringList words = StringToStringListTrimmed(item.Str, " ");
        std::vector<std::string> list;
        for (const auto& word : words)
            if (!word.Str.empty()) list.push_back(word.Str);
        for (size_t w = 0; w < list.size();) {
            const std::string command = UpperCase(list[w++]);
            if (command == "OP") {
                aColumn.Required = false;
            } else if (command == "UC") {
                // Repeating UC adds the column once, since a constraint must not name a column
                // twice. The pointer stays valid because the table owns its columns through
                // pointers.
                if (std::find(aTable.UCs.begin(), aTable.UCs.end(), &aColumn) == aTable.UCs.end())
                    aTable.UCs.push_back(&aColumn);
            } else if (command == "GEN") {
                if (aDatatype != ldInteger)
                    CellError("Generator only applicable to integer columns", aTable, 4, aColumnIndex);
                // The flag belongs to the table: WriteCreateScript and InsertData apply the
                // generator to the first column.
                aTable.Generator = true;
            } else if (command == "FK" || command == "LOOKUP") {
                std::string argument;
                // Joins the words up to the next command with single spaces, so a table name of
                // several words such as "Order Line" works. A name that contains a command word
                // ends there.
                for (; w < list.size() && !isCommand(list[w]); ++w)
                    argument += (argument.empty() ? "" : " ") + list[w];
                if (command == "FK") {
                    // Without an argument the column's own identifier names the referenced table;
                    // LOOKUP below uses the column's heading. Only the name is kept, as the table
                    // may not have been read yet.
                    aColumn.RefTableName = argument.empty() ? aColumn.Identifier : argument;
                } else {
                    aColumn.RefTableName = argument.empty() ? aColumn.Name : argument;
                    // Creates the lookup table when no sheet has brought it yet. Several columns
                    // may name the same one, and their values gather in a single list.
                    TcTable& lookup = GetTable(aColumn.RefTableName);
                    lookup.IsLookup = true;
                    for (int32_t r = fDataStartRow; r <= aTable.MaxRow; ++r) {
                        const std::string text = CellText(*aTable.Sheet, r, aColumnIndex);
                        // Added untrimmed, because InsertData later searches with the same
                        // untrimmed text.
                        if (!Trim(text).empty()) lookup.LookupData.Add(text);
                    }
                }
            } else {
                CellError("Unknown command", aTable, 4, aColumnIndex);
            }
        }
    }
}

void TcTrafoExcelImport::DeriveAndCheck() {
    AddToLog("Deriving and checking information");
    // Names become pointers first, since the two passes below depend on them. A name that matches
    // no table ends the import before any script is written.
    for (const auto& table : fTables)
        for (const auto& column : table->Columns) {
            if (column->RefTableName.empty()) continue;
            column->RefTable = FindTable(column->RefTableName);
            if (column->RefTable == nullptr)
                ImportError(Format("Could not find reference to table %s from %s.%s",
                                   {column->RefTableName, table->Name, column->Name}));
        }
    for (const auto& table : fTables) {
        // A lookup table without a sheet has no columns yet and gets two, a key and a name. One
        // that was read from a sheet keeps its own.
        if (!table->IsLookup || !table->Columns.empty()) continue;
        TcColumn& id = table->CreateColumn("ID");
        fDomains.push_back(std::make_unique<TcDomain>(table->Name + " ID"));
        fDomains.back()->CreateStr = "Integer";
        fDomains.back()->Datatype = ldInteger;
        // The pointer stays valid when further domains are added, because the vector holds them
        // through unique_ptr.
        id.Domain = fDomains.back().get();
        const std::string word = fEnglish ? "Name" : "Naam";
        TcColumn& name = table->CreateColumn(word);
        // The name column is made wide enough for the longest value, counted in characters and
        // rounded up to a multiple of 20.
        size_t longest = 0;
        for (const auto& value : table->LookupData)
            longest = std::max(longest, CharacterCount(value.Str));
        fDomains.push_back(std::make_unique<TcDomain>(table->Name + " " + word));
        fDomains.back()->CreateStr = "VarChar(" + std::to_string(RoundedLength(longest)) + ")";
        fDomains.back()->Datatype = ldVarChar;
        name.Domain = fDomains.back().get();
        // The key is just a number, so the unique constraint on the name keeps a value from being
        // entered twice.
        table->UCs = {&name};
    }
    // a reference takes the domain of the referenced key, which may itself be a reference
    for (const auto& table : fTables)
        for (const auto& column : table->Columns) {
            const TcTable* target = column->RefTable;
            // Follows the chain of first columns until one has a domain. If A refers to B and B's
            // key refers to C, the first hop finds no domain on B's key and moves on to C, whose
            // key supplies it. The bound on hop ends the loop when references form a circle, and
            // the check below then reports the column.
            for (size_t hop = 0; column->Domain == nullptr && target != nullptr && hop <= fTables.size();
                 ++hop) {
                // A referenced table without columns has no key to take a domain from. Stopping
                // here leads to the error below, so later code can rely on a referenced table
                // having a first column.
                if (target->Columns.empty()) break;
                column->Domain = target->Columns.front()->Domain;
                target = target->Columns.front()->RefTable;
            }
            if (column->Domain == nullptr)
                ImportError(Format("Could not find reference to table %s from %s.%s",
                                   {column->RefTableName, table->Name, column->Name}));
        }
}

void TcTrafoExcelImport::WriteCreateScript() {
    AddToLog("Creating domains");
    fScript.Add("// Domains");
    IncIndent();
    // Domains come first in the script because the column definitions below name them.
    for (const auto& domain : fDomains) {
        AddToLog(domain->Name);
        fScript.Add(Format("CREATE DOMAIN %s AS %s;", {Name(domain->Identifier), domain->CreateStr}));
    }
    fScript.Add("");
    DecIndent();
    AddToLog("Creating tables");
    IncIndent();
    for (const auto& table : fTables) {
        AddToLogVerbose(table->Name);
        const std::string name = Name(table->Identifier);
        fScript.Add(Format("// %s", {table->Name}));
        fScript.Add(Format("CREATE TABLE %s (", {name}));
        // Each column line ends with a comma, since the primary key constraint always follows.
        // That line in turn gets a comma only when a unique constraint comes after it.
        for (const auto& column : table->Columns)
            fScript.Add(
                Format("   %-32s %-32s %s, ", {Name(column->Identifier), Name(column->Domain->Identifier),
                                               std::string(column->Required ? "NOT NULL" : "")}));
        fScript.Add("");
        const std::string key =
            table->Columns.empty() ? std::string() : Name(table->Columns.front()->Identifier);
        fScript.Add(
            Format("   CONSTRAINT %s PRIMARY KEY (%s)%s",
                   {Name("PK_" + table->Identifier), key, std::string(table->UCs.empty() ? "" : ",")}));
        // The columns marked UC go together into one constraint, so it is their combination that
        // must be unique.
        if (!table->UCs.empty()) {
            std::string names;
            for (const TcColumn* column : table->UCs)
                names += (names.empty() ? "" : ", ") + Name(column->Identifier);
            fScript.Add(Format("   CONSTRAINT %s UNIQUE (%s)", {Name("UC1_" + table->Identifier), names}));
        }
        fScript.Add(");");
        fScript.Add("");
        if (table->Generator) {
            // The "G" is put in front before cutting to 31 characters, the length limit of an
            // identifier. InsertData builds the name in the same way, so both places must stay
            // alike.
            const std::string generator = Name(("G" + table->Identifier).substr(0, 31));
            fScript.Add(Format("CREATE GENERATOR %s;", {generator}));
            // The trigger body contains semicolons, so the statement terminator is changed to "!!"
            // around it and then set back.
            fScript.Add("SET TERM !! ;");
            fScript.Add(Format("CREATE TRIGGER %s FOR %s BEFORE INSERT AS ",
                               {Name(("TG" + table->Identifier).substr(0, 31)), name}));
            // A row that brings its own key keeps it; the generator is used only when the key is
            // null. Imported rows therefore keep the keys of the sheet.
            fScript.Add(Format("   BEGIN IF (NEW.%s IS NULL) THEN NEW.%s = GEN_ID(%s, 1); END!! ",
                               {key, key, generator}));
            fScript.Add("SET TERM ; !!");
            fScript.Add("");
        }
        fScript.Add(Format("GRANT ALL ON %s TO Application;", {name}));
        fScript.Add(Format("GRANT ALL ON %s TO Development;", {name}));
        fScript.Add("");
    }
    DecIndent();
}

void TcTrafoExcelImport::WriteDropForeignKeysScript() {
    AddToLog("Droppign foreign keys");
    IncIndent();
    // Finds the keys by which an imported table refers to others, as Orv$BaseTable is the table
    // that holds the reference. One prepared query is reopened for each table.
    std::unique_ptr<TcQuery> query = fTAS->CreateQry(
        "SELECT FK.Identifier, T.Identifier TableIdentifier  FROM    Orv$ForeignKey FK    JOIN "
        "Orv$Table T ON FK.Orv$BaseTable = T.ID WHERE    T.Identifier = :Table ");
    for (const auto& table : fTables) {
        AddToLogVerbose(table->Name);
        IncQueryCounter();
        query->Close();
        query->ParamByName("Table").SetAsString(table->Identifier);
        query->Open();
        // The heading is written only for a table that has foreign keys, so the script stays empty
        // when there are none to drop.
        if (!query->Eof()) fScript.Add(Format("// %s", {table->Name}));
        for (; !query->Eof(); query->Next())
            fScript.Add(Format("ALTER TABLE %s DROP CONSTRAINT %s;",
                               {Name(table->Identifier), Name(query->Fields(0).AsString())}));
        query->Close();
    }
    DecIndent();
}

TDateTime TcTrafoExcelImport::DateCell(const TcTable& aTable, int32_t aRow, int32_t aColumn) {
    const TcWorkbookCell* cell = aTable.Sheet->Cell(aRow, aColumn);
    TDateTime value = 0;
    // Numeric cells hold the date as a number already, so it is used directly and the detour
    // through text is avoided.
    if (cell != nullptr &&
        (cell->Kind == TcWorkbookCell::TKind::Number || cell->Kind == TcWorkbookCell::TKind::DateTime))
        return cell->Number;
    // a text cell: a date or time typed as text, or the text the export writes
    if (cell != nullptr && cell->Kind == TcWorkbookCell::TKind::String &&
        (TryStrToDateTime(Trim(cell->Text), value) || TryStrToTime(Trim(cell->Text), value)))
        return value;
    CellError("Invalid date or time", aTable, aRow, aColumn);
}

void TcTrafoExcelImport::InsertData() {
    AddToLog("Inserting data into tables");
    IncIndent();
    for (const auto& table : fTables) {
        AddToLogVerbose(table->Name);
        const std::string name = Name(table->Identifier);
        IncQueryCounter();
        // Empties the table first, so loading replaces its contents. This goes through fTAM, the
        // transaction that also inserts, so a failure further on brings the old rows back.
        fTAM->ExecSQL("DELETE FROM " + name);
        std::string columns, params;
        // Builds both lists in step: two columns give "P0" and "P1" as parameters in sheet order.
        // The numbers avoid trouble with names, and Params(i) below matches column i.
        for (size_t i = 0; i < table->Columns.size(); ++i) {
            columns += (i == 0 ? "" : ", ") + Name(table->Columns[i]->Identifier);
            params += (i == 0 ? ":P" : ", :P") + std::to_string(i);
        }
        if (table->Columns.empty()) continue;
        std::unique_ptr<TcQuery> insert =
            fTAM->CreateQry(Format("INSERT INTO %s (%s) VALUES (%s)", {name, columns, params}));
        // A generated lookup table has no sheet. Its rows come from the sorted list, with position
        // + 1 as key, so the first value gets 1.
        if (table->IsLookup && table->Sheet == nullptr) {
            for (int i = 0; i < table->LookupData.Count(); ++i) {
                insert->Params(0).SetAsInteger(i + 1);
                insert->Params(1).SetAsString(table->LookupData[i]);
                IncQueryCounter();
                insert->Execute();
            }
            continue;
        }
        int64_t maximum = 0;
        for (int32_t r = fDataStartRow; r <= table->MaxRow; ++r) {
            for (size_t i = 0; i < table->Columns.size(); ++i) {
                const TcColumn& column = *table->Columns[i];
                TcQueryParam& param = insert->Params(int(i));
                const int32_t c = int32_t(i);
                const std::string text = CellText(*table->Sheet, r, c);
                if (Trim(text).empty()) {
                    // The parameters are reused from row to row, so a blank cell has to clear its
                    // parameter or the value of the row above would be written again.
                    param.Clear();
                } else if (column.RefTable != nullptr && column.RefTable->IsLookup) {
                    // The sheet holds the text of the value and the database its key. For a LOOKUP
                    // column ApplyOptions has put each filled cell into the list, so the third
                    // value in sorted order is stored as 3.
                    int index = -1;
                    column.RefTable->LookupData.Find(text, index);
                    param.SetAsString(std::to_string(index + 1));
                } else if (IsDateKind(column.Domain->Datatype)) {
                    param.SetAsDateTime(DateCell(*table, r, c));
                } else {
                    // Other values are bound as text, and the database converts them to the type
                    // of the column.
                    param.SetAsString(text);
                }
                // Remembers the highest key that was loaded. Text that is no number counts as 0
                // and so does not raise it.
                if (i == 0 && table->Generator)
                    maximum = std::max<int64_t>(maximum, StrToInt64Def(Trim(text), 0));
            }
            IncQueryCounter();
            try {
                insert->Execute();
            } catch (const Exception& e) {
                // Replaces the database's message by one that names the sheet and the row, counted
                // from 1 as in the workbook.
                RaiseUserError(Format("%s (sheet %s, row %d)", {e.Message(), table->Name, r + 1}));
            }
        }
        if (table->Generator) {
            IncQueryCounter();
            // The trigger adds 1 before it uses the value, so after keys up to 57 the next new row
            // gets 58. Without this step a new row could get a key that was just imported.
            fTAM->ExecSQL(Format("SET GENERATOR %s TO %d",
                                 {Name(("G" + table->Identifier).substr(0, 31)), (long long)maximum}));
        }
    }
    DecIndent();
}

void TcTrafoExcelImport::WriteForeignKeysScript() {
    AddToLog("Creating foreign keys");
    fScript.Add("// Foreign keys");
    IncIndent();
    // Counts on across the tables, which keeps the constraint names distinct even when two columns
    // of one table refer to the same target.
    int n = 1;
    for (const auto& table : fTables)
        for (const auto& column : table->Columns) {
            if (column->RefTable == nullptr) continue;
            const std::string tableName = Name(table->Identifier);
            const std::string columnName = Name(column->Identifier);
            const std::string refTable = Name(column->RefTable->Identifier);
            // The first column is the key of the referenced table. It exists, because
            // DeriveAndCheck raises an error for a reference to a table without columns.
            const std::string refColumn = Name(column->RefTable->Columns.front()->Identifier);
            AddToLogVerboseFmt("[%d] %s(%s) > %s(%s)", {n, tableName, columnName, refTable, refColumn});
            IncQueryCounter();
            // Looks for values without a partner in the referenced table. It runs on fTAM, where
            // InsertData wrote the rows, and so sees them before they are committed. Nulls are
            // left out, since an empty reference breaks no foreign key.
            std::unique_ptr<TcQuery> missing = fTAM->ExecQry(Format(
                "SELECT DISTINCT T1.%s FROM %s T1      LEFT OUTER JOIN %s T2 ON T1.%s = T2.%s WHERE T2.%s "
                "IS NULL AND T1.%s IS NOT NULL",
                {columnName, tableName, refTable, columnName, refColumn, refColumn, columnName}));
            const bool failed = !missing->Eof();
            if (failed) {
                fScript.Add("");
                // A failed check does not stop the import. The missing values are listed in the
                // script, and the flag tells the caller that someone has to act before the
                // constraint can be added.
                ManualInterventionRequired = true;
                fScript.Add("** manual ** // Foreign key check failed. Values missing in referenced table: ");
                for (; !missing->Eof(); missing->Next())
                    // one line a value: a line break in a value must not start a line of the script
                    fScript.Add("   " + StringReplace(StringReplace(missing->Fields(0).AsString(), "\r", " "),
                                                      "\n", " "));
            }
            // Written in both cases, so the statement is at hand once the missing values are dealt
            // with.
            fScript.Add(Format("ALTER TABLE %s ", {tableName}));
            fScript.Add(
                Format("   ADD CONSTRAINT %s FOREIGN KEY (%s) REFERENCES %s (%s);",
                       {Name(Format("FK%d_%s", {n, table->Identifier})), columnName, refTable, refColumn}));
            if (failed) fScript.Add("");
            ++n;
        }
    DecIndent();
}

void TcTrafoExcelImport::WriteUpdatePIMScript() {
    // Names come from the workbook and end up inside SQL literals, so each quote is doubled:
    // "Driver's log" becomes "Driver''s log".
    const auto quoted = [](const std::string& aText) { return DoubleChar(aText, '\''); };
    fScript.Add("// Set PIM of Domains");
    for (const auto& domain : fDomains)
        fScript.Add(
            Format("UPDATE Orv$Class SET Name = '%s', PluralName = '%s' WHERE Identifier = '%s' AND "
                   "Type_ = 'S';",
                   {quoted(domain->Name), quoted(domain->Name), quoted(UpperCase(domain->Identifier))}));
    fScript.Add("");
    // Needs the class rows of the new tables to be present, which is why ExcelImportRuns places
    // reverse engineering before this phase.
    std::unique_ptr<TcQuery> query =
        fTAM->CreateQry("SELECT ID FROM Orv$Class WHERE Identifier = :Identifier AND Type_ = 'C'");
    fScript.Add("// Set PIM of Tables and Columns");
    for (const auto& table : fTables) {
        IncQueryCounter();
        query->Close();
        query->ParamByName("Identifier").SetAsString(UpperCase(table->Identifier));
        query->Open();
        // Without its class the names of the table could not be set, so the phase fails and no
        // script for a part of the tables is passed on.
        if (query->Eof()) RaiseUserErrorFmt("Table %s does not exist in PIM", {table->Identifier});
        const int32_t id = query->Fields(0).AsInteger();
        query->Close();
        fScript.Add(Format("UPDATE Orv$Class SET Name = '%s', PluralName = '%s' WHERE ID = %d;",
                           {quoted(table->Name), quoted(table->Name), id}));
        if (table->IsLookup) fScript.Add(Format("UPDATE Orv$Class SET IsLookup = 'Y' WHERE ID = %d;", {id}));
        // Attributes are found by identifier within the class ID read above, because the same
        // column identifier may occur in several tables.
        for (const auto& column : table->Columns)
            fScript.Add(Format(
                "UPDATE Orv$Attribute SET Name = '%s', ShortName = '%s' WHERE Identifier = '%s' AND "
                "PartOf = %d;",
                {quoted(column->Name), quoted(column->Name), quoted(UpperCase(column->Identifier)), id}));
    }
    fScript.Add("");
}

int32_t CountApplicationClasses(IcTransaction& aTA) {
    std::unique_ptr<TcQuery> query = aTA.ExecQry("SELECT Count(*) Nr FROM Orv$Class WHERE IsSystem = 'N'");
    // An aggregate without grouping returns one row even for an empty table, so the field can be
    // read without testing for the end.
    return query->Fields(0).AsInteger();
}

std::vector<std::string> ExcelFilesInFolder(const std::string& aFolder) {
    std::vector<std::string> files;
    // On some systems "*.xls" matches files ending in ".xlsx" as well, so a file may be found
    // under both masks.
    for (const char* mask : {"*.xls", "*.xlsx"}) {
        TStringList names;
        ScanFolder(aFolder, mask, names, false);
        for (const auto& name : names)
            files.push_back(aFolder + "/" + name.Str);
    }
    // unique removes neighbours only, so the sort has to come first. It also gives the files a
    // fixed reading order, which decides the order of the tables.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

bool ExcelImportClearsFirst(TExcelImportType aImportType, bool aClassesExist) noexcept {
    // Clearing comes up only when the import brings the structure as well; an import of data alone
    // needs the existing classes to stay.
    return aClassesExist && aImportType == TExcelImportType::eitStructureAndData;
}

std::vector<TExcelImportRun> ExcelImportRuns(TExcelImportType aImportType) {
    using TStep = TExcelImportRun::TStep;
    // The two runs stand for the first two phases of Execute: preparing the tables, then loading
    // the rows.
    std::vector<TExcelImportRun> runs{{TStep::Import}, {TStep::Import}};
    if (aImportType == TExcelImportType::eitStructureAndData) {
        // The new tables exist in the database only, so they are read into the models before the
        // third phase looks up their classes to set the names. An import of data alone skips both
        // runs.
        runs.push_back({TStep::ReverseEngineering});
        runs.push_back({TStep::Import});
    }
    // Closes both sequences, after the names have been set where the structure was imported. That
    // gives five runs with structure and three for data alone.
    runs.push_back({TStep::ForwardEngineering, true, false});
    return runs;
}

} // namespace vor
