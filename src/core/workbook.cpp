/*
 * Loads a spreadsheet file into sheets of cells and writes such sheets out again. `Read` looks at
 * the first bytes and hands over to `ReadXlsx`, which unzips the XML parts and walks them with
 * expat, or to `ReadXls`, which asks freexl for each cell; both fill the sheets through the same
 * setters. `Write` goes the other way through libxlsxwriter. Cells are addressed by 0-based row
 * and column, dates are day serials, and a cell names its format, which is looked up in the
 * workbook's table of formats.
 */
#include "core/workbook.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <freexl.h>
#include <functional>
#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include "core/format.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

// ---------------------------------------------------------------- dates

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, so January and February belong to the year before and a
    // leap day comes last, where it shifts no other month.
    y -= m <= 2;
    // Splits the years into blocks of 400, after which the calendar repeats. Subtracting 399
    // rounds negative years down: year -1 falls in block -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year counted from 1 March as 0. The month term gives 0 for March and 31 for
    // April, following the uneven month lengths without a table.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifts the count so that 1970-01-01 is day 0: there the block is 4, the year in it 369 and
    // the day 306, which makes 584388 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// The day with serial 0, so 1900-01-01 has serial 2. Serials read from files and serials made here
// must share this origin.
const int64_t kSerialEpoch = DaysFromCivil(1899, 12, 30);

//! "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as a date serial.
double SerialOfText(const char* aText) {
    // The count that `sscanf` returns tells the forms apart. A date alone fills three fields and
    // leaves the time at zero; a time alone stops at the first "-" with one field and is read
    // again by the second pattern. "12:30:00" gives 45000 / 86400, about 0.5208, and a text of
    // neither form gives 0.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    if (std::sscanf(aText, "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s) >= 3)
        return WorkbookDateSerial(y, mo, d, h, mi, s);
    if (std::sscanf(aText, "%d:%d:%lf", &h, &mi, &s) >= 2) return (h * 3600 + mi * 60 + s) / 86400.0;
    return 0;
}

// ---------------------------------------------------------------- zip parts

class TZipReader {
public:
    // Throwing here means the destructor never runs, so `unzClose` does not see a null handle.
    // Copying is disabled because two readers would close the same handle.
    explicit TZipReader(const std::string& aFileName) : fFile(unzOpen64(aFileName.c_str())) {
        if (!fFile)
            throw EWorkbook::CreateFmt("Cannot read %s (not a spreadsheet file).", {aFileName.c_str()});
    }
    ~TZipReader() { unzClose(fFile); }
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    //! The part's bytes; false when the archive has no such part.
    bool Read(const std::string& aName, std::string& aData) {
        // Locating a part makes it the archive's current file, which the following calls work on.
        // The name is matched case-sensitively.
        if (unzLocateFile(fFile, aName.c_str(), 1) != UNZ_OK) return false;
        if (unzOpenCurrentFile(fFile) != UNZ_OK) return false;
        aData.clear();
        char lBuffer[65536];
        int lRead;
        while ((lRead = unzReadCurrentFile(fFile, lBuffer, sizeof lBuffer)) > 0)
            aData.append(lBuffer, size_t(lRead));
        unzCloseCurrentFile(fFile);
        // The loop ends with 0 at the end of the part and with a negative code on an error, so a
        // part that breaks off counts as not read even though `aData` already holds some bytes.
        return lRead == 0;
    }

private:
    unzFile fFile;
};

//! Streams one XML part to element and text callbacks; element names lose
//! their namespace prefix.
class TXmlWalker {
public:
    using TAttrs = const char**;
    // Each callback may be left unset. The attributes and the text belong to the parser and are
    // valid during the call only; the text has no terminating zero and one text may arrive in
    // several pieces, so a receiver has to append.
    std::function<void(const char* aName, TAttrs aAttrs)> OnStart;
    std::function<void(const char* aName)> OnEnd;
    std::function<void(const char* aText, int aLength)> OnText;

    void Parse(const std::string& aData, const std::string& aPart) {
        XML_Parser lParser = XML_ParserCreate(nullptr);
        // Expat takes plain C functions, so the lambdas capture nothing and get the walker back
        // through the user data pointer.
        XML_SetUserData(lParser, this);
        XML_SetElementHandler(
            lParser,
            [](void* aSelf, const XML_Char* aName, const XML_Char** aAttrs) {
                auto* lSelf = static_cast<TXmlWalker*>(aSelf);
                if (lSelf->OnStart) lSelf->OnStart(LocalName(aName), aAttrs);
            },
            [](void* aSelf, const XML_Char* aName) {
                auto* lSelf = static_cast<TXmlWalker*>(aSelf);
                if (lSelf->OnEnd) lSelf->OnEnd(LocalName(aName));
            });
        XML_SetCharacterDataHandler(lParser, [](void* aSelf, const XML_Char* aText, int aLength) {
            auto* lSelf = static_cast<TXmlWalker*>(aSelf);
            if (lSelf->OnText) lSelf->OnText(aText, aLength);
        });
        const bool lOK = XML_Parse(lParser, aData.data(), int(aData.size()), 1) == XML_STATUS_OK;
        // The error is fetched before the parser is freed, because the code is read from it.
        const std::string lError = lOK ? "" : XML_ErrorString(XML_GetErrorCode(lParser));
        XML_ParserFree(lParser);
        if (!lOK) throw EWorkbook::CreateFmt("The part %s is damaged (%s).", {aPart.c_str(), lError.c_str()});
    }

    // Expat passes names and values in turn, ended by a null pointer, hence the step of two.
    // Prefixes are ignored, so "r:id" is found as "id".
    static const char* Attr(TAttrs aAttrs, const char* aName) {
        for (int i = 0; aAttrs[i]; i += 2)
            if (std::strcmp(LocalName(aAttrs[i]), aName) == 0) return aAttrs[i + 1];
        return nullptr;
    }

private:
    static const char* LocalName(const char* aName) {
        const char* lColon = std::strrchr(aName, ':');
        return lColon ? lColon + 1 : aName;
    }
};

//! "B12" as 0-based row and column.
bool ParseCellReference(const char* aRef, int32_t& aRow, int32_t& aColumn) {
    // Reads the letters as a base-26 number whose digits run from 1 to 26: "AB12" gives 1 * 26 + 2
    // = 28, so column 27 and row 11. Lower-case letters and "$" signs are refused.
    int32_t lColumn = 0;
    const char* p = aRef;
    for (; *p >= 'A' && *p <= 'Z'; ++p)
        lColumn = lColumn * 26 + (*p - 'A' + 1);
    if (p == aRef || *p < '0' || *p > '9') return false;
    aColumn = lColumn - 1;
    aRow = int32_t(std::strtol(p, nullptr, 10)) - 1;
    return aRow >= 0;
}

//! Whether a number format shows dates or times: the built-in date formats,
//! or a code with date or time letters outside quotes and brackets.
bool IsDateFormat(int aId, const std::string& aCode) {
    // A built-in format is known by its number and may come without a code, so the number is
    // tested first. Skipping brackets keeps the "d" in "[Red]0.00" from making it a date, while
    // "[h]:mm" still counts through its "m".
    if ((aId >= 14 && aId <= 22) || (aId >= 45 && aId <= 47)) return true;
    bool lQuoted = false, lBracket = false;
    for (char c : aCode) {
        if (c == '"')
            lQuoted = !lQuoted;
        else if (!lQuoted && c == '[')
            lBracket = true;
        else if (!lQuoted && c == ']')
            lBracket = false;
        else if (!lQuoted && !lBracket && std::strchr("dmyhsDMYHS", c))
            return true;
    }
    return false;
}

// Turns a relation's target into a name inside the archive, where names have no leading slash:
// "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and "/xl/styles.xml" becomes
// "xl/styles.xml".
std::string PartPath(const std::string& aTarget) {
    if (!aTarget.empty() && aTarget[0] == '/') return aTarget.substr(1);
    return "xl/" + aTarget;
}

} // namespace

// Days since the serial origin plus the time as a part of a day: noon on 1900-01-01 is 2.5. The
// month must be 1 to 12; the day is just added, so 32 January comes out as 1 February.
double WorkbookDateSerial(int aYear, int aMonth, int aDay, int aHour, int aMinute, double aSecond) {
    const double lDays = double(DaysFromCivil(aYear, unsigned(aMonth), unsigned(aDay)) - kSerialEpoch);
    return lDays + (aHour * 3600 + aMinute * 60 + aSecond) / 86400.0;
}

// ---------------------------------------------------------------- sheets

void TcWorkbookSheet::SetString(int32_t aRow, int32_t aColumn, const std::string& aText,
                                const std::string& aFormat) {
    // Replaces whatever the position held, format included, as the other setters do.
    fCells[{aRow, aColumn}] = TcWorkbookCell{TcWorkbookCell::TKind::String, aText, 0, aFormat};
}

void TcWorkbookSheet::SetNumber(int32_t aRow, int32_t aColumn, double aNumber, const std::string& aFormat) {
    fCells[{aRow, aColumn}] = TcWorkbookCell{TcWorkbookCell::TKind::Number, "", aNumber, aFormat};
}

void TcWorkbookSheet::SetDateTime(int32_t aRow, int32_t aColumn, double aDateTime,
                                  const std::string& aFormat) {
    fCells[{aRow, aColumn}] = TcWorkbookCell{TcWorkbookCell::TKind::DateTime, "", aDateTime, aFormat};
}

void TcWorkbookSheet::SetFormula(int32_t aRow, int32_t aColumn, const std::string& aFormula,
                                 const std::string& aFormat) {
    // The formula is kept without its leading "=", which `Write` puts in front.
    fCells[{aRow, aColumn}] = TcWorkbookCell{TcWorkbookCell::TKind::Formula, aFormula, 0, aFormat};
}

const TcWorkbookCell* TcWorkbookSheet::Cell(int32_t aRow, int32_t aColumn) const {
    auto lAt = fCells.find({aRow, aColumn});
    return lAt == fCells.end() ? nullptr : &lAt->second;
}

// An estimate in characters, not a measurement with the font. Texts count bytes, so a letter of
// several bytes counts more than once; dates and formulas get a fixed width because their shown
// text is not known here.
double TcWorkbookSheet::TextWidth(const TcWorkbookCell& aCell) const {
    switch (aCell.Kind) {
    case TcWorkbookCell::TKind::String:
        return double(aCell.Text.size());
    case TcWorkbookCell::TKind::Number:
        return double(FloatToStr(aCell.Number).size()) + 2;
    case TcWorkbookCell::TKind::DateTime:
        return 19;
    case TcWorkbookCell::TKind::Formula:
        return 10;
    }
    return 8;
}

void TcWorkbookSheet::AutoSizeColumns(int32_t aFirst, int32_t aLast) {
    std::map<int32_t, double> lWidest;
    // Collects the widest cell of each column in the range. A column without cells gets no entry
    // and keeps the width it had.
    for (const auto& [lAt, lCell] : fCells)
        if (lAt.second >= aFirst && lAt.second <= aLast)
            lWidest[lAt.second] = std::max(lWidest[lAt.second], TextWidth(lCell));
    // Replaces the earlier width, so a column can also become narrower. A widest number of
    // "1234.5" gives 6 + 2 + 1 = 9.
    for (const auto& [lColumn, lWidth] : lWidest)
        fColumnWidths[lColumn] = std::min(255.0, lWidth + 1);
}

void TcWorkbookSheet::AutoSizeCell(int32_t aRow, int32_t aColumn) {
    // Unlike `AutoSizeColumns` this only widens: the present width stays when it is already
    // larger. A position without a cell changes nothing.
    if (const TcWorkbookCell* lCell = Cell(aRow, aColumn))
        fColumnWidths[aColumn] = std::min(255.0, std::max(fColumnWidths[aColumn], TextWidth(*lCell) + 1));
}

// ---------------------------------------------------------------- workbook

TcWorkbook::TcWorkbook() = default;
TcWorkbook::~TcWorkbook() = default;
TcWorkbook::TcWorkbook(TcWorkbook&&) noexcept = default;
TcWorkbook& TcWorkbook::operator=(TcWorkbook&&) noexcept = default;

// Gives the first match by `SameText`, or -1 when no sheet has the name.
int32_t TcWorkbook::IndexOfSheet(const std::string& aName) const {
    for (size_t i = 0; i < fSheets.size(); ++i)
        if (SameText(fSheets[i]->Name(), aName)) return int32_t(i);
    return -1;
}

// The name is not checked against the sheets already there. Each sheet is its own heap object, so
// the returned reference stays valid when more sheets are added.
TcWorkbookSheet& TcWorkbook::AddSheet(const std::string& aName) {
    fSheets.push_back(std::make_unique<TcWorkbookSheet>(aName));
    return *fSheets.back();
}

// Looks up a format by its content, so that `ReadXlsx` can reuse one instead of adding another. An
// empty result means none, just as an empty format name in a cell means no format.
std::string TcWorkbook::FindFormat(const TcCellFormat& aFormat) const {
    for (const auto& [lName, lFormat] : fFormats)
        if (lFormat == aFormat) return lName;
    return "";
}

// A format under the same name is replaced, which changes the look of cells that already refer to
// it.
void TcWorkbook::AddFormat(const std::string& aName, const TcCellFormat& aFormat) {
    fFormats[aName] = aFormat;
}

const TcCellFormat* TcWorkbook::NamedFormat(const std::string& aName) const {
    auto lAt = fFormats.find(aName);
    return lAt == fFormats.end() ? nullptr : &lAt->second;
}

// The content decides the reader, not the file's extension. The file is closed again before the
// reader opens it by name.
void TcWorkbook::Read() {
    std::FILE* lFile = std::fopen(fFileName.c_str(), "rb");
    if (!lFile) throw EWorkbook::CreateFmt("Cannot read %s (%s).", {fFileName.c_str(), std::strerror(errno)});
    unsigned char lMagic[4] = {};
    const size_t lRead = std::fread(lMagic, 1, 4, lFile);
    std::fclose(lFile);
    // Cleared only once the file could be opened, so a missing file leaves the sheets as they
    // were. A failure further on does not bring them back. Formats stay in place in either case.
    fSheets.clear();
    if (lRead == 4 && lMagic[0] == 'P' && lMagic[1] == 'K')
        ReadXlsx();
    else if (lRead == 4 && lMagic[0] == 0xD0 && lMagic[1] == 0xCF && lMagic[2] == 0x11 && lMagic[3] == 0xE0)
        ReadXls();
    else
        throw EWorkbook::CreateFmt("Cannot read %s (not a spreadsheet file).", {fFileName.c_str()});
    // After a successful read there is at least one sheet, even if the file listed none.
    if (fSheets.empty()) AddSheet("Sheet 1");
}

// The parts are read in order of need: the sheet list, where the sheets are, then shared texts and
// styles, since cells refer to both by index. Only the workbook part is required; without the
// others the related data stays empty.
void TcWorkbook::ReadXlsx() {
    TZipReader lZip(fFileName);
    std::string lData;
    // The sheets in workbook order, and where their parts are.
    std::vector<std::pair<std::string, std::string>> lSheets; // name, relation id
    std::map<std::string, std::string> lTargets;
    if (!lZip.Read("xl/workbook.xml", lData))
        throw EWorkbook::CreateFmt("Cannot read %s (no workbook part).", {fFileName.c_str()});
    {
        TXmlWalker lWalker;
        lWalker.OnStart = [&](const char* aName, TXmlWalker::TAttrs aAttrs) {
            if (std::strcmp(aName, "sheet") != 0) return;
            const char* lName = TXmlWalker::Attr(aAttrs, "name");
            // A sheet element also carries "sheetId", but the relation is named by "r:id", which
            // `Attr` finds under its local name.
            const char* lId = TXmlWalker::Attr(aAttrs, "id");
            lSheets.emplace_back(lName ? lName : "", lId ? lId : "");
        };
        lWalker.Parse(lData, "xl/workbook.xml");
    }
    if (lZip.Read("xl/_rels/workbook.xml.rels", lData)) {
        TXmlWalker lWalker;
        lWalker.OnStart = [&](const char* aName, TXmlWalker::TAttrs aAttrs) {
            if (std::strcmp(aName, "Relationship") != 0) return;
            const char* lId = TXmlWalker::Attr(aAttrs, "Id");
            const char* lTarget = TXmlWalker::Attr(aAttrs, "Target");
            if (lId && lTarget) lTargets[lId] = PartPath(lTarget);
        };
        lWalker.Parse(lData, "xl/_rels/workbook.xml.rels");
    }
    std::vector<std::string> lStrings;
    if (lZip.Read("xl/sharedStrings.xml", lData)) {
        TXmlWalker lWalker;
        bool lInText = false, lInPhonetic = false;
        lWalker.OnStart = [&](const char* aName, TXmlWalker::TAttrs) {
            // Each "si" adds one entry, even when it stays empty, because cells refer to the texts
            // by position. Several "t" elements in one "si" are runs of the same text and are
            // joined.
            if (std::strcmp(aName, "si") == 0)
                lStrings.emplace_back();
            else if (std::strcmp(aName, "rPh") == 0)
                lInPhonetic = true;
            else if (std::strcmp(aName, "t") == 0)
                lInText = !lInPhonetic;
        };
        lWalker.OnEnd = [&](const char* aName) {
            if (std::strcmp(aName, "t") == 0)
                lInText = false;
            else if (std::strcmp(aName, "rPh") == 0)
                lInPhonetic = false;
        };
        lWalker.OnText = [&](const char* aText, int aLength) {
            if (lInText && !lStrings.empty()) lStrings.back().append(aText, size_t(aLength));
        };
        lWalker.Parse(lData, "xl/sharedStrings.xml");
    }
    // The number format of each cell style, to tell dates from numbers.
    std::vector<std::pair<int, std::string>> lStyles; // number format id, code
    if (lZip.Read("xl/styles.xml", lData)) {
        std::map<int, std::string> lCodes;
        bool lInCellXfs = false;
        TXmlWalker lWalker;
        lWalker.OnStart = [&](const char* aName, TXmlWalker::TAttrs aAttrs) {
            if (std::strcmp(aName, "numFmt") == 0) {
                const char* lId = TXmlWalker::Attr(aAttrs, "numFmtId");
                const char* lCode = TXmlWalker::Attr(aAttrs, "formatCode");
                if (lId && lCode) lCodes[std::atoi(lId)] = lCode;
            } else if (std::strcmp(aName, "cellXfs") == 0) {
                lInCellXfs = true;
            } else if (lInCellXfs && std::strcmp(aName, "xf") == 0) {
                const char* lId = TXmlWalker::Attr(aAttrs, "numFmtId");
                const int lNumFmt = lId ? std::atoi(lId) : 0;
                // Number formats that the file does not define keep their id with an empty code,
                // and the id is enough for `IsDateFormat` to know the built-in dates.
                lStyles.emplace_back(lNumFmt, lCodes.count(lNumFmt) ? lCodes[lNumFmt] : "");
            }
        };
        lWalker.OnEnd = [&](const char* aName) {
            if (std::strcmp(aName, "cellXfs") == 0) lInCellXfs = false;
        };
        lWalker.Parse(lData, "xl/styles.xml");
    }
    // A read cell keeps its number format through a format of its own name.
    auto lFormatOfStyle = [&](int aStyle) -> std::string {
        // Gives no format for a missing or unknown style index and for a number format without a
        // code.
        if (aStyle < 0 || size_t(aStyle) >= lStyles.size() || lStyles[size_t(aStyle)].second.empty())
            return "";
        TcCellFormat lFormat;
        lFormat.NumberFormat = lStyles[size_t(aStyle)].second;
        // The comparison covers the whole format, so cells with the same code share one entry:
        // "0.00" is stored once as "Read 0.00".
        std::string lName = FindFormat(lFormat);
        if (lName.empty()) {
            lName = "Read " + lFormat.NumberFormat;
            AddFormat(lName, lFormat);
        }
        return lName;
    };

    for (const auto& [lSheetName, lId] : lSheets) {
        // Added before its part is looked up, so a sheet whose part cannot be read still appears,
        // empty, in its place.
        TcWorkbookSheet& lSheet = AddSheet(lSheetName);
        auto lTarget = lTargets.find(lId);
        if (lTarget == lTargets.end() || !lZip.Read(lTarget->second, lData)) continue;
        // The position lasts from one element to the next because the file may leave out cell and
        // row references; -1 makes the first step land on 0.
        int32_t lRow = -1, lColumn = -1, lStyle = -1;
        std::string lType, lValue, lFormula, lInline;
        enum class TIn { None, Value, Formula, Inline } lIn = TIn::None;
        bool lInInlineString = false;
        TXmlWalker lWalker;
        lWalker.OnStart = [&](const char* aName, TXmlWalker::TAttrs aAttrs) {
            if (std::strcmp(aName, "row") == 0) {
                const char* lR = TXmlWalker::Attr(aAttrs, "r");
                // Files count rows from 1. A row without a number follows the one before it.
                lRow = lR ? int32_t(std::atoi(lR)) - 1 : lRow + 1;
                lColumn = -1;
            } else if (std::strcmp(aName, "c") == 0) {
                const char* lR = TXmlWalker::Attr(aAttrs, "r");
                int32_t lCellRow = lRow;
                // A cell without a usable reference goes to the next column. After one at "C5",
                // column 2, it lands in column 3 of the same row.
                if (!lR || !ParseCellReference(lR, lCellRow, lColumn)) ++lColumn;
                lRow = lCellRow;
                const char* lT = TXmlWalker::Attr(aAttrs, "t");
                const char* lS = TXmlWalker::Attr(aAttrs, "s");
                lType = lT ? lT : "n";
                lStyle = lS ? std::atoi(lS) : -1;
                // Emptied for each cell, or one without a value of its own would take over the
                // value before it.
                lValue.clear();
                lFormula.clear();
                lInline.clear();
            } else if (std::strcmp(aName, "v") == 0) {
                lIn = TIn::Value;
            } else if (std::strcmp(aName, "f") == 0) {
                lIn = TIn::Formula;
            } else if (std::strcmp(aName, "is") == 0) {
                lInInlineString = true;
            } else if (lInInlineString && std::strcmp(aName, "t") == 0) {
                lIn = TIn::Inline;
            }
        };
        lWalker.OnText = [&](const char* aText, int aLength) {
            if (lIn == TIn::Value)
                lValue.append(aText, size_t(aLength));
            else if (lIn == TIn::Formula)
                lFormula.append(aText, size_t(aLength));
            else if (lIn == TIn::Inline)
                lInline.append(aText, size_t(aLength));
        };
        lWalker.OnEnd = [&](const char* aName) {
            if (std::strcmp(aName, "v") == 0 || std::strcmp(aName, "f") == 0 ||
                std::strcmp(aName, "t") == 0) {
                lIn = TIn::None;
                return;
            }
            if (std::strcmp(aName, "is") == 0) {
                lInInlineString = false;
                return;
            }
            // A cell is stored when its element ends, since value, formula and inline text come as
            // children. One without a valid position is dropped.
            if (std::strcmp(aName, "c") != 0 || lRow < 0 || lColumn < 0) return;
            const std::string lFormat = lFormatOfStyle(lStyle);
            // The formula goes first, and the result stored beside it is not kept. An empty
            // formula element leaves `lFormula` empty, so such a cell is stored by its value.
            if (!lFormula.empty()) {
                lSheet.SetFormula(lRow, lColumn, lFormula, lFormat);
            } else if (lType == "s") {
                // For this type the value is an index into the shared texts; one beyond the list
                // gives an empty text.
                const size_t lIndex = size_t(std::strtoul(lValue.c_str(), nullptr, 10));
                lSheet.SetString(lRow, lColumn, lIndex < lStrings.size() ? lStrings[lIndex] : "", lFormat);
            } else if (lType == "inlineStr") {
                lSheet.SetString(lRow, lColumn, lInline, lFormat);
            } else if (lType == "str" || lType == "e") {
                lSheet.SetString(lRow, lColumn, lValue, lFormat);
            } else if (!lValue.empty()) {
                const double lNumber = std::strtod(lValue.c_str(), nullptr);
                // The file holds dates as plain numbers, so the style's number format is what
                // makes a date. The serial is taken over as it stands.
                const bool lDate =
                    lStyle >= 0 && size_t(lStyle) < lStyles.size() &&
                    IsDateFormat(lStyles[size_t(lStyle)].first, lStyles[size_t(lStyle)].second);
                if (lDate)
                    lSheet.SetDateTime(lRow, lColumn, lNumber, lFormat);
                else
                    lSheet.SetNumber(lRow, lColumn, lNumber, lFormat);
            }
        };
        lWalker.Parse(lData, lTarget->second);
    }
}

void TcWorkbook::ReadXls() {
    const void* lHandle = nullptr;
    if (freexl_open(fFileName.c_str(), &lHandle) != FREEXL_OK)
        throw EWorkbook::CreateFmt("Cannot read %s (not a readable .xls file).", {fFileName.c_str()});
    // Closes the handle on each way out of the method, also when a setter throws.
    struct TClose {
        const void* Handle;
        ~TClose() { freexl_close(Handle); }
    } lClose{lHandle};
    // Stays 0 if freexl cannot tell the count; then no sheet is added here and `Read` supplies
    // one.
    unsigned int lCount = 0;
    freexl_get_info(lHandle, FREEXL_BIFF_SHEET_COUNT, &lCount);
    for (unsigned short i = 0; i < lCount; ++i) {
        const char* lName = nullptr;
        freexl_get_worksheet_name(lHandle, i, &lName);
        TcWorkbookSheet& lSheet = AddSheet(lName ? lName : "Sheet " + std::to_string(i + 1));
        // The dimensions and cell calls below work on the active sheet, so it has to be selected
        // first. A sheet that fails here stays in the workbook, empty.
        if (freexl_select_active_worksheet(lHandle, i) != FREEXL_OK) continue;
        unsigned int lRows = 0;
        unsigned short lColumns = 0;
        if (freexl_worksheet_dimensions(lHandle, &lRows, &lColumns) != FREEXL_OK) continue;
        for (unsigned int r = 0; r < lRows; ++r)
            for (unsigned short c = 0; c < lColumns; ++c) {
                FreeXL_CellValue lCell;
                if (freexl_get_cell_value(lHandle, r, c, &lCell) != FREEXL_OK) continue;
                switch (lCell.type) {
                case FREEXL_CELL_INT:
                    lSheet.SetNumber(int32_t(r), c, lCell.value.int_value, "");
                    break;
                case FREEXL_CELL_DOUBLE:
                    lSheet.SetNumber(int32_t(r), c, lCell.value.double_value, "");
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    lSheet.SetString(int32_t(r), c, lCell.value.text_value, "");
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    // freexl hands dates and times over as text, which is turned into a serial so
                    // that these cells match the ones from .xlsx files.
                    lSheet.SetDateTime(int32_t(r), c, SerialOfText(lCell.value.text_value), "");
                    break;
                // Empty cells and other kinds leave no entry.
                default:
                    break;
                }
            }
    }
}

// Builds the whole book in libxlsxwriter's memory; the file itself is completed by
// `workbook_close`.
void TcWorkbook::Write() const {
    lxw_workbook* lBook = workbook_new(fFileName.c_str());
    if (!lBook)
        throw EWorkbook::CreateFmt("Cannot write %s (%s).", {fFileName.c_str(), "the file cannot be made"});
    // One library format per name, made at its first use and shared by the cells after it. The
    // book owns these formats and frees them when it is closed.
    std::map<std::string, lxw_format*> lFormats;
    auto lFormatOf = [&](const std::string& aName) -> lxw_format* {
        if (aName.empty()) return nullptr;
        auto lAt = lFormats.find(aName);
        if (lAt != lFormats.end()) return lAt->second;
        const TcCellFormat* lDef = NamedFormat(aName);
        // An unknown name is remembered as null too, and the cell is written with the default
        // look.
        if (!lDef) return lFormats[aName] = nullptr;
        lxw_format* lFormat = workbook_add_format(lBook);
        format_set_font_name(lFormat, lDef->FontName.c_str());
        format_set_font_size(lFormat, lDef->FontSize);
        if (lDef->Bold) format_set_bold(lFormat);
        if (lDef->BottomBorder) format_set_bottom(lFormat, LXW_BORDER_THIN);
        if (!lDef->NumberFormat.empty()) format_set_num_format(lFormat, lDef->NumberFormat.c_str());
        format_set_align(lFormat, LXW_ALIGN_VERTICAL_CENTER);
        return lFormats[aName] = lFormat;
    };
    // The first error is kept here instead of being thrown at once, because `workbook_close` must
    // still run to release the book.
    std::string lError;
    for (const auto& lSheetPtr : fSheets) {
        const TcWorkbookSheet& lSheet = *lSheetPtr;
        lxw_worksheet* lWorksheet = workbook_add_worksheet(lBook, lSheet.Name().c_str());
        if (!lWorksheet) {
            lError = "the sheet name " + lSheet.Name() + " is not allowed";
            break;
        }
        // Zero means that no height was set, and the library's default stays.
        if (lSheet.DefaultRowHeight() > 0)
            worksheet_set_default_row(lWorksheet, lSheet.DefaultRowHeight(), LXW_FALSE);
        for (const auto& [lColumn, lWidth] : lSheet.ColumnWidths())
            worksheet_set_column(lWorksheet, lxw_col_t(lColumn), lxw_col_t(lColumn), lWidth, nullptr);
        for (const auto& [lAt, lCell] : lSheet.Cells()) {
            const auto lRow = lxw_row_t(lAt.first);
            const auto lCol = lxw_col_t(lAt.second);
            lxw_format* lFormat = lFormatOf(lCell.Format);
            switch (lCell.Kind) {
            case TcWorkbookCell::TKind::String:
                worksheet_write_string(lWorksheet, lRow, lCol, lCell.Text.c_str(), lFormat);
                break;
            case TcWorkbookCell::TKind::Number:
            // A date is written as its serial; the cell's number format is what shows it as a
            // date.
            case TcWorkbookCell::TKind::DateTime:
                worksheet_write_number(lWorksheet, lRow, lCol, lCell.Number, lFormat);
                break;
            case TcWorkbookCell::TKind::Formula:
                worksheet_write_formula(lWorksheet, lRow, lCol, ("=" + lCell.Text).c_str(), lFormat);
                break;
            }
        }
    }
    // Runs after a refused sheet name as well. Its own error is reported only when there was none
    // before, so the message gives the first cause.
    const lxw_error lResult = workbook_close(lBook);
    if (lError.empty() && lResult != LXW_NO_ERROR) lError = lxw_strerror(lResult);
    if (!lError.empty())
        throw EWorkbook::CreateFmt("Cannot write %s (%s).", {fFileName.c_str(), lError.c_str()});
}

} // namespace vor
