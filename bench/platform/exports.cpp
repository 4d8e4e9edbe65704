// The dataset exports of 100,000 rows (an integer key, two texts, an amount
// and a date) from a metadataset in an embedded platform database: to CSV
// and to a workbook (.xlsx), each opening the dataset afresh as an export
// from a screen does. Goals: CSV under 0.5 s, the workbook under 2 s.
//
// Peers, from the same run: a plain writer of the same rows (the query read
// straight from the database layer, each line quoted by a few lines of code
// and the file written in one piece; the workbook written cell by cell with
// libxlsxwriter itself), and the open and scroll through every row without
// writing anything, the floor of both exports.
//
// Before measuring, the outputs are checked: two CSV exports are byte for
// byte the same and equal to the plain writer's file; two workbook exports
// are byte for byte the same and read back by the workbook reader as the
// rows. A failed check fails every benchmark of the program.
#include <benchmark/benchmark.h>

#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench_session.hpp"
#include "bench_smoke.hpp"
#include "core/date_time.hpp"
#include "core/workbook.hpp"
#include "db/query.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/exports/dataset_exports.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace {

constexpr int kRows = 100000;

struct TFixture {
    TFixture() {
        vor::RegisterFirebirdSession();
        {
            auto db = Database.Connect();
            db->ExecSQL(
                "CREATE TABLE Big (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40), City VARCHAR(40), "
                "Amount NUMERIC(15, 2), OrderDate DATE)");
            db->Transaction().Commit();
            for (const char* sql : {
                     "GRANT SELECT ON Big TO Application",
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100000) DO BEGIN "
                     "INSERT INTO Big VALUES (:I, 'Customer \"' || :I || '\", Ltd', "
                     "DECODE(MOD(:I, 3), 0, 'K\xC3\xB6ln', 1, 'Delft', '=cmd'), :I * 1.25, "
                     "DATEADD(MOD(:I, 365) DAY TO DATE '2026-01-01')); I = I + 1; END END",
                     "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8001, 'BIG', 'Big')",
                     "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8041, 'B_INT', 'Int', "
                     "'INT')",
                     "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8042, "
                     "'B_STR', 'Str', "
                     "'CHR', 40)",
                     "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8043, 'B_DEC', 'Dec', "
                     "'DEC')",
                     "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8044, 'B_DAT', 'Dat', "
                     "'DAT')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8011, 8001, "
                     "1, 'ID', 'Id', 8041)",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8012, 8001, "
                     "2, 'NAME', 'Name', 8042)",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8013, 8001, "
                     "3, 'CITY', 'City', 8042)",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8014, 8001, "
                     "4, 'AMOUNT', 'Amount', 8043)",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8015, 8001, "
                     "5, 'ORDERDATE', 'Date', 8044)",
                     "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                     "'PK_BIG', "
                     "8001, 'Y', 'Y')",
                     "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                     "8011, 1)",
                 })
                db->ExecSQL(sql);
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
    }
    vor::test::PlatformDatabase Database;
    vor::test::TempFolder Folder{"vor-bench-exports"};
    std::unique_ptr<vor::TcBaseSession> Session;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

std::unique_ptr<vor::TcMetadataset> NewMetadataset() {
    vor::TcMetadatasetParts parts;
    parts.SQL = "SELECT ID, Name, City, Amount, OrderDate FROM Big";
    parts.OrderBy = "ID";
    parts.MainTableIdentifier = "Big";
    auto mds = vor::TcMetadataset::CreateIn(Fixture().Session->CT(), parts);
    mds->DefaultSQL();
    return mds;
}

const char* kSQL = "SELECT ID, Name, City, Amount, OrderDate FROM Big ORDER BY ID";

std::string ReadFile(const std::string& aFile) {
    std::ifstream in(aFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

//! The parts of a zip archive by name, "" when it cannot be read.
std::map<std::string, std::string> ZipParts(const std::string& aFile) {
    std::map<std::string, std::string> parts;
    unzFile zip = unzOpen64(aFile.c_str());
    if (!zip) return parts;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[512];
        if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        std::string& data = parts[name];
        char buffer[65536];
        for (int read; (read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;)
            data.append(buffer, static_cast<size_t>(read));
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return parts;
}

//! The document properties without their creation time (the time of writing).
std::string WithoutCreationTime(std::string aCore) {
    for (const char* element : {"dcterms:created", "dcterms:modified"}) {
        const size_t start = aCore.find(std::string("<") + element);
        const size_t end = aCore.find(std::string("</") + element + ">");
        if (start != std::string::npos && end != std::string::npos && end > start)
            aCore.erase(start, end - start);
    }
    return aCore;
}

//! The plain writer's quoting: a text that a spreadsheet would read as a
//! formula gets an apostrophe; a value with a comma, a quote or a line
//! break, or with a blank at either end, is enclosed with its quotes doubled.
void AppendCSVValue(std::string& aOut, const std::string& aValue, bool aText) {
    std::string value =
        aText && !aValue.empty() && std::strchr("=+-@\t\r", aValue[0]) ? "'" + aValue : aValue;
    if (value.find_first_of(",\n\r\"") == std::string::npos &&
        (value.empty() || (value.front() != ' ' && value.back() != ' '))) {
        aOut += value;
        return;
    }
    aOut += '"';
    for (char c : value)
        aOut += c == '"' ? std::string("\"\"") : std::string(1, c);
    aOut += '"';
}

//! The plain CSV writer of the same rows.
void PlainCSV(const std::string& aFile) {
    std::string out = "\xEF\xBB\xBFId,Name,City,Amount,Date\r\n";
    auto query = Fixture().Session->CT().ExecQry(kSQL);
    for (; !query->Eof(); query->Next()) {
        for (int f = 0; f < 5; ++f) {
            if (f > 0) out += ',';
            AppendCSVValue(out, query->Fields(f).IsNull() ? std::string() : query->Fields(f).AsString(),
                           f == 1 || f == 2);
        }
        out += "\r\n";
    }
    std::ofstream(aFile, std::ios::binary | std::ios::trunc)
        .write(out.data(), static_cast<std::streamsize>(out.size()));
}

//! The plain workbook writer: the same cells through libxlsxwriter itself.
void PlainXlsx(const std::string& aFile) {
    lxw_workbook* book = workbook_new(aFile.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Big");
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "#,##0.00");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd-mm-yyyy");
    const char* headers[] = {"Id", "Name", "City", "Amount", "Date"};
    for (lxw_col_t c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, c, headers[c], header);
    auto query = Fixture().Session->CT().ExecQry(kSQL);
    for (lxw_row_t row = 1; !query->Eof(); query->Next(), ++row) {
        worksheet_write_number(sheet, row, 0, query->Fields(0).AsInteger(), nullptr);
        worksheet_write_string(sheet, row, 1, query->Fields(1).AsString().c_str(), nullptr);
        worksheet_write_string(sheet, row, 2, query->Fields(2).AsString().c_str(), nullptr);
        worksheet_write_number(sheet, row, 3, query->Fields(3).AsFloat(), number);
        worksheet_write_number(sheet, row, 4, query->Fields(4).AsDateTime(), date);
    }
    workbook_close(book);
}

//! The checks of the outputs; empty when all hold, else what failed.
std::string CheckOutputs() {
    std::ostringstream failed;
    auto mds = NewMetadataset();
    const std::string csv1 = Fixture().Folder.File("check1.csv"), csv2 = Fixture().Folder.File("check2.csv");
    const std::string plain = Fixture().Folder.File("plain.csv");
    vor::ExportMDSToCSV(*mds, nullptr, nullptr, csv1);
    mds->Close();
    vor::ExportMDSToCSV(*mds, nullptr, nullptr, csv2);
    PlainCSV(plain);
    const std::string first = ReadFile(csv1);
    if (first != ReadFile(csv2)) failed << "two CSV exports differ; ";
    if (first != ReadFile(plain)) {
        const std::string other = ReadFile(plain);
        size_t at = 0;
        while (at < first.size() && at < other.size() && first[at] == other[at])
            ++at;
        failed << "the CSV export differs from the plain writer's at byte " << at << " ("
               << first.substr(at > 40 ? at - 40 : 0, 80) << "); ";
    }
    const std::string xlsx1 = Fixture().Folder.File("check1.xlsx"),
                      xlsx2 = Fixture().Folder.File("check2.xlsx");
    mds->Close();
    vor::ExportMDSToXls(*mds, nullptr, nullptr, xlsx1, "Big", nullptr);
    mds->Close();
    vor::ExportMDSToXls(*mds, nullptr, nullptr, xlsx2, "Big", nullptr);
    // A workbook records when it was written (docProps/core.xml); apart
    // from that two exports of the same rows are the same, part for part.
    if (ReadFile(xlsx1) != ReadFile(xlsx2)) {
        std::map<std::string, std::string> parts1 = ZipParts(xlsx1), parts2 = ZipParts(xlsx2);
        for (auto* parts : {&parts1, &parts2})
            if (parts->count("docProps/core.xml"))
                (*parts)["docProps/core.xml"] = WithoutCreationTime((*parts)["docProps/core.xml"]);
        if (parts1.empty() || parts1 != parts2)
            failed << "two workbook exports differ beyond their creation time; ";
    }
    vor::TcWorkbook book;
    book.SetFileName(xlsx1);
    book.Read();
    const vor::TcWorkbookSheet& sheet = book.Sheet(0);
    auto text = [&](int aRow, int aColumn) {
        const vor::TcWorkbookCell* cell = sheet.Cell(aRow, aColumn);
        return !cell                                              ? std::string("<none>")
               : cell->Kind == vor::TcWorkbookCell::TKind::String ? cell->Text
                                                                  : std::to_string(cell->Number);
    };
    // the title, an empty row, the headers, then rows 1..100,000 (row 100,000: 100000 % 3 = 1)
    const std::string expected[][4] = {
        {"Big", "<none>", "", ""},
        {"Id", "Name", "City", "Amount"},
        {"1.000000", "Customer \"1\", Ltd", "Delft", "1.250000"},
        {"100000.000000", "Customer \"100000\", Ltd", "Delft", "125000.000000"},
    };
    const int rows[] = {0, 2, 3, kRows + 2};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < (r == 0 ? 2 : 4); ++c)
            if (text(rows[r], c) != expected[r][c])
                failed << "workbook row " << rows[r] << " column " << c << " holds " << text(rows[r], c)
                       << "; ";
    if (sheet.Cell(kRows + 3, 0)) failed << "the workbook has more rows than the dataset; ";
    if (text(4, 2) != "=cmd") failed << "a formula-like text is no plain string cell; ";
    return failed.str();
}

//! The checks run once, before the first benchmark.
const std::string& CheckResult() {
    static const std::string result = CheckOutputs();
    return result;
}

bool Checked(benchmark::State& aState) {
    if (CheckResult().empty()) return true;
    aState.SkipWithError(CheckResult().c_str());
    return false;
}

void BM_ExportCSV(benchmark::State& aState) {
    if (!Checked(aState)) return;
    auto mds = NewMetadataset();
    const std::string file = Fixture().Folder.File("big.csv");
    for (auto _ : aState) {
        mds->Close();
        vor::ExportMDSToCSV(*mds, nullptr, nullptr, file);
    }
    aState.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(3.0));

void BM_ExportXlsx(benchmark::State& aState) {
    if (!Checked(aState)) return;
    auto mds = NewMetadataset();
    const std::string file = Fixture().Folder.File("big.xlsx");
    for (auto _ : aState) {
        mds->Close();
        vor::ExportMDSToXls(*mds, nullptr, nullptr, file, "Big", nullptr);
    }
    aState.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(3.0));

// The peers: the plain writers of the same rows.
void BM_PlainCSVWriter(benchmark::State& aState) {
    if (!Checked(aState)) return;
    const std::string file = Fixture().Folder.File("plain-run.csv");
    for (auto _ : aState)
        PlainCSV(file);
    aState.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_PlainCSVWriter)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(3.0));

void BM_PlainXlsxWriter(benchmark::State& aState) {
    if (!Checked(aState)) return;
    const std::string file = Fixture().Folder.File("plain-run.xlsx");
    for (auto _ : aState)
        PlainXlsx(file);
    aState.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_PlainXlsxWriter)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(3.0));

// The floor: the same dataset opened and read field by field, nothing written.
void BM_ScrollAndReadOnly(benchmark::State& aState) {
    auto mds = NewMetadataset();
    for (auto _ : aState) {
        mds->Close();
        mds->Open(false);
        size_t bytes = 0;
        int rows = 0;
        for (mds->First(); !mds->Eof(); mds->Next(), ++rows)
            for (const char* field : {"ID", "NAME", "CITY", "AMOUNT", "ORDERDATE"})
                bytes += mds->FieldByName(field).AsString().size();
        benchmark::DoNotOptimize(bytes);
        if (rows != kRows) aState.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ScrollAndReadOnly)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(3.0));

} // namespace

BENCHMARK_MAIN();
