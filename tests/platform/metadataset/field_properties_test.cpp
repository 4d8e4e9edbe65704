// The properties a metadataset gives its fields from the metadata (width,
// alignment, formats, read-only state; the required checks stay its own),
// the read-only state that refuses users and scripts while the platform's
// own writes go through, and the tidying of dates before a post.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "db/db_errors.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"

namespace vor::test {
namespace {

class FieldPropertiesTest : public MetadatasetFixture {
protected:
    //! Applies the metadata changes and logs in again, so that the cache has them.
    void ChangeMetadata(const std::vector<std::string>& aStatements) {
        {
            auto db = Database->Connect();
            for (const std::string& sql : aStatements)
                db->ExecSQL(sql);
            db->Transaction().Commit();
        }
        Session.reset();
        Session = LoginAs(kFirstUserName);
    }
};

TEST_F(FieldPropertiesTest, FieldsTakeWidthAlignmentAndFormatsAndLeaveRequiredToTheDataset) {
    ChangeMetadata({
        "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8044, 'ID_', 'Id', 'INT')",
        "UPDATE Orv$Column SET DisplayFormat = '#,##0', Orv$Domain = 8044 WHERE ID = 8011",
        "UPDATE Orv$Column SET DisplayLength = 12 WHERE ID = 8014",
        "UPDATE Orv$Column SET DisplayFormat = 'yyyy/mm/dd' WHERE ID = 8020",
    });
    auto mds = Customers(Parts("SELECT ID, Code, Name, City, Blocked FROM Customer", "ID"));
    mds->DefaultSQL();
    mds->Open();
    TField& id = mds->FieldByName("ID");
    EXPECT_EQ(id.Alignment, taRightJustify);
    EXPECT_EQ(id.DisplayFormat, "#,##0");
    EXPECT_EQ(id.EditFormat, "###0") << "the edit format has no thousand separators";
    EXPECT_EQ(mds->FieldByName("CITY").DisplayWidth(), 12);
    EXPECT_EQ(mds->FieldByName("CODE").Alignment, taLeftJustify);
    EXPECT_EQ(mds->FieldByName("BLOCKED").Alignment, taLeftJustify) << "a lookup reads left";
    EXPECT_EQ(mds->FieldByName("CODE").DisplayLabel(), "Code");
    // NOT NULL in the database, required in the metadata: the field itself
    // does not refuse the post, the dataset's check says which field it is.
    EXPECT_FALSE(mds->FieldByName("CODE").Required);
    mds->LocateKey("2");
    mds->Edit();
    mds->FieldByName("CODE").Clear();
    try {
        mds->Post();
        ADD_FAILURE() << "posted without a code";
    } catch (const EUser& error) {
        EXPECT_EQ(error.Message(), "A value has to be entered for field Code.");
    }
    mds->Cancel();

    // Typed digits with the user's thousand separators.
    mds->Insert();
    id.SetText("1,234");
    EXPECT_EQ(id.AsInteger(), 1234);
    mds->Cancel();

    TcMetadatasetParts parts = Parts("SELECT ID, Customer, OrderDate FROM Orders", "ID");
    parts.MainTableIdentifier = "Orders";
    auto orders = TcMetadataset::CreateIn(Session->CT(), parts);
    orders->DefaultSQL();
    orders->Open();
    EXPECT_EQ(orders->FieldByName("ORDERDATE").DisplayFormat, "yyyy/mm/dd");
    EXPECT_EQ(orders->FieldByName("ORDERDATE").EditFormat, "");
}

// Read-only columns: the user and the script (both write through the field)
// are refused, the platform's defaults, master link, generated key and the
// value of a disabled field go through.
TEST_F(FieldPropertiesTest, AReadOnlyColumnRefusesOutsideWritesAndTakesThePlatformsOwn) {
    ChangeMetadata({
        "UPDATE Orv$Column SET ReadOnly = 'Y' WHERE ID IN (8017, 8020)",
        "UPDATE Orv$Column SET DefaultValue = 'none' WHERE ID = 8016",
        "UPDATE Orv$Column SET IBGenerator = 'GORDERS', UseGenerator = 'Y', ReadOnly = 'Y' WHERE ID = 8015",
        "SET GENERATOR gOrders TO 70",
    });
    auto master = Customers(Parts({}, "ID"));
    auto detail = OrdersOf(*master, "SELECT ID, Customer, OrderDate, Remark FROM Orders");
    master->DefaultSQL();
    master->Open();
    master->LocateKey("3");
    detail->Insert();
    EXPECT_EQ(detail->FieldByNameAsString("ID"), "71");
    EXPECT_EQ(detail->FieldByNameAsString("CUSTOMER"), "3");
    EXPECT_EQ(detail->FieldByName("ORDERDATE").AsDateTime(), Date());
    EXPECT_EQ(detail->FieldByNameAsString("REMARK"), "none");
    for (const char* name : {"ID", "CUSTOMER", "ORDERDATE"}) {
        SCOPED_TRACE(name);
        TField& field = detail->FieldByName(name);
        EXPECT_TRUE(field.ReadOnly);
        EXPECT_FALSE(field.CanModify());
        EXPECT_THROW(field.SetAsString("4"), EDatabaseError);
        EXPECT_THROW(field.SetText("4"), EDatabaseError);
        EXPECT_THROW(field.Clear(), EDatabaseError);
    }
    // Switched off, a field takes its default back and is refused until on again.
    detail->FieldByName("REMARK").SetAsString("typed");
    detail->SetFieldState("REMARK", false, frsOptional);
    EXPECT_EQ(detail->FieldByNameAsString("REMARK"), "none");
    EXPECT_THROW(detail->FieldByName("REMARK").SetAsString("again"), EDatabaseError);
    detail->SetFieldState("REMARK", true, frsRequired);
    detail->FieldByName("REMARK").SetAsString("first order");
    detail->Post();
    Session->CT().Commit(true);
    EXPECT_EQ(Rows("SELECT ID || ' ' || Customer || ' ' || Remark FROM Orders WHERE ID = 71"),
              std::vector<std::string>{"71 3 first order"});

    // The field follows the switches both ways.
    detail->SetFieldReadonly("ORDERDATE", false);
    EXPECT_FALSE(detail->FieldByName("ORDERDATE").ReadOnly);
    detail->SetFieldEnabled("REMARK", false);
    EXPECT_TRUE(detail->FieldByName("REMARK").ReadOnly);
}

TEST_F(FieldPropertiesTest, MomentsWithoutADateAreStoredAsNullAndDatesKeepNoTime) {
    {
        auto db = Database->Connect();
        db->ExecSQL("CREATE TABLE Visit (ID INTEGER NOT NULL PRIMARY KEY, Seen TIMESTAMP, Day_ DATE)");
        db->Transaction().Commit();
        db->ExecSQL("GRANT SELECT, INSERT, UPDATE, DELETE ON Visit TO Application");
        db->Transaction().Commit();
    }
    ChangeMetadata({
        "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8003, 'VISIT', 'Visit')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8051, 8003, 1, 'ID', 'Id')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8052, 8003, 2, 'SEEN', "
        "'Seen')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8053, 8003, 3, 'DAY_', "
        "'Day')",
        "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8054, 'PK_VISIT', "
        "8003, "
        "'Y', 'Y')",
        "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8055, 8054, 8051, 1)",
    });
    TcMetadatasetParts parts = Parts("SELECT ID, Seen, Day_ FROM Visit", "ID");
    parts.MainTableIdentifier = "Visit";
    auto visits = TcMetadataset::CreateIn(Session->CT(), parts);
    visits->DefaultSQL();
    visits->Open();
    const TDateTime today = Date();
    // Only a time (the date part 0) is no moment; 12:30 today is today.
    visits->Insert();
    visits->FieldByName("ID").SetAsInteger(1);
    visits->FieldByName("SEEN").SetAsDateTime(0.5);
    visits->FieldByName("DAY_").SetAsDateTime(today + 0.5);
    visits->Post();
    EXPECT_TRUE(visits->FieldByName("SEEN").IsNull());
    EXPECT_EQ(visits->FieldByName("DAY_").AsDateTime(), today);
    visits->Insert();
    visits->FieldByName("ID").SetAsInteger(2);
    visits->FieldByName("SEEN").SetAsDateTime(today + 0.25);
    visits->Post();
    Session->CT().Commit(true);
    EXPECT_EQ(Rows("SELECT ID || ' ' || COALESCE(CAST(Seen AS VARCHAR(30)), '-') || ' ' || "
                   "COALESCE(CAST(Day_ AS VARCHAR(12)), '-') FROM Visit ORDER BY ID"),
              (std::vector<std::string>{"1 - " + FormatDateTime("yyyy-mm-dd", today),
                                        "2 " + FormatDateTime("yyyy-mm-dd", today) + " 06:00:00.0000 -"}));
}

} // namespace
} // namespace vor::test
