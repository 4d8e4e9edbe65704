// The entity diagram's records of a table, read from a cache database built
// from a small schema of referencing tables (the referential fixture).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "entity/entity_data.hpp"
#include "entity_fixture.hpp"
#include "memdb/memory_record.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"

namespace vor::test {
namespace {

using namespace vor::cdentity;
using EntityDataTest = EntityFixture;

//! Adds a row to a table of the cache database, values by column number.
void AddRow(TcmTable& aTable, const std::vector<std::pair<int32_t, std::string>>& aValues) {
    // The smart pointer frees the record if setting a value or adding it throws. Once Add has
    // succeeded the table holds the record, so the pointer must let go of it or it would be freed
    // while still in use.
    TcmRecordPtr record(aTable.NewRecord());
    for (const auto& [column, value] : aValues)
        record->SetAsString(column, value);
    aTable.Add(record.get());
    record.release();
}

// Adds an index on table 9102 (R_ITEM) with one row for each column, in the order given.
void AddIndex(TcCacheDB& aCache, int32_t aID, const std::string& aIdentifier, const char* aPrimary,
              const char* aUnique, const std::vector<int32_t>& aColumns) {
    TcmTable& indexes = *aCache.Tables(tblIndex);
    AddRow(indexes, {{fldIndex_ID, std::to_string(aID)},
                     {indexes.ColumnByIdentifier("ISSYSTEM"), "N"},
                     {fldIndex_Identifier, aIdentifier},
                     {fldIndex_Orv_Table, "9102"},
                     {fldIndex_Primary_, aPrimary},
                     {fldIndex_Unique_, aUnique}});
    // Column rows get IDs derived from the index: 9902 yields 99021 and 99022. They stay distinct
    // for neighbouring index IDs as long as an index has at most ten columns.
    int32_t part = aID * 10;
    for (int32_t column : aColumns)
        AddRow(*aCache.Tables(tblIndexColumn), {{fldIndexColumn_ID, std::to_string(++part)},
                                                {fldIndexColumn_Orv_Index, std::to_string(aID)},
                                                {fldIndexColumn_Orv_Column, std::to_string(column)}});
}

TEST_F(EntityDataTest, ATableWithItsColumnsForeignKeysAndShownIndexes) {
    TcCacheDB& cache = Cache();
    AddIndex(cache, 9901, "FK_R_ITEM_KIND", "N", "N", {9312});       // a key's own index: not shown
    AddIndex(cache, 9902, "ix_r_item_both", "N", "N", {9313, 9312}); // other
    AddIndex(cache, 9903, "UX_R_ITEM_ALT", "N", "Y", {9313});        // unique
    AddIndex(cache, 9904, "IX_R_ITEM_ALT", "N", "N", {9313});        // other, before ix_… ignoring case

    // The indexes are added before this call because the result is read from the cache at that
    // moment.
    const TEntityData entity = ReadEntityData(cache, 9102);
    ASSERT_TRUE(entity.Found);
    EXPECT_EQ(entity.Identifier, "R_ITEM");
    EXPECT_EQ(entity.Title, "Item");
    ASSERT_EQ(entity.Attributes.size(), 3u);
    std::vector<std::string> columns;
    for (const TcdAttribute& a : entity.Attributes)
        columns.push_back(a.Identifier + " " + a.Title + " " + std::to_string(a.RefEntity));
    // The last number is the referenced table, or -1 for a column without a foreign key. KIND and
    // ALTKIND both refer to 9101.
    EXPECT_EQ(columns, (std::vector<std::string>{"ID Id -1", "KIND Kind 9101", "ALTKIND Other kind 9101"}));

    std::vector<std::string> indexes;
    for (const TcdIndex& index : entity.Indexes) {
        // Writes an index as its type and the positions of its columns, counted from 0 in the
        // attribute list and not as column IDs. Columns 9313 and 9312 are positions 2 and 1, so
        // ix_r_item_both becomes "2: 1 2".
        std::string text = std::to_string(index.Type) + ":";
        std::vector<int32_t> positions = index.Columns; // the bars' order does not matter
        std::sort(positions.begin(), positions.end());
        for (int32_t position : positions)
            text += " " + std::to_string(position);
        indexes.push_back(text);
        EXPECT_FALSE(index.IsInternal);
    }
    // the primary key first (when the cache holds its columns), then unique, then the others by identifier
    ASSERT_GE(indexes.size(), 3u);
    EXPECT_EQ(entity.Indexes.front().Type, itPrimary);
    // Comparing the end of the list leaves room for a primary key in front. It also shows that
    // FK_R_ITEM_KIND is hidden: as an ordinary index it would sort before IX_R_ITEM_ALT and push
    // the unique index out of the last three.
    EXPECT_EQ(std::vector<std::string>(indexes.end() - 3, indexes.end()),
              (std::vector<std::string>{"1: 2", "2: 2", "2: 1 2"}));
}

TEST_F(EntityDataTest, ReferencesAndTablesThatAreGone) {
    std::vector<int32_t> referencing = ReferencingTables(Cache(), 9101);
    // Sorted here so that the test does not depend on the order in which the keys are found.
    std::sort(referencing.begin(), referencing.end());
    // R_ITEM appears twice since two of its columns refer to 9101; a caller that wants distinct
    // tables has to remove duplicates itself.
    EXPECT_EQ(referencing, (std::vector<int32_t>{9102, 9102, 9103})); // one per foreign key
    // An empty answer does not mean that the table is gone: 9105 exists but nothing refers to it,
    // which is why the next line asks separately.
    EXPECT_TRUE(ReferencingTables(Cache(), 9105).empty());
    EXPECT_TRUE(TableInCache(Cache(), 9105));
    EXPECT_FALSE(TableInCache(Cache(), 4711));
    // An unknown table is reported through Found and raises no error, so callers must check it
    // before using the rest.
    const TEntityData gone = ReadEntityData(Cache(), 4711);
    EXPECT_FALSE(gone.Found);
    EXPECT_TRUE(gone.Attributes.empty());
}

TEST_F(EntityDataTest, TheObjectsListHidesThePlatformsTablesUnlessAsked) {
    // Joins ID and text, keeping the list's order so that the sorting is checked too.
    const auto texts = [](const std::vector<TEntityListEntry>& aEntries) {
        std::vector<std::string> result;
        for (const TEntityListEntry& entry : aEntries)
            result.push_back(std::to_string(entry.ID) + " " + entry.Text);
        return result;
    };
    // the small schema only: the platform's own tables are hidden
    EXPECT_EQ(texts(StructureDiagramObjects(Cache(), false, false)),
              (std::vector<std::string>{"9102 R_ITEM", "9101 R_KIND", "9105 R_LONELY", "9104 R_LOOSE",
                                        "9103 R_NOTE"}));
    // The second argument switches from identifiers to titles, and the list is sorted by the text
    // shown.
    EXPECT_EQ(texts(StructureDiagramObjects(Cache(), true, false)),
              (std::vector<std::string>{"9102 Item", "9101 Kind", "9105 Lonely", "9104 Loose", "9103 Note"}));
    // With the platform's tables included the number depends on the platform's schema, so just a
    // lower bound is checked.
    const std::vector<TEntityListEntry> all = StructureDiagramObjects(Cache(), false, true);
    EXPECT_GE(all.size(), 5u);
    // TableIdentifiers has no filter, so its count must match the full list and not the five
    // tables shown by default.
    EXPECT_EQ(TableIdentifiers(Cache()).size(), all.size());
}

} // namespace
} // namespace vor::test
