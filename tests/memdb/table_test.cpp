// Tables and indexes: order, duplicates, searching, index violations,
// rebuilding indexes and capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <random>

#include "core/lists.hpp"
#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb_fixture.hpp"

namespace vor {
namespace {

TEST(Table, DuplicatesKeepInsertOrderReversedAndPosOfFindsEachByIdentity) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    table->Add({"1", "same", ""});
    table->Add({"2", "SAME", ""}); // the name index ignores case: an equal key
    // Index 0 is the primary index on ID, index 1 the one on NAME. Find(1) and Find(2) below go
    // through the first, so the expected records do not depend on the index under test.
    TcmIndex* byName = table->Indexes(1);
    ASSERT_EQ(byName->Count(), 2);
    EXPECT_EQ(byName->Records(0)->GetAsNumeric(0), 2); // the later insert lands first
    // Both names compare equal, so a search by key alone could give position 0 for either record.
    // PosOf has to go on until it meets the record itself: record 1 at position 1, record 2 at 0.
    EXPECT_EQ(byName->PosOf(*table->Find(1)), 1);
    EXPECT_EQ(byName->PosOf(*table->Find(2)), 0);
}

TEST(Table, NumericKeysAtTheEdgesAreFoundAndKeptApart) {
    // null and the smallest integer share a key prefix; every other value
    // is told apart by its prefix alone
    TcmDatabase database;
    TcmTable* table = database.CreateTable("EDGES");
    table->AddColumn(mdtNumeric, "K");
    table->AddColumn(mdtNumeric, "N");
    table->AddIndex("PK_EDGES", true, {0});
    TcmIndex* byN = table->AddIndex("BY_N", false, {1});
    const std::vector<int32_t> keys{INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    // This row takes N = 5, a value that no row of the loop below gets, so it sorts last in BY_N
    // although its null key sorts first in PK_EDGES.
    table->Add({"", "5"}); // a null key sorts first
    // The remainder keeps the sign of the key, so N is 0, -1, -1, 0, 1, 0, 1 for the seven keys.
    // That gives the non-unique index BY_N equal keys to tell apart.
    for (int32_t key : keys)
        table->Add({std::to_string(key), std::to_string(key % 2)});
    // One null and one INT32_MIN are stored side by side by now, so the shared prefix did not make
    // them equal. A second of either is a real duplicate and must be refused.
    EXPECT_THROW(table->Add({"", "7"}), EMemDB_IndexViolation);
    EXPECT_THROW(table->Add({std::to_string(INT32_MIN), "7"}), EMemDB_IndexViolation);
    for (int32_t key : keys) {
        TcmRecord* found = table->Find(key);
        ASSERT_NE(found, nullptr) << key;
        // Looking up INT32_MIN could end at the null row, whose prefix is the same. The null test
        // shows that the full comparison was made.
        EXPECT_FALSE(found->IsNull(0)) << key;
        EXPECT_EQ(found->GetAsNumeric(0), key);
    }
    EXPECT_EQ(table->Find(2), nullptr);
    EXPECT_TRUE(table->Records(0)->IsNull(0));
    EXPECT_EQ(table->Records(1)->GetAsNumeric(0), INT32_MIN);
    // a non-unique index finds the first of the equal keys and each record by identity
    int32_t pos = -1;
    // The search record needs a value only in column 1, the single column of BY_N. The key column
    // K stays unset and plays no part in the comparison.
    TcmRecordPtr key = table->NewSearchRecord();
    key->SetAsNumeric(1, 1);
    ASSERT_TRUE(byN->Search(*key, pos));
    EXPECT_EQ(byN->Records(pos)->GetAsNumeric(1), 1);
    // BY_N holds -1, -1, 0, 0, 0, 1, 1, 5, so the first 1 is at position 5 and its neighbour on
    // the left is a 0. The test for pos == 0 comes first to keep pos - 1 from becoming -1.
    EXPECT_TRUE(pos == 0 || byN->Records(pos - 1)->GetAsNumeric(1) < 1);
    for (int32_t r = 0; r < table->Count(); ++r)
        EXPECT_EQ(byN->Records(byN->PosOf(*table->Records(r))), table->Records(r));
}

TEST(Table, UniqueViolationNamesTableAndIndexAndLeavesNothingBehind) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    table->Add({"1", "a", ""});
    // Add gets only a bare pointer to this record. As the insert is refused, the table does not
    // take the record over and the smart pointer still frees it.
    TcmRecordPtr duplicate(table->NewRecord());
    duplicate->SetAsString(0, "1");
    duplicate->SetAsString(1, "b");
    try {
        table->Add(duplicate.get());
        FAIL();
    } catch (const EMemDB_IndexViolation& e) {
        EXPECT_STREQ(e.what(), "Index violation on index 'PERSON.PK_PERSON'.");
    }
    EXPECT_EQ(table->Count(), 1);
    // The violation arises in the primary index, but the name "b" would have been a valid entry in
    // the name index. A count of 1 shows that no entry for the refused record is left there.
    EXPECT_EQ(table->Indexes(1)->Count(), 1);
    // one null key is allowed in a unique index, a second is not
    TcmTable* codes = database.CreateTable("CODES");
    codes->AddColumn(mdtVarChar, "CODE", 10);
    codes->AddIndex("PK_CODES", true, {0});
    codes->Add(std::vector<std::string>{""});
    EXPECT_THROW(codes->Add(std::vector<std::string>{""}), EMemDB_IndexViolation);
}

TEST(Table, KillWithACopyFreesTheStoredRecord) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    table->Add({"1", "a", ""});
    table->Add({"2", "b", ""});
    // The clone has the same key as record 1 but is another object, so Kill has to find the stored
    // record by its key. The copy stays valid afterwards and serves for the second Kill, which
    // finds nothing and throws.
    TcmRecordPtr copy(table->Find(1)->Clone());
    EXPECT_EQ(table->Kill(copy.get()), 0);
    EXPECT_EQ(table->Count(), 1);
    EXPECT_EQ(table->Indexes(1)->Count(), 1);
    EXPECT_EQ(table->Find(1), nullptr);
    EXPECT_THROW(table->Kill(copy.get()), EMemDB_PosOutOfBounds);
    EXPECT_THROW(table->Records(5), EMemDB_PosOutOfBounds);
}

TEST(Table, FindFirstAndNextWalkTheMatchesInIndexOrder) {
    TcmDatabase database;
    TcmTable* table = database.CreateTable("ITEM");
    table->AddColumn(mdtNumeric, "GROUP_ID");
    table->AddColumn(mdtNumeric, "NR");
    table->AddIndex("PK_ITEM", true, {0, 1});
    // The pairs come in mixed order, while PK_ITEM sorts them as (1,9), (2,1), (2,2), (2,3),
    // (3,1). Searching the first column for 2 must therefore give NR 1, 2, 3.
    for (auto [group, nr] : {std::pair{2, 3}, {1, 9}, {2, 1}, {3, 1}, {2, 2}})
        table->Add({std::to_string(group), std::to_string(nr)});
    std::unique_ptr<TcmSearchResult> search;
    std::vector<int> found;
    // FindFirst creates the search object and positions it, and FindNext carries on from the state
    // kept there. A null record ends the walk.
    for (TcmRecord* r = table->FindFirst(0, search, 2); r; r = table->FindNext(search.get()))
        found.push_back(r->GetAsNumeric(1));
    EXPECT_EQ(found, (std::vector<int>{1, 2, 3}));
    // The null that ended the loop may be fetched only once: a further FindNext on the exhausted
    // search throws instead of returning null again.
    EXPECT_THROW(table->FindNext(search.get()), EMemDB_PosOutOfBounds);
    table->FindClose(search);
    EXPECT_EQ(search, nullptr);
    // FindClose has reset the pointer, so closing twice is an error and not a silent no-op.
    EXPECT_THROW(table->FindClose(search), EInternal);
    // A search without a match still creates the search object, with Ignore() set. The unique_ptr
    // frees it at the end of the test.
    EXPECT_EQ(table->FindFirst(0, search, 7), nullptr);
    EXPECT_TRUE(search->Ignore());
    // an exact find needs every key column
    EXPECT_EQ(table->Find(0, std::vector<std::string>{"2", "2"})->GetAsNumeric(1), 2);
    EXPECT_EQ(table->Find(0, "2"), nullptr);
}

TEST(Table, NewID) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    // An empty table starts at 1. Otherwise the result is the highest key plus one: with 1, 2 and
    // 7 it is 8, and the gap from 3 to 6 is not filled.
    EXPECT_EQ(table->NewID(), 1);
    for (const char* id : {"1", "2", "7"})
        table->Add({id, "", ""});
    EXPECT_EQ(table->NewID(), 8);
    TcmTable* textual = database.CreateTable("TEXTUAL");
    textual->AddColumn(mdtVarChar, "K", 5);
    // There is no next number for a text key, so NewID refuses a table whose first column is not
    // numeric.
    EXPECT_THROW(textual->NewID(), EInternal);
}

TEST(Table, AddingAPrimaryIndexCollectsTheViolations) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    table->Add({"1", "x", ""});
    table->Add({"2", "y", ""});
    table->Add({"3", "x", ""});
    // The last argument puts the new index in front of the others as the primary one. Two of the
    // three names are "x", so one record cannot stay: it moves to the violation list and must
    // vanish from the older indexes as well.
    table->AddIndex("UNIQUE_NAME", true, {1}, true);
    EXPECT_EQ(table->Indexes(0)->Identifier(), "UNIQUE_NAME");
    ASSERT_NE(table->ViolationList(), nullptr);
    EXPECT_EQ(table->ViolationList()->size(), 1u);
    EXPECT_EQ(table->Count(), 2);
    for (int i = 0; i < table->NrIndexes(); ++i)
        EXPECT_EQ(table->Indexes(i)->Count(), 2);
    table->ClearViolationList();
    EXPECT_EQ(table->ViolationList(), nullptr);
    EXPECT_EQ(table->IndexIdentifiers(), (std::vector<std::string>{"UNIQUE_NAME", "PK_PERSON", "BY_NAME"}));
    // Two records are still stored in the present column layout, so a new column is refused.
    EXPECT_THROW(table->AddColumn(mdtNumeric, "LATE"), EMemDB_CannotChangeStructure);
}

TEST(Table, DropAndEnableIndexes) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    for (int id : {3, 1, 2})
        table->Add({std::to_string(id), "n", ""});
    // The caller now holds the real indexes, and the table keeps a single stand-by index so that
    // its records still have a place. The indexes must be handed back through EnableIndexes.
    auto indexes = table->DropIndexes();
    EXPECT_EQ(table->NrIndexes(), 1);
    EXPECT_EQ(table->Indexes(0)->Identifier(), "Temp Index");
    // The dropped indexes know nothing of this record. EnableIndexes has to enter it into both of
    // them, which the sorted keys 0 to 3 and the count of 4 confirm.
    table->Add({"0", "n", ""});
    table->EnableIndexes(std::move(indexes));
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(table->Indexes(1)->Count(), 4);
}

TEST(Table, KillingFromTheFrontOfANonUniqueIndexStaysLinear) {
    // each kill looks the record up in the name index: the look-up ends at
    // the record, not at the end of the index
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    constexpr int kRecords = 60000;
    for (int id = 0; id < kRecords; ++id) {
        std::string name = "abcd";
        // Writes the id as four base-26 digits, lowest first: 27 gives "bbaa". Four letters cover
        // 456976 ids, so every odd id gets a name of its own, while the even ones share "same" and
        // form one run of 30000 equal keys.
        for (int k = 0, rest = id; k < 4; ++k, rest /= 26)
            name[size_t(k)] = static_cast<char>('a' + rest % 26);
        table->Add({std::to_string(id), id % 2 ? name : std::string("same"), ""});
    }
    TcmIndex* byName = table->Indexes(1);
    const TcmRecord* third = byName->Records(2);
    EXPECT_EQ(byName->PosOf(*third), 2);
    const auto start = std::chrono::steady_clock::now();
    // Each kill also takes the record out of the primary index, hence the final Count of 0. The
    // pointer third must not be used after this loop, as its record is gone.
    while (byName->Count() > 0)
        table->Kill(byName->Records(0));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(table->Count(), 0);
    EXPECT_LT(seconds, 8.0); // a walk to the end of the index on every kill takes far longer
}

TEST(Table, RemoveObjectFindsARecordWhoseKeyChanged) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    // Turns the letter into the ID: "a" becomes "1", "b" becomes "2" and "c" becomes "3".
    for (const char* name : {"a", "b", "c"})
        table->Add({std::string(1, static_cast<char>(name[0] - 'a' + '1')), name, ""});
    TcmIndex* byName = table->Indexes(1);
    TcmRecord* b = table->Find(2);
    // RemoveObject takes the record out of this one index and returns the position it had. The
    // record itself lives on, which is why b can be added again.
    EXPECT_EQ(byName->RemoveObject(b), 1);
    byName->Add(b);
    b->SetAsString(1, "z"); // written behind the index's back: found by identity
    // The index now reads a, z, c and is no longer sorted. A search for "z" would look behind "c"
    // and miss the record, so only a comparison by identity finds it at position 1.
    EXPECT_EQ(byName->RemoveObject(b), 1);
    EXPECT_EQ(byName->Count(), 2);
    EXPECT_THROW(byName->RemoveObject(b), EMemDB_PosOutOfBounds);
    // Puts b back, now sorted under "z", so that both indexes hold the same three records again.
    byName->Add(b);
}

TEST(Table, IndexesGrowByTheListsGrowMethods) {
    TcmIndex index("I", false);
    EXPECT_EQ(index.GrowMethod(), TcList_GrowMethod::lgmQuarterOfCapacity);
    // Setting a custom delta also switches the grow method; no separate call is needed.
    index.SetCustomDelta(10);
    EXPECT_EQ(index.GrowMethod(), TcList_GrowMethod::lgmCustomDelta);
}

TEST(Table, CapacityLimits) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    for (int id : {1, 2, 3})
        table->Add({std::to_string(id), "", ""});
    // Three records are stored, so 2 is too small. The upper limit is cMaxCapacity itself, and one
    // more is refused.
    EXPECT_THROW(table->SetCapacity(2), EMemDB_CapacityError);
    EXPECT_THROW(table->SetCapacity(TcmIndex::cMaxCapacity + 1), EMemDB_CapacityError);
    table->SetCapacity(1000);
    EXPECT_EQ(table->Capacity(), 1000);
    try {
        table->SetCapacity(-1);
    } catch (const EMemDB_CapacityError& e) {
        EXPECT_STREQ(e.what(), "Maximum database capacity reached.");
    }
}

TEST(Table, KillMarkedNeedsASingleIndex) {
    TcmDatabase database;
    TcmTable* table = database.CreateTable("M");
    table->AddColumn(mdtNumeric, "ID");
    table->AddIndex("PK", true, {0});
    for (int id = 0; id < 10; ++id)
        table->Add({std::to_string(id)});
    for (int id = 0; id < 10; id += 3)
        table->Find(id)->SetMarked(true);
    table->KillMarked();
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{1, 2, 4, 5, 7, 8}));
    TcmTable* person = test::AddPersonTable(database);
    // PERSON has two indexes, and that alone makes KillMarked refuse: the table is empty and
    // nothing in it is marked.
    EXPECT_THROW(person->KillMarked(), EMemDB_InternalError);
}

// Many inserts and deletes in random order against a sorted model: the runs
// of the index must keep order, positions and identity right.
// A small table, and one whose index has several groups of runs.
class RandomChanges : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(RandomChanges, KeepTheIndexesSorted) {
    const auto [keys, steps, deleteEvery] = GetParam();
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    // The fixed seed gives the same sequence of changes on every run, so a failure can be
    // repeated.
    std::mt19937 random(3);
    std::map<int, std::string> model;
    for (int step = 0; step < steps; ++step) {
        const int key = static_cast<int>(random() % static_cast<unsigned>(keys));
        if (random() % static_cast<unsigned>(deleteEvery) == 0 && !model.empty()) {
            // Takes the nearest stored key at or above the drawn one and wraps round to the first:
            // with 3 and 8 stored, 5 picks 8 and 9 picks 3. Each delete step thus removes a record
            // as long as there is one.
            auto it = model.lower_bound(key);
            if (it == model.end()) it = model.begin();
            TcmRecord* record = table->Find(it->first);
            ASSERT_NE(record, nullptr);
            table->Kill(record);
            model.erase(it);
        } else if (!model.count(key)) {
            // There are only keys / 50 names, 100 for 5000 keys, so the name index gets many
            // duplicates. The number of keys must be at least 50, or the remainder would divide by
            // zero.
            const std::string name = "N" + std::to_string(random() % static_cast<unsigned>(keys / 50));
            table->Add({std::to_string(key), name, ""});
            model[key] = name;
        }
    }
    ASSERT_EQ(table->Count(), static_cast<int>(model.size()));
    if (keys > 100000) {
        ASSERT_GT(model.size(), 64u * 512u); // more than one group of runs
    }
    int pos = 0;
    // The map runs through its keys in ascending order, so pos must follow the primary index step
    // by step.
    for (const auto& [key, name] : model) {
        TcmRecord* record = table->Records(pos);
        ASSERT_EQ(record->GetAsNumeric(0), key);
        ASSERT_EQ(table->PosOf(*record), pos);
        ASSERT_EQ(table->Indexes(1)->Records(table->Indexes(1)->PosOf(*record)), record);
        ++pos;
    }
    TcmIndex* byName = table->Indexes(1);
    // Names repeat, so neighbours may compare equal; only a descending pair is an error.
    for (int i = 1; i < byName->Count(); ++i)
        ASSERT_LE(byName->Records(i - 1)->Compare(*byName, *byName->Records(i)), 0);
}

// Each tuple gives the number of keys, the number of steps and how rarely to delete: 3 means about
// one step in three. Only the second case passes the 100000 keys at which several groups of runs
// are demanded.
INSTANTIATE_TEST_SUITE_P(Table, RandomChanges,
                         testing::Values(std::make_tuple(5000, 20000, 3),
                                         std::make_tuple(200000, 100000, 5)));

TEST(Database, TablesByIdentifierAndDuplicates) {
    TcmDatabase database;
    test::AddPersonTable(database);
    // The table was created as PERSON, so the look-up ignores case.
    EXPECT_EQ(database.TableByIdentifier("person"), database.Tables(0));
    EXPECT_EQ(database.TableByIdentifier("nothing"), nullptr);
    try {
        database.CreateTable("PERSON");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Table PERSON already present.");
    }
    EXPECT_EQ(database.TableIdentifiers(), (std::vector<std::string>{"PERSON"}));
    TcmTable* other = database.CreateTable("OTHER");
    // Ownership passes to the caller, so other stays a valid pointer while removed lives. The
    // second RemoveTable finds the table no longer in the database and returns null.
    std::unique_ptr<TcmTable> removed = database.RemoveTable(other);
    EXPECT_EQ(removed.get(), other);
    EXPECT_EQ(database.TableIdentifiers(), (std::vector<std::string>{"PERSON"}));
    EXPECT_EQ(database.RemoveTable(other), nullptr);
}

TEST(Table, ColumnsCannotChangeWhileRecordsOfTheLayoutLive) {
    TcmDatabase database;
    TcmTable* table = database.CreateTable("T");
    table->AddColumn(mdtNumeric, "A");
    TcmRecordPtr loose(table->NewRecord()); // not in the table, but laid out for one column
    EXPECT_THROW(table->AddColumn(mdtVarChar, "B", 10), EMemDB_CannotChangeStructure);
    // Freeing the only record laid out for one column lifts the restriction, and the same
    // AddColumn call now succeeds.
    loose.reset();
    table->AddColumn(mdtVarChar, "B", 10);
    EXPECT_EQ(table->NrColumns(), 2);
}

TEST(Database, SmartDataTypesChooseCharOrVarchar) {
    TcmDatabase database;
    database.SmartDataTypes = true;
    database.MaxCharLength = 8;
    TcmTable* table = database.CreateTable("S");
    // The length decides and not the type asked for: 8 still fits MaxCharLength and becomes
    // mdtChar, 9 exceeds it and becomes mdtVarChar.
    EXPECT_EQ(table->AddColumn(mdtVarChar, "SHORT", 8)->Datatype, mdtChar);
    EXPECT_EQ(table->AddColumn(mdtChar, "LONG", 9)->Datatype, mdtVarChar);
}

} // namespace
} // namespace vor
