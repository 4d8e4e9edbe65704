// The statement helpers, error wrapping, counting and logging of the layer,
// on a real embedded database.
#include <gtest/gtest.h>

#include "db/query.hpp"
#include "firebird/fb_test_support.hpp"

namespace vor::test {
namespace {

// Runs SQL through one shared transaction and compares returned values, error texts, modification
// counts and log lines with exact expectations. Each test gets a new temporary database in which
// table T holds rows 1 'one' and 2 'two' and sequence G_T exists, all committed, so a rollback in
// a test undoes just that test's own changes. Tests that destroy a transaction create a second one
// and leave the shared one alone. The log sink, the query clock and the data-set layer are set
// through free functions and outlive a test unless cleared, so each test or TearDown resets them.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp = std::make_unique<TcTempDatabase>();
        db().ExecSQL("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
        db().ExecSQL("CREATE SEQUENCE G_T");
        // Firebird lets statements use a new table once its creation is committed, so the inserts
        // have to wait for this commit.
        db().Transaction().Commit();
        db().ExecSQL("INSERT INTO T VALUES (1, 'one')");
        db().ExecSQL("INSERT INTO T VALUES (2, 'two')");
        db().Transaction().Commit();
    }
    void TearDown() override {
        // The hooks go before the database does: a clock or sink left by a test refers to locals
        // that no longer exist, and destroying the database could still call it.
        SetQueryLogSink({});
        SetQueryClock({});
        temp.reset();
    }
    TcDatabase_IBX& db() { return temp->DB(); }
    TcTransaction& ta() { return db().Transaction(); }

    std::unique_ptr<TcTempDatabase> temp;
};

// Collects the lines the layer logs.
struct LogLines {
    std::vector<std::string> Lines;
    LogLines() {
        // The sink holds this object's address, so a LogLines must stay where it was built. The
        // destructor installs an empty sink, not the previous one, so two of them cannot be
        // nested.
        SetQueryLogSink([this](const std::string& aLine) { Lines.push_back(aLine); });
    }
    ~LogLines() { SetQueryLogSink({}); }
};

TEST_F(LayerTest, GetDBStrAndIntOnRowsAndEmptyResults) {
    EXPECT_EQ(ta().GetDBStr("SELECT NAME FROM T WHERE ID = 2"), "two");
    EXPECT_EQ(ta().GetDBInt("SELECT ID FROM T WHERE NAME = 'two'"), 2);
    // An empty error text as last argument means a missing row gives "" instead of an exception.
    // With the text "No such row" below, the same miss throws EUser, and a full stop is added to
    // the message.
    EXPECT_EQ(ta().GetDBStr("SELECT NAME FROM T WHERE ID = %d", {7}, ""), "");
    EXPECT_EQ(ta().GetDBInt("SELECT ID FROM T WHERE ID = 7"), 0);
    try {
        ta().GetDBStr("SELECT NAME FROM T WHERE ID = 7", "No such row");
        FAIL() << "no error";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "No such row.");
    }
    EXPECT_TRUE(ta().LinkedItems().empty()) << "helpers free their queries";
}

TEST_F(LayerTest, FailingStatementCarriesItsText) {
    try {
        // The trailing line break is there to be trimmed: the message must quote the bare
        // statement in parentheses, after a line feed and carriage return in that order.
        ta().ExecSQL("SELECT NOPE FROM T\r\n");
        FAIL() << "no error";
    } catch (const EDeveloper& e) {
        const std::string& m = e.Message();
        EXPECT_NE(m.find("Column unknown"), std::string::npos) << m;
        EXPECT_TRUE(m.ends_with("\n\r(SELECT NOPE FROM T).")) << m;
    }
}

TEST_F(LayerTest, NonDatabaseErrorsBecomeDeveloperErrorsWithTheStatement) {
    auto q = ta().CreateQry("SELECT ID FROM T WHERE ID = :ID");
    // Setting the text raises nothing here; the error is expected from Open. The message then
    // shows the placeholder :ID, not the value given to it.
    q->ParamByName("ID").SetAsString("not a number");
    try {
        q->Open();
        FAIL() << "no error";
    } catch (const EDeveloper& e) {
        EXPECT_TRUE(e.Message().ends_with("\n\r(SELECT ID FROM T WHERE ID = :ID).")) << e.Message();
    }
}

TEST_F(LayerTest, OpenDSFormatsButExecQryKeepsPercentSigns) {
    // ExecQry sends the text unchanged: both percent signs reach the server.
    auto q = ta().ExecQry("SELECT 'A%%' FROM RDB$DATABASE");
    EXPECT_EQ(q->GetFields(0).AsString(), "A%%");
    // An argument list turns the text into a format. The value "t%%" replaces %s, and the pattern
    // matches 'two' but not 'one', hence 1.
    q = ta().ExecQry("SELECT COUNT(*) FROM T WHERE NAME LIKE '%s'", {"t%%"});
    EXPECT_EQ(q->GetFields(0).AsInteger(), 1);
}

TEST_F(LayerTest, ModificationCountFollowsModifyingStatements) {
    ta().StartTransaction();
    ta().ExecSQL("UPDATE T SET NAME = 'uno' WHERE ID = 1");
    EXPECT_EQ(ta().ModificationCount(), 1);
    ta().ExecQry("SELECT * FROM T");
    ta().ExecSQL("SET GENERATOR G_T TO 5");
    EXPECT_EQ(ta().ModificationCount(), 1) << "SELECT and SET GENERATOR do not count";
    ta().ExecSQL("DELETE FROM T WHERE ID = 2");
    EXPECT_TRUE(ta().IsDirty());
    // Rollback clears the count as well as the changes, so row 1 reads 'one' again.
    ta().Rollback();
    EXPECT_EQ(ta().ModificationCount(), 0);
    EXPECT_EQ(ta().GetDBStr("SELECT NAME FROM T WHERE ID = 1"), "one");
}

TEST_F(LayerTest, FailedCommitKeepsTheCountAndRollbackResetsIt) {
    // A commit trigger that fails when the transaction asks for it.
    db().ExecSQL("CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
    // The trigger fires on every commit in this database. USER_TRANSACTION variables belong to one
    // transaction, so just the one that sets FAIL to '1' is refused; the commit that creates the
    // trigger has no such variable and passes.
    db().ExecSQL("CREATE TRIGGER TR_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                 "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'FAIL') = '1') THEN EXCEPTION E_NO_COMMIT; END");
    ta().Commit();
    ta().ExecSQL("UPDATE T SET NAME = 'x' WHERE ID = 1");
    // RDB$SET_CONTEXT is a function, so it is called by selecting it. The SELECT adds nothing to
    // the modification count, which stays at 1 from the UPDATE.
    ta().GetDBStr("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'FAIL', '1') FROM RDB$DATABASE");
    // A refused commit leaves the transaction open with its work pending. The caller has to roll
    // back before the count returns to 0 and the transaction ends.
    EXPECT_THROW(ta().Commit(true), EDeveloper);
    EXPECT_EQ(ta().ModificationCount(), 1);
    EXPECT_TRUE(ta().InTransaction());
    ta().Rollback();
    EXPECT_EQ(ta().ModificationCount(), 0);
    EXPECT_FALSE(ta().InTransaction());
}

TEST_F(LayerTest, RetainingForms) {
    // An assertion that stops the test, because the two idle cases below mean nothing if a
    // transaction is already running.
    ASSERT_FALSE(ta().InTransaction());
    ta().CommitRetaining();
    EXPECT_FALSE(ta().InTransaction()) << "commit-retaining on an idle transaction does nothing";
    ta().RollbackRetaining();
    EXPECT_TRUE(ta().InTransaction()) << "rollback-retaining on an idle transaction starts one";
    ta().ExecSQL("UPDATE T SET NAME = 'kept' WHERE ID = 1");
    // The update is saved and the count reset while the transaction stays open. The later Rollback
    // therefore has nothing to undo, and 'kept' survives.
    ta().CommitRetaining();
    EXPECT_TRUE(ta().InTransaction());
    EXPECT_EQ(ta().ModificationCount(), 0);
    ta().Rollback();
    EXPECT_EQ(ta().GetDBStr("SELECT NAME FROM T WHERE ID = 1"), "kept");
}

TEST_F(LayerTest, FieldAndParamAccessErrors) {
    auto q = ta().CreateQry("SELECT ID, NAME FROM T WHERE ID = :ID");
    try {
        q->FieldByName("ID");
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Query not active (SELECT ID, NAME FROM T WHERE ID = :ID).");
    }
    EXPECT_EQ(q->ParamCount(), 1) << "parameter access prepares";
    // ParamByName throws for an unknown name where FindParam returns null; FieldByName and
    // FindField differ in the same way.
    EXPECT_THROW(q->ParamByName("NOPE"), EDeveloper);
    EXPECT_EQ(q->FindParam("nope"), nullptr);
    // Indexes start at 0, so with one parameter 1 is the first invalid index, just as 2 is for the
    // two fields below.
    EXPECT_THROW(q->GetParams(1), EDeveloper);
    q->ParamByName("id").SetAsInteger(1);
    q->Open();
    EXPECT_EQ(q->FieldCount(), 2);
    // Comparing addresses shows that access by name, in any case, and by index reach the same
    // field object.
    EXPECT_EQ(&q->FieldByName("name"), &q->GetFields(1));
    EXPECT_EQ(q->FindField("nope"), nullptr);
    try {
        q->GetFields(2);
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Field 2 not found.");
    }
    try {
        q->FieldByName("X");
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Field X not found.");
    }
}

TEST_F(LayerTest, TypedParamWritersCloseTheQueryButVariantDoesNot) {
    auto q = ta().CreateQry("SELECT NAME FROM T WHERE ID = :ID");
    q->ParamByName("ID").SetAsInteger(1);
    q->Open();
    ASSERT_TRUE(q->Active());
    // A variant write leaves the open cursor alone, while the typed write after it closes the
    // query. The value 2 takes effect at the next Open, which finds 'two'.
    q->ParamByName("ID").SetAsVariant(Variant(2));
    EXPECT_TRUE(q->Active());
    q->ParamByName("ID").SetAsInteger(2);
    EXPECT_FALSE(q->Active());
    q->Open();
    EXPECT_EQ(q->GetFields(0).AsString(), "two");
    q->ClearParams();
    EXPECT_TRUE(q->ParamByName("ID").IsNull());
}

TEST_F(LayerTest, GeneratorsAreSixtyFourBit) {
    // The start value is 2 to the power 32, so a result cut to 32 bits would show. The next value,
    // 4294967297, goes into :ID, and subtracting 4294967290 gives 7, which fits the INTEGER key.
    // The cast makes the parameter 64 bits wide.
    ta().ExecSQL("SET GENERATOR G_T TO 4294967296");
    auto q = ta().CreateQry("INSERT INTO T (ID, NAME) VALUES (CAST(:ID AS BIGINT) - 4294967290, 'gen')");
    EXPECT_EQ(q->GetIDAndExecute("G_T"), 4294967297LL);
    EXPECT_EQ(q->GetGeneratorValue("G_T"), 4294967298LL);
    EXPECT_EQ(ta().GetDBStr("SELECT NAME FROM T WHERE ID = 7"), "gen");
    EXPECT_THROW(q->GetGeneratorValue("G_T, 1) FROM T --"), EDeveloper) << "only a name is accepted";
}

TEST_F(LayerTest, GarbageQueriesAreReportedWhenTheTransactionGoes) {
    auto other = db().CreateTransaction();
    auto q1 = other->CreateQry("SELECT 1 FROM RDB$DATABASE");
    auto q2 = other->CreateQry("SELECT 2 FROM RDB$DATABASE");
    auto freed = other->CreateQry("SELECT 3 FROM RDB$DATABASE");
    // Freed before its transaction, so it must not appear in the log.
    freed.reset();
    {
        LogLines log;
        // Destroying the transaction while q1 and q2 live logs one line for each, in order of
        // creation.
        other.reset();
        EXPECT_EQ(log.Lines, (std::vector<std::string>{"Garbage query: SELECT 1 FROM RDB$DATABASE",
                                                       "Garbage query: SELECT 2 FROM RDB$DATABASE"}));
    }
    // The orphaned queries can still be freed by their owner.
    q1.reset();
    q2.reset();
    auto silent = db().CreateTransaction();
    auto q3 = silent->CreateQry("SELECT 1 FROM RDB$DATABASE");
    silent.reset(); // no sink: nothing happens
}

TEST_F(LayerTest, SlowStatementsAreLogged) {
    double now = 100.0;
    std::vector<double> durations = {2.0, 3.26};
    size_t next = 0;
    bool started = false;
    // The clock must be read exactly twice per statement, or start and end change places. The
    // readings are 100 and 102, then 100 and 103.26. A third statement would index past the end of
    // durations.
    SetQueryClock([&] {
        // Start and end alternate: each statement takes the next duration.
        if (!started) {
            started = true;
            return now;
        }
        started = false;
        return now + durations[next++];
    });
    LogLines log;
    ta().ExecQry("SELECT 1 FROM RDB$DATABASE");
    ta().ExecQry("SELECT 2 FROM RDB$DATABASE");
    SetQueryClock({});
    // A duration of 2.0 is not logged, while 3.26 is and appears rounded as 3.3.
    EXPECT_EQ(log.Lines,
              (std::vector<std::string>{"Query execution elapsed:      3.3: SELECT 2 FROM RDB$DATABASE"}));
}

TEST_F(LayerTest, QueriesAreNumberedPerTransactionAndCharIsMemo) {
    auto other = db().CreateTransaction();
    auto q1 = other->NewQuery();
    auto q2 = other->NewQuery();
    auto q3 = other->NewQuery();
    // Numbering starts anew in each transaction, so the third query of this new one is qry3
    // whatever the shared transaction has created.
    EXPECT_EQ(static_cast<TcQuery_IBX&>(*q3).ComponentName(), "qry3");
    q1->SetSQL("SELECT CAST('a' AS CHAR(3)), CAST('a' AS VARCHAR(3)) FROM RDB$DATABASE");
    q1->Open();
    EXPECT_EQ(q1->GetFields(0).FieldType(), ftMemo);
    EXPECT_EQ(q1->GetFields(1).FieldType(), ftString);
    q1->Close();
}

TEST_F(LayerTest, TransactionEndEventAndListeners) {
    int ends = 0;
    ta().SetOnAfterTransactionEnd([&](TcTransaction& aSender) {
        EXPECT_EQ(&aSender, &ta());
        ++ends;
    });
    ta().StartTransaction();
    ta().Commit(true);
    ta().Rollback();
    EXPECT_EQ(ends, 2);
    // The handler refers to the local counter, and the transaction lives on until TearDown, so it
    // is removed here.
    ta().SetOnAfterTransactionEnd({});

    struct Listener : IcNotifyBeforeTransactionDestroy {
        std::vector<int>* Order;
        int Id;
        Listener(std::vector<int>* aOrder, int aId) : Order(aOrder), Id(aId) {}
        void BeforeTransactionDestroy() override { Order->push_back(Id); }
    };
    std::vector<int> order;
    // Listeners are registered by plain pointer. Declared before the transaction, they are still
    // alive if it is destroyed at the end of the scope.
    Listener a(&order, 1), b(&order, 2);
    auto other = db().CreateTransaction();
    other->AddNotifyBeforeDestroy(&a);
    other->AddNotifyBeforeDestroy(&b);
    other.reset();
    EXPECT_EQ(order, (std::vector<int>{2, 1})) << "last registered first";
}

TEST_F(LayerTest, DataSetHelpersNeedTheDataSetLayer) {
    // This relies on no layer being installed, which is why a test that installs one must set it
    // back to null.
    EXPECT_THROW(ta().CreateDS("SELECT 1 FROM RDB$DATABASE"), EDeveloper);
}

// Records what the helpers hand to the data-set layer.
struct RecordingDataSetLayer : IcDataSetLayer {
    std::vector<std::string> Made, Opened;
    TDataSetPtr NewDataSet(TcTransaction&, const std::string& aStatement) override {
        Made.push_back(aStatement);
        // An empty pointer is enough, as the tests look at the recorded text alone; FreeDataSet
        // therefore has nothing to free.
        return {};
    }
    TDataSetPtr OpenDataSet(TcTransaction&, const std::string& aStatement) override {
        Opened.push_back(aStatement);
        return {};
    }
    IcDataSet& DatasetInterface(TDataSet&) override { throw EDeveloper("not used"); }
    void FreeDataSet(TDataSet*) noexcept override {}
};

TEST_F(LayerTest, OpenDSAlwaysFormatsAndCreateDSOnlyWithArguments) {
    RecordingDataSetLayer layer;
    SetDataSetLayer(&layer);
    // Without arguments OpenDS still formats, turning 'A%%' into 'A%', whereas CreateDS passes the
    // text on unchanged and formats when given {5}.
    ta().OpenDS("SELECT * FROM T WHERE NAME LIKE 'A%%'");
    ta().OpenDS("SELECT * FROM T WHERE ID = %d", {4});
    ta().CreateDS("SELECT * FROM T WHERE NAME LIKE 'A%%'");
    db().CreateDS("SELECT * FROM T WHERE ID = %d", {5});
    // The layer is a local variable, so its pointer is withdrawn before it goes out of scope.
    SetDataSetLayer(nullptr);
    EXPECT_EQ(layer.Opened, (std::vector<std::string>{"SELECT * FROM T WHERE NAME LIKE 'A%'",
                                                      "SELECT * FROM T WHERE ID = 4"}));
    EXPECT_EQ(layer.Made, (std::vector<std::string>{"SELECT * FROM T WHERE NAME LIKE 'A%%'",
                                                    "SELECT * FROM T WHERE ID = 5"}));
}

} // namespace
} // namespace vor::test
