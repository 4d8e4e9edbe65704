// The sample application of the metadataset tests in a real embedded
// platform database, with its metadata rows and a logged-in session.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::test {

// Gives each test its own embedded database, seeded with metadata for two tables, and a user
// session logged in on it. SetUp works in a fixed order: rows are inserted and committed, the ini
// file naming the database is written, and only then does LoginAs read that file and build the
// metadata cache from the rows. Customers and OrdersOf create datasets in the transaction of the
// shared Session, while Rows opens a connection of its own and so shows only what has been
// committed. TearDown drops the session before the database it is connected to.
class TTestSession : public TcBaseSession {
public:
    // The folder is made on request, and asking again does no harm because create_directories
    // accepts an existing one.
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    // LoginAs fills this in before it loads the settings and logs in. Every session of one fixture
    // gets the same folder under the database's own.
    std::string CacheFolder;
};

//! Customer (1-5) and Orders described in Orv$Table, Orv$Column and the
//! primary index of each; CODE and NAME of Customer are required, EMAIL is
//! hidden, BLOCKED is a Yes/No column; the permissions EDIT_CUSTOMER (held by
//! VORTEST) and DELETE_CUSTOMER (held by nobody), and a second user CLERK.
inline TcMetadatasetParts Parts(std::string aSQL, std::string aOrderBy = {}, std::string aGroupBy = {},
                                std::string aHaving = {}, std::string aPlan = {}) {
    // MainTableIdentifier is left unset, so a caller that does not go through Customers or
    // OrdersOf has to fill it before CreateIn. An empty aSQL is useful too: Customers(Parts({},
    // "ID")) keeps its default query and only adds the ordering.
    TcMetadatasetParts parts;
    parts.SQL = std::move(aSQL);
    parts.OrderBy = std::move(aOrderBy);
    parts.GroupBy = std::move(aGroupBy);
    parts.Having = std::move(aHaving);
    parts.Plan = std::move(aPlan);
    return parts;
}

class MetadatasetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFirebirdSession();
        RegisterPlatformScriptCompiler(); // a login without a stored cache builds one
        Database = std::make_unique<PlatformDatabase>(true);
        {
            // The inner block lets this connection go before the session logs in on the same
            // database.
            auto db = Database->Connect();
            // The order matters where rows refer to each other: tables come before their columns,
            // and columns and indexes before the index columns. Row 8031, for example, ties index
            // 8021 to column 8011, which makes ID the primary key of CUSTOMER. Domains 8041 to
            // 8043 precede the columns that use them. CLERK needs both a row in Orv$User and the
            // database role.
            for (
                const char* sql : {
                    "INSERT INTO Customer (ID, Code, Name, City) VALUES (5, 'C005', 'Five', 'Delft')",
                    "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8001, 'CUSTOMER', "
                    "'Customer', 'Customers')",
                    "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8002, 'ORDERS', 'Order')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                    "'ID', 'Id')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8012, "
                    "8001, 2, 'CODE', 'Code', 'Y')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8013, "
                    "8001, 3, 'NAME', 'Name', 'Y')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8014, 8001, 4, "
                    "'CITY', 'City')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8015, 8002, 1, "
                    "'ID', 'Id')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8016, "
                    "8002, 2, 'REMARK', 'Remark', 'Y')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8017, 8002, 3, "
                    "'CUSTOMER', 'Customer')",
                    "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                    "'PK_CUSTOMER', 8001, 'Y', 'Y')",
                    "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                    "8011, 1)",
                    "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8022, "
                    "'PK_ORDERS', 8002, 'Y', 'Y')",
                    "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8032, 8022, "
                    "8015, 1)",
                    // Domains, and columns that only some tests read.
                    "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8041, "
                    "'ORV$YESNO', "
                    "'Yes/No', 'CHR', 1)",
                    "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8042, "
                    "'LONGTEXT', "
                    "'Long text', 'STR', 300)",
                    "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8043, 'DATE_', 'Date', "
                    "'DAT')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, ShortName, Orv$Domain, "
                    "Visible) VALUES (8018, 8001, 5, 'EMAIL', 'E-mail', 'Mail', 8042, 'N')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                    "(8019, "
                    "8001, 6, 'BLOCKED', 'Blocked', 8041)",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain, "
                    "DefaultValue) "
                    "VALUES (8020, 8002, 4, 'ORDERDATE', 'Order date', 8043, 'CURRENT_DATE')",
                    // VORTEST may edit customers; CLERK may do nothing.
                    "INSERT INTO Orv$Permission (ID, Identifier) VALUES (8101, 'EDIT_CUSTOMER')",
                    "INSERT INTO Orv$Permission (ID, Identifier) VALUES (8102, 'DELETE_CUSTOMER')",
                    "INSERT INTO Orv$UserPermission (ID, Orv$User, Orv$Permission) SELECT 8301, ID, 8101 "
                    "FROM "
                    "Orv$User WHERE LoginName = 'VORTEST'",
                    "INSERT INTO Orv$User (ID, LoginName, Name, Blocked) VALUES (8201, 'CLERK', 'Clerk', "
                    "'N')",
                    "GRANT Application TO CLERK",
                })
                db->ExecSQL(sql);
            // These run last, so they may refer to any ID inserted above, and still before the
            // commit and the login, so the cache includes them.
            for (const std::string& sql : ExtraRows())
                db->ExecSQL(sql);
            // Without this commit the session's own connection would not see the rows, and its
            // cache would be built without them.
            db->Transaction().Commit();
        }
        const std::string ini = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n",
                         ini, false);
        Session = LoginAs(kFirstUserName);
    }
    //! Further rows a group of tests adds to the fixture before the login.
    virtual std::vector<std::string> ExtraRows() const { return {}; }
    //! A session of the user on the fixture, with the cache database of its
    //! metadata unless told otherwise.
    std::unique_ptr<TTestSession> LoginAs(const std::string& aUserName, bool aWithCache = true) {
        // The ini name has to be set before LoadIniSettings, and the settings loaded before Login,
        // because the ini file tells the session which database to use. The caller owns the
        // session returned and must release it before Database goes, since TearDown resets only
        // the Session member.
        auto session = std::make_unique<TTestSession>();
        session->CacheFolder = Database->Folder() + "/cache";
        session->SetIniFileName(Database->Folder() + "/project.ini");
        session->LoadIniSettings();
        session->Login(aUserName, "any", "Application");
        // The cache as a login that finds none builds it.
        if (aWithCache)
            session->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*session)));
        return session;
    }
    void TearDown() override {
        // By now the datasets a test held in local variables are gone, so nothing still uses the
        // transaction of this session.
        Session.reset();
        Database.reset();
    }

    std::unique_ptr<TcMetadataset> Customers(TcMetadatasetParts aParts = {}) {
        // Only an empty SQL is replaced; the other parts pass through as given. The main table is
        // set to Customer in any case, even for a query that joins other tables.
        if (aParts.SQL.empty()) aParts.SQL = "SELECT ID, Code, Name, City FROM Customer";
        aParts.MainTableIdentifier = "Customer";
        return TcMetadataset::CreateIn(Session->CT(), aParts);
    }
    //! The foreign key of Orders.Customer to Customer.ID.
    static TcRelationInfo CustomerOfOrders() {
        TcRelationInfo relation;
        // This must stay the ID that SetUp gives the CUSTOMER column of ORDERS. In the detail's
        // SQL the base column and the referenced one end up as the term CUSTOMER=:ID.
        relation.BaseColumnID = 8017;
        relation.BaseColumnIdentifier = "CUSTOMER";
        relation.RefColumnIdentifier = "ID";
        return relation;
    }
    //! Orders over aSQL as a detail of aMaster, with its default SQL.
    std::unique_ptr<TcMetadataset> OrdersOf(TcMetadataset& aMaster, const std::string& aSQL) {
        TcMetadatasetParts parts = Parts(aSQL, "ID");
        parts.MainTableIdentifier = "Orders";
        auto detail = TcMetadataset::CreateIn(Session->CT(), parts);
        // The master's list holds a plain pointer while the caller owns the detail, so the detail
        // has to stay alive as long as the master still opens or scrolls. Declaring it after the
        // master and keeping both to the end of the test does that.
        aMaster.DetailDatasets().push_back(detail.get());
        detail->SetMasterDataset(aMaster, CustomerOfOrders());
        // The SQL is composed after the master is set, so that it contains the linking term. The
        // detail is not opened here.
        detail->DefaultSQL();
        return detail;
    }
    std::vector<std::string> Keys(TcMetadataset& aDataset) {
        std::vector<std::string> keys;
        // Walks the dataset itself, so the current row is lost and the cursor ends past the last
        // one. The keys come in the dataset's order, and an empty dataset gives an empty list.
        for (aDataset.First(); !aDataset.Eof(); aDataset.Next())
            keys.push_back(aDataset.KeyValue());
        return keys;
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        // A separate connection sees only committed changes, so a test has to commit first or use
        // AutoCommit. Each row comes back as one string with its values joined by a bar and nulls
        // spelled out, as in "6|C006|Six|<null>".
        auto db = Database->Connect();
        std::vector<std::string> rows = QueryRows(*db, aSQL);
        db->Transaction().Commit();
        return rows;
    }

    // Declared before Session so that, even without TearDown, the session would be destroyed
    // first.
    std::unique_ptr<PlatformDatabase> Database;
    // A test that logs in again replaces this before it creates datasets, because they work in the
    // transaction of the session they were made in.
    std::unique_ptr<TTestSession> Session;
};

} // namespace vor::test
