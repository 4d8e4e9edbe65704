// The statement cache of a connection on a real database: statements are
// prepared once per connection and SQL text, reused across transactions,
// never shared by two queries at once, and freed with the connection.
#include <gtest/gtest.h>

#include "db/query.hpp"
#include "fb_test_support.hpp"
#include "firebird/fb_statement_cache.hpp"

namespace vor::test {
namespace {

class FbStatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp = std::make_unique<TcTempDatabase>();
        db().ExecSQL("CREATE TABLE PERSON (ID BIGINT NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
        db().Transaction().Commit();
        db().ExecSQL("INSERT INTO PERSON VALUES (1, 'one')");
        db().ExecSQL("INSERT INTO PERSON VALUES (2, 'two')");
        db().Transaction().Commit();
        db().SetStatementCacheSize(2);
    }
    TcDatabase_IBX& db() { return temp->DB(); }
    size_t Kept() { return db().StatementCache()->Count(); }
    std::string NameOf(int aID) {
        auto query = db().CreateQry("SELECT NAME FROM PERSON WHERE ID = :ID");
        query->ParamByName("ID").SetAsInteger(aID);
        query->Open();
        return query->Eof() ? std::string("-") : query->Fields(0).AsString();
    }
    std::unique_ptr<TcTempDatabase> temp;
};

TEST_F(FbStatementCacheTest, AStatementIsPreparedOnceAndReusedAcrossTransactions) {
    EXPECT_EQ(NameOf(1), "one");
    EXPECT_EQ(Kept(), 1u);
    db().Transaction().Commit();
    {
        // another connection adds a row: the kept statement runs in the new transaction and sees it
        auto other = temp->Connect();
        other->ExecSQL("INSERT INTO PERSON VALUES (3, 'three')");
        other->Transaction().Commit();
    }
    auto query = db().CreateQry("SELECT NAME FROM PERSON WHERE ID = :ID");
    query->ParamByName("ID").SetAsInteger(3);
    query->Open();
    EXPECT_EQ(Kept(), 0u) << "taken out while in use";
    EXPECT_EQ(query->Fields(0).AsString(), "three");
    // the same text once more while the first is in use: a statement of its own
    EXPECT_EQ(NameOf(2), "two");
    EXPECT_EQ(query->Fields(0).AsString(), "three");
    query.reset();
    EXPECT_EQ(Kept(), 2u);
    EXPECT_EQ(NameOf(1), "one");
    db().Transaction().Commit();
}

TEST_F(FbStatementCacheTest, OnlyQueriesAndDataChangesThatWorkedAreKept) {
    db().ExecSQL("CREATE TABLE NOTE (ID INTEGER)");
    db().Transaction().Commit();
    EXPECT_EQ(Kept(), 0u) << "definitions and transaction control are not kept";

    auto insert = db().CreateQry("INSERT INTO PERSON (ID, NAME) VALUES (:ID, 'x')");
    insert->ParamByName("ID").SetAsInteger(1);
    EXPECT_ANY_THROW(insert->Execute());
    insert.reset();
    EXPECT_EQ(Kept(), 0u) << "a failed statement is prepared afresh";
    db().Transaction().Rollback();

    insert = db().CreateQry("INSERT INTO PERSON (ID, NAME) VALUES (:ID, 'x')");
    insert->ParamByName("ID").SetAsInteger(7);
    insert->Execute();
    insert.reset();
    EXPECT_EQ(Kept(), 1u);
    db().Transaction().Commit();
    EXPECT_EQ(NameOf(7), "x");

    // a third text in a cache of two pushes out the one unused longest
    EXPECT_EQ(db().Transaction().GetDBInt("SELECT COUNT(*) FROM PERSON"), 3);
    EXPECT_EQ(Kept(), 2u);
    db().Transaction().Commit();
}

TEST_F(FbStatementCacheTest, KeptStatementsGoWithTheConnection) {
    EXPECT_EQ(NameOf(1), "one");
    EXPECT_EQ(Kept(), 1u);
    db().Transaction().Commit();
    db().Disconnect();
    EXPECT_EQ(Kept(), 0u);
    db().Connect(temp->ConnectString(), temp->Target().UserName, temp->Target().Password, {});
    EXPECT_EQ(NameOf(2), "two");
    db().Transaction().Commit();
}

} // namespace
} // namespace vor::test
