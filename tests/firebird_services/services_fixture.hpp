// A test database with a PEOPLE table, opened through the platform's
// database class, with a session that answers the language and metadata.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "firebird/fb_test_support.hpp"
#include "firebird/services/database_vor.hpp"
#include "firebird/services/dataset_ibx.hpp"

namespace vor::test {

// Gives tests a committed PEOPLE table in a temporary database and a platform connection to it.
// SetUp creates the table through Temp's own connection, then connects DB with the same connect
// string and hands it a session; TearDown lets go of DB before Temp. The row helpers work in DB's
// transaction, so another connection sees their rows only after a commit.
class TestSession : public IDatabaseVorSession {
public:
    TestSession(TcDatabase& aDatabase, std::string aURL) : Metadata(aDatabase), URL(std::move(aURL)) {}
    TLanguage Language() const override { return Lang; }
    IDatabaseErrorMetadata* ErrorMetadata() override { return WithMetadata ? &Metadata : nullptr; }
    std::string ActiveDatabaseURL() const override { return URL; }
    std::string CurrentUserName() const override { return UserName; }

    TLanguage Lang = lEN;
    bool WithMetadata = true;
    TcFbSystemTableErrorMetadata Metadata;
    std::string URL;
    std::string UserName = "SYSDBA";
};

class PeopleDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDatabaseVor();
        Temp = std::make_unique<TcTempDatabase>();
        Temp->DB().ExecSQL("CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30) "
                           "CONSTRAINT UQ_PEOPLE_NAME "
                           "UNIQUE, AMOUNT DOUBLE PRECISION, LABEL COMPUTED BY ('#' || ID))");
        // DB connects separately below and could not see the table while its creation was
        // uncommitted.
        Temp->DB().Transaction().Commit();
        std::unique_ptr<TcDatabase> db = TcDatabase_IBX_Vor::CreateDatabaseObject();
        // The cast is unchecked: it relies on the factory having made a TcDatabase_IBX_Vor.
        // Ownership passes from db to DB.
        DB.reset(static_cast<TcDatabase_IBX_Vor*>(db.release()));
        DB->SetCharacterSet("UTF8");
        DB->Connect(Temp->ConnectString(), Temp->Target().UserName, Temp->Target().Password, {});
        Session = std::make_unique<TestSession>(*DB, Temp->ConnectString());
        DB->SessionInitialize(Session.get());
    }
    void TearDown() override {
        // DB is still null when a derived fixture skips in its SetUp before calling this one, as
        // googletest runs TearDown even then.
        if (DB) {
            DB->SessionFinalize();
            DB->Transaction().Rollback();
            DB.reset();
        }
        // Goes last, because DB is connected to this database until its reset above.
        Temp.reset();
    }

    //! Replaces the rows by ID 1..aRows, NAME "N<id>", AMOUNT id * 1.5 (committed).
    void FillPeople(int aRows) {
        DB->ExecSQL("DELETE FROM PEOPLE");
        // With aRows = 2 the block inserts (1, 'N1', 1.5) and (2, 'N2', 3). With 0 the loop never
        // runs and the table stays empty.
        DB->ExecSQL(Format(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %d) DO BEGIN "
            "INSERT INTO PEOPLE (ID, NAME, AMOUNT) VALUES (:I, 'N' || :I, :I * 1.5); I = I + 1; END END",
            {aRows}));
        DB->Transaction().Commit();
    }

    //! A data set over PEOPLE with its update statements, opened.
    std::unique_ptr<TcDataset_IBX> OpenPeople() {
        auto ds = std::make_unique<TcDataset_IBX>(static_cast<TcTransaction_IBX&>(DB->Transaction()));
        ds->SetSQL("SELECT ID, NAME, AMOUNT FROM PEOPLE ORDER BY ID");
        ds->GenerateSQL("PEOPLE");
        ds->KeyFields = "ID";
        ds->Open();
        return ds;
    }

    // Counts through a fresh connection, so uncommitted changes made in DB are left out. aWhere
    // goes into the SQL unchanged; the default matches every row.
    int CountOnOtherConnection(const std::string& aWhere = "1=1") {
        auto other = Temp->Connect();
        const int count = other->Transaction().GetDBInt("SELECT COUNT(*) FROM PEOPLE WHERE " + aWhere);
        other->Transaction().Commit();
        return count;
    }

    std::unique_ptr<TcTempDatabase> Temp;
    std::unique_ptr<TcDatabase_IBX_Vor> DB;
    std::unique_ptr<TestSession> Session;
};

} // namespace vor::test
