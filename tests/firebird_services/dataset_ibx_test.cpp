// The Firebird data set on a real embedded database: the operations, their
// events, the generated update statements and the row window of a data link.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "dataset/data_set_cases.hpp"
#include "dataset/event_recorder.hpp"
#include "services_fixture.hpp"

namespace vor::test {
namespace {

using FirebirdDataSet = PeopleDatabase;

TEST_F(FirebirdDataSet, GeneratedStatementsSkipComputedColumns) {
    auto ds = std::make_unique<TcDataset_IBX>(static_cast<TcTransaction_IBX&>(DB->Transaction()));
    ds->SetSQL("SELECT P.ID, P.NAME AS FULLNAME, P.LABEL FROM PEOPLE P");
    // The statements are made without opening the data set. The aliased column shows which name
    // goes where: the table column NAME on the left, the field name FULLNAME as the parameter.
    // LABEL is computed by the server and therefore left out of both update and insert. OLD_ID
    // stands for the key before the edit, so that the key itself may change.
    ds->GenerateSQL("PEOPLE");
    EXPECT_EQ(ds->ModifySQL, "UPDATE PEOPLE SET ID=:ID, NAME=:FULLNAME WHERE ID=:OLD_ID");
    EXPECT_EQ(ds->InsertSQL, "INSERT INTO PEOPLE (ID, NAME) VALUES (:ID, :FULLNAME)");
    EXPECT_EQ(ds->DeleteSQL, "DELETE FROM PEOPLE WHERE ID=:OLD_ID");
}

TEST_F(FirebirdDataSet, EventsFireInDocumentedOrder) {
    for (const auto& c : EventSequenceCases()) {
        SCOPED_TRACE(c.Name);
        // Each case starts from freshly filled rows, and the rollback at the end of the loop keeps
        // its changes from the next case.
        FillPeople(3);
        auto ds = OpenPeople();
        EventRecorder recorder;
        // Setup runs before the recorder is attached, so the events it causes do not get into the
        // recorded sequence.
        c.Setup(*ds);
        recorder.Attach(*ds);
        c.Operation(*ds);
        EXPECT_EQ(recorder.Take(), c.Expected);
        // The data set is closed and freed before its transaction is rolled back.
        ds.reset();
        DB->Transaction().Rollback();
    }
}

TEST_F(FirebirdDataSet, ScrollEditInsertDeleteCancelRefresh) {
    FillPeople(20);
    auto ds = OpenPeople();
    EXPECT_EQ(ds->FieldByName("ID").DataType(), ftInteger);
    EXPECT_EQ(ds->FieldByName("NAME").DataType(), ftString);
    EXPECT_EQ(ds->FieldByName("NAME").Size, 30);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "N1");
    // Moves relative to the current record: from row 1 by 4 to row 5.
    ds->MoveBy(4);
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 5);
    // Going to the last record fetches all rows, and only then does RecordCount give the full 20.
    ds->Last();
    EXPECT_EQ(ds->RecordCount(), 20);
    EXPECT_DOUBLE_EQ(ds->FieldByName("AMOUNT").AsFloat(), 30.0);

    // Edit and post: the row changes in the database.
    ASSERT_TRUE(ds->Locate("ID", Variant(2)));
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("Second");
    ds->Post();
    // Remembered so that the cancelled edit below can be shown to cause no further modification.
    const int32_t modifications = DB->Transaction().ModificationCount();
    EXPECT_GE(modifications, 1);
    // Cancel: nothing reaches the database.
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("Never");
    ds->Cancel();
    // Cancel returns to the posted value, not to the one read when the data set was opened.
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Second");
    EXPECT_EQ(DB->Transaction().ModificationCount(), modifications);
    // Insert and delete.
    ds->Insert();
    ds->FieldByName("ID").SetAsInteger(100);
    ds->FieldByName("NAME").SetAsString("Hundred");
    ds->Post();
    ASSERT_TRUE(ds->Locate("ID", Variant(3)));
    ds->Delete();
    // After the delete the cursor stands on the row that followed the deleted one.
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 4);
    // The other connection sees only committed changes, so the counts below need this commit. The
    // data set stays in use after it.
    DB->Transaction().Commit(true);
    EXPECT_EQ(CountOnOtherConnection("NAME = 'Second'"), 1);
    EXPECT_EQ(CountOnOtherConnection("ID = 100"), 1);
    EXPECT_EQ(CountOnOtherConnection("ID = 3"), 0);
    EXPECT_EQ(CountOnOtherConnection("NAME = 'Never'"), 0);

    // Refresh shows what another connection committed, on the same record.
    {
        auto other = Temp->Connect();
        other->ExecSQL("UPDATE PEOPLE SET NAME = 'Fourth' WHERE ID = 4");
        // Without this commit the refresh could not see the new name.
        other->Transaction().Commit();
    }
    // Refresh reads the rows again but has to find its way back to the record with ID 4, not to
    // the first one.
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 4);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Fourth");
}

TEST_F(FirebirdDataSet, EmptyResultOpensRefreshesAndTakesRows) {
    FillPeople(0);
    auto ds = OpenPeople();
    EXPECT_TRUE(ds->IsEmpty());
    // With no rows both ends are reached at once.
    EXPECT_TRUE(ds->Eof() && ds->Bof());
    // Next and Refresh on an empty result must change nothing and must not throw.
    ASSERT_NO_THROW(ds->Next());
    EXPECT_TRUE(ds->Eof());
    ASSERT_NO_THROW(ds->Refresh());
    EXPECT_EQ(ds->RecordCount(), 0);
    ds->Append();
    ds->FieldByName("ID").SetAsInteger(7);
    ds->FieldByName("NAME").SetAsString("Seven");
    ds->Post();
    // Reads the posted row again, so the values checked next come from the database and not from
    // the edit buffer.
    ds->Refresh();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Seven");
}

TEST_F(FirebirdDataSet, ParametersAndLayerHelpers) {
    FillPeople(10);
    // In LIKE two percent signs match the same texts as one, so of N1 to N10 just N1 and N10 fit.
    TDataSetPtr ds = DB->OpenDS("SELECT ID FROM PEOPLE WHERE NAME LIKE 'N1%%' ORDER BY ID");
    // RecordCount counts the rows fetched so far, so all have to be fetched before it is compared.
    ds->FetchAll();
    EXPECT_EQ(ds->RecordCount(), 2); // N1, N10
    auto query = std::make_unique<TcDataset_IBX>(static_cast<TcTransaction_IBX&>(DB->Transaction()));
    query->SetSQL("SELECT NAME FROM PEOPLE WHERE ID = :ID");
    EXPECT_EQ(query->ParamCount(), 1);
    query->ParamByName("ID").SetAsInteger(7);
    query->Open();
    EXPECT_EQ(query->FieldByName("NAME").AsString(), "N7");
    // This data set was given no update statements, so it is read-only.
    EXPECT_FALSE(query->CanModify());
    query->Close();
    query->SetSQL("SELECT NOTHING FROM NOWHERE");
    try {
        query->Open();
        FAIL() << "opening a bad statement succeeded";
    } catch (const EDeveloper& e) {
        // The error has to quote the failing statement in parentheses, so that a message alone
        // shows which SQL was meant.
        EXPECT_NE(e.Message().find("(SELECT NOTHING FROM NOWHERE)"), std::string::npos) << e.Message();
    }
}

TEST_F(FirebirdDataSet, DataLinkWindowOverThousandRows) {
    FillPeople(1000);
    auto ds = OpenPeople();
    EXPECT_LT(ds->RecordCount(), 1000); // rows are fetched as the window needs them
    // The window checks are shared code that takes any data set with these rows; here they also
    // exercise fetching on demand.
    CheckDataLinkWindow(*ds);
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

// Describes a query over two tables for the statement builder. ON 1=0 never matches, so the LEFT
// JOIN keeps each person and CITY is always null.
TcUpdateStatementSource PeopleSource() {
    TcUpdateStatementSource source;
    source.MainTable = "PEOPLE";
    source.MainTableAlias = "P";
    source.KeyIdentifier = "ID";
    source.KeyFieldName = "ID";
    source.OriginalBaseSQL =
        "SELECT P.ID, P.NAME, P.LABEL, C.NAME AS CITY FROM PEOPLE P LEFT JOIN CITIES C ON 1=0";
    // Each entry gives the table column, the field name and the expression in the query. LABEL
    // carries flags that keep it out of insert and update. CITY comes from the joined table, which
    // its false marks, so it must not be written to PEOPLE although its column is also called
    // NAME.
    source.Columns = {{"ID", "ID", "P.ID"},
                      {"NAME", "NAME", "P.NAME"},
                      {"LABEL", "LABEL", "P.LABEL", true, true},
                      {"NAME", "CITY", "C.NAME", false}};
    return source;
}

TEST(UpdateStatements, FromMetadatasetColumns) {
    TcUpdateStatementSource source = PeopleSource();
    source.GroupBy = "P.ID, P.NAME, P.LABEL, C.NAME";
    source.Plan = "PLAN (P NATURAL)";
    source.OrderBy = "P.NAME";
    const TcUpdateStatements statements = BuildUpdateStatements(source);
    // Of the four columns only ID and NAME are left, as LABEL and CITY are not writable here.
    EXPECT_EQ(statements.Modify, "UPDATE PEOPLE SET ID=:ID, NAME=:NAME WHERE ID=:OLD_ID");
    EXPECT_EQ(statements.Insert, "INSERT INTO PEOPLE (ID, NAME) VALUES (:ID, :NAME)");
    EXPECT_EQ(statements.Delete, "DELETE FROM PEOPLE WHERE ID=:OLD_ID");
    // The key condition has to stand directly after the base statement and before GROUP BY, PLAN
    // and ORDER BY, as SQL demands that order.
    EXPECT_EQ(statements.Refresh,
              source.OriginalBaseSQL +
                  "\r\nWHERE P.ID=:ID\r\nGROUP BY \r\n   P.ID, P.NAME, P.LABEL, C.NAME\r\nPLAN (P "
                  "NATURAL)\r\nORDER BY \r\n   P.NAME");

    // A generator column takes part in the insert; without a genuine key the
    // refresh compares every database column; read-only: refresh only.
    source.Columns[2].UseGenerator = true;
    // Without a genuine key the refresh compares ID, NAME and LABEL together. CITY is not
    // compared, as it does not belong to the main table.
    source.KeyIsGenuinePrimaryKey = false;
    // Tells the builder that the base statement already has a WHERE, so it continues with AND. The
    // base text itself is not changed; the result is only compared as text and never run.
    source.OriginalBaseSQLHasWhereClause = true;
    source.GroupBy = source.Plan = source.OrderBy = "";
    source.ReadOnly = false;
    const TcUpdateStatements other = BuildUpdateStatements(source);
    EXPECT_EQ(other.Insert, "INSERT INTO PEOPLE (ID, NAME, LABEL) VALUES (:ID, :NAME, :LABEL)");
    EXPECT_EQ(other.Refresh,
              source.OriginalBaseSQL + " AND\r\n   P.ID=:ID AND \r\nP.NAME=:NAME AND \r\nP.LABEL=:LABEL");
    source.ReadOnly = true;
    const TcUpdateStatements readOnly = BuildUpdateStatements(source);
    EXPECT_TRUE(readOnly.Modify.empty() && readOnly.Insert.empty() && readOnly.Delete.empty());
    EXPECT_FALSE(readOnly.Refresh.empty());
}

TEST_F(FirebirdDataSet, PostedRowIsReadBackByTheRefreshStatement) {
    FillPeople(2);
    // The base statement joins CITIES, so the table has to exist and be committed before the data
    // set is opened. It can stay empty because the join never matches.
    DB->ExecSQL("CREATE TABLE CITIES (ID INTEGER, NAME VARCHAR(20))");
    DB->Transaction().Commit(true);
    const TcUpdateStatementSource source = PeopleSource();
    auto ds = std::make_unique<TcDataset_IBX>(static_cast<TcTransaction_IBX&>(DB->Transaction()));
    ds->SetSQL(source.OriginalBaseSQL);
    // Sets the built statements on the data set before it is opened; among them is the refresh
    // statement that Post uses to read the row back.
    ApplyUpdateStatements(*ds, BuildUpdateStatements(source));
    ds->Open();
    ds->Append();
    ds->FieldByName("ID").SetAsInteger(77);
    ds->FieldByName("NAME").SetAsString("Seventy-seven");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("LABEL").AsString(), "#77"); // computed by the server
    ds->Edit();
    // Changes the key itself. The update finds the row by OLD_ID = 77, and the refresh then has to
    // look for the new ID 78; with the old one it would find nothing and LABEL could not become
    // #78.
    ds->FieldByName("ID").SetAsInteger(78);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("LABEL").AsString(), "#78");
    EXPECT_EQ(DB->Transaction().GetDBInt("SELECT COUNT(*) FROM PEOPLE WHERE ID = 78"), 1);
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(FirebirdDataSet, ColumnTypesRoundTrip) {
    DB->ExecSQL("CREATE TABLE KINDS (ID INTEGER NOT NULL PRIMARY KEY, BIG BIGINT, PRICE NUMERIC(15,2), "
                "RATE DOUBLE PRECISION, DAY_ DATE, MOMENT TIMESTAMP, FLAG BOOLEAN, CODE CHAR(4), "
                "NOTES BLOB SUB_TYPE TEXT, DATA BLOB SUB_TYPE BINARY)");
    // The table has to be committed before the data set can work with it.
    DB->Transaction().Commit(true);
    auto ds = std::make_unique<TcDataset_IBX>(static_cast<TcTransaction_IBX&>(DB->Transaction()));
    ds->SetSQL("SELECT * FROM KINDS");
    ds->GenerateSQL("KINDS");
    ds->Open();
    struct Expected {
        const char* Name;
        TFieldType Type;
    } types[] = {{"ID", ftInteger}, {"BIG", ftLargeint},    {"PRICE", ftBCD},    {"RATE", ftFloat},
                 {"DAY_", ftDate},  {"MOMENT", ftDateTime}, {"FLAG", ftBoolean}, {"CODE", ftString},
                 {"NOTES", ftMemo}, {"DATA", ftBlob}};
    for (const auto& t : types) {
        EXPECT_EQ(ds->FieldByName(t.Name).DataType(), t.Type) << t.Name;
    }
    const std::string notes(20000, 'n');
    // The length is given explicitly because the text starts with a zero byte; without it the
    // string would be empty.
    const std::string data("\0\1\2\3", 4);
    ds->Append();
    ds->FieldByName("ID").SetAsInteger(1);
    // Nine billion does not fit in 32 bits, so a reader or writer that narrows the value would be
    // noticed.
    ds->FieldByName("BIG").SetAsLargeInt(9000000000LL);
    ds->FieldByName("PRICE").SetAsString("12.34");
    ds->FieldByName("RATE").SetAsFloat(0.125);
    // Dates are counted in days, so 46000 is a whole day and 46000.5 the same day at noon.
    ds->FieldByName("DAY_").SetAsDateTime(46000);
    ds->FieldByName("MOMENT").SetAsDateTime(46000.5);
    ds->FieldByName("FLAG").SetAsBoolean(true);
    ds->FieldByName("CODE").SetAsString("AB");
    ds->FieldByName("NOTES").SetAsString(notes);
    ds->FieldByName("DATA").SetAsVariant(Variant::FromBytes(data));
    ds->Post();
    ds->Append();
    ds->FieldByName("ID").SetAsInteger(2); // everything else NULL
    ds->Post();
    // Closing drops the buffered rows, so that the checks after reopening see what the database
    // stored.
    ds->Close();
    DB->Transaction().Commit(true);

    ds->Open();
    EXPECT_EQ(ds->FieldByName("BIG").AsLargeInt(), 9000000000LL);
    // Currency counts ten-thousandths: 12.34 * 10000 = 123400.
    EXPECT_EQ(ds->FieldByName("PRICE").AsCurrency(), 123400);
    EXPECT_EQ(ds->FieldByName("PRICE").AsString(), "12.34");
    EXPECT_DOUBLE_EQ(ds->FieldByName("RATE").AsFloat(), 0.125);
    EXPECT_DOUBLE_EQ(ds->FieldByName("DAY_").AsDateTime(), 46000);
    EXPECT_DOUBLE_EQ(ds->FieldByName("MOMENT").AsDateTime(), 46000.5);
    EXPECT_TRUE(ds->FieldByName("FLAG").AsBoolean());
    EXPECT_EQ(ds->FieldByName("CODE").AsString(), "AB  "); // CHAR keeps its padding
    EXPECT_EQ(ds->FieldByName("NOTES").AsString(), notes);
    // Compares the raw bytes, including the leading zero.
    EXPECT_EQ(ds->FieldByName("DATA").AsVariant().RawString(), data);
    ds->Next();
    for (const auto& t : types) {
        // ID was set to 2 in the second row and is the only column there that is not null.
        if (std::string(t.Name) != "ID") {
            EXPECT_TRUE(ds->FieldByName(t.Name).IsNull()) << t.Name;
        }
    }
}

} // namespace
} // namespace vor::test

#include "db/dataset/vor_fields.hpp"

namespace vor::test {
namespace {

TEST_F(FirebirdDataSet, PlatformDataSetsUseTheMetadataFieldClasses) {
    DB->ExecSQL("CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, TXT BLOB SUB_TYPE TEXT)");
    DB->Transaction().Commit(true);
    TDataSetPtr ds = DB->CreateDS("SELECT ID, TXT FROM NOTES");
    auto& query = dynamic_cast<TcIBQuery_Vor&>(*ds);
    // The flag is on only while EXTRA is created and goes off again before CreateFields, so that
    // the database columns get their normal field classes.
    query.CreateCalculatedFields = true;
    TField& virtualColumn = query.CreateField("EXTRA", ftInteger, 0, fkCalculated);
    query.CreateCalculatedFields = false;
    query.CreateFields();
    query.GenerateSQL("NOTES");
    query.Open();
    // A dynamic_cast to the wrong class gives null, so these checks prove the actual class of each
    // field.
    EXPECT_NE(dynamic_cast<TcCalculatedIntegerField*>(&virtualColumn), nullptr);
    EXPECT_NE(dynamic_cast<TcVorMemoField*>(&query.FieldByName("TXT")), nullptr);
    query.Append();
    query.FieldByName("ID").SetAsInteger(1);
    virtualColumn.SetAsInteger(5); // a virtual column is edited like a data field
    // EXTRA is not a column of NOTES, so the generated insert has to leave it out; its value must
    // still be there after the post.
    query.Post();
    EXPECT_EQ(virtualColumn.AsInteger(), 5);
    EXPECT_EQ(DB->Transaction().GetDBInt("SELECT COUNT(*) FROM NOTES"), 1);
}

// Cancelling an edit: a blob the edit emptied holds one space while the
// cancel runs; untouched and still filled blobs keep their values; after the
// cancel the row is as it was.
TEST_F(FirebirdDataSet, CancelGivesAnEmptiedBlobOneSpace) {
    DB->ExecSQL("CREATE TABLE MEMOS (ID INTEGER NOT NULL PRIMARY KEY, EMPTIED BLOB SUB_TYPE TEXT, "
                "UNTOUCHED BLOB SUB_TYPE TEXT, CHANGED BLOB SUB_TYPE BINARY)");
    DB->Transaction().Commit(true);
    DB->ExecSQL("INSERT INTO MEMOS VALUES (1, 'text', NULL, 'old')");
    auto ds = std::make_unique<TcDataset_IBX>(static_cast<TcTransaction_IBX&>(DB->Transaction()));
    ds->SetSQL("SELECT ID, EMPTIED, UNTOUCHED, CHANGED FROM MEMOS");
    ds->GenerateSQL("MEMOS");
    ds->Open();
    std::vector<std::string> seen;
    // Reads the fields while the cancel is running, the only moment at which the replaced value
    // can be seen. The data set must still hold the edited values then.
    ds->BeforeCancel = [&](TDataSet& aDataSet) {
        for (const char* name : {"EMPTIED", "UNTOUCHED", "CHANGED"})
            seen.push_back(aDataSet.FieldByName(name).AsString());
    };
    ds->Edit();
    ds->FieldByName("EMPTIED").SetAsString("");
    ds->FieldByName("CHANGED").SetAsString("new");
    ds->Cancel();
    // EMPTIED was set to the empty text and shows one space. UNTOUCHED is null, which reads as the
    // empty text, so it was not given a space. CHANGED still has its new content.
    EXPECT_EQ(seen, (std::vector<std::string>{" ", "", "new"}));
    EXPECT_EQ(ds->FieldByName("EMPTIED").AsString(), "text");
    EXPECT_EQ(ds->FieldByName("CHANGED").AsString(), "old");
    // The column has to be null again and not merely empty.
    EXPECT_TRUE(ds->FieldByName("UNTOUCHED").IsNull());
}

// The columns a generated statement leaves out or keys on are read once per
// connection: data sets on the same connection share what was read, and a
// new connect reads afresh.
TEST_F(FirebirdDataSet, SchemaCacheLivesWithTheConnection) {
    DB->ExecSQL("CREATE TABLE S (A INTEGER NOT NULL, B INTEGER)");
    DB->Transaction().Commit();
    // Makes a new data set on each call, so an unchanged answer can only come from the connection
    // and not from the data set. Freeing it and committing ends the use of S, which could
    // otherwise hold up the ALTER TABLE on the other connection.
    const auto modifySQL = [&] {
        auto ds = std::make_unique<TcDataset_IBX>(static_cast<TcTransaction_IBX&>(DB->Transaction()));
        ds->SetSQL("SELECT A, B FROM S");
        ds->GenerateSQL("S");
        std::string sql = ds->ModifySQL;
        ds.reset();
        DB->Transaction().Commit();
        return sql;
    };
    EXPECT_EQ(modifySQL(), "") << "no primary key: no update statement";
    {
        auto other = Temp->Connect();
        // The key is added through another connection, so the first one does not learn of it.
        other->ExecSQL("ALTER TABLE S ADD CONSTRAINT PK_S PRIMARY KEY (A)");
        other->Transaction().Commit();
    }
    // Still no statement although the key now exists: the first call stored its answer for S.
    EXPECT_EQ(modifySQL(), "") << "the connection's cache still answers";
    DB->Disconnect();
    // Connects to the same database file again; only the stored schema information is gone, so the
    // next call finds the key A.
    DB->Connect(Temp->ConnectString(), Temp->Target().UserName, Temp->Target().Password, {});
    EXPECT_EQ(modifySQL(), "UPDATE S SET A=:A, B=:B WHERE A=:OLD_A");
}

} // namespace
} // namespace vor::test
