// The other ways a metadataset is made (over a transaction, over a session,
// over a caller's data set), the empty open where null integers have a
// replacement, the navigator's indicators and bookmarks, controls that a
// master disables for its details, and the master link through a foreign-key
// record of the cache database.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "db/transaction.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"

namespace vor::test {
namespace {

// Adds one foreign-key row to the fixture's sample metadata. Key 8061 ties column 8017 of table
// 8002 (Orders.Customer) to column 8011 of table 8001 (Customer.ID). The last test looks the
// record up by that ID, so the two numbers have to stay equal.
class CreationNavigationTest : public MetadatasetFixture {
protected:
    std::vector<std::string> ExtraRows() const override {
        return {"INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
                "Orv$RefColumn) VALUES (8061, 'FK1_ORDERS', 8002, 8017, 8001, 8011)"};
    }
};

TEST_F(CreationNavigationTest, ADatasetIsMadeOverATransactionASessionOrTheCallersDataSet) {
    auto bare = TcMetadataset::CreateEx(Session->CT());
    EXPECT_EQ(bare->Dataset(), nullptr);
    EXPECT_EQ(&bare->CT(), &Session->CT());

    // The cast to the base class makes the argument a plain session, so the overload without a
    // transaction is taken.
    auto sessionOnly = TcMetadataset::CreateEx(static_cast<TcBaseSession&>(*Session));
    EXPECT_FALSE(sessionOnly->HasCT());
    EXPECT_EQ(sessionOnly->TransactionWrapper(), nullptr);
    // ADD_FAILURE does not throw, so a CT() that returns is reported as a failure instead of
    // ending up in the handler. The text is searched for, not compared whole, so the message may
    // carry more around it.
    try {
        sessionOnly->CT();
        ADD_FAILURE() << "a dataset of the session alone has no transaction";
    } catch (const EInternal& error) {
        EXPECT_NE(error.Message().find("No transaction assigned."), std::string::npos) << error.Message();
    }

    // The caller keeps its data set and data source; the dataset reads the
    // metadata of the statement the data set holds.
    TDataSetPtr data = Session->CT().TA().CreateDS("SELECT ID, Code, Name FROM Customer ORDER BY ID");
    // Declared outside the inner block, as the data set is, because the metadataset only refers to
    // both and is destroyed first.
    TDataSource source;
    source.SetDataSet(data.get());
    {
        auto mds = TcMetadataset::CreateEx(Session->CT(), source, *data);
        EXPECT_EQ(mds->Dataset(), data.get());
        EXPECT_EQ(&mds->DataSource(), &source);
        EXPECT_EQ(mds->BaseSQL(), "SELECT ID, Code, Name FROM Customer ORDER BY ID");
        ASSERT_NE(mds->KeyColumn(), nullptr);
        EXPECT_EQ(mds->KeyColumn()->Fieldname, "ID");
        EXPECT_EQ(mds->FindColumnByFieldName("CODE")->Name, "Code");
        // Opened directly, not through the metadataset, which still reads its key from the current
        // row: ID 1, the first in the statement's order.
        data->Open();
        EXPECT_EQ(mds->KeyValue(), "1");
        EXPECT_EQ(mds->FieldByName("CODE").DisplayLabel(), "Code");
    }
    // The data set outlives the dataset made over it.
    EXPECT_TRUE(data->Active());
    data->Close();
}

TEST_F(CreationNavigationTest, OpenEmptyOpensOnTheReplacementOfANullInteger) {
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "on" : "off");
        Session->Config().DatasetConnectionReplaceNullIntegerParameterEnabled = enabled;
        // The value is 4 in both rounds, so the switch alone decides. Off, the condition is ID IS
        // NULL and no row comes back; on, the null key is replaced by 4 and customer 4 is read.
        Session->Config().DatasetConnectionReplaceNullIntegerParameterValue = 4;
        auto mds = Customers(Parts({}, "ID"));
        // The fixture's key has no domain: it is an integer as a domain would make it.
        mds->FindColumnByFieldName("ID")->Datatype = ldInteger;
        mds->OpenEmpty();
        EXPECT_EQ(Keys(*mds), enabled ? std::vector<std::string>{"4"} : std::vector<std::string>{});
        EXPECT_NE(mds->SQL().find(enabled ? "ID=:KeyValue" : "ID IS NULL"), std::string::npos) << mds->SQL();
    }
    Session->Config().DatasetConnectionReplaceNullIntegerParameterEnabled = false;
}

TEST_F(CreationNavigationTest, IndicatorsAndBookmarksFollowThePosition) {
    auto mds = Customers(Parts({}, "ID"));
    mds->DefaultSQL();
    mds->Open();
    mds->SetFetchAll(true);
    EXPECT_TRUE(mds->IndicatorBOF());
    EXPECT_FALSE(mds->IndicatorEOF());
    // From customer 1 to customer 2, the row the bookmark below has to bring back.
    mds->Next();
    EXPECT_FALSE(mds->IndicatorBOF());
    EXPECT_TRUE(mds->HasPrevious());
    const TBookmark second = mds->GetBookmark();
    mds->Last();
    mds->Dataset()->FetchAll();
    EXPECT_EQ(mds->KeyValue(), "5");
    EXPECT_TRUE(mds->IndicatorEOF()) << "on the last of all rows, before Next finds the end";
    mds->GotoBookmark(second);
    EXPECT_EQ(mds->KeyValue(), "2");
    // The bookmark is released by the code that took it, and only after its last use.
    mds->FreeBookmark(second);

    // No customer has key 999, so the result is empty and both indicators are on at once.
    mds->OpenKey("999");
    EXPECT_TRUE(mds->IndicatorBOF());
    EXPECT_TRUE(mds->IndicatorEOF());
    EXPECT_FALSE(mds->HasNext());
}

TEST_F(CreationNavigationTest, AMasterLinkedByItsForeignKeyRecordDisablesItsDetailsControls) {
    auto master = Customers(Parts({}, "ID"));
    TcMetadatasetParts parts = Parts("SELECT ID, Customer, Remark FROM Orders", "ID");
    parts.MainTableIdentifier = "Orders";
    auto detail = TcMetadataset::CreateIn(Session->CT(), parts);
    master->DetailDatasets().push_back(detail.get());

    // Identifiers are matched whatever their case, and an unknown one gives null instead of an
    // exception.
    EXPECT_EQ(detail->GetMainColumnByIdentifier("customer"), detail->FindColumnByFieldName("CUSTOMER"));
    EXPECT_EQ(detail->GetMainColumnByIdentifier("NOPE"), nullptr);

    auto* cache = dynamic_cast<TcSessionCacheDB*>(Session->CacheDB());
    ASSERT_NE(cache, nullptr);
    TcmRecord* key = cache->CacheDatabase().TableByIdentifier("ORV$FOREIGNKEY")->Find(8061);
    ASSERT_NE(key, nullptr);
    // The base side resolves to the detail's own table and column objects, hence the pointer
    // comparisons; the referenced column comes back as an identifier.
    const TcRelationInfo relation = detail->FetchRelationInfo(*key);
    EXPECT_EQ(relation.BaseTableInfo, detail->MainTable());
    EXPECT_EQ(relation.BaseColumnInfo, detail->FindColumnByFieldName("CUSTOMER"));
    EXPECT_EQ(relation.RefColumnIdentifier, "ID");
    try {
        detail->FetchRelationInfo(424242);
        ADD_FAILURE() << "an unknown foreign key";
    } catch (const EInternal& error) {
        EXPECT_NE(error.Message().find("Invalid foreign key ID."), std::string::npos) << error.Message();
    }

    detail->SetMasterDataset(*master, *key);
    detail->DefaultSQL();
    master->DefaultSQL();
    master->Open();
    // The master has to stand on customer 1 before the detail opens, as the detail's rows are
    // compared with that customer's orders.
    master->LocateKey("1");
    detail->Open();
    const std::vector<std::string> ofFirst = Keys(*detail);
    EXPECT_EQ(ofFirst, Rows("SELECT ID FROM Orders WHERE Customer = 1 ORDER BY ID"));
    EXPECT_FALSE(detail->FindColumnByFieldName("CUSTOMER")->Visible);

    // Only the master is called; the detail's data set has to follow it both when disabling and
    // when enabling.
    master->DisableControls();
    EXPECT_TRUE(master->Dataset()->ControlsDisabled());
    EXPECT_TRUE(detail->Dataset()->ControlsDisabled());
    master->EnableControls();
    EXPECT_FALSE(detail->Dataset()->ControlsDisabled());
}

} // namespace
} // namespace vor::test
