// The catalogue update and the metadata derivation on a real embedded
// database: delta states and change comments, names, lookup tables and
// their "SYS_" lookups.
#include <filesystem>
#include <fstream>

#include "transform/metadata_sync.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// These are plain string functions, so no database is needed. The null arguments stand for no
// dictionary and no synonyms.
TEST(DeriveNameTest, IdentifiersBecomeNames) {
    struct TCase {
        const char* Identifier;
        bool Prefixes;
        const char* Name;
    };
    // Words split at underscores and at a change of case, and a run of capitals stays one word, so
    // "XMLFile" gives "Xml file". With Prefixes on, "ORV$" is dropped while another prefix such as
    // "ABC$" moves into parentheses. With Prefixes off, the prefix is treated as an ordinary word.
    const TCase cases[] = {
        {"CUSTOMER_ORDER_NR", false, "Customer order nr"},
        {"CustomerOrder", false, "Customer order"},
        {"XMLFile", false, "Xml file"},
        {"ORV$TABLE_NAME", true, "Table name"},
        {"ABC$CODE", true, "(abc) code"},
        {"ABC$CODE", false, "Abc code"},
    };
    for (const TCase& each : cases)
        EXPECT_EQ(DeriveName(each.Identifier, nullptr, nullptr, each.Prefixes, nullptr), each.Name)
            << each.Identifier;
    // DeriveName gives the plain words first. QuestionName then takes the leading "Is" away,
    // capitalises what is left and adds the question mark.
    EXPECT_EQ(QuestionName(DeriveName("IS_ACTIVE", nullptr, nullptr, true, nullptr)), "Active?");
    EXPECT_EQ(QuestionName(DeriveName("ISLAND", nullptr, nullptr, true, nullptr)), "Land?");
    // the dictionary's spelling keeps its capitals, its words are still split
    TcDictionary dictionary;
    dictionary.AddWord("CustomerID", true);
    EXPECT_EQ(DeriveName("CUSTOMERID", &dictionary, nullptr, false, nullptr), "Customer ID");
    const TWordPairs synonyms = {{"NR", "Number"}};
    // Only the word with a synonym is replaced. ORDER keeps its capitals here, unlike in the calls
    // without a synonym list.
    EXPECT_EQ(DeriveName("ORDER_NR", nullptr, &synonyms, false, nullptr), "ORDER Number");
    EXPECT_TRUE(IsSystemColumn("DateTime_Insertion", false));
    // The second argument decides whether ID counts as a system column, while DateTime_Insertion
    // counts even without it.
    EXPECT_TRUE(IsSystemColumn("ID", true));
    EXPECT_FALSE(IsSystemColumn("ID", false));
}

// Every step opens its own connection and ends its work before the next one starts, so a script,
// an update and a check follow each other as separate sessions would.
class MetadataSyncTest : public TransformFixture {
protected:
    // The script engine has a connection of its own, so each script must carry its own COMMIT
    // before the engine disconnects.
    void Script(const std::string& aText) {
        auto engine = ConnectScriptEngine(Database->Path(), false);
        RunScript(*engine, aText, "setup");
        engine->Disconnect();
    }
    //! Runs the catalogue update (the whole database or one table) and commits it.
    void Update(const std::string& aTable = {}) {
        auto db = Database->Connect();
        TcUpdateMetaData update(db->Transaction(), aTable, 33);
        // The number of steps is asked before Execute, so it has to be known as soon as the object
        // is built.
        EXPECT_GT(update.NrSteps(), 0);
        update.Execute();
        // The connection closes when this method returns, so the changes must be committed here to
        // be there for the next step.
        db->Transaction().Commit();
    }
    // Only the first row counts. "(none)" tells a missing row apart from a row whose value is
    // empty.
    std::string State(const std::string& aSQL) {
        const std::vector<std::string> rows = Rows(aSQL);
        return rows.empty() ? "(none)" : rows.front();
    }
};

TEST_F(MetadataSyncTest, CatalogueUpdateMarksDeltaStates) {
    // M_TWO refers to M_ONE, so M_ONE is created first. The position of NOTE, third after ID and
    // CODE, matters later when it is moved.
    Script("CREATE DOMAIN M_CODE AS VARCHAR(10) CHECK (VALUE > '');\n"
           "CREATE TABLE M_ONE (ID INTEGER NOT NULL, CODE M_CODE, NOTE VARCHAR(20), CONSTRAINT PK_M_ONE "
           "PRIMARY KEY "
           "(ID));\n"
           "CREATE TABLE M_TWO (ID INTEGER NOT NULL, ONE_ID INTEGER, CONSTRAINT PK_M_TWO PRIMARY KEY (ID), "
           "CONSTRAINT "
           "FK_M_TWO FOREIGN KEY (ONE_ID) REFERENCES M_ONE (ID));\n"
           "COMMIT;\n");
    Update();
    // In SQL, joining text with NULL gives NULL, so without COALESCE a row without a comment would
    // lose its state as well. With it, such a row reads "N|" or "U|".
    const char* const domain = "SELECT DeltaState || '|' || COALESCE(DeltaComment, '') FROM Orv$Domain WHERE "
                               "Identifier = 'M_CODE'";
    const char* const table = "SELECT DeltaState FROM Orv$Table WHERE Identifier = 'M_ONE'";
    const char* const column =
        "SELECT C.DeltaState || '|' || COALESCE(C.DeltaComment, '') FROM Orv$Column C JOIN "
        "Orv$Table T ON T.ID = C.Orv$Table WHERE T.Identifier = 'M_ONE' AND C.Identifier = "
        "'NOTE'";
    const char* const key = "SELECT DeltaState FROM Orv$ForeignKey WHERE Identifier = 'FK_M_TWO'";
    const char* const index = "SELECT DeltaState FROM Orv$Index WHERE Identifier = 'PK_M_ONE'";
    EXPECT_EQ(State(domain), "N|");
    EXPECT_EQ(State(table), "N");
    EXPECT_EQ(State(column), "N|");
    EXPECT_EQ(State(key), "N");
    Update();
    // found and equal; a whole-database run makes indexes and foreign keys anew
    EXPECT_EQ(State(domain), "U|");
    EXPECT_EQ(State(table), "U");
    EXPECT_EQ(State(column), "U|");
    EXPECT_EQ(State(key), "N");
    EXPECT_EQ(State(index), "N");

    // Three changes are made at once: the check of the domain, the position of NOTE, and the
    // removal of M_TWO. The run for M_ONE alone must report the first two and not touch the third.
    Script("ALTER DOMAIN M_CODE DROP CONSTRAINT;\nALTER DOMAIN M_CODE ADD CHECK (VALUE >= 'A');\n"
           "ALTER TABLE M_ONE ALTER NOTE POSITION 1;\nDROP TABLE M_TWO;\nCOMMIT;\n");
    Update("M_ONE");
    struct TCase {
        const char* Query;
        const char* Expected;
    };
    // NOTE moved from 3 to 1, which its comment records. The domain is compared too, although only
    // a table was named. The index now reads "U" and not "N", because a run for one table finds
    // the existing index instead of making it anew.
    const TCase cases[] = {
        {domain, "C|Validation rule changed from:\r\n   CHECK (VALUE > '')\r\nto\r\n   CHECK (VALUE >= 'A')"},
        {table, "U"},
        {column, "C|SeqNr changed from 3 to 1"},
        {index, "U"},
        // one-table mode leaves the other table alone
        {"SELECT DeltaState FROM Orv$Table WHERE Identifier = 'M_TWO'", "U"},
    };
    for (const TCase& each : cases)
        EXPECT_EQ(State(each.Query), each.Expected) << each.Query;
    // Only a run over the whole database notices that M_TWO is gone.
    Update();
    // the dropped table goes with its columns and key
    EXPECT_EQ(State("SELECT COUNT(*) FROM Orv$Table WHERE Identifier = 'M_TWO'"), "0");
    // This counts columns whose table row no longer exists, so columns left behind by the removed
    // table would show up here.
    EXPECT_EQ(
        State("SELECT COUNT(*) FROM Orv$Column C WHERE NOT EXISTS (SELECT 1 FROM Orv$Table T WHERE T.ID = "
              "C.Orv$Table)"),
        "0");
    // The key's row itself must be gone, not merely marked with another state.
    EXPECT_EQ(State(key), "(none)");
    // The stored check equals the catalogue again, so the state returns to "U" and the earlier
    // change comment is cleared.
    EXPECT_EQ(State(domain), "U|");
}

// M_COUNTRY has a text key and a unique name, and M_PERSON a numeric key and a unique pair that
// starts with the country. The lookup of a person therefore has to go through that of the country.
TEST_F(MetadataSyncTest, DerivationNamesTablesAndMakesLookups) {
    Script("CREATE TABLE M_COUNTRY (CODE VARCHAR(3) NOT NULL, NAAM VARCHAR(40) NOT NULL, CONSTRAINT "
           "PK_M_COUNTRY "
           "PRIMARY KEY (CODE), CONSTRAINT UC_M_COUNTRY UNIQUE (NAAM));\n"
           "CREATE TABLE M_PERSON (ID INTEGER NOT NULL, COUNTRY VARCHAR(3), NR INTEGER NOT NULL, IS_ACTIVE "
           "CHAR(1), "
           "CONSTRAINT PK_M_PERSON PRIMARY KEY (ID), CONSTRAINT FK_M_PERSON FOREIGN KEY (COUNTRY) REFERENCES "
           "M_COUNTRY "
           "(CODE), CONSTRAINT UC_M_PERSON UNIQUE (COUNTRY, NR));\n"
           "CREATE GENERATOR GM_PERSON;\nCOMMIT;\n");
    // The derivation works on the model rows, so the catalogue update has to bring in the new
    // tables first.
    Update();
    const std::string folder = Database->Folder() + "/scripts";
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its folder is handed to the derivation.
    std::ofstream(folder + "/words.sql") << "CREATE TABLE XMLFile (ID INTEGER);\n";
    {
        auto db = Database->Connect();
        TcDeriveMetaData derive(db->Transaction(), {folder}, "EN");
        derive.Execute();
        db->Transaction().Commit();
    }
    EXPECT_EQ(Rows("SELECT Name, FullTableScanAllowed, Orv$Language FROM Orv$Table WHERE Identifier IN "
                   "('M_COUNTRY', "
                   "'M_PERSON') ORDER BY Identifier"),
              (std::vector<std::string>{"M country|Y|EN", "M person|N|EN"}));
    EXPECT_EQ(
        Rows("SELECT Identifier, Orv$CachedQueryType, AddAllowed FROM Orv$CachedQuery WHERE Identifier IN "
             "('SYS_M_COUNTRY', 'SYS_M_PERSON') ORDER BY Identifier"),
        (std::vector<std::string>{"SYS_M_COUNTRY|C|N", "SYS_M_PERSON|L|Y"}));
    // the person's lookup shows the country's alternate key and the number, joined by a dot
    const std::vector<std::string> sql =
        Rows("SELECT SQL FROM Orv$CachedQuery WHERE Identifier = 'SYS_M_PERSON'");
    // The checks below read sql[0], so the test must stop here if the row is missing.
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_NE(sql[0].find("B.NAAM || '.' || A.NR"), std::string::npos) << sql[0];
    // A stands for the person and B for the country. The unique pair (COUNTRY, NR) is shown with
    // COUNTRY replaced by the country's own unique NAAM, which needs this join over the foreign
    // key.
    EXPECT_NE(sql[0].find("JOIN M_COUNTRY B ON B.CODE=A.COUNTRY"), std::string::npos) << sql[0];
    // ID is the only column marked for the generator, and GM_PERSON was created for that table in
    // the setup. IS_ACTIVE becomes a question, as in the name tests above.
    EXPECT_EQ(Rows("SELECT C.Name, C.CalculatedInBackground, C.UseGenerator, C.SuppressLookup FROM "
                   "Orv$Column C JOIN "
                   "Orv$Table T ON T.ID = C.Orv$Table WHERE T.Identifier = 'M_PERSON' ORDER BY C.SeqNr"),
              (std::vector<std::string>{"ID|Y|Y|Y", "Country|N|N|N", "Nr|N|N|N", "Active?|N|N|N"}));
    // the key domain of the country points to its lookup
    EXPECT_EQ(
        Rows("SELECT CQ.Identifier FROM Orv$Column C JOIN Orv$Table T ON T.ID = C.Orv$Table JOIN Orv$Domain "
             "D ON "
             "D.ID = C.Orv$Domain JOIN Orv$CachedQuery CQ ON CQ.ID = D.Orv$CachedQuery WHERE T.Identifier = "
             "'M_COUNTRY' AND C.Identifier = 'CODE'"),
        std::vector<std::string>{"SYS_M_COUNTRY"});
}

} // namespace
} // namespace vor::test
