#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/db_pools.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_script_engine.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

namespace fs = std::filesystem;

//! Two pools on two fixture databases and a site whose default is the first.
class ServerPage : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFirebirdDataSetLayer();
        fFirst = std::make_unique<test::PlatformDatabase>();
        fSecond = std::make_unique<test::PlatformDatabase>();
        for (auto* db : {fFirst.get(), fSecond.get()}) {
            auto connection = db->Connect();
            connection->Transaction().ExecSQL(
                "CREATE TABLE Note (ID INTEGER NOT NULL PRIMARY KEY, Text VARCHAR(40))");
            connection->Transaction().Commit(false);
            // writes from inside a query
            connection->Transaction().ExecSQL(
                "CREATE PROCEDURE AddNote (ID INTEGER) RETURNS (N INTEGER) AS "
                "BEGIN INSERT INTO Note VALUES (:ID, 'proc'); N = 1; SUSPEND; END");
            connection->Transaction().Commit(false);
            connection->Transaction().ExecSQL("CREATE SEQUENCE NoteNumber");
            connection->Transaction().Commit(false);
        }
        fPools.RegisterDBPool("Default", "", TcDatabase_IBX::Class(), 2, fFirst->Path(), test::kFixtureLogin,
                              test::kFixturePassword, "", 10);
        fPools.RegisterDBPool("Second", "", TcDatabase_IBX::Class(), 2, fSecond->Path(), test::kFixtureLogin,
                              test::kFixturePassword, "", 10);
        fRoot = fs::path(fFirst->Folder()) / "site";
        fs::create_directories(fRoot);
        fManager = std::make_unique<TcWebManager>(&fPools, true);
        fManager->AddSite(std::make_unique<TcWebSite>("demo", fRoot.string(), "Default"));
    }
    void TearDown() override {
        fManager.reset();
        fPools.CheckFlush(true);
    }

    //! Runs <#X> with the page script aScript; the response content.
    std::pair<unsigned, std::string> Run(const std::string& aScript, const std::string& aID = {}) {
        std::ofstream(fRoot / "page.hpas") << aScript;
        TcWebConnectionScriptable connection(*fManager, fManager->Site(0));
        connection.fDocument = "/page.html";
        if (!aID.empty()) connection.fParams.ByName("id").SetAsString(aID);
        TcWebServerScripter scripter("page", connection, &fPools);
        scripter.Init((fRoot / "page.hpas").string());
        scripter.HTML().SetText("<#X>");
        scripter.Script().SetText(aScript);
        scripter.Execute();
        return {connection.fStatusCode, connection.fContent};
    }
    std::vector<std::string> Rows(test::PlatformDatabase& aDB) {
        auto connection = aDB.Connect();
        return test::QueryRows(*connection, "SELECT ID || ':' || Text FROM Note ORDER BY ID");
    }

    std::unique_ptr<test::PlatformDatabase> fFirst, fSecond;
    TcDBPools fPools;
    fs::path fRoot;
    std::unique_ptr<TcWebManager> fManager;
};

TEST_F(ServerPage, DatabaseCallsShareOneConnectionAndTheirWorkIsCommitted) {
    auto [status, content] = Run("procedure X;\nvar ds: TDataSet;\nbegin\n"
                                 "  ExecSQLF('INSERT INTO Note (ID, Text) VALUES (%d, %s)', [1, 'it''s']);\n"
                                 "  ds := OpenDS('SELECT COUNT(*) FROM Note');\n"
                                 "  EchoN('rows: ' + ds.Fields[0].AsString);\n"
                                 "  ds.Free;\n"
                                 "end;\n");
    EXPECT_EQ(content, "rows: 1");
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Rows(*fFirst), std::vector<std::string>{"1:it's"});
}

TEST_F(ServerPage, ActivateDatabaseSwitchesPoolsAndAnUnknownOneFails) {
    Run("procedure X;\nbegin\n  ExecSQL('INSERT INTO Note VALUES (1, ''first'')');\n"
        "  ActivateDatabase('Second');\n  ExecSQL('INSERT INTO Note VALUES (2, ''second'')');\nend;\n");
    EXPECT_EQ(Rows(*fFirst), std::vector<std::string>{"1:first"});
    EXPECT_EQ(Rows(*fSecond), std::vector<std::string>{"2:second"});
    auto [status, content] = Run("procedure X;\nbegin\n  ActivateDatabase('Nowhere');\nend;\n");
    EXPECT_EQ(status, 500u);
    EXPECT_NE(content.find("Database pool Nowhere not found."), std::string::npos) << content;
}

TEST_F(ServerPage, AFailingPageRollsItsWorkBack) {
    auto [status, content] = Run("procedure X;\nbegin\n  ExecSQL('INSERT INTO Note VALUES (3, ''lost'')');\n"
                                 "  EUsr('stop');\nend;\n");
    EXPECT_EQ(status, 500u);
    EXPECT_TRUE(Rows(*fFirst).empty());
    // A page without database calls takes no connection.
    EXPECT_EQ(Run("procedure X;\nbegin\n  EchoN('plain');\nend;\n").second, "plain");
}

// A page that only reads ends without a commit; whatever a page changed is
// committed, also a change made inside a query, which no statement kind shows.
TEST_F(ServerPage, WhatARunChangedIsCommittedHoweverItWasMade) {
    const std::string reading = "procedure X;\nvar ds: TDataSet;\nbegin\n"
                                "  ds := OpenDS('SELECT COUNT(*) FROM Note');\n"
                                "  EchoN(ds.Fields[0].AsString);\n  ds.Free;\nend;\n";
    EXPECT_EQ(Run(reading).second, "0");
    EXPECT_EQ(Run("procedure X;\nvar ds: TDataSet;\nbegin\n"
                  "  ds := OpenDS('SELECT N FROM AddNote(5)');\n"
                  "  EchoN(ds.Fields[0].AsString);\n  ds.Free;\nend;\n")
                  .second,
              "1");
    EXPECT_EQ(Rows(*fFirst), std::vector<std::string>{"5:proc"});
    EXPECT_EQ(Run(reading).second, "1");
    // the same change in a failing page is not
    auto [status, content] =
        Run("procedure X;\nvar ds: TDataSet;\nbegin\n"
            "  ds := OpenDS('SELECT N FROM AddNote(6)');\n  ds.Free;\n  EUsr('stop');\nend;\n");
    EXPECT_EQ(status, 500u);
    EXPECT_EQ(Rows(*fFirst), std::vector<std::string>{"5:proc"});
    // a block that writes and returns rows is a query too
    EXPECT_EQ(Run("procedure X;\nvar ds: TDataSet;\nbegin\n"
                  "  ds := OpenDS('EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN "
                  "INSERT INTO Note VALUES (7, ''block''); N = 1; SUSPEND; END');\n"
                  "  EchoN(ds.Fields[0].AsString);\n  ds.Free;\nend;\n")
                  .second,
              "1");
    EXPECT_EQ(Rows(*fFirst), (std::vector<std::string>{"5:proc", "7:block"}));
    // a sequence stepped in a query changes no record, and the rollback of the
    // read-only page does not take the step back: the next page gets the next number
    const std::string numbering = "procedure X;\nvar ds: TDataSet;\nbegin\n"
                                  "  ds := OpenDS('SELECT NEXT VALUE FOR NoteNumber FROM RDB$DATABASE');\n"
                                  "  EchoN(ds.Fields[0].AsString);\n  ds.Free;\nend;\n";
    EXPECT_EQ(Run(numbering).second, "1");
    EXPECT_EQ(Run(numbering).second, "2");
}

// A page that only reads reads on the pooled connection's standing read-only
// transaction: it starts no transaction of its own (each start is a write of
// the database's header page), and yet sees what others committed since.
// Once the page writes, its reads are in its own transaction and see its work.
TEST_F(ServerPage, ReadingPagesShareAStandingReadTransactionThatSeesEveryCommit) {
    const std::string reading =
        "procedure X;\nvar ds: TDataSet;\nbegin\n"
        "  ds := OpenDS('SELECT CURRENT_TRANSACTION, COUNT(*) FROM Note');\n"
        "  EchoN(ds.Fields[0].AsString + ' ' + ds.Fields[1].AsString);\n  ds.Free;\nend;\n";
    const auto transactionAndCount = [&] {
        const std::string text = Run(reading).second;
        const size_t blank = text.find(' ');
        return std::make_pair(text.substr(0, blank),
                              blank == std::string::npos ? text : text.substr(blank + 1));
    };
    const auto first = transactionAndCount();
    EXPECT_EQ(first.second, "0");
    {
        auto other = fFirst->Connect();
        other->Transaction().ExecSQL("INSERT INTO Note VALUES (1, 'other')");
        other->Transaction().Commit(false);
    }
    const auto second = transactionAndCount();
    EXPECT_EQ(second.second, "1");
    EXPECT_EQ(second.first, first.first);
    // reads before and after the page's own insert; the later one sees it
    EXPECT_EQ(
        Run("procedure X;\nvar ds: TDataSet;\nbegin\n"
            "  ds := OpenDS('/* how many */ select COUNT(*) FROM Note');\n  EchoN(ds.Fields[0].AsString);\n"
            "  ds.Free;\n  ExecSQL('INSERT INTO Note VALUES (2, ''own'')');\n"
            "  ds := OpenDS('SELECT COUNT(*) FROM Note');\n  EchoN(' ' + ds.Fields[0].AsString);\n"
            "  ds.Free;\nend;\n")
            .second,
        "1 2");
    EXPECT_EQ(Rows(*fFirst), (std::vector<std::string>{"1:other", "2:own"}));
    // a lock needs a transaction that may write
    EXPECT_EQ(Run("procedure X;\nvar ds: TDataSet;\nbegin\n"
                  "  ds := OpenDS('SELECT Text FROM Note WHERE ID = 1 WITH LOCK');\n"
                  "  EchoN(ds.Fields[0].AsString);\n  ds.Free;\nend;\n"),
              std::make_pair(0u, std::string("other")));
}

// The page's engine runs again on its thread: a data set the last run left
// open is gone, its connection went back to the pool, and each run's work is
// committed on its own.
TEST_F(ServerPage, ADataSetLeftOpenDoesNotOutliveItsRun) {
    const std::string script =
        "var ds: TDataSet;\nprocedure X;\nbegin\n"
        "  if ds <> nil then EchoN('open ');\n"
        "  ExecSQLF('INSERT INTO Note (ID, Text) VALUES (%d, %s)', [StrToInt(Params['id']), 'n']);\n"
        "  ds := OpenDS('SELECT COUNT(*) FROM Note');\n"
        "  EchoN(ds.Fields[0].AsString);\nend;\n";
    // more runs than the pool has connections: a connection kept by a run would block
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(Run(script, std::to_string(id)), std::make_pair(0u, std::to_string(id)));
    EXPECT_EQ(Rows(*fFirst), (std::vector<std::string>{"1:n", "2:n", "3:n", "4:n"}));
}

} // namespace
} // namespace vor
