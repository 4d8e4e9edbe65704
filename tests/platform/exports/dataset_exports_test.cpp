// The exports of the demo customers to CSV, a workbook and fixed-width
// lines, each read back: the CSV by Python's csv module, the workbook by the
// core's workbook reader, the fixed-width lines by their columns' widths.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/workbook.hpp"
#include "exports_fixture.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/exports/dataset_exports.hpp"

namespace vor::test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

//! The rows of a CSV file as Python's csv module reads them.
TRows ReadCSV(const std::string& aFile) {
    // Both paths stand between single quotes, so a folder name with blanks stays one shell
    // argument; neither path may hold a single quote itself.
    const std::string command =
        std::string("python3 '") + VOR_EXPORTS_TEST_DIR + "/read_csv.py' '" + aFile + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string text;
    char buffer[4096];
    // The count from fread is passed on to append, since a block is rarely full and has no
    // terminating zero; 0 means the output has ended.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    // pclose waits for the script and gives its exit status. The check does not stop the function,
    // so a failed script shows its command here and the caller still gets the rows read so far.
    EXPECT_EQ(pclose(pipe), 0) << command;
    // The last row is the one being filled. 0x1F ends a field, 0x1E ends a field and its row, so
    // commas, quotes and line breaks inside a field are plain text here. For example a, 0x1F, b,
    // 0x1E gives the row {a, b} and a new empty row.
    TRows rows(1);
    std::string field;
    for (char c : text) {
        if (c == '\x1f') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\x1e') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    // Each row end has opened one more row, so the last one is a leftover. Without any output the
    // starting row is dropped and the result is empty.
    rows.pop_back();
    return rows;
}

TStringList List(std::initializer_list<const char*> aItems) {
    TStringList list;
    for (const char* item : aItems)
        list.Add(item);
    return list;
}

// Gives the text of a thrown std::exception. The fixed text for no exception makes a comparison
// fail readably when the action unexpectedly succeeds.
std::string MessageOf(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. In
// "Z\xC3\xBCrich" the byte C3 counts and BC does not, so 7 bytes give 6 characters.
size_t CharCount(const std::string& aText) {
    size_t n = 0;
    for (unsigned char c : aText)
        n += (c & 0xC0) != 0x80;
    return n;
}

class DatasetExportsTest : public ExportsFixture {};

TEST_F(DatasetExportsTest, CustomersInCSVReadBackByPythonsCsvModule) {
    TempFolder folder("vor-csv");
    auto customers = Customers();
    // The columns follow this list and not the SELECT, which has ID first; STATUS is not listed
    // and so is not written.
    const TStringList fields = List({"NAME", "ID", "CITY"});
    // Header names go with the fields by position. The first holds a comma, so the header needs
    // quoting too; the empty second and the absent third leave ID and CITY with their own names,
    // Id and City.
    const TStringList names = List({"Customer, name", ""});
    ExportMDSToCSV(*customers, &fields, &names, folder.File("customers.csv"));
    EXPECT_TRUE(customers->Eof()) << "the dataset is left after its last record";

    const TRows rows = ReadCSV(folder.File("customers.csv"));
    // The fixture adds two of these customers to the demo data. The check must stop the test,
    // because the rows are indexed up to 302 below.
    ASSERT_EQ(rows.size(), 303u) << "a header and 302 customers";
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Customer, name", "Id", "City"}));
    // The header is row 0 and the customers are sorted by ID, so a row's index is also its
    // customer's ID.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Customer 001", "1", "Utrecht"}));
    EXPECT_EQ(rows[301], (std::vector<std::string>{kTrickyName, "301", " Z\xC3\xBCrich "}));
    // a text that would be a formula gets an apostrophe; the number does not
    EXPECT_EQ(rows[302], (std::vector<std::string>{std::string("'") + kFormulaName, "302", "'+31 10"}));
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 3u);
}

TEST_F(DatasetExportsTest, CSVValuesAreQuotedWhereTheyMustBe) {
    // Guard asks for the apostrophe before a text that would be a formula: "-5" becomes '-5 with
    // it and stays -5 without. The apostrophe alone brings no quotes, while a comma, a line break,
    // an outer blank or a double quote does, and inner double quotes are doubled.
    const struct {
        const char* Value;
        bool Guard;
        const char* Written;
    } kCases[] = {
        {"plain", true, "plain"},
        {"a,b", true, "\"a,b\""},
        {"line\nbreak", true, "\"line\nbreak\""},
        {" leading", true, "\" leading\""},
        {"trailing ", true, "\"trailing \""},
        {"say \"hi\"", true, "\"say \"\"hi\"\"\""},
        {"=1+1", true, "'=1+1"},
        {"@SUM(A1)", true, "'@SUM(A1)"},
        {"-5", true, "'-5"},
        {"-5", false, "-5"},
        {"", true, ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CSVValue(c.Value, c.Guard), c.Written) << c.Value;
}

TEST_F(DatasetExportsTest, CustomersInAWorkbookReadBackByTheWorkbookReader) {
    TempFolder folder("vor-xlsx");
    auto customers = Customers();
    // Without a field list the columns come in the order of the SELECT, under their own names. The
    // last null pointer means no grouping.
    ExportMDSToXls(*customers, nullptr, nullptr, folder.File("customers.xlsx"), "All customers", nullptr);

    TcWorkbook book;
    book.SetFileName(folder.File("customers.xlsx"));
    book.Read();
    ASSERT_EQ(book.SheetCount(), 1);
    const TcWorkbookSheet& sheet = book.Sheet(0);
    EXPECT_EQ(sheet.Name(), "Customer");
    // Cell gives a null pointer where the sheet has no cell; the marker text keeps that apart from
    // a cell with an empty text.
    auto text = [&](int aRow, int aColumn) {
        const TcWorkbookCell* cell = sheet.Cell(aRow, aColumn);
        return cell ? cell->Text : std::string("<none>");
    };
    // the title, an empty row, the column headers, then the records
    EXPECT_EQ(text(0, 0), "All customers");
    EXPECT_EQ(sheet.Cell(1, 0), nullptr);
    EXPECT_EQ(text(2, 0), "Id");
    EXPECT_EQ(text(2, 1), "Name");
    // Three rows precede the records, so customer n stands on row n + 2: customer 1 on row 3,
    // customer 301 on row 303, customer 302 on row 304. Row 305 is the first one past the data.
    const TcWorkbookCell* id = sheet.Cell(3, 0);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->Kind, TcWorkbookCell::TKind::Number);
    EXPECT_EQ(id->Number, 1);
    EXPECT_EQ(text(3, 1), "Customer 001");
    EXPECT_EQ(text(303, 1), kTrickyName);
    EXPECT_EQ(text(303, 2), " Z\xC3\xBCrich ");
    const TcWorkbookCell* formula = sheet.Cell(304, 1);
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->Kind, TcWorkbookCell::TKind::String) << "a text is never a formula";
    EXPECT_EQ(formula->Text, kFormulaName);
    EXPECT_EQ(sheet.Cell(305, 0), nullptr);
}

TEST_F(DatasetExportsTest, AnOrdersLookupIsWrittenAsItsDisplayTextAndGroupsRepeatNoEqualValue) {
    TempFolder folder("vor-xlsx");
    // Sorting by customer first puts equal values on adjacent rows, which the grouping check below
    // relies on.
    auto orders =
        Dataset("Orders", "SELECT ID, Customer, Amount, OrderDate FROM Orders ORDER BY Customer, ID");
    const TStringList fields = List({"CUSTOMER", "ID", "ORDERDATE"});
    const TStringList groups = List({"CUSTOMER"});
    // With an empty title there is no title row and no empty row, so the headers are on row 0 and
    // the records start on row 1.
    ExportMDSToXls(*orders, &fields, nullptr, folder.File("orders.xlsx"), "", &groups);
    TcWorkbook book;
    book.SetFileName(folder.File("orders.xlsx"));
    book.Read();
    const TcWorkbookSheet& sheet = book.Sheet(0);
    // customer 1 has one order, customer 2 two, customer 3 three
    auto shown = [&](int aRow) {
        // A missing cell and an empty one both count as empty here, so the test accepts either
        // form for a repeated group value.
        const TcWorkbookCell* cell = sheet.Cell(aRow, 0);
        return cell ? cell->Text : std::string();
    };
    EXPECT_EQ(shown(1), "Customer 001");
    EXPECT_EQ(shown(2), "Customer 002");
    EXPECT_EQ(shown(3), "");
    EXPECT_EQ(shown(4), "Customer 003");
    EXPECT_EQ(shown(5), "");
    const TcWorkbookCell* date = sheet.Cell(1, 2);
    ASSERT_NE(date, nullptr);
    EXPECT_NE(date->Kind, TcWorkbookCell::TKind::String) << "a date stays a date";
    EXPECT_DOUBLE_EQ(date->Number, EncodeDate(2026, 1, 3));
}

TEST_F(DatasetExportsTest, CustomersInFixedWidthLinesOfTheColumnsWidths) {
    TempFolder folder("vor-fixed");
    auto customers = Customers();
    const TStringList fields = List({"ID", "NAME", "CITY", "STATUS"});
    ExportMDSToFixedLength(*customers, &fields, nullptr, folder.File("customers.txt"));
    // The widths are worked out from the column definitions in the order of the field list, so
    // widths[i] belongs to field i.
    std::vector<int> widths;
    for (const char* name : {"ID", "NAME", "CITY", "STATUS"}) {
        const TcColumnInfo* column = customers->FindColumnByFieldName(name);
        widths.push_back(FixedLengthWidth(column->DisplayLength(), column->Length));
    }
    EXPECT_EQ(widths[1], 40) << "the name's display length";
    const std::string text = ReadTextFile(folder.File("customers.txt"));
    std::vector<std::string> lines;
    // Each line must end in CR LF, and text after the last pair would be left out. The break
    // inside the tricky name is a bare LF, so it would not split a line here; its replacement is
    // checked further down.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 303u);
    size_t width = 0;
    for (int w : widths)
        width += static_cast<size_t>(w);
    // The width is in characters, not bytes: the line of customer 301 holds non-ASCII letters and
    // so has more bytes than characters.
    for (const std::string& line : lines)
        EXPECT_EQ(CharCount(line), width) << line;
    auto field = [&](const std::string& aLine, size_t aIndex) {
        size_t start = 0;
        for (size_t i = 0; i < aIndex; ++i)
            start += static_cast<size_t>(widths[i]);
        // the lines of these fields are ASCII up to the name, so bytes count as characters there
        return aLine.substr(start, static_cast<size_t>(widths[aIndex]));
    };
    // A value is aligned left and filled up with blanks to its column's width.
    EXPECT_EQ(field(lines[1], 0), std::string("1") + std::string(static_cast<size_t>(widths[0] - 1), ' '));
    // the line break inside the name became a blank, quotes and commas stand as they are
    std::string name = kTrickyName;
    name.replace(name.find('\n'), 1, " ");
    // The name has 29 characters in 32 bytes and fits the width of 40, so it must appear uncut;
    // size() gives the bytes that substr needs.
    EXPECT_EQ(lines[301].substr(static_cast<size_t>(widths[0]), name.size()), name);
    // No apostrophe is put before the formula text in this format, unlike in the CSV.
    EXPECT_EQ(field(lines[302], 1).substr(0, std::string(kFormulaName).size()), kFormulaName);
}

TEST_F(DatasetExportsTest, AnUnknownFieldOrAnUnwritableFileIsAClearError) {
    TempFolder folder("vor-bad");
    auto customers = Customers();
    // NAME exists, so the message must pick out the one field that does not.
    const TStringList nope = List({"NAME", "NOPE"});
    EXPECT_EQ(MessageOf([&] { ExportMDSToCSV(*customers, &nope, nullptr, folder.File("x.csv")); }),
              "Field NOPE not found.");
    // The parent folders do not exist and the exports are expected not to create them.
    const std::string nowhere = folder.File("no/such/folder/x");
    // rfind with position 0 tests only the start of the message, so whatever follows the file name
    // is left open.
    EXPECT_EQ(MessageOf([&] {
                  ExportMDSToCSV(*customers, nullptr, nullptr, nowhere + ".csv");
              }).rfind("Cannot write " + nowhere + ".csv", 0),
              0u);
    EXPECT_EQ(MessageOf([&] {
                  ExportMDSToXls(*customers, nullptr, nullptr, nowhere + ".xlsx", "", nullptr);
              }).rfind("Cannot write " + nowhere + ".xlsx", 0),
              0u);
    EXPECT_EQ(MessageOf([&] {
                  ExportMDSToFixedLength(*customers, nullptr, nullptr, nowhere + ".txt");
              }).rfind("Cannot write " + nowhere + ".txt", 0),
              0u);
}

} // namespace
} // namespace vor::test
