// The outside model repository: its codes and conversions, the modules with
// their colours, and deleting elements with their dependants on a real
// embedded database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv/drv_repository.hpp"
#include "drv_fixture.hpp"

namespace vor::test {
namespace {

using namespace vor::drv;

TEST(DRVCodes, ElementKindsRuleKindsAndFlags) {
    const std::vector<std::pair<const char*, const char*>> kinds{
        {"L", "Laag"},           {"D", "Domein"},      {"S", "Schema"},      {"BT", "Basistype"},
        {"AT", "Attribuuttype"}, {"OT", "Objecttype"}, {"A", "Attribuut"},   {"G", "Groep"},
        {"C", "Collectie"},      {"R", "Regel"},       {"M", "Melding"},     {"W", "Waarderegel waarde"},
        {"T", "Tuple"},          {"UC", "UseCase"},    {"Q", "Requirement"}, {"BS", "Berichtsjabloon"}};
    for (const auto& [code, name] : kinds)
        EXPECT_EQ(ElementSoortName(code), name) << code;
    // Codes are compared with case, and an unknown or empty code gives a text that names it
    // instead of an error.
    EXPECT_EQ(ElementSoortName("ot"), "Onbekende soort. (Code = ot)");
    EXPECT_EQ(ElementSoortName(""), "Onbekende soort. (Code = )");

    EXPECT_TRUE(IsInCommaList("OT", "AT,OT,G"));
    EXPECT_TRUE(IsInCommaList("G", "AT,OT,G"));
    EXPECT_FALSE(IsInCommaList("A", "AT,OT,G"));  // whole items only
    EXPECT_FALSE(IsInCommaList("ot", "AT,OT,G")); // case counts
    EXPECT_FALSE(IsInCommaList("", "AT,OT"));
    // Two commas in a row hold an empty item, which an empty search text matches.
    EXPECT_TRUE(IsInCommaList("", "AT,,OT"));

    EXPECT_EQ(JNToYN("J"), "Y");
    // Anything but a capital "J" counts as no, and the mandatory flag treats empty text the same
    // way.
    EXPECT_EQ(JNToYN("j"), "N");
    EXPECT_EQ(JNToYN("N"), "N");
    EXPECT_EQ(VerplichtToORW("J"), "R");
    EXPECT_EQ(VerplichtToORW(""), "O");
    EXPECT_EQ(DRVTypeToVorlaneType("OT"), "C");
    EXPECT_EQ(DRVTypeToVorlaneType("AT"), "S");
    // "A" is a valid element kind but cannot be the type of an attribute, so the conversion raises
    // an error and does not fall back to a default.
    EXPECT_EQ(ErrorOf([] { DRVTypeToVorlaneType("A"); }),
              "Internal error. Location: DRVTypeToVorlaneType. Message: Unknown type.");

    const std::vector<std::pair<const char*, cdclassex::TcdRuleType>> rules{
        {"ID", cdclassex::ctIdentification}, {"UC", cdclassex::ctUnicity},
        {"LI", cdclassex::ctLogicalID},      {"IX", cdclassex::ctIndex},
        {"AU", cdclassex::ctAnsiUnicity},    {"IU", cdclassex::ctIndexUpper}};
    // Both functions must know the same codes: the reader needs a rule kind for a rule that passes
    // as a diagram rule.
    for (const auto& [code, type] : rules) {
        EXPECT_EQ(StrToConstaintType(code), type) << code;
        EXPECT_TRUE(IsDiagramRuleCode(code));
    }
    EXPECT_FALSE(IsDiagramRuleCode("TO"));
    EXPECT_EQ(ErrorOf([] { StrToConstaintType("id"); }),
              "Internal error. Location: StrToConstaintType. Message: Unknown rule type.");
}

TEST(DRVCodes, ColoursAreReadAsBlueGreenRed) {
    // The text holds red, green, blue and the number has red in its lowest byte, so 11, 22, 33
    // becomes 0x00332211. Text that does not have this form gives white, not an error.
    EXPECT_EQ(ColorFromKleur("$112233"), 0x00332211u);
    EXPECT_EQ(ColorFromKleur("$FF0000"), 0x000000FFu); // pure red
    EXPECT_EQ(ColorFromKleur("112233"), kWhite);       // six characters
    EXPECT_EQ(ColorFromKleur("$1122334"), kWhite);     // eight
    EXPECT_EQ(ColorFromKleur("#112233"), kWhite);      // a marker that is no hexadecimal prefix
    EXPECT_EQ(ColorFromKleur("$11223G"), kWhite);      // not a hexadecimal digit
    EXPECT_EQ(ColorFromKleur(""), kWhite);
}

TEST_F(DRVRepositoryTest, ModulesComeInIdOrderWithTheirColoursAndTheHistoryColumnIsDetected) {
    // Schemas 2 and 3 of the fixture are the modules. Kern points to colour 1; Extra has no colour
    // and falls back to white.
    const std::vector<TDRVModule> modules = ReadModules(*CT);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].ID, 2);
    EXPECT_EQ(modules[0].Name, "Kern");
    EXPECT_EQ(modules[0].Color, 0x00332211u);
    EXPECT_EQ(modules[1].Name, "Extra");
    EXPECT_EQ(modules[1].Color, kWhite); // no colour row

    EXPECT_TRUE(HasHistoriePatroonField(*CT));
    // The view goes before the column is dropped from its table, and the changes are committed
    // before the next step, so that the check afterwards sees the new structure.
    DB->ExecSQL("DROP VIEW Groep");
    DB->Transaction().Commit(true);
    DB->ExecSQL("ALTER TABLE Element DROP Historie_patroon");
    DB->Transaction().Commit(true);
    EXPECT_FALSE(HasHistoriePatroonField(*CT));
}

TEST_F(DRVRepositoryTest, DeletingAnAttributeTakesItsRowsAndRenumbersOnlyTheSiblingsThatMove) {
    // The trigger logs the ID of an element row each time it is updated, so the test can tell
    // which rows were written and how often. The table is committed first because the trigger's
    // body names it.
    DB->ExecSQL("CREATE TABLE Written (ID INTEGER)");
    DB->Transaction().Commit(true);
    DB->ExecSQL("CREATE TRIGGER Element_Written FOR Element AFTER UPDATE AS BEGIN "
                "INSERT INTO Written (ID) VALUES (NEW.ID); END");
    DB->Transaction().Commit(true);

    // Deleting goes by ID, not by SyncID: 21 is attribute Naam.
    EXPECT_EQ(DeleteElement(*CT, 21), TDeleteResult::Deleted);
    EXPECT_EQ(Presenter.Asked, (std::vector<std::string>{"Attribuut: Naam verwijderen?"}));
    EXPECT_TRUE(Presenter.Shown.empty());
    // The three siblings move up by one, from 2, 3, 4 to 1, 2, 3, across the border of group 30,
    // to which 23 belongs.
    EXPECT_EQ(Rows("SELECT ID, Volgnummer FROM Attribuut ORDER BY Volgnummer"),
              (std::vector<std::string>{"22|1", "23|2", "25|3"}));
    // One entry for each sibling: no row is written twice, and neither the object type nor its
    // groups are touched.
    EXPECT_EQ(Rows("SELECT ID FROM Written ORDER BY ID"), (std::vector<std::string>{"22", "23", "25"}));
    // The fixture gives attribute 21 one row in each of these tables. The link between rule 50 and
    // the attribute goes, but not the rule itself.
    for (const char* sql : {"SELECT COUNT(*) FROM Tekst", "SELECT COUNT(*) FROM Controle",
                            "SELECT COUNT(*) FROM Trace", "SELECT COUNT(*) FROM Regelattribuut"})
        EXPECT_EQ(Rows(sql), std::vector<std::string>{"0"}) << sql;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Element WHERE ID = 50"),
              std::vector<std::string>{"1"}); // the rule stays
}

TEST_F(DRVRepositoryTest, DeletingAGroupTakesItsAttributesAndRenumbersTheGroupsByTheirOrder) {
    EXPECT_EQ(DeleteElement(*CT, 30), TDeleteResult::Deleted);
    EXPECT_EQ(Presenter.Asked, (std::vector<std::string>{"Groep: Adresgegevens verwijderen?",
                                                         "Attribuut: Straat verwijderen?"}));
    // Groups are ordered by VolgnummerG, so 2 and 5 become 1 and 2. Their Volgnummer keeps its old
    // values 2 and 3.
    EXPECT_EQ(Rows("SELECT ID, Volgnummer, VolgnummerG FROM Element WHERE Soort = 'G' ORDER BY ID"),
              (std::vector<std::string>{"31|2|1", "32|3|2"}));
    // the attributes left are renumbered with the one that went with the group
    EXPECT_EQ(Rows("SELECT ID, Volgnummer FROM Attribuut ORDER BY ID"),
              (std::vector<std::string>{"21|1", "22|2", "25|3"}));
}

TEST_F(DRVRepositoryTest, AnElementStillInUseIsKeptWithEveryMessageInOrder) {
    // Attributes 21 and 23 both use type 10, yet the message comes once.
    EXPECT_EQ(DeleteElement(*CT, 10), TDeleteResult::Refused);
    EXPECT_EQ(Presenter.Shown,
              (std::vector<std::string>{"Verwijderen onmogelijk. Attribuuttype komt nog voor als type."}));

    Presenter.Shown.clear();
    // Together with the object types 20 and 40 in schema 2, these two rows give three separate
    // reasons to refuse. The checks go on after the first hit, so the user sees all of them at
    // once.
    DB->ExecSQL("UPDATE Element SET Kern_Schema = 2 WHERE ID = 1");
    DB->ExecSQL("INSERT INTO Bron (ID, Objecttype) VALUES (1, 2)");
    EXPECT_EQ(DeleteElement(*CT, 2), TDeleteResult::Refused);
    EXPECT_EQ(Presenter.Shown,
              (std::vector<std::string>{
                  "Verwijderen onmogelijk. Schema is het kern schema van het domein.",
                  "Verwijderen onmogelijk. Het schema bevat nog elementen.",
                  "Verwijderen onmogelijk. Objecttype komt nog voor in de schermdefinities."}));

    Presenter.Shown.clear();
    EXPECT_EQ(DeleteElement(*CT, 1), TDeleteResult::Refused);
    EXPECT_EQ(Presenter.Shown,
              (std::vector<std::string>{"Verwijderen onmogelijk. De laag bevat nog elementen."}));
    // A refusal leaves the element itself in place, in all three cases.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Element WHERE ID IN (1, 2, 10)"), std::vector<std::string>{"3"});
}

TEST_F(DRVRepositoryTest, DeletingAnObjectTypeTakesEverythingBelowIt) {
    EXPECT_EQ(DeleteElement(*CT, 20), TDeleteResult::Deleted);
    EXPECT_EQ(Presenter.Asked.front(), "Objecttype: Persoon verwijderen?");
    // Straat can be reached through the object type and through group 30, but must be asked about
    // and deleted once.
    EXPECT_EQ(Presenter.Asked.size(), 9u); // the type, 4 attributes, 3 groups, 1 rule, each once
    EXPECT_TRUE(Presenter.Shown.empty());
    // What remains is the layer, the two schemas, the attribute type and the other object type,
    // none of which lies below Persoon.
    EXPECT_EQ(Rows("SELECT ID FROM Element ORDER BY ID"),
              (std::vector<std::string>{"1", "2", "3", "10", "40"}));
    // This row is tied to the type by SyncID 1020 and not by ID 20, unlike the rows of the other
    // tables.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Objecttype_Statistiek"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Tekst"), std::vector<std::string>{"0"});
}

TEST_F(DRVRepositoryTest, ANoOrARefusalBelowEndsTheWholeCascadeAndLeavesNoOrphan) {
    // "no" at the second attribute: the first stays deleted, the rest and the type stay
    Presenter.Answer = [](const std::string& aQuestion) {
        return aQuestion != "Attribuut: Geboortedatum verwijderen?";
    };
    // A "no" is told apart from a refusal: nothing blocks the deletion, the user stopped it. No
    // further question follows.
    EXPECT_EQ(DeleteElement(*CT, 20), TDeleteResult::Cancelled);
    EXPECT_EQ(Presenter.Asked.back(), "Attribuut: Geboortedatum verwijderen?");
    // Attribute 21 is missing from the list because the cascade does not undo what it has done;
    // that is left to the caller's transaction.
    EXPECT_EQ(Rows("SELECT ID FROM Element WHERE Ouder = 20 OR ID = 20 ORDER BY ID"),
              (std::vector<std::string>{"20", "22", "23", "25", "30", "31", "32", "50"}));

    // an attribute still on a screen keeps the object type with everything left below it
    DB->Transaction().Rollback(true);
    // Without an answer function the questions count as answered with yes, so the cascade runs on
    // until the screen field stops it.
    Presenter.Answer = nullptr;
    DB->ExecSQL("INSERT INTO Frameveld (ID, Attribuut) VALUES (1, 25)");
    EXPECT_EQ(DeleteElement(*CT, 20), TDeleteResult::Refused);
    EXPECT_EQ(Presenter.Shown,
              (std::vector<std::string>{
                  "Verwijderen onmogelijk. Attribuut komt nog voor in de schermdefinities."}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Element WHERE ID IN (20, 25)"), std::vector<std::string>{"2"});
    // Counts elements whose parent no longer exists. The cascade must delete from the bottom up
    // and stop at a refusal, or attribute 25 would be left without its object type.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Element E WHERE E.Ouder IS NOT NULL AND NOT EXISTS "
                   "(SELECT 1 FROM Element P WHERE P.ID = E.Ouder)"),
              std::vector<std::string>{"0"});
}

TEST_F(DRVRepositoryTest, RenumberingWritesOnlyWhatDiffers) {
    // Positions 10, 20, 30, 40 keep their order and must come back as 1 to 4.
    DB->ExecSQL("UPDATE Element SET Volgnummer = 10 * Volgnummer WHERE Soort = 'A'");
    RenumberElements(*CT, 20, "A");
    EXPECT_EQ(Rows("SELECT ID, Volgnummer FROM Attribuut ORDER BY ID"),
              (std::vector<std::string>{"21|1", "22|2", "23|3", "25|4"}));
    // Kind "G" is numbered in VolgnummerG instead of Volgnummer: 1, 2, 5 becomes 1, 2, 3.
    RenumberElements(*CT, 20, "G");
    EXPECT_EQ(Rows("SELECT ID, VolgnummerG FROM Element WHERE Soort = 'G' ORDER BY ID"),
              (std::vector<std::string>{"30|1", "31|2", "32|3"}));
    RenumberElements(*CT, 20, "O'T"); // a kind with a quote matches nothing and breaks no statement
}

} // namespace
} // namespace vor::test
