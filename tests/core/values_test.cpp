// Variant conversions, Format, date-time encoding and formatting.
#include <gtest/gtest.h>

#include <cmath>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/variant.hpp"

using namespace vor;

// Checks how a Variant turns one kind of value into another, how Format fills in its specifiers,
// and how dates and times map to a day count and to text. The tests share no state, so their order
// does not matter. Values go in through a Variant or an Encode function and come out as text,
// numbers or date parts, which are compared with fixed results. Bad input must raise EVariantError
// from a Variant and EConvertError from Format and the date functions, while the Try functions
// return false.
TEST(Variant, ConversionsBetweenKinds) {
    EXPECT_EQ(Variant(42).AsString(), "42");
    EXPECT_EQ(Variant("  17 ").AsInteger(), 17);
    // A leading $ marks hexadecimal: 1 * 16 + 15 = 31.
    EXPECT_EQ(Variant("$1F").AsInteger(), 31);
    EXPECT_EQ(Variant(int64_t(1) << 40).AsString(), "1099511627776");
    EXPECT_EQ(Variant(2.5).AsString(), "2.5");
    // The sum is held as slightly more than 0.3, so the text must be rounded to fewer digits than
    // a double can show.
    EXPECT_EQ(Variant(0.1 + 0.2).AsString(), "0.3");
    EXPECT_EQ(Variant(1e20).AsString(), "1E20");
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    // Currency is a whole number of ten-thousandths: 125000 / 10000 = 12.5. The next line goes the
    // other way and rounds 123456.78 to 123457.
    EXPECT_EQ(Variant::FromCurrency(125000).AsString(), "12.5");
    EXPECT_EQ(Variant("12.345678").AsCurrency(), 123457);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2); // ties to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    // An unset Variant reads as 0, while Null raises on the same call in the next test.
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant::Null().AsString(), "");
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_EQ(Variant::FromDateTime(EncodeDate(2024, 2, 29)).AsString(), "29-02-2024");
    EXPECT_DOUBLE_EQ(Variant("29-02-2024 13:30:00").AsDateTime(), EncodeDateTime(2024, 2, 29, 13, 30, 0, 0));
}

TEST(Variant, FailedConversionsRaise) {
    try {
        Variant("abc").AsInteger();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Integer)");
    }
    EXPECT_THROW(Variant::Null().AsInteger(), EVariantError);
    // Above the 32-bit limit of 2147483647, so it must raise and not wrap.
    EXPECT_THROW(Variant("3000000000").AsInteger(), EVariantError);
    EXPECT_EQ(Variant("3000000000").AsInt64(), 3000000000LL);
}

TEST(Variant, CompareAcrossKinds) {
    EXPECT_EQ(Variant(3).Compare(Variant(3.0)), 0);
    EXPECT_LT(Variant::Null().Compare(Variant(0)), 0);
    EXPECT_GT(Variant("b").Compare(Variant("a")), 0);
    // Equal in value but not in kind: Compare would give 0 here, Identical also looks at the type.
    EXPECT_FALSE(Variant(3).Identical(Variant(int64_t(3))));
}

TEST(Format, SpecifiersOfTheSystemTexts) {
    // An explicit index also moves the running one: in "%1:s %0:s %s" the last %s follows index 0
    // and so takes argument 1, giving "b a b". A * takes its precision from the arguments, so {5,
    // 42} prints 42 in five digits.
    struct Case {
        const char* format;
        std::vector<Variant> args;
        const char* expected;
    } cases[] = {
        {"%s and %d", {"a", 5}, "a and 5"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3d", {7}, "007"},
        {"%.*d", {5, 42}, "00042"},
        {"%x %X", {255, 255}, "FF FF"},
        {"%.4x", {10}, "000A"},
        {"%f", {2.0}, "2.00"},
        {"%.2f", {3.14159}, "3.14"},
        {"%.0f", {2.5}, "2"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g", {0.5}, "0.5"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"100%%", {}, "100%"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%d", {-12}, "-12"},
        {"%s", {12}, "12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(Format, InvalidFormatsRaise) {
    EXPECT_THROW(Format("%d", std::vector<Variant>{}), EConvertError); // missing argument
    EXPECT_THROW(Format("%z", {1}), EConvertError);
    EXPECT_THROW(Format("trailing %", {1}), EConvertError);
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%f", {"text"}), EConvertError);
    try {
        Format("%d", {2.5});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
    }
}

TEST(DateTime, EncodeDecodeRoundTrip) {
    // Day 0 of the count; 1 January 1900 is two days later, and earlier dates are negative.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_DOUBLE_EQ(EncodeDate(1, 1, 1), -693593);
    for (int y : {1, 1600, 1899, 1900, 2000, 2024, 9999})
        for (int m : {1, 2, 12}) {
            // The last day of the month puts leap years to the test: 29 February in 1600, 2000 and
            // 2024, but 28 in 1900.
            int d = DaysInMonth(y, m), yy, mm, dd;
            DecodeDate(EncodeDate(y, m, d), yy, mm, dd);
            EXPECT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
        }
    int h, n, s, z;
    DecodeTime(EncodeDateTime(2020, 5, 6, 23, 59, 58, 999), h, n, s, z);
    // Packs the parts into one number so that a single check covers them: 23, 59, 58 and 999 give
    // 235958999.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 235958999);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 12, 1)), 1); // a Sunday
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(DateTime, FormatAndParse) {
    TDateTime t = EncodeDateTime(2021, 3, 4, 15, 7, 9, 45);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t), "2021-03-04 15:07:09.045");
    // The slash comes out as the date separator "-", and mm means minutes when it follows the
    // hours.
    EXPECT_EQ(FormatDateTime("d/m/yy h:mm", t), "4-3-21 15:07");
    EXPECT_EQ(FormatDateTime("hh:nn am/pm", t), "03:07 pm");
    EXPECT_EQ(FormatDateTime("dddd d mmmm", t), "donderdag 4 maart");
    EXPECT_EQ(FormatDateTime("'week' yyyy", t), "week 2021");
    EXPECT_EQ(DateTimeToStr(t), "04-03-2021 15:07:09");
    TDateTime p;
    ASSERT_TRUE(TryStrToDateTime("2021-03-04 15:07:09", p));
    // 1e-9 day is about 0.09 milliseconds, so an error of one millisecond would still fail.
    EXPECT_NEAR(p, EncodeDateTime(2021, 3, 4, 15, 7, 9, 0), 1e-9);
    ASSERT_TRUE(TryStrToDate("4-3-21", p));
    EXPECT_DOUBLE_EQ(p, EncodeDate(2021, 3, 4));
    EXPECT_FALSE(TryStrToDate("31-02-2021", p));
    EXPECT_FALSE(TryStrToDateTime("yesterday", p));
    EXPECT_THROW(StrToDate("x"), EConvertError);
    // Before year 1 the parts decode as zero; formatting must not read past the name tables.
    EXPECT_EQ(FormatDateTime("dd-mm-yyyy mmm mmmm", -700000.0), "00-00-0000  ");
}
