// Fixed-width export lines and the identifier spelling dictionary.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/fixed_width.hpp"
#include "core/spelling_dictionary.hpp"
#include "core/streams.hpp"
#include "core/test_helpers.hpp"
#include "core/test_support.hpp"

using namespace vor;

TEST(ExportFixedLength, Fields) {
    struct Case {
        TcExportFixedLength_Datatype type;
        // Length 0 means neither padding nor limit, so "free" passes unchanged.
        int length;
        TcExportFixedLength_NullFlag flag;
        // Text is padded on the right with spaces, numbers on the left with zeros. A plus sign and
        // leading zeros are dropped first ("+042" gives "00042"), while a minus stays next to its
        // digits ("-5" gives "000-5").
        std::string text;
        const char* field;
    } cases[] = {
        {eflAlphaNumeric, 5, eflRequired, "AB", "AB   "},
        {eflAlphaNumeric, 3, eflRequired, "ABCDE", "ABC"}, // with truncation allowed below
        {eflAlphaNumeric, 4, eflOptional, "", "    "},
        {eflAlphaNumeric, 0, eflRequired, "free", "free"},
        {eflAlphaNumeric, 3, eflRequired, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // characters, not bytes
        {eflNumeric, 5, eflRequired, "42", "00042"},
        {eflNumeric, 5, eflRequired, "+042", "00042"},
        {eflNumeric, 5, eflRequired, "-5", "000-5"},
        {eflMoney, 6, eflOptional, "", "000000"},
        {eflDate, 8, eflOptional, "", "00000000"},
        {eflDate, 8, eflRequired, "20240229", "20240229"},
    };
    for (const auto& c : cases) {
        TcExportFixedLength e;
        // The last argument allows truncation, which turns "ABCDE" into "ABC"; the error test
        // leaves it out and gets an exception instead.
        e.Field(1, "F", c.type, c.length, c.flag, c.text, true);
        EXPECT_EQ(e.Line(), c.field) << c.text;
    }
    TcExportFixedLength e;
    e.Field(1, "N", eflNumeric, 5, eflRequired, int64_t{42});
    // A number in a date field is a day count and is written as year, month and day; 0 counts as
    // no date and, if optional, gives eight zeros.
    e.Field(2, "D", eflDate, 8, eflRequired, static_cast<int64_t>(EncodeDate(2024, 3, 1)));
    e.Field(3, "E", eflDate, 8, eflOptional, int64_t{0});
    e.Field(4, "A", eflAlphaNumeric, 4, eflRequired, int64_t{7});
    // The parts are "00042", "20240301", "00000000" and "7   ", with nothing between them.
    EXPECT_EQ(e.Line(), "0004220240301000000007   ");
}

TEST(ExportFixedLength, Errors) {
    TcExportFixedLength e;
    struct Case {
        std::function<void()> call;
        // The context goes between the reason and the closing stop. With none set, the space and
        // the stop remain, hence the ". ." endings.
        const char* message;
    } cases[] = {
        {[&] { e.Field(3, "AMOUNT", eflNumeric, 5, eflRequired, int64_t{123456}); },
         "Error in field AMOUNT (3): Value \"123456\" is too large for a field with length 5. ."},
        {[&] { e.Field(1, "NAME", eflAlphaNumeric, 2, eflRequired, "ABC"); },
         "Error in field NAME (1): Value \"ABC\" is too large for a field with length 2. ."},
        {[&] { e.Field(2, "QTY", eflNumeric, 5, eflRequired, "12a"); },
         "Error in field QTY (2): \"12a\" is not a valid numeric value. ."},
        {[&] { e.Field(4, "WHEN", eflDate, 8, eflRequired, "2024031"); },
         "Error in field WHEN (4): \"2024031\" is not a valid date. ."},
        {[&] { e.Field(4, "WHEN", eflDate, 6, eflOptional, ""); },
         "Error in field WHEN (4): Field length does not match the size of a date field. ."},
    };
    // Lengths are checked even without a value: an empty optional date still fails with length 6.
    for (const auto& c : cases)
        ExpectRaises<EDeveloper>(c.call, c.message);

    e.SetContext("order 17");
    ExpectRaises<EDeveloper>([&] { e.Field(5, "WHEN", eflDate, 8, eflRequired, ""); },
                             "Error in field WHEN (5): Value required. (order 17).");
    // For a required date the number 0 is as missing as an empty text.
    ExpectRaises<EDeveloper>([&] { e.Field(6, "WHEN", eflDate, 8, eflRequired, int64_t{0}); },
                             "Error in field WHEN (6): Value required. (order 17).");
}

TEST(ExportFixedLength, SeparatorLinesAndRecNo) {
    TcExportFixedLength e;
    e.SetFieldSeparator(";");
    EXPECT_EQ(e.RecNo(), 0);
    e.Field(1, "A", eflAlphaNumeric, 5, eflOptional, "");
    e.Field(2, "B", eflNumeric, 5, eflRequired, "42");
    EXPECT_EQ(e.Line(), ";42"); // no padding with a separator
    // RecNo counts the line being built as soon as it has a field. AddLine moves that line to the
    // finished ones, so the number stays 1.
    EXPECT_EQ(e.RecNo(), 1);
    e.AddLine();
    EXPECT_EQ(e.RecNo(), 1);
    e.AddLine(); // an empty line counts too
    e.Field(1, "A", eflAlphaNumeric, 5, eflOptional, "x");
    // Two finished lines, the second one empty, plus the one just begun.
    EXPECT_EQ(e.RecNo(), 3);
    EXPECT_EQ(e.Lines().Count(), 2);
    EXPECT_EQ(e.Lines()[0], ";42");
    e.Clear();
    EXPECT_EQ(e.RecNo(), 0);
    // Clear also drops the unfinished line that held "x".
    EXPECT_EQ(e.Line(), "");
}

TEST(Dictionary, ScansScripts) {
    vor::test::TempFolder dir;
    // Words in line comments, in the two-line block comment and between the DICT OFF and dict on
    // marks must not be collected. The marks are themselves comments and work in either case.
    SaveStringToFile(dir / "one.sql", "create table Customer (CustomerId integer); // Ignored\n"
                                      "select CUSTOMER.customerid from Customer;\n"
                                      "/* Hidden\n"
                                      "   Inside */\n"
                                      "// DICT OFF\n"
                                      "Secret\n"
                                      "// dict on\n"
                                      "x$1 _under\n");
    // The extension is matched without regard to case, so this file is scanned and the .txt file
    // is not.
    SaveStringToFile(dir / "two.SQL", "Customer CUSTOMER\n");
    SaveStringToFile(dir / "other.txt", "NotScanned\n");
    TcDictionary dict;
    dict.ScanSQLScripts(std::vector<std::string>{"", dir.Path()});
    std::vector<std::string> words;
    for (int i = 0; i < dict.Count(); ++i)
        words.push_back(dict.Strings(i));
    // Words are kept in upper case and sorted; the underscore comes after the letters, so _UNDER
    // is last.
    EXPECT_EQ(words, (std::vector<std::string>{"CREATE", "CUSTOMER", "CUSTOMERID", "FROM", "INTEGER",
                                               "SELECT", "TABLE", "X$1", "_UNDER"}));
    const int customer = dict.IndexOf("customer");
    // Stops here on -1, which would otherwise be used as an index below.
    ASSERT_GE(customer, 0);
    // The first spelling met is the correct one and a differing one becomes the alternative. Both
    // files have Customer before CUSTOMER, so the order in which they are read does not matter.
    EXPECT_EQ(dict.CorrectSpelling(customer), "Customer");
    EXPECT_EQ(dict.Info(customer).Alternative, "CUSTOMER");
    const int id = dict.IndexOf("CUSTOMERID");
    EXPECT_EQ(dict.CorrectSpelling(id), "CustomerId");
    EXPECT_EQ(dict.Info(id).Alternative, "customerid");
    EXPECT_EQ(dict.NrAlternatives(), 2);
    EXPECT_EQ(dict.IndexOf("Hidden"), -1);

    dict.ClearWords();
    EXPECT_EQ(dict.Count(), 0);
    // The flag fixes this spelling: the different form added next is not recorded as an
    // alternative.
    dict.AddWord("Verified", true);
    dict.DictionaryAddOccurrence("VERIFIED");
    EXPECT_EQ(dict.Info(0).Alternative, "");
    EXPECT_EQ(dict.NrAlternatives(), 0);
}
