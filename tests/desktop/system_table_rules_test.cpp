// The record rule sets of the system tables and the lookup queries, on
// metadatasets of a real platform database with a developer's session: the
// rule sets attach by table, number new roles, refuse an empty process
// flow, keep the user's roles current and check a lookup's SQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/cache_db_win.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/session/system_table_rules.hpp"
#include "fixtures/platform_database.hpp"
#include "memdb/memory_table.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/actions/headless_presenter.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/referential/referential.hpp"
#include "platform/rules/event_handlers.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor::test {
namespace {

// Tests the rule sets that guard edits of the system tables, on a temporary platform database with
// a developer logged in. The fixture writes metadata for the edited tables and builds the cache
// from it; a test then opens a dataset with its table's rules active, changes fields, posts, and
// checks the refusal, the stored row or the running cache. Messages that the session would show
// are collected instead, so that silence can be checked too. Everything hangs on one session and
// its transaction, so datasets must be released before the session, and the session before the
// database.
class TRulesSession : public TcBaseSession {
public:
    // Keeps the cache files in the test's own folder, which goes with the database. Creating a
    // folder that already exists is no error, so this may be called repeatedly.
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    void ShowMessage(const std::string& aMessage) override { Messages.push_back(aMessage); }
    std::string CacheFolder;
    std::vector<std::string> Messages;
};

//! A control that shows a cached query: it keeps the query's record in use.
class TLookupControl : public ICachedQueryControl {
public:
    void InvalidateContent() override { ++Invalidated; }
    // Nothing to do: the test takes its control off the query before the query is replaced.
    void CachedQueryGone() override {}
    int Invalidated = 0;
};

//! The process form: its dataset on Orv$Process, its rule set by its identifier.
constexpr const char* kProcessForm =
    "Version = 5\n"
    "Form\n"
    "  Caption = Processes\n"
    "  Dataset\n"
    "    Identifier = Orv$Process\n"
    "    SQL = SELECT ID, Name, DescriptionTiming, DescriptionActions, "
    "DescriptionApplication, DescriptionExceptions, DescriptionOrganisation, "
    "DescriptionTechnical, DescriptionRemarks FROM Orv$Process\n"
    "    OrderBy = ID\n"
    "  End\n"
    "  Frame\n"
    "    Identifier = Main\n"
    "    Dataset = Orv$Process\n"
    "    Location = 1\n"
    "  End\n"
    "End\n";

// Brings up the session and the metadata that the rules look at. The order in SetUp matters:
// registrations, database, ini file, login, metadata, and the cache last, since it is built from
// all that was written before.
class SystemTableRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These registrations are global and are made before the session exists, so that the
        // session and the datasets made on it find the compiler, the rule sets and the workflow
        // engine.
        RegisterFirebirdSession();
        RegisterPlatformScriptCompiler();
        RegisterSystemTableRuleSets();
        RegisterWorkflowEngine();
        Database = std::make_unique<PlatformDatabase>(false);
        const std::string ini = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n",
                         ini, false);
        Session = std::make_unique<TRulesSession>();
        // Set before the login, so that the folder is known by the time the session may ask for
        // it.
        Session->CacheFolder = Database->Folder() + "/cache";
        Session->SetIniFileName(ini);
        Session->LoadIniSettings();
        Session->Login(kFirstUserName, "any", "Development");
        // the metadata of the system tables the tests edit, then the cache built from it
        int32_t table = 9000;
        for (const auto& [name, columns] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"ORV$ROLE", {"ID", "IDENTIFIER", "NAME", "RANK"}},
                 {"ORV$PROCESSFLOW",
                  {"ID", "ORV$FROMPROCESS", "CONDITION", "ORV$TOPROCESS", "TODESCRIPTION"}},
                 {"ORV$USERROLE", {"ID", "ORV$USER", "ORV$ROLE"}},
                 {"ORV$CACHEDQUERY",
                  {"ID", "IDENTIFIER", "ORV$CACHEDQUERYTYPE", "SQL", "LINKTOMASTER", "DISPLAYLENGTH"}},
                 {"ORV$CACHEDQUERYFIXEDROW", {"ID", "ORV$CACHEDQUERY", "KEYVALUE", "DISPLAYVALUE"}},
                 {"ORV$AC_NODE", {"ID", "TYPE_", "NAME", "CODE"}},
                 {"ORV$ATTRIBUTE", {"ID", "NAME", "CONSTRAINTCODE", "CONSTRAINTMESSAGE"}},
                 {"ORV$RULE", {"ID", "SYNCID", "MODEL_", "TYPE_", "NAME", "SQL", "SQL_DERIVED"}},
                 {"ORV$RULEDATABASETRIGGER",
                  {"ID", "RULE_", "CLASS_", "TYPE_", "WHERECLAUSE", "WHERECLAUSE_DERIVED"}},
                 {"ORV$PROCESS",
                  {"ID", "NAME", "DESCRIPTIONTIMING", "DESCRIPTIONACTIONS", "DESCRIPTIONAPPLICATION",
                   "DESCRIPTIONEXCEPTIONS", "DESCRIPTIONORGANISATION", "DESCRIPTIONTECHNICAL",
                   "DESCRIPTIONREMARKS"}}}) {
            ++table;
            TcVorTransaction& ct = Session->CT();
            ct.ExecSQL(Format("INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (%d, '%s', '%s')",
                              {table, name, name}));
            // A column's ID is the table's ID times 100 plus its position: RANK, the fourth column
            // of table 9001, gets 900103. Up to a hundred columns fit before the IDs of the next
            // table begin.
            for (size_t i = 0; i < columns.size(); ++i)
                ct.ExecSQL(Format("INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES "
                                  "(%d, %d, %d, '%s', '%s')",
                                  {table * 100 + static_cast<int>(i), table, static_cast<int>(i) + 1,
                                   columns[i], columns[i]}));
            ct.ExecSQL(Format("INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES "
                              "(%d, 'PK_%d', %d, 'Y', 'Y')",
                              {table, table, table}));
            // The primary key is always the column at position 0, whose ID is table * 100. Each
            // list above must therefore begin with ID. The index takes over the table's ID, as
            // there is one index for a table.
            ct.ExecSQL(Format(
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (%d, %d, %d, 1)",
                {table, table, table * 100}));
        }
        auto view = Session->CT().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                            "ViewScript, Version_) VALUES (9901, 'FORM', 'Orv$Process', "
                                            "'Processes', :S, 5)");
        // Passed as a parameter, so the script's line ends and any quotes need no escaping in the
        // statement.
        view->ParamByName("S").SetAsString(kProcessForm);
        view->Execute();
        view.reset();
        // Commits the metadata but keeps the transaction going, as the tests continue on the same
        // one.
        Session->CT().CommitRetaining();
        Session->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*Session)));
    }
    void TearDown() override {
        // The session is connected to the file that Database holds, so it closes first.
        Session.reset();
        Database.reset();
    }
    //! A metadataset on a system table with its rule sets attached.
    std::unique_ptr<TcMetadataset> Table(const std::string& aTable, const std::string& aSQL) {
        TcMetadatasetParts parts;
        parts.SQL = aSQL;
        parts.OrderBy = "ID";
        parts.MainTableIdentifier = aTable;
        auto mds = TcMetadataset::CreateIn(Session->CT(), parts);
        // The rules are attached and activated before the dataset opens, so they are in force from
        // its first record on.
        mds->UseRuleSet(aTable);
        mds->InitRules();
        mds->ActivateRules();
        mds->Open();
        return mds;
    }
    // Turns an exception into its text, so that a test can compare refusals and successes in the
    // same way. "(no error)" stands for an action that went through.
    static std::string ErrorOf(const std::function<void()>& aAction) {
        try {
            aAction();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TRulesSession> Session;
};

TEST_F(SystemTableRulesTest, ANewRoleRanksAfterTheHighestAndFirstWhenNoneHasARank) {
    Session->CT().ExecSQL("UPDATE Orv$Role SET Rank = NULL");
    auto roles = Table("Orv$Role", "SELECT ID, Identifier, Name, Rank FROM Orv$Role");
    roles->Append();
    EXPECT_EQ(roles->FieldByName("RANK").AsString(), "1");
    roles->Cancel();
    // Makes the ranks differ from the IDs and from the number of roles, so that a new rank taken
    // from either of those would be noticed.
    Session->CT().ExecSQL("UPDATE Orv$Role SET Rank = ID + 4");
    const int32_t highest = Session->CT().GetDBInt("SELECT MAX(Rank) FROM Orv$Role");
    // The new record is given its rank on Append, before anything is typed. It is then cancelled,
    // so no role is added.
    roles->Append();
    EXPECT_EQ(roles->FieldByName("RANK").AsString(), std::to_string(highest + 1));
    roles->Cancel();
}

TEST_F(SystemTableRulesTest, AProcessFlowNeedsAConditionOrATargetAndItsTargetsExcludeEachOther) {
    Session->CT().ExecSQL("INSERT INTO Orv$Process (ID, Name) VALUES (7001, 'Intake')");
    auto flows =
        Table("Orv$ProcessFlow",
              "SELECT ID, Orv$FromProcess, Condition, Orv$ToProcess, ToDescription FROM Orv$ProcessFlow");
    flows->Append();
    flows->FieldByName("ID").SetAsInteger(7101);
    flows->FieldByName("ORV$FROMPROCESS").SetAsInteger(7001);
    // The refusal leaves the record open for editing, so the test goes on filling in the same
    // record and posts it again below.
    EXPECT_EQ(ErrorOf([&] { flows->Post(); }), "One of the fields must have a value.");
    // typing a target description disables the target process, clearing it enables it again
    flows->FieldByName("TODESCRIPTION").SetAsString("to the archive");
    EXPECT_TRUE(flows->FindColumnByFieldName("ORV$TOPROCESS")->Readonly());
    flows->FieldByName("TODESCRIPTION").Clear();
    EXPECT_FALSE(flows->FindColumnByFieldName("ORV$TOPROCESS")->Readonly());
    // A condition without a target is enough: both target fields are empty when this post goes
    // through.
    flows->FieldByName("CONDITION").SetAsString("Approved");
    flows->Post();
    EXPECT_EQ(Session->CT().GetDBInt("SELECT COUNT(*) FROM Orv$ProcessFlow WHERE ID = 7101"), 1);
}

TEST_F(SystemTableRulesTest, AUserRoleOfTheCurrentUserReloadsTheRolesAndAnotherUsersDoesNot) {
    Session->CT().ExecSQL("INSERT INTO Orv$Role (ID, Identifier, Name) VALUES (7201, 'AUDITOR', 'Auditor')");
    Session->CT().ExecSQL(
        "INSERT INTO Orv$User (ID, LoginName, Name, Blocked) VALUES (7301, 'OTHER', 'Other', 'N')");
    auto userRoles = Table("Orv$UserRole", "SELECT ID, Orv$User, Orv$Role FROM Orv$UserRole");
    userRoles->Append();
    userRoles->FieldByName("ID").SetAsInteger(7401);
    userRoles->FieldByName("ORV$USER").SetAsInteger(7301);
    userRoles->FieldByName("ORV$ROLE").SetAsInteger(7201);
    userRoles->Post();
    // The row gives the role to user 7301, so the roles of the logged-in user stay as they were.
    EXPECT_FALSE(Session->User().HasRoleID(7201)) << "another user's row";
    // moved to the current user: reloaded
    userRoles->Edit();
    // The same row is now changed to the logged-in user, so this tests an edit where the user
    // before and after differ, and not a new row.
    userRoles->FieldByName("ORV$USER").SetAsInteger(Session->User().ID);
    userRoles->Post();
    EXPECT_TRUE(Session->User().HasRoleID(7201));
    // and deleted again: reloaded once more
    userRoles->Delete();
    EXPECT_FALSE(Session->User().HasRoleID(7201));
}

TEST_F(SystemTableRulesTest, ALookupsSQLIsCheckedByItsTypeBeforeItIsStored) {
    auto queries = Table("Orv$CachedQuery", "SELECT ID, Identifier, Orv$CachedQueryType, SQL, LinkToMaster, "
                                            "DisplayLength FROM Orv$CachedQuery");
    // Each refused case breaks one rule for its type. A null Error means that the row must be
    // stored. The accepted Z case has two statements, of which only the last has the parameter and
    // the two columns.
    const struct {
        const char* Type;
        const char* LinkToMaster;
        const char* SQL;
        const char* Error;
    } kCases[] = {
        {"D", "N", "", "SQL is required."},
        {"D", "N", "SELECT ID, Identifier FROM Orv$Role WHERE ID = :ID",
         "Parameters are not supported in the SQL of this lookup type."},
        {"Z", "Y", "SELECT ID, Identifier FROM Orv$Role",
         "This type of lookup requires parameters in the where clause."},
        {"C", "N", "SELECT ID, Identifier || Name FROM Orv$Role",
         "The displayvalue column must have an alias."},
        {"C", "N", "SELECT ID, Nope FROM Orv$Role", "SQL error: "},
        {"L", "N", "SELECT Identifier FROM Orv$Role", "A Live Lookup must have one parameter."},
        {"Z", "N", "SELECT 1; SELECT ID, Identifier FROM Orv$Role WHERE ID = :ID", nullptr},
        {"C", "N", "SELECT ID, Identifier || Name AS Caption FROM Orv$Role", nullptr},
    };
    // Raised before use, so the cases get the IDs 7501 to 7508 and the identifiers Q7501 to Q7508,
    // which keeps the stored ones apart.
    int id = 7500;
    for (const auto& c : kCases) {
        queries->Append();
        queries->FieldByName("ID").SetAsInteger(++id);
        queries->FieldByName("IDENTIFIER").SetAsString("Q" + std::to_string(id));
        queries->FieldByName("ORV$CACHEDQUERYTYPE").SetAsString(c.Type);
        queries->FieldByName("LINKTOMASTER").SetAsString(c.LinkToMaster);
        // For an empty text the field is not touched, so the case tests a field that was never
        // filled in.
        if (*c.SQL) queries->FieldByName("SQL").SetAsString(c.SQL);
        const std::string error = ErrorOf([&] { queries->Post(); });
        if (c.Error) {
            // rfind with position 0 can match only at the start, so this checks that the message
            // begins with the expected text. The "SQL error: " case needs that, as the database's
            // own message follows it.
            EXPECT_EQ(error.rfind(c.Error, 0), 0u) << c.SQL << ": " << error;
            // A refused record is still being edited and has to be dropped before the next Append.
            queries->Cancel();
        } else {
            EXPECT_EQ(error, "(no error)") << c.SQL;
        }
    }
    EXPECT_TRUE(Session->CacheDBChanged) << "a stored lookup asks for the cache to be rebuilt";
}

// ---------------------------------------------------------------- the running cache

//! The dependency records of a cached query: the IDs of the tables it reads.
std::vector<std::string> DependenciesOf(TcCacheDB& aCache, int32_t aQueryID) {
    std::vector<std::string> tables;
    TcmTable& dependencies = *aCache.TableByIdentifier("ODB$CACHEDQUERYDEPENDANCY");
    const int query = dependencies.ColumnByIdentifier("ORV$CACHEDQUERY");
    const int table = dependencies.ColumnByIdentifier("ORV$TABLE");
    // The cache holds its values as text, so the ID is compared as text. Nvl gives the empty
    // string for a NULL, which equals no ID.
    for (int32_t i = 0; i < dependencies.Count(); ++i)
        if (dependencies.Records(i)->Nvl(query, "") == std::to_string(aQueryID))
            tables.push_back(dependencies.Records(i)->Nvl(table, ""));
    return tables;
}

//! The rows of a result table as "key=display" texts; "(no table)" without one.
std::vector<std::string> ResultRows(TcCacheDB& aCache, const std::string& aIdentifier) {
    TcmTable* table = aCache.TableByIdentifier(aIdentifier);
    if (!table) return {"(no table)"};
    std::vector<std::string> rows;
    // Column 0 is the key and column 1 the display value. A table with a single column gives the
    // key followed by an empty text.
    for (int32_t i = 0; i < table->Count(); ++i)
        rows.push_back(table->Records(i)->Nvl(0, "") + "=" +
                       (table->NrColumns() > 1 ? table->Records(i)->Nvl(1, "") : std::string()));
    return rows;
}

// Adds an open dataset on the lookups and a handle on the running cache. The tests store lookups
// through Store() and compare the cache's tables with RoleRows, which is read directly from the
// database.
class CachedQueryRulesTest : public SystemTableRulesTest {
protected:
    void SetUp() override {
        SystemTableRulesTest::SetUp();
        Queries = Table("Orv$CachedQuery", "SELECT ID, Identifier, Orv$CachedQueryType, SQL, LinkToMaster, "
                                           "DisplayLength FROM Orv$CachedQuery");
        // Points at the session's running cache. It isn't owned here and must not be used once the
        // session is gone.
        Cache = &SessionCacheDatabase(Session->CT(), "test");
        Session->CT().ExecSQL(
            "INSERT INTO Orv$Role (ID, Identifier, Name) VALUES (7201, 'AUDITOR', 'Auditor')");
        Session->CT().ExecSQL("INSERT INTO Orv$Role (ID, Identifier, Name) VALUES (7202, 'CLERK', 'Clerk')");
        // Read after the two inserts above, so it includes AUDITOR and CLERK. Rows() writes them
        // in the same "key=display" form as ResultRows(), which lets the two be compared.
        RoleRows = Rows("SELECT ID, Identifier FROM Orv$Role ORDER BY ID");
    }
    void TearDown() override {
        // The dataset works on the session's transaction, so it is closed before the base class
        // drops the session.
        Queries.reset();
        SystemTableRulesTest::TearDown();
    }
    void Store(int32_t aID, const char* aType, const std::string& aSQL, const char* aDisplayLength = "") {
        // Edits the lookup when the ID is already there and appends it otherwise, so that a test
        // can store the same lookup twice. The identifier is derived from the ID, as in Q7601, and
        // is set just once.
        if (Queries->LocateKey(std::to_string(aID))) {
            Queries->Edit();
        } else {
            Queries->Append();
            Queries->FieldByName("ID").SetAsInteger(aID);
            Queries->FieldByName("IDENTIFIER").SetAsString("Q" + std::to_string(aID));
            Queries->FieldByName("LINKTOMASTER").SetAsString("N");
        }
        Queries->FieldByName("ORV$CACHEDQUERYTYPE").SetAsString(aType);
        // An empty text is stored as NULL. The same goes for the display length below, so a second
        // Store() without a length also removes an earlier one.
        if (aSQL.empty())
            Queries->FieldByName("SQL").Clear();
        else
            Queries->FieldByName("SQL").SetAsString(aSQL);
        if (*aDisplayLength)
            Queries->FieldByName("DISPLAYLENGTH").SetAsString(aDisplayLength);
        else
            Queries->FieldByName("DISPLAYLENGTH").Clear();
        Queries->Post();
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        std::vector<std::string> rows;
        for (auto query = Session->CT().ExecQry(aSQL); !query->Eof(); query->Next())
            rows.push_back(query->Fields(0).AsString() + "=" + TrimRight(query->Fields(1).AsString()));
        return rows;
    }

    std::unique_ptr<TcMetadataset> Queries;
    TcCacheDB* Cache = nullptr;
    std::vector<std::string> RoleRows;
};

// A stored lookup that no screen uses is in the running cache at once: its
// record, its result table by its type (filled for C only) and the tables
// its last statement reads, without any message.
TEST_F(CachedQueryRulesTest, AStoredLookupGetsItsRecordResultTableAndDependenciesAtOnce) {
    // The ID that the fixture gave to ORV$ROLE, the first table in its list.
    const std::string roleTable = "9001";
    const std::vector<std::string> none;
    // One lookup for each type. C has its rows at once, D gets an empty table until first use, Z
    // and F have a table without rows, and L has no table at all. The first statement of the C
    // case reads another table, which must not show up in the dependencies.
    const struct {
        int32_t ID;
        const char* Type;
        std::string SQL;
        std::vector<std::string> Rows;
        bool Fetched;
        std::vector<std::string> Dependencies;
    } kCases[] = {
        {7601,
         "C",
         "SELECT 1 FROM RDB$DATABASE; SELECT ID, Identifier AS Caption FROM Orv$Role",
         RoleRows,
         true,
         {roleTable}},
        {7602, "D", "SELECT ID, Identifier AS Caption FROM Orv$Role", none, false, {roleTable}},
        {7603, "Z", "SELECT ID, Identifier AS Caption FROM Orv$Role WHERE ID = :ID", none, true, {roleTable}},
        {7604, "F", "", none, true, {}},
        {7605, "L", "SELECT Identifier FROM Orv$Role WHERE ID = :ID", {"(no table)"}, false, {roleTable}},
    };
    for (const auto& c : kCases) {
        Store(c.ID, c.Type, c.SQL);
        TcmCachedQuery* query = Cache->GetCachedQueryByID(c.ID);
        ASSERT_NE(query, nullptr) << c.Type;
        EXPECT_EQ(query->Identifier(), "Q" + std::to_string(c.ID));
        EXPECT_EQ(query->Type(), c.Type[0]);
        EXPECT_FALSE(query->DisplayLengthForced()) << "a cleared display length stays NULL";
        EXPECT_EQ(ResultRows(*Cache, query->Identifier()), c.Rows) << c.Type;
        // Whether the rows were fetched is checked for C and D alone; the value in the table isn't
        // used for the other types.
        if (*c.Type == 'C' || *c.Type == 'D') {
            EXPECT_EQ(query->Fetched(), c.Fetched) << c.Type;
        }
        EXPECT_EQ(DependenciesOf(*Cache, c.ID), c.Dependencies) << c.Type;
    }
    // a D lookup fetches its rows on first use
    EXPECT_EQ(Cache->GetCachedQueryByID(7602)->GetValue(
                  RoleRows.front().substr(0, RoleRows.front().find('=')), &Session->CT().TA()),
              RoleRows.front().substr(RoleRows.front().find('=') + 1));

    // stored again with another statement: a new record, a new table and one dependency
    Store(7601, "C", "SELECT ID, Identifier AS Caption FROM Orv$Role WHERE ID < 0", "12");
    // Looked up again, as storing the lookup replaces its record. A pointer kept from the loop
    // above would be to the old one.
    TcmCachedQuery* changed = Cache->GetCachedQueryByID(7601);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->DisplayLength(), 12);
    EXPECT_EQ(ResultRows(*Cache, "Q7601"), none);
    EXPECT_EQ(DependenciesOf(*Cache, 7601), std::vector<std::string>{roleTable});
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Session->Messages.empty()) << Session->Messages.front();

    // fixed rows: their table follows every post and delete of a row
    auto fixedRows = Table("Orv$CachedQueryFixedRow",
                           "SELECT ID, Orv$CachedQuery, KeyValue, DisplayValue FROM Orv$CachedQueryFixedRow");
    // Posted as B and then A, but expected as A and then B: the cache's table comes out in order
    // of its values and not in the order of posting or of the IDs.
    for (const auto& [id, key, display] : {std::tuple{7701, "B", "Beta"}, std::tuple{7702, "A", "Alpha"}}) {
        fixedRows->Append();
        fixedRows->FieldByName("ID").SetAsInteger(id);
        // 7604 is the F lookup stored above, whose table was empty until now.
        fixedRows->FieldByName("ORV$CACHEDQUERY").SetAsInteger(7604);
        fixedRows->FieldByName("KEYVALUE").SetAsString(key);
        fixedRows->FieldByName("DISPLAYVALUE").SetAsString(display);
        fixedRows->Post();
    }
    EXPECT_EQ(ResultRows(*Cache, "Q7604"), (std::vector<std::string>{"A=Alpha", "B=Beta"}));
    ASSERT_TRUE(fixedRows->LocateKey("7701"));
    fixedRows->Delete();
    EXPECT_EQ(ResultRows(*Cache, "Q7604"), std::vector<std::string>{"A=Alpha"});

    // a deleted lookup's record goes; its table and dependencies stay until the cache is rebuilt
    ASSERT_TRUE(Queries->LocateKey("7602"));
    Queries->Delete();
    EXPECT_EQ(Cache->GetCachedQueryByID(7602), nullptr);
    EXPECT_NE(Cache->TableByIdentifier("Q7602"), nullptr);
    EXPECT_TRUE(Session->CacheDBChanged);
}

// A lookup that a screen's control shows keeps its record: the record takes
// the new values, the control lets go of what it shows, and the user hears
// that a changed structure needs a new cache. Once no control uses it, the
// same edit rebuilds it silently.
TEST_F(CachedQueryRulesTest, ALookupInUseIsUpdatedInPlaceAndTheUserIsToldToRecreateTheCache) {
    Store(7801, "C", "SELECT ID, Identifier AS Caption FROM Orv$Role", "20");
    auto* query = dynamic_cast<TcmCachedQueryWin*>(Cache->GetCachedQueryByID(7801));
    ASSERT_NE(query, nullptr) << "the desktop's cached-query records";
    EXPECT_EQ(query->DisplayLength(), 20);
    TLookupControl control;
    // From here on the query counts as in use, which is what turns the next Store() from a rebuild
    // into an update in place.
    query->RegisterLookupControl(control);

    // The call leaves out the display length, so the 20 stored before is cleared. The new
    // condition matches no role, which makes it visible below whether the result table was
    // rebuilt.
    Store(7801, "C", "SELECT ID, Identifier AS Caption FROM Orv$Role WHERE ID < 0");
    EXPECT_EQ(Cache->GetCachedQueryByID(7801), query) << "the record in use stays";
    EXPECT_FALSE(query->DisplayLengthForced());
    EXPECT_EQ(query->SQL(), "SELECT ID, Identifier AS Caption FROM Orv$Role WHERE ID < 0");
    EXPECT_FALSE(query->Fetched()) << "invalidated: fetched again when next shown";
    EXPECT_GT(control.Invalidated, 0);
    EXPECT_EQ(Session->Messages,
              std::vector<std::string>{"The lookup is used in an active screen. If you updated "
                                       "the structure of the lookup, please recreate the cache."});
    EXPECT_EQ(ResultRows(*Cache, "Q7801"), RoleRows) << "the table is kept as it was";

    // With its one control gone the query is free again. The message list is emptied as well, so
    // that the check below speaks for the next Store() alone.
    query->UnRegisterLookupControl(control);
    Session->Messages.clear();
    Store(7801, "C", "SELECT ID, Identifier AS Caption FROM Orv$Role WHERE ID < 0");
    EXPECT_TRUE(Session->Messages.empty());
    // The condition matches no role, so an empty table proves that it was rebuilt this time.
    EXPECT_EQ(ResultRows(*Cache, "Q7801"), std::vector<std::string>{});
    EXPECT_EQ(DependenciesOf(*Cache, 7801), std::vector<std::string>{"9001"});
}

// ---------------------------------------------------------------- code, derivation, processes

// Workflow and constraint code is compiled while it is typed: a compile
// error or a wrong header refuses the value; a change of a constraint marks
// the cache as changed.
TEST_F(SystemTableRulesTest, WorkflowAndConstraintCodeIsCompiledAsItIsTyped) {
    auto nodes = Table("Orv$AC_Node", "SELECT ID, Type_, Name, Code FROM Orv$AC_Node");
    // The two headers that are accepted: a node of type 3 takes a procedure, one of type 4 a
    // function that returns an Integer. The third and fourth cases below swap them, so the code
    // compiles but the header is refused.
    const char* kAction = "procedure Execute(aCaseKey: String);\nbegin\nend;\n";
    const char* kDecision = "function Execute(aCaseKey: String): Integer;\nbegin\n  Result := 7;\nend;\n";
    const struct {
        const char* Type;
        const char* Code;
        const char* Error; // the beginning of the refusal, null when accepted
    } kNodes[] = {
        {"3", kAction, nullptr},
        {"4", kDecision, nullptr},
        {"4", kAction, "Function 'Execute' has an invalid header declaration."},
        {"3", kDecision, "Function 'Execute' has an invalid header declaration."},
        {"3", "procedure Execute(aCaseKey: String);\nbegin\n  Nope;\nend;\n", "Nope"},
    };
    for (const auto& c : kNodes) {
        nodes->Append();
        // The type is set before the code, because the header that the code must have depends on
        // it.
        nodes->FieldByName("TYPE_").SetAsString(c.Type);
        // The error is caught from the assignment and not from a post: the rule runs as the value
        // goes into the field.
        const std::string error = ErrorOf([&] { nodes->FieldByName("CODE").SetAsString(c.Code); });
        if (c.Error)
            EXPECT_NE(error.find(c.Error), std::string::npos) << c.Code << ": " << error;
        else
            EXPECT_EQ(error, "(no error)") << c.Code;
        nodes->Cancel();
    }
    // the code test of a decision asks for a case key and names the node it leads to
    nodes->Append();
    nodes->FieldByName("TYPE_").SetAsString("4");
    nodes->FieldByName("CODE").SetAsString(kDecision);
    auto* codeTest =
        dynamic_cast<TcField_EventHandler*>(nodes->Rules().FindEventHandler(crOnDialogShow, "CODE"));
    ASSERT_NE(codeTest, nullptr);
    // Cancel has to come first. The messages are not cleared between the two rounds, so a run that
    // was answered with OK would leave its message for the other.
    for (const bool answer : {false, true}) {
        // Armed before Run(), which doesn't return until its dialog is closed. The handler gets
        // that dialog, fills in the case key and presses a button.
        WhenModal([answer](QWidget& aDialog) {
            auto* query = dynamic_cast<TfInputQuery*>(&aDialog);
            ASSERT_NE(query, nullptr);
            EXPECT_EQ(query->windowTitle(), "Code test");
            query->eInput()->setText("K1");
            query->Button(answer ? mbOK : mbCancel)->click();
        });
        codeTest->Run(nodes->FieldByName("CODE"));
        // The 7 is what the decision's code returns as its result. After Cancel the code is not
        // run and nothing is reported.
        EXPECT_EQ(Session->Messages,
                  answer ? std::vector<std::string>{"New node: 7"} : std::vector<std::string>{});
    }
    nodes->Cancel();

    auto attributes =
        Table("Orv$Attribute", "SELECT ID, Name, ConstraintCode, ConstraintMessage FROM Orv$Attribute");
    attributes->Append();
    Session->CacheDBChanged = false;
    EXPECT_EQ(ErrorOf([&] { attributes->FieldByName("CONSTRAINTCODE").SetAsString("Value <> 'bad'"); }),
              "(no error)");
    EXPECT_TRUE(Session->CacheDBChanged);
    // Set back before the next change, so that the check after it speaks for the message text and
    // not for the code above.
    Session->CacheDBChanged = false;
    attributes->FieldByName("CONSTRAINTMESSAGE").SetAsString("Not bad");
    EXPECT_TRUE(Session->CacheDBChanged);
    // The expression ends after its operator and can't be compiled. The field must keep the
    // earlier value, not take the broken one or become empty.
    EXPECT_NE(ErrorOf([&] { attributes->FieldByName("CONSTRAINTCODE").SetAsString("Value <>"); }),
              "(no error)");
    EXPECT_EQ(attributes->FieldByName("CONSTRAINTCODE").AsString(), "Value <> 'bad'")
        << "the value is refused";
    attributes->Cancel();
}

// A rule of the SQL rule engine keeps the filterable form of its SQL; a rule
// of another type keeps its derived SQL as it was; a rule's database trigger
// keeps its condition as a text expression.
TEST_F(SystemTableRulesTest, ARuleEngineRuleStoresItsDerivedSQLAndOtherRulesDoNot) {
    ASSERT_GT(Session->MetaVersion(), 25);
    auto rules = Table("Orv$Rule", "SELECT ID, SyncID, Model_, Type_, Name, SQL, SQL_Derived FROM Orv$Rule");
    // Both rules get the same SQL and start with "kept" as derived SQL. Type R must replace it by
    // the SQL with a place for a further condition added to its WHERE, type D must leave it alone.
    const struct {
        int32_t ID;
        const char* Type;
        const char* Derived;
    } kCases[] = {
        {7901, "R", "SELECT ID FROM Orv$Table WHERE ID > 0 AND <<WHERE>> "},
        {7902, "D", "kept"},
    };
    for (const auto& c : kCases) {
        rules->Append();
        rules->FieldByName("ID").SetAsInteger(c.ID);
        rules->FieldByName("SYNCID").SetAsInteger(c.ID);
        rules->FieldByName("MODEL_").SetAsInteger(1);
        rules->FieldByName("TYPE_").SetAsString(c.Type);
        rules->FieldByName("NAME").SetAsString("Rule " + std::to_string(c.ID));
        rules->FieldByName("SQL").SetAsString("SELECT ID FROM Orv$Table WHERE ID > 0");
        rules->FieldByName("SQL_DERIVED").SetAsString("kept");
        rules->Post();
        EXPECT_EQ(Session->CT().GetDBStr(Format("SELECT SQL_Derived FROM Orv$Rule WHERE ID = %d", {c.ID})),
                  c.Derived)
            << c.Type;
    }
    // a database trigger of a rule keeps its condition as a text expression
    Session->CT().ExecSQL(
        "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name) VALUES (7950, 7950, 1, 'C', 'Order')");
    auto triggers = Table("Orv$RuleDatabaseTrigger", "SELECT ID, Rule_, Class_, Type_, WhereClause, "
                                                     "WhereClause_Derived FROM Orv$RuleDatabaseTrigger");
    triggers->Append();
    triggers->FieldByName("ID").SetAsInteger(7960);
    triggers->FieldByName("RULE_").SetAsInteger(7901);
    triggers->FieldByName("CLASS_").SetAsInteger(7950);
    triggers->FieldByName("TYPE_").SetAsInteger(1);
    triggers->FieldByName("WHERECLAUSE").SetAsString("NEW.A = 'X'");
    triggers->Post();
    // Worked out by the database, the expression gives the condition as readable text: with Q in
    // NEW.A it becomes 'Q' = 'X'. The COALESCE is needed because joining a NULL to a text gives
    // NULL, which would lose the whole text; <<NULL>> is shown in its place.
    EXPECT_EQ(
        Session->CT().GetDBStr("SELECT WhereClause_Derived FROM Orv$RuleDatabaseTrigger WHERE ID = 7960"),
        "'''' || COALESCE(NEW.A, '<<NULL>>') || '''' || ' = ' || '''X'''");
}

// "Copy Process" on the process form: a new process under the name the user
// answers, with the current one's descriptions (NULL stays NULL); Cancel
// copies nothing, and without a current process the action says so.
TEST_F(SystemTableRulesTest, CopyProcessCopiesTheDescriptionsUnderTheAnsweredName) {
    TcHeadlessViewPresenter presenter(*Session);
    TcSessionActions actions(*Session, presenter);
    {
        // The table has no process yet and the form's dataset isn't opened, so there is no current
        // record to copy.
        std::unique_ptr<TcFormHandler> empty = actions.CreateFormHandler("Orv$Process", nullptr);
        EXPECT_EQ(ErrorOf([&] { empty->Rules().ExecuteAction("Copy Process"); }), "No process selected.");
    }
    // DescriptionActions is left out on purpose of the check for NULL below. The remarks hold two
    // accented letters in UTF-8, to show that the text is copied unharmed.
    Session->CT().ExecSQL("INSERT INTO Orv$Process (ID, Name, DescriptionTiming, DescriptionRemarks) VALUES "
                          "(7001, 'Intake', 'Every morning', 'Mind the \xC3\xA9t\xC3\xA9')");
    Session->CT().CommitRetaining();
    std::unique_ptr<TcFormHandler> form = actions.CreateFormHandler("Orv$Process", nullptr);
    TcMetadataset* processes = form->DatasetByIdentifier("Orv$Process");
    ASSERT_NE(processes, nullptr);
    processes->Open();
    // Makes process 7001 the current record, which is the one the action copies and whose name it
    // offers.
    ASSERT_TRUE(processes->LocateKey("7001"));
    auto answer = [](const char* aAnswer) {
        // Answers one dialog, so it has to be armed again before each ExecuteAction. A null answer
        // presses Cancel, any other text is typed in and confirmed with OK.
        WhenModal([aAnswer](QWidget& aDialog) {
            auto* query = dynamic_cast<TfInputQuery*>(&aDialog);
            ASSERT_NE(query, nullptr);
            EXPECT_EQ(query->eInput()->text(), "Intake") << "the current name is offered";
            if (aAnswer) {
                query->eInput()->setText(QString::fromUtf8(aAnswer));
                query->Button(mbOK)->click();
            } else {
                query->Button(mbCancel)->click();
            }
        });
    };
    answer(nullptr);
    form->Rules().ExecuteAction("Copy Process");
    // Still the one process inserted above.
    EXPECT_EQ(form->CT().GetDBInt("SELECT COUNT(*) FROM Orv$Process"), 1) << "cancelled";

    answer("Intake (copy)");
    form->Rules().ExecuteAction("Copy Process");
    auto copy = form->CT().ExecQry(
        "SELECT DescriptionTiming, DescriptionActions, DescriptionRemarks FROM Orv$Process WHERE Name = "
        "'Intake (copy)'");
    ASSERT_FALSE(copy->Eof());
    EXPECT_EQ(copy->Fields(0).AsString(), "Every morning");
    // Asks for NULL and not for an empty text, as a copy made through strings could turn the one
    // into the other.
    EXPECT_TRUE(copy->Fields(1).IsNull());
    EXPECT_EQ(copy->Fields(2).AsString(), "Mind the \xC3\xA9t\xC3\xA9");
    int shown = 0;
    // Counts the records by walking the dataset that the form already had open. It finds the
    // original and the copy without being reopened by the test.
    for (processes->First(); !processes->Eof(); processes->Next())
        ++shown;
    EXPECT_EQ(shown, 2) << "the dataset is refreshed";
}

} // namespace
} // namespace vor::test
