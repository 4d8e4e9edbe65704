// The stream: exact bytes, round trips, records as pages, files of versions 2
// and 3, and damaged input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb_fixture.hpp"

namespace vor {
namespace {

std::string Bytes(std::initializer_list<int> aBytes) {
    std::string bytes;
    for (int b : aBytes)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

std::string Save(TcmDatabase& aDatabase, bool aStructureOnly = false) {
    TMemoryStream stream;
    aDatabase.SaveToStream(stream, aStructureOnly);
    return stream.ToString();
}

std::unique_ptr<TcmDatabase> Load(const std::string& aBytes,
                                  const TcmCustomClassDefinitions* aDefinitions = nullptr) {
    TMemoryStream stream(aBytes);
    return TcmDatabase::LoadFromStream(stream, aDefinitions);
}

TEST(Stream, EmptyDatabase) {
    TcmDatabase database;
    database.ApplicationName = "App";
    EXPECT_EQ(Save(database), Bytes({2, 0, 0, 0, 3, 0, 0, 0, 'A', 'p', 'p', 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto loaded = Load(Save(database));
    EXPECT_EQ(loaded->ApplicationName, "App");
    EXPECT_TRUE(loaded->RollBackEnabled());
    EXPECT_EQ(loaded->NrTables(), 0);
}

TEST(Stream, WrongVersion) {
    try {
        Load(Bytes({5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid on disk structure. [Version=5]");
    }
}

// The bytes of one record stream per column type.
TEST(Stream, RecordEncodings) {
    TcmDatabase database;
    TcmTable* table = database.CreateTable("T");
    table->AddColumn(mdtVarChar, "V", 10);
    table->AddColumn(mdtNumeric, "N");
    table->AddColumn(mdtDecimal, "D");
    table->AddColumn(mdtDateTime, "DT");
    table->AddColumn(mdtChar, "C", 4);
    table->AddColumn(mdtBlob, "B");
    table->AddColumn(mdtUnknown, "U");
    table->AddIndex("PK", false, {});
    TcmRecordPtr record(table->NewRecord());
    auto bytesOf = [&](const TcmRecord& aRecord) {
        TMemoryStream stream;
        aRecord.SaveToStream(stream);
        return stream.ToString();
    };
    // all null: 1 + 5 + 11 + 9 + 1 + 1 + 0 bytes, fixed-width values present
    const std::string nulls = bytesOf(*record);
    ASSERT_EQ(nulls.size(), 28u);
    EXPECT_EQ(nulls[0], '\x01');
    EXPECT_EQ(nulls[1], '\x01');
    EXPECT_EQ(nulls[6], '\x01');
    EXPECT_EQ(nulls[17], '\x01');

    record->SetAsString(0, "abc");
    record->SetAsNumeric(1, -2);
    record->SetAsDecimal(2, 1.0);
    record->SetAsDateTime(3, 2.5);
    record->SetAsString(4, "xy");
    TMemoryStream blob("\x07");
    record->SetAsBlob(5, blob);
    const std::string expected = Bytes({0, 3, 0, 0, 0, 'a', 'b', 'c'}) + Bytes({0, 0xFE, 0xFF, 0xFF, 0xFF}) +
                                 Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}) +
                                 Bytes({0, 0, 0, 0, 0, 0, 0, 4, 0x40}) + Bytes({0, 2, 0, 0, 0, 'x', 'y'}) +
                                 Bytes({0, 1, 0, 0, 0, 1, 7});
    EXPECT_EQ(bytesOf(*record), expected);
    // a blob that was not fetched: count 0, retrieved 0, no bytes
    table->Columns(5)->DelayBlobRetrieval = true;
    record->SetAsUnretrievedBlob(5, false);
    EXPECT_EQ(bytesOf(*record).substr(expected.size() - 7), Bytes({0, 0, 0, 0, 0, 0}));
}

//! Three tables, indexes, nulls, a delayed memo, blobs, expression types and relations.
std::unique_ptr<TcmDatabase> MakeSample() {
    auto database = std::make_unique<TcmDatabase>();
    database->ApplicationName = "Sample";
    TcmTable* person = test::AddPersonTable(*database);
    TcmTable* pet = database->CreateTable("PET");
    pet->AddColumn(mdtNumeric, "ID", 0, true);
    pet->AddColumn(mdtNumeric, "OWNER");
    pet->AddColumn(mdtChar, "KIND", 8);
    pet->AddColumn(mdtDateTime, "BORN");
    pet->AddColumn(std::make_unique<TcmColumn>(pet, mdtMemo, "NOTES", "Notes", "N", false, true, false, true,
                                               true, 30, 0, 0, false, true));
    pet->AddColumn(mdtBlob, "PHOTO");
    pet->AddIndex("PK_PET", true, {0});
    pet->AddIndex("BY_OWNER", false, {1, 2});
    pet->EnsureExpressionTypes().Add(std::string("Pet \xFF\x00\x02 of \xFF\x00\x01", 13));
    TcmTable* scratch = database->CreateTable("SCRATCH");
    scratch->AddColumn(mdtNumeric, "X");
    scratch->AddIndex("PK_SCRATCH", true, {0});
    scratch->Add({"1"});
    scratch->StoreTableData = false;
    auto relation = std::make_unique<TcmTableRelation>(0, database.get(), true, "FK_PET_OWNER", 1, 0, 0);
    relation->AddColumnCouple(1, 0);
    database->AddTableRelation(std::move(relation));

    for (int id = 1; id <= 50; ++id)
        person->Add({std::to_string(id * 7 % 51), id % 5 ? "Name " + std::to_string(id % 9) : "",
                     id % 3 ? std::to_string(id) + ".25" : ""});
    for (int id = 1; id <= 30; ++id) {
        TcmRecordPtr r(pet->NewRecord());
        r->SetAsNumeric(0, 100 - id);
        if (id % 4) r->SetAsNumeric(1, id * 7 % 51 == 0 ? 7 : id * 7 % 51);
        r->SetAsString(2, id % 2 ? "cat" : "dog");
        if (id % 3) r->SetAsDateTime(3, 40000.5 + id);
        if (id % 5 == 0)
            r->SetAsUnretrievedBlob(4, false);
        else if (id % 5 == 1)
            r->SetAsMemo(4, "line one\r\nline two \xC3\xA9");
        if (id % 2) {
            TMemoryStream photo(std::string(static_cast<size_t>(id), static_cast<char>(id)));
            r->SetAsBlob(5, photo);
        }
        pet->Add(r.get());
        r.release();
    }
    return database;
}

void ExpectSameTable(TcmTable& a, TcmTable& b, bool aWithData) {
    ASSERT_EQ(a.Identifier(), b.Identifier());
    ASSERT_EQ(a.NrColumns(), b.NrColumns());
    for (int i = 0; i < a.NrColumns(); ++i)
        EXPECT_TRUE(a.Columns(i)->SameDefinition(*b.Columns(i))) << i;
    ASSERT_EQ(a.NrIndexes(), b.NrIndexes());
    for (int i = 0; i < a.NrIndexes(); ++i) {
        TcmIndex& ia = *a.Indexes(i);
        TcmIndex& ib = *b.Indexes(i);
        EXPECT_EQ(ia.Identifier(), ib.Identifier());
        EXPECT_EQ(ia.Unique(), ib.Unique());
        EXPECT_EQ(ia.ColumnNrs(), ib.ColumnNrs());
        if (!aWithData) {
            EXPECT_EQ(ib.Count(), 0);
            continue;
        }
        ASSERT_EQ(ia.Count(), ib.Count());
        // the same records in the same order, on every index
        for (int r = 0; r < ia.Count(); ++r)
            EXPECT_TRUE(ia.Records(r)->SameValues(*ib.Records(r))) << i << " " << r;
    }
}

TEST(Stream, SaveAndLoadGiveTheSameDatabase) {
    auto database = MakeSample();
    const std::string bytes = Save(*database);
    auto loaded = Load(bytes);
    ASSERT_EQ(loaded->NrTables(), 3);
    EXPECT_EQ(loaded->ApplicationName, "Sample");
    ExpectSameTable(*database->Tables(0), *loaded->Tables(0), true);
    ExpectSameTable(*database->Tables(1), *loaded->Tables(1), true);
    ExpectSameTable(*database->Tables(2), *loaded->Tables(2), false); // StoreTableData off
    EXPECT_EQ(loaded->Tables(1)->ExpressionTypes()->fExpressionTypes,
              database->Tables(1)->ExpressionTypes()->fExpressionTypes);
    ASSERT_EQ(loaded->NrRelations(), 1);
    TcmTableRelation* relation = loaded->Relations(0);
    EXPECT_EQ(relation->Identifier(), "FK_PET_OWNER");
    EXPECT_TRUE(relation->IsForeignKey());
    EXPECT_EQ(relation->FromTableNr(), 1);
    EXPECT_EQ(relation->ToTableNr(), 0);
    EXPECT_EQ(relation->FromColumnNr(0), 1);
    EXPECT_EQ(relation->ToColumnNr(0), 0);
    // a second save writes the same bytes, except that the index capacities
    // (written, not read) are now the record counts
    const std::string again = Save(*loaded);
    EXPECT_EQ(again.size(), bytes.size());
    EXPECT_EQ(Save(*Load(again)), again);
    // the loaded relation works: a dangling owner is refused
    TcmRecordPtr pet(loaded->Tables(1)->NewRecord());
    pet->SetAsNumeric(0, 1000);
    pet->SetAsNumeric(1, 999);
    EXPECT_THROW(loaded->Tables(1)->Add(pet.get()), EMemDB_ReferenceViolation);
    // the delayed memo is still waiting for its handler
    TcmRecord* waiting = loaded->Tables(1)->Find(95);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->IsRetrieved(4));
    EXPECT_FALSE(waiting->GetIsNULL(4));
}

TEST(Stream, EveryTargetGetsTheSameBytes) {
    auto database = MakeSample();
    // texts far beyond their declared length outgrow any room reserved ahead
    TcmTable* notes = database->CreateTable("NOTES");
    notes->AddColumn(mdtNumeric, "ID");
    notes->AddColumn(mdtVarChar, "TEXT", 4);
    notes->AddIndex("PK_NOTES", true, {0});
    for (int id = 0; id < 3000; ++id)
        notes->Add(
            {std::to_string(id), std::string(static_cast<size_t>(200 + id % 300), char('a' + id % 26))});
    const std::string bytes = Save(*database);
    ExpectSameTable(*notes, *Load(bytes)->Tables(3), true);

    // into a memory stream behind bytes already there: they stay, the rest
    // is cut to what was written
    TMemoryStream behind(std::string("head") + std::string(10, 'x'));
    behind.SetPosition(4);
    database->SaveToStream(behind);
    EXPECT_EQ(behind.ToString(), "head" + bytes);

    // through the buffer of a stream that is not in memory
    const std::string path = testing::TempDir() + "/memdb_stream_target.bin";
    {
        TFileStream file(path, TFileStream::TMode::fmCreate);
        database->SaveToStream(file);
    }
    EXPECT_EQ(LoadFileToString(path), bytes);
    std::remove(path.c_str());

    // one record written into the middle of a memory stream keeps what follows
    TcmRecord* first = notes->Records(0);
    TMemoryStream one;
    first->SaveToStream(one);
    const std::string record = one.ToString();
    TMemoryStream middle(std::string(record.size() + 6, '#'));
    middle.SetPosition(3);
    first->SaveToStream(middle);
    EXPECT_EQ(middle.ToString(), "###" + record + "###");
    EXPECT_EQ(middle.Position(), int64_t(3 + record.size()));
}

//! The version of a saved stream.
int32_t VersionOf(const std::string& aBytes) {
    int32_t version = 0;
    std::memcpy(&version, aBytes.data(), 4);
    return version;
}

// A file written before records went as pages (version 2) loads as it did.
TEST(Stream, VersionTwoFileLoads) {
    const std::string file = std::string(VOR_MEMDB_TEST_DATA) + "/sample-version2.memdb";
    const std::string bytes = LoadFileToString(file);
    ASSERT_EQ(VersionOf(bytes), 2);
    auto loaded = Load(bytes);
    auto database = MakeSample();
    ASSERT_EQ(loaded->NrTables(), 3);
    ExpectSameTable(*database->Tables(0), *loaded->Tables(0), true);
    ExpectSameTable(*database->Tables(1), *loaded->Tables(1), true);
    ExpectSameTable(*database->Tables(2), *loaded->Tables(2), false);
    EXPECT_FALSE(loaded->Tables(1)->Find(95)->IsRetrieved(4));
    // saved again, it is version 4 (PERSON goes as pages) and loads the same
    const std::string again = Save(*loaded);
    EXPECT_EQ(VersionOf(again), 4);
    ExpectSameTable(*database->Tables(0), *Load(again)->Tables(0), true);
}

// Without a table whose records can go as pages a save is version 2.
TEST(Stream, VersionTwoWithoutPages) {
    auto database = MakeSample();
    database->Tables(0)->StoreTableData = false;
    EXPECT_EQ(VersionOf(Save(*database)), 2);
    // a text out of line keeps a table out of the pages
    database->Tables(0)->StoreTableData = true;
    database->Tables(0)->Records(3)->SetAsString(1, std::string(300, 'w'));
    EXPECT_EQ(VersionOf(Save(*database)), 2);
    database->Tables(0)->Records(3)->SetAsString(1, "short again");
    EXPECT_EQ(VersionOf(Save(*database)), 4);
}

//! Edits, deletes and adds records.
void Change(TcmTable& aTable) {
    aTable.DataBase()->CheckDeleteReferences = false;
    TcmRecord* record = aTable.Find(7);
    ASSERT_NE(record, nullptr);
    record->Edit();
    record->SetAsString(1, std::string(120, 'L')); // out of line now
    record->SetAsNumeric(0, 700);
    record->Post();
    aTable.Kill(aTable.Find(14));
    for (int id = 60; id < 200; ++id)
        aTable.Add({std::to_string(id), "Added " + std::to_string(id), "1.5"});
}

TEST(Stream, RecordsAsPagesLoadTakenOrCopied) {
    auto database = MakeSample();
    const std::string bytes = Save(*database);
    ASSERT_EQ(VersionOf(bytes), 4);
    // taken over: the stream is left empty
    TMemoryStream stream(bytes);
    auto taken = TcmDatabase::TakeFromStream(stream);
    EXPECT_EQ(stream.Size(), 0);
    auto copied = Load(bytes);
    for (TcmDatabase* loaded : {taken.get(), copied.get()}) {
        ExpectSameTable(*database->Tables(0), *loaded->Tables(0), true);
        ExpectSameTable(*database->Tables(1), *loaded->Tables(1), true);
        EXPECT_FALSE(loaded->Tables(0)->Records(0)->Changed());
    }
    // the loaded records take edits, deletes and new records like any others
    auto original = MakeSample();
    for (TcmDatabase* changed : {original.get(), taken.get(), copied.get()})
        Change(*changed->Tables(0));
    ExpectSameTable(*original->Tables(0), *taken->Tables(0), true);
    ExpectSameTable(*original->Tables(0), *copied->Tables(0), true);
    // and go as pages again
    const std::string twice = Save(*taken);
    ExpectSameTable(*original->Tables(0), *Load(twice)->Tables(0), true);
    TMemoryStream behind(std::string(5, 'h') + twice);
    behind.SetPosition(5); // off its page: the pages are copied
    ExpectSameTable(*original->Tables(0), *TcmDatabase::TakeFromStream(behind)->Tables(0), true);
}

// A file of version 3, whose record pages kept 8 bytes of object behind each
// block, loads copied or taken, and damaged it raises.
TEST(Stream, VersionThreeFileLoads) {
    const std::string file = std::string(VOR_MEMDB_TEST_DATA) + "/sample-version3.memdb";
    const std::string bytes = LoadFileToString(file);
    ASSERT_EQ(VersionOf(bytes), 3);
    auto database = MakeSample();
    TMemoryStream stream(bytes);
    auto taken = TcmDatabase::TakeFromStream(stream);
    auto copied = Load(bytes);
    for (TcmDatabase* loaded : {copied.get(), taken.get()}) {
        ASSERT_EQ(loaded->NrTables(), 3);
        ExpectSameTable(*database->Tables(0), *loaded->Tables(0), true);
        ExpectSameTable(*database->Tables(1), *loaded->Tables(1), true);
        ExpectSameTable(*database->Tables(2), *loaded->Tables(2), false);
    }
    // saved again, they are this version's pages
    EXPECT_EQ(VersionOf(Save(*taken)), 4);
    ExpectSameTable(*database->Tables(0), *Load(Save(*taken))->Tables(0), true);
    // and the records take changes like any others
    Change(*taken->Tables(0));
    auto changed = MakeSample();
    Change(*changed->Tables(0));
    ExpectSameTable(*changed->Tables(0), *taken->Tables(0), true);
    ExpectSameTable(*changed->Tables(0), *Load(Save(*taken))->Tables(0), true);
    // an entry that names no record's place of a version-3 page
    const size_t room = size_t(database->Tables(0)->BlockRoom());
    const size_t perPage = TcmRecordArena::PiecesPerPage(room + 8, TcmRecordArena::kPageSize);
    std::string damaged = bytes;
    const size_t entries = 4096 + 4096 * ((50 + perPage - 1) / perPage);
    damaged[entries + 4] = char(damaged[entries + 4] + 1);
    EXPECT_THROW(Load(damaged), EReadError);
}

// A table whose columns changed after its records were gone holds pages of
// records of two sizes.
TEST(Stream, PagesAfterTheColumnsChanged) {
    TcmDatabase database;
    TcmTable* table = database.CreateTable("T");
    table->AddColumn(mdtNumeric, "K");
    table->AddIndex("PK_T", true, {0});
    for (int k = 0; k < 300; ++k)
        table->Add({std::to_string(k)});
    table->KillAll();
    table->AddColumn(mdtChar, "C", 20);
    for (int k = 0; k < 300; ++k)
        table->Add({std::to_string(k), "c" + std::to_string(k)});
    const std::string bytes = Save(database);
    auto loaded = Load(bytes);
    ExpectSameTable(*table, *loaded->Tables(0), true);
}

TEST(Stream, DamagedPagesRaise) {
    auto database = MakeSample();
    const std::string bytes = Save(*database);
    // PERSON's head is short: its page starts at the first 4096 bytes, its
    // first record at the page's first place, and its entries follow
    const size_t pages = 4096;
    ASSERT_EQ(VersionOf(bytes), 4);
    TcmTable& person = *database->Tables(0);
    const size_t first = TcmRecordArena::FirstPieceOffset(size_t(person.BlockRoom()));
    const size_t perPage = TcmRecordArena::PiecesPerPage(size_t(person.BlockRoom()));
    auto expectDamaged = [&](const std::string& aBytes) {
        try {
            Load(aBytes);
            FAIL();
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find("Damaged memory database stream"), std::string::npos);
        }
    };
    // a text count beyond its region (it would be read as a pointer)
    std::string damaged = bytes;
    damaged[pages + first + size_t(person.Columns(1)->fOffset_Size)] = char(0xFF);
    expectDamaged(damaged);
    // an entry that names no record's place
    damaged = bytes;
    const size_t entries = pages + 4096 * ((50 + perPage - 1) / perPage);
    damaged[entries + 4] = char(damaged[entries + 4] + 1);
    expectDamaged(damaged);
}

TEST(Stream, StructureOnly) {
    auto database = MakeSample();
    const std::string bytes = Save(*database, true);
    TMemoryStream stream(bytes);
    auto loaded = TcmDatabase::LoadFromStream(stream, nullptr, true);
    for (int t = 0; t < 3; ++t)
        ExpectSameTable(*database->Tables(t), *loaded->Tables(t), false);
    TMemoryStream full(Save(*database));
    EXPECT_THROW(TcmDatabase::LoadFromStream(full, nullptr, true), EReadError);
}

TEST(Stream, EveryPrefixRaisesAndNothingLeaks) {
    auto database = MakeSample();
    const std::string bytes = Save(*database);
    for (size_t length = 0; length < bytes.size(); ++length) {
        TMemoryStream stream(bytes.substr(0, length));
        EXPECT_THROW(TcmDatabase::LoadFromStream(stream), Exception) << length;
    }
    TMemoryStream whole(bytes + "trailing");
    auto loaded = TcmDatabase::LoadFromStream(whole);
    EXPECT_EQ(whole.Position(), static_cast<int64_t>(bytes.size())); // stops at its own end
}

TEST(Stream, DamagedBytesRaiseOrLoadButNeverCrash) {
    auto database = MakeSample();
    // this version's pages, and those of version 3
    const std::string saved = Save(*database);
    const std::string version3 =
        LoadFileToString(std::string(VOR_MEMDB_TEST_DATA) + "/sample-version3.memdb");
    std::mt19937 random(11);
    int raised = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const std::string& bytes = trial % 4 == 3 ? version3 : saved;
        std::string damaged = bytes;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const size_t at = random() % damaged.size();
            damaged[at] = static_cast<char>(trial % 3 == 0 ? 0xFF : random());
        }
        try {
            auto loaded = Load(damaged);
            // whatever loaded must be usable
            for (int t = 0; t < loaded->NrTables(); ++t)
                for (int r = 0; r < loaded->Tables(t)->Count(); ++r)
                    for (int c = 0; c < loaded->Tables(t)->NrColumns(); ++c)
                        if (loaded->Tables(t)->Columns(c)->Datatype != mdtMemo)
                            (void)loaded->Tables(t)->Records(r)->GetAsString(c);
        } catch (const Exception&) {
            ++raised;
        }
    }
    EXPECT_GT(raised, 0);
}

struct TCountedRecord : TcmCustomRecord {
    explicit TCountedRecord(TcmTable& aTable) : TcmCustomRecord(aTable) {}
    void Init() override { ++Inits; }
    static inline int Inits = 0;
};
struct TCountedTable : TcmTable {
    using TcmTable::TcmTable;
    void Init() override { Loaded = true; }
    bool Loaded = false;
};
struct TCountedDatabase : TcmDatabase {
    void Init() override { Loaded = true; }
    bool Loaded = false;
};

TEST(Stream, CustomClassesAreUsedWhenLoading) {
    auto database = MakeSample();
    TcmCustomClassDefinitions definitions;
    definitions.AddDefinition("pet", TableClassOf<TcmTable>(), nullptr);
    definitions.AddDefinition("PET", TableClassOf<TCountedTable>(), RecordClassOf<TCountedRecord>());
    definitions.SetDatabaseClass(DatabaseClassOf<TCountedDatabase>());
    EXPECT_EQ(definitions.Count(), 1); // the second definition replaced the first
    TCountedRecord::Inits = 0;
    auto loaded = Load(Save(*database), &definitions);
    auto* db = dynamic_cast<TCountedDatabase*>(loaded.get());
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->Loaded);
    auto* pet = dynamic_cast<TCountedTable*>(loaded->Tables(1));
    ASSERT_NE(pet, nullptr);
    EXPECT_TRUE(pet->Loaded);
    EXPECT_EQ(TCountedRecord::Inits, 30);
    EXPECT_NE(RecordAs<TCountedRecord>(pet->Records(0)), nullptr);
    EXPECT_EQ(dynamic_cast<TCountedTable*>(loaded->Tables(0)), nullptr);
}

// Records saved as pages become records of a custom class one by one.
TEST(Stream, PagesBecomeRecordsOfACustomClass) {
    auto database = MakeSample();
    const std::string bytes = Save(*database);
    TcmCustomClassDefinitions definitions;
    definitions.AddDefinition("PERSON", TableClassOf<TcmTable>(), RecordClassOf<TCountedRecord>());
    TCountedRecord::Inits = 0;
    TMemoryStream stream(bytes);
    auto loaded = TcmDatabase::LoadFromStream(stream, &definitions);
    EXPECT_EQ(stream.ToString(), bytes); // the caller's bytes stay as they were
    EXPECT_EQ(TCountedRecord::Inits, 50);
    ExpectSameTable(*database->Tables(0), *loaded->Tables(0), true);
    EXPECT_NE(RecordAs<TCountedRecord>(loaded->Tables(0)->Records(0)), nullptr);
}

} // namespace
} // namespace vor
