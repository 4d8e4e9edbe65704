// The metadata dataset on a real embedded platform database with the sample
// application and its metadata rows: the SQL composed from the base parts,
// opening on key values, filter values and row restrictions bound as
// parameters, and editing through the session's transaction with the
// change-log rows each change leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_log.hpp"
#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/db_errors.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::test {
namespace {

using MetadatasetTest = MetadatasetFixture;

TEST_F(MetadatasetTest, KeyColumnAndPropertiesFromTheMetadata) {
    auto mds = Customers();
    ASSERT_NE(mds->KeyColumn(), nullptr);
    EXPECT_EQ(mds->KeyColumn()->Identifier, "ID");
    EXPECT_TRUE(mds->KeyColumnIsGenuinePrimaryKey());
    ASSERT_NE(mds->MainTable(), nullptr);
    EXPECT_EQ(mds->MainTable()->Name, "Customer");
    EXPECT_TRUE(mds->FindColumnByFieldName("NAME")->Required());
    EXPECT_FALSE(mds->FindColumnByFieldName("CITY")->Required());
    EXPECT_EQ(mds->SQL(), "SELECT ID, Code, Name, City FROM Customer");
    EXPECT_FALSE(mds->Readonly());

    // A column of another table is shown, never written: read-only and not
    // required, whatever its metadata says.
    auto joined =
        Customers(Parts("SELECT C.ID, C.Name, O.Remark FROM Customer C JOIN Orders O ON O.Customer = C.ID"));
    TcColumnInfo* remark = joined->FindColumnByFieldName("REMARK");
    ASSERT_NE(remark, nullptr);
    EXPECT_TRUE(remark->Readonly());
    EXPECT_FALSE(remark->Required());
    EXPECT_FALSE(joined->FindColumnByFieldName("ID")->Readonly());
    joined->SetFetchAll(true);
    joined->DefaultSQL();
    joined->Open();
    EXPECT_EQ(joined->RecordCount(), 4);

    try {
        (void)mds->FieldByName("NOPE");
        FAIL() << "a missing field was found";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Customer: Field \"NOPE\" not found");
    }
}

TEST_F(MetadatasetTest, OpenKeysComposesKeyTermsAndPositionsOnTheFirstGivenKey) {
    auto mds = Customers();
    TStringList keys;
    keys.Add("5");
    keys.Add("3");
    mds->OpenKeys(keys);
    EXPECT_EQ(
        mds->SQL(),
        "SELECT ID, Code, Name, City FROM Customer \r\nWHERE ((1=0 OR ID=:KeyValue0 OR ID=:KeyValue1))");
    EXPECT_EQ(mds->ParamByName("KeyValue0").AsString(), "3");
    EXPECT_EQ(mds->ParamByName("KeyValue1").AsString(), "5");
    EXPECT_EQ(mds->KeyValue(), "5");
    EXPECT_EQ(mds->RecordCount(), 2);

    // One key: a single parameter; append is not passed on by OpenKey.
    mds->OpenKey("2", true);
    EXPECT_EQ(mds->SQL(), "SELECT ID, Code, Name, City FROM Customer \r\nWHERE (ID=:KeyValue)");
    EXPECT_EQ(Keys(*mds), std::vector<std::string>{"2"});
    EXPECT_EQ(mds->SearchKeyValues().Count(), 1);

    // OpenKeys with append keeps the keys held before.
    keys.Clear();
    keys.Add("4");
    mds->OpenKeys(keys, true);
    EXPECT_EQ(Keys(*mds), (std::vector<std::string>{"2", "4"}));

    // An empty key opens on "-1": no row.
    mds->OpenKey("");
    EXPECT_EQ(mds->ParamByName("KeyValue").AsString(), "-1");
    EXPECT_EQ(mds->RecordCount(), 0);

    mds->OpenEmpty();
    EXPECT_EQ(mds->SQL(), "SELECT ID, Code, Name, City FROM Customer \r\nWHERE (ID IS NULL)");
    EXPECT_EQ(mds->RecordCount(), 0);

    mds->DefaultSQL();
    EXPECT_FALSE(mds->HasSearchKeyValues());
    mds->Open();
    EXPECT_EQ(Keys(*mds), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(MetadatasetTest, TailsFollowTheLastWhereTerm) {
    struct Case {
        TcMetadatasetParts Parts;
        const char* Expected;
        int Rows;
    };
    const Case cases[] = {
        {Parts("SELECT ID, Code, Name, City FROM Customer WHERE City IS NOT NULL", "Name"),
         "SELECT ID, Code, Name, City FROM Customer WHERE City IS NOT NULL AND \r\n   (ID=:KeyValue)"
         "\r\nORDER BY\r\n   Name",
         1},
        {Parts("SELECT ID, Code, Name, City FROM Customer", "ID DESC", "ID, Code, Name, City", "COUNT(*) > 0",
               "PLAN (Customer NATURAL)"),
         "SELECT ID, Code, Name, City FROM Customer \r\nWHERE (ID=:KeyValue)"
         "\r\nGROUP BY\r\n   ID, Code, Name, City\r\nHAVING\r\n   COUNT(*) > 0\r\nPLAN (Customer NATURAL)"
         "\r\nORDER BY\r\n   ID DESC",
         1},
    };
    for (const Case& c : cases) {
        auto mds = Customers(c.Parts);
        mds->OpenKey("1");
        EXPECT_EQ(mds->SQL(), c.Expected);
        EXPECT_EQ(mds->RecordCount(), c.Rows) << c.Expected;
    }
}

TEST_F(MetadatasetTest, FilterValuesAndRowRestrictionsAreBoundNeverPasted) {
    struct Case {
        std::string Filter;
        std::vector<std::string> Keys;
    };
    const Case cases[] = {{"C003", {"3"}}, {"x') OR (1=1", {}}, {"C003' OR '1'='1", {}}};
    std::string sql;
    for (const Case& c : cases) {
        auto mds = Customers();
        mds->FindColumnByFieldName("CODE")->FilterValue = c.Filter;
        mds->DefaultSQL();
        if (sql.empty()) sql = mds->SQL();
        EXPECT_EQ(mds->SQL(), sql) << c.Filter;
        mds->Open();
        EXPECT_EQ(Keys(*mds), c.Keys) << c.Filter;
        // Added once: a later DefaultSQL keeps the one term.
        mds->DefaultSQL();
        EXPECT_EQ(mds->SQL(), sql);
    }
    EXPECT_EQ(
        sql,
        "SELECT ID, Code, Name, City FROM Customer \r\nWHERE ((CODE=CAST(:FilterValue0 AS VARCHAR(8191))))");

    // The user property of a row restriction: each listed value a
    // parameter; a value cannot widen what the user sees.
    Session->AddRestrictedTable("Customer", "Code", "", "Customers");
    struct Restriction {
        std::string Property;
        std::vector<std::string> Keys;
    };
    const Restriction restrictions[] = {
        {"C001, C004", {"1", "4"}},
        {"C001') OR ('1'='1", {}},
        {"", {}},
    };
    for (const Restriction& r : restrictions) {
        Session->User().SetProperty("Customers", r.Property);
        auto mds = Customers(Parts({}, "ID"));
        mds->DefaultSQL();
        mds->Open();
        EXPECT_EQ(Keys(*mds), r.Keys) << r.Property;
        EXPECT_EQ(mds->SQL().find(r.Property.empty() ? "\x01" : r.Property), std::string::npos);
    }
    Session->User().SetProperty("Customers", "C001, C004");
    auto mds = Customers();
    mds->DefaultSQL();
    EXPECT_EQ(mds->SQL(),
              "SELECT ID, Code, Name, City FROM Customer \r\nWHERE ((1=0 OR Code IS NULL OR Code IN "
              "(CAST(:RestrictionValue0 AS VARCHAR(8191)), CAST(:RestrictionValue1 AS VARCHAR(8191)))))");
}

// A parameter nothing binds stays null, unless the configuration replaces
// a null integer parameter by its value.
TEST_F(MetadatasetTest, ANullIntegerParameterTakesTheReplacementOnlyWhenItIsOn) {
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "on" : "off");
        Session->Config().DatasetConnectionReplaceNullIntegerParameterEnabled = enabled;
        Session->Config().DatasetConnectionReplaceNullIntegerParameterValue = 3;
        auto mds = Customers(Parts("SELECT ID, Code, Name, City FROM Customer WHERE ID = :Chosen", "ID"));
        mds->DefaultSQL();
        mds->Open();
        EXPECT_EQ(Keys(*mds), enabled ? std::vector<std::string>{"3"} : std::vector<std::string>{});
    }
    Session->Config().DatasetConnectionReplaceNullIntegerParameterEnabled = false;
}

TEST_F(MetadatasetTest, TwoTablesNeedAnAliasedKeyColumn) {
    auto mds = Customers(Parts("SELECT ID, Name FROM Customer, RDB$Database"));
    EXPECT_TRUE(mds->KeyColumnIsGenuinePrimaryKey());
    mds->DefaultSQL();
    try {
        mds->Open();
        FAIL() << "opened without alias";
    } catch (const EDeveloper& e) {
        EXPECT_NE(e.Message().find("Keycolumn CUSTOMER.ID has no alias."), std::string::npos) << e.Message();
    }
    // Without its primary key the dataset is read-only, and then it opens.
    auto readOnly = Customers(
        Parts("SELECT Code, Name, Remark FROM Customer JOIN Orders ON Orders.Customer = Customer.ID"));
    EXPECT_FALSE(readOnly->KeyColumnIsGenuinePrimaryKey());
    EXPECT_TRUE(readOnly->Readonly());
    readOnly->DefaultSQL();
    readOnly->Open();
    EXPECT_EQ(Keys(*readOnly), (std::vector<std::string>{"C001", "C001", "C002", "C003"}));
}

// Every change goes through the session's transaction: the pending action
// descriptions while it runs, one Orv$Log row per change after the commit.
TEST_F(MetadatasetTest, EditInsertDeleteLeaveActionsAndChangeLogRows) {
    auto mds = Customers();
    mds->LogChanges = true;
    mds->OpenKey("2");
    mds->Edit();
    mds->FieldByName("CITY").SetAsString("Bonn");
    mds->Post();
    EXPECT_EQ(mds->LastState(), dsEdit);
    EXPECT_TRUE(mds->Changed());

    mds->Insert();
    EXPECT_TRUE(mds->NewRecord());
    mds->FieldByName("ID").SetAsInteger(6);
    mds->FieldByName("CODE").SetAsString("C006");
    mds->FieldByName("NAME").SetAsString("Six");
    mds->FieldByName("CITY").SetAsString("   ");
    mds->Post();
    EXPECT_TRUE(mds->NewRecord()) << "the key inserted since the open";

    mds->OpenKey("5");
    mds->Delete();
    EXPECT_EQ(mds->RecordCount(), 0);

    const TStringList& actions = Session->CT().Actions();
    ASSERT_EQ(actions.Count(), 3);
    EXPECT_EQ(actions[0], "Customer added");
    EXPECT_EQ(actions[1], "Customer changed");
    EXPECT_EQ(actions[2], "Customer deleted");
    Session->CT().Commit(true);

    EXPECT_EQ(Rows("SELECT ID, Code, Name, City FROM Customer WHERE ID IN (2, 5, 6) ORDER BY ID"),
              (std::vector<std::string>{"2|C002|Bäckerei Müller|Bonn", "6|C006|Six|<null>"}));
    EXPECT_EQ(
        Rows("SELECT L.Orv$Table, L.Action_, L.Keyvalue, CAST(L.Info AS VARCHAR(500)), U.Name "
             "FROM Orv$Log L JOIN Orv$User U ON U.ID = L.Orv$User ORDER BY L.ID"),
        (std::vector<std::string>{
            "8001|E|2|ID=2\r\nCODE=C002\r\nNAME=Bäckerei Müller\r\nCITY=Köln -> Bonn\r\n|VORTEST",
            // The old values of a new row are the row as it was made.
            "8001|I|6|ID=(null) -> 6\r\nCODE=(null) -> C006\r\nNAME=(null) -> Six\r\nCITY=(null)\r\n|VORTEST",
            "8001|D|5|ID=5\r\nCODE=C005\r\nNAME=Five\r\nCITY=Delft\r\n|VORTEST",
        }));
}

// A required column holding only spaces is cleared and refused; the row is
// not written and the edit can be cancelled, taking its action along.
TEST_F(MetadatasetTest, RequiredColumnsRefuseEmptyAndSpaceOnlyValues) {
    auto mds = Customers();
    mds->LogChanges = true;
    mds->OpenKey("1");
    for (const char* value : {"   ", ""}) {
        mds->Edit();
        mds->FieldByName("NAME").SetAsString(value);
        try {
            mds->Post();
            FAIL() << "posted an empty required value";
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), "A value has to be entered for field Name.");
        }
        EXPECT_EQ(mds->State(), dsEdit);
        mds->Cancel();
    }
    EXPECT_EQ(Session->CT().Actions().Count(), 0);
    EXPECT_TRUE(Session->CT().Logs().empty());
    EXPECT_EQ(mds->FieldByNameAsString("NAME"), "Anders & Co");
}

// Insert on a closed dataset opens it empty first; the new row is kept
// through RefreshContent, which reopens on the held keys and the new ones.
TEST_F(MetadatasetTest, InsertOnAClosedDatasetAndRefreshKeepTheNewRow) {
    auto mds = Customers();
    mds->Insert();
    EXPECT_EQ(mds->SQL(), "SELECT ID, Code, Name, City FROM Customer \r\nWHERE (ID IS NULL)");
    mds->FieldByName("ID").SetAsInteger(7);
    mds->FieldByName("CODE").SetAsString("C007");
    mds->FieldByName("NAME").SetAsString("Seven");
    mds->Post();
    mds->RefreshContent();
    EXPECT_EQ(mds->SQL(), "SELECT ID, Code, Name, City FROM Customer \r\nWHERE (ID=:KeyValue)");
    EXPECT_EQ(Keys(*mds), std::vector<std::string>{"7"});
    EXPECT_EQ(Session->CT().Actions().Count(), 1);
    EXPECT_EQ(Session->CT().Actions()[0], "Customer added");
}

// A detail follows its master's row through the linking parameter.
TEST_F(MetadatasetTest, DetailFollowsTheMasterRow) {
    auto master = Customers(Parts({}, "ID"));
    auto detail = OrdersOf(*master, "SELECT ID, Customer, Remark FROM Orders");
    EXPECT_EQ(detail->SQL(),
              "SELECT ID, Customer, Remark FROM Orders \r\nWHERE (CUSTOMER=:ID)\r\nORDER BY\r\n   ID");
    EXPECT_FALSE(detail->FindColumnByFieldName("CUSTOMER")->Visible);

    master->DefaultSQL();
    master->Open();
    EXPECT_EQ(detail->MasterKeyValue(), "1");
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"1", {"1", "2"}}, {"2", {"3"}}, {"3", {"4"}}, {"4", {}}, {"5", {}}};
    for (const auto& [customer, orders] : expected) {
        ASSERT_EQ(master->KeyValue(), customer);
        std::vector<std::string> keys;
        for (detail->First(); !detail->Eof(); detail->Next())
            keys.push_back(detail->KeyValue());
        EXPECT_EQ(keys, orders) << customer;
        master->Next();
    }

    TcRelationInfo missing = CustomerOfOrders();
    missing.BaseColumnID = 1;
    missing.BaseColumnIdentifier = "NOPE";
    TcMetadatasetParts parts = Parts("SELECT ID, Customer, Remark FROM Orders");
    parts.MainTableIdentifier = "Orders";
    auto other = TcMetadataset::CreateIn(Session->CT(), parts);
    try {
        other->SetMasterDataset(*master, missing);
        FAIL() << "linked through a missing column";
    } catch (const EDeveloper& e) {
        EXPECT_NE(e.Message().find("The column NOPE referencing masterdataset was not found"),
                  std::string::npos);
    }
}

//! Keeps the lines the session writes to its debug log.
class TRecordingLogWriter : public TcDebugLogWriter {
public:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

protected:
    void WriteLine(std::string_view aStr, int32_t) override { Lines().emplace_back(aStr); }
};

// An open that takes longer than two seconds is written to the debug log.
TEST_F(MetadatasetTest, ASlowOpenIsLogged) {
    DebugLogWriterClass().ResolveClassOverride<TRecordingLogWriter>();
    Session = LoginAs(kFirstUserName);
    DebugLogWriterClass() = TcClassOverride<TcDebugLogWriter>();
    Session->DebugLogWriter().SetLevel(2);
    double now = 1000;
    SetQueryClock([&now] { return now; });
    struct Case {
        double Seconds;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {2.5, {"Query execution elapsed:      2.5: SELECT ID, Code, Name, City FROM Customer"}},
        {1.9, {}},
    };
    for (const Case& c : cases) {
        TRecordingLogWriter::Lines().clear();
        auto mds = Customers();
        // The open takes as long as the case says.
        mds->Rules().Add(drBeforeOpen, rpLow, TcEmptyMethod([&] { now += c.Seconds; }));
        mds->Rules().Activate();
        mds->Open();
        std::vector<std::string> lines;
        for (const std::string& line : TRecordingLogWriter::Lines())
            if (line.find("Query execution elapsed") != std::string::npos) lines.push_back(line);
        EXPECT_EQ(lines, c.Lines) << c.Seconds;
    }
    SetQueryClock({});
}

// With AutoCommit every post and delete is committed at once, with its
// change-log rows; an edit of an empty dataset inserts a row instead.
TEST_F(MetadatasetTest, AutoCommitCommitsEveryChange) {
    auto mds = Customers();
    mds->LogChanges = true;
    mds->AutoCommit = true;
    mds->OpenEmpty();
    mds->Edit();
    EXPECT_EQ(mds->State(), dsInsert);
    EXPECT_EQ(Session->CT().Actions().Count(), 1);
    EXPECT_EQ(Session->CT().Actions()[0], "Customer added");
    mds->FieldByName("ID").SetAsInteger(8);
    mds->FieldByName("CODE").SetAsString("C008");
    mds->FieldByName("NAME").SetAsString("Eight");
    mds->Post();
    EXPECT_EQ(Rows("SELECT Code FROM Customer WHERE ID = 8"), std::vector<std::string>{"C008"});
    mds->Delete();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Customer WHERE ID = 8"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT Action_, Keyvalue FROM Orv$Log ORDER BY ID"),
              (std::vector<std::string>{"I|8", "D|8"}));
    EXPECT_TRUE(Session->CT().Logs().empty());
}

} // namespace
} // namespace vor::test
