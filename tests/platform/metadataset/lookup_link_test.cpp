// Lookups linked to their master: the items are the rows of the cached
// query whose link columns hold the values of the dataset's fields (or of a
// master's, climbing up), a live ('Z') query runs with those values as its
// parameters, and a change of a watched field or a scroll clears the items
// for the next fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/metadataset/metadataset_fixture.hpp"

namespace vor::test {
namespace {

class LookupLinkTest : public MetadatasetFixture {
protected:
    std::vector<std::string> ExtraRows() const override {
        return {
            "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, LinkToMaster, SQL) VALUES "
            "(8081, 'ORDERS_OF', 'C', 'Y', 'SELECT ID, Status, Customer FROM Orders')",
            "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, LinkToMaster, SQL) VALUES "
            "(8082, 'ORDERS_LIVE', 'Z', 'Y', 'SELECT ID, Status FROM Orders WHERE Customer = :CUSTOMER')",
            "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, LinkToMaster, SQL) VALUES "
            "(8083, 'LIKE_MASTER', 'C', 'Y', 'SELECT ID, Name, Blocked FROM Customer')",
        };
    }
    static std::vector<std::string> ItemKeys(TcCachedQueryLookup& aLookup) {
        aLookup.InitializeValues();
        std::vector<std::string> keys;
        for (int32_t i = 0; i < aLookup.Items().Count(); ++i)
            keys.push_back(aLookup.Items().GetItem(i).KeyValue);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    using Keys = std::vector<std::string>;
};

TEST_F(LookupLinkTest, ALinkedLookupListsTheRowsOfTheCurrentValuesAndRefillsWhenTheyChange) {
    TcMetadatasetParts parts = Parts("SELECT ID, Customer, Remark FROM Orders", "ID");
    parts.MainTableIdentifier = "Orders";
    auto orders = TcMetadataset::CreateIn(Session->CT(), parts);
    orders->SetCachedQuery("REMARK", "ORDERS_OF");
    TcColumnInfo* remark = orders->FindColumnByFieldName("REMARK");
    EXPECT_EQ(remark->MetaDataset, orders.get());
    TcCachedQueryLookup& lookup = *remark->CachedQueryLookup();
    orders->DefaultSQL();
    orders->Open();
    ASSERT_TRUE(orders->LocateKey("1"));
    EXPECT_EQ(ItemKeys(lookup), (Keys{"1", "2"}));
    EXPECT_TRUE(lookup.LinkInitialized());
    // A scroll clears the items; the next fill follows the new row.
    ASSERT_TRUE(orders->LocateKey("3"));
    EXPECT_EQ(lookup.Items().Count(), 0);
    EXPECT_EQ(ItemKeys(lookup), (Keys{"3"}));
    // A change of the watched field too.
    orders->Edit();
    orders->FieldByName("CUSTOMER").SetAsInteger(1);
    EXPECT_EQ(lookup.Items().Count(), 0);
    EXPECT_EQ(ItemKeys(lookup), (Keys{"1", "2"}));
    orders->Cancel();

    // A live query runs with the value as its parameter.
    orders->SetCachedQuery("REMARK", "ORDERS_LIVE");
    TcCachedQueryLookup& live = *remark->CachedQueryLookup();
    ASSERT_TRUE(orders->LocateKey("4"));
    EXPECT_EQ(ItemKeys(live), (Keys{"4"}));
    EXPECT_EQ(live.KeyValueToDisplayValue(orders->TransactionWrapper(), "4"), "C");
    ASSERT_TRUE(orders->LocateKey("1"));
    EXPECT_EQ(ItemKeys(live), (Keys{"1", "2"}));

    // The combo texts with the field's value as the current key.
    std::vector<std::string> texts;
    live.AssignValues(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"O", "S"}));
}

// A link column the dataset does not have is looked up in its master.
TEST_F(LookupLinkTest, ALinkColumnTheDetailLacksIsTheMasters) {
    auto master = Customers(Parts("SELECT ID, Code, Name, City, Blocked FROM Customer", "ID"));
    auto detail = OrdersOf(*master, "SELECT ID, Customer, Remark FROM Orders");
    detail->SetCachedQuery("REMARK", "LIKE_MASTER");
    TcCachedQueryLookup& lookup = *detail->FindColumnByFieldName("REMARK")->CachedQueryLookup();
    master->DefaultSQL();
    master->Open();
    ASSERT_TRUE(master->LocateKey("1"));
    EXPECT_EQ(ItemKeys(lookup), (Keys{"1", "2", "3", "5"}));
    ASSERT_TRUE(master->LocateKey("4"));
    EXPECT_EQ(lookup.Items().Count(), 0) << "the master's scroll clears the items";
    EXPECT_EQ(ItemKeys(lookup), (Keys{"4"}));
}

// A column keeps its filter controls: a lookup combo among them refreshes
// when the lookup changes; the column's edit is focused through its dataset.
TEST_F(LookupLinkTest, FilterCombosRefreshAndTheEditIsFocusedThroughTheDataset) {
    struct TEdit : IcColumnFilterEdit {
        bool Combo = false;
        int Refreshed = 0;
        bool IsLookupCombo() const override { return Combo; }
        void RefreshLookupItems() override { ++Refreshed; }
    } combo, plain;
    combo.Combo = true;
    auto* cache = dynamic_cast<TcSessionCacheDB*>(Session->CacheDB());
    ASSERT_NE(cache, nullptr);
    TcColumnInfoBase column(&cache->CacheDatabase());
    column.FilterEdits = {&combo, &plain};
    column.SetCachedQuery(cache->CacheDatabase().GetCachedQueryByIdentifier("ORDERS_OF"));
    EXPECT_EQ(combo.Refreshed, 1);
    EXPECT_EQ(plain.Refreshed, 0);
    column.DestroyControls();
    EXPECT_TRUE(column.FilterEdits.empty());

    struct TOwner : TcMetadataset {
        explicit TOwner(TcVorTransaction& aCT) : TcMetadataset(aCT) {}
        void FocusColumn(TcColumnInfo& aColumn) override { Focused = &aColumn; }
        TcColumnInfo* Focused = nullptr;
    };
    TOwner owner(Session->CT());
    TcColumnInfo own;
    own.MetaDataset = &owner;
    own.FocusEdit();
    EXPECT_EQ(owner.Focused, &own);
}

} // namespace
} // namespace vor::test
