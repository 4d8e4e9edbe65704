// Lookups of cached queries: display texts, keys, combo items and lengths,
// on a small hand-made cache database.
#include <gtest/gtest.h>

#include <chrono>

#include "core/exceptions.hpp"
#include "db/dataset/client_data_set.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/table_info.hpp"

namespace vor {
namespace {

class LookupTest : public ::testing::Test {
protected:
    // Rows of ORV$CACHEDQUERY name the table that holds a query's items. FRUIT, KEYS and EMPTY
    // have such a table and are restricted, while LOOSE is unrestricted and has none.
    void SetUp() override {
        TcmTable* queries = fCache.CreateTable("ORV$CACHEDQUERY", CachedQueryClass());
        queries->AddColumn(mdtNumeric, "ID");
        for (const char* column : {"IDENTIFIER", "ORV$CACHEDQUERYTYPE", "RESTRICTED"})
            queries->AddColumn(mdtVarChar, column, 31);
        // Index columns are given by position, so 0 is ID here and KEYVALUE in the item tables.
        queries->AddIndex("PK", true, {0});
        TcmTable* fruit = fCache.CreateTable("FRUIT");
        fruit->AddColumn(mdtVarChar, "KEYVALUE", 10);
        fruit->AddColumn(mdtVarChar, "DISPLAYVALUE", 40);
        fruit->AddColumn(mdtVarChar, "ENABLED", 1);
        fruit->AddIndex("Key", true, {0});
        // Keys 1 and 2 share a text, 3 is disabled, and Banana is stored after Cherry so that
        // sorting by text shows in the results.
        fruit->Add({"1", "Apple", "Y"});
        fruit->Add({"2", "Apple", "Y"});
        fruit->Add({"3", "Cherry", "N"});
        fruit->Add({"4", "Banana", "Y"});
        TcmTable* keys = fCache.CreateTable("KEYS");
        keys->AddColumn(mdtVarChar, "KEYVALUE", 10);
        // This table has no DISPLAYVALUE column, which makes the lookup fall back to the key.
        keys->AddColumn(mdtNumeric, "ORV$CUSTOMORDER");
        keys->AddIndex("Key", true, {0});
        keys->AddIndex("ORV$CUSTOMORDER", false, {1});
        keys->Add({"K1", "0"});
        TcmTable* empty = fCache.CreateTable("EMPTY");
        empty->AddColumn(mdtVarChar, "KEYVALUE", 10);
        empty->AddColumn(mdtVarChar, "DISPLAYVALUE", 10);
        empty->AddIndex("Key", true, {0});
        queries->Add({"1", "FRUIT", "F", "Y"});
        queries->Add({"2", "LOOSE", "F", "N"});
        queries->Add({"3", "KEYS", "F", "Y"});
        queries->Add({"4", "EMPTY", "F", "Y"});
        fCache.Init();
    }
    TcmCachedQuery* Query(const char* aIdentifier) { return fCache.GetCachedQueryByID(QueryID(aIdentifier)); }
    // Searches the query table row by row for the identifier in column 1 and returns the ID from
    // column 0, so "KEYS" gives 3. An unknown identifier gives -1.
    int32_t QueryID(const char* aIdentifier) {
        TcmTable* queries = fCache.TableByIdentifier("ORV$CACHEDQUERY");
        for (int32_t i = 0; i < queries->Count(); ++i)
            if (queries->Records(i)->GetAsString(1) == aIdentifier)
                return queries->Records(i)->GetAsNumeric(0);
        return -1;
    }
    TcCacheDB fCache;
    int fInvalidated = 0;
};

TEST_F(LookupTest, ComboTextsMarkEqualTextsOfDifferentKeysAndHideDisabledItems) {
    // The callback counts how often the lookup reports that its values are out of date; setting
    // the query must do so once.
    TcCachedQueryLookup lookup(fCache, [&] { ++fInvalidated; });
    lookup.SetCachedQuery(Query("FRUIT"));
    EXPECT_EQ(fInvalidated, 1);
    // Position of the ENABLED column in FRUIT. It is set before InitializeValues, which collects
    // the items with their enabled state.
    lookup.EnabledIndex = 2;
    lookup.InitializeValues();
    std::vector<std::string> texts;
    lookup.Items().SetDisplayValues(texts, "", false); // an editable column
    // Both Apples get their key as a suffix because the text alone would not tell which key is
    // meant. Banana is unique and stays plain, and Cherry is left out as disabled.
    EXPECT_EQ(texts, (std::vector<std::string>{"Apple - 1", "Apple - 2", "Banana"}));
    lookup.Items().SetDisplayValues(texts, "", true); // a read-only column keeps the plain text
    EXPECT_EQ(texts, (std::vector<std::string>{"Apple", "Banana"}));
    lookup.Items().SetDisplayValues(texts, "3", false); // the current value is shown though disabled
    // Cherry takes its place by text, after Banana, although its key 3 comes before 4.
    EXPECT_EQ(texts, (std::vector<std::string>{"Apple - 1", "Apple - 2", "Banana", "Cherry"}));
}

// Many items with repeated texts: the texts come out as for a few, and a
// combo of 32,000 items is filled in well under two seconds (a scan of
// every collected item for each new one made it quadratic).
TEST(LookupItems, ManyItemsWithRepeatedTextsKeepTheirOrderAndAreQuick) {
    TcCachedQueryLookupItems items;
    constexpr int kItems = 32000;
    // i / 2 gives items 0 and 1 the text "Text 0", items 2 and 3 "Text 1", and so on, so each text
    // of the loop needs the key suffix.
    for (int i = 0; i < kItems; ++i) // every text twice, with other keys
        items.AddItem(std::to_string(i), "Text " + std::to_string(i / 2), true);
    items.AddItem("0", "TEXT 0", true);     // the same key again: shown once
    items.AddItem("99999", "TEXT 0", true); // a third key of the text
    std::vector<std::string> texts;
    // The clock starts after the items were added, so it measures the building of the texts alone.
    const auto start = std::chrono::steady_clock::now();
    items.SetDisplayValues(texts, "", false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 32,000 items from the loop and one for key 99999; the second entry for key 0 adds nothing.
    ASSERT_EQ(texts.size(), static_cast<size_t>(kItems + 1));
    // Texts are grouped without regard to case, so "TEXT 0" stands beside "Text 0" and is marked
    // like it, but keeps its own spelling.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{"Text 0 - 0", "Text 0 - 1", "TEXT 0 - 99999", "Text 1 - 2"}));
    EXPECT_LT(seconds, 2.0);
    items.SetDisplayValues(texts, "", true); // equal texts once; "TEXT 0" differs from "Text 0"
    // 16,000 different texts from the loop plus "TEXT 0", since the read-only list merges just
    // those texts that are equal in case too.
    EXPECT_EQ(texts.size(), static_cast<size_t>(kItems / 2 + 1));
}

TEST_F(LookupTest, RestrictedLookupsRefuseUnknownValues) {
    // Key is turned into Display, and independently Text is turned into StoredKey.
    struct Case {
        const char* Query;
        const char* Key;
        const char* Display;
        const char* Text;
        const char* StoredKey;
    };
    for (const Case& c : {Case{"FRUIT", "9", "???", "Pear", ""}, Case{"LOOSE", "9", "9", "Pear", "Pear"},
                          Case{"FRUIT", "4 ", "Banana", "Banana", "4"}}) {
        SCOPED_TRACE(std::string(c.Query) + " " + c.Key);
        TcCachedQueryLookup lookup(fCache, nullptr);
        lookup.SetCachedQuery(Query(c.Query)); // LOOSE: unrestricted, and no rows of its own
        EXPECT_EQ(lookup.KeyValueToDisplayValue(nullptr, c.Key), c.Display);
        EXPECT_EQ(lookup.DisplayValueToKeyValue(c.Text), c.StoredKey);
    }
}

TEST_F(LookupTest, FieldsTakeKeysAndShowTexts) {
    TcCachedQueryLookup lookup(fCache, nullptr);
    lookup.SetCachedQuery(Query("FRUIT"));
    TClientDataSet ds;
    ds.FieldDefs.Add("FRUIT", ftString, 10);
    ds.CreateDataSet();
    ds.Append();
    TField& field = ds.FieldByName("FRUIT");
    // Starts with some text, so the NULL field must really empty it.
    std::string text = "x";
    lookup.FieldToDisplayValue(nullptr, field, text);
    EXPECT_EQ(text, ""); // NULL
    // The field stores the key and not the text: "Banana" goes in as "4" and is turned back when
    // it is shown.
    lookup.DisplayValueToField("Banana", field);
    EXPECT_EQ(field.AsString(), "4");
    lookup.FieldToDisplayValue(nullptr, field, text);
    EXPECT_EQ(text, "Banana");
    // The field still holds "4" from above, so being NULL afterwards means that the refused text
    // cleared it.
    lookup.DisplayValueToField("Pear", field); // unknown to a restricted lookup
    EXPECT_TRUE(field.IsNull());
}

TEST_F(LookupTest, DisplayColumnAndLengths) {
    TcCachedQueryLookup keys(fCache, nullptr);
    keys.SetCachedQuery(Query("KEYS"));
    EXPECT_EQ(keys.DisplayIndex, 0); // only a key and the custom order: the key is shown
    EXPECT_EQ(keys.KeyValueToDisplayValue(nullptr, "K1"), "K1");
    TcCachedQueryLookup empty(fCache, nullptr);
    empty.SetCachedQuery(Query("EMPTY"));
    // With no rows to measure, the length is a default of 20 and not the declared column width of
    // 10.
    EXPECT_EQ(empty.GetDisplayLength(), 20);
    TcCachedQueryLookup fruit(fCache, nullptr);
    fruit.SetCachedQuery(Query("FRUIT"));
    // Measured from the longest stored text, not from the declared width of 40.
    EXPECT_EQ(fruit.GetDisplayLength(), 6); // "Cherry"
}

TEST(ColumnInfo, ForcedStatesAndBackgroundCalculation) {
    TcColumnInfo column;
    column.SetRequired(false);
    // The forced state wins over the plain one set just before.
    column.SetForcedRequired(true);
    EXPECT_TRUE(column.Required());
    column.SetForcedReadOnly(true);
    EXPECT_TRUE(column.Readonly());
    // Once the column is read-only the forced requirement no longer counts, so the plain value
    // decides again.
    column.SetRequired(false); // a read-only column is not forced to be required
    EXPECT_FALSE(column.Required());
    // Forced editable in turn wins over forced read-only, which was not taken back.
    column.SetForcedEditable(true);
    EXPECT_FALSE(column.Readonly());
    TcColumnInfo calculated;
    calculated.SetRequired(true);
    calculated.RequiredWarning = true;
    // Required and its warning are set first so that their loss can be seen: a value calculated in
    // the background cannot be demanded from the user.
    calculated.SetCalculatedInBackground(true);
    EXPECT_TRUE(calculated.Readonly());
    EXPECT_FALSE(calculated.Required());
    EXPECT_FALSE(calculated.RequiredWarning);
    calculated.SetDisplayLength(10);
    // The override holds against lengths set later as well, so the 30 below has no effect.
    calculated.OverrideDisplayLength(4);
    calculated.SetDisplayLength(30);
    EXPECT_EQ(calculated.DisplayLength(), 4);
    calculated.TableAlias = "T";
    calculated.Identifier = "NAME";
    EXPECT_EQ(calculated.QualifiedIdentifier(), "T.NAME");
}

// The column gets the cache in its constructor and needs it to make the lookup. Taking the query
// away must also take away the lookup already made.
TEST_F(LookupTest, ColumnMakesItsLookupOnFirstUse) {
    TcColumnInfo column(&fCache);
    column.SetCachedQuery(Query("FRUIT"));
    ASSERT_NE(column.CachedQueryLookup(), nullptr);
    EXPECT_EQ(column.CachedQueryLookup()->KeyValueToDisplayValue(nullptr, "4"), "Banana");
    column.SetCachedQuery(nullptr);
    EXPECT_EQ(column.CachedQueryLookup(), nullptr);
}

} // namespace
} // namespace vor

namespace vor {
namespace {

// A cache record's column goes into a data-set field by the field's type,
// and a null column clears the field.
TEST(AssignRecordValueToField, ByFieldType) {
    TcmDatabase cache;
    TcmTable* table = cache.CreateTable("T");
    table->AddColumn(mdtNumeric, "ID");
    table->AddColumn(mdtDecimal, "AMOUNT", 0, false, false, 2);
    table->AddColumn(mdtDateTime, "AT");
    table->AddColumn(mdtVarChar, "NAME", 20);
    table->AddIndex("PK", true, {0});
    // The empty text leaves AT without a value; the date is set below as a number, between Edit
    // and Post.
    table->Add({"7", "12.5", "", "Pear"});
    TcmRecord& record = *table->Records(0);
    record.Edit();
    record.SetAsDateTime(2, 45000.25);
    // The whole part counts days and the fraction is the time of day, so .25 is six o'clock and
    // shows that the time is not lost on the way.
    record.Post();
    TClientDataSet ds;
    ds.FieldDefs.Add("ID", ftInteger);
    ds.FieldDefs.Add("AMOUNT", ftFloat);
    ds.FieldDefs.Add("AT", ftDateTime);
    ds.FieldDefs.Add("NAME", ftString, 20);
    ds.CreateDataSet();
    ds.Append();
    for (const char* column : {"ID", "AMOUNT", "AT", "NAME"})
        AssignRecordValueToField(ds.FieldByName(column), record, column);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 7);
    EXPECT_DOUBLE_EQ(ds.FieldByName("AMOUNT").AsFloat(), 12.5);
    EXPECT_DOUBLE_EQ(ds.FieldByName("AT").AsDateTime(), 45000.25);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Pear");
    record.Edit();
    // Column 3 is NAME. The data-set field still holds "Pear" from the first pass, so the null has
    // to clear it rather than be skipped.
    record.ClearField(3);
    record.Post();
    AssignRecordValueToField(ds.FieldByName("NAME"), record, "NAME");
    EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
    // A column name the record does not have is reported as a programming error, not treated as
    // null.
    EXPECT_THROW(AssignRecordValueToField(ds.FieldByName("NAME"), record, "NOPE"), EDeveloper);
}

} // namespace
} // namespace vor
