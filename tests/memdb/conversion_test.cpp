// Type conversions between the catalogue, logical, field and memory types.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "memdb/datatype_conversion.hpp"

namespace vor {
namespace {

// Checks the conversions that lead from the catalogue's numeric type codes to logical types, and
// from these to SQL text, field types, display defaults and three-letter codes. Field types are
// also converted directly to memory database types. Each test compares fixed inputs with expected
// results and needs no database or shared state. Input that has no conversion must raise EInternal
// instead of yielding a default.
TEST(Conversion, CatalogueToLogicalAndSql) {
    struct Case {
        // These five are the catalogue's values and the input; the remaining members are expected
        // results. An output of -1 means that the type carries no length or scale.
        int Code, Length, Scale, Precision, SubType;
        TLogicalDatatype Datatype;
        int OutLength, OutScale;
        const char* Sql;
    };
    // The code alone does not settle the type. Code 8 with scale -2 and precision 9 becomes a
    // decimal (9, 2), with the sign of the scale turned, but with scale 0 an integer. Code 27
    // drops its scale of -2, and for code 261 the sub-type chooses between memo and blob.
    const Case cases[] = {
        {8, 4, -2, 9, 0, ldDecimal, 9, 2, "Numeric(9, 2)"},
        {8, 4, 0, 0, 0, ldInteger, -1, -1, "Integer"},
        {7, 2, 0, 0, 0, ldSmallInt, -1, -1, "SmallInt"},
        {7, 2, -1, 4, 0, ldDecimal, 4, 1, "Numeric(4, 1)"},
        {16, 8, -4, 18, 0, ldDecimal, 18, 4, "Numeric(18, 4)"},
        {16, 8, 0, 0, 0, ldDecimal, 18, 0, "Numeric(18, 0)"}, // BIGINT keeps its 64 bits
        {10, 4, 0, 0, 0, ldFloat, -1, -1, "Float"},
        {27, 8, -2, 0, 0, ldDouble, -1, -1, "Double Precision"},
        {12, 4, 0, 0, 0, ldDate, -1, -1, "Date"},
        {13, 4, 0, 0, 0, ldTime, -1, -1, "Time"},
        {35, 8, 0, 0, 0, ldTimeStamp, -1, -1, "TimeStamp"},
        {14, 10, 0, 0, 0, ldChar, 10, -1, "Char(10)"},
        {37, 80, 0, 0, 0, ldVarChar, 80, -1, "Varchar(80)"},
        {261, 8, 0, 0, 1, ldMemo, -1, -1, "BLOB SUB_TYPE Text"},
        {261, 8, 0, 0, 0, ldBlob, -1, -1, "BLOB SUB_TYPE 0"},
        {23, 1, 0, 0, 0, ldLogical, -1, -1, "Boolean"}, // Firebird 3 BOOLEAN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        const TLogicalType type =
            ConvertIBDatatypeToLogicalDatatype(c.Code, c.Length, c.Scale, c.Precision, c.SubType);
        EXPECT_EQ(type.Datatype, c.Datatype);
        EXPECT_EQ(type.Length, c.OutLength);
        EXPECT_EQ(type.Scale, c.OutScale);
        // Feeds the result of the first conversion into the second, so each row checks the whole
        // path from catalogue code to SQL.
        EXPECT_EQ(ConvertLogicalDatatypeToSQLStr(type.Datatype, type.Length, type.Scale), c.Sql);
    }
}

TEST(Conversion, CatalogueErrors) {
    // Returns the error's text, or "no error", which contains none of the messages searched for
    // below. An exception of another type is not caught and fails the test.
    auto messageOf = [](int aCode, int aScale) {
        try {
            ConvertIBDatatypeToLogicalDatatype(aCode, 8, aScale, 0, 0);
        } catch (const EInternal& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_NE(messageOf(9, 0).find("Unsupported IB datatype, code 9."), std::string::npos);
    EXPECT_NE(messageOf(11, 0).find("Unsupported IB datatype, code 11."), std::string::npos);
    // The sign of the scale matters: code 27 was accepted with -2 in the table above and is
    // refused with +2.
    EXPECT_NE(messageOf(27, 2).find("Unsupported IB datatype, code 27."), std::string::npos);
    // A code the conversion does not know is reported as undefined, unlike the unsupported ones
    // above.
    EXPECT_NE(messageOf(40, 0).find("Undefined IB datatype, code 40."), std::string::npos);
    EXPECT_THROW(ConvertLogicalDatatypeToSQLStr(static_cast<TLogicalDatatype>(99), 0, 0), EInternal);
}

TEST(Conversion, FieldTypes) {
    EXPECT_EQ(ConvertTFieldDataTypeToLogicalDataType(ftGraphic), ldBlob);
    EXPECT_EQ(ConvertTFieldDataTypeToMemDBDataType(ftGraphic), mdtUnknown); // left out of the memory database
    // The mapping is not symmetric: ftBCD becomes ldFloat here, while ldDecimal below becomes
    // ftBCD. Going to a logical type and back can therefore change the field type.
    EXPECT_EQ(ConvertTFieldDataTypeToLogicalDataType(ftBCD), ldFloat);
    EXPECT_EQ(ConvertTFieldDataTypeToMemDBDataType(ftBCD), mdtDecimal);
    EXPECT_EQ(ConvertTFieldDataTypeToLogicalDataType(ftCurrency), ldDecimal);
    EXPECT_EQ(LogicalDataTypeToTFieldType(ldDecimal), ftBCD);
    EXPECT_EQ(ConvertTFieldDataTypeToLogicalDataType(ftWideString), ldVarChar);
    EXPECT_EQ(ConvertTFieldDataTypeToMemDBDataType(ftFixedChar), mdtChar);
    EXPECT_EQ(ConvertTFieldDataTypeToMemDBDataType(ftWideMemo), mdtMemo);
    EXPECT_EQ(ConvertTFieldDataTypeToMemDBDataType(ftDate), mdtDateTime);
    // 64-bit integers and booleans fit the memory database without loss
    EXPECT_EQ(ConvertTFieldDataTypeToLogicalDataType(ftLargeint), ldDecimal);
    // A decimal is needed because a double holds whole numbers exactly only up to 2^53.
    EXPECT_EQ(ConvertTFieldDataTypeToMemDBDataType(ftLargeint), mdtDecimal);
    EXPECT_EQ(ConvertTFieldDataTypeToMemDBDataType(ftBoolean), mdtNumeric);
    EXPECT_EQ(LogicalDataTypeToTFieldType(ldLogical), ftBoolean);
    EXPECT_THROW(ConvertTFieldDataTypeToLogicalDataType(ftBytes), EInternal);
    // Every value from 0 up to the count must have a field type, so a logical type added without
    // one fails here.
    for (int t = 0; t < cLogicalDatatypeCount; ++t)
        EXPECT_NO_THROW(LogicalDataTypeToTFieldType(static_cast<TLogicalDatatype>(t)));
}

TEST(Conversion, DisplayDefaults) {
    // Length counts all digits: 10 - 2 = 8 stand before the point, grouped in threes, and 2 after
    // it.
    EXPECT_EQ(DefaultDisplayFormat(ldDecimal, 10, 2), "##,###,##0.00");
    // Here 3 - 2 = 1 digit is left before the point, so no grouping appears.
    EXPECT_EQ(DefaultDisplayFormat(ldDecimal, 3, 2), "0.00");
    EXPECT_EQ(DefaultDisplayFormat(ldFloat, 4, 0), "#,##0");
    EXPECT_EQ(DefaultDisplayFormat(ldInteger, 10, 0), "");
    EXPECT_EQ(DefaultEditFormat(ldInteger, -1, -1), "[[-]#*[#]]");
    // Length 4 with scale 2 gives two optional digits before the separator and up to two after it.
    // With scale 0, as in the next line, the fraction group is left out.
    EXPECT_EQ(DefaultEditFormat(ldDecimal, 4, 2), "[-][#][#][{;.,;,}#[#]]");
    EXPECT_EQ(DefaultEditFormat(ldDouble, 3, 0), "[-][#][#][#]");
    EXPECT_EQ(DefaultEditFormat(ldVarChar, 10, -1), "");
    struct Case {
        TLogicalDatatype Datatype;
        int Length, Scale, Expected;
    };
    // Text widths go in steps instead of following the length: a varchar of 100 gets 35 and one of
    // 61 gets 30, while a char of 10 keeps 10 and one of 2 is widened to 4. The time stamp's 19 is
    // the date's 10, one separator and the time's 8.
    for (const Case& c : {Case{ldSmallInt, -1, -1, 4},
                          {ldInteger, -1, -1, 12},
                          {ldDecimal, 18, 4, 25},
                          {ldDecimal, 4, 2, 12},
                          {ldVarChar, 100, -1, 35},
                          {ldVarChar, 61, -1, 30},
                          {ldChar, 41, -1, 25},
                          {ldChar, 26, -1, 20},
                          {ldChar, 10, -1, 10},
                          {ldChar, 2, -1, 4},
                          {ldMemo, -1, -1, 60},
                          {ldBlob, -1, -1, 30},
                          {ldDate, -1, -1, 10},
                          {ldTime, -1, -1, 8},
                          {ldTimeStamp, -1, -1, 19}})
        EXPECT_EQ(DefaultDisplayLength(c.Datatype, c.Length, c.Scale), c.Expected)
            << c.Datatype << " " << c.Length;
    EXPECT_EQ(DefaultDisplayHeight(ldMemo), 3);
    EXPECT_EQ(DefaultDisplayHeight(ldVarChar), 1);
}

TEST(Conversion, LogicalCodes) {
    // Indexed by the logical type's numeric value, so the order must match the enum and there must
    // be an entry for each value below the count.
    const char* codes[] = {"SIN", "INT", "FLT", "DBL", "DEC", "CHR", "STR",
                           "MEM", "BLB", "LOG", "DAT", "TIM", "STA"};
    for (int t = 0; t < cLogicalDatatypeCount; ++t) {
        EXPECT_EQ(LogicalDatatypeToStr(static_cast<TLogicalDatatype>(t)), codes[t]);
        // Lower-case input shows that reading a code ignores case, although writing gives
        // capitals.
        EXPECT_EQ(StrToLogicalDatatype(LowerCase(codes[t])), t);
    }
    try {
        StrToLogicalDatatype("XYZ");
        // Reached only when the unknown code was accepted without an error.
        FAIL();
    } catch (const EInternal& e) {
        EXPECT_NE(std::string(e.what()).find("Unexpected conversion error."), std::string::npos);
    }
    EXPECT_TRUE(IsIntegerDatatype(ldSmallInt));
    // A decimal counts as numeric but not as integer, even though 64-bit integers are converted to
    // it.
    EXPECT_FALSE(IsIntegerDatatype(ldDecimal));
    EXPECT_TRUE(IsNumericDatatype(ldDecimal));
    EXPECT_FALSE(IsNumericDatatype(ldChar));
    EXPECT_TRUE(IsTextDatatype(ldMemo));
    EXPECT_TRUE(IsDateTimeDatatype(ldTime));
    EXPECT_FALSE(IsDateDatatype(ldTimeStamp));
    // The name tables are indexed by memory type, so their entries must stay in the order of that
    // enum.
    EXPECT_STREQ(cmAccessorNames[mdtDecimal], "AsDecimal");
    EXPECT_STREQ(cmNativeTypeNames[mdtDateTime], "TDateTime");
    EXPECT_STREQ(cmDatatypeNames[mdtBlob], "mdtBlob");
}

} // namespace
} // namespace vor
