// Compact storage: varchar values inline in the block or in a piece of their
// own, the packed record head, and index searches among keys whose first
// bytes are all alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb_fixture.hpp"

namespace vor {
namespace {

// Seven values for SHORT times seven for LONG give 49 records with IDs 1 to 49. At place i of the
// main index SHORT therefore belongs to values[i / 7] and LONG to values[i % 7], which lets the
// later loops work out what to expect.
TEST(Storage, VarCharValuesOnBothSidesOfTheInlineRoomSurviveEveryChange) {
    TcmDatabase database;
    TcmTable* table = database.CreateTable("T");
    table->AddColumn(mdtNumeric, "ID");
    table->AddColumn(mdtVarChar, "SHORT", 10); // room for the declared 10 bytes
    table->AddColumn(mdtVarChar, "LONG", 200); // room for a pointer, or 8 bytes
    table->AddIndex("PK", true, {0});
    const std::vector<std::string> values = {"",
                                             "a",
                                             std::string(8, 'b'),
                                             std::string(9, 'c'),
                                             std::string(10, 'd'),
                                             std::string(11, 'e'),
                                             std::string(300, 'f')};
    int id = 0;
    for (const std::string& value : values) {
        for (const std::string& other : values) {
            // The record is a bare pointer until Add, which hands it to the table.
            TcmRecord* record = table->NewRecord();
            record->SetAsNumeric(0, ++id);
            record->SetAsString(1, value);
            record->SetAsString(2, other);
            table->Add(record);
        }
    }
    // overwrite every value with the next one (inline to piece and back)
    for (int i = 0; i < table->Count(); ++i) {
        TcmRecord* record = table->Indexes(0)->Records(i);
        // Only SHORT is overwritten, then put back. At i = 8 it goes from "a" to eight b's and
        // back to "a"; LONG is left alone and must come through unharmed.
        const std::string next = values[static_cast<size_t>(i + 1) % values.size()];
        record->SetAnsiText(1, next);
        EXPECT_EQ(record->GetAsString(1), next);
        record->SetAsString(1, values[static_cast<size_t>(i) / values.size()]);
    }
    TMemoryStream stream;
    database.SaveToStream(stream);
    // Loading starts at the current position, which saving left at the end.
    stream.SetPosition(0);
    auto loaded = TcmDatabase::LoadFromStream(stream);
    TcmTable* copy = loaded->Tables(0);
    ASSERT_EQ(copy->Count(), table->Count());
    for (int i = 0; i < table->Count(); ++i) {
        TcmRecord* mine = table->Indexes(0)->Records(i);
        TcmRecord* theirs = copy->Indexes(0)->Records(i);
        const std::string& value = values[static_cast<size_t>(i) / values.size()];
        const std::string& other = values[static_cast<size_t>(i) % values.size()];
        EXPECT_EQ(mine->GetAsString(1), value) << i;
        EXPECT_EQ(mine->GetAsString(2), other) << i;
        // an empty text is null
        EXPECT_EQ(mine->GetIsNULL(1), value.empty()) << i;
        EXPECT_TRUE(mine->SameValues(*theirs)) << i;
        TcmRecordPtr clone(theirs->Clone());
        EXPECT_TRUE(clone->SameValues(*mine)) << i;
        // Clearing LONG makes the clone differ from its source, unless LONG was empty: then it was
        // null already and nothing changes.
        clone->ClearField(2);
        EXPECT_EQ(clone->SameValues(*mine), other.empty()) << i;
    }
}

TEST(Storage, RecordHeadKeepsTableIndicatorsAndPositionApart) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    // Added in reverse key order, so the record with key 2 goes in first but ends at place 1.
    table->Add({"2", "b", ""});
    table->Add({"1", "a", ""});
    TcmRecord* record = table->Find(2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Table(), table);
    EXPECT_EQ(record->Mapping(), 1);
    // The indicators are switched one at a time, and the table, the text and the other indicator
    // are read back to show that none of them is disturbed.
    record->SetMarked(true);
    record->SetChanged(true);
    EXPECT_TRUE(record->Marked());
    EXPECT_TRUE(record->Changed());
    EXPECT_FALSE(record->IsSearchRecord());
    EXPECT_EQ(record->Table(), table);
    EXPECT_EQ(record->GetAsString(1), "b");
    record->SetMarked(false);
    EXPECT_FALSE(record->Marked());
    EXPECT_TRUE(record->Changed());
    TcmRecordPtr outside(table->NewRecord());
    // A record that is not in a table has no place, which reads as -1.
    EXPECT_EQ(outside->Mapping(), -1);
}

TEST(Storage, NullAndRetrievedFlagsOfManyColumnsStayApartFromTheIndicators) {
    // 13 columns with two memos and a blob: the flags take three bytes
    TcmDatabase database;
    TcmTable* table = database.CreateTable("WIDE");
    table->AddColumn(mdtNumeric, "ID");
    table->AddColumn(mdtChar, "CODE", 5);
    table->AddColumn(mdtChar, "PAGE", 300); // a count of 4 bytes
    table->AddColumn(mdtDecimal, "AMOUNT");
    table->AddColumn(mdtMemo, "NOTE");
    table->AddColumn(mdtVarChar, "NAME", 12);
    table->AddColumn(mdtDateTime, "AT");
    table->AddColumn(mdtBlob, "DATA");
    table->AddColumn(mdtNumeric, "N1");
    table->AddColumn(mdtMemo, "NOTE2");
    table->AddColumn(mdtVarChar, "TEXT", 100);
    table->AddColumn(mdtNumeric, "N2");
    table->AddColumn(mdtDecimal, "D2");
    table->AddIndex("PK", true, {0});
    const int columns = table->GetNrColumns();
    // Works out a cell's text from column and row, so the check needs no stored copy of the data.
    // No result is empty, because empty text would become null and upset the expected flags. The
    // lengths straddle the declared ones: 1 to 20 for NAME with 12, 1 to 120 for TEXT with 100.
    // PAGE stays within its 300 bytes with 260 to 299, as a char column would cut anything longer.
    auto valueOf = [](int aColumn, int aRow) {
        switch (aColumn) {
        case 1:
            return std::string("c") + std::to_string(aRow % 1000);
        case 2:
            return std::string(size_t(260 + aRow % 40), 'p');
        case 4:
        case 9:
            return std::string(size_t(aRow % 7 + 1), 'm');
        case 5:
            return std::string(size_t(aRow % 20 + 1), 'n'); // also beyond the room of 12
        case 6:
            return std::string("01-02-2020 03:04:05");
        case 10:
            return std::string(size_t(aRow % 120 + 1), 't');
        default:
            return std::to_string(aRow * 3 + aColumn);
        }
    };
    // row r leaves column c null when bit c of r is set (never the key)
    const int rows = 1 << 12;
    for (int r = 0; r < rows; ++r) {
        TcmRecord* record = table->NewRecord();
        record->SetAsNumeric(0, r);
        for (int c = 1; c < columns; ++c) {
            // Bit c - 1 belongs to column c, so 12 bits cover columns 1 to 12 and the 4096 rows
            // hold each combination of nulls once. Row 5, binary 101, leaves columns 1 and 3 null.
            if ((r >> (c - 1)) & 1) continue;
            if (c == 7) {
                TMemoryStream blob;
                blob.WriteBuffer(valueOf(c, r).data(), valueOf(c, r).size());
                record->SetAsBlob(c, blob);
            } else {
                record->SetAsString(c, valueOf(c, r));
            }
        }
        record->SetMarked(r % 3 == 0);
        table->Add(record);
    }
    // Runs on the original and on the loaded table. A failed ASSERT leaves only this lambda, not
    // the test around it.
    auto check = [&](TcmTable& aTable) {
        for (int r = 0; r < rows; ++r) {
            TcmRecord* record = aTable.Find(r);
            ASSERT_NE(record, nullptr) << r;
            for (int c = 1; c < columns; ++c) {
                const bool null = (r >> (c - 1)) & 1;
                ASSERT_EQ(record->GetIsNULL(c), null) << r << " " << c;
                // For the blob in column 7 only the null flag is checked, not the bytes.
                if (null || c == 7) continue;
                if (c == 3 || c == 12) // decimals show right-aligned
                    ASSERT_EQ(record->GetAsDecimal(c), std::stod(valueOf(c, r))) << r << " " << c;
                else
                    ASSERT_EQ(record->GetAsString(c), valueOf(c, r)) << r << " " << c;
            }
            EXPECT_EQ(record->IsRetrieved(4), !record->GetIsNULL(4)); // a null memo holds nothing
            EXPECT_FALSE(record->IsSearchRecord());
        }
    };
    check(*table);
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(table->Find(r)->Marked(), r % 3 == 0) << r;
    TMemoryStream stream;
    database.SaveToStream(stream);
    stream.SetPosition(0);
    auto loaded = TcmDatabase::LoadFromStream(stream);
    check(*loaded->Tables(0));
    // indicators change without touching a null flag, and back
    TcmRecord* record = table->Find(rows - 2); // every column but the first null
    // Row 4094 is not a multiple of 3 and so was saved unmarked, which makes this a real change of
    // the indicator.
    record->SetMarked(true);
    record->SetChanged(false);
    EXPECT_FALSE(record->GetIsNULL(1));
    for (int c = 2; c < columns; ++c)
        EXPECT_TRUE(record->GetIsNULL(c)) << c;
    // Now the other way round: changing a null flag must leave both indicators as they were set.
    record->ClearField(1);
    EXPECT_TRUE(record->Marked());
    EXPECT_FALSE(record->Changed());
    TcmRecordPtr clone(table->Find(5)->Clone());
    EXPECT_TRUE(clone->SameValues(*table->Find(5)));
}

// A REMARK of 100 bytes does not fit the room inside the record's block, so each one needs a piece
// of its own. The 20 records and their 2000 bytes of text must still share a single page of the
// arena.
TEST(Storage, SmallTableKeepsRecordsAndTextsInOnePage) {
    // The page count means nothing when the arena does not hand out pieces from pages.
    if (!TcmRecordArena::ReleasesAllAtOnce()) GTEST_SKIP() << "every piece comes from the heap";
    TcmDatabase database;
    TcmTable* table = database.CreateTable("SMALL");
    table->AddColumn(mdtNumeric, "ID");
    table->AddColumn(mdtVarChar, "REMARK", 200);
    table->AddIndex("PK", true, {0});
    for (int i = 0; i < 20; ++i)
        table->Add({std::to_string(i), std::string(100, 'r')});
    EXPECT_EQ(table->Arena().BytesReserved(), TcmRecordArena::kPageSize);
    EXPECT_EQ(table->Find(19)->GetAsString(1), std::string(100, 'r'));
}

//! A record class far larger than a small record, with a value of its own.
class TBigRecord : public TcmCustomRecord {
public:
    // Sets one known byte, which later shows that the constructor ran and that the object was not
    // overwritten.
    explicit TBigRecord(TcmTable& aTable) : TcmCustomRecord(aTable) { Scratch[0] = 42; }
    char Scratch[5000];
};

TEST(Storage, LargeBlocksAndLargeRecordClassesAreHeldAndGivenBack) {
    TcmDatabase database;
    TcmTable* table = database.CreateTable("WIDE");
    table->AddColumn(mdtNumeric, "ID");
    table->AddColumn(mdtChar, "TEXT", 9000); // a block beyond two pages
    table->AddIndex("PK", true, {0});
    TcmTable* small = database.CreateTable("SMALL");
    small->AddColumn(mdtNumeric, "ID");
    small->AddIndex("PK", true, {0});
    for (int i = 0; i < 50; ++i) {
        for (TcmTable* target : {table, small}) {
            // Odd numbers get the big record class and even ones the table's default, so both
            // kinds alternate in each table.
            TcmRecord* record = target->NewRecord(i % 2 ? RecordClassOf<TBigRecord>() : nullptr);
            EXPECT_EQ(record->Table(), target);
            if (i % 2) {
                EXPECT_EQ(static_cast<TBigRecord*>(record)->Scratch[0], 42);
            }
            record->SetAsNumeric(0, i);
            // The text is one byte short of the declared 9000, and its letter changes with i so
            // that mixed-up blocks would show.
            if (target == table) record->SetAsString(1, std::string(8999, char('a' + i % 26)));
            target->Add(record);
        }
    }
    for (int i = 0; i < 50; i += 2) {
        // The wide table loses its odd records, which are the big class, and the small table its
        // even ones. What remains is plain records in the first and big ones in the second, so
        // both kinds are given back next to neighbours that stay.
        ASSERT_GE(table->Kill(table->Find(i + 1)), 0);
        ASSERT_GE(small->Kill(small->Find(i)), 0);
    }
    for (int i = 0; i < 50; ++i) {
        TcmRecord* wide = table->Find(i);
        ASSERT_EQ(wide != nullptr, i % 2 == 0) << i;
        if (wide) {
            EXPECT_EQ(wide->GetAsString(1), std::string(8999, char('a' + i % 26)));
        }
        TcmRecord* narrow = small->Find(i);
        ASSERT_EQ(narrow != nullptr, i % 2 == 1) << i;
        if (narrow) {
            // The cast holds because only odd numbers are left in this table, and those were all
            // made as TBigRecord.
            EXPECT_EQ(static_cast<TBigRecord*>(narrow)->Scratch[0], 42);
        }
    }
    // the wide records load again from a stream
    TMemoryStream stream;
    database.SaveToStream(stream);
    stream.SetPosition(0);
    auto loaded = TcmDatabase::LoadFromStream(stream);
    TcmTable* copy = loaded->Tables(0);
    ASSERT_EQ(copy->Count(), 25);
    for (int i = 0; i < 50; i += 2) {
        TcmRecord* wide = copy->Find(i);
        ASSERT_NE(wide, nullptr) << i;
        EXPECT_EQ(wide->Table(), copy);
        EXPECT_EQ(wide->GetAsString(1), std::string(8999, char('a' + i % 26)));
    }
}

TEST(Storage, AnIndexHoldsTheRecordsOfOneTable) {
    TcmDatabase database;
    TcmTable* first = test::AddPersonTable(database);
    TcmTable* second = database.CreateTable("OTHER");
    second->AddColumn(mdtNumeric, "ID");
    first->Add({"1", "a", ""});
    TcmRecordPtr stranger(second->NewRecord());
    stranger->SetAsNumeric(0, 2);
    TcmIndex* index = first->Indexes(0);
    // Both ways of adding refuse a record of another table, and the index keeps its one entry.
    EXPECT_THROW(index->Add(stranger.get()), EMemDB_InternalError);
    EXPECT_THROW(index->QuickAdd(stranger.get()), EMemDB_InternalError);
    EXPECT_EQ(index->Count(), 1);
    EXPECT_EQ(index->Records(0)->GetAsString(1), "a");
    // an index that is empty again takes the records of another table
    TcmIndex loose("LOOSE", true);
    loose.ColumnNrs() = {0};
    // This record also stays in its own table, and stranger belongs to its smart pointer.
    // RemoveAll therefore only takes entries out of the index and must not free them.
    loose.Add(index->Records(0));
    loose.RemoveAll();
    loose.Add(stranger.get());
    EXPECT_EQ(loose.Records(0), stranger.get());
    loose.RemoveAll();
}

TEST(Storage, KeysAlikeInTheirFirstBytesAreFoundAcrossManyRuns) {
    TcmDatabase database;
    TcmTable* table = database.CreateTable("NAMES");
    table->AddColumn(mdtVarChar, "NAME", 40);
    table->AddColumn(mdtNumeric, "NR");
    table->AddIndex("PK", true, {0});
    table->AddIndex("BY_NR", false, {1});
    std::vector<int> numbers(3000);
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = static_cast<int>(i);
    // A fixed seed keeps the order of adding the same from run to run.
    std::mt19937 random(7);
    std::shuffle(numbers.begin(), numbers.end(), random);
    // Adding 100000 gives the numbers 0 to 2999 six digits each, so text order equals number
    // order. The keys run from PREFIX-100000 to PREFIX-102999 and share their first nine bytes, so
    // a comparison must look further to tell them apart.
    auto name = [](int aNumber) {
        std::string text = "PREFIX-" + std::to_string(100000 + aNumber);
        return text;
    };
    for (int number : numbers)
        table->Add({name(number), std::to_string(number % 7)});
    // every name is found, and the main index is in order
    for (int number : numbers) {
        TcmRecord* record = table->Find(name(number));
        ASSERT_NE(record, nullptr) << number;
        EXPECT_EQ(record->GetAsNumeric(1), number % 7);
    }
    // The missing names lie outside the range on both sides: PREFIX-99999 and PREFIX-105000 sort
    // after the last key, and the bare PREFIX before the first.
    EXPECT_EQ(table->Find(name(-1)), nullptr);
    EXPECT_EQ(table->Find(name(5000)), nullptr);
    EXPECT_EQ(table->Find(std::string_view("PREFIX")), nullptr);
    TcmIndex* main = table->Indexes(0);
    for (int i = 0; i + 1 < main->Count(); ++i)
        ASSERT_LT(main->Records(i)->GetAsString(0), main->Records(i + 1)->GetAsString(0));
    // the duplicates of the second index: each record by identity
    TcmIndex* byNr = table->Indexes(1);
    // Only seven different numbers are spread over 3000 records, so over 400 entries share each
    // key. PosOf must return the place of this very record and not of an equal one; steps of 97
    // sample 31 places.
    for (int i = 0; i < byNr->Count(); i += 97)
        EXPECT_EQ(byNr->PosOf(*byNr->Records(i)), i);
    // a search between two keys gives the place of the next one
    TcmRecordPtr key(table->NewSearchRecord());
    // PREFIX-1015005 sorts after PREFIX-101500, its own prefix, and before PREFIX-101501.
    key->SetAsString(0, name(1500) + "5");
    // Starts at an impossible place, so the check below shows that Search sets it even when it
    // returns false.
    int32_t pos = -1;
    EXPECT_FALSE(main->Search(*key, pos));
    EXPECT_EQ(main->Records(pos)->GetAsString(0), name(1501));
    // removing keeps them findable
    for (int number = 0; number < 3000; number += 3)
        ASSERT_GE(table->Kill(table->Find(name(number))), 0);
    // Both outcomes are checked: the 1000 multiples of 3 are gone and the other 2000 are still
    // found.
    for (int number = 0; number < 3000; ++number)
        EXPECT_EQ(table->Find(name(number)) != nullptr, number % 3 != 0) << number;
}

} // namespace
} // namespace vor
