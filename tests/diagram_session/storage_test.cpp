// Diagram streams stored packed in Orv$Diagram and in a repository's
// Diagram table and read back: the same bytes after a reopen, a damaged
// stream refused with its error and left as it was, the list, rename and
// delete of one diagram type, and the picture rows of the repository.
#include <QImage>
#include <gtest/gtest.h>

#include "core/compress.hpp"
#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "db/query.hpp"
#include "diagram/diagram.hpp"
#include "diagram/text_plane.hpp"
#include "diagram_session/diagram_storage.hpp"
#include "session_fixture.hpp"

namespace vor::test {
namespace {

std::string StreamOf(TcdDiagram& aDiagram) {
    TMemoryStream s;
    aDiagram.SaveToStream(s);
    return s.ToString();
}

//! A diagram with a free text and a plane.
std::unique_ptr<TcdDiagram> Sample() {
    auto d = std::make_unique<TcdDiagram>(nullptr, "Default");
    d->Init();
    auto* text = new TcdText(d.get());
    text->SetText("Stored text");
    d->Add(text, 40, 20, false);
    auto* plane = new TcdPlane(d.get());
    plane->SetFillColor(0x80FF80);
    d->Add(plane, 100, 100, false);
    return d;
}

class Storage : public DiagramSessionTest {};

TEST_F(Storage, ADiagramStoredClosedAndReopenedHasTheSameStream) {
    TcDiagramStorage storage(CT(), "PRO");
    storage.InsertDiagram("Processes");
    storage.InsertDiagram("Another");
    TcDiagramStorage(CT(), "WFL").InsertDiagram("A workflow"); // another type is not listed
    const auto list = storage.ListDiagrams();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "Another"); // by name
    EXPECT_EQ(list[1].Name, "Processes");
    const int32_t id = list[1].ID;

    // a row without data opens as a fresh empty diagram
    auto empty = std::make_unique<TcdDiagram>(nullptr, "Default");
    empty->Init();
    bool sawNew = false;
    EXPECT_FALSE(storage.LoadDiagram(id, *empty, nullptr, [&](TcQuery&, bool aNew) { sawNew = aNew; }));
    EXPECT_TRUE(sawNew);
    EXPECT_EQ(empty->ComponentCount(), 0u);

    auto first = Sample();
    const std::string bytes = StreamOf(*first);
    storage.StoreDiagram(id, *first);
    CT().Commit(true);
    // committed, packed: the unpacked size, then the code
    EXPECT_EQ(Committed("SELECT Name FROM Orv$Diagram WHERE Data IS NOT NULL"),
              (std::vector<std::string>{"Processes"}));
    auto query = CT().CreateQry("SELECT Data FROM Orv$Diagram WHERE ID = :ID");
    query->ParamByName("ID").SetAsInteger(id);
    query->Open();
    TMemoryStream data;
    query->FieldByName("Data").SaveToStream(data);
    query->Close();
    EXPECT_EQ(LZHUnpack(data.ToString()), bytes);

    // reopened on a session of its own
    TDiagramTestSession other;
    other.SetIniFileName(Database->Folder() + "/project.ini");
    other.LoadIniSettings();
    other.UseCacheDB = false;
    other.Login(kFirstUserName, "any", "Development");
    auto second = std::make_unique<TcdDiagram>(nullptr, "Default");
    second->Init();
    EXPECT_TRUE(TcDiagramStorage(other.CT(), "PRO").LoadDiagram(id, *second, nullptr));
    EXPECT_EQ(second->ComponentCount(), 2u);
    EXPECT_EQ(StreamOf(*second), bytes);
}

TEST_F(Storage, ADamagedStreamIsRefusedAndTheRowStaysAsItWas) {
    TcDiagramStorage storage(CT(), "PRO");
    storage.InsertDiagram("Damaged");
    const int32_t id = storage.ListDiagrams().at(0).ID;
    auto sample = Sample();
    // cases: a packed size beyond what the code can hold, and a good pack of a cut stream
    const std::string cut = TcBaseDiagramStorage::Pack(StreamOf(*sample).substr(0, 30));
    for (const std::string& damaged : {std::string("\xFF\xFF\xFF\x7F"
                                                   "garbage",
                                                   11),
                                       cut}) {
        auto update = CT().CreateQry("UPDATE Orv$Diagram SET Data = :Data WHERE ID = :ID");
        TMemoryStream in(damaged);
        update->ParamByName("Data").LoadFromStream(in);
        update->ParamByName("ID").SetAsInteger(id);
        update->Execute();
        auto d = std::make_unique<TcdDiagram>(nullptr, "Default");
        d->Init();
        EXPECT_THROW(storage.LoadDiagram(id, *d, nullptr), Exception);
        auto check = CT().CreateQry("SELECT Data FROM Orv$Diagram WHERE ID = :ID");
        check->ParamByName("ID").SetAsInteger(id);
        check->Open();
        TMemoryStream data;
        check->FieldByName("Data").SaveToStream(data);
        EXPECT_EQ(data.ToString(), damaged);
    }
}

TEST_F(Storage, RenameAndDeleteActOnOneDiagram) {
    TcDiagramStorage storage(CT(), "ERD");
    storage.InsertDiagram("One");
    storage.InsertDiagram("Two");
    const auto list = storage.ListDiagrams();
    storage.RenameDiagram(list[0].ID, "Three");
    auto renamed = storage.ListDiagrams();
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[0].Name, "Three");
    EXPECT_EQ(renamed[1].Name, "Two");
    storage.DeleteDiagram(renamed[1].ID);
    renamed = storage.ListDiagrams();
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].Name, "Three");
}

TEST_F(Storage, TheRepositoryKeepsAPictureBesideEachDiagram) {
    {
        // the repository's table, made by the database's owner
        auto owner = Database->Connect();
        owner->ExecSQL("CREATE TABLE Diagram (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                       "Naam VARCHAR(80), Soort VARCHAR(3), Data BLOB SUB_TYPE 0)");
        owner->Transaction().Commit();
        owner->ExecSQL("GRANT ALL ON Diagram TO PUBLIC");
        owner->Transaction().Commit();
    }
    CT().Commit(true);
    EXPECT_EQ(TcDiagramStorageEx(CT(), "LGM").DiagramTypePNG(), "LGP");
    EXPECT_EQ(TcDiagramStorageEx(CT(), "").DiagramTypePNG(), "");
    TcDiagramStorageEx storage(CT(), "LGM");
    storage.InsertDiagram("Logical");
    const int32_t id = storage.ListDiagrams().at(0).ID;
    auto d = Sample();
    storage.StoreDiagram(id, *d);
    // the first picture is inserted, the next one updates it
    storage.StorePicture(*d, "Logical");
    storage.StorePicture(*d, "Logical");
    EXPECT_EQ(Rows("SELECT Naam, Soort FROM Diagram ORDER BY Soort"),
              (std::vector<std::string>{"Logical|LGM", "Logical|LGP"}));
    auto picture = CT().ExecQry("SELECT Data FROM Diagram WHERE Soort = 'LGP'");
    TMemoryStream png;
    picture->FieldByName("Data").SaveToStream(png);
    picture.reset();
    const std::string bytes = png.ToString();
    QImage image;
    EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                   static_cast<int>(bytes.size()), "PNG"));
    // only diagram rows are listed; the picture follows a rename and a delete
    EXPECT_EQ(storage.ListDiagrams().size(), 1u);
    auto loaded = std::make_unique<TcdDiagram>(nullptr, "Default");
    loaded->Init();
    std::string name;
    storage.LoadDiagram(id, *loaded, nullptr,
                        [&](TcQuery& aQuery, bool) { name = aQuery.FieldByName("Naam").AsString(); });
    EXPECT_EQ(name, "Logical");
    storage.RenameDiagram(id, "Renamed");
    storage.RenamePicture("Logical", "Renamed");
    EXPECT_EQ(Rows("SELECT Naam FROM Diagram ORDER BY Soort"),
              (std::vector<std::string>{"Renamed", "Renamed"}));
    storage.DeleteDiagram(id);
    storage.DeletePicture("Renamed");
    EXPECT_TRUE(Rows("SELECT Naam FROM Diagram").empty());
}

} // namespace
} // namespace vor::test
