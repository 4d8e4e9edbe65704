// The dictionary builder learns spellings from SQL files into case rules;
// the rule-query marker is placed by probing a real database.
#include <filesystem>
#include <fstream>

#include "transform/name_generation.hpp"
#include "transform/text_builders.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

class DictionaryTest : public TransformFixture {};

// CustomerID and CustomerId each occur three times over the two files, and the tie goes to
// CustomerID, which a.sql has first. Words behind -- and in a comment in the middle of a line are
// counted; words behind //, between DICT OFF and DICT ON, and in a block comment that opens a line
// are not.
TEST_F(DictionaryTest, LearnsTheMostFrequentSpellingFirstMetAmongEquals) {
    const std::string folder = Database->Folder() + "/scripts";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is closed and complete at the end of the statement,
    // before the scan reads it.
    std::ofstream(folder + "/a.sql") << "SELECT CustomerID FROM Orders; -- OrderLine counted\n"
                                        "CustomerId CustomerID // LineItem skipped\n"
                                        "// DICT OFF\nSkippedWord\n// DICT ON\n"
                                        "/* BlockWord\n still */\n"
                                        "x /* MidLine */ CustomerId\n";
    std::ofstream(folder + "/b.SQL") << "CustomerId CustomerID\n";
    std::ofstream(folder + "/ignored.txt") << "Ignored\n";
    // An existing rule must survive a scan without clearing: the script spells the word Orders,
    // yet ORDERS=ORDERS is expected below.
    Exec({"INSERT INTO Orv$NameGenerationRule (ID, Type_, OldText, NewText) VALUES (9001, 'CAS', 'ORDERS', "
          "'ORDERS')"});
    {
        auto db = Database->Connect();
        TcDictionaryBuilder builder(db->Transaction());
        builder.ScanFolder(folder, false);
        // The lookup ignores case: the lower-case word finds the spelling chosen for CUSTOMERID.
        EXPECT_EQ(builder.ChosenSpelling("customerid"), "CustomerID");
        db->Transaction().Commit();
    }
    const std::vector<std::string> rules = Rows(
        "SELECT OldText || '=' || NewText FROM Orv$NameGenerationRule WHERE Type_ = 'CAS' ORDER BY OldText");
    EXPECT_EQ(rules, (std::vector<std::string>{"COUNTED=counted", "CUSTOMERID=CustomerID", "FROM=FROM",
                                               "MIDLINE=MidLine", "ORDERLINE=OrderLine", "ORDERS=ORDERS",
                                               "SELECT=SELECT", "X=x"}));
    {
        auto db = Database->Connect();
        TcDictionaryBuilder builder(db->Transaction());
        // With true as second argument the existing CAS rules are removed first. The folder does
        // not exist, which is no error, so the count drops to zero.
        builder.ScanFolder(folder + "/none", true); // cleared, nothing learned
        db->Transaction().Commit();
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$NameGenerationRule WHERE Type_ = 'CAS'"),
              std::vector<std::string>{"0"});
}

TEST_F(DictionaryTest, RuleQueryMarker) {
    auto db = Database->Connect();
    // The marker follows AND when the statement has a WHERE and a new WHERE when it has none, and
    // it stands before a GROUP BY. The comparison is exact, down to the trailing blank and the two
    // blanks before the WHERE of the grouped query.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT ID FROM Orv$Table", "SELECT ID FROM Orv$Table WHERE <<WHERE>> "},
        {"SELECT ID FROM Orv$Table WHERE ID > 0", "SELECT ID FROM Orv$Table WHERE ID > 0 AND <<WHERE>> "},
        {"SELECT Name, COUNT(*) FROM Orv$Table GROUP BY Name",
         "SELECT Name, COUNT(*) FROM Orv$Table  WHERE <<WHERE>> GROUP BY Name"},
        // the marker of a join without WHERE stands behind its ON clause, as a WHERE of its own
        {"SELECT T.ID FROM Orv$Table T JOIN Orv$Column C ON C.Orv$Table = T.ID",
         "SELECT T.ID FROM Orv$Table T JOIN Orv$Column C ON C.Orv$Table = T.ID WHERE <<WHERE>> "},
        {"SELECT T.ID FROM Orv$Table T JOIN Orv$Column C ON C.Orv$Table = T.ID WHERE T.ID > 0",
         "SELECT T.ID FROM Orv$Table T JOIN Orv$Column C ON C.Orv$Table = T.ID WHERE T.ID > 0 AND "
         "<<WHERE>> "},
        {"UPDATE Orv$Table SET Name = Name", "UPDATE Orv$Table SET Name = Name WHERE <<WHERE>> "},
        {"UPDATE Orv$Table SET Name = Name WHERE ID = 1",
         "UPDATE Orv$Table SET Name = Name WHERE ID = 1 AND <<WHERE>> "},
    };
    for (const auto& [sql, marked] : cases)
        EXPECT_EQ(DeriveRuleSQL(sql, *db), marked) << sql;
    db->Transaction().Commit();
    // The table is still empty after the probes, the UPDATE statements among them.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Table"), std::vector<std::string>{"0"});
}

} // namespace
} // namespace vor::test
