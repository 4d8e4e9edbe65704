// The Firebird binding on real databases: data work in transactions,
// isolation, lock conflicts, statements and their descriptions.
#include <gtest/gtest.h>

#include <ibase.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "fb_test_support.hpp"
#include "firebird/fb_query_field.hpp"

namespace vor::test {
namespace {

class FbBindingTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for every test, so each one starts with its own database
    // and an empty PERSON. The commit ends the defining transaction; without it the table would be
    // unknown to the other connections that tests open.
    void SetUp() override {
        temp = std::make_unique<TcTempDatabase>();
        db().ExecSQL(
            "CREATE TABLE PERSON (ID BIGINT NOT NULL PRIMARY KEY, NAME VARCHAR(40), ACTIVE BOOLEAN)");
        db().Transaction().Commit();
    }
    TcDatabase_IBX& db() { return temp->DB(); }
    std::unique_ptr<TcTempDatabase> temp;
};

// The last colon does not simply end the host: in "C:\\data\\app.fdb" it belongs to the drive, so
// Host stays empty. A port counts only between slash and colon, as in "db.example/3051:", which
// gives "db.example" and "3051".
TEST(FbDatabaseName, SplitsHostPortAndPath) {
    struct Case {
        const char* Text;
        const char* Host;
        const char* Port;
        const char* Path;
    };
    const Case cases[] = {
        {"/data/app.fdb", "", "", "/data/app.fdb"},
        {"localhost:/data/app.fdb", "localhost", "", "/data/app.fdb"},
        {"db.example/3051:/data/app.fdb", "db.example", "3051", "/data/app.fdb"},
        {"C:\\data\\app.fdb", "", "", "C:\\data\\app.fdb"},
        {"alias", "", "", "alias"},
    };
    for (const auto& c : cases) {
        const TcFbDatabaseName name = ParseFbDatabaseName(c.Text);
        EXPECT_EQ(name.Host, c.Host) << c.Text;
        EXPECT_EQ(name.Port, c.Port) << c.Text;
        EXPECT_EQ(name.Path, c.Path) << c.Text;
        // Embedded() must follow from the host alone, so a bare alias counts as embedded just as a
        // plain path does.
        EXPECT_EQ(name.Embedded(), std::string(c.Host).empty()) << c.Text;
    }
}

TEST_F(FbBindingTest, ConnectsWhereTheNameSays) {
    // Embedded attachments have no remote protocol; server ones go over TCP.
    const std::string protocol = db().Transaction().GetDBStr(
        "SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    EXPECT_EQ(Trim(protocol), temp->Target().Host.empty() ? "" : "TCPv4");
    db().Transaction().Commit();
    if (temp->Target().Host.empty()) return;
    // The same server named with its port.
    auto withPort = TcDatabase::CreateInstance<TcDatabase_IBX>();
    // Builds a name of the form host/port:path, the third form in the parser test above. Reaching
    // the committed, empty PERSON through it proves that the port was split off and the same file
    // opened.
    withPort->Connect(temp->Target().Host + "/3050:" + temp->Path(), temp->Target().UserName,
                      temp->Target().Password, {});
    EXPECT_EQ(withPort->Transaction().GetDBInt("SELECT COUNT(*) FROM PERSON"), 0);
    withPort->Transaction().Commit();
}

TEST_F(FbBindingTest, InsertSelectUpdateDeleteWithCommitAndRollback) {
    TcTransaction& ta = db().Transaction();
    ta.StartTransaction();
    auto insert = ta.CreateQry("INSERT INTO PERSON (ID, NAME, ACTIVE) VALUES (:ID, :NAME, :ACTIVE)");
    // The statement is prepared once and run three times with new values. Only row 2 gets False,
    // so a flag stuck at one value would show in the rows read back below.
    for (int i = 1; i <= 3; ++i) {
        insert->ParamByName("ID").SetAsInt64(i);
        insert->ParamByName("NAME").SetAsString("person " + std::to_string(i));
        insert->ParamByName("ACTIVE").SetAsBoolean(i != 2);
        insert->Execute();
        EXPECT_EQ(insert->RowsAffected(), 1);
    }
    insert.reset();
    ta.Commit();

    auto select = db().CreateQry("SELECT ID, NAME, ACTIVE FROM PERSON ORDER BY ID");
    select->Open();
    std::vector<std::string> rows;
    for (; !select->Eof(); select->Next())
        rows.push_back(select->FieldByName("ID").AsString() + " " + select->FieldByName("NAME").AsString() +
                       " " + select->FieldByName("ACTIVE").AsString());
    EXPECT_EQ(rows, (std::vector<std::string>{"1 person 1 True", "2 person 2 False", "3 person 3 True"}));
    EXPECT_EQ(select->RecordCount(), 3);
    select.reset();

    // Both changes run in one transaction, and one rollback must undo both: row 2 has its old name
    // again and the count is back at 3.
    ta.ExecSQL("UPDATE PERSON SET NAME = 'changed' WHERE ID = 2");
    ta.ExecSQL("DELETE FROM PERSON WHERE ID = 3");
    ta.Rollback();
    EXPECT_EQ(ta.GetDBStr("SELECT NAME FROM PERSON WHERE ID = 2"), "person 2");
    EXPECT_EQ(ta.GetDBInt("SELECT COUNT(*) FROM PERSON"), 3);

    // ID stands in the text twice but is set once. With ID = 1 the condition becomes ID = 1 OR ID
    // = 2, so two rows change; if the second place were left unfilled, RowsAffected would be less.
    auto update = ta.CreateQry("UPDATE PERSON SET NAME = :NAME WHERE ID = :ID OR ID = :ID + 1");
    update->ParamByName("NAME").SetAsString("same");
    update->ParamByName("ID").SetAsInteger(1);
    EXPECT_EQ(update->ParamCount(), 2) << "a name used twice is one parameter";
    update->Execute();
    EXPECT_EQ(update->RowsAffected(), 2);
    update.reset();
    ta.ExecSQL("DELETE FROM PERSON WHERE ID = 3");
    ta.Commit();
    // A second connection sees committed work only, so these counts check what was really stored:
    // rows 1 and 2 renamed, row 3 deleted.
    auto other = temp->Connect();
    EXPECT_EQ(other->Transaction().GetDBInt("SELECT COUNT(*) FROM PERSON WHERE NAME = 'same'"), 2);
    EXPECT_EQ(other->Transaction().GetDBInt("SELECT COUNT(*) FROM PERSON"), 2);
    other->Transaction().Commit();
}

TEST_F(FbBindingTest, NextAtTheEndOfAResultFetchesNothingMore) {
    db().ExecSQL("INSERT INTO PERSON (ID, NAME) VALUES (1, 'only')");
    struct Case {
        const char* Where;
        int Rows;
    };
    // The two cases reach the end in different ways: ID = 0 is at Eof straight after Open, while
    // ID = 1 gets there with the first Next.
    for (const Case c : {Case{"ID = 0", 0}, Case{"ID = 1", 1}}) {
        SCOPED_TRACE(c.Where);
        auto select = db().CreateQry(std::string("SELECT ID FROM PERSON WHERE ") + c.Where);
        for (int round = 0; round < 2; ++round) { // and again after a reopen
            select->Open();
            EXPECT_TRUE(select->Bof());
            EXPECT_EQ(select->Eof(), c.Rows == 0);
            // With one row, the first Next leaves the row and the other two are already past the
            // end; with no rows all three are. RecordCount must still be 1 or 0 afterwards, so the
            // extra calls may not be counted as rows.
            for (int i = 0; i < 3; ++i) {
                // Moving past the end stays at the end: no fetch reaches the server.
                ASSERT_NO_THROW(select->Next());
                EXPECT_TRUE(select->Eof());
            }
            EXPECT_EQ(select->RecordCount(), c.Rows);
            select->Close();
        }
    }
    db().Transaction().Commit();
}

// Three transactions of one connection watch the same row while another connection changes and
// commits it. What each reads depends on its mode and on when it started, so the order of the
// reads matters.
TEST_F(FbBindingTest, IsolationModesDecideWhatOthersSee) {
    db().ExecSQL("INSERT INTO PERSON (ID, NAME) VALUES (1, 'before')");
    db().Transaction().Commit();

    auto second = temp->Connect();
    auto committedReader = second->CreateTransaction(); // read committed
    auto snapshot = second->CreateTransaction();
    snapshot->SetTransactionMode(tmSerializable);
    auto readOnly = second->CreateTransaction();
    readOnly->SetTransactionMode(tmReadOnly);
    // This read starts the snapshot transaction, and it has to come before the update. Started
    // after the writer's commit, it would see 'after' and the comparison below would prove
    // nothing.
    EXPECT_EQ(snapshot->GetDBStr("SELECT NAME FROM PERSON WHERE ID = 1"), "before");

    TcTransaction& writer = db().Transaction();
    writer.ExecSQL("UPDATE PERSON SET NAME = 'after' WHERE ID = 1");
    EXPECT_EQ(committedReader->GetDBStr("SELECT NAME FROM PERSON WHERE ID = 1"), "before")
        << "uncommitted work is not seen";
    writer.Commit();
    EXPECT_EQ(committedReader->GetDBStr("SELECT NAME FROM PERSON WHERE ID = 1"), "after");
    EXPECT_EQ(readOnly->GetDBStr("SELECT NAME FROM PERSON WHERE ID = 1"), "after");
    EXPECT_EQ(snapshot->GetDBStr("SELECT NAME FROM PERSON WHERE ID = 1"), "before")
        << "a serializable transaction keeps its snapshot";
    // The read-only transaction could read the row a moment ago, so the refusal here comes from
    // its mode and not from a lock or a closed connection.
    EXPECT_THROW(readOnly->ExecSQL("UPDATE PERSON SET NAME = 'no' WHERE ID = 1"), EDeveloper);
    // Ending the transaction gives up the old snapshot. The next read through the same object sees
    // 'after', so the mode fixes the view for one transaction and not for the life of the object.
    snapshot->Commit(true);
    EXPECT_EQ(snapshot->GetDBStr("SELECT NAME FROM PERSON WHERE ID = 1"), "after");
    committedReader->Rollback();
    snapshot->Rollback();
    readOnly->Rollback();
    // rec_version lets a reader take the last committed version of a row that someone else is
    // changing, and nowait makes a conflict an error at once instead of a wait. The list is
    // compared in order.
    EXPECT_EQ(static_cast<TcTransaction_IBX&>(*readOnly).Params(),
              (std::vector<std::string>{"read_committed", "rec_version", "read", "nowait"}));
}

TEST_F(FbBindingTest, LockConflictRaisesTheLayersErrorWithTheStatement) {
    db().ExecSQL("INSERT INTO PERSON (ID, NAME) VALUES (1, 'row')");
    db().Transaction().Commit();
    // Left uncommitted on purpose: the open transaction holds the new version of row 1, which the
    // second connection then runs into.
    db().ExecSQL("UPDATE PERSON SET NAME = 'first' WHERE ID = 1");
    auto second = temp->Connect();
    try {
        second->ExecSQL("UPDATE PERSON SET NAME = 'second' WHERE ID = 1");
        FAIL() << "no lock conflict";
    } catch (const EDeveloper& e) {
        // Firebird 3 reports a no-wait row conflict as "deadlock" followed by
        // "update conflicts with concurrent update".
        EXPECT_NE(e.Message().find("update conflicts with concurrent update"), std::string::npos)
            << e.Message();
        // The layer adds the failing statement to the engine's text, in brackets on a new line and
        // closed with a full stop. The check is on the end of the message, since the engine's part
        // before it varies.
        EXPECT_TRUE(e.Message().ends_with("\n\r(UPDATE PERSON SET NAME = 'second' WHERE ID = 1)."))
            << e.Message();
    }
    second->Transaction().Rollback();
    db().Transaction().Rollback();
}

// The connection decides what a database error finally becomes.
class TranslatingDatabase : public TcDatabase_IBX {
public:
    // Codes of the last InterBase error that passed through the handler. An error of another type
    // leaves the earlier codes standing.
    std::vector<int64_t> Codes;
    // Does not return: every database error leaves here as an EUser, so callers of this connection
    // never catch the original type. The codes are copied first because the new exception carries
    // only the message.
    void HandleDatabaseError(const EDatabaseError& aError) override {
        if (auto* error = dynamic_cast<const EIBInterBaseError*>(&aError)) Codes = error->Codes();
        throw EUser("translated: " + aError.Message());
    }
};

TEST_F(FbBindingTest, DatabaseErrorsGoThroughTheConnection) {
    auto translating = TcDatabase::CreateInstance<TranslatingDatabase>();
    translating->SetCharacterSet("UTF8");
    translating->Connect(temp->ConnectString(), temp->Target().UserName, temp->Target().Password, {});
    // The first insert stays uncommitted, yet the second one fails in the same transaction, since
    // a unique key also counts the transaction's own rows.
    translating->ExecSQL("INSERT INTO PERSON (ID) VALUES (1)");
    try {
        translating->ExecSQL("INSERT INTO PERSON (ID) VALUES (1)");
        FAIL();
    } catch (const EUser& e) {
        EXPECT_TRUE(e.Message().starts_with("translated: violation of PRIMARY or UNIQUE KEY constraint \""))
            << e.Message();
    }
    EXPECT_FALSE(translating->Codes.empty());
    EXPECT_EQ(translating->Codes.front(), 335544665) << "unique key violation";
    translating->Transaction().Rollback();
}

TEST_F(FbBindingTest, PlansStatementKindsAndProcedures) {
    db().ExecSQL(
        "CREATE PROCEDURE ADD_ONE (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = :A + 1; SUSPEND; END");
    // The procedure has to be committed before the statements below can be prepared against it.
    db().Transaction().Commit();
    auto q = db().CreateQry("SELECT * FROM PERSON WHERE ID = :ID");
    auto& ibx = static_cast<TcQuery_IBX&>(*q);
    EXPECT_EQ(ibx.StatementType(), static_cast<unsigned>(isc_info_sql_stmt_select));
    EXPECT_NE(ibx.Plan().find("PERSON"), std::string::npos) << ibx.Plan();
    auto exec = db().CreateQry("EXECUTE PROCEDURE ADD_ONE :A");
    exec->ParamByName("A").SetAsInteger(41);
    exec->Execute();
    // An executed procedure returns its output as fields right after Execute, with no Open or
    // Next: 41 goes in and B comes out as 42.
    EXPECT_EQ(exec->FieldByName("B").AsInteger(), 42);
    EXPECT_EQ(db().Transaction().ModificationCount(), 1) << "an executed procedure counts";
    // The same procedure can be read like a table because its SUSPEND hands out a row. Here the
    // argument 1 gives one row with B = 2.
    auto sel = db().ExecQry("SELECT B FROM ADD_ONE(1)");
    EXPECT_EQ(sel->GetFields(0).AsInteger(), 2);
    db().Transaction().Commit();
}

TEST_F(FbBindingTest, BlobsThroughStreamsAndFiles) {
    db().ExecSQL("CREATE TABLE DOC (ID INTEGER, BODY BLOB SUB_TYPE BINARY, MEMO BLOB SUB_TYPE TEXT)");
    db().Transaction().Commit();
    // Firebird takes a blob in segments of at most 65535 bytes, so 100000 bytes and the 70000
    // characters of MEMO each need more than one. The step of 7 runs through all 256 byte values,
    // zero included, so text handling of the binary blob would show.
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>(i * 7);
    TMemoryStream input;
    input.WriteBuffer(bytes.data(), bytes.size());
    // Writing leaves the position at the end; it is set back so that the load begins at the first
    // byte.
    input.SetPosition(0);
    auto insert = db().CreateQry("INSERT INTO DOC VALUES (1, :BODY, :MEMO)");
    insert->ParamByName("BODY").LoadFromStream(input);
    insert->ParamByName("MEMO").SetAsString(std::string(70000, 'm'));
    insert->Execute();
    auto q = db().ExecQry("SELECT BODY, MEMO FROM DOC");
    EXPECT_EQ(q->FieldByName("BODY").FieldType(), ftBlob);
    TMemoryStream output;
    q->FieldByName("BODY").SaveToStream(output);
    EXPECT_EQ(std::string(output.Data(), output.Data() + output.Size()), bytes);
    EXPECT_EQ(q->FieldByName("MEMO").AsString(), std::string(70000, 'm'));
    // Both columns are blobs, and the subtype decides the variant: BINARY gives bytes, TEXT gives
    // a string.
    EXPECT_EQ(q->FieldByName("BODY").AsVariant().Type(), VarType::Bytes);
    EXPECT_EQ(q->FieldByName("MEMO").AsVariant().Type(), VarType::String);
    db().Transaction().Commit();
}

TEST_F(FbBindingTest, CredentialsAndRoleReachTheServerAsGiven) {
    if (!temp->Target().Host.empty()) GTEST_SKIP() << "the embedded engine trusts the user name it is given";
    db().ExecSQL("CREATE ROLE CLERK");
    db().ExecSQL("GRANT CLERK TO ALICE");
    db().Transaction().Commit();
    const char* who = "SELECT TRIM(CURRENT_USER) || ' ' || TRIM(CURRENT_ROLE) FROM RDB$DATABASE";
    // Each call opens a connection of its own, since user and role are fixed when attaching. It
    // closes when the lambda returns, after the answer has been copied into the result string.
    auto as = [&](const std::string& aUser, const std::string& aPassword, const std::string& aRole) {
        auto connection = TcDatabase::CreateInstance<TcDatabase_IBX>();
        connection->Connect(temp->ConnectString(), aUser, aPassword, aRole);
        return connection->Transaction().GetDBStr(who);
    };
    EXPECT_EQ(as("ALICE", "secret", "CLERK"), "ALICE CLERK");
    // Firebird reports NONE as CURRENT_ROLE when no role is in force, so a role that was granted
    // but not asked for must not appear.
    EXPECT_EQ(as("ALICE", "secret", ""), "ALICE NONE");
    EXPECT_NE(as("ALICE", "", "").substr(0, 6), "ALICE ") << "no password: no user name is sent";
}

TEST_F(FbBindingTest, FailedConnectDoesNotShowTheCredentials) {
    auto connection = TcDatabase::CreateInstance<TcDatabase_IBX>();
    try {
        // The suffix names a file that does not exist, so the attach fails while the user,
        // password and role are already part of the request. None of them may turn up in the
        // message.
        connection->Connect(temp->ConnectString() + ".missing", "MALLORY", "pa55word", "SECRET_ROLE");
        FAIL() << "connected to a missing database";
    } catch (const EDatabaseError& e) {
        const std::string m = e.Message();
        EXPECT_EQ(m.find("MALLORY"), std::string::npos) << m;
        EXPECT_EQ(m.find("pa55word"), std::string::npos) << m;
        EXPECT_EQ(m.find("SECRET_ROLE"), std::string::npos) << m;
    }
    EXPECT_FALSE(connection->Connected());
}

TEST_F(FbBindingTest, AdoptsAnExternalAttachmentWithoutClosingIt) {
    {
        auto adopter = TcDatabase::CreateInstance<TcDatabase_IBX>();
        // The adopter works on the attachment that the fixture's connection opened. Both give the
        // same native handle, but only the opener may detach it: when the adopter is destroyed at
        // the end of the block, db() must still be connected.
        adopter->SetExternalComponent(db().Attachment());
        EXPECT_EQ(adopter->NativeHandle(), db().NativeHandle());
        adopter->ExecSQL("INSERT INTO PERSON (ID, NAME) VALUES (5, 'adopted')");
        adopter->Transaction().Commit();
    }
    EXPECT_TRUE(db().Connected());
    EXPECT_EQ(db().Transaction().GetDBStr("SELECT NAME FROM PERSON WHERE ID = 5"), "adopted");
    db().Transaction().Commit();
}

// A wrapper given a transaction started elsewhere ends it for real: the work
// done through it stays committed (or rolled back) whatever the owner does
// with its handle afterwards, which then names an ended transaction.
TEST_F(FbBindingTest, AdoptedTransactionCommitsAndRollsBackForReal) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        std::unique_ptr<TcTransaction> owner = db().CreateTransaction();
        owner->StartTransaction();
        // A second wrapper takes over the started transaction through its raw handle. From here
        // two objects name one transaction, and whichever ends it first leaves the other with a
        // dead handle.
        auto adopter = std::make_unique<TcTransaction_IBX>(db());
        adopter->SetExternalComponent(static_cast<Firebird::ITransaction*>(owner->NativeHandle()));
        adopter->ExecSQL("INSERT INTO PERSON (ID, NAME) VALUES (7, 'adopted')");
        if (commit)
            adopter->Commit();
        else
            adopter->Rollback();
        EXPECT_FALSE(adopter->InTransaction());
        // The owner's opposite end has nothing left to end.
        if (commit)
            EXPECT_THROW(owner->Rollback(), Exception);
        else
            EXPECT_THROW(owner->Commit(), Exception);
        adopter.reset();
        owner.reset();
        EXPECT_EQ(db().Transaction().GetDBInt("SELECT COUNT(*) FROM PERSON WHERE ID = 7"), commit ? 1 : 0);
        db().Transaction().Commit();
        // Empties the table for the next round. If row 7 of the commit round stayed, the insert of
        // the rollback round would break the primary key.
        db().ExecSQL("DELETE FROM PERSON");
        db().Transaction().Commit();
    }
}

TEST_F(FbBindingTest, GlobalLockQueryExecutionWaitsForTheLock) {
    auto other = temp->Connect();
    other->SetGlobalLockQueryExecution(true);
    std::atomic<bool> done{false};
    // The lock is taken before the thread starts; the other way round, the insert could finish
    // first and the check below would fail by chance.
    std::unique_lock lock(TcDatabase::GlobalLock());
    std::thread runner([&] {
        other->ExecSQL("INSERT INTO PERSON (ID) VALUES (9)");
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "the statement waits while the lock is held";
    // Must come before join: the thread cannot finish while the lock is held, so joining first
    // would wait for ever.
    lock.unlock();
    runner.join();
    EXPECT_TRUE(done);
    other->Transaction().Commit();
}

// A statement that never ends is cancelled from another thread (a page's time
// limit): it fails, and the connection runs the next statement. So does a
// connection whose cancel came just after its statement ended.
TEST_F(FbBindingTest, CancelOperationEndsARunningStatementAndTheConnectionGoesOn) {
    const auto started = std::chrono::steady_clock::now();
    std::thread canceller([&] {
        // The delay gives the main thread time to get into its long query, so that the cancel
        // meets a running statement.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(db().CancelOperation());
    });
    // Five copies of a system table joined without a condition give the fifth power of its row
    // count, far more than can be counted within the time limit below. Only the cancel can end it
    // early.
    EXPECT_ANY_THROW(db().Transaction().GetDBInt(
        "SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D, RDB$FIELDS E"));
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // The cancel state is cleared before the connection is used again, and the rollback then ends
    // the transaction in which the statement failed.
    db().ClearCancel();
    db().Transaction().Rollback();
    EXPECT_EQ(db().Transaction().GetDBInt("SELECT 1 FROM RDB$DATABASE"), 1);
    db().Transaction().Commit();

    // sent while nothing runs
    EXPECT_TRUE(db().CancelOperation());
    db().ClearCancel();
    EXPECT_EQ(db().Transaction().GetDBInt("SELECT 2 FROM RDB$DATABASE"), 2);
    db().Transaction().Commit();
}

TEST_F(FbBindingTest, CommitAndRollbackStatementsEndTheTransaction) {
    TcTransaction& ta = db().Transaction();
    int ends = 0;
    // Counts the ends as the wrapper reports them. COMMIT and ROLLBACK sent as plain SQL must be
    // noticed like calls of Commit() and Rollback(), one report each, hence 2.
    ta.SetOnAfterTransactionEnd([&](TcTransaction&) { ++ends; });
    ta.ExecSQL("INSERT INTO PERSON (ID) VALUES (1)");
    ta.ExecSQL("COMMIT");
    EXPECT_FALSE(ta.InTransaction());
    ta.ExecSQL("INSERT INTO PERSON (ID) VALUES (2)");
    ta.ExecSQL("ROLLBACK");
    EXPECT_FALSE(ta.InTransaction());
    EXPECT_EQ(ends, 2);
    // The handler holds a reference to the local counter, and the transaction outlives this
    // function, so it is taken off before the counter goes.
    ta.SetOnAfterTransactionEnd({});
    EXPECT_EQ(ta.GetDBInt("SELECT COUNT(*) FROM PERSON"), 1);
    ta.Commit();
}

TEST_F(FbBindingTest, ReturningClauseGivesFields) {
    auto q = db().CreateQry("INSERT INTO PERSON (ID, NAME) VALUES (:ID, 'r') RETURNING ID, NAME");
    q->ParamByName("ID").SetAsInt64(77);
    // The insert returns one row, which can be read straight after Execute, as with an executed
    // procedure.
    q->Execute();
    EXPECT_EQ(q->FieldByName("ID").AsInt64(), 77);
    EXPECT_EQ(q->FieldByName("NAME").AsString(), "r");
    db().Transaction().Rollback();
}

TEST_F(FbBindingTest, SetTransactionStatementDoesNotBreakTheWrapper) {
    TcTransaction& ta = db().Transaction();
    // The wrapper always runs its statements in a transaction of its own
    // mode, so the server refuses to start another one from a statement.
    EXPECT_THROW(ta.ExecSQL("SET TRANSACTION READ ONLY"), EDeveloper);
    // The refused statement must leave the wrapper usable: this insert goes ahead without a
    // rollback in between and is committed.
    ta.ExecSQL("INSERT INTO PERSON (ID) VALUES (1)");
    ta.Commit();
    EXPECT_EQ(ta.GetDBInt("SELECT COUNT(*) FROM PERSON"), 1);
    ta.Commit();
}

TEST_F(FbBindingTest, DisconnectAndReconnect) {
    auto q = db().CreateQry("SELECT COUNT(*) FROM PERSON");
    q->Open();
    db().Disconnect();
    EXPECT_FALSE(db().Connected());
    EXPECT_FALSE(q->Prepared()) << "statements go with their attachment";
    // The query object outlives the attachment but cannot open without one. After the reconnect
    // the same object opens again with its old text, with no need to create a new query.
    EXPECT_THROW(q->Open(), EDeveloper);
    db().Connect(temp->ConnectString(), temp->Target().UserName, temp->Target().Password, {});
    q->Open();
    EXPECT_EQ(q->GetFields(0).AsInteger(), 0);
}

// A thread's errno still says EINTR after a call that was interrupted and
// retried (sigwait after a stop and continue, for one). The embedded engine
// must not read it as its own: it retried a successful fstat of its shared
// files for as long as errno said so, and never returned.
TEST_F(FbBindingTest, AThreadsLeftoverEintrDoesNotHoldUpTheEngine) {
    if (!temp->Target().Host.empty()) return; // the shared files are the embedded engine's
    // A thread's join has no time limit, so the promise tells the main thread that the work is
    // done and the future lets it wait for a bounded time.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // errno belongs to each thread, so it has to be set inside the one that makes the calls. It is
    // set anew before each step because the calls before may have changed it.
    std::thread work([&] {
        // the last detach closes the database, the next attach opens its shared files again
        errno = EINTR;
        db().Disconnect();
        errno = EINTR;
        db().Connect(temp->ConnectString(), temp->Target().UserName, temp->Target().Password, {});
        errno = EINTR;
        db().Transaction().GetDBInt("SELECT COUNT(*) FROM MON$ATTACHMENTS");
        db().Transaction().Commit();
        errno = EINTR;
        db().Disconnect();
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // the thread spins inside the engine and cannot be ended
        ADD_FAILURE() << "the engine did not return within 30 s";
        // _Exit skips the flushing of buffers and the destructors, so the failure text is written
        // out by hand first. A normal return would destroy a joinable std::thread, which calls
        // std::terminate.
        std::fflush(stdout);
        std::_Exit(1);
    }
    work.join();
    EXPECT_FALSE(db().Connected());
}

// A database file that cannot grow (as on a full disk: the process may not
// write beyond the file's size) refuses the change with the engine's own
// words and codes, whichever call meets the refusal first: the blob's
// segments, the statement or the commit.
TEST_F(FbBindingTest, AFileThatCannotGrowGivesTheEnginesOwnMessage) {
    if (!temp->Target().Host.empty()) GTEST_SKIP() << "the server process writes the file";
    db().ExecSQL("CREATE TABLE DOC (ID INTEGER, BODY BLOB SUB_TYPE BINARY)");
    db().Transaction().Commit();
    auto translating = TcDatabase::CreateInstance<TranslatingDatabase>();
    translating->SetCharacterSet("UTF8");
    translating->Connect(temp->ConnectString(), temp->Target().UserName, temp->Target().Password, {});
    // The present size becomes the limit: pages inside the file can still be rewritten, but the
    // first write beyond its end fails.
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(temp->Path()));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write returns an error
    // that the engine can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit keeps its old value, since a process without
    // privileges could not raise it again afterwards.
    rlimit limited{size, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message = "no error";
    try {
        // 8 << 20 is 8 MiB, too much for the free pages of a database holding two small tables, so
        // the file would have to grow.
        std::string bytes(8 << 20, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        TMemoryStream input;
        input.WriteBuffer(bytes.data(), bytes.size());
        input.SetPosition(0);
        auto insert = translating->CreateQry("INSERT INTO DOC VALUES (1, :BODY)");
        insert->ParamByName("BODY").LoadFromStream(input);
        insert->Execute();
        translating->Transaction().Commit();
    } catch (const std::exception& e) {
        message = e.what();
    }
    // The limit holds for the whole process, so it is lifted before anything else is written: the
    // rollback and the test's own output need the files too. Errors are caught above, so this is
    // reached after a failure as well.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    if (translating->Transaction().InTransaction()) translating->Transaction().Rollback();
    EXPECT_TRUE(message.starts_with("translated: I/O error during ")) << message;
    EXPECT_NE(message.find("write"), std::string::npos) << message;
    // The engine reports a chain of codes, and the I/O error need not come first, so the whole
    // list is searched.
    EXPECT_NE(std::find(translating->Codes.begin(), translating->Codes.end(), 335544344),
              translating->Codes.end())
        << "isc_io_error, " << message;
}

} // namespace
} // namespace vor::test
