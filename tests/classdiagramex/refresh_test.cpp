// The second-generation class diagram drawn from a repository fixture of
// modules, groups and classes, stored and reopened.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classdiagramex/class_diagram_ex.hpp"
#include "core/streams.hpp"
#include "repository.hpp"

namespace vor::test {
namespace {

using namespace vor::cdclassex;

// Places classes by SyncID alone and lets the repository supply their names, groups, attributes
// and rules, then checks the lines that follow from them. One object type may be placed several
// times, each copy with its own instance ID, so a line has to choose among copies and takes the
// nearest. Two ways to fill a diagram are covered: RefreshFromRepository for all of it, and
// LoadFromData followed by LinkPlacedClass for one newly placed class. The repository must be
// changed before the call that is to see it.
TEST(ClassDiagramExRefresh, ClassesAreReadFromTheRepositoryStoredAndReopenedEqual) {
    DRVRepository repository;
    TcdClassDiagramEx diagram(nullptr, "<unknown>", "LGM", "DRV", 1, false);
    diagram.Init();
    diagram.SetModules({{2, "Kern", 0x332211}});
    // 1020 comes twice on purpose: a SyncID may repeat, while each object gets a new instance ID.
    for (int32_t syncID : {1020, 1040, 1020}) {
        auto* c = new TcdComplexClass(&diagram, diagram.GetNewInstanceID());
        c->SetSyncID(syncID);
        diagram.Add(c, 10 + 300 * static_cast<int32_t>(diagram.MaxInstanceID()), 10, false);
    }
    RefreshFromRepository(diagram, repository.CT(), true);
    ASSERT_EQ(diagram.Classes().size(), 3u);
    // Found by instance ID, since SyncID 1020 would fit two objects; 1 is the first one placed.
    auto* persoon = static_cast<TcdComplexClass*>(diagram.FindInstanceID(1));
    EXPECT_EQ(persoon->Name(), "Persoon");
    ASSERT_NE(persoon->Module(), nullptr);
    EXPECT_EQ(persoon->Module()->Color, static_cast<TColor>(0x332211));
    EXPECT_EQ(persoon->Groups().size(), 3u);
    ASSERT_EQ(persoon->Attributes().size(), 3u); // the attribute without a type is not shown
    EXPECT_EQ(persoon->Attributes()[1]->GroupSyncID, 1030);
    ASSERT_EQ(persoon->IntraRules().size(), 1u);
    EXPECT_EQ(persoon->IntraRules()[0]->RelativeID, 1);
    EXPECT_GT(persoon->IntHeight(), 0);

    TMemoryStream stored;
    diagram.SaveToStream(stored);
    TcdClassDiagramEx reopened(nullptr, "<unknown>", "LGM", "DRV", 1, false);
    reopened.Init();
    reopened.SetModules({{2, "Kern", 0x332211}});
    // Installed before the load, so that a refresh during it can reach the repository. The lambda
    // holds a reference, so the repository must outlive the diagram.
    reopened.OnRefreshFromData = [&repository](TcdClassDiagramEx& aDiagram) {
        RefreshFromRepository(aDiagram, repository.CT(), true);
    };
    // Saving leaves the position at the end of the stream; reading has to start from the
    // beginning.
    stored.SetPosition(0);
    reopened.LoadFromStream(stored);
    TMemoryStream again;
    reopened.SaveToStream(again);
    EXPECT_EQ(again.ToString(), stored.ToString());

    // an object type that left the layer leaves the diagram at the next refresh
    repository.Exec("UPDATE Element SET Laag = 99 WHERE ID = 40");
    RefreshFromRepository(reopened, repository.CT(), true);
    // Element 40 is the object type with SyncID 1040. What stays are the two copies of 1020.
    EXPECT_EQ(reopened.Classes().size(), 2u);
    EXPECT_EQ(reopened.FindSyncID(1040), nullptr);
}

// Sets only the SyncID and the place: the class stays without contents and lines until a refresh,
// or LoadFromData with LinkPlacedClass, follows.
TcdComplexClass* PlaceAt(TcdClassDiagramEx& aDiagram, int32_t aSyncID, int32_t aX, int32_t aY) {
    auto* c = new TcdComplexClass(&aDiagram, aDiagram.GetNewInstanceID());
    c->SetSyncID(aSyncID);
    aDiagram.Add(c, aX, aY, false);
    return c;
}

TEST(ClassDiagramExRefresh, ReferencesEndAtTheNearestCopyAndSubtypesAtTheirSupertype) {
    DRVRepository repository;
    // The table links by ID, the diagram by SyncID: Supertype 20 is Persoon, known to the diagram
    // as 1020.
    repository.Exec(
        "INSERT INTO Element (ID, SyncID, Laag, Soort, Naam, Supertype) VALUES (60, 1060, 1, 'OT', "
        "'Werknemer', 20)");
    repository.Exec("UPDATE Element SET Type_ = 20 WHERE ID = 22"); // Persoon refers to itself
    TcdClassDiagramEx diagram(nullptr, "<unknown>", "LGM", "DRV", 1, false);
    diagram.Init();
    // The instance IDs follow the order of placing: Persoon 1, the far Adres 2, the near one 3,
    // Werknemer 4.
    TcdComplexClass* persoon = PlaceAt(diagram, 1020, 10, 10);
    TcdComplexClass* far = PlaceAt(diagram, 1040, 3000, 3000);
    TcdComplexClass* near = PlaceAt(diagram, 1040, 400, 10);
    TcdComplexClass* werknemer = PlaceAt(diagram, 1060, 10, 600);
    RefreshFromRepository(diagram, repository.CT(), true);

    ASSERT_EQ(diagram.ReferenceLines().size(), 2u);
    // Instance IDs and not SyncIDs, because both copies of Adres have SyncID 1040 and would look
    // the same. "1->3 1025" thus says that the copy at 400, 10 was taken and not the one at 3000,
    // 3000.
    std::vector<std::string> lines;
    for (TcdReferenceLine* line : diagram.ReferenceLines())
        lines.push_back(std::to_string(static_cast<TcdBaseClass*>(line->FromObject())->InstanceID()) + "->" +
                        std::to_string(static_cast<TcdBaseClass*>(line->ToObject())->InstanceID()) + " " +
                        std::to_string(line->AttributeSyncID()));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"1->1 1022", "1->3 1025"})); // the self line and the nearest copy
    (void)far;
    ASSERT_EQ(diagram.SubtypeLines().size(), 1u);
    EXPECT_EQ(diagram.SubtypeLines()[0]->FromObject(), werknemer);
    EXPECT_EQ(diagram.SubtypeLines()[0]->ToObject(), persoon);

    // linking again keeps the same lines; moving the far copy nearer moves the line
    RefreshFromRepository(diagram, repository.CT(), true);
    EXPECT_EQ(diagram.ReferenceLines().size(), 2u);
    // Deleting the object also takes it off the diagram, so the next refresh finds only the far
    // copy of Adres.
    delete near;
    RefreshFromRepository(diagram, repository.CT(), true);
    // Still two: the line of Persoon to itself, and the reference to Adres, now at the other copy.
    ASSERT_EQ(diagram.ReferenceLines().size(), 2u);
    bool toFar = false;
    for (TcdReferenceLine* line : diagram.ReferenceLines())
        toFar = toFar || line->ToObject() == far;
    EXPECT_TRUE(toFar);

    // a collapsed class has no attributes, so its reference lines go
    persoon->SetCollapsed(true);
    RefreshFromRepository(diagram, repository.CT(), true);
    // Both reference lines came from Persoon's attributes, the one to itself included.
    EXPECT_TRUE(diagram.ReferenceLines().empty());
    EXPECT_EQ(diagram.SubtypeLines().size(), 1u); // the subtype's own line stays
}

TEST(ClassDiagramExRefresh, APlacedClassDrawsTheLinesOfTheClassesReferringToIt) {
    DRVRepository repository;
    repository.Exec(
        "INSERT INTO Element (ID, SyncID, Laag, Soort, Naam, Supertype) VALUES (60, 1060, 1, 'OT', "
        "'Werknemer', 20)");
    TcdClassDiagramEx diagram(nullptr, "<unknown>", "LGM", "DRV", 1, false);
    diagram.Init();
    TcdComplexClass* adres = PlaceAt(diagram, 1040, 400, 10);
    TcdComplexClass* werknemer = PlaceAt(diagram, 1060, 10, 600);
    RefreshFromRepository(diagram, repository.CT(), true);
    // Werknemer's supertype is not on the diagram yet, and a line needs both its ends there.
    EXPECT_TRUE(diagram.ReferenceLines().empty() && diagram.SubtypeLines().empty());

    // Persoon placed: its own reference to Adres, and Werknemer's subtype line to it
    TcdComplexClass* persoon = PlaceAt(diagram, 1020, 10, 10);
    // Loading comes before linking, because the reference lines are drawn from the attributes read
    // here.
    LoadFromData(*persoon, drv::ReadObjectType(repository.CT(), "LGM", 1, 1020, true));
    // Links both ways without a full refresh: Persoon's own reference, and the line of a class
    // already placed that refers to it.
    LinkPlacedClass(*persoon, repository.CT());
    ASSERT_EQ(diagram.ReferenceLines().size(), 1u);
    EXPECT_EQ(diagram.ReferenceLines()[0]->ToObject(), adres);
    ASSERT_EQ(diagram.SubtypeLines().size(), 1u);
    EXPECT_EQ(diagram.SubtypeLines()[0]->FromObject(), werknemer);
    EXPECT_EQ(diagram.SubtypeLines()[0]->ToObject(), persoon);

    // a second copy of Persoon nearer to Werknemer takes the subtype line over
    TcdComplexClass* copy = PlaceAt(diagram, 1020, 10, 500);
    LoadFromData(*copy, drv::ReadObjectType(repository.CT(), "LGM", 1, 1020, true));
    LinkPlacedClass(*copy, repository.CT());
    // The copy at 10, 500 is 100 away from Werknemer at 10, 600, the first Persoon at 10, 10 is
    // 590 away. The line moves to the copy and no second one appears.
    ASSERT_EQ(diagram.SubtypeLines().size(), 1u);
    EXPECT_EQ(diagram.SubtypeLines()[0]->ToObject(), copy);
}

} // namespace
} // namespace vor::test
