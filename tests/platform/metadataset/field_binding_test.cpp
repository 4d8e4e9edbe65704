// Columns and their fields on the fixture application: binding by data set
// index and by name, the "FK_" companion of a foreign key, typing the
// display text of a lookup into an integer field, and locating a date key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "firebird/services/dataset_ibx.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"

namespace vor::test {
namespace {

class FieldBindingTest : public MetadatasetFixture {
protected:
    void SetUp() override {
        MetadatasetFixture::SetUp();
        RegisterFirebirdDataSetLayer();
    }
    //! Orders.Customer is an integer foreign key to Customer with the
    //! lookup CUSTOMERS (names); CUSTOMER_LIVE is a live lookup.
    std::vector<std::string> ExtraRows() const override {
        return {
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8046, 'KEY_', 'Key', 'INT')",
            "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
            "Orv$RefColumn) VALUES (8061, 'FK_ORDERS_CUSTOMER', 8002, 8017, 8001, 8011)",
            "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (8071, "
            "'CUSTOMERS', "
            "'C', 'SELECT ID, Name FROM Customer')",
            "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (8072, "
            "'CUSTOMER_LIVE', 'L', 'SELECT Name FROM Customer WHERE ID = ?')",
            "UPDATE Orv$Column SET Orv$Domain = 8046, Orv$ForeignKey = 8061, Orv$CachedQuery = 8071 WHERE ID "
            "= "
            "8017",
        };
    }
    std::unique_ptr<TcMetadataset> Orders(const std::string& aSQL) {
        TcMetadatasetParts parts = Parts(aSQL, "O.ID");
        parts.MainTableIdentifier = "Orders";
        return TcMetadataset::CreateIn(Session->CT(), parts);
    }
};

TEST_F(FieldBindingTest, ColumnsFindTheirFieldsByIndexAndByName) {
    const struct {
        const char* SQL;
    } cases[] = {
        {"SELECT ID, Code, Name, City FROM Customer"},
        // The columns of a star have no index: they are found by name.
        {"SELECT * FROM Customer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SQL);
        auto mds = Customers(Parts(c.SQL, "ID"));
        mds->DefaultSQL();
        mds->Open();
        for (const char* name : {"ID", "CODE", "NAME", "CITY"}) {
            const TcColumnInfo* column = mds->FindColumnByFieldName(name);
            ASSERT_NE(column, nullptr) << name;
            EXPECT_EQ(mds->ColumnField(*column), &mds->Dataset()->FieldByName(name)) << name;
        }
        // A data set that makes its fields itself on an open gets them bound
        // anew: the old fields are gone.
        mds->Close();
        mds->Dataset()->ClearFields();
        mds->Open();
        const TcColumnInfo& code = *mds->FindColumnByFieldName("CODE");
        EXPECT_EQ(mds->ColumnField(code), &mds->Dataset()->FieldByName("CODE"));
        ASSERT_TRUE(mds->LocateKey("3"));
        EXPECT_EQ(mds->ColumnField(code)->AsString(), "C003");
    }
}

TEST_F(FieldBindingTest, AForeignKeyShowsItsCompanionElseItsLookup) {
    const struct {
        const char* SQL;
        const char* Shown;
    } cases[] = {
        {"SELECT O.ID, O.Customer, C.Code AS FK_CUSTOMER FROM Orders O JOIN Customer C ON C.ID = O.Customer",
         "C003"},
        {"SELECT O.ID, O.Customer FROM Orders O", "O'Neill Trading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SQL);
        auto mds = Orders(c.SQL);
        const TcColumnInfo& customer = *mds->FindColumnByFieldName("CUSTOMER");
        ASSERT_TRUE(customer.ForeignKey);
        mds->DefaultSQL();
        mds->Open();
        ASSERT_TRUE(mds->LocateKey("4"));
        EXPECT_EQ(mds->FieldByName("CUSTOMER").AsInteger(), 3);
        EXPECT_EQ(mds->FieldByName("CUSTOMER").DisplayText(), c.Shown);
        mds->Close();
        EXPECT_EQ(mds->FieldByName("CUSTOMER").DisplayText(), "");
    }
}

TEST_F(FieldBindingTest, TheDisplayTextOfALookupIsTypedIntoAnIntegerField) {
    auto mds = Orders("SELECT O.ID, O.Customer, O.Remark FROM Orders O");
    mds->DefaultSQL();
    mds->Open();
    ASSERT_TRUE(mds->LocateKey("1"));
    TField& customer = mds->FieldByName("CUSTOMER");
    // Every character can be typed, letters and quotes included.
    EXPECT_EQ(customer.ValidChars.size(), 256u);
    mds->Edit();
    customer.SetText("O'Neill Trading");
    EXPECT_EQ(customer.AsInteger(), 3);
    mds->Cancel();

    // A live lookup takes what is typed as the key itself.
    mds->SetCachedQuery("CUSTOMER", "CUSTOMER_LIVE");
    mds->Edit();
    customer.SetText("2");
    EXPECT_EQ(customer.AsInteger(), 2);
    mds->Cancel();
}

TEST_F(FieldBindingTest, ADateKeyIsLocatedByTheDateItsTextStandsFor) {
    // Without a main table the first column is the key.
    auto mds =
        TcMetadataset::CreateIn(Session->CT(), Parts("SELECT OrderDate, Remark FROM Orders", "OrderDate"));
    ASSERT_EQ(mds->KeyColumn()->Fieldname, "ORDERDATE");
    ASSERT_EQ(mds->KeyColumn()->Datatype, ldDate);
    mds->DefaultSQL();
    mds->Open();
    EXPECT_TRUE(mds->LocateKey("10-2-2026"));
    EXPECT_EQ(mds->FieldByNameAsString("REMARK"), "Deliver before noon");
    EXPECT_TRUE(mds->LocateKey("01-03-2026"));
    EXPECT_EQ(mds->FieldByNameAsString("REMARK"), "Cancelled by phone");
    EXPECT_FALSE(mds->LocateKey("31-12-2026"));
    EXPECT_FALSE(mds->LocateKey("no date"));
}

} // namespace
} // namespace vor::test
