// The entity diagram over the referential fixture's cache database: each
// table with its keys, the foreign keys as lines, the stream, refresh and
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/streams.hpp"
#include "core/strings.hpp"
#include "diagram/line.hpp"
#include "diagram/picture.hpp"
#include "entity/entity_diagram.hpp"
#include "entity_cache.hpp"

namespace vor::test {
namespace {

using namespace vor::cdentity;

//! "<from table> <column>-><to table>" of every line of the diagram, sorted.
std::vector<std::string> LineTexts(TcdEntityDiagram& aDiagram) {
    std::vector<std::string> texts;
    for (TcdObject* o : aDiagram.Components())
        if (auto* line = dynamic_cast<TcdLine*>(o)) {
            const auto* data = dynamic_cast<const TcdEntityLine*>(line->ConData());
            texts.push_back(static_cast<TcdEntity*>(line->FromObject())->Identifier() + " " +
                            std::to_string(data ? data->ID : -1) + "->" +
                            static_cast<TcdEntity*>(line->ToObject())->Identifier());
        }
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::string Saved(TcdEntityDiagram& aDiagram) {
    TMemoryStream stream;
    aDiagram.SaveToStream(stream);
    return stream.ToString();
}

class EntityDiagramTest : public ::testing::Test {
protected:
    TcCacheDB& Cache() { return fCache.Cache(); }
    //! The stream of a diagram with the tables placed at their points: {ID, x, y}.
    std::string DiagramWith(const std::vector<std::array<int32_t, 3>>& aEntities) {
        TcdEntityDiagram diagram(nullptr, "Default");
        diagram.Init(Cache());
        for (const auto& [id, x, y] : aEntities)
            diagram.AddEntity(id, x, y);
        return Saved(diagram);
    }
    EntityCache fCache;
};

TEST_F(EntityDiagramTest, TablesWithTheirKeysAndTheForeignKeysAsLines) {
    TcdEntityDiagram diagram(nullptr, "Default");
    diagram.Init(Cache());
    TcdEntity* item = diagram.AddEntity(9102, 10, 10);
    // the referenced table is not there yet: "RF" without a line
    EXPECT_EQ(item->Attributes()[1].RefEntity, 9101);
    EXPECT_TRUE(LineTexts(diagram).empty());
    diagram.AddEntity(9101, 400, 10);
    diagram.AddEntity(9103, 10, 400);
    EXPECT_EQ(LineTexts(diagram), (std::vector<std::string>{"R_ITEM 9312->R_KIND", "R_ITEM 9313->R_KIND",
                                                            "R_NOTE 9322->R_KIND"}));

    // n columns and k indexes: 80n + 110 high, rows 20k + 20 from the left
    const int32_t k = static_cast<int32_t>(item->Indexes().size());
    EXPECT_GE(k, 1);
    EXPECT_EQ(item->IntHeight(), 80 * 3 + 110);
    EXPECT_EQ(item->PaintPos_Title(), 20 * k + 20);
    EXPECT_EQ(item->PaintPos_Index(), 10);
    EXPECT_GT(item->PaintPos_ForeignKey(), item->PaintPos_Required());

    // a line starts at the row of its column, on the side nearer to the other end
    TcdLine* kindLine = item->ConnectedTo(diagram.GetEntity(9101), 9312);
    ASSERT_NE(kindLine, nullptr);
    const QPoint start = item->GetConnectionPoint(kindLine, QPoint(100000, 0));
    EXPECT_EQ(start, QPoint(item->IntLeft() + item->IntWidth(), item->IntTop() + ((80 * 1 + 140) / 5) * 5));
    EXPECT_EQ(item->GetConnectionPoint(kindLine, QPoint(-100000, 0)).x(), item->IntLeft());

    // linking again keeps the lines
    diagram.LinkEntity(item);
    EXPECT_EQ(LineTexts(diagram).size(), 3u);

    // titles instead of identifiers: measured again
    const int32_t width = item->IntWidth();
    diagram.SetShowTitles(true);
    EXPECT_NE(item->IntWidth(), width);
    EXPECT_EQ(item->Title(), "Item");

    diagram.GetEntity(9101)->SetSelected(true);
    const std::string folder = std::string(ENTITY_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    SaveDiagramPng(diagram, folder + "/entity_diagram.png");
    EXPECT_TRUE(std::filesystem::exists(folder + "/entity_diagram.png"));
}

TEST_F(EntityDiagramTest, TheStreamRoundTripsByteEqualAndDamagedStreamsAreRefused) {
    const std::string bytes = DiagramWith({{9101, 400, 10}, {9102, 10, 10}, {9105, 10, 500}});
    TcdEntityDiagram reread(nullptr, "Default");
    reread.Init(Cache());
    TMemoryStream stream(bytes);
    reread.LoadFromStream(stream);
    EXPECT_EQ(reread.Entities().size(), 3u);
    EXPECT_EQ(LineTexts(reread), (std::vector<std::string>{"R_ITEM 9312->R_KIND", "R_ITEM 9313->R_KIND"}));
    EXPECT_EQ(Saved(reread), bytes);

    // without a cache database the snapshot of the stream is shown as it was stored
    TcdEntityDiagram snapshot(nullptr, "Default");
    TMemoryStream again(bytes);
    snapshot.LoadFromStream(again);
    EXPECT_EQ(Saved(snapshot), bytes);

    for (size_t cut : {bytes.size() - 1, bytes.size() / 2}) {
        TcdEntityDiagram damaged(nullptr, "Default");
        TMemoryStream truncated(std::string_view(bytes).substr(0, cut));
        EXPECT_THROW(damaged.LoadFromStream(truncated), std::exception) << cut;
    }
}

TEST_F(EntityDiagramTest, ATableGoneFromTheCacheLeavesWithItsLines) {
    TcdEntityDiagram diagram(nullptr, "Default");
    diagram.Init(Cache());
    diagram.AddEntity(9101, 400, 10);
    diagram.AddEntity(9103, 10, 10);
    ASSERT_EQ(LineTexts(diagram).size(), 1u);
    fCache.DropTable(9103);
    diagram.RefreshFromData();
    EXPECT_EQ(diagram.GetEntity(9103), nullptr);
    EXPECT_NE(diagram.GetEntity(9101), nullptr);
    EXPECT_TRUE(LineTexts(diagram).empty());
}

TEST_F(EntityDiagramTest, MissingEntitiesAreTheTablesOnNoStoredDiagram) {
    const std::string bytes = DiagramWith({{9101, 400, 10}, {9102, 10, 10}});
    const std::vector<std::string> before = MissingEntities(Cache(), fCache.StoredStreams());
    fCache.StoreDiagram(1, &bytes);
    fCache.StoreDiagram(2, nullptr); // a row without data changes nothing
    const std::vector<std::string> stored = fCache.StoredStreams();
    ASSERT_EQ(stored, std::vector<std::string>{bytes});
    const std::vector<std::string> missing = MissingEntities(Cache(), stored);
    EXPECT_EQ(missing.size() + 2, before.size());
    for (const char* shown : {"R_ITEM", "R_KIND"})
        EXPECT_EQ(std::count(missing.begin(), missing.end(), shown), 0) << shown;
    for (const char* left : {"R_LONELY", "R_LOOSE", "R_NOTE"})
        EXPECT_EQ(std::count(missing.begin(), missing.end(), left), 1) << left;
    EXPECT_TRUE(
        std::is_sorted(missing.begin(), missing.end(),
                       [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; }));
}

} // namespace
} // namespace vor::test
