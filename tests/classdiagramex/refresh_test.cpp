// The second-generation class diagram drawn from a repository fixture of
// modules, groups and classes, stored and reopened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classdiagramex/class_diagram_ex.hpp"
#include "core/streams.hpp"
#include "repository.hpp"

namespace vor::test {
namespace {

using namespace vor::cdclassex;

TEST(ClassDiagramExRefresh, ClassesAreReadFromTheRepositoryStoredAndReopenedEqual) {
    DRVRepository repository;
    TcdClassDiagramEx diagram(nullptr, "<unknown>", "LGM", "Default", 1, false);
    diagram.Init();
    diagram.SetModules({{2, "Kern", 0x332211}});
    for (int32_t syncID : {1020, 1040, 1020}) {
        auto* c = new TcdComplexClass(&diagram, diagram.GetNewInstanceID());
        c->SetSyncID(syncID);
        diagram.Add(c, 10 + 300 * static_cast<int32_t>(diagram.MaxInstanceID()), 10, false);
    }
    RefreshFromRepository(diagram, repository.CT(), true);
    ASSERT_EQ(diagram.Classes().size(), 3u);
    auto* persoon = static_cast<TcdComplexClass*>(diagram.FindInstanceID(1));
    EXPECT_EQ(persoon->Name(), "Persoon");
    ASSERT_NE(persoon->Module(), nullptr);
    EXPECT_EQ(persoon->Module()->Color, static_cast<TColor>(0x332211));
    EXPECT_EQ(persoon->Groups.size(), 3u);
    ASSERT_EQ(persoon->Attributes.size(), 3u); // the attribute without a type is not shown
    EXPECT_EQ(persoon->Attributes[1].GroupSyncID, 1030);
    ASSERT_EQ(persoon->IntraRules.size(), 1u);
    EXPECT_EQ(persoon->IntraRules[0].RelativeID, 1);
    EXPECT_GT(persoon->IntHeight(), 0);

    TMemoryStream stored;
    diagram.SaveToStream(stored);
    TcdClassDiagramEx reopened(nullptr, "<unknown>", "LGM", "Default", 1, false);
    reopened.Init();
    reopened.SetModules({{2, "Kern", 0x332211}});
    reopened.OnRefreshFromData = [&repository](TcdClassDiagramEx& aDiagram) {
        RefreshFromRepository(aDiagram, repository.CT(), true);
    };
    stored.SetPosition(0);
    reopened.LoadFromStream(stored);
    TMemoryStream again;
    reopened.SaveToStream(again);
    EXPECT_EQ(again.ToString(), stored.ToString());

    // an object type that left the layer leaves the diagram at the next refresh
    repository.Exec("UPDATE Element SET Laag = 99 WHERE ID = 40");
    RefreshFromRepository(reopened, repository.CT(), true);
    EXPECT_EQ(reopened.Classes().size(), 2u);
    EXPECT_EQ(reopened.FindSyncID(1040), nullptr);
}

} // namespace
} // namespace vor::test
