// Records: null flags, typed accessors, text conversions, delayed values,
// comparison and edit/post.
#include <gtest/gtest.h>

#include "core/date_time.hpp"
#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb_fixture.hpp"

namespace vor {
namespace {

// Gives each test a fresh table with columns of seven data types and one record that is never
// added to it, so field values can be tried without any index upkeep. The tests address the
// columns by the numbers noted behind them.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        table = database.CreateTable("T");
        table->AddColumn(mdtNumeric, "N");                     // 0
        table->AddColumn(mdtDecimal, "D", 0, false, false, 2); // 1
        table->AddColumn(mdtChar, "C", 10);                    // 2
        table->AddColumn(mdtVarChar, "V", 40);                 // 3
        table->AddColumn(mdtDateTime, "DT");                   // 4
        table->AddColumn(std::make_unique<TcmColumn>(table, mdtMemo, "M", "Memo", "M", false, false, true,
                                                     true, false, 0, 0, 0, false, true)); // 5, delayed
        table->AddColumn(std::make_unique<TcmColumn>(table, mdtBlob, "B", "Picture", "B", false, false, true,
                                                     true, false, 0, 0, 0, false, true)); // 6, delayed
        table->AddIndex("PK", true, {0});
        record.reset(table->NewRecord());
    }
    TcmDatabase database;
    TcmTable* table = nullptr;
    // Declared after database, so it is destroyed first, while the database is still there.
    TcmRecordPtr record;
};

TEST_F(RecordTest, NewRecordIsAllNullAndChanged) {
    for (int i = 0; i < table->NrColumns(); ++i)
        EXPECT_TRUE(record->GetIsNULL(i)) << i;
    EXPECT_TRUE(record->Changed());
    // The typed getters turn null into 0 or empty text, so only GetIsNULL tells a null from a real
    // 0. Nvl gives the caller's fallback instead.
    EXPECT_EQ(record->GetAsNumeric(0), 0);
    EXPECT_EQ(record->GetAsDecimal(1), 0.0);
    EXPECT_EQ(record->GetAsString(3), "");
    EXPECT_EQ(record->Nvl(0, 99), 99);
    EXPECT_EQ(record->Nvl(3, "none"), "none");
}

TEST_F(RecordTest, TextConversions) {
    record->SetAsString(0, "42");
    EXPECT_EQ(record->GetAsNumeric(0), 42);
    record->SetAsString(0, "");
    EXPECT_TRUE(record->GetIsNULL(0)); // empty text is null, not 0

    // Decimal text is padded on the left to 8 characters: 12345.50 fills the width exactly, 7 gets
    // seven spaces and 2.50 gets four.
    record->SetAsString(1, "12345.5");
    EXPECT_EQ(record->GetAsString(1), "12345.50");
    table->Columns(1)->DecimalLength = 0;
    record->SetAsString(1, "7");
    EXPECT_EQ(record->GetAsString(1), "       7");
    table->Columns(1)->DecimalLength = 2;
    record->SetAsDecimal(1, 2.5);
    EXPECT_EQ(record->GetAsString(1), "    2.50");

    record->SetAsString(2, "abcdefghijKLMN");
    EXPECT_EQ(record->GetAsString(2), "abcdefghij"); // char is cut to MaxLength bytes
    const std::string longText(100, 'x');
    record->SetAsString(3, longText);
    EXPECT_EQ(record->GetAsString(3), longText); // varchar keeps it all
    // The two UTF-8 bytes C3 A9 become the single byte E9 and come back as two on reading, so the
    // same value is 4 bytes through GetAnsiText and 5 through GetAsString.
    record->SetAsString(3, "caf\xC3\xA9");
    EXPECT_EQ(record->GetAnsiText(3), "caf\xE9"); // held as Windows-1252
    EXPECT_EQ(record->GetAsString(3), "caf\xC3\xA9");

    const TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 10, 0);
    record->SetAsDateTime(4, when);
    // A second record parses the text the first one wrote, so the format and the parser must
    // agree, here on a leap day.
    TcmRecordPtr other(table->NewRecord());
    other->SetAsString(4, record->GetAsString(4));
    EXPECT_DOUBLE_EQ(other->GetAsDateTime(4), when);
}

TEST_F(RecordTest, BigIntegersInDecimalsAreExact) {
    // This is 2^63 - 1. A double has 53 bits of precision and would round it to 2^63, so a detour
    // through double would fail the checks below.
    record->SetAsString(1, "9223372036854775807");
    // The value was set while the column had two decimals; its text follows the DecimalLength in
    // force when it is read. With 19 digits it exceeds the padded width and is not cut.
    table->Columns(1)->DecimalLength = 0;
    EXPECT_EQ(record->GetAsString(1), "9223372036854775807");
    int64_t value;
    ASSERT_TRUE(record->GetAsExtended(1).ToInt64(value));
    EXPECT_EQ(value, INT64_MAX);
}

TEST_F(RecordTest, ErrorsKeepTheValueAndUseTheFixedTexts) {
    record->SetAsNumeric(0, 5);
    try {
        record->SetAsString(0, "five");
        FAIL();
    } catch (const EMemDB_InvalidFieldValue& e) {
        EXPECT_STREQ(e.what(), "Field 'N' has an invalid value\r(value = 'five').");
    }
    EXPECT_EQ(record->GetAsNumeric(0), 5);
    // Hexadecimal notation, a fraction, one more than INT32_MAX and trailing letters are all
    // refused, while the leading space further down is accepted.
    for (const char* bad : {"$1F", "0x10", "1.5", "2147483648", "12abc"})
        EXPECT_THROW(record->SetAsString(0, bad), EMemDB_InvalidFieldValue) << bad;
    record->SetAsString(0, " -2147483648");
    EXPECT_EQ(record->GetAsNumeric(0), INT32_MIN);
    EXPECT_THROW(record->SetAsString(1, "1,2,3"), EMemDB_InvalidFieldValue);
    EXPECT_THROW(record->SetAsString(4, "not a date"), EMemDB_InvalidFieldValue);
    try {
        record->SetAsString(6, "x");
        FAIL();
    } catch (const EMemDB_FieldValueRequired& e) {
        // The message names the column by Picture, the text given after its identifier B. Column N
        // was made with one text only, so its message shows that.
        EXPECT_STREQ(e.what(), "Cannot assign a string to a blob field\r(Field = 'Picture').");
    }
    EXPECT_THROW(record->SetAsNumeric(3, 1), EDeveloper); // wrong accessor for the type
    EXPECT_THROW(record->GetAsLogical(0), EInternal);
    EXPECT_THROW(TcmColumn(table, mdtLogical, "L"), EInternal);
    // The refused text left the blob null, which reads as empty. Once filled, a blob reads as a
    // fixed placeholder and not as its bytes.
    EXPECT_EQ(record->GetAsString(6), "");
    TMemoryStream bytes("\x01\x02");
    record->SetAsBlob(6, bytes);
    EXPECT_EQ(record->GetAsString(6), "(BLOB)");
}

TEST_F(RecordTest, DelayedMemoAndBlobUseTheHandlers) {
    // This puts the field in a state beside null and filled: it has a value, but the value has not
    // been fetched yet.
    record->SetAsUnretrievedBlob(5, false);
    EXPECT_FALSE(record->GetIsNULL(5));
    EXPECT_FALSE(record->IsRetrieved(5));
    try {
        record->GetAsMemo(5, false);
        FAIL();
    } catch (const EMemDB& e) {
        EXPECT_STREQ(e.what(), "No callback function assigned for memo retrieval.");
    }
    int calls = 0;
    // The handler captures a local by reference, so no memo may be fetched through it after this
    // test body ends.
    database.OnRetrieveMemo = [&](const std::string& aTable, const std::string& aColumn, TcmRecord&,
                                  std::string& aMemo) {
        ++calls;
        aMemo = aTable + "." + aColumn;
    };
    EXPECT_EQ(record->GetAsMemo(5, false), "T.M");
    EXPECT_EQ(record->GetAsMemo(5, false), "T.M");
    EXPECT_EQ(calls, 2); // not stored: asked again
    // With true the fetched text is kept in the record: this read makes the third call, and the
    // next one is answered without the handler.
    EXPECT_EQ(record->GetAsMemo(5, true), "T.M");
    EXPECT_EQ(record->GetAsMemo(5, true), "T.M");
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(record->IsRetrieved(5));
    // Flushing drops the kept text and leaves a plain null; the field does not go back to waiting
    // for its handler.
    record->FlushBlob(5);
    EXPECT_TRUE(record->GetIsNULL(5));

    record->SetAsUnretrievedBlob(6, false);
    TMemoryStream out;
    EXPECT_THROW(record->GetAsBlob(6, out), EMemDB);
    // The data starts with a zero byte, so its length is passed explicitly here and in the check.
    // The stream comes back at position 0, ready to be read.
    database.OnRetrieveBlob = [](const std::string&, const std::string&, TcmRecord&, TStream& aStream) {
        aStream.WriteBuffer("\x00\x01\x02", 3);
    };
    record->GetAsBlob(6, out, true);
    EXPECT_EQ(out.ToString(), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(out.Position(), 0);
    EXPECT_TRUE(record->IsRetrieved(6));
}

TEST_F(RecordTest, ComparisonPutsNullFirstAndFollowsTheCaseRule) {
    // This index belongs to no table; it only tells Compare which columns to look at and in which
    // order.
    TcmIndex byText("X", false);
    byText.ColumnNrs() = {3};
    TcmRecordPtr other(table->NewRecord());
    EXPECT_EQ(record->Compare(byText, *other), 0); // both null
    other->SetAsString(3, "a");
    EXPECT_EQ(record->Compare(byText, *other), -1);
    record->SetAsString(3, "B");
    EXPECT_EQ(record->Compare(byText, *other), -1); // byte order: 'B' < 'a'
    // The stored texts stay as they are; the comparison reads the flag from the column. B (0x42)
    // sorts before a (0x61) by bytes, but after it once case is ignored.
    table->Columns(3)->CaseInsensitive = true;
    EXPECT_EQ(record->Compare(byText, *other), 1);
    other->SetAsString(3, "b");
    EXPECT_EQ(record->Compare(byText, *other), 0);
    other->SetAsString(3, "bc");
    EXPECT_EQ(record->Compare(byText, *other), -1); // a prefix sorts first

    TcmIndex two("Y", false);
    two.ColumnNrs() = {0, 3};
    record->SetAsNumeric(0, 1);
    // The key leaves column 3 null while the record holds B there. PartialCompare passes over that
    // column, but Compare counts the null as a difference.
    TcmRecordPtr key(table->NewRecord());
    key->SetAsNumeric(0, 1);
    EXPECT_EQ(record->PartialCompare(two, *key), 0); // a null key column matches everything
    EXPECT_NE(record->Compare(two, *key), 0);

    TcmIndex blob("Z", false);
    blob.ColumnNrs() = {6};
    TMemoryStream bytes("a");
    record->SetAsBlob(6, bytes);
    other->SetAsBlob(6, bytes);
    // Blob columns cannot be compared, even when both sides hold the same bytes.
    EXPECT_THROW(record->Compare(blob, *other), EMemDB_FieldValueRequired);
}

TEST_F(RecordTest, CloneAndAssignCopyOwnedValues) {
    record->SetAsNumeric(0, 3);
    record->SetAsString(3, "text");
    record->SetAsMemo(5, "memo");
    TcmRecordPtr copy(record->Clone());
    record->SetAsString(3, "changed");
    EXPECT_EQ(copy->GetAsString(3), "text");
    EXPECT_EQ(copy->GetAsMemo(5), "memo");
    TcmRecordPtr target(table->NewRecord());
    // A new record starts out as changed, so the flag is cleared first; otherwise the last check
    // would not show that Assign sets it.
    target->SetChanged(false);
    target->Assign(*copy);
    EXPECT_TRUE(target->SameValues(*copy));
    EXPECT_TRUE(target->Changed());
}

// Follows one record through Edit and then Post or CancelEdit. Post returns the record's place in
// key order; when it fails it puts the old values back and ends the edit, so the next Edit can
// follow directly.
TEST(RecordPost, KeepsMovesAndRestores) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    for (int id : {10, 20, 30})
        table->Add({std::to_string(id), "P" + std::to_string(id), "1"});
    TcmRecord* record = table->Find(20);
    ASSERT_NE(record, nullptr);

    record->Edit();
    record->SetAsString(1, "Renamed");
    EXPECT_EQ(record->Post(), 1); // same key, same place
    EXPECT_EQ(table->Find(20)->GetAsString(1), "Renamed");
    EXPECT_EQ(table->OldRecord(), nullptr);

    record->Edit();
    record->SetAsNumeric(0, 40);
    // Without 20 the keys are 10 and 30, so 40 lands at place 2.
    EXPECT_EQ(record->Post(), 2); // a changed key moves it
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{10, 30, 40}));

    record->Edit();
    record->SetAsString(0, ""); // ID is required
    EXPECT_THROW(record->Post(), EMemDB_FieldValueRequired);
    EXPECT_EQ(record->GetAsNumeric(0), 40); // old values back, still in the table
    // The pointer is compared, so the table must still hold the same record object and not a copy
    // with equal values.
    EXPECT_EQ(table->Find(40), record);

    record->Edit();
    record->SetAsNumeric(0, 10); // duplicate key
    EXPECT_THROW(record->Post(), EMemDB_IndexViolation);
    EXPECT_EQ(table->Find(40), record);
    EXPECT_EQ(table->Count(), 3);

    record->Edit();
    record->SetAsString(1, "Cancelled");
    record->CancelEdit();
    EXPECT_EQ(record->GetAsString(1), "Renamed");
}

} // namespace
} // namespace vor
