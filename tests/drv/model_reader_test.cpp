// Reading the outside model repository as the second-generation class
// diagram shows it, on the repository fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv/drv_model_reader.hpp"
#include "drv_fixture.hpp"

namespace vor::test {
namespace {

using namespace vor::drv;
using namespace vor::cdclassex;

// Keeps the order of the list, so a comparison checks the sorting as well as the content.
std::vector<std::string> Entries(const std::vector<TDRVListEntry>& aEntries) {
    std::vector<std::string> texts;
    for (const TDRVListEntry& entry : aEntries)
        texts.push_back(std::to_string(entry.SyncID) + " " + entry.Name);
    return texts;
}

TEST(DRVModelReader, UsageTextAndRelativeNumbering) {
    struct TCase {
        TDRVUsage Usage;
        bool Identity;
        const char* Expected;
    };
    // A missing letter takes two spaces, not one, so the texts differ in length: "SD  X" lacks C
    // and has 5 characters, "  D    " lacks S, C and X and has 7, and with no letter at all there
    // are 8. In the fourth case the third flag alone brings the D although the second is "N".
    for (const TCase& c : std::vector<TCase>{
             {{"J", "J", "", "N", ""}, false, "SD  X"},
             {{"", "J", "", "", ""},
              true,
              "  DC  "}, // an identity group's message position needs its own flag
             {{"", "J", "", "", "J"}, true, "  DCX"},
             {{"N", "N", "J", "", ""}, false, "  D    "},
             {{"", "", "", "", ""}, false, "        "},
         })
        EXPECT_EQ(DeriveSDCX(c.Usage, c.Identity), c.Expected) << c.Expected;

    // IDs run from 1 to 7 in list order, and RelativeID starts at -1, so a rule that was passed
    // over would show up in the numbers below.
    std::vector<TDRVRule> rules;
    for (TcdRuleType type :
         {ctUnicity, ctIdentification, ctUnicity, ctLogicalID, ctIndex, ctUnicity, ctIndexUpper})
        rules.push_back({static_cast<int32_t>(rules.size() + 1), "", type, -1, {}});
    int32_t identity = -1, unicity = -1;
    DeriveRelativeIDs(rules, identity, unicity);
    std::vector<int32_t> numbers;
    for (const TDRVRule& rule : rules)
        numbers.push_back(rule.RelativeID);
    // The three unicity rules count 1, 2, 3 in list order although other kinds stand between them.
    // The logical ID gets 0, and the identification and both index kinds get 1.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 1, 2, 0, 1, 3, 1}));
    EXPECT_EQ(identity, 1);
    EXPECT_EQ(unicity, 3);
    // ctTotality is a valid enum value but has no numbering, so it must raise an error instead of
    // keeping its old number.
    rules.push_back({99, "", ctTotality, 0, {}});
    EXPECT_EQ(ErrorOf([&] { DeriveRelativeIDs(rules, identity, unicity); }),
              "Internal error. Location: TcdAttribute.DeriveRuleStr. Message: Unknown rule type.");

    // The last argument tells whether the history pattern column exists; with true the statement
    // selects it.
    EXPECT_NE(RefreshStatementSQL(TRefreshStatement::Groups, "LGM", 1, true)
                  .find("G.Historie_patroon HistoryPattern"),
              std::string::npos);
    // For "OGM" the group's name comes from Ident_DB. The search text is one unbroken piece, so
    // the order of these columns counts too.
    EXPECT_NE(RefreshStatementSQL(TRefreshStatement::Groups, "OGM", 1, false)
                  .find("G.Ident_DB Name, G.Concept, "
                        "G.Historie_vastleggen"),
              std::string::npos);
}

TEST_F(DRVRepositoryTest, LayersAndTheirListsAreFoundByName) {
    // The result is the layer's ID, not its SyncID, and 0 when no layer has the name.
    EXPECT_EQ(FindLayerID(*CT, "Logisch Model"), 1);
    EXPECT_EQ(FindLayerID(*CT, "Operationeel Model"), 0);
    EXPECT_EQ(FindLayerID(*CT, "Logisch' OR ''='"), 0); // a name, never a statement
    // Sorted by name: Adres comes before Persoon although its SyncID is higher.
    EXPECT_EQ(Entries(ReadObjectTypes(*CT, 1)), (std::vector<std::string>{"1040 Adres", "1020 Persoon"}));
    EXPECT_EQ(Entries(ReadAttributeTypes(*CT, 1)), (std::vector<std::string>{"1010 Tekst"}));
    // Layer 0 is what a failed lookup returns, so it must lead to an empty list and not to an
    // error.
    EXPECT_TRUE(ReadObjectTypes(*CT, 0).empty());
}

TEST_F(DRVRepositoryTest, AnObjectTypeIsReadWithItsGroupsAttributesAndRules) {
    // These flags give "SD  X" for Naam below.
    DB->ExecSQL("UPDATE Element SET In_Set = 'J', In_LGM = 'J', In_Code = 'N' WHERE ID = 21");
    // The new name makes group 30 an identity group, which changes the usage text of Straat, its
    // attribute. The concept flag "N" is set on the group and not on Straat, to show that it is
    // passed down.
    DB->ExecSQL("UPDATE Element SET Naam = 'IDENTITEIT', Concept = 'N' WHERE ID = 30");
    DB->ExecSQL("UPDATE Element SET In_LGM = 'J', PatroonCode = 'ADR' WHERE ID = 23");
    DB->ExecSQL("UPDATE Element SET Afleidbaar = 'J', Concept = 'N' WHERE ID = 25");
    DB->ExecSQL(Element(51, "R", "Uniek", "Ouder, Regel_Soort", "20, 'UC'"));
    DB->ExecSQL(Element(52, "R", "Anders", "Ouder, Regel_Soort", "20, 'TO'")); // not a diagram rule
    // The second attribute is inserted first, so the order 1021, 1025 expected below can come from
    // VolgNummer but not from the order of insertion.
    DB->ExecSQL("INSERT INTO Regelattribuut (Regel, Attribuut, VolgNummer) VALUES (51, 25, 2)");
    DB->ExecSQL("INSERT INTO Regelattribuut (Regel, Attribuut, VolgNummer) VALUES (51, 21, 1)");

    // The type is asked for by SyncID (1020 is element 20) within layer ID 1. Mixing up the two
    // kinds of ID would find nothing here.
    const TDRVObjectType type = ReadObjectType(*CT, "LGM", 1, 1020, true);
    ASSERT_TRUE(type.Found);
    EXPECT_EQ(type.Name, "Persoon");
    EXPECT_EQ(type.Concept, "J"); // an empty concept flag counts as a concept
    EXPECT_EQ(type.Derivable, "N");
    EXPECT_EQ(type.ModuleID, 2);
    ASSERT_EQ(type.Groups.size(), 3u);
    EXPECT_EQ(type.Groups[0].Name, "IDENTITEIT");
    EXPECT_EQ(type.Groups[0].Concept, "N");
    EXPECT_EQ(type.Groups[1].Concept, "J"); // the class's
    // the attribute without a type is not shown
    ASSERT_EQ(type.Attributes.size(), 3u);
    const TDRVAttribute& naam = type.Attributes[0];
    EXPECT_EQ(naam.Name, "Naam");
    EXPECT_EQ(naam.SDCX, "SD  X");
    EXPECT_EQ(naam.ORWIndicator, "R");
    // References are SyncIDs as well: element 10 appears as 1010, and group 30 as 1030 further
    // down. An attribute outside a group has -1.
    EXPECT_EQ(naam.RefersTo, 1010);
    EXPECT_EQ(naam.TypeName, "Tekst");
    EXPECT_EQ(naam.Type, "S");
    EXPECT_EQ(naam.GroupSyncID, -1);
    const TDRVAttribute& straat = type.Attributes[1];
    EXPECT_EQ(straat.GroupSyncID, 1030);
    // In_LGM is "J" as it is for Naam, but in an identity group that flag does not bring the X, so
    // two spaces stand at the end.
    EXPECT_EQ(straat.SDCX, "  DC  ");
    EXPECT_EQ(straat.Concept, "N"); // its group's
    EXPECT_EQ(straat.PatternCode, "ADR");
    EXPECT_EQ(straat.ORWIndicator, "O");
    const TDRVAttribute& woonadres = type.Attributes[2];
    // Type_ 40 is an object type and gives "C"; the attribute type 10 of Naam gave "S".
    EXPECT_EQ(woonadres.Type, "C");
    EXPECT_EQ(woonadres.TypeName, "Adres");
    EXPECT_EQ(woonadres.Derivable, "Y");
    // Rule 52 with code TO is left out. It must be skipped before the numbering, which raises an
    // error on kinds it does not know.
    ASSERT_EQ(type.Rules.size(), 2u);
    EXPECT_EQ(type.Rules[0].Type, ctIdentification);
    EXPECT_EQ(type.Rules[0].AttributeIDs, std::vector<int32_t>{1021});
    EXPECT_EQ(type.Rules[1].Type, ctUnicity);
    EXPECT_EQ(type.Rules[1].Name, "Uniek");
    EXPECT_EQ(type.Rules[1].RelativeID, 1);
    EXPECT_EQ(type.Rules[1].AttributeIDs, (std::vector<int32_t>{1021, 1025})); // in rule order
    EXPECT_EQ(type.IdentityCount, 1);
    EXPECT_EQ(type.UnicityCount, 1);

    // The last argument asks for a collapsed class: it is found, but its groups, attributes and
    // rules stay unread.
    const TDRVObjectType collapsed = ReadObjectType(*CT, "LGM", 1, 1020, true, true);
    EXPECT_TRUE(collapsed.Found);
    EXPECT_TRUE(collapsed.Groups.empty() && collapsed.Attributes.empty() && collapsed.Rules.empty());
    EXPECT_FALSE(ReadObjectType(*CT, "LGM", 1, 4711, true).Found);
    EXPECT_FALSE(ReadObjectType(*CT, "LGM", 0, 1020, true).Found);
}

TEST_F(DRVRepositoryTest, AnOperationalDiagramShowsDatabaseNamesAndNoConcepts) {
    // The concept flags are set to "J" on purpose, so the "N" expected below must come from the
    // diagram kind and not from the data.
    DB->ExecSQL("UPDATE Element SET Ident_DB = 'PERSOON', Concept = 'J' WHERE ID = 20");
    DB->ExecSQL("UPDATE Element SET Ident_DB = 'NAAM', Concept = 'J' WHERE ID = 21");
    DB->ExecSQL("UPDATE Element SET Ident_DB = 'TEKST' WHERE ID = 10");
    const TDRVObjectType type = ReadObjectType(*CT, "OGM", 1, 1020, true);
    EXPECT_EQ(type.Name, "PERSOON");
    EXPECT_EQ(type.Concept, "N");
    EXPECT_EQ(type.Attributes[0].Name, "NAAM");
    EXPECT_EQ(type.Attributes[0].TypeName, "TEKST");
    for (const TDRVGroup& group : type.Groups)
        EXPECT_EQ(group.Concept, "N");
    for (const TDRVAttribute& attribute : type.Attributes)
        EXPECT_EQ(attribute.Concept, "N");
}

TEST_F(DRVRepositoryTest, ReferencesSupertypesSubtypesAndAnIllegalRule) {
    DB->ExecSQL(Element(60, "OT", "Werknemer", "Supertype", "20"));
    EXPECT_EQ(ReadRelatedObjectTypes(*CT, TRefreshStatement::Supertypes, 1, 1060),
              std::vector<int32_t>{1020});
    EXPECT_EQ(ReadRelatedObjectTypes(*CT, TRefreshStatement::Subtypes, 1, 1020), std::vector<int32_t>{1060});
    // Attribute Woonadres of Persoon has Adres as its type, which makes Persoon the referencing
    // class.
    EXPECT_EQ(ReadRelatedObjectTypes(*CT, TRefreshStatement::ReferencingClasses, 1, 1040),
              std::vector<int32_t>{1020});
    // Werknemer has Persoon as its supertype, but that does not count as a reference.
    EXPECT_TRUE(ReadRelatedObjectTypes(*CT, TRefreshStatement::ReferencingClasses, 1, 1020).empty());

    // a rule over the attribute without a type, which the class does not show
    DB->ExecSQL("INSERT INTO Regelattribuut (Regel, Attribuut, VolgNummer) VALUES (50, 22, 2)");
    // Attribute 22 is left out of the class for want of a type, so the rule names an attribute
    // that cannot be resolved. The whole read fails then, rather than showing a rule with fewer
    // attributes.
    EXPECT_EQ(ErrorOf([&] { ReadObjectType(*CT, "LGM", 1, 1020, true); }),
              "Internal error. Location: TcdConstaint.LoadFromData. Message: Illegal rule definition.");
}

} // namespace
} // namespace vor::test
