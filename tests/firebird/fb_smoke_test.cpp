/*
 * Takes one row through a temporary database: the table is committed, the row inserted by
 * parameters and read back in the same transaction.
 */
#include "db/query.hpp"
#include "fb_test_support.hpp"

namespace vor::test {

TEST(FbSmoke, CreateInsertSelect) {
    TcTempDatabase temp;
    TcDatabase_IBX& db = temp.DB();
    db.ExecSQL("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    db.Transaction().Commit();
    auto q = db.CreateQry("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    q->ParamByName("ID").SetAsInteger(1);
    // The lower-case name finds the parameter written :NAME, and the accented value checks that
    // text survives both ways.
    q->ParamByName("name").SetAsString("één");
    q->Execute();
    q.reset();
    auto s = db.ExecQry("SELECT ID, NAME, CURRENT_USER FROM T");
    ASSERT_FALSE(s->Eof());
    EXPECT_EQ(s->FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(s->FieldByName("NAME").AsString(), "één");
    std::cerr << "user " << s->GetFields(2).AsString() << "\n";
    s->Next();
    EXPECT_TRUE(s->Eof());
    s.reset();
    db.Transaction().Commit();
}

} // namespace vor::test
