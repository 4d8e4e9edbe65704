// Copying tables and queries of a real embedded database into a memory database.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/interbase_to_memdb.hpp"

namespace vor {
namespace {

using test::TempFolder;

// Copies tables and query results from a database file into a memory database and checks
// structure, rows, generated mapping text and relations. The file is created and filled once for
// the whole suite, while each test opens its own connection and sets up its own copier. A copier
// is first told what to copy, then CreateStructure hands over the memory database, which the test
// owns, and CreatePopulation fills it with rows. Tests that look only at structure leave out the
// last step. The ORDER BY test works on plain text without a database.
class CopierTest : public ::testing::Test {
protected:
    // Runs once, so the tests share these tables and rows; a test that changed them would affect
    // the ones after it.
    static void SetUpTestSuite() {
        sFolder = new TempFolder("vor-copier");
        const std::string path = sFolder->File("copy.fdb");
        test::CreateEmptyDatabase(path);
        auto db = test::ConnectDatabase(path);
        // The shapes matter to the tests: P_ONE has its key in the order (B, A), against the
        // column order, P_TWO has no index at all, and F_PARENT has its key in the second column.
        for (const char* sql : {
                 "CREATE DOMAIN D_NAME VARCHAR(40)",
                 "CREATE TABLE P_ONE (A INTEGER NOT NULL, B INTEGER NOT NULL, NAME D_NAME, CODE CHAR(10), "
                 "AMOUNT NUMERIC(9,2), BIG BIGINT, FLAG BOOLEAN, MEMO BLOB SUB_TYPE 1, RAW BLOB, STAMP "
                 "TIMESTAMP, "
                 "ORV$SYNC INTEGER, CONSTRAINT PK_P_ONE PRIMARY KEY (B, A))",
                 "CREATE UNIQUE INDEX IX_P_ONE_CODE ON P_ONE (CODE)",
                 "ALTER TABLE P_ONE ADD CONSTRAINT UC1_P_ONE UNIQUE (NAME)",
                 "CREATE TABLE P_TWO (X INTEGER, Y VARCHAR(5))",
                 "CREATE TABLE P_THREE (ID INTEGER NOT NULL PRIMARY KEY)",
                 "CREATE TABLE Q_OTHER (ID INTEGER NOT NULL PRIMARY KEY)",
                 "CREATE TABLE F_PARENT (CODE INTEGER NOT NULL, ID INTEGER NOT NULL, CONSTRAINT PK_F_PARENT "
                 "PRIMARY "
                 "KEY (ID))",
                 "CREATE TABLE F_CHILD (ID INTEGER NOT NULL PRIMARY KEY, PARENT INTEGER, CONSTRAINT "
                 "FK1_F_CHILD "
                 "FOREIGN KEY (PARENT) REFERENCES F_PARENT (ID))",
             })
            db->ExecSQL(sql);
        // The tables have to be committed before rows can be inserted into them.
        db->Transaction().Commit(false);
        db->ExecSQL(
            "INSERT INTO P_ONE (A, B, NAME, CODE, AMOUNT, BIG, FLAG, MEMO, RAW, STAMP) VALUES "
            "(1, 2, 'beta', 'ab', 12.34, 9007199254740993, TRUE, 'memo  ', 'x', '2024-01-02 03:04:05')");
        db->ExecSQL("INSERT INTO P_ONE (A, B, NAME) VALUES (2, 1, 'alpha')");
        // Both rows have X = 1, so only a key that includes Y tells them apart.
        db->ExecSQL("INSERT INTO P_TWO (X, Y) VALUES (1, 'a')");
        db->ExecSQL("INSERT INTO P_TWO (X, Y) VALUES (1, 'b')");
        db->Transaction().Commit(false);
    }
    static void TearDownTestSuite() {
        // By now the last test object and its connection are gone, so nothing holds the file open
        // through fDB.
        delete sFolder;
        sFolder = nullptr;
    }
    void SetUp() override { fDB = test::ConnectDatabase(sFolder->File("copy.fdb")); }
    TcTransaction& TA() { return fDB->Transaction(); }

    static TempFolder* sFolder;
    std::unique_ptr<TcDatabase> fDB;
};
TempFolder* CopierTest::sFolder = nullptr;

// With and without the catalogue cache, a table keeps its columns, types and
// rows; the two ways differ only where the catalogue cache knows less.
TEST_F(CopierTest, TableStructureAndRowsWithAndWithoutCatalogueCache) {
    for (const bool useCache : {false, true}) {
        SCOPED_TRACE(useCache ? "catalogue cache" : "catalogue statements");
        TcInterBaseToMemDB copier(TA(), false);
        // Spelled differently from the stored ORV$SYNC, as is P_One below, to show that letter
        // case does not matter when names are matched.
        copier.AddColumnExclusion("Orv$Sync");
        copier.AddCaseInsensitiveDomain("D_NAME");
        copier.AddTable("P_One");
        // Comes after the definitions are added and before the structure is created, which is
        // where the catalogue is consulted.
        if (useCache) copier.InitCache();
        std::unique_ptr<TcmDatabase> memDB(copier.CreateStructure());
        copier.CreatePopulation();
        TcmTable& table = *memDB->TableByIdentifier("P_ONE");
        EXPECT_EQ(table.ColumnByIdentifier("ORV$SYNC"), -1);
        // P_ONE is created with eleven columns; the excluded one is missing here.
        EXPECT_EQ(table.NrColumns(), 10);
        EXPECT_EQ(table.Columns(0)->Datatype, mdtNumeric);
        EXPECT_TRUE(table.Columns(0)->Required);
        EXPECT_EQ(table.Columns(table.ColumnByIdentifier("CODE"))->Datatype, mdtChar);
        EXPECT_EQ(table.Columns(table.ColumnByIdentifier("AMOUNT"))->Datatype, mdtDecimal);
        // NAME is case-insensitive through its domain D_NAME. CODE is a plain CHAR without that
        // domain and stays case-sensitive.
        EXPECT_TRUE(table.Columns(table.ColumnByIdentifier("NAME"))->CaseInsensitive);
        EXPECT_FALSE(table.Columns(table.ColumnByIdentifier("CODE"))->CaseInsensitive);
        // the primary key is the main index: (B, A) from the cache, alphabetical without it
        EXPECT_EQ(table.Indexes(0)->Identifier(), "PK_P_ONE");
        EXPECT_EQ(table.Indexes(0)->ColumnNrs(),
                  useCache ? std::vector<int32_t>({1, 0}) : std::vector<int32_t>({0, 1}));
        EXPECT_TRUE(table.Indexes(table.IndexByIdentifier("UC1_P_ONE"))->Unique());
        // The catalogue cache does not know that this plain index is unique, so it is unique only
        // without the cache. The unique constraint above is recognised both ways.
        EXPECT_EQ(table.Indexes(table.IndexByIdentifier("IX_P_ONE_CODE"))->Unique(), !useCache);
        ASSERT_EQ(table.Count(), 2);
        // key values in the main index's column order
        auto key = [&](const char* aA, const char* aB) {
            // The row with A = 1 and B = 2 is looked up as 2, 1 with the cache and as 1, 2 without
            // it.
            return useCache ? std::vector<std::string>{aB, aA} : std::vector<std::string>{aA, aB};
        };
        TcmRecord* first = table.Find(0, key("1", "2"));
        // Stops the test here if the row is missing, since the checks below dereference the
        // pointer.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetAsString(table.ColumnByIdentifier("CODE")), "ab"); // CHAR(10) right-trimmed
        EXPECT_DOUBLE_EQ(first->GetAsDecimal(table.ColumnByIdentifier("AMOUNT")), 12.34);
        // This is 2^53 + 1, which a double cannot hold; a detour through floating point would give
        // a value ending in 992.
        EXPECT_EQ(first->GetAsString(table.ColumnByIdentifier("BIG")), "9007199254740993");
        EXPECT_EQ(first->GetAsString(table.ColumnByIdentifier("FLAG")), "1");
        // The memo was inserted with two trailing spaces, which the copy removes.
        EXPECT_EQ(first->GetAsMemo(table.ColumnByIdentifier("MEMO")), "memo");
        // Date-times count days from 30 December 1899: 2 January 2024 is day 45293, and 03:04:05
        // is 11045 of 86400 seconds, about 0.128. The tolerance is some 86 seconds.
        EXPECT_NEAR(first->GetAsDateTime(table.ColumnByIdentifier("STAMP")), 45293.128, 0.001);
        TcmRecord* second = table.Find(0, key("2", "1"));
        ASSERT_NE(second, nullptr);
        // CODE was not given for this row and has to arrive as null, not as an empty text.
        EXPECT_TRUE(second->IsNull(table.ColumnByIdentifier("CODE")));
    }
}

TEST_F(CopierTest, PrefixExclusionAndTableWithoutIndex) {
    std::vector<std::string> log;
    TcInterBaseToMemDB copier(TA(), false);
    // The copier gets a pointer to the list, which is declared first and so outlives it.
    copier.SetLogStrings(&log);
    copier.AddTablePrefix("P_");
    // P_THREE matches the prefix too, and the exclusion wins.
    copier.AddTableExclusion("P_THREE");
    copier.AddTableWithColumnExclusion("Q_OTHER", {});
    std::unique_ptr<TcmDatabase> memDB(copier.CreateStructure());
    copier.CreatePopulation();
    // The table added by name precedes those found by prefix, although the prefix was added first.
    EXPECT_EQ(memDB->TableIdentifiers(), (std::vector<std::string>{"Q_OTHER", "P_ONE", "P_TWO"}));
    TcmTable& two = *memDB->TableByIdentifier("P_TWO");
    // Without an index of its own the table gets one named Key over all its columns, here 0 and 1.
    EXPECT_EQ(two.Indexes(0)->Identifier(), "Key");
    EXPECT_EQ(two.Indexes(0)->ColumnNrs(), (std::vector<int32_t>{0, 1}));
    EXPECT_NE(std::find(log.begin(), log.end(), "Warning table P_TWO has no index."), log.end());
    EXPECT_EQ(two.Count(), 2);
}

TEST_F(CopierTest, QueriesLookupsAndCustomOrder) {
    TcInterBaseToMemDB copier(TA(), false);
    // A lookup's first column is its key and the second its value. With one column there is
    // nothing to order by value, so LOOK1 gets only the key order.
    copier.AddLookupQuery("LOOK1", "SELECT A FROM P_ONE");
    copier.AddLookupQuery("LOOK2", "SELECT A, NAME FROM P_ONE");
    copier.AddQuery("ORDERED", "SELECT A, NAME FROM P_ONE ORDER BY NAME DESC", "Key", true, {0}, true);
    copier.AddQuery("LATER", "SELECT (SELECT MAX(A) FROM P_ONE) M FROM P_TWO", "", false, {0}, false);
    std::unique_ptr<TcmDatabase> memDB(copier.CreateStructure());
    copier.CreatePopulation();
    TcmTable& look1 = *memDB->TableByIdentifier("LOOK1");
    EXPECT_EQ(look1.IndexIdentifiers(), (std::vector<std::string>{"ORV$KEYORDER"}));
    TcmTable& look2 = *memDB->TableByIdentifier("LOOK2");
    EXPECT_EQ(look2.IndexIdentifiers(), (std::vector<std::string>{"ORV$KEYORDER", "ORV$VALUEORDER"}));
    EXPECT_TRUE(look2.Indexes(1)->Unique());
    EXPECT_TRUE(look2.Columns(1)->CaseInsensitive);
    TcmTable& ordered = *memDB->TableByIdentifier("ORDERED");
    // The sequence of the outer ORDER BY is kept in an extra column behind A and NAME, hence
    // position 2.
    ASSERT_EQ(ordered.ColumnByIdentifier("ORV$CUSTOMORDER"), 2);
    // Descending by name, beta (A = 1) comes before alpha (A = 2), so they get 0 and 1.
    EXPECT_EQ(ordered.Find("1")->GetAsNumeric(2), 0); // "beta" arrives first
    EXPECT_EQ(ordered.Find("2")->GetAsNumeric(2), 1);
    EXPECT_GE(ordered.IndexByIdentifier("ORV$CUSTOMORDER"), 0);
    TcmTable& later = *memDB->TableByIdentifier("LATER");
    EXPECT_FALSE(later.Indexes(0)->Visible());
    // P_TWO has two rows, so running the statement would have produced two records.
    EXPECT_EQ(later.Count(), 0); // not copied on creation
    EXPECT_FALSE(later.StoreTableData);
}

TEST_F(CopierTest, FailingDefinitionNamesItselfAndMaySkip) {
    {
        // With false as second argument a failing definition ends the copy with an exception that
        // names it.
        TcInterBaseToMemDB copier(TA(), false);
        copier.AddTable("NO_SUCH_TABLE");
        try {
            std::unique_ptr<TcmDatabase> memDB(copier.CreateStructure());
            FAIL() << "no error";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("(NO_SUCH_TABLE)"), std::string::npos) << error.what();
        }
    }
    // With true the copier asks through OnConfirm instead, and the answer true drops the failing
    // definition and continues with the next.
    TcInterBaseToMemDB copier(TA(), true);
    std::string asked;
    copier.OnConfirm = [&](const std::string& aQuestion) {
        asked = aQuestion;
        return true;
    };
    copier.AddTable("NO_SUCH_TABLE");
    copier.AddTable("P_THREE");
    std::unique_ptr<TcmDatabase> memDB(copier.CreateStructure());
    EXPECT_EQ(memDB->TableIdentifiers(), (std::vector<std::string>{"P_THREE"}));
    EXPECT_NE(asked.find("(NO_SUCH_TABLE)\r\nIgnore the exception and continue?"), std::string::npos)
        << asked;
}

// The mapping unit binds a variable to every table, column and index of the
// mapping it belongs to; a compiler directive encloses a definition's entries.
TEST_F(CopierTest, MappingUnitNamesEveryTableColumnAndIndex) {
    TcInterBaseToMemDB copier(TA(), false);
    // Keeps the generated text in the copier's line lists, where the checks below read it, instead
    // of in files.
    copier.fMappingToFile = false;
    copier.fCreateSystemMapping = true;
    copier.fSystemMappingFile = "SystemMap";
    copier.fSystemMappingRoutine = "MapSystem";
    copier.fCreateAppMapping = true;
    copier.fAppMappingRoutine = "MapApp";
    // The second argument is the directive that encloses the entries of this table.
    copier.AddTable("P_THREE", "WITH_THREE");
    // These settings apply to the definitions added after them, so their place between the calls
    // matters: P_THREE is already in the system mapping, Q_OTHER goes to the application mapping,
    // and P_TWO is in neither.
    copier.fApplicationSpecific = true;
    copier.AddTable("Q_OTHER");
    copier.fIncludeDatasetsInMappingFile = false;
    copier.AddTable("P_TWO");
    std::unique_ptr<TcmDatabase> memDB(copier.CreateStructure());
    // Joins the lines with newlines, so that one search can cover several consecutive lines.
    auto text = [](const std::vector<std::string>& aLines) {
        std::string all;
        for (const std::string& line : aLines)
            all += line + "\n";
        return all;
    };
    const std::string system = text(copier.fSystemMapping_Interface);
    EXPECT_NE(system.find("void MapSystem(const vor::TcmDatabase& aMemDB);"), std::string::npos) << system;
    // The variables start at -1, meaning not bound yet. The primary key was declared without a
    // name, so its index variable is named after the column ID.
    EXPECT_NE(
        system.find("#ifdef WITH_THREE\ninline int32_t tblP_THREE = -1;\ninline int32_t fldP_THREE_ID = -1;\n"
                    "inline int32_t idxP_THREE_ID = -1;\n#endif"),
        std::string::npos)
        << system;
    EXPECT_EQ(system.find("Q_OTHER"), std::string::npos);
    const std::string application =
        text(copier.fAppMapping_Interface) + text(copier.fAppMapping_Implementation);
    EXPECT_NE(application.find("inline int32_t tblQ_OTHER = -1;"), std::string::npos) << application;
    EXPECT_EQ(application.find("P_TWO"), std::string::npos); // left out of the mapping
    const std::string body = text(copier.fSystemMapping_Implementation);
    EXPECT_NE(body.find("inline void MapSystem(const vor::TcmDatabase& aMemDB) {"), std::string::npos)
        << body;
    // The error raised by the generated code names the mapping file set above as its source.
    EXPECT_NE(body.find("vor::RaiseInternalError(\"SystemMap.IndexByIdentifier\", text);"), std::string::npos)
        << body;
}

TEST_F(CopierTest, TranslationsAndTheDictionaryNameTablesAndColumns) {
    TempFolder scripts("vor-dictionary");
    // The script is read for its spelling of names: P_THREE and ID in the database become P_Three
    // and Id in the memory database.
    SaveStringAsUTF8("CREATE TABLE P_Three (Id INTEGER);\n", scripts.File("model.sql"), false);
    TcInterBaseToMemDB copier(TA(), false);
    copier.AddDictionaryFolder(scripts.Path());
    // The translation is given in lower case and still applies to P_TWO, replacing the name
    // entirely.
    copier.AddTranslation("p_two", "Second");
    copier.AddTable("P_THREE");
    copier.AddTable("P_TWO");
    std::unique_ptr<TcmDatabase> memDB(copier.CreateStructure());
    EXPECT_EQ(memDB->TableIdentifiers(), (std::vector<std::string>{"P_Three", "Second"}));
    EXPECT_EQ(memDB->Tables(0)->Columns(0)->Identifier, "Id");
}

TEST_F(CopierTest, ForeignKeysBecomeRelations) {
    TcInterBaseToMemDB copier(TA(), false);
    copier.fCreateForeignKeys = true;
    // The prefix brings in both child and parent; the relation needs both tables in the memory
    // database.
    copier.AddTablePrefix("F_");
    std::unique_ptr<TcmDatabase> memDB(copier.CreateStructure());
    ASSERT_EQ(memDB->NrRelations(), 1);
    const TcmTableRelation& relation = *memDB->Relations(0);
    EXPECT_EQ(relation.Identifier(), "FK1_F_CHILD");
    EXPECT_EQ(memDB->Tables(relation.FromTableNr())->Identifier(), "F_CHILD");
    TcmTable& parent = *memDB->Tables(relation.ToTableNr());
    EXPECT_EQ(parent.Identifier(), "F_PARENT");
    // The relation points to the parent's index as well as to its table, here that of the
    // referenced primary key.
    EXPECT_EQ(parent.Indexes(relation.ToIndexNr())->Identifier(), "PK_F_PARENT");
    ASSERT_EQ(relation.NrLinkedColumns(), 1);
    // PARENT is the second column of F_CHILD, so its number counted from zero is 1.
    EXPECT_EQ(relation.FromColumnNr(0), 1);
    EXPECT_EQ(relation.ToColumnNr(0), 1); // ID is the parent's second column
}

TEST(SQLHasOrderBy, FindsOnlyTheOuterOrderBy) {
    EXPECT_TRUE(SQLHasOrderBy("select a from t order by a"));
    // Any white space may separate the two words, a line break included.
    EXPECT_TRUE(SQLHasOrderBy("select a from t ORDER\n BY 1"));
    // An ORDER BY within parentheses belongs to the subquery and does not count; the same goes for
    // the words inside a string literal or a comment.
    EXPECT_FALSE(SQLHasOrderBy("select (select first 1 a from u order by a) from t"));
    EXPECT_FALSE(SQLHasOrderBy("select 'order by' from t"));
    EXPECT_FALSE(SQLHasOrderBy("select a from t -- order by a"));
}

} // namespace
} // namespace vor
