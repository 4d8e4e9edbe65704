// The second-generation class diagram's model and stream: identity of
// placed object types, round trips, older versions and damaged streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classdiagramex/class_diagram_ex.hpp"
#include "core/streams.hpp"

namespace vor::test {
namespace {

using namespace vor::cdclassex;

// Turns a throw into its message so that tests can compare texts. An empty result means the call
// returned normally; anything not derived from std::exception passes through.
std::string ErrorOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Module 2 has to exist before Place is called, since Place looks it up. The name given here also
// shows whether a loaded stream replaced it.
std::unique_ptr<TcdClassDiagramEx> NewDiagram() {
    auto d = std::make_unique<TcdClassDiagramEx>(nullptr, "<unknown>", "LGM", "DRV", 1, false);
    d->Init();
    d->SetModules({{2, "Kern", 0x332211}, {3, "Extra", 0xFFFFFF}});
    return d;
}

std::string Saved(TcdClassDiagramEx& aDiagram) {
    TMemoryStream stream;
    aDiagram.SaveToStream(stream);
    return stream.ToString();
}

// Takes the next instance ID from the diagram, so IDs follow the order of the calls: the first
// class placed in a new diagram gets 1, the second 2. The SyncID names the object type and may
// repeat.
TcdComplexClass* Place(TcdClassDiagramEx& aDiagram, int32_t aSyncID, const std::string& aName, int32_t aX,
                       int32_t aY) {
    auto* c = new TcdComplexClass(&aDiagram, aDiagram.GetNewInstanceID());
    c->SetSyncID(aSyncID);
    c->SetName(aName);
    c->SetModule(aDiagram.FindModule(2));
    c->Derivable = "N";
    c->SDCX = "SDCX";
    c->Concept = "J";
    c->ContentType = "D";
    c->AddGroup({1030, "Identiteit", "S   ", "N", "A", "Kern"});
    c->AddAttribute({1021, "Naam", "SD  X", "J", "", "R", 1010, "Tekst", "S", "N"});
    c->AddAttribute({1025, "Woonadres", "", "J", "ADR", "O", 1040, "Adres", "C", "Y"});
    // The rule names attribute 1021, added above; loading refuses a rule whose attribute is not in
    // the class.
    c->AddRule({1050, "Identificatie", ctIdentification, 1, {1021}}, "test");
    aDiagram.Add(c, aX, aY, false);
    return c;
}

//! The base stream of an empty diagram, before the class diagram's section.
std::string BaseStream() {
    // A plain TcdDiagram writes just the base part, so a test can append a class diagram section
    // of its own, starting with the version number.
    TcdDiagram plain(nullptr, "Default");
    plain.Init();
    TMemoryStream stream;
    plain.SaveToStream(stream);
    return stream.ToString();
}

TEST(ClassDiagramExStream, PlacedObjectTypesAndTheirLinesRoundTripByteEqual) {
    auto d = NewDiagram();
    d->SetDiagramName("Personen");
    TcdComplexClass* first = Place(*d, 1020, "Persoon", 10, 10);
    TcdComplexClass* second = Place(*d, 1020, "Persoon", 400, 10); // the same object type twice
    TcdComplexClass* address = Place(*d, 1040, "Adres", 400, 300);
    // Only the second copy is collapsed, so a reader that mixed up the two copies of 1020 would
    // fail the check on instance 2.
    second->SetCollapsed(true);
    auto* reference =
        new TcdReferenceLine(d.get(), second, address, std::make_unique<TcdReferenceLineData>(1025));
    // The line is registered with both of its ends, as is the subtype line below.
    second->AddLine(reference);
    address->AddLine(reference);
    auto* subtype = new TcdSubtypeLine(d.get(), address, first);
    address->AddLine(subtype);
    first->AddLine(subtype);
    // The SyncID finds both copies, while the instance ID picks out one of them.
    EXPECT_EQ(d->FindSyncIDs(1020).size(), 2u);
    EXPECT_EQ(d->FindInstanceID(2), second);
    EXPECT_EQ(d->DiagramTitle()->Name, "Personen");
    const std::string bytes = Saved(*d);

    auto reread = NewDiagram();
    TMemoryStream stream(bytes);
    reread->LoadFromStream(stream);
    // Saving again and comparing bytes covers whatever the stream holds, including fields without
    // a check of their own below.
    EXPECT_EQ(Saved(*reread), bytes);
    EXPECT_EQ(reread->DiagramName(), "Personen");
    EXPECT_EQ(reread->MaxInstanceID(), 3u);
    ASSERT_EQ(reread->Classes().size(), 3u);
    ASSERT_EQ(reread->ReferenceLines().size(), 1u);
    const TcdReferenceLine* line = reread->ReferenceLines()[0];
    // the line runs between the copies it was stored between
    EXPECT_EQ(static_cast<TcdBaseClass*>(line->FromObject())->InstanceID(), 2u);
    // 1025 is the attribute Woonadres, which refers to object type 1040, the class at the other
    // end of the line.
    EXPECT_EQ(line->AttributeSyncID(), 1025);
    auto* copy = static_cast<TcdComplexClass*>(reread->FindInstanceID(2));
    EXPECT_TRUE(copy->Collapsed());
    EXPECT_EQ(copy->Module()->Name, "Kern");
    EXPECT_EQ(copy->IntLeft(), second->IntLeft());
    EXPECT_EQ(copy->IntraRules()[0]->AttributeIDs, std::vector<int32_t>{1021});
    EXPECT_EQ(reread->SubtypeLines().size(), 1u);

    // removing a class leaves the lists
    delete reread->FindInstanceID(3);
    // Instance 3 is the address class, an end of both lines. Deleting it takes it out of the class
    // list and removes the two lines as well, which leaves two classes and no lines.
    EXPECT_EQ(reread->Classes().size(), 2u);
    EXPECT_TRUE(reread->ReferenceLines().empty());
    EXPECT_TRUE(reread->SubtypeLines().empty());
}

TEST(ClassDiagramExStream, AVersion103StreamFindsItsClassesBySyncID) {
    TMemoryStream s(BaseStream());
    // The section has to follow the base stream, so writing starts at its end.
    s.SetPosition(s.Size());
    s.WriteInt32(103);
    s.WriteInt32(2); // classes, without instance IDs
    for (const char* name : {"Persoon", "Adres"}) {
        // The SyncIDs are 1020 for the first class and 1040 for the second; the subtype line
        // further down refers to them.
        s.WriteInt32(std::string(name) == "Persoon" ? 1020 : 1040);
        WriteStringToStream(s, name);
        s.WriteInt32(7); // a module the repository does not have
        for (const char* text : {"N", "", "J", "D"})
            WriteStringToStream(s, text);
        s.WriteByte(1);  // collapsed
        // The group is written as its ID and four texts, one fewer than AddGroup takes in Place.
        // The category therefore has to come back empty.
        s.WriteInt32(1); // a group without responsibility category
        s.WriteInt32(1030);
        for (const char* text : {"Adres", "", "J", "A"})
            WriteStringToStream(s, text);
        s.WriteInt32(0); // attributes
        s.WriteInt32(0); // rules
        s.WriteInt32(50);
        s.WriteInt32(60);
    }
    s.WriteInt32(0); // reference lines
    s.WriteInt32(1); // a subtype line by SyncIDs
    // The line runs from 1040 to 1020, against the order in which the classes were written. Its
    // from-object must therefore be the second class, Classes()[1].
    s.WriteInt32(1040);
    s.WriteInt32(1020);
    {
        // The line's own data is written by a real line in a scratch model. The SyncIDs 1 and 2
        // used there do not occur among the loaded classes; the ends are found by the two IDs
        // written just before.
        auto model = NewDiagram();
        TcdComplexClass* a = Place(*model, 1, "a", 0, 0);
        TcdComplexClass* b = Place(*model, 2, "b", 0, 0);
        TcdSubtypeLine line(model.get(), a, b);
        line.SaveToStream(s);
    }
    s.WriteInt32(0); // inter-class rules
    s.WriteInt32(5); // title position
    s.WriteInt32(6);
    s.SetPosition(0);

    auto d = NewDiagram();
    d->LoadFromStream(s);
    // This stream carries no diagram name, so the one from NewDiagram stays, and not the "Default"
    // of the base stream's diagram.
    EXPECT_EQ(d->DiagramName(), "<unknown>");
    ASSERT_EQ(d->Classes().size(), 2u);
    // Without stored instance IDs the reader numbers the classes itself, in stream order.
    EXPECT_EQ(d->Classes()[0]->InstanceID(), 1u);
    EXPECT_EQ(d->Classes()[1]->InstanceID(), 2u);
    // An unknown module does not stop the load: module 7 is not in the list of NewDiagram, so the
    // class is kept with a null module.
    EXPECT_EQ(d->Classes()[0]->Module(), nullptr);
    auto* persoon = static_cast<TcdComplexClass*>(d->Classes()[0]);
    EXPECT_TRUE(persoon->Collapsed());
    EXPECT_EQ(persoon->Groups()[0]->VerantwoordingCategorie, "");
    ASSERT_EQ(d->SubtypeLines().size(), 1u);
    EXPECT_EQ(d->SubtypeLines()[0]->FromObject(), d->Classes()[1]);
    EXPECT_EQ(d->DiagramTitle()->IntLeft(), 5);
}

TEST(ClassDiagramExStream, NewerAndDamagedStreamsAreRefused) {
    TMemoryStream newer(BaseStream());
    newer.SetPosition(newer.Size());
    // Nothing follows the version number, so the expected message also shows that the version is
    // checked before more is read.
    newer.WriteInt32(109);
    newer.SetPosition(0);
    EXPECT_EQ(ErrorOf([&] { NewDiagram()->LoadFromStream(newer); }),
              "Unsupported diagram version. Please update Vorlane.");

    auto d = NewDiagram();
    Place(*d, 1020, "Persoon", 10, 10);
    const std::string bytes = Saved(*d);
    // The cuts lose the last byte, the last twelve bytes and half of the stream. The exact message
    // may differ with the place of the cut, so the test just asks for one.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 12, bytes.size() / 2}) {
        TMemoryStream truncated(std::string_view(bytes).substr(0, cut));
        EXPECT_FALSE(ErrorOf([&] { NewDiagram()->LoadFromStream(truncated); }).empty()) << cut;
    }

    // a rule over an attribute the class does not hold
    TcdComplexClass* c = Place(*d, 1040, "Adres", 10, 300);
    c->AddAttribute({4711, "Weg", "", "", "", "O", -1, "", "", "N"});
    c->AddRule({1051, "Fout", ctUnicity, 1, {4711}}, "test");
    // ClearAttributes leaves the rules alone, and saving does not check them. The stream now holds
    // rules over 1021 and 4711 without either attribute, and it is the load that refuses them.
    c->ClearAttributes(); // the rule still names the attribute
    TMemoryStream illegal(Saved(*d));
    EXPECT_EQ(ErrorOf([&] { NewDiagram()->LoadFromStream(illegal); }),
              "Internal error. Location: TcdConstaint.LoadFromStream. Message: Illegal rule definition.");
}

} // namespace
} // namespace vor::test
