// Every column type of Firebird 3 through parameters and fields, nulls included.
#include <gtest/gtest.h>

#include "core/date_time.hpp"
#include "db/query.hpp"
#include "fb_test_support.hpp"
#include "firebird/fb_query_field.hpp"

namespace vor::test {
namespace {

// One column of the test table: its name and SQL type for the DDL, the value to write, and what
// the field has to report after reading. Column also serves as the parameter name and the field
// name.
struct TypeCase {
    const char* Column;
    const char* Type;
    Variant Value;    // written through AsVariant
    std::string Text; // AsString read back
    VarType ReadType; // kind of AsVariant read back
    TFieldType FieldType;
};

// Builds the list anew on each call with the same contents, so the table, the inserts and the
// checks agree on the columns. A new entry here becomes a column of ALL_TYPES and is covered by
// the round trip and null tests without further changes.
std::vector<TypeCase> Cases() {
    // A leap day and a time with milliseconds. The DATE, TIME and TIMESTAMP cases are all written
    // with the sum of both, so DATE has to drop the time part and TIME the day part.
    const TDateTime day = EncodeDate(2024, 2, 29);
    const TDateTime time = EncodeTime(13, 45, 30, 123);
    return {
        {"C_SMALLINT", "SMALLINT", Variant(-32768), "-32768", VarType::Integer, ftInteger},
        {"C_INTEGER", "INTEGER", Variant(2147483647), "2147483647", VarType::Integer, ftInteger},
        {"C_BIGINT", "BIGINT", Variant(int64_t(-9223372036854775807LL - 1)), "-9223372036854775808",
         VarType::Int64, ftInteger},
        {"C_NUM_SHORT", "NUMERIC(4,2)", Variant("-12.34"), "-12.34", VarType::Currency, ftInteger},
        {"C_NUM_LONG", "NUMERIC(9,3)", Variant::FromCurrency(1234567890), "123456.789", VarType::Currency,
         ftInteger},
        {"C_DEC_INT64", "DECIMAL(18,4)", Variant("922337203685477.5807"), "922337203685477.5807",
         VarType::Currency, ftInteger},
        {"C_DEC_WIDE", "DECIMAL(18,6)", Variant("123456789012.345678"), "123456789012.345678",
         VarType::Double, ftInteger},
        {"C_FLOAT", "FLOAT", Variant(0.1), "0.1", VarType::Double, ftFloat},
        {"C_DOUBLE", "DOUBLE PRECISION", Variant(1.0 / 3), FloatToStr(1.0 / 3), VarType::Double, ftFloat},
        {"C_DATE", "DATE", Variant::FromDateTime(day + time), DateToStr(day), VarType::DateTime, ftDate},
        {"C_TIME", "TIME", Variant::FromDateTime(day + time), TimeToStr(time), VarType::DateTime, ftTime},
        {"C_TIMESTAMP", "TIMESTAMP", Variant::FromDateTime(day + time), DateTimeToStr(day + time),
         VarType::DateTime, ftDateTime},
        {"C_CHAR_UTF8", "CHAR(5) CHARACTER SET UTF8", Variant("€ab"), "€ab  ", VarType::String, ftMemo},
        {"C_VARCHAR_UTF8", "VARCHAR(10) CHARACTER SET UTF8", Variant("Ærø ✓"), "Ærø ✓", VarType::String,
         ftString},
        {"C_CHAR_NONE", "CHAR(4) CHARACTER SET NONE", Variant("ab"), "ab  ", VarType::String, ftMemo},
        {"C_VARCHAR_NONE", "VARCHAR(10) CHARACTER SET NONE", Variant("raw\x01"), "raw\x01", VarType::String,
         ftString},
        {"C_OCTETS", "CHAR(4) CHARACTER SET OCTETS", Variant::FromBytes(std::string("\0\1\2\3", 4)),
         std::string("\0\1\2\3", 4), VarType::Bytes, ftMemo},
        {"C_MEMO", "BLOB SUB_TYPE TEXT", Variant(std::string(40000, 'x') + "é"),
         std::string(40000, 'x') + "é", VarType::String, ftBlob},
        {"C_BINARY", "BLOB SUB_TYPE BINARY", Variant::FromBytes(std::string("\0\xff\x10", 3)),
         std::string("\0\xff\x10", 3), VarType::Bytes, ftBlob},
        {"C_BOOLEAN", "BOOLEAN", Variant(true), "True", VarType::Boolean, ftBoolean},
    };
}

// Each test gets its own database with an empty ALL_TYPES table, so row IDs can repeat between
// tests.
class FbTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp = std::make_unique<TcTempDatabase>();
        std::string ddl = "CREATE TABLE ALL_TYPES (ID INTEGER NOT NULL";
        for (const auto& c : Cases())
            ddl += std::string(", ") + c.Column + " " + c.Type;
        db().ExecSQL(ddl + ")");
        // Firebird lets statements use a new table only once the transaction that created it has
        // committed.
        db().Transaction().Commit();
    }
    TcDatabase_IBX& db() { return temp->DB(); }
    std::unique_ptr<TcTempDatabase> temp;

    // Inserts one row with the values given per column (nullptr: NULL).
    void InsertRow(int aId, const std::function<void(TcQueryParam&, const TypeCase&)>& aSet) {
        // Column list and parameter list are built in one loop so that they stay in step: ID,
        // C_SMALLINT and so on against :ID, :C_SMALLINT. The callback then has to give each
        // parameter its value before Execute. The row is not committed here; the tests read it
        // back through the same connection.
        std::string columns = "ID", values = ":ID";
        for (const auto& c : Cases()) {
            columns += std::string(", ") + c.Column;
            values += std::string(", :") + c.Column;
        }
        auto q = db().CreateQry("INSERT INTO ALL_TYPES (" + columns + ") VALUES (" + values + ")");
        q->ParamByName("ID").SetAsInteger(aId);
        for (const auto& c : Cases())
            aSet(q->ParamByName(c.Column), c);
        q->Execute();
    }
};

TEST_F(FbTypesTest, ValuesRoundTripThroughParamsAndFields) {
    InsertRow(1, [](TcQueryParam& p, const TypeCase& c) { p.SetAsVariant(c.Value); });
    auto q = db().ExecQry("SELECT * FROM ALL_TYPES WHERE ID = 1");
    // Stops the test here if there is no row, since the field checks below need a current record.
    ASSERT_FALSE(q->Eof());
    for (const auto& c : Cases()) {
        const TcQueryField& f = q->FieldByName(c.Column);
        EXPECT_FALSE(f.IsNull()) << c.Column;
        EXPECT_EQ(f.AsString(), c.Text) << c.Column;
        EXPECT_EQ(f.AsVariant().Type(), c.ReadType) << c.Column;
        EXPECT_EQ(f.FieldType(), c.FieldType) << c.Column;
    }
    // Typed readers of the same row.
    EXPECT_EQ(q->FieldByName("C_BIGINT").AsInt64(), INT64_MIN);
    // Currency values are integers in ten-thousandths: -12.34 * 10000 = -123400.
    EXPECT_EQ(q->FieldByName("C_NUM_SHORT").AsCurrency(), -123400);
    EXPECT_DOUBLE_EQ(q->FieldByName("C_DEC_WIDE").AsFloat(), 123456789012.345678);
    // A FLOAT column stores 32 bits, and 0.1 widened from there to a double would be about
    // 0.1000000015. The check allows only a few units in the last place, so the reader has to
    // return the double nearest to the short decimal.
    EXPECT_DOUBLE_EQ(q->FieldByName("C_FLOAT").AsFloat(), 0.1);
    // The column was written with day plus time; just the day may come back.
    EXPECT_DOUBLE_EQ(q->FieldByName("C_DATE").AsDate(), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(q->FieldByName("C_TIMESTAMP").AsDateTime(),
                     EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 123));
    EXPECT_TRUE(q->FieldByName("C_BOOLEAN").AsBoolean());
    EXPECT_EQ(q->FieldByName("C_INTEGER").AsInteger(), 2147483647);
}

TEST_F(FbTypesTest, FieldValuesFeedParamsOfAnotherStatement) {
    InsertRow(1, [](TcQueryParam& p, const TypeCase& c) { p.SetAsVariant(c.Value); });
    auto source = db().ExecQry("SELECT * FROM ALL_TYPES WHERE ID = 1");
    // The source query stays open on its row while the second insert runs, and each parameter
    // takes its value straight from the field of the same name. Comparing row 2 with the same
    // expected texts shows that nothing changes on the way from field to parameter.
    InsertRow(2, [&](TcQueryParam& p, const TypeCase& c) { p.Assign(source->FieldByName(c.Column)); });
    auto q = db().ExecQry("SELECT * FROM ALL_TYPES WHERE ID = 2");
    for (const auto& c : Cases())
        EXPECT_EQ(q->FieldByName(c.Column).AsString(), c.Text) << c.Column;
}

TEST_F(FbTypesTest, NullsRoundTrip) {
    // Two ways to write NULL have to give the same result: clearing the parameter, and assigning
    // an empty Variant.
    InsertRow(1, [](TcQueryParam& p, const TypeCase&) { p.Clear(); });
    InsertRow(2, [](TcQueryParam& p, const TypeCase&) { p.SetAsVariant(Variant()); });
    auto q = db().ExecQry("SELECT * FROM ALL_TYPES ORDER BY ID");
    // Next runs in the loop header after each row, so after two rows the query must stand at its
    // end.
    for (int row = 0; row < 2; ++row, q->Next()) {
        for (const auto& c : Cases()) {
            const TcQueryField& f = q->FieldByName(c.Column);
            EXPECT_TRUE(f.IsNull()) << c.Column;
            EXPECT_TRUE(f.AsVariant().IsNull()) << c.Column;
            // A null field does not throw in the typed readers; it yields the empty text and zero.
            // Only IsNull tells it from a real empty or zero value.
            EXPECT_EQ(f.AsString(), "") << c.Column;
            EXPECT_EQ(f.AsInteger(), 0) << c.Column;
        }
    }
    EXPECT_TRUE(q->Eof());
}

TEST_F(FbTypesTest, TypedWritersConvertToTheColumnType) {
    // Each parameter is set with a type other than its column's or through a special writer, so
    // the conversion has to follow the column: text to SMALLINT, float to NUMERIC, integer to
    // VARCHAR, GUID to a text blob.
    auto q = db().CreateQry("INSERT INTO ALL_TYPES (ID, C_SMALLINT, C_NUM_LONG, C_DEC_WIDE, C_DATE, C_TIME, "
                            "C_VARCHAR_UTF8, C_BOOLEAN, "
                            "C_OCTETS, C_MEMO) VALUES (:ID, :S, :N, :D, :DT, :T, :V, :B, :O, :M)");
    q->ParamByName("ID").SetAsInteger(3);
    q->ParamByName("S").SetAsString("123");
    q->ParamByName("N").SetAsFloat(2.0005); // rounds to the column's three decimals
    q->ParamByName("D").SetAsInt64(-5);
    q->ParamByName("DT").SetAsString("2023-12-31");
    q->ParamByName("T").SetAsDateTime(EncodeTime(23, 59, 59, 999));
    q->ParamByName("V").SetAsInteger(42);
    q->ParamByName("B").SetAsString("False");
    TGUID guid;
    // Only D1 is set; the expected text below has zeros in the other groups, so the test relies on
    // TGUID starting out zeroed.
    guid.D1 = 0x01020304;
    // The cast reaches SetAsBytes on the Firebird parameter class. Four bytes fill the CHAR(4)
    // column exactly, so no padding shows up when it is read.
    static_cast<TcQueryParam_IBX&>(q->ParamByName("O")).SetAsBytes("ABCD");
    q->ParamByName("M").SetAsGUID(guid);
    q->Execute();
    auto r = db().ExecQry("SELECT * FROM ALL_TYPES WHERE ID = 3");
    EXPECT_EQ(r->FieldByName("C_SMALLINT").AsInteger(), 123);
    // 2.0005 with three decimals is 2000.5 thousandths, stored as 2001 and read as 2.001.
    EXPECT_EQ(r->FieldByName("C_NUM_LONG").AsString(), "2.001");
    EXPECT_EQ(r->FieldByName("C_DEC_WIDE").AsString(), "-5");
    EXPECT_DOUBLE_EQ(r->FieldByName("C_DATE").AsDateTime(), EncodeDate(2023, 12, 31));
    // The 999 milliseconds are left out of the text and must not round it up to the next second.
    EXPECT_EQ(r->FieldByName("C_TIME").AsString(), "23:59:59");
    EXPECT_EQ(r->FieldByName("C_VARCHAR_UTF8").AsString(), "42");
    EXPECT_FALSE(r->FieldByName("C_BOOLEAN").AsBoolean());
    EXPECT_EQ(r->FieldByName("C_OCTETS").AsString(), "ABCD");
    EXPECT_EQ(r->FieldByName("C_MEMO").AsString(), "{01020304-0000-0000-0000-000000000000}");
}

TEST_F(FbTypesTest, ValuesThatDoNotFitAreRefused) {
    struct Bad {
        const char* Column;
        Variant Value;
    };
    // Each value misses its column for a reason of its own. 40000 is above the SMALLINT limit of
    // 32767; 400.0 with two decimals is stored as 40000 and misses the same limit; ten UTF8
    // characters take at most 40 bytes, so 41 letters are too long; the remaining texts cannot be
    // converted.
    const Bad cases[] = {
        {"C_SMALLINT", Variant(40000)},
        {"C_INTEGER", Variant("12x")},
        {"C_NUM_SHORT", Variant(400.0)}, // beyond the 16-bit storage
        {"C_VARCHAR_UTF8", Variant(std::string(41, 'a'))},
        {"C_DATE", Variant("not a date")},
        {"C_BOOLEAN", Variant("maybe")},
    };
    for (const auto& c : cases) {
        // The ID is a literal, so :V is the only parameter and the only possible cause of a
        // refusal.
        auto q = db().CreateQry(std::string("INSERT INTO ALL_TYPES (ID, ") + c.Column + ") VALUES (9, :V)");
        q->ParamByName("V").SetAsVariant(c.Value);
        // SetAsVariant stands outside the check, so the parameter has to accept any of these
        // values and the refusal must come from Execute.
        EXPECT_THROW(q->Execute(), EDeveloper) << c.Column;
    }
    // No refused insert may have left a row behind.
    EXPECT_EQ(db().Transaction().GetDBInt("SELECT COUNT(*) FROM ALL_TYPES"), 0);
}

TEST_F(FbTypesTest, ParamReadersAndGuidText) {
    // The statement is never executed; it only supplies a parameter whose readers can be tried on
    // their own.
    auto q = db().CreateQry("SELECT ID FROM ALL_TYPES WHERE C_VARCHAR_UTF8 = :G");
    TcQueryParam& p = q->ParamByName("G");
    TGUID guid;
    guid.D1 = 0xDEADBEEF;
    guid.D2 = 0x1234;
    guid.D3 = 0xABCD;
    guid.D4 = {1, 2, 3, 4, 5, 6, 7, 8};
    p.SetAsGUID(guid);
    // The first two bytes of D4 form the fourth group and the other six the last one:
    // 0102-030405060708.
    EXPECT_EQ(p.AsString(), "{DEADBEEF-1234-ABCD-0102-030405060708}");
    EXPECT_EQ(p.AsGUID(), guid);
    // The new value replaces the GUID. The fraction 0.75 stands for 18:00, which AsDate has to cut
    // off.
    p.SetAsDateTime(EncodeDate(2020, 1, 2) + 0.75);
    EXPECT_DOUBLE_EQ(p.AsDate(), EncodeDate(2020, 1, 2));
    EXPECT_THROW(StringToGUID("{bad}"), EConvertError);
}

} // namespace
} // namespace vor::test
